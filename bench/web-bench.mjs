// Times the page's own conversion: its worker (varnok-worker.js, the one
// index.html runs) started and warmed as the page does when it opens, then
// from the conversion's message until the output's Blob can be read to its
// end, whole text with autodetection into UTF-8; with ?memory=1, holding the
// output in memory, as a page opened from disk does. ?floor=1 times instead
// what the browser alone needs, in a worker of its own (web-bench-floor.js):
// reading the file, making a 256 MiB Blob, and writing 256 MiB to the
// origin's private file system.
const result = document.getElementById('result');
// A Blob is ready when its last byte can be read back.
const settle = async (blob) => blob.size && await blob.slice(blob.size - 1).arrayBuffer();
const store = `bench-${Date.now().toString(36)}`;
navigator.locks?.request(`varnok-${store}`, () => new Promise(() => {})).catch(() => {});
const seconds = (since) => (performance.now() - since) / 1000;

function run(worker, message, onProgress = () => {}) {
  return new Promise((resolve, reject) => {
    worker.onmessage = ({data}) => {
      if (data.type === 'progress') {
        onProgress(data);
      } else if (data.type === 'failed') {
        reject(new Error(data.message));
      } else {
        resolve(data);
      }
    };
    worker.postMessage({id: 1, store, ...message});
  });
}

async function floor(file) {
  const worker = new Worker('web-bench-floor.js');
  const browser = await run(worker, {file});
  worker.terminate();
  return browser;
}

async function convert(file, inMemory) {
  const worker = new Worker('varnok-worker.js');
  let start = performance.now();
  await run(worker, {type: 'init'});
  const init = seconds(start);
  start = performance.now();
  // The page asks for this as it opens, long before a file is chosen.
  await run(worker, {type: 'warm'});
  const warm = seconds(start);
  const phases = {};
  start = performance.now();
  // Without a folder of its own (no storage opened from disk), the worker
  // holds the output in memory.
  const r = await run(worker, {type: 'convert', file, naming: 0,
    ...(inMemory ? {store: null} : {}),
    options: {from: 'auto', to: 'utf-8', lettersOnly: false, strict: false}}, ({phase}) => {
    phases[phase] ??= seconds(start);
  });
  const converted = seconds(start);
  await settle(r.blob);
  const total = seconds(start);
  await run(worker, {type: 'forget', stored: r.stored});
  worker.terminate();
  return {seconds: total, converted, init, warm, phases, bytes: r.blob.size, from: r.report.from,
    onDisk: r.stored !== null};
}

document.getElementById('file').addEventListener('change', async (event) => {
  const file = event.target.files[0];
  const query = new URLSearchParams(location.search);
  try {
    result.textContent = JSON.stringify(query.has('floor') ? await floor(file) :
      await convert(file, query.has('memory')));
  } catch (error) {
    result.textContent = JSON.stringify({error: String(error?.message ?? error)});
  }
});
