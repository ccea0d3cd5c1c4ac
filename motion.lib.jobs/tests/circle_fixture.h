/*
 * Supplies circle tests with published command data that a test can alter before the jobs run,
 * plus a ready wrapper for 3D circles. A test fills in the data, publishes it, registers the
 * circle object on the handler, sets start and end, and then runs the preparation list. The
 * fixtures own both the data and the handler, so they have to outlive the circle's use of them.
 */
#pragma once
// The command's data as the circle jobs read them, and a 3D circle set up
// on them and initialised by its CHECK_GEO job.

#include "kin_fixture.h"
#include "motion/core/job/geometry/geo_circular.h"
#include "motion/core/job/geometry/job_obj_active_plane.h"
#include "motion/core/job/job_data_handler.h"
#include "motion/core/job/job_list.h"

namespace circle_test {

using namespace motion::core;
using namespace motion::core::job;
using LinesJD = JobNamedType<cmd::SafeZoneAllLinesT, SafeZoneLines___t>;
using CircleDataJD = NamedType<cmd::CmdCircleData, cmd::CmdCircleDataJD___t>;

// A plane whose coordinates equal the spatial ones. Conversions ignore idx; it affects the index
// and availability queries alone, so a test can make a coordinate unavailable with a value of 3 or
// more, such as 255.
class PlaneDouble : public IActivePlane {
 public:
  Eigen::Vector3d getPlaneCoordFromPos3(const Eigen::Vector3d& p) const override { return p; }
  Eigen::Vector2d getPlaneCoordFromPos2(const Eigen::Vector3d& p) const override { return p.head<2>(); }
  double getPlaneCoordFromPos(const Eigen::Vector3d& p, ActivePlaneCoordIdx i) const override {
    return p[static_cast<int>(i)];
  }
  std::array<std::uint8_t, 3> getPlaneCoordIdx() const override { return idx; }
  std::uint8_t getPlaneCoordIdx(ActivePlaneCoordIdx i) const override { return idx[static_cast<std::size_t>(i)]; }
  bool isPlaneCoordAvailable(ActivePlaneCoordIdx i) const override { return idx[static_cast<std::size_t>(i)] < 3; }
  void setPosFromPlaneCoord3(const Eigen::Vector3d& plane, Eigen::Vector3d& p) const override { p = plane; }
  // Leaves the third coordinate of p as it was.
  void setPosFromPlaneCoord2(const Eigen::Vector2d& plane, Eigen::Vector3d& p) const override {
    p.head<2>() = plane;
  }
  std::array<std::uint8_t, 3> idx{0, 1, 2};
};

// Keeps the given order; count ends up as the number of pairs.
inline cmd::CmdCircleData pairs(std::initializer_list<CircleDataPair> l) {
  cmd::CmdCircleData d;
  for (const auto& p : l) d.pairs[d.count++] = p;
  return d;
}

// The command's data as the circle jobs read them.
struct CircleCommand {
  explicit CircleCommand(std::uint32_t type) : cmd(type) {
    cmdPtr.set(&cmd);
    obj.set(&kin);
    plane.set(&planeDouble);
  }
  // Attempts every registration even after a failure and ORs the results. Zero means all
  // succeeded; a nonzero value may mix several codes and is no code to compare with.
  MotionResult publish(bool withLines) {
    MotionResult r = publishJobData(handler, SectionNameList::g_cmdData, "test", cmdPtr);
    r |= publishJobData(handler, SectionNameList::g_objData, "test", obj);
    r |= publishJobData(handler, SectionNameList::g_cmdData, "test", plane);
    r |= publishJobData(handler, SectionNameList::g_cmdData, "test", circle);
    r |= publishJobData(handler, SectionNameList::g_cmdData, "test", cos);
    // Mutable, because the 2D circle changes the group setting while registering its inputs.
    r |= handler.registerPublishMutable(GroupParGeometryJD::getMyID(), &SectionNameList::g_cmdData, "test", group);
    if (withLines) {
      r |= handler.registerPublishMutable(LinesJD::getMyID(), &SectionNameList::g_getAbsEndPos, "test", lines);
    }
    return r;
  }
  jobs_test::KinCmdDouble cmd;
  jobs_test::KinDouble kin;
  PlaneDouble planeDouble;
  JobDataHandler handler;
  NamedType<cmd::ICmd*, ICmdPtr___t> cmdPtr;
  NamedType<IObj*, IObjPtr___t> obj;
  JobNamedType<IActivePlane*, IActivePlanePtr___t> plane;
  JobNamedType<cmd::CmdCircleData, cmd::CmdCircleDataJD___t> circle;
  JobNamedType<cmd::kin::CmdTargetCOS, KinCmdTargetCOS___t> cos{cmd::kin::CmdTargetCOS::PCS};
  GroupParGeometryJD group{GROUP_PAR_POS_LEADS};
  LinesJD lines;
};


// A 3D circle from start to end through the intermediate point of data,
// programmed in PCS; its diagnoses land on cmd.kin.diag.
struct Circle3d {
  // Returns 0xFFFFFFFF if set-up fails, otherwise the result of the preparation list. Start and
  // end have to be set before the list runs, as the jobs compute from them.
  JobResult init(const Eigen::Vector3d& s, const Eigen::Vector3d& e, const cmd::CmdCircleData& data) {
    k.circle.set(data);
    if (k.publish(false) != 0u || c.registerOutputs(&k.handler) != 0u || c.registerInputs(&k.handler) != 0u) {
      return 0xFFFFFFFFu;
    }
    c.setGeoPosStart(s);
    c.setGeoPosEnd(e);
    JobList prep;
    c.addJobsToJoblist(&prep, JOBLIST_PREPARATION);
    return prep.runAllJobs();
  }
  std::uint32_t detail() const { return k.kin.diag.getDetailedDiagCode(); }
  CircleCommand k{KIN_CMD_CIRCLE_3D};
  // Declared after k, so it is destroyed before the handler and data it was registered on.
  JobObjGeo3dCircularPos c;
};

}  // namespace circle_test
