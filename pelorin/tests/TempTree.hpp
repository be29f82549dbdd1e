// A temporary directory tree for file tests, and running a check as a user
// without root's right to ignore permissions.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TempTree {

class Tree {
public:
  Tree() {
    const char *tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/pelorin-test-XXXXXX";
    if (!::mkdtemp(templ.data()))
      throw std::runtime_error("mkdtemp failed");
    root_ = templ;
    // Other users (the unprivileged child) may enter it.
    ::chmod(root_.c_str(), 0755);
  }
  Tree(const Tree &) = delete;
  Tree &operator=(const Tree &) = delete;
  ~Tree() {
    std::error_code ec;
    // Directories made read-only or unreadable by a test must be opened up
    // before they can be emptied.
    for (auto it = std::filesystem::recursive_directory_iterator(
             root_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->is_directory(ec) && !it->is_symlink(ec))
        ::chmod(it->path().c_str(), 0755);
    ::chmod(root_.c_str(), 0755);
    std::filesystem::remove_all(root_, ec);
  }

  const std::string &root() const { return root_; }
  std::string path(const std::string &rel) const { return root_ + "/" + rel; }

  void write(const std::string &rel, const std::string &bytes) const {
    std::ofstream out(path(rel), std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
      throw std::runtime_error("cannot write " + rel);
  }
  std::string read(const std::string &rel) const {
    std::ifstream in(path(rel), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void mkdir(const std::string &rel, mode_t mode = 0755) const {
    if (::mkdir(path(rel).c_str(), mode) != 0 || ::chmod(path(rel).c_str(), mode) != 0)
      throw std::runtime_error("cannot make " + rel);
  }
  void symlink(const std::string &target, const std::string &rel) const {
    if (::symlink(target.c_str(), path(rel).c_str()) != 0)
      throw std::runtime_error("cannot link " + rel);
  }
  void chmod(const std::string &rel, mode_t mode) const { ::chmod(path(rel).c_str(), mode); }
  void chownToNobody(const std::string &rel) const {
    if (::geteuid() == 0 && ::chown(path(rel).c_str(), nobody, nobody) != 0)
      throw std::runtime_error("cannot chown " + rel);
  }
  mode_t mode(const std::string &rel) const {
    struct stat st {};
    ::stat(path(rel).c_str(), &st);
    return st.st_mode & 07777;
  }
  bool isSymlink(const std::string &rel) const {
    struct stat st {};
    return ::lstat(path(rel).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }
  bool exists(const std::string &rel) const {
    struct stat st {};
    return ::lstat(path(rel).c_str(), &st) == 0;
  }
  // The number of entries in the directory rel ("" for the root).
  std::size_t entries(const std::string &rel = "") const {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto &e :
         std::filesystem::directory_iterator(rel.empty() ? root_ : path(rel)))
      ++n;
    return n;
  }

  static constexpr uid_t nobody = 65534;

private:
  std::string root_;
};

// Runs check in a child process that, when this process is root, first
// becomes the unprivileged user nobody, so permission bits apply to it.
// The child's verdict is check's result (true: passed). Only the child runs
// check; it must not touch gtest.
inline bool inUnprivilegedChild(const std::function<bool()> &check) {
  const pid_t pid = ::fork();
  if (pid < 0)
    return false;
  if (pid == 0) {
    if (::geteuid() == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(Tree::nobody) != 0 ||
          ::setuid(Tree::nobody) != 0)
        ::_exit(3);
    }
    bool ok = false;
    try {
      ok = check();
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace TempTree
