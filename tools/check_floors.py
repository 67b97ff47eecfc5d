#!/usr/bin/env python3
"""Checks that every #include between the folders of src/ runs downward.

The source tree is a house of floors. A file may include headers of its own
folder and of folders on lower floors; an include that runs upward, or
sideways to another folder of the same floor, is refused. The front ends
are thin: none of them reads the compiler's inner subsystems (program
memory, the scanner, the symbol table) except rzlobj (and the playground,
which runs rzlobj info), which reads object modules through them, nor through the headers it includes: a door's
header that includes the scanner's leaks it to every front end that
includes the door's. Every folder of src/ must have its floor below.

usage: tools/check_floors.py [ROOT]   (ROOT: the project, default: this file's)

Lists each refused include as FILE:LINE: message and exits 1 when there is
any, 0 otherwise.
"""
import pathlib
import re
import sys

# From the ground up; folders on one line share a floor.
FLOORS = [
    ("base", ["base"]),          # status codes, memory, system data, encoding, big stack, version
    ("lang", ["lang"]),          # language facts without program memory
    ("diag", ["diag"]),          # error log, message file, listing
    ("scanner", ["scanner"]),    # source input, tokens
    ("pm", ["pm"]),              # program memory, nodes, object reader and writer
    ("symtab", ["symtab"]),      # entries, scopes, descriptors, the built-in scope
    ("eval", ["eval"]),          # values' arithmetic, folding, compile-time functions
    ("analyser", ["analyser", "describe", "dump"]),
    ("the door", ["compile"]),   # compile_start, the compile call
    ("front ends", ["rzlc", "lsp", "objtool", "fmt", "gen"]),
    ("the browser", ["playground"]),  # rzlc and rzlobj info as calls of the page's worker
]

# Folders no front end includes, and the front ends that may all the same.
INNER = {"pm", "scanner", "symtab"}
READS_OBJECTS = {"objtool", "playground"}  # the playground runs rzlobj info in the page
FRONT_ENDS = set(FLOORS[-2][1]) | set(FLOORS[-1][1])

INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_]+)/[^"]+"')
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".inc"}


def floor_of():
    floors = {}
    for level, (_, folders) in enumerate(FLOORS):
        for folder in folders:
            floors[folder] = level
    return floors


def includes_of(path):
    """The project includes of a file, each as (line, "folder/file")."""
    text = path.read_text(encoding="utf-8", errors="replace")
    found = []
    for number, line in enumerate(text.splitlines(), 1):
        m = INCLUDE.match(line)
        if m:
            found.append((number, line.split('"')[1]))
    return found


def inner_reached(src, header, seen):
    """The chain of headers from `header` (a "folder/file" path) to the first
    header of an inner folder it includes, directly or through others;
    None when it reaches none."""
    if header in seen:
        return seen[header]
    seen[header] = None  # a cycle reaches nothing new
    path = src / header
    if not path.is_file():
        return None
    for _, there in includes_of(path):
        if there.split("/")[0] in INNER:
            seen[header] = [header, there]
            return seen[header]
        chain = inner_reached(src, there, seen)
        if chain:
            seen[header] = [header] + chain
            return seen[header]
    return None


def check(root):
    """The refused includes under root/src, each as (path, line, message)."""
    floors = floor_of()
    src = pathlib.Path(root) / "src"
    problems = []
    reached = {}
    folders = sorted(p for p in src.iterdir() if p.is_dir()) if src.is_dir() else []
    for folder in folders:
        if folder.name not in floors:
            problems.append((folder.relative_to(root), 0, f"folder '{folder.name}' has no floor: add it to FLOORS in tools/check_floors.py"))
    for path in sorted(src.rglob("*")) if src.is_dir() else []:
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        here = path.relative_to(src).parts[0]
        if here not in floors:
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            there = m.group(1)
            if there == here:
                continue
            where = path.relative_to(root)
            if there not in floors:
                problems.append((where, number, f"includes '{there}/', which is no folder of src"))
            elif floors[there] > floors[here]:
                problems.append((where, number, f"runs upward: {here} ({FLOORS[floors[here]][0]}) includes {there}/ ({FLOORS[floors[there]][0]})"))
            elif floors[there] == floors[here]:
                problems.append((where, number, f"runs sideways: {here} and {there} share the floor {FLOORS[floors[here]][0]}"))
            elif here in FRONT_ENDS and there in INNER and here not in READS_OBJECTS:
                problems.append((where, number, f"front end {here} reaches past the door into {there}/"))
            elif here in FRONT_ENDS and here not in READS_OBJECTS:
                chain = inner_reached(src, line.split('"')[1], reached)
                if chain:
                    problems.append((where, number, f"front end {here} reaches past the door through "
                                     + " -> ".join(chain)))
    cmake = pathlib.Path(root) / "CMakeLists.txt"
    if cmake.is_file():
        for number, line in enumerate(cmake.read_text(encoding="utf-8").splitlines(), 1):
            if "LINK_INTERFACE_MULTIPLICITY" in line and not line.lstrip().startswith("#"):
                problems.append((cmake.relative_to(root), number, "libraries linked in a cycle (LINK_INTERFACE_MULTIPLICITY)"))
    return problems


def main(argv):
    root = pathlib.Path(argv[1]) if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    problems = check(root)
    for path, line, message in problems:
        print(f"{path}:{line}: {message}")
    sys.stdout.flush()
    if problems:
        print(f"{len(problems)} include(s) against the floors", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
