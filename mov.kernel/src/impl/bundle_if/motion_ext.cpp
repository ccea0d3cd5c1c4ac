#include "motion/core/bundle_if/motion_ext.h"

#include <new>

#include "motion/core/bundle_if/motion_sdk_if.h"
#include "motion/core/job/job_data_id_mgr.h"
#include "motion/core/job/section_manager.h"
#include "motion/core/system/system.h"

namespace motion::core {

job::SectionManager* MotionExt::getSectionMgr() const { return ::getSectionMgr(); }
void* MotionExt::getJobDataMgr() const { return ::getJobDataIdMgr(); }
IObjFactory* MotionExt::getObjFactory() const { return m_system != nullptr ? m_system->getObjFactory() : nullptr; }
cmd::IGenericCmdFactory* MotionExt::getGenericCmdFactory() const {
  ISystem* s = m_system;
  return s != nullptr ? s->getGenericCmdFactory() : nullptr;
}
cmd::IGenericCmdOptionFactory* MotionExt::getGenericCmdOptionFactory() const {
  ISystem* s = m_system;
  return s != nullptr ? s->getGenericCmdOptionFactory() : nullptr;
}
obj_manager::IObjectManager* MotionExt::getObjManager() const {
  return m_system != nullptr ? m_system->getObjectManager() : nullptr;
}
cfg::IExtCfgMgr* MotionExt::getExtCfgMgr() const {
  ISystem* s = m_system;
  return s != nullptr ? s->getExtCfgMgr() : nullptr;
}
data::IExtDataMgr* MotionExt::getExtDataMgr() const {
  ISystem* s = m_system;
  return s != nullptr ? s->getExtDataMgr() : nullptr;
}
data_mgr::IDataProviderMgr* MotionExt::getDataProviderMgr() const {
  return m_system != nullptr ? m_system->getDataProviderMgr() : nullptr;
}

MotionExt::MotionExt() = default;
MotionExt::~MotionExt() = default;

SdkInterfaceImpl* MotionExt::getSdkInterface() const { return m_sdkInterface.get(); }

MotionResult MotionExt::init(ISystem* given) {
  ISystem* system = given;
  m_system = system;
  // A fresh interface bound to this system's factories (all null without one).
  m_sdkInterface.reset();
  m_sdkInterface.reset(new (std::nothrow)
                           SdkInterfaceImpl(system != nullptr ? system->getObjFactory() : nullptr,
                                            getGenericCmdFactory(), getGenericCmdOptionFactory(), getExtCfgMgr()));
  return 0x100000;
}

MotionExtension::MotionExtension(bool registered, const ComponentVersionAdd& version)
    : m_registered(registered), m_version(version) {}

MotionExtension::~MotionExtension() {
  // The kernel's own instance is never registered and may outlive its system.
  if (!m_registered) {
    return;
  }
  ISystem* s = m_system;
  if (s != nullptr && s->getBundleMgr() != nullptr) {
    s->getBundleMgr()->removeBundle(m_version.bundleName.c_str());
  }
}

MotionResult MotionExtension::init(ISystem* system) {
  // The creation function reads the handle as the kernel's system.
  m_extensionIf.handle = system;
  m_extensionIf.create = &MOV_KERNEL_createMotionExtensionInterfaceObject;
  return MotionExt::init(system);
}

}  // namespace motion::core

MovResult MOV_KERNEL_createMotionExtensionInterfaceObject(void* handle,
                                                         const motion::core::ComponentVersionAdd& version,
                                                         std::unique_ptr<motion::core::IMotionExt>& out) {
  using namespace motion::core;
  out.reset();
  auto* system = static_cast<ISystem*>(handle);
  ISystem* s = system;
  if (s == nullptr || s->getBundleMgr() == nullptr) {
    return 0xF0100001;
  }
  // Made before its record is added: taking a record back would clear the
  // whole system. Without a system it removes nothing when it goes.
  auto ext = std::unique_ptr<MotionExtension>(new (std::nothrow) MotionExtension(true, version));
  if (!ext) {
    return 0xF0100001;
  }
  if (!s->getBundleMgr()->addBundle(version)) {
    return 0xF0100005;
  }
  ext->init(system);
  out = std::move(ext);
  return 0x100000;
}
