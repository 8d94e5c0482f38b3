#pragma once

class XIni;

// Loads the main settings into `ini`: "patcherconfig.bin" deciphered with the settings key when
// it exists, else "PatcherConfig.ini" when it exists (a directory of that name does not count).
// Returns 1 when a file was read and parsed, 0 otherwise.
int OpenMainSettings(XIni& ini);
