#include "orvanet/tpm/tpm.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>

#include "../test_support.h"

namespace tpm = orvanet::tpm;
using orvanet::errors::Code;

namespace {

// A certificate with the given name, a CA or an end-entity one.
std::shared_ptr<X509> makeCert(const char* commonName, bool ca) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  X509_set_version(cert, 2);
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
  X509_EXTENSION* ext =
      X509V3_EXT_conf_nid(nullptr, &ctx, NID_basic_constraints, ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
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

}  // namespace

TEST(TpmChain, CaCertificatesGoLastAndTheLastEndEntityLeads) {
  orvanet_test::TempDir dir;
  const auto root = makeCert("root", true);
  const auto sub = makeCert("sub", true);
  const auto first = makeCert("first", false);
  const auto device = makeCert("device", false);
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
  orvanet::utils::File file;
  auto e = tpm::OpenTPM(dir.path() + "/file", file);
  EXPECT_EQ(e.message(), "unsupported TPM file mode -rw-r-----");

  // A socket nobody listens on any more: the connection error.
  const std::string sock = dir.path() + "/tpm.sock";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
  e = tpm::OpenTPM(sock, file);
  EXPECT_EQ(e.code(), Code::Remote) << e.message();

  EXPECT_FALSE(tpm::OpenTPM("/dev/null", file)) << "a character device is opened";
  tpm::TlsCertificate none;
  e = tpm::TpmImpl().GetTlsCertificate("/dev/null", dir.path() + "/missing.hsm", dir.path() + "/missing.pub", "", none);
  EXPECT_TRUE(e);
}
