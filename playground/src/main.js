// The playground page: tabs of module sources in a CodeMirror editor,
// compiled as they change by the WebAssembly compiler in a worker, with
// its diagnostics in the editor and its reports in the panels; the whole
// state in the URL fragment.
import { EditorView, basicSetup } from "codemirror";
import { EditorState } from "@codemirror/state";
import { setDiagnostics } from "@codemirror/lint";
import { rzlLanguage } from "./rzl-language.js";
import { encodeState, decodeState } from "./share.js";
import examples from "./examples.json";

const DELAY_MS = 150;  // typing pause before a compilation starts

const state = { files: {}, active: "", document: null, objects: {}, views: {} };
let worker = null;
let nextId = 1;
let latest = 0;         // id of the newest request
let settled = null;     // resolves the promise of the request in flight
let pending = Promise.resolve();
let timer = 0;
let view = null;

const $ = (id) => document.getElementById(id);

// ---------------------------------------------------------------- compiling

function startWorker() {
  worker = new Worker("worker.js");
  worker.onmessage = (event) => receive(event.data);
}

function request() {
  const id = nextId++;
  latest = id;
  const views = [$("panel").value].filter((v) => v !== "object");
  pending = new Promise((resolve) => {
    settled = resolve;
    worker.postMessage({ id, files: { ...state.files }, active: state.active, views });
  });
  return pending;
}

function receive(reply) {
  if (reply.id !== latest) return;  // an older text's: the newer one follows
  if (reply.error) {
    $("output").textContent = reply.error;
  } else {
    state.document = reply.document || null;
    state.objects = reply.objects;
    state.views = { console: reply.console, tree: reply.tree, interface: reply.interface };
  }
  showDiagnostics();
  showPanel();
  if (settled) settled();
}

function scheduleCompile() {
  clearTimeout(timer);
  pending = new Promise((resolve) => {
    timer = setTimeout(() => request().then(resolve), DELAY_MS);
  });
}

// --------------------------------------------------------------- the editor

// Offset in `doc` of a diagnostic's line and column (both from 1).
function offset(doc, line, column) {
  if (line < 1) return 0;
  if (line > doc.lines) return doc.length;
  const l = doc.line(line);
  return Math.min(l.from + Math.max(column, 1) - 1, l.to);
}

function fileReport(name) {
  return state.document ? state.document.files.find((f) => f.path === name) : null;
}

function showDiagnostics() {
  const file = fileReport(state.active);
  const doc = view.state.doc;
  const list = [];
  for (const d of file ? file.diagnostics : []) {
    const from = offset(doc, d.line, d.column);
    let to = offset(doc, d.line, d.endColumn || d.column + 1);
    if (to <= from) to = Math.min(from + 1, doc.length);
    list.push({ from, to, severity: d.severity === "warning" ? "warning" : "error", message: `${d.message} [${d.code}]` });
  }
  view.dispatch(setDiagnostics(view.state, list));
  const errors = file ? file.errors : 0;
  const warnings = file ? file.warnings : 0;
  $("status").textContent = file ? `${errors} error(s), ${warnings} warning(s)${file.objectWritten ? ", object module written" : ""}` : "";
}

function editorState(text) {
  return EditorState.create({
    doc: text,
    extensions: [
      basicSetup,
      rzlLanguage(),
      EditorView.updateListener.of((u) => {
        if (!u.docChanged) return;
        state.files[state.active] = u.state.doc.toString();
        saveFragment();
        scheduleCompile();
      }),
    ],
  });
}

// ----------------------------------------------------------------- tabs

function showTabs() {
  const tabs = $("tabs");
  tabs.textContent = "";
  for (const name of Object.keys(state.files)) {
    const tab = document.createElement("button");
    tab.className = name === state.active ? "tab active" : "tab";
    tab.textContent = name;
    tab.title = "Double-click to rename";
    tab.onclick = () => activate(name);
    tab.ondblclick = () => renameFile(name);
    const close = document.createElement("span");
    close.className = "close";
    close.textContent = "×";
    close.title = "Close";
    close.onclick = (e) => { e.stopPropagation(); closeFile(name); };
    tab.append(close);
    tabs.append(tab);
  }
}

function activate(name) {
  state.active = name;
  view.setState(editorState(state.files[name] || ""));
  showTabs();
  saveFragment();
  request();
}

function freshName(base) {
  let name = `${base}.RZL`;
  for (let i = 2; name in state.files; i++) name = `${base}${i}.RZL`;
  return name;
}

function withExtension(name) {
  return /\.rzl$/i.test(name) ? name : `${name}.RZL`;
}

function renameFile(name) {
  const wanted = prompt("File name", name);
  if (!wanted) return;
  const to = safeName(wanted.trim());
  if (to === name || to in state.files || to === ".RZL") return;
  const files = {};
  for (const [n, t] of Object.entries(state.files)) files[n === name ? to : n] = t;
  state.files = files;
  activate(to);
}

function closeFile(name) {
  delete state.files[name];
  if (Object.keys(state.files).length === 0) state.files[freshName("module")] = "";
  activate(name === state.active ? Object.keys(state.files)[0] : state.active);
}

// ----------------------------------------------------------------- panels

function hex(bytes) {
  const lines = [];
  for (let at = 0; at < bytes.length; at += 16) {
    const row = bytes.subarray(at, at + 16);
    const hexes = Array.from(row, (b) => b.toString(16).padStart(2, "0")).join(" ");
    const text = Array.from(row, (b) => (b >= 32 && b < 127 ? String.fromCharCode(b) : ".")).join("");
    lines.push(`${at.toString(16).padStart(8, "0")}  ${hexes.padEnd(47)}  ${text}`);
  }
  return lines.join("\n");
}

function showPanel() {
  const panel = $("panel").value;
  const out = $("output");
  const link = $("download");
  link.hidden = true;
  if (panel === "object") {
    const bytes = state.objects[state.active];
    if (!bytes) {
      out.textContent = "(no object module: the module has errors)";
      return;
    }
    const file = fileReport(state.active);
    const name = file.objectPath.replace(/^\.\//, "");
    if (link.href) URL.revokeObjectURL(link.href);
    link.href = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
    link.download = name;
    link.textContent = `Download ${name} (${bytes.length} bytes)`;
    link.hidden = false;
    out.textContent = hex(bytes);
    return;
  }
  const text = state.views[panel];
  out.textContent = text === undefined ? (panel === "interface" ? "(no object module: the module has errors)" : "") : text;
}

// --------------------------------------------------------------- the URL

let fragmentTimer = 0;
function saveFragment() {
  clearTimeout(fragmentTimer);
  fragmentTimer = setTimeout(async () => {
    history.replaceState(null, "", `#${await encodeState(state.files, state.active)}`);
  }, 300);
}

async function shareUrl() {
  const url = new URL(location.href);
  url.hash = await encodeState(state.files, state.active);
  return url.href;
}

// ----------------------------------------------------------------- setup

// A file name the compiler takes as one: no folders, no leading '-' (an
// option to rzlc), ending in .RZL.
function safeName(name) {
  const plain = String(name).replace(/[\/\\\n]/g, "_").replace(/^-+/, "");
  return withExtension(plain === "" ? "module" : plain);
}

async function setFiles(files, active) {
  const names = Object.keys(files);
  state.files = {};
  for (const name of names) state.files[safeName(name)] = String(files[name]);
  if (active !== undefined) active = safeName(active);
  if (names.length === 0) state.files[freshName("module")] = "";
  activate(active && active in state.files ? active : Object.keys(state.files)[0]);
  await pending;
}

function pickExample() {
  const name = $("examples").value;
  if (!name) return;
  $("examples").value = "";
  const fileName = name in state.files ? freshName(name.replace(/\.RZL$/i, "")) : name;
  state.files[fileName] = examples[name];
  activate(fileName);
}

async function init() {
  startWorker();
  for (const name of Object.keys(examples)) {
    const option = document.createElement("option");
    option.value = name;
    option.textContent = name;
    $("examples").append(option);
  }
  $("examples").onchange = pickExample;
  $("panel").onchange = () => { showPanel(); request(); };
  $("add").onclick = () => { const n = freshName("module"); state.files[n] = ""; activate(n); };
  $("share").onclick = async () => {
    const url = await shareUrl();
    $("share-url").value = url;
    $("share-url").hidden = false;
    $("share-url").select();
  };
  view = new EditorView({ parent: $("editor") });
  const restored = location.hash.length > 1 ? await decodeState(location.hash.slice(1)).catch(() => null) : null;
  if (restored) await setFiles(restored.files, restored.active);
  else await setFiles({ [Object.keys(examples)[0]]: examples[Object.keys(examples)[0]] });
}

// The embedding API, for documents and tests.
window.rzlPlayground = {
  ready: null,
  setFiles: (files, active) => setFiles(files, active),
  getFiles: () => ({ ...state.files }),
  activeFile: () => state.active,
  // Resolves when the compilation of the current texts is done.
  settled: () => pending,
  document: () => state.document,
  diagnostics: () => (state.document ? state.document.files.flatMap((f) => f.diagnostics.map((d) => ({ path: f.path, ...d }))) : []),
  objectBytes: (name) => {
    if (state.objects[name]) return new Uint8Array(state.objects[name]);
    const file = state.document && state.document.files.find((f) => f.module.toLowerCase() === String(name).toLowerCase() && f.objectWritten);
    return file ? new Uint8Array(state.objects[file.path]) : null;
  },
  shareUrl,
};
window.rzlPlayground.ready = init();
