/*
 * Downloads the patch host's settings document and walks its XML tree for AuthInfo elements,
 * copying their AuthIP, AuthPort and GateIP texts into the connection state. FindAuthInfo searches
 * depth-first for AuthInfo. Inside one, ApplyAuthInfo also descends into every other child, so
 * values nested at any depth apply and a later one overwrites an earlier one.
 */
#include "launch/remote_settings.h"

#include <tinyxml.h>

#include <cstdlib>

#include "config/connection_state.h"
#include "platform/http_fetch.h"
#include "platform/text_codec.h"
#include "ui/layout/xml_guard.h"

namespace {

constexpr std::size_t kMaxDocumentBytes = 1024 * 1024;
// The XML parser recurses per nesting level; a hostile document must not exhaust the stack.
constexpr std::size_t kMaxNesting = 200;

void ApplyAuthInfo(const TiXmlElement& authInfo, ConnectionState& connection) {
  for (const TiXmlElement* e = authInfo.FirstChildElement(); e != nullptr;
       e = e->NextSiblingElement()) {
    const std::string name = e->ValueStr();
    const char* text = e->GetText();
    // An AuthInfo nested inside another AuthInfo reaches the else branch and is walked by this
    // function, not by FindAuthInfo.
    if (name == "AuthIP" || name == "AuthPort" || name == "GateIP") {
      if (text == nullptr) continue;
      if (name == "AuthIP") connection.authAddress = platform::Utf8ToWide(text);
      // atoi gives 0 for non-numeric text, and the cast keeps only the low 16 bits, so "70000"
      // becomes 4464.
      if (name == "AuthPort") connection.authPort = static_cast<std::uint16_t>(std::atoi(text));
      if (name == "GateIP") connection.gateAddress = platform::Utf8ToWide(text);
    } else {
      ApplyAuthInfo(*e, connection);
    }
  }
}

void FindAuthInfo(const TiXmlNode& node, ConnectionState& connection) {
  for (const TiXmlElement* e = node.FirstChildElement(); e != nullptr;
       e = e->NextSiblingElement()) {
    if (e->ValueStr() == "AuthInfo") {
      ApplyAuthInfo(*e, connection);
    } else {
      FindAuthInfo(*e, connection);
    }
  }
}

}  // namespace

std::string FetchRemoteSettings(const ConnectionState& connection) {
  platform::HttpFetchRequest request;
  request.url = "http://" + connection.defaultPatchHost + ":" +
                std::to_string(connection.defaultPatchPort) + "/kv/PatcherConfig.xml";
  request.agent = "Anonymous";
  request.cache = false;
  request.maxBytes = kMaxDocumentBytes;
  request.onlyOk = true;
  // A failed fetch yields an empty string, which ApplyRemoteSettings treats as nothing to apply.
  return platform::HttpFetch(request).value_or(std::string());
}

void ApplyRemoteSettings(const std::string& document, ConnectionState& connection) {
  if (document.empty() || !XmlFitsParser(document, kMaxNesting)) return;
  TiXmlDocument xml;
  // Parse errors are ignored: whatever was read is used.
  xml.Parse(XmlParserText(document).c_str());
  FindAuthInfo(xml, connection);
}
