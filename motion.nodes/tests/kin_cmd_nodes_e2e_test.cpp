// A kernel kinematics with three real axes over the simulated drive, driven
// only through the command nodes: the axes join the kinematics, the group
// is enabled, lines, a 2D circle, a product coordinate system set of the
// system configuration, an interrupt and a continue; every result is read
// back through the kinematics' state nodes.

#include <algorithm>
#include <cmath>
#include <vector>

#include "diagnosis_generated.h"
#include "axsCmdAddToKinData_generated.h"
#include "kinCmd2dCircleData_generated.h"
#include "kinCmdAbortData_generated.h"
#include "kinCmdMoveData_generated.h"
#include "kinCmdOptPCSData_generated.h"
#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/bundle_if/motion_cmd.h"
#include "motion/core/cfg/coord_systems.h"
#include "motion/core/cfg/sys_cfg.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/system/kernel_obj_seams.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "nodes_fixture.h"
#include "real_axis_seam.h"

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
    std::vector<double> pos(16, std::nan(""));
    pos[0] = x;
    pos[1] = y;
    pos[2] = z;
    const auto p = fbb.CreateVector(pos);
    const auto c = fbb.CreateString(cos);
    const auto l = fbt::CreateDynamicLimits(fbb, vel, 2000.0, 2000.0, 0.0, 0.0);
    fbb.Finish(fbt::CreateKinCmdMoveData(fbb, p, c, l, true));
  });
}

inline bool useIpcClient(dl::IDataLayerFactory* factory, const std::string& base, dl::IClient*& client) {
  delete client;
  client = factory->createClient("ipc://" + base + "/.datalayer/frontend/2069");
  if (client == nullptr) return false;
  for (int i = 0; i < 400; ++i) {
    dl::Variant v;
    if (client->readSync("motion/state/opstate", &v) == dl::DL_OK) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

class KinNodesKernelTest : public NodesTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    // The kernel's own kinematics, with the boot step that readies its
    // options for running; the axes are the real ones over the drive.
    auto seams = system::getMotionObjSeams();
    seams.createAxis = nullptr;
    seams.createKinematic = nullptr;
    seams.initObject = nullptr;
    seams.isStopped = nullptr;
    seams.hasPower = nullptr;
    seams.getAxisCategory = nullptr;
    system::setMotionObjSeams(seams);
    auto boot = system::getMotionObjBootSeams();
    boot.prepareForRunning = nullptr;
    system::setMotionObjBootSeams(boot);
    system::installKernelObjSeams();
    seams = system::getMotionObjSeams();
    seams.createAxis = [](ISystem* sys, const char* name, std::uint32_t) { return realaxis::make(sys, name); };
    system::setMotionObjSeams(seams);

    auto& jobs = motion::jobs::ExtDepMgr::getInstance();
    jobs.setObjFactory(kernel->system.getObjFactory());
    jobs.setObjectManager(kernel->system.getObjectManager());
    motion::commands::ExtDepMgr::getInstance().setObjectManager(kernel->system.getObjectManager());
    ASSERT_EQ(motionCmd.init(&kernel->system), bi::CMD_OK);
    pn::ExtDepMgr::getInstance()->setMotionCmdIF(motionCmd.getMotionCmdIf());
    for (const char* name : {"X1", "Y1", "Z1"}) ASSERT_EQ(kernel->motionSys.createAxis(name), 0x100000u) << name;
    ASSERT_EQ(kernel->motionSys.createKinematic("K1"), 0x100000u);
    const char* axes[] = {"X1", "Y1", "Z1"};
    for (std::uint32_t i = 0; i < 3; ++i) {
      ASSERT_EQ(kernel->motionSys.cfgKinematicAxis("K1", axes[i], i, 1), 0x100000u);
    }
    // A product coordinate system of the system configuration: 10 mm in X.
    cfg::PCSSet set;
    set.offsetXyz[0].value = 0.01;
    ASSERT_TRUE(kernel->system.getCfg()->getPcsInterface()->addPCSSet("P1", set));
    ASSERT_TRUE(startProvider());
    if (GetParam() == "ipc") {
      ASSERT_TRUE(useIpcClient(dlSystem->factory(), dir.path(), client));
    }
  }
  void TearDown() override {
    NodesTest::TearDown();
    motion::jobs::ExtDepMgr::getInstance().setObjFactory(nullptr);
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(nullptr);
    motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
    realaxis::releaseAll();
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
  std::string kinCmdState(std::uint64_t id) {
    const Answer a = read("motion/kin/K1/state/cmd-state/" + std::to_string(id));
    if (a.result != dl::DlResult(dl::DL_OK) || a.value.getType() != dl::VariantType::STRING) return "?";
    return a.value.getString();
  }
  // Reading a node each cycle would dominate the run: every tenth.
  bool kinDone(std::uint64_t id) {
    return stepUntil([&, n = 0]() mutable { return ++n % 10 == 0 && kinCmdState(id) == "DONE"; }, 20000);
  }
  std::vector<double> pos(const std::string& last) {
    const Answer a = read("motion/kin/K1/state/values/ipo/pos" + last);
    EXPECT_EQ(a.result, dl::DlResult(dl::DL_OK)) << last << ": " << text(a.value);
    if (a.value.getType() != dl::VariantType::ARRAY_FLOAT64) return {};
    const auto* d = static_cast<const double*>(a.value.getData());
    return std::vector<double>(d, d + a.value.getCount());
  }
  void expectAt(const std::string& last, double x, double y, double z) {
    const std::vector<double> p = pos(last);
    ASSERT_GE(p.size(), 3u) << last;
    EXPECT_NEAR(p[0], x, 1e-6) << last;
    EXPECT_NEAR(p[1], y, 1e-6) << last;
    EXPECT_NEAR(p[2], z, 1e-6) << last;
  }

  bi::MotionCmd motionCmd;
};

TEST_P(KinNodesKernelTest, MoveACartesianKinematicsOnlyThroughCommandNodes) {
  ASSERT_EQ(create("motion/cmd/opstate", str("Booting")).result, dl::DlResult(dl::DL_OK));
  ASSERT_TRUE(waitState("Running"));

  dl::Variant on;
  on.setValue(true);
  for (const char* name : {"X1", "Y1", "Z1"}) {
    SCOPED_TRACE(name);
    IObj* axis = kernel->motionSys.getMotionObject(name);
    ASSERT_NE(axis, nullptr);
    const std::uint64_t power = idOf(create(std::string("motion/axs/") + name + "/cmd/power", on));
    ASSERT_TRUE(stepUntil([&] { return realaxis::cmdState(axis, power) == DONE; }))
        << realaxis::cmdState(axis, power);
    const std::uint64_t add = idOf(create(std::string("motion/axs/") + name + "/cmd/add-to-kin", table([](auto& fbb) {
                                            const auto k = fbb.CreateString("K1");
                                            fbb.Finish(fbt::CreateAxsCmdAddToKinData(fbb, k, false));
                                          })));
    ASSERT_TRUE(stepUntil([&] { return realaxis::cmdState(axis, add) == DONE; })) << realaxis::cmdState(axis, add);
  }
  const std::uint64_t ena = idOf(create("motion/kin/K1/cmd/group-ena", dl::Variant()));
  ASSERT_TRUE(kinDone(ena)) << kinCmdState(ena);

  // A line in world coordinates.
  const std::uint64_t line = idOf(create("motion/kin/K1/cmd/move-abs", moveAbs(20.0, 10.0, 5.0, "WCS", 500.0)));
  EXPECT_GT(line, ena);
  ASSERT_TRUE(kinDone(line)) << kinCmdState(line);
  expectAt("", 20.0, 10.0, 5.0);
  expectAt("/wcs", 20.0, 10.0, 5.0);

  // A half circle clockwise in XY by its centre 10 mm ahead in X.
  const std::uint64_t arc = idOf(create("motion/kin/K1/cmd/circle2d-cw", table([](auto& fbb) {
    const auto px = fbt::CreateKinPosePair(fbb, 40.0, fbt::CreateKinPoseMeaning(fbb, fbt::Meaning_X));
    const auto py = fbt::CreateKinPosePair(fbb, 10.0, fbt::CreateKinPoseMeaning(fbb, fbt::Meaning_Y));
    const auto p = fbb.CreateVector(std::vector{px, py});
    const auto cx = fbt::CreateKinCircleDataPair2d(fbb, 10.0, fbt::CreateKinCircleDataMeaning2d(fbb, fbt::CircleMeaning2d_CP_X));
    const auto cy = fbt::CreateKinCircleDataPair2d(fbb, 0.0, fbt::CreateKinCircleDataMeaning2d(fbb, fbt::CircleMeaning2d_CP_Y));
    const auto c = fbb.CreateVector(std::vector{cx, cy});
    const auto l = fbt::CreateDynamicLimits(fbb, 200.0, 2000.0, 2000.0, 0.0, 0.0);
    fbb.Finish(fbt::CreateKinCmd2dCircleData(fbb, p, c, fbt::CoordSys_WCS, l));
  })));
  double apex = 0.0;
  ASSERT_TRUE(stepUntil([&, n = 0]() mutable {
    if (++n % 10 != 0) return false;
    const std::vector<double> p = pos("/wcs");
    if (p.size() >= 3) {
      EXPECT_NEAR(std::hypot(p[0] - 30.0, p[1] - 10.0), 10.0, 1e-6) << "on the circle";
      EXPECT_NEAR(p[2], 5.0, 1e-9);
      apex = std::max(apex, p[1] - 10.0);
    }
    return kinCmdState(arc) == "DONE";
  }, 20000)) << kinCmdState(arc);
  EXPECT_GT(apex, 9.0) << "clockwise in XY passes through +Y";
  expectAt("/wcs", 40.0, 10.0, 5.0);

  // The system's set P1 as product coordinates from now on: the origin of
  // PCS lies 10 mm along X in world coordinates.
  EXPECT_EQ(idOf(create("motion/kin/K1/cmd/opt-pcs", table([](auto& fbb) {
              const auto perm = fbb.CreateString("PermOn");
              const auto s = fbb.CreateString("P1");
              fbb.Finish(fbt::CreateKinCmdOptPCSData(fbb, perm, s));
            }))),
            0u);
  const std::uint64_t inPcs = idOf(create("motion/kin/K1/cmd/move-abs", moveAbs(0.0, 0.0, 0.0, "PCS", 500.0)));
  ASSERT_TRUE(kinDone(inPcs)) << kinCmdState(inPcs);
  expectAt("/pcs", 0.0, 0.0, 0.0);
  expectAt("/wcs", 10.0, 0.0, 0.0);
  expectAt("", 10.0, 0.0, 0.0);

  // Interrupted on the way, the kinematics holds; continued, the line ends
  // on its target.
  const std::uint64_t longLine = idOf(create("motion/kin/K1/cmd/move-abs", moveAbs(100.0, 0.0, 0.0, "PCS", 100.0)));
  ASSERT_TRUE(stepUntil([&, n = 0]() mutable { return ++n % 10 == 0 && pos("/pcs").size() >= 1 && pos("/pcs")[0] > 10.0; }));
  idOf(create("motion/kin/K1/cmd/interrupt", table([](auto& fbb) { fbb.Finish(fbt::CreateKinCmdAbortData(fbb, 0)); })));
  std::vector<double> held;
  ASSERT_TRUE(stepUntil([&, n = 0]() mutable {
    if (++n % 20 != 0) return false;
    const std::vector<double> p = pos("/pcs");
    const bool still = !held.empty() && !p.empty() && p[0] == held[0];
    held = p;
    return still;
  }));
  ASSERT_FALSE(held.empty());
  EXPECT_LT(held[0], 100.0) << "stopped before the target";
  EXPECT_NE(kinCmdState(longLine), "DONE");
  idOf(create("motion/kin/K1/cmd/continue", dl::Variant()));
  ASSERT_TRUE(kinDone(longLine)) << kinCmdState(longLine);
  expectAt("/pcs", 100.0, 0.0, 0.0);
  expectAt("/wcs", 110.0, 0.0, 0.0);

  // The axes' own set-points follow the kinematics.
  for (const auto& [name, value] : {std::pair{"X1", 0.11}, std::pair{"Y1", 0.0}, std::pair{"Z1", 0.0}}) {
    EXPECT_NEAR(kernel->motionSys.getMotionObject(name)->toIObjAxs()->getData()->getIpoPos(), value, 1e-9) << name;
  }

  ASSERT_EQ(create("motion/cmd/opstate", str("Configuration")).result, dl::DlResult(dl::DL_OK));
  EXPECT_TRUE(waitState("Configuration"));
}

INSTANTIATE_TEST_SUITE_P(Connections, KinNodesKernelTest, ::testing::Values("inproc", "ipc"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace nodes_test
