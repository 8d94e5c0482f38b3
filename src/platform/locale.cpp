/*
 * Reads the interface language from the locale environment variables and sets the C runtime
 * locale.
 */
#include "platform/locale.h"

#include <clocale>
#include <cstdlib>

#include "platform/text_codec.h"

namespace platform {
namespace {

// "id_ID.UTF-8@euro" → "id"; a LANGUAGE list "id:en" → "id".
std::string PrimaryCode(std::string_view value) {
  // When no separator is found, `end` is npos and the whole value is kept.
  const size_t end = value.find_first_of(":_.@-");
  std::string code(value.substr(0, end));
  for (char& c : code) c = static_cast<char>(AsciiLower(static_cast<unsigned char>(c)));
  return (code == "c" || code == "posix") ? std::string() : code;
}

}  // namespace

std::string InterfaceLanguageCode() {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // The first non-empty variable decides, even when it names "C", so later ones are never
    // consulted.
    if (value != nullptr && *value != '\0') return PrimaryCode(value);
  }
  return {};
}

bool SetRuntimeLocale(const std::string& name) {
  return std::setlocale(LC_ALL, name.c_str()) != nullptr;
}

}  // namespace platform
