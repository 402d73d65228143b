// How the window words a whole-text conversion's findings. The wording is the
// command line's, so that both front ends say the same thing.
#pragma once

#include <QString>
#include <QStringList>

#include "engine/file_convert.h"

// The lines for what could not be kept, as many as apply:
//   "Characters not representable in cp775: 2 (first at line 2, column 12)"
//   "Invalid UTF-8 bytes: 3 (first at line 1, column 4)"
[[nodiscard]] QStringList wholeTextLossLines(const varnok::FileConversion& r);

// True when the conversion decided not to write the output at all (as
// opposed to failing while it wrote).
[[nodiscard]] bool refusedToWrite(varnok::FileError error);

// Why whole text's detection would not convert a file, after "the input file
// is": "binary data, not text", "UTF-32, which Varnok does not convert",
// "in no charset Varnok can tell".
[[nodiscard]] QString notTextReason(const varnok::TextDetection& d);

// "Repaired double-encoded text (read as cp1257 once too often)", or empty
// when nothing was repaired.
[[nodiscard]] QString repairLine(const varnok::FileConversion& r);
