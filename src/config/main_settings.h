#pragma once

#include <cstdint>
#include <string>

class XIni;

// The settings version of a main settings file: CONFIG_VER's MINIMUM_MAJOR and MINIMUM_MINOR in
// the high 32 bits (major shifted left by 16), MINIMUM_TINY in the low 32 bits; 0 each when absent.
std::uint64_t SettingsVersion(const XIni& ini);

// Loads the main settings into `ini`: "patcherconfig.bin" deciphered with the settings key when
// it exists, else "PatcherConfig.ini" when it exists (a directory of that name does not count).
// Returns 1 when a file was read and parsed, 0 otherwise.
int OpenMainSettings(XIni& ini);

// Whether loaded settings name a patch server (SERVER_INFO's ADDRESS): without one they are of no
// use, as a truncated file, a damaged enciphered one or an error page parsed as settings are.
bool NamesPatchServer(const XIni& ini);

// Whether the settings name a patch server and a check server (CHECK_INFO's ADDRESS): what a
// main settings file must name to be used, installed or published. A file cut short before its
// check servers would otherwise send the patcher to the built-in host without a word about it.
bool NamesServers(const XIni& ini);

// The main settings file the program would read ("patcherconfig.bin" before "PatcherConfig.ini";
// the enciphered name when neither exists), and whether it is usable: it exists, reads as
// settings, and names a patch server and a check server (CHECK_INFO's ADDRESS). A file cut short
// before its check servers would otherwise send the patcher to the built-in host, with no word
// about the file.
struct MainSettingsState {
  std::wstring file;
  bool usable = false;
};
MainSettingsState CheckMainSettings();
