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
namespace cfg {

// The manager owns the prototype; clear deletes it.
struct DataEntryRT {
  std::string name;
  rt::IRTDataContainer* prototype = nullptr;
};

// One field of the axis cyclic status record: its type address and size.
class RTCSDataContainer {
 public:
  RTCSDataContainer(std::string dlType, std::uint32_t size) : m_dlType(std::move(dlType)), m_size(size) {}
  virtual ~RTCSDataContainer() = default;
  virtual const std::string& getDlType() const { return m_dlType; }
  virtual std::uint32_t getSize() const { return m_size; }

 private:
  std::string m_dlType;
  std::uint32_t m_size;
};

// The manager owns the container; clear deletes it.
struct CSDataEntryRT {
  std::string name;
  RTCSDataContainer* container = nullptr;
};

class RTDataMgr {
 public:
  RTDataMgr();
  virtual ~RTDataMgr();
  RTDataMgr(const RTDataMgr&) = delete;
  RTDataMgr& operator=(const RTDataMgr&) = delete;

  // Creates and owns the provider on "inproc:///tmp/datalayer/backend" the
  // first time; takes the handles and builds the catalogue anew. The
  // catalogue exists until stop, which deletes the provider.
  bool init(comm::datalayer::IDataLayerFactory* factory, obj_manager::IObjectManager* objects,
            data_mgr::IDataProviderMgr* providers);
  void stop();
  void clear();
  // "motion/axs/*/state/x" becomes "state/x"; false without a "*".
  static bool removeNRTSubStr(std::string& name);
  // Erases the first "motion/"; false without one.
  static bool removeNRTSubStrGlobal(std::string& name);

  const std::vector<DataEntryRT>& getAllowedRTData(ObjectType type) const;
  comm::datalayer::IDataLayerFactory* getDlFactory() const { return m_dlFactory; }
  comm::datalayer::IProvider* getDlRTProvider() const { return m_dlProviderRT; }
  data_mgr::IDataProviderMgr* getDataProviderMgr() const { return m_dataProviderMgr; }
  obj_manager::IObjectManager* getObjMgr() const { return m_objMgr; }
  const std::vector<CSDataEntryRT>* getAxisCyclicStatusRTData() const { return &m_axisCyclicStatusRTData; }

 private:
  void initKinRTDataNodes();
  void initAxsRTDataNodes();
  void initGlobalRTDataNodes();
  void initAxisCyclicStatusRTData();

  comm::datalayer::IDataLayerFactory* m_dlFactory = nullptr;
  comm::datalayer::IProvider* m_dlProviderRT = nullptr;
  obj_manager::IObjectManager* m_objMgr = nullptr;
  data_mgr::IDataProviderMgr* m_dataProviderMgr = nullptr;
  std::vector<DataEntryRT> m_kinRTDataNodes;
  std::vector<DataEntryRT> m_axsRTDataNodes;
  std::vector<DataEntryRT> m_globalRTDataNodes;
  std::vector<CSDataEntryRT> m_axisCyclicStatusRTData;
};

// The real-time data family reaches them under its own namespace.
namespace rt {
using cfg::CSDataEntryRT;
using cfg::DataEntryRT;
using cfg::RTCSDataContainer;
using cfg::RTDataMgr;
}  // namespace rt

}  // namespace cfg
}  // namespace motion::core
