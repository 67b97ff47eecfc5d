#!/usr/bin/env python3
"""Instruction-count benchmark of rzlc.

Wall-clock times on a shared machine wander from run to run; the number of
instructions a program executes does not. This runs rzlc and luac5.4 under
valgrind's callgrind on programs of the same shape and prints, per shape:

  * the instructions of rzlc on a base module and on one 8 times larger,
    and their ratio (the growth of the count with the input);
  * the instructions of luac5.4 on a Lua program of the same shape and size
    as the large module, and the ratio rzlc/luac5.4;
  * the scanner's instructions per source byte: the inclusive count of the
    scanner's functions (asinit, which loads the source, and the token
    stream's batch readers, which read every token) divided by the size of
    the large module.

Shapes:
  * "statements" is bench.py's module: declarations, assignments with
    function calls and vectors, IF/ELSE, FOR, geometry statements with
    named parameters;
  * "calls" is heavy in routine calls with strings and vectors, deep
    expressions and many constants.

The wall-clock figures stay with bench/bench.py.

usage: bench/icount.py [--rzlc PATH] [--base-lines N] [--shape NAME] [--keep DIR] [--strict]

With --strict the exit status is 1 when a target is missed.
"""
import argparse
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
sys.path.insert(0, str(HERE))

import bench  # noqa: E402  (the "statements" generators)

# Targets, by instruction count.
TARGET_PEER_RATIO = 0.35      # rzlc / luac5.4 on the large input
TARGET_SCANNER_PER_BYTE = 12.0
TARGET_GROWTH = 8.5           # 8 times the input: at most this many times the count

# The scanner's functions, as callgrind names them (an optimised build may
# add " [clone ...]" to a name): asinit loads the source; advance_batch and
# peek_batch read every token, a batch at a time (through the batch and the
# general reader), when the analyser's cursor, which steps through a batch
# inline, reaches the end of one.
SCANNER_FUNCTIONS = ("rzl::asinit(", "rzl::token_detail::advance_batch(", "rzl::token_detail::peek_batch(")


# ---- the "calls" shape -----------------------------------------------------

class CallsShape:
    """Sizes of a "calls" module of about `lines` lines."""

    BLOCK_LINES = 8

    def __init__(self, lines):
        self.vars = max(10, lines // 16)    # per type (STRING, VECTOR, FLOAT, INT)
        self.consts = max(10, lines // 24)  # per type (FLOAT, INT, STRING)
        decl_lines = 4 * ((self.vars + 9) // 10) + 3 * ((self.consts + 4) // 5) + 4
        self.blocks = max(1, (lines - decl_lines) // self.BLOCK_LINES)


def _calls_indices(s, b):
    n, m = s.vars, s.consts
    return (b % n, (b * 7 + 1) % n, (b * 3 + 2) % n, b % m, (b * 5 + 3) % m, b % 89 + 1)


def _float_const(j):
    # Bounded whatever the count: each refers to one of half its number.
    return "1.25" if j == 0 else f"c{j // 2} * 0.5 + {j % 97}.25"


def _int_const(j):
    return "3" if j == 0 else f"m{j // 2} + {j % 50}"


def calls_pm_size(text):
    """A PM area comfortably larger than the module's tree (its deep
    expressions take about 20 bytes per source byte)."""
    return max(100000, 32 * len(text) + 200000)


def calls_module(name, lines):
    s = CallsShape(lines)
    out = [f'MODULE {name}(STRING tag*40 := "part" > "Tag";',
           '    FLOAT depth := 2 > "Depth");']
    for kind, prefix, value in (("FLOAT", "c", _float_const), ("INT", "m", _int_const),
                                ("STRING", "s", lambda j: f'"text{j}"')):
        for first in range(0, s.consts, 5):
            items = ", ".join(f"{prefix}{j} = {value(j)}" for j in range(first, min(first + 5, s.consts)))
            out.append(f"CONSTANT {kind} {items};")
    for prefix, type_name in (("t", "STRING"), ("p", "VECTOR"), ("x", "FLOAT"), ("n", "INT")):
        for first in range(0, s.vars, 10):
            names = ", ".join(f"{prefix}{j}" + ("*80" if prefix == "t" else "")
                              for j in range(first, min(first + 10, s.vars)))
            out.append(f"{type_name} {names};")
    out.append("FILE out;")
    out.append("BEGINMODULE")
    for b in range(s.blocks):
        a, p, c, k, q, r = _calls_indices(s, b)
        out += [
            f'  t{a} := SUBSTR(tag + "_" + STR(n{p}, 5, 0), 1, 20) + CHR(65 + n{c}) + s{k};',
            f"  n{a} := LENGTH(t{a}) + LENGTH(s{q} + t{p}) * m{k} - ASCII(t{c});",
            f"  x{a} := ((((x{p} + 1.5) * c{k}) - (x{c} / 2.0)) * ((x{p} - c{q}) + 3.25)) / "
            f"(1 + ABS(x{a} - (c{k} * (x{c} + (2.0 - c{q})))));",
            f"  p{a} := VEC(x{a} * (c{k} + (x{p} - c{q}) / (2.5 + x{c} * (c{k} - 1.5))), "
            f"ABS(x{p}), SQRT(x{c} * x{c} + {r}));",
            f"  p{p} := p{a} + VECP(x{a}, 3.0 * c{k}, {r});",
            f"  x{p} := ARCTAN(x{a} / (1 + ABS(x{c}))) + SIN(x{a} * c{k}) * COS(x{p} + c{q}) - VAL(t{a});",
            f"  POI_FREE(#{b + 1}, p{a} + VEC(x{a}, x{p}, c{k} * 2) : PEN = 2);",
            f'  OUTSTR(out, "N" + STR(x{a}, 8, 3) + t{p} + s{k});',
        ]
    out.append("ENDMODULE")
    return "\n".join(out) + "\n"


def calls_lua(name, lines):
    """The same shape in Lua: globals for the constants and variables (a
    Lua function holds at most 200 locals), the body as one function."""
    s = CallsShape(lines)
    out = [f"local function {name}(tag,", "    depth)"]
    for prefix, value in (("c", _float_const), ("m", _int_const), ("s", lambda j: f'"text{j}"')):
        for first in range(0, s.consts, 5):
            out.append("; ".join(f"{prefix}{j} = {value(j)}" for j in range(first, min(first + 5, s.consts))))
    for prefix, init in (("t", '""'), ("p", "nil"), ("x", "0.0"), ("n", "0")):
        for first in range(0, s.vars, 10):
            names = [f"{prefix}{j}" for j in range(first, min(first + 10, s.vars))]
            out.append(f"{', '.join(names)} = {', '.join([init] * len(names))}")
    out.append("local out = nil")
    out.append("do")
    for b in range(s.blocks):
        a, p, c, k, q, r = _calls_indices(s, b)
        out += [
            f'  t{a} = string.sub(tag .. "_" .. string.format("%5d", n{p}), 1, 20) .. string.char(65 + n{c}) .. s{k}',
            f"  n{a} = #t{a} + #(s{q} .. t{p}) * m{k} - string.byte(t{c})",
            f"  x{a} = ((((x{p} + 1.5) * c{k}) - (x{c} / 2.0)) * ((x{p} - c{q}) + 3.25)) / "
            f"(1 + math.abs(x{a} - (c{k} * (x{c} + (2.0 - c{q})))))",
            f"  p{a} = vec(x{a} * (c{k} + (x{p} - c{q}) / (2.5 + x{c} * (c{k} - 1.5))), "
            f"math.abs(x{p}), math.sqrt(x{c} * x{c} + {r}))",
            f"  p{p} = p{a} + vecp(x{a}, 3.0 * c{k}, {r})",
            f"  x{p} = math.atan(x{a} / (1 + math.abs(x{c}))) + math.sin(x{a} * c{k}) * math.cos(x{p} + c{q}) - tonumber(t{a})",
            f"  poi_free({b + 1}, p{a} + vec(x{a}, x{p}, c{k} * 2), {{pen = 2}})",
            f'  outstr(out, "N" .. string.format("%8.3f", x{a}) .. t{p} .. s{k})',
        ]
    out.append("end")
    out.append("end")
    out.append(f"return {name}")
    return "\n".join(out) + "\n"


SHAPES = {
    "statements": (bench.rzl_module, bench.lua_program, bench.pm_size_for),
    "calls": (calls_module, calls_lua, calls_pm_size),
}


# ---- measuring -------------------------------------------------------------

def callgrind(argv, cwd, out_file):
    """Runs argv under callgrind; its output and the total instruction count."""
    r = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out_file}"] + argv,
                       cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    text = r.stdout.decode("latin-1")
    m = re.search(r"Collected\s*:\s*(\d+)", r.stderr.decode("latin-1"))
    if m is None:
        sys.exit(f"bench: callgrind gave no count for {' '.join(argv)}:\n{r.stderr.decode('latin-1')}")
    return text, r.returncode, int(m.group(1))


def inclusive_counts(out_file, prefixes):
    """The inclusive instruction count of each function whose name starts
    with one of `prefixes` (summed over clones), from callgrind_annotate.
    With debug information a function may be listed once per source file
    its inlined code came from, each time with its whole inclusive count:
    each function counts once."""
    r = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", "--auto=no",
                        str(out_file)], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True)
    per_function = {}
    for line in r.stdout.decode("latin-1").splitlines():
        m = re.match(r"\s*([\d,]+)\s+\([^)]*\)\s+[^\s:]*:(\S.*)$", line)
        if m is None:
            continue
        # Without the " [/path/of/the/program]" that some lines end with.
        name = re.sub(r"\s+\[[^\]]*/[^\]]*\]$", "", m.group(2).strip())
        n = int(m.group(1).replace(",", ""))
        per_function[name] = max(per_function.get(name, 0), n)
    counts = {p: 0 for p in prefixes}
    for name, n in per_function.items():
        for p in prefixes:
            if name.startswith(p):
                counts[p] += n
    return counts


def check_clean(output, status, what):
    if status != 0 or "No compiler detected errors" not in output:
        tail = "\n".join(output.strip().splitlines()[-15:])
        sys.exit(f"bench: {what} did not compile cleanly (status {status}):\n{tail}")


def verdict(ok):
    return "meets target" if ok else "MISSES target"


def run_shape(shape, rzlc, luac, work, base_lines, missed):
    make_rzl, make_lua, pm_size = SHAPES[shape]
    counts = {}
    large_text = ""
    for label, lines in (("base", base_lines), ("8x", 8 * base_lines)):
        name = f"{shape[:4]}{label}"
        text = make_rzl(name, lines)
        (work / f"{name}.RZL").write_text(text)
        out_file = work / f"{name}.callgrind"
        output, status, n = callgrind([str(rzlc), "-pm", str(pm_size(text)), f"{name}.RZL"],
                                      work, out_file)
        check_clean(output, status, f"the {shape} {label} module")
        counts[label] = n
        print(f"  rzlc    {label:5} {text.count(chr(10)):7d} lines {len(text):9d} bytes {n:13,d} instructions")
        if label == "8x":
            large_text = text
            scanner = sum(inclusive_counts(out_file, SCANNER_FUNCTIONS).values())
    growth = counts["8x"] / counts["base"]
    if growth > TARGET_GROWTH:
        missed.append(f"{shape}: growth")
    per_byte = scanner / len(large_text)
    if per_byte > TARGET_SCANNER_PER_BYTE:
        missed.append(f"{shape}: scanner")
    if luac is not None:
        lua = make_lua("big", 8 * base_lines)
        (work / "big.lua").write_text(lua)
        output, status, n_lua = callgrind([luac, "-o", "big.luac", "big.lua"], work, work / "lua.callgrind")
        if status != 0:
            sys.exit(f"bench: luac5.4 refused the {shape} Lua program:\n{output}")
        print(f"  luac5.4 8x    {lua.count(chr(10)):7d} lines {len(lua):9d} bytes {n_lua:13,d} instructions")
        peer = counts["8x"] / n_lua
        if peer > TARGET_PEER_RATIO:
            missed.append(f"{shape}: peer")
        print(f"  rzlc / luac5.4: {peer:.3f} (target at most {TARGET_PEER_RATIO}: "
              f"{verdict(peer <= TARGET_PEER_RATIO)})")
    print(f"  scanner: {scanner:,d} instructions, {per_byte:.2f} per source byte "
          f"(target at most {TARGET_SCANNER_PER_BYTE:.0f}: {verdict(per_byte <= TARGET_SCANNER_PER_BYTE)})")
    print(f"  8x input / base input: {growth:.2f}x the instructions "
          f"(target at most {TARGET_GROWTH}x: {verdict(growth <= TARGET_GROWTH)})")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--rzlc", default=str(ROOT / "build" / "bin" / "rzlc"))
    ap.add_argument("--base-lines", type=int, default=3000,
                    help="lines of the base module; the large one has 8 times as many")
    ap.add_argument("--shape", choices=sorted(SHAPES), action="append",
                    help="measure only this shape (may be repeated)")
    ap.add_argument("--keep", help="write the generated files and callgrind outputs into this folder")
    ap.add_argument("--strict", action="store_true", help="exit with 1 when a target is missed")
    args = ap.parse_args()

    rzlc = pathlib.Path(args.rzlc).resolve()
    if not rzlc.is_file():
        sys.exit(f"bench: no compiler at {rzlc} (build it, or give --rzlc)")
    for tool in ("valgrind", "callgrind_annotate"):
        if shutil.which(tool) is None:
            sys.exit(f"bench: {tool} not found (apt-get install valgrind)")
    luac = shutil.which("luac5.4")
    work = pathlib.Path(args.keep) if args.keep else pathlib.Path(tempfile.mkdtemp(prefix="rzl-icount-"))
    work.mkdir(parents=True, exist_ok=True)
    missed = []
    try:
        print(f"rzlc: {rzlc}")
        if luac is None:
            print("luac5.4 not found (apt-get install lua5.4); no peer comparison")
        for shape in args.shape or list(SHAPES):
            print(f"\nshape {shape}:")
            run_shape(shape, rzlc, luac, work, args.base_lines, missed)
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    bench.finish(missed, args.strict)


if __name__ == "__main__":
    main()
