/*
 * Holds the configuration of a kinematics: path and orientation limits, the axes that belong to it
 * and several single settings, with the MCS, unit, flat-item and extension parts kept in
 * sub-objects. The limit setters range-check a value first and answer false when it is refused,
 * which leaves the stored value as it was. An accepted change marks the object dirty, and
 * getDirtyFlag() joins that mark with those of the sub-objects until clearDirtyFlag() resets them.
 * Limits change through update(), the axis map under m_axesMutex, and the single settings through
 * atomics.
 */
#include "motion/core/cfg/kin_cfg.h"

#include "motion/core/cfg/i_ext_cfg.h"
#include "motion/core/motion_constants.h"
#include "motion/core/obj_helper.h"
#include "motion/core/unit_helper_obj.h"

namespace motion::core::cfg {

namespace nt = provider_new::node_tree;

namespace {
// Upper end of the range setFeedGroup() accepts. A group placed behind it in the enum is refused
// until this constant is raised.
constexpr FeedGroup FEED_GROUP_MAX = FG_XYZ_O_A;
}  // namespace

KinCfg::KinCfg(dia::IDia* dia, state::IStateMachine* stateMachine)
    : m_mcs(dia, stateMachine),
      m_rtData(std::make_unique<rt::RTData<IObj>>()),
      m_dia(dia),
      m_unitCfg(dia),
      m_stateMachine(stateMachine),
      m_beltSyncCfg(std::make_unique<KinBeltSyncCfg>(dia, stateMachine, &m_unitCfg)) {}

KinCfg::~KinCfg() = default;

// One dirty part is enough to make the whole configuration dirty. The extension is optional, so it
// is asked only when one is installed.
bool KinCfg::getDirtyFlag() const {
  const bool ext = m_extCfg != nullptr && m_extCfg->getDirtyFlag();
  return ext || m_dirty.load(std::memory_order_acquire) || m_mcs.getDirtyFlag() || m_unitCfg.getDirtyFlag() ||
         m_flatItems.getDirtyFlag();
}

// Resets the same marks that getDirtyFlag() joins. A part added to one of the two methods belongs
// in the other as well, otherwise the flag would stay set after a clear or miss a change.
void KinCfg::clearDirtyFlag() {
  m_dirty.store(false, std::memory_order_release);
  m_mcs.clearDirtyFlag();
  m_unitCfg.clearDirtyFlag();
  m_flatItems.clearDirtyFlag();
  if (m_extCfg != nullptr) {
    m_extCfg->clearDirtyFlag();
  }
}

// Common path of the path limit setters: the member pointer selects which limit is written once
// the range check has passed. It does not mark the object dirty; the callers do that last, after
// follow-up work such as the jerk rule.
bool KinCfg::setPath(double KinLimPathT::*field, const char* name, double value, double min, double max,
                     UnitValueType valueType) {
  if (!ObjHelper::isParamRange(name, value, min, max, m_dia, ObjectType::Kinematics, valueType, &m_unitCfg)) {
    return false;
  }
  m_pathLim.update([field, value](KinLimPathT& l) { l.*field = value; });
  return true;
}

// The range starts at 1e-6, so a velocity limit of 0 is refused and the old limit stays.
bool KinCfg::setPathLimVel(double value) {
  if (!setPath(&KinLimPathT::vel, nt::KIN_CFG_LIM_VEL, value, 1e-6, 1e9, UnitValueType::VELOCITY)) {
    return false;
  }
  setDirty();
  return true;
}

bool KinCfg::setPathLimAcc(double value) {
  if (!setPath(&KinLimPathT::acc, nt::KIN_CFG_LIM_ACC, value, 1e-5, 1e9, UnitValueType::ACCELERATION)) {
    return false;
  }
  setDirty();
  return true;
}

bool KinCfg::setPathLimDec(double value) {
  if (!setPath(&KinLimPathT::dec, nt::KIN_CFG_LIM_DEC, value, 1e-5, 1e9, UnitValueType::ACCELERATION)) {
    return false;
  }
  setDirty();
  return true;
}

// The requested jerk is stored in jerkAccCfg, while the effective pair jerkAcc and jerkDec is
// derived by applyJerkRule(). The rule takes both sides together, so changing one side also
// recomputes the effective value of the other.
bool KinCfg::setPathLimJerkAcc(double value) {
  if (!setPath(&KinLimPathT::jerkAccCfg, nt::KIN_CFG_LIM_JERKACC, value, 0.0, 1e9, UnitValueType::JERK)) {
    return false;
  }
  checkAndSetLimJerk(value, getPathLimJerkDecCfg());
  setDirty();
  return true;
}

bool KinCfg::setPathLimJerkDec(double value) {
  if (!setPath(&KinLimPathT::jerkDecCfg, nt::KIN_CFG_LIM_JERKDEC, value, 0.0, 1e9, UnitValueType::JERK)) {
    return false;
  }
  checkAndSetLimJerk(getPathLimJerkAccCfg(), value);
  setDirty();
  return true;
}

// Applies each limit on its own, without rollback: if acc is out of range, vel, dec and the jerks
// are still taken over and the result is false. The setter call stands left of && so that it runs
// even after an earlier failure. The jerks go in one after the other, so the second call settles
// the effective pair from both new values.
bool KinCfg::setPathLim(const KinLimPathT& lim) {
  bool ok = setPathLimVel(lim.vel);
  ok = setPathLimAcc(lim.acc) && ok;
  ok = setPathLimDec(lim.dec) && ok;
  ok = setPathLimJerkAcc(lim.jerkAcc) && ok;
  ok = setPathLimJerkDec(lim.jerkDec) && ok;
  return ok;
}

// Writes only the effective jerks. The configured ones stay as requested, so the rule can be
// applied again from the original input when the other side changes.
void KinCfg::checkAndSetLimJerk(double jerkAcc, double jerkDec) {
  m_pathLim.update([jerkAcc, jerkDec](KinLimPathT& l) { applyJerkRule(jerkAcc, jerkDec, l.jerkAcc, l.jerkDec); });
}

// An existing axis is not overwritten: emplace() leaves the entry alone and the call returns
// false. Use setKinAxsProperties() to change one.
bool KinCfg::addKinAxs(const std::string& name, KinAxsMeaning meaning, KinAxsDir dir) {
  if (name.empty()) {
    return false;
  }
  std::lock_guard<std::mutex> lock(m_axesMutex);
  if (!m_axes.emplace(name, KinAxsPropertiesT{meaning, dir}).second) {
    return false;
  }
  setDirty();
  return true;
}

bool KinCfg::remKinAxs(const std::string& name) {
  if (name.empty()) {
    return false;
  }
  std::lock_guard<std::mutex> lock(m_axesMutex);
  if (m_axes.erase(name) == 0) {
    return false;
  }
  setDirty();
  return true;
}

// Marks the configuration dirty even when the map was already empty.
void KinCfg::remAllKinAxs() {
  std::lock_guard<std::mutex> lock(m_axesMutex);
  m_axes.clear();
  setDirty();
}

std::vector<std::string> KinCfg::getKinAxsNames() const {
  std::lock_guard<std::mutex> lock(m_axesMutex);
  std::vector<std::string> names;
  names.reserve(m_axes.size());
  for (const auto& [name, props] : m_axes) {
    names.push_back(name);
  }
  return names;
}

// On false, meaning and dir are left untouched. An empty name counts as unknown without a lookup.
bool KinCfg::getKinAxsProperties(const std::string& name, KinAxsMeaning& meaning, KinAxsDir& dir) const {
  std::lock_guard<std::mutex> lock(m_axesMutex);
  const auto it = name.empty() ? m_axes.end() : m_axes.find(name);
  if (it == m_axes.end()) {
    return false;
  }
  meaning = it->second.meaning;
  dir = it->second.dir;
  return true;
}

// An empty pointer means the axis is unknown, which keeps that case apart from a stored meaning of
// 0. The lock is taken inside getKinAxsProperties(); m_axesMutex is not recursive, so it must not
// be held here as well.
std::shared_ptr<const KinAxsMeaning> KinCfg::getKinAxsMeaning(const std::string& name) const {
  KinAxsMeaning meaning = 0;
  KinAxsDir dir = 0;
  if (!getKinAxsProperties(name, meaning, dir)) {
    return {};
  }
  return std::make_shared<const KinAxsMeaning>(meaning);
}

std::shared_ptr<const KinAxsDir> KinCfg::getKinAxsDir(const std::string& name) const {
  KinAxsMeaning meaning = 0;
  KinAxsDir dir = 0;
  if (!getKinAxsProperties(name, meaning, dir)) {
    return {};
  }
  return std::make_shared<const KinAxsDir>(dir);
}

bool KinCfg::setKinAxsProperties(const std::string& name, KinAxsMeaning meaning, KinAxsDir dir) {
  std::lock_guard<std::mutex> lock(m_axesMutex);
  const auto it = name.empty() ? m_axes.end() : m_axes.find(name);
  if (it == m_axes.end()) {
    return false;
  }
  it->second = KinAxsPropertiesT{meaning, dir};
  setDirty();
  return true;
}

bool KinCfg::setKinAxsMeaning(const std::string& name, KinAxsMeaning meaning) {
  std::lock_guard<std::mutex> lock(m_axesMutex);
  const auto it = name.empty() ? m_axes.end() : m_axes.find(name);
  if (it == m_axes.end()) {
    return false;
  }
  it->second.meaning = meaning;
  setDirty();
  return true;
}

bool KinCfg::setKinAxsDir(const std::string& name, KinAxsDir dir) {
  std::lock_guard<std::mutex> lock(m_axesMutex);
  const auto it = name.empty() ? m_axes.end() : m_axes.find(name);
  if (it == m_axes.end()) {
    return false;
  }
  it->second.dir = dir;
  setDirty();
  return true;
}

// Setting the current group again succeeds without marking the configuration dirty.
bool KinCfg::setFeedGroup(FeedGroup group) {
  if (group == getFeedGroup()) {
    return true;
  }
  if (group < FG_XYZ || group > FEED_GROUP_MAX) {
    return false;
  }
  m_feedGroup.store(group, std::memory_order_relaxed);
  setDirty();
  return true;
}

// Counterpart of setPath() for orientation limits, with units taken from the orientation unit
// config. It marks dirty itself, and only if the value differs: writing 5.0 over 5.0 returns true
// and leaves the flag alone.
bool KinCfg::setOri(double KinLimOriT::*field, const char* name, double value, double min, double max,
                    UnitValueType valueType) {
  if (!ObjHelper::isParamRange(name, value, min, max, m_dia, ObjectType::Kinematics, valueType,
                               m_unitCfg.getKinOriCfg())) {
    return false;
  }
  bool changed = false;
  m_oriLim.update([&](KinLimOriT& l) {
    changed = l.*field != value;
    l.*field = value;
  });
  if (changed) {
    setDirty();
  }
  return true;
}

bool KinCfg::setOriLimVel(double value) {
  return setOri(&KinLimOriT::vel, nt::KIN_CFG_ORI_LIM_VEL, value, 1e-6, 1e9, UnitValueType::VELOCITY);
}
bool KinCfg::setOriLimAcc(double value) {
  return setOri(&KinLimOriT::acc, nt::KIN_CFG_ORI_LIM_ACC, value, 1e-5, 1e9, UnitValueType::ACCELERATION);
}
bool KinCfg::setOriLimDec(double value) {
  return setOri(&KinLimOriT::dec, nt::KIN_CFG_ORI_LIM_DEC, value, 1e-5, 1e9, UnitValueType::ACCELERATION);
}
bool KinCfg::setOriLimJrkAcc(double value) {
  return setOri(&KinLimOriT::jrkAcc, nt::KIN_CFG_ORI_LIM_JRKACC, value, 0.0, 1e9, UnitValueType::JERK);
}
bool KinCfg::setOriLimJrkDec(double value) {
  return setOri(&KinLimOriT::jrkDec, nt::KIN_CFG_ORI_LIM_JRKDEC, value, 0.0, 1e9, UnitValueType::JERK);
}

bool KinCfg::setRot2LinConversionFactor(double value) {
  // The count constant lies outside the real unit types and goes with a null unit config.
  if (!ObjHelper::isParamRange(nt::KIN_CFG_ORI_ROT2LIN_CONV_FACTOR, value, 1e-4, 10.0, m_dia, ObjectType::Kinematics,
                               static_cast<UnitValueType>(UNIT_VALUE_TYPE_COUNT), nullptr)) {  // a factor: no unit
    return false;
  }
  m_rot2Lin.store(value, std::memory_order_relaxed);
  setDirty();
  return true;
}

bool KinCfg::setPathLimVelForDriveSLS(double value) {
  if (!ObjHelper::isParamRange(nt::KIN_CFG_FUNCTIONS_DRIVE_SLS_VEL_LIMIT, value, 1e-9, 1e9, m_dia,
                               ObjectType::Kinematics, UnitValueType::VELOCITY, m_unitCfg.getKinOriCfg())) {
    return false;
  }
  // exchange() stores the new limit and hands back the old one in a single step, so the comparison
  // cannot miss a write from another thread in between.
  if (m_slsVel.exchange(value, std::memory_order_relaxed) != value) {
    setDirty();
  }
  return true;
}

bool KinCfg::setSafeAreaExecErrorReaction(KinSafeAreaExecErrorReaction reaction) {
  m_safeAreaReaction.store(reaction, std::memory_order_relaxed);
  setDirty();
  return true;
}

// Takes ownership, so the caller's pointer is null afterwards and a previously installed extension
// is destroyed. Passing a null pointer removes the extension.
void KinCfg::setExtCfg(std::unique_ptr<IExtCfg>& extCfg) { m_extCfg = std::move(extCfg); }

}  // namespace motion::core::cfg
