// The playground's state as a URL fragment: the files and the active tab as
// JSON, compressed with the browser's own deflate and written in base64url.
const VERSION = "1";

function toBase64Url(bytes) {
  let text = "";
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

function fromBase64Url(text) {
  const plain = atob(text.replace(/-/g, "+").replace(/_/g, "/"));
  return Uint8Array.from(plain, (c) => c.charCodeAt(0));
}

async function through(stream, bytes) {
  const piped = new Blob([bytes]).stream().pipeThrough(stream);
  return new Uint8Array(await new Response(piped).arrayBuffer());
}

export async function encodeState(files, active) {
  const json = new TextEncoder().encode(JSON.stringify({ files, active }));
  return `v${VERSION}.${toBase64Url(await through(new CompressionStream("deflate-raw"), json))}`;
}

export async function decodeState(fragment) {
  const match = /^v1\.([A-Za-z0-9_-]*)$/.exec(fragment);
  if (!match) throw new Error("not a playground link");
  const json = await through(new DecompressionStream("deflate-raw"), fromBase64Url(match[1]));
  const state = JSON.parse(new TextDecoder().decode(json));
  if (typeof state !== "object" || state === null || typeof state.files !== "object") throw new Error("no files");
  const files = {};
  for (const [name, text] of Object.entries(state.files)) if (typeof text === "string") files[name] = text;
  return { files, active: typeof state.active === "string" ? state.active : "" };
}
