// The playground's compiler worker: runs the WebAssembly rzlc and rzlobj
// over the page's files in an in-memory folder, so the page never waits on
// a compilation.
//
// Request:  {id, files: {name: text}, active: name, views: ["console", "tree", "interface"]}
// Reply:    {id, document, status, objects: {path: Uint8Array}, console, tree, interface}
// where document is the JSON document of `rzlc --library=.
// --diagnostics=json` over all files, console and tree the standard output
// of `rzlc --library=. NAME` and `rzlc --library=. -d NAME` for the active file, and interface that of `rzlobj info
// --json` for its object module.
/* global createRzlCompiler, importScripts */
importScripts("rzl-playground.js");

const FOLDER = "/work";
// PART statements are checked against the modules of the other tabs: the
// folder of the run is the library.
const LIBRARY = ["--library=.", "--input-charset=utf-8"];
const encoder = new TextEncoder();
let compiler = null;

async function start() {
  const m = await createRzlCompiler({ print() {}, printErr() {} });
  // The folder holds the page's own files only: the modes the compiler
  // gives the object modules it writes (those of its process's file mask,
  // which the browser's C library does not keep) do not apply.
  m.FS.ignorePermissions = true;
  m.FS.mkdir("/run");
  m.FS.mkdir(FOLDER);
  m.FS.chdir(FOLDER);
  return m;
}

// Leaves in the folder exactly the page's files.
function writeFiles(m, files) {
  for (const entry of m.FS.readdir(FOLDER)) {
    if (entry !== "." && entry !== "..") m.FS.unlink(`${FOLDER}/${entry}`);
  }
  for (const [name, text] of Object.entries(files)) m.FS.writeFile(`${FOLDER}/${name}`, encoder.encode(text));
}

function rzlc(m, args) {
  const status = m.ccall("pg_rzlc", "number", ["string"], [args.join("\n")]);
  return { status, stdout: m.FS.readFile("/run/stdout", { encoding: "utf8" }) };
}

function compile(m, request) {
  const names = Object.keys(request.files);
  writeFiles(m, request.files);
  const reply = { id: request.id, objects: {} };
  if (names.length > 0) {
    const run = rzlc(m, [...LIBRARY, "--diagnostics=json", ...names]);
    reply.status = run.status;
    reply.document = JSON.parse(run.stdout);
    for (const file of reply.document.files) {
      if (file.objectWritten) {
        const path = file.objectPath.replace(/^\.\//, "");
        reply.objects[file.path] = m.FS.readFile(`${FOLDER}/${path}`);
      }
    }
  }
  const active = request.active;
  const views = request.views || [];
  if (active && names.includes(active)) {
    if (views.includes("console")) reply.console = rzlc(m, [...LIBRARY, active]).stdout;
    if (views.includes("tree")) reply.tree = rzlc(m, [...LIBRARY, "-d", active]).stdout;
    const file = reply.document && reply.document.files.find((f) => f.path === active);
    if (views.includes("interface") && file && file.objectWritten) {
      m.ccall("pg_rzlobj_info", "number", ["string"], [file.objectPath.replace(/^\.\//, "")]);
      reply.interface = m.FS.readFile("/run/stdout", { encoding: "utf8" });
    }
  }
  return reply;
}

self.onmessage = async (event) => {
  try {
    if (compiler === null) compiler = start();
    const m = await compiler;
    const reply = compile(m, event.data);
    self.postMessage(reply);
  } catch (error) {
    self.postMessage({ id: event.data.id, error: String(error && error.stack ? error.stack : error) });
  }
};
