/*
 * Classifies code points and maps their case on top of utf8proc. The predicates rest on
 * generalCategory, which translates the library's category into the runtime's own enumeration;
 * isSpace first settles the Latin-1 range itself. The two name functions index a constant table by
 * enumerator, while toUpper and toLower ask the library directly. Nothing here keeps mutable
 * state, and values above 0x10FFFF are accepted throughout.
 */
#include <Kiln/Unicode.hpp>

#include <utf8proc.h>

#include <array>
#include <cstddef>

namespace Kiln {
namespace {

// Both views refer to string literals, so what the name functions return stays valid for the whole
// run.
struct CategoryNames {
  std::string_view name;
  std::string_view abbreviation;
};

// In the order of the enumeration.
constexpr std::array<CategoryNames, 30> categoryNames = {{
    {"UppercaseLetter", "Lu"},
    {"LowercaseLetter", "Ll"},
    {"TitlecaseLetter", "Lt"},
    {"ModifierLetter", "Lm"},
    {"OtherLetter", "Lo"},
    {"NonSpacingMark", "Mn"},
    {"SpacingCombiningMark", "Mc"},
    {"EnclosingMark", "Me"},
    {"DecimalNumber", "Nd"},
    {"LetterNumber", "Nl"},
    {"OtherNumber", "No"},
    {"ConnectorPunctuation", "Pc"},
    {"DashPunctuation", "Pd"},
    {"OpenPunctuation", "Ps"},
    {"ClosePunctuation", "Pe"},
    {"InitialQuote", "Pi"},
    {"FinalQuote", "Pf"},
    {"OtherPunctuation", "Po"},
    {"MathSymbol", "Sm"},
    {"CurrencySymbol", "Sc"},
    {"ModifierSymbol", "Sk"},
    {"OtherSymbol", "So"},
    {"Space", "Zs"},
    {"LineSeparator", "Zl"},
    {"ParagraphSeparator", "Zp"},
    {"Control", "Cc"},
    {"Format", "Cf"},
    {"Surrogate", "Cs"},
    {"PrivateUse", "Co"},
    {"NotAssigned", "Cn"},
}};

} // namespace

// The enumerator's value is the table index, unchecked: 0 gives "UppercaseLetter" and 8 gives
// "DecimalNumber". A change to the enumeration must be matched in the table, and g must be one of
// its 30 values.
std::string_view generalCategoryName(GeneralCategory g) noexcept {
  return categoryNames[static_cast<std::size_t>(g)].name;
}

std::string_view generalCategoryAbbreviation(GeneralCategory g) noexcept {
  return categoryNames[static_cast<std::size_t>(g)].abbreviation;
}

GeneralCategory generalCategory(char32_t c) noexcept {
  // Tested before the cast to a signed type, where a large value would turn negative.
  if (c > 0x10FFFF)
    return GeneralCategory::NotAssigned;
  // Mapped case by case because the numberings differ: utf8proc starts with CN at 0 and LU at 1,
  // whereas UppercaseLetter has index 0 here.
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
  case UTF8PROC_CATEGORY_LU:
    return GeneralCategory::UppercaseLetter;
  case UTF8PROC_CATEGORY_LL:
    return GeneralCategory::LowercaseLetter;
  case UTF8PROC_CATEGORY_LT:
    return GeneralCategory::TitlecaseLetter;
  case UTF8PROC_CATEGORY_LM:
    return GeneralCategory::ModifierLetter;
  case UTF8PROC_CATEGORY_LO:
    return GeneralCategory::OtherLetter;
  case UTF8PROC_CATEGORY_MN:
    return GeneralCategory::NonSpacingMark;
  case UTF8PROC_CATEGORY_MC:
    return GeneralCategory::SpacingCombiningMark;
  case UTF8PROC_CATEGORY_ME:
    return GeneralCategory::EnclosingMark;
  case UTF8PROC_CATEGORY_ND:
    return GeneralCategory::DecimalNumber;
  case UTF8PROC_CATEGORY_NL:
    return GeneralCategory::LetterNumber;
  case UTF8PROC_CATEGORY_NO:
    return GeneralCategory::OtherNumber;
  case UTF8PROC_CATEGORY_PC:
    return GeneralCategory::ConnectorPunctuation;
  case UTF8PROC_CATEGORY_PD:
    return GeneralCategory::DashPunctuation;
  case UTF8PROC_CATEGORY_PS:
    return GeneralCategory::OpenPunctuation;
  case UTF8PROC_CATEGORY_PE:
    return GeneralCategory::ClosePunctuation;
  case UTF8PROC_CATEGORY_PI:
    return GeneralCategory::InitialQuote;
  case UTF8PROC_CATEGORY_PF:
    return GeneralCategory::FinalQuote;
  case UTF8PROC_CATEGORY_PO:
    return GeneralCategory::OtherPunctuation;
  case UTF8PROC_CATEGORY_SM:
    return GeneralCategory::MathSymbol;
  case UTF8PROC_CATEGORY_SC:
    return GeneralCategory::CurrencySymbol;
  case UTF8PROC_CATEGORY_SK:
    return GeneralCategory::ModifierSymbol;
  case UTF8PROC_CATEGORY_SO:
    return GeneralCategory::OtherSymbol;
  case UTF8PROC_CATEGORY_ZS:
    return GeneralCategory::Space;
  case UTF8PROC_CATEGORY_ZL:
    return GeneralCategory::LineSeparator;
  case UTF8PROC_CATEGORY_ZP:
    return GeneralCategory::ParagraphSeparator;
  case UTF8PROC_CATEGORY_CC:
    return GeneralCategory::Control;
  case UTF8PROC_CATEGORY_CF:
    return GeneralCategory::Format;
  case UTF8PROC_CATEGORY_CS:
    return GeneralCategory::Surrogate;
  case UTF8PROC_CATEGORY_CO:
    return GeneralCategory::PrivateUse;
  case UTF8PROC_CATEGORY_CN:
    return GeneralCategory::NotAssigned;
  }
  // Reached only for a value outside the cases above.
  return GeneralCategory::NotAssigned;
}

// Lists the categories that do not print, so everything else does, including marks and the Space
// category: U+0020 is printable, while U+00AD (Format) and U+2028 (LineSeparator) are not.
bool isPrint(char32_t c) noexcept {
  switch (generalCategory(c)) {
  case GeneralCategory::LineSeparator:
  case GeneralCategory::ParagraphSeparator:
  case GeneralCategory::Control:
  case GeneralCategory::Format:
  case GeneralCategory::Surrogate:
  case GeneralCategory::PrivateUse:
  case GeneralCategory::NotAssigned:
    return false;
  default:
    return true;
  }
}

bool isSpace(char32_t c) noexcept {
  // The range covers tab, line feed, vertical tab, form feed and carriage return, which have
  // category Control and would be missed by the category test below.
  if (c == U' ' || (c >= U'\t' && c <= U'\r') || c == 0xA0)
    return true;
  // The Latin-1 members of the Space category, U+0020 and U+00A0, are already handled, so the
  // lookup can be skipped.
  if (c < 0x100)
    return false;
  // U+2003 is a space by this test; the separators U+2028 and U+2029 have categories of their own
  // and are not.
  return generalCategory(c) == GeneralCategory::Space;
}

bool isAlpha(char32_t c) noexcept {
  switch (generalCategory(c)) {
  case GeneralCategory::UppercaseLetter:
  case GeneralCategory::LowercaseLetter:
  case GeneralCategory::TitlecaseLetter:
  case GeneralCategory::ModifierLetter:
  case GeneralCategory::OtherLetter:
    return true;
  default:
    return false;
  }
}

// Adds the three number categories to isAlpha. The Roman numeral U+2160 is a LetterNumber, so it
// passes here but not in isAlpha.
bool isAlphaNum(char32_t c) noexcept {
  switch (generalCategory(c)) {
  case GeneralCategory::DecimalNumber:
  case GeneralCategory::LetterNumber:
  case GeneralCategory::OtherNumber:
    return true;
  default:
    return isAlpha(c);
  }
}

// Goes by category alone: the small Roman numeral U+2170 is a LetterNumber and so not lower case.
bool isLower(char32_t c) noexcept {
  return generalCategory(c) == GeneralCategory::LowercaseLetter;
}

bool isUpper(char32_t c) noexcept {
  const auto g = generalCategory(c);
  // Titlecase digraphs such as U+01C5 count as upper case too.
  return g == GeneralCategory::UppercaseLetter || g == GeneralCategory::TitlecaseLetter;
}

bool isNonSpacingMark(char32_t c) noexcept {
  return generalCategory(c) == GeneralCategory::NonSpacingMark;
}

// Maps one code point to one code point and returns characters without a mapping unchanged.
char32_t toUpper(char32_t c) noexcept {
  // The sharp s has no simple upper-case mapping (its upper case is "SS");
  // the library maps it to U+1E9E, which only the reverse mapping has.
  if (c > 0x10FFFF || c == 0xDF)
    return c;
  return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c)));
}

// Not always undone by toUpper: U+1E9E becomes U+00DF here, which toUpper leaves as it is.
char32_t toLower(char32_t c) noexcept {
  if (c > 0x10FFFF)
    return c;
  return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
}

} // namespace Kiln
