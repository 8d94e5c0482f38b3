#pragma once
// The clean-up before the game starts: the check server's deletion list, applied to the game
// folder.

class CFTPMgr;
class PatchSession;

// Binds `manager` to the selected check server and, when the server has "delete.txt" (status
// 200), applies it to the game folder (the working directory). An unreachable check server skips
// it (status message 33 when it went away between two bindings). Failures are traced, never
// shown: the game starts anyway.
void ApplyServerDeleteList(PatchSession& session, CFTPMgr& manager);
