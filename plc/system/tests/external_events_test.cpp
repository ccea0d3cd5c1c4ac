// The ten external task events, the "plc-external-event" factory and the
// automatic mode, against the runtime and scheduler stand-ins.

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "plc/runtime/plc_app.h"
#include "plc/system/cmp_cx_sched_state_mgr.h"
#include "plc/system/event_auto_mode.h"
#include "plc/system/sched_callables.h"
#include "plcrt/sim.h"
#include "sched_tables_generated.h"
#include "test_support.h"

// Lets a test make the runtime answer the description of the task "Ext3"
// as a runtime may answer a task it no longer knows: without a description,
// without its task information, or bound to an external event without a
// name. Every other call goes to the runtime stand-in.
namespace {
enum class BrokenDesc : int { none, noDesc, noInfo, noEventName };
// Shared by the whole test program, so a test that sets it must put it back to none before it
// ends, or later tests would see a broken Ext3. It is atomic because the lookup may run on a
// thread other than the test's.
std::atomic<BrokenDesc> g_brokenDesc{BrokenDesc::none};
}  // namespace

// Being defined in the test program itself, this function takes the place of the one of the same
// name in a shared library, and callers reach it without knowing. The signature and C linkage must
// match the real one exactly, since the replacement works by symbol name alone.
extern "C" PlcIecTaskDesc* IecTaskGetDesc(RTS_HANDLE hIecTask) {
  using GetDesc = PlcIecTaskDesc* (*)(RTS_HANDLE);
  // RTLD_NEXT searches the libraries after this one in load order, so it finds the real function
  // and not this one again, which would recurse without end. The static makes the lookup happen
  // once, and its initialisation is thread-safe.
  static const GetDesc real = reinterpret_cast<GetDesc>(dlsym(RTLD_NEXT, "IecTaskGetDesc"));
  PlcIecTaskDesc* desc = real(hIecTask);
  const BrokenDesc broken = g_brokenDesc.load();
  // The null checks come before strcmp because it must not be given a null name. An answer that is
  // already incomplete goes back unchanged, as does the answer for a task other than Ext3.
  if (broken == BrokenDesc::none || desc == nullptr || desc->pInfo == nullptr || desc->pInfo->pszName == nullptr ||
      std::strcmp(desc->pInfo->pszName, "Ext3") != 0)
    return desc;
  if (broken == BrokenDesc::noDesc) return nullptr;
  // The caller gets a pointer, so the altered description must outlive this call. One copy per
  // thread keeps concurrent callers from overwriting each other, but a later altered answer on the
  // same thread reuses the same storage.
  thread_local PlcIecTaskDesc copy;
  thread_local PlcIecTaskInfo info;
  // The copies are changed instead of the original, so the real description stays intact and
  // setting the switch back to none is enough to restore normal answers.
  copy = *desc;
  info = *desc->pInfo;
  info.pszExternalEvent = nullptr;
  // With noInfo the pointer to the task information is cleared. The remaining case here,
  // noEventName, keeps the information but with the event name nulled in the line above.
  copy.pInfo = broken == BrokenDesc::noInfo ? nullptr : &info;
  return &copy;
}

namespace plc::system::test {
namespace {

namespace cs = common::scheduler;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;

CmpCxSchedStateMgr* manager() { return CmpCxSchedStateMgr::getInstance(); }

// Two tasks of equal priority on two different events, so a test can tell whether an action on one
// event also touches the other. Ext3 is also the name that IecTaskGetDesc above can break.
const char* const EVENT_TASKS =
    R"([{"name": "Ext3", "kind": "external", "event": "TASK_EXTERNAL_EVENT_03", "priority": 1, "body": []},
        {"name": "Ext4", "kind": "external", "event": "TASK_EXTERNAL_EVENT_04", "priority": 1, "body": []}])";

// Both tasks wait for the same event, so each downloaded application with this list adds 2 to the
// count of bound tasks.
const char* const ETHERCAT_TASKS =
    R"([{"name": "AfterMaster", "kind": "external", "event": "AFTER_ORDIX_ETHERCAT_MASTER", "priority": 1, "body": []},
        {"name": "AfterMaster2", "kind": "external", "event": "AFTER_ORDIX_ETHERCAT_MASTER", "priority": 2, "body": []}])";

Variant names(const std::vector<std::string>& list) {
  Variant value;
  value.setValue(list);
  return value;
}

// The number of bound tasks the factory's proposal reports in its trace.
unsigned boundTasks(CallableFactoryTaskExternalEventAutoMode& factory, const JournalCapture& journal) {
  Variant proposal;
  // Called for the message it writes to the journal; the proposal itself is thrown away.
  factory.getCallableConfigurations(proposal);
  const std::string prefix = "Number of all extern event tasks bound to '";
  unsigned count = 0;
  for (const std::string& message : journal.messages()) {
    const auto at = message.find(prefix);
    if (at == std::string::npos) continue;
    const auto equals = message.find("' = ", at);
    // The journal keeps older messages, so each match overwrites the count and the newest one
    // wins. The offset 4 skips the quote, space, equals sign and space: from "' = 2" the number
    // read is 2. With no matching message the answer is 0.
    if (equals != std::string::npos) count = static_cast<unsigned>(std::stoul(message.substr(equals + 4)));
  }
  return count;
}

// Whether the scheduler runs a callable the factory made for its proposal
// (named after the factory) in the task.
bool runsCallable(const platform::sched::Scheduler& scheduler, const std::string& task, const std::string& name) {
  // A task the scheduler does not list gives the same answer as a task without the callable:
  // false.
  for (const auto& info : scheduler.tasks())
    if (info.name == task)
      for (const auto& callable : info.callables)
        if (callable == name) return true;
  return false;
}

TEST_F(PlcRuntimeTest, TenEventsAreRegisteredAndOneTheRuntimeRefusesStaysWithoutHandle) {
  // Set before the start, so that the refusal is already in force when the events are registered.
  plcrt::Sim::refuseExternalEvent("TASK_EXTERNAL_EVENT_05", ERR_NOMEMORY);
  startPlc();
  // The stale entry shows that the call replaces the content of the map: were it kept, the size
  // would be 11 and not 10.
  CmpCxSchedStateMgr::TaskExternalEvents events{{"stale", nullptr}};
  manager()->getTaskExternalEvents(events);
  ASSERT_EQ(events.size(), 10u);
  // The names carry two digits, so their text order is also their numeric order and the first and
  // last entries are 01 and 10.
  EXPECT_EQ(events.begin()->first, "TASK_EXTERNAL_EVENT_01");
  EXPECT_EQ(events.rbegin()->first, "TASK_EXTERNAL_EVENT_10");
  for (const auto& [name, handle] : events) {
    if (name == "TASK_EXTERNAL_EVENT_05")
      EXPECT_EQ(handle, nullptr);
    else
      EXPECT_NE(handle, nullptr) << name;
  }
  EXPECT_TRUE(journal.contains("No handle for event 'TASK_EXTERNAL_EVENT_05' available (17)"));
  auto factory = recorder->factory("plc-external-event");
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->createCallable(names({"TASK_EXTERNAL_EVENT_05"})), nullptr);
  EXPECT_TRUE(journal.contains("No handle for event 'TASK_EXTERNAL_EVENT_05' available"));
  // The refusal of one event leaves its neighbour usable.
  EXPECT_NE(factory->createCallable(names({"TASK_EXTERNAL_EVENT_06"})), nullptr);
}

TEST_F(PlcRuntimeTest, CountingTheTasksOfAnEventAnswersTheRuntimesResults) {
  startPlc();
  plcrt::Sim::step(1);
  download(appJson("A", EVENT_TASKS));
  // The second row drops the zero of "03" and finds nothing, so the names are compared in full.
  // The third is a registered event without a task: it gives count 0 but the same result as a
  // match, so the result alone does not tell whether a task was found.
  struct Case {
    const char* application;
    const char* event;
    RTS_RESULT result;
    uint32_t count;
  };
  // A known application ends its walk with the runtime's end-of-list result.
  const Case cases[] = {{"A", "TASK_EXTERNAL_EVENT_03", ERR_END_OF_OBJECT, 1},
                        {"A", "TASK_EXTERNAL_EVENT_3", ERR_END_OF_OBJECT, 0},
                        {"A", "TASK_EXTERNAL_EVENT_07", ERR_END_OF_OBJECT, 0},
                        {"Unknown", "TASK_EXTERNAL_EVENT_03", ERR_NO_OBJECT, 0}};
  for (const Case& c : cases) {
    // The 99 is a value no case expects, so a count of 0 proves that the call wrote it, also for
    // the unknown application.
    uint32_t count = 99;
    EXPECT_EQ(manager()->getNumTasksExternalEvent(c.application, c.event, count), c.result) << c.application << c.event;
    EXPECT_EQ(count, c.count) << c.application << " " << c.event;
  }
}

// A task the runtime answers without a description, without its task
// information or without the name of its event is not counted, and the
// walk goes on to the end of the list.
TEST_F(PlcRuntimeTest, CountingSkipsATaskWithoutDescriptionOrEventName) {
  startPlc();
  plcrt::Sim::step(1);
  download(appJson("A", EVENT_TASKS));
  for (BrokenDesc broken : {BrokenDesc::noDesc, BrokenDesc::noInfo, BrokenDesc::noEventName}) {
    g_brokenDesc.store(broken);
    uint32_t count = 99;
    EXPECT_EQ(manager()->getNumTasksExternalEvent("A", "TASK_EXTERNAL_EVENT_03", count), ERR_END_OF_OBJECT)
        << static_cast<int>(broken);
    EXPECT_EQ(count, 0u) << static_cast<int>(broken);
    // Ext4 is declared after the broken Ext3 and is still counted, which shows that the walk did
    // not stop at the broken task.
    count = 99;
    EXPECT_EQ(manager()->getNumTasksExternalEvent("A", "TASK_EXTERNAL_EVENT_04", count), ERR_END_OF_OBJECT)
        << static_cast<int>(broken);
    EXPECT_EQ(count, 1u) << static_cast<int>(broken);
  }
  g_brokenDesc.store(BrokenDesc::none);
  // Counting Ext3 again after the reset proves that the zeros above came from the broken answers
  // and not from a missing task.
  uint32_t count = 0;
  EXPECT_EQ(manager()->getNumTasksExternalEvent("A", "TASK_EXTERNAL_EVENT_03", count), ERR_END_OF_OBJECT);
  EXPECT_EQ(count, 1u);
}

TEST_F(PlcRuntimeTest, TickOfAnExternalEventCallableWakesExactlyTheBoundTask) {
  // The placement names its factory by text and passes exactly one event name, the only number of
  // arguments the factory accepts.
  platform::sched::CallablePlacement placement;
  placement.name = "Event3";
  placement.factory = "plc-external-event";
  placement.arguments = {"TASK_EXTERNAL_EVENT_03"};
  placement.task = {"PlcEvents", "high", "cyclic/ms/1"};
  ASSERT_EQ(scheduler->addPlacements({placement}), cs::SCHED_S_OK);
  startPlc();
  plcrt::Sim::step(1);
  download(appJson("A", EVENT_TASKS));
  ASSERT_EQ(AppStartApplication2(AppFindApplicationByName("A", nullptr), 4), ERR_OK);
  for (int i = 0; i < 10; ++i) scheduler->step(1);
  // The check asks for more than zero cycles, not an exact number, while the task of the other
  // event must not have run at all.
  EXPECT_GT(plcrt::Sim::taskCycles("A", "Ext3"), 0u);
  EXPECT_EQ(plcrt::Sim::taskCycles("A", "Ext4"), 0u);
}

TEST_F(PlcRuntimeTest, ExternalEventFactoryRefusesBadArguments) {
  startPlc();
  auto factory = recorder->factory("plc-external-event");
  ASSERT_NE(factory, nullptr);
  Variant number;
  number.setValue(int32_t{3});
  struct Case {
    Variant arguments;
    const char* text;
  };
  // The last two rows are one past the ten events and a lower-case spelling of a valid one, so the
  // lookup is case-sensitive.
  const Case cases[] = {
      {number, "Array of strings expected as variant type"},
      {names({}), "Only one string as argument allowed, but '0' passed"},
      {names({"TASK_EXTERNAL_EVENT_01", "TASK_EXTERNAL_EVENT_02"}), "Only one string as argument allowed, but '2' passed"},
      {names({"TASK_EXTERNAL_EVENT_11"}), "Unknown event 'TASK_EXTERNAL_EVENT_11'"},
      {names({"task_external_event_01"}), "Unknown event 'task_external_event_01'"},
  };
  for (const Case& c : cases) {
    // Without clearing, a message left by an earlier case could satisfy the check of this one.
    journal.clear();
    EXPECT_EQ(factory->createCallable(c.arguments), nullptr) << c.text;
    EXPECT_TRUE(journal.contains(c.text)) << c.text;
  }
  auto first = factory->createCallable(names({"TASK_EXTERNAL_EVENT_03"}));
  ASSERT_NE(first, nullptr);
  // An event can have one callable at a time. The second request fails while the first is held,
  // and works again further down once the first has been destroyed.
  EXPECT_EQ(factory->createCallable(names({"TASK_EXTERNAL_EVENT_03"})), nullptr);
  EXPECT_TRUE(journal.contains("Callable is already in use"));
  // A callable that the factory did not make is refused, and the factory's own one stays in place,
  // as its successful destruction next shows.
  EXPECT_EQ(factory->destroyCallable(std::make_shared<CallableSchedState>()), cs::SCHED_E_ERROR);
  EXPECT_EQ(factory->destroyCallable(first), cs::SCHED_S_OK);
  EXPECT_NE(factory->createCallable(names({"TASK_EXTERNAL_EVENT_03"})), nullptr);

  Variant data;
  data.setValue(std::string("kept"));
  // The factory has given up this callable, but the pointer held here keeps the object alive, so
  // it can still be executed. The refused event must leave the caller's data alone.
  EXPECT_EQ(first->execute(cs::SCHED_EVENT_SWITCH_TO_RUN, cs::SCHED_EVENT_PHASE_NONE, data),
            cs::SCHED_EVENT_RESPONSE_ERROR);
  EXPECT_STREQ(data.getString(), "kept");
  // This event does write its answer: the string is replaced by a state of 12 bytes.
  EXPECT_EQ(first->execute(cs::SCHED_EVENT_GET_CURRENT_STATE, cs::SCHED_EVENT_PHASE_NONE, data),
            cs::SCHED_EVENT_RESPONSE_OKAY);
  EXPECT_EQ(data.getSize(), 12u);
}

TEST_F(PlcRuntimeTest, ExternalEventArgumentsOnlyOnceThePlcRuns) {
  startPlc();
  auto factory = recorder->factory("plc-external-event");
  std::vector<std::string> arguments{"held"};
  // The PLC is started but has not yet made a step, so the request fails and the list keeps its
  // single entry.
  EXPECT_EQ(factory->getCallableArguments(arguments), cs::SCHED_E_ERROR);
  EXPECT_TRUE(journal.contains("Plc not ready (yet)"));
  EXPECT_EQ(arguments.size(), 1u);
  plcrt::Sim::step(1);
  EXPECT_EQ(factory->getCallableArguments(arguments), cs::SCHED_S_OK);
  // The names are appended to what the caller passed: 1 held entry plus 10 events gives 11, which
  // is why the first event is at index 1.
  ASSERT_EQ(arguments.size(), 11u);
  EXPECT_EQ(arguments[1], "TASK_EXTERNAL_EVENT_01");
  EXPECT_EQ(arguments[10], "TASK_EXTERNAL_EVENT_10");
  Variant untouched;
  untouched.setValue(std::string("mine"));
  // This factory proposes no configurations of its own, so the caller's value stays as it was.
  factory->getCallableConfigurations(untouched);
  EXPECT_STREQ(untouched.getString(), "mine");
}

TEST_F(PlcRuntimeTest, ExitCommStopsThePostingOfEvents) {
  startPlc();
  plcrt::Sim::step(1);
  download(appJson("A", EVENT_TASKS));
  ASSERT_EQ(AppStartApplication2(AppFindApplicationByName("A", nullptr), 4), ERR_OK);
  // Made directly through the factory and not placed in the scheduler, so the task is woken only
  // by the ticks given here and its cycles can be checked exactly.
  auto callable = recorder->factory("plc-external-event")->createCallable(names({"TASK_EXTERNAL_EVENT_04"}));
  ASSERT_NE(callable, nullptr);
  Variant data;
  EXPECT_EQ(callable->execute(cs::SCHED_EVENT_TICK, cs::SCHED_EVENT_PHASE_NONE, data), cs::SCHED_EVENT_RESPONSE_OKAY);
  EXPECT_EQ(plcrt::Sim::taskCycles("A", "Ext4"), 1u);
  // The hook is called directly instead of stopping the PLC, so the cycles can still be read. The
  // tick afterwards still answers OKAY, but the count stays at 1 because nothing is posted.
  manager()->cdsHookFunction(CH_EXIT_COMM);
  EXPECT_EQ(callable->execute(cs::SCHED_EVENT_TICK, cs::SCHED_EVENT_PHASE_NONE, data), cs::SCHED_EVENT_RESPONSE_OKAY);
  EXPECT_EQ(plcrt::Sim::taskCycles("A", "Ext4"), 1u);
}

TEST_F(PlcRuntimeTest, DownloadWithABoundTaskMakesTheAutomaticFactoryProposeItsCallable) {
  startPlc();
  plcrt::Sim::step(1);
  auto factory = EventAutoModeMgr::getInstance()->getFactoryByName("plc-after-ordix-ethercat-master");
  ASSERT_NE(factory, nullptr);
  auto profinet = EventAutoModeMgr::getInstance()->getFactoryByName("plc-after-ordix-profinet-device");
  ASSERT_NE(profinet, nullptr);
  EXPECT_FALSE(runsCallable(*scheduler, "OrdixAutomation", "plc-after-ordix-ethercat-master"));
  download(appJson("A", ETHERCAT_TASKS));
  EXPECT_EQ(boundTasks(*factory, journal), 2u);
  // The journal already holds the count 2 from the line above and the newest message wins, so 0
  // here means that this factory reported a zero for its own event.
  EXPECT_EQ(boundTasks(*profinet, journal), 0u);
  EXPECT_TRUE(runsCallable(*scheduler, "OrdixAutomation", "plc-after-ordix-ethercat-master"));
  EXPECT_TRUE(journal.contains("Callable of factory 'plc-after-ordix-ethercat-master' automatically generated"));

  // The proposed configuration carries every field.
  Variant configurations;
  factory->getCallableConfigurations(configurations);
  // GetRoot does not check its buffer, so the data is verified before any field is read through
  // it.
  ASSERT_EQ(configurations.verifyFlatbuffers([](flatbuffers::Verifier& verifier) {
    return verifier.VerifyBuffer<cs::fbs::CallableConfigurations>(nullptr);
  }), comm::datalayer::DL_OK);
  const auto* config = flatbuffers::GetRoot<cs::fbs::CallableConfigurations>(configurations.getData())->callables()->Get(0);
  ASSERT_NE(config->name(), nullptr);
  EXPECT_EQ(config->name()->str(), "");
  // This argument marks a callable made from the proposal; a callable created with an empty
  // argument list counts as manual.
  EXPECT_EQ(config->arguments()->Get(0)->str(), "autogenerated");
  EXPECT_EQ(config->syncPoints()->after()->Get(0)->str(), "fieldbuses-ethercat-master-exit");
  EXPECT_EQ(config->syncPoints()->before()->size(), 3u);
  EXPECT_EQ(config->task()->name()->str(), "OrdixAutomation");
  EXPECT_EQ(config->task()->trigger()->str(), "cyclic/ms/2");

  AppStartApplication2(AppFindApplicationByName("A", nullptr), 4);
  for (int i = 0; i < 10; ++i) scheduler->step(1);
  EXPECT_GT(plcrt::Sim::taskCycles("A", "AfterMaster"), 0u);

  // With the applications gone no task is bound, so the proposal is withdrawn and the scheduler
  // drops the callable without a request from the test.
  ASSERT_EQ(AppDeleteApplications(0), ERR_OK);
  EXPECT_EQ(boundTasks(*factory, journal), 0u);
  EXPECT_FALSE(runsCallable(*scheduler, "OrdixAutomation", "plc-after-ordix-ethercat-master"));
  EXPECT_TRUE(journal.contains("Callable of factory 'plc-after-ordix-ethercat-master' destroyed"));
}

TEST_F(PlcRuntimeTest, ASecondStartInTheProcessServesTheBoundTasksWithNewFactories) {
  startPlc();
  plcrt::Sim::step(1);
  const auto first = EventAutoModeMgr::getInstance()->getFactoryByName("plc-after-ordix-ethercat-master");
  stopPlc();
  // The runtime starts again in the same process: the factories of the
  // first run were unregistered and must not stand in for the new ones.
  ASSERT_EQ(plc->execute(dir.path() + "/misc/plc.cfg"), PLC_S_OK);
  // The second start calls execute directly and not startPlc, so the test sets the fixture's flag
  // itself and then waits until the runtime has reached its communication cycle.
  started = true;
  ASSERT_TRUE(eventually([] { return CMGetCurrentHook() == CH_COMM_CYCLE; }));
  plcrt::Sim::step(1);
  // For each parameter set the manager must hand out the very factory the recorder holds; one left
  // from the first run would differ.
  for (const auto& parameters : EVENT_AUTOMODE_PARAMETERS)
    EXPECT_EQ(EventAutoModeMgr::getInstance()->getFactoryByName(parameters.name), recorder->factory(parameters.name))
        << parameters.name;
  auto factory = EventAutoModeMgr::getInstance()->getFactoryByName("plc-after-ordix-ethercat-master");
  ASSERT_NE(factory, nullptr);
  EXPECT_NE(factory, first);
  download(appJson("A", ETHERCAT_TASKS));
  EXPECT_TRUE(runsCallable(*scheduler, "OrdixAutomation", "plc-after-ordix-ethercat-master"));
  AppStartApplication2(AppFindApplicationByName("A", nullptr), 4);
  for (int i = 0; i < 10; ++i) scheduler->step(1);
  EXPECT_GT(plcrt::Sim::taskCycles("A", "AfterMaster"), 0u);
}

TEST_F(PlcRuntimeTest, ExitOfAnApplicationWithOptionBit25WithdrawsItsBoundTasks) {
  startPlc();
  plcrt::Sim::step(1);
  auto factory = EventAutoModeMgr::getInstance()->getFactoryByName("plc-after-ordix-ethercat-master");
  ASSERT_NE(factory, nullptr);
  download(appJson("Kept", ETHERCAT_TASKS, 0));
  download(appJson("Gone", ETHERCAT_TASKS, PLC_APP_OPTION_BIT25));
  // Two applications with two bound tasks each make 4. After the stop only those of "Kept" remain,
  // because the option bit decides whether an application's tasks are withdrawn at its exit.
  EXPECT_EQ(boundTasks(*factory, journal), 4u);
  stopPlc();
  EXPECT_EQ(boundTasks(*factory, journal), 2u);
  EXPECT_TRUE(journal.contains("App 'Gone' removed of callable factory 'plc-after-ordix-ethercat-master'."));
}

TEST_F(PlcRuntimeTest, AutomaticFactoryKeepsAManualCallableAndRefusesWrongArguments) {
  startPlc();
  auto factory = EventAutoModeMgr::getInstance()->getFactoryByName("plc-after-ordix-motion-value-generation");
  ASSERT_NE(factory, nullptr);
  struct Case {
    Variant arguments;
    const char* text;
  };
  const Case cases[] = {{names({"manual"}), "Wrong argument 'manual'"},
                        {names({"a", "b"}), "Wrong number of arguments '2'"}};
  for (const Case& c : cases) {
    EXPECT_EQ(factory->createCallable(c.arguments), nullptr);
    EXPECT_TRUE(journal.contains(c.text)) << c.text;
  }
  auto manual = factory->createCallable(names({}));
  ASSERT_NE(manual, nullptr);
  EXPECT_TRUE(journal.contains("manually generated"));
  // The argument is valid, but the factory holds one callable at a time, so the manual one blocks
  // the automatic one.
  EXPECT_EQ(factory->createCallable(names({"autogenerated"})), nullptr);
  EXPECT_TRUE(journal.contains("Callable is already existing"));
  // A removal of an application that was never added keeps the callable.
  factory->appRemoved("Never");
  EXPECT_EQ(factory->destroyCallable(manual), cs::SCHED_S_OK);
  // The first destruction made the factory forget the callable, so the same pointer is now unknown
  // to it.
  EXPECT_EQ(factory->destroyCallable(manual), cs::SCHED_E_ERROR);
  // With no callable held, an empty pointer is no callable of the factory:
  // destroying nothing is not reported as done.
  journal.clear();
  EXPECT_EQ(factory->destroyCallable(nullptr), cs::SCHED_E_ERROR);
  EXPECT_TRUE(journal.contains("Unknown callable"));
  EXPECT_FALSE(journal.contains("destroyed"));
}

// Applications come and go in the runtime's event callbacks while the
// scheduler reads the proposal from its own threads.
TEST(EventAutoMode, ApplicationsComeAndGoWhileTheSchedulerReadsTheProposal) {
  JournalCapture journal;
  // The null event handle makes createCallable refuse, so the test needs neither a PLC nor a
  // scheduler.
  CallableFactoryTaskExternalEventAutoMode factory(nullptr, EVENT_AUTOMODE_PARAMETERS[0]);
  std::atomic<bool> done{false};
  std::thread runtime([&] {
    // Seven names are reused, and each is removed four rounds after it was added: App0 comes at i
    // = 0, goes at i = 4 and returns at i = 7. The first removals name applications that were not
    // added yet.
    for (int i = 0; i < 200; ++i) {
      factory.appAdded("App" + std::to_string(i % 7));
      factory.appRemoved("App" + std::to_string((i + 3) % 7));
    }
    done = true;
  });
  int changed = 0;
  while (!done) {
    Variant proposal;
    // The string serves as a marker: if the factory wrote a proposal, the type of the variant
    // would no longer be STRING.
    proposal.setValue(std::string("untouched"));
    factory.getCallableConfigurations(proposal);
    if (proposal.getType() != VariantType::STRING) ++changed;
    if (factory.createCallable(Variant()) != nullptr) ++changed;
  }
  // The thread uses the factory by reference, so it must have ended before the factory goes out of
  // scope.
  runtime.join();
  // No application binds a task: nothing is ever proposed or created.
  EXPECT_EQ(changed, 0);
}

TEST(EventAutoMode, FactoryWithoutEventHandleRefusesItsCallable) {
  JournalCapture journal;
  CallableFactoryTaskExternalEventAutoMode factory(nullptr, EVENT_AUTOMODE_PARAMETERS[0]);
  EXPECT_EQ(factory.createCallable(Variant()), nullptr);
  EXPECT_TRUE(journal.contains("No event handle available"));
  factory.cdsHookInit2();
  EXPECT_TRUE(journal.contains("Scheduler service not available"));
  EventAutoModeMgr::getInstance()->appAdded("A");
  EXPECT_TRUE(journal.contains("Scheduler service is not available"));
  // An ASSERT, because the checks below read index 3 and must not run on a shorter table.
  ASSERT_EQ(EVENT_AUTOMODE_PARAMETERS.size(), 4u);
  EXPECT_TRUE(EVENT_AUTOMODE_PARAMETERS[3].beforeSyncPoints.empty());
  EXPECT_EQ(EVENT_AUTOMODE_PARAMETERS[3].task.priority, "high+1");
}

TEST_F(PlcRuntimeTest, AutomaticFactoryWhoseEventTheRuntimeRefusedStillMakesItsCallable) {
  // Only a null event handle refuses the callable; the runtime's invalid
  // handle of a refused registration is kept and the callable made.
  const auto& parameters = EVENT_AUTOMODE_PARAMETERS[0];
  plcrt::Sim::refuseExternalEvent(parameters.eventName, ERR_NOMEMORY);
  startPlc();
  EXPECT_TRUE(journal.contains("No handle for event '" + parameters.eventName + "' available"));
  auto factory = EventAutoModeMgr::getInstance()->getFactoryByName(parameters.name);
  ASSERT_NE(factory, nullptr);
  auto callable = factory->createCallable(names({}));
  ASSERT_NE(callable, nullptr);
  // The counterpart to the test with a null handle above: here the factory got past that check,
  // and the tick below answers OKAY even though the event was refused.
  EXPECT_FALSE(journal.contains("No event handle available"));
  Variant data;
  EXPECT_EQ(callable->execute(cs::SCHED_EVENT_TICK, cs::SCHED_EVENT_PHASE_NONE, data), cs::SCHED_EVENT_RESPONSE_OKAY);
  EXPECT_EQ(factory->destroyCallable(callable), cs::SCHED_S_OK);
  // The refusal is set in Sim through a static call and not in an object of this test, so it is
  // taken back explicitly.
  plcrt::Sim::clearRefusedExternalEvents();
}

}  // namespace
}  // namespace plc::system::test
