/*
 * Looks a character up by binary search in the sorted class table, and lets its range decide the
 * symbol when the table has no entry for it.
 */
#include "engine/text/text_model.h"

#include <algorithm>
#include <iterator>

#include "engine/text/encodings.h"
#include "engine/text/text_model_data.h"

namespace varnok::detail {
namespace {

constexpr bool sorted_by_code() {
  for (std::size_t i = 1; i < std::size(model::kCharClasses); ++i) {
    // Equal neighbours fail too, so each code has one entry and the search one possible answer.
    if (model::kCharClasses[i - 1].code >= model::kCharClasses[i].code) {
      return false;
    }
  }
  return true;
}
static_assert(sorted_by_code(), "model_symbol() searches the classes by code");

}  // namespace

ModelSymbol model_symbol(char32_t c) noexcept {
  if (c == kNoChar) {
    return {model::kUndefined, model::kNoCase};
  }
  const auto* begin = std::begin(model::kCharClasses);
  const auto* end = std::end(model::kCharClasses);
  const auto* it = std::lower_bound(
      begin, end, c, [](const model::CharClass& k, char32_t v) { return k.code < v; });
  if (it != end && it->code == c) {
    return {it->symbol, it->letter_case};
  }
  // Unlisted characters have no case. C1 controls leave here, so below A0 only ASCII remains for
  // the edge symbol.
  if (c >= 0x80 && c < 0xA0) {
    return {model::kControl, model::kNoCase};
  }
  return {c < 0xA0 ? model::kEdge : model::kSymbol, model::kNoCase};
}

}  // namespace varnok::detail
