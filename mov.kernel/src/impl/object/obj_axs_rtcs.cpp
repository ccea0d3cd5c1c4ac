// The cyclic status record of an axis: 46 packed little-endian bytes the
// real-time data manager copies into the cyclic status memory.

#include <bit>
#include <cmath>
#include <cstring>

#include "motion/core/cfg/rt/rt_cs_data.h"
#include "motion/core/obj_axs.h"
#include "motion/core/unit_helper.h"

namespace motion::core {

namespace {

// Copying through memcpy lets the target offset have no alignment for T and avoids type punning.
// On a big-endian host the bytes go out in reverse, so the 16-bit value 0x1234 ends up as 34 12 on
// either kind of host.
template <typename T>
void putLE(std::uint8_t* at, T value) {
  std::uint8_t raw[sizeof(T)];
  std::memcpy(raw, &value, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) {
    for (std::size_t i = 0; i < sizeof(T); ++i) at[i] = raw[sizeof(T) - 1 - i];
  } else {
    std::memcpy(at, raw, sizeof(T));
  }
}

// A window of -1 is not configured: the two values must then be equal.
// A difference equal to the window is inside.
bool withinWindow(double a, double b, double window) {
  // No number is in no window, and a comparison with it would raise the
  // invalid flag in the cycle.
  if (!std::isfinite(a) || !std::isfinite(b) || std::isnan(window)) return false;
  const double d = std::fabs(a - b);
  // -1.0 is compared exactly, as a marker and not as a width. Another negative window admits
  // nothing, because d is never below zero; a window of 0.5 with values 2.0 and 2.5 still counts
  // as inside.
  if (window == -1.0) {
    return d == 0.0;
  }
  return d <= window;
}

// When the conversion reports failure the SI value goes out unchanged; whatever the helper may
// have left in out is dropped.
double toUser(UnitObjType objType, UnitValueType type, const ObjUnitConfig& units, double value) {
  double out = value;
  return UnitHelper::convertFromSI(objType, type, value, units[static_cast<std::size_t>(type)], out) ? out : value;
}

}  // namespace

// The byte offsets are the layout the readers of the record rely on: three doubles at 0, 8 and 16,
// four bytes at 24, two at 28, then one-byte flags from 30 to 45. Moving or widening a field
// shifts what they see.
data::CSDataAxisValue ObjAxs::buildRTCSRecord() {
  data::CSDataAxisValue rec;
  std::uint8_t* b = rec.bytes;
  const data::ActualAxsDataT act = m_data.getActualData();
  const ObjUnitConfig units = m_cfg.getUnitCfg()->getCfg();
  const cfg::WindowsCyclicStatusData win = m_cfg.getWindowsForCyclicStatusDataCfg();
  const data::ActiveAxsCmdDataT cmdData = m_data.getActiveCmdData();
  const cfg::AxsPropertiesT props = m_cfg.getProperties();
  IAxisProfileAdapter* adapter = m_adapter.get();

  const UnitObjType objType = m_cfg.getAxisType() == cfg::AXS_TYPE_ROTATIONAL ? UNIT_OBJ_ROTATIONAL : UNIT_OBJ_LINEAR;
  putLE<double>(b + 0, toUser(objType, UnitValueType::POSITION, units, act.pos));
  putLE<double>(b + 8, toUser(objType, UnitValueType::VELOCITY, units, act.vel));
  putLE<double>(b + 16, toUser(objType, UnitValueType::TORQUE, units, act.trq));
  putLE<std::uint32_t>(b + 24, static_cast<std::uint32_t>(getStm()->getState()));
  putLE<std::uint16_t>(b + 28, adapter != nullptr ? adapter->getStatusWord() : std::uint16_t{0});
  b[30] = 1;
  b[31] = m_data.isHomed() ? 1 : 0;
  b[32] = withinWindow(act.vel, 0.0, win.standStill) ? 1 : 0;
  // Without an adapter, bytes 33, 34, 36 and 37 keep what a fresh record holds.
  if (adapter != nullptr) {
    const std::int32_t ready = adapter->getReadyToOperateMode();
    b[33] = (ready == 2 || ready == 3) ? 1 : 0;
    b[34] = adapter->getPowerMode() == 2 ? 1 : 0;
    b[36] = adapter->getDeviceHasWarning() ? 1 : 0;
    b[37] = adapter->deviceFollowsControlValues() ? 1 : 0;
  }
  b[35] = getErrLevel()->load() != ErrLevel::UNDEFINED ? 1 : 0;
  double target = m_data.getAbsTargetPos();
  // fmod keeps the sign of its first argument, hence the correction below: with a modulo value of
  // 360, a target of -10 stays -10 and becomes 350. A target that is not finite skips this, and
  // withinWindow then leaves the flag at 0.
  if (props.modulo && props.moduloValue > 0.0 && std::isfinite(target)) {
    target = std::fmod(target, props.moduloValue);
    if (target < 0.0) target += props.moduloValue;
  }
  b[38] = withinWindow(target - act.pos, 0.0, win.inPos) ? 1 : 0;
  b[39] = withinWindow(act.vel, cmdData.vel, win.inVel) ? 1 : 0;
  b[40] = withinWindow(act.trq, cmdData.trq, win.inTorque) ? 1 : 0;
  b[41] = m_data.getSyncMotionState() == 1 ? 1 : 0;
  b[42] = std::fabs(m_data.getOverrideValueUser()) <= 1e-10 ? 1 : 0;
  b[43] = m_data.getDriveSLSOperationMode() != 0 ? 1 : 0;
  const data::DriveTorqueVelocityLimitStatus tv = m_data.getTorqueVelocitylimitStatus();
  b[44] = tv == 1 ? 1 : 0;
  b[45] = tv == 2 ? 1 : 0;
  return rec;
}

// Either source is enough: the setting from the configuration or the one held in the data.
bool ObjAxs::getRTStateProviderEnabled() const {
  return m_cfg.getRTStateProviderEnabledRemanent() || m_data.getRTStateProviderEnabled();
}

// The copy flag is down while the record is rewritten and goes up once it is stored. After the
// provider is switched off, one more cycle publishes an empty record so that old values do not
// linger; from the next cycle on the early return leaves the flag down and the axis is not added
// to the copy vector.
void ObjAxs::collectRTCSData() {
  m_rtcsCopyEnabled.store(false, std::memory_order_relaxed);
  const bool enabled = getRTStateProviderEnabled();
  if (enabled) {
    m_data.setRTCSDataValue(buildRTCSRecord());
  } else if (!m_rtcsEnabledLastCycle) {
    return;
  } else {
    m_data.setRTCSDataValue(data::CSDataAxisValue{});
  }
  m_rtcsCopyEnabled.store(true, std::memory_order_relaxed);
  m_rtcsEnabledLastCycle = enabled;
  cfg::rt::RTCSData::addAxsObjToRTCSDataCopyVector(this);
}

}  // namespace motion::core
