#pragma once
// Members of version archives fetched alone, with byte ranges, into the staging folder: what a
// repair needs (only the damaged files) and what a catch-up across several versions needs (only
// each file's newest copy). Members next to each other in one archive come with one request;
// requests run side by side on a few connections. Every byte is checked against the signed index
// before it counts, and every answer is bounded by the range asked for and the time it may take.

#include <cstdint>
#include <string>
#include <vector>

#include "patch/release/archive_index.h"

class PatchSession;
class StagingFolder;

// A member to fetch: the archive's name as the data manager takes it ("1.0.2\GameData.zip"),
// the member, and where its bytes end at the latest (see MemberEnds).
struct MemberSource {
  std::wstring archive;
  IndexedMember member;
  std::uint64_t end = 0;
};

// One range request: members of one archive that lie next to each other, in archive order.
struct MemberRange {
  std::wstring archive;
  std::uint64_t first = 0;  // byte positions, both included
  std::uint64_t last = 0;
  std::vector<IndexedMember> members;
  std::uint64_t length() const { return last - first + 1; }
};

// Where each member of `index` (in the index's order) ends at the latest in its archive of
// `archiveSize` bytes: where the next member in the archive starts; for the last one, after the
// largest local header its name allows and its data (the central directory follows it, its
// start is not in the index).
std::vector<std::uint64_t> MemberEnds(const ArchiveIndex& index, std::uint64_t archiveSize);

// The requests that fetch `sources`: by archive, in archive order, members whose extents touch
// merged into one.
std::vector<MemberRange> PlanRanges(std::vector<MemberSource> sources);

// The bytes the requests ask for.
std::uint64_t RangeBytes(const std::vector<MemberRange>& ranges);

enum class MemberFetchResult {
  kDone,      // every member is staged under its SHA-256
  kNoRanges,  // the server answered a range request with something else than that range
  kFailed,    // the reason is the session's failure cause; releaseRefused when unsigned bytes came
};

// Fetches every member of `ranges` into `staging` through the patch server's data manager, with
// up to three attempts per request (an attempt goes on from the first member it lacks).
// Progress goes to the session's download counters, rate and status line; throws
// eThrowType::kCancelled when the player cancels (what is staged stays).
MemberFetchResult FetchMembers(PatchSession& app, const StagingFolder& staging,
                               const std::vector<MemberRange>& ranges);
