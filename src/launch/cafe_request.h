#pragma once
// The PC-cafe session key: the local service's address, the documents exchanged with it, and the
// report of the key to the login server.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where the PC-cafe client and its local service are looked for. Tests point these at their own
// doubles.
struct CafeServiceSettings {
  std::wstring processName{L"HubCafe.exe"};  // found as part of a running program's name
  std::string host{"localhost"};
  std::vector<std::uint16_t> ports{80,    58800, 58801, 58802, 58803, 58804,
                                   58805, 58806, 58807, 58808, 58809, 58810};
};

// The request document: the JSON library's styled text of {"GameID": "KV", "GameName":
// "Korvantis", "GameProcessName": "Korvantis.exe"} with its line feeds, double blanks and tabs
// deleted, which is the one-line form the service expects.
std::string SessionKeyRequestText();

struct SessionKeyReply {
  std::optional<std::string> returnCode;  // "S000" means success
  std::string sessionKey;                 // empty when absent or not a text
};

// The reply document; nothing when it is not a JSON object.
std::optional<SessionKeyReply> ParseSessionKeyReply(std::string_view json);

inline constexpr size_t kCafeInfoRequestSize = 238;
inline constexpr size_t kCafeInfoReplySize = 17;

// The report sent on the login connection: length 238, mark 9, kind 3, then the account name
// (129 bytes), the IP address text (32), the hardware address text (32) and the session key
// (40), each zero-terminated and cut to fit its field.
std::array<std::uint8_t, kCafeInfoRequestSize> BuildCafeInfoRequest(std::string_view account,
                                                                    std::string_view ipText,
                                                                    std::string_view macText,
                                                                    std::string_view sessionKey);
