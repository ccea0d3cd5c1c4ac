/*
 * Holds the runtime data of an axis: counters, probe values, safety mode, real-time inputs, gantry
 * restore callbacks and the extreme values seen in motion. Counters and the mode are atomics with
 * relaxed order, while the callback list is guarded by its own mutex. The extreme values are
 * gathered by repeated calls that each fold the current interpolator sample into a stored record.
 */
#include "motion/core/data/axs_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "motion/core/debug_trace.h"

namespace motion::core::data {

namespace {

// Stored names keep 15 characters; comparing 16 would never find a longer
// name again and append it a second time.
bool sameName(const char* a, const char* b) { return std::strncmp(a, b, RESTORE_GANTRY_NAME_SIZE - 1) == 0; }

const char* safetyModeName(DriveSafetyOperationMode mode) {
  switch (mode) {
    case SOM_NORMAL_MODE: return "SOM_NORMAL_MODE";
    case SOM_SAFE_LIMITED_SPEED: return "SOM_SAFE_LIMITED_SPEED";
    case SOM_SAFE_HOLD: return "SOM_SAFE_HOLD";
  }
  return "UNDEFINED SAFETY OPERATION MODE";
}

}  // namespace

AxsData::AxsData(const std::atomic<ErrLevel>& errLevel)
    : m_velOverride(m_interruptActive, errLevel),
      m_probe1(std::make_unique<ProbeValue>()),
      m_probe2(std::make_unique<ProbeValue>()),
      m_encoderData(std::make_unique<AxsEncoderData>()) {}

AxsData::~AxsData() {
  m_encoderData.reset();
  m_extData.reset();
  m_probe2.reset();
  m_probe1.reset();
  m_rtInputsInt64.reset();
  m_rtInputsDouble.reset();
}

// Decrements without ever passing zero. A failed exchange reloads count, so the zero test is
// repeated on the fresh value; a plain fetch_sub at 0 would wrap the unsigned counter to its
// maximum.
void AxsData::removeSyncSlave() {
  std::uint32_t count = m_syncSlaves.load(std::memory_order_relaxed);
  while (count > 0 && !m_syncSlaves.compare_exchange_weak(count, count - 1, std::memory_order_relaxed)) {
  }
}

// Adds a callback or replaces the one stored under the same name, so a name occurs once in the
// list. A null name is treated as the empty name. Names that agree in their first 15 characters
// share one entry.
void AxsData::addRestoreGantrySlaveCallback(const char* name,
                                            const std::function<bool(IObjAxs*, const char*)>& callback) {
  const char* key = name != nullptr ? name : "";
  std::lock_guard<std::mutex> lock(m_restoreMutex);
  for (RestoreGantryElementT& e : m_restoreCallbacks) {
    if (sameName(e.name, key)) {
      e.callback = callback;
      return;
    }
  }
  RestoreGantryElementT element;
  std::strncpy(element.name, key, RESTORE_GANTRY_NAME_SIZE - 1);
  // strncpy writes no terminator when the source fills the copied length, so the last byte is set
  // here.
  element.name[RESTORE_GANTRY_NAME_SIZE - 1] = '\0';
  element.callback = callback;
  m_restoreCallbacks.push_back(std::move(element));
}

void AxsData::removeRestoreGantrySlaveCallback(const char* name) {
  const char* key = name != nullptr ? name : "";
  std::lock_guard<std::mutex> lock(m_restoreMutex);
  const auto it = std::find_if(m_restoreCallbacks.begin(), m_restoreCallbacks.end(),
                               [key](const RestoreGantryElementT& e) { return sameName(e.name, key); });
  if (it != m_restoreCallbacks.end()) {
    m_restoreCallbacks.erase(it);
  }
}

// Returns a copy, so the caller can run the callbacks without holding the mutex. A callback that
// adds or removes an entry would otherwise lock it a second time.
std::vector<RestoreGantryElementT> AxsData::getRestoreGantrySlaveCallbacks() const {
  std::lock_guard<std::mutex> lock(m_restoreMutex);
  return m_restoreCallbacks;
}

void AxsData::reserveMaxGantrySlaves(unsigned n) {
  std::lock_guard<std::mutex> lock(m_restoreMutex);
  m_restoreCallbacks.reserve(n);
}

// Counts invalid telegrams twice: as the current run, which a valid one ends, and as a total that
// is not reset here. The sequence invalid, invalid, valid, invalid adds 3 to the total and leaves
// the run at 1.
void AxsData::newATTelegram(bool valid) {
  if (valid) {
    m_currentAtErrors.store(0, std::memory_order_relaxed);
  } else {
    m_currentAtErrors.fetch_add(1, std::memory_order_relaxed);
    m_allAtErrors.fetch_add(1, std::memory_order_relaxed);
  }
}

int AxsData::probeIndexToArrayIndex(cmd::probe::ProbeIndex index) {
  switch (index) {
    case cmd::probe::probe1: return 0;
    case cmd::probe::probe2: return 1;
    default: return -1;
  }
}

IProbeValue* AxsData::getProbeValue(cmd::probe::ProbeIndex index) {
  switch (probeIndexToArrayIndex(index)) {
    case 0: return m_probe1.get();
    case 1: return m_probe2.get();
    default:
      MOV_TRACE_MSG("Invalid probe index given: %u", static_cast<unsigned>(index));
      return nullptr;
  }
}

const IProbeValue* AxsData::getProbeValue(cmd::probe::ProbeIndex index) const {
  return const_cast<AxsData*>(this)->getProbeValue(index);
}

DriveSafetyOperationMode AxsData::setDriveSLSOperationMode(DriveSafetyOperationMode mode) {
  const DriveSafetyOperationMode previous = m_safetyMode.load(std::memory_order_relaxed);
  if (previous != mode) {
    MOV_TRACE_MSG("Set drive safety operation mode to %s", safetyModeName(mode));
    m_safetyMode.store(mode, std::memory_order_relaxed);
  }
  return previous;
}

// This setter and the two below take ownership by moving out of the caller's pointer, which is
// empty afterwards. The object held before is destroyed, and passing an empty pointer just removes
// it.
void AxsData::setRTInputsDouble(std::unique_ptr<IRTInputs>& inputs) { m_rtInputsDouble = std::move(inputs); }
void AxsData::setRTInputsInt64(std::unique_ptr<IRTInputs>& inputs) { m_rtInputsInt64 = std::move(inputs); }
void AxsData::setExtData(std::unique_ptr<IExtData>& extData) { m_extData = std::move(extData); }

void AxsData::updateMaxLimitValues() {
  // One load for the whole update, so position, velocity, acceleration and torque come from the
  // same sample.
  const IpoAxsDataT ipo = m_ipo.load();
  m_maxValues.update([&ipo](AxsMaxValuesT& m) {
    cfg::AxsLimT& l = m.lim;
    if (!m.valid) {
      // The first sample sets both position limits. Starting from 0 would be wrong for an axis
      // that moves between 400 and 500, as its minimum would stay 0. The other values are
      // magnitudes, for which 0 is the right start.
      l.posMin = ipo.pos;
      l.posMax = ipo.pos;
      l.velPos = l.velNeg = l.acc = l.dec = l.jerkAcc = l.jerkDec = 0.0;
      l.trqPos = l.trqNeg = 0.0;
      m.valid = true;
    } else {
      l.posMin = std::min(l.posMin, ipo.pos);
      l.posMax = std::max(l.posMax, ipo.pos);
    }
    if (ipo.vel >= 0.0) {
      l.velPos = std::max(l.velPos, ipo.vel);
    } else {
      // Negative directions are stored as positive magnitudes: a velocity of -4 raises velNeg to 4
      // and leaves velPos alone.
      l.velNeg = std::max(l.velNeg, -ipo.vel);
    }
    // Whether the axis speeds up depends on the signs of both values, not on the acceleration
    // alone. With velocity -5 and acceleration -2 it speeds up and acc is raised to 2; with
    // velocity 5 and acceleration -2 it slows down and dec is raised. At standstill an
    // acceleration counts as speeding up.
    const bool accelerating = ipo.vel == 0.0 || std::signbit(ipo.acc) == std::signbit(ipo.vel);
    if (accelerating) {
      l.acc = std::max(l.acc, std::fabs(ipo.acc));
      l.jerkAcc = std::max(l.jerkAcc, std::fabs(ipo.jrk));
    } else {
      l.dec = std::max(l.dec, std::fabs(ipo.acc));
      l.jerkDec = std::max(l.jerkDec, std::fabs(ipo.jrk));
    }
    if (ipo.trq >= 0.0) {
      l.trqPos = std::max(l.trqPos, ipo.trq);
    } else {
      l.trqNeg = std::max(l.trqNeg, -ipo.trq);
    }
  });
}

}  // namespace motion::core::data
