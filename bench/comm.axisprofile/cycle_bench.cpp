// One whole cycle of 64 axes in the manager over real input and output
// memories of a data-layer system: the adaption tick (processDataAt), per
// axis the cyclic-data C table (actual values out, command values in), the
// distribution tick (processDataMdt and the auxiliary jobs). Baseline in the
// same run: inside the same memory access brackets, copy the same words of
// the 64 axes at the same offsets and multiply each by its weight. Prints
// both, their ratio and the allocations of the measured loop (goal: none);
// goal: within 10 times the plain loop. Runs for CANopen and Sercos axes.

#include <benchmark/benchmark.h>
#include <flatbuffers/flatbuffers.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "comm/axisprofile/axisprofile_manager.h"
#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/iprovider.h"
#include "memory_map_generated.h"
#include "testing/alloc_counter.h"
#include "axisprofile_manager_test_access.h"

#include "testing/persistence_folder.h"

namespace {

using namespace comm::axisprofile;
using comm::datalayer::DlResult;
using Clock = std::chrono::steady_clock;

constexpr int AXES = 64;
constexpr uint32_t IN_BYTES_PER_AXIS = 16;   // statusword 2, position 4, velocity 4, diagcode 4, torque 2
constexpr uint32_t OUT_BYTES_PER_AXIS = 12;  // controlword 2, position 4, velocity 4, torque 2
const char* const IN_ADDR = "bench/axisprofile/input";
const char* const OUT_ADDR = "bench/axisprofile/output";

struct Field {
  uint32_t id;
  const char* suffix;
  uint32_t byte;
  uint32_t bits;
};
const Field INPUTS[] = {{IN_STATUSWORD, "sw", 0, 16},
                        {IN_POSITION, "pos", 2, 32},
                        {IN_VELOCITY, "vel", 6, 32},
                        {IN_DIAGCODE, "dc", 10, 32},
                        {IN_TORQUE_FORCE, "tq", 14, 16}};
const Field OUTPUTS[] = {{OUT_CONTROLWORD, "cw", 0, 16},
                         {OUT_POSITION, "tpos", 2, 32},
                         {OUT_VELOCITY, "tvel", 6, 32},
                         {OUT_TORQUE_FORCE, "ttq", 10, 16}};

std::string varName(int axis, const char* suffix) { return "Axis" + std::to_string(axis) + "/" + suffix; }

comm::datalayer::Variant mapOf(const Field* fields, size_t n, uint32_t stride) {
  struct Entry {
    std::string name;
    uint32_t offset, bits;
  };
  std::vector<Entry> entries;
  for (int axis = 0; axis < AXES; ++axis)
    for (size_t i = 0; i < n; ++i)
      entries.push_back({varName(axis, fields[i].suffix), (axis * stride + fields[i].byte) * 8, fields[i].bits});
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  flatbuffers::FlatBufferBuilder b;
  std::vector<flatbuffers::Offset<comm::datalayer::Variable>> list;
  for (const auto& e : entries) list.push_back(comm::datalayer::CreateVariableDirect(b, e.name.c_str(), e.offset, e.bits));
  b.Finish(comm::datalayer::CreateMemoryMapDirect(b, &list, 1));
  comm::datalayer::Variant value;
  value.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return value;
}

comm::datalayer::DatalayerSystemOptions options(const std::string& base) {
  comm::datalayer::DatalayerSystemOptions o;
  o.startPauseMs = 0;
  o.brokerStartDelayMs = 20;
  o.tcpPortFrontend = 0;
  o.tcpPortBackend = 0;
  testing_support::setPersistenceFolder(base, base);
  return o;
}

struct Cycle {
  explicit Cycle(AxisProfileType type) {
    char pattern[] = "/tmp/axprof-bench-XXXXXX";
    base = mkdtemp(pattern);
    system = std::make_unique<comm::datalayer::DatalayerSystem>(base, options(base));
    system->start(true);
    auto* factory = system->factory();
    provider = factory->createProvider("ipc://");
    provider->start();
    comm::datalayer::Variant noMap;
    factory->createMemorySync(input, IN_ADDR, provider, AXES * IN_BYTES_PER_AXIS, comm::datalayer::MemoryType::Input);
    factory->createMemorySync(output, OUT_ADDR, provider, AXES * OUT_BYTES_PER_AXIS,
                              comm::datalayer::MemoryType::Output);
    input->setMemoryMap(mapOf(INPUTS, 5, IN_BYTES_PER_AXIS));
    output->setMemoryMap(mapOf(OUTPUTS, 4, OUT_BYTES_PER_AXIS));
    uint8_t* data = nullptr;
    if (input->beginAccess(data, 1) == comm::datalayer::DL_OK) {
      for (int axis = 0; axis < AXES; ++axis) {
        const uint16_t sw = 0x0637;
        const int32_t pos = 1000 * axis;
        std::memcpy(data + axis * IN_BYTES_PER_AXIS, &sw, 2);
        std::memcpy(data + axis * IN_BYTES_PER_AXIS + 2, &pos, 4);
      }
      input->endAccess();
    }

    *manager.getStateMachineStatusIF() = &status;
    manager.setDataLayer(factory, nullptr);
    bool created = true;
    for (int axis = 0; axis < AXES && created; ++axis) {
      const std::string name = "A" + std::to_string(axis);
      created = manager.createAxisProfile(type, name) == APR_OK &&
                manager.setProfileInputBuffer(name.c_str(), IN_ADDR) == APR_OK &&
                manager.setProfileOutputBuffer(name.c_str(), OUT_ADDR) == APR_OK;
      IAxisProfileInternal* profile = created ? manager.getProfileByName(name.c_str()) : nullptr;
      if (profile == nullptr) break;
      profiles.push_back(profile);
      for (const Field& f : INPUTS)
        created = created &&
                  profile->getMappingHandler()->configureInputValue(static_cast<InputMappingValueID>(f.id),
                                                                    varName(axis, f.suffix).c_str()) == APR_OK;
      for (const Field& f : OUTPUTS)
        created = created &&
                  profile->getMappingHandler()->configureOutputValue(static_cast<OutputMappingValueID>(f.id),
                                                                     varName(axis, f.suffix).c_str()) == APR_OK;
      std::shared_ptr<const IAxisProfileC> table;
      created = created && manager.connectAxisProfile(name, table) == APR_OK && table != nullptr;
      if (!created) break;
      tables.push_back(table);
      cyclic.push_back(table->getCyclicDataInterfaceC(table->handle));
    }
    std::atomic<bool> abort{false};
    AxisProfileManagerTestAccess::setMemoryMapRetryMs(manager, 1);
    ok = created && profiles.size() == AXES && manager.initMemory() == APR_OK &&
         manager.initMapping(abort) == APR_OK;
    // Every field of every axis resolved in the maps: otherwise a pass copies
    // nothing and still answers APR_OK.
    for (IAxisProfileInternal* profile : profiles)
      ok = ok && profile->getMappingHandler()->getInputRealtimeInfo().size() == std::size(INPUTS) &&
           profile->getMappingHandler()->getOutputRealtimeInfo().size() == std::size(OUTPUTS);
    if (!ok) std::printf("setup of the %s cycle failed\n", type == APR_TYPE_COE ? "CANopen" : "Sercos");
    factory->openMemory(inUser, IN_ADDR);
    factory->openMemory(outUser, OUT_ADDR);
    // The users open after the call returns; until then every access fails.
    ok = ok && accessible(inUser) && accessible(outUser);
  }
  static bool accessible(const std::shared_ptr<comm::datalayer::IMemoryUser>& user) {
    for (int i = 0; user && i < 5000; ++i) {
      uint8_t* data = nullptr;
      const bool open = user->beginAccess(data, 1) == comm::datalayer::DL_OK;
      user->endAccess();
      if (open) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  ~Cycle() {
    tables.clear();
    cyclic.clear();
    manager.closeAllMemories();
    system->factory()->closeMemory(inUser);
    system->factory()->closeMemory(outUser);
    system->factory()->deleteMemorySync(input);
    system->factory()->deleteMemorySync(output);
    provider->stop();
    delete provider;
    system->stop(false);
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
  }

  // False when a step fails or an axis has no valid data: that cycle is not
  // the one described.
  bool axisProfileCycle() {
    bool good = manager.processDataAt() == APR_OK;
    for (int axis = 0; axis < AXES; ++axis) {
      const IAxisProfileCyclicDataC* c = cyclic[axis];
      good = c->getActualValuesDevice(c->handle, &actual[axis]) == APR_OK && actual[axis].valid && good;
      command.position = actual[axis].position + 1e-3;
      good = c->setCommandValuesDevice(c->handle, command) == APR_OK && good;
    }
    good = manager.processDataMdt() == APR_OK && good;
    good = manager.processAuxJobs() == APR_OK && good;
    benchmark::DoNotOptimize(actual);
    return good;
  }

  // The same words copied and weighted by hand in the same brackets.
  bool plainCycle() {
    uint8_t* in = nullptr;
    bool good = inUser->beginAccess(in, 1) == comm::datalayer::DL_OK;
    if (good) {
      for (int axis = 0; axis < AXES; ++axis) {
        const uint8_t* p = in + axis * IN_BYTES_PER_AXIS;
        uint16_t sw;
        int32_t pos, vel;
        int16_t tq;
        std::memcpy(&sw, p, 2);
        std::memcpy(&pos, p + 2, 4);
        std::memcpy(&vel, p + 6, 4);
        std::memcpy(&tq, p + 14, 2);
        plain[axis].position = pos * weight;
        plain[axis].velocity = vel * weight;
        plain[axis].torque = tq * weight;
        plain[axis].valid = sw != 0;
      }
    }
    good = inUser->endAccess() == comm::datalayer::DL_OK && good;
    uint8_t* out = nullptr;
    const bool writable = outUser->beginAccess(out, 1) == comm::datalayer::DL_OK;
    if (writable) {
      for (int axis = 0; axis < AXES; ++axis) {
        uint8_t* p = out + axis * OUT_BYTES_PER_AXIS;
        const uint16_t cw = 0x000F;
        const int32_t pos = static_cast<int32_t>((plain[axis].position + 1e-3) / weight);
        const int32_t vel = static_cast<int32_t>(plain[axis].velocity / weight);
        const int16_t tq = static_cast<int16_t>(plain[axis].torque / weight);
        std::memcpy(p, &cw, 2);
        std::memcpy(p + 2, &pos, 4);
        std::memcpy(p + 6, &vel, 4);
        std::memcpy(p + 10, &tq, 2);
      }
    }
    good = outUser->endAccess() == comm::datalayer::DL_OK && writable && good;
    benchmark::DoNotOptimize(plain);
    return good;
  }

  std::string base;
  std::unique_ptr<comm::datalayer::DatalayerSystem> system;
  comm::datalayer::IProvider* provider = nullptr;
  std::shared_ptr<comm::datalayer::IMemoryOwner> input, output;
  std::shared_ptr<comm::datalayer::IMemoryUser> inUser, outUser;
  StateMachineState status = SM_RUNNING;
  AxisProfileManager manager;
  std::vector<IAxisProfileInternal*> profiles;
  std::vector<std::shared_ptr<const IAxisProfileC>> tables;
  std::vector<const IAxisProfileCyclicDataC*> cyclic;
  ActualValuesDevice actual[AXES]{};
  ActualValuesDevice plain[AXES]{};
  CommandValuesDevice command{0.0, 1.0, 0.5, 0.0, 0.0};
  double weight = 1.0;
  bool ok = false;
};

// `failed` counts the calls of f that returned false, warm-up included.
template <typename F>
double nsPerCall(F&& f, uint64_t& allocations, long& failed, int iterations = 20000) {
  failed = 0;
  for (int i = 0; i < 1000; ++i) failed += f() ? 0 : 1;
  double best = 1e300;
  const uint64_t before = testing_support::allocationCount();
  for (int round = 0; round < 5; ++round) {
    const auto start = Clock::now();
    for (int i = 0; i < iterations; ++i) failed += f() ? 0 : 1;
    best = std::min(best, std::chrono::duration<double, std::nano>(Clock::now() - start).count() / iterations);
  }
  allocations = testing_support::allocationCount() - before;
  return best;
}

void compare(const char* name, AxisProfileType type) {
  Cycle cycle(type);
  if (!cycle.ok) {
    std::printf("%-8s %d axes: GOAL MISSED: not measured, the setup failed\n", name, AXES);
    return;
  }
  uint64_t allocations = 0, baseAllocations = 0;
  long failed = 0, baseFailed = 0;
  const double own = nsPerCall([&] { return cycle.axisProfileCycle(); }, allocations, failed);
  const double base = nsPerCall([&] { return cycle.plainCycle(); }, baseAllocations, baseFailed);
  const double ratio = own / base;
  std::printf("%-8s %d axes: cycle %10.1f ns  plain copy %10.1f ns  ratio %6.2f  allocations %llu%s%s\n", name, AXES,
              own, base, ratio, static_cast<unsigned long long>(allocations),
              ratio > 10.0 ? "  GOAL MISSED: more than 10x the plain loop" : "",
              allocations != 0 ? "  GOAL MISSED: allocates" : "");
  if (failed != 0 || baseFailed != 0)
    std::printf("%-8s GOAL MISSED: %ld cycles failed or had axes without valid data, %ld plain cycles failed\n", name,
                failed, baseFailed);
}

void runCycles(benchmark::State& state, AxisProfileType type, bool plain) {
  Cycle cycle(type);
  if (!cycle.ok) {
    state.SkipWithError("setup failed");
    return;
  }
  for (auto _ : state) {
    if (!(plain ? cycle.plainCycle() : cycle.axisProfileCycle())) {
      state.SkipWithError("a cycle failed");
      break;
    }
  }
}

void BM_CanopenCycle64(benchmark::State& state) { runCycles(state, APR_TYPE_COE, false); }
BENCHMARK(BM_CanopenCycle64);
void BM_SercosCycle64(benchmark::State& state) { runCycles(state, APR_TYPE_SOE, false); }
BENCHMARK(BM_SercosCycle64);
void BM_PlainCycle64(benchmark::State& state) { runCycles(state, APR_TYPE_COE, true); }
BENCHMARK(BM_PlainCycle64);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\n");
  compare("CANopen", APR_TYPE_COE);
  compare("Sercos", APR_TYPE_SOE);
  benchmark::Shutdown();
  return 0;
}
