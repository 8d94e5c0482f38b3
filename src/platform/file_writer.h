#pragma once
// Sequential writing of a large file (a download) with plain system calls.

#include <cstdint>
#include <filesystem>
#include <span>

namespace platform {

class FileWriter {
 public:
  enum class Mode { kTruncate, kAppend };

  FileWriter() = default;
  FileWriter(FileWriter&&) = delete;
  ~FileWriter() { Close(); }

  // Creates the file (or opens it for appending); false when it cannot be opened.
  bool Open(const std::filesystem::path& path, Mode mode);
  // Writes every byte; false on an error such as a full disk.
  bool Write(std::span<const char> bytes);
  bool Close();
  bool is_open() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform
