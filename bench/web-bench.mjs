// Times the module's chunked whole-text conversion of the chosen file into
// UTF-8 with autodetection, gathering the output as the page's worker does;
// and, beside it, what the browser alone needs to read the file and to make
// a Blob of that size.
import createVarnok from './varnok.mjs';

const v = await createVarnok();
const result = document.getElementById('result');
// A Blob is ready when its last byte can be read back.
const settle = async (blob) => blob.size && await blob.slice(blob.size - 1).arrayBuffer();
document.getElementById('file').addEventListener('change', async (event) => {
  const file = event.target.files[0];
  // The browser's own part: reading the file once in large slices, then a
  // Blob made of what was read.
  let start = performance.now();
  let read = [];
  for (let at = 0; at < file.size; at += 16 << 20) {
    read.push(await file.slice(at, at + (16 << 20)).arrayBuffer());
  }
  const readSeconds = (performance.now() - start) / 1000;
  start = performance.now();
  await settle(new Blob(read));
  const blobSeconds = (performance.now() - start) / 1000;
  read = null;

  const phases = {};
  start = performance.now();
  let pieces = [];
  const report = await v.convertChunks(file, {to: 'utf-8'}, {
    onProgress: ({phase}) => {
      phases[phase] ??= (performance.now() - start) / 1000;
    },
    onOutput: (bytes) => pieces.push(bytes),
    onDiscard: () => {
      pieces = [];
    },
  });
  const converted = (performance.now() - start) / 1000;
  const blob = new Blob(pieces);
  pieces = null;
  await settle(blob);
  const seconds = (performance.now() - start) / 1000;
  result.textContent = JSON.stringify({seconds, converted, readSeconds, blobSeconds, phases,
    bytes: blob.size, from: report.from,
    memory: performance.memory?.usedJSHeapSize ?? null});
});
