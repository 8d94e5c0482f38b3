/*
 * Fetches chosen chunks of a chunked copy by HTTP range requests and writes each chunk's bytes
 * into the staged file at its offset in the copy. PlanChunkRanges groups the wanted chunks into
 * ranges. FetchChunkRanges runs one RangeFetch per range on pooled connections. Each RangeFetch
 * makes up to three attempts, each resuming from its first byte not yet received, and passes the
 * body to a RangeSink. The first range to fail decides the result and its reason, and every range
 * adds its bytes to the shared ChunkProgress.
 */
#include "patch/chunk_fetch.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "common/log/throw_type.h"
#include "patch/block_update.h"
#include "patch/connection_pool.h"
#include "patch/ftp_mgr.h"
#include "patch/http_downloader.h"
#include "patch/patch_session.h"
#include "platform/clock.h"
#include "platform/text_codec.h"

namespace {

constexpr int kAttempts = 3;

// kRetry also stands for a cancelled fetch, and the caller tells the two apart by cancelRequested.
// kNoRanges and kWriteFailed end a range without further attempts.
enum class Outcome { kDone, kRetry, kNoRanges, kWriteFailed };

// One range's bytes written where they belong: those inside the listed chunks at their positions
// in the copy, the rest dropped.
class RangeSink {
 public:
  RangeSink(const std::vector<FileChunk>& chunks, const ChunkRange& range, int fd)
      : chunks_(chunks), range_(range), fd_(fd) {}

  bool Write(std::uint64_t position, const char* bytes, std::size_t length) {
    for (const std::size_t i : range_.chunks) {
      const FileChunk& chunk = chunks_[i];
      const std::uint64_t from = std::max(position, chunk.start);
      // The body is clipped to each chunk, so bytes in gaps merged between chunks are dropped. For
      // example, position 100 with length 50 and a chunk at 120 of 10 bytes gives from 120 and to
      // 130, so 10 bytes are written from offset 20 of the buffer.
      const std::uint64_t to = std::min(position + length, chunk.start + chunk.compressedSize);
      if (from >= to) continue;
      if (::pwrite(fd_, bytes + (from - position), to - from, static_cast<off_t>(from)) !=
          static_cast<ssize_t>(to - from)) {
        return false;
      }
    }
    return true;
  }

 private:
  const std::vector<FileChunk>& chunks_;
  const ChunkRange& range_;
  int fd_;
};

class RangeFetch {
 public:
  RangeFetch(PatchSession& app, const std::wstring& path, const std::vector<FileChunk>& chunks,
             const ChunkRange& range, int fd, ChunkProgress& progress)
      : app_(app), path_(path), range_(range), sink_(chunks, range, fd), progress_(progress),
        next_(range.first) {}

  // Up to three attempts, each going on from the first byte not yet received.
  Outcome Run(CHTTPDownloader& http, std::wstring& why) {
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
      // Returns kRetry without a reason, and FetchChunkRanges then throws kCancelled.
      if (app_.cancelRequested) return Outcome::kRetry;
      const Outcome outcome = Attempt(http, why);
      if (outcome != Outcome::kRetry) return outcome;
      if (http.Cancelled() || app_.cancelRequested) return Outcome::kRetry;
      if (attempt < kAttempts)
        platform::SleepMs(static_cast<std::uint32_t>(app_.dataManager->retryPause.count()));
    }
    return Outcome::kRetry;
  }

 private:
  Outcome Attempt(CHTTPDownloader& http, std::wstring& why) {
    if (!http.OpenRequest(path_) || !http.SendRequest(static_cast<std::int64_t>(next_),
                                                      static_cast<std::int64_t>(range_.last))) {
      why = platform::Utf8ToWide(http.LastError());
      return Outcome::kRetry;
    }
    const std::uint32_t status = http.QueryStatusCode();
    // A 200 sends the whole file, and a 206 starting elsewhere ignores the resume offset. Another
    // attempt would fare no better, so the caller is told to stop using ranges.
    if (status == 200 || (status == 206 && http.ContentRangeStart() != std::int64_t(next_))) {
      http.CloseRequest();
      why = L"the server answered a range request with " +
            std::wstring(status == 200 ? L"the whole file" : L"another range");
      return Outcome::kNoRanges;
    }
    if (status != 206) {
      http.CloseRequest();
      why = L"the server answered " + std::to_wstring(status);
      return Outcome::kRetry;
    }
    const Outcome outcome = ReadBody(http, why);
    http.CloseRequest();
    return outcome;
  }

  // Never more than the range asked for, whatever the server sends, nor slower than allowed.
  Outcome ReadBody(CHTTPDownloader& http, std::wstring& why) {
    // The length is counted from next_, so a resumed attempt gets a deadline only for what
    // remains: range 0..999 resumed at 400 gives 600 bytes.
    const std::uint64_t length = range_.last + 1 - next_;
    const auto deadline =
        std::chrono::steady_clock::now() +
        DownloadBounds::Signed(length, app_.dataManager->timeouts.minimumRate).deadline;
    std::vector<char> buffer(1 << 16);
    while (next_ <= range_.last) {
      if (std::chrono::steady_clock::now() >= deadline) {
        why = L"a range did not arrive in time";
        return Outcome::kRetry;
      }
      // Reads are capped at the range's end, so excess bytes from the server are never read into
      // the buffer.
      const std::uint64_t want = std::min<std::uint64_t>(buffer.size(), range_.last + 1 - next_);
      const std::ptrdiff_t n = http.ReadBody({buffer.data(), static_cast<std::size_t>(want)});
      if (n <= 0) {
        why = n < 0 ? platform::Utf8ToWide(http.LastError()) : L"a range ended early";
        return Outcome::kRetry;
      }
      if (!sink_.Write(next_, buffer.data(), static_cast<std::size_t>(n))) {
        why = L"the fetched chunks cannot be written";
        return Outcome::kWriteFailed;
      }
      next_ += static_cast<std::uint64_t>(n);
      // The counter is shared by all connections, so the session sees the total across every
      // range.
      const std::uint64_t fetched = progress_.fetched += static_cast<std::uint64_t>(n);
      app_.SetDownloadCurrentBytes(fetched);
    }
    return Outcome::kDone;
  }

  PatchSession& app_;
  const std::wstring& path_;
  const ChunkRange& range_;
  RangeSink sink_;
  ChunkProgress& progress_;
  std::uint64_t next_;  // the first byte not yet received
};

}  // namespace

std::vector<ChunkRange> PlanChunkRanges(const std::vector<FileChunk>& chunks,
                                        const std::vector<std::size_t>& wanted) {
  std::vector<ChunkRange> ranges;
  for (const std::size_t i : wanted) {
    const FileChunk& chunk = chunks[i];
    // Bounds are inclusive: a chunk at 1000 of 200 compressed bytes gives 1000..1199.
    const std::uint64_t last = chunk.start + chunk.compressedSize - 1;
    if (!ranges.empty()) {
      ChunkRange& open = ranges.back();
      // Only the last open range can grow, so chunks merge only when they come consecutively in
      // `wanted`. The bytes between them are fetched and then dropped by RangeSink.
      if (chunk.start <= open.last + 1 + kChunkMergeGap &&
          last + 1 - open.first <= kMaxChunkRequestBytes) {
        open.last = last;
        open.chunks.push_back(i);
        continue;
      }
    }
    ranges.push_back({chunk.start, last, {i}});
  }
  return ranges;
}

std::uint64_t ChunkRangeBytes(const std::vector<ChunkRange>& ranges) {
  std::uint64_t total = 0;
  for (const ChunkRange& range : ranges) total += range.last + 1 - range.first;
  return total;
}

ChunkFetchResult FetchChunkRanges(PatchSession& app, const std::wstring& path,
                                  const std::vector<FileChunk>& chunks,
                                  const std::vector<ChunkRange>& ranges, int fd,
                                  ChunkProgress& progress, std::wstring& why) {
  const std::wstring requestPath = app.dataManager->RequestPath(path);
  std::mutex mutex;  // guards `result` and `why`
  Outcome result = Outcome::kDone;
  const bool ran = RunOnConnections(
      *app.dataManager, ranges.size(), [&](CHTTPDownloader& http, std::size_t i) {
        std::wstring reason;
        const Outcome outcome =
            RangeFetch(app, requestPath, chunks, ranges[i], fd, progress).Run(http, reason);
        if (outcome == Outcome::kDone) return true;
        std::lock_guard lock(mutex);
        // Only the first failure is kept, together with its reason.
        if (result == Outcome::kDone) {
          result = outcome;
          why = reason;
        }
        return false;
      });
  // Checked first because a cancelled range reports kRetry, which would otherwise read as a
  // failure.
  if (app.cancelRequested) throw eThrowType::kCancelled;
  if (result == Outcome::kNoRanges) return ChunkFetchResult::kNoRanges;
  if (result != Outcome::kDone) return ChunkFetchResult::kFailed;
  // Every range reported done, yet the connections did not run them.
  if (!ran) {
    why = L"cannot connect to the patch server";
    return ChunkFetchResult::kFailed;
  }
  return ChunkFetchResult::kDone;
}
