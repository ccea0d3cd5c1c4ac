// The bundle in the component framework stand-in: the component starts
// once its required services are there, offers the manager and system
// services only while it is started, and comes back after a suspend.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "comm/axisprofile/component_interfaces.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/iclient.h"
#include "comm/datalayer/persistence_helper.h"
#include "common/log/diagnosis/i_registration4.h"
#include "common/scheduler/i_scheduler.h"
#include "common/systemhandler/i_system_state2.h"
#include "fake_master.h"
#include "platform/fw/framework.h"
#include "platform/logsvc/log_services.h"
#include "platform/sched/scheduler.h"
#include "platform/syshandler/system_handler.h"
#include "testing/build_path.h"
#include "testing/persistence_folder.h"

namespace axprof_test {
namespace {

// Runs the component bundle inside a real framework object and drives it purely by registering and
// unregistering the services it requires. The fixture builds the providers (data layer system,
// scheduler, system handler, diagnosis) and registers none of them itself, so each test decides
// what is missing and when. Effects are observed from outside: the framework's service list, a
// node read through a data layer client, the scheduler's callables and the captured console. Since
// the component reacts in its own time, positive expectations are polled, while checks that
// nothing was offered first let the framework go idle.
constexpr const char* MANAGER = "com.velorkelvane.comm.axisprofile.manager";
constexpr const char* SYSTEM = "com.velorkelvane.comm.axisprofile.system";

// Returns a pointer into the caller's vector, so that vector must outlive the result and stay
// unmodified. Yields the first entry of that name, or nullptr when there is none.
const fw::ServiceInfo* find(const std::vector<fw::ServiceInfo>& services, const std::string& name) {
  auto it = std::find_if(services.begin(), services.end(), [&](const fw::ServiceInfo& s) { return s.name == name; });
  return it != services.end() ? &*it : nullptr;
}

// Owns the providers behind the raw pointers that the tests hand to the framework; they have to
// stay alive as long as the framework can still reach them.
class BundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    comm::datalayer::DatalayerSystemOptions options = fastOptions();
    // Set before the system is constructed; both are given the same dl folder below the temporary
    // directory.
    testing_support::setPersistenceFolder(dir.path() + "/dl", dir.path() + "/shared");
    system = std::make_unique<comm::datalayer::DatalayerSystem>(dir.path() + "/dl", options);
    system->start(true);
    handler = std::make_unique<platform::syshandler::SystemHandler>(scheduler);
    diagnosis = std::make_unique<platform::logsvc::DiagnosisService>(record, converter);
  }
  void TearDown() override {
    // The framework goes first, because its registrations still point at the handler, the
    // diagnosis service and the system's factory. This also covers a test that left early on a
    // failed ASSERT with its bundle still started.
    framework.reset();
    handler.reset();
    system->stop(false);
  }
  // Both services must match the expectation in the same snapshot: with only one of them present,
  // offered(true) and offered(false) both fail. A fresh list is taken on each poll. offered(false)
  // succeeds at the first poll that finds neither, so it proves a withdrawal, but proves "never
  // started" only after waitIdle().
  bool offered(bool expected) {
    return eventually([&] {
      const auto services = framework->services();
      return (find(services, MANAGER) != nullptr) == expected && (find(services, SYSTEM) != nullptr) == expected;
    });
  }
  // Hands back the registration id, which the suspend test needs to withdraw exactly this service
  // again.
  long registerFactory() {
    return framework->registerInterface<comm::datalayer::IDataLayerFactory>(
        system->factory(), "com.velorkelvane.comm.datalayer.factory", "2.0.0");
  }
  // Registers the remaining required services and drops their ids, so they stay registered while
  // the factory comes and goes.
  void registerOthers() {
    framework->registerTable<PersistenceHelperItf>(system->persistenceHelper()->getCInterface(),
                                                   "com.velorkelvane.comm.datalayer.persistence", "2.0.0");
    framework->registerInterface<common::scheduler::IScheduler2>(&scheduler, "com.velorkelvane.common.scheduler",
                                                                 "1.1.0");
    framework->registerInterface<common::systemhandler::ISystemState2>(handler.get(), "", "3.0.0");
    framework->registerInterface<common::log::diagnosis::IRegistration4>(
        diagnosis.get(), "com.velorkelvane.common.log.diagnosis4", "1.0.0");
  }

  // Declaration order matters: members are destroyed in reverse, so the diagnosis service goes
  // before the converter and record it was built from, and the system before its folder.
  TempDir dir;
  std::unique_ptr<comm::datalayer::DatalayerSystem> system;
  platform::sched::Scheduler scheduler{platform::sched::Options{}};
  std::unique_ptr<platform::syshandler::SystemHandler> handler;
  platform::logsvc::Record record;
  comm::datalayer::FlatbufferJson converter;
  std::unique_ptr<platform::logsvc::DiagnosisService> diagnosis;
  std::unique_ptr<fw::Framework> framework = std::make_unique<fw::Framework>();
};

TEST_F(BundleTest, ServicesOnlyWhileStartedAndBackAfterASuspend) {
  std::string error;
  const long bundle = framework->startBundle(testing_support::buildPath(AXPROF_BUNDLE_ROOT), error);
  ASSERT_GT(bundle, 0) << error;
  // Without this wait the next check could pass merely because the framework had not yet got round
  // to the component.
  framework->waitIdle();
  EXPECT_TRUE(offered(false));  // required services missing
  long factory = registerFactory();
  registerOthers();
  ASSERT_TRUE(offered(true));
  // Kept in a local because the pointers from find() refer into it.
  const auto services = framework->services();
  const fw::ServiceInfo* manager = find(services, MANAGER);
  ASSERT_NE(manager, nullptr);
  // Compares the whole property map, so an additional property fails as well as a wrong one.
  EXPECT_EQ(manager->properties, (fw::dm::Properties{{"meta.info.key.name", MANAGER}, {"meta.info.key.version", "1.1.0"}}));
  EXPECT_EQ(find(services, SYSTEM)->properties.at("meta.info.key.version"), "1.0.0");

  // The client belongs to the test and comes from the system, not from the bundle, so it stays
  // usable across the suspend.
  comm::datalayer::IClient* client = system->factory()->createClient("ipc://");
  ASSERT_TRUE(eventually([&] { return client->isConnected(); }));
  // A failed read or a value without a string becomes "", which never equals the expected state,
  // so polling simply goes on. The null check is needed because std::string must not be built from
  // a null pointer.
  auto state = [&] {
    comm::datalayer::Variant value;
    const auto result = client->readSync("axisprofile/system/opstate/actual", &value, "");
    return result == comm::datalayer::DL_OK && value.getString() != nullptr ? std::string(value.getString()) : "";
  };
  EXPECT_TRUE(eventually([&] { return state() == "Configuration"; }));

  // The suspend strategy: the factory goes, the component stops, the
  // services are withdrawn; the factory comes back and everything with it.
  ASSERT_TRUE(framework->unregisterService(factory));
  EXPECT_TRUE(offered(false));
  factory = registerFactory();
  ASSERT_TRUE(offered(true));
  EXPECT_TRUE(eventually([&] { return state() == "Configuration"; }));

  // All required services are still registered here, so the withdrawal can only come from stopping
  // the bundle.
  ASSERT_TRUE(framework->stopBundle(bundle));
  EXPECT_TRUE(offered(false));
  delete client;
}

// The system-state dependency is declared without a name: only a service
// under the interface's type name, in its version range, satisfies it.
// The console shows the activator's and the component's announcements.
TEST_F(BundleTest, SystemStateByItsTypeNameAndTheConsoleAnnouncements) {
  ::testing::internal::CaptureStdout();
  std::string error;
  const long bundle = framework->startBundle(testing_support::buildPath(AXPROF_BUNDLE_ROOT), error);
  ASSERT_GT(bundle, 0) << error;
  registerFactory();
  // Registered one by one instead of through registerOthers(), which would already supply the
  // system state this test varies.
  framework->registerTable<PersistenceHelperItf>(system->persistenceHelper()->getCInterface(),
                                                 "com.velorkelvane.comm.datalayer.persistence", "2.0.0");
  framework->registerInterface<common::scheduler::IScheduler2>(&scheduler, "com.velorkelvane.common.scheduler",
                                                               "1.1.0");
  framework->registerInterface<common::log::diagnosis::IRegistration4>(
      diagnosis.get(), "com.velorkelvane.common.log.diagnosis4", "1.0.0");
  struct Case {
    const char* name;
    const char* version;
    bool satisfies;
  };
  // The satisfying case comes last because its registration is kept. The first fails by its
  // explicit name despite a fitting version, the second by version 4.0.0 despite the default name.
  const Case cases[] = {
      {"com.velorkelvane.common.systemhandler.systemstate2", "3.0.0", false},
      {"", "4.0.0", false},
      {"", "3.0.0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.version);
    const long id = framework->registerInterface<common::systemhandler::ISystemState2>(handler.get(), c.name, c.version);
    ASSERT_GT(id, 0);
    // Gives a wrongly accepted service time to start the component before offered(false) looks.
    framework->waitIdle();
    EXPECT_TRUE(offered(c.satisfies));
    if (!c.satisfies) {
      ASSERT_TRUE(framework->unregisterService(id));
    }
  }
  // Stopped before the capture is read, so that the deinit and stop lines are in the text.
  ASSERT_TRUE(framework->stopBundle(bundle));
  EXPECT_TRUE(offered(false));
  const std::string console = ::testing::internal::GetCapturedStdout();
  std::vector<size_t> at;
  // Positions are collected in list order: at[0] to at[3] are the start-up lines, whose order is
  // compared below; at[4] and at[5] only have to be present.
  for (const char* line : {"Activator::init'...", "comm::axisprofile::AxisProfileBundle::init'...",
                           "Initializing Comm.AxisProfile ", "comm::axisprofile::AxisProfileBundle::start'...",
                           "Activator::deinit'...", "comm::axisprofile::AxisProfileBundle::stop'..."}) {
    at.push_back(console.find(line));
    EXPECT_NE(at.back(), std::string::npos) << line << "\n" << console;
  }
  EXPECT_LT(at[0], at[1]);
  EXPECT_LT(at[1], at[2]);
  EXPECT_LT(at[2], at[3]);
  EXPECT_NE(console.find("call of '"), std::string::npos);
}

// Every callable of the scheduler as "task:name", in cycle order.
std::vector<std::string> callablesAt(const platform::sched::Scheduler& scheduler) {
  std::vector<std::string> out;
  // Keeps the scheduler's task order and the callable order within each task, so comparing two
  // lists checks sequence as well as membership.
  for (const auto& task : scheduler.tasks())
    for (const auto& name : task.callables) out.push_back(task.name + ":" + name);
  return out;
}

TEST_F(BundleTest, CallablesAtTheSchedulerWhileStartedAndTheComponentStopsWhenTheSchedulerGoes) {
  std::string error;
  const long bundle = framework->startBundle(testing_support::buildPath(AXPROF_BUNDLE_ROOT), error);
  ASSERT_GT(bundle, 0) << error;
  registerFactory();
  framework->registerTable<PersistenceHelperItf>(system->persistenceHelper()->getCInterface(),
                                                 "com.velorkelvane.comm.datalayer.persistence", "2.0.0");
  framework->registerInterface<common::systemhandler::ISystemState2>(handler.get(), "", "3.0.0");
  framework->registerInterface<common::log::diagnosis::IRegistration4>(
      diagnosis.get(), "com.velorkelvane.common.log.diagnosis4", "1.0.0");
  framework->waitIdle();
  EXPECT_TRUE(offered(false));  // the scheduler is still missing
  EXPECT_TRUE(callablesAt(scheduler).empty());

  comm::datalayer::IClient* client = system->factory()->createClient("ipc://");
  ASSERT_TRUE(eventually([&] { return client->isConnected(); }));
  // Only the success of the read counts, whatever the value, so it turns false once the node is
  // gone.
  auto answers = [&] {
    comm::datalayer::Variant value;
    return client->readSync("axisprofile/system/opstate/actual", &value, "") == comm::datalayer::DL_OK;
  };

  // The second round shows that the component can register again after a full stop. A callable
  // left over from round 0 would make the list longer than the two expected entries.
  for (int round = 0; round < 2; ++round) {
    const long sched = framework->registerInterface<common::scheduler::IScheduler2>(
        &scheduler, "com.velorkelvane.common.scheduler", "1.1.0");
    ASSERT_TRUE(offered(true)) << round;
    EXPECT_TRUE(eventually(answers)) << round;
    // Both callables in the automation task, adaption before distribution.
    const std::vector<std::string> expected = {"OrdixAutomation:adaption", "OrdixAutomation:distribution"};
    EXPECT_TRUE(eventually([&] { return callablesAt(scheduler) == expected; }))
        << round << ": " << ::testing::PrintToString(callablesAt(scheduler));

    // The scheduler goes: the component stops, its services and nodes go
    // and the scheduler holds none of its callables any more.
    ASSERT_TRUE(framework->unregisterService(sched)) << round;
    EXPECT_TRUE(offered(false)) << round;
    EXPECT_TRUE(eventually([&] { return !answers(); })) << round;
    // Checked once without polling: by the time services and node are gone, the callables must
    // have been removed too.
    EXPECT_TRUE(callablesAt(scheduler).empty()) << round << ": " << ::testing::PrintToString(callablesAt(scheduler));
  }
  // The component is already down for lack of a scheduler; stopping the bundle must succeed from
  // that state as well.
  ASSERT_TRUE(framework->stopBundle(bundle));
  delete client;
}

}  // namespace
}  // namespace axprof_test
