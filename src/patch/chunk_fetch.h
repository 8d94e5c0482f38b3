#pragma once
// Chunks of a member's chunked copy fetched with byte ranges into the staging folder's sparse
// copy of it, each byte at its place: chunks close to each other share one request, requests run
// side by side on a few connections, every answer is bounded by the range asked for and the time
// it may take at the slowest allowed rate, and only the bytes of the chunks asked for are written
// (a hostile server's bytes between them never land anywhere).

#include <cstdint>
#include <string>
#include <vector>

#include "patch/chunked_header.h"

class PatchSession;
struct ChunkProgress;

// Two chunks with at most this many bytes between them share a request: fetching the gap costs
// less than another request's round trip.
inline constexpr std::uint64_t kChunkMergeGap = 32 * 1024;
// A request asks for at most this many bytes, so that several connections share a long run.
inline constexpr std::uint64_t kMaxChunkRequestBytes = 8ull << 20;

// One range request: bytes first..last (both included) of the copy, holding `chunks`.
struct ChunkRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::vector<std::size_t> chunks;  // indexes into the chunk list, in file order
};

// The requests that fetch the chunks `wanted` (indexes into `chunks`, ascending).
std::vector<ChunkRange> PlanChunkRanges(const std::vector<FileChunk>& chunks,
                                        const std::vector<std::size_t>& wanted);

// The bytes the requests ask for.
std::uint64_t ChunkRangeBytes(const std::vector<ChunkRange>& ranges);

enum class ChunkFetchResult {
  kDone,      // every range arrived whole
  kNoRanges,  // the server answered a range request with the whole file or another range
  kFailed,    // a range failed three times, or the copy could not be written; `why` says why
};

// Fetches `ranges` of the file at `path` (as the data manager requests it) into `fd`, writing
// the bytes of the chunks each range lists at their positions. Throws eThrowType::kCancelled when
// the player cancels. Bytes received count into `progress` and the session's download figures.
ChunkFetchResult FetchChunkRanges(PatchSession& app, const std::wstring& path,
                                  const std::vector<FileChunk>& chunks,
                                  const std::vector<ChunkRange>& ranges, int fd,
                                  ChunkProgress& progress, std::wstring& why);
