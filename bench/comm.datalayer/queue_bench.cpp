// Trigger queues between two processes next to a plain ring of memcpy and
// one semaphore pair, N-element buffer writes and reads next to memcpy, and
// the retain manager's chunk search next to a plain scan of names. Each runs
// next to its baseline in the same program; the summary prints both, the
// ratio (min and median over the repetitions) and every missed goal.

#include <benchmark/benchmark.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../common/page_buffer.h"
#include "memory_ntel.h"
#include "support/ntel_buffer_access.h"
#include "support/trigger_memory_access.h"
#include "retain_memory_manager.h"
#include "trigger_buffer.h"

using namespace comm::datalayer;

namespace {

// Times shared-memory queues, buffer accesses and chunk lookups, each repeated and set against a
// simpler way of doing the same work. The queue cases fork a consumer that checks the order of a
// running counter and reports through its exit code, whereas the other cases stay in one process.
// A collector gathers the real time of every successful repetition by case name, and main then
// looks up pairs of names to print ratios and count missed goals. The sizes registered for the
// cases and the sizes spelled out in main have to agree.
constexpr int kRepetitions = 5;
// Used by both the trigger queue and the plain ring, so producer and consumer have the same slack
// in both cases.
constexpr uint16_t kQueueLength = 64;
// Shares the first word of an entry with the counter, so the counter must stay below it; it would
// take 4,294,967,295 entries to get there.
constexpr uint32_t kStop = 0xFFFFFFFF;

// -------------------------------------------------- trigger between processes

void BM_TriggerCommitTake(benchmark::State& state) {
  const auto size = static_cast<uint64_t>(state.range(0));
  auto area = test::triggerMemoryCalls().create(kQueueLength, size);
  // Taken before the fork so that the child can open the same area by its id, and before the area
  // is moved into the producer.
  const std::string id = area->getID();
  const pid_t child = fork();
  if (child == 0) {
    auto mine = test::triggerMemoryCalls().open(id, kQueueLength, size);
    // The child leaves only through _exit, so it never runs the parent's exit handlers or returns
    // into the benchmark library. Code 1 means the area did not open, 2 that a read failed, 3 that
    // an entry was out of order.
    if (!mine) _exit(1);
    trigger::BufferTrigger consumer(std::move(mine));
    std::vector<uint8_t> sink(size);
    // Every entry in order, none lost: else the exit code says so.
    for (uint32_t expected = 0;; ++expected) {
      uint8_t* data = nullptr;
      if (consumer.beginRead(data, 0) != DL_OK) _exit(2);
      uint32_t word = 0;
      std::memcpy(&word, data, sizeof word);
      std::memcpy(sink.data(), data, size);
      // Tested before the order check, since the stop word never equals the expected counter.
      if (word == kStop) _exit(0);
      if (word != expected) _exit(3);
    }
  }
  trigger::BufferTrigger producer(std::move(area));
  std::vector<uint8_t> source(size, 0x5A);
  uint32_t counter = 0;
  for (auto _ : state) {
    uint8_t* data = nullptr;
    if (producer.beginWrite(data, 0) != DL_OK) {
      state.SkipWithError("beginWrite failed");
      break;
    }
    std::memcpy(data, source.data(), size);
    // Overwrites the first four bytes of the fill, so it must follow the larger copy. The payload
    // therefore has to be at least four bytes long.
    std::memcpy(data, &counter, sizeof counter);
    ++counter;
    if (producer.endWrite() != DL_OK) {
      state.SkipWithError("endWrite failed");
      break;
    }
  }
  uint8_t* data = nullptr;
  bool stopped = false;
  if (producer.beginWrite(data, 0) == DL_OK) {
    std::memcpy(data, &kStop, sizeof kStop);
    stopped = producer.endWrite() == DL_OK;
  }
  // A consumer that never gets the stop word would go on waiting, and waitpid below would not
  // return.
  if (!stopped) kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  // The exit code is judged only if the stop word went out; a killed child has not exited normally
  // and would be blamed wrongly.
  if (stopped && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
    state.SkipWithError("the consumer failed, or entries were lost or out of order");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// The baseline: the same ring with memcpy in, one post/wait pair per entry
// each way, memcpy out.
struct PlainRing {
  // Counts filled entries and starts at 0, so the consumer blocks until the first one is posted.
  sem_t available;
  // Counts empty slots and starts at kQueueLength, so the producer blocks once 64 entries are
  // pending.
  sem_t free;
  uint32_t write;
  uint32_t read;
};

void BM_MemcpySemaphorePair(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  const size_t bytes = sizeof(PlainRing) + 64 + kQueueLength * size;
  // Anonymous shared memory is inherited across fork, so it is mapped and the semaphores are set
  // up before the child exists.
  void* shared = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  auto* ring = static_cast<PlainRing*>(shared);
  uint8_t* slots = static_cast<uint8_t*>(shared) + 64 + sizeof(PlainRing);
  // The second argument makes the semaphore usable between processes, not just between threads.
  sem_init(&ring->available, 1, 0);
  sem_init(&ring->free, 1, kQueueLength);
  ring->write = ring->read = 0;
  const pid_t child = fork();
  if (child == 0) {
    std::vector<uint8_t> sink(size);
    uint32_t read = 0;
    // The same check of order as the trigger's consumer makes.
    for (uint32_t expected = 0;; ++expected) {
      sem_wait(&ring->available);
      // Entry 64 lands in slot 0 again. Each side keeps its own index, which is enough with one
      // producer and one consumer.
      uint8_t* slot = slots + (read++ % kQueueLength) * size;
      uint32_t word = 0;
      std::memcpy(&word, slot, sizeof word);
      std::memcpy(sink.data(), slot, size);
      // Posted only after the copy out; earlier, the producer could overwrite the slot while it is
      // being read.
      sem_post(&ring->free);
      if (word == kStop) _exit(0);
      if (word != expected) _exit(3);
    }
  }
  std::vector<uint8_t> source(size, 0x5A);
  uint32_t counter = 0;
  uint32_t write = 0;
  // Waits for a free slot, fills it, stamps the word over its start and only then posts it, so the
  // consumer never sees a half-written entry.
  const auto put = [&](uint32_t word) {
    sem_wait(&ring->free);
    uint8_t* slot = slots + (write++ % kQueueLength) * size;
    std::memcpy(slot, source.data(), size);
    std::memcpy(slot, &word, sizeof word);
    sem_post(&ring->available);
  };
  for (auto _ : state) put(counter++);
  // Ends the child's loop once it has taken all earlier entries; without it the waitpid below
  // would not return.
  put(kStop);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("entries lost or out of order");
  munmap(shared, bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// ------------------------------------------------------- N-element buffer

// The floor: memcpy between two page-aligned buffers.
void BM_MemcpyImagePageAligned(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  bench::PageBuffer from(size, 1);
  bench::PageBuffer to(size);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), size);
    // Makes the compiler assume the copied bytes are read, so it cannot drop the memcpy.
    benchmark::ClobberMemory();
  }
}

// The owner's write as the owner does it: beginWrite, fill, endWrite. With
// the input image the fill goes to a private image copied at the end.
void ntelWrite(benchmark::State& state, bool inputImage) {
  const auto size = static_cast<size_t>(state.range(0));
  MemoryT memory;
  memory.type = MemoryType::Input;
  memory.sizeBytes = static_cast<uint32_t>(size);
  BufferInputNtel buffer(memory, 6);
  // Set before the first beginWrite. The flag is the only difference between the two write cases,
  // so comparing their times shows what the extra image costs.
  NTelBufferTestAccess::setInputImage(buffer, inputImage);
  bench::PageBuffer source(size, 2);  // page-aligned as the floor
  for (auto _ : state) {
    uint8_t* data = nullptr;
    if (NTelBufferTestAccess::beginWrite(buffer, data, 0) != DL_OK) {
      state.SkipWithError("beginWrite failed");
      break;
    }
    std::memcpy(data, source.data(), size);
    NTelBufferTestAccess::endWrite(buffer);
    benchmark::ClobberMemory();
  }
}
void BM_NTelWriteInputImage(benchmark::State& state) { ntelWrite(state, true); }
void BM_NTelWriteDirect(benchmark::State& state) { ntelWrite(state, false); }

// A user's read: beginAccess, copy the image out, endAccess.
void BM_NTelRead(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  MemoryT memory;
  memory.type = MemoryType::Input;
  memory.sizeBytes = static_cast<uint32_t>(size);
  BufferInputNtel buffer(memory, 6);
  uint8_t* data = nullptr;
  // The owner completes one write before the user is created, outside the timing.
  if (NTelBufferTestAccess::beginWrite(buffer, data, 0) != DL_OK) {
    state.SkipWithError("the owner's write failed");
    return;
  }
  NTelBufferTestAccess::endWrite(buffer);
  memory.accessType = AccessType::NTelBuf;
  // Built from the same description as the owner's buffer, changed only in its access type, and
  // destroyed before that buffer.
  MemoryUserInputNTelBuf user(memory);
  bench::PageBuffer sink(size);
  for (auto _ : state) {
    uint8_t* image = nullptr;
    if (user.beginAccess(image, 0) != DL_OK) {
      state.SkipWithError("beginAccess failed");
      break;
    }
    std::memcpy(sink.data(), image, size);
    // Pairs with each successful beginAccess, after the copy has finished using the image pointer.
    user.endAccess();
    benchmark::ClobberMemory();
  }
}

// ------------------------------------------------------------ retain chunks

constexpr int kChunks = 1000;

// The single source of names for the manager and the baseline, so both search for the same
// strings, such as "plc/app/retain/area_7" for 7.
std::string chunkName(int i) { return "plc/app/retain/area_" + std::to_string(i); }

// The 1,000 chunks, each found again: a search that misses is not the one timed.
bool allocChunks(RetainMemoryManager& manager) {
  for (int i = 0; i < kChunks; ++i) {
    if (manager.allocChunk(chunkName(i).c_str(), 64) == nullptr) return false;
  }
  // Runs only after all chunks are allocated, so every search happens with the full set present.
  for (int i = 0; i < kChunks; ++i) {
    if (manager.findChunk(chunkName(i).c_str()) == nullptr) return false;
  }
  return true;
}

void BM_RetainFindChunk(benchmark::State& state) {
  // Static because the library calls this function repeatedly, to find an iteration count and for
  // each repetition. Every call puts a new manager on the same 4 MiB and runs initRetain before
  // allocating.
  static std::vector<uint8_t> memory(4u << 20);
  // A writable array, as mkdtemp replaces the X characters in place.
  char dir[] = "/tmp/retain-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  RetainMemoryManager manager(memory.data(), static_cast<uint32_t>(memory.size()), dir);
  manager.initRetain();
  if (!allocChunks(manager)) {
    state.SkipWithError("a chunk was not allocated");
    rmdir(dir);
    return;
  }
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(manager.findChunk(chunkName(i).c_str()));
    // 7 and 1000 have no common factor, so the steps reach every name before one repeats: 0, 7,
    // ..., 994, then 1, 8 and so on. The baseline takes the same steps.
    i = (i + 7) % kChunks;
  }
  rmdir(dir);
}

// The baseline: the same 1,000 names in a plain array, scanned in order.
void BM_LinearNameScan(benchmark::State& state) {
  std::vector<std::string> names;
  for (int i = 0; i < kChunks; ++i) names.push_back(chunkName(i));
  // Newest first, as the chunk list holds them.
  std::reverse(names.begin(), names.end());
  int i = 0;
  for (auto _ : state) {
    const std::string wanted = chunkName(i);
    // After the reversal name i sits at position 999 - i: area_999 needs one comparison, area_0
    // all 1,000, and a full cycle averages about 500.
    const auto found = std::find(names.begin(), names.end(), wanted);
    benchmark::DoNotOptimize(found);
    i = (i + 7) % kChunks;
  }
}

void BM_RetainAllocFree(benchmark::State& state) {
  static std::vector<uint8_t> memory(4u << 20);
  char dir[] = "/tmp/retain-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  RetainMemoryManager manager(memory.data(), static_cast<uint32_t>(memory.size()), dir);
  manager.initRetain();
  if (!allocChunks(manager)) {
    state.SkipWithError("a chunk was not allocated");
    rmdir(dir);
    return;
  }
  // Differs from all the names allocated above, so each iteration adds a chunk to the 1,000
  // present and takes it away again.
  const std::string extra = "plc/app/retain/extra";
  for (auto _ : state) {
    ChunkHeader* chunk = manager.allocChunk(extra.c_str(), 64);
    benchmark::DoNotOptimize(chunk);
    if (chunk == nullptr) {
      state.SkipWithError("allocChunk failed");
      break;
    }
    // Returns the chunk before the next iteration asks for the same name, which keeps the number
    // of chunks constant.
    manager.freeChunk(chunk);
  }
  rmdir(dir);
}

BENCHMARK(BM_TriggerCommitTake)->Arg(64)->Arg(4096)->Repetitions(kRepetitions);
BENCHMARK(BM_MemcpySemaphorePair)->Arg(64)->Arg(4096)->Repetitions(kRepetitions);
// 2 << 20 appears in the case name as 2097152, the spelling main uses to look it up. No time unit
// is set, so the results are in nanoseconds, as compare prints them.
BENCHMARK(BM_MemcpyImagePageAligned)->Arg(64)->Arg(4096)->Arg(65536)->Arg(2 << 20)->Repetitions(kRepetitions);
BENCHMARK(BM_NTelWriteInputImage)->Arg(64)->Arg(4096)->Arg(65536)->Arg(2 << 20)->Repetitions(kRepetitions);
BENCHMARK(BM_NTelWriteDirect)->Arg(64)->Arg(4096)->Arg(65536)->Arg(2 << 20)->Repetitions(kRepetitions);
BENCHMARK(BM_NTelRead)->Arg(64)->Arg(4096)->Arg(65536)->Arg(2 << 20)->Repetitions(kRepetitions);
BENCHMARK(BM_RetainFindChunk)->Repetitions(kRepetitions);
BENCHMARK(BM_RetainAllocFree)->Repetitions(kRepetitions);
BENCHMARK(BM_LinearNameScan)->Repetitions(kRepetitions);

class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      // Built from function and arguments only, because the full name would also carry a suffix
      // for the repetitions, and lookups such as "BM_NTelRead/64" would find nothing.
      const std::string name = run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
      // One value per repetition, so the list holds five after a complete run; aggregates and
      // failed runs were skipped above.
      times[name].push_back(run.GetAdjustedRealTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, std::vector<double>> times;
};

double minOf(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
// Takes a copy because sorting must not reorder the collected times. Five values give the third
// smallest; an even count gives the upper of the two middle ones.
double medianOf(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int compare(Collector& c, const std::string& name, const std::string& base, double goal) {
  // The index operator adds an empty list for an unknown name, which is why the collector is not
  // const. References into a std::map survive insertions, so the second lookup leaves this one
  // valid.
  const auto& t = c.times[name];
  const auto& b = c.times[base];
  // A filtered or failed case is reported but not counted as a missed goal, and returning here
  // also avoids dividing by the 0 of an empty list.
  if (t.empty() || b.empty()) {
    std::printf("%-32s no result (not run or failed)\n", name.c_str());
    return 0;
  }
  const double ratioMin = minOf(t) / minOf(b);
  const double ratioMedian = medianOf(t) / medianOf(b);
  std::printf("%-32s min %11.1f ns  median %11.1f ns | %-28s min %11.1f ns  median %11.1f ns | ratio min %.2f median %.2f (goal %.2f)%s\n",
              name.c_str(), minOf(t), medianOf(t), base.c_str(), minOf(b), medianOf(b), ratioMin, ratioMedian, goal,
              ratioMedian > goal ? "  GOAL MISSED" : "");
  // The median decides, the minimum is only printed. With a goal of 1.5, medians of 150 and 100 ns
  // still pass, and 160 and 100 ns miss.
  return ratioMedian > goal ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  std::printf("\nSummary (time per iteration, over %d repetitions)\n", kRepetitions);
  int missed = 0;
  // These strings must match the Arg values of both cases in a pair, or compare finds no result.
  for (const char* size : {"64", "4096"}) {
    missed += compare(collector, std::string("BM_TriggerCommitTake/") + size,
                      std::string("BM_MemcpySemaphorePair/") + size, 1.5);
  }
  for (const char* size : {"64", "4096", "65536", "2097152"}) {
    const std::string base = std::string("BM_MemcpyImagePageAligned/") + size;
    missed += compare(collector, std::string("BM_NTelWriteInputImage/") + size, base, 2.5);
    missed += compare(collector, std::string("BM_NTelWriteDirect/") + size, base, 1.5);
    missed += compare(collector, std::string("BM_NTelRead/") + size, base, 1.5);
  }
  missed += compare(collector, "BM_RetainFindChunk", "BM_LinearNameScan", 1.5);
  // Allocation with release is held against the same name scan as the search, with the same goal.
  missed += compare(collector, "BM_RetainAllocFree", "BM_LinearNameScan", 1.5);
  // The count is only printed; missed goals do not change the exit code, which is 1 solely for
  // unrecognized arguments.
  std::printf("%d goal(s) missed\n", missed);
  benchmark::Shutdown();
  return 0;
}
