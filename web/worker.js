// The page's worker: the engine and every pass over a file's bytes, so the
// page stays responsive. Messages carry an id; replies repeat it.
'use strict';

const varnokReady = createVarnokCore().then(makeVarnok);
const kChunk = 4 << 20;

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

// The engine's first conversion in a worker takes a tenth of a second or
// more beyond its own work: its code is compiled as it first runs and made
// fast only once it has run a while, and its memory grows. A made-up chunk of
// text when the page opens pays that before a file is chosen.
function warmUp(v) {
  const line = v.convert('Žąsys ir ąžuolai, šviesūs vėjai lygumose.\r\n',
      {from: 'utf-8', to: 'cp1257'}).bytes;
  const text = new Uint8Array(kChunk);
  for (let at = 0; at < text.length; at += line.length) {
    text.set(line.subarray(0, text.length - at), at);
  }
  v.convert(text);
  return {type: 'warm'};
}

// The file read in a worker of its own, so that reading goes on while the
// engine converts: in this worker the engine holds the thread, and the read
// ahead stalls. Slices come in buffers that go back and forth between the
// two workers (moved, never copied; fresh memory for every slice costs more
// than reading it), four at most on the way. Slices of two chunks start the
// conversion sooner and leave less of it after the last read: four of 8 MiB
// took the page a seventh less time than three of 16 MiB.
const kReaderSource = `'use strict';
let job = null;
let out = 0;
const spare = [];
let wake = null;
self.onmessage = ({data: m}) => {
  if (m.buffer) {
    --out;
    spare.push(m.buffer);
    wake?.();
    return;
  }
  if (job) {
    job.stop = true;
    job.reader?.cancel().catch(() => {});
    wake?.();
  }
  job = {...m, stop: false, reader: null};
  const j = job;
  read(j).catch((error) => self.postMessage({run: j.run, error: String(error?.message ?? error)}));
};
async function room(j) {
  while (out >= 4 && !j.stop) {
    await new Promise((resolve) => {
      wake = resolve;
    });
  }
  let b = spare.pop();
  while (b && b.byteLength < j.slice) {
    b = spare.pop();  // one lost on the way comes back empty
  }
  return j.stop ? null : b ?? new ArrayBuffer(j.slice);
}
async function read(j) {
  try {
    j.reader = j.file.slice(j.at).stream().getReader({mode: 'byob'});
  } catch {
    // No such reader here: each slice as an ArrayBuffer of its own.
  }
  for (let at = j.at; at < j.file.size && !j.stop;) {
    let b = await room(j);
    if (!b) {
      return;
    }
    const length = Math.min(j.slice, j.file.size - at);
    let got = 0;
    if (!j.reader) {
      b = await j.file.slice(at, at + length).arrayBuffer();
      got = b.byteLength;
    }
    while (got < length) {
      const {done, value} = await j.reader.read(new Uint8Array(b, got, length - got));
      b = value?.buffer;  // the same memory, given back; none when cancelled
      if (done) {
        break;
      }
      got += value.byteLength;
    }
    if (j.stop) {
      if (b?.byteLength) {
        spare.push(b);
      }
      return;
    }
    if (got < length) {
      throw new Error('The file changed while it was being read');
    }
    ++out;
    self.postMessage({run: j.run, at, length, buffer: b}, [b]);
    at += length;
  }
}
`;

// {size, read(at, length)} over that worker, or null where a worker cannot
// start one; close() ends it.
function threadedSource(file) {
  let reader;
  try {
    const url = URL.createObjectURL(new Blob([kReaderSource], {type: 'text/javascript'}));
    reader = new Worker(url);
    URL.revokeObjectURL(url);
  } catch {
    return null;
  }
  const kSlice = 8 << 20;
  let run = 0;
  let slice = 0;
  let arrived = [];
  let failure = null;
  let wake = null;
  const giveBack = (m) => reader.postMessage({buffer: m.buffer}, [m.buffer]);
  reader.onmessage = ({data: m}) => {
    if (m.run !== run) {
      if (m.buffer) {
        giveBack(m);
      }
      return;
    }
    if (m.error) {
      failure = new Error(m.error);
    } else {
      arrived.push(m);
    }
    wake?.();
  };
  reader.onerror = (event) => {
    event.preventDefault();
    failure = new Error(event.message || 'The file could not be read');
    wake?.();
  };
  let current = null;  // {at, length, buffer}
  let worked = false;
  let direct = false;  // the reader never started: slices are read here
  const next = async (at) => {
    while (arrived.length === 0 && !failure && !direct) {
      await new Promise((resolve) => {
        wake = resolve;
      });
    }
    if (failure && !worked) {
      direct = true;
    }
    if (direct) {
      const length = Math.min(slice, file.size - at);
      const buffer = await file.slice(at, at + length).arrayBuffer();
      return {run, at, length, buffer};
    }
    if (failure) {
      throw failure;
    }
    worked = true;
    return arrived.shift();
  };
  return {
    size: file.size,
    async read(at, length) {
      const within = (m) => m && at >= m.at && at + length <= m.at + m.length;
      if (!within(current)) {
        const end = current ? current.at + current.length : -1;
        if (current) {
          giveBack(current);
          current = null;
        }
        if (at !== end) {
          // A new pass (or the first): from `at`, in slices that hold whole chunks.
          ++run;
          arrived.forEach(giveBack);
          arrived = [];
          slice = slice || Math.max(1, Math.floor(kSlice / length)) * length;
          reader.postMessage({file, at, slice, run});
        }
        current = await next(at);
        if (!within(current)) {
          throw new Error('The file was read out of order');
        }
      }
      return new Uint8Array(current.buffer, at - current.at, length);
    },
    close: () => reader.terminate(),
  };
}

// Where an output goes. Where the browser has an origin-private file system,
// a file there takes each piece straight from the engine's memory and holds
// the output on disk: no copy, and no Blob assembled in memory, which costs
// more than the conversion. Elsewhere the pieces are copied out and make a
// Blob at the end. Each page has a folder of its own (m.store), which the
// page keeps under a lock while it is open; a folder whose page is gone is
// removed when another page starts.
class StorageFailed extends Error {}

async function storeFolder(store) {
  if (!store || !navigator.storage?.getDirectory || !navigator.locks ||
      typeof FileSystemSyncAccessHandle === 'undefined') {
    return null;
  }
  try {
    const root = await navigator.storage.getDirectory();
    const all = await root.getDirectoryHandle('varnok', {create: true});
    return await all.getDirectoryHandle(store, {create: true});
  } catch {
    return null;
  }
}

async function removeOrphans(store) {
  try {
    const all = await (await navigator.storage.getDirectory()).getDirectoryHandle('varnok');
    const locks = await navigator.locks.query();
    const open = new Set([...locks.held, ...locks.pending].map((l) => l.name));
    for await (const name of all.keys()) {
      if (name !== store && !open.has(`varnok-${name}`)) {
        await all.removeEntry(name, {recursive: true}).catch(() => {});
      }
    }
  } catch {
    // Nothing stored yet, or no such storage: nothing to remove.
  }
}

let outputs = 0;
const made = new Set();  // by this worker

async function diskSink(folder) {
  if (!folder) {
    return null;
  }
  const name = `${Date.now().toString(36)}-${++outputs}`;
  made.add(name);
  let access;
  try {
    const handle = await folder.getFileHandle(name, {create: true});
    access = await handle.createSyncAccessHandle();
    let at = 0;
    return {
      views: true,
      write(bytes) {
        let written;
        try {
          written = access.write(bytes, {at});
        } catch (error) {
          throw new StorageFailed(error.message);
        }
        if (written !== bytes.length) {
          throw new StorageFailed('The disk is full');
        }
        at += written;
      },
      discard() {
        access.truncate(0);
        at = 0;
      },
      async finish() {
        // No flush: a download's source needs no trip to the disk platter,
        // and forcing one costs a tenth of the conversion.
        access.close();
        return {blob: await handle.getFile(), stored: name};
      },
      async abort() {
        access.close();
        await folder.removeEntry(name).catch(() => {});
      },
    };
  } catch {
    access?.close();
    await folder.removeEntry(name).catch(() => {});
    return null;
  }
}

function memorySink() {
  let pieces = [];
  return {
    views: false,
    write: (bytes) => pieces.push(bytes),
    discard: () => {
      pieces = [];
    },
    finish: async () => ({blob: new Blob(pieces), stored: null}),
    abort: async () => {
      pieces = [];
    },
  };
}

async function convert(v, m) {
  const folder = await storeFolder(m.store);
  // On disk when it can be; in memory when the disk fails on the way.
  for (let sink = await diskSink(folder) ?? memorySink(); ; sink = memorySink()) {
    // A file of one chunk is read at once: another worker would only add
    // its start to a conversion of a few milliseconds.
    const source = m.file.size > kChunk ? threadedSource(m.file) : null;
    let report;
    try {
      report = await v.convertChunks(source ?? m.file, m.options, {
        chunkSize: kChunk,
        views: sink.views,
        onOutput: sink.write,
        // Output on the first chunk's guess that the whole file overturned.
        onDiscard: sink.discard,
        onProgress: progressOf(m.id),
      });
    } catch (error) {
      await sink.abort();
      if (error instanceof StorageFailed) {
        continue;
      }
      throw error;
    } finally {
      source?.close();
    }
    const name = v.outputName(m.file.name, m.naming);
    if (report.refused || report.error) {
      await sink.abort();
      return {type: 'converted', report, blob: null, stored: null, name};
    }
    return {type: 'converted', report, ...await sink.finish(), name};
  }
}

// An output of this page's folder that is no longer shown.
async function forget(m) {
  const folder = await storeFolder(m.store);
  await folder?.removeEntry(m.stored).catch(() => {});
  return {type: 'forgotten'};
}

// Every file of the folder but those shown and this worker's own (after a
// Cancel, what the worker that was stopped had written).
async function tidy(m) {
  const folder = await storeFolder(m.store);
  if (folder) {
    for await (const name of folder.keys()) {
      if (!m.keep.includes(name) && !made.has(name)) {
        await folder.removeEntry(name).catch(() => {});
      }
    }
  }
  return {type: 'tidied'};
}

// The outputs as one zip, stored where the outputs are.
async function zip(m) {
  const folder = await storeFolder(m.store);
  for (let sink = await diskSink(folder) ?? memorySink(); ; sink = memorySink()) {
    try {
      return {type: 'zipped', ...await zipInto(sink, m)};
    } catch (error) {
      await sink.abort();
      if (!(error instanceof StorageFailed)) {
        throw error;
      }
    }
  }
}

async function zipInto(sink, m) {
  let failed = null;
  const archive = new fflate.Zip((error, data) => {
    if (error) {
      throw error;
    }
    try {
      sink.write(data);
    } catch (e) {
      failed ??= e;
    }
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
      if (failed) {
        throw failed;
      }
      done += bytes.length;
      reply(m.id, {type: 'progress', phase: 'zip', done, size: total});
    }
    entry.push(new Uint8Array(0), true);
  }
  archive.end();
  if (failed) {
    throw failed;
  }
  return sink.finish();
}

self.onmessage = async (event) => {
  const m = event.data;
  try {
    const v = await varnokReady;
    if (m.type === 'init') {
      removeOrphans(m.store);
      reply(m.id, {type: 'ready', entries: v.entries(), version: v.version});
    } else if (m.type === 'warm') {
      reply(m.id, warmUp(v));
    } else if (m.type === 'inspect') {
      reply(m.id, await inspect(v, m));
    } else if (m.type === 'convert') {
      reply(m.id, await convert(v, m));
    } else if (m.type === 'zip') {
      reply(m.id, await zip(m));
    } else if (m.type === 'forget') {
      reply(m.id, await forget(m));
    } else if (m.type === 'tidy') {
      reply(m.id, await tidy(m));
    }
  } catch (error) {
    reply(m.id, {type: 'failed', message: String(error?.message ?? error)});
  }
};
