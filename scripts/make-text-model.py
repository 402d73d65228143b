#!/usr/bin/env python3
"""Writes engine/text/text_model_data.h: the small model of Lithuanian text that
the code-page detection scores each reading of a file with.

Run by hand from the repository root when the model must change:
    apt-get install hunspell-lt hunspell-ru
    python3 scripts/make-text-model.py > engine/text/text_model_data.h
    clang-format -i engine/text/text_model_data.h
The build never runs it. "--cache FILE" keeps the word-list counts in FILE
for the next run (the expansion takes a minute or two). Standard library only.

What goes in, and why only this:
- Letter pairs with word edges, case-folded, from Debian's hunspell word lists:
  lt_LT for Lithuanian, ru_RU for the Russian words that the Cyrillic pages
  (771, 772) hold. The affix flags are expanded here (the same rules unmunch
  applies); each dictionary entry weighs 1 in all, spread over up to
  FORMS_PER_ENTRY of its forms, so that a verb with hundreds of forms does not
  outweigh a hundred nouns and the letters of prefixes like "nebe" do not
  swamp the rest.
- Letter case transitions, from the same forms; capitals after capitals
  cost what small letters after small ones do (see below).
- Running text (message catalogues, documentation) is kept out on purpose: it
  is what the accuracy report measures with.
- What word lists cannot say (punctuation, symbols, box drawing, letters of
  other languages, undefined bytes, C1 controls) gets fixed costs, set below
  from what plain text holds, not fitted to any text.
"""

import json
import math
import os
import random
import re
import sys
import unicodedata
import zlib

LT = ("/usr/share/hunspell/lt_LT.dic", "/usr/share/hunspell/lt_LT.aff")
RU = ("/usr/share/hunspell/ru_RU.dic", "/usr/share/hunspell/ru_RU.aff")

FORMS_PER_ENTRY = 24
# A word in a Lithuanian file is Russian this often (the Cyrillic pages).
RUSSIAN_SHARE = 1 / 64
SCALE = 4  # cost units per bit
MAX_COST = 255

LATIN = list("abcdefghijklmnopqrstuvwxyz") + list("\u0105\u010d\u0119\u0117\u012f\u0161\u0173\u016b\u017e")
CYRILLIC = [chr(c) for c in range(0x430, 0x450)] + ["\u0451"]

# Symbols: 0 is a word edge (space, ASCII punctuation, digits, controls).
EDGE = 0
FIRST_LATIN = 1
FIRST_CYRILLIC = FIRST_LATIN + len(LATIN)
FOREIGN = FIRST_CYRILLIC + len(CYRILLIC)  # a Latin letter of another language
RARE_FOREIGN = FOREIGN + 1  # one that even foreign names rarely carry
OPENING = RARE_FOREIGN + 1  # quotes that open: a word follows
CLOSING = OPENING + 1  # quotes that close, the ellipsis: a word comes before
PUNCTUATION = CLOSING + 1  # no-break space, apostrophes
DASH = PUNCTUATION + 1  # dashes and bullets: spaces around them
SYMBOL = DASH + 1  # other signs of the Latin-1 kind
MATH = SYMBOL + 1  # Greek and mathematical signs of the DOS pages
BOX = MATH + 1  # box drawing and blocks
CONTROL = BOX + 1  # C1 controls
UNDEFINED = CONTROL + 1  # a byte the code page leaves undefined
SYMBOL_COUNT = UNDEFINED + 1
LETTER_SYMBOLS = range(FIRST_LATIN, RARE_FOREIGN + 1)

NAMES = (["edge"] + LATIN + CYRILLIC
         + ["foreign", "rare_foreign", "opening", "closing", "punctuation", "dash", "symbol", "math", "box", "control", "undefined"])

# Fixed costs in bits of a sign where a word edge would be, beyond the edge.
EMIT_BITS = {OPENING: 6, CLOSING: 6, PUNCTUATION: 6, DASH: 6, SYMBOL: 11, MATH: 13, BOX: 10, CONTROL: 22, UNDEFINED: 26}
FOREIGN_BITS = 14  # a foreign letter where a Lithuanian one would be
RARE_FOREIGN_BITS = 18
# A sign right after a letter, and right before one, beyond its cost: text
# puts opening quotes before a word and closing ones (and the ellipsis)
# after it, and mostly spaces round dashes and symbols.
AFTER_LETTER_BITS = {OPENING: 6, DASH: 6, SYMBOL: 4, MATH: 4}
BEFORE_LETTER_BITS = {CLOSING: 6, DASH: 6, SYMBOL: 4, MATH: 4}
# A quote on the wrong side of a space: "word \u201c" or "\u201e word".
QUOTE_BY_SPACE_BITS = 4
BOX_BY_LETTER_BITS = 12  # box drawing touching a letter: frames never do
BOX_REPEAT_BITS = 1  # the same box-drawing sign again: frames are runs of it
MIXED_SCRIPT_BITS = 10  # Latin and Cyrillic letters in one word

OPENING_CHARS = "\u201e\u201a\u00ab"
CLOSING_CHARS = "\u201c\u201d\u00bb\u2026"
PUNCTUATION_CHARS = "\u00a0\u2018\u2019"
DASH_CHARS = "\u2013\u2014\u2022\u00b7"
# Letters of the Latin-4/10 pages that only Sami, Greenlandic or Icelandic use.
RARE_FOREIGN_CHARS = "\u0166\u0167\u014a\u014b\u0110\u0111\u00d0\u00f0\u00de\u00fe\u0138\u0128\u0129\u0168\u0169"
MATH_CHARS = ("\u03b1\u0393\u03c0\u03a3\u03c3\u03c4\u03a6\u0398\u03a9\u03b4\u221e\u03c6\u03b5\u2229"
              "\u2261\u2265\u2264\u2320\u2321\u2248\u2219\u221a\u207f\u25a0\u2310")

NONE, LOWER, UPPER, LINE_START = 0, 1, 2, 3
CONTROL_NAMES = {0x0A: "line feed", 0x0D: "carriage return"}
# After a line break a word starts with a capital about as often as not (a
# word list says nothing of lines).
LINE_START_BITS = {LOWER: 1, UPPER: 1}


def read_affixes(path, encoding):
    """flag -> (is_prefix, cross_product, [(strip, add, condition regex)])"""
    rules = {}
    with open(path, encoding=encoding) as f:
        for line in f:
            parts = line.split()
            if len(parts) < 4 or parts[0] not in ("PFX", "SFX"):
                continue
            kind, flag = parts[0], parts[1]
            if flag not in rules:  # the header line: flag, cross product, count
                rules[flag] = (kind == "PFX", parts[2] == "Y", [])
                continue
            strip = "" if parts[2] == "0" else parts[2]
            add = "" if parts[3] == "0" else parts[3].split("/")[0]
            cond = parts[4] if len(parts) > 4 else "."
            pattern = re.compile("^" + cond) if kind == "PFX" else re.compile(cond + "$")
            rules[flag][2].append((strip, add, pattern))
    return rules


def expand(word, flags, rules):
    """All forms of one dictionary entry, as hunspell's unmunch makes them."""
    forms = {word}
    suffixed = [word]
    prefixes = []
    for flag in flags:
        rule = rules.get(flag)
        if rule is None:
            continue
        is_prefix, cross, entries = rule
        if is_prefix:
            prefixes.append((cross, entries))
            continue
        for strip, add, pattern in entries:
            if pattern.search(word) and word.endswith(strip):
                form = word[: len(word) - len(strip)] + add
                forms.add(form)
                if cross:
                    suffixed.append(form)
    for cross, entries in prefixes:
        for strip, add, pattern in entries:
            if not pattern.search(word):
                continue
            for base in suffixed if cross else [word]:
                if base.startswith(strip):
                    forms.add(add + base[len(strip):])
    return forms


def read_entries(dic, aff, encoding):
    rules = read_affixes(aff, encoding)
    with open(dic, encoding=encoding) as f:
        next(f)  # the entry count
        for line in f:
            field = line.split()
            if not field:
                continue
            word, _, flags = field[0].partition("/")
            yield expand(word, flags, rules)


def letter_symbol(ch):
    low = ch.lower()
    if low in LATIN:
        return FIRST_LATIN + LATIN.index(low)
    if low in CYRILLIC:
        return FIRST_CYRILLIC + CYRILLIC.index(low)
    if ch in RARE_FOREIGN_CHARS:
        return RARE_FOREIGN
    if unicodedata.category(ch) in ("Ll", "Lu") and ch != "\u00b5":
        return FOREIGN
    return EDGE


def case_of(ch):
    if ch.islower():
        return LOWER
    if ch.isupper():
        return UPPER
    return NONE


def count(dic, aff, encoding, pairs, cases):
    """Adds the weighted letter pairs and case transitions of every entry."""
    for forms in read_entries(dic, aff, encoding):
        forms = sorted(forms)
        if len(forms) > FORMS_PER_ENTRY:
            forms = random.Random(zlib.crc32(forms[0].encode())).sample(forms, FORMS_PER_ENTRY)
        weight = 1.0 / len(forms)
        for form in forms:
            previous, previous_case = EDGE, NONE
            for ch in form + " ":
                symbol = letter_symbol(ch)
                case = case_of(ch) if symbol != EDGE else NONE
                if symbol == EDGE and previous == EDGE:
                    continue
                pairs[previous][symbol] += weight
                if symbol != EDGE:
                    cases[previous_case][case] += weight
                previous, previous_case = symbol, case


def conditional_bits(pairs, alphabet):
    """-log2 P(y | x) over the alphabet, smoothed towards P(y)."""
    total = [sum(pairs[x][y] for x in alphabet) for y in alphabet]
    grand = sum(total)
    prior = {y: (t + 1) / (grand + len(alphabet)) for y, t in zip(alphabet, total)}
    bits = {}
    for x in alphabet:
        row = sum(pairs[x][y] for y in alphabet)
        for y in alphabet:
            p = (pairs[x][y] + prior[y]) / (row + 1)
            bits[x, y] = -math.log2(p)
    return bits


def sparse(table):
    return {"%d %d" % (x, y): v for x, row in enumerate(table) for y, v in enumerate(row) if v}


def main():
    n = SYMBOL_COUNT
    lt_pairs = [[0.0] * n for _ in range(n)]
    ru_pairs = [[0.0] * n for _ in range(n)]
    cases = [[0.0] * 3 for _ in range(3)]
    cache = sys.argv[2] if len(sys.argv) > 2 and sys.argv[1] == "--cache" else None
    if cache and os.path.exists(cache):
        with open(cache) as f:
            saved = json.load(f)
        for name, table in (("lt", lt_pairs), ("ru", ru_pairs)):
            for key, value in saved[name].items():
                x, y = (int(v) for v in key.split())
                table[x][y] = value
        cases = saved["cases"]
    else:
        count(*LT, "iso8859_13", lt_pairs, cases)
        count(*RU, "utf-8", ru_pairs, [[0.0] * 3 for _ in range(3)])
    if cache and not os.path.exists(cache):
        with open(cache, "w") as f:
            json.dump({"lt": sparse(lt_pairs), "ru": sparse(ru_pairs), "cases": cases}, f)

    latin = [EDGE] + list(range(FIRST_LATIN, FIRST_CYRILLIC))
    cyrillic = [EDGE] + list(range(FIRST_CYRILLIC, FOREIGN))
    lt = conditional_bits(lt_pairs, latin)
    ru = conditional_bits(ru_pairs, cyrillic)
    lt_share = -math.log2(1 - RUSSIAN_SHARE)
    ru_share = -math.log2(RUSSIAN_SHARE)

    # The average Lithuanian letter's view: what follows a letter, what a
    # word starts with, for letters the word lists have no rows for.
    letters = latin[1:]
    after_letter = {y: sorted(lt[x, y] for x in letters)[len(letters) // 2] for y in latin}
    ends = sorted(lt[x, EDGE] for x in letters)
    word_end = ends[len(ends) // 2]

    bits = [[0.0] * n for _ in range(n)]

    def script(s):
        if FIRST_LATIN <= s < FIRST_CYRILLIC or s in (FOREIGN, RARE_FOREIGN):
            return "latin"
        if FIRST_CYRILLIC <= s < FOREIGN:
            return "cyrillic"
        return None

    def letter_after(x, y):
        """Bits of letter y after symbol x, where x is a letter or an edge."""
        sx, sy = script(x), script(y)
        foreign = {FOREIGN: FOREIGN_BITS, RARE_FOREIGN: RARE_FOREIGN_BITS}
        if sy == "cyrillic":
            if sx == "cyrillic":
                return ru[x, y]
            start = ru[EDGE, y] + ru_share
            return start if sx is None else start + end_of(x) + MIXED_SCRIPT_BITS
        if y in foreign:
            base = foreign[y] + (0 if sx is not None else 2)
            return base + (MIXED_SCRIPT_BITS if sx == "cyrillic" else 0)
        # y is a Lithuanian-alphabet letter
        if sx == "cyrillic":
            return end_of(x) + lt[EDGE, y] + lt_share + MIXED_SCRIPT_BITS
        if x in foreign:
            return after_letter[y]
        return lt[x, y] + (lt_share if x == EDGE else 0)

    def end_of(x):
        if FIRST_CYRILLIC <= x < FOREIGN:
            return ru[x, EDGE]
        if x in (FOREIGN, RARE_FOREIGN):
            return word_end
        return lt[x, EDGE]

    signs = [EDGE, OPENING, CLOSING, PUNCTUATION, DASH, SYMBOL, MATH, BOX, CONTROL, UNDEFINED]
    for x in range(n):
        for y in range(n):
            x_letter, y_letter = x in LETTER_SYMBOLS, y in LETTER_SYMBOLS
            box = BOX_BY_LETTER_BITS if BOX in (x, y) and (x_letter or y_letter) else 0
            if x_letter:
                box += AFTER_LETTER_BITS.get(y, 0)
            if y_letter:
                box += BEFORE_LETTER_BITS.get(x, 0)
            if (x == EDGE and y == CLOSING) or (x == OPENING and y == EDGE):
                box += QUOTE_BY_SPACE_BITS
            if y_letter:
                b = letter_after(x if x_letter else EDGE, y)
            else:
                b = (end_of(x) if x_letter else 0) + EMIT_BITS.get(y, 0)
            bits[x][y] = b + box
    assert all(s in range(n) for s in signs)

    # Case: the cost of a letter's case after the case of what stands before.
    case_bits = [[0.0] * 4 for _ in range(4)]
    case_bits[LINE_START][LOWER] = LINE_START_BITS[LOWER]
    case_bits[LINE_START][UPPER] = LINE_START_BITS[UPPER]
    for a in range(3):
        row = cases[a][LOWER] + cases[a][UPPER]
        for b in (LOWER, UPPER):
            case_bits[a][b] = -math.log2((cases[a][b] + 0.5) / (row + 1))
    # A word in capitals is the same word (headings, forms, names of firms),
    # though word lists hardly hold one: a capital after a capital costs what
    # a small letter after a small one does. Only a capital right after a
    # small letter stays odd.
    case_bits[UPPER][UPPER] = case_bits[LOWER][LOWER]

    def quantise(b):
        return max(0, min(MAX_COST, round(b * SCALE)))

    out = sys.stdout
    out.write("// Generated by scripts/make-text-model.py from Debian's hunspell-lt and\n")
    out.write("// hunspell-ru word lists; do not edit. To remake, from the repository root:\n")
    out.write("//   python3 scripts/make-text-model.py > engine/text/text_model_data.h\n")
    out.write("//   clang-format -i engine/text/text_model_data.h\n")
    out.write("// Costs are -log2 of a probability, in units of 1/%d bit.\n" % SCALE)
    out.write("#pragma once\n\n#include <cstdint>\n\nnamespace varnok::detail::model {\n\n")
    out.write("inline constexpr int kSymbolCount = %d;\n" % n)
    out.write("inline constexpr int kCostScale = %d;  // units per bit\n" % SCALE)
    out.write("// A box-drawing sign right after the same one, in place of kPairCost.\n")
    out.write("inline constexpr std::uint8_t kBoxRepeatCost = %d;\n\n" % quantise(BOX_REPEAT_BITS))
    for name, value in (("kEdge", EDGE), ("kForeign", FOREIGN), ("kRareForeign", RARE_FOREIGN),
                        ("kOpening", OPENING), ("kClosing", CLOSING), ("kPunctuation", PUNCTUATION), ("kDash", DASH), ("kSymbol", SYMBOL), ("kMath", MATH),
                        ("kBox", BOX), ("kControl", CONTROL), ("kUndefined", UNDEFINED),
                        ("kFirstLatin", FIRST_LATIN), ("kFirstCyrillic", FIRST_CYRILLIC)):
        out.write("inline constexpr std::uint8_t %s = %d;\n" % (name, value))
    out.write("\n// kLineStart: a line break, where a word starts.\n")
    out.write("enum Case : std::uint8_t { kNoCase, kLower, kUpper, kLineStart };\n\n")

    classes = []
    classes.append((0x0A, EDGE, LINE_START))
    classes.append((0x0D, EDGE, LINE_START))
    for ch in LATIN + CYRILLIC:
        classes.append((ord(ch), letter_symbol(ch), LOWER))
        classes.append((ord(ch.upper()), letter_symbol(ch), UPPER))
    for cp in range(0xA0, 0x3000):
        ch = chr(cp)
        if cp in (c for c, _, _ in classes):
            continue
        if ch in OPENING_CHARS:
            classes.append((cp, OPENING, NONE))
        elif ch in CLOSING_CHARS:
            classes.append((cp, CLOSING, NONE))
        elif ch in PUNCTUATION_CHARS:
            classes.append((cp, PUNCTUATION, NONE))
        elif ch in DASH_CHARS:
            classes.append((cp, DASH, NONE))
        elif ch in MATH_CHARS:
            classes.append((cp, MATH, NONE))
        elif 0x2500 <= cp <= 0x259F:
            classes.append((cp, BOX, NONE))
        elif cp < 0x250 or 0x2000 <= cp < 0x2200:
            symbol = letter_symbol(ch)
            if symbol != EDGE:
                classes.append((cp, symbol, case_of(ch)))
            else:
                classes.append((cp, SYMBOL, NONE))
    classes.sort()
    out.write("// The characters the model knows, by code. Others: below U+00A0 a word\n")
    out.write("// edge (C1 controls kControl), above it kSymbol.\n")
    out.write("struct CharClass {\n  char32_t code;\n  std::uint8_t symbol;\n  Case letter_case;\n};\n\n")
    out.write("// clang-format off\ninline constexpr CharClass kCharClasses[] = {\n")
    case_names = ["kNoCase", "kLower", "kUpper", "kLineStart"]
    for cp, symbol, case in classes:
        out.write("  {0x%04X, %d, %s},  // %s\n" % (cp, symbol, case_names[case], CONTROL_NAMES.get(cp) or unicodedata.name(chr(cp), "?").lower()))
    out.write("};\n\n")
    out.write("// kPairCost[x][y]: cost of symbol y after symbol x.\n")
    out.write("// Symbols: %s\n" % " ".join(
        "%d=%s" % (i, name.encode("ascii", "backslashreplace").decode()) for i, name in enumerate(NAMES)))
    out.write("inline constexpr std::uint8_t kPairCost[kSymbolCount][kSymbolCount] = {\n")
    for x in range(n):
        row = [quantise(bits[x][y]) for y in range(n)]
        out.write("  /* %2d */ {" % x)
        out.write(", ".join(str(v) for v in row))
        out.write("},\n")
    out.write("};\n\n")
    out.write("// kCaseCost[case before][case of a letter]: a capital after a small letter\n")
    out.write("// inside a word is what text never has.\n")
    out.write("inline constexpr std::uint8_t kCaseCost[4][4] = {\n")
    for a in range(4):
        out.write("  {" + ", ".join(str(quantise(case_bits[a][b])) for b in range(4)) + "},\n")
    out.write("};\n// clang-format on\n\n}  // namespace varnok::detail::model\n")


if __name__ == "__main__":
    main()
