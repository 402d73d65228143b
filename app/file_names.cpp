/*
 * Makes a path readable for messages. On Windows the wide name is converted whole, with native
 * separators; elsewhere displayName walks the bytes and lets valid_sequence decide whether to
 * decode a character or escape one byte.
 */
#include "app/file_names.h"

#include <QDir>
#include <string_view>

#ifndef _WIN32
namespace {

// Length of the valid UTF-8 sequence at the start of s, or 0.
std::size_t valid_sequence(std::string_view s) {
  const auto b = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // Needs a non-empty s; displayName calls it only while bytes remain.
  const unsigned char lead = b(0);
  std::size_t length = 0;
  unsigned int lowest = 0;
  if (lead < 0x80) {
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    lowest = 0x10000;
  } else {
    return 0;
  }
  if (s.size() < length) {
    return 0;
  }
  // The mask keeps the lead's payload bits: for C4 85 it is 0x1F, giving 4, then (4 << 6) | 5 =
  // 0x105.
  unsigned int code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((b(i) & 0xC0) != 0x80) {
      return 0;
    }
    code = (code << 6) | (b(i) & 0x3F);
  }
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  // Overlong forms fail here: E0 80 80 decodes to 0, below 0x800.
  return code >= lowest && code <= 0x10FFFF && !surrogate ? length : 0;
}

}  // namespace
#endif

QString displayName(const std::filesystem::path& path) {
#ifdef _WIN32
  return QDir::toNativeSeparators(QString::fromStdWString(path.native()));
#else
  const std::string& bytes = path.native();
  QString text;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::string_view rest(bytes.data() + i, bytes.size() - i);
    if (const std::size_t n = valid_sequence(rest); n > 0) {
      text += QString::fromUtf8(rest.data(), static_cast<qsizetype>(n));
      i += n;
    } else {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      // Bytes below 0x80 never get here, so the number always has two digits.
      text += QStringLiteral("\\x") + QString::number(byte, 16).toUpper();
      ++i;
    }
  }
  return text;
#endif
}
