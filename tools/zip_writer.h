#pragma once
// Writes zip archives for the resource archive's build step and for test fixtures. Output is a
// function of the input alone: members in the order given, every time stamp 1980-01-01 00:00,
// deflate at the highest level, no extra fields.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ZipMember {
  std::string name;
  std::string data;
  // 0 stores the bytes, 8 deflates them; any other value stores them under that method number,
  // which gives fixtures of methods the reader does not know.
  std::uint16_t method = 8;
};

// The whole archive image, with `comment` as the zip comment (at most 65535 bytes).
std::string BuildZipArchive(const std::vector<ZipMember>& members, std::string_view comment = {});
