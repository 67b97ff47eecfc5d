#!/usr/bin/env python3
"""rzlc, rzlobj, rzlfmt and rzl-lsp when the system gives them no more memory
(an address-space limit, as `ulimit -v` sets it): a clear message and a
failed status, or for the server an error answer after which it goes on;
never std::terminate's abort.

Usage: memory_limit.py BIN_DIR WORK_DIR [sanitized]
Exit 0 when every check holds, 1 otherwise, 77 for a sanitizer build (whose
allocator reserves far more address space than any limit here allows).
"""
import json
import os
import resource
import struct
import subprocess
import sys
import tempfile

if len(sys.argv) > 3 and sys.argv[3] in ("ON", "1", "sanitized"):
    print("skipped: a sanitizer build cannot run under an address-space limit")
    sys.exit(77)

bin_dir = sys.argv[1]
work = tempfile.mkdtemp(prefix="memory_limit.", dir=sys.argv[2])
failures = []


def expect(what, ok, detail=""):
    if not ok:
        failures.append(what)
        print("FAIL:", what, detail[:2000])


def limited(megabytes):
    def apply():
        limit = megabytes << 20
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    return apply


def run(args, megabytes, data=None):
    return subprocess.run(args, cwd=work, input=data, capture_output=True, timeout=120,
                          preexec_fn=limited(megabytes))


# ---- rzlc: a large module whose token record does not fit ---------------
module = os.path.join(work, "mid.RZL")
with open(module, "w") as f:
    f.write("MODULE mid();\nVECTOR p;\nBEGINMODULE\n")
    f.write("p:=VEC(1,2,3);\n" * 2000000)
    f.write("ENDMODULE\n")
r = run([os.path.join(bin_dir, "rzlc"), "-pm100000000", "--diagnostics=json", "mid"], 400)
expect("rzlc ends with status 1", r.returncode == 1, str(r.returncode) + r.stderr.decode(errors="replace"))
expect("rzlc says why", r.stderr.decode(errors="replace").endswith("rzlc : not enough memory\n"),
       r.stderr.decode(errors="replace"))
# With room it compiles: the limit is what failed above.
r = run([os.path.join(bin_dir, "rzlc"), "-pm100000000", "--diagnostics=json", "mid"], 8000)
expect("rzlc with room compiles (program memory of 100 MB is too small for it: AN9974)",
       r.returncode == 1 and json.loads(r.stdout)["files"][0]["diagnostics"][0]["code"] == "AN9974",
       r.stderr.decode(errors="replace"))

# ---- rzlobj: a file too large to hold with its check tables -------------
fake = os.path.join(work, "fake.RZO")
with open(fake, "wb") as f:
    f.write(struct.pack("<i", 48 << 20))
    f.write(bytes(range(256)) * (48 << 12))
r = run([os.path.join(bin_dir, "rzlobj"), "check", "fake.RZO"], 100)
expect("rzlobj ends with status 2", r.returncode == 2, str(r.returncode))
expect("rzlobj says why", r.stderr.decode(errors="replace").endswith("rzlobj: not enough memory\n"),
       r.stderr.decode(errors="replace"))

# ---- rzlfmt: a module too large to compile is left as it is -------------
with open(module, "rb") as f:
    before = f.read()
r = run([os.path.join(bin_dir, "rzlfmt"), "-i", "mid.RZL"], 400)
expect("rzlfmt ends with status 3", r.returncode == 3, str(r.returncode) + r.stderr.decode(errors="replace"))
expect("rzlfmt says why", r.stderr.decode(errors="replace") ==
       "mid.RZL: error: not formatted: the module could not be compiled (no memory for it)\n",
       r.stderr.decode(errors="replace"))
with open(module, "rb") as f:
    expect("rzlfmt leaves the file as it was", f.read() == before)


# ---- rzl-lsp: a document too large to compile fails its request ---------


def frame(message):
    body = json.dumps(message).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def messages(out):
    found = []
    while out:
        head, _, rest = out.partition(b"\r\n\r\n")
        length = int(head.split(b":")[1])
        found.append(json.loads(rest[:length]))
        out = rest[length:]
    return found


uri = "file:///work/mid.RZL"
with open(module) as f:
    text = f.read()
small = "MODULE s();\nBEGINMODULE\n  x := 1;\nENDMODULE\n"
session = b"".join(frame(m) for m in [
    {"jsonrpc": "2.0", "id": 1, "method": "initialize",
     "params": {"processId": None, "rootUri": None, "capabilities": {}}},
    {"jsonrpc": "2.0", "method": "initialized", "params": {}},
    {"jsonrpc": "2.0", "method": "textDocument/didOpen",
     "params": {"textDocument": {"uri": uri, "languageId": "rzl", "version": 1, "text": text}}},
    {"jsonrpc": "2.0", "id": 2, "method": "textDocument/hover",
     "params": {"textDocument": {"uri": uri}, "position": {"line": 3, "character": 0}}},
    {"jsonrpc": "2.0", "method": "textDocument/didOpen",
     "params": {"textDocument": {"uri": uri + "2", "languageId": "rzl", "version": 1, "text": small}}},
    {"jsonrpc": "2.0", "id": 3, "method": "textDocument/hover",
     "params": {"textDocument": {"uri": uri + "2"}, "position": {"line": 2, "character": 2}}},
    {"jsonrpc": "2.0", "id": 4, "method": "shutdown"},
    {"jsonrpc": "2.0", "method": "exit"},
])
r = run([os.path.join(bin_dir, "rzl-lsp")], 900, session)
expect("rzl-lsp ends as asked", r.returncode == 0, str(r.returncode) + r.stderr.decode(errors="replace"))
seen = messages(r.stdout) if r.returncode == 0 else []
by_id = {m.get("id"): m for m in seen if "id" in m}
failed = by_id.get(2, {}).get("error", {}).get("message", "")
logged = [m["params"]["message"] for m in seen if m.get("method") == "window/logMessage"]
expect("the large document's request gets an error answer, or its compile a log message",
       "not enough memory" in failed or any("not enough memory" in t for t in logged),
       json.dumps(by_id.get(2)) + json.dumps(logged))
expect("the server goes on: the small document is answered", 3 in by_id and "result" in by_id[3],
       json.dumps(by_id.get(3)))
expect("and shuts down", 4 in by_id and "result" in by_id[4])
published = [m for m in seen if m.get("method") == "textDocument/publishDiagnostics"
             and m["params"]["uri"] == uri + "2"]
expect("the small document's diagnostics come", published and
       published[-1]["params"]["diagnostics"][0]["code"] == "AN9242", json.dumps(published))

subprocess.run(["rm", "-rf", work])
sys.exit(1 if failures else 0)
