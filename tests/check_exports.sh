#!/usr/bin/env bash
# Checks that a shared library defines and exports exactly the twelve native
# methods of com.pelk.multimedia.nuvrel.Nuvrel, all of them as functions.
# Usage: check_exports.sh <library> [nm]
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 <library> [nm]" >&2
  exit 2
fi
library=$1
nm=${2:-nm}

expected=$(for m in Init Done Load GetTitle GetDuration GetPosition GetTrackEnd Play Seek SetLooping Stop FillBuffer; do
  echo "T Java_com_pelk_multimedia_nuvrel_Nuvrel_native$m"
done | LC_ALL=C sort)

# nm lines: "<value> <type> <name>" (the value may be missing); a version suffix is dropped.
listing=$("$nm" -D --defined-only "$library")
actual=$(printf '%s\n' "$listing" | awk 'NF >= 2 { name = $NF; sub(/@.*/, "", name); print $(NF - 1), name }' |
  LC_ALL=C sort)

if [ "$actual" != "$expected" ]; then
  echo "exported symbols of $library differ from the twelve native methods:" >&2
  diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") | sed -n 's/^[<>]/&/p' >&2 || true
  echo "(< missing, > unexpected)" >&2
  exit 1
fi
echo "$library exports the twelve native methods and nothing else"
