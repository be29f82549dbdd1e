// File-name completion over a temporary directory tree.
#include <System/Console/Pelorin/Completion.hpp>

#include "TempTree.hpp"

#include <Kiln/Encoding.hpp>
#include <Kiln/Exception.hpp>
#include <Kiln/System.hpp>
#include <Kiln/Utf8.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace CompletionFilesTest {

namespace {

using namespace System::Console::Pelorin::Completion;

// Runs the test body in another working directory and restores the old one.
class InDirectory {
public:
  // The old directory is recorded before chdir. If chdir fails the constructor throws, the
  // destructor does not run, and the process is still where it was.
  explicit InDirectory(const std::string &dir) : old_(Kiln::decodeFS(currentDir())) {
    if (::chdir(dir.c_str()) != 0)
      throw std::runtime_error("chdir failed");
  }
  InDirectory(const InDirectory &) = delete;
  InDirectory &operator=(const InDirectory &) = delete;
  ~InDirectory() {
    // A destructor must not throw, and carrying on in the wrong directory would spoil the relative
    // paths of later tests, so a failed return ends the process.
    if (::chdir(Kiln::encodeFS(old_).c_str()) != 0)
      std::abort();
  }

private:
  static std::string currentDir() {
    char buf[4096];
    // If getcwd fails, for example because the path does not fit the buffer, "/" is remembered and
    // becomes the directory to return to.
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string("/");
  }
  std::u32string old_;
};

// Sets an environment variable for the length of a scope.
class WithEnv {
public:
  // The old value is copied into a string because the pointer from getenv may become invalid once
  // setenv runs. The name is kept as a pointer and must outlive this object, as a string literal
  // does.
  WithEnv(const char *name, const std::string &value) : name_(name) {
    if (const char *v = std::getenv(name))
      old_ = v;
    ::setenv(name, value.c_str(), 1);
  }
  WithEnv(const WithEnv &) = delete;
  WithEnv &operator=(const WithEnv &) = delete;
  ~WithEnv() {
    // The optional tells a variable that was unset from one that was set to an empty text, so each
    // is put back the way it was.
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

private:
  const char *name_;
  std::optional<std::string> old_;
};

std::u32string t(const std::string &s) {
  return Kiln::fromUtf8(s);
}

// The candidates as "replacement|display|finished" texts, sorted (the
// directory's order is checked separately).
std::vector<std::string> described(const CompletionList &cs) {
  std::vector<std::string> out;
  for (const Completion &c : cs)
    out.push_back(Kiln::toUtf8(c.replacement) + "|" + Kiln::toUtf8(c.display) + "|" +
                  (c.isFinished ? "F" : "U"));
  // Sorting lets tests compare with fixed lists, since a directory gives its names in no
  // particular order.
  std::sort(out.begin(), out.end());
  return out;
}

// A small tree: src/main.c, src/make/, src/Main.h, .hidden, top.txt,
// dirlink -> src, loop -> loop, "my file".
class Files : public testing::Test {
protected:
  // The test framework builds a new fixture for each test, so names one test adds to the tree are
  // not seen by another. The link targets are relative and resolve inside the tree wherever its
  // root is.
  void SetUp() override {
    tree.mkdir("src");
    tree.write("src/main.c", "");
    tree.mkdir("src/make");
    tree.write("src/Main.h", "");
    tree.write(".hidden", "");
    tree.write("top.txt", "");
    tree.symlink("src", "dirlink");
    tree.symlink("loop", "loop");
    tree.write("my file", "");
  }
  TempTree::Tree tree;
};

TEST_F(Files, PartialPathsGiveTheMatchingNames) {
  const std::string r = tree.root();
  // The part up to the last slash is kept as typed in the replacement, even a double slash, while
  // the display is just the last name. Case matters, so "ma" does not bring up Main.h. A missing
  // directory, or a file used as one, gives an empty list and no exception.
  const struct {
    std::string path;
    std::vector<std::string> expect;
  } rows[] = {
      {r + "/src/ma", {r + "/src/main.c|main.c|F", r + "/src/make/|make|U"}},
      {r + "/src/M", {r + "/src/Main.h|Main.h|F"}},
      {r + "/src/x", {}},
      {r + "/nosuchdir/x", {}},
      {r + "/top.txt/x", {}},
      {r + "/dirlink/mak", {r + "/dirlink/make/|make|U"}},
      {r + "/dir", {r + "/dirlink/|dirlink|U"}},
      // A link whose test fails (a loop) counts as a file.
      {r + "/lo", {r + "/loop|loop|F"}},
      {r + "/.h", {r + "/.hidden|.hidden|F"}},
      {r + "//src/main", {r + "//src/main.c|main.c|F"}},
  };
  for (const auto &row : rows)
    EXPECT_EQ(described(listFiles(t(row.path))), row.expect) << row.path;
}

TEST_F(Files, EmptyPathListsTheWorkingDirectoryWithBareNames) {
  // This guard is local to the test body, so the process leaves the tree before the fixture that
  // owns it is destroyed.
  InDirectory here(tree.root());
  // An empty name matches everything, hidden files included, but "." and ".." are not offered.
  EXPECT_EQ(described(listFiles(U"")),
            (std::vector<std::string>{".hidden|.hidden|F", "dirlink/|dirlink|U", "loop|loop|F",
                                      "my file|my file|F", "src/|src|U", "top.txt|top.txt|F"}));
  EXPECT_EQ(described(listFiles(U"src/ma")),
            (std::vector<std::string>{"src/main.c|main.c|F", "src/make/|make|U"}));
  EXPECT_EQ(described(listFiles(U"./t")), (std::vector<std::string>{"./top.txt|top.txt|F"}));
}

TEST_F(Files, OrderIsTheDirectoryListingOrder) {
  // Enough long names to fill several of the list's storage chunks; every
  // seventh a directory.
  const std::string pad(40, 'x');
  for (int i = 0; i < 5000; ++i) {
    const std::string name = "src/f" + std::to_string(i) + pad;
    if (i % 7 == 0)
      tree.mkdir(name);
    else
      tree.write(name, "");
  }
  std::vector<Completion> listed;
  // The expected list is built from a plain listing of the same unchanged directory, so it carries
  // that order. The filter on "f" drops main.c, make and Main.h, which the fixture put there.
  for (const std::string &n : Kiln::listDirectory(tree.path("src")))
    if (n.starts_with("f")) {
      const bool dir = Kiln::doesDirectoryExist(tree.path("src/" + n));
      // A directory's slash goes into the replacement and not into the display, and it leaves the
      // candidate unfinished.
      listed.push_back(
          Completion{t(tree.path("src/" + n)) + (dir ? U"/" : U""), Kiln::decodeFS(n), !dir});
    }
  const CompletionList got = listFiles(t(tree.path("src/f")));
  EXPECT_EQ(std::vector<Completion>(got), listed);
  // Reading every replacement or display in turn gives the same texts.
  std::vector<std::u32string> replacements, displays;
  got.forEachReplacement([&](std::size_t i, Kiln::TextView r) {
    // The index passed to the callback must count up from 0 without gaps, which the number of
    // texts collected so far checks.
    EXPECT_EQ(i, replacements.size());
    // The view is copied into a string of its own, so the texts can be compared after the walk is
    // over.
    replacements.emplace_back(r);
  });
  got.forEachDisplay([&](std::size_t, Kiln::TextView d) { displays.emplace_back(d); });
  ASSERT_EQ(replacements.size(), listed.size());
  for (std::size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(replacements[i], listed[i].replacement);
    EXPECT_EQ(displays[i], listed[i].display);
  }
}

TEST_F(Files, TildeSlashReadsTheHomeDirectoryAndStaysTyped) {
  // HOME points to src, so "~/ma" finds main.c and make there, yet the replacement still begins
  // with "~/" and not with the path of the home directory.
  WithEnv home("HOME", tree.path("src"));
  EXPECT_EQ(described(listFiles(U"~/ma")),
            (std::vector<std::string>{"~/main.c|main.c|F", "~/make/|make|U"}));
  // '~name/' and a '~' without a slash are ordinary names below the working
  // directory.
  tree.mkdir("~other");
  tree.write("~other/xyz", "");
  tree.write("~x", "");
  InDirectory here(tree.root());
  // HOME is still set to src here, so finding xyz shows that "~other" was looked up in the working
  // directory.
  EXPECT_EQ(described(listFiles(U"~other/x")), (std::vector<std::string>{"~other/xyz|xyz|F"}));
  EXPECT_EQ(described(listFiles(U"~")), (std::vector<std::string>{"~other/|~other|U", "~x|~x|F"}));
}

TEST_F(Files, NameThatIsNotUtf8CompletesToItsOwnBytes) {
  tree.write("n\xFF\xFE", "");
  const std::vector<Completion> got = listFiles(t(tree.path("n")));
  ASSERT_EQ(got.size(), 1u);
  // The bytes FF and FE are not valid UTF-8, so the comparison is made on the encoded file name,
  // which has to give back exactly the bytes on disk.
  EXPECT_EQ(Kiln::encodeFS(got[0].replacement), tree.path("n\xFF\xFE"));
  EXPECT_EQ(Kiln::encodeFS(got[0].display), "n\xFF\xFE");
}

TEST_F(Files, UnlistableDirectoryOffersNothing) {
  tree.mkdir("locked", 0311); // may be entered, not listed
  tree.write("locked/xyz", "");
  const std::u32string p = t(tree.path("locked/x"));
  // Permission bits do not hold back root, so the check runs in a child without privileges. It
  // returns one bool, which covers both the refused listing and the empty results.
  EXPECT_TRUE(TempTree::inUnprivilegedChild([&] {
    // Listing it fails for this user; completing in it does not.
    bool listingFails = false;
    try {
      Kiln::listDirectory(tree.path("locked"));
    } catch (const Kiln::IOError &e) {
      // The refusal must be EACCES, which shows that the directory's mode is what stops the
      // listing and not, say, a missing path.
      listingFails = e.errnum == EACCES;
    }
    // completeFilename takes the text before the cursor reversed, with the nearest character
    // first.
    const std::u32string left(p.rbegin(), p.rend());
    return listingFails && listFiles(p).empty() && completeFilename(left, U"").second.empty();
  }));
  // A directory that cannot even be examined gives nothing.
  tree.mkdir("closed", 0700);
  tree.mkdir("closed/inner");
  const std::u32string q = t(tree.path("closed/inner/x"));
  EXPECT_TRUE(TempTree::inUnprivilegedChild([&] { return listFiles(q).empty(); }));
}

TEST_F(Files, CompleteFilenameEscapesAndQuotes) {
  InDirectory here(tree.root());
  // The text is reversed on the way in and the part left over is reversed back, so the rows below
  // read in typing order: what stays on the line, then the candidates.
  const auto ask = [](const std::u32string &left) {
    std::u32string rev(left.rbegin(), left.rend());
    CompletionResult r = completeFilename(rev, U"");
    return std::pair{std::u32string(r.first.rbegin(), r.first.rend()), described(r.second)};
  };
  EXPECT_EQ(ask(U"cat src/ma"),
            (std::pair{std::u32string(U"cat "),
                       std::vector<std::string>{"src/main.c|main.c|F", "src/make/|make|U"}}));
  // A space in an unquoted name is escaped with a backslash in the replacement, otherwise it would
  // split the name into two words. The display keeps the plain name.
  EXPECT_EQ(ask(U"cat my"),
            (std::pair{std::u32string(U"cat "), std::vector<std::string>{"my\\ file|my file|F"}}));
  EXPECT_EQ(ask(U"cat my\\ f"),
            (std::pair{std::u32string(U"cat "), std::vector<std::string>{"my\\ file|my file|F"}}));
  // Inside an open quote the space needs no escape. The replacement uses double quotes even though
  // a single one was typed, and a finished name gets its closing quote.
  EXPECT_EQ(ask(U"cat 'my f"), (std::pair{std::u32string(U"cat "),
                                          std::vector<std::string>{"\"my file\"|my file|F"}}));
  // A directory is unfinished, so the quote stays open for the rest of the path.
  EXPECT_EQ(ask(U"x=\"sr"),
            (std::pair{std::u32string(U"x="), std::vector<std::string>{"\"src/|src|U"}}));
  // The word also starts after ">", so a redirection target completes without a space before it.
  EXPECT_EQ(ask(U"a>to"),
            (std::pair{std::u32string(U"a>"), std::vector<std::string>{"top.txt|top.txt|F"}}));
}

} // namespace

} // namespace CompletionFilesTest
