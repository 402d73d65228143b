// Double-encoded UTF-8: text that was UTF-8, was read as a single-byte page
// once (or twice) too often and was saved as UTF-8 again, so that "šiandien"
// reads "Å¡iandien". Each such layer is undone by mapping every character
// back to its byte in that page; the bytes are then the UTF-8 of the layer
// below.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace varnok {

// The pages text is commonly misread as. A page's undefined bytes count as
// read as the character of the same number, as Windows reads them.
enum class Misreading : std::uint8_t { Cp1257, Cp1252, Latin1 };

inline constexpr int kMisreadingCount = 3;

// "cp1257", "cp1252", "iso-8859-1".
[[nodiscard]] std::string_view misreading_name(Misreading m) noexcept;

struct DoubleEncoding {
  int layers = 0;  // 0: not double-encoded; at most 2
  // via[0] is the last misreading, undone first; via[1] the one before it.
  std::array<Misreading, 2> via{};

  friend bool operator==(const DoubleEncoding&, const DoubleEncoding&) = default;
};

namespace detail {
class ReverseLayer;
}

// Streaming check: feed well-formed UTF-8 (a leading byte order mark left
// out) in chunks of any size, then finish(). It finds the text
// double-encoded when every character maps back to a byte of the page, and
// those bytes are well-formed UTF-8 holding a Lithuanian letter; two layers
// when that holds twice. The answer is the same however the text is split.
//   DoubleEncodingCheck c; c.feed(bytes_of("\xC3\x85\xC2\xA1ia")); c.finish().layers == 1
class DoubleEncodingCheck {
 public:
  DoubleEncodingCheck();
  DoubleEncodingCheck(DoubleEncodingCheck&&) noexcept;
  DoubleEncodingCheck& operator=(DoubleEncodingCheck&&) noexcept;
  ~DoubleEncodingCheck();

  void feed(std::span<const std::uint8_t> chunk);

  // True once no reading can succeed any more; further input changes nothing.
  [[nodiscard]] bool settled() const noexcept;

  [[nodiscard]] DoubleEncoding finish() const noexcept;

 private:
  struct Chains;
  std::unique_ptr<Chains> chains_;
};

// Whole-buffer check.
[[nodiscard]] DoubleEncoding check_double_encoding(std::span<const std::uint8_t> text);

// Streaming repair: UTF-8 in, the UTF-8 of the layer below `layers` out. A
// leading byte order mark is passed on; a character the page lacks, or
// bytes that are not UTF-8, come out as the byte FF, which is no UTF-8 and is
// counted as invalid by whatever reads the output.
//   DoubleEncodingRepair r({1, {Misreading::Cp1252}}); n = r.feed(in, out); n += r.finish(out + n);
class DoubleEncodingRepair {
 public:
  explicit DoubleEncodingRepair(DoubleEncoding layers);
  DoubleEncodingRepair(DoubleEncodingRepair&&) noexcept;
  DoubleEncodingRepair& operator=(DoubleEncodingRepair&&) noexcept;
  ~DoubleEncodingRepair();

  // The output is never longer than the input, plus a few held-back bytes.
  [[nodiscard]] static constexpr std::size_t max_output(std::size_t n) noexcept { return n + 16; }

  [[nodiscard]] std::size_t feed(std::span<const std::uint8_t> chunk, std::uint8_t* out);
  [[nodiscard]] std::size_t finish(std::uint8_t* out);

 private:
  std::size_t pass(const std::uint8_t* p, std::size_t n, std::uint8_t* out, bool at_end);

  int layers_;
  std::unique_ptr<detail::ReverseLayer> outer_;
  std::unique_ptr<detail::ReverseLayer> inner_;
  std::vector<std::uint8_t> middle_;  // between the two layers
  std::uint8_t head_[3] = {};
  int head_length_ = 0;
  bool head_done_ = false;
};

}  // namespace varnok
