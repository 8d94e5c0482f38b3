/*
 * Checks and reshapes the names of version-archive members before the unpacker turns them into
 * paths beneath the game folder. CheckMemberName runs its tests in a fixed order and reports the
 * first one that fails, so "/../x" is kAbsolute, not kParentComponent. The other helpers split a
 * name at its last separator ("/" or "\") or fold it into a comparison key. UnixMode supplies the
 * Unix mode half of the zip external attributes to both the symbolic-link test and the execute
 * bits.
 */
#include "patch/member_path.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/text_codec.h"

namespace {

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool HasParentComponent(std::string_view name) {
  size_t start = 0;
  // The loop runs while start <= size, so the empty component after a trailing separator is
  // visited too. Each pass takes one component, up to the next separator or the end, then steps
  // past the separator: "a\..\b" gives "a", "..", "b".
  while (start <= name.size()) {
    const auto end =
        std::find_if(name.begin() + static_cast<std::ptrdiff_t>(start), name.end(), IsSeparator);
    const size_t length = static_cast<size_t>(end - name.begin()) - start;
    if (name.substr(start, length) == "..") return true;
    start += length + 1;
  }
  return false;
}

unsigned UnixMode(std::uint32_t externalAttributes) {
  // The high 16 bits; 0 when the maker set no Unix mode, which then passes the link test and gives
  // no execute bits.
  return externalAttributes >> 16;
}

}  // namespace

MemberNameProblem CheckMemberName(std::string_view name, std::uint32_t externalAttributes) {
  if (name.empty()) return MemberNameProblem::kEmpty;
  if (name.find('\0') != std::string_view::npos) return MemberNameProblem::kNulByte;
  if (IsSeparator(name[0])) return MemberNameProblem::kAbsolute;
  if (name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':')
    return MemberNameProblem::kDriveLetter;
  if (HasParentComponent(name)) return MemberNameProblem::kParentComponent;
  if ((UnixMode(externalAttributes) & S_IFMT) == S_IFLNK) return MemberNameProblem::kSymbolicLink;
  if (NamesReleaseTrust(name)) return MemberNameProblem::kReleaseTrust;
  return MemberNameProblem::kNone;
}

const char* DescribeMemberNameProblem(MemberNameProblem problem) {
  switch (problem) {
    case MemberNameProblem::kNone:
      return "fit";
    case MemberNameProblem::kEmpty:
      return "empty name";
    case MemberNameProblem::kNulByte:
      return "NUL byte in the name";
    case MemberNameProblem::kAbsolute:
      return "absolute name";
    case MemberNameProblem::kDriveLetter:
      return "drive letter";
    case MemberNameProblem::kParentComponent:
      return "\"..\" component";
    case MemberNameProblem::kSymbolicLink:
      return "symbolic link";
    case MemberNameProblem::kReleaseTrust:
      return "release keys or state";
  }
  return "unknown";
}

bool NamesReleaseTrust(std::string_view name) {
  const auto last = std::find_if(name.rbegin(), name.rend(), IsSeparator);
  // rend() minus the reverse iterator is the index just past the last separator, or 0 when there
  // is none, so base is the last component: "Data\Release.PUB" gives "Release.PUB", which matches.
  const std::string_view base = name.substr(static_cast<size_t>(name.rend() - last));
  return platform::EqualsIgnoreAsciiCase(base, "release.pub") ||
         platform::EqualsIgnoreAsciiCase(base, "release.state");
}

std::string NameKey(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c == '\\') c = '/';
    // Only ASCII letters are lowered and other bytes stay as they are, so "Data\Skin.BMP" becomes
    // "data/skin.bmp".
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

bool IsFolderMember(std::string_view name) {
  return !name.empty() && IsSeparator(name.back());
}

std::string_view MemberFolder(std::string_view name) {
  const auto last = std::find_if(name.rbegin(), name.rend(), IsSeparator);
  return name.substr(0, static_cast<size_t>(name.rend() - last));
}

bool IsResourceFolder(std::string_view folder) {
  // Every window of four characters is tried: "res" in any ASCII case followed by either
  // separator, so "Data\RES\" and "Textures/" both count.
  for (size_t i = 0; i + 4 <= folder.size(); ++i) {
    const auto lower = [&](size_t at) {
      const char c = folder[i + at];
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(0) == 'r' && lower(1) == 'e' && lower(2) == 's' && IsSeparator(folder[i + 3]))
      return true;
  }
  return false;
}

unsigned UnixExecuteBits(std::uint32_t externalAttributes) {
  return UnixMode(externalAttributes) & (S_IXUSR | S_IXGRP | S_IXOTH);
}
