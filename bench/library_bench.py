#!/usr/bin/env python3
"""Benchmark of the tools over a library of modules.

Generates a library of N modules (2,000 by default) in nested folders,
each placing up to five others with arguments their parameters take, and
compiles it into object modules. Then it measures, as elapsed time
(median of runs of the commands taken in turn, so that a change of the
machine's load falls on both), processor time (user and system, of the
process and its threads) and instruction counts under valgrind's callgrind:

  * `rzlobj link` over all N objects, against `rzlc` compiling 100 of the
    modules (target: link takes less time). Link reads and scans its files
    on several threads, so its elapsed time is below its processor time;
    both and the instructions are shown, the target is the elapsed time;
  * `rzlobj link` over a quarter, a half and all of the objects: the growth
    with the library (target: doubling the library at most 2.2 times the
    instructions);
  * `rzlc --library` against plain `rzlc` on the same 100 modules: what
    checking their PART calls against the library costs;
  * rzl-lsp with the library as its workspace folder: definition, hover
    and signature help on the PART calls of an open module, against rzlc
    compiling that one module (target: a tenth of it, median and slowest);
    then an edit of a called module's interface in the editor, until the
    placing module's diagnostics are published again: its time, and the
    bytes the server read meanwhile against the library's size (target:
    the library is not read again).

usage: bench/library_bench.py [--rzlc PATH] [--rzlobj PATH] [--lsp PATH] [--modules N] [--runs R]
                              [--keep DIR] [--no-icount] [--no-lsp] [--strict]

With --strict the exit status is 1 when a target is missed.
"""
import argparse
import os
import pathlib
import random
import resource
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
TARGET_QUERY = 0.1    # a server's answer: at most this part of one module's compile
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


def run_timed(argv, cwd):
    """Elapsed and processor time (user and system) of one run."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return elapsed, cpu


def wall(argv, cwd, runs):
    return statistics.median(run_timed(argv, cwd)[0] for _ in range(runs))


def walls_in_turn(jobs, cwd, runs):
    """Median elapsed and processor time of each job, the jobs run in turn."""
    got = {name: ([], []) for name in jobs}
    for _ in range(runs):
        for name, argv in jobs.items():
            elapsed, cpu = run_timed(argv, cwd)
            got[name][0].append(elapsed)
            got[name][1].append(cpu)
    return {name: (statistics.median(e), statistics.median(c)) for name, (e, c) in got.items()}


def read_bytes(pid):
    """What the process has read so far (files and pipes), from /proc."""
    with open(f"/proc/{pid}/io") as f:
        for line in f:
            if line.startswith("rchar:"):
                return int(line.split()[1])
    return 0


def part_calls(text):
    """(line, column of the module name, column inside its argument list)
    of each PART statement of a generated module."""
    calls = []
    for i, line in enumerate(text.splitlines()):
        if line.startswith("  PART(#"):
            name = line.index(", ") + 2
            calls.append((i, name + 1, line.index("(", name) + 1))
    return calls


def server_figures(lib, n, lsp, rzlc, runs):
    """The server over the library: PART requests against one module's
    compile, and the re-check after an interface edit."""
    from lsp_bench import Server  # noqa: E402  (the benchmark's client)

    # The placing module: one with five calls (module k places k % 6);
    # the called one: its first.
    caller = MAX_PLACED
    caller_path = lib / folder_of(caller) / file_name(caller)
    texts = {caller: caller_path.read_text(encoding="latin-1")}
    called = int(texts[caller].split("PART(#10, ")[1].split("(")[0][1:])
    called_path = lib / folder_of(called) / file_name(called)
    texts[called] = called_path.read_text(encoding="latin-1")
    t_one = wall([rzlc, "--output-dir=" + str(lib.parent / "out"), str(caller_path)], lib.parent, max(runs, 7))
    rows = [f"rzlc on one module ({caller_path.name}): {t_one * 1000:.1f} ms (median of {max(runs, 7)})"]
    missed = []

    s = Server(lsp)
    s.request("initialize", {"processId": None, "rootUri": "file://" + str(lib), "capabilities": {}})
    s.notify("initialized", {})
    uri = "file://" + str(caller_path)
    start = time.perf_counter()
    s.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "rzl", "version": 1,
                                                       "text": texts[caller]}})
    d = s.diagnostics(uri, 1)
    t_open = time.perf_counter() - start
    if d:
        sys.exit(f"bench: the placing module has diagnostics: {d[:3]}")
    rows.append(f"rzl-lsp: open {caller_path.name} ({MAX_PLACED} PART calls) -> diagnostics {t_open * 1000:.1f} ms")
    times = {"definition": [], "hover": [], "signatureHelp": []}
    for _ in range(max(runs, 5)):
        for line, name_col, arg_col in part_calls(texts[caller]):
            for method in times:
                col = arg_col if method == "signatureHelp" else name_col
                start = time.perf_counter()
                r = s.request(f"textDocument/{method}", {"textDocument": {"uri": uri},
                                                          "position": {"line": line, "character": col}})
                times[method].append(time.perf_counter() - start)
                if r.get("result") is None:
                    sys.exit(f"bench: {method} on line {line + 1} of {caller_path.name} gave nothing: {r}")
    for method, ts in times.items():
        med, slow = statistics.median(ts), max(ts)
        p90 = sorted(ts)[(len(ts) * 9) // 10]  # what nine answers in ten take at most
        ok = slow <= TARGET_QUERY * t_one
        rows.append(f"rzl-lsp: {method} on a PART call: median {med * 1000:.2f} ms, 90th percentile "
                    f"{p90 * 1000:.2f} ms, slowest {slow * 1000:.2f} ms; "
                    f"{slow / t_one:.3f} of one compile ({verdict(ok)}: at most {TARGET_QUERY})")
        if not ok:
            missed.append(method)

    # A parameter inserted before the others, which every call then passes
    # wrongly: (1) the called module's object rebuilt from the edited
    # source and told as a watched file; (2) with the object gone, the
    # source opened and edited in the editor, where it stands for the file.
    library_bytes = sum(p.stat().st_size for p in lib.rglob("*") if p.is_file())
    edited = texts[called].replace("(VAR INT count;", "(STRING tag*8; VAR INT count;", 1)
    objects = [p for p in called_path.parent.iterdir() if p.name.lower() == module_name(called) + ".rzo"]

    def recheck(what, send):
        before = read_bytes(s.p.pid)
        start = time.perf_counter()
        send()
        while True:
            m = s.read()
            if m.get("method") == "textDocument/publishDiagnostics" and m["params"]["uri"] == uri:
                break
        took = time.perf_counter() - start
        read = read_bytes(s.p.pid) - before
        errors = len(m["params"]["diagnostics"])
        ok = read < library_bytes / 100 and errors > 0
        rows.append(f"rzl-lsp: {what} -> {caller_path.name} re-checked ({errors} errors) in "
                    f"{took * 1000:.1f} ms, {took / t_one:.2f} of one compile; {read:,} bytes read meanwhile "
                    f"(messages included), the library holds {library_bytes:,} ({verdict(ok)}: under 1% of it)")
        if not ok:
            missed.append("re-check without the library: " + what)

    called_path.write_text(edited, encoding="latin-1")
    if subprocess.run([rzlc, called_path.name], cwd=called_path.parent, stdout=subprocess.DEVNULL).returncode:
        sys.exit(f"bench: the edited {called_path.name} did not compile")
    recheck(f"{objects[0].name} rebuilt with an inserted parameter, told as a watched file",
            lambda: s.notify("workspace/didChangeWatchedFiles",
                             {"changes": [{"uri": "file://" + str(p), "type": 2} for p in objects + [called_path]]}))
    # Back as it was, and the object removed: the source is the module.
    called_path.write_text(texts[called], encoding="latin-1")
    for p in objects:
        p.unlink()
    s.notify("workspace/didChangeWatchedFiles",
             {"changes": [{"uri": "file://" + str(p), "type": 3} for p in objects] +
                         [{"uri": "file://" + str(called_path), "type": 2}]})
    while True:
        m = s.read()
        if m.get("method") == "textDocument/publishDiagnostics" and m["params"]["uri"] == uri:
            break
    called_uri = "file://" + str(called_path)
    s.notify("textDocument/didOpen", {"textDocument": {"uri": called_uri, "languageId": "rzl", "version": 1,
                                                       "text": texts[called]}})
    s.diagnostics(called_uri, 1)
    recheck(f"{called_path.name} (its object removed) edited in the editor with an inserted parameter",
            lambda: s.notify("textDocument/didChange", {"textDocument": {"uri": called_uri, "version": 2},
                                                        "contentChanges": [{"text": edited}]}))
    s.close()
    return rows, missed


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--rzlc", default=str(ROOT / "build" / "bin" / "rzlc"))
    ap.add_argument("--rzlobj", default=str(ROOT / "build" / "bin" / "rzlobj"))
    ap.add_argument("--lsp", default=str(ROOT / "build" / "bin" / "rzl-lsp"))
    ap.add_argument("--no-lsp", action="store_true", help="leave out the language server's figures")
    ap.add_argument("--modules", type=int, default=2000)
    ap.add_argument("--runs", type=int, default=15, help="timed runs per figure (the median is shown)")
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
                        f"{count['rzlc']:,}; link/rzlc {ratio:.2f} (all threads' work; the target is elapsed time)")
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
        timed = walls_in_turn({"link": link_folder, "rzlc": rzlc, "rzlc_lib": rzlc_lib}, work, args.runs)
        (t_link, c_link), (t_rzlc, c_rzlc), (t_lib, c_lib) = timed["link"], timed["rzlc"], timed["rzlc_lib"]
        rows.append(f"elapsed (median of {args.runs}, taken in turn): rzlobj link lib ({n} objects) "
                    f"{t_link * 1000:.1f} ms; rzlc on {COMPILED} modules {t_rzlc * 1000:.1f} ms, "
                    f"with --library {t_lib * 1000:.1f} ms; link/rzlc {t_link / t_rzlc:.2f} "
                    f"({verdict(t_link < t_rzlc)}: below 1)")
        rows.append(f"processor time (median, user and system): link {c_link * 1000:.1f} ms on up to "
                    f"{min(os.cpu_count() or 1, 8)} threads; rzlc {c_rzlc * 1000:.1f} ms, with --library "
                    f"{c_lib * 1000:.1f} ms")
        if t_link >= t_rzlc:
            missed.append("link against rzlc")
        if not args.no_lsp:
            lsp_rows, lsp_missed = server_figures(lib, n, args.lsp, args.rzlc, args.runs)
            rows += lsp_rows
            missed += lsp_missed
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
