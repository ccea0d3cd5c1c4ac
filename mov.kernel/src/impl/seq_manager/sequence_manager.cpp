#include "motion/core/timing.h"
#include "motion/core/seq_manager/sequence_manager.h"

#include <chrono>
#include <thread>

#include "motion/core/debug_trace.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/coupling/obj_master_slave.h"

namespace motion::core::seq_manager {

namespace {
constexpr std::uint32_t NOT_IN_LIST = 0xFFFFFFFFu;
bool failed(MotionResult r) { return (r & MOTION_RESULT_FAILURE_BIT) != 0; }

// Holds a lock-free walk of the kernel's registry for one pass; any other
// object manager is walked as it is.
class WalkScope {
 public:
  explicit WalkScope(obj_manager::IObjectManager* objects)
      : m_objects(dynamic_cast<obj_manager::ObjectManager*>(objects)),
        m_entered(m_objects == nullptr || m_objects->enterWalk()) {}
  ~WalkScope() {
    if (m_objects != nullptr && m_entered) {
      m_objects->exitWalk();
    }
  }
  bool entered() const { return m_entered; }

 private:
  obj_manager::ObjectManager* m_objects;
  bool m_entered;
};
}  // namespace

MotionResult SequenceMgr::init() {
  m_deps.clear();
  if (m_objects != nullptr) {
    // Run at boot while objects may still be created from other threads:
    // a change in progress is waited out, the next one waits for this walk.
    auto* registry = dynamic_cast<obj_manager::ObjectManager*>(m_objects);
    while (registry != nullptr && !registry->enterWalk()) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    struct WalkEnd {
      obj_manager::ObjectManager* objects;
      ~WalkEnd() {
        if (objects != nullptr) objects->exitWalk();
      }
    } walkEnd{registry};
    for (const auto& [name, object] : m_objects->getMotionObjectMap()) {
      CalculationObjectData d;
      d.name = name;
      d.object = object;
      m_deps.push_back(std::move(d));
    }
  }
  const std::size_t n = m_deps.size();
  for (auto& d : m_deps) {
    d.masters.reserve(MAX_MASTERS);
    d.slaves.reserve(n);
  }
  m_order.clear();
  m_order.reserve(n);
  m_stack.reserve(n + 1);
  m_resortRequired.store(true, std::memory_order_release);
  return SEQMGR_OK;
}

std::uint32_t SequenceMgr::indexOf(const IObj* object) const {
  for (std::uint32_t j = 0; j < m_deps.size(); ++j) {
    if (m_deps[j].object == object) {
      return j;
    }
  }
  return NOT_IN_LIST;
}

MotionResult SequenceMgr::generateDependencyOrder() {
  for (auto& d : m_deps) {
    d.mark = 0;
    d.masters.clear();
    d.slaves.clear();
  }
  for (std::uint32_t i = 0; i < m_deps.size(); ++i) {
    IObj* object = m_deps[i].object;
    for (std::uint32_t k = 0; k < MAX_MASTERS; ++k) {
      IObjSlave* slave = object->getSlave();
      const char* masterName = slave != nullptr ? slave->getMasterName(k) : nullptr;
      IObj* master = (masterName != nullptr && m_objects != nullptr)
                         ? m_objects->findObject(masterName, ObjectType::Undefined)
                         : nullptr;
      if (master == nullptr) {
        break;
      }
      const std::uint32_t j = indexOf(master);
      if (j == NOT_IN_LIST) {
        continue;
      }
      m_deps[i].masters.push_back(j);
      m_deps[j].slaves.push_back(i);
    }
  }
  return SEQMGR_OK;
}

// Depth first without recursion: the stack holds at most one entry per
// object, since an entry being visited is never pushed again.
MotionResult SequenceMgr::addCalculationOrderEntry(std::uint32_t index) {
  if (m_deps[index].mark == 2) {
    return SEQMGR_OK;
  }
  if (m_deps[index].mark == 1) {
    m_circular.store(true, std::memory_order_release);
    return SEQMGR_OK;
  }
  m_stack.clear();
  m_deps[index].mark = 1;
  m_stack.emplace_back(index, 0);
  while (!m_stack.empty()) {
    auto& [cur, next] = m_stack.back();
    CalculationObjectData& d = m_deps[cur];
    if (next < d.masters.size()) {
      const std::uint32_t m = d.masters[next++];
      if (m_deps[m].mark == 1) {
        m_circular.store(true, std::memory_order_release);
      } else if (m_deps[m].mark == 0) {
        m_deps[m].mark = 1;
        m_stack.emplace_back(m, 0);
      }
      continue;
    }
    m_order.emplace_back(d.name, d.object);
    d.mark = 2;
    m_stack.pop_back();
  }
  return SEQMGR_OK;
}

MotionResult SequenceMgr::generateCalculationOrder() {
  m_order.clear();
  for (std::uint32_t i = 0; i < m_deps.size(); ++i) {
    const MotionResult r = addCalculationOrderEntry(i);
    if (failed(r)) {
      return r;
    }
  }
  return SEQMGR_OK;
}

MotionResult SequenceMgr::resortIfRequired() {
  MotionResult result = SEQMGR_OK;
  if (m_resortRequired.exchange(false, std::memory_order_acq_rel)) {
    result = generateDependencyOrder();
    if (!failed(result)) {
      result = generateCalculationOrder();
    }
  }
  if (m_circular.load(std::memory_order_acquire)) {
    if (!m_deps.empty()) {
      dia::IDia* d = m_deps.front().object->getDiagnosis();
      if (d != nullptr) {
        d->clear();
        d->init("SequenceManager", ObjectType::Undefined);
        d->setDiagCode(DIA_MAIN_CIRCULAR, DIA_DETAIL_CIRCULAR, __FILE__, __func__, __LINE__);
        d->sendDiagnosis(__FILE__, __func__, __LINE__);
      }
      for (auto& entry : m_deps) {
        entry.object->setErrLevel(ErrLevel::SEVERE, false);
      }
    }
    m_circular.store(false, std::memory_order_release);
    return SEQMGR_ERR_CIRCULAR;
  }
  return result;
}

void SequenceMgr::determineState() {
  WalkScope walk(m_objects);
  if (!walk.entered()) {
    return;
  }
  if (failed(resortIfRequired())) {
    MOV_TRACE_ERR("The calculation of the determine state of the object failed");
  }
  for (auto it = m_order.rbegin(); it != m_order.rend(); ++it) {
    if (failed(it->second->determineState())) {
      MOV_TRACE_ERR("The calculation of the determine state of the object failed");
    }
  }
}

void SequenceMgr::execute() {
  WalkScope walk(m_objects);
  if (!walk.entered()) {
    return;
  }
  for (auto& entry : m_order) {
    const MotionResult r = entry.second->execute();
    if (failed(r)) {
      MOV_TRACE_ERR("The execution of the object failed");
    }
  }
}

}  // namespace motion::core::seq_manager
