#pragma once
// The debugger output channel of the target platform. Here it is standard error, so that a
// developer running the program from a terminal sees the trace as it happens.

#include <string_view>

namespace platform {

// Writes `text` to standard error as one write, unless the output is switched off.
void OutputDebugText(std::string_view text);

// Front ends that own the terminal (a live progress display) switch the channel off.
void SetDebugOutputEnabled(bool enabled);

}  // namespace platform
