#!/usr/bin/env bash
# Fails, naming the files, when a C++ source does not match .clang-format.
# The format is that of clang-format 14 (Debian 12); `scripts/check-format.sh
# --fix` rewrites the files in place.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format-14 -i --style=file "${files[@]}"
  exit 0
fi
bad=()
for f in "${files[@]}"; do
  if ! clang-format-14 --style=file --dry-run -Werror "$f" >/dev/null 2>&1; then
    bad+=("$f")
  fi
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "These files do not match .clang-format (run scripts/check-format.sh --fix):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
