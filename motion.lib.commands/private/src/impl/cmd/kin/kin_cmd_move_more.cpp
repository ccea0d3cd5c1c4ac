/*
 * Implements the kinematic move commands: a direct move, a variant of it fed by a different input
 * record, and two circular moves. For each, setCmdValues converts an input record into member
 * containers, and init publishes those containers to the job data handler, adds the job objects,
 * lets KinCmd::init build the job lists and then binds the interpolated outputs. Execution runs
 * preExecute until it has succeeded once, then passes position, velocity, acceleration and jerk to
 * CmdHelper::executeKinMotionCmd. The circular moves check their commanded limits at the end of
 * init, so setCmdValues has to run first; the direct moves start with placeholder limits that a
 * preparation job replaces.
 */
#include <algorithm>
#include <new>

#include "impl/cmd/kin/kin_cmd_copy.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cmd/cmd_helper.h"
#include "motion/core/cmd/cmd_helper_public.h"
#include "motion/core/cmd/kin/kin_cmd_move.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/helper/kin_basic_helper.h"
#include "motion/core/ipo/ivaj/zone_manager.h"
#include "motion/core/job/geometry/i_geo_elements.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/obj_factory.h"

namespace motion::core::cmd::kin {

namespace {
constexpr std::uint32_t CIRCLE_2D_MAIN = 0x090F201F;
// The one failure of the safe zone read in KinCmdMoveDirect::init that does not abort the init. It
// means that there is no line list to extend, which calcLinesForSafeZones accepts.
constexpr MotionResult JOB_E_DATUM_NOT_PUBLISHED = 0xF000000A;
constexpr job::JobResult JOB_E_SAFE_ZONE_LINES = 0xF000000D;

}  // namespace

// ---- direct moves -------------------------------------------------------------

namespace {
// Names handed to the job data handler with each registration, to identify who publishes and who
// reads. They are plain text, so renaming a method does not change them.
constexpr const char* DIRECT_PUBLISHER = "KinCmdMoveDirect::setCmdValues()";
constexpr const char* DIRECT_READER = "KinCmdMoveDirect::execute()";

// What a direct move publishes until the zone interpolator has planned it.
DynamicLimitsT directPlaceholderLimits() { return DynamicLimitsT{1000.0, 1e9, 1e9, 0, 0, 0, 0}; }

// Binds one final output of the job chain to a typed pointer. The pointer is cleared first, so
// after a failed registration or a container of another type the caller holds null and not a stale
// address. Both cases return false.
template <typename D>
bool readDirectFinal(job::IJobDataHandler* handler, const D*& out) {
  const IContainer* c = nullptr;
  out = nullptr;
  if (isMotionFailure(handler->registerRead(D::getMyID(), &job::SectionNameList::g_execFinal,
                                            job::SECTION_MATCH_EARLIER, DIRECT_READER, c))) {
    return false;
  }
  out = containerCast<D>(c);
  return out != nullptr;
}

// Untyped form for outputs that are kept as plain IContainer pointers. It checks only the
// registration result, so a wrong container type would first show where the container is cast.
bool readDirectFinal(job::IJobDataHandler* handler, unsigned long id, const IContainer*& out) {
  out = nullptr;
  return !isMotionFailure(handler->registerRead(id, &job::SectionNameList::g_execFinal, job::SECTION_MATCH_EARLIER,
                                                DIRECT_READER, out));
}
}  // namespace

// The start pose is reset to a default KinPose here and not taken from the input record. init
// publishes it as mutable, so it can be written through the job data handler.
KinCmdMoveDirect::KinCmdMoveDirect(KinCmdType type, bool buffered) : KinCmd(type, buffered) {
  m_startPos.getRef() = KinPose{};
}

KinCmdMoveDirect::~KinCmdMoveDirect() = default;

// KinCmdMoveDirectEx inherits this value, while both circular commands return the same number from
// their own overrides. A change here therefore reaches the two direct forms but not the circles.
statemachine::PlcOpenCmdGroup KinCmdMoveDirect::getPlcOpenCmdType() const {
  return static_cast<statemachine::PlcOpenCmdGroup>(0x1001);
}

// Common end of both setCmdValues forms. It fills exactly the containers that init publishes,
// apart from the start pose, so a new input format only has to produce a pose and a coordinate
// system to reuse the rest of the command.
void KinCmdMoveDirect::setCmdInputs(const CmdKinPose& pose, CmdTargetCOS cos, unsigned int mainDiag,
                                    const DynamicLimitsT& limits) {
  m_targetCos.set(cos);
  m_targetPose.set(pose);
  m_limits.set(limits);
  m_mainDiag.set(mainDiag);
}

CmdResult KinCmdMoveDirect::setCmdValues(const IContainer* data, const dia::CmdSourceInfo&, IObj*, bool) {
  const auto* record = containerCast<KinCmdMoveDirectDatum>(data);
  if (record == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_WRONG_DATA_ID);
    return ERR_WRONG_DATA_ID;
  }
  const KinCmdMoveDirectDataT& in = record->get();
  // The record carries the target as a flat position array, whose meaning depends on the
  // coordinate system; that is why in.cos goes into the conversion as well as into the published
  // target.
  const CmdKinPose pose = kinPoseFrom16(in.targetPos, in.cos);
  m_data.set(in);
  // The record's own limits are not used for m_limits at this point. The placeholders are
  // published until copyDynamicLimitsBackJob overwrites them during preparation.
  setCmdInputs(pose, in.cos, KIN_MOVE_MAIN_DIAG, directPlaceholderLimits());
  return STS_OK;
}

// Differs from the base class in the input record only. Publishing, job selection, preparation and
// execution are all inherited, so changes to KinCmdMoveDirect apply here too.
KinCmdMoveDirectEx::KinCmdMoveDirectEx(KinCmdType type, bool buffered) : KinCmdMoveDirect(type, buffered) {}

KinCmdMoveDirectEx::~KinCmdMoveDirectEx() = default;

CmdResult KinCmdMoveDirectEx::setCmdValues(const IContainer* data, const dia::CmdSourceInfo&, IObj*, bool) {
  const auto* record = containerCast<KinCmdMoveDirectExDatum>(data);
  if (record == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_WRONG_DATA_ID);
    return ERR_WRONG_DATA_ID;
  }
  CmdKinPose pose;
  // Unlike the flat array of the base form, this pose conversion can fail. It works on a local
  // pose, and the members are set only after it succeeds, so a rejected record leaves the previous
  // target and m_dataEx untouched.
  const CmdResult copied = CmdHelper::copyKinPose(record->get().targetPose, pose);
  if (isCmdFailure(copied)) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, copied);
    return copied;
  }
  setCmdInputs(pose, record->get().cos, KIN_MOVE_MAIN_DIAG, directPlaceholderLimits());
  m_dataEx.set(record->get());
  return STS_OK;
}

// The order matters: publish the inputs, add the job objects, call KinCmd::init to build the job
// lists, and only then append the command's own jobs and bind the outputs. Moving the list
// accesses ahead of KinCmd::init would find no lists to work on.
CmdResult KinCmdMoveDirect::init(const dia::CmdSourceInfo& source) {
  const job::IJobSection* cmdData = &job::SectionNameList::g_cmdData;
  // The null check has to stay first, because every later operand calls through the handler.
  // Evaluation stops at the first failure, so registrations made before it stay in place while the
  // caller gets one common error code. The handler receives the addresses of members, so the
  // command must stay alive as long as they are used.
  if (m_jobDataHandler == nullptr ||
      isMotionFailure(m_jobDataHandler->registerPublishMutable(job::KinStartPosDatum::getMyID(), cmdData,
                                                               DIRECT_PUBLISHER, m_startPos)) ||
      isMotionFailure(
          m_jobDataHandler->registerPublish(DynamicLimitsDatum::getMyID(), cmdData, DIRECT_PUBLISHER, &m_limits)) ||
      isMotionFailure(m_jobDataHandler->registerPublish(job::KinCmdTargetCOSDatum::getMyID(), cmdData,
                                                        DIRECT_PUBLISHER, &m_targetCos)) ||
      isMotionFailure(m_jobDataHandler->registerPublish(job::CmdTargetKinPoseDatum::getMyID(), cmdData,
                                                        DIRECT_PUBLISHER, &m_targetPose)) ||
      isMotionFailure(m_jobDataHandler->registerPublish(job::CmdMainDiagnosisDatum::getMyID(), cmdData,
                                                        DIRECT_PUBLISHER, &m_mainDiag))) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_JOB_REGISTER);
    return ERR_JOB_REGISTER;
  }
  std::vector<const char*> names;
  // Both variants name six job objects and share four of them. The IVAJ variant adds JOB_KIN_IVAJ
  // and JOB_SLS_MOVE_DIRECT, the other one JOB_IPO_KIN and JOB_RAW_IPO. A non-buffered command
  // gets two more on top, so it ends up with eight.
  if (useIpoIVAJ()) {
    names = {JOB_GEO_BASE_ACS, JOB_GEO_LINEAR_ADD_AXES, JOB_KIN_IVAJ, JOB_KIN_COMMON, JOB_COS_POS, JOB_SLS_MOVE_DIRECT};
  } else {
    names = {JOB_GEO_BASE_ACS, JOB_GEO_LINEAR_ADD_AXES, JOB_IPO_KIN, JOB_KIN_COMMON, JOB_RAW_IPO, JOB_COS_POS};
  }
  if (!isBuffered()) {
    names.push_back(JOB_KIN_CHASING);
    names.push_back(JOB_KIN_NONBUFFERED);
  }
  IObjFactory* factory = getCmdObjFactory();
  for (const char* name : names) {
    IAmCreatable* created = nullptr;
    if (factory == nullptr ||
        factory->createObj(name, ObjFactoryType::JOB_OBJECT, created) != result::OBJ_FACTORY_OK || created == nullptr) {
      return ERR_OBJ_FACTORY;
    }
    // The factory returns the general IAmCreatable interface. Until addJob takes the object it
    // belongs to this loop, so one that is not a job object has to be deleted here before leaving.
    auto* object = dynamic_cast<job::IJobObject*>(created);
    if (object == nullptr) {
      delete created;
      return ERR_OBJ_FACTORY;
    }
    addJob(object);
  }
  const CmdResult base = KinCmd::init(source);
  if (isCmdFailure(base)) {
    return base;
  }
  // KinCmd::init built both lists; without them it has failed above.
  if (m_prepJobList == nullptr || m_geoList == nullptr) {
    return ERR_INVALID_POINTER;
  }
  (void)m_prepJobList->addJob([this]() -> job::JobResult { return copyDynamicLimitsBackJob(); },
                              "KinCmdMoveDirect::copyDynamicLimitsBackJob()",
                              job::SectionNameList::g_prepLimitsBlending.id);
  // A failed read of the zone manager is no error for this command: m_zoneMgr becomes null and the
  // move keeps its placeholder limits.
  const IContainer* zone = nullptr;
  m_zoneMgr = isMotionFailure(m_jobDataHandler->readWhenAvailable(tagDataId<IZoneMgr___t>(),
                                                                  &job::SectionNameList::g_cmdData,
                                                                  job::SECTION_MATCH_EXACT, zone))
                  ? nullptr
                  : zone;
  (void)m_prepJobList->addJob([this]() -> job::JobResult { return calcLinesForSafeZones(); },
                              "KinCmdMoveDirect::calcLinesForSafeZones()", job::SectionNameList::g_safeZoneMod.id);
  // The list is requested as mutable because calcLinesForSafeZones edits it in place instead of
  // publishing one of its own. If nobody has published it, m_safeZoneLines is not assigned and
  // init carries on; any other failure ends init.
  IContainer* lines = nullptr;
  const MotionResult r = m_jobDataHandler->registerReadMutable(
      SafeZoneLinesDatum::getMyID(), &job::SectionNameList::g_safeZoneMod, job::SECTION_MATCH_EARLIER,
      "KinCmdMoveDirect::calcLinesForSaveZones()", lines);
  if (!isMotionFailure(r)) {
    m_safeZoneLines = containerCastMutable<SafeZoneLinesDatum>(lines);
  } else if (r != JOB_E_DATUM_NOT_PUBLISHED) {
    return ERR_JOB_REGISTER;
  }
  const IContainer* geometry = nullptr;
  // The outputs are read from g_execFinal, but the geometry from exactly g_cmdData. The cast of
  // the geometry is the last operand on purpose: it may only run once registerRead has filled the
  // local pointer, and a null result counts as a failed registration.
  if (!readDirectFinal(m_jobDataHandler, m_ipoPos) || !readDirectFinal(m_jobDataHandler, m_ipoVel) ||
      !readDirectFinal(m_jobDataHandler, m_ipoAcc) || !readDirectFinal(m_jobDataHandler, m_ipoJrk) ||
      !readDirectFinal(m_jobDataHandler, job::JointTrafoCapabilitiesDatum::getMyID(), m_jointTrafoCaps) ||
      !readDirectFinal(m_jobDataHandler, job::KinematicsPosDatum::getMyID(), m_kinematicsPos) ||
      isMotionFailure(m_jobDataHandler->registerRead(job::GeometryReadDatum::getMyID(),
                                                     &job::SectionNameList::g_cmdData, job::SECTION_MATCH_EXACT,
                                                     "KinCmdMoveDirect::calcLinesForSafeZones()", geometry)) ||
      (m_geometry = containerCast<job::GeometryReadDatum>(geometry)) == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_JOB_REGISTER);
    return ERR_JOB_REGISTER;
  }
  // Any result other than zero means that the geometry list cannot start at this section, and the
  // command is refused with an error of its own rather than the general registration error.
  if (m_geoList->setStartSection(job::SectionNameList::g_geometryPathACS.id) != 0) {
    return ERR_START_SEC_AFTER_LAST_JOB;
  }
  return STS_OK;
}

// The base preparation and the active command data are skipped when the command is already ACTIVE
// or DONE, so calling this again does not repeat them. The finished flag is set only after the
// state change succeeds; until then the next execution step tries again.
CmdResult KinCmdMoveDirect::preExecute() {
  const CmdState state = getState();
  if (state != CmdState::ACTIVE && state != CmdState::DONE) {
    const CmdResult r = KinCmd::preExecute();
    if (isCmdFailure(r)) {
      return r;
    }
    // The kinematics data are optional here. Without them no active command data are written, but
    // the command still goes on to become active.
    if (m_kinData != nullptr) {
      data::ActiveKinCmdDataT active{};
      double pos[16] = {};
      CmdHelper::copyCmdPoseToActivCmdTargetPos(m_targetPose.get(), pos);
      // Copies all 16 doubles of the local buffer, so active.pos has to offer room for at least
      // 16. The buffer starts at zero, which gives elements that the helper does not write a
      // defined value.
      std::copy(std::begin(pos), std::end(pos), active.pos.begin());
      active.limits = m_limits.get();
      active.cos = m_targetCos.get();
      m_kinData->setActiveCmdData(active);
    }
  }
  const CmdResult r = setCmdStateActive();
  if (!isCmdFailure(r)) {
    m_preExecFinished = true;
  }
  return r;
}

// Neither form marks a recursive execution.
CmdResult KinCmdMoveDirect::execute() { return executeStep(false); }

CmdResult KinCmdMoveDirect::executeRecursive() { return executeStep(true); }

CmdResult KinCmdMoveDirect::executeStep(bool recursive) {
  // This check comes before everything else, so a severe kinematics error is handled even if the
  // command was never prepared. Setting m_preExecFinished means a later step will not start
  // preExecute afterwards, and STS_OK reports the step itself as handled.
  if (CmdHelper::checkForSevereKinError(getObj(), this, m_severeCounter, m_trace.get())) {
    m_preExecFinished = true;
    return STS_OK;
  }
  if (!m_preExecFinished) {
    const CmdResult r = preExecute();
    if (isCmdFailure(r) || !m_preExecFinished) {
      return r;
    }
  }
  // Only a command whose init failed lacks the outputs; the kernel never runs one.
  if (m_ipoPos == nullptr || m_ipoVel == nullptr || m_ipoAcc == nullptr || m_ipoJrk == nullptr) {
    return ERR_INVALID_POINTER;
  }
  // The output containers were bound once in init, but their values are fetched anew in every
  // step, so each call passes on what the containers hold at that moment.
  return CmdHelper::executeKinMotionCmd(this, m_execJobList, m_trace.get(), m_kinData, m_kinStm, m_ipoPos->get(),
                                        m_ipoVel->get(), m_ipoAcc->get(), m_ipoJrk->get(), m_dia, !recursive);
}

// Runs as a preparation job in the section g_prepLimitsBlending. The list holds a lambda that
// captures this command by pointer, so the command must outlive any run of the list.
job::JobResult KinCmdMoveDirect::copyDynamicLimitsBackJob() {
  // The zone interpolator planned the move: its first zone's effective
  // limits are the ones the command runs with. Without a zone manager or a
  // zone the placeholder limits stay.
  const auto* datum = containerCast<job::ZoneMgrJD>(m_zoneMgr);
  ipo::IZoneManager* zones = datum != nullptr ? datum->get() : nullptr;
  const ipo::Zone* first = zones != nullptr ? zones->getFirstZoneOfCmd() : nullptr;
  if (first == nullptr) {
    return job::JOB_OK;
  }
  // Starts from the current limits, so fields not assigned below keep their placeholder value.
  // With a zone velMax of 250, for example, vel changes from the placeholder to 250. The result
  // goes into the same container that init published.
  DynamicLimitsT limits = m_limits.get();
  limits.vel = first->limits.velMax;
  limits.acc = first->limits.accMax;
  limits.dec = first->limits.decMax;
  limits.jerkAcc = first->limits.jrkAccMax;
  limits.jerkDec = first->limits.jrkDecMax;
  m_limits.set(limits);
  return job::JOB_OK;
}

// Replaces the first entry of the shared safe zone list with lines computed from the additional
// axes of the start and end pose. Without a published list or without geometry there is nothing to
// adapt, and the job reports success so that preparation continues.
job::JobResult KinCmdMoveDirect::calcLinesForSafeZones() {
  if (m_safeZoneLines == nullptr || m_geometry == nullptr || m_geometry->get() == nullptr) {
    return job::JOB_OK;
  }
  KinPose start;
  KinPose end;
  (void)m_geometry->get()->getGeoKinPoseStart(start);
  (void)m_geometry->get()->getGeoKinPoseEnd(end);
  job::SafeZoneLines computed;
  const std::uint32_t r = job::KinBasicHelper::getSafeZoneLinesForACSMotion(start.addAxes.data(), end.addAxes.data(), this,
                                                                               computed);
  // Leaves before the shared list is touched, so a failed calculation keeps the existing lines
  // complete.
  if (isMotionFailure(r)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, "SafeZone lines calculation failed: 0x%x",
                        r);
    return JOB_E_SAFE_ZONE_LINES;
  }
  std::vector<cmd::SafeZoneLineT>& list = m_safeZoneLines->getRef().lines;
  // Only the front entry gives way; the rest keep their order and the new lines follow at the end.
  // A list of A, B with computed lines C, D becomes B, C, D, and an empty list simply becomes C,
  // D. The check is needed because erasing begin() of an empty vector is undefined.
  if (!list.empty()) {
    list.erase(list.begin());
  }
  list.insert(list.end(), computed.begin(), computed.end());
  return job::JOB_OK;
}

// ---- arcs ------------------------------------------------------------------------

namespace {
// Same contract as readDirectFinal, but the reader name is a parameter because both circular
// commands use this helper and register under their own names.
template <typename D>
bool readArcFinal(job::IJobDataHandler* handler, const char* reader, const D*& out) {
  const IContainer* c = nullptr;
  out = nullptr;
  if (isMotionFailure(handler->registerRead(D::getMyID(), &job::SectionNameList::g_execFinal,
                                            job::SECTION_MATCH_EARLIER, reader, c))) {
    return false;
  }
  out = containerCast<D>(c);
  return out != nullptr;
}

bool readArcFinal(job::IJobDataHandler* handler, const char* reader, unsigned long id, const IContainer*& out) {
  out = nullptr;
  return !isMotionFailure(
      handler->registerRead(id, &job::SectionNameList::g_execFinal, job::SECTION_MATCH_EARLIER, reader, out));
}
}  // namespace

// ---- KinCmdMoveCircle2D ----

KinCmdMoveCircle2D::KinCmdMoveCircle2D(KinCmdType type) : KinCmd(type, true) { m_startPos.getRef() = KinPose{}; }

// Deletes the job objects held in m_jobObjects and then empties the list, so nothing that runs
// later in the destruction can follow a pointer to a deleted object.
KinCmdMoveCircle2D::~KinCmdMoveCircle2D() {
  for (job::IJobObject* object : m_jobObjects) {
    delete object;
  }
  m_jobObjects.clear();
}

statemachine::PlcOpenCmdGroup KinCmdMoveCircle2D::getPlcOpenCmdType() const {
  return static_cast<statemachine::PlcOpenCmdGroup>(0x1001);
}

CmdResult KinCmdMoveCircle2D::setCmdValues(const IContainer* data, const dia::CmdSourceInfo&, IObj* obj, bool) {
  const auto* record = containerCast<KinCmdMoveCircleDatum>(data);
  if (record == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_WRONG_DATA_ID);
    return ERR_WRONG_DATA_ID;
  }
  const KinCmdMoveCircleDataT& in = record->get();
  // The whole record is kept, not just the converted parts: init takes the commanded limits from
  // it, and createCopyWithCmdData passes it on to the copy.
  m_data.set(in);
  m_targetCos.set(in.cos);
  // Without an object, or without its diagnosis, a failed conversion is only traced; the returned
  // error code is the same either way.
  dia::IDia* dia = obj != nullptr ? obj->getDiagnosis() : nullptr;
  cmd::CmdCircleData circle;
  const CmdResult circled = CmdHelper::copyCircleData(in.circleData, circle);
  if (isCmdFailure(circled)) {
    if (dia != nullptr) {
      dia->setNewDiag(CIRCLE_2D_MAIN, 0x0C5604B4, __FILE__, __func__, __LINE__, "copyCircleData failed with result %d",
                      static_cast<int>(circled));
    }
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, circled);
    return circled;
  }
  // Circle and pose are converted one after the other, each into a local first. If the pose fails,
  // the new circle is already stored but m_targetPose still has its earlier value, so a failed
  // call must not be followed by init.
  m_circle.set(circle);
  CmdKinPose pose;
  const CmdResult copied = CmdHelper::copyKinPose(in.targetPose, pose);
  if (isCmdFailure(copied)) {
    if (dia != nullptr) {
      dia->setNewDiag(CIRCLE_2D_MAIN, 0x0C5604B4, __FILE__, __func__, __LINE__, "copyKinPose failed with result %d",
                      static_cast<int>(copied));
    }
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, copied);
    return copied;
  }
  m_targetPose.set(pose);
  m_mainDiag.set(CIRCLE_2D_MAIN);
  return STS_OK;
}

// Follows the same order as the direct move, with the limit check added at the end. m_limits is
// registered by address at the start and receives its checked values only in that last step.
CmdResult KinCmdMoveCircle2D::init(const dia::CmdSourceInfo& source) {
  constexpr const char* PUBLISHER = "KinCmdMoveCircle2D::setCmdValues()";
  constexpr const char* READER = "KinCmdMoveCircle2D::execute()";
  const job::IJobSection* cmdData = &job::SectionNameList::g_cmdData;
  if (m_jobDataHandler == nullptr ||
      isMotionFailure(m_jobDataHandler->registerPublish(m_circle.getMyID(), cmdData, PUBLISHER, &m_circle)) ||
      isMotionFailure(
          m_jobDataHandler->registerPublishMutable(job::KinStartPosDatum::getMyID(), cmdData, PUBLISHER, m_startPos)) ||
      isMotionFailure(
          m_jobDataHandler->registerPublish(job::KinCmdTargetCOSDatum::getMyID(), cmdData, PUBLISHER, &m_targetCos)) ||
      isMotionFailure(m_jobDataHandler->registerPublish(DynamicLimitsDatum::getMyID(), cmdData, PUBLISHER, &m_limits)) ||
      isMotionFailure(m_jobDataHandler->registerPublish(job::CmdTargetKinPoseDatum::getMyID(), cmdData, PUBLISHER,
                                                        &m_targetPose)) ||
      isMotionFailure(
          m_jobDataHandler->registerPublish(job::CmdMainDiagnosisDatum::getMyID(), cmdData, PUBLISHER, &m_mainDiag))) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_JOB_REGISTER);
    return ERR_JOB_REGISTER;
  }
  IObjFactory* factory = getCmdObjFactory();
  // A fixed set of eight job objects; unlike the direct move, nothing here depends on useIpoIVAJ()
  // or on buffering, since the constructor always creates a buffered command.
  for (const char* name : {JOB_GEO_2D_CIRCULAR, JOB_GEO_LINEAR_ADD_AXES, JOB_GEO_SLERP_ORI, JOB_GEO_BASE_PCS,
                           JOB_KIN_SINGULARITY, JOB_KIN_IVAJ, JOB_KIN_COMMON, JOB_COS_POS}) {
    IAmCreatable* created = nullptr;
    if (factory == nullptr ||
        factory->createObj(name, ObjFactoryType::JOB_OBJECT, created) != result::OBJ_FACTORY_OK || created == nullptr) {
      return ERR_OBJ_FACTORY;
    }
    auto* object = dynamic_cast<job::IJobObject*>(created);
    if (object == nullptr) {
      delete created;
      return ERR_OBJ_FACTORY;
    }
    addJob(object);
  }
  const CmdResult base = KinCmd::init(source);
  if (isCmdFailure(base)) {
    return base;
  }
  if (!readArcFinal(m_jobDataHandler, READER, m_ipoPos) || !readArcFinal(m_jobDataHandler, READER, m_ipoVel) ||
      !readArcFinal(m_jobDataHandler, READER, m_ipoAcc) || !readArcFinal(m_jobDataHandler, READER, m_ipoJrk)) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_JOB_REGISTER);
    return ERR_JOB_REGISTER;
  }
  // Without the kinematics configuration no limit can be checked: refused
  // like limits out of range.
  if (m_kinCfg == nullptr) {
    return ERR_NOK;
  }
  const cfg::KinLimPathT pathLim = m_kinCfg->getPathLim();
  // The limits are taken from the stored record and not from m_limits, which is the output of the
  // check below and holds nothing useful yet.
  const DynamicLimitsT commanded = m_data.get().lim;
  // Two checks in sequence: the first compares the commanded limits with the path limits and fills
  // m_limits, the second runs only if the first returned STS_OK. The comparison is with STS_OK
  // itself, so any other status refuses the command, even one that isCmdFailure would let pass.
  if (CmdHelperPublic::checkAndSetDynamicLimits(m_limits, commanded, pathLim, m_dia, source,
                                                m_kinCfg->getUnitCfg()) != STS_OK ||
      !CmdHelperPublic::checkMeaningfulDynamicLimits(commanded, pathLim, m_dia, source, m_kinCfg->getUnitCfg())) {
    return ERR_NOK;
  }
  return STS_OK;
}

// Publishes target pose, checked limits and coordinate system as the active command data once,
// when the command first leaves its waiting state. A failure of the base preparation returns
// before the state changes, so executeStep calls this again next time.
CmdResult KinCmdMoveCircle2D::preExecute() {
  const CmdState state = getState();
  if (state != CmdState::ACTIVE && state != CmdState::DONE) {
    const CmdResult r = KinCmd::preExecute();
    if (isCmdFailure(r)) {
      return r;
    }
    if (m_kinData != nullptr) {
      data::ActiveKinCmdDataT active{};
      double pos[16] = {};
      CmdHelper::copyCmdPoseToActivCmdTargetPos(m_targetPose.get(), pos);
      std::copy(std::begin(pos), std::end(pos), active.pos.begin());
      active.limits = m_limits.get();
      active.cos = m_targetCos.get();
      m_kinData->setActiveCmdData(active);
    }
  }
  const CmdResult r = setCmdStateActive();
  if (!isCmdFailure(r)) {
    m_preExecFinished = true;
  }
  return r;
}

// Neither form marks a recursive execution.
CmdResult KinCmdMoveCircle2D::execute() { return executeStep(false); }

CmdResult KinCmdMoveCircle2D::executeRecursive() { return executeStep(true); }

CmdResult KinCmdMoveCircle2D::executeStep(bool recursive) {
  if (CmdHelper::checkForSevereKinError(getObj(), this, m_severeCounter, m_trace.get())) {
    m_preExecFinished = true;
    return STS_OK;
  }
  // Preparation and the first motion step can happen in the same call: once preExecute succeeds,
  // control falls through to the motion code below.
  if (!m_preExecFinished) {
    const CmdResult r = preExecute();
    if (isCmdFailure(r) || !m_preExecFinished) {
      return r;
    }
  }
  // Only a command whose init failed lacks the outputs; the kernel never runs one.
  if (m_ipoPos == nullptr || m_ipoVel == nullptr || m_ipoAcc == nullptr || m_ipoJrk == nullptr) {
    return ERR_INVALID_POINTER;
  }
  return CmdHelper::executeKinMotionCmd(this, m_execJobList, m_trace.get(), m_kinData, m_kinStm, m_ipoPos->get(),
                                        m_ipoVel->get(), m_ipoAcc->get(), m_ipoJrk->get(), m_dia, !recursive);
}

// The output pointer is cleared before anything can fail. The new command gets the same type and
// the stored input record; poses, circle and limits are not copied from this instance here.
// newOrNull can yield null, which goes to copyWithCmdData unchecked.
CmdResult KinCmdMoveCircle2D::createCopyWithCmdData(IKinCmd*& copy) {
  copy = nullptr;
  return copyWithCmdData(newOrNull<KinCmdMoveCircle2D>(m_type), m_data, copy);
}

// ---- KinCmdMoveCircle3D ----

KinCmdMoveCircle3D::KinCmdMoveCircle3D(KinCmdType type) : KinCmd(type, true) { m_startPos.getRef() = KinPose{}; }

// Same ownership rule as in the 2D command: the objects are deleted first, then the list is
// emptied so that no dangling pointers remain.
KinCmdMoveCircle3D::~KinCmdMoveCircle3D() {
  for (job::IJobObject* object : m_jobObjects) {
    delete object;
  }
  m_jobObjects.clear();
}

statemachine::PlcOpenCmdGroup KinCmdMoveCircle3D::getPlcOpenCmdType() const {
  return static_cast<statemachine::PlcOpenCmdGroup>(0x1001);
}

CmdResult KinCmdMoveCircle3D::setCmdValues(const IContainer* data, const dia::CmdSourceInfo&, IObj* obj, bool) {
  const auto* record = containerCast<KinCmdMoveCircleDatum>(data);
  if (record == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_WRONG_DATA_ID);
    return ERR_WRONG_DATA_ID;
  }
  const KinCmdMoveCircleDataT& in = record->get();
  m_data.set(in);
  m_targetCos.set(in.cos);
  // Turns the numeric input into a flag: 0 gives false and any other value, such as 2, gives true.
  // This command publishes it for its jobs; the 2D command has no such input.
  m_invMeaning.set(in.allowInvalidMeanings != 0);
  dia::IDia* dia = obj != nullptr ? obj->getDiagnosis() : nullptr;
  cmd::CmdCircleData circle;
  const CmdResult circled = CmdHelper::copyCircleData(in.circleData, circle);
  if (isCmdFailure(circled)) {
    if (dia != nullptr) {
      dia->setNewDiag(CIRCLE_2D_MAIN, 0x0C5604B4, __FILE__, __func__, __LINE__, "copyCircleData failed with result %d",
                      static_cast<int>(circled));
    }
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, circled);
    return circled;
  }
  m_circle.set(circle);
  CmdKinPose pose;
  const CmdResult copied = CmdHelper::copyKinPose(in.targetPose, pose);
  if (isCmdFailure(copied)) {
    if (dia != nullptr) {
      dia->setNewDiag(CIRCLE_2D_MAIN, 0x0C5604B4, __FILE__, __func__, __LINE__, "copyKinPose failed with result %d",
                      static_cast<int>(copied));
    }
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, copied);
    return copied;
  }
  m_targetPose.set(pose);
  m_mainDiag.set(KIN_MOVE_MAIN_DIAG);
  return STS_OK;
}

// Goes beyond the 2D init in two places: it publishes m_invMeaning with the other inputs, and it
// binds the joint transformation capabilities and the kinematics position with the outputs. A step
// shared by both commands has to be changed in both.
CmdResult KinCmdMoveCircle3D::init(const dia::CmdSourceInfo& source) {
  constexpr const char* PUBLISHER = "KinCmdMoveCircle3D::setCmdValues()";
  constexpr const char* READER = "KinCmdMoveCircle3D::execute()";
  const job::IJobSection* cmdData = &job::SectionNameList::g_cmdData;
  if (m_jobDataHandler == nullptr ||
      isMotionFailure(m_jobDataHandler->registerPublish(m_circle.getMyID(), cmdData, PUBLISHER, &m_circle)) ||
      isMotionFailure(
          m_jobDataHandler->registerPublishMutable(job::KinStartPosDatum::getMyID(), cmdData, PUBLISHER, m_startPos)) ||
      isMotionFailure(
          m_jobDataHandler->registerPublish(job::KinCmdTargetCOSDatum::getMyID(), cmdData, PUBLISHER, &m_targetCos)) ||
      isMotionFailure(m_jobDataHandler->registerPublish(DynamicLimitsDatum::getMyID(), cmdData, PUBLISHER, &m_limits)) ||
      isMotionFailure(m_jobDataHandler->registerPublish(job::CmdTargetKinPoseDatum::getMyID(), cmdData, PUBLISHER,
                                                        &m_targetPose)) ||
      isMotionFailure(
          m_jobDataHandler->registerPublish(job::CmdMainDiagnosisDatum::getMyID(), cmdData, PUBLISHER, &m_mainDiag)) ||
      isMotionFailure(m_jobDataHandler->registerPublish(m_invMeaning.getMyID(), cmdData, PUBLISHER, &m_invMeaning))) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_JOB_REGISTER);
    return ERR_JOB_REGISTER;
  }
  IObjFactory* factory = getCmdObjFactory();
  // Eight objects as in the 2D command, with JOB_GEO_3D_CIRCULAR as the circle geometry. The
  // orientation job is also added before the one for the additional axes here, the reverse of the
  // 2D order.
  for (const char* name : {JOB_GEO_3D_CIRCULAR, JOB_GEO_SLERP_ORI, JOB_GEO_LINEAR_ADD_AXES, JOB_GEO_BASE_PCS,
                           JOB_KIN_SINGULARITY, JOB_KIN_IVAJ, JOB_KIN_COMMON, JOB_COS_POS}) {
    IAmCreatable* created = nullptr;
    if (factory == nullptr ||
        factory->createObj(name, ObjFactoryType::JOB_OBJECT, created) != result::OBJ_FACTORY_OK || created == nullptr) {
      return ERR_OBJ_FACTORY;
    }
    auto* object = dynamic_cast<job::IJobObject*>(created);
    if (object == nullptr) {
      delete created;
      return ERR_OBJ_FACTORY;
    }
    addJob(object);
  }
  const CmdResult base = KinCmd::init(source);
  if (isCmdFailure(base)) {
    return base;
  }
  // These reads follow KinCmd::init, as in the other commands. The last two use the untyped
  // overload, so only their registration is checked, while the four motion outputs must also have
  // the expected container type.
  if (!readArcFinal(m_jobDataHandler, READER, m_ipoPos) || !readArcFinal(m_jobDataHandler, READER, m_ipoVel) ||
      !readArcFinal(m_jobDataHandler, READER, m_ipoAcc) || !readArcFinal(m_jobDataHandler, READER, m_ipoJrk) ||
      !readArcFinal(m_jobDataHandler, READER, job::JointTrafoCapabilitiesDatum::getMyID(), m_jointTrafoCaps) ||
      !readArcFinal(m_jobDataHandler, READER, job::KinematicsPosDatum::getMyID(), m_kinematicsPos)) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_JOB_REGISTER);
    return ERR_JOB_REGISTER;
  }
  // Without the kinematics configuration no limit can be checked: refused
  // like limits out of range.
  if (m_kinCfg == nullptr) {
    return ERR_NOK;
  }
  const cfg::KinLimPathT pathLim = m_kinCfg->getPathLim();
  const DynamicLimitsT commanded = m_data.get().lim;
  // m_limits is filled by the first call, but both calls judge the limits as commanded. A refusal
  // by either one gives ERR_NOK, with m_dia and the command source passed along for the diagnosis.
  if (CmdHelperPublic::checkAndSetDynamicLimits(m_limits, commanded, pathLim, m_dia, source,
                                                m_kinCfg->getUnitCfg()) != STS_OK ||
      !CmdHelperPublic::checkMeaningfulDynamicLimits(commanded, pathLim, m_dia, source, m_kinCfg->getUnitCfg())) {
    return ERR_NOK;
  }
  return STS_OK;
}

CmdResult KinCmdMoveCircle3D::preExecute() {
  const CmdState state = getState();
  if (state != CmdState::ACTIVE && state != CmdState::DONE) {
    const CmdResult r = KinCmd::preExecute();
    if (isCmdFailure(r)) {
      return r;
    }
    if (m_kinData != nullptr) {
      data::ActiveKinCmdDataT active{};
      double pos[16] = {};
      CmdHelper::copyCmdPoseToActivCmdTargetPos(m_targetPose.get(), pos);
      std::copy(std::begin(pos), std::end(pos), active.pos.begin());
      active.limits = m_limits.get();
      active.cos = m_targetCos.get();
      m_kinData->setActiveCmdData(active);
    }
  }
  // Also reached when the command is already ACTIVE or DONE, so the finished flag depends on this
  // call alone and not on whether the block above ran.
  const CmdResult r = setCmdStateActive();
  if (!isCmdFailure(r)) {
    m_preExecFinished = true;
  }
  return r;
}

// Neither form marks a recursive execution.
CmdResult KinCmdMoveCircle3D::execute() { return executeStep(false); }

CmdResult KinCmdMoveCircle3D::executeRecursive() { return executeStep(true); }

CmdResult KinCmdMoveCircle3D::executeStep(bool recursive) {
  if (CmdHelper::checkForSevereKinError(getObj(), this, m_severeCounter, m_trace.get())) {
    m_preExecFinished = true;
    return STS_OK;
  }
  if (!m_preExecFinished) {
    const CmdResult r = preExecute();
    // Returns without moving unless preparation both succeeded and set its flag, so the outputs
    // are never used for a command that has not become active, except after the severe error path
    // above has set the flag.
    if (isCmdFailure(r) || !m_preExecFinished) {
      return r;
    }
  }
  // Only a command whose init failed lacks the outputs; the kernel never runs one.
  if (m_ipoPos == nullptr || m_ipoVel == nullptr || m_ipoAcc == nullptr || m_ipoJrk == nullptr) {
    return ERR_INVALID_POINTER;
  }
  return CmdHelper::executeKinMotionCmd(this, m_execJobList, m_trace.get(), m_kinData, m_kinStm, m_ipoPos->get(),
                                        m_ipoVel->get(), m_ipoAcc->get(), m_ipoJrk->get(), m_dia, !recursive);
}

// Works like the 2D version but creates a 3D command. Because the copy receives the complete
// record, allowInvalidMeanings travels with it and need not be copied separately.
CmdResult KinCmdMoveCircle3D::createCopyWithCmdData(IKinCmd*& copy) {
  copy = nullptr;
  return copyWithCmdData(newOrNull<KinCmdMoveCircle3D>(m_type), m_data, copy);
}

}  // namespace motion::core::cmd::kin
