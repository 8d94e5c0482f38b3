#pragma once
// The password of the Start action on a terminal: typed without echo. When standard input is not
// a terminal (a script, a pipe), its first line is the password.

#include <string>

// Shows `prompt` on a terminal only. The trailing line end (and a carriage return before it) is
// not part of the password.
std::string ReadPassword(const std::string& prompt);
