// What the subcommands share: charset arguments, names in messages and the
// wording of a failed conversion.
#pragma once

#include <CLI/CLI.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "cli/cli.h"
#include "engine/io/file_convert.h"

namespace varnok::cli {

// The name that stands for standard input or output.
inline constexpr const char* kStandardStream = "-";

// Accepts charset names and aliases of either mode in any letter case;
// "auto" only where allow_auto.
class CharsetValidator : public CLI::Validator {
 public:
  explicit CharsetValidator(bool allow_auto);
};

// Adds --letters-only, and --strict and --no-repair where their flags are
// given; returns the --letters-only option.
CLI::Option* add_mode_flags(CLI::App& command, bool& letters_only, bool* strict,
                            bool* no_repair = nullptr, bool* no_mixtures = nullptr);

// False, with a usage message on err, for a name the letter rules do not know
// (an exact code page such as cp772 is known only as part of its family).
[[nodiscard]] bool check_letters_only_name(const std::string& name, std::ostream& err);

// Refuses an empty argument, such as a directory given as "".
class NonEmptyValidator : public CLI::Validator {
 public:
  NonEmptyValidator();
};

// Whether a name holds a control character or bytes that are not UTF-8,
// which a message shows escaped.
[[nodiscard]] bool needs_escapes(std::string_view name);

// A name with C escapes for line breaks, tabs, other control characters and
// bytes that are not UTF-8 (\xNN), and for '"' and '\\'.
//   escaped("a\nb\xFF") == "a\\nb\\xff"
[[nodiscard]] std::string escaped(std::string_view name);

// A name in double quotes, as messages show it; escaped() when it needs
// escapes, else as it is.
//   quoted("a.txt") == "\"a.txt\"", quoted("a\nb") == "\"a\\nb\""
[[nodiscard]] std::string quoted(const std::string& name);

// The file a UTF-8 argument names. On Windows the name is taken as UTF-8
// (not the ANSI code page) and made an extended-length path, so names of
// any script and paths longer than 260 characters work; elsewhere the bytes
// are the name.
[[nodiscard]] std::filesystem::path file_path(const std::string& name);

// A path as messages show it: UTF-8 on Windows, the stored bytes elsewhere.
[[nodiscard]] std::string display_name(const std::filesystem::path& path);

// The system's reason for a failure as UTF-8. On Windows the system gives
// it in the user's language, which the ANSI code page may not hold.
[[nodiscard]] std::string reason_text(const std::error_code& ec);

#ifndef _WIN32
// Fills `buffer` from the file open as `fd` (a pipe, a device), fewer bytes
// only at its end; waits for data without blocking in read(), so that
// once `stop` is set (by a signal handler, on whichever thread) the wait
// ends with std::errc::operation_canceled.
std::size_t read_waiting(int fd, std::span<std::uint8_t> buffer, const std::atomic<bool>* stop,
                         std::error_code& error);
// As read_waiting(), but gives what one read() finds once there is any.
std::size_t read_available(int fd, std::span<std::uint8_t> buffer, const std::atomic<bool>* stop,
                           std::error_code& error);
#endif

// After a letters-only conversion that changed or dropped `count`
// characters other than the letters: one line saying how many, and that
// whole text keeps them. Nothing for 0.
void print_other_characters(std::ostream& out, std::int64_t count);

// The line saying that `stop` ended the command, with `where` after it
// ("Stopped by SIGINT" + where); gives the exit status for it.
int report_stopped(std::ostream& err, const StopRequest& stop, const std::string& where);

// Whether the failure of `r` is the stop's doing: a wait or a read it ended.
[[nodiscard]] bool stopped_by(const FileConversion& r, const StopRequest* stop);

// Where a stopped single conversion stopped, for report_stopped():
//   "; \"out.txt\" was not written (converting \"in.txt\")"
[[nodiscard]] std::string stopped_conversion_text(const std::string& input,
                                                  const std::string& output);

// One line on err naming the file that failed and the system's reason.
// One entry of the `charsets` list: "name (alias, alias)" and its label
// indented on the next line.
void print_charset_entry(std::ostream& out, std::string_view name,
                         std::span<const std::string_view> aliases, std::string_view label);

void print_failure(std::ostream& err, const FileConversion& r, const std::string& input,
                   const std::string& output);

}  // namespace varnok::cli
