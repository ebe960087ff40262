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

# A later server's folder: its log names, its lines, and the share of the
# detailed logging's lines. The window runs across the new year.
later=(--later --days 4 --today 01-02 --year 2027 --files-per-day 3 --lines-per-day 12000
       --players 30 --bots 4)
run_later() {  # run_later DIR SEED [extra args...]
  local dir=$1 seed=$2
  shift 2
  "$gen" --dir "$dir" --seed "$seed" "${later[@]}" "$@" > "$dir.out" \
    || fail "generator exited with $? for --later, seed $seed"
}
run_later "$work/la" 7
run_later "$work/lb" 7
run_later "$work/lc" 8
[[ $(digest "$work/la") == $(digest "$work/lb") ]] || fail "--later: same seed gave different logs"
[[ $(digest "$work/la") != $(digest "$work/lc") ]] || fail "--later: different seeds gave identical logs"

stamp='^L [0-9]{2}/[0-9]{2}/[0-9]{4} - [0-9]{2}:[0-9]{2}:[0-9]{2}: '
name_form='^L([0-9]{3})_([0-9]{3})_([0-9]{3})_([0-9]{3})_([0-9]{1,5})_([0-9]{4})([0-9]{2})([0-9]{2})([0-9]{2})([0-9]{2})_([0-9]{3})\.log$'
# check_later_names DIR FIRST_DAY...: every file is a later log of one of the
# days, all of one server, each day has one, and the logs started in the
# same minute are numbered 000, 001, ... in turn; `later_numbers` is set to
# the count of those numbered past 000.
check_later_names() {
  local dir=$1
  shift
  local days=" $* " server='' previous='' number=0 f name
  later_numbers=0
  for f in "$dir"/*; do
    name=${f##*/}
    [[ $name =~ $name_form ]] || fail "--later: $name is not a later server's log name"
    local m=("${BASH_REMATCH[@]}")
    for octet in "${m[@]:1:4}"; do
      (( 10#$octet <= 255 )) || fail "--later: $name: address group $octet"
    done
    (( m[5] >= 1 && m[5] <= 65535 )) || fail "--later: $name: port ${m[5]}"
    (( 10#${m[9]} < 24 && 10#${m[10]} < 60 )) || fail "--later: $name: time ${m[9]}${m[10]}"
    [[ $days == *" ${m[6]}${m[7]}${m[8]} "* ]] || fail "--later: $name: a day outside the window"
    [[ -z $server || $server == "${name:0:22}" ]] || fail "--later: $name: another server's name"
    server=${name:0:22}
    if [[ ${name:0:35} == "$previous" ]]; then
      number=$((number + 1))
      later_numbers=$((later_numbers + 1))
    else
      number=0
    fi
    previous=${name:0:35}
    (( 10#${m[11]} == number )) || fail "--later: $name: numbered ${m[11]}, expected $number"
  done
  for day in "$@"; do
    compgen -G "$dir/${server}_${day}????_???.log" > /dev/null || fail "--later: no log for day $day"
  done
}
check_later_names "$work/la" 20261230 20261231 20270101 20270102

closed=0
logs=0
for f in "$work"/la/*.log; do
  name=${f##*/}
  ymd=${name:23:8}
  hhmm=${name:31:4}
  day_stamp="${ymd:4:2}/${ymd:6:2}/${ymd:0:4}"
  first="L $day_stamp - ${hhmm:0:2}:${hhmm:2:2}:[0-9]{2}: Log file started \(file \"logs/$name\"\) \(game \"/srv/game\"\) \(version \"7543\"\)"$'\r$'
  head -n 1 "$f" | grep -a -q -E "^$first" || fail "--later: $name: first line is not its start"
  bare=$(grep -a -c -v $'\r$' "$f")
  [[ $bare == 0 ]] || fail "--later: $name: $bare lines do not end in CR LF"
  bad=$(grep -a -c -v -E "$stamp" "$f")
  [[ $bad == 0 ]] || fail "--later: $name: $bad lines without the 25-character time stamp"
  other=$(grep -a -c -v "^L $day_stamp - " "$f")
  [[ $other == 0 ]] || fail "--later: $name: $other lines stamped with another day"
  [[ $(tail -n 1 "$f") == *": Log file closed"$'\r' ]] && closed=$((closed + 1))
  logs=$((logs + 1))
done
(( closed * 2 > logs )) || fail "--later: only $closed of $logs logs end with 'Log file closed'"
total=$(cat "$work"/la/*.log | wc -l)
[[ $(cat "$work/la.out") == "wrote $logs files, $total lines in $work/la" ]] \
  || fail "--later: summary '$(cat "$work/la.out")'"

# Numbers past 000 stand for logs started in the same minute: a long
# window of short logs holds some.
"$gen" --dir "$work/ln" --seed 7 --later --days 28 --today 03-01 --year 2027 --files-per-day 10 \
  --lines-per-day 800 > /dev/null || fail "--later: the window of short logs was not written"
window=()
for back in $(seq 27 -1 0); do window+=("$(date -u -d "2027-03-01 - $back days" +%Y%m%d)"); done
check_later_names "$work/ln" "${window[@]}"
(( later_numbers > 0 )) || fail "--later: no log numbered past 000"

later_lines=$work/la.all
cat "$work"/la/*.log | tr -d '\r' | sed -E "s#$stamp##" > "$later_lines"
has() {  # has WHAT REGEX: some line of the later logs is all of REGEX
  grep -a -q -E "^$2\$" "$later_lines" || fail "--later: no $1"
}
pos='\[-?[0-9]+ -?[0-9]+ -?[0-9]+\]'
uid='<[0-9]+><(\[U:1:[0-9]+\]|BOT)>'
who=".+$uid<(CT|TERRORIST)>"
has "[U:1:n] identifier" ".*<[0-9]+><\[U:1:[0-9]+\]><[A-Za-z]*>.*"
has "bot identity" ".*<[0-9]+><BOT><[A-Za-z]*>.*"
grep -a -q 'STEAM_' "$later_lines" && fail "--later: a classic Steam ID in the logs"
has "team switch at connection" "\".+$uid\" switched from team <Unassigned> to <(CT|TERRORIST)>"
has "switch to the spectators" "\".+$uid\" switched from team <(Unassigned|CT|TERRORIST)> to <Spectator>"
has "switch back from the spectators" "\".+$uid\" switched from team <Spectator> to <(CT|TERRORIST)>"
# At half time every player in a side goes over to the other at once.
awk '/ switched from team <(CT|TERRORIST)> to <(CT|TERRORIST)>$/ {
       if ($0 ~ /<CT> to <TERRORIST>$/) ct++; else t++; next }
     { if (ct >= 2 && t >= 2) found = 1; ct = t = 0 }
     END { exit !found }' "$later_lines" || fail "--later: no half-time switch of both sides"
has "kill with position blocks" "\"$who\" $pos killed \"$who\" $pos with \"[a-z0-9_]+\""
has "headshot kill" "\"$who\" $pos killed \"$who\" $pos with \"[a-z0-9_]+\" \(headshot\)"
# Every kill of a player is in that one form.
odd=$(grep -a ' killed "' "$later_lines" \
  | grep -a -c -v -E "^\"$who\" $pos killed \"$who\" $pos with \"[a-z0-9_]+\"( \(headshot\))?$")
[[ $odd == 0 ]] || fail "--later: $odd kill lines of another form"
has "bombing notice" 'Team "TERRORIST" triggered "SFUI_Notice_Target_Bombed" \(CT "[0-9]+"\) \(T "[0-9]+"\)'
has "plant" "\".+$uid<TERRORIST>\" triggered \"Planted_The_Bomb\""
has "defusal" "\".+$uid<CT>\" triggered \"Defused_The_Bomb\""
has "hostage rescue" "\".+$uid<CT>\" triggered \"Rescued_A_Hostage\""
has "assist" "\"$who\" assisted killing \"$who\""
has "damage line" "\"$who\" $pos attacked \"$who\" $pos with \"[a-z0-9_]+\" \(damage \"[0-9]+\"\) \(damage_armor \"[0-9]+\"\) \(health \"[0-9]+\"\) \(armor \"[0-9]+\"\) \(hitgroup \"[a-z ]+\"\)"
has "money line" "\"$who\" money change [0-9]+-[0-9]+ = \\\$[0-9]+ \(tracked\) \(purchase: (weapon|item)_[a-z0-9_]+\)"
has "purchase" "\"$who\" purchased \"[a-z0-9_]+\""
has "buy zone line" "\"$who\" left buyzone with \[ weapon_knife [a-z0-9_() ]*\]"
has "grenade thrown" "\"$who\" threw [a-z]+ $pos"
has "chicken kill" "\"$who\" $pos killed other \"chicken<[0-9]+>\" $pos with \"[a-z0-9_]+\""
has "map load" 'Loading map "[a-z0-9_]+"'
has "map start" 'Started map "[a-z0-9_]+" \(CRC "-?[0-9]+"\)'
has "round start" 'World triggered "Round_Start"'
has "chat" "\"$who\" say \".*\""
has "team chat" "\"$who\" say_team \".*\""
# A purchase's money line says what the purchase line after it names.
awk -F'"' '/ money change .*\(purchase: / { sub(/^.*\(purchase: (weapon_)?/, ""); want = $0; sub(/\)$/, "", want); next }
           want != "" { if ($0 !~ / purchased "/ || $(NF-1) != want) bad++; want = "" }
           END { exit bad > 0 }' "$later_lines" || fail "--later: a money line without its purchase"

# The window's first log begins in the middle of a match: kills come before
# any team switch or map load, by players whose sides an older log told.
first=$(ls "$work"/la/*.log | head -n 1)
first_kill=$(grep -a -n -m 1 ' killed "' "$first" | cut -d: -f1)
first_switch=$(grep -a -n -m 1 -E ' switched from team |Loading map' "$first" | cut -d: -f1)
[[ -n $first_kill ]] || fail "--later: no kill in the first log"
(( first_kill < ${first_switch:-999999999} )) || fail "--later: the first log begins with a map load or a switch"

# The share of damage, money and purchase lines, as asked.
detail_share() {  # per mille of the lines of folder $1 that the detailed logging writes
  cat "$1"/*.log | awk '/ attacked "| money change | purchased "/ { d++ } END { print int(1000 * d / NR) }'
}
for share in 0 60 85; do
  run_later "$work/ls$share" 7 --detail-share "$share"
  got=$(detail_share "$work/ls$share")
  (( got >= share * 10 - 30 && got <= share * 10 + 30 )) \
    || fail "--later --detail-share $share: $got per mille"
done
got=$(detail_share "$work/la")
(( got >= 720 && got <= 780 )) || fail "--later: $got per mille by default, not about 75 %"
# The players and the days asked for: every human of the pool comes with
# enough turnover, and no other.
"$gen" --dir "$work/lp" --seed 7 --later --days 6 --players 150 --turnover 20 --lines-per-day 6000 \
  > /dev/null || fail "--later: the pool of 150 was not written"
humans=$(cat "$work"/lp/*.log | grep -a -o -E '<\[U:1:[0-9]+\]>' | sort -u | wc -l)
(( humans > 100 && humans <= 150 )) || fail "--later: $humans humans of a pool of 150"
days_written=$(ls "$work/lp" | cut -c 24-31 | sort -u | wc -l)
[[ $days_written == 6 ]] || fail "--later: $days_written days written of 6"

"$gen" --dir "$work/e" --detail-share 80 > /dev/null 2>&1
[[ $? == 2 ]] || fail "--detail-share without --later was not refused with exit code 2"
"$gen" --dir "$work/e" --later --detail-share 91 > /dev/null 2>&1
[[ $? == 2 ]] || fail "--detail-share 91 was not refused with exit code 2"
"$gen" --dir "$work/e" --later --unknown 10 > /dev/null 2>&1
[[ $? == 2 ]] || fail "--later with --unknown was not refused with exit code 2"

"$gen" --dir "$work/e" --days 29 > /dev/null 2>&1
[[ $? == 2 ]] || fail "--days 29 was not refused with exit code 2"
"$gen" --dir "$work/e" --no-such-option > /dev/null 2>&1
[[ $? == 2 ]] || fail "an unknown option was not refused with exit code 2"
# Unknown lines name players: a server with neither players nor bots once
# made the tool read past an empty list.
"$gen" --dir "$work/e" --players 0 --bots 0 --unknown 10 > /dev/null 2>&1
[[ $? == 2 ]] || fail "--unknown on a server without anyone was not refused with exit code 2"

exit 0
