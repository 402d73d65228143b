// The extension-list splitter and the mask matcher on any text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "batch/extension_list.h"
#include "batch/file_mask.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto items = varnok::split_extension_list(text);

  // The first line is a file name, the rest a mask.
  const auto cut = text.find('\n');
  const auto name = text.substr(0, cut);
  const auto mask = cut == std::string_view::npos ? std::string_view{} : text.substr(cut + 1);
  (void)varnok::matches_mask(name, mask);
  for (const auto& item : items) {
    (void)varnok::matches_mask(name, varnok::extension_mask(item));
  }
  // "*" takes every name; a name always matches itself when it holds no
  // wildcard, set or special ending.
  if (!varnok::matches_mask(name, "*")) {
    std::abort();
  }
  if (!name.empty() && name.find_first_of("*?[.") == std::string_view::npos &&
      !varnok::matches_mask(name, name)) {
    std::abort();
  }
  return 0;
}
