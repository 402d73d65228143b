// Fast lookup tables, all built at compile time from LithuanianCharsetTable so
// the letter codes live in one place only. Internal to the engine.
#pragma once

#include <array>
#include <cstdint>

#include "engine/letters/charsets.h"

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
inline constexpr std::uint8_t kPairLeadBase = 0xC4;  // lead byte of U+0100..U+013F

constexpr int utf8_pair_slot(std::uint8_t lead, std::uint8_t trail) {
  return ((lead - kPairLeadBase) << 6) | (trail & 0x3F);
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
  if ((lead != kPairLeadBase && lead != kPairLeadBase + 1) || (trail & 0xC0) != 0x80) {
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

// ---------------------------------------------------------------------------
// Tables for the vector code (engine/simd_*.cpp), derived from the ones above.

// Bytes 80..FF split by high nibble 8..F: a vector looks a byte up with its
// low nibble in the table of its high nibble. Only the listed nibbles are
// looked up; bytes of other nibbles keep what the caller starts with.
struct NibbleTables {
  int count = 0;
  std::array<std::uint8_t, 8> nibble{};
  std::array<std::array<std::uint8_t, 16>, 8> table{};
};

// Looks up `values` for the high nibbles holding at least one `selected` byte.
constexpr NibbleTables make_nibble_tables(const ByteMap& values, const ByteMap& selected) {
  NibbleTables t;
  for (int h = 8; h < 16; ++h) {
    bool any = false;
    for (int lo = 0; lo < 16; ++lo) {
      any = any || selected[h * 16 + lo] != 0;
    }
    if (any) {
      t.nibble[t.count] = static_cast<std::uint8_t>(h);
      for (int lo = 0; lo < 16; ++lo) {
        t.table[t.count][lo] = values[h * 16 + lo];
      }
      ++t.count;
    }
  }
  return t;
}

// Set membership of bytes 80..FF in two 16-byte lookups: bit (h - 8) of
// entry lo is set when the byte h * 16 + lo is in the set. Paired with
// kHighNibbleBit, a byte is in the set when the two lookups share a bit.
using NibbleSet = std::array<std::uint8_t, 16>;

constexpr NibbleSet make_nibble_set(const ByteMap& member) {
  NibbleSet bits{};
  for (int b = 0x80; b < 0x100; ++b) {
    if (member[b] != 0) {
      bits[b & 0x0F] = static_cast<std::uint8_t>(bits[b & 0x0F] | 1u << ((b >> 4) - 8));
    }
  }
  return bits;
}

constexpr NibbleSet make_high_nibble_bits() {
  NibbleSet bits{};
  for (int h = 8; h < 16; ++h) {
    bits[h] = static_cast<std::uint8_t>(1u << (h - 8));
  }
  return bits;
}

inline constexpr NibbleSet kHighNibbleBit = make_high_nibble_bits();

// Single byte to single byte: the bytes that change, and the letters counted.
struct SingleByteVectors {
  NibbleTables map;
  NibbleSet letters{};
};

constexpr SingleByteVectors make_single_byte_vectors(const SingleByteRoute& r) {
  ByteMap changed{};
  for (int b = 0; b < 256; ++b) {
    changed[b] = r.map[b] != b ? 1 : 0;
  }
  for (int b = 0; b < 0x80; ++b) {
    if (changed[b] != 0 || r.letters[b] != 0) {
      throw "only bytes 80..FF may be letters";  // not a constant expression: stops the build
    }
  }
  return {make_nibble_tables(r.map, changed), make_nibble_set(r.letters)};
}

constexpr auto make_single_byte_vector_routes() {
  std::array<std::array<SingleByteVectors, kSingleByteCount>, kSingleByteCount> routes{};
  for (int i = 0; i < kSingleByteCount; ++i) {
    for (int o = 0; o < kSingleByteCount; ++o) {
      routes[i][o] = make_single_byte_vectors(kSingleByteRoutes[i][o]);
    }
  }
  return routes;
}

inline constexpr auto kSingleByteVectors = make_single_byte_vector_routes();

// Single byte to UTF-8. A byte that becomes a letter pair is looked up as
// its pair slot (lead C4 + bit 6, trail 80 + bits 0..5); every other byte
// reads 80. Only the nibbles holding letters of the input charset are
// looked up (for Ascii, which has none, those of the Windows-1257 letters
// it is read as), so a rarer byte that would become a pair reads 80 too and
// sends its block to the scalar code.
inline constexpr std::uint8_t kNoSlot = 0x80;

struct ToUtf8Vectors {
  NibbleTables slots;
  NibbleSet first_step_letters{};  // counted once more on top of the pair
  bool counts_first_step = false;
};

constexpr ToUtf8Vectors make_to_utf8_vectors(int from) {
  ByteMap slots{};
  ByteMap pairs{};
  for (int b = 0; b < 256; ++b) {
    const std::uint32_t e = kToUtf8[from][b];
    const bool pair = b >= 0x80 && ((e >> 16) & 0xFF) == 2;
    pairs[b] = pair ? 1 : 0;
    slots[b] = kNoSlot;
    if (pair) {
      const auto lead = static_cast<std::uint8_t>(e);
      const auto trail = static_cast<std::uint8_t>(e >> 8);
      slots[b] = static_cast<std::uint8_t>(utf8_pair_slot(lead, trail));
      if (kPairLeadBase + (slots[b] >> 6) != lead || (0x80 | (slots[b] & 0x3F)) != trail) {
        throw "a letter pair does not survive its slot";
      }
    }
  }
  constexpr int win = to_int(CharsetIndex::Win1257);
  const SingleByteRoute step1 = make_single_byte_route(from, win);
  bool has_letters = false;
  for (int b = 0x80; b < 0x100; ++b) {
    has_letters = has_letters || step1.letters[b] != 0;
  }
  ToUtf8Vectors v;
  v.slots = make_nibble_tables(slots, has_letters ? step1.letters : pairs);
  if (from != win) {
    v.first_step_letters = make_nibble_set(step1.letters);
    v.counts_first_step = has_letters;
  }
  return v;
}

constexpr auto make_to_utf8_vector_routes() {
  std::array<ToUtf8Vectors, kSingleByteCount> routes{};
  for (int i = 0; i < kSingleByteCount; ++i) {
    routes[i] = make_to_utf8_vectors(i);
  }
  return routes;
}

inline constexpr auto kToUtf8Vectors = make_to_utf8_vector_routes();

// UTF-8 letter pairs in a 32-entry table: the pair (lead, trail) can only be
// a letter if it is the one stored at hash(lead, trail). The hash is the
// first of a small family that keeps the eighteen letters apart.
struct Utf8PairHash {
  int lead_step = 0;  // hash = (trail + lead_step * (lead & 1)) & 1F

  constexpr int operator()(std::uint8_t lead, std::uint8_t trail) const {
    return (trail + lead_step * (lead & 1)) & 0x1F;
  }
};

constexpr Utf8PairHash find_utf8_pair_hash() {
  for (int step = 0; step < 32; ++step) {
    const Utf8PairHash h{step};
    std::uint32_t used = 0;
    bool apart = true;
    for (int c = 0; c < kLetterCount; ++c) {
      const int slot = h(table_entry(kUtf8LeadRow, c), table_entry(kUtf8TrailRow, c));
      apart = apart && (used & (1u << slot)) == 0;
      used |= 1u << slot;
    }
    if (apart) {
      return h;
    }
  }
  throw "no hash keeps the UTF-8 letters apart";
}

struct Utf8PairVectors {
  Utf8PairHash hash;
  std::array<std::uint8_t, 32> lead{};
  std::array<std::uint8_t, 32> trail{};
  // The letter's byte in each single-byte charset, 0 for an empty slot.
  std::array<std::array<std::uint8_t, 32>, kSingleByteCount> letter{};
};

constexpr Utf8PairVectors make_utf8_pair_vectors() {
  Utf8PairVectors v;
  v.hash = find_utf8_pair_hash();
  // An empty slot holds a pair that hashes elsewhere, so it never matches.
  for (int s = 0; s < 32; ++s) {
    v.lead[s] = table_entry(kUtf8LeadRow, 0);
    const int elsewhere = (s ^ 1) - v.hash.lead_step * (v.lead[s] & 1);
    v.trail[s] = static_cast<std::uint8_t>(0x80 | (elsewhere & 0x1F));
  }
  for (int c = 0; c < kLetterCount; ++c) {
    const std::uint8_t lead = table_entry(kUtf8LeadRow, c);
    const std::uint8_t trail = table_entry(kUtf8TrailRow, c);
    const int s = v.hash(lead, trail);
    v.lead[s] = lead;
    v.trail[s] = trail;
    for (int r = 0; r < kSingleByteCount; ++r) {
      v.letter[r][s] = table_entry(r, c);
    }
  }
  return v;
}

inline constexpr Utf8PairVectors kUtf8PairVectors = make_utf8_pair_vectors();

// The hashed lookup must agree with utf8_pair_column() on every pair, and a
// letter is never the byte 0 the vector code uses for "none".
constexpr bool utf8_pair_vectors_agree() {
  const auto& v = kUtf8PairVectors;
  for (int lead = 0; lead < 256; ++lead) {
    // A lead byte no slot holds can never hit, and utf8_pair_column() takes
    // only the two letter leads, so only those leads need every trail.
    bool held = false;
    for (auto l : v.lead) {
      held = held || l == lead;
    }
    if (!held && lead != kPairLeadBase && lead != kPairLeadBase + 1) {
      continue;
    }
    for (int trail = 0; trail < 256; ++trail) {
      const auto l = static_cast<std::uint8_t>(lead);
      const auto t = static_cast<std::uint8_t>(trail);
      const int s = v.hash(l, t);
      const bool hit = v.lead[s] == l && v.trail[s] == t;
      if (hit != (utf8_pair_column(l, t) >= 0)) {
        return false;
      }
    }
  }
  for (int r = 0; r < kSingleByteCount; ++r) {
    for (int c = 0; c < kLetterCount; ++c) {
      if (table_entry(r, c) == 0) {
        return false;
      }
    }
  }
  return true;
}

// For the detection: the letters of each single-byte row, as nibble sets.
constexpr auto make_letter_row_sets() {
  std::array<NibbleSet, kSingleByteCount> sets{};
  for (int r = 0; r < kSingleByteCount; ++r) {
    ByteMap member{};
    for (int b = 0x80; b < 0x100; ++b) {
      member[b] = (kLetterRows[b] >> r) & 1;
    }
    sets[r] = make_nibble_set(member);
  }
  return sets;
}

inline constexpr auto kLetterRowSets = make_letter_row_sets();

}  // namespace varnok::detail
