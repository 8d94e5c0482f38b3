#include "platform/file_pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(MatchesFilePattern, StarsQuestionMarksAndLetterCase) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"old_1.tmp", "old_*.tmp", true},
      {"OLD_1.TMP", "old_*.tmp", true},  // letter case is ignored
      {"old_.tmp", "old_*.tmp", true},   // "*" may stand for nothing
      {"old_1.tmp.bak", "old_*.tmp", false},
      {"a.bak", "?.bak", true},
      {"ab.bak", "?.bak", false},
      {".bak", "?.bak", false},
      {"x.tmp", "*", true},
      {"readme", "*.*", true},  // ".*" at the end also takes names without an extension
      {"old", "old.*", true},
      {"old.txt", "old.*", true},
      {"older", "old.*", false},
      {"a.b", "*.c", false},
      {"abcabd", "*abd", true},  // the star has to give back what it took
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*c", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " ~ " + c.pattern);
    EXPECT_EQ(MatchesFilePattern(c.name, c.pattern), c.matches);
  }
}

}  // namespace
}  // namespace platform
