#!/usr/bin/env python3
"""A soak of rzl-lsp: the example modules opened and edited at random, with
requests of every kind in between, for a given time; every answer must come
and be well formed, the server must stay up (a sanitizer build stops at its
first finding), and at the end each document's published diagnostics must
equal what rzlc reports for its final text.

Usage: soak.py RZL_LSP RZLC MODULE_DIR SECONDS [SEED]
Exit 0 when all held, 1 otherwise.
"""
import json
import os
import queue
import random
import subprocess
import sys
import tempfile
import threading
import time

lsp, rzlc, module_dir = (os.path.abspath(a) for a in sys.argv[1:4])
seconds = float(sys.argv[4])
seed = int(sys.argv[5]) if len(sys.argv) > 5 else int(time.time())
rng = random.Random(seed)
print(f"soak: {seconds:.0f} s, seed {seed}")

# Pieces an edit puts in: whole statements, tokens, and breakage.
PIECES = [" ", "\n", ";", "(", ")", ",", ":=", "x", "1", "2.5", "\"s\"", "#7", "IF ", " THEN ",
          "ENDIF;", "FOR i := 1 TO 3 DO ", "ENDFOR;", "p := VEC(1, 2, 3);\n", "GOTO done;\n",
          "done: ;\n", "INT q;\n", "CONSTANT INT c = 3;\n", "!", "ARC_1POS(#9, p, 2);\n",
          "POI_FREE(#8, VEC(0, 0, 0));\n", "SQRT(2)", "+", "*", "**", "ELSE", "BEGINMODULE",
          "ENDMODULE", "\"\"\"\"", "PART(#5, bolt(1, 2));\n"]
REQUESTS = ["hover", "completion", "signatureHelp", "definition", "references",
            "documentHighlight", "documentSymbol", "foldingRange", "selectionRange",
            "prepareRename", "rename"]

proc = subprocess.Popen([lsp], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
incoming = queue.Queue()


def reader():
    out = proc.stdout
    while True:
        head = b""
        while not head.endswith(b"\r\n\r\n"):
            c = out.read(1)
            if not c:
                incoming.put(None)
                return
            head += c
        length = int([l for l in head.split(b"\r\n") if l.lower().startswith(b"content-length")][0].split(b":")[1])
        incoming.put(json.loads(out.read(length)))


threading.Thread(target=reader, daemon=True).start()


def send(message):
    body = json.dumps(message).encode()
    proc.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
    proc.stdin.flush()


failures = []
answered = set()
published = {}  # uri -> (version, diagnostics)


def take(timeout):
    try:
        m = incoming.get(timeout=timeout)
    except queue.Empty:
        return False
    if m is None:
        failures.append("the server ended")
        return False
    if "id" in m and "method" not in m:
        answered.add(m["id"])
        if "error" in m and m["error"].get("code") == -32601:
            # A feature this server does not have: asked no more.
            method = m["error"]["message"].rsplit("/", 1)[-1]
            if method in REQUESTS and len(REQUESTS) > 1:
                REQUESTS.remove(method)
        elif "error" in m and m["error"].get("code") not in (-32800, -32801, -32802, -32803):
            # A request may fail for its own reason (a built-in name cannot be
            # renamed); a server fault or a malformed answer may not.
            failures.append("error answer: " + json.dumps(m)[:300])
    elif m.get("method") == "textDocument/publishDiagnostics":
        p = m["params"]
        published[p["uri"]] = (p.get("version"), p["diagnostics"])
    return True


send({"jsonrpc": "2.0", "id": 0, "method": "initialize",
      "params": {"processId": None, "rootUri": None, "capabilities": {}}})
send({"jsonrpc": "2.0", "method": "initialized", "params": {}})

docs = {}
for name in sorted(os.listdir(module_dir)):
    if name.endswith(".RZL") and len(docs) < 6:
        with open(os.path.join(module_dir, name), encoding="latin-1") as f:
            docs["file:///soak/" + name] = {"text": f.read().replace("\r\n", "\n"), "version": 1}
for uri, d in docs.items():
    send({"jsonrpc": "2.0", "method": "textDocument/didOpen",
          "params": {"textDocument": {"uri": uri, "languageId": "rzl", "version": 1, "text": d["text"]}}})


def position_in(text):
    lines = text.split("\n")
    line = rng.randrange(len(lines))
    return line, rng.randrange(len(lines[line]) + 1)


def offset_of(text, line, character):
    return sum(len(l) + 1 for l in text.split("\n")[:line]) + character


next_id = 1
edits = requests = 0
end = time.time() + seconds
while time.time() < end and not failures:
    uri = rng.choice(list(docs))
    d = docs[uri]
    if rng.random() < 0.5:
        line, character = position_in(d["text"])
        start = offset_of(d["text"], line, character)
        if rng.random() < 0.3 and len(d["text"]) > 200:
            stop = min(len(d["text"]), start + rng.randrange(1, 12))
            piece = ""
        else:
            stop = start
            piece = rng.choice(PIECES)
        removed = d["text"][start:stop]
        end_line = line + removed.count("\n")
        end_character = (character + len(removed)) if "\n" not in removed else len(removed.split("\n")[-1])
        d["text"] = d["text"][:start] + piece + d["text"][stop:]
        d["version"] += 1
        send({"jsonrpc": "2.0", "method": "textDocument/didChange",
              "params": {"textDocument": {"uri": uri, "version": d["version"]},
                         "contentChanges": [{"range": {"start": {"line": line, "character": character},
                                                       "end": {"line": end_line, "character": end_character}},
                                             "text": piece}]}})
        edits += 1
    else:
        method = rng.choice(REQUESTS)
        line, character = position_in(d["text"])
        params = {"textDocument": {"uri": uri}, "position": {"line": line, "character": character}}
        if method == "references":
            params["context"] = {"includeDeclaration": True}
        if method == "rename":
            params["newName"] = "renamed"
        if method == "selectionRange":
            params["positions"] = [params.pop("position")]
        send({"jsonrpc": "2.0", "id": next_id, "method": "textDocument/" + method, "params": params})
        next_id += 1
        requests += 1
    while take(0):
        pass
    time.sleep(rng.random() * 0.002)

# Every request answered, every document's last version published.
deadline = time.time() + 60
while time.time() < deadline and not failures:
    done = len(answered) >= next_id and all(published.get(u, (None,))[0] == d["version"] for u, d in docs.items())
    if done:
        break
    take(0.2)
missing = [i for i in range(next_id) if i not in answered]
if missing:
    failures.append(f"{len(missing)} requests unanswered, the first {missing[:5]}")

# The final diagnostics against rzlc's of the same text.
work = tempfile.mkdtemp(prefix="soak.")
for uri, d in docs.items():
    if uri not in published or published[uri][0] != d["version"]:
        failures.append(f"{uri}: version {d['version']} never published")
        continue
    path = os.path.join(work, "m.RZL")
    with open(path, "w", encoding="latin-1") as f:
        f.write(d["text"])
    r = subprocess.run([rzlc, "-pm4000000", "--diagnostics=json", "m.RZL"], cwd=work, capture_output=True)
    want = sorted((x["code"], max(x["line"], 1), max(x["column"], 1))
                  for x in json.loads(r.stdout)["files"][0]["diagnostics"] if x["severity"] != "note")
    got = sorted((x["code"], x["range"]["start"]["line"] + 1, x["range"]["start"]["character"] + 1)
                 for x in published[uri][1] if x["severity"] != 4)
    if want != got:
        failures.append(f"{uri}: the server's diagnostics differ from rzlc's:\n  server {got[:8]}\n  rzlc   {want[:8]}")
subprocess.run(["rm", "-rf", work])

send({"jsonrpc": "2.0", "id": next_id, "method": "shutdown"})
send({"jsonrpc": "2.0", "method": "exit"})
try:
    code = proc.wait(timeout=30)
except subprocess.TimeoutExpired:
    proc.kill()
    code = -1
if code != 0 and not failures:
    failures.append(f"the server exited with {code}")
print(f"soak: {edits} edits, {requests} requests over {len(docs)} documents")
for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
