#pragma once
// Whether the game client runs, for the start-up check and the patcher's replacement helper.

// True when the game client holds its named mutex "Korvantis_Client", or when a process of the
// game's executable ("korvantis.exe", "korvantis_tr.exe") runs, directly or through wine. The
// game usually runs under wine, which keeps its mutex to itself where this program cannot see
// it, so the process list is what finds it there.
bool IsGameRunning();
