#pragma once
// A file of the release with a chunked copy (see BlockCopy in release/archive_index.h), brought
// to its signed content from the game folder's older or damaged copy of it: the copy's header is
// fetched with one range request and checked against the signed index, the chunks the local copy
// holds are found by their plain SHA-256, only the others are fetched (adjacent ones with one
// range request, several requests side by side), each checked against the header, and the new
// file is written chunk by chunk into the staging folder and checked against its signed SHA-256.
// The fetched chunks wait in the staging folder ("<sha256>.zck", at their places in the copy), so
// that a run stopped at any moment fetches only the rest.

#include <atomic>
#include <cstdint>

struct ExpectedFile;
class PatchSession;
class StagingFolder;

// The bytes fetched for chunked copies so far, for the session's progress (written by the
// connections' threads).
struct ChunkProgress {
  std::atomic<std::uint64_t> fetched{0};
};

enum class ChunkUpdateResult {
  kStaged,    // the file is staged under its SHA-256
  kWhole,     // this way does not serve (the reason is logged): fetch the member whole
  kNoRanges,  // the server answers range requests with something else: fetch nothing by ranges
};

// Stages `file`, whose member has a chunked copy, from the game folder's copy of it (the working
// directory's) and the chunks that copy lacks. kWhole when there is no local copy, when the
// header, a chunk or the built file is not the signed one, or when fetching fails three times.
// Adds the bytes it plans to fetch to the session's total and those it fetched to `progress`.
// Throws eThrowType::kCancelled within a second of the player's cancelling (what was fetched
// stays).
ChunkUpdateResult StageFromChunks(PatchSession& app, const StagingFolder& staging,
                                  const ExpectedFile& file, ChunkProgress& progress);
