#pragma once
// The provider manager of collision avoidance: owns the node list and the
// data-layer provider between run and stop.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "comm/datalayer/iprovider_node.h"

namespace comm::datalayer {
class IClient;
class IProvider;
}  // namespace comm::datalayer

namespace motion::collision_avoidance {

class IProviderMgr {
 public:
  virtual ~IProviderMgr() = default;
  virtual bool init(const std::string& rootPath) = 0;
  virtual bool run() = 0;
  virtual bool stop() = 0;
};

class ProviderMgr : public IProviderMgr {
 public:
  ProviderMgr() = default;
  // stop comes first; the provider is not touched here.
  ~ProviderMgr() override = default;
  bool init(const std::string& rootPath) override;
  // Without a data-layer factory there is nothing to provide: true.
  bool run() override;
  bool stop() override;
  void addNode(const std::string& address, comm::datalayer::IProviderNode* node, const std::string& bfbs = "");
  bool registerTypes(const std::string& bfbsFile, const std::string& address);
  void registerScopes();
  void unregisterScopes();
  // The broker's wait of run; the default is ten seconds.
  void setNodeWaitMs(std::uint32_t ms) { m_nodeWaitMs = ms; }
  bool waitForAllNodes(std::uint32_t timeoutMs);
  bool checkForAllNodes(comm::datalayer::IClient& client, bool& allFound) const;

 private:
  struct Entry {
    std::string address;
    comm::datalayer::IProviderNode* node;
    std::string bfbs;
  };
  std::vector<std::unique_ptr<comm::datalayer::IProviderNode>> m_owned;
  std::string m_rootPath;
  std::vector<Entry> m_nodes;
  comm::datalayer::IProvider* m_provider = nullptr;
  std::uint32_t m_nodeWaitMs = 10000;
};

}  // namespace motion::collision_avoidance
