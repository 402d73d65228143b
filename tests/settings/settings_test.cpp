/*
 * Follows the settings from finding their file, through reading them, to writing them back at
 * closing. locate_settings_file picks the path, read_settings turns a document into values with a
 * default for whatever is missing or unusable, and apply_changes writes back just the values that
 * differ from what the document gives. save_settings does this on a real file and returns "" or
 * the reason for a failure. The tests use real temporary folders, so they also check what must not
 * be created or replaced.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <iterator>
#include <system_error>

#include "temp_folder.h"
#include "tests/unprivileged.h"

namespace varnok::settings {
namespace {

namespace fs = std::filesystem;

TEST(SettingsLocation, FileBesideTheExecutableWins) {
  TempFolder temp;
  const auto exe = temp.path() / "bin";
  const auto config = temp.path() / "config";
  fs::create_directories(exe);
  fs::create_directories(config / "Dravinel" / "Varnok");
  // Both candidates exist, so only their order of preference can decide. Empty files are enough,
  // because being there is what counts and not the content.
  write_file(config / "Dravinel" / "Varnok" / "Varnok.ini", "");
  write_file(exe / "Varnok.ini", "");

  EXPECT_EQ(locate_settings_file(exe, config).ini_filename, exe / "Varnok.ini");
}

TEST(SettingsLocation, PerUserFolderIsCreated) {
  TempFolder temp;
  const auto exe = temp.path() / "bin";
  fs::create_directories(exe);
  // A folder named like the file does not count as a settings file.
  fs::create_directories(exe / "Varnok.ini");

  // The config folder does not exist yet, so the call has to create the whole chain of folders
  // below it.
  const auto location = locate_settings_file(exe, temp.path() / "config");
  EXPECT_EQ(location.ini_filename, temp.path() / "config" / "Dravinel" / "Varnok" / "Varnok.ini");
  EXPECT_TRUE(fs::is_directory(temp.path() / "config" / "Dravinel" / "Varnok"));
  EXPECT_FALSE(fs::exists(location.ini_filename)) << "locating must not create the file";
}

TEST(SettingsLocation, UnusableFolderFallsBackBesideTheExecutable) {
  TempFolder temp;
  const auto exe = temp.path() / "bin";
  fs::create_directories(exe);
  write_file(temp.path() / "not-a-folder", "");

  // Three parents that cannot serve: a plain file, below which no folder can be made, a relative
  // path and an empty one. Each must lead back to the folder of the executable.
  const fs::path parents[] = {temp.path() / "not-a-folder", "relative", ""};
  for (const auto& parent : parents) {
    EXPECT_EQ(locate_settings_file(exe, parent).ini_filename, exe / "Varnok.ini") << parent;
  }
  // A relative parent must be turned down before folders are made, or one would appear in the
  // current directory of the process.
  EXPECT_FALSE(fs::exists("relative"));
}

TEST(Settings, DefaultsForAnEmptyFile) {
  const auto s = read_settings(IniDocument::parse(""), "/home/u/");
  EXPECT_EQ(s.input_charset_select, CharsetIndex::Autodetect);
  EXPECT_EQ(s.output_charset_select, CharsetIndex::Utf8Bom);
  EXPECT_EQ(s.autofilenaming_charset_select, 0);
  EXPECT_FALSE(s.open_file_after_conversion_select);
  EXPECT_EQ(s.file_extensions, "txt;xml;c;h");
  // The folder ends with the platform's own separator. The cast is needed because path characters
  // are wide on Windows, where adding one to a std::string would not compile.
  const std::string documents =
      std::string("/home/u/Documents") + static_cast<char>(fs::path::preferred_separator);
  EXPECT_EQ(s.input_directory, documents);
  EXPECT_EQ(s.output_directory, documents);
  EXPECT_FALSE(s.include_subdirectories);
  EXPECT_FALSE(s.eformfiller_enabled);
  EXPECT_FALSE(s.whole_text_select);
  EXPECT_FALSE(s.strict_select);
  EXPECT_EQ(s.language, "");
}

// The whole-text keys read as the other check boxes' keys do: "1" is on.
TEST(Settings, WholeTextKeysReadLikeTheOtherBoxes) {
  struct Case {
    const char* text;
    bool whole_text;
    bool strict;
  };
  // The two keys are read independently: strict can be on while whole text is off. A missing key
  // is off, and so is "true", since it does not start with 1.
  const Case cases[] = {
      {"whole_text_select=1\nstrict_select=1\n", true, true},
      {"whole_text_select=1\n", true, false},
      {"whole_text_select=true\nstrict_select=0\n", false, false},
      {"strict_select=1\n", false, true},
  };
  for (const auto& c : cases) {
    const auto s = read_settings(IniDocument::parse(std::string("[Varnok]\n") + c.text), "/");
    EXPECT_EQ(s.whole_text_select, c.whole_text) << c.text;
    EXPECT_EQ(s.strict_select, c.strict) << c.text;
  }
}

TEST(Settings, CharsetsOutOfRangeFallBackToTheirDefaults) {
  struct Case {
    const char* input;
    const char* output;
    CharsetIndex expected_input;
    CharsetIndex expected_output;
  };
  // The usable numbers run from 0 to 7, so 8 is the first above them. Input and output fall back
  // separately: "3" with "x" keeps Dos771 for the input while the output gets Utf8Bom. For the
  // output, -1 is out of range too.
  const Case cases[] = {
      {"-1", "0", CharsetIndex::Autodetect, CharsetIndex::Ascii},
      {"7", "7", CharsetIndex::Utf8, CharsetIndex::Utf8},
      {"8", "8", CharsetIndex::Autodetect, CharsetIndex::Utf8Bom},
      {"-2", "-1", CharsetIndex::Autodetect, CharsetIndex::Utf8Bom},
      {"3", "x", CharsetIndex::Dos771, CharsetIndex::Utf8Bom},
  };
  for (const auto& c : cases) {
    const auto doc = IniDocument::parse(std::string("[Varnok]\ninput_charset_select=") + c.input +
                                        "\noutput_charset_select=" + c.output + "\n");
    const auto s = read_settings(doc, "/");
    EXPECT_EQ(s.input_charset_select, c.expected_input) << c.input;
    EXPECT_EQ(s.output_charset_select, c.expected_output) << c.output;
  }
}

TEST(Settings, ClosingWritesOnlyWhatDiffers) {
  struct Case {
    const char* before;
    ClosingValues values;
    const char* after;
  };
  ClosingValues output_utf8;
  output_utf8.output_charset_select = CharsetIndex::Utf8;
  // The values are matched to the members by position. A change in their order could swap the
  // neighbouring bools without a compiler error; the expected text below would then stop matching.
  ClosingValues all_changed{
      CharsetIndex::Win1257, CharsetIndex::Ascii, 1, true, "", true, true, true, "lt"};
  ClosingValues whole_text_off;
  // Differs from the default list only in case, so the comparison has to be case-sensitive to
  // notice it.
  ClosingValues capital_txt;
  capital_txt.file_extensions = "TXT;xml;c;h";
  // The line break is stored as a space, so the comparison must use the stored form. Compared raw,
  // the list would differ from "txt xml" at every closing and be written again each time.
  ClosingValues pasted_lines;
  pasted_lines.file_extensions = "txt\nxml";
  ClosingValues lithuanian;
  lithuanian.language = "lt";

  // A default-valued key is not added to a file that lacks it. An emptied extension list is still
  // written as "file_extensions=", because a missing key would bring the default list back at the
  // next start. A key that exists is changed in its place, and new ones follow behind it.
  const Case cases[] = {
      {"", ClosingValues{}, ""},
      {"[Varnok]\noutput_charset_select=6\n", ClosingValues{},
       "[Varnok]\noutput_charset_select=6\n"},
      {"", output_utf8, "[Varnok]\noutput_charset_select=7\n"},
      {"[Varnok]\nfile_extensions=\n", ClosingValues{}, "[Varnok]\nfile_extensions=txt;xml;c;h\n"},
      {"", capital_txt, "[Varnok]\nfile_extensions=TXT;xml;c;h\n"},
      {"[Varnok]\nfile_extensions=txt xml\n", pasted_lines, "[Varnok]\nfile_extensions=txt xml\n"},
      // New keys in the order closing writes them.
      {"", all_changed,
       "[Varnok]\ninput_charset_select=4\noutput_charset_select=0\n"
       "autofilenaming_charset_select=1\nopen_file_after_conversion_select=1\n"
       "file_extensions=\ninclude_subdirectories=1\nwhole_text_select=1\nstrict_select=1\n"
       "language=lt\n"},
      // "true" reads as false, so a ticked box writes "1" over it.
      {"[Varnok]\nopen_file_after_conversion_select=true\n", all_changed,
       "[Varnok]\nopen_file_after_conversion_select=1\ninput_charset_select=4\n"
       "output_charset_select=0\nautofilenaming_charset_select=1\n"
       "file_extensions=\ninclude_subdirectories=1\nwhole_text_select=1\nstrict_select=1\n"
       "language=lt\n"},
      // Switching whole text off again writes 0 over the 1.
      {"[Varnok]\nwhole_text_select=1\nstrict_select=1\n", whole_text_off,
       "[Varnok]\nwhole_text_select=0\nstrict_select=0\n"},
      // The language is kept as the user wrote it, and going back to the
      // system's (empty) is a change too.
      {"[Varnok]\nlanguage=lt\n", lithuanian, "[Varnok]\nlanguage=lt\n"},
      {"[Varnok]\nlanguage=lt\n", ClosingValues{}, "[Varnok]\nlanguage=\n"},
  };
  for (const auto& c : cases) {
    auto doc = IniDocument::parse(c.before);
    const bool changed = apply_changes(doc, c.values, kDefaultFileExtensions);
    EXPECT_EQ(doc.serialize(), c.after) << c.before;
    // The result must be true exactly when the text changed, so a caller can rely on it to tell
    // whether there is anything to write.
    EXPECT_EQ(changed, std::string(c.before) != c.after) << c.before;
  }
}

TEST(Settings, SavingTouchesTheFileOnlyWhenNeeded) {
  TempFolder temp;
  const auto file = temp.path() / "Varnok.ini";

  // A missing file reads as the defaults, and the default ClosingValues equal those, so there is
  // no difference to save.
  EXPECT_EQ(save_settings(file, ClosingValues{}, kDefaultFileExtensions), "");
  EXPECT_FALSE(fs::exists(file)) << "nothing changed, so no file";

  ClosingValues values;
  values.include_subdirectories = true;
  EXPECT_EQ(save_settings(file, values, kDefaultFileExtensions), "");
  EXPECT_EQ(read_file(file), "[Varnok]\ninclude_subdirectories=1\n");

  // Compared with what the file holds at close, not at start-up.
  write_file(file, "[Varnok]\ninclude_subdirectories=0\n[Mine]\nkeep=1\n");
  // The same values as in the save before are written again, because the file was edited to 0 in
  // between. The section added by hand stays.
  EXPECT_EQ(save_settings(file, values, kDefaultFileExtensions), "");
  EXPECT_EQ(read_file(file), "[Varnok]\ninclude_subdirectories=1\n[Mine]\nkeep=1\n");
}

TEST(Settings, SavingFailuresLoseNothing) {
  TempFolder temp;
  ClosingValues values;
  values.include_subdirectories = true;

  // A file that cannot be read is not replaced by one holding only our keys.
  const auto unreadable = temp.path() / "Varnok.ini";
  // A folder in the file's place makes reading fail for root as well, where permission bits would
  // not stop it.
  fs::create_directory(unreadable);
  EXPECT_NE(save_settings(unreadable, values, kDefaultFileExtensions), "");
  EXPECT_TRUE(fs::is_directory(unreadable));

  // Saving does not create the missing parent folder; that is left to locate_settings_file.
  EXPECT_NE(save_settings(temp.path() / "gone" / "Varnok.ini", values, kDefaultFileExtensions), "");
  EXPECT_FALSE(fs::exists(temp.path() / "gone"));
}

// POSIX permissions; Windows keeps access rights in lists of its own.
#ifndef _WIN32
TEST(Settings, FilesAndFoldersTheUserMayNotTouchKeepTheirContent) {
  TempFolder temp;
  const auto file = temp.path() / "Varnok.ini";
  const std::string old = "[Varnok]\noutput_charset_select=3\n";
  // Errors are compared as whole messages, so a failure for some other reason does not pass as the
  // expected one.
  const std::string denied = std::make_error_code(std::errc::permission_denied).message();
  ClosingValues values;
  values.output_charset_select = CharsetIndex::Utf8;
  const bool ran = test::run_unprivileged(temp.path(), [&] {
    // Written inside the body so that the unprivileged user owns the file and may change its
    // permissions.
    write_file(file, old);
    // Unreadable: the defaults and the reason; closing leaves it alone.
    fs::permissions(file, fs::perms::none);
    const auto read = read_ini_file(file);
    EXPECT_EQ(read.error, denied);
    EXPECT_EQ(read_settings(read.document, "/home/u/").output_charset_select,
              CharsetIndex::Utf8Bom);
    EXPECT_EQ(save_settings(file, values, kDefaultFileExtensions), denied);
    // Access has to come back before the content can be compared; without it read_file would
    // return an empty string.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(read_file(file), old);

    // Readable, in a folder the user may not write to: no replacement can be
    // made there, so the file stays whole and nothing is left beside it.
    fs::permissions(temp.path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(save_settings(file, values, kDefaultFileExtensions), denied);
    // Write access is needed again so that the folder's content can be removed at the end of the
    // test.
    fs::permissions(temp.path(), fs::perms::owner_all);
    EXPECT_EQ(read_file(file), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);
  });
  if (!ran) {
    GTEST_SKIP() << test::kNoUnprivilegedUser;
  }
}
#endif

}  // namespace
}  // namespace varnok::settings
