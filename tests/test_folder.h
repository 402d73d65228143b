// A fresh folder for one test. The name carries the test's name and a random
// part, so runs of the same tests side by side never share a folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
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

}  // namespace varnok::test
