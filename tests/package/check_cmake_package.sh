#!/bin/sh
# Installs a build tree into a temporary prefix and builds a sample library
# of modules against it with CMake and Ninja, as a user of the package
# would: find_package(rzlc) from the prefix, rzl_add_modules over sources in
# nested folders whose absolute paths are 150 characters long; a second
# build does nothing, touching one source rebuilds that one object, a
# module with errors fails the build with gcc's file:line:column: error:
# lines.
#   check_cmake_package.sh BUILD_DIR
set -u
build=$1
fail() { echo "FAIL: $*"; exit 1; }
for tool in cmake ninja; do
  command -v $tool >/dev/null 2>&1 || fail "$tool is not installed"
done

work=$(mktemp -d /tmp/rzl_cmake_XXXXXX) || fail "no temporary folder"
trap 'rm -rf "$work"' EXIT INT TERM
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install"; }
for f in rzlcConfig.cmake rzlcConfigVersion.cmake rzlcTargets.cmake rzlcModules.cmake; do
  [ -f "$prefix/lib/cmake/rzlc/$f" ] || fail "cmake --install wrote no lib/cmake/rzlc/$f"
done

# The sample project, deep enough that its sources' absolute paths are 150
# characters long.
project=$work/cad-library
base=$project/src/fasteners/metric
pad=$((137 - ${#base}))  # so that $deep/hexbolt.RZL is 150 characters
deep=$base/$(printf "%${pad}s" "" | tr ' ' m)
mkdir -p "$deep" "$project/src/v1.2" || fail "mkdir"
hexbolt=$deep/hexbolt.RZL
washer=$deep/washer.rzl  # any case of the extension
[ ${#hexbolt} -eq 150 ] || fail "sample path is ${#hexbolt} characters: $hexbolt"
cat >"$hexbolt" <<'RZL'
GEOMETRY MODULE hexbolt(FLOAT d := 8 > "Diameter");
VECTOR p;
BEGINMODULE
  p := VEC(0, 0, 0);
  ARC_1POS(#1, p, d / 2);
ENDMODULE
RZL
cat >"$washer" <<'RZL'
GEOMETRY MODULE washer(FLOAT d := 8.5 > "Bore");
VECTOR p;
BEGINMODULE
  p := VEC(0, 0, 0);
  ARC_1POS(#1, p, d / 2);
  ARC_1POS(#2, p, d);
ENDMODULE
RZL
cat >"$project/src/v1.2/plate.RZL" <<'RZL'
GEOMETRY MODULE plate(FLOAT w := 40 > "Width");
VECTOR p;
BEGINMODULE
  p := VEC(w, 0, 0);
  ARC_1POS(#1, p, 3.5);
ENDMODULE
RZL
cat >"$project/CMakeLists.txt" <<EOF2
cmake_minimum_required(VERSION 3.20)
project(cad_library NONE)
find_package(rzlc 1 REQUIRED)
get_target_property(rzlc_location rzlc::rzlc LOCATION)
message(STATUS "rzlc: \${rzlc_location}")
rzl_add_modules(library
  SOURCES "$hexbolt" "$washer" src/v1.2/plate.RZL
  OUTPUT_DIRECTORY modules
  LISTINGS
  OPTIONS -w100)
rzl_add_modules(plain SOURCES src/v1.2/plate.RZL)
EOF2
out=$work/out
cmake -S "$project" -B "$out" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "configure"; }
grep -q "rzlc: $prefix/bin/rzlc\$" "$work/configure.log" || { cat "$work/configure.log"; fail "rzlc::rzlc is not the installed rzlc"; }

# The first build compiles every module into the output folders.
(cd "$out" && ninja) >"$work/build1.log" 2>&1 || { cat "$work/build1.log"; fail "first build"; }
for f in modules/hexbolt.RZO modules/washer.RZO modules/plate.RZO modules/hexbolt.LST modules/washer.LST \
         modules/plate.LST plate.RZO; do
  [ -f "$out/$f" ] || { cat "$work/build1.log"; fail "no $f after the first build"; }
done
[ ! -e "$out/plate.LST" ] || fail "a listing without LISTINGS"
# Each object is the one rzlc writes for its source.
"$prefix/bin/rzlc" -o "$work/direct.RZO" "$washer" >/dev/null || fail "rzlc -o"
cmp -s "$work/direct.RZO" "$out/modules/washer.RZO" || fail "modules/washer.RZO is not the module washer"
# Diagnostics as gcc gives them: a clean build has none.
grep -q "error:" "$work/build1.log" && { cat "$work/build1.log"; fail "errors in a clean build"; }

# A second build does nothing.
(cd "$out" && ninja -n) >"$work/build2.log" 2>&1 || fail "ninja -n"
grep -q "no work to do" "$work/build2.log" || { cat "$work/build2.log"; fail "the second build has work to do"; }

# Touching one source rebuilds its object only.
sleep 1
touch "$washer"
(cd "$out" && ninja -v) >"$work/build3.log" 2>&1 || { cat "$work/build3.log"; fail "build after touch"; }
compiles=$(grep -c -- "--diagnostics=gcc" "$work/build3.log")
[ "$compiles" -eq 1 ] || { cat "$work/build3.log"; fail "$compiles modules compiled after touching one"; }
grep -- "--diagnostics=gcc" "$work/build3.log" | grep -q "washer.rzl" || { cat "$work/build3.log"; fail "not washer compiled"; }
[ "$out/modules/washer.RZO" -nt "$out/modules/hexbolt.RZO" ] || fail "washer.RZO not rewritten"
(cd "$out" && ninja -n) 2>&1 | grep -q "no work to do" || fail "work left after the rebuild"

# A module with errors fails the build with gcc's lines, and stays to be
# compiled until it is mended.
cp "$hexbolt" "$work/hexbolt.good"
sed 's/p := VEC(0, 0, 0);/p := VEC(0, 0 0);/' "$work/hexbolt.good" >"$hexbolt"
if (cd "$out" && ninja) >"$work/build4.log" 2>&1; then
  cat "$work/build4.log"; fail "a module with errors did not fail the build"
fi
grep -q "^$hexbolt:4:[0-9]*: error: " "$work/build4.log" || { cat "$work/build4.log"; fail "no file:line:column: error: line"; }
(cd "$out" && ninja -n) 2>&1 | grep -q "Compiling RZL module hexbolt" || fail "the failed module is not compiled again"
cp "$work/hexbolt.good" "$hexbolt"
(cd "$out" && ninja) >"$work/build5.log" 2>&1 || { cat "$work/build5.log"; fail "build after the mend"; }
"$prefix/bin/rzlc" -o "$work/direct.RZO" "$hexbolt" >/dev/null || fail "rzlc -o"
cmp -s "$work/direct.RZO" "$out/modules/hexbolt.RZO" || fail "modules/hexbolt.RZO is not the mended module"
echo "cmake package: ok"
