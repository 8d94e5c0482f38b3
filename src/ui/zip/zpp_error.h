#pragma once
// The one exception type of the zip layer: every failure to read an archive or a member.

#include <stdexcept>

class zppError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
