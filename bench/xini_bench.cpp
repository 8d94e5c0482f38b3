// Parsing the largest settings text the reader accepts (1,000,000 bytes), against the reference
// cost of only decoding the same bytes to wide text. The ratio of the two is the parser's
// overhead.

#include <benchmark/benchmark.h>

#include <string>

#include "config/xini.h"
#include "platform/text_codec.h"

namespace {

std::string LargeSettingsText() {
  std::string text;
  for (int section = 0; text.size() < 990'000; ++section) {
    text += "[SECTION_" + std::to_string(section) + "]\r\n";
    for (int key = 0; key < 20; ++key) {
      text += "KEY_" + std::to_string(key) + " = value number " + std::to_string(key) +
              " ; comment\r\n";
    }
  }
  return text;
}

void BM_XIniParse(benchmark::State& state) {
  const std::string text = LargeSettingsText();
  for (auto _ : state) {
    XIni ini;
    benchmark::DoNotOptimize(ini.LoadFromMemory(text));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_DecodeOnlyReference(benchmark::State& state) {
  const std::string text = LargeSettingsText();
  for (auto _ : state) benchmark::DoNotOptimize(platform::AnsiToWide(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_XIniParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeOnlyReference)->Unit(benchmark::kMillisecond);

}  // namespace
