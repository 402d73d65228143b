// The preview's reading of a file's first part, and the choice of an exact
// code page for the window's entries that stand for several.
#include "engine/io/preview.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "bytes.h"
#include "engine/text/mixture.h"
#include "engine/text/whole_text.h"

namespace varnok {
namespace {

using test::bytes_of;

// "Vilnius - Siandien" with an S caron, then Russian: only 772 of its family
// holds both.
const std::string kRussianUtf8 =
    "Vilnius - \xC5\xA0iandien \xD1\x81\xD0\xB5\xD0\xB3\xD0\xBE\xD0\xB4\xD0\xBD\xD1\x8F, "
    "\xD1\x80\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9 \xD1\x8F\xD0\xB7\xD1\x8B\xD0\xBA\n";
// Lithuanian with typographic quotes, which 775 holds and 772 does not.
const std::string kQuotedUtf8 =
    "\xE2\x80\x9E\xC5\xA0iandien\xE2\x80\x9C \xC4\x85\xC5\xBEuolas \xC4\x8Diulba\n";

std::string encoded(const std::string& utf8, Encoding to) {
  const auto r = transcode_whole_text(bytes_of(utf8), Encoding::Utf8, to);
  return test::text_of(r.bytes);
}

TEST(PreviewTest, EachEntryStandsForItsOwnMembers) {
  std::set<Encoding> seen;
  for (int i = 0; i < kCharsetCount; ++i) {
    const auto entry = static_cast<CharsetIndex>(i);
    SCOPED_TRACE(charset_name(entry));
    const auto members = entry_members(entry);
    ASSERT_FALSE(members.empty());
    EXPECT_NE(std::find(members.begin(), members.end(), whole_text_encoding(entry)), members.end());
    for (const Encoding e : members) {
      EXPECT_TRUE(seen.insert(e).second) << encoding_name(e) << " in two entries";
    }
  }
  // Every code page, ASCII and both UTF-8 forms belong to one entry.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kCodePageCount + 3));
  EXPECT_TRUE(entry_members(CharsetIndex::Autodetect).empty());
}

TEST(PreviewTest, TheMemberThatSuitsTheTextIsChosen) {
  struct Case {
    const char* name;
    CharsetIndex entry;
    std::string text;  // UTF-8
    Encoding written_in;
    Encoding reads_best;
    Encoding holds_best;
  };
  const Case cases[] = {
      {"Russian", CharsetIndex::Dos775, kRussianUtf8, Encoding::Cp772, Encoding::Cp772,
       Encoding::Cp772},
      {"quoted Lithuanian", CharsetIndex::Dos775, kQuotedUtf8, Encoding::Cp775, Encoding::Cp775,
       Encoding::Cp775},
      // Nothing to tell the members apart: the entry's first modern member.
      {"ASCII", CharsetIndex::Dos775, "plain\n", Encoding::Cp775, Encoding::Cp775, Encoding::Cp775},
      {"one member", CharsetIndex::Dos770, kRussianUtf8, Encoding::Cp770, Encoding::Cp770,
       Encoding::Cp770},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(best_reading_member(c.entry, bytes_of(encoded(c.text, c.written_in))), c.reads_best);
    EXPECT_EQ(best_holding_member(c.entry, c.text), c.holds_best);
  }
  // A byte or two is no reason to leave the entry's first member.
  EXPECT_EQ(best_reading_member(CharsetIndex::Win1257, bytes_of("a\x81"
                                                                "b\n")),
            Encoding::Cp1257);
}

TEST(PreviewTest, WholeTextMarksWhatTheOutputCannotHold) {
  // U+1F600 takes two UTF-16 units, so the Cyrillic letter after it stands at 3.
  const std::string text = "a\xF0\x9F\x98\x80\xD0\xB4\xC4\x85\n";
  const auto p = preview_whole_text(bytes_of(text), Encoding::Utf8, Encoding::Cp775, {}, false);
  EXPECT_EQ(p.utf8, text);
  EXPECT_EQ(p.marks, (std::vector<std::int64_t>{1, 3}));
  EXPECT_FALSE(p.cut);

  // Read as a code page: its bytes become the characters it names.
  const auto cp = preview_whole_text(bytes_of(encoded(kRussianUtf8, Encoding::Cp772)),
                                     Encoding::Cp772, Encoding::Utf8, {}, false);
  EXPECT_EQ(cp.utf8, kRussianUtf8);
  EXPECT_TRUE(cp.marks.empty());
}

TEST(PreviewTest, OnlyWholeLinesOfTheFirstPartAreShown) {
  std::string many;
  for (int i = 0; i < kPreviewLines + 5; ++i) {
    many += "line\n";
  }
  struct Case {
    const char* name;
    std::string head;
    bool more;
    std::string shown;
    bool cut;
  };
  const Case cases[] = {
      {"many lines", many, false, many.substr(0, 5 * kPreviewLines), true},
      {"a line cut by the part read", "one\ntwo\nthr", true, "one\ntwo\n", true},
      {"the whole file", "one\ntwo", false, "one\ntwo", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool whole_text : {true, false}) {
      const auto p = whole_text ? preview_whole_text(bytes_of(c.head), Encoding::Utf8,
                                                     Encoding::Utf8, {}, c.more)
                                : preview_letters(bytes_of(c.head), CharsetIndex::Utf8, c.more);
      EXPECT_EQ(p.utf8, c.shown);
      EXPECT_EQ(p.cut, c.cut);
    }
  }
}

TEST(PreviewTest, LettersOnlyReadsTheLettersAndNothingElse) {
  struct Case {
    const char* name;
    std::string head;
    CharsetIndex from;
    std::string shown;
  };
  const Case cases[] = {
      // 775's a-ogonek and c-caron; its 0x80 (C-cedilla) is no Lithuanian letter.
      {"cp775", "\xD0\xD1x\x80", CharsetIndex::Dos775, "\xC4\x85\xC4\x8Dx\xEF\xBF\xBD"},
      {"the same bytes as Windows-1257", "\xD0\xD1", CharsetIndex::Win1257, "\xC5\xA0\xEF\xBF\xBD"},
      {"UTF-8 with a mark and a NUL", std::string("\xEF\xBB\xBFz\0\xC5\xBE", 7),
       CharsetIndex::Utf8Bom, "z\xC5\xBE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(preview_letters(bytes_of(c.head), c.from, false).utf8, c.shown);
  }
}

// Two cp1257 lines around a UTF-8 one, and the same in UTF-8.
const std::string kMixed =
    "\xD0iandien gra\xFEi diena, \xFEmon\xEBs \xF0ypsosi.\n"
    "\xC5\xBDmon\xC4\x97s eina \xC4\xAF darb\xC4\x85 p\xC4\x97s\xC4\x8Diomis.\n"
    "\xC8ia gyvena m\xFBs\xF8 \xF0"
    "eima nuo seno.\n";
const std::string kMixedUtf8 =
    "\xC5\xA0iandien gra\xC5\xBEi diena, \xC5\xBEmon\xC4\x97s \xC5\xA1ypsosi.\n"
    "\xC5\xBDmon\xC4\x97s eina \xC4\xAF darb\xC4\x85 p\xC4\x97s\xC4\x8Diomis.\n"
    "\xC4\x8Cia gyvena m\xC5\xABs\xC5\xB3 \xC5\xA1"
    "eima nuo seno.\n";

PreviewChoice ask(bool whole_text, CharsetIndex from, CharsetIndex to,
                  std::optional<Encoding> from_member = std::nullopt,
                  std::optional<Encoding> to_member = std::nullopt) {
  PreviewChoice c;
  c.whole_text = whole_text;
  c.from = from;
  c.to = to;
  c.from_member = from_member;
  c.to_member = to_member;
  return c;
}

// The one call every front end makes: what the text is read as, the exact
// code pages a conversion would use, and the marks, from the same head.
TEST(PreviewTest, OneCallDecidesEveryPartOfThePreview) {
  struct Case {
    const char* name;
    std::string head;
    PreviewChoice choice;
    HeadKind kind;
    std::optional<Encoding> from;  // the exact input, when not detected
    Encoding to;
    std::string shown;
    std::size_t marks;
  };
  const std::string cp772 = encoded(kRussianUtf8, Encoding::Cp772);
  const Case cases[] = {
      {"detected, output entry chosen by what it holds", cp772,
       ask(true, CharsetIndex::Autodetect, CharsetIndex::Dos775), HeadKind::Text, std::nullopt,
       Encoding::Cp772, kRussianUtf8, 0},
      {"input entry read by its best member, output member named", cp772,
       ask(true, CharsetIndex::Dos775, CharsetIndex::Dos775, std::nullopt, Encoding::Cp775),
       HeadKind::Text, Encoding::Cp772, Encoding::Cp775, kRussianUtf8, 18},
      {"input member named", encoded(kQuotedUtf8, Encoding::Cp775),
       ask(true, CharsetIndex::Dos775, CharsetIndex::Utf8, Encoding::Cp775), HeadKind::Text,
       Encoding::Cp775, Encoding::Utf8, kQuotedUtf8, 0},
      {"two charsets, read run by run", kMixed,
       ask(true, CharsetIndex::Autodetect, CharsetIndex::Win1257), HeadKind::Text, std::nullopt,
       Encoding::Cp1257, kMixedUtf8, 0},
      {"letters only", "\xD0x\n", ask(false, CharsetIndex::Dos775, CharsetIndex::Utf8),
       HeadKind::Text, std::nullopt, Encoding::Utf8, "\xC4\x85x\n", 0},
      {"empty", "", ask(true, CharsetIndex::Autodetect, CharsetIndex::Utf8), HeadKind::Empty,
       std::nullopt, Encoding::Utf8, "", 0},
      {"binary", std::string("\x00\x01\x02\x03\x00\x00\x05\x06", 8) + std::string(512, '\0'),
       ask(true, CharsetIndex::Autodetect, CharsetIndex::Utf8), HeadKind::Binary, std::nullopt,
       Encoding::Utf8, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HeadPreview p = preview_head(bytes_of(c.head), false, c.choice);
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(p.from, c.from);
    EXPECT_EQ(p.to, c.to);
    EXPECT_EQ(p.text.utf8, c.shown);
    EXPECT_EQ(p.text.marks.size(), c.marks);
    if (c.choice.whole_text && !c.choice.to_member) {
      // A conversion that has not read the file asks for the head exactly
      // when an entry with several members is left to the text.
      EXPECT_EQ(exact_without_text(c.choice).has_value(),
                entry_members(c.choice.to).size() < 2 &&
                    (c.choice.from == CharsetIndex::Autodetect || c.choice.from_member ||
                     entry_members(c.choice.from).size() < 2));
    }
  }
  const HeadPreview mixed = preview_head(bytes_of(kMixed), false,
                                         ask(true, CharsetIndex::Autodetect, CharsetIndex::Utf8));
  ASSERT_TRUE(mixed.detection.mixed());
  EXPECT_EQ(mixture_message(mixed.detection.mixture),
            "Read in two charsets: cp1257 (lines 1, 3), utf-8 (line 2)");
}

}  // namespace
}  // namespace varnok
