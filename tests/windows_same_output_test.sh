#!/usr/bin/env bash
# fragbok.exe under Wine and the Linux fragbok, run on copies of the same
# generated server folders with input from a file and output to a file, must
# write the same bytes: stats.htm, fbkerr.log, the screen dump, the messages
# and the exit status. The page's time of writing is left out of the
# comparison: the two runs may fall in different seconds.
# Usage: tests/windows_same_output_test.sh LINUX_BUILD fragbok.exe wine-run
set -u
export LC_ALL=C
# Run as root, fragbok refuses a server folder that others can write: the
# folders made here are writable by their owner alone, whatever the umask.
umask 022

linux_build=${1:?usage: $0 LINUX_BUILD fragbok.exe wine-run}
exe=${2:?usage: $0 LINUX_BUILD fragbok.exe wine-run}
wine_run=${3:?usage: $0 LINUX_BUILD fragbok.exe wine-run}
fragbok=$linux_build/fragbok
sample_logs=$linux_build/sample_logs
hostile_names=$linux_build/hostile_names
for program in "$fragbok" "$sample_logs" "$hostile_names" "$exe" "$wine_run"; do
  [[ -x $program ]] || { echo "FAIL: $program is not built" >&2; exit 1; }
done

work=$(mktemp -d)
failed=0
trap '[[ $failed -eq 0 ]] && rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  failed=1
}

# The page's "Last Updated" line without its time of day.
without_time() {
  sed -E 's/^(Last Updated : .* at )[0-9]{2}:[0-9]{2}:[0-9]{2}/\1--:--:--/' "$1"
}

# keys_to KIND KEYS PROGRAM...: runs PROGRAM with KEYS on standard input, from
# a file, through a pipe or (KIND null) from /dev/null.
keys_to() {
  local kind=$1 keys=$2
  shift 2
  case $kind in
    file) printf '%s' "$keys" >../keys && "$@" <../keys ;;
    pipe) printf '%s' "$keys" | "$@" ;;
    null) "$@" </dev/null ;;
  esac
}

# same_words FILE FOLDER ADVICE: FILE with FOLDER written as {folder} and
# ADVICE as {advice}.
same_words() {
  python3 - "$@" <<'PY'
import sys
path, folder, advice = sys.argv[1:4]
with open(path, encoding="utf-8", errors="surrogateescape", newline="") as f:
    text = f.read()
text = text.replace(folder, "{folder}").replace(advice, "{advice}")
with open(path, "w", encoding="utf-8", errors="surrogateescape", newline="") as f:
    f.write(text)
PY
}

# run_both NAME KEYS STATUS [KIND]: runs both programs on copies of $work/NAME,
# with the bytes of KEYS as standard input (from a file unless KIND says
# otherwise), and compares what they leave; the Linux run must end with
# STATUS, so that each folder shows the case it is for.
run_both() {
  local name=$1 keys=$2 status=$3 kind=${4:-file}
  cp -r "$work/$name" "$work/$name.linux"
  mv "$work/$name" "$work/$name.windows"
  (cd "$work/$name.linux" && keys_to "$kind" "$keys" "$fragbok" >../"$name.linux.out" 2>../"$name.linux.err")
  echo $? >"$work/$name.linux.status"
  cp -r "$work/$name.windows" "$work/$name.untouched"
  local try
  for try in 1 2 3; do
    (cd "$work/$name.windows" &&
      keys_to "$kind" "$keys" "$wine_run" "$exe" >../"$name.windows.out" 2>../"$name.windows.err")
    echo $? >"$work/$name.windows.status"
    # Wine's own server can drop a client on a loaded machine: that run is
    # made again on a fresh copy, it tells nothing of the program.
    grep -q '^wine client error' "$work/$name.windows.err" || break
    rm -rf "$work/$name.windows"
    cp -r "$work/$name.untouched" "$work/$name.windows"
  done
  rm -rf "$work/$name.untouched"
  [[ $(cat "$work/$name.linux.status") == "$status" ]] ||
    fail "$name: the Linux run ended with $(cat "$work/$name.linux.status"), not $status"
  # The messages name the run's own folder, as each system writes it, and
  # where each system's example settings come from: those differ.
  same_words "$work/$name.linux.err" "$work/$name.linux" \
    "copy the example settings into it from /usr/share/doc/fragbok/fragbok.cfg (/usr/local/share/doc/fragbok/fragbok.cfg after cmake --install)"
  local windows_folder="Z:${work//\//\\}\\$name.windows"
  same_words "$work/$name.windows.err" "$windows_folder" \
    "the example settings are the fragbok.cfg of fragbok's ZIP: unzip the ZIP into this folder"
  local what
  for what in status out err; do
    cmp -s "$work/$name.linux.$what" "$work/$name.windows.$what" ||
      fail "$name: the $what differs: $(diff "$work/$name.linux.$what" "$work/$name.windows.$what" | head -5)"
  done
  diff <(ls "$work/$name.linux") <(ls "$work/$name.windows") >/dev/null ||
    fail "$name: the files left differ: $(ls "$work/$name.linux") / $(ls "$work/$name.windows")"
  [[ -f $work/$name.linux/fbkerr.log ]] || [[ $name == no-config ]] ||
    fail "$name: the Linux run wrote no fbkerr.log"
  if [[ -f $work/$name.linux/fbkerr.log ]]; then
    cmp -s "$work/$name.linux/fbkerr.log" "$work/$name.windows/fbkerr.log" ||
      fail "$name: fbkerr.log differs"
  fi
  if [[ -f $work/$name.linux/stats.htm ]]; then
    cmp -s <(without_time "$work/$name.linux/stats.htm") <(without_time "$work/$name.windows/stats.htm") ||
      fail "$name: stats.htm differs: $(diff <(without_time "$work/$name.linux/stats.htm") \
        <(without_time "$work/$name.windows/stats.htm") | head -5)"
  fi
}

today=$(date +%m%d)

# A busy week, with lines FragBok does not know.
"$sample_logs" --dir "$work/week" --days 7 --config --seed 7 --unknown 5 >/dev/null
run_both week T 0

# Names that look alike, and renames; keys through a pipe, and no keys at all.
"$hostile_names" --dir "$work/colliding" --set colliding --seed 3 >/dev/null
"$hostile_names" --dir "$work/renamed" --set renamed --seed 4 >/dev/null
run_both colliding xT 0 pipe
run_both renamed "" 0 null

# Bots left out of the ranking, a short walk.
"$sample_logs" --dir "$work/bots" --days 2 --config --seed 2 --bots 12 >/dev/null
sed -i 's/^BotBlock .*/BotBlock 1\r/' "$work/bots/fragbok.cfg"
grep -q '^BotBlock 1' "$work/bots/fragbok.cfg" || fail "bots: no BotBlock line to change"
run_both bots xT 0

# A log in capitals, as a server on another system may write it.
"$sample_logs" --dir "$work/capitals" --days 1 --config --seed 5 >/dev/null
mv "$work/capitals/l${today}000.log" "$work/capitals/L${today}000.LOG"
run_both capitals T 0

# A log name that is a folder: the crash stop.
"$sample_logs" --dir "$work/crash" --days 1 --config --seed 6 --files-per-day 1 >/dev/null
mkdir "$work/crash/l${today}001.log"
run_both crash T 1

# More players than MaxPlayers allows: 1001 of them join.
mkdir "$work/capacity" && printf 'DaysToLog 1\r\nEOF\r\n' >"$work/capacity/fragbok.cfg"
for ((player = 1; player <= 1001; ++player)); do
  printf 'L %s - 12:00:00: "P%d<%d><STEAM_0:1:%d><>" joined team "CT"\r\n' \
    "$(date +%m/%d/%Y)" "$player" "$player" "$player"
done >"$work/capacity/l${today}000.log"
run_both capacity T 3

# No log at all, and no fragbok.cfg at all.
mkdir "$work/no-logs" && printf 'EOF\r\n' >"$work/no-logs/fragbok.cfg"
run_both no-logs T 0
mkdir "$work/no-config"
run_both no-config T 2

# Windows' own way of asking for help gives the usage text, as --help does.
mkdir "$work/help"
(cd "$work/help" && "$wine_run" "$exe" '/?' </dev/null >../help.slash 2>&1)
[[ $? -eq 0 ]] || fail "fragbok /? did not end with 0"
(cd "$work/help" && "$wine_run" "$exe" --help </dev/null >../help.long 2>&1)
cmp -s "$work/help.slash" "$work/help.long" || fail "fragbok /? is not fragbok --help"
grep -qF 'C:\hlds\cstrike\logs' "$work/help.slash" || fail "fragbok /? names no Windows folder"
grep -qF '/usr/' "$work/help.slash" && fail "fragbok /? names a Linux path"

if [[ $failed -ne 0 ]]; then
  echo "kept $work" >&2
  exit 1
fi
echo "same bytes from fragbok.exe under Wine as from the Linux fragbok"
