#pragma once
// Reads a layout file into a PgEnvInfo. Elements outside any region section apply everywhere;
// the children of an element named after the region (compared ignoring case, "SEA" for "sea")
// are read as well, those of other regions are not.
//
// Hostile input: layouts come from the resource archive, which anyone who can write the game
// folder can replace. A layout larger than kMaxLayoutBytes, nested deeper than kMaxNestingDepth
// or with an element of more than kMaxXmlAttributes attributes counts as unreadable XML;
// attribute texts are cut at 511 characters; at most kMaxLanguageImages LNIMAGE entries load
// their image.

#include <cstddef>
#include <string_view>

#include "ui/layout/pg_env_info.h"

class ResourceFiles;
class TiXmlElement;
class TiXmlNode;
class UiHost;
struct SiteLists;

class PgEnvInfoParser {
 public:
  static constexpr std::size_t kMaxLayoutBytes = std::size_t{1024} * 1024;
  static constexpr std::size_t kMaxNestingDepth = 64;
  static constexpr std::size_t kMaxLanguageImages = 8;  // one per interface language

  // Layout files and the images of LNIMAGE come from `files`; message boxes go to `host`;
  // SITECONTROL1 and SITECONTROL2 are handed to the two lists of `sites`.
  PgEnvInfoParser(const ResourceFiles& files, UiHost& host, SiteLists& sites);

  // Reads the layout `fileName` into `env`. False, after the message box "Load failed for
  // Res.zip", when the file cannot be opened; false without a message when it is empty; false
  // after "Cannot load packed xml in Res.dat" when it is not readable XML. `env` may be partly
  // filled after a failure.
  bool ParseFromPack(std::string_view fileName, PgEnvInfo& env, std::string_view region);

  // Walks `node` and its following siblings into `env`. False only for a null node.
  bool Parse(const TiXmlNode* node, PgEnvInfo& env, std::string_view region);

 private:
  // False when the element is none of the layout's own.
  bool ReadElement(const TiXmlElement& element, PgEnvInfo& env);
  void ReadButton(const TiXmlElement& element, PgEnvInfo& env);
  void ReadEdit(const TiXmlElement& element, PgEnvInfo& env);
  void ReadLanguageImage(const TiXmlElement& element, PgEnvInfo& env);
  void ReportDuplicateId();

  const ResourceFiles& files_;
  UiHost& host_;
  SiteLists& sites_;
};
