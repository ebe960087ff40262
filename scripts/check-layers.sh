#!/usr/bin/env bash
# Fails when a source file includes a header from a folder above its own.
# The folders, lowest first; a file may include its own folder and any below.
set -euo pipefail
cd "$(dirname "$0")/.."
rank() {
  case "$1" in
    base) echo 0 ;; platform) echo 1 ;; logs) echo 2 ;; stats) echo 3 ;;
    report) echo 4 ;; run) echo 5 ;; main.cc) echo 6 ;; *) echo -1 ;;
  esac
}
bad=0
while IFS= read -r file; do
  folder=${file#src/}; folder=${folder%%/*}
  own=$(rank "$folder")
  if [ "$own" -lt 0 ]; then echo "check-layers: $file: folder $folder has no layer" >&2; bad=1; continue; fi
  while IFS= read -r included; do
    other=${included%%/*}
    theirs=$(rank "$other")
    [ "$theirs" -lt 0 ] && continue   # a system or standard header
    if [ "$theirs" -gt "$own" ]; then
      echo "check-layers: $file includes $included, from a folder above its own" >&2
      bad=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find src -name '*.h' -o -name '*.cc' | sort)
[ "$bad" -eq 0 ] && echo "check-layers: no file includes a folder above its own"
exit "$bad"
