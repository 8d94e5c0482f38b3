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
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

httplib::Server* g_server = nullptr;

void Stop(int) {
  if (g_server != nullptr) g_server->stop();
}

// Serves the files under `root` at `rate` bytes a second, in tenths of a second; the library
// cuts byte ranges out of what the provider offers.
void ServePaced(httplib::Server& server, const fs::path& root, std::size_t rate) {
  server.Get(".*", [root, rate](const httplib::Request& request, httplib::Response& response) {
    const fs::path relative = fs::path(request.path).relative_path().lexically_normal();
    const fs::path file = root / relative;
    std::error_code ec;
    if (relative.empty() || *relative.begin() == ".." || !fs::is_regular_file(file, ec)) {
      response.status = 404;
      return;
    }
    const std::size_t size = fs::file_size(file, ec);
    response.set_content_provider(
        size, "application/octet-stream",
        [file, rate](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          std::ifstream in(file, std::ios::binary);
          in.seekg(static_cast<std::streamoff>(offset));
          std::vector<char> chunk(std::min(length, std::max<std::size_t>(rate / 10, 1)));
          in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          return in.gcount() > 0 && sink.write(chunk.data(), static_cast<std::size_t>(in.gcount()));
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
  if (rate > 0) {
    ServePaced(server, root, rate);
  } else if (!server.set_mount_point("/", root.string())) {
    std::cerr << "demo-server: cannot serve " << root << "\n";
    return 66;
  }
  server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
    std::cerr << response.status << " " << request.method << " " << request.path
              << (request.has_header("Range") ? " " + request.get_header_value("Range") : "")
              << "\n";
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
