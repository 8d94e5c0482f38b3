/*
 * Fetches chosen archive members with HTTP range requests instead of whole archives. The steps run
 * in this order. MemberEnds bounds each member, PlanRanges merges neighbouring members into one
 * request per contiguous run, and FetchMembers hands each range to RangeFetch on a pooled
 * connection. All workers share one FetchProgress, which counts bytes, throttles the status line
 * and keeps the first failure. Once a range has been answered with the whole file or another
 * range, kNoRanges is reported, and the caller's log says it will fetch whole archives instead.
 */
#include "patch/member_fetch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>

#include "common/log/log.h"
#include "common/log/throw_type.h"
#include "common/messages/byte_size.h"
#include "patch/connection_pool.h"
#include "patch/ftp_mgr.h"
#include "patch/http_downloader.h"
#include "patch/member_staging.h"
#include "patch/member_stream.h"
#include "patch/patch_session.h"
#include "patch/rate_meter.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "platform/text_codec.h"

namespace {

// Each range gets up to three attempts, with retryPause between them and no pause after the last
// one.
constexpr int kAttempts = 3;
// A local header: 30 fixed bytes, the name, and an extra field of at most 65535 bytes.
constexpr std::uint64_t kLocalHeaderBytes = 30;
// Used only to bound the last member of an archive, whose end no following member gives.
constexpr std::uint64_t kMaxExtraBytes = 65535;

// What the workers share: the progress (atomic, and the rate meter and status line behind a
// mutex) and the first failure's reason.
class FetchProgress {
 public:
  FetchProgress(PatchSession& app, std::uint64_t total)
      : app_(app), total_(total), meter_(app.downloadRate, platform::TickCount()) {}

  void Add(std::size_t bytes, const std::wstring& shownName) {
    // The atomic add returns the new total, so concurrent workers each report a distinct running
    // sum.
    const std::uint64_t now = fetched_ += bytes;
    app_.SetDownloadCurrentBytes(now);
    // An empty plan counts as complete rather than dividing by zero.
    app_.stepFraction = total_ == 0 ? 1.0f : static_cast<float>(now) / static_cast<float>(total_);
    std::lock_guard lock(mutex_);
    const std::uint32_t tick = platform::TickCount();
    meter_.Sample(bytes, tick);
    // The text a few times a second is all anyone reads; composing it for every read is not free.
    if (tick - lastStatusTick_ < kStatusPeriodMs && now != total_) return;
    lastStatusTick_ = tick;
    // The name is escaped because the text is used as a format whose own %s takes message 18.
    app_.SetStatus(L"%s " + platform::EscapePercent(shownName) + L" (" + FormatByteSize(now) +
                       L"/" + FormatByteSize(total_) + L")",
                   18);
  }

  // Keeps the first reason only: it is the one that stopped the others.
  void Fail(std::wstring cause, MemberFetchResult kind, bool refused = false) {
    std::lock_guard lock(mutex_);
    // kDone doubles as "no failure yet", so only the first call takes effect.
    if (result_ != MemberFetchResult::kDone) return;
    result_ = kind;
    cause_ = std::move(cause);
    refused_ = refused;
  }

  MemberFetchResult Report() {
    std::lock_guard lock(mutex_);
    if (result_ == MemberFetchResult::kFailed) {
      app_.SetFailureCause(cause_);
      // Set only for members whose signature check failed (kNotSigned).
      if (refused_) app_.releaseRefused = true;
    }
    if (result_ == MemberFetchResult::kNoRanges) {
      LogPrint("[%s] %s: fetching whole archives instead\n", "FetchMembers",
               platform::WideToUtf8(cause_).c_str());
    }
    return result_;
  }

 private:
  PatchSession& app_;
  const std::uint64_t total_;
  std::atomic<std::uint64_t> fetched_{0};
  std::mutex mutex_;  // guards what follows
  RateMeter meter_;
  static constexpr std::uint32_t kStatusPeriodMs = 100;
  std::uint32_t lastStatusTick_ = 0;
  MemberFetchResult result_ = MemberFetchResult::kDone;
  std::wstring cause_;
  bool refused_ = false;
};

std::wstring Wide(const std::string& text) {
  return platform::Utf8ToWide(text);
}

// One request's attempts: true once each of its members is staged.
class RangeFetch {
 public:
  // The shown path drops its leading slashes, and a path made only of slashes gives an empty name.
  RangeFetch(PatchSession& app, const StagingFolder& staging, const MemberRange& range,
             FetchProgress& progress)
      : app_(app),
        staging_(staging),
        range_(range),
        progress_(progress),
        path_(app.dataManager->RequestPath(range.archive)),
        shownPath_(path_.substr(std::min(path_.find_first_not_of(L'/'), path_.size()))) {}

  bool Run(CHTTPDownloader& http) {
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
      if (app_.cancelRequested) return false;
      switch (Attempt(http)) {
        case Outcome::kDone:
          return true;
        // kStop means Fail has already recorded the reason, so it is not recorded again here.
        case Outcome::kStop:
          return false;
        case Outcome::kRetry:
          break;
      }
      if (http.Cancelled() || app_.cancelRequested) return false;
      if (attempt < kAttempts) {
        platform::SleepMs(static_cast<std::uint32_t>(app_.dataManager->retryPause.count()));
      }
    }
    progress_.Fail(lastError_, MemberFetchResult::kFailed);
    return false;
  }

 private:
  enum class Outcome { kDone, kRetry, kStop };

  Outcome Attempt(CHTTPDownloader& http) {
    // done_ survives failed attempts, so a retry asks only from the first unstaged member to the
    // range's end.
    const std::uint64_t first = range_.members[done_].offset;
    if (!http.OpenRequest(path_) || !http.SendRequest(static_cast<std::int64_t>(first),
                                                      static_cast<std::int64_t>(range_.last))) {
      lastError_ = Wide(http.LastError());
      return Outcome::kRetry;
    }
    const std::uint32_t status = http.QueryStatusCode();
    // A 200 means the Range header was ignored, so retrying is pointless and the attempt stops.
    if (status == 200 || (status == 206 && http.ContentRangeStart() != std::int64_t(first))) {
      http.CloseRequest();
      progress_.Fail(L"server answered a range request for " + shownPath_ + L" with " +
                         (status == 200 ? L"the whole file" : L"another range"),
                     MemberFetchResult::kNoRanges);
      return Outcome::kStop;
    }
    // Any other status, for example 503, is retried.
    if (status != 206) {
      http.CloseRequest();
      lastError_ = L"server answered " + std::to_wstring(status) + L" for " + shownPath_;
      return Outcome::kRetry;
    }
    const auto deadline =
        std::chrono::steady_clock::now() +
        DownloadBounds::Signed(range_.last + 1 - first, app_.dataManager->timeouts.minimumRate)
            .deadline;
    // The range is inclusive: first 100 and last 199 give 100 bytes.
    std::uint64_t remaining = range_.last + 1 - first;
    bool late = false;
    // Never more than the range asked for, whatever the server sends.
    ArchiveByteStream stream(
        [&](std::span<char> out) -> std::ptrdiff_t {
          // Returning 0 ends the stream, so bytes beyond the range are never read.
          if (remaining == 0) return 0;
          if (std::chrono::steady_clock::now() >= deadline) {
            late = true;
            // The -1 fails the stream, and late makes the error say the data was too slow.
            return -1;
          }
          const std::ptrdiff_t n =
              http.ReadBody(out.first(std::min<std::uint64_t>(out.size(), remaining)));
          if (n > 0) {
            remaining -= static_cast<std::uint64_t>(n);
            progress_.Add(static_cast<std::size_t>(n), shownPath_);
          }
          return n;
        },
        first);
    const Outcome outcome = Members(stream);
    if (outcome == Outcome::kRetry) {
      // A timeout takes precedence, then the downloader's own error, then a short body.
      lastError_ = late                        ? shownPath_ + L" did not arrive in time"
                   : !http.LastError().empty() ? Wide(http.LastError())
                                               : shownPath_ + L" ended early";
    }
    http.CloseRequest();
    return outcome;
  }

  Outcome Members(ArchiveByteStream& stream) {
    for (; done_ < range_.members.size(); ++done_) {
      const IndexedMember& member = range_.members[done_];
      if (!stream.SkipTo(member.offset)) return Outcome::kRetry;
      std::string why;
      const MemberStreamResult result = StageMember(staging_, stream, member, why);
      if (result == MemberStreamResult::kDone) continue;
      // A transport error is retried. Any other failure of the member stops this range.
      if (result == MemberStreamResult::kTransport) return Outcome::kRetry;
      progress_.Fail(L"\"" + Wide(member.name) + L"\" of " + shownPath_ + L" " + Wide(why),
                     MemberFetchResult::kFailed, result == MemberStreamResult::kNotSigned);
      return Outcome::kStop;
    }
    return Outcome::kDone;
  }

  PatchSession& app_;
  const StagingFolder& staging_;
  const MemberRange& range_;
  FetchProgress& progress_;
  const std::wstring path_;
  const std::wstring shownPath_;
  std::size_t done_ = 0;  // members staged so far
  std::wstring lastError_;
};

}  // namespace

// Ends are returned in index.members order. upper_bound finds the next strictly greater start, so
// members sharing an offset share the next distinct one. For members at 0 and 1000 in a 5000-byte
// archive, the first ends at 1000. The second's bound of 1000+30+name+65535+compressed is capped
// to 5000.
std::vector<std::uint64_t> MemberEnds(const ArchiveIndex& index, std::uint64_t archiveSize) {
  std::vector<std::uint64_t> starts;
  for (const IndexedMember& member : index.members) starts.push_back(member.offset);
  std::sort(starts.begin(), starts.end());
  std::vector<std::uint64_t> ends;
  for (const IndexedMember& member : index.members) {
    const auto next = std::upper_bound(starts.begin(), starts.end(), member.offset);
    const std::uint64_t largest = member.offset + kLocalHeaderBytes + member.name.size() +
                                  kMaxExtraBytes + member.compressedSize;
    ends.push_back(next != starts.end() ? *next : std::min(largest, archiveSize));
  }
  return ends;
}

// The sources are sorted by archive, then offset. A member at 100 ending at 100 and the next at
// 100 ending at 250 become one range 0..249 with two members. A gap starts a new range.
std::vector<MemberRange> PlanRanges(std::vector<MemberSource> sources) {
  std::sort(sources.begin(), sources.end(), [](const MemberSource& a, const MemberSource& b) {
    return a.archive != b.archive ? a.archive < b.archive : a.member.offset < b.member.offset;
  });
  std::vector<MemberRange> ranges;
  for (MemberSource& source : sources) {
    if (source.end <= source.member.offset) continue;  // an index that contradicts itself
    MemberRange* open = ranges.empty() ? nullptr : &ranges.back();
    if (open == nullptr || open->archive != source.archive ||
        open->last + 1 != source.member.offset) {
      ranges.push_back({source.archive, source.member.offset, source.end - 1, {}});
      open = &ranges.back();
    }
    open->last = source.end - 1;
    open->members.push_back(std::move(source.member));
  }
  return ranges;
}

std::uint64_t RangeBytes(const std::vector<MemberRange>& ranges) {
  std::uint64_t total = 0;
  for (const MemberRange& range : ranges) total += range.length();
  return total;
}

MemberFetchResult FetchMembers(PatchSession& app, const StagingFolder& staging,
                               const std::vector<MemberRange>& ranges) {
  FetchProgress progress(app, RangeBytes(ranges));
  const bool opened =
      RunOnConnections(*app.dataManager, ranges.size(), [&](CHTTPDownloader& http, std::size_t i) {
        return RangeFetch(app, staging, ranges[i], progress).Run(http);
      });
  // Thrown only after every worker has returned, so no worker is left holding progress.
  if (app.cancelRequested) throw eThrowType::kCancelled;
  const MemberFetchResult result = progress.Report();
  // The workers reported no failure, but a false from RunOnConnections is treated as not reaching
  // the server.
  if (result == MemberFetchResult::kDone && !opened) {
    app.SetFailureCause(L"cannot connect to the patch server");
    return MemberFetchResult::kFailed;
  }
  return result;
}
