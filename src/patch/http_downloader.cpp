/*
 * Drives one curl easy handle through its own multi handle on the caller's thread. SendRequest
 * adds the handle and runs Drive until OnHeader marks the final response's headers. ReadBody then
 * points OnBody at the caller's buffer, resumes the paused transfer and drives until bytes arrive.
 * OnBody pauses curl whenever no buffer is waiting, and keeps what overflows a buffer in pending_,
 * which later reads drain first. CloseRequest takes the handle out of the multi and clears the
 * per-response state, so the same handles can serve the next request.
 */
#include "patch/http_downloader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "common/log/log.h"
#include "platform/text_codec.h"

namespace {

constexpr const char* kAgent = "WinINet/Patcher2";
constexpr long kPollMilliseconds = 100;  // how often a wait looks at the cancel flag
// Each followed redirect's headers also pass through OnHeader before the final response's headers.
constexpr long kMaxRedirects = 5;

// curl hands header lines over with their CRLF, so the end is stripped of CR, LF and blanks, and
// the start only of blanks.
std::string_view TrimHeader(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' '))
    s.remove_suffix(1);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         platform::EqualsIgnoreAsciiCase(text.substr(0, prefix.size()), prefix);
}

// "HTTP/1.1 206 Partial Content" → 206; 0 when the line is no status line.
long ParseStatusLine(std::string_view line) {
  // Reads up to three characters after the first blank, so "HTTP/2 200" gives 200 too; when no
  // digits are there, from_chars leaves status at 0 and the line is not taken as a status line.
  if (!line.starts_with("HTTP/")) return 0;
  const size_t space = line.find(' ');
  if (space == std::string_view::npos) return 0;
  long status = 0;
  const auto digits = line.substr(space + 1);
  std::from_chars(digits.data(), digits.data() + std::min<size_t>(3, digits.size()), status);
  return status;
}

// "bytes 100-199/200" → 100.
std::optional<std::int64_t> ParseContentRangeStart(std::string_view value) {
  value = TrimHeader(value);
  if (!StartsWithIgnoringCase(value, "bytes ")) return std::nullopt;
  // 6 is the length of "bytes ".
  value.remove_prefix(6);
  std::int64_t start = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), start);
  if (error != std::errc() || end == value.data() + value.size() || *end != '-')
    return std::nullopt;
  return start;
}

// "bytes 100-199/200" → 200; nothing for "bytes 100-199/*".
std::optional<std::int64_t> ParseContentRangeTotal(std::string_view value) {
  value = TrimHeader(value);
  const size_t slash = value.find('/');
  // A total is only reported for a well-formed "bytes N-" start, and its number must run to the
  // end of the trimmed value.
  if (!ParseContentRangeStart(value) || slash == std::string_view::npos) return std::nullopt;
  std::int64_t total = 0;
  const auto [end, error] =
      std::from_chars(value.data() + slash + 1, value.data() + value.size(), total);
  if (error != std::errc() || end != value.data() + value.size() || total < 0) return std::nullopt;
  return total;
}

}  // namespace

CHTTPDownloader::CHTTPDownloader(platform::NetworkTimeouts timeouts, CacheUse cacheUse)
    : timeouts_(timeouts), cacheUse_(cacheUse) {
  platform::EnsureCurlInitialised();
}

CHTTPDownloader::~CHTTPDownloader() {
  Close();
}

bool CHTTPDownloader::Connect(std::wstring_view host, int port) {
  const auto address = ParseServerAddress(platform::WideToUtf8(host), port);
  // Same parsed address with handles present: only the previous request is ended, and the easy
  // handle and its open connection are kept for reuse.
  if (easy_ && address == address_) {
    CloseRequest();
    return true;
  }
  // Any other target drops every handle and the header list before new ones are built.
  Close();
  // address_ is reset even when parsing fails, so the equality check above cannot go on matching
  // the previous server.
  address_ = address.value_or(ServerAddress{});
  baseUrl_ = address_.BaseUrl();
  LogPrint("[%s] %s\n", "CHTTPDownloader::Connect", baseUrl_.c_str());
  if (!address) {
    lastError_ = "no host name in \"" + platform::WideToUtf8(host) + "\"";
    return false;
  }
  multi_.reset(curl_multi_init());
  easy_.reset(curl_easy_init());
  const bool revalidate = cacheUse_ == CacheUse::kRevalidate;
  // Cache headers are appended only for kRevalidate; any allocation failure closes everything
  // again, so the next Connect starts over instead of reusing half-made handles.
  if (!multi_ || !easy_ ||
      (revalidate && (!platform::AppendHeader(headers_, "Cache-Control: no-cache") ||
                      !platform::AppendHeader(headers_, "Pragma: no-cache")))) {
    lastError_ = "out of memory";
    Close();
    return false;
  }
  CURL* e = easy_.get();
  curl_easy_setopt(e, CURLOPT_USERAGENT, kAgent);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers_.get());
  // Keeps curl from using signals for its time-outs, which matters when transfers run on several
  // threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts_.connect.count()));
  curl_easy_setopt(e, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(timeouts_.maxRate));
  // A transfer slower than minimumRate bytes a second for the whole slowPeriod fails;
  // MAX_RECV_SPEED above only caps the rate.
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, timeouts_.minimumRate);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeouts_.slowPeriod.count()));
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
  // Both the first request and every redirect target are limited to http and https.
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // curl writes its failure text here; ResetResponse clears it before each request so that a stale
  // message is never reported.
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer_);
  // HTTPS checks the certificate and the name against the system's certificate store (curl's
  // default), or against the one CA file set instead.
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  // A configured CA file replaces the system store: CAPATH is cleared so that only this file's
  // certificates are used.
  if (!timeouts_.caFile.empty()) {
    curl_easy_setopt(e, CURLOPT_CAINFO, timeouts_.caFile.c_str());
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &CHTTPDownloader::OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CHTTPDownloader::OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
  // Runs once the connection, TLS included, is made and before the request goes out;
  // ConnectionMade and the stall check in Drive depend on it.
  curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &CHTTPDownloader::OnConnected);
  curl_easy_setopt(e, CURLOPT_PREREQDATA, this);
  return true;
}

bool CHTTPDownloader::OpenRequest(std::wstring_view path, Method method) {
  CloseRequest();
  method_ = method;
  // objectName_ is the unescaped URL for the log and also marks an open request: SendRequest
  // refuses to send while it is empty.
  objectName_ = baseUrl_ + platform::WideToUtf8(path);
  LogPrint("[%s] %s\n", "CHTTPDownloader::OpenRequest", objectName_.c_str());
  platform::CurlUrl url(curl_url());
  const std::string narrowPath = platform::WideToUtf8(path);
  // Names from servers and archives may hold blanks or non-ASCII letters: escape the path.
  const bool built =
      easy_ && url && curl_url_set(url.get(), CURLUPART_SCHEME, address_.Scheme(), 0) == CURLUE_OK &&
      curl_url_set(url.get(), CURLUPART_HOST, address_.host.c_str(), 0) == CURLUE_OK &&
      curl_url_set(url.get(), CURLUPART_PORT, std::to_string(address_.port).c_str(), 0) ==
          CURLUE_OK &&
      curl_url_set(url.get(), CURLUPART_PATH, narrowPath.c_str(), CURLU_URLENCODE) == CURLUE_OK;
  char* full = nullptr;
  if (!built || curl_url_get(url.get(), CURLUPART_URL, &full, 0) != CURLUE_OK) {
    // Clearing objectName_ makes a later SendRequest fail rather than send the previous URL.
    objectName_.clear();
    lastError_ = "invalid address: " + baseUrl_ + narrowPath;
    return false;
  }
  // curl copies the URL string, so it can be freed at once.
  curl_easy_setopt(easy_.get(), CURLOPT_URL, full);
  curl_free(full);
  return true;
}

bool CHTTPDownloader::SendRequest(std::int64_t rangeStart, std::int64_t rangeEnd) {
  if (!easy_ || objectName_.empty()) return false;
  // Adding a handle that is already in the multi fails, so a previous response on it is removed
  // first.
  if (inMulti_) CloseRequest();
  ResetResponse();
  // Start 100 gives "100-", start 0 with end 0 gives "0-0" (one byte), and start 0 with end -1
  // gives no range at all.
  rangeText_ = rangeStart > 0 || rangeEnd >= 0 ? std::to_string(rangeStart) + "-" : std::string();
  if (rangeEnd >= 0) rangeText_ += std::to_string(rangeEnd);
  if (method_ == Method::kHead) {
    curl_easy_setopt(easy_.get(), CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(easy_.get(), CURLOPT_HTTPGET, 1L);  // also undoes an earlier HEAD
  }
  // A null range clears one left on the handle by the previous request.
  curl_easy_setopt(easy_.get(), CURLOPT_RANGE, rangeText_.empty() ? nullptr : rangeText_.c_str());
  if (curl_multi_add_handle(multi_.get(), easy_.get()) != CURLM_OK) {
    lastError_ = "cannot start the request";
    return false;
  }
  inMulti_ = true;
  // Drive also returns true when the transfer ends without final headers (no connection, for
  // example); that case falls through to the error text below.
  if (!Drive([this] { return headersDone_; })) return false;
  if (headersDone_) return true;
  lastError_ = transferResult_ != CURLE_OK && errorBuffer_[0] != '\0'
                   ? std::string(errorBuffer_)
                   : std::string(curl_easy_strerror(transferResult_));
  return false;
}

// After followed redirects this is the final response's status.
std::uint32_t CHTTPDownloader::QueryStatusCode() const {
  if (!easy_ || !inMulti_) return 0;
  long status = 0;
  curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
  return static_cast<std::uint32_t>(status);
}

// Asked only once the final headers are in; curl's -1 for an unknown length becomes nullopt.
std::optional<std::int64_t> CHTTPDownloader::ContentLength64() const {
  if (!easy_ || !inMulti_ || !headersDone_) return std::nullopt;
  curl_off_t length = -1;
  if (curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
      length < 0) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(length);
}

std::uint32_t CHTTPDownloader::QueryContentLength() const {
  const auto length = ContentLength64();
  // A length above 4294967295 reads as 0, the same as an absent one.
  if (!length || *length > std::numeric_limits<std::uint32_t>::max()) return 0;
  return static_cast<std::uint32_t>(*length);
}

std::optional<std::int64_t> CHTTPDownloader::ContentRangeStart() const {
  return contentRangeStart_;
}

std::optional<std::int64_t> CHTTPDownloader::ContentRangeTotal() const {
  return contentRangeTotal_;
}

std::ptrdiff_t CHTTPDownloader::ReadBody(std::span<char> buffer) {
  if (!inMulti_ || !headersDone_) return -1;
  if (buffer.empty()) return 0;
  // Bytes held back from an oversized callback are handed out first, without running curl.
  if (pendingOffset_ < pending_.size()) return static_cast<std::ptrdiff_t>(TakePending(buffer));
  if (!transferDone_) {
    target_ = buffer.data();
    targetCapacity_ = buffer.size();
    targetFilled_ = 0;
    // The stall clock restarts, so the time the caller spent between reads does not count as the
    // server's stall.
    lastActivity_ = Clock::now();
    curl_easy_pause(easy_.get(), CURLPAUSE_CONT);  // may deliver held bytes at once
    const bool ok = Drive([this] { return targetFilled_ > 0; });
    target_ = nullptr;
    // Bytes that arrived are returned even when Drive then failed on a cancel or stall; the next
    // call drives again.
    if (targetFilled_ > 0) return static_cast<std::ptrdiff_t>(targetFilled_);
    if (!ok) return -1;
  }
  // The transfer has ended: 0 for a clean end; otherwise -1 with curl's reason, such as a body cut
  // short or a low-speed abort.
  if (transferResult_ == CURLE_OK) return 0;
  lastError_ = errorBuffer_[0] != '\0' ? std::string(errorBuffer_)
                                       : std::string(curl_easy_strerror(transferResult_));
  return -1;
}

void CHTTPDownloader::CloseRequest() {
  // Removing the handle ends an unfinished transfer and lets SendRequest add the handle again.
  if (inMulti_) curl_multi_remove_handle(multi_.get(), easy_.get());
  inMulti_ = false;
  ResetResponse();
}

void CHTTPDownloader::Close() {
  CloseRequest();
  objectName_.clear();
  easy_.reset();
  multi_.reset();
  headers_.reset();
}

// Clears everything one response set, the cancel mark and errorBuffer_ included; lastError_ stays,
// so the caller can still read why the previous step failed.
void CHTTPDownloader::ResetResponse() {
  connected_ = false;
  headersDone_ = false;
  transferDone_ = false;
  transferResult_ = CURLE_OK;
  currentStatus_ = 0;
  currentHasLocation_ = false;
  contentRangeStart_.reset();
  contentRangeTotal_.reset();
  target_ = nullptr;
  targetCapacity_ = targetFilled_ = 0;
  pending_.clear();
  pendingOffset_ = 0;
  cancelled_ = false;
  errorBuffer_[0] = '\0';
  lastActivity_ = Clock::now();
}

template <typename Predicate>
bool CHTTPDownloader::Drive(Predicate done) {
  // The predicate is checked before every round, so a condition already met (bytes delivered
  // during curl_easy_pause) returns without waiting.
  while (!done() && !transferDone_) {
    if ((cancel_ != nullptr && cancel_->load()) ||
        (alsoCancel_ != nullptr && alsoCancel_->load())) {
      cancelled_ = true;
      lastError_ = "cancelled";
      return false;
    }
    int running = 0;
    // One perform may run OnHeader and OnBody, which set headersDone_ or fill the target.
    curl_multi_perform(multi_.get(), &running);
    CollectFinishedTransfer();
    if (done() || transferDone_) break;
    // Connecting has its own limit inside curl; the stall limit starts once connected.
    if (connected_ && Clock::now() - lastActivity_ > timeouts_.stall) {
      lastError_ =
          "no data from the server for " + std::to_string(timeouts_.stall.count() / 1000) + " s";
      return false;
    }
    // Sleeps until socket activity or for at most 100 ms, so the cancel flags and the stall limit
    // are looked at several times a second.
    curl_multi_poll(multi_.get(), nullptr, 0, kPollMilliseconds, nullptr);
  }
  return true;
}

void CHTTPDownloader::CollectFinishedTransfer() {
  int left = 0;
  // The whole queue is drained so that no message is left over for the next request on this multi.
  while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy_.get()) {
      transferDone_ = true;
      transferResult_ = message->data.result;
    }
  }
}

size_t CHTTPDownloader::TakePending(std::span<char> buffer) {
  const size_t n = std::min(buffer.size(), pending_.size() - pendingOffset_);
  std::memcpy(buffer.data(), pending_.data() + pendingOffset_, n);
  pendingOffset_ += n;
  // Once every held byte is handed out the buffer is emptied, so ReadBody's pendingOffset_ <
  // pending_.size() test means bytes remain.
  if (pendingOffset_ == pending_.size()) {
    pending_.clear();
    pendingOffset_ = 0;
  }
  return n;
}

size_t CHTTPDownloader::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* d = static_cast<CHTTPDownloader*>(self);
  const std::string_view line(data, size * count);
  d->lastActivity_ = Clock::now();
  // Every response in a redirect or 1xx chain begins with a status line, which forgets the
  // previous response's Location and Content-Range.
  if (const long status = ParseStatusLine(line); status != 0) {
    d->currentStatus_ = status;
    d->currentHasLocation_ = false;
    d->contentRangeStart_.reset();
    d->contentRangeTotal_.reset();
  } else if (StartsWithIgnoringCase(line, "location:")) {
    d->currentHasLocation_ = true;
  } else if (StartsWithIgnoringCase(line, "content-range:")) {
    // 14 is the length of "content-range:"; the parsers trim the blanks that follow it.
    d->contentRangeStart_ = ParseContentRangeStart(line.substr(14));
    d->contentRangeTotal_ = ParseContentRangeTotal(line.substr(14));
  } else if (TrimHeader(line).empty()) {
    // The end of one response's headers: interim (1xx) and followed redirects are not final.
    const bool interim = d->currentStatus_ >= 100 && d->currentStatus_ < 200;
    // A 3xx without Location (304, for example) is not followed, so it counts as the final answer.
    const bool redirect =
        d->currentStatus_ >= 300 && d->currentStatus_ < 400 && d->currentHasLocation_;
    if (!interim && !redirect) d->headersDone_ = true;
  }
  // Returning any other count would make curl fail the transfer.
  return size * count;
}

size_t CHTTPDownloader::OnBody(char* data, size_t size, size_t count, void* self) {
  auto* d = static_cast<CHTTPDownloader*>(self);
  const size_t total = size * count;
  d->lastActivity_ = Clock::now();
  if (d->target_ == nullptr || d->targetFilled_ == d->targetCapacity_) {
    return CURL_WRITEFUNC_PAUSE;  // nobody is reading: curl keeps the bytes until asked
  }
  // Copies what fits and keeps the rest: a 16 KiB chunk into a 4 KiB buffer fills the buffer and
  // holds 12 KiB for the next reads.
  const size_t n = std::min(total, d->targetCapacity_ - d->targetFilled_);
  std::memcpy(d->target_ + d->targetFilled_, data, n);
  d->targetFilled_ += n;
  d->pending_.append(data + n, total - n);
  // The whole chunk is taken, since returning less than total would make curl fail the transfer.
  return total;
}

int CHTTPDownloader::OnConnected(void* self, char*, char*, int, int) {
  auto* d = static_cast<CHTTPDownloader*>(self);
  // Once set, connected_ lets Drive apply the stall limit; lastActivity_ restarts here so the time
  // spent connecting does not count as a stall.
  d->connected_ = true;
  d->lastActivity_ = Clock::now();
  return CURL_PREREQFUNC_OK;
}
