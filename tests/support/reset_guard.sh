#!/usr/bin/env bash
# The guard against a forgotten reset: every writable global of the engine's
# libraries (nm's b, d, B and D symbols, demangled) must be listed in
# reset_globals.txt, as put back by the tests' engine reset or as needing nothing,
# and a global listed as put back must be named in the reset's source.
#   reset_guard.sh NM LIST RESET_SOURCE LIBRARY...
set -euo pipefail
nm=$1 list=$2 source=$3
shift 3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# "libkelvo_engine.a[host.cpp.o]: host_globals B 0000 00a8" -> "host.cpp host_globals"
# (a demangled name may hold blanks: the type, value and size are taken off the end).
"$nm" -C -A -P "$@" | grep -E ' [bBdD] [0-9a-f]+( [0-9a-f]+)?$' |
  sed -E 's/^[^[]*\[([^]]*)\.o\]: /\1 /; s/ [bBdD] [0-9a-f]+( [0-9a-f]+)?$//' | sort -u >"$work/found"
[ -s "$work/found" ] || { echo "reset guard: nm found no writable globals in $*" >&2; exit 1; }

status=0
if ! awk '!/^#/ && NF && $1 !~ /^(reset|variable|start|scratch|constant)$/ { print; bad = 1 }
          END { exit bad }' "$list" >"$work/kinds"; then
  echo "reset guard: lines of $list with an unknown kind:" >&2
  sed 's/^/  /' "$work/kinds" >&2
  status=1
fi
awk '!/^#/ && NF { $1 = ""; sub(/^ /, ""); print }' "$list" | sort -u >"$work/listed"

comm -23 "$work/found" "$work/listed" >"$work/unlisted"
if [ -s "$work/unlisted" ]; then
  echo "reset guard: writable globals that the tests' engine reset neither puts back nor lists" \
       "as needing nothing (put each back in tests/support/reset_support.cpp, or list it with its" \
       "reason in $list):" >&2
  sed 's/^/  /' "$work/unlisted" >&2
  status=1
fi
comm -13 "$work/found" "$work/listed" >"$work/gone"
if [ -s "$work/gone" ]; then
  echo "reset guard: globals listed in $list that the libraries no longer have:" >&2
  sed 's/^/  /' "$work/gone" >&2
  status=1
fi

# A global listed as put back by the reset is named there (its last name part).
awk '$1 == "reset" { $1 = ""; $2 = ""; sub(/^  /, ""); print }' "$list" | while read -r symbol; do
  name=${symbol##*::}
  grep -qw -- "$name" "$source" || echo "  $symbol"
done >"$work/unnamed"
if [ -s "$work/unnamed" ]; then
  echo "reset guard: globals listed as put back by the reset that $source never names:" >&2
  cat "$work/unnamed" >&2
  status=1
fi

[ "$status" -ne 0 ] || echo "reset guard: $(wc -l <"$work/found") writable globals, each put back or needing nothing"
exit "$status"
