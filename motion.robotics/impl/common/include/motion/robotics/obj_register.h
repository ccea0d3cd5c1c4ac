#pragma once
// Ties the robotics library to the kernel in start and undoes it in stop:
// the frame, the joint-transformation prototypes, the entry points in the
// kernel's command table (written and cleared through the kernel's fill
// operation only) and the data-layer provider.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "motion/core/motion_result.h"
#include "motion/core/obj_factory.h"

struct MotionCmdIf2T;
struct MotionSysIf2T;
struct PersistenceHelperItf;

namespace comm::datalayer {
class IDataLayerFactory;
}
namespace motion::core {
class IMotionExt;
}

namespace motion::robotics {

class ObjRegister {
 public:
  using ObjectList = std::vector<std::pair<std::unique_ptr<motion::core::IAmCreatable>, motion::core::ObjFactoryType>>;

  static ObjectList createObjects();
  static motion::core::MotionResult registerAllObj(motion::core::IObjFactory* factory);
  static motion::core::MotionResult unregisterAllObj(motion::core::IObjFactory* factory);
  static void registerFrame(const motion::core::IMotionExt* ext, const MotionSysIf2T* sys, const MotionCmdIf2T* cmd,
                            const PersistenceHelperItf* persistence);
  static void unregisterFrame();
  static motion::core::MotionResult registerAllCmd(const std::string& schemaFolder, const motion::core::IMotionExt* ext,
                                                   const MotionCmdIf2T* cmd);
  static motion::core::MotionResult unregisterAllCmd(const motion::core::IMotionExt* ext, const MotionCmdIf2T* cmd);
  static motion::core::MotionResult registerDatalayer(comm::datalayer::IDataLayerFactory* factory,
                                                      const std::string& schemaFolder);
  static motion::core::MotionResult unregisterDatalayer();
};

}  // namespace motion::robotics
