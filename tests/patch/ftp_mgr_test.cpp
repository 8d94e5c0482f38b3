/*
 * Drives CFTPMgr against a local HTTP server that serves the folder srv. It covers request paths,
 * size queries, the choice of host, the fallback from HEAD, downloads kept in an r_ partial file
 * until they complete, resuming with a Range, and failures. The fixture stores a 300,000-byte
 * patterned archive under patch/1.0.1 and binds the manager to the base path /patch/. Status ids,
 * progress bytes, the status text and the failure cause are reported through app_. A fault set on
 * a path stays in force until it is replaced or ClearFaults is called.
 */
#include "patch/ftp_mgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "app/patch_process.h"
#include "common/log/throw_type.h"
#include "platform/text_codec.h"
#include "support/scripted_ui_host.h"
#include "support/temp_folder.h"
#include "support/test_http_server.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ReadFile;
using testing_support::SameBytes;
using testing_support::TestHttpServer;
using testing_support::WriteFile;

std::string Pattern(size_t size, int seed) {
  std::string bytes(size, '\0');
  // Without the i / 509 term the bytes would repeat every 256. Bytes 0 and 256 are both seed, but
  // byte 512 is seed + 1, so bytes taken from a wrong offset show up as different.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 13 + seed + i / 509) & 0xFF);
  return bytes;
}

class FtpMgrTest : public testing::Test {
 protected:
  FtpMgrTest() {
    WriteFile(folder_.path() / "srv/patch/1.0.1/GameData.zip", archive_);
    // A 2 s limit on connecting and on stalls, with a 10 ms pause between retries, keeps how long
    // the failing cases wait within bounds.
    manager_.timeouts = {.connect = 2s, .stall = 2s};
    manager_.retryPause = 10ms;
    EXPECT_TRUE(manager_.SetServer(L"/patch/", L"127.0.0.1", server_.port()));
  }

  std::uint64_t Get(bool resume) {
    // Remote names use backslashes, and resume lets GetFile continue from r_local.ftp.
    return manager_.GetFile(L"1.0.1\\GameData.zip", L"local.ftp", resume);
  }
  static bool Exists(const char* name) { return std::filesystem::exists(name); }

  testing_support::TempWorkingFolder folder_;
  const std::string archive_ = Pattern(300'000, 1);
  TestHttpServer server_{folder_.path() / "srv"};
  testing_support::ScriptedUiHost host_;
  CPatchProcess app_{host_};
  CFTPMgr manager_{app_};
};

TEST_F(FtpMgrTest, FormsRequestPathsFromTheBasePath) {
  // Backslashes become slashes and the base path goes in front; a leading ".\\" is dropped when
  // there is a base, while an unbased manager keeps it as "./".
  EXPECT_EQ(manager_.RequestPath(L"1.0.1\\GameData.zip"), L"/patch/1.0.1/GameData.zip");
  EXPECT_EQ(manager_.RequestPath(L".\\patch.id"), L"/patch/patch.id");
  CFTPMgr unbased(app_);
  EXPECT_EQ(unbased.RequestPath(L".\\patch.id"), L"./patch.id");
  // An empty base and address cannot be bound.
  EXPECT_FALSE(unbased.SetServer(L"", L"", 80));
}

TEST_F(FtpMgrTest, QueriesNamesInOrder) {
  WriteFile(folder_.path() / "srv/patch/1.0.2/gamedata.zip", "abc");
  std::uint64_t size = 0;
  // The server matches names by exact case, so only the second name exists. GetQueryFiles returns
  // its zero-based index, 1, and stores its size of 3 bytes; when no name exists it returns -1.
  EXPECT_EQ(manager_.GetQueryFiles(size, {L"1.0.2\\GameData.zip", L"1.0.2\\gamedata.zip"}), 1);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(manager_.GetQueryFiles(size, {L"1.0.3\\GameData.zip"}), -1);

  CFTPMgr unreachable(app_);
  unreachable.retryPause = 10ms;
  ASSERT_TRUE(unreachable.SetServer(L"/patch/", L"127.0.0.1", 1));
  // Nothing listens on port 1, so the query throws instead of returning -1, and size keeps its
  // earlier value.
  EXPECT_THROW(unreachable.GetQueryFiles(size, {L"x", L"y"}), eThrowType);
  EXPECT_EQ(size, 3u);  // untouched
}

// Binding connects nowhere; the first request goes through the address's hosts from the picked
// one on until one answers, and when none does, the server cannot be reached.
TEST_F(FtpMgrTest, TheFirstRequestFindsAHostThatAnswers) {
  const struct {
    const char* name;
    const wchar_t* address;  // 127.0.0.2 and .3 are loopback addresses nothing listens on
    std::uint8_t pick;
    bool answered;
  } cases[] = {
      {"one host", L"127.0.0.1", 0, true},
      {"the first host refuses", L"127.0.0.2;127.0.0.1", 0, true},
      {"the picked host refuses, the list wraps", L"127.0.0.1;;127.0.0.2", 1, true},
      {"the picked host answers", L"127.0.0.2;127.0.0.1", 1, true},
      {"no host answers", L"127.0.0.2;127.0.0.3", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CFTPMgr manager(app_);
    manager.timeouts = {.connect = 2s, .stall = 2s};
    app_.SetFailureCause(L"");
    server_.ClearRequests();
    ASSERT_TRUE(manager.SetServer(L"/patch/", c.address, server_.port(), c.pick));
    // SetServer alone sends nothing to the server.
    EXPECT_TRUE(server_.Requests().empty());
    std::uint64_t size = 0;
    std::uint32_t status = 0;
    if (c.answered) {
      EXPECT_TRUE(manager.GetFileSize(L"1.0.1\\GameData.zip", size, status));
      EXPECT_EQ(size, archive_.size());
      // The hosts that refused sent no requests here, so exactly one request arrived.
      EXPECT_EQ(server_.Requests().size(), 1u);
      continue;
    }
    try {
      manager.GetFileSize(L"1.0.1\\GameData.zip", size, status);
      ADD_FAILURE() << "no host answers, yet the request returned";
    } catch (eThrowType outcome) {
      EXPECT_EQ(outcome, eThrowType::kNoConnection);
    }
    // The failure cause gives the whole address string as configured and the port.
    EXPECT_EQ(app_.failureCause(), L"cannot connect to " + std::wstring(c.address) + L" port " +
                                       std::to_wstring(server_.port()));
  }
  CFTPMgr nameless(app_);
  // An address made only of separators holds no host and is refused.
  EXPECT_FALSE(nameless.SetServer(L"/patch/", L";;", server_.port()));
}

// Servers that refuse HEAD or answer it without a length are asked with a GET of one byte (or,
// when they ignore the range, a GET whose body is not read): probes, sizes and resumed downloads
// all get the file's length.
TEST_F(FtpMgrTest, LengthsComeFromAGetWhereHeadGivesNone) {
  const struct {
    const char* name;
    int headStatus;
    bool headWithoutLength;
    bool ignoreRange;
  } cases[] = {{"HEAD forbidden", 403, false, false},
               {"HEAD not allowed", 405, false, false},
               {"HEAD not implemented", 501, false, false},
               {"HEAD without a length", 0, true, false},
               {"HEAD refused, range ignored", 405, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestHttpServer::Fault fault;
    fault.headStatus = c.headStatus;
    fault.headWithoutLength = c.headWithoutLength;
    fault.ignoreRange = c.ignoreRange;
    server_.SetFault("/patch/1.0.1/GameData.zip", fault);
    server_.SetFault("/patch/1.0.9/GameData.zip", fault);
    server_.ClearRequests();
    std::uint64_t size = 0;
    // The missing 1.0.9 name is probed first, so the fallback also has to tell a missing file from
    // a refused HEAD.
    EXPECT_EQ(manager_.GetQueryFiles(size, {L"1.0.9\\GameData.zip", L"1.0.1\\GameData.zip"}), 1);
    EXPECT_EQ(size, archive_.size());
    std::uint32_t status = 0;
    size = 0;
    EXPECT_TRUE(manager_.GetFileSize(L"1.0.1\\GameData.zip", size, status));
    EXPECT_EQ(status, 200u);
    EXPECT_EQ(size, archive_.size());

    std::filesystem::remove("local.ftp");
    // A 1000-byte partial makes the resumed download ask for the remote length before asking for
    // the rest.
    WriteFile("r_local.ftp", archive_.substr(0, 1000));  // its length is asked first
    EXPECT_EQ(Get(true), archive_.size());
    EXPECT_TRUE(SameBytes(ReadFile("local.ftp"), archive_));
    const auto requests = server_.Requests();
    // At least one GET asked for the single byte 0, as the fallback for a length.
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const auto& r) {
      return r.method == "GET" && r.range == "bytes=0-0";
    }));
  }
}

TEST_F(FtpMgrTest, DownloadsAWholeFileUnderItsLocalName) {
  // Without resume the file arrives whole; afterwards the status id is 18 and the progress counter
  // equals the file size.
  EXPECT_EQ(Get(false), archive_.size());
  EXPECT_TRUE(SameBytes(ReadFile("local.ftp"), archive_));
  EXPECT_FALSE(Exists("r_local.ftp"));
  EXPECT_EQ(app_.statusMessageId(), 18);
  EXPECT_EQ(app_.downloadCurrentBytes, archive_.size());
}

TEST_F(FtpMgrTest, ResumesAPartialFileWithARange) {
  WriteFile("r_local.ftp", archive_.substr(0, 1000));
  EXPECT_EQ(Get(true), archive_.size());
  EXPECT_TRUE(SameBytes(ReadFile("local.ftp"), archive_));
  EXPECT_FALSE(Exists("r_local.ftp"));
  // The range starts at the length of the partial: 1000 bytes held gives "bytes=1000-".
  EXPECT_EQ(server_.Requests().back().range, "bytes=1000-");
}

// A range answered with the whole file, or with a part from elsewhere, never joins the partial:
// the file arrives whole, so that no later run asks for the same wrong part again.
TEST_F(FtpMgrTest, AnAnswerThatDoesNotContinueThePartialBringsTheWholeFile) {
  TestHttpServer::Fault ignoreRange;
  ignoreRange.ignoreRange = true;
  TestHttpServer::Fault wrongRange;
  wrongRange.rangeFrom = 500;
  // One fault answers the range with the full body; the other answers with a part that starts at
  // byte 500 while the partial holds 1000 bytes.
  for (const auto& [name, fault] :
       {std::pair{"range ignored", ignoreRange}, std::pair{"range from elsewhere", wrongRange}}) {
    SCOPED_TRACE(name);
    std::filesystem::remove("local.ftp");
    WriteFile("r_local.ftp", archive_.substr(0, 1000));
    server_.SetFault("/patch/1.0.1/GameData.zip", fault);
    EXPECT_EQ(Get(true), archive_.size());
    EXPECT_TRUE(SameBytes(ReadFile("local.ftp"), archive_));
    EXPECT_FALSE(Exists("r_local.ftp"));
  }
  EXPECT_EQ(server_.Requests().back().range, "");  // the second time, asked from the start
}

TEST_F(FtpMgrTest, KeepsOrDiscardsWhatIsAlreadyThere) {
  // A local file with the server's length is kept: only the request for its length is sent.
  WriteFile("local.ftp", archive_);  // complete from an earlier run
  EXPECT_EQ(Get(true), archive_.size());
  EXPECT_EQ(server_.Requests().size(), 1u);  // no second request, no body read

  std::filesystem::remove("local.ftp");
  // A partial longer than the server's file cannot be continued, so it is discarded and the file
  // is fetched from the start without a Range.
  WriteFile("r_local.ftp", archive_ + "junk beyond the server's file");
  EXPECT_EQ(Get(true), archive_.size());
  EXPECT_TRUE(SameBytes(ReadFile("local.ftp"), archive_));
  EXPECT_EQ(server_.Requests().back().range, "");
}

TEST_F(FtpMgrTest, ACutTransferLeavesAPartialThatTheNextCallFinishes) {
  TestHttpServer::Fault drop;
  // The server closes after 100,000 bytes; GetFile returns the bytes it got, which equal the size
  // of the partial, and no complete file is created.
  drop.closeAfter = 100'000;
  server_.SetFault("/patch/1.0.1/GameData.zip", drop);
  const std::uint64_t got = Get(true);
  EXPECT_GT(got, 0u);
  EXPECT_LT(got, archive_.size());
  EXPECT_FALSE(Exists("local.ftp"));
  EXPECT_EQ(std::filesystem::file_size("r_local.ftp"), got);

  server_.ClearFaults();
  EXPECT_EQ(Get(true), archive_.size());
  EXPECT_TRUE(SameBytes(ReadFile("local.ftp"), archive_));

  server_.SetFault("/patch/1.0.1/GameData.zip", drop);
  // Without resume, a cut transfer returns 0 and leaves neither the file nor a partial.
  EXPECT_EQ(manager_.GetFile(L"1.0.1\\GameData.zip", L"other.ftp", false), 0u);
  EXPECT_FALSE(Exists("other.ftp"));
  EXPECT_FALSE(Exists("r_other.ftp"));
}

TEST_F(FtpMgrTest, ACancellationKeepsThePartialFile) {
  TestHttpServer::Fault slow;
  // The stall outlasts the 2 s limit, but the cancellation after 200 ms comes first, so the
  // cancellation is what ends the transfer.
  slow.stall = 20s;
  server_.SetFault("/patch/1.0.1/GameData.zip", slow);
  std::thread canceller([this] {
    std::this_thread::sleep_for(200ms);
    app_.cancelRequested = true;
  });
  // A cancellation throws instead of returning a byte count.
  EXPECT_THROW(Get(true), eThrowType);
  canceller.join();
  EXPECT_TRUE(Exists("r_local.ftp"));
  EXPECT_FALSE(Exists("local.ftp"));
}

// Whatever the server answers that is not the file (or its missing part) fails the attempt and
// leaves a partial download exactly as it was, with the reason on the status line.
TEST_F(FtpMgrTest, AnswersThatAreNotTheFileKeepThePartialAsItIs) {
  const std::string partial = archive_.substr(0, 1000);
  TestHttpServer::Fault unavailable;
  unavailable.status = 503;
  unavailable.body = "<html>try again later</html>";
  TestHttpServer::Fault rangeRefused;
  rangeRefused.rangeStatus = 416;
  TestHttpServer::Fault rangeError;
  rangeError.rangeStatus = 500;
  rangeError.body = "<html>internal error</html>";
  struct Case {
    const char* name;
    TestHttpServer::Fault fault;
    bool withPartial;
    const char* reason;
  } cases[] = {
      {"error page, no partial", unavailable, false,
       "server answered 503 for patch/1.0.1/GameData.zip"},
      {"error page over a partial", unavailable, true,
       "server answered 503 for patch/1.0.1/GameData.zip"},
      {"range refused", rangeRefused, true, "server answered 416 for patch/1.0.1/GameData.zip"},
      {"error page for the range", rangeError, true,
       "server answered 500 for patch/1.0.1/GameData.zip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove("r_local.ftp");
    if (c.withPartial) WriteFile("r_local.ftp", partial);
    server_.SetFault("/patch/1.0.1/GameData.zip", c.fault);
    // Each answer returns 0 and leaves the partial byte for byte as it was, or absent when there
    // was none.
    EXPECT_EQ(Get(true), 0u);
    EXPECT_FALSE(Exists("local.ftp"));
    EXPECT_EQ(Exists("r_local.ftp"), c.withPartial);
    if (c.withPartial) {
      EXPECT_EQ(ReadFile("r_local.ftp"), partial);
    }
    // The status text and the failure cause both read "server answered <status> for <path>", with
    // the path given without its leading slash.
    EXPECT_EQ(app_.StatusText(), platform::Utf8ToWide(c.reason));
    EXPECT_EQ(app_.failureCause(), platform::Utf8ToWide(c.reason));
  }

  WriteFile(folder_.path() / "srv/patch/empty.id", "");
  // An empty remote file counts as a failure: 0 is returned and no local file stays behind.
  EXPECT_EQ(manager_.GetFile(L"empty.id", L"empty.id", false), 0u);
  EXPECT_FALSE(Exists("empty.id"));
}

// A body that arrives a byte now and then never trips the no-data limit; the minimum rate does.
TEST_F(FtpMgrTest, ADrippingServerIsAStall) {
  TestHttpServer::Fault drip;
  drip.drip = 100ms;
  server_.SetFault("/patch/1.0.1/GameData.zip", drip);
  // The 100 ms drip stays under the 2 s stall limit, so only the minimum-rate check over a 1 s
  // period can end the transfer, and its cause mentions "slow".
  manager_.timeouts.minimumRate = 1000;
  manager_.timeouts.slowPeriod = 1s;
  EXPECT_EQ(manager_.GetFile(L"1.0.1\\GameData.zip", L"local.ftp", false), 0u);
  EXPECT_NE(app_.failureCause().find(L"slow"), std::wstring::npos) << app_.failureCause();
}

}  // namespace
