// demo-server: serves a folder over HTTP on 127.0.0.1, with byte ranges, as the check server and
// the patch server of a demo release. It prints the port it listens on and runs until stopped.
//
// usage: demo-server FOLDER [PORT] [--port-file FILE] [--rate BYTES_PER_SECOND]
//   PORT 0 or absent: any free port; --rate paces every response, as a slow line would.

#include <httplib.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

httplib::Server* g_server = nullptr;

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
void ServeFiles(httplib::Server& server, const fs::path& root, std::size_t rate) {
  server.Get(".*", [root, rate](const httplib::Request& request, httplib::Response& response) {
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
          return in->gcount() > 0 &&
                 sink.write(chunk.data(), static_cast<std::size_t>(in->gcount()));
        });
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: demo-server FOLDER [PORT] [--port-file FILE] [--rate BYTES_PER_SECOND]\n";
    return 64;
  }
  const fs::path root = fs::absolute(argv[1]);
  int port = 0;
  std::string portFile;
  std::size_t rate = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--port-file" && i + 1 < argc) {
      portFile = argv[++i];
    } else if (arg == "--rate" && i + 1 < argc) {
      rate = std::stoul(argv[++i]);
    } else {
      port = std::stoi(arg);
    }
  }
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
  ServeFiles(server, root, rate);
  server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
    std::cerr << response.status << " " << request.method << " " << request.path;
    if (request.has_header("Range")) std::cerr << " " << request.get_header_value("Range");
    std::cerr << "\n";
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
