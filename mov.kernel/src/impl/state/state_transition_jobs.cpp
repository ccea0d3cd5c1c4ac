/*
 * Ties the motion objects to the global state machine: it registers the guards and entry callbacks
 * that decide whether RUNNING and ERROR allow a change, and that do the work a change brings. The
 * guard on ERROR deletes the motion objects and loads the saved configuration again, while
 * entering ERROR raises each object found to a severe error level. Entering CONFIGURATION or
 * RUNNING reports the matching component state. The helpers work on a list of names taken first
 * and look each object up again, so an object can be gone by then.
 */
#include "motion/core/obj_stopped.h"
#include "motion/core/state/state_transition_jobs.h"

#include <thread>

#include "motion/core/debug_trace.h"
#include "motion/core/diag_collector.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/obj_axs.h"
#include "motion/core/provider_new/i_provider_mgr.h"

namespace motion::core::state {

namespace {
// Both an empty access function and a null component are accepted; the report is then dropped and
// the state change is not affected.
void reportComponentState(const ComponentAccess& access, std::uint32_t value) {
  if (!access) {
    return;
  }
  auto component = access();
  if (component) {
    component->setState(::common::systemhandler::ComponentState(value));
  }
}
}  // namespace

// Stops at the first registration that fails; callbacks added before it stay registered. The
// lambdas keep the raw objects pointer, so the object manager must live as long as the state
// machine can call them.
bool StateTransitionJobs::addCallbacks(IStateMachineGlobal* stateMachine, obj_manager::IObjectManager* objects,
                                       std::function<cfg::IBackupRestoreMgr*()> backupRestore,
                                       dia::IDia* dia, ComponentAccess component) {
  (void)dia;
  if (stateMachine == nullptr) {
    return false;
  }
  if (!stateMachine->addCallback(STATE_RUNNING, StateGuard([objects](const StateIDType&, const StateIDType&) {
        return areAllMotionObjectsStopped(objects);
      }))) {
    return false;
  }
  // This guard does real work: it returns true only after the reset has gone through, so a failed
  // delete or load denies the change. backupRestore is called when the guard runs, not at
  // registration, so the manager may become available later.
  if (!stateMachine->addCallback(STATE_ERROR,
                                 StateGuard([objects, backupRestore](const StateIDType&, const StateIDType&) {
                                   return !isMotionFailure(
                                       resetMotionSystem(objects, backupRestore ? backupRestore() : nullptr));
                                 }))) {
    return false;
  }
  if (!stateMachine->addCallback(STATE_ERROR, StateEntry([objects](const StateIDType&, const StateIDType&) {
        sendSevereErrorToAllMotionObjects(objects);
      }))) {
    return false;
  }
  if (!stateMachine->addCallback(STATE_CONFIGURATION,
                                 StateEntry([component](const StateIDType&, const StateIDType&) {
                                   reportComponentState(component, ::common::systemhandler::ComponentState::SETUP);
                                 }))) {
    return false;
  }
  return stateMachine->addCallback(STATE_RUNNING, StateEntry([component](const StateIDType&, const StateIDType&) {
    reportComponentState(component, ::common::systemhandler::ComponentState::OPERATING);
  }));
}

// No object manager means nothing can be moving, hence true. An object that vanishes between the
// listing and the look-up counts as not stopped and makes the answer false.
bool StateTransitionJobs::areAllMotionObjectsStopped(obj_manager::IObjectManager* objects) {
  if (objects == nullptr) {
    return true;
  }
  std::vector<std::string> names;
  objects->getMotionObjectNames(names, ObjectType::Undefined);
  for (const auto& name : names) {
    if (!isMotionObjectStopped(objects, name)) {
      return false;
    }
  }
  return true;
}

bool StateTransitionJobs::isMotionObjectStopped(obj_manager::IObjectManager* objects, const std::string& name) {
  IObj* object = objects != nullptr ? objects->findObject(name.c_str(), ObjectType::Undefined) : nullptr;
  if (object == nullptr) {
    MOV_TRACE_ERR("Can't find object with name '%s'", name.c_str());
    return false;
  }
  const ObjectType type = object->getObjectType();
  if (type != ObjectType::Axis && type != ObjectType::Kinematics) {
    MOV_TRACE_ERR("Unsupported object type of object '%s': %u", name.c_str(), static_cast<unsigned>(type));
    return false;
  }
  // No diagnosis code is set here; what is sent is whatever the object's diagnosis holds after the
  // check.
  if (!objectStopped(*object)) {
    if (object->getDiagnosis() != nullptr) {
      object->getDiagnosis()->sendDiagnosis(__FILE__, __func__, __LINE__);
    }
    return false;
  }
  return true;
}

void StateTransitionJobs::sendSevereErrorToAllMotionObjects(obj_manager::IObjectManager* objects) {
  if (objects == nullptr) {
    return;
  }
  std::vector<std::string> names;
  objects->getMotionObjectNames(names, ObjectType::Undefined);
  for (const auto& name : names) {
    if (IObj* object = objects->findObject(name.c_str(), ObjectType::Undefined)) {
      object->setErrLevel(ErrLevel::SEVERE, false);
    }
  }
}

// Ends at the first removal that fails and leaves the remaining objects in place, while those
// already removed stay removed. The look-up asks for an axis, so other objects give null and go
// straight to the removal.
MotionResult StateTransitionJobs::deleteAllMotionObjects(obj_manager::IObjectManager* objects) {
  if (objects == nullptr) {
    return STJ_OK;
  }
  std::vector<std::string> names;
  objects->getMotionObjectNames(names, ObjectType::Undefined);
  for (const auto& name : names) {
    // A removed axis lives on until the garbage frees it; the axis the load
    // creates in its place must find its profile free at the next boot.
    IObj* object = objects->findObject(name.c_str(), ObjectType::Axis);
    IObjAxs* axis = object != nullptr ? object->toIObjAxs() : nullptr;
    if (axis != nullptr && axis->getAxisProfileAdapter() != nullptr) {
      axis->getAxisProfileAdapter()->unregisterAxisProfile();
    }
    if (isMotionFailure(objects->removeObject(name.c_str()))) {
      return STJ_ERR_DELETE;
    }
  }
  return STJ_OK;
}

bool StateTransitionJobs::loadMotionSystemCfg(cfg::IBackupRestoreMgr* backupRestore) {
  // Without persistence there is no configuration to load.
  if (backupRestore == nullptr) {
    return false;
  }
  std::unique_ptr<IDiagCollector> collector(createDiagCollectorObject());
  if (!collector) {
    return false;
  }
  // Only this exact result counts as loaded. Another code gives false even if isMotionFailure()
  // would not call it a failure.
  return backupRestore->loadMotionCfg("", *collector) == 0x600000;
}

// Deletion comes first, so the load starts without the old objects. With a null backupRestore the
// objects are deleted all the same and the result is STJ_ERR_LOAD.
MotionResult StateTransitionJobs::resetMotionSystem(obj_manager::IObjectManager* objects,
                                                    cfg::IBackupRestoreMgr* backupRestore) {
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (isMotionFailure(deleteAllMotionObjects(objects))) {
    return STJ_ERR_DELETE;
  }
  return loadMotionSystemCfg(backupRestore) ? STJ_OK : STJ_ERR_LOAD;
}

}  // namespace motion::core::state
