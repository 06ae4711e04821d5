#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config git clang-format
  libsqlite3-dev locales
  libgtest-dev
  qt6-base-dev qt6-translations-l10n libgl-dev
  xvfb xauth
  # The printed invoice: Arial's metric twin for its layout, and the tests read the PDF.
  fonts-liberation2 poppler-utils
  # The e-invoice: the QR code library; the tests validate the XML (libxml2) and read the
  # printed QR code back (zbarimg).
  libqrencode-dev libxml2-dev libxml2-utils zbar-tools
  # Sending to KSeF: HTTPS, JSON, its encryption, and the token in the desktop's secret store.
  libcurl4-openssl-dev nlohmann-json3-dev libssl-dev libsecret-1-dev
  # The secret store tested for real: a session bus, an unlocked keyring daemon, and
  # secret-tool to look the items up from outside.
  dbus gnome-keyring libsecret-tools
  # The tests' stand-in of KSeF (Python 3 of the system, not of a user's environment).
  python3 python3-cryptography python3-jsonschema python3-lxml
  # Window activation is tested under a real X server with a window manager, driven by keys;
  # the test reads the file back with the sqlite3 shell.
  openbox xdotool x11-utils sqlite3
  # Installing: the icon rendered from its SVG, the package's dependencies (dpkg-shlibdeps),
  # and the validators of the desktop entry and the AppStream data.
  librsvg2-bin dpkg-dev desktop-file-utils appstream
  # The end-to-end test: a session bus with the accessibility bus, the accessibility tree from
  # Python, screenshots.
  dbus-x11 at-spi2-core python3 python3-pyatspi gir1.2-atspi-2.0 imagemagick
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi

echo "Installing: ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
