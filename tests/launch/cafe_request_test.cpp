/*
 * Checks the pieces the PC-cafe exchange is built from: the fixed session-key request text, the
 * parsing of the service's JSON reply, the fixed-size info packet with its text fields, and the
 * choice of an adapter's IP and MAC from a getifaddrs-style list. AdapterList builds that list in
 * memory, so LastAdapterIdentity can be fed chosen entries without the machine's own adapters.
 */
#include "launch/cafe_request.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>
#include <deque>

#include "platform/network_adapters.h"

namespace {

TEST(SessionKeyRequest, IsTheCompactedStyledText) {
  EXPECT_EQ(SessionKeyRequestText(),
            R"({ "GameID" : "KV", "GameName" : "Korvantis", "GameProcessName" : "Korvantis.exe"})");
}

TEST(SessionKeyReply, TakesTheKeyWhateverTheReturnCode) {
  // Deeper than the JSON reader's stack limit, which makes it throw.
  const std::string nested = std::string(5000, '[') + std::string(5000, ']');
  // Each row gives a reply text, whether it parses at all, and the code and key expected. A key
  // that is not a string, as in the third row, yields an empty key. A ReturnCode that is present
  // but not a string yields an empty code rather than none.
  struct Case {
    const char* json;
    bool parsed;
    std::optional<std::string> code;
    std::string key;
  } cases[] = {
      {R"({"ReturnCode":"S000","PCSessionKey":"K1"})", true, "S000", "K1"},
      {R"({"ReturnCode":"E105","PCSessionKey":"K2","Other":1})", true, "E105", "K2"},
      {R"({"PCSessionKey":5})", true, std::nullopt, ""},
      {R"({"ReturnCode":{"a":1}})", true, "", ""},
      {"{}", true, std::nullopt, ""},
      {"[1,2]", false, std::nullopt, ""},
      {"not json", false, std::nullopt, ""},
      {"", false, std::nullopt, ""},
      {nested.c_str(), false, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.json).substr(0, 80));
    const auto reply = ParseSessionKeyReply(c.json);
    ASSERT_EQ(reply.has_value(), c.parsed);
    // Only a parsed reply has fields to compare; a document that is not an object, such as
    // "[1,2]", gives no reply.
    if (!reply) continue;
    EXPECT_EQ(reply->returnCode, c.code);
    EXPECT_EQ(reply->sessionKey, c.key);
  }
}

// Returns a fixed-width field's text, stopping at the first zero or at the field's end. It also
// expects a zero at that stop, or in the field's last byte when the text fills it, so every field
// must stay terminated.
std::string Field(const std::array<std::uint8_t, kCafeInfoRequestSize>& packet, size_t offset,
                  size_t size) {
  const char* start = reinterpret_cast<const char*>(packet.data() + offset);
  EXPECT_EQ(packet[offset + std::min(strnlen(start, size), size - 1)], 0) << "at " << offset;
  return {start, strnlen(start, size)};
}

TEST(CafeInfoRequest, HoldsEachTextInItsFieldCutToFit) {
  const auto packet = BuildCafeInfoRequest("hero", "192.168.1.20", "AA:BB:CC:DD:EE:0F", "KEY-1");
  EXPECT_EQ(packet.size(), 238u);
  EXPECT_EQ(std::vector<std::uint8_t>(packet.begin(), packet.begin() + 5),
            (std::vector<std::uint8_t>{238, 0, 9, 3, 0}));
  // The fields follow each other without gaps: 5 + 129 = 134, 134 + 32 = 166, 166 + 32 = 198, and
  // 198 + 40 = 238, the packet's end.
  EXPECT_EQ(Field(packet, 5, 129), "hero");
  EXPECT_EQ(Field(packet, 134, 32), "192.168.1.20");
  EXPECT_EQ(Field(packet, 166, 32), "AA:BB:CC:DD:EE:0F");
  EXPECT_EQ(Field(packet, 198, 40), "KEY-1");

  const auto cut = BuildCafeInfoRequest(std::string(200, 'a'), std::string(40, '1'),
                                        std::string(32, 'M'), std::string(50, 'k'));
  // A text too long for its field keeps one byte fewer than the field, leaving room for the zero:
  // 128 of the 200 letters fit in the 129-byte field.
  EXPECT_EQ(Field(cut, 5, 129), std::string(128, 'a'));
  EXPECT_EQ(Field(cut, 134, 32), std::string(31, '1'));
  EXPECT_EQ(Field(cut, 166, 32), std::string(31, 'M'));
  EXPECT_EQ(Field(cut, 198, 40), std::string(39, 'k'));
}

// An adapter list as getifaddrs builds it, from entries the test describes.
class AdapterList {
 public:
  void Link(const char* name, std::array<std::uint8_t, 6> mac, bool loopback = false) {
    sockaddr_ll& link = links_.emplace_back();
    link.sll_family = AF_PACKET;
    link.sll_halen = 6;
    std::memcpy(link.sll_addr, mac.data(), 6);
    Add(name, reinterpret_cast<sockaddr*>(&link), loopback);
  }
  void Ipv4(const char* name, const char* dotted) {
    sockaddr_in& address = addresses_.emplace_back();
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, dotted, &address.sin_addr);
    Add(name, reinterpret_cast<sockaddr*>(&address), false);
  }
  const ifaddrs* head() const { return entries_.empty() ? nullptr : &entries_.front(); }

 private:
  void Add(const char* name, sockaddr* address, bool loopback) {
    ifaddrs& entry = entries_.emplace_back();
    entry.ifa_name = const_cast<char*>(name);
    entry.ifa_addr = address;
    entry.ifa_flags = loopback ? IFF_LOOPBACK : 0;
    // Chains the new entry behind the previous one. The new entry's ifa_next stays null because
    // emplace_back value-initializes it, and that null ends the list.
    if (entries_.size() > 1) entries_[entries_.size() - 2].ifa_next = &entry;
  }
  // Deques keep their elements in place as they grow, so the links stay valid.
  std::deque<ifaddrs> entries_;
  std::deque<sockaddr_ll> links_;
  std::deque<sockaddr_in> addresses_;
};

// The last link that is not loopback is wlan0, because lo2 is skipped. Of wlan0's two IPv4
// addresses the first is taken, and the MAC comes out as upper-case hex pairs joined by colons.
TEST(AdapterIdentity, TheLastAdapterWinsWithItsFirstAddress) {
  AdapterList list;
  list.Link("lo", {0, 0, 0, 0, 0, 0}, true);
  list.Link("eth0", {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e});
  list.Link("wlan0", {0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0x0f});
  list.Link("lo2", {1, 2, 3, 4, 5, 6}, true);
  list.Ipv4("lo", "127.0.0.1");
  list.Ipv4("eth0", "10.0.0.5");
  list.Ipv4("wlan0", "192.168.1.20");
  list.Ipv4("wlan0", "192.168.1.21");
  const auto identity = platform::LastAdapterIdentity(list.head());
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->ipText, "192.168.1.20");
  EXPECT_EQ(identity->macText, "AA:BB:CC:DD:EE:0F");

  AdapterList aliasOnly;
  aliasOnly.Link("eth0", {1, 2, 3, 4, 5, 0xfe});
  // An address on the alias "eth0:1" counts for eth0.
  aliasOnly.Ipv4("eth0:1", "10.1.1.1");
  EXPECT_EQ(platform::LastAdapterIdentity(aliasOnly.head())->ipText, "10.1.1.1");

  AdapterList noAddress;
  noAddress.Link("eth1", {1, 2, 3, 4, 5, 6});
  noAddress.Ipv4("eth10", "10.9.9.9");  // another adapter, not an alias
  EXPECT_EQ(platform::LastAdapterIdentity(noAddress.head())->ipText, "0.0.0.0");

  AdapterList loopbackOnly;
  loopbackOnly.Link("lo", {0, 0, 0, 0, 0, 0}, true);
  loopbackOnly.Ipv4("lo", "127.0.0.1");
  EXPECT_FALSE(platform::LastAdapterIdentity(loopbackOnly.head()));
  EXPECT_FALSE(platform::LastAdapterIdentity(nullptr));
}

}  // namespace
