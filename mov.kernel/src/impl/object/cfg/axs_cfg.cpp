/*
 * Holds the configuration of an axis: limits, units, gantry flags, modulo, status windows and
 * parts for encoder, belt, filter and error handling. A setter checks its value where a range
 * applies, replaces it in an atomic or a record stored as a whole, and marks the configuration
 * dirty where the change is tracked. Two values are derived: the effective jerks from the
 * configured ones, and the emergency stop deceleration from velocity, deceleration and jerk
 * limits. Both must be recalculated when their inputs change. Changing the axis type converts the
 * stored values to the new units, and copyDataToCfg() carries the state over to another object.
 */
#include "motion/core/cfg/axs_cfg.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "motion/core/cfg/i_ext_cfg.h"
#include "motion/core/motion_constants.h"
#include "motion/core/obj_helper.h"
#include "motion/core/state/i_state_machine.h"
#include "motion/core/unit_helper.h"

namespace motion::core::cfg {

namespace nt = provider_new::node_tree;

namespace {
// Used as a symmetric bound: a rotational axis accepts positions from -360000 to 360000, a linear
// one from -1000 to 1000.
constexpr double POS_RANGE_ROTATIONAL = 360000.0;
constexpr double POS_RANGE_LINEAR = 1000.0;
constexpr double JERK_UNLIMITED_PARTNER = 100000.0;

double rangeFor(AxsType type) { return type == AXS_TYPE_ROTATIONAL ? POS_RANGE_ROTATIONAL : POS_RANGE_LINEAR; }

// The effective jerks from the configured ones: a zero beside a limited
// partner becomes a large finite value, two zeros mean no jerk limit.
void applyJerkRule(AxsLimT& l, double jerkAcc, double jerkDec) {
  // For example, 0 and 500 give effective jerks of 100000 and 500, while 0 and 0 stay 0 and 0. A
  // negative input matches no branch and leaves the effective values as they were.
  if ((jerkAcc == 0.0 && jerkDec == 0.0) || (jerkAcc > 0.0 && jerkDec > 0.0)) {
    l.jerkAcc = jerkAcc;
    l.jerkDec = jerkDec;
  } else if (jerkDec == 0.0 && jerkAcc > 0.0) {
    l.jerkAcc = jerkAcc;
    l.jerkDec = JERK_UNLIMITED_PARTNER;
  } else if (jerkAcc == 0.0 && jerkDec > 0.0) {
    l.jerkDec = jerkDec;
    l.jerkAcc = JERK_UNLIMITED_PARTNER;
  }
}

// Copies the items as raw 64-bit values, whatever type each one has. The flag is handled after the
// loop, so a clean source leaves a clean target whatever the writes did to the flag.
template <typename Items, typename Enum>
void copyFlatItems(Items& to, const Items& from) {
  for (std::uint32_t i = 0; i < FlatItemsCount<Enum>::value; ++i) {
    to.setItem(static_cast<Enum>(i), from.template getItem<std::uint64_t>(static_cast<Enum>(i)));
  }
  if (!from.getDirtyFlag()) {
    to.clearDirtyFlag();
  }
}
}  // namespace

// The error handling, encoder and filter parts receive pointers to members of this object, so the
// object must stay at its address while they are in use. The last step makes the stop deceleration
// match the initial limits before anyone reads it.
AxsCfg::AxsCfg(dia::IDia* dia, state::IStateMachine* stateMachine)
    : m_dia(dia),
      m_rtData(std::make_unique<rt::RTData<IObj>>()),
      m_unitCfg(dia, UNIT_OBJ_LINEAR, ObjectType::Axis),
      m_stateMachine(stateMachine),
      m_errHandleCfg(dia, &m_lim, &m_unitCfg),
      m_encoderCfg(dia, &m_unitCfg, &m_properties),
      m_beltCfg(std::make_unique<AxsBeltCfg>(dia, stateMachine)),
      m_filterCfg(std::make_unique<AxsFilterCfg>(dia, &m_unitCfg, &m_properties)) {
  determineDecEStop();
}

AxsCfg::~AxsCfg() = default;

bool AxsCfg::getDirtyFlag() const {
  // The extension is asked first, whatever the other flags say.
  const bool ext = m_extCfg != nullptr && m_extCfg->getDirtyFlag();
  return ext || m_dirty.load(std::memory_order_acquire) || m_unitCfg.getDirtyFlag() || m_flatItems.getDirtyFlag() ||
         m_errHandleCfg.getDirtyFlag();
}

void AxsCfg::clearDirtyFlag() {
  m_dirty.store(false, std::memory_order_release);
  m_unitCfg.clearDirtyFlag();
  m_flatItems.clearDirtyFlag();
  m_errHandleCfg.clearDirtyFlag();
  if (m_extCfg != nullptr) {
    m_extCfg->clearDirtyFlag();
  }
}

// Depends on the current axis type, so 2000 is refused as a position limit on a linear axis and
// accepted on a rotational one.
double AxsCfg::posRange() const { return rangeFor(getAxisType()); }

// Common path of the single limit setters; the member pointer selects the field. A refused value
// changes nothing and does not set the dirty flag. The setter itself must recalculate what depends
// on the field.
bool AxsCfg::setLimValue(double AxsLimT::*field, const char* name, double value, double min, double max,
                         UnitValueType valueType) {
  if (!ObjHelper::isParamRange(name, value, min, max, m_dia, ObjectType::Axis, valueType, &m_unitCfg)) {
    return false;
  }
  m_lim.update([field, value](AxsLimT& l) { l.*field = value; });
  setDirty();
  return true;
}

bool AxsCfg::setLimPosMin(double value) {
  const double r = posRange();
  return setLimValue(&AxsLimT::posMin, nt::AXS_CFG_LIM_POSMIN, value, -r, r, UnitValueType::POSITION);
}

bool AxsCfg::setLimPosMax(double value) {
  const double r = posRange();
  return setLimValue(&AxsLimT::posMax, nt::AXS_CFG_LIM_POSMAX, value, -r, r, UnitValueType::POSITION);
}

bool AxsCfg::setLimVelPos(double value) {
  if (!setLimValue(&AxsLimT::velPos, nt::AXS_CFG_LIM_VELPOS, value, 1e-6, 1e9, UnitValueType::VELOCITY)) {
    return false;
  }
  // The stop deceleration uses the larger of the two velocity limits, so either setter can change
  // it.
  determineDecEStop();
  return true;
}

bool AxsCfg::setLimVelNeg(double value) {
  if (!setLimValue(&AxsLimT::velNeg, nt::AXS_CFG_LIM_VELNEG, value, 1e-6, 1e9, UnitValueType::VELOCITY)) {
    return false;
  }
  determineDecEStop();
  return true;
}

bool AxsCfg::setLimAcc(double value) {
  if (!setLimValue(&AxsLimT::acc, nt::AXS_CFG_LIM_ACC, value, 1e-5, 1e9, UnitValueType::ACCELERATION)) {
    return false;
  }
  determineDecEStop();
  return true;
}

bool AxsCfg::setLimDec(double value) {
  if (!setLimValue(&AxsLimT::dec, nt::AXS_CFG_LIM_DEC, value, 1e-5, 1e9, UnitValueType::ACCELERATION)) {
    return false;
  }
  determineDecEStop();
  return true;
}

bool AxsCfg::setLimJerkAcc(double value) {
  if (!setLimValue(&AxsLimT::jerkAccCfg, nt::AXS_CFG_LIM_JERKACC, value, 0.0, 1e9, UnitValueType::JERK)) {
    return false;
  }
  // The partner is read from its configured value, not from the effective one, which may be the
  // 100000 substitute. With 500 and 0 configured the effective pair is 500 and 100000; setting the
  // 500 to 0 must then give 0 and 0, no limit, and not treat the substitute as a real limit.
  checkAndSetLimJerk(value, getLimJerkDecCfg());
  determineDecEStop();
  return true;
}

bool AxsCfg::setLimJerkDec(double value) {
  if (!setLimValue(&AxsLimT::jerkDecCfg, nt::AXS_CFG_LIM_JERKDEC, value, 0.0, 1e9, UnitValueType::JERK)) {
    return false;
  }
  checkAndSetLimJerk(getLimJerkAccCfg(), value);
  determineDecEStop();
  return true;
}

// Torque limits do not enter the stop deceleration, so nothing is recalculated.
bool AxsCfg::setLimTrqPos(double value) {
  return setLimValue(&AxsLimT::trqPos, nt::AXS_CFG_LIM_TRQPOS, value, 0.0, 1e9, UnitValueType::TORQUE);
}

bool AxsCfg::setLimTrqNeg(double value) {
  return setLimValue(&AxsLimT::trqNeg, nt::AXS_CFG_LIM_TRQNEG, value, 0.0, 1e9, UnitValueType::TORQUE);
}

bool AxsCfg::setLim(const AxsLimT& lim) {
  // Every value is checked first (each refusal reported as by its own
  // setter); the values taken then go in as one record, so the cycle reads
  // either the old limits or the new ones, never a mix.
  struct Field {
    double AxsLimT::*to;
    const char* name;
    double value;
    double min;
    double max;
    UnitValueType type;
  };
  const double r = posRange();
  // The order matters: the jerk entries must stay at index 6 and 7, which are tested below. They
  // take the caller's jerkAcc and jerkDec as configured values; the jerkAccCfg and jerkDecCfg of
  // the argument are not read.
  const Field fields[] = {
      {&AxsLimT::posMin, nt::AXS_CFG_LIM_POSMIN, lim.posMin, -r, r, UnitValueType::POSITION},
      {&AxsLimT::posMax, nt::AXS_CFG_LIM_POSMAX, lim.posMax, -r, r, UnitValueType::POSITION},
      {&AxsLimT::velPos, nt::AXS_CFG_LIM_VELPOS, lim.velPos, 1e-6, 1e9, UnitValueType::VELOCITY},
      {&AxsLimT::velNeg, nt::AXS_CFG_LIM_VELNEG, lim.velNeg, 1e-6, 1e9, UnitValueType::VELOCITY},
      {&AxsLimT::acc, nt::AXS_CFG_LIM_ACC, lim.acc, 1e-5, 1e9, UnitValueType::ACCELERATION},
      {&AxsLimT::dec, nt::AXS_CFG_LIM_DEC, lim.dec, 1e-5, 1e9, UnitValueType::ACCELERATION},
      {&AxsLimT::jerkAccCfg, nt::AXS_CFG_LIM_JERKACC, lim.jerkAcc, 0.0, 1e9, UnitValueType::JERK},
      {&AxsLimT::jerkDecCfg, nt::AXS_CFG_LIM_JERKDEC, lim.jerkDec, 0.0, 1e9, UnitValueType::JERK},
      {&AxsLimT::trqPos, nt::AXS_CFG_LIM_TRQPOS, lim.trqPos, 0.0, 1e9, UnitValueType::TORQUE},
      {&AxsLimT::trqNeg, nt::AXS_CFG_LIM_TRQNEG, lim.trqNeg, 0.0, 1e9, UnitValueType::TORQUE},
  };
  constexpr std::size_t COUNT = sizeof(fields) / sizeof(fields[0]);
  bool taken[COUNT];
  bool ok = true;
  bool any = false;
  for (std::size_t i = 0; i < COUNT; ++i) {
    const Field& f = fields[i];
    // The check runs before the results are combined, so one refused value does not keep the later
    // ones from being checked and reported.
    taken[i] = ObjHelper::isParamRange(f.name, f.value, f.min, f.max, m_dia, ObjectType::Axis, f.type, &m_unitCfg);
    ok = ok && taken[i];
    any = any || taken[i];
  }
  // With no value accepted, the limits and the dirty flag stay as they were.
  if (!any) {
    return false;
  }
  const bool jerk = taken[6] || taken[7];
  m_lim.update([&](AxsLimT& l) {
    for (std::size_t i = 0; i < COUNT; ++i) {
      if (taken[i]) l.*fields[i].to = fields[i].value;
    }
    // Runs after the copy loop, so if only one jerk was accepted, the rule combines it with the
    // configured partner already stored.
    if (jerk) applyJerkRule(l, l.jerkAccCfg, l.jerkDecCfg);
  });
  setDirty();
  determineDecEStop();
  // False means at least one value was refused; the accepted ones are in force all the same.
  return ok;
}

// Changes only the effective jerks. The configured ones stay, so they can serve as input again
// when the partner changes.
void AxsCfg::checkAndSetLimJerk(double jerkAcc, double jerkDec) {
  m_lim.update([jerkAcc, jerkDec](AxsLimT& l) { applyJerkRule(l, jerkAcc, jerkDec); });
  determineDecEStop();
}

// Estimates a deceleration from the higher velocity limit v, the limit d and the effective jerk j.
// For v 100, d 1000 and j 100000, s is 100 - 5 = 95, and e is 95 * 95 * 1000 / 10000 + 1000 =
// 1902.5, which is stored. With j 0, meaning no jerk limit, s equals v and the result is 2 * d.
void AxsCfg::determineDecEStop() {
  const AxsLimT l = m_lim.load();
  const double v = std::max(l.velPos, l.velNeg);
  const double d = l.dec;
  const double j = l.jerkDec;
  double s = j > 0.0 ? v - d * d / j * 0.5 : v;
  const double h = v * 0.5;
  double a = d;
  // True when d is larger than sqrt(j * v), so the jerk is too low for d to be reached. The
  // reachable peak replaces it: v 100, d 1000 and j 1000 give s = -400, so a becomes about 316 and
  // s becomes 50.
  if (h > s) {
    a = std::sqrt(j * v);
    s = h;
  }
  // The test prevents a division by zero when both velocity limits are 0.
  const double e = v > 0.0 ? s * s * a / (v * v) + a : a;
  // The configured deceleration is the lower bound. In the low jerk example e is only about 395,
  // so 1000 is stored.
  m_decEStop.store(std::max(d, e), std::memory_order_relaxed);
}

AxsGantryT AxsCfg::getGantry() const {
  return AxsGantryT{getGantryMember(), getIndepMoveAllowed(), getMultiBrakeDynEnabled()};
}

bool AxsCfg::setGantryMember(bool value) {
  m_gantryMember.store(value, std::memory_order_relaxed);
  setDirty();
  return true;
}

bool AxsCfg::setIndepMoveAllowed(bool value) {
  m_indepMoveAllowed.store(value, std::memory_order_relaxed);
  return true;
}

bool AxsCfg::setMulitBrakeDynEnabled(bool value) {
  m_multiBrakeDyn.store(value, std::memory_order_relaxed);
  setDirty();
  return true;
}

bool AxsCfg::setGantry(const AxsGantryT& gantry) {
  setGantryMember(gantry.member);
  setIndepMoveAllowed(gantry.indepMoveAllowed);
  setMulitBrakeDynEnabled(gantry.multiBrakeDynEnabled);
  return true;
}

// Returns a copy made under the lock, because another thread may be assigning the string at the
// same time.
std::string AxsCfg::getAxisProfileName() const {
  std::lock_guard<std::mutex> lock(m_profileMutex);
  return m_axisProfileName;
}

bool AxsCfg::setAxisProfileName(const std::string& name) {
  {
    std::lock_guard<std::mutex> lock(m_profileMutex);
    m_axisProfileName = name;
  }
  setDirty();
  return true;
}

// Setting the present type again succeeds even while running; a real change is refused in that
// state. Without a state machine there is no such restriction.
bool AxsCfg::setAxisType(AxsType type) {
  if (type == getAxisType()) {
    return true;
  }
  if (m_stateMachine != nullptr && m_stateMachine->getState() == state::STATE_RUNNING) {
    return false;
  }
  // Must be taken before init() replaces the units, as the conversion factors come from comparing
  // the old and the new configuration.
  const ObjUnitConfig before = m_unitCfg.getCfg();
  m_properties.update([type](AxsPropertiesT& p) { p.type = type; });
  m_unitCfg.init(type == AXS_TYPE_ROTATIONAL ? UNIT_OBJ_ROTATIONAL : UNIT_OBJ_LINEAR);
  UnitChangeFactors f{};
  UnitHelper::getObjUnitConfigChangeFactor(before, m_unitCfg.getCfg(), f);
  const double pos = f[static_cast<std::uint32_t>(UnitValueType::POSITION)];
  const double vel = f[static_cast<std::uint32_t>(UnitValueType::VELOCITY)];
  const double acc = f[static_cast<std::uint32_t>(UnitValueType::ACCELERATION)];
  const double jrk = f[static_cast<std::uint32_t>(UnitValueType::JERK)];
  const double r = rangeFor(type);
  // Done in one update, so a reader does not see old and new units mixed within the limits.
  // Positions are also clamped to the range of the new type: a posMax of 500 with a factor of 1000
  // would become 500000 and end at 360000 on a rotational axis.
  m_lim.update([&](AxsLimT& l) {
    l.posMin = std::clamp(l.posMin * pos, -r, r);
    l.posMax = std::clamp(l.posMax * pos, -r, r);
    l.velPos *= vel;
    l.velNeg *= vel;
    l.acc *= acc;
    l.dec *= acc;
    l.jerkAcc *= jrk;
    l.jerkDec *= jrk;
  });
  // The modulo value is a position and scales like one. The belt factor is divided by the same
  // number, so its product with a converted position stays the same.
  m_properties.update([pos](AxsPropertiesT& p) { p.moduloValue *= pos; });
  // Unit factors are never 0: a unit outside the table gives 1.
  m_beltCfg->setBeltValConversionFactor(m_beltCfg->getBeltValConversionFactor() / pos);
  determineDecEStop();
  setDirty();
  return true;
}

bool AxsCfg::setAxisModulo(bool value) {
  m_properties.update([value](AxsPropertiesT& p) { p.modulo = value; });
  setDirty();
  return true;
}

// The lower bound keeps zero and negative modulo values out, even when modulo is switched off.
bool AxsCfg::setAxisModuloValue(double value) {
  if (!ObjHelper::isParamRange(nt::AXS_CFG_PROPERTIES_MODULO_VALUE, value, 1e-10, 1e9, m_dia, ObjectType::Axis,
                               UnitValueType::POSITION, &m_unitCfg)) {
    return false;
  }
  m_properties.update([value](AxsPropertiesT& p) { p.moduloValue = value; });
  setDirty();
  return true;
}

bool AxsCfg::setProperties(const AxsPropertiesT& properties) {
  // The type goes first because changing it rescales the stored modulo value; set earlier, the new
  // value would be converted once more. It is also checked in the units of the new type this way.
  bool ok = setAxisType(properties.type);
  // The call stands left of the &&, so it still runs after a refused type. A false result can
  // therefore come with some properties changed.
  ok = setAxisModulo(properties.modulo) && ok;
  ok = setAxisModuloValue(properties.moduloValue) && ok;
  return ok;
}

std::unique_ptr<IAxsCfg> AxsCfg::createDeepCopy() const {
  // No memory for the copy or any of its parts: no copy; a partly made one
  // goes with the unique_ptr.
  try {
    // The copy is a separate object but uses the same diagnosis object and state machine, which
    // must outlive it too.
    auto copy = std::make_unique<AxsCfg>(m_dia, m_stateMachine);
    // The copy only reads its source.
    copy->copyDataToCfg(const_cast<AxsCfg*>(this));
    return copy;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Replaces the four windows together. The setters below change one window and keep the others.
void AxsCfg::setWindowsForCyclicStatusDataCfg(const WindowsCyclicStatusData& windows) {
  m_windows.store(windows);
  setDirty();
}

bool AxsCfg::setWindowStandStillForCSDCfg(const double& value) {
  const double v = value;
  m_windows.update([v](WindowsCyclicStatusData& w) { w.standStill = v; });
  setDirty();
  return true;
}

bool AxsCfg::setWindowInVelForCSDCfg(const double& value) {
  const double v = value;
  m_windows.update([v](WindowsCyclicStatusData& w) { w.inVel = v; });
  setDirty();
  return true;
}

bool AxsCfg::setWindowInPosForCSDCfg(const double& value) {
  const double v = value;
  m_windows.update([v](WindowsCyclicStatusData& w) { w.inPos = v; });
  setDirty();
  return true;
}

bool AxsCfg::setWindowInTorqueForCSDCfg(const double& value) {
  const double v = value;
  m_windows.update([v](WindowsCyclicStatusData& w) { w.inTorque = v; });
  setDirty();
  return true;
}

bool AxsCfg::setRTStateProviderEnabledRemanent(bool value) {
  m_rtStateRemanent.store(value, std::memory_order_relaxed);
  setDirty();
  return true;
}

bool AxsCfg::setLimVelForDriveSLS(double value) {
  if (!ObjHelper::isParamRange(nt::AXS_CFG_FUNCTIONS_DRIVE_SLS_VEL_LIMIT, value, 1e-9, 1e9, m_dia, ObjectType::Axis,
                               UnitValueType::VELOCITY, &m_unitCfg)) {
    return false;
  }
  // exchange() returns the previous value, so writing the same limit again does not make the
  // configuration dirty.
  if (m_slsVel.exchange(value, std::memory_order_relaxed) != value) {
    setDirty();
  }
  return true;
}

bool AxsCfg::setEnabledForAdaptToDriveSLS(bool value) {
  if (m_adaptSls.exchange(value, std::memory_order_relaxed) != value) {
    setDirty();
  }
  return true;
}

// Marks the configuration dirty on each call, even if the value stays the same, unlike the two
// setters above.
bool AxsCfg::setEnabledForMaxValueMonitoring(bool value) {
  m_maxValMon.store(value, std::memory_order_relaxed);
  setDirty();
  return true;
}

// Takes ownership: the caller's pointer is empty afterwards, and an extension held before is
// destroyed. An empty pointer removes the extension.
void AxsCfg::setExtCfg(std::unique_ptr<IExtCfg>& extCfg) { m_extCfg = std::move(extCfg); }

// Overwrites the values of this object but keeps its own run-time data, diagnosis object and state
// machine. Null or the object itself as source is ignored.
void AxsCfg::copyDataToCfg(AxsCfg* source) {
  if (source == nullptr || source == this) {
    return;
  }
  m_lim.store(source->m_lim.load());
  {
    // The source's lock is released before the own one is taken. Holding both could deadlock when
    // two objects are copied into each other at the same time.
    const std::string name = source->getAxisProfileName();
    std::lock_guard<std::mutex> lock(m_profileMutex);
    m_axisProfileName = name;
  }
  m_gantryMember.store(source->getGantryMember(), std::memory_order_relaxed);
  m_indepMoveAllowed.store(source->getIndepMoveAllowed(), std::memory_order_relaxed);
  m_multiBrakeDyn.store(source->getMultiBrakeDynEnabled(), std::memory_order_relaxed);
  m_properties.store(source->m_properties.load());
  // The flag is taken over as it is, so a copy of a changed configuration still counts as changed.
  m_dirty.store(source->m_dirty.load(std::memory_order_acquire), std::memory_order_release);
  m_unitCfg = source->m_unitCfg;
  copyFlatItems<AxsCfgFlatItems, AxsCfgFlatItemsEnum>(m_flatItems, source->m_flatItems);
  m_errHandleCfg = source->m_errHandleCfg;
  // Copied only if both sides have an extension; none is created or removed here.
  if (m_extCfg != nullptr && source->m_extCfg != nullptr) {
    *m_extCfg = *source->m_extCfg;
  }
  m_encoderCfg = source->m_encoderCfg;
  m_rtStateRemanent.store(source->getRTStateProviderEnabledRemanent(), std::memory_order_relaxed);
  m_windows.store(source->m_windows.load());
  m_slsVel.store(source->getLimVelForDriveSLS(), std::memory_order_relaxed);
  m_adaptSls.store(source->getEnabledForAdaptToDriveSLS(), std::memory_order_relaxed);
  m_maxValMon.store(source->getEnabledForMaxValueMonitoring(), std::memory_order_relaxed);
  *m_beltCfg = *source->m_beltCfg;
  *m_filterCfg = *source->m_filterCfg;
  // The stop deceleration is not copied but derived again from the limits stored above, so this
  // must follow the copy of m_lim.
  determineDecEStop();
}

}  // namespace motion::core::cfg
