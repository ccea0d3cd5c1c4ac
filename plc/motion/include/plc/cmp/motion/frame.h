// The motion library's hold on the kernel's four C tables. The bundle sets
// and withdraws them; every ml_* call takes the table it needs once, through
// a Use, for the whole call. A withdrawal returns only when no call that
// may still hold the old table is inside it, so a withdrawn table is never
// called.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "motion/core/bundle_if/motion_cmd_if_c.h"
#include "motion/core/bundle_if/motion_data_if_c.h"
#include "motion/core/system/motion_sys.h"

struct MotionCollisionAvoidanceIfT;

namespace plc::cmp::motion {

template <typename T>
class TableSlot {
 public:
  // A call's share of the table: counted in before the pointer is read,
  // counted out when the call is done with it.
  class Use {
   public:
    explicit Use(TableSlot& slot) : m_slot(slot) {
      m_slot.m_inUse.fetch_add(1, std::memory_order_seq_cst);
      m_table = m_slot.m_table.load(std::memory_order_seq_cst);
    }
    ~Use() { m_slot.m_inUse.fetch_sub(1, std::memory_order_release); }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    T* get() const { return m_table; }
    T* operator->() const { return m_table; }
    explicit operator bool() const { return m_table != nullptr; }

   private:
    TableSlot& m_slot;
    T* m_table;
  };

  T* get() const { return m_table.load(std::memory_order_acquire); }
  // Stores the table, then waits until no call holds any table of this
  // slot: none can still use the one that was there.
  void set(T* table) {
    m_table.store(table, std::memory_order_seq_cst);
    while (m_inUse.load(std::memory_order_seq_cst) != 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  int inUse() const { return m_inUse.load(); }

 private:
  std::atomic<T*> m_table{nullptr};
  std::atomic<int> m_inUse{0};
};

class Frame {
 public:
  static Frame* getInstance();

  void setCmdIF(MotionCmdIf2T* table) { m_cmd.set(table); }
  void setSysIF(MotionSysIf2T* table) { m_sys.set(table); }
  void setDataIF(MotionDataIfT* table) { m_data.set(table); }
  void setMotionColAvoidIF(MotionCollisionAvoidanceIfT* table) { m_colAvoid.set(table); }

  MotionCmdIf2T* getCmdIF() const { return m_cmd.get(); }
  MotionSysIf2T* getSysIF() const { return m_sys.get(); }
  MotionDataIfT* getDataIF() const { return m_data.get(); }
  MotionCollisionAvoidanceIfT* getMotionColAvoidIF() const { return m_colAvoid.get(); }

  using CmdUse = TableSlot<MotionCmdIf2T>::Use;
  using SysUse = TableSlot<MotionSysIf2T>::Use;
  using DataUse = TableSlot<MotionDataIfT>::Use;
  using ColAvoidUse = TableSlot<MotionCollisionAvoidanceIfT>::Use;
  TableSlot<MotionCmdIf2T>& cmd() { return m_cmd; }
  TableSlot<MotionSysIf2T>& sys() { return m_sys; }
  TableSlot<MotionDataIfT>& data() { return m_data; }
  TableSlot<MotionCollisionAvoidanceIfT>& colAvoid() { return m_colAvoid; }

 private:
  TableSlot<MotionCmdIf2T> m_cmd;
  TableSlot<MotionSysIf2T> m_sys;
  TableSlot<MotionDataIfT> m_data;
  TableSlot<MotionCollisionAvoidanceIfT> m_colAvoid;
};

// Groups and slots of the system table (its head: handle, configuration,
// system, diagnosis, extension).
inline void* const* sysGroup(const MotionSysIf2T* table, int group) {
  return table == nullptr || table->head[0] == nullptr ? nullptr : static_cast<void* const*>(table->head[group]);
}
inline constexpr int SYS_GROUP_DIAGNOSIS = 3;
inline constexpr int SYS_DIAG_SET_OBJ_ERROR_LEVEL = 0;
inline constexpr int SYS_DIAG_GET_LAST_DIAG_INFO = 2;
inline constexpr int SYS_DIAG_GET_DIAG_OBJ = 3;

}  // namespace plc::cmp::motion
