// How the window words a whole-text conversion's findings. The English wording
// is the command line's, so that both front ends say the same thing.
#pragma once

#include <QString>
#include <QStringList>

#include "engine/io/file_convert.h"

// The lines for what could not be kept, as many as apply:
//   "Characters not representable in cp775: 2 (first at line 2, column 12)"
//   "Invalid UTF-8 bytes: 3 (first at line 1, column 4)"
[[nodiscard]] QStringList wholeTextLossLines(const varnok::FileConversion& r);

// True when the conversion decided not to write the output at all (as
// opposed to failing while it wrote).
[[nodiscard]] bool refusedToWrite(varnok::FileError error);

// The message for a file that whole text's detection would not convert:
//   "Not converted: the input file is binary data, not text:\r\n<input>"
[[nodiscard]] QString notTextMessage(const varnok::TextDetection& d, const QString& input);

// "Repaired double-encoded text (read as cp1257 once too often)", or empty
// when nothing was repaired.
[[nodiscard]] QString repairLine(const varnok::FileConversion& r);

// The detection in a few words, as the engine's label reads in English:
//   "cp1257", "binary", "utf-8, double-encoded via cp1257", "cp1257+utf-8".
[[nodiscard]] QString detectionText(const varnok::TextDetection& d);

// Letters only: the line for the characters other than the letters that a
// conversion changed or dropped, or empty when there were none:
//   "Other characters changed or dropped: 2 ("Convert all characters" keeps them)"
[[nodiscard]] QString otherCharactersLine(std::int64_t count);

// A text read in two charsets, as the command line says it:
//   "Read in two charsets: cp1257 (lines 1-13, 17-22), utf-8 (lines 14-16)"
[[nodiscard]] QString mixtureLine(const varnok::Mixture& m);

// "sure", "likely" or "guess", as the engine names them in English.
[[nodiscard]] QString confidenceText(varnok::Confidence c);
