// The tables of one whole-text route and the vector kernels that use them.
// Internal to the engine. A kernel starts at a character boundary, converts
// whole vectors while it can, and says how far it got; the caller does the
// rest byte by byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/letters/simd.h"

namespace varnok::detail {

// Flags of an entry.
inline constexpr std::uint8_t kLetterFlag = 1;   // a Lithuanian letter, counted
inline constexpr std::uint8_t kLossyFlag = 2;    // the output cannot hold it
inline constexpr std::uint8_t kInvalidFlag = 4;  // not a character of the input

// One byte of a single-byte input: up to three output bytes.
struct ByteEntry {
  std::uint8_t bytes[3] = {};
  std::uint8_t length = 0;
  std::uint8_t flags = 0;
};

struct WholeTextTables {
  // Single-byte input: every byte, and the same split into planes for the
  // vector code (bytes 80..FF only; the ASCII bytes are themselves).
  std::array<ByteEntry, 256> bytes{};
  bool one_byte = true;    // every entry is one byte long
  bool into_utf8 = false;  // from a single byte into UTF-8
  alignas(64) std::array<std::uint8_t, 128> plane0{};
  alignas(64) std::array<std::uint8_t, 128> plane1{};
  alignas(64) std::array<std::uint8_t, 128> plane2{};
  alignas(64) std::array<std::uint8_t, 128> lengths{};
  alignas(64) std::array<std::uint8_t, 128> flags{};
  // UTF-8 input into a single byte, for the vector code: the byte of each
  // of U+0080..U+017F (two-byte forms with lead C2..C5, indexed by
  // ((lead & 3) << 6) | (trail & 3F)) and of U+2000..U+203F (E2 80 xx, by
  // xx & 3F); 0 where the byte is not written as it is (the scalar code
  // decides). letters2 marks the Lithuanian letters among the first.
  // flags2 and flags3 give each of them kLetterFlag and kLossyFlag (a
  // close form of one byte, such as "-" for a dash).
  alignas(64) std::array<std::uint8_t, 256> two{};
  alignas(64) std::array<std::uint8_t, 256> flags2{};
  alignas(64) std::array<std::uint8_t, 64> three{};
  alignas(64) std::array<std::uint8_t, 64> flags3{};

  // The same for the AVX2 code, whose lookups reach 16 entries each. A
  // table of 128 is eight rows of 16, each stored XOR the row before, so
  // that XORing the rows up to an entry's own gives the entry: rows0..2 for
  // the planes, two_rows for `two` (00..7F and 80..FF as two such tables)
  // and three_rows for `three`. Sets of 128 entries go by nibbles: bit j of
  // set[e & 0F] for entry 16 * j + (e & 0F) (see NibbleSet).
  alignas(16) std::array<std::uint8_t, 128> rows0{};
  alignas(16) std::array<std::uint8_t, 128> rows1{};
  alignas(16) std::array<std::uint8_t, 128> rows2{};
  NibbleSet letter_set{};   // bytes 80..FF counted as letters
  NibbleSet long_set{};     // written as two or three bytes
  NibbleSet longer_set{};   // written as three bytes
  NibbleSet lossy_set{};    // kLossyFlag
  NibbleSet invalid_set{};  // kInvalidFlag
  alignas(16) std::array<std::uint8_t, 256> two_rows{};
  alignas(16) std::array<std::uint8_t, 64> three_rows{};
  NibbleSet two_letters{};     // `two` 00..7F (the letters are all there)
  NibbleSet two_lossy_low{};   // `two` 00..7F
  NibbleSet two_lossy_high{};  // `two` 80..FF
  NibbleSet three_lossy{};
};

// What a kernel counted; offsets are from the start of its input, -1 for none.
struct KernelCounts {
  std::int64_t letters = 0;
  std::int64_t lossy = 0;
  std::int64_t invalid = 0;
  std::ptrdiff_t first_lossy = -1;
  std::ptrdiff_t first_invalid = -1;
};

#if VARNOK_SIMD_X86
// Single-byte input by the planes. Stores up to 64 bytes past what it
// reports written.
Progress whole_from_single_avx512(const std::uint8_t* p, std::size_t n, std::uint8_t* out,
                                  const WholeTextTables& t, KernelCounts& counts) noexcept;

// UTF-8 input into a single byte; stops before a vector it cannot do
// (anything but ASCII, U+0080..U+017F and U+2000..U+203F, or a character
// the tables leave to the scalar code). Reads up to 2 bytes past what it reports
// read and stores up to 64 past what it reports written.
Progress whole_utf8_to_single_avx512(const std::uint8_t* p, std::size_t n, std::uint8_t* out,
                                     const WholeTextTables& t, KernelCounts& counts) noexcept;

// UTF-8 into UTF-8, copying while the text is valid; stops before a vector
// it cannot vouch for (a lead byte other than C2..DF, E1..EC, EE, EF).
// Reads and stores as the one above.
Progress whole_utf8_to_utf8_avx512(const std::uint8_t* p, std::size_t n,
                                   std::uint8_t* out) noexcept;

// Line feeds in p[0..n).
std::int64_t count_line_feeds_avx512(const std::uint8_t* p, std::size_t n) noexcept;

// The same four, 32 bytes at a time. Reads stay as above; stores run up to
// 32 bytes past what they report written.
Progress whole_from_single_avx2(const std::uint8_t* p, std::size_t n, std::uint8_t* out,
                                const WholeTextTables& t, KernelCounts& counts) noexcept;
Progress whole_utf8_to_single_avx2(const std::uint8_t* p, std::size_t n, std::uint8_t* out,
                                   const WholeTextTables& t, KernelCounts& counts) noexcept;
Progress whole_utf8_to_utf8_avx2(const std::uint8_t* p, std::size_t n, std::uint8_t* out) noexcept;
std::int64_t count_line_feeds_avx2(const std::uint8_t* p, std::size_t n) noexcept;
#endif

}  // namespace varnok::detail
