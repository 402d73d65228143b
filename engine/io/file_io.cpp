#include "engine/io/file_io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace varnok {
namespace fs = std::filesystem;

namespace {

[[maybe_unused]] constexpr std::uint64_t kSequentialHint = std::uint64_t{1} << 20;

std::error_code last_error() {
  return {errno, std::generic_category()};
}

// A name of its own in the target's folder, short whatever the target's
// name, so that any name the file system allows can be written. No other
// writer picks it: a process-wide counter plus random bits.
fs::path temporary_name_in(const fs::path& folder) {
  static std::atomic<std::uint64_t> counter{0};
  static const std::uint64_t seed =
      std::random_device{}() ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  const std::uint64_t n = seed + counter.fetch_add(1) * 0x9E3779B97F4A7C15ull;
  char name[32];
  std::snprintf(name, sizeof name, ".varnok-%012llx.tmp", static_cast<unsigned long long>(n >> 16));
  return folder / name;
}

// The folder as a message names it: the stored bytes, or on Windows the
// system's code page as its own messages use, UTF-8 where that cannot hold it.
std::string folder_text(const fs::path& folder) {
  std::error_code ec;
  fs::path shown = fs::absolute(folder.empty() ? fs::path(".") : folder, ec);
  if (ec) {
    shown = folder;
  }
#ifdef _WIN32
  try {
    return shown.string();
  } catch (const std::system_error&) {
    const std::u8string name = shown.u8string();
    return std::string(name.begin(), name.end());
  }
#else
  return shown.native();
#endif
}

// Which folder a not-writable-folder error names. An error code carries only
// a number, so the names live here, each kept once; a run meets few folders.
class FolderNotWritableCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "varnok.folder"; }

  std::string message(int value) const override {
    std::lock_guard lock(mutex_);
    if (value < 1 || static_cast<std::size_t>(value) > folders_.size()) {
      return "The folder is not writable";
    }
    return "The folder \"" + folders_[static_cast<std::size_t>(value) - 1] + "\" is not writable";
  }

  // Still a permission error to anyone who asks which kind it is.
  std::error_condition default_error_condition(int) const noexcept override {
    return std::errc::permission_denied;
  }

  std::error_code make(const fs::path& folder) {
    constexpr std::size_t kMaxNamed = 4096;
    const std::string text = folder_text(folder);
    std::lock_guard lock(mutex_);
    const auto known = std::find(folders_.begin(), folders_.end(), text);
    if (known != folders_.end()) {
      return {static_cast<int>(known - folders_.begin()) + 1, *this};
    }
    if (folders_.size() == kMaxNamed) {
      return {0, *this};
    }
    folders_.push_back(text);
    return {static_cast<int>(folders_.size()), *this};
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> folders_;
};

#ifdef _WIN32
int open_read(const fs::path& p, bool let_others_write) {
  return _wsopen(p.c_str(), _O_RDONLY | _O_BINARY, let_others_write ? _SH_DENYNO : _SH_DENYWR);
}
int open_new(const fs::path& p, int mode) {
  return _wsopen(p.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _SH_DENYRW, mode);
}
int open_existing(const fs::path& p, const std::atomic<bool>*) {
  return _wsopen(p.c_str(), _O_WRONLY | _O_BINARY, _SH_DENYNO);
}
// Console and device writes do not wait on a stop here.
bool wait_for_room(int, const std::atomic<bool>*) {
  return false;
}
long long read_some(int fd, void* buf, std::size_t n) {
  return _read(fd, buf, static_cast<unsigned>(n > (1u << 30) ? (1u << 30) : n));
}
long long write_some(int fd, const void* buf, std::size_t n) {
  return _write(fd, buf, static_cast<unsigned>(n > (1u << 30) ? (1u << 30) : n));
}
int close_fd(int fd) {
  return _close(fd);
}
int flush_fd(int fd) {
  return _commit(fd);
}
bool may_write(const fs::path& p) {
  return _waccess(p.c_str(), 2) == 0;
}
std::error_code windows_error() {
  return {static_cast<int>(GetLastError()), std::system_category()};
}
// Write-through: the rename is on disk when it returns, as a POSIX rename
// after fsync is. A file another program holds open fails here, whole.
std::error_code replace_file(const fs::path& from, const fs::path& to) {
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return windows_error();
  }
  return {};
}
// Through the handles, to the 100 ns the file system keeps; the C runtime's
// way would round to whole seconds.
std::error_code copy_modification_time(const fs::path& from, const fs::path& to) {
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const HANDLE source = CreateFileW(from.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (source == INVALID_HANDLE_VALUE) {
    return windows_error();
  }
  FILETIME time;
  const BOOL got = GetFileTime(source, nullptr, nullptr, &time);
  std::error_code error = got ? std::error_code{} : windows_error();
  CloseHandle(source);
  if (error) {
    return error;
  }
  const HANDLE target = CreateFileW(to.c_str(), FILE_WRITE_ATTRIBUTES, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (target == INVALID_HANDLE_VALUE) {
    return windows_error();
  }
  if (!SetFileTime(target, nullptr, nullptr, &time)) {
    error = windows_error();
  }
  CloseHandle(target);
  return error;
}
// No unnamed files here: every output goes by a temporary name.
int open_unnamed(const fs::path&, int) {
  return -1;
}
std::error_code set_modification_time(int, const fs::path&) {
  return std::make_error_code(std::errc::not_supported);
}
std::error_code name_unnamed(int, const fs::path&) {
  return std::make_error_code(std::errc::not_supported);
}
#else
// Non-blocking, so that a named pipe with no writer cannot hang the open;
// only regular files are read on, and for them the flag changes nothing.
// No sharing modes here: others may always write.
int open_read(const fs::path& p, bool /*let_others_write*/) {
  return ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}
int open_new(const fs::path& p, int mode) {
  return ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
}
bool stop_set(const std::atomic<bool>* stop) {
  return stop != nullptr && stop->load(std::memory_order_relaxed);
}
// Waits, as a shell's redirection does, until a pipe has a reader; but
// looks at `stop` meanwhile, which a signal on another thread cannot
// interrupt, so a stop ends the wait (ECANCELED). The file stays
// non-blocking: write() waits for room in wait_for_room().
int open_existing(const fs::path& p, const std::atomic<bool>* stop) {
  for (;;) {
    const int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0 || (errno != ENXIO && errno != EINTR)) {
      return fd;
    }
    if (stop_set(stop)) {
      errno = ECANCELED;
      return -1;
    }
    ::poll(nullptr, 0, 50);  // no reader yet
  }
}
// After EAGAIN: true once `fd` may be written again, false (errno
// ECANCELED) once `stop` is set.
bool wait_for_room(int fd, const std::atomic<bool>* stop) {
  for (;;) {
    if (stop_set(stop)) {
      errno = ECANCELED;
      return false;
    }
    struct pollfd p {
      fd, POLLOUT, 0
    };
    if (::poll(&p, 1, 100) > 0) {
      return true;
    }
  }
}
long long read_some(int fd, void* buf, std::size_t n) {
  return ::read(fd, buf, n);
}
long long write_some(int fd, const void* buf, std::size_t n) {
  return ::write(fd, buf, n);
}
int close_fd(int fd) {
  return ::close(fd);
}
int flush_fd(int fd) {
  return ::fsync(fd);
}
bool may_write(const fs::path& p) {
  return ::access(p.c_str(), W_OK) == 0;
}
std::error_code replace_file(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return last_error();
  }
  return {};
}
std::error_code copy_modification_time(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  const auto time = fs::last_write_time(from, ec);
  if (!ec) {
    fs::last_write_time(to, time, ec);
  }
  return ec;
}
// A file in `folder` with no name until it is whole (name_unnamed): a crash
// or a kill leaves nothing behind, and a new file costs the folder one
// entry rather than a temporary one and a rename. -1 where the file system
// has none, or /proc is not there to name it by.
int open_unnamed(const fs::path& folder, int mode) {
#ifdef O_TMPFILE
  static const bool nameable = ::access("/proc/self/fd", X_OK) == 0;
  if (nameable) {
    return ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  }
#endif
  (void)folder;
  (void)mode;
  return -1;
}
// Gives the file open as `fd` the modification time of `source`.
std::error_code set_modification_time(int fd, const fs::path& source) {
  struct stat st;
  if (::stat(source.c_str(), &st) != 0) {
    return last_error();
  }
  const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
  if (::futimens(fd, times) != 0) {
    return last_error();
  }
  return {};
}
// Gives the unnamed file open as `fd` the name `to`; fails with file_exists
// when the name is taken.
std::error_code name_unnamed(int fd, const fs::path& to) {
  char self[48];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, self, AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    return last_error();
  }
  return {};
}
#endif

}  // namespace

InputFile::~InputFile() {
  close();
}

std::error_code InputFile::open(const fs::path& path, bool let_others_write) {
  close();
  const int fd = open_read(path, let_others_write);
  if (fd < 0) {
    return last_error();
  }
#ifdef _WIN32
  struct _stat64 st;
  const int stat_result = _fstat64(fd, &st);
#else
  struct stat st;
  const int stat_result = ::fstat(fd, &st);
#endif
  if (stat_result != 0) {
    const auto error = last_error();
    close_fd(fd);
    return error;
  }
  if ((st.st_mode & S_IFMT) == S_IFDIR) {
    close_fd(fd);
    return std::make_error_code(std::errc::is_a_directory);
  }
  // A pipe, socket or device is no text file: it may never end, or block.
  if ((st.st_mode & S_IFMT) != S_IFREG) {
    close_fd(fd);
    return not_a_regular_file_error();
  }
  handle_ = fd;
  size_ = static_cast<std::uint64_t>(st.st_size);
  offset_ = 0;
  bytes_read_ = 0;
#if defined(POSIX_FADV_SEQUENTIAL)
  // A wider read-ahead pays only on large files; on small ones it is one
  // more call each.
  if (size_ >= kSequentialHint) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
#endif
  return {};
}

std::size_t InputFile::read(std::span<std::uint8_t> buffer, std::error_code& error) {
  if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) {
    error = std::make_error_code(std::errc::operation_canceled);
    return 0;
  }
  std::size_t total = 0;
  // Fill the buffer where the file allows, so chunks stay large.
  while (total < buffer.size()) {
    const long long n =
        read_some(static_cast<int>(handle_), buffer.data() + total, buffer.size() - total);
    if (n < 0) {
      if (errno == EINTR && !(stop_ != nullptr && stop_->load())) {
        continue;
      }
      error = errno == EINTR ? std::make_error_code(std::errc::operation_canceled) : last_error();
      return total;
    }
    if (n == 0) {
      break;
    }
    const std::size_t asked = buffer.size() - total;
    total += static_cast<std::size_t>(n);
    offset_ += static_cast<std::uint64_t>(n);
    bytes_read_ += static_cast<std::uint64_t>(n);
    // A short read that ends exactly at the size the file had when opened
    // is its end: asking again to hear so costs a call for every small
    // file. A file that grew or shrank meanwhile is read on to its real end.
    if (static_cast<std::size_t>(n) < asked && offset_ == size_) {
      break;
    }
  }
  return total;
}

std::error_code InputFile::rewind() {
#ifdef _WIN32
  const bool ok = _lseeki64(static_cast<int>(handle_), 0, SEEK_SET) == 0;
#else
  const bool ok = ::lseek(static_cast<int>(handle_), 0, SEEK_SET) == 0;
#endif
  if (!ok) {
    return last_error();
  }
  offset_ = 0;
  return {};
}

void InputFile::close() noexcept {
  if (handle_ >= 0) {
    close_fd(static_cast<int>(handle_));
    handle_ = -1;
  }
}

AtomicOutputFile::~AtomicOutputFile() {
  abort();
}

// One call for most targets: only a link needs a second look, through it.
void AtomicOutputFile::look_at(const fs::path& target) {
  look_error_.clear();
  own_status_ = fs::symlink_status(target, look_error_);
  status_ = fs::is_symlink(own_status_) ? fs::status(target, look_error_) : own_status_;
  looked_at_ = target;
}

bool AtomicOutputFile::writes_through(const fs::path& target) {
  look_at(target);
  return fs::exists(status_) && !fs::is_regular_file(status_) && !fs::is_directory(status_);
}

std::error_code AtomicOutputFile::create(const fs::path& target) {
  abort();
  direct_ = false;
  replaces_existing_ = false;
  target_ = target;
  if (looked_at_.empty() || looked_at_ != target) {
    look_at(target);
  }
  looked_at_.clear();  // a later create() looks again
  std::error_code ec = look_error_;
  const auto own_status = own_status_;
  const bool is_link = fs::is_symlink(own_status);
  const auto status = status_;
  if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status)) {
    // A device, pipe or socket takes the bytes as they come; a temporary
    // file renamed over it would put a file in its place.
    const int fd = open_existing(target_, stop_);
    if (fd < 0) {
      return last_error();
    }
    handle_ = fd;
    direct_ = true;
    return {};
  }
  // Writing through a link updates the file it leads to, as a plain create
  // would, instead of replacing the link with a file; a link to nothing
  // creates the file it names.
  if (is_link) {
    if (fs::exists(status)) {
      target_ = fs::canonical(target, ec);
      if (ec) {
        return ec;
      }
    } else if (status.type() != fs::file_type::not_found) {
      return ec ? ec : std::make_error_code(std::errc::too_many_symbolic_link_levels);
    } else {
      for (int hops = 0; fs::is_symlink(fs::symlink_status(target_, ec)); ++hops) {
        const fs::path next = fs::read_symlink(target_, ec);
        if (ec) {
          return ec;
        }
        if (hops == 40) {
          return std::make_error_code(std::errc::too_many_symbolic_link_levels);
        }
        target_ = next.is_absolute() ? next : target_.parent_path() / next;
      }
    }
  }
  int mode = 0666;
  replaces_existing_ = fs::exists(status);
  if (replaces_existing_) {
    if (fs::is_directory(status)) {
      return std::make_error_code(std::errc::is_a_directory);
    }
    if (!may_write(target_)) {
      return std::make_error_code(std::errc::permission_denied);
    }
    mode = static_cast<int>(status.permissions() & fs::perms::all);
  }
  // A replacement too is written with no name, and gets a temporary one only
  // at the moment of the rename: a kill, which no handler sees, then leaves
  // nothing of a partial output.
  if (const int fd = open_unnamed(target_.parent_path(), mode); fd >= 0) {
    handle_ = fd;
    unnamed_ = true;
#ifndef _WIN32
    if (replaces_existing_) {
      ::fchmod(fd, static_cast<mode_t>(mode));  // not narrowed by the umask
    }
#endif
    return {};
  }
  // Else by a temporary name, which also says what is wrong, if anything.
  for (int attempt = 0; attempt < 16; ++attempt) {
    temporary_ = temporary_name_in(target_.parent_path());
    const int fd = open_new(temporary_, mode);
    if (fd >= 0) {
      handle_ = fd;
#ifndef _WIN32
      if (replaces_existing_) {
        ::fchmod(fd, static_cast<mode_t>(mode));  // not narrowed by the umask
      }
#endif
      return {};
    }
    if (errno != EEXIST) {
      // Without a temporary file there is no safe replace, also not of an
      // existing file that may itself be written: say where the fault lies.
      const auto error = errno == EACCES || errno == EPERM
                             ? folder_not_writable_error(target_.parent_path())
                             : last_error();
      temporary_.clear();
      return error;
    }
  }
  temporary_.clear();
  return std::make_error_code(std::errc::file_exists);
}

std::error_code AtomicOutputFile::write(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const long long n =
        write_some(static_cast<int>(handle_), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR && !(stop_ != nullptr && stop_->load())) {
        continue;
      }
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && direct_ &&
          wait_for_room(static_cast<int>(handle_), stop_)) {
        continue;
      }
      if (errno == EINTR) {
        return std::make_error_code(std::errc::operation_canceled);
      }
      return last_error();
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

std::error_code AtomicOutputFile::commit() {
  if (handle_ < 0) {
    return std::make_error_code(std::errc::bad_file_descriptor);
  }
  if (direct_) {
    // Nothing to rename, and a device or pipe has no modification time of
    // the input's to take; fsync() would fail on a pipe.
    const int fd = static_cast<int>(handle_);
    handle_ = -1;
    direct_ = false;
    return close_fd(fd) != 0 ? last_error() : std::error_code{};
  }
  // When an existing file is replaced, its new content must be on disk
  // before the rename, or a crash could leave neither version.
  if (replaces_existing_ && flush_fd(static_cast<int>(handle_)) != 0) {
    const auto error = last_error();
    abort();
    return error;
  }
  if (unnamed_) {
    return commit_unnamed();
  }
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  if (close_fd(fd) != 0) {
    const auto error = last_error();
    abort();
    return error;
  }
  if (!mtime_source_.empty()) {
    if (auto error = copy_modification_time(mtime_source_, temporary_)) {
      abort();
      return error;
    }
  }
  if (auto error = replace_file(temporary_, target_)) {
    abort();
    return error;
  }
  temporary_.clear();
  return {};
}

std::error_code AtomicOutputFile::commit_unnamed() {
  const int fd = static_cast<int>(handle_);
  std::error_code error;
  if (!mtime_source_.empty()) {
    error = set_modification_time(fd, mtime_source_);
  }
  // A new target is named at once; a name taken meanwhile, or a file being
  // replaced, goes by a temporary name renamed over it, as a rename would.
  if (!error && !replaces_existing_) {
    error = name_unnamed(fd, target_);
  }
  if (!error && replaces_existing_) {
    error = std::make_error_code(std::errc::file_exists);
  }
  if (error == std::errc::file_exists) {
    for (int attempt = 0; attempt < 16 && error == std::errc::file_exists; ++attempt) {
      temporary_ = temporary_name_in(target_.parent_path());
      error = name_unnamed(fd, temporary_);
    }
    if (error) {
      temporary_.clear();
    } else {
      error = replace_file(temporary_, target_);
    }
  }
  if (error) {
    abort();
    return error;
  }
  temporary_.clear();
  handle_ = -1;
  unnamed_ = false;
  if (close_fd(fd) != 0) {
    // Named already, but perhaps not whole: not left in the target's place.
    error = last_error();
    std::error_code ignored;
    fs::remove(target_, ignored);
    return error;
  }
  return {};
}

void AtomicOutputFile::abort() noexcept {
  unnamed_ = false;  // closing it is all it takes
  if (handle_ >= 0) {
    close_fd(static_cast<int>(handle_));
    handle_ = -1;
  }
  if (!temporary_.empty()) {
    std::error_code ignored;
    fs::remove(temporary_, ignored);
    temporary_.clear();
  }
}

namespace {

// Input faults that the system has no plain code for: "Invalid argument" or
// "No such file or directory" would only puzzle the person who picked the file.
enum class InputFault { NotRegular = 1, BrokenLink };

const std::error_category& input_fault_category() noexcept {
  class Category final : public std::error_category {
   public:
    const char* name() const noexcept override { return "varnok.file"; }
    std::string message(int value) const override {
      return static_cast<InputFault>(value) == InputFault::BrokenLink
                 ? "Broken link: the file it points to does not exist"
                 : "Not a regular file";
    }
  };
  static const Category category;
  return category;
}

}  // namespace

std::error_code not_a_regular_file_error() noexcept {
  return {static_cast<int>(InputFault::NotRegular), input_fault_category()};
}

std::error_code broken_link_error() noexcept {
  return {static_cast<int>(InputFault::BrokenLink), input_fault_category()};
}

std::error_code folder_not_writable_error(const fs::path& folder) {
  static FolderNotWritableCategory category;
  return category.make(folder);
}

bool writes_through(const fs::path& target) {
  std::error_code ec;
  const auto status = fs::status(target, ec);
  return fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status);
}

// The file's identity after links: its volume and index on Windows, its
// device and inode elsewhere. False when it cannot be opened or found.
#ifdef _WIN32
namespace {
struct FileIdentity {
  DWORD volume = 0;
  DWORD high = 0;
  DWORD low = 0;
  bool operator==(const FileIdentity&) const = default;
};
bool identity_of(const fs::path& name, FileIdentity& id) {
  // Backup semantics let a folder be opened too.
  const HANDLE h =
      CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  if (ok) {
    id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  }
  return ok;
}
}  // namespace
#else
namespace {
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
bool identity_of(const fs::path& name, FileIdentity& id) {
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) {
    return false;
  }
  id = {st.st_dev, st.st_ino};
  return true;
}
}  // namespace
#endif

bool same_file(const fs::path& a, const fs::path& b) {
  FileIdentity first;
  FileIdentity second;
  return identity_of(a, first) && identity_of(b, second) && first == second;
}

}  // namespace varnok
