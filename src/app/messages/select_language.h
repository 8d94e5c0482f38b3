#pragma once

#include <string_view>

class CPatchProcess;
class ResourceFiles;

// Loads the process-wide message table from "lang_message.ini" of the resource archive. False
// when the member is missing or does not parse; the table is then unchanged.
bool LoadMsgFromINI(std::wstring_view section, const ResourceFiles& resources);

// Switches the interface language: run-time locale (when the library knows the section code),
// `languageIndex`, the message table from the resource archive, and a relayout of the skin in the
// new language at the next paint. An index out of 0..7 means English.
void SelectLanguage(CPatchProcess& app, const ResourceFiles& resources, int languageIndex);
