#!/usr/bin/env python3
"""Makes the samples of the detection accuracy report in the folder $1.

Running Lithuanian text the detection's model never saw: the translations in
the system's Lithuanian message catalogues (msgunfmt). From them, sentences
of 15-160 characters and short lines (the text wrapped at 40 columns), each
with at least one Lithuanian letter, then each sample encoded by iconv into
the ten code pages and UTF-8; a sample a charset cannot hold is left out of
that charset.

The catalogues are split in two by name: "tune" is the part the detection's
thresholds may be set on, "test" the part the figures are reported on.
Each has a folder "foreign" with text in other languages and charsets (Russian in cp1251,
Greek, Chinese ...), where the right answer is "unknown" or a page that
reads it right (Latvian in cp1257).

For each half and charset it writes NAME.in (the encoded samples, one a
line) and NAME.expected (the same samples in UTF-8), line for line.
Standard library only; needs msgunfmt (gettext) and iconv.
"""

import glob
import os
import re
import subprocess
import sys
import zlib

CHARSETS = ["cp770", "cp771", "cp772", "cp773", "cp774", "cp775", "cp1257",
            "iso-8859-13", "iso-8859-4", "iso-8859-10", "utf-8"]
FOREIGN = [("ru", "cp1251"), ("ru", "koi8-r"), ("uk", "cp1251"), ("el", "iso-8859-7"),
           ("pl", "cp1250"), ("pl", "iso-8859-2"), ("cs", "cp1250"), ("zh_CN", "gbk"),
           ("ja", "shift_jis"), ("ja", "euc-jp"), ("lv", "cp1257"), ("et", "iso-8859-13"),
           ("de", "iso-8859-1"), ("fr", "cp1252")]
FOREIGN_SAMPLES = 2000  # per part
LETTERS = set("\u0104\u010c\u0118\u0116\u012e\u0160\u0172\u016a\u017d"
              "\u0105\u010d\u0119\u0117\u012f\u0161\u0173\u016b\u017e")
ESCAPES = {"n": "\n", "t": "\t", '"': '"', "\\": "\\", "r": "\r"}


def translations(mo):
    """The msgstr texts of one catalogue, the header left out."""
    po = subprocess.run(["msgunfmt", "--no-wrap", mo], capture_output=True, check=False).stdout
    texts, current, in_str, header = [], None, False, False
    for line in po.decode("utf-8", "replace").splitlines():
        if line.startswith("msgid "):
            header = line == 'msgid ""'
            in_str = False
        elif line.startswith("msgstr"):
            if current:
                texts.append(current)
            current, in_str = "", not header
            line = line.split(" ", 1)[1]
        elif not line.startswith('"'):
            in_str = False
            continue
        if in_str and line.startswith('"'):
            body = line[1:-1]
            current += re.sub(r"\\(.)", lambda m: ESCAPES.get(m.group(1), m.group(1)), body)
    if current:
        texts.append(current)
    return texts


def wrap(line, width=40):
    pieces, current = [], ""
    for word in line.split():
        if current and len(current) + 1 + len(word) > width:
            pieces.append(current)
            current = word
        else:
            current = word if not current else current + " " + word
    if current:
        pieces.append(current)
    return pieces


def samples(texts, wanted=LETTERS):
    out = []
    for text in texts:
        for line in text.split("\n"):
            line = line.strip()
            if any(ord(c) < 0x20 and c != "\t" for c in line):
                continue
            for sentence in re.split(r"(?<=[.!?])\s+", line):
                if 15 <= len(sentence) <= 160:
                    out.append(sentence)
            for piece in wrap(line):
                if len(piece) >= 20:
                    out.append(piece)
    seen, kept = set(), []
    for s in out:
        if s not in seen and (wanted & set(s) if wanted else max(s) > "\x7f"):
            seen.add(s)
            kept.append(s)
    return kept


def encode(lines, charset):
    """The lines iconv can encode whole, and their bytes."""
    text = "\n".join(lines).encode() + b"\n"
    done = subprocess.run(["iconv", "-c", "-f", "UTF-8", "-t", charset.upper()],
                          input=text, capture_output=True, check=False).stdout
    encoded = done.split(b"\n")[: len(lines)]
    back = subprocess.run(["iconv", "-f", charset.upper(), "-t", "UTF-8"],
                          input=done, capture_output=True, check=False).stdout
    decoded = back.decode("utf-8").split("\n")[: len(lines)]
    return [(s, e) for s, e, d in zip(lines, encoded, decoded) if d == s]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else sys.exit("usage: make-accuracy-set.py FOLDER")
    halves = {"tune": [], "test": []}
    for mo in sorted(glob.glob("/usr/share/locale/lt/LC_MESSAGES/*.mo")):
        name = os.path.basename(mo)
        half = "tune" if zlib.crc32(name.encode()) % 3 == 0 else "test"
        halves[half] += translations(mo)
    for half, texts in halves.items():
        lines = samples(texts)
        folder = os.path.join(out, half)
        os.makedirs(folder, exist_ok=True)
        for charset in CHARSETS:
            pairs = encode(lines, charset)
            with open(os.path.join(folder, charset + ".in"), "wb") as f:
                f.write(b"".join(e + b"\n" for _, e in pairs))
            with open(os.path.join(folder, charset + ".expected"), "wb") as f:
                f.write(b"".join(s.encode() + b"\n" for s, _ in pairs))
        print("%s: %d samples from %d texts" % (half, len(lines), len(texts)), file=sys.stderr)
    for language, charset in FOREIGN:
        texts = []
        for mo in sorted(glob.glob("/usr/share/locale/%s/LC_MESSAGES/*.mo" % language)):
            texts += translations(mo)
        pairs = encode(samples(texts, None), charset)[: 2 * FOREIGN_SAMPLES]
        name = "%s-%s" % (language, charset)
        for parity, half in enumerate(("tune", "test")):
            folder = os.path.join(out, half, "foreign")
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, name + ".in"), "wb") as f:
                f.write(b"".join(e + b"\n" for _, e in pairs[parity::2]))
            with open(os.path.join(folder, name + ".expected"), "wb") as f:
                f.write(b"".join(s.encode() + b"\n" for s, _ in pairs[parity::2]))


if __name__ == "__main__":
    main()
