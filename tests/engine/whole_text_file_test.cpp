// Whole-text file conversion: the mode passed down to the same file I/O.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "engine/io/file_convert.h"
#include "engine/text/text_detect.h"
#include "engine/text/whole_text.h"
#include "tests/engine/bytes.h"
#include "tests/test_folder.h"

namespace varnok {
namespace {

namespace fs = std::filesystem;
using test::bytes_of;
using test::text_of;

constexpr ConversionOptions kWholeText{ConversionMode::WholeText, false};
constexpr ConversionOptions kStrict{ConversionMode::WholeText, true};

class WholeTextFile : public test::FolderTest {
 protected:
  WholeTextFile() : FolderTest("varnok-whole") {}
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }
};

// A cp775 table frame and a German name, which the letter rules turn into
// Lithuanian letters or drop, come through whole.
TEST_F(WholeTextFile, KeepsEveryCharacterTheOutputHolds) {
  const auto in = write("in.txt", "\xDA\xC4\xBF M\x81ller \xD0\n");
  const auto r =
      convert_file(in, dir_ / "out.txt", CharsetIndex::Dos775, CharsetIndex::Utf8, kWholeText);
  ASSERT_TRUE(r.ok()) << r.reason.message();
  EXPECT_EQ(r.mode, ConversionMode::WholeText);
  EXPECT_EQ(r.input_encoding, Encoding::Cp775);
  EXPECT_EQ(read(dir_ / "out.txt"),
            "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90 M\xC3\xBCller \xC4\x85\n");
  EXPECT_EQ(r.replaced_letters, 1);
  EXPECT_TRUE(r.whole_text.lossless());

  // The letters-only mode of the same call is unchanged.
  const auto letters =
      convert_file(in, dir_ / "letters.txt", CharsetIndex::Dos775, CharsetIndex::Utf8);
  EXPECT_EQ(letters.mode, ConversionMode::LettersOnly);
  EXPECT_EQ(read(dir_ / "letters.txt"), " Mller \xC4\x85\n");
}

TEST_F(WholeTextFile, LossesAreCountedAndStrictRefusesLeavingTheOldOutput) {
  const auto in = write("in.txt", "Kaina\n10 \xE2\x82\xAC ir \xE2\x80\x93 \xC5\x99\n");
  const auto out = write("out.txt", "old");
  const auto lossy =
      convert_file_whole_text(in, dir_ / "lossy.txt", Encoding::Utf8, Encoding::Cp770, false);
  ASSERT_TRUE(lossy.ok());
  EXPECT_EQ(read(dir_ / "lossy.txt"), "Kaina\n10 EUR ir - r\n");
  EXPECT_EQ(lossy.whole_text.unrepresentable, 3);
  EXPECT_EQ(lossy.whole_text.first_unrepresentable, (TextPlace{2, 4}));

  const auto refused = convert_file_whole_text(in, out, Encoding::Utf8, Encoding::Cp770, true);
  EXPECT_EQ(refused.error, FileError::Refused);
  EXPECT_EQ(refused.whole_text.unrepresentable, 3);
  EXPECT_EQ(read(out), "old");
  EXPECT_EQ(entries(), 3u);  // in, out, lossy: no temporary file left

  const auto invalid = write("bad.txt", "ab\xFF");
  const auto r = convert_file(invalid, out, CharsetIndex::Utf8, CharsetIndex::Win1257, kStrict);
  EXPECT_EQ(r.error, FileError::Refused);
  EXPECT_EQ(r.whole_text.invalid, 1);
  EXPECT_EQ(read(out), "old");

  // A lossless conversion goes through under strict.
  const auto fine = write("fine.txt", "\xC4\x85");
  EXPECT_TRUE(convert_file(fine, out, CharsetIndex::Utf8, CharsetIndex::Win1257, kStrict).ok());
  EXPECT_EQ(read(out), "\xE0");
}

TEST_F(WholeTextFile, DetectsTheExactCodePage) {
  // "\u0160iandien \u017Emon\u0117s" and a frame in cp775.
  const auto in = write("in.txt", "\xBEiandien \xD8mon\xD3s \xDA\xC4\xBF");
  const auto r =
      convert_file(in, dir_ / "out.txt", CharsetIndex::Autodetect, CharsetIndex::Utf8, kWholeText);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.detected);
  EXPECT_EQ(r.input_charset, CharsetIndex::Dos775);
  EXPECT_EQ(r.input_encoding, Encoding::Cp775);
  EXPECT_EQ(read(dir_ / "out.txt"),
            "\xC5\xA0iandien \xC5\xBEmon\xC4\x97s \xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90");

  // Detected as the output encoding: copied unchanged.
  const auto copy =
      convert_file_whole_text(in, dir_ / "copy.txt", std::nullopt, Encoding::Cp775, false);
  ASSERT_TRUE(copy.ok());
  EXPECT_TRUE(copy.copied);
  EXPECT_EQ(read(dir_ / "copy.txt"), read(in));
}

TEST_F(WholeTextFile, RefusesWhatItCannotConvertOrRead) {
  const auto in = write("in.txt", "a");
  const auto binary = write("in.bin", std::string("Labas\0vakaras", 13));
  const auto r = convert_file_whole_text(binary, dir_ / "o", std::nullopt, Encoding::Utf8, false);
  EXPECT_EQ(r.error, FileError::NotText);
  EXPECT_TRUE(r.text_detection.binary);
  EXPECT_FALSE(fs::exists(dir_ / "o"));
  EXPECT_EQ(
      convert_file_whole_text(dir_ / "missing", dir_ / "o", Encoding::Utf8, Encoding::Cp775, false)
          .error,
      FileError::InputMissing);
  EXPECT_EQ(convert_file_whole_text(in, dir_ / "no" / "such" / "dir" / "o", Encoding::Utf8,
                                    Encoding::Cp775, false)
                .error,
            FileError::OutputUnwritable);
}

// A detecting conversion converts on the first chunk's guess while it
// detects (on a thread of its own, in a file this large); the result must be
// what the whole detection gives, and strict must refuse either way.
TEST_F(WholeTextFile, DetectionDecidedLateInALargeFile) {
  const std::string ascii(9u << 19, 'a');  // 4.5 MiB, many chunks
  // "\u0161iandien \u017Emon\u0117s \u2013" in cp1257, the dash lost in cp775.
  const std::string late = " \xF0iandien \xFEmon\xEBs \x96";
  const struct {
    const char* what;
    std::string text;
    Encoding to;
    Encoding detected;
  } cases[] = {
      {"ascii start, cp1257 letters late", ascii + late, Encoding::Utf8, Encoding::Cp1257},
      {"guess holds", "\xF0iandien " + ascii + late, Encoding::Utf8Bom, Encoding::Cp1257},
      {"guess holds, lossy", "\xF0iandien " + ascii + late, Encoding::Cp775, Encoding::Cp1257},
  };
  for (const auto& c : cases) {
    const auto in = write("late.txt", c.text);
    const auto out = dir_ / "late.out";
    const auto r = convert_file_whole_text(in, out, std::nullopt, c.to, false);
    ASSERT_TRUE(r.ok()) << c.what;
    EXPECT_EQ(r.input_encoding, c.detected) << c.what;
    const auto expected = transcode_whole_text(bytes_of(c.text), c.detected, c.to);
    EXPECT_EQ(read(out), text_of(expected.bytes)) << c.what;
    EXPECT_EQ(r.replaced_letters, expected.report.replaced_letters) << c.what;
    EXPECT_EQ(r.whole_text.unrepresentable, expected.report.unrepresentable) << c.what;
    EXPECT_EQ(r.whole_text.first_unrepresentable, expected.report.first_unrepresentable);

    write("late.out", "old");
    const auto strict = convert_file_whole_text(in, out, std::nullopt, c.to, true);
    EXPECT_EQ(strict.ok(), expected.report.lossless()) << c.what;
    EXPECT_EQ(read(out), expected.report.lossless() ? text_of(expected.bytes) : "old") << c.what;
    EXPECT_EQ(entries(), 2u) << c.what;
    fs::remove(out);
  }
}

// The first pass stops counting pairs once the text is plainly UTF-8; text
// that is not UTF-8 after all is detected again from the start, and comes
// out as a detection of the whole file has it.
TEST_F(WholeTextFile, TextThatStopsBeingUtf8IsDetectedAgain) {
  std::string utf8;
  while (utf8.size() < (5u << 18)) {  // many chunks
    utf8 += "\xC4\x85\xC5\xBEuolas \xC5\xA1iandien \xC5\xBEmon\xC4\x97s\n";
  }
  std::string cp1257;
  while (cp1257.size() < (7u << 19)) {
    cp1257 += "\xF0iandien \xFEmon\xEBs \xE0\xE8i\xF8 ir vakar\n";
  }
  const auto in_utf8 = [](const std::string& text) {
    return text_of(transcode_whole_text(bytes_of(text), Encoding::Cp1257, Encoding::Utf8).bytes);
  };
  const std::string one_chunk =
      "\xE2\x80\x93\n" + std::string(70'000, 'a') + "\n" + cp1257.substr(0, 30'000);
  const struct {
    const char* what;
    std::string text;
    const char* label;
    std::optional<std::string> out;  // none: refused
  } cases[] = {
      {"a run in cp1257 after many chunks", utf8 + cp1257, "utf-8+cp1257", utf8 + in_utf8(cp1257)},
      {"cp1257 after a piece, in a file of one chunk", one_chunk, "cp1257", in_utf8(one_chunk)},
      {"cut at the end", utf8 + "\xE2\x80", "unknown", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto in = write("late.txt", c.text);
    const auto out = dir_ / "late.out";
    // The file's detection, which reads it again, against one of every pair.
    InputFile file;
    ASSERT_FALSE(file.open(in));
    std::error_code read_error;
    const TextDetection every_pair = detect_text_stream(file, read_error);
    ASSERT_FALSE(file.rewind());
    EXPECT_EQ(detection_explanation(detect_text_file(file, read_error)),
              detection_explanation(every_pair))
        << c.what;
    EXPECT_FALSE(read_error) << c.what;
    const auto plan = plan_file_whole_text(in, std::nullopt, Encoding::Utf8, false);
    const auto r = convert_file_whole_text(in, out, std::nullopt, Encoding::Utf8, false);
    EXPECT_EQ(detection_label(r.text_detection), c.label) << c.what;
    EXPECT_EQ(detection_explanation(r.text_detection), detection_explanation(plan.text_detection))
        << c.what;
    EXPECT_EQ(r.error, plan.error) << c.what;
    if (c.out) {
      ASSERT_TRUE(r.ok()) << c.what;
      EXPECT_EQ(read(out), *c.out) << c.what;
    } else {
      EXPECT_EQ(r.error, FileError::NotText) << c.what;
      EXPECT_FALSE(fs::exists(out)) << c.what;
    }
    fs::remove(out);
  }
}

// Large enough for the write-behind thread and many chunks.
TEST_F(WholeTextFile, LargeFileMatchesWholeBufferResult) {
  std::mt19937 rng(11);
  std::string text(5u * 1024 * 1024 + 5, '\0');
  const std::string pieces[] = {"Labas ", "\xC4\x85", "\xE2\x80\x9E", "\n", "\xE2\x94\x80", "\xFF"};
  std::string built;
  while (built.size() < text.size()) {
    built += pieces[rng() % std::size(pieces)];
  }
  const auto in = write("big.txt", built);
  for (auto to : {Encoding::Cp1257, Encoding::Utf8Bom}) {
    const auto r = convert_file_whole_text(in, dir_ / "big.out", Encoding::Utf8, to, false);
    ASSERT_TRUE(r.ok());
    const auto expected = transcode_whole_text(bytes_of(built), Encoding::Utf8, to);
    EXPECT_EQ(read(dir_ / "big.out"), text_of(expected.bytes));
    EXPECT_EQ(r.whole_text.unrepresentable, expected.report.unrepresentable);
    EXPECT_EQ(r.whole_text.first_unrepresentable, expected.report.first_unrepresentable);
    EXPECT_EQ(r.whole_text.invalid, expected.report.invalid);
    EXPECT_EQ(r.whole_text.first_invalid, expected.report.first_invalid);
    EXPECT_EQ(r.replaced_letters, expected.report.replaced_letters);
  }
}

}  // namespace
}  // namespace varnok
