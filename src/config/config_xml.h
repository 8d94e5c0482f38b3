#pragma once
// The player's stored location, nation and language ("./Config.ini", section CONFIG).

#include <string_view>

class CConfigXml {
 public:
  static constexpr int kNoLocation = -1;
  static constexpr int kNationDefault = 5;
  static constexpr int kNationIndonesian = 7;
  static constexpr int kLanguageDefault = 15;
  static constexpr int kLanguageIndonesian = 17;

  // Reads Config.ini in the working directory. `interfaceLanguage` is the primary language code
  // of the user's interface ("id" makes the Indonesian defaults).
  explicit CConfigXml(std::string_view interfaceLanguage);
  // Same, with the interface language of the environment.
  CConfigXml();
  virtual ~CConfigXml() = default;

  // Writes Config.ini whole, replacing it atomically. NATION carries `nation` and LANGUAGE
  // carries `language`, the same pairing the reader uses, so a saved file reads back unchanged.
  // Returns false when the file could not be written.
  bool Save() const;

  int language = kLanguageDefault;
  int nation = kNationDefault;  // 5 or 7
  int server = kNoLocation;     // index of the chosen location, or kNoLocation
};
