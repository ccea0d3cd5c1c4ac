// The motion library's reaction to the PLC runtime's application events:
// when an application that uses motion stops, is reset or fails, the kernel
// sets the error level of its objects.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "motion/core/motion_result.h"
#include "motion/core/object_type.h"
#include "plc/runtime/plc_event.h"

namespace plc::cmp::motion {

class EventManager {
 public:
  struct EventHandle {
    RTS_HANDLE handle;
    RTS_UI32 eventId;
    RTS_UI32 provider;
  };

  static EventManager* getInstance();

  RTS_RESULT registerPlcEvents();
  RTS_RESULT unregisterPlcEvents();
  static void eventCallbackFunctions(EventParam* param);
  bool checkMotionApp(EventParam* param);
  void addToMotionAppList(const std::string& name);
  void forceEventReaction() { m_forceEventReaction.store(true); }
  ::motion::core::MotionResult reactionSetMotionObjectsErrLvl(::motion::core::ErrLevel level);

 private:
  friend struct EventManagerTestAccess;

  // The runtime has one set of application events for the process.
  static EventHandle m_eventHandles[3];
  static std::mutex m_appsMutex;
  static std::vector<std::string> m_appsWithMotion;
  static std::atomic<bool> m_forceEventReaction;
};

// The runtime functions the component imported (null while missing).
struct MotionImports {
  std::atomic<decltype(&::EventOpen)> eventOpen{nullptr};
  std::atomic<decltype(&::EventClose)> eventClose{nullptr};
  std::atomic<decltype(&::EventRegisterCallbackFunction)> eventRegisterCallbackFunction{nullptr};
  std::atomic<decltype(&::EventUnregisterCallbackFunction)> eventUnregisterCallbackFunction{nullptr};
  std::atomic<RTS_RESULT (*)(RTS_HANDLE, RTS_UI32, RTS_I32, RTS_RESULT, RTS_I32, const char*, ...)> logAdd{nullptr};
};
[[gnu::visibility("hidden")]] MotionImports& imports();

}  // namespace plc::cmp::motion
