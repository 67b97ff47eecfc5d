#!/usr/bin/env python3
"""Benchmark of the tools over a library of modules.

Generates a library of N modules (2,000 by default) in nested folders,
each placing up to five others with arguments their parameters take, and
compiles it into object modules. Then it measures, as instruction counts
under valgrind's callgrind (wall-clock times on a shared machine wander)
and, for reference, as the median of wall-clock runs:

  * `rzlobj link` over all N objects, against `rzlc` compiling 100 of the
    modules (target: link takes fewer instructions);
  * `rzlobj link` over a quarter, a half and all of the objects: the growth
    with the library (target: doubling the library at most 2.2 times the
    count);
  * `rzlc --library` against plain `rzlc` on the same 100 modules: what
    checking their PART calls against the library costs.

usage: bench/library_bench.py [--rzlc PATH] [--rzlobj PATH] [--modules N] [--runs R]
                              [--keep DIR] [--no-icount] [--strict]

With --strict the exit status is 1 when a target is missed.
"""
import argparse
import pathlib
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
sys.path.insert(0, str(HERE))

from icount import callgrind, verdict  # noqa: E402

PER_FOLDER = 100      # modules per folder of the library
MAX_PLACED = 5        # modules each module places, at most
COMPILED = 100        # modules rzlc compiles for the comparison
TARGET_GROWTH = 2.2   # twice the library: at most this many times the count


def module_name(k):
    return f"m{k:04d}"


def folder_of(k):
    """Nested folders: lib/g00/f00 ... with folder and file names in mixed
    case now and then, as libraries grow."""
    group = k // (PER_FOLDER * 5)
    sub = (k // PER_FOLDER) % 5
    return pathlib.Path(f"g{group:02d}") / (f"F{sub:02d}" if sub % 2 else f"f{sub:02d}")


def file_name(k):
    name = module_name(k)
    return (name.upper() if k % 3 == 0 else name) + ".RZL"


def module_source(k, n, rng):
    """Module k: four parameters (one VAR), a little geometry, and PART calls
    of up to five other modules with arguments of the right types, trailing
    ones left out now and then."""
    placed = rng.sample([j for j in range(n) if j != k], min(MAX_PLACED, n - 1))[: k % (MAX_PLACED + 1)]
    lines = [
        f"! Module {k} of the generated library.",
        f"GEOMETRY MODULE {module_name(k)}(VAR INT count;",
        f"    FLOAT len := {10 + k % 50} > \"Length\";",
        "    STRING label*12 := \"part\" > \"Label\";",
        "    INT sides := 6 > \"Sides\");",
        "FLOAT r, a;",
        "INT i;",
        "VECTOR p;",
        "BEGINMODULE",
        "  count := count + 1;",
        "  r := len / 2;",
        "  FOR i := 1 TO sides DO",
        "    a := 360.0 * i / sides;",
        "    p := VEC(r * COS(a), r * SIN(a), 0);",
        "    POI_FREE(#1, p : PEN = 1);",
        "  ENDFOR;",
        "  ARC_1POS(#2, VEC(0, 0, 0), r : AFONT = 0);",
    ]
    for n_call, j in enumerate(placed):
        ident = 10 + n_call
        args = ["count", f"len * {n_call + 1}.5", "label", "sides + 1"][: 4 - (j % 3)]
        lines.append(f"  PART(#{ident}, {module_name(j)}({', '.join(args)}));")
    lines.append("ENDMODULE")
    return "\n".join(lines) + "\n"


def build_library(root, n, rzlc):
    rng = random.Random(24)
    lib = root / "lib"
    by_folder = {}
    for k in range(n):
        folder = lib / folder_of(k)
        folder.mkdir(parents=True, exist_ok=True)
        (folder / file_name(k)).write_text(module_source(k, n, rng), encoding="latin-1")
        by_folder.setdefault(folder, []).append(file_name(k))
    for folder, files in by_folder.items():
        r = subprocess.run([rzlc] + files, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if r.returncode != 0:
            sys.exit(f"bench: the library did not compile in {folder}:\n{r.stdout.decode('latin-1')[-2000:]}")
    return lib


def objects(lib, count):
    """The first `count` object files in module order."""
    found = sorted(lib.rglob("*.RZO"), key=lambda p: p.name.lower())
    return [str(p.relative_to(lib.parent)) for p in found[:count]]


def wall(argv, cwd, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--rzlc", default=str(ROOT / "build" / "bin" / "rzlc"))
    ap.add_argument("--rzlobj", default=str(ROOT / "build" / "bin" / "rzlobj"))
    ap.add_argument("--modules", type=int, default=2000)
    ap.add_argument("--runs", type=int, default=5, help="wall-clock runs per figure (the median is shown)")
    ap.add_argument("--keep", help="generate the library into this folder and keep it")
    ap.add_argument("--no-icount", action="store_true", help="wall-clock times only (no valgrind)")
    ap.add_argument("--strict", action="store_true", help="exit with 1 when a target is missed")
    args = ap.parse_args()
    n = args.modules
    icount = not args.no_icount and shutil.which("valgrind") is not None

    work = pathlib.Path(args.keep) if args.keep else pathlib.Path(tempfile.mkdtemp(prefix="rzl_library_bench_"))
    work.mkdir(parents=True, exist_ok=True)
    try:
        lib = build_library(work, n, args.rzlc)
        sources = sorted(lib.rglob("*.RZL"), key=lambda p: p.name.lower())[:COMPILED]
        compile_files = [str(p.relative_to(work)) for p in sources]
        out = work / "out"
        out.mkdir(exist_ok=True)
        rzlc = [args.rzlc, "--output-dir=out"] + compile_files
        rzlc_lib = [args.rzlc, "--output-dir=out", "--library=lib"] + compile_files
        # The growth on lists of object files; the comparison with rzlc on
        # the library's folder, as a user would name it (its listing counts).
        links = {size: [args.rzlobj, "link"] + objects(lib, size) for size in (n // 4, n // 2, n)}
        link_folder = [args.rzlobj, "link", "lib"]
        check = subprocess.run(link_folder, cwd=work, stdout=subprocess.PIPE)
        last = check.stdout.decode("latin-1").strip().splitlines()[-1]
        print(f"library: {n} modules in {len({folder_of(k) for k in range(n)})} folders; rzlobj link: {last}")

        missed = []
        rows = []
        if icount:
            count = {}
            count["rzlc"] = callgrind(rzlc, work, work / "cg.rzlc")[2]
            count["rzlc_lib"] = callgrind(rzlc_lib, work, work / "cg.rzlc_lib")[2]
            for size, argv in links.items():
                count[size] = callgrind(argv, work, work / f"cg.link{size}")[2]
            count["folder"] = callgrind(link_folder, work, work / "cg.link_folder")[2]
            ratio = count["folder"] / count["rzlc"]
            rows.append(f"instructions: rzlobj link lib ({n} objects) {count['folder']:,}; rzlc on {COMPILED} modules "
                        f"{count['rzlc']:,}; link/rzlc {ratio:.2f} ({verdict(ratio < 1)}: below 1)")
            if ratio >= 1:
                missed.append("link against rzlc")
            g1 = count[n // 2] / count[n // 4]
            g2 = count[n] / count[n // 2]
            ok = max(g1, g2) <= TARGET_GROWTH
            rows.append(f"instructions: link over {n // 4}, {n // 2}, {n} objects {count[n // 4]:,}, "
                        f"{count[n // 2]:,}, {count[n]:,}; growth per doubling {g1:.2f}, {g2:.2f} "
                        f"({verdict(ok)}: at most {TARGET_GROWTH})")
            if not ok:
                missed.append("growth of link")
            rows.append(f"instructions: rzlc --library on the {COMPILED} modules {count['rzlc_lib']:,}, "
                        f"{count['rzlc_lib'] / count['rzlc']:.2f} times plain rzlc")
        t_rzlc = wall(rzlc, work, args.runs)
        t_lib = wall(rzlc_lib, work, args.runs)
        t_link = wall(link_folder, work, args.runs)
        rows.append(f"wall clock (median of {args.runs}): rzlobj link lib ({n} objects) {t_link * 1000:.0f} ms; "
                    f"rzlc on {COMPILED} modules {t_rzlc * 1000:.0f} ms, with --library {t_lib * 1000:.0f} ms")
        if not icount and t_link >= t_rzlc:
            missed.append("link against rzlc")
        for row in rows:
            print(row)
        if missed:
            print("missed: " + ", ".join(missed))
        return 1 if missed and args.strict else 0
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
