/*
 * Couples slave axes to masters through shared records. ObjMaster keeps a table of slots and a
 * second table of fallbacks; registering hands the slave pointers into a slot, through which it
 * reports its state and reads master values. ObjSlave holds a kinematic master, a gantry master or
 * several sync masters, and m_type tells which kind. Attaching and removing are serialized by
 * m_changeMutex, while a gate per master index keeps cyclic readers and writers out during a
 * pointer swap. Attach callbacks run after the mutex is let go.
 */
#include "motion/core/coupling/obj_master_slave.h"

#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_set>

#include "motion/core/debug_trace.h"

namespace motion::core {

namespace {

// The kept copy of a master name, cut to 15 bytes like the names the slave
// held before. Copies are made once per distinct name and never freed or
// rewritten, so a pointer read by another thread stays what it was.
const char* internName(const std::string& name) {
  static std::mutex mutex;
  static std::deque<std::string> kept;
  // The views point into the strings in kept. A deque leaves its elements in place on push_back,
  // so they stay valid; a vector would move the strings when it grows.
  static std::unordered_set<std::string_view> index;
  // Names that agree in their first 15 bytes share one copy: "GantryAxisMaster1" and
  // "GantryAxisMaster2" both become "GantryAxisMaste".
  const std::string cut = name.substr(0, 15);
  const std::lock_guard<std::mutex> lock(mutex);
  const auto found = index.find(cut);
  if (found != index.end()) {
    return found->data();
  }
  kept.push_back(cut);
  // The view must be taken from the kept string, since cut is gone after the return.
  index.insert(kept.back());
  return kept.back().c_str();
}

const char* noName() {
  static const char* const empty = internName("");
  return empty;
}

}  // namespace

void ObjMaster::freeSlot(Slot& slot) {
  // Callers hold m_slotMutex. The wd and rd records stay untouched here; wd is reset when
  // registerSlave2 hands the slot out again.
  slot.assigned.store(false, std::memory_order_release);
  slot.name.clear();
  slot.dir = 0;
  slot.axsType = AXS_TYPE_UNDEFINED;
}

void ObjMaster::takeSlot(Slot& slot, const std::string& name, std::int32_t dir, cfg::AxsType axsType) {
  slot.name = name;
  slot.dir = dir;
  slot.axsType = axsType;
  // Stored last with release, so a thread that sees the flag with acquire also sees the fields
  // filled above.
  slot.assigned.store(true, std::memory_order_release);
}

ObjMaster::ObjMaster() {
  // Room for one name per slot, so saveSlaveConfig does not have to grow the vector.
  m_savedConfig.reserve(MASTER_SLAVE_SLOTS);
  clearSlots();
}

void ObjMaster::clearSlots() {
  const std::lock_guard<std::mutex> lock(m_slotMutex);
  for (auto& s : m_slots) {
    freeSlot(s);
    // Slaves read the master state directly through this pointer, so the master object must
    // outlive its attached slaves. freeSlot leaves it set, and it therefore holds for later users
    // of the slot.
    s.rd.masterState = &m_state;
  }
  for (auto& s : m_fallbacks) {
    freeSlot(s);
  }
}

MotionResult ObjMaster::registerSlave2(SlaveWriteData*& wd, SlaveReadData*& rd, const std::string& name,
                                       std::uint32_t index, std::int32_t dir, cfg::AxsType axsType, bool assign) {
  if (index >= MASTER_SLAVE_SLOTS) {
    return CPL_ERR_INDEX;
  }
  Slot& slot = m_slots[index];
  const std::lock_guard<std::mutex> lock(m_slotMutex);
  if (slot.assigned.load(std::memory_order_relaxed)) {
    return CPL_ERR_TAKEN;
  }
  // With assign false the call is a trial: it reports whether the slot is free and leaves wd, rd
  // and the slot alone.
  if (!assign) {
    return CPL_OK;
  }
  // A reader that found the slot assigned before it was freed may still be
  // looking at the record.
  slot.wd.reset();
  takeSlot(slot, name, dir, axsType);
  wd = &slot.wd;
  rd = &slot.rd;
  m_newSlaves.store(true, std::memory_order_release);
  return CPL_OK;
}

MotionResult ObjMaster::registerSlaveFallback(SlaveWriteData*& wd, const std::string& name, std::uint32_t index,
                                              std::int32_t dir, cfg::AxsType axsType) {
  if (index >= MASTER_SLAVE_SLOTS) {
    return CPL_ERR_INDEX;
  }
  Slot& slot = m_fallbacks[index];
  const std::lock_guard<std::mutex> lock(m_slotMutex);
  // There is no check for an assigned slot as in registerSlave2; a second registration at the same
  // index replaces name, direction and type.
  takeSlot(slot, name, dir, axsType);
  m_newSlaves.store(true, std::memory_order_release);
  wd = &slot.wd;
  return CPL_OK;
}

MotionResult ObjMaster::removeSlave(const SlaveWriteData* wd) {
  const std::lock_guard<std::mutex> lock(m_slotMutex);
  for (auto& s : m_slots) {
    // The slot is found by the address handed out at registration, so the slave has to pass back
    // that same pointer. Fallback records are not searched.
    if (&s.wd == wd) {
      freeSlot(s);
      return CPL_OK;
    }
  }
  return CPL_ERR_NO_SLOT;
}

void ObjMaster::removeAllSlaves() {
  const std::lock_guard<std::mutex> lock(m_slotMutex);
  for (auto& s : m_slots) {
    freeSlot(s);
  }
}

// A regular slave hides the fallback at the same index, and the fallback shows again once the slot
// is freed. Just the flags are atomic: callers that go on to read name, dir or axsType must hold
// m_slotMutex.
const ObjMaster::Slot* ObjMaster::visibleSlot(std::uint32_t index) const {
  if (index >= MASTER_SLAVE_SLOTS) {
    return nullptr;
  }
  if (m_slots[index].assigned.load(std::memory_order_acquire)) {
    return &m_slots[index];
  }
  if (m_fallbacks[index].assigned.load(std::memory_order_acquire)) {
    return &m_fallbacks[index];
  }
  return nullptr;
}

MotionResult ObjMaster::getWriteData(std::uint32_t index, const SlaveWriteData*& out) {
  const Slot* s = visibleSlot(index);
  if (s == nullptr) {
    return CPL_ERR_NO_SLOT;
  }
  out = &s->wd;
  return CPL_OK;
}

std::uint32_t ObjMaster::getNumberOfSlaves() {
  std::uint32_t n = 0;
  // Fallbacks are not counted, so getWriteData can succeed for an index even when this returns 0.
  for (const auto& s : m_slots) {
    n += s.assigned.load(std::memory_order_acquire) ? 1 : 0;
  }
  return n;
}

std::string ObjMaster::getSlaveName(std::uint32_t index) {
  const std::lock_guard<std::mutex> lock(m_slotMutex);
  const Slot* s = visibleSlot(index);
  return s != nullptr ? s->name : std::string();
}

std::int32_t ObjMaster::getSlaveDir2(std::uint32_t index) const {
  const std::lock_guard<std::mutex> lock(m_slotMutex);
  const Slot* s = visibleSlot(index);
  return s != nullptr ? s->dir : 0;
}

cfg::AxsType ObjMaster::getSlaveAxsType(std::uint32_t index) const {
  const std::lock_guard<std::mutex> lock(m_slotMutex);
  const Slot* s = visibleSlot(index);
  return s != nullptr ? s->axsType : AXS_TYPE_UNDEFINED;
}

const char* ObjMaster::getSlaveDir(std::uint32_t index) {
  switch (getSlaveDir2(index)) {
    case 1:
      return "Positive";
    case -1:
      return "Negative";
    default:
      return "";
  }
}

void ObjMaster::setSlaveCmdPosPointer(const double* p) {
  for (std::uint32_t i = 0; i < MASTER_SLAVE_SLOTS; ++i) {
    // Slot i reads p[i], so p must point to at least MASTER_SLAVE_SLOTS values that stay alive
    // while in use. Free slots are set as well, which lets a slave registered later find its
    // pointer in place.
    m_slots[i].rd.values[0] = p != nullptr ? p + i : nullptr;
  }
}

std::vector<std::string> ObjMaster::getSlaveNames() {
  std::vector<std::string> names;
  const std::lock_guard<std::mutex> lock(m_slotMutex);
  for (const auto& s : m_slots) {
    if (s.assigned.load(std::memory_order_relaxed)) {
      names.push_back(s.name);
    }
  }
  return names;
}

std::array<const char*, MASTER_SLAVE_SLOTS> ObjMaster::getSlaveNamesArray() {
  std::array<const char*, MASTER_SLAVE_SLOTS> names{};
  const std::lock_guard<std::mutex> lock(m_slotMutex);
  for (std::uint32_t i = 0; i < MASTER_SLAVE_SLOTS; ++i) {
    // Positions are kept, unlike in getSlaveNames: with names in slots 0 and 2, entry 1 is null.
    names[i] = m_slots[i].name.empty() ? nullptr : m_slots[i].name.c_str();
  }
  return names;
}

void ObjMaster::saveSlaveConfig() {
  // The first non-empty snapshot is kept and later calls do not replace it. If no slot had a name,
  // the next call tries again.
  if (!m_savedConfig.empty()) {
    return;
  }
  const std::lock_guard<std::mutex> lock(m_slotMutex);
  for (const auto& s : m_slots) {
    if (!s.name.empty()) {
      m_savedConfig.push_back(s.name.substr(0, 15));
    }
  }
}

void ObjSlave::SlotGate::shut() {
  // The gate is closed before the wait. In the other order a new reader could enter between the
  // last check and the closing.
  m_word.fetch_or(SHUT, std::memory_order_acq_rel);
  // Spin briefly, then sleep: the reader inside may have a lower priority
  // than this thread and needs the processor to leave.
  for (std::uint32_t polls = 0; (m_word.load(std::memory_order_acquire) & ~SHUT) != 0; ++polls) {
    if (polls < 100) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  }
}

MotionResult ObjSlave::attachToKinMaster(IObjMaster* master, const std::string& slaveName,
                                         const std::string& masterName, std::uint32_t index, std::int32_t dir,
                                         cfg::AxsType axsType, bool assign) {
  // Held across the registration, so that two attach calls cannot both find m_type at NONE and
  // take a slot each.
  std::unique_lock<std::mutex> change(m_changeMutex);
  if (m_type != NONE) {
    return CPL_ERR_TAKEN;
  }
  if (master == nullptr) {
    return CPL_ERR_NO_MASTER;
  }
  IObjMaster::SlaveWriteData* wd = nullptr;
  IObjMaster::SlaveReadData* rd = nullptr;
  const MotionResult r = master->registerSlave2(wd, rd, slaveName, index, dir, axsType, assign);
  // A refused registration or a trial ends here with the slave unchanged.
  if ((r & MOTION_RESULT_FAILURE_BIT) != 0 || !assign) {
    return r;
  }
  {
    // Gate 0 guards m_wd as well as m_rd[0], so both are swapped under it.
    const SlotChange gate(m_gates[0]);
    m_wd.store(wd, std::memory_order_release);
    m_rd[0].store(rd, std::memory_order_release);
  }
  m_type = KINEMATICS;
  m_kinMaster.store(master, std::memory_order_release);
  m_masterName.store(internName(masterName), std::memory_order_release);
  // Unlocked before the callback, because the mutex is not recursive and a callback that attaches
  // or removes a master would block on it.
  change.unlock();
  if (m_onAttach) {
    m_onAttach();
  }
  return CPL_OK;
}

ObjSlave::ObjSlave(std::function<void()> onAttach) : m_masterName(noName()), m_onAttach(std::move(onAttach)) {}

MotionResult ObjSlave::attachToKinMasterFallback(IObjMaster* master, const std::string& name, std::uint32_t index,
                                                 std::int32_t dir, cfg::AxsType axsType) {
  if (master == nullptr) {
    return CPL_ERR_NO_MASTER;
  }
  IObjMaster::SlaveWriteData* wd = nullptr;
  const MotionResult r = master->registerSlaveFallback(wd, name, index, dir, axsType);
  if ((r & MOTION_RESULT_FAILURE_BIT) == 0) {
    // m_type is left alone: the fallback record exists beside a real attachment, and
    // writeMasterData2 uses it just while m_type is NONE.
    m_fallbackWd.store(wd, std::memory_order_release);
  }
  return r;
}

MotionResult ObjSlave::removeKinMaster() {
  std::unique_lock<std::mutex> change(m_changeMutex);
  // This test only traces. A gantry or sync attachment is turned away below, since it sets neither
  // m_wd nor m_kinMaster.
  if (m_type.load() != KINEMATICS) {
    MOV_TRACE_ERR("Try to remove kin master, but master type is %d.", static_cast<int>(m_type.load()));
  }
  IObjMaster* master = m_kinMaster.load(std::memory_order_acquire);
  IObjMaster::SlaveWriteData* wd = m_wd.load(std::memory_order_acquire);
  if (wd == nullptr || m_rd[0].load(std::memory_order_acquire) == nullptr || master == nullptr) {
    return CPL_ERR_NO_MASTER;
  }
  {
    // The master clears the slot's record the cycle may be writing.
    const SlotChange gate(m_gates[0]);
    const MotionResult r = master->removeSlave(wd);
    if ((r & MOTION_RESULT_FAILURE_BIT) != 0) {
      // The pointers are still set at this point, so a refusal by the master leaves the slave
      // attached.
      return r;
    }
    m_wd.store(nullptr, std::memory_order_release);
    m_rd[0].store(nullptr, std::memory_order_release);
  }
  m_type = NONE;
  m_kinMaster.store(nullptr, std::memory_order_release);
  m_masterName.store(noName(), std::memory_order_release);
  change.unlock();
  return CPL_OK;
}

void ObjSlave::fillAxisMaster(std::uint32_t i, const ValuePtrs& values, const ErrLevel* level,
                              const std::string& name) {
  // Must be entered with m_changeMutex locked and returns with it unlocked. An entry that is
  // already attached keeps its pointers and name, and just the callback runs again.
  AxisMaster& m = m_axisMasters[i];
  if (!m.attached) {
    m.attached = true;
    m.level = level;
    {
      const SlotChange gate(m_gates[i]);
      m.data.masterState = level;
      for (std::uint32_t k = 0; k < 9; ++k) {
        m.data.values[k] = values[k];
      }
      // Published after the record is filled. The record is a member of the slave, so the pointer
      // stays good until removeAxisMaster clears it.
      m_rd[i].store(&m.data, std::memory_order_release);
    }
    const char* kept = internName(name);
    m.name.store(kept, std::memory_order_release);
    // getMasterName(0) reads m_masterName for all kinds of master, so the first axis master has to
    // be entered there too.
    if (i == 0) {
      m_masterName.store(kept, std::memory_order_release);
    }
  }
  m_changeMutex.unlock();
  if (m_onAttach) {
    m_onAttach();
  }
}

MotionResult ObjSlave::attachToGantryMaster(const double* pos, const double* vel, const double* acc,
                                            const ErrLevel* level, const std::string& masterName, bool assign) {
  std::unique_lock<std::mutex> change(m_changeMutex);
  if (m_type != NONE) {
    return CPL_ERR_TAKEN;
  }
  if (!assign) {
    return CPL_OK;
  }
  m_type = GANTRY;
  // fillAxisMaster lets go of the change lock before its callbacks.
  change.release();
  // The same three pointers fill all three groups, so readMasterData3 gives the same values for
  // each kind it is asked for.
  fillAxisMaster(0, {pos, vel, acc, pos, vel, acc, pos, vel, acc}, level, masterName);
  return CPL_OK;
}

std::uint32_t ObjSlave::lookupMaster(const std::string& name) const {
  // Returns the entry that holds the name or else the first free one. Entries fill from 0 and are
  // cleared together, so no gap can hide a match further on: with "X" at 0, "X" gives 0 again and
  // "Y" gives 1. A full table gives SLAVE_AXIS_MASTERS.
  for (std::uint32_t i = 0; i < SLAVE_AXIS_MASTERS; ++i) {
    const char* held = m_axisMasters[i].name.load(std::memory_order_acquire);
    if (!m_axisMasters[i].attached || (held != nullptr && name.compare(0, 15, held) == 0)) {
      return i;
    }
  }
  return SLAVE_AXIS_MASTERS;
}

MotionResult ObjSlave::attachSyncMaster(const ValuePtrs& values, const ErrLevel* level, const std::string& masterName,
                                        std::uint32_t& index, bool assign, bool onlyAsFirst) {
  // Set first, so the caller gets a defined index on the error and trial paths too.
  index = 0;
  std::unique_lock<std::mutex> change(m_changeMutex);
  if (onlyAsFirst && m_type != NONE) {
    return CPL_ERR_TAKEN;
  }
  if (!assign) {
    return CPL_OK;
  }
  // SYNC is let through, as further sync masters may join the first; the other two kinds tolerate
  // no second master.
  if (m_type == KINEMATICS || m_type == GANTRY) {
    return CPL_ERR_TAKEN;
  }
  const std::uint32_t i = lookupMaster(masterName);
  if (i >= SLAVE_AXIS_MASTERS) {
    return CPL_ERR_ALL_MASTERS_TAKEN;
  }
  m_type = SYNC;
  index = i;
  change.release();
  fillAxisMaster(i, values, level, masterName);
  return CPL_OK;
}

MotionResult ObjSlave::attachToSyncMaster3(const double* pos, const double* vel, const double* acc,
                                          const double* actPos, const double* actVel, const double* actAcc,
                                          const double* extPos, const double* extVel, const double* extAcc,
                                          const ErrLevel* level, const std::string& masterName, std::uint32_t& index,
                                          bool assign) {
  // This overload accepts further masters and reports the entry used, which the caller needs for
  // later reads.
  return attachSyncMaster({pos, vel, acc, actPos, actVel, actAcc, extPos, extVel, extAcc}, level, masterName, index,
                          assign, false);
}

MotionResult ObjSlave::attachToSyncMaster3(const double* pos, const double* vel, const double* acc,
                                          const double* actPos, const double* actVel, const double* actAcc,
                                          const double* extPos, const double* extVel, const double* extAcc,
                                          const ErrLevel* level, const std::string& masterName, bool assign) {
  // The index can be dropped: a master is accepted just as the first one, which lands in entry 0.
  std::uint32_t index = 0;
  return attachSyncMaster({pos, vel, acc, actPos, actVel, actAcc, extPos, extVel, extAcc}, level, masterName, index,
                          assign, true);
}

MotionResult ObjSlave::attachToSyncMaster(const double* pos, const double* vel, const double* acc,
                                          const ErrLevel* level, const std::string& masterName, std::uint32_t& index,
                                          bool assign) {
  return attachToSyncMaster3(pos, vel, acc, pos, vel, acc, pos, vel, acc, level, masterName, index, assign);
}

MotionResult ObjSlave::removeAxisMaster() {
  std::unique_lock<std::mutex> change(m_changeMutex);
  // Entry 0 is filled first and cleared with the rest, so it tells whether there is a master at
  // all.
  if (m_rd[0].load(std::memory_order_acquire) == nullptr) {
    return CPL_ERR_NO_MASTER;
  }
  m_type = NONE;
  m_kinMaster.store(nullptr, std::memory_order_release);
  m_masterName.store(noName(), std::memory_order_release);
  for (std::uint32_t i = 0; i < SLAVE_AXIS_MASTERS; ++i) {
    AxisMaster& m = m_axisMasters[i];
    {
      // A reader inside still sees the values it started with.
      const SlotChange gate(m_gates[i]);
      if (i == 0) {
        m_wd.store(nullptr, std::memory_order_release);
      }
      // The pointer goes before the record is wiped, both with the gate shut, so no reader can
      // pick up a half-cleared record.
      m_rd[i].store(nullptr, std::memory_order_release);
      m.data = IObjMaster::SlaveReadData{};
    }
    // A name pointer fetched earlier stays readable, because internName does not free its copies.
    m.name.store(nullptr, std::memory_order_release);
    m.level = nullptr;
    m.attached = false;
  }
  change.unlock();
  return CPL_OK;
}

MotionResult ObjSlave::removeGantryMaster() {
  if (m_type.load() != GANTRY) {
    MOV_TRACE_ERR("Try to remove gantry master, but master type is %d.", static_cast<int>(m_type.load()));
  }
  return removeAxisMaster();
}

MotionResult ObjSlave::removeSyncMaster() {
  if (m_type.load() != SYNC) {
    MOV_TRACE_ERR("Try to remove sync master, but master type is %d.", static_cast<int>(m_type.load()));
  }
  return removeAxisMaster();
}

const char* ObjSlave::getMasterName(std::uint32_t index) {
  if (m_type == NONE || index >= SLAVE_AXIS_MASTERS) {
    return nullptr;
  }
  if (index == 0) {
    return m_masterName.load(std::memory_order_acquire);
  }
  return m_axisMasters[index].name.load(std::memory_order_acquire);
}

MotionResult ObjSlave::writeMasterData(ErrLevel level, double actual, double ipo) const {
  // The reader has to live until set() is done: it makes removeKinMaster wait before the master
  // frees the slot. Gantry and sync masters have no write record, so they give CPL_ERR_NO_MASTER.
  const SlotReader slot(m_gates[0]);
  IObjMaster::SlaveWriteData* wd = slot.inside() ? m_wd.load(std::memory_order_acquire) : nullptr;
  if (wd == nullptr) {
    return CPL_ERR_NO_MASTER;
  }
  wd->set(level, actual, ipo);
  return CPL_OK;
}

MotionResult ObjSlave::writeMasterData2(ErrLevel level, double actual, double ipo,
                                        data::DriveSafetyOperationMode mode) const {
  if (m_type != NONE) {
    const SlotReader slot(m_gates[0]);
    IObjMaster::SlaveWriteData* wd = slot.inside() ? m_wd.load(std::memory_order_acquire) : nullptr;
    if (wd != nullptr) {
      wd->set(level, actual, ipo, mode);
    }
  } else if (IObjMaster::SlaveWriteData* fb = m_fallbackWd.load(std::memory_order_acquire); fb != nullptr) {
    // Without an attachment the level passed in is dropped and UNDEFINED is written; position
    // values and mode still go through. The result is CPL_OK even if there is no record to write
    // to.
    fb->set(ErrLevel::UNDEFINED, actual, ipo, mode);
  }
  return CPL_OK;
}

MotionResult ObjSlave::readMasterState(ErrLevel* level, std::uint32_t index) {
  if (index >= SLAVE_AXIS_MASTERS) {
    return CPL_ERR_NO_MASTER;
  }
  const SlotReader slot(m_gates[index]);
  const IObjMaster::SlaveReadData* rd = slot.inside() ? m_rd[index].load(std::memory_order_acquire) : nullptr;
  if (rd != nullptr) {
    // Checked after the master, so a null output without a master gives CPL_ERR_NO_MASTER.
    if (level == nullptr) {
      return CPL_ERR_NO_OUTPUT;
    }
    *level = rd->masterState != nullptr ? *rd->masterState : ErrLevel::UNDEFINED;
    return CPL_OK;
  }
  return CPL_ERR_NO_MASTER;
}

MotionResult ObjSlave::readMasterData3(IObjMaster::ValueType kind, double* pos, double* vel, double* acc,
                                       std::uint32_t index) const {
  if (index >= SLAVE_AXIS_MASTERS) {
    return CPL_ERR_NO_MASTER;
  }
  const SlotReader slot(m_gates[index]);
  const IObjMaster::SlaveReadData* rd = slot.inside() ? m_rd[index].load(std::memory_order_acquire) : nullptr;
  if (rd == nullptr) {
    return CPL_ERR_NO_MASTER;
  }
  if (pos == nullptr) {
    return CPL_ERR_NO_OUTPUT;
  }
  // The nine pointers form three groups of position, velocity and acceleration, starting at 0, 3
  // for ACTUAL and 6 for EXTRAPOLATED. The actual velocity is thus v[4]. Other kinds fall back to
  // the first group.
  const std::uint32_t base = kind == IObjMaster::ACTUAL ? 3 : (kind == IObjMaster::EXTRAPOLATED ? 6 : 0);
  const auto& v = rd->values;
  // A slot whose value pointers the master has not set yet reads 0.
  *pos = v[base] != nullptr ? *v[base] : 0.0;
  // Velocity and acceleration are optional outputs, while a null pos is refused above.
  if (vel != nullptr) {
    *vel = v[base + 1] != nullptr ? *v[base + 1] : 0.0;
  }
  if (acc != nullptr) {
    *acc = v[base + 2] != nullptr ? *v[base + 2] : 0.0;
  }
  return CPL_OK;
}

}  // namespace motion::core
