#!/usr/bin/env bash
# Under a real X server with a window manager, every window that opens takes the keyboard:
# the first-run dialog before the main window, and a dialog opened from the menus, so that the
# keys typed into them never reach the main window (whose default button stores an invoice).
# Usage: focus_under_window_manager.sh PROGRAM [SHOT_DIR]
set -u
program=$1
shots=${2:-.}

for tool in xvfb-run openbox xdotool xprop sqlite3; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is missing"
    exit 77
  fi
done

if [ "${KWITO_INNER:-}" != 1 ]; then
  export KWITO_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

mkdir -p "$shots"
# Screenshots where ImageMagick is at hand.
shot() { command -v import >/dev/null && import -window root "$shots/$1" 2>/dev/null; }
home=$(mktemp -d)
export HOME=$home XDG_DATA_HOME=$home/.local/share
unset QT_QPA_PLATFORM
db=$XDG_DATA_HOME/kwitomat/kwitomat.db
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  shot focus-failure.png
  exit 1
}

# The window with the keyboard, by title; polled, since the window manager answers late.
wait_focus() {
  local want=$1 got=""
  for _ in $(seq 1 100); do
    got=$(xdotool getwindowfocus getwindowname 2>/dev/null)
    [ "$got" = "$want" ] && return 0
    sleep 0.05
  done
  fail "the keyboard is with \"$got\", not with \"$want\""
}
wait_window() {
  for _ in $(seq 1 200); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  fail "no window \"$1\""
}

openbox --config-file /dev/null >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.05
done

"$program" >/dev/null 2>&1 &
pids+=($!)

# First run: the company dialog opens before the main window and keeps the keyboard.
wait_window "^Kwitomat"
wait_window "^Informacje o Twojej firmie$"
wait_focus "Informacje o Twojej firmie"
xdotool type --delay 20 "Sklep Fokus"
xdotool key Return
for _ in $(seq 1 100); do
  [ "$(sqlite3 "$db" "SELECT nazwa FROM konfiguracja WHERE zrobiona = 1" 2>/dev/null)" = "Sklep Fokus" ] && break
  sleep 0.05
done
[ "$(sqlite3 "$db" "SELECT nazwa FROM konfiguracja WHERE zrobiona = 1")" = "Sklep Fokus" ] ||
  fail "the company name typed into the first-run dialog was not stored"

# A dialog from the menus: "Opcje" → "Domyślny termin płatności".
wait_focus "$(xdotool search --onlyvisible --name '^Kwitomat' getwindowname | head -1)"
xdotool key alt+o
sleep 0.3
xdotool key Down Down Return
wait_window "^Domyślny termin płatności$"
wait_focus "Domyślny termin płatności"
shot focus-dialog-from-menu.png
xdotool type --delay 20 "45"
xdotool key Return
for _ in $(seq 1 100); do
  [ "$(sqlite3 "$db" "SELECT paydays FROM konfiguracja WHERE zrobiona = 1")" = 45 ] && break
  sleep 0.05
done
[ "$(sqlite3 "$db" "SELECT paydays FROM konfiguracja WHERE zrobiona = 1")" = 45 ] ||
  fail "the days typed into the dialog did not reach it"
[ "$(sqlite3 "$db" "SELECT COUNT(*) FROM faktura")" = 0 ] ||
  fail "keys meant for the dialog stored an invoice in the main window"
echo "PASS"
