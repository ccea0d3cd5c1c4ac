#pragma once
// The provider manager of collision avoidance: owns the node list and the
// data-layer provider between run and stop.

#include <string>
#include <utility>
#include <vector>

namespace comm::datalayer {
class IProvider;
class IProviderNode;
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
  void addNode(const std::string& address, comm::datalayer::IProviderNode* node);

 private:
  std::string m_rootPath;
  std::vector<std::pair<std::string, comm::datalayer::IProviderNode*>> m_nodes;
  comm::datalayer::IProvider* m_provider = nullptr;
};

}  // namespace motion::collision_avoidance
