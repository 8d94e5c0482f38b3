/*
 * LogPrint formats into a fixed buffer, stamps the text and appends it to the process log list,
 * and also sends it to the debugger output. DebugPrintW formats wide text for the debugger output
 * only. WriteLogFile runs at exit: it removes the lower-case log file and, when the user setting
 * is non-zero, appends every list line to the log file.
 */
#include "common/log/log.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <cwchar>
#include <fstream>

#include "common/log/console_output.h"
#include "common/settings_catalogue.h"
#include "platform/debug_output.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/text_codec.h"

namespace {
constexpr std::size_t kMessageBuffer = 1024;
}

std::string LogTimeStamp(std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[50];
  // strftime returns 0 when the text does not fit, which would give an empty stamp. The
  // 22-character stamp fits the 50-byte buffer.
  const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S | ", &local);
  return std::string(stamp, n);
}

void LogPrint(const char* format, ...) {
  char message[kMessageBuffer];
  va_list args;
  va_start(args, format);
  // Longer output is cut to 1023 bytes plus the terminator.
  const int n = std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  // An encoding error leaves an empty message, not unterminated bytes.
  if (n < 0) message[0] = '\0';
  Tq::ProcessLog().Append(LogTimeStamp(std::time(nullptr)) + message + "\n");
  platform::OutputDebugText(message);
}

void DebugPrintW(const wchar_t* format, ...) {
  wchar_t message[kMessageBuffer] = {};
  va_list args;
  va_start(args, format);
  // On overflow vswprintf fails without a guaranteed terminator; keep what fits.
  const int n = std::vswprintf(message, kMessageBuffer, format, args);
  va_end(args);
  if (n < 0) message[kMessageBuffer - 1] = L'\0';
  platform::OutputDebugText(platform::WideToUtf8(message));
}

void WriteLogFile() {
  // The removal happens even when logging is off.
  platform::RemoveFile(platform::ResolvePath(std::wstring_view(settings::kLogFileLower)));
  const int enabled =
      platform::GetProfileInt(settings::kUserFile, settings::kUserSection, settings::kUserLog, 0);
  if (enabled == 0) return;
  // Opened in append mode, so an existing file keeps its earlier content.
  std::ofstream out(platform::ResolvePath(std::wstring_view(settings::kLogFile)),
                    std::ios::app | std::ios::binary);
  if (!out) return;
  for (const std::string& line : Tq::ProcessLog().Lines()) out << line;
}
