#include "zmq_key.h"

#include <openssl/crypto.h>
#include <zmq.h>

#include <cstring>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/variant.h"

namespace comm::datalayer {

ZmqKey::ZmqKey(DatalayerSystem* system) : m_provider(nullptr) {
  if (system == nullptr) {
    zmq_curve_keypair(m_public, m_private);
    return;
  }
  std::string secret = system->getServerPrivateKey();
  std::strncpy(m_public, system->getServerPublicKey().c_str(), kCurveKeyLength);
  std::strncpy(m_private, secret.c_str(), kCurveKeyLength);
  OPENSSL_cleanse(secret.data(), secret.size());
  if (m_public[0] == '\0' || m_private[0] == '\0') zmq_curve_keypair(m_public, m_private);
  if (Factory* factory = system->factory(); factory != nullptr) m_provider = factory->createProvider("intern");
  if (m_provider != nullptr) m_provider->registerNode("datalayer/curvemq/publickey", this);
}

ZmqKey::~ZmqKey() {
  // The provider must not call a handler that is gone.
  if (m_provider != nullptr) m_provider->unregisterNode("datalayer/curvemq/publickey");
  OPENSSL_cleanse(m_private, sizeof m_private);
}

void ZmqKey::onRead(const std::string&, const Variant*, const ResponseCallback& callback) {
  Variant value;
  value.setValue(m_public);
  callback(DL_OK, &value);
}

}  // namespace comm::datalayer
