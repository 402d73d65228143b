// Fast lookup tables, all built at compile time from LithuanianCharsetTable so
// the letter codes live in one place only. Internal to the engine.
#pragma once

#include <array>
#include <cstdint>

#include "engine/charsets.h"

namespace varnok::detail {

inline constexpr int kSingleByteCount = 6;  // rows 0..5

using ByteMap = std::array<std::uint8_t, 256>;

// Single byte to single byte: out = map[b]; letters[b] is 1 when b is a
// letter of the input charset (and so counts as replaced).
struct SingleByteRoute {
  ByteMap map{};
  ByteMap letters{};
};

constexpr SingleByteRoute make_single_byte_route(int from, int to) {
  SingleByteRoute r;
  for (int b = 0; b < 256; ++b) {
    r.map[b] = static_cast<std::uint8_t>(b);
    const int c =
        b >= 0x80 ? column_of_byte(static_cast<CharsetIndex>(from), static_cast<std::uint8_t>(b))
                  : -1;
    if (c >= 0) {
      r.map[b] = table_entry(to, c);
      r.letters[b] = 1;
    }
  }
  return r;
}

constexpr auto make_single_byte_routes() {
  std::array<std::array<SingleByteRoute, kSingleByteCount>, kSingleByteCount> routes{};
  for (int i = 0; i < kSingleByteCount; ++i) {
    for (int o = 0; o < kSingleByteCount; ++o) {
      routes[i][o] = make_single_byte_route(i, o);
    }
  }
  return routes;
}

inline constexpr auto kSingleByteRoutes = make_single_byte_routes();

// Single byte to UTF-8, both steps folded into one entry per input byte:
// bits 0..15 the output bytes, 16..23 how many of them to keep, 24..31 the
// letters counted (a non-Windows-1257 letter counts in each step).
constexpr std::uint32_t pack_utf8_entry(std::uint8_t b0, std::uint8_t b1, int length, int count) {
  return static_cast<std::uint32_t>(b0) | static_cast<std::uint32_t>(b1) << 8 |
         static_cast<std::uint32_t>(length) << 16 | static_cast<std::uint32_t>(count) << 24;
}

constexpr auto make_to_utf8_tables() {
  constexpr int win = to_int(CharsetIndex::Win1257);
  std::array<std::array<std::uint32_t, 256>, kSingleByteCount> tables{};
  for (int i = 0; i < kSingleByteCount; ++i) {
    const auto& step1 = make_single_byte_route(i, win);
    for (int b = 0; b < 256; ++b) {
      int count = i != win ? step1.letters[b] : 0;
      const std::uint8_t w = step1.map[b];
      std::uint32_t entry = pack_utf8_entry(w, 0, w != 0 && w < 0x80 ? 1 : 0, count);
      const int c = w >= 0x80 ? column_of_byte(CharsetIndex::Win1257, w) : -1;
      if (c >= 0) {
        entry = pack_utf8_entry(table_entry(kUtf8LeadRow, c), table_entry(kUtf8TrailRow, c), 2,
                                count + 1);
      }
      tables[i][b] = entry;
    }
  }
  return tables;
}

inline constexpr auto kToUtf8 = make_to_utf8_tables();

// UTF-8 letter pairs: index ((lead - C4) << 6) | (trail & 3F) for lead C4 or
// C5 and trail 80..BF; the entry is the column + 1, or 0 for no letter.
constexpr int utf8_pair_slot(std::uint8_t lead, std::uint8_t trail) {
  return ((lead - 0xC4) << 6) | (trail & 0x3F);
}

constexpr auto make_utf8_pair_columns() {
  std::array<std::uint8_t, 128> columns{};
  for (int c = 0; c < kLetterCount; ++c) {
    columns[utf8_pair_slot(table_entry(kUtf8LeadRow, c), table_entry(kUtf8TrailRow, c))] =
        static_cast<std::uint8_t>(c + 1);
  }
  return columns;
}

inline constexpr auto kUtf8PairColumns = make_utf8_pair_columns();

// Column of the UTF-8 pair (lead, trail), or -1; the table form of
// column_of_utf8_pair().
constexpr int utf8_pair_column(std::uint8_t lead, std::uint8_t trail) {
  if ((lead != 0xC4 && lead != 0xC5) || (trail & 0xC0) != 0x80) {
    return -1;
  }
  return kUtf8PairColumns[utf8_pair_slot(lead, trail)] - 1;
}

// For the detection: bit r is set when byte b is a letter of row r (1..5).
constexpr auto make_letter_rows() {
  std::array<std::uint8_t, 256> rows{};
  for (int b = 0x80; b < 256; ++b) {
    for (int r = 0; r < kSingleByteCount; ++r) {
      if (column_of_byte(static_cast<CharsetIndex>(r), static_cast<std::uint8_t>(b)) >= 0) {
        rows[b] |= static_cast<std::uint8_t>(1u << r);
      }
    }
  }
  return rows;
}

inline constexpr auto kLetterRows = make_letter_rows();

}  // namespace varnok::detail
