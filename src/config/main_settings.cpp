#include "config/main_settings.h"

#include "app/product_constants.h"
#include "config/settings_catalogue.h"
#include "config/xini.h"
#include "platform/files.h"

int OpenMainSettings(XIni& ini) {
  if (platform::FileExists(settings::kMainFileEnciphered)) {
    return ini.OpenAES128Decryption(settings::kMainFileEnciphered, product::kSettingsKey);
  }
  if (platform::FileExists(settings::kMainFile)) return ini.Open(settings::kMainFile);
  ini.Clear();
  return 0;
}
