// demo-server: serves a folder over HTTP on 127.0.0.1, with byte ranges, as the check server and
// the patch server of a demo release. It prints the port it listens on and runs until stopped.
//
// usage: demo-server FOLDER [PORT] [--port-file FILE]      (PORT 0 or absent: any free port)

#include <httplib.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace fs = std::filesystem;

namespace {

httplib::Server* g_server = nullptr;

void Stop(int) {
  if (g_server != nullptr) g_server->stop();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: demo-server FOLDER [PORT] [--port-file FILE]\n";
    return 64;
  }
  const fs::path root = fs::absolute(argv[1]);
  int port = 0;
  std::string portFile;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--port-file" && i + 1 < argc) {
      portFile = argv[++i];
    } else {
      port = std::stoi(arg);
    }
  }
  httplib::Server server;
  // Files are served with their length and byte ranges, as an ordinary web server does.
  if (!server.set_mount_point("/", root.string())) {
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
