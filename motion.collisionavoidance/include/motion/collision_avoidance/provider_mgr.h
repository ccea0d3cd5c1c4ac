#pragma once
// The provider manager of collision avoidance: owns the node list and the
// data-layer provider between run and stop.

#include <cstdint>
#include <string>
#include <vector>

namespace comm::datalayer {
class IClient;
class IProvider;
}  // namespace comm::datalayer

namespace motion::collision_avoidance {

class INodeBase;

extern const std::string COLLISION_AVOIDANCE_BASE_NODE_URI;
extern const std::string COLLISION_AVOIDANCE;
extern const std::string COLLISION_GUARD_STATE;

class IProviderMgr {
 public:
  virtual ~IProviderMgr() = default;
  virtual void init(const std::string& rootPath) = 0;
  virtual void addNode(const std::string& address, INodeBase* node) = 0;
  virtual bool run() = 0;
  virtual bool stop() = 0;
  virtual bool registerTypes(const std::string& bfbsFile, const std::string& address) = 0;
  virtual void registerScopes() = 0;
  virtual void unregisterScopes() = 0;
};

class ProviderMgr : public IProviderMgr {
 public:
  struct NodeEntry {
    std::string address;
    INodeBase* node;
  };

  ProviderMgr();
  // Deletes the nodes; stop comes first, the provider is not touched here.
  ~ProviderMgr() override;
  ProviderMgr(const ProviderMgr&) = delete;
  ProviderMgr& operator=(const ProviderMgr&) = delete;

  void init(const std::string& rootPath) override;
  void addNode(const std::string& address, INodeBase* node) override;
  // Without a data-layer factory there is nothing to provide: true.
  bool run() override;
  bool stop() override;
  bool registerTypes(const std::string& bfbsFile, const std::string& address) override;
  void registerScopes() override;
  void unregisterScopes() override;
  bool checkForAllNodes(comm::datalayer::IClient& client, bool& allFound);
  bool waitForAllNodes(std::uint32_t timeoutMs);

 private:
  std::vector<NodeEntry> m_nodes;
  comm::datalayer::IProvider* m_provider = nullptr;
  std::string m_rootPath;
};

}  // namespace motion::collision_avoidance
