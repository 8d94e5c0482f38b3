#include "app/status_line.h"

#include <gtest/gtest.h>

#include "app/messages/builtin_messages.h"
#include "app/messages/message_table.h"

namespace {

TEST(StatusLine, ShowsFormatMessageOrBoth) {
  // The process-wide table as a language selection leaves it, from the built-in texts.
  ASSERT_TRUE(ProcessMessages().Load(std::string("[ENG]\r\n"), L"ENG"));
  StatusLine status;
  status.Set(L"%s 3/7", 1);
  EXPECT_EQ(status.Text(), BuiltInMessages()[1] + L" 3/7");
  status.SetId(24);
  EXPECT_EQ(status.Text(), BuiltInMessages()[24]);
  status.Set(L"plain 100%% %s", StatusLine::kNoMessage);
  EXPECT_EQ(status.Text(), L"plain 100%% %s");  // no message: the format is shown unchanged
}

}  // namespace
