#pragma once
// The game's and the patcher's names, from section "Common" of the message file.

#include <string>

class ResourceFiles;

struct ProductNames {
  std::wstring game;
  std::wstring patcher;
};

// The built-in names stand where the message file or its keys are missing or do not parse.
ProductNames ReadProductNames(const ResourceFiles& resources);

// The main window's title: game name, patcher name and the program's version.
std::wstring WindowTitle(const ProductNames& names);
