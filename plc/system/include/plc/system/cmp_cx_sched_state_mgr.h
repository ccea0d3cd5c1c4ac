/*
 * Declares the manager that couples scheduler events to the PLC's applications. A switch enters
 * through switchPlc and crosses to the runtime's hook thread in three atomics: the request word,
 * the event and the result. Application events take another path, from the static cbfEvent to
 * cdsCallbackEvent and the cdsEvent handlers, with one system-state component kept per
 * application. The scheduler and system-state services are atomic pointers that can become null
 * when their bundle leaves, so code that uses them has to cope with their absence.
 */
#pragma once
// The scheduler state manager: a static component of the PLC runtime that
// lets the PLC follow the scheduler. The scheduler's thread hands a switch
// over through the lock-free request word; the runtime's cyclic hook 20
// starts or stops the applications and posts the result back.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/scheduler/i_scheduler.h"
#include "common/systemhandler/i_system_state2.h"
#include "plc/runtime/plc_app.h"
#include "plc/runtime/plc_component.h"
#include "plc/runtime/plc_event.h"

namespace plc::system {

// Declared only by name: the shared pointers below accept incomplete types, so users of this
// header do not need the factories' definitions.
class CallableFactoryTaskExternalEvents;
class CallableFactorySchedState;

inline constexpr RTS_UI32 CMP_CX_SCHED_STATE_MGR_ID = 0x10012007u;
inline constexpr RTS_UI32 CMP_CX_SCHED_STATE_MGR_VERSION = 0x00301000u;
inline constexpr uint32_t SCHED_STATE_DIAG_MAIN = 0x0A0F0030u;
inline constexpr uint32_t SCHED_STATE_DIAG_DETAILED = 0x0C280130u;

class CmpCxSchedStateMgr {
 public:
  // Keeps the runtime's handle beside the event's name and ids.
  struct CdsEvent {
    std::string name;
    uint32_t eventId;
    uint32_t cmpId;
    RTS_HANDLE handle;
  };
  struct DiagInfo {
    uint32_t mainDiagnosisCode = 0;
    uint32_t detailedDiagnosisCode = 0;
    std::string text;
  };
  using TaskExternalEvents = std::map<std::string, RTS_HANDLE>;

  static CmpCxSchedStateMgr* getInstance();
  virtual ~CmpCxSchedStateMgr();
  CmpCxSchedStateMgr(const CmpCxSchedStateMgr&) = delete;
  CmpCxSchedStateMgr& operator=(const CmpCxSchedStateMgr&) = delete;

  // Services of the bundle; null withdraws.
  void setSchedulerService(common::scheduler::IScheduler4* scheduler);
  // The caller keeps ownership; only the bare pointer is stored.
  void setSystemStateService(common::systemhandler::ISystemState2* systemState);

  void registerSchedulerWaitState();
  void unregisterSchedulerWaitState();

  RTS_RESULT cdsHookFunction(RTS_UI32 hook);
  // True only with neither flag set; a pending startup alone makes it false. Both flags start
  // false, so a new object counts as active. The two loads are separate and give no common
  // snapshot.
  bool active() const { return !m_startupPending.load() && !m_exiting.load(); }
  // The phase is seen only here; the private request steps take just the event type.
  common::scheduler::SchedEventResponse switchPlc(common::scheduler::SchedEventType type,
                                                  common::scheduler::SchedEventPhase phase);
  static common::scheduler::SchedState determineSchedState(common::scheduler::SchedEventType type);

  // Callable factories and external task events.
  void registerCallableFactories();
  void unregisterCallableFactories();
  common::scheduler::SchedStatus registerCallableFactory(
      const std::shared_ptr<common::scheduler::ICallableFactory>& factory, const std::string& name);
  common::scheduler::SchedStatus unregisterCallableFactory(
      const std::shared_ptr<common::scheduler::ICallableFactory>& factory, const std::string& name);
  void registerTaskExternalEvents();
  void unregisterTaskExternalEvents();
  void getTaskExternalEvents(TaskExternalEvents& events) const;
  RTS_RESULT triggerTaskExternalEvent(RTS_HANDLE handle) const;
  RTS_HANDLE registerTaskExternalEvent(const std::string& name, RTS_RESULT* result);
  RTS_RESULT unregisterTaskExternalEvent(RTS_HANDLE handle);
  RTS_RESULT getNumTasksExternalEvent(const std::string& application, const std::string& event, uint32_t& count);

  // Application events.
  RTS_RESULT registerCdsEvents();
  RTS_RESULT unregisterCdsEvents();
  // Static, as a plain function pointer carries no object; the instance has to come from
  // getInstance().
  static void cbfEvent(EventParam* eventParam);
  void cdsCallbackEvent(EventParam* eventParam);

  uint32_t checkSchedState(DiagInfo& info) const;

 private:
  CmpCxSchedStateMgr();
  // Nested so that it can reach the private constructor and create the one instance.
  struct CmpCxSchedStateMgrGuard;

  common::scheduler::SchedEventResponse executeRequest(common::scheduler::SchedEventType type);
  common::scheduler::SchedEventResponse startRequest(common::scheduler::SchedEventType type);
  common::scheduler::SchedEventResponse getResponse(common::scheduler::SchedEventType type);
  void pollRequest();
  common::scheduler::SchedEventResponse switchPlcToRun();
  common::scheduler::SchedEventResponse switchPlcToStop();

  APPLICATION* getApplication(EventParam* eventParam);
  void cdsEventDownloadDone(EventParam* eventParam);
  void cdsEventPrepareDelete(EventParam* eventParam);
  void cdsEventPrepareExit(EventParam* eventParam);
  void cdsEventStartDone(EventParam* eventParam);
  void cdsEventStopDone(EventParam* eventParam);
  void cdsEventDenyStart(EventParam* eventParam);
  void cdsEventDenyStartBootproject(EventParam* eventParam);
  // Hidden visibility keeps the symbol out of the shared library's exported interface.
  [[gnu::visibility("hidden")]] void setComponentState(EventParam* eventParam, int32_t state);

  const uint32_t m_factoryRetryCount = 5;
  const std::string m_externalEventFactoryName = "plc-external-event";
  const std::string m_schedStateFactoryName = "plc-sched-state";
  const common::scheduler::SchedState m_waitState = common::scheduler::SCHED_STATE_SERVICE;
  const std::string m_waitStateIdentifier = "PLC";
  const uint64_t m_waitStateArgument = 0;
  // The atomic covers the pointer, not the lifetime of the service behind it. Two loads may
  // differ, so a null test and the call after it need the same loaded copy.
  std::atomic<common::scheduler::IScheduler4*> m_scheduler{nullptr};
  std::atomic<common::systemhandler::ISystemState2*> m_systemState{nullptr};
  std::vector<CdsEvent> m_cdsEvents;  // hook thread only (CH_INIT3, CH_EXIT3)
  std::mutex m_componentsMutex;
  // Guarded by m_componentsMutex. The key is an address, so an entry left behind after its
  // application is deleted could match a later one in the same place.
  std::map<APPLICATION*, std::shared_ptr<common::systemhandler::IComponent>> m_components;
  // Mutable so that const methods such as getTaskExternalEvents can lock it.
  mutable std::mutex m_externalEventsMutex;
  TaskExternalEvents m_externalEvents;
  std::atomic<bool> m_startupPending{false};
  std::atomic<bool> m_exiting{false};
  std::atomic<int32_t> m_schedState{common::scheduler::SCHED_STATE_INIT};
  // Hook thread only (CH_INIT2, CH_EXIT2).
  std::shared_ptr<CallableFactoryTaskExternalEvents> m_externalEventFactory;
  std::shared_ptr<CallableFactorySchedState> m_schedStateFactory;
  // 0 idle, 1 requested, 2 executing, 3 done. The request fields travel
  // with its release stores and acquire loads.
  std::atomic<int32_t> m_requestState{0};
  // An atomic built on a lock could make the scheduler's thread wait for the hook thread, so such
  // a platform must not compile.
  static_assert(std::atomic<int32_t>::is_always_lock_free, "requestState must be lock-free");
  // Has to be written before the release store of 1 to m_requestState; the hook thread that then
  // loads 1 with acquire sees this value.
  std::atomic<int32_t> m_requestedEvent{0};
  // Valid once m_requestState has been read as 3 with acquire; before that it may still hold an
  // earlier result.
  std::atomic<int32_t> m_requestResult{0};
};

}  // namespace plc::system
