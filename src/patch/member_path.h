#pragma once
// The names of version-archive members, as the unpacker uses them. Names come from a downloaded
// file and become paths relative to the game folder, so each one is checked before anything of
// its archive is written. Both "/" and "\" separate components: archives made on the target
// platform's tools use either.

#include <cstdint>
#include <string>
#include <string_view>

enum class MemberNameProblem {
  kNone,
  kEmpty,
  kNulByte,          // the name would be cut short where the system reads it
  kAbsolute,         // starts with a separator (also "\\server\share")
  kDriveLetter,      // "C:..." names a place on another drive
  kParentComponent,  // a ".." component climbs out of the game folder
  kSymbolicLink,     // writing one would let later members escape through it
  kReleaseTrust,     // the release keys or the accepted serial: never written by an archive
};

// What makes the member unfit to be written, or kNone. `externalAttributes` is the zip entry's
// external attribute word, whose high half holds the Unix file mode when the maker set one.
MemberNameProblem CheckMemberName(std::string_view name, std::uint32_t externalAttributes);

// A short English text for the log.
const char* DescribeMemberNameProblem(MemberNameProblem problem);

// Whether the name's last component is "release.pub" or "release.state" (in any case): the files
// that decide which releases are trusted, which no download may write or delete.
bool NamesReleaseTrust(std::string_view name);

// The key under which names meet as the unpacker treats them: "/" for "\", ASCII letters lowered.
std::string NameKey(std::string_view name);

// A member whose name ends with a separator stands for a folder and carries no file.
bool IsFolderMember(std::string_view name);

// The name up to and including its last separator; empty when it has none.
std::string_view MemberFolder(std::string_view name);

// Whether files under `folder` belong to the skin's resources: its lower-cased text contains
// "res/" (so "Textures/" counts too). A "\" separator counts as "/".
bool IsResourceFolder(std::string_view folder);

// Executable permission bits of the Unix file mode in `externalAttributes` (0 when none was set).
unsigned UnixExecuteBits(std::uint32_t externalAttributes);
