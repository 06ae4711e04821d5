#!/usr/bin/env bash
# Prints every test that the last ctest run in the given build folder skipped, with the reason
# the test gave (GTEST_SKIP() << reason), so that a skipped check never hides under
# "100% tests passed". Prints nothing when none was skipped; always succeeds.
set -uo pipefail
log="${1:-build}/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
awk '
  # GoogleTest writes "<file>:<line>: Skipped", the reason, then "[  SKIPPED ] <test> (<time>)".
  /^[^ ].*: Skipped$/ { reading = 1; reason = ""; next }
  reading && /^\[  SKIPPED \] [^ ]+ \(/ {
    name = $4
    gsub(/\n+$/, "", reason)
    if (reason == "") reason = "(no reason given)"
    found[++n] = name ": " reason
    reading = 0
    next
  }
  reading { reason = reason (reason == "" ? "" : " ") $0 }
  END {
    if (n == 0) exit 0
    printf "\nChecks skipped (%d):\n", n
    for (i = 1; i <= n; i++) printf "  SKIPPED %s\n", found[i]
  }
' "$log"
exit 0
