// The texts that some forms reject compile where they are valid.
#include <System/OsPath/Internal.hpp>
#include <System/OsPath/Posix.hpp>
#include <System/OsPath/Windows.hpp>

namespace Posix {
using System::OsPath::Posix::operator""_pstr;
auto reserved = U"c:\\nul"_pstr;
auto colon = U"c:\\a:b"_pstr;
auto unc = U"\\\\?\\D:file"_pstr;
auto nonAscii = U"\u00e9t\u00e9"_pstr;
bool matches(const System::OsPath::PosixString &p) {
  return p == U"foo/"_pstr;
}
} // namespace Posix

namespace Native {
using System::OsPath::Internal::operator""_osp;
auto reserved = U"c:\\nul"_osp;
auto colon = U"c:\\a:b"_osp;
auto astral = U"\U0001F600"_osp;
} // namespace Native

namespace Windows {
using System::OsPath::Windows::operator""_pstr;
auto drive = U"c:\\test"_pstr;
auto share = U"\\\\server\\share"_pstr;
auto longDrive = U"\\\\?\\D:\\file"_pstr;
auto astral = U"c:\\\U0001F600"_pstr;
} // namespace Windows
