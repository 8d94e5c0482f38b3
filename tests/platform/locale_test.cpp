#include "platform/locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

namespace platform {
namespace {

// Sets the locale variables for one case and puts the previous values back afterwards.
class LocaleEnvironment {
 public:
  explicit LocaleEnvironment(const std::map<std::string, std::string>& values) {
    for (const char* name : kNames) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      ::unsetenv(name);
    }
    for (const auto& [name, value] : values) ::setenv(name.c_str(), value.c_str(), 1);
  }
  ~LocaleEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(InterfaceLanguage, TakesTheFirstSetVariableInGettextOrder) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    const char* expected;
  } cases[] = {
      {"nothing set", {}, ""},
      {"LANG only", {{"LANG", "id_ID.UTF-8"}}, "id"},
      {"LC_ALL over LANG", {{"LC_ALL", "en_US.UTF-8"}, {"LANG", "id_ID.UTF-8"}}, "en"},
      {"LANGUAGE list first", {{"LANGUAGE", "id:en"}, {"LC_ALL", "en_US"}}, "id"},
      {"empty LANGUAGE skipped", {{"LANGUAGE", ""}, {"LC_MESSAGES", "ID_id"}}, "id"},
      {"C locale", {{"LANG", "C.UTF-8"}}, ""},
      {"modifier", {{"LANG", "de_DE@euro"}}, "de"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocaleEnvironment env(c.env);
    EXPECT_EQ(InterfaceLanguageCode(), c.expected);
  }
}

}  // namespace
}  // namespace platform
