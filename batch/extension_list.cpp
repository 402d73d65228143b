/*
 * Turns the text of an extension field into items and each item into a file-name mask. The
 * splitter scans once from left to right and keeps items as typed. Prefix stripping and removal of
 * repeats are a separate step on its result, and the mask builder takes one item at a time. No
 * state is kept between calls.
 */
#include "batch/extension_list.h"

#include <algorithm>

#include "batch/file_mask.h"

namespace varnok {
namespace {

constexpr char kDelimiter = ';';
constexpr char kQuote = '"';

// Compared as unsigned so that UTF-8 bytes (>= 0x80) never count as spaces.
bool is_space(char c) noexcept {
  return static_cast<unsigned char>(c) <= 32;
}

std::size_t skip_spaces(std::string_view text, std::size_t i) noexcept {
  while (i < text.size() && is_space(text[i])) {
    ++i;
  }
  return i;
}

}  // namespace

std::vector<std::string> split_extension_list(std::string_view text) {
  std::vector<std::string> items;
  std::size_t i = skip_spaces(text, 0);
  while (i < text.size()) {
    std::string item;
    if (text[i] == kQuote) {
      ++i;
      while (i < text.size()) {
        if (text[i] == kQuote) {
          if (i + 1 < text.size() && text[i + 1] == kQuote) {
            item += kQuote;
            i += 2;
            continue;
          }
          ++i;  // the closing quotation mark
          break;
        }
        item += text[i++];
      }
    } else {
      const std::size_t start = i;
      // Stops at once on ";", leaving an empty item; the delimiter step below then moves past it,
      // so the loop still advances.
      while (i < text.size() && !is_space(text[i]) && text[i] != kDelimiter) {
        ++i;
      }
      item.assign(text.substr(start, i - start));
    }
    items.push_back(std::move(item));

    i = skip_spaces(text, i);
    if (i < text.size() && text[i] == kDelimiter) {
      i = skip_spaces(text, i + 1);
      // Without this, "a;" would lose its empty last item, as the loop ends here.
      if (i == text.size()) {
        items.emplace_back();  // the stretch after the last ";"
      }
    }
  }
  return items;
}

std::vector<std::string> whole_text_extension_items(const std::vector<std::string>& items) {
  std::vector<std::string> result;
  for (std::string_view item : items) {
    if (item.starts_with("*.")) {
      item.remove_prefix(2);
    } else if (item.starts_with('.')) {
      item.remove_prefix(1);
    }
    // Each as a name matching the other as a mask: equal but for case.
    const bool repeated = std::ranges::any_of(result, [item](const std::string& earlier) {
      // One direction is not enough: mask "*" takes the name "txt", but mask "txt" does not take
      // "*", so both stay.
      return matches_mask(earlier, item) && matches_mask(item, earlier);
    });
    if (!repeated) {
      result.emplace_back(item);
    }
  }
  return result;
}

// An empty item gives "*.", which selects names without an extension; "*" gives "*.*", which takes
// every name.
std::string extension_mask(std::string_view item) {
  std::string mask = "*.";
  mask += item;
  return mask;
}

}  // namespace varnok
