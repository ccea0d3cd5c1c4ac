// The identity-manager stand-in keeps its certificate in its folder: a
// second start, or a second stand-in on the same folder, serves the same
// one, so that a peer trusting the folder (as an OpenSSL certificate
// folder) goes on verifying it; a pair that no longer holds is made anew.

#include <gtest/gtest.h>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/idm/identity_manager.h"
#include "platform/idm/token_issuer.h"
#include "testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::idm::IdentityManager;

class Folder {
 public:
  Folder() {
    std::string pattern = testing_support::tempPattern("idm_cert_XXXXXX");
    if (::mkdtemp(pattern.data()) != nullptr) m_path = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    if (!m_path.empty()) fs::remove_all(m_path, ignored);
  }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

std::string contents(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A login through a client that trusts only `caDir`; the library's error
// when there is no answer.
httplib::Result login(int port, const std::string& caDir) {
  httplib::SSLClient client("127.0.0.1", port);
  client.set_ca_cert_path("", caDir);
  client.enable_server_certificate_verification(true);
  client.set_connection_timeout(2, 0);
  return client.Post("/identity-manager/api/v1.0/auth/token", R"({"name":"admin","password":"pw"})",
                     "application/json");
}

// A self-signed pair for 127.0.0.1 that holds for `seconds` more.
bool shortPair(const std::string& certFile, const std::string& keyFile, long seconds) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  bool ok = key != nullptr && cert != nullptr;
  if (ok) {
    X509_set_version(cert, 2);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), seconds);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    ok = X509_sign(cert, key, EVP_sha256()) > 0;
  }
  FILE* out = ok ? std::fopen(certFile.c_str(), "w") : nullptr;
  ok = out != nullptr && PEM_write_X509(out, cert) == 1;
  if (out != nullptr) std::fclose(out);
  out = ok ? std::fopen(keyFile.c_str(), "w") : nullptr;
  ok = out != nullptr && PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  if (out != nullptr) std::fclose(out);
  X509_free(cert);
  EVP_PKEY_free(key);
  return ok;
}

TEST(IdmCertificate, IsKeptAcrossStartsAndByASecondStandInAndTrustedThroughItsFolder) {
  Folder dir;
  ASSERT_FALSE(dir.path().empty());
  platform::idm::TokenIssuer issuer;
  std::string first;
  {
    IdentityManager idm(issuer, dir.path());
    idm.addUser("admin", platform::idm::User{"pw", {"kelvane-device.all.rwx"}});
    ASSERT_TRUE(idm.start());
    first = contents(idm.caFile());
    ASSERT_NE(first.find("BEGIN CERTIFICATE"), std::string::npos);
    const httplib::Result answer = login(idm.port(), dir.path());
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, 201);
    idm.stop();
  }
  // The folder as an OpenSSL certificate folder: the certificate under the
  // hash of its subject.
  bool linked = false;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename();
    if (name.size() == 10 && name.substr(8) == ".0" && entry.is_symlink()) {
      linked = fs::read_symlink(entry.path()) == "idm-cert.pem";
    }
  }
  EXPECT_TRUE(linked);
  EXPECT_EQ(fs::status(dir.path() + "/idm-key.pem").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  IdentityManager again(issuer, dir.path());
  IdentityManager beside(issuer, dir.path());
  again.addUser("admin", platform::idm::User{"pw", {}});
  beside.addUser("admin", platform::idm::User{"pw", {}});
  ASSERT_TRUE(again.start());
  ASSERT_TRUE(beside.start());
  EXPECT_EQ(contents(again.caFile()), first) << "a second start makes no new certificate";
  for (const int port : {again.port(), beside.port()}) {
    const httplib::Result answer = login(port, dir.path());
    ASSERT_TRUE(answer) << port << ": " << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, 201);
  }
  // A peer that does not trust the folder is told why.
  Folder empty;
  const httplib::Result refused = login(again.port(), empty.path());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), httplib::Error::SSLServerVerification);
}

TEST(IdmCertificate, APairThatNoLongerHoldsIsMadeAnew) {
  struct Case {
    const char* what;
    // Writes the folder's pair before the start.
    bool (*seed)(const std::string& cert, const std::string& key, const std::string& dir);
  };
  const Case cases[] = {
      {"expires within a day", [](const std::string& c, const std::string& k, const std::string&) { return shortPair(c, k, 3600); }},
      {"key of another pair",
       [](const std::string& c, const std::string& k, const std::string& d) {
         return shortPair(c, d + "/other-key.pem", 40L * 24 * 3600) && shortPair(d + "/other-cert.pem", k, 40L * 24 * 3600);
       }},
      {"no key", [](const std::string& c, const std::string&, const std::string&) { return shortPair(c, c + ".key", 40L * 24 * 3600); }},
      {"not a certificate",
       [](const std::string& c, const std::string& k, const std::string&) {
         std::ofstream(c) << "garbage\n";
         std::ofstream(k) << "garbage\n";
         return true;
       }},
  };
  for (const Case& c : cases) {
    Folder dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string cert = dir.path() + "/idm-cert.pem";
    const std::string key = dir.path() + "/idm-key.pem";
    ASSERT_TRUE(c.seed(cert, key, dir.path())) << c.what;
    const std::string seeded = contents(cert);
    platform::idm::TokenIssuer issuer;
    IdentityManager idm(issuer, dir.path());
    idm.addUser("admin", platform::idm::User{"pw", {}});
    ASSERT_TRUE(idm.start()) << c.what;
    EXPECT_NE(contents(cert), seeded) << c.what;
    EXPECT_TRUE(IdentityManager::keepCertificate(cert, key)) << c.what;
    const httplib::Result answer = login(idm.port(), dir.path());
    ASSERT_TRUE(answer) << c.what << ": " << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, 201) << c.what;
  }
}

}  // namespace
