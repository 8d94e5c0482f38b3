/*
 * Keeps the serial floors of both state copies. Load merges the game folder's copy and the user's
 * copy by taking the larger of every value, Accept only raises values, and Save rewrites each copy
 * whose parsed contents differ. Deleting or lowering one copy therefore cannot lower a floor.
 */
#include "patch/release/accepted_serials.h"

#include <charconv>
#include <cstdlib>

#include "common/log/log.h"
#include "common/product_constants.h"
#include "patch/release/release_check.h"
#include "patch/release/release_manifest.h"
#include "platform/digest.h"
#include "platform/files.h"
#include "platform/text_codec.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kKeyIdLength = 16;
constexpr std::string_view kVersionWord = "version";
// Far beyond a line for every key a patcher ever trusted.
constexpr std::uintmax_t kMaxStateBytes = 64 * 1024;

// Only a whole run of decimal digits that fits in 64 bits passes: empty text, a sign or a trailing
// "x" give nothing.
std::optional<std::uint64_t> Number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Only absolute paths count; when neither is usable the path is empty and no user copy is read or
// written.
fs::path StateHome() {
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/')
    return state;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/')
    return fs::path(home) / ".local/state";
  return {};
}

AcceptedSerials LoadFile(const fs::path& path) {
  if (path.empty()) return {};
  return AcceptedSerials::Parse(platform::ReadFileBytes(path, kMaxStateBytes).value_or(""));
}

fs::path GameFolderCopy() {
  return platform::ResolvePath(release::kStateFile);
}

}  // namespace

std::string ReleaseKeyId(std::string_view rawKey) {
  return platform::DigestHex(platform::DigestKind::kSha256, rawKey).substr(0, kKeyIdLength);
}

fs::path AcceptedSerials::UserCopyPath() {
  const fs::path home = StateHome();
  if (home.empty()) return {};
  std::error_code error;
  const fs::path game = fs::weakly_canonical(fs::current_path(error), error);
  const std::string product = platform::WideToUtf8(std::wstring(product::kGameName));
  // The hashed text is the product name, a NUL, then the canonical working directory, so one game
  // folder gives one file however its path was written; the first 32 hex digits of the digest name
  // that file.
  return home / "korvantis-patcher/releases" /
         (platform::DigestHex(platform::DigestKind::kSha256, product + '\0' + game.string())
              .substr(0, 32) +
          ".state");
}

AcceptedSerials AcceptedSerials::Parse(std::string_view text) {
  AcceptedSerials serials;
  // A last line without a newline still counts, and a trailing CR is dropped.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t space = line.find(' ');
    // A line without a space is a floor for every key; when there are several such lines, the
    // highest one is kept.
    if (space == std::string_view::npos) {
      if (const auto serial = Number(line))
        serials.everyKey_ = std::max(serials.everyKey_, *serial);
      continue;
    }
    const std::string id(line.substr(0, space));
    if (id == kVersionWord) {
      if (const auto version = ParseCanonicalVersion(line.substr(space + 1)))
        serials.version_ = std::max(serials.version_, *version);
      continue;
    }
    // Lines are skipped when the id is not 16 characters long or the serial is no number. A
    // repeated id keeps its highest serial, so 7 then 5 leaves 7.
    const auto serial = Number(line.substr(space + 1));
    if (id.size() == kKeyIdLength && serial)
      serials.byKey_[id] = std::max(serials.byKey_[id], *serial);
  }
  return serials;
}

AcceptedSerials AcceptedSerials::Load() {
  AcceptedSerials serials = LoadFile(GameFolderCopy());
  serials.Merge(LoadFile(UserCopyPath()));
  return serials;
}

std::uint64_t AcceptedSerials::FloorOf(std::string_view rawKey) const {
  const auto it = byKey_.find(ReleaseKeyId(rawKey));
  // A bare "12" line blocks serial 11 from every key, whatever that key's own floor is.
  return std::max(everyKey_, it == byKey_.end() ? 0 : it->second);
}

void AcceptedSerials::Accept(std::string_view rawKey, std::uint64_t serial, PatchVersion version) {
  std::uint64_t& floor = byKey_[ReleaseKeyId(rawKey)];
  floor = std::max(floor, serial);
  version_ = std::max(version_, version);
}

void AcceptedSerials::Merge(const AcceptedSerials& other) {
  everyKey_ = std::max(everyKey_, other.everyKey_);
  version_ = std::max(version_, other.version_);
  for (const auto& [id, serial] : other.byKey_) byKey_[id] = std::max(byKey_[id], serial);
}

std::string AcceptedSerials::Serialize() const {
  std::string text;
  // Zero values are left out and the map keeps ids sorted, so equal serials give equal text.
  if (everyKey_ != 0) text += std::to_string(everyKey_) + "\n";
  for (const auto& [id, serial] : byKey_) text += id + " " + std::to_string(serial) + "\n";
  if (version_.value != 0) text += std::string(kVersionWord) + " " + VersionText(version_) + "\n";
  return text;
}

bool AcceptedSerials::Save() const {
  const std::string text = Serialize();
  bool saved = true;
  for (const fs::path& copy : {GameFolderCopy(), UserCopyPath()}) {
    // A copy that already parses to these serials is not rewritten, and a failed write still lets
    // the other copy be tried.
    if (copy.empty() || LoadFile(copy) == *this) continue;
    std::error_code error;
    fs::create_directories(copy.parent_path(), error);
    if (!platform::WriteFileAtomically(copy, text)) {
      LogPrint("[%s] cannot write %s\n", "AcceptedSerials::Save", copy.string().c_str());
      saved = false;
    }
  }
  return saved;
}
