#pragma once
// One kinematics group on a buffered linear move, as the kernel's cycle runs
// it: the interpolation job, the geometry list (geometry base, then the
// Cartesian fall-back or the machine coordinate-system job over the
// kinematics library's SCARA) run by the kinematics common job, and the
// coordinate-system position job, on the doubles of kin_fixture.h.

#include <cstdint>
#include <memory>
#include <string>

#include "geo_base_bench.h"
#include "kin_fixture.h"
#include "mcs_inspect.h"
#include "motion/core/ipo/job_obj_ipo_kin.h"
#include "motion/core/job/geometry/geo_elements.h"
#include "motion/core/job/geometry/job_obj_cos_pos.h"
#include "motion/core/job/geometry/job_obj_geo_base.h"
#include "motion/core/job/geometry/job_obj_mcs.h"
#include "motion/core/job/geometry/job_obj_mcs_fallback_cartesian.h"
#include "motion/core/job/job_data_handler.h"
#include "motion/core/job/job_list.h"
#include "motion/core/job/misc/job_obj_kin_common.h"
#include "motion/core/obj_factory.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "motion/kinematics/obj_register.h"
#include "test_access.h"

namespace jobs_test {

using namespace motion::core::job;

// The command: its geometry list runs the geometry base and the fall-back
// or the SCARA; its forward chain from axis coordinates is the machine
// coordinate-system job's when there is one (the start of the line).
class GroupCmd : public KinCmdDouble {
 public:
  GroupCmd() : KinCmdDouble(2) {}
  cmd::CmdResult runFwdTrafoJobList(const cmd::KinPose& in, cmd::KinPose& out, cmd::CoordSys from,
                                    cmd::CoordSys) override {
    out = in;
    if (mcs == nullptr || from != cmd::CoordSys::ACS) {
      return 0;
    }
    JobNamedType<cmd::KinPose, KinematicsPos___t> pose;
    pose.set(in);
    JobListContext c{};
    c.inOut = &pose;
    const JobResult r = mcs->fwdTrafo(c);
    out = pose.get();
    return r;
  }
  std::uint32_t runGeometryJobList(double length) override {
    if (input == nullptr) return 0xF0000008u;
    input->set(length);
    geometry.resetJobListExecution();
    return geometry.runAllJobs();
  }
  GeometryInputLengthJD* input{nullptr};  // the geometry base's input
  JobList geometry;
  JobObjMCS* mcs{nullptr};
};

// The SCARA's arm lengths; the line runs inside the ring the arm reaches.
constexpr double kScaraL1 = 0.3;
constexpr double kScaraL2 = 0.25;

enum class Trafo { Fallback, Scara };

// The line: the fall-back's from the origin to (x, y); the SCARA's across
// its reach, about 0.3 m long; the additional axes from 0 to addAxes.
struct KinGroupSetup {
  int axes{3};
  Trafo trafo{Trafo::Fallback};
  cmd::DynamicLimitsT limits{0.5, 2.0, 2.0, 20.0, 20.0, 0.0, 0.0};
  double x{3000.0};
  double y{4000.0};
  double addAxes{100.0};  // the target of the additional axes
};

struct KinGroup {
  explicit KinGroup(const KinGroupSetup& setup) : kinData(kin.errLevel) {
    const int axes = setup.axes;
    const Trafo trafo = setup.trafo;
    for (int i = 0; i < axes; ++i) kin.names[i] = "ax" + std::to_string(i);
    // The geometry base on its own job data: the command and the kinematics.
    baseData.cmdPtr.set(&cmd);
    baseData.obj.set(&kin);
    cmdPtr.set(&cmd);
    obj.set(&kin);
    kinDataPtr.set(&kinData);
    lim.getRef() = setup.limits;
    publishJobData(h, SectionNameList::g_cmdData, "bench", cmdPtr);
    publishJobData(h, SectionNameList::g_objData, "bench", obj);
    publishJobData(h, SectionNameList::g_objData, "bench", kinDataPtr);
    publishJobData(h, SectionNameList::g_cmdData, "bench", lim);
    JobObjMCSFallbackCartesian* backward = &fallback;
    // The axes the transformation moves.
    int trafoAxes = 3;
    if (trafo == Trafo::Fallback) {
      baseData.pair(setup.x, 0);
      baseData.pair(setup.y, 1);
      for (int i = 3; i < axes; ++i) baseData.pair(setup.addAxes, static_cast<std::uint16_t>(3 + i));
      fallback.registerInputs(h);
      fallback.initCartesianSimpleTrafo();
    } else {
      // Rot1, Rot2 and Lin1 on three axes; Rot1, Rot2, Rot3 and Lin1 and
      // two additional axes on six.
      const bool flange = axes >= 4;
      const char* roles[] = {"Rot1", "Rot2", "Rot3", "Lin1"};
      const std::uint32_t slotsOf3[] = {0, 1, 99, 2};
      for (std::uint32_t r = 0; r < 4; ++r) {
        const std::uint32_t slot = flange ? r : slotsOf3[r];
        if (slot == 99) continue;
        params.axisAssignment[roles[r]] = slot;
        kin.types[slot] = r < 3 ? 1u : 0u;
      }
      params.params["geometry"]["l1"] = kScaraL1;
      params.params["geometry"]["l2"] = kScaraL2;
      registerAll(factory.get());
      motion::jobs::ExtDepMgr::getInstance().setObjFactory(factory.get());
      option.getRef().jntTrafoName = "Scara_LinearAxisFlange";
      // The start: shoulder 10 deg, elbow 45 deg, flange 0, height 0.05 m.
      double startJoints[16] = {};
      startJoints[0] = 10.0;
      startJoints[1] = 45.0;
      startJoints[flange ? 3 : 2] = 0.05;
      kinData.setIpoPos(startJoints);
      for (std::size_t i = 0; i < 16; ++i) baseData.start.getRef().addAxes[i] = startJoints[i];
      option.getRef().paramValues = &params;
      mcs.setJobData(&option);
      mcs.registerInputs(&h);
      mcs.initTrafo();
      cmd.mcs = &mcs;
      // A line of about 0.3 m across the arm's reach, up by 0.05 m.
      baseData.pair(0.15, 0);
      baseData.pair(0.38, 1);
      baseData.pair(0.1, 2);
      for (int i = 4; i < axes; ++i) baseData.pair(setup.addAxes, static_cast<std::uint16_t>(3 + i));
      trafoAxes = flange ? 4 : 3;
      backward = &mcs;
    }
    baseData.wire(base, {&line, &addAxes});
    for (int i = 0; i < trafoAxes; ++i) baseData.jointCaps->jntTrafo[static_cast<std::size_t>(i)] = 0;
    baseData.prepare(base);
    cmd.input = &baseData.length;
    readJobData(baseData.h, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, "bench", geometryRead);
    readJobData(baseData.h, SectionNameList::g_geometryPathPCS, SECTION_MATCH_EXACT, "bench", kinematicsPos);
    geo.set(geometryRead != nullptr ? geometryRead->get() : nullptr);
    publishJobData(h, SectionNameList::g_cmdData, "bench", geo);
    ipoJob.registerOutputs(&h);
    common.registerOutputs(&h);
    ipoJob.registerInputs(&h);
    JobObjMCSFallbackCartesianInspect::setKinematicsPosIn(*backward, kinematicsPos);
    const IContainer* length = nullptr;
    h.registerRead(NamedType<double, InterpolatedLength___t>::getMyID(), &SectionNameList::g_execGeometry,
                   SECTION_MATCH_EARLIER, "bench", length);
    ipoLength = containerCast<NamedType<double, InterpolatedLength___t>>(length);
    job::TestAccess::setInputs(common, &cmdPtr, &geo, ipoLength,
                               &JobObjMCSFallbackCartesianInspect::kinematicsPosOut(*backward), &start);
    base.addJobsToJoblist(&cmd.geometry, JOBLIST_GEOMETRY);
    if (trafo == Trafo::Fallback) {
      fallback.addJobsToJoblist(cmd.geometry, JOBLIST_GEOMETRY);
    } else {
      mcs.addJobsToJoblist(&cmd.geometry, JOBLIST_GEOMETRY);
    }
    ipoJob.addJobsToJoblist(&prep, JOBLIST_PREPARATION);
    ipoJob.addJobsToJoblist(&exec, JOBLIST_EXECUTION);
    common.addJobsToJoblist(&exec, JOBLIST_EXECUTION);
    cosPos.registerInputs(&h);
    cosPos.addJobsToJoblist(&exec, JOBLIST_EXECUTION);
    prep.runAllJobs();
  }
  ~KinGroup() {
    if (cmd.mcs != nullptr) motion::jobs::ExtDepMgr::getInstance().setObjFactory(nullptr);
  }
  static void registerAll(IObjFactory* f) { motion::kinematics::ObjRegister::registerAllObj(f); }
  // The move planned again from its start, as a new command would be.
  void restart() {
    prep.resetJobListExecution();
    prep.runAllJobs();
  }
  JobResult cycle() {
    kin.remaining = kin.cycleTime;
    exec.resetJobListExecution();
    return exec.runAllJobs();
  }
  // The joints of the last cycle.
  const cmd::KinPose& joints() const { return job::TestAccess::getIpoKinPos(common); }

  KinDouble kin;
  KinDataDouble kinData;
  GroupCmd cmd;
  GeoBaseBench baseData{2};  // MoveAbs
  JobObjGeoBasePCS base;
  const JobNamedType<IGeometryRead*, motion::sdk::containers::sdk_jobdata>* geometryRead{nullptr};
  const KinematicsPosJD* kinematicsPos{nullptr};
  JobObjGeoLinearPos line;
  JobObjGeoLinearAddAxes addAxes;
  JobObjMCSFallbackCartesian fallback;
  std::unique_ptr<IObjFactory> factory{getObjFactory()};
  OptMCSJD option;
  joint_trafo::ParamValues params;
  JobObjMCS mcs;
  JobDataHandler h;
  NamedType<cmd::ICmd*, ICmdPtr___t> cmdPtr;
  NamedType<IObj*, IObjPtr___t> obj;
  NamedType<data::IKinData*, ObjKinData___t> kinDataPtr;
  JobNamedType<IGeometryRead*, motion::sdk::containers::sdk_jobdata> geo;
  JobNamedType<cmd::DynamicLimitsT, cmd::DynamicLimits___t> lim;
  NamedType<cmd::KinPose, KinStartPos___t> start;
  ipo::JobObjIpoKin ipoJob;
  // The interpolated length as the geometry list reads it.
  const NamedType<double, InterpolatedLength___t>* ipoLength{nullptr};
  JobObjKinCommon common;
  JobObjCosPos cosPos;
  JobList prep;
  JobList exec;
};

}  // namespace jobs_test
