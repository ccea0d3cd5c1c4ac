/*
 * Checks certificateStoreImpl against real folders below a temporary directory: how it builds
 * paths and refuses names, lists files, loads key pairs, fills its CA pool and keeps TLS settings
 * up to date. OpenSSL helpers make keys and certificates at run time, write() puts them into the
 * store's folders, and the tests then read them back through the store. ForwardingOs and
 * RecordingTpm replace the system functions and the TPM where a failure or a recorded argument is
 * wanted. The trust tests go further and make real HTTPS requests, where an error from get() means
 * that the server was not trusted. The folder paths come from cs::seam::Access, so files land
 * where the store looks for them.
 */
#include "orvanet/certificatestore/certificate_store.h"
#include "../../pkg/certificatestore/certificate_store_seam.h"

#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../test_support.h"
#include "platform/devservices/stand_in.h"

#include <atomic>
#include <thread>

namespace cs = orvanet::certificatestore;
namespace fs = std::filesystem;
using orvanet::errors::Code;

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// The deleter travels with the key, so a test that leaves early through an ASSERT still frees it.
KeyPtr makeKey(bool rsa) {
  EVP_PKEY* key = rsa ? EVP_RSA_gen(2048) : EVP_EC_gen("P-256");
  return KeyPtr(key, EVP_PKEY_free);
}

// Gives a self-signed certificate as PEM text, valid for one hour from now. Texts can be joined
// with + to make a file with several certificates.
std::string certPem(EVP_PKEY* key, const char* commonName) {
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  // X.509 counts its versions from zero, so 2 stands for v3.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  // The first -1 takes the length from the terminating NUL, the second appends the entry at the
  // end of the name.
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                             0);
  // The issuer has to be in place before X509_sign, because the signature covers it. Subject and
  // issuer are the same name, as the key signs its own certificate.
  X509_set_issuer_name(cert.get(), name);
  X509_sign(cert.get(), key, EVP_sha256());
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_X509(bio.get(), cert.get());
  char* data = nullptr;
  // data points into the BIO's own buffer and is not terminated, so the text is copied by length
  // before the BIO is freed on return.
  const long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(n));
}

// No cipher is passed in either branch, so the key is written unencrypted. The traditional form
// depends on the key type, while the other form is PKCS #8 for both.
std::string keyPem(EVP_PKEY* key, bool traditional) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  if (traditional) {
    PEM_write_bio_PrivateKey_traditional(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  } else {
    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  }
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(n));
}

// Creates the parent folders first, so a test can write into a subfolder that is not there yet.
// The stream is a temporary and closes at the end of its statement, so the content can be read
// once this returns.
void write(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Keeps the permission bits and drops the file type. info starts zeroed, so a path that cannot be
// examined gives 0 and fails a comparison with 0700.
mode_t modeOf(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// The real functions, except that folders may be left uncreated and the
// information of one path may fail with EACCES.
struct ForwardingOs : orvanet::utils::OsFunctions {
  const orvanet::utils::OsFunctions& os = orvanet::utils::Os();
  // When false, MkdirAll reports success without touching the disk, so a store can be built on a
  // path that does not exist.
  bool mkdir = true;
  // Compared as a whole with the path asked for, so files below a refused folder still answer
  // normally.
  std::string statRefused;
  std::string ExpandEnv(const std::string& t) const override { return os.ExpandEnv(t); }
  std::string Getenv(const std::string& n) const override { return os.Getenv(n); }
  bool IsNotExist(const orvanet::errors::Error& e) const override { return os.IsNotExist(e); }
  orvanet::errors::Error MkdirAll(const std::string& p, mode_t m) const override {
    return mkdir ? os.MkdirAll(p, m) : orvanet::errors::Error();
  }
  orvanet::errors::Error OpenFile(const std::string& p, int f, mode_t m, orvanet::utils::File& o) const override {
    return os.OpenFile(p, f, m, o);
  }
  orvanet::errors::Error ReadFile(const std::string& p, std::string& c) const override { return os.ReadFile(p, c); }
  orvanet::errors::Error Remove(const std::string& p) const override { return os.Remove(p); }
  orvanet::errors::Error RemoveAll(const std::string& p) const override { return os.RemoveAll(p); }
  orvanet::errors::Error Stat(const std::string& p, struct stat& i) const override {
    // Io with EACCES, not NotExist: the folder is there but may not be examined.
    if (p == statRefused) return orvanet::errors::Error(Code::Io, "stat " + p + ": Permission denied", EACCES);
    return os.Stat(p, i);
  }
  orvanet::errors::Error UpdateToken(std::string& t) const override { return os.UpdateToken(t); }
  orvanet::errors::Error WriteFile(const std::string& p, const std::string& d, mode_t m) const override {
    return os.WriteFile(p, d, m);
  }
};

struct CertificateStore : ::testing::Test {
  // Declared before sut, so the store is destroyed while its folder object still exists.
  orvanet_test::TempDir dir;
  std::unique_ptr<cs::certificateStoreImpl> sut;
  // The doubled and the trailing slash are deliberate input: the tests expect paths below "/store"
  // with single slashes.
  void SetUp() override { sut = std::make_unique<cs::certificateStoreImpl>(dir.path() + "//store/", orvanet::utils::Os()); }
};

}  // namespace

// The unset variable expands to nothing, so "$ORVANET_UNSET_COMMON/certs" becomes "/certs" and the
// folders hang directly below the root.
TEST(CertificateStorePaths, UnsetVariableInBasePathLeavesTheRoot) {
  ::unsetenv("ORVANET_UNSET_COMMON");
  ForwardingOs noMkdir;
  // Without this the constructor would try to create folders in the root of the machine that runs
  // the test.
  noMkdir.mkdir = false;
  const cs::certificateStoreImpl store("$ORVANET_UNSET_COMMON/certs", noMkdir);
  EXPECT_EQ(cs::seam::Access::pathCACerts(store), "/certs/ca");
  EXPECT_EQ(cs::seam::Access::pathCertStore(store), "/certs/own/certs");
  EXPECT_EQ(cs::seam::Access::pathKeyStore(store), "/certs/own/private");
}

// The private key folder must have exactly mode 0700. For the certificate folder just the owner's
// bits are compared, so its group and other bits are free to differ.
TEST_F(CertificateStore, FoldersAreCreatedPrivateKeysClosed) {
  EXPECT_EQ(cs::seam::Access::pathCACerts(*sut), dir.path() + "/store/ca");
  EXPECT_TRUE(fs::is_directory(cs::seam::Access::pathCACerts(*sut)));
  EXPECT_EQ(modeOf(cs::seam::Access::pathKeyStore(*sut)), 0700u);
  EXPECT_EQ(modeOf(cs::seam::Access::pathCertStore(*sut)) & 0700, 0700u);
}

// A name must be a plain file name: a refused one gives an empty path instead of one outside the
// folder. "..x" passes because two leading dots are harmful only when they are the whole name.
TEST_F(CertificateStore, NameRule) {
  const std::string base = dir.path() + "/store/own/certs/";
  // The name with the NUL is built with an explicit length of 3. From a plain literal the string
  // would end at the NUL and become the valid name "a".
  const std::pair<std::string, std::string> cases[] = {
      {"device.crt", base + "device.crt"}, {"", ""}, {".", ""}, {"..", ""},
      {"../private/device.key", ""},      {"a/b", ""}, {std::string("a\0b", 3), ""}, {"..x", base + "..x"},
  };
  for (const auto& [name, path] : cases) EXPECT_EQ(sut->GetPathOfClientCertificate(name), path) << name;
  EXPECT_EQ(sut->GetPathOfCaCertificate("r.pem"), dir.path() + "/store/ca/r.pem");
  EXPECT_EQ(sut->GetPathOfClientPrivatekey("k"), dir.path() + "/store/own/private/k");
}

// In the first case "./" disappears and "c/.." cancels out, which leaves /a/b/d. Above the root
// there is nothing to climb to, so "/../a" is "/a", while a relative path keeps the ".." it cannot
// resolve: "a/../../b" uses up a and leaves "../b".
TEST(CleanPath, FoldsSlashesAndResolvesDots) {
  EXPECT_EQ(cs::CleanPath("//a//b/./c/../d/"), "/a/b/d");
  EXPECT_EQ(cs::CleanPath("/../a"), "/a");
  EXPECT_EQ(cs::CleanPath("a/../../b"), "../b");
  EXPECT_EQ(cs::CleanPath("./"), ".");
}

// The files are written as z, a, m/b and expected as a, b, z, so the order comes from the listing
// and not from creation. Entries are bare file names: b.pem appears without its folder m.
TEST_F(CertificateStore, ListingWalksSubfoldersInOrder) {
  write(cs::seam::Access::pathCACerts(*sut) + "/z.pem", "x");
  write(cs::seam::Access::pathCACerts(*sut) + "/a.pem", "x");
  write(cs::seam::Access::pathCACerts(*sut) + "/m/b.pem", "x");
  std::vector<std::string> names;
  ASSERT_FALSE(sut->GetAllCaCertificates(names));
  EXPECT_EQ(names, (std::vector<std::string>{"a.pem", "b.pem", "z.pem"}));
  // names still holds the three CA names here. The empty result shows that a listing replaces the
  // content of the vector and does not append to it.
  ASSERT_FALSE(sut->GetAllClientCertificates(names));
  EXPECT_TRUE(names.empty());

  // An empty folder is a successful empty listing, but a folder that is gone is an error with its
  // own code.
  fs::remove_all(cs::seam::Access::pathKeyStore(*sut));
  const auto e = sut->GetAllClientPrivatekeys(names);
  EXPECT_EQ(e.code(), Code::NotExist);
}

// Runs RSA and EC keys through both PEM layouts, each with a certificate file of two certificates.
TEST_F(CertificateStore, PemKeyPairsInEveryKeyFormat) {
  struct Case {
    const char* label;
    bool rsa;
    bool traditional;  // PKCS #1 for RSA, SEC 1 for EC; else PKCS #8
    const char* marker;
  };
  const Case cases[] = {
      {"rsa-pkcs1", true, true, "BEGIN RSA PRIVATE KEY"},
      {"rsa-pkcs8", true, false, "BEGIN PRIVATE KEY"},
      {"ec-sec1", false, true, "BEGIN EC PRIVATE KEY"},
      {"ec-pkcs8", false, false, "BEGIN PRIVATE KEY"},
  };
  auto ca = makeKey(false);
  const std::string caPem = certPem(ca.get(), "chain");
  for (const auto& c : cases) {
    auto key = makeKey(c.rsa);
    const std::string pem = keyPem(key.get(), c.traditional);
    // Guards the test itself: without the expected header line, two cases could test the same
    // format unnoticed.
    ASSERT_NE(pem.find(c.marker), std::string::npos) << c.label;
    write(cs::seam::Access::pathKeyStore(*sut) + "/" + c.label + ".key", pem);
    // The key's own certificate comes first and has to stay chain[0]. The second one did not sign
    // it, as both are self-signed, so loading must not depend on a valid link between them.
    write(cs::seam::Access::pathCertStore(*sut) + "/" + c.label + ".crt", certPem(key.get(), c.label) + caPem);
    cs::TlsCertificate out;
    const auto e = sut->GetTlsCertificate(std::string(c.label) + ".key", std::string(c.label) + ".crt", out);
    ASSERT_FALSE(e) << c.label << ": " << e.message();
    ASSERT_EQ(out.chain.size(), 2u) << c.label;
    // EVP_PKEY_eq gives 1 for equal keys, 0 for different ones and a negative value when they
    // cannot be compared, so the result is compared with 1 and not just taken as true.
    EXPECT_EQ(EVP_PKEY_eq(X509_get0_pubkey(out.chain[0].get()), key.get()), 1) << c.label;
    EXPECT_EQ(EVP_PKEY_eq(out.privateKey.get(), key.get()), 1) << c.label;
  }
}

// Every row pairs a key name with a certificate name and expects a code plus a piece of the
// message that tells the cause.
TEST_F(CertificateStore, BadKeyPairsAreRefusedClearly) {
  auto key = makeKey(false);
  auto other = makeKey(false);
  write(cs::seam::Access::pathCertStore(*sut) + "/device.crt", certPem(key.get(), "device"));
  write(cs::seam::Access::pathKeyStore(*sut) + "/device.key", keyPem(key.get(), false));
  write(cs::seam::Access::pathKeyStore(*sut) + "/other.key", keyPem(other.get(), false));
  // A well-formed PEM file of the wrong kind: it holds a key where a certificate is looked for.
  write(cs::seam::Access::pathCertStore(*sut) + "/nocert.crt", keyPem(key.get(), false));
  write(cs::seam::Access::pathKeyStore(*sut) + "/garbage.key", "not a key");
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  // With a cipher and no callback, OpenSSL takes the last argument as the passphrase. The store is
  // expected to report such a key like a file without a key.
  PEM_write_bio_PrivateKey(bio.get(), key.get(), EVP_aes_128_cbc(), nullptr, 0, nullptr,
                           const_cast<char*>("secret"));
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio.get(), &data);
  write(cs::seam::Access::pathKeyStore(*sut) + "/encrypted.key", std::string(data, static_cast<size_t>(n)));

  struct Case {
    const char* key;
    const char* cert;
    Code code;
    const char* text;
  };
  // The .hsm row takes another way than the .key rows: it is answered by the TPM side, so the
  // message names the socket and not the key file.
  const Case cases[] = {
      {"other.key", "device.crt", Code::BadContent, "does not match"},
      {"device.key", "nocert.crt", Code::BadContent, "no certificate"},
      {"garbage.key", "device.crt", Code::BadContent, "no private key"},
      {"encrypted.key", "device.crt", Code::BadContent, "no private key"},
      {"missing.key", "device.crt", Code::NotExist, ""},
      {"../device.key", "device.crt", Code::Invalid, "invalid private key name"},
      {"device.key", "", Code::Invalid, "invalid certificate name"},
      {"device.hsm", "device.crt", Code::NotExist, "tpm2-socket/tpm2.sock"},
  };
  for (const auto& c : cases) {
    cs::TlsCertificate out;
    const auto e = sut->GetTlsCertificate(c.key, c.cert, out);
    EXPECT_EQ(e.code(), c.code) << c.key << " " << c.cert << ": " << e.message();
    EXPECT_NE(e.message().find(c.text), std::string::npos) << e.message();
    // Holds for the mismatch row too, where the key file itself is readable: a refused pair leaves
    // no key behind in out.
    EXPECT_FALSE(out.privateKey);
  }
}

// Four files give a pool of two certificates. The three unusable files are each named on standard
// output and do not stop the others from being loaded.
TEST_F(CertificateStore, CaPoolTakesPemAndSkipsEveryOtherFile) {
  auto a = makeKey(false);
  auto b = makeKey(false);
  auto c = makeKey(false);
  write(cs::seam::Access::pathCACerts(*sut) + "/two.pem", certPem(a.get(), "a") + certPem(b.get(), "b"));
  {
    const std::string pem = certPem(c.get(), "c");
    // The BIO reads straight from pem without copying, so pem has to outlive it.
    std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    X509* cert = PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr);
    // A null pointer makes i2d_X509 allocate the buffer itself. The caller then owns it and
    // releases it with OPENSSL_free.
    unsigned char* der = nullptr;
    const int n = i2d_X509(cert, &der);
    write(cs::seam::Access::pathCACerts(*sut) + "/c.der", std::string(reinterpret_cast<char*>(der), static_cast<size_t>(n)));
    OPENSSL_free(der);
    X509_free(cert);
  }
  // The frame lines are right but the body is no certificate, so the file fails at decoding and
  // not at the search for a header.
  write(cs::seam::Access::pathCACerts(*sut) + "/junk.pem", "-----BEGIN CERTIFICATE-----\nnope\n-----END CERTIFICATE-----\n");
  write(cs::seam::Access::pathCACerts(*sut) + "/key.pem", keyPem(a.get(), false));
  testing::internal::CaptureStdout();
  const auto pool = sut->getCaCertPool();
  // Fetched before the first ASSERT, so a failing test does not leave standard output captured.
  const std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(pool);
  // Both certificates of two.pem; a DER file is no PEM certificate.
  EXPECT_EQ(pool->size(), 2u);
  for (const char* name : {"c.der", "junk.pem", "key.pem"}) {
    EXPECT_NE(printed.find(std::string("Cannot use ca certificate ") + name + " for validation\n"), std::string::npos)
        << printed;
  }
}

// The two results mean different things to a caller: an empty pool trusts nobody, while a null
// pool sets no anchors of its own.
TEST_F(CertificateStore, CaPoolEmptyFolderIsEmptyMissingFolderIsNone) {
  auto pool = sut->getCaCertPool();
  ASSERT_TRUE(pool);
  EXPECT_TRUE(pool->empty());
  fs::remove_all(cs::seam::Access::pathCACerts(*sut));
  EXPECT_FALSE(sut->getCaCertPool());
}

TEST(CertificateStorePool, UnlistableCaFolderGivesNoPoolUnreadableOneAnEmptyPool) {
  orvanet_test::TempDir dir;
  // The store works with this very object, so changing statRefused later changes what the store
  // sees. It is declared first and so outlives the store.
  ForwardingOs os;
  const cs::certificateStoreImpl store(dir.path(), os);
  auto a = makeKey(false);
  write(cs::seam::Access::pathCACerts(store) + "/a.pem", certPem(a.get(), "a"));
  // The starting point: the folder gives one certificate, so the results below come from the
  // refusals alone.
  ASSERT_EQ(store.getCaCertPool()->size(), 1u);
  // A folder that cannot be listed: no pool, the system's anchors apply.
  os.statRefused = cs::seam::Access::pathCACerts(store);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(store.getCaCertPool());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cannot get ca certificates\n");
  os.statRefused.clear();
  // A folder that cannot be read adds no names: an empty pool.
  if (::geteuid() != 0) {
    // Runs for ordinary users, because root may read a folder whatever its mode bits say.
    fs::permissions(cs::seam::Access::pathCACerts(store), fs::perms::none);
    const auto pool = store.getCaCertPool();
    // Restored before the ASSERT, so the folder is accessible again even if the check fails and
    // the test returns early.
    fs::permissions(cs::seam::Access::pathCACerts(store), fs::perms::owner_all);
    ASSERT_TRUE(pool);
    EXPECT_TRUE(pool->empty());
  }
}

namespace {

// An HTTPS stand-in without routes: any answer means the handshake passed.
struct TrustFixture : ::testing::Test {
  orvanet_test::TempDir dir;
  // server is given a raw pointer to this object, so ca is declared before it and destroyed after
  // it.
  std::unique_ptr<platform::devservices::TestCa> ca;
  std::unique_ptr<platform::devservices::StandIn> server;
  std::unique_ptr<cs::certificateStoreImpl> store;
  void SetUp() override {
    ca = std::make_unique<platform::devservices::TestCa>(dir.path());
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use server and
    // store without checking them.
    ASSERT_TRUE(ca->ok());
    server = std::make_unique<platform::devservices::StandIn>(platform::devservices::StandIn::Security::Https,
                                                              ca.get(), "trust");
    ASSERT_TRUE(server->start());
    store = std::make_unique<cs::certificateStoreImpl>(dir.path() + "/store", orvanet::utils::Os());
  }
  // Reads the reverse of what one may expect: a set error converts to true, so
  // EXPECT_TRUE(get(tls)) means the request failed and EXPECT_FALSE means the server was trusted.
  // The client is local, so the next call starts with a new one.
  orvanet::openapi::Error get(const std::shared_ptr<orvanet::openapi::TlsSettings>& tls) {
    orvanet::openapi::HttpClientOptions options;
    options.tls = tls;
    options.connectTimeout = std::chrono::milliseconds(2000);
    orvanet::openapi::StandardHttpClient client(options);
    orvanet::openapi::HttpRequest request;
    request.method = "GET";
    std::string error;
    orvanet::openapi::Url::parse(server->origin() + "/x", request.url, error);
    orvanet::openapi::HttpResponse response;
    std::string body;
    return client.Do(request, response, body);
  }
  // Changes the folder and nothing else. A second call without removing the file first would
  // throw, because copy_file does not overwrite by default.
  void addCa() { fs::copy_file(ca->caFile(), cs::seam::Access::pathCACerts(*store) + "/test-ca.pem"); }
};

}  // namespace

TEST_F(TrustFixture, EmptyCaFolderTrustsNoServerAndAChangeReachesEarlierConfigs) {
  auto tls = std::make_shared<orvanet::openapi::TlsSettings>();
  // Gives tls its trustAnchors and makes it known to the store, so that updateTlsConfigs can reach
  // it later.
  store->AddTlsConfig(tls);
  ASSERT_TRUE(tls->trustAnchors);
  EXPECT_TRUE(get(tls)) << "an empty CA folder must trust no server";

  addCa();
  EXPECT_TRUE(get(tls)) << "anchors change only through the store";
  // Reads the folder again and passes the result to the settings added before. tls itself is not
  // replaced, yet the next request succeeds.
  store->updateTlsConfigs();
  // The second get() runs just when the check fails, to fetch the text for the report.
  EXPECT_FALSE(get(tls)) << get(tls).message();

  fs::remove(cs::seam::Access::pathCACerts(*store) + "/test-ca.pem");
  // The same call withdraws trust: with the file gone the pool is empty again.
  store->updateTlsConfigs();
  EXPECT_TRUE(get(tls));
}

TEST_F(TrustFixture, WatcherRefreshesTrustOnAFolderChange) {
  auto tls = std::make_shared<orvanet::openapi::TlsSettings>();
  store->AddTlsConfig(tls);
  // Atomic because the watcher's callback may count on another thread while the test reads.
  std::atomic<int> syncs{0};
  // Has to run before addCa(), as a watcher reports changes made after it started.
  ASSERT_TRUE(cs::seam::Access::watchCaFolder(*store, [&] { ++syncs; }));
  addCa();
  bool trusted = false;
  // Waits at most about two seconds, 200 rounds of 10 ms, and stops as soon as the certificate has
  // arrived.
  for (int i = 0; i < 200 && !trusted; ++i) {
    // get() can be without a pool. value_or turns that into an empty one, which counts as not
    // trusted yet.
    trusted = tls->trustAnchors->get().value_or(orvanet::openapi::TrustAnchors::Pool{}).size() == 1;
    if (!trusted) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(trusted);
  EXPECT_FALSE(get(tls));
  // Copying one file can raise more than one event, so the exact number is left open.
  EXPECT_GE(syncs.load(), 1);
  cs::seam::Access::stopWatcher(*store);
  // A second stop has to be harmless.
  cs::seam::Access::stopWatcher(*store);
}

// The folder is really absent because mkdir is off. initCaWatcher must then return false, and the
// store stays usable without a watcher.
TEST(CertificateStoreWatcher, MissingFolderRunsWithoutWatcher) {
  ForwardingOs noMkdir;
  noMkdir.mkdir = false;
  orvanet_test::TempDir dir;
  cs::certificateStoreImpl store(dir.path() + "/absent", noMkdir);
  EXPECT_FALSE(store.initCaWatcher());
}

namespace {

struct RecordingTpm : orvanet::tpm::Tpm {
  // The arguments of the latest call, kept so that a test can compare the paths the store passed
  // on.
  std::string device, privateBlob, publicBlob, cert;
  bool loads = false;  // answers with a certificate without chain
  orvanet::errors::Error GetTlsCertificate(const std::string& d, const std::string& priv, const std::string& pub,
                                           const std::string& c, orvanet::tpm::TlsCertificate& out) override {
    device = d;
    privateBlob = priv;
    publicBlob = pub;
    cert = c;
    if (loads) {
      // Success with an empty result: neither chain nor key is filled in.
      out = orvanet::tpm::TlsCertificate();
      return {};
    }
    return orvanet::errors::Error(Code::Remote, "no TPM here");
  }
  orvanet::errors::Error OpenTPM(const std::string&, std::unique_ptr<orvanet::tpm::ReadWriteCloser>&) override {
    return orvanet::errors::Error(Code::Remote, "no TPM here");
  }
};

}  // namespace

// A key name ending in .hsm is passed to the TPM as three file paths and a socket path, and the
// TPM's error comes back with its text unchanged.
TEST(CertificateStoreTpm, HsmKeysGoToTheTpmWithTheirPublicBlob) {
  orvanet_test::TempDir dir;
  ::setenv("SNAP_DATA", (dir.path() + "/data").c_str(), 1);
  RecordingTpm tpm;
  auto wrapper = std::make_shared<cs::tpmWrapperImpl>(tpm, orvanet::utils::Os());
  cs::certificateStoreImpl store(dir.path() + "/store", orvanet::utils::Os(), wrapper);
  cs::TlsCertificate out;
  const auto e = store.GetTlsCertificate("device.hsm", "device.crt", out);
  EXPECT_EQ(e.message(), "no TPM here");
  // The socket lies below SNAP_DATA, which was set above, before the wrapper was built.
  EXPECT_EQ(tpm.device, dir.path() + "/data/tpm2-socket/tpm2.sock");
  EXPECT_EQ(tpm.privateBlob, cs::seam::Access::pathKeyStore(store) + "/device.hsm");
  EXPECT_EQ(tpm.publicBlob, cs::seam::Access::pathKeyStore(store) + "/device.pub");
  EXPECT_EQ(tpm.cert, cs::seam::Access::pathCertStore(store) + "/device.crt");
  // The public blob of device.hsm is device.pub. A path without the hsm ending gets pub appended
  // as it stands.
  EXPECT_EQ(cs::seam::Access::publicBlobPath("/k/key"), "/k/keypub");

  // A PEM key never touches the TPM.
  tpm.device.clear();
  // The files do not exist and the returned error is ignored on purpose: what counts is that
  // tpm.device stays empty.
  store.GetTlsCertificate("device.key", "device.crt", out);
  EXPECT_TRUE(tpm.device.empty());
}

// A TPM key whose certificate file holds no certificate loads without a
// chain and without an error; only the handshake that uses it fails.
TEST(CertificateStoreTpm, KeyWithoutCertificatesIsNoError) {
  orvanet_test::TempDir dir;
  ::setenv("SNAP_DATA", (dir.path() + "/data").c_str(), 1);
  RecordingTpm tpm;
  tpm.loads = true;
  auto wrapper = std::make_shared<cs::tpmWrapperImpl>(tpm, orvanet::utils::Os());
  cs::certificateStoreImpl store(dir.path() + "/store", orvanet::utils::Os(), wrapper);
  cs::TlsCertificate out;
  // A leftover value that has to vanish, which shows that out is overwritten as a whole.
  out.signatureAlgorithm = "stale";
  EXPECT_FALSE(store.GetTlsCertificate("device.hsm", "missing.crt", out));
  EXPECT_TRUE(out.chain.empty());
  EXPECT_FALSE(out.privateKey);
  EXPECT_TRUE(out.signatureAlgorithm.empty());
}
