// What the whole-text detection tells on the command line: `detect` with its
// confidence and --explain, the refusal of binary data, UTF-32 and text of no
// charset, and what becomes of each file of a batch (also in a dry run).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/file_convert.h"
#include "engine/text/encodings.h"

namespace varnok::cli {

// `detect` in whole text: "charset<TAB>confidence<TAB>file" per file ("-"
// for no confidence), with --scores the Lithuanian letter counts after a
// further tab, with --explain the runner-up and the evidence below it.
int run_detect_whole_text(const std::vector<std::string>& files, bool scores, bool explain,
                          std::istream& in, std::ostream& out, std::ostream& err);

// The letter count of every charset: "ascii=0 cp775=2 ... utf-8=6".
void print_letter_counts(std::ostream& out, const Detection& d);

// Why a detected file is not converted, e.g. "is binary data, not text".
[[nodiscard]] std::string not_text_reason(const TextDetection& d);

// What became (or in a dry run would become) of one file.
enum class FileOutcome : std::uint8_t {
  Converted,
  Copied,    // already in the output charset
  Repaired,  // double-encoded text undone
  Lossy,     // characters not representable, or invalid bytes
  Refused,   // no charset found, UTF-32, or --strict
  Failed,    // not readable or not writable
  Binary,    // skipped
};

inline constexpr int kFileOutcomeCount = 7;

[[nodiscard]] FileOutcome outcome_of(const FileConversion& r);

// "convert", "copy unchanged", "skip binary", ... for a dry run; "converted",
// "copied unchanged", "skipped binary", ... after a run.
[[nodiscard]] std::string outcome_text(const FileConversion& r, bool planned);

// A file name as the first field of a tab-separated line: as it is, or, when
// it holds a control character (a line break, a tab) or bytes that are not
// UTF-8, or begins with '"', in double quotes with C escapes (escaped()), so
// that each file keeps one line.
//   name_field("a\nb.txt") == "\"a\\nb.txt\""
[[nodiscard]] std::string name_field(const std::string& name);

// The one line a file gets from `batch -v` or `batch --dry-run`:
// "name<TAB>charset<TAB>confidence<TAB>outcome", the name by name_field().
void print_file_line(std::ostream& out, const std::string& name, const FileConversion& r,
                     bool planned);

struct OutcomeCounts {
  std::array<std::int64_t, kFileOutcomeCount> files{};

  // Of the files converted, those read in two charsets (issue 26).
  std::int64_t mixed = 0;

  void add(FileOutcome o) noexcept { ++files[static_cast<std::size_t>(o)]; }
  // Counts the file's outcome, and whether it was read in two charsets.
  void add(const FileConversion& r) noexcept {
    add(outcome_of(r));
    mixed += r.ok() && r.text_detection.mixed() ? 1 : 0;
  }
  [[nodiscard]] std::int64_t of(FileOutcome o) const noexcept {
    return files[static_cast<std::size_t>(o)];
  }
};

// The summary's lines by outcome, those with no file left out.
void print_outcome_counts(std::ostream& out, const OutcomeCounts& counts, bool planned);

// What converting `input` would give, found without writing anything: the
// detection, and a trial conversion for what would be lost.
[[nodiscard]] FileConversion plan_conversion(const std::filesystem::path& input,
                                             std::optional<Encoding> from, Encoding to, bool strict,
                                             bool repair, bool mixtures = true);

}  // namespace varnok::cli
