/*
 * Builds the JSON request for the PC-cafe session key, reads the service's JSON reply, and lays
 * out the binary report for the login server. The request is the library's styled output squeezed
 * to one line by Erase. The reply is parsed with jsoncpp's CharReader and read through Member. The
 * report is a fixed 238-byte array with its fields at fixed offsets.
 */
#include "launch/cafe_request.h"

#include <json/json.h>

#include <memory>
#include <span>

#include "launch/login.h"
#include "launch/packet_fields.h"

namespace {

void Erase(std::string& text, std::string_view what) {
  // Searching again from the same position after each removal also deletes adjacent repeats: four
  // blanks lose both pairs, while an odd run of blanks keeps one.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
    text.erase(at, what.size());
  }
}

const Json::Value* Member(const Json::Value& object, std::string_view name) {
  // Looks the member up by pointer range, so the name need not be zero-terminated; the result is
  // null when the member is absent.
  return object.find(name.data(), name.data() + name.size());
}

}  // namespace

std::string SessionKeyRequestText() {
  Json::Value request(Json::objectValue);
  request["GameID"] = "KV";
  request["GameName"] = "Korvantis";
  request["GameProcessName"] = "Korvantis.exe";
  std::string text = Json::StyledWriter().write(request);
  Erase(text, "\n");
  Erase(text, "  ");
  Erase(text, "\t");
  return text;
}

std::optional<SessionKeyReply> ParseSessionKeyReply(std::string_view json) {
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  try {
    // Errors are not collected (null message pointer); any parse failure, a top-level array or a
    // top-level scalar gives nothing.
    if (!reader->parse(json.data(), json.data() + json.size(), &root, nullptr) ||
        !root.isObject()) {
      return std::nullopt;
    }
  } catch (const Json::Exception&) {
    return std::nullopt;  // nested beyond the reader's stack limit
  }
  SessionKeyReply reply;
  if (const Json::Value* code = Member(root, "ReturnCode")) {
    // A ReturnCode that is present but not a text still sets the optional, to "", which does not
    // compare equal to "S000"; an absent one leaves the optional empty.
    reply.returnCode = code->isString() ? code->asString() : std::string();
  }
  // A key that is not a text (a number, an object) is no key.
  if (const Json::Value* key = Member(root, "PCSessionKey"); key != nullptr && key->isString()) {
    reply.sessionKey = key->asString();
  }
  return reply;
}

std::array<std::uint8_t, kCafeInfoRequestSize> BuildCafeInfoRequest(std::string_view account,
                                                                    std::string_view ipText,
                                                                    std::string_view macText,
                                                                    std::string_view sessionKey) {
  std::array<std::uint8_t, kCafeInfoRequestSize> packet{};
  // The length is stored in little-endian order: 238 gives 0xEE, 0x00. Byte 4 stays zero from the
  // value-initialised array.
  packet[0] = kCafeInfoRequestSize & 0xFF;
  packet[1] = kCafeInfoRequestSize >> 8;
  packet[2] = 9;  // protocol mark
  packet[3] = 3;  // message kind: PC-cafe information
  const std::span<std::uint8_t> fields(packet);
  // The fields run back to back: the account starts at 5, and with its field size it ends at 134.
  // The key field, bytes 198 to 237, ends the packet exactly.
  PutFieldText(fields.subspan(5, kAccountField), account);
  PutFieldText(fields.subspan(134, 32), ipText);
  PutFieldText(fields.subspan(166, 32), macText);
  PutFieldText(fields.subspan(198, 40), sessionKey);
  return packet;
}
