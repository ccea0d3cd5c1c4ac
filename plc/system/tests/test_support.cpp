/*
 * Runs the PLC system in step mode inside a test process and records what it does. SetUp builds
 * the scheduler first, then the system handler and the recorder that refer to it, then the PLC
 * system; startPlc hands recorder and handler to the singleton state manager before it executes
 * the configuration. A test then drives the cycles through cycleUntil and checks application
 * states or the journal text that JournalCapture gathers as the installed sink. TearDown stops the
 * runtime and clears the manager's pointers before the objects behind them are destroyed.
 */
#include "test_support.h"

#include "plc/system/framework_event_handler.h"

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>
#include <fstream>
#include <thread>

#include "plc/system/cmp_cx_sched_state_mgr.h"
#include "plc/system/datalayer_client.h"
#include "plc/system/sys_od_retain_mgr.h"
#include "plcrt/sim.h"
#include "testing/build_path.h"
#include "testing/temp_folder.h"

namespace plc::system::test {

// The library keeps its instances and the framework's start for the life of
// the process, as the product does: each case runs in a process of its own
// (CTest starts one per case).

namespace {
// Atomic, so a test can move the time while another thread asks for it.
std::atomic<int64_t> g_idmTimeMs{-1};
}  // namespace

void setIdmClock(int64_t ms) { g_idmTimeMs.store(ms); }
int64_t idmClock() { return g_idmTimeMs.load(); }


RecordingScheduler::RecordingScheduler(common::scheduler::IScheduler4& scheduler) : m_scheduler(scheduler) {}

// The factory is stored before the call goes on, so it stays recorded even if the scheduler
// refuses it. The lock covers the map alone and is released before the scheduler runs, so a call
// back into factory() from there cannot deadlock.
common::scheduler::SchedStatus RecordingScheduler::registerCallableFactory(
    const std::shared_ptr<common::scheduler::ICallableFactory>& factory, const std::string& name) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_factories[name] = factory;
  }
  return m_scheduler.registerCallableFactory(factory, name);
}

// The map keeps its entry: factory() still returns an unregistered factory, which the recorder's
// shared pointer holds alive.
common::scheduler::SchedStatus RecordingScheduler::unregisterCallableFactory(
    const std::shared_ptr<common::scheduler::ICallableFactory>& factory, bool purge) {
  return m_scheduler.unregisterCallableFactory(factory, purge);
}

common::scheduler::SchedStatus RecordingScheduler::registerWaitStateComponent(common::scheduler::SchedState state,
                                                                              const std::string& component,
                                                                              uint64_t reserved) {
  return m_scheduler.registerWaitStateComponent(state, component, reserved);
}

common::scheduler::SchedStatus RecordingScheduler::unregisterWaitStateComponent(common::scheduler::SchedState state,
                                                                                const std::string& component) {
  return m_scheduler.unregisterWaitStateComponent(state, component);
}

// Null also results when the recorded factory does not implement ICallableFactory2, as the cast
// then fails.
std::shared_ptr<common::scheduler::ICallableFactory2> RecordingScheduler::factory(const std::string& name) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_factories.find(name);
  return found == m_factories.end() ? nullptr
                                    : std::dynamic_pointer_cast<common::scheduler::ICallableFactory2>(found->second);
}

TempDir::TempDir() {
  std::string pattern = testing_support::tempPattern("plc_sysint_test_XXXXXX");
  const char* made = mkdtemp(pattern.data());
  m_path = made != nullptr ? made : "/tmp";
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

std::string TempDir::write(const std::string& name, const std::string& text) const {
  const std::string path = m_path + "/" + name;
  // The name may hold folders, as in "misc/plc.cfg"; the stream creates the file but not its
  // parents.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// m_previous is the last member declared, so the mutex and both lists exist before the sink can
// receive a record. Nested captures must end in reverse order, since each destructor puts back the
// sink it found.
JournalCapture::JournalCapture() : m_previous(common::log::setJournalSink(this)) {}

JournalCapture::~JournalCapture() { common::log::setJournalSink(m_previous); }

int JournalCapture::send(const common::log::JournalRecord& record) {
  const auto fields = common::log::formatJournalFields(record);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_messages.push_back(fields[0]);
  const std::string file = fields[10];
  const std::string prefix = "CODE_FILE=";
  // "CODE_FILE=a.cpp" is stored as "a.cpp"; a field without the prefix is kept whole. Both lists
  // grow under one lock, so an index names the same record in each, which fileOf relies on.
  m_files.push_back(file.rfind(prefix, 0) == 0 ? file.substr(prefix.size()) : file);
  return 0;
}

std::vector<std::string> JournalCapture::messages() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_messages;
}

bool JournalCapture::contains(const std::string& text) const { return count(text) > 0; }

size_t JournalCapture::count(const std::string& text) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  size_t n = 0;
  for (const auto& message : m_messages)
    if (message.find(text) != std::string::npos) ++n;
  return n;
}

std::string JournalCapture::fileOf(const std::string& text) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (size_t i = 0; i < m_messages.size(); ++i)
    if (m_messages[i].find(text) != std::string::npos) return m_files[i];
  return std::string();
}

void JournalCapture::clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_messages.clear();
  m_files.clear();
}

// The condition is tried once more after the deadline, so even a limit of zero evaluates it once.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return condition();
}

// Name and tasks are pasted in unescaped: the name must not contain quotes, and tasks must itself
// be valid JSON.
std::string appJson(const std::string& name, const std::string& tasks, uint32_t options) {
  return R"({"name": ")" + name + R"(", "options": )" + std::to_string(options) +
         R"(, "events": ["TASK_EXTERNAL_EVENT_03", "TASK_EXTERNAL_EVENT_04", "AFTER_ORDIX_ETHERCAT_MASTER"],
            "areas": [{"name": "memory", "segment": 16, "size": 16}], "tasks": )" +
         tasks + "}";
}

void PlcRuntimeTest::SetUp() {
  plcrt::Sim::reset();
  plcrt::Sim::setMode(plcrt::Mode::Step);
  platform::sched::Options options;
  options.mode = platform::sched::Mode::step;
  options.trace = [](platform::sched::TraceKind, const std::string&) {};
  scheduler = std::make_unique<platform::sched::Scheduler>(options);
  handler = std::make_unique<platform::syshandler::SystemHandler>(*scheduler);
  recorder = std::make_unique<RecordingScheduler>(*scheduler);
  plc = std::make_unique<PlcSystem>();
  // The boot projects wait for the framework's start.
  FrameworkEventHandler().createDlFrameworkEventCallback()(comm::datalayer::framework::FRAMEWORK_EVENT_STARTED, 1);
}

void PlcRuntimeTest::TearDown() {
  stopPlc();
  // The manager is a singleton that outlives the fixture, so it must let go of both services
  // before they are destroyed.
  auto* manager = CmpCxSchedStateMgr::getInstance();
  manager->setSchedulerService(nullptr);
  manager->setSystemStateService(nullptr);
  plc.reset();
  recorder.reset();
  handler.reset();
  scheduler.reset();
  plcrt::Sim::reset();
}

void PlcRuntimeTest::startPlc(bool waitState) {
  auto* manager = CmpCxSchedStateMgr::getInstance();
  manager->setSchedulerService(recorder.get());
  manager->setSystemStateService(handler.get());
  // The placement the bundle ships for the scheduler's configuration.
  std::vector<platform::sched::CallablePlacement> placements;
  std::string error;
  ASSERT_TRUE(platform::sched::readPlacements(std::string(testing_support::buildPath(PLC_SYSINT_RESOURCES)) + "/scheduler/plc_placements.json",
                                              placements, error))
      << error;
  ASSERT_EQ(scheduler->addPlacements(placements), common::scheduler::SCHED_S_OK);
  if (waitState) manager->registerSchedulerWaitState();
  const std::string config = dir.write("misc/plc.cfg", "[CmpApp]\n");
  ASSERT_EQ(plc->execute(config), PLC_S_OK);
  // Set before the wait for the hook, so that TearDown still shuts the runtime down if that wait
  // fails.
  started = true;
  ASSERT_TRUE(eventually([] { return CMGetCurrentHook() == CH_COMM_CYCLE; }));
}

void PlcRuntimeTest::stopPlc() {
  if (!started) return;
  // Cleared first, so a test may stop the PLC itself and TearDown's second call does nothing.
  started = false;
  EXPECT_EQ(plc->shutdown(), PLC_S_OK);
}

void PlcRuntimeTest::download(const std::string& json) {
  std::string why;
  ASSERT_EQ(plcrt::Sim::downloadText(json, "fixture", &why), ERR_OK) << why;
}

// With a limit of 2, done() is asked up to three times around two cycles. The scheduler steps
// before the runtime in each round.
bool PlcRuntimeTest::cycleUntil(const std::function<bool()>& done, int limit) {
  for (int i = 0; i < limit; ++i) {
    if (done()) return true;
    scheduler->step(1);
    plcrt::Sim::step(1);
  }
  return done();
}

// Returns -100 when no application has the name, which keeps a missing application apart from a
// reported state.
int PlcRuntimeTest::appState(const std::string& name) const {
  RTS_RESULT result = ERR_OK;
  APPLICATION* app = AppFindApplicationByName(name.c_str(), &result);
  if (app == nullptr) return -100;
  return AppGetState(app, &result);
}

}  // namespace plc::system::test

// A set time is cut to 32 bits: 4294967297 reads as 1.
extern "C" uint32_t plc_sysint_idm_time_ms() {
  const int64_t ms = plc::system::test::g_idmTimeMs.load();
  return ms < 0 ? static_cast<uint32_t>(SysTimeGetMs()) : static_cast<uint32_t>(ms);
}
