// The edge cases of every path operation as tables, one per rule set. Each row
// runs through the text flavour and the platform flavour of its rule set, so
// the tables also show that the two give the same units.
#include "Flavours.hpp"

#include <gtest/gtest.h>

namespace TablesTest {

using namespace WaynameTest;

namespace {

class PosixTable : public ::testing::TestWithParam<Case> {};
TEST_P(PosixTable, TextAndPlatformFlavoursGiveTheResult) {
  checkBothFlavours(Rules::Posix, GetParam());
}

class WindowsTable : public ::testing::TestWithParam<Case> {};
TEST_P(WindowsTable, TextAndPlatformFlavoursGiveTheResult) {
  checkBothFlavours(Rules::Windows, GetParam());
}

// ---- separators and search paths ----

constexpr Case posixSearchPathRows[] = {
    Case{"splitSearchPath", U"File1:File2:File3", U"", {U"File1", U"File2", U"File3"}},
    Case{"splitSearchPath", U"File1::File2:File3", U"", {U"File1", U".", U"File2", U"File3"}},
    Case{"splitSearchPath", U"", U"", {U"."}},
    Case{"splitSearchPath", U":", U"", {U".", U"."}},
    Case{"splitSearchPath", U"a:", U"", {U"a", U"."}},
    Case{"splitSearchPath", U":a", U"", {U".", U"a"}},
    Case{"splitSearchPath", U"\"a\":b", U"", {U"\"a\"", U"b"}},
    Case{"splitSearchPath", U"a;b", U"", {U"a;b"}},
    Case{"splitSearchPath", U"a::b", U"", {U"a", U".", U"b"}}};
INSTANTIATE_TEST_SUITE_P(SearchPath, PosixTable, ::testing::ValuesIn(posixSearchPathRows));

constexpr Case windowsSearchPathRows[] = {
    Case{"splitSearchPath", U"File1;File2;File3", U"", {U"File1", U"File2", U"File3"}},
    Case{"splitSearchPath", U"File1;;File2;File3", U"", {U"File1", U"File2", U"File3"}},
    Case{"splitSearchPath", U"", U"", {}},
    Case{"splitSearchPath", U";", U"", {}},
    Case{"splitSearchPath", U"File1;\"File2\";File3", U"", {U"File1", U"File2", U"File3"}},
    Case{"splitSearchPath", U"\"\"", U"", {U""}},
    Case{"splitSearchPath", U"\"\"\"", U"", {U"\""}},
    Case{"splitSearchPath", U"\"", U"", {U"\""}},
    Case{"splitSearchPath", U"\"abc", U"", {U"\"abc"}},
    Case{"splitSearchPath", U"a\"b\"", U"", {U"a\"b\""}},
    Case{"splitSearchPath", U"\"a;b\"", U"", {U"\"a", U"b\""}},
    Case{"splitSearchPath",
         UR"(C:\Tools;"C:\Program Files\bin")",
         U"",
         {UR"(C:\Tools)", UR"(C:\Program Files\bin)"}},
    Case{"splitSearchPath", UR"(C:\x)", U"", {UR"(C:\x)"}},
    Case{"splitSearchPath", U"x;;y", U"", {U"x", U"y"}}};
INSTANTIATE_TEST_SUITE_P(SearchPath, WindowsTable, ::testing::ValuesIn(windowsSearchPathRows));

// ---- drives ----

constexpr Case posixDrivesRows[] = {Case{"splitDrive", U"/test", U"", {U"/", U"test"}},
                                    Case{"splitDrive", U"//test", U"", {U"//", U"test"}},
                                    Case{"splitDrive", U"test/file", U"", {U"", U"test/file"}},
                                    Case{"splitDrive", UR"(C:\x)", U"", {U"", UR"(C:\x)"}},
                                    Case{"splitDrive", U"", U"", {U"", U""}},
                                    Case{"hasDrive", U"/foo", U"", T},
                                    Case{"hasDrive", U"foo", U"", F},
                                    Case{"isDrive", U"/", U"", T},
                                    Case{"isDrive", U"///", U"", T},
                                    Case{"isDrive", U"/a", U"", F},
                                    Case{"isDrive", U"", U"", F},
                                    Case{"isRelative", U"", U"", T},
                                    Case{"isRelative", U"x/y", U"", T},
                                    Case{"isRelative", U"/x", U"", F},
                                    Case{"isRelative", U"c:/x", U"", T},
                                    Case{"isAbsolute", U"/x", U"", T},
                                    Case{"isAbsolute", U"x", U"", F},
                                    Case{"joinDrive", U"", U"x", {U"x"}},
                                    Case{"joinDrive", U"/", U"x", {U"/x"}},
                                    Case{"joinDrive", U"/a", U"", {U"/a"}},
                                    Case{"joinDrive", U"a", U"b", {U"a/b"}},
                                    Case{"joinDrive", U"a/", U"b", {U"a/b"}},
                                    Case{"joinDrive", U"c:", U"x", {U"c:/x"}},
                                    Case{"joinDrive", UR"(a\)", U"b", {UR"(a\/b)"}}};
INSTANTIATE_TEST_SUITE_P(Drives, PosixTable, ::testing::ValuesIn(posixDrivesRows));

constexpr Case windowsDrivesRows[] = {
    Case{"splitDrive", UR"(C:\file)", U"", {UR"(C:\)", U"file"}},
    Case{"splitDrive", U"c:/file", U"", {U"c:/", U"file"}},
    Case{"splitDrive", U"C:file", U"", {U"C:", U"file"}},
    Case{"splitDrive", U"C:", U"", {U"C:", U""}},
    Case{"splitDrive", UR"(C:\\/file)", U"", {UR"(C:\\/)", U"file"}},
    Case{"splitDrive", UR"(\\shared\test)", U"", {UR"(\\shared\)", U"test"}},
    Case{"splitDrive", UR"(\\shared)", U"", {UR"(\\shared)", U""}},
    Case{"splitDrive", UR"(\\)", U"", {UR"(\\)", U""}},
    Case{"splitDrive", U"//server/share/x", U"", {U"//server/", U"share/x"}},
    Case{"splitDrive", UR"(\\\x)", U"", {UR"(\\\)", U"x"}},
    Case{"splitDrive", UR"(\\?\UNC\shared\file)", U"", {UR"(\\?\UNC\shared\)", U"file"}},
    Case{"splitDrive", UR"(\\?\unc/srv\share)", U"", {UR"(\\?\unc/srv\)", U"share"}},
    Case{"splitDrive", UR"(\\?\UNC\)", U"", {UR"(\\?\UNC\)", U""}},
    Case{"splitDrive", UR"(\\?\UNC\\\srv)", U"", {UR"(\\?\UNC\\\)", U"srv"}},
    Case{"splitDrive", UR"(\\?\d:\file)", U"", {UR"(\\?\d:\)", U"file"}},
    Case{"splitDrive", UR"(\\?\d:file)", U"", {UR"(\\?\d:)", U"file"}},
    Case{"splitDrive", UR"(\\?\UNC)", U"", {UR"(\\?\)", U"UNC"}},
    Case{"splitDrive", UR"(\\?\foo\bar)", U"", {UR"(\\?\)", UR"(foo\bar)"}},
    Case{"splitDrive", UR"(\\.\C:\x)", U"", {UR"(\\.\)", UR"(C:\x)"}},
    Case{"splitDrive", U"/d", U"", {U"", U"/d"}},
    Case{"splitDrive", UR"(1:\x)", U"", {U"", UR"(1:\x)"}},
    Case{"splitDrive", U"\u00e9:x", U"", {U"", U"\u00e9:x"}},
    Case{"splitDrive", U"file", U"", {U"", U"file"}},
    Case{"splitDrive", U"", U"", {U"", U""}},
    Case{"hasDrive", U"C:foo", U"", T},
    Case{"hasDrive", UR"(\foo)", U"", F},
    Case{"hasDrive", UR"(\\server)", U"", T},
    Case{"isDrive", U"C:", U"", T},
    Case{"isDrive", UR"(C:\)", U"", T},
    Case{"isDrive", UR"(\\server\)", U"", T},
    Case{"isDrive", UR"(\\?\UNC\srv\)", U"", T},
    Case{"isDrive", U"C:foo", U"", F},
    Case{"isDrive", UR"(\\server\share)", U"", F},
    Case{"isDrive", U"", U"", F},
    Case{"isRelative", U"", U"", T},
    Case{"isRelative", U"foo", U"", T},
    Case{"isRelative", UR"(\foo)", U"", T},
    Case{"isRelative", U"C:", U"", T},
    Case{"isRelative", U"C:foo", U"", T},
    Case{"isRelative", UR"(C:\foo)", U"", F},
    Case{"isRelative", U"c:/foo", U"", F},
    Case{"isRelative", UR"(\\server\share)", U"", F},
    Case{"isRelative", UR"(\\?\d:)", U"", F},
    Case{"isRelative", UR"(\\?\UNC\s\x)", U"", F},
    Case{"isAbsolute", UR"(C:\foo)", U"", T},
    Case{"isAbsolute", U"C:foo", U"", F},
    Case{"joinDrive", U"C:", U"foo", {U"C:foo"}},
    Case{"joinDrive", UR"(C:\)", U"bar", {UR"(C:\bar)"}},
    Case{"joinDrive", U"C:/", U"bar", {U"C:/bar"}},
    Case{"joinDrive", UR"(\\share)", U"foo", {UR"(\\share\foo)"}},
    Case{"joinDrive", U"1:", U"foo", {UR"(1:\foo)"}},
    Case{"joinDrive", U"ab", U"c", {UR"(ab\c)"}},
    Case{"joinDrive", U"x", U"y", {UR"(x\y)"}},
    Case{"joinDrive", U"C:", U"", {U"C:"}},
    Case{"joinDrive", U"", U"", {U""}}};
INSTANTIATE_TEST_SUITE_P(Drives, WindowsTable, ::testing::ValuesIn(windowsDrivesRows));

// ---- extensions ----

// Rows where both rule sets agree: splitExtension then splitExtensions.
#define BOTH_EXT(path, e1, e2, x1, x2)                                                             \
  Case{"splitExtension", path, U"", {e1, e2}}, Case {                                              \
    "splitExtensions", path, U"", {                                                                \
      x1, x2                                                                                       \
    }                                                                                              \
  }

constexpr Case posixSharedExtensionsRows[] = {
    BOTH_EXT(U"file.txt", U"file", U".txt", U"file", U".txt"),
    BOTH_EXT(U"file", U"file", U"", U"file", U""),
    BOTH_EXT(U"file/file.txt", U"file/file", U".txt", U"file/file", U".txt"),
    BOTH_EXT(U"file.txt/boris", U"file.txt/boris", U"", U"file.txt/boris", U""),
    BOTH_EXT(U"file.txt/boris.ext", U"file.txt/boris", U".ext", U"file.txt/boris", U".ext"),
    BOTH_EXT(U"file/path.txt.bob.fred", U"file/path.txt.bob", U".fred", U"file/path",
             U".txt.bob.fred"),
    BOTH_EXT(U"file/path.txt/", U"file/path.txt/", U"", U"file/path.txt/", U""),
    BOTH_EXT(U"dir.x/file", U"dir.x/file", U"", U"dir.x/file", U""),
    BOTH_EXT(U"a.b.c", U"a.b", U".c", U"a", U".b.c"),
    BOTH_EXT(U".bashrc", U"", U".bashrc", U"", U".bashrc"),
    BOTH_EXT(U"a/.x.y", U"a/.x", U".y", U"a/", U".x.y"),
    BOTH_EXT(U"file.", U"file", U".", U"file", U"."),
    BOTH_EXT(U".", U"", U".", U"", U"."),
    BOTH_EXT(U"..", U".", U".", U"", U".."),
    BOTH_EXT(U"c:.a", U"c:", U".a", U"c:", U".a"),
    BOTH_EXT(UR"(dir.x\file)", U"dir", UR"(.x\file)", U"dir", UR"(.x\file)"),
    BOTH_EXT(UR"(\\srv.x)", UR"(\\srv)", U".x", UR"(\\srv)", U".x"),
    BOTH_EXT(UR"(\\?\UNC\srv\share.x)", UR"(\\?\UNC\srv\share)", U".x", UR"(\\?\UNC\srv\share)",
             U".x")};
INSTANTIATE_TEST_SUITE_P(SharedExtensions, PosixTable,
                         ::testing::ValuesIn(posixSharedExtensionsRows));

constexpr Case windowsSharedExtensionsRows[] = {
    BOTH_EXT(U"file.txt", U"file", U".txt", U"file", U".txt"),
    BOTH_EXT(U"file/path.txt.bob.fred", U"file/path.txt.bob", U".fred", U"file/path",
             U".txt.bob.fred"),
    BOTH_EXT(U"file/path.txt/", U"file/path.txt/", U"", U"file/path.txt/", U""),
    BOTH_EXT(U"a/.x.y", U"a/.x", U".y", U"a/", U".x.y"),
    BOTH_EXT(U"..", U".", U".", U"", U".."),
    BOTH_EXT(U"c:.a", U"c:", U".a", U"c:", U".a"),
    BOTH_EXT(UR"(dir.x\file)", UR"(dir.x\file)", U"", UR"(dir.x\file)", U""),
    BOTH_EXT(UR"(\\srv.x)", UR"(\\srv.x)", U"", UR"(\\srv.x)", U""),
    BOTH_EXT(UR"(\\?\UNC\srv\share.x)", UR"(\\?\UNC\srv\share)", U".x", UR"(\\?\UNC\srv\share.x)",
             U""),
    Case{"takeExtension", UR"(\\?\UNC\srv\share.x)", U"", {U".x"}},
    Case{"hasExtension", UR"(\\?\UNC\srv\share.x)", U"", F},
    Case{"takeExtensions", UR"(\\?\UNC\srv\share.x)", U"", {U""}}};
INSTANTIATE_TEST_SUITE_P(SharedExtensions, WindowsTable,
                         ::testing::ValuesIn(windowsSharedExtensionsRows));

constexpr Case posixExtensionsRows[] = {
    Case{"hasExtension", U"/directory/path.ext", U"", T},
    Case{"hasExtension", U"/directory/path", U"", F},
    Case{"hasExtension", U"file.", U"", T},
    Case{"hasExtension", U".", U"", T},
    Case{"hasExtension", U"dir.x/file", U"", F},
    Case{"addExtension", U"/directory/path", U"ext", {U"/directory/path.ext"}},
    Case{"addExtension", U"file.txt", U"bib", {U"file.txt.bib"}},
    Case{"addExtension", U"file.", U".bib", {U"file..bib"}},
    Case{"addExtension", U"file", U".bib", {U"file.bib"}},
    Case{"addExtension", U"file", U"..x", {U"file..x"}},
    Case{"addExtension", U"/", U"x", {U"/.x"}},
    Case{"addExtension", U"", U"x", {U".x"}},
    Case{"addExtension", U"a/b", U"", {U"a/b"}},
    Case{"addExtension", UR"(\\srv)", U".txt", {UR"(\\srv.txt)"}},
    Case{"replaceExtension", U"/directory/path.txt", U"ext", {U"/directory/path.ext"}},
    Case{"replaceExtension", U"/directory/path.txt", U".ext", {U"/directory/path.ext"}},
    Case{"replaceExtension", U"file.txt", U".bob", {U"file.bob"}},
    Case{"replaceExtension", U"file.txt", U"bob", {U"file.bob"}},
    Case{"replaceExtension", U"file", U".bob", {U"file.bob"}},
    Case{"replaceExtension", U"file.txt", U"", {U"file"}},
    Case{"replaceExtension", U"file.fred.bob", U"txt", {U"file.fred.txt"}},
    Case{"replaceExtension", U".bashrc", U"txt", {U".txt"}},
    Case{"replaceExtension", U"dir.x/file", U"y", {U"dir.x/file.y"}},
    Case{"replaceExtensions", U"file.fred.bob", U"txt", {U"file.txt"}},
    Case{"replaceExtensions", U"file.fred.bob", U"tar.gz", {U"file.tar.gz"}},
    Case{"isExtensionOf", U"png", U"/directory/file.png", T},
    Case{"isExtensionOf", U".png", U"/directory/file.png", T},
    Case{"isExtensionOf", U".tar.gz", U"bar/foo.tar.gz", T},
    Case{"isExtensionOf", U"gz", U"bar/foo.tar.gz", T},
    Case{"isExtensionOf", U"ar.gz", U"bar/foo.tar.gz", F},
    Case{"isExtensionOf", U"png", U"/directory/file.png.jpg", F},
    Case{"isExtensionOf", U"csv/table.csv", U"/data/csv/table.csv", F},
    Case{"isExtensionOf", U"", U"file.", T},
    Case{"isExtensionOf", U"", U"file", F},
    Case{"isExtensionOf", U"PNG", U"file.png", F},
    Case{"stripExtension", U"hs.o", U"foo.x.hs.o", {U"foo.x"}},
    Case{"stripExtension", U"hi.o", U"foo.x.hs.o", {}},
    Case{"stripExtension", U".c.d", U"a.b.c.d", {U"a.b"}},
    Case{"stripExtension", U".c.d", U"a.b..c.d", {U"a.b."}},
    Case{"stripExtension", U"baz", U"foo.bar", {}},
    Case{"stripExtension", U"bar", U"foobar", {}},
    Case{"stripExtension", U"", U"a/b.c", {U"a/b.c"}},
    Case{"stripExtension", U"x", U".x", {U""}},
    Case{"stripExtension", U"x/y", U"a.x/y", {U"a"}}};
INSTANTIATE_TEST_SUITE_P(Extensions, PosixTable, ::testing::ValuesIn(posixExtensionsRows));

constexpr Case windowsExtensionsRows[] = {
    Case{"addExtension", UR"(\\srv)", U".txt", {UR"(\\srv\.txt)"}},
    Case{"addExtension", UR"(\\?\UNC\srv)", U"x", {UR"(\\?\UNC\srv\.x)"}},
    Case{"addExtension", UR"(\\?\c:x)", U"txt", {UR"(\\?\c:\x.txt)"}},
    Case{"addExtension", U"c:", U"txt", {U"c:.txt"}},
    Case{"addExtension", U"c:x", U"txt", {U"c:x.txt"}},
    Case{"addExtension", UR"(c:\)", U"txt", {UR"(c:\.txt)"}},
    Case{"addExtension", UR"(\\srv)", U"", {UR"(\\srv)"}},
    Case{"replaceExtension", U"file.txt", U"bob", {U"file.bob"}},
    Case{"isExtensionOf", U"PNG", U"file.png", F},
    Case{"stripExtension", U"hs.o", U"foo.x.hs.o", {U"foo.x"}}};
INSTANTIATE_TEST_SUITE_P(Extensions, WindowsTable, ::testing::ValuesIn(windowsExtensionsRows));

// ---- file names and base names ----

#define SPLIT_FN(path, d, f)                                                                       \
  Case {                                                                                           \
    "splitFileName", path, U"", {                                                                  \
      d, f                                                                                         \
    }                                                                                              \
  }

constexpr Case posixFileNamesRows[] = {
    SPLIT_FN(U"/directory/file.ext", U"/directory/", U"file.ext"),
    SPLIT_FN(U"file/bob.txt", U"file/", U"bob.txt"),
    SPLIT_FN(U"file/", U"file/", U""),
    SPLIT_FN(U"bob", U"./", U"bob"),
    SPLIT_FN(U"", U"./", U""),
    SPLIT_FN(U"/", U"/", U""),
    SPLIT_FN(U"a//b", U"a//", U"b"),
    SPLIT_FN(U".", U"./", U"."),
    SPLIT_FN(UR"(a/b\c)", U"a/", UR"(b\c)"),
    SPLIT_FN(U"c:", U"./", U"c:"),
    SPLIT_FN(U"c:foo", U"./", U"c:foo"),
    SPLIT_FN(UR"(c:\foo)", U"./", UR"(c:\foo)"),
    SPLIT_FN(UR"(\\srv)", U"./", UR"(\\srv)"),
    SPLIT_FN(UR"(\\srv\share\file)", U"./", UR"(\\srv\share\file)"),
    SPLIT_FN(UR"(\\?\UNC\srv\share)", U"./", UR"(\\?\UNC\srv\share)"),
    SPLIT_FN(UR"(\\?\A:\fred)", U"./", UR"(\\?\A:\fred)"),
    SPLIT_FN(UR"(\\)", U"./", UR"(\\)"),
    Case{"splitFileName_", U"bob", U"", {U"", U"bob"}},
    Case{"takeFileName", U"file/", U"", {U""}},
    Case{"takeFileName", U"bob", U"", {U"bob"}},
    Case{"dropFileName", U"bob", U"", {U"./"}},
    Case{"dropFileName", U"a/b", U"", {U"a/"}},
    Case{"takeBaseName", U"dir/", U"", {U""}},
    Case{"replaceFileName", U"/directory/other.txt", U"file.ext", {U"/directory/file.ext"}},
    Case{"replaceFileName", U"bob", U"x", {U"x"}},
    Case{"replaceFileName", U"a/b", U"/c", {U"/c"}},
    Case{"replaceFileName", U"a/b", U"", {U"a/"}},
    Case{"replaceFileName", U"x", U"", {U""}},
    Case{"replaceFileName", U"a/b", U"c/d", {U"a/c/d"}},
    Case{"takeBaseName", U"/directory/file.ext", U"", {U"file"}},
    Case{"takeBaseName", U"file/file.tar.gz", U"", {U"file.tar"}},
    Case{"takeBaseName", U"test", U"", {U"test"}},
    Case{"takeBaseName", U".bashrc", U"", {U""}},
    Case{"takeBaseName", U".", U"", {U""}},
    Case{"takeBaseName", U"..", U"", {U"."}},
    Case{"replaceBaseName", U"/directory/other.ext", U"file", {U"/directory/file.ext"}},
    Case{"replaceBaseName", U"/dave/fred/bob.gz.tar", U"new", {U"/dave/fred/new.tar"}},
    Case{"replaceBaseName", U"fred", U"bill", {U"bill"}},
    Case{"replaceBaseName", U".bashrc", U"x", {U"x.bashrc"}},
    Case{"replaceBaseName", U"a/b.c", U"", {U"a/.c"}},
    Case{"replaceBaseName", U"a/b.txt", U"/x", {U"a//x.txt"}},
    Case{"replaceFileName", U"a/b.txt", U"/x.txt", {U"/x.txt"}}};
INSTANTIATE_TEST_SUITE_P(FileNames, PosixTable, ::testing::ValuesIn(posixFileNamesRows));

constexpr Case windowsFileNamesRows[] = {
    SPLIT_FN(U"/directory/file.ext", U"/directory/", U"file.ext"),
    SPLIT_FN(U"file/", U"file/", U""),
    SPLIT_FN(U"bob", U"./", U"bob"),
    SPLIT_FN(U"", U"./", U""),
    SPLIT_FN(U"/", U"/", U""),
    SPLIT_FN(U"a//b", U"a//", U"b"),
    SPLIT_FN(U".", U"./", U"."),
    SPLIT_FN(UR"(a/b\c)", UR"(a/b\)", U"c"),
    SPLIT_FN(U"c:", U"c:", U""),
    SPLIT_FN(U"c:foo", U"c:", U"foo"),
    SPLIT_FN(UR"(c:\foo)", UR"(c:\)", U"foo"),
    SPLIT_FN(UR"(\\srv)", UR"(\\srv)", U""),
    SPLIT_FN(UR"(\\srv\share)", UR"(\\srv\)", U"share"),
    SPLIT_FN(UR"(\\srv\share\file)", UR"(\\srv\share\)", U"file"),
    SPLIT_FN(UR"(\\?\UNC\srv)", UR"(\\?\UNC\srv)", U""),
    SPLIT_FN(UR"(\\?\UNC\srv\share)", UR"(\\?\UNC\srv\share)", U""),
    SPLIT_FN(UR"(\\?\A:\fred)", UR"(\\?\A:\)", U"fred"),
    SPLIT_FN(UR"(\\?\A:)", UR"(\\?\A:)", U""),
    SPLIT_FN(UR"(\\?\c:foo)", UR"(\\?\c:)", U"foo"),
    SPLIT_FN(UR"(\\)", UR"(\\)", U""),
    Case{"dropFileName", U"bob", U"", {U"./"}},
    Case{"replaceFileName", U"c:foo", U"bar", {U"c:bar"}},
    Case{"replaceFileName", UR"(\\srv)", U"x", {UR"(\\srv\x)"}},
    Case{"replaceFileName", UR"(\\?\c:foo)", U"bar", {UR"(\\?\c:\bar)"}},
    Case{"replaceFileName", UR"(a\b)", U"c:x", {U"c:x"}},
    Case{"replaceBaseName", U"c:foo.txt", U"bar", {U"c:bar.txt"}},
    Case{"replaceBaseName", U"b.txt", UR"(\\srv)", {UR"(\\srv\.txt)"}}};
INSTANTIATE_TEST_SUITE_P(FileNames, WindowsTable, ::testing::ValuesIn(windowsFileNamesRows));

// ---- directories, combining, splitting and joining ----

constexpr Case posixDirectoriesRows[] = {
    Case{"hasTrailingPathSeparator", U"", U"", F},
    Case{"hasTrailingPathSeparator", UR"(a\)", U"", F},
    Case{"addTrailingPathSeparator", U"", U"", {U"/"}},
    Case{"addTrailingPathSeparator", U"a", U"", {U"a/"}},
    Case{"addTrailingPathSeparator", U"a/", U"", {U"a/"}},
    Case{"dropTrailingPathSeparator", U"", U"", {U""}},
    Case{"dropTrailingPathSeparator", U"a//", U"", {U"a"}},
    Case{"dropTrailingPathSeparator", U"/a/", U"", {U"/a"}},
    Case{"dropTrailingPathSeparator", U"/", U"", {U"/"}},
    Case{"dropTrailingPathSeparator", U"///", U"", {U"///"}},
    Case{"takeDirectory", U"/directory/other.ext", U"", {U"/directory"}},
    Case{"takeDirectory", U"foo", U"", {U"."}},
    Case{"takeDirectory", U"", U"", {U"."}},
    Case{"takeDirectory", U".", U"", {U"."}},
    Case{"takeDirectory", U"./foo", U"", {U"."}},
    Case{"takeDirectory", U"/", U"", {U"/"}},
    Case{"takeDirectory", U"/foo", U"", {U"/"}},
    Case{"takeDirectory", U"//foo", U"", {U"//"}},
    Case{"takeDirectory", U"foo/bar/baz", U"", {U"foo/bar"}},
    Case{"takeDirectory", U"foo/bar/baz/", U"", {U"foo/bar/baz"}},
    Case{"takeDirectory", U"foo//bar", U"", {U"foo"}},
    Case{"replaceDirectory", U"root/file.ext", U"/directory/", {U"/directory/file.ext"}},
    Case{"replaceDirectory", U"file", U"dir", {U"dir/file"}},
    Case{"replaceDirectory", U"/a/b/c", U"x/y", {U"x/y/c"}},
    Case{"replaceDirectory", U"a/b", U"", {U"b"}},
    Case{"replaceDirectory", U"a/", U"x", {U"x"}},
    Case{"combine", U"/directory", U"file.ext", {U"/directory/file.ext"}},
    Case{"combine", U"directory", U"/file.ext", {U"/file.ext"}},
    Case{"combine", U"a/", U"b", {U"a/b"}},
    Case{"combine", U"a", U"b/", {U"a/b/"}},
    Case{"combine", U"//a", U"b", {U"//a/b"}},
    Case{"combine", U"a", U"//b", {U"//b"}},
    Case{"combine", U"", U"b", {U"b"}},
    Case{"combine", U"a", U"", {U"a"}},
    Case{"combine", U"", U"", {U""}},
    Case{"combine", U"/home/me", U".pelorin", {U"/home/me/.pelorin"}},
    Case{"combine", U"/", U".pelorin", {U"/.pelorin"}},
    Case{"splitPath", U"/a//b/", U"", {U"/", U"a//", U"b/"}},
    Case{"splitPath", U"a/b/c", U"", {U"a/", U"b/", U"c"}},
    Case{"splitPath", U"//a", U"", {U"//", U"a"}},
    Case{"splitPath", U"a//", U"", {U"a//"}},
    Case{"splitPath", U"./a", U"", {U"./", U"a"}},
    Case{"splitPath", U"/", U"", {U"/"}},
    Case{"splitPath", U"", U"", {}},
    Case{"splitDirectories", U"/a//b/", U"", {U"/", U"a", U"b"}},
    Case{"splitDirectories", U"/test///file", U"", {U"/", U"test", U"file"}},
    Case{"splitDirectories", U"//a", U"", {U"//", U"a"}},
    Case{"splitDirectories", U"a/./b", U"", {U"a", U".", U"b"}},
    Case{"splitDirectories", U"a/../b/", U"", {U"a", U"..", U"b"}},
    Case{"splitDirectories", U"", U"", {}},
    Case{"joinPath", U"", U"", {U""}},
    Case{"joinPath", U"/|directory/|file.ext", U"", {U"/directory/file.ext"}},
    Case{"joinPath", U"/|a|b", U"", {U"/a/b"}},
    Case{"joinPath", U"a|/b|c", U"", {U"/b/c"}},
    Case{"joinPath", U"a||b", U"", {U"a/b"}},
    Case{"joinPath", U"a|b|", U"", {U"a/b"}},
    Case{"joinPath", U"x", U"", {U"x"}}};
INSTANTIATE_TEST_SUITE_P(Directories, PosixTable, ::testing::ValuesIn(posixDirectoriesRows));

constexpr Case windowsDirectoriesRows[] = {
    Case{"hasTrailingPathSeparator", UR"(a\)", U"", T},
    Case{"hasTrailingPathSeparator", U"a/", U"", T},
    Case{"addTrailingPathSeparator", U"", U"", {UR"(\)"}},
    Case{"addTrailingPathSeparator", U"c:/a", U"", {UR"(c:/a\)"}},
    Case{"addTrailingPathSeparator", U"a/", U"", {U"a/"}},
    Case{"addTrailingPathSeparator", U"c:", U"", {UR"(c:\)"}},
    Case{"dropTrailingPathSeparator", UR"(c:\)", U"", {UR"(c:\)"}},
    Case{"dropTrailingPathSeparator", UR"(c:\\)", U"", {UR"(c:\\)"}},
    Case{"dropTrailingPathSeparator", U"c:/", U"", {U"c:/"}},
    Case{"dropTrailingPathSeparator", UR"(c:\a\)", U"", {UR"(c:\a)"}},
    Case{"dropTrailingPathSeparator", UR"(a\/)", U"", {U"a"}},
    Case{"dropTrailingPathSeparator", UR"(\)", U"", {UR"(\)"}},
    Case{"dropTrailingPathSeparator", UR"(\\)", U"", {UR"(\\)"}},
    Case{"dropTrailingPathSeparator", UR"(\\server\)", U"", {UR"(\\server\)"}},
    Case{"dropTrailingPathSeparator", UR"(\\server\share\)", U"", {UR"(\\server\share)"}},
    Case{"takeDirectory", UR"(foo\bar\baz)", U"", {UR"(foo\bar)"}},
    Case{"takeDirectory", U"foo/bar", U"", {U"foo"}},
    Case{"takeDirectory", U"foo", U"", {U"."}},
    Case{"takeDirectory", UR"(c:\foo)", U"", {UR"(c:\)"}},
    Case{"takeDirectory", UR"(c:\)", U"", {UR"(c:\)"}},
    Case{"takeDirectory", UR"(c:\foo\)", U"", {UR"(c:\foo)"}},
    Case{"takeDirectory", U"c:foo", U"", {U"c:"}},
    Case{"takeDirectory", UR"(\foo)", U"", {UR"(\)"}},
    Case{"takeDirectory", UR"(\\server\share)", U"", {UR"(\\server\)"}},
    Case{
        "replaceDirectory", UR"(root\file.ext)", UR"(C:\directory)", {UR"(C:\directory\file.ext)"}},
    Case{"replaceDirectory", U"a/b", U"c", {UR"(c\b)"}},
    Case{"replaceDirectory", U"c:foo", U"d:", {U"d:foo"}},
    Case{"replaceDirectory", UR"(a\c:b)", U"d", {UR"(d\c:b)"}},
    Case{"combine", UR"(C:\foo)", U"bar", {UR"(C:\foo\bar)"}},
    Case{"combine", U"home", U"bob", {UR"(home\bob)"}},
    Case{"combine", U"a/b", U"c", {UR"(a/b\c)"}},
    Case{"combine", U"a/", U"b", {U"a/b"}},
    Case{"combine", U"c:/", U"x", {U"c:/x"}},
    Case{"combine", U"home", UR"(C:\bob)", {UR"(C:\bob)"}},
    Case{"combine", U"home", U"/bob", {U"/bob"}},
    Case{"combine", U"home", UR"(\bob)", {UR"(\bob)"}},
    Case{"combine", UR"(C:\home)", UR"(\bob)", {UR"(\bob)"}},
    Case{"combine", UR"(D:\foo)", U"C:bar", {U"C:bar"}},
    Case{"combine", UR"(C:\foo)", U"C:bar", {U"C:bar"}},
    Case{"combine", U"a", U"d:", {U"d:"}},
    Case{"combine", U"x", UR"(\\server\s)", {UR"(\\server\s)"}},
    Case{"combine", U"c:", U"x", {U"c:x"}},
    Case{"combine", U"1:", U"x", {UR"(1:\x)"}},
    Case{"combine", UR"(c:\a)", U"1:x", {UR"(c:\a\1:x)"}},
    Case{"combine", UR"(\\server\share)", U"x", {UR"(\\server\share\x)"}},
    Case{"splitPath", UR"(c:\a\b)", U"", {UR"(c:\)", UR"(a\)", U"b"}},
    Case{"splitPath", U"c:a", U"", {U"c:", U"a"}},
    Case{"splitPath", UR"(a/b\c)", U"", {U"a/", UR"(b\)", U"c"}},
    Case{"splitPath", UR"(\a)", U"", {UR"(\)", U"a"}},
    Case{"splitPath", UR"(\\server\share\x)", U"", {UR"(\\server\)", UR"(share\)", U"x"}},
    Case{"splitPath", UR"(c:\c:\)", U"", {UR"(c:\)", UR"(c:\)"}},
    Case{"splitDirectories", UR"(C:\test\file)", U"", {UR"(C:\)", U"test", U"file"}},
    Case{"splitDirectories", UR"(c:a\b)", U"", {U"c:", U"a", U"b"}},
    Case{"splitDirectories", UR"(c:\\a)", U"", {UR"(c:\\)", U"a"}},
    Case{"splitDirectories", UR"(a\\b)", U"", {U"a", U"b"}},
    Case{"splitDirectories", UR"(\a)", U"", {UR"(\)", U"a"}},
    Case{"splitDirectories", UR"(\\server\share\x)", U"", {UR"(\\server\)", U"share", U"x"}},
    Case{"joinPath", U"a|b", U"", {UR"(a\b)"}},
    Case{"joinPath", U"c:|x", U"", {U"c:x"}},
    Case{"joinPath", UR"(\|a)", U"", {UR"(\a)"}},
    Case{"joinPath", UR"(c:\|c:\)", U"", {UR"(c:\)"}},
    Case{"joinPath", UR"(a\|c:\|b)", U"", {UR"(c:\b)"}}};
INSTANTIATE_TEST_SUITE_P(Directories, WindowsTable, ::testing::ValuesIn(windowsDirectoriesRows));

} // namespace

} // namespace TablesTest
