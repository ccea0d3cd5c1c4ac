#include "zmq_key.h"

#include <openssl/crypto.h>
#include <zmq.h>

#include <cstring>

#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/variant.h"

namespace comm::datalayer {

ZmqKey::ZmqKey(IProvider* provider, const std::string& publicKey, const std::string& privateKey)
    : m_provider(provider) {
  std::strncpy(m_public, publicKey.c_str(), kKeyLength);
  std::strncpy(m_private, privateKey.c_str(), kKeyLength);
  if (m_public[0] == '\0' || m_private[0] == '\0') zmq_curve_keypair(m_public, m_private);
  if (m_provider != nullptr) m_provider->registerNode(kNodeAddress, this);
}

ZmqKey::~ZmqKey() {
  // The provider must not call a handler that is gone.
  if (m_provider != nullptr) m_provider->unregisterNode(kNodeAddress);
  OPENSSL_cleanse(m_private, sizeof m_private);
}

void ZmqKey::onRead(const std::string&, const Variant*, const ResponseCallback& callback) {
  Variant value;
  value.setValue(m_public);
  callback(DL_OK, &value);
}

}  // namespace comm::datalayer
