#pragma once

// Keys held in a TPM 2.0: the key blob files, the TPM's device node or
// socket (a software TPM's socket), the storage root keys cached at
// 0x81000001 (RSA) and 0x81000002 (ECC), the saved key context and the
// certificate chain of the key, whose signer runs in the TPM. TPM use is
// serialised by one lock.

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "orvanet/errors/error.h"
#include "orvanet/utils/os_functions.h"

namespace orvanet::tpm {

// The chain of a TPM key (leaf first) and its signer.
struct TlsCertificate {
  std::vector<std::shared_ptr<X509>> chain;
  std::shared_ptr<X509> leaf;
  std::shared_ptr<EVP_PKEY> privateKey;  // the TPM-held key as a signer
  // The one TLS signature scheme the key signs with ("rsa_pkcs1_sha256",
  // "ecdsa_secp256r1_sha256"); empty for keys outside the TPM.
  std::string signatureAlgorithm;
};

// Limits a TLS client context to the key's scheme (and PKCS #1 keys to
// TLS 1.2, which has that scheme); false when the context refuses it.
bool restrictToKeyScheme(SSL_CTX* ctx, const std::string& signatureAlgorithm);

class Tpm {
 public:
  virtual ~Tpm() = default;
  virtual errors::Error GetTlsCertificate(const std::string& devicePath, const std::string& privateBlobFile,
                                          const std::string& publicBlobFile, const std::string& certificateFile,
                                          TlsCertificate& out) = 0;
  // An open stream to the TPM: a device node, or a UNIX socket.
  virtual errors::Error OpenTPM(const std::string& path, utils::File& out) = 0;
};

// The module's implementation.
Tpm& TpmImpl();

// A device node (block or character) is opened read-write, a UNIX socket
// connected; anything else fails with "unsupported TPM file mode %s".
errors::Error OpenTPM(const std::string& path, utils::File& out);

// The bytes behind the 2-byte big-endian length of the TPM2B structure in
// the file; a length beyond the file is an error.
errors::Error LoadTpmFile(const std::string& path, std::string& out);

// "device.hsm" gives "device.ctx"; a name without a dot gets ".ctx".
std::string contextFilePath(const std::string& privateBlobFile);

// Written atomically with mode 0600.
errors::Error writeContextFile(const utils::OsFunctions& os, const std::string& path, const std::string& context);

// The chain of the certificate file: PEM blocks of any type concatenated
// (raw bytes when there is none), parsed as DER certificates; CA
// certificates go to the end, any other to the front (the last end-entity
// certificate leads and is the leaf). Failures give an empty result and a
// printed line, never an error.
TlsCertificate buildChain(const std::string& certificateFile);

// The ten-character file mode of directory listings ("srwxr-xr-x").
std::string fileModeText(mode_t mode);

}  // namespace orvanet::tpm
