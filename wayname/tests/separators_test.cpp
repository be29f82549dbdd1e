#include "FileSystemEncoding.hpp"
#include <System/OsPath/Windows/Internal.hpp>
#include <System/Wayname.hpp>
#include <System/Wayname/Internal.hpp>
#include <System/Wayname/Posix.hpp>
#include <System/Wayname/Windows.hpp>

#include <Kiln/Exception.hpp>
#include <Kiln/Unicode.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace SeparatorsTest {

namespace {

namespace P = System::Wayname::Posix;
namespace W = System::Wayname::Windows;
using Kiln::Text;

TEST(Separators, RuleSetConstants) {
  EXPECT_FALSE(P::isPathSeparator(U'\\'));
  EXPECT_TRUE(W::isPathSeparator(U'\\'));
  EXPECT_TRUE(W::isPathSeparator(U'/'));
  EXPECT_EQ(W::pathSeparators[0], U'\\');
  EXPECT_EQ(W::pathSeparators[1], U'/');
  EXPECT_EQ(P::pathSeparator, U'/');
  EXPECT_EQ(W::pathSeparator, U'\\');
  EXPECT_TRUE(P::isSearchPathSeparator(U':'));
  EXPECT_FALSE(P::isSearchPathSeparator(U';'));
  EXPECT_TRUE(W::isSearchPathSeparator(U';'));
  EXPECT_TRUE(P::isExtSeparator(U'.'));
  EXPECT_EQ(System::Wayname::pathSeparator, U'/');
}

TEST(Separators, SixteenBitCaseMapping) {
  namespace WI = System::OsPath::Windows::Internal;
  EXPECT_EQ(WI::toLower(0x0041), 0x0061);
  EXPECT_EQ(WI::toLower(0x00C9), 0x00E9);
  EXPECT_EQ(WI::toLower(0x0061), 0x0061);
  EXPECT_EQ(WI::toLower(0xD800), 0xD800);
  EXPECT_EQ(System::Wayname::Internal::CaseMap<char16_t>::upper(0x0063), 0x0043);
}

// The constexpr comparison with an ASCII upper-case letter agrees with the
// Unicode data for every code point: that is what lets "UNC" and the
// reserved names be recognised while a path literal compiles.
TEST(Separators, ConstexprUpperCaseTestMatchesTheUnicodeData) {
  using System::Wayname::Internal::upperIs;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    const char32_t up = Kiln::toUpper(c);
    const char32_t up16 = static_cast<char16_t>(up & 0xFFFF);
    for (const char a : std::string("UNCOPRAXLKMT$0123456789")) {
      ASSERT_EQ(upperIs(c, a), up == static_cast<char32_t>(a))
          << std::hex << static_cast<std::uint32_t>(c);
      if (c <= 0xFFFF) {
        ASSERT_EQ(upperIs(static_cast<char16_t>(c), a), up16 == static_cast<char32_t>(a))
            << std::hex << static_cast<std::uint32_t>(c);
      }
    }
  }
}

TEST(Drives, IsRelativeDrive) {
  using PR = System::Wayname::Internal::Rules<char32_t, System::Wayname::Internal::PosixRules>;
  using WR = System::Wayname::Internal::Rules<char32_t, System::Wayname::Internal::WindowsRules>;
  EXPECT_TRUE(WR::isRelativeDrive(U"c:"));
  EXPECT_FALSE(WR::isRelativeDrive(UR"(c:\)"));
  EXPECT_TRUE(PR::isRelativeDrive(U"c:"));
  EXPECT_FALSE(PR::isRelativeDrive(U"c:/"));
  EXPECT_TRUE(PR::isRelativeDrive(UR"(c:\)"));
  EXPECT_FALSE(PR::isRelativeDrive(U"/"));
}

TEST(Combine, OperatorSlashIsCombine) {
  using System::Wayname::Posix::operator/;
  EXPECT_EQ(Text(U"/home") / Text(U"me") / Text(U".pelorin"), U"/home/me/.pelorin");
  {
    using System::Wayname::Windows::operator/;
    EXPECT_EQ(Text(U"C:") / Text(U"x"), U"C:x");
  }
}

// Sets PATH (or unsets it) for the life of the object, then restores it.
class PathVariable {
public:
  explicit PathVariable(const char *value) {
    if (const char *old = std::getenv("PATH"))
      saved_ = old;
    if (value)
      setenv("PATH", value, 1);
    else
      unsetenv("PATH");
  }
  ~PathVariable() {
    if (saved_)
      setenv("PATH", saved_->c_str(), 1);
    else
      unsetenv("PATH");
  }
  PathVariable(const PathVariable &) = delete;
  PathVariable &operator=(const PathVariable &) = delete;

private:
  std::optional<std::string> saved_;
};

TEST(GetSearchPath, SplitsPathByTheFlavoursRules) {
  const PathVariable path("/bin:/usr/bin");
  EXPECT_EQ(P::getSearchPath(), (std::vector<Text>{U"/bin", U"/usr/bin"}));
  EXPECT_EQ(W::getSearchPath(), (std::vector<Text>{U"/bin:/usr/bin"}));
}

TEST(GetSearchPath, EmptyPath) {
  const PathVariable path("");
  EXPECT_EQ(P::getSearchPath(), (std::vector<Text>{U"."}));
  EXPECT_EQ(W::getSearchPath(), (std::vector<Text>{}));
}

TEST(GetSearchPath, WindowsQuotesAndNonAsciiBytes) {
  const FileSystemEncoding utf8("UTF-8//ROUNDTRIP");
  const PathVariable path("\"C:\\Program Files\";d:\xC3\xA9;\xFF");
  EXPECT_EQ(W::getSearchPath(),
            (std::vector<Text>{U"C:\\Program Files", U"d:\u00e9", Text(1, char32_t(0xDCFF))}));
}

TEST(GetSearchPath, UnsetPathIsTheLookupsDoesNotExistError) {
  const PathVariable path(nullptr);
  for (auto get : {&P::getSearchPath, &W::getSearchPath}) {
    try {
      get();
      ADD_FAILURE() << "no error for an unset PATH";
    } catch (const Kiln::IOError &e) {
      EXPECT_TRUE(Kiln::isDoesNotExistError(e));
      EXPECT_EQ(e.location, "getSearchPath");
      EXPECT_EQ(e.filename, std::optional<std::string>("PATH"));
    }
  }
}

} // namespace

} // namespace SeparatorsTest
