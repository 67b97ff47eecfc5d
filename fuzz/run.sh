#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) into
# build-fuzz and runs each for a share of a bounded time. Fails when any
# target reports a finding (crash, sanitizer report, leak, time-out).
#
#   fuzz/run.sh [SECONDS]      total time, default 180: 30% go to the
#                              compile target, 10% to it again with a
#                              tiny PM, 15% to the object-module reader,
#                              25% to the language server's message
#                              handling, 10% to each short target
#
# The corpora grow in build-fuzz/corpus/<target> from run to run; findings
# are written to build-fuzz/findings/. A finding is replayed with
#   RZL_FUZZ_STDOUT=1 build-fuzz/bin/fuzz_compile build-fuzz/findings/crash-...
# and, once fixed, belongs in tests/regress/inputs/ (see tests/regress/).
# Give the targets absolute paths: each works in a scratch folder of its own
# under /tmp, entered before libFuzzer reads its corpus folders.
set -u
total=${1:-180}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${RZL_FUZZ_BUILD:-$root/build-fuzz}
jobs=${RZL_FUZZ_JOBS:-2}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DRZL_FUZZ=ON -DRZL_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRZL_STATIC=OFF > "$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; echo "fuzz: configure failed"; exit 2; }
cmake --build "$build" -j"$jobs" --target fuzz_compile fuzz_cmdline fuzz_messages fuzz_objtool fuzz_lsp rzlc ||
  { echo "fuzz: build failed"; exit 2; }

# Seeds: examples, test fixtures and module texts of the tests.
mkdir -p "$build/corpus/compile" "$build/corpus/cmdline" "$build/corpus/messages" "$build/corpus/lsp" \
  "$build/findings"
python3 "$root/fuzz/extract_seeds.py" "$root" "$build/seeds/compile" || exit 2
cp -n "$root"/fuzz/seeds/cmdline/* "$build/corpus/cmdline/"
cp -n "$root"/fuzz/seeds/messages/* "$build/corpus/messages/"
cp -n "$root"/fuzz/seeds/lsp/* "$build/corpus/lsp/"
# Object modules: the examples and the rzlobj test modules, compiled by the
# rzlc of this build (each writes ./NAME.RZO where it runs).
mkdir -p "$build/corpus/objtool" "$build/seeds/objtool"
for source in "$root"/examples/*.RZL "$root"/tests/objtool/modules/*.RZL; do
  (cd "$build/seeds/objtool" && cp "$source" . && "$build/bin/rzlc" "$(basename "$source")" > /dev/null 2>&1
   rm -f "$(basename "$source")")
done
ls "$build"/seeds/objtool/*.RZO > /dev/null 2>&1 || { echo "fuzz: no object modules to seed with"; exit 2; }

status=0
run_target() {  # name seconds corpus... [-- extra libFuzzer options]
  local name=$1 seconds=$2
  shift 2
  [ "$seconds" -lt 1 ] && seconds=1
  echo "fuzz: $name for ${seconds}s"
  if ! "$build/bin/fuzz_$name" "$@" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/findings/$name-" \
      > "$build/fuzz_$name.log" 2>&1; then
    echo "fuzz: FINDING in $name (log: $build/fuzz_$name.log)"
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$build/fuzz_$name.log" | head -20
    status=1
  else
    grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$build/fuzz_$name.log" |
      tr '\n' ' '
    echo
  fi
}

run_target compile $((total * 30 / 100)) "$build/corpus/compile" "$build/seeds/compile" \
  -dict="$root/fuzz/rzl.dict" -max_len=8192
# The same with a PM just above the built-in scope: PM runs out mid-module.
RZL_FUZZ_PM=20000 run_target compile $((total * 10 / 100)) "$build/corpus/compile" \
  "$build/seeds/compile" -dict="$root/fuzz/rzl.dict" -max_len=8192
run_target objtool $((total * 15 / 100)) "$build/corpus/objtool" "$build/seeds/objtool" -max_len=16384
run_target lsp $((total * 25 / 100)) "$build/corpus/lsp" -dict="$root/fuzz/lsp.dict" -max_len=16384
run_target cmdline $((total * 10 / 100)) "$build/corpus/cmdline" -max_len=512
run_target messages $((total * 10 / 100)) "$build/corpus/messages" -max_len=4096

[ $status -eq 0 ] && echo "fuzz: no findings"
exit $status
