/*
 * Runs a numbered batch of tasks over a few connections from one manager: the calling thread works
 * the first connection, one thread works each other one, and all draw task numbers from a shared
 * counter.
 */
#include "patch/connection_pool.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "patch/ftp_mgr.h"
#include "patch/http_downloader.h"

bool RunOnConnections(CFTPMgr& manager, std::size_t tasks,
                      const std::function<bool(CHTTPDownloader&, std::size_t)>& task) {
  if (tasks == 0) return true;
  // 10 tasks open 6 connections; 2 tasks open only 2.
  const std::size_t count = std::min(tasks, kMaxConnections);
  std::vector<std::unique_ptr<CHTTPDownloader>> connections;
  for (std::size_t i = 0; i < count; ++i) {
    auto connection = manager.OpenConnection(static_cast<int>(count));
    if (!connection) return false;
    connections.push_back(std::move(connection));
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&](CHTTPDownloader& connection) {
    while (!failed) {
      // The atomic increment hands each index to exactly one worker; an index at or past `tasks`
      // ends that worker.
      const std::size_t i = next++;
      if (i >= tasks) return;
      if (!task(connection, i)) failed = true;
    }
  };
  std::vector<std::thread> workers;
  for (std::size_t i = 1; i < count; ++i) workers.emplace_back(work, std::ref(*connections[i]));
  work(*connections[0]);
  for (std::thread& worker : workers) worker.join();
  return !failed;
}
