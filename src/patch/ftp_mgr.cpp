/*
 * Downloads files from the patch server over HTTP for the patch session. Partial files can be
 * resumed, downloads are bounded in size and time, and the SHA-256 of what arrived can be computed
 * on the way. SetServer binds the manager to an ordered list of hosts. Send tries those hosts in
 * turn; in the foreground, NextHostAfter throws kNoConnection once every host has failed.
 * AskLength, GetQueryFiles and GetFileSize learn a file's length from a HEAD request or a one-byte
 * range, and GetFileAt receives the body into an "r_" partial file beside the target, renaming it
 * when complete. Errors go to the session's status and failure cause, or in background mode to a
 * stored text that TakeBackgroundError hands over.
 */
#include "patch/ftp_mgr.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "common/log/log.h"
#include "common/log/throw_type.h"
#include "common/messages/byte_size.h"
#include "common/messages/message_table.h"
#include "config/connection_state.h"
#include "patch/failure.h"
#include "patch/http_downloader.h"
#include "patch/patch_session.h"
#include "patch/rate_meter.h"
#include "platform/clock.h"
#include "platform/digest.h"
#include "platform/file_writer.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/text_codec.h"

namespace fs = std::filesystem;

namespace {

constexpr int kQueryAttempts = 3;
// This is the prefix of the partial file's name in the target's folder: "GameData.zip" is received
// as "r_GameData.zip".
constexpr std::string_view kPartialPrefix = "r_";

// An absent or unreadable file counts as size 0.
std::uintmax_t SizeOf(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

// Only a regular file counts; a folder with that name does not.
bool Exists(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace

// The time allowed is the size divided by the rate, with a rate below 1 taken as 1, plus 60
// seconds. For example, 6,000,000 bytes at a rate of 100,000 gives 60 + 60 = 120 s.
DownloadBounds DownloadBounds::Signed(std::uint64_t size, long rate) {
  const auto seconds = size / static_cast<std::uint64_t>(std::max(rate, 1L));
  return {size, std::chrono::seconds(seconds + 60)};
}

CFTPMgr::CFTPMgr(PatchSession& app, CacheUse cacheUse) : app_(app), cacheUse_(cacheUse) {}

CFTPMgr::~CFTPMgr() = default;

bool CFTPMgr::SetServer(std::wstring_view basePath, std::wstring_view address, int port,
                        std::uint8_t pick) {
  bound_ = true;
  address_ = std::wstring(address);
  hosts_ = HostsInTryOrder(address_, pick);
  // pick is reduced modulo the host count, so pick 5 over 3 hosts gives 2.
  pick_ = hosts_.empty() ? 0 : static_cast<std::uint8_t>(pick % hosts_.size());
  for (std::wstring& host : hosts_) host.resize(std::min<std::size_t>(host.size(), 260));
  hostIndex_ = 0;
  host_ = hosts_.empty() ? std::wstring() : hosts_.front();
  reached_ = false;
  port_ = port;
  // An empty basePath keeps the previous base path. The function returns false when the address
  // yields no host, but the manager still counts as bound.
  if (!basePath.empty()) basePath_ = std::wstring(basePath.substr(0, 260));
  return !host_.empty();
}

// This drops the binding and the reused downloader. The base path, timeouts and buffer size stay
// as they are.
void CFTPMgr::Reset() {
  bound_ = false;
  host_.clear();
  hosts_.clear();
  reached_ = false;
  port_ = -1;
  http_.reset();
}

bool CFTPMgr::Send(CHTTPDownloader& http, const std::wstring& path, CHTTPDownloader::Method method,
                   std::int64_t rangeStart, std::int64_t rangeEnd) {
  // Each turn connects to the current host. The function returns false without trying other hosts
  // if the send fails after a host was reached, on cancel, or once a connection was made. In the
  // foreground, NextHostAfter throws when the list runs out, which ends the loop; in the
  // background, the check below ends it.
  for (;;) {
    if (!http.Connect(host_, port_) || !http.OpenRequest(path, method)) return false;
    if (http.SendRequest(rangeStart, rangeEnd)) {
      reached_ = true;
      return true;
    }
    if (reached_ || http.Cancelled() || http.ConnectionMade()) return false;
    NextHostAfter(http);
    if (background_ && hostIndex_ >= hosts_.size()) return false;
  }
}

bool CFTPMgr::UseNextHost() {
  if (!bound_ || hostIndex_ + 1 >= hosts_.size()) return false;
  host_ = hosts_[++hostIndex_];
  reached_ = false;  // the hosts after it are tried in turn again when it does not answer
  return true;
}

void CFTPMgr::NextHostAfter(const CHTTPDownloader& http) {
  LogPrint("[%s] %s: %s\n", "CFTPMgr::Send", http.BaseUrl().c_str(), http.LastError().c_str());
  // This moves to the next host. Past the last one, the failure cause is built from the whole
  // address and the port.
  if (++hostIndex_ < hosts_.size()) {
    host_ = hosts_[hostIndex_];
    return;
  }
  std::wstring cause = L"cannot connect to " + address_ + L" port " + std::to_wstring(port_);
  // A refused or unanswered connection says it all; a TLS failure names its reason.
  const int code = http.LastErrorCode();
  if (code != CURLE_COULDNT_RESOLVE_HOST && code != CURLE_COULDNT_CONNECT &&
      code != CURLE_OPERATION_TIMEDOUT) {
    cause += L": " + platform::Utf8ToWide(http.LastError());
  }
  if (background_) return;  // its failure is the request's, kept for TakeBackgroundError
  app_.SetFailureCause(std::move(cause));
  ThrowFailure("CFTPMgr::Send", __LINE__, eThrowType::kNoConnection);
}

CHTTPDownloader& CFTPMgr::Downloader() {
  // The downloader is rebuilt only when the timeouts have changed, so its connection is reused
  // across requests. The cancel flags are set again on every call.
  if (!http_ || http_->timeouts() != timeouts) {
    http_ = std::make_unique<CHTTPDownloader>(timeouts, cacheUse_);
  }
  http_->SetCancelFlags(&app_.cancelRequested, &abortRequested);
  return *http_;
}

std::unique_ptr<CHTTPDownloader> CFTPMgr::OpenConnection(int share) {
  if (!bound_ || host_.empty()) return nullptr;
  platform::NetworkTimeouts limits = timeouts;
  // The rate limit is split among `share` connections, with at least 1 each; for example, 1000
  // over 3 gives 333. A limit of 0 or less is left as it is.
  if (limits.maxRate > 0) limits.maxRate = std::max<std::int64_t>(1, limits.maxRate / share);
  auto http = std::make_unique<CHTTPDownloader>(limits, cacheUse_);
  // This connects only to the current host; no other host is tried here.
  if (!http->Connect(host_, port_)) return nullptr;
  http->SetCancelFlags(&app_.cancelRequested, &abortRequested);
  return http;
}

std::string CFTPMgr::TakeBackgroundError() {
  return std::exchange(backgroundError_, std::string());
}

void CFTPMgr::SetBufferSize(int bytes) {
  // A size from the settings file; nonsense values keep the default rather than break reads.
  bufferSize_ = bytes > 0 && bytes <= 64 * 1024 * 1024 ? bytes : kDefaultBufferSize;
}

std::wstring CFTPMgr::RequestPath(std::wstring_view name) const {
  std::wstring relative(name);
  if (!basePath_.empty()) {
    // When there is a base path, the first ".\" is dropped. With "/patch/" as the base,
    // ".\1.0.2\a.zip" becomes "/patch/1.0.2/a.zip" once backslashes turn into slashes.
    if (const size_t at = relative.find(L".\\"); at != std::wstring::npos) relative.erase(at, 2);
  }
  std::wstring path = basePath_ + relative;
  for (wchar_t& c : path) {
    if (c == L'\\') c = L'/';
  }
  return path;
}

bool CFTPMgr::AskLength(CHTTPDownloader& http, const std::wstring& path, std::uint32_t& status,
                        std::optional<std::int64_t>& length) {
  if (!Send(http, path, CHTTPDownloader::Method::kHead)) return false;
  status = http.QueryStatusCode();
  length = http.ContentLength64();
  // A HEAD refusal (403, 405 or 501), or a 200 without a length, falls through to a GET of bytes
  // 0-0. Any other answer is returned as it is.
  const bool refused = status == 403 || status == 405 || status == 501;
  if (!refused && (status != 200 || length.value_or(0) != 0)) return true;
  const std::string shownPath = platform::WideToUtf8(path);
  LogPrint("[%s] (%s) HEAD answered %u%s: asking with a GET of bytes 0-0\n", "CFTPMgr::AskLength",
           shownPath.c_str(), status, refused ? "" : " without a length");
  if (!http.OpenRequest(path) || !http.SendRequest(0, 0)) return false;
  status = http.QueryStatusCode();
  // A 206 carries the total length in Content-Range. It is reported as a 200 so that callers read
  // it like a HEAD answer.
  if (status == 206) {
    status = 200;
    length = http.ContentRangeTotal();
    LogPrint("[%s] (%s) length from Content-Range\n", "CFTPMgr::AskLength", shownPath.c_str());
  } else {
    length = http.ContentLength64();
    LogPrint("[%s] (%s) range ignored: length of the whole answer %u, its body not read\n",
             "CFTPMgr::AskLength", shownPath.c_str(), status);
  }
  // The request is closed without its body being read.
  http.CloseRequest();
  return true;
}

int CFTPMgr::GetQueryFiles(std::uint64_t& outSize, const std::vector<std::wstring>& names) {
  for (size_t index = 0; index < names.size(); ++index) {
    const std::wstring path = RequestPath(names[index]);
    LogPrint("[%s] Query (%s)\n", "CFTPMgr::GetQueryFiles", platform::WideToUtf8(path).c_str());
    CHTTPDownloader& http = Downloader();
    bool answered = false;
    std::uint32_t status = 0;
    std::optional<std::int64_t> length;
    // Each name gets up to three tries, with a pause between them; a cancel stops the tries at
    // once.
    for (int attempt = 1; attempt <= kQueryAttempts && !answered; ++attempt) {
      answered = AskLength(http, path, status, length);
      if (answered || http.Cancelled()) break;
      if (attempt == kQueryAttempts) {
        LogPrint("[%s]-[%d] GetQueryFiles failed : %d\n", "CFTPMgr::GetQueryFiles", __LINE__,
                 http.LastErrorCode());
      } else {
        platform::SleepMs(static_cast<std::uint32_t>(retryPause.count()));
      }
    }
    if (http.Cancelled()) return -1;
    // The first name answered with a 200 and a nonzero length wins, and its index is returned. The
    // result is -1 when no name qualifies or on cancel.
    if (answered && status == 200 && length.value_or(0) != 0) {
      outSize = static_cast<std::uint64_t>(*length);
      return static_cast<int>(index);
    }
  }
  return -1;
}

bool CFTPMgr::GetFileSize(std::wstring_view name, std::uint64_t& outSize,
                          std::uint32_t& outStatus) {
  const std::wstring path = RequestPath(name);
  LogPrint("[%s] (%s)\n", "CFTPMgr::GetFileSize", platform::WideToUtf8(path).c_str());
  std::uint32_t status = 0;
  std::optional<std::int64_t> length;
  if (!AskLength(Downloader(), path, status, length)) return false;
  // This returns true whenever the server answered. The size is 0 when no length came, and the
  // caller judges the status.
  outSize = static_cast<std::uint64_t>(length.value_or(0));
  outStatus = status;
  return true;
}

void CFTPMgr::ErrorMsg(const std::string& text) {
  if (text.empty()) return;
  LogPrint("[%s]-[%d] ErrorMsg(%s)\n", "CFTPMgr::ErrorMsg", __LINE__, text.c_str());
  // In the background, the text is only stored. It neither replaces the visible status nor sets
  // the session's failure cause.
  if (background_) {
    backgroundError_ = text;
    return;
  }
  app_.SetStatus(platform::Utf8ToWide(text), 0xFFFF);
  app_.SetFailureCause(platform::Utf8ToWide(text));
}

std::uint64_t CFTPMgr::GetFile(std::wstring_view remoteName, std::wstring_view localName,
                               bool resume, std::string* sha256, const DownloadBounds& bounds) {
  // This is a foreground download to a path resolved from the local name.
  return GetFileAt(remoteName, platform::ResolvePath(localName), resume, false, sha256, bounds);
}

std::uint64_t CFTPMgr::GetFileAt(std::wstring_view remoteName, const fs::path& target, bool resume,
                                 bool background, std::string* sha256,
                                 const DownloadBounds& bounds) {
  const auto deadline = std::chrono::steady_clock::now() + bounds.deadline;
  // A deadline of zero means no time limit.
  const auto pastDeadline = [&] {
    return bounds.deadline.count() > 0 && std::chrono::steady_clock::now() >= deadline;
  };
  background_ = background;
  backgroundError_.clear();
  exceededBounds_ = false;
  lastStatus_ = 0;
  // This resets background_ on every way out, exceptions included, and clears the side status that
  // a background download set.
  struct SideStatusClearer {
    PatchSession& app;
    bool& background;
    ~SideStatusClearer() {
      if (background) app.SetSideStatus(L"");
      background = false;
    }
  } clearer{app_, background_};
  const std::wstring path = RequestPath(remoteName);
  const std::string narrowPath = platform::WideToUtf8(path);
  LogPrint("[%s] (%s)\n", "CFTPMgr::GetFile", narrowPath.c_str());

  CHTTPDownloader& http = Downloader();
  // A failed request: the partial file stays as it is, for the next attempt to continue.
  auto fail = [&](int line, const std::string& why) -> std::uint64_t {
    currentAddress_.clear();
    if (http.Cancelled()) throw eThrowType::kCancelled;
    LogPrint("[%s]-[%d] Connect failed(%d)\n", "CFTPMgr::GetFile", line, http.LastErrorCode());
    ErrorMsg(why.empty() ? http.LastError() : why);
    return 0;
  };
  // Leading slashes are dropped for messages, so "/patch/a.zip" is shown as "patch/a.zip".
  const std::string shownPath = narrowPath.substr(narrowPath.find_first_not_of('/'));
  auto answered = [&](std::uint32_t status) {
    return "server answered " + std::to_string(status) + " for " + shownPath;
  };
  // Asks for the file (GET) or its length alone (HEAD); only a 200 carries the file: an error
  // page with a body is no archive.
  auto request = [&](CHTTPDownloader::Method method, int line) -> std::uint64_t {
    std::uint32_t status = 0;
    std::optional<std::int64_t> length;
    if (method == CHTTPDownloader::Method::kHead) {
      if (!AskLength(http, path, status, length)) return fail(line, "");
    } else {
      if (!Send(http, path, CHTTPDownloader::Method::kGet)) return fail(line, "");
      status = http.QueryStatusCode();
      length = http.ContentLength64();
    }
    lastStatus_ = status;
    if (status != 200) return fail(line, answered(status));
    // A length of 0, or no length at all, counts as a failure, because 0 is also this function's
    // failure value.
    return length.value_or(0) != 0 ? static_cast<std::uint64_t>(*length)
                                   : fail(line, "server sent no length for " + shownPath);
  };

  const fs::path partial = platform::ResolvePath(
      (target.parent_path() / (std::string(kPartialPrefix) + target.filename().string())).string());
  // With a file already here the length comes first, and a HEAD keeps the connection for the
  // request that follows.
  bool bodyPending = !(resume && (Exists(target) || Exists(partial)));
  // An answer larger than the file may be is no file: what came of it goes.
  auto oversize = [&](std::uint64_t size) -> std::uint64_t {
    platform::RemoveFile(partial);
    exceededBounds_ = true;
    return fail(__LINE__, "server offers " + std::to_string(size) + " bytes for " + shownPath +
                              ", more than the " + std::to_string(bounds.maxBytes) +
                              " it may have");
  };
  const auto tooLarge = [&](std::uint64_t size) {
    return bounds.maxBytes != 0 && size > bounds.maxBytes;
  };
  // After a GET, the body is read below. After a HEAD, the body is asked for later.
  std::uint64_t expected = request(
      bodyPending ? CHTTPDownloader::Method::kGet : CHTTPDownloader::Method::kHead, __LINE__);
  if (expected == 0) return 0;
  // A length above the bound is refused before anything is written.
  if (tooLarge(expected)) return oversize(expected);
  currentAddress_ = path;

  // A file already complete is hashed whole, a partial from its start once before the rest
  // arrives, the rest as it arrives.
  auto hashWhole = [&](const fs::path& file, std::uint64_t size) -> std::uint64_t {
    if (sha256 == nullptr) return size;
    const auto digest = platform::FileDigestHex(file, platform::DigestKind::kSha256);
    if (!digest) return fail(__LINE__, "cannot read " + file.filename().string());
    *sha256 = *digest;
    return size;
  };
  std::optional<platform::Digest> digest;
  if (sha256 != nullptr) digest.emplace(platform::DigestKind::kSha256);

  std::uint64_t offset = 0;
  // A target of the right size is taken as done and is only hashed. A target of any other size is
  // removed.
  if (resume && Exists(target)) {
    if (SizeOf(target) == expected) {
      app_.SetDownloadCurrentBytes(expected);
      currentAddress_.clear();
      return hashWhole(target, expected);
    }
    platform::RemoveFile(target);
  }
  if (resume && Exists(partial)) {
    const std::uint64_t have = SizeOf(partial);
    // A partial of full length replaces the target without any request for the body.
    if (have == expected) {
      std::error_code ec;
      fs::rename(partial, target, ec);
      app_.SetDownloadCurrentBytes(have);
      currentAddress_.clear();
      return ec ? 0 : hashWhole(target, have);
    }
    // A shorter partial asks for the rest. For example, holding 40,000 of 100,000 bytes sends a
    // range from 40,000; a 206 that starts there with 60,000 bytes sets offset to 40,000 and
    // expected to 100,000. A partial that is empty or longer than the file is overwritten by the
    // whole file.
    if (have > 0 && have < expected) {
      // The HEAD request still open from above is closed before the range request.
      http.CloseRequest();
      if (!http.OpenRequest(path) || !http.SendRequest(static_cast<std::int64_t>(have))) {
        return fail(__LINE__, "");
      }
      bodyPending = true;
      const std::uint32_t status = http.QueryStatusCode();
      const std::uint64_t rest = http.ContentLength64().value_or(0);
      // A 200 with the full length is accepted as well: offset stays 0 and the partial is
      // rewritten from the start.
      if (status == 206 && http.ContentRangeStart() == static_cast<std::int64_t>(have)) {
        offset = have;
        expected = have + rest;
      } else if (status == 206) {
        // Another part than the one asked for: the partial cannot be continued with this server,
        // and kept, it would be asked for in vain at every later attempt. The file comes whole.
        LogPrint("[%s] (%s) server sent the wrong range; downloading it again from the start\n",
                 "CFTPMgr::GetFile", narrowPath.c_str());
        http.CloseRequest();
        bodyPending = false;
      } else if (status != 200 || rest != expected) {
        // Anything but the missing part or the whole file again: the partial is kept as it is.
        return fail(__LINE__, answered(status));
      }
    }
  }
  // This is reached when only a HEAD was sent, or when a wrong range was closed; the whole file is
  // asked for now.
  if (!bodyPending) {
    expected = request(CHTTPDownloader::Method::kGet, __LINE__);
    if (expected == 0) return 0;
  }
  // The bound is checked again because a range answer or the fresh GET sets a new expected length.
  if (tooLarge(expected)) return oversize(expected);

  // When continuing, the bytes already held are hashed first so that the digest covers the whole
  // file.
  if (digest && offset > 0 && !platform::FeedFile(*digest, partial, offset)) {
    return fail(__LINE__, "cannot read " + partial.filename().string());
  }
  platform::FileWriter file;
  // Append mode continues after the held bytes. Truncate mode starts over and discards any
  // partial.
  if (!file.Open(partial, offset > 0 ? platform::FileWriter::Mode::kAppend
                                     : platform::FileWriter::Mode::kTruncate)) {
    currentAddress_.clear();
    ErrorMsg("cannot write " + partial.string());
    return 0;
  }
  app_.SetDownloadCurrentBytes(offset);

  // "<message 18> <name> (<received>/<total>)"; the name may hold "%".
  const std::wstring prefix = L"%s " + platform::EscapePercent(remoteName) + L" (";
  const std::wstring total = L"/" + FormatByteSize(expected) + L")";
  std::vector<char> buffer(static_cast<size_t>(bufferSize_));
  RateMeter meter(app_.downloadRate, platform::TickCount());
  std::uint64_t received = offset;
  bool readFailed = false;
  bool writeFailed = false;
  for (;;) {
    // Cancel is checked before each read. The partial stays for a resumable download and is
    // removed otherwise.
    if (app_.cancelRequested || abortRequested) {
      file.Close();
      if (!resume) platform::RemoveFile(partial);
      currentAddress_.clear();
      throw eThrowType::kCancelled;
    }
    const std::ptrdiff_t n = http.ReadBody(buffer);
    if (n == 0) break;
    if (n < 0) {
      if (http.Cancelled()) continue;  // reported at the top of the loop
      readFailed = true;
      break;
    }
    received += static_cast<std::uint64_t>(n);
    // Receiving more than announced, or more than the bound, removes the partial through oversize,
    // even when resuming.
    if (tooLarge(received) || received > expected) {
      file.Close();
      return oversize(received);
    }
    // The deadline is checked only after data has arrived.
    if (pastDeadline()) {
      file.Close();
      if (!resume) platform::RemoveFile(partial);
      return fail(__LINE__, shownPath + " did not arrive within " +
                                std::to_string((bounds.deadline.count() + 999) / 1000) + " s");
    }
    meter.Sample(static_cast<std::uint64_t>(n), platform::TickCount());
    if (background) {
      app_.SetSideStatus(
          platform::FormatPattern(prefix + FormatByteSize(received) + total, {GetMessageText(18)}));
    } else {
      app_.SetStatus(prefix + FormatByteSize(received) + total, 18);
    }
    if (digest) digest->Update({buffer.data(), static_cast<size_t>(n)});
    if (!file.Write({buffer.data(), static_cast<size_t>(n)})) {
      // writeFailed records that ErrorMsg has already reported the failure, so the read-error
      // report below is skipped.
      readFailed = writeFailed = true;
      ErrorMsg("cannot write " + partial.filename().string() + ": " + std::strerror(errno));
      break;
    }
    app_.SetDownloadCurrentBytes(received);
  }

  // No flush here: an archive damaged by a power cut fails its checks when it is unpacked and is
  // then fetched again.
  const bool complete = !readFailed && received == expected;
  file.Close();
  currentAddress_.clear();
  if (readFailed && !writeFailed && !http.LastError().empty()) {
    LogPrint("[%s]-[%d] Connect failed(%d)\n", "CFTPMgr::GetFile", __LINE__, http.LastErrorCode());
    ErrorMsg(http.LastError());
  }
  // Only a complete download replaces the target, and a failed rename returns 0 even though the
  // bytes arrived. When resuming, an incomplete download keeps its partial and returns the bytes
  // received so far, including those held before.
  if (complete) {
    std::error_code ec;
    fs::rename(partial, target, ec);
    if (ec) return 0;
    if (digest) *sha256 = digest->HexDigest();
  } else if (!resume) {
    platform::RemoveFile(partial);  // an incomplete file is no file
    return 0;
  }
  LogPrint("[%s] (%s) Receive Complete. (%llu byte)\n", "CFTPMgr::GetFile", narrowPath.c_str(),
           static_cast<unsigned long long>(received));
  return received;
}
