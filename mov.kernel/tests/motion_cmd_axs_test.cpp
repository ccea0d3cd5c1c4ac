// The command C tables on a running kernel: the axis commands through
// their slots, values in user units arriving in base units, every refusal of the
// shared creation path, overrides, error levels and generic commands.

#include <cmath>
#include <functional>
#include <string>
#include <vector>
#include <limits>
#include <type_traits>

#include "motion_cmd_fixture.h"

namespace cmdtest {
namespace {

constexpr MotionResult OK = 0x100000;
constexpr std::uint64_t UNTOUCHED = 0xABCDEF;
const MovDynamicLimits LIM{10.0, 100.0, 100.0, 0.0, 0.0, 0.0, 0.0};

TEST_F(CmdKernelTest, ANullHandleIsRefusedByEverySlotAndTheIdStaysUntouched) {
  std::uint64_t id = UNTOUCHED;
  MovProbeData probe{};
  const double targets[16] = {};
  CmdTypeID type{ObjectType::Axis, "X"};
  struct Case {
    const char* what;
    MotionResult r;
  };
  const Case cases[] = {
      {"AxsPosCmd", table()->axsPosCmd(nullptr, &src, "A", 1, 0.0, &LIM, 1, &id)},
      {"AxsPosCmdEx", table2()->axs->axsPosCmdEx(nullptr, &src, "A", 1, 0.0, &LIM, 0, 1, &id)},
      {"AxsPowerCmd", table()->axsPowerCmd(nullptr, &src, "A", 1, &id)},
      {"AxsResetCmd", table()->axsResetCmd(nullptr, &src, "A", &id)},
      {"AxsProbeCmd", table()->axsProbeCmd(nullptr, &src, "A", "", 0, &probe, &id)},
      {"GenericCmd", table()->genericCmd(nullptr, &src, "A", &type, nullptr, 1, &id)},
      {"SetOverride", table()->setOverride(nullptr, &src, "A", 0.5, &id)},
      {"KinMoveCmd", table()->kinMoveCmd(nullptr, &src, "K", 2, targets, 1, &LIM, 1, &id)},
      {"KinBlend", table()->kinBlend(nullptr, &src, 0, "K", 1.0, 1.0)},
      {"KinPathSmoothCmd", table2()->kin->kinPathSmoothCmd(nullptr, &src, "K", 1, 0.1, 0, 0, &id)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.r, 0xF0100001u) << c.what;
  EXPECT_EQ(id, UNTOUCHED);
  EXPECT_TRUE(factories.created.empty());
}

// A caller in C may hand null for a record it should have passed: read as
// it stands the function would dereference it. It is refused instead.
TEST_F(CmdKernelTest, NullRecordsAndNullIdsAreRefusedWithoutACommand) {
  std::uint64_t id = UNTOUCHED;
  const double targets[16] = {};
  struct Case {
    const char* what;
    MotionResult r;
  };
  const Case cases[] = {
      {"no source", table()->axsPosCmd(h(), nullptr, "A", 1, 0.0, &LIM, 1, &id)},
      {"no id", table()->axsResetCmd(h(), &src, "A", nullptr)},
      {"no limits", table()->axsPosCmd(h(), &src, "A", 1, 0.0, nullptr, 1, &id)},
      {"no kinematics limits", table()->kinMoveCmd(h(), &src, "K", 2, targets, 1, nullptr, 1, &id)},
      {"no option source", table()->kinBlend(h(), nullptr, 0, "K", 1.0, 1.0)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.r, 0xF010000Cu) << c.what;
  EXPECT_EQ(id, UNTOUCHED);
  EXPECT_TRUE(factories.created.empty());
}

TEST_F(CmdKernelTest, TablesHoldTheKernelSlotsAndLeaveTheExtensionSlotsNull) {
  EXPECT_EQ(table()->handle, static_cast<void*>(&motionCmd));
  EXPECT_EQ(table2()->handle, table()->handle) << "both handles are the command object";
  EXPECT_EQ(table()->kinGroupCmd, &MOV_KERNEL_KinGroupCmd);
  EXPECT_EQ(table()->reserved2, nullptr);
  EXPECT_EQ(table()->axsFixedStopCmd, nullptr);
  EXPECT_EQ(table()->waitPrepareCmd, nullptr);
  EXPECT_EQ(table2()->axs->axsPosCmdEx, &MOV_KERNEL_AxsPosCmdEx);
  auto* axsWords = reinterpret_cast<void**>(table2()->axs);
  for (int s = 12; s <= 29; ++s) {
    if (s == 19 || s == 20) continue;  // probe and probe abort are the kernel's
    EXPECT_EQ(axsWords[s], nullptr) << "axis slot " << s;
  }
  auto* spare = reinterpret_cast<void**>(table2()->spare);
  for (int s = 0; s < MOTION_CMD_IF2_SPARE_SLOTS; ++s) EXPECT_EQ(spare[s], nullptr) << s;
  auto* flat = reinterpret_cast<void**>(table());
  for (int s = 71; s < MOTION_CMD_IF_WORDS; ++s) EXPECT_EQ(flat[s], nullptr) << s;
}

// An extension writes its slots itself, in the tables it was handed; the
// kernel has no function for it and reads the slot back as written.
TEST_F(CmdKernelTest, AnExtensionWritesItsOwnSlotsAndTheKernelReadsThemBack) {
  void* fn = reinterpret_cast<void*>(&MOV_KERNEL_AxsPosCmd);
  MovWriteSlot(MovCmdIfSlotWord(table(), table2(), MOV_CMD_IF_FLAT, 36), fn);
  EXPECT_EQ(table()->axsFixedStopCmd, fn);
  EXPECT_EQ(__atomic_load_n(MovCmdIfSlotWord(table(), table2(), MOV_CMD_IF_FLAT, 36), __ATOMIC_ACQUIRE), fn);
  MovWriteSlot(MovCmdIfSlotWord(table(), table2(), MOV_CMD_IF2_KIN_OPT, 12), fn);
  EXPECT_EQ(table2()->kinOpt->kinBeltSync, fn);
  MovWriteSlot(MovCmdIfSlotWord(table(), table2(), MOV_CMD_IF2_AXS, 22), fn);
  EXPECT_EQ(table2()->axs->axsGearInPosCmdEx, fn);
  MovWriteSlot(MovCmdIfSlotWord(table(), table2(), MOV_CMD_IF_FLAT, 36), nullptr);
  EXPECT_EQ(table()->axsFixedStopCmd, nullptr) << "an extension clears its slot";

  struct Case {
    std::int32_t table;
    std::uint32_t slot;
  };
  // Beyond a table, or a table that is not there: no word to write.
  const Case none[] = {{MOV_CMD_IF_FLAT, 171},       {MOV_CMD_IF2_GENERAL, 62}, {MOV_CMD_IF2_AXS, 89},
                       {MOV_CMD_IF2_SPARE, 20},      {MOV_CMD_IF2_KIN, 36},     {MOV_CMD_IF2_KIN_OPT, 64},
                       {7, 0}};
  for (const Case& c : none) {
    EXPECT_EQ(MovCmdIfSlotWord(table(), table2(), c.table, c.slot), nullptr) << c.table << "/" << c.slot;
  }
  EXPECT_EQ(MovCmdIfSlotWord(nullptr, table2(), MOV_CMD_IF_FLAT, 36), nullptr);
  EXPECT_EQ(MovCmdIfSlotWord(table(), nullptr, MOV_CMD_IF2_AXS, 22), nullptr);
  MovWriteSlot(nullptr, fn);  // nothing to write, nothing happens
  EXPECT_EQ(MovCmdIfSlotWord(table(), table2(), MOV_CMD_IF2_KIN, 18),
            reinterpret_cast<void**>(&table2()->kin->kinPathSmoothCmd));
}

TEST_F(CmdKernelTest, PositionsInUserUnitsArriveInBaseUnits) {
  // Units are configured before "Running".
  for (const char* a : {"Lin", "Inch", "Rot"}) ASSERT_EQ(kernel->motionSys.createAxis(a), SYS_OK);
  auto setUnits = [&](const char* name, bool rotational, Unit pos, Unit vel, Unit acc, Unit jerk) {
    cfg::AxsCfg& c = axis(name)->cfg();
    if (rotational) {
      ASSERT_TRUE(c.setAxisType(cfg::AXS_TYPE_ROTATIONAL));
    }
    ObjUnitConfig units = c.getUnitCfg()->getCfg();
    units[0] = pos;
    units[1] = vel;
    units[2] = acc;
    units[3] = jerk;
    ASSERT_TRUE(c.getUnitCfg()->setCfg(units)) << name;
  };
  setUnits("Lin", false, UNIT_MM, UNIT_MM_PER_S, UNIT_MM_PER_S2, UNIT_MM_PER_S3);
  setUnits("Inch", false, UNIT_IN, UNIT_IN_PER_S, UNIT_IN_PER_S2, UNIT_IN_PER_S3);
  setUnits("Rot", true, UNIT_REV, UNIT_REV_PER_S, UNIT_REV_PER_S2, UNIT_REV_PER_S3);
  runWith({});
  struct Case {
    const char* axis;
    double target;
    double factor;  // one user unit in base units (rotational: degrees)
  };
  const double rev = 360.0;
  const Case cases[] = {{"Lin", 250.0, 1e-3}, {"Inch", 10.0, 0.0254}, {"Rot", 0.25, rev}};
  for (const Case& c : cases) {
    std::uint64_t id = 0;
    const MovDynamicLimits lim{20.0, 40.0, 50.0, 60.0, 70.0, 0.0, 0.0};
    ASSERT_EQ(table()->axsPosCmd(h(), &src, c.axis, 1, c.target, &lim, 1, &id), OK) << c.axis;
    RecAxsCmd* cmd = factories.last();
    ASSERT_NE(cmd, nullptr);
    EXPECT_NEAR(cmd->pos.target, c.target * c.factor, 1e-12) << c.axis;
    EXPECT_NEAR(cmd->pos.limits.vel, 20.0 * c.factor, 1e-12) << c.axis;
    EXPECT_NEAR(cmd->pos.limits.acc, 40.0 * c.factor, 1e-12) << c.axis;
    EXPECT_NEAR(cmd->pos.limits.dec, 50.0 * c.factor, 1e-12) << c.axis;
    EXPECT_NEAR(cmd->pos.limits.jerkAcc, 60.0 * c.factor, 1e-12) << c.axis;
    EXPECT_NEAR(cmd->pos.limits.jerkDec, 70.0 * c.factor, 1e-12) << c.axis;
    EXPECT_EQ(id, axis(c.axis)->nextId) << "the id the axis assigned";
    EXPECT_TRUE(factories.created.back().buffered);
  }

  // Velocity, jog and the brake limits take the same conversion.
  std::uint64_t id = 0;
  ASSERT_EQ(table()->axsVelocityCmd(h(), &src, "Lin", 5.0, &LIM, 1, 0, &id), OK);
  EXPECT_NEAR(factories.last()->vel.targetVel, 5e-3, 1e-15);
  EXPECT_TRUE(factories.last()->vel.velocityMode);
  EXPECT_FALSE(factories.created.back().buffered);
  const MovDynamicBreakLimits brake{500.0, 0.0, 0.0};
  ASSERT_EQ(table2()->axs->axsStopCmd(h(), &src, "Lin", 1, &brake, &id), OK);
  EXPECT_NEAR(factories.last()->stop.limits.dec, 0.5, 1e-12);
  EXPECT_TRUE(factories.last()->stop.stop);
  ASSERT_EQ(table()->axsAbortCmd(h(), &src, "Rot", &brake, &id), OK);
  EXPECT_NEAR(factories.last()->abort.dec, 500.0 * rev, 1e-9);
  ASSERT_EQ(table()->axsJogCmd(h(), &src, "Lin", 11, 1, 0.0, &LIM, &id), OK);
  EXPECT_EQ(factories.last()->jog.direction, -1.0);
  ASSERT_EQ(table()->axsJogCmd(h(), &src, "Lin", 12, 0, 2.0, &LIM, &id), OK);
  EXPECT_EQ(factories.last()->jog.direction, 1.0);
  EXPECT_NEAR(factories.last()->jog.increment, 2e-3, 1e-15);
}

// The operations take the command type and the directions as their types;
// a number beyond the named values still reaches the checks.
TEST_F(CmdKernelTest, AxisOperationsTakeTypedKindsAndDirections) {
  static_assert(std::is_same_v<decltype(&MotionCmdBase::axsPosCmdEx),
                               MotionResult (MotionCmdBase::*)(const CmdSourceInfo&, const char*, AxsCmdType, double,
                                                               const DynamicLimitsT&, CmdPosAbsDir, bool,
                                                               std::uint64_t&) const>);
  static_assert(std::is_same_v<decltype(&MotionCmdBase::axsPosCmd),
                               MotionResult (MotionCmdBase::*)(const CmdSourceInfo&, const char*, AxsCmdType, double,
                                                               const DynamicLimitsT&, bool, std::uint64_t&) const>);
  static_assert(std::is_same_v<decltype(&MotionCmdBase::axsJogCmd),
                               MotionResult (MotionCmdBase::*)(const CmdSourceInfo&, const char*, AxsCmdType,
                                                               CmdJogDir, double, const DynamicLimitsT&,
                                                               std::uint64_t&) const>);
  runWith({"A"});
  const DynamicLimitsT lim{10.0, 100.0, 100.0, 0.0, 0.0, 0.0, 0.0};
  const MotionCmdBase& cmd = motionCmd;
  std::uint64_t id = UNTOUCHED;
  EXPECT_EQ(cmd.axsPosCmdEx(src, "A", AxsCmdType::AXS_CMD_POS_ABS, 1.0, lim, static_cast<CmdPosAbsDir>(4), true, id),
            0xF010000Cu);
  EXPECT_TRUE(trace.contains("Invalid command direction (4)"));
  EXPECT_EQ(cmd.axsPosCmd(src, "A", static_cast<AxsCmdType>(99), 1.0, lim, true, id), 0xF010000Cu);
  EXPECT_EQ(cmd.axsJogCmd(src, "A", AxsCmdType::AXS_CMD_JOG_REL, static_cast<CmdJogDir>(2), 0.5, lim, id),
            0xF010000Cu);
  EXPECT_TRUE(trace.contains("Invalid jog direction (2)"));
  EXPECT_EQ(id, UNTOUCHED);
  axis("A")->setErrLevel(ErrLevel::UNDEFINED, true);
  ASSERT_EQ(cmd.axsPosCmdEx(src, "A", AxsCmdType::AXS_CMD_POS_ABS, 1.0, lim, CmdPosAbsDir::NEGATIVE_DIRECTION, true,
                            id),
            OK);
  EXPECT_EQ(factories.last()->pos.direction, CmdPosAbsDir::NEGATIVE_DIRECTION);
  axis("A")->setErrLevel(ErrLevel::UNDEFINED, true);
  EXPECT_EQ(cmd.axsJogCmd(src, "A", AxsCmdType::AXS_CMD_JOG_REL, CmdJogDir::NEGATIVE_DIRECTION, 0.5, lim, id), OK);
}

TEST_F(CmdKernelTest, EachAxisCommandTracesItsReceiptAndItsCreationAsMessages) {
  runWith({"A", "B"}, {"K"});
  const MotionCmdBase& cmd = motionCmd;
  const DynamicLimitsT lim{10.0, 20.0, 30.0, 0.0, 0.0, 0.0, 0.0};
  const DynamicBreakLimitsT brake{30.0, 0.0, 0.0};
  struct Case {
    std::function<MotionResult(std::uint64_t&)> call;
    std::string text;  // the received form; the created one adds ", cmdID=<id>"
  };
  const Case cases[] = {
      {[&](std::uint64_t& id) {
         return cmd.axsPosCmdEx(src, "A", AxsCmdType::AXS_CMD_POS_ABS, 1.5, lim, CmdPosAbsDir::SHORTEST_WAY, true, id);
       },
       "new axis cmd PosAbs for A (target=1.500000, vel=10.000000, acc=20.000000, dec=30.000000, jrkAcc=0.000000, "
       "jrkDec=0.000000, buffered)"},
      {[&](std::uint64_t& id) { return cmd.axsPosCmd(src, "A", AxsCmdType::AXS_CMD_POS_REL, 2.0, lim, false, id); },
       "new axis cmd PosRel for A (target=2.000000, vel=10.000000, acc=20.000000, dec=30.000000, jrkAcc=0.000000, "
       "jrkDec=0.000000, non-buffered)"},
      {[&](std::uint64_t& id) { return cmd.axsVelCmd(src, "A", 5.0, lim, true, false, id); },
       "new axis cmd velocity for A (targetVel=5.000000, velLim=10.000000, accLim=20.000000, decLim=30.000000, "
       "jrkAccLim=0.000000, jrkDecLim=0.000000, velMode, non-buffered)"},
      {[&](std::uint64_t& id) {
         return cmd.axsJogCmd(src, "A", AxsCmdType::AXS_CMD_JOG_REL, CmdJogDir::NEGATIVE_DIRECTION, 0.5, lim, id);
       },
       "new axis cmd JogRel for A (dir=-, incr=0.500000, vel=10.000000, acc=20.000000, dec=30.000000, "
       "jrkAcc=0.000000, jrkDec=0.000000)"},
      {[&](std::uint64_t& id) { return cmd.axsTorqueCmd(src, "A", 3.0, 4.0, lim, id); },
       "new axis cmd torque for A (targetTrq=3.000000, trqRamp=4.000000, velLim=10.000000, accLim=20.000000, "
       "decLim=30.000000, jrkAccLim=0.000000, jrkDecLim=0.000000)"},
      {[&](std::uint64_t& id) { return cmd.axsAbortCmd(src, "A", brake, id); },
       "new axis cmd Abort for A (dec=30.000000, jrkDec=0.000000)"},
      {[&](std::uint64_t& id) { return cmd.axsStopCmd(src, "A", false, brake, id); },
       "new axis cmd Stop for A (doStop=false, dec=30.000000, jrkDec=0.000000)"},
      {[&](std::uint64_t& id) { return cmd.axsPowerCmd(src, "A", false, id); }, "new axis cmd Power for A (switchOff)"},
      {[&](std::uint64_t& id) { return cmd.axsAddToKinCmd(src, "A", "K", true, id); },
       "new axis cmd AddToKin for A (kin=K, buffered)"},
      {[&](std::uint64_t& id) { return cmd.axsAddToGantryCmd(src, "A", "B", false, id); },
       "new axis cmd AddToGantry for A (master=B, non-buffered)"},
      {[&](std::uint64_t& id) { return cmd.axsResetCmd(src, "A", id); }, "new axis cmd Reset for A"},
      {[&](std::uint64_t& id) { return cmd.axsRemoveFromKinCmd(src, "A", id); }, "new axis cmd RemoveFromKin for A"},
      {[&](std::uint64_t& id) { return cmd.axsRemoveFromGantryCmd(src, "A", id); },
       "new axis cmd RemoveFromGantry for A"},
      {[&](std::uint64_t& id) { return cmd.axsInterruptCmd(src, "A", id); }, "new axis cmd Interrupt for A"},
      {[&](std::uint64_t& id) { return cmd.axsContinueCmd(src, "A", id); }, "new axis cmd Continue for A"},
      {[&](std::uint64_t& id) { return cmd.axsProbeCmd(src, "A", "S", cmd::probe::ProbeIndex{}, cmd::ProbeDataT{}, id); },
       "new axis cmd Probe for A"},
      {[&](std::uint64_t& id) { return cmd.axsProbeAbortCmd(src, "A", "S", cmd::probe::ProbeIndex{}, id); },
       "new axis cmd ProbeAbort for A"},
  };
  for (const Case& c : cases) {
    axis("A")->setErrLevel(ErrLevel::UNDEFINED, true);
    trace.clear();
    std::uint64_t id = UNTOUCHED;
    ASSERT_EQ(c.call(id), OK) << c.text;
    const std::string created = c.text + " created, cmdID=" + std::to_string(id);
    std::vector<std::string> messages;
    for (const auto& l : trace.lines()) {
      if (l.text.rfind("new axis cmd", 0) != 0) continue;
      EXPECT_EQ(l.code, movtest::MSG) << l.text;
      messages.push_back(l.text);
    }
    ASSERT_EQ(messages.size(), 2u) << c.text;
    EXPECT_EQ(messages[0], c.text + " received");
    EXPECT_EQ(messages[1], created);
  }
}

TEST_F(CmdKernelTest, RefusedValuesQueueNothingAndLeaveTheAxisAtLight) {
  runWith({"A"});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    std::uint32_t type;
    double target;
    MovDynamicLimits lim;
    std::uint32_t dir;
    MotionResult expected;
  };
  const Case cases[] = {
      {"NaN target", 1, nan, LIM, 0, 0xF010000C},
      {"target beyond 1e15", 1, 2e15, LIM, 0, 0xF010000C},
      {"infinite velocity", 1, 1.0, {inf, 1, 1, 0, 0, 0, 0}, 0, 0xF010000C},
      {"negative acceleration", 1, 1.0, {1, -0.5, 1, 0, 0, 0, 0}, 0, 0xF010000C},
      {"only one jerk", 1, 1.0, {1, 1, 1, 0, 5, 0, 0}, 0, 0xF010000C},
      {"PosAbs direction 4", 1, 1.0, LIM, 4, 0xF010000C},
      {"Velocity through the position command", 15, 1.0, LIM, 0, 0xF010000C},
      {"PosAdd direction 7 is not checked", 2, 1.0, LIM, 7, OK},
      {"tiny negative acceleration becomes 0", 3, 1.0, {1, -1e-7, 1, 0, 0, 0, 0}, 0, OK},
      {"both jerks", 1, 1.0, {1, 1, 1, 5, 5, 0, 0}, 3, OK},
  };
  for (const Case& c : cases) {
    axis("A")->setErrLevel(ErrLevel::UNDEFINED, true);
    const std::size_t before = axis("A")->queued.size();
    std::uint64_t id = UNTOUCHED;
    EXPECT_EQ(table2()->axs->axsPosCmdEx(h(), &src, "A", c.type, c.target, &c.lim, c.dir, 1, &id), c.expected)
        << c.what;
    if (c.expected == OK) {
      EXPECT_EQ(axis("A")->queued.size(), before + 1) << c.what;
      EXPECT_EQ(axis("A")->getErrLevel()->load(), ErrLevel::UNDEFINED) << c.what;
    } else {
      EXPECT_EQ(id, UNTOUCHED) << c.what;
      EXPECT_EQ(axis("A")->queued.size(), before) << c.what;
      EXPECT_EQ(axis("A")->getErrLevel()->load(), ErrLevel::LIGHT) << c.what;
    }
  }
  EXPECT_EQ(factories.last()->pos.limits.jerkAcc, 5.0);
  EXPECT_TRUE(trace.contains("Invalid command type: Velocity"));
  EXPECT_TRUE(sentDiag(0x090F2001, 0x0C570009, "jerk acc: 0.000000; jerk dec: 5.000000"));

  // A continuous jog takes no increment; the refusal names the position unit.
  std::uint64_t id = UNTOUCHED;
  EXPECT_EQ(table()->axsJogCmd(h(), &src, "A", 11, 0, 0.5, &LIM, &id), 0xF010000Cu);
  EXPECT_TRUE(sentDiag(0x090F2007, 0x0C550141, "jogIncr:0.50000 m"));
  EXPECT_EQ(table()->axsJogCmd(h(), &src, "A", 12, 2, 0.5, &LIM, &id), 0xF010000Cu) << "direction 2";
  MovProbeData probe{};
  probe.levelMonitoring = 1;
  EXPECT_EQ(table()->axsProbeCmd(h(), &src, "A", "src", 1, &probe, &id), 0xF010000Cu);
  EXPECT_EQ(id, UNTOUCHED);
  EXPECT_EQ(table()->axsPosCmd(h(), &src, "A", 1, 1.0, nullptr, 1, &id), 0xF010000Cu) << "null limits";
  EXPECT_EQ(table()->axsPosCmd(h(), &src, "A", 1, 1.0, &LIM, 1, nullptr), 0xF010000Cu) << "null id";
}

TEST_F(CmdKernelTest, ProbeRecordsReachTheLibraryRecordMemberByMember) {
  runWith({"A", "B"});
  MovProbeData in{};
  in.measuringSignal = 2;
  in.measuringType = 0;
  in.evaluateEdge = 3;
  in.edgeDiffMode = 4;
  in.expectWindowActive = 1;
  in.expectWindowStart = -12.5;
  in.expectWindowEnd = 37.25;
  in.markerFailureActive = 1;
  in.markerFailureMaxCount = 7;
  in.deadTimeActive = 1;
  in.deadTimePositive = 0.004;
  in.deadTimeNegative = 0.0065;
  in.levelMonitoring = 1;
  in.baseConfigFlag = 1;
  std::uint64_t id = UNTOUCHED;
  ASSERT_EQ(table()->axsProbeCmd(h(), &src, "A", "B", 0, &in, &id), OK);
  ASSERT_NE(id, UNTOUCHED);
  const cmd::axs::AxsCmdProbeDataT& got = factories.last()->probe;
  EXPECT_STREQ(got.triggerSrc, "B");
  EXPECT_EQ(got.probeIndex, cmd::probe::probe1);
  const cmd::ProbeDataT& p = got.probeData;
  EXPECT_EQ(p.measuringSignal, cmd::probe::finetime);
  EXPECT_EQ(p.measuringType, cmd::probe::continuous);
  EXPECT_EQ(p.evaluateEdge, cmd::probe::posNeg);
  EXPECT_EQ(p.edgeDiffMode, 4);
  EXPECT_TRUE(p.expectWindowActive);
  EXPECT_EQ(p.expectWindowStart, -12.5);
  EXPECT_EQ(p.expectWindowEnd, 37.25);
  EXPECT_TRUE(p.markerFailureActive);
  EXPECT_EQ(p.markerFailureMaxCount, 7u);
  EXPECT_TRUE(p.deadTimeActive);
  EXPECT_EQ(p.deadTimePositive, 0.004);
  EXPECT_EQ(p.deadTimeNegative, 0.0065);
  EXPECT_TRUE(p.levelMonitoring);
  EXPECT_TRUE(p.baseConfigFlag);

  // Probe 2 without level monitoring passes; an abort carries index and
  // source with settings all zero but the single-shot mode.
  in.levelMonitoring = 0;
  ASSERT_EQ(table()->axsProbeCmd(h(), &src, "A", "", 1, &in, &id), OK);
  EXPECT_EQ(factories.last()->probe.probeIndex, cmd::probe::probe2);
  EXPECT_FALSE(factories.last()->probe.probeData.levelMonitoring);
  ASSERT_EQ(table()->axsProbeAbortCmd(h(), &src, "A", "B", 1, &id), OK);
  EXPECT_EQ(factories.last()->probe.probeIndex, cmd::probe::probe2);
  EXPECT_STREQ(factories.last()->probe.triggerSrc, "B");
  EXPECT_EQ(factories.last()->probe.probeData.measuringType, cmd::probe::singleShot);
  EXPECT_EQ(factories.last()->probe.probeData.measuringSignal, cmd::probe::encoder1);
  EXPECT_EQ(factories.last()->probe.probeData.evaluateEdge, cmd::probe::disabled);
  EXPECT_FALSE(factories.last()->probe.probeData.expectWindowActive);
}

TEST_F(CmdKernelTest, NamesStateAndCreationRefusalsFollowTheSharedPath) {
  runWith({"A", "B"}, {"K"});
  std::uint64_t id = UNTOUCHED;
  EXPECT_EQ(table()->axsPowerCmd(h(), &src, nullptr, 1, &id), 0xF010000Cu);
  EXPECT_EQ(table()->axsPowerCmd(h(), &src, "", 1, &id), 0xF010000Cu);
  EXPECT_EQ(table()->axsPowerCmd(h(), &src, "nobody", 1, &id), 0xF0100004u);
  EXPECT_EQ(table()->axsPowerCmd(h(), &src, "K", 1, &id), 0xF0100004u) << "a kinematics is no axis";

  // An existing axis and a missing kinematics: reported on the axis.
  EXPECT_EQ(table()->axsAddToKinCmd(h(), &src, "A", "NoKin", 1, &id), 0xF0100004u);
  EXPECT_TRUE(sentDiag(0x090F2011, 0x0C560050, "given Kinematics name is 'NoKin'"));
  // Names beyond 15 characters reach the record cut.
  ASSERT_EQ(table()->axsAddToKinCmd(h(), &src, "A", "K", 0, &id), OK);
  EXPECT_STREQ(factories.last()->name.name, "K");

  // The factory has no command: 0xF0100006 with the axis' diagnosis, after the checks.
  factories.noCommand = true;
  EXPECT_EQ(table()->axsPowerCmd(h(), &src, "A", 1, &id), 0xF0100006u);
  EXPECT_TRUE(sentDiag(0x090F2002, 0x0C560001, "cmd: Power"));
  factories.noCommand = false;

  // The command refuses its record: LIGHT, freed when buffered, no diagnosis of the path.
  factories.valuesResult = 0xF0110004;
  const int deletedBefore = factories.deleted;
  EXPECT_EQ(table()->axsPosCmd(h(), &src, "B", 1, 1.0, &LIM, 1, &id), 0xF0100001u);
  EXPECT_EQ(axis("B")->getErrLevel()->load(), ErrLevel::LIGHT);
  EXPECT_EQ(factories.deleted, deletedBefore + 1);
  factories.valuesResult = 0x110000;

  // A full preparation buffer: 0xF0100013, no diagnosis; the buffered command is freed,
  // a non-buffered one stays with the factory.
  id = UNTOUCHED;
  axis("A")->addResult = 0xF014000F;
  const std::size_t diags = diagCount();
  const int deleted = factories.deleted;
  EXPECT_EQ(table()->axsPosCmd(h(), &src, "A", 1, 1.0, &LIM, 1, &id), 0xF0100013u);
  EXPECT_EQ(factories.deleted, deleted + 1);
  EXPECT_EQ(table()->axsPosCmd(h(), &src, "A", 1, 1.0, &LIM, 0, &id), 0xF0100013u);
  EXPECT_EQ(factories.deleted, deleted + 1) << "the non-buffered command is the factory's";
  EXPECT_EQ(diagCount(), diags);
  axis("A")->addResult = 0xF0140002;
  EXPECT_EQ(table()->axsResetCmd(h(), &src, "A", &id), 0xF0100001u) << "the object refuses";
  axis("A")->addResult = 0x140000;
  EXPECT_EQ(id, UNTOUCHED);

  // Interrupt and continue are buffered, reset is not; none carries a record.
  ASSERT_EQ(table()->axsInterruptCmd(h(), &src, "A", &id), OK);
  EXPECT_TRUE(factories.created.back().buffered);
  EXPECT_FALSE(factories.last()->gotData);
  ASSERT_EQ(table()->axsResetCmd(h(), &src, "A", &id), OK);
  EXPECT_FALSE(factories.created.back().buffered);
  EXPECT_EQ(factories.created.back().type, 5u);
}

TEST_F(CmdKernelTest, CommandsOutsideRunningAreRefusedWithTheStateNamed) {
  ASSERT_EQ(kernel->motionSys.createAxis("A"), SYS_OK);
  std::uint64_t id = UNTOUCHED;
  EXPECT_EQ(table()->axsPosCmd(h(), &src, "A", 1, 1.0, &LIM, 1, &id), 0xF010000Bu);
  EXPECT_TRUE(sentDiag(0x090F2002, 0x0C570100, "cmd: PosAbs, state: Configuration"));
  EXPECT_EQ(axis("A")->getErrLevel()->load(), ErrLevel::LIGHT);
  EXPECT_EQ(table()->axsResetCmd(h(), &src, "A", &id), 0xF010000Bu) << "Reset only in Running or Error";
  EXPECT_TRUE(sentDiag(0x090F2002, 0x0C570100, "cmd: Reset, state: Configuration"));
  CmdTypeID type{ObjectType::Axis, "Anything"};
  EXPECT_EQ(table()->genericCmdOption(h(), &src, "A", &type, 0, nullptr), 0xF010000Bu);
  EXPECT_EQ(id, UNTOUCHED);
  EXPECT_TRUE(factories.created.empty());
}

TEST_F(CmdKernelTest, OverridesAreClampedOrRefusedAndReadBack) {
  runWith({"A"});
  auto* data = axis("A")->getData();
  struct Case {
    bool acc;
    double factor;
    MotionResult expected;
    double stored;
  };
  const Case cases[] = {
      {false, 0.5, OK, 0.5},          {false, 1.0000005, OK, 1.0},    {false, -0.0000005, OK, 0.0},
      {false, 1.01, 0xF010000C, 0.0}, {false, std::nan(""), 0xF010000C, 0.0},
      {true, 0.0099995, OK, 0.01},    {true, 0.0, 0xF010000C, 0.01},  {true, 0.7, OK, 0.7},
  };
  for (const Case& c : cases) {
    axis("A")->setErrLevel(ErrLevel::UNDEFINED, true);
    std::uint64_t id = UNTOUCHED;
    auto fn = c.acc ? table()->setAccOverride : table()->setOverride;
    EXPECT_EQ(fn(h(), &src, "A", c.factor, &id), c.expected) << c.factor;
    const double now = c.acc ? data->getAccOverrideData().getOverrideValueUser()
                             : data->getVelOverrideData().getOverrideValueUser();
    EXPECT_DOUBLE_EQ(now, c.stored) << c.factor;
    EXPECT_EQ(id, c.expected == OK ? 0u : UNTOUCHED) << c.factor;
    EXPECT_EQ(axis("A")->getErrLevel()->load(), c.expected == OK ? ErrLevel::UNDEFINED : ErrLevel::LIGHT) << c.factor;
  }
  EXPECT_TRUE(sentDiag(0x090F2017, 0x0C550401, "value: 1.010, allowed [0; 1]"));
  EXPECT_TRUE(sentDiag(0x090F2017, 0x0C550400, "is not a number"));
  EXPECT_TRUE(sentDiag(0x090F2017, 0x0C550401, "allowed [0.01; 1]"));

  std::uint64_t id = UNTOUCHED;
  ASSERT_EQ(table2()->general->forceOverrideTo100Percent(h(), &src, "A", 1, &id), OK);
  EXPECT_TRUE(data->getVelOverrideData().getForce100PercentUserOverride());
  ASSERT_EQ(table2()->general->forceOverrideTo100Percent(h(), &src, "A", 0, &id), OK);
  EXPECT_FALSE(data->getVelOverrideData().getForce100PercentUserOverride());
  EXPECT_EQ(table()->setCmdStreaming(h(), &src, "A", 1, &id), 0xF0100011u) << "streaming is a kinematics'";
}

TEST_F(CmdKernelTest, ErrorLevelsAreSetAndNoneIsRefusedWithCritical) {
  runWith({"A"});
  std::uint64_t id = UNTOUCHED;
  ASSERT_EQ(table()->setErrorLevel(h(), &src, "A", 2, &id), OK);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(axis("A")->getErrLevel()->load(), ErrLevel::SEVERE);
  EXPECT_TRUE(sentDiag(0x090A0003, 0x0C570006, "setErrorLevel(SEVERE)"));
  axis("A")->setErrLevel(ErrLevel::UNDEFINED, true);
  EXPECT_EQ(table()->setErrorLevel(h(), &src, "A", 0, &id), 0xF010000Cu);
  EXPECT_EQ(axis("A")->getErrLevel()->load(), ErrLevel::CRITICAL);
  EXPECT_TRUE(sentDiag(0x090F2002, 0x0C570101, "setErrorLevel(NONE)"));
  EXPECT_EQ(table()->setErrorLevel(h(), &src, "A", 9, &id), 0xF010000Cu);

  // From the kernel itself only a trace.
  axis("A")->setErrLevel(ErrLevel::UNDEFINED, true);
  const std::size_t diags = diagCount();
  const dia::CmdSourceInfo kernelSrc{dia::CmdSourceType::KERNEL, 0, nullptr};
  ASSERT_EQ(table()->setErrorLevel(h(), &kernelSrc, "A", 1, &id), OK);
  EXPECT_EQ(diagCount(), diags);
  EXPECT_TRUE(trace.contains("Request errLevel for A: LIGHT; request source UNKNOWN : 0"));

  // The reset of the system functions goes through the kernel's own table now.
  axis("A")->setErrLevel(ErrLevel::LIGHT, false);
  factories.created.clear();
  EXPECT_EQ(kernel->motionSys.resetObjWithError("A", src), SYS_OK);
  ASSERT_EQ(factories.created.size(), 1u);
  EXPECT_EQ(factories.created[0].type, 5u) << "a Reset command";
}

// Each operation on any object traces its receipt as a message, the
// overrides also the value they set; streaming on an axis is refused with
// a diagnosis of its own and on a kinematics switches its data's flag.
TEST_F(CmdKernelTest, GeneralOperationsTraceTheirReceiptAndStreamingIsAKinematicsOne) {
  runWith({"A"}, {"K"});
  auto* kin = dynamic_cast<CmdKin*>(object("K"));
  ASSERT_NE(kin, nullptr);
  data::KinData& kinData = kin->giveData();
  const CmdTypeID generic{ObjectType::Axis, "NotRegistered"};
  std::uint64_t id = UNTOUCHED;
  const struct {
    std::function<MotionResult()> call;
    MotionResult expected;
    std::vector<const char*> traces;
  } cases[] = {
      {[&] { return table()->setOverride(h(), &src, "A", 0.5, &id); }, OK,
       {"new cmd SetOverride for A (0.500000) received", "set user override for A to 0.500000"}},
      {[&] { return table()->setOverride(h(), &src, "A", 1.0000005, &id); }, OK,
       {"set user override for A to 1.000000"}},
      {[&] { return table()->setAccOverride(h(), &src, "A", 0.25, &id); }, OK,
       {"new cmd SetAccOverride for A (0.250000) received", "set user acceleration override for A to 0.250000"}},
      {[&] { return table()->setAccOverride(h(), &src, "A", 0.0099995, &id); }, OK,
       {"set user acceleration override for A to 0.010000"}},
      {[&] { return table2()->general->forceOverrideTo100Percent(h(), &src, "A", 1, &id); }, OK,
       {"new cmd ForceOverrideTo100Percent for A (true) received"}},
      {[&] { return table2()->general->forceAccOverrideTo100Percent(h(), &src, "A", 0, &id); }, OK,
       {"new cmd ForceAccOverrideTo100Percent for A (false) received"}},
      {[&] { return table()->setErrorLevel(h(), &src, "A", 2, &id); }, OK,
       {"new cmd SetErrorLevel for A (SEVERE) received"}},
      {[&] { return table()->setCmdStreaming(h(), &src, "K", 1, &id); }, OK,
       {"new cmd SetCmdStreaming for K (true) received"}},
      {[&] { return table()->genericCmd(h(), &src, "A", &generic, nullptr, 1, &id); }, 0xF0100001,
       {"new cmd NotRegistered for A received"}},
      {[&] { return table()->genericCmdOption(h(), &src, "A", &generic, 0, nullptr); }, MotionResult{0},
       {"New command option NotRegistered for motion object A received"}},
  };
  for (const auto& c : cases) {
    trace.clear();
    const MotionResult r = c.call();
    if (c.expected != 0) {
      EXPECT_EQ(r, c.expected) << c.traces.front();
    }
    for (const char* t : c.traces) {
      EXPECT_TRUE(trace.contains(t, movtest::MSG)) << t;
    }
  }
  EXPECT_TRUE(kinData.getCmdStreaming());
  trace.clear();
  EXPECT_EQ(table()->setCmdStreaming(h(), &src, "A", 0, &id), 0xF0100011u);
  EXPECT_TRUE(trace.contains("new cmd SetCmdStreaming for A (false) received", movtest::MSG));
  EXPECT_TRUE(sentDiag(0x090F2001, 0x0C57010B, "setCmdStreaming not implemented for object type Axis (A)"));
  ASSERT_EQ(table()->setCmdStreaming(h(), &src, "K", 0, &id), OK);
  EXPECT_EQ(id, 0u);
  EXPECT_FALSE(kinData.getCmdStreaming());
}

TEST_F(CmdKernelTest, GenericCommandsOfUnregisteredTypesAreRefused) {
  runWith({"A"}, {"K"});
  std::uint64_t id = UNTOUCHED;
  CmdTypeID type{ObjectType::Axis, "NotRegistered"};
  EXPECT_EQ(table()->genericCmd(h(), &src, "A", &type, nullptr, 1, &id), 0xF0100001u);
  EXPECT_TRUE(sentDiag(0x090F2002, 0x0C570101, "cmd: NotRegistered;"));
  EXPECT_EQ(axis("A")->getErrLevel()->load(), ErrLevel::LIGHT);
  EXPECT_EQ(table()->genericCmd(h(), &src, "K", &type, nullptr, 1, &id), 0xF0100004u)
      << "an axis type for a kinematics";
  EXPECT_TRUE(sentDiag(0x090F2002, 0x0C560000, "cmd NotRegistered: Axis K not found"));
  EXPECT_EQ(table()->genericCmd(h(), &src, "A", nullptr, nullptr, 1, &id), 0xF010000Cu);
  EXPECT_EQ(id, UNTOUCHED);
}

}  // namespace
}  // namespace cmdtest
