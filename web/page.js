// The page: reads the controls, hands the files to the worker, shows what
// comes back. Texts come from the catalogues (kCatalogues), the worker's
// source from kWorkerSource; assemble.mjs puts both in front of this file.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const ui = {
    files: $('files'), drop: $('drop'), to: $('to'), naming: $('naming'), whole: $('whole'),
    strict: $('strict'), convert: $('convert'), zip: $('zip'), busy: $('busy'),
    busyText: $('busy-text'), progress: $('progress'), cancel: $('cancel'), list: $('list'),
    empty: $('empty'), language: $('language'), about: $('about'),
  };

  // The browser's first language decides; the switch overrides it.
  let language = /^lt\b/i.test(navigator.languages?.[0] ?? navigator.language ?? '') ? 'lt' : 'en';
  const t = (key, ...args) => (kCatalogues[language][key] ?? kCatalogues.en[key] ?? key)
      .replace(/%(\d)/g, (_, n) => String(args[Number(n) - 1]));

  let entries = [];
  let zipStored = null;  // the zip's file in the worker's folder
  const items = [];  // {file, li, detection: {whole, letters}, result, url}

  // The worker keeps this page's outputs in a folder of its own, which stays
  // while the page holds this lock.
  const store = `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
  navigator.locks?.request(`varnok-${store}`, () => new Promise(() => {})).catch(() => {});

  // One worker at a time; Cancel ends it and starts another.
  let worker = null;
  let nextId = 1;
  const pending = new Map();
  function startWorker() {
    const url = URL.createObjectURL(new Blob([kWorkerSource], {type: 'text/javascript'}));
    worker = new Worker(url);
    URL.revokeObjectURL(url);
    worker.onmessage = (event) => {
      const m = event.data;
      const job = pending.get(m.id);
      if (!job) {
        return;
      }
      if (m.type === 'progress') {
        job.onProgress?.(m);
        return;
      }
      pending.delete(m.id);
      if (m.type === 'failed') {
        job.reject(new Error(m.message));
      } else {
        job.resolve(m);
      }
    };
  }
  function ask(message, onProgress) {
    const id = nextId++;
    return new Promise((resolve, reject) => {
      pending.set(id, {resolve, reject, onProgress});
      worker.postMessage({...message, id, store});
    });
  }
  class Cancelled extends Error {}
  function cancel() {
    worker.terminate();
    for (const job of pending.values()) {
      job.reject(new Cancelled());
    }
    pending.clear();
    startWorker();
    ready = ask({type: 'init'});
    ask({type: 'warm'}).catch(() => {});
    // What the cancelled work had written goes; the outputs shown stay.
    const shown = [...items.map((i) => i.result?.stored), zipStored].filter(Boolean);
    ask({type: 'tidy', keep: shown}).catch(() => {});
  }
  startWorker();
  let ready = ask({type: 'init'});
  ask({type: 'warm'}).catch(() => {});

  function options() {
    return {
      to: ui.to.value,
      lettersOnly: !ui.whole.checked,
      strict: ui.whole.checked && ui.strict.checked,
      naming: Number(ui.naming.value),
    };
  }

  function showBusy(text, fraction) {
    ui.busy.hidden = false;
    ui.busyText.textContent = text;
    ui.progress.value = fraction;
  }
  function hideBusy() {
    ui.busy.hidden = true;
  }

  // Runs jobs one after another; a new run waits for the one before.
  let queue = Promise.resolve();
  function enqueue(work) {
    queue = queue.then(work, work);
    return queue;
  }

  function labelOf(name) {
    return kCatalogues[language]['charset.' + name] ?? entries.find((e) => e.name === name)?.label ??
        name;
  }

  function element(tag, className, text) {
    const e = document.createElement(tag);
    if (className) {
      e.className = className;
    }
    if (text !== undefined) {
      e.textContent = text;
    }
    return e;
  }

  function addItem(file) {
    const li = element('li');
    li.append(element('h3', '', file.name));
    for (const part of ['detected', 'codepages', 'note']) {
      li.append(element('p', part));
    }
    const pre = element('pre', 'preview');
    pre.tabIndex = 0;
    li.append(pre, element('p', 'status'), element('p', 'link'));
    li.querySelector('.status').setAttribute('role', 'status');
    ui.list.append(li);
    const item = {file, li, detection: {}, preview: null, result: null, url: null};
    items.push(item);
    ui.empty.hidden = true;
    ui.convert.disabled = false;
    return item;
  }

  // "Read in two charsets: cp1257 (lines 1, 3), utf-8 (line 2)": the
  // engine's words for the runs, the sentence from the catalogue.
  function mixtureText(d) {
    const lead = 'Read in two charsets: ';
    const runs = d.mixtureMessage.startsWith(lead) ? d.mixtureMessage.slice(lead.length)
      : d.mixtureMessage;
    return t('mixture', runs);
  }

  function showPreview(item) {
    const opt = options();
    const detection = item.detection[opt.lettersOnly ? 'letters' : 'whole'];
    const q = (s) => item.li.querySelector(s);
    q('.detected').textContent = '';
    q('.codepages').textContent = '';
    q('.note').textContent = '';
    q('.preview').textContent = '';
    if (!detection) {
      return;
    }
    if (opt.lettersOnly) {
      q('.detected').textContent = t('detectedLetters', labelOf(detection.charset));
    } else if (detection.utf32) {
      q('.detected').textContent = t('utf32');
    } else if (detection.binary) {
      q('.detected').textContent = t('binary');
    } else if (detection.unknown) {
      q('.detected').textContent = t('unknown', detection.label);
    } else {
      q('.detected').textContent = t('detected', detection.label, t(detection.confidence));
    }
    const p = item.preview;
    if (detection.mixed && !opt.lettersOnly) {
      q('.codepages').textContent = mixtureText(detection) + '.';
    } else if (detection.charset && !opt.lettersOnly) {
      q('.codepages').textContent = `${t('inputCodePage')}: ${detection.charset}. ` +
          `${t('outputCodePage')}: ${p?.to ?? opt.to}.`;
    }
    if (!p) {
      return;
    }
    const pre = q('.preview');
    let at = 0;
    const text = p.text;
    for (const m of p.marks) {
      if (m < at) {
        continue;
      }
      pre.append(text.slice(at, m));
      const wide = text.codePointAt(m) > 0xFFFF ? 2 : 1;
      pre.append(element('mark', '', text.slice(m, m + wide)));
      at = m + wide;
    }
    pre.append(text.slice(at));
    const notes = [];
    if (!opt.lettersOnly) {
      notes.push(p.marks.length > 0 ? t('marked', p.to, p.marks.length) : t('fits', p.to));
    }
    if (p.cut) {
      notes.push(t('beginningOnly'));
    }
    q('.note').textContent = notes.join(' ');
  }

  async function inspect(item) {
    const opt = options();
    const mode = opt.lettersOnly ? 'letters' : 'whole';
    try {
      await ready;
      const r = await ask({type: 'inspect', file: item.file, to: opt.to, lettersOnly: opt.lettersOnly,
        detection: item.detection[mode] ?? null}, (m) => {
        showBusy(`${item.file.name}: ${t('reading', Math.floor(100 * m.done / Math.max(m.size, 1)))}`,
            m.done / Math.max(m.size, 1));
      });
      item.detection[mode] = r.detection;
      item.preview = r.preview;
      showPreview(item);
    } catch (error) {
      if (!(error instanceof Cancelled)) {
        setState(item, 'failed', t('failed', error.message));
      }
    } finally {
      hideBusy();
    }
  }

  function setState(item, state, text) {
    item.li.dataset.state = state;
    item.li.querySelector('.status').textContent = text;
  }

  function placeText(key, charset, count, place) {
    return t(key, charset, count, place?.line ?? 0, place?.column ?? 0);
  }

  // An output kept by the worker (r.stored) that is no longer shown.
  function forget(stored) {
    if (stored) {
      ask({type: 'forget', stored}).catch(() => {});
    }
  }

  function clearResult(item) {
    if (item.url) {
      URL.revokeObjectURL(item.url);
    }
    forget(item.result?.stored);
    item.url = null;
    item.result = null;
    item.li.querySelector('.link').textContent = '';
    delete item.li.dataset.state;
    item.li.querySelector('.status').textContent = '';
  }

  function showResult(item, r) {
    const report = r.report;
    const name = item.file.name;
    const facts = [];
    if (report.error) {
      const d = report.detection;
      const key = d?.utf32 ? 'refusedUtf32' : d?.binary ? 'skippedBinary' : d?.unknown ? 'refusedUnknown' : null;
      setState(item, 'not-text', key ? t(key, name) : t('failed', report.error));
      return;
    }
    if (report.unrepresentable > 0) {
      facts.push(placeText('unrepresentable', report.to, report.unrepresentable,
          report.firstUnrepresentable));
    }
    if (report.invalid > 0) {
      facts.push(placeText('invalid', report.from, report.invalid, report.firstInvalid));
    }
    if (report.refused) {
      setState(item, 'refused', [t('refused', name), ...facts].join('. '));
      return;
    }
    if (report.detection?.mixed) {
      facts.unshift(mixtureText(report.detection));
    }
    if (report.repaired && report.detection?.doubleEncodedVia?.length) {
      facts.unshift(t('repaired', report.detection.doubleEncodedVia[0]));
    }
    if (report.replacedLetters > 0) {
      facts.unshift(t('replaced', report.replacedLetters));
    }
    const head = report.copied ? t('same') : t('completed');
    setState(item, report.lossless === false ? 'lossy' : 'done', [head, ...facts].join(' '));
    item.url = URL.createObjectURL(r.blob);
    const a = element('a', 'download', t('download', r.name));
    a.href = item.url;
    a.download = r.name;
    item.li.querySelector('.link').append(a);
    item.result = {name: r.name, blob: r.blob, stored: r.stored};
  }

  async function convertAll() {
    ui.convert.disabled = true;
    ui.zip.hidden = true;
    const opt = options();
    for (const item of items) {
      clearResult(item);
      try {
        await ready;
        const r = await ask({type: 'convert', file: item.file, naming: opt.naming, options: {
          from: 'auto', to: opt.to, lettersOnly: opt.lettersOnly, strict: opt.strict}}, (m) => {
          // One pass, unless the whole file overturns the first chunk's guess.
          const passes = {convert: 0, detect: 1, settle: 1, again: 1, done: 1};
          const fraction = Math.min(1, passes[m.phase] + m.done / Math.max(m.size, 1));
          showBusy(`${item.file.name}: ${t('converting', Math.floor(100 * fraction))}`, fraction);
        });
        showResult(item, r);
      } catch (error) {
        setState(item, 'failed', error instanceof Cancelled ? t('cancelled') : t('failed', error.message));
      }
    }
    hideBusy();
    const done = items.filter((i) => i.result);
    if (done.length > 0) {
      try {
        const r = await ask({type: 'zip', files: done.map((i) => i.result)}, (m) => {
          showBusy(`varnok.zip: ${Math.floor(100 * m.done / Math.max(m.size, 1))} %`,
              m.done / Math.max(m.size, 1));
        });
        if (ui.zip.href) {
          URL.revokeObjectURL(ui.zip.href);
        }
        forget(zipStored);
        zipStored = r.stored;
        ui.zip.href = URL.createObjectURL(r.blob);
        ui.zip.hidden = false;
      } catch {
        // Cancelled: the files are still there one by one.
      }
      hideBusy();
    }
    ui.convert.disabled = items.length === 0;
  }

  function addFiles(list) {
    const added = Array.from(list).map(addItem);
    for (const item of added) {
      enqueue(() => inspect(item));
    }
  }

  function refreshPreviews() {
    for (const item of items) {
      clearResult(item);
      enqueue(() => inspect(item));
    }
    ui.zip.hidden = true;
  }

  function aboutText() {
    const online = kOnlineUrl || t('thisPage');
    return [t('aboutTitle', kVersion), '', '', kMakerUrl, '', t('about1'), t('about2'), '', t('about3'),
      '\u2022 ASCII;', '\u2022 772/774/775;', '\u2022 770 (IBM Baltic);', '\u2022 771/773/KBL;',
      '\u2022 Windows-1257/Baltic-RIM/Latin-7/ISO-8859-13;', '\u2022 Latin-4/ISO-8859-4/Latin-6/ISO-8859-10;',
      '\u2022 UTF-8;', '\u2022 UTF-8 BOM.', '', t('about4'), online, '', t('about5')].join('\n');
  }

  function translate() {
    document.documentElement.lang = language;
    for (const e of document.querySelectorAll('[data-t]')) {
      e.textContent = t(e.dataset.t);
    }
    ui.language.textContent = t('switchTo');
    ui.language.lang = language === 'lt' ? 'en' : 'lt';
    const chosen = ui.to.value || 'utf-8';
    ui.to.textContent = '';
    for (const e of entries) {
      const o = element('option', '', labelOf(e.name));
      o.value = e.name;
      ui.to.append(o);
    }
    ui.to.value = chosen;
    ui.about.textContent = aboutText();
    for (const item of items) {
      showPreview(item);
    }
  }

  ui.language.addEventListener('click', () => {
    language = language === 'lt' ? 'en' : 'lt';
    translate();
  });
  ui.files.addEventListener('change', () => {
    addFiles(ui.files.files);
    ui.files.value = '';
  });
  ui.drop.addEventListener('dragover', (e) => {
    e.preventDefault();
    ui.drop.classList.add('over');
  });
  ui.drop.addEventListener('dragleave', () => ui.drop.classList.remove('over'));
  ui.drop.addEventListener('drop', (e) => {
    e.preventDefault();
    ui.drop.classList.remove('over');
    addFiles(e.dataTransfer.files);
  });
  ui.to.addEventListener('change', refreshPreviews);
  ui.whole.addEventListener('change', () => {
    ui.strict.disabled = !ui.whole.checked;
    refreshPreviews();
  });
  ui.strict.addEventListener('change', refreshPreviews);
  ui.naming.addEventListener('change', refreshPreviews);
  ui.convert.addEventListener('click', () => enqueue(convertAll));
  ui.cancel.addEventListener('click', cancel);
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && !ui.busy.hidden) {
      cancel();
    }
  });

  translate();
  ready.then((m) => {
    entries = m.entries;
    translate();
    document.body.dataset.ready = 'true';
  }, (error) => {
    document.body.dataset.ready = 'failed';
    ui.empty.textContent = t('failed', error.message);
  });
})();
