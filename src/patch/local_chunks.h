#pragma once
// Which chunks of a chunked copy the game folder's own copy of the file already holds, matched
// by the SHA-256 of their plain bytes: looked for where they lie if the file changed in place,
// and where they do not, found by cutting the local file the way the publisher's libzck cut the
// new one (its automatic content-defined boundaries, which follow the content, so an insertion
// moves no boundary but its own).

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

class ChunkedHeader;

// For each chunk of `target`, the position in the file `localFd` where its plain bytes lie, or
// nothing when the local file lacks it. Nothing at all when the local file cannot be read or
// libzck fails, or when `cancel` is set meanwhile (checked between chunks and between reads).
std::optional<std::vector<std::optional<std::uint64_t>>> FindLocalChunks(
    const ChunkedHeader& target, int localFd, const std::atomic<bool>& cancel);
