#!/usr/bin/env python3
"""Cost of rzlfmt against rzlc's compile of the same module.

For both benchmark shapes ("statements" of bench.py, "calls" of icount.py)
it generates a base module and one 8 times larger (24,000 lines by
default), checks that each compiles without errors, and measures

  * rzlfmt with its check (two compilations in process, the layout twice)
    and rzlfmt --fast (one compilation, the layout once), against rzlc
    compiling the same module: instructions (valgrind's callgrind) and
    wall-clock time (median of several runs);
  * rzlfmt with its check on the text it made (already in the layout: one
    compilation, the layout once, as for a tidy library under --check);
  * the growth of rzlfmt's instructions from the base module to the large
    one (8 times the input: linear is 8).

Each module is formatted as generated and as a copy with its indentation,
blanks and keyword case mangled; both must give the same text, and the
mangled copy is the one measured (the work of a real change).

usage: bench/fmt_bench.py [--build DIR] [--base-lines N] [--runs N] [--no-icount]
"""
import argparse
import pathlib
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
sys.path.insert(0, str(HERE))

import bench  # noqa: E402
import icount  # noqa: E402

TARGET_RATIO = 1.5  # rzlfmt with its check / rzlc, on the large module
TARGET_GROWTH = 8.5


def mangled(text):
    """The same module with its blanks changed: indentation dropped, one
    blank after each comma removed, keywords in lower case."""
    out = []
    for line in text.splitlines():
        line = line.strip().replace(", ", ",")
        line = re.sub(r"\b(IF|THEN|ELSE|ENDIF|FOR|TO|DO|ENDFOR|AND)\b", lambda m: m.group(1).lower(), line)
        out.append(line)
    return "\n".join(out) + "\n"


def instructions(argv, cwd):
    out = pathlib.Path(cwd) / "callgrind.out"
    r = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}"] + argv, cwd=cwd,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    m = re.search(r"Collected : (\d+)", r.stderr)
    out.unlink(missing_ok=True)
    if not m:
        sys.exit(f"no instruction count for {argv}:\n{r.stderr}")
    return int(m.group(1))


def wall(argv, cwd, runs):
    times = []
    for _ in range(runs):
        t = time.perf_counter()
        subprocess.run(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        times.append(time.perf_counter() - t)
    return statistics.median(times)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=str(ROOT / "build"))
    ap.add_argument("--base-lines", type=int, default=3000)
    ap.add_argument("--runs", type=int, default=9)
    ap.add_argument("--no-icount", action="store_true", help="wall-clock times only")
    args = ap.parse_args()
    rzlc = str(pathlib.Path(args.build) / "bin" / "rzlc")
    rzlfmt = str(pathlib.Path(args.build) / "bin" / "rzlfmt")
    use_icount = not args.no_icount and shutil.which("valgrind") is not None
    missed = False
    with tempfile.TemporaryDirectory() as work:
        for shape, make, pm in (("statements", bench.rzl_module, bench.pm_size_for),
                                ("calls", icount.calls_module, icount.calls_pm_size)):
            counts = {}
            for lines in (args.base_lines, args.base_lines * 8):
                name = f"{shape[:2]}{lines}"
                text = make(name, lines)
                (pathlib.Path(work) / f"{name}.RZL").write_text(text)
                (pathlib.Path(work) / f"{name}m.RZL").write_text(mangled(text))
                compile_argv = [rzlc, f"-pm{pm(text)}", f"{name}.RZL"]
                r = subprocess.run(compile_argv, cwd=work, capture_output=True, text=True)
                if "No compiler detected errors" not in r.stdout:
                    sys.exit(f"{name}.RZL does not compile cleanly")
                laid_out = None
                for f in (f"{name}.RZL", f"{name}m.RZL"):
                    r = subprocess.run([rzlfmt, f], cwd=work, capture_output=True)
                    if r.returncode != 0 or (laid_out is not None and r.stdout != laid_out):
                        sys.exit(f"rzlfmt {f}: status {r.returncode}: {r.stderr.decode('latin-1')}")
                    laid_out = r.stdout
                (pathlib.Path(work) / f"{name}f.RZL").write_bytes(laid_out)
                jobs = {"rzlc": compile_argv, "rzlfmt": [rzlfmt, f"{name}m.RZL"],
                        "rzlfmt --fast": [rzlfmt, "--fast", f"{name}m.RZL"],
                        "rzlfmt, laid out": [rzlfmt, f"{name}f.RZL"]}
                times = {k: wall(v, work, args.runs) for k, v in jobs.items()}
                icounts = {k: instructions(v, work) for k, v in jobs.items()} if use_icount else {}
                counts[lines] = icounts.get("rzlfmt")
                print(f"{shape}, {lines} lines ({len(text) / 1e6:.2f} MB):")
                for k in jobs:
                    line = f"  {k:16s} {times[k] * 1000:8.1f} ms  {times[k] / times['rzlc']:5.2f} x rzlc"
                    if icounts:
                        line += f"   {icounts[k] / 1e6:8.1f} M instructions  {icounts[k] / icounts['rzlc']:5.2f} x rzlc"
                    print(line)
                if lines == args.base_lines * 8:
                    ratio = (icounts["rzlfmt"] / icounts["rzlc"]) if icounts else times["rzlfmt"] / times["rzlc"]
                    ok = ratio <= TARGET_RATIO
                    missed = missed or not ok
                    print(f"  target: rzlfmt with its check at most {TARGET_RATIO} x rzlc: "
                          f"{ratio:.2f} {'met' if ok else 'MISSED'}")
            if use_icount:
                growth = counts[args.base_lines * 8] / counts[args.base_lines]
                ok = growth <= TARGET_GROWTH
                missed = missed or not ok
                print(f"  growth of rzlfmt's instructions, 8 x the input: {growth:.2f} "
                      f"(target at most {TARGET_GROWTH}: {'met' if ok else 'MISSED'})")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
