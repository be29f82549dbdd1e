/*
 * Reads preferences from a text of "name: value" lines and turns them back into text. readPrefs
 * loads and decodes the file, prefsFromText starts from defaultPrefs and hands each line to
 * applyField, and that looks the name up in the settors table, whose entry parses the value and
 * changes its own field. Bad lines are skipped one by one, while a file that cannot be read or
 * decoded gives the defaults as a whole. The same name tables serve reading and showing, so both
 * agree on the spelling.
 */
#include <System/Console/Pelorin/Prefs.hpp>

#include "ValueReader.hpp"

#include <Kiln/Exception.hpp>
#include <Kiln/System.hpp>
#include <Kiln/Unicode.hpp>
#include <Kiln/Utf8.hpp>

#include <algorithm>
#include <array>
#include <functional>

namespace System::Console::Pelorin::Prefs {
namespace {

namespace VR = ValueReader;

// A name's position is the number of its enumerator: index 1 is read as BellStyle value 1 and
// shown as VisualBell. These tables must keep the order of their enums, as the casts in both
// directions check nothing.
constexpr std::array<std::string_view, 3> bellStyleNames = {"NoBell", "VisualBell", "AudibleBell"};
constexpr std::array<std::string_view, 2> editModeNames = {"Vi", "Emacs"};
constexpr std::array<std::string_view, 3> historyDuplicatesNames = {
    "AlwaysAdd", "IgnoreConsecutive", "IgnoreAll"};
constexpr std::array<std::string_view, 2> completionTypeNames = {"ListCompletion",
                                                                 "MenuCompletion"};

// Stricter than enumSetting: after the name only white space may follow, otherwise there is no
// result.
template <class E, std::size_t N>
std::optional<E> readWholeEnum(Kiln::TextView text, const std::array<std::string_view, N> &names) {
  auto r = VR::readName(text, 0, names);
  if (!r || !VR::onlySpaceFrom(text, r->second))
    return std::nullopt;
  return static_cast<E>(r->first);
}

// The list must fill the text in the same way, and one that does not read gives nullopt, not the
// part read so far.
template <class E, std::size_t N>
std::optional<std::vector<E>> readWholeEnumList(Kiln::TextView text,
                                                const std::array<std::string_view, N> &names) {
  auto r = VR::readNameList(text, 0, names);
  if (!r || !VR::onlySpaceFrom(text, r->second))
    return std::nullopt;
  std::vector<E> out;
  for (std::size_t i : r->first)
    out.push_back(static_cast<E>(i));
  return out;
}

// A setting's value reader: reads the start of the value (what follows it is
// ignored) and changes its field only when the value reads.
template <class E, std::size_t N>
std::function<void(Kiln::TextView, Prefs &)>
enumSetting(E Prefs::*field, const std::array<std::string_view, N> &names) {
  // The table is captured by reference, so it has to live as long as the returned function. The
  // arrays passed in settors() have static storage.
  return [field, &names](Kiln::TextView value, Prefs &p) {
    if (auto r = VR::readName(value, 0, names))
      p.*field = static_cast<E>(r->first);
  };
}

// A value that does not read leaves the field as the defaults or an earlier line set it.
std::function<void(Kiln::TextView, Prefs &)> boolSetting(bool Prefs::*field) {
  return [field](Kiln::TextView value, Prefs &p) {
    if (auto r = VR::readBool(value, 0))
      p.*field = r->first;
  };
}

std::function<void(Kiln::TextView, Prefs &)>
optionalIntSetting(std::optional<std::int64_t> Prefs::*field) {
  return [field](Kiln::TextView value, Prefs &p) {
    if (auto r = VR::readOptionalInt(value, 0))
      p.*field = r->first;
  };
}

// The words are views into s and stay valid only as long as its text does.
std::vector<Kiln::TextView> words(Kiln::TextView s) {
  std::vector<Kiln::TextView> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && Kiln::isSpace(s[i]))
      ++i;
    const std::size_t start = i;
    while (i < s.size() && !Kiln::isSpace(s[i]))
      ++i;
    // White space at the end leaves start equal to i, and this test keeps that from adding an
    // empty word.
    if (i > start)
      out.push_back(s.substr(start, i - start));
  }
  return out;
}

// "bind": the first key is bound to the keys after it; the line has no
// effect when it has no word or any word is not a key name.
void addCustomBinding(Kiln::TextView value, Prefs &p) {
  const auto ws = words(value);
  if (ws.empty())
    return;
  std::vector<Key::Key> keys;
  // All words are parsed before p is touched, so a bad key anywhere leaves an earlier binding of
  // the first key in force.
  for (Kiln::TextView w : ws) {
    auto k = Key::parseKey(w);
    if (!k)
      return;
    keys.push_back(*k);
  }
  // A later line for the same key replaces the earlier one. A key alone on its line is bound to an
  // empty list, which is not the same as being unbound: lookupKeyBinding then returns no keys.
  p.customBindings.insert_or_assign(keys.front(),
                                    std::vector<Key::Key>(keys.begin() + 1, keys.end()));
}

// "keyseq": [terminal] "sequence" key. The entries are collected in file
// order here and reversed once the whole file is read, which puts the last
// line's entry first without shifting the list on every line.
void addCustomKeySequence(Kiln::TextView value, Prefs &p) {
  // The count of words tells the two forms apart: two are sequence and key, three have the
  // terminal first. White space ends a word even between quotes, so the sequence cannot contain it
  // literally.
  const auto ws = words(value);
  if (ws.size() != 2 && ws.size() != 3)
    return;
  const bool withTerm = ws.size() == 3;
  const auto key = Key::parseKey(ws.back());
  if (!key)
    return;
  const auto seq = VR::readStringLiteral(ws[withTerm ? 1 : 0], 0);
  if (!seq)
    return;
  std::optional<Kiln::Text> term;
  if (withTerm)
    term = Kiln::Text(ws[0]);
  // Lines are appended without looking for duplicates, so entries with the same sequence all stay
  // in the list.
  p.customKeySequences.emplace_back(std::move(term), seq->first, *key);
}

// The name must be in lower case, because applyField lowers the name from the file before
// comparing.
struct Settor {
  Kiln::TextView name;
  std::function<void(Kiln::TextView, Prefs &)> apply;
};

const std::vector<Settor> &settors() {
  // Built on the first call and shared afterwards. Names must differ, since applyField stops at
  // the first match.
  static const std::vector<Settor> table = {
      {U"bellstyle", enumSetting(&Prefs::bellStyle, bellStyleNames)},
      {U"editmode", enumSetting(&Prefs::editMode, editModeNames)},
      {U"maxhistorysize", optionalIntSetting(&Prefs::maxHistorySize)},
      {U"completiontype", enumSetting(&Prefs::completionType, completionTypeNames)},
      {U"completionpaging", boolSetting(&Prefs::completionPaging)},
      {U"completionpromptlimit", optionalIntSetting(&Prefs::completionPromptLimit)},
      {U"listcompletionsimmediately", boolSetting(&Prefs::listCompletionsImmediately)},
      {U"historyduplicates", enumSetting(&Prefs::historyDuplicates, historyDuplicatesNames)},
      {U"bind", addCustomBinding},
      {U"keyseq", addCustomKeySequence},
  };
  return table;
}

// Text of nothing but white space gives an empty view, as the second loop stops at b.
Kiln::TextView trim(Kiln::TextView s) {
  std::size_t b = 0, e = s.size();
  while (b < e && Kiln::isSpace(s[b]))
    ++b;
  while (e > b && Kiln::isSpace(s[e - 1]))
    --e;
  return s.substr(b, e - b);
}

// One line "name: value" applied to p; a line that names no setting leaves
// p unchanged.
void applyField(Kiln::TextView line, Prefs &p) {
  // Only the first colon separates, so a value may contain more of them. Without a colon the whole
  // line is the name and the value is empty.
  const std::size_t colon = line.find(U':');
  const Kiln::TextView namePart = line.substr(0, colon);
  const Kiln::TextView value =
      colon == Kiln::TextView::npos ? Kiln::TextView() : line.substr(colon + 1);
  Kiln::Text name;
  // Case and surrounding white space do not matter in a name: " EditMode : Vi" finds editmode.
  for (char32_t c : trim(namePart))
    name += Kiln::toLower(c);
  for (const Settor &s : settors())
    if (s.name == name) {
      s.apply(value, p);
      return;
    }
}

// Lines are applied in order, so for a setting with a single value the last line that reads wins.
Prefs prefsFromText(Kiln::TextView text) {
  Prefs p = defaultPrefs;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(U'\n', start);
    // The last line may lack its newline. Setting end to the size puts start past it, which ends
    // the loop.
    if (end == Kiln::TextView::npos)
      end = text.size();
    applyField(text.substr(start, end - start), p);
    start = end + 1;
  }
  std::reverse(p.customKeySequences.begin(), p.customKeySequences.end());
  return p;
}

// A missing file is no error to the caller. Only IOError is turned into the defaults; other
// exceptions pass through.
Prefs readPrefsBytes(const std::string &path) {
  try {
    // Undecodable bytes are a DecodeError, itself an IOError: the defaults.
    return prefsFromText(Kiln::decodeUtf8(Kiln::readFileBytes(path)));
  } catch (const Kiln::IOError &) {
    return defaultPrefs;
  }
}

std::string showOptionalInt(const std::optional<std::int64_t> &x) {
  return Kiln::show(x);
}

} // namespace

Prefs readPrefs(Kiln::TextView path) {
  std::string bytes;
  try {
    bytes = Kiln::encodeUtf8(path);
  } catch (const Kiln::EncodeError &) {
    return defaultPrefs; // no file has this name
  }
  return readPrefsBytes(bytes);
}

Prefs readPrefs(std::string_view path) {
  // The path is already bytes here and is used as it stands, with no encoding step that could
  // fail.
  return readPrefsBytes(std::string(path));
}

std::vector<Key::Key> lookupKeyBinding(const Key::Key &k, const Prefs &prefs) {
  const auto it = prefs.customBindings.find(k);
  // An unbound key stands for itself, so callers can use the returned list without a separate
  // case.
  if (it == prefs.customBindings.end())
    return {k};
  return it->second;
}

std::optional<BellStyle> readBellStyle(Kiln::TextView text) {
  return readWholeEnum<BellStyle>(text, bellStyleNames);
}
std::optional<EditMode> readEditMode(Kiln::TextView text) {
  return readWholeEnum<EditMode>(text, editModeNames);
}
std::optional<HistoryDuplicates> readHistoryDuplicates(Kiln::TextView text) {
  return readWholeEnum<HistoryDuplicates>(text, historyDuplicatesNames);
}
std::optional<CompletionType> readCompletionType(Kiln::TextView text) {
  return readWholeEnum<CompletionType>(text, completionTypeNames);
}
std::optional<std::vector<BellStyle>> readBellStyleList(Kiln::TextView text) {
  return readWholeEnumList<BellStyle>(text, bellStyleNames);
}
std::optional<std::vector<EditMode>> readEditModeList(Kiln::TextView text) {
  return readWholeEnumList<EditMode>(text, editModeNames);
}
std::optional<std::vector<HistoryDuplicates>> readHistoryDuplicatesList(Kiln::TextView text) {
  return readWholeEnumList<HistoryDuplicates>(text, historyDuplicatesNames);
}
std::optional<std::vector<CompletionType>> readCompletionTypeList(Kiln::TextView text) {
  return readWholeEnumList<CompletionType>(text, completionTypeNames);
}

std::string showBellStyle(BellStyle x) {
  // at() throws std::out_of_range for a value beyond the table, where plain indexing would read
  // past its end.
  return std::string(bellStyleNames.at(static_cast<std::size_t>(x)));
}
std::string showEditMode(EditMode x) {
  return std::string(editModeNames.at(static_cast<std::size_t>(x)));
}
std::string showHistoryDuplicates(HistoryDuplicates x) {
  return std::string(historyDuplicatesNames.at(static_cast<std::size_t>(x)));
}
std::string showCompletionType(CompletionType x) {
  return std::string(completionTypeNames.at(static_cast<std::size_t>(x)));
}

std::string showPrefs(int d, const Prefs &p) {
  // The bindings as an ordered map: fromList [(key,[keys]),...] in key order.
  std::string bindings = "fromList [";
  bool first = true;
  for (const auto &[k, ks] : p.customBindings) {
    if (!first)
      bindings += ',';
    first = false;
    bindings += "(" + Key::showKey(k) + "," + Kiln::showListOf(ks) + ")";
  }
  bindings += ']';
  std::string s = "Prefs {bellStyle = " + showBellStyle(p.bellStyle) +
                  ", editMode = " + showEditMode(p.editMode) +
                  ", maxHistorySize = " + showOptionalInt(p.maxHistorySize) +
                  ", historyDuplicates = " + showHistoryDuplicates(p.historyDuplicates) +
                  ", completionType = " + showCompletionType(p.completionType) +
                  ", completionPaging = " + Kiln::show(p.completionPaging) +
                  ", completionPromptLimit = " + showOptionalInt(p.completionPromptLimit) +
                  ", listCompletionsImmediately = " + Kiln::show(p.listCompletionsImmediately) +
                  ", customBindings = " + bindings +
                  ", customKeySequences = " + Kiln::showListOf(p.customKeySequences) + "}";
  // The record is put in parentheses only when it stands as an argument, at a precedence above
  // that of application.
  return Kiln::showParen(d > Kiln::appPrec, std::move(s));
}

} // namespace System::Console::Pelorin::Prefs
