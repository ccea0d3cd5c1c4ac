// TPM-held keys against a software TPM started per test on a UNIX socket in
// the test's folder: key blobs made under the storage root keys, loaded,
// signing, and a TLS handshake with the portal stand-in that checks the
// client certificate.

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <tss2/tss2_esys.h>
#include <tss2/tss2_mu.h>
#include <tss2/tss2_sys.h>
#include <tss2/tss2_tctildr.h>
#include <unistd.h>

#include <openssl/pem.h>
#include <openssl/sha.h>

#include <fstream>

#include "../../tpm/tss.h"
#include "orvanet/tpm/tpm.h"
#include "tunnel_fixture.h"

using namespace orvanet_test;
namespace tpm = orvanet::tpm;

namespace {

class SoftwareTpm : public TunnelFixture {
 protected:
  void SetUp() override {
    ::setenv("TSS2_LOG", "all+NONE", 0);  // the expected misses of the root-key look-up stay quiet
    TunnelFixture::SetUp();
    socket = dir.path() + "/tpm.sock";
    ::mkdir((dir.path() + "/tpmstate").c_str(), 0700);
    pid = ::fork();
    if (pid == 0) {
      const std::string state = "dir=" + dir.path() + "/tpmstate";
      const std::string server = "type=unixio,path=" + socket;
      const std::string ctrl = "type=unixio,path=" + socket + ".ctrl";
      const int quiet = ::open("/dev/null", O_WRONLY);
      ::dup2(quiet, 1);
      ::dup2(quiet, 2);
      ::execlp("swtpm", "swtpm", "socket", "--tpm2", "--tpmstate", state.c_str(), "--server", server.c_str(), "--ctrl",
               ctrl.c_str(), "--flags", "not-need-init,startup-clear", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    // The socket's file exists from its bind on; swtpm serves once both
    // sockets take a connection.
    const auto accepts = [](const std::string& path) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (fd < 0) return false;
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
      const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
      ::close(fd);
      return ok;
    };
    bool up = false;
    for (int i = 0; i < 300 && !up; ++i) {
      up = accepts(socket + ".ctrl") && accepts(socket);
      if (!up) std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(up) << "swtpm did not start";
  }
  void TearDown() override {
    TunnelFixture::TearDown();
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }

  // A signing key under the storage root key at `parentHandle`, written as
  // "<name>.hsm" and "<name>.pub".
  void makeKey(const std::string& name, bool rsa, TPM2_HANDLE parentHandle, bool parentRsa) {
    makeKeyOfType(name, rsa ? TPM2_ALG_RSA : TPM2_ALG_ECC, parentHandle, parentRsa);
  }
  void makeKeyOfType(const std::string& name, TPMI_ALG_PUBLIC type, TPM2_HANDLE parentHandle, bool parentRsa) {
    TSS2_TCTI_CONTEXT* tcti = nullptr;
    ASSERT_EQ(Tss2_TctiLdr_Initialize(("swtpm:path=" + socket).c_str(), &tcti), TSS2_RC_SUCCESS);
    ESYS_CONTEXT* esys = nullptr;
    ASSERT_EQ(Esys_Initialize(&esys, tcti, nullptr), TSS2_RC_SUCCESS);
    uint32_t parent = 0;
    ASSERT_FALSE(tpm::ensureParent(esys, parentHandle, parentRsa, parent));
    TPM2B_PUBLIC in{};
    in.publicArea.nameAlg = TPM2_ALG_SHA256;
    in.publicArea.objectAttributes = TPMA_OBJECT_FIXEDTPM | TPMA_OBJECT_FIXEDPARENT |
                                     TPMA_OBJECT_SENSITIVEDATAORIGIN | TPMA_OBJECT_USERWITHAUTH | TPMA_OBJECT_SIGN_ENCRYPT;
    if (type == TPM2_ALG_KEYEDHASH) {
      in.publicArea.type = TPM2_ALG_KEYEDHASH;
      in.publicArea.parameters.keyedHashDetail.scheme.scheme = TPM2_ALG_HMAC;
      in.publicArea.parameters.keyedHashDetail.scheme.details.hmac.hashAlg = TPM2_ALG_SHA256;
    } else if (type == TPM2_ALG_RSA) {
      in.publicArea.type = TPM2_ALG_RSA;
      in.publicArea.parameters.rsaDetail.symmetric.algorithm = TPM2_ALG_NULL;
      in.publicArea.parameters.rsaDetail.scheme.scheme = TPM2_ALG_NULL;
      in.publicArea.parameters.rsaDetail.keyBits = 2048;
    } else {
      in.publicArea.type = TPM2_ALG_ECC;
      in.publicArea.parameters.eccDetail.symmetric.algorithm = TPM2_ALG_NULL;
      in.publicArea.parameters.eccDetail.scheme.scheme = TPM2_ALG_NULL;
      in.publicArea.parameters.eccDetail.curveID = TPM2_ECC_NIST_P256;
      in.publicArea.parameters.eccDetail.kdf.scheme = TPM2_ALG_NULL;
    }
    TPM2B_SENSITIVE_CREATE sensitive{};
    TPM2B_DATA outside{};
    TPML_PCR_SELECTION pcrs{};
    TPM2B_PRIVATE* priv = nullptr;
    TPM2B_PUBLIC* pub = nullptr;
    ASSERT_EQ(Esys_Create(esys, parent, ESYS_TR_PASSWORD, ESYS_TR_NONE, ESYS_TR_NONE, &sensitive, &in, &outside, &pcrs,
                          &priv, &pub, nullptr, nullptr, nullptr),
              TSS2_RC_SUCCESS);
    auto save = [](const std::string& path, auto* blob, auto marshal) {
      std::string bytes(4096, '\0');
      size_t offset = 0;
      ASSERT_EQ(marshal(blob, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), &offset), TSS2_RC_SUCCESS);
      bytes.resize(offset);
      std::ofstream(path, std::ios::binary) << bytes;
    };
    save(dir.path() + "/" + name + ".hsm", priv, Tss2_MU_TPM2B_PRIVATE_Marshal);
    save(dir.path() + "/" + name + ".pub", pub, Tss2_MU_TPM2B_PUBLIC_Marshal);
    Esys_Free(priv);
    Esys_Free(pub);
    Esys_Finalize(&esys);
    Tss2_TctiLdr_Finalize(&tcti);
  }

  // The record of a key whose context GetTlsCertificate saved.
  tpm::TPM record(const std::string& name, tpm::SignatureAlgorithm algorithm) {
    tpm::TPM config;
    config.TpmDevice = socket;
    config.TpmHandleFile = dir.path() + "/" + name + ".ctx";
    config.SignatureAlgorithm = algorithm;
    tpm::TPM out;
    const auto e = tpm::NewTPMCrypto(config, out);
    EXPECT_FALSE(e) << e.message();
    return out;
  }

  // Loads the key without a certificate, has the test CA certify the public
  // key the TPM reports, loads it again with the chain.
  void load(const std::string& name, tpm::TlsCertificate& out) {
    const std::string priv = dir.path() + "/" + name + ".hsm";
    const std::string pub = dir.path() + "/" + name + ".pub";
    tpm::TlsCertificate bare;
    auto e = tpm::TpmImpl().GetTlsCertificate(socket, priv, pub, "", bare);
    ASSERT_FALSE(e) << e.message();
    EXPECT_TRUE(bare.chain.empty());
    EXPECT_FALSE(bare.privateKey);  // an empty certificate carries no key
    const auto key = record(name, tpm::SignatureAlgorithm::SHA256WithRSA).Public();
    ASSERT_TRUE(key);
    std::string certFile;
    ASSERT_TRUE(ca->issueClientForKey(name, "urn:" + name, key.get(), certFile));
    e = tpm::TpmImpl().GetTlsCertificate(socket, priv, pub, certFile, out);
    ASSERT_FALSE(e) << e.message();
    ASSERT_EQ(out.chain.size(), 1u);
    ASSERT_TRUE(out.privateKey);
  }

  // The record of a loaded key with another algorithm, its certificate file
  // holding the certificate the CA issued for it.
  tpm::TPM certifiedRecord(const std::string& name, tpm::SignatureAlgorithm algorithm) {
    tpm::TlsCertificate loaded;
    load(name, loaded);
    tpm::TPM key = record(name, algorithm);
    key.PublicCertFile = dir.path() + "/" + name + "-leaf.pem";
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(key.PublicCertFile.c_str(), "w"), BIO_free);
    EXPECT_TRUE(bio);
    if (bio && !loaded.chain.empty()) PEM_write_bio_X509(bio.get(), loaded.chain.front().get());
    return key;
  }

  void handshake(const tpm::TlsCertificate& key, const std::string& commonName) {
    auto tls = std::make_shared<orvanet::openapi::TlsSettings>(*portalTls);
    tls->certificate = key.chain.front();
    tls->chain.clear();
    tls->privateKey = key.privateKey;
    const std::string scheme = key.signatureAlgorithm;
    tls->configure = [scheme](SSL_CTX* ctx) { return tpm::restrictToKeyScheme(ctx, scheme); };
    client.TLSClientConfig = tls;
    startConnected();
    EXPECT_EQ(portal->lastClientCommonName(), commonName);
    Answer a;
    ASSERT_TRUE(get(1, "/echo", a));
  }

  std::string socket;
  pid_t pid = -1;
};

bool signsAndVerifies(EVP_PKEY* key) {
  const std::string data = "handshake transcript";
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char sig[512];
  size_t length = sizeof sig;
  if (EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
      EVP_DigestSign(ctx.get(), sig, &length, reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) {
    return false;
  }
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> v(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  return EVP_DigestVerifyInit(v.get(), nullptr, EVP_sha256(), nullptr, key) == 1 &&
         EVP_DigestVerify(v.get(), sig, length, reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

std::string sha256(const std::string& data) {
  unsigned char out[32];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), out);
  return std::string(reinterpret_cast<char*>(out), sizeof out);
}

// Verifies a raw signature over a SHA-256 digest with the given padding.
bool verifies(EVP_PKEY* key, const std::string& digest, const std::string& signature, int padding) {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key, nullptr), EVP_PKEY_CTX_free);
  if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) != 1) {
    return false;
  }
  if (padding != 0) {
    if (EVP_PKEY_CTX_set_rsa_padding(ctx.get(), padding) != 1) return false;
    if (padding == RSA_PKCS1_PSS_PADDING && EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx.get(), RSA_PSS_SALTLEN_AUTO) != 1) {
      return false;
    }
  }
  return EVP_PKEY_verify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                         reinterpret_cast<const unsigned char*>(digest.data()), digest.size()) == 1;
}

}  // namespace

TEST_F(SoftwareTpm, SignUsesTheSchemeOfTheAlgorithmWhateverHashIsAsked) {
  makeKey("rsa", true, 0x81000001, true);
  makeKey("ecc", false, 0x81000001, true);
  tpm::TlsCertificate unused;
  for (const char* name : {"rsa", "ecc"}) {
    ASSERT_FALSE(tpm::TpmImpl().GetTlsCertificate(socket, dir.path() + "/" + name + ".hsm",
                                                  dir.path() + "/" + name + ".pub", "", unused));
  }
  const std::string digest = sha256("handshake transcript");
  struct Case {
    const char* key;
    tpm::SignatureAlgorithm algorithm;
    int padding;  // 0: ECDSA, the DER sequence of r and s
  };
  const Case cases[] = {
      {"rsa", tpm::SignatureAlgorithm::SHA256WithRSA, RSA_PKCS1_PADDING},
      {"rsa", tpm::SignatureAlgorithm::SHA256WithRSAPSS, RSA_PKCS1_PSS_PADDING},
      {"ecc", tpm::SignatureAlgorithm::ECDSAWithSHA256, 0},
  };
  for (const auto& c : cases) {
    const tpm::TPM key = record(c.key, c.algorithm);
    const auto pub = key.Public();
    ASSERT_TRUE(pub) << c.key;
    tpm::SignerOpts sha384;
    sha384.hash = NID_sha384;  // not consulted
    std::string signature;
    const auto e = key.Sign(nullptr, digest, sha384, signature);
    ASSERT_FALSE(e) << c.key << ": " << e.message();
    EXPECT_TRUE(verifies(pub.get(), digest, signature, c.padding)) << c.key << " " << static_cast<int>(c.algorithm);
    if (c.padding == RSA_PKCS1_PSS_PADDING) {
      EXPECT_FALSE(verifies(pub.get(), digest, signature, RSA_PKCS1_PADDING)) << "a PSS signature, not PKCS #1";
    }
    if (c.padding == 0) {
      const auto* p = reinterpret_cast<const unsigned char*>(signature.data());
      ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(signature.size()));
      EXPECT_NE(sig, nullptr);
      EXPECT_EQ(p, reinterpret_cast<const unsigned char*>(signature.data()) + signature.size());
      ECDSA_SIG_free(sig);
    }
  }
}

TEST_F(SoftwareTpm, PublicOfAHandleAndTheFailuresOfPublicAndSign) {
  makeKey("rsa", true, 0x81000001, true);
  // The storage root key the load persisted, by its handle.
  tpm::TPM byHandle;
  tpm::TPM config;
  config.TpmDevice = socket;
  config.TpmHandle = 0x81000001;
  ASSERT_FALSE(tpm::NewTPMCrypto(config, byHandle));
  const auto root = byHandle.Public();
  ASSERT_TRUE(root);
  EXPECT_EQ(EVP_PKEY_get_base_id(root.get()), EVP_PKEY_RSA);
  EXPECT_EQ(EVP_PKEY_get_bits(root.get()), 2048);

  // A context file that is missing or holds no context.
  std::ofstream(dir.path() + "/junk.ctx") << "junk";
  struct Case {
    std::string file;
    std::string signError;
  };
  const Case cases[] = {
      {dir.path() + "/missing.ctx", " Public: ContextLoad read file for kh: "},
      {dir.path() + "/junk.ctx", "Public: ContextLoad read file for kh:: "},
  };
  for (const auto& c : cases) {
    tpm::TPM key = byHandle;
    key.TpmHandle = 0;
    key.TpmHandleFile = c.file;
    EXPECT_FALSE(key.Public()) << c.file;
    std::string signature;
    const auto e = key.Sign(nullptr, sha256("x"), {}, signature);
    EXPECT_EQ(e.message().rfind(c.signError, 0), 0u) << e.message();
  }
  tpm::TPM none = byHandle;
  none.TpmHandle = 0;
  EXPECT_FALSE(none.Public());
}

// The TPM's digest buffer holds 64 bytes; a longer digest is refused before it is copied.
TEST_F(SoftwareTpm, SignRefusesADigestLongerThanTheTpmBuffer) {
  makeKey("ecc", false, 0x81000001, true);
  tpm::TlsCertificate unused;
  ASSERT_FALSE(tpm::TpmImpl().GetTlsCertificate(socket, dir.path() + "/ecc.hsm", dir.path() + "/ecc.pub", "", unused));
  const tpm::TPM key = record("ecc", tpm::SignatureAlgorithm::ECDSAWithSHA256);
  ASSERT_TRUE(key.Public());
  enum class Outcome { Signs, TpmAnswers, Refused };
  struct Case {
    std::size_t size;
    Outcome outcome;
  };
  // 64 bytes fit and go to the TPM, which refuses them for its SHA-256 scheme itself.
  const Case cases[] = {
      {32, Outcome::Signs}, {64, Outcome::TpmAnswers}, {65, Outcome::Refused}, {4096, Outcome::Refused}};
  for (const auto& c : cases) {
    std::string signature = "stale";
    testing::internal::CaptureStdout();
    const auto e = key.Sign(nullptr, std::string(c.size, '\x5a'), {}, signature);
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string why = "digest of " + std::to_string(c.size) + " bytes";
    switch (c.outcome) {
      case Outcome::Signs:
        EXPECT_FALSE(e) << c.size << ": " << e.message();
        EXPECT_FALSE(signature.empty()) << c.size;
        break;
      case Outcome::TpmAnswers:
        EXPECT_TRUE(e) << c.size;
        EXPECT_EQ(e.message().rfind("sign:  Failed to sign tpm:", 0), 0u) << e.message();
        EXPECT_EQ(printed.find(why), std::string::npos) << printed;
        EXPECT_TRUE(signature.empty()) << c.size;
        break;
      case Outcome::Refused:
        EXPECT_TRUE(e) << c.size;
        EXPECT_EQ(e.message(), "sign:  Failed to sign " + why);
        EXPECT_NE(printed.find("Failed to sign: " + why), std::string::npos) << printed;
        EXPECT_TRUE(signature.empty()) << c.size;
        break;
    }
  }
}

TEST_F(SoftwareTpm, KeysOfOtherTypesLoadWithoutAPublicKey) {
  makeKeyOfType("hmac", TPM2_ALG_KEYEDHASH, 0x81000001, true);
  tpm::TlsCertificate key;
  const auto e = tpm::TpmImpl().GetTlsCertificate(socket, dir.path() + "/hmac.hsm", dir.path() + "/hmac.pub", "", key);
  ASSERT_FALSE(e) << e.message();
  struct stat info {};
  EXPECT_EQ(::stat((dir.path() + "/hmac.ctx").c_str(), &info), 0);
  EXPECT_TRUE(key.chain.empty());
  EXPECT_FALSE(record("hmac", tpm::SignatureAlgorithm::Unset).Public());
}

TEST_F(SoftwareTpm, RsaPssKeyCarriesTheTunnelHandshake) {
  makeKey("rsa", true, 0x81000001, true);
  const tpm::TPM key = certifiedRecord("rsa", tpm::SignatureAlgorithm::SHA256WithRSAPSS);
  const tpm::TlsCertificate pss = key.TLSCertificate();
  ASSERT_TRUE(pss.privateKey);
  EXPECT_EQ(pss.signatureAlgorithm, "rsa_pss_rsae_sha256");
  handshake(pss, "urn:rsa");
}

TEST_F(SoftwareTpm, TlsConfigOfAnEccKeyCarriesTheTunnelHandshake) {
  makeKey("ecc", false, 0x81000002, false);
  tpm::TPM key = certifiedRecord("ecc", tpm::SignatureAlgorithm::ECDSAWithSHA256);
  auto ext = std::make_shared<tpm::TlsConfig>();
  {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(ca->caFile().c_str(), "r"), BIO_free);
    ASSERT_TRUE(bio);
    ext->rootCAs.emplace_back(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
    ASSERT_TRUE(ext->rootCAs.front());
  }
  ext->minVersion = TLS1_2_VERSION;
  key.ExtTLSConfig = ext;
  const tpm::TlsConfig config = key.TLSConfig();
  ASSERT_EQ(config.certificates.size(), 1u);
  ASSERT_TRUE(config.certificates.front().privateKey);
  // The client's settings carry nothing of their own but the trust of the
  // portal: certificate, signer, scheme and anchors come from the
  // configuration.
  auto tls = std::make_shared<orvanet::openapi::TlsSettings>(*portalTls);
  tls->certificate = nullptr;
  tls->privateKey = nullptr;
  tls->chain.clear();
  tls->configure = [config](SSL_CTX* ctx) { return config.apply(ctx); };
  client.TLSClientConfig = tls;
  startConnected();
  EXPECT_EQ(portal->lastClientCommonName(), "urn:ecc");
  Answer a;
  ASSERT_TRUE(get(1, "/echo", a));
}

TEST_F(SoftwareTpm, RsaKeySignsAndCarriesTheTunnelHandshake) {
  makeKey("rsa", true, 0x81000001, true);
  tpm::TlsCertificate key;
  load("rsa", key);
  EXPECT_EQ(key.signatureAlgorithm, "rsa_pkcs1_sha256");
  struct stat info {};
  ASSERT_EQ(::stat((dir.path() + "/rsa.ctx").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_TRUE(signsAndVerifies(key.privateKey.get()));
  handshake(key, "urn:rsa");
}

// The context file is the TPM's own context: a program that hands it to the
// TPM's ContextLoad as it stands gets the key back.
TEST_F(SoftwareTpm, TheContextFileIsTheTpmsOwnContext) {
  makeKey("rsa", true, 0x81000001, true);
  tpm::TlsCertificate key;
  load("rsa", key);
  std::ifstream in(dir.path() + "/rsa.ctx", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TPMS_CONTEXT context{};
  size_t offset = 0;
  ASSERT_EQ(Tss2_MU_TPMS_CONTEXT_Unmarshal(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &offset,
                                           &context),
            TSS2_RC_SUCCESS);
  EXPECT_EQ(offset, bytes.size()) << "nothing after the context";

  TSS2_TCTI_CONTEXT* tcti = nullptr;
  ASSERT_EQ(Tss2_TctiLdr_Initialize(("swtpm:path=" + socket).c_str(), &tcti), TSS2_RC_SUCCESS);
  ESYS_CONTEXT* esys = nullptr;
  ASSERT_EQ(Esys_Initialize(&esys, tcti, nullptr), TSS2_RC_SUCCESS);
  TSS2_SYS_CONTEXT* sys = nullptr;
  ASSERT_EQ(Esys_GetSysContext(esys, &sys), TSS2_RC_SUCCESS);
  TPM2_HANDLE handle = 0;
  EXPECT_EQ(Tss2_Sys_ContextLoad(sys, &context, &handle), TSS2_RC_SUCCESS);
  if (handle != 0) Tss2_Sys_FlushContext(sys, handle);
  Esys_Finalize(&esys);
  Tss2_TctiLdr_Finalize(&tcti);

  // The module reads what it wrote.
  EXPECT_TRUE(record("rsa", tpm::SignatureAlgorithm::SHA256WithRSA).Public());
}

TEST_F(SoftwareTpm, EccKeyUnderTheEccRootLoadsInTheSecondAttempt) {
  makeKey("ecc", false, 0x81000002, false);
  tpm::TlsCertificate key;
  load("ecc", key);
  EXPECT_EQ(key.signatureAlgorithm, "ecdsa_secp256r1_sha256");
  EXPECT_TRUE(signsAndVerifies(key.privateKey.get()));
  handshake(key, "urn:ecc");
}

TEST_F(SoftwareTpm, BlobsOfAnotherTpmAreRefusedClearly) {
  makeKey("rsa", true, 0x81000001, true);
  // A blob whose private part was altered cannot be loaded under any root.
  // Flip the byte: a fixed value would leave it unchanged when the new key
  // happens to hold it there.
  std::fstream f(dir.path() + "/rsa.hsm", std::ios::in | std::ios::out | std::ios::binary);
  f.seekg(40);
  const char byte = static_cast<char>(f.get());
  f.seekp(40);
  f.put(static_cast<char>(byte ^ 0x5a));
  f.close();
  tpm::TlsCertificate key;
  const auto e = tpm::TpmImpl().GetTlsCertificate(socket, dir.path() + "/rsa.hsm", dir.path() + "/rsa.pub", "", key);
  EXPECT_TRUE(e);
  EXPECT_NE(e.message().find("load key"), std::string::npos) << e.message();
  EXPECT_FALSE(key.privateKey);
}

namespace {

// The software TPM's socket behind a transport that, like a TPM device
// node, takes one user at a time: a second open while a stream is held is
// refused as busy.
struct OneUserTpm : tpm::Tpm {
  struct Stream : tpm::ReadWriteCloser {
    Stream(std::unique_ptr<tpm::ReadWriteCloser> inner, int& held) : inner(std::move(inner)), held(held) {}
    ~Stream() override {
      if (open) --held;
    }
    orvanet::errors::Error Read(void* buffer, size_t size, size_t& n) override { return inner->Read(buffer, size, n); }
    orvanet::errors::Error Write(const void* data, size_t size, size_t& n) override {
      return inner->Write(data, size, n);
    }
    orvanet::errors::Error Close() override {
      if (open) --held;
      open = false;
      return inner->Close();
    }
    std::unique_ptr<tpm::ReadWriteCloser> inner;
    int& held;
    bool open = true;
  };
  orvanet::errors::Error GetTlsCertificate(const std::string&, const std::string&, const std::string&,
                                           const std::string&, tpm::TlsCertificate&) override {
    return orvanet::errors::Error(orvanet::errors::Code::Remote, "unused");
  }
  orvanet::errors::Error OpenTPM(const std::string& path, std::unique_ptr<tpm::ReadWriteCloser>& out) override {
    ++opens;
    if (held > 0) {
      return orvanet::errors::Error(orvanet::errors::Code::Io, "open " + path + ": Device or resource busy", EBUSY);
    }
    std::unique_ptr<tpm::ReadWriteCloser> inner;
    if (auto e = tpm::OpenTPM(path, inner)) return e;
    ++held;
    out = std::make_unique<Stream>(std::move(inner), held);
    return {};
  }
  int opens = 0;
  int held = 0;
};

}  // namespace

TEST_F(SoftwareTpm, ADeviceThatTakesOneUserAtATimeLoadsTheKey) {
  makeKey("rsa", true, 0x81000001, true);
  OneUserTpm device;
  tpm::TlsCertificate key;
  const auto e = tpm::getTlsCertificate(device, socket, dir.path() + "/rsa.hsm", dir.path() + "/rsa.pub", "",
                                        orvanet::utils::Os(), key);
  ASSERT_FALSE(e) << e.message();
  EXPECT_EQ(device.opens, 2) << "once to load the key, once more to prove the TPM reachable";
  EXPECT_EQ(device.held, 0) << "every stream closed again";
  struct stat info {};
  EXPECT_EQ(::stat((dir.path() + "/rsa.ctx").c_str(), &info), 0);
  // The saved context is usable through the same one-user transport.
  tpm::TPM record;
  record.TpmDevice = socket;
  record.TpmHandleFile = dir.path() + "/rsa.ctx";
  record.TpmImpl = &device;
  EXPECT_TRUE(record.Public());
  EXPECT_EQ(device.held, 0);
}
