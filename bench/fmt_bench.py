#!/usr/bin/env python3
"""Cost of rzlfmt against rzlc's compile of the same module.

For both benchmark shapes ("statements" of bench.py, "calls" of icount.py)
it generates a base module and one 8 times larger (24,000 lines by
default), checks that each compiles without errors, and measures

  * rzlfmt with its check (two compilations, the layout twice) and rzlfmt
    --fast (one compilation, the layout once), against rzlc compiling the
    same module: wall-clock time and processor time (medians of several
    runs), and instructions (valgrind's callgrind);
  * rzlfmt with its check on the text it made (already in the layout: one
    compilation, the layout once, as for a tidy library under --check);
  * the growth of rzlfmt's instructions from the base module to the large
    one (8 times the input: linear is 8).

rzlfmt compiles in processes of its own, beside the layout: its elapsed
time is less than the work it does. The target (at most 1.5 times rzlc)
is judged on the elapsed time, as a user waits for it; the processor time
and the instructions are those of all its processes together (callgrind
follows every process, and the counts of all of them are added up), the
work it costs the machine.

Each module is formatted as generated and as a copy with its indentation,
blanks and keyword case mangled; both must give the same text, and the
mangled copy is the one measured (the work of a real change).

usage: bench/fmt_bench.py [--build DIR] [--base-lines N] [--runs N] [--no-icount]
"""
import argparse
import os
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

TARGET_RATIO = 1.5  # rzlfmt with its check / rzlc, elapsed, on the large module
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
    """Instructions of the process and of every process it starts, added
    up: callgrind writes a file per process. A forked process's file also
    counts what its parent did before the fork; its own work is what runs
    under sy_start_apart, where the fork returns in it (in the parent that
    call only starts the process)."""
    folder = pathlib.Path(tempfile.mkdtemp(dir=cwd))
    r = subprocess.run(["valgrind", "--tool=callgrind", "--trace-children=yes",
                        f"--callgrind-out-file={folder}/callgrind.out.%p"] + argv, cwd=cwd,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    total = 0
    processes = 0
    for f in folder.glob("callgrind.out.*"):
        m = re.search(r"^summary: (\d+)", f.read_text(errors="replace"), re.M)
        if not m:
            continue
        whole = int(m.group(1))
        report = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", str(f)],
                                capture_output=True, text=True).stdout
        own = whole
        for line in report.splitlines():
            c = re.match(r"\s*([\d,]+) .*sy_start_apart", line)
            if c and int(c.group(1).replace(",", "")) > whole // 100:
                own = int(c.group(1).replace(",", ""))
                break
        total += own
        processes += 1
    shutil.rmtree(folder)
    if processes == 0:
        sys.exit(f"no instruction count for {argv}:\n{r.stderr}")
    return total, processes


def run_once(argv, cwd):
    """Elapsed and processor time (user and system, of the process and every
    process it waited for) of one run."""
    t = time.perf_counter()
    p = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, _, usage = os.wait4(p.pid, 0)
    p.returncode = 0
    return time.perf_counter() - t, usage.ru_utime + usage.ru_stime


def timed(argv, cwd, runs):
    """Median elapsed time, median processor time, and the shortest
    elapsed time (the machine at its least busy)."""
    samples = [run_once(argv, cwd) for _ in range(runs)]
    return (statistics.median(s[0] for s in samples), statistics.median(s[1] for s in samples),
            min(s[0] for s in samples))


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
                times = {k: timed(v, work, args.runs) for k, v in jobs.items()}
                icounts = {k: instructions(v, work) for k, v in jobs.items()} if use_icount else {}
                counts[lines] = icounts["rzlfmt"][0] if icounts else None
                print(f"{shape}, {lines} lines ({len(text) / 1e6:.2f} MB): elapsed; processor time and "
                      f"instructions of all processes")
                for k in jobs:
                    elapsed, cpu, best = times[k]
                    line = (f"  {k:16s} {elapsed * 1000:7.1f} ms {elapsed / times['rzlc'][0]:5.2f} x rzlc"
                            f" (best {best * 1000:6.1f} ms {best / times['rzlc'][2]:5.2f} x)"
                            f"   cpu {cpu * 1000:7.1f} ms {cpu / max(times['rzlc'][1], 1e-6):5.2f} x")
                    if icounts:
                        n, processes = icounts[k]
                        line += (f"   {n / 1e6:8.1f} M instructions {n / icounts['rzlc'][0]:5.2f} x"
                                 f" ({processes} process{'es' if processes > 1 else ''})")
                    print(line)
                if lines == args.base_lines * 8:
                    ratio = times["rzlfmt"][0] / times["rzlc"][0]
                    ok = ratio <= TARGET_RATIO
                    missed = missed or not ok
                    print(f"  target: rzlfmt with its check at most {TARGET_RATIO} x rzlc's elapsed time "
                          f"(medians): {ratio:.2f} {'met' if ok else 'MISSED'}")
            if use_icount:
                growth = counts[args.base_lines * 8] / counts[args.base_lines]
                ok = growth <= TARGET_GROWTH
                missed = missed or not ok
                print(f"  growth of rzlfmt's instructions, 8 x the input: {growth:.2f} "
                      f"(target at most {TARGET_GROWTH}: {'met' if ok else 'MISSED'})")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
