// Parsing the largest settings text the reader accepts (1,000,000 bytes), against the reference
// cost of only decoding the same bytes to wide text. The ratio of the two is the parser's
// overhead. Then reading the patch-server list from the largest settings text a server could
// send (one numbered entry after another, some 42,000 of them), against parsing that text alone: the
// list is read a key at a time, so that ratio shows the cost of each look-up.

#include <benchmark/benchmark.h>

#include <string>

#include "config/connection_state.h"
#include "config/xini.h"
#include "launch/connection_settings.h"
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

std::string LongServerListText() {
  std::string text = "[SERVER_INFO]\r\nADDRESS = patch.example\r\n";
  for (int n = 1; text.size() < 990'000; ++n) {
    text += "ADDRESS_" + std::to_string(n) + " = h" + std::to_string(n) + "\r\n";
  }
  return text;
}

void BM_ReadLongServerList(benchmark::State& state) {
  const std::string text = LongServerListText();
  for (auto _ : state) {
    XIni ini;
    ini.LoadFromMemory(text);
    ConnectionState connection;
    ReadPatchServerSettings(ini, -1, -1, connection);
    benchmark::DoNotOptimize(connection.patchServers.size());
  }
}

void BM_ParseLongServerListReference(benchmark::State& state) {
  const std::string text = LongServerListText();
  for (auto _ : state) {
    XIni ini;
    benchmark::DoNotOptimize(ini.LoadFromMemory(text));
  }
}

BENCHMARK(BM_XIniParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeOnlyReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLongServerList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseLongServerListReference)->Unit(benchmark::kMillisecond);

}  // namespace
