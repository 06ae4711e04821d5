#!/usr/bin/env bash
# with-bridge.sh on|off COMMAND...: runs COMMAND on a virtual X display, with the desktop's
# accessibility bus and registry running and Qt's bridge forced on ("on"), or plainly ("off").
# Prints "unavailable" and exits 77 when the tools are missing.
set -u
mode=$1
shift
launcher=/usr/libexec/at-spi-bus-launcher
for tool in xvfb-run dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "unavailable: $tool"; exit 77; }
done
if [ "$mode" = on ] && [ ! -x "$launcher" ]; then
  echo "unavailable: $launcher"
  exit 77
fi
if [ "${KWITO_BRIDGE_INNER:-}" != 1 ]; then
  export KWITO_BRIDGE_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- "$0" "$mode" "$@" 2>/dev/null
fi
unset QT_QPA_PLATFORM
if [ "$mode" = on ]; then
  "$launcher" --launch-immediately >/dev/null 2>&1 &
  bus=$!
  # The bus answers once it is up.
  for _ in $(seq 1 100); do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
      >/dev/null 2>&1 && break
    sleep 0.05
  done
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$@"
  rc=$?
  kill "$bus" 2>/dev/null
  exit $rc
fi
"$@"
