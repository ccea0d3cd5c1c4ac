#pragma once

// Keys held in a TPM 2.0: the key blob files, the TPM's device node or
// socket (a software TPM's socket), the storage root keys cached at
// 0x81000001 (RSA) and 0x81000002 (ECC), the saved key context and the
// certificate chain of the key, whose signer runs in the TPM. TPM use is
// serialised by one lock.

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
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
  // "rsa_pss_rsae_sha256", "ecdsa_secp256r1_sha256"); empty for keys
  // outside the TPM.
  std::string signatureAlgorithm;
};

// Limits a TLS client context to the key's scheme (and PKCS #1 keys to
// TLS 1.2, which has that scheme); false when the context refuses it.
bool restrictToKeyScheme(SSL_CTX* ctx, const std::string& signatureAlgorithm);

// A byte stream to the TPM.
class ReadWriteCloser {
 public:
  virtual ~ReadWriteCloser() = default;
  // Bytes read (0 at the end of the stream) or the error.
  virtual errors::Error Read(void* buffer, size_t size, size_t& read) = 0;
  virtual errors::Error Write(const void* data, size_t size, size_t& written) = 0;
  virtual errors::Error Close() = 0;
};

// A TPM reached over a UNIX stream socket (a software TPM).
class EmulatorReadWriteCloser final : public ReadWriteCloser {
 public:
  using Dialer = std::function<errors::Error(const std::string& path, utils::File& conn)>;
  EmulatorReadWriteCloser(std::string path, Dialer dialer);
  errors::Error Read(void* buffer, size_t size, size_t& read) override;
  errors::Error Write(const void* data, size_t size, size_t& written) override;
  // Fails with "Cannot call Close when no connection is open" once closed.
  errors::Error Close() override;

  std::string path;
  utils::File conn;  // fd -1 after Close
  Dialer dialer;
};

// Connected to the UNIX stream socket at `path`, or the connection error.
errors::Error NewEmulatorReadWriteCloser(const std::string& path, std::unique_ptr<EmulatorReadWriteCloser>& out);

class Tpm {
 public:
  virtual ~Tpm() = default;
  virtual errors::Error GetTlsCertificate(const std::string& devicePath, const std::string& privateBlobFile,
                                          const std::string& publicBlobFile, const std::string& certificateFile,
                                          TlsCertificate& out) = 0;
  // An open stream to the TPM: a device node, or a UNIX socket.
  virtual errors::Error OpenTPM(const std::string& path, std::unique_ptr<ReadWriteCloser>& out) = 0;
};

// The module's implementation, without fields: both operations forward to
// the module-level functions.
class TpmImpl final : public Tpm {
 public:
  errors::Error GetTlsCertificate(const std::string& devicePath, const std::string& privateBlobFile,
                                  const std::string& publicBlobFile, const std::string& certificateFile,
                                  TlsCertificate& out) override;
  errors::Error OpenTPM(const std::string& path, std::unique_ptr<ReadWriteCloser>& out) override;
};

// A device node (block or character) is opened read-write, a UNIX socket
// connected; anything else fails with "unsupported TPM file mode %s".
errors::Error OpenTPM(const std::string& path, std::unique_ptr<ReadWriteCloser>& out);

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

enum class SignatureAlgorithm : int {
  Unset = 0,  // taken as SHA256WithRSA
  SHA256WithRSA = 1,
  SHA256WithRSAPSS = 2,
  ECDSAWithSHA256 = 3,
};

// TLS client settings: the trust anchors, the client authentication, the
// server name, the cipher suites (an OpenSSL cipher list) and the protocol
// versions (TLS1_2_VERSION ..., 0 for no bound).
struct TlsConfig {
  std::vector<TlsCertificate> certificates;
  std::vector<std::shared_ptr<X509>> rootCAs;
  std::vector<std::shared_ptr<X509>> clientCAs;
  int clientAuth = SSL_VERIFY_NONE;
  std::string serverName;
  std::string cipherSuites;
  int minVersion = 0;
  int maxVersion = 0;

  // Puts the settings into a context: first certificate with its key and
  // chain, trust anchors, verification mode, ciphers and versions (the
  // server name goes to each connection: SSL_set_tlsext_host_name).
  bool apply(SSL_CTX* ctx) const;
};

// How the TLS stack asks for a signature; not consulted by the TPM signer,
// which signs with its key's fixed scheme.
struct SignerOpts {
  int hash = 0;  // an OpenSSL digest NID, e.g. NID_sha384
};
// A source of random bytes; the TPM signer does not consult it.
using RandomSource = std::function<void(unsigned char*, size_t)>;

// One TPM-held key as a signer. It holds no open TPM connection and no TPM
// handle between calls.
struct TPM {
  std::string TpmHandleFile;  // saved key context (written by GetTlsCertificate)
  uint32_t TpmHandle = 0;     // a key present in the TPM; 0 when unset
  std::string TpmDevice;
  tpm::SignatureAlgorithm SignatureAlgorithm = tpm::SignatureAlgorithm::Unset;
  std::string PublicCertFile;
  std::shared_ptr<const TlsConfig> ExtTLSConfig;
  Tpm* TpmImpl = nullptr;  // the module's own when unset

  // The key's public key (RSA or ECDSA) read from the TPM; null for keys of
  // another type and on failure (the failure is printed).
  std::shared_ptr<EVP_PKEY> Public() const;
  // Signs the digest with the scheme of SignatureAlgorithm and SHA-256,
  // whatever hash the options name. RSA gives the raw signature, ECDSA the
  // DER sequence of r and s.
  errors::Error Sign(const RandomSource& random, const std::string& digest, const SignerOpts& opts,
                     std::string& signature) const;
  // The chain of PublicCertFile with this record as signer. Does not touch
  // the TPM.
  TlsCertificate TLSCertificate() const;
  // A new client configuration with the one certificate above and the
  // settings of ExtTLSConfig (which must be present).
  TlsConfig TLSConfig() const;
};

// A validated copy of `config` with its defaults filled in, after opening
// (and closing) the TPM once.
errors::Error NewTPMCrypto(const TPM& config, TPM& out);

// Releases the TPM lock that GetTlsCertificate, Public and Sign hold while
// they run; nothing when it is free.
void TpmUnlock();

}  // namespace orvanet::tpm
