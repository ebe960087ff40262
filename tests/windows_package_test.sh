#!/usr/bin/env bash
# The Windows ZIP as an operator unzips it: exactly fragbok.exe, fragbok.cfg,
# README.txt, LICENSE.txt and the format of stats.json (stats-json.txt and
# stats.schema.json); every text file with CR LF line ends only; the
# settings those of the example file; a README that names no Linux path and
# no picture it does not hold, and tells where to unzip, the schedule and the
# exit statuses.
# Usage: tests/windows_package_test.sh WINDOWS_BUILD SOURCE_FOLDER
set -u
export LC_ALL=C
build=${1:?usage: $0 WINDOWS_BUILD SOURCE_FOLDER}
source=${2:?usage: $0 WINDOWS_BUILD SOURCE_FOLDER}
work=$(mktemp -d)
failed=0
trap '[[ $failed -eq 0 ]] && rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

# cpack takes what is built and never builds: other tests may run meanwhile.
(cd "$build" && cpack -G ZIP -B "$work/package" >"$work/cpack.out" 2>&1) ||
  { cat "$work/cpack.out" >&2; fail "cpack -G ZIP"; exit 1; }
zip=$(ls "$work"/package/fragbok-*-win64.zip 2>/dev/null | head -n 1)
[[ -f $zip ]] || { fail "no ZIP in $work/package"; exit 1; }
mkdir "$work/unzipped"
unzip -q "$zip" -d "$work/unzipped" || { fail "unzip $zip"; exit 1; }

names=$(cd "$work/unzipped" && find . -mindepth 1 | sed 's|^\./||' | sort | tr '\n' ' ')
[[ $names == "LICENSE.txt README.txt fragbok.cfg fragbok.exe stats-json.txt stats.schema.json " ]] ||
  fail "the ZIP holds: $names"

for text in README.txt LICENSE.txt fragbok.cfg stats-json.txt stats.schema.json; do
  file=$work/unzipped/$text
  [[ -s $file ]] || { fail "$text is empty or missing"; continue; }
  # Every line ends with CR LF, and no CR stands anywhere else.
  lines=$(grep -c $'\r$' "$file")
  all=$(wc -l <"$file")
  [[ $lines -eq $all ]] || fail "$text: $((all - lines)) of $all lines end without CR LF"
  crs=$(tr -cd '\r' <"$file" | wc -c)
  [[ $crs -eq $all ]] || fail "$text: $crs CRs for $all lines"
  [[ $(tail -c 2 "$file" | od -An -c | tr -d ' ') == '\r\n' ]] || fail "$text: no CR LF at its end"
done

# The settings are the example file's, line by line.
if ! diff <(tr -d '\r' <"$work/unzipped/fragbok.cfg") "$source/docs/fragbok.cfg.example" >/dev/null; then
  fail "fragbok.cfg is not the example settings"
fi

readme=$work/unzipped/README.txt
for absent in '/usr/' '/etc/' '.png' 'apt ' 'cron' 'cmake --install' 'fragbok(1)' '](docs/'; do
  grep -qF -- "$absent" "$readme" && fail "README.txt speaks of $absent"
done
for present in 'Unzip the files into the server'"'"'s log folder' 'Task Scheduler' 'Exit statuses' \
  'fragbok /?' 'MaxPlayers' 'BotBlock     1 keeps bots out of the ranking and the awards'; do
  grep -qF -- "$present" "$readme" || fail "README.txt does not say: $present"
done

[[ $failed -eq 0 ]] && echo "the ZIP holds its six files, in CR LF, with a README for Windows"
exit "$failed"
