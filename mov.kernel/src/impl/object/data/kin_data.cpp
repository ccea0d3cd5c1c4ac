/*
 * Holds the runtime data of a kinematics: the active joint transformations, brake limits, safety
 * mode, belt synchronisation data and the switches for safe-area checks. Single values are
 * atomics, while compound data is copied or swapped under a mutex of its own group. The safe-area
 * part keeps two name tables, one for configured names and one for further names, and looks in the
 * configured one first.
 */
#include "motion/core/data/kin_data.h"
#include "motion/core/data/kin_joint_trafo_data.h"

#include "motion/core/cfg/coord_systems.h"
#include "motion/core/debug_trace.h"

namespace motion::core::data {

namespace {
const char* safetyModeName(DriveSafetyOperationMode mode) {
  switch (mode) {
    case SOM_NORMAL_MODE: return "SOM_NORMAL_MODE";
    case SOM_SAFE_LIMITED_SPEED: return "SOM_SAFE_LIMITED_SPEED";
    case SOM_SAFE_HOLD: return "SOM_SAFE_HOLD";
  }
  return "UNDEFINED SAFETY OPERATION MODE";
}
}  // namespace

KinData::KinData(const std::atomic<ErrLevel>& errLevel)
    : m_velOverride(m_interruptActive, errLevel), m_jointTrafoData(std::make_unique<KinJointTrafoData>()) {
  resetAllIVAJBrakeLimits();
}

KinData::~KinData() = default;

void KinData::setInterruptActive(bool v) {
  MOV_TRACE_MSG("Set interrupt flag to %s", v ? "TRUE" : "FALSE");
  m_interruptActive.store(v, std::memory_order_relaxed);
}

ActiveJointTrafoDataT KinData::getActiveJointTrafoData() const {
  std::lock_guard<std::mutex> lock(m_trafoMutex);
  return m_activeJointTrafo;
}

// Installs trafo at the given point of work and returns the one that was there. An index of 3 or
// more changes nothing and hands the argument back. As the old pointer goes to the caller, the
// lock covers only the swap and not the destruction of a transformation.
std::shared_ptr<joint_trafo::IJointTrafo> KinData::swapActiveJointTrafo(
    std::uint32_t pointOfWork, std::shared_ptr<joint_trafo::IJointTrafo> trafo) {
  if (pointOfWork >= 3) {
    return trafo;
  }
  std::lock_guard<std::mutex> lock(m_trafoMutex);
  m_activeJointTrafo.trafo[pointOfWork].swap(trafo);
  return trafo;
}

ipo::IVAJBrakeLimit KinData::getIVAJBrakeLimit(ipo::IVAJBrakeLimitSelector selector) const {
  switch (static_cast<std::uint32_t>(selector)) {
    case 0:
    case 1:
      return m_brakeLimits[selector].load(std::memory_order_relaxed);
    // Selector 2 is a combined view with no slot of its own: slot 0 wins unless it is DONT_BRAKE,
    // and then slot 1 decides. If slot 0 is DONT_BRAKE and slot 1 holds limit L, the result is L.
    case 2: {
      const ipo::IVAJBrakeLimit abort = m_brakeLimits[0].load(std::memory_order_relaxed);
      return abort != ipo::DONT_BRAKE ? abort : m_brakeLimits[1].load(std::memory_order_relaxed);
    }
    default:
      // COUNT marks an unknown selector, as the setter accepts no selector above 1 and would
      // ignore it too.
      return ipo::COUNT;
  }
}

void KinData::setIVAJBrakeLimit(ipo::IVAJBrakeLimitSelector selector, ipo::IVAJBrakeLimit limit) {
  // Only slots 0 and 1 can be written; the combined selector 2 is read-only. Values out of range
  // are ignored without a trace, so the caller gets no sign of it.
  if (static_cast<std::uint32_t>(limit) > 3 || static_cast<std::uint32_t>(selector) > 1) {
    return;
  }
  m_brakeLimits[selector].store(limit, std::memory_order_relaxed);
}

void KinData::resetAllIVAJBrakeLimits() {
  m_brakeLimits[0].store(ipo::DONT_BRAKE, std::memory_order_relaxed);
  m_brakeLimits[1].store(ipo::DONT_BRAKE, std::memory_order_relaxed);
}

DriveSafetyOperationMode KinData::setDriveSLSOperationMode(DriveSafetyOperationMode mode) {
  const DriveSafetyOperationMode previous = m_safetyMode.load(std::memory_order_relaxed);
  if (previous != mode) {
    MOV_TRACE_MSG("Set safety opertation mode to %s", safetyModeName(mode));
    m_safetyMode.store(mode, std::memory_order_relaxed);
  }
  return previous;
}

void KinData::setBeltSyncData(const BeltSyncData& v) {
  std::lock_guard<std::mutex> lock(m_beltMutex);
  m_beltSyncData = v;
}

// Despite its name this returns a copy made under the lock, so later changes do not show up in it.
const BeltSyncData KinData::getBeltSyncDataRef() {
  std::lock_guard<std::mutex> lock(m_beltMutex);
  return m_beltSyncData;
}

BeltSyncData KinData::getBeltSyncData() const {
  std::lock_guard<std::mutex> lock(m_beltMutex);
  return m_beltSyncData;
}

void KinData::resetBeltSyncData() {
  std::lock_guard<std::mutex> lock(m_beltMutex);
  m_beltSyncData.state = 0;
  m_beltSyncData.errorState = 0;
  m_beltSyncData.name.clear();
  m_beltSyncData.values[0] = 0;
  m_beltSyncData.values[2] = 0;
  m_beltSyncData.value = 0.0;
}

// ---- safe-area data

bool KinSafeAreaData::setSafeCheckEnabled(const std::string& name, bool enabled, const cfg::ISafeZones* zones) {
  {
    // The lock lives only in this inner block, so that it is released before the zone table is
    // asked.
    std::lock_guard<InheritMutex> lock(m_mutex);
    const auto it = m_configured.find(name);
    if (it != m_configured.end()) {
      it->second.store(enabled, std::memory_order_relaxed);
      return true;
    }
  }
  // The zone table takes its own lock; ask it outside ours.
  if (zones != nullptr && zones->getSafeZoneType(name) == cfg::SafeZoneType::UNDEF) {
    // A name unknown to the zone table is refused and leaves no entry behind. Without a zone table
    // this test is skipped and the name is accepted.
    return false;
  }
  std::lock_guard<InheritMutex> lock(m_mutex);
  m_further[name].store(enabled, std::memory_order_relaxed);
  return true;
}

// Returns the flag itself, so the caller can poll it without a lock or a name lookup. An unknown
// or null name gets an entry that starts enabled; setSafeCheckEnabled later writes to that same
// flag as long as the name is not a configured one.
const std::atomic<bool>* KinSafeAreaData::getSafeCheckEnabledRef(const char* name) {
  const std::string key = name != nullptr ? name : "";
  std::lock_guard<InheritMutex> lock(m_mutex);
  const auto it = m_configured.find(key);
  if (it != m_configured.end()) {
    return &it->second;
  }
  const auto further = m_further.find(key);
  if (further != m_further.end()) {
    return &further->second;
  }
  std::atomic<bool>& flag = m_further[key];
  flag.store(true, std::memory_order_relaxed);
  return &flag;
}

void KinSafeAreaData::initEnabledState(const std::vector<std::string>& names, bool clear) {
  std::lock_guard<InheritMutex> lock(m_mutex);
  if (clear) {
    m_configured.clear();
  }
  for (const std::string& name : names) {
    // Also switches a name that is already present back to enabled, whether or not the table was
    // cleared.
    m_configured[name].store(true, std::memory_order_relaxed);
  }
}

void KinSafeAreaData::reset() {
  m_checkSize.store(0.0, std::memory_order_relaxed);
  std::lock_guard<InheritMutex> lock(m_mutex);
  // The flags are set in place and the entries kept, so pointers handed out by
  // getSafeCheckEnabledRef stay valid and see the change.
  for (auto& [name, flag] : m_configured) flag.store(true, std::memory_order_relaxed);
  for (auto& [name, flag] : m_further) flag.store(true, std::memory_order_relaxed);
}

}  // namespace motion::core::data
