/*
 * Runs the Cartesian fall-back job against a kinematics double and checks that axis slots 0 to 2
 * become the machine position, with direction signs applied, and that further slots stay axis
 * values. Each test builds a fixture that publishes the kinematics and its data, adjusts the
 * double, and then calls init, which registers the inputs before initialising. The remaining
 * checks cover refused inputs, the job list types and the context jobs.
 */
#include "motion/core/job/geometry/job_obj_mcs_fallback_cartesian.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "kin_fixture.h"
#include "mcs_inspect.h"
#include "motion/core/job/job_data_handler.h"
#include "motion/core/job/job_list.h"
#include "testing/fp_guard.h"

namespace {

using namespace motion::core;
using namespace motion::core::job;
using PoseJD = JobNamedType<cmd::KinPose, KinematicsPos___t>;

// The published containers point at members of this same object, so a fixture must stay where it
// was constructed and not be copied. Slot names, types and directions have to be set between
// construction and init.
struct Fallback {
  explicit Fallback(bool publishCaps) : kinData(kin.errLevel) {
    obj.set(&kin);
    kinDataPtr.set(&kinData);
    ok = publishJobData(h, SectionNameList::g_objData, "test", obj) == 0u &&
         publishJobData(h, SectionNameList::g_objData, "test", kinDataPtr) == 0u;
    // Published as mutable so that the test can read back what the job writes into the record;
    // without it the job has to work with a record of its own.
    if (publishCaps) {
      ok = ok && h.registerPublishMutable(decltype(caps)::getMyID(), &SectionNameList::g_cmdData, "test",
                                          caps) == 0u;
    }
  }
  JobResult init() {
    // The code 0xFFFFFFFF marks a failed registration, which keeps it apart from the codes the
    // initialisation itself returns.
    if (fb.registerInputs(h) != 0u) return 0xFFFFFFFFu;
    return fb.initCartesianSimpleTrafo();
  }
  // Must stay declared before kinData, whose constructor takes kin.errLevel: members are
  // initialised in declaration order.
  jobs_test::KinDouble kin;
  jobs_test::KinDataDouble kinData;
  JobDataHandler h;
  NamedType<IObj*, IObjPtr___t> obj;
  NamedType<data::IKinData*, ObjKinData___t> kinDataPtr;
  JobNamedType<CapabilitiesAll, JointTrafoCapabilities___t> caps;
  JobObjMCSFallbackCartesian fb;
  bool ok{false};
};

class McsFallbackTest : public testing_support::FpCleanTest {};

TEST_F(McsFallbackTest, CapabilityAndDirectionsFromTheAxisSlots) {
  struct Case {
    const char* name;
    bool publishCaps;
    std::uint32_t types[3];   // 0 linear, 1 rotary
    bool fallbackOnly[3];     // assigned only as fall-back slave
    std::int32_t dir1;
    cmd::PosCap expected;
  };
  const Case cases[] = {
      {"three linear", true, {0, 0, 0}, {false, false, false}, 1, cmd::PosCap::POS_3D},
      {"third rotary", true, {0, 0, 1}, {false, false, false}, 1, cmd::PosCap::POS_XY},
      {"second negative", true, {0, 0, 0}, {false, false, false}, -1, cmd::PosCap::POS_3D},
      {"fall-back slave counts", true, {0, 0, 0}, {false, true, false}, 1, cmd::PosCap::POS_3D},
      {"own record without the command's", false, {0, 0, 1}, {false, false, false}, 1, cmd::PosCap::POS_XY},
  };
  for (const auto& c : cases) {
    // A new fixture per case keeps released entries and capabilities of one case out of the next.
    Fallback f(c.publishCaps);
    ASSERT_TRUE(f.ok);
    for (int i = 0; i < 3; ++i) {
      // A fall-back slave has an empty name and only its flag set, so the slot counts as assigned
      // through the flag alone.
      f.kin.names[i] = c.fallbackOnly[i] ? "" : "ax";
      f.kin.fallback[i] = c.fallbackOnly[i];
      f.kin.types[i] = c.types[i];
    }
    f.kin.names[5] = "ax6";
    f.kin.dirs[1] = c.dir1;
    // A reversed axis outside the position slots shows that the sign applies there too: 0.6 in
    // slot 5 comes out as -0.6.
    f.kin.dirs[5] = -1;
    ASSERT_EQ(f.init(), 0u) << c.name;
    EXPECT_EQ(JobObjMCSFallbackCartesianInspect::jointTrafoCaps(f.fb).work[0].fwdPos, c.expected) << c.name;
    // Expects exactly one release, for index 0.
    EXPECT_EQ(f.kinData.released, std::vector<std::uint32_t>{0}) << c.name;
    if (c.publishCaps) {
      EXPECT_EQ(f.caps.get().work[0].fwdPos, c.expected) << c.name;
    }

    cmd::KinPose axes;
    // Slot i holds 0.1 * (i + 1), so slots 0, 1 and 2 hold 0.1, 0.2 and 0.3; with dir1 = -1 the
    // expected y is -0.2.
    for (std::size_t i = 0; i < 16; ++i) axes.addAxes[i] = 0.1 * static_cast<double>(i + 1);
    cmd::KinPose mcs;
    ASSERT_EQ(f.fb.calcCartFwdSimpleTrafo(axes, mcs), 0u);
    EXPECT_EQ(mcs.pos.x(), 0.1) << c.name;
    EXPECT_DOUBLE_EQ(mcs.pos.y(), c.dir1 * 0.2) << c.name;
    if (c.expected == cmd::PosCap::POS_XY) {
      EXPECT_TRUE(std::isnan(mcs.pos.z())) << c.name;  // the marker of a coordinate it cannot form
    } else {
      EXPECT_DOUBLE_EQ(mcs.pos.z(), 0.3) << c.name;
    }
    EXPECT_DOUBLE_EQ(mcs.addAxes[5], -0.6) << c.name;
    EXPECT_DOUBLE_EQ(mcs.addAxes[7], 0.8) << c.name;
    cmd::KinPose back;
    ASSERT_EQ(f.fb.cartesianBwdSimpleTrafo(mcs, back), 0u);
    for (std::size_t i = 0; i < 16; ++i) {
      // With a rotary third axis pos.z is NaN, so the 0.3 can only come back through addAxes[2].
      if (i == 2 && c.expected == cmd::PosCap::POS_XY) {
        EXPECT_DOUBLE_EQ(back.addAxes[2], 0.3) << c.name;  // passed through as an axis value
      } else {
        EXPECT_NEAR(back.addAxes[i], axes.addAxes[i], 1e-15) << c.name << " " << i;
      }
    }
  }
}

// Negating a double is exact, so the round trip is compared for equality without a tolerance. The
// fixed seed makes a failure repeatable.
TEST_F(McsFallbackTest, ForwardOfBackwardGivesThePoseBack) {
  Fallback f(true);
  ASSERT_TRUE(f.ok);
  for (int i = 0; i < 3; ++i) f.kin.names[i] = "ax";
  f.kin.dirs[0] = -1;
  f.kin.dirs[2] = -1;
  ASSERT_EQ(f.init(), 0u);
  std::mt19937 rng(20261219u);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  for (int k = 0; k < 200; ++k) {
    cmd::KinPose mcs;
    mcs.pos = Eigen::Vector3d(u(rng), u(rng), u(rng));
    // Slots 0 to 2 are left out because the backward step fills them from the position.
    for (std::size_t i = 3; i < 16; ++i) mcs.addAxes[i] = u(rng);
    cmd::KinPose axes;
    cmd::KinPose again;
    ASSERT_EQ(f.fb.cartesianBwdSimpleTrafo(mcs, axes), 0u);
    ASSERT_EQ(f.fb.calcCartFwdSimpleTrafo(axes, again), 0u);
    EXPECT_EQ(again.pos, mcs.pos);
    for (std::size_t i = 3; i < 16; ++i) EXPECT_EQ(again.addAxes[i], mcs.addAxes[i]);
  }
}

// Without the kinematics or its data the initialisation has nothing to
// take the axis slots from: refused as missing inputs.
TEST_F(McsFallbackTest, InitialisationWithoutTheKinematicsIsRefused) {
  JobDataHandler empty;
  JobObjMCSFallbackCartesian fb;
  EXPECT_NE(fb.registerInputs(empty), 0u) << "nothing published";
  // Initialising after the refused registration must still answer with an error code.
  EXPECT_EQ(fb.initCartesianSimpleTrafo(), 0xF0000008u);
  Fallback withoutData(true);
  ASSERT_TRUE(withoutData.ok);
  // The container stays published but now holds null. Getting 0xF0000008 and not 0xFFFFFFFF shows
  // that registration passed and the initialisation refused.
  withoutData.kinDataPtr.set(nullptr);
  EXPECT_EQ(withoutData.init(), 0xF0000008u) << "no kinematics data";
}

TEST_F(McsFallbackTest, ListsContextsAndMissingInterfaces) {
  Fallback f(true);
  ASSERT_TRUE(f.ok);
  // Only slot 0 is assigned, which is why the forward job further down yields a valid x and NaN
  // for y.
  f.kin.names[0] = "ax";
  ASSERT_EQ(f.init(), 0u);
  JobList plain;
  JobListReentrant re;
  struct Case {
    JobListTypes type;
    bool reentrant;
    JobResult result;
  };
  const Case cases[] = {
      {JOBLIST_EXECUTION, false, 0xF000000Fu},   {JOBLIST_PRE_EXECUTION, false, 0xF0000007u},
      {JOBLIST_PREPARATION, false, 0u},          {JOBLIST_INIT_TRAFO, false, 0u},
      {JOBLIST_GEOMETRY, false, 0u},             {JOBLIST_GEOMETRY_REENTRANT, true, 0xF000000Fu},
      {JOBLIST_BWD_TRAFO, true, 0u},             {JOBLIST_FWD_TRAFO, true, 0u},
      {JOBLIST_BWD_TRAFO2, true, 0xF000000Fu},   {static_cast<JobListTypes>(10), false, 0xF0000007u},
  };
  for (const auto& c : cases) {
    // The cast gives both branches of the conditional the common type IJobList.
    IJobList& list = c.reentrant ? static_cast<IJobList&>(re) : plain;
    EXPECT_EQ(f.fb.addJobsToJoblist(list, c.type), c.result) << c.type;
  }
  // The geometry job without its input pose.
  JobList geo;
  // Adding the job succeeds although no pose was published; the missing input shows only when the
  // list runs.
  ASSERT_EQ(f.fb.addJobsToJoblist(geo, JOBLIST_GEOMETRY), 0u);
  EXPECT_EQ(geo.runAllJobs(), 0xF0000008u);
  // A context without a pose.
  NamedType<double, InterpolatedLength___t> wrong(1.0);
  EXPECT_EQ(f.fb.cartesianFwdSimpleTrafo(JobListContext{nullptr, &wrong}), 0xF0000016u);
  // The forward context job: a pose in axis coordinates becomes machine coordinates.
  PoseJD pose;
  pose.getRef().addAxes[0] = 0.5;
  // The 9s are filler that must be overwritten: x becomes 0.5 from slot 0, y becomes NaN.
  pose.getRef().pos = Eigen::Vector3d(9, 9, 9);
  ASSERT_EQ(f.fb.cartesianFwdSimpleTrafo(JobListContext{nullptr, &pose}), 0u);
  EXPECT_EQ(pose.get().pos.x(), 0.5);
  EXPECT_TRUE(std::isnan(pose.get().pos.y()));
  // The kernel's own kinematics data release their base transformation.
  Fallback plainData(true);
  data::KinData other(plainData.kin.errLevel);
  // Swapped in before init, so the initialisation works on the real KinData instead of the double.
  plainData.kinDataPtr.set(&other);
  EXPECT_EQ(plainData.init(), 0u);
  EXPECT_EQ(other.getActiveJointTrafoData().trafo[0], nullptr);
}

}  // namespace
