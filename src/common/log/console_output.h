#pragma once
// The in-memory list of trace lines of this run, written to the log file at exit.

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace Tq {

// Safe for any number of threads. Holds at most `capacity` lines: beyond that the oldest are
// dropped, and the first line of Lines() says how many were dropped.
class ConsoleOutput {
 public:
  static constexpr std::size_t kDefaultCapacity = 100'000;

  explicit ConsoleOutput(std::size_t capacity = kDefaultCapacity);
  virtual ~ConsoleOutput();
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;

  void Append(std::string line);
  std::vector<std::string> Lines() const;
  void Clear();

 private:
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::deque<std::string> lines_;  // guarded by mutex_
  std::size_t dropped_ = 0;        // guarded by mutex_
};

// The process-wide list. It is never destroyed, so the application object's destructor can still
// write it out whatever the order of static destruction.
ConsoleOutput& ProcessLog();

}  // namespace Tq
