#!/usr/bin/env bash
# Makes the README's two pictures from one run on generated logs:
#   docs/status-screen.png  the status screen as an 80 x 25 terminal (tmux) shows it
#   docs/stats-page.png     the stats.htm of that run as headless Chromium shows it
# Usage: docs/make-pictures.sh [BUILD_FOLDER]   (default: build; needs tmux,
# faketime and chromium: scripts/install-deps.sh chromium)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
docs=$(pwd)/docs
work=$(mktemp -d)
socket=fragbok-pictures-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

# A week of a busy server up to 22 December 2026, and the clock of that evening,
# so that the pictures only change when the program or the generator does.
mkdir "$work/logs"
"$build/sample_logs" --dir "$work/logs" --days 7 --today 12-22 --year 2026 --seed 7 --config >/dev/null
# Ten places keep the page short enough to show the awards below the table.
sed -i 's/^DisplayTop 0/DisplayTop 10/' "$work/logs/fragbok.cfg"

printf 'set -g status off\n' >"$work/tmux.conf"
tmux -L "$socket" -f "$work/tmux.conf" new-session -d -x 80 -y 25 \
  "cd '$work/logs' && faketime '2026-12-22 21:30:00' '$build/fragbok'; sleep 5"
for _ in $(seq 100); do
  tmux -L "$socket" capture-pane -p >"$work/pane.txt"
  grep -q 'Press T to end' "$work/pane.txt" && break
  sleep 0.2
done
grep -q 'Press T to end' "$work/pane.txt" || { echo "make-pictures: fragbok did not finish" >&2; exit 1; }
tmux -L "$socket" send-keys T

chromium=$(command -v chromium || command -v chromium-browser)
sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
shoot() {  # shoot PAGE PNG WIDTH HEIGHT
  "$chromium" --headless --disable-gpu --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --hide-scrollbars "${sandbox[@]}" \
    --user-data-dir="$work/profile" --window-size="$3,$4" --screenshot="$2" "file://$1" \
    >/dev/null 2>"$work/chromium.err" </dev/null
}

# The pane's text on a terminal's dark background, cell for cell.
{
  printf '<!DOCTYPE html><html><head><meta charset="utf-8"><style>'
  printf 'body{margin:0;background:#1d1f21}'
  printf 'pre{margin:0;padding:12px 14px;color:#d8d8d8;font:15px/17px "DejaVu Sans Mono",monospace}'
  printf '</style></head><body><pre>'
  sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' "$work/pane.txt"
  printf '</pre></body></html>\n'
} >"$work/pane.html"
shoot "$work/pane.html" "$docs/status-screen.png" 750 452

shoot "$work/logs/stats.htm" "$docs/stats-page.png" 960 610
ls -l "$docs/status-screen.png" "$docs/stats-page.png"
