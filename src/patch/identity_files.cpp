#include "patch/identity_files.h"

#include "app/patch_process.h"
#include "platform/files.h"
#include "platform/text_codec.h"

namespace {

constexpr std::uintmax_t kMaxIdentityBytes = 64 * 1024;

// Leading decimal digits, as the C library's wcstol reads them (no digits: 0).
std::uint64_t LeadingNumber(std::wstring_view token) {
  size_t i = 0;
  while (i < token.size() && (token[i] == L' ' || token[i] == L'\t')) ++i;
  bool negative = false;
  if (i < token.size() && (token[i] == L'+' || token[i] == L'-')) negative = token[i++] == L'-';
  std::uint64_t value = 0;
  for (; i < token.size() && token[i] >= L'0' && token[i] <= L'9'; ++i) {
    value = value * 10 + static_cast<std::uint64_t>(token[i] - L'0');
    if (value > 0xFFFFFFFFULL) value &= 0xFFFFFFFFULL;  // only the low bits are kept
  }
  return negative ? 0 - value : value;
}

}  // namespace

PatchVersion ParseIdVersion(std::string_view text) {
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
  return PatchVersion::Make(static_cast<std::uint16_t>(LeadingNumber(tokens[0])),
                            static_cast<std::uint16_t>(LeadingNumber(tokens[1])),
                            static_cast<std::uint32_t>(LeadingNumber(tokens[2])));
}

PatchVersion ReadIdVersion(CPatchProcess& app, std::wstring_view path) {
  const auto bytes = platform::ReadFileBytes(platform::ResolvePath(path), kMaxIdentityBytes);
  if (!bytes || bytes->empty()) return {};
  app.SetStatusId(34);
  return ParseIdVersion(*bytes);
}

bool WriteInstalledVersion(PatchVersion version) {
  return platform::WriteFileAtomically(platform::ResolvePath(identity::kInstalled),
                                       VersionText(version));
}

bool RefreshVersionLabel(CPatchProcess& app) {
  const PatchVersion now = ReadIdVersion(app, identity::kInstalled);
  if (now.value == app.installedVersion) return false;
  app.SetVersionText(VersionLabel(now));
  return true;
}
