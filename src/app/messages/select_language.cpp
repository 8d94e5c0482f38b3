/*
 * Switches the interface language: it loads that language's section of the message file from the
 * resource archive and marks the skin for relayout.
 */
#include "app/messages/select_language.h"

#include <string>

#include "app/patch_process.h"
#include "common/messages/languages.h"
#include "common/messages/message_table.h"
#include "common/settings_catalogue.h"
#include "common/ui_host.h"
#include "config/message_file.h"
#include "platform/locale.h"
#include "ui/resource_files.h"

bool LoadMsgFromINI(std::wstring_view section, const ResourceFiles& resources) {
  const auto file = resources.LoadFile(settings::kMessageFile);
  return file && LoadMessageFile(ProcessMessages(), *file, section);
}

void SelectLanguage(CPatchProcess& app, const ResourceFiles& resources, int languageIndex) {
  const std::string section(SectionCode(languageIndex));
  platform::SetRuntimeLocale(section);
  app.languageIndex = languageIndex;
  // The section code is widened one char to one wide char for the lookup. A failed load keeps the
  // previous table, but languageIndex has already changed.
  LoadMsgFromINI(std::wstring(section.begin(), section.end()), resources);
  // The forced invalidate brings the paint at which the skin is laid out again.
  app.layoutDirty = true;
  app.host().Invalidate(true);
}
