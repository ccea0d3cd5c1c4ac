/*
 * Prepares the start and end pose of a kinematics command and samples the geometry between them
 * during the movement. The registration methods publish the geometry handler with its companion
 * data and collect the inputs. In preparation, initGeometryHandler() gives the handler its
 * interfaces, and initKinPoses() derives the mode from the command type, classifies the axes and
 * transforms both poses into the system of the path. The geometry jobs then ask the same handler
 * for the pose at the current path length, either through the object's own data or through a
 * caller's context.
 */
#include "motion/core/job/geometry/job_obj_geo_base.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "geometry/geo_diag_send.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cmd/kin/kin_cmd_type.h"
#include "motion/core/coupling/obj_master_slave.h"
#include "motion/core/modulo/modulo.h"

#include "motion/core/debug_trace.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/job_result.h"

namespace motion::core::job {

namespace {
constexpr const char* TRACE_FILE = "motion.lib.jobs/private/src/impl/geometry/job_obj_geo_base";
constexpr const char* PUBLISHER = "JobObjGeoBase::registerOutputs()";
constexpr const char* READER = "JobObjGeoBase::registerInputs()";

// Leaves the additional axes alone; a caller that needs them cleared does it itself, as
// calcCurrentKinPose() does.
void resetPose(cmd::KinPose& p) {
  p.pos.setZero();
  p.ori = Eigen::Quaterniond::Identity();
}

// Tells whether a position and an orientation capability can occur together. An orientation about
// one axis goes with positions in the plane across it, so turning about Z needs XY; the other
// orientations need a full 3D position.
bool capsFit(cmd::PosCap pos, cmd::OriCap ori) {
  using cmd::OriCap;
  using cmd::PosCap;
  if (pos == PosCap::POS_3D || ori == OriCap::NO_ORI) {
    return true;
  }
  switch (ori) {
    case OriCap::ORI_1D_X:
    case OriCap::ORI_1A_X:
      return pos == PosCap::POS_YZ;
    case OriCap::ORI_1D_Y:
    case OriCap::ORI_1A_Y:
      return pos == PosCap::POS_ZX;
    case OriCap::ORI_1D_Z:
    case OriCap::ORI_1A_Z:
      return pos == PosCap::POS_XY;
    default:
      return false;
  }
}
}  // namespace

namespace {
// Each step of the chain may be missing, and null then means that no configuration is available.
cfg::IKinCfg* kinCfgOf(IObj* obj) {
  IObjKin* kin = obj != nullptr ? obj->toIObjKin() : nullptr;
  return kin != nullptr ? kin->getKinCfg() : nullptr;
}

bool isAngleOnlyOri(cmd::OriCap c) {
  return c == cmd::OriCap::ORI_2A || c == cmd::OriCap::ORI_1A_X || c == cmd::OriCap::ORI_1A_Y ||
         c == cmd::OriCap::ORI_1A_Z;
}
}  // namespace

// Indexes outside the table give UNDEF. Callers choose their own default for a missing datum:
// initBaseData() passes 0 for UNDEF, the circle job passes 1 for PCS.
cmd::CoordSys targetCoordSys(std::uint32_t t) {
  static const cmd::CoordSys map[7] = {cmd::CoordSys::UNDEF, cmd::CoordSys::PCS, cmd::CoordSys::WCS,
                                       cmd::CoordSys::MCS,   cmd::CoordSys::ACS, cmd::CoordSys::CCS,
                                       cmd::CoordSys::TCS};
  return t < 7 ? map[t] : cmd::CoordSys::UNDEF;
}

// Both data refer to the one handler inside this object, so what is written through the first is
// seen through the second, and neither may be used after the object is gone.
JobObjGeoBase::JobObjGeoBase() {
  m_geometryReadWrite.set(&m_geometryHandler);
  m_geometryRead.set(&m_geometryHandler);
}

JobObjGeoBasePCS* JobObjGeoBasePCS::createNew() const {
  // The constructor allocates too: running out of memory there is answered
  // with null as well, not thrown through the factory.
  try {
    return new JobObjGeoBasePCS();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
JobObjGeoBaseACS* JobObjGeoBaseACS::createNew() const {
  // The constructor allocates too: running out of memory there is answered
  // with null as well, not thrown through the factory.
  try {
    return new JobObjGeoBaseACS();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
JobObjGeoBaseAsync* JobObjGeoBaseAsync::createNew() const {
  // The constructor allocates too: running out of memory there is answered
  // with null as well, not thrown through the factory.
  try {
    return new JobObjGeoBaseAsync();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The jobs capture this object by pointer, so it has to live as long as the list.
MotionResult JobObjGeoBase::addJobsToJoblist(IJobList* list, JobListTypes type) {
  if (list == nullptr) {
    return JOB_E_NULL;
  }
  switch (type) {
    case JOBLIST_PREPARATION:
      list->addJob([this]() { return initGeometryHandler(); }, "JobObjGeoBase::initGeometryHandler()",
                   SectionNameList::g_initPrep.id);
      list->addJob([this]() { return initKinPoses(); }, "JobObjGeoBase::initKinPoses()",
                   SectionNameList::g_getAbsEndPos.id);
      return JOB_OK;
    // Sets up mode, axis info and conversion factor only; no start or end pose is calculated for
    // this list.
    case JOBLIST_INIT_TRAFO:
      list->addJob([this]() { return initGeometryHandler(); }, "JobObjGeoBase::initGeometryHandler()",
                   SectionNameList::g_initPrep.id);
      list->addJob([this]() { return initBaseInsertData(); }, "JobObjGeoBase::initGeneralData()",
                   SectionNameList::g_getAbsEndPos.id);
      return JOB_OK;
    case JOBLIST_GEOMETRY:
      // registerOutputs() asks the same question before it publishes the current pose, so the job
      // and its output datum exist together or not at all.
      if (!addGeometryJobListJobs()) return JOB_E_NO_JOBS_FOR_LIST;
      list->addJob([this]() { return calcCurrentKinPose(); }, "JobObjGeoBase::calcCurrentKinPose()",
                   getGeoSectionID().id);
      return JOB_OK;
    case JOBLIST_GEOMETRY_REENTRANT:
      if (!addGeometryJobListJobs()) return JOB_E_NO_JOBS_FOR_LIST;
      // This variant gets its length and its destination from the context instead of the object's
      // data.
      list->addJob([this](const JobListContext& c) { return calcCurrentKinPose(c); },
                   "JobObjGeoBase::calcCurrentKinPose(context)", getGeoSectionID().id);
      return JOB_OK;
    case JOBLIST_PRE_EXECUTION:
      return JOB_E_LIST_TYPE;
    default:
      return static_cast<std::uint32_t>(type) <= 9u ? JOB_E_NO_JOBS_FOR_LIST : JOB_E_LIST_TYPE;
  }
}

MotionResult JobObjGeoBase::registerOutputs(IJobDataHandler* handler) {
  if (handler == nullptr) {
    return JOB_E_NULL;
  }
  MotionResult first = JOB_OK;
  // Later data are still published after a failure; the first failure is the one returned.
  auto keep = [&first](MotionResult r) {
    if (isMotionFailure(r) && !isMotionFailure(first)) first = r;
  };
  keep(publishJobData(*handler, SectionNameList::g_cmdData, PUBLISHER, m_geometryReadWrite));
  keep(publishJobData(*handler, SectionNameList::g_cmdData, PUBLISHER, m_geometryRead));
  // Registered as mutable, so the content may still be filled in by other jobs;
  // initGeometryHandler() passes on what it holds when that job runs.
  keep(handler->registerPublishMutable(GroupParGeometryJD::getMyID(), &SectionNameList::g_cmdData, PUBLISHER,
                                       m_groupParGeometry));
  keep(publishJobData(*handler, SectionNameList::g_getAbsEndPos, "JobObjGeoBase::initKinPoses()", m_kinPoseEndOrig));
  keep(handler->registerPublishMutable(JointTrafoCapabilitiesJD::getMyID(), &SectionNameList::g_cmdData, PUBLISHER,
                                       m_jointTrafoCapabilities));
  keep(publishJobData(*handler, SectionNameList::g_getAbsEndPos, PUBLISHER, m_kinCapabilities));
  keep(publishJobData(*handler, SectionNameList::g_getAbsEndPos, PUBLISHER, m_oriDir1D));
  keep(publishJobData(*handler, SectionNameList::g_setCmdEndPosACS, PUBLISHER, m_oriMetaData));
  if (addGeometryJobListJobs()) {
    keep(publishJobData(*handler, getGeoSectionID(), "JobObjGeoBase::calcCurrentKinPose()", m_kinematicsPos));
  }
  // No axis belongs to a joint transformation until its job says so.
  m_jointTrafoCapabilities.getRef().jntTrafo.fill(kNoJointTrafo);
  keep(publishJobData(*handler, SectionNameList::g_getAbsEndPos, PUBLISHER, m_kinProgAttributes));
  return first;
}

MotionResult JobObjGeoBaseACS::registerOutputs(IJobDataHandler* handler) {
  // The base also answers a null handler, which is why its result is returned directly in that
  // case.
  const MotionResult r = JobObjGeoBase::registerOutputs(handler);
  if (handler == nullptr) {
    return r;
  }
  const MotionResult d =
      publishJobData(*handler, SectionNameList::g_geometryPathPCS, "JobObjGeoBaseACS::dummyOutput", m_dummyOutput);
  // A refused datum of the base stays the answer: the placeholder's success
  // would hide it.
  return isMotionFailure(r) ? r : d;
}

MotionResult JobObjGeoBase::registerInputs(IJobDataHandler* handler) {
  if (handler == nullptr) {
    return JOB_E_NULL;
  }
  MotionResult r = readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, READER, m_geoPosData);
  // The three geometry parts are optional, so a datum nobody published is accepted. Another
  // failure ends the registration at once.
  if (isMotionFailure(r) && r != JOB_E_DATUM_NOT_PUBLISHED) return r;
  r = readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, READER, m_geoOriData);
  if (isMotionFailure(r) && r != JOB_E_DATUM_NOT_PUBLISHED) return r;
  r = readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, READER, m_geoAddAxesData);
  if (isMotionFailure(r) && r != JOB_E_DATUM_NOT_PUBLISHED) return r;
  MotionResult first = JOB_OK;
  // From here on a missing datum counts as a failure, but the remaining ones are still read so
  // that their pointers get set.
  auto counts = [&first](MotionResult res) {
    if (isMotionFailure(res) && !isMotionFailure(first)) first = res;
  };
  counts(readJobData(*handler, SectionNameList::g_getAbsEndPos, SECTION_MATCH_EARLIER, READER, m_kinStartPosData));
  counts(readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, READER, m_cmdTargetKinPoseData));
  counts(readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, READER, m_kinCmdTargetCOSData));
  counts(readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, READER, m_cmdItfData));
  counts(readJobData(*handler, SectionNameList::g_objData, SECTION_MATCH_EXACT, READER, m_objData));
  counts(readJobData(*handler, SectionNameList::g_getAbsEndPos, SECTION_MATCH_EARLIER, READER, m_kinAxsCfgData));
  // The result is dropped on purpose for optional data; initBaseData() tests the pointer before it
  // uses the value.
  readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, READER, m_cmdMainDiagnosisData);
  const JobNamedType<IJobObjFeedGroup*, IJobObjFeedGroupPtr___t>* fg = nullptr;
  readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, READER, fg);
  // Here the value itself is taken and not the datum, so a feed group stored in the datum after
  // registration is not noticed.
  m_feedgroup = fg != nullptr ? fg->get() : nullptr;
  readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, READER, m_allowInvMeaningData);
  counts(readJobData(*handler, SectionNameList::g_geometryInput, SECTION_MATCH_EXACT, READER,
                     m_geometryInputLengthData));
  return first;
}

// Passes on the calculated end pose and nothing else. A null target fails the cast too and gets
// the same answer as an object of another type.
MotionResult JobObjGeoBase::copyOutputs(IJobObject* other) const {
  auto* o = dynamic_cast<JobObjGeoBase*>(other);
  if (o == nullptr) {
    return JOB_E_WRONG_TYPE;
  }
  o->m_kinPoseEndOrig.set(m_kinPoseEndOrig.get());
  return JOB_OK;
}

// Returns the given result unchanged, so that callers can report and leave in one statement.
JobResult JobObjGeoBase::report(const char* function, std::uint32_t line, std::uint32_t mainCode,
                                std::uint32_t detailedCode, const std::string& text, JobResult r) const {
  GeoDiag d;
  d.mainCode = mainCode;
  d.detailCode = detailedCode;
  d.text = text;
  d.set = true;
  d.function = function;
  d.line = line;
  sendGeoDiag(d, m_dia, m_cmdItfData != nullptr ? m_cmdItfData->get() : nullptr, TRACE_FILE);
  return r;
}

JobResult JobObjGeoBase::initGeometryHandler() {
  // A part whose datum is missing is not touched, so the handler keeps what it had for it. The
  // feed group below is passed on even when it is null.
  if (m_geoPosData != nullptr) m_geometryHandler.setGeoPosItf(m_geoPosData->get());
  if (m_geoAddAxesData != nullptr) m_geometryHandler.setGeoAddAxesItf(m_geoAddAxesData->get());
  if (m_geoOriData != nullptr) m_geometryHandler.setGeoOriItf(m_geoOriData->get());
  m_geometryHandler.setFeedgroupItf(m_feedgroup);
  m_geometryHandler.setGroupParGeometry(m_groupParGeometry.get());
  if (const cfg::IKinCfg* kinCfg = kinCfgOf(m_objData != nullptr ? m_objData->get() : nullptr)) {
    m_geometryHandler.setRotToLinFactor(kinCfg->getRot2LinConversionFactor());
  }
  return JOB_OK;
}

// Clears what an earlier preparation left behind and translates the command type into the flags
// that steer the later steps: the system of the path, relative or absolute, with or without a
// target, and whether meanings are checked.
JobResult JobObjGeoBase::initBaseData() {
  resetPose(m_kinPoseStart);
  resetPose(m_kinPoseEnd);
  resetPose(m_kinPoseStartTarget);
  resetPose(m_kinPoseTarget);
  m_posProgrammed = {};
  m_posNonZero = {};
  m_addAxisProgrammed = {};
  m_addAxisProgIncr = {};
  m_addAxisProgAbs = {};
  m_addAxisNonZero = {};
  m_addAxisAttrIncr = false;
  m_addAxisAttrAbs = false;
  m_eulerProgrammed = {};
  m_eulerNonZero = {};

  IObj* obj = m_objData != nullptr ? m_objData->get() : nullptr;
  m_objMaster = obj != nullptr ? obj->getMaster() : nullptr;
  // These defaults stay in force for command types the switch does not name: an absolute path in
  // PCS with a target and with the meaning check.
  m_geoCOS = cmd::CoordSys::PCS;
  m_relative = false;
  m_noTarget = false;
  m_checkMeanings = true;
  m_targetCOS = targetCoordSys(
      m_kinCmdTargetCOSData != nullptr ? static_cast<std::uint32_t>(m_kinCmdTargetCOSData->get()) : 0u);
  m_dia = diagnosisOf(obj);
  if (m_cmdMainDiagnosisData != nullptr) {
    m_mainDiag = m_cmdMainDiagnosisData->get();
  }
  m_allowInvMeaning = m_allowInvMeaningData != nullptr && m_allowInvMeaningData->get();

  using cmd::kin::KinCmdType;
  cmd::ICmd* c = m_cmdItfData != nullptr ? m_cmdItfData->get() : nullptr;
  const cmd::kin::IKinCmd* kinCmd = c != nullptr ? c->toIKinCmd() : nullptr;
  const KinCmdType type = kinCmd != nullptr ? kinCmd->getCmdType() : KinCmdType::UNDEF;
  switch (type) {
    case KinCmdType::MOVE_ABS:
      m_checkMeanings = false;
      break;
    case KinCmdType::MOVE_REL:
      m_relative = true;
      m_checkMeanings = false;
      break;
    case KinCmdType::JOG_ABS:
    case KinCmdType::JOG_REL:
      // Jogging has no end pose, so initKinPoses() stops after the start pose.
      m_relative = true;
      m_noTarget = true;
      m_checkMeanings = false;
      break;
    case KinCmdType::MOVE_DIRECT_ABS:
    case KinCmdType::MOVE_DIRECT_ASYNC_ABS:
      // Direct movements are planned in axis coordinates, so calculateKinPoseEnd() has to bring
      // the target into ACS.
      m_geoCOS = cmd::CoordSys::ACS;
      m_checkMeanings = false;
      break;
    case KinCmdType::MOVE_DIRECT_REL:
    case KinCmdType::MOVE_DIRECT_ASYNC_REL:
      m_geoCOS = cmd::CoordSys::ACS;
      m_relative = true;
      m_checkMeanings = false;
      break;
    case KinCmdType::MOVE_DIRECT_EX:
    case KinCmdType::MOVE_DIRECT_ASYNC_EX:
      // Unlike the plain direct commands, these keep the meaning check switched on.
      m_geoCOS = cmd::CoordSys::ACS;
      break;
    default:
      break;
  }
  // The tool system is refused as a target system. Without a target it does no harm and is
  // replaced by PCS, so the start pose can still be transformed.
  if (m_targetCOS == cmd::CoordSys::TCS) {
    if (m_noTarget) {
      m_targetCOS = cmd::CoordSys::PCS;
      return JOB_OK;
    }
    return report("initBaseData", __LINE__, 0x090F2019u, 0x0C550211u, "TCS", JOB_E_WRONG_TYPE);
  }
  return JOB_OK;
}

// Derives from the transformations' capabilities what the kinematics can form, then decides for
// each additional axis whether it moves by itself or belongs to the transformation.
JobResult JobObjGeoBase::generateKinPoseInfo() {
  // A reference into the published datum: what is written here is visible to its readers at once.
  // It is filled only after the capability check, so a refusal leaves the earlier content.
  cmd::KinPoseInfo& info = m_kinProgAttributes.getRef().poseInfo;
  const CapabilitiesAll& caps = m_jointTrafoCapabilities.get();
  cmd::PosCap posCap = cmd::PosCap::NO_POS;
  cmd::OriCap oriCap = cmd::OriCap::NO_ORI;
  for (const TrafoCapabilityPair& w : caps.work) {
    // An entry without a capability does not erase an earlier one, and of several entries the last
    // one counts.
    if (w.fwdPos != cmd::PosCap::NO_POS) posCap = w.fwdPos;
    if (w.fwdOri != cmd::OriCap::NO_ORI) oriCap = w.fwdOri;
  }
  if (!capsFit(posCap, oriCap)) {
    return report("generateKinPoseInfo", __LINE__, 0x090F2033u, 0x0C550317u, "", JOB_E_CAPABILITY);
  }
  info.posCap = posCap;
  info.oriCap = oriCap;
  info.coordSys = m_geoCOS;
  for (std::uint32_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    const std::int32_t jointCap = caps.jntTrafo[i];
    // Without a master no axis counts as assigned, which also protects the type query below from a
    // null pointer.
    if (m_objMaster == nullptr || !m_objMaster->isSlaveAssigned(i)) {
      info.axisInfo[i] = cmd::AxisInfo::NOT_ASSIGNED;
    } else if (jointCap == kNoJointTrafo || m_geoCOS != cmd::CoordSys::PCS) {
      info.axisInfo[i] = m_objMaster->getSlaveAxsType(i) == 1 ? cmd::AxisInfo::ROT_AXIS : cmd::AxisInfo::LIN_AXIS;
    } else if (jointCap == 1 && isAngleOnlyOri(oriCap)) {
      // keeps its previous axis info
    } else {
      info.axisInfo[i] = cmd::AxisInfo::TRAFO_MEMBER;
    }
  }
  // The handler gets the info only when all axes are classified.
  m_geometryHandler.setKinPoseInfo(info);
  m_kinCapabilities.set(cmd::KinCapabilitiesT{posCap, oriCap});
  return JOB_OK;
}

// Replaces the end values of modulo axes by those of the shortest way. It needs the axis info and
// the programming flags, so it may run only after generateKinPoseInfo() and the evaluation of the
// target.
void JobObjGeoBase::positioningLogic(PositioningMode mode, const AxesValues& start, AxesValues& end) {
  if (mode != POSITIONING_SHORTEST_WAY || m_kinAxsCfgData == nullptr) {
    return;
  }
  const cmd::KinPoseInfo& info = m_kinProgAttributes.get().poseInfo;
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    // Only axes that move by themselves are adapted; the end value of a transformation member has
    // to stay as it was calculated.
    if (info.axisInfo[i] != cmd::AxisInfo::LIN_AXIS && info.axisInfo[i] != cmd::AxisInfo::ROT_AXIS) {
      continue;
    }
    // A programmed distance must be travelled as given. In a relative command an axis without an
    // attribute is therefore skipped, while one marked absolute is still adapted.
    if (!m_addAxisProgAbs[i] && (m_addAxisProgIncr[i] || m_relative)) {
      continue;
    }
    const cfg::IAxsCfg* axs = m_kinAxsCfgData->get().cfg[i];
    if (axs != nullptr && axs->getAxisModulo()) {
      end[i] = modulo::Modulo::calcShortestWay(start[i], end[i], axs->getAxisModuloValue());
    }
  }
}

void JobObjGeoBase::adaptOrientation2D() {
  // Only the tool direction of a 2D orientation counts: the end takes the
  // start orientation turned the shortest way onto the end's direction.
  const Eigen::Vector3d t(0.0, 0.0, -1.0);
  // The tool direction of the end, seen in the start orientation's own frame; it equals t when
  // both tools point the same way.
  const Eigen::Vector3d v = (m_kinPoseStart.ori.conjugate() * m_kinPoseEnd.ori) * t;
  const Eigen::Vector3d a = t.cross(v);
  const double s = a.norm();
  // Parallel and opposite directions both give no usable axis, so the end orientation is left as
  // it is.
  if (s < 1e-6) {
    return;
  }
  // The cross product's length is the sine and the dot product the cosine, so the angle lies
  // between 0 and pi. For v = (1,0,0) the axis is -Y, s is 1 and the angle is pi/2.
  const double angle = std::atan2(s, t.dot(v));
  // The turn is multiplied from the right because its axis was found in the frame of the start
  // orientation.
  m_kinPoseEnd.ori = (m_kinPoseStart.ori * Eigen::Quaterniond(Eigen::AngleAxisd(angle, a / s))).normalized();
  // The handler already holds the unadapted end from calculateKinPoseEnd() and has to be given the
  // new one; m_kinPoseEndOrig keeps the earlier pose.
  m_geometryHandler.setGeoKinPoseEnd(m_kinPoseEnd);
}

namespace {
cmd::kin::IKinCmd* kinCmdOf(const NamedType<cmd::ICmd*, ICmdPtr___t>* data) {
  cmd::ICmd* c = data != nullptr ? data->get() : nullptr;
  return c != nullptr ? c->toIKinCmd() : nullptr;
}

// Separates a pose that cannot be transformed from other failures of a transformation.
std::uint32_t trafoDetail(JobResult r) { return r == JOB_E_POSE_NOT_TRANSFORMABLE ? 0x0C5604A1u : 0x0C57010Eu; }
}  // namespace

// The start arrives in axis coordinates. It is transformed into the target system first, and that
// result is the source for the pose in PCS.
JobResult JobObjGeoBase::calculateKinPoseStart() {
  cmd::kin::IKinCmd* kinCmd = kinCmdOf(m_cmdItfData);
  if (kinCmd == nullptr || m_kinStartPosData == nullptr) {
    return JOB_E_NULL;
  }
  const cmd::KinPose& startPos = m_kinStartPosData->get();
  JobResult r = kinCmd->runFwdTrafoJobList(startPos, m_kinPoseStartTarget, cmd::CoordSys::ACS, m_targetCOS);
  if (isMotionFailure(r)) {
    return report("calculateKinPoseStart", __LINE__, 0x090F201Eu, trafoDetail(r), "", r);
  }
  if (m_geoCOS == cmd::CoordSys::ACS) {
    // A path in ACS starts from the axis values themselves, so no second transformation is needed.
    m_kinPoseStart = startPos;
  } else {
    r = kinCmd->runFwdTrafoJobList(m_kinPoseStartTarget, m_kinPoseStart, m_targetCOS, cmd::CoordSys::PCS);
    if (isMotionFailure(r)) {
      return report("calculateKinPoseStart", __LINE__, 0x090F201Eu, trafoDetail(r), "", r);
    }
  }
  return m_geometryHandler.setGeoKinPoseStart(m_kinPoseStart);
}

// Brings the target pose into the system of the path, adapts modulo axes and hands the end to the
// handler. The start pose has to exist already, as the shortest way is measured from it.
JobResult JobObjGeoBase::calculateKinPoseEnd() {
  cmd::kin::IKinCmd* kinCmd = kinCmdOf(m_cmdItfData);
  if (kinCmd == nullptr) {
    return JOB_E_NULL;
  }
  if (m_geoCOS == cmd::CoordSys::ACS) {
    if (m_targetCOS == cmd::CoordSys::ACS) {
      m_kinPoseEnd = m_kinPoseTarget;
    } else {
      const JobResult r = kinCmd->runBwdTrafoJobList(m_kinPoseTarget, m_kinPoseEnd, m_targetCOS, cmd::CoordSys::ACS);
      if (isMotionFailure(r)) return report("calculateKinPoseEnd", __LINE__, 0x090F201Du, trafoDetail(r), "", r);
    }
    // The result is not used: the forward transformation only shows whether the axis values of the
    // end can be transformed at all, and its failure refuses the command.
    cmd::KinPose scratch;
    const JobResult r = kinCmd->runFwdTrafoJobList(m_kinPoseEnd, scratch, cmd::CoordSys::ACS, cmd::CoordSys::MCS);
    if (isMotionFailure(r)) return report("calculateKinPoseEnd", __LINE__, 0x090F201Eu, trafoDetail(r), "", r);
  } else if (m_targetCOS == cmd::CoordSys::PCS) {
    m_kinPoseEnd = m_kinPoseTarget;
  } else {
    const JobResult r = kinCmd->runFwdTrafoJobList(m_kinPoseTarget, m_kinPoseEnd, m_targetCOS, cmd::CoordSys::PCS);
    if (isMotionFailure(r)) return report("calculateKinPoseEnd", __LINE__, 0x090F201Eu, trafoDetail(r), "", r);
  }
  // A relative command keeps its distances, unless at least one axis was programmed as absolute.
  if (!m_relative || m_addAxisAttrAbs) {
    positioningLogic(POSITIONING_SHORTEST_WAY, m_kinPoseStart.addAxes, m_kinPoseEnd.addAxes);
  }
  const JobResult r = m_geometryHandler.setGeoKinPoseEnd(m_kinPoseEnd);
  // The published end pose changes only when the handler has accepted it.
  if (isMotionSuccess(r)) {
    m_kinPoseEndOrig.set(m_kinPoseEnd);
  }
  return r;
}

// The order is fixed: the flags decide how the axes are classified, the start pose needs both
// systems, and the end pose is built from the target and compared with the start. The first
// failure ends the sequence.
JobResult JobObjGeoBase::initKinPoses() {
  JobResult r = initBaseData();
  if (isMotionFailure(r)) return r;
  r = generateKinPoseInfo();
  if (isMotionFailure(r)) return r;
  r = calculateKinPoseStart();
  if (isMotionFailure(r) || m_noTarget) return r;
  r = generateTargetPose();
  if (isMotionFailure(r)) return r;
  if (m_checkMeanings) {
    r = checkInvalidMeanings();
    if (isMotionFailure(r)) return r;
  } else if (m_geoCOS == cmd::CoordSys::PCS) {
    // The plain moves skip the meaning check, but a coordinate programmed
    // away from 0 that the kinematics cannot form would leave the path
    // without that way: the move would end at once and report done.
    static const char* const names[3] = {"X", "Y", "Z"};
    // Bit 0 stands for X, bit 1 for Y and bit 2 for Z. With the bits 011 a programmed Z of 5 is
    // refused, while a programmed Z of 0 passes because it asks for no movement.
    const auto bits = static_cast<std::uint8_t>(m_kinProgAttributes.get().poseInfo.posCap);
    for (std::uint32_t c = 0; c < 3; ++c) {
      if (m_posProgrammed[c] && m_posNonZero[c] && (bits & (1u << c)) == 0) {
        return report("checkInvalidMeanings", __LINE__, m_mainDiag, 0x0C550238u,
                      std::string("Position axis: ") + names[c], JOB_E_STEP_FAILED);
      }
    }
  }
  r = calculateKinPoseEnd();
  if (isMotionFailure(r)) return r;
  // Has to come last, since it turns the finished end pose relative to the start pose.
  if (m_kinProgAttributes.get().poseInfo.oriCap == cmd::OriCap::ORI_2D) {
    adaptOrientation2D();
  }
  return r;
}

JobResult JobObjGeoBase::initBaseInsertData() {
  const JobResult r = initBaseData();
  // A capability mismatch is reported by generateKinPoseInfo() itself but does not change the
  // answer, which remains that of initBaseData().
  if (isMotionSuccess(r)) {
    (void)generateKinPoseInfo();
  }
  if (const cfg::IKinCfg* kinCfg = kinCfgOf(m_objData != nullptr ? m_objData->get() : nullptr)) {
    m_geometryHandler.setRotToLinFactor(kinCfg->getRot2LinConversionFactor());
  }
  return r;
}

JobResult JobObjGeoBase::calcCurrentKinPose() {
  if (m_geometryInputLengthData == nullptr) {
    return JOB_E_NULL;
  }
  // Filled in place with the values of a fresh pose, member by member: a
  // copy of a new one was built on the stack first, and the copy's reads
  // waited for the stores that built it.
  cmd::KinPose& p = m_kinematicsPos.getRef();
  resetPose(p);
  // resetPose() does not clear the additional axes, so without this line values of the previous
  // cycle could remain in those the handler does not write.
  p.addAxes.fill(0.0);
  return m_geometryHandler.getGeoKinPoseFromIpoParam(m_geometryInputLengthData->get(), p, PATH_REF_START);
}

// Writes no member of the object: the length comes from the context and the pose goes back into
// it, so calls with different contexts do not share an output.
JobResult JobObjGeoBase::calcCurrentKinPose(const JobListContext& context) {
  const auto* length = containerCast<GeometryInputLengthJD>(context.input);
  auto* dest = containerCastMutable<KinematicsPosJD>(context.inOut);
  // A cast gives null when the container is missing or holds another type, so both are tested
  // before use.
  if (length == nullptr || dest == nullptr) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, "calcCurrentKinPose", __LINE__,
                        "Invalid data types (length=%p, dest=%p)", static_cast<const void*>(context.input),
                        static_cast<const void*>(context.inOut));
    return JOB_E_NULL;
  }
  // Calculated into a local pose first, so that the caller's destination keeps its old value when
  // the handler fails.
  cmd::KinPose p;
  const JobResult r = m_geometryHandler.getGeoKinPoseFromIpoParam(length->get(), p, PATH_REF_START);
  if (isMotionFailure(r)) {
    return r;
  }
  dest->set(p);
  return JOB_OK;
}

}  // namespace motion::core::job
