#!/usr/bin/env python3
"""Benchmark of rzl-lsp on the 24,000-line module of bench.py.

Measures, against the time rzlc takes to compile the same file from the
command line (median of several runs), from the moment a message is ready
to write to the moment the last byte of the answer has been read: the
server's work and the pipe's, not the time this script's JSON decoder then
takes over a large answer (shown apart, for the answers over 100 KB):

  * open -> published diagnostics          target: at most 1.5 x rzlc
  * one-character edit -> republished ones target: at most 1.5 x rzlc
  * hover, completion, definition, signature help, references, document
    highlight, selection ranges, prepareRename and rename at positions
    spread over the module, the outline (asked anew after an edit, and
    again for the same text), folding ranges and semantic tokens of a
    range of 100 lines (median and slowest)  target: at most 0.1 x rzlc
  * semantic tokens of the whole module    target: at most 0.5 x rzlc
  * resident memory over 1,000 edits       target: flat (the last 500
    edits add less than 10% to the RSS after the first 500)
  * across a library of 2,000 generated modules (library_bench.py's), with
    the large module among them placing 500 of them: inlay hints of 100
    lines and of the whole module, workspace symbols (once the library has
    been read: the first request, which reads it, is shown apart; and the
    first of a server left idle for two seconds, which reads it meanwhile)
                                           target: at most 0.1 x rzlc

usage: bench/lsp_bench.py [--build DIR] [--lines N] [--runs N] [--edits N] [--library-modules N] [--strict]

--build is a build folder holding bin/rzlc and bin/rzl-lsp (default: build,
the default Release build). With --strict the exit status is 1 when a target
is missed.
"""
import argparse
import gc
import json
import os
import pathlib
import select
import statistics
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import bench  # noqa: E402  (the module generator and rzlc's timing)
import library_bench  # noqa: E402  (the library generator)

TARGET_DIAGNOSTICS = 1.5
TARGET_QUERY = 0.1
TARGET_SEMANTIC_TOKENS = 0.5
TARGET_RSS_GROWTH = 0.10


class Server:
    """rzl-lsp behind pipes."""

    def __init__(self, binary):
        self.p = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        # Bytes read go into one buffer kept from message to message (its
        # pages already touched), straight from the pipe: a fresh megabyte
        # for each read and a growing copy of them cost this script about
        # half a millisecond per megabyte, counted as the server's.
        self.buf = bytearray(1 << 22)
        self.view = memoryview(self.buf)
        self.have = 0        # bytes in buf
        self.next_id = 1
        self.arrived = 0.0   # when the last message read had come in whole
        self.decoded = 0.0   # how long decoding it took
        self.size = 0        # its body's bytes

    @staticmethod
    def framed(msg):
        body = json.dumps(msg).encode()
        return b"Content-Length: %d\r\n\r\n" % len(body) + body

    def write(self, framed):
        self.p.stdin.write(framed)
        self.p.stdin.flush()

    def send(self, msg):
        self.write(self.framed(msg))

    def read(self, timeout=120):
        end = time.perf_counter() + timeout
        fd = self.p.stdout.fileno()
        while True:
            h = self.buf.find(b"\r\n\r\n", 0, self.have)
            if h >= 0:
                length = int(self.buf[:h].split(b":")[1])
                whole = h + 4 + length
                if self.have >= whole:
                    self.arrived = time.perf_counter()
                    body = bytes(self.view[h + 4:whole])
                    self.buf[:self.have - whole] = bytes(self.view[whole:self.have])
                    self.have -= whole
                    message = json.loads(body)
                    self.decoded = time.perf_counter() - self.arrived
                    self.size = length
                    return message
                if whole > len(self.buf):
                    self.view.release()
                    self.buf.extend(bytes(whole - len(self.buf)))
                    self.view = memoryview(self.buf)
            left = end - time.perf_counter()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                raise TimeoutError("rzl-lsp did not answer")
            n = os.readv(fd, [self.view[self.have:]])
            if not n:
                raise EOFError("rzl-lsp ended")
            self.have += n

    def request(self, method, params):
        rid = self.next_id
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": rid, "method": method, "params": params})
        while True:
            m = self.read()
            if m.get("id") == rid:
                return m

    def notify(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})

    def diagnostics(self, uri, version):
        while True:
            m = self.read()
            if m.get("method") == "textDocument/publishDiagnostics":
                p = m["params"]
                if p["uri"] == uri and p.get("version") == version:
                    return p["diagnostics"]

    def rss_kb(self):
        with open(f"/proc/{self.p.pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def close(self):
        try:
            self.request("shutdown", None)
            self.notify("exit", None)
            self.p.wait(10)
        except Exception:
            self.p.kill()


def median_ms(values):
    return statistics.median(values) * 1000


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=str(HERE.parent / "build"))
    ap.add_argument("--lines", type=int, default=24000)
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--edits", type=int, default=1000)
    ap.add_argument("--library-modules", type=int, default=2000)
    ap.add_argument("--strict", action="store_true")
    args = ap.parse_args()
    # The answers decoded hold no cycles, so reference counting frees them;
    # the cycle collector would only stop the clock of whichever request it
    # happens to run in (after a large answer, for a millisecond or more).
    gc.disable()
    rzlc = os.path.abspath(os.path.join(args.build, "bin", "rzlc"))
    lsp = os.path.abspath(os.path.join(args.build, "bin", "rzl-lsp"))

    text = bench.rzl_module("big", args.lines)
    lines = text.splitlines()
    with tempfile.TemporaryDirectory() as tmp:
        pathlib.Path(tmp, "big.RZL").write_text(text, encoding="latin-1")
        run = bench.measure([rzlc, f"-pm{bench.pm_size_for(text)}", "big.RZL"], tmp, args.runs)
        bench.check_compiled(run, 1, "rzlc on the large module")
    base = run.wall
    print(f"module: {len(lines)} lines, {len(text)} bytes")
    print(f"rzlc from the command line: {base * 1000:8.1f} ms (median of {args.runs})")

    s = Server(lsp)
    s.request("initialize", {"processId": None, "capabilities": {}})
    s.notify("initialized", {})
    uri = "file:///bench/big.RZL"
    version = 0
    opens = []
    for _ in range(args.runs):
        version += 1
        # The clock starts when the message is ready to go, as rzlc's starts
        # with its source file written.
        message = s.framed({"jsonrpc": "2.0", "method": "textDocument/didOpen",
                            "params": {"textDocument": {"uri": uri, "languageId": "rzl", "version": version, "text": text}}})
        start = time.perf_counter()
        s.write(message)
        d = s.diagnostics(uri, version)
        opens.append(s.arrived - start)
        if d:
            sys.exit(f"lsp_bench: the large module has diagnostics: {d[:3]}")

    # A one-character edit: a blank inserted at the start of a body line,
    # then taken out again.
    body_line = next(i for i, l in enumerate(lines) if l.startswith("BEGINMODULE")) + 1
    def edit(k):
        nonlocal version
        version += 1
        line = body_line + (k // 2) % 1000
        if k % 2 == 0:
            change = {"range": {"start": {"line": line, "character": 0}, "end": {"line": line, "character": 0}}, "text": " "}
        else:
            change = {"range": {"start": {"line": line, "character": 0}, "end": {"line": line, "character": 1}}, "text": ""}
        message = s.framed({"jsonrpc": "2.0", "method": "textDocument/didChange",
                            "params": {"textDocument": {"uri": uri, "version": version}, "contentChanges": [change]}})
        start = time.perf_counter()
        s.write(message)
        s.diagnostics(uri, version)
        return s.arrived - start
    edits = [edit(k) for k in range(args.runs * 2)]

    # Queries at positions spread over the module: on a name, in a call.
    queries = {"hover": [], "completion": [], "definition": []}
    for k in range(60):
        line = body_line + (k * 397) % (len(lines) - body_line - 2)
        col = max(0, min(len(lines[line]) - 1, 3 + k % 9))
        for method in queries:
            start = time.perf_counter()
            r = s.request(f"textDocument/{method}", {"textDocument": {"uri": uri}, "position": {"line": line, "character": col}})
            queries[method].append(s.arrived - start)
            if "error" in r:
                sys.exit(f"lsp_bench: {method} failed: {r['error']}")

    positional = {"signatureHelp": "signatureHelp", "references": "references",
                  "documentHighlight": "documentHighlight", "prepareRename": "prepareRename"}
    for method in positional:
        queries[method] = []
    queries["selectionRange"] = []
    queries["rename"] = []
    for k in range(60):
        line = body_line + (k * 397) % (len(lines) - body_line - 2)
        col = max(0, min(len(lines[line]) - 1, 3 + k % 9))
        where = {"textDocument": {"uri": uri}, "position": {"line": line, "character": col}}
        extra = {"references": {"context": {"includeDeclaration": True}}}
        for method in positional:
            start = time.perf_counter()
            r = s.request(f"textDocument/{method}", {**where, **extra.get(method, {})})
            queries[method].append(s.arrived - start)
            if "error" in r and method != "prepareRename":
                sys.exit(f"lsp_bench: {method} failed: {r['error']}")
        start = time.perf_counter()
        s.request("textDocument/selectionRange", {"textDocument": {"uri": uri}, "positions": [where["position"]]})
        queries["selectionRange"].append(s.arrived - start)
        # A name that is certainly free: refused or done, the work is the same.
        start = time.perf_counter()
        s.request("textDocument/rename", {**where, "newName": f"zz{k}"})
        queries["rename"].append(s.arrived - start)

    # Requests about the whole text: the outline after an edit (made anew)
    # and again (sent as it was), folding, semantic tokens of all of it and
    # of 100 lines.
    whole = {"documentSymbol (new text)": [], "documentSymbol (same text)": [], "foldingRange": [],
             "semanticTokens/range": []}
    semantic_full = []
    decoding = {}  # method: (bytes, decode times) of its answer
    def note_decode(method):
        decoding.setdefault(method, (s.size, []))[1].append(s.decoded)
    doc = {"textDocument": {"uri": uri}}
    for k in range(args.runs):
        edit(k)
        start = time.perf_counter()
        s.request("textDocument/documentSymbol", doc)
        whole["documentSymbol (new text)"].append(s.arrived - start)
        note_decode("documentSymbol")
        start = time.perf_counter()
        s.request("textDocument/documentSymbol", doc)
        whole["documentSymbol (same text)"].append(s.arrived - start)
        for method in ("foldingRange",):
            start = time.perf_counter()
            s.request(f"textDocument/{method}", doc)
            whole[method].append(s.arrived - start)
            note_decode(method)
        first = body_line + (k * 3001) % (len(lines) - body_line - 100)
        start = time.perf_counter()
        s.request("textDocument/semanticTokens/range",
                  {**doc, "range": {"start": {"line": first, "character": 0}, "end": {"line": first + 100, "character": 0}}})
        whole["semanticTokens/range"].append(s.arrived - start)
        start = time.perf_counter()
        s.request("textDocument/semanticTokens/full", doc)
        semantic_full.append(s.arrived - start)
        note_decode("semanticTokens/full")

    # Memory over many edits.
    rss = []
    for k in range(args.edits):
        edit(k)
        if k + 1 in (args.edits // 2, args.edits):
            rss.append(s.rss_kb())
    s.close()

    ok = True
    def report(what, seconds, limit):
        nonlocal ok
        ratio = seconds / base
        met = ratio <= limit
        ok &= met
        print(f"{what:34s} {seconds * 1000:8.1f} ms  {ratio:5.2f} x rzlc  (target <= {limit}) {'ok' if met else 'MISSED'}")
    report("open -> diagnostics", statistics.median(opens), TARGET_DIAGNOSTICS)
    report("edit -> diagnostics", statistics.median(edits), TARGET_DIAGNOSTICS)
    for method, times in queries.items():
        report(f"{method} (median)", statistics.median(times), TARGET_QUERY)
        report(f"{method} (slowest)", max(times), TARGET_QUERY)
    for what, times in whole.items():
        report(f"{what} (median)", statistics.median(times), TARGET_QUERY)
    report("semanticTokens/full (median)", statistics.median(semantic_full), TARGET_SEMANTIC_TOKENS)
    for method, (size, times) in decoding.items():
        if size > 100_000:
            print(f"  (not counted: this script's json.loads of the {size / 1e6:.2f} MB answer of {method}:"
                  f" {median_ms(times):.1f} ms)")
    growth = (rss[1] - rss[0]) / rss[0] if len(rss) == 2 and rss[0] else 0.0
    flat = growth < TARGET_RSS_GROWTH
    ok &= flat
    print(f"RSS after {args.edits // 2} / {args.edits} edits: {rss[0] / 1024:.1f} / {rss[1] / 1024:.1f} MB"
          f"  growth {growth * 100:+.1f}% (target < {TARGET_RSS_GROWTH * 100:.0f}%) {'ok' if flat else 'MISSED'}")
    for what, seconds, limit in library_figures(lsp, text, args):
        if limit is None:
            print(f"{what:34s} {seconds * 1000:8.1f} ms  {seconds / base:5.2f} x rzlc")
        else:
            report(what, seconds, limit)
    if args.strict and not ok:
        sys.exit(1)


def placing_module(text, modules):
    """The large module with a PART call of one of the library's modules
    after every few blocks, arguments of the types their parameters take."""
    out, k = [], 0
    ident = 20000
    for line in text.splitlines():
        out.append(line)
        if line.startswith("  ARC_1POS(") and k < 500:
            j = (k * 37) % modules
            out.append(f'  PART(#{ident}, {library_bench.module_name(j)}(i0, f1 * 2, "part", n0));')
            ident += 1
            k += 1
    return "\n".join(out) + "\n"


def library_figures(lsp, text, args):
    """(what, seconds, limit) of the requests across a library."""
    figures = []
    with tempfile.TemporaryDirectory() as tmp:
        rng = library_bench.random.Random(24)
        lib = pathlib.Path(tmp, "lib")
        n = args.library_modules
        for k in range(n):
            folder = lib / library_bench.folder_of(k)
            folder.mkdir(parents=True, exist_ok=True)
            (folder / library_bench.file_name(k)).write_text(library_bench.module_source(k, n, rng), encoding="latin-1")
        big = placing_module(text, n)
        pathlib.Path(lib, "big.RZL").write_text(big, encoding="latin-1")
        lines = big.splitlines()
        s = Server(lsp)
        s.request("initialize", {"processId": None, "rootUri": pathlib.Path(lib).as_uri(), "capabilities": {},
                                 "initializationOptions": {"inlayHintDefaults": True}})
        s.notify("initialized", {})
        uri = pathlib.Path(lib, "big.RZL").as_uri()
        s.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "rzl", "version": 1, "text": big}})
        d = s.diagnostics(uri, 1)
        if any(x.get("severity") == 1 for x in d):
            sys.exit(f"lsp_bench: the placing module has errors: {d[:3]}")
        doc = {"textDocument": {"uri": uri}}
        hints, counted = [], 0
        for k in range(60):
            first = (k * 397) % (len(lines) - 100)
            start = time.perf_counter()
            r = s.request("textDocument/inlayHint", {**doc, "range": {"start": {"line": first, "character": 0},
                                                                   "end": {"line": first + 100, "character": 0}}})
            hints.append(s.arrived - start)
            counted += len(r.get("result") or [])
        if counted == 0:
            sys.exit("lsp_bench: no inlay hints in the placing module")
        figures.append(("inlayHint, 100 lines (median)", statistics.median(hints), TARGET_QUERY))
        figures.append(("inlayHint, 100 lines (slowest)", max(hints), TARGET_QUERY))
        whole = []
        for _ in range(args.runs):
            start = time.perf_counter()
            r = s.request("textDocument/inlayHint", {**doc, "range": {"start": {"line": 0, "character": 0},
                                                                   "end": {"line": len(lines), "character": 0}}})
            whole.append(s.arrived - start)
        if len(r.get("result") or []) < 2000:
            sys.exit(f"lsp_bench: too few inlay hints in the whole module: {len(r.get('result') or [])}")
        figures.append(("inlayHint, whole module (median)", statistics.median(whole), TARGET_QUERY))
        figures.append((f"  (not counted: json.loads of its {s.size / 1e6:.2f} MB)", s.decoded, None))
        start = time.perf_counter()
        r = s.request("workspace/symbol", {"query": "m0001"})
        figures.append((f"workspace/symbol, first ({n} read)", s.arrived - start, None))
        if not r.get("result"):
            sys.exit(f"lsp_bench: workspace/symbol found nothing: {r}")
        symbols = []
        for k in range(30):
            start = time.perf_counter()
            s.request("workspace/symbol", {"query": ["m1", "len", f"m{k:02d}", "sds", ""][k % 5]})
            symbols.append(s.arrived - start)
        figures.append(("workspace/symbol (median)", statistics.median(symbols), TARGET_QUERY))
        figures.append(("workspace/symbol (slowest)", max(symbols), TARGET_QUERY))
        s.close()
        # An editor leaves the server idle between messages, and the server
        # reads the library meanwhile: a new one, left two seconds after it
        # starts, answers its first request without reading.
        t = Server(lsp)
        t.request("initialize", {"processId": None, "rootUri": pathlib.Path(lib).as_uri(), "capabilities": {}})
        t.notify("initialized", {})
        time.sleep(2.0)
        start = time.perf_counter()
        r = t.request("workspace/symbol", {"query": "m0001"})
        figures.append(("workspace/symbol, first after 2 s", t.arrived - start, TARGET_QUERY))
        if not r.get("result"):
            sys.exit(f"lsp_bench: workspace/symbol found nothing: {r}")
        t.close()
    return figures


if __name__ == "__main__":
    main()
