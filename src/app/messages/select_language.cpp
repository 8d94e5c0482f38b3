#include "app/messages/select_language.h"

#include <string>

#include "app/patch_process.h"
#include "common/messages/languages.h"
#include "common/messages/message_table.h"
#include "common/ui_host.h"
#include "platform/locale.h"

void SelectLanguage(CPatchProcess& app, const ResourceFiles& resources, int languageIndex) {
  const std::string section(SectionCode(languageIndex));
  platform::SetRuntimeLocale(section);
  app.languageIndex = languageIndex;
  LoadMsgFromINI(std::wstring(section.begin(), section.end()), resources);
  app.layoutDirty = true;
  app.host().Invalidate(true);
}
