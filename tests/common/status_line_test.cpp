#include "common/status_line.h"

#include <gtest/gtest.h>

#include "common/messages/builtin_messages.h"
#include "common/messages/message_table.h"
#include "config/message_file.h"

namespace {

TEST(StatusLine, ShowsFormatMessageOrBoth) {
  // The process-wide table as a language selection leaves it, from the built-in texts.
  ASSERT_TRUE(LoadMessageFile(ProcessMessages(), std::string("[ENG]\r\n"), L"ENG"));
  EXPECT_EQ(ComposeStatusText(L"%s 3/7", 1), BuiltInMessages()[1] + L" 3/7");
  EXPECT_EQ(ComposeStatusText(L"", 24), BuiltInMessages()[24]);
  // No message: the format is shown unchanged.
  EXPECT_EQ(ComposeStatusText(L"plain 100%% %s", kNoStatusMessage), L"plain 100%% %s");
}

}  // namespace
