#pragma once
// Reading the connection settings from the main settings file into the connection state: the
// patch servers with the login server and the game's gate (SERVER_INFO), and the check servers
// (CHECK_INFO).

#include <optional>

#include "config/connection_state.h"

class XIni;

// What reading the patch servers decides beyond the connection state.
struct PatchServerReading {
  std::optional<int> storedLocation;  // the stored location, when the list has that entry
  bool noPatchHost = false;           // the selected entry names no host (status message 51)
  bool selfUpdateOff = false;         // DEBUG's PatcherPatch is "0"
};

// Rebuilds the patch-server list, the host draw, the settings version, the login server, the
// gate and the block size from `ini`. `storedLocation` is Config.ini's location index;
// `selection` the location chosen so far (-1 none), which picks the entry whose hosts are drawn.
PatchServerReading ReadPatchServerSettings(const XIni& ini, int storedLocation, int selection,
                                           ConnectionState& connection);

// Rebuilds the check-server list from `ini`; its first entry is the default patch host when the
// settings were not `loaded` or name no check server.
void ReadCheckServerSettings(const XIni& ini, bool loaded, ConnectionState& connection);
