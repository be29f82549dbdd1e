// Readers of the text forms of simple values, as the preferences file uses
// them. Each reader starts at a position of a text and, on success, gives the
// value and the position after it; what follows is left to the caller.
//
// Common rules: leading white space is skipped; the value may be enclosed in
// any number of matching parentheses (white space allowed inside them); a
// name is a whole word, ending at the end of the text or at a character that
// is not a letter, digit, underscore or single quote.
#pragma once

#include <Kiln/Text.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace System::Console::Pelorin::ValueReader {

template <class T> using Reading = std::optional<std::pair<T, std::size_t>>;

// One of the given names (exact match, case included): its index.
Reading<std::size_t> readName(Kiln::TextView s, std::size_t pos,
                              std::span<const std::string_view> names);
// "[a,b,...]" of names, each as readName reads it.
Reading<std::vector<std::size_t>> readNameList(Kiln::TextView s, std::size_t pos,
                                               std::span<const std::string_view> names);
Reading<bool> readBool(Kiln::TextView s, std::size_t pos);
// "Nothing", "Just 12", "Just (12)", "Just (-12)". Decimal digits only; a
// number that does not fit the 64-bit integer is not readable.
Reading<std::optional<std::int64_t>> readOptionalInt(Kiln::TextView s, std::size_t pos);
// A double-quoted string literal with the escapes of the text forms.
Reading<Kiln::Text> readStringLiteral(Kiln::TextView s, std::size_t pos);

// Only white space from pos to the end.
bool onlySpaceFrom(Kiln::TextView s, std::size_t pos);

} // namespace System::Console::Pelorin::ValueReader
