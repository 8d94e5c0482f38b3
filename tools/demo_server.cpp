// demo-server: serves a folder over HTTP on 127.0.0.1, with byte ranges, as the check server and
// the patch server of a demo release. It prints the port it listens on and runs until stopped.
//
// usage: demo-server FOLDER [PORT] [--port-file FILE] [--rate BYTES_PER_SECOND] [--delay-ms N]
//                    [--no-ranges] [--log FILE]
//   PORT 0 or absent: any free port; --rate paces every response, as a slow line would;
//   --delay-ms waits N ms before each answer, as a distant server does; --no-ranges ignores
//   Range headers and answers 200 with the whole file, as some servers do; --log appends one line
//   per request to FILE: method, path, Range header or "-", status, body bytes sent.

#include <httplib.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

httplib::Server* g_server = nullptr;

// The body bytes the current request's answer has sent so far. httplib answers a connection's
// requests one after the other on one thread, so a count per thread is a count per request.
thread_local std::size_t t_sent = 0;

struct Options {
  fs::path root;
  int port = 0;
  std::string portFile;
  std::size_t rate = 0;
  int delayMs = 0;
  bool ranges = true;
  std::string log;
};

constexpr const char* kUsage =
    "usage: demo-server FOLDER [PORT] [--port-file FILE] [--rate BYTES_PER_SECOND] "
    "[--delay-ms N]\n"
    "                   [--no-ranges] [--log FILE]\n";

void Stop(int) {
  if (g_server != nullptr) g_server->stop();
}

// The type a browser needs to show the demo's news pages; anything else is plain bytes.
std::string ContentType(const fs::path& file) {
  static const std::map<std::string, std::string> kTypes = {
      {".html", "text/html"},     {".htm", "text/html"},      {".css", "text/css"},
      {".js", "text/javascript"}, {".png", "image/png"},      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},    {".gif", "image/gif"},      {".svg", "image/svg+xml"},
      {".txt", "text/plain"},     {".zip", "application/zip"}};
  const auto type = kTypes.find(file.extension().string());
  return type != kTypes.end() ? type->second : "application/octet-stream";
}

// Serves the files under `root`, streamed from the file as the client takes them (the library's
// mount point reads a whole file into memory for every request, even for HEAD, which made each
// version probe of a large archive wait ~30 ms); the library cuts byte ranges out of what the
// provider offers. With a `rate`, every response is paced in tenths of a second, as a slow line.
// Without `ranges`, a Range header is ignored and the whole file goes out with 200.
void ServeFiles(httplib::Server& server, const fs::path& root, std::size_t rate, bool ranges) {
  server.Get(".*", [root, rate, ranges](const httplib::Request& request,
                                        httplib::Response& response) {
    // The library parsed the Range header into the request before calling this handler and cuts
    // the answer after it; the request is the server's own object, only handed over as const.
    // Such a server says so, as RFC 9110 lets it.
    if (!ranges) {
      const_cast<httplib::Request&>(request).ranges.clear();
      response.set_header("Accept-Ranges", "none");
    }
    const fs::path relative = fs::path(request.path).relative_path().lexically_normal();
    const fs::path file = root / relative;
    std::error_code ec;
    if (relative.empty() || *relative.begin() == ".." || !fs::is_regular_file(file, ec)) {
      response.status = 404;
      return;
    }
    const std::size_t size = fs::file_size(file, ec);
    if (ec) {
      response.status = 404;
      return;
    }
    constexpr std::size_t kChunk = 256 * 1024;
    const std::size_t chunkSize = rate > 0 ? std::max<std::size_t>(rate / 10, 1) : kChunk;
    auto in = std::make_shared<std::ifstream>();
    response.set_content_provider(
        size, ContentType(file),
        [file, rate, chunkSize, in](std::size_t offset, std::size_t length,
                                    httplib::DataSink& sink) {
          if (!in->is_open()) in->open(file, std::ios::binary);
          in->seekg(static_cast<std::streamoff>(offset));
          std::vector<char> chunk(std::min(length, chunkSize));
          in->read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
          if (rate > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
          const auto got = static_cast<std::size_t>(in->gcount());
          if (got == 0 || !sink.write(chunk.data(), got)) return false;
          t_sent += got;
          return true;
        });
  });
}

bool Parse(int argc, char** argv, Options& options) {
  if (argc < 2) return false;
  options.root = fs::absolute(argv[1]);
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--port-file" && hasValue) {
      options.portFile = argv[++i];
    } else if (arg == "--rate" && hasValue) {
      options.rate = std::stoul(argv[++i]);
    } else if (arg == "--delay-ms" && hasValue) {
      options.delayMs = std::stoi(argv[++i]);
    } else if (arg == "--log" && hasValue) {
      options.log = argv[++i];
    } else if (arg == "--no-ranges") {
      options.ranges = false;
    } else if (!arg.empty() && arg[0] != '-') {
      options.port = std::stoi(arg);
    } else {
      return false;
    }
  }
  return options.delayMs >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    if (!Parse(argc, argv, options)) {
      std::cerr << kUsage;
      return 64;
    }
  } catch (const std::exception&) {  // a number that is not one
    std::cerr << kUsage;
    return 64;
  }
  const fs::path& root = options.root;
  int port = options.port;
  const std::string& portFile = options.portFile;
  httplib::Server server;
  // As production web servers do on kept-alive connections: small responses go out at once
  // (without this, a response written in two pieces waits for the client's delayed
  // acknowledgement, about 40 ms), and one connection serves a whole update.
  server.set_tcp_nodelay(true);
  server.set_keep_alive_max_count(100000);
  // Files are served with their length and byte ranges, as an ordinary web server does.
  if (!fs::is_directory(root)) {
    std::cerr << "demo-server: cannot serve " << root << "\n";
    return 66;
  }
  std::ofstream log;
  if (!options.log.empty()) {
    log.open(options.log, std::ios::app);
    if (!log) {
      std::cerr << "demo-server: cannot write " << options.log << "\n";
      return 73;
    }
  }
  ServeFiles(server, root, options.rate, options.ranges);
  const int delayMs = options.delayMs;
  server.set_pre_routing_handler([delayMs](const httplib::Request&, httplib::Response&) {
    t_sent = 0;
    if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    return httplib::Server::HandlerResponse::Unhandled;
  });
  std::mutex logMutex;
  server.set_logger([&log, &logMutex](const httplib::Request& request,
                                      const httplib::Response& response) {
    std::cerr << response.status << " " << request.method << " " << request.path;
    if (request.has_header("Range")) std::cerr << " " << request.get_header_value("Range");
    std::cerr << "\n";
    if (!log.is_open()) return;
    // What went out: the file's bytes the provider wrote, or a body set in memory (none for HEAD).
    const std::size_t sent = t_sent + (request.method == "HEAD" ? 0 : response.body.size());
    t_sent = 0;  // an answer the router never saw (a malformed range) starts from nothing too
    const std::string range =
        request.has_header("Range") ? request.get_header_value("Range") : std::string("-");
    const std::lock_guard<std::mutex> lock(logMutex);
    log << request.method << " " << request.path << " " << range << " " << response.status << " "
        << sent << std::endl;
  });
  if (port == 0) {
    port = server.bind_to_any_port("127.0.0.1");
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    port = -1;
  }
  if (port < 0) {
    std::cerr << "demo-server: cannot listen\n";
    return 69;
  }
  std::cout << port << std::endl;
  if (!portFile.empty()) std::ofstream(portFile) << port << "\n";
  g_server = &server;
  std::signal(SIGINT, Stop);
  std::signal(SIGTERM, Stop);
  server.listen_after_bind();
  return 0;
}
