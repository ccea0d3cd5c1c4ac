// Toy bundles as real shared libraries, laid out per test: the order of
// calls, services appearing after start and vanishing before stop, the
// effect of required and optional services leaving, console texts.

#include <gtest/gtest.h>

#include <algorithm>

#include "fw/bundle_helper.h"
#include "fw_test_support.h"
#include "toy/toy_services.h"
#include "testing/build_path.h"

namespace fw {
namespace {

using dm::ComponentState;
using Log = std::vector<std::string>;

class Trace : public toy::ITrace {
 public:
  int traceId() override { return 11; }
};

class BundleTest : public ::testing::Test {
 protected:
  void SetUp() override { test::clearRecord(); }

  std::string provider(const std::string& extra = "") {
    return test::layoutBundle(m_dir.path(), "provider", testing_support::buildPath(TOY_PROVIDER_LIB),
                              "Bundle-SymbolicName: toy.provider\nBundle-Name: Toy Provider\n" + extra);
  }
  std::string consumer(const std::string& headers = "Bundle-SymbolicName: toy.consumer\nBundle-Name: Toy Consumer\n",
                       const std::string& folder = "consumer") {
    return test::layoutBundle(m_dir.path(), folder, testing_support::buildPath(TOY_CONSUMER_LIB), headers);
  }
  long start(const std::string& root) {
    std::string error;
    const long id = m_framework.startBundle(root, error);
    EXPECT_NE(id, 0) << error;
    m_framework.waitIdle();
    return id;
  }
  ComponentInfo info(const std::string& name) {
    m_framework.waitIdle();
    const auto all = m_framework.components();
    const ComponentInfo* found = test::findComponent(all, name);
    return found != nullptr ? *found : ComponentInfo{};
  }
  Log recorded() {
    m_framework.waitIdle();
    return test::recorded();
  }
  static bool has(const Log& log, const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); }
  static long position(const Log& log, const std::string& line) {
    const auto found = std::find(log.begin(), log.end(), line);
    return found == log.end() ? -1 : found - log.begin();
  }

  test::TempDir m_dir;
  Framework m_framework;
};

TEST_F(BundleTest, ConsumerSeesPathNameServicesInitAndStartInThisOrder) {
  const std::string consumerRoot = consumer();
  start(provider());
  start(consumerRoot);
  EXPECT_EQ(info("toy.consumer").state, ComponentState::started);
  const Log log = recorded();
  const Log expected{"provider.init",
                     "provider.start",
                     "consumer.create",
                     "consumer.activator.init",
                     "consumer.setBundlePath " + std::filesystem::canonical(consumerRoot).string(),
                     "consumer.setBundleName Toy Consumer",
                     "consumer.setGreeter 7",
                     "consumer.addCounter 8",
                     "consumer.addSystemState 3",
                     "consumer.init",
                     "consumer.start"};
  EXPECT_EQ(log, expected);
}

TEST_F(BundleTest, ConsumerStartedFirstWaitsUntilTheProviderHasStarted) {
  start(consumer());
  EXPECT_EQ(info("toy.consumer").state, ComponentState::waitingForRequired);
  EXPECT_EQ(info("toy.consumer").missing,
            (std::vector<std::string>{"toy.greeter", "toy.counter", "toy::ISystemState"}));
  start(provider());
  EXPECT_EQ(info("toy.consumer").state, ComponentState::started);
  const Log log = recorded();
  EXPECT_LT(position(log, "provider.start"), position(log, "consumer.setGreeter 7"));
  EXPECT_LT(position(log, "consumer.addSystemState 3"), position(log, "consumer.init"));
}

TEST_F(BundleTest, ProvidedServicesExistOnlyWhileTheComponentRuns) {
  std::vector<std::pair<bool, std::string>> events;
  std::mutex mutex;
  m_framework.addServiceListener([&](bool registered, const ServiceInfo& service) {
    std::lock_guard lock(mutex);
    events.emplace_back(registered, service.name);
    toy::record(std::string(registered ? "registered " : "unregistered ") + service.name);
  });
  const long providerId = start(provider());
  start(consumer());
  m_framework.stopBundle(providerId);
  const Log log = recorded();
  EXPECT_LT(position(log, "provider.start"), position(log, "registered toy.greeter"));
  EXPECT_LT(position(log, "consumer.start"), position(log, "registered toy.consumer.service"));
  EXPECT_LT(position(log, "unregistered toy.consumer.service"), position(log, "consumer.stop"));
  EXPECT_LT(position(log, "unregistered toy.greeter"), position(log, "provider.stop"));
  EXPECT_LT(position(log, "consumer.stop"), position(log, "provider.stop"));
}

TEST_F(BundleTest, OptionalTraceComesAndGoesWhileTheConsumerRuns) {
  start(provider());
  start(consumer());
  Trace trace;
  test::clearRecord();
  const long id = m_framework.registerInterface<toy::ITrace>(&trace, "toy.trace", "1.0.0");
  m_framework.unregisterService(id);
  EXPECT_EQ(recorded(), (Log{"consumer.addTrace 11", "consumer.removeTrace 11"}));
  EXPECT_EQ(info("toy.consumer").state, ComponentState::started);
}

TEST_F(BundleTest, RequiredServicesGoingStopTheConsumerAndTheirReturnStartsItWithoutInit) {
  const std::string providerRoot = provider();
  const long providerId = start(providerRoot);
  start(consumer());
  test::clearRecord();
  m_framework.stopBundle(providerId);
  EXPECT_EQ(info("toy.consumer").state, ComponentState::initializedAndWaiting);
  Log log = recorded();
  EXPECT_EQ(position(log, "consumer.stop"), 0);
  EXPECT_FALSE(has(log, "consumer.deinit"));
  EXPECT_TRUE(has(log, "consumer.setGreeter null"));
  test::clearRecord();
  start(providerRoot);
  EXPECT_EQ(info("toy.consumer").state, ComponentState::started);
  log = recorded();
  EXPECT_TRUE(has(log, "consumer.start"));
  EXPECT_FALSE(has(log, "consumer.init"));
}

TEST_F(BundleTest, ManifestWithoutBundleNameStillDeclaresTheComponent) {
  testing::internal::CaptureStdout();
  start(consumer("Bundle-SymbolicName: toy.consumer\n"));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Error '0' while getting manifest value 'Bundle-Name'.\n"), std::string::npos) << out;
  EXPECT_TRUE(has(recorded(), "consumer.setBundleName "));
  EXPECT_EQ(info("toy.consumer").state, ComponentState::waitingForRequired);
}

TEST_F(BundleTest, FailingInitAndStartAreRecordedAndTheOtherBundlesStart) {
  start(consumer("Bundle-SymbolicName: failing.init\nToy-Init-Result: 71005\n", "failing-init"));
  start(consumer("Bundle-SymbolicName: failing.start\nToy-Start-Result: 71006\n", "failing-start"));
  start(consumer("Bundle-SymbolicName: throwing.start\nToy-Start-Throws: 1\n", "throwing-start"));
  start(consumer("Bundle-SymbolicName: healthy\n", "healthy"));
  start(provider());
  m_framework.waitIdle();
  std::map<std::string, ComponentInfo> byBundle;
  for (const ComponentInfo& component : m_framework.components()) byBundle[component.bundleSymbolicName] = component;
  EXPECT_EQ(byBundle["failing.init"].state, ComponentState::failed);
  EXPECT_EQ(byBundle["failing.init"].failedStep, "init");
  EXPECT_EQ(byBundle["failing.init"].failureCode, 71005);
  EXPECT_EQ(byBundle["failing.start"].failedStep, "start");
  EXPECT_EQ(byBundle["failing.start"].failureCode, 71006);
  EXPECT_EQ(byBundle["throwing.start"].failureText, "toy start gave up");
  EXPECT_EQ(byBundle["healthy"].state, ComponentState::started);
  EXPECT_EQ(byBundle["toy.provider"].state, ComponentState::started);
  int consumerServices = 0;
  for (const ServiceInfo& service : m_framework.services()) consumerServices += service.name == "toy.consumer.service";
  EXPECT_EQ(consumerServices, 1);
}

TEST_F(BundleTest, StoppingTheFrameworkStopsBundlesInReverseOrderAndDeinitsEveryComponent) {
  {
    Framework framework;
    std::string error;
    ASSERT_NE(framework.startBundle(provider(), error), 0) << error;
    ASSERT_NE(framework.startBundle(consumer(), error), 0) << error;
    framework.waitIdle();
    test::clearRecord();
  }
  const Log log = test::recorded();
  const Log expected{"consumer.activator.deinit", "consumer.stop", "consumer.deinit", "provider.stop",
                     "provider.deinit"};
  Log relevant;
  for (const std::string& line : log) {
    if (line.rfind("consumer.set", 0) != 0 && line.rfind("consumer.add", 0) != 0 &&
        line.rfind("consumer.remove", 0) != 0) {
      relevant.push_back(line);
    }
  }
  EXPECT_EQ(relevant, expected);
}

}  // namespace
}  // namespace fw
