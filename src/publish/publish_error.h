#pragma once
// Why patcher-publish stops, and the exit code that tells a script so. Nothing is published when
// one is thrown before the renames begin.

#include <stdexcept>
#include <string>

namespace publish {

// The exit codes of patcher-publish, in the manner of sysexits.h.
inline constexpr int kExitOk = 0;
inline constexpr int kExitVerificationFailed = 1;
inline constexpr int kExitUsage = 64;
inline constexpr int kExitDataError = 65;
inline constexpr int kExitNoInput = 66;
inline constexpr int kExitCannotWrite = 73;
inline constexpr int kExitBusy = 75;

class PublishError : public std::runtime_error {
 public:
  PublishError(int exitCode, const std::string& message)
      : std::runtime_error(message), exitCode_(exitCode) {}
  int exitCode() const { return exitCode_; }

 private:
  int exitCode_;
};

}  // namespace publish
