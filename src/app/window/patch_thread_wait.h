#pragma once

class CPatchProcess;

// Blocks the UI thread until every patch thread has ended, with no time-out, while still
// serving the calls the patch thread makes to the UI thread (its message boxes, its recovery
// request), so that a thread waiting for one of them can end. Input events are held back
// meanwhile. Call it only after the UI host stopped showing boxes and starting threads.
void WaitForPatchThreadServingCalls(CPatchProcess& app);
