// Runs part of a test where file permissions apply. Root reads and writes
// everything, and CI runs as root, so a test of an unreadable file or folder
// would prove nothing there: as root, the part runs in a child process that
// has become the unprivileged user "nobody".
//
//   if (!test::run_unprivileged(dir, [&] { ...make, lock, check... })) {
//     GTEST_SKIP() << test::kNoUnprivilegedUser;
//   }
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <vector>

#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace varnok::test {

inline constexpr const char* kNoUnprivilegedUser =
    "running as root, and this machine allows no switch to an unprivileged user";

// Runs `body` where permissions apply and returns true; returns false, having
// run nothing, when that is impossible here. Not running as root, the body
// runs in this process. As root, `folder` and everything in it are first
// handed to "nobody", so the body can make and lock its own files there; the
// body then runs in a child process as that user, its failures are reported
// as usual and make the test fail here too. The body must not depend on
// changes it makes to this process's memory.
inline bool run_unprivileged(const std::filesystem::path& folder,
                             const std::function<void()>& body) {
#ifdef _WIN32
  (void)folder;
  body();
  return true;
#else
  if (::geteuid() != 0) {
    body();
    return true;
  }
  const passwd* user = ::getpwnam("nobody");
  if (user == nullptr || user->pw_uid == 0) {
    return false;
  }
  const uid_t uid = user->pw_uid;
  const gid_t gid = user->pw_gid;
  namespace fs = std::filesystem;
  if (::chown(folder.c_str(), uid, gid) != 0) {
    return false;
  }
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (::lchown(entry.path().c_str(), uid, gid) != 0) {
      return false;
    }
  }

  // Whatever is buffered now would otherwise be written twice.
  std::cout.flush();
  std::fflush(nullptr);
  constexpr int kCannotSwitch = 77;
  const pid_t child = ::fork();
  if (child < 0) {
    return false;
  }
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 ||
        ::geteuid() == 0) {
      ::_exit(kCannotSwitch);
    }
    const bool failed_before = ::testing::Test::HasFailure();
    body();
    const bool failed = ::testing::Test::HasFailure() && !failed_before;
    std::cout.flush();
    std::fflush(nullptr);
    // No destructors or exit handlers: they belong to the parent.
    ::_exit(failed ? 1 : 0);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      return false;
    }
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotSwitch) {
    return false;
  }
  const bool passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  EXPECT_TRUE(passed) << "the part run as \"nobody\" failed; its failures are printed above";
  return true;
#endif
}

#ifndef _WIN32
// The same in this process, for the window's tests: a fork of a process that
// runs Qt's threads can hang in the child. While it lives, files are accessed
// as nobody (user and group, without root's groups) where the process runs as
// root; otherwise it changes nothing. Only the effective ids change, so root
// comes back at the end.
//
//   { const test::Unprivileged nobody; ...act on locked files... }
class Unprivileged {
 public:
  Unprivileged() {
    if (::geteuid() != 0) {
      return;
    }
    const passwd* user = ::getpwnam("nobody");
    if (user == nullptr || user->pw_uid == 0) {
      ADD_FAILURE() << kNoUnprivilegedUser;
      return;
    }
    groups_.resize(static_cast<std::size_t>(::getgroups(0, nullptr)));
    groups_.resize(
        static_cast<std::size_t>(::getgroups(static_cast<int>(groups_.size()), groups_.data())));
    group_ = ::getegid();
    dropped_ = ::setgroups(0, nullptr) == 0 && ::setegid(user->pw_gid) == 0 &&
               ::seteuid(user->pw_uid) == 0;
    EXPECT_TRUE(dropped_) << "cannot act as nobody";
  }
  ~Unprivileged() {
    if (dropped_) {
      EXPECT_EQ(::seteuid(0), 0);
      EXPECT_EQ(::setegid(group_), 0);
      EXPECT_EQ(::setgroups(groups_.size(), groups_.data()), 0);
    }
  }
  Unprivileged(const Unprivileged&) = delete;
  Unprivileged& operator=(const Unprivileged&) = delete;

 private:
  bool dropped_ = false;
  gid_t group_ = 0;
  std::vector<gid_t> groups_;
};
#endif

}  // namespace varnok::test
