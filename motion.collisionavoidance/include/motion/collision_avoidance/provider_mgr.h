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
  ~ProviderMgr() override = default;
  bool init(const std::string& rootPath) override;
  // Without a data-layer factory there is nothing to provide: true.
  bool run() override;
  bool stop() override;

 private:
  std::string m_rootPath;
};

}  // namespace motion::collision_avoidance
