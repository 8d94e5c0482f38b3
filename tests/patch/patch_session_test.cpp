// The status line as the front ends show it, with the side line of a download running beside.

#include "patch/patch_session.h"

#include <gtest/gtest.h>

#include "app/patch_process.h"
#include "common/messages/builtin_messages.h"
#include "common/messages/message_table.h"
#include "config/message_file.h"
#include "support/scripted_ui_host.h"

namespace {

TEST(PatchSessionStatus, EachArchiveIsNamedOnce) {
  // A message file with only its [ENG] header leaves every built-in text in place; 18 is the
  // downloading text and 12 the updating text.
  LoadMessageFile(ProcessMessages(), std::string("[ENG]\r\n"), L"ENG");  // built-in texts
  const std::wstring downloading = BuiltInMessages()[18];
  const std::wstring updating = BuiltInMessages()[12];
  const std::wstring side = downloading + L" 1.0.2\\GameData.zip (1.0MB/2.0MB)";
  const struct {
    // The side line is appended after "  |  ". When the main status names the same archive the
    // side line is downloading, only the side line is shown.
    const char* name;
    const wchar_t* format;
    int id;
    std::wstring side;
    std::wstring shown;
  } cases[] = {
      {"no side line", L"%s Data/a.bin", 12, L"", updating + L" Data/a.bin"},
      {"unpacking one archive, downloading the next", L"%s Data/a.bin", 12, side,
       updating + L" Data/a.bin  |  " + side},
      {"waiting for the archive the side line downloads", L"%s 1.0.2\\GameData.zip", 18, side,
       side},
      {"waiting for another archive", L"%s 1.0.3\\GameData.zip", 18, side,
       downloading + L" 1.0.3\\GameData.zip  |  " + side},
  };
  testing_support::ScriptedUiHost host;
  CPatchProcess app{host};
  // One app is reused for every case, and each case sets both lines, so no earlier case leaks into
  // the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app.SetStatus(c.format, c.id);
    app.SetSideStatus(c.side);
    EXPECT_EQ(app.StatusText(), c.shown);
  }
}

}  // namespace
