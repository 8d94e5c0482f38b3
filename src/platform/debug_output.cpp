/*
 * Writes trace text to standard error, looping over partial writes, behind a process-wide switch
 * read with relaxed ordering.
 */
#include "platform/debug_output.h"

#include <unistd.h>

#include <atomic>

namespace platform {
namespace {
std::atomic<bool> g_enabled{true};
}

void OutputDebugText(std::string_view text) {
  if (!g_enabled.load(std::memory_order_relaxed)) return;
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    // An error or a zero-byte write drops the rest of the text.
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

void SetDebugOutputEnabled(bool enabled) {
  g_enabled.store(enabled, std::memory_order_relaxed);
}

}  // namespace platform
