// What the browser alone needs, with no conversion: reading a file through
// its byte stream into one reused buffer (as the page reads) and as fresh
// ArrayBuffers of 16 MiB slices; making a Blob of that size from 16 MiB
// pieces; writing that much to the origin's private file system from one
// 4 MiB buffer (as the page writes), each until it can be read back.
'use strict';

const kSlice = 16 << 20;
const seconds = async (work) => {
  const start = performance.now();
  await work();
  return (performance.now() - start) / 1000;
};
const settle = async (blob) => blob.size && await blob.slice(blob.size - 1).arrayBuffer();

async function readStream(file) {
  const reader = file.stream().getReader({mode: 'byob'});
  let buffer = new ArrayBuffer(kSlice);
  for (;;) {
    const {done, value} = await reader.read(new Uint8Array(buffer));
    if (done) {
      return;
    }
    buffer = value.buffer;
  }
}

async function readSlices(file) {
  for (let at = 0; at < file.size; at += kSlice) {
    await file.slice(at, at + kSlice).arrayBuffer();
  }
}

async function blobOf(size) {
  const pieces = [];
  for (let at = 0; at < size; at += kSlice) {
    pieces.push(new Uint8Array(Math.min(kSlice, size - at)).fill(0x61));
  }
  return seconds(() => settle(new Blob(pieces)));
}

async function diskOf(size) {
  const root = await navigator.storage.getDirectory();
  const handle = await root.getFileHandle('varnok-bench-floor', {create: true});
  const piece = new Uint8Array(4 << 20).fill(0x61);
  try {
    return await seconds(async () => {
      const access = await handle.createSyncAccessHandle();
      for (let at = 0; at < size; at += piece.length) {
        access.write(piece.subarray(0, Math.min(piece.length, size - at)), {at});
      }
      access.flush();
      access.close();
      await settle(await handle.getFile());
    });
  } finally {
    await root.removeEntry('varnok-bench-floor');
  }
}

self.onmessage = async ({data: {file}}) => {
  try {
    self.postMessage({
      readSeconds: await seconds(() => readStream(file)),
      sliceSeconds: await seconds(() => readSlices(file)),
      blobSeconds: await blobOf(file.size),
      diskSeconds: await diskOf(file.size).catch(() => null),
    });
  } catch (error) {
    self.postMessage({type: 'failed', message: String(error?.message ?? error)});
  }
};
