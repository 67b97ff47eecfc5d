// The playground in a real browser: Debian's chromium, headless, driven by
// playwright-core against the built page served from loopback. Checks that
// for every example and the erroneous modules of tests/modules the page's
// JSON document equals native rzlc's and its object modules equal native
// rzlc's but for the header's platform fields; that typing updates the
// diagnostics; that a share link opened in a new page shows the same files;
// and that no request leaves loopback.
//   node tests/browser.test.mjs PAGE_DIR RZLC SOURCES
import { chromium } from "playwright-core";
import { createServer } from "node:http";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, copyFileSync, rmSync, existsSync } from "node:fs";
import { join, extname, resolve, dirname } from "node:path";
import { tmpdir } from "node:os";
import assert from "node:assert/strict";

const [pageDir, rzlc, sources] = process.argv.slice(2).map((p) => resolve(p));
const rzlobj = join(dirname(rzlc), "rzlobj");
const CHROMIUM = process.env.RZL_CHROMIUM || "/usr/bin/chromium";
// The header's platform fields: name, major and minor version.
const PLATFORM_FIELDS = [[68, 16], [86, 9], [95, 9]];

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm", ".css": "text/css" };
const server = createServer((req, res) => {
  const path = decodeURIComponent(new URL(req.url, "http://x").pathname);
  const file = join(pageDir, path === "/" ? "index.html" : path.replace(/^\/+/, ""));
  if (path.includes("..") || !existsSync(file)) {
    res.writeHead(404);
    res.end();
    return;
  }
  res.writeHead(200, { "content-type": TYPES[extname(file)] || "application/octet-stream" });
  res.end(readFileSync(file));
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

// Native rzlc over the same files in a folder of their own.
function native(files) {
  const dir = mkdtempSync(join(tmpdir(), "rzl-playground-"));
  try {
    for (const [name, text] of Object.entries(files)) execFileSync("sh", ["-c", 'cat > "$1"', "sh", join(dir, name)], { input: Buffer.from(text, "latin1") });
    let stdout;
    try {
      stdout = execFileSync(rzlc, ["--library=.", "--diagnostics=json", ...Object.keys(files)], { cwd: dir });
    } catch (error) {
      stdout = error.stdout;  // exit status 1: a module with errors
    }
    const document = JSON.parse(stdout.toString("utf8"));
    const objects = {};
    for (const f of document.files) if (f.objectWritten) objects[f.path] = readFileSync(join(dir, f.objectPath));
    return { document, objects };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

function withoutPlatform(bytes) {
  const copy = Uint8Array.from(bytes);
  for (const [at, length] of PLATFORM_FIELDS) copy.fill(0, at, at + length);
  return copy;
}

const browser = await chromium.launch({ executablePath: CHROMIUM, args: ["--no-sandbox"], headless: true });
const outside = [];
const context = await browser.newContext();
context.on("request", (r) => {
  const url = new URL(r.url());
  if (!["127.0.0.1"].includes(url.hostname) && !["blob:", "data:"].includes(url.protocol)) outside.push(r.url());
});
const errors = [];
let failures = 0;
async function check(name, body) {
  const start = Date.now();
  try {
    await body();
    console.log(`ok ${name} (${Date.now() - start} ms)`);
  } catch (error) {
    failures++;
    console.log(`not ok ${name}\n${error.stack || error}`);
  }
}

const page = await context.newPage();
page.on("pageerror", (e) => errors.push(String(e)));
const started = Date.now();
await page.goto(`${origin}/index.html`);
await page.evaluate(() => window.rzlPlayground.ready);
console.log(`# first diagnostics after ${Date.now() - started} ms`);

const cases = [];
for (const dir of [join(sources, "examples"), join(sources, "playground", "tests", "modules")]) {
  for (const name of readdirSync(dir).sort()) if (/\.RZL$/i.test(name)) cases.push({ [name]: readFileSync(join(dir, name), "latin1") });
}
// Nesting at the analyser's limit (1000) and far beyond it: the browser's
// stack must carry the deepest descent the limit allows.
const HEAD = "MODULE deep();\nINT i, k(3); FLOAT f;\nBEGINMODULE\n";
const TAIL = "  i := 1 +;\nENDMODULE\n";
const nested = (open, close, n) => `${HEAD}  i := ${open.repeat(n)}1${close.repeat(n)};\n${TAIL}`;
cases.push({ "parens1000.RZL": nested("(", ")", 1000) });
cases.push({ "parens20000.RZL": nested("(", ")", 20000) });
cases.push({ "cos1000.RZL": `${HEAD}  f := ${"COS(".repeat(1000)}1${")".repeat(1000)};\n${TAIL}` });
cases.push({ "if1000.RZL": `${HEAD}${"IF i = 1 THEN\n".repeat(1000)}i := 1;\n${"ENDIF;\n".repeat(1000)}${TAIL}` });
cases.push({ "for5000.RZL": `${HEAD}${"FOR i := 1 TO 2 DO\n".repeat(5000)}i := 1;\n${"ENDFOR;\n".repeat(5000)}${TAIL}` });
// PART calls checked against the other tabs' modules (the folder of the
// run is the calling source's own): one call that fits, one that does not.
const bolt = cases.find((c) => "bolt.RZL" in c)["bolt.RZL"];
cases.push({
  "bolt.RZL": bolt,
  "assembly.RZL": "GEOMETRY MODULE assembly();\nBEGINMODULE\n  PART(#1, bolt(20, 8, 6));\n  PART(#2, bolt(20, 8, 6, 7));\nENDMODULE\n",
});
// Several files in one run, as tabs: the document holds them all.
cases.push({ ...cases[0], ...cases[1], "broken.RZL": "GEOMETRY MODULE broken();\nBEGINMODULE\n  x := ;\nENDMODULE\n" });

for (const files of cases) {
  await check(`same as native rzlc: ${Object.keys(files).join(", ")}`, async () => {
    const got = await page.evaluate(async (f) => {
      await window.rzlPlayground.setFiles(f);
      const p = window.rzlPlayground;
      const objects = {};
      for (const name of Object.keys(f)) {
        const bytes = p.objectBytes(name);
        if (bytes) objects[name] = Array.from(bytes);
      }
      return { document: p.document(), diagnostics: p.diagnostics(), objects, output: document.getElementById("output").textContent };
    }, files);
    const want = native(files);
    assert.deepEqual(got.document, want.document, got.output);
    if ("assembly.RZL" in files) assert.ok(want.document.files[1].diagnostics.some((d) => /bolt/.test(d.message)));
    assert.deepEqual(got.diagnostics, want.document.files.flatMap((f) => f.diagnostics.map((d) => ({ path: f.path, ...d }))));
    assert.deepEqual(Object.keys(got.objects).sort(), Object.keys(want.objects).sort(), JSON.stringify(got.document).slice(0, 600));
    for (const [name, bytes] of Object.entries(want.objects)) {
      assert.equal(got.objects[name].length, bytes.length, `${name}: object size`);
      assert.deepEqual(withoutPlatform(got.objects[name]), withoutPlatform(bytes), `${name}: object bytes`);
    }
  });
}

await check("typing updates the diagnostics", async () => {
  await page.evaluate(() => window.rzlPlayground.setFiles({ "typed.RZL": "GEOMETRY MODULE typed();\nFLOAT q;\nBEGINMODULE\n  q := 1;\nENDMODULE\n" }));
  assert.deepEqual(await page.evaluate(() => window.rzlPlayground.diagnostics()), [], JSON.stringify(await page.evaluate(() => window.rzlPlayground.diagnostics())));
  await page.click(".cm-content");
  await page.keyboard.press("Control+End");
  await page.keyboard.type("\nq := nowhere;");
  await page.waitForFunction(() => window.rzlPlayground.diagnostics().length > 0, null, { timeout: 10000 });
  await page.evaluate(() => window.rzlPlayground.settled());
  const text = (await page.evaluate(() => window.rzlPlayground.getFiles()))["typed.RZL"];
  const got = await page.evaluate(() => window.rzlPlayground.document());
  assert.deepEqual(got, native({ "typed.RZL": text }).document);
  assert.ok(got.files[0].diagnostics.length > 0);
  // The editor shows them.
  await page.waitForSelector(".cm-lintRange-error", { timeout: 5000 });
});

// Native rzlc and rzlobj run in a folder holding only `name` from examples/.
function nativeRun(name, tool, args) {
  const dir = mkdtempSync(join(tmpdir(), "rzl-playground-"));
  try {
    copyFileSync(join(sources, "examples", name), join(dir, name));
    execFileSync(rzlc, [name], { cwd: dir });
    return execFileSync(tool, args, { cwd: dir }).toString("latin1");
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

async function panel(value) {
  await page.selectOption("#panel", value);
  await page.evaluate(() => window.rzlPlayground.settled());
  return page.textContent("#output");
}

await check("the panels show native rzlc's console report, tree and rzlobj's interface", async () => {
  const bolt = readFileSync(join(sources, "examples", "bolt.RZL"), "latin1");
  await page.evaluate((t) => window.rzlPlayground.setFiles({ "bolt.RZL": t }), bolt);
  assert.equal(await panel("console"), nativeRun("bolt.RZL", rzlc, ["--library=.", "bolt.RZL"]));
  const tree = await panel("tree");
  assert.equal(tree, nativeRun("bolt.RZL", rzlc, ["--library=.", "-d", "bolt.RZL"]));
  assert.ok(tree.length > (await panel("console")).length);
  const shown = JSON.parse(await panel("interface"));
  const want = JSON.parse(nativeRun("bolt.RZL", rzlobj, ["info", "--json", "bolt.RZO"]));
  delete shown[0].platform;
  delete want[0].platform;
  assert.deepEqual(shown, want);
  assert.equal(shown[0].module, "bolt");
  const hex = await panel("object");
  const bytes = await page.evaluate(() => Array.from(window.rzlPlayground.objectBytes("bolt")));
  assert.equal(hex.split("\n").length, Math.ceil(bytes.length / 16));
  assert.match(hex, new RegExp(`^00000000  ${bytes.slice(0, 16).map((b) => b.toString(16).padStart(2, "0")).join(" ")}`));
  assert.equal(await page.getAttribute("#download", "download"), "bolt.RZO");
});

await check("a share link opened in a new page shows the same files", async () => {
  const files = { "a.RZL": "GEOMETRY MODULE a();\nBEGINMODULE\nENDMODULE\n", "b b.RZL": "! ÄÅÖ äåö \"quoted\" #1\n" };
  await page.evaluate((f) => window.rzlPlayground.setFiles(f, "b b.RZL"), files);
  const url = await page.evaluate(() => window.rzlPlayground.shareUrl());
  assert.ok(url.startsWith(`${origin}/`) && url.includes("#"));
  const other = await context.newPage();
  other.on("pageerror", (e) => errors.push(String(e)));
  await other.goto(url);
  await other.evaluate(() => window.rzlPlayground.ready);
  assert.deepEqual(await other.evaluate(() => window.rzlPlayground.getFiles()), files);
  assert.equal(await other.evaluate(() => window.rzlPlayground.activeFile()), "b b.RZL");
  await other.close();
});

await check("no request left loopback and the page raised no error", async () => {
  assert.deepEqual(outside, []);
  assert.deepEqual(errors, []);
});

await browser.close();
server.close();
console.log(failures === 0 ? "# all passed" : `# ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
