#pragma once
// The attributes of each layout element: name, and how its text becomes the record's field.
// Attributes not in an element's table are ignored; a repeated one overwrites.

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "ui/layout/pg_env_info.h"

class TiXmlElement;

namespace layout {

template <typename Record>
struct Field {
  std::string_view name;
  std::function<void(Record&, std::string_view)> set;
};

template <typename Record>
void ReadFields(const TiXmlElement& element, Record& record, std::span<const Field<Record>> fields);

// Records for elements whose attributes do not map onto a PgEnvInfo member one to one.
struct FontElement {
  int id = 0;
  FontInfo font;
};

struct LanguageImageElement {
  int icon = 0;
  std::wstring img;
  std::string text;
};

extern const std::span<const Field<std::wstring>> kImageFields;     // MAIN_BG, SUB_BG: IMG
extern const std::span<const Field<std::wstring>> kFontFileFields;  // LOAD_FONT: FILE
extern const std::span<const Field<TextLineInfo>> kTextLineFields;
extern const std::span<const Field<RememberIdInfo>> kRememberIdFields;
extern const std::span<const Field<ProgressInfo>> kProgressFields;
extern const std::span<const Field<BrowserInfo>> kBrowserFields;
extern const std::span<const Field<StaticInfo>> kStaticFields;
extern const std::span<const Field<ButtonInfo>> kButtonFields;
extern const std::span<const Field<EditInfo>> kEditFields;
extern const std::span<const Field<FontElement>> kFontFields;
extern const std::span<const Field<LanguageImageElement>> kLanguageImageFields;

}  // namespace layout
