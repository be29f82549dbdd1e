// The file behaviours of the input context: useFile reads the file's lines
// and closes only the file it opened; useFileHandle leaves its handle open;
// a file that cannot be opened fails the run before anything else. Whether a
// descriptor is open is asked of the system (fcntl).
#include <System/Console/Pelorin/InputT.hpp>

#include <System/Console/Pelorin/Backend/Handle.hpp>
#include <System/Console/Pelorin/Term.hpp>

#include "TempTree.hpp"

#include <Kiln/Exception.hpp>
#include <Kiln/Utf8.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace InputtFileTest {

namespace {

namespace I = System::Console::Pelorin::InputT;
namespace T = System::Console::Pelorin::Term;
namespace Hd = System::Console::Pelorin::Backend::Handle;

// F_GETFD only reads the descriptor's flags, so asking changes nothing; it fails when the number
// is not an open descriptor.
bool isOpen(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

// Checking for EBADF separates a closed descriptor from any other failure of the call.
bool isClosed(int fd) {
  return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF;
}

// The descriptors of this process open on path.
std::vector<int> descriptorsOn(const std::string &path) {
  std::vector<int> fds;
  DIR *d = ::opendir("/proc/self/fd");
  if (d == nullptr)
    return fds;
  while (const dirent *e = ::readdir(d)) {
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    char target[PATH_MAX];
    // readlink does not terminate what it writes, so the string is built from the returned length.
    // The entries for the directory itself and its parent are not links; readlink fails on them,
    // which keeps them away from std::stoi.
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    if (n > 0 && std::string(target, std::size_t(n)) == path)
      fds.push_back(std::stoi(e->d_name));
  }
  ::closedir(d);
  return fds;
}

// The lines of a file-style run, read through its back end.
std::vector<std::string> readAll(const I::InputT &in) {
  // Works only for a file-style run: std::get throws if the back end holds terminal operations
  // instead.
  const T::FileOps &ops = std::get<T::FileOps>(I::runTermOf(in).termOps);
  std::vector<std::string> out;
  // An empty optional marks the end of the input. An empty line is still a value, so it would not
  // end the loop.
  while (const std::optional<Kiln::Text> l = ops.getLocaleLine())
    out.push_back(Kiln::toUtf8(*l));
  return out;
}

I::Settings withHistory(const TempTree::Tree &tree) {
  I::Settings s;
  s.historyFile = Kiln::decodeUtf8(tree.path("history"));
  return s;
}

TEST(InputTFile, UseFileReadsTheFileAndClosesItButNotStandardOutput) {
  TempTree::Tree tree;
  tree.write("input", "first\nsecond\n");
  const std::string input = tree.path("input");
  std::vector<int> fds;
  const std::vector<std::string> read =
      I::runInputTBehavior(I::useFile(Kiln::decodeUtf8(input)), I::Settings{}, [&](I::InputT &in) {
        EXPECT_FALSE(I::haveTerminalUI(in));
        // The descriptor number is known only while the file is open, so it is noted inside the
        // run and checked after it.
        fds = descriptorsOn(input);
        return readAll(in);
      });
  EXPECT_EQ(read, (std::vector<std::string>{"first", "second"}));
  // Finding exactly one descriptor during the run also shows that the lookup by path works, which
  // gives the empty result below its meaning.
  ASSERT_EQ(fds.size(), 1u);
  EXPECT_TRUE(isClosed(fds[0]));
  EXPECT_TRUE(descriptorsOn(input).empty());
  EXPECT_TRUE(isOpen(STDOUT_FILENO));
}

TEST(InputTFile, UseFileClosesTheFileWhenTheRunRaises) {
  TempTree::Tree tree;
  tree.write("input", "x\n");
  const std::string input = tree.path("input");
  EXPECT_THROW(I::runInputTBehavior(I::useFile(Kiln::decodeUtf8(input)), I::Settings{},
                                    [&](I::InputT &) {
                                      // Shows that the file was open when the exception was
                                      // raised, so the check after the run is about closing and
                                      // not about a file never opened.
                                      EXPECT_EQ(descriptorsOn(input).size(), 1u);
                                      throw Kiln::userError("stop");
                                    }),
               Kiln::IOError);
  EXPECT_TRUE(descriptorsOn(input).empty());
  EXPECT_TRUE(isOpen(STDOUT_FILENO));
}

TEST(InputTFile, UseFileHandleLeavesTheHandleOpen) {
  TempTree::Tree tree;
  tree.write("input", "only\n");
  const int fd = ::open(tree.path("input").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // From here on the descriptor is closed through the handle; hClose at the end of the test closes
  // fd with it.
  const Hd::Handle h = Hd::fdToHandle(fd, Hd::IOMode::ReadMode, "input", true);
  const std::vector<std::string> read = I::runInputTBehavior(
      I::useFileHandle(h), I::Settings{}, [&](I::InputT &in) { return readAll(in); });
  EXPECT_EQ(read, (std::vector<std::string>{"only"}));
  // Both levels are checked: the system still has the descriptor open, and the handle has not been
  // marked closed. The run leaves the closing to the caller, so the test does it itself.
  EXPECT_TRUE(isOpen(fd));
  EXPECT_FALSE(Hd::hIsClosed(h));
  EXPECT_TRUE(isOpen(STDOUT_FILENO));
  Hd::hClose(h);
  EXPECT_TRUE(isClosed(fd));
}

TEST(InputTFile, AFileThatCannotBeOpenedFailsTheRunNamingIt) {
  TempTree::Tree tree;
  tree.mkdir("dir");
  tree.write("history", "kept\n");
  // The two names fail differently: one does not exist, while a directory can be opened read-only
  // by open(2) on Linux, so its refusal cannot rest on that call failing.
  for (const std::string name : {"missing", "dir"}) {
    const std::string path = tree.path(name);
    bool ran = false;
    try {
      I::runInputTBehavior(I::useFile(Kiln::decodeUtf8(path)), withHistory(tree),
                           [&](I::InputT &) { ran = true; });
      ADD_FAILURE() << name << " opened";
    } catch (const Kiln::IOError &e) {
      EXPECT_EQ(e.filename, path) << name;
      EXPECT_NE(e.showsPrec(0).find(path), std::string::npos) << e.showsPrec(0);
    }
    EXPECT_FALSE(ran) << name;
    // The settings name an existing history file, which must come through with its contents intact
    // even though the run failed.
    EXPECT_EQ(tree.read("history"), "kept\n") << name;
  }
  EXPECT_TRUE(isOpen(STDOUT_FILENO));
}

} // namespace

} // namespace InputtFileTest
