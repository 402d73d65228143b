// The "Single file" page's preview: the first part of the input as the
// conversion would read it, which exact code pages it would use, and what the
// output could not hold. Made off the GUI thread from plain values.
#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <filesystem>
#include <optional>

#include "engine/letters/charsets.h"
#include "engine/text/encodings.h"

struct PreviewRequest {
  std::filesystem::path input;
  bool whole_text = false;
  varnok::CharsetIndex from = varnok::CharsetIndex::Autodetect;  // the lists' entries
  varnok::CharsetIndex to = varnok::CharsetIndex::Utf8;
  // Exact code pages the user chose for those entries; none means the one
  // that suits the text.
  std::optional<varnok::Encoding> from_member;
  std::optional<varnok::Encoding> to_member;
};

struct PreviewResult {
  QString status;      // what the text was read as, what would be lost
  QString text;        // the text as read
  QList<int> marks;    // where the characters the output cannot hold stand
  bool shown = false;  // the input could be read
  bool cut = false;    // the file goes on past the text shown
  // Whole text: the exact code pages the conversion would use for entries
  // with several (from_used is empty when the conversion detects).
  std::optional<varnok::Encoding> from_used;
  varnok::Encoding to_used = varnok::Encoding::Utf8;
};

// The exact encodings whole text converts `input` with for these entries:
// an exact member chosen, else the member that reads (input) or holds
// (output) the file's first part best. No `from` with Autodetect.
struct ExactCharsets {
  std::optional<varnok::Encoding> from;
  varnok::Encoding to = varnok::Encoding::Utf8;
};
[[nodiscard]] ExactCharsets chooseExactCharsets(const PreviewRequest& request);

[[nodiscard]] PreviewResult makePreview(const PreviewRequest& request);

// The texts of the preview, for translation.
class Preview {
  Q_DECLARE_TR_FUNCTIONS(Preview)
};
