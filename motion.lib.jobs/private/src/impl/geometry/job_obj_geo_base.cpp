#include "motion/core/job/geometry/job_obj_geo_base.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "geometry/geo_diag_send.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/modulo/modulo.h"

#include "motion/core/debug_trace.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/job_result.h"

namespace motion::core::job {

namespace {
constexpr const char* TRACE_FILE = "motion.lib.jobs/private/src/impl/geometry/job_obj_geo_base";
constexpr const char* PUBLISHER = "JobObjGeoBase::registerOutputs()";
constexpr const char* READER = "JobObjGeoBase::registerInputs()";

JobResult report(GeoDiag& diag, std::uint32_t mainCode, std::uint32_t detail, std::string text, JobResult r,
                 const char* function = __builtin_FUNCTION(), std::uint32_t line = __builtin_LINE()) {
  diag.function = function;
  diag.line = line;
  diag.mainCode = mainCode;
  diag.detailCode = detail;
  diag.text = std::move(text);
  diag.set = true;
  return r;
}

JobResult reportTrafo(GeoDiag& diag, std::uint32_t mainCode, JobResult r, const char* function = __builtin_FUNCTION(),
                      std::uint32_t line = __builtin_LINE()) {
  return report(diag, mainCode, r == JOB_E_POSE_NOT_TRANSFORMABLE ? 0x0C5604A1u : 0x0C57010Eu, "", r, function, line);
}

void resetPose(cmd::KinPose& p) {
  p.pos.setZero();
  p.ori = Eigen::Quaterniond::Identity();
}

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
const cfg::IKinCfg* kinCfgOf(IObj* obj) {
  IObjKin* kin = obj != nullptr ? obj->toIObjKin() : nullptr;
  return kin != nullptr ? kin->getKinCfg() : nullptr;
}

bool isAngleOnlyOri(cmd::OriCap c) {
  return c == cmd::OriCap::ORI_2A || c == cmd::OriCap::ORI_1A_X || c == cmd::OriCap::ORI_1A_Y ||
         c == cmd::OriCap::ORI_1A_Z;
}
}  // namespace

cmd::CoordSys targetCoordSys(std::uint32_t t) {
  static const cmd::CoordSys map[7] = {cmd::CoordSys::UNDEF, cmd::CoordSys::PCS, cmd::CoordSys::WCS,
                                       cmd::CoordSys::MCS,   cmd::CoordSys::ACS, cmd::CoordSys::CCS,
                                       cmd::CoordSys::TCS};
  return t < 7 ? map[t] : cmd::CoordSys::UNDEF;
}

JobObjGeoBase::JobObjGeoBase() {
  m_geometryReadWrite.set(&m_geometryHandler);
  m_geometryRead.set(&m_geometryHandler);
}

JobObjGeoBasePCS* JobObjGeoBasePCS::createNew() const { return new (std::nothrow) JobObjGeoBasePCS(); }
JobObjGeoBaseACS* JobObjGeoBaseACS::createNew() const { return new (std::nothrow) JobObjGeoBaseACS(); }
JobObjGeoBaseAsync* JobObjGeoBaseAsync::createNew() const { return new (std::nothrow) JobObjGeoBaseAsync(); }

MotionResult JobObjGeoBase::addJobsToJoblist(IJobList* list, JobListTypes type) {
  if (list == nullptr) {
    return JOB_E_NULL;
  }
  switch (type) {
    case JOBLIST_PREPARATION:
      list->addJob([this]() { return initGeometryHandler(); }, "JobObjGeoBase::initGeometryHandler()",
                   SectionNameList::g_initPrep.id);
      list->addJob([this]() { return initKinPosesJob(); }, "JobObjGeoBase::initKinPoses()",
                   SectionNameList::g_getAbsEndPos.id);
      return JOB_OK;
    case JOBLIST_INIT_TRAFO:
      list->addJob([this]() { return initGeometryHandler(); }, "JobObjGeoBase::initGeometryHandler()",
                   SectionNameList::g_initPrep.id);
      list->addJob([this]() { return initBaseInsertData(); }, "JobObjGeoBase::initGeneralData()",
                   SectionNameList::g_getAbsEndPos.id);
      return JOB_OK;
    case JOBLIST_GEOMETRY:
      if (!addGeometryJobListJobs()) return JOB_E_NO_JOBS_FOR_LIST;
      list->addJob([this]() { return calcCurrentKinPose(); }, "JobObjGeoBase::calcCurrentKinPose()",
                   getGeoSectionID().id);
      return JOB_OK;
    case JOBLIST_GEOMETRY_REENTRANT:
      if (!addGeometryJobListJobs()) return JOB_E_NO_JOBS_FOR_LIST;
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
  auto keep = [&first](MotionResult r) {
    if (isMotionFailure(r) && !isMotionFailure(first)) first = r;
  };
  keep(publishJobData(*handler, SectionNameList::g_cmdData, PUBLISHER, m_geometryReadWrite));
  keep(publishJobData(*handler, SectionNameList::g_cmdData, PUBLISHER, m_geometryRead));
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
  const MotionResult r = JobObjGeoBase::registerOutputs(handler);
  if (handler == nullptr) {
    return r;
  }
  const MotionResult d =
      publishJobData(*handler, SectionNameList::g_geometryPathPCS, "JobObjGeoBaseACS::dummyOutput", m_dummyOutput);
  return isMotionFailure(r) ? r : d;
}

MotionResult JobObjGeoBase::registerInputs(IJobDataHandler* handler) {
  if (handler == nullptr) {
    return JOB_E_NULL;
  }
  const JobNamedType<IGeoPos*, IGeoPosPtr___t>* pos = nullptr;
  const JobNamedType<IGeoOri*, IGeoOriPtr___t>* ori = nullptr;
  const JobNamedType<IGeoAddAxes*, IGeoAddAxesPtr___t>* add = nullptr;
  MotionResult r = readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, READER, pos);
  if (isMotionFailure(r) && r != JOB_E_DATUM_NOT_PUBLISHED) return r;
  r = readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, READER, ori);
  if (isMotionFailure(r) && r != JOB_E_DATUM_NOT_PUBLISHED) return r;
  r = readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, READER, add);
  if (isMotionFailure(r) && r != JOB_E_DATUM_NOT_PUBLISHED) return r;
  MotionResult first = JOB_OK;
  auto counts = [&first](MotionResult res) {
    if (isMotionFailure(res) && !isMotionFailure(first)) first = res;
  };
  counts(readJobData(*handler, SectionNameList::g_getAbsEndPos, SECTION_MATCH_EARLIER, READER, m_kinStartPosData));
  counts(readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, READER, m_cmdTargetKinPoseData));
  counts(readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, READER, m_kinCmdTargetCOSData));
  counts(readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, READER, m_cmdItfData));
  counts(readJobData(*handler, SectionNameList::g_objData, SECTION_MATCH_EXACT, READER, m_objData));
  counts(readJobData(*handler, SectionNameList::g_getAbsEndPos, SECTION_MATCH_EARLIER, READER, m_kinAxsCfgData));
  readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, READER, m_cmdMainDiagnosisData);
  const JobNamedType<IJobObjFeedGroup*, IJobObjFeedGroupPtr___t>* fg = nullptr;
  readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, READER, fg);
  setElements(pos != nullptr ? pos->get() : nullptr, ori != nullptr ? ori->get() : nullptr,
              add != nullptr ? add->get() : nullptr, fg != nullptr ? fg->get() : nullptr);
  readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, READER, m_allowInvMeaningData);
  counts(readJobData(*handler, SectionNameList::g_geometryInput, SECTION_MATCH_EXACT, READER,
                     m_geometryInputLengthData));
  return first;
}

JobObjGeoBase::Inputs JobObjGeoBase::collectInputs() const {
  Inputs in = m_inputs;
  IObj* obj = m_objData != nullptr ? m_objData->get() : nullptr;
  if (const cfg::IKinCfg* kinCfg = kinCfgOf(obj)) {
    in.rotToLinFactor = kinCfg->getRot2LinConversionFactor();
  }
  if (obj != nullptr) {
    in.assignment = dynamic_cast<const IJobKinAxisAssignment*>(obj);
  }
  in.jointCaps = &m_jointTrafoCapabilities.get();
  in.axsCfg = m_kinAxsCfgData != nullptr ? &m_kinAxsCfgData->get() : nullptr;
  if (m_cmdMainDiagnosisData != nullptr) {
    in.mainDiag = m_cmdMainDiagnosisData->get();
  }
  if (m_allowInvMeaningData != nullptr) {
    in.allowInvMeaning = m_allowInvMeaningData->get();
  }
  return in;
}

JobResult JobObjGeoBase::initKinPosesJob() {
  Inputs in = collectInputs();
  cmd::ICmd* c = m_cmdItfData != nullptr ? m_cmdItfData->get() : nullptr;
  in.kinCmd = c != nullptr ? c->toIKinCmd() : nullptr;
  if (m_kinStartPosData != nullptr) {
    in.kinStartPos = m_kinStartPosData->get();
  }
  if (m_kinCmdTargetCOSData != nullptr) {
    in.cmdTargetCos = static_cast<std::uint32_t>(m_kinCmdTargetCOSData->get());
  }
  if (m_cmdTargetKinPoseData != nullptr) {
    // The command's record carries no attributes: values follow the command.
    const cmd::CmdKinPose& t = m_cmdTargetKinPoseData->get();
    in.target = TargetKinPose{};
    in.target.count = t.count;
    const std::uint64_t n = t.count < kTargetMaxPairs ? t.count : kTargetMaxPairs;
    for (std::uint64_t i = 0; i < n; ++i) {
      in.target.pairs[i].value = t.pairs[i].value;
      in.target.pairs[i].meaning = t.pairs[i].meaning;
      in.target.pairs[i].attribute = t.pairs[i].attribute;
    }
  }
  m_lastDiag = GeoDiag{};
  m_dia = diagnosisOf(m_objData != nullptr ? m_objData->get() : nullptr);
  const JobResult r = initKinPoses(in, m_lastDiag);
  sendGeoDiag(m_lastDiag, m_dia, c, TRACE_FILE);
  return r;
}

JobResult JobObjGeoBase::initBaseInsertData() {
  const Inputs in = collectInputs();
  m_lastDiag = GeoDiag{};
  m_dia = diagnosisOf(m_objData != nullptr ? m_objData->get() : nullptr);
  const JobResult r = initBaseData(in, m_lastDiag);
  if (isMotionSuccess(r)) {
    // Its result is not the job's, its report is sent all the same.
    (void)generateKinPoseInfo(in, m_lastDiag);
  }
  m_rotToLinFactor = in.rotToLinFactor;
  m_geometryHandler.setRotToLinFactor(m_rotToLinFactor);
  sendGeoDiag(m_lastDiag, m_dia, m_cmdItfData != nullptr ? m_cmdItfData->get() : nullptr, TRACE_FILE);
  return r;
}

MotionResult JobObjGeoBase::copyOutputs(IJobObject* other) const {
  auto* o = dynamic_cast<JobObjGeoBase*>(other);
  if (o == nullptr) {
    return JOB_E_WRONG_TYPE;
  }
  o->m_kinPoseEndOrig.set(m_kinPoseEndOrig.get());
  return JOB_OK;
}

void JobObjGeoBase::setElements(IGeoPos* pos, IGeoOri* ori, IGeoAddAxes* addAxes, IJobObjFeedGroup* fg) {
  m_geoPos = pos;
  m_geoOri = ori;
  m_geoAddAxes = addAxes;
  m_feedgroup = fg;
}

JobResult JobObjGeoBase::initGeometryHandler() {
  if (const cfg::IKinCfg* kinCfg = kinCfgOf(m_objData != nullptr ? m_objData->get() : nullptr)) {
    m_rotToLinFactor = kinCfg->getRot2LinConversionFactor();
  }
  if (m_geoPos != nullptr) m_geometryHandler.setGeoPosItf(m_geoPos);
  if (m_geoAddAxes != nullptr) m_geometryHandler.setGeoAddAxesItf(m_geoAddAxes);
  if (m_geoOri != nullptr) m_geometryHandler.setGeoOriItf(m_geoOri);
  m_geometryHandler.setFeedgroupItf(m_feedgroup);
  m_geometryHandler.setGroupParGeometry(m_groupParGeometry.get());
  m_geometryHandler.setRotToLinFactor(m_rotToLinFactor);
  return JOB_OK;
}

JobResult JobObjGeoBase::initBaseData(const Inputs& in, GeoDiag& diag) {
  resetPose(m_kinPoseStart);
  resetPose(m_kinPoseEnd);
  resetPose(m_target.kinPoseStartTarget);
  resetPose(m_target.kinPoseTarget);
  m_target.resetFlags();
  m_geoCOS = cmd::CoordSys::PCS;
  m_target.relative = false;
  m_noTarget = false;
  m_target.checkMeanings = true;
  m_target.targetCOS = targetCoordSys(in.cmdTargetCos);
  m_target.mainDiag = in.mainDiag;
  m_target.allowInvMeaning = in.allowInvMeaning;
  m_rotToLinFactor = in.rotToLinFactor;
  m_geometryHandler.setRotToLinFactor(m_rotToLinFactor);
  const std::uint32_t type = in.kinCmd != nullptr ? static_cast<std::uint32_t>(in.kinCmd->getCmdType()) : 0u;
  switch (type) {
    case 2:  // MoveAbs
      m_target.checkMeanings = false;
      break;
    case 3:  // MoveRel
      m_target.relative = true;
      m_target.checkMeanings = false;
      break;
    case 8:  // JogAbs
    case 9:  // JogRel
      m_target.relative = true;
      m_noTarget = true;
      m_target.checkMeanings = false;
      break;
    case 12:  // MoveDirectAbs
    case 15:  // MoveDirectAsyncAbs
      m_geoCOS = cmd::CoordSys::ACS;
      m_target.checkMeanings = false;
      break;
    case 13:  // MoveDirectRel
    case 16:  // MoveDirectAsyncRel
      m_geoCOS = cmd::CoordSys::ACS;
      m_target.relative = true;
      m_target.checkMeanings = false;
      break;
    case 24:  // KinCmdMoveDirectEx
    case 25:  // KinCmdMoveDirectAsyncEx
      m_geoCOS = cmd::CoordSys::ACS;
      break;
    default:
      break;
  }
  if (m_target.targetCOS == cmd::CoordSys::TCS) {
    if (m_noTarget) {
      m_target.targetCOS = cmd::CoordSys::PCS;
      return JOB_OK;
    }
    return report(diag, 0x090F2019u, 0x0C550211u, "TCS", JOB_E_WRONG_TYPE);
  }
  return JOB_OK;
}

JobResult JobObjGeoBase::generateKinPoseInfo(const Inputs& in, GeoDiag& diag) {
  cmd::KinPoseInfo info;
  info.posCap = in.caps.posCap;
  info.oriCap = in.caps.oriCap;
  if (in.jointCaps != nullptr) {
    info.posCap = cmd::PosCap::NO_POS;
    info.oriCap = cmd::OriCap::NO_ORI;
    for (const TrafoCapabilityPair& w : in.jointCaps->work) {
      if (w.fwdPos != cmd::PosCap::NO_POS) info.posCap = w.fwdPos;
      if (w.fwdOri != cmd::OriCap::NO_ORI) info.oriCap = w.fwdOri;
    }
  }
  info.coordSys = m_geoCOS;
  if (!capsFit(info.posCap, info.oriCap)) {
    return report(diag, 0x090F2033u, 0x0C550317u, "", JOB_E_CAPABILITY);
  }
  info.axisInfo = in.axisInfo;
  if (in.assignment != nullptr) {
    const std::array<cmd::AxisInfo, cmd::KIN_POSE_ADD_AXES> previous = m_target.poseInfo.axisInfo;
    for (std::uint32_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
      const std::int32_t jointCap = in.jointCaps != nullptr ? in.jointCaps->jntTrafo[i] : kNoJointTrafo;
      if (!in.assignment->isSlaveAssigned(i)) {
        info.axisInfo[i] = cmd::AxisInfo::NOT_ASSIGNED;
      } else if (jointCap == kNoJointTrafo || m_geoCOS != cmd::CoordSys::PCS) {
        info.axisInfo[i] = in.assignment->getSlaveAxsType(i) == 1 ? cmd::AxisInfo::ROT_AXIS : cmd::AxisInfo::LIN_AXIS;
      } else if (jointCap == 1 && isAngleOnlyOri(info.oriCap)) {
        info.axisInfo[i] = previous[i];
      } else {
        info.axisInfo[i] = cmd::AxisInfo::TRAFO_MEMBER;
      }
    }
  }
  m_geometryHandler.setKinPoseInfo(info);
  m_target.poseInfo = info;
  m_kinCapabilities.set(cmd::KinCapabilitiesT{info.posCap, info.oriCap});
  return JOB_OK;
}

void JobObjGeoBase::positioningLogic(PositioningMode mode, const Inputs& in,
                                     const std::array<double, cmd::KIN_POSE_ADD_AXES>& start,
                                     std::array<double, cmd::KIN_POSE_ADD_AXES>& end) const {
  if (mode != POSITIONING_SHORTEST_WAY || in.axsCfg == nullptr) {
    return;
  }
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    const cmd::AxisInfo info = m_target.poseInfo.axisInfo[i];
    if (info != cmd::AxisInfo::LIN_AXIS && info != cmd::AxisInfo::ROT_AXIS) {
      continue;
    }
    const TargetPoseGen::Prog& prog = m_target.addAxes[i];
    if (!prog.attrAbs && (prog.attrRel || m_target.relative)) {
      continue;
    }
    const cfg::IAxsCfg* axs = in.axsCfg->cfg[i];
    if (axs != nullptr && axs->getAxisModulo()) {
      end[i] = modulo::Modulo::calcShortestWay(start[i], end[i], axs->getAxisModuloValue());
    }
  }
}

void JobObjGeoBase::adaptOrientation2D() {
  // Only the tool direction of a 2D orientation counts: the end takes the
  // start orientation turned the shortest way onto the end's direction.
  const Eigen::Vector3d t(0.0, 0.0, -1.0);
  const Eigen::Vector3d v = (m_kinPoseStart.ori.conjugate() * m_kinPoseEnd.ori) * t;
  const Eigen::Vector3d a = t.cross(v);
  const double s = a.norm();
  if (s < 1e-6) {
    return;
  }
  const double angle = std::atan2(s, t.dot(v));
  m_kinPoseEnd.ori = (m_kinPoseStart.ori * Eigen::Quaterniond(Eigen::AngleAxisd(angle, a / s))).normalized();
  m_geometryHandler.setGeoKinPoseEnd(m_kinPoseEnd);
}

JobResult JobObjGeoBase::calculateKinPoseStart(const Inputs& in, GeoDiag& diag) {
  if (in.kinCmd == nullptr) {
    return JOB_E_NULL;
  }
  JobResult r =
      in.kinCmd->runFwdTrafoJobList(in.kinStartPos, m_target.kinPoseStartTarget, cmd::CoordSys::ACS, m_target.targetCOS);
  if (isMotionFailure(r)) {
    return reportTrafo(diag, 0x090F201Eu, r);
  }
  if (m_geoCOS == cmd::CoordSys::ACS) {
    m_kinPoseStart = in.kinStartPos;
  } else {
    r = in.kinCmd->runFwdTrafoJobList(m_target.kinPoseStartTarget, m_kinPoseStart, m_target.targetCOS,
                                      cmd::CoordSys::PCS);
    if (isMotionFailure(r)) {
      return reportTrafo(diag, 0x090F201Eu, r);
    }
  }
  return m_geometryHandler.setGeoKinPoseStart(m_kinPoseStart);
}

JobResult JobObjGeoBase::calculateKinPoseEnd(const Inputs& in, GeoDiag& diag) {
  if (in.kinCmd == nullptr) {
    return JOB_E_NULL;
  }
  const cmd::KinPose& target = m_target.kinPoseTarget;
  if (m_geoCOS == cmd::CoordSys::ACS) {
    if (m_target.targetCOS == cmd::CoordSys::ACS) {
      m_kinPoseEnd = target;
    } else {
      const JobResult r = in.kinCmd->runBwdTrafoJobList(target, m_kinPoseEnd, m_target.targetCOS, cmd::CoordSys::ACS);
      if (isMotionFailure(r)) return reportTrafo(diag, 0x090F201Du, r);
    }
    cmd::KinPose scratch;
    const JobResult r = in.kinCmd->runFwdTrafoJobList(m_kinPoseEnd, scratch, cmd::CoordSys::ACS, cmd::CoordSys::MCS);
    if (isMotionFailure(r)) return reportTrafo(diag, 0x090F201Eu, r);
  } else if (m_target.targetCOS == cmd::CoordSys::PCS) {
    m_kinPoseEnd = target;
  } else {
    const JobResult r = in.kinCmd->runFwdTrafoJobList(target, m_kinPoseEnd, m_target.targetCOS, cmd::CoordSys::PCS);
    if (isMotionFailure(r)) return reportTrafo(diag, 0x090F201Eu, r);
  }
  if (!m_target.relative || m_target.anyAddAxisAbs) {
    positioningLogic(POSITIONING_SHORTEST_WAY, in, m_kinPoseStart.addAxes, m_kinPoseEnd.addAxes);
  }
  const JobResult r = m_geometryHandler.setGeoKinPoseEnd(m_kinPoseEnd);
  if (isMotionSuccess(r)) {
    m_kinPoseEndOrig.set(m_kinPoseEnd);
  }
  return r;
}

JobResult JobObjGeoBase::initKinPoses(const Inputs& in, GeoDiag& diag) {
  JobResult r = initBaseData(in, diag);
  if (isMotionFailure(r)) return r;
  r = generateKinPoseInfo(in, diag);
  if (isMotionFailure(r)) return r;
  r = calculateKinPoseStart(in, diag);
  if (isMotionFailure(r) || m_noTarget) return r;
  r = m_target.generateTargetPose(in.target, diag);
  if (isMotionFailure(r)) return r;
  if (m_target.checkMeanings) {
    r = m_target.checkInvalidMeanings(diag);
    if (isMotionFailure(r)) return r;
  } else if (m_geoCOS == cmd::CoordSys::PCS) {
    // The plain moves skip the meaning check, but a coordinate programmed
    // away from 0 that the kinematics cannot form would leave the path
    // without that way: the move would end at once and report done.
    const auto bits = static_cast<std::uint8_t>(m_target.poseInfo.posCap);
    for (int c = 0; c < 3; ++c) {
      if (m_target.pos[c].programmed && m_target.pos[c].nonZero && (bits & (1u << c)) == 0) {
        char text[64];
        std::snprintf(text, sizeof text, "Position axis: %s", targetMeaningName(static_cast<std::uint32_t>(c)));
        return report(diag, m_target.mainDiag, 0x0C550238u, text, JOB_E_STEP_FAILED);
      }
    }
  }
  r = calculateKinPoseEnd(in, diag);
  if (isMotionFailure(r)) return r;
  if (m_target.poseInfo.oriCap == cmd::OriCap::ORI_2D) {
    adaptOrientation2D();
  }
  m_oriDir1D.set(AddAttributesValue{m_target.oriDir1D});
  orientation::OriHints hints;
  hints.repr = m_target.oriMetaData.representation;
  hints.ref1 = m_target.oriMetaData.angles[0];
  hints.ref2 = m_target.oriMetaData.angles[1];
  hints.ref3 = m_target.oriMetaData.angles[2];
  m_oriMetaData.set(hints);
  KinProgAttributesRecord& attrs = m_kinProgAttributes.getRef();
  for (int i = 0; i < 3; ++i) {
    attrs.attributes[i].value = m_target.progAttributes[i];
  }
  attrs.poseInfo = m_target.poseInfo;
  // Derived data of the geometry before anything else reads it.
  const JobResult g = m_geometryHandler.checkAndRecalcGeoData();
  return isMotionFailure(g) ? g : r;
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
  p.addAxes.fill(0.0);
  return m_geometryHandler.getGeoKinPoseFromIpoParam(m_geometryInputLengthData->get(), p, PATH_REF_START);
}

JobResult JobObjGeoBase::calcCurrentKinPose(const JobListContext& context) {
  const auto* length = containerCast<GeometryInputLengthJD>(context.input);
  auto* dest = containerCastMutable<KinematicsPosJD>(context.inOut);
  if (length == nullptr || dest == nullptr) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, "calcCurrentKinPose", __LINE__,
                        "Invalid data types (length=%p, dest=%p)", static_cast<const void*>(context.input),
                        static_cast<const void*>(context.inOut));
    return JOB_E_NULL;
  }
  cmd::KinPose p;
  const JobResult r = m_geometryHandler.getGeoKinPoseFromIpoParam(length->get(), p, PATH_REF_START);
  if (isMotionFailure(r)) {
    return r;
  }
  dest->set(p);
  return JOB_OK;
}

}  // namespace motion::core::job
