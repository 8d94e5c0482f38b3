#pragma once
// Where the executable's own image ends in its file. Anything behind it was attached after
// linking; the resource archive may travel there.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The size of the ELF image of `executable` on disk: the end of its section header table, and no
// less than the end of its ELF header or of any segment's file contents. -1 when the file cannot
// be read or any check fails (not a little-endian ELF file, header sizes that do not match the
// class, tables that reach past the end of the file, extended section or segment numbering).
std::int64_t ExecutableImageSize(const std::filesystem::path& executable);

// The contents of the section named `name` of `executable` (an ELF file that ExecutableImageSize
// accepts); nothing when there is no such section, it lies outside the file or it is larger than
// `maxBytes`.
std::optional<std::string> ExecutableSection(const std::filesystem::path& executable,
                                             std::string_view name, std::uint64_t maxBytes);

}  // namespace platform
