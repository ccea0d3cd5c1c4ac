// TPM commands through the TPM software stack (libtss2) over the module's
// own stream to the TPM: the cached storage root keys, loading key blobs,
// saving and loading the key context, reading the public key, signing, and
// a signer that OpenSSL uses as the private key of a TLS context.

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/engine.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <tss2/tss2_esys.h>
#include <tss2/tss2_mu.h>
#include <tss2/tss2_rc.h>
#include <tss2/tss2_sys.h>
#include <tss2/tss2_tcti.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "orvanet/tpm/tpm.h"
#include "tss.h"

// The key method tables and an in-process engine are the one way to put a
// foreign signer behind an EVP_PKEY without writing a provider.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace orvanet::tpm {

namespace {

using errors::Code;
using errors::Error;

std::string rcText(const char* what, TSS2_RC rc) { return std::string(what) + ": " + Tss2_RC_Decode(rc); }

// A TCTI that sends the TPM's commands over a ReadWriteCloser: a command
// is written whole, a response read by the size in its header.
struct StreamTcti {
  // Must stay the first member: of() and context() cast between this object and the library's
  // context pointer, which works because the function table lies at the object's very start.
  TSS2_TCTI_CONTEXT_COMMON_V2 common{};
  ReadWriteCloser* stream = nullptr;
  std::string response;  // read and not yet handed out
  // True while response holds a complete answer that receive() has not yet copied out. It lets a
  // size query be followed by the real read without touching the stream again.
  bool pending = false;

  static StreamTcti* of(TSS2_TCTI_CONTEXT* context) { return reinterpret_cast<StreamTcti*>(context); }

  // A short write counts as an I/O error, since the TPM would be left waiting for the rest of the
  // command. Once the command is out, whatever remained of an earlier response is dropped, so the
  // next receive() reads from the stream.
  static TSS2_RC transmit(TSS2_TCTI_CONTEXT* context, size_t size, const uint8_t* command) {
    StreamTcti* self = of(context);
    size_t written = 0;
    if (self->stream->Write(command, size, written) || written != size) return TSS2_TCTI_RC_IO_ERROR;
    self->pending = false;
    self->response.clear();
    return TSS2_RC_SUCCESS;
  }

  // Loops because a stream may hand over fewer bytes than asked. A read of zero bytes is taken as
  // the end and fails, which also keeps the loop from spinning. A size of 0 succeeds without
  // reading.
  bool readExactly(char* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
      size_t n = 0;
      if (stream->Read(buffer + done, size - done, n) || n == 0) return false;
      done += n;
    }
    return true;
  }

  // Works in two stages: fetch a whole response from the stream unless one is pending, then hand
  // it out. The timeout argument is ignored, so a call waits as long as the stream's Read does.
  static TSS2_RC receive(TSS2_TCTI_CONTEXT* context, size_t* size, uint8_t* out, int32_t) {
    StreamTcti* self = of(context);
    if (size == nullptr) return TSS2_TCTI_RC_BAD_REFERENCE;
    if (!self->pending) {
      char header[10];
      if (!self->readExactly(header, sizeof header)) return TSS2_TCTI_RC_IO_ERROR;
      // Bytes 2 to 5 of a TPM response header are its total length, big-endian and counting the
      // header itself. For 00 00 01 0A the total is 266, so 256 more bytes are read after the 10
      // of the header.
      const uint32_t total = (static_cast<uint32_t>(static_cast<uint8_t>(header[2])) << 24) |
                             (static_cast<uint32_t>(static_cast<uint8_t>(header[3])) << 16) |
                             (static_cast<uint32_t>(static_cast<uint8_t>(header[4])) << 8) |
                             static_cast<uint32_t>(static_cast<uint8_t>(header[5]));
      // The bounds come before the length is used: below 10 the subtraction for the body would
      // wrap around, and the upper limit caps what a bad header can make the program allocate.
      if (total < sizeof header || total > 65536) return TSS2_TCTI_RC_MALFORMED_RESPONSE;
      self->response.assign(header, sizeof header);
      self->response.resize(total);
      if (!self->readExactly(self->response.data() + sizeof header, total - sizeof header)) {
        return TSS2_TCTI_RC_IO_ERROR;
      }
      self->pending = true;
    }
    // A null buffer is a size query. The response stays pending, so the following call with a
    // buffer gets these same bytes.
    if (out == nullptr) {
      *size = self->response.size();
      return TSS2_RC_SUCCESS;
    }
    // The response also stays pending here, so the caller can come back with a larger buffer.
    if (*size < self->response.size()) return TSS2_TCTI_RC_INSUFFICIENT_BUFFER;
    std::memcpy(out, self->response.data(), self->response.size());
    *size = self->response.size();
    self->pending = false;
    return TSS2_RC_SUCCESS;
  }

  // Nothing to release: Session owns both the stream and this object, and closes them after the
  // ESYS context is gone.
  static void finalize(TSS2_TCTI_CONTEXT*) {}
  static TSS2_RC notImplemented(TSS2_TCTI_CONTEXT*) { return TSS2_TCTI_RC_NOT_IMPLEMENTED; }
  static TSS2_RC noPollHandles(TSS2_TCTI_CONTEXT*, TSS2_TCTI_POLL_HANDLE*, size_t*) {
    return TSS2_TCTI_RC_NOT_IMPLEMENTED;
  }
  static TSS2_RC noLocality(TSS2_TCTI_CONTEXT*, uint8_t) { return TSS2_TCTI_RC_NOT_IMPLEMENTED; }
  static TSS2_RC noSticky(TSS2_TCTI_CONTEXT*, TPM2_HANDLE*, uint8_t) { return TSS2_TCTI_RC_NOT_IMPLEMENTED; }

  explicit StreamTcti(ReadWriteCloser* s) : stream(s) {
    common.v1.magic = 0x7470'6d73'7472'6561ull;
    // Version 2 of the table is the one that has makeSticky, which is why the V2 struct is used
    // and that pointer is filled in below.
    common.v1.version = 2;
    common.v1.transmit = transmit;
    common.v1.receive = receive;
    common.v1.finalize = finalize;
    common.v1.cancel = notImplemented;
    common.v1.getPollHandles = noPollHandles;
    common.v1.setLocality = noLocality;
    common.makeSticky = noSticky;
  }
  TSS2_TCTI_CONTEXT* context() { return reinterpret_cast<TSS2_TCTI_CONTEXT*>(this); }
};

// The TPM opened through a Tpm implementation, with its ESYS context;
// closed with the object (or by close()).
class Session {
 public:
  // Meant to be called once per object. If the ESYS context can't be made, the stream is already
  // open and stays with the object until close() or the destructor releases it.
  Error open(Tpm& impl, const std::string& devicePath) {
    if (Error e = impl.OpenTPM(devicePath, stream_)) return e;
    tcti_ = std::make_unique<StreamTcti>(stream_.get());
    const TSS2_RC rc = Esys_Initialize(&esys_, tcti_->context(), nullptr);
    if (rc != TSS2_RC_SUCCESS) return Error(Code::Remote, rcText("TPM context", rc));
    return {};
  }
  // The order matters: the ESYS context refers to the TCTI, and the TCTI to the stream, so they
  // are taken down from the top. Esys_Finalize sets the pointer to null and the others are reset,
  // so the destructor can run after an explicit close().
  void close() {
    if (esys_ != nullptr) Esys_Finalize(&esys_);
    if (stream_) stream_->Close();  // errors of closing are ignored
    stream_.reset();
    tcti_.reset();
  }
  ~Session() { close(); }
  ESYS_CONTEXT* esys() const { return esys_; }

 private:
  std::unique_ptr<ReadWriteCloser> stream_;
  std::unique_ptr<StreamTcti> tcti_;
  ESYS_CONTEXT* esys_ = nullptr;
};

// Holds the TPM lock for a scope.
struct LockGuard {
  // Callers declare the guard before their Session. Locals are destroyed in reverse, so the TPM is
  // closed before the lock is released and the next holder finds the device free.
  LockGuard() { tpmLock().lock(); }
  ~LockGuard() { tpmLock().unlock(); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;
};

// The template fixes the key: a TPM derives a primary key from its owner seed and this public
// area, so the same template gives the same key again after an eviction. Changing a field yields a
// different parent, under which key blobs made for the old one no longer load.
TPM2B_PUBLIC srkTemplate(bool rsa) {
  TPM2B_PUBLIC t{};
  t.publicArea.type = rsa ? TPM2_ALG_RSA : TPM2_ALG_ECC;
  t.publicArea.nameAlg = TPM2_ALG_SHA256;
  // matches() compares this value as a whole, so a change of one bit makes ensureParent() replace
  // a stored key that has the old attributes.
  t.publicArea.objectAttributes = 0x00030472;
  if (rsa) {
    auto& p = t.publicArea.parameters.rsaDetail;
    p.symmetric.algorithm = TPM2_ALG_AES;
    p.symmetric.keyBits.aes = 128;
    p.symmetric.mode.aes = TPM2_ALG_CFB;
    p.scheme.scheme = TPM2_ALG_NULL;
    p.keyBits = 2048;
    // Zero selects the TPM's default public exponent, 65537; publicKeyOf() applies the same rule
    // when it reads a key back.
    p.exponent = 0;
    // The unique field is as long as the modulus, 2048 / 8 = 256 bytes, and is left zero-filled.
    // Its length is part of what the key is derived from. The ECC branch does the same with 256 /
    // 8 = 32 bytes per coordinate.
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

// Compares the kind of key, not the key itself: the unique field is left out. A key of the right
// shape but from another seed or template therefore passes, and it is the evicting attempts of
// loadKeyWithCachedSrks() that replace such a key.
bool matches(const TPMT_PUBLIC& have, const TPMT_PUBLIC& want) {
  if (have.type != want.type || have.nameAlg != want.nameAlg || have.objectAttributes != want.objectAttributes) {
    return false;
  }
  // The types are known to be equal here, so have.type alone tells which member of the parameters
  // union is valid on both sides.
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

// Gives the ESYS object of a storage root key of the wanted kind at the handle, reusing what is
// there if it matches and otherwise evicting it and creating a new one. The object parameter is
// set only on success.
Error ensureParent(ESYS_CONTEXT* esys, TPM2_HANDLE handle, bool rsa, uint32_t& object) {
  const TPM2B_PUBLIC want = srkTemplate(rsa);
  ESYS_TR tr = ESYS_TR_NONE;
  if (Esys_TR_FromTPMPublic(esys, handle, ESYS_TR_NONE, ESYS_TR_NONE, ESYS_TR_NONE, &tr) == TSS2_RC_SUCCESS) {
    TPM2B_PUBLIC* have = nullptr;
    const TSS2_RC rc = Esys_ReadPublic(esys, tr, ESYS_TR_NONE, ESYS_TR_NONE, ESYS_TR_NONE, &have, nullptr, nullptr);
    // If the read failed, have is still null; testing rc first keeps it from being dereferenced.
    // An unreadable key counts as a mismatch and is replaced.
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
  // The new key is transient and lives in the owner hierarchy. Both this call and the one that
  // persists it use an empty owner password, so a TPM with an owner password set answers with an
  // error here.
  TSS2_RC rc = Esys_CreatePrimary(esys, ESYS_TR_RH_OWNER, ESYS_TR_PASSWORD, ESYS_TR_NONE, ESYS_TR_NONE, &sensitive,
                                  &want, &outside, &pcrs, &primary, nullptr, nullptr, nullptr, nullptr);
  if (rc != TSS2_RC_SUCCESS) return Error(Code::Remote, rcText("create storage root key", rc));
  ESYS_TR persistent = ESYS_TR_NONE;
  rc = Esys_EvictControl(esys, ESYS_TR_RH_OWNER, primary, ESYS_TR_PASSWORD, ESYS_TR_NONE, ESYS_TR_NONE, handle,
                         &persistent);
  // Persisting makes a copy, and the transient original still takes one of the TPM's few object
  // slots. It is flushed before rc is looked at, so the slot is freed on failure as well.
  Esys_FlushContext(esys, primary);
  if (rc != TSS2_RC_SUCCESS) return Error(Code::Remote, rcText("persist storage root key", rc));
  object = persistent;
  return {};
}

// A blob loads only under the parent that wrapped it, and nothing in the blob is consulted to
// learn which that was, so candidates are tried in turn. A failed load moves on to the next one,
// while a failure to evict or to create a parent ends the search at once.
Error loadKeyWithCachedSrks(ESYS_CONTEXT* esys, const TPM2B_PUBLIC& pub, const TPM2B_PRIVATE& priv, uint32_t& key) {
  struct Attempt {
    TPM2_HANDLE handle;
    bool rsa;
    bool evictFirst;
  };
  // The order goes from harmless to destructive. The first two rows use the RSA and ECC keys as
  // cached; only if both fail do the last two evict and recreate them, which helps when a cached
  // key has the right shape but is not the one derived from the template.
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
    // Overwritten on each round, so after four failures the caller sees the error of the last one,
    // the recreated ECC parent.
    last = Error(Code::Remote, rcText("load key", rc));
  }
  return last;
}


namespace {

// Returns the error text, so an empty result means success.
std::string readFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "open " + path + ": " + std::strerror(errno);
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return {};
}

// Tells the callers which step failed, because Public() and Sign() word their messages differently
// for each. With ByHandle the key stays ESYS_TR_NONE and the reason is in why.
enum class LoadFailure { None, ReadFile, ContextLoad, ByHandle, NoKey };

// The record's key in the TPM: its saved context loaded, or its handle.
LoadFailure loadRecordKey(ESYS_CONTEXT* esys, const TPM& record, ESYS_TR& key, std::string& why) {
  // The context file takes precedence: if one is named, TpmHandle is not looked at, even when
  // loading the file fails.
  if (!record.TpmHandleFile.empty()) {
    std::string bytes;
    why = readFile(record.TpmHandleFile, bytes);
    if (!why.empty()) return LoadFailure::ReadFile;
    TPMS_CONTEXT context{};
    size_t offset = 0;
    TSS2_RC rc = Tss2_MU_TPMS_CONTEXT_Unmarshal(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                                &offset, &context);
    // The file holds the TPM's own context, which the system API loads as
    // it is; the enhanced API's load would want its own wrapping around it.
    TSS2_SYS_CONTEXT* sys = nullptr;
    // From here each step runs only if the ones before it succeeded, so rc keeps the first error
    // and a single check at the end reports it.
    if (rc == TSS2_RC_SUCCESS) rc = Esys_GetSysContext(esys, &sys);
    TPM2_HANDLE handle = 0;
    if (rc == TSS2_RC_SUCCESS) rc = Tss2_Sys_ContextLoad(sys, &context, &handle);
    if (rc == TSS2_RC_SUCCESS) {
      // The system API gives a raw TPM handle, while the ESYS calls that sign and read need an
      // ESYS object, so the handle is wrapped in one. If that fails there is no object for flush()
      // to act on, and the loaded key is flushed through the system API instead.
      rc = Esys_TR_FromTPMPublic(esys, handle, ESYS_TR_NONE, ESYS_TR_NONE, ESYS_TR_NONE, &key);
      if (rc != TSS2_RC_SUCCESS) Tss2_Sys_FlushContext(sys, handle);
    }
    if (rc != TSS2_RC_SUCCESS) {
      why = Tss2_RC_Decode(rc);
      return LoadFailure::ContextLoad;
    }
    return LoadFailure::None;
  }
  // Zero stands for no handle set.
  if (record.TpmHandle == 0) return LoadFailure::NoKey;
  const TSS2_RC rc =
      Esys_TR_FromTPMPublic(esys, record.TpmHandle, ESYS_TR_NONE, ESYS_TR_NONE, ESYS_TR_NONE, &key);
  if (rc != TSS2_RC_SUCCESS) {
    why = Tss2_RC_Decode(rc);
    return LoadFailure::ByHandle;
  }
  return LoadFailure::None;
}

// Accepts ESYS_TR_NONE, so callers can clean up without tracking whether a key was loaded. A
// persistent key can't be flushed by a TPM; for a record that names one the call fails and the key
// stays where it is.
void flush(ESYS_CONTEXT* esys, ESYS_TR key) {
  if (key != ESYS_TR_NONE) Esys_FlushContext(esys, key);  // its result is ignored
}

int curveNid(TPMI_ECC_CURVE curve) {
  switch (curve) {
    case TPM2_ECC_NIST_P256:
      return NID_X9_62_prime256v1;
    case TPM2_ECC_NIST_P384:
      return NID_secp384r1;
    case TPM2_ECC_NIST_P521:
      return NID_secp521r1;
    default:
      return NID_undef;
  }
}

}  // namespace

// Callers have to test the result and not only the failure text: a key that is neither RSA nor ECC
// gives null with failure left empty.
std::shared_ptr<EVP_PKEY> publicKeyOf(const TPMT_PUBLIC& pub, std::string& failure) {
  failure.clear();
  EVP_PKEY* pkey = nullptr;
  if (pub.type == TPM2_ALG_RSA) {
    if (pub.unique.rsa.size == 0) {
      failure = "empty RSA modulus";
      return nullptr;
    }
    RSA* rsa = RSA_new();
    const uint32_t exponent = pub.parameters.rsaDetail.exponent == 0 ? 65537 : pub.parameters.rsaDetail.exponent;
    BIGNUM* n = BN_bin2bn(pub.unique.rsa.buffer, pub.unique.rsa.size, nullptr);
    BIGNUM* e = BN_new();
    BN_set_word(e, exponent);
    // Takes ownership of both numbers, as EVP_PKEY_assign_RSA below does of the RSA object, so
    // freeing the EVP_PKEY releases everything.
    RSA_set0_key(rsa, n, e, nullptr);
    pkey = EVP_PKEY_new();
    EVP_PKEY_assign_RSA(pkey, rsa);
  } else if (pub.type == TPM2_ALG_ECC) {
    const int nid = curveNid(pub.parameters.eccDetail.curveID);
    if (nid == NID_undef) {
      failure = "unsupported curve " + std::to_string(pub.parameters.eccDetail.curveID);
      return nullptr;
    }
    EC_KEY* ec = EC_KEY_new_by_curve_name(nid);
    BIGNUM* x = BN_bin2bn(pub.unique.ecc.x.buffer, pub.unique.ecc.x.size, nullptr);
    BIGNUM* y = BN_bin2bn(pub.unique.ecc.y.buffer, pub.unique.ecc.y.size, nullptr);
    // Checks that the point lies on the curve and copies the coordinates, which is why x and y are
    // freed here whatever the outcome, unlike the RSA numbers above.
    const int ok = EC_KEY_set_public_key_affine_coordinates(ec, x, y);
    BN_free(x);
    BN_free(y);
    if (ok != 1) {
      EC_KEY_free(ec);
      // OpenSSL's error queue belongs to the thread. An entry left behind could be mistaken for
      // the failure of a later, unrelated call such as a TLS read.
      ERR_clear_error();
      failure = "the public point is not on the curve";
      return nullptr;
    }
    pkey = EVP_PKEY_new();
    EVP_PKEY_assign_EC_KEY(pkey, ec);
  } else {
    return nullptr;
  }
  return std::shared_ptr<EVP_PKEY>(pkey, EVP_PKEY_free);
}

namespace {

// The TPM returns r and s as plain big-endian numbers, while TLS and OpenSSL expect a DER sequence
// of two integers. DER adds a zero byte when the top bit is set, so for P-256 the result is at
// most 2 + 2 * (2 + 33) = 72 bytes and its length varies.
std::string derOfEcdsa(const TPMS_SIGNATURE_ECC& ecc) {
  ECDSA_SIG* sig = ECDSA_SIG_new();
  // The signature object takes over both numbers, so ECDSA_SIG_free releases them too.
  ECDSA_SIG_set0(sig, BN_bin2bn(ecc.signatureR.buffer, ecc.signatureR.size, nullptr),
                 BN_bin2bn(ecc.signatureS.buffer, ecc.signatureS.size, nullptr));
  unsigned char* der = nullptr;
  const int n = i2d_ECDSA_SIG(sig, &der);
  ECDSA_SIG_free(sig);
  if (n <= 0) return {};
  std::string out(reinterpret_cast<char*>(der), static_cast<size_t>(n));
  OPENSSL_free(der);
  return out;
}

}  // namespace

// Opens the TPM anew, loads the key, reads its public area and closes again, holding the TPM lock
// throughout. Failures are printed and come back as null.
std::shared_ptr<EVP_PKEY> TPM::Public() const {
  LockGuard locked;
  Session session;
  if (Error e = session.open(TpmImpl != nullptr ? *TpmImpl : moduleTpm(), TpmDevice)) {
    std::printf(": Public: Unable to Open TPM: %s\n", e.message().c_str());
    std::fflush(stdout);
    return nullptr;
  }
  ESYS_TR key = ESYS_TR_NONE;
  std::string why;
  switch (loadRecordKey(session.esys(), *this, key, why)) {
    case LoadFailure::None:
    case LoadFailure::ByHandle:  // reading its public area fails below
      break;
    case LoadFailure::ReadFile:
      std::printf("public: ReadFile read file for kh: %s\n", why.c_str());
      std::fflush(stdout);
      return nullptr;
    case LoadFailure::ContextLoad:
      std::printf("public: ContextLoad read file for kh: %s\n", why.c_str());
      std::fflush(stdout);
      return nullptr;
    case LoadFailure::NoKey:
      std::printf("public: both tpmHandlefile and tpmhandle are null\n");
      std::fflush(stdout);
      return nullptr;
  }
  TPM2B_PUBLIC* pub = nullptr;
  const TSS2_RC rc = key == ESYS_TR_NONE ? TSS2_ESYS_RC_BAD_TR
                                         : Esys_ReadPublic(session.esys(), key, ESYS_TR_NONE, ESYS_TR_NONE,
                                                           ESYS_TR_NONE, &pub, nullptr, nullptr);
  std::shared_ptr<EVP_PKEY> out;
  if (rc != TSS2_RC_SUCCESS) {
    std::printf("google: Unable to Read Public data from TPM: %s", why.empty() ? Tss2_RC_Decode(rc) : why.c_str());
    std::fflush(stdout);
  } else {
    std::string failure;
    out = publicKeyOf(pub->publicArea, failure);
    if (!failure.empty()) {
      std::printf("google: Unable to Read Public data from TPM: %s", failure.c_str());
      std::fflush(stdout);
    }
  }
  // publicKeyOf() builds its own numbers from the public area, so the TPM's answer can be freed
  // before the key is returned.
  Esys_Free(pub);
  flush(session.esys(), key);
  return out;
}

// The random source and the options are not used: the TPM makes its own randomness, and the hash
// is SHA-256 for all three schemes. The digest must therefore be 32 bytes long, and the TPM
// rejects one that does not fit the scheme's hash.
Error TPM::Sign(const RandomSource&, const std::string& digest, const SignerOpts&, std::string& signature) const {
  signature.clear();
  LockGuard locked;
  Session session;
  if (Error e = session.open(TpmImpl != nullptr ? *TpmImpl : moduleTpm(), TpmDevice)) {
    return Error(e.code(), "google: Public: Unable to Open TPM: " + e.message(), e.sysErrno());
  }
  ESYS_TR key = ESYS_TR_NONE;
  std::string why;
  const LoadFailure loaded = loadRecordKey(session.esys(), *this, key, why);
  if (loaded == LoadFailure::ReadFile || loaded == LoadFailure::ContextLoad) {
    std::printf("sign: ContextLoad read file for kh: %s\n", why.c_str());
    std::fflush(stdout);
    return loaded == LoadFailure::ReadFile ? Error(Code::Io, " Public: ContextLoad read file for kh: " + why)
                                           : Error(Code::Remote, "Public: ContextLoad read file for kh:: " + why);
  }
  // Starts as an error so that the branches that never reach Esys_Sign, namely no key, an
  // oversized digest or a failed handle, end in the common failure path with their reason in why.
  TSS2_RC rc = TSS2_ESYS_RC_BAD_TR;
  TPMT_SIGNATURE* made = nullptr;
  TPM2B_DIGEST d{};
  if (loaded == LoadFailure::NoKey) {
    why = "no key: neither TpmHandleFile nor TpmHandle";
  } else if (digest.size() > sizeof d.buffer) {
    why = "digest of " + std::to_string(digest.size()) + " bytes";
  } else if (loaded == LoadFailure::None) {
    d.size = static_cast<UINT16>(digest.size());
    std::memcpy(d.buffer, digest.data(), digest.size());
    TPMT_SIG_SCHEME scheme{};
    switch (SignatureAlgorithm) {
      case tpm::SignatureAlgorithm::ECDSAWithSHA256:
        scheme.scheme = TPM2_ALG_ECDSA;
        break;
      case tpm::SignatureAlgorithm::SHA256WithRSAPSS:
        scheme.scheme = TPM2_ALG_RSAPSS;
        break;
      default:
        scheme.scheme = TPM2_ALG_RSASSA;
        break;
    }
    scheme.details.any.hashAlg = TPM2_ALG_SHA256;
    // This empty ticket, with the null hierarchy, tells the TPM that the digest was computed
    // outside it. TPMs accept that for unrestricted signing keys; a restricted key needs a real
    // ticket.
    TPMT_TK_HASHCHECK ticket{};
    ticket.tag = TPM2_ST_HASHCHECK;
    ticket.hierarchy = TPM2_RH_NULL;
    rc = Esys_Sign(session.esys(), key, ESYS_TR_PASSWORD, ESYS_TR_NONE, ESYS_TR_NONE, &d, &scheme, &ticket, &made);
    why = rc == TSS2_RC_SUCCESS ? std::string() : Tss2_RC_Decode(rc);
  }
  flush(session.esys(), key);
  if (rc != TSS2_RC_SUCCESS || made == nullptr) {
    std::printf("Failed to sign: %s", why.c_str());
    std::fflush(stdout);
    return Error(Code::Remote, "sign:  Failed to sign " + why);
  }
  // The scheme the TPM reports selects the union member. ECDSA is converted to DER, while the RSA
  // schemes give one block as long as the modulus, 256 bytes for a 2048-bit key, that is passed on
  // as it is.
  if (made->sigAlg == TPM2_ALG_ECDSA) {
    signature = derOfEcdsa(made->signature.ecdsa);
  } else {
    const auto& raw = made->sigAlg == TPM2_ALG_RSAPSS ? made->signature.rsapss.sig : made->signature.rsassa.sig;
    signature.assign(reinterpret_cast<const char*>(raw.buffer), raw.size);
  }
  Esys_Free(made);
  if (signature.empty()) return Error(Code::Remote, "sign:  Failed to sign empty signature");
  return {};
}

namespace {

// The slot is registered once per process on first use. makeSigner() stores a copy of the TPM
// record in it, and the callbacks below find the record there, since OpenSSL hands them nothing
// but the key.
int rsaIndex() {
  static const int index = RSA_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}
int ecIndex() {
  static const int index = EC_KEY_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// The TPM's signature of a digest into a buffer of `capacity` bytes.
bool signInto(const TPM& record, const unsigned char* digest, size_t length, int hash, unsigned char* out,
              size_t capacity, size_t& written) {
  std::string signature;
  SignerOpts opts;
  opts.hash = hash;
  // Sign() returns an Error that tests true on failure. The signature goes through a string first,
  // so out is untouched unless the whole of it fits.
  if (record.Sign(nullptr, std::string(reinterpret_cast<const char*>(digest), length), opts, signature)) return false;
  if (signature.size() > capacity) return false;
  std::memcpy(out, signature.data(), signature.size());
  written = signature.size();
  return true;
}

// Serves callers that sign through the RSA object itself. Signatures made through an EVP_PKEY
// context go to rsaPkeySign() instead.
int rsaSign(int type, const unsigned char* m, unsigned int mLength, unsigned char* sig, unsigned int* sigLength,
            const RSA* rsa) {
  const auto* record = static_cast<const TPM*>(RSA_get_ex_data(rsa, rsaIndex()));
  size_t written = 0;
  if (record == nullptr || !signInto(*record, m, mLength, type, sig, static_cast<size_t>(RSA_size(rsa)), written)) {
    return 0;
  }
  *sigLength = static_cast<unsigned int>(written);
  return 1;
}

// Runs when the last reference to the RSA object is dropped, or when its method is replaced, and
// frees the record that makeSigner() attached.
int rsaFinish(RSA* rsa) {
  delete static_cast<TPM*>(RSA_get_ex_data(rsa, rsaIndex()));
  // The default finish frees what the default operations cached (the
  // Montgomery forms of verification).
  if (auto finish = RSA_meth_get_finish(RSA_get_default_method())) return finish(rsa);
  return 1;
}

const RSA_METHOD* rsaMethod() {
  static RSA_METHOD* method = [] {
    // Starts from a copy of the default method, so public-key operations such as verification
    // still run in software and just signing and cleanup are replaced.
    RSA_METHOD* m = RSA_meth_dup(RSA_get_default_method());
    RSA_meth_set1_name(m, "tpm-held key");
    RSA_meth_set_sign(m, rsaSign);
    RSA_meth_set_finish(m, rsaFinish);
    return m;
  }();
  return method;
}

// The RSA key method of the TLS stack's signatures: whatever padding it
// asks for (PKCS #1 or PSS), the TPM signs the digest with its key's scheme.
int (*g_baseRsaSign)(EVP_PKEY_CTX*, unsigned char*, size_t*, const unsigned char*, size_t) = nullptr;

int rsaPkeySign(EVP_PKEY_CTX* ctx, unsigned char* sig, size_t* sigLength, const unsigned char* tbs, size_t length) {
  const RSA* rsa = EVP_PKEY_get0_RSA(EVP_PKEY_CTX_get0_pkey(ctx));
  const auto* record = rsa != nullptr ? static_cast<const TPM*>(RSA_get_ex_data(rsa, rsaIndex())) : nullptr;
  // A key without a record is not held by the TPM and goes to the library's own signing function,
  // which rsaPkeyMethod() saved when it built the table.
  if (record == nullptr) return g_baseRsaSign != nullptr ? g_baseRsaSign(ctx, sig, sigLength, tbs, length) : 0;
  const size_t size = static_cast<size_t>(RSA_size(rsa));
  // OpenSSL asks for the size first, with a null buffer. The answer comes from the modulus length,
  // without a round trip to the TPM.
  if (sig == nullptr) {
    *sigLength = size;
    return 1;
  }
  const EVP_MD* md = nullptr;
  EVP_PKEY_CTX_get_signature_md(ctx, &md);
  size_t written = 0;
  // On entry sigLength holds the size of the caller's buffer and on success the length of the
  // signature.
  if (!signInto(*record, tbs, length, md != nullptr ? EVP_MD_get_type(md) : 0, sig, *sigLength, written)) return 0;
  *sigLength = written;
  return 1;
}

EVP_PKEY_METHOD* rsaPkeyMethod() {
  static EVP_PKEY_METHOD* method = [] {
    const EVP_PKEY_METHOD* base = EVP_PKEY_meth_find(EVP_PKEY_RSA);
    EVP_PKEY_METHOD* m = EVP_PKEY_meth_new(EVP_PKEY_RSA, 0);
    // Copies the stock RSA operations, so that padding, digest and other controls the TLS stack
    // sets are still accepted; the signing step is then replaced while the original init function
    // is kept.
    EVP_PKEY_meth_copy(m, base);
    int (*signInit)(EVP_PKEY_CTX*) = nullptr;
    EVP_PKEY_meth_get_sign(base, &signInit, &g_baseRsaSign);
    EVP_PKEY_meth_set_sign(m, signInit, rsaPkeySign);
    return m;
  }();
  return method;
}

// OpenSSL calls this in two ways: with a null method it wants the list of key types and its
// length, here 1, otherwise the method table for one type, with 0 as the answer for types not
// served.
int engineKeyMethods(ENGINE*, EVP_PKEY_METHOD** method, const int** nids, int nid) {
  static const int list[] = {EVP_PKEY_RSA};
  if (method == nullptr) {
    *nids = list;
    return 1;
  }
  *method = nid == EVP_PKEY_RSA ? rsaPkeyMethod() : nullptr;
  return *method != nullptr ? 1 : 0;
}

// An engine of this process only, set on the TPM's RSA keys alone: other
// keys keep the library's own methods.
ENGINE* keyEngine() {
  // RSA needs this engine because OpenSSL's stock EVP code does PSS padding itself and then asks
  // for a raw private-key operation, which would bypass rsaSign(). The engine is not added to
  // OpenSSL's global list, so lookups by id don't find it.
  static ENGINE* engine = [] {
    ENGINE* e = ENGINE_new();
    ENGINE_set_id(e, "orvanet-tpm-key");
    ENGINE_set_name(e, "TPM-held keys");
    ENGINE_set_pkey_meths(e, engineKeyMethods);
    return e;
  }();
  return engine;
}

// The two unused numbers are precomputed nonce values, which have no use here because the TPM
// picks the nonce. The DER from Sign() is parsed back into the structure this callback must
// return, and the caller owns it.
ECDSA_SIG* ecSign(const unsigned char* digest, int length, const BIGNUM*, const BIGNUM*, EC_KEY* key) {
  const auto* record = static_cast<const TPM*>(EC_KEY_get_ex_data(key, ecIndex()));
  if (record == nullptr || length < 0) return nullptr;
  std::string der;
  if (record->Sign(nullptr, std::string(reinterpret_cast<const char*>(digest), static_cast<size_t>(length)),
                   SignerOpts{}, der)) {
    return nullptr;
  }
  // The decoder advances the pointer it is given, so it gets a separate one. The string der must
  // outlive the call, since the pointer refers to its bytes.
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  return d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size()));
}

int ecSignDer(int type, const unsigned char* digest, int length, unsigned char* out, unsigned int* outLength,
              const BIGNUM*, const BIGNUM*, EC_KEY* key) {
  const auto* record = static_cast<const TPM*>(EC_KEY_get_ex_data(key, ecIndex()));
  size_t written = 0;
  // ECDSA_size is the longest DER signature for the curve, 72 bytes for P-256, and OpenSSL's
  // callers provide a buffer of that size.
  if (record == nullptr || length < 0 ||
      !signInto(*record, digest, static_cast<size_t>(length), type, out, static_cast<size_t>(ECDSA_size(key)),
                written)) {
    return 0;
  }
  *outLength = static_cast<unsigned int>(written);
  return 1;
}

// The EC counterpart of rsaFinish(): frees the record when the key goes away or gets another
// method.
void ecFinish(EC_KEY* key) { delete static_cast<TPM*>(EC_KEY_get_ex_data(key, ecIndex())); }

const EC_KEY_METHOD* ecMethod() {
  static EC_KEY_METHOD* method = [] {
    EC_KEY_METHOD* m = EC_KEY_METHOD_new(EC_KEY_get_default_method());
    // The setter replaces all three signing functions at once, so the present setup function is
    // read first and passed back unchanged. The same is done below with the init group, where only
    // finish differs.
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

}  // namespace

// Turns a public key into one that signs through the TPM. The record is copied, so the caller's
// may go away while a TLS context still holds the key. A key that is neither RSA nor EC gives
// null.
std::shared_ptr<EVP_PKEY> makeSigner(const TPM& record, EVP_PKEY* publicKey) {
  if (EVP_PKEY_get_base_id(publicKey) == EVP_PKEY_RSA) {
    RSA* rsa = EVP_PKEY_get1_RSA(publicKey);
    if (rsa == nullptr) return nullptr;
    // The method has to be set before the record is attached. Setting it runs the finish function
    // of the previous method, and on a key that has been through here before that is rsaFinish(),
    // which would delete a record stored too early. The EC branch follows the same order.
    RSA_set_method(rsa, rsaMethod());
    RSA_set_ex_data(rsa, rsaIndex(), new TPM(record));
    EVP_PKEY* pkey = EVP_PKEY_new();
    EVP_PKEY_assign_RSA(pkey, rsa);
    if (EVP_PKEY_set1_engine(pkey, keyEngine()) != 1) {
      // The RSA object already belongs to pkey, so this one call also frees it and, through
      // rsaFinish(), the attached record once no other reference is left.
      EVP_PKEY_free(pkey);
      ERR_clear_error();
      return nullptr;
    }
    return std::shared_ptr<EVP_PKEY>(pkey, EVP_PKEY_free);
  }
  if (EVP_PKEY_get_base_id(publicKey) == EVP_PKEY_EC) {
    EC_KEY* ec = EVP_PKEY_get1_EC_KEY(publicKey);
    if (ec == nullptr) return nullptr;
    EC_KEY_set_method(ec, ecMethod());
    EC_KEY_set_ex_data(ec, ecIndex(), new TPM(record));
    EVP_PKEY* pkey = EVP_PKEY_new();
    EVP_PKEY_assign_EC_KEY(pkey, ec);
    return std::shared_ptr<EVP_PKEY>(pkey, EVP_PKEY_free);
  }
  return nullptr;
}

// The names returned are the ones restrictToKeyScheme() accepts; a new name here needs a branch
// there, or the TLS context is refused.
std::string tlsSchemeName(SignatureAlgorithm algorithm) {
  switch (algorithm) {
    case SignatureAlgorithm::ECDSAWithSHA256:
      return "ecdsa_secp256r1_sha256";
    case SignatureAlgorithm::SHA256WithRSAPSS:
      return "rsa_pss_rsae_sha256";
    default:
      return "rsa_pkcs1_sha256";
  }
}

// Loads the key blobs, saves the loaded key as a context file and builds the certificate from a
// record that points to that file. Later operations load the context instead of the blobs. A TPM
// reset makes saved contexts invalid, after which this must run again.
Error getTlsCertificate(Tpm& impl, const std::string& devicePath, const std::string& privateBlobFile,
                        const std::string& publicBlobFile, const std::string& certificateFile,
                        const utils::OsFunctions& os, TlsCertificate& out) {
  // Cleared first, so the caller finds an empty certificate after an error and not an earlier one.
  out = TlsCertificate();
  LockGuard locked;
  TPM record;
  {
    Session session;
    if (Error e = session.open(impl, devicePath)) return e;
    std::string privateBytes;
    std::string publicBytes;
    if (Error e = LoadTpmFile(privateBlobFile, privateBytes)) return e;
    if (Error e = LoadTpmFile(publicBlobFile, publicBytes)) return e;
    TPM2B_PRIVATE priv{};
    TPM2B_PUBLIC pub{};
    if (privateBytes.size() > sizeof priv.buffer) return Error(Code::BadContent, privateBlobFile + ": blob too long");
    // The bytes are taken as the bare private area without a length prefix, so the size field is
    // filled from their number. The public bytes are likewise read as the inner public area, not
    // the sized form.
    priv.size = static_cast<UINT16>(privateBytes.size());
    std::memcpy(priv.buffer, privateBytes.data(), privateBytes.size());
    size_t offset = 0;
    if (Tss2_MU_TPMT_PUBLIC_Unmarshal(reinterpret_cast<const uint8_t*>(publicBytes.data()), publicBytes.size(),
                                      &offset, &pub.publicArea) != TSS2_RC_SUCCESS) {
      return Error(Code::BadContent, publicBlobFile + ": not a TPM public area");
    }
    uint32_t key = ESYS_TR_NONE;
    if (Error e = loadKeyWithCachedSrks(session.esys(), pub, priv, key)) return e;
    // The TPM's own context, as its ContextSave answers (the enhanced API
    // would wrap it in metadata of its own).
    TPMS_CONTEXT context{};
    TSS2_SYS_CONTEXT* sys = nullptr;
    TPM2_HANDLE handle = 0;
    TSS2_RC rc = Esys_GetSysContext(session.esys(), &sys);
    if (rc == TSS2_RC_SUCCESS) rc = Esys_TR_GetTpmHandle(session.esys(), key, &handle);
    if (rc == TSS2_RC_SUCCESS) rc = Tss2_Sys_ContextSave(sys, handle, &context);
    if (rc != TSS2_RC_SUCCESS) {
      flush(session.esys(), key);
      return Error(Code::Remote, rcText("save key context", rc));
    }
    // The in-memory struct has room for the largest context, so its size plus a margin is enough
    // for the encoded form, which holds just the bytes in use. The string is cut down to the real
    // length, offset, before it is written.
    std::string saved(sizeof(TPMS_CONTEXT) + 16, '\0');
    offset = 0;
    const TSS2_RC mu =
        Tss2_MU_TPMS_CONTEXT_Marshal(&context, reinterpret_cast<uint8_t*>(saved.data()), saved.size(), &offset);
    // The key is flushed and the TPM closed before it is opened once more
    // below: a device node may take one user at a time.
    flush(session.esys(), key);
    if (mu != TSS2_RC_SUCCESS) return Error(Code::Remote, rcText("key context", mu));
    saved.resize(offset);
    const std::string contextFile = contextFilePath(privateBlobFile);
    // An old context file is removed before the new one is written. That there was none is fine;
    // another error stops here, before anything is written.
    if (Error e = os.Remove(contextFile); e && e.code() != Code::NotExist) return e;
    if (Error e = writeContextFile(os, contextFile, saved)) return e;
    record.TpmDevice = devicePath;
    record.TpmImpl = &impl;
    record.TpmHandleFile = contextFile;
    record.PublicCertFile = certificateFile;
    if (pub.publicArea.type == TPM2_ALG_RSA) record.SignatureAlgorithm = SignatureAlgorithm::SHA256WithRSA;
    else if (pub.publicArea.type == TPM2_ALG_ECC) record.SignatureAlgorithm = SignatureAlgorithm::ECDSAWithSHA256;
  }
  // The inner block has ended, so its Session is closed, and the key is now reachable only through
  // the context file named in the record.
  TPM checked;
  if (Error e = NewTPMCrypto(record, checked)) return e;
  out = checked.TLSCertificate();
  return {};
}

// Limits the signature algorithms of a TLS context to what the key can produce. An empty name
// leaves the context as it is and succeeds; an unknown one returns false without changing it.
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
  } else if (signatureAlgorithm == "rsa_pss_rsae_sha256") {
    list = "rsa_pss_rsae_sha256:ecdsa_secp256r1_sha256:ecdsa_secp384r1_sha384:ecdsa_secp521r1_sha512";
  } else if (signatureAlgorithm == "ecdsa_secp256r1_sha256") {
    // With an ECDSA key the roles are reversed: one ECDSA entry for the key, while the RSA entries
    // let a peer with an RSA certificate still sign its part of the handshake.
    list = "ecdsa_secp256r1_sha256:rsa_pss_rsae_sha256:rsa_pss_rsae_sha384:rsa_pss_rsae_sha512:"
           "rsa_pkcs1_sha256:rsa_pkcs1_sha384:rsa_pkcs1_sha512";
  } else {
    return false;
  }
  return SSL_CTX_set1_sigalgs_list(ctx, list.c_str()) == 1;
}

}  // namespace orvanet::tpm
