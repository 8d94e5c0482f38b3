#pragma once
// The parts of --help that the window program and patcher-cli share: the environment and the
// files of the game folder. Laid out for help2man, which makes the manual pages from --help: a
// section heading ends with a colon, each entry is a name indented by two blanks and its
// description at column 22, on the name's line when the name is short enough, else below it.

#include <ostream>
#include <string_view>

// `gameStartedBy` completes "the game that ... starts" ("the Start button", "--start").
void PrintEnvironmentAndFiles(std::ostream& out, std::string_view gameStartedBy);
