#include "launch/remote_settings.h"

#include <tinyxml.h>

#include <cstdlib>

#include "launch/connection_state.h"
#include "platform/http_fetch.h"
#include "platform/text_codec.h"
#include "ui/layout/xml_depth.h"

namespace {

constexpr std::size_t kMaxDocumentBytes = 1024 * 1024;
// The XML parser recurses per nesting level; a hostile document must not exhaust the stack.
constexpr int kMaxNesting = 200;

bool NestingWithin(const std::string& text, int limit) {
  int depth = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '<') continue;
    const char next = text[i + 1];
    if (next == '/') {
      --depth;
    } else if (next != '?' && next != '!') {
      ++depth;
      const size_t close = text.find('>', i);
      if (close != std::string::npos && close > 0 && text[close - 1] == '/') --depth;
    }
    if (depth > limit) return false;
  }
  return true;
}

void ApplyAuthInfo(const TiXmlElement& authInfo, ConnectionState& connection) {
  for (const TiXmlElement* e = authInfo.FirstChildElement(); e != nullptr;
       e = e->NextSiblingElement()) {
    const std::string name = e->ValueStr();
    const char* text = e->GetText();
    if (name == "AuthIP" || name == "AuthPort" || name == "GateIP") {
      if (text == nullptr) continue;
      if (name == "AuthIP") connection.authAddress = platform::Utf8ToWide(text);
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
  return platform::HttpFetch(request).value_or(std::string());
}

void ApplyRemoteSettings(const std::string& document, ConnectionState& connection) {
  if (document.empty() || !NestingWithin(document, kMaxNesting)) return;
  TiXmlDocument xml;
  // Parse errors are ignored: whatever was read is used.
  xml.Parse(XmlParserText(document).c_str());
  FindAuthInfo(xml, connection);
}
