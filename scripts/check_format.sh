#!/usr/bin/env bash
# Checks the C and C++ sources against .clang-format with clang-format 14 (the version Debian 12 ships;
# other versions format some constructs differently).
#   scripts/check_format.sh [path...]        name the files that drift and show how; fails if any does
#   scripts/check_format.sh --fix [path...]  reformat the drifting files in place
# Paths narrow the check to some folders or files; by default it covers every folder of our own code.
# Files matched by a pattern in .clang-format-ignore are left out.
set -euo pipefail
cd "$(dirname "$0")/.."

CLANG_FORMAT=${CLANG_FORMAT:-clang-format-14}
FOLDERS=(app bench engine fuzz host plugins sandbox tests)

fix=0
if [ "${1:-}" = --fix ]; then
  fix=1
  shift
fi
[ $# -gt 0 ] && FOLDERS=("$@")

if ! command -v "$CLANG_FORMAT" >/dev/null; then
  echo "check_format: $CLANG_FORMAT is not installed (./dev.sh test installs it)." >&2
  exit 2
fi

# The patterns of .clang-format-ignore: one shell pattern a line, relative to the top folder.
ignored=()
if [ -f .clang-format-ignore ]; then
  while IFS= read -r line; do
    line=${line%%#*}
    line=${line%"${line##*[![:space:]]}"}
    [ -n "$line" ] && ignored+=("$line")
  done <.clang-format-ignore
fi

is_ignored() {
  local pattern
  for pattern in "${ignored[@]}"; do
    # shellcheck disable=SC2053 # the pattern is meant to match as a glob
    [[ $1 == $pattern ]] && return 0
  done
  return 1
}

files=()
while IFS= read -r -d '' file; do
  file=${file#./}
  is_ignored "$file" || files+=("$file")
done < <(find "${FOLDERS[@]}" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0 | sort -z)

if [ ${#files[@]} -eq 0 ]; then
  echo "check_format: no C or C++ files under ${FOLDERS[*]}." >&2
  exit 2
fi

# One run over every file; each place that drifts is reported as "<file>:<line>:<column>: error: ...".
report=$("$CLANG_FORMAT" --dry-run --Werror "${files[@]}" 2>&1) && status=0 || status=$?
drifting=()
while IFS= read -r file; do
  [ -n "$file" ] && drifting+=("$file")
done < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' <<<"$report" | sort -u)

if [ $status -ne 0 ] && [ ${#drifting[@]} -eq 0 ]; then
  echo "check_format: $CLANG_FORMAT failed:" >&2
  echo "$report" >&2
  exit 2
fi

if [ ${#drifting[@]} -eq 0 ]; then
  echo "check_format: ${#files[@]} files follow .clang-format."
  exit 0
fi

if [ $fix = 1 ]; then
  "$CLANG_FORMAT" -i "${drifting[@]}"
  printf 'check_format: reformatted %s\n' "${drifting[@]}"
  exit 0
fi

echo "check_format: ${#drifting[@]} of ${#files[@]} files differ from .clang-format" \
  "(scripts/check_format.sh --fix reformats them):"
for file in "${drifting[@]}"; do
  diff -u --label "$file" --label "$file (formatted)" "$file" <("$CLANG_FORMAT" "$file") | head -n 40 || true
done
exit 1
