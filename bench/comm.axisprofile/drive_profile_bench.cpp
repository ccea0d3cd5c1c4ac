// One profile's input pass (five mapped inputs copied, status analysed,
// actual values through the cyclic-data C table) and output pass (command
// values through the table, mapped outputs copied) for a CANopen and a
// Sercos profile, next to a plain function that copies the same fields at
// the same offsets with memcpy and multiplies by the same weights. Prints
// both, the ratio and the allocations of the measured loop (none allowed).

#include <benchmark/benchmark.h>
#include <flatbuffers/flatbuffers.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "comm/axisprofile/canopen_profile.h"
#include "comm/axisprofile/sercos_profile.h"
#include "memory_map_generated.h"
#include "testing/alloc_counter.h"

namespace {

using namespace comm::axisprofile;
using Clock = std::chrono::steady_clock;

struct Var {
  uint32_t id;
  const char* name;
  uint32_t offset;  // bits, byte aligned so that the baseline can memcpy
  uint32_t bits;
};
const Var INPUTS[] = {{IN_STATUSWORD, "D/sw", 0, 16},
                      {IN_POSITION, "D/pos", 16, 32},
                      {IN_VELOCITY, "D/vel", 48, 32},
                      {IN_DIAGCODE, "D/dc", 80, 32},
                      {IN_TORQUE_FORCE, "D/tq", 112, 16}};
const Var OUTPUTS[] = {{OUT_CONTROLWORD, "D/cw", 0, 16},
                       {OUT_POSITION, "D/tpos", 16, 32},
                       {OUT_VELOCITY, "D/tvel", 48, 32},
                       {OUT_TORQUE_FORCE, "D/ttq", 80, 16}};

std::vector<uint8_t> mapOf(const Var* vars, size_t n) {
  std::vector<const Var*> sorted;
  for (size_t i = 0; i < n; ++i) sorted.push_back(&vars[i]);
  std::sort(sorted.begin(), sorted.end(), [](const Var* a, const Var* b) { return std::strcmp(a->name, b->name) < 0; });
  flatbuffers::FlatBufferBuilder b;
  std::vector<flatbuffers::Offset<comm::datalayer::Variable>> list;
  for (const Var* v : sorted) list.push_back(comm::datalayer::CreateVariableDirect(b, v->name, v->offset, v->bits));
  b.Finish(comm::datalayer::CreateMemoryMapDirect(b, &list, 1));
  return std::vector<uint8_t>(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
}

struct ProfileFixture {
  explicit ProfileFixture(IAxisProfileInternal* p) : profile(p) {
    auto* base = dynamic_cast<AxisProfile*>(p);
    base->setStateMachineStatus(&state);
    AxisProfileMappingHandler* mapping = p->getMappingHandler();
    ok = true;
    for (const Var& v : INPUTS) ok = mapping->configureInputValue(static_cast<InputMappingValueID>(v.id), v.name) == APR_OK && ok;
    for (const Var& v : OUTPUTS) ok = mapping->configureOutputValue(static_cast<OutputMappingValueID>(v.id), v.name) == APR_OK && ok;
    const auto in = mapOf(INPUTS, 5);
    const auto out = mapOf(OUTPUTS, 4);
    ok = mapping->initRealTimeMappingInput(flatbuffers::GetRoot<comm::datalayer::MemoryMap>(in.data()), 64) ==
             APR_OK &&
         ok;
    ok = mapping->initRealTimeMappingOutput(flatbuffers::GetRoot<comm::datalayer::MemoryMap>(out.data()), 64) ==
             APR_OK &&
         ok;
    // Unresolved fields would leave a pass with nothing to copy.
    ok = ok && mapping->getInputRealtimeInfo().size() == std::size(INPUTS) &&
         mapping->getOutputRealtimeInfo().size() == std::size(OUTPUTS);
    table = p->createCInterface();
    cyclic = table->getCyclicDataInterfaceC(table->handle);
    const uint16_t sw = 0x0637;
    std::memcpy(input, &sw, 2);
    const int32_t pos = 123456;
    std::memcpy(input + 2, &pos, 4);
  }
  ~ProfileFixture() {
    std::free(table);
    delete profile;
  }
  // False when a step fails or the actual values are not valid.
  bool inputPass() {
    bool good = profile->processDataAt(input) == APR_OK;
    good = cyclic->getActualValuesDevice(cyclic->handle, &actual) == APR_OK && actual.valid && good;
    benchmark::DoNotOptimize(actual);
    return good;
  }
  bool outputPass() {
    command.position += 1e-3;
    bool good = cyclic->setCommandValuesDevice(cyclic->handle, command) == APR_OK;
    good = profile->processDataMdt(output) == APR_OK && good;
    benchmark::DoNotOptimize(output);
    return good;
  }

  bool ok = false;
  StateMachineState state = SM_RUNNING;
  IAxisProfileInternal* profile;
  IAxisProfileC* table = nullptr;
  const IAxisProfileCyclicDataC* cyclic = nullptr;
  alignas(8) uint8_t input[64] = {};
  alignas(8) uint8_t output[64] = {};
  ActualValuesDevice actual{};
  CommandValuesDevice command{0.0, 1.0, 0.5, 0.0, 0.0};
};

// The same work done directly: fields at the same byte offsets, same weights.
struct Plain {
  alignas(8) uint8_t input[64] = {};
  alignas(8) uint8_t output[64] = {};
  AcknowledgeTelegram at{};
  MasterDataTelegram mdt{};
  double posWeight = 1.0, velWeight = 1.0, torqueWeight = 1.0;
  ActualValuesDevice actual{};
  CommandValuesDevice command{0.0, 1.0, 0.5, 0.0, 0.0};
  bool inputPass() {
    std::memcpy(&at.statusWord, input + 0, 2);
    std::memcpy(&at.position, input + 2, 4);
    std::memcpy(&at.velocity, input + 6, 4);
    std::memcpy(&at.diagCode, input + 10, 4);
    std::memcpy(&at.torqueForce, input + 14, 2);
    actual.position = at.position * posWeight;
    actual.velocity = at.velocity * velWeight;
    actual.torque = at.torqueForce * torqueWeight;
    actual.valid = at.statusWord != 0;
    benchmark::DoNotOptimize(actual);
    return true;
  }
  bool outputPass() {
    command.position += 1e-3;
    mdt.position = static_cast<int32_t>(command.position / posWeight);
    mdt.velocity = static_cast<int32_t>(command.velocity / velWeight);
    mdt.torqueForce = static_cast<int16_t>(command.torque / torqueWeight);
    std::memcpy(output + 0, &mdt.controlWord, 2);
    std::memcpy(output + 2, &mdt.position, 4);
    std::memcpy(output + 6, &mdt.velocity, 4);
    std::memcpy(output + 10, &mdt.torqueForce, 2);
    benchmark::DoNotOptimize(output);
    return true;
  }
};

// `failed` counts the calls of f that returned false.
template <typename F>
double nsPerCall(F&& f, uint64_t& allocations, long& failed, int iterations = 1000000) {
  double best = 1e300;
  failed = 0;
  const uint64_t before = testing_support::allocationCount();
  for (int round = 0; round < 5; ++round) {
    const auto start = Clock::now();
    for (int i = 0; i < iterations; ++i) failed += f() ? 0 : 1;
    best = std::min(best, std::chrono::duration<double, std::nano>(Clock::now() - start).count() / iterations);
  }
  allocations = testing_support::allocationCount() - before;
  return best;
}

void compare(const char* name, IAxisProfileInternal* profile) {
  ProfileFixture f(profile);
  if (!f.ok) {
    std::printf("%-8s GOAL MISSED: not measured, the mapping was refused\n", name);
    return;
  }
  Plain plain;
  uint64_t allocIn = 0, allocOut = 0, allocBase = 0;
  long failedIn = 0, failedOut = 0, unused = 0;
  const double in = nsPerCall([&] { return f.inputPass(); }, allocIn, failedIn);
  const double inBase = nsPerCall([&] { return plain.inputPass(); }, allocBase, unused);
  const double out = nsPerCall([&] { return f.outputPass(); }, allocOut, failedOut);
  const double outBase = nsPerCall([&] { return plain.outputPass(); }, allocBase, unused);
  std::printf("%-8s input pass  %8.2f ns  baseline %8.2f ns  ratio %6.2f  allocations %llu%s\n", name, in, inBase,
              in / inBase, static_cast<unsigned long long>(allocIn), allocIn != 0 ? "  GOAL MISSED: allocates" : "");
  std::printf("%-8s output pass %8.2f ns  baseline %8.2f ns  ratio %6.2f  allocations %llu%s\n", name, out, outBase,
              out / outBase, static_cast<unsigned long long>(allocOut),
              allocOut != 0 ? "  GOAL MISSED: allocates" : "");
  if (failedIn != 0 || failedOut != 0)
    std::printf("%-8s GOAL MISSED: %ld input and %ld output passes failed\n", name, failedIn, failedOut);
}

void runPasses(benchmark::State& state, IAxisProfileInternal* profile, bool input) {
  ProfileFixture f(profile);
  if (!f.ok) {
    state.SkipWithError("mapping refused");
    return;
  }
  for (auto _ : state) {
    if (!(input ? f.inputPass() : f.outputPass())) {
      state.SkipWithError("a pass failed");
      break;
    }
  }
}

void BM_CanopenInputPass(benchmark::State& state) {
  runPasses(state, new canopen::CanopenProfile("b", NETWORK_ETHERCAT), true);
}
BENCHMARK(BM_CanopenInputPass);
void BM_CanopenOutputPass(benchmark::State& state) {
  runPasses(state, new canopen::CanopenProfile("b", NETWORK_ETHERCAT), false);
}
BENCHMARK(BM_CanopenOutputPass);
void BM_SercosInputPass(benchmark::State& state) {
  runPasses(state, new sercos::SercosProfile("b", NETWORK_ETHERCAT), true);
}
BENCHMARK(BM_SercosInputPass);
void BM_SercosOutputPass(benchmark::State& state) {
  runPasses(state, new sercos::SercosProfile("b", NETWORK_ETHERCAT), false);
}
BENCHMARK(BM_SercosOutputPass);
void BM_PlainPasses(benchmark::State& state) {
  Plain p;
  for (auto _ : state) {
    p.inputPass();
    p.outputPass();
  }
}
BENCHMARK(BM_PlainPasses);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\n");
  compare("CANopen", new canopen::CanopenProfile("cmp", NETWORK_ETHERCAT));
  compare("Sercos", new sercos::SercosProfile("cmp", NETWORK_ETHERCAT));
  benchmark::Shutdown();
  return 0;
}
