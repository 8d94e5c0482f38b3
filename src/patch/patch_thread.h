#pragma once

class PatchSession;

// The patch thread's body: the whole update sequence and its end handler.
void RunPatchThread(PatchSession& app);
