#pragma once
// nginx serving a folder over TLS on 127.0.0.1, with certificates of a throw-away test CA made by
// the openssl command line: one port per kind of certificate. Unavailable (see why()) where nginx
// or openssl is not installed or does not start; scripts/install-deps installs both.

#include <filesystem>
#include <memory>
#include <string>

namespace testing_support {

class ChildProcess;

class TlsTestServer {
 public:
  enum class Certificate {
    kGood,       // for 127.0.0.1 and localhost, signed by the test CA
    kWrongHost,  // for another name, signed by the test CA
    kExpired,    // for 127.0.0.1 and localhost, expired a day before it was made
  };

  // Makes the CA and the certificates in `work` (created), then starts nginx serving `root`.
  TlsTestServer(const std::filesystem::path& work, const std::filesystem::path& root);
  ~TlsTestServer();
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  bool available() const { return why_.empty(); }
  const std::string& why() const { return why_; }
  int port(Certificate certificate) const { return ports_[static_cast<int>(certificate)]; }
  // The test CA's certificate (PEM), to trust instead of the system's store.
  std::filesystem::path caFile() const { return work_ / "ca.pem"; }

 private:
  bool MakeCertificates();
  bool Start(const std::filesystem::path& root);

  std::filesystem::path work_;
  int ports_[3] = {0, 0, 0};
  std::unique_ptr<ChildProcess> nginx_;
  std::string why_;
};

}  // namespace testing_support
