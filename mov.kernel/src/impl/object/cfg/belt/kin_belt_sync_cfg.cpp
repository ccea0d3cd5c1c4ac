/*
 * Keeps the belt synchronisation settings of a kinematics: one record per belt name, plus the
 * retract and reaction settings used for errors. The belt records live in a map behind one mutex,
 * and callers get copies, never references into it. Adding, removing and renaming are refused
 * while the state machine is running; setters for single values then still accept a value equal to
 * the stored one. A belt has to be added before its values can be read or set. Results are
 * reported as MotionResult codes, and the error settings use bool instead.
 */
#include "motion/core/cfg/kin_belt_sync_cfg.h"

#include <cmath>
#include <mutex>

#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/debug_trace.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/motion_constants.h"
#include "motion/core/obj_helper.h"
#include "motion/core/state/i_state_machine.h"
#include "motion/core/system/bundle_if_helper.h"

namespace motion::core::cfg {

namespace nt = provider_new::node_tree;

namespace {
constexpr double SAME_VALUE_EPS = 1e-6;
// Inclusive upper limit: a factor of 0.95 is accepted and 0.96 is refused.
constexpr double DYN_LIM_FACTOR_MAX = 0.95;
constexpr std::uint32_t DETAIL_VALUE = 0x0C560232;
}  // namespace

// ---- error configuration

KinBeltSyncErrorCfg::KinBeltSyncErrorCfg(dia::IDia* dia, IObjUnitCfg* unitCfg) : m_dia(dia), m_unitCfg(unitCfg) {}

// The reaction is stored relaxed and the dirty flag with release order, so a reader that acquires
// the flag also sees the new reaction. The two lines must keep this order.
bool KinBeltSyncErrorCfg::setErrorReaction(KinBeltErrorReactionT reaction) {
  m_reaction.store(reaction, std::memory_order_relaxed);
  m_dirty.store(true, std::memory_order_release);
  return true;
}

bool KinBeltSyncErrorCfg::setRetractMotionDirection(KinBeltRetractDirectionT dir) {
  m_direction.store(dir, std::memory_order_relaxed);
  m_dirty.store(true, std::memory_order_release);
  return true;
}

// The range is symmetric around zero, so a plane at a negative position is valid.
bool KinBeltSyncErrorCfg::setRetractPlaneValue(double value) {
  if (!ObjHelper::isParamRange(nt::KIN_CFG_FUNCTIONS_BELTSYNC_ERR_RETRACT_PLANE_VAL, value, -1e9, 1e9, m_dia,
                               ObjectType::Kinematics, UnitValueType::POSITION, m_unitCfg)) {
    return false;
  }
  m_planeValue.store(value, std::memory_order_relaxed);
  m_dirty.store(true, std::memory_order_release);
  return true;
}

// Shared path for the retract limits. The caller picks the field through a member pointer and
// supplies the parameter name and range that go with it, so these arguments must be changed
// together.
bool KinBeltSyncErrorCfg::setLim(double KinLimPathT::*field, const char* name, double value, double min, double max,
                                 UnitValueType valueType) {
  if (!ObjHelper::isParamRange(name, value, min, max, m_dia, ObjectType::Kinematics, valueType, m_unitCfg)) {
    return false;
  }
  // The jerk rule runs in the same update as the field write, so both form one change to the
  // record. It runs for every field, which spares the callers from knowing which of them affect
  // it.
  m_lim.update([field, value](KinLimPathT& l) {
    l.*field = value;
    applyJerkRule(l.jerkAccCfg, l.jerkDecCfg, l.jerkAcc, l.jerkDec);
  });
  m_dirty.store(true, std::memory_order_release);
  return true;
}

// Velocity has a lower limit of 1e-6 and the accelerations below one of 1e-5, so zero is out of
// range for these, while both jerks may be 0.0.
bool KinBeltSyncErrorCfg::setRetractMotionLimVel(double value) {
  return setLim(&KinLimPathT::vel, nt::KIN_CFG_FUNCTIONS_BELTSYNC_ERR_RETRACT_LIMITS_VEL, value, 1e-6, 1e9, UnitValueType::VELOCITY);
}
bool KinBeltSyncErrorCfg::setRetractMotionLimAcc(double value) {
  return setLim(&KinLimPathT::acc, nt::KIN_CFG_FUNCTIONS_BELTSYNC_ERR_RETRACT_LIMITS_ACC, value, 1e-5, 1e9, UnitValueType::ACCELERATION);
}
bool KinBeltSyncErrorCfg::setRetractMotionLimDec(double value) {
  return setLim(&KinLimPathT::dec, nt::KIN_CFG_FUNCTIONS_BELTSYNC_ERR_RETRACT_LIMITS_DEC, value, 1e-5, 1e9, UnitValueType::ACCELERATION);
}
// Writes jerkAccCfg, the configured value, and leaves jerkAcc to applyJerkRule. Writing jerkAcc
// directly would bypass that rule.
bool KinBeltSyncErrorCfg::setRetractMotionLimJerkAcc(double value) {
  return setLim(&KinLimPathT::jerkAccCfg, nt::KIN_CFG_FUNCTIONS_BELTSYNC_ERR_RETRACT_LIMITS_JERKACC, value, 0.0, 1e9,
                UnitValueType::JERK);
}
bool KinBeltSyncErrorCfg::setRetractMotionLimJerkDec(double value) {
  return setLim(&KinLimPathT::jerkDecCfg, nt::KIN_CFG_FUNCTIONS_BELTSYNC_ERR_RETRACT_LIMITS_JERKDEC, value, 0.0, 1e9,
                UnitValueType::JERK);
}

// A refused limit does not stop the later ones, because each call comes before "&& ok". After
// false, some of the five limits may already be stored.
bool KinBeltSyncErrorCfg::setRetractMotionLim(const KinLimPathT& lim) {
  bool ok = setRetractMotionLimVel(lim.vel);
  ok = setRetractMotionLimAcc(lim.acc) && ok;
  ok = setRetractMotionLimDec(lim.dec) && ok;
  ok = setRetractMotionLimJerkAcc(lim.jerkAcc) && ok;
  ok = setRetractMotionLimJerkDec(lim.jerkDec) && ok;
  return ok;
}

// ---- belts

KinBeltSyncCfg::KinBeltSyncCfg(dia::IDia* dia, state::IStateMachine* stateMachine, IObjUnitCfg* unitCfg)
    : m_dia(dia), m_stateMachine(stateMachine), m_errorCfg(dia, unitCfg) {}

KinBeltSyncCfg::~KinBeltSyncCfg() = default;

// A missing state machine means that changes are allowed. The method traces its own refusal, so
// callers just return their result code.
bool KinBeltSyncCfg::isChangeCfgAllowed() const {
  if (m_stateMachine != nullptr && m_stateMachine->getState() == state::STATE_RUNNING) {
    MOV_TRACE_ERR("Kinematics belt sync configuration cannot be changed in running state");
    return false;
  }
  return true;
}

// The value travels by non-const reference, so callers must pass a variable they may modify. This
// is also why addKinBeltSyncCfg takes its record without const.
bool KinBeltSyncCfg::checkPositiveDouble(double& value) const {
  return !isMotionFailure(BundleIFHelper::checkPositiveDouble(value, m_dia, DIA_MAIN_CFG_OTHER, DETAIL_VALUE));
}

// State, distances and name are checked before the lock, as none of them needs the map. The
// duplicate check has to sit under the same lock as the insert, or two threads could both find the
// name free.
MotionResult KinBeltSyncCfg::addKinBeltSyncCfg(const std::string& belt, KinBeltSyncCfgT& cfg) {
  if (!isChangeCfgAllowed()) {
    return BELT_SYNC_NOT_ALLOWED;
  }
  if (!checkPositiveDouble(cfg.distToStartPlane) || !checkPositiveDouble(cfg.distToEndPlane) ||
      !checkPositiveDouble(cfg.syncLength)) {
    return BELT_SYNC_INVALID;
  }
  if (belt.empty()) {
    return BELT_SYNC_INVALID;
  }
  std::lock_guard<InheritMutex> lock(m_mutex);
  // An existing record is not overwritten. To change it, use the single setters, or remove the
  // belt and add it again.
  if (m_belts.count(belt) != 0) {
    MOV_TRACE_ERR("For belt: %s, a kinematics belt sync configuration already exists", belt.c_str());
    return BELT_SYNC_EXISTS;
  }
  // The map stores its own copy, so later edits to the caller's record have no effect here.
  m_belts.emplace(belt, cfg);
  m_dirty.store(true, std::memory_order_release);
  return BELT_SYNC_OK;
}

// The record is copied out under the lock, so the caller can use it after the belt is changed or
// removed. When the belt is unknown, cfg keeps its old content.
MotionResult KinBeltSyncCfg::getKinBeltSyncCfg(const std::string& belt, KinBeltSyncCfgT& cfg) const {
  std::lock_guard<InheritMutex> lock(m_mutex);
  const auto it = m_belts.find(belt);
  if (it == m_belts.end()) {
    MOV_TRACE_ERR("getKinBeltSyncCfg: For belt: %s, no kinematics belt sync configuration exists", belt.c_str());
    return BELT_SYNC_NOT_FOUND;
  }
  cfg = it->second;
  return BELT_SYNC_OK;
}

// erase returns the number of removed entries, so 0 means the belt was unknown; the dirty flag is
// then left alone.
MotionResult KinBeltSyncCfg::removeKinBeltSyncCfg(const std::string& belt) {
  if (!isChangeCfgAllowed()) {
    return BELT_SYNC_NOT_ALLOWED;
  }
  std::lock_guard<InheritMutex> lock(m_mutex);
  if (m_belts.erase(belt) == 0) {
    MOV_TRACE_ERR("For belt: %s, no kinematics belt sync configuration exists", belt.c_str());
    return BELT_SYNC_NOT_FOUND;
  }
  m_dirty.store(true, std::memory_order_release);
  return BELT_SYNC_OK;
}

// Clearing an empty map also succeeds and raises the dirty flag.
MotionResult KinBeltSyncCfg::remAllKinBeltSyncCfgs() {
  if (!isChangeCfgAllowed()) {
    return BELT_SYNC_NOT_ALLOWED;
  }
  std::lock_guard<InheritMutex> lock(m_mutex);
  m_belts.clear();
  m_dirty.store(true, std::memory_order_release);
  return BELT_SYNC_OK;
}

// The names are a snapshot. A belt may be removed before the caller uses its name, so a later
// lookup can still return BELT_SYNC_NOT_FOUND.
std::vector<std::string> KinBeltSyncCfg::getBeltNames() const {
  std::lock_guard<InheritMutex> lock(m_mutex);
  std::vector<std::string> names;
  for (const auto& [name, cfg] : m_belts) {
    names.push_back(name);
  }
  return names;
}

MotionResult KinBeltSyncCfg::renameBeltName(const std::string& oldName, const std::string& newName) {
  if (!isChangeCfgAllowed()) {
    return BELT_SYNC_NOT_ALLOWED;
  }
  if (newName.empty()) {
    return BELT_SYNC_INVALID;
  }
  std::lock_guard<InheritMutex> lock(m_mutex);
  const auto from = m_belts.find(oldName);
  // The map is changed only if the old name exists and the new one is free, so a rename cannot
  // overwrite another belt's record.
  if (from != m_belts.end() && m_belts.count(newName) == 0) {
    // The record must be moved out before the erase, which destroys the entry that "from" points
    // to.
    KinBeltSyncCfgT cfg = std::move(from->second);
    m_belts.erase(from);
    m_belts.emplace(newName, std::move(cfg));
  }
  return BELT_SYNC_OK;
}

MotionResult KinBeltSyncCfg::setValue(const std::string& belt, double KinBeltSyncCfgT::*field, double value) {
  if (!checkPositiveDouble(value)) {
    return BELT_SYNC_INVALID;
  }
  std::lock_guard<InheritMutex> lock(m_mutex);
  const auto it = m_belts.find(belt);
  if (it == m_belts.end()) {
    MOV_TRACE_ERR("For belt: %s, no kinematics belt sync configuration exists", belt.c_str());
    return BELT_SYNC_NOT_FOUND;
  }
  if (!isChangeCfgAllowed() && std::fabs(it->second.*field - value) > SAME_VALUE_EPS) {
    return BELT_SYNC_NOT_ALLOWED;
  }
  it->second.*field = value;
  m_dirty.store(true, std::memory_order_release);
  return BELT_SYNC_OK;
}

// Common read path for the numeric fields. The getter argument serves only the trace text, and
// value is not written when the belt is unknown.
MotionResult KinBeltSyncCfg::getValue(const std::string& belt, double KinBeltSyncCfgT::*field, double& value,
                                      const char* getter) const {
  std::lock_guard<InheritMutex> lock(m_mutex);
  const auto it = m_belts.find(belt);
  if (it == m_belts.end()) {
    MOV_TRACE_ERR("%s: For belt: %s, no kinematics belt sync configuration exists", getter, belt.c_str());
    return BELT_SYNC_NOT_FOUND;
  }
  value = it->second.*field;
  return BELT_SYNC_OK;
}

// This and the following pairs only bind a field of the record to getValue or setValue, so checks
// and locking belong in those two methods.
MotionResult KinBeltSyncCfg::getDistToStartPlane(const std::string& belt, double& value) const {
  return getValue(belt, &KinBeltSyncCfgT::distToStartPlane, value, "getDistToStartPlane");
}
MotionResult KinBeltSyncCfg::setDistToStartPlane(const std::string& belt, double value) {
  return setValue(belt, &KinBeltSyncCfgT::distToStartPlane, value);
}
MotionResult KinBeltSyncCfg::getDistToEndPlane(const std::string& belt, double& value) const {
  return getValue(belt, &KinBeltSyncCfgT::distToEndPlane, value, "getDistToEndPlane");
}
MotionResult KinBeltSyncCfg::setDistToEndPlane(const std::string& belt, double value) {
  return setValue(belt, &KinBeltSyncCfgT::distToEndPlane, value);
}
MotionResult KinBeltSyncCfg::getSyncLength(const std::string& belt, double& value) const {
  return getValue(belt, &KinBeltSyncCfgT::syncLength, value, "getSyncLength");
}
MotionResult KinBeltSyncCfg::setSyncLength(const std::string& belt, double value) {
  return setValue(belt, &KinBeltSyncCfgT::syncLength, value);
}
MotionResult KinBeltSyncCfg::getDynLimFactor(const std::string& belt, double& value) const {
  return getValue(belt, &KinBeltSyncCfgT::dynLimFactor, value, "getDynLimFactor");
}

// Does not go through setValue, because the factor also has an upper limit.
MotionResult KinBeltSyncCfg::setDynLimFactor(const std::string& belt, double value) {
  const bool number = !isMotionFailure(BundleIFHelper::checkDouble(m_dia, DIA_MAIN_CFG_OTHER, DETAIL_VALUE, value));
  // The separate number check is needed for NaN, which would slip through both comparisons as
  // neither is true for it.
  if (!number || value <= 0.0 || value > DYN_LIM_FACTOR_MAX) {
    MOV_TRACE_ERR(
        "For belt: %s, wrong dynamics limit factor is set. Dynamics limit factor must be greater than %f and must be "
        "less than or equal to %f",
        belt.c_str(), 0.0, DYN_LIM_FACTOR_MAX);
    return BELT_SYNC_INVALID;
  }
  std::lock_guard<InheritMutex> lock(m_mutex);
  const auto it = m_belts.find(belt);
  if (it == m_belts.end()) {
    MOV_TRACE_ERR("For belt: %s, no kinematics belt sync configuration exists", belt.c_str());
    return BELT_SYNC_NOT_FOUND;
  }
  if (!isChangeCfgAllowed() && std::fabs(it->second.dynLimFactor - value) > SAME_VALUE_EPS) {
    return BELT_SYNC_NOT_ALLOWED;
  }
  it->second.dynLimFactor = value;
  m_dirty.store(true, std::memory_order_release);
  return BELT_SYNC_OK;
}

MotionResult KinBeltSyncCfg::getCoordSysNameCameraDefault(const std::string& belt, std::string& name) const {
  std::lock_guard<InheritMutex> lock(m_mutex);
  const auto it = m_belts.find(belt);
  if (it == m_belts.end()) {
    MOV_TRACE_ERR("getCoordSysNameCameraDefault: For belt: %s, no kinematics belt sync configuration exists",
                  belt.c_str());
    return BELT_SYNC_NOT_FOUND;
  }
  name = it->second.coordSysNameCameraDefault;
  return BELT_SYNC_OK;
}

// An empty name is refused before the lookup. While running, the name must match the stored one
// exactly, as there is no tolerance for text.
MotionResult KinBeltSyncCfg::setCoordSysNameCameraDefault(const std::string& belt, const std::string& name) {
  if (name.empty()) {
    return BELT_SYNC_INVALID;
  }
  std::lock_guard<InheritMutex> lock(m_mutex);
  const auto it = m_belts.find(belt);
  if (it == m_belts.end()) {
    MOV_TRACE_ERR("For belt: %s, no kinematics belt sync configuration exists", belt.c_str());
    return BELT_SYNC_NOT_FOUND;
  }
  if (!isChangeCfgAllowed() && it->second.coordSysNameCameraDefault != name) {
    return BELT_SYNC_NOT_ALLOWED;
  }
  it->second.coordSysNameCameraDefault = name;
  m_dirty.store(true, std::memory_order_release);
  return BELT_SYNC_OK;
}

}  // namespace motion::core::cfg
