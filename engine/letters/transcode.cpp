/*
 * Converts text between charsets, either as a stream of chunks or in one call. The route is fixed
 * when a Transcoder is built; feed() then sends each chunk to the matching loop, and finish() must
 * follow the last chunk to release held bytes. State carried between calls covers the byte order
 * mark, input bytes still to skip, up to two undecided UTF-8 bytes and the letter count. Where a
 * vector kernel is available it takes the front of the data, and the scalar loops continue from
 * where it stopped.
 */
#include "engine/letters/transcode.h"

#include <cstring>

#include "engine/letters/simd.h"
#include "engine/letters/tables.h"

namespace varnok {

// The vector kernels find letters by hash and the scalar code by utf8_pair_column(). If the two
// disagreed, the output would depend on the CPU and on where a block ends.
static_assert(detail::utf8_pair_vectors_agree());

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
constexpr std::uint8_t kBom[3] = {0xEF, 0xBB, 0xBF};

// Going through memcpy allows any alignment. Byte order does not matter, because the tests on the
// word only ask whether some byte matches.
std::uint64_t load_word(const std::uint8_t* p) noexcept {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

bool has_high_byte(std::uint64_t w) noexcept {
  return (w & kHighBits) != 0;
}

bool has_zero_byte(std::uint64_t w) noexcept {
  // Subtracting 1 turns a 00 byte into FF, and ~w rules out bytes that had bit 7 set already. A
  // borrow can also flag a 01 next to a zero byte, but only when a zero exists, so the yes or no
  // answer is exact.
  return ((w - kOnes) & ~w & kHighBits) != 0;
}

// Copies the eight bytes at p to o when they are ASCII without NUL, which
// every route to or from UTF-8 passes on unchanged; false otherwise.
bool copy_plain_word(const std::uint8_t* p, std::uint8_t* o) noexcept {
  const std::uint64_t w = load_word(p);
  if (has_high_byte(w) || has_zero_byte(w)) {
    return false;
  }
  std::memcpy(o, p, 8);
  return true;
}

// What position p of a UTF-8 input writes, given the byte there and the two
// after it (0 past the end): the output byte, or -1 for nothing.
int utf8_position(std::uint8_t b, std::uint8_t b2, std::uint8_t b3, const std::uint8_t* row,
                  std::int64_t& replaced) noexcept {
  if (b == 0) {
    return -1;
  }
  if (b < 0x80) {
    return b;
  }
  if (b == 0xE2 && b2 == 0x80) {
    return b3 >= 0x90 && b3 <= 0x95 ? '-' : -1;  // U+2010..U+2015
  }
  if (b == 0xEF) {
    const bool dash = (b2 == 0xB9 && (b3 == 0x98 || b3 == 0xA3)) || (b2 == 0xBC && b3 == 0x8D);
    return dash ? '-' : -1;  // U+FE58, U+FE63, U+FF0D
  }
  // Continuation bytes and unsupported leads also arrive here and give -1, so each position is
  // decided without remembering earlier ones. The bytes C5 41 write just 41: the lead finds no
  // valid trail, and the 41 is then judged by itself.
  const int c = detail::utf8_pair_column(b, b2);
  if (c < 0) {
    return -1;
  }
  ++replaced;
  return row[c];
}

std::size_t single_to_single(const std::uint8_t* p, std::size_t n, std::uint8_t* out, int from,
                             int to, std::int64_t& replaced) noexcept {
  const detail::SingleByteRoute& r = detail::kSingleByteRoutes[from][to];
  std::size_t i = 0;
#if VARNOK_SIMD_X86
  switch (detail::simd_level()) {
    case detail::SimdLevel::Avx512:
      i = detail::single_to_single_avx512(p, n, out, from, to, replaced);
      break;
    case detail::SimdLevel::Avx2:
      i = detail::single_to_single_avx2(p, n, out, detail::kSingleByteVectors[from][to], replaced);
      break;
    case detail::SimdLevel::Scalar:
      break;
  }
#endif
  std::int64_t count = 0;
  while (i < n) {
    // ASCII bytes are never letters, so runs of them are copied as they are.
    if (i + 8 <= n && !has_high_byte(load_word(p + i))) {
      std::memcpy(out + i, p + i, 8);
      i += 8;
      continue;
    }
    // After a word with a high byte, up to eight bytes go through the table before the word test
    // is tried again. This always advances i, and it also handles a tail shorter than eight bytes.
    const std::size_t end = i + 8 < n ? i + 8 : n;
    for (; i < end; ++i) {
      out[i] = r.map[p[i]];
      count += r.letters[p[i]];
    }
  }
  replaced += count;
  return n;
}

std::size_t single_to_utf8(const std::uint8_t* p, std::size_t n, std::uint8_t* out, int from,
                           std::int64_t& replaced) noexcept {
  const std::array<std::uint32_t, 256>& table = detail::kToUtf8[from];
  std::uint8_t* o = out;
  std::size_t i = 0;
#if VARNOK_SIMD_X86
  detail::Progress done;
  switch (detail::simd_level()) {
    case detail::SimdLevel::Avx512:
      done = detail::single_to_utf8_avx512(p, n, out, from, replaced);
      break;
    case detail::SimdLevel::Avx2:
      done = detail::single_to_utf8_avx2(p, n, out, detail::kToUtf8Vectors[from], table, replaced);
      break;
    case detail::SimdLevel::Scalar:
      break;
  }
  i = done.read;
  o += done.written;
#endif
  std::int64_t count = 0;
  while (i < n) {
    // A word containing NUL is refused here, so the table, which gives NUL a length of 0, gets to
    // drop it.
    if (i + 8 <= n && copy_plain_word(p + i, o)) {
      o += 8;
      i += 8;
      continue;
    }
    const std::size_t end = i + 8 < n ? i + 8 : n;
    for (; i < end; ++i) {
      const std::uint32_t e = table[p[i]];
      // Always store two bytes; the length says how many count.
      o[0] = static_cast<std::uint8_t>(e);
      // This byte is stored even when the length is 0 or 1, so out must have room for it. Two
      // bytes of room per input byte are enough.
      o[1] = static_cast<std::uint8_t>(e >> 8);
      o += (e >> 16) & 0xFF;
      count += e >> 24;
    }
  }
  replaced += count;
  return static_cast<std::size_t>(o - out);
}

std::size_t drop_nul(const std::uint8_t* p, std::size_t n, std::uint8_t* out) noexcept {
  std::uint8_t* o = out;
  std::size_t i = 0;
  while (i < n) {
    if (i + 8 <= n && !has_zero_byte(load_word(p + i))) {
      std::memcpy(o, p + i, 8);
      o += 8;
      i += 8;
      continue;
    }
    const std::size_t end = i + 8 < n ? i + 8 : n;
    for (; i < end; ++i) {
      *o = p[i];
      // Every byte is stored, but o moves only past a nonzero one, so the next byte overwrites a
      // NUL. The input 41 00 42 gives 41 42 and a result of 2.
      o += p[i] != 0;
    }
  }
  return static_cast<std::size_t>(o - out);
}

}  // namespace

Transcoder::Transcoder(CharsetIndex from, CharsetIndex to) noexcept
    : from_(from), to_(to), route_(route_for(from, to)) {
  // A Utf8Bom input's first three bytes are never looked at, whatever they hold.
  if (from == CharsetIndex::Utf8Bom &&
      (route_ == Route::Utf8ToSingle || route_ == Route::DropBom)) {
    // The count runs down across chunks in feed(). On other routes these bytes stay in the data.
    skip_ = 3;
  }
}

// Both feed() and finish() call this first, so the mark comes before all other output and is
// written even when no input arrives. The flag makes it happen once per Transcoder.
std::size_t Transcoder::start(std::uint8_t* out) noexcept {
  if (started_) {
    return 0;
  }
  started_ = true;
  const bool bom =
      (route_ == Route::SingleToUtf8 && to_ == CharsetIndex::Utf8Bom) || route_ == Route::AddBom;
  if (!bom) {
    return 0;
  }
  std::memcpy(out, kBom, 3);
  return 3;
}

std::size_t Transcoder::feed(std::span<const std::uint8_t> chunk, std::uint8_t* out) noexcept {
  std::size_t written = start(out);
  const std::uint8_t* p = chunk.data();
  std::size_t n = chunk.size();
  if (skip_ > 0) {
    // The mark may be split between chunks. With chunks of 2 and 5 bytes, the first is dropped
    // whole and leaves skip_ at 1; the second loses one byte and passes on four.
    const std::size_t dropped = n < static_cast<std::size_t>(skip_) ? n : skip_;
    p += dropped;
    n -= dropped;
    skip_ -= static_cast<int>(dropped);
  }
  // An empty chunk may have a null data pointer, which must not reach memcpy. The return value
  // still includes a mark written above.
  if (n == 0) {
    return written;
  }
  std::uint8_t* o = out + written;
  switch (route_) {
    case Route::SingleToSingle:
      return written + single_to_single(p, n, o, to_int(from_), to_int(to_), replaced_);
    case Route::SingleToUtf8:
      return written + single_to_utf8(p, n, o, to_int(from_), replaced_);
    case Route::Utf8ToSingle:
      return written + utf8_to_single(p, n, o);
    case Route::DropBom:
    case Route::AddBom:
      // The mark has already been dealt with by skip_ or start(), so both routes only need to
      // remove NUL bytes.
      return written + drop_nul(p, n, o);
    case Route::Same:
      std::memcpy(o, p, n);
      return written + n;
  }
  return written;
}

// Each position looks two bytes ahead, so the last two bytes of a chunk wait
// for the next chunk (or finish()) before they are decided.
std::size_t Transcoder::utf8_to_single(const std::uint8_t* p, std::size_t n,
                                       std::uint8_t* out) noexcept {
  const std::uint8_t* row = &LithuanianCharsetTable[to_int(to_) * kLetterCount];
  std::uint8_t* o = out;
  std::int64_t count = 0;

  const std::size_t total = pending_length_ + n;
  // With two bytes or fewer, no position has both of its lookahead bytes yet, so everything is
  // held and nothing is written.
  if (total <= 2) {
    std::memcpy(pending_ + pending_length_, p, n);
    pending_length_ = static_cast<int>(total);
    return 0;
  }
  // Positions held back from the last chunk, with lookahead from this one.
  std::uint8_t window[6] = {};
  std::memcpy(window, pending_, pending_length_);
  std::memcpy(window + pending_length_, p, n < 4 ? n : 4);
  // All but the last two bytes can be decided now. With 2 held and 1 new, ready is 1 and one held
  // byte is decided; with 2 held and 4 new, ready is 4 and both are. The window never needs more
  // than two held and four new bytes.
  const std::size_t ready = total - 2;
  const std::size_t from_pending =
      ready < static_cast<std::size_t>(pending_length_) ? ready : pending_length_;
  for (std::size_t j = 0; j < from_pending; ++j) {
    const int v = utf8_position(window[j], window[j + 1], window[j + 2], row, count);
    *o = static_cast<std::uint8_t>(v);
    // A result of -1 is stored as FF but o does not move, so the byte is not part of the output.
    o += v >= 0;
  }

  if (n >= 2) {
    const std::size_t last = n - 2;  // positions 0..last-1 have both lookahead bytes here
    std::size_t i = 0;
#if VARNOK_SIMD_X86
    detail::Progress done;
    switch (detail::simd_level()) {
      case detail::SimdLevel::Avx512:
        // Passing last instead of n guarantees the two readable bytes that the kernel loads beyond
        // its length.
        done = detail::utf8_to_single_avx512(p, last, o, to_int(to_), count);
        break;
      case detail::SimdLevel::Avx2:
        done = detail::utf8_to_single_avx2(p, last, o, to_int(to_), count);
        break;
      case detail::SimdLevel::Scalar:
        break;
    }
    i = done.read;
    o += done.written;
#endif
    while (i < last) {
      if (i + 8 <= last && copy_plain_word(p + i, o)) {
        o += 8;
        i += 8;
        continue;
      }
      const std::size_t end = i + 8 < last ? i + 8 : last;
      for (; i < end; ++i) {
        const int v = utf8_position(p[i], p[i + 1], p[i + 2], row, count);
        *o = static_cast<std::uint8_t>(v);
        o += v >= 0;
      }
    }
    // Held bytes can be replaced here because with two or more new bytes all the old ones were
    // decided above.
    pending_[0] = p[n - 2];
    pending_[1] = p[n - 1];
    pending_length_ = 2;
  } else {
    // One new byte: the oldest held byte was decided above, the other waits.
    pending_[0] = window[from_pending];
    pending_[1] = p[0];
    pending_length_ = 2;
  }
  replaced_ += count;
  return static_cast<std::size_t>(o - out);
}

std::size_t Transcoder::finish(std::uint8_t* out) noexcept {
  std::size_t written = start(out);
  if (route_ == Route::Utf8ToSingle && pending_length_ > 0) {
    const std::uint8_t* row = &LithuanianCharsetTable[to_int(to_) * kLetterCount];
    // At most two bytes are held, so the lookahead reaches window[3] at most. The zeros complete
    // no sequence: a lone lead byte, or E2 80 without its third byte, writes nothing.
    std::uint8_t window[4] = {};  // past the end reads as 0
    std::memcpy(window, pending_, pending_length_);
    for (int j = 0; j < pending_length_; ++j) {
      const int v = utf8_position(window[j], window[j + 1], window[j + 2], row, replaced_);
      if (v >= 0) {
        out[written++] = static_cast<std::uint8_t>(v);
      }
    }
    // Clearing the length keeps a second call from writing the held bytes again.
    pending_length_ = 0;
  }
  return written;
}

Transcoded transcode(std::span<const std::uint8_t> input, CharsetIndex from, CharsetIndex to) {
  Transcoder t(from, to);
  Transcoded result;
  // The buffer has room for the output of feed() and of finish() together; it is cut to the bytes
  // actually written afterwards.
  result.bytes.resize(Transcoder::max_output(input.size()) + Transcoder::max_output(0));
  std::size_t n = t.feed(input, result.bytes.data());
  // For UTF-8 input converted to a single-byte charset, the last two bytes are decided only here,
  // so the letter count must be read after this call.
  n += t.finish(result.bytes.data() + n);
  result.bytes.resize(n);
  result.replaced_letters = t.replaced_letters();
  return result;
}

}  // namespace varnok
