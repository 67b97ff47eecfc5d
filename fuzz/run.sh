#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) into
# build-fuzz and runs each for a share of a bounded time. Fails when any
# target reports a finding (crash, sanitizer report, leak, time-out).
#
#   fuzz/run.sh [SECONDS]      total time, default 180: 20% go to the
#                              compile target (14% whole generated
#                              modules, 5% generated ones some of them
#                              broken, 1% module texts), 10% to it with a
#                              tiny PM, 10% to the library check of PART
#                              calls, 10% to the formatter (its check as
#                              the oracle), 15% to the object-module
#                              reader, 25% to the language server's
#                              message handling, 5% to each short target
#
# The corpora grow in build-fuzz/corpus/<target> from run to run; findings
# are written to build-fuzz/findings/. A finding is replayed with
#   RZL_FUZZ_STDOUT=1 build-fuzz/bin/fuzz_compile build-fuzz/findings/crash-...
# and, once fixed, belongs in tests/regress/inputs/ (see tests/regress/).
# Give the targets absolute paths: each works in a scratch folder of its own
# under /tmp, entered before libFuzzer reads its corpus folders.
#
# The compile and server targets also read an input whose first byte is no
# printable character as the choices of a module generator (fuzz/module_gen.h),
# which makes every module of the library target too:
# well-formed modules of every statement form, most of which compile, in
# sizes up to tens of kilobytes (-max_len), grown quickly (-len_control).
#
#   fuzz/run.sh --coverage [SECONDS]   the same runs of the compile,
#                              library, formatter and server targets
#                              (default 120 s: 89 s of them) in a build with
#                              clang's source-based coverage
#                              (build-fuzz-coverage), then llvm-cov's line
#                              coverage of every source file and of the
#                              analyser, scanner and evaluator; fails when
#                              any of these three is below 90%.
set -u
coverage=0
if [ "${1:-}" = --coverage ]; then
  coverage=1
  shift
fi
total=${1:-$([ $coverage = 1 ] && echo 120 || echo 180)}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${RZL_FUZZ_BUILD:-$root/build-fuzz}
[ $coverage = 1 ] && build=${RZL_FUZZ_BUILD:-$root/build-fuzz-coverage}
jobs=${RZL_FUZZ_JOBS:-2}

coverage_flags=()
if [ $coverage = 1 ]; then
  coverage_flags=(-DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping"
                  -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate")
fi
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DRZL_FUZZ=ON -DRZL_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRZL_STATIC=OFF "${coverage_flags[@]}" > "$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; echo "fuzz: configure failed"; exit 2; }
cmake --build "$build" -j"$jobs" --target fuzz_compile fuzz_format fuzz_cmdline fuzz_messages fuzz_objtool fuzz_lsp fuzz_library rzlc ||
  { echo "fuzz: build failed"; exit 2; }

# Seeds: examples, test fixtures and module texts of the tests.
mkdir -p "$build/corpus/compile" "$build/corpus/format" "$build/corpus/cmdline" "$build/corpus/messages" "$build/corpus/lsp" \
  "$build/corpus/library" "$build/findings"
python3 "$root/fuzz/extract_seeds.py" "$root" "$build/seeds/compile" || exit 2
cp -n "$root"/fuzz/seeds/cmdline/* "$build/corpus/cmdline/"
cp -n "$root"/fuzz/seeds/messages/* "$build/corpus/messages/"
cp -n "$root"/fuzz/seeds/lsp/* "$build/corpus/lsp/"
# Seeds for the generator: choices of every length up to 16 KB, each
# behind a first byte that marks them as such and tells the compile target
# how the module reaches the compiler (a Latin-1 file, UTF-8 with a mark
# and with a few faults in a module broken on purpose, UTF-8 by the
# option, a long FIFO, a folder).
mkdir -p "$build/seeds/generated" "$build/seeds/library"
for n in 16 64 256 1024 4096 16384; do
  k=0
  for first in '\377' '\341\007' '\302' '\300' '\203'; do
    k=$((k + 1))
    { printf "$first"; head -c "$n" /dev/urandom; } > "$build/seeds/generated/g$n-$k"
  done
  # For the library target: how many modules are called, then the choices.
  for first in '\000' '\005' '\012' '\022'; do
    { printf "$first"; head -c "$((n * 2))" /dev/urandom; } > "$build/seeds/library/l$n-$(printf "$first" | od -An -tu1 | tr -d ' ')"
  done
done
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
    grep -E '^fuzz_(compile|lsp): ' "$build/fuzz_$name.log"
  fi
}

if [ $coverage = 1 ]; then
  rm -rf "$build/profiles"
  mkdir -p "$build/profiles"
  export LLVM_PROFILE_FILE="$build/profiles/%p-%m.profraw"
fi

# Inputs up to 64 KB (a generated module of that many choices is a large
# one), tried early: -len_control=20 lets the length grow after a few
# rounds without new coverage instead of the default hundred.
# Generated modules first (a corpus of their own, so that the mutants of
# the many text seeds do not crowd them out): whole ones, then with about
# one in eight broken on purpose (which the fuzzer, finding new paths in
# them, favours); then module texts, whose seeds alone take most of their
# short run, but which hardly ever compile once mutated, so that most of
# the time goes to modules that compile. The run with a tiny PM is one of
# texts too, and its modules are meant to fail.
mkdir -p "$build/corpus/generated"
RZL_FUZZ_WHOLE=1 RZL_FUZZ_STATS=1 run_target compile $((total * 14 / 100)) "$build/corpus/generated" \
  "$build/seeds/generated" -max_len=65536 -len_control=20
RZL_FUZZ_STATS=1 run_target compile $((total * 5 / 100)) "$build/corpus/generated" "$build/seeds/generated" \
  -max_len=65536 -len_control=20
RZL_FUZZ_STATS=1 run_target compile $((total * 1 / 100)) "$build/corpus/compile" "$build/seeds/compile" \
  -dict="$root/fuzz/rzl.dict" -max_len=65536 -len_control=20
# The same with a PM just above the built-in scope: PM runs out mid-module.
RZL_FUZZ_PM=20000 RZL_FUZZ_STATS=1 run_target compile $((total * 10 / 100)) "$build/corpus/compile" \
  "$build/seeds/compile" -dict="$root/fuzz/rzl.dict" -max_len=65536 -len_control=20
# Any input that compiles: the layout compiles to the same object module,
# keeps every comment and is a fixed point.
run_target format $((total * 10 / 100)) "$build/corpus/format" "$build/seeds/compile" \
  "$build/seeds/generated" -dict="$root/fuzz/rzl.dict" -max_len=65536 -len_control=20
if [ $coverage = 0 ]; then
  run_target objtool $((total * 15 / 100)) "$build/corpus/objtool" "$build/seeds/objtool" -max_len=16384
fi
# The library check: a generated caller and the modules it places, found as
# sources, as objects and as both.
run_target library $((total * 10 / 100)) "$build/corpus/library" "$build/seeds/library" -max_len=65536 -len_control=20
RZL_FUZZ_STATS=1 run_target lsp $((total * 25 / 100)) "$build/corpus/lsp" "$build/seeds/generated" -dict="$root/fuzz/lsp.dict" \
  -max_len=32768 -len_control=20

if [ $coverage = 0 ]; then
  run_target cmdline $((total * 5 / 100)) "$build/corpus/cmdline" -max_len=512
  run_target messages $((total * 5 / 100)) "$build/corpus/messages" -max_len=4096
fi

if [ $coverage = 1 ]; then
  llvm-profdata merge -sparse "$build"/profiles/*.profraw -o "$build/fuzz.profdata" ||
    { echo "fuzz: no profiles to merge"; exit 2; }
  objects=(-object "$build/bin/fuzz_compile" -object "$build/bin/fuzz_format" -object "$build/bin/fuzz_library"
           -object "$build/bin/fuzz_lsp")
  llvm-cov report "${objects[@]:1}" -instr-profile="$build/fuzz.profdata" \
    "$root/src" > "$build/coverage.txt"
  echo "fuzz: line coverage of each source file in $build/coverage.txt; by subsystem:"
  for part in analyser scanner eval; do
    llvm-cov report "${objects[@]:1}" -instr-profile="$build/fuzz.profdata" "$root/src/$part" |
      awk -v part="$part" '$1 == "TOTAL" { print "  " part ": " $(NF-3) " of lines"; gsub("%", "", $(NF-3));
                                          if ($(NF-3) + 0 < 90) bad = 1 } END { exit bad }' || status=1
  done
  [ $status -eq 0 ] && echo "fuzz: coverage met" || echo "fuzz: coverage below 90% (or a finding)"
  exit $status
fi

[ $status -eq 0 ] && echo "fuzz: no findings"
exit $status
