#pragma once
// The remote settings document "/kv/PatcherConfig.xml" on the publisher's patch host: it may
// move the login server and the game's gate without a new settings file.

#include <string>

struct ConnectionState;

// The document's text; empty when it cannot be fetched (the status code is not examined).
std::string FetchRemoteSettings(const ConnectionState& connection);

// Applies every "AuthIP", "AuthPort" and "GateIP" inside "AuthInfo" elements, the last one
// found winning. Elements without text, and documents nested deeper than any settings document
// would be, change nothing.
void ApplyRemoteSettings(const std::string& document, ConnectionState& connection);
