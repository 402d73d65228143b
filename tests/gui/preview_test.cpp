// The "Single file" page's preview: the input's first part as the
// conversion would read it, following the charset lists and the exact code
// pages, and a conversion that goes by what the preview showed.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "engine/text/whole_text.h"
#include "window_fixture.h"

namespace {

using varnok::CharsetIndex;
using varnok::Encoding;

// "Vilnius - Siandien" with an S caron, then three Russian words (18
// Cyrillic letters): of its entry only 772 holds both.
const QByteArray kRussianUtf8(
    "Vilnius - \xC5\xA0iandien \xD1\x81\xD0\xB5\xD0\xB3\xD0\xBE\xD0\xB4\xD0\xBD\xD1\x8F, "
    "\xD1\x80\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9 \xD1\x8F\xD0\xB7\xD1\x8B\xD0\xBA\n");
constexpr int kCyrillicLetters = 18;

QByteArray transcoded(const QByteArray& text, Encoding from, Encoding to) {
  const auto r =
      varnok::transcode_whole_text({reinterpret_cast<const std::uint8_t*>(text.constData()),
                                    static_cast<std::size_t>(text.size())},
                                   from, to);
  return {reinterpret_cast<const char*>(r.bytes.data()), static_cast<qsizetype>(r.bytes.size())};
}

class PreviewTest : public WindowTest {
 protected:
  [[nodiscard]] QString path(const QString& name) const { return temp_.path() + "/" + name; }

  // Chooses as the user does, then waits for the preview it brings.
  void choose(QComboBox* list, int index) {
    pick(list, index);
    ASSERT_TRUE(window_->waitForPreview());
  }
  void chooseCodePage(QComboBox* list, const QString& name) {
    const int index = list->findText(name);
    ASSERT_GE(index, 0) << name.toStdString();
    choose(list, index);
  }
  [[nodiscard]] QString shown() const { return window_->OutputMemo->toPlainText(); }
  [[nodiscard]] QString status() const { return window_->PreviewLabel->text(); }
};

TEST_F(PreviewTest, WholeTextPreviewFollowsTheInputCharsetAndMarksLosses) {
  const QString input = path("russian.txt");
  writeFile(input, transcoded(kRussianUtf8, Encoding::Utf8, Encoding::Cp772));
  auto& w = start();
  w.ConvertAllCharactersCheckBox->click();
  pick(w.OutputFileFormatComboBox, varnok::to_int(CharsetIndex::Utf8));
  w.InputFileNameEdit->setText(input);
  ASSERT_TRUE(w.waitForPreview());
  EXPECT_EQ(shown(), QString::fromUtf8(kRussianUtf8));
  EXPECT_TRUE(status().startsWith("Detected charset: cp772, ")) << status().toStdString();
  EXPECT_FALSE(w.InputCodePageComboBox->isEnabled());

  // A wrong guess overridden: the same bytes read as another charset.
  const QString cp1257 = QString::fromUtf8(transcoded(
      transcoded(kRussianUtf8, Encoding::Utf8, Encoding::Cp772), Encoding::Cp1257, Encoding::Utf8));
  choose(w.InputFileFormatComboBox, varnok::to_int(CharsetIndex::Win1257) + 1);
  EXPECT_EQ(shown(), cp1257);
  EXPECT_TRUE(status().startsWith("Read as cp1257.")) << status().toStdString();

  // The 772/774/775 entry reads it as 772 until a member is named.
  choose(w.InputFileFormatComboBox, varnok::to_int(CharsetIndex::Dos775) + 1);
  EXPECT_TRUE(w.InputCodePageComboBox->isEnabled());
  EXPECT_EQ(shown(), QString::fromUtf8(kRussianUtf8));
  EXPECT_EQ(w.InputCodePageComboBox->itemText(0), "Automatic (cp772)");
  chooseCodePage(w.InputCodePageComboBox, "cp775");
  EXPECT_NE(shown(), QString::fromUtf8(kRussianUtf8));
  EXPECT_TRUE(status().startsWith("Read as cp775.")) << status().toStdString();
  chooseCodePage(w.InputCodePageComboBox, "Automatic (cp772)");

  // Output: the entry holds the text in 772; named 775, the Russian is lost.
  choose(w.OutputFileFormatComboBox, varnok::to_int(CharsetIndex::Dos775));
  EXPECT_EQ(w.OutputCodePageComboBox->itemText(0), "Automatic (cp772)");
  EXPECT_TRUE(w.OutputMemo->extraSelections().isEmpty());
  EXPECT_TRUE(status().endsWith("Every character shown fits in cp772.")) << status().toStdString();
  chooseCodePage(w.OutputCodePageComboBox, "cp775");
  EXPECT_EQ(w.OutputMemo->extraSelections().size(), kCyrillicLetters);
  EXPECT_TRUE(
      status().endsWith(QStringLiteral("Marked: characters that cannot be written in cp775: %1.")
                            .arg(kCyrillicLetters)))
      << status().toStdString();
}

TEST_F(PreviewTest, TheStatusSaysPlainlyWhatCannotBeShown) {
  writeFile(path("binary.bin"), QByteArray("\x00\x01\x02\x03\x00\x00\x05\x06", 8).repeated(64));
  writeFile(path("utf32.txt"), QByteArray("\xFF\xFE\x00\x00"
                                          "a\0\0\0",
                                          8));
  struct Case {
    const char* name;
    QString input;
    QString status;
  };
  const Case cases[] = {
      {"binary", path("binary.bin"), "Binary data, not text: it would not be converted."},
      {"UTF-32", path("utf32.txt"), "UTF-32: Varnok does not convert it."},
      {"missing", path("nothing.txt"), "No preview: the input file does not exist."},
      {"empty", path("empty.txt"), "The file is empty."},
  };
  writeFile(path("empty.txt"), "");
  auto& w = start();
  for (const bool whole_text : {true, false}) {
    w.ConvertAllCharactersCheckBox->setChecked(whole_text);
    for (const auto& c : cases) {
      if (!whole_text && c.input != path("empty.txt")) {
        continue;  // the letter rules read any bytes
      }
      SCOPED_TRACE(c.name);
      w.InputFileNameEdit->setText(c.input);
      ASSERT_TRUE(w.waitForPreview());
      EXPECT_EQ(status(), c.status);
      EXPECT_EQ(shown(), "");
    }
  }
}

// After a conversion the line beside the buttons no longer speaks for the
// preview, the memo shows what was written in any output charset, and a new
// preview takes the results with it.
TEST_F(PreviewTest, NothingStaleAfterAConversionOrANewPreview) {
  const QString input = path("letters.txt");
  writeFile(input, "Labas \xD0\xD1\xD2\n");
  writeFile(path("other.txt"), "Kitas\n");
  auto& w = start();
  w.InputFileNameEdit->setText(input);
  ASSERT_TRUE(w.waitForPreview());
  EXPECT_NE(status(), "");
  for (const CharsetIndex to : {CharsetIndex::Win1257, CharsetIndex::Utf8}) {
    pick(w.OutputFileFormatComboBox, varnok::to_int(to));
    ASSERT_TRUE(w.waitForPreview());
    w.OutputFileNameEdit->setText(path("letters_out.txt"));
    w.ConvertSingleFileButton->click();
    EXPECT_EQ(status(), "");
    EXPECT_EQ(shown(), QString::fromUtf8("Labas \xC4\x85\xC4\x8D\xC4\x99\n"));
    EXPECT_NE(w.ResultsMemo->toPlainText(), "");
  }
  w.InputFileNameEdit->setText(path("other.txt"));
  ASSERT_TRUE(w.waitForPreview());
  EXPECT_EQ(shown(), "Kitas\n");
  EXPECT_EQ(w.ResultsMemo->toPlainText(), "") << "the results were of another file";
}

// The letter rules read only the eighteen letters; a 775 byte that is none of
// them shows as the replacement character, and the members are not asked for.
TEST_F(PreviewTest, LettersOnlyPreviewsByItsOwnRules) {
  const QString input = path("letters.txt");
  writeFile(input, "Labas \xD0\xD1\xD2 \x80\n");
  auto& w = start();
  w.InputFileNameEdit->setText(input);
  ASSERT_TRUE(w.waitForPreview());
  EXPECT_EQ(shown(), QString::fromUtf8("Labas \xC4\x85\xC4\x8D\xC4\x99 \xEF\xBF\xBD\n"));
  EXPECT_EQ(status(), "Detected charset: cp775 (Lithuanian letters only).");
  EXPECT_FALSE(w.InputCodePageComboBox->isEnabled());
  EXPECT_FALSE(w.OutputCodePageComboBox->isEnabled());
}

// A preview that arrives after a conversion began leaves the memos to the
// conversion.
TEST_F(PreviewTest, ALatePreviewNeverOverwritesAConversion) {
  const QString input = path("letters.txt");
  writeFile(input, "Labas \xD0\xD1\n");
  auto& w = start();
  pick(w.OutputFileFormatComboBox, varnok::to_int(CharsetIndex::Utf8));
  w.InputFileNameEdit->setText(input);  // starts a preview
  w.OutputFileNameEdit->setText(path("letters_out.txt"));
  w.ConvertSingleFileButton->click();
  w.waitForPreview();
  EXPECT_EQ(w.ResultsMemo->toPlainText(),
            "Autodetected charset: " + w.InputFileFormatComboBox->itemText(2) +
                "\nConversion completed.\nNumber of replaced letters: 2");
  EXPECT_EQ(shown(), readFile(path("letters_out.txt")));
}

// The conversion takes the code pages the preview showed: 772 for Russian in
// either direction until 775 is named, and then the loss is said.
TEST_F(PreviewTest, WholeTextConvertsWithTheCodePagesThePreviewShowed) {
  const QByteArray cp772 = transcoded(kRussianUtf8, Encoding::Utf8, Encoding::Cp772);
  writeFile(path("cp772.txt"), cp772);
  writeFile(path("utf8.txt"), kRussianUtf8);
  auto& w = start();
  w.ConvertAllCharactersCheckBox->click();
  auto convert = [&](const QString& input, CharsetIndex from, CharsetIndex to) {
    pick(w.InputFileFormatComboBox, varnok::to_int(from) + 1);
    pick(w.OutputFileFormatComboBox, varnok::to_int(to));
    w.InputFileNameEdit->setText(input);
    w.OutputFileNameEdit->setText(path("out.txt"));
    w.ConvertSingleFileButton->click();
    return readFile(path("out.txt"));
  };
  EXPECT_EQ(convert(path("cp772.txt"), CharsetIndex::Dos775, CharsetIndex::Utf8), kRussianUtf8);
  EXPECT_EQ(convert(path("utf8.txt"), CharsetIndex::Utf8, CharsetIndex::Dos775), cp772);
  EXPECT_EQ(w.ResultsMemo->toPlainText(), "Conversion completed.\nNumber of replaced letters: 1");

  ASSERT_TRUE(w.waitForPreview());
  chooseCodePage(w.OutputCodePageComboBox, "cp775");
  EXPECT_NE(convert(path("utf8.txt"), CharsetIndex::Utf8, CharsetIndex::Dos775), cp772);
  EXPECT_EQ(w.ResultsMemo->toPlainText(),
            QStringLiteral("Conversion completed.\nNumber of replaced letters: 1\n"
                           "Characters not representable in cp775: %1 (first at line 1, column 20)")
                .arg(kCyrillicLetters));
}

}  // namespace
