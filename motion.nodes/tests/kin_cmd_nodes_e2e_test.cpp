// A kernel kinematics with three real axes over the simulated drive, driven
// only through the command nodes: the axes join the kinematics, the group
// is enabled, lines by targets and by meaning pairs, a contour, an
// interrupt and a continue, a jog ended by an abort, the group disabled and
// the axes taken out again; every result is read back through the
// kinematics' state nodes.

#include <cstdio>
#include "../../mov.kernel/tests/motion_data_access.h"
#include <limits>
#include <thread>
#include <chrono>
#include <algorithm>
#include <cmath>
#include <vector>

#include "diagnosis_generated.h"
#include "axsCfgKinProperties_generated.h"
#include "axsCmdAddToKinData_generated.h"
#include "cmdOptNoParam_generated.h"
#include "kinCmd2dCircleData_generated.h"
#include "kinCmdAbortData_generated.h"
#include "kinCmdContourData_generated.h"
#include "kinCmdJogData_generated.h"
#include "kinCmdMoveData_generated.h"
#include "kinCmdMoveDirectData_generated.h"
#include "kinCmdMoveExData_generated.h"
#include "kinCmdOptBlendData_generated.h"
#include "kinCmdOptMCSData_generated.h"
#include "kinCmdOptPCSData_generated.h"
#include "kinCmdPathSmoothData_generated.h"
#include "kinStateJointPoses_generated.h"
#include "sysCfgPcsSet_generated.h"
#include "kinPosValues_generated.h"
#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/bundle_if/motion_cmd.h"
#include "motion/core/bundle_if/motion_data.h"
#include "motion/core/system/motion_sys.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/obj_unit_cfg.h"
#include "motion/core/cfg/sys_cfg.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/obj_kin.h"
#include "motion/core/system/kernel_objects.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "nodes_fixture.h"
#include "kin_axis_seam.h"

namespace motion::core {
// Whether the master still has slaves to take up, read without taking the
// flag away from the cycle.
struct MasterTestAccess {
  static bool newSlavesPending(const ObjMaster& master) { return master.m_newSlaves.load(std::memory_order_acquire); }
};
}  // namespace motion::core

namespace nodes_test {
namespace {

namespace fbt = motion::core::fbtypes;
namespace bi = motion::core::bundle_if;
constexpr std::uint32_t DONE = 4;  // cmd::CmdState

const dl::Diagnosis* diagnosis(const dl::Variant& value) {
  if (value.getType() != dl::VariantType::FLATBUFFERS) return nullptr;
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
  if (!verifier.VerifyBuffer<dl::Diagnosis>(nullptr)) return nullptr;
  return flatbuffers::GetRoot<dl::Diagnosis>(value.getData());
}
std::string text(const dl::Variant& value) {
  const auto* d = diagnosis(value);
  return d != nullptr && d->dynamicDescription() != nullptr ? d->dynamicDescription()->str() : "?";
}
template <typename Build>
dl::Variant table(Build&& build) {
  flatbuffers::FlatBufferBuilder fbb;
  build(fbb);
  dl::Variant v;
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return v;
}
dl::Variant str(const char* s) {
  dl::Variant v;
  v.setValue(s);
  return v;
}
// A line to x, y, z (mm) in the named coordinate system at vel mm/s.
dl::Variant moveAbs(double x, double y, double z, const char* cos, double vel) {
  return table([&](auto& fbb) {
    std::vector<double> pos(16, 0.0);
    pos[0] = x;
    pos[1] = y;
    pos[2] = z;
    const auto p = fbb.CreateVector(pos);
    const auto c = fbb.CreateString(cos);
    const auto l = fbt::CreateDynamicLimits(fbb, vel, 2000.0, 2000.0, 0.0, 0.0);
    fbb.Finish(fbt::CreateKinCmdMoveData(fbb, p, c, l, true));
  });
}

class KinNodesKernelTest : public NodesTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    // The kernel's own axes and kinematics, with the boot step that readies
    // them for running; each axis on a simulated drive.
    motion::core::testing::setObjCreator(kernel->motionSys, kinaxis::kernelObjectsOnDrives());

    auto& jobs = motion::jobs::ExtDepMgr::getInstance();
    jobs.setObjFactory(kernel->system.getObjFactory());
    jobs.setObjectManager(kernel->system.getObjectManager());
    motion::commands::ExtDepMgr::getInstance().setObjectManager(kernel->system.getObjectManager());
    motion::commands::ExtDepMgr::getInstance().setPcs(kernel->system.getCfg()->getPcsInterface());
    ASSERT_EQ(motionCmd.init(&kernel->system), bi::CMD_OK);
    pn::ExtDepMgr::getInstance()->setMotionCmdIF(motionCmd.getMotionCmdIf());
    ASSERT_EQ(motionData.init(&kernel->system), 0x100000u);
    pn::ExtDepMgr::getInstance()->setMotionDataIF(motion::core::test_access::motionDataIf(motionData));
    for (const char* name : {"X1", "Y1", "Z1"}) ASSERT_EQ(kernel->motionSys.createAxis(name), 0x100000u) << name;
    ASSERT_EQ(kernel->motionSys.createKinematic("K1"), 0x100000u);
    const char* axes[] = {"X1", "Y1", "Z1"};
    for (std::uint32_t i = 0; i < 3; ++i) {
      ASSERT_EQ(kernel->motionSys.cfgKinematicAxis("K1", axes[i], i, 1), 0x100000u);
    }
    // Millimetres on the path, with room in the path limits (SI) for the
    // moves below.
    cfg::IKinCfg* kc = kernel->motionSys.getMotionObject("K1")->toIObjKin()->getKinCfg();
    ASSERT_TRUE(kc->getUnitCfg()->setUnit(UnitValueType::POSITION, UNIT_MM));
    ASSERT_TRUE(kc->getUnitCfg()->setUnit(UnitValueType::VELOCITY, UNIT_MM_PER_S));
    ASSERT_TRUE(kc->getUnitCfg()->setUnit(UnitValueType::ACCELERATION, UNIT_MM_PER_S2));
    ASSERT_TRUE(kc->getUnitCfg()->setUnit(UnitValueType::JERK, UNIT_MM_PER_S3));
    for (unsigned i = 0; i < 3; ++i) ASSERT_TRUE(kc->getKinUnitCfg()->setPosUnit(i, UNIT_MM)) << i;
    ASSERT_TRUE(kc->setPathLimVel(1.0));
    ASSERT_TRUE(kc->setPathLimAcc(10.0));
    ASSERT_TRUE(kc->setPathLimDec(10.0));
    ASSERT_TRUE(startProvider());
    if (GetParam() == "ipc") {
      ASSERT_TRUE(useIpcClient());
    }
  }
  void TearDown() override {
    NodesTest::TearDown();
    pn::ExtDepMgr::getInstance()->setMotionDataIF(nullptr);
    motion::commands::ExtDepMgr::getInstance().setPcs(nullptr);
    motion::jobs::ExtDepMgr::getInstance().setObjFactory(nullptr);
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(nullptr);
    motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
    kinaxis::releaseAll();
  }
  bool waitState(const char* state) {
    for (int i = 0; i < 600; ++i) {
      if (std::string(kernel->motionSys.getMotionState()) == state) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  template <typename Pred>
  bool stepUntil(Pred&& pred, int cycles = 10000) {
    for (int i = 0; i < cycles; ++i) {
      if (pred()) return true;
      if (kernel->system.getPreparation() != nullptr) kernel->system.getPreparation()->wakeup();
      kernel->motionSys.triggerHighPrioPreparation();
      kernel->motionSys.triggerExecution();
      std::this_thread::sleep_for(50us);
    }
    return pred();
  }
  std::uint64_t idOf(const Answer& a) {
    EXPECT_EQ(a.result, dl::DlResult(dl::DL_OK)) << text(a.value);
    EXPECT_EQ(a.value.getType(), dl::VariantType::UINT64);
    return a.value.getType() == dl::VariantType::UINT64 ? a.value.getUint64() : 0;
  }
  std::string kinCmdState(std::uint64_t id, const std::string& kin = "K1") {
    const Answer a = read("motion/kin/" + kin + "/state/cmd-state/" + std::to_string(id));
    if (a.result != dl::DlResult(dl::DL_OK) || a.value.getType() != dl::VariantType::STRING) return "?";
    return a.value.getString();
  }
  // Reading a node each cycle would dominate the run: every tenth.
  bool kinDone(std::uint64_t id, const std::string& kin = "K1") {
    return stepUntil([&, n = 0]() mutable { return ++n % 10 == 0 && kinCmdState(id, kin) == "DONE"; }, 20000);
  }
  // The interpolated position as the node answers it, in millimetres.
  std::vector<double> pos(const std::string& last, const std::string& kin = "K1", const char* unit = "mm") {
    const Answer a = read("motion/kin/" + kin + "/state/values/ipo/pos" + last);
    EXPECT_EQ(a.result, dl::DlResult(dl::DL_OK)) << last << ": " << text(a.value);
    if (a.value.getType() != dl::VariantType::FLATBUFFERS) return {};
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(a.value.getData()), a.value.getSize());
    if (!verifier.VerifyBuffer<fbt::KinPosValues>(nullptr)) return {};
    const auto* t = flatbuffers::GetRoot<fbt::KinPosValues>(a.value.getData());
    if (t->pos() == nullptr || t->units() == nullptr || t->units()->size() < 3) return {};
    for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(t->units()->Get(i)->str(), unit) << last << " " << i;
    return std::vector<double>(t->pos()->begin(), t->pos()->end());
  }
  void expectAt(const std::string& last, double x, double y, double z) {
    const std::vector<double> p = pos(last);
    ASSERT_GE(p.size(), 3u) << last;
    EXPECT_NEAR(p[0], x, 1e-6) << last;
    EXPECT_NEAR(p[1], y, 1e-6) << last;
    EXPECT_NEAR(p[2], z, 1e-6) << last;
  }

  // The kinematics' last diagnosis, for failure messages.
  std::string kinDiag(const char* name = "K1") {
    IObj* kin = kernel->motionSys.getMotionObject(name);
    return kin != nullptr && kin->getDiagnosis() != nullptr ? kin->getDiagnosis()->getDescription() : "?";
  }

  // Running, the three axes powered and in the kinematics, the group
  // enabled; enabledBy is the group-ena command's id.
  void bringUp(const char* kinName = "K1", std::vector<const char*> axisNames = {"X1", "Y1", "Z1"}) {
    ASSERT_EQ(create("motion/cmd/opstate", str("Booting")).result, dl::DlResult(dl::DL_OK));
    ASSERT_TRUE(waitState("Running"));

    dl::Variant on;
    on.setValue(true);
    for (const char* name : axisNames) {
      SCOPED_TRACE(name);
      IObj* axis = kernel->motionSys.getMotionObject(name);
      ASSERT_NE(axis, nullptr);
      const std::uint64_t power = idOf(create(std::string("motion/axs/") + name + "/cmd/power", on));
      ASSERT_TRUE(stepUntil([&] { return kinaxis::cmdState(axis, power) == DONE; }))
          << kinaxis::cmdState(axis, power);
      const std::uint64_t add = idOf(create(std::string("motion/axs/") + name + "/cmd/add-to-kin", table([&](auto& fbb) {
                                              const auto k = fbb.CreateString(kinName);
                                              fbb.Finish(fbt::CreateAxsCmdAddToKinData(fbb, k, false));
                                            })));
      ASSERT_TRUE(stepUntil([&] { return kinaxis::cmdState(axis, add) == DONE; })) << kinaxis::cmdState(axis, add);
    }
    // The kinematics takes its new axes in one of its next cycles, restarting
    // from its dummy command, and refuses commands until then: wait for that,
    // not for a count of cycles, which a loaded machine can outrun.
    auto* kin = dynamic_cast<motion::core::ObjKin*>(kernel->motionSys.getMotionObject(kinName));
    ASSERT_NE(kin, nullptr) << kinName;
    ASSERT_TRUE(stepUntil([&] { return !motion::core::MasterTestAccess::newSlavesPending(*static_cast<ObjMaster*>(kin->getMaster())); })) << kinDiag(kinName);
    enabledBy = idOf(create(std::string("motion/kin/") + kinName + "/cmd/group-ena", dl::Variant()));
    ASSERT_TRUE(kinDone(enabledBy, kinName)) << kinDiag(kinName) << ": " << kinCmdState(enabledBy, kinName);
  }
  std::uint64_t enabledBy = 0;

  bi::MotionCmd motionCmd;
  motion::core::MotionSys motionData;
};

TEST_P(KinNodesKernelTest, MoveACartesianKinematicsOnlyThroughCommandNodes) {
  bringUp();
  if (HasFatalFailure()) return;
  const std::uint64_t ena = enabledBy;

  // A line in world coordinates.
  const std::uint64_t line = idOf(create("motion/kin/K1/cmd/move-abs", moveAbs(20.0, 10.0, 5.0, "WCS", 500.0)));
  EXPECT_GT(line, ena);
  ASSERT_TRUE(kinDone(line)) << kinDiag() << ": " << kinCmdState(line);
  expectAt("", 20.0, 10.0, 5.0);
  expectAt("/wcs", 20.0, 10.0, 5.0);

  // A move by meaning pairs: X and Y given, Z keeps its place.
  const std::uint64_t pairs = idOf(create("motion/kin/K1/cmd/move-ex", table([](auto& fbb) {
    const auto px = fbt::CreateKinPosePair(fbb, 30.0, fbt::CreateKinPoseMeaning(fbb, fbt::Meaning_X));
    const auto py = fbt::CreateKinPosePair(fbb, 20.0, fbt::CreateKinPoseMeaning(fbb, fbt::Meaning_Y));
    const auto p = fbb.CreateVector(std::vector{px, py});
    const auto l = fbt::CreateDynamicLimits(fbb, 500.0, 2000.0, 2000.0, 0.0, 0.0);
    fbb.Finish(fbt::CreateKinCmdMoveExData(fbb, p, fbt::CoordSys_WCS, l, true));
  })));
  ASSERT_TRUE(kinDone(pairs)) << kinDiag() << ": " << kinCmdState(pairs);
  expectAt("/wcs", 30.0, 20.0, 5.0);

  // A pair's attribute travels with it: X by 5 from where it stands.
  const std::uint64_t incr = idOf(create("motion/kin/K1/cmd/move-ex", table([](auto& fbb) {
    const auto px = fbt::CreateKinPosePair(
        fbb, 5.0, fbt::CreateKinPoseMeaning(fbb, fbt::Meaning_X, fbt::AddAttributes_INCR_VALUE));
    const auto p = fbb.CreateVector(std::vector{px});
    const auto l = fbt::CreateDynamicLimits(fbb, 500.0, 2000.0, 2000.0, 0.0, 0.0);
    fbb.Finish(fbt::CreateKinCmdMoveExData(fbb, p, fbt::CoordSys_WCS, l, true));
  })));
  ASSERT_TRUE(kinDone(incr)) << kinDiag() << ": " << kinCmdState(incr);
  expectAt("/wcs", 35.0, 20.0, 5.0);

  // Two lines in a contour: it ends on the last target.
  auto contour = [&](bool start) {
    return create("motion/kin/K1/cmd/contour",
                  table([&](auto& fbb) { fbb.Finish(fbt::CreateKinCmdContourData(fbb, start, 0)); }));
  };
  idOf(contour(true));
  idOf(create("motion/kin/K1/cmd/move-abs", moveAbs(40.0, 20.0, 5.0, "WCS", 200.0)));
  const std::uint64_t last = idOf(create("motion/kin/K1/cmd/move-abs", moveAbs(40.0, 30.0, 5.0, "WCS", 200.0)));
  idOf(contour(false));
  ASSERT_TRUE(kinDone(last)) << kinDiag() << ": " << kinCmdState(last);
  expectAt("/wcs", 40.0, 30.0, 5.0);
  const std::uint64_t again = idOf(create("motion/kin/K1/cmd/move-abs", moveAbs(30.0, 20.0, 5.0, "WCS", 200.0)));
  ASSERT_TRUE(kinDone(again)) << kinDiag() << ": " << kinCmdState(again);

  // Interrupted on the way, the kinematics holds; continued, the line ends
  // on its target.
  const std::uint64_t longLine = idOf(create("motion/kin/K1/cmd/move-abs", moveAbs(100.0, 10.0, 5.0, "WCS", 100.0)));
  ASSERT_TRUE(stepUntil([&, n = 0]() mutable {
    if (++n % 10 != 0) return false;
    const std::vector<double> p = pos("/wcs");
    return !p.empty() && p[0] > 40.0;
  }));
  idOf(create("motion/kin/K1/cmd/interrupt", table([](auto& fbb) {
    fbb.Finish(fbt::CreateKinCmdAbortData(fbb, std::int8_t{0}));
  })));
  std::vector<double> held;
  ASSERT_TRUE(stepUntil([&, n = 0]() mutable {
    if (++n % 20 != 0) return false;
    const std::vector<double> p = pos("/wcs");
    const bool still = !held.empty() && !p.empty() && p[0] == held[0];
    held = p;
    return still;
  }));
  ASSERT_FALSE(held.empty());
  EXPECT_GT(held[0], 40.0);
  EXPECT_LT(held[0], 100.0) << "stopped before the target";
  EXPECT_NE(kinCmdState(longLine), "DONE");
  idOf(create("motion/kin/K1/cmd/continue", dl::Variant()));
  ASSERT_TRUE(kinDone(longLine)) << kinDiag() << ": " << kinCmdState(longLine);
  expectAt("/wcs", 100.0, 10.0, 5.0);

  // Jogging along X in world coordinates until an abort brakes it.
  const std::uint64_t jog = idOf(create("motion/kin/K1/cmd/jog-cont", table([](auto& fbb) {
    std::vector<double> dir(16, 0.0);
    dir[0] = 1.0;
    const auto d = fbb.CreateVector(dir);
    const auto c = fbb.CreateString("WCS");
    const auto l = fbt::CreateDynamicLimits(fbb, 50.0, 2000.0, 2000.0, 0.0, 0.0);
    fbb.Finish(fbt::CreateKinCmdJogData(fbb, d, c, 0.0, l));
  })));
  ASSERT_TRUE(stepUntil([&, n = 0]() mutable {
    if (++n % 10 != 0) return false;
    const std::vector<double> p = pos("/wcs");
    return !p.empty() && p[0] > 105.0;
  })) << kinDiag() << ": " << kinCmdState(jog);
  const std::uint64_t abort = idOf(create("motion/kin/K1/cmd/abort", table([](auto& fbb) {
    fbb.Finish(fbt::CreateKinCmdAbortData(fbb, std::int8_t{0}));
  })));
  ASSERT_TRUE(kinDone(abort)) << kinDiag() << ": " << kinCmdState(abort);
  EXPECT_EQ(kinCmdState(jog), "ABORTED");
  const std::vector<double> braked = pos("/wcs");
  ASSERT_FALSE(braked.empty());
  EXPECT_GT(braked[0], 105.0);
  EXPECT_NEAR(braked[1], 10.0, 1e-6) << "the jog kept to its direction";

  // Back to the line's end, where the axes are checked.
  const std::uint64_t back = idOf(create("motion/kin/K1/cmd/move-abs", moveAbs(100.0, 10.0, 5.0, "WCS", 100.0)));
  ASSERT_TRUE(kinDone(back)) << kinDiag() << ": " << kinCmdState(back);

  // The axes' own set-points follow the kinematics.
  for (const auto& [name, value] : {std::pair{"X1", 0.1}, std::pair{"Y1", 0.01}, std::pair{"Z1", 0.005}}) {
    EXPECT_NEAR(kernel->motionSys.getMotionObject(name)->toIObjAxs()->getData()->getIpoPos(), value, 1e-9) << name;
  }

  // Disabled, its axes taken out and powered off, the system goes back to
  // configuration.
  const std::uint64_t dis = idOf(create("motion/kin/K1/cmd/group-dis", dl::Variant()));
  ASSERT_TRUE(kinDone(dis)) << kinDiag() << ": " << kinCmdState(dis);
  dl::Variant off;
  off.setValue(false);
  for (const char* name : {"X1", "Y1", "Z1"}) {
    IObj* axis = kernel->motionSys.getMotionObject(name);
    const std::uint64_t rem = idOf(create(std::string("motion/axs/") + name + "/cmd/rem-frm-kin", dl::Variant()));
    ASSERT_TRUE(stepUntil([&] { return kinaxis::cmdState(axis, rem) == DONE; })) << name;
    const std::uint64_t power = idOf(create(std::string("motion/axs/") + name + "/cmd/power", off));
    ASSERT_TRUE(stepUntil([&] { return kinaxis::cmdState(axis, power) == DONE; })) << name;
  }
  const Answer config = create("motion/cmd/opstate", str("Configuration"));
  ASSERT_EQ(config.result, dl::DlResult(dl::DL_OK)) << text(config.value);
  EXPECT_TRUE(waitState("Configuration"));
}

// A permanent option with a set name, as the option nodes take it.
dl::Variant namedOption(const char* perm, const char* set) {
  return table([&](auto& fbb) {
    const auto p = fbb.CreateString(perm);
    const auto n = fbb.CreateString(set);
    fbb.Finish(fbt::CreateKinCmdOptPCSData(fbb, p, n));
  });
}

TEST_P(KinNodesKernelTest, CircleOptionsAndJointPosesThroughNodesOnAKernelKinematics) {
  // A product coordinate system of the system configuration: 10, 20, 0 mm
  // away from the world's origin, turned a quarter about Z.
  fbt::SysCfgPcsSetT set;
  set.name = "P1";
  set.offset_xyz = {10.0, 20.0, 0.0};
  set.offset_xyz_units = {"mm", "mm", "mm"};
  set.orientation = {90.0, 0.0, 0.0};
  set.orientation_units = {"deg", "deg", "deg"};
  flatbuffers::FlatBufferBuilder fbb;
  fbb.Finish(fbt::SysCfgPcsSet::Pack(fbb, &set));
  dl::Variant packed;
  packed.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  const Answer made = create("motion/cfg/coord-systems/pcs/sets", packed);
  ASSERT_EQ(made.result, dl::DlResult(dl::DL_OK)) << text(made.value);

  bringUp();
  if (HasFatalFailure()) return;

  // The joint poses of the running line: the node reaches the kernel's own
  // entry, which finds the line's MCS job; a kinematics without a joint
  // transformation has no capabilities to arrange poses by, and the kernel's
  // answer comes back as it is.
  const std::uint64_t toStart =
      idOf(create("motion/kin/K1/cmd/move-abs", moveAbs(20.0, 0.0, 5.0, "WCS", 200.0)));
  ASSERT_TRUE(stepUntil([&, n = 0]() mutable {
    if (++n % 10 != 0) return false;
    const std::vector<double> p = pos("/wcs");
    return !p.empty() && p[0] > 1.0;
  })) << kinDiag();
  for (std::uint8_t input : {0, 1}) {
    fbt::KinStateJointPosesT askFor;
    askFor.acsInputType = input;
    flatbuffers::FlatBufferBuilder b;
    b.Finish(fbt::KinStateJointPoses::Pack(b, &askFor));
    Answer a;
    a.value.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    a.result = client->readSync("motion/kin/K1/state/values/joint-poses", &a.value, "");
    EXPECT_EQ(a.result, dl::DlResult(dl::DL_CREATION_FAILED)) << int{input} << ": " << text(a.value);
    EXPECT_NE(text(a.value).find("0xf0100015"), std::string::npos) << int{input} << ": " << text(a.value);
  }
  ASSERT_TRUE(kinDone(toStart)) << kinDiag() << ": " << kinCmdState(toStart);
  expectAt("/wcs", 20.0, 0.0, 5.0);

  // A quarter circle counter-clockwise about the origin, its centre given
  // relative to the start; every point on the way keeps the radius.
  const std::uint64_t arc = idOf(create("motion/kin/K1/cmd/circle2d-ccw", table([](auto& fbb) {
    const auto px = fbt::CreateKinPosePair(fbb, 0.0, fbt::CreateKinPoseMeaning(fbb, fbt::Meaning_X));
    const auto py = fbt::CreateKinPosePair(fbb, 20.0, fbt::CreateKinPoseMeaning(fbb, fbt::Meaning_Y));
    const auto target = fbb.CreateVector(std::vector{px, py});
    const auto cx = fbt::CreateKinCircleDataPair2d(
        fbb, -20.0, fbt::CreateKinCircleDataMeaning2d(fbb, fbt::CircleMeaning2d_CP_X));
    const auto cy = fbt::CreateKinCircleDataPair2d(
        fbb, 0.0, fbt::CreateKinCircleDataMeaning2d(fbb, fbt::CircleMeaning2d_CP_Y));
    const auto circle = fbb.CreateVector(std::vector{cx, cy});
    const auto l = fbt::CreateDynamicLimits(fbb, 200.0, 2000.0, 2000.0, 0.0, 0.0);
    fbb.Finish(fbt::CreateKinCmd2dCircleData(fbb, target, circle, fbt::CoordSys_PCS, l));
  })));
  double worst = 0.0;
  bool between = false;
  ASSERT_TRUE(stepUntil([&, n = 0]() mutable {
    if (++n % 5 != 0) return false;
    const std::vector<double> p = pos("/wcs");
    if (p.size() >= 2) {
      worst = std::max(worst, std::fabs(std::hypot(p[0], p[1]) - 20.0));
      between = between || (p[0] > 1.0 && p[0] < 19.0 && p[1] > 1.0 && p[1] < 19.0);
    }
    return kinCmdState(arc) == "DONE";
  }, 20000)) << kinDiag() << ": " << kinCmdState(arc);
  expectAt("/wcs", 0.0, 20.0, 5.0);
  EXPECT_TRUE(between) << "the arc passed through the quadrant";
  EXPECT_LT(worst, 1e-3) << "off the circle";

  // With the PCS set on, a target in product coordinates lands turned and
  // shifted in the world; the state node answers it in both systems.
  const Answer pcsOn = create("motion/kin/K1/cmd/opt-pcs", namedOption("PermOn", "P1"));
  ASSERT_EQ(pcsOn.result, dl::DlResult(dl::DL_OK)) << text(pcsOn.value) << " / " << kinDiag();
  const std::uint64_t inPcs = idOf(create("motion/kin/K1/cmd/move-abs", moveAbs(10.0, 0.0, 5.0, "PCS", 200.0)));
  ASSERT_TRUE(kinDone(inPcs)) << kinDiag() << ": " << kinCmdState(inPcs);
  expectAt("/wcs", 10.0, 30.0, 5.0);
  expectAt("/pcs", 10.0, 0.0, 5.0);
  expectAt("/mcs", 10.0, 30.0, 5.0);
  expectAt("/acs", 10.0, 30.0, 5.0);
  const Answer pcsOff = create("motion/kin/K1/cmd/opt-pcs", namedOption("PermOff", ""));
  ASSERT_EQ(pcsOff.result, dl::DlResult(dl::DL_OK)) << text(pcsOff.value);

  // An MCS set that does not exist is refused with the kernel's reason.
  const Answer mcs = create("motion/kin/K1/cmd/opt-mcs", table([](auto& fbb) {
    const auto p = fbb.CreateString("PermOn");
    const auto n = fbb.CreateString("nobody");
    fbb.Finish(fbt::CreateKinCmdOptMCSData(fbb, p, n));
  }));
  EXPECT_NE(mcs.result, dl::DlResult(dl::DL_OK));
  EXPECT_NE(text(mcs.value).find("MCS transformation set nobody not found"), std::string::npos) << text(mcs.value);
  // The refusal stops the kinematics in its error state until a reset; the
  // kernel publishes the state with its next cycle.
  std::string stopped;
  EXPECT_TRUE(stepUntil([&] {
    const Answer a = read("motion/kin/K1/state/opstate/plcopen");
    stopped = a.value.getType() == dl::VariantType::STRING ? a.value.getString() : "?";
    return stopped == "ERRORSTOP";
  })) << stopped;
  // Right after a move the axes' velocities, taken from their last
  // set-points, settle over the next cycles; until then the error reaction
  // runs and a reset is refused. Ask again while the cycle goes on.
  std::uint64_t reset = 0;
  std::string refusal;
  ASSERT_TRUE(stepUntil([&] {
    const Answer r = create("motion/kin/K1/cmd/reset", dl::Variant());
    if (r.result == dl::DlResult(dl::DL_OK) && r.value.getType() == dl::VariantType::UINT64) {
      reset = r.value.getUint64();
      return true;
    }
    refusal = text(r.value);
    return false;
  }, 50)) << refusal;
  ASSERT_TRUE(kinDone(reset)) << kinDiag() << ": " << kinCmdState(reset);

  // Blending: two lines meeting at a right angle; the path cuts the corner
  // and ends on the last target.
  const std::uint64_t corner0 = idOf(create("motion/kin/K1/cmd/move-abs", moveAbs(0.0, 0.0, 5.0, "WCS", 200.0)));
  ASSERT_TRUE(kinDone(corner0)) << kinDiag() << ": " << kinCmdState(corner0);
  const Answer blend = create("motion/kin/K1/cmd/opt-blend", table([](auto& fbb) {
    const auto p = fbb.CreateString("PermOn");
    fbb.Finish(fbt::CreateKinCmdOptBlendData(fbb, p, 10.0, 10.0));
  }));
  ASSERT_EQ(blend.result, dl::DlResult(dl::DL_OK)) << text(blend.value) << " / " << kinDiag();
  idOf(create("motion/kin/K1/cmd/move-abs", moveAbs(40.0, 0.0, 5.0, "WCS", 100.0)));
  const std::uint64_t second = idOf(create("motion/kin/K1/cmd/move-abs", moveAbs(40.0, 40.0, 5.0, "WCS", 100.0)));
  double nearest = 1e9;
  ASSERT_TRUE(stepUntil([&, n = 0]() mutable {
    if (++n % 2 != 0) return false;
    const std::vector<double> p = pos("/wcs");
    if (p.size() >= 2) nearest = std::min(nearest, std::hypot(p[0] - 40.0, p[1]));
    return n % 10 == 0 && kinCmdState(second) == "DONE";
  }, 40000)) << kinDiag() << ": " << kinCmdState(second);
  expectAt("/wcs", 40.0, 40.0, 5.0);
  EXPECT_GT(nearest, 0.5) << "the corner was cut";
  const Answer blendOff = create("motion/kin/K1/cmd/opt-blend", table([](auto& fbb) {
    const auto p = fbb.CreateString("PermOff");
    fbb.Finish(fbt::CreateKinCmdOptBlendData(fbb, p, 0.0, 0.0));
  }));
  EXPECT_EQ(blendOff.result, dl::DlResult(dl::DL_OK)) << text(blendOff.value);
}

// A SCARA on four kernel axes (three turning, one linear) with its
// transformation set: a line in world coordinates ends where the inverse
// transformation computed here puts the joints; positions are read in ACS,
// MCS and WCS. The boot runs the kernel's own configuration check, which
// marks the set valid.
TEST_P(KinNodesKernelTest, ScaraSetPositionsInEveryCoordinateSystemMatchTheTransformation) {
  constexpr double l1 = 0.3, l2 = 0.25;  // m
  const std::vector<const char*> joints = {"R1", "R2", "R3", "L1"};
  for (const char* name : joints) {
    ASSERT_EQ(kernel->motionSys.createAxis(name), 0x100000u) << name;
    cfg::IAxsCfg* ac = kernel->motionSys.getMotionObject(name)->toIObjAxs()->getAxsCfg();
    if (name[0] == 'R') {
      ASSERT_TRUE(kinaxis::setDriveScalingType(kernel->motionSys.getMotionObject(name), 0)) << name;
      ASSERT_TRUE(ac->setAxisType(cfg::AXS_TYPE_ROTATIONAL)) << name;
      ASSERT_TRUE(ac->getUnitCfg()->setUnit(UnitValueType::POSITION, UNIT_DEG)) << name;
    } else {
      ASSERT_TRUE(ac->getUnitCfg()->setUnit(UnitValueType::POSITION, UNIT_MM)) << name;
    }
  }
  ASSERT_EQ(kernel->motionSys.createKinematic("K2"), 0x100000u);
  for (std::uint32_t i = 0; i < joints.size(); ++i) {
    ASSERT_EQ(kernel->motionSys.cfgKinematicAxis("K2", joints[i], i, 1), 0x100000u);
  }
  cfg::IKinCfg* kc = kernel->motionSys.getMotionObject("K2")->toIObjKin()->getKinCfg();
  ASSERT_TRUE(kc->getUnitCfg()->setUnit(UnitValueType::POSITION, UNIT_MM));
  ASSERT_TRUE(kc->getUnitCfg()->setUnit(UnitValueType::VELOCITY, UNIT_MM_PER_S));
  ASSERT_TRUE(kc->getUnitCfg()->setUnit(UnitValueType::ACCELERATION, UNIT_MM_PER_S2));
  ASSERT_TRUE(kc->getUnitCfg()->setUnit(UnitValueType::JERK, UNIT_MM_PER_S3));
  for (unsigned i = 0; i < 3; ++i) ASSERT_TRUE(kc->getKinUnitCfg()->setPosUnit(i, UNIT_MM)) << i;
  ASSERT_TRUE(kc->setPathLimVel(1.0));
  ASSERT_TRUE(kc->setPathLimAcc(10.0));
  ASSERT_TRUE(kc->setPathLimDec(10.0));
  cfg::MCSSet set;
  set.jntTrafo = "Scara_LinearAxisFlange";
  set.paramGroups["geometry"]["l1"] = l1;
  set.paramGroups["geometry"]["l2"] = l2;
  set.axisAssignment = {{"Rot1", 0}, {"Rot2", 1}, {"Rot3", 2}, {"Lin1", 3}};
  ASSERT_EQ(kc->getMcsInterface()->addJntTrafoSet("scara", set), cfg::MCS_OK);

  // The boot's consistency check of the kernel's kinematics takes the set.
  bringUp("K2", joints);
  if (HasFatalFailure()) return;
  cfg::MCSSet checked;
  ASSERT_EQ(kc->getMcsInterface()->getJntTrafoSet("scara", checked), cfg::MCS_OK);
  EXPECT_TRUE(checked.valid) << kinDiag("K2");
  const Answer mcs = create("motion/kin/K2/cmd/opt-mcs", table([](auto& fbb) {
    const auto p = fbb.CreateString("PermOn");
    const auto n = fbb.CreateString("scara");
    fbb.Finish(fbt::CreateKinCmdOptMCSData(fbb, p, n));
  }));
  ASSERT_EQ(mcs.result, dl::DlResult(dl::DL_OK)) << text(mcs.value) << " / " << kinDiag("K2");

  // Out of the stretched arm, where the transformation is singular, by a
  // direct move in axis coordinates (degrees and the linear axis'
  // millimetres); from there a line in world coordinates.
  const std::uint64_t direct = idOf(create("motion/kin/K2/cmd/move-direct-abs", table([](auto& fbb) {
    std::vector<double> joints(16, 0.0);
    joints[0] = 20.0;
    joints[1] = 70.0;
    joints[2] = -10.0;
    joints[3] = 50.0;
    const auto p = fbb.CreateVector(joints);
    const auto c = fbb.CreateString("ACS");
    fbb.Finish(fbt::CreateKinCmdMoveDirectData(fbb, p, c));
  })));
  ASSERT_TRUE(kinDone(direct, "K2")) << kinDiag("K2") << ": " << kinCmdState(direct, "K2");
  const double x = 0.2, y = 0.3;
  const std::uint64_t line =
      idOf(create("motion/kin/K2/cmd/move-abs", moveAbs(1000.0 * x, 1000.0 * y, 0.0, "WCS", 100.0)));
  ASSERT_TRUE(kinDone(line, "K2")) << kinDiag("K2") << ": " << kinCmdState(line, "K2");
  const Answer acs = read("motion/kin/K2/state/values/ipo/pos/acs");
  ASSERT_EQ(acs.value.getType(), dl::VariantType::FLATBUFFERS) << text(acs.value);
  const auto* t = flatbuffers::GetRoot<fbt::KinPosValues>(acs.value.getData());
  ASSERT_NE(t->pos(), nullptr);
  ASSERT_NE(t->units(), nullptr);
  // Out of the stretched arm either elbow is the transformation's choice;
  // the shoulder follows from it.
  const double elbow = t->pos()->Get(1) >= 0.0 ? 1.0 : -1.0;
  const double q2 = elbow * std::acos((x * x + y * y - l1 * l1 - l2 * l2) / (2.0 * l1 * l2));
  const double q1 = std::atan2(y, x) - std::atan2(l2 * std::sin(q2), l1 + l2 * std::cos(q2));
  const std::vector<double> wcs = pos("/wcs", "K2");
  const std::vector<double> mcsPos = pos("/mcs", "K2");
  ASSERT_GE(wcs.size(), 2u);
  ASSERT_GE(mcsPos.size(), 2u);
  EXPECT_NEAR(wcs[0], 1000.0 * x, 1e-6);
  EXPECT_NEAR(wcs[1], 1000.0 * y, 1e-6);
  EXPECT_NEAR(mcsPos[0], 1000.0 * x, 1e-6);
  EXPECT_NEAR(mcsPos[1], 1000.0 * y, 1e-6);
  EXPECT_EQ(t->units()->Get(0)->str(), "deg");
  EXPECT_NEAR(t->pos()->Get(0), q1 * 180.0 / M_PI, 1e-6);
  EXPECT_NEAR(t->pos()->Get(1), q2 * 180.0 / M_PI, 1e-6);
}

// Path smoothing on, two lines, off: the kernel issues continuous motion,
// the polynomial transition and streaming, and takes them back at the end.
TEST_P(KinNodesKernelTest, PathSmoothingSwitchedOnAndOffBetweenLines) {
  bringUp();
  if (HasFatalFailure()) return;
  auto smooth = [&](bool on) {
    return create("motion/kin/K1/cmd/path-smooth", table([&](auto& fbb) {
      fbb.Finish(fbt::CreateKinCmdPathSmoothData(fbb, on, 0.5, 0, 0));
    }));
  };
  const Answer on = smooth(true);
  ASSERT_EQ(on.result, dl::DlResult(dl::DL_OK)) << text(on.value);
  idOf(create("motion/kin/K1/cmd/move-abs", moveAbs(20.0, 0.0, 5.0, "WCS", 100.0)));
  const std::uint64_t last = idOf(create("motion/kin/K1/cmd/move-abs", moveAbs(20.0, 20.0, 5.0, "WCS", 100.0)));
  const Answer off = smooth(false);
  ASSERT_EQ(off.result, dl::DlResult(dl::DL_OK)) << text(off.value);
  ASSERT_TRUE(kinDone(last)) << kinDiag() << ": " << kinCmdState(last);
  expectAt("/wcs", 20.0, 20.0, 5.0);
}

// Continuous motion through a corner with an acceleration reserve of X1
// that is no number: the transition's comparison of the axes' limits is an
// invalid operation, and the kinematics fails with the floating-point
// diagnosis. The node refuses that factor, so it is set in the axis's
// configuration directly.
TEST_P(KinNodesKernelTest, AReserveThatIsNoNumberFailsTheTransitionOfContinuousMotion) {
  bringUp();
  if (HasFatalFailure()) return;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Answer reserve = write("motion/axs/X1/cfg/kin-properties", table([&](auto& fbb) {
    fbt::AxsCfgKinPropertiesBuilder b(fbb);
    b.add_accReserve(nan);
    fbb.Finish(b.Finish());
  }));
  EXPECT_EQ(reserve.result, dl::DlResult(dl::DL_SUBMODULE_FAILURE)) << text(reserve.value);
  EXPECT_EQ(text(reserve.value).rfind("Invalid value nan for accReserve given (is not a number)", 0), 0u)
      << text(reserve.value);
  cfg::AxsCfgFlatItems& items = kernel->motionSys.getMotionObject("X1")->toIObjAxs()->getAxsCfg()->getFlatItems();
  EXPECT_EQ(items.getItem<double>(cfg::AxsCfgFlatItemsEnum::RESERVE_ACC_FACTOR), 0.2) << "kept";
  ASSERT_TRUE(items.setItem(cfg::AxsCfgFlatItemsEnum::RESERVE_ACC_FACTOR, nan));
  const Answer cont = create("motion/kin/K1/cmd/opt-cont-motion", table([](auto& fbb) {
    const auto p = fbb.CreateString("PermOn");
    fbb.Finish(fbt::CreateCmdOptNoParam(fbb, p));
  }));
  ASSERT_EQ(cont.result, dl::DlResult(dl::DL_OK)) << text(cont.value);
  // In a contour the first line waits for its partner.
  auto contour = [&](bool start) {
    return create("motion/kin/K1/cmd/contour",
                  table([&](auto& fbb) { fbb.Finish(fbt::CreateKinCmdContourData(fbb, start, 0)); }));
  };
  idOf(contour(true));
  const std::uint64_t first = idOf(create("motion/kin/K1/cmd/move-abs", moveAbs(20.0, 0.0, 5.0, "WCS", 100.0)));
  const std::uint64_t second = idOf(create("motion/kin/K1/cmd/move-abs", moveAbs(20.0, 20.0, 5.0, "WCS", 100.0)));
  idOf(contour(false));
  ASSERT_TRUE(stepUntil([&, n = 0]() mutable { return ++n % 10 == 0 && kinCmdState(first) == "ABORTED"; }, 20000))
      << kinDiag() << ": " << kinCmdState(first) << " " << kinCmdState(second);
  EXPECT_EQ(kinDiag(), "Preparation of cmd: MoveAbs (ID " + std::to_string(first) +
                           "); job: CmdTransition::cmdTransitionJob(); FPU_INVALID");
}

INSTANTIATE_TEST_SUITE_P(Connections, KinNodesKernelTest, ::testing::Values("inproc", "ipc"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace nodes_test
