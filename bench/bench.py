#!/usr/bin/env python3
"""Throughput benchmark of rzlc.

Generates error-free modules of a fixed shape (thousands of variable
declarations; blocks of assignments, IF/ELSE, FOR, function calls and
geometry statements with named parameters), checks that each compiles
without errors, and times:

  * a base module and one 8 times larger (24,000 lines by default):
    MB/s, lines/s, peak memory, and the ratio large/base;
  * luac5.4 on a Lua program of the same shape and size, and the ratio
    rzlc/luac5.4 on the large input;
  * 200 small modules compiled in one run: time per file.

Times are the median of several runs, as wall-clock time and as CPU time
(user + system of the child). For the ratio to luac5.4 the two compilers
run in turn, round after round, so that a shared machine whose speed drifts
treats both alike. Peak memory is the child's maximum resident set size.

usage: bench/bench.py [--rzlc PATH] [--base-lines N] [--runs N] [--keep DIR] [--strict]

With --strict the exit status is 1 when a target is missed.
"""
import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent

# Targets: large module at most half of luac5.4's time; the 8x input at most
# 9x the base time; at most 1 ms per file for 200 small files in one run.
TARGET_PEER_RATIO = 0.5
TARGET_SCALE_RATIO = 9.0
TARGET_SMALL_MS = 1.0
SMALL_FILES = 200


# ---- generators ------------------------------------------------------------

class Shape:
    """Sizes of a generated module of about `lines` lines."""

    BLOCK_LINES = 13  # lines of one statement block

    def __init__(self, lines):
        self.vars = max(10, lines // 12)          # per type (FLOAT, INT, VECTOR)
        decl_lines = 3 * ((self.vars + 9) // 10) + 8
        self.blocks = max(1, (lines - decl_lines) // self.BLOCK_LINES)


def rzl_module(name, lines):
    s = Shape(lines)
    out = [f'GEOMETRY MODULE {name}(FLOAT size := 10 > "Size";',
           '    INT count := 5 > "Count");',
           'CONSTANT FLOAT k0 = 1.5, k1 = k0 * 2;',
           'CONSTANT INT n0 = 3;']
    for prefix, type_name in (("f", "FLOAT"), ("i", "INT"), ("v", "VECTOR")):
        for first in range(0, s.vars, 10):
            names = ", ".join(f"{prefix}{j}" for j in range(first, min(first + 10, s.vars)))
            out.append(f"{type_name} {names};")
    out.append("BEGINMODULE")
    ident = 1
    for b in range(s.blocks):
        a, p, c, k = b % s.vars, (b * 7 + 1) % s.vars, (b * 3 + 2) % s.vars, b % 97 + 1
        out += [
            f"  f{a} := f{p} * 2.5 + size / {k} - k1;",
            f"  i{a} := i{p} + {k} * n0;",
            f"  v{a} := VEC(f{a}, f{p} - 1, 0);",
            f"  IF f{a} > f{p} AND i{a} < {k} THEN",
            f"    f{c} := f{a} - COS(30.0 * i{a});",
            "  ELSE",
            f"    f{c} := SIN(f{p}) + {k}.5;",
            "  ENDIF;",
            f"  FOR i{c} := 1 TO count DO",
            f"    f{c} := f{c} + i{c} * 0.5;",
            "  ENDFOR;",
            f"  LIN_FREE(#{ident}, v{a}, VEC(f{c}, 0, 0) : PEN = 1, LFONT = 0);",
            f"  ARC_1POS(#{ident + 1}, v{a}, size / 2 + f{c} : AFONT = 1, PEN = 2);",
        ]
        ident += 2
    out.append("ENDMODULE")
    return "\n".join(out) + "\n"


def lua_program(name, lines):
    """The same shape in Lua: globals for the declarations (a Lua function
    holds at most 200 locals), the body as one function."""
    s = Shape(lines)
    out = [f"local function {name}(size,",
           "    count)",
           "local k0 = 1.5; local k1 = k0 * 2",
           "local n0 = 3"]
    for prefix, init in (("f", "0.0"), ("i", "0"), ("v", "nil")):
        for first in range(0, s.vars, 10):
            names = [f"{prefix}{j}" for j in range(first, min(first + 10, s.vars))]
            out.append(f"{', '.join(names)} = {', '.join([init] * len(names))}")
    out.append("do")
    ident = 1
    for b in range(s.blocks):
        a, p, c, k = b % s.vars, (b * 7 + 1) % s.vars, (b * 3 + 2) % s.vars, b % 97 + 1
        out += [
            f"  f{a} = f{p} * 2.5 + size / {k} - k1",
            f"  i{a} = i{p} + {k} * n0",
            f"  v{a} = vec(f{a}, f{p} - 1, 0)",
            f"  if f{a} > f{p} and i{a} < {k} then",
            f"    f{c} = f{a} - math.cos(30.0 * i{a})",
            "  else",
            f"    f{c} = math.sin(f{p}) + {k}.5",
            "  end",
            f"  for i{c} = 1, count do",
            f"    f{c} = f{c} + i{c} * 0.5",
            "  end",
            f"  lin_free({ident}, v{a}, vec(f{c}, 0, 0), {{pen = 1, lfont = 0}})",
            f"  arc_1pos({ident + 1}, v{a}, size / 2 + f{c}, {{afont = 1, pen = 2}})",
        ]
        ident += 2
    out.append("end")
    out.append("end")
    out.append(f"return {name}")
    return "\n".join(out) + "\n"


# ---- measuring -------------------------------------------------------------

class Run:
    def __init__(self, wall, cpu, rss_kb, output, status):
        self.wall, self.cpu, self.rss_kb = wall, cpu, rss_kb
        self.output, self.status = output, status


def run_once(argv, cwd):
    """Runs argv; wall time and the child's CPU time (from wait4)."""
    with tempfile.TemporaryFile() as out:
        start = time.perf_counter()
        p = subprocess.Popen(argv, cwd=cwd, stdout=out, stderr=subprocess.STDOUT)
        _, status, usage = os.wait4(p.pid, 0)
        wall = time.perf_counter() - start
        p.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        text = out.read().decode("latin-1")
    return Run(wall, usage.ru_utime + usage.ru_stime, None, text, p.returncode)


def peak_rss_kb(argv, cwd):
    """Peak resident set size of one run, in KB. Measured through
    /usr/bin/time, a small process, since the high-water mark a child
    reports also covers what it inherited from this Python process before
    exec. None when /usr/bin/time is missing."""
    if not os.path.exists("/usr/bin/time"):
        return None
    with tempfile.NamedTemporaryFile("r") as rss:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss.name] + argv, cwd=cwd,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            return int(rss.read().split()[-1])
        except (ValueError, IndexError):
            return None


def measure(argv, cwd, runs):
    """Median wall and CPU time of `runs` runs (after one warm-up run),
    the peak RSS, and the warm-up run's output."""
    return measure_interleaved([(argv, cwd)], runs)[0]


def measure_interleaved(jobs, runs):
    """Like measure, for several (argv, cwd) jobs run in turn, round after
    round: on a machine whose speed drifts (a shared virtual machine) every
    job then meets the same conditions, which keeps their ratio steady."""
    firsts = [run_once(argv, cwd) for argv, cwd in jobs]
    results = [[] for _ in jobs]
    for _ in range(runs):
        for k, (argv, cwd) in enumerate(jobs):
            results[k].append(run_once(argv, cwd))
    return [Run(statistics.median(r.wall for r in rs), statistics.median(r.cpu for r in rs),
                peak_rss_kb(argv, cwd), first.output, first.status)
            for (argv, cwd), rs, first in zip(jobs, results, firsts)]


def fmt_rss(kb):
    return "       n/a" if kb is None else f"{kb / 1024:7.1f} MB"


def pm_size_for(text):
    """A PM area comfortably larger than the module's tree (about 250
    bytes per source line are used by the generated shape)."""
    return max(100000, 400 * text.count("\n") + 200000)


def check_compiled(run, files, what):
    ok = run.output.count("No compiler detected errors")
    if run.status != 0 or ok != files:
        tail = "\n".join(run.output.strip().splitlines()[-15:])
        sys.exit(f"bench: {what} did not compile cleanly "
                 f"(status {run.status}, {ok} of {files} clean):\n{tail}")


def fmt_time(t):
    return f"{t * 1000:9.1f} ms"


def finish(missed, strict):
    """Lists the missed targets; with --strict, a miss ends with status 1."""
    if missed:
        print("\ntargets missed: " + ", ".join(missed))
        if strict:
            sys.exit(1)


def verdict(ok):
    return "meets target" if ok else "MISSES target"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--rzlc", default=str(ROOT / "build" / "bin" / "rzlc"))
    ap.add_argument("--base-lines", type=int, default=3000,
                    help="lines of the base module; the large one has 8 times as many")
    ap.add_argument("--runs", type=int, default=9)
    ap.add_argument("--keep", help="write the generated files into this folder")
    ap.add_argument("--strict", action="store_true", help="exit with 1 when a target is missed")
    args = ap.parse_args()

    rzlc = pathlib.Path(args.rzlc).resolve()
    if not rzlc.is_file():
        sys.exit(f"bench: no compiler at {rzlc} (build it, or give --rzlc)")
    work = pathlib.Path(args.keep) if args.keep else pathlib.Path(tempfile.mkdtemp(prefix="rzl-bench-"))
    work.mkdir(parents=True, exist_ok=True)
    missed = []

    try:
        print(f"rzlc: {rzlc}")
        print(f"runs per figure: {args.runs} (median)\n")
        sizes = {"base": args.base_lines, "8x": 8 * args.base_lines}
        if 8 * args.base_lines < 32000:
            sizes["32k"] = 32000  # near the end of the line range
        results = {}
        print(f"{'input':6} {'lines':>7} {'bytes':>9} {'wall':>12} {'cpu':>12} "
              f"{'MB/s':>7} {'lines/s':>10} {'peak RSS':>10}")
        for label, lines in sizes.items():
            name = "big" + {"base": "b", "8x": "8", "32k": "32"}[label]
            text = rzl_module(name, lines)
            path = work / f"{name}.RZL"
            path.write_text(text)
            n_lines = text.count("\n")
            r = measure([str(rzlc), "-pm", str(pm_size_for(text)), path.name], work, args.runs)
            check_compiled(r, 1, f"the {label} module ({n_lines} lines)")
            results[label] = (r, n_lines, len(text))
            print(f"{label:6} {n_lines:7d} {len(text):9d} {fmt_time(r.wall):>12} {fmt_time(r.cpu):>12} "
                  f"{len(text) / r.wall / 1e6:7.2f} {n_lines / r.wall:10.0f} {fmt_rss(r.rss_kb)}")

        base, large = results["base"][0], results["8x"][0]
        scale_wall, scale_cpu = large.wall / base.wall, large.cpu / max(base.cpu, 1e-6)
        if scale_wall > TARGET_SCALE_RATIO:
            missed.append("scaling")
        print(f"\n8x input / base input: wall {scale_wall:.2f}x, cpu {scale_cpu:.2f}x "
              f"(target at most {TARGET_SCALE_RATIO:.0f}x: {verdict(scale_wall <= TARGET_SCALE_RATIO)})")

        luac = shutil.which("luac5.4")
        if luac is None:
            print("\nluac5.4 not found (apt-get install lua5.4); no peer comparison")
        else:
            lines = sizes["8x"]
            lua = lua_program("big", lines)
            (work / "big.lua").write_text(lua)
            # Both compilers in turn, so that both meet the same machine.
            ours, r = measure_interleaved(
                [([str(rzlc), "-pm", str(pm_size_for(rzl_module("big8", lines))), "big8.RZL"], work),
                 ([luac, "-o", "big.luac", "big.lua"], work)], args.runs)
            if r.status != 0:
                sys.exit(f"bench: luac5.4 refused the Lua program:\n{r.output}")
            check_compiled(ours, 1, "the 8x module")
            n_lines = lua.count("\n")
            print(f"\nluac5.4 {n_lines:6d} {len(lua):9d} {fmt_time(r.wall):>12} {fmt_time(r.cpu):>12} "
                  f"{len(lua) / r.wall / 1e6:7.2f} {n_lines / r.wall:10.0f} {fmt_rss(r.rss_kb)}")
            print(f"rzlc    {results['8x'][1]:6d} {results['8x'][2]:9d} {fmt_time(ours.wall):>12} "
                  f"{fmt_time(ours.cpu):>12}   (run in turn with luac5.4)")
            peer_wall = ours.wall / r.wall
            peer_cpu = ours.cpu / max(r.cpu, 1e-6)
            if peer_wall > TARGET_PEER_RATIO:
                missed.append("peer")
            print(f"rzlc / luac5.4 on {lines} lines: wall {peer_wall:.2f}, cpu {peer_cpu:.2f} "
                  f"(target at most {TARGET_PEER_RATIO}: {verdict(peer_wall <= TARGET_PEER_RATIO)})")

        small_dir = work / "small"
        small_dir.mkdir(exist_ok=True)
        names = []
        for k in range(SMALL_FILES):
            name = f"s{k:03d}.RZL"
            (small_dir / name).write_text(rzl_module(f"s{k:03d}", 30 + k % 20))
            names.append(name)
        r = measure([str(rzlc)] + names, small_dir, args.runs)
        check_compiled(r, SMALL_FILES, "the small modules")
        per_file = r.wall / SMALL_FILES * 1000
        if per_file > TARGET_SMALL_MS:
            missed.append("small files")
        print(f"\n{SMALL_FILES} small modules in one run: wall {fmt_time(r.wall).strip()}, "
              f"cpu {fmt_time(r.cpu).strip()}, {per_file:.3f} ms per file, "
              f"peak RSS {fmt_rss(r.rss_kb).strip()} "
              f"(target at most {TARGET_SMALL_MS:.0f} ms: {verdict(per_file <= TARGET_SMALL_MS)})")
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    finish(missed, args.strict)


if __name__ == "__main__":
    main()
