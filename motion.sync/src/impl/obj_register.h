#pragma once
// Hooks the synchronised-motion extension into the motion kernel: the
// configurations and data parts, the commands with their C entries, and
// the prototypes of the calculation steps and sync job objects.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "motion/core/obj_factory.h"

namespace motion::core {
class IMotionExt;
class IObjFactory;
namespace job {
class SectionManager;
}
}  // namespace motion::core

namespace motion::sync {

class ObjRegister {
 public:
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
};

}  // namespace motion::sync
