#!/usr/bin/env bash
# Validates rzlc's SARIF logs with Microsoft's SARIF Multitool, the version
# pinned by package-lock.json here: logs of the examples, of every example
# of docs/messages.md, of modules whose errors carry notes and fixes, and of
# a source named by its absolute path. Fails on any error or warning the
# validator reports.
#
#   validate.sh RZLC SOURCE_DIR
#
# Exit 77 (skipped) when npm is not installed.
set -euo pipefail
rzlc=$1
src=$2
here=$(cd "$(dirname "$0")" && pwd)
command -v npm >/dev/null 2>&1 || { echo "npm is not installed: skipped"; exit 77; }

# The package's install script only marks the program executable.
(cd "$here" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error >/dev/null)
tool=$here/node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool
chmod u+x "$tool"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/src" "$work/logs"
cp "$src"/examples/*.RZL "$work/src/"
python3 - "$src/docs/messages.md" "$work/src" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="latin-1").read()
for n, block in enumerate(re.findall(r"```rzl\n(.*?)```", text, re.S)):
    open(f"{sys.argv[2]}/msg{n:03d}.RZL", "w", encoding="latin-1").write(block)
PY
cat > "$work/src/hinted.RZL" <<'RZL'
GEOMETRY MODULE hinted(FLOAT radius := 1);
VECTOR p;
INT step;
INT i, i;
BEGINMODULE
  p := VEC(0, 0, 0);
  ARC_1PS(#1, p, radius);
  ARC_1POS(#2, p, raduis);
  ARC_1POS(#3, p, radius : TSIZE = 2.0);
  p := VEC(1, 2, 3)
  ARC_1POS(#4, p, "x");
  GOTO lable;
label: p := p;
ENDMODULE
RZL

cd "$work"
export ZANTOR_ERM="$src/erm"
# Errors make rzlc end with 1; the logs are written all the same.
"$rzlc" --warn=all --diagnostics=sarif src/*.RZL > logs/relative.sarif || true
"$rzlc" --diagnostics=sarif "$work/src/hinted.RZL" "$work/src/arc1.RZL" > logs/absolute.sarif || true
grep -q '"fixes"' logs/relative.sarif || { echo "no fixes in the relative log"; exit 1; }
grep -q '"uri": "file:///' logs/absolute.sarif || { echo "no file URI in the absolute log"; exit 1; }

export DOTNET_SYSTEM_GLOBALIZATION_INVARIANT=1
"$tool" validate logs/relative.sarif logs/absolute.sarif --output "$work/validation.sarif" --log ForceOverwrite \
  > "$work/said.txt" 2>&1 || { cat "$work/said.txt"; echo "the validator failed"; exit 1; }
# The validator's own log holds one result per error or warning found.
found=$(python3 -c 'import json,sys; print(sum(len(r.get("results", [])) for r in json.load(open(sys.argv[1]))["runs"]))' \
  "$work/validation.sarif")
if [ "$found" != 0 ]; then
  cat "$work/said.txt"
  echo "$found errors or warnings in rzlc's SARIF logs"
  exit 1
fi
echo "rzlc's SARIF logs are valid: no error, no warning"
