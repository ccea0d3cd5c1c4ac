#pragma once
// The meeting point of the join jobs of one synchronisation point of a
// group: one entry per member object. Contexts that still miss members wait
// in one process-wide list, newest first, where later member jobs find them.
//
// Threads: linking and the list run in the kernel's preparation under g_mtx;
// join, isJoined and the counters run in the motion cycle without the lock.
// Everything the cycle reads is atomic, and a context reaches the cycle only
// through its member jobs, which hold it by shared pointer: it dies with the
// last of them. The list links contexts by raw pointer under g_mtx (each
// context unlinks itself in its destructor, before its memory goes) and
// takes shared ownership through a weak pointer, so a dying context is
// skipped without cutting off the older ones behind it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "motion/core/i_obj.h"

namespace motion::somo::job {

class JobObjJoin;

class JoinCmdGlobalContext : public std::enable_shared_from_this<JoinCmdGlobalContext> {
 public:
  struct ObjJoinInfo {
    const core::IObj* obj = nullptr;
    std::atomic<std::uint64_t> cmdId{0};
    std::atomic<std::uint32_t> joinOrder{0};
    std::atomic<bool> aborted{false};
  };
  class GroupMap {
   public:
    explicit GroupMap(const std::vector<const core::IObj*>& objs) : m_entries(objs.size()) {
      for (std::size_t i = 0; i < objs.size(); ++i) m_entries[i].obj = objs[i];
    }
    virtual ~GroupMap() = default;
    std::vector<ObjJoinInfo>& entries() { return m_entries; }
    const std::vector<ObjJoinInfo>& entries() const { return m_entries; }

   private:
    std::vector<ObjJoinInfo> m_entries;
  };

  explicit JoinCmdGlobalContext(const std::vector<const core::IObj*>& objs);
  virtual ~JoinCmdGlobalContext();
  JoinCmdGlobalContext(const JoinCmdGlobalContext&) = delete;
  JoinCmdGlobalContext& operator=(const JoinCmdGlobalContext&) = delete;

  static std::shared_ptr<JoinCmdGlobalContext> create(const JobObjJoin& job, std::int32_t& index);
  static void reset();

  std::int32_t linkJobObject(const JobObjJoin& job);
  bool isAllObjLinked() const;
  void join(std::int32_t index);
  bool isJoined(std::int32_t index) const;
  void markAborted(std::int32_t index);
  bool isAborted(std::int32_t index) const;
  void determineAbortedFromCmdStates();
  bool isSameGroup(const std::vector<const core::IObj*>& objs) const;
  bool isSameGroup(const JoinCmdGlobalContext& other) const;
  static std::shared_ptr<JoinCmdGlobalContext> findMostRecent(const std::vector<const core::IObj*>& objs);
  std::shared_ptr<JoinCmdGlobalContext> findPreviousWithSameGroup() const;
  static void appendToLinkedList(const std::shared_ptr<JoinCmdGlobalContext>& ctx);
  void removeFromLinkedList();
  static void removeAbortedContexts();
  static bool isValidJobObject(const JobObjJoin& job);

  // Read by the member jobs in the cycle.
  std::uint32_t seq() const { return m_seq; }
  bool aborted() const { return m_aborted.load(std::memory_order_acquire); }
  std::uint32_t joinedCount() const { return m_joinedCount.load(std::memory_order_acquire); }
  std::size_t memberCount() const { return m_groupMap.entries().size(); }
  std::uint64_t lastJoinTick() const { return m_lastJoinTick.load(std::memory_order_acquire); }

 private:
  friend struct JoinContextTestAccess;
  std::uint32_t joinOrderOf(std::size_t index) const {
    return index < memberCount() ? m_groupMap.entries()[index].joinOrder.load(std::memory_order_acquire) : 0;
  }
  [[gnu::visibility("hidden")]] bool inList() const;

  static std::recursive_mutex g_mtx;
  static JoinCmdGlobalContext* g_head;  // under g_mtx
  static std::atomic<std::uint32_t> g_idCounter;

  std::atomic<std::uint32_t> m_joinedCount{0};
  std::atomic<std::uint64_t> m_lastJoinTick{0};
  GroupMap m_groupMap;
  JoinCmdGlobalContext* m_next = nullptr;  // under g_mtx
  bool m_linked = false;                   // under g_mtx
  std::uint32_t m_seq;
  std::atomic<bool> m_aborted{false};
};

}  // namespace motion::somo::job
