// TPM commands through the TPM software stack (libtss2): the cached storage
// root keys, loading key blobs, saving and loading the key context, and a
// signer that OpenSSL uses as the private key of a TLS context.

#include <cstdio>
#include <cerrno>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <sys/stat.h>
#include <tss2/tss2_esys.h>
#include <tss2/tss2_mu.h>
#include <tss2/tss2_rc.h>
#include <tss2/tss2_tctildr.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "orvanet/tpm/tpm.h"
#include "tss.h"

// The key method tables are the one way to put a foreign signer behind an
// EVP_PKEY without writing a provider.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace orvanet::tpm {

namespace {

using errors::Code;
using errors::Error;

std::string rcText(const char* what, TSS2_RC rc) { return std::string(what) + ": " + Tss2_RC_Decode(rc); }

// One TCTI and ESYS context, closed with the object.
class Session {
 public:
  Error open(const std::string& devicePath) {
    struct stat info {};
    if (::stat(devicePath.c_str(), &info) != 0) return Error(Code::NotExist, "stat " + devicePath + ": no such file");
    const std::string conf = S_ISSOCK(info.st_mode) ? "swtpm:path=" + devicePath : "device:" + devicePath;
    TSS2_RC rc = Tss2_TctiLdr_Initialize(conf.c_str(), &tcti_);
    if (rc != TSS2_RC_SUCCESS) return Error(Code::Remote, rcText("TPM transport", rc));
    rc = Esys_Initialize(&esys_, tcti_, nullptr);
    if (rc != TSS2_RC_SUCCESS) return Error(Code::Remote, rcText("TPM context", rc));
    return {};
  }
  ~Session() {
    if (esys_ != nullptr) Esys_Finalize(&esys_);
    if (tcti_ != nullptr) Tss2_TctiLdr_Finalize(&tcti_);
  }
  ESYS_CONTEXT* esys() const { return esys_; }

 private:
  TSS2_TCTI_CONTEXT* tcti_ = nullptr;
  ESYS_CONTEXT* esys_ = nullptr;
};

TPM2B_PUBLIC srkTemplate(bool rsa) {
  TPM2B_PUBLIC t{};
  t.publicArea.type = rsa ? TPM2_ALG_RSA : TPM2_ALG_ECC;
  t.publicArea.nameAlg = TPM2_ALG_SHA256;
  t.publicArea.objectAttributes = 0x00030472;
  if (rsa) {
    auto& p = t.publicArea.parameters.rsaDetail;
    p.symmetric.algorithm = TPM2_ALG_AES;
    p.symmetric.keyBits.aes = 128;
    p.symmetric.mode.aes = TPM2_ALG_CFB;
    p.scheme.scheme = TPM2_ALG_NULL;
    p.keyBits = 2048;
    p.exponent = 0;
    t.publicArea.unique.rsa.size = 256;
  } else {
    auto& p = t.publicArea.parameters.eccDetail;
    p.symmetric.algorithm = TPM2_ALG_AES;
    p.symmetric.keyBits.aes = 128;
    p.symmetric.mode.aes = TPM2_ALG_CFB;
    p.scheme.scheme = TPM2_ALG_NULL;
    p.curveID = TPM2_ECC_NIST_P256;
    p.kdf.scheme = TPM2_ALG_NULL;
    t.publicArea.unique.ecc.x.size = 32;
    t.publicArea.unique.ecc.y.size = 32;
  }
  return t;
}

bool matches(const TPMT_PUBLIC& have, const TPMT_PUBLIC& want) {
  if (have.type != want.type || have.nameAlg != want.nameAlg || have.objectAttributes != want.objectAttributes) {
    return false;
  }
  if (have.type == TPM2_ALG_RSA) {
    return have.parameters.rsaDetail.keyBits == want.parameters.rsaDetail.keyBits &&
           have.parameters.rsaDetail.symmetric.algorithm == want.parameters.rsaDetail.symmetric.algorithm;
  }
  return have.parameters.eccDetail.curveID == want.parameters.eccDetail.curveID &&
         have.parameters.eccDetail.symmetric.algorithm == want.parameters.eccDetail.symmetric.algorithm;
}

// Removes what is persisted at `handle`, if anything.
Error evict(ESYS_CONTEXT* esys, TPM2_HANDLE handle) {
  ESYS_TR object = ESYS_TR_NONE;
  if (Esys_TR_FromTPMPublic(esys, handle, ESYS_TR_NONE, ESYS_TR_NONE, ESYS_TR_NONE, &object) != TSS2_RC_SUCCESS) {
    return {};  // nothing there
  }
  ESYS_TR gone = ESYS_TR_NONE;
  const TSS2_RC rc =
      Esys_EvictControl(esys, ESYS_TR_RH_OWNER, object, ESYS_TR_PASSWORD, ESYS_TR_NONE, ESYS_TR_NONE, handle, &gone);
  if (rc != TSS2_RC_SUCCESS) return Error(Code::Remote, rcText("evict storage root key", rc));
  return {};
}

}  // namespace

Error ensureParent(ESYS_CONTEXT* esys, TPM2_HANDLE handle, bool rsa, uint32_t& object) {
  const TPM2B_PUBLIC want = srkTemplate(rsa);
  ESYS_TR tr = ESYS_TR_NONE;
  if (Esys_TR_FromTPMPublic(esys, handle, ESYS_TR_NONE, ESYS_TR_NONE, ESYS_TR_NONE, &tr) == TSS2_RC_SUCCESS) {
    TPM2B_PUBLIC* have = nullptr;
    const TSS2_RC rc = Esys_ReadPublic(esys, tr, ESYS_TR_NONE, ESYS_TR_NONE, ESYS_TR_NONE, &have, nullptr, nullptr);
    const bool same = rc == TSS2_RC_SUCCESS && matches(have->publicArea, want.publicArea);
    Esys_Free(have);
    if (same) {
      object = tr;
      return {};
    }
    if (Error e = evict(esys, handle)) return e;
  }
  TPM2B_SENSITIVE_CREATE sensitive{};
  TPM2B_DATA outside{};
  TPML_PCR_SELECTION pcrs{};
  ESYS_TR primary = ESYS_TR_NONE;
  TSS2_RC rc = Esys_CreatePrimary(esys, ESYS_TR_RH_OWNER, ESYS_TR_PASSWORD, ESYS_TR_NONE, ESYS_TR_NONE, &sensitive,
                                  &want, &outside, &pcrs, &primary, nullptr, nullptr, nullptr, nullptr);
  if (rc != TSS2_RC_SUCCESS) return Error(Code::Remote, rcText("create storage root key", rc));
  ESYS_TR persistent = ESYS_TR_NONE;
  rc = Esys_EvictControl(esys, ESYS_TR_RH_OWNER, primary, ESYS_TR_PASSWORD, ESYS_TR_NONE, ESYS_TR_NONE, handle,
                         &persistent);
  Esys_FlushContext(esys, primary);
  if (rc != TSS2_RC_SUCCESS) return Error(Code::Remote, rcText("persist storage root key", rc));
  object = persistent;
  return {};
}

Error loadKeyWithCachedSrks(ESYS_CONTEXT* esys, const TPM2B_PUBLIC& pub, const TPM2B_PRIVATE& priv, uint32_t& key) {
  struct Attempt {
    TPM2_HANDLE handle;
    bool rsa;
    bool evictFirst;
  };
  const Attempt attempts[] = {{0x81000001, true, false},
                              {0x81000002, false, false},
                              {0x81000001, true, true},
                              {0x81000002, false, true}};
  Error last(Code::Remote, "no storage root key");
  for (const auto& a : attempts) {
    if (a.evictFirst) {
      if (Error e = evict(esys, a.handle)) return e;
    }
    uint32_t parent = ESYS_TR_NONE;
    if (Error e = ensureParent(esys, a.handle, a.rsa, parent)) return e;
    ESYS_TR loaded = ESYS_TR_NONE;
    const TSS2_RC rc = Esys_Load(esys, parent, ESYS_TR_PASSWORD, ESYS_TR_NONE, ESYS_TR_NONE, &priv, &pub, &loaded);
    if (rc == TSS2_RC_SUCCESS) {
      key = loaded;
      return {};
    }
    last = Error(Code::Remote, rcText("load key", rc));
  }
  return last;
}

namespace {

enum class Scheme { RsaPkcs1, EcdsaSha256 };

struct KeyRef {
  std::string device;
  std::string contextFile;
  Scheme scheme;
};

int keyIndex() {
  static const int rsa = RSA_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return rsa;
}
int ecIndex() {
  static const int ec = EC_KEY_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return ec;
}

// Opens the TPM, loads the saved context, signs the SHA-256 digest, flushes.
bool tpmSign(const KeyRef& ref, const unsigned char* digest, size_t length, TPMT_SIGNATURE& out) {
  if (length != 32) return false;  // the one hash the key signs with
  std::lock_guard<std::mutex> guard(tpmMutex());
  Session session;
  if (session.open(ref.device)) return false;
  std::ifstream in(ref.contextFile, std::ios::binary);
  if (!in) {
    std::printf("sign: ContextLoad read file for kh: open %s: %s\n", ref.contextFile.c_str(), std::strerror(errno));
    return false;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TPMS_CONTEXT context{};
  size_t offset = 0;
  TSS2_RC rc = Tss2_MU_TPMS_CONTEXT_Unmarshal(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &offset,
                                              &context);
  ESYS_TR key = ESYS_TR_NONE;
  if (rc == TSS2_RC_SUCCESS) rc = Esys_ContextLoad(session.esys(), &context, &key);
  if (rc != TSS2_RC_SUCCESS) {
    std::printf("sign: ContextLoad read file for kh: %s\n", Tss2_RC_Decode(rc));
    return false;
  }
  TPM2B_DIGEST d{};
  d.size = static_cast<UINT16>(length);
  std::memcpy(d.buffer, digest, length);
  TPMT_SIG_SCHEME scheme{};
  scheme.scheme = ref.scheme == Scheme::RsaPkcs1 ? TPM2_ALG_RSASSA : TPM2_ALG_ECDSA;
  scheme.details.any.hashAlg = TPM2_ALG_SHA256;
  TPMT_TK_HASHCHECK ticket{};
  ticket.tag = TPM2_ST_HASHCHECK;
  ticket.hierarchy = TPM2_RH_NULL;
  TPMT_SIGNATURE* signature = nullptr;
  rc = Esys_Sign(session.esys(), key, ESYS_TR_PASSWORD, ESYS_TR_NONE, ESYS_TR_NONE, &d, &scheme, &ticket, &signature);
  Esys_FlushContext(session.esys(), key);
  if (rc != TSS2_RC_SUCCESS) {
    std::printf("Failed to sign: %s", Tss2_RC_Decode(rc));
    std::fflush(stdout);
    return false;
  }
  out = *signature;
  Esys_Free(signature);
  return true;
}

int rsaSign(int type, const unsigned char* m, unsigned int mLength, unsigned char* sig, unsigned int* sigLength,
            const RSA* rsa) {
  const auto* ref = static_cast<const KeyRef*>(RSA_get_ex_data(rsa, keyIndex()));
  if (ref == nullptr || type != NID_sha256) return 0;
  TPMT_SIGNATURE s{};
  if (!tpmSign(*ref, m, mLength, s)) return 0;
  const auto& raw = s.signature.rsassa.sig;
  std::memcpy(sig, raw.buffer, raw.size);
  *sigLength = raw.size;
  return 1;
}

void rsaFinish(RSA* rsa) { delete static_cast<KeyRef*>(RSA_get_ex_data(rsa, keyIndex())); }

int rsaFinishWrapper(RSA* rsa) {
  rsaFinish(rsa);
  // The default finish frees what the default operations cached (the
  // Montgomery forms of verification).
  if (auto finish = RSA_meth_get_finish(RSA_get_default_method())) return finish(rsa);
  return 1;
}

const RSA_METHOD* rsaMethod() {
  static RSA_METHOD* method = [] {
    RSA_METHOD* m = RSA_meth_dup(RSA_get_default_method());
    RSA_meth_set1_name(m, "tpm-held key");
    RSA_meth_set_sign(m, rsaSign);
    RSA_meth_set_finish(m, rsaFinishWrapper);
    return m;
  }();
  return method;
}

ECDSA_SIG* ecSign(const unsigned char* digest, int length, const BIGNUM*, const BIGNUM*, EC_KEY* key) {
  const auto* ref = static_cast<const KeyRef*>(EC_KEY_get_ex_data(key, ecIndex()));
  TPMT_SIGNATURE s{};
  if (ref == nullptr || !tpmSign(*ref, digest, static_cast<size_t>(length), s)) return nullptr;
  ECDSA_SIG* sig = ECDSA_SIG_new();
  BIGNUM* r = BN_bin2bn(s.signature.ecdsa.signatureR.buffer, s.signature.ecdsa.signatureR.size, nullptr);
  BIGNUM* sv = BN_bin2bn(s.signature.ecdsa.signatureS.buffer, s.signature.ecdsa.signatureS.size, nullptr);
  ECDSA_SIG_set0(sig, r, sv);
  return sig;
}

int ecSignDer(int, const unsigned char* digest, int length, unsigned char* out, unsigned int* outLength,
              const BIGNUM* k, const BIGNUM* r, EC_KEY* key) {
  ECDSA_SIG* sig = ecSign(digest, length, k, r, key);
  if (sig == nullptr) return 0;
  unsigned char* p = out;
  const int n = i2d_ECDSA_SIG(sig, &p);
  ECDSA_SIG_free(sig);
  if (n <= 0) return 0;
  *outLength = static_cast<unsigned int>(n);
  return 1;
}

void ecFinish(EC_KEY* key) { delete static_cast<KeyRef*>(EC_KEY_get_ex_data(key, ecIndex())); }

const EC_KEY_METHOD* ecMethod() {
  static EC_KEY_METHOD* method = [] {
    EC_KEY_METHOD* m = EC_KEY_METHOD_new(EC_KEY_get_default_method());
    int (*signSetup)(EC_KEY*, BN_CTX*, BIGNUM**, BIGNUM**) = nullptr;
    EC_KEY_METHOD_get_sign(m, nullptr, &signSetup, nullptr);
    EC_KEY_METHOD_set_sign(m, ecSignDer, signSetup, ecSign);
    void (*finish)(EC_KEY*) = nullptr;
    int (*init)(EC_KEY*) = nullptr;
    int (*copy)(EC_KEY*, const EC_KEY*) = nullptr;
    int (*setGroup)(EC_KEY*, const EC_GROUP*) = nullptr;
    int (*setPrivate)(EC_KEY*, const BIGNUM*) = nullptr;
    int (*setPublic)(EC_KEY*, const EC_POINT*) = nullptr;
    EC_KEY_METHOD_get_init(m, &init, &finish, &copy, &setGroup, &setPrivate, &setPublic);
    EC_KEY_METHOD_set_init(m, init, ecFinish, copy, setGroup, setPrivate, setPublic);
    return m;
  }();
  return method;
}

// The public part of the key as an EVP_PKEY whose signing runs in the TPM.
std::shared_ptr<EVP_PKEY> signer(const TPMT_PUBLIC& pub, KeyRef ref) {
  EVP_PKEY* pkey = EVP_PKEY_new();
  if (pub.type == TPM2_ALG_RSA) {
    RSA* rsa = RSA_new();
    const uint32_t exponent = pub.parameters.rsaDetail.exponent == 0 ? 65537 : pub.parameters.rsaDetail.exponent;
    BIGNUM* n = BN_bin2bn(pub.unique.rsa.buffer, pub.unique.rsa.size, nullptr);
    BIGNUM* e = BN_new();
    BN_set_word(e, exponent);
    RSA_set0_key(rsa, n, e, nullptr);
    RSA_set_method(rsa, rsaMethod());
    RSA_set_ex_data(rsa, keyIndex(), new KeyRef(std::move(ref)));
    EVP_PKEY_assign_RSA(pkey, rsa);
  } else {
    EC_KEY* ec = EC_KEY_new_by_curve_name(NID_X9_62_prime256v1);
    BIGNUM* x = BN_bin2bn(pub.unique.ecc.x.buffer, pub.unique.ecc.x.size, nullptr);
    BIGNUM* y = BN_bin2bn(pub.unique.ecc.y.buffer, pub.unique.ecc.y.size, nullptr);
    EC_KEY_set_public_key_affine_coordinates(ec, x, y);
    BN_free(x);
    BN_free(y);
    EC_KEY_set_method(ec, ecMethod());
    EC_KEY_set_ex_data(ec, ecIndex(), new KeyRef(std::move(ref)));
    EVP_PKEY_assign_EC_KEY(pkey, ec);
  }
  return std::shared_ptr<EVP_PKEY>(pkey, EVP_PKEY_free);
}

}  // namespace

std::mutex& tpmMutex() {
  static std::mutex lock;
  return lock;
}

Error loadTpmKey(const std::string& devicePath, const std::string& privateBlobFile, const std::string& publicBlobFile,
                 const std::string& certificateFile, const utils::OsFunctions& os, TlsCertificate& out) {
  std::string privateBytes;
  std::string publicBytes;
  {
    std::lock_guard<std::mutex> guard(tpmMutex());
    Session session;
    if (Error e = session.open(devicePath)) return e;
    if (Error e = LoadTpmFile(privateBlobFile, privateBytes)) return e;
    if (Error e = LoadTpmFile(publicBlobFile, publicBytes)) return e;
    TPM2B_PRIVATE priv{};
    TPM2B_PUBLIC pub{};
    if (privateBytes.size() > sizeof priv.buffer) return Error(Code::BadContent, privateBlobFile + ": blob too long");
    priv.size = static_cast<UINT16>(privateBytes.size());
    std::memcpy(priv.buffer, privateBytes.data(), privateBytes.size());
    size_t offset = 0;
    if (Tss2_MU_TPMT_PUBLIC_Unmarshal(reinterpret_cast<const uint8_t*>(publicBytes.data()), publicBytes.size(), &offset,
                                      &pub.publicArea) != TSS2_RC_SUCCESS) {
      return Error(Code::BadContent, publicBlobFile + ": not a TPM public area");
    }
    uint32_t key = ESYS_TR_NONE;
    if (Error e = loadKeyWithCachedSrks(session.esys(), pub, priv, key)) return e;
    TPMS_CONTEXT* context = nullptr;
    const TSS2_RC rc = Esys_ContextSave(session.esys(), key, &context);
    if (rc != TSS2_RC_SUCCESS) {
      Esys_FlushContext(session.esys(), key);
      return Error(Code::Remote, rcText("save key context", rc));
    }
    std::string saved(sizeof(TPMS_CONTEXT) + 16, '\0');
    offset = 0;
    const TSS2_RC mu = Tss2_MU_TPMS_CONTEXT_Marshal(context, reinterpret_cast<uint8_t*>(saved.data()), saved.size(), &offset);
    Esys_Free(context);
    Esys_FlushContext(session.esys(), key);
    if (mu != TSS2_RC_SUCCESS) return Error(Code::Remote, rcText("key context", mu));
    saved.resize(offset);
    const std::string contextFile = contextFilePath(privateBlobFile);
    if (Error e = writeContextFile(os, contextFile, saved)) return e;
    if (pub.publicArea.type != TPM2_ALG_RSA && pub.publicArea.type != TPM2_ALG_ECC) {
      return Error(Code::BadContent, publicBlobFile + ": key is neither RSA nor ECC");
    }
    out = buildChain(certificateFile);
    out.privateKey = signer(pub.publicArea, KeyRef{devicePath, contextFile,
                                                   pub.publicArea.type == TPM2_ALG_RSA ? Scheme::RsaPkcs1
                                                                                       : Scheme::EcdsaSha256});
    out.signatureAlgorithm = pub.publicArea.type == TPM2_ALG_RSA ? "rsa_pkcs1_sha256" : "ecdsa_secp256r1_sha256";
  }
  return {};
}

bool restrictToKeyScheme(SSL_CTX* ctx, const std::string& signatureAlgorithm) {
  if (signatureAlgorithm.empty()) return true;
  // The key's scheme is the only entry of its key type, so every digest the
  // TLS stack asks for is the one the key signs; entries of the other type
  // stay for the server's signature.
  std::string list;
  if (signatureAlgorithm == "rsa_pkcs1_sha256") {
    // PKCS #1 v1.5 signatures do not exist in TLS 1.3 handshakes.
    if (SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION) != 1) return false;
    list = "rsa_pkcs1_sha256:ecdsa_secp256r1_sha256:ecdsa_secp384r1_sha384:ecdsa_secp521r1_sha512";
  } else if (signatureAlgorithm == "ecdsa_secp256r1_sha256") {
    list = "ecdsa_secp256r1_sha256:rsa_pss_rsae_sha256:rsa_pss_rsae_sha384:rsa_pss_rsae_sha512:"
           "rsa_pkcs1_sha256:rsa_pkcs1_sha384:rsa_pkcs1_sha512";
  } else {
    return false;
  }
  return SSL_CTX_set1_sigalgs_list(ctx, list.c_str()) == 1;
}

}  // namespace orvanet::tpm
