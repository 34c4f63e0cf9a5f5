#!/usr/bin/env bash
# Checks that every C++ source of the tree is laid out as .clang-format says.
#   bash tools/check_format.sh           print each file that does not match and fail
#   bash tools/check_format.sh --fix     reformat those files in place
# Either takes file names after it to look at only those. Installs Debian's
# clang-format when it is missing; another version of the formatter lays out some
# lines differently, so use the one CI installs.
set -euo pipefail
cd "$(dirname "$0")/.."

fix=0
if [ "${1:-}" = "--fix" ]; then fix=1; shift; fi
case "${1:-}" in -*) echo "usage: bash tools/check_format.sh [--fix] [FILE...]" >&2; exit 2 ;; esac

# The sources: every .cpp and .h under the code folders that git does not ignore
# (new files included, build folders never), or every one there outside git.
folders=(core host net render server client platform tools tests)
files=()
if [ $# -gt 0 ]; then
  files=("$@")
  for f in "${files[@]}"; do
    [ -f "$f" ] || { echo "no such file: $f" >&2; exit 2; }
  done
elif git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # A file deleted but not yet committed is still listed: only those on disk count.
  while IFS= read -r f; do
    [ -f "$f" ] && files+=("$f")
  done < <(git ls-files --cached --others --exclude-standard -- "${folders[@]/%//*.cpp}" \
             "${folders[@]/%//*.h}" | sort -u)
else
  mapfile -t files < <(find "${folders[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
fi
if [ ${#files[@]} -eq 0 ]; then echo "no sources found" >&2; exit 2; fi

if ! dpkg-query -W -f='${Status}' clang-format 2>/dev/null | grep -q "install ok installed"; then
  echo "installing: clang-format"
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q clang-format
fi
formatter=clang-format
command -v clang-format-14 >/dev/null && formatter=clang-format-14
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -le 8 ] || jobs=8
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT

# find_mismatched FILE...: sets mismatched to the files the formatter would change,
# one a line. The formatter names each ("FILE:LINE:COLUMN: error: code should be
# clang-formatted"), once with the error limit at 1. Each batch writes its own
# report, so that the lines of batches run side by side are not mixed. Any other
# failure (a file it cannot parse, a bad option) is shown as it is and ends the run.
find_mismatched() {
  local status=0
  rm -f "$reports"/*.log
  # shellcheck disable=SC2016  # the script is expanded by sh, once for each batch
  printf '%s\0' "$@" | xargs -0 -n 40 -P "$jobs" sh -c \
    'f=$1; shift; "$f" --style=file --dry-run --Werror --ferror-limit=1 "$@" 2>"$0/$$.log"' "$reports" \
    "$formatter" || status=$?
  mismatched=$(cat "$reports"/*.log |
    sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
  if [ $status -ne 0 ] && [ -z "$mismatched" ]; then
    cat "$reports"/*.log >&2
    echo "$formatter failed" >&2
    exit 1
  fi
}

find_mismatched "${files[@]}"
if [ $fix -eq 1 ]; then
  # A long trailing comment beside a table can take the formatter a second pass to
  # settle, so the changed files are formatted again until nothing changes.
  changed=0
  for pass in 1 2 3; do
    [ -n "$mismatched" ] || break
    mapfile -t todo <<<"$mismatched"
    [ $pass -gt 1 ] || changed=${#todo[@]}
    printf '%s\0' "${todo[@]}" | xargs -0 -n 40 -P "$jobs" "$formatter" -i --style=file
    find_mismatched "${todo[@]}"
  done
  if [ -n "$mismatched" ]; then
    echo "$mismatched"
    echo "these files still change after three passes of $formatter" >&2
    exit 1
  fi
  echo "reformatted $changed of ${#files[@]} files ($("$formatter" --version))"
  exit 0
fi
if [ -n "$mismatched" ]; then
  echo "$mismatched"
  echo "$(echo "$mismatched" | wc -l) of ${#files[@]} files do not match .clang-format;" \
    "bash tools/check_format.sh --fix reformats them" >&2
  exit 1
fi
echo "all ${#files[@]} files match .clang-format ($("$formatter" --version))"
