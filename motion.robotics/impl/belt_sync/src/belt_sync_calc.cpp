// Calculates how far a kinematics' pose must be shifted in a cycle so that it follows a moving
// belt, and decides when synchronising, decoupling and desynchronising begin and end. Preparation
// runs initData and then adaptEndPose, which fix the limits, coordinate systems, start plane and
// target. In the cycle, preProcessBeltSync holds the path until the belt passes the start plane,
// executeBeltSync advances the state machine and adds the offset, and finalProcessBeltSync decides
// whether the command may end. Consecutive commands hand over their states through the
// BeltSyncData record of the kinematics. An error level or an abort starts the configured
// reaction, which can retract the tool to a plane and run down the belt motion.
#define ROBOTICS_TRACE_FILE "belt_sync_calc"
#include "motion/robotics/belt_sync/belt_sync_calc.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/kin_belt_sync_cfg.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/cmd/kin/kin_cmd_steer.h"
#include "motion/core/cmd/opt/cmd_opt_builtin.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/data/override_data.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/ipo/traj_svaj_7ph.h"
#include "motion/core/job/geometry/i_geo_elements.h"
#include "motion/core/job/job_env.h"
#include "motion/core/job/job_records.h"
#include "motion/core/modulo/modulo.h"
#include "motion/core/obj_factory.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/spline/polynomial.h"
#include "motion/robotics/debug_trace.h"
#include "motion/robotics/frame.h"

namespace motion::robotics {

namespace core = motion::core;
using core::cmd::KinPose;
using core::math::DERIV_0;
using core::math::DERIV_INTEGRAL;

namespace {
// The top bit marks a failure in both the job and the belt-sync codes: BELT_SYNC_ERR_GENERAL
// (0xF0900001) fails, BELT_SYNC_RETRACT_FINISHED (0x00900003) does not.
bool failed(std::uint32_t r) { return (r & 0x80000000u) != 0; }
const char* okText(const void* p) { return p != nullptr ? "ok" : "not ok"; }
const char* flag(bool b) { return b ? "true" : "false"; }
const char* errStateName(std::int32_t s) {
  switch (s) {
    case NO_ERROR_STATE: return "NO_ERROR_STATE";
    case ERR_DESYNC: return "ERR_DESYNC";
    case ERR_RETRACT: return "ERR_RETRACT";
    case ERR_RETRACT_AND_DESYNC_SIM: return "ERR_RETRACT_AND_DESYNC_SIM";
    case ERR_DESYNCHRONIZED: return "ERR_DESYNCHRONIZED";
    default: return "";
  }
}
const char* errLevelName(core::ErrLevel l) {
  switch (static_cast<int>(l)) {
    case 0: return "NONE";
    case 1: return "LIGHT";
    case 2: return "SEVERE";
    case 3: return "CRITICAL";
    default: return "UNDEFINED";
  }
}
// The three states share one treatment: progress towards the target is still running, whether the
// motion began from rest, after decoupling or in the middle of it.
bool isSyncing(BeltSyncExecStateMachine s) {
  return s == SYNCHRONIZING || s == RESYNC_FROM_DECOUPLED || s == RESYNC_FROM_DECOUPLING;
}
// Tells a usable jerk limit from one that counts as not set. 500 is usable; 0 and 100000 are not,
// and neither is a value above 100000.
bool jerkSet(double j) { return j >= 0.001 && std::fabs(j - 100000.0) > 0.001 && j <= 100000.0; }
}  // namespace

BeltSyncCalc::BeltSyncCalc()
    : m_stm(std::make_shared<BeltSyncStatemachine>()),
      m_wayCalc(std::make_shared<BeltSyncWayCalc>()),
      m_coordSys(std::make_shared<BeltSyncCoordSys>()) {}

BeltSyncCalc::~BeltSyncCalc() {
  wayIpoRelPoly.reset();
  m_retractProfile.reset();
  m_coordSys.reset();
  m_wayCalc.reset();
  m_stm.reset();
}

// Signed shortest way from b to a on the periodic belt value, so a wrap between the two readings
// does not look like a jump of nearly a whole period. The callers read a result of zero or more as
// "a has reached or passed b". Until initData has fetched the modulo table, the static function
// does the same work.
double BeltSyncCalc::beltWay(double a, double b) const {
  if (m_modulo != nullptr && m_modulo->calcShortestDiff != nullptr) {
    return m_modulo->calcShortestDiff(a, b, BELT_VALUE_PERIOD, false);
  }
  return core::modulo::Modulo::calcShortestDiff(a, b, BELT_VALUE_PERIOD, false);
}

// The conversion factor brings the axis velocity into the unit of the path. A missing axis counts
// as a belt at rest.
double BeltSyncCalc::beltVel() const {
  return beltAxsData != nullptr ? beltAxsData->getActualVel() * beltValConvFactor : 0.0;
}

std::uint64_t BeltSyncCalc::cmdId() const {
  core::cmd::ICmdFrame* f = m_cmd != nullptr ? m_cmd->getFrame() : nullptr;
  return f != nullptr ? f->getId() : 0;
}
std::uint64_t BeltSyncCalc::cmdSubId() const {
  core::cmd::ICmdFrame* f = m_cmd != nullptr ? m_cmd->getFrame() : nullptr;
  return f != nullptr ? f->getSubId() : 0;
}

void BeltSyncCalc::raiseErrLevel() const {
  if (m_obj != nullptr) m_obj->setErrLevel(core::ErrLevel::LIGHT, false);
}

// Reports a diagnosis and raises the error level to LIGHT. The level is raised even when no
// diagnosis object exists, because calcCompensation reads it to start the error reaction.
void BeltSyncCalc::sendDiag(std::uint32_t detail, const char* function, int line, const char* fmt, ...) const {
  core::dia::IDia* dia = m_obj != nullptr ? m_obj->getDiagnosis() : nullptr;
  if (dia != nullptr) {
    char text[256];
    va_list args;
    va_start(args, fmt);
    // Text beyond 255 characters is cut off. The finished text is then passed on through "%s", so
    // a percent sign in a belt name is not taken for a format again.
    std::vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    core::cmd::ICmdFrame* f = m_cmd != nullptr ? m_cmd->getFrame() : nullptr;
    const core::dia::CmdSourceInfoInternal src = f != nullptr ? f->getSourceInfo() : core::dia::CmdSourceInfoInternal{};
    dia->setNewDiag(DIAG_MAIN, detail, src, "belt_sync_calc", function, static_cast<std::uint32_t>(line), "%s", text);
    dia->sendDiagnosis("belt_sync_calc", function, static_cast<std::uint32_t>(line + 1));
  }
  raiseErrLevel();
}

// Sets or clears one named stop condition in the velocity override. preProcessBeltSync sets it,
// and both that method and the state machine step clear it; a path that sets it without a later
// clear would leave the kinematics waiting.
void BeltSyncCalc::setWaitForStart(bool set) const {
  if (m_kinData == nullptr) return;
  m_kinData->getVelOverrideData().setInternalStopCondition(
      core::data::BELT_SYNC_WAIT_FOR_START, set);
}

// Only the states go back from the cycle: the record's other fields belong
// to the preparation, which may already be at a later command.
void BeltSyncCalc::storeBeltSyncData() {
  // Only at a change: the record's copy carries the belt name.
  if (m_kinData == nullptr || (m_bsData.state == m_storedState && m_bsData.errorState == m_storedErrState)) return;
  m_storedState = m_bsData.state;
  m_storedErrState = m_bsData.errorState;
  core::data::BeltSyncData rec = m_kinData->getBeltSyncData();
  rec.state = m_bsData.state;
  rec.errorState = m_bsData.errorState;
  m_kinData->setBeltSyncData(rec);
}

// Takes the states from the shared record again at the start of execution, because the copy made
// in initData can be older than the last cycle of the command before. The stored values follow, so
// that storeBeltSyncData compares against what the record really holds.
void BeltSyncCalc::reloadStates() {
  if (m_kinData == nullptr) return;
  const core::data::BeltSyncData rec = m_kinData->getBeltSyncData();
  m_bsData.state = rec.state;
  m_bsData.errorState = rec.errorState;
  m_storedState = rec.state;
  m_storedErrState = rec.errorState;
}

// ---- preparation

std::uint32_t BeltSyncCalc::initData(const OptionBeltSyncT* option, const core::data::IAxsData* axsData,
                                     double convFactor, core::IObj* kin, core::job::IGeometryReadWrite* geo,
                                     core::cmd::ICmd* cmd, const core::cmd::DynamicLimitsT& limits, core::job::OptMetaInfo meta,
                                     const double* totalTimeMin, double& factor,
                                     const core::job::KinProgAttributesRecord* attributes) {
  // A kinematics that cannot give its data counts as missing.
  core::IObjKin* objKin = kin != nullptr ? kin->toIObjKin() : nullptr;
  core::data::IKinData* kinData = objKin != nullptr ? objKin->getData() : nullptr;
  if (option == nullptr || axsData == nullptr || geo == nullptr || cmd == nullptr || kinData == nullptr) {
    ROBOTICS_TRACE_ERR("Data is invalid or nullptr. BeltSyncData: %s, beltAxsData: %s, objPtr: %s, pathGeoPtr: %s, "
                       "cmdPtr: %s",
                       okText(option), okText(axsData), okText(kinData), okText(geo), okText(cmd));
    return JOB_E_NULL;
  }
  // From here on members are overwritten, so a later refusal leaves this object partly set up. The
  // caller has to treat a failed initData as the end of the command.
  beltName = option->beltName;
  beltValue = option->beltValue;
  m_obj = kin;
  m_geo = geo;
  m_cmd = cmd;
  cmdOptMeta = meta;
  beltAxsData = axsData;
  beltValConvFactor = convFactor;
  isErrStateActive_ = false;
  m_kinData = kinData;
  core::cfg::IKinCfg* kinCfg = objKin->getKinCfg();
  // Without a belt-sync configuration the check below refuses the command.
  m_cfg = kinCfg != nullptr ? kinCfg->getKinBeltSyncCfg() : nullptr;
  // A copy taken before the record is given the new belt further down. Its name and value still
  // describe the previous command's belt, which decoupling needs.
  m_bsData = m_kinData->getBeltSyncDataRef();
  m_attributes = attributes;
  if (!checkAndSetSyncLengthAndEndPlaneValue()) {
    traceBeltSyncData();
    return JOB_E_INVALID;
  }
  double velPath = 0.0, accPath = 0.0, jrkPath = 0.0, accComp = 0.0, jrkComp = 0.0;
  BeltSyncResult r = determineDynamicLimits(limits, velPath, accPath, jrkPath, accComp, jrkComp, factor);
  if (failed(r)) return beltSyncResultToJobResult(r);

  OptionBeltSyncCS pcs = option->beltCs;
  // For desynchronising, the belt system is replaced by the identity (no translation, quaternion
  // 0, 0, 0, 1), so the target of this command is not shifted or turned by the belt system.
  if (meta == OPT_META_DESYNC) {
    pcs.translation = {0.0, 0.0, 0.0};
    pcs.orientation = {0.0, 0.0, 0.0, 1.0};
  }
  // A system the transformation refuses would leave the previous one in
  // place: the command stops before it moves, as a refused direction does.
  if (failed(m_coordSys->initPCS(pcs)) || failed(m_coordSys->initCCS(option->cameraCs))) {
    traceBeltSyncData();
    return JOB_E_INVALID;
  }
  const std::uint32_t dirResult =
      m_coordSys->initPosCompFromWayCalc(meta == OPT_META_DECOUPLE || meta == OPT_META_DESYNC, kin, cmd);
  // This is already a job result and is returned as it is, without beltSyncResultToJobResult.
  if (failed(dirResult)) {
    traceBeltSyncData();
    return dirResult;
  }
  cycleTime = kin->getCycleTime();
  currentTime = 0.0;

  Frame& frame = Frame::getInstance();
  // The cast gives null when the frame offers no table of this type. Preparation then stops,
  // although beltWay could fall back on the static function.
  m_modulo = dynamic_cast<const core::modulo::ModuloT*>(frame.getModulo());
  if (m_modulo == nullptr) {
    ROBOTICS_TRACE_ERR("%s", "Internal Error: Cannot get ModuloT from Frame!");
    return JOB_E_NULL;
  }
  const core::IMotionExt* ext = frame.getMotionExtIF();
  if (ext == nullptr) {
    ROBOTICS_TRACE_ERR("%s", "Internal Error: Cannot get motion extension interface from Frame");
    traceBeltSyncData();
    return JOB_E_NULL;
  }
  m_factory = ext->getObjFactory();
  if (m_factory == nullptr) {
    ROBOTICS_TRACE_ERR("%s", "Internal Error: Cannot get object factory from motion extension interface");
    traceBeltSyncData();
    return JOB_E_NULL;
  }
  // Has to follow determineDynamicLimits, which fills the path and compensation limits passed
  // here.
  r = m_wayCalc->init(m_factory, velPath, accPath, jrkPath, accComp, jrkComp, totalTimeMin);
  if (failed(r)) return beltSyncResultToJobResult(r);
  r = initRetract(m_factory);
  if (failed(r)) return beltSyncResultToJobResult(r);

  // Must be read before name and value are replaced at the end of this method, otherwise the
  // previous belt would be lost.
  prevBeltName = m_bsData.name;
  prevBeltValue = m_bsData.value;
  // With no previous belt on record, the current axis stands in, so decoupling has an axis to
  // measure against. A recorded name that no longer leads to an axis with data refuses the
  // command.
  prevBeltAxsData = beltAxsData;
  if (!prevBeltName.empty()) {
    core::obj_manager::IObjectManager* objs = ext->getObjManager();
    core::IObj* prev = objs != nullptr ? objs->findObject(prevBeltName.c_str(), core::ObjectType::Axis) : nullptr;
    core::IObjAxs* axs = prev != nullptr ? prev->toIObjAxs() : nullptr;
    if (axs == nullptr || axs->getData() == nullptr) {
      ROBOTICS_TRACE_ERR("Belt object not found: %s", prevBeltName.c_str());
      return JOB_E_NULL;
    }
    prevBeltAxsData = axs->getData();
  }
  // The record is changed last, after the checks above have passed, so a refused command does not
  // leave its belt name behind for the next one.
  core::data::BeltSyncData rec = m_kinData->getBeltSyncData();
  rec.name = beltName;
  rec.value = beltValue;  // the record's float: the belt value of the last synchronisation
  m_kinData->setBeltSyncData(rec);
  m_bsData.name = beltName;
  m_bsData.value = beltValue;
  return JOB_OK;
}

// Splits the dynamic limits between the path and the belt compensation, which act at the same
// time. With a share f of 0.2, an incoming factor of 1.0, velocity 2, acceleration 10 and
// deceleration 8, the path keeps the factor 0.8, velocity 1.6 and acceleration 6.4, and the
// compensation gets acceleration 1.6.
BeltSyncResult BeltSyncCalc::determineDynamicLimits(const core::cmd::DynamicLimitsT& limits, double& velPath,
                                                    double& accPath, double& jrkPath, double& accComp,
                                                    double& jrkComp, double& factor) {
  double f = 0.1;
  if (m_cfg == nullptr || m_cfg->getDynLimFactor(beltName, f) != core::cfg::BELT_SYNC_OK) {
    ROBOTICS_TRACE_ERR("For belt: %s, no kinematics belt sync configuration exists", beltName.c_str());
    return BELT_SYNC_ERR_GENERAL;
  }
  // The smaller value wins, so a factor that was already reduced before this call is not raised
  // again.
  factor = std::min(factor, 1.0 - f);
  accComp = f * std::min(limits.acc, limits.dec);
  velPath = limits.vel * factor;
  accPath = std::min(factor * limits.acc, factor * limits.dec);
  jrkPath = limits.jerkAcc * factor;
  const bool a = jerkSet(limits.jerkAcc);
  const bool d = jerkSet(limits.jerkDec);
  // Takes the smaller jerk when both are set, the one that is set when the other is not, and 0.0
  // when neither is. With 500 and 100000 the result is 500, because 100000 counts as not set.
  const double j = (a && d) ? std::min(limits.jerkAcc, limits.jerkDec) : a ? limits.jerkAcc : d ? limits.jerkDec : 0.0;
  jrkComp = f * j;
  return BELT_SYNC_OK;
}

bool BeltSyncCalc::checkAndSetSyncLengthAndEndPlaneValue() {
  if (m_cfg == nullptr || m_cfg->getSyncLength(beltName, syncLength) != core::cfg::BELT_SYNC_OK ||
      m_cfg->getDistToEndPlane(beltName, distToEndPlane) != core::cfg::BELT_SYNC_OK) {
    ROBOTICS_TRACE_ERR("For belt: %s, no kinematics belt sync configuration exists", beltName.c_str());
    return false;
  }
  // Synchronising has to be finished before the end plane, so a sync length of 500 with an end
  // plane at 400 is refused. Equal values are accepted.
  if (distToEndPlane < syncLength) {
    sendDiag(DETAIL_END_PLANE_BELOW_SYNC, __func__, __LINE__,
             "The distance to end plane is smaller than the synchronization length. Synchronization length = %.6f, "
             "distance to end plane = %.6f, beltname: %s",
             syncLength, distToEndPlane, beltName.c_str());
    return false;
  }
  return true;
}

// Derives the start plane and the first target from the programmed end pose, or carries them over
// from the record. A command that starts or changes a synchronisation writes them; later commands
// on the same belt read them, so the commands have to be prepared in their order.
std::uint32_t BeltSyncCalc::adaptEndPose() {
  if (m_geo == nullptr || m_kinData == nullptr) return JOB_E_NULL;
  KinPose end;
  std::uint32_t r = m_geo->getGeoKinPoseEnd(end);
  if (failed(r)) {
    ROBOTICS_TRACE_ERR("%s", "Error in getGeoKinPoseEnd");
    traceBeltSyncData();
    return r;
  }
  core::data::BeltSyncData rec = m_kinData->getBeltSyncData();
  // With belt value 100 and an end pose at x = 30, the start plane is reached at belt value 70 and
  // the target at 100. With x = -20 both lie at 120, the end pose is moved to x = 0, and the
  // record keeps a distance of 20 to the start plane.
  if (cmdOptMeta == 0 || cmdOptMeta == OPT_META_DECOUPLE) {
    const double x = end.pos.x();
    const auto reduce = m_modulo != nullptr && m_modulo->calcModulo != nullptr ? m_modulo->calcModulo
                                                                               : &core::modulo::Modulo::calcModulo;
    beltValueStartPlane = reduce(beltValue - x, BELT_VALUE_PERIOD);
    // Read before the record gets the new target: initExecution measures the decoupling way
    // against the old one.
    beltValueFirstTargetPositionPrev = beltRecordFirstTarget(rec);
    // The target lies before the start plane: it is reached on the plane.
    beltValueFirstTargetPosition = x >= 0.0 ? beltValue : beltValueStartPlane;
    setBeltRecordDistToStartPlane(rec, -x);
    setBeltRecordFirstTarget(rec, beltValueFirstTargetPosition);
    m_kinData->setBeltSyncData(rec);
    // The local copy gets the same values as the record, so that the error trace shows what this
    // command has set.
    setBeltRecordDistToStartPlane(m_bsData, -x);
    setBeltRecordFirstTarget(m_bsData, beltValueFirstTargetPosition);
    if (x >= 0.0) return JOB_OK;
    end.pos.x() = 0.0;
    r = m_geo->setGeoKinPoseEnd(end);
    if (failed(r)) {
      ROBOTICS_TRACE_ERR("%s", "Error in getGeoKinPoseEnd");
      traceBeltSyncData();
      return r;
    }
    return JOB_OK;
  }
  beltValueFirstTargetPosition = beltRecordFirstTarget(rec);
  // Desynchronising needs the stored target for its way, but its own end pose stays as programmed.
  if (cmdOptMeta == OPT_META_DESYNC) return JOB_OK;
  const double distToStartPlane = beltRecordDistToStartPlane(rec);
  // When the first target was moved onto the start plane, a following command whose first
  // attribute has the value 2 is moved by the same distance. With 20 on record, an end at x = 5
  // becomes x = 25, which keeps its distance to the moved point.
  if (distToStartPlane > 0.0 && m_attributes != nullptr && m_attributes->attributes[0].value == 2) {
    end.pos.x() += distToStartPlane;
    r = m_geo->setGeoKinPoseEnd(end);
    if (failed(r)) {
      ROBOTICS_TRACE_ERR("%s", "Error in getGeoKinPoseEnd");
      traceBeltSyncData();
      return r;
    }
  }
  return JOB_OK;
}

// ---- cycle

BeltSyncResult BeltSyncCalc::initExecution() {
  ipoEndReached = true;
  ipoLength = 0.0;
  if (m_geo != nullptr) (void)m_geo->getGeoIpoLength(ipoLength);
  // A path this short gives no usable progress. The flag keeps calcCompensation from dividing by a
  // length near zero and lets progress follow time instead.
  noPathMotion = ipoLength < 1e-8;
  reloadStates();
  BeltSyncResult r = m_stm->initStatemachine(&m_bsData, cmdOptMeta);
  storeBeltSyncData();
  if (failed(r)) {
    ROBOTICS_TRACE_ERR("BeltSyncCalc::initExecution initStatemachine failed - MetaInfo: %d", static_cast<int>(cmdOptMeta));
    return r;
  }
  // A reaction taken over from the command before counts as active from the start, so
  // calcCompensation does not start a second one.
  if (m_stm->getBeltSyncErrState() != NO_ERROR_STATE) isErrStateActive_ = true;
  ROBOTICS_TRACE_MSG("BeltSyncCalc::initExecution - MetaInfo: %d, cmdId: %lu, subId: %lu", static_cast<int>(cmdOptMeta),
                     static_cast<unsigned long>(cmdId()), static_cast<unsigned long>(cmdSubId()));
  // Decoupling leaves the previous belt, so its way is measured on that axis and against the
  // previous target. Desynchronising leaves the current belt and uses the current pair. The
  // decouple clock starts at zero in both cases.
  if (cmdOptMeta == OPT_META_DECOUPLE && prevBeltAxsData != nullptr) {
    wayDeSync = beltWay(prevBeltAxsData->getAxisBeltValuePre(), beltValueFirstTargetPositionPrev);
    currentTimeDecouple = 0.0;
  } else if (cmdOptMeta == OPT_META_DESYNC && beltAxsData != nullptr) {
    wayDeSync = beltWay(beltAxsData->getAxisBeltValuePre(), beltValueFirstTargetPosition);
    currentTimeDecouple = 0.0;
  }
  const double velPrev = (m_stm->getState() == DECOUPLING && prevBeltAxsData != nullptr)
                             ? prevBeltAxsData->getActualVel() * beltValConvFactor
                             : 0.0;
  // The offset is 0.0 here because it is not known until the belt passes the start plane;
  // checkStatemachineAndPrepareComp then plans again with the real value.
  m_wayCalc->prepare(m_stm->getState(), beltVel(), velPrev, 0.0, wayDeSync);
  return BELT_SYNC_OK;
}

std::uint32_t BeltSyncCalc::preProcessBeltSync() {
  if (initializeExecData) {
    // Cleared before the call, so a failed start is reported once and not tried again in the next
    // cycle.
    initializeExecData = false;
    const BeltSyncResult r = initExecution();
    if (r == BELT_SYNC_ERR_INTERNAL) return JOB_E_NULL;
    if (failed(r)) return beltSyncResultToJobResult(r);
  }
  const BeltSyncExecStateMachine s = m_stm->getState();
  // Stops the path until the belt brings the target within reach. A running decoupling sets the
  // condition again in each cycle, so the release below has to come after it: once the plane is
  // passed, the same call sets and clears it.
  if ((cmdOptMeta == 0 && (s == DESYNCHRONIZED || s == DESYNCHRONIZING)) ||
      (cmdOptMeta == OPT_META_DECOUPLE && s == DECOUPLING)) {
    setWaitForStart(true);
  }
  if ((s == WAIT_FOR_START_PLANE_PASSED || s == DECOUPLING || s == DECOUPLED) && beltAxsData != nullptr &&
      beltWay(beltAxsData->getAxisBeltValue(), beltValueStartPlane) >= 0.0) {
    setWaitForStart(false);
  }
  return JOB_OK;
}

std::uint32_t BeltSyncCalc::executeBeltSync(const KinPose& pose, KinPose& outPose, const double& vel, double& outVel,
                                            double s) {
  // Copied first, so that a command which is not active passes its pose on without an offset.
  outPose = pose;
  if (m_cmd == nullptr || m_cmd->getState() != core::cmd::CmdState::ACTIVE) return JOB_OK;
  const BeltSyncResult r = calcCompensation(s, pose);
  // Stored before the result is checked, so the record also shows a state that was reached just
  // before a failure.
  storeBeltSyncData();
  if (failed(r)) return beltSyncResultToJobResult(r);
  (void)addMovements(outPose, vel, outVel);
  return JOB_OK;
}

// One cycle of the compensation: progress and clocks first, then the start of an error reaction,
// then the state machine, and last the two ways and their offset. The order matters, since the
// transitions test the clocks and the ways are summed from the profiles that the transitions have
// planned.
BeltSyncResult BeltSyncCalc::calcCompensation(double s, const KinPose& pose) {
  const double v = beltVel();
  if (!noPathMotion) {
    ipoEndReached = std::fabs(ipoLength - s) < 1e-12;
    // Progress from 0 to 1 along the path: 50 of 200 gives 0.25. A length near zero does not get
    // here.
    wayIpoRel = s / ipoLength;
  }
  currentTime += cycleTime;
  currentTimeDecouple += cycleTime;
  if (isErrStateActive_) currentTimeErr += cycleTime;
  const bool abort = m_kinData != nullptr && m_kinData->getAbortActive();
  const core::ErrLevel level = m_obj != nullptr ? m_obj->getErrLevel()->load() : core::ErrLevel::NONE;
  // Entered once per command, as the flag set inside closes it. The error level may come from
  // elsewhere or from this class' own sendDiag in an earlier cycle.
  if (!isErrStateActive_ && (static_cast<int>(level) > 0 || abort)) {
    ROBOTICS_TRACE_MSG("BeltSyncCalc - Error state active: Abort: %d, ErrLevel: %d, cmdId: %lu, subId: %lu",
                       static_cast<int>(abort), static_cast<int>(level), static_cast<unsigned long>(cmdId()),
                       static_cast<unsigned long>(cmdSubId()));
    isErrStateActive_ = true;
    (void)m_stm->startErrStateMachine(errorTypeCfg);
    // The increment above was skipped while no reaction was active, so the error clock starts with
    // this cycle already counted.
    currentTimeErr = cycleTime;
    const double b = beltAxsData != nullptr ? beltWay(beltAxsData->getAxisBeltValuePre(), beltValueFirstTargetPosition)
                                            : 0.0;
    const BeltSyncResult r = m_wayCalc->determinePhasesForErrorReaction(v, b);
    if (failed(r)) {
      ROBOTICS_TRACE_ERR("%s", "Can't calculate velocity compensation profile in error case");
      return r;
    }
    const auto* view = m_obj;
    core::cmd::ICmdOptHandler* handler = view != nullptr ? view->getCmdOptHandler() : nullptr;
    if (handler != nullptr) {
      // Takes the option off the kinematics after an error. A failure here is at most traced, and
      // the reaction goes on regardless.
      const core::cmd::CmdResult rr = handler->removeOptionWithoutExit(CmdOptionBeltSync::NAME);
      if (failed(rr) && rr != 0xF0110006u) {
        ROBOTICS_TRACE_ERR("unexpected error by remove command option (%u) in the execution of belt sync.", rr);
      }
    }
  }
  const BeltSyncResult r = checkStatemachineAndPrepareComp(v, pose);
  if (failed(r)) return r;
  // Read after the state machine step. The way is relative to the first target, so it is zero when
  // the belt stands exactly at that value.
  const double b = beltAxsData != nullptr ? beltWay(beltAxsData->getAxisBeltValue(), beltValueFirstTargetPosition) : 0.0;
  double wayBelt = 0.0;
  double wayDir = 0.0;
  m_wayCalc->execute(currentTime, wayIpoRel, b, currentTimeDecouple, currentTimeErr, wayBelt, wayDir,
                     m_stm->getBeltSyncErrState());
  m_wayAllCompPose = m_coordSys->getPosCompFromWay(wayBelt, wayDir);
  // The retract acts on a single axis on top of the belt offset. The bound keeps the index inside
  // the three-element array.
  if (isErrStateActive_ && retractCoordIndex < 3) m_wayAllCompPose[retractCoordIndex] += WayDoneScaled;
  return BELT_SYNC_OK;
}

// Several transitions can happen in one cycle. If the belt is already past the start plane, a
// first command goes from DESYNCHRONIZED through WAIT_FOR_START_PLANE_PASSED to synchronising in
// the same call, without losing a cycle in between.
BeltSyncResult BeltSyncCalc::checkStatemachineAndPrepareComp(double v, const KinPose& pose) {
  // Each pass either stops or fires one transition and plans the new state;
  // the number of states bounds the passes.
  for (int pass = 0; pass < 16; ++pass) {
    const BeltSyncExecStateMachine state = m_stm->getState();
    BeltSyncStateTrans trans;
    double offset = 0.0;
    switch (state) {
      case DESYNCHRONIZED:
        if (cmdOptMeta != 0) return BELT_SYNC_OK;
        ROBOTICS_TRACE_MSG("BeltSyncCalc::checkStatemachineAndPrepareComp - transition to WAIT_FOR_STARTPLANE, cmdId: "
                           "%lu, subId: %lu",
                           static_cast<unsigned long>(cmdId()), static_cast<unsigned long>(cmdSubId()));
        trans = TRANS_WAIT_FOR_START_PLANE;
        break;
      case DECOUPLING:
        // A finished decoupling first becomes DECOUPLED. An unfinished one falls through, so a new
        // synchronisation can begin while the old belt's motion is still running down.
        if (m_wayCalc->deSyncDone(currentTimeDecouple)) {
          ROBOTICS_TRACE_MSG("BeltSyncCalc::checkStatemachineAndPrepareComp - transition to DECOUPLED, cmdId: %lu, "
                             "subId: %lu",
                             static_cast<unsigned long>(cmdId()), static_cast<unsigned long>(cmdSubId()));
          trans = TRANS_DECOUPLING_DONE;
          break;
        }
        [[fallthrough]];
      case WAIT_FOR_START_PLANE_PASSED:
      case DECOUPLED: {
        const double cur = beltAxsData != nullptr ? beltAxsData->getAxisBeltValue() : 0.0;
        // A negative way means that the belt has not reached the start plane yet, so the state
        // stays and the next cycle asks again.
        if (beltWay(cur, beltValueStartPlane) < 0.0) return BELT_SYNC_OK;
        // Way between belt and target at the moment synchronising starts. With the target at 100
        // and the belt at 71 it is -29, which offsetSyncComp turns into 29 at progress 0 and lets
        // fade to 0 at progress 1.
        offset = beltWay(cur, beltValueFirstTargetPosition);
        currentTime = 0.0;
        // Out of a running decoupling the clock must go on, because its profile is still being
        // followed; a reset would start that motion over.
        if (state != DECOUPLING) currentTimeDecouple = 0.0;
        setWaitForStart(false);
        trans = TRANS_SYNC;
        ROBOTICS_TRACE_MSG("BeltSyncCalc::checkStatemachineAndPrepareComp - transition to RESYNC, cmdId: %lu, subId: "
                           "%lu",
                           static_cast<unsigned long>(cmdId()), static_cast<unsigned long>(cmdSubId()));
        break;
      }
      case SYNCHRONIZING:
      case RESYNC_FROM_DECOUPLED:
      case RESYNC_FROM_DECOUPLING:
        // Without a path, progress follows a fifth-order polynomial from 0 to 1 over the planned
        // sync time. It is created here because that time is not known until prepare has planned
        // the synchronisation.
        if (noPathMotion) {
          if (!wayIpoRelPolyInit) {
            wayIpoRelPolyInit = true;
            core::IAmCreatable* made = nullptr;
            const core::MotionResult cr =
                m_factory != nullptr
                    ? m_factory->createObj("motion::core::spline::PolynomialD5", core::ObjFactoryType::HELPER, made)
                    : core::MotionResult{0xF0150001u};
            // Ownership passes to the member if the type fits. If the cast fails, the created
            // object is still held by the raw pointer and is deleted below.
            wayIpoRelPoly.reset(dynamic_cast<core::spline::PolynomialD5*>(made));
            if (wayIpoRelPoly == nullptr) {
              delete made;
              ROBOTICS_TRACE_ERR("ObjFactory.createObj() failed: %d", static_cast<int>(cr));
              return BELT_SYNC_ERR_GENERAL;
            }
            const double bc[6] = {0.0, 0.0, 0.0, 1.0, 0.0, 0.0};
            if (m_wayCalc->getSyncTimeTotal() > 0.0) (void)wayIpoRelPoly->init(m_wayCalc->getSyncTimeTotal(), bc);
          }
          // With a sync time of zero this is true at once, so a polynomial that was not
          // initialised above is not read.
          ipoEndReached = currentTime >= m_wayCalc->getSyncTimeTotal();
          wayIpoRel = ipoEndReached || wayIpoRelPoly == nullptr ? 1.0 : wayIpoRelPoly->getPointAtCurvePar(currentTime, DERIV_0);
        }
        // For other commands the change to SYNCHRONIZED is left to finalProcessBeltSync, which
        // waits for the compensations. A command with meta information 1 makes it here, without
        // that wait.
        if (cmdOptMeta != 1) return BELT_SYNC_OK;
        ROBOTICS_TRACE_MSG("BeltSyncCalc::checkStatemachineAndPrepareComp - transition to SYNCHRONIZED, cmdId: %lu, "
                           "subId: %lu",
                           static_cast<unsigned long>(cmdId()), static_cast<unsigned long>(cmdSubId()));
        trans = TRANS_SYNC_DONE;
        break;
      case SYNCHRONIZED:
        if (isErrStateActive_) {
          // The retract runs in this state alone; while synchronising, no retract way is added.
          // The pose handed over is the one before compensation.
          const BeltSyncResult r = handleRetract(pose);
          if (failed(r)) return r;
        }
        return BELT_SYNC_OK;
      case DESYNCHRONIZING:
        return BELT_SYNC_OK;
      default:
        ROBOTICS_TRACE_ERR("Unhandled state (%u) of the state machine in the execution of belt sync.",
                           static_cast<unsigned>(state));
        return BELT_SYNC_OK;
    }
    const BeltSyncResult r = m_stm->doTransition(trans);
    if (failed(r)) return r;
    // The way terms belong to a state, so they are planned anew after a transition. The offset
    // matters for the start of synchronising and is zero for the rest.
    m_wayCalc->prepare(m_stm->getState(), v, 0.0, trans == TRANS_SYNC ? offset : 0.0, wayDeSync);
  }
  return BELT_SYNC_OK;
}

// Adds the offset to the position and leaves the orientation alone. The three checks look at the
// shifted x, and their results are not used here: they act by raising the error level, which
// calcCompensation reads in a later cycle.
BeltSyncResult BeltSyncCalc::addMovements(KinPose& outPose, const double& vel, double& outVel) {
  outVel = vel;
  for (int i = 0; i < 3; ++i) outPose.pos[i] += m_wayAllCompPose[i];
  const double x = outPose.pos.x();
  if (!startPlanePassed && x > 0.0) startPlanePassed = true;
  const BeltSyncExecStateMachine state = m_stm->getState();
  (void)checkSyncLength(state, x);
  (void)checkEndPlane(x);
  (void)checkStartPlaneNegDir(state, x);
  // Lifts the reported velocity slightly above the path's own, so that it is not zero while the
  // path stands still and an error compensation is still moving the kinematics.
  if (isErrStateActive_ && !allCompensationsDone()) outVel += 1.001e-6;
  return BELT_SYNC_OK;
}

bool BeltSyncCalc::checkSyncLength(BeltSyncExecStateMachine state, double x) {
  // Watched just while synchronising; a position exactly at the limit is still allowed.
  if (!isSyncing(state) || !(syncLength < x)) return true;
  if (!syncLengthDiagSent) {
    syncLengthDiagSent = true;
    sendDiag(DETAIL_SYNC_LENGTH, __func__, __LINE__,
             "Maximum length for synchronizing exceeded. Synchronizing length = %.6f, beltname: %s", syncLength,
             beltName.c_str());
  }
  return false;
}

bool BeltSyncCalc::checkEndPlane(double x) {
  if (!(distToEndPlane < x)) return true;
  // The flag limits this to one diagnosis per command, although the position can stay beyond the
  // plane for many cycles.
  if (!endPlaneDiagSent) {
    endPlaneDiagSent = true;
    sendDiag(DETAIL_END_PLANE, __func__, __LINE__,
             "Maximum area for synchronized movement exceeded. Distance to end plane = %.6f, beltname: %s",
             distToEndPlane, beltName.c_str());
  }
  return false;
}

bool BeltSyncCalc::checkStartPlaneNegDir(BeltSyncExecStateMachine state, double x) {
  // While synchronising, the kinematics may still come from behind the start plane, so a negative
  // x counts after x has been positive once. When synchronised it counts at once.
  const bool watched = state == SYNCHRONIZED || (isSyncing(state) && startPlanePassed);
  if (!watched || !(x < 0.0)) return true;
  if (!startPlaneDiagSent) {
    startPlaneDiagSent = true;
    sendDiag(DETAIL_START_PLANE, __func__, __LINE__, "Belt name: %s", beltName.c_str());
  }
  return false;
}

// Three clocks against three plans. The planned sync and desync times start at -1.0, so a motion
// that was not planned counts as done.
bool BeltSyncCalc::allCompensationsDone() const {
  return m_wayCalc->syncDone(currentTime) && m_wayCalc->deSyncDone(currentTimeDecouple) && allErrorReactionsDone();
}

std::uint32_t BeltSyncCalc::finalProcessBeltSync() {
  // The path, or the time-based progress in its place, has to reach its end before the state is
  // looked at.
  if (!ipoEndReached) return JOB_NOT_FINISHED;
  BeltSyncExecStateMachine state = m_stm->getState();
  if (isSyncing(state)) {
    if (!allCompensationsDone()) return JOB_NOT_FINISHED;
    ROBOTICS_TRACE_MSG("BeltSyncCalc::finalProcessBeltSync transition to SYNCHRONIZED, cmdId: %lu, subId: %lu",
                       static_cast<unsigned long>(cmdId()), static_cast<unsigned long>(cmdSubId()));
    const BeltSyncResult r = m_stm->doTransition(TRANS_SYNC_DONE);
    storeBeltSyncData();
    if (failed(r)) return beltSyncResultToJobResult(r);
    // Read again so that the block below handles the new state in the same call.
    state = m_stm->getState();
  }
  if (state == SYNCHRONIZED) {
    // A synchronised kinematics must keep following the belt, so the command is held until a next
    // one is prepared to take over. During an abort it is held as well, and the reaction goes on
    // running in it.
    const bool next = m_obj != nullptr && m_obj->getNextPrepared() != nullptr;
    const bool abort = m_kinData != nullptr && m_kinData->getAbortActive();
    return next && !abort ? JOB_OK : JOB_NOT_FINISHED;
  }
  if (state == DESYNCHRONIZING) {
    if (!allCompensationsDone()) return JOB_NOT_FINISHED;
    ROBOTICS_TRACE_MSG("BeltSyncCalc::finalProcessBeltSync - DESYNCHRONIZING finished, cmdId: %lu, subId: %lu",
                       static_cast<unsigned long>(cmdId()), static_cast<unsigned long>(cmdSubId()));
    const BeltSyncResult r = m_stm->doTransition(TRANS_DESYNC_DONE);
    storeBeltSyncData();
    return failed(r) ? beltSyncResultToJobResult(r) : JOB_OK;
  }
  // States that still wait for the belt, such as WAIT_FOR_START_PLANE_PASSED or DECOUPLED, end up
  // here and keep the command alive.
  return JOB_NOT_FINISHED;
}

std::uint32_t BeltSyncCalc::bwdTrafoPCS(const KinPose& in, KinPose& out, const core::cmd::KinCapabilitiesT& c) const {
  return m_coordSys->bwdTrafoPCS(in, out, c);
}
std::uint32_t BeltSyncCalc::fwdTrafoPCS(const KinPose& in, KinPose& out, const core::cmd::KinCapabilitiesT& c) const {
  return m_coordSys->fwdTrafoPCS(in, out, c);
}
std::uint32_t BeltSyncCalc::bwdTrafoCCS(const KinPose& in, KinPose& out, const core::cmd::KinCapabilitiesT& c) const {
  return m_coordSys->bwdTrafoCCS(in, out, c);
}
std::uint32_t BeltSyncCalc::fwdTrafoCCS(const KinPose& in, KinPose& out, const core::cmd::KinCapabilitiesT& c) const {
  return m_coordSys->fwdTrafoCCS(in, out, c);
}

// ---- error reaction

BeltSyncResult BeltSyncCalc::initRetract(const core::IObjFactory* factory) {
  m_errCfg = m_cfg != nullptr ? m_cfg->getErrorCfg() : nullptr;
  errorTypeCfg = m_errCfg != nullptr ? m_errCfg->getErrorReaction() : 0;
  if (errorTypeCfg == 0) return BELT_SYNC_OK;
  const core::cfg::KinLimPathT lim = m_errCfg->getRetractMotionLim();
  retractVel = lim.vel;
  retractAcc = lim.acc;
  retractDec = lim.dec;
  retractJrkAcc = lim.jerkAcc;
  retractJrkDec = lim.jerkDec;
  retractJrkAccCfg = lim.jerkAccCfg;
  retractJrkDecCfg = lim.jerkDecCfg;
  PlaneAbsValue = m_errCfg->getRetractPlaneValue();
  const std::uint32_t dir = m_errCfg->getRetractMotionDirection();
  if (dir > 5) {
    ROBOTICS_TRACE_ERR("%s", "Invalid retract motion direction");
    return BELT_SYNC_ERR_RETRACT_DIRECTION;
  }
  retractDir = {0.0, 0.0, 0.0};
  // The direction codes come in pairs per axis, even for positive and odd for negative. Code 5
  // gives index 2 and -1.0, the negative z direction; code 0 gives index 0 and 1.0. The check
  // above keeps the index at 2 or less.
  retractCoordIndex = static_cast<std::uint8_t>(dir / 2);
  retractDir[retractCoordIndex] = (dir % 2 == 0) ? 1.0 : -1.0;
  core::IAmCreatable* made = nullptr;
  const core::MotionResult r = factory != nullptr
                                   ? factory->createObj("motion::core::ipo::TrajSVAJ7Ph", core::ObjFactoryType::HELPER, made)
                                   : core::MotionResult{0xF0150001u};
  auto* traj = dynamic_cast<core::ipo::TrajSVAJ7Ph*>(made);
  if (core::isMotionFailure(r) || traj == nullptr) {
    delete made;
    ROBOTICS_TRACE_ERR("ObjFactory.createObj() failed: %d", static_cast<int>(r));
    return BELT_SYNC_ERR_GENERAL;
  }
  m_retractProfile.reset(traj);
  // retractState is 0 without a profile, 1 when the profile exists, 2 while the retract runs and 3
  // when it is finished.
  retractState = 1;
  return BELT_SYNC_OK;
}

// Plans the way from the present position to the retract plane. The profile has a length without a
// sign; the direction comes back in retractMovement through the difference to the plane.
BeltSyncResult BeltSyncCalc::prepareRetractMovement(KinPose pose) {
  TimeDone = 0.0;
  WayDoneOrig = 0.0;
  WayDoneScaled = 0.0;
  const double p = pose.pos[retractCoordIndex];
  const double dir = retractDir[retractCoordIndex];
  // With the plane at 300 and the position at 100, a positive direction gives a length of 200.
  // From 350 the same direction leads away from the plane, so the retract is reported as finished
  // with no way added, and the reaction goes on without it.
  if ((PlaneAbsValue > p && dir < 0.0) || (PlaneAbsValue <= p && dir > 0.0)) {
    ROBOTICS_TRACE_ERR("%s", "retract movement not allowed, retract plane cannot be reached from the current kinematics "
                             "pose with a movement in the configured retract direction");
    return BELT_SYNC_RETRACT_FINISHED;
  }
  LengthOrig = std::fabs(PlaneAbsValue - p);
  if (m_retractProfile == nullptr ||
      core::isMotionFailure(m_retractProfile->determinePhases(LengthOrig, retractVel, std::max(retractAcc, retractDec),
                                                              std::max(retractJrkAcc, retractJrkDec)))) {
    ROBOTICS_TRACE_ERR("%s", "Error in function prepareRetractMovement when calling determinePhases create a velocity "
                             "compensation profile");
    return BELT_SYNC_ERR_GENERAL;
  }
  TimeAbs = m_retractProfile->getDTimeTotal();
  retractState = 2;
  return BELT_SYNC_OK;
}

BeltSyncResult BeltSyncCalc::retractMovement(KinPose pose) {
  // Planned in the first cycle of the retract, because the starting position is not known earlier.
  if (retractState == 1) {
    const BeltSyncResult r = prepareRetractMovement(pose);
    if (r != BELT_SYNC_OK) return r;
  }
  TimeDone += cycleTime;
  WayDoneOrig = m_retractProfile != nullptr ? m_retractProfile->getValByTime(TimeDone, DERIV_INTEGRAL) : LengthOrig;
  const double p = pose.pos[retractCoordIndex];
  // The path pose may still move while the profile runs, so the way is scaled to the present
  // distance. With a length of 200, a way of 50, the plane at 300 and the position now at 120, the
  // offset is 180 / 200 * 50 = 45. At the end of the profile it equals the full distance, which
  // puts the axis on the plane.
  WayDoneScaled = LengthOrig > 0.0 ? (PlaneAbsValue - p) / LengthOrig * WayDoneOrig : 0.0;
  // Way and time both have to be at their end; the small tolerance absorbs rounding in the summed
  // cycle times.
  if (WayDoneOrig >= LengthOrig - 1e-10 && TimeDone >= TimeAbs - 1e-10) return BELT_SYNC_RETRACT_FINISHED;
  return BELT_SYNC_RETRACT_RUNNING;
}

BeltSyncResult BeltSyncCalc::handleRetract(KinPose pose) {
  const BeltSyncErrStateMachine e = m_stm->getBeltSyncErrState();
  if (e != ERR_RETRACT && e != ERR_RETRACT_AND_DESYNC_SIM) return BELT_SYNC_OK;
  // A finished retract is not calculated again, so WayDoneScaled keeps its last value and
  // calcCompensation goes on adding it.
  if (retractState == 3) return BELT_SYNC_OK;
  if (retractState == 0) {
    ROBOTICS_TRACE_ERR("%s", "retract movement required but could not be initialized");
    return BELT_SYNC_ERR_GENERAL;
  }
  const BeltSyncResult r = retractMovement(pose);
  // Passes on both a running retract and a failure; what follows belongs to the cycle in which the
  // retract ends.
  if (r != BELT_SYNC_RETRACT_FINISHED) return r;
  retractState = 3;
  // When the retract comes first, the belt motion has been followed until now. The reaction moves
  // on to its next state, the error clock starts again, and the run-down is planned from the
  // present belt velocity and way. In the simultaneous reaction that plan already exists.
  if (e == ERR_RETRACT) {
    (void)m_stm->doErrTransition(TRANS_RETRACT_DONE);
    currentTimeErr = 0.0;
    const double b = beltAxsData != nullptr ? beltWay(beltAxsData->getAxisBeltValue(), beltValueFirstTargetPosition)
                                            : 0.0;
    const BeltSyncResult pr = m_wayCalc->determinePhasesForErrorReaction(beltVel(), b);
    if (failed(pr)) {
      ROBOTICS_TRACE_ERR("%s", "Can't calculate retract movement");
      return pr;
    }
  }
  return BELT_SYNC_RETRACT_FINISHED;
}

bool BeltSyncCalc::allErrorReactionsDone() const {
  // A running retract blocks the end. One that is prepared but not started does not, since state 1
  // is normal for a command without an error.
  return retractState != 2 && (m_stm->getBeltSyncErrState() == NO_ERROR_STATE || m_wayCalc->deSyncErrDone(currentTimeErr));
}

// Maps the outcomes to job results and traces the full data for failures. The running and finished
// codes of the retract are progress reports, so they become JOB_OK. An invalid transition also
// raises the error level, which can start the error reaction.
std::uint32_t BeltSyncCalc::beltSyncResultToJobResult(std::uint32_t result) {
  switch (result) {
    case BELT_SYNC_OK:
    case BELT_SYNC_TRANSITION_DONE:
    case BELT_SYNC_RETRACT_RUNNING:
    case BELT_SYNC_RETRACT_FINISHED:
      return JOB_OK;
    case BELT_SYNC_ERR_GENERAL:
      traceBeltSyncData();
      return JOB_E_INVALID;
    case BELT_SYNC_ERR_INVALID_TRANSITION:
      raiseErrLevel();
      traceBeltSyncData();
      return JOB_E_INVALID;
    case BELT_SYNC_ERR_PHASES:
      traceBeltSyncData();
      return JOB_E_PHASES;
    case BELT_SYNC_ERR_RETRACT_DIRECTION:
      traceBeltSyncData();
      return JOB_E_DATA;
    case BELT_SYNC_ERR_INTERNAL:
      traceBeltSyncData();
      return JOB_E_NULL;
    default:
      ROBOTICS_TRACE_ERR("Unable to convert belt sync result (%u) to job result.", result);
      // An unknown code is judged by its top bit alone.
      if (failed(result)) {
        traceBeltSyncData();
        return JOB_E_INVALID;
      }
      return JOB_OK;
  }
}

// Can be called from an early exit of initData, when parts of the object are not set yet, so the
// object pointers are tested before use and replaced by neutral values.
void BeltSyncCalc::traceBeltSyncData() const {
  const core::data::IAxsData* axs = beltAxsData;
  ROBOTICS_TRACE_ERR("BSErr: We got an error during BeltSync! Current exec state: %s, current error state: %s.",
                     beltSyncExecStateName(m_stm->getState()), errStateName(m_stm->getBeltSyncErrState()));
  ROBOTICS_TRACE_ERR("BSErr: kinAbortActive: %s, kinErrLevel: %s",
                     flag(m_kinData != nullptr && m_kinData->getAbortActive()),
                     errLevelName(m_obj != nullptr ? m_obj->getErrLevel()->load() : core::ErrLevel::NONE));
  ROBOTICS_TRACE_ERR("BSErr: wayDeSync:%.12f, beltValueStartPlane:%.12f, beltValueFirstTargetPosition:%.12f, "
                     "syncLength:%.12f, distToEndPlane:%.12f",
                     wayDeSync, beltValueStartPlane, beltValueFirstTargetPosition, syncLength, distToEndPlane);
  ROBOTICS_TRACE_ERR("BSErr: curBeltValue:%.12f, wayIpoRel:%.12f, beltValConvFactor:%f",
                     axs != nullptr ? axs->getAxisBeltValue() : 0.0, wayIpoRel, beltValConvFactor);
  ROBOTICS_TRACE_ERR("BSErr: m_wayAllCompPose: %.12f:%.12f:%.12f, initializeExecData: %s", m_wayAllCompPose[0],
                     m_wayAllCompPose[1], m_wayAllCompPose[2], flag(initializeExecData));
  ROBOTICS_TRACE_ERR("BSErr: cycleTime:%f, currentTime:%.12f, currentTimeDecouple:%.12f", cycleTime, currentTime,
                     currentTimeDecouple);
  ROBOTICS_TRACE_ERR("BSErr: optBeltData - beltName:%s, beltValue:%.12f, cmdOptMeta:0x%x", beltName.c_str(), beltValue,
                     cmdOptMeta);
  ROBOTICS_TRACE_ERR("BSErr| BeltSyncDataAllCmd - distToStartPlane:%.12f, beltValueFirstTargetPosition:%.12f",
                     beltRecordDistToStartPlane(m_bsData), beltRecordFirstTarget(m_bsData));
  ROBOTICS_TRACE_ERR("BSErr: CmdPtr - cmdName:%s, cmdOptString:%s", m_cmd != nullptr ? m_cmd->getCmdName() : "",
                     m_cmd != nullptr ? m_cmd->getCmdOptString().c_str() : "");
  ROBOTICS_TRACE_ERR("BSErr: Retract - errorTypeCfg:0x%x, retractCoordIndex:%u, retractDir:%f:%f:%f", errorTypeCfg,
                     static_cast<unsigned>(retractCoordIndex), retractDir[0], retractDir[1], retractDir[2]);
  ROBOTICS_TRACE_ERR("BSErr: retractDyn - vel:%.10f, acc:%.10f, dec:%.10f, jrkAcc:%f, jrkDec:%f, jrkAccCfg:%f, "
                     "jrkDecCfg:%f",
                     retractVel, retractAcc, retractDec, retractJrkAcc, retractJrkDec, retractJrkAccCfg,
                     retractJrkDecCfg);
  ROBOTICS_TRACE_ERR("BSErr: Retract - PlaneAbsValue:%.12f, LengthOrig:%.12f, WayDoneOrig:%.12f, WayDoneScaled:%.12f, "
                     "CoordIndex:%u",
                     PlaneAbsValue, LengthOrig, WayDoneOrig, WayDoneScaled, static_cast<unsigned>(retractCoordIndex));
  ROBOTICS_TRACE_ERR("BSErr: Retract - TimeAbs:%.12f, TimeDone:%.12f, initialized:%s, running:%s, finished:%s, "
                     "isErrStateActive:%s",
                     TimeAbs, TimeDone, flag(retractState == 1), flag(retractState == 2), flag(retractState == 3),
                     flag(isErrStateActive_));
}

}  // namespace motion::robotics
