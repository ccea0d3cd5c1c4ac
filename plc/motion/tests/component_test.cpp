// The component in the PLC runtime stand-in: its externals bound by name,
// signature and version, a task body calling ml_axsposabs, and the
// reactions to application events.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../src/impl/motion/ml_functions.h"
#include "externals_table.h"
#include "fake_kernel.h"
#include "plc/cmp/motion/event_manager.h"
#include "plc/cmp/motion/plc_motion.h"
#include "plc/runtime/plc_app.h"
#include "plcrt/sim.h"
#include "testing/build_path.h"
#include "testing/temp_folder.h"
#include "trace_sink.h"

// Runs the motion component inside the simulated PLC runtime and checks its entry function, its
// registered externals, a downloaded application whose task calls ml_axsposabs, and its reactions
// to application events. SetUp starts the runtime in a temporary folder, loads and initialises the
// component, then installs a FakeKernel that records what reaches the kernel. An application
// becomes known through motiongiveapptoruntime; a stop, reset or exception event for it then turns
// into an error-level request and a diagnosis on the motion system's object. EventManager's forced
// flag outlives a test, so the test that sets it has to run last.
extern "C" RTS_RESULT ComponentEntry(PlcComponentEntry* pEntry);

namespace plc::cmp::motion {
// The list of motion applications and the forced flag as the events see them.
struct EventManagerTestAccess {
  // Returns a copy made under the manager's lock, so a test can compare the list after the lock is
  // released.
  static std::vector<std::string> motionApps(const EventManager& m) {
    std::lock_guard lock(m.m_appsMutex);
    return m.m_appsWithMotion;
  }
  static bool forced(const EventManager& m) { return m.m_forceEventReaction.load(); }
};
}  // namespace plc::cmp::motion

namespace plc::cmp::motion::test {
namespace {

using plcrt::Sim;

class MotionComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the XXXXXX in the buffer it is given, so the pattern has
    // to be a modifiable string; base takes the result afterwards.
    std::string tmpl = testing_support::tempPattern("plc_motion_test_XXXXXX");
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    base = tmpl;
    Sim::reset();
    Sim::setMode(plcrt::Mode::Step);
    Sim::setFileRoot(base);
    std::ofstream(base + "/plc.cfg") << "";
    ASSERT_EQ(Sim::start(base + "/plc.cfg"), ERR_OK);
    // Starts as a failure, so a load that leaves r unwritten does not pass for a success.
    RTS_RESULT r = ERR_FAILED;
    component = CMLoadComponent3("TARN_Motion", testing_support::buildPath(PLC_MOTION_LIBRARY), 0, &r);
    ASSERT_EQ(r, ERR_OK) << Sim::lastLoadError();
    ASSERT_EQ(CMInitComponent(component), ERR_OK);
    kernel = std::make_unique<FakeKernel>();
    kernel->install();
  }
  void TearDown() override {
    // TearDown also runs when an ASSERT ended SetUp early. The fake kernel may then be null, which
    // reset accepts, and the exit call is made only when the runtime reports a current hook.
    kernel.reset();
    if (CMGetCurrentHook() != 0) PlcExitAsync();
    Sim::reset();
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // fail the test.
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
  }
  const plcrt::ApiInfo* api(const std::string& name) {
    // The returned pointer leads into this member, which the next call of api replaces. Use a
    // result before asking for another name; do not keep two of them.
    apis = Sim::apis();
    for (const auto& a : apis)
      if (a.name == name) return &a;
    return nullptr;
  }
  void raise(RTS_UI32 eventId, RTS_UI32 provider, RTS_UI16 paramId, APPLICATION* app) {
    // The event block is a local, so handlers must be finished with it when Sim::raise returns.
    // The tests rely on the same thing when they read the outcome straight after raise.
    EVTPARAM_CmpApp p{app};
    Sim::raise(eventId, provider, paramId, 1, &p);
  }
  std::string base;
  RTS_HANDLE component = RTS_INVALID_HANDLE;
  std::unique_ptr<FakeKernel> kernel;
  std::vector<plcrt::ApiInfo> apis;
};

TEST_F(MotionComponentTest, ExternalsAreRegisteredByNameSignatureAndVersion) {
  struct Row {
    const char* name;
    RTS_UI32 signature;
    RTS_UI32 version;
  };
  // The library's own checksums; the seven older functions are bound under
  // their own version.
  const Row rows[] = {{"motiongiveapptoruntime", 0x9388003Au, 0x03060100u},
                      {"ml_axsposabs", 0xE068636Eu, 0x03060100u},
                      {"ml_kinmovelinabs", 0xBCFAAA57u, 0x03060100u},
                      {"ml_reqstate", 0x67631BCFu, 0x00010000u},
                      {"ml_readstate", 0x0D33D40Cu, 0x00010000u},
                      {"ml_createkinematic", 0xAAC02A1Au, 0x00010000u},
                      {"ml_createaxis", 0x3E673FD8u, 0x00010000u},
                      {"ml_cfgkinaxs", 0xD97F2D44u, 0x00010000u},
                      {"ml_axisactposrt", 0x17EDA8CAu, 0x00010000u},
                      {"ml_axisactpos", 0x7BB2FFE4u, 0x00010000u}};
  for (const Row& row : rows) {
    const plcrt::ApiInfo* a = api(row.name);
    ASSERT_NE(a, nullptr) << row.name;
    EXPECT_EQ(a->signature, row.signature) << row.name;
    EXPECT_EQ(a->version, row.version) << row.name;
    EXPECT_EQ(a->flag, 1) << row.name;
    EXPECT_EQ(a->cmpId, CMPID_TARN_MOTION) << row.name;
  }
  std::vector<std::string> names;
  // The table ends at an entry whose function is null. Going through it here also finds an
  // external that is listed but was not registered with the runtime.
  for (const PlcApiEntry* e = externalsTable(); e->pfFunction != nullptr; ++e) {
    names.emplace_back(e->pszName);
    EXPECT_NE(api(e->pszName), nullptr) << e->pszName;
    // Every function before the older seven is bound under the library's version.
    if (names.size() <= 157) {
      EXPECT_EQ(e->version, 0x03060100u) << e->pszName;
    }
  }
  // Fatal on purpose of the lines below: they index up to 156 and take iterators from 157 on,
  // which a shorter table would not allow. 157 entries under the library's version plus the older
  // 7 make 164.
  ASSERT_EQ(names.size(), 164u);
  EXPECT_EQ(names[0], "motiongiveapptoruntime");
  EXPECT_EQ(names[1], "ml_waitprepare");
  EXPECT_EQ(names[156], "ml_axsabort");
  const std::vector<std::string> olderInOrder(names.begin() + 157, names.end());
  EXPECT_EQ(olderInOrder, (std::vector<std::string>{"ml_reqstate", "ml_readstate", "ml_createkinematic", "ml_createaxis",
                                                    "ml_cfgkinaxs", "ml_axisactposrt", "ml_axisactpos"}));
  bool logged = false;
  for (const auto& l : Sim::logRecord()) logged = logged || (l.cmpId == CMPID_TARN_MOTION && l.text == "CH_INIT_FINISHED");
  EXPECT_TRUE(logged);
}

// A runtime that hands no record, or no way to look functions up, gets an
// answer; nothing is written or called through null.
TEST(MotionComponentEntry, ANullEntryRecordAndAMissingGetApiAreAnsweredNotCalled) {
  EXPECT_EQ(ComponentEntry(nullptr), ERR_OK);
  // A record with null services is still accepted and filled in. The failure shows later, when
  // import and export answer that they are not initialised instead of calling a null pointer.
  PlcComponentEntry bare{};
  ASSERT_EQ(ComponentEntry(&bare), ERR_OK);
  EXPECT_EQ(bare.cmpId, CMPID_TARN_MOTION);
  ASSERT_NE(bare.pfImportFunctions, nullptr);
  ASSERT_NE(bare.pfExportFunctions, nullptr);
  EXPECT_EQ(bare.pfImportFunctions(), ERR_NOTINITIALIZED);
  EXPECT_EQ(bare.pfExportFunctions(), ERR_NOTINITIALIZED);
  // Entered again with the runtime's services, as the runtime enters it.
  PlcComponentEntry entry{};
  entry.pfCMRegisterAPI = &::CMRegisterAPI;
  entry.pfCMGetAPI = &::CMGetAPI;
  entry.pfCMCallHook = &::CMCallHook;
  entry.pfCMRegisterClass = &::CMRegisterClass;
  entry.pfCMCreateInstance = &::CMCreateInstance;
  entry.pfCMRegisterAPI2 = &::CMRegisterAPI2;
  entry.pfCMGetAPI2 = &::CMGetAPI2;
  EXPECT_EQ(ComponentEntry(&entry), ERR_OK);
}

TEST_F(MotionComponentTest, ATaskBodyCallsTheAxisCommandThroughTheRuntime) {
  std::string why;
  // The document has decimal numbers: 3764937582 is 0xE068636E and 50725120 is 0x03060100, the
  // pair the first test expects for ml_axsposabs. The body entry's offset 0 and size 16 make the
  // first 16 bytes of the area the call block, and the record follows at 16 with 160 bytes, within
  // the 256.
  ASSERT_EQ(Sim::downloadText(R"({"name": "MotionApp",
    "areas": [{"name": "memory", "segment": 16, "size": 256}],
    "types": [{"name": "REC", "class": "array", "element": "BYTE", "ranges": [[0, 159]]}],
    "symbols": [{"path": "GVL.call", "type": "LWORD", "offset": 0},
                {"path": "GVL.rec", "type": "REC", "offset": 16}],
    "tasks": [{"name": "Main", "kind": "cyclic", "interval": 1000,
               "body": [{"name": "ml_axsposabs", "signature": 3764937582, "version": 50725120,
                         "offset": 0, "size": 16}]}]})",
                              "motion.app", &why),
            ERR_OK)
      << why;
  void* rec = nullptr;
  size_t size = 0;
  ASSERT_EQ(Sim::variableAddress("MotionApp.GVL.rec", &rec, &size), ERR_OK);
  auto* bytes = static_cast<uint8_t*>(rec);
  std::strcpy(reinterpret_cast<char*>(bytes), "X1");
  std::strcpy(reinterpret_cast<char*>(bytes + 16), "MainTask");
  // Five doubles from offset 96 end at 136, which is where the command id is read back below; the
  // error flag follows it at 144.
  const double position = 0.25, limits[5] = {1, 1, 1, 0, 0};
  std::memcpy(bytes + 80, &position, 8);
  std::memcpy(bytes + 96, limits, sizeof limits);
  // The task passes the record by address, as the LWORD at the start of the call block. It must be
  // written before the application starts, since the first step already runs the body.
  const uint64_t address = reinterpret_cast<uint64_t>(rec);
  ASSERT_EQ(Sim::writeVariable("MotionApp.GVL.call", &address, 8), ERR_OK);
  RTS_RESULT r = ERR_OK;
  ASSERT_EQ(AppStartApplication(AppFindApplicationByName("MotionApp", &r)), ERR_OK);
  ASSERT_EQ(Sim::step(1), ERR_OK);
  // Must hold before last() is used, and shows that one step runs the task body once.
  ASSERT_EQ(kernel->callCount(), 1u);
  EXPECT_EQ(kernel->last().source, "MainTask");
  EXPECT_EQ(kernel->last().value, 0.25);
  uint64_t id = 0;
  std::memcpy(&id, bytes + 136, 8);
  EXPECT_EQ(id, 41u);
  EXPECT_EQ(bytes[144], 0);
}

// The runtime's record holds the application's name at byte 116.
APPLICATION app(const char* name) {
  APPLICATION a{};
  // Cuts a longer name to PLC_MAX_NAME characters and ends it, so the name stays within its field.
  std::snprintf(reinterpret_cast<char*>(&a) + 116, PLC_MAX_NAME + 1, "%s", name);
  return a;
}

// What a log reader sees of the event reactions that do not force one:
// refused event records, the list of motion applications and the events
// it lets through.
TEST_F(MotionComponentTest, EventRefusalsAndTheMotionApplicationListAreTraced) {
  // Before the forced reaction, which stays set for the process, is set below.
  ASSERT_FALSE(EventManagerTestAccess::forced(*EventManager::getInstance()));
  struct Sink : ITraceSink {
    // A line is stored as code, file and text, for instance the error code followed by "
    // event_manager: appData is nullptr". count compares whole lines, so expectations are built
    // with the same prefix.
    void logRealTime(uint32_t code, const char*, const char* file, const char*, int, const char* text) override {
      std::lock_guard lock(mutex);
      lines.push_back(std::to_string(code) + " " + file + ": " + text);
    }
    size_t count(const std::string& line) {
      std::lock_guard lock(mutex);
      size_t n = 0;
      for (const auto& l : lines) n += l == line ? 1 : 0;
      return n;
    }
    std::mutex mutex;
    std::vector<std::string> lines;
  } sink;
  (void)kernel->dia("");  // the motion system's diagnosis object
  auto& on = DebugTrace::getEnableStates();
  // These switches are shared by the process. They are saved here and put back at the end, so this
  // test does not change what later ones trace.
  const bool was[3] = {on.messages.load(), on.warnings.load(), on.errors.load()};
  on.messages = on.warnings = on.errors = true;
  attachTraceSink(&sink);
  const std::string err = std::to_string(TRACE_ERROR) + " event_manager: ";
  const std::string msg = std::to_string(TRACE_MESSAGE) + " event_manager: ";

  // The trace of this null event is counted further down, after the other refusals, which also
  // shows that none of them is reported with the same text.
  EventManager::eventCallbackFunctions(nullptr);
  EventParam other{EVT_PrepareStop, 5, 2, 1, nullptr};
  EventManager::eventCallbackFunctions(&other);
  struct Kind {
    RTS_UI16 paramId;
    const char* text;
  };
  // The event id stays EVT_PrepareStop for the three kinds; the parameter id alone decides which
  // block is expected and which text is traced when it is null.
  for (const Kind& k : {Kind{2, "cmpAppStop is nullptr"}, Kind{8, "cmpAppException is nullptr"},
                        Kind{1, "cmpAppReset is nullptr"}}) {
    EventParam p{EVT_PrepareStop, 2, k.paramId, 1, nullptr};
    EventManager::eventCallbackFunctions(&p);
    EXPECT_EQ(sink.count(err + k.text), 1u) << k.text;
  }
  EVTPARAM_CmpApp noApp{nullptr};
  EventParam withoutApp{EVT_PrepareStop, 2, 2, 1, &noApp};
  EventManager::eventCallbackFunctions(&withoutApp);
  EXPECT_EQ(sink.count(err + "pEventParam is nullptr"), 1u);
  EXPECT_EQ(sink.count(err + "Unknown event provider: 5"), 1u);
  EXPECT_EQ(sink.count(err + "appData is nullptr"), 1u);

  APPLICATION traced = app("MotionApp");
  alignas(8) uint8_t call[16] = {};
  APPLICATION* p = &traced;
  std::memcpy(call, &p, 8);
  // Registered twice in a row, the application is traced as added once: a name already in the list
  // is not added again.
  motiongiveapptoruntime(call);
  motiongiveapptoruntime(call);
  EXPECT_EQ(sink.count(msg + "Added this app to the list of motion-apps: MotionApp"), 1u);
  EVTPARAM_CmpApp block{&traced};
  // 0x00012345 is 74565 in decimal, the number in the trace. The application is recognised first
  // and the event judged afterwards, so both lines appear while no error level is requested.
  EventParam unknownEvent{0x00012345u, 2, 2, 1, &block};
  EventManager::eventCallbackFunctions(&unknownEvent);
  EXPECT_EQ(sink.count(msg + "App with motion will react on the event: MotionApp"), 1u);
  EXPECT_EQ(sink.count(err + "unhandled plc event: 74565"), 1u);
  EXPECT_TRUE(kernel->errorLevelRequests().empty()) << "an unknown event sets no error level";
  // The sink is a local of this test and has to be detached before it goes out of scope.
  detachTraceSink();
  on.messages = was[0];
  on.warnings = was[1];
  on.errors = was[2];
}

// The order matters within one process: the forced reaction, once set,
// stays for the process's life; it comes last.
TEST_F(MotionComponentTest, ApplicationEventsSetTheErrorLevelOfMotionApplicationsOnly) {
  APPLICATION motionApp = app("MotionApp");
  APPLICATION otherApp = app("OtherApp");
  alignas(8) uint8_t call[16] = {};
  APPLICATION* p = &motionApp;
  std::memcpy(call, &p, 8);
  motiongiveapptoruntime(call);
  EXPECT_EQ(call[8], 1);
  motiongiveapptoruntime(call);
  EXPECT_EQ(EventManagerTestAccess::motionApps(*EventManager::getInstance()), std::vector<std::string>{"MotionApp"});

  ::motion::core::dia::Dia& sysDia = kernel->dia("");
  struct Case {
    const char* what;
    RTS_UI32 eventId;
    RTS_UI32 provider;
    RTS_UI16 paramId;
    APPLICATION* app;
    uint32_t detailed;  // 0: no reaction
  };
  // The first three pair an event with its own parameter id and differ in the last digit of the
  // detailed code. The others change one thing about the stop event and must leave both the
  // requests and the diagnosis alone.
  const Case cases[] = {
      {"stop", EVT_PrepareStop, 2, 2, &motionApp, 0x0C570300u},
      {"reset", EVT_PrepareReset, 2, 1, &motionApp, 0x0C570301u},
      {"exception", EVT_AppException, 2, 8, &motionApp, 0x0C570302u},
      {"an application without motion", EVT_PrepareStop, 2, 2, &otherApp, 0},
      {"another provider", EVT_PrepareStop, 5, 2, &motionApp, 0},
      {"an unknown parameter id", EVT_PrepareStop, 2, 3, &motionApp, 0},
      {"no application", EVT_PrepareStop, 2, 2, nullptr, 0},
  };
  for (const Case& c : cases) {
    // Codes stay on the system's object and requests pile up in the fake, so a case clears the one
    // and compares the other with the count taken before it.
    sysDia.clear();
    const size_t before = kernel->errorLevelRequests().size();
    raise(c.eventId, c.provider, c.paramId, c.app);
    const auto requests = kernel->errorLevelRequests();
    if (c.detailed == 0) {
      EXPECT_EQ(requests.size(), before) << c.what;
      EXPECT_EQ(sysDia.getMainDiagCode(), 0u) << c.what;
      continue;
    }
    ASSERT_EQ(requests.size(), before + 1) << c.what;
    EXPECT_EQ(requests.back(), std::make_pair(0, 1)) << c.what << ": every object, level LIGHT";
    EXPECT_EQ(sysDia.getMainDiagCode(), 0x090F6010u) << c.what;
    EXPECT_EQ(sysDia.getDetailedDiagCode(), c.detailed) << c.what;
  }
  // The kernel changed nothing: no diagnosis.
  sysDia.clear();
  kernel->errorLevelResult = 0x00100001u;
  raise(EVT_PrepareStop, 2, 2, &motionApp);
  EXPECT_EQ(sysDia.getMainDiagCode(), 0u);
  kernel->errorLevelResult = 0x00100000u;
  // Without the kernel's tables the reaction is skipped.
  Frame::getInstance()->setSysIF(nullptr);
  const size_t before = kernel->errorLevelRequests().size();
  raise(EVT_PrepareStop, 2, 2, &motionApp);
  EXPECT_EQ(kernel->errorLevelRequests().size(), before);
  // The tables are needed again: the forced reaction below has to reach the kernel.
  Frame::getInstance()->setSysIF(&kernel->sys);

  // An application that cannot name itself: every event reacts from now on.
  alignas(8) uint8_t none[16] = {};
  // The call block holds a null application. The result starts as 1, so the 0 expected below must
  // have been written.
  none[8] = 1;
  motiongiveapptoruntime(none);
  EXPECT_EQ(none[8], 0);
  EXPECT_EQ(sysDia.getMainDiagCode(), 0x090F0400u);
  EXPECT_EQ(sysDia.getDetailedDiagCode(), 0x0C570450u);
  EXPECT_TRUE(EventManagerTestAccess::forced(*EventManager::getInstance()));
  // otherApp was ignored in the table above and now gets a reaction. The count in before still
  // fits, because the event raised without tables added no request.
  raise(EVT_PrepareStop, 2, 2, &otherApp);
  EXPECT_EQ(kernel->errorLevelRequests().size(), before + 1);
  EXPECT_EQ(sysDia.getDetailedDiagCode(), 0x0C570300u);
}

}  // namespace
}  // namespace plc::cmp::motion::test
