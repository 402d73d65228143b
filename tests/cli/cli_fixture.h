// Running varnok-cli in-process on files in a fresh folder per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "tests/test_folder.h"

namespace varnok::cli {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

inline Outcome run_cli(const std::vector<std::string>& args, const std::string& stdin_bytes = {},
                       Terminal terminal = {}) {
  std::istringstream in(stdin_bytes);
  std::ostringstream out;
  std::ostringstream err;
  const int status = run(args, in, out, err, terminal);
  return {status, out.str(), err.str()};
}

// One argument of a shell command line, quoted for the system's shell.
inline std::string shell_quoted(const std::string& arg) {
#ifdef _WIN32
  return "\"" + arg + "\"";
#else
  return "'" + arg + "'";
#endif
}

// Runs a command line, written with shell_quoted() arguments, in the shell.
inline int run_shell(const std::string& command) {
#ifdef _WIN32
  // cmd /c drops the first and the last quote of the line; these are they.
  return std::system(("\"" + command + "\"").c_str());
#else
  return std::system(command.c_str());
#endif
}

#ifdef VARNOK_CLI_BINARY
inline std::string cli_binary() {
  return shell_quoted(fs::path(VARNOK_CLI_BINARY).make_preferred().string());
}
#endif

class Cli : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test::fresh_test_folder("varnok-cli"); }
  void TearDown() override { fs::remove_all(dir_); }
  // Writes a file below the test's folder, making its folders.
  std::string write(const std::string& name, const std::string& bytes) {
    fs::create_directories((dir_ / name).parent_path());
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }
  std::string read(const std::string& name) {
    std::ifstream f(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  std::string path(const std::string& name) { return (dir_ / name).string(); }
  fs::path dir_;
};

}  // namespace varnok::cli
