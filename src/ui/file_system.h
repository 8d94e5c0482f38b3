#pragma once
// The resource archive "res.zip": the skin's layouts, images, font and message file, handed out
// by plain member name. It is looked for, in this order, linked into the executable, attached
// behind the executable's image, and, when neither exists, the loose folder "res" in the working
// directory serves the same names instead. One process-wide instance, used from the
// user-interface thread only.

#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ui/loose_resource_folder.h"
#include "ui/resource_files.h"

class zppArchive;

class CFileSystem final : public ResourceFiles {
 public:
  // Members and attached archives larger than these are refused: the attached data can be
  // replaced by anyone who can write the game folder.
  static constexpr std::uint64_t kMaxMemberBytes = LooseResourceFolder::kMaxMemberBytes;
  static constexpr std::uint64_t kMaxAttachedBytes = std::uint64_t{256} * 1024 * 1024;

  // The instance, made on first use with no archive.
  static CFileSystem& GetInstance();
  // Deletes the instance (a later GetInstance makes a fresh one).
  static void Release();

  CFileSystem();
  ~CFileSystem() override;
  CFileSystem(const CFileSystem&) = delete;
  CFileSystem& operator=(const CFileSystem&) = delete;

  // Finds the archive of the running executable. False when there is neither an archive nor a
  // "res" folder in `gameFolder` (empty: the working directory); the start-up then ends the
  // program. The folder's files are read from there, wherever the working directory goes later.
  bool Init(const std::filesystem::path& gameFolder = {});
  // The same for the executable file `executable`, whose linked-in archive is `embedded` (empty
  // when it has none).
  bool Init(const std::filesystem::path& executable, std::span<const char> embedded,
            const std::filesystem::path& gameFolder = {});

  // The member `name` as a stream at its start, with its length in bytes; null when it is
  // missing or cannot be opened.
  std::unique_ptr<std::istream> Open(std::string_view name, std::uint64_t& length) const;
  // Replaces `buffer` with the whole member. False, with `buffer` untouched, when the member
  // cannot be opened or is larger than kMaxMemberBytes; false with `buffer` empty when fewer
  // bytes than its length could be read.
  bool LoadFile(std::string_view name, std::vector<char>& buffer) const;
  std::optional<std::string> LoadFile(std::string_view name) const override;
  bool Contains(std::string_view name) const override;
  bool TravelsWithExecutable() const override { return packMode(); }

  bool packMode() const { return packMode_ != 0; }
  // True when the executable has a linked-in archive and something attached behind its image as
  // well: the linked-in archive counts, and what is attached (a skin, release keys) is ignored.
  bool ignoresAttachedData() const { return ignoresAttachedData_; }
  bool initialised() const { return initialised_ != 0; }

 private:
  std::unique_ptr<zppArchive> OpenArchive(std::string bytes) const;
  std::unique_ptr<zppArchive> OpenAttachedArchive(const std::filesystem::path& executable) const;
  std::unique_ptr<std::istream> OpenLoose(std::string_view name, std::uint64_t& length) const;

  std::unique_ptr<zppArchive> archive_;
  std::uint8_t packMode_ = 0;
  std::uint8_t initialised_ = 0;
  bool ignoresAttachedData_ = false;
  LooseResourceFolder folder_{"res"};
};
