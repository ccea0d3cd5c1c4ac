#pragma once
// Registry of all motion objects. Removed objects are deleted by a garbage
// thread after a delay, because the cycle and the preparation may still
// hold them, and only once no walk that could see them is running.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <thread>

#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/semaphore.h"
#include "motion/core/state/i_state_machine.h"
#include "motion/core/unit_helper_obj.h"

namespace motion::core {

class System;

// Process-wide limits of the kernel.
class MotionLimits {
 public:
  static MotionLimits& get();
  std::uint32_t getMaxNumberOfAxes() const { return m_maxAxes.load(std::memory_order_relaxed); }
  void setMaxNumberOfAxes(std::uint32_t count) { m_maxAxes.store(count, std::memory_order_relaxed); }
  // Limit set 1: 1000 motion objects, version suffix " ul". Other sets are
  // refused (false) and change nothing.
  bool setLimitVersion(std::uint32_t set) {
    if (set != 1) return false;
    setMaxNumberOfAxes(1000);
    m_suffix.store(" ul", std::memory_order_release);
    return true;
  }
  const char* getVersionSuffix() const { return m_suffix.load(std::memory_order_acquire); }

 private:
  std::atomic<std::uint32_t> m_maxAxes{1000};
  std::atomic<const char*> m_suffix{""};
};

namespace obj_manager {

inline constexpr MotionResult OBJMGR_OK = 0x500000;
inline constexpr MotionResult OBJMGR_ERR_NOT_FOUND = 0xF0500001;
inline constexpr MotionResult OBJMGR_ERR_NAME_USED = 0xF0500002;
inline constexpr MotionResult OBJMGR_ERR_RUNNING = 0xF0500003;
inline constexpr MotionResult OBJMGR_ERR_MAX_AXES = 0xF0500004;

// The kernel's waits; only the system built from test options and test
// programs (through their seam) give others.
struct ObjectManagerTiming {
  std::chrono::milliseconds garbageDelay{20000};
  std::chrono::milliseconds clearDelay{2000};
  std::chrono::milliseconds clearTimeout{21000};
  std::chrono::milliseconds pollStep{50};
  // The age of a removed object is counted in whole units of this.
  std::chrono::milliseconds ageUnit{1000};
};

class ObjectManager : public IObjectManager {
 public:
  explicit ObjectManager(state::IStateMachine* stateMachine);
  ~ObjectManager() override;
  ObjectManager(const ObjectManager&) = delete;
  ObjectManager& operator=(const ObjectManager&) = delete;

  MotionResult addObject(const char* name, IObj* object, bool isKinematics) override;
  MotionResult removeObject(const char* name) override;
  IObj* findObject(const char* name, ObjectType type) const override;
  const char* getObjectName(const IObj* object) const override;
  MotionResult renameObject(const char* oldName, const char* newName) override;
  const ObjectMap& getMotionObjectMap() const override { return m_map; }
  void getMotionObjectNames(std::vector<std::string>& names, ObjectType type) const override;
  const KinematicsVector& getKinematicsVector() const override { return m_kinematics; }
  void clearRTMemoryForAllObjects() const override;
  MotionResult replaceObject(IObj* oldObject, IObj* newObject) override;
  void clearAllObjects() override;
  // A walk over the map and the kinematics list without lock (cycle,
  // preparation) never overlaps a change of them: enterWalk never blocks;
  // false means the registry is being changed and the walk must be skipped.
  // Not exported: each module that walks has its own copy.
  [[gnu::visibility("hidden")]] bool enterWalk() {
    std::uint64_t w = m_walks.load(std::memory_order_acquire);
    do {
      if ((w & WALKS_BLOCKED) != 0) {
        return false;
      }
    } while (!m_walks.compare_exchange_weak(w, w + 1, std::memory_order_acq_rel, std::memory_order_acquire));
    return true;
  }
  [[gnu::visibility("hidden")]] void exitWalk() { m_walks.fetch_sub(1, std::memory_order_acq_rel); }

 private:
  friend struct ObjectManagerTestAccess;
  friend class motion::core::System;
  // Other waits, for the system built from test options; not exported.
  [[gnu::visibility("hidden")]] ObjectManager(state::IStateMachine* stateMachine, ObjectManagerTiming timing);
  [[gnu::visibility("hidden")]] std::size_t getGarbageCount() const;
  [[gnu::visibility("hidden")]] bool inEditState() const;
  [[gnu::visibility("hidden")]] bool isRunning() const;
  // With the map mutex held: shuts new walks out and waits for the running ones.
  [[gnu::visibility("hidden")]] void blockWalks();
  [[gnu::visibility("hidden")]] void unblockWalks();
  // Polls until no walk is running, without shutting new ones out.
  [[gnu::visibility("hidden")]] void waitForNoWalk() const;
  [[gnu::visibility("hidden")]] void garbageLoop();
  [[gnu::visibility("hidden")]] static void freeObject(IObj* object);

  ObjectMap m_map;
  KinematicsVector m_kinematics;
  state::IStateMachine* m_stateMachine;
  ObjectManagerTiming m_timing;
  mutable InheritMutex m_mapMutex;
  InheritMutex m_clearAllMutex;
  mutable InheritMutex m_garbageMutex;
  std::deque<std::pair<std::chrono::steady_clock::time_point, IObj*>> m_garbage;
  std::atomic<std::int64_t> m_garbageDelayMs;
  // Bit 63: walks shut out; lower bits: number of walks in progress.
  static constexpr std::uint64_t WALKS_BLOCKED = 1ULL << 63;
  std::atomic<std::uint64_t> m_walks{0};
  std::atomic<bool> m_stop{false};
  std::thread m_garbageThread;
};

}  // namespace obj_manager
}  // namespace motion::core
