#pragma once
// Several requests to one server in flight together, each on a connection of its own: a distant
// server's round trip then costs a batch of small files or byte ranges a few round trips, not one
// per request. Workers take the next task as they become free, so a long download does not hold
// up the short ones behind it.

#include <cstddef>
#include <functional>

class CFTPMgr;
class CHTTPDownloader;

// At most this many connections to one server: enough to hide the round trip, few enough for
// a server or a proxy that limits connections per client.
inline constexpr std::size_t kMaxConnections = 6;

// Runs task(connection, i) for every i below `tasks` on up to kMaxConnections connections of
// `manager`'s server (each sharing the download rate limit). Once a task returns false no task
// starts any more; the running ones end first. False when a task returned false or no
// connection could be opened.
bool RunOnConnections(CFTPMgr& manager, std::size_t tasks,
                      const std::function<bool(CHTTPDownloader&, std::size_t)>& task);
