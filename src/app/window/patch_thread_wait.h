#pragma once
// Waiting on the UI thread for the patch thread, which may itself be waiting for the UI thread.

#include <functional>

class CPatchProcess;

// Runs `wait` (a call that blocks until other threads have ended) on a helper thread and keeps
// serving the calls those threads make to the UI thread meanwhile (their message boxes, their
// recovery request), so that a thread waiting for one of them can end; returns when `wait` has
// returned, with no time-out. Input events are held back meanwhile.
void WaitServingUiCalls(const std::function<void()>& wait);

// Every patch thread of `app` ended, as above. Call it only after the UI host stopped showing
// boxes and starting threads.
void WaitForPatchThreadServingCalls(CPatchProcess& app);
