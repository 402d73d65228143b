// varnok-cli batch: a directory tree converted into a mirrored output tree.
#pragma once

#include <CLI/CLI.hpp>

#include <cstddef>
#include <ostream>
#include <string>

#include "cli/cli.h"

namespace varnok::cli {

struct BatchArguments {
  std::string from = "auto";
  std::string to;
  std::string extensions = "txt;xml;c;h";
  bool extensions_given = false;  // typed, not the default
  bool recursive = false;
  bool stay_inside = false;  // follow no link to a folder outside the input directory
  bool letters_only = false;
  bool strict = false;
  bool no_repair = false;
  bool no_mixtures = false;
  bool dry_run = false;  // list what would happen to each file, write nothing
  bool verbose = false;  // one line per file
  std::string input_directory;
  std::string output_directory;
  bool quiet = false;    // no progress and no summary, only errors
  std::size_t jobs = 0;  // files converted at the same time; 0: one per core
};

// Adds the subcommand to app; parsing fills `arguments`, which must outlive it.
CLI::App* add_batch_command(CLI::App& app, BatchArguments& arguments);

// Runs a parsed batch command. With show_progress a line on err, rewritten in
// place, shows the item and file being converted. `stop`, when set, ends the
// run: files under way are rolled back and a line says where it stopped.
int run_batch_command(const BatchArguments& arguments, std::ostream& out, std::ostream& err,
                      bool show_progress, const StopRequest* stop = nullptr);

}  // namespace varnok::cli
