// The engine's edge to the file system: reading a file in chunks and writing
// a file atomically. Everything platform-specific in the engine is here.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

namespace varnok {

// Something the conversion reads bytes from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to buffer.size() bytes, fewer only at the end (so a caller need
  // not ask again to learn that); 0 means the end. On failure sets `error`.
  virtual std::size_t read(std::span<std::uint8_t> buffer, std::error_code& error) = 0;
};

// Something the conversion writes bytes to.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  [[nodiscard]] virtual std::error_code write(std::span<const std::uint8_t> bytes) = 0;
};

// Gathers what is written in a string, for text held in memory.
class StringSink final : public ByteSink {
 public:
  explicit StringSink(std::string& out) noexcept : out_(out) {}
  std::error_code write(std::span<const std::uint8_t> bytes) override {
    out_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return {};
  }

 private:
  std::string& out_;
};

// Reads bytes held in memory, as a file is read.
class SpanSource final : public ByteSource {
 public:
  explicit SpanSource(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}
  std::size_t read(std::span<std::uint8_t> buffer, std::error_code&) override {
    const std::size_t n = std::min(buffer.size(), bytes_.size() - at_);
    std::copy_n(bytes_.data() + at_, n, buffer.data());
    at_ += n;
    return n;
  }
  [[nodiscard]] std::error_code rewind() noexcept {
    at_ = 0;
    return {};
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// A file opened for reading; others may read it meanwhile.
class InputFile final : public ByteSource {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() override;

  // Fails with is_a_directory for a folder, so a folder is never "read".
  // Others may only read the file meanwhile, unless `let_others_write`: a
  // quick look, such as a preview, must not keep anyone from saving it.
  [[nodiscard]] std::error_code open(const std::filesystem::path& path,
                                     bool let_others_write = false);
  std::size_t read(std::span<std::uint8_t> buffer, std::error_code& error) override;
  [[nodiscard]] std::error_code rewind();
  [[nodiscard]] std::uint64_t size() const noexcept { return size_; }
  // Bytes read since it was opened, rewinds or not.
  [[nodiscard]] std::uint64_t bytes_read() const noexcept { return bytes_read_; }
  void close() noexcept;
  // From now on a read finds `stop` set (by a Stop button, or a signal
  // handler: storing to it is async-signal-safe) and fails with
  // std::errc::operation_canceled instead, so a conversion ends at its next
  // chunk by the path that removes its unfinished output. Null: never.
  void stop_when(const std::atomic<bool>* stop) noexcept { stop_ = stop; }
  [[nodiscard]] const std::atomic<bool>* stop_flag() const noexcept { return stop_; }

 private:
  std::intptr_t handle_ = -1;
  std::uint64_t size_ = 0;    // when opened
  std::uint64_t offset_ = 0;  // read so far
  std::uint64_t bytes_read_ = 0;
  const std::atomic<bool>* stop_ = nullptr;
};

// Writes into a temporary file beside the target and renames it over the
// target only in commit(), so the target either keeps its old content or gets
// the whole new one. Destroying it uncommitted removes the temporary file.
// Where the system allows, the file has no name until commit(): a new
// target gets the target's name, a replacement a temporary one just before
// the rename, so that not even a kill leaves a partial output behind.
// A target that is a device, pipe or socket is written into directly
// instead (see writes_through()): replacing it by a file would destroy it,
// and what was written to it stays even when it is never committed.
class AtomicOutputFile final : public ByteSink {
 public:
  AtomicOutputFile() = default;
  AtomicOutputFile(const AtomicOutputFile&) = delete;
  AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;
  ~AtomicOutputFile() override;

  // Fails when the folder is missing or not writable, or when the target is a
  // file that may not be written (read-only), as a plain create would. A
  // folder that may not be written is refused also when the target itself
  // may be: the temporary file cannot be made there. A link is written
  // through, also one whose file does not exist yet: that file is created.
  [[nodiscard]] std::error_code create(const std::filesystem::path& target);
  // Whether create(target) would write into it directly (writes_through()),
  // found by the look create() takes, which create(target) then takes no
  // more: a call less for each file.
  [[nodiscard]] bool writes_through(const std::filesystem::path& target);
  [[nodiscard]] std::error_code write(std::span<const std::uint8_t> bytes) override;
  // From now on (create() included) a wait for a pipe's reader, or for room
  // in a pipe, ends once `stop` is set, with std::errc::operation_canceled.
  void stop_when(const std::atomic<bool>* stop) noexcept { stop_ = stop; }
  // Gives the file the modification time of `source` once it is committed.
  void keep_modification_time_of(const std::filesystem::path& source) { mtime_source_ = source; }
  [[nodiscard]] std::error_code commit();
  void abort() noexcept;

 private:
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::filesystem::path mtime_source_;
  std::intptr_t handle_ = -1;
  bool replaces_existing_ = false;
  bool direct_ = false;   // written into the target itself
  bool unnamed_ = false;  // a file with no name yet, named by commit()
  const std::atomic<bool>* stop_ = nullptr;
  // The target as writes_through() saw it, for create() to take.
  std::filesystem::path looked_at_;
  std::filesystem::file_status own_status_;
  std::filesystem::file_status status_;
  std::error_code look_error_;

  void look_at(const std::filesystem::path& target);
  std::error_code commit_unnamed();
};

// True when an output of this name is written into directly (its links
// followed): a device, pipe or socket, which only a regular file may replace.
//   writes_through("/dev/null") == true
[[nodiscard]] bool writes_through(const std::filesystem::path& target);

// The reason given for an input that is a pipe, socket or device.
[[nodiscard]] std::error_code not_a_regular_file_error() noexcept;

// The reason given for an input that is a link to nothing.
[[nodiscard]] std::error_code broken_link_error() noexcept;

// The reason for an output whose folder may not be written; its message names
// the folder, and it compares equal to std::errc::permission_denied.
//   folder_not_writable_error("/srv/out").message()
//     == "The folder \"/srv/out\" is not writable"
[[nodiscard]] std::error_code folder_not_writable_error(const std::filesystem::path& folder);

// True when both names lead to the same existing file or folder: after links,
// through another spelling of the path, or by a hard link. A name that leads
// nowhere is the same as nothing.
//   same_file("a.txt", "./sub/../a.txt") == true
[[nodiscard]] bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace varnok
