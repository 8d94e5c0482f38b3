#include "platform/http_fetch.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_folder.h"
#include "support/test_http_server.h"

namespace {

using namespace std::chrono_literals;
using testing_support::TestHttpServer;

class HttpFetchTest : public testing::Test {
 protected:
  HttpFetchTest() {
    testing_support::WriteFile("srv/doc.xml", std::string(1000, 'x'));
    request_.url = "http://" + server_.host() + ":" + std::to_string(server_.port()) + "/doc.xml";
  }

  testing_support::TempWorkingFolder folder_;
  TestHttpServer server_{folder_.path() / "srv"};
  platform::HttpFetchRequest request_;
};

TEST_F(HttpFetchTest, ReadsTheAnswerCutAtItsLimit) {
  EXPECT_EQ(platform::HttpFetch(request_), std::string(1000, 'x'));
  request_.maxBytes = 10;
  EXPECT_EQ(platform::HttpFetch(request_), std::string(10, 'x'));
}

TEST_F(HttpFetchTest, GivesUpOnAnAnswerDrippedPastTheDeadline) {
  // Fifty bytes a second keeps clear of the stall limit; the whole answer would take 20 s.
  TestHttpServer::Fault drip;
  drip.drip = 20ms;
  server_.SetFault("/doc.xml", drip);
  request_.deadline = 300ms;
  EXPECT_EQ(platform::HttpFetch(request_), std::nullopt);
}

}  // namespace
