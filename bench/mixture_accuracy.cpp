// The mixture accuracy report (issue 26): every file of a set, detected as
// a file is (the detection, then the line-by-line look when it asks for
// one), converted to UTF-8, must give back exactly the original text, or be
// refused; a file converted into other text is the fault that matters.
//
//   varnok-mixture-accuracy FOLDER [--wrong | --scan]
//
// FOLDER/mixed/PAIR.in holds files in two charsets (make-mixture-set.py);
// FOLDER/files/KIND/CHARSET.in files in one (make-accuracy-set.py), where
// the report also counts the files called a mixture, and gives the figures
// of the detection alone beside it ("before"). Files are separated by NUL.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/io/file_convert.h"
#include "engine/text/mixture.h"
#include "engine/text/text_convert.h"
#include "engine/text/text_detect.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Splits the file at NUL bytes and keeps empty entries, so entry i of an .in file still lines up
// with entry i of its .expected file. "a", NUL, "b" gives two entries; "a", NUL gives "a" and an
// empty one. A file that can't be opened gives a single empty entry.
std::vector<Bytes> files_of(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const Bytes all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<Bytes> out(1);
  for (const std::uint8_t b : all) {
    if (b == 0) {
      out.emplace_back();
    } else {
      out.back().push_back(b);
    }
  }
  return out;
}

// Gathers the converted output in memory, appending because it may arrive in several writes. It
// reports success every time, so the sink itself cannot end a conversion.
class MemorySink final : public varnok::ByteSink {
 public:
  std::error_code write(std::span<const std::uint8_t> b) override {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return {};
  }
  Bytes bytes;
};

enum class Outcome { Right, Refused, Wrong };

// Each file judged adds one to exactly one of right, refused and wrong, so these three sum to
// files. The before_ counts judge the detection alone; its refusals are what remains of files
// after both.
struct Tally {
  int files = 0;
  int right = 0;
  int refused = 0;
  int wrong = 0;
  int mixed = 0;
  int before_right = 0;
  int before_wrong = 0;
};

// Converts along the path the detection chose and compares every byte with the expected text. A
// detection that can't be converted is Refused before any conversion is tried.
Outcome judge(const varnok::TextDetection& d, const Bytes& in, const Bytes& expected) {
  if (!d.convertible()) {
    return Outcome::Refused;
  }
  Bytes out;
  // The stream converter's result is dropped because only the bytes decide: output that stops
  // short differs from the expected text and counts as Wrong.
  if (d.mixed()) {
    varnok::SpanSource source(in);
    MemorySink sink;
    (void)varnok::convert_mixture_stream(source, sink, d.mixture, varnok::Encoding::Utf8);
    out = std::move(sink.bytes);
  } else {
    const auto r = varnok::transcode_text(in, d.charset, varnok::Encoding::Utf8, d.double_encoding);
    out.assign(r.bytes.begin(), r.bytes.end());
  }
  return out == expected ? Outcome::Right : Outcome::Wrong;
}

void print(const std::string& name, const Tally& t, bool one_charset) {
  // A set whose entries are all empty has no files, so the percentage is guarded against dividing
  // by zero. With 8 files and 6 right it prints 75.00%.
  std::printf("%-28s %5d  exact %6.2f%%  refused %4d  wrong %3d", name.c_str(), t.files,
              t.files ? 100.0 * t.right / t.files : 0.0, t.refused, t.wrong);
  if (one_charset) {
    std::printf("  mixtures %3d  before: exact %6.2f%% wrong %3d", t.mixed,
                t.files ? 100.0 * t.before_right / t.files : 0.0, t.before_wrong);
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: varnok-mixture-accuracy FOLDER [--wrong | --scan]\n");
    return 2;
  }
  const fs::path folder = argv[1];
  // --scan: also what the scan alone said of each file listed, and of each
  // one-charset file it found in two charsets.
  const bool show_scan = argc > 2 && std::string(argv[2]) == "--scan";
  const bool show_wrong = show_scan || (argc > 2 && std::string(argv[2]) == "--wrong");
  for (const char* part : {"mixed", "files"}) {
    const bool one_charset = std::string(part) == "files";
    // Keyed by relative name, so the report comes out sorted, whatever order the directory walk
    // gives.
    std::map<std::string, fs::path> sets;
    if (!fs::exists(folder / part)) {
      continue;
    }
    for (const auto& e : fs::recursive_directory_iterator(folder / part)) {
      if (e.path().extension() == ".in" && e.path().parent_path().filename() != "foreign") {
        // files/KIND/CHARSET.in is listed as KIND/CHARSET.
        sets[fs::relative(e.path(), folder / part).replace_extension().string()] = e.path();
      }
    }
    Tally total;
    for (const auto& [name, path] : sets) {
      const auto inputs = files_of(path);
      auto expected_path = path;
      // replace_extension changes the path in place, hence the copy made above.
      const auto expected = files_of(expected_path.replace_extension(".expected"));
      Tally t;
      for (std::size_t i = 0; i < inputs.size() && i < expected.size(); ++i) {
        // Skipped entries still advance i, so the number printed after # is the zero-based
        // position in the .in file, empty entries included.
        if (inputs[i].empty()) {
          continue;
        }
        const varnok::TextDetection before = varnok::detect_text(inputs[i]);
        // A copy, so that the line-by-line look can change the verdict while the first detection
        // stays as it was for the "before" figures. Without a suspected mixture the two stay
        // equal.
        varnok::TextDetection after = before;
        if (after.mixture_suspect) {
          varnok::MixtureScan s = varnok::mixture_scan_for(after);
          s.feed(inputs[i]);
          varnok::settle_mixture(after, s.finish());
        }
        const Outcome o = judge(after, inputs[i], expected[i]);
        const Outcome b = judge(before, inputs[i], expected[i]);
        ++t.files;
        t.right += o == Outcome::Right;
        t.refused += o == Outcome::Refused;
        t.wrong += o == Outcome::Wrong;
        t.mixed += after.mixed();
        t.before_right += b == Outcome::Right;
        t.before_wrong += b == Outcome::Wrong;
        if (one_charset && show_scan) {
          // Runs without asking mixture_suspect, so it also shows finds in files whose detection
          // never asked for the closer look.
          const varnok::Mixture raw = varnok::scan_mixture(inputs[i]);
          if (raw.found) {
            std::printf("  %s #%zu: %s; scan found, weak %d fewest %llu margin %lld %s\n",
                        name.c_str(), i, varnok::detection_label(before).c_str(), raw.weak,
                        static_cast<unsigned long long>(raw.fewest_letters),
                        static_cast<long long>(raw.margin_per_letter),
                        varnok::mixture_message(raw).c_str());
          }
        }
        // Wrong files are listed in both parts. A refusal is listed for two-charset files, but for
        // one-charset files only if the closer look changed the outcome, for better or worse:
        // refused before and right after is listed as "right".
        if (show_wrong && (o == Outcome::Wrong || (!one_charset && o == Outcome::Refused) ||
                           (one_charset && o != b))) {
          // The joined reason is a temporary that lives until the printf call ends, so its c_str()
          // stays valid while it is printed.
          std::printf("%s #%zu: %s as %s%s\n", name.c_str(), i,
                      o == Outcome::Wrong     ? "WRONG"
                      : o == Outcome::Refused ? "refused"
                                              : "right",
                      varnok::detection_label(after).c_str(),
                      after.mixture.refused ? (" (" + after.mixture.reason + ")").c_str() : "");
          if (show_scan) {
            const varnok::Mixture raw = varnok::scan_mixture(inputs[i]);
            std::printf(
                "    before %s; scan: found %d refused %d weak %d fewest %llu margin %lld %s | "
                "%s\n",
                varnok::detection_label(before).c_str(), raw.found, raw.refused, raw.weak,
                static_cast<unsigned long long>(raw.fewest_letters),
                static_cast<long long>(raw.margin_per_letter),
                raw.found ? varnok::mixture_message(raw).c_str() : "", raw.reason.c_str());
          }
        }
      }
      print(name, t, one_charset);
      // Sums counts instead of averaging percentages, so large sets weigh more: 1 of 1 and 1 of 3
      // give 2 of 4, 50%.
      total.files += t.files;
      total.right += t.right;
      total.refused += t.refused;
      total.wrong += t.wrong;
      total.mixed += t.mixed;
      total.before_right += t.before_right;
      total.before_wrong += t.before_wrong;
    }
    print(std::string("all ") + part, total, one_charset);
  }
  // Wrong conversions don't change the exit status; they show only in the printed figures.
  return 0;
}
