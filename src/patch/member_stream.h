#pragma once
// One member of a version archive read alone from a byte range of the archive: its local header,
// then its data, inflated and checked against the signed index as it arrives. What comes from the
// server is hostile until checked: the header must name the member the index names, the data may
// not grow past the member's signed size, and the bytes written are the signed ones or the
// result says they are not.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>

#include "patch/release/archive_index.h"

// A forward-only stream of an archive's bytes from a known position (a range request's body).
class ArchiveByteStream {
 public:
  // `read` fills up to the span's size: the count, 0 at the end of the bytes, -1 on failure.
  using Reader = std::function<std::ptrdiff_t(std::span<char>)>;
  ArchiveByteStream(Reader read, std::uint64_t position)
      : read_(std::move(read)), position_(position) {}

  // Up to `out.size()` bytes; as Reader.
  std::ptrdiff_t ReadSome(std::span<char> out);
  // Exactly `out.size()` bytes; false when the stream ends or fails first.
  bool ReadExact(std::span<char> out);
  // Drops bytes up to `position`; false when it lies behind or the stream ends first.
  bool SkipTo(std::uint64_t position);
  std::uint64_t position() const { return position_; }

 private:
  Reader read_;
  std::uint64_t position_;
};

enum class MemberStreamResult {
  kDone,
  kTransport,    // the stream ended or failed before the member did (try again)
  kNotSigned,    // the bytes are not the member the index signed (do not try this server again)
  kWriteFailed,  // the sink refused bytes (a full disk)
};

// Reads the member `member` from `stream`, which stands at its local header, and hands its
// inflated bytes to `sink` (false from it stops with kWriteFailed). Stored (0) and deflated (8)
// members are read; any other method is kNotSigned, as is a header whose name or method differ
// from the index, data that inflates to more or fewer bytes than the signed size, or a SHA-256
// that differs. `why` says what went wrong. The stream is left after the member's data.
MemberStreamResult ExtractMember(ArchiveByteStream& stream, const IndexedMember& member,
                                 const std::function<bool(std::span<const char>)>& sink,
                                 std::string& why);
