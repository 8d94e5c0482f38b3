#pragma once
// The file-list manager: one bound patch or check server, asked which of several names it has,
// how large a file is, and for files, downloaded with resume.
//
// Requests of one bound manager share one connection while the server keeps it open (probes ask
// with HEAD, so that no unread body ends it; a GET of one byte where the server refuses HEAD).
//
// Downloads go to "r_" + the local name from the first byte and are renamed to the local name
// only once complete, so a crash, a killed process or a cancellation leaves a partial file that
// the next resumed download continues.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "patch/http_downloader.h"
#include "platform/curl_support.h"

class PatchSession;

// What one download may take at most, whatever the server says: bytes (from signed metadata or a
// fixed limit, never the server's own Content-Length) and wall time from the request on. An
// answer that exceeds its byte bound is a failed attempt whose partial file is discarded; one
// that runs past its deadline fails as a stall does, keeping the partial for the next run.
struct DownloadBounds {
  std::uint64_t maxBytes = 0;             // 0: no bound
  std::chrono::milliseconds deadline{0};  // 0: none

  // The bounds of a file of `size` signed bytes: that size, and the time it takes at `rate` bytes
  // a second (the slowest rate a download may keep) with a minute to spare.
  static DownloadBounds Signed(std::uint64_t size, long rate);
};

class CFTPMgr {
 public:
  static constexpr int kDefaultBufferSize = 65536;

  // `cacheUse`: whether caches on the way may answer this server's requests (the patch server's
  // archives) or must ask the server every time (the check server's files).
  explicit CFTPMgr(PatchSession& app, CacheUse cacheUse = CacheUse::kRevalidate);
  virtual ~CFTPMgr();

  // Binds the manager to `address` ("a;b;c": several hosts, tried from the `pick`-th on, see
  // HostsInTryOrder). Nothing goes over the network: the first request connects. When it cannot
  // connect to a host (no such name, refused, timed out, TLS failed) it goes on with the next;
  // when none of them connects it sets the failure cause "cannot connect to <address> port
  // <port>" and throws eThrowType::kNoConnection (a background download returns 0 instead).
  // Once a host has answered, it is the manager's and later failures are ordinary ones.
  // False when the address names no host.
  bool SetServer(std::wstring_view basePath, std::wstring_view address, int port,
                 std::uint8_t pick = 0);
  void Reset();
  bool bound() const { return bound_; }

  // The index of the first name the server has (status 200, non-zero length), with its length;
  // -1 when none. Each name is tried up to three times with pauses in between.
  int GetQueryFiles(std::uint64_t& outSize, const std::vector<std::wstring>& names);

  // One request for `name`: its length and status. False, outputs untouched, when no answer.
  bool GetFileSize(std::wstring_view name, std::uint64_t& outSize, std::uint32_t& outStatus);

  // Downloads `remoteName` to `localName`. With `resume`, a complete local file of the server's
  // length is kept, and a partial "r_" file is continued with a byte range. Returns the file's
  // size once complete; with `resume` also the size of a partial file kept for later; 0 on
  // failure. Throws eThrowType::kCancelled when the application asks to cancel.
  // With `sha256`, a complete file's SHA-256 goes there, hashed as the bytes arrive.
  std::uint64_t GetFile(std::wstring_view remoteName, std::wstring_view localName, bool resume,
                        std::string* sha256 = nullptr, const DownloadBounds& bounds = {});
  // The same for a local file already resolved in the game folder. A `background` download (the
  // next archive while this one is unpacked) shows its progress as the side status, not on the
  // status line, and keeps its failure's text for TakeBackgroundError instead of showing it.
  std::uint64_t GetFileAt(std::wstring_view remoteName, const std::filesystem::path& local,
                          bool resume, bool background = false, std::string* sha256 = nullptr,
                          const DownloadBounds& bounds = {});
  // The failure text a background download kept, once; empty when it had none.
  std::string TakeBackgroundError();
  // Whether the last download failed because the server offered more than its bounds allow:
  // not the file that was signed.
  bool exceededBounds() const { return exceededBounds_; }
  // The status of the last download's answer; 0 when no answer came.
  std::uint32_t lastStatus() const { return lastStatus_; }

  // Set from another thread to end the download in progress as a cancellation would (the partial
  // file stays); the owner clears it.
  std::atomic<bool> abortRequested{false};

  // Shows a transport error on the status line and in the log.
  void ErrorMsg(const std::string& text);

  // The server path of `name`: base path + name, the first ".\" dropped when there is a base
  // path, backslashes made forward slashes.
  std::wstring RequestPath(std::wstring_view name) const;

  void SetBufferSize(int bytes);

  // Moves the binding on to the next host of the server's address (one that answered but serves
  // something older than wanted, a mirror that lags behind); false when there is none.
  bool UseNextHost();
  // The position in the server's address of the host the binding uses now.
  std::uint8_t hostPosition() const {
    return hosts_.empty() ? 0 : static_cast<std::uint8_t>((pick_ + hostIndex_) % hosts_.size());
  }

  // A downloader of its own for the bound server, for requests made beside this manager's on a
  // connection of their own; `share` of the download rate limit (1 for all of it, 4 for a
  // quarter). Cancelled with the session. Null when the manager is not bound.
  std::unique_ptr<CHTTPDownloader> OpenConnection(int share = 1);

  // Limits of every request (and the download rate limit); tests shorten them.
  platform::NetworkTimeouts timeouts;
  std::chrono::milliseconds retryPause{500};
  // The whole time a small document of the check server (ids, manifest, signature, settings,
  // deletion list) may take: a server that drips a few kilobytes slower is not serving them.
  std::chrono::milliseconds documentDeadline{std::chrono::minutes(2)};
  DownloadBounds Document(std::uint64_t maxBytes) const { return {maxBytes, documentDeadline}; }

 private:
  // The manager's downloader, made anew when the limits changed.
  CHTTPDownloader& Downloader();
  // The status and length of `path`, its body not read: asked with HEAD, or, when the server
  // refuses HEAD (403, 405, 501) or answers it without a length, with a GET of the first byte
  // (the length from its Content-Range; a 206 counts as 200) or, from a server that ignores the
  // range, of the whole file. False when no answer came.
  bool AskLength(CHTTPDownloader& http, const std::wstring& path, std::uint32_t& status,
                 std::optional<std::int64_t>& length);
  // Connects (see SetServer for the hosts tried), opens and sends one request. False when it
  // got no answer.
  bool Send(CHTTPDownloader& http, const std::wstring& path, CHTTPDownloader::Method method,
            std::int64_t rangeStart = 0, std::int64_t rangeEnd = -1);
  // After `http` could not connect to the current host: moves to the next one, or, when there
  // is none, fails the binding as SetServer says.
  void NextHostAfter(const CHTTPDownloader& http);

  PatchSession& app_;
  const CacheUse cacheUse_;
  std::unique_ptr<CHTTPDownloader> http_;
  bool background_ = false;  // the download in progress is a background one
  bool exceededBounds_ = false;
  std::uint32_t lastStatus_ = 0;
  std::string backgroundError_;
  std::wstring address_;             // as bound, for the failure cause
  std::vector<std::wstring> hosts_;  // in the order they are tried
  std::size_t hostIndex_ = 0;
  std::uint8_t pick_ = 0;  // the position in the address of hosts_.front()
  std::wstring host_;                // hosts_[hostIndex_]
  bool reached_ = false;             // a host of the binding has answered
  std::wstring basePath_;
  int port_ = -1;
  bool bound_ = false;
  std::wstring currentAddress_;
  int bufferSize_ = kDefaultBufferSize;
};
