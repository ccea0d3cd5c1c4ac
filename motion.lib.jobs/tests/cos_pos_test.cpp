/*
 * Runs JobObjCosPos against doubles of a kinematics object and its command, and checks which
 * machine, world and product position ends up in KinData. Inputs go into a JobDataHandler first,
 * then registerInputs picks them up, and one cycle runs either through an execution JobList or
 * through updateIpoKinData directly. A position comes from a pose the chain published, from a
 * transformation the job calls on the command, or from the position of the system before it. Where
 * orientation matters, the preparation list has to run before the cycle, because that is when the
 * job's orientation capability is settled.
 */
#include "motion/core/job/geometry/job_obj_cos_pos.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "kin_fixture.h"
#include "motion/core/data/kin_data.h"
#include "motion/core/helper/kin_basic_helper.h"
#include "motion/core/job/job_data_handler.h"
#include "motion/core/job/job_list.h"
#include "testing/fp_guard.h"

namespace motion::core::job {
// Exposes the job's update list and orientation capability, so the tests can check what
// registration and preparation left behind and not only what a cycle writes.
struct CosPosTestAccess {
  static std::size_t updateCount(const JobObjCosPos& j) { return j.m_updates.size(); }
  static cmd::OriCap oriCap(const JobObjCosPos& j) { return j.m_oriCap; }
};
}  // namespace motion::core::job

namespace {

using namespace motion::core;
using namespace motion::core::job;
using PoseJD = JobNamedType<cmd::KinPose, KinematicsPos___t>;
using IpoJD = JobNamedType<cmd::KinPose, IpoKinPos___t>;

// Only X is set, since X alone tells the tests which source a position came from.
cmd::KinPose at(double x) {
  cmd::KinPose p;
  p.pos = Eigen::Vector3d(x, 0.0, 0.0);
  return p;
}

class CosPosTest : public testing_support::FpCleanTest {};

// What the job reads of a command: the command, the motion object, the
// kinematics' data, the interpolated pose (axis 0 at 7) and, per system,
// the pose the chain published (X at 10, 20, 30 for MCS, WCS, PCS).
struct Published {
  // Only pointers are kept here, so the command, the object and the data must outlive this struct.
  Published(cmd::ICmd* command, IObj* object, data::IKinData* kinData)
      : cmdPtr(command), obj(object), kinDataPtr(kinData) {
    // Axis 0 gets a value that no published pose and no shifted pose has, so an X of 7 in the
    // results shows that the position was taken from the axis values.
    ipo.getRef().addAxes[0] = 7.0;
  }
  // The command's inputs and the interpolated pose; then the systems' poses.
  bool publish(bool mcsPose, bool wcsPose, bool pcsPose) {
    // publishJobData returns 0 on success, and the && chain stops at the first failure, so nothing
    // after a failed publish is attempted and the caller sees one false.
    bool ok = publishJobData(h, SectionNameList::g_cmdData, "test", cmdPtr) == 0u &&
              publishJobData(h, SectionNameList::g_objData, "test", obj) == 0u &&
              publishJobData(h, SectionNameList::g_objData, "test", kinDataPtr) == 0u &&
              publishJobData(h, SectionNameList::g_execGeometry, "test", ipo) == 0u;
    // The poses are published in the order product, world, machine, the reverse of the order in
    // which the job writes them. The write order checked further down therefore does not follow
    // from the order of publishing.
    if (pcsPose) ok = ok && publishJobData(h, SectionNameList::g_geometryPathPCS, "test", pcs) == 0u;
    if (wcsPose) ok = ok && publishJobData(h, SectionNameList::g_geometryPathWCS, "test", wcs) == 0u;
    if (mcsPose) ok = ok && publishJobData(h, SectionNameList::g_geometryPathMCS, "test", mcs) == 0u;
    return ok;
  }
  JobDataHandler h;
  NamedType<cmd::ICmd*, ICmdPtr___t> cmdPtr;
  NamedType<IObj*, IObjPtr___t> obj;
  NamedType<data::IKinData*, ObjKinData___t> kinDataPtr;
  IpoJD ipo;
  PoseJD pcs{at(30.0)};
  PoseJD wcs{at(20.0)};
  PoseJD mcs{at(10.0)};
};

TEST_F(CosPosTest, PositionsPerCoordinateSystemCopiedOrTransformed) {
  struct Case {
    const char* name;
    // With the stages published, type 2 copies them, while type 12 ignores their values and
    // transforms from the interpolated pose, unless that pose is published again, which makes type
    // 2 transform as well.
    std::uint32_t cmdType;
    bool stages;      // the chain published KinematicsPos for MCS, WCS and PCS
    bool republish;   // IpoKinPos published again after EXEC_GEOMETRY
    // What the command double returns from its transformation; 0 means success. The next field is
    // what the whole job list is then expected to return.
    cmd::CmdResult trafo;
    JobResult result;
    double mcsX, wcsX, pcsX;
    int fwdCalls;
  };
  // The chain adds 1 to X per step; the published stage poses sit at 10, 20, 30.
  const Case cases[] = {
      {"path command copies", 2, true, false, 0, 0u, 10.0, 20.0, 30.0, 0},
      {"direct move transforms", 12, true, false, 0, 0u, 1.0, 2.0, 3.0, 3},
      {"republished pose transforms", 2, true, true, 0, 0u, 1.0, 2.0, 3.0, 3},
      {"no stages: from the axis values", 2, false, false, 0, 0u, 7.0, 7.0, 7.0, 0},
      {"failing transformation stops the cycle", 12, true, false, 0xF000001Du, 0xF000001Du, 0.0, 0.0, 0.0, 1},
  };
  // A direct move starts at X 0 and gains the shift of 1 per step: 0 + 1 = 1 for machine, 1 + 1 =
  // 2 for world, 2 + 1 = 3 for product, with three calls. If the first call fails, the count stays
  // at 1 and the data keep their initial 0.
  for (const auto& c : cases) {
    jobs_test::KinDouble kin;
    // An atomic cannot be copied, so KinData refers to this one; it is declared first so that it
    // is destroyed after the data.
    std::atomic<ErrLevel> err{ErrLevel{}};
    data::KinData kinData(err);
    jobs_test::KinCmdDouble cmd(c.cmdType);
    cmd.shift = Eigen::Vector3d(1, 0, 0);
    cmd.fail = c.trafo;
    Published in(&cmd, &kin, &kinData);
    JobDataHandler& h = in.h;
    ASSERT_TRUE(in.publish(c.stages, c.stages, c.stages));
    IpoJD ipoAgain;
    // The second pose has to be in the handler before registerInputs, because the job chooses
    // between copying and transforming with what it finds there. The expected 1, 2, 3 in place of
    // 10, 20, 30 shows that the published stages are then passed over.
    if (c.republish) {
      ASSERT_EQ(publishJobData(h, SectionNameList::g_execPostProcess, "test", ipoAgain), 0u);
    }
    JobObjCosPos job;
    ASSERT_EQ(job.registerOutputs(&h), 0u) << c.name;
    ASSERT_EQ(job.registerInputs(&h), 0u) << c.name;
    // One update per coordinate system is registered even when no stage pose was published; a
    // missing stage changes the source of a position, not the number of steps.
    EXPECT_EQ(motion::core::job::CosPosTestAccess::updateCount(job), 3u) << c.name;
    JobList exec;
    ASSERT_EQ(job.addJobsToJoblist(&exec, JOBLIST_EXECUTION), 0u);
    EXPECT_EQ(exec.runAllJobs(), c.result) << c.name;
    // Exact comparison is fine here because the values are small whole numbers, which a double
    // holds without rounding.
    EXPECT_EQ(kinData.getIpoMcsPos()[0], c.mcsX) << c.name;
    EXPECT_EQ(kinData.getIpoWcsPos()[0], c.wcsX) << c.name;
    EXPECT_EQ(kinData.getIpoPcsPos()[0], c.pcsX) << c.name;
    EXPECT_EQ(cmd.fwd, c.fwdCalls) << c.name;
    // A failed transformation must also leave its two diagnostic codes on the motion object; on
    // success both stay 0.
    EXPECT_EQ(kin.diag.getDetailedDiagCode(), c.trafo != 0 ? 0x0C5604A1u : 0u) << c.name;
    EXPECT_EQ(kin.diag.getMainDiagCode(), c.trafo != 0 ? 0x090F201Eu : 0u) << c.name;
  }
}

// Each position goes to the kinematics' data as its step makes it; a step
// that fails leaves the positions before it written and the later ones as
// they were.
TEST_F(CosPosTest, FailedStepKeepsTheEarlierPositionsOnly) {
  // Fails only the step that leads to one chosen system. Type 12 makes the job call the
  // transformation for each of the three steps, so any of them can be picked.
  class FailingAt : public jobs_test::KinCmdDouble {
   public:
    explicit FailingAt(cmd::CoordSys at) : KinCmdDouble(12), m_at(at) {}
    cmd::CmdResult runFwdTrafoJobList(const cmd::KinPose& in, cmd::KinPose& out, cmd::CoordSys from,
                                      cmd::CoordSys to) override {
      // Set anew on each call, so the steps before the chosen one succeed; the base class then
      // does the counting and shifting with this result.
      fail = to == m_at ? 0xF000001Du : 0u;
      return KinCmdDouble::runFwdTrafoJobList(in, out, from, to);
    }

   private:
    cmd::CoordSys m_at;
  };
  struct Case {
    cmd::CoordSys failAt;
    double mcsX, wcsX, pcsX;
  };
  // With the failure at WCS, the machine step has already written 0 + 1 = 1, the world step writes
  // nothing, and the product step is not reached, so both of these keep the 99 marker.
  const Case cases[] = {
      {cmd::CoordSys::MCS, 99.0, 99.0, 99.0},
      {cmd::CoordSys::WCS, 1.0, 99.0, 99.0},
      {cmd::CoordSys::PCS, 1.0, 2.0, 99.0},
  };
  for (const auto& c : cases) {
    jobs_test::KinDouble kin;
    std::atomic<ErrLevel> err{ErrLevel{}};
    data::KinData kinData(err);
    FailingAt cmd(c.failAt);
    cmd.shift = Eigen::Vector3d(1, 0, 0);
    JobDataHandler h;
    NamedType<cmd::ICmd*, ICmdPtr___t> cmdPtr(&cmd);
    NamedType<IObj*, IObjPtr___t> obj(&kin);
    NamedType<data::IKinData*, ObjKinData___t> kinDataPtr(&kinData);
    IpoJD ipo;
    PoseJD pcs(at(30.0));
    PoseJD wcs(at(20.0));
    PoseJD mcs(at(10.0));
    ASSERT_EQ(publishJobData(h, SectionNameList::g_cmdData, "test", cmdPtr), 0u);
    ASSERT_EQ(publishJobData(h, SectionNameList::g_objData, "test", obj), 0u);
    ASSERT_EQ(publishJobData(h, SectionNameList::g_objData, "test", kinDataPtr), 0u);
    ASSERT_EQ(publishJobData(h, SectionNameList::g_execGeometry, "test", ipo), 0u);
    ASSERT_EQ(publishJobData(h, SectionNameList::g_geometryPathPCS, "test", pcs), 0u);
    ASSERT_EQ(publishJobData(h, SectionNameList::g_geometryPathWCS, "test", wcs), 0u);
    ASSERT_EQ(publishJobData(h, SectionNameList::g_geometryPathMCS, "test", mcs), 0u);
    // The data are filled beforehand with a value no step can produce. An untouched position then
    // reads 99 and cannot be mistaken for one that was written as 0.
    double marker[16];
    for (double& m : marker) m = 99.0;
    kinData.setIpoMcsPos(marker);
    kinData.setIpoWcsPos(marker);
    kinData.setIpoPcsPos(marker);
    JobObjCosPos job;
    ASSERT_EQ(job.registerOutputs(&h), 0u);
    ASSERT_EQ(job.registerInputs(&h), 0u);
    JobList exec;
    ASSERT_EQ(job.addJobsToJoblist(&exec, JOBLIST_EXECUTION), 0u);
    // A scoped enum has no stream output of its own, so its number is used in the failure
    // messages.
    const int failAt = static_cast<int>(c.failAt);
    EXPECT_EQ(exec.runAllJobs(), 0xF000001Du) << failAt;
    EXPECT_EQ(kinData.getIpoMcsPos()[0], c.mcsX) << failAt;
    EXPECT_EQ(kinData.getIpoWcsPos()[0], c.wcsX) << failAt;
    EXPECT_EQ(kinData.getIpoPcsPos()[0], c.pcsX) << failAt;
    // Y shows that a write replaces more than X: a written machine position has Y 0, an unwritten
    // one still has the marker.
    EXPECT_EQ(kinData.getIpoMcsPos()[1], c.mcsX == 99.0 ? 99.0 : 0.0) << failAt;
  }
}

// Each system goes to the kinematics' data through its own setter, in the
// order machine, world, product; a system no chain publishes takes what the
// data hold for the system before (the step before just wrote it, so it is
// taken without reading the data's whole record again).
TEST_F(CosPosTest, EachSystemWrittenThroughItsOwnSetterInOrder) {
  // Logs the accesses and passes them on to KinData, so the stored values stay real while the
  // order becomes visible. Reads of the product position are not overridden and would not appear
  // in the log.
  class Recording : public data::KinData {
   public:
    using KinData::KinData;
    // The qualified call goes straight to the base class; an unqualified one would call this
    // override again without end.
    std::array<double, 16> getIpoMcsPos() const override { return logged("getMcs", KinData::getIpoMcsPos()); }
    std::array<double, 16> getIpoWcsPos() const override { return logged("getWcs", KinData::getIpoWcsPos()); }
    void setIpoMcsPos(const double* v) override { log += "setMcs "; KinData::setIpoMcsPos(v); }
    void setIpoWcsPos(const double* v) override { log += "setWcs "; KinData::setIpoWcsPos(v); }
    void setIpoPcsPos(const double* v) override { log += "setPcs "; KinData::setIpoPcsPos(v); }
    // Mutable because the getters are const and still have to append to it.
    mutable std::string log;

   private:
    std::array<double, 16> logged(const char* what, std::array<double, 16> v) const {
      log += what;
      log += ' ';
      return v;
    }
  };
  struct Case {
    const char* name;
    std::uint32_t cmdType;
    bool mcs, wcs, pcs;  // the chain published KinematicsPos for the system
    cmd::CmdResult trafo;
    const char* log;
  };
  // Each logged name ends with a space, including the last, and the whole string is compared, so
  // an extra, missing or reordered access fails the row. A get before a set marks a system that
  // takes its predecessor from the data, which also happens in a direct move when that system was
  // not published. A failing first transformation leaves the log empty.
  const Case cases[] = {
      {"path command, all published", 2, true, true, true, 0, "setMcs setWcs setPcs "},
      // An unpublished system takes the one before it from the data.
      {"nothing published", 2, false, false, false, 0, "setMcs getMcs setWcs getWcs setPcs "},
      {"direct move, machine only", 12, true, false, false, 0, "setMcs getMcs setWcs getWcs setPcs "},
      {"direct move, all published", 12, true, true, true, 0, "setMcs setWcs setPcs "},
      {"failing transformation", 12, true, true, true, 0xF000001Du, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    jobs_test::KinDouble kin;
    std::atomic<ErrLevel> err{ErrLevel{}};
    Recording kinData(err);
    jobs_test::KinCmdDouble cmd(c.cmdType);
    cmd.shift = Eigen::Vector3d(1, 0, 0);
    cmd.fail = c.trafo;
    Published in(&cmd, &kin, &kinData);
    ASSERT_TRUE(in.publish(c.mcs, c.wcs, c.pcs));
    JobObjCosPos job;
    ASSERT_EQ(job.registerInputs(&in.h), 0u);
    JobList exec;
    ASSERT_EQ(job.addJobsToJoblist(&exec, JOBLIST_EXECUTION), 0u);
    EXPECT_EQ(exec.runAllJobs(), c.trafo);
    EXPECT_EQ(kinData.log, c.log);
    // The base getters are called by qualified name to bypass the logging. All 16 values must
    // match, not only X: in the machine-only direct move, the machine's X of 0 + 1 = 1 is carried
    // on to world and product.
    if (c.trafo == 0 && !c.wcs) {
      EXPECT_EQ(kinData.KinData::getIpoWcsPos(), kinData.KinData::getIpoMcsPos()) << "world from the data's machine";
    }
    if (c.trafo == 0 && !c.pcs) {
      EXPECT_EQ(kinData.KinData::getIpoPcsPos(), kinData.KinData::getIpoWcsPos()) << "product from the data's world";
    }
  }
}

TEST_F(CosPosTest, WithoutAnInterpolatedPoseNothingIsWritten) {
  jobs_test::KinDouble kin;
  std::atomic<ErrLevel> err{ErrLevel{}};
  data::KinData kinData(err);
  jobs_test::KinCmdDouble cmd(2);
  JobDataHandler h;
  NamedType<cmd::ICmd*, ICmdPtr___t> cmdPtr(&cmd);
  NamedType<IObj*, IObjPtr___t> obj(&kin);
  NamedType<data::IKinData*, ObjKinData___t> kinDataPtr(&kinData);
  JobObjCosPos job;
  // The kinematics data first: without them the read's result.
  EXPECT_EQ(job.registerInputs(&h), 0xF000000Au);
  // The same job object is registered again after the first attempt failed, so a failed
  // registration must not stop a later one from succeeding. The interpolated pose is left out on
  // purpose.
  ASSERT_EQ(publishJobData(h, SectionNameList::g_objData, "test", kinDataPtr), 0u);
  ASSERT_EQ(publishJobData(h, SectionNameList::g_cmdData, "test", cmdPtr), 0u);
  ASSERT_EQ(publishJobData(h, SectionNameList::g_objData, "test", obj), 0u);
  EXPECT_EQ(job.registerInputs(&h), 0u);
  // Without an interpolated pose, registration succeeds but sets up no updates, and the cycle has
  // nothing to do and returns 0.
  EXPECT_EQ(motion::core::job::CosPosTestAccess::updateCount(job), 0u);
  EXPECT_EQ(job.updateIpoKinData(), 0u);
}

// A null kinematics-data pointer is taken at registration; the cycle then writes nothing.
TEST_F(CosPosTest, NullKinematicsDataIsTakenAndNothingIsWritten) {
  jobs_test::KinDouble kin;
  jobs_test::KinCmdDouble cmd(2);
  JobDataHandler h;
  NamedType<cmd::ICmd*, ICmdPtr___t> cmdPtr(&cmd);
  NamedType<IObj*, IObjPtr___t> obj(&kin);
  // The entry exists and holds null. That differs from an entry that was not published, for which
  // registerInputs returns an error.
  NamedType<data::IKinData*, ObjKinData___t> kinDataPtr(nullptr);
  NamedType<cmd::KinPose, IpoKinPos___t> ipo;
  ASSERT_EQ(publishJobData(h, SectionNameList::g_objData, "test", kinDataPtr), 0u);
  ASSERT_EQ(publishJobData(h, SectionNameList::g_cmdData, "test", cmdPtr), 0u);
  ASSERT_EQ(publishJobData(h, SectionNameList::g_objData, "test", obj), 0u);
  ASSERT_EQ(publishJobData(h, SectionNameList::g_execGeometry, "test", ipo), 0u);
  JobObjCosPos job;
  EXPECT_EQ(job.registerInputs(&h), 0u);
  // The three updates are set up despite the null pointer, so it is the cycle itself that has to
  // cope with it and still return 0.
  EXPECT_EQ(motion::core::job::CosPosTestAccess::updateCount(job), 3u);
  EXPECT_EQ(job.updateIpoKinData(), 0u);
}

TEST_F(CosPosTest, OrientationCapabilityOfTheJointTransformations) {
  struct Case {
    const char* name;
    bool published;
    // One entry per joint transformation, in order. The last one other than NO_ORI wins: ORI_3D,
    // ORI_1D_Z, NO_ORI gives ORI_1D_Z.
    cmd::OriCap ori[3];
    cmd::OriCap expected;
  };
  const Case cases[] = {
      {"none published", false, {}, cmd::OriCap::NO_ORI},
      {"all zero", true, {cmd::OriCap::NO_ORI, cmd::OriCap::NO_ORI, cmd::OriCap::NO_ORI}, cmd::OriCap::NO_ORI},
      {"the last non-zero entry", true, {cmd::OriCap::ORI_3D, cmd::OriCap::ORI_1D_Z, cmd::OriCap::NO_ORI},
       cmd::OriCap::ORI_1D_Z},
  };
  for (const auto& c : cases) {
    jobs_test::KinDouble kin;
    std::atomic<ErrLevel> err{ErrLevel{}};
    data::KinData kinData(err);
    jobs_test::KinCmdDouble cmd(2);
    JobDataHandler h;
    NamedType<cmd::ICmd*, ICmdPtr___t> cmdPtr(&cmd);
    NamedType<IObj*, IObjPtr___t> obj(&kin);
    NamedType<data::IKinData*, ObjKinData___t> kinDataPtr(&kinData);
    JobNamedType<CapabilitiesAll, JointTrafoCapabilities___t> caps;
    for (int i = 0; i < 3; ++i) caps.getRef().work[i].fwdOri = c.ori[i];
    IpoJD ipo;
    PoseJD mcs;
    // A turn of pi / 6 about Z is 30 degrees and is expected at index 5 of the flat position. The
    // path command copies this pose, so the angle reaches the data unchanged except for rounding,
    // hence the tolerance.
    mcs.getRef().ori = Eigen::Quaterniond(Eigen::AngleAxisd(M_PI / 6.0, Eigen::Vector3d::UnitZ()));
    ASSERT_EQ(publishJobData(h, SectionNameList::g_cmdData, "test", cmdPtr), 0u);
    ASSERT_EQ(publishJobData(h, SectionNameList::g_objData, "test", obj), 0u);
    ASSERT_EQ(publishJobData(h, SectionNameList::g_objData, "test", kinDataPtr), 0u);
    ASSERT_EQ(publishJobData(h, SectionNameList::g_execGeometry, "test", ipo), 0u);
    ASSERT_EQ(publishJobData(h, SectionNameList::g_geometryPathMCS, "test", mcs), 0u);
    if (c.published) {
      ASSERT_EQ(publishJobData(h, SectionNameList::g_cmdData, "test", caps), 0u);
    }
    JobObjCosPos job;
    ASSERT_EQ(job.registerInputs(&h), 0u);
    // The capability is checked after the preparation list has run, and the cycle comes after
    // that, because the flat form depends on it.
    JobList prep;
    ASSERT_EQ(job.addJobsToJoblist(&prep, JOBLIST_PREPARATION), 0u);
    ASSERT_EQ(prep.runAllJobs(), 0u);
    EXPECT_EQ(motion::core::job::CosPosTestAccess::oriCap(job), c.expected) << c.name;
    ASSERT_EQ(job.updateIpoKinData(), 0u);
    // Written as Euler angles only with an orientation capability.
    EXPECT_NEAR(kinData.getIpoMcsPos()[5], c.expected != cmd::OriCap::NO_ORI ? 30.0 : 0.0, 1e-9) << c.name;
  }
}

// A direct move (transformed by the job) and a path command (copied from
// the poses its chain published) with an orientation, cycle after cycle:
// each position's flat form (Euler angles included) is the one made from
// that step's own pose, whether the step changed the pose or left it as it
// was; a change of only a zero's sign, a NaN marker's payload or an
// additional axis counts.
TEST_F(CosPosTest, MovesWithOrientationWriteEachStepsOwnPoseBitForBit) {
  using Step = std::function<void(cmd::KinPose&)>;
  // Replaces the fixed shift with a freely chosen change per step. The job calls it for direct
  // moves, and the test calls it both to publish a path command's poses and to work out the
  // expected results, so it must give the same output for the same input.
  class Chain : public jobs_test::KinCmdDouble {
   public:
    explicit Chain(std::uint32_t type) : KinCmdDouble(type) {}
    cmd::CmdResult runFwdTrafoJobList(const cmd::KinPose& in, cmd::KinPose& out, cmd::CoordSys from,
                                      cmd::CoordSys to) override {
      ++fwd;
      // The input is copied whole, so additional axes and orientation carry through the chain
      // unless a step changes them.
      out = in;
      if (from == cmd::CoordSys::ACS) {
        // The machine pose from the joints.
        out.pos = Eigen::Vector3d(in.addAxes[0], in.addAxes[1], 0.0);
        // The rotation axis is normalized because AngleAxis expects a unit vector. A slanted axis
        // makes all three Euler angles take part.
        out.ori = Eigen::Quaterniond(Eigen::AngleAxisd(in.addAxes[2], Eigen::Vector3d(0.2, -0.4, 1.0).normalized()));
      }
      // The target system selects the change; anything other than world or product uses the
      // machine's. An empty function means no change and must not be called, since std::function
      // would throw.
      const Step& step = to == cmd::CoordSys::WCS ? world : to == cmd::CoordSys::PCS ? product : machine;
      if (step) step(out);
      return 0;
    }
    Step machine;
    Step world;
    Step product;
  };
  // Left empty on purpose: the chain skips it, and the pose passes through bit for bit.
  const Step keep;
  // Multiplying on the right turns the pose by 0.1 rad about its own X axis, not the X axis of the
  // reference system.
  const Step turn = [](cmd::KinPose& p) {
    p.ori = p.ori * Eigen::Quaterniond(Eigen::AngleAxisd(0.1, Eigen::Vector3d::UnitX()));
  };
  const Step negZero = [](cmd::KinPose& p) { p.pos.z() = -p.pos.z(); };
  const Step nanPayload = [](cmd::KinPose& p) { p.pos.z() = std::nan("7"); };
  // Moves the axis value to the next double towards 1, the smallest change there is, so a
  // comparison with a tolerance would miss it.
  const Step addAxis = [](cmd::KinPose& p) { p.addAxes[9] = std::nextafter(p.addAxes[9], 1.0); };
  // The target of 2 lies above any w of a unit quaternion, so the step always goes up by one bit.
  const Step tinyOri = [](cmd::KinPose& p) { p.ori.w() = std::nextafter(p.ori.w(), 2.0); };
  struct Case {
    const char* name;
    Step machine, world, product;
  };
  const Case cases[] = {
      {"world and product as the machine", keep, keep, keep},
      {"world turned, product as the world", keep, turn, keep},
      {"world as the machine, product turned", keep, keep, turn},
      {"sign of a zero", nanPayload, negZero, keep},
      {"NaN marker's payload", keep, keep, nanPayload},
      {"additional axis by one bit", keep, addAxis, keep},
      {"orientation by one bit", keep, keep, tinyOri},
  };
  // Without orientation capability the flat form leaves the angles at zero
  // and the orientation out of the comparison.
  for (const bool withOri : {true, false}) {
  const cmd::OriCap oriCap = withOri ? cmd::OriCap::ORI_3D : cmd::OriCap::NO_ORI;
  // Type 15 has the job transform, type 2 has it copy; both must give the same bytes as the
  // reference below.
  for (const std::uint32_t type : {15u, 2u}) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (type == 2u ? ", path command" : ", direct move") +
                 (withOri ? "" : ", no orientation"));
    jobs_test::KinDouble kin;
    std::atomic<ErrLevel> err{ErrLevel{}};
    data::KinData kinData(err);
    Chain cmd(type);
    cmd.machine = c.machine;
    cmd.world = c.world;
    cmd.product = c.product;
    JobDataHandler h;
    NamedType<cmd::ICmd*, ICmdPtr___t> cmdPtr(&cmd);
    NamedType<IObj*, IObjPtr___t> obj(&kin);
    NamedType<data::IKinData*, ObjKinData___t> kinDataPtr(&kinData);
    JobNamedType<CapabilitiesAll, JointTrafoCapabilities___t> caps;
    // One entry is enough, since the last one that is not NO_ORI decides.
    caps.getRef().work[0].fwdOri = cmd::OriCap::ORI_3D;
    IpoJD ipo;
    PoseJD pcs, wcs, mcs;
    ASSERT_EQ(publishJobData(h, SectionNameList::g_cmdData, "test", cmdPtr), 0u);
    ASSERT_EQ(publishJobData(h, SectionNameList::g_objData, "test", obj), 0u);
    ASSERT_EQ(publishJobData(h, SectionNameList::g_objData, "test", kinDataPtr), 0u);
    // Leaving the capabilities unpublished is what gives the job NO_ORI.
    if (withOri) {
      ASSERT_EQ(publishJobData(h, SectionNameList::g_cmdData, "test", caps), 0u);
    }
    ASSERT_EQ(publishJobData(h, SectionNameList::g_execGeometry, "test", ipo), 0u);
    ASSERT_EQ(publishJobData(h, SectionNameList::g_geometryPathPCS, "test", pcs), 0u);
    ASSERT_EQ(publishJobData(h, SectionNameList::g_geometryPathWCS, "test", wcs), 0u);
    ASSERT_EQ(publishJobData(h, SectionNameList::g_geometryPathMCS, "test", mcs), 0u);
    JobObjCosPos job;
    ASSERT_EQ(job.registerInputs(&h), 0u);
    JobList prep;
    ASSERT_EQ(job.addJobsToJoblist(&prep, JOBLIST_PREPARATION), 0u);
    ASSERT_EQ(prep.runAllJobs(), 0u);
    ASSERT_EQ(motion::core::job::CosPosTestAccess::oriCap(job), oriCap);
    JobList exec;
    ASSERT_EQ(job.addJobsToJoblist(&exec, JOBLIST_EXECUTION), 0u);
    for (int cycle = 0; cycle < 6; ++cycle) {
      // The published pose is changed in place, and the job must see the new values in each cycle
      // without being registered again.
      cmd::KinPose& axes = ipo.getRef();
      axes.addAxes[0] = 0.01 * cycle;
      // Y alternates between 0.0 and -0.0. The two compare equal as numbers, so a job that skipped
      // the write because the value looked the same would leave the wrong sign bit.
      axes.addAxes[1] = cycle % 2 == 0 ? 0.0 : -0.0;
      axes.addAxes[2] = 0.3 * cycle - 0.7;
      // The value is 0.25 in cycles 0 and 3 and 0.5 in the others, so it changes between some
      // cycles and stays the same between others, such as 1 and 2.
      axes.addAxes[9] = cycle % 3 == 0 ? 0.25 : 0.5;
      // A path command is only copied from, so its poses have to be refreshed before the job runs,
      // and in chain order, because each call reads the pose made by the one before.
      if (type == 2u) {
        // The path command's chain publishes its poses per system.
        ASSERT_EQ(cmd.runFwdTrafoJobList(axes, mcs.getRef(), cmd::CoordSys::ACS, cmd::CoordSys::MCS), 0u);
        ASSERT_EQ(cmd.runFwdTrafoJobList(mcs.get(), wcs.getRef(), cmd::CoordSys::MCS, cmd::CoordSys::WCS), 0u);
        ASSERT_EQ(cmd.runFwdTrafoJobList(wcs.get(), pcs.getRef(), cmd::CoordSys::WCS, cmd::CoordSys::PCS), 0u);
      }
      // The same list runs in every cycle and is reset before each run.
      exec.resetJobListExecution();
      ASSERT_EQ(exec.runAllJobs(), 0u);
      // The straightforward method: each step from a copy, each flat form
      // from a cleared array.
      cmd::KinPose pose = axes;
      // Neighbouring entries form the steps: k = 0 goes from ACS to MCS, k = 1 from MCS to WCS, k
      // = 2 from WCS to PCS, matching the order of the positions in got.
      const cmd::CoordSys chain[4] = {cmd::CoordSys::ACS, cmd::CoordSys::MCS, cmd::CoordSys::WCS, cmd::CoordSys::PCS};
      const std::array<double, 16> got[3] = {kinData.getIpoMcsPos(), kinData.getIpoWcsPos(), kinData.getIpoPcsPos()};
      for (int k = 0; k < 3; ++k) {
        const cmd::KinPose in = pose;
        ASSERT_EQ(cmd.runFwdTrafoJobList(in, pose, chain[k], chain[k + 1]), 0u);
        job::PoseArray want;
        // Cleared first because without orientation the angle cells are not filled in, and the
        // byte comparison covers the whole array.
        want.fill(0.0);
        job::KinBasicHelper::patchPose2(want.data(), pose, cmd::PosCap::POS_3D, oriCap,
                                           orientation::EulerConvention::XYZ_E, nullptr);
        // Bytes are compared, not numbers: == would accept 0.0 for -0.0 and would reject a NaN
        // even against an identical one.
        EXPECT_EQ(std::memcmp(got[k].data(), want.data(), sizeof(want)), 0) << "step " << k << " cycle " << cycle;
      }
    }
  }
  }
  }
}

}  // namespace
