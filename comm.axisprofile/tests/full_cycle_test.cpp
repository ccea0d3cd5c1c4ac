// A whole cycle through the component over real memories: the fake master
// serves the instance, its slave and the drive's CiA 402 dictionary; the
// OPERATING switch of the adaption callable boots to "Running"; then the
// test writes drive inputs into the input memory, ticks the adaption
// callable, reads actual values and writes command values through the
// profile's C table, ticks the distribution callable and reads the output
// memory; the power-on sequence runs over successive cycles.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

#include "comm/axisprofile/axisprofile_c.h"
#include "comm/datalayer/memory_itf.h"
#include "component_fixture.h"
#include "aprBootState_generated.h"
#include "memory_map_generated.h"
#include "trace_capture.h"
#include "axisprofile_manager_test_access.h"
#include "boot_mgr_test_access.h"

using namespace comm::axisprofile;
using comm::datalayer::DlResult;
using comm::datalayer::Variant;
namespace cs = common::scheduler;

namespace axprof_test {
namespace {

constexpr uint16_t ADDRESS = 1001;
const std::string MASTER = "fieldbuses/ethercat/master/instances/ethercatmaster/realtime_data/";

struct Var {
  const char* name;
  uint32_t offset;
  uint32_t bits;
};
const std::vector<Var> IN_VARS = {{"Master/Task.StartTime", 0, 64},
                                  {"Master/Task.CycleTime", 64, 32},
                                  {"Master/DistributedClocks.OutputShiftTime", 96, 32},
                                  {"Master/DistributedClocks.SendOffset", 128, 32},
                                  {"D1/Statusword", 160, 16},
                                  {"D1/Position", 176, 32},
                                  {"D1/Velocity", 208, 32},
                                  {"D1/Error", 240, 32},
                                  {"D1/Torque", 272, 16}};
const std::vector<Var> OUT_VARS = {{"D1/Controlword", 0, 16},
                                   {"D1/TargetPosition", 16, 32},
                                   {"D1/TargetVelocity", 48, 32},
                                   {"D1/TargetTorque", 80, 16}};

Variant mapOf(const std::vector<Var>& vars) {
  std::vector<Var> sorted = vars;
  std::sort(sorted.begin(), sorted.end(), [](const Var& a, const Var& b) { return std::strcmp(a.name, b.name) < 0; });
  flatbuffers::FlatBufferBuilder b;
  std::vector<flatbuffers::Offset<comm::datalayer::Variable>> list;
  for (const auto& v : sorted) list.push_back(comm::datalayer::CreateVariableDirect(b, v.name, v.offset, v.bits));
  b.Finish(comm::datalayer::CreateMemoryMapDirect(b, &list, 1));
  Variant value;
  value.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return value;
}

template <typename T>
std::vector<uint8_t> le(T value) {
  std::vector<uint8_t> bytes(sizeof(T));
  std::memcpy(bytes.data(), &value, sizeof(T));
  return bytes;
}

Variant args(std::vector<const char*> texts) {
  Variant v;
  v.setStrings(texts.data(), texts.size());
  return v;
}

// The boot's retries and passes in milliseconds instead of seconds.
void shortenWaits(AxisProfileCmp& cmp) {
  auto* manager = dynamic_cast<AxisProfileManager*>(cmp.getAxisProfileManager());
  AxisProfileManagerTestAccess::setBrowseRetryMs(*manager, 1);
  AxisProfileManagerTestAccess::setMemoryMapRetryMs(*manager, 1);
  auto* boot = dynamic_cast<BootMgr*>(cmp.getBootManager());
  BootMgrTestAccess::setPassWaitMs(*boot, 1);
  BootMgrTestAccess::setPollWaitMs(*boot, 1);
}

// The two callables; the scheduler may have made them from the factory's
// configuration already.
void fetchCallables(AxisProfileCmp& cmp, std::shared_ptr<cs::ICallable>& adaption,
                    std::shared_ptr<cs::ICallable>& distribution) {
  auto factory = std::dynamic_pointer_cast<AxisprofileCallableFactory>(cmp.getCallableFactory());
  ASSERT_TRUE(factory);
  adaption = factory->getCallable(CALLABLE_ADAPTION);
  if (!adaption) adaption = factory->createCallable(args({"adaption"}));
  distribution = factory->getCallable(CALLABLE_DISTRIBUTION);
  if (!distribution) distribution = factory->createCallable(args({"distribution"}));
  ASSERT_TRUE(adaption && distribution);
}

// The end phase of the OPERATING switch of both callables: the component
// is "Running" then.
void endOperatingSwitch(AxisProfileCmp& cmp, cs::ICallable& adaption, cs::ICallable& distribution) {
  for (cs::ICallable* callable : {&adaption, &distribution}) {
    Variant d;
    ASSERT_EQ(callable->execute(cs::SCHED_EVENT_SWITCH_TO_OPERATING, cs::SCHED_EVENT_PHASE_END, d),
              cs::SCHED_EVENT_RESPONSE_OKAY);
  }
  ASSERT_STREQ(cmp.getAxisProfileState(), "Running");
}

class FullCycleTest : public ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    provider = system->factory()->createProvider("ipc://");
    master = std::make_unique<FakeMaster>(provider, "ethercatmaster");
    FakeSlave& slave = master->slaves[ADDRESS];
    slave.name = "D1";
    slave.protocols = 1u << 2;
    // A linear CiA 402 drive: 0.001 m per increment.
    const uint32_t milliMetre = (static_cast<uint32_t>(static_cast<uint8_t>(-3)) << 24) | (0x01u << 16);
    slave.sdo[{0x60A8, 0}] = le(milliMetre);
    slave.sdo[{0x60A9, 0}] = le(milliMetre | (0x03u << 8));
    slave.sdo[{0x60AA, 0}] = le(milliMetre);
    slave.sdo[{0x2906, 1}] = le<uint16_t>(0);
    slave.sdo[{0x2906, 2}] = le<uint16_t>(1);
    slave.sdo[{0x2906, 3}] = le<int16_t>(0);
    slave.sdo[{0x6091, 1}] = le<uint32_t>(1);
    slave.sdo[{0x6091, 2}] = le<uint32_t>(1);
    slave.sdo[{0x6092, 1}] = le<uint32_t>(1);
    slave.sdo[{0x6076, 0}] = le<uint32_t>(1000);
    slave.sdo[{0x6502, 0}] = le<uint32_t>(0x380);
    slave.sdo[{0x60CA, 0}] = le<uint8_t>(4);
    slave.sdo[{0x605A, 0}] = le<uint16_t>(6);
    slave.sdo[{0x1018, 1}] = le<uint32_t>(AxisProfileBootingConfig::OWN_VENDOR_ID);
    std::vector<uint8_t> firmware(40, 0);
    const std::string text = "FW-AXS-DRIVE-V0606";
    std::copy(text.begin(), text.end(), firmware.begin());
    slave.sdo[{0x100A, 0}] = firmware;
    for (uint16_t index : {0x60D5, 0x60D6, 0x60D7, 0x60D8}) slave.sdo[{index, 0}] = le<uint16_t>(1);
    slave.dcOutputDelay = 250000;
    provider->start();
    auto* factory = system->factory();
    ASSERT_EQ(factory->createMemorySync(input, MASTER + "input", provider, 40, comm::datalayer::MemoryType::Input),
              DlResult(comm::datalayer::DL_OK));
    ASSERT_EQ(factory->createMemorySync(output, MASTER + "output", provider, 16, comm::datalayer::MemoryType::Output),
              DlResult(comm::datalayer::DL_OK));
    ASSERT_EQ(input->setMemoryMap(mapOf(IN_VARS)), DlResult(comm::datalayer::DL_OK));
    ASSERT_EQ(output->setMemoryMap(mapOf(OUT_VARS)), DlResult(comm::datalayer::DL_OK));
    writeInputs(0x0250, 0);
  }
  void TearDown() override {
    cmp.stop();
    cmp.deinit();
    if (input) system->factory()->deleteMemorySync(input);
    if (output) system->factory()->deleteMemorySync(output);
    master.reset();
    provider->stop();
    delete provider;
    ComponentTest::TearDown();
  }
  void writeInputs(uint16_t statusWord, int32_t position) {
    uint8_t* data = nullptr;
    ASSERT_EQ(input->beginAccess(data, 1), DlResult(comm::datalayer::DL_OK));
    const uint64_t start = 1000000000ull;
    const uint32_t cycle = 2000000;
    std::memcpy(data, &start, 8);
    std::memcpy(data + 8, &cycle, 4);
    std::memcpy(data + 20, &statusWord, 2);
    std::memcpy(data + 22, &position, 4);
    input->endAccess();
  }
  void readOutputs(uint16_t& controlWord, int32_t& position) {
    uint8_t* data = nullptr;
    ASSERT_EQ(output->beginAccess(data, 1), DlResult(comm::datalayer::DL_OK));
    std::memcpy(&controlWord, data, 2);
    std::memcpy(&position, data + 2, 4);
    output->endAccess();
  }
  void configureProfile() {
    createProfile("X1");
    const std::string base = "axisprofile/profiles/X1/cfg/";
    ASSERT_EQ(write(base + "device-name", text("D1")).result, comm::datalayer::DL_OK);
    ASSERT_EQ(write(base + "input-buffer", text(MASTER + "input")).result, comm::datalayer::DL_OK);
    ASSERT_EQ(write(base + "output-buffer", text(MASTER + "output")).result, comm::datalayer::DL_OK);
    const std::vector<std::pair<const char*, const char*>> inputs = {{"statusword", "D1/Statusword"},
                                                                     {"position", "D1/Position"},
                                                                     {"velocity", "D1/Velocity"},
                                                                     {"diagcode", "D1/Error"},
                                                                     {"torque-force", "D1/Torque"}};
    for (const auto& [id, uri] : inputs)
      ASSERT_EQ(write(base + "input-mapping/" + id, text(uri)).result, comm::datalayer::DL_OK) << id;
    const std::vector<std::pair<const char*, const char*>> outputs = {{"controlword", "D1/Controlword"},
                                                                      {"position", "D1/TargetPosition"},
                                                                      {"velocity", "D1/TargetVelocity"},
                                                                      {"torque-force", "D1/TargetTorque"}};
    for (const auto& [id, uri] : outputs)
      ASSERT_EQ(write(base + "output-mapping/" + id, text(uri)).result, comm::datalayer::DL_OK) << id;
  }
  std::string bootText() {
    NodeAnswer boot = read("axisprofile/system/boot-state");
    if (boot.result != comm::datalayer::DL_OK) return "?";
    return flatbuffers::GetRoot<comm::axisprofile::fbtypes::aprBootState>(boot.value.getData())->text()->str();
  }

  // Starts the component with short waits and configures X1.
  void startAndConfigure() {
    startComponent();
    shortenWaits(cmp);
    configureProfile();
  }
  // The BEGIN phase of the adaption callable's OPERATING switch, then its
  // EXECUTE phase until the boot has ended; the first EXECUTE is in process.
  void bootByOperatingSwitch(cs::ICallable& adaption, Variant& data, cs::SchedEventResponse& response) {
    ASSERT_EQ(adaption.execute(cs::SCHED_EVENT_SWITCH_TO_OPERATING, cs::SCHED_EVENT_PHASE_BEGIN, data),
              cs::SCHED_EVENT_RESPONSE_OKAY);
    response = adaption.execute(cs::SCHED_EVENT_SWITCH_TO_OPERATING, cs::SCHED_EVENT_PHASE_EXECUTE, data);
    EXPECT_EQ(response, cs::SCHED_EVENT_RESPONSE_IN_PROCESS);
    ASSERT_TRUE(eventually([&] {
      response = adaption.execute(cs::SCHED_EVENT_SWITCH_TO_OPERATING, cs::SCHED_EVENT_PHASE_EXECUTE, data);
      return response != cs::SCHED_EVENT_RESPONSE_IN_PROCESS;
    }));
  }
  // Configures X1 and runs the OPERATING switch of both callables until
  // the component is "Running".
  void bootToRunning(std::shared_ptr<cs::ICallable>& adaption, std::shared_ptr<cs::ICallable>& distribution,
                     Variant& data) {
    startAndConfigure();

    ASSERT_NO_FATAL_FAILURE(fetchCallables(cmp, adaption, distribution));
    auto factory = std::dynamic_pointer_cast<AxisprofileCallableFactory>(cmp.getCallableFactory());
    cs::SchedEventResponse response = cs::SCHED_EVENT_RESPONSE_IN_PROCESS;
    ASSERT_NO_FATAL_FAILURE(bootByOperatingSwitch(*adaption, data, response));
    ASSERT_EQ(response, cs::SCHED_EVENT_RESPONSE_OKAY) << bootText();
    EXPECT_EQ(factory->getCallableState(CALLABLE_ADAPTION), 4u);
    // The distribution callable follows the same switch.
    for (auto phase : {cs::SCHED_EVENT_PHASE_BEGIN, cs::SCHED_EVENT_PHASE_EXECUTE}) {
      Variant d;
      response = distribution->execute(cs::SCHED_EVENT_SWITCH_TO_OPERATING, phase, d);
      for (int i = 0; i < 100 && response == cs::SCHED_EVENT_RESPONSE_IN_PROCESS; ++i)
        response = distribution->execute(cs::SCHED_EVENT_SWITCH_TO_OPERATING, phase, d);
      ASSERT_EQ(response, cs::SCHED_EVENT_RESPONSE_OKAY);
    }
    ASSERT_NO_FATAL_FAILURE(endOperatingSwitch(cmp, *adaption, *distribution)) << bootText();
    EXPECT_EQ(bootText(), "Booting finished");
  }

  // Boots to "Running"; used is the profile X1 that the cycle then holds.
  void bootToRunningHolding(std::shared_ptr<cs::ICallable>& adaption, std::shared_ptr<cs::ICallable>& distribution,
                            IAxisProfileInternal*& used) {
    Variant data;
    ASSERT_NO_FATAL_FAILURE(bootToRunning(adaption, distribution, data));
    used = cmp.getAxisProfileManager()->getProfileByName("X1");
    ASSERT_NE(used, nullptr);
  }
  // Connects X1, hands the drive a position and ticks the adaption
  // callable: the actual position the profile then reports (NaN when any
  // step fails).
  double connectedPositionAfterTick(cs::ICallable& adaption, int32_t position) {
    std::shared_ptr<const IAxisProfileC> table;
    EXPECT_EQ(cmp.connectAxisProfile("X1", table), APR_OK);
    if (!table) return std::nan("");
    const IAxisProfileCyclicDataC* cyclic = table->getCyclicDataInterfaceC(table->handle);
    writeInputs(0x0250, position);
    Variant data;
    EXPECT_EQ(adaption.execute(cs::SCHED_EVENT_TICK, cs::SCHED_EVENT_PHASE_NONE, data), cs::SCHED_EVENT_RESPONSE_OKAY);
    ActualValuesDevice actual{};
    if (cyclic->getActualValuesDevice(cyclic->handle, &actual) != APR_OK) return std::nan("");
    return actual.position;
  }

  comm::datalayer::IProvider* provider = nullptr;
  std::unique_ptr<FakeMaster> master;
  std::shared_ptr<comm::datalayer::IMemoryOwner> input, output;
};

TEST_F(FullCycleTest, OperatingSwitchBootsToRunningAndACycleReachesTheDrive) {
  DiagnosisScope diagnoses;
  std::shared_ptr<cs::ICallable> adaption, distribution;
  Variant data;
  ASSERT_NO_FATAL_FAILURE(bootToRunning(adaption, distribution, data));
  auto factory = std::dynamic_pointer_cast<AxisprofileCallableFactory>(cmp.getCallableFactory());

  std::shared_ptr<const IAxisProfileC> table;
  ASSERT_EQ(cmp.connectAxisProfile("X1", table), APR_OK);
  const IAxisProfileCyclicDataC* cyclic = table->getCyclicDataInterfaceC(table->handle);
  const IAxisProfileStatusControlC* power = table->getStatusControlInterfaceC(table->handle);

  // Inputs of the drive reach the actual values.
  writeInputs(0x0250, -123456);
  ASSERT_EQ(adaption->execute(cs::SCHED_EVENT_TICK, cs::SCHED_EVENT_PHASE_NONE, data), cs::SCHED_EVENT_RESPONSE_OKAY);
  ActualValuesDevice actual{};
  ASSERT_EQ(cyclic->getActualValuesDevice(cyclic->handle, &actual), APR_OK);
  EXPECT_DOUBLE_EQ(actual.position, -123.456);
  EXPECT_EQ(power->getStatusWord(power->handle), 0x0250u);

  // Command values reach the output memory.
  CommandValuesDevice command{1.5, 0.0, 0.0, 0.0, 0.0};
  ASSERT_EQ(cyclic->setCommandValuesDevice(cyclic->handle, command), APR_OK);
  ASSERT_EQ(distribution->execute(cs::SCHED_EVENT_TICK, cs::SCHED_EVENT_PHASE_NONE, data),
            cs::SCHED_EVENT_RESPONSE_OKAY);
  uint16_t controlWord = 0;
  int32_t target = 0;
  readOutputs(controlWord, target);
  EXPECT_EQ(target, 1500);

  // The power-on sequence over successive cycles: the drive answers each
  // control word with the next state.
  const std::vector<std::pair<uint16_t, uint16_t>> steps = {{0x0250, 0x0006}, {0x0231, 0x0007}, {0x0233, 0x000F}};
  bool done = false;
  for (int cycle = 0; cycle < 50 && !done; ++cycle) {
    readOutputs(controlWord, target);
    uint16_t status = 0x0250;
    if ((controlWord & 0x000F) == 0x0006) status = 0x0231;
    if ((controlWord & 0x000F) == 0x0007) status = 0x0233;
    if ((controlWord & 0x000F) == 0x000F) status = 0x0237;
    writeInputs(status, -123456);
    adaption->execute(cs::SCHED_EVENT_TICK, cs::SCHED_EVENT_PHASE_NONE, data);
    const int32_t r = power->setPowerMode(power->handle, 2);
    distribution->execute(cs::SCHED_EVENT_TICK, cs::SCHED_EVENT_PHASE_NONE, data);
    done = r == 0 && status == 0x0237;
  }
  EXPECT_TRUE(done);
  EXPECT_EQ(power->getPowerMode(power->handle), 2);
  readOutputs(controlWord, target);
  EXPECT_EQ(controlWord & 0x000F, 0x000F);

  // SETUP brings the axis profile back to "Configuration"; the connected
  // table stays valid and a tick there leaves the outputs alone.
  Variant d;
  ASSERT_EQ(adaption->execute(cs::SCHED_EVENT_SWITCH_TO_SETUP, cs::SCHED_EVENT_PHASE_BEGIN, d),
            cs::SCHED_EVENT_RESPONSE_OKAY);
  cs::SchedEventResponse response = cs::SCHED_EVENT_RESPONSE_IN_PROCESS;
  for (int i = 0; i < 1000 && response == cs::SCHED_EVENT_RESPONSE_IN_PROCESS; ++i)
    response = adaption->execute(cs::SCHED_EVENT_SWITCH_TO_SETUP, cs::SCHED_EVENT_PHASE_EXECUTE, d);
  EXPECT_EQ(response, cs::SCHED_EVENT_RESPONSE_OKAY);
  EXPECT_TRUE(waitState("Configuration"));
  EXPECT_EQ(adaption->execute(cs::SCHED_EVENT_SWITCH_TO_SETUP, cs::SCHED_EVENT_PHASE_END, d),
            cs::SCHED_EVENT_RESPONSE_OKAY);
  EXPECT_EQ(factory->getCallableState(CALLABLE_ADAPTION), 5u);
  ASSERT_EQ(cyclic->setCommandValuesDevice(cyclic->handle, CommandValuesDevice{2.5, 0.0, 0.0, 0.0, 0.0}), APR_OK);
  distribution->execute(cs::SCHED_EVENT_TICK, cs::SCHED_EVENT_PHASE_NONE, d);
  readOutputs(controlWord, target);
  EXPECT_NE(target, 2500);
  // The profile is connected: it cannot be deleted now.
  EXPECT_LT(cmp.deleteAxisProfile("X1"), 0);
}

// A variable of the output map that lies past the end of its 16-byte memory
// would make every cycle write behind the memory: the mapping refuses it
// and the boot stops before the first cycle.
TEST_F(FullCycleTest, AMappedVariableBeyondItsMemoryStopsTheBoot) {
  DiagnosisScope diagnoses;
  TraceCapture traces;
  std::vector<Var> outside = OUT_VARS;
  outside.back() = {"D1/TargetTorque", 120, 16};
  ASSERT_EQ(output->setMemoryMap(mapOf(outside)), DlResult(comm::datalayer::DL_OK));
  startAndConfigure();
  std::shared_ptr<cs::ICallable> adaption, distribution;
  ASSERT_NO_FATAL_FAILURE(fetchCallables(cmp, adaption, distribution));
  Variant data;
  cs::SchedEventResponse response = cs::SCHED_EVENT_RESPONSE_IN_PROCESS;
  ASSERT_NO_FATAL_FAILURE(bootByOperatingSwitch(*adaption, data, response));
  EXPECT_NE(response, cs::SCHED_EVENT_RESPONSE_OKAY) << bootText();
  EXPECT_EQ(diagnoses.log->count(0x0C580091), 1u) << "the output mapping names the variable that does not fit";
  for (const DiagnosisRecord& d : diagnoses.log->records()) {
    if (d.detailedCode == 0x0C580091) {
      EXPECT_EQ(d.function, "initRealTimeMappingOutput") << d.text;
    }
  }
  EXPECT_NE(cmp.getAxisProfileState(), std::string("Running"));
  // Traced under the manager's operation, not the lambda that walks the map.
  bool traced = false;
  for (const TraceRecord& t : traces.records()) {
    if (t.text.find("Init RT output mapping failed!") == std::string::npos) continue;
    traced = true;
    EXPECT_EQ(t.function, "initMapping") << t.text;
  }
  EXPECT_TRUE(traced);
}

// A configuration load that the query admits while "Running" (the same
// profile with the same data): were it to delete and re-create the profile,
// the cycle's input and output groups would still hold the deleted object.
// The load is refused and the cycle goes on with the profile it had.
TEST_F(FullCycleTest, ALoadWhileRunningKeepsTheProfileTheCycleUses) {
  DiagnosisScope diagnoses;
  std::shared_ptr<cs::ICallable> adaption, distribution;
  IAxisProfileInternal* used = nullptr;
  ASSERT_NO_FATAL_FAILURE(bootToRunningHolding(adaption, distribution, used));

  const NodeAnswer saved = create("axisprofile/admin/cfg/save", persistenceParam("", "SAVE"));
  ASSERT_EQ(saved.result, comm::datalayer::DL_OK) << saved.text();
  const NodeAnswer query = create("axisprofile/admin/cfg/load", persistenceParam("", "QUERY"));
  ASSERT_EQ(query.result, comm::datalayer::DL_OK) << query.text();
  const NodeAnswer load = create("axisprofile/admin/cfg/load", persistenceParam("", "LOAD"));
  EXPECT_EQ(load.result, comm::datalayer::DL_SUBMODULE_FAILURE) << load.text();
  ASSERT_STREQ(cmp.getAxisProfileState(), "Running");
  EXPECT_EQ(cmp.getAxisProfileManager()->getProfileByName("X1"), used);

  EXPECT_DOUBLE_EQ(connectedPositionAfterTick(*adaption, 4321), 4.321);
}

// The list node creates and deletes through the component, whose rule
// admits both in "Configuration" only. Handed straight to the manager, a
// remove while "Running" would free a profile that the cycle's input and
// output groups still hold (the booting put every profile in them, connected
// or not), and the next tick would run on the freed object. The remove and a
// create are refused, and the cycle goes on with the profile it had.
TEST_F(FullCycleTest, WhileRunningTheListNodeNeitherRemovesNorAddsAProfile) {
  DiagnosisScope diagnoses;
  std::shared_ptr<cs::ICallable> adaption, distribution;
  IAxisProfileInternal* used = nullptr;
  ASSERT_NO_FATAL_FAILURE(bootToRunningHolding(adaption, distribution, used));

  EXPECT_EQ(client->removeSync("axisprofile/profiles/X1", ""), comm::datalayer::DL_FAILED);
  const NodeAnswer added = create("axisprofile/profiles", profileTable("X2", 2));
  EXPECT_EQ(added.result, comm::datalayer::DL_CREATION_FAILED) << added.text();
  EXPECT_EQ(added.detailCode(), 0x0C580060u);
  ASSERT_STREQ(cmp.getAxisProfileState(), "Running");
  EXPECT_EQ(cmp.getAxisProfileManager()->getProfileByName("X1"), used);
  EXPECT_EQ(cmp.getConfiguredProfileNumber(), 1u);

  EXPECT_DOUBLE_EQ(connectedPositionAfterTick(*adaption, 2468), 2.468);
}

TEST_F(FullCycleTest, SchedulerInStepModeSwitchesToOperatingAndCyclesTheDrive) {
  DiagnosisScope diagnoses;
  startAndConfigure();
  auto factory = std::dynamic_pointer_cast<AxisprofileCallableFactory>(cmp.getCallableFactory());
  ASSERT_TRUE(factory);
  ASSERT_TRUE(factory->getCallable(CALLABLE_ADAPTION)) << "placed by the scheduler from the factory's configuration";

  auto settle = [&] {
    for (int i = 0; i < 5000 && scheduler.switchPending(); ++i) {
      scheduler.step(1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  };
  scheduler.step(2);
  ASSERT_EQ(scheduler.requestState(cs::SCHED_STATE_SERVICE), cs::SCHED_S_OK);
  settle();
  ASSERT_EQ(scheduler.getState(), cs::SCHED_STATE_SERVICE);
  EXPECT_STREQ(cmp.getAxisProfileState(), "Configuration");
  // OPERATING asks for "Booting"; the switch stays in process until "Running".
  ASSERT_EQ(scheduler.requestState(cs::SCHED_STATE_OPERATING), cs::SCHED_S_OK);
  for (int i = 0; i < 5000 && scheduler.switchPending(); ++i) {
    scheduler.step(1);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_FALSE(scheduler.switchPending());
  ASSERT_EQ(scheduler.getState(), cs::SCHED_STATE_OPERATING);
  ASSERT_STREQ(cmp.getAxisProfileState(), "Running") << bootText();

  std::shared_ptr<const IAxisProfileC> table;
  ASSERT_EQ(cmp.connectAxisProfile("X1", table), APR_OK);
  const IAxisProfileCyclicDataC* cyclic = table->getCyclicDataInterfaceC(table->handle);
  // The task runs every 2 ms: two base cycles are one task cycle.
  writeInputs(0x0237, 4000);
  scheduler.step(2);
  ActualValuesDevice actual{};
  ASSERT_EQ(cyclic->getActualValuesDevice(cyclic->handle, &actual), APR_OK);
  EXPECT_DOUBLE_EQ(actual.position, 4.0);
  ASSERT_EQ(cyclic->setCommandValuesDevice(cyclic->handle, CommandValuesDevice{-0.5, 0.0, 0.0, 0.0, 0.0}), APR_OK);
  scheduler.step(2);
  uint16_t controlWord = 0;
  int32_t target = 0;
  readOutputs(controlWord, target);
  EXPECT_EQ(target, -500);

  // SETUP requests "Configuration".
  ASSERT_EQ(scheduler.requestState(cs::SCHED_STATE_SETUP), cs::SCHED_S_OK);
  for (int i = 0; i < 5000 && scheduler.switchPending(); ++i) {
    scheduler.step(1);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_TRUE(waitState("Configuration"));
}

// The same road with a Sercos drive: a rotary axis, 0.0001 degree per
// position increment, its service-channel dictionary on the fake master;
// the power bits of its control word follow the ready state cycle by cycle.
constexpr uint16_t SERCOS_ADDRESS = 1001;  // the first slave on the bus
const std::vector<Var> SOE_IN = {{"Master/Task.StartTime", 0, 64},
                                 {"Master/Task.CycleTime", 64, 32},
                                 {"Master/DistributedClocks.OutputShiftTime", 96, 32},
                                 {"Master/DistributedClocks.SendOffset", 128, 32},
                                 {"S1/Statusword", 160, 16},
                                 {"S1/Position", 176, 32},
                                 {"S1/Velocity", 208, 32},
                                 {"S1/Diagnosis", 240, 32}};
const std::vector<Var> SOE_OUT = {{"S1/Controlword", 0, 16}, {"S1/TargetPosition", 16, 32}, {"S1/TargetVelocity", 48, 32}};

std::string diagnosisTexts(const DiagnosisScope& scope) {
  std::string out;
  for (const auto& r : scope.log->records()) out += "\n" + std::to_string(r.detailedCode) + " " + r.text;
  return out;
}

class SercosFullCycleTest : public ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    provider = system->factory()->createProvider("ipc://");
    master = std::make_unique<FakeMaster>(provider, "ethercatmaster");
    FakeSlave& slave = master->slaves[SERCOS_ADDRESS];
    slave.name = "S1";
    slave.protocols = 1u << 4;
    auto put = [&](uint16_t idn, std::vector<uint8_t> bytes) { slave.soe[{0, idn}] = std::move(bytes); };
    put(76, le<uint16_t>(0x0002));
    put(77, le<uint16_t>(0));
    put(78, le<int16_t>(0));
    put(79, le<uint32_t>(3600000));
    put(103, le<uint32_t>(0));
    put(44, le<uint16_t>(0x0022));
    put(45, le<uint16_t>(1));
    put(46, le<int16_t>(-4));
    put(160, le<uint16_t>(2));
    put(161, le<uint16_t>(1));
    put(162, le<int16_t>(-3));
    const uint16_t slots[8] = {32, 33, 34, 35, 284, 285, 286, 287};
    const uint16_t modes[8] = {11, 2, 0x8101, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) put(slots[i], le(modes[i]));
    for (uint16_t idn : {38, 138, 49, 50}) put(idn, le<int32_t>(0));
    put(91, le<uint32_t>(1000));
    put(39, le<int32_t>(-2000));
    put(55, le<uint16_t>(0));
    put(277, le<uint16_t>(0x0040));
    put(115, le<uint16_t>(0x0080));
    put(static_cast<uint16_t>(0x8000u | 187), le<uint16_t>(2));
    slave.dcActive = true;
    slave.dcShift = 100000;
    slave.dcOutputDelay = 250000;
    provider->start();
    auto* factory = system->factory();
    ASSERT_EQ(factory->createMemorySync(input, MASTER + "input", provider, 40, comm::datalayer::MemoryType::Input),
              DlResult(comm::datalayer::DL_OK));
    ASSERT_EQ(factory->createMemorySync(output, MASTER + "output", provider, 16, comm::datalayer::MemoryType::Output),
              DlResult(comm::datalayer::DL_OK));
    ASSERT_EQ(input->setMemoryMap(mapOf(SOE_IN)), DlResult(comm::datalayer::DL_OK));
    ASSERT_EQ(output->setMemoryMap(mapOf(SOE_OUT)), DlResult(comm::datalayer::DL_OK));
    writeInputs(0x0000, 0, 0, 0);
  }
  void TearDown() override {
    cmp.stop();
    cmp.deinit();
    if (input) system->factory()->deleteMemorySync(input);
    if (output) system->factory()->deleteMemorySync(output);
    master.reset();
    provider->stop();
    delete provider;
    ComponentTest::TearDown();
  }
  void writeInputs(uint16_t statusWord, int32_t position, int32_t velocity, uint32_t diagnosis) {
    uint8_t* data = nullptr;
    ASSERT_EQ(input->beginAccess(data, 1), DlResult(comm::datalayer::DL_OK));
    const uint64_t start = 1000000000ull;
    const uint32_t cycle = 2000000;
    std::memcpy(data, &start, 8);
    std::memcpy(data + 8, &cycle, 4);
    std::memcpy(data + 20, &statusWord, 2);
    std::memcpy(data + 22, &position, 4);
    std::memcpy(data + 26, &velocity, 4);
    std::memcpy(data + 30, &diagnosis, 4);
    input->endAccess();
  }
  void readOutputs(uint16_t& controlWord, int32_t& position, int32_t& velocity) {
    uint8_t* data = nullptr;
    ASSERT_EQ(output->beginAccess(data, 1), DlResult(comm::datalayer::DL_OK));
    std::memcpy(&controlWord, data, 2);
    std::memcpy(&position, data + 2, 4);
    std::memcpy(&velocity, data + 6, 4);
    output->endAccess();
  }
  std::string bootText() {
    NodeAnswer boot = read("axisprofile/system/boot-state");
    if (boot.result != comm::datalayer::DL_OK) return "?";
    return flatbuffers::GetRoot<comm::axisprofile::fbtypes::aprBootState>(boot.value.getData())->text()->str();
  }

  comm::datalayer::IProvider* provider = nullptr;
  std::unique_ptr<FakeMaster> master;
  std::shared_ptr<comm::datalayer::IMemoryOwner> input, output;
};

TEST_F(SercosFullCycleTest, OperatingSwitchBootsToRunningAndACycleReachesTheDrive) {
  DiagnosisScope diagnoses;
  startComponent();
  shortenWaits(cmp);

  ASSERT_EQ(create("axisprofile/profiles", profileTable("S", 1)).result, comm::datalayer::DL_OK);
  const std::string base = "axisprofile/profiles/S/cfg/";
  ASSERT_EQ(write(base + "device-name", text("S1")).result, comm::datalayer::DL_OK);
  ASSERT_EQ(write(base + "input-buffer", text(MASTER + "input")).result, comm::datalayer::DL_OK);
  ASSERT_EQ(write(base + "output-buffer", text(MASTER + "output")).result, comm::datalayer::DL_OK);
  const std::vector<std::pair<const char*, const char*>> inputs = {
      {"statusword", "S1/Statusword"}, {"position", "S1/Position"}, {"velocity", "S1/Velocity"},
      {"diagcode", "S1/Diagnosis"}};
  for (const auto& [id, uri] : inputs)
    ASSERT_EQ(write(base + "input-mapping/" + id, text(uri)).result, comm::datalayer::DL_OK) << id;
  const std::vector<std::pair<const char*, const char*>> outputs = {
      {"controlword", "S1/Controlword"}, {"position", "S1/TargetPosition"}, {"velocity", "S1/TargetVelocity"}};
  for (const auto& [id, uri] : outputs)
    ASSERT_EQ(write(base + "output-mapping/" + id, text(uri)).result, comm::datalayer::DL_OK) << id;

  std::shared_ptr<cs::ICallable> adaption, distribution;
  ASSERT_NO_FATAL_FAILURE(fetchCallables(cmp, adaption, distribution));
  for (auto* callable : {adaption.get(), distribution.get()}) {
    for (auto phase : {cs::SCHED_EVENT_PHASE_BEGIN, cs::SCHED_EVENT_PHASE_EXECUTE}) {
      Variant d;
      cs::SchedEventResponse response = cs::SCHED_EVENT_RESPONSE_IN_PROCESS;
      for (int i = 0; i < 5000 && response == cs::SCHED_EVENT_RESPONSE_IN_PROCESS; ++i) {
        response = callable->execute(cs::SCHED_EVENT_SWITCH_TO_OPERATING, phase, d);
        if (response == cs::SCHED_EVENT_RESPONSE_IN_PROCESS) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_EQ(response, cs::SCHED_EVENT_RESPONSE_OKAY) << bootText() << diagnosisTexts(diagnoses);
    }
  }
  ASSERT_NO_FATAL_FAILURE(endOperatingSwitch(cmp, *adaption, *distribution)) << bootText();
  EXPECT_EQ(bootText(), "Booting finished");

  std::shared_ptr<const IAxisProfileC> table;
  ASSERT_EQ(cmp.connectAxisProfile("S", table), APR_OK);
  const IAxisProfileCyclicDataC* cyclic = table->getCyclicDataInterfaceC(table->handle);

  // Drive inputs through the adaption tick: one turn, 100 increments/s.
  Variant data;
  writeInputs(0xC108, 3600000, 100, 0);
  ASSERT_EQ(adaption->execute(cs::SCHED_EVENT_TICK, cs::SCHED_EVENT_PHASE_NONE, data), cs::SCHED_EVENT_RESPONSE_OKAY);
  ActualValuesDevice actual{};
  ASSERT_EQ(cyclic->getActualValuesDevice(cyclic->handle, &actual), APR_OK);
  EXPECT_NEAR(actual.position, 360.0, 1e-9);
  EXPECT_NEAR(actual.velocity, 3.6, 1e-12);
  EXPECT_TRUE(actual.valid);

  // Command values through the distribution tick into the output memory.
  ASSERT_EQ(cyclic->setCommandValuesDevice(cyclic->handle, CommandValuesDevice{90.0, 0.3600001, 0, 0, 0}), APR_OK);
  ASSERT_EQ(distribution->execute(cs::SCHED_EVENT_TICK, cs::SCHED_EVENT_PHASE_NONE, data),
            cs::SCHED_EVENT_RESPONSE_OKAY);
  uint16_t controlWord = 0;
  int32_t target = 0;
  int32_t velocity = 0;
  readOutputs(controlWord, target, velocity);
  EXPECT_EQ(target, 900000);
  EXPECT_EQ(velocity, 10);

  // The next cycle carries the next inputs.
  writeInputs(0xC108, -1800000, -50, 0);
  ASSERT_EQ(adaption->execute(cs::SCHED_EVENT_TICK, cs::SCHED_EVENT_PHASE_NONE, data), cs::SCHED_EVENT_RESPONSE_OKAY);
  ASSERT_EQ(cyclic->getActualValuesDevice(cyclic->handle, &actual), APR_OK);
  EXPECT_NEAR(actual.position, -180.0, 1e-9);
  EXPECT_NEAR(actual.velocity, -1.8, 1e-12);

  // Power over successive cycles: refused while the drive is not ready for
  // power (ready state 1), accepted at ready state 3, where drive on,
  // enable and halt release reach the output memory; off clears drive on.
  const IAxisProfileStatusControlC* power = table->getStatusControlInterfaceC(table->handle);
  struct Step {
    uint16_t status;
    int32_t request;
    int32_t result;
    uint16_t powerBits;  // bits 15..13 of the control word after the cycle
  };
  const Step steps[] = {{0x4000, POWER_ON, APR_WRONG_DEVICE_STATE, 0x0000},
                        {0xC000, POWER_ON, APR_OK, 0xE000},
                        {0xC008, POWER_OFF, APR_OK, 0x4000}};
  for (const Step& step : steps) {
    writeInputs(step.status, 0, 0, 0);
    ASSERT_EQ(adaption->execute(cs::SCHED_EVENT_TICK, cs::SCHED_EVENT_PHASE_NONE, data), cs::SCHED_EVENT_RESPONSE_OKAY);
    EXPECT_EQ(power->setPowerMode(power->handle, step.request), step.result) << std::hex << step.status;
    ASSERT_EQ(distribution->execute(cs::SCHED_EVENT_TICK, cs::SCHED_EVENT_PHASE_NONE, data),
              cs::SCHED_EVENT_RESPONSE_OKAY);
    readOutputs(controlWord, target, velocity);
    EXPECT_EQ(controlWord & 0xE000, step.powerBits) << std::hex << step.status;
  }
}

// A configuration load runs on a worker thread of its own and deletes and
// re-creates the profile, while the provider's thread serves reads of that
// profile's nodes. Without one lock over both, a read walks a profile being
// deleted; with it, every read sees the profile there or gone.
TEST_F(FullCycleTest, ReadsOfAProfileWhileALoadReplacesItSeeItThereOrGone) {
  DiagnosisScope diagnoses;
  startAndConfigure();
  const NodeAnswer saved = create("axisprofile/admin/cfg/save", persistenceParam("", "SAVE"));
  ASSERT_EQ(saved.result, comm::datalayer::DL_OK) << saved.text();
  std::unique_ptr<comm::datalayer::IClient> reader(system->factory()->createClient("ipc://"));
  ASSERT_TRUE(eventually([&] { return reader->isConnected(); }));
  std::atomic<bool> loading{true};
  std::atomic<int> reads{0}, unexpected{0};
  std::thread readers([&] {
    while (loading.load()) {
      Variant mapping;
      reader->readSync("axisprofile/profiles/X1/cfg/input-mapping", &mapping, "");
      Variant value;
      const auto r = reader->readSync("axisprofile/profiles/X1/cfg/device-name", &value, "");
      ++reads;
      if (r == comm::datalayer::DL_OK) {
        // Re-created but not yet configured, or configured: never anything else.
        const char* got = value.getType() == comm::datalayer::VariantType::STRING ? value.getString() : nullptr;
        if (got == nullptr || (std::string(got) != "D1" && std::string(got) != "")) ++unexpected;
      }
    }
  });
  for (int i = 0; i < 40; ++i) {
    const NodeAnswer load = create("axisprofile/admin/cfg/load", persistenceParam("", "LOAD"));
    EXPECT_EQ(load.result, comm::datalayer::DL_OK) << i << " " << load.text();
  }
  loading = false;
  readers.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(unexpected.load(), 0);
  EXPECT_TRUE(cmp.profileExists("X1"));
  const NodeAnswer name = read("axisprofile/profiles/X1/cfg/device-name");
  ASSERT_EQ(name.result, comm::datalayer::DL_OK);
  EXPECT_STREQ(name.value.getString(), "D1");
}

}  // namespace
}  // namespace axprof_test
