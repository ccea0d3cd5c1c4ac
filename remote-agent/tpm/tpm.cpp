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

class Impl final : public Tpm {
 public:
  Error GetTlsCertificate(const std::string& devicePath, const std::string& privateBlobFile,
                          const std::string& publicBlobFile, const std::string& certificateFile,
                          TlsCertificate& out) override {
    out = TlsCertificate();
    {
      utils::File device;
      if (Error e = OpenTPM(devicePath, device)) return e;  // the file-mode rule
    }
    return loadTpmKey(devicePath, privateBlobFile, publicBlobFile, certificateFile, utils::Os(), out);
  }
  Error OpenTPM(const std::string& path, utils::File& out) override { return tpm::OpenTPM(path, out); }
};

}  // namespace

Tpm& TpmImpl() {
  static Impl impl;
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

Error OpenTPM(const std::string& path, utils::File& out) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    const int err = errno;
    return Error(err == ENOENT ? Code::NotExist : Code::Io, "stat " + path + ": " + std::strerror(err), err);
  }
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return Error(Code::Io, "open " + path + ": " + std::strerror(errno), errno);
    out = utils::File(fd);
    return {};
  }
  if (S_ISSOCK(info.st_mode)) {
    sockaddr_un addr{};
    if (path.size() >= sizeof addr.sun_path) return Error(Code::Invalid, "socket path too long: " + path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Error(Code::Io, std::string("socket: ") + std::strerror(errno), errno);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      const int err = errno;
      ::close(fd);
      return Error(Code::Remote, "dial unix " + path + ": " + std::strerror(err), err);
    }
    out = utils::File(fd);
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
    if (X509_check_ca(cert.get()) > 0) {
      out.chain.push_back(cert);
    } else {
      out.chain.insert(out.chain.begin(), cert);
      out.leaf = cert;
    }
  }
  return out;
}

}  // namespace orvanet::tpm
