// The dependency manager with components declared in process: matching,
// conversion, best service, strategies, failures, refused declarations and
// the registry under several threads.

#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "fw/bundle_helper.h"
#include "fw_test_support.h"

namespace common::systemhandler {
class ISystemState2;
class ICpuCores;
}  // namespace common::systemhandler
namespace common::scheduler {
class IScheduler3;
}

namespace fwtest {

class IBase {
 public:
  virtual ~IBase() = default;
  virtual int base() = 0;
};
class IMiddle : public IBase {
 public:
  virtual int middle() = 0;
};
class ITop : public IMiddle {
 public:
  virtual int top() = 0;
};
class IOther {
 public:
  virtual ~IOther() = default;
  virtual int other() = 0;
};

class Impl : public ITop {
 public:
  explicit Impl(int value) : m_value(value) {}
  int base() override { return m_value; }
  int middle() override { return m_value + 1; }
  int top() override { return m_value + 2; }

 private:
  int m_value;
};

// The interface chain is not the first base: its pointer differs from the
// object's address.
class Multi : public IOther, public ITop {
 public:
  int other() override { return 100; }
  int base() override { return 41; }
  int middle() override { return 42; }
  int top() override { return 43; }
};

struct Table {
  void* handle;
  int (*value)(void*);
};

}  // namespace fwtest

namespace fw {
namespace {

using dm::ComponentState;
using dm::UpdateStrategy;
using fwtest::IBase;
using fwtest::Impl;
using fwtest::ITop;

// Component object that records its calls; the log is read by the test
// thread after waitIdle.
class Probe {
 public:
  explicit Probe(std::vector<std::string>* log, std::mutex* mutex) : m_log(log), m_mutex(mutex) {}
  ~Probe() { note("destroyed"); }
  void note(const std::string& line) {
    std::lock_guard lock(*m_mutex);
    m_log->push_back(prefix + line);
  }
  int init() {
    note("init");
    return initResult;
  }
  int start() {
    note("start");
    if (startThrows) throw std::runtime_error("cannot start");
    return startResult;
  }
  int stop() {
    note("stop");
    return 0;
  }
  int deinit() {
    note("deinit");
    return 0;
  }
  void setBase(IBase* service) { note("set " + (service != nullptr ? std::to_string(service->base()) : "null")); }
  void addBase(IBase* service) { note("add " + std::to_string(service->base())); }
  void removeBase(IBase* service) { note("remove " + std::to_string(service->base())); }
  void addTop(ITop* service) { note("addTop " + std::to_string(service->top())); }
  void addOther(fwtest::IOther* service) { note("addOther " + std::to_string(service->other())); }
  void addTable(const fwtest::Table* table) { note("addTable " + std::to_string(table->value(table->handle))); }
  void throwing(IBase*) { throw std::runtime_error("callback gave up"); }

  int initResult = 0;
  int startResult = 0;
  bool startThrows = false;
  std::string prefix;

 private:
  std::vector<std::string>* m_log;
  std::mutex* m_mutex;
};

class FrameworkTest : public ::testing::Test {
 protected:
  std::vector<std::string> log() {
    m_framework.waitIdle();
    std::lock_guard lock(m_mutex);
    return m_log;
  }
  void clearLog() {
    m_framework.waitIdle();
    std::lock_guard lock(m_mutex);
    m_log.clear();
  }
  std::unique_ptr<Probe> probe() { return std::make_unique<Probe>(&m_log, &m_mutex); }
  ComponentInfo info(const std::string& name) {
    m_framework.waitIdle();
    const auto all = m_framework.components();
    const ComponentInfo* found = test::findComponent(all, name);
    return found != nullptr ? *found : ComponentInfo{};
  }
  bool hasService(const std::string& name) {
    m_framework.waitIdle();
    for (const ServiceInfo& service : m_framework.services()) {
      if (service.name == name) return true;
    }
    return false;
  }
  long start(std::function<void(dm::DependencyManager&)> declare, const std::string& root = "/tmp",
             Manifest manifest = {{"Bundle-SymbolicName", "test.bundle"}}) {
    std::string error;
    const long id = m_framework.startBundle(test::inProcessBundle(std::move(declare), root, std::move(manifest)), error);
    EXPECT_NE(id, 0) << error;
    m_framework.waitIdle();
    return id;
  }

  // Services outlive the framework, whose stop hands them back.
  Impl& makeService(int value) {
    m_services.push_back(std::make_unique<Impl>(value));
    return *m_services.back();
  }

  std::mutex m_mutex;
  std::vector<std::string> m_log;
  std::vector<std::unique_ptr<Impl>> m_services;
  fwtest::Multi m_multi;
  Framework m_framework{{{"app.snap.title", "Toy Controller"}}};
};

using Log = std::vector<std::string>;

TEST_F(FrameworkTest, TypeNamesAreTheFullyQualifiedNames) {
  EXPECT_EQ(dm::typeName<common::systemhandler::ISystemState2>(), "common::systemhandler::ISystemState2");
  EXPECT_EQ(dm::typeName<common::scheduler::IScheduler3>(), "common::scheduler::IScheduler3");
  EXPECT_EQ(dm::typeName<common::systemhandler::ICpuCores>(), "common::systemhandler::ICpuCores");
  EXPECT_EQ(dm::typeName<fwtest::Table>(), "fwtest::Table");
}

TEST_F(FrameworkTest, NamelessDependencyIsServedOnlyUnderTheTypeNameInItsRange) {
  start([&](dm::DependencyManager& manager) {
    auto& component = manager.addComponent(probe(), "c");
    component.setLifecycleCallbacks(&Probe::init, &Probe::start, &Probe::stop, &Probe::deinit);
    component.addServiceDependency<IBase>().setVersionRange("[3.0.0,4.0.0)").setRequired(true).onAdd(&Probe::addBase);
  });
  Impl& byName = makeService(1);
  Impl& outOfRange = makeService(2);
  Impl& byType = makeService(3);
  m_framework.registerInterface<IBase>(&byName, "com.velorkelvane.common.systemhandler.systemstate2", "3.0.0");
  m_framework.registerInterface<IBase>(&outOfRange, "", "4.0.0");
  EXPECT_EQ(info("c").state, ComponentState::waitingForRequired);
  EXPECT_EQ(info("c").missing, std::vector<std::string>{"fwtest::IBase"});
  m_framework.registerInterface<IBase>(&byType, dm::typeName<IBase>(), "3.2.1");
  EXPECT_EQ(info("c").state, ComponentState::started);
  EXPECT_EQ(log(), (Log{"add 3", "init", "start"}));
}

TEST_F(FrameworkTest, ServicesPresentAtBuildReachTheObjectBeforeInit) {
  Impl& service = makeService(5);
  m_framework.registerInterface<IBase>(&service, "s", "1.0.0");
  start([&](dm::DependencyManager& manager) {
    auto& component = manager.addComponent(probe(), "c");
    component.setLifecycleCallbacks(&Probe::init, &Probe::start, &Probe::stop, &Probe::deinit);
    component.addServiceDependency<IBase>("s").setRequired(true).onSet(&Probe::setBase).onAdd(&Probe::addBase);
  });
  EXPECT_EQ(log(), (Log{"add 5", "set 5", "init", "start"}));
}

TEST_F(FrameworkTest, SetCallbackFollowsTheHighestVersionThenTheLowestId) {
  start([&](dm::DependencyManager& manager) {
    auto& component = manager.addComponent(probe(), "c");
    component.addServiceDependency<IBase>("s").setStrategy(UpdateStrategy::locking).onSet(&Probe::setBase);
  });
  Impl& low = makeService(1);
  Impl& highFirst = makeService(2);
  Impl& highSecond = makeService(3);
  const long lowId = m_framework.registerInterface<IBase>(&low, "s", "1.0.0");
  const long firstId = m_framework.registerInterface<IBase>(&highFirst, "s", "1.2.0");
  const long secondId = m_framework.registerInterface<IBase>(&highSecond, "s", "1.2.0");
  EXPECT_EQ(log(), (Log{"set 1", "set 2"}));
  clearLog();
  m_framework.unregisterService(secondId);
  EXPECT_EQ(log(), Log{});
  m_framework.unregisterService(firstId);
  m_framework.unregisterService(lowId);
  EXPECT_EQ(log(), (Log{"set 1", "set null"}));
}

TEST_F(FrameworkTest, OneRegistrationServesEveryInterfaceOfItsChain) {
  start([&](dm::DependencyManager& manager) {
    auto& component = manager.addComponent(probe(), "c");
    component.addServiceDependency<IBase>("chain").onAdd(&Probe::addBase);
    component.addServiceDependency<ITop>("chain").onAdd(&Probe::addTop);
  });
  m_framework.registerInterface<ITop>(&m_multi, "chain", "1.0.0");
  EXPECT_EQ(log(), (Log{"add 41", "addTop 43"}));
}

TEST_F(FrameworkTest, AnUnrelatedTypeUnderTheSameNameIsNotHandedOver) {
  start([&](dm::DependencyManager& manager) {
    auto& component = manager.addComponent(probe(), "c");
    component.setLifecycleCallbacks(&Probe::init, &Probe::start, &Probe::stop, &Probe::deinit);
    component.addServiceDependency<fwtest::IOther>("s").setRequired(true).onAdd(&Probe::addOther);
    component.addTableDependency<fwtest::Table>("t").onAdd(&Probe::addTable);
  });
  Impl& notOther = makeService(1);
  m_framework.registerInterface<IBase>(&notOther, "s", "1.0.0");
  m_framework.registerInterface<IBase>(&notOther, "t", "1.0.0");
  EXPECT_EQ(info("c").state, ComponentState::waitingForRequired);
  EXPECT_EQ(log(), Log{});
}

TEST_F(FrameworkTest, ObjectWithSeveralInterfacesProvidesEachAsItsOwnPointer) {
  start([&](dm::DependencyManager& manager) {
    auto& component = manager.addComponent(std::make_unique<fwtest::Multi>(), "multi");
    component.provideInterface<fwtest::IOther>("other", "1.0.0");
    component.provideInterface<ITop>("top", "1.0.0");
  });
  start([&](dm::DependencyManager& manager) {
    auto& component = manager.addComponent(probe(), "c");
    component.addServiceDependency<fwtest::IOther>("other").onAdd(&Probe::addOther);
    component.addServiceDependency<IBase>("top").onAdd(&Probe::addBase);
  });
  EXPECT_EQ(log(), (Log{"addOther 100", "add 41"}));
}

TEST_F(FrameworkTest, SuspendChangesPassThroughStopAndStartLockingOnesDoNot) {
  start([&](dm::DependencyManager& manager) {
    auto& component = manager.addComponent(probe(), "c");
    component.setLifecycleCallbacks(&Probe::init, &Probe::start, &Probe::stop, &Probe::deinit);
    component.addServiceDependency<IBase>("required").setRequired(true).onSet(&Probe::setBase);
    component.addServiceDependency<IBase>("trace")
        .setStrategy(UpdateStrategy::locking)
        .onAdd(&Probe::addBase)
        .onRemove(&Probe::removeBase);
  });
  Impl& first = makeService(1);
  Impl& second = makeService(2);
  Impl& trace = makeService(9);
  m_framework.registerInterface<IBase>(&first, "required", "1.0.0");
  clearLog();
  const long traceId = m_framework.registerInterface<IBase>(&trace, "trace", "1.0.0");
  m_framework.unregisterService(traceId);
  EXPECT_EQ(log(), (Log{"add 9", "remove 9"}));
  clearLog();
  m_framework.registerInterface<IBase>(&second, "required", "2.0.0");
  EXPECT_EQ(log(), (Log{"stop", "set 2", "start"}));
}

TEST_F(FrameworkTest, RequiredServiceGoneStopsWithoutDeinitAndItsReturnStartsWithoutInit) {
  start([&](dm::DependencyManager& manager) {
    auto& component = manager.addComponent(probe(), "c");
    component.setLifecycleCallbacks(&Probe::init, &Probe::start, &Probe::stop, &Probe::deinit);
    component.addServiceDependency<IBase>("required").setRequired(true).onSet(&Probe::setBase);
    component.provideInterface<Probe>("c.service", "1.0.0");
  });
  Impl& service = makeService(1);
  const long id = m_framework.registerInterface<IBase>(&service, "required", "1.0.0");
  EXPECT_TRUE(hasService("c.service"));
  m_framework.unregisterService(id);
  EXPECT_EQ(info("c").state, ComponentState::initializedAndWaiting);
  EXPECT_FALSE(hasService("c.service"));
  m_framework.registerInterface<IBase>(&service, "required", "1.0.0");
  EXPECT_EQ(info("c").state, ComponentState::started);
  EXPECT_EQ(log(), (Log{"set 1", "init", "start", "stop", "set null", "set 1", "start"}));
}

// A bundle's own registration made and withdrawn at run time, from another
// thread than the framework's: the consumer that requires it is stopped
// before the withdrawal returns and starts again on its return; the manager
// withdraws only what it registered; what is left goes with the bundle.
TEST_F(FrameworkTest, ABundleWithdrawsAndReturnsItsOwnServiceAtRunTime) {
  dm::DependencyManager* own = nullptr;
  const long provider = start([&](dm::DependencyManager& manager) { own = &manager; },
                              "/tmp", {{"Bundle-SymbolicName", "test.provider"}});
  ASSERT_NE(own, nullptr);
  start([&](dm::DependencyManager& manager) {
    auto& component = manager.addComponent(probe(), "c");
    component.setLifecycleCallbacks(&Probe::init, &Probe::start, &Probe::stop, &Probe::deinit);
    component.addServiceDependency<IBase>("required").setRequired(true).onSet(&Probe::setBase);
  });
  Impl& service = makeService(1);
  long id = own->registerInterface<IBase>(&service, "required", "1.0.0");
  ASSERT_NE(id, 0);
  EXPECT_EQ(info("c").state, ComponentState::started);

  const long foreign = m_framework.registerInterface<IBase>(&makeService(2), "other", "1.0.0");
  EXPECT_FALSE(own->unregisterService(foreign));
  EXPECT_TRUE(hasService("other"));

  ASSERT_TRUE(own->unregisterService(id));
  {
    std::lock_guard lock(m_mutex);
    ASSERT_FALSE(m_log.empty());
    EXPECT_EQ(m_log.back(), "set null") << "stopped and handed back before the withdrawal returned";
  }
  EXPECT_EQ(info("c").state, ComponentState::initializedAndWaiting);
  EXPECT_FALSE(hasService("required"));
  EXPECT_FALSE(own->unregisterService(id)) << "withdrawn already";

  id = own->registerInterface<IBase>(&service, "required", "1.0.0");
  ASSERT_NE(id, 0);
  EXPECT_EQ(info("c").state, ComponentState::started);
  EXPECT_EQ(log(), (Log{"set 1", "init", "start", "stop", "set null", "set 1", "start"}));

  std::string error;
  EXPECT_EQ(own->registerInterface<IBase>(nullptr, "required", "1.0.0", {}, &error), 0);
  EXPECT_NE(error.find("without an object"), std::string::npos) << error;

  EXPECT_TRUE(m_framework.stopBundle(provider));
  EXPECT_FALSE(hasService("required"));
  EXPECT_EQ(info("c").state, ComponentState::initializedAndWaiting);
}

TEST_F(FrameworkTest, FailedStepsAreRecordedAndLeaveTheServicesUnregistered) {
  const struct {
    int initResult;
    int startResult;
    bool startThrows;
    const char* step;
    int code;
    const char* text;
  } cases[] = {
      {71005, 0, false, "init", 71005, ""},
      {0, 71006, false, "start", 71006, ""},
      {0, 0, true, "start", -1, "cannot start"},
  };
  for (const auto& c : cases) {
    const std::string name = std::string("failing.") + c.step + std::to_string(c.code);
    start([&](dm::DependencyManager& manager) {
      auto object = probe();
      object->initResult = c.initResult;
      object->startResult = c.startResult;
      object->startThrows = c.startThrows;
      auto& component = manager.addComponent(std::move(object), name);
      component.setLifecycleCallbacks(&Probe::init, &Probe::start, &Probe::stop, &Probe::deinit);
      component.provideInterface<Probe>(name + ".service", "1.0.0");
    });
    const ComponentInfo failed = info(name);
    EXPECT_EQ(failed.state, ComponentState::failed) << name;
    EXPECT_EQ(failed.failedStep, c.step) << name;
    EXPECT_EQ(failed.failureCode, c.code) << name;
    EXPECT_EQ(failed.failureText, c.text) << name;
    EXPECT_FALSE(hasService(name + ".service")) << name;
  }
  start([&](dm::DependencyManager& manager) {
    manager.addComponent(probe(), "healthy").provideInterface<Probe>("healthy.service", "1.0.0");
  });
  EXPECT_EQ(info("healthy").state, ComponentState::started);
  EXPECT_TRUE(hasService("healthy.service"));
}

TEST_F(FrameworkTest, ALaterChangeRetriesAFailedStartWithoutANewInit) {
  Probe* object = nullptr;
  start([&](dm::DependencyManager& manager) {
    auto made = probe();
    made->startResult = 70001;
    object = made.get();
    auto& component = manager.addComponent(std::move(made), "c");
    component.setLifecycleCallbacks(&Probe::init, &Probe::start, &Probe::stop, &Probe::deinit);
    component.addServiceDependency<IBase>("s").setRequired(true).onSet(&Probe::setBase);
  });
  Impl& one = makeService(1);
  Impl& two = makeService(2);
  m_framework.registerInterface<IBase>(&one, "s", "1.0.0");
  EXPECT_EQ(info("c").state, ComponentState::failed);
  // Ordered after the failed start by the framework's lock (info waited
  // for idle) and before the next start by the registration.
  object->startResult = 0;
  m_framework.registerInterface<IBase>(&two, "s", "2.0.0");
  EXPECT_EQ(info("c").state, ComponentState::started);
  EXPECT_EQ(log(), (Log{"set 1", "init", "start", "set 2", "start"}));
}

TEST_F(FrameworkTest, RefusedDeclarationsMatchNothingAndRegisterNothing) {
  start([&](dm::DependencyManager& manager) {
    auto& component = manager.addComponent(probe(), "c");
    component.setLifecycleCallbacks(&Probe::init, &Probe::start, &Probe::stop, &Probe::deinit);
    component.addServiceDependency<IBase>("s").setVersionRange("[1.0.0,2.0.0").setRequired(true).onAdd(&Probe::addBase);
  });
  start([&](dm::DependencyManager& manager) {
    auto& component = manager.addComponent(probe(), "provider");
    component.provideInterface<Probe>("contradicted", "1.0.0", {{dm::META_INFO_KEY_VERSION, "1.0.1"}});
    component.provideInterface<Probe>("misnamed", "1.0.0", {{dm::META_INFO_KEY_NAME, "other"}});
    component.provideInterface<Probe>("badversion", "1.x", {});
    component.provideTable<fwtest::Table>(nullptr, "null.table", "1.0.0");
    component.provideInterface<Probe>("fine", "1.0.0",
                                      {{dm::META_INFO_KEY_NAME, "fine"}, {dm::META_INFO_KEY_VERSION, "1.0.0"}});
  });
  Impl& service = makeService(1);
  m_framework.registerInterface<IBase>(&service, "s", "1.5.0");
  EXPECT_EQ(info("c").state, ComponentState::waitingForRequired);
  EXPECT_EQ(info("provider").state, ComponentState::started);
  std::set<std::string> names;
  for (const ServiceInfo& registered : m_framework.services()) names.insert(registered.name);
  EXPECT_EQ(names, (std::set<std::string>{"s", "fine"}));
  std::string error;
  EXPECT_EQ(m_framework.registerInterface<IBase>(&service, "x", "1.0.0", {{dm::META_INFO_KEY_NAME, "y"}}, &error), 0);
  EXPECT_NE(error.find("meta.info.key.name"), std::string::npos) << error;
}

TEST_F(FrameworkTest, ACallbackThatThrowsDoesNotStopTheFramework) {
  start([&](dm::DependencyManager& manager) {
    auto& component = manager.addComponent(probe(), "c");
    component.addServiceDependency<IBase>("s").onAdd(&Probe::throwing);
    component.addServiceDependency<IBase>("s").onAdd(&Probe::addBase);
  });
  Impl& service = makeService(4);
  m_framework.registerInterface<IBase>(&service, "s", "1.0.0");
  EXPECT_EQ(log(), (Log{"add 4"}));
}

TEST_F(FrameworkTest, StoppingTheBundleStopsDeinitsHandsBackAndDeletesAndNothingFollows) {
  Impl& service = makeService(1);
  m_framework.registerInterface<IBase>(&service, "s", "1.0.0");
  const long bundle = start([&](dm::DependencyManager& manager) {
    auto& component = manager.addComponent(probe(), "c");
    component.setLifecycleCallbacks(&Probe::init, &Probe::start, &Probe::stop, &Probe::deinit);
    component.addServiceDependency<IBase>("s").setRequired(true).onAdd(&Probe::addBase).onRemove(&Probe::removeBase);
  });
  clearLog();
  EXPECT_TRUE(m_framework.stopBundle(bundle));
  Impl& later = makeService(2);
  m_framework.registerInterface<IBase>(&later, "s", "1.0.0");
  EXPECT_EQ(log(), (Log{"stop", "deinit", "remove 1", "destroyed"}));
  EXPECT_FALSE(m_framework.stopBundle(bundle));
}

TEST_F(FrameworkTest, BundlesStopInReverseOrderOfTheirStart) {
  for (const char* name : {"first", "second", "third"}) {
    start([&, name](dm::DependencyManager& manager) {
      auto object = probe();
      object->prefix = std::string(name) + " ";
      auto& component = manager.addComponent(std::move(object), name);
      component.setLifecycleCallbacks(&Probe::init, &Probe::start, &Probe::stop, &Probe::deinit);
    });
  }
  clearLog();
  m_framework.stopBundles();
  EXPECT_EQ(log(), (Log{"third stop", "third deinit", "third destroyed", "second stop", "second deinit",
                        "second destroyed", "first stop", "first deinit", "first destroyed"}));
  EXPECT_TRUE(m_framework.bundles().empty());
}

TEST_F(FrameworkTest, UnregisterReturnsOnlyAfterTheConsumerIsDoneWithThePointer) {
  std::atomic<bool> inCallback{false};
  std::atomic<bool> addFinished{false};
  std::atomic<bool> removeSeen{false};
  struct Slow {
    std::atomic<bool>* inCallback;
    std::atomic<bool>* addFinished;
    std::atomic<bool>* removeSeen;
    void add(IBase*) {
      inCallback->store(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      addFinished->store(true);
    }
    void remove(IBase*) { removeSeen->store(addFinished->load()); }
  };
  start([&](dm::DependencyManager& manager) {
    auto& component = manager.addComponent(std::make_unique<Slow>(Slow{&inCallback, &addFinished, &removeSeen}), "c");
    component.addServiceDependency<IBase>("s")
        .setStrategy(UpdateStrategy::locking)
        .onAdd(&Slow::add)
        .onRemove(&Slow::remove);
  });
  Impl& service = makeService(1);
  const long id = m_framework.registerInterface<IBase>(&service, "s", "1.0.0");
  ASSERT_TRUE(test::eventually([&] { return inCallback.load(); }));
  EXPECT_TRUE(m_framework.unregisterService(id));
  EXPECT_TRUE(addFinished.load());
  EXPECT_TRUE(removeSeen.load());
}

TEST_F(FrameworkTest, RegistrationsFromManyThreadsWhileComponentsStartAndStop) {
  // Each service object is alive from before its registration until its
  // unregistration returned; a callback with a dead one is a fault.
  struct Checked : IBase {
    std::atomic<bool> alive{true};
    int base() override { return alive.load() ? 1 : 0; }
  };
  struct Consumer {
    std::atomic<int>* faults;
    std::atomic<int>* balance;
    void add(IBase* service) {
      if (service->base() != 1) faults->fetch_add(1);
      balance->fetch_add(1);
    }
    void remove(IBase* service) {
      if (service->base() != 1) faults->fetch_add(1);
      balance->fetch_sub(1);
    }
    int start() { return 0; }
    int stop() { return 0; }
    int init() { return 0; }
    int deinit() { return 0; }
  };
  std::atomic<int> faults{0};
  std::atomic<int> balance{0};
  constexpr int CONSUMERS = 3;
  for (int i = 0; i < CONSUMERS; ++i) {
    start([&, i](dm::DependencyManager& manager) {
      auto& component = manager.addComponent(std::make_unique<Consumer>(Consumer{&faults, &balance}),
                                             "consumer" + std::to_string(i));
      component.setLifecycleCallbacks(&Consumer::init, &Consumer::start, &Consumer::stop, &Consumer::deinit);
      component.addServiceDependency<IBase>("shared").setRequired(true).onAdd(&Consumer::add).onRemove(&Consumer::remove);
      component.provideInterface<Consumer>("provided" + std::to_string(i), "1.0.0");
    });
  }
  constexpr int THREADS = 4;
  constexpr int ROUNDS = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < ROUNDS; ++round) {
        auto service = std::make_unique<Checked>();
        const long id = m_framework.registerInterface<IBase>(service.get(), "shared", "1.0.0");
        m_framework.services();
        m_framework.unregisterService(id);
        service->alive.store(false);
      }
    });
  }
  for (int round = 0; round < 5; ++round) {
    const long extra = start([&](dm::DependencyManager& manager) {
      manager.addComponent(std::make_unique<Consumer>(Consumer{&faults, &balance}), "late")
          .addServiceDependency<IBase>("shared")
          .onAdd(&Consumer::add)
          .onRemove(&Consumer::remove);
    });
    m_framework.stopBundle(extra);
  }
  for (std::thread& thread : threads) thread.join();
  m_framework.waitIdle();
  EXPECT_EQ(faults.load(), 0);
  EXPECT_EQ(balance.load(), 0);
  for (int i = 0; i < CONSUMERS; ++i) {
    EXPECT_EQ(info("consumer" + std::to_string(i)).state, ComponentState::initializedAndWaiting);
  }
}

TEST_F(FrameworkTest, AStartThatBlocksDelaysTheOthersButLeavesTheRegistryUsable) {
  std::atomic<bool> release{false};
  std::atomic<bool> entered{false};
  struct Release {
    std::atomic<bool>& flag;
    ~Release() { flag.store(true); }
  } releaseAtExit{release};
  struct Blocking {
    std::atomic<bool>* release;
    std::atomic<bool>* entered;
    int start() {
      entered->store(true);
      while (!release->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return 0;
    }
    int none() { return 0; }
  };
  start([&](dm::DependencyManager& manager) {
    auto& component = manager.addComponent(std::make_unique<Blocking>(Blocking{&release, &entered}), "blocking");
    component.setLifecycleCallbacks(&Blocking::none, &Blocking::start, &Blocking::none, &Blocking::none);
    component.addServiceDependency<IBase>("trigger").setRequired(true);
  });
  start([&](dm::DependencyManager& manager) {
    auto& component = manager.addComponent(probe(), "later");
    component.setLifecycleCallbacks(&Probe::init, &Probe::start, &Probe::stop, &Probe::deinit);
    component.addServiceDependency<IBase>("other").setRequired(true);
  });
  Impl& trigger = makeService(1);
  Impl& other = makeService(2);
  m_framework.registerInterface<IBase>(&trigger, "trigger", "1.0.0");
  ASSERT_TRUE(test::eventually([&] { return entered.load(); }));
  // The framework thread is now inside the blocking start; registering and
  // querying answer at once all the same.
  m_framework.registerInterface<IBase>(&other, "other", "1.0.0");
  EXPECT_EQ(m_framework.services().size(), 2u);
  release.store(true);
  EXPECT_EQ(info("blocking").state, ComponentState::started);
  EXPECT_EQ(info("later").state, ComponentState::started);
}

TEST_F(FrameworkTest, AnActivatorThatThrowsFailsItsBundleWithTheText) {
  std::string error;
  const long id = m_framework.startBundle(
      test::inProcessBundle([](dm::DependencyManager&) { throw std::runtime_error("no component today"); }, "/tmp",
                            {{"Bundle-SymbolicName", "thrower"}}),
      error);
  EXPECT_EQ(id, 0);
  EXPECT_NE(error.find("bundle 'thrower'"), std::string::npos) << error;
  EXPECT_NE(error.find("no component today"), std::string::npos) << error;
  EXPECT_TRUE(m_framework.bundles().empty());
}

TEST_F(FrameworkTest, BundleContextAnswersFrameworkProperties) {
  std::string title = "unset";
  std::string absent = "unset";
  fw_status_t nullStatus = FW_OK;
  start([&](dm::DependencyManager& manager) {
    const char* value = nullptr;
    if (bundleContext_getProperty(manager.bundleContext(), "app.snap.title", &value) == FW_OK && value) title = value;
    value = "x";
    if (bundleContext_getProperty(manager.bundleContext(), "no.such.property", &value) == FW_OK && !value) absent = "";
    nullStatus = bundleContext_getProperty(nullptr, "app.snap.title", &value);
  });
  EXPECT_EQ(title, "Toy Controller");
  EXPECT_EQ(absent, "");
  EXPECT_EQ(nullStatus, FW_ILLEGAL_ARGUMENT);
}

TEST_F(FrameworkTest, BundleHelperTextsWithoutContextRootOrName) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(BundleHelper(nullptr).getBundleName(), nullptr);
  EXPECT_EQ(bundleRootPathOf(BundleHelper(nullptr)), "");
  std::string root = "unset";
  std::string name = "unset";
  start(
      [&](dm::DependencyManager& manager) {
        BundleHelper helper(manager.bundleContext());
        root = bundleRootPathOf(helper);
        name = bundleNameOf(helper);
        manager.addComponent(probe(), "declared anyway");
      },
      "", {{"Bundle-SymbolicName", "nameless"}});
  announceCall(nullptr, "Activator", "init");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "Error, invalid bundle context.\n"
            "Error, invalid bundle context.\n"
            "Error '2' while getting bundle root path.\n"
            "Error '0' while getting manifest value 'Bundle-Name'.\n"
            "call of ': Activator::init'...\n");
  EXPECT_EQ(root, "");
  EXPECT_EQ(name, "");
  EXPECT_EQ(info("declared anyway").state, ComponentState::started);
}

}  // namespace
}  // namespace fw
