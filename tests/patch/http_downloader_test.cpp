/*
 * Tests CHTTPDownloader against a local TestHttpServer that serves a 200,000-byte patterned file
 * from a temporary folder. Each test connects, opens a request and sends it with an optional range
 * start. It then checks the status, length and body, and either what the server recorded or how
 * the downloader reported a failure. Faults set per path make the server ignore ranges, answer
 * errors, send chunked bodies, drop the connection, overstate the length or stall. The calls go
 * Connect, OpenRequest, SendRequest, then the queries and ReadBody; CloseRequest followed by
 * OpenRequest reuses the same connection.
 */
#include "patch/http_downloader.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/temp_folder.h"
#include "support/test_http_server.h"

namespace {

using namespace std::chrono_literals;
using testing_support::SameBytes;
using testing_support::TestHttpServer;

// Each byte depends on its position, so a piece placed at the wrong offset fails the comparison.
// The i / 251 term keeps the sequence from repeating every 256 bytes: i = 1 gives 7, and i = 251
// gives (1757 + 1) & 0xFF = 222.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

class HttpDownloaderTest : public testing::Test {
 protected:
  // The constructor body runs after every member is built, so content_ already holds its bytes
  // when it is written under kv/.
  HttpDownloaderTest() {
    testing_support::WriteFile(folder_.path() / "kv" / "GameData.zip", content_);
  }

  // Reads the body to its end in small pieces; nullopt when a read fails.
  static std::optional<std::string> ReadAll(CHTTPDownloader& http) {
    std::string body;
    // 777 divides neither 200,000 nor 50,000, so the last piece of every body read here is a short
    // one.
    char piece[777];
    for (;;) {
      const std::ptrdiff_t n = http.ReadBody(piece);
      // A negative count is a failure and zero is the end of the body; nothing read so far is
      // returned on failure.
      if (n < 0) return std::nullopt;
      if (n == 0) return body;
      body.append(piece, static_cast<size_t>(n));
    }
  }

  // The && chain stops at the first step that fails. A range start of 0 sends no Range header.
  bool Open(CHTTPDownloader& http, const wchar_t* path, std::int64_t rangeStart = 0) {
    return http.Connect(L"127.0.0.1", server_.port()) && http.OpenRequest(path) &&
           http.SendRequest(rangeStart);
  }

  // Declaration order matters: server_ is built from folder_.path(), and the constructor writes
  // content_ into that folder.
  testing_support::TempWorkingFolder folder_;
  const std::string content_ = Pattern(200'000);
  TestHttpServer server_{folder_.path()};
};

TEST_F(HttpDownloaderTest, GetsAWholeFileWithoutCaching) {
  CHTTPDownloader http;
  ASSERT_TRUE(Open(http, L"/kv/GameData.zip"));
  EXPECT_EQ(http.QueryStatusCode(), 200u);
  EXPECT_EQ(http.QueryContentLength(), content_.size());
  // A plain 200 answer carries no Content-Range, so there is no start to report.
  EXPECT_FALSE(http.ContentRangeStart().has_value());
  EXPECT_TRUE(SameBytes(ReadAll(http), content_));
  EXPECT_EQ(http.ObjectName(),
            "http://127.0.0.1:" + std::to_string(server_.port()) + "/kv/GameData.zip");

  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].range, "");  // SendRequest(0) asks for no range
  EXPECT_EQ(requests[0].userAgent, "WinINet/Patcher2");
  EXPECT_EQ(requests[0].headers.find("Cache-Control")->second, "no-cache");
  EXPECT_EQ(requests[0].headers.find("Pragma")->second, "no-cache");
}

TEST_F(HttpDownloaderTest, ResumesFromAnOffsetOnTheSameConnection) {
  CHTTPDownloader http;
  ASSERT_TRUE(Open(http, L"/kv/GameData.zip"));
  char first[1000];
  ASSERT_GT(http.ReadBody(first), 0);

  // Connect is not called again: the second request goes over the connection already open.
  http.CloseRequest();
  ASSERT_TRUE(http.OpenRequest(L"/kv/GameData.zip"));
  ASSERT_TRUE(http.SendRequest(150'000));
  EXPECT_EQ(http.QueryStatusCode(), 206u);
  EXPECT_EQ(http.ContentRangeStart(), 150'000);
  // 200,000 - 150,000 = 50,000 bytes remain from the requested start.
  EXPECT_EQ(http.QueryContentLength(), 50'000u);
  EXPECT_TRUE(SameBytes(ReadAll(http), content_.substr(150'000)));
  EXPECT_EQ(server_.Requests().back().range, "bytes=150000-");
}

TEST_F(HttpDownloaderTest, ReportsWhatTheServerAnswered) {
  TestHttpServer::Fault ignoreRange;
  ignoreRange.ignoreRange = true;
  server_.SetFault("/kv/GameData.zip", ignoreRange);
  TestHttpServer::Fault errorPage;
  errorPage.status = 404;
  errorPage.body = "<html>gone</html>";
  server_.SetFault("/kv/missing.id", errorPage);
  TestHttpServer::Fault chunked;
  chunked.chunked = true;
  server_.SetFault("/kv/chunked.zip", chunked);
  testing_support::WriteFile(folder_.path() / "kv" / "chunked.zip", content_);

  CHTTPDownloader http;
  // Open calls Connect each time, so the same downloader is reused for three different paths.
  ASSERT_TRUE(Open(http, L"/kv/GameData.zip", 1000));
  // The server ignores the Range header, so the 1000-byte start is not honoured and the whole body
  // comes back.
  EXPECT_EQ(http.QueryStatusCode(), 200u);  // the whole file despite the range
  EXPECT_FALSE(http.ContentRangeStart().has_value());
  EXPECT_TRUE(SameBytes(ReadAll(http), content_));

  ASSERT_TRUE(Open(http, L"/kv/missing.id"));
  EXPECT_EQ(http.QueryStatusCode(), 404u);
  // An error status still has a readable body.
  EXPECT_TRUE(SameBytes(ReadAll(http), "<html>gone</html>"));

  ASSERT_TRUE(Open(http, L"/kv/chunked.zip"));
  EXPECT_EQ(http.QueryContentLength(), 0u);  // no Content-Length: treated as absent
  EXPECT_TRUE(SameBytes(ReadAll(http), content_));
}

// closeAfter cuts the body after 5000 bytes; declaredLength promises 10 bytes more than are sent.
// In both cases the read must fail rather than end cleanly, with an error text and without
// counting as a cancellation.
TEST_F(HttpDownloaderTest, ABodyCutShortIsAFailureNotTheEnd) {
  TestHttpServer::Fault dropped;
  dropped.closeAfter = 5000;
  server_.SetFault("/kv/dropped.zip", dropped);
  TestHttpServer::Fault overstated;
  overstated.declaredLength = content_.size() + 10;
  server_.SetFault("/kv/overstated.zip", overstated);
  for (const auto* name : {"dropped.zip", "overstated.zip"}) {
    SCOPED_TRACE(name);
    testing_support::WriteFile(folder_.path() / "kv" / name, content_);
    CHTTPDownloader http;
    // The names are ASCII, so copying each char widens them.
    ASSERT_TRUE(Open(http, (L"/kv/" + std::wstring(name, name + std::strlen(name))).c_str()));
    EXPECT_FALSE(ReadAll(http).has_value());
    EXPECT_FALSE(http.LastError().empty());
    EXPECT_FALSE(http.Cancelled());
  }
}

TEST_F(HttpDownloaderTest, AStalledServerFailsAfterTheStallLimit) {
  TestHttpServer::Fault stall;
  stall.stall = 20s;
  server_.SetFault("/kv/GameData.zip", stall);
  // A 500 ms stall limit ends the read long before the server's 20 s pause.
  CHTTPDownloader http({.connect = 5s, .stall = 500ms});
  ASSERT_TRUE(Open(http, L"/kv/GameData.zip"));
  char piece[100];
  EXPECT_EQ(http.ReadBody(piece), -1);
  EXPECT_NE(http.LastError().find("no data"), std::string::npos) << http.LastError();
}

TEST_F(HttpDownloaderTest, ACancellationIsSeenWhileAReadWaits) {
  TestHttpServer::Fault stall;
  stall.stall = 20s;
  server_.SetFault("/kv/GameData.zip", stall);
  std::atomic<bool> cancel{false};
  CHTTPDownloader http;
  // The downloader keeps the flag's address, so the flag must outlive the reads.
  http.SetCancelFlag(&cancel);
  ASSERT_TRUE(Open(http, L"/kv/GameData.zip"));
  // The flag is set 200 ms into a 20 s stall, so only a read that checks it while waiting returns
  // in time.
  std::thread canceller([&cancel] {
    std::this_thread::sleep_for(200ms);
    cancel = true;
  });
  char piece[100];
  EXPECT_EQ(http.ReadBody(piece), -1);
  canceller.join();
  EXPECT_TRUE(http.Cancelled());
}

TEST(HttpDownloader, AnUnreachableServerFailsTheSend) {
  CHTTPDownloader neverConnected;  // destroying it closes nothing
  CHTTPDownloader http;
  // Port 1 has nothing listening, yet Connect and OpenRequest both succeed. The refusal shows up
  // only at SendRequest, with status 0 because nothing answered.
  ASSERT_TRUE(http.Connect(L"127.0.0.1", 1));
  ASSERT_TRUE(http.OpenRequest(L"/kv/patch.id"));
  EXPECT_FALSE(http.SendRequest(0));
  EXPECT_FALSE(http.LastError().empty());
  EXPECT_EQ(http.QueryStatusCode(), 0u);
  // An empty host is refused at Connect itself.
  EXPECT_FALSE(http.Connect(L"", 80));
}

}  // namespace
