#!/usr/bin/env bash
# Makes a release in OUTDIR from the sources as they are: the Debian package
# (rzlc_<version>_amd64.deb) and the Windows zip
# (rzlc-<version>-windows-x86_64.zip), both of the one version that the
# compiler's own constants give (rzlc --version), and SHA256SUMS over them.
# The builds go to OUTDIR/build-linux and OUTDIR/build-windows.
#   tools/release.sh OUTDIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: tools/release.sh OUTDIR" >&2; exit 2; }
root="$(cd "$(dirname "$0")/.." && pwd)"
mkdir -p "$1"
out=$(cd "$1" && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

echo "=== Linux build and Debian package ==="
cmake -S "$root" -B "$out/build-linux" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRZL_TESTS=OFF >/dev/null
cmake --build "$out/build-linux" -j "$jobs"
version=$("$out/build-linux/bin/rzlc" --version | sed -n 's/^ZANTOR //p')
[ -n "$version" ] || { echo "release: rzlc --version printed no version" >&2; exit 1; }
rm -f "$out"/rzlc_*.deb
(cd "$out/build-linux" && cpack -G DEB -B "$out/cpack" >/dev/null)
mv "$out"/cpack/rzlc_*.deb "$out/"
rm -rf "$out/cpack"

echo "=== Windows build and zip ==="
bash "$root/tools/build-windows.sh" "$out/build-windows"
vsix=""
[ -f "$out/build-linux/editors/rzl.vsix" ] && vsix="$out/build-linux/editors/rzl.vsix"
zip=$(bash "$root/tools/windows-zip.sh" "$out/build-windows" "$out" $vsix)
case $(basename "$zip") in
  "rzlc-$version-windows-x86_64.zip") ;;
  *) echo "release: $zip does not carry version $version" >&2; exit 1 ;;
esac

echo "=== checksums ==="
(cd "$out" && sha256sum rzlc_*.deb "rzlc-$version-windows-x86_64.zip" > SHA256SUMS && cat SHA256SUMS)
