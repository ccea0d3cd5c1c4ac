// The instances manager and the component around it: limits, names,
// deletion by state, the system state, the life cycle.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <type_traits>
#include <vector>

#include "controller_fixture.h"
#include "diagnosis_generated.h"
#include "platform/logsvc/log_services.h"

namespace {

using namespace osci_test;

class ManagerTest : public ControllerTest {};

TEST_F(ManagerTest, LimitNamesAndDeletion) {
  EXPECT_TRUE(manager->getInstances().empty());
  EXPECT_EQ(manager->createInstance("1abc"), ERR_INSTANCE_NAME_INVALID);
  EXPECT_TRUE(diag.log().has(0x100F0002, 0x0C310401));
  EXPECT_EQ(manager->createInstance(std::string(21, 'a')), ERR_INSTANCE_NAME_INVALID);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(manager->createInstance("i" + std::to_string(i)), OSCI_OK);
  EXPECT_EQ(manager->createInstance("eleven"), ERR_INSTANCE_LIMIT);
  EXPECT_EQ(manager->createInstance("i3"), ERR_INSTANCE_LIMIT);
  EXPECT_EQ(manager->getInstances().size(), 10u);
  EXPECT_EQ(manager->deleteInstance("nobody"), ERR_INSTANCE_NOT_EXIST);
  EXPECT_TRUE(diag.log().has(0x100F000D, 0x0C310411));
  EXPECT_EQ(manager->deleteInstance("i9"), OSCI_OK);
  EXPECT_EQ(manager->createInstance("i0"), ERR_INSTANCE_EXISTS);
  fbtypes::osciInstanceFb props;
  std::string name = "i0";
  ASSERT_EQ(manager->getInstanceProp(name, props), OSCI_OK);
  EXPECT_EQ(props.name, "i0");
  EXPECT_EQ(props.config.diagrams.size(), 1u);
}

TEST_F(ManagerTest, StoppingAllSetsADriveInstanceConfiguredAndLeavesACompleteOne) {
  auto drive = create("drv");
  std::shared_ptr<IOsciConfig> cfg;
  ASSERT_EQ(drive->getInstCfgIf(cfg), OSCI_OK);
  ASSERT_EQ(cfg->setSignalType("Drive"), OSCI_OK);
  ASSERT_EQ(state(drive), OSCI_STATE_UNCONFIGURED);
  auto done = create("done");
  ASSERT_EQ(done->setInstOpstate(OSCI_STATE_COMPLETE), OSCI_OK);
  manager->stopAllInstance();
  EXPECT_EQ(state(drive), OSCI_STATE_CONFIGURED);
  EXPECT_EQ(state(done), OSCI_STATE_COMPLETE);
}

TEST_F(ManagerTest, BusyInstancesStayAndSetTheSystemState) {
  auto instance = create("rec");
  auto record = config(SINGLE_SHOT, 1000 * MS, 2 * MS);
  ASSERT_EQ(instance->setInstCfgProp(record), OSCI_OK);
  manager->updateInstMngState();
  EXPECT_EQ(cmp.getSystemStateComponent()->getState().getState(), 2u);
  ASSERT_EQ(instance->cmdStart(), OSCI_OK);
  EXPECT_EQ(cmp.getSystemStateComponent()->getState().getState(), 3u);
  EXPECT_TRUE(pool->isExistedChan("rt/a#v"));
  EXPECT_EQ(manager->deleteInstance("rec"), ERR_CONFIG_ACCESS_REFUSED);
  EXPECT_TRUE(diag.log().has(0x100F000D, 0x0C310412));
  manager->stopAllInstance();
  EXPECT_EQ(state(instance), OSCI_STATE_CONFIGURED);
  manager->updateInstMngState();
  EXPECT_EQ(cmp.getSystemStateComponent()->getState().getState(), 2u);
  // Deleting gives the channels back to the pool first.
  EXPECT_EQ(manager->deleteInstance("rec"), OSCI_OK);
  EXPECT_FALSE(pool->isExistedChan("rt/a#v"));
  EXPECT_TRUE(manager->getInstances().empty());
}

TEST_F(ManagerTest, DriveInstanceWithoutDrivesIsRefusedAtStart) {
  auto drive = create("drive");
  std::shared_ptr<IOsciConfig> cfg;
  drive->getInstCfgIf(cfg);
  ASSERT_EQ(cfg->setSignalType("Drive"), OSCI_OK);
  // No drive nodes on this data layer: the start fails, none pretends.
  const OsciResult started = drive->cmdStart();
  EXPECT_NE(started, OSCI_OK);
  EXPECT_EQ(started & 0xF0000000u, 0xF0000000u);
  manager->stopAllInstance();
  EXPECT_EQ(state(drive), OSCI_STATE_CONFIGURED);
}

TEST_F(ManagerTest, DeletingAnInstanceWhileItsPassRunsIsSafe) {
  signal = [](uint64_t) { return 1; };
  for (int round = 0; round < 20; ++round) {
    auto instance = create("cont");
    auto record = config(CONTINUE, 1000 * MS, 2 * MS);
    ASSERT_EQ(instance->setInstCfgProp(record), OSCI_OK);
    ASSERT_EQ(instance->cmdStart(), OSCI_OK);
    advance(20);
    std::thread pass([&] { AppMgrProbe::runPass(*app); });
    ASSERT_EQ(instance->cmdStop(), OSCI_OK);
    instance.reset();
    ASSERT_EQ(manager->deleteInstance("cont"), OSCI_OK);
    pass.join();
  }
}

TEST(Component, LifeCycleAnswers) {
  TestFactory factory;
  PersistenceHelperItf helper{};
  OsciCmp cmp;
  EXPECT_EQ(cmp.init(), OSCI_CMP_FAILED);
  cmp.addDataLayer(&factory);
  EXPECT_EQ(cmp.init(), OSCI_CMP_FAILED);
  cmp.addPersistenceHelper(&helper);
  ASSERT_EQ(cmp.init(), OSCI_CMP_OK);
  AppMgr* first = cmp.getAppManager();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(cmp.getSystemStateComponent()->getName(), "mockMachineComponent");
  EXPECT_EQ(cmp.getSystemStateComponent()->getState().getState(), 2u);
  EXPECT_FALSE(cmp.getCallableFactory());
  EXPECT_EQ(cmp.start(), OSCI_CMP_OK);  // no scheduler: nothing started
  EXPECT_FALSE(cmp.getCallableFactory());
  EXPECT_FALSE(AppMgrProbe::isRunning(*first));
  EXPECT_NE(first->getStorageIf(), nullptr);
  EXPECT_NE(first->getPersistentMngIf(), nullptr);
  EXPECT_EQ(first->getPersistentMngIf(), AppMgrProbe::persistentMng(*first));
  ASSERT_EQ(cmp.init(), OSCI_CMP_OK);
  EXPECT_NE(cmp.getAppManager(), nullptr);
  cmp.datalayerServiceChanged(nullptr);
  EXPECT_EQ(cmp.getDataLayer(), &factory);
  test::MockSystemState systemState;
  cmp.addSystemState(&systemState);
  EXPECT_EQ(cmp.getSystemStateComponent()->getState().getState(), 2u);
  EXPECT_EQ(cmp.stop(), OSCI_CMP_OK);
  EXPECT_EQ(cmp.getAppManager()->getPersistentMngIf(), nullptr) << "stop ends the persistence manager";
  EXPECT_EQ(cmp.deinit(), OSCI_CMP_OK);
}

// A scheduler that refuses: start and stop answer 70001.
class RefusingScheduler : public cs::IScheduler2 {
 public:
  cs::SchedStatus registerCallableFactory(const std::shared_ptr<cs::ICallableFactory>&, const std::string&) override {
    return refuseRegister ? cs::SCHED_E_ERROR : cs::SCHED_S_OK;
  }
  cs::SchedStatus unregisterCallableFactory(const std::shared_ptr<cs::ICallableFactory>&, bool) override {
    return cs::SCHED_E_ERROR;
  }
  bool refuseRegister = true;
};

TEST(Component, RefusedRegistrations) {
  TestFactory factory;
  factory.listNodes();
  PersistenceHelperItf helper{};
  RefusingScheduler scheduler;
  OsciCmp cmp;
  cmp.setBundlePath(schemaBundlePath().c_str());
  cmp.addDataLayer(&factory);
  cmp.addPersistenceHelper(&helper);
  cmp.addScheduler(&scheduler);
  ASSERT_EQ(cmp.init(), OSCI_CMP_OK);
  // Each pass ends in its pause: the count of pauses is the count of passes.
  auto pauses = std::make_shared<std::atomic<uint64_t>>(0);
  AppMgrProbe::setPassPause(*cmp.getAppManager(), [pauses] {
    pauses->fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  EXPECT_EQ(cmp.start(), OSCI_CMP_FAILED);
  EXPECT_FALSE(AppMgrProbe::isRunning(*cmp.getAppManager()));
  scheduler.refuseRegister = false;
  EXPECT_EQ(cmp.start(), OSCI_CMP_OK);
  EXPECT_TRUE(AppMgrProbe::isRunning(*cmp.getAppManager()));
  EXPECT_EQ(cmp.stop(), OSCI_CMP_FAILED);
  EXPECT_TRUE(AppMgrProbe::isRunning(*cmp.getAppManager()));
  // With no instance each pass only pauses and refreshes the state.
  const uint64_t passes = pauses->load();
  for (int i = 0; i < 1000 && pauses->load() < passes + 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_GE(pauses->load(), passes + 2);
  cmp.getAppManager()->stop();
  EXPECT_FALSE(AppMgrProbe::isRunning(*cmp.getAppManager()));
}

// A stop while a pass runs returns only after that pass's pause.
TEST(Component, AStopWaitsForThePauseOfTheRunningPass) {
  TestFactory factory;
  factory.listNodes();
  PersistenceHelperItf helper{};
  RefusingScheduler scheduler;
  scheduler.refuseRegister = false;
  OsciCmp cmp;
  cmp.setBundlePath(schemaBundlePath().c_str());
  cmp.addDataLayer(&factory);
  cmp.addPersistenceHelper(&helper);
  cmp.addScheduler(&scheduler);
  ASSERT_EQ(cmp.init(), OSCI_CMP_OK);
  AppMgr* app = cmp.getAppManager();
  std::atomic<bool> inPause{false};
  std::atomic<bool> pauseDone{false};
  AppMgrProbe::setPassPause(*app, [&] {
    inPause.store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pauseDone.store(true);
  });
  ASSERT_EQ(app->start(), OSCI_OK);
  for (int i = 0; i < 2000 && !inPause.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(inPause.load());
  EXPECT_EQ(app->stop(), OSCI_OK);
  EXPECT_TRUE(pauseDone.load());
  EXPECT_FALSE(AppMgrProbe::isRunning(*app));
}

// A running manager keeps its one thread when it is started again, and ends
// it first when it goes without a stop (the component's next init, or the
// component's own end): a thread object replaced or destroyed while its
// thread runs would end the process.
TEST(Component, ARunningApplicationManagerKeepsOneThreadAndEndsItWhenItGoes) {
  for (const bool nextInit : {true, false}) {
    SCOPED_TRACE(nextInit ? "the component's next init" : "the component's end");
    TestFactory factory;
    factory.listNodes();
    PersistenceHelperItf helper{};
    RefusingScheduler scheduler;
    scheduler.refuseRegister = false;
    std::atomic<int> pauses{0};
    {
      OsciCmp cmp;
      cmp.setBundlePath(schemaBundlePath().c_str());
      cmp.addDataLayer(&factory);
      cmp.addPersistenceHelper(&helper);
      cmp.addScheduler(&scheduler);
      ASSERT_EQ(cmp.init(), OSCI_CMP_OK);
      AppMgr* app = cmp.getAppManager();
      AppMgrProbe::setPassPause(*app, [&] {
        pauses.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      });
      ASSERT_EQ(app->start(), OSCI_OK);
      for (int i = 0; i < 2000 && pauses.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ASSERT_GT(pauses.load(), 0);
      EXPECT_EQ(app->start(), OSCI_OK);
      EXPECT_TRUE(AppMgrProbe::isRunning(*app));
      if (nextInit) {
        ASSERT_EQ(cmp.init(), OSCI_CMP_OK);
        ASSERT_NE(cmp.getAppManager(), nullptr);
        EXPECT_FALSE(AppMgrProbe::isRunning(*cmp.getAppManager()));
      }
    }
  }
}

// The unit's levels come with its registration: the first message after it
// already follows the service's state.
TEST(Component, TheTraceUnitFollowsTheServiceFromItsRegistration) {
  platform::logsvc::Record record;
  platform::logsvc::TraceService service(record, common::log::trace::EnablingState(true, true, true));
  OsciCmp cmp;
  cmp.addTrace(&service);
  service.flush();
  const auto traced = [&record](const std::string& text) {
    for (const auto& entry : record.entries())
      if (entry.text.find(text) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(traced("Registered trace from bundle with pointer"));
  // The writing code is named by its file's name alone.
  for (const auto& entry : record.entries()) {
    if (entry.text.find("Registered trace from bundle with pointer") != std::string::npos) {
      EXPECT_EQ(entry.fileName, "debug_trace.cpp");
    }
  }
  cmp.removeTrace(&service);
  DebugTrace::getEnableStates() = common::log::trace::EnablingState(false, false, false);
}

// Every trace of the library goes out with the code of its level, and only
// while that level is on.
// The diagnosis sender is a plain class; the two mutex classes have
// virtual destructors.
TEST(Component, OnlyTheMutexClassesHaveVirtualDestructors) {
  EXPECT_FALSE(std::has_virtual_destructor_v<comm::osci::Dia>);
  EXPECT_TRUE(std::has_virtual_destructor_v<comm::osci::InheritMutex>);
  EXPECT_TRUE(std::has_virtual_destructor_v<comm::osci::MutexHelper>);
}

TEST(Component, TracesCarryTheCodeOfTheirLevelOnlyWhileItIsOn) {
  struct Lines : common::log::trace::ILogRealTime3 {
    common::log::trace::CommonResult logRealTime(uint32_t, const common::log::trace::LogParameters*, ...) override {
      return common::log::COMMON_RESULT_OK;
    }
    common::log::trace::CommonResult logRealTimeVaList(uint32_t code, const common::log::trace::LogParameters* p,
                                                       va_list) override {
      const auto* record = static_cast<const common::log::trace::LogParametersExtended*>(p);
      lines.push_back({code, std::string(record->origin) + " " + record->fileName + " " + record->format});
      return common::log::COMMON_RESULT_OK;
    }
    std::vector<std::pair<uint32_t, std::string>> lines;
  };
  struct Refusing : FakeDiagnosisRegistration {
    int32_t registerDefaultDiagnoses(const std::string&, std::shared_ptr<common::log::diagnosis::ILog4>&) override {
      return -3;
    }
  };
  struct Case {
    bool message, error;
    std::vector<std::pair<uint32_t, std::string>> expected;
  };
  const std::string notLoaded = "common.oscilloscope dia.cpp Diagnosis bundle is not loaded";
  const std::string refused =
      "common.oscilloscope dia.cpp Calling 'registerDefaultDiagnoses' failed with error code 0x%08X";
  const Case cases[] = {
      {false, false, {}},
      {true, false, {{0x100A003Fu, notLoaded}}},
      {false, true, {{0x100F003Fu, refused}}},
      {true, true, {{0x100A003Fu, notLoaded}, {0x100F003Fu, refused}}},
  };
  for (const Case& c : cases) {
    Lines trace;
    common::log::trace::ILogRealTime3* previous = DebugTrace::getTrace();
    DebugTrace::setTrace(&trace);
    DebugTrace::getEnableStates() = common::log::trace::EnablingState(c.message, true, c.error);
    Dia dia;
    Refusing registration;
    EXPECT_EQ(Dia::sendNewDiag(0x100F0001, 0x0C310001, "", "a/b.cpp", "f", 1, "x"), OSCI_OK);
    dia.setDiagnosisHandler(&registration);
    DebugTrace::getEnableStates() = common::log::trace::EnablingState(false, false, false);
    DebugTrace::setTrace(previous);
    EXPECT_EQ(trace.lines, c.expected) << c.message << c.error;
  }
}

// The two text senders carry the user id in their record (0 for sendNewDiag,
// which also cuts the source to its file name); a diagnosis table goes out
// in the record without one.
TEST(Component, DiagnosesCarryTheRecordOfTheirSender) {
  DiagnosisCapture capture;
  ASSERT_EQ(Dia::sendNewDiag(0x100F0005, 0x0C310485, "", "src/impl/x/file", "f", 1, "n %d", 1), OSCI_OK);
  ASSERT_EQ(Dia::sendNewDiagnosis(7, 0x100F000B, 0x0C310860, "E", "src/impl/y/file", "g", 2, "t"), OSCI_OK);
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(comm::datalayer::CreateDiagnosisDirect(builder, 0x100F0001, 0x0C310001, "d"));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  ASSERT_EQ(Dia::sendDiagnosis(&value, "src/impl/z/file", "h", 3), OSCI_OK);
  const auto sent = capture.log().sent();
  ASSERT_EQ(sent.size(), 3u);
  struct Row {
    uint32_t classType;
    uint32_t userId;
    const char* entity;
    const char* file;
  };
  const Row rows[] = {{4, 0, "Oscilloscope", "file"}, {4, 7, "E", "src/impl/y/file"}, {3, 0, "", "src/impl/z/file"}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sent[i].classType, rows[i].classType) << i;
    EXPECT_EQ(sent[i].userId, rows[i].userId) << i;
    EXPECT_EQ(sent[i].entity, rows[i].entity) << i;
    EXPECT_EQ(sent[i].file, rows[i].file) << i;
  }
}

// Nodes that never come up are a failed start for the framework, not a
// success it would report while no client reaches the oscilloscope.
TEST(Component, AStartWhoseNodesDoNotRunFails) {
  TestFactory factory;  // hands out no provider
  PersistenceHelperItf helper{};
  RefusingScheduler scheduler;
  scheduler.refuseRegister = false;
  OsciCmp cmp;
  cmp.addDataLayer(&factory);
  cmp.addPersistenceHelper(&helper);
  cmp.addScheduler(&scheduler);
  ASSERT_EQ(cmp.init(), OSCI_CMP_OK);
  EXPECT_EQ(cmp.start(), OSCI_CMP_FAILED);
  EXPECT_FALSE(AppMgrProbe::isRunning(*cmp.getAppManager()));
  cmp.getAppManager()->stop();
}

}  // namespace

namespace comm::osci {
namespace {

// The description of a diagnosis table comes from a peer: it is sent as
// the text of the diagnosis, never taken as its format.
TEST(Component, ADiagnosisTableDescriptionIsSentAsItsTextNotAsAFormat) {
  DiagnosisCapture capture;
  const char* descriptions[] = {"100% done", "%s %s %n", "%08X%p", ""};
  for (const char* description : descriptions) {
    capture.log().clear();
    flatbuffers::FlatBufferBuilder builder;
    builder.Finish(comm::datalayer::CreateDiagnosisDirect(builder, 0x100F0001, 0x0C310001, description));
    Variant value;
    value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    ASSERT_EQ(Dia::sendDiagnosis(&value, "E", "f", "g", 1), OSCI_OK) << description;
    const auto sent = capture.log().sent();
    ASSERT_EQ(sent.size(), 1u) << description;
    EXPECT_EQ(sent[0].text, description);
    EXPECT_EQ(sent[0].mainCode, 0x100F0001u);
    EXPECT_EQ(sent[0].detailCode, 0x0C310001u);
  }
}

// Senders on worker threads take the diagnosis log while the framework's
// thread hands it out and takes it back: each sender works on a share of
// its own, so a log that its removal frees is never used after that.
TEST(Component, DiagnosesSentWhileTheServiceComesAndGoesUseALiveLog) {
  // Every registration hands out a new log, so a removal frees the last one.
  struct FreshLogs : FakeDiagnosisRegistration {
    int32_t registerDefaultDiagnoses(const std::string&, std::shared_ptr<common::log::diagnosis::ILog4>& log) override {
      log = std::make_shared<FakeDiagnosisLog>();
      return 0;
    }
  } registration;
  Dia dia;
  std::atomic<bool> done{false};
  std::atomic<uint64_t> sent{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < 3; ++t) {
    senders.emplace_back([&] {
      while (!done.load()) {
        EXPECT_EQ(Dia::sendNewDiag(0x100F0005, 0x0C310485, "", "a/b", "f", 1, "n %d", 1), OSCI_OK);
        sent.fetch_add(1);
      }
    });
  }
  for (int i = 0; i < 2000 || sent.load() < 100; ++i) {
    dia.setDiagnosisHandler(&registration);
    dia.removeDiagnosisHandler(&registration);
  }
  done.store(true);
  for (auto& sender : senders) sender.join();
  EXPECT_FALSE(Dia::getDiagnosisLog());
}

// A diagnosis given as a table that is missing, of another type, too short
// to hold a root or without its codes is refused and nothing is sent.
TEST(Component, DiagnosisTablesTheSenderRefuses) {
  DiagnosisCapture capture;
  flatbuffers::FlatBufferBuilder whole;
  whole.Finish(comm::datalayer::CreateDiagnosisDirect(whole, 0x100F0001, 0x0C310001, "d"));
  flatbuffers::FlatBufferBuilder noDetail;
  {
    comm::datalayer::DiagnosisBuilder table(noDetail);
    table.add_mainDiagnosisCode(0x100F0001);
    noDetail.Finish(table.Finish());
  }
  Variant text;
  text.setValue(std::string("not a table"));
  Variant eleven;
  eleven.setFlatbuffers(whole.GetBufferPointer(), 11);
  Variant detailMissing;
  detailMissing.setFlatbuffers(noDetail.GetBufferPointer(), noDetail.GetSize());
  struct Case {
    const char* what;
    const Variant* value;
    OsciResult result;
  };
  const Case cases[] = {{"no value", nullptr, ERR_OSCI_NULLPTR},
                        {"a text", &text, ERR_FLATBUFFER_INVALID},
                        {"11 bytes", &eleven, ERR_FLATBUFFER_INVALID},
                        {"no detailed code", &detailMissing, ERR_FLATBUFFER_INVALID}};
  for (const Case& c : cases) {
    EXPECT_EQ(Dia::sendDiagnosis(c.value, "Oscilloscope", "f", "g", 1), c.result) << c.what;
  }
  EXPECT_TRUE(capture.log().sent().empty());
}

// The instances' lock is a standard mutex with a virtual destructor whose
// native mutex follows the priority-inheritance protocol: such a mutex
// knows its owner, so an unlock from another thread is refused.
TEST(Component, TheInstanceLockIsAPriorityInheritingStandardMutex) {
  static_assert(std::is_base_of_v<std::mutex, InheritMutex>);
  static_assert(std::has_virtual_destructor_v<InheritMutex>);
  static_assert(std::has_virtual_destructor_v<MutexHelper>);
  InheritMutex mutex;
  mutex.lock();
  int foreignUnlock = 0;
  std::thread([&] { foreignUnlock = pthread_mutex_unlock(mutex.native_handle()); }).join();
  EXPECT_EQ(foreignUnlock, EPERM);
  EXPECT_FALSE(mutex.try_lock());
  mutex.unlock();
  EXPECT_TRUE(mutex.try_lock());
  mutex.unlock();
  MutexHelper helper;
  std::lock_guard<MutexHelper> held(helper);
}

// The nodes name an instance's entity on the provider's thread with every
// request while its worker sends diagnoses under that name: every read is
// one whole text that was set.
TEST(Component, AnEntityTextIsReadWholeWhileTheNodesSetIt) {
  OsciEntityInfo entity;
  const std::string shortOne = "oscilloscope/instances/a";
  const std::string longOne = "oscilloscope/instances/" + std::string(300, 'b') + "/cfg";
  std::atomic<bool> done{false};
  std::atomic<bool> reading{false};
  std::thread nodes([&] {
    // A loaded machine may run the whole loop before the reader starts.
    while (!reading.load()) std::this_thread::yield();
    for (int round = 0; round < 20000; ++round) entity.setEntityInfo(round % 2 ? shortOne : longOne);
    done = true;
  });
  size_t reads = 0;
  do {
    const std::string seen = entity.getEntityInfo();
    EXPECT_TRUE(seen.empty() || seen == shortOne || seen == longOne) << seen.size();
    ++reads;
    reading = true;
  } while (!done.load());
  nodes.join();
  EXPECT_GT(reads, 0u);
}


// The application manager on its own, without a component's services.

// The traces of the library, with their codes, while messages are on.
struct TraceLines : common::log::trace::ILogRealTime3 {
  TraceLines() : previous(DebugTrace::getTrace()) {
    DebugTrace::setTrace(this);
    DebugTrace::getEnableStates() = common::log::trace::EnablingState(true, true, true);
  }
  ~TraceLines() override {
    DebugTrace::getEnableStates() = common::log::trace::EnablingState(false, false, false);
    DebugTrace::setTrace(previous);
  }
  common::log::trace::CommonResult logRealTime(uint32_t, const common::log::trace::LogParameters*, ...) override {
    return common::log::COMMON_RESULT_OK;
  }
  common::log::trace::CommonResult logRealTimeVaList(uint32_t code, const common::log::trace::LogParameters* p,
                                                     va_list) override {
    const auto* record = static_cast<const common::log::trace::LogParametersExtended*>(p);
    std::lock_guard<std::mutex> lock(mutex);
    lines.push_back({code, std::string(record->fileName) + " " + record->format});
    return common::log::COMMON_RESULT_OK;
  }
  std::vector<std::pair<uint32_t, std::string>> taken() {
    std::lock_guard<std::mutex> lock(mutex);
    return lines;
  }
  common::log::trace::ILogRealTime3* previous;
  std::mutex mutex;
  std::vector<std::pair<uint32_t, std::string>> lines;
};

// The names of this process' threads.
std::multiset<std::string> threadNames() {
  std::multiset<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name)) names.insert(name);
  }
  return names;
}

// A thread that was just joined may still be listed for a moment.
size_t threadsNamedAfterAWhile(const std::string& name, size_t expected) {
  size_t count = threadNames().count(name);
  for (int i = 0; i < 1000 && count != expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    count = threadNames().count(name);
  }
  return count;
}

// A null component: the trace comes first, nothing is made, and the other
// operations answer without a graph to work on.
TEST(AppMgrAlone, ANullComponentMakesNothingAndTheOtherOperationsStillAnswer) {
  AppMgr app;
  {
    TraceLines trace;
    EXPECT_EQ(app.init(nullptr), ERR_OSCI_NULLPTR);
    const std::vector<std::pair<uint32_t, std::string>> expected{{TRACE_CODE_MESSAGE, "app_mgr.cpp AppMgr::init()"}};
    EXPECT_EQ(trace.taken(), expected);
  }
  EXPECT_EQ(app.getComponentIf(), nullptr);
  EXPECT_FALSE(app.getChanPoolIf());
  EXPECT_FALSE(app.getInstMngIf());
  EXPECT_FALSE(app.getStorageIf());
  EXPECT_EQ(app.getPersistentMngIf(), nullptr);
  EXPECT_EQ(AppMgrProbe::providerMgr(app), nullptr);
  app.updateAppState();
  app.stopApp();
  // No node provider: nothing restored, and the thread ends before a pass.
  std::atomic<int> pauses{0};
  AppMgrProbe::setPassPause(app, [&] { pauses.fetch_add(1); });
  EXPECT_EQ(app.start(), OSCI_OK);
  EXPECT_FALSE(AppMgrProbe::isRunning(app));
  EXPECT_EQ(app.stop(), OSCI_OK);
  EXPECT_EQ(pauses.load(), 0);
  EXPECT_EQ(app.deinit(), OSCI_OK);
}

// A component without its data-layer factory still gets the whole graph;
// the persistence manager has no client, so the restore at start fails
// with its diagnosis and start goes on with the thread "osci.mgr".
TEST(AppMgrAlone, AComponentWithoutItsDataLayerGetsTheGraphAndAStartThatGoesOn) {
  OsciCmp cmp;
  AppMgr app;
  {
    TraceLines trace;
    ASSERT_EQ(app.init(&cmp), OSCI_OK);
    ASSERT_FALSE(trace.taken().empty());
    EXPECT_EQ(trace.taken().front(), (std::pair<uint32_t, std::string>{TRACE_CODE_MESSAGE, "app_mgr.cpp AppMgr::init()"}));
  }
  EXPECT_EQ(app.getComponentIf(), &cmp);
  EXPECT_TRUE(app.getChanPoolIf());
  EXPECT_TRUE(app.getInstMngIf());
  EXPECT_TRUE(app.getStorageIf());
  IOsciPersistentMng* persistent = app.getPersistentMngIf();
  ASSERT_NE(persistent, nullptr);
  EXPECT_EQ(persistent->getOsciCmpIf(), &cmp);
  std::atomic<int> pauses{0};
  AppMgrProbe::setPassPause(app, [&] {
    pauses.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  DiagnosisCapture diag;
  EXPECT_EQ(threadsNamedAfterAWhile("osci.mgr", 0), 0u);
  ASSERT_EQ(app.start(), OSCI_OK);
  EXPECT_TRUE(AppMgrProbe::isRunning(app));
  const auto reported = diag.log().find(0x0C310394);
  ASSERT_NE(reported, nullptr);
  EXPECT_EQ(reported->mainCode, 0x100F0009u);
  EXPECT_EQ(reported->entity, "Oscilloscope");
  EXPECT_EQ(reported->text, "Restore error with:0xf0000001 after boot ");
  for (int i = 0; i < 2000 && pauses.load() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GE(pauses.load(), 2);
  EXPECT_EQ(threadsNamedAfterAWhile("osci.mgr", 1), 1u);
  EXPECT_EQ(app.stop(), OSCI_OK);
  EXPECT_FALSE(AppMgrProbe::isRunning(app));
  EXPECT_EQ(threadsNamedAfterAWhile("osci.mgr", 0), 0u);
  EXPECT_EQ(app.getPersistentMngIf(), nullptr);
  // The rest of the graph stays until the manager goes.
  EXPECT_TRUE(app.getInstMngIf());
  EXPECT_TRUE(app.getStorageIf());
}

// The provider's thread may still ask for the persistence manager while stop
// takes it away (a provider that kept answering after a failed run): the
// answer is the manager or none, never a torn read (the thread sanitizer
// build shows the race this guards against).
TEST(AppMgrAlone, ThePersistenceManagerAskedForWhileStopTakesItAway) {
  OsciCmp cmp;
  AppMgr app;
  ASSERT_EQ(app.init(&cmp), OSCI_OK);
  IOsciPersistentMng* const made = app.getPersistentMngIf();
  ASSERT_NE(made, nullptr);
  std::atomic<bool> asking{true};
  std::atomic<int> others{0};
  std::atomic<int> asked{0};
  std::thread provider([&] {
    while (asking.load()) {
      IOsciPersistentMng* seen = app.getPersistentMngIf();
      if (seen != made && seen != nullptr) others.fetch_add(1);
      asked.fetch_add(1);
    }
  });
  while (asked.load() < 100) std::this_thread::yield();
  ASSERT_EQ(app.start(), OSCI_OK);
  EXPECT_EQ(app.stop(), OSCI_OK);
  const int before = asked.load();
  while (asked.load() < before + 100) std::this_thread::yield();
  asking.store(false);
  provider.join();
  EXPECT_EQ(others.load(), 0);
  EXPECT_EQ(app.getPersistentMngIf(), nullptr);
}

// deinit releases the node provider only when the manager holds its last
// share.
TEST(AppMgrAlone, DeinitReleasesTheNodeProviderOnlyAsItsLastHolder) {
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared" : "held alone");
    OsciCmp cmp;
    AppMgr app;
    ASSERT_EQ(app.init(&cmp), OSCI_OK);
    ASSERT_NE(AppMgrProbe::providerMgr(app), nullptr);
    std::shared_ptr<ProviderMgr> other = shared ? AppMgrProbe::providerShare(app) : nullptr;
    EXPECT_EQ(app.stop(), OSCI_OK);
    EXPECT_EQ(app.deinit(), OSCI_OK);
    EXPECT_EQ(AppMgrProbe::providerMgr(app), shared ? other.get() : nullptr);
    if (shared) {
      EXPECT_EQ(other.use_count(), 2);
    }
  }
}

// An instance whose lookups fail as the test says; it notes what the pass
// asks of it and on which thread its periodic step runs.
class PassInstance : public OsciInstance {
 public:
  enum Fault { None, CfgFails, CfgEmpty, StateFails, StateEmpty };
  PassInstance(const std::string& name, Fault fault, bool qualifies)
      : OsciInstance(name, nullptr), m_fault(fault), m_qualifies(qualifies) {}
  OsciResult getInstCfgIf(std::shared_ptr<IOsciConfig>& out) override {
    if (m_fault == CfgFails) return ERR_OSCI_FAILED;
    if (m_fault == CfgEmpty) {
      out.reset();
      return OSCI_OK;
    }
    return OsciInstance::getInstCfgIf(out);
  }
  OsciResult getStateMachineIf(std::shared_ptr<IOsciStateMachine>& out) override {
    if (m_fault == StateFails) return ERR_OSCI_FAILED;
    if (m_fault == StateEmpty) {
      out.reset();
      return OSCI_OK;
    }
    return OsciInstance::getStateMachineIf(out);
  }
  bool isValidNOEventStaMchCheck(const BufferTypeEnum& buffer, const OsciStateEnum& state) override {
    asked.store(true);
    askedBuffer.store(buffer);
    askedState.store(state);
    return m_qualifies;
  }
  OsciResult executeCmdEventStaMch(const OsciCmdTypeEnum& cmd) override {
    // Slow enough that a pass that did not join would end first.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    event.store(cmd);
    onCaller.store(std::this_thread::get_id() == caller);
    ran.fetch_add(1);
    return OSCI_OK;
  }
  std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> asked{false};
  std::atomic<BufferTypeEnum> askedBuffer{CONTINUE};
  std::atomic<OsciStateEnum> askedState{OSCI_STATE_COMPLETE};
  std::atomic<int> ran{0};
  std::atomic<OsciCmdTypeEnum> event{OSCI_CMD_START};
  std::atomic<bool> onCaller{true};

 private:
  const Fault m_fault;
  const bool m_qualifies;
};

// Hands out the instances it is given, in its order; a name mapped to
// nothing is found empty, a name not mapped is not found.
class PassInstancesMng : public IOsciInstancesMng {
 public:
  std::vector<std::string> getInstances() override { return names; }
  OsciResult createInstance(std::string) override { return ERR_OSCI_FAILED; }
  OsciResult deleteInstance(std::string) override { return ERR_OSCI_FAILED; }
  OsciResult getInstanceProp(std::string&, fbtypes::osciInstanceFb&) override { return ERR_OSCI_FAILED; }
  OsciResult getInstanceIf(std::string name, std::shared_ptr<IOsciInstance>& out) override {
    const auto it = instances.find(name);
    if (it == instances.end()) return ERR_INSTANCE_NOT_EXIST;
    out = it->second;
    return OSCI_OK;
  }
  void updateInstMngState() override { updates.fetch_add(1); }
  void stopAllInstance() override { stops.fetch_add(1); }
  std::vector<std::string> names;
  std::map<std::string, std::shared_ptr<IOsciInstance>> instances;
  std::atomic<int> updates{0};
  std::atomic<int> stops{0};
};

// One pass: a name no longer known is skipped; an instance without its
// configuration or state record, or none at all, ends the walk; every
// instance that takes the periodic event gets it on a worker of its own,
// and the pass returns after all of them.
TEST(AppMgrAlone, APassWalksTheInstancesInTheirOrder) {
  struct Case {
    const char* what;
    const char* stop;  // the name placed between "a" and "b"
    PassInstance::Fault fault;
    bool known;
    bool found;
    bool bRuns;
  };
  const Case cases[] = {
      {"a name no longer known is skipped", "gone", PassInstance::None, false, false, true},
      {"an empty instance ends the walk", "empty", PassInstance::None, true, false, false},
      {"a failing configuration ends the walk", "cfg", PassInstance::CfgFails, true, true, false},
      {"an empty configuration ends the walk", "cfg0", PassInstance::CfgEmpty, true, true, false},
      {"a failing state record ends the walk", "state", PassInstance::StateFails, true, true, false},
      {"an empty state record ends the walk", "state0", PassInstance::StateEmpty, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppMgr app;
    auto mng = std::make_shared<PassInstancesMng>();
    auto a = std::make_shared<PassInstance>("a", PassInstance::None, true);
    auto idle = std::make_shared<PassInstance>("idle", PassInstance::None, false);
    auto between = std::make_shared<PassInstance>(c.stop, c.fault, true);
    auto b = std::make_shared<PassInstance>("b", PassInstance::None, true);
    mng->names = {"idle", "a", c.stop, "b"};
    mng->instances = {{"idle", idle}, {"a", a}, {"b", b}};
    if (c.known) mng->instances[c.stop] = c.found ? std::shared_ptr<IOsciInstance>(between) : nullptr;
    AppMgrProbe::setInstMng(app, mng);
    AppMgrProbe::runPass(app);
    // An instance that does not take the periodic event is asked and passed over.
    EXPECT_TRUE(idle->asked.load());
    EXPECT_EQ(idle->ran.load(), 0);
    // It is asked with the buffer type and state of its own records.
    EXPECT_EQ(idle->askedBuffer.load(), SINGLE_SHOT);
    EXPECT_EQ(idle->askedState.load(), OSCI_STATE_UNCONFIGURED);
    ASSERT_EQ(a->ran.load(), 1) << "the pass returns after its workers";
    EXPECT_EQ(a->event.load(), OSCI_CMD_NO_EVENT);
    EXPECT_FALSE(a->onCaller.load());
    EXPECT_FALSE(between->asked.load());
    EXPECT_EQ(between->ran.load(), 0);
    EXPECT_EQ(b->ran.load(), c.bRuns ? 1 : 0);
  }
}

// The state refresh and the stop of all instances go to the instances
// manager.
TEST(AppMgrAlone, TheStateRefreshAndTheStopOfAllGoToTheInstancesManager) {
  AppMgr app;
  auto mng = std::make_shared<PassInstancesMng>();
  AppMgrProbe::setInstMng(app, mng);
  app.updateAppState();
  app.updateAppState();
  app.stopApp();
  EXPECT_EQ(mng->updates.load(), 2);
  EXPECT_EQ(mng->stops.load(), 1);
}

}  // namespace
}  // namespace comm::osci
