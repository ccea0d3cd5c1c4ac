#include "orvanet/tpm/tpm.h"

#include "tss.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

namespace orvanet::tpm {

namespace {

using errors::Code;
using errors::Error;

bool readAll(const std::string& path, std::string& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "open " + path + ": " + std::strerror(errno);
    return false;
  }
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

Error readFd(int fd, void* buffer, size_t size, size_t& read) {
  read = 0;
  if (fd < 0) return Error(Code::Invalid, "read on a closed connection");
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) {
      read = static_cast<size_t>(n);
      return {};
    }
    if (errno != EINTR) return Error(Code::Io, std::string("read: ") + std::strerror(errno), errno);
  }
}

Error writeFd(int fd, const void* data, size_t size, size_t& written) {
  written = 0;
  if (fd < 0) return Error(Code::Invalid, "write on a closed connection");
  const auto* p = static_cast<const char*>(data);
  while (written < size) {
    const ssize_t n = ::send(fd, p + written, size - written, MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) {
      const ssize_t m = ::write(fd, p + written, size - written);
      if (m >= 0) {
        written += static_cast<size_t>(m);
        continue;
      }
    }
    if (n >= 0) {
      written += static_cast<size_t>(n);
      continue;
    }
    if (errno != EINTR) return Error(Code::Io, std::string("write: ") + std::strerror(errno), errno);
  }
  return {};
}

// A device node as a stream.
class DeviceReadWriteCloser final : public ReadWriteCloser {
 public:
  explicit DeviceReadWriteCloser(utils::File file) : file_(std::move(file)) {}
  Error Read(void* buffer, size_t size, size_t& read) override { return readFd(file_.fd(), buffer, size, read); }
  Error Write(const void* data, size_t size, size_t& written) override {
    return writeFd(file_.fd(), data, size, written);
  }
  Error Close() override {
    if (file_.fd() < 0) return Error(Code::Invalid, "file already closed");
    file_ = utils::File();
    return {};
  }

 private:
  utils::File file_;
};

Error dialUnix(const std::string& path, utils::File& conn) {
  sockaddr_un addr{};
  if (path.size() >= sizeof addr.sun_path) return Error(Code::Invalid, "dial unix " + path + ": path too long");
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Error(Code::Io, std::string("socket: ") + std::strerror(errno), errno);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    const int err = errno;
    ::close(fd);
    return Error(Code::Remote, "dial unix " + path + ": connect: " + std::strerror(err), err);
  }
  conn = utils::File(fd);
  return {};
}

}  // namespace

Error TpmImpl::GetTlsCertificate(const std::string& devicePath, const std::string& privateBlobFile,
                                 const std::string& publicBlobFile, const std::string& certificateFile,
                                 TlsCertificate& out) {
  // The certificate's signer keeps the TPM it opens with; a TpmImpl holds
  // nothing, so it keeps the module's own, which outlives this one.
  return getTlsCertificate(moduleTpm(), devicePath, privateBlobFile, publicBlobFile, certificateFile, utils::Os(),
                           out);
}

Error TpmImpl::OpenTPM(const std::string& path, std::unique_ptr<ReadWriteCloser>& out) { return tpm::OpenTPM(path, out); }

Tpm& moduleTpm() {
  static TpmImpl impl;
  return impl;
}

std::string fileModeText(mode_t mode) {
  char type = '-';
  if (S_ISDIR(mode)) type = 'd';
  else if (S_ISLNK(mode)) type = 'L';
  else if (S_ISSOCK(mode)) type = 'S';
  else if (S_ISFIFO(mode)) type = 'p';
  else if (S_ISBLK(mode)) type = 'D';
  else if (S_ISCHR(mode)) type = 'c';
  std::string text(1, type);
  const char* letters = "rwxrwxrwx";
  for (int i = 0; i < 9; ++i) text += (mode & (0400 >> i)) ? letters[i] : '-';
  return text;
}

EmulatorReadWriteCloser::EmulatorReadWriteCloser(std::string socketPath, Dialer dial)
    : path(std::move(socketPath)), dialer(std::move(dial)) {}

Error EmulatorReadWriteCloser::Read(void* buffer, size_t size, size_t& read) {
  return readFd(conn.fd(), buffer, size, read);
}

Error EmulatorReadWriteCloser::Write(const void* data, size_t size, size_t& written) {
  return writeFd(conn.fd(), data, size, written);
}

Error EmulatorReadWriteCloser::Close() {
  if (conn.fd() < 0) return Error(Code::Invalid, "Cannot call Close when no connection is open");
  conn = utils::File();
  return {};
}

Error NewEmulatorReadWriteCloser(const std::string& path, std::unique_ptr<EmulatorReadWriteCloser>& out) {
  auto stream = std::make_unique<EmulatorReadWriteCloser>(path, dialUnix);
  if (Error e = stream->dialer(path, stream->conn)) return e;
  out = std::move(stream);
  return {};
}

Error OpenTPM(const std::string& path, std::unique_ptr<ReadWriteCloser>& out) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    const int err = errno;
    return Error(err == ENOENT ? Code::NotExist : Code::Io, "stat " + path + ": " + std::strerror(err), err);
  }
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return Error(Code::Io, "open " + path + ": " + std::strerror(errno), errno);
    out = std::make_unique<DeviceReadWriteCloser>(utils::File(fd));
    return {};
  }
  if (S_ISSOCK(info.st_mode)) {
    std::unique_ptr<EmulatorReadWriteCloser> stream;
    if (Error e = NewEmulatorReadWriteCloser(path, stream)) return e;
    out = std::move(stream);
    return {};
  }
  return Error(Code::Invalid, "unsupported TPM file mode " + fileModeText(info.st_mode));
}

Error LoadTpmFile(const std::string& path, std::string& out) {
  std::string content;
  std::string error;
  if (!readAll(path, content, error)) return Error(Code::Io, error);
  if (content.size() < 2) return Error(Code::BadContent, path + ": too short for a TPM2B structure");
  const size_t length = (static_cast<uint8_t>(content[0]) << 8) | static_cast<uint8_t>(content[1]);
  if (length > content.size() - 2) {
    return Error(Code::BadContent, path + ": TPM2B length " + std::to_string(length) + " beyond the file");
  }
  out = content.substr(2, length);
  return {};
}

std::string contextFilePath(const std::string& privateBlobFile) {
  const size_t slash = privateBlobFile.rfind('/');
  const size_t dot = privateBlobFile.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    return privateBlobFile.substr(0, dot) + ".ctx";
  }
  return privateBlobFile + ".ctx";
}

Error writeContextFile(const utils::OsFunctions& os, const std::string& path, const std::string& context) {
  return os.WriteFile(path, context, 0600);
}

TlsCertificate buildChain(const std::string& certificateFile) {
  TlsCertificate out;
  if (certificateFile.empty()) {
    std::printf("Public X509 certificate not specified");
    std::fflush(stdout);
    return out;
  }
  std::string content;
  std::string error;
  if (!readAll(certificateFile, content, error)) {
    std::printf("Unable to read keys %s", error.c_str());
    std::fflush(stdout);
    return out;
  }
  // Every PEM block's content, whatever its type.
  std::string der;
  {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())),
                                                  BIO_free);
    bool any = false;
    for (;;) {
      char* name = nullptr;
      char* header = nullptr;
      unsigned char* data = nullptr;
      long length = 0;
      if (PEM_read_bio(bio.get(), &name, &header, &data, &length) != 1) break;
      any = true;
      der.append(reinterpret_cast<char*>(data), static_cast<size_t>(length));
      OPENSSL_free(name);
      OPENSSL_free(header);
      OPENSSL_free(data);
    }
    ERR_clear_error();
    if (!any) der = content;
  }
  std::vector<std::shared_ptr<X509>> certs;
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  const auto* end = p + der.size();
  while (p < end) {
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(end - p));
    if (cert == nullptr) {
      ERR_clear_error();
      std::printf("Could not parse certificates");
      std::fflush(stdout);
      return out;
    }
    certs.emplace_back(cert, X509_free);
  }
  if (certs.empty()) {
    std::printf("No certificates found in file");
    std::fflush(stdout);
    return out;
  }
  for (const auto& cert : certs) {
    // A CA certificate is one whose basic constraints say so; a version 1
    // or key-usage-only certificate is an end entity here.
    if ((X509_get_extension_flags(cert.get()) & EXFLAG_CA) != 0) {
      out.chain.push_back(cert);
    } else {
      out.chain.insert(out.chain.begin(), cert);
      out.leaf = cert;
    }
  }
  return out;
}

void TpmLock::lock() {
  std::unique_lock<std::mutex> guard(mutex_);
  free_.wait(guard, [this] { return !held_; });
  held_ = true;
}

void TpmLock::unlock() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    held_ = false;
  }
  free_.notify_one();
}

TpmLock& tpmLock() {
  static TpmLock lock;
  return lock;
}

void TpmUnlock() { tpmLock().unlock(); }

Error NewTPMCrypto(const TPM& config, TPM& out) {
  TPM checked = config;
  switch (checked.SignatureAlgorithm) {
    case SignatureAlgorithm::Unset:
      checked.SignatureAlgorithm = SignatureAlgorithm::SHA256WithRSA;
      break;
    case SignatureAlgorithm::SHA256WithRSA:
    case SignatureAlgorithm::SHA256WithRSAPSS:
    case SignatureAlgorithm::ECDSAWithSHA256:
      break;
    default:
      return Error(Code::Invalid, "SignatureAlgorithm must be one of SHA256WithRSA, SHA256WithRSAPSS or "
                                  "ECDSAWithSHA256");
  }
  if (checked.TpmImpl == nullptr) checked.TpmImpl = &moduleTpm();
  std::unique_ptr<ReadWriteCloser> stream;
  if (Error e = checked.TpmImpl->OpenTPM(checked.TpmDevice, stream)) {
    return Error(e.code(), "google: Public: Unable to Open TPM: " + e.message(), e.sysErrno());
  }
  struct Closer {
    std::unique_ptr<ReadWriteCloser>& stream;
    ~Closer() {
      if (stream) stream->Close();
    }
  } closer{stream};
  if (checked.TpmHandleFile.empty() && checked.TpmHandle == 0) {
    return Error(Code::Invalid, "at most one of TpmHandle or TpmHandleFile must be specified");
  }
  if (checked.ExtTLSConfig) {
    if (!checked.ExtTLSConfig->certificates.empty()) {
      return Error(Code::Invalid, "certificates value in ExtTLSConfig Ignored");
    }
    if (!checked.ExtTLSConfig->cipherSuites.empty()) {
      return Error(Code::Invalid, "cipherSuites value in ExtTLSConfig Ignored");
    }
  }
  out = std::move(checked);
  return {};
}

TlsCertificate TPM::TLSCertificate() const {
  TlsCertificate out = buildChain(PublicCertFile);
  if (out.chain.empty()) return out;
  // The chain's first certificate carries the public key the TLS stack
  // sends; the signer behind it runs in the TPM.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(X509_get_pubkey(out.chain.front().get()), EVP_PKEY_free);
  if (key) out.privateKey = makeSigner(*this, key.get());
  ERR_clear_error();
  out.signatureAlgorithm = tlsSchemeName(SignatureAlgorithm);
  return out;
}

TlsConfig TPM::TLSConfig() const {
  TlsConfig config;
  config.certificates.push_back(TLSCertificate());
  // Without outside settings the client has only its certificate (reading
  // absent settings would crash).
  if (ExtTLSConfig) {
    config.rootCAs = ExtTLSConfig->rootCAs;
    config.clientCAs = ExtTLSConfig->clientCAs;
    config.clientAuth = ExtTLSConfig->clientAuth;
    config.serverName = ExtTLSConfig->serverName;
    config.cipherSuites = ExtTLSConfig->cipherSuites;
    config.maxVersion = ExtTLSConfig->maxVersion;
    config.minVersion = ExtTLSConfig->minVersion;
  }
  return config;
}

bool TlsConfig::apply(SSL_CTX* ctx) const {
  if (!certificates.empty() && !certificates.front().chain.empty()) {
    const TlsCertificate& cert = certificates.front();
    if (SSL_CTX_use_certificate(ctx, cert.chain.front().get()) != 1) return false;
    for (size_t i = 1; i < cert.chain.size(); ++i) {
      if (SSL_CTX_add1_chain_cert(ctx, cert.chain[i].get()) != 1) return false;
    }
    if (cert.privateKey && SSL_CTX_use_PrivateKey(ctx, cert.privateKey.get()) != 1) return false;
    if (!restrictToKeyScheme(ctx, cert.signatureAlgorithm)) return false;
  }
  if (!rootCAs.empty()) {
    X509_STORE* store = X509_STORE_new();
    for (const auto& ca : rootCAs) X509_STORE_add_cert(store, ca.get());
    SSL_CTX_set_cert_store(ctx, store);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  }
  // The client-authentication settings only matter to a context that
  // accepts connections; a client's own verification stays as set above.
  for (const auto& ca : clientCAs) {
    if (SSL_CTX_add_client_CA(ctx, ca.get()) != 1) return false;
  }
  if (clientAuth != SSL_VERIFY_NONE) SSL_CTX_set_verify(ctx, clientAuth, nullptr);
  if (!cipherSuites.empty() && SSL_CTX_set_cipher_list(ctx, cipherSuites.c_str()) != 1) return false;
  if (minVersion != 0 && SSL_CTX_set_min_proto_version(ctx, minVersion) != 1) return false;
  if (maxVersion != 0 && SSL_CTX_set_max_proto_version(ctx, maxVersion) != 1) return false;
  return true;
}

}  // namespace orvanet::tpm
