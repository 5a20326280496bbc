#!/usr/bin/env bash
# Every C and C++ file of the repository as clang-format makes it with the repository's own
# .clang-format. Prints each file that differs and fails; --fix formats them in place instead.
# Needs Debian's clang-format (scripts/setup-debian.sh clang-format).
# Usage: scripts/check-format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh clang-format
mapfile -t files < <(git ls-files '*.c' '*.cc' '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
    clang-format -i "${files[@]}"
    exit 0
fi
unformatted=()
for file in "${files[@]}"; do
    clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if [ ${#unformatted[@]} -gt 0 ]; then
    printf '%s\n' "${unformatted[@]}" >&2
    echo "check-format: ${#unformatted[@]} of ${#files[@]} files differ from what clang-format" \
        "makes of them; scripts/check-format.sh --fix formats them" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files as clang-format makes them"
