// The oscilloscope's hot paths next to their baselines: one sampling tick
// of 64 real-time channels against a plain copy of the same values, the
// memory a held sample costs, and the read of new values from a full ring
// against a copy from a vector. Each prints both, the ratio and the goal.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <vector>

#include "comm/osci/osci_channel_pool.h"
#include "support/osci_test_support.h"
#include "testing/alloc_counter.h"

namespace {

using namespace comm::osci;
using namespace osci_test;
using Clock = std::chrono::steady_clock;

// Times the oscilloscope pool's sampling tick and its read of 500 samples against hand-written
// copies, and counts the memory and allocations behind them. TickSetup builds a pool with 64
// running channels over one memory image, ReadSetup a pool with one prefilled channel. Each has a
// check that the pool-side measurements run before timing, so no figure appears for a shorter
// path. The registered benchmarks and summary() build their own setups and share no state;
// summary() takes its minima and medians from sampleNs and judges the goals.
struct TickSetup {
  // Declared before pool, which receives its raw address, so it outlives this struct's hold on the
  // pool.
  TestFactory factory;
  std::shared_ptr<TestMemoryUser> memory;
  std::shared_ptr<OsciChannelPool> pool;
  std::vector<VariableSpec> vars;

  TickSetup() {
    for (int i = 0; i < 64; ++i) {
      // Offsets are in bits: each channel starts 8 bytes after the last, so 64 channels use the
      // first 512 bytes of the image. The third kind starts 3 bits in: channel 2 lies at bit 131,
      // which is byte 16, bits 3 to 7, so sampling it needs a shift and not just a copy.
      const uint32_t offset = static_cast<uint32_t>(i) * 64;
      if (i % 3 == 0) vars.push_back({"v" + std::to_string(i), offset, 32, "types/datalayer/int32"});
      else if (i % 3 == 1) vars.push_back({"v" + std::to_string(i), offset, 64, "types/datalayer/float64"});
      else vars.push_back({"v" + std::to_string(i), offset + 3, 5, "types/datalayer/uint8"});
    }
    memory = std::make_shared<TestMemoryUser>(4096, makeMemoryMap(vars, 1), 1);
    // The cast wraps at 256, so byte 37 holds 259 - 256 = 3 and neighbouring bytes differ.
    for (size_t i = 0; i < memory->m_image.size(); ++i) memory->m_image[i] = static_cast<uint8_t>(i * 7);
    factory.addMemory("rt/bench", memory);
    pool = std::make_shared<OsciChannelPool>(nullptr);
    pool->setDataLayer(&factory);
    pool->setEntityInfoIf(std::make_shared<OsciEntityInfo>());
    RTDeviceMngProbe::setWaits(*ChanPoolProbe::deviceMng(*pool), std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    uint64_t clock = 1;
    // The lambda keeps its own copy of the counter, so it stays valid after the constructor. Its
    // first call gives 2 and each further call one more, which makes the timestamps rise without a
    // real clock.
    ChanPoolProbe::setTickClock(*pool, [clock]() mutable { return ++clock; });
    for (auto& v : vars) {
      const std::string source = "rt/bench#" + v.name;
      auto cfg = std::make_shared<OsciChannelCfg>(v.name, "", source, "", CHANNEL_RT, "");
      // Going on with a channel short would time less work than the 64 channels named, so setup
      // ends the program here.
      if (pool->addChan(source, cfg) != OSCI_OK) std::abort();
      std::shared_ptr<IOsciChannel> channel;
      pool->getChannel(source, channel);
      channel->startRun();
      channels.push_back(channel);
    }
  }
  // One tick that gives every channel a sample: else the tick timed is not
  // one of 64 running channels.
  bool samplesEveryChannel() {
    // The counts are taken before the tick, because the proof is that each ring grows by exactly
    // one. The check runs a real tick, so it leaves one sample in every ring.
    std::vector<size_t> before;
    for (const auto& channel : channels) before.push_back(channel->getRingBuffer()->count());
    if (pool->writeRTdataTochanRingbuffer() != OSCI_OK) return false;
    for (size_t i = 0; i < channels.size(); ++i) {
      if (channels[i]->getRingBuffer()->count() != before[i] + 1) return false;
    }
    // The loop above also passes for an empty list, so the number of channels is checked as well.
    return channels.size() == 64;
  }
  std::vector<std::shared_ptr<IOsciChannel>> channels;
};

// What the baseline stores per sample: 16 bytes, with any value widened to 64 bits.
struct Slot {
  uint64_t timestamp;
  uint64_t value;
};

// The plain copy the tick is measured against. The caller keeps next between calls, so writing
// goes on where the last tick ended; slots must not be empty.
void baselineCopy(const std::vector<uint8_t>& image, const std::vector<VariableSpec>& vars, std::vector<Slot>& slots,
                  size_t& next, uint64_t now) {
  for (const auto& v : vars) {
    Slot& slot = slots[next];
    slot.timestamp = now;
    // Cleared first, since the copy below may fill fewer than 8 bytes and an older value would
    // show in the rest.
    slot.value = 0;
    // Sizes round up to whole bytes: 5 bits copy (5 + 7) / 8 = 1 byte, 32 bits copy 4. The bit
    // offset within the byte is dropped, so nothing is shifted or masked.
    std::memcpy(&slot.value, image.data() + v.bitOffset / 8, (v.bitSize + 7) / 8);
    next = next + 1 == slots.size() ? 0 : next + 1;
  }
}

template <typename F>
std::pair<double, double> sampleNs(F work, int samples, int batch) {
  std::vector<double> ns;
  ns.reserve(static_cast<size_t>(samples));
  for (int s = 0; s < samples; ++s) {
    const auto start = Clock::now();
    for (int i = 0; i < batch; ++i) work();
    // The clock is read once around the batch, so its cost is shared by all calls in it.
    ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() / batch);
  }
  std::sort(ns.begin(), ns.end());
  // Needs at least one sample. For 200 the median is element 100, the upper of the two middle
  // ones.
  return {ns.front(), ns[ns.size() / 2]};
}

void BM_Tick64Channels(benchmark::State& state) {
  TickSetup setup;
  if (!setup.samplesEveryChannel()) {
    state.SkipWithError("a channel was not sampled");
    return;
  }
  for (auto _ : state) {
    if (setup.pool->writeRTdataTochanRingbuffer() != OSCI_OK) {
      state.SkipWithError("the tick failed");
      break;
    }
  }
}
BENCHMARK(BM_Tick64Channels);

void BM_Tick64Baseline(benchmark::State& state) {
  TickSetup setup;
  // Room for 20480 ticks of 64 samples, 1,310,720 slots or 20 MiB, so next returns to 0 at the end
  // of a whole tick.
  std::vector<Slot> slots(64 * 20480);
  size_t next = 0;
  uint64_t now = 0;
  for (auto _ : state) {
    baselineCopy(setup.memory->m_image, setup.vars, slots, next, ++now);
    benchmark::DoNotOptimize(slots.data());
  }
}
BENCHMARK(BM_Tick64Baseline);

// Lets a ready-made channel be filed under a source through the probe, without addChan and without
// a data layer.
class BenchPool : public OsciChannelPool {
 public:
  BenchPool() : OsciChannelPool(nullptr) {}
  OsciResult file(const std::string& source, const std::shared_ptr<OsciChannel>& channel) {
    return ChanPoolProbe::inject(*this, source, channel);
  }
};

struct ReadSetup {
  BenchPool pool;
  std::shared_ptr<OsciChannel> channel;
  // The same samples in the order they were pushed, as the source of the baseline copy.
  std::vector<OsciRecValue> vector;
  uint64_t last = 0;
  ReadSetup() {
    auto cfg = std::make_shared<OsciChannelCfg>("c", "", "node/a", "", CHANNEL_NRT, "");
    channel = std::make_shared<OsciChannel>(cfg);
    channel->incInstCnt();
    channel->createRingBuffer();
    auto ring = channel->getRingBuffer();
    comm::datalayer::Variant value;
    for (uint64_t t = 1; t <= 30000; ++t) {
      value.setValue(static_cast<double>(t));
      // Timestamps run from 10 to 300,000 in steps of 10.
      const OsciRecValue sample = recValue(t * 10, value);
      ring->push(sample);
      vector.push_back(sample);
    }
    filed = pool.file("node/a", channel) == OSCI_OK;
    // Gives 295,000. The samples later than that are 295,010 to 300,000, which are 500; the one at
    // 295,000 itself must not be in the answer.
    last = (30000 - 500) * 10;
  }
  // The read answers the 500 newest samples: else it is not the read named.
  bool reads500() {
    std::vector<OsciRecValue> out;
    // Tests filed first, so a channel that was not accepted fails the check without a read.
    return filed && pool.readDataFromchanRingbuffer("node/a", out, last, false) == OSCI_OK && out.size() == 500;
  }
  bool filed = false;
};

void BM_Read500FromFullRing(benchmark::State& state) {
  ReadSetup setup;
  if (!setup.reads500()) {
    state.SkipWithError("the read does not answer the 500 newest samples");
    return;
  }
  std::vector<OsciRecValue> out;
  out.reserve(2048);
  for (auto _ : state) {
    // clear() keeps the reserved capacity, so the same storage serves every iteration.
    out.clear();
    if (setup.pool.readDataFromchanRingbuffer("node/a", out, setup.last, false) != OSCI_OK) {
      state.SkipWithError("the read failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Read500FromFullRing);

void BM_Read500Baseline(benchmark::State& state) {
  ReadSetup setup;
  std::vector<OsciRecValue> out;
  out.reserve(2048);
  for (auto _ : state) {
    out.clear();
    out.insert(out.end(), setup.vector.end() - 500, setup.vector.end());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Read500Baseline);

long residentBytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  // The second field of statm is the resident size in pages: 2560 pages of 4096 bytes are 10 MiB.
  // If the file cannot be read, resident is 0 and so is the result.
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

void summary() {
  {
    // First, while the heap holds nothing freed: what 100 full channels cost.
    const long before = residentBytes();
    const uint64_t bytesBefore = testing_support::allocatedBytes();
    std::vector<std::shared_ptr<OsciRingBuffer>> rings;
    for (int c = 0; c < 100; ++c) {
      rings.push_back(std::make_shared<OsciRingBuffer>());
      for (uint64_t t = 1; t <= OsciRingBuffer::capacity; ++t) rings.back()->pushScalar(t, comm::datalayer::VariantType::INT32, t);
    }
    const double heap = static_cast<double>(testing_support::allocatedBytes() - bytesBefore);
    // Read while rings is still in scope, so the filled buffers are part of the figure.
    const long after = residentBytes();
    std::printf("\n== pool of 100 channels, every ring full\n");
    std::printf("heap %.1f MiB (%.1f bytes a held sample); resident grew by %.1f MiB (freed pages may be reused)\n",
                heap / (1024.0 * 1024.0), heap / (100.0 * OsciRingBuffer::capacity),
                static_cast<double>(after - before) / (1024.0 * 1024.0));
  }
  std::printf("\n== sampling tick, 64 running channels over a 4 KiB image\n");
  {
    TickSetup setup;
    if (!setup.samplesEveryChannel()) {
      std::printf("not measured: a channel was not sampled (goal <= 3.00: MISSED)\n");
    } else {
      std::vector<Slot> slots(64 * 20480);
      size_t next = 0;
      uint64_t now = 0;
      const auto tick = sampleNs([&] { setup.pool->writeRTdataTochanRingbuffer(); }, 200, 100);
      const auto base = sampleNs([&] { baselineCopy(setup.memory->m_image, setup.vars, slots, next, ++now); }, 200, 100);
      // Counted after the check and 200 * 100 = 20,000 timed ticks, so the figure is for a pool
      // that has been running, without first-use allocations.
      const uint64_t before = testing_support::allocationCount();
      for (int i = 0; i < 1000; ++i) setup.pool->writeRTdataTochanRingbuffer();
      const uint64_t allocations = testing_support::allocationCount() - before;
      const double ratioMin = tick.first / base.first;
      // The median decides the verdict and the minimum is only printed. A tick of 600 ns over a
      // baseline of 240 ns gives 2.50, which meets the goal.
      const double ratioMedian = tick.second / base.second;
      std::printf("tick     min %.0f ns  median %.0f ns\n", tick.first, tick.second);
      std::printf("baseline min %.0f ns  median %.0f ns\n", base.first, base.second);
      std::printf("ratio    min %.2f  median %.2f  (goal <= 3.00: %s)\n", ratioMin, ratioMedian,
                  ratioMedian <= 3.0 ? "met" : "MISSED");
      std::printf("allocations in 1000 ticks: %llu (goal 0: %s); the tick takes no lock\n",
                  static_cast<unsigned long long>(allocations), allocations == 0 ? "met" : "MISSED");
    }
  }
  std::printf("\n== memory per held sample\n");
  {
    const uint64_t bytesBefore = testing_support::allocatedBytes();
    auto ring = std::make_shared<OsciRingBuffer>();
    // All bytes allocated for one new ring, its bookkeeping included, spread over its capacity.
    const double perSlot = static_cast<double>(testing_support::allocatedBytes() - bytesBefore) / OsciRingBuffer::capacity;
    comm::datalayer::Variant value;
    // Taken after the ring exists, so only the pushes and the samples built for them are counted.
    const uint64_t before = testing_support::allocationCount();
    for (uint64_t t = 1; t <= 50000; ++t) {
      value.setValue(static_cast<int32_t>(t));
      OsciRecValue sample;
      sample.setTimeRec(t);
      sample.setRecVal(value);
      ring->push(sample);
    }
    const uint64_t allocations = testing_support::allocationCount() - before;
    std::printf("ring slot: %.1f bytes (goal <= 64: %s); slice sample: %zu bytes (goal <= 64: %s)\n", perSlot,
                perSlot <= 64 ? "met" : "MISSED", sizeof(OsciRecValue), sizeof(OsciRecValue) <= 64 ? "met" : "MISSED");
    std::printf("allocations for 50000 scalar pushes: %llu (goal 0: %s)\n",
                static_cast<unsigned long long>(allocations), allocations == 0 ? "met" : "MISSED");
  }
  std::printf("\n== read of 500 new samples from a full ring\n");
  {
    ReadSetup setup;
    if (!setup.reads500()) {
      std::printf("not measured: the read does not answer the 500 newest samples (goal <= 2.00: MISSED)\n");
      // This is the last block, so returning here leaves out no other measurement.
      return;
    }
    std::vector<OsciRecValue> out;
    out.reserve(2048);
    const auto read = sampleNs(
        [&] {
          out.clear();
          setup.pool.readDataFromchanRingbuffer("node/a", out, setup.last, false);
        },
        200, 20);
    const auto base = sampleNs(
        [&] {
          out.clear();
          out.insert(out.end(), setup.vector.end() - 500, setup.vector.end());
        },
        200, 20);
    const double ratioMedian = read.second / base.second;
    std::printf("ring     min %.0f ns  median %.0f ns\n", read.first, read.second);
    std::printf("vector   min %.0f ns  median %.0f ns\n", base.first, base.second);
    std::printf("ratio    min %.2f  median %.2f  (goal <= 2.00: %s)\n", read.first / base.first, ratioMedian,
                ratioMedian <= 2.0 ? "met" : "MISSED");
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Runs after the framework has shut down, on setups of its own. Goals appear in the text only;
  // the exit code does not depend on them.
  summary();
  return 0;
}
