#pragma once

// The broker's description of itself on the internal provider: the node
// lists datalayer/nodes and datalayer/nodesrt, the built-in types
// types/datalayer/... and the metadata database of the system nodes.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/node_base.h"
#include "provider_sysnodes.h"

namespace comm::datalayer {

class ServerDirectory;

class BrokerProvider : public NodeBase {
 public:
  // Neither the provider nor the directories are owned; the directories
  // outlive this object.
  BrokerProvider(IProvider* provider, ServerDirectory* directory, ServerDirectory* realtimeDirectory);
  ~BrokerProvider() override;
  BrokerProvider(const BrokerProvider&) = delete;
  BrokerProvider& operator=(const BrokerProvider&) = delete;

  // Registers lent schema bytes; the type registry keeps its own copy.
  void registerIntern(std::string address, const void* data, size_t size);

  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

 private:
  IProvider* m_provider;
  ServerDirectory* m_directory;
  ServerDirectory* m_realtimeDirectory;
  std::unique_ptr<TypeProviderNode> m_types;
};

}  // namespace comm::datalayer

// The embedded metadata database of the system nodes.
extern "C" const unsigned char metadata_mddb[];
extern "C" const unsigned int metadata_mddb_len;
