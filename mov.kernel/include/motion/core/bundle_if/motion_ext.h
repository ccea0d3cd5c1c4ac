#pragma once
// An extension's handle on the kernel: its factories and managers, asked
// of the system each time. Deleting the handle of a registered extension
// removes its record from the bundle manager, which clears the system.

#include <memory>

#include "motion/core/bundle_if/motion_extension_if_c.h"
#include "motion/core/motion_result.h"
#include "motion/core/system/bundle_mgr.h"

namespace motion::core {
class IObjFactory;
class ISystem;
namespace cmd {
class IGenericCmdFactory;
class IGenericCmdOptionFactory;
}  // namespace cmd
namespace obj_manager {
class IObjectManager;
}
namespace cfg {
class IExtCfgMgr;
}
namespace data {
class IExtDataMgr;
}  // namespace data
namespace data_mgr {
class IDataProviderMgr;
}
namespace job {
class SectionManager;
}
// motion/core/bundle_if/motion_sdk_if.h declares it.
class SdkInterfaceImpl;

class IMotionExt {
 public:
  virtual ~IMotionExt() = default;
  virtual job::SectionManager* getSectionMgr() const = 0;
  virtual void* getJobDataMgr() const = 0;
  virtual IObjFactory* getObjFactory() const = 0;
  virtual cmd::IGenericCmdFactory* getGenericCmdFactory() const = 0;
  virtual cmd::IGenericCmdOptionFactory* getGenericCmdOptionFactory() const = 0;
  virtual obj_manager::IObjectManager* getObjManager() const = 0;
  virtual cfg::IExtCfgMgr* getExtCfgMgr() const = 0;
  virtual data::IExtDataMgr* getExtDataMgr() const = 0;
  virtual data_mgr::IDataProviderMgr* getDataProviderMgr() const = 0;
  // The handle's own SDK interface (its adapters register SDK objects).
  virtual SdkInterfaceImpl* getSdkInterface() const = 0;
  virtual MotionResult init(ISystem* system) = 0;
};

class MotionExt : public IMotionExt {
 public:
  MotionExt();
  ~MotionExt() override;
  MotionExt(const MotionExt&) = delete;
  MotionExt& operator=(const MotionExt&) = delete;
  job::SectionManager* getSectionMgr() const override;
  void* getJobDataMgr() const override;
  IObjFactory* getObjFactory() const override;
  cmd::IGenericCmdFactory* getGenericCmdFactory() const override;
  cmd::IGenericCmdOptionFactory* getGenericCmdOptionFactory() const override;
  obj_manager::IObjectManager* getObjManager() const override;
  cfg::IExtCfgMgr* getExtCfgMgr() const override;
  data::IExtDataMgr* getExtDataMgr() const override;
  data_mgr::IDataProviderMgr* getDataProviderMgr() const override;
  SdkInterfaceImpl* getSdkInterface() const override;
  MotionResult init(ISystem* system) override;

 protected:
  ISystem* m_system = nullptr;
  std::unique_ptr<SdkInterfaceImpl> m_sdkInterface;
};

// The kernel component's own instance (never in the bundle manager) carries
// the service table; an extension's instance carries its version record.
class MotionExtension : public MotionExt {
 public:
  MotionExtension() = default;
  MotionExtension(bool registered, const ComponentVersionAdd& version);
  ~MotionExtension() override;
  MotionExtension(const MotionExtension&) = delete;
  MotionExtension& operator=(const MotionExtension&) = delete;
  MotionResult init(ISystem* system) override;

 protected:
  bool m_registered = false;
  ComponentVersionAdd m_version;
  // The kernel component hands this table out as its extension service.
  MotionExtensionIfT m_extensionIf{};

 private:
  friend struct MotionExtensionTestAccess;
};

}  // namespace motion::core

MovResult MOV_KERNEL_createMotionExtensionInterfaceObject(void* handle,
                                                         const motion::core::ComponentVersionAdd& version,
                                                         std::unique_ptr<motion::core::IMotionExt>& out);
