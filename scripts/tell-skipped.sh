#!/usr/bin/env bash
# Names every test that ctest's last run skipped, with the reason the test
# gave: ctest itself shows only "Skipped".
#   tell-skipped.sh BUILD_FOLDER
set -euo pipefail
log="$1/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
awk '
  /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); test = $0; next }
  reason_next { print "skipped: " test ": " $0; reason_next = 0; next }
  /: Skipped$/ { reason_next = 1 }
' "$log"
