/*
 * A bounded, mutex-guarded queue of log lines. Append adds at the back and counts each line it
 * pushes out past capacity. Lines copies the queue under the lock, preceded by a note of the drop
 * count.
 */
#include "common/log/console_output.h"

namespace Tq {

// A capacity of 0 is raised to 1, so the newest line is always kept.
ConsoleOutput::ConsoleOutput(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

ConsoleOutput::~ConsoleOutput() {
  Clear();
}

void ConsoleOutput::Append(std::string line) {
  std::lock_guard lock(mutex_);
  lines_.push_back(std::move(line));
  if (lines_.size() > capacity_) {
    lines_.pop_front();
    ++dropped_;
  }
}

std::vector<std::string> ConsoleOutput::Lines() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  out.reserve(lines_.size() + 1);
  if (dropped_ > 0) {
    out.push_back("[log] " + std::to_string(dropped_) + " earlier lines dropped\n");
  }
  out.insert(out.end(), lines_.begin(), lines_.end());
  return out;
}

void ConsoleOutput::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
  dropped_ = 0;
}

ConsoleOutput& ProcessLog() {
  // Allocated and never deleted, so the list outlives static destruction.
  static auto* const log = new ConsoleOutput();
  return *log;
}

}  // namespace Tq
