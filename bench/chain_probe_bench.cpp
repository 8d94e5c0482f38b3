// Probing a chain of 200 version steps on loopback, as the update does before it downloads:
// one query per step for "GameData.zip". The reference asks for the same 200 files with plain
// curl requests, one connection each. (Keep-alive does not help against this test server: it
// answers a reused connection only after a delay.)

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "app/patch_process.h"
#include "common/ui_host.h"
#include "patch/ftp_mgr.h"

namespace {

namespace fs = std::filesystem;
constexpr int kSteps = 200;

class SilentHost : public UiHost {
 public:
  int ShowMessageBox(const std::wstring&, const std::wstring&, unsigned, bool) override {
    return 1;
  }
  void RequestRecovery() override {}
  void Invalidate(bool) override {}
  void SetLocationButtonText(const std::wstring&) override {}
  void OpenUrl(const std::string&) override {}
  void EndProcess(int) override {}
};

// A release of 200 tiny archives served on 127.0.0.1.
class Release {
 public:
  Release() : root_(fs::temp_directory_path() / "korvantis-chain-bench") {
    for (int step = 1; step <= kSteps; ++step) {
      const fs::path folder = root_ / "patch" / ("1.0." + std::to_string(step));
      fs::create_directories(folder);
      std::ofstream(folder / "GameData.zip") << "archive " << step;
    }
    server_.set_mount_point("/", root_.string());
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Release() {
    server_.stop();
    thread_.join();
    fs::remove_all(root_);
  }
  int port() const { return port_; }

 private:
  fs::path root_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

Release& SharedRelease() {
  static Release release;
  return release;
}

void BM_ProbeChain200(benchmark::State& state) {
  SilentHost host;
  CPatchProcess app(host);
  CFTPMgr manager(app);
  manager.SetServer(L"/patch/", L"127.0.0.1", SharedRelease().port());
  for (auto _ : state) {
    for (int step = 1; step <= kSteps; ++step) {
      const std::wstring folder = L"1.0." + std::to_wstring(step) + L"\\";
      std::uint64_t size = 0;
      benchmark::DoNotOptimize(
          manager.GetQueryFiles(size, {folder + L"GameData.zip", folder + L"gamedata.zip"}));
    }
  }
}

size_t Discard(char*, size_t size, size_t count, void*) {
  return size * count;
}

void BM_ReferenceCurlRequests200(benchmark::State& state) {
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Discard);
  curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  const std::string base =
      "http://127.0.0.1:" + std::to_string(SharedRelease().port()) + "/patch/1.0.";
  for (auto _ : state) {
    for (int step = 1; step <= kSteps; ++step) {
      const std::string url = base + std::to_string(step) + "/GameData.zip";
      curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
      benchmark::DoNotOptimize(curl_easy_perform(curl));
    }
  }
  curl_easy_cleanup(curl);
}

BENCHMARK(BM_ProbeChain200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceCurlRequests200)->Unit(benchmark::kMillisecond);

}  // namespace
