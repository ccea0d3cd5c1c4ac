#pragma once
// Hooks the synchronised-motion extension into the motion kernel: the
// configurations and data parts, the commands with their C entries, and
// the prototypes of the calculation steps and sync job objects.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "motion/core/i_system.h"
#include "motion/core/obj_factory.h"
#include "motion/sync/motion_ext.h"

namespace motion::core {
class IMotionExt;
class IObjFactory;
namespace job {
class SectionManager;
}
}  // namespace motion::core

namespace motion::sync {

// The frame's view of the kernel's extension handle.
class KernelExtAccess : public IMotionExtAccess, public ISectionLookup {
 public:
  // Without a system given, the system is the one behind the kernel's
  // system table.
  explicit KernelExtAccess(motion::core::IMotionExt* ext, motion::core::ISystem* system = nullptr)
      : m_ext(ext), m_system(system) {}
  const ISectionLookup* getSectionMgr() override { return this; }
  motion::core::IObjFactory* getObjFactory() override;
  motion::core::obj_manager::IObjectManager* getObjManager() override;
  motion::core::data_mgr::IDataProviderMgr* getDataProviderMgr() override;
  motion::core::ISystem* getSystem() override;
  const motion::core::job::IJobSection* findSection(const char* name) const override;
  motion::core::IMotionExt* ext() const { return m_ext; }

 private:
  motion::core::IMotionExt* m_ext;
  motion::core::ISystem* m_system;
};

class ObjRegister {
 public:
  // The kernel's extension interface the registrations run against.
  static void setMotionExt(motion::core::IMotionExt* ext) { s_ext.store(ext, std::memory_order_release); }
  static motion::core::IMotionExt* getMotionExt() { return s_ext.load(std::memory_order_acquire); }

  static bool registerConfigOnMovKernel(const std::string& bundlePath);
  static bool registerOnMovKernel(const std::string& bundlePath);
  static bool unregisterOnMovKernel();
  static bool unregisterConfigOnMovKernel();

  static bool registerSyncCmdGearInPosEx(const std::string& path, motion::core::IMotionExt* ext);
  static bool registerSyncCmdGearInPos(const std::string& path, motion::core::IMotionExt* ext);
  static bool registerSyncCmdGearInVelEx(const std::string& path, motion::core::IMotionExt* ext);
  static bool registerSyncCmdGearInVel(const std::string& path, motion::core::IMotionExt* ext);
  static bool registerSyncCmdGenericPos(const std::string& path, motion::core::IMotionExt* ext);
  static bool registerSyncCmdGenericVel(const std::string& path, motion::core::IMotionExt* ext);
  static bool registerSyncCmdFlex(const std::string& path, motion::core::IMotionExt* ext);
  static bool registerSyncCmdFlex2(const std::string& path, motion::core::IMotionExt* ext);
  static bool registerSyncCmdFlexEx(const std::string& path, motion::core::IMotionExt* ext);
  static bool registerSyncCmdFlexEx2(const std::string& path, motion::core::IMotionExt* ext);
  static bool registerSyncCmdCamIn(const std::string& path, motion::core::IMotionExt* ext);
  static bool registerSyncCmdCamInEx(const std::string& path, motion::core::IMotionExt* ext);

  static bool registerAllObj(motion::core::IObjFactory* factory);
  static bool unregisterAllObj(motion::core::IObjFactory* factory);


 private:
  static inline std::atomic<motion::core::IMotionExt*> s_ext{nullptr};
};

}  // namespace motion::sync
