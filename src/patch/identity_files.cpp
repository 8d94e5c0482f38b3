/*
 * Reads and writes the small text files that hold a version as three dot-separated numbers. Every
 * reader goes through ParseIdVersion, which returns version 0 for text it cannot read as a
 * version. HoldsZeroVersion tells a file that really says 0.0.0 apart from one that says nothing.
 * AdoptServerVersion and StageInstalledVersion are the two ways "patch.id" is replaced.
 */
#include "patch/identity_files.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "common/log/log.h"
#include "patch/patch_session.h"
#include "platform/files.h"
#include "platform/text_codec.h"

namespace fs = std::filesystem;

namespace {

// Leading decimal digits, as the C library's wcstol reads them (no digits: 0); nothing when the
// number does not fit in 32 bits, which no version field can hold.
std::optional<std::uint64_t> LeadingNumber(std::wstring_view token) {
  size_t i = 0;
  while (i < token.size() && (token[i] == L' ' || token[i] == L'\t')) ++i;
  bool negative = false;
  // The sign is kept as unsigned wraparound (0 - value), and the callers keep only the low bits.
  if (i < token.size() && (token[i] == L'+' || token[i] == L'-')) negative = token[i++] == L'-';
  std::uint64_t value = 0;
  for (; i < token.size() && token[i] >= L'0' && token[i] <= L'9'; ++i) {
    value = value * 10 + static_cast<std::uint64_t>(token[i] - L'0');
    // Checked after each digit, so "4294967296" gives nothing rather than wrapping.
    if (value > 0xFFFFFFFFULL) return std::nullopt;
  }
  return negative ? 0 - value : value;
}

}  // namespace

PatchVersion ParseIdVersion(std::string_view text) {
  // The text stops at the first NUL byte, and it is converted from the ANSI code page before
  // splitting.
  const std::wstring wide = platform::AnsiToWide(text.substr(0, text.find('\0')));
  std::vector<std::wstring_view> tokens;
  size_t start = 0;
  for (;;) {
    const size_t dot = wide.find(L'.', start);
    tokens.push_back(
        std::wstring_view(wide).substr(start, dot == std::wstring::npos ? wide.npos : dot - start));
    if (dot == std::wstring::npos) break;
    start = dot + 1;
  }
  if (tokens.size() != 3) return {};
  const auto major = LeadingNumber(tokens[0]);
  const auto minor = LeadingNumber(tokens[1]);
  const auto build = LeadingNumber(tokens[2]);
  if (!major || !minor || !build) return {};
  // Major and minor keep their low 16 bits: a major of 70000 becomes 4464.
  return PatchVersion::Make(static_cast<std::uint16_t>(*major), static_cast<std::uint16_t>(*minor),
                            static_cast<std::uint32_t>(*build));
}

bool HoldsZeroVersion(std::wstring_view path) {
  const auto bytes = platform::ReadFileBytes(platform::ResolvePath(path), identity::kMaxFileBytes);
  // An empty file parses to 0 but then fails the digit test below.
  if (!bytes || ParseIdVersion(*bytes).value != 0) return false;
  // Each of the three numbers written out, so that no page or stray text passes for 0.0.0.
  const std::string_view text(*bytes);
  size_t at = 0;
  for (int number = 0; number < 3; ++number) {
    if (at >= text.size() || text[at] < '0' || text[at] > '9') return false;
    // For "0.0.0", the dots are found at 1 and 3, the third number starts at 4, and no dot follows
    // 5.
    if (number < 2 && (at = text.find('.', at)) == std::string_view::npos) return false;
    ++at;
  }
  return text.find('.', at) == std::string_view::npos;
}

PatchVersion ReadIdVersion(PatchSession& app, std::wstring_view path) {
  const auto bytes = platform::ReadFileBytes(platform::ResolvePath(path), identity::kMaxFileBytes);
  // A missing or empty file returns 0 before the status line is touched.
  if (!bytes || bytes->empty()) return {};
  app.SetStatusId(34);
  return ParseIdVersion(*bytes);
}

std::optional<platform::StagedFile> StageInstalledVersion(PatchVersion version) {
  return platform::StagedFile::Write(platform::ResolvePath(identity::kInstalled),
                                     VersionText(version), /*flush=*/false);
}

void AdoptServerVersion() {
  const fs::path installed = platform::ResolvePath(identity::kInstalled);
  const fs::path server = platform::ResolvePath(identity::kServerVersion);
  const auto serverBytes = platform::ReadFileBytes(server, identity::kMaxFileBytes);
  // Without a server file, nothing is changed and nothing is removed.
  if (!serverBytes) return;
  const auto installedBytes = platform::ReadFileBytes(installed, identity::kMaxFileBytes);
  // A missing "patch.id" parses as 0, so any nonzero server version is adopted.
  const PatchVersion before = ParseIdVersion(installedBytes.value_or(""));
  const PatchVersion after = ParseIdVersion(*serverBytes);
  // Written and flushed beside "patch.id", renamed over it and the folder flushed: a power cut
  // leaves the old or the new identity, never an empty one.
  if (after.value != 0 && after >= before &&
      !platform::WriteFileAtomically(installed, *serverBytes)) {
    LogPrint("[%s] cannot replace %s: %s\n", "AdoptServerVersion", installed.string().c_str(),
             std::strerror(errno));
  }
  // Removed even when the replacement was skipped or failed.
  platform::RemoveFile(server);
}

bool RefreshVersionLabel(PatchSession& app) {
  const PatchVersion now = ReadIdVersion(app, identity::kInstalled);
  // Only the label is updated here; installedVersion is left as it is.
  if (now.value == app.installedVersion) return false;
  app.SetVersionText(VersionLabel(now));
  return true;
}
