#pragma once
// Which chunks of a chunked copy the game folder's own copy of the file already holds: the local
// file is cut into chunks the way the publisher's libzck cut the new one (its automatic
// content-defined boundaries, which follow the content, so an insertion moves no boundary but
// its own) and the chunks are matched by the SHA-256 of their plain bytes.

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

class ChunkedHeader;

// For each chunk of `target`, the position in the file `localFd` where its plain bytes lie, or
// nothing when the local file lacks it. Reads the local file once, from its start; nothing at
// all when it cannot be read or libzck fails, or when `cancel` is set meanwhile (checked
// between reads). Called before any chunk of `target` was inflated: libzck 1.2.3's matching
// never ends on a chunk it already checked.
std::optional<std::vector<std::optional<std::uint64_t>>> FindLocalChunks(
    const ChunkedHeader& target, int localFd, const std::atomic<bool>& cancel);
