// The history file: reading byte fixtures, writing, the round trip, a write
// that fails leaving the old file as it was, files rewritten in place where
// replacing them would undo the user's set-up, and the temporary files of
// killed writers.
#include <System/Console/Pelorin/History.hpp>

#include "TempTree.hpp"

#include <Kiln/Show.hpp>
#include <Kiln/Utf8.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace HistoryFileTest {

namespace {

using namespace System::Console::Pelorin::History;
using Lines_ = std::vector<std::u32string>;

std::u32string text(const std::string &path) {
  return Kiln::fromUtf8(path);
}

History of(const Lines_ &lines) {
  return History{Lines::fromNewestFirst(lines), std::nullopt};
}

struct ReadCase {
  const char *name;
  std::string bytes;
  Lines_ lines;
};

class ReadTable : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadTable, BytesGiveLines) {
  const ReadCase &c = GetParam();
  TempTree::Tree tree;
  tree.write("h", c.bytes);
  const HistoryFile got = readHistoryFile(text(tree.path("h")));
  EXPECT_EQ(got.status, HistoryFileStatus::Read);
  EXPECT_EQ(Kiln::show(historyLines(got.history)), Kiln::show(c.lines));
  EXPECT_EQ(stifleAmount(got.history), std::nullopt);
  EXPECT_EQ(historyLines(readHistory(text(tree.path("h")))), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    HistoryFile, ReadTable,
    testing::Values(ReadCase{"NoFinalLineFeed", "b\na", {U"b", U"a"}}, ReadCase{"Empty", "", {}},
                    ReadCase{"OneLineFeed", "\n", {U""}},
                    ReadCase{"EmptyLineInside", "a\n\nb\n", {U"a", U"", U"b"}},
                    ReadCase{"BadByte", "x\xFFy\n", {U"x\uFFFDy"}},
                    ReadCase{"TruncatedSequence", "\xE2\x82z", {U"\uFFFD\uFFFDz"}},
                    ReadCase{"BadContinuation", "\xE2\x82\n", {U"\uFFFD\uFFFD"}},
                    ReadCase{"EncodedSurrogate", "\xED\xA0\x80", {U"\uFFFD\uFFFD\uFFFD"}},
                    ReadCase{"CrLf", "a\r\nb\r\n", {U"a\r", U"b\r"}},
                    ReadCase{"ByteOrderMark",
                             "\xEF\xBB\xBF"
                             "a\nb\n",
                             {U"\uFEFF"
                              U"a",
                              U"b"}},
                    ReadCase{"Nul", std::string("a\0b\n", 4), {std::u32string(U"a\0b", 3)}},
                    ReadCase{
                        "Multibyte", "h\xC3\xA9\n\xF0\x9F\x98\x80\n", {U"h\u00E9", U"\U0001F600"}}),
    [](const auto &row) { return std::string(row.param.name); });

// Long files go through the reader's sixteen-byte fast path: a sequence
// at every offset, around the chunk edges and next to line feeds, must give
// the lines that decoding the whole file would, and writing them back must
// give their encoding: a file with a bad sequence is never copied as it was.
TEST(HistoryFile, EverySequenceAtEveryOffsetOfALongFile) {
  TempTree::Tree tree;
  const std::string ascii = "git status\nls -la /tmp\nmake -j8 all\necho done\n";
  const std::string sequences[] = {"\xFF",         "\xC3\xA9", "\xE2\x82", "\xF0\x9F\x98\x80",
                                   "\xED\xA0\x80", "\xC0\xAF"};
  for (const std::string &seq : sequences) {
    for (std::size_t at = 0; at <= ascii.size(); ++at) {
      const std::string bytes = ascii.substr(0, at) + seq + ascii.substr(at);
      // The lines of the whole file decoded at once.
      Lines_ expected;
      std::u32string line;
      for (const char32_t c : Kiln::decodeUtf8Lossy(bytes)) {
        if (c == U'\n') {
          expected.push_back(line);
          line.clear();
        } else {
          line += c;
        }
      }
      if (!line.empty())
        expected.push_back(line);
      tree.write("h", bytes);
      const History h = readHistory(text(tree.path("h")));
      ASSERT_EQ(historyLines(h), expected) << seq << " at " << at;
      writeHistory(text(tree.path("out")), h);
      std::string rewritten;
      for (const std::u32string &l : expected)
        rewritten += Kiln::toUtf8(l) + "\n";
      EXPECT_EQ(tree.read("out"), rewritten) << seq << " at " << at;
    }
  }
}

struct WriteCase {
  const char *name;
  Lines_ lines;
  std::string bytes;
};

class WriteTable : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteTable, LinesGiveBytesAndComeBack) {
  const WriteCase &c = GetParam();
  TempTree::Tree tree;
  tree.write("h", "old content\n");
  writeHistory(text(tree.path("h")), of(c.lines));
  EXPECT_EQ(tree.read("h"), c.bytes);
  writeHistory(text(tree.path("new")), of(c.lines));
  EXPECT_EQ(tree.read("new"), c.bytes);
  // Nothing but the two files is left in the directory.
  EXPECT_EQ(tree.entries(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    HistoryFile, WriteTable,
    testing::Values(WriteCase{"Empty", {}, ""}, WriteCase{"TwoLines", {U"b", U"a"}, "b\na\n"},
                    WriteCase{"EmptyLines", {U"", U"x", U""}, "\nx\n\n"},
                    WriteCase{"CarriageReturn", {U"a\r"}, "a\r\n"},
                    WriteCase{"Unicode", {U"h\u00E9\U0001F600"}, "h\xC3\xA9\xF0\x9F\x98\x80\n"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(HistoryFile, RoundTripKeepsOrderAndSplitsEmbeddedLineFeeds) {
  TempTree::Tree tree;
  const std::u32string p = text(tree.path("h"));
  writeHistory(p, stifleHistory(1, of({U"b", U"a"})));
  // The limit cut the history to one line before writing.
  EXPECT_EQ(historyLines(readHistory(p)), (Lines_{U"b"}));
  writeHistory(p, of({U"b", U"a"}));
  EXPECT_EQ(historyLines(readHistory(p)), (Lines_{U"b", U"a"}));
  writeHistory(p, of({U"one\ntwo", U"three"}));
  EXPECT_EQ(historyLines(readHistory(p)), (Lines_{U"one", U"two", U"three"}));
  // CR LF lines are written back as they were read.
  tree.write("crlf", "x\r\ny\r\n");
  writeHistory(text(tree.path("crlf")), readHistory(text(tree.path("crlf"))));
  EXPECT_EQ(tree.read("crlf"), "x\r\ny\r\n");
}

TEST(HistoryFile, MissingDirectoryOrUnreadablePathsGiveAnEmptyHistory) {
  TempTree::Tree tree;
  tree.mkdir("dir");
  const struct {
    std::string path;
    HistoryFileStatus status;
  } rows[] = {
      {tree.path("missing"), HistoryFileStatus::Missing},
      {tree.path("nodir/h"), HistoryFileStatus::Missing},
      {tree.path("dir"), HistoryFileStatus::Unreadable},
      {std::string("bad\0path", 8), HistoryFileStatus::Unreadable},
  };
  for (const auto &row : rows) {
    const HistoryFile got = readHistoryFile(text(row.path));
    EXPECT_EQ(got.status, row.status) << row.path;
    EXPECT_EQ(got.history, emptyHistory) << row.path;
  }
}

TEST(HistoryFile, UnreadableFileIsToldFromAMissingOne) {
  TempTree::Tree tree;
  tree.write("secret", "a\nb\n");
  // Unreadable to its owner too, when the tests do not run as root.
  tree.chmod("secret", 0);
  const std::u32string p = text(tree.path("secret"));
  EXPECT_TRUE(TempTree::inUnprivilegedChild([&] {
    const HistoryFile got = readHistoryFile(p);
    return got.status == HistoryFileStatus::Unreadable && got.history == emptyHistory &&
           readHistory(p) == emptyHistory;
  }));
}

TEST(HistoryFile, WritingAnEmptyHistoryEmptiesOrCreates) {
  TempTree::Tree tree;
  tree.write("h", "a\n");
  writeHistory(text(tree.path("h")), emptyHistory);
  EXPECT_EQ(tree.read("h"), "");
  writeHistory(text(tree.path("fresh")), emptyHistory);
  EXPECT_TRUE(tree.exists("fresh"));
  EXPECT_EQ(tree.read("fresh"), "");
}

TEST(HistoryFile, WritingIntoAMissingDirectoryCreatesNothing) {
  TempTree::Tree tree;
  writeHistory(text(tree.path("nodir/h")), of({U"a"}));
  EXPECT_FALSE(tree.exists("nodir"));
  EXPECT_EQ(tree.entries(), 0u);
}

TEST(HistoryFile, UnencodableLineLeavesTheOldFile) {
  TempTree::Tree tree;
  tree.write("h", "old\n");
  writeHistory(text(tree.path("h")), of({U"fine", std::u32string(1, char32_t(0xD800))}));
  EXPECT_EQ(tree.read("h"), "old\n");
  EXPECT_EQ(tree.entries(), 1u);
}

TEST(HistoryFile, SymlinkStaysALinkAndItsTargetIsReplaced) {
  TempTree::Tree tree;
  tree.mkdir("real");
  tree.write("real/hist", "old\n");
  tree.symlink("real/hist", "h"); // relative to the link's directory
  tree.symlink("h", "hh");        // a chain of two
  writeHistory(text(tree.path("hh")), of({U"new"}));
  EXPECT_TRUE(tree.isSymlink("h"));
  EXPECT_TRUE(tree.isSymlink("hh"));
  EXPECT_EQ(tree.read("real/hist"), "new\n");
  EXPECT_EQ(tree.entries("real"), 1u);
  // A dangling link gets its target created.
  tree.symlink("real/later", "dangling");
  writeHistory(text(tree.path("dangling")), of({U"x"}));
  EXPECT_TRUE(tree.isSymlink("dangling"));
  EXPECT_EQ(tree.read("real/later"), "x\n");
}

TEST(HistoryFile, PermissionsAreKept) {
  TempTree::Tree tree;
  for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0604)}) {
    tree.write("h", "old\n");
    tree.chmod("h", mode);
    writeHistory(text(tree.path("h")), of({U"new"}));
    EXPECT_EQ(tree.mode("h"), mode);
    EXPECT_EQ(tree.read("h"), "new\n");
  }
  // A new file gets 0666 less the umask.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  writeHistory(text(tree.path("fresh")), of({U"x"}));
  EXPECT_EQ(tree.mode("fresh"), 0666 & ~mask);
}

TEST(HistoryFile, SpecialFileIsWrittenInPlaceNotReplaced) {
  TempTree::Tree tree;
  ASSERT_EQ(::mkfifo(tree.path("fifo").c_str(), 0600), 0);
  // No reader: the write fails, and the pipe stays a pipe.
  writeHistory(text(tree.path("fifo")), of({U"x"}));
  struct stat st {};
  ASSERT_EQ(::lstat(tree.path("fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(tree.entries(), 1u);
}

struct stat statOf(const std::string &path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0)
    ADD_FAILURE() << "cannot stat " << path;
  return st;
}

// How the history file "d/h" is set up before a write by the user nobody
// (by this user when the tests do not run as root).
enum class FileSetup {
  Plain,             // the writer's own file in its own directory
  HardLink,          // the same, with a second name "d/h2"
  ReadOnlyDirectory, // the writer's file in a directory it may not write
  OwnedByAnother,    // a file the writer may write but does not own
};

void prepare(const TempTree::Tree &tree, FileSetup setup, const std::string &old) {
  tree.mkdir("d");
  tree.write("d/h", old);
  switch (setup) {
  case FileSetup::Plain:
  case FileSetup::HardLink:
    tree.chownToNobody("d");
    tree.chownToNobody("d/h");
    if (setup == FileSetup::HardLink && ::link(tree.path("d/h").c_str(), tree.path("d/h2").c_str()))
      ADD_FAILURE() << "cannot link d/h2";
    break;
  case FileSetup::ReadOnlyDirectory:
    tree.chownToNobody("d/h");
    tree.chmod("d", 0555);
    break;
  case FileSetup::OwnedByAnother:
    tree.chmod("d", 0777);
    tree.chmod("d/h", 0666);
    break;
  }
}

// Writes lines to "d/h" as the user nobody; gives whether that raised nothing.
bool writeAsNobody(const TempTree::Tree &tree, const Lines_ &lines) {
  const std::u32string p = text(tree.path("d/h"));
  return TempTree::inUnprivilegedChild([&] {
    writeHistory(p, of(lines));
    return true;
  });
}

class SetUpFile : public testing::TestWithParam<FileSetup> {
protected:
  void SetUp() override {
    if (GetParam() == FileSetup::OwnedByAnother && ::geteuid() != 0)
      GTEST_SKIP() << "only root can make a file that the writer does not own";
  }
};

// The new content reaches the file and every name of it; its owner, group
// and mode stay. Where replacing it would change what the user set up, it
// is rewritten in place, whether it grows or shrinks.
TEST_P(SetUpFile, WriteKeepsEveryNameOwnerAndMode) {
  const FileSetup setup = GetParam();
  const struct {
    std::string old;
    Lines_ lines;
    std::string written;
  } contents[] = {
      {"old one\nold two\nold three\n", {U"new"}, "new\n"},
      {"old\n", {U"new one", U"new two", U"old"}, "new one\nnew two\nold\n"},
  };
  for (const auto &c : contents) {
    SCOPED_TRACE(c.written);
    TempTree::Tree tree;
    prepare(tree, setup, c.old);
    const struct stat before = statOf(tree.path("d/h"));
    EXPECT_TRUE(writeAsNobody(tree, c.lines));
    const struct stat after = statOf(tree.path("d/h"));
    EXPECT_EQ(tree.read("d/h"), c.written);
    EXPECT_EQ(after.st_ino == before.st_ino, setup != FileSetup::Plain);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (setup == FileSetup::HardLink) {
      EXPECT_EQ(tree.read("d/h2"), c.written);
      EXPECT_EQ(after.st_nlink, 2u);
    }
    EXPECT_EQ(tree.entries("d"), setup == FileSetup::HardLink ? 2u : 1u);
  }
}

// A write that runs out of room (here the writer's file size limit) leaves
// the old content, also when the file is rewritten in place and would grow.
TEST_P(SetUpFile, AFullDiskLeavesTheOldFile) {
  TempTree::Tree tree;
  prepare(tree, GetParam(), "old\n");
  const std::u32string p = text(tree.path("d/h"));
  const Lines_ lines(2000, U"a line that makes the history longer than the limit");
  EXPECT_TRUE(TempTree::inUnprivilegedChild([&] {
    const struct rlimit limit = {4096, 4096};
    if (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0)
      return false;
    writeHistory(p, of(lines));
    return true;
  }));
  EXPECT_EQ(tree.read("d/h"), "old\n");
  EXPECT_EQ(tree.entries("d"), GetParam() == FileSetup::HardLink ? 2u : 1u);
}

std::string setupName(const testing::TestParamInfo<FileSetup> &row) {
  const char *names[] = {"Plain", "HardLink", "ReadOnlyDirectory", "OwnedByAnother"};
  return names[static_cast<int>(row.param)];
}

INSTANTIATE_TEST_SUITE_P(HistoryFile, SetUpFile,
                         testing::Values(FileSetup::Plain, FileSetup::HardLink,
                                         FileSetup::ReadOnlyDirectory, FileSetup::OwnedByAnother),
                         setupName);

TEST(HistoryFile, AFileTheWriterMayNotWriteIsLeftAsItIs) {
  TempTree::Tree tree;
  tree.mkdir("d");
  tree.write("d/h", "frozen\n");
  tree.chownToNobody("d");
  tree.chownToNobody("d/h");
  tree.chmod("d/h", 0444);
  const struct stat before = statOf(tree.path("d/h"));
  EXPECT_TRUE(writeAsNobody(tree, {U"new"}));
  const struct stat after = statOf(tree.path("d/h"));
  EXPECT_EQ(tree.read("d/h"), "frozen\n");
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(tree.entries("d"), 1u);
}

// The id of a process that has ended.
pid_t endedProcess() {
  const pid_t pid = ::fork();
  if (pid == 0)
    ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

// Only the temporary files of this history file whose writer is gone are
// removed: not those of a running process, of a writer that holds the
// file's lock, of another user, of another file, nor names of another shape.
TEST(HistoryFile, AWriteRemovesTheTemporaryFilesOfEndedWriters) {
  TempTree::Tree tree;
  const std::string dead = std::to_string(endedProcess());
  const std::string live = std::to_string(::getpid());
  tree.write("h", "old\n");
  struct Row {
    std::string name;
    bool removed;
  };
  std::vector<Row> rows = {
      {".h." + dead + ".0123abcd.tmp", true},
      {".h." + dead + ".ffffffff.tmp", true},
      {".h." + live + ".0123abcd.tmp", false},
      {".h." + dead + ".00000001.tmp", false}, // locked below
      {".g." + dead + ".0123abcd.tmp", false},
      {"h." + dead + ".0123abcd.tmp", false},
      {".h." + dead + ".0123abcd.tmp~", false},
      {".h." + dead + ".0123abc.tmp", false},
      {".h." + dead + ".0123ABCD.tmp", false},
      {".h.x" + dead + ".0123abcd.tmp", false},
      {".h..0123abcd.tmp", false},
      {".h.0.0123abcd.tmp", false},
      {".h.99999999999999999999.0123abcd.tmp", false},
  };
  for (const Row &row : rows)
    tree.write(row.name, "debris");
  const std::string otherUsers = ".h." + dead + ".00000002.tmp";
  if (::geteuid() == 0) {
    tree.write(otherUsers, "debris");
    tree.chownToNobody(otherUsers);
    rows.push_back({otherUsers, false});
  }
  const std::string link = ".h." + dead + ".00000003.tmp";
  tree.symlink("h", link);
  rows.push_back({link, false});
  const int locked = ::open(tree.path(".h." + dead + ".00000001.tmp").c_str(), O_WRONLY);
  ASSERT_GE(locked, 0);
  ASSERT_EQ(::flock(locked, LOCK_EX), 0);
  writeHistory(text(tree.path("h")), of({U"new"}));
  ::close(locked);
  EXPECT_EQ(tree.read("h"), "new\n");
  for (const Row &row : rows)
    EXPECT_EQ(!tree.exists(row.name), row.removed) << row.name;
}

// The temporary files in the tree's root made for "h" by the process pid.
std::vector<std::string> tempFilesOf(const TempTree::Tree &tree, pid_t pid) {
  std::vector<std::string> names;
  const std::string prefix = ".h." + std::to_string(pid) + ".";
  for (const auto &e : std::filesystem::directory_iterator(tree.root()))
    if (e.path().filename().string().starts_with(prefix))
      names.push_back(e.path().filename().string());
  return names;
}

// A writer killed in the middle of a write leaves the old file or the new
// one whole, and its temporary file; a write while it still runs keeps that
// file, and the first write after its end removes it.
TEST(HistoryFile, AKilledWriterLeavesAWholeFileAndTheNextWriteItsDebris) {
  TempTree::Tree tree;
  // Two histories of about a megabyte: a write takes long enough to be
  // caught in its middle.
  std::string a, b;
  for (int i = 0; i < 30000; ++i) {
    a += "a history line number " + std::to_string(i) + "\n";
    b += "the other history's line " + std::to_string(i) + "\n";
  }
  const std::u32string p = text(tree.path("h"));
  tree.write("h", b);
  const History hb = readHistory(p);
  tree.write("h", a);
  const History ha = readHistory(p);
  for (int round = 0; round < 3; ++round) {
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      for (;;) {
        writeHistory(p, hb);
        writeHistory(p, ha);
      }
    }
    // Stopped at a moment its temporary file exists, it is then killed.
    int status = 0;
    for (;;) {
      ::usleep(2000);
      ::kill(writer, SIGSTOP);
      ::waitpid(writer, &status, WUNTRACED);
      if (!WIFSTOPPED(status) || !tempFilesOf(tree, writer).empty())
        break;
      ::kill(writer, SIGCONT);
    }
    EXPECT_TRUE(WIFSTOPPED(status));
    const std::string content = tree.read("h");
    EXPECT_TRUE(content == a || content == b) << "round " << round;
    writeHistory(p, ha);
    EXPECT_EQ(tempFilesOf(tree, writer).size(), 1u) << "a running writer's file was removed";
    ::kill(writer, SIGKILL);
    ::waitpid(writer, &status, 0);
    EXPECT_EQ(tempFilesOf(tree, writer).size(), 1u);
    EXPECT_EQ(tree.read("h"), a);
  }
  writeHistory(p, hb);
  EXPECT_EQ(tree.read("h"), b);
  EXPECT_EQ(tree.entries(), 1u);
}

// A history read from a file and written back without its lines being
// looked at: lines added in front, older lines cut by a limit, a last line
// without a line feed, and bytes that decode with replacements.
struct RewriteCase {
  const char *name;
  std::string file;
  std::optional<std::int64_t> limit;
  std::string written; // after "new" was added
};
class HistoryRewrite : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(HistoryRewrite, WritesTheReadLinesBackAsTheyWouldBeEncoded) {
  TempTree::Tree tree;
  const RewriteCase &c = GetParam();
  tree.write("h", c.file);
  const std::u32string p = text(tree.path("h"));
  writeHistory(p, addHistory(U"new", stifleHistory(c.limit, readHistory(p))));
  EXPECT_EQ(tree.read("h"), c.written);
}

INSTANTIATE_TEST_SUITE_P(
    HistoryFile, HistoryRewrite,
    ::testing::Values(RewriteCase{"Whole", "b\na\n", std::nullopt, "new\nb\na\n"},
                      RewriteCase{"NoFinalLineFeed", "b\n\na", std::nullopt, "new\nb\n\na\n"},
                      RewriteCase{"CutByLimit", "c\nb\na\n", 3, "new\nc\nb\n"},
                      RewriteCase{"CutToNothing", "c\nb\n", 1, "new\n"},
                      RewriteCase{"Unicode", "h\xC3\xA9\n", std::nullopt, "new\nh\xC3\xA9\n"},
                      RewriteCase{"BadBytes", "x\xFFy\nz\n", 2, "new\nx\xEF\xBF\xBDy\n"},
                      RewriteCase{"Empty", "", std::nullopt, "new\n"}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace

} // namespace HistoryFileTest
