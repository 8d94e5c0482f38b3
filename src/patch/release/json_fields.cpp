/*
 * Field readers shared by the manifest and index parsers. Each one fetches a field, checks it, and
 * calls Fail on a mismatch, which throws a JsonFault whose reason ParseDocument reports.
 * RequireOnly rejects unknown names but not missing ones; Field reports a missing name when a
 * reader asks for it.
 */
#include "patch/release/json_fields.h"

#include <algorithm>
#include <memory>

#include "platform/text_codec.h"

namespace release_json {

[[noreturn]] void Fail(std::string reason) {
  throw JsonFault{std::move(reason)};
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
std::string Text(const Json::Value& object, const char* name, std::size_t maxLength) {
  const Json::Value& value = Field(object, name);
  // A non-string becomes empty text and so fails like an empty string; only bytes below 0x20 count
  // as control characters here.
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
  // jsoncpp reports a whole-valued double such as 5.0 as fitting in 64 bits, so reals are refused
  // by type; negative numbers fail isUInt64.
  if (!value.isUInt64() || value.type() == Json::realValue) {
    Fail(std::string("\"") + name + "\" is not a whole number");
  }
  return value.asUInt64();
}

std::optional<std::uint64_t> OptionalCount(const Json::Value& object, const char* name) {
  // An absent field gives nothing, but a present field of the wrong kind still fails.
  if (!object.isMember(name)) return std::nullopt;
  return Count(object, name);
}

std::string Hex(const Json::Value& object, const char* name, int length) {
  std::string text = Text(object, name);
  const bool hex = std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
  // Upper-case digits fail: "ABCD" is refused where "abcd" would pass at length 4.
  if (!hex || text.size() != static_cast<std::size_t>(length)) {
    Fail(std::string("\"") + name + "\" is not " + std::to_string(length) +
         " lower-case hex digits");
  }
  return text;
}

std::string RelativePath(const Json::Value& object, const char* name) {
  std::string path = Text(object, name);
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const std::string_view part = std::string_view(path).substr(
        start, slash == std::string::npos ? path.npos : slash - start);
    // Every slash-separated part must be a plain name. "/a", "a//b" and "a/" fail on an empty
    // part, "a/../b" fails on "..", and any backslash or NUL byte fails.
    if (part.empty() || part == "." || part == ".." ||
        part.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos) {
      Fail("path \"" + path + "\" is not a plain relative path");
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return path;
}

std::optional<Json::Value> ReadStrictJson(std::string_view json, std::string_view what,
                                          std::string& error) {
  Json::CharReaderBuilder builder;
  // strictMode refuses comments, duplicate keys, a root that is neither object nor array, and
  // trailing text; the stack limit of 16 bounds the nesting depth.
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  builder.settings_["stackLimit"] = 16;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string parseErrors;
  try {
    // The reader throws, rather than fails, on nesting beyond its stack limit.
    if (reader->parse(json.data(), json.data() + json.size(), &root, &parseErrors)) return root;
    error = std::string(what) + " is no JSON document";
  } catch (const Json::Exception&) {
    error = std::string(what) + " is no JSON document of the expected shape";
  }
  return std::nullopt;
}

}  // namespace release_json
