#pragma once

// A CurveZMQ key pair. The broker's pair comes from the configuration when
// both halves are given, else it is generated at each construction and
// never stored; its public half is served at "datalayer/curvemq/publickey".
// Clients and providers generate their own pairs and serve nothing.
//
// The private key leaves the object only through getKeyPrivate, for the
// socket option of its owner. The texts do not change after construction,
// so any thread may read them.

#include <string>

#include "comm/datalayer/node_base.h"

namespace comm::datalayer {

class DatalayerSystem;
class IProvider;

// Length of a CurveZMQ key's Z85 text.
inline constexpr size_t kCurveKeyLength = 40;

class ZmqKey : public NodeBase {
 public:
  // Without a system: a fresh pair and no node. With one: its configured
  // halves cut to 40 characters (a missing half makes a fresh pair for
  // both), served on its internal provider.
  explicit ZmqKey(DatalayerSystem* system);
  ~ZmqKey() override;
  ZmqKey(const ZmqKey&) = delete;
  ZmqKey& operator=(const ZmqKey&) = delete;

  const char* getKeyPublic() const { return m_public; }
  const char* getKeyPrivate() const { return m_private; }

  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;

 private:
  IProvider* m_provider;
  char m_public[kCurveKeyLength + 1] = {};
  char m_private[kCurveKeyLength + 1] = {};
};

}  // namespace comm::datalayer
