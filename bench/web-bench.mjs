// Times the module's chunked whole-text conversion of the chosen file into
// UTF-8 with autodetection, gathering the output as the page's worker does.
import createVarnok from './varnok.mjs';

const v = await createVarnok();
const result = document.getElementById('result');
document.getElementById('file').addEventListener('change', async (event) => {
  const file = event.target.files[0];
  // The browser's own part: reading the file once in the chunks the module uses.
  let start = performance.now();
  for (let at = 0; at < file.size; at += 4 << 20) {
    await file.slice(at, at + (4 << 20)).arrayBuffer();
  }
  const readSeconds = (performance.now() - start) / 1000;
  const phases = {};
  start = performance.now();
  let blob = new Blob([]);
  let pieces = [];
  let held = 0;
  const report = await v.convertChunks(file, {to: 'utf-8'}, {
    onProgress: ({phase}) => {
      phases[phase] ??= (performance.now() - start) / 1000;
    },
    onOutput: (bytes) => {
      pieces.push(bytes);
      held += bytes.length;
      if (held >= 32 << 20) {
        blob = new Blob([blob, ...pieces]);
        pieces = [];
        held = 0;
      }
    },
    onDiscard: () => {
      blob = new Blob([]);
      pieces = [];
      held = 0;
    },
  });
  blob = new Blob([blob, ...pieces]);
  const seconds = (performance.now() - start) / 1000;
  result.textContent = JSON.stringify({seconds, readSeconds, phases, bytes: blob.size,
    from: report.from,
    memory: performance.memory?.usedJSHeapSize ?? null});
});
