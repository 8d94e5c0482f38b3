/*
 * Checks HttpRequest against a local server. A body makes a form POST and no body a GET, and the
 * answer is cut to 8191 bytes. An error page still counts as an answer, and only a failed
 * connection gives no value.
 */
#include "launch/http_request.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"
#include "support/test_http_server.h"

namespace {

using testing_support::WriteFile;

TEST(HttpRequest, PostsAFormAndGetsTheAnswerCut) {
  testing_support::TempWorkingFolder folder;
  WriteFile("GetPCSessionKey.php", "answer");
  WriteFile("big.txt", std::string(10'000, 'b'));
  testing_support::TestHttpServer server(folder.path());
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());

  EXPECT_EQ(HttpRequest(base + "/GetPCSessionKey.php", std::string("jsoncmd=abc%2b")), "answer");
  const auto post = server.Requests().back();
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.body, "jsoncmd=abc%2b");
  EXPECT_EQ(post.userAgent, "HTTP");
  EXPECT_EQ(post.headers.find("Content-type")->second, "application/x-www-form-urlencoded");
  // 14 is the length of "jsoncmd=abc%2b": 8 bytes of name and equals sign, plus 6.
  EXPECT_EQ(post.headers.find("Content-length")->second, "14");

  EXPECT_EQ(HttpRequest(base + "/big.txt", std::nullopt), std::string(8191, 'b'));
  EXPECT_EQ(server.Requests().back().method, "GET");
  EXPECT_EQ(HttpRequest(base + "/missing", std::nullopt)->empty(), false);  // an error page counts
  EXPECT_FALSE(HttpRequest("http://127.0.0.1:1/x", std::nullopt).has_value());
}

}  // namespace
