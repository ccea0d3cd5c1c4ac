#pragma once
// The kernel's work attached to the transitions of the global state machine.

#include <functional>
#include <memory>
#include <string>

#include "common/systemhandler/i_system_state2.h"
#include "motion/core/motion_result.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/state/state_machine.h"

namespace motion::core {
namespace dia {
class IDia;
}
namespace cfg {
class IBackupRestoreMgr;
}
namespace state {

inline constexpr MotionResult STJ_OK = 0x400000;
inline constexpr MotionResult STJ_ERR_DELETE = 0xF0400001;
inline constexpr MotionResult STJ_ERR_LOAD = 0xF0400002;

using ComponentAccess = std::function<std::shared_ptr<::common::systemhandler::IComponent>()>;

class StateTransitionJobs {
 public:
  // The backup/restore manager is asked for at the time of a reset: it may
  // be replaced or gone by then.
  static bool addCallbacks(IStateMachineGlobal* stateMachine, obj_manager::IObjectManager* objects,
                           std::function<cfg::IBackupRestoreMgr*()> backupRestore, dia::IDia* dia,
                           ComponentAccess component);

  static bool areAllMotionObjectsStopped(obj_manager::IObjectManager* objects);
  static bool isMotionObjectStopped(obj_manager::IObjectManager* objects, const std::string& name);
  static void sendSevereErrorToAllMotionObjects(obj_manager::IObjectManager* objects);
  static MotionResult deleteAllMotionObjects(obj_manager::IObjectManager* objects);
  static bool loadMotionSystemCfg(cfg::IBackupRestoreMgr* backupRestore);
  static MotionResult resetMotionSystem(obj_manager::IObjectManager* objects,
                                        cfg::IBackupRestoreMgr* backupRestore);
};

}  // namespace state
}  // namespace motion::core
