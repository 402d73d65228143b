/*
 * Reads, edits and writes INI files while leaving alone the lines it does not change. Parsing
 * keeps each line's text, with its section and the length of its "key=" part, so comments, blank
 * lines and unreadable lines survive. Lookups scan these lines, and an edit replaces only what
 * follows the "=" or inserts a line. Saving writes a temporary file beside the target and renames
 * it over the target, so the old file stays whole until the new one is complete.
 */
#include "settings/ini_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <system_error>

namespace varnok::settings {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Strips spaces and tabs only. The result points into the argument's memory.
std::string_view trim(std::string_view s) noexcept {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) {
    s.remove_prefix(1);
  }
  while (!s.empty() && blank(s.back())) {
    s.remove_suffix(1);
  }
  return s;
}

// The parameters are unsigned char because std::tolower is undefined for negative values, which
// bytes above 7F hex can be as plain char.
bool equal_ignoring_case(std::string_view a, std::string_view b) noexcept {
  return std::ranges::equal(
      a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// A stream can fail without setting errno; 0 would then read as success, so a general I/O error is
// reported.
std::string errno_reason(int error) {
  return std::generic_category().message(error != 0 ? error : EIO);
}

}  // namespace

// A line break inside a value would start a new line at the next parse. Each character is replaced
// on its own, so "a\r\nb" becomes "a", two spaces and "b".
std::string single_line(std::string_view value) {
  std::string out(value);
  std::ranges::replace(out, '\r', ' ');
  std::ranges::replace(out, '\n', ' ');
  return out;
}

// Has no failure case: a line that is neither a header nor a key is kept as plain text.
IniDocument IniDocument::parse(std::string_view text) {
  IniDocument doc;
  // Left in place, the mark would stand before the "[" of a header on the first line and hide it.
  if (text.starts_with(kUtf8Bom)) {
    doc.bom_ = kUtf8Bom;
    text.remove_prefix(kUtf8Bom.size());
  }
  // The first line break decides for the whole document, so mixed breaks become uniform when it is
  // written.
  if (const auto nl = text.find('\n');
      nl != std::string_view::npos && nl > 0 && text[nl - 1] == '\r') {
    doc.line_break_ = "\r\n";
  }
  // Stays empty until the first header, so keys above it are found under the section "".
  std::string section;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Carriage returns before a line break belong to the break; keeping one
    // in the text would change the value when the file is written again.
    while (raw.ends_with('\r')) {
      raw.remove_suffix(1);
    }
    Line line{std::string(raw), section, 0, false};
    const auto t = trim(raw);
    // Text after the first "]" is ignored but kept: "[ Main ] x" opens the section "Main". A line
    // with "[" and no "]" can still be a key.
    if (t.starts_with('[') && t.find(']') != std::string_view::npos) {
      section = std::string(trim(t.substr(1, t.find(']') - 1)));
      line.section = section;
      line.is_header = true;
    } else if (!t.starts_with(';') && !t.starts_with('#')) {
      // Searched in raw, not in the trimmed text, because key_size is an offset into the stored
      // line. " name = x" gives 7, and "=x" keeps 0, which means no key.
      const auto eq = raw.find('=');
      if (eq != std::string_view::npos && !trim(raw.substr(0, eq)).empty()) {
        line.key_size = eq + 1;
      }
    }
    doc.lines_.push_back(std::move(line));
  }
  return doc;
}

// The last line gets a line break too, even if the parsed text had none.
std::string IniDocument::serialize() const {
  std::string out = bom_;
  for (const auto& line : lines_) {
    out += line.text;
    out += line_break_;
  }
  return out;
}

// Returns the first match, so a later duplicate has no effect, or lines_.size() if there is none.
// Sections split over several headers are searched as one.
std::size_t IniDocument::find(std::string_view section, std::string_view key) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const auto& line = lines_[i];
    if (line.key_size == 0 || !equal_ignoring_case(line.section, section)) {
      continue;
    }
    const auto name = trim(std::string_view(line.text).substr(0, line.key_size - 1));
    if (equal_ignoring_case(name, key)) {
      return i;
    }
  }
  return lines_.size();
}

// The view points into the stored line and is good only until the document changes. "k=" gives an
// empty value, not nullopt.
std::optional<std::string_view> IniDocument::value(std::string_view section,
                                                   std::string_view key) const {
  const auto i = find(section, key);
  if (i == lines_.size()) {
    return std::nullopt;
  }
  return std::string_view(lines_[i].text).substr(lines_[i].key_size);
}

void IniDocument::set_value(std::string_view section, std::string_view key,
                            std::string_view value) {
  // Copied before the line is changed, so value may itself be a view from value().
  const std::string text = single_line(value);
  if (const auto i = find(section, key); i < lines_.size()) {
    auto& line = lines_[i];
    // Keeps the key as the user spelled it, up to the "=": "Size = 10" set to 12 becomes "Size
    // =12".
    line.text.resize(line.key_size);
    line.text += text;
    return;
  }
  Line line{std::string(key) + "=" + text, std::string(section), key.size() + 1, false};
  const auto header = std::ranges::find_if(lines_, [&](const Line& l) {
    return l.is_header && equal_ignoring_case(l.section, section);
  });
  if (header == lines_.end()) {
    if (!lines_.empty() && !trim(lines_.back().text).empty()) {
      lines_.push_back(Line{"", lines_.back().section, 0, false});
    }
    // Appended rather than "[" + ...: GCC 12 at -O3 warns falsely (-Wrestrict)
    // about a literal prepended to a temporary string.
    std::string header_text = "[";
    header_text.append(section).append("]");
    lines_.push_back(Line{std::move(header_text), std::string(section), 0, true});
    lines_.push_back(std::move(line));
    return;
  }
  // After the section's last non-blank line, so that a blank line before the
  // next section stays where it was.
  auto insert_at = std::next(header);
  for (auto it = insert_at; it != lines_.end() && !it->is_header; ++it) {
    if (!trim(it->text).empty()) {
      insert_at = std::next(it);
    }
  }
  // Must come before the insert, which invalidates the header iterator.
  line.section = header->section;
  lines_.insert(insert_at, std::move(line));
}

// Gives the default for anything but an optional sign and digits within 32 bits, so "12abc" and
// "1.5" do not count as numbers.
std::int32_t IniDocument::read_integer(std::string_view section, std::string_view key,
                                       std::int32_t default_value) const {
  const auto raw = value(section, key);
  if (!raw) {
    return default_value;
  }
  auto text = trim(*raw);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) {
    return default_value;
  }
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  // The negative side reaches one further: "-2147483648" is read, "2147483648" gives the default.
  const std::uint64_t limit =
      negative ? std::uint64_t{1} << 31 : std::uint64_t{std::numeric_limits<std::int32_t>::max()};
  if (error != std::errc{} || magnitude > limit) {
    return default_value;
  }
  // In 64 bits, 2147483648 can be negated without overflow before it is narrowed.
  const auto v = static_cast<std::int64_t>(magnitude);
  return static_cast<std::int32_t>(negative ? -v : v);
}

// Only the first non-blank character counts: "10" is true, "true" is false, and a blank value
// gives the default.
bool IniDocument::read_bool(std::string_view section, std::string_view key,
                            bool default_value) const {
  const auto raw = value(section, key);
  if (!raw || trim(*raw).empty()) {
    return default_value;
  }
  return trim(*raw).front() == '1';
}

// Blanks around the value are kept, and a key with an empty value gives "", not the default.
std::string IniDocument::read_string(std::string_view section, std::string_view key,
                                     std::string_view default_value) const {
  return std::string(value(section, key).value_or(default_value));
}

void IniDocument::write_integer(std::string_view section, std::string_view key,
                                std::int32_t value) {
  set_value(section, key, std::to_string(value));
}

void IniDocument::write_bool(std::string_view section, std::string_view key, bool value) {
  set_value(section, key, value ? "1" : "0");
}

void IniDocument::write_string(std::string_view section, std::string_view key,
                               std::string_view value) {
  set_value(section, key, value);
}

ReadResult read_ini_file(const fs::path& file) {
  std::error_code ec;
  const auto status = fs::status(file, ec);
  // Tested before ec, which may be set for a missing file too. A missing file is no error and
  // gives an empty document.
  if (status.type() == fs::file_type::not_found) {
    return {};
  }
  if (ec) {
    return {{}, ec.message()};
  }
  if (fs::is_directory(status)) {
    return {{}, std::make_error_code(std::errc::is_a_directory).message()};
  }
  // No settings file is this large; reading one would stall start-up and
  // rewriting it would be no service to whoever made it.
  if (const auto size = fs::file_size(file, ec); !ec && size > kMaxFileSize) {
    return {{}, "the file is larger than 16 MiB, too large for a settings file"};
  }
  // Cleared so that an older error is not reported as the reason.
  errno = 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return {{}, errno_reason(errno)};
  }
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    return {{}, errno_reason(errno)};
  }
  return {IniDocument::parse(text), {}};
}

// Returns an empty string on success, else the reason.
std::string write_ini_file(const fs::path& file, const IniDocument& document) {
  std::error_code ec;
  fs::path target = file;
  // Replace what a link points to, not the link itself.
  if (fs::is_symlink(target, ec)) {
    if (auto resolved = fs::canonical(target, ec); !ec) {
      target = std::move(resolved);
    }
  }
  std::random_device random;
  // In the target's own directory, because a rename cannot cross file systems.
  fs::path temp = target;
  temp += ".";
  temp += std::to_string(random() % 1000000);
  temp += ".tmp";

  const std::string text = document.serialize();
  errno = 0;
  std::ofstream out(temp, std::ios::binary | std::ios::trunc);
  if (!out) {
    return errno_reason(errno);
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.flush();
  // Saved now, since close() may change errno. The fail() test below covers write, flush and close
  // together.
  const int write_error = errno;
  out.close();
  if (out.fail()) {
    fs::remove(temp, ec);
    return errno_reason(write_error);
  }
  // Keep the permissions the user gave the old file.
  if (const auto old = fs::status(target, ec); !ec && fs::exists(old)) {
    fs::permissions(temp, old.permissions(), ec);
  }
  fs::rename(temp, target, ec);
  if (ec) {
    // Taken before the clean-up, which overwrites ec.
    const std::string reason = ec.message();
    fs::remove(temp, ec);
    return reason;
  }
  return {};
}

}  // namespace varnok::settings
