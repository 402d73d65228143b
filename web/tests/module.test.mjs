// varnok.mjs against varnok-cli: the same names, the same bytes, the same
// refusals. Run by ./test.sh (scripts/web-test.sh) with
//   VARNOK_WEB=build/wasm/web VARNOK_CLI=build/dev/cli/varnok-cli node --test web/tests
import assert from 'node:assert/strict';
import {execFileSync, spawnSync} from 'node:child_process';
import {mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {after, before, describe, test} from 'node:test';
import {fileURLToPath} from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const webDir = resolve(root, process.env.VARNOK_WEB ?? 'build/wasm/web');
const cli = resolve(root, process.env.VARNOK_CLI ?? 'build/dev/cli/varnok-cli');
const samples = join(root, 'tests/engine/detect-files');

let v;
let other;  // a second instance, as the page's second worker
let work;
const encoder = new TextEncoder();

// What varnok-cli convert writes, or its refusal on standard error.
function cliConvert(input, args) {
  const out = join(work, 'cli-out');
  rmSync(out, {force: true});
  const r = spawnSync(cli, ['convert', '--quiet', ...args, input, out], {encoding: 'buffer'});
  if (r.status !== 0) {
    return {refused: r.stderr.toString()};
  }
  return {bytes: new Uint8Array(readFileSync(out))};
}

function cliArgs(o) {
  return [...(o.lettersOnly ? ['--letters-only'] : []), ...(o.strict ? ['--strict'] : []),
    '--from', o.from ?? 'auto', '--to', o.to];
}

// The inputs: the detection samples (every code page), and from one of them
// the UTF forms, a double-encoded UTF-8 text and plain ASCII, made by the CLI.
let made = null;
function corpus() {
  if (made) {
    return made;
  }
  const files = readdirSync(samples).sort().map((name) => join(samples, name));
  const base = join(samples, 'cp1257.letters-262.txt');
  for (const to of ['utf-8', 'utf-8-bom', 'utf-16le', 'utf-16be']) {
    const made = join(work, `made.${to}.txt`);
    writeFileSync(made, cliConvert(base, ['--to', to]).bytes);
    files.push(made);
  }
  const twice = join(work, 'made.utf-8-via-cp1257.txt');
  writeFileSync(twice, cliConvert(join(work, 'made.utf-8.txt'), ['--from', 'cp1257', '--to',
    'utf-8']).bytes);
  const ascii = join(work, 'made.ascii.txt');
  writeFileSync(ascii, 'Plain text\r\nwith two lines\n');
  files.push(twice, ascii);
  made = files;
  return files;
}

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'varnok-web-'));
  v = await (await import(join(webDir, 'varnok.mjs'))).default();
  other = await (await import(join(webDir, 'varnok.mjs'))).default();
});

// convertChunks with the detection in the other instance, fed the first
// pass's chunks as the page's worker feeds them; `answer` false stands for
// a detection that failed.
async function convertChecked(bytes, options, chunkSize, answer = true) {
  const check = other.checkDetection();
  let phase = null;
  const source = {size: bytes.length, read(at, length) {
    const chunk = bytes.subarray(at, at + length);
    if (phase === 'convert') {
      check.feed(chunk);
    }
    return chunk;
  }};
  let pieces = [];
  const phases = [];
  const report = await v.convertChunks(source, options, {
    chunkSize,
    onOutput: (p) => pieces.push(p),
    onDiscard: () => {
      pieces = [];
    },
    onProgress: (p) => {
      phase = p.phase;
      if (phases.at(-1) !== p.phase) {
        phases.push(p.phase);
      }
    },
    verdict: async () => {
      if (answer) {
        return check.finish();
      }
      check.close();
      return null;
    },
  });
  return {report, phases, bytes: Buffer.concat(pieces)};
}
after(() => rmSync(work, {recursive: true, force: true}));

describe('names', () => {
  test('charsets and the window entries', () => {
    const listed = execFileSync(cli, ['charsets'], {encoding: 'utf8'});
    for (const name of v.charsets()) {
      assert.match(listed, new RegExp(`^${name}\\b`, 'm'), name);
    }
    assert.deepEqual(v.entries().map((e) => e.name), ['ascii', 'cp775', 'cp770', 'cp771', 'cp1257',
      'iso-8859-4', 'utf-8-bom', 'utf-8']);
    assert.deepEqual(v.entries()[1].members, ['cp772', 'cp774', 'cp775']);
  });

  test('detect gives what varnok-cli detect prints', () => {
    const files = corpus();
    for (const lettersOnly of [false, true]) {
      const printed = execFileSync(cli, ['detect', ...(lettersOnly ? ['--letters-only'] : []),
        ...files], {encoding: 'utf8'}).trim().split('\n');
      files.forEach((file, i) => {
        const d = v.detect(readFileSync(file), {lettersOnly});
        const fields = printed[i].split('\t');
        const expected = lettersOnly ? [fields[0]] : [fields[0], fields[1] === '-' ? null : fields[1]];
        const got = lettersOnly ? [d.charset] : [d.label, d.confidence];
        assert.deepEqual(got, expected, `${file} (letters only: ${lettersOnly})`);
      });
    }
  });
});

describe('bytes equal varnok-cli convert', () => {
  const whole = ['utf-8', 'utf-8-bom', 'ascii', 'cp770', 'cp771', 'cp775', 'cp1257', 'iso-8859-4',
    'utf-16be'];
  const letters = ['ascii', 'cp775', 'cp770', 'cp771', 'cp1257', 'iso-8859-4', 'utf-8-bom', 'utf-8'];

  // Each input to each output, whole and in chunks of 61 bytes (which cut
  // characters and byte order marks apart).
  async function compare(options) {
    let equal = 0;
    for (const file of corpus()) {
      const bytes = new Uint8Array(readFileSync(file));
      const expected = cliConvert(file, cliArgs(options));
      const got = v.convert(bytes, options);
      const pieces = [];
      const chunked = await v.convertChunks(bytes, options,
          {onOutput: (p) => pieces.push(p), chunkSize: 61});
      const what = `${file} -> ${options.to} ${JSON.stringify(options)}`;
      if (expected.refused) {
        assert.equal(got.bytes, null, what);
        assert.ok(got.refused || got.error, what);
        assert.ok(chunked.refused || chunked.error, what);
        continue;
      }
      assert.deepEqual(got.bytes, expected.bytes, what);
      assert.deepEqual(Buffer.concat(pieces), Buffer.from(expected.bytes), `${what} (chunks)`);
      equal += 2;
      if (!options.lettersOnly) {
        const checked = await convertChecked(bytes, options, 61);
        assert.deepEqual(checked.bytes, Buffer.from(expected.bytes), `${what} (detected beside)`);
        assert.deepEqual(checked.report, chunked, `${what} (detected beside)`);
        equal += 1;
      }
    }
    return equal;
  }

  test('whole text', async () => {
    let equal = 0;
    for (const to of whole) {
      equal += await compare({to});
    }
    console.log(`whole text: ${equal} outputs equal varnok-cli's`);
    assert.ok(equal > 0);
  });

  test('letters only', async () => {
    let equal = 0;
    for (const to of letters) {
      equal += await compare({to, lettersOnly: true});
    }
    console.log(`letters only: ${equal} outputs equal varnok-cli's`);
  });

  test('strict', async () => {
    let equal = 0;
    for (const to of ['ascii', 'cp775', 'utf-8']) {
      equal += await compare({to, strict: true});
    }
    console.log(`strict: ${equal} outputs equal varnok-cli's`);
  });
});

// Files in two charsets, read run by run (or refused) as varnok-cli does,
// whole and in chunks that cut the runs apart.
test('text in two charsets: the bytes of varnok-cli', async () => {
  const lines = ['Šiandien graži diena, žmonės šypsosi.\n', 'Žmonės eina į darbą pėsčiomis.\n',
    'Čia gyvena mūsų šeima nuo seno.\n', 'Vakare lyja, bet šilta ir ramu.\n'];
  const as = (text, to) => v.convert(encoder.encode(text), {from: 'utf-8', to}).bytes;
  const join2 = (...parts) => new Uint8Array(parts.flatMap((p) => [...p]));
  const cases = {
    'cp1257, a utf-8 line': join2(as(lines[0], 'cp1257'), encoder.encode(lines[1]),
        as(lines[2] + lines[3], 'cp1257')),
    'utf-8, a cp775 tail, CR LF': join2(encoder.encode((lines[0] + lines[1]).replace(/\n/g, '\r\n')),
        as((lines[2] + lines[3]).replace(/\n/g, '\r\n'), 'cp775')),
    'three charsets: refused': join2(as(lines[0] + lines[1], 'cp1257'), encoder.encode(lines[2]),
        as(lines[3], 'cp775')),
    // Beyond the lines detection scores, where the look line by line reads
    // on only for signs of another charset.
    'cp1257, a cp775 line after 5,100': join2(as((lines[0] + lines[2] + lines[3]).repeat(1700), 'cp1257'),
        as(lines[1], 'cp775'), as(lines[2], 'cp1257')),
    'cp1257, a utf-8 line after 5,100': join2(as((lines[0] + lines[2] + lines[3]).repeat(1700), 'cp1257'),
        encoder.encode(lines[1]), as(lines[2], 'cp1257')),
  };
  let equal = 0;
  for (const [name, bytes] of Object.entries(cases)) {
    const file = join(work, 'mixed.txt');
    writeFileSync(file, bytes);
    for (const options of [{to: 'utf-8'}, {to: 'cp1257'}, {to: 'utf-16le', strict: true}]) {
      const expected = cliConvert(file, cliArgs(options));
      const what = `${name} ${JSON.stringify(options)}`;
      const got = v.convert(bytes, options);
      const pieces = [];
      const chunked = await v.convertChunks(bytes, options,
          {onOutput: (p) => pieces.push(p), chunkSize: bytes.length > 4096 ? 4093 : 23});
      if (expected.refused) {
        assert.equal(got.bytes, null, what);
        assert.ok(chunked.error || chunked.refused, what);
        continue;
      }
      assert.deepEqual(got.bytes, expected.bytes, what);
      assert.deepEqual(Buffer.concat(pieces), Buffer.from(expected.bytes), `${what} (chunks)`);
      assert.equal(chunked.detection.mixed, true, what);
      assert.match(chunked.detection.mixtureMessage, /^Read in two charsets: /, what);
      equal += 2;
    }
  }
  console.log(`two charsets: ${equal} outputs equal varnok-cli's`);
  assert.ok(equal >= 8);
});

describe('losses and refusals', () => {
  const text = encoder.encode('Ąžuolas \u2013 \u0436uk\nant\u00ad\u0436\n');
  const input = () => {
    const file = join(work, 'lossy.txt');
    writeFileSync(file, text);
    return file;
  };

  test('a lossy conversion reports the count and the first place', () => {
    const r = v.convert(text, {to: 'cp1257'});
    assert.equal(r.refused, null);
    assert.equal(r.unrepresentable, 2);
    assert.deepEqual(r.firstUnrepresentable, {line: 1, column: 11});
    assert.equal(r.lossless, false);
    assert.deepEqual(r.bytes, cliConvert(input(), ['--to', 'cp1257']).bytes);
  });

  test('strict refuses with the CLI message and no bytes, whole or chunked', async () => {
    const expected = cliConvert(input(), ['--strict', '--to', 'cp1257']).refused;
    const r = v.convert(text, {to: 'cp1257', strict: true});
    assert.equal(r.bytes, null);
    assert.ok(expected.includes(r.refused), `${expected} / ${r.refused}`);
    let handed = 0;
    const c = await v.convertChunks(text, {to: 'cp1257', strict: true},
        {onOutput: () => handed++, chunkSize: 5});
    assert.equal(c.refused, r.refused);
    assert.equal(handed, 0, 'nothing is handed out before a refusal');
  });

  test('no text and unknown names fail with a reason', async () => {
    const binary = new Uint8Array([0x7f, 0x45, 0x4c, 0x46, 0, 0, 0, 1, 2, 3, 0, 0]);
    for (const [bytes, options, reason] of [
      [binary, {to: 'utf-8'}, /binary/],
      [new Uint8Array([0xff, 0xfe, 0, 0, 0x41, 0, 0, 0]), {to: 'utf-8'}, /UTF-32/],
      [text, {to: 'koi8-r'}, /Unknown output charset/],
      [text, {from: 'latin9', to: 'utf-8'}, /Unknown input charset/],
    ]) {
      const r = v.convert(bytes, options);
      assert.equal(r.bytes, null);
      assert.match(r.error, reason);
      const c = await v.convertChunks(bytes, options);
      assert.match(c.error, reason);
    }
  });
});

describe('chunked conversion', () => {
  test('any size in bounded pieces, the same bytes as at once', async () => {
    const line = encoder.encode('Šiandien ąžuolas žaliuoja \u2014 „x“\n');
    const count = 400000;  // about 15 MiB
    const source = {
      size: line.length * count,
      read(at, length) {
        const out = new Uint8Array(length);
        for (let i = 0; i < length; ++i) {
          out[i] = line[(at + i) % line.length];
        }
        return out;
      },
    };
    let largest = 0;
    let total = 0;
    let read = 0;
    const counted = {size: source.size, read: (at, length) => {
      read += length;
      return source.read(at, length);
    }};
    const phases = new Set();
    const r = await v.convertChunks(counted, {to: 'cp1257'}, {
      onOutput: (p) => {
        largest = Math.max(largest, p.length);
        total += p.length;
      },
      onProgress: (p) => phases.add(p.phase),
      chunkSize: 1 << 20,
    });
    assert.equal(r.detection.charset, 'utf-8');
    assert.equal(r.unrepresentable, 0);
    assert.ok(largest <= 2 << 20, `a piece of ${largest} bytes`);
    const one = v.convert(line, {from: 'utf-8', to: 'cp1257'}).bytes.length;
    assert.equal(total, one * count);
    assert.equal(r.bytesOut, total);
    assert.deepEqual([...phases], ['convert', 'done']);
    assert.equal(read, source.size, 'the file is read once');
  });

  // The first chunk reads as ASCII and UTF-8 would do, the rest is cp1257:
  // the output on that guess is void, said so, and a second pass converts.
  test('a guess the whole file overturns is taken back', async () => {
    const ascii = encoder.encode('Plain line\n'.repeat(200));
    const cp1257 = v.convert(encoder.encode('Ąžuolas žaliuoja, čia gyvena žmonės.\n'.repeat(50)),
        {from: 'utf-8', to: 'cp1257'}).bytes;
    const bytes = new Uint8Array([...ascii, ...cp1257]);
    const file = join(work, 'late.txt');
    writeFileSync(file, bytes);
    for (const strict of [false, true]) {
      let pieces = [];
      let discarded = 0;
      const phases = [];
      const r = await v.convertChunks(bytes, {to: 'utf-8', strict}, {
        onOutput: (p) => pieces.push(p),
        onDiscard: () => {
          ++discarded;
          pieces = [];
        },
        onProgress: (p) => phases.at(-1) !== p.phase && phases.push(p.phase),
        chunkSize: 1024,
      });
      assert.equal(r.detection.charset, 'cp1257');
      assert.equal(discarded, 1);
      assert.deepEqual(phases, ['convert', 'again', 'done']);
      assert.deepEqual(Buffer.concat(pieces), Buffer.from(cliConvert(file, ['--to', 'utf-8']).bytes));
    }
  });

  // A Blob is read in slices larger than a chunk, ahead of the engine: chunks
  // that straddle two slices, and a second pass back from the start, must
  // still get the file's own bytes.
  test('a Blob larger than a slice, read twice', async () => {
    const ascii = encoder.encode('Plain line\n'.repeat(400000));  // 4.2 MiB
    const cp1257 = v.convert(encoder.encode('Ąžuolas žaliuoja, čia gyvena žmonės.\n'.repeat(400000)),
        {from: 'utf-8', to: 'cp1257'}).bytes;  // 13.7 MiB
    const bytes = new Uint8Array(ascii.length + cp1257.length);
    bytes.set(ascii);
    bytes.set(cp1257, ascii.length);
    const whole = v.convert(bytes, {to: 'utf-8'});
    let pieces = [];
    const phases = new Set();
    const r = await v.convertChunks(new Blob([bytes]), {to: 'utf-8'}, {
      onOutput: (p) => pieces.push(p),
      onDiscard: () => {
        pieces = [];
      },
      onProgress: (p) => phases.add(p.phase),
      chunkSize: 3 << 20,
    });
    assert.equal(r.from, 'cp1257');
    assert.ok(phases.has('again'));
    assert.ok(Buffer.from(whole.bytes).equals(Buffer.concat(pieces)));
  });

  // The page's worker detects in a second instance while it converts: when
  // the first chunk's guess stands, the detection here is skipped; when it
  // does not, or no verdict comes, a pass detects here as without.
  test('the detection beside the conversion', async () => {
    const cp1257 = v.convert(encoder.encode('Ąžuolas žaliuoja, čia gyvena žmonės.\n'.repeat(300)),
        {from: 'utf-8', to: 'cp1257'}).bytes;
    const late = new Uint8Array([...encoder.encode('Plain line\n'.repeat(200)), ...cp1257]);
    const cases = [
      ['the guess stands', cp1257, true, ['convert', 'done']],
      ['the guess is overturned', late, true, ['convert', 'detect', 'again', 'done']],
      ['no verdict', cp1257, false, ['convert', 'detect', 'done']],
    ];
    for (const [name, bytes, answer, phases] of cases) {
      const whole = v.convert(bytes, {to: 'utf-8'});
      const r = await convertChecked(bytes, {to: 'utf-8'}, 1024, answer);
      assert.deepEqual(r.phases, phases, name);
      assert.ok(r.bytes.equals(Buffer.from(whole.bytes)), name);
      assert.deepEqual(r.report.detection, whole.detection, name);
    }
  });

  test('an abort stops it between chunks', async () => {
    const controller = new AbortController();
    const big = new Uint8Array(8 << 20).fill(0x61);
    await assert.rejects(v.convertChunks(big, {to: 'cp1257'}, {
      chunkSize: 1 << 20,
      onProgress: ({done}) => done > 0 && controller.abort(new Error('stop')),
      signal: controller.signal,
    }), /stop/);
  });
});

// The engine's WebAssembly SIMD loops take 16 bytes at a time and sum in
// lanes; these inputs put every case in every lane and cross the vectors'
// and the sums' bounds, against counts made here byte by byte.
describe('the vector loops count as byte by byte', () => {
  test('bytes of 80 hex or above, NUL and stray controls', () => {
    const layout = new Set([0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x1a, 0x1b]);
    const counted = (bytes) => {
      let high = 0;
      let nul = 0;
      let stray = 0;
      for (const b of bytes) {
        high += b >= 0x80;
        nul += b === 0;
        stray += b !== 0 && b < 0x20 && !layout.has(b);
      }
      return `bytes: ${bytes.length}, of 80 hex or above: ${high}, NUL: ${nul}, ` +
          `other control bytes: ${stray}`;
    };
    // Every byte value in every lane of a 64-byte block, and a tail; then
    // text whose controls (a few stray, most not) sit in every lane.
    const all = Uint8Array.from({length: 64 * 256 + 37}, (_, i) => (i * 37 + (i >> 6)) & 0xff);
    const text = encoder.encode('Line of text\tand\r\n'.repeat(300));
    [5, 64 + 31, 128 + 32, 2000, 4095, text.length - 1].forEach((at, k) => {
      text[at] = [0x01, 0x1f, 0x1c, 0x7f, 0x0e, 0x19][k];
    });
    const once = new Uint8Array(text);
    once[700] = 0;
    for (const bytes of [all, text, once]) {
      const d = v.detect(bytes);
      assert.ok(d.explanation.includes(counted(bytes)),
          `${counted(bytes)} / ${d.explanation.join(' | ')}`);
    }
  });

  // The first lost character's place: line breaks of every kind (a return
  // alone, a return and a feed cut apart by a vector's end, returns before
  // returns) in every lane, over more than 4 KiB.
  test('line breaks before the first lost character', async () => {
    const breaks = ['\n', '\r\n', '\r', '\r\r\n', '\n\r'];
    let head = '';
    for (let k = 0; head.length < 9000; ++k) {
      head += 'x'.repeat(k % 19) + breaks[k % breaks.length];
    }
    const place = (before) => {
      let line = 1;
      let column = 1;
      for (let i = 0; i < before.length; ++i) {
        const c = before[i];
        if (c === '\n' || (c === '\r' && before[i + 1] !== '\n')) {
          ++line;
          column = 1;
        } else if (c !== '\r') {
          ++column;
        }
      }
      return {line, column};
    };
    for (const cut of [head.length, head.lastIndexOf('\r') + 1, 4097, 4112, 8191]) {
      const before = head.slice(0, cut);
      const bytes = encoder.encode(`${before}\u0436 ${head}\u0436`);
      const expected = place(before);
      const r = v.convert(bytes, {from: 'utf-8', to: 'cp1257'});
      assert.deepEqual([r.unrepresentable, r.firstUnrepresentable], [2, expected], `at ${cut}`);
      const c = await v.convertChunks(bytes, {from: 'utf-8', to: 'cp1257'}, {chunkSize: 1000});
      assert.deepEqual(c.firstUnrepresentable, expected, `at ${cut}, in chunks`);
    }
  });
});

describe('the page helpers', () => {
  test('preview marks what the output cannot hold, as the window does', () => {
    const head = encoder.encode('a\u0436b \u{1F600}\u0105\n');
    // Marks count UTF-16 units, as the page's text does. The cp775 entry
    // means the member that holds the text best (cp772) unless one is named.
    for (const [toCodePage, to, marks] of [['cp775', 'cp775', [1, 4]], ['', 'cp772', [4]]]) {
      const p = v.preview(head, {to: 'cp775', toCodePage});
      assert.equal(p.text, 'a\u0436b \u{1F600}\u0105\n');
      assert.equal(p.detection.charset, 'utf-8');
      assert.deepEqual([p.to, p.marks], [to, marks], toCodePage);
    }
    assert.equal(v.preview(head, {from: 'cp775', to: 'utf-8'}).from, 'cp772');
    assert.equal(v.preview(new Uint8Array([0, 1, 2, 0, 0, 0, 0xff, 0]), {}).notText, true);
    assert.equal(v.preview(head, {to: 'koi8-r'}), null);
  });

  test('output names follow the window auto-naming rule', () => {
    for (const [input, entry, name] of [
      ['letter.xml', 0, 'letter_out.xml'],
      ['letter.xml', 1, 'letter_out.txt'],
      ['README', 0, 'README_out'],
      ['.profile', 0, '.profile_out'],
      ['archive.tar.gz', 0, 'archive.tar_out.gz'],
    ]) {
      assert.equal(v.outputName(input, entry), name, `${input} ${entry}`);
    }
  });

  test('the page catalogues use the window terms', () => {
    const ts = readFileSync(join(root, 'app/translations/varnok_lt.ts'), 'utf8');
    const unescape = (s) => s.replace(/&quot;/g, '"').replace(/&amp;/g, '&').replace(/&lt;/g, '<')
        .replace(/&gt;/g, '>');
    const window = new Map();
    for (const m of ts.matchAll(/<source>([^<]*)<\/source>\s*<translation>([^<]*)<\/translation>/g)) {
      window.set(unescape(m[1]), unescape(m[2]));
    }
    const en = JSON.parse(readFileSync(join(root, 'web/i18n/en.json'), 'utf8'));
    const lt = JSON.parse(readFileSync(join(root, 'web/i18n/lt.json'), 'utf8'));
    assert.deepEqual(Object.keys(lt).sort(), Object.keys(en).sort());
    let shared = 0;
    for (const [key, text] of Object.entries(en)) {
      if (window.has(text)) {
        assert.equal(lt[key], window.get(text), key);
        ++shared;
      }
    }
    assert.ok(shared >= 30, `only ${shared} texts shared with the window`);
    for (const e of v.entries()) {
      assert.equal(en[`charset.${e.name}`], e.label, e.name);
    }
  });
});
