#include "patch/release/release_manifest.h"

#include <json/json.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "patch/identity_files.h"
#include "platform/text_codec.h"

namespace {

constexpr int kSha256HexLength = 64;
constexpr int kMd5HexLength = 32;

// Parsing stops at the first fault; the reason names the field.
struct Fault {
  std::string reason;
};

[[noreturn]] void Fail(std::string reason) {
  throw Fault{std::move(reason)};
}

void RequireOnly(const Json::Value& object, std::string_view where,
                 std::initializer_list<std::string_view> allowed) {
  if (!object.isObject()) Fail(std::string(where) + " is not an object");
  for (const std::string& name : object.getMemberNames()) {
    if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
      Fail("unknown field \"" + name + "\" in " + std::string(where));
    }
  }
}

const Json::Value& Field(const Json::Value& object, const char* name) {
  const Json::Value* value = object.find(name, name + std::char_traits<char>::length(name));
  if (value == nullptr) Fail(std::string("missing field \"") + name + "\"");
  return *value;
}

// A short text of valid UTF-8 without control characters: what the writer writes back the same.
std::string Text(const Json::Value& object, const char* name, std::size_t maxLength = 1024) {
  const Json::Value& value = Field(object, name);
  const std::string text = value.isString() ? value.asString() : std::string();
  const bool control = std::any_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x20; });
  if (text.empty() || text.size() > maxLength || control || !platform::IsValidUtf8(text)) {
    Fail(std::string("\"") + name + "\" is not a short text");
  }
  return text;
}

std::uint64_t Count(const Json::Value& object, const char* name) {
  const Json::Value& value = Field(object, name);
  if (!value.isUInt64() || value.type() == Json::realValue) {
    Fail(std::string("\"") + name + "\" is not a whole number");
  }
  return value.asUInt64();
}

std::optional<std::uint64_t> OptionalCount(const Json::Value& object, const char* name) {
  if (!object.isMember(name)) return std::nullopt;
  return Count(object, name);
}

std::string Hex(const Json::Value& object, const char* name, int length) {
  std::string text = Text(object, name);
  const bool hex = std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
  if (!hex || text.size() != static_cast<std::size_t>(length)) {
    Fail(std::string("\"") + name + "\" is not " + std::to_string(length) +
         " lower-case hex digits");
  }
  return text;
}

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

// A relative path with forward slashes that cannot leave the patch server's folder.
std::string ArchivePath(const Json::Value& object) {
  std::string path = Text(object, "path");
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const std::string_view part = std::string_view(path).substr(
        start, slash == std::string::npos ? path.npos : slash - start);
    if (part.empty() || part == "." || part == ".." ||
        part.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos) {
      Fail("archive path \"" + path + "\" is not a plain relative path");
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return path;
}

ReleaseManifest Parse(const Json::Value& root) {
  RequireOnly(root, "the manifest",
              {"format", "product", "serial", "published", "expires", "version", "oldest",
               "archives", "patcher", "settings", "deleteList"});
  if (Count(root, "format") != kReleaseFormat) Fail("unknown format");
  ReleaseManifest manifest;
  manifest.product = Text(root, "product");
  manifest.serial = Count(root, "serial");
  manifest.published = Time(root, "published");
  manifest.expires = Time(root, "expires");
  manifest.version = Version(root, "version");
  manifest.oldest = Version(root, "oldest");
  if (manifest.oldest > manifest.version) Fail("\"oldest\" is above \"version\"");

  const Json::Value& archives = Field(root, "archives");
  if (!archives.isArray()) Fail("\"archives\" is not a list");
  for (const Json::Value& entry : archives) {
    RequireOnly(entry, "an archive", {"version", "path", "size", "sha256"});
    ReleaseArchive archive{Version(entry, "version"), ArchivePath(entry), Count(entry, "size"),
                           Hex(entry, "sha256", kSha256HexLength)};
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
  if (root.isMember("deleteList")) {
    const Json::Value& list = root["deleteList"];
    RequireOnly(list, "\"deleteList\"", {"size", "sha256"});
    manifest.deleteListSha256 = Hex(list, "sha256", kSha256HexLength);
    manifest.deleteListSize = OptionalCount(list, "size");
  }
  return manifest;
}

}  // namespace

const ReleaseArchive* ReleaseManifest::ArchiveOf(PatchVersion step) const {
  for (const ReleaseArchive& archive : archives) {
    if (archive.version == step) return &archive;
  }
  return nullptr;
}

std::optional<ReleaseManifest> ParseReleaseManifest(std::string_view json, std::string& error) {
  if (json.size() > kMaxReleaseManifestBytes) {
    error = "the manifest is larger than " + std::to_string(kMaxReleaseManifestBytes) + " bytes";
    return std::nullopt;
  }
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  builder.settings_["stackLimit"] = 16;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string parseErrors;
  try {
    // The reader throws, rather than fails, on nesting beyond its stack limit.
    if (!reader->parse(json.data(), json.data() + json.size(), &root, &parseErrors)) {
      error = "the manifest is no JSON document";
      return std::nullopt;
    }
    return Parse(root);
  } catch (const Fault& fault) {
    error = fault.reason;
  } catch (const Json::Exception&) {
    error = "the manifest is no JSON document of the expected shape";
  }
  return std::nullopt;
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
    archives.append(entry);
  }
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
  if (manifest.deleteListSha256) {
    if (manifest.deleteListSize)
      root["deleteList"]["size"] = Json::UInt64(*manifest.deleteListSize);
    root["deleteList"]["sha256"] = *manifest.deleteListSha256;
  }
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "  ";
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
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  const std::time_t time = timegm(&parts);
  // Rejects days and hours out of range, which timegm would carry over silently.
  if (time == static_cast<std::time_t>(-1) || FormatUtcTime(time) != copy) return std::nullopt;
  return time;
}

std::optional<PatchVersion> ParseCanonicalVersion(std::string_view text) {
  const PatchVersion version = ParseIdVersion(text);
  if (version.value == 0 || VersionText(version) != text) return std::nullopt;
  return version;
}
