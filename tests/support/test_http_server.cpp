/*
 * Serves a folder over HTTP on a loopback address from a background listen thread, and records
 * every request. Handle looks up a per-path Fault, and either answers with a status and body or
 * reads the file into memory and hands it to ServeFile. ServeFile's content provider can drip,
 * stall, truncate or misdeclare the body. A task queue installed before listening counts
 * connections and the ones that carried no request. Stop sets stopping_ so that sleeping providers
 * give up, then stops the server and joins the thread.
 */
#include "support/test_http_server.h"

#include <fstream>
#include <sstream>

namespace testing_support {
namespace {

// Set by the handler on the thread that serves the connection.
thread_local bool tConnectionCarriedRequest = false;

// The library hands each accepted connection to its task queue as one task that serves it on one
// thread until it closes: counting tasks counts connections, and a thread-local flag set by the
// handler tells whether one carried a request.
class CountingTaskQueue : public httplib::TaskQueue {
 public:
  // Holds references to the server's two counters, which live in TestHttpServer alongside the
  // server that owns this queue.
  CountingTaskQueue(std::atomic<size_t>& connections, std::atomic<size_t>& withoutRequest)
      : connections_(connections), withoutRequest_(withoutRequest) {}

  // Runs once per accepted connection. serve() handles every keep-alive request on that connection
  // before it returns.
  void enqueue(std::function<void()> serve) override {
    ++connections_;
    pool_.enqueue([this, serve = std::move(serve)] {
      // Pool threads are reused across connections, so the flag must be reset before each
      // connection is served.
      tConnectionCarriedRequest = false;
      serve();
      if (!tConnectionCarriedRequest) ++withoutRequest_;
    });
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  std::atomic<size_t>& connections_;
  std::atomic<size_t>& withoutRequest_;
  // Sized the same as the library's own default pool.
  httplib::ThreadPool pool_{CPPHTTPLIB_THREAD_POOL_COUNT};
};

}  // namespace

TestHttpServer::TestHttpServer(std::filesystem::path root) : root_(std::move(root)) {
  // bind_to_any_port returns the chosen port, or -1 when binding fails.
  port_ = server_.bind_to_any_port("127.0.0.1");
  Listen();
}

TestHttpServer::TestHttpServer(std::filesystem::path root, int port) : root_(std::move(root)) {
  port_ = server_.bind_to_port("127.0.0.1", port) ? port : -1;
  Listen();
}

TestHttpServer::TestHttpServer(std::filesystem::path root, int port, std::string host)
    : root_(std::move(root)), host_(std::move(host)) {
  port_ = server_.bind_to_port(host_, port) ? port : -1;
  Listen();
}

void TestHttpServer::Listen() {
  // One handler serves GET and POST. The library also routes HEAD to the Get handler, which is why
  // Handle checks for "HEAD".
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
  server_.Get(".*", handler);
  server_.Post(".*", handler);
  // Lets a single connection carry up to 100 requests, so remotePort can group requests by
  // connection.
  server_.set_keep_alive_max_count(100);
  // Installed before listening starts, because the server takes its task queue from this factory
  // when it begins to listen.
  server_.new_task_queue = [this] {
    return new CountingTaskQueue(connections_, connectionsWithoutRequest_);
  };
  // After a failed bind no thread starts, and port() is -1 for the caller to check.
  if (port_ < 0) return;
  // The busy-wait until is_running means a test can connect as soon as the constructor returns.
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestHttpServer::~TestHttpServer() {
  Stop();
}

void TestHttpServer::Stop() {
  // Set before stop() so that providers sleeping in SleepUnlessStopping return false and drop
  // their connections, and the join does not wait out long stalls.
  stopping_ = true;
  server_.stop();
  // The thread is not joinable when binding failed and Listen started none.
  if (thread_.joinable()) thread_.join();
}

void TestHttpServer::SetFault(const std::string& path, Fault fault) {
  std::lock_guard lock(mutex_);
  faults_[path] = std::move(fault);
  // The counter restarts here, so skip counts only requests made after the fault was set.
  faultedPathRequests_[path] = 0;
}

void TestHttpServer::ClearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
  faultedPathRequests_.clear();
}

void TestHttpServer::ClearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

std::vector<TestHttpServer::Request> TestHttpServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Polls every 10 ms, so a multi-second stall ends within about 10 ms of Stop. Returns false if
// stopping began.
bool TestHttpServer::SleepUnlessStopping(std::chrono::milliseconds duration) const {
  const auto until = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < until) {
    if (stopping_) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return !stopping_;
}

void TestHttpServer::Handle(const httplib::Request& request, httplib::Response& response) {
  // Tells the task queue that this connection carried at least one request.
  tConnectionCarriedRequest = true;
  Fault fault;
  {
    std::lock_guard lock(mutex_);
    // Every request is recorded before any fault is applied, so faulted and 404 requests also show
    // up in Requests().
    requests_.push_back({request.method, request.path, request.get_header_value("Range"),
                         request.get_header_value("User-Agent"), request.body, request.headers,
                         request.remote_port});
    if (const auto it = faults_.find(request.path); it != faults_.end()) {
      // With skip 2, the first two requests are served normally and the third and later ones get
      // the fault. Otherwise fault stays default-constructed, and the file is served as usual.
      if (++faultedPathRequests_[request.path] > it->second.skip) fault = it->second;
    }
  }
  const bool head = request.method == "HEAD";
  if (head && fault.headStatus != 0) {
    response.status = fault.headStatus;
    return;
  }
  // The chunked path sends no Content-Length, so this is how headWithoutLength is produced.
  if (head && fault.headWithoutLength) fault.chunked = true;
  // rangeStatus applies only to requests that carry a Range header; all other requests use status.
  const int status =
      fault.rangeStatus != 0 && request.has_header("Range") ? fault.rangeStatus : fault.status;
  if (status != 0) {
    // Clearing the ranges stops the library from slicing the error page the way it would slice a
    // file.
    const_cast<httplib::Request&>(request).ranges.clear();  // the page goes out whole
    response.status = status;
    response.set_content(fault.body, "text/html");
    return;
  }
  // relative_path drops the leading "/", so "/kv/patch.id" maps to root_/kv/patch.id.
  const auto file = root_ / std::filesystem::path(request.path).relative_path();
  std::ifstream in(file, std::ios::binary);
  // Any ".." in the path, a file that cannot be opened, or a directory all get 404.
  if (request.path.find("..") != std::string::npos || !in || std::filesystem::is_directory(file)) {
    response.status = 404;
    response.set_content("<html>not found</html>", "text/html");
    return;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // Pages go out as pages, so that a browser shows them instead of offering them as downloads.
  const auto extension = file.extension();
  const char* type =
      extension == ".html" || extension == ".htm" ? "text/html" : "application/octet-stream";
  ServeFile(bytes.str(), type, fault, request, response);
}

void TestHttpServer::ServeFile(const std::string& bytes, const char* contentType,
                               const Fault& fault, const httplib::Request& request,
                               httplib::Response& response) {
  // Offsets within the whole file the answer covers; the library applies a Range itself.
  const size_t limit = fault.closeAfter.value_or(bytes.size());
  auto provide = [this, bytes, limit, fault](size_t offset, size_t length,
                                             httplib::DataSink& sink) {
    // end is the smallest of the requested end, the file's end and the closeAfter limit counted
    // from this offset. For example, closeAfter 100 with offset 0 and length 1000 gives end 100.
    const size_t wanted = offset + length;
    const size_t end = std::min({wanted, bytes.size(), offset + limit});
    size_t from = offset;
    // When drip is set, bytes go out one per write with a sleep between them, and a failed write
    // or a Stop ends the answer.
    for (; fault.drip.count() > 0 && from < end; ++from) {
      if (!sink.write(bytes.data() + from, 1) || !SleepUnlessStopping(fault.drip)) return false;
    }
    if (fault.stall.count() > 0) {
      // With stallAfter 10, up to 10 bytes from offset are sent first, and then the pause follows.
      const size_t first = std::min(end, offset + fault.stallAfter);
      if (first > from && !sink.write(bytes.data() + from, first - from)) return false;
      from = first;
      if (!SleepUnlessStopping(fault.stall)) return false;
    }
    if (end > from) sink.write(bytes.data() + from, end - from);
    // For example, declaredLength 2000 on a 1000-byte file gives wanted 2000 and end 1000, so the
    // real body is sent and the connection is dropped.
    return end == wanted;  // false drops the connection
  };
  // The chunked provider gets only an offset. It asks for everything left and signals done once
  // the offset reaches the file's end.
  if (fault.chunked) {
    response.set_chunked_content_provider(contentType,
                                          [provide, bytes](size_t offset, httplib::DataSink& sink) {
                                            if (offset >= bytes.size()) {
                                              sink.done();
                                              return true;
                                            }
                                            return provide(offset, bytes.size() - offset, sink);
                                          });
    return;
  }
  // The library answers a Range by itself; changing what it read is the only way round it.
  auto& ranges = const_cast<httplib::Request&>(request).ranges;
  // Clearing the ranges makes the library answer 200 with the whole body.
  if (fault.ignoreRange) ranges.clear();
  // Any Range is replaced by an open-ended one from rangeFrom. For example, rangeFrom 0 turns a
  // request for bytes=500- into a 206 from offset 0.
  if (fault.rangeFrom && !ranges.empty()) ranges = {{static_cast<ssize_t>(*fault.rangeFrom), -1}};
  const size_t declared = fault.declaredLength.value_or(bytes.size());
  // The declared length may differ from the real size. The provider then stops at the real end and
  // returns false.
  response.set_content_provider(declared, contentType, provide);
}

}  // namespace testing_support
