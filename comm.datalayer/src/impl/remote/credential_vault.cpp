#include "credential_vault.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "base64.h"
#include "comm/datalayer/filesystem_helper.h"
#include "uri.h"

namespace comm::datalayer::remote {

namespace {

constexpr size_t kNonce = 12;
constexpr size_t kTag = 16;

// A string whose bytes are wiped when it goes.
struct Secret {
  std::string text;
  ~Secret() {
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
  }
};

std::string toUrlAlphabet(std::string text) {
  for (char& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  while (!text.empty() && text.back() == '=') text.pop_back();
  return text;
}

bool fromUrlAlphabet(const std::string& text, std::string& bytes) {
  std::string standard = text;
  for (char& c : standard) {
    if (c == '-') {
      c = '+';
    } else if (c == '_') {
      c = '/';
    } else if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
      return false;
    }
  }
  while (standard.size() % 4 != 0) standard += '=';
  bytes = Base64::decode(standard.data(), standard.size());
  return true;
}

bool isSealed(const std::string& part) { return part.rfind(CredentialVault::kMarker, 0) == 0; }

bool writeAll(int fd, const unsigned char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void syncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

CredentialVault::CredentialVault(std::string keyPath) : m_keyPath(std::move(keyPath)) {}

CredentialVault::~CredentialVault() { OPENSSL_cleanse(m_key, sizeof m_key); }

DlResult CredentialVault::loadKey(bool create) {
  if (m_haveKey) return DL_OK;
  if (m_keyPath.empty()) return DL_NOT_INITIALIZED;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::open(m_keyPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      unsigned char buffer[sizeof m_key + 1];
      ssize_t got = 0;
      ssize_t n;
      while ((n = ::read(fd, buffer + got, sizeof buffer - static_cast<size_t>(got))) > 0) got += n;
      ::close(fd);
      // A key file of another size is not ours to replace: the sealed
      // credentials would be lost with it.
      if (got != static_cast<ssize_t>(sizeof m_key)) {
        OPENSSL_cleanse(buffer, sizeof buffer);
        return DL_INVALID_VALUE;
      }
      std::memcpy(m_key, buffer, sizeof m_key);
      OPENSSL_cleanse(buffer, sizeof buffer);
      m_haveKey = true;
      return DL_OK;
    }
    if (errno != ENOENT || !create) return DL_INVALID_VALUE;
    // New key: written to a temporary file, synchronised, then linked into
    // place, so that a key made at the same time elsewhere is not replaced.
    const std::filesystem::path path(m_keyPath);
    // Its folders get a mode of their own, not the umask's.
    FileSystemHelper::createDir(path.parent_path().string());
    unsigned char key[sizeof m_key];
    if (RAND_bytes(key, sizeof key) != 1) return DL_FAILED;
    const std::string temporary = m_keyPath + ".tmp" + std::to_string(::getpid());
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
      OPENSSL_cleanse(key, sizeof key);
      return DL_FAILED;
    }
    const bool written = writeAll(out, key, sizeof key) && ::fsync(out) == 0;
    ::close(out);
    OPENSSL_cleanse(key, sizeof key);
    const bool linked = written && ::link(temporary.c_str(), m_keyPath.c_str()) == 0;
    const int linkError = errno;
    ::unlink(temporary.c_str());
    if (!written || (!linked && linkError != EEXIST)) return DL_FAILED;
    syncFolder(path.parent_path().string());
    // Read back what lies in place now: ours or the one made meanwhile.
  }
  return DL_FAILED;
}

DlResult CredentialVault::seal(const std::string& clear, std::string& out) {
  unsigned char nonce[kNonce];
  if (RAND_bytes(nonce, sizeof nonce) != 1) return DL_FAILED;
  std::vector<unsigned char> buffer(kNonce + clear.size() + kTag);
  std::memcpy(buffer.data(), nonce, kNonce);
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int length = 0;
  bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, m_key, nonce) == 1 &&
            EVP_EncryptUpdate(ctx.get(), buffer.data() + kNonce, &length,
                              reinterpret_cast<const unsigned char*>(clear.data()), static_cast<int>(clear.size())) == 1;
  int tail = 0;
  ok = ok && EVP_EncryptFinal_ex(ctx.get(), buffer.data() + kNonce + length, &tail) == 1 &&
       EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag, buffer.data() + kNonce + clear.size()) == 1;
  if (!ok) return DL_FAILED;
  out = std::string(kMarker) + toUrlAlphabet(Base64::encode(buffer.data(), buffer.size()));
  return DL_OK;
}

DlResult CredentialVault::open(const std::string& sealed, std::string& out) {
  Secret bytes;
  if (!fromUrlAlphabet(sealed.substr(std::strlen(kMarker)), bytes.text) || bytes.text.size() < kNonce + kTag) {
    return DL_INVALID_VALUE;
  }
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.text.data());
  const size_t cipherSize = bytes.text.size() - kNonce - kTag;
  Secret clear;
  clear.text.resize(cipherSize);
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  unsigned char tag[kTag];
  std::memcpy(tag, data + kNonce + cipherSize, kTag);
  int length = 0;
  int tail = 0;
  const bool ok =
      ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, m_key, data) == 1 &&
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(clear.text.data()), &length, data + kNonce,
                        static_cast<int>(cipherSize)) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag, tag) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(clear.text.data()) + length, &tail) == 1;
  if (!ok) return DL_INVALID_VALUE;
  out = clear.text;
  return DL_OK;
}

DlResult CredentialVault::rewrite(const std::string& address, std::string& out, bool sealing) {
  auto record = std::make_unique<uri>();
  struct Wipe {
    uri* record;
    ~Wipe() { OPENSSL_cleanse(record->buffer, sizeof record->buffer); }
  } wipe{record.get()};
  // A bare host and port carries no credentials.
  if (uriparse(address.c_str(), record.get()) != 0) {
    out = address;
    return DL_OK;
  }
  bool changed = false;
  auto change = [&](const std::string& part, Secret& result) -> DlResult {
    if (sealing == isSealed(part) || part.empty()) {
      result.text = part;
      return DL_OK;
    }
    changed = true;
    if (!sealing) return m_haveKey ? open(part, result.text) : DlResult(DL_INVALID_VALUE);
    return seal(part, result.text);
  };
  std::lock_guard<std::mutex> lock(m_lock);
  const DlResult key = loadKey(sealing);
  // Without a key only clear text can be restored.
  if (static_cast<int32_t>(key) < 0 && sealing) return key;
  Secret user;
  Secret password;
  Secret query;
  if (record->user != nullptr) {
    const DlResult r = change(record->user, user);
    if (static_cast<int32_t>(r) < 0) return r;
  }
  if (record->password != nullptr) {
    const DlResult r = change(record->password, password);
    if (static_cast<int32_t>(r) < 0) return r;
  }
  if (record->query != nullptr) {
    const std::string text = record->query;
    size_t start = 0;
    while (true) {
      const size_t amp = text.find('&', start);
      const std::string item = text.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
      const size_t eq = item.find('=');
      if (eq == 5 && strncasecmp(item.c_str(), "token", 5) == 0) {
        Secret value;
        const DlResult r = change(item.substr(eq + 1), value);
        if (static_cast<int32_t>(r) < 0) return r;
        query.text += item.substr(0, eq + 1) + value.text;
      } else {
        query.text += item;
      }
      if (amp == std::string::npos) break;
      query.text += '&';
      start = amp + 1;
    }
  }
  if (!changed) {
    out = address;
    return DL_OK;
  }
  if (record->user != nullptr) record->user = user.text.data();
  if (record->password != nullptr) record->password = password.text.data();
  if (record->query != nullptr) record->query = query.text.data();
  out = uriGenerate(*record, false);
  return DL_OK;
}

DlResult CredentialVault::protect(const std::string& address, std::string& out) { return rewrite(address, out, true); }

DlResult CredentialVault::restore(const std::string& stored, std::string& out) {
  return rewrite(stored, out, false);
}

}  // namespace comm::datalayer::remote
