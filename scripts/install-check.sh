#!/usr/bin/env bash
# Follows both install routes of the README from a fresh clone of the commit
# checked out here, into a temporary folder instead of the system:
#   the package:      make package, the .deb unpacked as dpkg installs it (/usr)
#   cmake --install:  cmake --install build --prefix /usr/local --strip, under DESTDIR
# Then every path of the README's install table must exist in its route, the
# program must be stripped and run, and the manual and example be the sources'.
# Usage: scripts/install-check.sh   (needs git, cmake, dpkg-deb, readelf)
set -euo pipefail
# Run as root, fragbok refuses a server folder that others can write: the
# folders made here are writable by their owner alone, whatever the umask.
umask 022
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
keep=0
trap '[ "$keep" = 1 ] && echo "install-check: kept $work" >&2 || rm -rf "$work"' EXIT
fail() { echo "install-check: $*" >&2; keep=1; exit 1; }

commit=$(git -C "$source_dir" rev-parse HEAD)
git clone -q "$source_dir" "$work/clone"
git -C "$work/clone" checkout -q "$commit"
cd "$work/clone"

make -s package BUILD=build >"$work/build.log" 2>&1 || { tail -30 "$work/build.log"; fail "make package failed"; }
debs=(build/fragbok_0.4_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single package in build/: ${debs[*]}"
dpkg-deb -x "${debs[0]}" "$work/package"
DESTDIR="$work/local" cmake --install build --prefix /usr/local --strip >"$work/install.log" \
  || fail "cmake --install failed"

# The README's install table: one row a file, the package's path, then the local one.
rows=$(sed -n '/^### Install/,/^## /p' README.md | grep '^| .*| `/usr/' || true)
[ -n "$rows" ] || fail "no install table in the README's Install section"
checked=0
while IFS= read -r row; do
  mapfile -t paths < <(grep -o '`/usr/[^`]*`' <<<"$row" | tr -d '`')
  [ ${#paths[@]} -eq 2 ] || fail "a row without two paths: $row"
  [[ ${paths[0]} == /usr/* && ${paths[1]} == /usr/local/* ]] || fail "not /usr then /usr/local: $row"
  [ -e "$work/package${paths[0]}" ] || fail "the package has no ${paths[0]}"
  [ -e "$work/local${paths[1]}" ] || fail "cmake --install gave no ${paths[1]}"
  checked=$((checked + 1))
done <<<"$rows"

for route in package:/usr local:/usr/local; do
  root=$work/${route%%:*}
  prefix=$root${route#*:}
  program=$prefix/bin/fragbok
  [ -x "$program" ] || fail "$route: no program"
  if readelf -S --wide "$program" | grep -qE '\.symtab|\.debug_'; then fail "$route: not stripped"; fi
  [ "$("$program" --version)" = "FragBok v0.4" ] || fail "$route: --version"
  gzip -dc "$prefix/share/man/man1/fragbok.1.gz" | cmp -s - man/fragbok.1 || fail "$route: manual"
  cmp -s "$prefix/share/doc/fragbok/fragbok.cfg" docs/fragbok.cfg.example || fail "$route: example"
  # The example settings, checked and then run on in a folder without logs.
  mkdir "$root-logs"
  cp "$prefix/share/doc/fragbok/fragbok.cfg" "$root-logs/"
  (cd "$root-logs" && "$program" --settings >settings.txt 2>warnings.txt) || fail "$route: --settings"
  [ ! -s "$root-logs/warnings.txt" ] || fail "$route: warnings about the example"
  (cd "$root-logs" && "$program" </dev/null >/dev/null 2>&1) || fail "$route: a run"
  echo "install-check: $route: $(stat -c %s "$program") bytes, stripped, runs"
done
echo "install-check: both routes give the README's $checked paths"
