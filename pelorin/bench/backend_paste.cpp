// Decoding a 1 MB paste into keys.
//
//   DecodeUtf8           the baseline: kiln's lossy UTF-8 decoding of the paste
//   LexKeys              the paste's characters split into keys with the
//                        built-in key table (arrow sequences among the text)
//   ReadBlockAndLex      the whole road of a paste: blocks read from a handle
//                        in the lossy UTF-8 encoding (one readiness test and
//                        one read per character), then split into keys
//
// Throughput is reported as bytes per second of the paste; the ratios compare
// each to the baseline.
#include <System/Console/Pelorin/Backend/Handle.hpp>
#include <System/Console/Pelorin/Backend/Posix.hpp>
#include <System/Console/Pelorin/Recover.hpp>

#include <Kiln/Encoding.hpp>
#include <Kiln/Utf8.hpp>

#include <KilnBench/Ratio.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace H = System::Console::Pelorin::Backend::Handle;
namespace P = System::Console::Pelorin::Backend::Posix;
namespace Codec = System::Console::Pelorin::Backend::Codec;

namespace {

// About 1 MB of mixed text: ASCII words, accented and CJK letters, and an
// arrow key now and then.
const std::string &paste() {
  static const std::string text = [] {
    const std::string piece = "the quick brown fox \xC3\xA9t\xC3\xA9 \xE4\xB8\x80\xE4\xBA\x8C "
                              "jumps\x1b[A over\x1b[1;5C the lazy dog\n";
    std::string s;
    while (s.size() < (1u << 20))
      s += piece;
    return s;
  }();
  return text;
}

// A device that reads a string.
class StringDevice final : public H::Device {
public:
  explicit StringDevice(const std::string &s) : s_(s) {}
  std::size_t read(std::uint8_t *buf, std::size_t n, const char *) override {
    const std::size_t k = std::min(n, s_.size() - pos_);
    std::memcpy(buf, s_.data() + pos_, k);
    pos_ += k;
    return k;
  }
  bool ready(const char *) override { return pos_ < s_.size(); }
  std::size_t write(const std::uint8_t *, std::size_t n, const char *) override { return n; }
  void close() override {}

private:
  const std::string &s_;
  std::size_t pos_ = 0;
};

void DecodeUtf8(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(Kiln::decodeUtf8Lossy(paste()));
  state.SetBytesProcessed(std::int64_t(state.iterations() * paste().size()));
}
BENCHMARK(DecodeUtf8)->Unit(benchmark::kMillisecond);

void LexKeys(benchmark::State &state) {
  const P::KeyTree table = P::keyTreeOf({&P::builtinKeySequences()});
  const Kiln::Text chars = Kiln::decodeUtf8Lossy(paste());
  for (auto _ : state)
    benchmark::DoNotOptimize(P::lexKeys(table, chars));
  state.SetBytesProcessed(std::int64_t(state.iterations() * paste().size()));
}
BENCHMARK(LexKeys)->Unit(benchmark::kMillisecond);

void ReadBlockAndLex(benchmark::State &state) {
  const P::KeyTree table = P::keyTreeOf({&P::builtinKeySequences()});
  const Codec::TextEncoding lossy = System::Console::Pelorin::Recover::transliterateFailure(
      Codec::iconvEncoding(Kiln::utf8Encoding));
  std::size_t keys = 0;
  for (auto _ : state) {
    const H::Handle h =
        H::mkHandle(std::make_shared<StringDevice>(paste()), H::IOMode::ReadMode, "paste");
    H::hSetEncoding(h, lossy);
    while (!H::hIsEOF(h)) {
      const Kiln::Text block = P::getBlockOfChars(h, Kiln::Text(1, H::hGetChar(h)));
      if (state.range(0))
        keys += P::lexKeys(table, block).size();
    }
  }
  benchmark::DoNotOptimize(keys);
  state.SetBytesProcessed(std::int64_t(state.iterations() * paste().size()));
}
BENCHMARK(ReadBlockAndLex)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  return KilnBench::runWithRatios(argc, argv,
                                  {{"LexKeys", "DecodeUtf8"}, {"ReadBlockAndLex/1", "DecodeUtf8"}});
}
