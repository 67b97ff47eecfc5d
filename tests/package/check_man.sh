#!/bin/sh
# Renders every manual page of the given folder as man(1) would and fails
# on any warning groff gives (-ww: all warnings).
set -u
dir=$1
command -v groff >/dev/null 2>&1 || { echo "groff is not installed (Debian package groff-base)"; exit 1; }
status=0
count=0
for page in "$dir"/*.1; do
  [ -f "$page" ] || continue
  count=$((count + 1))
  warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>&1)
  if [ -n "$warnings" ]; then
    echo "$page:"
    echo "$warnings"
    status=1
  fi
  # The page must also say something: its NAME line renders.
  name=$(basename "$page" .1)
  if ! LC_ALL=C.UTF-8 groff -man -Tutf8 "$page" 2>/dev/null | sed 's/.\x08//g' | grep -q "^ *$name - "; then
    echo "$page: no NAME line for $name"
    status=1
  fi
done
if [ "$count" -eq 0 ]; then
  echo "no manual pages in $dir"
  exit 1
fi
exit $status
