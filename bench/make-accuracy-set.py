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

Each half also has a folder "files": whole files of the kinds people keep,
made from the same half's catalogues, in files/KIND/CHARSET.in and .expected,
the files separated by a NUL byte (text files hold none):
  prose      a few messages, a line each
  capitals   a heading in capitals over prose, or a whole file in capitals
  letters    an alphabet or a letters table among ordinary lines
  c, ini, csv, xml   source and data files with Lithuanian strings and comments
  odd-line   prose with one line of signs, box drawing, foreign words or Polish
  pieces     the catalogues themselves (msgid and msgstr) cut into 2 KiB
and files/foreign/NAME: other languages' messages as whole files.
The halves draw their random choices from different seeds.

With ROOT, the Lithuanian catalogues unpacked under ROOT that the system
does not have are used instead (bench/fetch-catalogues.sh ROOT fetches
some): a fresh set, for a check on text no earlier set held.
Standard library only; needs msgunfmt (gettext) and iconv.
"""

import glob
import os
import random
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


LETTER_LINES = [
    "a\u0105bc\u010dde\u0119\u0117fghi\u012fyjklmnoprs\u0161tu\u0173\u016bvz\u017e",
    "A \u0104 B C \u010c D E \u0118 \u0116 F G H I \u012e Y J K L M N O P R S \u0160 T U \u0172 \u016a V Z \u017d",
    "\u0104\u010c\u0118\u0116\u012e\u0160\u0172\u016a\u017d \u0105\u010d\u0119\u0117\u012f\u0161\u0173\u016b\u017e",
    "\u0105\u010d\u0119\u0117\u012f\u0161\u0173\u016b\u017e",
    "Raid\u0117s: \u0105 \u010d \u0119 \u0117 \u012f \u0161 \u0173 \u016b \u017e",
    "a \u0105 b c \u010d d e \u0119 \u0117 f g h i \u012f y",
    "\u0104 \u0105 \u010c \u010d \u0118 \u0119 \u0116 \u0117 \u012e \u012f \u0160 \u0161 \u0172 \u0173 \u016a \u016b \u017d \u017e",
]
ODD_LINES = [
    "\u00b0 \u00b1 \u00d7 \u00f7 \u00a7 \u00a9 \u00ae \u00b5",
    "\u2554\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2557",
    "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500",
    "Stra\u00dfe, M\u00fcller, \u0141\u00f3d\u017a, S\u00e3o Paulo, Caf\u00e9",
    "Zaw\u00f3d: pracownik \u015bwietlicy, \u017c\u00f3\u0142ty \u0142\u00f3\u017cko",
    "\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440!",
    "\u00c5ke \u00d8stergaard, \u00c6r\u00f8, \u00e5r",
]


def lines_with_letters(texts):
    """Single-line messages with a Lithuanian letter, as a file holds them."""
    out = []
    for text in texts:
        for line in text.split("\n"):
            line = line.strip()
            if 8 <= len(line) <= 200 and LETTERS & set(line) and "\t" not in line:
                if not any(ord(c) < 0x20 for c in line):
                    out.append(line)
    return out


def c_string(s):
    return s.replace("\\", "\\\\").replace('"', '\\"')


def make_file(kind, lines, rng):
    """One file of a kind from a few consecutive lines."""
    if kind == "prose":
        return "\n".join(lines) + "\n"
    if kind == "capitals":
        if rng.random() < 0.5:
            return "\n".join(l.upper() for l in lines[:rng.randint(1, 3)]) + "\n"
        return lines[0].upper() + "\n\n" + "\n".join(lines[1:]) + "\n"
    if kind == "letters":
        body = lines[:]
        body.insert(rng.randint(0, len(body)), rng.choice(LETTER_LINES))
        return "\n".join(body) + "\n"
    if kind == "odd-line":
        body = lines[:]
        body.insert(rng.randint(0, len(body)), rng.choice(ODD_LINES))
        return "\n".join(body) + "\n"
    if kind == "c":
        out = ["/* " + lines[0] + " */", "#include <stdio.h>", ""]
        if rng.random() < 0.3:
            out.append('static const char letters[] = "%s";' % rng.choice(LETTER_LINES[2:4]))
        out.append("int main(void) {")
        for l in lines[1:]:
            if rng.random() < 0.4:
                out.append("  // " + l)
            else:
                out.append('  printf("%%s\\n", "%s");' % c_string(l))
        out += ["  return 0;", "}"]
        return "\n".join(out) + "\n"
    if kind == "ini":
        out = ["; " + lines[0], "[Nustatymai]"]
        for i, l in enumerate(lines[1:]):
            out.append("pranesimas%d=%s" % (i + 1, l))
        return "\r\n".join(out) + "\r\n"
    if kind == "csv":
        out = ["Nr.;Pavadinimas;Kaina"]
        for i, l in enumerate(lines):
            out.append('%d;"%s";%d.%02d' % (i + 1, l.replace('"', '""'), rng.randint(1, 999), rng.randint(0, 99)))
        return "\n".join(out) + "\n"
    if kind == "xml":
        esc = lambda t: t.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
        out = ["<?xml version=\"1.0\"?>", "<!-- " + esc(lines[0]).replace("--", "-") + " -->", "<pranesimai>"]
        for i, l in enumerate(lines[1:]):
            out.append('  <pranesimas id="%d">%s</pranesimas>' % (i + 1, esc(l)))
        out.append("</pranesimai>")
        return "\n".join(out) + "\n"
    raise ValueError(kind)


FILE_KINDS = ["prose", "capitals", "letters", "c", "ini", "csv", "xml", "odd-line"]
FILES_PER_KIND = 400
PIECE = 2048


def encode_files(files, charset):
    """The files iconv can encode whole, and their bytes; NUL between them."""
    text = "\0".join(files).encode()
    done = subprocess.run(["iconv", "-c", "-f", "UTF-8", "-t", charset.upper()],
                          input=text, capture_output=True, check=False).stdout
    back = subprocess.run(["iconv", "-f", charset.upper(), "-t", "UTF-8"],
                          input=done, capture_output=True, check=False).stdout
    encoded = done.split(b"\0")
    decoded = back.decode("utf-8").split("\0")
    return [(s, e) for s, e, d in zip(files, encoded, decoded) if d == s]


def pieces(data, utf8):
    """data cut into PIECE bytes, a UTF-8 character never split."""
    out, at = [], 0
    while at < len(data):
        end = min(at + PIECE, len(data))
        while utf8 and end < len(data) and data[end] & 0xC0 == 0x80:
            end -= 1
        out.append(data[at:end])
        at = end
    return out


def write_set(folder, pairs):
    os.makedirs(os.path.dirname(folder), exist_ok=True)
    with open(folder + ".in", "wb") as f:
        f.write(b"\0".join(e for _, e in pairs))
    with open(folder + ".expected", "wb") as f:
        f.write(b"\0".join(s.encode() for s, _ in pairs))


def make_files(out, half, catalogues, seed):
    rng = random.Random(seed)
    runs = [lines_with_letters(translations(mo)) for mo in catalogues]
    runs = [r for r in runs if len(r) >= 2]
    for kind in FILE_KINDS:
        files = []
        for _ in range(FILES_PER_KIND):
            run = rng.choice(runs)
            n = min(len(run), rng.randint(2, 8))
            at = rng.randint(0, len(run) - n)
            files.append(make_file(kind, run[at:at + n], rng))
        for charset in CHARSETS:
            write_set(os.path.join(out, half, "files", kind, charset), encode_files(files, charset))
    # The catalogues as they are, msgid and msgstr, entries a page cannot
    # hold left out, then cut into pieces.
    po = []
    for mo in catalogues:
        text = subprocess.run(["msgunfmt", "--no-wrap", mo], capture_output=True,
                              check=False).stdout.decode("utf-8", "replace")
        po += [e + "\n" for e in text.split("\n\n") if e.strip()]
    for charset in CHARSETS:
        kept = encode_files(po, charset)
        data = b"\n".join(e for _, e in kept)
        text = "\n".join(s for s, _ in kept)
        cut = pieces(data, charset == "utf-8")
        expected, at = [], 0
        for piece in cut:
            # Single-byte pages: a byte a character; UTF-8 cut between characters.
            n = len(piece.decode("utf-8")) if charset == "utf-8" else len(piece)
            expected.append(text[at:at + n])
            at += n
        write_set(os.path.join(out, half, "files", "pieces", charset), list(zip(expected, cut)))


def make_foreign_files(out, seed):
    rng = random.Random(seed)
    for language, charset in FOREIGN:
        texts = []
        for mo in sorted(glob.glob("/usr/share/locale/%s/LC_MESSAGES/*.mo" % language)):
            texts += translations(mo)
        lines = [l for l in samples(texts, None) if "\n" not in l]
        files = []
        for _ in range(2 * FOREIGN_SAMPLES // 4):
            at = rng.randint(0, max(0, len(lines) - 8))
            body = lines[at:at + rng.randint(2, 8)]
            if rng.random() < 0.25:
                body = [l.upper() for l in body]
            files.append("\n".join(body) + "\n")
        pairs = encode_files(files, charset)
        for parity, half in enumerate(("tune", "test")):
            write_set(os.path.join(out, half, "files", "foreign", "%s-%s" % (language, charset)),
                      pairs[parity::2])


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: make-accuracy-set.py FOLDER [ROOT]")
    out = sys.argv[1]
    halves = {"tune": [], "test": []}
    catalogues = {"tune": [], "test": []}
    system = "/usr/share/locale/lt/LC_MESSAGES"
    if len(sys.argv) == 3:
        # Catalogues unpacked under ROOT (bench/fetch-catalogues.sh): a set
        # from text that the system's catalogues, and so the sets made from
        # them, never held.
        found = glob.glob(os.path.join(sys.argv[2], "usr/share/locale/lt/LC_MESSAGES/*.mo"))
        found = [mo for mo in found if not os.path.exists(os.path.join(system, os.path.basename(mo)))]
    else:
        found = glob.glob(os.path.join(system, "*.mo"))
    for mo in sorted(found):
        name = os.path.basename(mo)
        half = "tune" if zlib.crc32(name.encode()) % 3 == 0 else "test"
        halves[half] += translations(mo)
        catalogues[half].append(mo)
    for seed, half in enumerate(("tune", "test")):
        make_files(out, half, catalogues[half], 17 + seed)
    make_foreign_files(out, 1717)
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
