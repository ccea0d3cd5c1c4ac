#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "axis_fixture.h"
#include "frame_double.h"
#include "kin_fixture.h"
#include "motion/core/cmd/axs/axs_cmd_coupling.h"
#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/cmd/axs/axs_cmd_factory.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/cmd/cmd_opt_relations.h"
#include "motion/core/cmd/cmd_helper_public.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/obj_axs.h"
#include "trace_recorder.h"

using namespace motion::core;
using namespace motion::core::cmd;
using namespace motion::core::cmd::axs;

namespace {

using Factory = movtest::TracedTest<::testing::Test>;

TEST_F(Factory, TypeTableBufferedAndNonBuffered) {
  cmdtest::JobEnv env;
  AxsCmdFactory factory;
  // Built here so far: position, power and velocity both ways; torque,
  // slave, gantry slave, stop, abort, reset, dummy, E-stop and jog
  // non-buffered only; interrupt and continue buffered only.
  // Every other type answers null until its class is built.
  auto isBuilt = [](std::uint32_t type, bool buffered) {
    switch (type) {
      case 1: case 2: case 3: case 4: case 15: return true;
      case 5: case 10: case 11: case 12: case 19: case 20: case 30: case 31: case 32: case 33: return !buffered;
      case 13: case 14: return buffered;
      default: return false;
    }
  };
  for (std::uint32_t type = 0; type <= 40; ++type) {
    for (bool buffered : {true, false}) {
      m_trace.clear();
      IAxsCmd* cmd = factory.createNewCommand(static_cast<AxsCmdType>(type), buffered);
      const bool built = isBuilt(type, buffered);
      EXPECT_EQ(cmd != nullptr, built) << type << " buffered " << buffered;
      EXPECT_EQ(m_trace.contains("Should not create a AXS_CMD_GENERIC_PROXY from the command factory!"), type == 35)
          << type;
      if (cmd != nullptr) {
        EXPECT_EQ(cmd->getCmdType(), type);
        EXPECT_EQ(cmd->toICmd()->isBuffered(), buffered);
        EXPECT_STREQ(cmd->toICmd()->getCmdName(), getAxsCmdTypeName(type));
        EXPECT_EQ(cmd->toICmd()->getUniqueTypeId(),
                  UniqueIdMap::getIdForCommand(CmdTypeID{ObjectType::Axis, getAxsCmdTypeName(type)}));
        EXPECT_EQ(cmd->toICmd()->mayBeDeleted(), buffered ? STS_OK : ERR_NOK);
        EXPECT_EQ(cmd->resetCmdState(), buffered ? ERR_NOK : STS_OK);
        EXPECT_EQ(cmd->toICmd()->isAbortCmd(), type == 10);
        EXPECT_EQ(cmd->toICmd()->toIAxsCmd(), cmd);
        EXPECT_EQ(cmd->toICmd()->toIKinCmd(), nullptr);
        delete cmd->toICmd();
      }
    }
  }
  // Types that exist only one way stay null the other way, whatever gets built.
  EXPECT_EQ(factory.createNewCommand(AxsCmdType::AXS_CMD_STOP, true), nullptr);
  EXPECT_EQ(factory.createNewCommand(AxsCmdType::AXS_CMD_INTERRUPT, false), nullptr);
  // "Manager" commands need the object manager.
  ASSERT_EQ(motion::commands::ExtDepMgr::getInstance().getObjectManager(), nullptr);
  EXPECT_EQ(factory.createNewCommand(AxsCmdType::AXS_CMD_ADD_TO_KIN, true), nullptr);
}

// The word of the class's table of virtual operations that a pointer to a
// virtual member names (the platform's ABI stores the offset plus one).
template <typename F>
std::ptrdiff_t wordOf(F f) {
  struct {
    std::uintptr_t ptr;
    std::ptrdiff_t adj;
  } raw;
  static_assert(sizeof(raw) == sizeof(f));
  std::memcpy(&raw, &f, sizeof raw);
  EXPECT_EQ(raw.ptr & 1u, 1u) << "not a virtual operation";
  return static_cast<std::ptrdiff_t>((raw.ptr - 1) / sizeof(void*));
}

// Extensions built against the command's table find each operation at its
// word: behind the command's own operations come the type, the reset, the
// two command views, the device flag and the state-machine code; the axis
// view keeps the reset first.
TEST(AxsCmdTables, OperationsStandAtTheirWords) {
  const std::ptrdiff_t last = wordOf(&AxsCmd::setCmdStatePrepared);
  EXPECT_EQ(wordOf(&AxsCmd::getCmdType), last + 1);
  EXPECT_EQ(wordOf(&AxsCmd::resetCmdState), last + 2);
  EXPECT_EQ(wordOf(static_cast<ICmd* (AxsCmd::*)()>(&AxsCmd::toICmd)), last + 3);
  EXPECT_EQ(wordOf(static_cast<const ICmd* (AxsCmd::*)() const>(&AxsCmd::toICmd)), last + 4);
  EXPECT_EQ(wordOf(&AxsCmd::deviceHasToFollow), last + 5);
  EXPECT_EQ(wordOf(&AxsCmd::getPlcOpenCmdType), last + 6);
  // The axis view: two destructor words, then its five operations.
  EXPECT_EQ(wordOf(&IAxsCmd::resetCmdState), 2);
  EXPECT_EQ(wordOf(&IAxsCmd::getCmdType), 3);
  EXPECT_EQ(wordOf(static_cast<ICmd* (IAxsCmd::*)()>(&IAxsCmd::toICmd)), 4);
  EXPECT_EQ(wordOf(static_cast<const ICmd* (IAxsCmd::*)() const>(&IAxsCmd::toICmd)), 5);
  EXPECT_EQ(wordOf(&IAxsCmd::deviceHasToFollow), 6);
}

// The membership commands take the buffered flag first, then the manager;
// the factory hands both on in that order.
TEST_F(Factory, MembershipCommandsTakeTheFlagThenTheManager) {
  static_assert(std::is_constructible_v<AxsCmdAddToKin, bool, obj_manager::IObjectManager*>);
  static_assert(!std::is_constructible_v<AxsCmdAddToKin, obj_manager::IObjectManager*, bool>);
  static_assert(std::is_constructible_v<AxsCmdAddToGantry, bool, obj_manager::IObjectManager*>);
  static_assert(!std::is_constructible_v<AxsCmdAddToGantry, obj_manager::IObjectManager*, bool>);
  cmdtest::JobEnv env;
  cmdtest::ObjectManagerDouble objects;
  motion::commands::ExtDepMgr::getInstance().setObjectManager(&objects);
  AxsCmdFactory factory;
  for (AxsCmdType type : {AxsCmdType::AXS_CMD_ADD_TO_KIN, AxsCmdType::AXS_CMD_ADD_TO_GANTRY}) {
    for (bool buffered : {true, false}) {
      IAxsCmd* cmd = factory.createNewCommand(type, buffered);
      ASSERT_NE(cmd, nullptr) << static_cast<int>(type);
      EXPECT_EQ(cmd->toICmd()->isBuffered(), buffered) << static_cast<int>(type);
      EXPECT_EQ(cmd->getCmdType(), static_cast<std::uint32_t>(type));
      delete cmd->toICmd();
    }
  }
  motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
}

TEST_F(Factory, NonBufferedCommandsPerAxisAndType) {
  cmdtest::JobEnv env;
  AxsCmdFactory factory;
  cmdtest::AxisDouble a1, a2;
  for (AxsCmdType type : {AxsCmdType::AXS_CMD_POS_ABS, AxsCmdType::AXS_CMD_POS_REL}) {
    EXPECT_EQ(factory.createCommand(type, &a1, false), nullptr);  // not allocated yet
    EXPECT_EQ(factory.createCommand(type, nullptr, false), nullptr);
  }
  IAxsCmd* first = factory.allocateNonBuffCmd(AxsCmdType::AXS_CMD_POS_ABS, a1);
  ASSERT_NE(first, nullptr);
  m_trace.clear();
  EXPECT_EQ(factory.allocateNonBuffCmd(AxsCmdType::AXS_CMD_POS_ABS, a1), nullptr);
  EXPECT_TRUE(m_trace.contains("Non-buffered command PosAbs already allocated"));
  EXPECT_EQ(factory.createCommand(AxsCmdType::AXS_CMD_POS_ABS, &a1, false), first);
  EXPECT_EQ(factory.createCommand(AxsCmdType::AXS_CMD_POS_ABS, &a2, false), nullptr);
  IAxsCmd* other = factory.allocateNonBuffCmd(AxsCmdType::AXS_CMD_POS_ABS, a2);
  EXPECT_NE(other, first);

  m_trace.clear();
  EXPECT_EQ(factory.allocateNonBuffCmd(AxsCmdType::AXS_CMD_INTERRUPT, a1), nullptr);
  EXPECT_TRUE(m_trace.contains("Call to createNewCommand returned nullptr for Non-buffered command Interrupt"));
  EXPECT_NE(factory.allocateNonBuffCmd(AxsCmdType::AXS_CMD_STOP, a1), nullptr);

  // deleteCommand leaves a non-buffered command alone; only de-allocation deletes it.
  factory.deleteCommand(first);
  EXPECT_EQ(factory.getAllocatedNonBuffCmd(AxsCmdType::AXS_CMD_POS_ABS, &a1), first);
  EXPECT_STREQ(first->toICmd()->getCmdName(), "PosAbs");
  factory.deAllocateNonBuffCmd(AxsCmdType::AXS_CMD_POS_ABS, a1);
  EXPECT_EQ(factory.getAllocatedNonBuffCmd(AxsCmdType::AXS_CMD_POS_ABS, &a1), nullptr);
  factory.deAllocateNonBuffCmd(AxsCmdType::AXS_CMD_POS_ABS, a1);  // nothing left: nothing happens
  EXPECT_NE(factory.allocateNonBuffCmd(AxsCmdType::AXS_CMD_POS_ABS, a1), nullptr);  // anew after removal

  IAxsCmd* buffered = factory.createCommand(AxsCmdType::AXS_CMD_POS_ADD, nullptr, true);
  ASSERT_NE(buffered, nullptr);
  factory.deleteCommand(buffered);  // buffered: deleted (ASan sees a leak otherwise)
  factory.deleteCommand(nullptr);
  // The rest goes with the factory.
}

// One factory serves every axis: an axis being built or removed on one
// thread must not disturb the look-up of another axis' command on another.
TEST_F(Factory, AnAxisBuiltAndRemovedWhileAnotherAxisTakesItsCommands) {
  cmdtest::JobEnv env;
  AxsCmdFactory factory;
  cmdtest::AxisDouble running, built;
  IAxsCmd* stop = factory.allocateNonBuffCmd(AxsCmdType::AXS_CMD_STOP, running);
  ASSERT_NE(stop, nullptr);
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::thread caller([&] {
    while (!done.load()) {
      if (factory.createCommand(AxsCmdType::AXS_CMD_STOP, &running, false) != stop) ++wrong;
    }
  });
  for (int round = 0; round < 200; ++round) {
    for (AxsCmdType type : {AxsCmdType::AXS_CMD_DUMMY, AxsCmdType::AXS_CMD_POS_ABS, AxsCmdType::AXS_CMD_STOP}) {
      ASSERT_NE(factory.allocateNonBuffCmd(type, built), nullptr);
    }
    for (AxsCmdType type : {AxsCmdType::AXS_CMD_DUMMY, AxsCmdType::AXS_CMD_POS_ABS, AxsCmdType::AXS_CMD_STOP}) {
      factory.deAllocateNonBuffCmd(type, built);
    }
  }
  done = true;
  caller.join();
  EXPECT_EQ(wrong.load(), 0);
}

// A command whose axis interfaces were never read (their registration
// failed or was skipped) refuses the state checks instead of asking a
// state machine that is not there.
TEST_F(Factory, StateChecksWithoutTheAxisStateMachineAreRefused) {
  cmdtest::JobEnv env;
  struct Bare : AxsCmd {
    explicit Bare(bool buffered) : AxsCmd(AxsCmdType::AXS_CMD_DUMMY, buffered) {}
    CmdResult execute() override { return STS_OK; }
    statemachine::PlcOpenCmdAxis getPlcOpenCmdType() const override { return statemachine::PlcOpenCmdAxis::ESTOP; }
  };
  for (bool buffered : {true, false}) {
    Bare cmd(buffered);
    cmdtest::FrameDouble frame(1, &cmd);
    cmd.setFrame(&frame);
    // Buffered: prepared by its buffer; non-buffered: prepared by preExecute.
    frame.forceState(buffered ? CmdState::PREPARED : CmdState::CREATED);
    m_trace.clear();
    EXPECT_EQ(cmd.isAllowed(), ERR_INVALID_POINTER) << buffered;
    EXPECT_EQ(cmd.preExecute(), ERR_INVALID_POINTER) << buffered;
    EXPECT_FALSE(m_trace.contains("is nullptr")) << buffered;
    cmd.setFrame(nullptr);
  }
}

// The factory builds through operations of its own object: the kernel and
// extensions call them on the factory it hands out.
TEST(AxsCmdTables, TheFactoryBuildsThroughItsObject) {
  static_assert(std::is_same_v<decltype(&AxsCmdFactory::createNewCommand),
                               IAxsCmd* (AxsCmdFactory::*)(AxsCmdType, bool)>);
  static_assert(std::is_same_v<decltype(&AxsCmdFactory::getAllocatedNonBuffCmd),
                               IAxsCmd* (AxsCmdFactory::*)(AxsCmdType, const IObjAxs*) const>);
  SUCCEED();
}

// The commands that take the object manager: built only with one, and only
// the ways the type table gives.
TEST_F(Factory, ManagerCommandsNeedTheObjectManager) {
  cmdtest::JobEnv env;
  cmdtest::ObjectManagerDouble objects;
  AxsCmdFactory factory;
  struct Row {
    AxsCmdType type;
    bool buffered;
    bool nonBuffered;
  } rows[] = {
      {AxsCmdType::AXS_CMD_ADD_TO_KIN, true, true},      {AxsCmdType::AXS_CMD_REMOVE_FROM_KIN, false, true},
      {AxsCmdType::AXS_CMD_ADD_TO_GANTRY, true, true},   {AxsCmdType::AXS_CMD_REMOVE_FROM_GANTRY, false, true},
      {AxsCmdType::AXS_CMD_PROBE, true, false},          {AxsCmdType::AXS_CMD_PROBE_ABORT, true, false},
  };
  for (obj_manager::IObjectManager* manager : {static_cast<obj_manager::IObjectManager*>(&objects),
                                               static_cast<obj_manager::IObjectManager*>(nullptr)}) {
    motion::commands::ExtDepMgr::getInstance().setObjectManager(manager);
    for (const Row& row : rows) {
      for (bool buffered : {true, false}) {
        const std::uint32_t type = static_cast<std::uint32_t>(row.type);
        m_trace.clear();
        IAxsCmd* cmd = factory.createNewCommand(row.type, buffered);
        const bool expected = manager != nullptr && (buffered ? row.buffered : row.nonBuffered);
        EXPECT_EQ(cmd != nullptr, expected) << type << " buffered " << buffered << " manager " << (manager != nullptr);
        EXPECT_TRUE(m_trace.lines().empty()) << type;
        if (cmd == nullptr) continue;
        EXPECT_EQ(cmd->getCmdType(), type);
        EXPECT_EQ(cmd->toICmd()->isBuffered(), buffered) << type;
        EXPECT_STREQ(cmd->toICmd()->getCmdName(), getAxsCmdTypeName(type));
        delete cmd->toICmd();
      }
    }
  }
  motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
}

// An axis takes the dummy first, then the kernel's list: together exactly
// the types this factory builds non-buffered.
TEST_F(Factory, TheKernelAllocatesExactlyTheNonBufferedTypes) {
  cmdtest::JobEnv env;
  cmdtest::ObjectManagerDouble objects;
  motion::commands::ExtDepMgr::getInstance().setObjectManager(&objects);
  AxsCmdFactory factory;
  std::vector<std::uint32_t> built;
  for (std::uint32_t type = 0; type <= 40; ++type) {
    IAxsCmd* cmd = factory.createNewCommand(static_cast<AxsCmdType>(type), false);
    if (cmd == nullptr) continue;
    built.push_back(type);
    delete cmd->toICmd();
  }
  motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
  const std::vector<std::uint32_t> kernel(NON_BUFFERED_CMDS.begin(), NON_BUFFERED_CMDS.end());
  EXPECT_EQ(kernel, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 31, 11, 12, 15, 32, 33, 19, 20}));
  std::vector<std::uint32_t> taken = kernel;
  taken.push_back(static_cast<std::uint32_t>(AxsCmdType::AXS_CMD_DUMMY));
  std::sort(taken.begin(), taken.end());
  EXPECT_EQ(taken, built);
}

struct PlainAxsCmd : AxsCmd {
  explicit PlainAxsCmd(bool buffered) : AxsCmd(AxsCmdType::AXS_CMD_DUMMY, buffered) {}
  CmdResult execute() override { return STS_OK; }
  statemachine::PlcOpenCmdAxis getPlcOpenCmdType() const override { return statemachine::PlcOpenCmdAxis::ESTOP; }
};

// The axis interfaces come from the job data the axis published; without
// them the reads fail with a message trace.
TEST_F(Factory, TheAxisInterfacesAreReadFromTheJobData) {
  cmdtest::JobEnv env;
  PlainAxsCmd bare(false);
  m_trace.clear();
  EXPECT_EQ(bare.registerObjInterfaces(), ERR_JOB_REGISTER);
  EXPECT_TRUE(m_trace.contains("Job Input/Output registration failed", movtest::MSG));
  EXPECT_FALSE(m_trace.contains("Job Input/Output registration failed", movtest::ERR));
  cmdtest::AxisDouble axis;
  PlainAxsCmd cmd(false);
  EXPECT_EQ(axis.registerInterfaceOutputs(&cmd), STS_OK);
}

// A non-buffered command is prepared in its pre-execution, from CREATED
// only; a buffered one keeps the base rule (from INBUFFER).
TEST_F(Factory, NonBufferedCommandsArePreparedInTheirPreExecution) {
  cmdtest::JobEnv env;
  cmdtest::AxisDouble axis;
  struct Case {
    bool buffered;
    CmdState from;
    CmdResult result;
    CmdState to;
    const char* text;
    std::uint32_t level;
  } cases[] = {
      {false, CmdState::CREATED, STS_OK, CmdState::PREPARED, "Dummy; non-buffered; ID=7; CMD IS PREPARED", movtest::MSG},
      {false, CmdState::PREPARED, ERR_INVALID_CMD_STATE, CmdState::PREPARED,
       "CmdState transition failed: PREPARED -> PREPARED", movtest::ERR},
      {false, CmdState::ACTIVE, ERR_INVALID_CMD_STATE, CmdState::ACTIVE, "CmdState transition failed: ACTIVE -> PREPARED",
       movtest::ERR},
      {true, CmdState::INBUFFER, STS_OK, CmdState::PREPARED, "Dummy; buffered; ID=7; CMD IS PREPARED", movtest::MSG},
      {true, CmdState::CREATED, ERR_INVALID_CMD_STATE, CmdState::CREATED, "Invalid CmdState (Act: CREATED Exp: INBUFFER)",
       movtest::ERR},
  };
  for (const Case& c : cases) {
    PlainAxsCmd cmd(c.buffered);
    ASSERT_EQ(axis.registerInterfaceOutputs(&cmd), STS_OK);
    cmdtest::FrameDouble frame(7, &cmd);
    cmd.setFrame(&frame);
    frame.forceState(c.from);
    m_trace.clear();
    EXPECT_EQ(cmd.setCmdStatePrepared(), c.result) << c.text;
    EXPECT_EQ(cmd.getState(), c.to) << c.text;
    EXPECT_TRUE(m_trace.contains(c.text, c.level)) << c.text;
    cmd.setFrame(nullptr);
  }

  // The pre-execution: from CREATED it prepares the command and lets the
  // axis state machine take it; past PREPARED it asks nothing.
  for (bool buffered : {false, true}) {
    PlainAxsCmd cmd(buffered);
    ASSERT_EQ(axis.registerInterfaceOutputs(&cmd), STS_OK);
    cmdtest::FrameDouble frame(8, &cmd);
    cmd.setFrame(&frame);
    axis.stm.state = statemachine::PlcOpenStateAxis::STANDSTILL;
    frame.forceState(buffered ? CmdState::PREPARED : CmdState::CREATED);
    EXPECT_EQ(cmd.preExecute(), STS_OK) << buffered;
    EXPECT_EQ(cmd.getState(), CmdState::PREPARED) << buffered;
    EXPECT_EQ(axis.stm.state.load(), statemachine::PlcOpenStateAxis::DISCRETE_MOTION) << "taken by the state machine";
    axis.stm.state = statemachine::PlcOpenStateAxis::DISABLED;
    frame.forceState(CmdState::ACTIVE);
    EXPECT_EQ(cmd.preExecute(), STS_OK) << buffered;
    EXPECT_EQ(cmd.getState(), CmdState::ACTIVE) << buffered;
    // A buffered command still in the buffer is not prepared here: the
    // state machine decides alone.
    if (buffered) {
      frame.forceState(CmdState::INBUFFER);
      EXPECT_EQ(cmd.preExecute(), ERR_INVALID_AXS_STATE);
      EXPECT_EQ(cmd.getState(), CmdState::INBUFFER);
    }
    cmd.setFrame(nullptr);
  }
}

// Non-buffered, the factory only hands out what it keeps for the axis
// asked for: nothing without an axis, whatever is allocated.
TEST_F(Factory, NonBufferedRequestsWithoutAnAxisGetNothing) {
  cmdtest::JobEnv env;
  cmdtest::ObjectManagerDouble objects;
  motion::commands::ExtDepMgr::getInstance().setObjectManager(&objects);
  AxsCmdFactory factory;
  cmdtest::AxisDouble axis;
  std::map<std::uint32_t, IAxsCmd*> kept;
  for (std::uint32_t type = 0; type <= 40; ++type) {
    if (type == 35) continue;  // traced, tested above
    IAxsCmd* cmd = factory.createNewCommand(static_cast<AxsCmdType>(type), false);
    if (cmd == nullptr) continue;
    delete cmd->toICmd();
    kept[type] = factory.allocateNonBuffCmd(static_cast<AxsCmdType>(type), axis);
    ASSERT_NE(kept[type], nullptr) << type;
  }
  m_trace.clear();
  for (std::uint32_t type = 0; type <= 40; ++type) {
    const auto t = static_cast<AxsCmdType>(type);
    EXPECT_EQ(factory.createCommand(t, nullptr, false), nullptr) << type;
    const auto it = kept.find(type);
    EXPECT_EQ(factory.createCommand(t, &axis, false), it != kept.end() ? it->second : nullptr) << type;
  }
  EXPECT_TRUE(m_trace.lines().empty());
  motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
}

// A plain axis command that may count as a reset command.
struct ResettingAxsCmd : AxsCmd {
  ResettingAxsCmd(bool buffered, bool reset) : AxsCmd(AxsCmdType::AXS_CMD_DUMMY, buffered), m_reset(reset) {}
  CmdResult execute() override { return STS_OK; }
  bool isResetCmd() const override { return m_reset; }
  statemachine::PlcOpenCmdAxis getPlcOpenCmdType() const override { return statemachine::PlcOpenCmdAxis::ESTOP; }
  bool m_reset;
};

// A refusal of the axis state machine at the start: with an error level it
// was reported with that error, unless the command is a reset, which is
// refused with an error trace and a diagnosis carrying the frame's source;
// the acceptance check sets the diagnosis without a source and traces nothing.
TEST_F(Factory, AStateMachineRefusalIsReportedOnceExceptForAReset) {
  cmdtest::JobEnv env;
  cmdtest::AxisDouble axis;
  const dia::CmdSourceInfo source{dia::CmdSourceType::DATALAYER, 1, "test"};
  struct Case {
    bool buffered;
    bool reset;
    ErrLevel level;
    bool reported;
  } cases[] = {
      {true, false, ErrLevel::NONE, true},     {true, false, ErrLevel::LIGHT, false},
      {true, false, ErrLevel::SEVERE, false},  {true, true, ErrLevel::LIGHT, true},
      {false, false, ErrLevel::NONE, true},    {false, false, ErrLevel::CRITICAL, false},
      {false, true, ErrLevel::SEVERE, true},   {false, true, ErrLevel::NONE, true},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.buffered ? "buffered" : "non-buffered") + (c.reset ? " reset" : "") +
                             " level " + std::to_string(static_cast<int>(c.level));
    ResettingAxsCmd cmd(c.buffered, c.reset);
    ASSERT_EQ(axis.registerInterfaceOutputs(&cmd), STS_OK) << what;
    ASSERT_EQ(cmd.init(source), STS_OK) << what;
    cmdtest::FrameDouble frame(9, &cmd);
    frame.setSourceInfo(dia::CmdSourceType::PLC, "Main", 3);
    cmd.setFrame(&frame);
    frame.forceState(c.buffered ? CmdState::PREPARED : CmdState::CREATED);
    axis.stm.state = statemachine::PlcOpenStateAxis::ERRORSTOP;
    axis.errLevel = c.level;

    axis.m_dia.clear();
    const std::string unset = axis.m_dia.getCmdSrcString();
    m_trace.clear();
    EXPECT_EQ(cmd.isAllowed(), ERR_INVALID_AXS_STATE) << what;
    EXPECT_EQ(axis.m_dia.getMainDiagCode(), 0x090F2002u) << what;
    EXPECT_EQ(axis.m_dia.getDetailedDiagCode(), 0x0C570100u) << what;
    EXPECT_EQ(axis.m_dia.getDescription(), "cmd: Dummy, axsState: ERRORSTOP") << what;
    EXPECT_EQ(axis.m_dia.getCmdSrcString(), unset) << what;
    EXPECT_TRUE(m_trace.lines().empty()) << what;

    axis.m_dia.clear();
    m_trace.clear();
    EXPECT_EQ(cmd.preExecute(), ERR_INVALID_AXS_STATE) << what;
    EXPECT_EQ(cmd.getState(), CmdState::PREPARED) << what;
    const std::string prefix = std::string("Dummy; ") + (c.buffered ? "buffered" : "non-buffered") + "; ID=9";
    if (c.reported) {
      EXPECT_TRUE(m_trace.contains(prefix + "; Invalid AxsState: ERRORSTOP", movtest::ERR)) << what;
      EXPECT_EQ(axis.m_dia.getMainDiagCode(), 0x090F2002u) << what;
      EXPECT_EQ(axis.m_dia.getDetailedDiagCode(), 0x0C570100u) << what;
      EXPECT_EQ(axis.m_dia.getDescription(), "cmd: Dummy, axsState: ERRORSTOP") << what;
      EXPECT_EQ(axis.m_dia.getCmdSrcString(), "key.plc|Main|3") << what;
    } else {
      EXPECT_FALSE(m_trace.contains("Invalid AxsState")) << what;
      EXPECT_EQ(axis.m_dia.getMainDiagCode(), 0u) << what;
    }
    cmd.setFrame(nullptr);
  }
  axis.errLevel = ErrLevel::NONE;
}

// The lists and the flag that the reset of a reused command starts afresh.
struct ListsAxsCmd : PlainAxsCmd {
  using PlainAxsCmd::PlainAxsCmd;
  job::IJobList* prep() const { return m_prepJobList; }
  job::IJobList* preExec() const { return m_preExecJobList; }
  bool& preExecFinished() { return m_preExecFinished; }
};

// A non-buffered command's reset lets its preparation and pre-execution run
// again; a buffered command is not reset and its lists stay as they ran.
TEST_F(Factory, OnlyANonBufferedCommandIsResetForItsNextUse) {
  cmdtest::JobEnv env;
  cmdtest::AxisDouble axis;
  const dia::CmdSourceInfo source{dia::CmdSourceType::DATALAYER, 1, "test"};
  for (bool buffered : {true, false}) {
    ListsAxsCmd cmd(buffered);
    ASSERT_EQ(axis.registerInterfaceOutputs(&cmd), STS_OK);
    ASSERT_EQ(cmd.init(source), STS_OK);
    ASSERT_NE(cmd.prep(), nullptr);
    ASSERT_NE(cmd.preExec(), nullptr);
    int runs = 0;
    for (job::IJobList* list : {cmd.prep(), cmd.preExec()}) {
      ASSERT_EQ(list->addJob([&runs] { ++runs; return job::JOB_OK; }, "counted", job::SectionNameList::g_cmdData.id),
                0u);
      list->runAllJobs();
      ASSERT_TRUE(list->finishedAllJobs());
    }
    cmd.preExecFinished() = true;
    EXPECT_EQ(cmd.resetCmdState(), buffered ? ERR_NOK : STS_OK) << buffered;
    EXPECT_EQ(cmd.prep()->finishedAllJobs(), buffered) << buffered;
    EXPECT_EQ(cmd.preExec()->finishedAllJobs(), buffered) << buffered;
    EXPECT_EQ(cmd.preExecFinished(), buffered) << buffered;
    // Reset, the jobs run once more.
    cmd.prep()->runAllJobs();
    cmd.preExec()->runAllJobs();
    EXPECT_EQ(runs, buffered ? 2 : 4) << buffered;
  }
}

using cmdtest::CountedOptionJob;

// Every axis command the factory builds owns the option jobs handed to it.
TEST_F(Factory, AxisCommandsDeleteTheOptionJobsHandedToThem) {
  cmdtest::JobEnv env;
  AxsCmdFactory factory;
  for (std::uint32_t type = 1; type <= 40; ++type) {
    for (bool buffered : {true, false}) {
      IAxsCmd* cmd = factory.createNewCommand(static_cast<AxsCmdType>(type), buffered);
      if (cmd == nullptr) continue;
      CountedOptionJob::deleted = 0;
      EXPECT_EQ(cmd->toICmd()->addJob(new CountedOptionJob()), STS_OK);
      EXPECT_EQ(cmd->toICmd()->addJob(new CountedOptionJob()), STS_OK);
      EXPECT_EQ(cmd->toICmd()->getJobObjectVec().size(), 2u);
      delete cmd->toICmd();
      EXPECT_EQ(CountedOptionJob::deleted, 2) << getAxsCmdTypeName(type) << " buffered " << buffered;
    }
  }
}

TEST_F(Factory, LibraryWiring) {
  CmdFactories& factories = CmdFactories::getInstance();
  EXPECT_EQ(&factories, &CmdFactories::getInstance());
  // The instance is a CmdFactories itself, not an object of a class of its own.
  EXPECT_TRUE(typeid(factories) == typeid(CmdFactories));
  EXPECT_NE(factories.getAxsCmdFactory(), nullptr);
  EXPECT_EQ(factories.getAxsCmdFactory(), CmdFactories::getInstance().getAxsCmdFactory());
  EXPECT_NE(factories.getKinCmdFactory(), nullptr);
  EXPECT_EQ(factories.getKinCmdFactory(), CmdFactories::getInstance().getKinCmdFactory());
  // The register callback is taken as a copy of its own.
  static_assert(std::is_same_v<decltype(&CmdFactories::createGenericCmdOptionFactory),
                               CmdResult (CmdFactories::*)(IObjFactory*,
                                                           std::function<CmdResult(const CmdTypeID&, const std::string&,
                                                                                   bool)>,
                                                           IGenericCmdOptionFactory*&)>);
  // Without object factory or callback no option factory is made; the
  // pointer stays as it was.
  IGenericCmdOptionFactory* optionFactory = nullptr;
  EXPECT_EQ(factories.createGenericCmdOptionFactory(nullptr, [](const CmdTypeID&, const std::string&, bool) {
    return STS_OK;
  }, optionFactory), ERR_INVALID_PARAMS);
  EXPECT_EQ(optionFactory, nullptr);
}

// Refuses registrations with a given result.
class RefusingFactory : public IObjFactory {
 public:
  explicit RefusingFactory(MotionResult answer) : m_answer(answer) {}
  MotionResult registerObj(std::unique_ptr<IAmCreatable>&, ObjFactoryType) override { return m_answer; }
  MotionResult createObj(const char*, ObjFactoryType, IAmCreatable*&) const override { return 0xF0150004u; }
  MotionResult clear() override { return 0x150000; }
  MotionResult getConstObj(const char*, ObjFactoryType, const IAmCreatable*&) const override { return 0xF0150004u; }
  std::vector<std::string> browseObj(ObjFactoryType) const override { return {}; }
  MotionResult unregisterObj(const char*, ObjFactoryType) override { return 0x150000; }

 private:
  MotionResult m_answer;
};

TEST_F(Factory, RegisterAllObj) {
  std::unique_ptr<IObjFactory> factory(::getObjFactory());
  EXPECT_EQ(motion::cmd::ObjRegister::registerAllObj(factory.get()), 0x150000u);
  IAmCreatable* created = nullptr;
  ASSERT_EQ(factory->createObj("motion::core::cmd::CmdHelperPublicT", ObjFactoryType::HELPER, created), 0x150000u);
  auto* helpers = dynamic_cast<CmdHelperPublicT*>(created);
  ASSERT_NE(helpers, nullptr);
  EXPECT_EQ(helpers->determinePrevAxsCmdPos, &CmdHelperPublic::determinePrevAxsCmdPos);
  EXPECT_TRUE(helpers->checkAndSetDynamicLimitsAxsImpl ==
              static_cast<decltype(helpers->checkAndSetDynamicLimitsAxsImpl)>(&CmdHelperPublic::checkAndSetDynamicLimits));
  EXPECT_TRUE(helpers->checkAndSetDynamicLimitsKinImpl ==
              static_cast<decltype(helpers->checkAndSetDynamicLimitsKinImpl)>(&CmdHelperPublic::checkAndSetDynamicLimits));
  delete created;
  // Registered already: still success.
  EXPECT_EQ(motion::cmd::ObjRegister::registerAllObj(factory.get()), 0x150000u);

  RefusingFactory refusing(0xF0150001u);
  m_trace.clear();
  EXPECT_EQ(motion::cmd::ObjRegister::registerAllObj(&refusing), 0xF0150001u);
  EXPECT_TRUE(m_trace.contains(
      "Could not register object IAmCreatable (motion::core::cmd::CmdHelperPublicT) at object factory!",
      movtest::MSG));
  RefusingFactory already(0xF0150003u);
  EXPECT_EQ(motion::cmd::ObjRegister::registerAllObj(&already), 0x150000u);
  // Without a factory nothing is made and nothing registered: the factory's failure.
  m_trace.clear();
  EXPECT_EQ(motion::cmd::ObjRegister::registerAllObj(nullptr), 0xF0150001u);
  EXPECT_FALSE(m_trace.contains("Could not register object", movtest::MSG));
}

// Answers each class name with the code given for it and takes every object it accepts.
class ChoosingFactory : public IObjFactory {
 public:
  explicit ChoosingFactory(std::map<std::string, MotionResult> answers) : m_answers(std::move(answers)) {}
  MotionResult registerObj(std::unique_ptr<IAmCreatable>& obj, ObjFactoryType type) override {
    const std::string id = obj->getID();
    offered.push_back(id);
    EXPECT_EQ(type, ObjFactoryType::HELPER) << id;
    const auto it = m_answers.find(id);
    const MotionResult r = it == m_answers.end() ? 0x150000u : it->second;
    if (!isMotionFailure(r)) {
      taken.push_back(id);
      obj.reset();
    }
    return r;
  }
  MotionResult createObj(const char*, ObjFactoryType, IAmCreatable*&) const override { return 0xF0150004u; }
  MotionResult clear() override { return 0x150000; }
  MotionResult getConstObj(const char*, ObjFactoryType, const IAmCreatable*&) const override { return 0xF0150004u; }
  std::vector<std::string> browseObj(ObjFactoryType) const override { return {}; }
  MotionResult unregisterObj(const char*, ObjFactoryType) override { return 0x150000; }

  std::vector<std::string> offered;
  std::vector<std::string> taken;

 private:
  std::map<std::string, MotionResult> m_answers;
};

// A refusal is a message trace naming the object and does not stop the next
// registration; the last refusal is the answer, one already there none.
TEST_F(Factory, RegisterAllObjGoesOnAfterARefusal) {
  const std::string helpers = "motion::core::cmd::CmdHelperPublicT";
  const std::string unitCmd = "motion::core::UnitHelperCmdT";
  const std::string unitObj = "motion::core::UnitHelperObjectT";
  struct Case {
    std::map<std::string, MotionResult> answers;
    MotionResult expected;
    std::vector<std::string> traced;
  };
  const std::vector<Case> cases = {
      {{{unitCmd, 0xF0150001u}}, 0xF0150001u, {unitCmd}},
      {{{helpers, 0xF0150001u}, {unitObj, 0xF0150004u}}, 0xF0150004u, {helpers, unitObj}},
      {{{helpers, 0xF0150004u}, {unitCmd, 0xF0150001u}}, 0xF0150001u, {helpers, unitCmd}},
      {{{unitCmd, 0xF0150003u}}, 0x150000u, {}},
      {{{unitCmd, 0xF0150003u}, {unitObj, 0xF0150002u}}, 0xF0150002u, {unitObj}},
  };
  for (const Case& c : cases) {
    ChoosingFactory factory(c.answers);
    m_trace.clear();
    EXPECT_EQ(motion::cmd::ObjRegister::registerAllObj(&factory), c.expected);
    EXPECT_EQ(factory.offered, (std::vector<std::string>{helpers, unitCmd, unitObj}));
    std::vector<std::string> traced;
    for (const auto& line : m_trace.lines()) {
      const std::string prefix = "Could not register object IAmCreatable (";
      if (line.text.rfind(prefix, 0) != 0) continue;
      EXPECT_EQ(line.code, movtest::MSG) << line.text;
      EXPECT_EQ(line.file, "obj_register.cpp");
      EXPECT_EQ(line.function, "registerAllObj");
      traced.push_back(line.text);
    }
    std::vector<std::string> expectedTexts;
    for (const std::string& id : c.traced) {
      expectedTexts.push_back("Could not register object IAmCreatable (" + id + ") at object factory!");
    }
    EXPECT_EQ(traced, expectedTexts) << std::hex << c.expected;
  }
}

}  // namespace
