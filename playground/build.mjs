// Bundles the page into OUT beside the compiler that tools/build-playground.sh
// put there: index.html, app.js (the editor and the examples of SOURCES/examples),
// worker.js, style.css. Usage: node build.mjs SOURCES OUT
import { build } from "esbuild";
import { copyFileSync, readdirSync, readFileSync, writeFileSync, mkdirSync } from "node:fs";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const [sources, out] = process.argv.slice(2);
if (!sources || !out) {
  console.error("usage: node build.mjs SOURCES OUT");
  process.exit(2);
}
mkdirSync(out, { recursive: true });

// The examples, read as the compiler reads its files (bytes, here Latin-1).
const examples = {};
for (const name of readdirSync(join(sources, "examples")).sort()) {
  if (/\.rzl$/i.test(name)) examples[name] = readFileSync(join(sources, "examples", name), "latin1");
}
writeFileSync(join(here, "src", "examples.json"), JSON.stringify(examples, null, 1) + "\n");

await build({
  entryPoints: [join(here, "src", "main.js")],
  bundle: true,
  minify: true,
  format: "iife",
  target: "es2020",
  outfile: join(out, "app.js"),
  logLevel: "warning",
});
copyFileSync(join(here, "src", "worker.js"), join(out, "worker.js"));
copyFileSync(join(here, "index.html"), join(out, "index.html"));
copyFileSync(join(here, "style.css"), join(out, "style.css"));
