#pragma once

// Credentials of stored connection addresses at rest: user, password and
// the value of the query key "token" are sealed with AES-256-GCM under a
// device key kept in a file of its own, outside the configuration files.
// A sealed part reads "dlenc1." followed by the base64url text of nonce,
// cipher text and tag; any other part is clear text.

#include <mutex>
#include <string>

#include "comm/datalayer/dl_result.h"

namespace comm::datalayer::remote {

class CredentialVault {
 public:
  static constexpr const char* kMarker = "dlenc1.";

  // keyPath: the key file, created on first use with mode 0600.
  [[gnu::visibility("hidden")]] explicit CredentialVault(std::string keyPath);
  [[gnu::visibility("hidden")]] ~CredentialVault();
  CredentialVault(const CredentialVault&) = delete;
  CredentialVault& operator=(const CredentialVault&) = delete;

  // The address with its credentials sealed (those sealed already stay);
  // a failure when the key cannot be read or made.
  DlResult protect(const std::string& address, std::string& out);
  // The address with its credentials in the clear; DL_INVALID_VALUE when a
  // sealed part does not open (other key, damaged text).
  DlResult restore(const std::string& stored, std::string& out);

  const std::string& keyPath() const { return m_keyPath; }

 private:
  [[gnu::visibility("hidden")]] DlResult loadKey(bool create);
  [[gnu::visibility("hidden")]] DlResult seal(const std::string& clear, std::string& out);
  DlResult open(const std::string& sealed, std::string& out);
  // Applies `change` to user, password and token of the address.
  [[gnu::visibility("hidden")]] DlResult rewrite(const std::string& address, std::string& out, bool sealing);

  std::string m_keyPath;
  std::mutex m_lock;
  bool m_haveKey = false;
  unsigned char m_key[32] = {};
};

}  // namespace comm::datalayer::remote
