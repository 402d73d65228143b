// The module's share of the page's work, in node: whole-text conversion of
// a 256 MiB cp1257 text into UTF-8, timed by the module's calls, so that the
// engine's WebAssembly loops can be compared build with build.
//   node bench/web-node-bench.mjs [build/wasm/web] [runs]
import {readFileSync} from 'node:fs';
import {dirname, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const web = resolve(root, process.argv[2] ?? 'build/wasm/web');
const runs = Number(process.argv[3] ?? 3);
const size = 256 << 20;
const mib = size / (1 << 20);

const seed = readFileSync(resolve(root, 'tests/engine/detect-files/cp1257.pieces-602.txt'));
const text = new Uint8Array(size);
for (let at = 0; at < size; at += seed.length) {
  text.set(seed.subarray(0, Math.min(seed.length, size - at)), at);
}

const v = await (await import(resolve(web, 'varnok.mjs'))).default();
const other = await (await import(resolve(web, 'varnok.mjs'))).default();

async function best(name, f) {
  let t = Infinity;
  let out = 0;
  for (let r = 0; r < runs; ++r) {
    const start = performance.now();
    out = await f();
    t = Math.min(t, (performance.now() - start) / 1000);
  }
  console.log(`${name.padEnd(44)} ${t.toFixed(3)} s  ${(mib / t).toFixed(0).padStart(5)} MiB/s`);
  return out;
}

const convert = (from, to, extra = {}) => async () => {
  let bytes = 0;
  const r = await v.convertChunks(text, {from, to, strict: false, lettersOnly: false},
      {onOutput: (p) => { bytes += p.length; }, onDiscard: () => { bytes = 0; }, views: true,
        ...extra});
  if (r.refused || r.error) throw new Error(r.refused ?? r.error);
  return bytes;
};
// The detection alone, as the page's second worker makes it.
const check = async () => {
  const c = other.checkDetection();
  for (let at = 0; at < size; at += 16 << 20) c.feed(text.subarray(at, at + (16 << 20)));
  return c.finish();
};

const utf8 = await best('auto -> utf-8 (detects and converts)', convert('auto', 'utf-8'));
await best('detection alone (checkDetection)', check);
await best('auto -> utf-8, detection elsewhere', convert('auto', 'utf-8', {verdict: check}));
await best('windows-1257 -> utf-8 (converts only)', convert('windows-1257', 'utf-8'));
const u = new Uint8Array(utf8);
{
  let at = 0;
  await v.convertChunks(text, {from: 'windows-1257', to: 'utf-8'},
      {onOutput: (p) => { u.set(p, at); at += p.length; }, onDiscard: () => { at = 0; }, views: true});
}
const back = async () => {
  let bytes = 0;
  await v.convertChunks(u.subarray(0, size), {from: 'utf-8', to: 'windows-1257'},
      {onOutput: (p) => { bytes += p.length; }, onDiscard: () => { bytes = 0; }, views: true});
  return bytes;
};
await best('utf-8 -> windows-1257 (converts only, 256 MiB in)', back);
const uin = u.subarray(0, size);
await best('detection of UTF-8 text (checkDetection)', async () => {
  const c = other.checkDetection();
  for (let at = 0; at < size; at += 16 << 20) c.feed(uin.subarray(at, at + (16 << 20)));
  return c.finish();
});
