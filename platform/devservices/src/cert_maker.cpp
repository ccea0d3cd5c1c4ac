/*
 * Builds X.509 certificates with OpenSSL and writes them as PEM files. The TestCa constructor
 * makes a self-signed root and keeps its certificate and key in memory for the issue methods to
 * sign with; makeSelfSignedCertificate() needs no CA. Each path fills the common fields, sets the
 * issuer, adds the extensions, signs and then writes. The signature covers everything before it,
 * so a field changed after signing would invalidate the certificate. The serial counter has no
 * lock: calls on one TestCa must not overlap.
 */
#include "platform/devservices/cert_maker.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/idm/pem_file.h"

namespace platform::devservices {

namespace {

// `value` is in OpenSSL's configuration syntax, where a leading "critical," sets that flag. The
// context names both certificates because "hash" is computed from the subject's public key and
// "keyid" is taken from the issuer, so the key must be set before this is called. X509_add_ext
// stores a copy, hence the free here.
bool addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

bool writeCert(const std::string& path, X509* cert) {
  FILE* out = platform::idm::createPemFile(path, 0644);
  const bool ok = out != nullptr && PEM_write_X509(out, cert) == 1;
  if (out != nullptr) std::fclose(out);
  return ok;
}

// No cipher is passed, so the key is written unencrypted; the mode 0600 limits it to its owner.
bool writeKey(const std::string& path, EVP_PKEY* key) {
  FILE* out = platform::idm::createPemFile(path, 0600);
  const bool ok = out != nullptr && PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  if (out != nullptr) std::fclose(out);
  return ok;
}

// The caller owns the result, null when allocation fails, and still owns `key`, as the certificate
// takes its own reference. Version is counted from zero: 2 means X.509 v3, which extensions
// require. Validity starts an hour back, tolerating a peer whose clock is slightly behind, and
// ends in 24 hours.
X509* newCert(EVP_PKEY* key, const std::string& commonName, long serial) {
  X509* cert = X509_new();
  if (cert == nullptr) return nullptr;
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24L * 3600L);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                             -1, 0);
  return cert;
}

// The low 24 bits of the time, moved up 16, leave 65,536 serials for each second: a time ending in
// 0x000001 starts at 65,536, the next second at 131,072. CAs made in different seconds thus start
// apart, until the bits wrap after about 194 days. The result takes up to 40 bits, so `long` must
// be 64 bits wide.
long serialBase() { return static_cast<long>(std::time(nullptr) & 0xFFFFFF) << 16; }

}  // namespace

TestCa::TestCa(std::string dir, std::string commonName)
    : m_dir(std::move(dir)), m_caFile(m_dir + "/ca-cert.pem"), m_caKeyFile(m_dir + "/ca-key.pem") {
  m_serial = serialBase();
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (key == nullptr) return;
  X509* cert = newCert(key, commonName, m_serial++);
  bool ok = cert != nullptr;
  if (ok) {
    X509_set_issuer_name(cert, X509_get_subject_name(cert));
    // The chain stops at the first failure. The subject key identifier is needed later: issued
    // certificates copy it as their "keyid".
    ok = addExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE") &&
         addExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign") &&
         addExtension(cert, cert, NID_subject_key_identifier, "hash") && X509_sign(cert, key, EVP_sha256()) > 0 &&
         writeCert(m_caFile, cert) && writeKey(m_caKeyFile, key);
  }
  // X509_free accepts null, so this also covers a failed newCert(). The members stay null, which
  // the destructor can free as well.
  if (!ok) {
    X509_free(cert);
    EVP_PKEY_free(key);
    return;
  }
  m_caCert = cert;
  m_caKey = key;
  m_ok = true;
}

TestCa::~TestCa() {
  X509_free(static_cast<X509*>(m_caCert));
  EVP_PKEY_free(static_cast<EVP_PKEY*>(m_caKey));
}

bool TestCa::issueServer(const std::string& name, IssuedCertificate& out) { return issue(name, "127.0.0.1", true, out); }

bool TestCa::issueClient(const std::string& name, const std::string& commonName, IssuedCertificate& out) {
  return issue(name, commonName, false, out);
}

bool TestCa::issue(const std::string& name, const std::string& commonName, bool server, IssuedCertificate& out) {
  if (!m_ok) return false;
  auto* caCert = static_cast<X509*>(m_caCert);
  auto* caKey = static_cast<EVP_PKEY*>(m_caKey);
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (key == nullptr) return false;
  // The serial is used up even when a later step fails, so it is never handed out twice.
  X509* cert = newCert(key, commonName, m_serial++);
  bool ok = cert != nullptr;
  if (ok) {
    X509_set_issuer_name(cert, X509_get_subject_name(caCert));
    ok = addExtension(cert, caCert, NID_basic_constraints, "critical,CA:FALSE") &&
         addExtension(cert, caCert, NID_authority_key_identifier, "keyid") &&
         addExtension(cert, caCert, NID_ext_key_usage, server ? "serverAuth" : "clientAuth") &&
         (!server || addExtension(cert, caCert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost")) &&
         X509_sign(cert, caKey, EVP_sha256()) > 0;
  }
  // Both paths are set even on failure, so only the return value tells whether the files are
  // usable. A repeated name leads to the same two paths.
  out.certFile = m_dir + "/" + name + "-cert.pem";
  out.keyFile = m_dir + "/" + name + "-key.pem";
  ok = ok && writeCert(out.certFile, cert) && writeKey(out.keyFile, key);
  X509_free(cert);
  EVP_PKEY_free(key);
  return ok;
}

// Only the public half goes into the certificate and the CA's key signs it, so the private key can
// stay where it is. `publicKey` remains the caller's and isn't freed here.
bool TestCa::issueClientForKey(const std::string& name, const std::string& commonName, void* publicKey,
                               std::string& certFile) {
  if (!m_ok || publicKey == nullptr) return false;
  auto* caCert = static_cast<X509*>(m_caCert);
  auto* caKey = static_cast<EVP_PKEY*>(m_caKey);
  X509* cert = newCert(static_cast<EVP_PKEY*>(publicKey), commonName, m_serial++);
  bool ok = cert != nullptr;
  if (ok) {
    X509_set_issuer_name(cert, X509_get_subject_name(caCert));
    ok = addExtension(cert, caCert, NID_basic_constraints, "critical,CA:FALSE") &&
         addExtension(cert, caCert, NID_authority_key_identifier, "keyid") &&
         addExtension(cert, caCert, NID_ext_key_usage, "clientAuth") && X509_sign(cert, caKey, EVP_sha256()) > 0;
  }
  certFile = m_dir + "/" + name + "-cert.pem";
  ok = ok && writeCert(certFile, cert);
  X509_free(cert);
  return ok;
}

bool makeSelfSignedCertificate(const std::string& certFile, const std::string& keyFile) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (key == nullptr) return false;
  X509* cert = newCert(key, "127.0.0.1", serialBase());
  bool ok = cert != nullptr;
  if (ok) {
    X509_set_issuer_name(cert, X509_get_subject_name(cert));
    // Marked as a CA so that a client can load this same file as its trust anchor; the alternative
    // names match both ways of addressing the loop-back server.
    ok = addExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE") &&
         addExtension(cert, cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
         X509_sign(cert, key, EVP_sha256()) > 0 && writeCert(certFile, cert) && writeKey(keyFile, key);
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  return ok;
}

}  // namespace platform::devservices
