/*
 * Runs a homing as a state machine that onExecute advances call by call: entering a state sets up
 * a motion profile, the limit and reference inputs are read, and the profile is evaluated into the
 * set-points of the axis data. onPrepare builds the slave list and onPreExecute clears the homed
 * flags and picks the first state, so both have to run before. A state chosen in one call is
 * entered in the next, when stateChangeDetermineAndBehavior finds m_state different from
 * m_lastEntered. Profile progress lives in m_ipo, which reInitIpo resets and recalculateIpo
 * carries over. At the end the axes get their new reference positions.
 */
#include "jobs/axs/job_obj_ctrl_homing.h"
#include "frame/motion_object.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "comm/axisprofile/axisprofile_c.h"
#include "motion/core/axis_profile/axis_profile_adapter.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/unit_helper.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/i_obj.h"
#include "motion/core/ipo/i_ipo.h"
#include "motion/core/ipo/ipo_factory.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/modulo/modulo.h"
#include "motion/core/obj_axs.h"
#include "motion/core/state/obj_stm_axs.h"
#include "motion/core/system/motion_sys.h"

namespace motion::drivecmd::job::axs {

using core::cmd::HomingBehavior;
using core::cmd::HomingRefType;
using core::cmd::SetNewPosMethod;
using core::job::JobResult;
using core::job::SECTION_MATCH_EXACT;
using S = CtrlBasedHomingState;

namespace {
// Smallest change of velocity or acceleration that causes a new profile calculation, and the
// smallest distance for which one is still made.
constexpr double EPS = 1e-10;
// Given as the distance in both stop states, which have no target of their own. These states end
// when the profile time has run out, see reachTargetPos.
constexpr double STOP_DISTANCE = 1e9;
// Both jerks must exceed this magnitude, otherwise neither is handed to the interpolator.
constexpr double JERK_MIN = 1e-4;
constexpr std::int32_t POWER_ON = 2;
constexpr std::int32_t INPUT_REF_SWITCH = 0;
constexpr std::int32_t INPUT_POS_LIMIT = 1;
constexpr std::int32_t INPUT_NEG_LIMIT = 2;
// With this mode setNewRefPosToAxes leaves the set-point position of the homed axis as it is.
constexpr std::int32_t REF_MODE_NO_ACTION = 2;

// Each link of the chain may be missing, and the result is then null. Callers take null as an axis
// without a profile.
const core::AxisProfileC* profileOf(core::IObj* obj) {
  core::IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  core::IAxisProfileAdapter* adapter = axis != nullptr ? axis->getAxisProfileAdapter() : nullptr;
  return adapter != nullptr ? adapter->getProfile() : nullptr;
}

// Prefers the function table of the frame. If the cast fails or the table has no entry, the
// built-in calculation is used.
double calcModulo(double x, double m) {
  const auto* t = dynamic_cast<const core::modulo::ModuloT*>(Frame::getInstance().getModulo());
  return t != nullptr && t->calcModulo != nullptr ? t->calcModulo(x, m) : core::modulo::Modulo::calcModulo(x, m);
}

// Returns null without a factory or creation function. The constructor stores that null, and it
// surfaces later, when reInitIpo finds no working interpolator and returns JOB_ERR_OWN.
core::ipo::IIpo* newIpo(std::int32_t kind) {
  // The factory is found by its identifier, so the cast needs no type check.
  const auto* f = static_cast<const core::ipo::IpoFactoryT*>(Frame::getInstance().getIpoFactory());
  return f != nullptr && f->m_getIpo != nullptr ? f->m_getIpo(kind) : nullptr;
}
}  // namespace

// The three interpolators are created once and reused for all states; the unique pointers take
// over the raw pointers from newIpo.
JobObjCtrlBasedHoming::JobObjCtrlBasedHoming()
    : m_ipoVA(newIpo(core::ipo::IPO_KIND_VA)),
      m_ipoVAJ(newIpo(core::ipo::IPO_KIND_VAJ)),
      m_ipoStop(newIpo(core::ipo::IPO_KIND_STOP)),
      m_output(core::cmd::CmdAxisPositionT{0.0, 1}) {}

// Defined here and not in the header, because deleting the interpolators needs the complete IIpo
// type, which the header only declares.
JobObjCtrlBasedHoming::~JobObjCtrlBasedHoming() = default;

// Publishes the address-stable member m_output, whose value onPrepare and the DONE state set
// later.
core::MotionResult JobObjCtrlBasedHoming::registerOutputs(core::job::IJobDataHandler* handler) {
  const JobStaticInfo& info = getStaticInfo();
  if (handler == nullptr) {
    DRVCMD_TRACE_ERR("%s: IJobDataHandler is empty.", ID);
    return JOB_ERR_NULL;
  }
  const core::MotionResult r = core::job::publishJobData(*handler, *Frame::getInstance().getSection(TARGETPOS_READY),
                                                         info.registerOutputsName.c_str(), m_output);
  if (core::isMotionFailure(r)) return r;
  DRVCMD_TRACE_MSG("%s: success.", info.registerOutputsName.c_str());
  return 0;
}

// Stops at the first datum that cannot be read and returns its result, so the pointers after it
// are not renewed.
core::MotionResult JobObjCtrlBasedHoming::registerInputs(core::job::IJobDataHandler* handler) {
  const JobStaticInfo& info = getStaticInfo();
  if (handler == nullptr) {
    DRVCMD_TRACE_ERR("%s: IJobDataHandler is empty.", ID);
    return JOB_ERR_NULL;
  }
  const Frame& f = Frame::getInstance();
  const char* name = info.registerInputsName.c_str();
  const core::job::IJobSection& objData = *f.getSection(OBJ_DATA);
  const core::job::IJobSection& cmdData = *f.getSection(CMD_DATA);
  core::MotionResult r = 0;
  if ((r = core::job::readJobData(*handler, objData, SECTION_MATCH_EXACT, name, m_obj)) != 0) return r;
  if ((r = core::job::readJobData(*handler, objData, SECTION_MATCH_EXACT, name, m_axsData)) != 0) return r;
  if ((r = core::job::readJobData(*handler, cmdData, SECTION_MATCH_EXACT, name, m_cmd)) != 0) return r;
  if ((r = core::job::readJobData(*handler, cmdData, SECTION_MATCH_EXACT, name, m_distance)) != 0) return r;
  if ((r = core::job::readJobData(*handler, cmdData, SECTION_MATCH_EXACT, name, m_homing)) != 0) return r;
  // Cleared first, so that an axis outside a gantry keeps no slave data from an earlier
  // registration; getSlavesCmdParam then yields an empty list.
  m_slaveData = nullptr;
  core::IObjAxs* axs = m_obj->get() != nullptr ? m_obj->get()->toIObjAxs() : nullptr;
  if (axs != nullptr && axs->getAxsCfg() != nullptr && axs->getAxsCfg()->getGantry().member) {
    if ((r = core::job::readJobData(*handler, cmdData, SECTION_MATCH_EXACT, name, m_slaveData)) != 0) return r;
  }
  DRVCMD_TRACE_MSG("%s: success.", name);
  return 0;
}

std::string JobObjCtrlBasedHoming::nameOf(core::IObj* obj) {
  core::dia::IDia* dia = obj != nullptr ? obj->getDiagnosis() : nullptr;
  return dia != nullptr ? std::string(dia->getObjName()) : std::string();
}

// Without a target the message goes to the homed axis, and without a diagnosis object it is
// dropped. The argument is put in front of the text: "positive" and " limitation reached." give
// "positive limitation reached.".
void JobObjCtrlBasedHoming::sendDia(std::uint32_t main, std::uint32_t detail, const char* text, const char* arg,
                                    core::IObj* target) {
  core::IObj* obj = target != nullptr ? target : m_obj != nullptr ? m_obj->get() : nullptr;
  core::dia::IDia* dia = obj != nullptr ? obj->getDiagnosis() : nullptr;
  if (dia == nullptr) return;
  core::cmd::ICmdFrame* frame = m_cmd != nullptr && m_cmd->get() != nullptr ? m_cmd->get()->getFrame() : nullptr;
  const core::dia::CmdSourceInfoInternal source =
      frame != nullptr ? frame->getSourceInfo() : core::dia::CmdSourceInfoInternal{};
  if (text == nullptr) {
    dia->setNewDiag(main, detail, source, __FILE__, __func__, __LINE__, "%s", "");
  } else if (arg == nullptr) {
    // The text is passed as an argument of "%s", so a percent sign in it is not taken as a format.
    dia->setNewDiag(main, detail, source, __FILE__, __func__, __LINE__, "%s", text);
  } else {
    char buf[256];
    // A longer text is cut to 255 characters plus the terminator.
    std::snprintf(buf, sizeof buf, "%s%s", arg, text);
    dia->setNewDiag(main, detail, source, __FILE__, __func__, __LINE__, "%s", buf);
  }
  dia->sendDiagnosis(__FILE__, __func__, __LINE__);
}

// Null as the object means the homed axis. A null result tells setNewRefPosAxis to set the
// position in the axis data itself.
const comm::axisprofile::IAxisProfileCommandC* JobObjCtrlBasedHoming::commandPart(core::IObj* obj) const {
  if (obj == nullptr && m_obj != nullptr) obj = m_obj->get();
  const core::AxisProfileC* p = obj != nullptr ? profileOf(obj) : nullptr;
  return p != nullptr && p->getCommandInterfaceC != nullptr ? p->getCommandInterfaceC(p->handle) : nullptr;
}

// Null as the object means the homed axis, as in commandPart. Without this interface the switch
// checks pass the axis over.
const comm::axisprofile::IAxisProfileCyclicDataC* JobObjCtrlBasedHoming::cyclicPart(core::IObj* obj) const {
  if (obj == nullptr && m_obj != nullptr) obj = m_obj->get();
  const core::AxisProfileC* p = obj != nullptr ? profileOf(obj) : nullptr;
  return p != nullptr && p->getCyclicDataInterfaceC != nullptr ? p->getCyclicDataInterfaceC(p->handle) : nullptr;
}

// Gives 1 or 0 for the input and -1 if it cannot be read, be it for a missing interface, a missing
// function or a failed call. Callers must test for negative before using the value as a switch
// state.
std::int32_t JobObjCtrlBasedHoming::readInput(std::int32_t type, core::IObj* obj) const {
  const comm::axisprofile::IAxisProfileCyclicDataC* c = cyclicPart(obj);
  if (c == nullptr || c->getDigitalInputValueBit == nullptr) return -1;
  bool value = false;
  if (c->getDigitalInputValueBit(c->handle, type, &value) < 0) return -1;
  return value ? 1 : 0;
}

JobResult JobObjCtrlBasedHoming::onPrepare() {
  // The second value stays 0 while the homing runs and becomes 1 when DONE is entered.
  m_output.set(core::cmd::CmdAxisPositionT{0.0, 0});
  m_state = S::INIT;
  bool noSlaveProfile = true;
  (void)getSlavesCmdParam(noSlaveProfile);
  // True only if neither the homed axis nor a slave in the list has a profile; onPreExecute then
  // skips the search.
  m_noProfile = (m_obj == nullptr || profileOf(m_obj->get()) == nullptr) && noSlaveProfile;
  return JOB_STEP_DONE;
}

// Rebuilds m_slaves from the command's parameters and the gantry list of the axis data. A slave is
// taken only if its object has an axis interface and axis data, since later methods dereference
// both without asking again.
core::MotionResult JobObjCtrlBasedHoming::getSlavesCmdParam(bool& noProfile) {
  noProfile = true;
  m_slaves.clear();
  if (m_slaveData == nullptr || m_axsData == nullptr || m_axsData->get() == nullptr) return 0;
  const std::vector<core::cmd::HomingSlaveParam> params = m_slaveData->get();
  const std::vector<core::data::RestoreGantryElementT> gantry = m_axsData->get()->getRestoreGantrySlaveCallbacks();
  const Frame& frame = Frame::getInstance();
  for (const core::cmd::HomingSlaveParam& p : params) {
    // The command's validation keeps the id inside the list; a slave that
    // was removed since then is passed over rather than read past the list.
    if (p.slaveId == 0 || p.slaveId > gantry.size()) continue;
    // Slave ids count from 1: id 1 is gantry[0], and with two entries id 3 has already been
    // skipped above.
    const core::data::RestoreGantryElementT& e = gantry[p.slaveId - 1];
    SlaveHomingData d;
    d.slaveId = p.slaveId;
    d.ownRefSwitch = p.refSwitchMode == 1;
    d.newRefPos = p.newRefPos;
    // The name may fill its array without a terminator, so its length is bounded by the array
    // size.
    const std::string name(e.name, strnlen(e.name, sizeof e.name));
    d.obj = findMotionObject(frame, name.c_str());
    core::IObjAxs* axs = d.obj != nullptr ? d.obj->toIObjAxs() : nullptr;
    if (axs == nullptr || axs->getData() == nullptr) continue;
    // One slave with a profile is enough to make the search necessary.
    if (profileOf(d.obj) != nullptr) noProfile = false;
    m_slaves.push_back(std::move(d));
  }
  return 0;
}

// Sets the offsets to zero on entry to POST_PROCESS, so position plus offset in setNewRefPosAxis
// is the commanded position itself.
core::MotionResult JobObjCtrlBasedHoming::calculateRefOffset() {
  m_sw.refOffset = 0.0;
  for (SlaveHomingData& sl : m_slaves) sl.sw.refOffset = 0.0;
  return 0;
}

// Passes 0, 1 and 2 through and turns anything else into -1. The unsigned cast covers negative
// values too: -1 becomes 4294967295, which is above 2.
std::int32_t JobObjCtrlBasedHoming::setPosMethodConvert(core::cmd::SetNewPosMethod method) {
  const auto m = static_cast<std::uint32_t>(method);
  return m <= 2 ? static_cast<std::int32_t>(m) : -1;
}

JobResult JobObjCtrlBasedHoming::onPreExecute() {
  if (m_axsData == nullptr || m_axsData->get() == nullptr || m_homing == nullptr) return JOB_ERR_OWN;
  // The homed flag must be down before the reference is set, because setNewRefPosAxis takes a
  // raised flag as "already done" and would send no command to the axis.
  m_axsData->get()->setHomed(false);
  for (SlaveHomingData& sl : m_slaves) sl.obj->toIObjAxs()->getData()->setHomed(false);
  clearSwitchesTriggeredInfo();
  if (m_noProfile || m_homing->get().homingBehavior == HomingBehavior::CurrentPosition) {
    // No search is needed here: the present position becomes the reference, and the first
    // onExecute enters POST_PROCESS directly.
    m_state = S::POST_PROCESS;
  } else {
    (void)switchToNextState();
  }
  return JOB_STEP_DONE;
}

// Leaves m_state untouched if there is no successor. On success only the state changes; its
// profile is set up by the next onExecute, and the current call goes on with the old one.
core::MotionResult JobObjCtrlBasedHoming::switchToNextState() {
  CtrlBasedHomingState next = m_state;
  if (!nextCtrlHomingState(m_state, m_homing->get().refType, next)) {
    DRVCMD_TRACE_ERR("%s::switchToNextState: invalid state.", ID);
    return static_cast<core::MotionResult>(m_state);
  }
  m_state = next;
  return static_cast<core::MotionResult>(m_state);
}

// Does the entry work of a state once; further calls in the same state return at the first line.
// m_axsData, m_homing and m_distance must be valid, which onExecute checks before.
JobResult JobObjCtrlBasedHoming::stateChangeDetermineAndBehavior() {
  if (m_state == m_lastEntered) return JOB_STEP_DONE;
  core::data::IAxsData* data = m_axsData->get();
  const core::cmd::HomingParam& h = m_homing->get();
  core::MotionResult r = 0;
  switch (m_state) {
    case S::FORWARD_MOVE:
      // Remembered as the target of BACKWARD_MOVE, so it must be taken before the axis moves.
      m_searchStart = data->getIpoPos();
      r = reInitIpo(m_distance->get(), h.forwardLimits);
      DRVCMD_TRACE_MSG("%s: FORWARD_MOVE to %.4f.", ID, m_searchStart + m_distance->get());
      break;
    case S::FORWARD_STOP:
      r = reInitIpo(STOP_DISTANCE, h.forwardLimits);
      DRVCMD_TRACE_MSG("%s: FORWARD_STOP.", ID);
      break;
    case S::BACKWARD_MOVE:
      // Distances are relative to the present set-point: with a search start of 10 and a stop at
      // 35, the way back is -25.
      r = reInitIpo(m_searchStart - data->getIpoPos(), h.backwardLimits);
      DRVCMD_TRACE_MSG("%s: BACKWARD_MOVE to %.4f.", ID, m_searchStart);
      break;
    case S::BACKWARD_STOP:
      r = reInitIpo(STOP_DISTANCE, h.backwardLimits);
      DRVCMD_TRACE_MSG("%s: BACKWARD_STOP.", ID);
      break;
    case S::MOVE_TO_REFMARK:
      r = reInitIpo(m_sw.refPos - data->getIpoPos(), h.forwardLimits);
      DRVCMD_TRACE_MSG("%s: MOVE_TO_REFMARK to %.4f.", ID, m_sw.refPos);
      break;
    case S::DUMMY:
      // The call that enters the state already counts: it brings 4 down to 3, and the fourth call
      // reaches 0 and leaves the state.
      m_dummyCount = DUMMY_CYCLES;
      DRVCMD_TRACE_MSG("%s: DUMMY.", ID);
      break;
    case S::POST_PROCESS:
      r = calculateRefOffset();
      DRVCMD_TRACE_MSG("%s: POST_PROCESS.", ID);
      break;
    case S::DONE: {
      core::IObj* obj = m_obj != nullptr ? m_obj->get() : nullptr;
      core::IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
      core::statemachine::axs::IStateAxs* stm = axis != nullptr ? axis->getStm() : nullptr;
      // The axis state machine has to accept the end of the command before the output reports it,
      // so a refusal leaves the output at its prepared value.
      if (stm == nullptr || core::isMotionFailure(stm->iCmdDone())) {
        DRVCMD_TRACE_ERR("%s: invalid axis state.", ID);
        return JOB_ERR_OWN;
      }
      m_output.set(core::cmd::CmdAxisPositionT{data->getIpoPos(), 1});
      DRVCMD_TRACE_MSG("%s: command switch to done.", ID);
      return JOB_CMD_FINISHED;
    }
    default:
      DRVCMD_TRACE_ERR("%s::execute: invalid homing state.", ID);
      return JOB_ERR_OWN;
  }
  // Recorded even if the profile setup failed; the failure reaches the caller through the result.
  m_lastEntered = m_state;
  return r;
}

core::MotionResult JobObjCtrlBasedHoming::selectWorkingIpo(CtrlBasedHomingState state,
                                                           const core::cmd::DynamicLimitsT& limits) {
  HomingIpo kind = m_workingKind;
  if (!workingIpoKind(state, limits, kind)) {
    DRVCMD_TRACE_ERR("%s::setActualIpo: invalid homing state.", ID);
    return JOB_ERR_OWN;
  }
  m_workingKind = kind;
  m_working = kind == HomingIpo::IpoVA ? m_ipoVA.get() : kind == HomingIpo::IpoVAJ ? m_ipoVAJ.get() : m_ipoStop.get();
  return 0;
}

// Starts a new profile for the current state. The whole context is reset first, which also makes
// getActCommandVelocity choose the axis limit afresh for the new direction.
core::MotionResult JobObjCtrlBasedHoming::reInitIpo(double distance, const core::cmd::DynamicLimitsT& limits) {
  m_ipo = IpoContext{};
  (void)selectWorkingIpo(m_state, limits);
  if (m_working == nullptr) return JOB_ERR_OWN;
  m_ipo.distance = distance;
  m_ipo.limits = limits;
  updateIpoBoundaryConditions();
  return recalculateIpo();
}

// Fills the working interpolator with the limits of the command and splits the distance into
// magnitude and sign, since the profile is calculated in the direction of travel. The end velocity
// is zero, so each profile is planned to end at standstill.
void JobObjCtrlBasedHoming::updateIpoBoundaryConditions() {
  const core::cmd::DynamicLimitsT& l = m_ipo.limits;
  m_working->setCmdMaxVelocity(l.vel);
  m_working->setActCmdVelocity(l.vel);
  m_working->setCmdMaxAcceleration(l.acc);
  m_working->setCmdMaxDeceleration(l.dec);
  m_working->setEndVelocity(0.0);
  if (std::fabs(l.jerkAcc) > JERK_MIN && std::fabs(l.jerkDec) > JERK_MIN) {
    m_working->setCmdMaxJerkAcc(l.jerkAcc);
    m_working->setCmdMaxJerkDec(l.jerkDec);
  }
  m_ipo.magnitude = std::fabs(m_ipo.distance);
  // signbit also sees the sign of a negative zero, so -0.0 gives magnitude 0 and sign -1.
  m_ipo.sign = std::signbit(m_ipo.distance) ? -1.0 : 1.0;
  m_ipo.time = m_ipo.summedTime = m_ipo.way = m_ipo.summedWay = 0.0;
}

// Plans the rest of the way from the present set-points. Example: of a magnitude of 100, 30 are
// covered, so summedWay becomes 30, way 0 and the new target distance 70. Way and time must be
// added to their sums before they are cleared.
core::MotionResult JobObjCtrlBasedHoming::recalculateIpo() {
  core::data::IAxsData* data = m_axsData->get();
  m_ipo.cmdVelocity = m_working->getActCmdVelocity();
  m_ipo.maxAcceleration = m_working->getCmdMaxAcceleration();
  m_ipo.summedTime += m_ipo.time;
  m_ipo.summedWay += m_ipo.way;
  m_ipo.way = 0.0;
  m_ipo.profileStart = data->getIpoPos();
  m_working->setTargetIpoDistance(m_ipo.magnitude - m_ipo.summedWay);
  m_working->activateRecalculation();
  // Axis values are turned into the direction of travel: a velocity of -2 on a negative distance
  // enters the profile as +2.
  m_working->setStartVelocity(m_ipo.sign * data->getIpoVel());
  m_working->setStartAcceleration(m_ipo.sign * data->getIpoAcc());
  const core::MotionResult r = m_working->prepare();
  m_ipo.totalTime = m_working->getTotalTime();
  m_ipo.time = 0.0;
  return core::isMotionFailure(r) ? JOB_ERR_OWN : 0;
}

// The commanded velocity times the override, capped by the axis limit. Example: 2.0 with override
// 0.5 gives 1.0, and a limit of 0.8 makes it 0.8. The base is the commanded maximum, not the
// active velocity that updateIpoAndSetResult overwrites.
double JobObjCtrlBasedHoming::getActCommandVelocity() {
  const double c = m_working->getCmdMaxVelocity();
  const double f = m_axsData->get()->getVelOverrideData().getActiveOverrideValue();
  // Chosen on the first evaluation after reInitIpo and kept over recalculations, so an exceeded
  // limit is reported once per profile and not in each cycle.
  if (!m_ipo.velLimitChosen) {
    const core::cfg::IAxsCfg* cfg = m_obj->get()->toIObjAxs() != nullptr ? m_obj->get()->toIObjAxs()->getAxsCfg()
                                                                         : nullptr;
    const bool negative = m_ipo.distance - m_ipo.summedWay - m_ipo.way < 0.0;
    m_ipo.velLimit = cfg == nullptr ? c : negative ? cfg->getLimVelNeg() : cfg->getLimVelPos();
    m_ipo.velLimitChosen = true;
    checkAndSetVelLimDiag(c, negative ? "negative" : "positive");
  }
  return std::fmin(m_ipo.velLimit, f * c);
}

// Uses the stored command limit, because the interpolator's maximum already contains the last
// override: reading that back at 0.5 would give a quarter in the next cycle.
double JobObjCtrlBasedHoming::getActCommandAcceleration() const {
  return m_axsData->get()->getAccOverrideData().getActiveOverrideValue() * m_ipo.limits.acc;
}

// Only reports; the capping itself happens in getActCommandVelocity. m_ipo.velLimit must be chosen
// before the call.
void JobObjCtrlBasedHoming::checkAndSetVelLimDiag(double velocity, const char* word) {
  if (!(velocity - m_ipo.velLimit > 1e-6)) return;
  core::dia::IDia* dia = m_obj->get()->getDiagnosis();
  if (dia == nullptr) return;
  core::cmd::ICmdFrame* frame = m_cmd != nullptr && m_cmd->get() != nullptr ? m_cmd->get()->getFrame() : nullptr;
  const core::dia::CmdSourceInfoInternal source =
      frame != nullptr ? frame->getSourceInfo() : core::dia::CmdSourceInfoInternal{};
  // The text shows both in the axis' velocity unit.
  double limit = m_ipo.velLimit;
  double commanded = velocity;
  const char* unit = "m/s";
  core::IObjAxs* axs = m_obj->get()->toIObjAxs();
  const core::cfg::IAxsCfg* cfg = axs != nullptr ? axs->getAxsCfg() : nullptr;
  if (cfg != nullptr && cfg->getUnitCfg() != nullptr) {
    const core::ObjUnitConfig units = cfg->getUnitCfg()->getCfg();
    const char* text = nullptr;
    if (core::UnitHelper::convertFromSI(core::UnitValueType::VELOCITY, units, text, limit) &&
        core::UnitHelper::convertFromSI(core::UnitValueType::VELOCITY, units, text, commanded) && text != nullptr) {
      unit = text;
    } else {
      // If one of the two conversions fails, both values go back to SI, so that the text never
      // mixes units.
      limit = m_ipo.velLimit;
      commanded = velocity;
    }
  }
  dia->setNewDiag(0x090E0000, 0x0C560100, source, __FILE__, __func__, __LINE__, "%s limit: %0.3f %s, commanded: %0.3f %s",
                  word, limit, unit, commanded, unit);
  dia->sendDiagnosis(__FILE__, __func__, __LINE__);
}

// Advances the profile by the remaining cycle time and writes the result as set-points. A changed
// override leads to a new calculation first, so that this cycle already follows the new values.
core::MotionResult JobObjCtrlBasedHoming::updateIpoAndSetResult() {
  core::IObj* obj = m_obj->get();
  core::data::IAxsData* data = m_axsData->get();
  const double v = getActCommandVelocity();
  const double a = getActCommandAcceleration();
  if ((std::fabs(v - m_ipo.cmdVelocity) > EPS || std::fabs(a - m_ipo.maxAcceleration) > EPS) &&
      std::fabs(m_ipo.distance - m_ipo.summedWay - m_ipo.way) > EPS) {
    m_working->setActCmdVelocity(v);
    m_working->setCmdMaxAcceleration(a);
    const core::MotionResult r = recalculateIpo();
    if (core::isMotionFailure(r)) return r;
  }
  core::IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  m_ipo.time += obj != nullptr ? obj->getRemainingCycleTime() : 0.0;
  double p = 0.0, vel = 0.0, acc = 0.0, jrk = 0.0;
  if (core::isMotionFailure(m_working->execute(m_ipo.time, &p, &vel, &acc, &jrk))) return JOB_ERR_OWN;
  m_ipo.way = p;
  // The profile yields a covered way that counts from profileStart; the sign turns it back into an
  // axis position.
  double pos = m_ipo.profileStart + m_ipo.sign * p;
  core::IAxisProfileAdapter* adapter = axis != nullptr ? axis->getAxisProfileAdapter() : nullptr;
  // Set-points are written only with power on and in positioning mode. Time and way in m_ipo have
  // already advanced here.
  if (adapter == nullptr || adapter->getPowerMode() != POWER_ON ||
      adapter->getMotionOperationMode() != core::MOTION_AXS_OPMODE_POSITIONING) {
    return 0;
  }
  const core::cfg::IAxsCfg* cfg = obj->toIObjAxs() != nullptr ? obj->toIObjAxs()->getAxsCfg() : nullptr;
  if (cfg != nullptr && cfg->getAxisModulo() && cfg->getAxisModuloValue() > 0.0) {
    // Wrapped into the modulo range before storing; the next recalculation takes this wrapped
    // value as its profileStart.
    pos = calcModulo(pos, cfg->getAxisModuloValue());
  }
  data->setIpoPos(pos);
  data->setIpoVel(m_ipo.sign * vel);
  data->setIpoAcc(m_ipo.sign * acc);
  data->setIpoJrk(m_ipo.sign * jrk);
  return 0;
}

// Decides by time, not by position. The remaining cycle time is set to zero because this profile
// has used up the cycle.
bool JobObjCtrlBasedHoming::reachTargetPos() {
  if (m_ipo.time < m_ipo.totalTime) return false;
  if (core::IObj* obj = m_obj != nullptr ? m_obj->get() : nullptr) obj->setRemainingCycleTime(0.0);
  return true;
}

bool JobObjCtrlBasedHoming::isInMovingState() const {
  // A range test that relies on the order of the enumerators: a state placed between these two
  // counts as moving.
  return m_state >= S::FORWARD_MOVE && m_state <= S::MOVE_TO_REFMARK;
}

core::MotionResult JobObjCtrlBasedHoming::updateLimitSwitchState() {
  core::MotionResult r = checkLimitSwitch(m_obj->get(), m_sw);
  if (r != 0) return r;
  for (SlaveHomingData& sl : m_slaves) {
    if ((r = checkLimitSwitch(sl.obj, sl.sw)) != 0) return r;
  }
  return 0;
}

// A reached limit is reported on the axis concerned and ends the homing with an error. An axis
// without cyclic data passes without a check.
core::MotionResult JobObjCtrlBasedHoming::checkLimitSwitch(core::IObj* axis, SwitchUpdateState& state) {
  core::IObj* obj = axis;
  SwitchUpdateState& sw = state;
  const comm::axisprofile::IAxisProfileCyclicDataC* c = cyclicPart(obj);
  if (c == nullptr) return 0;
  // Copies of the flags, as the flags may be cleared below while the evaluation still needs the
  // ones this cycle's values were read with.
  const bool checkPos = sw.checkPosLimit;
  const bool checkNeg = sw.checkNegLimit;
  const std::int32_t pos = checkPos ? readInput(INPUT_POS_LIMIT, obj) : 0;
  const std::int32_t neg = checkNeg ? readInput(INPUT_NEG_LIMIT, obj) : 0;
  // An input that cannot be read is not configured: warned once, then no
  // longer watched in this command.
  if (checkPos && pos < 0) {
    sw.checkPosLimit = false;
    DRVCMD_TRACE_WARN("Positive I/O might not be configured on %s.", nameOf(obj).c_str());
  }
  if (checkNeg && neg < 0) {
    sw.checkNegLimit = false;
    DRVCMD_TRACE_WARN("Negative I/O might not be configured on %s.", nameOf(obj).c_str());
  }
  switch (evaluateLimitSwitches(checkPos, pos, checkNeg, neg)) {
    case LimitSwitchResult::PositiveReached:
      sendDia(0x090F2063, 0x0C560461, " limitation reached.", "positive", obj);
      return JOB_ERR_OWN;
    case LimitSwitchResult::NegativeReached:
      sendDia(0x090F2063, 0x0C560461, " limitation reached.", "negative", obj);
      return JOB_ERR_OWN;
    default:
      return 0;
  }
}

// Unlike a limit input, a reference switch that cannot be read is an error, because the search
// depends on it.
core::MotionResult JobObjCtrlBasedHoming::checkAndSaveDetectedRefPos(core::IObj* axis, SwitchUpdateState& state) {
  if (cyclicPart(axis) == nullptr) return 0;
  const std::int32_t read = readInput(INPUT_REF_SWITCH, axis);
  if (read < 0) {
    char text[128];
    std::snprintf(text, sizeof text, "Reference switch might not be configured on %s.", nameOf(axis).c_str());
    // Named after the axis read, reported on the homed axis.
    sendDia(0x090F2063, 0x0C560462, text, nullptr);
    return JOB_ERR_OWN;
  }
  (void)trackRefSwitch(state, read, axis->toIObjAxs()->getData()->getActualPos());
  return 0;
}

core::MotionResult JobObjCtrlBasedHoming::updateRefState(bool& master, bool& slaves) {
  core::MotionResult r = checkAndSaveDetectedRefPos(m_obj->get(), m_sw);
  if (core::isMotionFailure(r)) return r;
  bool all = true;
  for (SlaveHomingData& sl : m_slaves) {
    if (sl.ownRefSwitch) {
      r = checkAndSaveDetectedRefPos(sl.obj, sl.sw);
      if (core::isMotionFailure(r)) return r;
      // One slave still waiting for its own switch keeps the result false. Without slaves it stays
      // true, and the master alone decides.
      all = all && sl.sw.refDetected;
    } else if (m_sw.refDetected && !m_prevMaster) {
      // Takes the master's edge now and counts from the next evaluation on.
      sl.sw.refPos = sl.obj->toIObjAxs()->getData()->getActualPos();
      sl.sw.refDetected = true;
    } else {
      all = all && sl.sw.refDetected;
    }
  }
  master = m_sw.refDetected;
  slaves = all;
  // Kept for the next call, where a slave without its own switch recognises the master's edge by
  // comparing old and new state.
  m_prevMaster = m_sw.refDetected;
  return 0;
}

// Sets the reference of one axis and may need several calls. A positive answer of the referencing
// function means still busy, a negative one failure and zero done; a missing function counts as
// failure.
JobResult JobObjCtrlBasedHoming::setNewRefPosAxis(core::IObj* axis, double position, double offset,
                                                  std::int32_t mode) {
  core::IObj* obj = axis;
  core::data::IAxsData* data = obj->toIObjAxs()->getData();
  const comm::axisprofile::IAxisProfileCommandC* c = commandPart(obj);
  if (c == nullptr) {
    data->setActualPos(position + offset);
    data->setHomed(true);
    DRVCMD_TRACE_MSG("NewRef %.3f with Offset %.3f has been set on %s.", position, offset, nameOf(obj).c_str());
    return JOB_STEP_DONE;
  }
  // Keeps an axis that has finished from getting the command again while others are still busy.
  if (data->isHomed()) return JOB_STEP_DONE;
  const std::int32_t r =
      c->setReferencingPosition != nullptr ? c->setReferencingPosition(c->handle, position + offset, 0, mode) : -1;
  if (r > 0) return JOB_STEP_AGAIN;
  if (r < 0) {
    DRVCMD_TRACE_ERR("Set new reference failed on %s!", nameOf(obj).c_str());
    return JOB_ERR_OWN;
  }
  data->setHomed(true);
  if (mode == 1) data->setActualPos(position + offset);
  DRVCMD_TRACE_MSG("NewRef %.3f with Offset %.3f has been set on %s.", position, offset, nameOf(obj).c_str());
  return JOB_STEP_DONE;
}

// The homed axis comes first; slaves are started only once it is done. The step is finished when
// all axes are marked as homed, and until then onExecute calls it again.
JobResult JobObjCtrlBasedHoming::setNewRefPosToAxes() {
  const core::cmd::HomingParam& h = m_homing->get();
  const std::int32_t mode = setPosMethodConvert(h.refMode);
  JobResult r = setNewRefPosAxis(m_obj->get(), h.newRefPos, m_sw.refOffset, mode);
  if (core::isMotionFailure(r)) return r;
  if (r != JOB_STEP_DONE) return JOB_STEP_AGAIN;
  core::data::IAxsData* data = m_axsData->get();
  if (mode != REF_MODE_NO_ACTION) data->setIpoPos(h.newRefPos + m_sw.refOffset);
  bool homed = data->isHomed();
  for (SlaveHomingData& sl : m_slaves) {
    r = setNewRefPosAxis(sl.obj, sl.newRefPos, sl.sw.refOffset, mode);
    if (core::isMotionFailure(r)) return r;
    homed = homed && sl.obj->toIObjAxs()->getData()->isHomed();
  }
  return homed ? JOB_STEP_DONE : JOB_STEP_AGAIN;
}

// An error level above zero ends the homing: it is reported on the homed axis, and the level is
// raised to SEVERE.
core::MotionResult JobObjCtrlBasedHoming::handleError(core::IObj* axis) {
  core::IObj* obj = axis;
  if (static_cast<std::int32_t>(obj->getErrLevel()->load()) <= 0) return 0;
  sendDia(0x090F2002, 0x0C570100, nullptr);
  obj->setErrLevel(core::ErrLevel::SEVERE, false);
  return JOB_ERR_OWN;
}

JobResult JobObjCtrlBasedHoming::onExecute() {
  if (m_obj == nullptr || m_obj->get() == nullptr || m_axsData == nullptr || m_axsData->get() == nullptr ||
      m_homing == nullptr || m_distance == nullptr) {
    return JOB_ERR_OWN;
  }
  // State entry comes first, so that the steps below work with the profile that belongs to
  // m_state.
  JobResult r = stateChangeDetermineAndBehavior();
  if (core::isMotionFailure(r) || r == JOB_CMD_FINISHED) return r;
  if (m_state == S::DUMMY) {
    if (--m_dummyCount <= 0) (void)switchToNextState();
    return JOB_STEP_DONE;
  }
  if (m_state == S::POST_PROCESS) {
    r = setNewRefPosToAxes();
    if (core::isMotionFailure(r)) return r;
    if (r == JOB_STEP_DONE) (void)switchToNextState();
  }
  r = updateLimitSwitchState();
  if (core::isMotionFailure(r)) return r;
  if (m_homing->get().homingBehavior == HomingBehavior::HomeSwitch) {
    bool master = false;
    bool slaves = false;
    r = updateRefState(master, slaves);
    if (core::isMotionFailure(r)) return r;
    if (master && slaves) {
      // The detection is cleared together with the state change, so the next state has to find its
      // edge anew.
      clearSwitchesTriggeredInfo();
      (void)switchToNextState();
    }
  }
  if (isInMovingState()) {
    r = updateIpoAndSetResult();
    if (core::isMotionFailure(r)) return r;
    if (reachTargetPos()) {
      // Running to the end is normal for a stop and for the move to the reference mark. A search
      // move that ends this way has covered its whole distance without the switch.
      if (m_workingKind != HomingIpo::IpoStop && m_state != S::MOVE_TO_REFMARK) {
        sendDia(0x090F2063, 0x0C560462, "Home switch has not found.");
        return JOB_ERR_OWN;
      }
      (void)switchToNextState();
    }
  }
  return handleError(m_obj->get());
}

}  // namespace motion::drivecmd::job::axs
