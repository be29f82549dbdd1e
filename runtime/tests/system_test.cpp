/*
 * Runs the file, directory and environment functions against the real system: a temporary
 * directory, FIFOs and the process environment. TempDir gives each test its own directory and
 * deletes what was registered through path(), while HomeEnvironment saves and restores HOME.
 * Expected failures go through ioErrorOf, which turns a thrown IOError into a value whose fields
 * can be compared. The FIFO tests need a second thread, and MVars carry its id and its result back
 * to the test thread.
 */
#include "kill_support.hpp"

#include <Kiln/Exception.hpp>
#include <Kiln/MVar.hpp>
#include <Kiln/System.hpp>
#include <Kiln/Thread.hpp>
#include <Kiln/Utf8.hpp>

#include <KilnTest/WaitBlocked.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace SystemTest {

using namespace Kiln;
using namespace std::string_literals;

namespace {

// A fresh directory, removed with its files afterwards.
class TempDir : public ::testing::Test {
protected:
  void SetUp() override {
    // An empty TMPDIR counts as unset; otherwise the directory would be made directly under the
    // root.
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kiln-test-XXXXXX";
    // mkdtemp overwrites the X characters in place, so it needs a writable buffer, and pattern
    // holds the real name only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  // Results are ignored because a registered name may never have been created. rmdir removes only
  // an empty directory, so a file made without path() would leave the directory behind.
  void TearDown() override {
    for (const std::string &name : made_)
      ::remove((dir_ + "/" + name).c_str());
    ::rmdir(dir_.c_str());
  }
  // Registers the name for removal as well as building the full path. Calling it twice with one
  // name, or for a file meant to be missing, is harmless: the extra removal just fails.
  std::string path(const std::string &name) {
    made_.insert(made_.begin(), name); // removed before the directories above it
    return dir_ + "/" + name;
  }
  std::string dir_;
  // Names relative to dir_, newest first. A directory has to be registered before its contents, or
  // its removal is tried while it is still full.
  std::vector<std::string> made_;
};

// The IOError that f throws.
std::optional<IOError> ioErrorOf(const std::function<void()> &f) {
  // An empty result means that f returned normally; exceptions of other types pass through to the
  // test.
  try {
    f();
  } catch (const IOError &e) {
    return e;
  }
  return std::nullopt;
}

TEST_F(TempDir, WholeFilesAreWrittenAndReadBack) {
  const std::string file = path("data.bin");
  // The s suffix keeps the bytes after the NUL, where a plain literal would end. 0xFF can't occur
  // in UTF-8, so this also shows that bytes are not decoded.
  std::string bytes = "line\n\0\xFF\xC3"s;
  bytes += std::string(200000, 'x'); // more than one read
  writeFileBytes(file, bytes);
  EXPECT_EQ(readFileBytes(file), bytes);
  writeFileBytes(file, "short"); // replaces, does not append
  EXPECT_EQ(readFileBytes(file), "short");
  writeFileBytes(file, "");
  EXPECT_EQ(readFileBytes(file), "");

  writeFileText(file, U"h\u00e9llo \U0001F600");
  EXPECT_EQ(readFileBytes(file), "h\xC3\xA9llo \xF0\x9F\x98\x80");
  EXPECT_EQ(readFileText(file), U"h\u00e9llo \U0001F600");
}

// Sizes around the read buffer and beyond the size read in place; the
// bytes vary, so a piece put at the wrong offset shows.
TEST_F(TempDir, LargeFilesAreReadBackByteForByte) {
  const std::string file = path("large.bin");
  for (const std::size_t size : {65535u, 65536u, 65537u, 300001u}) {
    std::string bytes(size, '\0');
    // i * 7 alone repeats every 256 bytes, so whole blocks could change places unnoticed. Adding i
    // / 4096 shifts the pattern from block to block: byte 0 is 0, byte 4096 is 1.
    for (std::size_t i = 0; i < size; ++i)
      bytes[i] = static_cast<char>((i * 7 + i / 4096) & 0xFF);
    writeFileBytes(file, bytes);
    EXPECT_EQ(readFileBytes(file), bytes) << size;
  }
}

// Whole-file reads and writes through FIFOs: each side waits for the other
// to open, reads wait for input and writes for room, and all the data
// arrives.
TEST_F(TempDir, FifosCarryWholeFilesBothWays) {
  const std::string fifo = path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string bytes;
  // Rising numbers make a lost, repeated or misplaced piece visible in the comparison.
  for (int i = 0; bytes.size() < 300000; ++i)
    bytes += std::to_string(i) + ',';
  auto written = newEmptyMVar<Unit>();
  forkIO([=] {
    writeFileBytes(fifo, bytes); // more than the pipe holds
    putMVar(written, Unit{});
  });
  EXPECT_EQ(readFileBytes(fifo), bytes);
  // Waits until the writer is done, so that the FIFO is not removed while the thread still uses
  // it.
  takeMVar(written);
}

// A thread blocked in a file read or write receives a kill.
struct BlockedFileCase {
  // Also becomes the suffix of the test name, so it may hold only characters that GoogleTest
  // accepts there.
  const char *name;
  // Prepares the FIFO; gives a descriptor to close afterwards, or -1.
  int (*prepare)(const std::string &fifo);
  // The file operation that is expected to block; it runs on the forked thread.
  void (*block)(const std::string &fifo);
};

void PrintTo(const BlockedFileCase &c, std::ostream *os) {
  *os << c.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one from TempDir.
class BlockedFile : public TempDir, public testing::WithParamInterface<BlockedFileCase> {};

TEST_P(BlockedFile, KillReachesTheThread) {
  const std::string fifo = path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int held = GetParam().prepare(fifo);
  auto id = newEmptyMVar<ThreadId>();
  auto outcome = newEmptyMVar<std::string>();
  // Copied to a local so that the thread's closure holds a plain function pointer and does not
  // reach back into the fixture.
  const auto block = GetParam().block;
  // Returns once the thread sleeps in the kernel inside the file operation.
  KilnTest::forkAndWaitUntilBlocked([=] {
    // Handed over before blocking, since the thread can't report its id once it is stuck in block.
    putMVar(id, myThreadId());
    try {
      block(fifo);
      // If the operation ends in some other way, the text put here or in the IOError handler
      // appears in the failed comparison.
      putMVar(outcome, std::string("returned"));
    } catch (const ThreadKilled &) {
      putMVar(outcome, std::string("killed"));
    } catch (const IOError &e) {
      putMVar(outcome, e.show());
    }
  });
  // Has to be an ASSERT: if the kill did not get through, the thread may never fill outcome and
  // the next take could wait forever.
  ASSERT_TRUE(KilnTest::killReturnsWithin(takeMVar(id)));
  EXPECT_EQ(takeMVar(outcome), "killed");
  // Closed only after the outcome is known. Closing earlier would end the wait by itself, with end
  // of input for the reader or a broken pipe for the writer.
  if (held >= 0)
    ::close(held);
}

INSTANTIATE_TEST_SUITE_P(
    Fifos, BlockedFile,
    testing::Values(BlockedFileCase{"ReadingWithNoWriter", [](const std::string &) { return -1; },
                                    [](const std::string &f) { readFileBytes(f); }},
                    BlockedFileCase{"WritingWithNoReader", [](const std::string &) { return -1; },
                                    [](const std::string &f) { writeFileBytes(f, "x"); }},
                    // A reader that never reads: the pipe fills up.
                    BlockedFileCase{
                        "WritingIntoAFullPipe",
                        [](const std::string &f) {
                          // O_NONBLOCK lets a read-only open return at once although no writer
                          // exists yet. The 1 << 20 bytes written below are 1048576, well above
                          // the usual 65536-byte pipe capacity on Linux.
                          return ::open(f.c_str(), O_RDONLY | O_NONBLOCK);
                        },
                        [](const std::string &f) { writeFileBytes(f, std::string(1 << 20, 'x')); }},
                    // A writer that never writes: no input, no end of input.
                    BlockedFileCase{"ReadingWithASilentWriter",
                                    [](const std::string &f) { return ::open(f.c_str(), O_RDWR); },
                                    [](const std::string &f) { readFileBytes(f); }}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(TempDir, FailuresCarryErrnoAndThePath) {
  const std::string missing = dir_ + "/missing";
  const auto e = ioErrorOf([&] { readFileBytes(missing); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, IOErrorType::NoSuchThing);
  EXPECT_EQ(e->errnum, ENOENT);
  EXPECT_EQ(e->filename, missing);
  EXPECT_TRUE(isDoesNotExistError(*e));
  // rfind with position 0 can match only at the start, so a result of 0 means that the text begins
  // with the path.
  EXPECT_EQ(e->show().rfind(missing + ": ", 0), 0u) << e->show();

  const auto inMissingDir = ioErrorOf([&] { writeFileBytes(missing + "/x", "x"); });
  ASSERT_TRUE(inMissingDir);
  EXPECT_EQ(inMissingDir->errnum, ENOENT);
  EXPECT_EQ(inMissingDir->filename, missing + "/x");

  // Opening a directory for reading succeeds on Linux and the read is what fails, so this covers
  // an error raised after the open.
  const auto isDir = ioErrorOf([&] { readFileBytes(dir_); });
  ASSERT_TRUE(isDir);
  EXPECT_EQ(isDir->errnum, EISDIR);
  EXPECT_EQ(isDir->kind, IOErrorType::InappropriateType);

  const auto listMissing = ioErrorOf([&] { listDirectory(missing); });
  ASSERT_TRUE(listMissing);
  EXPECT_EQ(listMissing->errnum, ENOENT);
  EXPECT_EQ(listMissing->filename, missing);

  const std::string file = path("plain");
  writeFileBytes(file, "x");
  const auto listFile = ioErrorOf([&] { listDirectory(file); });
  ASSERT_TRUE(listFile);
  EXPECT_EQ(listFile->errnum, ENOTDIR);

  // The part before the NUL names an existing file. A path cut off there would read that file
  // successfully instead of failing.
  const auto nul = ioErrorOf([&] { readFileBytes(file + "\0.txt"s); });
  ASSERT_TRUE(nul);
  EXPECT_EQ(nul->kind, IOErrorType::InvalidArgument);
}

TEST_F(TempDir, TextThatDoesNotDecodeIsAnIOErrorNamingTheFile) {
  const std::string file = path("bad.txt");
  writeFileBytes(file, "ok\n\xFF");
  try {
    readFileText(file);
    ADD_FAILURE() << "decoded invalid UTF-8";
  } catch (const DecodeError &e) {
    // The bytes o, k and newline take offsets 0 to 2, which puts the invalid byte at 3.
    EXPECT_EQ(e.offset, 3u);
    EXPECT_EQ(e.filename, file);
  }
  // A lone surrogate has no UTF-8 form. The text must be encoded before the file is truncated, or
  // the old contents would be lost.
  EXPECT_THROW(writeFileText(file, Text(1, char32_t(0xD800))), EncodeError);
  EXPECT_EQ(readFileBytes(file), "ok\n\xFF"); // not touched by the failed write
}

TEST_F(TempDir, FileAndDirectoryTests) {
  const std::string file = path("f");
  const std::string sub = path("sub");
  writeFileBytes(file, "");
  ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
  EXPECT_TRUE(doesFileExist(file));
  EXPECT_FALSE(doesDirectoryExist(file));
  EXPECT_TRUE(doesDirectoryExist(sub));
  EXPECT_FALSE(doesFileExist(sub));
  EXPECT_FALSE(doesFileExist(dir_ + "/nothing"));
  EXPECT_FALSE(doesDirectoryExist(dir_ + "/nothing"));
  // The tests answer false for a path with an embedded NUL, and below for one that goes through a
  // regular file, instead of throwing.
  EXPECT_FALSE(doesFileExist(file + "\0"s));
  EXPECT_FALSE(doesDirectoryExist(file + "/below"));
}

TEST_F(TempDir, ListingLeavesOutDotAndDotDot) {
  EXPECT_TRUE(listDirectory(dir_).empty());
  writeFileBytes(path("b"), "");
  writeFileBytes(path(".hidden"), "");
  writeFileBytes(path("a\xFF"), ""); // names are bytes
  ASSERT_EQ(::mkdir(path("dir").c_str(), 0700), 0);
  auto names = listDirectory(dir_);
  // The system lists entries in no fixed order, so sort before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "a\xFF", "b", "dir"}));
}

TEST_F(TempDir, EachEntryWithWhetherItIsADirectory) {
  writeFileBytes(path("file"), "");
  ASSERT_EQ(::mkdir(path("dir").c_str(), 0700), 0);
  // Link targets are relative to the directory holding the link. isDirectory follows links, so
  // toDir counts as a directory, while the dangling link is reported as a non-directory without an
  // error.
  ASSERT_EQ(::symlink("dir", path("toDir").c_str()), 0);
  ASSERT_EQ(::symlink("file", path("toFile").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", path("dangling").c_str()), 0);
  std::vector<std::string> seen;
  forEachDirectoryEntry(dir_, [&](const DirectoryEntry &e) {
    seen.push_back(std::string(e.name()) + (e.isDirectory() ? "/" : ""));
  });
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"dangling", "dir/", "file", "toDir/", "toFile"}));

  const auto missing = ioErrorOf([&] { forEachDirectoryEntry(path("nothing"), [](auto &) {}); });
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->errnum, ENOENT);
  EXPECT_EQ(missing->filename, path("nothing"));
  const auto notDir = ioErrorOf([&] { forEachDirectoryEntry(path("file"), [](auto &) {}); });
  ASSERT_TRUE(notDir);
  EXPECT_EQ(notDir->errnum, ENOTDIR);
}

// HOME, restored afterwards.
class HomeEnvironment : public ::testing::Test {
protected:
  void SetUp() override {
    // Copied into a string because a later setenv can invalidate the pointer that getenv returned.
    if (const char *h = std::getenv("HOME"))
      saved_ = h;
  }
  void TearDown() override {
    if (saved_)
      setenv("HOME", saved_->c_str(), 1);
    else
      unsetenv("HOME");
    unsetenv("KILN_TEST_VARIABLE");
  }
  // Empty when HOME was not set at all, which TearDown restores with unsetenv rather than with an
  // empty value.
  std::optional<std::string> saved_;
};

TEST_F(HomeEnvironment, HomeComesFromTheEnvironmentElseThePasswordDatabase) {
  setenv("HOME", "/some/where", 1);
  EXPECT_EQ(getHomeDirectory(), "/some/where");
  const passwd *pw = ::getpwuid(::getuid());
  // HOME unset and HOME set to an empty string must both fall back to the password database.
  for (const bool empty : {false, true}) {
    if (empty)
      setenv("HOME", "", 1);
    else
      unsetenv("HOME");
    // Some accounts have no usable entry, as in minimal containers; then an IOError is expected,
    // so the test holds there too.
    if (pw && pw->pw_dir && *pw->pw_dir)
      EXPECT_EQ(getHomeDirectory(), pw->pw_dir);
    else
      EXPECT_THROW(getHomeDirectory(), IOError);
  }
}

TEST_F(HomeEnvironment, EnvironmentVariables) {
  EXPECT_EQ(lookupEnv("KILN_TEST_VARIABLE"), std::nullopt);
  const auto e = ioErrorOf([] { getEnv("KILN_TEST_VARIABLE"); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, IOErrorType::NoSuchThing);
  EXPECT_EQ(e->location, "getEnv");
  EXPECT_EQ(e->show(), "KILN_TEST_VARIABLE: getEnv: does not exist (no environment variable)");
  setenv("KILN_TEST_VARIABLE", "", 1);
  // A variable set to the empty string is present, unlike the unset one above.
  EXPECT_EQ(lookupEnv("KILN_TEST_VARIABLE"), "");
  setenv("KILN_TEST_VARIABLE", "v\xFF", 1);
  EXPECT_EQ(getEnv("KILN_TEST_VARIABLE"), "v\xFF");
  // The variable is still set here, so a name cut off at the NUL would find it.
  EXPECT_EQ(lookupEnv("KILN_TEST_VARIABLE\0x"s), std::nullopt);
}

} // namespace

} // namespace SystemTest
