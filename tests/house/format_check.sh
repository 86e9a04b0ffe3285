#!/usr/bin/env bash
# Fails when a C++ file of the tree is not in the house style (.clang-format), and names it.
# Debian 12's clang-format 14 is the reference: other versions format a few constructs apart.
set -uo pipefail
cd "${1:-$(dirname "$0")/../..}"
cf=$(command -v clang-format-14 || command -v clang-format) || { echo "clang-format is not installed"; exit 1; }
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -co --exclude-standard -- '*.h' '*.cpp' | grep -vE '^(build|third_party)/')
else
  mapfile -t files < <(find src tests bench fuzz -name '*.h' -o -name '*.cpp' 2>/dev/null)
fi
bad=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  "$cf" --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if ((${#bad[@]})); then
  echo "Not in the house style (run: $cf -i FILE):"
  printf '  %s\n' "${bad[@]}"
  exit 1
fi
echo "${#files[@]} files in the house style"
