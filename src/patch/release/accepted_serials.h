#pragma once
// The serials of the signed releases a game folder accepted, one floor per signing key: a
// manifest older than its key's floor is a replay (a rollback to files that were replaced), and a
// serial that one key signed never blocks another key's releases, so that a retired or stolen
// key cannot lock the players out of the new key's.
//
// Kept twice: "release.state" in the game folder, and a copy in the user's state folder
// ($XDG_STATE_HOME, else ~/.local/state: "korvantis-patcher/releases/", a file named after the
// product and the game folder's path), so that deleting the game folder's file does not lower a
// floor. The higher of the two counts, and a copy that lags is written again.
//
// "release.state" holds one line a key: "<key id> <serial>", the key id being the first 16 hex
// digits of the SHA-256 of the raw public key. A line of a serial alone (as files written before
// keys had floors of their own hold) is a floor for every key. A line "version X.Y.Z" keeps the
// newest version a release accepted here named, so that an older release served later (a lagging
// mirror) can be told from a game folder that is behind.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "patch/patch_version.h"

class AcceptedSerials {
 public:
  // Both copies, merged; empty when neither exists.
  static AcceptedSerials Load();
  static AcceptedSerials Parse(std::string_view text);

  std::uint64_t FloorOf(std::string_view rawKey) const;
  bool Empty() const { return everyKey_ == 0 && byKey_.empty(); }
  // Raises `rawKey`'s floor to `serial` (never lowers it) and the accepted version to `version`.
  void Accept(std::string_view rawKey, std::uint64_t serial, PatchVersion version);
  // The newest version an accepted release named; 0.0.0 when none is known.
  PatchVersion version() const { return version_; }
  // Writes both copies atomically; false when either could not be written.
  bool Save() const;
  std::string Serialize() const;

  // The copy in the user's state folder for the current game folder (the working directory).
  static std::filesystem::path UserCopyPath();

  friend bool operator==(const AcceptedSerials&, const AcceptedSerials&) = default;

 private:
  void Merge(const AcceptedSerials& other);

  std::uint64_t everyKey_ = 0;
  PatchVersion version_;
  std::map<std::string, std::uint64_t> byKey_;
};

// The key id of a raw public key, as "release.state" names it.
std::string ReleaseKeyId(std::string_view rawKey);
