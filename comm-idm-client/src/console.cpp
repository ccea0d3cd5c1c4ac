#include "console.h"

#include <openssl/crypto.h>

#include <cstdio>

namespace comm::idm::client {

void console(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void wipe(std::string& secret) {
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

}  // namespace comm::idm::client
