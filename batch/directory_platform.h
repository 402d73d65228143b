// The few questions the file search asks that the standard library cannot
// answer the same way everywhere. One implementation per platform.
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace varnok::detail {

// What makes a directory the same directory whatever path leads to it.
struct DirectoryId {
  std::uint64_t device = 0;
  std::uint64_t node = 0;
  auto operator<=>(const DirectoryId&) const = default;
};

// The identity of the directory at dir, following links; nothing, with ec set,
// when it cannot be read.
[[nodiscard]] std::optional<DirectoryId> directory_id(const std::filesystem::path& dir,
                                                      std::error_code& ec) noexcept;

// Whether a directory found in a listing is hidden from the user and so not
// searched: a name beginning with "." on POSIX systems, the hidden or the
// system attribute on Windows.
[[nodiscard]] bool is_hidden_directory(const std::filesystem::path& dir) noexcept;

// The last component of p as the bytes a mask is matched against: the stored
// bytes on POSIX systems, UTF-8 on Windows.
[[nodiscard]] std::string file_name_bytes(const std::filesystem::path& p);

// A name under which the standard library's listing can open dir. On
// Windows that listing stops at 260 characters (MinGW's opendir keeps the
// full path in a buffer of that size), so a longer path is given in its
// short (8.3) form where the volume keeps one. Elsewhere, dir itself.
[[nodiscard]] std::filesystem::path listable_directory(const std::filesystem::path& dir);

}  // namespace varnok::detail
