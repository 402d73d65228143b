// Puts the online version together from the engine's build:
//   varnok.mjs  the module for Node and other pages (engine + api.js)
//   index.html  the page, one file: its script, the worker's source, the
//               zip library and the catalogues inline, under a
//               Content-Security-Policy that allows no connections.
// and, beside varnok_core.js, varnok-worker.js: the page's worker alone, for
// bench/web-bench.sh.
// usage: node assemble.mjs <varnok_core.js> <out dir> <version> [online url] [maker url]
import {createHash} from 'node:crypto';
import {mkdirSync, readFileSync, writeFileSync} from 'node:fs';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';

const [corePath, out, version, onlineUrl = '', makerUrl = ''] = process.argv.slice(2);
const here = dirname(fileURLToPath(import.meta.url));
const read = (name) => readFileSync(join(here, name), 'utf8');

const core = readFileSync(corePath, 'utf8');
const api = read('api.js');
mkdirSync(out, {recursive: true});

writeFileSync(join(out, 'varnok.mjs'), `// Varnok ${version}: the engine in WebAssembly. See the README.
${core}
${api}
// const v = await (await import('./varnok.mjs')).default();
export default async function createVarnok(options = {}) {
  return makeVarnok(await createVarnokCore(options));
}
`);

// Inside an inline <script> the text "</script" would end it.
const literal = (value) => JSON.stringify(value).replace(/<\//g, '<\\/').replace(/\u2028/g, '\\u2028')
    .replace(/\u2029/g, '\\u2029');
const zipLibrary = read('node_modules/fflate/umd/index.js');
const worker = [core, api, zipLibrary, read('worker.js')].join('\n');
writeFileSync(join(dirname(corePath), 'varnok-worker.js'), worker);
const catalogues = {en: JSON.parse(read('i18n/en.json')), lt: JSON.parse(read('i18n/lt.json'))};
const script = `const kCatalogues = ${literal(catalogues)};
const kWorkerSource = ${literal(worker)};
const kVersion = ${literal(version)};
const kOnlineUrl = ${literal(onlineUrl)};
const kMakerUrl = ${literal(makerUrl)};
${read('page.js')}`;
const style = read('page.css');

const hash = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;
// The worker runs from a blob: URL so that the page works from file://.
const csp = [
  "default-src 'none'",
  `script-src ${hash(script)} 'wasm-unsafe-eval'`,
  `style-src ${hash(style)}`,
  'worker-src blob:',
  "connect-src 'none'",
  "img-src 'none'",
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');

const page = read('index.html')
    .replace('@CSP@', () => csp)
    .replace('@STYLE@', () => style)
    .replace('@SCRIPT@', () => script);
writeFileSync(join(out, 'index.html'), page);
