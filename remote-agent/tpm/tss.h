#pragma once

// Internal to the tpm module: the TPM lock and the TPM commands behind
// TpmImpl.

#include <openssl/ssl.h>
#include <tss2/tss2_esys.h>

#include <condition_variable>
#include <mutex>
#include <string>

#include "orvanet/tpm/tpm.h"

namespace orvanet::tpm {

// The process-wide TPM lock. Any thread may release it (TpmUnlock), so it
// is a flag under a mutex rather than the mutex itself.
class TpmLock {
 public:
  void lock();
  void unlock();

 private:
  std::mutex mutex_;
  std::condition_variable free_;
  bool held_ = false;
};
TpmLock& tpmLock();

// The module's own TpmImpl, taken where a record names none.
Tpm& moduleTpm();

// The parent at `handle`: the persisted key when its public area matches
// the storage-root template (RSA or ECC), else a new one created and
// persisted there.
errors::Error ensureParent(ESYS_CONTEXT* esys, TPM2_HANDLE handle, bool rsa, uint32_t& object);
errors::Error loadKeyWithCachedSrks(ESYS_CONTEXT* esys, const TPM2B_PUBLIC& pub, const TPM2B_PRIVATE& priv,
                                    uint32_t& key);
// The TPM is opened through `impl`, here and in NewTPMCrypto.
errors::Error getTlsCertificate(Tpm& impl, const std::string& devicePath, const std::string& privateBlobFile,
                                const std::string& publicBlobFile, const std::string& certificateFile,
                                const utils::OsFunctions& os, TlsCertificate& out);

// The public area as a plain public key; null for types other than RSA
// and ECC, and null with `failure` set when an RSA or ECC area cannot be
// turned into a key.
std::shared_ptr<EVP_PKEY> publicKeyOf(const TPMT_PUBLIC& pub, std::string& failure);

// An EVP_PKEY with the public key of `publicKey` whose signatures are made
// by record.Sign; null when the key is neither RSA nor EC.
std::shared_ptr<EVP_PKEY> makeSigner(const TPM& record, EVP_PKEY* publicKey);
// The TLS signature scheme of an algorithm ("rsa_pkcs1_sha256", ...).
std::string tlsSchemeName(SignatureAlgorithm algorithm);

}  // namespace orvanet::tpm
