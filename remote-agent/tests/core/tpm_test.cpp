#include "orvanet/tpm/tpm.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "../../tpm/tss.h"
#include "../test_support.h"

namespace tpm = orvanet::tpm;
using orvanet::errors::Code;

namespace {

// A certificate with the given name, a CA or an end-entity one; a
// version 1 certificate carries no extensions.
std::shared_ptr<X509> makeCert(const char* commonName, bool ca, bool v1 = false) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  X509_set_version(cert, v1 ? 0 : 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  if (!v1) {
    X509_EXTENSION* ext =
        X509V3_EXT_conf_nid(nullptr, &ctx, NID_basic_constraints, ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  X509_sign(cert, key, EVP_sha256());
  EVP_PKEY_free(key);
  return std::shared_ptr<X509>(cert, X509_free);
}

std::string pem(const std::shared_ptr<X509>& cert) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_X509(bio.get(), cert.get());
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(n));
}

std::string der(const std::shared_ptr<X509>& cert) {
  unsigned char* out = nullptr;
  const int n = i2d_X509(cert.get(), &out);
  std::string bytes(reinterpret_cast<char*>(out), static_cast<size_t>(n));
  OPENSSL_free(out);
  return bytes;
}

std::string cn(const std::shared_ptr<X509>& cert) {
  char text[64] = {0};
  X509_NAME_get_text_by_NID(X509_get_subject_name(cert.get()), NID_commonName, text, sizeof text);
  return text;
}

void write(const std::string& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

// A UNIX stream socket bound to `path`; -1 on failure.
int boundSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

TEST(TpmChain, CaCertificatesGoLastAndTheLastEndEntityLeads) {
  orvanet_test::TempDir dir;
  const auto root = makeCert("root", true);
  const auto sub = makeCert("sub", true);
  const auto first = makeCert("first", false);
  const auto device = makeCert("device", false);
  const auto plain = makeCert("plain", false, true);  // self-signed, no basic constraints
  struct Case {
    const char* label;
    std::string content;
    std::vector<std::string> order;
    std::string leaf;
  };
  const Case cases[] = {
      {"leaf first", pem(device) + pem(sub) + pem(root), {"device", "sub", "root"}, "device"},
      {"leaf last", pem(root) + pem(sub) + pem(device), {"device", "root", "sub"}, "device"},
      {"two end entities", pem(first) + pem(root) + pem(device), {"device", "first", "root"}, "device"},
      {"only CAs", pem(root) + pem(sub), {"root", "sub"}, ""},
      {"raw DER", der(device) + der(root), {"device", "root"}, "device"},
      {"version 1 end entity", pem(plain) + pem(root), {"plain", "root"}, "plain"},
  };
  for (const auto& c : cases) {
    const std::string path = dir.path() + "/chain.pem";
    write(path, c.content);
    const auto chain = tpm::buildChain(path);
    std::vector<std::string> order;
    for (const auto& cert : chain.chain) order.push_back(cn(cert));
    EXPECT_EQ(order, c.order) << c.label;
    EXPECT_EQ(chain.leaf ? cn(chain.leaf) : "", c.leaf) << c.label;
    EXPECT_FALSE(chain.privateKey) << c.label;
  }
}

TEST(TpmChain, UnusableFilesGiveAnEmptyCertificate) {
  orvanet_test::TempDir dir;
  write(dir.path() + "/junk.pem", "not a certificate at all");
  write(dir.path() + "/none.pem", "-----BEGIN NOTHING-----\nAAAA\n-----END NOTHING-----\n");
  for (const std::string& path : {std::string(), dir.path() + "/missing.pem", dir.path() + "/junk.pem",
                                  dir.path() + "/none.pem"}) {
    EXPECT_TRUE(tpm::buildChain(path).chain.empty()) << path;
  }
}

TEST(TpmFiles, ContextFileNameAndAtomicMode0600) {
  const std::pair<const char*, const char*> names[] = {{"/k/device.hsm", "/k/device.ctx"},
                                                       {"/k/device", "/k/device.ctx"},
                                                       {"/k.d/device", "/k.d/device.ctx"},
                                                       {"/k/a.b.hsm", "/k/a.b.ctx"}};
  for (const auto& [in, out] : names) EXPECT_EQ(tpm::contextFilePath(in), out) << in;

  orvanet_test::TempDir dir;
  const std::string path = dir.path() + "/device.ctx";
  const mode_t old = ::umask(0);
  ASSERT_FALSE(tpm::writeContextFile(orvanet::utils::Os(), path, "first"));
  ASSERT_FALSE(tpm::writeContextFile(orvanet::utils::Os(), path, "second"));
  ::umask(old);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::ifstream in(path);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "second");
}

TEST(TpmFiles, Tpm2bBlobsAreBoundsChecked) {
  orvanet_test::TempDir dir;
  struct Case {
    const char* label;
    std::string content;
    bool ok;
    std::string bytes;
  };
  const Case cases[] = {
      {"exact", std::string("\x00\x03" "abc", 5), true, "abc"},
      {"trailing bytes ignored", std::string("\x00\x02" "abz", 5), true, "ab"},
      {"empty structure", std::string("\x00\x00", 2), true, ""},
      {"length beyond the file", std::string("\x01\x00" "abc", 5), false, ""},
      {"too short", std::string("\x00", 1), false, ""},
  };
  for (const auto& c : cases) {
    const std::string path = dir.path() + "/blob";
    write(path, c.content);
    std::string bytes;
    const auto e = tpm::LoadTpmFile(path, bytes);
    EXPECT_EQ(!e, c.ok) << c.label << ": " << e.message();
    if (c.ok) {
      EXPECT_EQ(bytes, c.bytes) << c.label;
    }
  }
  std::string bytes;
  EXPECT_TRUE(tpm::LoadTpmFile(dir.path() + "/missing", bytes));
}

TEST(TpmDevice, OnlyDeviceNodesAndSocketsAreOpened) {
  orvanet_test::TempDir dir;
  write(dir.path() + "/file", "x");
  ::chmod((dir.path() + "/file").c_str(), 0640);
  std::unique_ptr<tpm::ReadWriteCloser> file;
  auto e = tpm::OpenTPM(dir.path() + "/file", file);
  EXPECT_EQ(e.message(), "unsupported TPM file mode -rw-r-----");
  // The module's implementation is a record of its own that forwards there.
  tpm::TpmImpl impl;
  EXPECT_EQ(impl.OpenTPM(dir.path() + "/file", file).message(), "unsupported TPM file mode -rw-r-----");

  // A socket nobody listens on any more: the connection error.
  const std::string sock = dir.path() + "/tpm.sock";
  const int fd = boundSocket(sock);
  ASSERT_GE(fd, 0);
  ::close(fd);
  e = tpm::OpenTPM(sock, file);
  EXPECT_EQ(e.code(), Code::Remote) << e.message();

  EXPECT_FALSE(tpm::OpenTPM("/dev/null", file)) << "a character device is opened";
  tpm::TlsCertificate none;
  e = tpm::TpmImpl().GetTlsCertificate("/dev/null", dir.path() + "/missing.hsm", dir.path() + "/missing.pub", "", none);
  EXPECT_TRUE(e);
}

namespace {

// Opens nothing; counts the opens and closes.
struct CountingTpm : tpm::Tpm {
  struct Stream : tpm::ReadWriteCloser {
    explicit Stream(int& closes) : closes(closes) {}
    orvanet::errors::Error Read(void*, size_t, size_t& n) override {
      n = 0;
      return {};
    }
    orvanet::errors::Error Write(const void*, size_t size, size_t& n) override {
      n = size;
      return {};
    }
    orvanet::errors::Error Close() override {
      ++closes;
      return {};
    }
    int& closes;
  };
  orvanet::errors::Error GetTlsCertificate(const std::string&, const std::string&, const std::string&,
                                           const std::string&, tpm::TlsCertificate&) override {
    return orvanet::errors::Error(Code::Remote, "unused");
  }
  orvanet::errors::Error OpenTPM(const std::string& path, std::unique_ptr<tpm::ReadWriteCloser>& out) override {
    ++opens;
    if (path == "absent") return orvanet::errors::Error(Code::NotExist, "stat absent: No such file or directory");
    out = std::make_unique<Stream>(closes);
    return {};
  }
  int opens = 0;
  int closes = 0;
};

}  // namespace

TEST(TpmCrypto, RecordsAreCheckedInOrderAndGetTheirDefaults) {
  auto withCerts = std::make_shared<tpm::TlsConfig>();
  withCerts->certificates.emplace_back();
  auto withCiphers = std::make_shared<tpm::TlsConfig>();
  withCiphers->cipherSuites = "ECDHE-ECDSA-AES128-GCM-SHA256";
  struct Case {
    const char* label;
    tpm::SignatureAlgorithm algorithm;
    std::string device;
    std::string file;
    uint32_t handle;
    std::shared_ptr<const tpm::TlsConfig> ext;
    std::string error;  // empty: accepted
    int opens;
  };
  const Case cases[] = {
      {"unset algorithm", tpm::SignatureAlgorithm::Unset, "tpm", "k.ctx", 0, nullptr, "", 1},
      {"PSS by handle", tpm::SignatureAlgorithm::SHA256WithRSAPSS, "tpm", "", 0x81000010, nullptr, "", 1},
      {"unknown algorithm", static_cast<tpm::SignatureAlgorithm>(9), "tpm", "k.ctx", 0, nullptr,
       "SignatureAlgorithm must be one of SHA256WithRSA, SHA256WithRSAPSS or ECDSAWithSHA256", 0},
      {"no TPM", tpm::SignatureAlgorithm::ECDSAWithSHA256, "absent", "k.ctx", 0, nullptr,
       "google: Public: Unable to Open TPM: stat absent: No such file or directory", 1},
      {"no key", tpm::SignatureAlgorithm::SHA256WithRSA, "tpm", "", 0, nullptr,
       "at most one of TpmHandle or TpmHandleFile must be specified", 1},
      {"certificates given", tpm::SignatureAlgorithm::SHA256WithRSA, "tpm", "k.ctx", 0, withCerts,
       "certificates value in ExtTLSConfig Ignored", 1},
      {"cipher suites given", tpm::SignatureAlgorithm::SHA256WithRSA, "tpm", "k.ctx", 0, withCiphers,
       "cipherSuites value in ExtTLSConfig Ignored", 1},
  };
  for (const auto& c : cases) {
    CountingTpm impl;
    tpm::TPM config;
    config.SignatureAlgorithm = c.algorithm;
    config.TpmDevice = c.device;
    config.TpmHandleFile = c.file;
    config.TpmHandle = c.handle;
    config.ExtTLSConfig = c.ext;
    config.TpmImpl = &impl;
    tpm::TPM out;
    const auto e = tpm::NewTPMCrypto(config, out);
    EXPECT_EQ(e.message(), c.error) << c.label;
    EXPECT_EQ(impl.opens, c.opens) << c.label;
    EXPECT_EQ(impl.closes, c.device == "absent" ? 0 : c.opens) << c.label << ": the TPM is closed again";
    if (c.error.empty()) {
      EXPECT_EQ(out.SignatureAlgorithm, c.algorithm == tpm::SignatureAlgorithm::Unset
                                            ? tpm::SignatureAlgorithm::SHA256WithRSA
                                            : c.algorithm)
          << c.label;
      EXPECT_EQ(out.TpmImpl, &impl) << c.label;
    }
  }
  tpm::TPM config;
  config.TpmDevice = "/dev/null";
  config.TpmHandle = 0x81000001;
  tpm::TPM out;
  ASSERT_FALSE(tpm::NewTPMCrypto(config, out));
  EXPECT_NE(dynamic_cast<tpm::TpmImpl*>(out.TpmImpl), nullptr) << "the module's own when unset";
}

TEST(TpmCrypto, TlsConfigCopiesTheOutsideSettingsAndTheCertificate) {
  orvanet_test::TempDir dir;
  const auto root = makeCert("root", true);
  const auto device = makeCert("device", false);
  write(dir.path() + "/device.crt", pem(device) + pem(root));
  auto ext = std::make_shared<tpm::TlsConfig>();
  ext->rootCAs = {root};
  ext->clientCAs = {root};
  ext->clientAuth = SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT;
  ext->serverName = "portal.example";
  ext->minVersion = TLS1_2_VERSION;
  ext->maxVersion = TLS1_3_VERSION;
  tpm::TPM key;
  key.PublicCertFile = dir.path() + "/device.crt";
  key.SignatureAlgorithm = tpm::SignatureAlgorithm::ECDSAWithSHA256;
  key.ExtTLSConfig = ext;
  const tpm::TlsConfig config = key.TLSConfig();
  ASSERT_EQ(config.certificates.size(), 1u);
  const auto& cert = config.certificates.front();
  ASSERT_EQ(cert.chain.size(), 2u);
  EXPECT_EQ(cn(cert.chain[0]), "device");
  EXPECT_EQ(cn(cert.leaf), "device");
  ASSERT_TRUE(cert.privateKey);  // the TPM's signer, made without the TPM
  EXPECT_EQ(EVP_PKEY_get_base_id(cert.privateKey.get()), EVP_PKEY_EC);
  EXPECT_EQ(cert.signatureAlgorithm, "ecdsa_secp256r1_sha256");
  EXPECT_EQ(config.rootCAs, ext->rootCAs);
  EXPECT_EQ(config.clientCAs, ext->clientCAs);
  EXPECT_EQ(config.clientAuth, ext->clientAuth);
  EXPECT_EQ(config.serverName, "portal.example");
  EXPECT_EQ(config.minVersion, TLS1_2_VERSION);
  EXPECT_EQ(config.maxVersion, TLS1_3_VERSION);

  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  ASSERT_TRUE(config.apply(ctx.get()));
  EXPECT_EQ(SSL_CTX_get_min_proto_version(ctx.get()), TLS1_2_VERSION);
  EXPECT_EQ(SSL_CTX_get_max_proto_version(ctx.get()), TLS1_3_VERSION);
  EXPECT_EQ(X509_cmp(SSL_CTX_get0_certificate(ctx.get()), device.get()), 0);

  // Without a certificate file: an empty certificate, no key.
  key.PublicCertFile.clear();
  key.ExtTLSConfig = nullptr;
  const tpm::TlsConfig bare = key.TLSConfig();
  ASSERT_EQ(bare.certificates.size(), 1u);
  EXPECT_TRUE(bare.certificates.front().chain.empty());
  EXPECT_FALSE(bare.certificates.front().privateKey);
}

TEST(TpmDevice, EmulatorStreamPassesBytesAndClosesOnce) {
  orvanet_test::TempDir dir;
  const std::string sock = dir.path() + "/tpm.sock";
  const int listener = boundSocket(sock);
  ASSERT_GE(listener, 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  std::unique_ptr<tpm::EmulatorReadWriteCloser> stream;
  ASSERT_FALSE(tpm::NewEmulatorReadWriteCloser(sock, stream));
  EXPECT_EQ(stream->path, sock);
  const int peer = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  size_t n = 0;
  ASSERT_FALSE(stream->Write("\x80\x01", 2, n));
  EXPECT_EQ(n, 2u);
  char got[2] = {};
  ASSERT_EQ(::read(peer, got, 2), 2);
  ASSERT_EQ(::write(peer, "ok", 2), 2);
  char back[2] = {};
  ASSERT_FALSE(stream->Read(back, 2, n));
  EXPECT_EQ(std::string(back, n), "ok");
  EXPECT_FALSE(stream->Close());
  EXPECT_EQ(stream->conn.fd(), -1);
  EXPECT_EQ(stream->Close().message(), "Cannot call Close when no connection is open");
  ::close(peer);
  ::close(listener);

  // Through OpenTPM the socket is one of these streams.
  std::unique_ptr<tpm::ReadWriteCloser> opened;
  EXPECT_EQ(tpm::OpenTPM(sock, opened).code(), Code::Remote) << "nobody listens any more";
}

TEST(TpmLock, AnyThreadMayReleaseTheLock) {
  // Held, as a caller that never returned would leave it; released from
  // another thread, after which a TPM operation takes it again.
  std::thread holder([] { orvanet::tpm::tpmLock().lock(); });
  holder.join();
  std::thread releaser([] { tpm::TpmUnlock(); });
  releaser.join();
  tpm::TPM key;
  key.TpmDevice = "/nonexistent/tpm";
  key.TpmHandle = 0x81000001;
  EXPECT_FALSE(key.Public());
  tpm::TpmUnlock();  // a free lock stays free
  std::string signature;
  EXPECT_EQ(key.Sign(nullptr, std::string(32, 'x'), {}, signature).message().rfind(
                "google: Public: Unable to Open TPM: ", 0),
            0u);
}

TEST(TpmFiles, BlobsThatCannotBeTpmStructuresEndTheLoad) {
  // /dev/null stands for the TPM: every case ends before a TPM command.
  orvanet_test::TempDir dir;
  const std::string big = dir.path() + "/big.hsm";
  write(big, std::string("\xff\xff", 2) + std::string(0xffff, 'k'));  // longer than any TPM2B_PRIVATE
  const std::string priv = dir.path() + "/key.hsm";
  write(priv, std::string("\x00\x04" "abcd", 6));
  const std::string notPublic = dir.path() + "/bad.pub";
  write(notPublic, std::string("\x00\x02" "zz", 4));
  struct Case {
    const char* label;
    std::string priv;
    std::string pub;
    std::string error;  // a part of the message
  };
  const Case cases[] = {
      {"private blob longer than its structure", big, notPublic, "big.hsm: blob too long"},
      {"public blob that is no public area", priv, notPublic, "bad.pub: not a TPM public area"},
      {"missing private blob", dir.path() + "/none.hsm", notPublic, "none.hsm"},
      {"missing public blob", priv, dir.path() + "/none.pub", "none.pub"},
  };
  for (const auto& c : cases) {
    tpm::TlsCertificate out;
    const auto e = tpm::TpmImpl().GetTlsCertificate("/dev/null", c.priv, c.pub, "", out);
    ASSERT_TRUE(e) << c.label;
    EXPECT_NE(e.message().find(c.error), std::string::npos) << c.label << ": " << e.message();
    EXPECT_FALSE(out.privateKey) << c.label;
  }
  struct stat info {};
  EXPECT_NE(::stat((dir.path() + "/big.ctx").c_str(), &info), 0) << "no context written";
}

TEST(TpmPublic, PublicAreasTurnIntoKeysOrSayWhyNot) {
  // A real P-256 point for the good ECC case.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> ec(EVP_EC_gen("P-256"), EVP_PKEY_free);
  BIGNUM* x = nullptr;
  BIGNUM* y = nullptr;
  ASSERT_EQ(EVP_PKEY_get_bn_param(ec.get(), "qx", &x), 1);
  ASSERT_EQ(EVP_PKEY_get_bn_param(ec.get(), "qy", &y), 1);
  TPMT_PUBLIC goodEcc{};
  goodEcc.type = TPM2_ALG_ECC;
  goodEcc.parameters.eccDetail.curveID = TPM2_ECC_NIST_P256;
  goodEcc.unique.ecc.x.size = static_cast<UINT16>(BN_bn2binpad(x, goodEcc.unique.ecc.x.buffer, 32));
  goodEcc.unique.ecc.y.size = static_cast<UINT16>(BN_bn2binpad(y, goodEcc.unique.ecc.y.buffer, 32));
  BN_free(x);
  BN_free(y);
  TPMT_PUBLIC offCurve = goodEcc;
  offCurve.unique.ecc.y.buffer[31] ^= 1;
  TPMT_PUBLIC otherCurve = goodEcc;
  otherCurve.parameters.eccDetail.curveID = TPM2_ECC_BN_P256;
  TPMT_PUBLIC rsa{};
  rsa.type = TPM2_ALG_RSA;
  rsa.unique.rsa.size = 256;
  std::memset(rsa.unique.rsa.buffer, 0xc5, 256);
  TPMT_PUBLIC emptyRsa{};
  emptyRsa.type = TPM2_ALG_RSA;
  TPMT_PUBLIC keyedHash{};
  keyedHash.type = TPM2_ALG_KEYEDHASH;
  struct Case {
    const char* label;
    const TPMT_PUBLIC& area;
    int type;  // EVP_PKEY_RSA, EVP_PKEY_EC or 0 for no key
    bool failed;
  };
  const Case cases[] = {
      {"ECC P-256", goodEcc, EVP_PKEY_EC, false},
      {"RSA", rsa, EVP_PKEY_RSA, false},
      {"another type: no key, nothing failed", keyedHash, 0, false},
      {"point off the curve", offCurve, 0, true},
      {"unknown curve", otherCurve, 0, true},
      {"RSA without modulus", emptyRsa, 0, true},
  };
  for (const auto& c : cases) {
    std::string failure;
    const auto key = tpm::publicKeyOf(c.area, failure);
    EXPECT_EQ(key ? EVP_PKEY_get_base_id(key.get()) : 0, c.type) << c.label;
    EXPECT_EQ(!failure.empty(), c.failed) << c.label << ": " << failure;
  }
}
