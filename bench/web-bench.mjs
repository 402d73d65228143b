// Times the module's chunked whole-text conversion of the chosen file into
// UTF-8 with autodetection, gathering the output as the page's worker does.
import createVarnok from './varnok.mjs';

const v = await createVarnok();
const result = document.getElementById('result');
document.getElementById('file').addEventListener('change', async (event) => {
  const file = event.target.files[0];
  const start = performance.now();
  let blob = new Blob([]);
  let pieces = [];
  let held = 0;
  const report = await v.convertChunks(file, {to: 'utf-8'}, {
    onOutput: (bytes) => {
      pieces.push(bytes);
      held += bytes.length;
      if (held >= 32 << 20) {
        blob = new Blob([blob, ...pieces]);
        pieces = [];
        held = 0;
      }
    },
  });
  blob = new Blob([blob, ...pieces]);
  const seconds = (performance.now() - start) / 1000;
  result.textContent = JSON.stringify({seconds, bytes: blob.size, from: report.from,
    memory: performance.memory?.usedJSHeapSize ?? null});
});
