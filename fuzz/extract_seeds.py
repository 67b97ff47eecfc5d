#!/usr/bin/env python3
"""Gathers the compile target's seed corpus into one folder.

Seeds: the example modules, every .RZL fixture of the tests, the
hand-written seeds of fuzz/seeds/compile, and the module texts written as
C++ string literals in the tests (adjacent literals joined; a text without
a module head is wrapped into a small module, so statement snippets count
too).

usage: extract_seeds.py SOURCE_DIR OUT_DIR
"""
import ast
import hashlib
import pathlib
import re
import sys

LITERAL = re.compile(r'"(?:[^"\\\n]|\\.)*"')
HEAD = ("MODULE t();\nINT i, k(3); FLOAT f; STRING s*10; VECTOR p; REF r;\n"
        "CONSTANT INT c = 3;\nBEGINMODULE\n")


def joined_literals(text):
    """Runs of adjacent C++ string literals, each run joined and unescaped."""
    runs, current, last_end = [], [], None
    for m in LITERAL.finditer(text):
        between = text[last_end:m.start()] if last_end is not None else None
        if current and between is not None and between.strip() == "":
            current.append(m.group(0))
        else:
            if current:
                runs.append(current)
            current = [m.group(0)]
        last_end = m.end()
    if current:
        runs.append(current)
    for run in runs:
        try:
            yield "".join(ast.literal_eval(lit) for lit in run)
        except (ValueError, SyntaxError):
            continue


def as_seed(text):
    if "MODULE" in text.upper():
        return text
    if ":=" in text or ";" in text:
        return HEAD + text + ("\n" if not text.endswith("\n") else "") + "ENDMODULE\n"
    return None


def main():
    src, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    seeds = []
    for pattern in ("examples/*.RZL", "tests/**/*.RZL", "fuzz/seeds/compile/*"):
        seeds += [p.read_bytes() for p in sorted(src.glob(pattern))]
    for cpp in sorted(src.glob("tests/**/*.cpp")):
        for text in joined_literals(cpp.read_text(errors="replace")):
            seed = as_seed(text)
            if seed and len(seed) > 8:
                seeds.append(seed.encode("latin-1", errors="replace"))
    for seed in seeds:
        name = hashlib.sha1(seed).hexdigest()[:16]
        (out / name).write_bytes(seed)
    print(f"{len(set(seeds))} seeds in {out}")


if __name__ == "__main__":
    main()
