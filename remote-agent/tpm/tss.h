#pragma once

// Internal to the tpm module: the TPM commands behind TpmImpl.

#include <openssl/ssl.h>
#include <tss2/tss2_esys.h>

#include <mutex>
#include <string>

#include "orvanet/tpm/tpm.h"

namespace orvanet::tpm {

std::mutex& tpmMutex();

// The parent at `handle`: the persisted key when its public area matches
// the storage-root template (RSA or ECC), else a new one created and
// persisted there.
errors::Error ensureParent(ESYS_CONTEXT* esys, TPM2_HANDLE handle, bool rsa, uint32_t& object);
errors::Error loadKeyWithCachedSrks(ESYS_CONTEXT* esys, const TPM2B_PUBLIC& pub, const TPM2B_PRIVATE& priv,
                                    uint32_t& key);
errors::Error loadTpmKey(const std::string& devicePath, const std::string& privateBlobFile,
                         const std::string& publicBlobFile, const std::string& certificateFile,
                         const utils::OsFunctions& os, TlsCertificate& out);

}  // namespace orvanet::tpm
