/*
 * Test doubles at both ends of the command interface let a test call its C tables and then look at
 * what arrived. A table call finds its axis or kinematics by name in the running kernel, asks
 * RecFactories for a command, fills that command with a record and hands it to the object's
 * addCommand. SetUp has to register the object creators before the kernel installs and the
 * factories before the interface is initialised; TearDown undoes this while the recorders still
 * exist. Success codes differ by layer: commands answer 0x110000, objects 0x140000 and the tables
 * 0x100000. The switches on the kinematics double are atomics, so a test can flip them while the
 * kernel runs.
 */
#pragma once
// A running kernel with the command interface object: axes that queue
// what they are given and keep override data, a kinematics without data,
// and factories that record the records the commands receive.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "motion/core/provider_new/ext_dep_mgr.h"
#include "motion/core/bundle_if/axs_cmd_records.h"
#include "kin_cmd_defaults.h"
#include "motion/core/bundle_if/kin_cmd_records.h"
#include "motion/core/cfg/kin_cfg.h"
#include "motion/core/data/kin_data.h"
#include "motion/core/bundle_if/motion_cmd.h"
#include "cmd_factories_seam.h"
#include "motion/core/cmd/axs/axs_cmd_position.h"
#include "motion/core/cmd/axs/axs_cmd_power.h"
#include "motion/core/cmd/axs/axs_cmd_probe.h"
#include "motion/core/cmd/axs/axs_cmd_stop_abort.h"
#include "motion/core/coupling/obj_master_slave.h"
#include "motion/core/data/axs_data.h"
#include "motion/core/state/obj_stm_kin.h"
#include "system_fixture.h"
#include "test_cmd.h"
#include "trace_recorder.h"

namespace cmdtest {

using namespace motion::core;
using namespace motion::core::bundle_if;
using namespace std::chrono_literals;

// Keeps a copy of whatever record it was given.
class RecAxsCmd : public kernel_test::TestCmd, public cmd::axs::IAxsCmd {
 public:
  RecAxsCmd(std::uint32_t type, bool buffered) : TestCmd(buffered, "axs" + std::to_string(type)), m_type(type) {}
  cmd::ICmd* toICmd() override { return this; }
  const cmd::ICmd* toICmd() const override { return this; }
  std::uint32_t getCmdType() const override { return m_type; }
  bool deviceHasToFollow() const override { return false; }
  cmd::axs::IAxsCmd* toIAxsCmd() override { return this; }
  const cmd::axs::IAxsCmd* toIAxsCmd() const override { return this; }
  cmd::CmdResult resetCmdState() override { return 0xF0110005; }
  // Tries the known record types in turn. The cast yields null for another type, so only the
  // matching member changes and the rest keep their defaults. The record is copied by value, which
  // lets a test read it after the caller's container is gone.
  cmd::CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo&, IObj*, bool) override {
    gotData = data != nullptr;
    if (auto* c = containerCast<cmd::axs::AxsCmdPosDatum>(data)) pos = c->get();
    if (auto* c = containerCast<AxsCmdVelDatum>(data)) vel = c->get();
    if (auto* c = containerCast<AxsCmdJogDatum>(data)) jog = c->get();
    if (auto* c = containerCast<AxsCmdTorqueDatum>(data)) torque = c->get();
    if (auto* c = containerCast<cmd::axs::AxsCmdStopDatum>(data)) stop = c->get();
    if (auto* c = containerCast<cmd::axs::AxsCmdAbortDatum>(data)) abort = c->get();
    if (auto* c = containerCast<cmd::axs::AxsCmdPowerDatum>(data)) power = c->get();
    if (auto* c = containerCast<AxsCmdAddToKinDatum>(data)) name = c->get();
    if (auto* c = containerCast<cmd::axs::AxsCmdProbeDatum>(data)) probe = c->get();
    // Answered after recording, so a test that makes the command refuse can still look at the
    // record it refused.
    return valuesResult;
  }
  // Tells a command that got no container from one that got a record type not listed in
  // setCmdValues.
  bool gotData = false;
  cmd::axs::AxsCmdPosDataT pos;
  AxsCmdVelDataT vel;
  AxsCmdJogDataT jog;
  AxsCmdTorqueDataT torque;
  cmd::axs::AxsCmdStopDataT stop;
  cmd::DynamicBreakLimitsT abort;
  cmd::axs::AxsCmdPowerDataT power;
  cmd::MotionObjNameT name;
  cmd::axs::AxsCmdProbeDataT probe;
  // RecFactories overwrites this on creation, so a test sets the answer on the factory, before the
  // call.
  cmd::CmdResult valuesResult = 0x110000;

 private:
  std::uint32_t m_type;
};

// A kinematics command that hands the jog record and the brake limit it is
// given to its factory and then refuses it, so nothing is queued.
class RecKinCmd : public kernel_test::TestCmd, public kin_test::KinCmdDefaults {
 public:
  // Keeps references into the factory, not copies: the values outlive the command, and the factory
  // must outlive it too.
  RecKinCmd(std::uint32_t type, KinCmdJogDataT& jog, std::uint32_t& brakeLimit)
      : TestCmd(true, "kin" + std::to_string(type)), m_type(type), m_jog(jog), m_brakeLimit(brakeLimit) {}
  cmd::ICmd* toICmd() override { return this; }
  motion::core::cmd::kin::KinCmdType getCmdType() const override { return static_cast<motion::core::cmd::kin::KinCmdType>(m_type); }
  // Both transformation directions refuse and leave the output pose as it was.
  cmd::CmdResult runFwdTrafoJobList(const cmd::KinPose&, cmd::KinPose&, cmd::CoordSys, cmd::CoordSys) override {
    return 0xF0110001;
  }
  cmd::CmdResult runBwdTrafoJobList(const cmd::KinPose&, cmd::KinPose&, cmd::CoordSys, cmd::CoordSys) override {
    return 0xF0110001;
  }
  // Abort and interrupt write the same target, so the later call wins. A record of another type
  // leaves both targets unchanged and is refused as well.
  cmd::CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo&, IObj*, bool) override {
    if (auto* c = containerCast<KinCmdJogDatum>(data)) m_jog = c->get();
    if (auto* c = containerCast<KinCmdAbortDatum>(data)) m_brakeLimit = c->get().brakeLimit;
    if (auto* c = containerCast<KinCmdInterruptDatum>(data)) m_brakeLimit = c->get().brakeLimit;
    return 0xF0110001;
  }

 private:
  std::uint32_t m_type;
  KinCmdJogDataT& m_jog;
  std::uint32_t& m_brakeLimit;
};

// Axis commands stay owned by this factory until deleteAxsCmd. Kinematics commands are plain new
// objects: deleteKinCmd frees them, or the CmdKin that accepted them does.
class RecFactories : public IMotionCmdFactories {
 public:
  cmd::axs::IAxsCmd* createAxsCmd(std::uint32_t type, const IObjAxs*, bool buffered) override {
    std::lock_guard<std::mutex> lock(mutex);
    // Noted before noCommand is looked at, so the list counts requests, including those answered
    // with null.
    created.push_back({type, buffered});
    if (noCommand) return nullptr;
    made.push_back(std::make_unique<RecAxsCmd>(type, buffered));
    // Copied per command: changing the factory's value affects only commands built afterwards.
    made.back()->valuesResult = valuesResult;
    return made.back().get();
  }
  void deleteAxsCmd(cmd::axs::IAxsCmd* c) override {
    std::lock_guard<std::mutex> lock(mutex);
    // Counts calls, also those for a pointer the list does not hold.
    ++deleted;
    for (auto it = made.begin(); it != made.end(); ++it) {
      if (it->get() == c) {
        // The erase destroys the command and invalidates the iterator, so the loop has to end
        // here.
        made.erase(it);
        return;
      }
    }
  }
  cmd::kin::IKinCmd* createKinCmd(std::uint32_t type, bool buffered) override {
    std::lock_guard<std::mutex> lock(mutex);
    created.push_back({type, buffered});
    if (!recordKin) return nullptr;  // the library builds no kinematics command yet
    return new RecKinCmd(type, kinJog, kinBrakeLimit);
  }
  // The downcast holds because createKinCmd builds nothing but RecKinCmd; deleting null does
  // nothing.
  void deleteKinCmd(cmd::kin::IKinCmd* c) override { delete static_cast<RecKinCmd*>(c); }
  // The pointer is valid only until that command is deleted; null when no axis command is alive.
  RecAxsCmd* last() {
    std::lock_guard<std::mutex> lock(mutex);
    return made.empty() ? nullptr : made.back().get();
  }

  struct Made {
    std::uint32_t type;
    bool buffered;
  };
  std::mutex mutex;
  std::vector<Made> created;
  std::vector<std::unique_ptr<RecAxsCmd>> made;
  int deleted = 0;
  bool noCommand = false;
  cmd::CmdResult valuesResult = 0x110000;
  // Kinematics commands are built only to hand their record here.
  bool recordKin = false;
  KinCmdJogDataT kinJog;
  // The brake limits the tables accept in the tests are 1 to 3, so 0 means that no record has
  // arrived.
  std::uint32_t kinBrakeLimit = 0;
};

// Queues commands by pointer; the factory owns them.
class CmdAxis : public systest::TestAxis {
 public:
  // m_level is declared before m_data, which takes it in its constructor; that order has to stay.
  CmdAxis(const std::string& name, state::IStateMachine* stm, std::uint32_t category)
      : TestAxis(name, stm, category), m_data(m_level) {}
  data::IAxsData* getData() override { return &m_data; }
  // A test may take the configuration away.
  cfg::IAxsCfg* getAxsCfg() override { return withoutCfg.load() ? nullptr : TestAxis::getAxsCfg(); }
  std::atomic<bool> withoutCfg{false};
  MotionResult addCommand(const dia::CmdSourceInfo&, cmd::ICmd* c, std::uint64_t& id) override {
    std::lock_guard<std::mutex> lock(mutex);
    // A refusal comes before any change: nothing is queued and the caller's id stays as it was.
    if (addResult != 0x140000) return addResult;
    queued.push_back(c);
    // Incremented first, so the first command gets id 101.
    id = ++nextId;
    return addResult;
  }
  // Every command's state as a test sets it.
  cmd::CmdState getCmdState(std::uint64_t) const override { return cmdState.load(); }
  std::mutex mutex;
  std::vector<cmd::ICmd*> queued;
  std::uint64_t nextId = 100;
  MotionResult addResult = 0x140000;
  std::atomic<cmd::CmdState> cmdState{cmd::CmdState::CREATED};

 private:
  std::atomic<ErrLevel> m_level{ErrLevel::UNDEFINED};
  data::AxsData m_data;
};

// A kinematics state machine that reports the state a test sets.
class CmdKinStm final : public statemachine::kin::IStateKin {
 public:
  // The events are all accepted and none moves the state; it changes only when a test stores a new
  // one.
  MotionResult iErrorReaction() override { return 0x140000; }
  MotionResult iCmdDone() override { return 0x140000; }
  MotionResult iNewCmd(statemachine::PlcOpenCmdGroup) override { return 0x140000; }
  MotionResult iTestNewCmd(statemachine::PlcOpenCmdGroup) const override { return 0x140000; }
  MotionResult iCheckState() override { return 0x140000; }
  statemachine::PlcOpenStateGroup getState() const override { return state.load(); }
  MotionResult iCmdDoneCmd(statemachine::PlcOpenCmdGroup) override { return 0x140000; }
  std::atomic<statemachine::PlcOpenStateGroup> state{statemachine::PlcOpenStateGroup::STANDBY};
};

// A kinematics the name checks and doInit accept; it has data only once a
// test gives it.
class CmdKin : public IObj, public IObjKin {
 public:
  explicit CmdKin(const std::string& name) { m_dia.init(name, ObjectType::Kinematics); }
  ObjectType getObjectType() const override { return ObjectType::Kinematics; }
  IObjAxs* toIObjAxs() override { return nullptr; }
  IObjKin* toIObjKin() override { return this; }
  dia::IDia* getDiagnosis() override { return &m_dia; }
  const std::atomic<ErrLevel>* getErrLevel() const override { return &m_err; }
  // Stores any level, a lower one too, which is how tests put the level back to UNDEFINED between
  // cases.
  bool setErrLevel(ErrLevel level, bool) override { m_err.store(level); return true; }
  IObj* toIObj() override { return this; }
  data::IKinData* getData() override { return m_hasData.load() ? &m_data : nullptr; }
  // Hands out the same object on each call, so tests also use it to read data back.
  data::KinData& giveData() {
    m_hasData.store(true);
    return m_data;
  }
  // The commands take the units of its configuration; a test may take it away.
  cfg::IKinCfg* getKinCfg() override { return withoutCfg.load() ? nullptr : &m_cfg; }
  // Axes are assigned to it only where a test gives it its master side.
  IObjMaster* getMaster() override { return withMaster.load() ? &master : nullptr; }
  statemachine::kin::IStateKin* getStm() override { return &stm; }
  bool kinStopped() override { return true; }
  // The boot finds the test objects consistent and ready at once.
  bool checkConsistency() override { return false; }
  MotionResult reset() override { return 0x140000; }
  MotionResult prepareForRunning() override { return 0x140000; }
  // Refused unless a test lets it take commands; then it keeps them.
  MotionResult addCommand(const dia::CmdSourceInfo&, cmd::ICmd* c, std::uint64_t& id) override {
    return take(c, id);
  }
  MotionResult addCommandNonBuffered(const dia::CmdSourceInfo&, cmd::ICmd* c, std::uint64_t& id) override {
    return take(c, id);
  }
  std::atomic<bool> takesCommands{false};

 private:
  // Buffered and non-buffered commands both end here. On refusal the caller keeps the command and
  // its id is not written; on acceptance this object owns it until destroyed, and the first id is
  // 301.
  MotionResult take(cmd::ICmd* c, std::uint64_t& id) {
    if (!takesCommands.load()) return 0xF0140002;
    std::lock_guard<std::mutex> lock(m_heldMutex);
    m_held.emplace_back(c);
    id = 300 + m_held.size();
    return 0x140000;
  }
  std::mutex m_heldMutex;
  std::vector<std::unique_ptr<cmd::ICmd>> m_held;
  // m_data and m_cfg are built from m_err and m_dia, so these two must be declared ahead of them.
  dia::Dia m_dia;
  std::atomic<ErrLevel> m_err{ErrLevel::UNDEFINED};
  data::KinData m_data{m_err};
  cfg::KinCfg m_cfg{&m_dia, nullptr};
  std::atomic<bool> m_hasData{false};

 public:
  CmdKinStm stm;
  std::atomic<bool> withoutCfg{false};
  ObjMaster master;
  std::atomic<bool> withMaster{false};
};

class CmdKernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the kernel is built, so that traces from its start are recorded too.
    DebugTrace::setGTrace(&trace);
    kernel = std::make_unique<systest::Kernel>();
    systest::TestObjects::use(kernel->motionSys, [](ISystem* sys, const char* name, std::uint32_t category) -> IObj* {
      return new CmdAxis(name, sys->getStateMachine(), category);
    });
    systest::useKinematics(kernel->motionSys, [](ISystem*, const char* name) -> IObj* { return new CmdKin(name); });
    ASSERT_TRUE(kernel->initAndInstall());
    // Must precede the steps that can ask for commands; a null pointer in TearDown takes the
    // recorder out again.
    useCmdFactories(&factories);
    ASSERT_EQ(motionCmd.init(&kernel->system), CMD_OK);
    motion::core::provider_new::ExtDepMgr::getInstance()->setMotionCmdIF(motionCmd.getMotionCmdIf());
    ASSERT_TRUE(kernel->boot());
  }
  void TearDown() override {
    motion::core::provider_new::ExtDepMgr::getInstance()->setMotionCmdIF(nullptr);
    // The kernel goes while the factories and the trace are still in place, so whatever it
    // releases or traces on the way down still finds them.
    kernel.reset();
    useCmdFactories(nullptr);
    DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
  }
  // Axes made in "Configuration", then the boot to "Running".
  void runWith(const std::vector<const char*>& axes, const std::vector<const char*>& kins = {}) {
    // A failed ASSERT in this helper ends only the helper; the calling test goes on.
    for (const char* a : axes) ASSERT_EQ(kernel->motionSys.createAxis(a), SYS_OK) << a;
    for (const char* k : kins) ASSERT_EQ(kernel->motionSys.createKinematic(k), SYS_OK) << k;
    ASSERT_EQ(kernel->motionSys.requestMotionState("Booting"), SYS_OK);
    ASSERT_TRUE(kernel->waitState("Running"));
  }
  // Null for an unknown name and also for an object that is not a CmdAxis.
  CmdAxis* axis(const char* name) { return dynamic_cast<CmdAxis*>(kernel->motionSys.getMotionObject(name)); }
  IObj* object(const char* name) { return kernel->motionSys.getMotionObject(name); }
  MotionCmdIfT* table() { return motionCmd.getMotionCmdIf(); }
  MotionCmdIf2T* table2() { return motionCmd.getMotionCmdIf2(); }
  void* h() { return table()->handle; }
  // "Diagnosis sent: main=0x..., detail=0x..., uri=..., addInfo=<text>" of the log-less path.
  bool sentDiag(std::uint32_t main, std::uint32_t detail, const std::string& text = "") const {
    char head[96];
    // %X prints no leading zero: 0x090F2019 is searched for as 0x90F2019. The closing comma keeps
    // a longer detail code from matching.
    std::snprintf(head, sizeof head, "Diagnosis sent: main=0x%X, detail=0x%X,", main, detail);
    for (const auto& l : trace.lines()) {
      if (l.text.find(head) != std::string::npos && l.text.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Tests compare this before and after a call to prove that exactly one diagnosis, or none, was
  // sent.
  std::size_t diagCount() const { return trace.count("Diagnosis sent: "); }

  // Members are destroyed in reverse order, so the trace and the factories declared here outlive
  // the kernel.
  movtest::TraceRecorder trace;
  RecFactories factories;
  MotionCmd motionCmd;
  std::unique_ptr<systest::Kernel> kernel;
  dia::CmdSourceInfo src{dia::CmdSourceType::DATALAYER, 7, "test"};
};

}  // namespace cmdtest
