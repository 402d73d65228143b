// The detection accuracy report: for every sample of a set made by
// make-accuracy-set.py, whole-text autodetection then decoding to UTF-8 must
// give back exactly the original text. Printed per charset beside the
// letters-only detection on the same samples.
//
//   varnok-accuracy FOLDER            the table
//   varnok-accuracy FOLDER --wrong    also every sample read wrong
//   varnok-accuracy FOLDER --closest N  also the N right samples of smallest margin
//   varnok-accuracy FOLDER --dump     one line of figures per sample, for tuning
//
// FOLDER/foreign holds other languages in other charsets: there the right
// answer is a page that reads the text right, or else "unknown".
// FOLDER/files holds whole files of several kinds (capitals, letter tables,
// source code ...), detected as a file is, by the whole-text detection:
// printed per kind and charset, with how often each confidence was right.
//
// From the repository root, with the release preset built:
//   python3 bench/make-accuracy-set.py /tmp/varnok-accuracy
//   build/release/bench/varnok-accuracy /tmp/varnok-accuracy/test
// "tune" in place of "test" gives the part the thresholds were set on. A
// fresh set, from catalogues that set never held:
//   bench/fetch-catalogues.sh /tmp/varnok-catalogues
//   python3 bench/make-accuracy-set.py /tmp/varnok-fresh /tmp/varnok-catalogues
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/letters/detect.h"
#include "engine/text/code_page_detect.h"
#include "engine/text/encodings.h"
#include "engine/text/text_detect.h"

namespace {

using varnok::CharsetIndex;
using varnok::Encoding;
using Bytes = std::vector<std::uint8_t>;

// Each name is both a table heading and the stem of a sample pair, such as cp770.in and
// cp770.expected, so it must match the files on disk. report_files uses the position in this array
// as the index of its per-charset totals.
constexpr const char* kCharsets[] = {"cp770",      "cp771",       "cp772",  "cp773",
                                     "cp774",      "cp775",       "cp1257", "iso-8859-13",
                                     "iso-8859-4", "iso-8859-10", "utf-8"};

// Line i of an .in file pairs with line i of its .expected file. Binary mode keeps the bytes as
// they are, so a CR stays in the line and only the LF is taken off. An LF at the very end adds no
// empty line. A file that cannot be opened ends the program with status 1.
std::vector<std::string> lines_of(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    std::fprintf(stderr, "cannot read %s\n", path.string().c_str());
    std::exit(1);
  }
  std::vector<std::string> lines;
  for (std::string line; std::getline(f, line);) {
    lines.push_back(line);
  }
  return lines;
}

Bytes bytes_of(const std::string& s) {
  return {s.begin(), s.end()};
}

// Valid UTF-8 (RFC 3629) holding at least one multi-byte character.
bool is_utf8_text(const Bytes& s) {
  bool multi = false;
  // i moves on by a whole character at a time, so it stands on a lead byte at the top of each
  // pass. A continuation byte found there matches no lead range and makes the text invalid.
  for (std::size_t i = 0; i < s.size();) {
    const std::uint8_t b = s[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    std::uint32_t c = 0;
    // The lead byte gives the length and the first payload bits. C0 and C1 are left out because
    // they could only start overlong forms of ASCII, which is why the range check further down has
    // no two-byte case.
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2, c = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3, c = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4, c = b & 0x07u;
    } else {
      return false;
    }
    // This must come before the continuation bytes are read, or a character cut off at the end of
    // the sample would be read past the vector.
    if (i + len > s.size()) {
      return false;
    }
    for (std::size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) {
        return false;
      }
      c = (c << 6) | (s[i + k] & 0x3Fu);
    }
    // The lead byte alone does not rule out every bad value. E0 80 80 gives 0, an overlong form,
    // F4 90 80 80 gives 0x110000, above the last code point, and D800 to DFFF are surrogates.
    if ((len == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ||
        (len == 4 && (c < 0x10000 || c > 0x10FFFF))) {
      return false;
    }
    multi = true;
    i += len;
  }
  // Pure ASCII and empty input give false here although they are valid UTF-8, so callers pass such
  // samples on to the code-page choice.
  return multi;
}

// The value is split into groups of six bits from the low end, and the lead byte takes what is
// left. For U+0161 the high part is 5 and the low part 0x21, which gives C5 A1. Surrogates and
// values above 10FFFF are not checked for, so the caller must pass real code points.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The text in UTF-8, or nothing where a byte is undefined in e.
std::optional<std::string> decode(const Bytes& s, Encoding e) {
  // UTF-8 is handed back byte for byte with no check of validity. The comparison with the expected
  // text then shows whether it was right.
  if (varnok::is_utf8(e)) {
    return std::string(s.begin(), s.end());
  }
  const auto& table = varnok::code_page_table(e);
  std::string out;
  for (const std::uint8_t b : s) {
    // One undefined byte gives up the whole sample rather than leaving a gap, as only an exact
    // match with the expected text counts.
    if (table[b] == varnok::kNoChar) {
      return std::nullopt;
    }
    append_utf8(out, table[b]);
  }
  return out;
}

// The code page a letters-only result's entry converts with in whole text:
// its first-named modern member.
Encoding family_member(CharsetIndex c) {
  // Cp772, Cp773, Cp774, Iso8859_13 and Iso8859_10 are never returned. Letters-only samples in
  // those charsets count as right only where the page returned here gives the same text for their
  // bytes.
  switch (c) {
    case CharsetIndex::Dos775:
      return Encoding::Cp775;
    case CharsetIndex::Dos770:
      return Encoding::Cp770;
    case CharsetIndex::Dos771:
      return Encoding::Cp771;
    case CharsetIndex::Win1257:
      return Encoding::Cp1257;
    case CharsetIndex::Latin4:
      return Encoding::Iso8859_4;
    case CharsetIndex::Utf8:
    case CharsetIndex::Utf8Bom:
      return Encoding::Utf8;
    default:
      return Encoding::Ascii;
  }
}

// The counts of by_confidence add up to samples. The last slot of right_by_confidence stays 0,
// since a refused sample yields no text to compare. Only the main table fills letters_right.
struct Tally {
  int samples = 0;
  int right = 0;
  int letters_right = 0;
  int by_confidence[4] = {};  // sure, likely, guess, unknown
  int right_by_confidence[4] = {};
};

// One sample kept for the lists printed at the end. text is the expected text, not what the
// detection made of it, and got is the name of the chosen encoding or "unknown".
struct Case {
  std::string charset;
  std::string text;
  std::string got;
  double margin_bits;
  bool right;
};

double percent(int part, int whole) {
  // An empty set gives 0 instead of a division by zero, and 100.0 keeps the division out of
  // integers: 1 of 3 gives 33.33.
  return whole ? 100.0 * part / whole : 0.0;
}

// The winner's cost in bits per pair, and its share of unlikely pairs.
std::string per_byte(const varnok::CodePageChoice& c) {
  // readings starts at Cp770, so the enum value is shifted to make Cp770 index 0. This holds only
  // while the code pages follow Cp770 in Encoding in the same order as in readings.
  const auto& r =
      c.readings[static_cast<std::size_t>(c.charset) - static_cast<std::size_t>(Encoding::Cp770)];
  char s[64];
  std::snprintf(
      s, sizeof s, "%.3f %.3f %llu %llu",
      static_cast<double>(r.cost) / varnok::kCostUnitsPerBit / static_cast<double>(c.pairs),
      static_cast<double>(r.unlikely_pairs) / static_cast<double>(c.pairs),
      static_cast<unsigned long long>(r.unlikely_pairs), static_cast<unsigned long long>(c.pairs));
  return s;
}

// Other languages: right (a page that reads them right), unknown, or wrong.
void report_foreign(const std::filesystem::path& folder, bool dump) {
  // The folder is optional: without it this part of the report is left out and the run goes on.
  if (!std::filesystem::is_directory(folder)) {
    return;
  }
  std::vector<std::filesystem::path> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".in") {
      names.push_back(entry.path());
    }
  }
  std::sort(names.begin(), names.end());
  std::printf("\n%-20s %7s %9s %9s %9s\n", "other text", "samples", "right", "unknown", "wrong");
  for (const auto& path : names) {
    // replace_extension changes the path in place, so it works on a copy. The original is still
    // needed for the name in the table.
    auto expected_path = path;
    const auto in = lines_of(path);
    const auto expected = lines_of(expected_path.replace_extension(".expected"));
    int right = 0;
    int unknown = 0;
    for (std::size_t i = 0; i < in.size() && i < expected.size(); ++i) {
      const Bytes sample = bytes_of(in[i]);
      // A multi-byte UTF-8 sample skips the code-page choice, as in the main table. It counts as
      // right or wrong, never as unknown.
      if (is_utf8_text(sample)) {
        right += in[i] == expected[i];
        continue;
      }
      const varnok::CodePageChoice c = varnok::detect_code_page(sample);
      // Decoded before the unknown flag is looked at, so that the dump can show whether the best
      // page would have read the text right even where the detection declines to name it.
      const auto text = decode(sample, c.charset);
      const bool reads_right = text && *text == expected[i];
      if (dump) {
        std::printf("dump %s %d %s %.2f %llu\n", path.stem().string().c_str(), reads_right,
                    per_byte(c).c_str(), static_cast<double>(c.margin) / varnok::kCostUnitsPerBit,
                    static_cast<unsigned long long>(c.non_ascii_bytes));
      }
      if (c.unknown) {
        ++unknown;
      } else {
        right += reads_right;
      }
    }
    // What is neither right nor unknown is wrong, so the three shares add up to 100. With 200
    // samples, 150 right and 30 unknown, they are 75, 15 and 10.
    const int n = static_cast<int>(in.size());
    std::printf("%-20s %7d %8.2f%% %8.2f%% %8.2f%%\n", path.stem().string().c_str(), n,
                percent(right, n), percent(unknown, n), percent(n - right - unknown, n));
  }
}

// The files of one set, separated by NUL bytes.
std::vector<std::string> files_of(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<std::string> files;
  std::size_t at = 0;
  // The condition only keeps an empty or unreadable set from yielding one empty file; otherwise
  // the loop ends by the break. NUL separates and does not terminate: "a", NUL, "b" gives two
  // files, and two NULs in a row give an empty file between them.
  while (!all.empty()) {
    const std::size_t end = all.find('\0', at);
    files.push_back(all.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) {
      break;
    }
    at = end + 1;
  }
  return files;
}

// What whole-text autodetection makes of a file: the text in UTF-8, or
// nothing when it refuses, repairs or cannot decode it. level: 0 sure,
// 1 likely, 2 guess, 3 refused.
bool g_dump = false;

// level and label are set on every path, also when no text comes back, because the callers count
// and name the failures too.
std::optional<std::string> read_as_detected(const std::string& file, int& level,
                                            std::string& label) {
  const Bytes bytes = bytes_of(file);
  const varnok::TextDetection d = varnok::detect_text(bytes);
  // The figures exist only where the code-page choice decided. For other rules nothing is printed
  // here, and the caller's "file" part follows its prefix on the same line.
  if (g_dump && d.rule == varnok::DetectionRule::CodePage) {
    const auto& c = d.code_page;
    const auto& r =
        c.readings[static_cast<std::size_t>(c.charset) - static_cast<std::size_t>(Encoding::Cp770)];
    std::printf(
        "fdump %d %llu %llu %llu %.2f %llu %llu %llu %llu %.2f %llu\n", c.unknown,
        static_cast<unsigned long long>(r.lines), static_cast<unsigned long long>(r.odd_lines),
        static_cast<unsigned long long>(r.letter_lines),
        static_cast<double>(c.margin) / varnok::kCostUnitsPerBit,
        static_cast<unsigned long long>(r.lithuanian_letters),
        static_cast<unsigned long long>(r.foreign_letters),
        static_cast<unsigned long long>(r.signs),
        static_cast<unsigned long long>(c.non_ascii_bytes),
        static_cast<double>(r.cost) / varnok::kCostUnitsPerBit / static_cast<double>(c.pairs),
        static_cast<unsigned long long>(r.foreign_word_lines));
  }
  label = varnok::detection_label(d);
  // The confidence is used as an index into the four-slot tallies, so its values must stay 0 to 2
  // in the order sure, likely, guess. Slot 3 is kept for refusals.
  level = d.convertible() ? static_cast<int>(d.confidence) : 3;
  // A file found to be doubly encoded gives no text but keeps its confidence as level, so it is
  // tallied as a wrong answer at that confidence and not as refused.
  if (!d.convertible() || d.double_encoding.layers > 0) {
    return std::nullopt;
  }
  if (d.rule == varnok::DetectionRule::Ascii || varnok::is_utf8(d.charset)) {
    return file;
  }
  return decode(bytes, d.charset);
}

// Sorted because directory iteration has no fixed order, and the rows should come out alike from
// run to run.
std::vector<std::filesystem::path> sets_in(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".in") {
      names.push_back(entry.path());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Keeps a listed sample on one output line. The limit is 160 bytes of the text, counted before
// line ends are written as two characters.
std::string shown(const std::string& text) {
  std::string out;
  for (const char c : text.substr(0, 160)) {
    out += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
  }
  return out;
}

// Each kind is a subfolder with one NUL-separated pair of sets per charset, and makes one row of
// the table. Files go through read_as_detected, so the ASCII, UTF-8 and refusal outcomes count
// here, not just the code-page choice.
void report_files(const std::filesystem::path& folder, bool show_wrong) {
  if (!std::filesystem::is_directory(folder)) {
    return;
  }
  std::vector<std::filesystem::path> kinds;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // foreign is laid out differently, with sets of free names instead of one per charset, and
    // gets its own table below.
    if (entry.is_directory() && entry.path().filename() != "foreign") {
      kinds.push_back(entry.path());
    }
  }
  std::sort(kinds.begin(), kinds.end());
  std::printf("\nwhole files, exact text back in %%\n%-10s", "kind");
  for (const char* name : kCharsets) {
    // Names are cut to seven characters, so the three iso-8859 columns share the heading "iso-885"
    // and are told apart by their order in kCharsets.
    std::printf(" %7.7s", name);
  }
  std::printf(" %7s %6s %7s\n", "all", "files", "refused");
  std::vector<Tally> per_charset(std::size(kCharsets));
  Tally all;
  std::vector<std::string> wrong;
  for (const auto& kind : kinds) {
    Tally k;
    std::printf("%-10s", kind.filename().string().c_str());
    for (std::size_t c = 0; c < std::size(kCharsets); ++c) {
      // A set that is not there reads as no files, so a kind need not cover every charset. Its
      // cell then shows 0.00 and adds nothing to the totals.
      const auto in = files_of(kind / (std::string(kCharsets[c]) + ".in"));
      const auto expected = files_of(kind / (std::string(kCharsets[c]) + ".expected"));
      Tally t;
      for (std::size_t i = 0; i < in.size() && i < expected.size(); ++i) {
        int level = 0;
        std::string label;
        if (g_dump) {
          std::printf("%s %s ", kind.filename().string().c_str(), kCharsets[c]);
        }
        const auto text = read_as_detected(in[i], level, label);
        const bool right = text && *text == expected[i];
        if (g_dump) {
          std::printf("file %d\n", right);
        }
        // One result goes into four sums at once: the cell, the row of the kind, the column of the
        // charset and the grand total. This keeps them in step with each other.
        for (Tally* to : {&t, &k, &per_charset[c], &all}) {
          ++to->samples;
          to->right += right;
          ++to->by_confidence[level];
          to->right_by_confidence[level] += right;
        }
        if (!right && show_wrong) {
          wrong.push_back(kind.filename().string() + " " + kCharsets[c] + " as " + label + ": " +
                          shown(expected[i]));
        }
      }
      std::printf(" %7.2f", percent(t.right, t.samples));
    }
    std::printf(" %7.2f %6d %7d\n", percent(k.right, k.samples), k.samples, k.by_confidence[3]);
  }
  std::printf("%-10s", "all");
  for (const Tally& t : per_charset) {
    std::printf(" %7.2f", percent(t.right, t.samples));
  }
  std::printf(" %7.2f %6d %7d\n", percent(all.right, all.samples), all.samples,
              all.by_confidence[3]);
  // Refused files have no line here, since they can never be right.
  const char* levels[] = {"sure", "likely", "guess"};
  for (int l = 0; l < 3; ++l) {
    std::printf("%s: %d files, right %.2f%%\n", levels[l], all.by_confidence[l],
                percent(all.right_by_confidence[l], all.by_confidence[l]));
  }

  const std::filesystem::path foreign = folder / "foreign";
  if (std::filesystem::is_directory(foreign)) {
    std::printf("\n%-20s %7s %9s %9s %9s\n", "other files", "files", "right", "unknown", "wrong");
    for (const auto& path : sets_in(foreign)) {
      auto expected_path = path;
      const auto in = files_of(path);
      const auto expected = files_of(expected_path.replace_extension(".expected"));
      int right = 0;
      int unknown = 0;
      for (std::size_t i = 0; i < in.size() && i < expected.size(); ++i) {
        int level = 0;
        std::string label;
        if (g_dump) {
          std::printf("foreign %s ", path.stem().string().c_str());
        }
        const auto text = read_as_detected(in[i], level, label);
        if (g_dump) {
          std::printf("file %d\n", text && *text == expected[i]);
        }
        // A refused file has no text, so it cannot add to right as well, and the subtraction for
        // the wrong share below holds.
        unknown += level == 3;
        right += text && *text == expected[i];
        // Refusals are left out of this list, because unknown is an accepted answer for foreign
        // text. The list for the kinds above does include them.
        if (show_wrong && level != 3 && !(text && *text == expected[i])) {
          wrong.push_back(path.stem().string() + " as " + label + ": " + shown(expected[i]));
        }
      }
      const int n = static_cast<int>(in.size());
      std::printf("%-20s %7d %8.2f%% %8.2f%% %8.2f%%\n", path.stem().string().c_str(), n,
                  percent(right, n), percent(unknown, n), percent(n - right - unknown, n));
    }
  }
  // Held back until both tables are finished, so the samples do not break up the rows.
  for (const std::string& w : wrong) {
    std::printf("wrong file %s\n", w.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: varnok-accuracy FOLDER [--wrong] [--closest N]\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  bool show_wrong = false;
  bool dump = false;
  int closest = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--wrong") {
      show_wrong = true;
    } else if (a == "--dump") {
      // The number is taken only if an argument follows, and ++i steps over it. atoi gives 0 for
      // text that is not a number, which turns the list off. Options not known here are passed
      // over silently.
      dump = true;
    } else if (a == "--closest" && i + 1 < argc) {
      closest = std::atoi(argv[++i]);
    }
  }

  Tally all;
  std::vector<Case> cases;
  std::printf("%-12s %7s %10s %7s %7s %7s %7s %12s\n", "charset", "samples", "whole-text", "sure",
              "likely", "guess", "unknown", "letters-only");
  for (const char* name : kCharsets) {
    const auto in = lines_of(folder / (std::string(name) + ".in"));
    const auto expected = lines_of(folder / (std::string(name) + ".expected"));
    // Samples and answers are paired by line number alone, so one missing line would shift all
    // later pairs. The run stops rather than report figures from such a set.
    if (in.size() != expected.size()) {
      std::fprintf(stderr, "%s: .in and .expected differ in length\n", name);
      return 1;
    }
    Tally t;
    for (std::size_t i = 0; i < in.size(); ++i) {
      const Bytes sample = bytes_of(in[i]);
      ++t.samples;

      std::optional<std::string> text;
      int level = 0;
      // Stands for a sample settled by the UTF-8 rule, which has no margin. The large value sorts
      // it behind the code-page samples in the --closest list, and level 0 counts it as sure.
      double margin = 1e9;
      Encoding got = Encoding::Utf8;
      if (is_utf8_text(sample)) {
        text = in[i];
      } else {
        const varnok::CodePageChoice c = varnok::detect_code_page(sample);
        got = c.charset;
        margin = static_cast<double>(c.margin) / varnok::kCostUnitsPerBit;
        level = c.unknown ? 3 : static_cast<int>(c.confidence);
        // With no text an unknown sample cannot count as right, even if the best page would have
        // read it.
        if (!c.unknown) {
          text = decode(sample, c.charset);
        }
        if (dump) {
          // Decoded again regardless of unknown, so the flag in the dump tells whether the best
          // page was right and can differ from the result in the table.
          const auto best = decode(sample, c.charset);
          std::printf("dump %s %d %s %.2f %llu\n", name, best && *best == expected[i],
                      per_byte(c).c_str(), margin,
                      static_cast<unsigned long long>(c.non_ascii_bytes));
        }
      }
      const bool right = text && *text == expected[i];
      t.right += right;
      ++t.by_confidence[level];
      t.right_by_confidence[level] += right;
      // Wrong samples are always kept, but right ones only when --closest will need them, which
      // spares copying nearly every text.
      if (!right || closest > 0) {
        cases.push_back({name, expected[i],
                         level == 3 ? "unknown" : std::string(varnok::encoding_name(got)), margin,
                         right});
      }

      // The letters-only detection gets every sample, including those the UTF-8 rule has settled,
      // so both percentages in a row rest on the same samples.
      const Encoding letters = family_member(varnok::detect(sample).charset);
      const auto letters_text = decode(sample, letters);
      t.letters_right += letters_text && *letters_text == expected[i];
    }
    std::printf("%-12s %7d %9.2f%% %7d %7d %7d %7d %11.2f%%\n", name, t.samples,
                percent(t.right, t.samples), t.by_confidence[0], t.by_confidence[1],
                t.by_confidence[2], t.by_confidence[3], percent(t.letters_right, t.samples));
    all.samples += t.samples;
    all.right += t.right;
    all.letters_right += t.letters_right;
    for (int k = 0; k < 4; ++k) {
      all.by_confidence[k] += t.by_confidence[k];
      all.right_by_confidence[k] += t.right_by_confidence[k];
    }
  }
  std::printf("%-12s %7d %9.2f%% %7d %7d %7d %7d %11.2f%%\n", "all", all.samples,
              percent(all.right, all.samples), all.by_confidence[0], all.by_confidence[1],
              all.by_confidence[2], all.by_confidence[3], percent(all.letters_right, all.samples));
  std::printf(
      "whole-text: the UTF-8 rule, else the code-page choice; exact text back in %%.\n"
      "letters-only: engine/letters/detect.h, read with its entry's first-named member.\n");
  // The sure share includes the samples taken by the UTF-8 rule, as these are tallied at level 0.
  std::printf("right when sure %.2f%%, likely %.2f%%, guess %.2f%%\n",
              percent(all.right_by_confidence[0], all.by_confidence[0]),
              percent(all.right_by_confidence[1], all.by_confidence[1]),
              percent(all.right_by_confidence[2], all.by_confidence[2]));

  report_foreign(folder / "foreign", dump);
  // report_foreign takes the flag as a parameter, but read_as_detected reads the global, so it
  // must be set before report_files runs.
  g_dump = dump;
  report_files(folder / "files", show_wrong);

  if (show_wrong) {
    // cases also holds right samples when --closest is given, so they are filtered out here.
    // Unknown ones are listed, with the margin of the page that came out best.
    for (const Case& c : cases) {
      if (!c.right) {
        std::printf("wrong %-11s as %-11s margin %6.2f  %s\n", c.charset.c_str(), c.got.c_str(),
                    c.margin_bits, c.text.c_str());
      }
    }
  }
  if (closest > 0) {
    std::vector<Case> right;
    std::copy_if(cases.begin(), cases.end(), std::back_inserter(right),
                 [](const Case& c) { return c.right; });
    // The smallest margin comes first: these are the right answers that came nearest to going to
    // another page.
    std::sort(right.begin(), right.end(),
              [](const Case& a, const Case& b) { return a.margin_bits < b.margin_bits; });
    // Stops at the shorter of N and the number of right samples, so N may be larger than the set.
    for (int i = 0; i < closest && i < static_cast<int>(right.size()); ++i) {
      std::printf("close %-11s as %-11s margin %6.2f  %s\n", right[i].charset.c_str(),
                  right[i].got.c_str(), right[i].margin_bits, right[i].text.c_str());
    }
  }
  return 0;
}
