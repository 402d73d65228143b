// Standard streams as the engine's byte sources and sinks.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <system_error>
#include <utility>

#include "cli/common.h"
#include "engine/io/file_convert.h"
#include "engine/io/file_io.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace varnok::cli {

// Takes bytes and keeps none: the trial conversion of a dry run, or of a
// strict run into standard output.
class DiscardSink final : public ByteSink {
 public:
  std::error_code write(std::span<const std::uint8_t>) override { return {}; }
};

// Standard input. Once `stop` is set a read fails with
// std::errc::operation_canceled, so that a stop while the input still
// flows, or while it is waited for (the stream then ends early), rolls back
// rather than writing what came so far.
class IStreamSource final : public ByteSource {
 public:
  explicit IStreamSource(std::istream& in, const std::atomic<bool>* stop = nullptr)
      : in_(in), stop_(stop) {}
  std::size_t read(std::span<std::uint8_t> buffer, std::error_code& error) override {
    if (stopped()) {
      error = std::make_error_code(std::errc::operation_canceled);
      return 0;
    }
    in_.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
    const auto n = static_cast<std::size_t>(in_.gcount());
    if (n < buffer.size() && stopped()) {
      error = std::make_error_code(std::errc::operation_canceled);
    } else if (in_.bad()) {
      error = std::make_error_code(std::errc::io_error);
    }
    return n;
  }

 private:
  bool stopped() const { return stop_ != nullptr && stop_->load(); }
  std::istream& in_;
  const std::atomic<bool>* stop_;
};

// A stream buffer over a C stream that keeps the system's reason for the
// first failed write, so that a full disk or a closed pipe can be reported
// as such. main() writes standard output and error through it.
// A write that a signal interrupts goes on, unless `stop` is set: then a
// stop ends a wait for a reader that does not read.
class FileStreamBuf final : public std::streambuf {
 public:
  explicit FileStreamBuf(std::FILE* file, const std::atomic<bool>* stop = nullptr)
      : file_(file), stop_(stop) {}
  [[nodiscard]] std::error_code error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
      return traits_type::not_eof(c);
    }
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (error_) {
      return 0;
    }
    std::size_t written = 0;
    for (;;) {
      errno = 0;
      written += std::fwrite(s + written, 1, static_cast<std::size_t>(n) - written, file_);
      if (written == static_cast<std::size_t>(n)) {
        break;
      }
      if (!interrupted()) {
        record();
        break;
      }
    }
    return static_cast<std::streamsize>(written);
  }
  int sync() override {
    if (error_) {
      return -1;
    }
    for (;;) {
      errno = 0;
      if (std::fflush(file_) == 0) {
        return 0;
      }
      if (!interrupted()) {
        record();
        return -1;
      }
    }
  }

 private:
  void record() { error_ = std::error_code(errno != 0 ? errno : EIO, std::generic_category()); }
  // Whether a failed write is to be tried again: a signal interrupted it,
  // and it was not a stop.
  bool interrupted() {
    if (errno != EINTR || (stop_ != nullptr && stop_->load())) {
      return false;
    }
    std::clearerr(file_);
    return true;
  }

  std::FILE* file_;
  const std::atomic<bool>* stop_;
  std::error_code error_;
};

// Why writing `out` failed: the system's reason where the stream keeps it.
inline std::error_code write_error_of(std::ostream& out) {
  if (const auto* file = dynamic_cast<const FileStreamBuf*>(out.rdbuf()); file && file->error()) {
    return file->error();
  }
  return std::make_error_code(std::errc::io_error);
}

class OStreamSink final : public ByteSink {
 public:
  explicit OStreamSink(std::ostream& out) : out_(out) {}
  std::error_code write(std::span<const std::uint8_t> bytes) override {
    out_.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return out_ ? std::error_code{} : write_error_of(out_);
  }

 private:
  std::ostream& out_;
};

// Where a conversion on the command line writes: a named file, put in place
// only by commit(), or standard output ("-"), flushed by commit().
class CommandOutput {
 public:
  CommandOutput(const std::string& name, std::ostream& out, const std::atomic<bool>* stop)
      : standard_(name == kStandardStream), name_(name), out_(out), stdout_sink_(out) {
    file_.stop_when(stop);  // a named pipe with no reader is waited for
  }

  // Creates the file's temporary copy; nothing to do for standard output.
  [[nodiscard]] std::error_code open() {
    return standard_ ? std::error_code{} : file_.create(file_path(name_));
  }
  [[nodiscard]] ByteSink& sink() noexcept {
    return standard_ ? static_cast<ByteSink&>(stdout_sink_) : static_cast<ByteSink&>(file_);
  }
  [[nodiscard]] std::error_code commit() {
    if (!standard_) {
      return file_.commit();
    }
    return out_.flush() ? std::error_code{} : write_error_of(out_);
  }

 private:
  bool standard_;
  std::string name_;
  std::ostream& out_;
  OStreamSink stdout_sink_;
  AtomicOutputFile file_;
};

// An anonymous temporary file holding a copy of a stream, so that it can be
// read twice without holding it in memory.
class TemporarySpool final : public ByteSource {
 public:
  static std::unique_ptr<TemporarySpool> fill_from(ByteSource& source, std::error_code& error) {
    std::unique_ptr<TemporarySpool> spool(new TemporarySpool(std::tmpfile()));
    if (!spool->file_) {
      error = std::error_code(errno, std::generic_category());
      return nullptr;
    }
    std::uint8_t buffer[1 << 16];
    for (;;) {
      const std::size_t n = source.read(buffer, error);
      if (error) {
        return nullptr;
      }
      if (n == 0) {
        break;
      }
      if (std::fwrite(buffer, 1, n, spool->file_) != n) {
        error = std::error_code(errno, std::generic_category());
        return nullptr;
      }
    }
    error = spool->rewind();
    return error ? nullptr : std::move(spool);
  }
  ~TemporarySpool() override {
    if (file_) {
      std::fclose(file_);
    }
  }
  std::size_t read(std::span<std::uint8_t> buffer, std::error_code& error) override {
    const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file_);
    if (n < buffer.size() && std::ferror(file_)) {
      error = std::make_error_code(std::errc::io_error);
    }
    return n;
  }
  std::error_code rewind() {
    return std::fseek(file_, 0, SEEK_SET) == 0 ? std::error_code{}
                                               : std::error_code(errno, std::generic_category());
  }

 private:
  explicit TemporarySpool(std::FILE* file) : file_(file) {}
  std::FILE* file_;
};

// What a conversion on the command line reads: the named file, or a stream
// (`stream`), spooled to a temporary file when it is to be read twice.
class CommandInput {
 public:
  [[nodiscard]] std::optional<OpenFailure> open(const std::string& name, ByteSource* stream,
                                                bool read_twice, const std::atomic<bool>* stop) {
    if (stream) {
      stream_ = stream;
      if (read_twice) {
        std::error_code ec;
        spool_ = TemporarySpool::fill_from(*stream, ec);
        if (!spool_) {
          return OpenFailure{FileError::InputUnreadable, ec};
        }
      }
      return std::nullopt;
    }
    file_.stop_when(stop);
    return open_input(file_path(name), file_);
  }
  [[nodiscard]] ByteSource& source() noexcept {
    return spool_    ? static_cast<ByteSource&>(*spool_)
           : stream_ ? *stream_
                     : static_cast<ByteSource&>(file_);
  }
  // Back to the start, for the second reading.
  [[nodiscard]] std::error_code rewind() { return spool_ ? spool_->rewind() : file_.rewind(); }

 private:
  InputFile file_;
  std::unique_ptr<TemporarySpool> spool_;
  ByteSource* stream_ = nullptr;
};

// Where an input is read once, from start to end, rather than opened as a
// file: standard input for "-", or the pipe, device or socket an input names
// (a FIFO, or /dev/fd/63 from a shell's <(...)), which, as for any reader of
// a pipe, is waited for until it has a writer.
class StreamInput {
 public:
  StreamInput() = default;
  StreamInput(const StreamInput&) = delete;
  StreamInput& operator=(const StreamInput&) = delete;
  ~StreamInput() {
    if (file_) {
      std::fclose(file_);
    }
#ifndef _WIN32
    if (fd_ >= 0) {
      ::close(fd_);
    }
#endif
  }

  // Opens what the input names when it is such a stream; a failure to open
  // it comes back with the system's reason. Once `stop` is set, reading it
  // fails with std::errc::operation_canceled, also while it is waited for.
  [[nodiscard]] std::error_code open(const std::string& input, std::istream& in,
                                     const std::atomic<bool>* stop = nullptr) {
    if (input == kStandardStream) {
      standard_.emplace(in, stop);
      return {};
    }
    const std::filesystem::path path = file_path(input);
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status) || std::filesystem::is_regular_file(status) ||
        std::filesystem::is_directory(status)) {
      return {};  // a file, or a fault that opening it as a file reports
    }
#ifdef _WIN32
    (void)stop;
    file_ = _wfopen(path.c_str(), L"rb");
    if (!file_) {
      return {errno != 0 ? errno : EIO, std::generic_category()};
    }
    named_.emplace(file_);
#else
    // Opened without waiting for a writer; reading waits for one instead,
    // where a stop can end the wait.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
      return {errno, std::generic_category()};
    }
    named_.emplace(fd_, stop);
#endif
    return {};
  }

  // The stream, or null for an input that is opened as a file.
  [[nodiscard]] ByteSource* source() noexcept {
    return standard_ ? static_cast<ByteSource*>(&*standard_)
           : named_  ? static_cast<ByteSource*>(&*named_)
                     : nullptr;
  }

 private:
#ifdef _WIN32
  class CFileSource final : public ByteSource {
   public:
    explicit CFileSource(std::FILE* file) : file_(file) {}
    std::size_t read(std::span<std::uint8_t> buffer, std::error_code& error) override {
      errno = 0;
      const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file_);
      if (n < buffer.size() && std::ferror(file_)) {
        error = {errno != 0 ? errno : EIO, std::generic_category()};
      }
      return n;
    }

   private:
    std::FILE* file_;
  };
#endif

#ifndef _WIN32
  class FdSource final : public ByteSource {
   public:
    FdSource(int fd, const std::atomic<bool>* stop) : fd_(fd), stop_(stop) {}
    std::size_t read(std::span<std::uint8_t> buffer, std::error_code& error) override {
      return read_waiting(fd_, buffer, stop_, error);
    }

   private:
    int fd_;
    const std::atomic<bool>* stop_;
  };

  int fd_ = -1;
  std::optional<FdSource> named_;
#else
  std::optional<CFileSource> named_;
#endif
  std::FILE* file_ = nullptr;
  std::optional<IStreamSource> standard_;
};

// Runs `detect(source, read_error)` over the named file, or standard input
// for "-". When the file cannot be opened or read, says why on err and gives
// nothing.
template <class Detect>
auto detect_named(const std::string& name, std::istream& in, std::ostream& err, Detect detect)
    -> std::optional<decltype(detect(std::declval<ByteSource&>(),
                                     std::declval<std::error_code&>()))> {
  std::error_code read_error;
  decltype(detect(std::declval<ByteSource&>(), read_error)) d;
  StreamInput stream;
  if (auto open_error = stream.open(name, in)) {
    read_error = open_error;
  } else if (ByteSource* source = stream.source()) {
    d = detect(*source, read_error);
  } else {
    InputFile file;
    const auto failure = open_input(file_path(name), file);
    if (failure && failure->error == FileError::InputMissing) {
      err << "varnok-cli: Unable to open input file " << quoted(name) << ": "
          << reason_text(failure->reason) << '\n';
      return std::nullopt;
    }
    if (failure) {
      read_error = failure->reason;
    } else {
      d = detect(file, read_error);
    }
  }
  if (read_error) {
    err << "varnok-cli: Unable to read input file " << quoted(name) << ": "
        << reason_text(read_error) << '\n';
    return std::nullopt;
  }
  return d;
}

}  // namespace varnok::cli
