#!/usr/bin/env python3
"""Writes every module the project has into one folder, for the formatter's
test over all of them: the fuzz seeds (examples, every .RZL file of the
tests and editors, the hand-written seeds and the module texts of the C++
tests, as fuzz/extract_seeds.py gathers them), the ```rzl blocks of the
documents, and modules of both benchmark shapes.

usage: gather_modules.py SOURCE_DIR OUT_DIR
"""
import pathlib
import re
import subprocess
import sys

src = pathlib.Path(sys.argv[1])
out = pathlib.Path(sys.argv[2])
out.mkdir(parents=True, exist_ok=True)

subprocess.run([sys.executable, str(src / "fuzz" / "extract_seeds.py"), str(src), str(out)], check=True,
               stdout=subprocess.DEVNULL)
for path in sorted(src.glob("editors/**/*.RZL")):
    (out / f"editor_{path.name}").write_bytes(path.read_bytes())

BLOCK = re.compile(r"^```rzl\n(.*?)^```", re.S | re.M)
for doc in sorted((src / "docs").glob("*.md")):
    for k, m in enumerate(BLOCK.finditer(doc.read_text(encoding="latin-1"))):
        (out / f"doc_{doc.stem}_{k}.RZL").write_bytes(m.group(1).encode("latin-1"))

sys.path.insert(0, str(src / "bench"))
import bench  # noqa: E402
import icount  # noqa: E402

for lines in (60, 700):
    (out / f"bench_statements_{lines}.RZL").write_text(bench.rzl_module(f"st{lines}", lines))
    (out / f"bench_calls_{lines}.RZL").write_text(icount.calls_module(f"ca{lines}", lines))
