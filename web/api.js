// The module's API over the engine's binding, shared by varnok.mjs and the
// page's worker (assemble.mjs puts it in both). No rule lives here: the
// passes over the input are the ones varnok-cli makes of a stream.

// eslint-disable-next-line no-unused-vars
function makeVarnok(core) {
  const kChunk = 4 << 20;

  function bytesOf(data) {
    if (data instanceof Uint8Array) {
      return data;
    }
    if (ArrayBuffer.isView(data)) {
      return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    }
    if (data instanceof ArrayBuffer) {
      return new Uint8Array(data);
    }
    if (typeof data === 'string') {
      return new TextEncoder().encode(data);
    }
    throw new TypeError('Expected bytes (Uint8Array, ArrayBuffer or a string)');
  }

  // Copies bytes into the engine's input buffer.
  function put(bytes) {
    core.inputBuffer(bytes.length).set(bytes);
  }

  function optionsOf(o = {}) {
    return {
      from: o.from ?? 'auto',
      to: o.to ?? 'utf-8',
      strict: Boolean(o.strict),
      lettersOnly: Boolean(o.lettersOnly),
      repair: o.repair ?? true,
    };
  }

  // The passes of one conversion, as varnok-cli makes them of a file: yields
  // the reads it needs ({at, length, phase}) and takes their bytes back;
  // hands output to `sink` (a view into the engine's memory, good until the
  // engine's next call) and, when output already handed out turns out
  // void (the first chunk's guess was not the whole text's charset, or
  // strict refuses), calls `discard`; returns the report. With `elsewhere`,
  // another instance detects on the same chunks (checkDetection()): after
  // the first pass it yields {verdict: true} and takes that one's finish().
  function* passes(opt, size, sink, discard, chunk, elsewhere = false) {
    const job = new core.Job(opt.from, opt.to, opt.lettersOnly, opt.strict, opt.repair);
    try {
      const reads = function* (phase) {
        for (let at = 0; at < size; at += chunk) {
          yield {at, length: Math.min(chunk, size - at), phase};
        }
      };
      if (job.error()) {
        return {error: job.error(), refused: null, bytesOut: 0};
      }
      let bytesOut = 0;
      const hand = (bytes) => {
        if (bytes.length > 0) {
          bytesOut += bytes.length;
          sink(bytes);
        }
      };
      const drop = () => {
        if (bytesOut > 0) {
          bytesOut = 0;
          discard();
        }
      };
      const detected = job.detecting();
      if (elsewhere && size > 0) {
        job.detectElsewhere();
      }
      // One pass: detection, and the conversion on the first chunk's guess.
      for (const read of reads('convert')) {
        put(yield read);
        hand(job.firstFeed());
      }
      let detection;
      if (elsewhere && size > 0 && detected) {
        const verdict = yield {verdict: true};
        if (verdict?.kept) {
          detection = job.agree(verdict.detection);
        } else {
          // The guess may not stand: the whole detection here, as without.
          for (const read of reads('detect')) {
            put(yield read);
            job.detectFeed();
          }
          detection = job.firstFinish();
        }
      } else {
        detection = job.firstFinish();
      }
      if (job.plan() === 'settle') {
        for (const read of reads('settle')) {
          put(yield read);
          job.settleFeed();
        }
        detection = job.settled();
      }
      const plan = job.plan();
      if (plan === 'not-text') {
        drop();
        return {
          from: null, to: opt.to, detected, detection, copied: false, repaired: false,
          replacedLetters: 0, unrepresentable: 0, firstUnrepresentable: null, invalid: 0,
          firstInvalid: null, lossless: true, refused: null, error: job.error(), bytesOut: 0,
        };
      }
      if (plan === 'again') {
        drop();
        job.begin();
        for (const read of reads('again')) {
          put(yield read);
          hand(job.feed());
        }
      }
      hand(job.finish());
      const report = job.report();
      if (report.refused) {
        drop();
        return {...report, replacedLetters: 0, detected, detection, error: null, bytesOut: 0};
      }
      return {...report, detected, detection: detected ? detection : null, error: null, bytesOut};
    } finally {
      job.delete();
    }
  }

  // Output that may turn out void is held until it stands, for a caller
  // that cannot take back what it was given.
  function holding(onOutput) {
    let held = [];
    return {
      sink: (bytes) => held.push(bytes.slice()),
      discard: () => {
        held = [];
      },
      flush: () => {
        for (const bytes of held) {
          onOutput(bytes);
        }
        held = [];
      },
    };
  }

  function concat(parts, total) {
    const out = new Uint8Array(total);
    let at = 0;
    for (const p of parts) {
      out.set(p, at);
      at += p.length;
    }
    return out;
  }

  // A Blob read in large slices, the next one read while the engine works
  // on the current one: two slices are held at most. They are read through
  // the Blob's byte stream into two buffers used in turn, since fresh memory
  // for every slice costs more than reading it; where the stream has no
  // such reader, each slice is read as an ArrayBuffer of its own.
  function blobSource(blob) {
    const kSlice = 16 << 20;
    let byob = true;
    try {
      blob.slice(0, 0).stream().getReader({mode: 'byob'}).cancel().catch(() => {});
    } catch {
      byob = false;
    }
    let stream = null;  // {reader, at}: `at` is the next byte it gives
    const buffers = [null, null];
    const fill = async (slot, at, length) => {
      if (!byob) {
        return new Uint8Array(await blob.slice(at, at + length).arrayBuffer());
      }
      if (!stream || stream.at !== at) {
        stream?.reader.cancel().catch(() => {});
        stream = {reader: blob.slice(at).stream().getReader({mode: 'byob'}), at};
      }
      const s = stream;
      let buffer = buffers[slot]?.byteLength >= length ? buffers[slot] : new ArrayBuffer(length);
      buffers[slot] = null;  // handed to the reader meanwhile
      let got = 0;
      while (got < length) {
        const {done, value} = await s.reader.read(new Uint8Array(buffer, got, length - got));
        if (value) {
          buffer = value.buffer;  // the same memory, handed back
        }
        if (done) {
          break;
        }
        got += value.byteLength;
      }
      s.at += got;
      buffers[slot] = buffer;
      if (got < length) {
        throw new Error('The file changed while it was being read');
      }
      return new Uint8Array(buffer, 0, length);
    };
    let slot = 0;
    const fetch = (at, length) => {
      slot ^= 1;
      const promise = fill(slot, at, length);
      promise.catch(() => {});  // a read ahead that is never used may fail unheard
      return {at, promise};
    };
    let base = 0;
    let bytes = new Uint8Array(0);
    let next = null;
    return {
      size: blob.size,
      async read(at, length) {
        if (at < base || at + length > base + bytes.length) {
          const size = Math.max(kSlice, length);
          const got = next && next.at === at ? next : fetch(at, Math.min(size, blob.size - at));
          next = null;
          bytes = await got.promise;
          base = at;
          if (at + bytes.length < blob.size) {
            next = fetch(at + bytes.length, Math.min(size, blob.size - at - bytes.length));
          }
        }
        return bytes.subarray(at - base, at - base + length);
      },
    };
  }

  function sourceOf(input) {
    if (typeof Blob !== 'undefined' && input instanceof Blob) {
      return blobSource(input);
    }
    if (input && typeof input.read === 'function' && typeof input.size === 'number') {
      return input;
    }
    const bytes = bytesOf(input);
    return {size: bytes.length, read: (at, length) => bytes.subarray(at, at + length)};
  }

  return {
    version: core.version(),
    // Every charset the conversions know, by the CLI's names.
    charsets: () => Array.from(core.charsets()),
    // The window's charset list: {name, label, members}.
    entries: () => Array.from(core.entries()),

    // Through the same passes as convertChunks: a text that may hold two
    // charsets is looked at line by line, as varnok-cli does.
    detect(bytes, o = {}) {
      const b = bytesOf(bytes);
      put(b);
      if (o.lettersOnly) {
        return core.detectLetters();
      }
      return core.detect();
    },

    convert(bytes, o = {}) {
      const opt = optionsOf(o);
      const b = bytesOf(bytes);
      const parts = [];
      let total = 0;
      const steps = passes(opt, b.length, (p) => {
        parts.push(p.slice());
        total += p.length;
      }, () => {
        parts.length = 0;
        total = 0;
      }, Math.max(b.length, 1));
      let step = steps.next();
      while (!step.done) {
        step = steps.next(b.subarray(step.value.at, step.value.at + step.value.length));
      }
      const r = step.value;
      const out = parts.length === 1 ? parts[0] : concat(parts, total);
      return {...r, bytes: r.refused || r.error ? null : out};
    },

    // Converts `input` (a Blob, bytes, or {size, read(at, length)} whose
    // read may return a promise) in chunks, reading it once unless the
    // detection overturns the first chunk's guess. `onOutput` gets each piece
    // of the output in order; with `onDiscard`, pieces come at once and
    // onDiscard() says that those given so far are void (a second pass or a
    // strict refusal follows), else they are held until they stand. With
    // `views` (and onDiscard), each piece is a view into the engine's memory,
    // good until onOutput returns: nothing is copied for a caller that writes
    // it away at once. `onProgress` gets {phase, done, size}. With `verdict`
    // (whole text, from "auto"), the file's detection is another's: the
    // first pass only converts, then `await verdict()` is the finish() of a
    // checkDetection() fed the same chunks; where it is null or the guess
    // does not stand, a pass detects here. `signal` (an AbortSignal) stops
    // it between chunks. Resolves to the report without `bytes`; `bytesOut`
    // counts the output that stands.
    async convertChunks(input, o = {}, {onOutput = () => {}, onDiscard, onProgress = () => {},
      signal, chunkSize = kChunk, views = false, verdict} = {}) {
      const opt = optionsOf(o);
      const source = sourceOf(input);
      const held = onDiscard ? null : holding(onOutput);
      const sink = held ? held.sink : views ? onOutput : (p) => onOutput(p.slice());
      const steps = passes(opt, source.size, sink, held ? held.discard : onDiscard, chunkSize,
          Boolean(verdict));
      let step = steps.next();
      while (!step.done) {
        if (signal?.aborted) {
          steps.return();
          throw signal.reason ?? new Error('Cancelled');
        }
        if (step.value.verdict) {
          step = steps.next(await verdict());
          continue;
        }
        const {at, length, phase} = step.value;
        onProgress({phase, done: at, size: source.size});
        const bytes = await source.read(at, length);
        step = steps.next(bytes);
      }
      held?.flush();
      onProgress({phase: 'done', done: source.size, size: source.size});
      return step.value;
    },

    // Detects the charset of `input` (as convertChunks takes it) chunk by
    // chunk, reading no further than a byte order mark.
    async detectChunks(input, {lettersOnly = false} = {}, {onProgress = () => {}, signal,
      chunkSize = kChunk} = {}) {
      const source = sourceOf(input);
      // Feeds chunks until the detector has seen enough.
      const feed = async (detector) => {
        for (let at = 0; at < source.size && !detector.decided(); at += chunkSize) {
          if (signal?.aborted) {
            throw signal.reason ?? new Error('Cancelled');
          }
          onProgress({phase: 'detect', done: at, size: source.size});
          put(await source.read(at, Math.min(chunkSize, source.size - at)));
          detector.feed();
        }
      };
      if (lettersOnly) {
        const detector = new core.LettersDetector();
        try {
          await feed(detector);
          return detector.finish();
        } finally {
          detector.delete();
        }
      }
      const detector = new core.TextDetector();
      try {
        await feed(detector);
        if (!detector.suspect()) {
          return detector.finish();
        }
        for (let at = 0; at < source.size; at += chunkSize) {
          onProgress({phase: 'settle', done: at, size: source.size});
          put(await source.read(at, Math.min(chunkSize, source.size - at)));
          detector.settleFeed();
        }
        return detector.finish();
      } finally {
        detector.delete();
      }
    },

    // The window's preview of a file's first part `head` (previewBytes of
    // it; `more`: the file goes on): {text, marks, cut, empty, notText,
    // detection, from, to}, where each mark is a UTF-16 index into text, `to`
    // the exact output code page and `detection` the head's (from "auto").
    // `from` and `to` are the window's entries; fromCodePage / toCodePage
    // name an exact member. Null for a name that is none.
    preview(head, {from = 'auto', to = 'utf-8', fromCodePage = '', toCodePage = '',
      lettersOnly = false, more = false} = {}) {
      put(bytesOf(head));
      const r = core.preview(more, from, to, fromCodePage, toCodePage, lettersOnly);
      return r === null ? null : {...r, marks: Array.from(r.marks)};
    },

    // The detection a conversion makes, in another instance beside it:
    // give feed() the same chunks, in order, then finish() gives what
    // convertChunks' `verdict` wants.
    checkDetection({repair = true} = {}) {
      let check = new core.DetectionCheck(repair);
      const close = () => {
        check?.delete();
        check = null;
      };
      return {
        feed(bytes) {
          put(bytes);
          check.feed();
        },
        finish() {
          try {
            return check.finish();
          } finally {
            close();
          }
        },
        close,
      };
    },

    // How much of a file preview() wants.
    previewBytes: 64 << 10,

    // The window's auto-naming rule: entry 0 "name_out.ext", 1 "name_out.txt".
    outputName: (input, entry = 0) => core.outputName(input, entry),
  };
}
