/*
 * These tests drive the launcher's start and stop, its wait for the identity manager, its
 * environment lookup and its external POU functions. LauncherTest uses a bare launcher, while
 * LauncherStartTest adds a scheduler, a system handler and a persistence table over real temporary
 * folders, so that start() runs the PLC runtime. A scripted identity client decides which call
 * gets an answer, and a fake clock turns each pause into a jump in time, so a wait of 60 seconds
 * ends at once. The environment variables, the clock and the scheduler-state manager are shared by
 * the whole process, so the fixtures set or clear what they need and tests compare clock
 * differences.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "launcher.h"
#include "launcher_test_access.h"
#include "plc/runtime/plc_component.h"
#include "plc/system/cmp_cx_sched_state_mgr.h"
#include "test_support.h"
#include "testing/build_path.h"

// The identity wait's clock in this program: a fake one that only its
// pauses advance.
namespace {
std::atomic<uint64_t> identityNowMs{1000};
// Counts calls that asked for a pause; a plain reading of the clock does not count.
std::atomic<int> identityPauses{0};
}  // namespace

// Nothing sleeps here. A call with 0 only reads the time, and a call with 1000 moves it from, say,
// 1000 to 2000 and returns 2000. C linkage gives the function the plain symbol name.
extern "C" uint64_t plc_sysint_identity_clock_ms(uint32_t pauseMs) {
  if (pauseMs > 0) ++identityPauses;
  return identityNowMs += pauseMs;
}

namespace plc::system {
namespace {

namespace fs = std::filesystem;
using test::JournalCapture;
using test::LauncherTestAccess;
using test::TempDir;

// Only getIdmDataBase follows the script and is counted; the other queries answer IDM_OK at once.
class ScriptedIdm : public comm::idm::client::ICommIdmClient2Cm {
 public:
  std::atomic<int> calls{0};
  // With 3, calls 1 and 2 are refused and call 3 and later ones succeed. The count runs on between
  // waits, so a test sets calls back to 0 before it relies on a new script.
  int answerAtCall = 1;  // 0: never
  comm::idm::client::IdmStatus checkPassword(const std::string&, const std::string&) override {
    return comm::idm::client::IDM_OK;
  }
  comm::idm::client::IdmStatus getIdmDataBase(comm::idm::client::IdmDataBase&) override {
    // The number comes from this call's own increment, so calls from different threads cannot see
    // the same one.
    int n = ++calls;
    return answerAtCall != 0 && n >= answerAtCall ? comm::idm::client::IDM_OK
                                                  : static_cast<comm::idm::client::IdmStatus>(1);
  }
  comm::idm::client::IdmStatus getScopePlcAdminUsers(std::vector<comm::idm::client::IdmUser>&) override {
    return comm::idm::client::IDM_OK;
  }
  comm::idm::client::IdmStatus getScopePlcAdminGroups(std::vector<comm::idm::client::IdmGroup>&) override {
    return comm::idm::client::IDM_OK;
  }
  comm::idm::client::IdmStatus getScopeDevAdminUsers(std::vector<comm::idm::client::IdmUser>&) override {
    return comm::idm::client::IDM_OK;
  }
};

class LauncherTest : public ::testing::Test {
 protected:
  // Values inherited from the shell that runs the tests would otherwise let start() get further
  // than a test expects.
  void SetUp() override {
    ::unsetenv("SNAP_COMMON");
    ::unsetenv("SNAP_DATA");
  }
  void TearDown() override {
    ::unsetenv("SNAP_COMMON");
    ::unsetenv("SNAP_DATA");
  }
  TempDir dir;
  JournalCapture journal;
  ScriptedIdm idm;
  Launcher launcher;
};

TEST_F(LauncherTest, WithoutSnapCommonOrSnapDataTheStartFailsAndCreatesNothing) {
  // Each attempt below supplies one more requirement, so start() fails one step later each time:
  // SNAP_COMMON, then SNAP_DATA, then the persistence helper.
  EXPECT_EQ(LauncherTestAccess::START_STOP_FAILED, launcher.start());
  EXPECT_TRUE(journal.contains("Failed to get environment variable: 'SNAP_COMMON'"));
  ::setenv("SNAP_COMMON", "", 1);
  // A variable that is set but empty fails the start just like a missing one.
  EXPECT_EQ(LauncherTestAccess::START_STOP_FAILED, launcher.start());

  std::string common = dir.path() + "/common";
  ::setenv("SNAP_COMMON", common.c_str(), 1);
  EXPECT_EQ(LauncherTestAccess::START_STOP_FAILED, launcher.start());
  EXPECT_TRUE(journal.contains("Failed to get environment variable: 'SNAP_DATA'"));
  // The permanent root is already known after this failed start, though nothing has been created
  // at that path.
  EXPECT_EQ(common + "/plc", launcher.getRootPathPermanent());

  ::setenv("SNAP_DATA", (dir.path() + "/data").c_str(), 1);
  EXPECT_EQ(LauncherTestAccess::START_STOP_FAILED, launcher.start());
  EXPECT_TRUE(journal.contains("Persistence helper not available"));
  EXPECT_FALSE(fs::exists(common + "/plc"));
  EXPECT_FALSE(launcher.active());
}

TEST_F(LauncherTest, IdentityWait) {
  // Without a client there is nothing to ask, so the call returns an error at once instead of
  // waiting.
  EXPECT_EQ(PLC_E_CREATE_INSTANCE, launcher.waitUntilIdentityManagerIsAvailable());
  EXPECT_TRUE(journal.contains("No client for identity manager available"));

  launcher.cppIdmClientSrvAdded(&idm);
  EXPECT_EQ(PLC_S_OK, launcher.waitUntilIdentityManagerIsAvailable());
  EXPECT_EQ(1, idm.calls.load());
  EXPECT_TRUE(journal.contains("identity manager is available, waiting time = 0 seconds"));

  idm.calls = 0;
  idm.answerAtCall = 3;
  identityPauses = 0;
  // The calls fall at 0, 1 and 2 seconds and the third is answered, which makes three calls, two
  // pauses and a reported wait of 2 seconds.
  EXPECT_EQ(PLC_S_OK, launcher.waitUntilIdentityManagerIsAvailable());
  EXPECT_EQ(3, idm.calls.load());
  EXPECT_EQ(2, identityPauses.load()) << "a pause after each unanswered call";
  EXPECT_TRUE(journal.contains("identity manager is available, waiting time = 2 seconds"));

  idm.calls = 0;
  idm.answerAtCall = 0;
  identityPauses = 0;
  const uint64_t begin = identityNowMs;
  EXPECT_EQ(PLC_E_LOCK_TIMEOUT, launcher.waitUntilIdentityManagerIsAvailable());
  // The wait gave up only at its bound: 60 s of 1 s pauses.
  EXPECT_EQ(60000u, identityNowMs - begin);
  EXPECT_EQ(60, identityPauses.load());
  // The last unanswered call is also followed by a pause. That brings the wait to 60000 ms, and it
  // ends without a 61st call.
  EXPECT_EQ(60, idm.calls.load());
  EXPECT_TRUE(journal.contains("identity manager is not available, waiting time = 60 seconds"));
}

TEST_F(LauncherTest, EnvironmentVariables) {
  // A failed lookup empties the output, so a caller cannot go on with an old value.
  std::string value = "stale";
  EXPECT_FALSE(Launcher::getEnvVar("SNAP_DATA", value));
  EXPECT_TRUE(value.empty());
  ::setenv("SNAP_DATA", "/x", 1);
  EXPECT_TRUE(Launcher::getEnvVar("SNAP_DATA", value));
  EXPECT_EQ("/x", value);
}

}  // namespace
}  // namespace plc::system

namespace plc::system {
namespace {

TEST_F(LauncherTest, TheExternalPouTableRefusesANullHandleOrNameAndForwardsToTheRegistry) {
  IExtPou* pou = &launcher;
  // Only the address of this variable is used, as the pointer to register.
  int probe = 0;
  // A null handle or a null name gives 4 in each function tried here, before the valid
  // registration below.
  EXPECT_EQ(4, registerExtPou(nullptr, "Probe", &probe, 1, 1));
  EXPECT_TRUE(journal.contains("Invalid handle (nullptr)"));
  EXPECT_EQ(4, registerExtPou(pou, nullptr, &probe, 1, 1));
  EXPECT_EQ(4, unregisterExtPou(nullptr, "Probe", &probe, 1, 1));
  EXPECT_EQ(4, unregisterAllExtPou(nullptr));
  ASSERT_EQ(0, registerExtPou(pou, "LauncherProbe", &probe, 1, 1));
  // The same name and pointer a second time is refused; the test asks only for a nonzero result.
  EXPECT_NE(0, registerExtPou(pou, "LauncherProbe", &probe, 1, 1));  // a duplicate
  EXPECT_EQ(0, unregisterExtPou(pou, "LauncherProbe", &probe, 1, 1));
  // Succeeds although the test's one entry has already been removed.
  EXPECT_EQ(0, unregisterAllExtPou(pou));
}

}  // namespace
}  // namespace plc::system

namespace plc::system {
namespace {

class LauncherStartTest : public test::PlcRuntimeTest {
 protected:
  void SetUp() override {
    // The base class comes first because it provides the scheduler, the handler, the folder and
    // the journal used below.
    PlcRuntimeTest::SetUp();
    common = dir.path() + "/common";
    data = dir.path() + "/data";
    fs::create_directories(common);
    fs::create_directories(data);
    // The trailing slash matters, because tests append relative paths directly to this string.
    active = dir.path() + "/solutions/activeConfiguration/";
    fs::create_directories(active);
    ::setenv("SNAP_COMMON", common.c_str(), 1);
    ::setenv("SNAP_DATA", data.c_str(), 1);
    table.handle = this;
    // The root is read at the time of the call, so a test can still change `active` after SetUp.
    table.PST_getRootPath = [](PST_HANDLE h, std::string* out) -> DLR_RESULT {
      *out = static_cast<LauncherStartTest*>(h)->active;
      return DL_OK;
    };
    using test::requestPath;
    using comm::datalayer::Variant;
    table.PST_fileExists2 = [](PST_HANDLE, const Variant* r, const std::string* p) {
      return fs::exists(requestPath(r, p));
    };
    table.PST_loadFile2 = [](PST_HANDLE, const Variant* r, const std::string* dst,
                             const std::string* src) -> DLR_RESULT {
      // copy_file does not create folders, and the runtime's data folder may not exist yet.
      fs::create_directories(fs::path(*dst).parent_path());
      return fs::copy_file(requestPath(r, src), *dst, fs::copy_options::overwrite_existing) ? DL_OK : DL_FAILED;
    };
    table.PST_deleteFile2 = [](PST_HANDLE, const Variant* r, const std::string* p) -> DLR_RESULT {
      // fs::remove returns false when there was nothing to delete, and that is reported as
      // DL_FAILED.
      return fs::remove(requestPath(r, p)) ? DL_OK : DL_FAILED;
    };
    // The manager is a single instance for the process, so each test points it at its own
    // scheduler and handler.
    auto* manager = CmpCxSchedStateMgr::getInstance();
    manager->setSchedulerService(scheduler.get());
    manager->setSystemStateService(handler.get());
    // The placement is registered before any start. If the scheduler refuses it, the ASSERT ends
    // SetUp before the launcher exists.
    platform::sched::CallablePlacement placement;
    placement.name = "PlcNotifySchedState";
    placement.factory = "plc-sched-state";
    placement.task = {"PlcState", "high", "cyclic/ms/1"};
    ASSERT_EQ(scheduler->addPlacements({placement}), common::scheduler::SCHED_S_OK);
    launcher = std::make_unique<Launcher>();
    launcher->setBundlePath(testing_support::buildPath(PLC_SYSINT_BUNDLE_SOURCE_ROOT));
    launcher->cPersistenceHlpServiceAdded(&table);
    launcher->cppIdmClientSrvAdded(&idm);
    launcher->cpuCoreInterfaceAdded(handler.get());
    LauncherTestAccess::setNetworkInterfaces({"eth0"});
  }
  void TearDown() override {
    // The launcher is null when SetUp stopped early, and a test may end with the runtime still
    // running.
    if (launcher && launcher->active()) {
      EXPECT_EQ(0, launcher->stop());
    }
    // The launcher goes before the base class tears down, because it was given a raw pointer to
    // the handler.
    launcher.reset();
    ::unsetenv("SNAP_COMMON");
    ::unsetenv("SNAP_DATA");
    PlcRuntimeTest::TearDown();
  }
  // Gives the position of the first message that contains the text, or SIZE_MAX, which is greater
  // than any real position, when there is none.
  size_t firstIndexOf(const std::string& text) {
    auto messages = journal.messages();
    for (size_t i = 0; i < messages.size(); ++i)
      if (messages[i].find(text) != std::string::npos) return i;
    return SIZE_MAX;
  }

  std::string common, data, active;
  PersistenceHelperItf table{};
  ScriptedIdm idm;
  std::unique_ptr<Launcher> launcher;
};

TEST_F(LauncherStartTest, StartPreparesTheFilesHandsOnTheRestoreRequestAndRunsThePlc) {
  // The marker lies beside the activeConfiguration folder, not inside it.
  std::string marker = dir.path() + "/solutions/plc.restore.marker";
  std::ofstream(marker) << "";
  ASSERT_EQ(0, launcher->start());
  EXPECT_TRUE(launcher->active());
  const std::string cfg = common + "/plc/misc/plc_sysint.cfg";
  EXPECT_EQ(cfg, LauncherTestAccess::activePlcCfgFile(*launcher));
  EXPECT_TRUE(fs::is_directory(data + "/plc"));
  EXPECT_TRUE(fs::is_directory(active + "plc/run/linux-gcc-aarch64/data"));
  EXPECT_FALSE(fs::exists(marker));
  // Handed on into the runtime's file folder, where the runtime takes it
  // before its tasks start.
  EXPECT_FALSE(fs::exists(active + "plc/run/linux-gcc-aarch64/data/plc.restore.marker"));
  // Fragments of messages in the order they must first appear. The marker is found before the
  // runtime starts, and the retain-data request and the deletion are logged after that.
  const char* order[] = {"Set permanent root path to '", "Set revision root path to '",
                         "Start waiting for identity manager", "identity manager is available, waiting time = 0 seconds",
                         "Prepare PLC environment...", "marker file found: '", "Start PLC environment...",
                         "Request from Backup & Restore functionality: Restoring retain data on reboot",
                         "Successfully deleted marker file"};
  size_t last = 0;
  for (const char* step : order) {
    size_t at = firstIndexOf(step);
    ASSERT_NE(SIZE_MAX, at) << step;
    // Equal positions are allowed, so one message may contain two neighbouring fragments.
    EXPECT_GE(at, last) << step;
    last = at;
  }
  EXPECT_EQ(0, launcher->stop());
  EXPECT_FALSE(launcher->active());
}

// The component's start waits for the identity manager, up to the bound,
// and starts the PLC runtime after the wait, answered or not; without an
// identity-manager client it does not wait at all.
TEST_F(LauncherStartTest, TheStartWaitsForTheIdentityManagerThenRunsThePlc) {
  struct Case {
    const char* name;
    bool client;
    int answerAtCall;
    int pauses;  // of 1 s each, on the fake clock
    const char* text;
  };
  // The wait in seconds equals the pauses. A timeout and a missing client both still lead to a
  // successful start.
  const Case cases[] = {
      {"answered at once", true, 1, 0, "identity manager is available, waiting time = 0 seconds"},
      {"answered at the third call", true, 3, 2, "identity manager is available, waiting time = 2 seconds"},
      {"never answered", true, 0, 60, "identity manager is not available, waiting time = 60 seconds"},
      {"no client", false, 0, 0, "No client for identity manager available"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one journal, and a text left by an earlier case would satisfy the checks of
    // a later one.
    journal.clear();
    idm.calls = 0;
    idm.answerAtCall = c.answerAtCall;
    // Passing nullptr takes away the client that SetUp or an earlier case supplied.
    launcher->cppIdmClientSrvAdded(c.client ? &idm : nullptr);
    identityPauses = 0;
    const uint64_t begin = identityNowMs;
    ASSERT_EQ(0, launcher->start());
    // The start waited out the pauses: up to the bound of 60 s at most.
    EXPECT_EQ(c.pauses, identityPauses.load());
    EXPECT_EQ(static_cast<uint64_t>(c.pauses) * 1000u, identityNowMs - begin);
    // When the start returns, the wait is over and the runtime runs.
    EXPECT_TRUE(launcher->active());
    EXPECT_TRUE(journal.contains(c.text));
    EXPECT_LT(firstIndexOf(c.text), firstIndexOf("Start PLC environment..."));
    // Each case stops the runtime, so the next start() begins from a stopped launcher.
    EXPECT_EQ(0, launcher->stop());
    EXPECT_FALSE(launcher->active());
  }
}

// Every start waits again: a stop shuts the runtime down, and the next
// start, answered at once this time, runs it again.
TEST_F(LauncherStartTest, EveryStartWaitsAgainAndAStopShutsDownTheRuntime) {
  // The first start runs into the bound, so the second has to show its own, different waiting
  // time.
  idm.answerAtCall = 0;
  ASSERT_EQ(0, launcher->start());
  EXPECT_TRUE(journal.contains("identity manager is not available, waiting time = 60 seconds"));
  EXPECT_TRUE(launcher->active());
  EXPECT_EQ(0, launcher->stop());
  EXPECT_FALSE(launcher->active());

  journal.clear();
  idm.answerAtCall = 1;
  idm.calls = 0;
  ASSERT_EQ(0, launcher->start());
  EXPECT_TRUE(journal.contains("Start waiting for identity manager"));
  EXPECT_TRUE(journal.contains("identity manager is available, waiting time = 0 seconds"));
  EXPECT_FALSE(journal.contains("Execute PLC failed"));
  EXPECT_TRUE(launcher->active());
  EXPECT_EQ(0, launcher->stop());
}

// A start that fails after the wait runs no PLC runtime (and so the
// framework offers none of its services).
TEST_F(LauncherStartTest, AStartThatCannotPrepareThePlcRunsNoRuntime) {
  // Nothing exists at this path, so the start fails while preparing the files. The identity client
  // answers its first call and plays no part in the failure.
  launcher->setBundlePath((dir.path() + "/no-bundle").c_str());
  EXPECT_EQ(LauncherTestAccess::START_STOP_FAILED, launcher->start());
  EXPECT_TRUE(journal.contains("Prepare PLC environment failed with status"));
  EXPECT_FALSE(journal.contains("Start PLC environment..."));
  EXPECT_FALSE(launcher->active());
}

TEST_F(LauncherStartTest, ARootWithoutSolutionsOnlyTracesAndThePlcRuns) {
  // Replaces the root from SetUp with one that has no "solutions" folder in its path. The restore
  // check then finds no place to look for a marker, but start() logs this and carries on.
  active = dir.path() + "/other/";
  ASSERT_EQ(0, launcher->start());
  EXPECT_TRUE(journal.contains("Solution directory not found in '" + active + "'"));
  // The runtime is left running here; TearDown stops it and checks the result.
  EXPECT_TRUE(launcher->active());
}

}  // namespace
}  // namespace plc::system
