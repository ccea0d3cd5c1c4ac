#pragma once
// The geometry job base on the job data of one kinematics command: the
// command, its start position, target and target system, the kinematics
// object (its diagnosis and axis slots), and the capabilities a joint
// transformation job writes into the base's mutable record. A probe form
// of the base shows what the tests look at inside it.

#include <cstdint>
#include <string>
#include <vector>

#include "kin_fixture.h"
#include "motion/core/job/geometry/job_obj_geo_base.h"
#include "motion/core/job/job_data_handler.h"
#include "motion/core/job/job_list.h"

namespace jobs_test {

using namespace motion::core;
using namespace motion::core::job;

template <class Form>
class GeoBaseProbe : public Form {
 public:
  using Form::calcCurrentKinPose;
  using Form::calculateKinPoseEnd;
  using Form::calculateKinPoseStart;
  using Form::checkInvalidMeanings;
  using Form::generateKinPoseInfo;
  using Form::generateTargetPose;
  using Form::initBaseData;
  using Form::initGeometryHandler;
  using Form::initKinPoses;

  const cmd::KinPose& kinPoseStart() const { return this->m_kinPoseStart; }
  const cmd::KinPose& kinPoseEnd() const { return this->m_kinPoseEnd; }
  const cmd::KinPose& kinPoseStartTarget() const { return this->m_kinPoseStartTarget; }
  const cmd::KinPose& kinPoseTarget() const { return this->m_kinPoseTarget; }
  const cmd::KinPose& kinPoseEndOrig() const { return this->m_kinPoseEndOrig.get(); }
  const cmd::KinPose& kinematicsPos() const { return this->m_kinematicsPos.get(); }
  KinematicsPosJD& kinematicsPosDatum() { return this->m_kinematicsPos; }
  cmd::CoordSys geoCOS() const { return this->m_geoCOS; }
  const KinProgAttributesRecord& progAttributes() const { return this->m_kinProgAttributes.get(); }
  const cmd::KinPoseInfo& poseInfo() const { return this->m_kinProgAttributes.get().poseInfo; }
  const cmd::KinCapabilitiesT& kinCapabilities() const { return this->m_kinCapabilities.get(); }
  const orientation::OriHints& oriMetaData() const { return this->m_oriMetaData.get(); }
  std::uint16_t oriDir1D() const { return this->m_oriDir1D.get().value; }
  bool posProgrammed(std::size_t c) const { return this->m_posProgrammed[c]; }
  bool posNonZero(std::size_t c) const { return this->m_posNonZero[c]; }
  bool oriAxisProgrammed(std::size_t c) const { return this->m_oriAxisProgrammed[c]; }
  GeometryHandler& geometry() { return this->m_geometryHandler; }
};

using PcsProbe = GeoBaseProbe<JobObjGeoBasePCS>;
using AcsProbe = GeoBaseProbe<JobObjGeoBaseACS>;

struct GeoBaseBench {
  explicit GeoBaseBench(std::uint32_t cmdType) : cmd(cmdType) {
    cmdPtr.set(&cmd);
    obj.set(&kin);
  }

  // One programmed pair of the target.
  void pair(double value, std::uint16_t meaning, std::uint16_t attribute = 0) {
    cmd::CmdKinPose& t = target.getRef();
    t.pairs[t.count++] = {value, meaning, attribute};
  }

  // The command's data published, the base's and the elements' outputs
  // registered, then their inputs; the capabilities stated as a joint
  // transformation would state them (until the test changes them).
  MotionResult wire(JobObjGeoBase& base, const std::vector<IJobObject*>& elements,
                    cmd::PosCap pos = cmd::PosCap::POS_3D, cmd::OriCap ori = cmd::OriCap::ORI_3D) {
    MotionResult r = publishJobData(h, SectionNameList::g_cmdData, "test", cmdPtr);
    r |= publishJobData(h, SectionNameList::g_objData, "test", obj);
    r |= publishJobData(h, SectionNameList::g_getCmdStartPos, "test", start);
    r |= publishJobData(h, SectionNameList::g_cmdData, "test", target);
    r |= publishJobData(h, SectionNameList::g_cmdData, "test", cos);
    r |= publishJobData(h, SectionNameList::g_initPrep, "test", axsCfg);
    r |= publishJobData(h, SectionNameList::g_geometryInput, "test", length);
    if (withAllowInvMeaning) r |= publishJobData(h, SectionNameList::g_cmdData, "test", allowInv);
    if (withMainDiag) r |= publishJobData(h, SectionNameList::g_cmdData, "test", mainDiag);
    r |= base.registerOutputs(&h);
    for (IJobObject* e : elements) r |= e->registerOutputs(&h);
    r |= base.registerInputs(&h);
    for (IJobObject* e : elements) r |= e->registerInputs(&h);
    IContainer* found = nullptr;
    r |= h.registerReadMutable(JointTrafoCapabilitiesJD::getMyID(), &SectionNameList::g_cmdData, SECTION_MATCH_EXACT,
                               "test", found);
    auto* caps = containerCastMutable<JointTrafoCapabilitiesJD>(found);
    if (caps == nullptr) return 0xF0000008u;
    jointCaps = &caps->getRef();
    jointCaps->work[0].fwdPos = pos;
    jointCaps->work[0].fwdOri = ori;
    return r;
  }

  // The base's preparation list, as the command runs it.
  JobResult prepare(JobObjGeoBase& base) {
    JobList prep;
    base.addJobsToJoblist(&prep, JOBLIST_PREPARATION);
    const JobResult r = prep.runAllJobs();
    failedJob = prep.getErrJobName();
    return r;
  }

  KinDouble kin;
  KinCmdDouble cmd;
  JobDataHandler h;
  NamedType<cmd::ICmd*, ICmdPtr___t> cmdPtr;
  NamedType<IObj*, IObjPtr___t> obj;
  NamedType<cmd::KinPose, KinStartPos___t> start;
  NamedType<cmd::CmdKinPose, cmd::CmdTargetKinPose___t> target;
  NamedType<cmd::kin::CmdTargetCOS, KinCmdTargetCOS___t> cos{cmd::kin::CmdTargetCOS::PCS};
  KinAxsCfgJD axsCfg;
  GeometryInputLengthJD length{0.0};
  bool withAllowInvMeaning{false};
  NamedType<bool, AllowInvMeaningJD___t> allowInv{false};
  bool withMainDiag{false};
  NamedType<unsigned int, CmdMainDiagnosis___t> mainDiag{0x090F201Bu};
  CapabilitiesAll* jointCaps{nullptr};
  std::string failedJob;
};

}  // namespace jobs_test
