#pragma once
// Gives the runtime's task threads their Linux policy and priority: runtime
// priority -> scheduler priority -> SCHED_RR 99 - p, or SCHED_OTHER above 98.

#include <atomic>
#include <map>
#include <string>

#include "plc/runtime/plc_event.h"
#include "plc/runtime/plc_iomgr.h"

namespace plc::system {

inline constexpr RTS_UI32 SYS_OD_TASK_MGR_CMP_ID = 0x10012005u;
inline constexpr RTS_UI32 SYS_OD_TASK_MGR_VERSION = 0x03050E00u;

class SysOdTaskMgr {
 public:
  static SysOdTaskMgr* getInstance();
  virtual ~SysOdTaskMgr() = default;

  bool isIecTask(unsigned prio) const;
  bool convertIecTaskPrio(unsigned prio, unsigned& schedPrio) const;
  bool convertSysTaskPrioByName(const std::string& name, unsigned& schedPrio) const;
  bool convertSysTaskPrioByPrio(unsigned prio, unsigned& schedPrio) const;
  void convertSchedTaskPrioToLinux(unsigned schedPrio, int& policy, int& linuxPrio) const;
  int setLinuxTaskPrio(RTS_UINTPTR thread, unsigned schedPrio) const;

  int eventSysTaskCreate(EventParam*) { return 0; }
  int eventSysTaskGetPriority(EventParam* param);
  int eventPrepareUpdateConfiguration(EventParam* param);
  bool getParameterIecTaskPrioIsSchedPrio(IoConfigConnector* list, int count) const;

  const unsigned HIGHEST_RT_SCHED_PRIO = 98;
  const unsigned LINUX_PRIO_BASE = 99;
  const unsigned NON_RT_SCHED_PRIO = 120;
  const unsigned HIGH_SYS_TASK_FIRST = 11;
  const unsigned HIGH_SYS_TASK_LAST = 19;
  const unsigned IEC_TASK_FIRST = 20;
  const unsigned IEC_TASK_LAST = 39;
  const unsigned SYS_TASK_FIRST = 40;
  const unsigned LINUX_PRIO_NON_RT = 0;

 private:
  SysOdTaskMgr();
  friend struct SysOdTaskMgrGuard;
  bool iecTaskPrioIsSchedPrio() const { return m_iecTaskPrioIsSchedPrio.load(std::memory_order_relaxed); }

  std::map<std::string, unsigned> m_sysTaskNames;
  // Written by the configuration update, read by priority requests.
  std::atomic<bool> m_iecTaskPrioIsSchedPrio{false};
};

}  // namespace plc::system
