/*
 * Writes the Environment and Files sections of --help for both front ends. Each caller prints its
 * own synopsis and options first, then passes the words that name what starts the game.
 */
#include "app/help_sections.h"

#include "app/game_folder.h"

// The game-folder variable's name is streamed from its constant, so the help always names the
// variable ChooseGameFolder reads. `gameStartedBy` goes mid-sentence: "the Start button" gives
// "the game that the Start button starts".
void PrintEnvironmentAndFiles(std::ostream& out, std::string_view gameStartedBy) {
  // Entries keep the help2man layout. The variable's name is 18 characters; after the two-blank
  // indent and the two blanks that open the next literal, its description starts at column 22 on
  // the same line.
  out << "Environment:\n"
         "  "
      << kGameFolderVariable
      << "  the game folder when --game-dir is not given\n"
         "  XDG_RUNTIME_DIR     where the locks that keep to one patcher at a time live\n"
         "                      (default: a private folder under /tmp)\n"
         "  KORVANTIS_PATCHERPATCH_POLL_MS\n"
         "                      how often the self-update helper looks whether the patcher\n"
         "                      has ended, in milliseconds (default 500)\n"
         "\n"
         "Files:\n"
         "All in the game folder, their names matched without regard to letter case.\n"
         "  PatcherConfig.ini, patcherconfig.bin\n"
         "                      the operator's main settings, plain or enciphered\n"
         "  Config.ini          the chosen location, nation and language\n"
         "  UserInfo.ini        the remembered account; LOG=1 in section USER_INFO keeps a\n"
         "                      PatcherLog.txt of each run\n"
         "  __noupdate_patcher__.ini\n"
         "                      its presence turns the patcher's self-update off\n"
         "  patch.id            the installed game version\n"
         "  release.state       the serials of the signed releases accepted, per key, when\n"
         "                      the patcher carries release keys (release.pub in its\n"
         "                      resources); a copy lives under XDG_STATE_HOME\n"
         "  system/korvantis.exe\n"
         "                      the game that "
      << gameStartedBy
      << " starts\n"
         "  patcherpatch.log    what the self-update helper did\n";
}
