#!/usr/bin/env bash
# rzlc's outputs where the system works against it: a full disk (a 64 KB
# tmpfs in a mount namespace of its own; where mounting is not allowed, a
# file-size limit, under which a write fails the same way) and folders or
# sources an unprivileged user may not touch (setpriv, when run as root).
# Every output is whole or absent: a failed write is reported with the file
# and the reason, fails the run, and leaves the older file as it was.
#
# Usage: hostile_outputs.sh RZLC MESSAGE_DIR
# Exit 0 when every check holds, 1 otherwise, 77 when nothing could be tried.
# RZL_HOSTILE_FSIZE=1 takes the file-size limit even where mounting works.
set -u
rzlc=$1
erm=$2
export ZANTOR_ERM=$erm

if [ "${RZL_HOSTILE_NS:-}" != 1 ] && unshare -m true 2>/dev/null; then
  RZL_HOSTILE_NS=1 exec unshare -m bash "$0" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/rzl-hostile.XXXXXX")
trap 'umount "$work/disk" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"
failed=0
tried=0
expect() {  # what, then the test command
  local what=$1
  shift
  tried=$((tried + 1))
  if ! "$@"; then
    echo "FAIL: $what"
    failed=1
  fi
}
contains() { case $1 in *"$2"*) return 0 ;; *) return 1 ;; esac; }

# A module with an error (so no object) of 16 KB whose listing takes 19 KB,
# and a clean one of 2 KB whose object module takes 18 KB.
{
  printf 'MODULE listed();\nVECTOR p;\nBEGINMODULE\n'
  for k in $(seq 1 200); do
    printf '  p := VEC(%d, 0, 0);  ! a comment that makes the line a good deal longer\n' "$k"
  done
  printf '  q := 1;\nENDMODULE\n'
} > "$work/listed.RZL"
{
  printf 'MODULE objected();\nVECTOR p;\nBEGINMODULE\n'
  for k in $(seq 1 100); do printf '  p := VEC(%d, 0, 0);\n' "$k"; done
  printf 'ENDMODULE\n'
} > "$work/objected.RZL"

# ---- a full disk ----------------------------------------------------------
mkdir "$work/disk"
if [ "${RZL_HOSTILE_FSIZE:-}" != 1 ] && mount -t tmpfs -o size=64k tmpfs "$work/disk" 2>/dev/null; then
  echo "full disk: a 64 KB tmpfs"
  disk=tmpfs
  fill() { cat /dev/zero > filler 2>/dev/null; truncate -s -8K filler; }
  unfill() { rm -f filler; }
  limited() { "$@"; }
  reason="No space left on device"
else
  # No mount namespace here: a file-size limit of 8 KB (with the signal it
  # raises ignored, so writes past it fail with EFBIG as on a full disk).
  echo "full disk: mounting is not allowed here; a file-size limit of 8 KB instead"
  disk=fsize
  fill() { :; }
  unfill() { :; }
  limited() { (trap '' XFSZ; ulimit -f 8; "$@"); }
  reason="File too large"
fi
cd "$work/disk" || exit 1
cp "$work/listed.RZL" "$work/objected.RZL" .
printf 'older listing\n' > listed.LST
printf 'older object\n' > objected.RZO
fill

out=$(limited "$rzlc" -l listed 2>&1)
status=$?
expect "listing on a full disk fails the run" test "$status" = 1
expect "listing on a full disk tells file and reason: $out" contains "$out" "Can't write list file listed.LST : $reason"
expect "listing on a full disk keeps the older listing" test "$(cat listed.LST)" = "older listing"

out=$(limited "$rzlc" -pm1000000 objected 2>&1)
status=$?
expect "object on a full disk fails the run" test "$status" = 1
expect "object on a full disk is reported: $out" contains "$out" "rzlc : can't create .RZO file"
expect "object on a full disk keeps the older object" test "$(cat objected.RZO)" = "older object"

expect "no temporary file is left behind: $(ls)" test -z "$(ls | grep -v -x -e filler -e listed.RZL -e objected.RZL -e listed.LST -e objected.RZO)"

# With room again the same runs write both files: the checks above can fail.
unfill
out=$("$rzlc" -l listed 2>&1)
expect "with room the listing is written" contains "$(cat listed.LST)" "   204.    q := 1;"
out=$("$rzlc" -pm1000000 objected 2>&1)
expect "with room the object is written: $out" test "$?" = 0
expect "with room the object is a module" test "$(stat -c %s objected.RZO)" -gt 12000
cd "$work" || exit 1
[ "$disk" = tmpfs ] && umount "$work/disk"

# ---- what an unprivileged user may not touch ------------------------------
if [ "$(id -u)" = 0 ] && command -v setpriv > /dev/null; then
  echo "permissions: setpriv to uid 65534"
  as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
  mkdir "$work/locked"
  cp "$work/listed.RZL" "$work/objected.RZL" "$work/locked/"
  printf 'older listing\n' > "$work/locked/listed.LST"
  printf 'older object\n' > "$work/locked/objected.RZO"
  chmod 755 "$work/locked"
  chmod 644 "$work/locked"/*
  cd "$work/locked" || exit 1
  out=$(as_nobody "$rzlc" -pm1000000 -l objected 2>&1)
  status=$?
  expect "unwritable folder fails the run" test "$status" = 1
  expect "unwritable folder: the object is reported: $out" contains "$out" "rzlc : can't create .RZO file"
  expect "unwritable folder: the listing is reported: $out" contains "$out" "Can't open list file objected.LST"
  expect "unwritable folder keeps the older object" test "$(cat objected.RZO)" = "older object"
  chmod 000 listed.RZL
  out=$(as_nobody "$rzlc" --diagnostics=gcc listed 2>&1)
  status=$?
  expect "unreadable source fails the run" test "$status" = 1
  expect "unreadable source tells why: $out" test "$out" = "listed.RZL: error: can't open: Permission denied"
  out=$(as_nobody "$rzlc" listed 2>&1)
  expect "unreadable source on the console: $out" test "$out" = "$(printf '\nlisted.RZL : can'"'"'t open')"
  # A message file the user may not read: every diagnostic still comes.
  mkdir "$work/erm"
  cp "$erm/AN.ERM" "$work/erm/AN.ERM"
  chmod 755 "$work/erm"
  chmod 000 "$work/erm/AN.ERM"
  printf 'MODULE errs();\nBEGINMODULE\n  x := 1;\nENDMODULE\n' > errs.RZL
  chmod 644 errs.RZL
  out=$(as_nobody env ZANTOR_ERM="$work/erm/" "$rzlc" --diagnostics=json errs 2>&1)
  expect "unreadable message file: the diagnostic comes by code: $out" contains "$out" '"code": "AN9242"'
  expect "unreadable message file: its context too: $out" contains "$out" '"context": [
            "x"'
  expect "unreadable message file: and the failure: $out" contains "$out" "\"messageFailure\": \"Can't open error message file : $work/erm/AN.ERM"
  cd "$work" || exit 1
else
  echo "permissions: not run as root, nothing to switch from"
fi

[ "$tried" -gt 0 ] || exit 77
exit "$failed"
