#!/usr/bin/env python3
"""Makes the samples of the mixture accuracy report (issue 26) in FOLDER.

Files of 4-40 lines of Lithuanian prose from the system's Lithuanian message
catalogues, each in one charset but for one run of lines (from one line to
a third of the file, at its head, middle or tail) in a second charset; each
part holds at least 3 Lithuanian letters. A quarter of the files end their
lines in CR LF. Pairs, in both directions where that means anything:
UTF-8 with Windows-1257, ISO-8859-13/4 and DOS 775/772/771/770 runs; a DOS
page with a Windows-1257 run; UTF-8 with a run made UTF-8 once too often.

The catalogues are split in two by name, as make-accuracy-set.py splits
them: "tune" and "test". With SEED, a fresh set: other files from the
"test" catalogues, drawn after the tuning was done. With SEED and ROOT, a
fresh set from catalogues unpacked under ROOT (bench/fetch-catalogues.sh)
that the system lacks: text that no set made from the system's held.

For each half and pair it writes mixed/PAIR.in and mixed/PAIR.expected (the
same files in UTF-8), the files separated by a NUL byte.
Standard library only; needs msgunfmt (gettext) and iconv.
"""

import glob
import os
import random
import runpy
import subprocess
import sys
import types
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
# The one-charset generator's text sources and helpers, loaded from its file
# (its name has a dash, so it cannot be imported by name).
base = types.SimpleNamespace(**runpy.run_path(os.path.join(HERE, "make-accuracy-set.py")))

# (the file's charset, the run's); "utf-8~X" is UTF-8 read as X once too often.
PAIRS = [
    ("utf-8", "cp1257"), ("cp1257", "utf-8"),
    ("utf-8", "iso-8859-13"), ("iso-8859-13", "utf-8"),
    ("utf-8", "iso-8859-4"), ("iso-8859-4", "utf-8"),
    ("utf-8", "cp775"), ("cp775", "utf-8"),
    ("utf-8", "cp772"), ("cp772", "utf-8"),
    ("utf-8", "cp771"), ("cp771", "utf-8"),
    ("utf-8", "cp770"), ("cp770", "utf-8"),
    ("cp775", "cp1257"), ("cp1257", "cp775"),
    ("cp772", "cp1257"), ("cp1257", "cp772"),
    ("cp771", "cp1257"), ("cp1257", "cp771"),
    ("utf-8", "utf-8~cp1257"), ("utf-8", "utf-8~cp1252"), ("utf-8~cp1257", "utf-8"),
]
FILES_PER_PAIR = 120  # per half


def encode_line(line, charset):
    """The line's bytes in charset, or None when it cannot hold it."""
    if charset.startswith("utf-8~"):
        page = charset.split("~")[1]
        try:
            return line.encode("utf-8").decode(page, "strict").encode("utf-8")
        except UnicodeError:
            # Bytes the page leaves undefined are read as the character of
            # the same number, as Windows reads them.
            raw = line.encode("utf-8")
            chars = []
            for b in raw:
                try:
                    chars.append(bytes([b]).decode(page))
                except UnicodeError:
                    chars.append(chr(b))
            return "".join(chars).encode("utf-8")
    if charset == "utf-8":
        return line.encode("utf-8")
    done = subprocess.run(["iconv", "-f", "UTF-8", "-t", charset.upper()],
                          input=line.encode(), capture_output=True, check=False)
    return done.stdout if done.returncode == 0 else None


def letters(line):
    return sum(1 for c in line if c in base.LETTERS)


def make_file(lines, pair, rng, cache):
    """One file, or None when the lines do not fit the pair."""
    n = len(lines)
    run_length = rng.randint(1, max(1, n // 3))
    where = rng.choice(("head", "middle", "tail"))
    at = 0 if where == "head" else n - run_length if where == "tail" else rng.randint(1, max(1, n - run_length - 1))
    at = min(at, n - run_length)
    inside = range(at, at + run_length)
    outer = [l for i, l in enumerate(lines) if i not in inside]
    runs = [lines[i] for i in inside]
    if sum(map(letters, runs)) < 3 or sum(map(letters, outer)) < 3:
        return None
    end = "\r\n" if rng.random() < 0.25 else "\n"
    data = b""
    for i, line in enumerate(lines):
        charset = pair[1] if i in inside else pair[0]
        key = (line, charset)
        if key not in cache:
            cache[key] = encode_line(line, charset)
        if cache[key] is None:
            return None
        data += cache[key] + end.encode()
    return "".join(l + end for l in lines), data


def main():
    if len(sys.argv) not in (2, 3, 4):
        sys.exit("usage: make-mixture-set.py FOLDER [SEED [ROOT]]")
    out = sys.argv[1]
    fresh = len(sys.argv) >= 3
    catalogues = {"tune": [], "test": []}
    system = "/usr/share/locale/lt/LC_MESSAGES"
    for mo in sorted(glob.glob(os.path.join(system, "*.mo"))):
        name = os.path.basename(mo)
        half = "tune" if zlib.crc32(name.encode()) % 3 == 0 else "test"
        catalogues[half].append(mo)
    if len(sys.argv) == 4:
        found = glob.glob(os.path.join(sys.argv[3], "usr/share/locale/lt/LC_MESSAGES/*.mo"))
        catalogues["test"] = sorted(
            mo for mo in found if not os.path.exists(os.path.join(system, os.path.basename(mo))))
    halves = ("fresh",) if fresh else ("tune", "test")
    for number, half in enumerate(halves):
        rng = random.Random(int(sys.argv[2]) if fresh else 26 + number)
        source = catalogues["test" if fresh else half]
        texts = [base.lines_with_letters(base.translations(mo)) for mo in source]
        texts = [t for t in texts if len(t) >= 4]
        cache = {}
        for pair in PAIRS:
            files = []
            while len(files) < FILES_PER_PAIR:
                text = rng.choice(texts)
                n = min(len(text), rng.randint(4, 40))
                start = rng.randint(0, len(text) - n)
                made = make_file(text[start:start + n], pair, rng, cache)
                if made:
                    files.append(made)
            base.write_set(os.path.join(out, half, "mixed", "%s+%s" % pair), files)
        print("%s: %d files" % (half, FILES_PER_PAIR * len(PAIRS)), file=sys.stderr)


if __name__ == "__main__":
    main()
