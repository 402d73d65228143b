// Times the page's own conversion: its worker (varnok-worker.js, the one
// index.html runs) converts the chosen file, whole text with autodetection
// into UTF-8, until the output's Blob can be read to its end. Beside it,
// what the browser alone needs, in a worker of its own (web-bench-floor.js):
// reading the file, making a 256 MiB Blob, and writing 256 MiB to the
// origin's private file system.
const result = document.getElementById('result');
// A Blob is ready when its last byte can be read back.
const settle = async (blob) => blob.size && await blob.slice(blob.size - 1).arrayBuffer();
const store = `bench-${Date.now().toString(36)}`;
navigator.locks?.request(`varnok-${store}`, () => new Promise(() => {})).catch(() => {});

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
    worker.postMessage({...message, id: 1, store});
  });
}

document.getElementById('file').addEventListener('change', async (event) => {
  const file = event.target.files[0];
  const floor = new Worker('web-bench-floor.js');
  const browser = await run(floor, {file});
  floor.terminate();

  const worker = new Worker('varnok-worker.js');
  await run(worker, {type: 'init'});
  const phases = {};
  const start = performance.now();
  const r = await run(worker, {type: 'convert', file, naming: 0,
    options: {from: 'auto', to: 'utf-8', lettersOnly: false, strict: false}}, ({phase}) => {
    phases[phase] ??= (performance.now() - start) / 1000;
  });
  const converted = (performance.now() - start) / 1000;
  await settle(r.blob);
  const seconds = (performance.now() - start) / 1000;
  await run(worker, {type: 'forget', stored: r.stored});
  worker.terminate();
  result.textContent = JSON.stringify({seconds, converted, phases, bytes: r.blob.size,
    from: r.report.from, onDisk: r.stored !== null, ...browser,
    memory: performance.memory?.usedJSHeapSize ?? null});
});
