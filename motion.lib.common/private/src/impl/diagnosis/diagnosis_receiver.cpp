/*
 * Turns events of the diagnosis distributor into error levels and resets for motion objects, and
 * tells whether a serious error is pending in the log. registerCallbacks subscribes one handler to
 * a table of events; the handler reads the event number, fetches the needed functions from the
 * motion system interface and calls them with its handle. Events that raise the level of all
 * objects switch the pending query on, and resets switch it off. That shared flag decides whether
 * isF6ErrorActive asks the log at all.
 */
#include "motion/core/dia/diagnosis_receiver.h"

#include <cstring>
#include <string>

#include "motion/common/ext_dep_mgr.h"
#include "motion/core/debug_trace.h"

namespace motion::core::dia {

namespace dd = ::common::log::diagnosis::distributor;
using motion::common::ExtDepMgr;
using motion::common::ExtDepMotionSysIF;

// Starts as true, so the log is asked even before any event has arrived. Atomic, because the
// callbacks write it while other threads may read it.
std::atomic<bool> g_pendingDiagHelperActive{true};
// Kept after registering because unregisterCallbacks has to hand over the same entries. It is
// shared by the whole class and has no lock.
std::vector<dd::RegistrationInfo> DiagnosisReceiver::m_registrationInfoList;

namespace {

// These numbers must match the literal event numbers in the table of registerCallbacks, as must
// the two kinds below: event 3 is registered with kind 2 and event 12 with kind 3.
constexpr uint32_t EVENT_STOP_OBJECT = 3;
constexpr uint32_t EVENT_SEVERE_ALL = 4;
constexpr uint32_t EVENT_CRITICAL_ALL = 5;
constexpr uint32_t EVENT_CRITICAL_ALL2 = 6;
constexpr uint32_t EVENT_RESET_ALL = 11;
constexpr uint32_t EVENT_RESET_OBJECT = 12;
constexpr uint32_t KIND_COMMON_ENTITY = 2;
constexpr uint32_t KIND_ENTITIES = 3;

// Object name from an entity: the rest after "motion/axs/" or "motion/kin/".
std::string objectName(const char* entity) {
  // Both prefixes are 11 characters long: "motion/axs/X1" gives "X1", while "motion/X1" matches
  // neither and is returned whole. The entity must not be null, which the callers check first.
  constexpr size_t PREFIX_LENGTH = 11;
  if (std::strncmp(entity, "motion/axs/", PREFIX_LENGTH) == 0 ||
      std::strncmp(entity, "motion/kin/", PREFIX_LENGTH) == 0) {
    return std::string(entity + PREFIX_LENGTH);
  }
  return std::string(entity);
}

CmdSourceInfo bundleSource() {
  CmdSourceInfo source;
  source.type = CmdSourceType::BUNDLE;
  source.number = 0;
  source.name = nullptr;
  return source;
}

}  // namespace

MotionResult DiagnosisReceiver::registerCallbacks(dd::IRegistration* registration) {
  static const struct {
    uint32_t event;
    uint32_t second;
    uint32_t kind;
  } entries[] = {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 99, 2}, {4, 99, 0},
                 {5, 1, 0}, {6, 1, 0}, {11, 1, 0}, {12, 1, 3}};
  for (const auto& entry : entries) {
    dd::RegistrationInfo info;
    info.eventNumber = entry.event;
    info.second = entry.second;
    info.parameterKind = entry.kind;
    // Captures nothing, so the registration does not depend on a receiver object staying alive.
    info.callback = [](const dd::CallbackParameters& params) { errorReactionCallbackLambda(params); };
    // Appends to the shared list, so a second call without unregisterCallbacks in between would
    // register each event twice.
    m_registrationInfoList.push_back(std::move(info));
  }
  // A null registration is handled like a failed call with -1 and traced as 0xFFFFFFFF.
  const int32_t result = registration != nullptr ? registration->registerCallbacks(m_registrationInfoList) : -1;
  if (result < 0) {
    MOV_TRACE_ERR("Calling 'registerCallbacks' failed with error code: 0x%08X", static_cast<uint32_t>(result));
    return DIAGNOSIS_FAILED;
  }
  return DIAGNOSIS_OK;
}

MotionResult DiagnosisReceiver::unregisterCallbacks(dd::IRegistration* registration) {
  const int32_t result = registration != nullptr ? registration->unregisterCallbacks(m_registrationInfoList) : -1;
  // Emptied even when the call failed, so the next registerCallbacks starts from a clean list.
  m_registrationInfoList.clear();
  if (result < 0) {
    MOV_TRACE_ERR("Calling 'unregisterCallbacks' failed with error code: 0x%08X", static_cast<uint32_t>(result));
    return DIAGNOSIS_FAILED;
  }
  return DIAGNOSIS_OK;
}

bool DiagnosisReceiver::isErrorFromMotion(const dd::CallbackParametersCommonEntity& params) {
  const uint32_t mainCode = params.mainDiagnosisCode;
  const uint32_t detailedCode = params.detailedDiagnosisCode;
  // Example: detailed code 0x0C560270 has 0x0C in bits 24 to 29 and passes. Its group is 0x56,
  // which lies between 0x55 and 0x58, so together with main code 0x090F2040, whose class is 9, it
  // counts as motion's own.
  if (((detailedCode >> 24) & 0x3Fu) != 0x0Cu) {
    return false;
  }
  const uint32_t mainClass = (mainCode >> 24) & 0x3Fu;
  const uint32_t detailedGroup = (detailedCode >> 16) & 0x7Fu;
  if (mainClass == 8) {
    return detailedGroup == 0x27u;
  }
  if (mainClass == 9) {
    return detailedGroup >= 0x55u && detailedGroup <= 0x58u;
  }
  return false;
}

void DiagnosisReceiver::errorReactionCallbackLambda(const dd::CallbackParameters& params) {
  const ExtDepMotionSysIF& sys = *ExtDepMgr::getInstance().getExtDepMotionSysIF();
  void* handle = sys.getHandle();
  switch (params.eventNumber) {
    // Registered but deliberately without a reaction; listing them keeps them from ending up in
    // the error trace of the default branch.
    case 0:
    case 1:
    case 2:
      return;
    case EVENT_STOP_OBJECT: {
      if (params.parameterKind != KIND_COMMON_ENTITY) {
        return;
      }
      // The kind is just a number in the parameters, so the cast checks the real type as well and
      // gives null if the two disagree.
      const auto* common = dynamic_cast<const dd::CallbackParametersCommonEntity*>(&params);
      if (common == nullptr || isErrorFromMotion(*common)) {
        return;
      }
      if (common->entity == nullptr) {
        MOV_TRACE_ERR("%s", "Entity is nullptr!");
        return;
      }
      const std::string name = objectName(common->entity);
      const auto exists = sys.get<motion::common::MotionObjectExistsFn>(ExtDepMotionSysIF::MOTION_OBJECT_EXISTS);
      const auto setLevel =
          sys.get<motion::common::SetObjErrorLevelByNameFn>(ExtDepMotionSysIF::SET_OBJ_ERROR_LEVEL_BY_NAME);
      // Without the handle or one of the functions the event is dropped silently.
      if (handle == nullptr || exists == nullptr || setLevel == nullptr) {
        return;
      }
      if (exists(handle, name.c_str())) {
        MOV_TRACE_MSG("DiagDistributor: Sending LIGHT error to motion object %s", name.c_str());
        setLevel(handle, name.c_str(), ErrLevel::LIGHT);
      } else {
        MOV_TRACE_WARN("Motion object to stop in error reaction not found. Provided entity: %s", common->entity);
      }
      return;
    }
    case EVENT_SEVERE_ALL:
    case EVENT_CRITICAL_ALL:
    case EVENT_CRITICAL_ALL2: {
      // Event 4 gives SEVERE; events 5 and 6 both give CRITICAL.
      const bool severe = params.eventNumber == EVENT_SEVERE_ALL;
      if (severe) {
        MOV_TRACE_MSG("DiagDistributor: Sending SEVERE error to all motion objects");
      } else {
        MOV_TRACE_MSG("DiagDistributor: Sending CRITICAL error to all motion objects");
      }
      const auto setLevel = sys.get<motion::common::SetObjErrorLevelFn>(ExtDepMotionSysIF::SET_OBJ_ERROR_LEVEL);
      if (handle != nullptr && setLevel != nullptr) {
        setLevel(handle, ObjectType::Undefined, severe ? ErrLevel::SEVERE : ErrLevel::CRITICAL);
      }
      // Set even if the level could not be passed on, so isF6ErrorActive asks the log again after
      // an earlier reset had switched it off.
      g_pendingDiagHelperActive.store(true);
      return;
    }
    case EVENT_RESET_ALL: {
      MOV_TRACE_MSG("DiagDistributor: send reset command to all motion objects with an error state");
      // Cleared before the reset call, so isF6ErrorActive already answers false while the objects
      // are being reset, even if the log still lists the error.
      g_pendingDiagHelperActive.store(false);
      const auto reset = sys.get<motion::common::ResetAllObjWithErrorFn>(ExtDepMotionSysIF::RESET_ALL_OBJ_WITH_ERROR);
      if (handle != nullptr && reset != nullptr) {
        reset(handle, bundleSource());
      }
      return;
    }
    case EVENT_RESET_OBJECT: {
      if (params.parameterKind != KIND_ENTITIES) {
        return;
      }
      const auto* list = dynamic_cast<const dd::CallbackParametersEntities*>(&params);
      if (list == nullptr) {
        return;
      }
      if (list->entries.empty()) {
        MOV_TRACE_ERR("%s", "Error and warning list is empty!");
        return;
      }
      // Just the first entry decides which object is reset. The check for an empty list above is
      // required, because front on an empty container is undefined.
      const char* entity = list->entries.front().entity;
      if (entity == nullptr || entity[0] == '\0') {
        MOV_TRACE_ERR("%s", "Entity is empty!");
        return;
      }
      const std::string name = objectName(entity);
      const auto exists = sys.get<motion::common::MotionObjectExistsFn>(ExtDepMotionSysIF::MOTION_OBJECT_EXISTS);
      const auto reset = sys.get<motion::common::ResetObjWithErrorFn>(ExtDepMotionSysIF::RESET_OBJ_WITH_ERROR);
      if (handle == nullptr || exists == nullptr || reset == nullptr) {
        return;
      }
      if (exists(handle, name.c_str())) {
        MOV_TRACE_MSG("DiagDistributor: Sending reset to motion object %s", name.c_str());
        // Cleared just for an object that exists; an unknown entity leaves the pending query
        // switched on.
        g_pendingDiagHelperActive.store(false);
        reset(handle, name.c_str(), bundleSource());
      } else {
        MOV_TRACE_WARN("Motion object to reset not found. Provided entity: %s", entity);
      }
      return;
    }
    default:
      MOV_TRACE_ERR("Unhandled diagnosis event in callback of diagnosis distributor: '%u'", params.eventNumber);
      return;
  }
}

bool PendingDiaHelper::isF6ErrorActive() {
  // After a reset the answer is false without a look at the log, until an event or
  // setPendingDiaHelperActive sets the flag again.
  if (!g_pendingDiagHelperActive.load()) {
    return false;
  }
  const PendingDiagnosticsItf* pending = ExtDepMgr::getInstance().getPendingDiagIF();
  if (pending == nullptr || pending->getHighestPending == nullptr) {
    MOV_TRACE_ERR("request of highest pending log: interfaces are not set correctly");
    return false;
  }
  ::common::log::diagnosis::DiagnosticIdentification record;
  const int32_t result = pending->getHighestPending(pending->handle, &record);
  if (result < 0) {
    MOV_TRACE_ERR("Error, while request of highest pending log: 0x0%x", static_cast<uint32_t>(result));
    return false;
  }
  const uint32_t mainCode = record.mainDiagnosisCode;
  // Bits 16 to 19 must be 0xF and bits 12 to 15 above 5: 0x090F6000 gives true, 0x090F2040 gives
  // false because its digit is 2.
  return ((mainCode >> 16) & 0xFu) == 0xFu && ((mainCode >> 12) & 0xFu) > 5u;
}

// Overrides the state left by the events; the next event that sets or clears the flag replaces it.
void PendingDiaHelper::setPendingDiaHelperActive(bool active) { g_pendingDiagHelperActive.store(active); }

}  // namespace motion::core::dia
