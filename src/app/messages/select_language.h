#pragma once

class CPatchProcess;
class ResourceFiles;

// Switches the interface language: run-time locale (when the library knows the section code),
// `languageIndex`, the message table from the resource archive, and a relayout of the skin in the
// new language at the next paint. An index out of 0..7 means English.
void SelectLanguage(CPatchProcess& app, const ResourceFiles& resources, int languageIndex);
