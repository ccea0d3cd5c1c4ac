// The joint-poses and coordinate-transformation nodes on the kernel's own
// data table and a kernel kinematics moving under a real joint
// transformation: a Cartesian XYZ set on three linear axes and a SCARA set
// on three turning axes and a linear one. Both come from the transformation
// of the active command's MCS job; the poses for the interpolated, the
// actual and a given axis position.

#include <algorithm>
#include "../../mov.kernel/tests/motion_data_access.h"
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "axsCmdAddToKinData_generated.h"
#include "diagnosis_generated.h"
#include "kinCmdMoveData_generated.h"
#include "kinCmdOptPCSData_generated.h"
#include "kinCmdMoveDirectData_generated.h"
#include "kinCmdOptMCSData_generated.h"
#include "kinCoordTransform_generated.h"
#include "kinPosValues_generated.h"
#include "kinStateJointPoses_generated.h"
#include "sysCfgPcsSet_generated.h"
#include "kin_axis_seam.h"
#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/bundle_if/motion_cmd.h"
#include "motion/core/bundle_if/motion_data.h"
#include "motion/core/system/motion_sys.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/i_mcs.h"
#include "motion/core/cfg/obj_unit_cfg.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/system/kernel_objects.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "nodes_fixture.h"

namespace nodes_test {
namespace {

namespace fbt = motion::core::fbtypes;
namespace bi = motion::core::bundle_if;
constexpr std::uint32_t DONE = 4;  // cmd::CmdState
const std::string KIN = "motion/kin/K1/";

std::string text(const dl::Variant& value) {
  if (value.getType() != dl::VariantType::FLATBUFFERS) return "?";
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
  if (!verifier.VerifyBuffer<dl::Diagnosis>(nullptr)) return "?";
  const auto* d = flatbuffers::GetRoot<dl::Diagnosis>(value.getData());
  return d->dynamicDescription() != nullptr ? d->dynamicDescription()->str() : "?";
}
template <typename Build>
dl::Variant table(Build&& build) {
  flatbuffers::FlatBufferBuilder fbb;
  build(fbb);
  dl::Variant v;
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return v;
}

// One pose as the node answers it: position in mm, orientation in degrees.
struct Pose {
  double v[6];
};

class JointPosesKernelTest : public NodesTest {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    // The kernel's own axes and kinematics and its own configuration check
    // at boot, each axis on a simulated drive.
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

  // K1 over the named axes (rotary ones in degrees, linear ones in mm),
  // millimetres and degrees on the path, with the set as its only
  // transformation set.
  void makeKinematics(const std::vector<std::pair<const char*, bool>>& axes, const cfg::MCSSet& set) {
    for (const auto& [name, rotary] : axes) {
      ASSERT_EQ(kernel->motionSys.createAxis(name), 0x100000u) << name;
      IObj* axis = kernel->motionSys.getMotionObject(name);
      cfg::IAxsCfg* ac = axis->toIObjAxs()->getAxsCfg();
      if (rotary) {
        ASSERT_TRUE(kinaxis::setDriveScalingType(axis, 0)) << name;
        ASSERT_TRUE(ac->setAxisType(cfg::AXS_TYPE_ROTATIONAL)) << name;
        ASSERT_TRUE(ac->getUnitCfg()->setUnit(UnitValueType::POSITION, UNIT_DEG)) << name;
      } else {
        ASSERT_TRUE(ac->getUnitCfg()->setUnit(UnitValueType::POSITION, UNIT_MM)) << name;
      }
    }
    ASSERT_EQ(kernel->motionSys.createKinematic("K1"), 0x100000u);
    for (std::uint32_t i = 0; i < axes.size(); ++i) {
      ASSERT_EQ(kernel->motionSys.cfgKinematicAxis("K1", axes[i].first, i, 1), 0x100000u);
    }
    cfg::IKinCfg* kc = kernel->motionSys.getMotionObject("K1")->toIObjKin()->getKinCfg();
    ASSERT_TRUE(kc->getUnitCfg()->setUnit(UnitValueType::POSITION, UNIT_MM));
    ASSERT_TRUE(kc->getUnitCfg()->setUnit(UnitValueType::VELOCITY, UNIT_MM_PER_S));
    ASSERT_TRUE(kc->getUnitCfg()->setUnit(UnitValueType::ACCELERATION, UNIT_MM_PER_S2));
    ASSERT_TRUE(kc->getUnitCfg()->setUnit(UnitValueType::JERK, UNIT_MM_PER_S3));
    for (unsigned i = 0; i < 3; ++i) ASSERT_TRUE(kc->getKinUnitCfg()->setPosUnit(i, UNIT_MM)) << i;
    for (unsigned i = 3; i < 6; ++i) ASSERT_TRUE(kc->getKinUnitCfg()->setPosUnit(i, UNIT_DEG)) << i;
    ASSERT_TRUE(kc->setPathLimVel(1.0));
    ASSERT_TRUE(kc->setPathLimAcc(10.0));
    ASSERT_TRUE(kc->setPathLimDec(10.0));
    ASSERT_EQ(kc->getMcsInterface()->addJntTrafoSet("set", set), cfg::MCS_OK);
    ASSERT_TRUE(startProvider());
    if (beforeBoot) beforeBoot();
    bringUp(axes);
    if (HasFatalFailure()) return;
    cfg::MCSSet checked;
    ASSERT_EQ(kc->getMcsInterface()->getJntTrafoSet("set", checked), cfg::MCS_OK);
    ASSERT_TRUE(checked.valid) << "the kernel's check at boot: " << kinDiag();
    const Answer mcs = create(KIN + "cmd/opt-mcs", table([](auto& fbb) {
      const auto p = fbb.CreateString("PermOn");
      const auto n = fbb.CreateString("set");
      fbb.Finish(fbt::CreateKinCmdOptMCSData(fbb, p, n));
    }));
    ASSERT_EQ(mcs.result, dl::DlResult(dl::DL_OK)) << text(mcs.value) << " / " << kinDiag();
  }

  template <typename Pred>
  bool stepUntil(Pred&& pred, int cycles = 20000) {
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
    return a.value.getType() == dl::VariantType::UINT64 ? a.value.getUint64() : 0;
  }
  std::string kinCmdState(std::uint64_t id) {
    const Answer a = read(KIN + "state/cmd-state/" + std::to_string(id));
    return a.value.getType() == dl::VariantType::STRING ? a.value.getString() : "?";
  }
  bool kinDone(std::uint64_t id) {
    return stepUntil([&, n = 0]() mutable { return ++n % 10 == 0 && kinCmdState(id) == "DONE"; });
  }
  std::string kinDiag() {
    IObj* kin = kernel->motionSys.getMotionObject("K1");
    return kin != nullptr && kin->getDiagnosis() != nullptr ? kin->getDiagnosis()->getDescription() : "?";
  }
  bool waitRunning() {
    for (int i = 0; i < 600; ++i) {
      if (std::string(kernel->motionSys.getMotionState()) == "Running") return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  void bringUp(const std::vector<std::pair<const char*, bool>>& axes) {
    dl::Variant booting;
    booting.setValue("Booting");
    ASSERT_EQ(create("motion/cmd/opstate", booting).result, dl::DlResult(dl::DL_OK));
    ASSERT_TRUE(waitRunning());
    dl::Variant on;
    on.setValue(true);
    for (const auto& entry : axes) {
      const std::string name = entry.first;
      IObj* axis = kernel->motionSys.getMotionObject(name.c_str());
      const std::uint64_t power = idOf(create("motion/axs/" + name + "/cmd/power", on));
      ASSERT_TRUE(stepUntil([&] { return kinaxis::cmdState(axis, power) == DONE; })) << name;
      const std::uint64_t add = idOf(create("motion/axs/" + name + "/cmd/add-to-kin", table([](auto& fbb) {
                                              const auto k = fbb.CreateString("K1");
                                              fbb.Finish(fbt::CreateAxsCmdAddToKinData(fbb, k, false));
                                            })));
      ASSERT_TRUE(stepUntil([&] { return kinaxis::cmdState(axis, add) == DONE; })) << name;
    }
    // The kinematics takes its new axes in its next cycle.
    ASSERT_TRUE(stepUntil([n = 0]() mutable { return ++n > 3; }));
    const std::uint64_t ena = idOf(create(KIN + "cmd/group-ena", dl::Variant()));
    ASSERT_TRUE(kinDone(ena)) << kinDiag() << ": " << kinCmdState(ena);
  }
  // A direct move of the joints in axis coordinates (the axes' units).
  void moveJoints(std::vector<double> joints) {
    joints.resize(16, 0.0);
    const std::uint64_t id = idOf(create(KIN + "cmd/move-direct-abs", table([&](auto& fbb) {
      const auto p = fbb.CreateVector(joints);
      const auto c = fbb.CreateString("ACS");
      fbb.Finish(fbt::CreateKinCmdMoveDirectData(fbb, p, c));
    })));
    ASSERT_TRUE(kinDone(id)) << kinDiag() << ": " << kinCmdState(id);
    settle();
  }
  // The drives follow the set-points a few cycles later: until the actual
  // position is the interpolated one.
  void settle() {
    data::IKinData* d = kernel->motionSys.getMotionObject("K1")->toIObjKin()->getData();
    ASSERT_TRUE(stepUntil([d] {
      const auto ipo = d->getIpoPos();
      const auto actual = d->getActualPos();
      for (std::size_t i = 0; i < ipo.size(); ++i) {
        if (std::fabs(ipo[i] - actual[i]) > 1e-12) return false;
      }
      return true;
    }));
  }

  // The node's answer for the input type; given positions go with their
  // unit names, or with an empty list of them. Empty when the read failed.
  std::vector<Pose> poses(std::uint8_t input, std::vector<double> given = {}, std::vector<std::string> units = {},
                          std::vector<double>* used = nullptr, bool withUnits = true) {
    fbt::KinStateJointPosesT ask;
    ask.acsInputType = input;
    if (!given.empty()) {
      given.resize(16, 0.0);
      if (withUnits) units.resize(16, "mm");
      ask.inPosACS = std::make_unique<fbt::KinPosValuesT>();
      ask.inPosACS->pos = given;
      ask.inPosACS->units = units;
    }
    flatbuffers::FlatBufferBuilder b;
    if (!given.empty() && !withUnits) {
      // The object API leaves an empty list out; the node needs it there.
      const auto values = b.CreateVector(given);
      const auto names = b.CreateVector(std::vector<flatbuffers::Offset<flatbuffers::String>>{});
      b.Finish(fbt::CreateKinStateJointPoses(b, fbt::CreateKinPosValues(b, values, names), input));
    } else {
      b.Finish(fbt::KinStateJointPoses::Pack(b, &ask));
    }
    dl::Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    const dl::DlResult r = client->readSync(KIN + "state/values/joint-poses", &v, "");
    EXPECT_EQ(r, dl::DlResult(dl::DL_OK)) << int{input} << ": " << text(v) << " / " << kinDiag();
    if (r != dl::DlResult(dl::DL_OK) || v.getType() != dl::VariantType::FLATBUFFERS) return {};
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(v.getData()), v.getSize());
    EXPECT_TRUE(verifier.VerifyBuffer<fbt::KinStateJointPoses>(nullptr));
    const auto* t = flatbuffers::GetRoot<fbt::KinStateJointPoses>(v.getData());
    if (t->poseUnits() == nullptr || t->jointPoses() == nullptr) {
      ADD_FAILURE() << "no poses or units";
      return {};
    }
    const std::vector<std::string> poseUnits = {"mm", "mm", "mm", "deg", "deg", "deg"};
    EXPECT_EQ(t->poseUnits()->size(), 6u);
    for (std::uint32_t i = 0; i < t->poseUnits()->size() && i < 6; ++i) {
      EXPECT_EQ(t->poseUnits()->Get(i)->str(), poseUnits[i]) << i;
    }
    if (used != nullptr && t->inPosACS() != nullptr && t->inPosACS()->pos() != nullptr) {
      used->assign(t->inPosACS()->pos()->begin(), t->inPosACS()->pos()->end());
    }
    // One point of work with one chain: the transformations here have no
    // parallel chains.
    EXPECT_EQ(t->jointPoses()->size(), 1u);
    std::vector<Pose> out;
    for (const auto* work : *t->jointPoses()) {
      if (work->chains() == nullptr) continue;
      EXPECT_EQ(work->chains()->size(), 1u);
      for (const auto* chain : *work->chains()) {
        for (const auto* pose : *chain->poses()) {
          Pose p{};
          EXPECT_EQ(pose->pose()->size(), 6u);
          for (std::uint32_t k = 0; k < 6 && k < pose->pose()->size(); ++k) p.v[k] = pose->pose()->Get(k);
          out.push_back(p);
        }
      }
    }
    return out;
  }
  static void expectPoses(const std::vector<Pose>& got, const std::vector<Pose>& expected, const char* what) {
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
      for (int k = 0; k < 6; ++k) {
        EXPECT_TRUE(std::isfinite(got[i].v[k])) << what << " pose " << i << " value " << k;
        EXPECT_NEAR(got[i].v[k], expected[i].v[k], 1e-6) << what << " pose " << i << " value " << k;
      }
    }
  }

  // A request of 16 zeros from one system into another.
  static dl::Variant request16(const char* from, const char* to) {
    flatbuffers::FlatBufferBuilder b;
    const auto p = b.CreateVector(std::vector<double>(16, 0.0));
    const auto f = b.CreateString(from);
    const auto t = b.CreateString(to);
    b.Finish(fbt::CreateKinCoordTransform(b, p, f, 0, t));
    dl::Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    return v;
  }

  // A read of coord-transform with the request; the answer's table or
  // null, the result and text in `a`.
  const fbt::KinCoordTransform* transform(Answer& a, const std::vector<double>& in, const char* from,
                                          const char* to) {
    flatbuffers::FlatBufferBuilder b;
    const auto p = in.empty() ? flatbuffers::Offset<flatbuffers::Vector<double>>() : b.CreateVector(in);
    const auto f = from != nullptr ? b.CreateString(from) : flatbuffers::Offset<flatbuffers::String>();
    const auto t = to != nullptr ? b.CreateString(to) : flatbuffers::Offset<flatbuffers::String>();
    b.Finish(fbt::CreateKinCoordTransform(b, p, f, 0, t));
    a.value.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    a.result = client->readSync(KIN + "state/values/coord-transform", &a.value, "");
    if (a.result != dl::DlResult(dl::DL_OK) || a.value.getType() != dl::VariantType::FLATBUFFERS) return nullptr;
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(a.value.getData()), a.value.getSize());
    if (!verifier.VerifyBuffer<fbt::KinCoordTransform>(nullptr)) return nullptr;
    return flatbuffers::GetRoot<fbt::KinCoordTransform>(a.value.getData());
  }
  std::vector<double> transformed(const std::vector<double>& in, const char* from, const char* to) {
    Answer a;
    const auto* t = transform(a, in, from, to);
    EXPECT_NE(t, nullptr) << from << " to " << to << ": " << text(a.value) << " / " << kinDiag();
    if (t == nullptr || t->outPos() == nullptr || t->inPos() == nullptr) return {};
    EXPECT_EQ(std::vector<double>(t->inPos()->begin(), t->inPos()->end()), in) << "the inputs come back unchanged";
    return std::vector<double>(t->outPos()->begin(), t->outPos()->end());
  }

  // The actual position the node answers in the named system (its
  // configured units); empty when the read failed.
  std::vector<double> actualIn(const std::string& cos, std::vector<std::string>* units = nullptr) {
    const Answer a = read(KIN + "state/values/actual/pos/" + cos);
    EXPECT_EQ(a.result, dl::DlResult(dl::DL_OK)) << cos << ": " << text(a.value);
    if (a.value.getType() != dl::VariantType::FLATBUFFERS) return {};
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(a.value.getData()), a.value.getSize());
    if (!verifier.VerifyBuffer<fbt::KinPosValues>(nullptr)) return {};
    const auto* t = flatbuffers::GetRoot<fbt::KinPosValues>(a.value.getData());
    if (t->pos() == nullptr) return {};
    if (units != nullptr && t->units() != nullptr) {
      units->clear();
      for (const auto* u : *t->units()) units->push_back(u->str());
    }
    return std::vector<double>(t->pos()->begin(), t->pos()->end());
  }

  bi::MotionCmd motionCmd;
  motion::core::MotionSys motionData;
  // What a test asks after the configuration and before the boot.
  std::function<void()> beforeBoot;
};

std::vector<double> sixteen(std::vector<double> v) {
  v.resize(16, 0.0);
  return v;
}

// Three linear axes under the Cartesian XYZ set: the chain of four poses
// places Z, then X, then Y, then the flange, each a pure shift.
TEST_F(JointPosesKernelTest, CartesianSetPosesForTheInterpolatedActualAndAGivenPosition) {
  cfg::MCSSet set;
  set.jntTrafo = "Cartesian_XYZ";
  set.axisAssignment = {{"LinX", 0}, {"LinY", 1}, {"LinZ", 2}};
  makeKinematics({{"X1", false}, {"Y1", false}, {"Z1", false}}, set);
  if (HasFatalFailure()) return;
  moveJoints({30.0, 20.0, 10.0});
  if (HasFatalFailure()) return;

  // The actual position transformed by the kernel, in the kinematics'
  // units; no product coordinate system is active, so all three agree.
  for (const char* cos : {"mcs", "wcs", "pcs"}) {
    std::vector<std::string> units;
    const std::vector<double> p = actualIn(cos, &units);
    ASSERT_GE(p.size(), 3u) << cos;
    EXPECT_NEAR(p[0], 30.0, 1e-6) << cos;
    EXPECT_NEAR(p[1], 20.0, 1e-6) << cos;
    EXPECT_NEAR(p[2], 10.0, 1e-6) << cos;
    ASSERT_GE(units.size(), 3u) << cos;
    EXPECT_EQ(units[0], "mm") << cos;
  }

  const std::vector<Pose> there = {{{0, 0, 10, 0, 0, 0}}, {{30, 0, 0, 0, 0, 0}}, {{0, 20, 0, 0, 0, 0}},
                                   {{0, 0, 0, 0, 0, 0}}};
  struct Case {
    const char* what;
    std::uint8_t input;
  };
  for (const Case& c : {Case{"interpolated", 0}, Case{"actual", 1}}) {
    std::vector<double> used;
    expectPoses(poses(c.input, {}, {}, &used), there, c.what);
    // The position the poses belong to, in the axes' units.
    ASSERT_GE(used.size(), 3u) << c.what;
    EXPECT_NEAR(used[0], 30.0, 1e-6) << c.what;
    EXPECT_NEAR(used[1], 20.0, 1e-6) << c.what;
    EXPECT_NEAR(used[2], 10.0, 1e-6) << c.what;
  }
  // A given position in its own units, not where the axes stand.
  std::vector<double> used;
  expectPoses(poses(2, {0.05, 40.0, 7.0}, {"m", "mm", "mm"}, &used),
              {{{0, 0, 7, 0, 0, 0}}, {{50, 0, 0, 0, 0, 0}}, {{0, 40, 0, 0, 0, 0}}, {{0, 0, 0, 0, 0, 0}}}, "given");
  ASSERT_GE(used.size(), 1u);
  EXPECT_NEAR(used[0], 50.0, 1e-9) << "answered in the kinematics' ACS units its answer names";
  // Without unit names the given values are in the kinematics' own units.
  used.clear();
  expectPoses(poses(2, {50.0, 40.0, 7.0}, {}, &used, false),
              {{{0, 0, 7, 0, 0, 0}}, {{50, 0, 0, 0, 0, 0}}, {{0, 40, 0, 0, 0, 0}}, {{0, 0, 0, 0, 0, 0}}},
              "given without units");
  ASSERT_GE(used.size(), 1u);
  EXPECT_NEAR(used[0], 50.0, 1e-9);
  // A given position without the list of unit names is refused.
  fbt::KinStateJointPosesT ask;
  ask.acsInputType = 2;
  ask.inPosACS = std::make_unique<fbt::KinPosValuesT>();
  ask.inPosACS->pos.assign(16, 0.0);
  flatbuffers::FlatBufferBuilder b;
  b.Finish(fbt::KinStateJointPoses::Pack(b, &ask));
  dl::Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  EXPECT_EQ(client->readSync(KIN + "state/values/joint-poses", &v, ""), dl::DlResult(dl::DL_TYPE_MISMATCH));
  EXPECT_EQ(text(v).rfind("unitsACS missing in inPosACS ,DLResult: DL_TYPE_MISMATCH", 0), 0u) << text(v);
}

// A SCARA with its linear axis at the flange and a shoulder 100 mm high:
// each pose is the next joint's frame relative to the one before, the
// turning joints as turns about Z.
TEST_F(JointPosesKernelTest, ScaraSetPosesCarryTheJointAnglesAsTurnsAboutZ) {
  constexpr double l1 = 0.3, l2 = 0.25, l3 = 0.1;  // m
  cfg::MCSSet set;
  set.jntTrafo = "Scara_LinearAxisFlange";
  set.paramGroups["geometry"]["l1"] = l1;
  set.paramGroups["geometry"]["l2"] = l2;
  set.paramGroups["geometry"]["l3"] = l3;
  set.axisAssignment = {{"Rot1", 0}, {"Rot2", 1}, {"Rot3", 2}, {"Lin1", 3}};
  makeKinematics({{"R1", true}, {"R2", true}, {"R3", true}, {"L1", false}}, set);
  if (HasFatalFailure()) return;
  moveJoints({20.0, 70.0, -10.0, 50.0});
  if (HasFatalFailure()) return;

  auto scara = [&](double q1, double q2, double q3, double linMm) {
    return std::vector<Pose>{{{0, 0, 1000 * l3, 0, 0, q1}},
                             {{1000 * l1, 0, 0, 0, 0, q2}},
                             {{1000 * l2, 0, linMm, 0, 0, 0}},
                             {{0, 0, 0, 0, 0, q3}},
                             {{0, 0, 0, 0, 0, 0}}};
  };
  expectPoses(poses(0), scara(20.0, 70.0, -10.0, 50.0), "interpolated");
  expectPoses(poses(1), scara(20.0, 70.0, -10.0, 50.0), "actual");
  expectPoses(poses(2, {M_PI / 4.0, -30.0, 5.0, 12.0}, {"rad", "deg", "deg", "mm"}), scara(45.0, -30.0, 5.0, 12.0),
              "given");

  // The same transformation through coord-transform: joints in the axes'
  // units to the flange in machine coordinates (mm, degrees about Z), and
  // back to the joints the arm stands in.
  const double q1 = 20.0 * M_PI / 180.0, q12 = 90.0 * M_PI / 180.0;
  const std::vector<double> mcs = transformed(sixteen({20.0, 70.0, -10.0, 50.0}), "ACS", "MCS");
  ASSERT_GE(mcs.size(), 6u);
  EXPECT_NEAR(mcs[0], 1000.0 * (l1 * std::cos(q1) + l2 * std::cos(q12)), 1e-6);
  EXPECT_NEAR(mcs[1], 1000.0 * (l1 * std::sin(q1) + l2 * std::sin(q12)), 1e-6);
  EXPECT_NEAR(mcs[2], 50.0 + 1000.0 * l3, 1e-6);
  EXPECT_NEAR(mcs[5], 80.0, 1e-6) << "the flange turned by the three joints";
  // The actual position in MCS is the same transformation of where the
  // drives stand.
  const std::vector<double> actual = actualIn("mcs");
  ASSERT_GE(actual.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(actual[i], mcs[i], 1e-6) << i;
  const std::vector<double> joints = transformed(mcs, "MCS", nullptr);
  ASSERT_GE(joints.size(), 4u);
  for (const auto& [i, value] : {std::pair{0, 20.0}, std::pair{1, 70.0}, std::pair{2, -10.0}, std::pair{3, 50.0}}) {
    EXPECT_NEAR(joints[static_cast<std::size_t>(i)], value, 1e-6) << i;
  }
}

// A product coordinate system 10, 20, 0 mm away from the world's origin and
// turned a quarter about Z: a point p of it lies at (10 - p.y, 20 + p.x) in
// the world, and with the Cartesian set the axes stand at the world point.
TEST_F(JointPosesKernelTest, ProductCoordinatesInTheActualPositionAndTheTransformation) {
  fbt::SysCfgPcsSetT pcs;
  pcs.name = "P1";
  pcs.offset_xyz = {10.0, 20.0, 0.0};
  pcs.offset_xyz_units = {"mm", "mm", "mm"};
  pcs.orientation = {90.0, 0.0, 0.0};
  pcs.orientation_units = {"deg", "deg", "deg"};
  flatbuffers::FlatBufferBuilder fbb;
  fbb.Finish(fbt::SysCfgPcsSet::Pack(fbb, &pcs));
  dl::Variant packed;
  packed.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  cfg::MCSSet set;
  set.jntTrafo = "Cartesian_XYZ";
  set.axisAssignment = {{"LinX", 0}, {"LinY", 1}, {"LinZ", 2}};
  makeKinematics({{"X1", false}, {"Y1", false}, {"Z1", false}}, set);
  if (HasFatalFailure()) return;
  const Answer made = create("motion/cfg/coord-systems/pcs/sets", packed);
  ASSERT_EQ(made.result, dl::DlResult(dl::DL_OK)) << text(made.value);
  const Answer on = create(KIN + "cmd/opt-pcs", table([](auto& b) {
    const auto perm = b.CreateString("PermOn");
    const auto name = b.CreateString("P1");
    b.Finish(fbt::CreateKinCmdOptPCSData(b, perm, name));
  }));
  ASSERT_EQ(on.result, dl::DlResult(dl::DL_OK)) << text(on.value) << " / " << kinDiag();
  const std::uint64_t line = idOf(create(KIN + "cmd/move-abs", table([](auto& b) {
    std::vector<double> target(16, 0.0);
    target[0] = 10.0;
    target[2] = 5.0;
    const auto p = b.CreateVector(target);
    const auto c = b.CreateString("PCS");
    const auto l = fbt::CreateDynamicLimits(b, 200.0, 2000.0, 2000.0, 0.0, 0.0);
    b.Finish(fbt::CreateKinCmdMoveData(b, p, c, l, true));
  })));
  ASSERT_TRUE(kinDone(line)) << kinDiag() << ": " << kinCmdState(line);
  settle();

  struct Where {
    const char* cos;
    double x, y, z;
  };
  for (const Where& w : {Where{"pcs", 10.0, 0.0, 5.0}, Where{"wcs", 10.0, 30.0, 5.0}, Where{"mcs", 10.0, 30.0, 5.0},
                         Where{"acs", 10.0, 30.0, 5.0}}) {
    const std::vector<double> p = actualIn(w.cos);
    ASSERT_GE(p.size(), 3u) << w.cos;
    EXPECT_NEAR(p[0], w.x, 1e-6) << w.cos;
    EXPECT_NEAR(p[1], w.y, 1e-6) << w.cos;
    EXPECT_NEAR(p[2], w.z, 1e-6) << w.cos;
  }
  // The line's target as the command gave it, and transformed by the
  // kernel into axis coordinates.
  auto commanded = [&](const char* tail) {
    const Answer a = read(KIN + "state/values/act-cmd/pos" + tail);
    EXPECT_EQ(a.result, dl::DlResult(dl::DL_OK)) << tail << ": " << text(a.value);
    if (a.value.getType() != dl::VariantType::ARRAY_FLOAT64) return std::vector<double>{};
    const auto* v = static_cast<const double*>(a.value.getData());
    return std::vector<double>(v, v + a.value.getCount());
  };
  for (const auto& [tail, x, y] : {std::tuple{"", 10.0, 0.0}, std::tuple{"/pcs", 10.0, 0.0},
                                   std::tuple{"/acs", 10.0, 30.0}}) {
    const std::vector<double> p = commanded(tail);
    ASSERT_EQ(p.size(), 16u) << tail;
    EXPECT_NEAR(p[0], x, 1e-6) << tail;
    EXPECT_NEAR(p[1], y, 1e-6) << tail;
    EXPECT_NEAR(p[2], 5.0, 1e-6) << tail;
  }
  // Any point, either way through the product system.
  const std::vector<double> axes = transformed(sixteen({2.0, 3.0, 1.0}), "PCS", "ACS");
  ASSERT_GE(axes.size(), 3u);
  EXPECT_NEAR(axes[0], 7.0, 1e-6);
  EXPECT_NEAR(axes[1], 22.0, 1e-6);
  EXPECT_NEAR(axes[2], 1.0, 1e-6);
  const std::vector<double> product = transformed(sixteen({20.0, 20.0, 0.0}), "ACS", "PCS");
  ASSERT_GE(product.size(), 3u);
  EXPECT_NEAR(product[0], 0.0, 1e-6);
  EXPECT_NEAR(product[1], -10.0, 1e-6);
}

// Requests the node refuses before the kernel is asked, and the names it
// fills in when the request leaves them out.
TEST_F(JointPosesKernelTest, CoordTransformRequestsAndTheirRefusals) {
  cfg::MCSSet set;
  set.jntTrafo = "Cartesian_XYZ";
  set.axisAssignment = {{"LinX", 0}, {"LinY", 1}, {"LinZ", 2}};
  makeKinematics({{"X1", false}, {"Y1", false}, {"Z1", false}}, set);
  if (HasFatalFailure()) return;
  moveJoints({30.0, 20.0, 10.0});
  if (HasFatalFailure()) return;

  // Only inPos: from PCS into ACS, both names in the answer.
  Answer a;
  const auto* t = transform(a, sixteen({5.0, 6.0, 7.0}), nullptr, nullptr);
  ASSERT_NE(t, nullptr) << text(a.value);
  EXPECT_EQ(t->inCoordSys()->str(), "PCS");
  EXPECT_EQ(t->outCoordSys()->str(), "ACS");
  ASSERT_EQ(t->outPos()->size(), 16u);
  EXPECT_NEAR(t->outPos()->Get(0), 5.0, 1e-9);
  EXPECT_NEAR(t->outPos()->Get(2), 7.0, 1e-9);

  struct Case {
    const char* what;
    std::vector<double> in;
    const char* from;
    const char* to;
    dl::DlResult result;
    const char* text;
  };
  const Case cases[] = {
      {"15 values", std::vector<double>(15, 0.0), "WCS", "ACS", dl::DL_TYPE_MISMATCH,
       "require 16 double values in inPos, but found 15"},
      {"17 values", std::vector<double>(17, 0.0), "WCS", "ACS", dl::DL_TYPE_MISMATCH,
       "require 16 double values in inPos, but found 17"},
      {"no inPos", {}, "WCS", "ACS", dl::DL_TYPE_MISMATCH, "require 16 double values in inPos, but found 0"},
      {"lower case source", sixteen({}), "acs", "WCS", dl::DL_INVALID_VALUE,
       "invalid inCoordSys acs, expect 'PCS', 'WCS', 'MCS' or 'ACS'"},
      {"unknown target", sixteen({}), "WCS", "XCS", dl::DL_INVALID_VALUE,
       "invalid outCoordSys XCS, expect 'PCS', 'WCS', 'MCS' or 'ACS'"},
      {"not a finite input", sixteen({std::nan("")}), "WCS", "ACS", dl::DL_INVALID_HANDLE,
       "Kinematics K1 does not exist"},
  };
  for (const Case& c : cases) {
    Answer r;
    EXPECT_EQ(transform(r, c.in, c.from, c.to), nullptr) << c.what;
    EXPECT_EQ(r.result, c.result) << c.what;
    EXPECT_EQ(text(r.value).rfind(c.text, 0), 0u) << c.what << ": " << text(r.value);
  }
  // No table at all, and a table of another type.
  Answer bare = read(KIN + "state/values/coord-transform");
  EXPECT_EQ(bare.result, dl::DlResult(dl::DL_TYPE_MISMATCH));
  EXPECT_EQ(text(bare.value).rfind("Invalid data", 0), 0u) << text(bare.value);
  // A name that is no kinematics (an axis, or nothing) is refused as the
  // kernel refuses it; a bad request is refused before the name is looked at.
  for (const char* name : {"X1", "Nobody"}) {
    Answer other;
    other.value = request16("WCS", "ACS");
    other.result = client->readSync(std::string("motion/kin/") + name + "/state/values/coord-transform", &other.value, "");
    EXPECT_EQ(other.result, dl::DlResult(dl::DL_INVALID_HANDLE)) << name;
    EXPECT_EQ(text(other.value), std::string("Kinematics ") + name + " does not exist ,DLResult: DL_INVALID_HANDLE")
        << name;
  }
  Answer unread = read("motion/kin/Nobody/state/values/coord-transform");
  EXPECT_EQ(unread.result, dl::DlResult(dl::DL_TYPE_MISMATCH));
  EXPECT_EQ(text(unread.value).rfind("Invalid data", 0), 0u) << text(unread.value);
}

// Until the first boot to running binds the kinematics' resting command to
// the checked configuration, it carries no transformation: a transform is
// answered "no content", not computed from a configuration nobody checked.
// Once booted, the same request is answered through the command in force.
TEST_F(JointPosesKernelTest, ATransformBeforeTheFirstBootHasNoContentAndAfterItAnAnswer) {
  cfg::MCSSet set;
  set.jntTrafo = "Cartesian_XYZ";
  set.axisAssignment = {{"LinX", 0}, {"LinY", 1}, {"LinZ", 2}};
  dl::DlResult before = dl::DL_FAILED;
  std::vector<double> beforeActual;
  beforeBoot = [&] {
    Answer a;
    EXPECT_EQ(transform(a, sixteen({1.0, 2.0, 3.0}), "ACS", "MCS"), nullptr);
    before = a.result;
    beforeActual = actualIn("mcs");
  };
  makeKinematics({{"X1", false}, {"Y1", false}, {"Z1", false}}, set);
  if (HasFatalFailure()) return;
  EXPECT_EQ(before, dl::DlResult(dl::DL_OK_NO_CONTENT));
  EXPECT_EQ(beforeActual, std::vector<double>(16, 0.0)) << "nothing moved yet";
  moveJoints({0.0, 0.0, 0.0});
  if (HasFatalFailure()) return;
  EXPECT_EQ(transformed(sixteen({1.0, 2.0, 3.0}), "ACS", "MCS"), sixteen({1.0, 2.0, 3.0}));
}

}  // namespace
}  // namespace nodes_test
