#pragma once

// A test certificate authority made at test start in a folder of the test:
// it issues server certificates for 127.0.0.1 and localhost and client
// certificates with a given common name (a device certificate
// "urn:..."). Keys are EC P-256; files are PEM.

#include <string>

namespace platform::devservices {

struct IssuedCertificate {
  std::string certFile;
  std::string keyFile;
};

class TestCa {
 public:
  // Makes the CA key and certificate in `dir`; check ok().
  explicit TestCa(std::string dir, std::string commonName = "Test CA");
  ~TestCa();
  TestCa(const TestCa&) = delete;
  TestCa& operator=(const TestCa&) = delete;

  bool ok() const { return m_ok; }
  const std::string& caFile() const { return m_caFile; }
  const std::string& dir() const { return m_dir; }

  // Certificate for the loop-back names, files "<name>-cert.pem" and
  // "<name>-key.pem"; false on failure.
  bool issueServer(const std::string& name, IssuedCertificate& out);
  // Client certificate (extended key usage clientAuth) for `commonName`.
  bool issueClient(const std::string& name, const std::string& commonName, IssuedCertificate& out);
  // Client certificate for a key held elsewhere (a TPM): `publicKey` is an
  // EVP_PKEY*; the file is "<name>-cert.pem".
  bool issueClientForKey(const std::string& name, const std::string& commonName, void* publicKey,
                         std::string& certFile);

 private:
  bool issue(const std::string& name, const std::string& commonName, bool server, IssuedCertificate& out);

  std::string m_dir;
  std::string m_caFile;
  std::string m_caKeyFile;
  void* m_caCert = nullptr;  // X509*
  void* m_caKey = nullptr;   // EVP_PKEY*
  long m_serial = 1;
  bool m_ok = false;
};

// A self-signed certificate and key for 127.0.0.1 and localhost.
bool makeSelfSignedCertificate(const std::string& certFile, const std::string& keyFile);

}  // namespace platform::devservices
