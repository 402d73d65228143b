/*
 * Turns one charset into another by pulling bytes from a source, passing them through a transcoder
 * and pushing the result to a sink, one bounded chunk at a time. For a file, an optional detection
 * pass runs first and the input is rewound before its bytes are used again. The result then goes
 * through an atomic output that is committed last, so an early return leaves it uncommitted. Read
 * and write errors travel separately, which lets the caller tell which side failed.
 */
#include "engine/file_convert.h"

#include <algorithm>
#include <memory>

#include "engine/transcode.h"

namespace varnok {
namespace fs = std::filesystem;

namespace {

// Upper limit for a file's chunk, and the chunk used for plain streams, whose length is not known
// beforehand.
constexpr std::size_t kChunk = std::size_t{1} << 20;

// Small files get small buffers: a batch of thousands of them should not pay
// for a megabyte each.
std::size_t chunk_size_for(std::uint64_t size_hint) {
  // A 10,000-byte file gets 10,001 bytes, so one read can hold it whole; an empty one gets 4096
  // and a 5 MiB one is capped at kChunk.
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(size_hint + 1, 4096, kChunk));
}

// Works on a copy of the result, so charsets and detection gathered before the failure still reach
// the caller; only the letter count is cleared.
FileConversion fail(FileConversion r, FileError error, std::error_code reason) {
  r.error = error;
  r.reason = reason;
  r.replaced_letters = 0;
  return r;
}

StreamConversion convert_stream_sized(ByteSource& source, ByteSink& sink, CharsetIndex from,
                                      CharsetIndex to, std::size_t chunk) {
  StreamConversion result;
  Transcoder transcoder(from, to);
  const auto input = std::make_unique_for_overwrite<std::uint8_t[]>(chunk);
  const auto output = std::make_unique_for_overwrite<std::uint8_t[]>(Transcoder::max_output(chunk));
  for (;;) {
    const std::size_t n = source.read({input.get(), chunk}, result.read_error);
    // Tested before n: a failed read taken for the end of input would finish a truncated text as
    // if it were complete.
    if (result.read_error) {
      return result;
    }
    // A read of zero bytes is the end, and finish() may still produce output, so the loop leaves
    // only after that has been written.
    const std::size_t produced =
        n == 0 ? transcoder.finish(output.get()) : transcoder.feed({input.get(), n}, output.get());
    if (produced > 0) {
      result.write_error = sink.write({output.get(), produced});
      if (result.write_error) {
        return result;
      }
    }
    if (n == 0) {
      break;
    }
  }
  result.replaced_letters = transcoder.replaced_letters();
  return result;
}

// May stop before the source ends, so a caller that needs the bytes again must rewind. After a
// read error the returned detection covers only what was fed until then.
Detection detect_stream_sized(ByteSource& source, std::error_code& read_error, std::size_t chunk) {
  Detector detector;
  const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(chunk);
  while (!detector.decided()) {
    const std::size_t n = source.read({buffer.get(), chunk}, read_error);
    if (read_error || n == 0) {
      break;
    }
    detector.feed({buffer.get(), n});
  }
  return detector.finish();
}

// Byte for byte, keeping the input's modification time.
std::error_code copy_file_atomically(InputFile& in, const fs::path& input, const fs::path& output,
                                     std::error_code& read_error) {
  AtomicOutputFile out;
  if (auto ec = out.create(output)) {
    return ec;
  }
  out.keep_modification_time_of(input);
  const std::size_t chunk = chunk_size_for(in.size());
  const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(chunk);
  for (;;) {
    const std::size_t n = in.read({buffer.get(), chunk}, read_error);
    if (read_error) {
      // The empty return value speaks for the write side only; callers must look at read_error
      // first.
      return {};
    }
    if (n == 0) {
      break;
    }
    if (auto ec = out.write({buffer.get(), n})) {
      return ec;
    }
  }
  return out.commit();
}

}  // namespace

StreamConversion convert_stream(ByteSource& source, ByteSink& sink, CharsetIndex from,
                                CharsetIndex to) {
  return convert_stream_sized(source, sink, from, to, kChunk);
}

Detection detect_stream(ByteSource& source, std::error_code& read_error) {
  return detect_stream_sized(source, read_error, kChunk);
}

FileConversion convert_file(const fs::path& input, const fs::path& output, CharsetIndex from,
                            CharsetIndex to) {
  FileConversion r;
  r.input_charset = from;
  r.output_charset = to;

  std::error_code ec;
  const auto status = fs::status(input, ec);
  // False for a path that is not found and also for a status that could not be obtained; the
  // fallback reason serves when the system gave none.
  if (!fs::exists(status)) {
    return fail(r, FileError::InputMissing,
                ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory));
  }
  InputFile in;
  if (auto open_error = in.open(input)) {
    return fail(r, FileError::InputUnreadable, open_error);
  }
  const std::size_t chunk = chunk_size_for(in.size());

  if (from == CharsetIndex::Autodetect) {
    std::error_code read_error;
    r.detection = detect_stream_sized(in, read_error, chunk);
    if (read_error) {
      return fail(r, FileError::InputUnreadable, read_error);
    }
    r.detected = true;
    r.input_charset = r.detection.charset;
    if (auto rewind_error = in.rewind()) {
      return fail(r, FileError::InputUnreadable, rewind_error);
    }
    // Reached only after a detection: when the caller names equal charsets, the bytes still go
    // through the transcoder.
    if (r.input_charset == to) {
      r.copied = true;
      if (same_file(input, output)) {
        return r;  // a file copied onto itself is already what it should be
      }
      if (output.has_parent_path()) {
        fs::create_directories(output.parent_path(), ec);  // a failure shows in create()
      }
      const auto write_error = copy_file_atomically(in, input, output, read_error);
      if (read_error) {
        return fail(r, FileError::InputUnreadable, read_error);
      }
      if (write_error) {
        return fail(r, FileError::OutputUnwritable, write_error);
      }
      return r;
    }
  }

  AtomicOutputFile out;
  if (auto create_error = out.create(output)) {
    return fail(r, FileError::OutputUnwritable, create_error);
  }
  const auto converted = convert_stream_sized(in, out, r.input_charset, to, chunk);
  if (converted.read_error) {
    return fail(r, FileError::InputUnreadable, converted.read_error);
  }
  if (converted.write_error) {
    return fail(r, FileError::OutputUnwritable, converted.write_error);
  }
  // The output may be the input itself, so the input is closed before the commit. The copy above
  // has already ruled that case out.
  in.close();
  if (auto commit_error = out.commit()) {
    return fail(r, FileError::OutputUnwritable, commit_error);
  }
  // Set only after the commit, so a failed conversion reports no replaced letters.
  r.replaced_letters = converted.replaced_letters;
  return r;
}

}  // namespace varnok
