#!/usr/bin/env bash
# fragbok.exe under Wine in a console: Wine gives a program started on a
# terminal a console of its own, here in a tmux pane. At the closing wait a
# key that is not T changes nothing, T ends the run with 0, and Ctrl-C ends it
# at once with 130. (Wine draws its console on the terminal itself, so the
# pane's picture is Wine's, not the program's bytes: only the prompt is looked
# for in it.)
# Usage: tests/windows_console_test.sh LINUX_BUILD fragbok.exe wine-run
set -u
export LC_ALL=C

linux_build=${1:?usage: $0 LINUX_BUILD fragbok.exe wine-run}
exe=${2:?usage: $0 LINUX_BUILD fragbok.exe wine-run}
wine_run=${3:?usage: $0 LINUX_BUILD fragbok.exe wine-run}
command -v tmux >/dev/null || { echo "FAIL: tmux is not installed" >&2; exit 1; }

work=$(mktemp -d)
socket="fragbok-wine-$$"
failed=0
trap 'tmux -L "$socket" kill-server 2>/dev/null; [[ $failed -eq 0 ]] && rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  failed=1
}

# wait_for SECONDS TEST...: true once TEST succeeds, false after SECONDS.
wait_for() {
  local tries=$(($1 * 10))
  shift
  while ((tries-- > 0)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
prompt_shown() { tmux -L "$socket" capture-pane -p -t run 2>/dev/null | grep -q 'Press T to end'; }
ended() { [[ -s $work/status ]]; }

# run_with_keys NAME STATUS KEYS...: starts a run in a fresh folder, sends
# KEYS (tmux key names) once the prompt is shown, and wants STATUS.
run_with_keys() {
  local name=$1 status=$2
  shift 2
  local folder=$work/$name
  "$linux_build/sample_logs" --dir "$folder" --days 1 --config --seed 3 >/dev/null
  rm -f "$work/status"
  tmux -L "$socket" new-session -d -s run -x 80 -y 25 \
    "cd '$folder' && '$wine_run' '$exe'; echo \$? >'$work/status'; sleep 60"
  if ! wait_for 60 prompt_shown; then
    fail "$name: no prompt within a minute: $(tmux -L "$socket" capture-pane -p -t run)"
  else
    local key
    for key in "$@"; do
      tmux -L "$socket" send-keys -t run "$key"
      sleep 0.3
    done
    wait_for 20 ended || fail "$name: still running after the keys $*"
    [[ $(cat "$work/status" 2>/dev/null) == "$status" ]] ||
      fail "$name: exit status $(cat "$work/status" 2>/dev/null), not $status"
    [[ -s $folder/stats.htm ]] || fail "$name: no page before the closing wait"
  fi
  tmux -L "$socket" kill-server 2>/dev/null
}

run_with_keys keys 0 x T
run_with_keys interrupt 130 C-c

[[ $failed -eq 0 ]] && echo "the console's keys and Ctrl-C under Wine end the run as they should"
exit "$failed"
