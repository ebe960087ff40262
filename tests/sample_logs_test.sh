#!/usr/bin/env bash
# Checks the sample-log generator: repeatable output, the server's file names
# and line layout, and the fragbok.cfg it writes.
# Usage: tests/sample_logs_test.sh path/to/sample_logs
set -u
export LC_ALL=C

gen=${1:?usage: $0 path/to/sample_logs}
[[ -x $gen ]] || { echo "FAIL: $gen is not an executable" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

days=5
files_per_day=3
# Fixed last day across a month end, so the run does not depend on the clock.
common=(--days "$days" --today 03-02 --year 2005 --files-per-day "$files_per_day"
        --lines-per-day 1500 --players 25 --bots 4 --renames-per-day 3)

run() {  # run DIR SEED [extra args...]
  local dir=$1 seed=$2
  shift 2
  "$gen" --dir "$dir" --seed "$seed" "${common[@]}" "$@" > "$dir.out" \
    || fail "generator exited with $? for seed $seed"
}

digest() {  # names and contents of every file in the folder
  (cd "$1" && for f in *; do printf '%s ' "$f"; cksum < "$f"; done) | cksum
}

run "$work/a" 7
run "$work/b" 7
run "$work/c" 8
run "$work/d" 7 --config --weight-spread 4

[[ $(digest "$work/a") == $(digest "$work/b") ]] || fail "same seed gave different logs"
[[ $(digest "$work/a") != $(digest "$work/c") ]] || fail "different seeds gave identical logs"

logs=("$work"/a/*.log)
[[ -e ${logs[0]} ]] || fail "no log files written"

total_lines=0
for f in "${logs[@]}"; do
  name=${f##*/}
  [[ $name =~ ^l(0[1-9]|1[0-2])[0-3][0-9]([0-2][0-9][0-9]|300)\.log$ ]] \
    || fail "$name is not a server log name"
  head -n 1 "$f" | grep -q 'Log file started' || fail "$name: first line is not 'Log file started'"
  [[ $(tail -c 2 "$f" | od -An -c | tr -d ' ') == '\r\n' ]] || fail "$name: does not end in CR LF"
  bare=$(grep -a -c -v $'\r$' "$f")
  [[ $bare == 0 ]] || fail "$name: $bare lines do not end in CR LF"
  stray=$(tr -d '\n' < "$f" | tr -cd '\r' | wc -c)
  count=$(wc -l < "$f")
  [[ $stray == "$count" ]] || fail "$name: stray carriage returns"
  bad=$(grep -a -c -v -E '^L [0-9]{2}/[0-9]{2}/[0-9]{4} - [0-9]{2}:[0-9]{2}:[0-9]{2}: ' "$f")
  [[ $bad == 0 ]] || fail "$name: $bad lines without the 25-character time stamp"
  mmdd=${name:1:4}
  other=$(grep -a -c -v "^L ${mmdd:0:2}/${mmdd:2:2}/" "$f")
  [[ $other == 0 ]] || fail "$name: $other lines stamped with another day"
  total_lines=$((total_lines + count))
done

# One or more files for each of the days ending 03/02 (February has 28 days).
for mmdd in 0226 0227 0228 0301 0302; do
  compgen -G "$work/a/l${mmdd}[0-9][0-9][0-9].log" > /dev/null || fail "no log for day $mmdd"
done
n=${#logs[@]}
(( n >= days && n <= days * (files_per_day + 1) )) \
  || fail "$n files for $days days of about $files_per_day files"

expected="wrote $n files, $total_lines lines in $work/a"
[[ $(cat "$work/a.out") == "$expected" ]] || fail "summary '$(cat "$work/a.out")', expected '$expected'"

[[ ! -e $work/a/fragbok.cfg ]] || fail "fragbok.cfg written without --config"
cfg=$work/d/fragbok.cfg
[[ -f $cfg ]] || fail "--config wrote no fragbok.cfg"
[[ $(tail -n 1 "$cfg") == $'EOF\r' ]] || fail "fragbok.cfg does not end with an EOF line"
value() {  # value KEY COLUMN: the text from COLUMN on, of the line starting with KEY
  grep -a "^$1" "$cfg" | head -n 1 | tr -d '\r' | cut -c "$2"-
}
[[ $(value MaxPlayers 12) -ge 1000 ]] || fail "MaxPlayers not at column 12"
[[ $(value SAkill 8) == 8 && $(value SAdeath 9) == -8 ]] || fail "weights not spread by 4"
[[ $(value SAtk 6) == -3 && $(value StartSkill 12) == 100 ]] || fail "default weights changed"
[[ $(value CCBG 7) == '#000000' ]] || fail "CCBG value not at column 7"
[[ $(value CTITLE 8) == 'Player Rankings Table' ]] || fail "CTITLE value not at column 8"
[[ $(value DaysToLog 11) == "$days" ]] || fail "DaysToLog is not --days"

# Lines FragBok does not know come on top of the same known lines; their twin
# holds chat lines of the same lengths in their places.
run "$work/u" 7 --unknown 40
run "$work/t" 7 --unknown 40 --unknown-as-chat
run "$work/z" 7 --unknown 0
[[ $(digest "$work/z") == $(digest "$work/a") ]] || fail "--unknown 0 changed the logs"
unknown_events='^L [0-9/]{10} - [0-9:]{8}: ".*" (attacked|changed role to|purchased|threw) '
all=0
unknown=0
for f in "$work"/a/*.log; do
  name=${f##*/}
  u=$work/u/$name
  t=$work/t/$name
  [[ -f $u && -f $t ]] || fail "$name: missing from the sets with unknown lines"
  cmp -s <(grep -a -v -E "$unknown_events" "$u") "$f" \
    || fail "$name: the known lines differ from the set without unknown ones"
  cmp -s <(awk '{ print length($0) }' "$u") <(awk '{ print length($0) }' "$t") \
    || fail "$name: the twin's lines differ in length"
  changed=$(diff <(tr -d '\r' < "$u") <(tr -d '\r' < "$t") | grep -c '^>')
  said=$(diff <(tr -d '\r' < "$u") <(tr -d '\r' < "$t") | grep '^>' | grep -c -E '^> L [0-9/]{10} - [0-9:]{8}: ".*" say "')
  [[ $changed == "$said" ]] || fail "$name: the twin changed lines into other than chat"
  all=$((all + $(wc -l < "$u")))
  unknown=$((unknown + $(grep -a -c -E "$unknown_events" "$u")))
done
(( unknown * 100 >= all * 35 && unknown * 100 <= all * 45 )) \
  || fail "$unknown unknown lines of $all, not about 40 %"

"$gen" --dir "$work/e" --days 29 > /dev/null 2>&1
[[ $? == 2 ]] || fail "--days 29 was not refused with exit code 2"
"$gen" --dir "$work/e" --no-such-option > /dev/null 2>&1
[[ $? == 2 ]] || fail "an unknown option was not refused with exit code 2"
# Unknown lines name players: a server with neither players nor bots once
# made the tool read past an empty list.
"$gen" --dir "$work/e" --players 0 --bots 0 --unknown 10 > /dev/null 2>&1
[[ $? == 2 ]] || fail "--unknown on a server without anyone was not refused with exit code 2"

exit 0
