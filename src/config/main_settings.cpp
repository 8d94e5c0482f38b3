/*
 * Loads the main settings, the enciphered file first, and derives from them the settings version
 * and whether they name the servers; CheckMainSettings reports the file that OpenMainSettings
 * would read and whether it is usable.
 */
#include "config/main_settings.h"

#include "common/product_constants.h"
#include "common/settings_catalogue.h"
#include "config/xini.h"
#include "platform/files.h"

int OpenMainSettings(XIni& ini) {
  if (platform::FileExists(settings::kMainFileEnciphered)) {
    return ini.OpenAES128Decryption(settings::kMainFileEnciphered, product::kSettingsKey);
  }
  if (platform::FileExists(settings::kMainFile)) return ini.Open(settings::kMainFile);
  // When neither file exists the ini is emptied, so no earlier contents are read as settings.
  ini.Clear();
  return 0;
}

std::uint64_t SettingsVersion(const XIni& ini) {
  using namespace settings;
  const auto major = static_cast<std::uint32_t>(ini.GetInt(kVersionSection, kMinimumMajor, 0));
  const auto minor = static_cast<std::uint32_t>(ini.GetInt(kVersionSection, kMinimumMinor, 0));
  const auto tiny = static_cast<std::uint32_t>(ini.GetInt(kVersionSection, kMinimumTiny, 0));
  // Major 1, minor 2 and tiny 3 give 0x0001000200000003; minor keeps only its low 16 bits.
  const std::uint32_t high = (major << 16) | (minor & 0xFFFF);
  return (std::uint64_t{high} << 32) | tiny;
}

bool NamesPatchServer(const XIni& ini) {
  return !ini.GetString(settings::kServerSection, settings::kAddressKey, L"").empty();
}

bool NamesServers(const XIni& ini) {
  return NamesPatchServer(ini) &&
         !ini.GetString(settings::kCheckSection, settings::kAddressKey, L"").empty();
}

MainSettingsState CheckMainSettings() {
  // Same order as OpenMainSettings, so the name reported is the file it would read.
  const bool enciphered = platform::FileExists(settings::kMainFileEnciphered) ||
                          !platform::FileExists(settings::kMainFile);
  MainSettingsState state;
  state.file = std::wstring(enciphered ? settings::kMainFileEnciphered : settings::kMainFile);
  XIni ini;
  state.usable = OpenMainSettings(ini) != 0 && NamesServers(ini);
  return state;
}
