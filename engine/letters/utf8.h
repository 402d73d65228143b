// Whether a text is well-formed UTF-8 (RFC 3629: shortest forms only, no
// surrogates, nothing above U+10FFFF). The detection asks this before it
// counts letters: a text that is well formed throughout and holds a
// multi-byte character is UTF-8, whatever the single-byte counts say.
#pragma once

#include <cstdint>
#include <span>

namespace varnok {

// Streaming check: feed the text in chunks of any size; the answers are the
// same however it is split. Once something ill-formed is seen, further input
// is not examined.
//   Utf8Validator v; v.feed(bytes_of("\xC4\x85")); v.valid() && v.saw_multibyte()
class Utf8Validator {
 public:
  void feed(std::span<const std::uint8_t> chunk) noexcept;

  // Nothing ill-formed so far; the last character may still be unfinished.
  [[nodiscard]] bool valid_so_far() const noexcept { return !failed_; }

  // Everything fed is well formed and ends on a whole character.
  [[nodiscard]] bool valid() const noexcept { return !failed_ && need_ == 0; }

  // A byte of 80 or above was fed; in a valid text, a multi-byte character.
  [[nodiscard]] bool saw_multibyte() const noexcept { return saw_multibyte_; }

  // When !valid(): the offset of the first character found ill-formed, or of
  // the unfinished one at the end.
  [[nodiscard]] std::uint64_t error_offset() const noexcept { return failed_ ? error_at_ : start_; }

 private:
  // Bytes p[i..n) one at a time; returns where it stopped (n, or the byte
  // after which the text was found ill-formed).
  std::size_t scan(const std::uint8_t* p, std::size_t i, std::size_t n) noexcept;

  std::uint64_t offset_ = 0;    // of the chunk being fed
  std::uint64_t start_ = 0;     // of the character being read
  std::uint64_t error_at_ = 0;  // of the first ill-formed character
  std::uint8_t need_ = 0;       // continuation bytes still to come
  std::uint8_t low_ = 0x80;     // range of the next continuation byte
  std::uint8_t high_ = 0xBF;
  bool failed_ = false;
  bool saw_multibyte_ = false;
};

// One UTF-8 character read a byte at a time, as RFC 3629 allows it: no
// overlong forms, surrogates or code points above U+10FFFF.
class Utf8CharReader {
 public:
  // Starts a character at byte b of 80 hex or above; false when none can
  // start there.
  bool start(std::uint8_t b) noexcept {
    low_ = 0x80;
    high_ = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      need_ = 1;
      code_ = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need_ = 2;
      code_ = b & 0x0Fu;
      low_ = b == 0xE0 ? 0xA0 : 0x80;
      high_ = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need_ = 3;
      code_ = b & 0x07u;
      low_ = b == 0xF0 ? 0x90 : 0x80;
      high_ = b == 0xF4 ? 0x8F : 0xBF;
    } else {
      need_ = 0;
      return false;
    }
    return true;
  }

  // Takes the next byte of the character started; false, leaving the
  // character, when b cannot be that byte (it then starts afresh).
  bool take(std::uint8_t b) noexcept {
    if (b < low_ || b > high_) {
      need_ = 0;
      return false;
    }
    code_ = code_ << 6 | (b & 0x3Fu);
    --need_;
    low_ = 0x80;
    high_ = 0xBF;
    return true;
  }

  // A character is started and not yet complete.
  [[nodiscard]] bool reading() const noexcept { return need_ > 0; }
  // The character, once take() has completed it.
  [[nodiscard]] char32_t code() const noexcept { return code_; }
  void drop() noexcept { need_ = 0; }

 private:
  char32_t code_ = 0;
  std::uint8_t need_ = 0;    // continuation bytes still to come
  std::uint8_t low_ = 0x80;  // range of the next one
  std::uint8_t high_ = 0xBF;
};

// Whole-buffer check.
//   is_valid_utf8(bytes_of("\xC4\x85")) == true; is_valid_utf8(bytes_of("\xC0\x80")) == false
[[nodiscard]] bool is_valid_utf8(std::span<const std::uint8_t> text) noexcept;

}  // namespace varnok
