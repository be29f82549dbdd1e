// The user's preferences and the preferences file.
//
// A Prefs value is immutable: readPrefs builds a new one from defaultPrefs
// and the lines of a file, and nothing changes it afterwards. The file holds
// one setting per line, "name: value"; names are matched case-insensitively
// after trimming white space, values are read in the text form of the field
// ("Vi", "True", "Just 500", "Nothing"), and a line that cannot be used is
// skipped. Two settings take key names (see Key.hpp):
//
//   bind: ctrl-x ctrl-a       the key ctrl-x is replaced by ctrl-a on input
//   bind: f1                  the key f1 is dropped from the input
//   keyseq: "\ESC[1;5D" ctrl-left          a terminal sequence for a key
//   keyseq: xterm "\ESC[1;5D" ctrl-left    the same, for TERM=xterm only
#pragma once

#include "pelorin_export.h"

#include <System/Console/Pelorin/Key.hpp>

#include <Kiln/Show.hpp>
#include <Kiln/Text.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace System::Console::Pelorin::Prefs {

enum class BellStyle { NoBell, VisualBell, AudibleBell };
enum class EditMode { Vi, Emacs };
enum class HistoryDuplicates { AlwaysAdd, IgnoreConsecutive, IgnoreAll };
enum class CompletionType { ListCompletion, MenuCompletion };

// (terminal name, or absent for every terminal; character sequence; key)
using KeySequence = std::tuple<std::optional<Kiln::Text>, Kiln::Text, Key::Key>;

struct Prefs {
  BellStyle bellStyle = BellStyle::AudibleBell;
  EditMode editMode = EditMode::Emacs;
  std::optional<std::int64_t> maxHistorySize = 100; // absent: no limit
  HistoryDuplicates historyDuplicates = HistoryDuplicates::AlwaysAdd;
  CompletionType completionType = CompletionType::ListCompletion;
  bool completionPaging = true;
  std::optional<std::int64_t> completionPromptLimit = 100;
  bool listCompletionsImmediately = true;
  // Each key is replaced on input by the list it is bound to.
  std::map<Key::Key, std::vector<Key::Key>> customBindings;
  // The last "keyseq" line of the file comes first.
  std::vector<KeySequence> customKeySequences;
};

inline const Prefs defaultPrefs{};

// defaultPrefs changed by the lines of the file at path, first line first.
// When the file cannot be opened or read, or is not valid UTF-8 anywhere,
// the result is defaultPrefs. Lines that cannot be used are skipped. Only
// failures that are not input/output failures (out of memory) propagate.
PELORIN_EXPORT Prefs readPrefs(Kiln::TextView path);
// The same, for a path given as the bytes of a file name.
PELORIN_EXPORT Prefs readPrefs(std::string_view path);

// The keys that k stands for: its custom binding, or k alone.
PELORIN_EXPORT std::vector<Key::Key> lookupKeyBinding(const Key::Key &k, const Prefs &prefs);

// Readers of the enumerations' text forms: white space around the value,
// any number of matching parentheses, the alternative's name exactly (case
// included); the list readers take "[A,B]". Absent unless the whole text is
// one such value.
PELORIN_EXPORT std::optional<BellStyle> readBellStyle(Kiln::TextView text);
PELORIN_EXPORT std::optional<EditMode> readEditMode(Kiln::TextView text);
PELORIN_EXPORT std::optional<HistoryDuplicates> readHistoryDuplicates(Kiln::TextView text);
PELORIN_EXPORT std::optional<CompletionType> readCompletionType(Kiln::TextView text);
PELORIN_EXPORT std::optional<std::vector<BellStyle>> readBellStyleList(Kiln::TextView text);
PELORIN_EXPORT std::optional<std::vector<EditMode>> readEditModeList(Kiln::TextView text);
PELORIN_EXPORT std::optional<std::vector<HistoryDuplicates>>
readHistoryDuplicatesList(Kiln::TextView text);
PELORIN_EXPORT std::optional<std::vector<CompletionType>>
readCompletionTypeList(Kiln::TextView text);

// The alternative's name, e.g. "AudibleBell".
PELORIN_EXPORT std::string showBellStyle(BellStyle x);
PELORIN_EXPORT std::string showEditMode(EditMode x);
PELORIN_EXPORT std::string showHistoryDuplicates(HistoryDuplicates x);
PELORIN_EXPORT std::string showCompletionType(CompletionType x);
// "Prefs {bellStyle = AudibleBell, ...}", parenthesised when d > 10.
PELORIN_EXPORT std::string showPrefs(int d, const Prefs &p);

} // namespace System::Console::Pelorin::Prefs

template <> struct Kiln::Show<System::Console::Pelorin::Prefs::BellStyle> {
  static std::string showsPrec(int, System::Console::Pelorin::Prefs::BellStyle x) {
    return System::Console::Pelorin::Prefs::showBellStyle(x);
  }
};
template <> struct Kiln::Show<System::Console::Pelorin::Prefs::EditMode> {
  static std::string showsPrec(int, System::Console::Pelorin::Prefs::EditMode x) {
    return System::Console::Pelorin::Prefs::showEditMode(x);
  }
};
template <> struct Kiln::Show<System::Console::Pelorin::Prefs::HistoryDuplicates> {
  static std::string showsPrec(int, System::Console::Pelorin::Prefs::HistoryDuplicates x) {
    return System::Console::Pelorin::Prefs::showHistoryDuplicates(x);
  }
};
template <> struct Kiln::Show<System::Console::Pelorin::Prefs::CompletionType> {
  static std::string showsPrec(int, System::Console::Pelorin::Prefs::CompletionType x) {
    return System::Console::Pelorin::Prefs::showCompletionType(x);
  }
};
template <> struct Kiln::Show<System::Console::Pelorin::Prefs::Prefs> {
  static std::string showsPrec(int d, const System::Console::Pelorin::Prefs::Prefs &p) {
    return System::Console::Pelorin::Prefs::showPrefs(d, p);
  }
};
