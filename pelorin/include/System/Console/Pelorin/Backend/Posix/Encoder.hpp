// Terminal handles in the library's lossy locale encoding.
//
// pelorinEncoding() is the locale's encoding as the process first
// determined it, with lossy recovery (transliterateFailure): bytes that do
// not decode read as U+FFFD, characters that do not encode are written as
// "?". It is built at its first use and shared from then on.
//
// An ExternalHandle says whether a handle carries that encoding for its whole
// life (CodingMode: the library opened it with openInCodingMode) or belongs to
// the caller and keeps its own encoding (OtherMode), in which case
// withCodingMode switches it to pelorinEncoding only while an action runs.
// An ExternalHandle neither owns nor closes its handle.
#pragma once

#include "pelorin_export.h"

#include <System/Console/Pelorin/Backend/Handle.hpp>

#include <Control/Monad/Catch.hpp>

#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace System::Console::Pelorin::Backend::Posix::Encoder {

namespace H = Backend::Handle;
using Codec::TextEncoding;
using H::Handle;

enum class ExternalMode { CodingMode, OtherMode };

struct ExternalHandle {
  ExternalMode externalMode;
  Handle eH;
};

PELORIN_EXPORT const TextEncoding &pelorinEncoding();

inline ExternalHandle externalHandle(Handle h) {
  return ExternalHandle{ExternalMode::OtherMode, std::move(h)};
}

// Opens the file and sets pelorinEncoding on the handle before giving it.
// An input/output error of opening propagates.
PELORIN_EXPORT ExternalHandle openInCodingMode(std::string_view path, H::IOMode mode);

// Runs action(): unchanged on a CodingMode handle; on an OtherMode handle
// with pelorinEncoding set while it runs and the handle's previous encoding
// (or binary mode) put back however it ends.
template <class F>
auto withCodingMode(const ExternalHandle &h, F &&action) -> std::invoke_result_t<F &> {
  if (h.externalMode == ExternalMode::CodingMode)
    return action();
  namespace C = Control::Monad::Catch;
  auto result = C::IO::bracket([&] { return H::hGetEncoding(h.eH); },
                               [&](const std::optional<TextEncoding> &saved) {
                                 if (saved)
                                   H::hSetEncoding(h.eH, *saved);
                                 else
                                   H::hSetBinaryMode(h.eH, true);
                               },
                               [&](const std::optional<TextEncoding> &) {
                                 H::hSetEncoding(h.eH, pelorinEncoding());
                                 return action();
                               });
  if constexpr (!std::is_void_v<std::invoke_result_t<F &>>)
    return result;
}

} // namespace System::Console::Pelorin::Backend::Posix::Encoder
