/*
 * Reads and writes the player's location file through the profile helpers: the constructor fills
 * language, nation and server, with defaults taken from the interface language, and Save writes
 * all three back as one file.
 */
#include "config/config_xml.h"

#include <string>

#include "common/settings_catalogue.h"
#include "platform/files.h"
#include "platform/locale.h"
#include "platform/profile.h"

using settings::kLocationFile;
using settings::kLocationSection;

CConfigXml::CConfigXml(std::string_view interfaceLanguage) {
  const bool indonesian = interfaceLanguage == "id";
  const int defaultLanguage = indonesian ? kLanguageIndonesian : kLanguageDefault;
  const int defaultNation = indonesian ? kNationIndonesian : kNationDefault;
  language = platform::GetProfileInt(kLocationFile, kLocationSection, settings::kLanguageKey,
                                     defaultLanguage);
  nation =
      platform::GetProfileInt(kLocationFile, kLocationSection, settings::kNationKey, defaultNation);
  // Any stored nation other than 5 or 7, say 3, reads as 5; language and server are kept as read.
  if (nation != kNationDefault && nation != kNationIndonesian) nation = kNationDefault;
  server =
      platform::GetProfileInt(kLocationFile, kLocationSection, settings::kServerKey, kNoLocation);
}

CConfigXml::CConfigXml() : CConfigXml(platform::InterfaceLanguageCode()) {}

bool CConfigXml::Save() const {
  // Keys are written in the order NATION, LANGUAGE, SERVER with CRLF line ends; the defaults 5, 15
  // and -1 give three such lines.
  const std::string text = "[CONFIG]\r\nNATION=" + std::to_string(nation) +
                           "\r\nLANGUAGE=" + std::to_string(language) +
                           "\r\nSERVER=" + std::to_string(server) + "\r\n";
  return platform::WriteFileAtomically(platform::ResolvePath(kLocationFile), text);
}
