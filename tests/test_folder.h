// A fresh folder for one test. The name carries the test's name and a random
// part, so runs of the same tests side by side never share a folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

namespace varnok::test {

inline std::filesystem::path fresh_test_folder(std::string_view prefix) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::random_device random;
  const auto dir = std::filesystem::temp_directory_path() /
                   (std::string(prefix) + "-" + info->test_suite_name() + "-" + info->name() + "-" +
                    std::to_string(random()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// A test with a fresh folder of its own, removed afterwards, and the file
// helpers every such test needs.
class FolderTest : public ::testing::Test {
 protected:
  explicit FolderTest(std::string_view prefix) : prefix_(prefix) {}
  void SetUp() override { dir_ = fresh_test_folder(prefix_); }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path write(const std::string& name, const std::string& bytes) const {
    const auto p = dir_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  static std::string read(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }

  std::filesystem::path dir_;

 private:
  std::string prefix_;
};

}  // namespace varnok::test
