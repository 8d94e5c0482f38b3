/*
 * Reads and writes the release manifest as JSON and converts its times and versions to and from
 * text. Parse checks the document field by field, refuses any key it does not know, and builds a
 * ReleaseManifest. ParseReleaseManifest bounds the input size before handing Parse to
 * ParseDocument. SerializeReleaseManifest writes the same fields back in the same shapes and
 * leaves out what is absent, so its output parses again. Times and versions are accepted only when
 * formatting the parsed value gives back exactly the input text.
 */
#include "patch/release/release_manifest.h"

#include <json/json.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "patch/identity_files.h"
#include "patch/release/json_fields.h"
#include "platform/text_codec.h"

namespace {

using namespace release_json;

// Hex digits of an MD5 digest: 16 bytes, two digits each.
constexpr int kMd5HexLength = 32;

PatchVersion Version(const Json::Value& object, const char* name) {
  const auto version = ParseCanonicalVersion(Text(object, name));
  if (!version) Fail(std::string("\"") + name + "\" is not a version");
  return *version;
}

std::time_t Time(const Json::Value& object, const char* name) {
  const auto time = ParseUtcTime(Text(object, name));
  if (!time) Fail(std::string("\"") + name + "\" is not a UTC time");
  return *time;
}

ReleaseManifest Parse(const Json::Value& root) {
  RequireOnly(root, "the manifest",
              {"format", "product", "serial", "published", "expires", "version", "oldest",
               "archives", "patcher", "settings", "deleteList"});
  // The format number is checked before any other field is read, so a document of another format
  // is refused for that reason alone.
  if (Count(root, "format") != kReleaseFormat) Fail("unknown format");
  ReleaseManifest manifest;
  manifest.product = Text(root, "product");
  manifest.serial = Count(root, "serial");
  manifest.published = Time(root, "published");
  manifest.expires = Time(root, "expires");
  manifest.version = Version(root, "version");
  manifest.oldest = Version(root, "oldest");
  // Equal versions pass, so a release may support only its current version, e.g. "oldest" and
  // "version" both "1.0.3".
  if (manifest.oldest > manifest.version) Fail("\"oldest\" is above \"version\"");

  const Json::Value& archives = Field(root, "archives");
  if (!archives.isArray()) Fail("\"archives\" is not a list");
  for (const Json::Value& entry : archives) {
    RequireOnly(entry, "an archive", {"version", "path", "size", "sha256", "index"});
    ReleaseArchive archive{Version(entry, "version"), RelativePath(entry, "path"),
                           Count(entry, "size"), Hex(entry, "sha256", kSha256HexLength),
                           std::nullopt};
    if (entry.isMember("index")) {
      const Json::Value& index = entry["index"];
      RequireOnly(index, "an archive's \"index\"", {"path", "size", "sha256"});
      archive.index = ReleaseFile{RelativePath(index, "path"), Count(index, "size"),
                                  Hex(index, "sha256", kSha256HexLength)};
    }
    // The order must strictly grow, so a repeat fails as well as a step back: 1.0.1 followed by
    // 1.0.1 fails. ArchiveOf therefore finds at most one entry per version.
    if (!manifest.archives.empty() && !(manifest.archives.back().version < archive.version)) {
      Fail("archives are not in growing version order");
    }
    manifest.archives.push_back(std::move(archive));
  }
  if (root.isMember("patcher")) {
    const Json::Value& patcher = root["patcher"];
    RequireOnly(patcher, "\"patcher\"", {"size", "sha256", "md5"});
    manifest.patcher =
        ReleasePatcher{Count(patcher, "size"), Hex(patcher, "sha256", kSha256HexLength),
                       Hex(patcher, "md5", kMd5HexLength)};
  }
  if (root.isMember("settings")) {
    const Json::Value& settings = root["settings"];
    RequireOnly(settings, "\"settings\"", {"name", "size", "sha256"});
    manifest.settings =
        ReleaseSettings{Text(settings, "name", 255), Hex(settings, "sha256", kSha256HexLength),
                        OptionalCount(settings, "size")};
  }
  // Within "deleteList" the size is optional and the digest is not, so deleteListSha256 is set
  // whenever the key is present.
  if (root.isMember("deleteList")) {
    const Json::Value& list = root["deleteList"];
    RequireOnly(list, "\"deleteList\"", {"size", "sha256"});
    manifest.deleteListSha256 = Hex(list, "sha256", kSha256HexLength);
    manifest.deleteListSize = OptionalCount(list, "size");
  }
  return manifest;
}

}  // namespace

// Linear search through the parsed list; null when no archive has that version.
const ReleaseArchive* ReleaseManifest::ArchiveOf(PatchVersion step) const {
  for (const ReleaseArchive& archive : archives) {
    if (archive.version == step) return &archive;
  }
  return nullptr;
}

std::optional<ReleaseManifest> ParseReleaseManifest(std::string_view json, std::string& error) {
  // The size is checked before any parsing, so an oversized document is refused without being
  // read; a text of exactly kMaxReleaseManifestBytes bytes is still parsed.
  if (json.size() > kMaxReleaseManifestBytes) {
    error = "the manifest is larger than " + std::to_string(kMaxReleaseManifestBytes) + " bytes";
    return std::nullopt;
  }
  return ParseDocument<ReleaseManifest>(json, "the manifest", Parse, error);
}

std::string SerializeReleaseManifest(const ReleaseManifest& manifest) {
  Json::Value root(Json::objectValue);
  root["format"] = kReleaseFormat;
  root["product"] = manifest.product;
  root["serial"] = Json::UInt64(manifest.serial);
  root["published"] = FormatUtcTime(manifest.published);
  root["expires"] = FormatUtcTime(manifest.expires);
  root["version"] = VersionText(manifest.version);
  root["oldest"] = VersionText(manifest.oldest);
  Json::Value& archives = root["archives"] = Json::Value(Json::arrayValue);
  for (const ReleaseArchive& archive : manifest.archives) {
    Json::Value entry(Json::objectValue);
    entry["version"] = VersionText(archive.version);
    entry["path"] = archive.path;
    entry["size"] = Json::UInt64(archive.size);
    entry["sha256"] = archive.sha256;
    if (archive.index) {
      entry["index"]["path"] = archive.index->path;
      entry["index"]["size"] = Json::UInt64(archive.index->size);
      entry["index"]["sha256"] = archive.index->sha256;
    }
    archives.append(entry);
  }
  // Each optional part gets its key only when it is set, so reading the text back leaves the same
  // parts empty.
  if (manifest.patcher) {
    Json::Value& patcher = root["patcher"];
    patcher["size"] = Json::UInt64(manifest.patcher->size);
    patcher["sha256"] = manifest.patcher->sha256;
    patcher["md5"] = manifest.patcher->md5;
  }
  if (manifest.settings) {
    root["settings"]["name"] = manifest.settings->name;
    if (manifest.settings->size) root["settings"]["size"] = Json::UInt64(*manifest.settings->size);
    root["settings"]["sha256"] = manifest.settings->sha256;
  }
  // The list's size is written only together with its digest; a size without a digest is not
  // serialized.
  if (manifest.deleteListSha256) {
    if (manifest.deleteListSize)
      root["deleteList"]["size"] = Json::UInt64(*manifest.deleteListSize);
    root["deleteList"]["sha256"] = *manifest.deleteListSha256;
  }
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "  ";
  // The trailing line break is part of the returned text, and so part of the bytes that get
  // signed.
  return Json::writeString(writer, root) + "\n";
}

std::string FormatUtcTime(std::time_t time) {
  std::tm parts{};
  gmtime_r(&time, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

std::optional<std::time_t> ParseUtcTime(std::string_view text) {
  // Any other length is refused outright. A count of 8 from sscanf means text followed the zone
  // letter.
  if (text.size() != 20) return std::nullopt;
  std::tm parts{};
  char zone = 0;
  char rest = 0;
  const std::string copy(text);
  if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%c", &parts.tm_year, &parts.tm_mon,
                  &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &zone,
                  &rest) != 7 ||
      zone != 'Z') {
    return std::nullopt;
  }
  // A tm counts years from 1900 and months from 0. For example, "2026-02-30T00:00:00Z" gives a
  // time that formats as 2026-03-02, so the comparison below refuses it.
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  const std::time_t time = timegm(&parts);
  // Rejects days and hours out of range, which timegm would carry over silently.
  if (time == static_cast<std::time_t>(-1) || FormatUtcTime(time) != copy) return std::nullopt;
  return time;
}

std::optional<PatchVersion> ParseCanonicalVersion(std::string_view text) {
  const PatchVersion version = ParseIdVersion(text);
  // Zero is refused. The round trip through VersionText refuses any spelling other than the one it
  // writes, so each version has exactly one accepted text.
  if (version.value == 0 || VersionText(version) != text) return std::nullopt;
  return version;
}
