#pragma once
// Tick count and sleeping, as the program's loops and rate computations use them.

#include <chrono>
#include <cstdint>
#include <thread>

namespace platform {

// Milliseconds since an arbitrary fixed point; wraps like the target platform's 32-bit counter.
inline std::uint32_t TickCount() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

inline void SleepMs(std::uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace platform
