// Unicode character data: general category and the character predicates and
// case mappings the libraries use.
#pragma once

#include "kiln_export.h"

#include <Kiln/Show.hpp>

#include <string_view>

namespace Kiln {

enum class GeneralCategory {
  UppercaseLetter,      // Lu
  LowercaseLetter,      // Ll
  TitlecaseLetter,      // Lt
  ModifierLetter,       // Lm
  OtherLetter,          // Lo
  NonSpacingMark,       // Mn
  SpacingCombiningMark, // Mc
  EnclosingMark,        // Me
  DecimalNumber,        // Nd
  LetterNumber,         // Nl
  OtherNumber,          // No
  ConnectorPunctuation, // Pc
  DashPunctuation,      // Pd
  OpenPunctuation,      // Ps
  ClosePunctuation,     // Pe
  InitialQuote,         // Pi
  FinalQuote,           // Pf
  OtherPunctuation,     // Po
  MathSymbol,           // Sm
  CurrencySymbol,       // Sc
  ModifierSymbol,       // Sk
  OtherSymbol,          // So
  Space,                // Zs
  LineSeparator,        // Zl
  ParagraphSeparator,   // Zp
  Control,              // Cc
  Format,               // Cf
  Surrogate,            // Cs
  PrivateUse,           // Co
  NotAssigned,          // Cn
};

// The general category; code points above U+10FFFF are NotAssigned.
KILN_EXPORT GeneralCategory generalCategory(char32_t c) noexcept;
// The name of a category as written above ("LowercaseLetter"), and its
// two-letter abbreviation ("Ll").
KILN_EXPORT std::string_view generalCategoryName(GeneralCategory g) noexcept;
KILN_EXPORT std::string_view generalCategoryAbbreviation(GeneralCategory g) noexcept;

template <> struct Show<GeneralCategory> {
  static std::string showsPrec(int, GeneralCategory g) {
    return std::string(generalCategoryName(g));
  }
};

// Printable: every category except control, format, surrogate, private use,
// unassigned, line separator and paragraph separator. The space is printable;
// tab, line feed, carriage return, escape and delete are not.
KILN_EXPORT bool isPrint(char32_t c) noexcept;
// White space: the Latin-1 spaces (space, \t \n \v \f \r, U+00A0) and every
// character of category Space (Zs).
KILN_EXPORT bool isSpace(char32_t c) noexcept;
// Letter or number: a letter (Lu Ll Lt Lm Lo) or a number (Nd Nl No).
KILN_EXPORT bool isAlphaNum(char32_t c) noexcept;
KILN_EXPORT bool isAlpha(char32_t c) noexcept;
// Lower case: category LowercaseLetter.
KILN_EXPORT bool isLower(char32_t c) noexcept;
// Upper case: category UppercaseLetter or TitlecaseLetter.
KILN_EXPORT bool isUpper(char32_t c) noexcept;
// Non-spacing mark (Mn).
KILN_EXPORT bool isNonSpacingMark(char32_t c) noexcept;
// Simple (one-to-one) case mappings; c itself where there is none.
KILN_EXPORT char32_t toUpper(char32_t c) noexcept;
KILN_EXPORT char32_t toLower(char32_t c) noexcept;

} // namespace Kiln
