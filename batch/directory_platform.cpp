/*
 * Answers the questions about directories and file names that depend on the platform, with one set
 * of four functions for Windows and one for POSIX. Identities let a caller recognise the same
 * directory under different paths, links included, since both versions follow a link to its
 * target. Only the identity lookup reports an error; where another function's system call or
 * conversion fails, it falls back to false, an empty name or the path unchanged.
 */
#include "batch/directory_platform.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#include <cerrno>
#endif

namespace varnok::detail {

#ifdef _WIN32

std::optional<DirectoryId> directory_id(const std::filesystem::path& dir,
                                        std::error_code& ec) noexcept {
  // Opening the directory itself needs FILE_FLAG_BACKUP_SEMANTICS; no access
  // rights are asked for, only its identity.
  const HANDLE h =
      CreateFileW(dir.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    ec.assign(static_cast<int>(GetLastError()), std::system_category());
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION info;
  const BOOL ok = GetFileInformationByHandle(h, &info);
  // Read before CloseHandle, which may overwrite the thread's last error.
  const DWORD error = GetLastError();
  CloseHandle(h);
  if (!ok) {
    ec.assign(static_cast<int>(error), std::system_category());
    return std::nullopt;
  }
  ec.clear();
  // The high half is widened before the shift: high 1 and low 2 give 0x100000002.
  return DirectoryId{info.dwVolumeSerialNumber,
                     (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

bool is_hidden_directory(const std::filesystem::path& dir) noexcept {
  // The attributes of the entry itself; for a link, those of the link.
  const DWORD attributes = GetFileAttributesW(dir.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test an unreadable entry would
  // count as hidden.
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
}

std::string file_name_bytes(const std::filesystem::path& p) {
  try {
    const std::u8string name = p.filename().u8string();
    return std::string(name.begin(), name.end());
  } catch (const std::system_error&) {
    return {};  // a name that is not valid UTF-16 matches no mask
  }
}

std::filesystem::path listable_directory(const std::filesystem::path& dir) {
  // With MAX_PATH 260 this is 257: a path of 256 units is returned as it is, one of 257 is
  // shortened.
  constexpr std::size_t kListable = MAX_PATH - 3;  // room for the "\\*" it appends
  if (dir.native().size() < kListable) {
    return dir;
  }
  // Called without a buffer, it returns the size needed, terminating null included.
  const DWORD size = GetShortPathNameW(dir.c_str(), nullptr, 0);
  if (size == 0) {
    return dir;
  }
  std::wstring shorter(size, L'\0');
  const DWORD length = GetShortPathNameW(dir.c_str(), shorter.data(), size);
  // On success the length excludes the null, so one not below size means the buffer no longer
  // fits.
  if (length == 0 || length >= size) {
    return dir;
  }
  shorter.resize(length);
  return shorter;
}

#else

std::optional<DirectoryId> directory_id(const std::filesystem::path& dir,
                                        std::error_code& ec) noexcept {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) {
    ec.assign(errno, std::generic_category());
    return std::nullopt;
  }
  ec.clear();
  // Inode numbers are unique only within one file system, hence the device beside them.
  return DirectoryId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool is_hidden_directory(const std::filesystem::path& dir) noexcept {
  const std::string& s = dir.native();
  const std::size_t slash = s.find_last_of('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  // "a/.b" is hidden; "a/" leaves an empty last name and is not.
  return start < s.size() && s[start] == '.';
}

std::filesystem::path listable_directory(const std::filesystem::path& dir) {
  return dir;
}

std::string file_name_bytes(const std::filesystem::path& p) {
  const std::string& s = p.native();
  const std::size_t slash = s.find_last_of('/');
  // The bytes are taken undecoded, so a name in any encoding passes through unchanged.
  return slash == std::string::npos ? s : s.substr(slash + 1);
}

#endif

}  // namespace varnok::detail
