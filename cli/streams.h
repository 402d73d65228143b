// Standard streams as the engine's byte sources and sinks.
#pragma once

#include <cstdio>
#include <istream>
#include <memory>
#include <ostream>

#include "engine/file_io.h"

namespace varnok::cli {

class IStreamSource final : public ByteSource {
 public:
  explicit IStreamSource(std::istream& in) : in_(in) {}
  std::size_t read(std::span<std::uint8_t> buffer, std::error_code& error) override {
    in_.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
    if (in_.bad()) {
      error = std::make_error_code(std::errc::io_error);
    }
    return static_cast<std::size_t>(in_.gcount());
  }

 private:
  std::istream& in_;
};

class OStreamSink final : public ByteSink {
 public:
  explicit OStreamSink(std::ostream& out) : out_(out) {}
  std::error_code write(std::span<const std::uint8_t> bytes) override {
    out_.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return out_ ? std::error_code{} : std::make_error_code(std::errc::io_error);
  }

 private:
  std::ostream& out_;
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

}  // namespace varnok::cli
