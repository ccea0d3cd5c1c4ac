/*
 * Stores an axis's encoder, low-pass filter, belt and E-stop settings and checks new values before
 * they are kept. A setter returns false for a refused value and otherwise stores it and raises the
 * object's dirty flag. Single values sit in atomics, multi-field records go through load, store
 * and update, and the belt's coordinate system name has its own mutex, so readers and setters may
 * run on different threads. The belt part also asks the state machine and refuses real changes
 * while it is running. Assignment copies settings and dirty flag but leaves the target's own dia,
 * unit and state pointers in place.
 */
#include <cmath>

#include "motion/core/cfg/axs_cfg_parts.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/debug_trace.h"
#include "motion/core/motion_constants.h"
#include "motion/core/obj_helper.h"
#include "motion/core/state/i_state_machine.h"

namespace motion::core::cfg {

namespace nt = provider_new::node_tree;

// The result is never null, even for a value outside the cases, so it can go straight into a %s
// trace as getEstopType does. It points to string literals, so the caller must not free it.
const char* deviceErrTypeName(DeviceErrType type) {
  switch (type) {
    case NO_DEVICE_ERR_INFO: return "NO_DEVICE_ERR_INFO";
    case NO_ERR: return "NO_ERR";
    case DEVICE_LIGHT_ERR: return "DEVICE_LIGHT_ERR";
    case DEVICE_FIELDBUS_ERR: return "DEVICE_FIELDBUS_ERR";
    case DEVICE_CRITICAL_ERR: return "DEVICE_CRITICAL_ERR";
    case DEVICE_FATAL_ERR: return "DEVICE_FATAL_ERR";
    case DEVICE_NOT_DEFINED_ERR: return "DEVICE_NOT_DEFINED_ERR";
  }
  return "";
}

// ---- encoder

AxsEncoderCfg::AxsEncoderCfg(dia::IDia* dia, IObjUnitCfg* unitCfg, const SeqRecord<AxsPropertiesT>* properties)
    : m_dia(dia), m_unitCfg(unitCfg), m_properties(properties) {}

// Values are copied first and the dirty flag last, with release order, so a reader that sees the
// flag through an acquire load also sees the values stored before it. The properties pointer is
// not copied, so later feed constant checks still use the target's own axis type.
AxsEncoderCfg& AxsEncoderCfg::operator=(const AxsEncoderCfg& other) {
  if (this != &other) {
    m_encoder.store(other.m_encoder.load());
    m_cutoff.store(other.getCutoffFrequency(), std::memory_order_relaxed);
    m_filterType.store(other.gettFilterType(), std::memory_order_relaxed);
    m_dirty.store(other.getDirtyFlag(), std::memory_order_release);
  }
  return *this;
}

// Zero is refused before the record is touched, so the old value and the dirty flag stay as they
// were. The update edits one field and keeps the others.
bool AxsEncoderCfg::setOutRevLoadGear(std::uint32_t value) {
  if (value == 0) {
    return false;
  }
  m_encoder.update([value](AxsEncoderCfgT& r) { r.outRevLoadGear = value; });
  setDirty();
  return true;
}

bool AxsEncoderCfg::setInRevLoadGear(std::uint32_t value) {
  if (value == 0) {
    return false;
  }
  m_encoder.update([value](AxsEncoderCfgT& r) { r.inRevLoadGear = value; });
  setDirty();
  return true;
}

bool AxsEncoderCfg::setResolution(std::uint32_t value) {
  if (value == 0) {
    return false;
  }
  m_encoder.update([value](AxsEncoderCfgT& r) { r.resolution = value; });
  setDirty();
  return true;
}

// The axis type picks the check and is read anew on each call; a value already stored is not
// rechecked when the type changes later. Without properties the axis counts as linear. For
// example, -5.0 is stored on a linear axis, while another type has to pass the range 1e-10 to 1e9.
bool AxsEncoderCfg::setFeedConst(double value) {
  const bool linear = m_properties == nullptr || m_properties->load().type == AXS_TYPE_LINEAR;
  if (!linear && !ObjHelper::isParamRange(nt::AXS_CFG_ENCODER_FEED_CONST, value, 1e-10, 1e9, m_dia,
                                          ObjectType::Axis, UnitValueType::POSITION, m_unitCfg)) {
    return false;
  }
  // A linear axis takes the feed constant without a range; it still turns
  // encoder revolutions into positions there, so it must be a number.
  if (linear && !std::isfinite(value)) {
    return false;
  }
  m_encoder.update([value](AxsEncoderCfgT& r) { r.feedConst = value; });
  setDirty();
  return true;
}

// Each setter stands left of "&& ok", so one failure does not skip the next. With inRevLoadGear 0
// and the rest valid, the other three fields are stored and the result is false, so false does not
// mean that nothing changed.
bool AxsEncoderCfg::setAxsEncoderCfg(AxsEncoderCfgT cfg) {
  bool ok = setOutRevLoadGear(cfg.outRevLoadGear);
  ok = setInRevLoadGear(cfg.inRevLoadGear) && ok;
  ok = setResolution(cfg.resolution) && ok;
  ok = setFeedConst(cfg.feedConst) && ok;
  return ok;
}

bool AxsEncoderCfg::setFilterType(LowPassFilterType type) {
  m_filterType.store(type, std::memory_order_relaxed);
  setDirty();
  return true;
}

// The bound itself passes: 1e-6 is stored and 5e-7 is refused. std::isless is false for NaN, so
// NaN is left to the filter's start as well.
bool AxsEncoderCfg::setCutoffFrequency(double value) {
  // Only a frequency below the bound is refused; the filter's own start
  // refuses what it cannot run with, with its diagnosis.
  if (std::isless(value, 1e-6)) {
    return false;
  }
  m_cutoff.store(value, std::memory_order_relaxed);
  setDirty();
  return true;
}

// ---- filter

AxsFilterCfg::AxsFilterCfg(dia::IDia* dia, IObjUnitCfg* unitCfg, const SeqRecord<AxsPropertiesT>* properties)
    : m_dia(dia), m_unitCfg(unitCfg), m_properties(properties) {}

// The dirty flag must stay the last store, since its release order is what publishes the two
// relaxed stores before it.
AxsFilterCfg& AxsFilterCfg::operator=(const AxsFilterCfg& other) {
  if (this != &other) {
    m_cutoff.store(other.getCutoffFrequency(), std::memory_order_relaxed);
    m_filterType.store(other.getFilterType(), std::memory_order_relaxed);
    m_dirty.store(other.getDirtyFlag(), std::memory_order_release);
  }
  return *this;
}

// The type is stored without a check, so the result is true for whatever enumerator is passed.
bool AxsFilterCfg::setFilterType(LowPassFilterType type) {
  m_filterType.store(type, std::memory_order_relaxed);
  m_dirty.store(true, std::memory_order_release);
  return true;
}

bool AxsFilterCfg::setCutoffFrequency(double value) {
  // Only a frequency below the bound is refused; the filter's own start
  // refuses what it cannot run with, with its diagnosis.
  if (std::isless(value, 1e-6)) {
    return false;
  }
  m_cutoff.store(value, std::memory_order_relaxed);
  m_dirty.store(true, std::memory_order_release);
  return true;
}

// ---- belt

AxsBeltCfg::AxsBeltCfg(dia::IDia* dia, state::IStateMachine* stateMachine)
    : m_dia(dia), m_stateMachine(stateMachine) {}

AxsBeltCfg& AxsBeltCfg::operator=(const AxsBeltCfg& other) {
  if (this != &other) {
    m_isBeltAxis.store(other.getIsBeltAxis(), std::memory_order_relaxed);
    m_factor.store(other.getBeltValConversionFactor(), std::memory_order_relaxed);
    // The name is copied out under the other object's lock before this object's lock is taken. The
    // two locks are never held together, so two objects assigned to each other from two threads
    // cannot deadlock here.
    const std::string name = other.getCoordSysNameBeltDefault();
    {
      std::lock_guard<std::mutex> lock(m_nameMutex);
      m_coordSysName = name;
    }
    m_linUnit.store(other.getLinUnitPartOfBeltConversionFactor(), std::memory_order_relaxed);
    m_dirty.store(other.getDirtyFlag(), std::memory_order_release);
  }
  return *this;
}

// Without a state machine changes are allowed. Only STATE_RUNNING blocks them, and the refusal is
// traced here, so the setters need no message of their own.
bool AxsBeltCfg::isChangeCfgAllowed() const {
  if (m_stateMachine != nullptr && m_stateMachine->getState() == state::STATE_RUNNING) {
    MOV_TRACE_ERR("Belt axis configuration cannot be changed in running state");
    return false;
  }
  return true;
}

// The fields are read one after another, each through its own getter, so a setter on another
// thread can take effect between two of the reads.
AxsBeltCfgT AxsBeltCfg::getAxsBeltCfg() const {
  AxsBeltCfgT cfg;
  cfg.isBeltAxis = getIsBeltAxis();
  cfg.beltValConversionFactor = getBeltValConversionFactor();
  cfg.coordSysNameBeltDefault = getCoordSysNameBeltDefault();
  cfg.linUnitPartOfBeltConversionFactor = getLinUnitPartOfBeltConversionFactor();
  return cfg;
}

// Sending the value that is already stored succeeds even while running, so an unchanged
// configuration can be written again. Only a real change is refused.
bool AxsBeltCfg::setIsBeltAxis(bool value) {
  if (!isChangeCfgAllowed() && value != getIsBeltAxis()) {
    return false;
  }
  m_isBeltAxis.store(value, std::memory_order_relaxed);
  setDirty();
  return true;
}

// While running, a difference of up to 1e-6 counts as unchanged: with 2.0 stored, 2.0000005 is
// accepted and 2.1 is refused. The comparison is written as a negated "<=" so that NaN, which
// fails every comparison, counts as a change.
bool AxsBeltCfg::setBeltValConversionFactor(double value) {
  if (!isChangeCfgAllowed() && !(std::fabs(value - getBeltValConversionFactor()) <= 1e-6)) {
    return false;
  }
  // Belt values are this factor times the axis position in the cycle.
  if (!std::isfinite(value)) {
    return false;
  }
  m_factor.store(value, std::memory_order_relaxed);
  setDirty();
  return true;
}

std::string AxsBeltCfg::getCoordSysNameBeltDefault() const {
  std::lock_guard<std::mutex> lock(m_nameMutex);
  return m_coordSysName;
}

bool AxsBeltCfg::setCoordSysNameBeltDefault(const std::string& name) {
  if (!isChangeCfgAllowed() && name != getCoordSysNameBeltDefault()) {
    return false;
  }
  {
    // The lock is taken only after the comparison above, because getCoordSysNameBeltDefault locks
    // the same std::mutex and that mutex must not be locked twice by one thread.
    std::lock_guard<std::mutex> lock(m_nameMutex);
    m_coordSysName = name;
  }
  setDirty();
  return true;
}

bool AxsBeltCfg::setLinUnitPartOfBeltConversionFactor(const Unit& unit) {
  if (!isChangeCfgAllowed() && unit != getLinUnitPartOfBeltConversionFactor()) {
    return false;
  }
  m_linUnit.store(unit, std::memory_order_relaxed);
  setDirty();
  return true;
}

// ---- error handling

AxsErrHandleCfg::AxsErrHandleCfg(dia::IDia* dia, const SeqRecord<AxsLimT>* lim, IObjUnitCfg* unitCfg)
    : m_dia(dia), m_lim(lim), m_unitCfg(unitCfg) {
  // Every error type starts with E-stop type 0, for which getEstopLim returns the axis limits.
  for (auto& t : m_estopTypes) {
    t.store(0, std::memory_order_relaxed);
  }
}

AxsErrHandleCfg& AxsErrHandleCfg::operator=(const AxsErrHandleCfg& other) {
  if (this != &other) {
    for (int i = 0; i < ESTOP_KEYS; ++i) {
      m_estopTypes[i].store(other.m_estopTypes[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
    }
    m_reaction.store(other.getReactionDeviceNotFollowing(), std::memory_order_relaxed);
    m_userLim.store(other.getUserEstopLim());
    m_dirty.store(other.getDirtyFlag(), std::memory_order_release);
  }
  return *this;
}

// Maps the keys -1 to 4 onto the array positions 0 to 5, so key -1 lands on 0 and key 4 on 5. For
// other keys index is left untouched and must not be used.
bool AxsErrHandleCfg::keyIndex(DeviceErrType type, int& index) {
  const int key = static_cast<int>(type);
  if (key < -1 || key > 4) {
    return false;
  }
  index = key + 1;
  return true;
}

// The result 4 marks an unknown error type. setEstopType refuses values above 3, so 4 cannot come
// from a stored setting, and getEstopLim turns it into false through its default case.
AxsEstopType AxsErrHandleCfg::getEstopType(DeviceErrType type) const {
  int index = 0;
  if (!keyIndex(type, index)) {
    MOV_TRACE_ERR("Device error type of %s has not found.", deviceErrTypeName(type));
    return 4;
  }
  return m_estopTypes[index].load(std::memory_order_relaxed);
}

bool AxsErrHandleCfg::setEstopType(DeviceErrType type, AxsEstopType estop) {
  if (estop > 3) {
    MOV_TRACE_ERR("E-Stop type not defined.");
    return false;
  }
  int index = 0;
  if (!keyIndex(type, index)) {
    return false;
  }
  m_estopTypes[index].store(estop, std::memory_order_relaxed);
  setDirty();
  return true;
}

// E-stop type 1 uses the user limits; 0, 2 and 3 use the axis limits, with the jerk taken from the
// deceleration side. If no axis limits are attached, a default AxsLimT supplies the numbers. On
// false, lim is unchanged.
bool AxsErrHandleCfg::getEstopLim(DeviceErrType type, EStopLimT& lim) const {
  const AxsEstopType estop = getEstopType(type);
  switch (estop) {
    case 0:
    case 2:
    case 3: {
      const AxsLimT axsLim = m_lim != nullptr ? m_lim->load() : AxsLimT{};
      lim.dec = axsLim.dec;
      lim.jerk = axsLim.jerkDec;
      return true;
    }
    case 1:
      lim = m_userLim.load();
      return true;
    default:
      return false;
  }
}

// The lower limit is 1e-5, so a deceleration of zero is out of range, whereas the jerk range in
// setUserEstopJrk starts at 0.0.
bool AxsErrHandleCfg::setUserEstopDec(double value) {
  if (!ObjHelper::isParamRange(nt::AXS_CFG_LIM_DEC, value, 1e-5, 1e9, m_dia, ObjectType::Axis,
                               UnitValueType::ACCELERATION, m_unitCfg)) {
    return false;
  }
  m_userLim.update([value](EStopLimT& l) { l.dec = value; });
  setDirty();
  return true;
}

bool AxsErrHandleCfg::setUserEstopJrk(double value) {
  if (!ObjHelper::isParamRange(nt::AXS_CFG_LIM_JERKDEC, value, 0.0, 1e9, m_dia, ObjectType::Axis,
                               UnitValueType::JERK, m_unitCfg)) {
    return false;
  }
  m_userLim.update([value](EStopLimT& l) { l.jerk = value; });
  setDirty();
  return true;
}

// Both parts are tried, so a valid jerk is stored even when the deceleration was refused.
bool AxsErrHandleCfg::setUserEstopLim(const EStopLimT& lim) {
  bool ok = setUserEstopDec(lim.dec);
  ok = setUserEstopJrk(lim.jerk) && ok;
  return ok;
}

// Valid reactions are 1 to 4; 0 and 5 are traced and refused, and the previous reaction stays in
// force.
bool AxsErrHandleCfg::setReactionDeviceNotFollowing(ReactionDeviceNotFollowing reaction) {
  if (reaction < 1 || reaction > 4) {
    MOV_TRACE_ERR("Reaction not defined for case: axis device does not follow command values.");
    return false;
  }
  m_reaction.store(reaction, std::memory_order_relaxed);
  setDirty();
  return true;
}

}  // namespace motion::core::cfg
