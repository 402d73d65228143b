// The page's worker: the engine and every pass over a file's bytes, so the
// page stays responsive. Messages carry an id; replies repeat it.
'use strict';

const varnokReady = createVarnokCore().then(makeVarnok);

function reply(id, message, transfer) {
  self.postMessage({id, ...message}, transfer ?? []);
}

function progressOf(id) {
  return ({phase, done, size}) => reply(id, {type: 'progress', phase, done, size});
}

async function inspect(v, m) {
  const file = m.file;
  const detection = m.detection ??
      await v.detectChunks(file, {lettersOnly: m.lettersOnly}, {onProgress: progressOf(m.id)});
  // The window's preview, from the same engine call: the head read as it
  // detects it, and the exact output code page that suits it.
  const head = new Uint8Array(await file.slice(0, v.previewBytes).arrayBuffer());
  const preview = v.preview(head, {to: m.to, lettersOnly: m.lettersOnly,
    more: file.size > v.previewBytes});
  return {type: 'inspected', detection, preview: preview?.notText ? null : preview};
}

async function convert(v, m) {
  // Each piece is the one copy out of the engine's memory; the Blob is made
  // once, at the end, from the pieces.
  let pieces = [];
  const report = await v.convertChunks(m.file, m.options, {
    onOutput: (bytes) => pieces.push(bytes),
    // Output on the first chunk's guess that the whole file overturned.
    onDiscard: () => {
      pieces = [];
    },
    onProgress: progressOf(m.id),
  });
  const failed = report.refused || report.error;
  return {type: 'converted', report, blob: failed ? null : new Blob(pieces),
    name: v.outputName(m.file.name, m.naming)};
}

async function zip(m) {
  const parts = [];
  const archive = new fflate.Zip((error, data) => {
    if (error) {
      throw error;
    }
    parts.push(data);
  });
  let total = 0;
  for (const f of m.files) {
    total += f.blob.size;
  }
  let done = 0;
  for (const f of m.files) {
    // Stored, not deflated: the point is one download, and storing keeps a
    // big file quick.
    const entry = new fflate.ZipPassThrough(f.name);
    archive.add(entry);
    const step = 4 << 20;
    for (let at = 0; at < f.blob.size; at += step) {
      const bytes = new Uint8Array(await f.blob.slice(at, at + step).arrayBuffer());
      entry.push(bytes, false);
      done += bytes.length;
      reply(m.id, {type: 'progress', phase: 'zip', done, size: total});
    }
    entry.push(new Uint8Array(0), true);
  }
  archive.end();
  return {type: 'zipped', blob: new Blob(parts, {type: 'application/zip'})};
}

self.onmessage = async (event) => {
  const m = event.data;
  try {
    const v = await varnokReady;
    if (m.type === 'init') {
      reply(m.id, {type: 'ready', entries: v.entries(), version: v.version});
    } else if (m.type === 'inspect') {
      reply(m.id, await inspect(v, m));
    } else if (m.type === 'convert') {
      reply(m.id, await convert(v, m));
    } else if (m.type === 'zip') {
      reply(m.id, await zip(m));
    }
  } catch (error) {
    reply(m.id, {type: 'failed', message: String(error?.message ?? error)});
  }
};
