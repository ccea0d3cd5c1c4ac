// Applications from fixtures, their tasks in step and real-time mode,
// external events, deny flags and the life-cycle events.
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "test_support.h"
#include "toy_components.h"

namespace plcrt::testing {
namespace {

using nlohmann::json;

// Reads the file through its stream buffer, so the bytes arrive unparsed. There is no check on the
// open: a path that cannot be opened gives an empty string, and the failure shows up where the
// text is used.
std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Switches for the two handlers below. They outlive a single test, so SetUp sets them back to 0,
// and they are atomic because a handler may run on another thread than the test.
std::atomic<int> g_denyStart{0};
std::atomic<int> g_denyBoot{0};
// Writes bDeny only while the switch is on and otherwise leaves the parameter as the runtime
// filled it. One registration can thus show both the refused and the accepted start.
void denyStart(EventParam* p) {
  if (g_denyStart.load() != 0) static_cast<EVTPARAM_CmpAppDenyStart*>(p->pParameter)->bDeny = 1;
}
void denyBoot(EventParam* p) {
  if (g_denyBoot.load() != 0) static_cast<EVTPARAM_CmpAppDenyStart*>(p->pParameter)->bDeny = 1;
}

// SetUp does not start the runtime. Each test does that itself, because some must first register a
// component, write a boot application or choose another configuration.
class ApplicationTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    g_denyStart = 0;
    g_denyBoot = 0;
    ASSERT_EQ(PlcRegisterStaticComponent("toy_static", toy_static__Entry), ERR_OK);
  }
  // Mode and tick are set before the start. With the tick at 1000 us, Sim::step(n) moves the
  // virtual clock by n ms. A failed ASSERT here leaves only this helper, not the calling test.
  void start(Mode mode, const std::string& ini = "[CmpApp]\n") {
    Sim::setMode(mode);
    Sim::setBaseTick(std::chrono::microseconds(1000));
    ASSERT_EQ(Sim::start(writeConfig(ini)), ERR_OK);
  }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The result of
  // the lookup is passed on unchecked, so it is null when the download failed. The application is
  // loaded but not started.
  APPLICATION* downloadToy() {
    std::string why;
    EXPECT_EQ(Sim::download(fixture("toy_app.app"), &why), ERR_OK) << why;
    RTS_RESULT r;
    return AppFindApplicationByName("ToyApp", &r);
  }
  // The variable must be exactly 4 bytes wide, as the read compares sizes. Signed variables such
  // as GVL.kept come back as their bit pattern. After a failed read the result is 0, unless the
  // read itself wrote to v.
  RTS_UI32 readU32(const std::string& path) {
    RTS_UI32 v = 0;
    EXPECT_EQ(Sim::readVariable(path, &v, sizeof v), ERR_OK) << path;
    return v;
  }
};

TEST_F(ApplicationTest, StepModeRunsTheCyclicTaskOnTheVirtualClockDeterministically) {
  start(Mode::Step);
  APPLICATION* app = downloadToy();
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(AppStartApplication(app), ERR_OK);
  ASSERT_EQ(Sim::step(10), ERR_OK);
  EXPECT_EQ(Sim::virtualTimeUs(), 10000u);
  EXPECT_EQ(Sim::taskCycles("ToyApp", "MainTask"), 5u);  // interval 2 ms on a 1 ms tick
  EXPECT_EQ(Sim::taskCycles("ToyApp", "EventTask"), 0u);
  EXPECT_EQ(readU32("ToyApp.GVL.cyclicCount"), 5u);
  // The record is fetched as one variable, so ToyAddRecord must have the same size as the symbol
  // in the fixture.
  ToyAddRecord add{};
  ASSERT_EQ(Sim::readVariable("ToyApp.GVL.add", &add, sizeof add), ERR_OK);
  EXPECT_EQ(add.sum, 5);
  EXPECT_EQ(add.calls, 5);
  RTS_RESULT r;
  PlcIecTaskDesc* d = IecTaskGetByIndex(app, 0, &r);
  ASSERT_EQ(r, ERR_OK);
  EXPECT_STREQ(d->pInfo->pszName, "MainTask");
  EXPECT_EQ(d->ulCycleCount, 5u);
}

TEST_F(ApplicationTest, PostOfAnExternalEventRunsOnlyTheBoundTaskOncePerPost) {
  start(Mode::Step);
  APPLICATION* app = downloadToy();
  ASSERT_EQ(AppStartApplication(app), ERR_OK);
  RTS_RESULT r;
  RTS_HANDLE tick = SchedRegisterExternalEvent("toy_tick", &r);
  ASSERT_EQ(r, ERR_OK);
  // No Sim::step is called in this test, yet the cycles are counted: in step mode a post runs the
  // bound task before it returns. MainTask stays at 0 because the virtual clock does not move.
  EXPECT_EQ(SchedPostExternalEvent(tick), ERR_OK);
  EXPECT_EQ(SchedPostExternalEvent(tick), ERR_OK);
  EXPECT_EQ(Sim::taskCycles("ToyApp", "EventTask"), 2u);
  EXPECT_EQ(Sim::taskCycles("ToyApp", "OtherTask"), 0u);
  EXPECT_EQ(Sim::taskCycles("ToyApp", "MainTask"), 0u);
  EXPECT_EQ(readU32("ToyApp.GVL.eventCount"), 2u);
  // The task descriptor tells the kind and the event.
  RTS_HANDLE t = IecTaskGetFirst2(app, &r);
  // The walk follows the order of the fixture, MainTask and then EventTask, so one step from the
  // first task reaches the event task.
  t = IecTaskGetNext2(app, t, &r);
  PlcIecTaskDesc* d = IecTaskGetDesc(t);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->pInfo->usKind, PLC_TASK_EXTERNAL_EVENT);
  EXPECT_STREQ(d->pInfo->pszExternalEvent, "toy_tick");
  EXPECT_EQ(SchedUnregisterExternalEvent(tick), ERR_OK);
  // The handle is dead once unregistered, and a late post gets an error instead of running the
  // task.
  EXPECT_EQ(SchedPostExternalEvent(tick), ERR_INVALID_HANDLE);
}

TEST_F(ApplicationTest, DenyFlagsKeepApplicationsStopped) {
  RTS_RESULT r;
  start(Mode::Step);
  RTS_HANDLE h = EventOpen(EVT_DenyStart, PLC_CMPID_APP, &r);
  ASSERT_EQ(EventRegisterCallbackFunction(h, denyStart, 0), ERR_OK);
  APPLICATION* app = downloadToy();
  // The handler has been registered since before the download. Only this switch decides whether it
  // denies, so the second start below succeeds without any change to the registration.
  g_denyStart = 1;
  EXPECT_EQ(AppStartApplication(app), ERR_OPERATION_DENIED);
  EXPECT_EQ(AppGetState(app, &r), AS_STOP);
  // Four ticks of 1 ms would give MainTask two cycles at its 2 ms interval if the denied start had
  // let it run.
  Sim::step(4);
  EXPECT_EQ(Sim::taskCycles("ToyApp", "MainTask"), 0u);
  g_denyStart = 0;
  EXPECT_EQ(AppStartApplication(app), ERR_OK);
  EXPECT_EQ(AppGetState(app, &r), AS_RUN);
  EventClose(h);
}

TEST_F(ApplicationTest, BootProjectDeniedAtStartUpIsLoadedButStaysStopped) {
  // A component that denies the boot project from CH_INIT3 on.
  static RTS_HANDLE s_event;
  // The lambdas capture nothing, so they convert to the plain function pointers the component
  // interface takes. The event handle has static storage for the same reason: the hook function
  // can reach it without a capture, and it lasts from CH_INIT3 to CH_EXIT3.
  static auto entry = [](PlcComponentEntry* e) -> RTS_RESULT {
    e->cmpId = 0x20000010;
    e->pfHookFunction = [](RTS_UI32 hook, RTS_UINTPTR, RTS_UINTPTR) -> RTS_RESULT {
      RTS_RESULT r;
      // Opening in CH_INIT3 puts the handler in place before the boot project is loaded. CH_EXIT3
      // closes the handle again, so that each run opens its own.
      if (hook == CH_INIT3) {
        s_event = EventOpen(EVT_DenyStartBootproject, PLC_CMPID_APP, &r);
        EventRegisterCallbackFunction(s_event, denyBoot, 0);
      } else if (hook == CH_EXIT3) {
        EventClose(s_event);
      }
      return ERR_OK;
    };
    return ERR_OK;
  };
  // Registration has to come before start(), since the boot project is handled during the start.
  // The unary plus turns the lambda into a function pointer.
  ASSERT_EQ(PlcRegisterStaticComponent("denier", +entry), ERR_OK);
  // The entry Application.1=ToyApp leads to the file ToyApp.app, which must exist before the
  // runtime starts.
  writeFile("ToyApp.app", slurp(fixture("toy_app.app")));
  g_denyBoot = 1;
  start(Mode::Step, "[CmpApp]\nApplication.1=ToyApp\n");
  RTS_RESULT r;
  APPLICATION* app = AppFindApplicationByName("ToyApp", &r);
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(AppGetState(app, &r), AS_STOP);
  // The first run has to end before the second start. The switch changes in between, so the same
  // file and settings give AS_STOP with the denial and AS_RUN without it.
  ASSERT_EQ(PlcExitAsync(), ERR_OK);
  g_denyBoot = 0;
  start(Mode::Step, "[CmpApp]\nApplication.1=ToyApp\n");
  app = AppFindApplicationByName("ToyApp", &r);
  EXPECT_EQ(AppGetState(app, &r), AS_RUN);
}

TEST_F(ApplicationTest, LifeCycleRaisesTheApplicationEventsInOrder) {
  start(Mode::Step);
  // Cleared after the start, so that events raised while the runtime came up do not precede the
  // download in the record.
  Sim::clearEventRecord();
  APPLICATION* app = downloadToy();
  AppStartApplication(app);
  AppStopApplication(app, 0xFFFFFFFE, 4);
  AppReset(app, PLC_RESET_COLD, 0);
  ASSERT_EQ(PlcExitAsync(), ERR_OK);
  std::vector<RTS_UI32> seen;
  // Events of other providers are dropped, as they may fall between those of the application. What
  // is left must match exactly: two events each for download, start, stop, reset and exit, ten in
  // all. The reset comes after the stop and therefore adds no second pair of stop events.
  for (auto& e : Sim::eventRecord())
    if (e.provider == PLC_CMPID_APP) seen.push_back(e.eventId);
  const std::vector<RTS_UI32> expected = {EVT_PrepareDownload, EVT_DownloadDone, EVT_DenyStart,  EVT_StartDone,
                                          EVT_PrepareStop,     EVT_StopDone,     EVT_PrepareReset, EVT_ResetDone,
                                          EVT_PrepareExit,     EVT_ExitDone};
  EXPECT_EQ(seen, expected);
}

// Starts at -1, so a handler that was never called cannot look like one that received the option.
std::atomic<int> g_resetOption{-1};
TEST_F(ApplicationTest, ResetOfAllApplicationsIsFramedByItsPrepareAndDoneEvents) {
  start(Mode::Step);
  RTS_RESULT r;
  RTS_HANDLE h = EventOpen(EVT_ResetAllApplications_Prepare, PLC_CMPID_APP, &r);
  ASSERT_EQ(EventRegisterCallbackFunction(h, [](EventParam* p) {
    // The parameter id tells which structure pParameter points to, so it is compared before the
    // cast.
    if (p->usParamId == 0x1C) g_resetOption = static_cast<EVTPARAM_CmpAppResetAll*>(p->pParameter)->usResetOption;
  }, 0), ERR_OK);
  downloadToy();
  // Cleared after the download; otherwise the download's events would stand at the front and the
  // check of seen.front() would fail.
  Sim::clearEventRecord();
  EXPECT_EQ(AppResetAllApplications(PLC_RESET_ORIGIN), ERR_OK);
  EXPECT_EQ(g_resetOption.load(), PLC_RESET_ORIGIN);
  EXPECT_EQ(AppGetNumOfApplications(), 0);
  std::vector<RTS_UI32> seen;
  for (auto& e : Sim::eventRecord()) seen.push_back(e.eventId);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.front(), EVT_ResetAllApplications_Prepare);
  EXPECT_EQ(seen.back(), EVT_ResetAllApplications_Done);
  // The reset of the single application lies between the two framing events. Resetting to origin
  // also removes it, hence the count of 0 above.
  EXPECT_NE(std::find(seen.begin(), seen.end(), EVT_PrepareReset), seen.end());
  // An unknown option is refused with an error even though no application is loaded any more.
  EXPECT_EQ(AppResetAllApplications(9), ERR_PARAMETER);
  EventClose(h);
}

TEST_F(ApplicationTest, ApplicationRecordsInformationAndSegmentsComeFromTheFixture) {
  start(Mode::Step);
  APPLICATION* app = downloadToy();
  ASSERT_NE(app, nullptr);
  EXPECT_STREQ(app->szName, "ToyApp");
  EXPECT_EQ(app->ulOptions & PLC_APP_OPTION_BIT25, PLC_APP_OPTION_BIT25);
  EXPECT_EQ(app->pParent, nullptr);
  RTS_RESULT r;
  PlcAppInfo* info = AppGetApplicationInfo(app, &r);
  ASSERT_EQ(r, ERR_OK);
  EXPECT_STREQ(info->pszCompilerVersion, "3.5.0.0");
  EXPECT_EQ(info->ulLastChanged, 1700000000u);
  PlcProjectInfo project;
  EXPECT_EQ(AppGetProjectInformation(app, &project), ERR_OK);
  EXPECT_STREQ(project.szTitle, "Toy project");
  // An odd size is only possible with an alignment of 1, so the structure is packed. A new field
  // or a changed packing would break this check.
  EXPECT_EQ(sizeof(PlcProjectInfo), 405u);
  auto* mem = static_cast<RTS_UI8*>(AppGetSegmentAddress(app, PLC_SEGMENT_MEMORY, &r));
  ASSERT_NE(mem, nullptr);
  EXPECT_EQ(AppGetSegmentSize(app, PLC_SEGMENT_MEMORY, &r), 96u);
  EXPECT_EQ(mem[16], 2);  // initial bytes
  // A segment the application does not have gives null together with ERR_NO_OBJECT, so callers can
  // tell it from a bad handle by the result.
  EXPECT_EQ(AppGetSegmentAddress(app, PLC_SEGMENT_INPUT, &r), nullptr);
  EXPECT_EQ(r, ERR_NO_OBJECT);
  EXPECT_EQ(AppGetNumOfApplications(), 1);
  EXPECT_EQ(AppGetApplicationByIndex(0, &r), app);
  EXPECT_EQ(AppGetApplicationByIndex(1, &r), nullptr);
  EXPECT_EQ(AppGetFirstApp(&r), app);
  EXPECT_EQ(AppGetNextApp(app, &r), nullptr);
  std::string why;
  // A second application of the same name is refused while the first is loaded; it does not
  // replace it.
  EXPECT_EQ(Sim::download(fixture("toy_app.app"), &why), ERR_APP_EXISTS);
  EXPECT_EQ(AppFindApplicationByName(nullptr, &r), nullptr);
  EXPECT_EQ(r, ERR_PARAMETER);
}

TEST_F(ApplicationTest, MalformedFixturesAreRefusedWithEntryAndReasonAndNothingIsLoaded) {
  start(Mode::Step);
  // The intact fixture is parsed once. Each case changes one value in a fresh copy, so the refusal
  // can be put down to that value and no case inherits the damage of another.
  const json good = json::parse(slurp(fixture("toy_app.app")));
  // what labels a failing case in the test output, spoil makes the one change, and inWhy is a
  // piece of text that the reported reason must contain.
  struct Case {
    const char* what;
    std::function<void(json&)> spoil;
    const char* inWhy;
  };
  // The values sit just past a limit where there is one. The memory area has 96 bytes and
  // GVL.cyclicCount takes 4, so offset 94 would end at 98; a record of 97 bytes is one larger than
  // the whole area. The indices depend on the order of entries in toy_app.app, so reordering the
  // fixture means adapting them here.
  const Case cases[] = {
      {"symbol outside its area", [](json& j) { j["symbols"][0]["offset"] = 94; }, "symbol 'GVL.cyclicCount': lies outside"},
      {"overlapping symbols", [](json& j) { j["symbols"][1]["offset"] = 2; }, "overlaps another symbol"},
      {"duplicate symbol", [](json& j) { j["symbols"][1]["path"] = "GVL.cyclicCount"; }, "duplicate path"},
      {"unknown type", [](json& j) { j["symbols"][0]["type"] = "FOO"; }, "unknown type 'FOO'"},
      {"record past the image", [](json& j) { j["tasks"][0]["body"][1]["offset"] = 88; }, "parameter record lies outside"},
      {"record larger than the image", [](json& j) { j["tasks"][0]["body"][0]["size"] = 97; }, "parameter record lies outside"},
      {"unknown event", [](json& j) { j["tasks"][1]["event"] = "nobody"; }, "bound to unknown event 'nobody'"},
      {"unknown task kind", [](json& j) { j["tasks"][0]["kind"] = "sometimes"; }, "unknown kind 'sometimes'"},
      {"duplicate task", [](json& j) { j["tasks"][1]["name"] = "MainTask"; }, "task 'MainTask': duplicate name"},
      {"init longer than area", [](json& j) { j["areas"][1]["size"] = 2; }, "more initial bytes"},
      {"name too long", [](json& j) { j["name"] = std::string(81, 'x'); }, "name:"},
      {"bad hex", [](json& j) { j["areas"][0]["init"] = "0g"; }, "hexadecimal"},
      {"unknown type class", [](json& j) { j["types"][0]["class"] = "union"; }, "unknown class 'union'"},
      {"unknown external", [](json& j) { j["tasks"][0]["body"][0]["name"] = "no_such"; },
       "external 'no_such' with signature 0x0C0C0C0C and version 0x01000000 is not registered"},
      {"external with other signature", [](json& j) { j["tasks"][0]["body"][0]["signature"] = 1; },
       "registered with another signature or version"},
  };
  for (auto& c : cases) {
    json j = good;
    c.spoil(j);
    std::string why;
    // The file name passed in serves only for the message here, as the text comes from memory. The
    // reason must name it together with the faulty entry.
    EXPECT_NE(Sim::downloadText(j.dump(), "spoiled.app", &why), ERR_OK) << c.what;
    EXPECT_NE(why.find("spoiled.app"), std::string::npos) << c.what << ": " << why;
    EXPECT_NE(why.find(c.inWhy), std::string::npos) << c.what << ": " << why;
    // Checked inside the loop because a leftover ToyApp would make later cases fail for its
    // duplicate name and hide their own reason.
    EXPECT_EQ(AppGetNumOfApplications(), 0) << c.what;
  }
  std::string why;
  // Text that is not complete JSON comes back as an error code with a reason; no parser exception
  // reaches the caller.
  EXPECT_EQ(Sim::downloadText("{\"name\": \"x\", ", "cut.app", &why), ERR_PARAMETER);
  EXPECT_NE(why.find("malformed JSON"), std::string::npos) << why;
}

TEST_F(ApplicationTest, VariablesAreReadAndWrittenByPathWithTheirSize) {
  start(Mode::Step);
  downloadToy();
  RTS_UI32 v = 77;
  EXPECT_EQ(Sim::writeVariable("ToyApp.GVL.eventCount", &v, sizeof v), ERR_OK);
  EXPECT_EQ(readU32("ToyApp.GVL.eventCount"), 77u);
  // The variable has 4 bytes and the buffer 2. The read is refused rather than cut short, and the
  // same rule makes the 10 bytes of text below an exact match.
  RTS_UI16 small = 0;
  EXPECT_EQ(Sim::readVariable("ToyApp.GVL.eventCount", &small, sizeof small), ERR_SIZE_MISMATCH);
  EXPECT_EQ(Sim::readVariable("ToyApp.GVL.none", &v, sizeof v), ERR_NO_OBJECT);
  EXPECT_EQ(Sim::readVariable("Other.GVL.x", &v, sizeof v), ERR_NO_OBJECT);
  char text[10];
  EXPECT_EQ(Sim::readVariable("ToyApp.GVL.text", text, sizeof text), ERR_OK);
}

TEST_F(ApplicationTest, ResetsRestoreInitialValuesAndOriginRemovesTheApplication) {
  start(Mode::Step);
  APPLICATION* app = downloadToy();
  // Both values differ from their initial ones, so a reset that did nothing would be noticed:
  // eventCount must go from 9 to 0, and kept must stay at 5 until the cold reset.
  RTS_I32 kept = 5;
  RTS_UI32 count = 9;
  ASSERT_EQ(Sim::writeVariable("ToyApp.GVL.kept", &kept, sizeof kept), ERR_OK);
  ASSERT_EQ(Sim::writeVariable("ToyApp.GVL.eventCount", &count, sizeof count), ERR_OK);
  EXPECT_EQ(AppReset(app, PLC_RESET_WARM, 0), ERR_OK);
  EXPECT_EQ(readU32("ToyApp.GVL.eventCount"), 0u);
  EXPECT_EQ(readU32("ToyApp.GVL.kept"), 5u);  // retain survives warm
  EXPECT_EQ(AppReset(app, PLC_RESET_COLD, 0), ERR_OK);
  EXPECT_EQ(readU32("ToyApp.GVL.kept"), 0x44332211u);
  // The refused option leaves the application loaded, which the reset to origin in the next step
  // relies on.
  EXPECT_EQ(AppReset(app, 4, 0), ERR_PARAMETER);
  EXPECT_EQ(AppReset(app, PLC_RESET_ORIGIN, 0), ERR_OK);
  EXPECT_EQ(AppGetNumOfApplications(), 0);
  RTS_RESULT r;
  // The pointer is stale after the reset to origin. It is passed only as a handle to look up, and
  // the runtime answers that it no longer knows it.
  EXPECT_EQ(AppGetState(app, &r), AS_UNKNOWN);
  EXPECT_EQ(r, ERR_INVALID_HANDLE);
}

TEST_F(ApplicationTest, RetainsStoreAndRestoreThroughTheApplicationsRetainFile) {
  start(Mode::Step);
  APPLICATION* app = downloadToy();
  RTS_I32 kept = 1234;
  ASSERT_EQ(Sim::writeVariable("ToyApp.GVL.kept", &kept, sizeof kept), ERR_OK);
  ASSERT_EQ(AppStoreRetainsInFile(app, "ToyApp"), ERR_OK);
  RTS_RESULT r;
  // The name is given without an extension and the runtime adds .ret. Both ways of reaching the
  // file must see the same size.
  EXPECT_EQ(SysFileGetSize("ToyApp.ret", &r), readFile("ToyApp.ret").size());
  EXPECT_EQ(r, ERR_OK);
  // The cold reset puts kept back to its initial value, so the 1234 read afterwards can only have
  // come from the file.
  ASSERT_EQ(AppReset(app, PLC_RESET_COLD, 0), ERR_OK);
  ASSERT_EQ(AppRestoreRetainsFromFile2(app, "ToyApp", 1), ERR_OK);
  EXPECT_EQ(readU32("ToyApp.GVL.kept"), 1234u);
  // Damaged file: refused, memory unchanged.
  std::string data = readFile("ToyApp.ret");
  // Flipping one bit keeps the length of the file, so the damage can be found by the checksum but
  // not by the size.
  data[12] ^= 0x01;
  writeFile("ToyApp.ret", data);
  // Gives a known starting value again. If the refused restore had copied anything before it
  // checked the file, kept would no longer read 0x44332211.
  AppReset(app, PLC_RESET_COLD, 0);
  EXPECT_EQ(AppRestoreRetainsFromFile2(app, "ToyApp", 1), ERR_CRC_FAILED);
  EXPECT_EQ(readU32("ToyApp.GVL.kept"), 0x44332211u);
  EXPECT_EQ(AppRestoreRetainsFromFile2(app, "Missing", 1), ERR_NO_OBJECT);
  AppStartApplication(app);
  // The file is still damaged, yet the result is not ERR_CRC_FAILED: a running application is
  // refused before the content of the file matters.
  EXPECT_EQ(AppRestoreRetainsFromFile2(app, "ToyApp", 1), ERR_OPERATION_DENIED);
}

TEST_F(ApplicationTest, RealTimeTasksRunOnTheirThreadsAndExitJoinsThemWhileTheyRun) {
  Sim::setCommCyclePeriod(std::chrono::microseconds(500));
  std::string cfg = writeConfig("[CmpApp]\n");
  // Three full rounds of start and exit in one process, so that threads or state left over from
  // one round would disturb the next.
  for (int round = 0; round < 3; ++round) {
    Sim::setMode(Mode::RealTime);
    ASSERT_EQ(Sim::start(cfg), ERR_OK);
    APPLICATION* app = downloadToy();
    ASSERT_EQ(AppStartApplication(app), ERR_OK);
    RTS_RESULT r;
    RTS_HANDLE tick = SchedRegisterExternalEvent("toy_tick", &r);
    std::atomic<bool> stop{false};
    // Posts about every 200 us and goes on until after PlcExitAsync has returned. The exit
    // therefore has to end the task threads while events keep arriving.
    std::thread poster([&] {
      while (!stop.load()) {
        SchedPostExternalEvent(tick);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    // Polls instead of sleeping for a fixed time: the loop ends as soon as both tasks have three
    // cycles, and after 3 s at the latest, when the checks below report the shortfall.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while ((Sim::taskCycles("ToyApp", "MainTask") < 3 || Sim::taskCycles("ToyApp", "EventTask") < 3) &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(Sim::taskCycles("ToyApp", "MainTask"), 3u);
    EXPECT_GE(Sim::taskCycles("ToyApp", "EventTask"), 3u);
    EXPECT_EQ(Sim::taskCycles("ToyApp", "OtherTask"), 0u);
    ASSERT_EQ(PlcExitAsync(), ERR_OK);
    stop = true;
    // The handle is unregistered only after the posting thread has been joined, so no post can run
    // into the unregistering.
    poster.join();
    SchedUnregisterExternalEvent(tick);
  }
  auto threads = Sim::taskThreads();
  EXPECT_TRUE(std::any_of(threads.begin(), threads.end(), [](auto& t) { return t.name == "MainTask"; }));
  // Linux limits a thread name to 16 bytes including the terminating zero, which leaves 15
  // characters.
  for (auto& t : threads) EXPECT_LE(t.name.size(), 15u);
}

// A boot-project handler that waits (for a framework whose start waits for
// hook 5) must not hold a caller that waits for hook 5.
std::atomic<bool> g_holdBoot{false};
// Set by the handler as it begins to wait, which lets the test know that the load has reached it.
std::atomic<bool> g_bootHeld{false};
// Reports first and waits afterwards; the other way round the test would never see the handler
// being held. It returns when the test clears g_holdBoot.
void holdBoot(EventParam*) {
  g_bootHeld = true;
  while (g_holdBoot.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(ApplicationTest, HookFiveIsReachedWhileABootProjectHandlerStillWaits) {
  static RTS_HANDLE s_event;
  static auto entry = [](PlcComponentEntry* e) -> RTS_RESULT {
    e->cmpId = 0x20000011;
    e->pfHookFunction = [](RTS_UI32 hook, RTS_UINTPTR, RTS_UINTPTR) -> RTS_RESULT {
      RTS_RESULT r;
      if (hook == CH_INIT3) {
        s_event = EventOpen(EVT_PrepareLoadBootproject, PLC_CMPID_APP, &r);
        EventRegisterCallbackFunction(s_event, holdBoot, 0);
      } else if (hook == CH_EXIT3) {
        EventClose(s_event);
      }
      return ERR_OK;
    };
    return ERR_OK;
  };
  ASSERT_EQ(PlcRegisterStaticComponent("holder", +entry), ERR_OK);
  writeFile("ToyApp.app", slurp(fixture("toy_app.app")));
  g_holdBoot = true;
  g_bootHeld = false;
  Sim::setMode(Mode::Step);
  // The handler spins until this test clears g_holdBoot further down, so the call can only return
  // if the boot project is handled on another thread than this one.
  ASSERT_EQ(PlcStartAsync(writeConfig("[CmpApp]\nApplication.1=ToyApp\n").c_str()), ERR_OK);
  // One deadline of 5 s covers both waits, the one for the handler to be entered and the one for
  // the communication cycle after its release.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!g_bootHeld.load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(g_bootHeld.load());
  EXPECT_EQ(CMGetCurrentHook(), static_cast<RTS_UI32>(CH_INIT_TASKS));
  RTS_RESULT r;
  EXPECT_EQ(AppFindApplicationByName("ToyApp", &r), nullptr);  // not loaded before the handler returns
  g_holdBoot = false;
  // The loop also ends at the deadline, so its end alone proves nothing; the checks that follow
  // decide whether the application was loaded and started.
  while (CMGetCurrentHook() != CH_COMM_CYCLE && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  APPLICATION* app = AppFindApplicationByName("ToyApp", &r);
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(AppGetState(app, &r), AS_RUN);
}

TEST_F(ApplicationTest, BootProjectsAreRegisteredInTheSettingsAndLoadedFromTheFileRoot) {
  start(Mode::Step, "[CmpApp]\n");
  writeFile("ToyApp.app", slurp(fixture("toy_app.app")));
  char root[512];
  ASSERT_EQ(SysFileGetPath("", root, sizeof root), ERR_OK);
  // Only a loaded application can be registered; the file lying in the folder is not enough.
  EXPECT_EQ(AppRegisterBootproject("ToyApp"), ERR_APP_NOT_LOADED);
  ASSERT_EQ(AppLoadBootproject("ToyApp", root), ERR_OK);
  RTS_RESULT r;
  APPLICATION* app = AppFindApplicationByName("ToyApp", &r);
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(AppGetState(app, &r), AS_RUN);  // a boot project starts when nothing denies it
  ASSERT_EQ(AppRegisterBootproject("ToyApp"), ERR_OK);
  EXPECT_EQ(AppRegisterBootproject("ToyApp"), ERR_OK);  // listed once
  // Section and key are written in lower case while the value keeps its case. The exact text also
  // shows that the second registration added no application.2.
  EXPECT_EQ(readFile("plc_sysint.cfg"), "\n[cmpapp]\napplication.1=ToyApp\n\n\n");
  EXPECT_EQ(AppLoadBootproject("Missing", root), ERR_NO_OBJECT);
  // A name with a path in it is refused as a parameter and not searched for, unlike the plain name
  // above, which is merely not found.
  EXPECT_EQ(AppLoadBootproject("../ToyApp", root), ERR_PARAMETER);
  EXPECT_EQ(AppLoadBootproject("ToyApp", "/etc"), ERR_PARAMETER);
}

// A device folder whose misc folder holds the settings, which name the
// folder of the boot applications elsewhere: boot projects come from there,
// registrations go into the settings file, and absolute names may lie below
// either folder but nowhere else.
TEST_F(ApplicationTest, BootProjectsComeFromTheSettingsFilePathAndTheDeviceFolderStaysReachable) {
  namespace fs = std::filesystem;
  const std::string files = base + "/run/data";
  fs::create_directories(files);
  fs::create_directories(base + "/device/misc");
  fs::create_directories(base + "/device/apps");
  // The temporary stream closes at the end of the statement, so the file is complete on disk
  // before the runtime starts.
  std::ofstream(files + "/ToyApp.app") << slurp(fixture("toy_app.app"));
  std::ofstream(base + "/device/apps/ToyApp.app") << slurp(fixture("toy_app.app"));
  const std::string cfg = base + "/device/misc/plc_sysint.cfg";
  // The plus signs bind before the shift operator, so one finished string is written. FilePath
  // ends in a slash here, while the folder reported below has none.
  std::ofstream(cfg) << "[SysFile]\nFilePath=" + files + "/\n[CmpApp]\nApplication.1=ToyApp\n";
  Sim::setMode(Mode::Step);
  ASSERT_EQ(Sim::start(cfg), ERR_OK);
  RTS_RESULT r;
  ASSERT_NE(AppFindApplicationByName("ToyApp", &r), nullptr);
  char root[512];
  ASSERT_EQ(SysFileGetPath("", root, sizeof root), ERR_OK);
  EXPECT_EQ(std::string(root), files);

  // ERR_OK means that the name was accepted and the file found. The entry with /device/../run/../
  // begins like the device folder but resolves to ToyApp.app directly under base, outside both
  // folders, so comparing the beginning of the name would not be enough.
  const struct {
    std::string name;
    RTS_RESULT result;
  } cases[] = {
      {"ToyApp.app", ERR_OK},
      {files + "/ToyApp.app", ERR_OK},
      {base + "/device/apps/ToyApp.app", ERR_OK},
      {"../../device/apps/ToyApp.app", ERR_PARAMETER},  // relative names stay in the file folder
      {base + "/device/../run/../ToyApp.app", ERR_PARAMETER},
      {base + "/other.app", ERR_PARAMETER},
      {"/etc/passwd", ERR_PARAMETER},
  };
  for (const auto& c : cases) {
    SysFileGetSize(c.name.c_str(), &r);
    EXPECT_EQ(r, c.result) << c.name;
  }
  // Loaded from the device folder, the application is copied nowhere and
  // registered in the settings file beside which it was found.
  ASSERT_EQ(AppDeleteApplications(0), ERR_OK);
  ASSERT_EQ(AppLoadBootproject("ToyApp", (base + "/device/apps").c_str()), ERR_OK);
  // The entry from the start is removed first, so the line found in the settings file afterwards
  // must have been written by the registration.
  ASSERT_EQ(SettgRemoveKey("CmpApp", "Application.1"), ERR_OK);
  ASSERT_EQ(AppRegisterBootproject("ToyApp"), ERR_OK);
  EXPECT_NE(readFile("device/misc/plc_sysint.cfg").find("application.1=ToyApp"), std::string::npos);
}

// A fresh configuration has no file folder yet: the runtime makes the one
// its settings name as it starts, every missing level the owner's only.
TEST_F(ApplicationTest, TheStartMakesTheFileFolderTheSettingsName) {
  namespace fs = std::filesystem;
  const std::string files = base + "/fresh/run/data";
  const std::string cfg = base + "/plc_sysint.cfg";
  std::ofstream(cfg) << "[SysFile]\nFilePath=" + files + "\n[CmpApp]\n";
  Sim::setMode(Mode::Step);
  // With an empty umask the folders show exactly the mode the runtime asks for; a usual umask
  // could hide one that is too wide. The old mask is put back before the first ASSERT, because an
  // early return would leave it changed for later tests.
  const mode_t previous = ::umask(000);
  const RTS_RESULT started = Sim::start(cfg);
  ::umask(previous);
  ASSERT_EQ(started, ERR_OK);
  // All three levels are new, so each must have been made by the start. The expected mode is 0750:
  // everything for the owner, read and enter for the group, nothing for others. Masking with
  // perms::all leaves out the set-id and sticky bits.
  for (const std::string& level : {base + "/fresh", base + "/fresh/run", files}) {
    ASSERT_TRUE(fs::is_directory(level)) << level;
    EXPECT_EQ(fs::status(level).permissions() & fs::perms::all, fs::perms::owner_all | fs::perms::group_read |
                                                                  fs::perms::group_exec)
        << level;
  }
  char root[512];
  ASSERT_EQ(SysFileGetPath("", root, sizeof root), ERR_OK);
  EXPECT_EQ(std::string(root), files);
}

TEST_F(ApplicationTest, TaskAndSystemTaskWalksNameEveryTaskOnce) {
  start(Mode::Step);
  APPLICATION* app = downloadToy();
  RTS_RESULT r;
  ASSERT_EQ(IecTaskGetNumOfTasks(app, &r), 3);
  std::vector<std::string> names;
  // The walk ends with the invalid handle, and the last call leaves its reason in r, which is
  // checked after the loop.
  for (RTS_HANDLE t = IecTaskGetFirst2(app, &r); t != RTS_INVALID_HANDLE; t = IecTaskGetNext2(app, t, &r))
    names.push_back(IecTaskGetDesc(t)->pInfo->pszName);
  EXPECT_EQ(r, ERR_END_OF_OBJECT);
  EXPECT_EQ(names, (std::vector<std::string>{"MainTask", "EventTask", "OtherTask"}));
  std::vector<std::string> sys;
  for (RTS_HANDLE t = SysTaskGetFirst(&r); t != RTS_INVALID_HANDLE; t = SysTaskGetNext(t, &r))
    sys.push_back(static_cast<PlcSysTaskInfo*>(t)->pszName);
  // The walk over the system tasks yields the same three tasks in the same order, so the runtime
  // lists no thread of its own there.
  EXPECT_EQ(sys, names);
  PlcIecTaskDesc* d = IecTaskGetByIndex(app, 0, &r);
  EXPECT_EQ(SchedGetTaskHandleBackend(d->hSchedTask, &r), d->hSchedTask);
  // With three tasks the valid indices are 0 to 2, so 3 is the first one past the end.
  EXPECT_EQ(IecTaskGetByIndex(app, 3, &r), nullptr);
  EXPECT_EQ(r, ERR_OUT_OF_LIMITS);
  EXPECT_EQ(SysTaskGetHandleByOSHandle(0, &r), RTS_INVALID_HANDLE);
}

std::atomic<RTS_RESULT> g_exitFromBody{ERR_OK};
// An external returns nothing to the runtime, so the result of the exit is kept in a global for
// the test to read.
void exitingExternal(void*) { g_exitFromBody = PlcExitAsync(); }

TEST_F(ApplicationTest, ExitFromInsideATaskBodyIsRefusedInsteadOfWaitingForItself) {
  start(Mode::Step);
  // Signature and version given here must equal the ones in the task's body below, or the download
  // is refused.
  ASSERT_EQ(CMRegisterAPI2("toy_exit", reinterpret_cast<RTS_VOID_FCTPTR>(&exitingExternal), 1, 5, 5), ERR_OK);
  std::string json = R"({"name": "X", "areas": [{"name": "m", "size": 8}],
      "tasks": [{"name": "T", "interval": 1000, "body": [{"name": "toy_exit", "signature": 5, "version": 5, "offset": 0, "size": 8}]}]})";
  std::string why;
  ASSERT_EQ(Sim::downloadText(json, "x.app", &why), ERR_OK) << why;
  RTS_RESULT r;
  ASSERT_EQ(AppStartApplication(AppFindApplicationByName("X", &r)), ERR_OK);
  // One tick of 1 ms equals the interval of 1000 us, so the body runs once, inside this call. An
  // exit that waited for the running body to finish would never return.
  ASSERT_EQ(Sim::step(1), ERR_OK);
  EXPECT_EQ(g_exitFromBody.load(), ERR_INVALID_STATE);
  // The refused exit has not begun to shut anything down: the runtime is still in its
  // communication cycle.
  EXPECT_EQ(CMGetCurrentHook(), static_cast<RTS_UI32>(CH_COMM_CYCLE));
}

// Finds its application by name, because it makes no use of the parameter record it is handed.
void stoppingExternal(void*) {
  RTS_RESULT r;
  AppStopApplication(AppFindApplicationByName("S", &r), 0xFFFFFFFE, 4);
}

TEST_F(ApplicationTest, BodyThatStopsItsOwnApplicationDoesNotWaitForItself) {
  start(Mode::Step);
  ASSERT_EQ(CMRegisterAPI2("toy_stop", reinterpret_cast<RTS_VOID_FCTPTR>(&stoppingExternal), 1, 6, 6), ERR_OK);
  std::string json = R"({"name": "S", "areas": [{"name": "m", "size": 8}],
      "tasks": [{"name": "T", "interval": 1000, "body": [{"name": "toy_stop", "signature": 6, "version": 6, "offset": 0, "size": 8}]}]})";
  std::string why;
  ASSERT_EQ(Sim::downloadText(json, "s.app", &why), ERR_OK) << why;
  RTS_RESULT r;
  APPLICATION* app = AppFindApplicationByName("S", &r);
  ASSERT_EQ(AppStartApplication(app), ERR_OK);
  // Three ticks would give three cycles at this interval. The body stops the application in the
  // first one, which still counts as a cycle, so the number stays at 1.
  ASSERT_EQ(Sim::step(3), ERR_OK);
  EXPECT_EQ(Sim::taskCycles("S", "T"), 1u);
  EXPECT_EQ(AppGetState(app, &r), AS_STOP);
}

std::atomic<int> g_priorityEvents{0};
std::atomic<RTS_UI32> g_seenPriority{0};
// Answers for MainTask alone; for other tasks the parameter stays as it came. The mapped priority
// and the result are written into the event's parameter, where the runtime picks them up. The
// counter is raised last, so a test that sees it change also sees the stored priority.
void reportPriority(EventParam* p) {
  auto* task = static_cast<EVTPARAM_SysTask*>(p->pParameter);
  if (p->usParamId != 2 || task == nullptr || task->pInfo == nullptr) return;
  if (std::string(task->pInfo->pszName) != "MainTask") return;
  g_seenPriority = task->ulPriority;
  task->ulMappedPriority = 21;
  task->result = ERR_OK;
  g_priorityEvents.fetch_add(1);
}

TEST_F(ApplicationTest, TaskThreadRaisesTaskGetPriorityAndKeepsWhatTheHandlerReports) {
  start(Mode::RealTime);
  RTS_RESULT r;
  RTS_HANDLE h = EventOpen(EVT_TaskGetPriority, PLC_CMPID_SYSTASK, &r);
  // Registered before the download, because the task thread raises the event without the
  // application ever being started.
  ASSERT_EQ(EventRegisterCallbackFunction(h, reportPriority, 0), ERR_OK);
  g_priorityEvents = 0;
  downloadToy();
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (g_priorityEvents.load() == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(g_priorityEvents.load(), 1);
  EXPECT_EQ(g_seenPriority.load(), 1001u);  // IEC priority 1
  // The exit ends the task threads, so their records are complete when they are read below.
  ASSERT_EQ(PlcExitAsync(), ERR_OK);
  bool found = false;
  for (auto& t : Sim::taskThreads())
    if (t.name == "MainTask" && t.reportedPriority == 21 && t.reportedResult == ERR_OK) found = true;
  EXPECT_TRUE(found);
  EventClose(h);
}

}  // namespace
}  // namespace plcrt::testing
