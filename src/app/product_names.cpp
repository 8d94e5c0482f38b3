/*
 * Reads the game and patcher names from the message file's Common section and builds the window
 * title from them and the version.
 */
#include "app/product_names.h"

#include "common/product_constants.h"
#include "common/settings_catalogue.h"
#include "config/xini.h"
#include "ui/resource_files.h"

ProductNames ReadProductNames(const ResourceFiles& resources) {
  ProductNames names{std::wstring(product::kGameName), std::wstring(product::kPatcherName)};
  const auto file = resources.LoadFile(settings::kMessageFile);
  XIni ini;
  // Each name falls back to its built-in value on its own when its key is absent.
  if (!file || ini.LoadFromMemory(*file) == 0) return names;
  names.game = ini.GetString(settings::kCommonSection, settings::kGameNameKey, names.game);
  names.patcher = ini.GetString(settings::kCommonSection, settings::kPatcherNameKey, names.patcher);
  return names;
}

std::wstring WindowTitle(const ProductNames& names) {
  return names.game + L" " + names.patcher + L" (" + std::wstring(product::kPatcherVersion) + L")";
}
