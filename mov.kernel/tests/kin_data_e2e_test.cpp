// The data table's kinematics getters on a kernel kinematics that runs a
// line of the command library over the job library's jobs: the actual
// position, the coordinate transform, the job data and the joint poses
// come from the transformation jobs of the running command.

#include <gtest/gtest.h>
#include "motion_data_access.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kin_kernel_fixture.h"
#include "motion/core/bundle_if/motion_data.h"
#include "motion/core/system/motion_sys.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/i_system.h"
#include "null_system.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/state/state_machine.h"
#include "motion/core/system/boot_mgr.h"

namespace {

using namespace kernel_e2e;
using motion::core::MotionData;

constexpr MotionResult DATA_OK = 0x100000;

// The fixture's objects as the data table's system: the object manager and
// the state; nothing else is asked for by these getters.
class FixtureSystem : public kernel_test::NullSystem {
 public:
  FixtureSystem(obj_manager::IObjectManager* objects, state::IStateMachine* stm, IObjFactory* factory)
      : m_objects(objects), m_stm(stm), m_factory(factory) {}
  obj_manager::IObjectManager* getObjectManager() override { return m_objects; }
  IObjFactory* getObjFactory() override { return m_factory; }
  state::IStateMachine* getStateMachine() override { return m_stm; }

 private:
  obj_manager::IObjectManager* m_objects;
  state::IStateMachine* m_stm;
  IObjFactory* m_factory;
};

// An MCS job whose capabilities, point of work and joint poses a test
// chooses; it stands for the command's own MCS job object.
class PosesJob : public job::IJobObjMCS {
 public:
  std::uint32_t getPointOfWorkIndex() const override { return pointOfWork; }
  MotionResult getAdditionalJointPoses(const cmd::KinPose& acs, std::unique_ptr<cmd::PoseT[]>& out) override {
    seen = acs;
    if (posesResult != 0x170000u) return posesResult;
    out = std::make_unique<cmd::PoseT[]>(poses.size());
    for (std::size_t i = 0; i < poses.size(); ++i) out[i] = poses[i];
    return posesResult;
  }
  MotionResult getAllJointTrafoCapabilities(joint_trafo::CapabilityMap& caps) const override {
    if (capsResult != 0) return capsResult;
    caps[joint_trafo::KIN_CHAINS] = chains;
    caps[joint_trafo::JOINT_POSES_PER_CHAIN] = perChain;
    return 0;
  }
  std::uint32_t pointOfWork = 0;
  std::uint64_t chains = 1;
  std::uint64_t perChain = 2;
  MotionResult capsResult = 0;
  MotionResult posesResult = 0x170000u;
  std::vector<cmd::PoseT> poses;
  cmd::KinPose seen;
};

class KinDataE2E : public KinKernelFixture {
 protected:
  // As the kernel's boot does: the kinematics' eternal options (among them
  // the machine coordinate system) before it runs, so that its commands
  // carry the transformation jobs.
  void fpSetUp() override {
    KinKernelFixture::fpSetUp();
    if (HasFatalFailure()) return;
    IGenericCmdOptionFactory* f = nullptr;
    ASSERT_EQ(CmdFactories::getInstance().createGenericCmdOptionFactory(
                  env.factory(), [](const CmdTypeID&, const std::string&, bool) { return STS_OK; }, f),
              STS_OK);
    options.reset(f);
    ASSERT_EQ(options->registerCoreCmdOpt(), STS_OK);
    ASSERT_EQ(kin->getCmdOptHandler()->init(options.get(), kin), STS_OK);
    ASSERT_EQ(kin->prepareForRunning(), OK);
    ASSERT_EQ(data.init(&system), DATA_OK);
  }
  void fpTearDown() override {
    MotionData::setGetterForIJobObjMCS({});
    KinKernelFixture::fpTearDown();
  }
  // The kinematics' Cartesian units in inch, its axes in mm.
  void configureAxis(ObjAxs* a, int) override {
    ASSERT_TRUE(a->getAxsCfg()->getUnitCfg()->setUnit(UnitValueType::POSITION, UNIT_MM));
  }
  void configureKin() override {
    auto units = kin->getKinCfg()->getKinUnitCfg()->getKinCfg();
    for (int i = 0; i < 3; ++i) units[i] = UNIT_IN;
    ASSERT_TRUE(kin->getKinCfg()->getKinUnitCfg()->setKinCfg(units));
  }
  // A slow line in PCS, running after some cycles.
  std::uint64_t startLine(double x, double y, double z) {
    KinCmdMoveDataT r;
    for (double& v : r.targetPos) v = 0.0;
    r.targetPos[0] = x;
    r.targetPos[1] = y;
    r.targetPos[2] = z;
    r.cos = static_cast<::motion::core::cmd::kin::CmdTargetCOS>(static_cast<std::int32_t>(CmdTargetCOS::PCS));
    r.lim = DynamicLimitsT{0.01, 1.0, 1.0, 10.0, 10.0, 0, 0};
    const KinCmdMoveDatum datum(r);
    const std::uint64_t id = addKin(KinCmdType::MOVE_ABS, &datum);
    for (int i = 0; i < 20; ++i) kinCycle();
    return id;
  }
  MotionDataIfKinT* k() { return motion::core::test_access::motionDataIf(data)->kin; }
  void* h() { return motion::core::test_access::motionDataIf(data)->handle; }

  std::unique_ptr<IGenericCmdOptionFactory> options;
  FixtureSystem system{&mgr, &global, env.factory()};
  motion::core::MotionSys data;
};

using PosFn = MotionResult (*)(void*, const char*, double*, std::int32_t);
using TrafoFn = MotionResult (*)(void*, const char*, double*, std::int32_t, std::int32_t);
using JobDataFn = MotionResult (*)(void*, const char*, const char*, const char*, std::uint32_t, double*);

// The actual position runs through the command's forward list: in every
// system of the chain it is the axes' actual position (the Cartesian
// fall-back), X, Y and Z in the kinematics' inch, the axes in their mm.
TEST_F(KinDataE2E, TheActualPositionComesThroughTheRunningCommandsTransformation) {
  powerAndEnable();
  const std::uint64_t id = startLine(0.02, 0.01, -0.01);
  ASSERT_NE(kin->getCmdState(id), CmdState::DONE);
  const std::array<double, 16> actual = kin->getData()->getActualPos();
  ASSERT_GT(std::fabs(actual[0]), 1e-7) << "the line is under way";
  const PosFn act = reinterpret_cast<PosFn>(k()->getKinActPos);
  struct Case {
    const char* what;
    std::int32_t cos;
    double scale;  // user unit per SI unit of X, Y, Z
  };
  const double inch = 1.0 / 0.0254;
  const Case cases[] = {{"PCS", 1, inch}, {"WCS", 2, inch}, {"MCS", 3, inch}, {"ACS", 4, 1000.0}};
  for (const Case& c : cases) {
    std::array<double, 16> pos;
    pos.fill(-7.0);
    ASSERT_EQ(act(h(), "kin1", pos.data(), c.cos), DATA_OK) << c.what << " " << kin->getDiagnosis()->getDescription();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(pos[i], actual[i] * c.scale, 1e-9) << c.what << " " << i;
  }
  std::array<double, 16> si;
  ASSERT_EQ(data.getKinActPos("kin1", si.data(), static_cast<motion::core::cmd::kin::CmdTargetCOS>(1), true, false), DATA_OK);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(si[i], actual[i], 1e-12) << "SI asked for";
}

// A caller's position from PCS to ACS runs the backward list, from ACS to
// PCS the forward one; with the fall-back both keep the point, each in the
// units of its own system.
TEST_F(KinDataE2E, ACoordinateTransformRunsTheCommandsListsInBothDirections) {
  powerAndEnable();
  startLine(0.02, 0.0, 0.0);
  const TrafoFn trafo = reinterpret_cast<TrafoFn>(k()->kinCoordTransform);
  struct Case {
    const char* what;
    std::int32_t from;
    std::int32_t to;
    std::array<double, 3> in;
    std::array<double, 3> out;
  };
  const Case cases[] = {
      {"PCS inch to ACS mm", 1, 4, {10.0, -5.0, 2.5}, {254.0, -127.0, 63.5}},
      {"ACS mm to PCS inch", 4, 1, {254.0, -127.0, 63.5}, {10.0, -5.0, 2.5}},
      {"PCS to itself", 1, 1, {1.5, 2.0, -3.0}, {1.5, 2.0, -3.0}},
  };
  for (const Case& c : cases) {
    std::array<double, 16> pos{};
    for (int i = 0; i < 3; ++i) pos[i] = c.in[i];
    ASSERT_EQ(trafo(h(), "kin1", pos.data(), c.from, c.to), DATA_OK) << c.what;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(pos[i], c.out[i], 1e-9) << c.what << " " << i;
  }
  std::array<double, 16> bad{};
  bad[1] = std::nan("");
  const std::array<double, 16> kept = bad;
  EXPECT_EQ(trafo(h(), "kin1", bad.data(), 1, 4), 0xF010000Cu);
  EXPECT_EQ(std::memcmp(bad.data(), kept.data(), sizeof bad), 0) << "nothing written";
}

// The kinematics' position as the geometry jobs left it in a section of the
// running command; the section after the axis transformation reads in the
// axes' units.
TEST_F(KinDataE2E, JobDataReadsTheRunningCommandsKinematicsPosition) {
  powerAndEnable();
  startLine(0.02, 0.0, 0.0);
  const JobDataFn read = reinterpret_cast<JobDataFn>(k()->getKinematicJobData);
  std::array<double, 16> out;
  out.fill(-1.0);
  const MotionResult r = read(h(), "kin1", "GEOMETRY_ACS_READY", "KinematicsPos", 16, out.data());
  ASSERT_EQ(r, DATA_OK) << kin->getDiagnosis()->getDescription();
  const std::array<double, 16> ipo = kin->getData()->getIpoPos();
  ASSERT_GT(ipo[0], 1e-7) << "the line is under way";
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], ipo[i] * 1000.0, 1e-9) << "in the axes' mm: " << i;
  out.fill(-1.0);
  EXPECT_EQ(read(h(), "kin1", "GEOMETRY_ACS_READY", "NoSuchData", 16, out.data()), DATA_OK);
  EXPECT_EQ(out[0], -1.0) << "another name reads nothing";
  EXPECT_EQ(read(h(), "kin1", "NO_SUCH_SECTION", "KinematicsPos", 16, out.data()), 0xF0100004u);
  EXPECT_EQ(read(h(), "kin1", "GEOMETRY_PATH_PCS", "KinematicsPos", 16, out.data()), 0xF0100004u)
      << "before GEOMETRY_PCS_READY the pose is not complete";
  std::array<double, 20> wide;
  wide.fill(-1.0);
  ASSERT_EQ(read(h(), "kin1", "GEOMETRY_ACS_READY", "KinematicsPos", 20, wide.data()), DATA_OK);
  EXPECT_NE(wide[0], -1.0);
  for (std::size_t i = 16; i < wide.size(); ++i) EXPECT_EQ(wide[i], -1.0) << "at most 16 values: " << i;
  // A caller that asks for values without giving room is refused, not written through.
  EXPECT_EQ(read(h(), "kin1", "GEOMETRY_ACS_READY", "KinematicsPos", 4, nullptr), 0xF010000Cu);
}

}  // namespace

namespace {

// The joint poses through the data table's slot: the running command's MCS
// job is seen through the process' getter as a job whose answers each case
// chooses.
class KinJointPosesE2E : public KinDataE2E {
 protected:
  void fpSetUp() override {
    KinDataE2E::fpSetUp();
    if (HasFatalFailure()) return;
    MotionData::setGetterForIJobObjMCS([this](job::IJobObject* o) -> job::IJobObjMCS* {
      seenObject = o;
      return &fake;
    });
    // Quarter turn about z, 1 inch along x; half a turn about x, 2 inch along y.
    cmd::PoseT a;
    a.pos = Eigen::Vector3d(0.0254, 0.0, 0.0);
    a.ori = Eigen::Quaterniond(Eigen::AngleAxisd(M_PI / 2, Eigen::Vector3d::UnitZ()));
    cmd::PoseT b;
    b.pos = Eigen::Vector3d(0.0, 0.0508, 0.0);
    fake.poses = {a, b};
  }
  MovDataJointPosesFn fn() { return reinterpret_cast<MovDataJointPosesFn>(k()->kinJointPoses); }
  PosesJob fake;
  job::IJobObject* seenObject = nullptr;
};

TEST_F(KinJointPosesE2E, PosesOfTheRunningCommandsJobInTheKinematicsUnits) {
  powerAndEnable();
  ASSERT_NE(fn(), nullptr) << "the slot is filled";
  std::array<double, 16> pos{};
  MovPoseExtern* poses = nullptr;
  std::uint32_t count = 99;
  std::uint32_t dims[6] = {7, 7, 7, 7, 7, 7};
  // The resting command carries the base MCS job as well.
  EXPECT_EQ(fn()(h(), "kin1", pos.data(), 0, &poses, &count, dims, 0), 0x100000u) << "resting command";
  delete[] poses;
  poses = nullptr;
  count = 99;
  seenObject = nullptr;

  startLine(0.02, 0.0, 0.0);
  const std::array<double, 16> ipo = kin->getData()->getIpoPos();
  ASSERT_GT(ipo[0], 1e-7);
  ASSERT_EQ(fn()(h(), "kin1", pos.data(), 0, &poses, &count, dims, 0), 0x100000u);
  std::unique_ptr<MovPoseExtern[]> owned(poses);
  ASSERT_NE(poses, nullptr) << "allocated for the caller";
  EXPECT_NE(seenObject, nullptr) << "the command's own MCS job was asked";
  EXPECT_EQ(count, 2u);
  const std::uint32_t expectedDims[6] = {1, 2, 0, 0, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(dims[i], expectedDims[i]) << i;
  EXPECT_NEAR(poses[0].x, 1.0, 1e-12);
  EXPECT_NEAR(poses[0].y, 0.0, 1e-12);
  EXPECT_NEAR(poses[0].c, 90.0, 1e-9) << "the angles in the kinematics' degrees";
  EXPECT_NEAR(poses[1].y, 2.0, 1e-12);
  EXPECT_NEAR(poses[1].a, 0.0, 1e-12);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(fake.seen.addAxes[i], ipo[i], 1e-15) << "the job sees the interpolated axes in SI";
    EXPECT_NEAR(pos[i], ipo[i] * 1000.0, 1e-9) << "the caller gets them in the axes' mm";
  }

  // The caller's own array: one entry too small is refused untouched; the
  // exact size takes the poses.
  MovPoseExtern mine[2] = {};
  mine[0].x = -1.0;
  MovPoseExtern* given = mine;
  std::uint32_t capacity = 1;
  pos.fill(-3.0);
  EXPECT_EQ(fn()(h(), "kin1", pos.data(), 0, &given, &capacity, dims, 0), 0xF0100006u);
  EXPECT_EQ(mine[0].x, -1.0) << "nothing written";
  EXPECT_NEAR(pos[0], ipo[0] * 1000.0, 1e-9) << "the axis position used, in the axes' mm";
  EXPECT_EQ(capacity, 1u);
  EXPECT_EQ(given, mine);
  capacity = 2;
  ASSERT_EQ(fn()(h(), "kin1", pos.data(), 0, &given, &capacity, dims, 0), 0x100000u);
  EXPECT_EQ(given, mine) << "no allocation";
  EXPECT_NEAR(mine[0].x, 1.0, 1e-12);
  EXPECT_NEAR(mine[1].y, 2.0, 1e-12);

  // The caller's axis position, in the axes' mm or SI.
  pos.fill(0.0);
  pos[0] = 5.0;
  ASSERT_EQ(fn()(h(), "kin1", pos.data(), 2, &given, &capacity, dims, 0), 0x100000u);
  EXPECT_NEAR(fake.seen.addAxes[0], 0.005, 1e-15);
  EXPECT_NEAR(pos[0], 5.0, 1e-12) << "handed back as given";
  pos.fill(0.0);
  pos[0] = 5.0;
  ASSERT_EQ(fn()(h(), "kin1", pos.data(), 2, &given, &capacity, dims, 1), 0x100000u);
  EXPECT_NEAR(fake.seen.addAxes[0], 5.0, 1e-15) << "SI as it is";
  EXPECT_NEAR(pos[0], 5000.0, 1e-9) << "handed back in the axes' mm also when given in SI";
}

// Each refusal leaves the caller's pose array, count and dimensions as they
// were; the axis position stays as given when the refusal comes before it
// was taken.
TEST_F(KinJointPosesE2E, RefusalsOfTheJobAndTheCallerWriteNothing) {
  powerAndEnable();
  startLine(0.02, 0.0, 0.0);
  struct Case {
    const char* what;
    const char* name;
    std::int32_t acsInput;
    std::function<void(PosesJob&)> setUp;
    MotionResult result;
    double given = -3.0;  // the caller's axis values
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"unknown kinematics", "nobody", 0, {}, 0xF0100004u},
      {"an axis", "ax1", 0, {}, 0xF0100004u},
      {"acs input type", "kin1", 3, {}, 0xF010000Cu},
      {"negative acs input type", "kin1", -1, {}, 0xF010000Cu},
      {"no capabilities", "kin1", 0, [](PosesJob& j) { j.capsResult = 0xF000000Cu; }, 0xF0100015u},
      {"no poses for point of work 0", "kin1", 0, [](PosesJob& j) { j.chains = 0; }, 0xF0100004u},
      {"point of work 3", "kin1", 0, [](PosesJob& j) { j.pointOfWork = 3; }, 0xF0100004u},
      {"counts beyond any chain", "kin1", 0, [](PosesJob& j) { j.chains = 1ull << 40; }, 0xF0100001u},
      {"only point of work 1", "kin1", 0, [](PosesJob& j) { j.pointOfWork = 1; }, 0xF0100004u},
      {"transformation 0xF0170002", "kin1", 0, [](PosesJob& j) { j.posesResult = 0xF0170002u; }, 0xF0100016u},
      {"transformation 0xF0170004", "kin1", 0, [](PosesJob& j) { j.posesResult = 0xF0170004u; }, 0xF0100017u},
      {"transformation 0xF0170022", "kin1", 0, [](PosesJob& j) { j.posesResult = 0xF0170022u; }, 0xF0100018u},
      {"transformation other", "kin1", 0, [](PosesJob& j) { j.posesResult = 0xF0170009u; }, 0xF0100001u},
      // The caller's own axis values must be numbers.
      {"caller's values not a number", "kin1", 2, {}, 0xF0100019u, nan},
      {"caller's values infinite", "kin1", 2, {}, 0xF0100019u, std::numeric_limits<double>::infinity()},
  };
  for (const Case& c : cases) {
    PosesJob fresh;
    fresh.poses = fake.poses;
    fake = fresh;
    if (c.setUp) c.setUp(fake);
    std::array<double, 16> pos;
    pos.fill(-3.0);
    pos[4] = c.given;
    MovPoseExtern* poses = nullptr;
    std::uint32_t count = 5;
    std::uint32_t dims[6] = {7, 7, 7, 7, 7, 7};
    EXPECT_EQ(fn()(h(), c.name, pos.data(), c.acsInput, &poses, &count, dims, 0), c.result) << c.what;
    EXPECT_EQ(poses, nullptr) << c.what;
    EXPECT_EQ(count, 5u) << c.what;
    for (std::uint32_t d : dims) EXPECT_EQ(d, 7u) << c.what;
    // An interpolated position taken from the kinematics is in pos already.
    if (std::string(c.name) == "kin1" && c.acsInput == 0) continue;
    for (std::size_t i = 0; i < pos.size(); ++i) {
      if (i == 4 && std::isnan(c.given)) {
        EXPECT_TRUE(std::isnan(pos[i])) << c.what;
      } else {
        EXPECT_EQ(pos[i], i == 4 ? c.given : -3.0) << c.what;
      }
    }
  }
  std::array<double, 16> pos{};
  std::uint32_t count = 0;
  std::uint32_t dims[6] = {};
  MovPoseExtern* poses = nullptr;
  EXPECT_EQ(fn()(h(), "kin1", pos.data(), 0, nullptr, &count, dims, 0), 0xF010000Cu) << "no place for the array";
  EXPECT_EQ(fn()(h(), "kin1", pos.data(), 0, &poses, nullptr, dims, 0), 0xF010000Cu);
  EXPECT_EQ(fn()(h(), "kin1", nullptr, 0, &poses, &count, dims, 0), 0xF010000Cu);
  EXPECT_EQ(fn()(h(), "kin1", pos.data(), 0, &poses, &count, nullptr, 0), 0xF010000Cu);
  EXPECT_EQ(fn()(nullptr, "kin1", pos.data(), 0, &poses, &count, dims, 0), 0xF0100001u);
}

// The process' getter is replaced while a reader asks for joint poses: the
// reader takes the getter whole, the old one or the new one, never a half
// written one (a thread sanitizer run shows the race a plain copy has).
TEST_F(KinJointPosesE2E, TheGetterIsReplacedWhileAReaderAsksForPoses) {
  powerAndEnable();
  startLine(0.02, 0.0, 0.0);
  std::atomic<bool> written{false};
  PosesJob* const mcsJob = &fake;
  std::thread writer([&written, mcsJob] {
    for (int i = 0; i < 2000; ++i) {
      // State large enough that the function object keeps it on the heap.
      std::array<double, 8> ballast{};
      ballast[0] = i;
      MotionData::setGetterForIJobObjMCS([mcsJob, ballast](job::IJobObject*) -> job::IJobObjMCS* {
        return ballast[7] == 0.0 ? mcsJob : nullptr;
      });
    }
    written = true;
  });
  int failed = 0;
  int reads = 0;
  while (!written.load() || reads == 0) {
    std::array<double, 16> pos{};
    MovPoseExtern mine[2] = {};
    MovPoseExtern* given = mine;
    std::uint32_t capacity = 2;
    std::uint32_t dims[6] = {};
    if (fn()(h(), "kin1", pos.data(), 0, &given, &capacity, dims, 0) != 0x100000u || capacity != 2u) ++failed;
    ++reads;
  }
  writer.join();
  EXPECT_EQ(failed, 0) << "of " << reads << " reads";
}

// Without a getter of its own the process sees the command's MCS job as the
// job library's: the Cartesian fall-back has no transformation to ask.
TEST_F(KinDataE2E, TheDefaultGetterSeesTheLibrarysMcsJob) {
  powerAndEnable();
  startLine(0.02, 0.0, 0.0);
  std::array<double, 16> pos{};
  MovPoseExtern* poses = nullptr;
  std::uint32_t count = 0;
  std::uint32_t dims[6] = {};
  const auto fn = reinterpret_cast<MovDataJointPosesFn>(k()->kinJointPoses);
  const MotionResult r = fn(h(), "kin1", pos.data(), 0, &poses, &count, dims, 0);
  std::unique_ptr<MovPoseExtern[]> owned(poses);
  EXPECT_EQ(r, 0xF0100015u);
}

}  // namespace
