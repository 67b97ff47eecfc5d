#!/usr/bin/env bash
# Makes the Windows zip from a Windows build tree: the executables in bin\,
# the message file where they find it (share\zantor\erm\), the documents,
# the manual pages as text, and the editor packages.
#   tools/windows-zip.sh WINDOWS_BUILD_DIR OUTDIR [VSIX]
# Writes OUTDIR/rzlc-<version>-windows-x86_64.zip and prints its path.
set -euo pipefail
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
vsix=${3:-}
root="$(cd "$(dirname "$0")/.." && pwd)"
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$version" ] || { echo "windows-zip: no version in $build/CPackConfig.cmake" >&2; exit 1; }
name=rzlc-$version-windows-x86_64
stage=$(mktemp -d "$out/.stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage/$name" >/dev/null
if [ -n "$vsix" ]; then
  mkdir -p "$stage/$name/share/rzlc/editors"
  cp "$vsix" "$stage/$name/share/rzlc/editors/rzl.vsix"
fi
for exe in rzlc rzlobj rzl-lsp rzlfmt; do
  [ -f "$stage/$name/bin/$exe.exe" ] || { echo "windows-zip: $exe.exe is missing from $build" >&2; exit 1; }
done
rm -f "$out/$name.zip"
(cd "$stage" && python3 -m zipfile -c "$out/$name.zip" "$name")
echo "$out/$name.zip"
