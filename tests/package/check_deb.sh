#!/bin/sh
# Builds the Debian package of a build tree with CPack, unpacks it into a
# temporary root and checks it as a user meets it: the control fields, the
# files where Debian puts them, and the unpacked rzlc compiling modules with
# the messages of the unpacked message file, found through its own location.
#   check_deb.sh BUILD_DIR SOURCE_DIR
set -u
build=$1
source=$2
fail() { echo "FAIL: $*"; exit 1; }
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v $tool >/dev/null 2>&1 || fail "$tool is not installed (Debian packages cmake, dpkg-dev)"
done

work=$(mktemp -d /tmp/rzl_deb_XXXXXX) || fail "no temporary folder"
trap 'rm -rf "$work"' EXIT INT TERM

# Build the package.
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { cat "$work/cpack.log"; fail "no .deb written"; }
case $(basename "$deb") in
  rzlc_*_*.deb) ;;
  *) fail "package file name $(basename "$deb") is not NAME_VERSION_ARCH.deb" ;;
esac

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = rzlc ] || fail "Package: $(field Package)"
version=$("$build/bin/rzlc" -v | sed -n 's/^ZANTOR //p' | head -n 1)
[ -n "$version" ] || fail "rzlc -v printed no version"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), rzlc -v: $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
field Maintainer | grep -Eq '^[^<]+ <[^>@]+@[^>]+>$' || fail "Maintainer: $(field Maintainer)"
[ "$(field Section)" = devel ] || fail "Section: $(field Section)"
[ "$(field Priority)" = optional ] || fail "Priority: $(field Priority)"
[ -n "$(field Installed-Size)" ] || fail "no Installed-Size"
description=$(field Description)
summary=$(printf '%s\n' "$description" | head -n 1)
[ -n "$summary" ] && [ ${#summary} -le 80 ] || fail "Description's summary line: '$summary'"
[ "$(printf '%s\n' "$description" | wc -l)" -ge 2 ] || fail "Description has no long description"
printf '%s\n' "$description" | grep -q 'RZL' || fail "Description does not say what the package is"
[ -z "$(printf '%s\n' "$description" | awk 'length($0) > 80')" ] || fail "Description lines longer than 80 characters"

# Files where Debian expects them.
root=$work/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x"
for f in usr/bin/rzlc usr/bin/rzlobj usr/bin/rzl-lsp usr/bin/rzlfmt usr/share/zantor/erm/AN.ERM usr/share/man/man1/rzlc.1.gz \
         usr/share/man/man1/rzlfmt.1.gz usr/share/doc/rzlc/docs/format.md \
         usr/share/doc/rzlc/copyright usr/share/doc/rzlc/README.md usr/share/doc/rzlc/docs/guide.md \
         usr/share/doc/rzlc/docs/routines.md usr/share/doc/rzlc/docs/messages.md usr/share/doc/rzlc/docs/builds.md \
         usr/share/doc/rzlc/docs/lsp.md usr/share/doc/rzlc/docs/editors.md \
         usr/share/doc/rzlc/docs/rzlc-diagnostics.schema.json usr/share/doc/rzlc/docs/rzlobj-info.schema.json \
         usr/share/doc/rzlc/examples/arc1.RZL \
         usr/share/vim/addons/ftdetect/rzl.vim usr/share/vim/addons/ftplugin/rzl.vim \
         usr/share/vim/addons/syntax/rzl.vim usr/share/vim/addons/lua/rzl/lsp.lua usr/share/vim/registry/rzl.yaml; do
  [ -f "$root/$f" ] || fail "missing /$f"
done
# Every document of docs/ is there, byte for byte.
for f in "$source"/docs/*.md "$source"/docs/*.json; do
  cmp -s "$f" "$root/usr/share/doc/rzlc/docs/$(basename "$f")" || fail "docs/$(basename "$f") is missing or differs"
done
# The Vim add-on's files are those of editors/vim, and its registry entry
# names exactly them.
for f in ftdetect/rzl.vim ftplugin/rzl.vim syntax/rzl.vim lua/rzl/lsp.lua; do
  cmp -s "$source/editors/vim/$f" "$root/usr/share/vim/addons/$f" || fail "vim add-on file $f differs"
  grep -qx "  - $f" "$root/usr/share/vim/registry/rzl.yaml" || fail "the registry entry lacks $f"
done
# The VS Code extension, when this build made one, is a zip holding the
# extension's manifest.
if [ -f "$build/editors/rzl.vsix" ]; then
  vsix=$root/usr/share/rzlc/editors/rzl.vsix
  [ -f "$vsix" ] || fail "missing /usr/share/rzlc/editors/rzl.vsix"
  python3 -c 'import sys, zipfile; sys.exit(0 if "extension/package.json" in zipfile.ZipFile(sys.argv[1]).namelist() else 1)' "$vsix" ||
    fail "rzl.vsix holds no extension/package.json"
fi
# Every relative link of the installed README leads to an installed file.
python3 - "$root/usr/share/doc/rzlc/README.md" <<'PY' || fail "the installed README has links that lead nowhere"
import pathlib, re, sys
readme = pathlib.Path(sys.argv[1])
bad = [t for t in re.findall(r"\]\(([^) \n]+)\)", readme.read_text(encoding="utf-8"))
       if not re.match(r"^[a-zA-Z][a-zA-Z0-9+.-]*:", t) and t.split("#")[0]
       and not (readme.parent / t.split("#")[0]).exists()]
for t in bad:
    print("README link to", t, "leads nowhere")
sys.exit(1 if bad else 0)
PY
grep -q 'docs/guide.md' "$root/usr/share/doc/rzlc/README.md" || fail "the installed README no longer links the guide"
# Every tool tells the same version.
for tool in rzlc rzlobj rzl-lsp rzlfmt; do
  [ "$("$root/usr/bin/$tool" --version | head -n 1)" = "ZANTOR $version" ] || fail "$tool --version does not say ZANTOR $version"
done
[ -x "$root/usr/bin/rzlc" ] || fail "/usr/bin/rzlc is not executable"
cmp -s "$root/usr/share/zantor/erm/AN.ERM" "$source/erm/AN.ERM" || fail "packaged AN.ERM differs from erm/AN.ERM"
[ -z "$(find "$root" -path '*/usr/local*')" ] || fail "files under /usr/local"
# Every executable has its manual page, and each page renders cleanly.
for exe in "$root"/usr/bin/*; do
  name=$(basename "$exe")
  page=$root/usr/share/man/man1/$name.1.gz
  [ -f "$page" ] || fail "no manual page for /usr/bin/$name"
done
for page in "$root"/usr/share/man/man1/*.1.gz; do
  out=$(gzip -dc "$page" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>&1)
  [ -z "$out" ] || fail "$(basename "$page"): $out"
done

# The unpacked rzlc, run from elsewhere with no setting, finds the unpacked
# message file beside itself. Its text for message 925 is changed first, so
# that only that file can have produced what the report shows.
unset ZANTOR_ERM
sed 's/^    925 2 .*/    925 2 Packaged text: target %s, value %s/' "$root/usr/share/zantor/erm/AN.ERM" >"$work/AN.ERM" &&
  cp "$work/AN.ERM" "$root/usr/share/zantor/erm/AN.ERM"
mkdir "$work/run"
cat >"$work/run/bad.RZL" <<'RZL'
MODULE bad();
FLOAT f;
BEGINMODULE
  f := "x";
ENDMODULE
RZL
(cd "$work/run" && "$root/usr/bin/rzlc" bad.RZL >report.txt 2>&1)
grep -q '925 E Packaged text: target <float>, value <string>' "$work/run/report.txt" ||
  { cat "$work/run/report.txt"; fail "the unpacked rzlc did not report with the unpacked message file"; }
grep -q 'Number of compiler detected errors = 1' "$work/run/report.txt" || fail "error count"
[ ! -e "$work/run/bad.RZO" ] || fail "an object module was written for a module with errors"

# An example shipped with the package compiles cleanly.
cp "$root/usr/share/doc/rzlc/examples/arc1.RZL" "$work/run/"
(cd "$work/run" && "$root/usr/bin/rzlc" arc1.RZL >report2.txt 2>&1)
grep -q 'No compiler detected errors' "$work/run/report2.txt" || { cat "$work/run/report2.txt"; fail "arc1.RZL"; }
# The SARIF log's links into the messages' documentation lead to the
# unpacked document.
(cd "$work/run" && "$root/usr/bin/rzlc" --diagnostics=sarif bad.RZL >sarif.json 2>/dev/null)
python3 - "$work/run/sarif.json" <<'PY' || fail "the SARIF log's helpUri leads nowhere"
import json, os, sys, urllib.parse
rules = json.load(open(sys.argv[1]))["runs"][0]["tool"]["driver"]["rules"]
uris = {r["helpUri"].split("#")[0] for r in rules if "helpUri" in r}
paths = [urllib.parse.unquote(u[len("file://"):]) for u in uris if u.startswith("file://")]
sys.exit(0 if paths and all(os.path.isfile(p) for p in paths) else 1)
PY
[ -s "$work/run/arc1.RZO" ] || fail "no arc1.RZO"

# The CMake package: find_package(rzlc) against the unpacked /usr finds the
# unpacked executables at the version rzlc prints, and rzl_add_modules
# builds an object with them.
for f in rzlcConfig.cmake rzlcConfigVersion.cmake rzlcTargets.cmake rzlcModules.cmake; do
  [ -f "$root/usr/lib/cmake/rzlc/$f" ] || fail "missing /usr/lib/cmake/rzlc/$f"
done
if command -v cmake >/dev/null 2>&1 && command -v ninja >/dev/null 2>&1; then
  mkdir "$work/sample"
  cp "$root/usr/share/doc/rzlc/examples/arc1.RZL" "$work/sample/"
  cat >"$work/sample/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(sample NONE)
find_package(rzlc REQUIRED)
foreach(tool rzlc rzlobj rzl-lsp rzlfmt)
  get_target_property(location rzlc::${tool} LOCATION)
  message(STATUS "${tool}: ${location}")
endforeach()
message(STATUS "version: ${rzlc_VERSION}")
rzl_add_modules(sample SOURCES arc1.RZL)
CMAKE
  cmake -S "$work/sample" -B "$work/sample/build" -G Ninja -DCMAKE_PREFIX_PATH="$root/usr" \
    >"$work/sample.log" 2>&1 || { cat "$work/sample.log"; fail "configuring against the packaged CMake package"; }
  for tool in rzlc rzlobj rzl-lsp rzlfmt; do
    grep -q "^-- $tool: $root/usr/bin/$tool\$" "$work/sample.log" || { cat "$work/sample.log"; fail "rzlc::$tool"; }
  done
  numeric=$(printf '%s\n' "$version" | sed 's/[a-z]*$//')
  grep -q "^-- version: $numeric\$" "$work/sample.log" || { cat "$work/sample.log"; fail "package version, rzlc -v: $version"; }
  (cd "$work/sample/build" && ninja >>"$work/sample.log" 2>&1) || { cat "$work/sample.log"; fail "building with the package"; }
  cmp -s "$work/sample/build/arc1.RZO" "$work/run/arc1.RZO" || fail "rzl_add_modules built another arc1.RZO"
fi

# The unpacked rzlfmt lays a module out, and its check (which compiles
# both texts) accepts it; a module with a syntax error is reported as rzlc
# reports it and left alone.
printf 'module tidy();\nint i;\nbeginmodule\ni:=1; ! one\nendmodule\n' >"$work/run/tidy.RZL"
(cd "$work/run" && "$root/usr/bin/rzlfmt" -i tidy.RZL) || fail "rzlfmt -i tidy.RZL"
[ "$(cat "$work/run/tidy.RZL")" = "$(printf 'MODULE tidy();\nINT i;\nBEGINMODULE\n  i := 1; ! one\nENDMODULE')" ] ||
  { cat "$work/run/tidy.RZL"; fail "the unpacked rzlfmt did not lay the module out"; }
(cd "$work/run" && "$root/usr/bin/rzlfmt" --check bad.RZL arc1.RZL) || fail "rzlfmt --check on tidy modules"
printf 'MODULE b();\nBEGINMODULE\n  i := ;\nENDMODULE\n' >"$work/run/broken.RZL"
(cd "$work/run" && "$root/usr/bin/rzlfmt" -i broken.RZL 2>fmt.err); [ $? -eq 2 ] || fail "rzlfmt: status for a syntax error"
grep -q '^broken.RZL:3:[0-9]*: error: ' "$work/run/fmt.err" || { cat "$work/run/fmt.err"; fail "rzlfmt's report of a syntax error"; }

# Without its message file the unpacked rzlc says so instead of inventing texts.
rm "$root/usr/share/zantor/erm/AN.ERM"
(cd "$work/run" && "$root/usr/bin/rzlc" bad.RZL >report3.txt 2>&1)
grep -q 'Packaged text' "$work/run/report3.txt" && fail "a message text without the message file"
grep -qF "$root/usr/bin/../share/zantor/erm/AN.ERM" "$work/run/report3.txt" ||
  { cat "$work/run/report3.txt"; fail "the missing message file was not looked for beside the unpacked rzlc"; }
echo "package $(basename "$deb") ok"
exit 0
