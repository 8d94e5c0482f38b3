#pragma once
// Strict reading of the release's JSON documents (the manifest and the archives' indexes): every
// field of the right type, no unknown field, texts that read back as written. Parsing stops at
// the first fault with a JsonFault whose reason names the field.

#include <json/json.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace release_json {

inline constexpr int kSha256HexLength = 64;

struct JsonFault {
  std::string reason;
};

[[noreturn]] void Fail(std::string reason);

// Fails unless `object` is an object whose fields are all among `allowed`.
void RequireOnly(const Json::Value& object, std::string_view where,
                 std::initializer_list<std::string_view> allowed);
const Json::Value& Field(const Json::Value& object, const char* name);
// A short text of valid UTF-8 without control characters: what the writer writes back the same.
std::string Text(const Json::Value& object, const char* name, std::size_t maxLength = 1024);
std::uint64_t Count(const Json::Value& object, const char* name);
std::optional<std::uint64_t> OptionalCount(const Json::Value& object, const char* name);
// Exactly `length` lower-case hex digits.
std::string Hex(const Json::Value& object, const char* name, int length);
// A relative path with forward slashes that cannot leave the folder it is relative to.
std::string RelativePath(const Json::Value& object, const char* name);

// The document's tree, read strictly with a small nesting limit; nothing (the reason in `error`,
// which names the document as `what`) when it is no JSON document.
std::optional<Json::Value> ReadStrictJson(std::string_view json, std::string_view what,
                                          std::string& error);

// `parse` applied to the strictly read document; nothing, with the reason, on any fault.
template <typename Document, typename Parse>
std::optional<Document> ParseDocument(std::string_view json, std::string_view what, Parse parse,
                                      std::string& error) {
  const auto root = ReadStrictJson(json, what, error);
  if (!root) return std::nullopt;
  try {
    return parse(*root);
  } catch (const JsonFault& fault) {
    error = fault.reason;
  } catch (const Json::Exception&) {
    error = std::string(what) + " is no JSON document of the expected shape";
  }
  return std::nullopt;
}

}  // namespace release_json
