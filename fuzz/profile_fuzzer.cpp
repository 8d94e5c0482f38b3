// The private-profile reader and writer (Config.ini, UserInfo.ini) on a file whose bytes the
// input gives: the reads the start-up makes, then a write of the chosen location, which must
// read back as written and leave every other setting as it was.

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>

#include "common/settings_catalogue.h"
#include "fuzz_support.h"
#include "platform/profile.h"

namespace {

constexpr std::size_t kMaxProfileBytes = 1'000'000;  // what the reader takes from a file

// Settings of other sections than the written one.
constexpr std::array<std::pair<std::wstring_view, std::wstring_view>, 4> kOtherSettings{{
    {settings::kUserSection, settings::kUserName},
    {settings::kUserSection, settings::kUserRememberMe},
    {settings::kUserSection, settings::kUserLog},
    {settings::kDebugSection, settings::kSelfUpdateKey},
}};

std::array<std::wstring, kOtherSettings.size()> ReadOthers(std::wstring_view file) {
  std::array<std::wstring, kOtherSettings.size()> values;
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i] = platform::GetProfileString(file, kOtherSettings[i].first, kOtherSettings[i].second,
                                           L"(absent)");
  }
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::QuietTraces();
  // The patcher reads "./Config.ini" of the game folder, its working directory.
  fuzzing::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxProfileBytes) return 0;
  {
    std::ofstream out("Config.ini", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const std::wstring_view file = settings::kLocationFile;
  using namespace settings;
  (void)platform::GetProfileInt(file, kLocationSection, kLanguageKey, 0);
  (void)platform::GetProfileInt(file, kLocationSection, kNationKey, 0);
  (void)platform::GetProfileString(file, kLocationSection, kServerKey, L"");
  const auto before = ReadOthers(file);

  if (!platform::WriteProfileString(file, kLocationSection, kServerKey, L"7")) return 0;
  fuzzing::Require(platform::GetProfileString(file, kLocationSection, kServerKey, L"") == L"7",
                   "a written value reads back as written");
  fuzzing::Require(platform::GetProfileInt(file, kLocationSection, kServerKey, -1) == 7,
                   "a written number reads back as that number");
  fuzzing::Require(ReadOthers(file) == before, "a write leaves the other sections' values");
  return 0;
}
