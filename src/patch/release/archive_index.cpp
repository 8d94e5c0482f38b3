/*
 * Reads and writes the JSON index of a version archive. Parse walks the strictly read tree with
 * the release_json helpers, which throw a JsonFault at the first wrong or unknown field, and
 * ParseDocument turns that fault into the error text. SerializeArchiveIndex writes exactly the
 * fields Parse accepts. It leaves out a false "executable" and an absent chunked copy, so a
 * written index parses back equal.
 */
#include "patch/release/archive_index.h"

#include <limits>

#include "patch/release/json_fields.h"

namespace {

using namespace release_json;

// Member names may be long, but not without end.
constexpr std::size_t kMaxNameBytes = 4096;

// The limit is inclusive: with the 32-bit maximum, a crc32 of 4294967295 passes and 4294967296
// fails, so the cast that follows keeps the value.
std::uint64_t CountBelow(const Json::Value& object, const char* name, std::uint64_t limit) {
  const std::uint64_t value = Count(object, name);
  if (value > limit) Fail(std::string("\"") + name + "\" is out of range");
  return value;
}

BlockCopy ParseBlocks(const Json::Value& entry) {
  const Json::Value& blocks = Field(entry, "blocks");
  RequireOnly(blocks, "a chunked copy", {"path", "size", "sha256", "headerSize", "headerSha256"});
  BlockCopy copy;
  copy.path = RelativePath(blocks, "path");
  copy.size = Count(blocks, "size");
  copy.sha256 = Hex(blocks, "sha256", kSha256HexLength);
  copy.headerSize = Count(blocks, "headerSize");
  copy.headerSha256 = Hex(blocks, "headerSha256", kSha256HexLength);
  // The header is the copy's first bytes, so it must hold at least one byte and no more than the
  // whole file: headerSize 4567 with size 123 fails.
  if (copy.headerSize == 0 || copy.headerSize > copy.size)
    Fail("\"headerSize\" of a chunked copy is out of range");
  return copy;
}

ArchiveIndex Parse(const Json::Value& root) {
  RequireOnly(root, "the index", {"format", "archive", "members"});
  // Only format 1 is read; any other number ends parsing.
  if (Count(root, "format") != kArchiveIndexFormat) Fail("unknown format");
  ArchiveIndex index;
  index.archive = RelativePath(root, "archive");
  const Json::Value& members = Field(root, "members");
  if (!members.isArray()) Fail("\"members\" is not a list");
  for (const Json::Value& entry : members) {
    RequireOnly(entry, "a member",
                {"name", "size", "sha256", "crc32", "method", "compressedSize", "offset",
                 "executable", "blocks"});
    IndexedMember member;
    member.name = Text(entry, "name", kMaxNameBytes);
    member.size = Count(entry, "size");
    member.sha256 = Hex(entry, "sha256", kSha256HexLength);
    member.crc32 = static_cast<std::uint32_t>(
        CountBelow(entry, "crc32", std::numeric_limits<std::uint32_t>::max()));
    member.method = static_cast<std::uint16_t>(
        CountBelow(entry, "method", std::numeric_limits<std::uint16_t>::max()));
    member.compressedSize = Count(entry, "compressedSize");
    member.offset = Count(entry, "offset");
    // Absent means not executable; when present it must be a JSON boolean, so 1 or "true" fail.
    if (entry.isMember("executable")) {
      if (!entry["executable"].isBool()) Fail("\"executable\" is not true or false");
      member.executable = entry["executable"].asBool();
    }
    if (entry.isMember("blocks")) member.blocks = ParseBlocks(entry);
    index.members.push_back(std::move(member));
  }
  return index;
}

}  // namespace

std::optional<ArchiveIndex> ParseArchiveIndex(std::string_view json, std::string& error) {
  // The size is checked before any parsing, so an oversized text is never read into a tree.
  if (json.size() > kMaxArchiveIndexBytes) {
    error = "the index is larger than " + std::to_string(kMaxArchiveIndexBytes) + " bytes";
    return std::nullopt;
  }
  return ParseDocument<ArchiveIndex>(json, "the index", Parse, error);
}

std::string SerializeArchiveIndex(const ArchiveIndex& index) {
  Json::Value root(Json::objectValue);
  root["format"] = kArchiveIndexFormat;
  root["archive"] = index.archive;
  Json::Value& members = root["members"] = Json::Value(Json::arrayValue);
  for (const IndexedMember& member : index.members) {
    Json::Value entry(Json::objectValue);
    entry["name"] = member.name;
    // Numbers are written as unsigned 64-bit values, which Count accepts back; a double would be
    // refused.
    entry["size"] = Json::UInt64(member.size);
    entry["sha256"] = member.sha256;
    entry["crc32"] = Json::UInt64(member.crc32);
    entry["method"] = Json::UInt64(member.method);
    entry["compressedSize"] = Json::UInt64(member.compressedSize);
    entry["offset"] = Json::UInt64(member.offset);
    if (member.executable) entry["executable"] = true;
    if (member.blocks) {
      Json::Value& blocks = entry["blocks"] = Json::Value(Json::objectValue);
      blocks["path"] = member.blocks->path;
      blocks["size"] = Json::UInt64(member.blocks->size);
      blocks["sha256"] = member.blocks->sha256;
      blocks["headerSize"] = Json::UInt64(member.blocks->headerSize);
      blocks["headerSha256"] = member.blocks->headerSha256;
    }
    members.append(entry);
  }
  Json::StreamWriterBuilder writer;
  // Empty indentation gives the whole index on one line, ended by a newline.
  writer["indentation"] = "";
  return Json::writeString(writer, root) + "\n";
}
