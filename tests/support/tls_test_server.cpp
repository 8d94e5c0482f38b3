/*
 * Sets up nginx over TLS for tests. It makes a throw-away CA and three leaf certificates with the
 * openssl command line, writes an nginx configuration with one loopback port per certificate, and
 * runs nginx as a child process. The constructor starts nginx only after every certificate has
 * been made. why_ holds the first failure, and an empty why_ means the server is available. The
 * destructor sends SIGTERM to nginx and waits for it to end.
 */
#include "support/tls_test_server.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "support/child_process.h"

namespace fs = std::filesystem;

namespace testing_support {
namespace {

// The order matches the Certificate enum, which indexes ports_ and the certificates table.
constexpr const char* kCertificateNames[] = {"good", "wrong-host", "expired"};

// Searches a fixed list of folders and ignores $PATH. Returns an empty path when none holds an
// executable of that name.
fs::path FindProgram(const char* name) {
  for (const char* folder : {"/usr/sbin", "/usr/bin", "/usr/local/sbin", "/usr/local/bin"}) {
    const fs::path candidate = fs::path(folder) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Runs the command through the shell with its output discarded. It succeeds only when the exit
// status is 0.
bool Run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Single quotes let the shell pass paths that contain spaces as one word.
std::string Quoted(const fs::path& path) {
  return "'" + path.string() + "'";
}

// A port of 127.0.0.1 free a moment ago. nginx cannot be told to take any free port and say
// which it took.
int FreePort() {
  // Binding to port 0 makes the kernel choose a free port, which is read back and released.
  // Another process may take it before nginx binds.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  ::close(fd);
  // Returns 0 when the port could not be found.
  return bound ? ntohs(address.sin_port) : 0;
}

}  // namespace

TlsTestServer::TlsTestServer(const fs::path& work, const fs::path& root) : work_(work) {
  fs::create_directories(work_);
  // If certificate creation fails, nginx is not started, and why_ already says why.
  if (MakeCertificates()) Start(root);
}

TlsTestServer::~TlsTestServer() {
  // Nothing to stop when nginx never started or ended during startup.
  if (!nginx_) return;
  // A killed master leaves its workers serving the ports: it is asked to stop them first.
  ::kill(nginx_->pid(), SIGTERM);
  // Waiting reaps the master after it has stopped its workers.
  nginx_->Wait();
}

bool TlsTestServer::MakeCertificates() {
  const fs::path openssl = FindProgram("openssl");
  if (openssl.empty()) {
    why_ = "openssl is not installed";
    return false;
  }
  const std::string tool = Quoted(openssl);
  const auto file = [this](const std::string& name) { return Quoted(work_ / name); };
  // Runs parallel to kCertificateNames, one entry per Certificate kind.
  const struct {
    const char* altNames;
    int days;  // -1: expired a day ago
  } certificates[] = {{"IP:127.0.0.1,DNS:localhost", 2},
                      {"DNS:other-host.invalid", 2},
                      {"IP:127.0.0.1,DNS:localhost", -1}};
  // A self-signed CA valid for two days. Its critical CA:TRUE and keyCertSign usage let clients
  // accept the leaves it signs.
  bool made = Run(tool + " req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=Korvantis Test CA'" +
                  " -addext basicConstraints=critical,CA:TRUE" +
                  " -addext keyUsage=critical,keyCertSign,cRLSign -keyout " + file("ca.key") +
                  " -out " + file("ca.pem"));
  // Stops at the first openssl failure, and made is false from then on.
  for (int i = 0; made && i < 3; ++i) {
    const std::string name = kCertificateNames[i];
    // The subjectAltName goes in an extension file because "x509 -req" adds extensions only from
    // -extfile.
    std::ofstream(work_ / (name + ".ext")) << "subjectAltName=" << certificates[i].altNames << "\n";
    // Each leaf gets a key and a signing request, and the CA then signs it. -CAcreateserial
    // creates the CA's serial file on first use.
    made = Run(tool + " req -newkey rsa:2048 -nodes -subj '/CN=" + name + "' -keyout " +
               file(name + ".key") + " -out " + file(name + ".csr")) &&
           Run(tool + " x509 -req -in " + file(name + ".csr") + " -CA " + file("ca.pem") +
               " -CAkey " + file("ca.key") + " -CAcreateserial -days " +
               std::to_string(certificates[i].days) + " -extfile " + file(name + ".ext") +
               " -out " + file(name + ".pem"));
  }
  if (!made) why_ = "openssl could not make the test certificates";
  return made;
}

bool TlsTestServer::Start(const fs::path& root) {
  const fs::path nginx = FindProgram("nginx");
  if (nginx.empty()) {
    why_ = "nginx is not installed";
    return false;
  }
  fs::create_directories(work_ / "logs");
  std::ofstream conf(work_ / "nginx.conf");
  // "daemon off" keeps nginx in the foreground as the tracked child. The pid file and error log
  // stay inside work_.
  conf << "daemon off;\nworker_processes 1;\npid " << (work_ / "nginx.pid").string()
       << ";\nerror_log " << (work_ / "logs/error.log").string()
       << ";\nevents { worker_connections 16; }\nhttp {\n  access_log off;\n";
  // Temporary folders go under work_, so nginx does not need write access to its built-in
  // locations.
  for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
    conf << "  " << temp << "_temp_path " << (work_ / temp).string() << ";\n";
  }
  for (int i = 0; i < 3; ++i) {
    // Each certificate kind is served on its own port, which port() reports.
    ports_[i] = FreePort();
    const fs::path certificate = work_ / kCertificateNames[i];
    conf << "  server {\n    listen 127.0.0.1:" << ports_[i] << " ssl;\n    root "
         << root.string() << ";\n    ssl_certificate " << certificate.string()
         << ".pem;\n    ssl_certificate_key " << certificate.string() << ".key;\n  }\n";
  }
  conf << "}\n";
  conf.close();
  // nginx started as root serves as nobody: the served files must be readable to everyone.
  const fs::path temp = fs::temp_directory_path();
  // Walks from root up to, but not including, the temporary folder. The walk also ends at "/", and
  // permission errors are ignored.
  for (fs::path folder = root; folder.has_relative_path() && folder != temp;
       folder = folder.parent_path()) {
    std::error_code ec;
    fs::permissions(folder, fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add, ec);
  }
  // -p sets work_ as nginx's prefix. -e directs errors to the log before the configuration is
  // read.
  nginx_ = std::make_unique<ChildProcess>(
      nginx, std::vector<std::string>{"nginx", "-p", work_.string(), "-e",
                                      (work_ / "logs/error.log").string(), "-c",
                                      (work_ / "nginx.conf").string()});
  // nginx writes its pid file once its ports listen; it ends at once when it cannot start.
  while (!fs::exists(work_ / "nginx.pid")) {
    // Polls in 10 ms steps. If nginx exits before writing its pid file, it failed to start.
    if (const auto ended = nginx_->WaitAtMost(std::chrono::milliseconds(10))) {
      nginx_.reset();
      why_ = "nginx did not start (see " + (work_ / "logs/error.log").string() + ")";
      return false;
    }
  }
  return true;
}

}  // namespace testing_support
