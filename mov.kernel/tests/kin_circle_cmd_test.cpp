// Circle commands through the command table on a kernel kinematics with
// axes: circle data and target pairs arrive in the library's circle
// command in SI, by the kinematics' Cartesian units (not those of its
// axes); refusals follow the order of the checks and queue nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/bundle_if/motion_cmd.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/kin_cfg.h"
#include "motion/core/cfg/obj_unit_cfg.h"
#include "motion/core/cmd/kin/kin_cmd_move.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/obj_kin.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "system_fixture.h"
#include "trace_recorder.h"

namespace motion::core {
// Whether the master still has slaves to take up, read without taking the
// flag away from the cycle.
struct MasterTestAccess {
  static bool newSlavesPending(const ObjMaster& master) { return master.m_newSlaves.load(std::memory_order_acquire); }
};
}  // namespace motion::core

namespace {

using namespace motion::core;
using namespace motion::core::bundle_if;

constexpr MotionResult INVALID = 0xF010000C;
constexpr std::uint64_t UNTOUCHED = 77;

class KinCircleCmd : public ::testing::Test {
 protected:
  void SetUp() override {
    DebugTrace::setGTrace(&trace);
    kernel = std::make_unique<systest::Kernel>();
    ASSERT_TRUE(kernel->initAndInstall());
    motion::jobs::ExtDepMgr::getInstance().setObjFactory(kernel->system.getObjFactory());
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(kernel->system.getObjectManager());
    motion::commands::ExtDepMgr::getInstance().setObjectManager(kernel->system.getObjectManager());
    ASSERT_EQ(motionCmd.init(&kernel->system), CMD_OK);
    ASSERT_TRUE(kernel->boot());
    ASSERT_EQ(kernel->motionSys.createKinematic("K", {"X", "Y", "Z"}), SYS_OK);
    // Cartesian X, Y, Z in inch and the radius in cm; the axes stay in their own unit.
    cfg::IKinCfg* c = kin()->toIObjKin()->getKinCfg();
    auto units = c->getKinUnitCfg()->getKinCfg();
    for (int i = 0; i < 3; ++i) units[i] = UNIT_IN;
    ASSERT_TRUE(c->getKinUnitCfg()->setKinCfg(units));
    ASSERT_TRUE(c->getUnitCfg()->setUnit(UnitValueType::POSITION, UNIT_CM));
    ASSERT_EQ(kernel->motionSys.requestMotionState("Booting"), SYS_OK);
    ASSERT_TRUE(kernel->waitState("Running"));
    // No cycle runs here: take up the joined axes as the kinematics' first
    // cycle would, since commands are refused until then.
    (void)ownKin()->determineState();
    ASSERT_FALSE(motion::core::MasterTestAccess::newSlavesPending(*static_cast<ObjMaster*>(ownKin()->getMaster()))) << "axes taken up";
  }
  void TearDown() override {
    kernel.reset();
    motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
    motion::jobs::ExtDepMgr::getInstance().setObjFactory(nullptr);
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(nullptr);
    DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
  }
  IObj* kin() { return kernel->motionSys.getMotionObject("K"); }
  ObjKin* ownKin() { return dynamic_cast<ObjKin*>(kin()); }
  MotionCmdIf2KinT* t() { return motionCmd.getMotionCmdIf2()->kin; }
  void* h() { return motionCmd.getMotionCmdIf2()->handle; }
  // The newest circle command in the kinematics' buffer, or null.
  const cmd::ICmd* newestCircle() {
    cmd::ICmdFrame* frame = ownKin()->getNewestCmdInPrepBuffer();
    cmd::ICmd* c = frame != nullptr ? frame->getCommand() : nullptr;
    const cmd::kin::IKinCmd* k = c != nullptr ? c->toIKinCmd() : nullptr;
    return k != nullptr && (dynamic_cast<const cmd::kin::KinCmdMoveCircle2D*>(k) != nullptr ||
                            dynamic_cast<const cmd::kin::KinCmdMoveCircle3D*>(k) != nullptr)
               ? c
               : nullptr;
  }
  // What the command published for its jobs, or null.
  template <typename D>
  static const D* published(const cmd::ICmd* c) {
    const IContainer* out = nullptr;
    if (c == nullptr || isMotionFailure(c->getJobDataHandler()->registerRead(
                            D::getMyID(), &job::SectionNameList::g_cmdData, job::SECTION_MATCH_EXACT, "test", out))) {
      return nullptr;
    }
    return containerCast<D>(out);
  }
  using CircleDatum = job::JobNamedType<cmd::CmdCircleData, cmd::CmdCircleDataJD___t>;
  using InvMeaningDatum = job::JobNamedType<bool, AllowInvMeaningJD___t>;
  bool sentDiag(std::uint32_t main, std::uint32_t detail, const std::string& text) const {
    char head[96];
    std::snprintf(head, sizeof head, "Diagnosis sent: main=0x%X, detail=0x%X,", main, detail);
    for (const auto& l : trace.lines()) {
      if (l.text.find(head) != std::string::npos && l.text.find(text) != std::string::npos) return true;
    }
    return false;
  }

  movtest::TraceRecorder trace;
  MotionCmd motionCmd;
  std::unique_ptr<systest::Kernel> kernel;
  dia::CmdSourceInfo src{dia::CmdSourceType::DATALAYER, 7, "test"};
  const MovDynamicLimits lim{10.0, 100.0, 100.0, 0.0, 0.0, 0.0, 0.0};
};

TEST_F(KinCircleCmd, CircleDataArriveInSIByTheKinematicsCartesianUnits) {
  const MovCmdKinPosePair target[] = {{10.0, 0, 1}, {20.0, 1, 3}};  // X incremental, Y short way; in inch
  const MovCmdCircleDataPair circle[] = {
      {2.0, 0, 0},  // RADIUS: cm
      {1.0, 1, 2},  // CP_X: inch, attribute kept
      {3.0, 6, 0},  // IP_Z: inch
      {4.0, 7, 0},  // REV: a plain number
  };
  std::uint64_t id = UNTOUCHED;
  ASSERT_EQ(t()->kinMove3DCircleCmd(h(), &src, "K", target, 2, circle, 4, 1, &lim, 1, &id), CMD_OK)
      << kin()->getDiagnosis()->getDescription();
  EXPECT_NE(id, UNTOUCHED);
  const cmd::ICmd* made = newestCircle();
  ASSERT_NE(made, nullptr) << "the library's circle took the record";
  ASSERT_NE(published<InvMeaningDatum>(made), nullptr);
  EXPECT_TRUE(published<InvMeaningDatum>(made)->get());
  ASSERT_NE(published<CircleDatum>(made), nullptr);
  const cmd::CmdCircleData& data = published<CircleDatum>(made)->get();
  ASSERT_EQ(data.count, 4u);
  EXPECT_NEAR(data.pairs[0].value, 0.02, 1e-15);
  EXPECT_NEAR(data.pairs[1].value, 0.0254, 1e-15);
  EXPECT_EQ(data.pairs[1].attribute, 2u);
  EXPECT_NEAR(data.pairs[2].value, 0.0762, 1e-15);
  EXPECT_EQ(data.pairs[3].value, 4.0);
  ASSERT_NE(published<job::CmdTargetKinPoseDatum>(made), nullptr);
  const cmd::CmdKinPose& pose = published<job::CmdTargetKinPoseDatum>(made)->get();
  EXPECT_NEAR(pose.pairs[0].value, 0.254, 1e-15) << "X in the kinematics' inch";
  EXPECT_NEAR(pose.pairs[1].value, 0.508, 1e-15);
  EXPECT_EQ(pose.pairs[0].attribute, 1u) << "each target pair keeps its attribute";
  EXPECT_EQ(pose.pairs[1].attribute, 3u);
  EXPECT_TRUE(trace.contains("target=[X=10.000000:INCR_VALUE,Y=20.000000:SHORT_WAY]"));
}

// A test of its own: the preparation thread may refuse the circle above at
// any time (its values make no circle) and stop the kinematics, which then
// takes no further command.
TEST_F(KinCircleCmd, PlaneCircleDataArriveInSIAndKeepPCS) {
  const MovCmdKinPosePair target[] = {{10.0, 0}, {20.0, 1}};  // X, Y in inch
  const MovCmdCircleDataPair circle[] = {
      {2.0, 0, 0},  // RADIUS: cm
      {1.0, 1, 2},  // CP_X: inch
  };
  std::uint64_t id = UNTOUCHED;
  ASSERT_EQ(t()->kinMove2DCircleCmd(h(), &src, "K", 22, target, 2, circle, 2, &lim, &id), CMD_OK)
      << kin()->getDiagnosis()->getDescription();
  const cmd::ICmd* made = newestCircle();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(published<InvMeaningDatum>(made), nullptr) << "the plane circle has no inverse-meaning flag";
  ASSERT_NE(published<job::KinCmdTargetCOSDatum>(made), nullptr);
  EXPECT_EQ(published<job::KinCmdTargetCOSDatum>(made)->get(), cmd::kin::CmdTargetCOS::PCS);
  ASSERT_NE(published<CircleDatum>(made), nullptr);
  EXPECT_NEAR(published<CircleDatum>(made)->get().pairs[1].value, 0.0254, 1e-15);
}

TEST_F(KinCircleCmd, RefusedCircleDataQueueNothing) {
  const MovCmdKinPosePair target[] = {{10.0, 0}, {20.0, 1}};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<MovCmdCircleDataPair> circle;
    std::uint32_t detail;  // 0: no diagnosis, the error level stays
    const char* text;
  };
  const Case cases[] = {
      {"not a number", {{nan, 0, 0}}, 0x0C5604B4, ""},
      {"UNDEF", {{1.0, 8, 0}}, 0x0C570164, "Invalid meaning 'UNDEF' in circle data meaning configured!"},
      {"beyond UNDEF", {{1.0, 9, 0}}, 0x0C570164,
       "Invalid meaning 'Unknown meaning' in circle data meaning configured!"},
      {"nine pairs", std::vector<MovCmdCircleDataPair>(9, MovCmdCircleDataPair{1.0, 0, 0}), 0, ""},
  };
  const std::uint64_t queued = ownKin()->getNumberOfPrepBufferCmds();
  for (const Case& c : cases) {
    kin()->setErrLevel(ErrLevel::UNDEFINED, true);
    std::uint64_t id = UNTOUCHED;
    EXPECT_EQ(t()->kinMove3DCircleCmd(h(), &src, "K", target, 2, c.circle.data(), c.circle.size(), 1, &lim, 0, &id),
              INVALID)
        << c.what;
    EXPECT_EQ(id, UNTOUCHED) << c.what;
    if (c.detail != 0) {
      EXPECT_TRUE(sentDiag(0x090F201F, c.detail, c.text)) << c.what;
      EXPECT_EQ(kin()->getErrLevel()->load(), ErrLevel::LIGHT) << c.what;
    } else {
      EXPECT_EQ(kin()->getErrLevel()->load(), ErrLevel::UNDEFINED) << c.what;
    }
    EXPECT_EQ(ownKin()->getNumberOfPrepBufferCmds(), queued) << c.what;
  }
  std::uint64_t id = UNTOUCHED;
  EXPECT_EQ(t()->kinMove3DCircleCmd(h(), &src, "K", target, 2, nullptr, 1, 1, &lim, 0, &id), INVALID);
  EXPECT_EQ(id, UNTOUCHED);
}

// No pairs need no pointers: the command is made with empty target and
// circle data, and the library's circle judges them.
TEST_F(KinCircleCmd, EmptyPairsNeedNoPointersAndReachTheLibrary) {
  std::uint64_t id = UNTOUCHED;
  ASSERT_EQ(t()->kinMove3DCircleCmd(h(), &src, "K", nullptr, 0, nullptr, 0, 1, &lim, 0, &id), CMD_OK)
      << kin()->getDiagnosis()->getDescription();
  EXPECT_NE(id, UNTOUCHED);
  EXPECT_TRUE(trace.contains("new kin cmd KinCmdCircle3D for K (target=[], circle=[], vel=10.000000"));
  const cmd::ICmd* made = newestCircle();
  ASSERT_NE(made, nullptr);
  ASSERT_NE(published<CircleDatum>(made), nullptr);
  EXPECT_EQ(published<CircleDatum>(made)->get().count, 0u);
  ASSERT_NE(published<job::CmdTargetKinPoseDatum>(made), nullptr);
  EXPECT_EQ(published<job::CmdTargetKinPoseDatum>(made)->get().count, 0u);
}

// The traces name the type and list at most four circle pairs, each ended
// by ", "; only the 3D circle's created trace tells about invalid meanings.
TEST_F(KinCircleCmd, TracesListAtMostFourPairsAndTheMeaningsFlag) {
  const MovCmdKinPosePair target[] = {{10.0, 0}, {20.0, 1}};
  const MovCmdCircleDataPair circle[] = {{2.0, 0, 0}, {1.0, 1, 2}, {3.0, 6, 0}, {4.0, 7, 0}, {5.0, 2, 2}};
  const char* circleText = "circle=[RADIUS=2.000000, CP_X=1.000000, IP_Z=3.000000, REV=4.000000, ]";
  std::uint64_t id = UNTOUCHED;
  trace.clear();
  ASSERT_EQ(t()->kinMove3DCircleCmd(h(), &src, "K", target, 2, circle, 5, 1, &lim, 1, &id), CMD_OK)
      << kin()->getDiagnosis()->getDescription();
  EXPECT_TRUE(trace.contains(std::string("new kin cmd KinCmdCircle3D for K (target=[X=10.000000:UNDEF,Y=20.000000:UNDEF], ") +
                             circleText + ", vel=10.000000, acc=100.000000, dec=100.000000, jrkAcc=0.000000, "
                             "jrkDec=0.000000) received"));
  EXPECT_TRUE(trace.contains(std::string(circleText) + ", vel=10.000000, acc=100.000000, dec=100.000000, "
                             "jrkAcc=0.000000, jrkDec=0.000000, invalid meanings allowed) created, cmdID=" +
                             std::to_string(id)));
  trace.clear();
  id = UNTOUCHED;
  ASSERT_EQ(t()->kinMove2DCircleCmd(h(), &src, "K", 21, target, 2, circle, 2, &lim, &id), CMD_OK)
      << kin()->getDiagnosis()->getDescription();
  EXPECT_TRUE(trace.contains("new kin cmd KinCmdCircle2D_CW for K (target=[X=10.000000:UNDEF,Y=20.000000:UNDEF], "
                             "circle=[RADIUS=2.000000, CP_X=1.000000, ], vel=10.000000, acc=100.000000, "
                             "dec=100.000000, jrkAcc=0.000000, jrkDec=0.000000) created, cmdID=" +
                             std::to_string(id)));
  EXPECT_FALSE(trace.contains("invalid meanings"));
}

// A 3D circle names its coordinate system; one outside PCS to TCS is
// refused by the target check, before anything is converted or queued.
TEST_F(KinCircleCmd, A3DCircleOutsideTheCoordinateSystemsIsRefused) {
  const MovCmdKinPosePair target[] = {{10.0, 0}, {20.0, 1}};
  const MovCmdCircleDataPair circle[] = {{1.0, 0, 0}};
  const std::uint64_t queued = ownKin()->getNumberOfPrepBufferCmds();
  for (const std::int32_t cos : {0, 7}) {
    kin()->setErrLevel(ErrLevel::UNDEFINED, true);
    trace.clear();
    std::uint64_t id = UNTOUCHED;
    EXPECT_EQ(t()->kinMove3DCircleCmd(h(), &src, "K", target, 2, circle, 1, cos, &lim, 0, &id), INVALID) << cos;
    EXPECT_EQ(id, UNTOUCHED) << cos;
    EXPECT_TRUE(sentDiag(0x090F2019, 0x0C550211, "target coord system")) << cos;
    EXPECT_EQ(kin()->getErrLevel()->load(), ErrLevel::LIGHT) << cos;
    EXPECT_EQ(ownKin()->getNumberOfPrepBufferCmds(), queued) << cos;
  }
}

// A 2D circle call hands its type on, but only the circle types are
// created: any other would queue, say, a reset or a 3D circle from it.
TEST_F(KinCircleCmd, A2DCircleOfAnotherTypeIsRefusedAfterTheObjectChecks) {
  const MovCmdKinPosePair target[] = {{10.0, 0}, {20.0, 1}};
  const std::uint64_t queued = ownKin()->getNumberOfPrepBufferCmds();
  const std::pair<std::uint32_t, const char*> types[] = {{1u, "Dummy"},    {2u, "MoveAbs"}, {4u, "GroupEna"},
                                                         {5u, "GroupDis"}, {6u, "Reset"},   {20u, "KinCmdCircle3D"}};
  for (const auto& [type, text] : types) {
    kin()->setErrLevel(ErrLevel::UNDEFINED, true);
    trace.clear();
    std::uint64_t id = UNTOUCHED;
    EXPECT_EQ(t()->kinMove2DCircleCmd(h(), &src, "K", type, target, 2, nullptr, 0, &lim, &id), INVALID) << type;
    EXPECT_EQ(id, UNTOUCHED) << type;
    EXPECT_TRUE(sentDiag(0x090F2011, 0x0C570101, std::string("command type ") + text))
        << type;
    EXPECT_EQ(kin()->getErrLevel()->load(), ErrLevel::LIGHT) << type;
    EXPECT_EQ(ownKin()->getNumberOfPrepBufferCmds(), queued) << type;
  }
  // The name check comes first: an unknown kinematics is named as such.
  std::uint64_t id = UNTOUCHED;
  EXPECT_EQ(t()->kinMove2DCircleCmd(h(), &src, "nope", 6, target, 2, nullptr, 0, &lim, &id), 0xF0100004u);
}

// The meanings of a move's pairs are the library's to judge: a meaning
// given twice is queued; one beyond UNDEF has no unit to convert from.
TEST_F(KinCircleCmd, ExMovesLeaveTheMeaningsToTheConversionAndTheLibrary) {
  const MovCmdKinPosePair twice[] = {{10.0, 0}, {20.0, 0}};
  std::uint64_t id = UNTOUCHED;
  ASSERT_EQ(t()->kinMoveCmdEx(h(), &src, "K", twice, 2, 1, &lim, 1, &id), CMD_OK)
      << kin()->getDiagnosis()->getDescription();
  EXPECT_NE(id, UNTOUCHED);
  const MovCmdKinPosePair unknown[] = {{10.0, 56}};
  id = UNTOUCHED;
  EXPECT_EQ(t()->kinMoveCmdEx(h(), &src, "K", unknown, 1, 1, &lim, 1, &id), INVALID);
  EXPECT_EQ(id, UNTOUCHED);
  EXPECT_TRUE(sentDiag(0x090F2019, 0x0C570164, "Invalid meaning 'Unknown meaning' in target position meaning configured!"));
}

// Ending a contour marks the newest prepared command, where the contour
// command waiting for prepared commands stops.
TEST_F(KinCircleCmd, EndingAContourMarksTheNewestPreparedCommand) {
  std::uint64_t id = UNTOUCHED;
  ASSERT_EQ(t()->kinContourCmd(h(), &src, "K", 1, 0, &id), CMD_OK);
  EXPECT_EQ(id, 0u);
  const MovCmdKinPosePair target[] = {{10.0, 0}, {20.0, 1}};
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  ASSERT_EQ(t()->kinMoveCmdEx(h(), &src, "K", target, 2, 1, &lim, 1, &first), CMD_OK);
  ASSERT_EQ(t()->kinMoveCmdEx(h(), &src, "K", target, 2, 1, &lim, 1, &second), CMD_OK);
  cmd::ICmdFrame* newest = ownKin()->getNewestCmdInPrepBuffer();
  ASSERT_NE(newest, nullptr);
  ASSERT_NE(newest->getNext(), nullptr);
  const auto end = cmd::CmdFrameFlags::CONTOUR_END;
  EXPECT_FALSE(newest->getCmdFrameFlag(end));
  id = UNTOUCHED;
  ASSERT_EQ(t()->kinContourCmd(h(), &src, "K", 0, 0, &id), CMD_OK);
  EXPECT_EQ(id, 0u);
  EXPECT_TRUE(newest->getCmdFrameFlag(end));
  EXPECT_FALSE(newest->getNext()->getCmdFrameFlag(end)) << "only the newest";
  EXPECT_FALSE(kin()->toIObjKin()->getData()->getCmdStreaming());
}

// The command that would fill the preparation buffer to the configured
// number is refused, without a diagnosis of its own.
TEST_F(KinCircleCmd, ThePreparationBufferRefusesTheCommandThatWouldFillIt) {
  kin()->toIObjKin()->getKinCfg()->getFlatItems().setItem(cfg::KinCfgFlatItemsEnum::CMD_BUFFER_SIZE,
                                                          std::uint64_t{30});
  const MovCmdKinPosePair target[] = {{10.0, 0}, {20.0, 1}};
  while (ownKin()->getNumberOfPrepBufferCmds() < 29) {
    std::uint64_t id = 0;
    ASSERT_EQ(t()->kinMoveCmdEx(h(), &src, "K", target, 2, 1, &lim, 1, &id), CMD_OK)
        << ownKin()->getNumberOfPrepBufferCmds();
  }
  trace.clear();
  std::uint64_t id = UNTOUCHED;
  EXPECT_EQ(t()->kinMoveCmdEx(h(), &src, "K", target, 2, 1, &lim, 1, &id), 0xF0100013u);
  EXPECT_EQ(id, UNTOUCHED);
  bool traced = false;
  for (const auto& l : trace.lines()) {
    traced = traced || l.text.find("preparation buffer is full (max size configured to: 30).") != std::string::npos;
    EXPECT_EQ(l.text.find("Diagnosis sent"), std::string::npos) << l.text;
  }
  EXPECT_TRUE(traced);
}

// A configuration of another library may come without units: the pair is
// refused with the reason instead of being read through a missing table.
TEST_F(KinCircleCmd, AConfigurationWithoutUnitsRefusesTheCircleValues) {
  struct NoUnits : cfg::KinCfg {
    using cfg::KinCfg::KinCfg;
    using cfg::KinCfg::getKinUnitCfg;
    using cfg::KinCfg::getUnitCfg;
    const cfg::IObjUnitCfg* getUnitCfg() const override { return nullptr; }
    const cfg::KinUnitCfg* getKinUnitCfg() const override { return nullptr; }
  };
  struct Units : MotionCmd {
    using MotionCmdKin::getKinCircleDataUnits;
  };
  NoUnits config(kin()->getDiagnosis(), nullptr);
  const Units units;
  for (std::uint16_t meaning : {std::uint16_t{job::CIRCLE_RADIUS}, std::uint16_t{job::CIRCLE_CP_Y}}) {
    Unit unit = UNIT_MM;
    std::string text;
    EXPECT_FALSE(units.getKinCircleDataUnits(meaning, config, unit, text)) << meaning;
    EXPECT_EQ(text, "the kinematics has no unit configuration") << meaning;
  }
}

// The conversion works on the pairs it is given: those before a pair it
// refuses stay converted (the caller drops the record), and a count beyond
// the eight pairs the record holds never reaches past them.
TEST_F(KinCircleCmd, CircleDataAreConvertedInPlaceWithinTheirEightPairs) {
  struct Units : MotionCmd {
    using MotionCmdKin::kinCircleDataToSI;
  };
  const Units units;
  const cfg::IKinCfg& config = *kin()->toIObjKin()->getKinCfg();
  cmd::CmdCircleData data;
  data.pairs[0] = {2.0, job::CIRCLE_RADIUS};  // cm
  data.pairs[1] = {1.0, job::CIRCLE_CP_X};    // inch
  data.pairs[2] = {3.0, job::CIRCLE_UNDEF};
  data.pairs[3] = {4.0, job::CIRCLE_CP_Y};
  data.count = 4;
  std::string text;
  EXPECT_FALSE(units.kinCircleDataToSI(config, data, text));
  EXPECT_EQ(text, "Invalid meaning 'UNDEF' in circle data meaning configured!");
  EXPECT_DOUBLE_EQ(data.pairs[0].value, 0.02);
  EXPECT_DOUBLE_EQ(data.pairs[1].value, 0.0254);
  EXPECT_EQ(data.pairs[2].value, 3.0);
  EXPECT_EQ(data.pairs[3].value, 4.0) << "nothing after the refused pair";

  cmd::CmdCircleData all;
  for (auto& pair : all.pairs) pair = {1.0, job::CIRCLE_REV};
  all.pairs[7] = {1.0, job::CIRCLE_RADIUS};
  all.count = 1u << 30;
  text.clear();
  EXPECT_TRUE(units.kinCircleDataToSI(config, all, text)) << text;
  EXPECT_DOUBLE_EQ(all.pairs[7].value, 0.01);
  EXPECT_EQ(all.pairs[0].value, 1.0) << "a REV pair stays as it is";
}

}  // namespace

namespace {

// Contour starts and ends against the command-streaming flag: a start
// without prepared commands and every end are done at once, without a
// command; starting while streaming or ending while not is refused.
TEST_F(KinCircleCmd, ContourStartsAndEndsFollowTheStreamingFlag) {
  data::IKinData* data = kin()->toIObjKin()->getData();
  ASSERT_FALSE(data->getCmdStreaming());
  struct Case {
    const char* what;
    bool isStart;
    std::uint32_t prepCmds;
    MotionResult expected;
    std::uint32_t detail;  // 0: accepted
    bool streamingAfter;
    bool queues;
    const char* text;
  };
  const Case cases[] = {
      {"start without prepared commands", true, 0, CMD_OK, 0, true, false,
       "new kin cmd contour for K (isStart=true; prepCmds=0) received, cmdID=instantly done"},
      {"start again", true, 0, 0xF010000B, 0x0C570220, true, false, ""},
      {"start again waiting for commands", true, 3, 0xF010000B, 0x0C570220, true, false, ""},
      {"end", false, 0, CMD_OK, 0, false, false,
       "new kin cmd contour for K (isStart=false; prepCmds=0) received, cmdID=instantly done"},
      {"end again", false, 0, 0xF010000B, 0x0C570221, false, false, ""},
      {"start waiting for two commands", true, 2, CMD_OK, 0, true, true,
       "new kin cmd contour for K (isStart=true; prepCmds=2) created, cmdID="},
  };
  for (const Case& c : cases) {
    kin()->setErrLevel(ErrLevel::UNDEFINED, true);
    trace.clear();
    const std::uint64_t queued = ownKin()->getNumberOfPrepBufferCmds();
    std::uint64_t id = UNTOUCHED;
    EXPECT_EQ(t()->kinContourCmd(h(), &src, "K", c.isStart, c.prepCmds, &id), c.expected) << c.what;
    EXPECT_EQ(data->getCmdStreaming(), c.streamingAfter) << c.what;
    EXPECT_EQ(ownKin()->getNumberOfPrepBufferCmds(), queued + (c.queues ? 1 : 0)) << c.what;
    char received[128];
    std::snprintf(received, sizeof received, "new kin cmd contour for K (isStart=%s; prepCmds=%u) received",
                  c.isStart ? "true" : "false", c.prepCmds);
    EXPECT_TRUE(trace.contains(received)) << c.what;
    if (c.detail != 0) {
      EXPECT_EQ(id, UNTOUCHED) << c.what;
      EXPECT_TRUE(sentDiag(0x090F201A, c.detail, "")) << c.what;
      EXPECT_EQ(kin()->getErrLevel()->load(), ErrLevel::LIGHT) << c.what;
    } else {
      EXPECT_EQ(id == 0, !c.queues) << c.what;
      EXPECT_TRUE(trace.contains(c.text)) << c.what;
      EXPECT_EQ(kin()->getErrLevel()->load(), ErrLevel::UNDEFINED) << c.what;
    }
  }
}

// The jog by an increment takes 0.0; the continuous jog takes none.
struct JogIncrementCase {
  const char* what;
  std::uint32_t type;
  double incr;
  MotionResult expected;
};

void PrintTo(const JogIncrementCase& c, std::ostream* os) { *os << c.what; }

// One kernel per row: a jog queued by one row is prepared by the kernel's
// preparation thread and may stop the kinematics before the next row asks.
class KinJogIncrement : public KinCircleCmd, public ::testing::WithParamInterface<JogIncrementCase> {};

TEST_P(KinJogIncrement, AnIncrementOfZeroIsAJogByNothingAndTheContinuousJogTakesNone) {
  const JogIncrementCase& c = GetParam();
  double dirs[16] = {};
  dirs[0] = 1.0;
  const std::uint64_t queued = ownKin()->getNumberOfPrepBufferCmds();
  std::uint64_t id = UNTOUCHED;
  EXPECT_EQ(t()->kinJogCmd(h(), &src, "K", c.type, dirs, 1, c.incr, &lim, &id), c.expected)
      << c.what << ": " << kin()->getDiagnosis()->getDescription();
  EXPECT_EQ(id != UNTOUCHED, c.expected == CMD_OK) << c.what;
  EXPECT_EQ(ownKin()->getNumberOfPrepBufferCmds(), queued + (c.expected == CMD_OK ? 1 : 0)) << c.what;
  if (c.expected != CMD_OK) {
    EXPECT_TRUE(sentDiag(0x090F2013, 0x0C550141, "jogIncr:0.50000 cm"));
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, KinJogIncrement,
                         ::testing::Values(JogIncrementCase{"JogRelWithZero", 9, 0.0, CMD_OK},
                                           JogIncrementCase{"JogRelWithARoundingErrorBelowZero", 9, -1e-7, CMD_OK},
                                           JogIncrementCase{"JogAbsWithZero", 8, 0.0, CMD_OK},
                                           JogIncrementCase{"JogAbsWithAnIncrement", 8, 0.5, INVALID}),
                         [](const ::testing::TestParamInfo<JogIncrementCase>& info) {
                           return std::string(info.param.what);
                         });

// The direct move by pairs stores no limits, but checks them as absolute
// limits all the same; its asynchronous form checks them as factors.
TEST_F(KinCircleCmd, DirectMovesByPairsCheckTheLimitsTheyDoNotStore) {
  const MovCmdKinPosePair target[] = {{10.0, 0}, {20.0, 1}};
  const MovDynamicLimits negative{-1.0, 100.0, 100.0, 0.0, 0.0, 0.0, 0.0};
  const MovDynamicLimits oneJerk{10.0, 100.0, 100.0, 5.0, 0.0, 0.0, 0.0};
  const MovDynamicLimits aboveOne{0.5, 1.5, 0.5, 0.0, 0.0, 0.0, 0.0};
  struct Case {
    const char* what;
    bool async;
    MovDynamicLimits limits;
    MotionResult expected;
    std::uint32_t main;
    std::uint32_t detail;
  };
  const Case cases[] = {
      {"negative velocity", false, negative, INVALID, 0x090F2012, 0x0C560100},
      {"jerk on one side", false, oneJerk, INVALID, 0x090F2001, 0x0C570009},
      {"factor above 1 taken as an absolute limit", false, aboveOne, CMD_OK, 0, 0},
      {"async: factor above 1", true, aboveOne, INVALID, 0x090F2012, 0x0C560101},
      {"async: absolute limits are no factors", true, lim, INVALID, 0x090F2012, 0x0C560100},
  };
  for (const Case& c : cases) {
    kin()->setErrLevel(ErrLevel::UNDEFINED, true);
    trace.clear();
    const std::uint64_t queued = ownKin()->getNumberOfPrepBufferCmds();
    std::uint64_t id = UNTOUCHED;
    const MotionResult r = c.async ? t()->kinMoveDirectAsyncCmdEx(h(), &src, "K", target, 2, 1, &c.limits, 1, &id)
                                   : t()->kinMoveDirectCmdEx(h(), &src, "K", target, 2, 1, &c.limits, 1, &id);
    EXPECT_EQ(r, c.expected) << c.what << ": " << kin()->getDiagnosis()->getDescription();
    EXPECT_EQ(ownKin()->getNumberOfPrepBufferCmds(), queued + (c.expected == CMD_OK ? 1 : 0)) << c.what;
    if (c.expected != CMD_OK) {
      EXPECT_EQ(id, UNTOUCHED) << c.what;
      EXPECT_TRUE(sentDiag(c.main, c.detail, "")) << c.what;
      EXPECT_EQ(kin()->getErrLevel()->load(), ErrLevel::LIGHT) << c.what;
    }
  }
}

}  // namespace
