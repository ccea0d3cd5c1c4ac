// The constant frames of a command: product coordinate system (or tool
// frame) and tool lengths.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "motion/core/job/geometry/job_obj_pcs.h"
#include "motion/core/job/job_data_handler.h"
#include "motion/core/job/job_list.h"
#include "testing/fp_guard.h"

namespace {

using namespace motion::core;
using namespace motion::core::job;
using PoseJD = JobNamedType<cmd::KinPose, KinematicsPos___t>;
using CapsJD = JobNamedType<cmd::KinCapabilitiesT, KinCapabilities___t>;

// The angle is in degrees. Eigen expects a unit axis here, which is why the product frame test
// normalizes (1, 2, 3) before passing it.
Eigen::Quaterniond rot(double deg, const Eigen::Vector3d& axis) {
  return Eigen::Quaterniond(Eigen::AngleAxisd(deg * M_PI / 180.0, axis));
}

// A tool job on its own command data: the path's capabilities and the pose
// of the geometry before the tool offset.
struct ToolJob {
  // The option is set first, then the inputs are published, and only then does the job register.
  // The && chain stops at the first step that does not return 0 and leaves ok false, so a test
  // must check ok before it uses geoOut.
  ToolJob(const OptionTLC& tool, cmd::KinCapabilitiesT pathCaps) : caps(pathCaps) {
    OptTLCJD opt(tool);
    ok = job.setJobData(&opt) == 0u && publishJobData(h, SectionNameList::g_getAbsEndPos, "test", caps) == 0u &&
         publishJobData(h, SectionNameList::g_geometryWCSTrafo, "test", geoIn) == 0u && job.registerOutputs(&h) == 0u &&
         job.registerInputs(&h) == 0u;
    // The tool job's geometry pose as the next step of the geometry list reads it.
    const IContainer* found = nullptr;
    ok = ok && h.registerRead(PoseJD::getMyID(), &SectionNameList::g_geometryToolOffset, SECTION_MATCH_EXACT, "test",
                              found) == 0u;
    geoOut = containerCast<PoseJD>(found);
    ok = ok && geoOut != nullptr;
  }
  // Declared first and therefore destroyed last, after the job and the containers that were
  // registered with it.
  JobDataHandler h;
  CapsJD caps;
  // Tests write this pose after construction and expect the geometry job to see the new value, so
  // the published container has to stay this very object.
  PoseJD geoIn;
  JobObjToolLengths job;
  // Not owned. It points at the container found in the handler and holds a result only after the
  // geometry list has run.
  const PoseJD* geoOut{nullptr};
  bool ok{false};
};

class ToolLengthsTest : public testing_support::FpCleanTest {};

TEST_F(ToolLengthsTest, OffsetAndOrientationOfTheTool) {
  // One tool on one pose: poseOri and posePos go in, bwdPos and bwdOri are expected from the
  // geometry job, and caps says which coordinates the path uses.
  struct Case {
    const char* name;
    Eigen::Quaterniond poseOri;
    Eigen::Vector3d posePos;
    Eigen::Vector3d lengths;
    cmd::OriCap toolOri;
    Eigen::Quaterniond toolRot;
    cmd::KinCapabilitiesT caps;
    Eigen::Vector3d bwdPos;
    Eigen::Quaterniond bwdOri;
  };
  const Eigen::Quaterniond id = Eigen::Quaterniond::Identity();
  const cmd::KinCapabilitiesT all{cmd::PosCap::POS_3D, cmd::OriCap::ORI_3D};
  // The offset is turned by the pose's orientation before it is added: 90 degrees about X takes
  // (0, 0, 100) to (0, -100, 0). The tool's rotation is multiplied on the right, so X90 * Z90
  // gives (0.5, 0.5, -0.5, 0.5) in the order w, x, y, z. With POS_Y only the 20 of (10, 20, 30)
  // counts, and a tool turning about Z is left out on a path that has only ORI_1D_Y.
  const Case cases[] = {
      {"straight tool", id, {1, 2, 3}, {0, 0, 100}, cmd::OriCap::NO_ORI, id, all, {1, 2, 103}, id},
      {"turned flange", rot(90, Eigen::Vector3d::UnitX()), {0, 0, 0}, {0, 0, 100}, cmd::OriCap::NO_ORI, id, all,
       {0, -100, 0}, rot(90, Eigen::Vector3d::UnitX())},
      {"only Y used", id, {0, 0, 0}, {10, 20, 30}, cmd::OriCap::NO_ORI, id, {cmd::PosCap::POS_Y, cmd::OriCap::NO_ORI},
       {0, 20, 0}, id},
      {"tool orientation applied", rot(90, Eigen::Vector3d::UnitX()), {0, 0, 0}, {0, 0, 0}, cmd::OriCap::ORI_3D,
       rot(90, Eigen::Vector3d::UnitZ()), all, {0, 0, 0}, Eigen::Quaterniond(0.5, 0.5, -0.5, 0.5)},
      {"tool orientation not fitting the path", id, {0, 0, 0}, {0, 0, 0}, cmd::OriCap::ORI_1D_Z,
       rot(90, Eigen::Vector3d::UnitZ()), {cmd::PosCap::POS_3D, cmd::OriCap::ORI_1D_Y}, {0, 0, 0}, id},
  };
  for (const auto& c : cases) {
    OptionTLC tool;
    tool.lengths = c.lengths;
    tool.oriCap = c.toolOri;
    tool.orientation = c.toolRot;
    ToolJob t(tool, c.caps);
    ASSERT_TRUE(t.ok) << c.name;
    t.geoIn.getRef().pos = c.posePos;
    t.geoIn.getRef().ori = c.poseOri;
    // An additional axis value has to pass through the tool offset unchanged.
    t.geoIn.getRef().addAxes[9] = 4.0;
    JobList geo;
    ASSERT_EQ(t.job.addJobsToJoblist(&geo, JOBLIST_GEOMETRY), 0u);
    // This list runs without a context: the job takes its pose from the published geoIn. The
    // reentrant lists below get theirs through the context instead.
    ASSERT_EQ(geo.runAllJobs(), 0u);
    const cmd::KinPose& out = t.geoOut->get();
    EXPECT_NEAR((out.pos - c.bwdPos).norm(), 0.0, 1e-12) << c.name;
    // q and -q are the same rotation, so the sign of the dot product is dropped; 1 means equal
    // orientations.
    EXPECT_NEAR(std::fabs(out.ori.dot(c.bwdOri)), 1.0, 1e-12) << c.name;
    EXPECT_EQ(out.addAxes[9], 4.0) << c.name;
    // Forward through the chain gives back what went in.
    JobListReentrant fwd;
    ASSERT_EQ(t.job.addJobsToJoblist(&fwd, JOBLIST_FWD_TRAFO), 0u);
    // A copy, because the forward chain overwrites the pose it is handed.
    PoseJD back(out);
    ASSERT_EQ(fwd.runAllJobs(JobListContext{nullptr, &back}), 0u);
    EXPECT_NEAR((back.get().pos - c.posePos).norm(), 0.0, 1e-12) << c.name;
    EXPECT_NEAR(std::fabs(back.get().ori.dot(c.poseOri)), 1.0, 1e-12) << c.name;
  }
  // Forward from the straight tool's pose: the offset taken off.
  OptionTLC tool;
  tool.lengths = Eigen::Vector3d(0, 0, 100);
  ToolJob t(tool, all);
  PoseJD p;
  // Along Z the result is 3 - 100 = -97.
  p.getRef().pos = Eigen::Vector3d(1, 2, 3);
  EXPECT_EQ(t.job.fwdTrafo(JobListContext{nullptr, &p}), 0u);
  EXPECT_NEAR((p.get().pos - Eigen::Vector3d(1, 2, -97)).norm(), 0.0, 1e-12);
}

TEST_F(ToolLengthsTest, RandomPosesRoundTripAndOnlyTheUsedCoordinatesChange) {
  // The fixed seed repeats the same number sequence on each run, so the k printed with a failure
  // leads back to its case.
  std::mt19937 rng(20261219u);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int k = 0; k < 200; ++k) {
    OptionTLC tool;
    tool.lengths = Eigen::Vector3d(u(rng), u(rng), u(rng));
    tool.oriCap = cmd::OriCap::ORI_3D;
    // The fourth argument is z and lies between 1 and 3, so the norm is at least 1 and normalizing
    // never divides by a value near zero. The input pose below does the same with z between -3 and
    // -1.
    tool.orientation = Eigen::Quaterniond(u(rng), u(rng), u(rng), u(rng) + 2.0).normalized();
    // The capability is used as a bit mask with x = 1, y = 2 and z = 4, and k % 8 runs through all
    // eight masks. Both capabilities come from k, so even masks go with ORI_3D and odd ones with
    // NO_ORI.
    const auto pos = static_cast<cmd::PosCap>(k % 8);
    ToolJob t(tool, {pos, k % 2 == 0 ? cmd::OriCap::ORI_3D : cmd::OriCap::NO_ORI});
    ASSERT_TRUE(t.ok);
    cmd::KinPose in;
    in.pos = Eigen::Vector3d(u(rng), u(rng), u(rng));
    in.ori = Eigen::Quaterniond(u(rng), u(rng), u(rng), u(rng) - 2.0).normalized();
    cmd::KinPose out;
    ASSERT_EQ(t.job.bwdTrafo(in, out), 0u);
    for (int c = 0; c < 3; ++c) {
      // For k = 5 the mask is 5, x and z; bit 1 is clear, so y must come out exactly as it went
      // in, with no tolerance.
      if ((static_cast<int>(pos) & (1 << c)) == 0) {
        EXPECT_EQ(out.pos[c], in.pos[c]) << k;
      }
    }
    PoseJD back(out);
    ASSERT_EQ(t.job.fwdTrafo(JobListContext{nullptr, &back}), 0u);
    EXPECT_NEAR((back.get().pos - in.pos).norm(), 0.0, 1e-12) << k;
    EXPECT_NEAR(std::fabs(back.get().ori.dot(in.ori)), 1.0, 1e-12) << k;
  }
}

TEST_F(ToolLengthsTest, RefusedOptionsAndLists) {
  JobObjToolLengths job;
  NamedType<double, InterpolatedLength___t> wrong(1.0);
  // A container of another type gets the same code as a null pointer.
  EXPECT_EQ(job.setJobData(&wrong), 0xF0000016u);
  EXPECT_EQ(job.setJobData(nullptr), 0xF0000016u);
  // The values are taken as they come.
  OptionTLC bad;
  bad.lengths = Eigen::Vector3d(0, std::numeric_limits<double>::quiet_NaN(), 0);
  OptTLCJD nan(bad);
  EXPECT_EQ(job.setJobData(&nan), 0u);
  // Clears the NaN, so that the norm of 2 is the only unusual value in the next option.
  bad.lengths.setZero();
  bad.orientation = Eigen::Quaterniond(2, 0, 0, 0);
  OptTLCJD notUnit(bad);
  EXPECT_EQ(job.setJobData(&notUnit), 0u);
  bad.orientation = Eigen::Quaterniond::Identity();
  bad.name = "gripper";
  OptTLCJD good(bad);
  EXPECT_EQ(job.setJobData(&good), 0u);
  EXPECT_EQ(job.getJobString(), "setToolLengths(gripper)");
  JobList list;
  EXPECT_EQ(job.addJobsToJoblist(&list, JOBLIST_EXECUTION), 0xF000000Fu);
  // PRE_EXECUTION is answered like a list type outside the known values (see the cast of 11 in the
  // PCS test), while EXECUTION gets a code of its own.
  EXPECT_EQ(job.addJobsToJoblist(&list, JOBLIST_PRE_EXECUTION), 0xF0000007u);
  EXPECT_EQ(job.addJobsToJoblist(nullptr, JOBLIST_GEOMETRY), 0xF0000008u);
  EXPECT_EQ(job.fwdTrafo(JobListContext{nullptr, &wrong}), 0xF0000016u);
}

class PcsTest : public testing_support::FpCleanTest {};

TEST_F(PcsTest, ProductFrameOrToolFrameOnTheUsedCapabilities) {
  for (const bool toolFrame : {false, true}) {
    // createNew() hands over a raw pointer that the caller owns; the unique_ptr deletes it.
    std::unique_ptr<JobObjPCS> job(JobObjPCS().createNew());
    ASSERT_NE(job, nullptr);
    OptionPCS o;
    o.isToolFrame = toolFrame;
    o.oriCap = cmd::OriCap::ORI_3D;
    o.position = Eigen::Vector3d(0.5, -0.25, 1.0);
    o.orientation = rot(30, Eigen::Vector3d(1, 2, 3).normalized());
    // Ten offsets from 0.1 to 1.0: of the 16 axis values the first six have none, which leaves
    // ten.
    for (std::size_t i = 0; i < 10; ++i) o.addAxesOffsets[i] = 0.1 * static_cast<double>(i + 1);
    OptPCSJD opt(o);
    ASSERT_EQ(job->setJobData(&opt), 0u);
    JobDataHandler h;
    CapsJD caps(cmd::KinCapabilitiesT{cmd::PosCap::POS_3D, cmd::OriCap::ORI_3D});
    PoseJD geoIn;
    ASSERT_EQ(publishJobData(h, SectionNameList::g_getAbsEndPos, "test", caps), 0u);
    ASSERT_EQ(publishJobData(h, SectionNameList::g_geometryPathPCS, "test", geoIn), 0u);
    ASSERT_EQ(job->registerOutputs(&h), 0u);
    ASSERT_EQ(job->registerInputs(&h), 0u);
    // Its geometry pose is published in the section of its variant.
    const IContainer* found = nullptr;
    // A tool frame publishes where the tool length job also publishes, a product frame in the PCS
    // section. The exact match keeps the lookup from being satisfied by another section.
    const IJobSection& section = toolFrame ? SectionNameList::g_geometryToolOffset : SectionNameList::g_geometryPCSTrafo;
    ASSERT_EQ(h.registerRead(PoseJD::getMyID(), &section, SECTION_MATCH_EXACT, "test", found), 0u) << toolFrame;
    ASSERT_NE(containerCast<PoseJD>(found), nullptr);
    // ... and it is what the geometry job writes.
    geoIn.getRef().pos = Eigen::Vector3d(0.2, 0.1, 0.0);
    JobList geo;
    ASSERT_EQ(job->addJobsToJoblist(&geo, JOBLIST_GEOMETRY), 0u);
    ASSERT_EQ(geo.runAllJobs(), 0u);
    // The same input goes through the backward chain, and the positions are compared exactly: the
    // geometry job and the chain must compute the same thing.
    PoseJD chained(geoIn.get());
    JobListReentrant bwdOnce;
    ASSERT_EQ(job->addJobsToJoblist(&bwdOnce, JOBLIST_BWD_TRAFO), 0u);
    ASSERT_EQ(bwdOnce.runAllJobs(JobListContext{nullptr, &chained}), 0u);
    EXPECT_EQ(containerCast<PoseJD>(found)->get().pos, chained.get().pos) << toolFrame;
    // Backward then forward through the chains gives the pose back; axis
    // values 0 to 5 carry no offset.
    JobListReentrant bwd;
    JobListReentrant fwd;
    ASSERT_EQ(job->addJobsToJoblist(&bwd, JOBLIST_BWD_TRAFO), 0u);
    ASSERT_EQ(job->addJobsToJoblist(&fwd, JOBLIST_FWD_TRAFO), 0u);
    PoseJD p;
    p.getRef().pos = Eigen::Vector3d(0.1, 0.2, 0.3);
    p.getRef().ori = rot(45, Eigen::Vector3d::UnitY());
    for (std::size_t i = 0; i < 16; ++i) p.getRef().addAxes[i] = 1.0;
    // Kept aside because both chains change p in place.
    const cmd::KinPose original = p.get();
    ASSERT_EQ(bwd.runAllJobs(JobListContext{nullptr, &p}), 0u);
    // Without this check a transformation that does nothing would also pass the round trip.
    EXPECT_GT((p.get().pos - original.pos).norm(), 1e-3) << toolFrame;
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(p.get().addAxes[i], 1.0) << toolFrame << " " << i;
    // This is the first axis value with an offset, so it must move away from 1.0. After the
    // forward chain it is compared with a tolerance, since adding and removing 0.1 may round.
    EXPECT_NE(p.get().addAxes[6], 1.0) << toolFrame;
    ASSERT_EQ(fwd.runAllJobs(JobListContext{nullptr, &p}), 0u);
    EXPECT_NEAR((p.get().pos - original.pos).norm(), 0.0, 1e-12) << toolFrame;
    EXPECT_NEAR(std::fabs(p.get().ori.dot(original.ori)), 1.0, 1e-12) << toolFrame;
    for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(p.get().addAxes[i], 1.0, 1e-12) << toolFrame << " " << i;
  }
}

TEST_F(PcsTest, RefusedOptionsAndTheName) {
  std::unique_ptr<JobObjPCS> job(JobObjPCS().createNew());
  ASSERT_NE(job, nullptr);
  // Before any option is set the name is empty, and the text still has its brackets.
  EXPECT_EQ(job->getJobString(), "setPCS()");
  OptionPCS o;
  o.addAxesOffsets[3] = std::numeric_limits<double>::infinity();
  // A frame the transformation refuses is no frame set.
  OptPCSJD inf(o);
  EXPECT_EQ(job->setJobData(&inf), 0xF0000016u);
  // Taken back to a finite value, so that the zero quaternion alone causes the next refusal.
  o.addAxesOffsets[3] = 0.0;
  o.orientation = Eigen::Quaterniond(0, 0, 0, 0);
  OptPCSJD noRotation(o);
  EXPECT_EQ(job->setJobData(&noRotation), 0xF0000016u);
  // A rotation of another norm is the transformation's to take.
  o.orientation = Eigen::Quaterniond(0.5, 0, 0, 0);
  OptPCSJD notUnit(o);
  // Half the identity still has a direction and is accepted; the zero quaternion above has none
  // and is refused.
  EXPECT_EQ(job->setJobData(&notUnit), 0u);
  NamedType<double, InterpolatedLength___t> wrong(1.0);
  EXPECT_EQ(job->setJobData(&wrong), 0xF0000016u);
  // The context must carry a pose; a container of another type is refused with the code setJobData
  // uses.
  EXPECT_EQ(job->bwdTrafo(JobListContext{nullptr, &wrong}), 0xF0000016u);
  JobList list;
  EXPECT_EQ(job->addJobsToJoblist(&list, JOBLIST_PREPARATION), 0xF000000Fu);
  EXPECT_EQ(job->addJobsToJoblist(&list, static_cast<JobListTypes>(11)), 0xF0000007u);
}

}  // namespace
