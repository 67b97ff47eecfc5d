// Figures of the playground in headless chromium: the page's transfer size
// (budget 3 MB, uncompressed), the time from load to the first
// diagnostics, and from a keystroke to updated diagnostics on the
// 24,000-line module of bench.py and on a 100-line one.
//
// usage: node bench/playground_bench.mjs PAGE_DIR [--runs N]
// (PAGE_DIR as tools/build-playground.sh writes it; the npm packages of
// playground/ installed.)
import { createServer } from "node:http";
import { execFileSync } from "node:child_process";
import { readFileSync, existsSync } from "node:fs";
import { join, extname, dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const { chromium } = await import(join(here, "..", "playground", "node_modules", "playwright-core", "index.mjs"));
const args = process.argv.slice(2);
const pageDir = resolve(args[0] || "");
const runs = args.includes("--runs") ? Number(args[args.indexOf("--runs") + 1]) : 7;
const BUDGET = 3 * 1024 * 1024;
if (!args[0] || !existsSync(join(pageDir, "index.html"))) {
  console.error("usage: node bench/playground_bench.mjs PAGE_DIR [--runs N]");
  process.exit(2);
}

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm", ".css": "text/css" };
let served = 0;
const server = createServer((req, res) => {
  const path = new URL(req.url, "http://x").pathname;
  const file = join(pageDir, path === "/" ? "index.html" : path.slice(1));
  if (path.includes("..") || !existsSync(file)) {
    res.writeHead(404);
    res.end();
    return;
  }
  const body = readFileSync(file);
  served += body.length;
  res.writeHead(200, { "content-type": TYPES[extname(file)] || "application/octet-stream" });
  res.end(body);
});
await new Promise((r) => server.listen(0, "127.0.0.1", r));
const origin = `http://127.0.0.1:${server.address().port}`;

const module = (lines) =>
  execFileSync("python3", ["-c", `import sys; sys.path.insert(0, ${JSON.stringify(here)}); import bench; sys.stdout.write(bench.rzl_module("big", ${lines}))`]).toString("latin1");
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const browser = await chromium.launch({ executablePath: process.env.RZL_CHROMIUM || "/usr/bin/chromium", args: ["--no-sandbox"] });
const loads = [];
let transfer = 0;
for (let i = 0; i < runs; i++) {
  const context = await browser.newContext();  // a cold cache each time
  const page = await context.newPage();
  served = 0;
  await page.goto(`${origin}/index.html`);
  loads.push(await page.evaluate(async () => { await window.rzlPlayground.ready; return performance.now(); }));
  transfer = served;
  await context.close();
}
console.log(`transfer size: ${(transfer / 1024).toFixed(0)} KiB (budget ${BUDGET / 1024} KiB)${transfer > BUDGET ? "  OVER BUDGET" : ""}`);
console.log(`load to first diagnostics: median ${median(loads).toFixed(0)} ms over ${runs} loads`);

const page = await browser.newPage();
await page.goto(`${origin}/index.html`);
await page.evaluate(() => window.rzlPlayground.ready);
for (const lines of [100, 24000]) {
  const text = module(lines);
  const count = text.split("\n").length - 1;
  await page.evaluate((t) => window.rzlPlayground.setFiles({ "big.RZL": t }), text);
  const errors = await page.evaluate(() => window.rzlPlayground.document().files[0].errors);
  const times = [];
  for (let i = 0; i < runs; i++) {
    // A keystroke in the module's body: a comment line added at the end, then
    // the time until the worker's diagnostics for the new text are in.
    await page.click(".cm-content");
    await page.keyboard.press("Control+End");
    const before = await page.evaluate(() => performance.now());
    await page.keyboard.type(i % 2 === 0 ? "!" : "\n");
    const after = await page.evaluate(async () => {
      await new Promise((r) => setTimeout(r, 0));
      await window.rzlPlayground.settled();
      return performance.now();
    });
    times.push(after - before);
  }
  console.log(`keystroke to diagnostics, ${count} lines (${errors} errors): median ${median(times).toFixed(0)} ms, slowest ${Math.max(...times).toFixed(0)} ms (including the 150 ms typing pause)`);
}
await browser.close();
server.close();
