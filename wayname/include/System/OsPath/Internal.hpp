// Conversions between text and the native platform path (OsPath), packing and
// unpacking of its units, and the literal _osp.
//
//   encodeUtf / decodeUtf     strict UTF-8; throw Kiln::EncodeError /
//                             Kiln::DecodeError
//   unsafeEncodeUtf           strict UTF-8; a failure throws Kiln::ErrorCall
//                             whose message is the encoding failure's text
//   encodeWith / decodeWith   with the encoding for POSIX hosts (first) or the
//                             one for Windows hosts (second): this host uses
//                             the first; the failure is returned, not thrown
//   encodeFS / decodeFS       the file-system encoding (Encoding.hpp): every
//                             byte string decodes, and encodes back unchanged
//   fromBytes                 any bytes are a native path on this host
//   pack / unpack             unit lists
//
// U"..."_osp is an OsPath literal: UTF-8, checked with isValid of
// System/OsPath (POSIX rules) while the program compiles. Bring it into scope
// with `using System::OsPath::Internal::operator""_osp;`.
#pragma once

#include "wayname_export.h"

#include <System/OsPath/Common.hpp>
#include <System/OsPath/Encoding.hpp>
#include <System/OsPath/Types.hpp>

#include <Kiln/Text.hpp>
#include <Kiln/Utf8.hpp>

#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace System::OsPath::Internal {

using Encoding::TextEncoding;

WAYNAME_EXPORT OsPath encodeUtf(Kiln::TextView text);
WAYNAME_EXPORT OsPath unsafeEncodeUtf(Kiln::TextView text);
WAYNAME_EXPORT std::variant<Kiln::EncodeError, OsPath>
encodeWith(TextEncoding forPosix, TextEncoding forWindows, Kiln::TextView text);
WAYNAME_EXPORT OsPath encodeFS(Kiln::TextView text);

WAYNAME_EXPORT Kiln::Text decodeUtf(const OsPath &path);
WAYNAME_EXPORT std::variant<Kiln::DecodeError, Kiln::Text>
decodeWith(TextEncoding forPosix, TextEncoding forWindows, const OsPath &path);
WAYNAME_EXPORT Kiln::Text decodeFS(const OsPath &path);

WAYNAME_EXPORT OsPath fromBytes(std::string_view bytes);
WAYNAME_EXPORT OsPath pack(const std::vector<char> &units);
WAYNAME_EXPORT std::vector<char> unpack(const OsPath &path);

template <Common::LiteralText L> OsPath operator""_osp() {
  static constexpr auto r =
      Common::checkLiteral<Wayname::Internal::Rules<char, Wayname::Internal::PosixRules>>(L);
  if constexpr (!r.ok) {
    static_assert(Common::rejectLiteral<r.message>(std::make_index_sequence<r.message.size>()));
    return OsPath();
  } else {
    return OsPath(std::string_view(r.units, r.size));
  }
}

} // namespace System::OsPath::Internal
