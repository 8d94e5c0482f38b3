#pragma once

class CPatchProcess;

// The patch thread's body: the whole update sequence and its end handler.
void RunPatchThread(CPatchProcess& app);
