#pragma once
// The operations of the kernel's extension handle that this library uses;
// the bundle hands in an adapter of the kernel's extension interface.

namespace motion::core {
class IObjFactory;
class ISystem;
namespace obj_manager {
class IObjectManager;
}
namespace data_mgr {
class IDataProviderMgr;
}
namespace job {
class IJobSection;
}
}  // namespace motion::core

namespace motion::sync {

// The section lookup of the job library's section manager.
class ISectionLookup {
 public:
  virtual ~ISectionLookup() = default;
  virtual const motion::core::job::IJobSection* findSection(const char* name) const = 0;
};

class IMotionExtAccess {
 public:
  virtual ~IMotionExtAccess() = default;
  virtual const ISectionLookup* getSectionMgr() = 0;
  virtual motion::core::IObjFactory* getObjFactory() = 0;
  virtual motion::core::obj_manager::IObjectManager* getObjManager() = 0;
  virtual motion::core::data_mgr::IDataProviderMgr* getDataProviderMgr() = 0;
  // The motion system (taken from the kernel's system table).
  virtual motion::core::ISystem* getSystem() = 0;
};

}  // namespace motion::sync
