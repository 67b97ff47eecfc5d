#!/usr/bin/env python3
"""Compares every output of two rzlc builds, byte for byte.

A change made for speed must not change what the compiler writes. This
compiles the same sources with OLD_RZLC and NEW_RZLC, each in a folder of
its own, once plainly and once with the listing and the debug output
(-l -d, and a larger program memory), and compares the exit status, standard output and standard error,
and every file the run leaves behind (object module, listing).

Sources: the fuzz seeds (examples/, every .RZL fixture of the tests, the
hand-written seeds and the module texts of the tests, see
fuzz/extract_seeds.py), tests/regress/inputs, and generated modules: the
benchmark shapes in many sizes, and mutated copies of them (characters
replaced, spans dropped or repeated, lines cut) that reach the error paths.
A seed whose first line is a comment "!-opt ..." is also compiled with
those options.

With --floats-may-differ, outputs that differ only in float values are
counted apart and not as differences: an object module whose differing
bytes all lie in 8-byte little-endian doubles that are within a few units
in the last place of each other, a text whose differing parts are all
numbers within the same distance. That is how a change to how float
literals are rounded is checked to change nothing else.

With --exhausted-may-differ, a run without -pm whose outputs differ is
counted apart when the old compiler, given room enough, gives what the
new one gives: a module that ran out of the old fixed program memory,
which the new compiler sizes for it.

usage: bench/compare_outputs.py OLD_RZLC NEW_RZLC [--generated N] [--seed S] [--jobs N]
                                [--floats-may-differ] [--exhausted-may-differ]

Exit status 1 when any output differs; the first differences are shown.
"""
import argparse
import concurrent.futures
import os
import pathlib
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
sys.path.insert(0, str(HERE))

import bench  # noqa: E402
import icount  # noqa: E402

# The default program memory (which large generated modules exhaust), and
# room enough with the listing and the debug output.
OPTION_SETS = ([], ["-l", "-d", "-pm", "2000000"])
# Characters a mutation puts in: the language's punctuation, digits, the
# letters that are no ASCII letters, the end-of-input byte and controls.
MUTATION_BYTES = b'#"!.,:;()=<>*/+-_ \n\t0123456789eEaZ\xe5\xc4{|\\\xff\x00\r'


def gather_seeds(work):
    """(name, bytes, extra options) of every hand-made source."""
    seeds_dir = work / "seeds"
    subprocess.run([sys.executable, str(ROOT / "fuzz" / "extract_seeds.py"), str(ROOT), str(seeds_dir)],
                   check=True, stdout=subprocess.DEVNULL)
    files = sorted(seeds_dir.iterdir()) + sorted((ROOT / "tests" / "regress" / "inputs").iterdir())
    cases = []
    for k, f in enumerate(files):
        data = f.read_bytes()
        cases.append((f"seed{k}", data, []))
        first = data.split(b"\n", 1)[0]
        if first.startswith(b"!-"):
            opts = first[1:].decode("latin-1").split()
            cases.append((f"seed{k}o", data, opts))
    return cases


def mutate(data, rng):
    data = bytearray(data)
    for _ in range(rng.randint(1, 4)):
        if not data:
            break
        at = rng.randrange(len(data))
        what = rng.randrange(5)
        if what == 0:
            data[at] = MUTATION_BYTES[rng.randrange(len(MUTATION_BYTES))]
        elif what == 1:
            del data[at:at + rng.randint(1, 40)]
        elif what == 2:
            span = data[at:at + rng.randint(1, 60)]
            data[at:at] = span
        elif what == 3:
            data.insert(at, MUTATION_BYTES[rng.randrange(len(MUTATION_BYTES))])
        else:
            end = data.find(b"\n", at)
            if end > at:
                data[at:end] = bytes(rng.choice(b"ABCxyz019") for _ in range(rng.randint(0, 50)))
    return bytes(data)


def generated_cases(count, seed):
    rng = random.Random(seed)
    makers = (bench.rzl_module, icount.calls_module)
    cases = []
    for k in range(count):
        make = makers[k % 2]
        text = make(f"g{k}", rng.randint(10, 400)).encode("latin-1")
        if k % 3 != 0:  # two of three are mutated
            text = mutate(text, rng)
        cases.append((f"g{k}", text, []))
    return cases


def run(rzlc, name, data, options, folder):
    """Compiles data as name.RZL in an empty folder; everything it shows."""
    if folder.exists():
        shutil.rmtree(folder)
    folder.mkdir(parents=True)
    source = folder / f"{name}.RZL"
    source.write_bytes(data)
    try:
        r = subprocess.run([rzlc] + options + [source.name], cwd=folder,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        status, out, err = r.returncode, r.stdout, r.stderr
    except subprocess.TimeoutExpired:
        status, out, err = "timeout", b"", b""
    files = {p.name: p.read_bytes() for p in sorted(folder.iterdir()) if p.name != source.name}
    return status, out, err, files


# How far apart two doubles may be to count as the same value rounded
# differently: a few units in the last place.
FLOAT_CLOSENESS = 2.0 ** -49
NUMBER = re.compile(rb"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?")


def close(x, y):
    if x == y:
        return True
    if not (abs(x) < float("inf") and abs(y) < float("inf")) or x == 0.0 or y == 0.0:
        return False
    return abs(x - y) <= FLOAT_CLOSENESS * max(abs(x), abs(y))


def only_doubles_differ(a, b):
    """Whether every byte in which a and b differ lies in an 8-byte
    little-endian double of each that is close to the other's."""
    if len(a) != len(b):
        return False
    k = 0
    while k < len(a):
        if a[k] == b[k]:
            k += 1
            continue
        for start in range(max(0, k - 7), k + 1):
            if start + 8 > len(a):
                return False
            (x,), (y,) = struct.unpack("<d", a[start:start + 8]), struct.unpack("<d", b[start:start + 8])
            if x != y and close(x, y):
                k = start + 8
                break
        else:
            return False
    return True


def only_numbers_differ(a, b):
    """Whether texts a and b are the same apart from numbers close to each
    other."""
    pa, pb = NUMBER.split(a), NUMBER.split(b)
    na, nb = NUMBER.findall(a), NUMBER.findall(b)
    if pa != pb or len(na) != len(nb):
        return False
    return all(x == y or close(float(x), float(y)) for x, y in zip(na, nb))


# Room enough for every module compared, for the old compiler's second run
# with --exhausted-may-differ.
ROOM_ENOUGH = ["-pm", "16000000"]


def differences(label, a, b, floats_may_differ):
    """What differs between two runs: (differences, float differences)."""
    diffs, float_diffs = [], []
    if a[0] != b[0]:
        diffs.append(f"{label}: exit status differs")
    for what, x, y in (("stdout", a[1], b[1]), ("stderr", a[2], b[2])):
        if x != y:
            (float_diffs if floats_may_differ and only_numbers_differ(x, y) else diffs).append(
                f"{label}: {what} differs")
    if sorted(a[3]) != sorted(b[3]):
        diffs.append(f"{label}: files {sorted(a[3])} / {sorted(b[3])}")
    else:
        for f in a[3]:
            if a[3][f] != b[3][f]:
                same_but_floats = floats_may_differ and (
                    only_doubles_differ(a[3][f], b[3][f]) if f.endswith(".RZO")
                    else only_numbers_differ(a[3][f], b[3][f]))
                (float_diffs if same_but_floats else diffs).append(f"{label}: {f} differs")
    return diffs, float_diffs


def compare(job):
    old, new, name, data, options, work, floats_may_differ, exhausted_may_differ = job
    diffs = []
    float_diffs = []
    exhausted = 0
    for opts in OPTION_SETS:
        all_opts = options + opts
        label = f"{name} {' '.join(all_opts)}"
        a = run(old, name, data, all_opts, work / "old" / name)
        b = run(new, name, data, all_opts, work / "new" / name)
        d, f = differences(label, a, b, floats_may_differ)
        if d and exhausted_may_differ and not any(o.lower().startswith("-pm") for o in all_opts):
            # The old compiler with room enough gives what the new one gives.
            c = run(old, name, data, all_opts + ROOM_ENOUGH, work / "old" / name)
            d2, f2 = differences(label, c, b, floats_may_differ)
            if not d2:
                exhausted += 1
                d, f = [], f2
        diffs += d
        float_diffs += f
    shutil.rmtree(work / "old" / name, ignore_errors=True)
    shutil.rmtree(work / "new" / name, ignore_errors=True)
    return name, data, diffs, float_diffs, exhausted


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("old")
    ap.add_argument("new")
    ap.add_argument("--generated", type=int, default=3000, help="number of generated modules")
    ap.add_argument("--seed", type=int, default=16)
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    ap.add_argument("--keep-failures", help="copy the sources that differ into this folder")
    ap.add_argument("--floats-may-differ", action="store_true",
                    help="count outputs that differ only in float values apart")
    ap.add_argument("--exhausted-may-differ", action="store_true",
                    help="count runs that the old compiler with room enough gives alike apart")
    args = ap.parse_args()
    old, new = (str(pathlib.Path(p).resolve()) for p in (args.old, args.new))
    for p in (old, new):
        if not os.access(p, os.X_OK):
            sys.exit(f"compare_outputs: no compiler at {p}")

    work = pathlib.Path(tempfile.mkdtemp(prefix="rzl-compare-"))
    try:
        cases = gather_seeds(work) + generated_cases(args.generated, args.seed)
        jobs = [(old, new, name, data, opts, work, args.floats_may_differ, args.exhausted_may_differ)
                for name, data, opts in cases]
        failed = []
        float_outputs = 0
        float_sources = 0
        exhausted_runs = 0
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            for name, data, diffs, float_diffs, exhausted in pool.map(compare, jobs):
                if diffs:
                    failed.append((name, data, diffs))
                float_outputs += len(float_diffs)
                float_sources += bool(float_diffs)
                exhausted_runs += exhausted
        print(f"compared {len(cases)} sources x {len(OPTION_SETS)} option sets")
        if args.floats_may_differ:
            print(f"{float_outputs} outputs of {float_sources} sources differ in float values only")
        if args.exhausted_may_differ:
            print(f"{exhausted_runs} runs without -pm differ, alike to the old compiler's with room enough")
        if failed:
            for name, _, diffs in failed[:20]:
                for d in diffs:
                    print("  " + d)
            if args.keep_failures:
                keep = pathlib.Path(args.keep_failures)
                keep.mkdir(parents=True, exist_ok=True)
                for name, data, _ in failed:
                    (keep / f"{name}.RZL").write_bytes(data)
            print(f"{len(failed)} sources differ")
            sys.exit(1)
        print("all outputs identical")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
