#pragma once
// The robotics library's own data-layer provider: the point and
// move-to-point nodes with their types and the motion scopes. run waits
// until the broker lists every node.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "motion/robotics/frame.h"

namespace comm::datalayer {
class IClient;
class IDataLayerFactory;
class IProvider;
class IProviderNode;
}  // namespace comm::datalayer

namespace motion::robotics::provider {

class ProviderManager {
 public:
  struct NodeEntry {
    std::string address;
    std::unique_ptr<comm::datalayer::IProviderNode> node;
  };

  explicit ProviderManager(comm::datalayer::IDataLayerFactory* factory);
  ~ProviderManager();
  void init(const std::string& bfbsPath);
  bool run();
  void stop();

 private:
  void registerFlatbufferTypes();
  void registerScopes();
  void unregisterScopes();
  bool waitForAllNodes(std::uint32_t timeoutMs);
  bool checkForAllNodes(comm::datalayer::IClient* client, bool& allFound);

  std::vector<NodeEntry> m_nodes;
  std::string m_bfbsPath;
  comm::datalayer::IProvider* m_provider = nullptr;
  comm::datalayer::IDataLayerFactory* m_dataLayerFactory;
};

}  // namespace motion::robotics::provider
