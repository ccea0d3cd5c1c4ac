// Checks of a kinematics: its configuration before the system runs and
// whether it is at rest with nothing pending.

#include <cmath>
#include <string>

#include "motion/core/cfg/kin_cfg.h"
#include "motion/core/data/kin_data.h"
#include "motion/core/obj_axs.h"
#include "motion/core/obj_helper.h"
#include "motion/core/obj_kin.h"
#include "motion/core/unit_helper.h"

namespace motion::core {

namespace {
constexpr std::uint32_t kMainKinCfg = 0x090F0052;
constexpr std::uint32_t kMainStopped = 0x090F2040;
// Group states as the state machine numbers them.
const char* groupStateName(std::int32_t s) {
  static const char* const kNames[] = {"DISABLED", "STANDBY", "MOVING", "STOPPING", "ERRORSTOP", "OUTDATED"};
  return s >= 0 && s < 6 ? kNames[s] : "UNKNOWN";
}
}  // namespace

bool ObjKin::checkConsistency() {
  const std::string base = getObjectURI() + "/cfg";
  const std::string kinAxs = base + "/kin-axs";
  const cfg::IObjUnitCfg* units = m_cfg.getUnitCfg();
  const auto range = [&](const char* key, double v, UnitValueType kind) {
    return ObjHelper::isParamRange((base + "/lim" + key).c_str(), v, 0.0, 1e9, &m_dia, ObjectType::Kinematics, kind,
                                   units);
  };
  bool consistent = true;
  consistent = range("/vel", m_cfg.getPathLimVel(), UnitValueType::VELOCITY) && consistent;
  consistent = range("/acc", m_cfg.getPathLimAcc(), UnitValueType::ACCELERATION) && consistent;
  consistent = range("/dec", m_cfg.getPathLimDec(), UnitValueType::ACCELERATION) && consistent;
  consistent = range("/jrk-acc", m_cfg.getPathLimJerkAccCfg(), UnitValueType::JERK) && consistent;
  consistent = range("/jrk-dec", m_cfg.getPathLimJerkDecCfg(), UnitValueType::JERK) && consistent;

  const double jAcc = m_cfg.getPathLimJerkAccCfg();
  const double jDec = m_cfg.getPathLimJerkDecCfg();
  if ((jAcc >= 1e-6) != (jDec >= 1e-6)) {
    const ObjUnitConfig u = units->getCfg();
    const char* unitText = "";
    double a = jAcc, d = jDec;
    (void)UnitHelper::convertFromSI(UnitValueType::JERK, u, unitText, a, d);
    m_dia.setNewDiag(0x090A0013, 0x0C560262, (base + "/lim" + (jAcc < 1e-6 ? "/jrk-acc" : "/jrk-dec")).c_str(),
                     __FILE__, __func__, __LINE__, "jerk acc: %f %s, jerk dec: %f %s", a, unitText, d, unitText);
    m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
  }

  const std::vector<std::string> axes = m_cfg.getKinAxsNames();
  if (axes.empty()) {
    m_dia.setNewDiag(kMainKinCfg, 0x0C560250, kinAxs.c_str(), __FILE__, __func__, __LINE__, "");
    m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
    consistent = false;
  }
  m_master.clearAllFallbacks();
  for (const std::string& name : axes) {
    ObjAxs* axis = m_axisLookup ? m_axisLookup(name) : nullptr;
    if (axis != nullptr && axis->getAxsCategory() == cfg::AxsCategory::ENCODERAXS) {
      m_dia.setNewDiag(kMainKinCfg, 0x0C550272, kinAxs.c_str(), __FILE__, __func__, __LINE__,
                       "The %s with the encoder category must be removed from kinematic, because it is not allowed",
                       name.c_str());
      m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
      consistent = false;
    }
  }
  return !consistent;
}

bool ObjKin::kinStopped() {
  const double vel = getIpoVel();
  const auto velText = [&](std::uint32_t code) {
    const ObjUnitConfig u = m_cfg.getUnitCfg()->getCfg();
    const char* unitText = "";
    double v = vel;
    (void)UnitHelper::convertFromSI(UnitValueType::VELOCITY, u, unitText, v);
    m_dia.setNewDiag(kMainStopped, code, __FILE__, __func__, __LINE__, "vel: %0.3f %s", v, unitText);
    return false;
  };
  if (getErrLevel() != ErrLevel::UNDEFINED) {
    return std::fabs(vel) < 1e-6 ? true : velText(0x0C560271);
  }
  if (!(std::fabs(vel) < 1e-6)) return velText(0x0C560272);
  const std::int32_t state = getGroupState();
  if (state == 2 || state == 3 || state == 5) {  // MOVING, STOPPING, OUTDATED
    m_dia.setNewDiag(kMainStopped, 0x0C560273, __FILE__, __func__, __LINE__,
                     "act state: %s; required: DISABLED/STANDBY/ERRORSTOP", groupStateName(state));
    return false;
  }
  cmd::ICmdFrame* active = getActiveCommand();
  if (active != nullptr && active->getCmdState() != cmd::CmdState::DONE) {
    m_dia.setNewDiag(kMainStopped, 0x0C560274, __FILE__, __func__, __LINE__, "cmd ID: %lu",
                     static_cast<unsigned long>(active->getId()));
    return false;
  }
  const std::uint64_t pending = getNumberOfPrepBufferCmds();
  if (pending > 0) {
    m_dia.setNewDiag(kMainStopped, 0x0C560277, __FILE__, __func__, __LINE__, "Cmds in prepBuffer: %u",
                     static_cast<unsigned>(pending));
    return false;
  }
  return true;
}

}  // namespace motion::core
