// Output through the back end, and the printer other threads use.
#include <System/Console/Pelorin.hpp>

#include <Kiln/Utf8.hpp>

namespace System::Console::Pelorin {

void outputStr(const InputT::InputT &in, Kiln::TextView text) {
  InputT::runTermOf(in).putStrOut(Kiln::Text(text));
}

void outputStrLn(const InputT::InputT &in, Kiln::TextView text) {
  Kiln::Text line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back(U'\n');
  InputT::runTermOf(in).putStrOut(line);
}

void outputStr(const InputT::InputT &in, std::string_view text) {
  outputStr(in, Kiln::TextView(Kiln::fromUtf8(text)));
}

void outputStrLn(const InputT::InputT &in, std::string_view text) {
  outputStrLn(in, Kiln::TextView(Kiln::fromUtf8(text)));
}

ExternalPrinter getExternalPrint(const InputT::InputT &in) {
  const Term::RunTerm &rt = InputT::runTermOf(in);
  // Both hold only shared handles of the back end (its event channel, its
  // output handle), so the printer outlives the input context harmlessly.
  if (const auto *ops = std::get_if<Term::TermOps>(&rt.termOps))
    return ops->externalPrint;
  return [put = rt.putStrOut](Kiln::Text text) { put(text); };
}

} // namespace System::Console::Pelorin
