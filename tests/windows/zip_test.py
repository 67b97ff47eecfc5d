#!/usr/bin/env python3
"""The Windows zip as a user meets it: made by tools/windows-zip.sh from the
Windows build, unpacked into a folder with a blank in its name, its files
checked, and its executables run under Wine on a module with errors and on
one without, against the Linux build: the same report, exit status and
object module (apart from the header's platform fields). The executables
must need no DLL beyond those every Windows has.

usage: zip_test.py LINUX_BUILD WINDOWS_BUILD SOURCE_DIR WORK_DIR
"""
import pathlib
import shutil
import subprocess
import sys
import zipfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import wine_test  # noqa: E402

SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "advapi32.dll", "user32.dll", "shell32.dll", "ws2_32.dll",
               "ntdll.dll", "bcrypt.dll", "ole32.dll"}


def main():
    linux_build, windows_build, root, work = (pathlib.Path(p).resolve() for p in sys.argv[1:5])
    wine = wine_test.Wine(work)
    if work.exists():
        wine.stop()
        shutil.rmtree(work)
    work.mkdir(parents=True)
    problems = []

    def check(cond, what):
        if not cond:
            problems.append(what)

    vsix = linux_build / "editors" / "rzl.vsix"
    made = subprocess.run(["bash", str(root / "tools" / "windows-zip.sh"), str(windows_build), str(work)]
                          + ([str(vsix)] if vsix.exists() else []),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if made.returncode != 0:
        print(made.stderr)
        print("FAIL: tools/windows-zip.sh")
        return 1
    zip_path = pathlib.Path(made.stdout.strip().splitlines()[-1])
    version = subprocess.run([str(linux_build / "bin" / "rzlc"), "--version"], stdout=subprocess.PIPE,
                             text=True).stdout.split()[-1]
    check(zip_path.name == f"rzlc-{version}-windows-x86_64.zip", f"zip named {zip_path.name}")
    top = f"rzlc-{version}-windows-x86_64/"
    with zipfile.ZipFile(zip_path) as z:
        names = set(z.namelist())
        check(all(n.startswith(top) for n in names), "files outside the zip's one folder")
        expected = ["bin/rzlc.exe", "bin/rzlobj.exe", "bin/rzl-lsp.exe", "bin/rzlfmt.exe", "share/zantor/erm/AN.ERM",
                    "share/doc/rzlc/README.md", "share/doc/rzlc/copyright", "share/doc/rzlc/docs/guide.md",
                    "share/doc/rzlc/docs/lsp.md", "share/doc/rzlc/docs/editors.md",
                    "share/doc/rzlc/docs/rzlc-diagnostics.schema.json", "share/doc/rzlc/examples/arc1.RZL",
                    "share/doc/rzlc/man/rzlc.txt", "share/doc/rzlc/man/rzlobj.txt", "share/doc/rzlc/man/rzl-lsp.txt",
                    "share/doc/rzlc/man/rzlfmt.txt",
                    "share/vim/addons/syntax/rzl.vim", "share/vim/addons/lua/rzl/lsp.lua"]
        if vsix.exists():
            expected.append("share/rzlc/editors/rzl.vsix")
        for f in expected:
            check(top + f in names, f"the zip lacks {f}")
        check(not any(n.endswith(".dll") for n in names), "a DLL in the zip")
        unpacked = work / "Program Files" / "unpacked"
        z.extractall(unpacked)
    home = unpacked / top.rstrip("/")
    man = home / "share" / "doc" / "rzlc" / "man" / "rzlc.txt"
    if man.exists():
        text = man.read_bytes()
        check(b"\x08" not in text and b"\x1b[" not in text and b"NAME" in text, "rzlc.txt is no plain text")

    objdump = shutil.which("x86_64-w64-mingw32-objdump")
    for exe in sorted((home / "bin").glob("*.exe")):
        if objdump:
            dump = subprocess.run([objdump, "-p", str(exe)], stdout=subprocess.PIPE, text=True).stdout
            dlls = {line.split(":", 1)[1].strip().lower() for line in dump.splitlines() if "DLL Name:" in line}
            check(dlls <= SYSTEM_DLLS, f"{exe.name} needs {sorted(dlls - SYSTEM_DLLS)}")

    wine.start()
    try:
        run_dir = work / "modules"
        run_dir.mkdir()
        (run_dir / "good.RZL").write_bytes(wine_test.GOOD)
        (run_dir / "bad.RZL").write_bytes(wine_test.BAD)
        linux_dir = work / "linux"
        shutil.copytree(run_dir, linux_dir)
        for module, status in (("good", 0), ("bad", 1)):
            for opts in ([], ["--diagnostics=gcc"]):
                w = wine.run(home / "bin" / "rzlc.exe", opts + [f"{module}.RZL"], run_dir)
                n = wine_test.native(linux_build / "bin" / "rzlc", opts + [f"{module}.RZL"], linux_dir)
                check(w.returncode == n.returncode == status, f"{module} {opts}: exit {w.returncode}, Linux {n.returncode}")
                check(w.stdout == wine_test.text_mode(n.stdout) and w.stderr == wine_test.text_mode(n.stderr),
                      f"{module} {opts}: the report differs: {w.stdout!r} {w.stderr!r}")
        obj_w, obj_n = run_dir / "good.RZO", linux_dir / "good.RZO"
        check(obj_w.exists() and obj_n.exists() and
              wine_test.without_platform(obj_w.read_bytes()) == wine_test.without_platform(obj_n.read_bytes()),
              "the object module differs from the Linux build's")
        check(not (run_dir / "bad.RZO").exists(), "an object for the module with errors")
        r = wine.run(home / "bin" / "rzlobj.exe", ["check", "good.RZO"], run_dir)
        check(r.returncode == 0 and b"sound" in r.stdout, f"rzlobj check: {r.returncode} {r.stdout!r}")
        for tool in ("rzlc", "rzlobj", "rzl-lsp", "rzlfmt"):
            r = wine.run(home / "bin" / f"{tool}.exe", ["--version"], run_dir)
            check(wine_test.normal(r.stdout) == f"ZANTOR {version}\n".encode(), f"{tool}.exe --version: {r.stdout!r}")
    finally:
        wine.stop()
    for p in problems:
        print("FAIL:", p)
    print(f"zip: {zip_path.name}: {len(problems)} problem{'s' if len(problems) != 1 else ''}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
