// The engine's texts are UTF-8; the window's are QStrings.
#pragma once

#include <QString>
#include <string_view>

#include "engine/text/encodings.h"

[[nodiscard]] inline QString fromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// An exact code page as the engine names it: "cp1257", "iso-8859-13".
[[nodiscard]] inline QString encodingName(varnok::Encoding e) {
  return fromUtf8(varnok::encoding_name(e));
}
