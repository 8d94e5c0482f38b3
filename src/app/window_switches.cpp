/*
 * Splits argv into the window program's own switches and the rest, keeping the program's name and
 * every other argument in their order.
 */
#include "app/window_switches.h"

#include <string_view>

WindowSwitches ParseWindowSwitches(int argc, char** argv) {
  WindowSwitches switches;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i == 0) {
      switches.rest.emplace_back(arg);
    } else if (arg == "--game-dir") {
      if (i + 1 < argc) {
        switches.gameFolder = argv[++i];
      } else {
        switches.badUsage = true;
      }
    } else if (arg == "--help") {
      switches.help = true;
    } else if (arg == "--version") {
      switches.version = true;
    } else {
      switches.rest.emplace_back(arg);
    }
  }
  return switches;
}
