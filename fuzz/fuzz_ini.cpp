// The settings file reader and writer on any bytes: no crash, writing what
// was read and reading it again gives the same values, and a value written
// reads back as written.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/ini_file.h"

namespace {

using varnok::settings::IniDocument;

void check(bool ok) {
  if (!ok) {
    std::abort();
  }
}

constexpr std::string_view kKeys[] = {"input_charset_select",
                                      "output_charset_select",
                                      "autofilenaming_charset_select",
                                      "open_file_after_conversion_select",
                                      "file_extensions",
                                      "input_directory",
                                      "output_directory",
                                      "include_subdirectories",
                                      "eFormFiller"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  // The last line is a value to store; the rest is the file.
  const auto cut = all.rfind('\n');
  const auto text = cut == std::string_view::npos ? all : all.substr(0, cut);
  const auto value = cut == std::string_view::npos ? std::string_view{} : all.substr(cut + 1);

  const auto doc = IniDocument::parse(text);
  const auto written = doc.serialize();
  const auto again = IniDocument::parse(written);
  check(again.serialize() == written);
  for (auto key : kKeys) {
    check(doc.value("Varnok", key) == again.value("Varnok", key));
    check(doc.read_integer("varnok", key, -7) == again.read_integer("VARNOK", key, -7));
  }

  auto changed = doc;
  changed.write_string("Varnok", "file_extensions", value);
  changed.write_integer("Varnok", "output_charset_select", static_cast<std::int32_t>(size));
  const auto reread = IniDocument::parse(changed.serialize());
  check(reread.read_string("Varnok", "file_extensions", "") ==
        varnok::settings::single_line(value));
  check(reread.read_integer("Varnok", "output_charset_select", -1) ==
        static_cast<std::int32_t>(size));
  return 0;
}
