#!/usr/bin/env python3
"""The Windows executables under Wine, against the Linux build.

Every module the project has (examples, test fixtures, the module texts of
the tests, gathered by fuzz/extract_seeds.py) is compiled by the Linux rzlc
and by rzlc.exe under Wine, plainly, with a listing and in the gcc and JSON
formats; the exit status, standard output and error, the listing and the
object module must be the same (the object apart from the platform fields
of its header). rzlobj.exe must read each object as the Linux rzlobj does.
Then what only Windows has: the directory settings read from the current
user's Environment registry key before the process environment, paths
with drive letters, backslashes, blanks and Latin-1 names, CRLF sources,
and an object replaced where an older one stands.

usage: wine_test.py LINUX_BIN WINDOWS_BIN SOURCE_DIR WORK_DIR

Exit status 1 when anything differs; every difference is listed.
"""
import argparse
import concurrent.futures
import json
import os
import pathlib
import shutil
import subprocess
import sys

# Header fields that name the platform: its name (16 bytes) and the two
# version texts (9 bytes each), after the file's 4-byte length field.
PLATFORM_FIELDS = ((4 + 64, 16), (4 + 82, 9), (4 + 91, 9))
OPTION_SETS = ([], ["-l"], ["--diagnostics=gcc"], ["--diagnostics=json"])


class Wine:
    def __init__(self, work):
        self.exe = shutil.which("wine64") or shutil.which("wine") or "/usr/lib/wine/wine64"
        self.env = dict(os.environ)
        self.env.update(WINEPREFIX=str(work / "wineprefix"), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        self.env.pop("DISPLAY", None)
        self.env.pop("ZANTOR_ERM", None)

    def run(self, program, args, cwd, env=None, stdin=None):
        e = dict(self.env)
        e.update(env or {})
        return subprocess.run([self.exe, str(program)] + args, cwd=cwd, env=e, input=stdin,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)

    def start(self):
        """Sets the prefix up once (the first run takes seconds), its server kept
        running until stop(): left to itself it ends a few seconds after each
        program, and a program started just then fails."""
        pathlib.Path(self.env["WINEPREFIX"]).mkdir(parents=True, exist_ok=True)
        subprocess.run([self.server(), "-p900"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        subprocess.run([self.exe, "wineboot", "-i"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)

    @staticmethod
    def server():
        return shutil.which("wineserver") or "/usr/lib/wine/wineserver64"

    def stop(self):
        """Ends the prefix's server, which outlives the last program by a few seconds."""
        subprocess.run([self.server(), "-k"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=60)

    def reg(self, *args):
        subprocess.run([self.exe, "reg"] + list(args), env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)

    def winpath(self, path):
        return "Z:" + str(path).replace("/", "\\")


def native(program, args, cwd, env=None, stdin=None):
    e = dict(os.environ)
    e.pop("ZANTOR_ERM", None)
    e.update(env or {})
    return subprocess.run([str(program)] + args, cwd=cwd, env=e, input=stdin,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)


def without_platform(obj):
    data = bytearray(obj)
    for at, size in PLATFORM_FIELDS:
        data[at:at + size] = bytes(size)
    return bytes(data)


def without_platform_line(text):
    """rzlobj info names the platform, as a line or a JSON member."""
    if text.startswith(b"["):
        try:
            entries = json.loads(text)
        except ValueError:
            return text
        for e in entries:
            e.pop("platform", None)
        return json.dumps(entries, sort_keys=True).encode()
    return b"\n".join(line for line in text.splitlines() if not line.startswith(b"platform:"))


def normal(text):
    """Console output with the line ends of the Linux build: the Windows
    tools print through the C library's text mode, which writes CR LF."""
    return text.replace(b"\r\n", b"\n")


def text_mode(text):
    """What Windows' text mode makes of the Linux build's console output."""
    return text.replace(b"\n", b"\r\n")


def latin1_name(path):
    """A file's name as the Latin-1 text the compiler wrote it from."""
    raw = os.fsencode(path.name)
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw.decode("latin-1")


def on_disk(folder, name):
    """The file of `folder` whose latin1_name is `name`."""
    return next(p for p in folder.iterdir() if latin1_name(p) == name)


def first_difference(x, y):
    if isinstance(x, int) or isinstance(y, int):
        return f"{x} / {y}"
    n = next((i for i in range(min(len(x), len(y))) if x[i] != y[i]), min(len(x), len(y)))
    return f"at byte {n}: {x[max(0, n - 30):n + 30]!r} / {y[max(0, n - 30):n + 30]!r}"


def compare_all(wine, lin, win, root, work):
    """Every module, all in one run of each tool per way of compiling (a
    Wine start costs more than compiling a module). Of modules with the same
    name the last one's object stays, on both sides alike."""
    seeds = work / "seeds"
    subprocess.run([sys.executable, str(root / "fuzz" / "extract_seeds.py"), str(root), str(seeds)],
                   check=True, stdout=subprocess.DEVNULL)
    texts = {f"m{k:03d}.RZL": p.read_bytes() for k, p in enumerate(sorted(seeds.iterdir()))}
    sources = sorted(texts)
    diffs = []

    def one_way(k, opts):
        diffs = []
        tag = " ".join(opts) or "plain"
        a, b = work / f"linux{k}", work / f"windows{k}"
        for d in (a, b):
            d.mkdir()
            for name, data in texts.items():
                (d / name).write_bytes(data)
        ra = native(lin / "rzlc", opts + sources, a)
        rb = wine.run(win / "rzlc.exe", opts + sources, b)
        # Messages that name the program name it as it was started.
        own = (str(lin / "rzlc").encode(), b"rzlc")
        win_own = wine.winpath(win / "rzlc.exe").encode()
        win_names = ((win_own, b"rzlc"), (win_own.replace(b"\\", b"\\\\"), b"rzlc"))

        def named(text, names):
            for long_name, short in names:
                text = text.replace(long_name, short)
            return text
        for what, x, y in (("exit status", ra.returncode, rb.returncode),
                           ("stdout", text_mode(named(ra.stdout, [own])), named(rb.stdout, win_names)),
                           ("stderr", text_mode(named(ra.stderr, [own])), named(rb.stderr, win_names))):
            if x != y:
                diffs.append(f"{tag}: {what} differs: {first_difference(x, y)}")
        # A module name's Latin-1 letters name its object in the system's
        # code page on Windows, which Wine keeps as UTF-8 on disk: the same
        # name as the Linux build's Latin-1 bytes.
        fa = {latin1_name(p) for p in a.iterdir()} - set(sources)
        fb = {latin1_name(p) for p in b.iterdir()} - set(sources)
        if {f.lower() for f in fa} != {f.lower() for f in fb}:
            diffs.append(f"{tag}: files {sorted(fa ^ fb)} on one side only")
        # Windows file names ignore case: modules B and b share one object.
        folded = [f.lower() for f in fa]
        common = sorted(f for f in fa & fb if folded.count(f.lower()) == 1)
        objects = [f for f in common if f.endswith(".RZO")]
        for f in common:
            x, y = on_disk(a, f).read_bytes(), on_disk(b, f).read_bytes()
            if f.endswith(".RZO"):
                x, y = without_platform(x), without_platform(y)
            if x != y:
                diffs.append(f"{tag}: {f} differs: {first_difference(x, y)}")
        if k == 0:
            if len(objects) < 20:
                diffs.append(f"only {len(objects)} object modules were written")
            commands = [["info"] + objects, ["info", "--json"] + objects, ["check"] + objects]
            commands += [["dump", f] for f in objects[::max(1, len(objects) // 12)]]
            for cmd in commands:
                # Each side names its files as they stand on its disk.
                oa = native(lin / "rzlobj", [on_disk(a, w).name if w.endswith(".RZO") else w for w in cmd], a)
                ob = wine.run(win / "rzlobj.exe", [on_disk(b, w).name if w.endswith(".RZO") else w for w in cmd], b)
                x, y = without_platform_line(oa.stdout), without_platform_line(normal(ob.stdout))
                if (oa.returncode, x) != (ob.returncode, y):
                    diffs.append(f"rzlobj {' '.join(cmd[:2])}: differs: {oa.returncode} {ob.returncode} "
                                 f"{first_difference(x, y)}")
        return diffs

    # The ways run side by side, each in folders of its own.
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(OPTION_SETS)) as pool:
        for found in pool.map(lambda k: one_way(k, OPTION_SETS[k]), range(len(OPTION_SETS))):
            diffs.extend(found)
    return len(sources), diffs


GOOD = b'GEOMETRY MODULE good(FLOAT r := 10 > "Radius");\nVECTOR p;\nBEGINMODULE\n  p := VEC(0, 0, 0);\n' \
       b'  ARC_1POS(#1, p, r);\nENDMODULE\n'
BAD = b"MODULE bad();\nVECTOR p;\nBEGINMODULE\n  p := VEC(0, 0 0);\nENDMODULE\n"


def windows_only(wine, lin, win, root, work):
    diffs = []

    def check(cond, what):
        if not cond:
            diffs.append(what)

    # Directory settings: the per-user registry value first, then the
    # process environment, then the folder beside the executables.
    erm_user, erm_env = work / "erm user", work / "erm-env"
    standard = (root / "erm" / "AN.ERM").read_bytes()
    for folder, word in ((erm_user, b"FROM-THE-REGISTRY"), (erm_env, b"FROM-THE-ENVIRONMENT")):
        folder.mkdir(parents=True, exist_ok=True)
        lines = [word + b" %s" if line.startswith(b"    917 ") else line for line in standard.split(b"\n")]
        (folder / "AN.ERM").write_bytes(b"\n".join(lines).replace(word + b" %s", b"    917 2 " + word + b" %s"))
    d = work / "settings"
    d.mkdir(exist_ok=True)
    (d / "bad.RZL").write_bytes(BAD)
    key = "HKCU\\Environment"
    wine.reg("add", key, "/v", "ZANTOR_ERM", "/d", wine.winpath(erm_user), "/f")
    try:
        r = wine.run(win / "rzlc.exe", ["bad.RZL"], d, env={"ZANTOR_ERM": wine.winpath(erm_env)})
        check(b"FROM-THE-REGISTRY" in r.stdout, f"the registry setting does not win: {r.stdout!r}")
        r = wine.run(win / "rzlc.exe", ["bad.RZL"], d)
        check(b"FROM-THE-REGISTRY" in r.stdout, f"the registry setting alone is not used: {r.stdout!r}")
    finally:
        wine.reg("delete", key, "/v", "ZANTOR_ERM", "/f")
    r = wine.run(win / "rzlc.exe", ["bad.RZL"], d, env={"ZANTOR_ERM": wine.winpath(erm_env)})
    check(b"FROM-THE-ENVIRONMENT" in r.stdout, f"the process environment is not used: {r.stdout!r}")
    r = wine.run(win / "rzlc.exe", ["bad.RZL"], d)
    n = native(lin / "rzlc", ["bad.RZL"], d)
    check(r.stdout == text_mode(n.stdout) and r.returncode == n.returncode == 1,
          f"without settings the message file beside the executables is not used: {r.stdout!r}")

    # Paths: a drive letter, backslashes, blanks and a Latin-1 name.
    odd = work / "Mappe mit Leerzeichen" / "Unterordner"
    odd.mkdir(parents=True, exist_ok=True)
    latin1_name = "Müller.RZL"
    (odd / latin1_name).write_bytes(GOOD.replace(b"good", b"mueller"))
    out = work / "Ausgabe Ordner"
    out.mkdir(exist_ok=True)
    r = wine.run(win / "rzlc.exe", [wine.winpath(odd / latin1_name)], out)
    check(r.returncode == 0 and (out / "mueller.RZO").is_file(),
          f"a drive-letter path with blanks and a Latin-1 name: {r.returncode} {r.stdout!r}")

    # CRLF sources: the same object and the same positions as LF ones.
    crlf = work / "crlf"
    crlf.mkdir(exist_ok=True)
    (crlf / "good.RZL").write_bytes(GOOD.replace(b"\n", b"\r\n"))
    (crlf / "bad.RZL").write_bytes(BAD.replace(b"\n", b"\r\n"))
    lf = work / "lf"
    lf.mkdir(exist_ok=True)
    (lf / "good.RZL").write_bytes(GOOD)
    (lf / "bad.RZL").write_bytes(BAD)
    rw = wine.run(win / "rzlc.exe", ["--diagnostics=gcc", "good.RZL", "bad.RZL"], crlf)
    rl = native(lin / "rzlc", ["--diagnostics=gcc", "good.RZL", "bad.RZL"], lf)
    check(rw.returncode == rl.returncode == 1 and rw.stderr == text_mode(rl.stderr),
          f"CRLF diagnostics differ: {rw.stderr!r} / {rl.stderr!r}")
    check(without_platform((crlf / "good.RZO").read_bytes()) == without_platform((lf / "good.RZO").read_bytes()),
          "a CRLF source gives another object")

    # An object replaced where an older one stands (Windows refuses a plain
    # rename over an existing file).
    (crlf / "good.RZL").write_bytes(GOOD.replace(b":= 10", b":= 12"))
    before = (crlf / "good.RZO").read_bytes()
    r = wine.run(win / "rzlc.exe", ["good.RZL"], crlf)
    after = (crlf / "good.RZO").read_bytes() if (crlf / "good.RZO").exists() else b""
    check(r.returncode == 0 and after and after != before, f"the older object is not replaced: {r.stdout!r}")
    check(not [p for p in crlf.iterdir() if p.name not in
               ("good.RZL", "bad.RZL", "good.RZO")], f"left behind: {sorted(p.name for p in crlf.iterdir())}")

    # The version line, and the tools' --version.
    for tool in ("rzlc", "rzlobj", "rzl-lsp"):
        a = native(lin / tool, ["--version"], work)
        b = wine.run(win / f"{tool}.exe", ["--version"], work)
        check((a.returncode, a.stdout) == (b.returncode, normal(b.stdout)) and a.stdout,
              f"{tool} --version: {a.stdout!r} / {b.stdout!r}")
    return diffs


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("linux_bin", type=pathlib.Path)
    ap.add_argument("windows_bin", type=pathlib.Path)
    ap.add_argument("source_dir", type=pathlib.Path)
    ap.add_argument("work", type=pathlib.Path)
    a = ap.parse_args()
    work = a.work.resolve()
    wine = Wine(work)
    if work.exists():
        wine.stop()
        shutil.rmtree(work)
    work.mkdir(parents=True)
    wine.start()
    try:
        lin, win, root = a.linux_bin.resolve(), a.windows_bin.resolve(), a.source_dir.resolve()
        diffs = windows_only(wine, lin, win, root, work)
        count, more = compare_all(wine, lin, win, root, work)
        diffs += more
        for d in diffs[:40]:
            print(d)
        print(f"wine: {count} modules compiled in {len(OPTION_SETS)} ways by both builds, "
              f"{len(diffs)} difference{'s' if len(diffs) != 1 else ''}")
    finally:
        wine.stop()
    return 1 if diffs else 0


if __name__ == "__main__":
    sys.exit(main())
