#!/usr/bin/env bash
# Fails when a C++ file of the project is off the format of .clang-format;
# `make format` puts them all back on it.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || scripts/install-deps.sh clang-format
mapfile -t files < <(git ls-files '*.h' '*.cc')
if clang-format --dry-run --Werror "${files[@]}"; then
  echo "check-format: ${#files[@]} files keep the format"
else
  echo "check-format: run 'make format'" >&2
  exit 1
fi
