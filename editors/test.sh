#!/usr/bin/env bash
# Tests and packages the editor packages, as CI runs them:
#   - VS Code: installs the pinned npm packages (npm ci), runs the grammar
#     tests over tests/*.RZL, the tests of the language configuration and
#     of the client code (against stand-ins for the VS Code API), builds
#     rzl.vsix with vsce, and runs the grammar tests again against the
#     grammar inside the unpacked .vsix;
#   - Vim/Neovim: the headless Neovim tests (highlighting, LSP client).
# Needs Node 20 or later with npm, and nvim. Leaves editors/vscode/rzl.vsix.
# The checks that the generated grammars match the compiler's tables are
# CTest tests (editors_generated_tmlanguage, editors_generated_vim-syntax),
# since they need the built rzlgen.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

for tool in node npm nvim; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "editors/test.sh: $tool is missing" >&2
    exit 1
  fi
done
node_major="$(node -p 'process.versions.node.split(".")[0]')"
if [ "$node_major" -lt 20 ]; then
  echo "editors/test.sh: Node $(node --version) is too old; the packaging tools need Node 20 or later" >&2
  exit 1
fi

echo "=== VS Code extension: npm ci ==="
cd "$here/vscode"
npm ci --no-audit --no-fund

echo "=== VS Code extension: grammar, language-configuration and client tests ==="
npx --no-install vscode-tmgrammar-test "tests/*.RZL"
node --test tests/

echo "=== VS Code extension: package ==="
rm -f rzl.vsix
npx --no-install vsce package --allow-missing-repository --skip-license --out rzl.vsix

echo "=== VS Code extension: the unpacked package ==="
unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
node -e '
  // Unpacks the .vsix (a zip) with the zip reader vsce itself depends on.
  const yauzl = require("yauzl");
  const fs = require("fs");
  const path = require("path");
  const [vsix, dest] = process.argv.slice(1);
  yauzl.open(vsix, { lazyEntries: true }, (err, zip) => {
    if (err) throw err;
    zip.readEntry();
    zip.on("entry", (entry) => {
      const target = path.join(dest, entry.fileName);
      if (!target.startsWith(dest + path.sep)) throw new Error("bad entry " + entry.fileName);
      if (entry.fileName.endsWith("/")) { zip.readEntry(); return; }
      fs.mkdirSync(path.dirname(target), { recursive: true });
      zip.openReadStream(entry, (err, stream) => {
        if (err) throw err;
        stream.pipe(fs.createWriteStream(target)).on("close", () => zip.readEntry());
      });
    });
  });' rzl.vsix "$unpacked"
ext="$unpacked/extension"
for f in package.json extension.js language-configuration.json syntaxes/rzl.tmLanguage.json; do
  [ -f "$ext/$f" ] || { echo "rzl.vsix lacks extension/$f" >&2; exit 1; }
done
for f in tests syntaxes/rzl.tmLanguage.json.in; do
  [ ! -e "$ext/$f" ] || { echo "rzl.vsix holds extension/$f, which is no part of the extension" >&2; exit 1; }
done
# The client library must load from the package's own node_modules.
(cd "$ext" && node -e 'require.resolve("vscode-languageclient/node")')
# The grammar as packaged, under the package's own manifest.
cp -r tests "$unpacked/tests"
(cd "$unpacked" && "$here/vscode/node_modules/.bin/vscode-tmgrammar-test" \
  --config extension/package.json "tests/*.RZL")

echo "=== Vim/Neovim package: headless Neovim tests ==="
"$here/vim/tests/run.sh"

echo "=== editor packages: all tests passed; package at editors/vscode/rzl.vsix ==="
