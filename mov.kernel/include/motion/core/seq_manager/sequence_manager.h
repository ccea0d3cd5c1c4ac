#pragma once
// Order in which the motion objects are calculated each cycle: masters
// execute before their slaves and determine their state after them.

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "motion/core/obj_manager/i_object_manager.h"

namespace motion::core::seq_manager {

inline constexpr MotionResult SEQMGR_OK = 0x200000;
inline constexpr MotionResult SEQMGR_ERR_CIRCULAR = 0xF0200001;
inline constexpr std::uint32_t DIA_MAIN_CIRCULAR = 0x090F6000;
inline constexpr std::uint32_t DIA_DETAIL_CIRCULAR = 0x0C560470;
inline constexpr std::uint32_t MAX_MASTERS = 5;

struct CalculationObjectData {
  std::string name;
  IObj* object = nullptr;
  std::uint32_t mark = 0;  // 0 not visited, 1 being visited, 2 done
  std::vector<std::uint32_t> masters;
  std::vector<std::uint32_t> slaves;
};

using CalculationOrder = std::vector<std::pair<std::string, IObj*>>;

class SequenceMgr {
 public:
  explicit SequenceMgr(obj_manager::IObjectManager* objects) : m_objects(objects) {}
  ~SequenceMgr() = default;

  MotionResult init();
  void markForResort() { m_resortRequired.store(true, std::memory_order_release); }
  const CalculationOrder& getCalculationOrder() const { return m_order; }
  const std::vector<CalculationObjectData>& getDependencyOrder() const { return m_deps; }

  void determineState();
  void execute();

 private:
  friend struct SequenceMgrTestAccess;
  MotionResult resortIfRequired();
  MotionResult generateDependencyOrder();
  MotionResult generateCalculationOrder();
  MotionResult addCalculationOrderEntry(std::uint32_t index);
  [[gnu::visibility("hidden")]] std::uint32_t indexOf(const IObj* object) const;

  obj_manager::IObjectManager* m_objects;
  std::vector<CalculationObjectData> m_deps;
  CalculationOrder m_order;
  // Explicit stack of the depth-first search: entry and its next master.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> m_stack;
  std::atomic<bool> m_resortRequired{false};
  std::atomic<bool> m_circular{false};
};

}  // namespace motion::core::seq_manager
