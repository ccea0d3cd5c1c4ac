#pragma once
// The kernel's real-time data manager: the handles every real-time memory
// needs (factory, provider, object manager, data-provider manager) and the
// catalogue of values that may be published per object kind.

#include <memory>
#include <string>
#include <vector>

#include "motion/core/cfg/rt/rt_data_container.h"
#include "motion/core/object_type.h"

namespace comm::datalayer {
class IDataLayerFactory;
class IProvider;
}  // namespace comm::datalayer

namespace motion::core {
namespace obj_manager {
class IObjectManager;
}
namespace data_mgr {
class IDataProviderMgr;
}
namespace cfg::rt {

struct DataEntryRT {
  std::string name;
  std::shared_ptr<const IRTDataContainer> prototype;
};

// The data layer's largest real-time memory (its default setting).
inline constexpr std::uint64_t MAX_RT_MEMORY_SIZE = 2097152;

class RTDataMgr {
 public:
  RTDataMgr();
  virtual ~RTDataMgr();
  RTDataMgr(const RTDataMgr&) = delete;
  RTDataMgr& operator=(const RTDataMgr&) = delete;

  // Without a given provider the manager creates and owns one on
  // "inproc:///tmp/datalayer/backend"; a given one is borrowed.
  bool init(comm::datalayer::IDataLayerFactory* factory, obj_manager::IObjectManager* objects,
            data_mgr::IDataProviderMgr* providers, comm::datalayer::IProvider* provider = nullptr);
  void stop();

  const std::vector<DataEntryRT>& getAllowedRTData(ObjectType type) const;
  comm::datalayer::IDataLayerFactory* getDlFactory() const { return m_dlFactory; }
  comm::datalayer::IProvider* getDlRTProvider() const { return m_dlProviderRT; }
  data_mgr::IDataProviderMgr* getDataProviderMgr() const { return m_dataProviderMgr; }
  obj_manager::IObjectManager* getObjMgr() const { return m_objMgr; }
  std::uint64_t getMaxMemorySize() const { return m_maxMemorySize; }
  void setMaxMemorySize(std::uint64_t bytes) { m_maxMemorySize = bytes; }

 private:
  comm::datalayer::IDataLayerFactory* m_dlFactory = nullptr;
  comm::datalayer::IProvider* m_dlProviderRT = nullptr;
  bool m_ownsProvider = false;
  obj_manager::IObjectManager* m_objMgr = nullptr;
  data_mgr::IDataProviderMgr* m_dataProviderMgr = nullptr;
  std::vector<DataEntryRT> m_kinRTDataNodes;
  std::vector<DataEntryRT> m_axsRTDataNodes;
  std::vector<DataEntryRT> m_globalRTDataNodes;
  std::uint64_t m_maxMemorySize = MAX_RT_MEMORY_SIZE;
};

}  // namespace cfg::rt
}  // namespace motion::core
