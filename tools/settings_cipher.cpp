// settings-cipher: enciphers a plain main settings file into the form the patcher reads as
// "patcherconfig.bin", or deciphers one (the operation is its own inverse).
//
// usage: settings-cipher INPUT OUTPUT

#include "config/settings_cipher.h"

#include <iostream>

#include "common/product_constants.h"
#include "config/xini.h"
#include "platform/files.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: settings-cipher INPUT OUTPUT\n"
                 "Enciphers PatcherConfig.ini into patcherconfig.bin, or back.\n";
    return 64;
  }
  auto bytes = platform::ReadFileBytes(argv[1], XIni::kMaxFileBytes);
  if (!bytes || bytes->empty()) {
    std::cerr << "settings-cipher: cannot read " << argv[1] << " (empty, missing, or over "
              << XIni::kMaxFileBytes << " bytes)\n";
    return 66;
  }
  auto* data = reinterpret_cast<unsigned char*>(bytes->data());
  settings::ApplySettingsCipher({data, bytes->size()}, product::kSettingsKey);
  if (!platform::WriteFileAtomically(argv[2], *bytes)) {
    std::cerr << "settings-cipher: cannot write " << argv[2] << "\n";
    return 73;
  }
  return 0;
}
