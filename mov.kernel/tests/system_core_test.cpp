/*
 * Boots, runs, stops and tears down a real motion kernel, with test axes and kinematics standing
 * in for the moving objects. Fixture tests follow one path: make() builds a kernel kept in the
 * fixture, initAndInstall() initialises it, boot() runs the first boot into "Configuration", and a
 * "Booting" request leads to "Running". Other tests use a bare MotionSys or System to check
 * tables, virtual slots and clean-up. Operations are called as C++ methods or through words of the
 * function tables, whose first argument is a handle. Counters, limits and the trace sink are
 * process-wide, so a test that points one of them at a local object withdraws it before that
 * object dies.
 */
#include <gtest/gtest.h>
#include "motion_data_access.h"

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "comm/axisprofile/component_interfaces.h"
#include "comm/datalayer/persistence_helper_itf.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "motion/core/provider_new/i_provider_mgr.h"
#include "motion/common/ext_dep_mgr.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/state/state_machine.h"
#include "motion/core/job/section_manager.h"
#include "job_section_order.h"
#include "null_system.h"
#include "rt_memory_doubles.h"
#include "test_joint_trafo.h"
#include "motion/core/obj_kin.h"
#include "trace_recorder.h"
#include "system_fixture.h"

using namespace systest;

namespace {

using CreateFn = MotionResult (*)(void*, const char*);
using CreateAxesFn = MotionResult (*)(void*, const std::vector<const char*>&);
using RequestFn = MotionResult (*)(void*, const char*);
using StateFn = const char* (*)(void*);
using TriggerFn = MotionResult (*)(void*);

// No component is set on this system, so init stops at its first check. Neither the state machine
// nor the object manager exists afterwards, which shows that the failure ended the sequence and
// was not just reported at the end.
TEST_F(KernelTest, InitWithoutComponentFailsAtTheFirstStepOnly) {
  System system;
  motion::core::testing::setSystemOptions(system, fastOptions());
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(system.init(false, 100));
  // The captured text is fetched before the checks below, so that stderr is normal again when they
  // print, and it is appended to their failure output.
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("System init step failed! Motion component isn't available.."), std::string::npos) << err;
  EXPECT_EQ(system.getStateMachine(), nullptr) << "no later step ran";
  EXPECT_EQ(system.getObjectManager(), nullptr);
}

TEST_F(KernelTest, AFailingRegistrationLetsTheLaterOnesRunAndFailsStepTwo) {
  auto options = fastOptions();
  int later = 0;
  // Two registrations run in list order. The first returns a failure code, the second counts
  // itself and returns a success code. A count of 1 together with a failed init shows that the
  // loop keeps the failure and still visits the rest of the list.
  options.registrations = {
      [](IObjFactory*) -> MotionResult { return 0xF0150007; },
      [&later](IObjFactory*) -> MotionResult {
        ++later;
        return 0x150000;
      },
  };
  Kernel& k = make(options);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(k.initAndInstall());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Registering objects in object factory failed."), std::string::npos);
  EXPECT_EQ(later, 1);
  // The state machine is made by a step after the registrations, so its absence proves that init
  // stopped once all registrations had been tried.
  EXPECT_EQ(k.system.getStateMachine(), nullptr);
}

TEST_F(KernelTest, InitRegistersTheLibrariesAndSequencesTheJobSections) {
  Kernel& k = make();
  ASSERT_TRUE(k.initAndInstall());
  IObjFactory* factory = k.system.getObjFactory();
  // One id per library stands for that library's registration. The object pointer starts as null
  // for each id, so a lookup that reports success without delivering an object is caught by the
  // second check.
  for (const auto& [id, type] : std::vector<std::pair<const char*, ObjFactoryType>>{
           {"motion::core::BundleIFHelperT", ObjFactoryType::HELPER},
           {"motion::core::cmd::CmdHelperPublicT", ObjFactoryType::HELPER},
           {"motion::core::ipo::JobObjIpoAxs", ObjFactoryType::JOB_OBJECT}}) {
    const IAmCreatable* object = nullptr;
    EXPECT_FALSE(isMotionFailure(factory->getConstObj(id, type, object))) << id;
    EXPECT_NE(object, nullptr) << id;
  }
  const std::string text = movtest::jobSectionOrderText();
  // The text holds one section name per line, so counting newlines counts sections: 95 of them.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 95);
  // rfind with start position 0 can match at index 0 or nowhere, which makes this a prefix test.
  // The two checks after it look for neighbours, so they also fail if a section gets inserted
  // between the two names.
  EXPECT_EQ(text.rfind("OBJ_DATA\nCMD_DATA\n", 0), 0u);
  EXPECT_NE(text.find("EXEC_FINAL\nBWD_TRAFO_INPUT\n"), std::string::npos);
  EXPECT_NE(text.find("FWD_TRAFO_OUTPUT\nBWD_TRAFO2_INPUT\n"), std::string::npos);
  // The expected tail has 17 letters, digits and underscores plus the newline, hence 18. The
  // earlier checks do not stop the test, so a text shorter than 18 characters would make the
  // subtraction wrap and substr throw.
  EXPECT_EQ(text.substr(text.size() - 18), "FWD_TRAFO2_OUTPUT\n");

  // The job library numbers its sections in the kernel's order.
  job::SectionManager* sections = getSectionMgr();
  ASSERT_NE(sections, nullptr);
  const auto& names = movtest::jobSectionOrder();
  std::vector<unsigned int> ids;
  // The position in the kernel's list has to come back as the sequence number of the section with
  // that name. The ids are collected because the check after stop() asks for the same sections
  // again without going through their names.
  for (unsigned int position = 0; position < names.size(); ++position) {
    unsigned int id = 0, seq = 0;
    ASSERT_TRUE(sections->findID(names[position], id)) << names[position];
    ASSERT_EQ(sections->getSeqNr(id, seq), 0u) << names[position];
    EXPECT_EQ(seq, position) << names[position];
    ids.push_back(id);
  }
  EXPECT_EQ(k.system.getBackupRestoreMgr(), nullptr) << "no data layer, no persistence";
  ASSERT_NE(k.system.getGenericCmdFactory(), nullptr);
  ASSERT_NE(k.system.getGenericCmdOptionFactory(), nullptr);
  const auto options = k.system.getGenericCmdOptionFactory()->getAllCmdOptionNames(ObjectType::Kinematics);
  for (const char* name : {"Blend", "MCSBase", "PCS", "ToolLengths", "SafeZones"}) {
    EXPECT_NE(std::find(options.begin(), options.end(), name), options.end()) << name << ": a built-in option";
  }
  k.system.stop();
  // Before the stop a section answers with its place in the kernel's order, afterwards with its
  // own id. The section manager was fetched once and is still usable here, since it does not go
  // away with the system's stop.
  for (const unsigned int id : ids) {
    unsigned int seq = 0;
    ASSERT_EQ(sections->getSeqNr(id, seq), 0u);
    EXPECT_EQ(seq, id) << "stop clears the sequence";
  }
}

// Follows one kernel through the whole life cycle: first boot, creation of axes, operating boot,
// cycles, and back. The component is told 2 for "Configuration" and 3 for "Running", so its list
// of received states grows from {2} to {2, 3} to {2, 3, 2}.
TEST_F(KernelTest, BootsToConfigurationAndThroughBootingToRunning) {
  Kernel& k = make();
  ASSERT_TRUE(k.initAndInstall());
  ASSERT_TRUE(k.boot());
  EXPECT_EQ(k.component->states(), std::vector<std::uint32_t>{2});
  std::uint32_t step = 0, total = 0;
  std::string text;
  k.system.getBootMgr()->getBootingState(step, total, text);
  // The first boot counts 9 steps, the operating boot further down 14. The totals tell the two
  // step lists apart, whatever the text says.
  EXPECT_EQ(total, 9u);
  EXPECT_EQ(text, "Booting failed/aborted") << "the setup list always ends with Configuration";
  EXPECT_TRUE(k.system.getBootMgr()->getMotionInitFinished());

  // word<F>(n) reads word n of the system table and gives it the function type F. The type is not
  // checked against the table, so the alias has to match the real signature of that word.
  auto create = k.word<CreateFn>(9);
  ASSERT_EQ(create(k.handle(), "X"), SYS_OK);
  ASSERT_EQ(k.word<CreateAxesFn>(10)(k.handle(), {"Y", "Z"}), SYS_OK);

  auto request = k.word<RequestFn>(24);
  ASSERT_EQ(request(k.handle(), "Booting"), SYS_OK);
  // Boots are counted from the start of the kernel, so the boot requested here is the second. The
  // request itself returns before the boot thread is done, which is why the test waits for the
  // count and then for the state.
  ASSERT_TRUE(k.waitBoots(2));
  ASSERT_TRUE(k.waitState("Running"));
  EXPECT_EQ(k.component->states(), (std::vector<std::uint32_t>{2, 3}));
  k.system.getBootMgr()->getBootingState(step, total, text);
  EXPECT_EQ(total, 14u);
  EXPECT_EQ(text, "Booting finished");
  // Starting at -1 makes a call that fills nothing visible, because the check below accepts only
  // values from 0 up.
  double elapsed = -1, own = -1;
  std::string start, end;
  k.system.getBootMgr()->getBootingTimes(elapsed, own, start, end);
  EXPECT_GE(elapsed, 0.0);
  EXPECT_FALSE(start.empty());
  EXPECT_FALSE(end.empty());

  // The cycle through the C triggers: objects run, the tick advances, the
  // objects are asked in order.
  auto ds = k.word<TriggerFn>(59);
  auto vg = k.word<TriggerFn>(60);
  k.axis("X")->targetPos.store(0.01);
  const std::uint64_t tick0 = k.system.getExecute()->getSysExecTick();
  // One round is a determine-state trigger followed by a value-generation trigger. The tick
  // advances once per round, not once per trigger: 20 rounds give 20 ticks, 20 determine calls and
  // 20 execute calls on each of the three axes.
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(ds(k.handle()), SYS_OK);
    EXPECT_EQ(vg(k.handle()), SYS_OK);
  }
  EXPECT_EQ(k.system.getExecute()->getSysExecTick() - tick0, 20u);
  for (const char* name : {"X", "Y", "Z"}) {
    EXPECT_EQ(k.axis(name)->executeCalls.load(), 20) << name;
    EXPECT_EQ(k.axis(name)->determineCalls.load(), 20) << name;
  }
  EXPECT_NEAR(k.axis("X")->position.load(), 0.01, 1e-12);
  std::vector<std::string> order;
  using SeqFn = MotionResult (*)(void*, std::vector<std::string>&);
  EXPECT_EQ(k.word<SeqFn>(56)(k.handle(), order), SYS_OK);
  EXPECT_EQ(order, (std::vector<std::string>{"X", "Y", "Z"}));

  // Back to "Configuration" once every axis stands.
  k.axis("Y")->targetPos.store(1.0);
  // A single value generation starts Y towards 1.0 but does not get it there, so Y counts as
  // moving when the next line asks to leave "Running".
  vg(k.handle());
  EXPECT_EQ(request(k.handle(), "Configuration"), SYS_ERR_FAILED) << "Y still moves";
  EXPECT_STREQ(k.word<StateFn>(23)(k.handle()), "Running");
  // Making the present position the target brings Y to a standstill without running more cycles.
  // The same request that was refused a moment ago is then accepted.
  k.axis("Y")->targetPos.store(k.axis("Y")->position.load());
  EXPECT_EQ(request(k.handle(), "Configuration"), SYS_OK);
  EXPECT_STREQ(k.word<StateFn>(23)(k.handle()), "Configuration");
  EXPECT_EQ(k.component->states(), (std::vector<std::uint32_t>{2, 3, 2}));

  // Outside "Running" the cycle only counts its tick.
  const int calls = k.axis("X")->executeCalls.load();
  const std::uint64_t tick1 = k.system.getExecute()->getSysExecTick();
  // The cycle still reports success in "Configuration". The tick goes up by one while the execute
  // counter of X stays where it was, so the tick alone says nothing about whether objects were
  // run.
  EXPECT_EQ(k.system.getExecute()->singleCycle(), KERNEL_OK);
  EXPECT_EQ(k.axis("X")->executeCalls.load(), calls);
  EXPECT_EQ(k.system.getExecute()->getSysExecTick(), tick1 + 1);
}

TEST_F(KernelTest, ObjectOperationsAreRefusedInRunning) {
  Kernel& k = make();
  ASSERT_TRUE(k.initAndInstall());
  ASSERT_TRUE(k.boot());
  ASSERT_EQ(k.motionSys.createAxis("A"), SYS_OK);
  ASSERT_EQ(k.motionSys.requestMotionState("Booting"), SYS_OK);
  ASSERT_TRUE(k.waitState("Running"));

  struct Case {
    const char* what;
    std::function<MotionResult()> op;
    std::uint32_t detail;
  };
  // Each case is a call that would change the set of objects. Creating, deleting and renaming
  // share one detail code, the category change leaves another. All four answer the same result, so
  // the detail code is what separates them.
  const std::vector<Case> cases = {
      {"create", [&] { return k.motionSys.createAxis("B"); }, 0x0C560203},
      {"delete", [&] { return k.motionSys.deleteAxis("A"); }, 0x0C560203},
      {"rename", [&] { return k.motionSys.renameMotionObject("A", "C"); }, 0x0C560203},
      {"category", [&] { return k.motionSys.changeAxsCategory("A", cfg::ENCODERAXS); }, 0x0C570100},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.op(), SYS_ERR_STATE) << c.what;
    EXPECT_EQ(k.system.getDiagnosis()->getDetailedDiagCode(), c.detail) << c.what;
  }
  // The refusals must leave no trace in the object list: A keeps its name and neither the new axis
  // B nor the renamed C can be found.
  EXPECT_NE(k.motionSys.getMotionObject("A"), nullptr);
  EXPECT_EQ(k.motionSys.getMotionObject("B"), nullptr);
  EXPECT_EQ(k.motionSys.getMotionObject("C"), nullptr);
  // The count is 2 because A was built in "Configuration" and B was built before the state was
  // found unfit. A creation in "Running" therefore costs a construction and a destruction, and
  // object constructors must tolerate that.
  EXPECT_EQ(TestObjects::created.load(), 2) << "the refused axis was built and destroyed";
}

TEST_F(KernelTest, ObjectNamesAndTakenNamesAndTheAxisLimit) {
  Kernel& k = make();
  ASSERT_TRUE(k.initAndInstall());
  ASSERT_TRUE(k.boot());
  struct NameCase {
    std::string name;
    MotionResult result;
  };
  // Length is counted in bytes, with 16 as the last accepted value. The hex escapes work only
  // because the characters after them, such as x and h, are not hex digits; a following letter
  // from a to f would be read as part of the escape.
  const std::vector<NameCase> names = {
      {"Axis_1", SYS_OK},
      {std::string(16, 'a'), SYS_OK},
      {std::string(17, 'b'), SYS_ERR_INVALID},
      {"1Axis", SYS_ERR_INVALID},
      {"", SYS_ERR_INVALID},
      {"ax-1", SYS_ERR_INVALID},
      {"\x80x", SYS_ERR_INVALID},       // a continuation byte cannot start a name
      {"x\x80", SYS_OK},                // but may follow
      {"\xC3\xA4hse", SYS_OK},          // a UTF-8 letter first
  };
  for (const auto& c : names) {
    EXPECT_EQ(k.motionSys.createAxis(c.name.c_str()), c.result) << c.name;
  }
  // A null name gets the same answer as an empty or malformed one and must not be dereferenced.
  EXPECT_EQ(k.motionSys.createAxis(nullptr), SYS_ERR_INVALID);

  EXPECT_EQ(k.motionSys.createAxis("Axis_1"), SYS_ERR_NAME_TAKEN);
  EXPECT_EQ(k.system.getDiagnosis()->getDetailedDiagCode(), 0x0C560205u);
  EXPECT_EQ(k.motionSys.renameMotionObject("x\x80", "Axis_1"), SYS_ERR_NAME_TAKEN);
  // An unknown old name is told by "not found", a used new name by "name taken". The successful
  // rename afterwards shows that the refused attempts left the axis under its old name.
  EXPECT_EQ(k.motionSys.renameMotionObject("nope", "other"), SYS_ERR_NOT_FOUND);
  EXPECT_EQ(k.motionSys.renameMotionObject("x\x80", "Renamed"), SYS_OK);
  EXPECT_NE(k.motionSys.getMotionObject("Renamed"), nullptr);

  std::vector<std::string> all;
  k.system.getObjectManager()->getMotionObjectNames(all, ObjectType::Axis);
  // The limit is set to the number of axes already there. The table above made four of them and
  // the rename kept that number, so one more creation is the first to exceed it.
  MotionLimits::get().setMaxNumberOfAxes(static_cast<std::uint32_t>(all.size()));
  EXPECT_EQ(k.motionSys.createAxis("OneTooMany"), SYS_ERR_AXIS_LIMIT);
  EXPECT_EQ(k.system.getDiagnosis()->getDetailedDiagCode(), 0x0C56020Cu);
  // The refused axis does not exist, so the diagnosis points at the axes as a group with a
  // wildcard instead of at one object.
  EXPECT_EQ(k.system.getDiagnosis()->getObjUri(), "motion/axs/*");
  EXPECT_EQ(k.motionSys.getMotionObject("OneTooMany"), nullptr);

  TestObjects::failConstruction.store(true);
  // The limit goes back up so that it cannot be the reason for the refusal. What is left is the
  // failing construction, which has a result code of its own.
  MotionLimits::get().setMaxNumberOfAxes(1000);
  EXPECT_EQ(k.motionSys.createAxis("NotBuilt"), SYS_ERR_NOT_CONSTRUCTED);
}

TEST_F(KernelTest, DeleteAndCategoryChangeInConfiguration) {
  Kernel& k = make();
  ASSERT_TRUE(k.initAndInstall());
  ASSERT_TRUE(k.boot());
  ASSERT_EQ(k.motionSys.createAxes({"A", "B"}), SYS_OK);
  // An empty list is answered with "not found". Taking axes out of a kinematics treats an empty
  // list as success, so the two list operations must not be assumed to agree.
  EXPECT_EQ(k.motionSys.deleteAxes({}), SYS_ERR_NOT_FOUND);
  // The list is worked off in order and ends at the first unknown name. A is gone, B was not
  // reached, and nothing is rolled back: a caller that gets this result has to check which axes
  // are left.
  EXPECT_EQ(k.motionSys.deleteAxes({"A", "nope", "B"}), SYS_ERR_NOT_FOUND);
  EXPECT_EQ(k.motionSys.getMotionObject("A"), nullptr) << "deleted before the failing name";
  EXPECT_NE(k.motionSys.getMotionObject("B"), nullptr);

  EXPECT_EQ(k.motionSys.changeAxsCategory("B", cfg::DRIVEAXS), SYS_OK) << "already that category";
  // Asking for the category the axis already has builds no replacement. The counter stays at 2,
  // the two axes made at the start.
  EXPECT_EQ(TestObjects::created.load(), 2);
  EXPECT_EQ(k.motionSys.changeAxsCategory("B", cfg::C2C), SYS_ERR_CATEGORY);
  EXPECT_EQ(k.motionSys.changeAxsCategory("B", static_cast<cfg::AxsCategory>(9)), SYS_ERR_CATEGORY);
  EXPECT_EQ(k.motionSys.changeAxsCategory("nope", cfg::ENCODERAXS), SYS_ERR_NOT_FOUND);
  // Type, velocity limit and profile name are set to recognisable values first. A category change
  // replaces the axis object, and these values show whether the new object took over the old
  // configuration.
  ASSERT_TRUE(k.axis("B")->cfg().setAxisType(cfg::AXS_TYPE_ROTATIONAL));
  ASSERT_TRUE(k.axis("B")->cfg().setLimVelPos(0.75));
  ASSERT_TRUE(k.axis("B")->cfg().setAxisProfileName("P7"));
  EXPECT_EQ(k.motionSys.changeAxsCategory("B", cfg::ENCODERAXS), SYS_OK);
  EXPECT_EQ(k.axis("B")->category(), 2u);
  // The new axis takes the old one's configuration; a mover becomes linear.
  EXPECT_EQ(k.axis("B")->cfg().getAxisType(), cfg::AXS_TYPE_ROTATIONAL);
  EXPECT_EQ(k.axis("B")->cfg().getLimVelPos(), 0.75);
  EXPECT_EQ(k.axis("B")->cfg().getAxisProfileName(), "P7");
  // Through the second table's object group, word 8.
  using CategoryFn = MotionResult (*)(void*, const char*, cfg::AxsCategory);
  // Entry 1 of the second table's head points to another array of functions, and word 8 of that
  // array changes the category. It takes the same handle as the first table and refuses a null
  // one.
  auto* group1 = static_cast<void**>(k.motionSys.getMotionSysIf2()->head[1]);
  EXPECT_EQ(reinterpret_cast<CategoryFn>(group1[8])(nullptr, "B", cfg::MOVERAXS), SYS_ERR_FAILED);
  EXPECT_EQ(reinterpret_cast<CategoryFn>(group1[8])(k.handle(), "B", cfg::MOVERAXS), SYS_OK);
  EXPECT_EQ(k.axis("B")->category(), 4u);
  // The axis was rotational until this change. A mover is forced to linear while the rest, here
  // the profile name, is carried over unchanged.
  EXPECT_EQ(k.axis("B")->cfg().getAxisType(), cfg::AXS_TYPE_LINEAR);
  EXPECT_EQ(k.axis("B")->cfg().getAxisProfileName(), "P7");
}

// Only B divides by zero, but the fault flags belong to the thread and do not say which object
// raised them. The kernel therefore raises the error level of every object, and A ends in SEVERE
// as well.
TEST_F(KernelTest, AFloatingPointFaultInAnObjectPutsAllObjectsInSevereError) {
  Kernel& k = make();
  ASSERT_TRUE(k.initAndInstall());
  ASSERT_TRUE(k.boot());
  ASSERT_EQ(k.motionSys.createAxes({"A", "B"}), SYS_OK);
  ASSERT_EQ(k.motionSys.requestMotionState("Booting"), SYS_OK);
  ASSERT_TRUE(k.waitState("Running"));
  k.axis("B")->divideByZero.store(true);
  IExecute* exec = k.system.getExecute();
  // The fault sits in the value generation, so determining the state still succeeds. That also
  // keeps this call from finding flags left by something else.
  EXPECT_EQ(exec->determineState(), KERNEL_OK);
  EXPECT_EQ(exec->valueGeneration(), KERNEL_ERR_FP_DIVBYZERO);
  EXPECT_EQ(k.system.getDiagnosis()->getMainDiagCode(), 0x090F2040u);
  EXPECT_EQ(k.system.getDiagnosis()->getDetailedDiagCode(), 0x0C560206u);
  EXPECT_EQ(k.system.getDiagnosis()->getObjName(), "Execute");
  EXPECT_EQ(k.axis("A")->getErrLevel()->load(), ErrLevel::SEVERE);
  EXPECT_EQ(k.axis("B")->getErrLevel()->load(), ErrLevel::SEVERE);
  // FE_INEXACT is left out because ordinary rounding sets it. The others have to be clear, or the
  // next cycle would report the same fault again.
  EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT & ~FE_INEXACT), 0) << "flags cleared after detection";
}

TEST_F(KernelTest, FlagsLeftByAnotherCallableWarnAtMostFiveTimes) {
  Kernel& k = make();
  ASSERT_TRUE(k.initAndInstall());
  // The interface pointer is cast to the concrete class and checked, since the cast gives null if
  // the kernel uses another execution object.
  auto* exec = dynamic_cast<Execute*>(k.system.getExecute());
  ASSERT_NE(exec, nullptr);
  movtest::TraceRecorder trace;
  motion::core::DebugTrace::setGTrace(&trace);
  // Floating-point flags are kept per thread, so the flag has to be raised on the thread that then
  // calls determineState(). Eight rounds each leave a flag, and the warning count stops at 5.
  for (int i = 0; i < 8; ++i) {
    std::feraiseexcept(FE_INVALID);
    exec->determineState();
  }
  EXPECT_EQ(trace.count("FPU error detected before determineState() caused by other callable"), 5u);
  // The recorder is a local object while the kernel lives on in the fixture. Without giving the
  // global trace back, later messages would go to a destroyed recorder.
  motion::core::DebugTrace::setGTrace(motion::core::DebugTrace::getBufferedTrace());
  // The flag is cleared in the silent rounds too: rounds 6 to 8 print no warning, yet nothing
  // remains set after the last one.
  EXPECT_EQ(std::fetestexcept(FE_INVALID), 0);
}

// An axis profile system whose state the test sets; it notes whether the
// boot still asks it after the test has withdrawn it.
class Profiles : public comm::axisprofile::IAxisProfileSystem {
 public:
  explicit Profiles(const char* initial) : state(initial) {}
  const char* getAxisProfileState() override {
    // The flag is written when the test has replaced this service. A call that still arrives is
    // noted and answered normally, so the mistake shows up in the test's check and not as a crash
    // in the boot thread.
    if (withdrawn.load()) {
      askedAfterWithdrawal = true;
    }
    return state.load();
  }
  comm::axisprofile::AxisProfileResult requestAxisProfileState(const char*) override { return 0; }
  comm::axisprofile::AxisProfileResult getAxisProfileStateNames(std::vector<std::string>&) override { return 0; }
  double getMaxBootingTimeout() override { return 0.0; }
  // The test changes the state while the boot thread reads it, hence the atomic. It holds the
  // pointer and not the characters, so a text stored here must outlive its use; the tests store
  // string literals or null.
  std::atomic<const char*> state;
  std::atomic<bool> withdrawn{false};
  std::atomic<bool> askedAfterWithdrawal{false};
};

// The boot waits for the profile system, which reports "Booting" for as long as the test lasts.
// That keeps the kernel in "Booting" long enough to compare two ways out: a direct switch on the
// state machine and a request through the system interface.
TEST_F(KernelTest, ConfigurationDuringBootingAbortsTheBoot) {
  // An axis profile system that never finishes its own boot holds ours.
  Profiles profiles("Booting");
  Kernel& k = make(fastOptions());
  k.motionSys.storeAxisProfileSystem(&profiles);
  ASSERT_TRUE(k.initAndInstall());
  ASSERT_TRUE(k.boot());
  ASSERT_EQ(k.motionSys.createAxis("P"), SYS_OK);
  ASSERT_TRUE(k.axis("P")->cfg().setAxisProfileName("drive1"));
  ASSERT_EQ(k.motionSys.requestMotionState("Booting"), SYS_OK);
  EXPECT_STREQ(k.motionSys.getMotionState(), "Booting");
  std::this_thread::sleep_for(5ms);
  EXPECT_EQ(k.system.getStateMachine()->requestSwitchToState(state::STATE_CONFIGURATION), state::STM_REFUSED)
      << "only the boot thread leaves Booting";
  // This request is accepted where the direct switch was refused. It makes the boot thread give
  // up, which then counts as the second finished boot and leads back to "Configuration".
  EXPECT_EQ(k.motionSys.requestMotionState("Configuration"), SYS_OK);
  EXPECT_TRUE(k.waitBoots(2));
  EXPECT_TRUE(k.waitState("Configuration"));
  std::uint32_t step = 0, total = 0;
  std::string text;
  k.system.getBootMgr()->getBootingState(step, total, text);
  EXPECT_EQ(text, "Booting failed/aborted");
  EXPECT_EQ(total, 14u);
  // The profile system is a local object and the kernel outlives it in the fixture, so the pointer
  // has to be taken back first.
  k.motionSys.storeAxisProfileSystem(nullptr);
}

// Only a missing axis profile system stops the boot from connecting an axis
// that names a profile; a system whose state reads empty (or not at all) is
// there: its start-up counts as finished and the kernel's connection is
// asked (here it has no manager and refuses).
TEST_F(KernelTest, OnlyWithoutAnAxisProfileSystemTheBootSaysItIsNull) {
  struct Case {
    const char* why;
    bool system;
    const char* state;
  };
  const Case cases[] = {
      {"no axis profile system", false, nullptr},
      {"a system whose state reads empty", true, ""},
      {"a system that gives no state text", true, nullptr},
  };
  // Each case gets a kernel of its own, since make() and the reset at the end bracket the loop
  // body. The axis needs a profile name, because the boot connects only axes that name one.
  for (const Case& c : cases) {
    Profiles profiles(c.state);
    Kernel& k = make(fastOptions());
    k.motionSys.storeAxisProfileSystem(c.system ? &profiles : nullptr);
    movtest::TraceRecorder trace;
    motion::core::DebugTrace::setGTrace(&trace);
    ASSERT_TRUE(k.initAndInstall()) << c.why;
    ASSERT_TRUE(k.boot()) << c.why;
    ASSERT_EQ(k.motionSys.createAxis("P"), SYS_OK) << c.why;
    ASSERT_TRUE(k.axis("P")->cfg().setAxisProfileName("drive1")) << c.why;
    ASSERT_EQ(k.motionSys.requestMotionState("Booting"), SYS_OK) << c.why;
    EXPECT_TRUE(k.waitBoots(2)) << c.why;
    EXPECT_TRUE(k.waitState("Configuration")) << c.why;
    // The two messages share their beginning but part after the object name: one goes on with
    // "because", the other ends with "!". Neither text contains the other, so exactly one of these
    // two checks expects a match in each case.
    EXPECT_EQ(trace.contains("Could not connect axis profile drive1 of object P because axisProfileSystem is NULL!"),
              !c.system)
        << c.why;
    EXPECT_EQ(trace.contains("Could not connect axis profile drive1 of object P!"), c.system) << c.why;
    // A missing system and a refused connection end alike, with the overall failure message and a
    // return to "Configuration". The check after it shows that the wait for the profile system was
    // passed and not aborted.
    EXPECT_TRUE(trace.contains("Connect all axis profiles failed")) << c.why;
    EXPECT_FALSE(trace.contains("isAxisProfileBootupFinished() aborted by")) << c.why;
    motion::core::DebugTrace::setGTrace(motion::core::DebugTrace::getBufferedTrace());
    k.motionSys.storeAxisProfileSystem(nullptr);
    // The kernel is destroyed while this round's recorder and profile system still exist. By then
    // the trace and the service have already been withdrawn, so its last steps touch neither.
    kernel.reset();
  }
}

// The boot reads the state of the axis profile system that the component
// holds, at the time it asks: a system still booting holds the boot, one
// that runs lets it connect the axis through the kernel's own connection
// (which here has no manager to ask). The framework replaces that service
// while the kernel is only stopped and started again, without a new init:
// the one init was given is then asked no more.
TEST_F(KernelTest, TheBootReadsTheStateOfTheComponentsAxisProfileSystem) {
  Profiles first("Running");
  Profiles profiles("Booting");
  Kernel& k = make(fastOptions());
  k.motionSys.storeAxisProfileSystem(&first);
  movtest::TraceRecorder trace;
  motion::core::DebugTrace::setGTrace(&trace);
  ASSERT_TRUE(k.initAndInstall());
  ASSERT_TRUE(k.boot());
  // The first boot is over, so a question to the old service from here on can only come from a
  // pointer kept since init. The flag is set before the new service is stored, which leaves no gap
  // in which such a question would go unnoticed.
  first.withdrawn = true;
  k.motionSys.storeAxisProfileSystem(&profiles);
  ASSERT_EQ(k.motionSys.createAxis("P"), SYS_OK);
  ASSERT_TRUE(k.axis("P")->cfg().setAxisProfileName("drive1"));
  ASSERT_EQ(k.motionSys.requestMotionState("Booting"), SYS_OK);
  // The pause gives the boot time to get past this point if it were still reading the old service,
  // which would answer "Running".
  std::this_thread::sleep_for(20ms);
  EXPECT_STREQ(k.motionSys.getMotionState(), "Booting") << "held while the axis profiles boot";
  profiles.state.store("Running");
  EXPECT_TRUE(k.waitBoots(2));
  // The boot gets past the wait and then fails at connecting the axis, so it ends in
  // "Configuration" and not in "Running".
  EXPECT_TRUE(k.waitState("Configuration"));
  EXPECT_TRUE(trace.contains("Could not connect axis profile drive1 of object P!"));
  EXPECT_FALSE(trace.contains("Could not connect axis profile drive1 of object P because axisProfileSystem is NULL!"));
  EXPECT_FALSE(first.askedAfterWithdrawal.load()) << "the replaced service is not asked";
  motion::core::DebugTrace::setGTrace(motion::core::DebugTrace::getBufferedTrace());
  k.motionSys.storeAxisProfileSystem(nullptr);
}

// The boot's final request meets a state change that another thread holds
// open: it retries, but a stop ends the retries, so the stop returns while
// that change is still running instead of waiting for it to end.
TEST_F(KernelTest, AStopEndsTheRetriesOfTheFinalStateRequest) {
  Kernel& k = make();
  movtest::TraceRecorder trace;
  motion::core::DebugTrace::setGTrace(&trace);
  ASSERT_TRUE(k.initAndInstall());
  ASSERT_TRUE(k.boot());
  std::atomic<bool> stopReturned{false};
  std::atomic<bool> heldAfterStop{false};
  // Entered in the requester's thread, after the boot manager's own entry
  // callback has woken the boot thread; the cap only ends a run that would
  // otherwise never get here.
  ASSERT_TRUE(k.system.getStateMachine()->addCallback(
      state::STATE_BOOTING, state::StateEntry([&](const state::StateIDType&, const state::StateIDType&) {
        const auto cap = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Staying inside the entry callback keeps the change to "Booting" open. The boot thread is
        // already awake and asks for "Running" meanwhile, which the state machine turns down as
        // long as this callback has not returned.
        while (!stopReturned.load() && std::chrono::steady_clock::now() < cap) {
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // Tells the two ways out of the loop apart. True means that the stop had returned while
        // the change was still held; false means that the cap of 60 seconds ran out first.
        heldAfterStop = stopReturned.load();
      })));
  // The request runs the entry callbacks on the calling thread and would block here, so it gets a
  // thread of its own and the test stays free to call stop().
  std::thread requester([&] { (void)k.motionSys.requestMotionState("Booting"); });
  // This message proves that the boot thread has met the open change and is inside its retries.
  // Stopping earlier would test a stop during some other step.
  ASSERT_TRUE(trace.appears("request switch to state RUNNING failed! There is still a state change active."));
  EXPECT_TRUE(k.system.getBootMgr()->stop());
  // Set after stop() has returned and before the join. The other way round the requester would sit
  // in the callback until its cap and the test would measure nothing.
  stopReturned = true;
  requester.join();
  EXPECT_TRUE(heldAfterStop.load()) << "the stop waited for the other state change";
  EXPECT_FALSE(trace.contains("switched to state RUNNING successful"));
  motion::core::DebugTrace::setGTrace(motion::core::DebugTrace::getBufferedTrace());
}

// The state nodes read the booting state and times on their own threads
// while the boot thread replaces the time stamps; under ThreadSanitizer a
// stamp read without the boot's lock shows as a race.
TEST_F(KernelTest, BootingStateAndTimesReadWhileTheBootRuns) {
  Kernel& k = make();
  ASSERT_TRUE(k.initAndInstall());
  ASSERT_TRUE(k.boot());
  std::atomic<bool> done{false};
  // Both getters are called in a tight loop while the boots run. The size bound on the start text
  // and step not exceeding total catch values that were torn or mixed from two boots, even without
  // a race detector.
  std::thread reader([&] {
    while (!done.load()) {
      double elapsed = 0.0, own = 0.0, percent = 0.0;
      std::string start, end, text;
      std::uint32_t step = 0, total = 0;
      k.system.getBootMgr()->getBootingTimes(elapsed, own, start, end);
      k.system.getBootMgr()->getBootingState2(step, total, text, percent);
      EXPECT_LE(start.size(), 100u);
      EXPECT_LE(step, total);
    }
  });
  // Every round is one full operating boot and a return, so the time stamps are replaced several
  // times under the reader. Waiting for each state matters, because a "Configuration" request
  // during the boot would abort it.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(k.motionSys.requestMotionState("Booting"), SYS_OK);
    EXPECT_TRUE(k.waitState("Running"));
    EXPECT_EQ(k.motionSys.requestMotionState("Configuration"), SYS_OK);
    EXPECT_TRUE(k.waitState("Configuration"));
  }
  done = true;
  reader.join();
  double elapsed = 0.0, own = 0.0;
  std::string start, end;
  k.system.getBootMgr()->getBootingTimes(elapsed, own, start, end);
  EXPECT_FALSE(start.empty());
  EXPECT_FALSE(end.empty());
}

// Covers requests that are refused for three reasons: a name that is no state, a null name, and a
// real state without a transition from the present one. The first two give "invalid", the last
// "failed".
TEST_F(KernelTest, StateRequestsAndComponentStatesByTable) {
  Kernel& k = make();
  ASSERT_TRUE(k.initAndInstall());
  ASSERT_TRUE(k.boot());
  EXPECT_EQ(k.motionSys.requestMotionState("Runnin"), SYS_ERR_INVALID);
  EXPECT_EQ(k.motionSys.requestMotionState(nullptr), SYS_ERR_INVALID);
  EXPECT_EQ(k.motionSys.requestMotionState("Running"), SYS_ERR_FAILED) << "no edge Configuration -> Running";
  struct Case {
    std::int32_t value;
    MotionResult result;
    std::uint32_t sent;
  };
  // The values 1 and 2 reach the component as they are, 3 is refused and sends nothing, and both 0
  // and the unknown 7 arrive as 0. A caller therefore gets success for an unknown value and has to
  // know that it was replaced.
  const std::vector<Case> cases = {{1, SYS_OK, 1}, {2, SYS_OK, 2}, {3, SYS_ERR_STATE, 0}, {7, SYS_OK, 0}, {0, SYS_OK, 0}};
  for (const auto& c : cases) {
    // The component keeps a history, so the size before the call is remembered. An accepted call
    // adds exactly one entry, a refused one none.
    const auto before = k.component->states().size();
    EXPECT_EQ(k.motionSys.setMotionComponentState(static_cast<MotionComponentState>(c.value)), c.result) << c.value;
    const auto states = k.component->states();
    if (c.result == SYS_OK) {
      ASSERT_EQ(states.size(), before + 1);
      EXPECT_EQ(states.back(), c.sent) << c.value;
    } else {
      EXPECT_EQ(states.size(), before);
    }
  }
  std::vector<std::string> names;
  EXPECT_EQ(k.motionSys.getMotionStateNames(names), SYS_OK);
  EXPECT_EQ(names.size(), 4u);
}

TEST_F(KernelTest, ErrorLevelsByNameAndType) {
  Kernel& k = make();
  ASSERT_TRUE(k.initAndInstall());
  ASSERT_TRUE(k.boot());
  ASSERT_EQ(k.motionSys.createAxes({"M", "S"}), SYS_OK);
  // Outside "Running" the two forms differ: by type the call says that nothing changed, by name it
  // says success although the level stays UNDEFINED. The name form's result is no proof that a
  // level was set.
  EXPECT_EQ(k.motionSys.setErrorLevelInternal(ObjectType::Axis, ErrLevel::SEVERE), SYS_NOTHING_CHANGED)
      << "not running";
  EXPECT_EQ(k.motionSys.setErrorLevelInternal("M", ErrLevel::SEVERE), SYS_OK);
  EXPECT_EQ(k.axis("M")->getErrLevel()->load(), ErrLevel::UNDEFINED) << "no effect outside Running";
  ASSERT_EQ(k.motionSys.requestMotionState("Booting"), SYS_OK);
  ASSERT_TRUE(k.waitState("Running"));
  // Asking for UNDEFINED changes nothing even in "Running", so this call cannot be used to clear
  // an error.
  EXPECT_EQ(k.motionSys.setErrorLevelInternal(ObjectType::Axis, ErrLevel::UNDEFINED), SYS_NOTHING_CHANGED);
  // These axes have neither an active command nor an interpolated velocity.
  EXPECT_EQ(k.motionSys.setErrorLevelInternal(ObjectType::Axis, ErrLevel::LIGHT), SYS_NOTHING_CHANGED);
  EXPECT_EQ(k.axis("M")->getErrLevel()->load(), ErrLevel::UNDEFINED) << "not active";
  // There is no kinematics in this test, and a type without objects is answered with "nothing
  // changed", not with an error.
  EXPECT_EQ(k.motionSys.setErrorLevelInternal(ObjectType::Kinematics, ErrLevel::SEVERE), SYS_NOTHING_CHANGED);
  ::testing::internal::CaptureStderr();
  // CRITICAL is set for both axes by type and then SEVERE for M alone. S stays at CRITICAL and M
  // moves on to SEVERE, which shows that the second call reached a single object.
  EXPECT_EQ(k.motionSys.setErrorLevelInternal(ObjectType::Axis, ErrLevel::CRITICAL), SYS_OK);
  EXPECT_EQ(k.motionSys.setErrorLevelInternal("M", ErrLevel::SEVERE), SYS_OK);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The expected text stops at the opening parenthesis, so what the trace prints after it is not
  // fixed by this test.
  EXPECT_NE(err.find(" INF mov.kernel: Request error level in MotionSys for all objects with type Axis: Set error "
                     "level to CRITICAL ("),
            std::string::npos)
      << err;
  EXPECT_NE(err.find(" INF mov.kernel: Request error level in MotionSys for object M: Set error level to SEVERE ("),
            std::string::npos)
      << err;
  EXPECT_EQ(k.axis("S")->getErrLevel()->load(), ErrLevel::CRITICAL);
  EXPECT_EQ(k.axis("M")->getErrLevel()->load(), ErrLevel::SEVERE);
  EXPECT_EQ(k.motionSys.setErrorLevelInternal("nope", ErrLevel::LIGHT), SYS_ERR_NOT_FOUND);
  // Starts at a value other than the expected one, so that a successful result without a written
  // level would be noticed.
  ErrLevel level = ErrLevel::UNDEFINED;
  EXPECT_EQ(k.motionSys.getErrorLevel("S", level), SYS_OK);
  EXPECT_EQ(level, ErrLevel::CRITICAL);
  EXPECT_EQ(k.motionSys.getErrorLevel("nope", level), SYS_ERR_NOT_FOUND);
}

TEST_F(KernelTest, ErrorFromRunningMarksAllObjectsAndTheResetNeedsAConfiguration) {
  Kernel& k = make();
  ASSERT_TRUE(k.initAndInstall());
  ASSERT_TRUE(k.boot());
  ASSERT_EQ(k.motionSys.createAxis("E"), SYS_OK);
  ASSERT_EQ(k.motionSys.requestMotionState("Booting"), SYS_OK);
  ASSERT_TRUE(k.waitState("Running"));
  EXPECT_EQ(k.motionSys.requestMotionState("Error"), SYS_OK);
  EXPECT_STREQ(k.motionSys.getMotionState(), "Error");
  // An "Error" that met the end of the boot's transition is carried out by
  // that transition's thread: its levels may come a moment later.
  const auto until = std::chrono::steady_clock::now() + 2s;
  // The wait is bounded to 2 seconds and ends as soon as the level is seen. The check is repeated
  // after the loop, so running into the bound fails the test there.
  while (k.axis("E")->getErrLevel()->load() != ErrLevel::SEVERE && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(200us);
  }
  EXPECT_EQ(k.axis("E")->getErrLevel()->load(), ErrLevel::SEVERE);
  // Leaving "Error" deletes the objects and loads the configuration; without
  // a backup/restore manager nothing can be loaded and the system stays.
  EXPECT_EQ(k.motionSys.requestMotionState("Configuration"), SYS_ERR_FAILED);
  EXPECT_STREQ(k.motionSys.getMotionState(), "Error");
}

// Only the kernel component hands the two tables out (its getSysIF and
// getSysIF2); the system object itself offers no getter for them.
template <typename S>
concept HandsOutItsTables = requires(S& sys) { sys.getMotionSysIf(); } || requires(S& sys) { sys.getMotionSysIf2(); };

TEST(MotionSysTable, OnlyTheComponentHandsOutTheTables) {
  // The getters are looked up in a template, where a missing or inaccessible member makes the
  // concept false. Written directly against the class, the same expression would not compile.
  EXPECT_FALSE(HandsOutItsTables<MotionSys>);
  EXPECT_FALSE(HandsOutItsTables<motion::core::MovKernelCmp>);
  EXPECT_TRUE(HandsOutItsTables<TestMotionSys>) << "the test's own access still reaches them";
}

TEST(MotionSysTable, NullHandleAndReservedWords) {
  MotionSys sys;
  // Initialising without a system still fills the tables. That lets the test check every word
  // without a kernel, and it is also the condition in which a call can arrive before or after a
  // system exists.
  sys.init(nullptr);
  auto* words = motion::core::test_access::motionSysIf(sys)->words;
  for (std::size_t reserved : {26u, 48u, 49u, 50u, 51u, 54u, 61u, 100u, 160u}) {
    EXPECT_EQ(words[reserved], nullptr) << reserved;
  }
  // Word 0 carries the handle as an IMotionSys pointer. With several base classes the address of
  // another base may differ, so the cast matters: the table functions turn the handle back into
  // this very type.
  EXPECT_EQ(words[0], static_cast<IMotionSys*>(&sys));
  // Functions that return a code answer a null handle with "failed", and functions that return a
  // pointer answer with null. None of them may touch the handle before checking it.
  EXPECT_EQ(reinterpret_cast<CreateFn>(words[9])(nullptr, "X"), SYS_ERR_FAILED);
  EXPECT_EQ(reinterpret_cast<RequestFn>(words[24])(nullptr, "Running"), SYS_ERR_FAILED);
  EXPECT_EQ(reinterpret_cast<TriggerFn>(words[59])(nullptr), SYS_ERR_FAILED);
  EXPECT_EQ(reinterpret_cast<TriggerFn>(words[60])(nullptr), SYS_ERR_FAILED);
  EXPECT_EQ(reinterpret_cast<StateFn>(words[23])(nullptr), nullptr);
  using ObjFn = IObj* (*)(void*, const char*);
  using DiaFn = dia::IDia* (*)(void*, const char*);
  EXPECT_EQ(reinterpret_cast<ObjFn>(words[32])(nullptr, "X"), nullptr);
  EXPECT_EQ(reinterpret_cast<DiaFn>(words[30])(nullptr, nullptr), nullptr);
  // Without a system the operations answer their codes.
  EXPECT_EQ(reinterpret_cast<CreateFn>(words[9])(words[0], "X"), SYS_ERR_NO_SYSTEM);
  // No axis of that name to take out of a kinematics.
  EXPECT_EQ(reinterpret_cast<CreateFn>(words[13])(words[0], "X"), SYS_ERR_NOT_FOUND);
  using NamesFn = MotionResult (*)(void*, const std::vector<const char*>&);
  EXPECT_EQ(reinterpret_cast<NamesFn>(words[14])(words[0], {"X"}), SYS_ERR_NOT_FOUND);
  EXPECT_EQ(reinterpret_cast<RequestFn>(words[24])(words[0], "Running"), SYS_ERR_FAILED);
  // The trigger reports success although nothing can run. A scheduler calling it before a system
  // is attached therefore sees no error.
  EXPECT_EQ(reinterpret_cast<TriggerFn>(words[59])(words[0]), SYS_OK);
  // An empty function is refused as invalid before the question of where to keep it arises, so the
  // two calls give different codes.
  EXPECT_EQ(sys.addExecCallback({}), SYS_ERR_INVALID);
  // No execution object to keep it: a success would lose the callback unseen.
  EXPECT_EQ(sys.addExecCallback([] {}), SYS_ERR_FAILED);

  auto* head = motion::core::test_access::motionSysIf2(sys)->head;
  EXPECT_EQ(head[0], words[0]);
  // The head has entries 1 to 4 for the groups and leaves 5 to 14 empty. Callers can test an entry
  // for null before using its group.
  for (std::size_t i = 5; i < 15; ++i) {
    EXPECT_EQ(head[i], nullptr);
  }
  auto* group1 = static_cast<void**>(head[1]);
  EXPECT_EQ(group1[1], words[9]) << "the same function in both tables";
  auto* group2 = static_cast<void**>(head[2]);
  EXPECT_EQ(group2[7], nullptr);
  auto* group4 = static_cast<void**>(head[4]);
  // The fourth group exists as an array, but its 23 entries are empty. A caller must check the
  // entry as well as the group.
  for (std::size_t i = 0; i < 23; ++i) {
    EXPECT_EQ(group4[i], nullptr);
  }
}

// After the component's deinit the tables stay filled with a system object
// that has no system and so no diagnosis of its own: reading the kernel's
// last diagnosis then fails instead of reading through nothing.
TEST(MotionSysTable, WithoutASystemTheKernelsLastDiagnosisIsNotRead) {
  MotionSys sys;
  sys.init(nullptr);
  void** words = motion::core::test_access::motionSysIf(sys)->words;
  using LastFn = MotionResult (*)(void*, const char*, std::uint32_t&, std::uint32_t&, std::string&, std::string&,
                                  std::string&);
  auto last = reinterpret_cast<LastFn>(words[29]);
  // The outputs start with recognisable values. After the failed reads they have to be unchanged,
  // which the joined text "ust" checks for the three strings at once.
  std::uint32_t main = 7, detail = 8;
  std::string uri = "u", source = "s", text = "t";
  // The cast is needed for the list to have one element type: a bare nullptr has a type of its own
  // and would not go together with the string literal.
  for (const char* name : {"", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(last(words[0], name, main, detail, uri, source, text), SYS_ERR_FAILED);
  }
  EXPECT_EQ(main, 7u);
  EXPECT_EQ(detail, 8u);
  EXPECT_EQ(uri + source + text, "ust") << "a failed read leaves the caller's values";
  // With a real name the call looks for an object before it needs the kernel's diagnosis, so it
  // ends in "not found" and not in "failed".
  EXPECT_EQ(last(words[0], "X", main, detail, uri, source, text), SYS_ERR_NOT_FOUND);
}

// The slot of a virtual operation: a pointer to a virtual member holds one
// more than the operation's byte offset in the virtual table.
template <typename F>
std::size_t slotOf(F operation) {
  // Mirrors how the Itanium C++ ABI stores a pointer to a member function: one word for the
  // function and one for adjusting the object pointer. For a virtual function the first word is 1
  // plus the byte offset in the virtual table. The helper relies on that layout and gives no
  // meaningful number for a non-virtual function.
  struct Representation {
    std::uintptr_t pointer;
    std::ptrdiff_t adjustment;
  } r{};
  static_assert(sizeof(F) == sizeof(Representation));
  // The bytes are copied because the language offers no cast from a member pointer to an integer.
  std::memcpy(&r, &operation, sizeof r);
  // With 8-byte pointers an operation in slot 12 lies at byte offset 96 and is stored as 97.
  // Taking 1 off and dividing by 8 gives 12 again. The adjustment word is not needed for this.
  return (r.pointer - 1) / sizeof(void*);
}

// Libraries built on their own call the system interface by slot: each
// operation sits where its peers look for it, the data questions among the
// system functions.
TEST(MotionSysInterface, EachOperationSitsInItsSlot) {
  using S = IMotionSys;
  using statemachine::PlcOpenStateAxis;
  using statemachine::PlcOpenStateGroup;
  // The table lists slots with gaps, for instance 13, 14 and 16. An operation inserted or removed
  // in a gap still shows, since everything behind it moves by one. Overloaded operations need a
  // cast to their exact signature, because the name alone does not say which one is meant.
  const struct {
    std::size_t slot;
    std::size_t found;
    const char* what;
  } cases[] = {
      {2, slotOf(&S::addExecCallback), "addExecCallback"},
      {3, slotOf(&S::triggerExecution), "triggerExecution"},
      {4, slotOf(&S::getCmdState), "getCmdState"},
      {5, slotOf(&S::getOverride), "getOverride"},
      {6, slotOf(&S::setCycleTime), "setCycleTime"},
      {7, slotOf(&S::getGantryState), "getGantryState"},
      {8, slotOf(&S::getMotionObject), "getMotionObject"},
      {9, slotOf(&S::motionObjectStopped), "motionObjectStopped"},
      {10, slotOf(&S::allMotionObjectsStopped), "allMotionObjectsStopped"},
      {11, slotOf(&S::getAxisActPos), "getAxisActPos"},
      {12, slotOf(&S::createAxis), "createAxis"},
      {15, slotOf(&S::deleteAxes), "deleteAxes"},
      {17, slotOf(&S::removeKinSlaves), "removeKinSlaves"},
      {18, slotOf(static_cast<MotionResult (S::*)(const char*, PlcOpenStateAxis&, bool)>(&S::getPlcOpenState)),
       "getPlcOpenState of an axis"},
      {19, slotOf(&S::getAxisIpoValues), "getAxisIpoValues"},
      {23, slotOf(&S::getCollisionGuardState), "getCollisionGuardState"},
      {24, slotOf(&S::axisHasNoPower), "axisHasNoPower"},
      {25, slotOf(&S::allAxesHaveNoPower), "allAxesHaveNoPower"},
      {26, slotOf(&S::createKinematic), "createKinematic"},
      {28, slotOf(&S::cfgKinematicAxis), "cfgKinematicAxis"},
      {29, slotOf(static_cast<MotionResult (S::*)(const char*, PlcOpenStateGroup&, bool)>(&S::getPlcOpenState)),
       "getPlcOpenState of a kinematics"},
      {32, slotOf(&S::getKinematicJobData), "getKinematicJobData"},
      {33, slotOf(&S::getMotionState), "getMotionState"},
      {35, slotOf(&S::getMotionStateNames), "getMotionStateNames"},
      {36, slotOf(&S::connectAxisProfile), "connectAxisProfile"},
      {38, slotOf(&S::getAxisProfileManager), "getAxisProfileManager"},
      {39, slotOf(&S::getAxisProfileSystem), "getAxisProfileSystem"},
      {40, slotOf(static_cast<MotionResult (S::*)(const char*, ErrLevel)>(&S::setErrorLevelInternal)),
       "setErrorLevelInternal by name"},
      {41, slotOf(static_cast<MotionResult (S::*)(ObjectType, ErrLevel)>(&S::setErrorLevelInternal)),
       "setErrorLevelInternal by type"},
      {43, slotOf(&S::getLastDiagInfo), "getLastDiagInfo"},
      {44, slotOf(&S::getDiagObj), "getDiagObj"},
      {45, slotOf(&S::getActCmdData), "getActCmdData"},
      {48, slotOf(&S::kinCoordTransform), "kinCoordTransform"},
      {49, slotOf(&S::getSystem), "getSystem"},
      {52, slotOf(&S::getAccOverride), "getAccOverride"},
      {53, slotOf(&S::triggerHighPrioPreparation), "triggerHighPrioPreparation"},
      {54, slotOf(&S::renameMotionObject), "renameMotionObject"},
      {55, slotOf(&S::reservedSlot), "the reserved slot"},
      {56, slotOf(&S::setAxisCyclicSetPoint), "setAxisCyclicSetPoint"},
      {58, slotOf(&S::getBrakingDistanceEx), "getBrakingDistanceEx"},
      {59, slotOf(&S::getExecutionSequence), "getExecutionSequence"},
      {60, slotOf(&S::setMotionComponentState), "setMotionComponentState"},
      {63, slotOf(&S::changeAxsCategory), "changeAxsCategory"},
      {64, slotOf(&S::getAllMotionComponents), "getAllMotionComponents"},
      {65, slotOf(&S::resetAllObjWithError), "resetAllObjWithError"},
      {66, slotOf(&S::setRTStateProviderEnabled), "setRTStateProviderEnabled"},
      {71, slotOf(&S::kinJointPoses), "kinJointPoses"},
      {72, slotOf(&S::triggerDetermineState), "triggerDetermineState"},
      {73, slotOf(&S::triggerValueGeneration), "triggerValueGeneration"},
      {74, slotOf(&S::browseDataProvider), "browseDataProvider"},
      {80, slotOf(&S::getAxisIpoTrqValue), "getAxisIpoTrqValue"},
      {81, slotOf(&S::getAxisIpoTrqValueEx), "getAxisIpoTrqValueEx"},
      {82, slotOf(&S::resetObjWithError), "resetObjWithError"},
      {85, slotOf(&S::getAxisBeltValue), "getAxisBeltValue"},
      {86, slotOf(&S::init), "init"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.found, c.slot) << c.what;
}

// Every part of the kernel and the extensions reach the system through its
// interface: each operation in its slot, after the two destructor entries.
TEST(SystemInterface, EachOperationSitsInItsSlot) {
  using S = ISystem;
  using RTMgr = data::IRTInputsMgr* (S::*)();
  using RTMgrC = const data::IRTInputsMgr* (S::*)() const;
  using RTIn = data::IRTInputs* (S::*)();
  using RTInC = const data::IRTInputs* (S::*)() const;
  using CapExt = CapabilityExtMgr* (S::*)();
  using CapExtC = const CapabilityExtMgr* (S::*)() const;
  // Slots 2 to 44 are listed without a gap, so a swap of two neighbours is found as well as an
  // insertion. The const and non-const getters of one name take two slots; the aliases above pick
  // the one that is meant, and exchanging their declarations would compile unnoticed.
  const struct {
    std::size_t slot;
    std::size_t found;
    const char* what;
  } cases[] = {
      {2, slotOf(&S::init), "init"},
      {3, slotOf(&S::run), "run"},
      {4, slotOf(&S::stop), "stop"},
      {5, slotOf(&S::getExecute), "getExecute"},
      {6, slotOf(&S::getPreparation), "getPreparation"},
      {7, slotOf(&S::getObjectManager), "getObjectManager"},
      {8, slotOf(&S::getStateMachine), "getStateMachine"},
      {9, slotOf(&S::getGenericCmdFactory), "getGenericCmdFactory"},
      {10, slotOf(&S::getGenericCmdOptionFactory), "getGenericCmdOptionFactory"},
      {11, slotOf(&S::getObjFactory), "getObjFactory"},
      {12, slotOf(&S::getBackupRestoreMgr), "getBackupRestoreMgr"},
      {13, slotOf(&S::getDiagnosis), "getDiagnosis"},
      {14, slotOf(&S::getCfg), "getCfg"},
      {15, slotOf(&S::getDlRTMgr), "getDlRTMgr"},
      {16, slotOf(&S::getRTData), "getRTData"},
      {17, slotOf(&S::getBootMgr), "getBootMgr"},
      {18, slotOf(&S::getHighPrioPreparation), "getHighPrioPreparation"},
      {19, slotOf(&S::isBundleEnvironment), "isBundleEnvironment"},
      {20, slotOf(&S::getExtCfgMgr), "getExtCfgMgr"},
      {21, slotOf(&S::getCapablityMgr), "getCapablityMgr"},
      {22, slotOf(static_cast<RTMgr>(&S::getRTInputsMgr)), "getRTInputsMgr"},
      {23, slotOf(static_cast<RTMgrC>(&S::getRTInputsMgr)), "getRTInputsMgr const"},
      {24, slotOf(static_cast<RTIn>(&S::getRTInputsDouble)), "getRTInputsDouble"},
      {25, slotOf(static_cast<RTInC>(&S::getRTInputsDouble)), "getRTInputsDouble const"},
      {26, slotOf(static_cast<RTIn>(&S::getRTInputsInt64)), "getRTInputsInt64"},
      {27, slotOf(static_cast<RTInC>(&S::getRTInputsInt64)), "getRTInputsInt64 const"},
      {28, slotOf(static_cast<CapExt>(&S::getCapablityExtMgr)), "getCapablityExtMgr"},
      {29, slotOf(static_cast<CapExtC>(&S::getCapablityExtMgr)), "getCapablityExtMgr const"},
      {30, slotOf(&S::createExtSysCfg), "createExtSysCfg"},
      {31, slotOf(&S::getExtDataMgr), "getExtDataMgr"},
      {32, slotOf(&S::createExtSysData), "createExtSysData"},
      {33, slotOf(&S::getExtData), "getExtData"},
      {34, slotOf(&S::getDataProviderMgr), "getDataProviderMgr"},
      {35, slotOf(&S::getRTCSData), "getRTCSData"},
      {36, slotOf(&S::getBundleMgr), "getBundleMgr"},
      {37, slotOf(&S::cleanUpWholeSystem), "cleanUpWholeSystem"},
      {38, slotOf(&S::newStateMachine), "newStateMachine"},
      {39, slotOf(&S::newObjectManager), "newObjectManager"},
      {40, slotOf(&S::newPrepare), "newPrepare"},
      {41, slotOf(&S::newExecute), "newExecute"},
      {42, slotOf(&S::newHighPrioPrepare), "newHighPrioPrepare"},
      {43, slotOf(&S::newBackupRestoreMgr), "newBackupRestoreMgr"},
      {44, slotOf(&S::newBootMgr), "newBootMgr"},
  };
  // A failure prints the slot found next to the slot expected. When one operation is inserted, all
  // entries after it fail with a difference of 1, which points to the first failing line as the
  // place of the change.
  for (const auto& c : cases) EXPECT_EQ(c.found, c.slot) << c.what;
}

// The system object is its own data part: one handle for the system and the
// data table, and the system table's data words are the data table's functions.
TEST(MotionSysInterface, TheSystemObjectIsItsOwnDataPart) {
  MotionSys sys;
  System system;
  // The system has not been initialised here. That is enough, as the data part merely keeps the
  // pointer at this stage and the questions below need no running kernel.
  ASSERT_EQ(sys.init(&system), SYS_OK);
  IMotionSys& table = sys;
  const MotionData& data = sys;
  EXPECT_EQ(data.getSystem(), static_cast<ISystem*>(&system));
  void** words = motion::core::test_access::motionSysIf(sys)->words;
  const MotionDataIfT* dataIf = motion::core::test_access::motionDataIf(sys);
  // Both tables have to carry the same address. Their functions are shared, so a handle taken from
  // one table must work when it is passed to a function read from the other.
  EXPECT_EQ(dataIf->handle, static_cast<void*>(&table));
  EXPECT_EQ(words[0], dataIf->handle);
  // Functions of different types are compared as plain addresses. Each pair takes a word of the
  // system table and the entry of the data table with the same task; a wrapper in between would
  // give different addresses and fail.
  const std::pair<void*, void*> same[] = {
      {words[3], reinterpret_cast<void*>(dataIf->cmd->getCmdState)},
      {words[8], reinterpret_cast<void*>(dataIf->axs->getAxisActPos)},
      {words[34], reinterpret_cast<void*>(dataIf->cmd->motionObjectStopped)},
      {words[35], reinterpret_cast<void*>(dataIf->sys->allMotionObjectsStopped)},
      {words[37], reinterpret_cast<void*>(dataIf->sys->allAxesHaveNoPower)},
      {words[43], reinterpret_cast<void*>(dataIf->axs->getBrakingDistance)},
      {words[55], reinterpret_cast<void*>(dataIf->axs->getBrakingDistanceEx)},
  };
  for (const auto& [word, slot] : same) {
    // Without this check two empty entries would count as equal and the comparison after it would
    // prove nothing.
    EXPECT_NE(word, nullptr);
    EXPECT_EQ(word, slot);
  }
  double value = 0.0;
  // The value is written even though the call fails: it goes from 0.0 to 100000.0. A caller must
  // look at the result and cannot rely on the value having stayed as it was.
  EXPECT_EQ(table.getAxisActPos("X", value, false), 0xF0100004u) << "answered by the data part itself";
  EXPECT_EQ(value, 100000.0);
  EXPECT_TRUE(table.motionObjectStopped("X")) << "no object of that name";
}

// A system seen only through ISystem: the data part keeps it and reaches its
// state machine and diagnosis through it.
class StateOnly : public state::IStateMachine {
 public:
  state::StateIDType getState() const override { return state.load(); }
  const char* getStateName(state::StateIDType id) const override { return id == state::STATE_RUNNING ? "Running" : ""; }
  std::atomic<state::StateIDType> state{state::STATE_CONFIGURATION};
};
// A system that offers just a state machine and a diagnosis of its own. Both are members, so the
// pointers handed out are valid as long as the system is; the remaining parts come from
// NullSystem.
class PlainSystem : public kernel_test::NullSystem {
 public:
  state::IStateMachine* getStateMachine() override { return &stm; }
  dia::IDia* getDiagnosis() override { return &diagnosis; }
  StateOnly stm;
  dia::Dia diagnosis;
};

TEST(MotionSysInterface, ASystemGivenAsISystemIsKeptAndServes) {
  PlainSystem plain;
  MotionSys data;
  ASSERT_EQ(data.init(&plain), SYS_OK);
  EXPECT_EQ(data.getSystem(), &plain);
  cmd::CmdState state = cmd::CmdState::CREATED;
  // The command state is refused with one code while the state machine says "Configuration". After
  // the state is switched to "Running" the same call gets further and fails with another code,
  // which proves that the state is read through the system at each call.
  EXPECT_EQ(data.getCmdState("X", 1, state, true), 0xF010000Bu) << "\"Configuration\" read through the system";
  plain.stm.state = state::STATE_RUNNING;
  EXPECT_EQ(data.getCmdState("X", 1, state, true), 0xF0100004u) << "past the gate; no object manager";
  // Neither failed call may write the output, so it still holds the value it was given.
  EXPECT_EQ(state, cmd::CmdState::CREATED);
  // Giving null detaches the data part from the system and counts as success.
  ASSERT_EQ(data.init(nullptr), SYS_OK);
  EXPECT_EQ(data.getSystem(), nullptr);
}

}  // namespace

namespace {

// A limit of 1000 in a case means that the entry is not taken and the default remains. When the
// file text is given, it replaces the generated one, and the feature field merely names the case
// in messages.
struct AxesFeatureCase {
  const char* feature;
  std::uint32_t limit;
  const char* file = nullptr;  // the whole file, where it is not the feature's
};

class NumberOfAxesFeature : public KernelTest, public ::testing::WithParamInterface<AxesFeatureCase> {};

TEST_P(NumberOfAxesFeature, OnlyAWholeNumberIsTaken) {
  const auto& c = GetParam();
  // The seed and the address of the parameter make the directory name differ between cases, so
  // cases do not read each other's file.
  const std::string dir = ::testing::TempDir() + "/movsys_feats_" +
                          std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                          std::to_string(reinterpret_cast<std::uintptr_t>(&c));
  std::filesystem::create_directories(dir);
  {
    // The inner block closes the stream, and with it writes out the file, before the kernel gets
    // to read it.
    std::ofstream file(dir + "/experimental_features.json");
    if (c.file != nullptr) {
      file << c.file;
    } else {
      file << "{\"ExperimentalFeatures\": [\"" << c.feature << "\"]}";
    }
  }
  movtest::TraceRecorder trace;
  motion::core::DebugTrace::setGTrace(&trace);
  // Gives the global trace back on every way out of the test, a failed ASSERT included. It is
  // declared after the recorder and therefore destroyed before it.
  struct Restore {
    ~Restore() { motion::core::DebugTrace::setGTrace(motion::core::DebugTrace::getBufferedTrace()); }
  } restore;
  Kernel& k = make();
  // The path has to be set before the kernel boots, because the feature file is read during the
  // first boot. The cast removes the const that the configuration's getter puts on the object.
  const_cast<cfg::ExperimentalFeats&>(
      static_cast<const cfg::ExperimentalFeats&>(*k.system.getCfg()->getExperimentalFeatures()))
      .setFilePath(dir + "/");
  ASSERT_TRUE(k.initAndInstall());
  ASSERT_TRUE(k.boot());
  EXPECT_EQ(MotionLimits::get().getMaxNumberOfAxes(), c.limit) << c.feature;
  // Taken or not, the log reader is told at warning level.
  const bool taken = c.limit != 1000;
  EXPECT_EQ(trace.contains("Experimental feature activated! Set max axes to " + std::to_string(c.limit),
                           movtest::WARN),
            taken)
      << c.feature;
  EXPECT_EQ(trace.contains("Error experimental features file: ", movtest::WARN), c.file != nullptr) << c.feature;
  // The boot step reports success even for the unreadable file, whose error appears only as a
  // warning. A broken file leaves the limit at 1000 and does not keep the kernel from booting.
  EXPECT_TRUE(trace.contains("BootMgr::internalBootup to setup --> Read file for experimental features successful"))
      << c.feature;
  // The system capability tells clients the limit the boot left.
  ASSERT_NE(k.system.getCapablityMgr(), nullptr);
  // Starts at 0, which is also the expected value of one case. In that case the check that the
  // table element is present is the one that counts.
  std::uint64_t maxAxes = 0;
  EXPECT_TRUE(k.system.getCapablityMgr()->readTableElement(SYS_CAP_MAX_AXES, maxAxes).present()) << c.feature;
  EXPECT_EQ(maxAxes, c.limit) << c.feature;
  // Filling up to the limit is done for the small limits 2 and 0. With 2 and no axes present the
  // loop makes two and the third is refused; with 0 the loop does not run and the first axis is
  // refused.
  if (c.limit <= 2) {
    // ... and the kernel refuses the axis after that many.
    std::vector<std::string> existing;
    k.system.getObjectManager()->getMotionObjectNames(existing, ObjectType::Axis);
    for (std::size_t n = existing.size(); n < maxAxes; ++n) {
      EXPECT_EQ(k.motionSys.createAxis(("Feat_" + std::to_string(n)).c_str()), SYS_OK) << c.feature;
    }
    EXPECT_EQ(k.motionSys.createAxis("Feat_over"), SYS_ERR_AXIS_LIMIT) << c.feature;
  }
  std::filesystem::remove_all(dir);
}

// Blanks around the equals sign are accepted, a blank after the number is not. A minus sign,
// letters, a number beyond 32 bits and a key in lower case all leave the default of 1000, so a
// mistyped entry changes nothing.
INSTANTIATE_TEST_SUITE_P(Values, NumberOfAxesFeature,
                         ::testing::Values(AxesFeatureCase{"NumberOfAxes=64", 64},
                                           AxesFeatureCase{"NumberOfAxes=2", 2},
                                           AxesFeatureCase{"NumberOfAxes = 64", 64},
                                           AxesFeatureCase{"NumberOfAxes=64 ", 1000},
                                           AxesFeatureCase{"NumberOfAxes=0", 0},
                                           AxesFeatureCase{"NumberOfAxes=-3", 1000},
                                           AxesFeatureCase{"NumberOfAxes=99999999999", 1000},
                                           AxesFeatureCase{"NumberOfAxes=ten", 1000},
                                           AxesFeatureCase{"numberofaxes=64", 1000},
                                           AxesFeatureCase{"a file that is no JSON", 1000, "{\"ExperimentalFeatures\": ["}));

}  // namespace

namespace {

// The execution object keeps an added callback; no step of the cycle calls it.
TEST_F(KernelTest, AnExecCallbackIsKeptButTheCycleDoesNotCallIt) {
  Kernel& k = make();
  ASSERT_TRUE(k.initAndInstall());
  ASSERT_TRUE(k.boot());
  using AddFn = MotionResult (*)(void*, const std::function<void()>&);
  int calls = 0;
  const std::function<void()> count = [&calls] { ++calls; };
  // Word 1 keeps the callback. The two calls after it show which check answers first for bad
  // input: an empty function is invalid, and a null handle fails although the function is good.
  EXPECT_EQ(k.word<AddFn>(1)(k.handle(), count), SYS_OK);
  EXPECT_EQ(k.word<AddFn>(1)(k.handle(), std::function<void()>()), SYS_ERR_INVALID);
  EXPECT_EQ(k.word<AddFn>(1)(nullptr, count), SYS_ERR_FAILED);
  auto* group2 = static_cast<void**>(k.motionSys.getMotionSysIf2()->head[2]);
  EXPECT_EQ(group2[0], k.motionSys.getMotionSysIf()->words[1]) << "one function in both tables";
  // Words 2, 59 and 60 cover the three ways to trigger a cycle through the table. The counter
  // remains 0 after all of them.
  EXPECT_EQ(k.word<TriggerFn>(2)(k.handle()), SYS_OK);
  EXPECT_EQ(k.word<TriggerFn>(59)(k.handle()), SYS_OK);
  EXPECT_EQ(k.word<TriggerFn>(60)(k.handle()), SYS_OK);
  EXPECT_EQ(calls, 0);
}

TEST_F(KernelTest, LastDiagnosisAndResetsWithoutTheCommandLibrary) {
  Kernel& k = make();
  ASSERT_TRUE(k.initAndInstall());
  ASSERT_TRUE(k.boot());
  ASSERT_EQ(k.motionSys.createAxis("D"), SYS_OK);
  // The refused second creation is wanted here: it leaves its codes in the kernel's own diagnosis,
  // which the reads below then expect.
  EXPECT_EQ(k.motionSys.createAxis("D"), SYS_ERR_NAME_TAKEN);  // leaves a diagnosis on the kernel's object
  using LastFn = MotionResult (*)(void*, const char*, std::uint32_t&, std::uint32_t&, std::string&, std::string&,
                                  std::string&);
  auto last = k.word<LastFn>(29);
  std::uint32_t main = 0, detail = 0;
  std::string uri, source, text;
  EXPECT_EQ(last(k.handle(), "", main, detail, uri, source, text), SYS_OK);
  EXPECT_EQ(main, 0x090F0053u);
  EXPECT_EQ(detail, 0x0C560205u);
  // The source is one text of three fields parted by "|". With nothing recorded the middle field
  // is empty and the last is 0; the object's diagnosis further down fills all three.
  EXPECT_EQ(source, "NOT_INIT||0") << "the kernel's refusal names no command source";
  EXPECT_EQ(last(k.handle(), nullptr, main, detail, uri, source, text), SYS_OK) << "null: the kernel's own too";
  EXPECT_EQ(detail, 0x0C560205u);
  // An object's diagnosis, with the command source its record holds.
  dia::IDia* objDia = k.motionSys.getDiagObj("D");
  ASSERT_NE(objDia, nullptr);
  // The record is emptied and initialised before it is filled, so the codes and the text read back
  // later can only come from this test.
  objDia->clear();
  objDia->init("D", ObjectType::Axis);
  ASSERT_FALSE(isMotionFailure(objDia->setCmdSourceInfo(dia::CmdSourceType::PLC, "PLC_PRG", 12)));
  objDia->setDiagCode(0x090F2002, 0x0C570123, __FILE__, __func__, __LINE__);
  objDia->setDescription("a test diagnosis");
  objDia->sendDiagnosis(__FILE__, __func__, __LINE__);
  EXPECT_EQ(last(k.handle(), "D", main, detail, uri, source, text), SYS_OK);
  EXPECT_EQ(main, 0x090F2002u);
  EXPECT_EQ(detail, 0x0C570123u);
  EXPECT_EQ(source, "key.plc|PLC_PRG|12");
  EXPECT_EQ(text, "a test diagnosis");
  // The outputs are set to recognisable values after a successful read, so that the two failing
  // reads can be shown to leave them alone.
  main = 7;
  source = "kept";
  EXPECT_EQ(last(k.handle(), "nope", main, detail, uri, source, text), SYS_ERR_NOT_FOUND);
  EXPECT_EQ(last(nullptr, "", main, detail, uri, source, text), SYS_ERR_FAILED);
  EXPECT_EQ(main, 7u) << "a failed read leaves the caller's values";
  EXPECT_EQ(source, "kept");

  dia::CmdSourceInfo src;
  EXPECT_EQ(k.motionSys.resetObjWithError(nullptr, src), SYS_ERR_INVALID);
  EXPECT_EQ(k.motionSys.resetObjWithError("", src), SYS_ERR_INVALID);
  EXPECT_EQ(k.motionSys.resetObjWithError("D", src), SYS_ERR_FAILED) << "no command table to send it with";
  EXPECT_EQ(k.motionSys.resetAllObjWithError(src), SYS_ERR_FAILED);
  // The table has a reset for axes but none for kinematics. Resetting an axis fails all the same,
  // so the system demands both commands before it uses the table at all. The plus sign turns the
  // lambda into the plain function pointer that the table holds.
  MotionCmdIfT partial{};
  partial.axsResetCmd = +[](void*, const dia::CmdSourceInfo*, const char*, std::uint64_t*) {
    return MotionResult{0x110000};
  };
  motion::core::provider_new::ExtDepMgr::getInstance()->setMotionCmdIF(&partial);
  EXPECT_EQ(k.motionSys.resetObjWithError("D", src), SYS_ERR_FAILED) << "no kinematics reset in the table";
  // The table is a local object and must not stay registered in the provider library once the test
  // ends.
  motion::core::provider_new::ExtDepMgr::getInstance()->setMotionCmdIF(nullptr);
  auto* record = motion::common::ExtDepMgr::getInstance().getExtDepMotionSysIF();
  // Filling the record publishes the system's functions and its handle to the common library. The
  // lookup is then called as an outside user would do it, with the handle taken from the record
  // and not from the test.
  k.motionSys.fillExtDepRecord();
  auto exists = record->get<motion::common::MotionObjectExistsFn>(motion::common::ExtDepMotionSysIF::MOTION_OBJECT_EXISTS);
  ASSERT_NE(exists, nullptr);
  EXPECT_TRUE(exists(record->getHandle(), "D"));
  EXPECT_FALSE(exists(record->getHandle(), "E"));
  // Clearing removes the handle, which is what users of the record have to check before they call
  // one of its functions.
  k.motionSys.clearExtDepRecord();
  EXPECT_EQ(record->getHandle(), nullptr);
}

}  // namespace

namespace {

TEST_F(KernelTest, ARenamedAxisKeepsItsPlaceInTheKinematicsConfiguration) {
  Kernel& k = make();
  ASSERT_TRUE(k.initAndInstall());
  ASSERT_TRUE(k.boot());
  ASSERT_EQ(k.motionSys.createAxis("A1"), SYS_OK);
  ASSERT_EQ(k.motionSys.createKinematic("K"), SYS_OK);
  // A1 is entered with meaning 2 and direction 1. The kinematics stores this under the axis name,
  // so a rename that touched just the axis would leave an entry for a name that no longer exists.
  ASSERT_EQ(k.motionSys.cfgKinematicAxis("K", "A1", 2, 1), SYS_OK);
  ASSERT_EQ(k.motionSys.renameMotionObject("A1", "B1"), SYS_OK);
  IObjKin* kin = k.motionSys.getMotionObject("K")->toIObjKin();
  ASSERT_NE(kin, nullptr);
  KinAxsMeaning meaning = 0;
  KinAxsDir direction = 0;
  // The lookup under the old name has to fail and the one under the new name has to give 2 and 1.
  // Together they show that the entry moved and was neither copied nor reset.
  EXPECT_FALSE(kin->getKinCfg()->getKinAxsProperties("A1", meaning, direction));
  ASSERT_TRUE(kin->getKinCfg()->getKinAxsProperties("B1", meaning, direction));
  EXPECT_EQ(meaning, 2u);
  EXPECT_EQ(direction, 1);
}

// The axes named for a new kinematics are created as any axis: a name the
// creation refuses (null too) ends the call with its result, the kinematics
// and the axes before it stay.
TEST_F(KernelTest, AKinematicsWithAnAxisNameTheCreationRefusesKeepsWhatWasMade) {
  Kernel& k = make();
  ASSERT_TRUE(k.initAndInstall());
  ASSERT_TRUE(k.boot());
  struct Case {
    const char* kin;
    std::vector<const char*> axes;
    const char* made;
  };
  // The refused name stands in the middle of each list, once as null and once as a name starting
  // with a digit. The first axis has been made by then, and the third shows that the list was not
  // continued.
  const Case cases[] = {
      {"K1", {"P1", nullptr, "P2"}, "P1"},
      {"K2", {"Q1", "2Q", "Q2"}, "Q1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(k.motionSys.createKinematic(c.kin, c.axes), SYS_ERR_INVALID) << c.kin;
    EXPECT_NE(k.motionSys.getMotionObject(c.kin), nullptr) << c.kin;
    EXPECT_NE(k.axis(c.made), nullptr) << c.kin;
    EXPECT_EQ(k.axis(c.axes[2]), nullptr) << c.kin << ": nothing after the refused name";
  }
}

TEST_F(KernelTest, KinematicsAxesAndCycleTimeReachTheObjects) {
  Kernel& k = make();
  ASSERT_TRUE(k.initAndInstall());
  ASSERT_TRUE(k.boot());
  ASSERT_EQ(k.motionSys.createAxis("A1"), SYS_OK);
  ASSERT_EQ(k.motionSys.createKinematic("K", {"A1", "A2", "A3"}), SYS_OK);
  EXPECT_NE(k.axis("A2"), nullptr) << "missing axes are created";
  auto* kin = dynamic_cast<TestKin*>(k.motionSys.getMotionObject("K"));
  ASSERT_NE(kin, nullptr);
  // The axes are entered in list order, with the index as meaning and direction 1: A1 gets 0, A2
  // gets 1 and A3 gets 2.
  EXPECT_EQ(kin->axes, (std::vector<std::string>{"A1:0:1", "A2:1:1", "A3:2:1"}));
  const int atCreation = TestObjects::cycleTimeCalls.load();
  // The four calls belong to A1, K, A2 and A3. A1 existed before the kinematics and is not given
  // the cycle time a second time.
  EXPECT_EQ(atCreation, 4) << "each new object takes the kernel's cycle time";
  EXPECT_EQ(TestObjects::lastCycleTime.load(), 0.002);

  struct Case {
    const char* kin;
    const char* axis;
    std::uint32_t meaning;
    std::uint32_t direction;
    MotionResult result;
  };
  // The entries record which inputs get as far as the kinematics. Direction 0 and meaning 16 are
  // refused, while 15 and 17 pass. An axis in the place of a kinematics is answered like an
  // unknown name.
  const std::vector<Case> cases = {
      {"K", "A1", 15, 2, SYS_OK},           {"K", "A1", 16, 1, SYS_ERR_INVALID}, {"K", "A1", 3, 0, SYS_ERR_INVALID},
      {"A1", "A1", 0, 1, SYS_ERR_NOT_FOUND}, {"nope", "A1", 0, 1, SYS_ERR_NOT_FOUND},
      {"K", nullptr, 0, 1, SYS_ERR_INVALID},
      // Only meaning 16 is refused here; a meaning above it goes to the
      // configuration, whose users check the range they index.
      {"K", "A1", 17, 1, SYS_OK},  {"K", "A1", 0xFFFFFFFF, 1, SYS_OK},
  };
  using CfgFn = MotionResult (*)(void*, const char*, const char*, std::uint32_t, std::uint32_t);
  for (const auto& c : cases) {
    const std::size_t before = kin->axes.size();
    EXPECT_EQ(k.word<CfgFn>(20)(k.handle(), c.kin, c.axis, c.meaning, c.direction), c.result)
        << c.kin << " " << c.meaning << " " << c.direction;
    // The test kinematics notes each configured axis. An accepted case adds one entry and a
    // refused one none, so a refusal after a partial change would be noticed.
    EXPECT_EQ(kin->axes.size(), before + (c.result == SYS_OK ? 1 : 0));
  }
  EXPECT_EQ(k.motionSys.createKinematic("K"), SYS_ERR_NAME_TAKEN);
  // The refused duplicate just before may have left a diagnosis. Clearing it makes sure that a
  // code seen afterwards would come from the malformed name.
  k.system.getDiagnosis()->clear();
  EXPECT_EQ(k.motionSys.createKinematic("2K"), SYS_ERR_INVALID);
  EXPECT_EQ(k.system.getDiagnosis()->getMainDiagCode(), 0u) << "a refused name is told by the result only";
  EXPECT_EQ(k.motionSys.deleteKinematic("A1"), SYS_ERR_NOT_FOUND) << "an axis is no kinematics";
  EXPECT_EQ(k.motionSys.deleteKinematic("K"), SYS_OK);
  using RemoveFn = MotionResult (*)(void*, const char*);
  using RemoveAllFn = MotionResult (*)(void*, const std::vector<const char*>&);
  EXPECT_EQ(k.word<RemoveFn>(13)(k.handle(), "nope"), SYS_ERR_NOT_FOUND) << "no axis of that name";
  EXPECT_EQ(k.word<RemoveFn>(13)(k.handle(), nullptr), SYS_ERR_NOT_FOUND);
  // Nothing to remove is a success for the list form, while a list with an unknown name fails.
  EXPECT_EQ(k.word<RemoveAllFn>(14)(k.handle(), {}), SYS_OK);
  EXPECT_EQ(k.word<RemoveAllFn>(14)(k.handle(), {"nope"}), SYS_ERR_NOT_FOUND);

  using CycleFn = MotionResult (*)(void*, double);
  EXPECT_EQ(k.word<CycleFn>(7)(k.handle(), 0.004), SYS_OK);
  // K has been deleted by now, so the new cycle time reaches three objects: A1, A2 and A3.
  EXPECT_EQ(TestObjects::cycleTimeCalls.load() - atCreation, 3);
  EXPECT_EQ(TestObjects::lastCycleTime.load(), 0.004);
  // An object created later takes the stored cycle time.
  TestObjects::lastCycleTime.store(0.0);
  ASSERT_EQ(k.motionSys.createAxis("A9"), SYS_OK);
  // The marker was set to 0.0 before this axis was made, so 0.004 has to come from the creation.
  // The system keeps the last cycle time and gives it to objects that come later.
  EXPECT_EQ(TestObjects::lastCycleTime.load(), 0.004);
}

TEST_F(KernelTest, CommandRegistrationsNeedABfbsFileAndAProviderManager) {
  Kernel& k = make();
  ASSERT_TRUE(k.initAndInstall());
  cmd::CmdTypeID id{ObjectType::Axis, "PosAbs"};
  struct Case {
    const char* file;
    bool unregister;
    bool command;
    MotionResult option;
  };
  // The name has to end in ".bfbs", so "x.bfbs.txt" is refused even for an unregistration. With a
  // good name an unregistration succeeds without a provider manager, and a registration fails for
  // want of one. The command callback answers true or false, the option callback with codes that
  // tell the two reasons apart.
  const std::vector<Case> cases = {
      {"pos_abs.json", false, false, 0xF011001D}, {"pos_abs", false, false, 0xF011001D},
      {"pos_abs.bfbs", true, true, 0x110000},      {"pos_abs.bfbs", false, false, 0xF0110004},
      {"x.bfbs.txt", true, false, 0xF011001D},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(k.system.cmdRegisterCallback(id, c.file, c.unregister), c.command) << c.file;
    EXPECT_EQ(k.system.cmdOptionRegisterCallback(id, c.file, c.unregister), c.option) << c.file;
  }
}

// Each registration callback names the request in a message, and a file
// that is no bfbs file in an error.
TEST_F(KernelTest, CommandRegistrationTracesNameTheRequestAndARefusedFile) {
  Kernel& k = make();
  ASSERT_TRUE(k.initAndInstall());
  movtest::TraceRecorder trace;
  motion::core::DebugTrace::setGTrace(&trace);
  struct Case {
    ObjectType kind;
    const char* kindName;
    const char* file;
    bool unregister;
    bool invalid;
  };
  // Both kinds of file are mixed with registering and unregistering. The last case uses a type
  // value outside the named ones, for which the message has empty parentheses and not a made-up
  // name.
  const std::vector<Case> cases = {
      {ObjectType::Axis, "Axis", "pos_abs.json", false, true},
      {ObjectType::Kinematics, "Kinematics", "pos_abs.bfbs", true, false},
      {ObjectType::Undefined, "Undefined", "pos_abs", false, true},
      {static_cast<ObjectType>(7), "", "pos_abs.bfbs", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const cmd::CmdTypeID id{c.kind, "PosAbs"};
    const std::string what = std::string(c.unregister ? "Unregister" : "Register");
    const std::string invalid = std::string(c.file) + " is an invalid flatbuffer file name";
    // The recorder is emptied before each callback, so that messages of the command callback
    // cannot satisfy the checks for the option callback.
    trace.clear();
    k.system.cmdRegisterCallback(id, c.file, c.unregister);
    // The message naming the request is expected for refused files too, so it comes before or
    // regardless of the file check.
    EXPECT_TRUE(trace.contains(what + " command PosAbs (" + c.kindName + ") with bfbs file " + c.file, movtest::MSG));
    EXPECT_EQ(trace.contains(invalid, movtest::ERR), c.invalid);
    trace.clear();
    k.system.cmdOptionRegisterCallback(id, c.file, c.unregister);
    EXPECT_TRUE(
        trace.contains(what + " command option PosAbs (" + c.kindName + ") with bfbs file " + c.file, movtest::MSG));
    EXPECT_EQ(trace.contains(invalid, movtest::ERR), c.invalid);
  }
  motion::core::DebugTrace::setGTrace(motion::core::DebugTrace::getBufferedTrace());
}

// With no objects, no extension configuration and no extension data the
// clean-up says so and does nothing else.
TEST_F(KernelTest, ACleanUpOfAnEmptySystemOnlyTracesThatItIsCleared) {
  Kernel& k = make();
  ASSERT_TRUE(k.initAndInstall());
  // These two conditions and the lack of objects are what make the system count as empty. If one
  // of them did not hold, the clean-up would have work to do and the exact list of messages would
  // not apply.
  ASSERT_EQ(k.system.getCfg()->getExtCfg(), nullptr);
  ASSERT_EQ(k.system.getExtData(), nullptr);
  movtest::TraceRecorder trace;
  motion::core::DebugTrace::setGTrace(&trace);
  k.system.cleanUpWholeSystem();
  std::vector<std::string> texts;
  for (const auto& line : trace.lines()) {
    EXPECT_EQ(line.code, movtest::MSG) << line.text;
    texts.push_back(line.text);
  }
  // The whole list is compared, so one more message of whatever kind fails the test. That is how
  // "does nothing else" is checked.
  EXPECT_EQ(texts, (std::vector<std::string>{"Clean up whole system started", "System is already cleared, finish here"}));
  motion::core::DebugTrace::setGTrace(motion::core::DebugTrace::getBufferedTrace());
}

}  // namespace

namespace {

// The counters are static because the objects are built by the kernel through a creator and the
// test holds no pointers to them. They are shared by all objects, so a count is a sum over objects
// and not the number of passes.
struct PrepCounters {
  static inline std::atomic<int> prepareCalls{0};
  static inline std::atomic<int> prepareAgain{0};
  static inline std::atomic<int> highPrioCalls{0};
  static inline std::atomic<int> highPrioAgain{0};
  // While set, a high-priority pass waits inside the first kinematics it calls.
  static inline std::atomic<bool> holdHighPrio{false};
  static inline std::atomic<bool> insideHighPrio{false};
  // Counts the call and uses up one request for another pass. fetch_sub returns the value before
  // the subtraction: with the counter at 2, two calls ask again and the third, seeing 0, does not.
  // The counter goes on below zero afterwards, so a test sets it anew with store and does not add
  // to it.
  static MotionResult pass(std::atomic<int>& calls, std::atomic<int>& again) {
    calls.fetch_add(1);
    return again.fetch_sub(1) > 0 ? OBJ_PREPARE_AGAIN : 0x140000;
  }
};

// Objects whose preparation passes are counted and ask for more as told.
class PrepAxis : public TestAxis {
 public:
  using TestAxis::TestAxis;
  MotionResult prepare() override { return PrepCounters::pass(PrepCounters::prepareCalls, PrepCounters::prepareAgain); }
};

// A kinematics takes part in both kinds of preparation. The ordinary passes share the counters of
// the axes, and the high-priority passes have their own, which lets a test see which worker
// called.
class PrepKin : public TestKin {
 public:
  using TestKin::TestKin;
  MotionResult prepare() override { return PrepCounters::pass(PrepCounters::prepareCalls, PrepCounters::prepareAgain); }
  MotionResult highPrioPrepare() override {
    // Entering the hold is announced first, so a test can wait until a pass is really inside the
    // walk. The call returns when the test clears the hold flag; a test that sets it has to clear
    // it before it joins the calling thread.
    if (PrepCounters::holdHighPrio.load()) {
      PrepCounters::insideHighPrio.store(true);
      while (PrepCounters::holdHighPrio.load()) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
    }
    return PrepCounters::pass(PrepCounters::highPrioCalls, PrepCounters::highPrioAgain);
  }
};

class PreparationTest : public KernelTest {
 protected:
  void SetUp() override {
    // The base set-up goes first because the creator is replaced afterwards. In the other order
    // the counting objects could be overwritten by the base.
    KernelTest::SetUp();
    // The statics survive from one test to the next, so each starts from zero here.
    PrepCounters::prepareCalls.store(0);
    PrepCounters::prepareAgain.store(0);
    PrepCounters::highPrioCalls.store(0);
    PrepCounters::highPrioAgain.store(0);
    PrepCounters::holdHighPrio.store(false);
    PrepCounters::insideHighPrio.store(false);
    objects = std::make_shared<FnObjCreator>(
        [](ISystem* sys, const char* name, std::uint32_t category) -> IObj* {
          return new PrepAxis(name, sys->getStateMachine(), category);
        },
        [](ISystem*, const char* name) -> IObj* { return new PrepKin(name); });
  }
  // Waits in steps of 100 microseconds for at most 10000 rounds, which is one second or somewhat
  // more. The count may go past the wanted number, so a test that needs an exact value checks it
  // separately.
  bool waitCount(const std::atomic<int>& counter, int atLeast) {
    for (int i = 0; i < 10000 && counter.load() < atLeast; ++i) {
      std::this_thread::sleep_for(100us);
    }
    return counter.load() >= atLeast;
  }
};

TEST_F(PreparationTest, PassesFollowEachOtherWhileAnObjectAsksForMore) {
  Kernel& k = make();
  ASSERT_TRUE(k.initAndInstall());
  ASSERT_TRUE(k.boot());
  ASSERT_EQ(k.motionSys.createAxes({"P1", "P2"}), SYS_OK);
  k.system.getPreparation()->wakeup();
  std::this_thread::sleep_for(5ms);
  EXPECT_EQ(PrepCounters::prepareCalls.load(), 0) << "nothing is prepared outside Running";
  ASSERT_EQ(k.motionSys.requestMotionState("Booting"), SYS_OK);
  ASSERT_TRUE(k.waitState("Running"));
  PrepCounters::prepareAgain.store(5);
  k.system.getPreparation()->wakeup();
  // One wake-up: the first pass asks for more, so passes go on by themselves.
  EXPECT_TRUE(waitCount(PrepCounters::prepareCalls, 8));
  std::this_thread::sleep_for(5ms);
  // The count is compared with itself after a pause, not with 8, since passes from entering
  // "Running" may have been added.
  const int settled = PrepCounters::prepareCalls.load();
  std::this_thread::sleep_for(5ms);
  EXPECT_EQ(PrepCounters::prepareCalls.load(), settled) << "sleeps again once nobody asks";
}

TEST_F(PreparationTest, HighPriorityPassesRepeatUntilNoKinematicsAsksAndWakeThePreparationForGarbage) {
  Kernel& k = make();
  ASSERT_TRUE(k.initAndInstall());
  ASSERT_TRUE(k.boot());
  ASSERT_EQ(k.motionSys.createKinematic("K1"), SYS_OK);
  ASSERT_EQ(k.motionSys.createAxis("P1"), SYS_OK);
  IHighPrioPrepare* prio = k.system.getHighPrioPreparation();
  // Outside "Running" the cycle reports success without calling a kinematics, so its result does
  // not tell whether anything was prepared.
  EXPECT_EQ(prio->singleCycle(), KERNEL_OK);
  EXPECT_EQ(PrepCounters::highPrioCalls.load(), 0) << "not Running";
  ASSERT_EQ(k.motionSys.requestMotionState("Booting"), SYS_OK);
  ASSERT_TRUE(k.waitState("Running"));
  PrepCounters::highPrioAgain.store(12);
  EXPECT_EQ(k.word<TriggerFn>(47)(k.handle()), SYS_OK);
  // With one kinematics and 12 requests, calls 1 to 12 ask again and call 13 does not: 13 calls
  // within a single trigger. The trigger does not return before the passes are over.
  EXPECT_EQ(PrepCounters::highPrioCalls.load(), 13) << "kinematics only, until it stops asking";
  EXPECT_EQ(PrepCounters::prepareCalls.load(), 0);
  // The request is just noted. The following cycle passes it on and wakes the ordinary
  // preparation, whose counter was still 0 a line earlier.
  prio->triggerGC();
  prio->singleCycle();
  EXPECT_TRUE(waitCount(PrepCounters::prepareCalls, 1)) << "the garbage request wakes the preparation";
}

// The high-priority pass walks the kinematics list without a lock. A
// removal that the state's leaving "Running" allows while a pass is inside
// that walk waits until the walk is over, so the list never changes under it.
TEST_F(PreparationTest, ARemovalWaitsForTheHighPriorityWalkInProgress) {
  Kernel& k = make();
  ASSERT_TRUE(k.initAndInstall());
  ASSERT_TRUE(k.boot());
  ASSERT_EQ(k.motionSys.createKinematic("K1"), SYS_OK);
  ASSERT_EQ(k.motionSys.createKinematic("K2"), SYS_OK);
  ASSERT_EQ(k.motionSys.requestMotionState("Booting"), SYS_OK);
  ASSERT_TRUE(k.waitState("Running"));
  // The hold is set before the pass starts, so the first kinematics called is sure to stop in it.
  PrepCounters::holdHighPrio.store(true);
  std::thread pass([&] { k.system.getHighPrioPreparation()->singleCycle(); });
  for (int i = 0; i < 10000 && !PrepCounters::insideHighPrio.load(); ++i) std::this_thread::sleep_for(100us);
  ASSERT_TRUE(PrepCounters::insideHighPrio.load());
  // The state may leave "Running" while a pass is inside the walk. This is what makes the test
  // necessary: in "Configuration" a removal is allowed by the state, though the walk has not
  // ended.
  ASSERT_EQ(k.motionSys.requestMotionState("Configuration"), SYS_OK);
  auto* objects = k.system.getObjectManager();
  std::atomic<bool> removed{false};
  std::thread remover([&] {
    EXPECT_EQ(objects->removeObject("K2"), 0x500000u);
    removed.store(true);
  });
  // Gives a removal that does not wait enough time to finish and be seen. The size of the list is
  // checked as well, as it could change before the removal returns.
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(removed.load()) << "the removal waits for the walk";
  EXPECT_EQ(objects->getKinematicsVector().size(), 2u) << "the list is unchanged under the walk";
  // Releasing the hold lets the pass finish, and that lets the removal go on. Joining before the
  // release would wait for ever.
  PrepCounters::holdHighPrio.store(false);
  pass.join();
  remover.join();
  EXPECT_TRUE(removed.load());
  EXPECT_EQ(objects->getKinematicsVector().size(), 1u);
}

// A kinematics that keeps asking for another pass holds the high-priority
// preparation while the system runs, a stop of the worker included: the
// pass loop ends only when nobody asks or the state leaves "Running", as the
// walks end with it.
TEST_F(PreparationTest, HighPriorityPassesEndWhenTheStateLeavesRunning) {
  Kernel& k = make();
  ASSERT_TRUE(k.initAndInstall());
  ASSERT_TRUE(k.boot());
  ASSERT_EQ(k.motionSys.createKinematic("K1"), SYS_OK);
  ASSERT_EQ(k.motionSys.requestMotionState("Booting"), SYS_OK);
  ASSERT_TRUE(k.waitState("Running"));
  // So many requests that the passes would not run out during the test. Their end can then only
  // come from the state.
  PrepCounters::highPrioAgain.store(1 << 30);
  std::atomic<int> returned{0};
  IHighPrioPrepare* prio = k.system.getHighPrioPreparation();
  std::thread cycle([&] {
    prio->singleCycle();
    returned.store(1);
  });
  EXPECT_TRUE(waitCount(PrepCounters::highPrioCalls, 20));
  EXPECT_EQ(returned.load(), 0) << "still asked for more";
  // With the scheduler there is no thread to join: the stop only sets the flag.
  EXPECT_EQ(prio->stop(), KERNEL_OK);
  const int atStop = PrepCounters::highPrioCalls.load();
  // Measured from the count at the stop: another 20 calls prove that the passes went on after
  // stop() had returned, and are not leftovers from before.
  EXPECT_TRUE(waitCount(PrepCounters::highPrioCalls, atStop + 20));
  EXPECT_EQ(returned.load(), 0) << "a stop does not end the passes";
  ASSERT_EQ(k.motionSys.requestMotionState("Error"), SYS_OK);
  EXPECT_TRUE(waitCount(returned, 1)) << "the pass loop ends with Running";
  // Set back before the join, so that a loop that ignored the state would still run out of
  // requests and the test would fail and not hang.
  PrepCounters::highPrioAgain.store(0);
  cycle.join();
}

// Passes asked for follow each other without waiting, but the high-priority
// preparation pauses after every 10 passes and the preparation after every
// 100 (1 ms by default; long here, so the pause can be seen).
TEST_F(PreparationTest, HighPriorityPassesPauseAfterEveryTenPasses) {
  SystemOptions options = fastOptions();
  options.workerTiming.passPause = 300ms;
  Kernel& k = make(options);
  ASSERT_TRUE(k.initAndInstall());
  ASSERT_TRUE(k.boot());
  ASSERT_EQ(k.motionSys.createKinematic("K1"), SYS_OK);
  ASSERT_EQ(k.motionSys.requestMotionState("Booting"), SYS_OK);
  ASSERT_TRUE(k.waitState("Running"));
  // 24 requests give 25 passes with a single kinematics: 10, a pause, 10, a pause, and the last 5.
  // The cycle runs on its own thread because it blocks through both pauses.
  PrepCounters::highPrioAgain.store(24);
  std::atomic<int> returned{0};
  std::thread cycle([&] {
    EXPECT_EQ(k.system.getHighPrioPreparation()->singleCycle(), KERNEL_OK);
    returned.store(1);
  });
  EXPECT_TRUE(waitCount(PrepCounters::highPrioCalls, 10));
  // 100 ms is well inside the pause of 300 ms, so the count can be read while the worker rests. A
  // longer wait here could run into the next ten passes.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(PrepCounters::highPrioCalls.load(), 10) << "the pause after ten passes";
  EXPECT_TRUE(waitCount(PrepCounters::highPrioCalls, 20));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(PrepCounters::highPrioCalls.load(), 20) << "and after the next ten";
  cycle.join();
  EXPECT_EQ(PrepCounters::highPrioCalls.load(), 25) << "until nobody asks";
}

TEST_F(PreparationTest, PreparationPassesPauseAfterEveryHundredPasses) {
  SystemOptions options = fastOptions();
  options.workerTiming.passPause = 300ms;
  Kernel& k = make(options);
  ASSERT_TRUE(k.initAndInstall());
  ASSERT_TRUE(k.boot());
  ASSERT_EQ(k.motionSys.createAxis("P1"), SYS_OK);
  ASSERT_EQ(k.motionSys.requestMotionState("Booting"), SYS_OK);
  ASSERT_TRUE(k.waitState("Running"));
  std::this_thread::sleep_for(20ms);
  // Entering "Running" may already have caused passes, so the count after a short settling time is
  // the base for the numbers below.
  const int start = PrepCounters::prepareCalls.load();
  // 149 requests give 150 passes with one axis. The first 100 run without a break, and the other
  // 50 follow after the pause.
  PrepCounters::prepareAgain.store(149);
  k.system.getPreparation()->wakeup();
  EXPECT_TRUE(waitCount(PrepCounters::prepareCalls, start + 100));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(PrepCounters::prepareCalls.load(), start + 100) << "the pause after a hundred passes";
  EXPECT_TRUE(waitCount(PrepCounters::prepareCalls, start + 150));
  std::this_thread::sleep_for(50ms);
  // No further passes come once the requests are used up, unlike at 100, where the worker was
  // merely pausing.
  EXPECT_EQ(PrepCounters::prepareCalls.load(), start + 150) << "then it sleeps until woken";
}

}  // namespace

namespace {

// Without a scheduler "motion.execute" runs the cycle count of cycles back
// to back, then pauses (2 ms unless a test gives another pause), and so on.
TEST(ExecutionLoop, CyclesRunInBurstsOfTheCycleCountEachFollowedByThePause) {
  EXPECT_EQ(WorkerTiming{}.burstPause, std::chrono::milliseconds(2));
  struct BurstExecute : Execute {
    explicit BurstExecute(WorkerTiming timing) : Execute(timing) {}
  };
  System system;
  WorkerTiming timing;
  // The pause is far longer than a burst, so the tick stands still long enough to be read between
  // two bursts.
  timing.burstPause = std::chrono::seconds(1);
  BurstExecute worker(timing);
  ASSERT_EQ(worker.init(&system, true, 100), KERNEL_OK);
  ASSERT_EQ(worker.run(), KERNEL_OK);
  // Returns the tick that was actually read and not whether the target was met. A worker that ran
  // on past the burst would therefore show up as a number above the expected one.
  const auto reach = [&worker](std::uint64_t ticks) {
    for (int i = 0; i < 100000 && worker.getSysExecTick() < ticks; ++i) std::this_thread::sleep_for(100us);
    return worker.getSysExecTick();
  };
  EXPECT_EQ(reach(100), 100u) << "one burst, then the pause";
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(worker.getSysExecTick(), 100u) << "no cycle during the pause";
  EXPECT_EQ(reach(200), 200u) << "the next burst after the pause";
  // stop() ends the worker between bursts. The tick is then a multiple of 100, whichever burst was
  // the last.
  EXPECT_EQ(worker.stop(), KERNEL_OK);
  EXPECT_EQ(worker.getSysExecTick() % 100, 0u) << "bursts are whole";
}

TEST_F(KernelTest, StateRequestsAfterStopFindTheBootManagerGone) {
  Kernel& k = make();
  ASSERT_TRUE(k.initAndInstall());
  ASSERT_TRUE(k.boot());
  k.system.stop();
  EXPECT_EQ(k.system.getBootMgr(), nullptr);
  // The callbacks of the destroyed boot manager stay registered and do nothing.
  EXPECT_EQ(k.motionSys.requestMotionState("Booting"), SYS_OK);
  EXPECT_EQ(k.system.getStateMachine()->requestSwitchToState(state::STATE_RUNNING), state::STM_REFUSED);
  EXPECT_EQ(k.motionSys.requestMotionState("Error"), SYS_OK);
  EXPECT_EQ(k.motionSys.requestMotionState("Configuration"), SYS_ERR_FAILED) << "no backup/restore manager left";
  motion::common::ExtDepMgr::getInstance().getMotionResetConfigMethod();
  EXPECT_FALSE(motion::common::ExtDepMgr::getInstance().getMotionResetConfigMethod()) << "withdrawn by stop";
}

}  // namespace

namespace {

// A command table that records the resets it is asked for.
struct ResetTable {
  // Guards the list, and its address also serves as the table's handle. record() compares the two
  // and so notices if the system passed something else, such as its own handle.
  static inline std::mutex mutex;
  static inline std::vector<std::string> sent;  // "axs:<name>" or "kin:<name>"
  static inline std::string failFor;
  // Notes the request as kind and name, numbers it by the length of the list, and fails for the
  // one name chosen in failFor. A failing request is recorded as well, so the list shows what was
  // tried and not what succeeded.
  static MotionResult record(const char* kind, void* handle, const char* name, std::uint64_t* id) {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(handle, &mutex) << "the table's handle is passed on";
    sent.push_back(std::string(kind) + ":" + name);
    *id = sent.size();
    return failFor == name ? MotionResult{0xF0110016} : MotionResult{0x110000};
  }
  static MotionResult axs(void* handle, const dia::CmdSourceInfo*, const char* name, std::uint64_t* id) {
    return record("axs", handle, name, id);
  }
  static MotionResult kin(void* handle, const dia::CmdSourceInfo*, const char* name, std::uint64_t* id) {
    return record("kin", handle, name, id);
  }
};

TEST_F(KernelTest, ResetsGoThroughTheCommandTableForStoppedObjectsWithAnError) {
  Kernel& k = make();
  ASSERT_TRUE(k.initAndInstall());
  ASSERT_TRUE(k.boot());
  struct Case {
    const char* name;
    ErrLevel level;
    bool moving;
    bool encoder;
    bool inKinematics;
    bool reset;
  };
  // The last column is the expected outcome. A reset is due for a stopped axis with an error
  // level; an encoder axis is left out. For an axis in a kinematics LIGHT is not enough, while
  // SEVERE is, as KinLight and KinSevere show.
  const Case cases[] = {
      {"Light", ErrLevel::LIGHT, false, false, false, true},
      {"Severe", ErrLevel::SEVERE, false, false, false, true},
      {"Clean", ErrLevel::UNDEFINED, false, false, false, false},
      {"Moving", ErrLevel::CRITICAL, true, false, false, false},
      {"Enc", ErrLevel::SEVERE, false, true, false, false},
      {"KinLight", ErrLevel::LIGHT, false, false, true, false},
      {"KinSevere", ErrLevel::SEVERE, false, false, true, true},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(k.motionSys.createAxis(c.name), SYS_OK) << c.name;
    if (c.encoder) {
      ASSERT_EQ(k.motionSys.changeAxsCategory(c.name, cfg::AxsCategory::ENCODERAXS), SYS_OK);
    }
  }
  ASSERT_EQ(k.motionSys.createKinematic("K"), SYS_OK);
  // A second loop, because changing the category replaces the axis object. Levels and targets set
  // before that change would belong to the old object, so the pointers are fetched again here.
  for (const Case& c : cases) {
    TestAxis* axis = asTest(k.motionSys.getMotionObject(c.name));
    ASSERT_NE(axis, nullptr) << c.name;
    axis->setErrLevel(c.level, false);
    // A target away from the position is enough for the axis to count as moving. No cycle runs in
    // this test, so it stays that way.
    axis->targetPos.store(c.moving ? 1.0 : 0.0);
    axis->inKinematics.store(c.inKinematics);
  }

  MotionCmdIfT table{};
  table.handle = &ResetTable::mutex;
  table.axsResetCmd = &ResetTable::axs;
  table.kinResetCmd = &ResetTable::kin;
  motion::core::provider_new::ExtDepMgr::getInstance()->setMotionCmdIF(&table);
  dia::CmdSourceInfo src;

  for (const Case& c : cases) {
    // Emptied for each case, so the list compared below holds what this one call sent.
    ResetTable::sent.clear();
    // The result is success whether or not a reset was due. The list of sent commands is what
    // shows the difference.
    EXPECT_EQ(k.motionSys.resetObjWithError(c.name, src), SYS_OK) << c.name;
    EXPECT_EQ(ResetTable::sent, c.reset ? std::vector<std::string>{std::string("axs:") + c.name}
                                        : std::vector<std::string>{})
        << c.name;
  }
  ResetTable::sent.clear();
  EXPECT_EQ(k.motionSys.resetObjWithError("K", src), SYS_OK) << "a kinematics without an error level";
  EXPECT_TRUE(ResetTable::sent.empty());
  k.motionSys.getMotionObject("K")->setErrLevel(ErrLevel::SEVERE, false);
  EXPECT_EQ(k.motionSys.resetObjWithError("K", src), SYS_OK);
  EXPECT_EQ(ResetTable::sent, std::vector<std::string>{"kin:K"});
  EXPECT_EQ(k.motionSys.resetObjWithError("Nobody", src), SYS_OK) << "no object, nothing to reset";

  // All objects: every due reset once; a refused one ends the walk with a failure.
  ResetTable::sent.clear();
  EXPECT_EQ(k.motionSys.resetAllObjWithError(src), SYS_OK);
  // Sorted because the order in which the walk visits the objects is not part of what is tested.
  std::sort(ResetTable::sent.begin(), ResetTable::sent.end());
  EXPECT_EQ(ResetTable::sent, (std::vector<std::string>{"axs:KinSevere", "axs:Light", "axs:Severe", "kin:K"}));
  // The single reset and the walk over all objects are both made to fail at the same axis, so both
  // ways of reporting the refusal can be compared in one captured text.
  ResetTable::failFor = "Severe";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(k.motionSys.resetObjWithError("Severe", src), SYS_ERR_FAILED);
  EXPECT_EQ(k.motionSys.resetAllObjWithError(src), SYS_ERR_FAILED);
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string refused = " ERR mov.kernel: Reset command for Severe failed with error code 0xf0110016 (";
  // The search is split at the message that opens the walk. The first refusal has to stand before
  // it and a second one after it; a plain search over the whole text would be satisfied by the
  // first alone.
  const std::size_t first = err.find(refused);
  const std::size_t walk = err.find(" INF mov.kernel: Try to reset all motion objects with an error (");
  EXPECT_NE(first, std::string::npos) << err;
  EXPECT_NE(walk, std::string::npos) << err;
  EXPECT_LT(first, walk) << err;
  EXPECT_NE(err.find(refused, walk), std::string::npos) << "the walk's refusal traced too\n" << err;
  ResetTable::failFor.clear();
  // The table lives in this test, so the provider library has to let go of it. The failing name is
  // static and is cleared for the same reason.
  motion::core::provider_new::ExtDepMgr::getInstance()->setMotionCmdIF(nullptr);
}

}  // namespace

namespace {

// A motion extension leaving while the first boot runs: its removal clears
// the configuration, data and objects the boot thread writes meanwhile.
// The two take turns, and the boot still ends in Configuration.
TEST_F(KernelTest, AnExtensionLeavingDuringTheFirstBootTakesTurnsWithTheBootThread) {
  Kernel& k = make();
  ASSERT_TRUE(k.initAndInstall());
  // The extension is described by its bundle name, application and major version. Removal needs
  // just the bundle name, which has to match the one registered here.
  motion::core::ComponentVersionAdd extension;
  extension.bundleName = "org.example.ext";
  extension.application = "app.motion";
  extension.major = 1;
  BundleMgr* bundles = k.system.getBundleMgr();
  std::atomic<bool> booted{false};
  std::atomic<int> removals{0};
  // Extensions come and go on their own bundles' threads; the thread is
  // already coming and going when the boot starts, so a fast boot cannot
  // end before it has taken its first turn.
  std::thread extensions([&] {
    while (!booted.load()) {
      // Only a full round of adding and removing counts, so a non-zero count proves that the
      // clean-up path has been run at least once.
      if (bundles->addBundle(extension) && bundles->removeBundle("org.example.ext")) removals.fetch_add(1);
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < 5000 && removals.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const int beforeRun = removals.load();
  ASSERT_TRUE(k.system.run());
  // The result is kept and checked after the join. Asserting at once could leave the test while
  // the thread still uses its local variables.
  const bool finished = k.waitBoots(1);
  booted = true;
  extensions.join();
  ASSERT_TRUE(finished);
  EXPECT_GT(beforeRun, 0);
  EXPECT_TRUE(k.waitState("Configuration"));
}

}  // namespace

namespace {

// The least that a configuration part has to offer: it is not dirty, has nothing to clear, and
// ignores assignment.
struct EmptyPart : motion::core::cfg::IExtCfgBase {
  bool getDirtyFlag() const override { return false; }
  void clearDirtyFlag() override {}
  motion::core::cfg::IExtCfgBase& operator=(const motion::core::cfg::IExtCfgBase&) override { return *this; }
};

// A boot step works on the system's configuration while an extension leaves
// and its removal clears that configuration. The removal's clean-up must not
// run inside the step: it would free the configuration the step is still
// using. On the first boot the step builds the configuration (an
// extension's part creator holds it open); on an operating run the
// consistency check validates the configuration's parts (an extension's
// validator holds it open, with its part in hand). The test removes the
// extension on another thread meanwhile.
class BootStepAndCleanUpTest : public KernelTest, public ::testing::WithParamInterface<bool> {};

// The parameter chooses which boot step is held open: false holds the creation of the
// configuration on the first boot, true the validation on an operating boot. In both, the removal
// has to come back later than the end of the held step.
TEST_P(BootStepAndCleanUpTest, AnExtensionLeavingWhileABootStepUsesTheConfigurationWaitsForTheStep) {
  namespace cfg = motion::core::cfg;
  const bool operatingRun = GetParam();
  Kernel& k = make();
  ASSERT_TRUE(k.initAndInstall());
  motion::core::ComponentVersionAdd extension;
  extension.bundleName = "org.example.ext";
  extension.application = "app.motion";
  extension.major = 1;
  BundleMgr* bundles = k.system.getBundleMgr();
  ASSERT_TRUE(bundles->addBundle(extension));
  // Shared with the parts, which may outlive this body.
  auto partGone = std::make_shared<std::atomic<bool>>(false);
  // Sets a flag when it is destroyed. The flag is shared by pointer, so a part that is freed after
  // the test body has ended still writes to valid memory.
  struct WatchedPart : EmptyPart {
    explicit WatchedPart(std::shared_ptr<std::atomic<bool>> g) : gone(std::move(g)) {}
    ~WatchedPart() override { *gone = true; }
    std::shared_ptr<std::atomic<bool>> gone;
  };
  // Armed at once for the first boot. For the operating run it is armed after the first boot, so
  // that a validation during that boot does not use up the hold.
  std::atomic<bool> armed{!operatingRun};
  std::atomic<bool> inStep{false};
  std::atomic<bool> cleanedUp{false};
  std::atomic<bool> cleanedUpDuringStep{false};
  std::atomic<bool> partGoneDuringStep{false};
  std::atomic<bool> stepDone{false};
  const auto holdStep = [&] {
    // exchange lets exactly one call through, so a creator or validator that is called again later
    // passes without waiting.
    if (!armed.exchange(false)) return;
    inStep = true;
    // The wait is expected to run its full 300 ms, because the removal should be blocked. If the
    // removal does finish meanwhile, the loop ends early and the flags below record it.
    const auto until = std::chrono::steady_clock::now() + 300ms;
    while (!cleanedUp.load() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    cleanedUpDuringStep = cleanedUp.load();
    // Read while still inside the step. After the step the part may be freed quite rightly, so a
    // later reading would not tell right from wrong.
    partGoneDuringStep = partGone->load();
    stepDone = true;
  };
  const cfg::SysCfgCreatorFct creator = [&, partGone](ISystem*) -> std::unique_ptr<cfg::IExtCfgBase> {
    *partGone = false;
    if (!operatingRun) holdStep();
    return std::make_unique<WatchedPart>(partGone);
  };
  const cfg::SysCfgValidatorFct valid = [&](ISystem*, cfg::IExtCfgBase*, dia::IDia*) {
    if (operatingRun) holdStep();
    return true;
  };
  const cfg::SysLoadSaveFct none = [](cfg::IExtCfgBase*, ISystem&, dia::IDia&, const comm::datalayer::Variant&) {
    return cfg::BackupRestoreResult{cfg::EXT_CFG_OK};
  };
  // The same do-nothing function serves for loading and saving. The returned handle is needed to
  // take the registration back at the end.
  const std::uint64_t handle = k.system.getExtCfgMgr()->registerCfgCreator(creator, valid, none, none);
  if (operatingRun) {
    ASSERT_TRUE(k.boot());
    ASSERT_NE(k.system.getCfg()->getExtCfg(), nullptr);
    armed = true;
    ASSERT_EQ(k.motionSys.requestMotionState("Booting"), SYS_OK);
  } else {
    ASSERT_TRUE(k.system.run());
  }
  for (int i = 0; i < 5000 && !inStep.load(); ++i) std::this_thread::sleep_for(1ms);
  // The removal may start only once the step is inside the hold. Started earlier, it could finish
  // before the step and the test would pass without testing anything.
  ASSERT_TRUE(inStep.load()) << "the boot step uses the configuration";
  std::thread leaving([&] {
    EXPECT_TRUE(bundles->removeBundle("org.example.ext"));
    cleanedUp = true;
  });
  // Returns when the removal is through, which in the expected order is after the hold. The loop
  // below then finds the step done at once.
  leaving.join();
  for (int i = 0; i < 5000 && !stepDone.load(); ++i) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(stepDone.load());
  EXPECT_FALSE(cleanedUpDuringStep.load()) << "the clean-up ran inside the boot step";
  EXPECT_FALSE(partGoneDuringStep.load()) << "the part was freed while the step used it";
  EXPECT_TRUE(k.waitBoots(operatingRun ? 2 : 1));
  // The final state is checked for the first boot alone. The test makes no claim about where an
  // operating boot ends after its configuration was cleared.
  if (!operatingRun) {
    EXPECT_TRUE(k.waitState("Configuration"));
  }
  // Creator and validator refer to local variables of this body, while the kernel lives on in the
  // fixture. They have to be unregistered before those variables go.
  EXPECT_TRUE(k.system.getExtCfgMgr()->unregisterCfgCreator(handle));
}

INSTANTIATE_TEST_SUITE_P(FirstBootAndOperatingRun, BootStepAndCleanUpTest, ::testing::Bool());

}  // namespace

namespace {

// A run that fails at its last worker leaves the boot thread and the other
// workers running; the component then destroys the system without a stop.
// The running workers walk the object map, so they have to end while the
// object manager still exists.
struct HalfRunSystem : System {
  // Notes in its destructor whether the object manager still exists: 1 for yes, 2 for no. The
  // value 0 set by the test means that the destructor did not run, so the three outcomes can be
  // told apart.
  struct WatchingExecute : Execute {
    WatchingExecute(WorkerTiming timing, System& system, std::atomic<int>& seen)
        : Execute(timing), m_system(system), m_seen(seen) {}
    ~WatchingExecute() override { m_seen = m_system.getObjectManager() != nullptr ? 1 : 2; }
    System& m_system;
    std::atomic<int>& m_seen;
  };
  // Fails at its start, and since it is the last worker to start, the others are already running
  // by then.
  struct FailingHighPrio : HighPrioPrepare {
    explicit FailingHighPrio(WorkerTiming timing) : HighPrioPrepare(timing) {}
    MotionResult run() override { return 0xF0100010; }
  };
  // The timing is kept as a member because the workers are built later, when init calls the
  // factory functions, and the options are not at hand there.
  HalfRunSystem(const SystemOptions& options, std::atomic<int>& seen) : m_timing(options.workerTiming), m_seen(seen) {
    motion::core::testing::setSystemOptions(*this, options);
  }
  Execute* newExecute() override { return new WatchingExecute(m_timing, *this, m_seen); }
  HighPrioPrepare* newHighPrioPrepare() override { return new FailingHighPrio(m_timing); }
  WorkerTiming m_timing;
  // Refers to a variable of the test, which has to outlive the system: it is written while the
  // system is being destroyed.
  std::atomic<int>& m_seen;
};

TEST(SystemTeardown, ASystemDroppedAfterAHalfRunEndsItsWorkersBeforeTheObjectManager) {
  TestObjects::reset();
  TestMotionSys motionSys;
  TestEnv env(&motionSys);
  std::atomic<int> seen{0};
  auto system = std::make_unique<HalfRunSystem>(fastOptions(), seen);
  system->setMovKernelCmp(&env);
  ASSERT_TRUE(system->init(true, 100));
  motionSys.init(system.get());
  // The failed run stops nothing by itself. The execution object is still there, and ending its
  // thread falls to the system's destructor.
  EXPECT_FALSE(system->run()) << "the high-priority worker does not start";
  ASSERT_NE(system->getExecute(), nullptr) << "the execution thread runs on";
  // The record in the common library still names this system's handle and is cleared before the
  // system goes, so nobody reaches a destroyed system through it.
  motionSys.clearExtDepRecord();
  system.reset();
  EXPECT_EQ(seen.load(), 1) << "the execution worker outlived the object manager";
}

}  // namespace

namespace {

// The scheduler callables read the common library's record every cycle: a
// system object that goes must not leave its handle there, and must leave
// another object's alone.
TEST(MotionSysRecord, ADestroyedSystemLeavesNoHandleInTheRecord) {
  auto* record = motion::common::ExtDepMgr::getInstance().getExtDepMotionSysIF();
  auto filled = std::make_unique<systest::TestMotionSys>();
  filled->fillExtDepRecord();
  // The handle is the address of the IMotionSys part. The conversion has to be made before the
  // comparison, as the address of the whole object may be different.
  void* const handle = static_cast<motion::core::IMotionSys*>(filled.get());
  ASSERT_EQ(record->getHandle(), handle);
  { systest::TestMotionSys other; }
  // The other system object was created and destroyed in between without filling the record. Its
  // destructor has to compare handles and may not clear the record blindly.
  EXPECT_EQ(record->getHandle(), handle) << "another object's record stays";
  filled.reset();
  EXPECT_EQ(record->getHandle(), nullptr);
}

}  // namespace

namespace {

// An object manager that holds one kinematics and refuses every rename with
// a code of its own, none of the four the system knows.
class RenameRefusingObjects : public kernel_test::Objects {
 public:
  // Renames nothing, even when the code says success. What the kinematics configuration shows
  // afterwards is therefore the work of the caller and not of the object manager.
  motion::core::MotionResult renameObject(const char*, const char*) override { return code; }
  motion::core::MotionResult code = 0xF0500009u;
};

// Hands out the refusing object manager and leaves the other parts as NullSystem gives them.
class RenameRefusingSystem : public kernel_test::NullSystem {
 public:
  motion::core::obj_manager::IObjectManager* getObjectManager() override { return &objects; }
  RenameRefusingObjects objects;
};

}  // namespace

// A rename the object manager refused in a way the system has no code for
// is a failure: the kinematics keep the axis under its old name, since the
// axis itself was not renamed.
TEST(MotionSysRename, ARenameTheManagerRefusesLeavesTheKinematicsAlone) {
  RenameRefusingSystem system;
  ObjKin kin("K", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // A1 is entered with meaning 2 and direction 1, the values the lookups below expect to find
  // again.
  ASSERT_TRUE(kin.getKinCfg()->addKinAxs("A1", 2, 1));
  system.objects.map["K"] = &kin;
  MotionSys sys;
  ASSERT_EQ(sys.init(&system), SYS_OK);
  // The refusals include codes from other number ranges. All of them have to end as the general
  // failure, because treating an unknown code as success would rename the axis in the kinematics
  // alone.
  for (const motion::core::MotionResult code : {0xF0500009u, 0xF0100001u, 0xF0000000u}) {
    system.objects.code = code;
    EXPECT_EQ(sys.renameMotionObject("A1", "B1"), SYS_ERR_FAILED) << std::hex << code;
    KinAxsMeaning meaning = 0;
    KinAxsDir direction = 0;
    EXPECT_TRUE(kin.getKinCfg()->getKinAxsProperties("A1", meaning, direction)) << std::hex << code;
    EXPECT_EQ(meaning, 2u);
    // Checked after the old name was found: the entry must not exist under both names.
    EXPECT_FALSE(kin.getKinCfg()->getKinAxsProperties("B1", meaning, direction)) << std::hex << code;
  }
  // The manager's own success still carries the kinematics along.
  system.objects.code = 0x500000u;
  EXPECT_EQ(sys.renameMotionObject("A1", "B1"), SYS_OK);
  KinAxsMeaning meaning = 0;
  KinAxsDir direction = 0;
  // The same call with the manager's success code moves the entry to the new name. This shows that
  // the kinematics was within reach all along and that the earlier runs left it alone on purpose.
  EXPECT_TRUE(kin.getKinCfg()->getKinAxsProperties("B1", meaning, direction));
}

namespace {

// A backup/restore manager that counts what reaches it, also once it went.
class CountingBackupRestore : public cfg::IBackupRestoreMgr {
 public:
  // All counters are static so that they can be read after the manager is gone. The test would
  // otherwise have to ask the very object whose destruction it checks.
  static inline std::atomic<int> made{0};
  static inline std::atomic<int> alive{0};
  static inline std::atomic<int> loads{0};
  static inline std::atomic<int> callsAfterDestruction{0};
  static inline std::atomic<const void*> destroyed{nullptr};
  // The number of living managers is not reset: constructor and destructor keep it balanced, and
  // setting it to 0 would hide a manager left over from an earlier case.
  static void reset() {
    made = 0;
    loads = 0;
    callsAfterDestruction = 0;
    destroyed = nullptr;
  }
  CountingBackupRestore() {
    ++made;
    ++alive;
  }
  // Keeps the address of the destroyed object as a mark for reached(), which compares it with its
  // own.
  ~CountingBackupRestore() override {
    --alive;
    destroyed = this;
  }
  MotionResult load(const std::string&, ObjectType, const std::string&, const std::string&, IDiagCollector&,
                    bool) override {
    return reached();
  }
  MotionResult save(const std::string&, ObjectType, const std::string&, const std::string&) override {
    return reached();
  }
  MotionResult loadSys(const std::string&, IDiagCollector&) override { return reached(); }
  MotionResult saveSys(const std::string&) override { return reached(); }
  MotionResult loadMotionCfg(const std::string&, IDiagCollector&) override {
    ++loads;
    return reached();
  }
  MotionResult saveMotionCfg(const std::string&) override { return reached(); }
  // Counted like the other calls, and it keeps the pointer so that the test can compare it with
  // the system's diagnosis object.
  void setDiagnosisObject(dia::IDia* given) override {
    reached();
    dia = given;
  }
  MotionResult loadMotionCfg(const comm::datalayer::Variant&, IDiagCollector&) override { return reached(); }
  MotionResult saveMotionCfg(const comm::datalayer::Variant&) override { return reached(); }
  MotionResult load(const comm::datalayer::Variant&, const std::string&, ObjectType, const std::string&,
                    IDiagCollector&) override {
    return reached();
  }
  MotionResult save(const comm::datalayer::Variant&, const std::string&, ObjectType, const std::string&) override {
    return reached();
  }
  MotionResult loadSys(const comm::datalayer::Variant&, IDiagCollector&) override { return reached(); }
  MotionResult saveSys(const comm::datalayer::Variant&) override { return reached(); }
  void getDetailDiag(std::string&) override { reached(); }
  MotionResult makePersistent(const comm::datalayer::Variant&, const std::string&) override { return reached(); }

  dia::IDia* dia = nullptr;

 private:
  // Every operation passes through here. It compares addresses and reads static data only, so a
  // late call is counted without looking into the freed object. The comparison holds because a
  // case makes at most one manager, and reset() forgets the address between cases.
  MotionResult reached() {
    if (destroyed.load() == this) ++callsAfterDestruction;
    return 0x600000;
  }
};

// A component with or without a data layer and a persistence helper.
class PersistingEnv : public TestEnv {
 public:
  PersistingEnv(MotionSys* sys, bool dataLayer, bool persistence)
      : TestEnv(sys), m_dataLayer(dataLayer), m_persistence(persistence) {}
  // Returns the address of a member or null, depending on the case. The component therefore has to
  // live longer than the system that took the pointer.
  comm::datalayer::IDataLayerFactory* getDatalayerFactory() override { return m_dataLayer ? &factory : nullptr; }
  const PersistenceHelperItf* getPersistenceHelper() override { return m_persistence ? &helper : nullptr; }
  rtdouble::FactoryDouble factory;
  PersistenceHelperItf helper{};

 private:
  bool m_dataLayer;
  bool m_persistence;
};

// Without a data layer or a persistence helper the system has no
// backup/restore manager and says which is missing. With both, the manager
// gets the system's diagnosis object and goes to the provider library; the
// stop destroys it and takes it back from there, and the reset on leaving
// "Error" asks for the manager when it runs, so that after the stop it is
// refused instead of reaching the destroyed one.
TEST(SystemBackupRestore, TheManagerNeedsBothServicesAndGoesWithTheStop) {
  struct Case {
    const char* name;
    bool dataLayer;
    bool persistence;
    const char* missing;
  };
  // With both services missing the data layer is named, not the helper: the checks run in that
  // order and the first one that fails ends the attempt.
  const Case cases[] = {
      {"neither", false, false, "datalayer"},
      {"no data layer", false, true, "datalayer"},
      {"no persistence helper", true, false, "PersistenceHelper"},
      {"both", true, true, nullptr},
  };
  auto* deps = motion::core::provider_new::ExtDepMgr::getInstance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestObjects::reset();
    CountingBackupRestore::reset();
    TestMotionSys motionSys;
    PersistingEnv env(&motionSys, c.dataLayer, c.persistence);
    movtest::TraceRecorder trace;
    motion::core::DebugTrace::setGTrace(&trace);
    auto options = fastOptions();
    // Replaces the real manager by the counting one and checks which data layer it is given. It is
    // called only when both services exist, which the counter of made managers confirms for the
    // other cases.
    options.backupRestoreCreator = [&env](ISystem*, comm::datalayer::IDataLayerFactory* factory) {
      EXPECT_EQ(factory, &env.factory) << "the component's data layer";
      return static_cast<cfg::IBackupRestoreMgr*>(new CountingBackupRestore);
    };
    {
      // An inner block, so that the system is destroyed before the recorder, the component and the
      // options it refers to.
      System system;
      motion::core::testing::setSystemOptions(system, options);
      system.setMovKernelCmp(&env);
      ASSERT_TRUE(system.init(true, 100)) << "a missing service does not fail the init";
      motionSys.init(&system);
      auto* stm = system.getStateMachine();
      if (c.missing != nullptr) {
        EXPECT_TRUE(trace.contains(
            std::string("System::init() couldn't create BackupRestoreMgr because of missing ") + c.missing + ".",
            movtest::ERR));
        // One message, not two, even in the case where both services are missing.
        EXPECT_EQ(trace.count("couldn't create BackupRestoreMgr"), 1u) << "the data layer is asked first";
        EXPECT_EQ(system.getBackupRestoreMgr(), nullptr);
        EXPECT_EQ(deps->getBackupRestoreMgr(), nullptr);
        EXPECT_EQ(CountingBackupRestore::made.load(), 0);
      } else {
        EXPECT_FALSE(trace.contains("couldn't create BackupRestoreMgr"));
        ASSERT_EQ(CountingBackupRestore::made.load(), 1);
        auto* made = dynamic_cast<CountingBackupRestore*>(system.getBackupRestoreMgr());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(deps->getBackupRestoreMgr(), made) << "handed to the provider library";
        EXPECT_EQ(made->dia, system.getDiagnosis());
        // While it lives, leaving "Error" loads the configuration through it.
        ASSERT_EQ(stm->requestSwitchToState(state::STATE_ERROR), state::STM_OK);
        EXPECT_EQ(stm->requestSwitchToState(state::STATE_CONFIGURATION), state::STM_OK);
        EXPECT_EQ(CountingBackupRestore::loads.load(), 1);
      }
      system.stop();
      EXPECT_EQ(system.getBackupRestoreMgr(), nullptr);
      // The system owns the manager that the creator returned and deletes it in stop(), not later
      // in its destructor.
      EXPECT_EQ(CountingBackupRestore::alive.load(), 0) << "the stop destroyed it";
      EXPECT_EQ(deps->getBackupRestoreMgr(), nullptr) << "the provider library keeps no pointer to it";
      ASSERT_EQ(stm->requestSwitchToState(state::STATE_ERROR), state::STM_OK);
      // The same way out of "Error" that worked before the stop is now refused and the state
      // stays. That is only possible if the reset looks the manager up at the time it runs; a
      // pointer kept from init would be counted as a call after destruction.
      EXPECT_EQ(stm->requestSwitchToState(state::STATE_CONFIGURATION), state::STM_REFUSED);
      EXPECT_EQ(stm->getState(), state::STATE_ERROR);
      EXPECT_EQ(CountingBackupRestore::callsAfterDestruction.load(), 0);
      // The system is about to go at the end of this block, so the handle in the common library's
      // record is withdrawn first.
      motionSys.clearExtDepRecord();
    }
    motion::core::DebugTrace::setGTrace(motion::core::DebugTrace::getBufferedTrace());
  }
}

}  // namespace
