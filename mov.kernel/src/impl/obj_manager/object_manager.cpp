#include "motion/core/obj_manager/object_manager.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "motion/core/debug_trace.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/testing/object_timing.h"
#include "motion/core/unit_helper_obj.h"

namespace motion::core {

MotionLimits& MotionLimits::get() {
  static MotionLimits limits;
  return limits;
}

namespace obj_manager {

namespace {
using Lock = std::lock_guard<InheritMutex>;

// The kernel's waits, unless a test program's seam gives others.
ObjectManagerTiming timingFor(const state::IStateMachine* stateMachine) {
  ObjectManagerTiming timing;
  if (mov_kernel_object_timing_seam != nullptr) {
    mov_kernel_object_timing_seam(stateMachine, &timing);
  }
  return timing;
}

std::string nameOf(IObj* object) {
  dia::IDia* d = object != nullptr ? object->getDiagnosis() : nullptr;
  return d != nullptr ? d->getObjName() : std::string();
}
}  // namespace

ObjectManager::ObjectManager(state::IStateMachine* stateMachine)
    : ObjectManager(stateMachine, timingFor(stateMachine)) {}

ObjectManager::ObjectManager(state::IStateMachine* stateMachine, ObjectManagerTiming timing)
    : m_stateMachine(stateMachine), m_timing(timing), m_garbageDelayMs(timing.garbageDelay.count()) {
  m_garbageThread = std::thread([this] { garbageLoop(); });
}

ObjectManager::~ObjectManager() {
  MOV_TRACE_MSG("ObjectManager::~ObjectManager() called");
  m_stop.store(true);
  if (m_garbageThread.joinable()) {
    m_garbageThread.join();
  }
  {
    Lock lock(m_mapMutex);
    blockWalks();
    for (auto& [name, object] : m_map) {
      object->unregisterDataProviders();
      delete object;
    }
    m_map.clear();
    m_kinematics.clear();
  }
  // Shutting down is no garbage collection: the objects go without a trace.
  Lock lock(m_garbageMutex);
  for (auto& entry : m_garbage) {
    delete entry.second;
  }
  m_garbage.clear();
}

bool ObjectManager::isRunning() const {
  return m_stateMachine != nullptr && m_stateMachine->getState() == state::STATE_RUNNING;
}
bool ObjectManager::inEditState() const { return !isRunning(); }

void ObjectManager::blockWalks() {
  m_walks.fetch_or(WALKS_BLOCKED, std::memory_order_acq_rel);
  while ((m_walks.load(std::memory_order_acquire) & ~WALKS_BLOCKED) != 0) {
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

void ObjectManager::waitForNoWalk() const {
  while ((m_walks.load(std::memory_order_acquire) & ~WALKS_BLOCKED) != 0 && !m_stop.load()) {
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

// Every change of the map ends here.
void ObjectManager::unblockWalks() {
  m_walks.fetch_and(~WALKS_BLOCKED, std::memory_order_acq_rel);
}

void ObjectManager::freeObject(IObj* object) {
  MOV_TRACE_MSG("Free memory of motion object %s (in garbage collection) in ObjectManager", nameOf(object).c_str());
  delete object;
}

MotionResult ObjectManager::addObject(const char* name, IObj* object, bool isKinematics) {
  if (!inEditState()) {
    return OBJMGR_ERR_RUNNING;
  }
  if (name == nullptr || object == nullptr) {
    return OBJMGR_ERR_NOT_FOUND;
  }
  Lock lock(m_mapMutex);
  if (!isKinematics) {
    std::uint32_t axes = 0;
    for (const auto& entry : m_map) {
      if (entry.second->getObjectType() == ObjectType::Axis) {
        ++axes;
      }
    }
    if (axes >= MotionLimits::get().getMaxNumberOfAxes()) {
      return OBJMGR_ERR_MAX_AXES;
    }
  }
  if (m_map.count(name) != 0) {
    return OBJMGR_ERR_NAME_USED;
  }
  MOV_TRACE_MSG("Add motion object %s to ObjectManager", name);
  blockWalks();
  m_map.emplace(name, object);
  if (isKinematics) {
    m_kinematics.emplace_back(name, object);
  }
  unblockWalks();
  return OBJMGR_OK;
}

MotionResult ObjectManager::removeObject(const char* name) {
  if (!inEditState()) {
    return OBJMGR_ERR_RUNNING;
  }
  if (name == nullptr) {
    return OBJMGR_ERR_NOT_FOUND;
  }
  Lock lock(m_mapMutex);
  MOV_TRACE_MSG("Try to remove motion object %s from ObjectManager", name);
  auto it = m_map.find(name);
  if (it == m_map.end()) {
    return OBJMGR_ERR_NOT_FOUND;
  }
  IObj* object = it->second;
  object->unregisterDataProviders();
  blockWalks();
  {
    Lock glock(m_garbageMutex);
    m_garbage.emplace_back(std::chrono::steady_clock::now(), object);
  }
  object->clearRTMemory();
  MOV_TRACE_MSG("Remove motion object %s from ObjectManager", name);
  m_map.erase(it);
  MotionResult result = OBJMGR_OK;
  if (object->getObjectType() == ObjectType::Kinematics) {
    result = OBJMGR_ERR_NOT_FOUND;
    for (auto k = m_kinematics.begin(); k != m_kinematics.end(); ++k) {
      if (k->first == name) {
        m_kinematics.erase(k);
        result = OBJMGR_OK;
        break;
      }
    }
  }
  unblockWalks();
  return result;
}

IObj* ObjectManager::findObject(const char* name, ObjectType type) const {
  if (name == nullptr) {
    return nullptr;
  }
  auto look = [&]() -> IObj* {
    auto it = m_map.find(std::string_view(name));
    if (it == m_map.end()) {
      return nullptr;
    }
    if (type != ObjectType::Undefined && it->second->getObjectType() != type) {
      return nullptr;
    }
    return it->second;
  };
  if (isRunning()) {
    return look();
  }
  Lock lock(m_mapMutex);
  return look();
}

const char* ObjectManager::getObjectName(const IObj* object) const {
  for (const auto& entry : m_map) {
    if (entry.second == object) {
      return entry.first.c_str();
    }
  }
  return nullptr;
}

MotionResult ObjectManager::renameObject(const char* oldName, const char* newName) {
  if (!inEditState()) {
    return OBJMGR_ERR_RUNNING;
  }
  if (oldName == nullptr || newName == nullptr) {
    return OBJMGR_ERR_NOT_FOUND;
  }
  Lock lock(m_mapMutex);
  if (m_map.count(newName) != 0) {
    return OBJMGR_ERR_NAME_USED;
  }
  auto it = m_map.find(oldName);
  if (it == m_map.end()) {
    return OBJMGR_ERR_NOT_FOUND;
  }
  MOV_TRACE_MSG("Rename motion object %s to %s in ObjectManager", oldName, newName);
  IObj* object = it->second;
  object->renameObject(newName);
  MotionResult result = OBJMGR_OK;
  blockWalks();
  if (object->getObjectType() == ObjectType::Kinematics) {
    result = OBJMGR_ERR_NOT_FOUND;
    for (auto& k : m_kinematics) {
      if (k.first == oldName) {
        k.first = newName;
        result = OBJMGR_OK;
        break;
      }
    }
  }
  m_map.erase(it);
  m_map.emplace(newName, object);
  unblockWalks();
  return result;
}

void ObjectManager::getMotionObjectNames(std::vector<std::string>& names, ObjectType type) const {
  auto collect = [&] {
    for (const auto& entry : m_map) {
      if (type == ObjectType::Undefined || entry.second->getObjectType() == type) {
        names.push_back(entry.first);
      }
    }
  };
  if (isRunning()) {
    collect();
    return;
  }
  Lock lock(m_mapMutex);
  collect();
}

void ObjectManager::clearRTMemoryForAllObjects() const {
  Lock lock(m_mapMutex);
  for (const auto& entry : m_map) {
    entry.second->clearRTMemory();
  }
}

MotionResult ObjectManager::replaceObject(IObj* oldObject, IObj* newObject) {
  if (!inEditState()) {
    return OBJMGR_ERR_RUNNING;
  }
  Lock lock(m_mapMutex);
  const char* name = getObjectName(oldObject);
  if (name == nullptr || newObject == nullptr) {
    return OBJMGR_ERR_NOT_FOUND;
  }
  MOV_TRACE_MSG("Replace motion object %s with new object in ObjectManager", name);
  blockWalks();
  m_map[name] = newObject;
  {
    Lock glock(m_garbageMutex);
    m_garbage.emplace_back(std::chrono::steady_clock::now(), oldObject);
  }
  oldObject->clearRTMemory();
  unblockWalks();
  return OBJMGR_OK;
}

std::size_t ObjectManager::getGarbageCount() const {
  Lock lock(m_garbageMutex);
  return m_garbage.size();
}

void ObjectManager::clearAllObjects() {
  if (!inEditState()) {
    MOV_TRACE_ERR("clearAllObjects() called, but not in edit state! State: %s",
                  m_stateMachine != nullptr ? m_stateMachine->getStateName(m_stateMachine->getState()) : "");
    return;
  }
  Lock clearLock(m_clearAllMutex);
  m_garbageDelayMs.store(m_timing.clearDelay.count());
  std::vector<std::string> names;
  getMotionObjectNames(names, ObjectType::Undefined);
  for (const auto& name : names) {
    const MotionResult r = removeObject(name.c_str());
    if (r != OBJMGR_OK) {
      {
        Lock lock(m_mapMutex);
        MOV_TRACE_ERR("clearAllObjects() failed to remove object %s; Return code 0x0%x", name.c_str(), r);
      }
      m_garbageDelayMs.store(m_timing.garbageDelay.count());
      return;
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + m_timing.clearTimeout;
  const auto step = std::min(std::chrono::milliseconds(100), m_timing.pollStep * 2);
  while (std::chrono::steady_clock::now() < deadline) {
    if (getGarbageCount() == 0) {
      MOV_TRACE_MSG("clearAllObjects() succesfully finished");
      m_garbageDelayMs.store(m_timing.garbageDelay.count());
      return;
    }
    std::this_thread::sleep_for(step);
  }
  MOV_TRACE_ERR("clearAllObjects() failed to clear all objects; Timeout after 20s");
  m_garbageDelayMs.store(m_timing.garbageDelay.count());
  Lock lock(m_mapMutex);
  blockWalks();
  {
    Lock glock(m_garbageMutex);
    for (auto& entry : m_garbage) {
      freeObject(entry.second);
    }
    m_garbage.clear();
  }
  unblockWalks();
}

void ObjectManager::garbageLoop() {
  bool again = false;
  while (!m_stop.load()) {
    const int steps = again ? 1 : 10;
    for (int i = 0; i < steps && !m_stop.load(); ++i) {
      std::this_thread::sleep_for(m_timing.pollStep);
    }
    if (m_stop.load()) {
      break;
    }
    again = false;
    Lock lock(m_mapMutex);
    Lock glock(m_garbageMutex);
    if (m_garbage.empty()) {
      continue;
    }
    const auto now = std::chrono::steady_clock::now();
    const auto delay = std::chrono::milliseconds(m_garbageDelayMs.load());
    // An entry's age counts in whole units (seconds), as the delay is given.
    const auto due = [&](std::chrono::steady_clock::time_point removed) {
      const auto unit = std::max(m_timing.ageUnit, std::chrono::milliseconds(1));
      return (now - removed) / unit * unit >= delay;
    };
    if (due(m_garbage.front().first)) {
      // A walk still running may hold the object; new walks are not shut
      // out, the cycle must not lose a pass for a deletion.
      waitForNoWalk();
      if (m_stop.load()) {
        break;  // the destructor frees what is left
      }
      freeObject(m_garbage.front().second);
      m_garbage.pop_front();
      again = !m_garbage.empty() && due(m_garbage.front().first);
    }
  }
}

}  // namespace obj_manager
}  // namespace motion::core
