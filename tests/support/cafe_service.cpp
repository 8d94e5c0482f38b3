#include "support/cafe_service.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

#include "common/product_constants.h"
#include "support/loopback_socket.h"

namespace testing_support {
namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::string Cbc(std::string_view in, bool encrypt) {
  CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  const auto* key = reinterpret_cast<const unsigned char*>(product::kRijndaelKey.data());
  const auto* iv = reinterpret_cast<const unsigned char*>(product::kRijndaelChain.data());
  // One block of slack is allocated. With padding off, the final step writes nothing, so n + tail
  // is the input size, which must be a multiple of 16 or the cipher calls fail and this throws.
  std::string out(in.size() + 16, '\0');
  int n = 0;
  int tail = 0;
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, iv, encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
      EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                       reinterpret_cast<const unsigned char*>(in.data()),
                       static_cast<int>(in.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n, &tail) != 1) {
    throw std::runtime_error("cafe service: cipher failed");
  }
  out.resize(static_cast<size_t>(n + tail));
  return out;
}

std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A '%' without at least two characters after it is copied as it is, not decoded.
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

CafeService::CafeService(std::uint16_t port) {
  server_.Post("/GetPCSessionKey.php",
               [this](const httplib::Request& request, httplib::Response& response) {
                 std::lock_guard lock(mutex_);
                 bodies_.push_back(request.body);
                 response.set_content(answer_, "text/html");
               });
  // Port 0 binds any free loopback port and stores the one chosen.
  if (port == 0) {
    port_ = static_cast<std::uint16_t>(server_.bind_to_any_port("127.0.0.1"));
  } else if (server_.bind_to_port("127.0.0.1", port)) {
    port_ = port;
  } else {
    throw std::runtime_error("cafe service: cannot listen");
  }
  // The constructor waits until the server runs, so a request sent right after construction cannot
  // arrive before it listens.
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

CafeService::~CafeService() {
  // Stopping first makes listen_after_bind return, so the join below can finish.
  server_.stop();
  thread_.join();
}

void CafeService::AnswerDocument(std::string_view document) {
  std::string escaped;
  for (char c : Seal(document)) {
    // Upper-case escapes, which the program must read as well as its own lower-case ones.
    if (c == '+')
      escaped += "%2B";
    else if (c == '/')
      escaped += "%2F";
    else if (c == '=')
      escaped += "%3D";
    else
      escaped += c;
  }
  AnswerRaw(escaped);
}

void CafeService::AnswerRaw(std::string body) {
  std::lock_guard lock(mutex_);
  answer_ = std::move(body);
}

std::vector<std::string> CafeService::Bodies() const {
  std::lock_guard lock(mutex_);
  return bodies_;
}

std::vector<std::string> CafeService::Documents() const {
  std::vector<std::string> documents;
  for (const std::string& body : Bodies()) {
    const std::string_view field = "jsoncmd=";
    // A body without the jsoncmd= field yields an empty string, which keeps the indices in step
    // with Bodies().
    documents.push_back(body.starts_with(field) ? Open(PercentDecoded(body.substr(field.size())))
                                                : std::string());
  }
  return documents;
}

std::string CafeService::Seal(std::string_view document) {
  std::string plain(document);
  // For example, a 20-byte document becomes 32 bytes, with twelve 0x03 bytes appended.
  plain.resize((plain.size() + 15) / 16 * 16, '\x03');
  const std::string sealed = Cbc(plain, true);
  // Four characters for every three bytes, plus the terminating NUL that EVP_EncodeBlock writes.
  // For 32 sealed bytes this is 44 + 1.
  std::string base64(4 * ((sealed.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()),
                                reinterpret_cast<const unsigned char*>(sealed.data()),
                                static_cast<int>(sealed.size()));
  base64.resize(static_cast<size_t>(n));
  return base64;
}

std::string CafeService::Open(std::string_view sealed) {
  std::string bytes(sealed.size(), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                reinterpret_cast<const unsigned char*>(sealed.data()),
                                static_cast<int>(sealed.size()));
  if (n < 0) return {};
  // EVP_DecodeBlock counts the bytes that "=" fillers stand for.
  const size_t fillers = sealed.ends_with("==") ? 2 : sealed.ends_with("=") ? 1 : 0;
  bytes.resize(static_cast<size_t>(n) - fillers);
  // Input that decodes to nothing or to a partial block yields an empty document instead of
  // throwing in Cbc.
  if (bytes.empty() || bytes.size() % 16 != 0) return {};
  std::string plain = Cbc(bytes, false);
  // The document ends at the first 0x03. If there is none, find returns npos and min keeps the
  // whole text.
  plain.resize(std::min(plain.size(), plain.find('\x03')));
  return plain;
}

RefusingPort::RefusingPort() {
  fd_ = BindLoopbackSocket(port_);
  if (fd_ < 0) throw std::runtime_error("refusing port: cannot bind");
}

RefusingPort::~RefusingPort() {
  ::close(fd_);
}

ChildProcess StartProgramNamed(const std::string& windowsPath) {
  // The child is /bin/sleep, given the path and "60" as its arguments.
  return ChildProcess("/bin/sleep", {windowsPath, "60"});
}

}  // namespace testing_support
