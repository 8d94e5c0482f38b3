#pragma once
// Tracing. Every line goes to the debugger output (standard error) and, time-stamped, into the
// process-wide log list; WriteLogFile puts the list into "PatcherLog.txt" at exit when the
// player's settings ask for it.

#include <ctime>
#include <string>

// printf-style; the message is cut at 1023 bytes. Appends
// "%Y-%m-%d %H:%M:%S | " + message + "\n" to the log list and the message alone to the
// debugger output.
void LogPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Wide printf-style trace to the debugger output only (cut at 1023 characters); never logged.
void DebugPrintW(const wchar_t* format, ...);

// Run once at the end of the process: deletes "patcherLog.txt" in the working directory and,
// when LOG in section USER_INFO of ".\UserInfo.ini" is non-zero, writes every line of the log
// list to "PatcherLog.txt". An unwritable file is silently skipped.
void WriteLogFile();

// The time stamp that starts every log line, for `now` in local time.
std::string LogTimeStamp(std::time_t now);
