// Each benchmark runs next to its baseline in the same program; the summary
// at the end prints both, their ratio (min and median over the repetitions)
// and every goal that was missed.

#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "../common/page_buffer.h"
#include "rt_debug.h"
#include "triple_buffer.h"
#include "../../comm.datalayer/tests/support/support/triple_buffer_access.h"
#include "testing/alloc_counter.h"

using namespace comm::datalayer;

namespace {

constexpr int kRepetitions = 7;

MemoryT description(uint64_t size) {
  MemoryT memory;
  memory.type = MemoryType::Input;
  memory.sizeBytes = static_cast<uint32_t>(size);
  memory.accessType = AccessType::TripleBuffer;
  return memory;
}

void countAllocations(benchmark::State& state, uint64_t before) {
  state.counters["allocs"] = static_cast<double>(testing_support::threadAllocationCount() - before);
}

// The floor: memcpy between two page-aligned buffers.
void BM_MemcpyPageAligned(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  bench::PageBuffer source(size, 0x5A);
  bench::PageBuffer target(size);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), size);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// Owner of an input area: begin, fill, end (one fill plus one slot copy).
void BM_OwnerWrite(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  MemoryT memory = description(size);
  BufferInputTripple owner(memory, nullptr);
  BufferInput& buffer = *TripleBufferTestAccess::buffer(owner);
  bench::PageBuffer source(size, 0x5A);  // page-aligned as the floor
  const uint64_t before = testing_support::threadAllocationCount();
  for (auto _ : state) {
    uint8_t* data = nullptr;
    if (buffer.beginWrite(data, 1) != DL_OK) {
      state.SkipWithError("beginWrite failed");
      break;
    }
    std::memcpy(data, source.data(), size);
    if (buffer.endWrite() != DL_OK) {
      state.SkipWithError("endWrite failed");
      break;
    }
    benchmark::ClobberMemory();
  }
  countAllocations(state, before);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// A user of the area: begin (the slot pinned under the mutex), copy the
// image out, end: one memcpy is the floor.
void BM_UserRead(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  MemoryT memory = description(size);
  BufferInputTripple owner(memory, nullptr);
  uint8_t* data = nullptr;
  if (TripleBufferTestAccess::buffer(owner)->beginWrite(data, 1) != DL_OK || TripleBufferTestAccess::buffer(owner)->endWrite() != DL_OK) {
    state.SkipWithError("the owner's first write failed");
    return;
  }
  BufferInput reader(memory.id, size);
  bench::PageBuffer target(size);
  const uint64_t before = testing_support::threadAllocationCount();
  for (auto _ : state) {
    uint8_t* image = nullptr;
    if (reader.beginRead(image, 1) != DL_OK) {
      state.SkipWithError("beginRead failed");
      break;
    }
    std::memcpy(target.data(), image, size);
    reader.endRead();
    benchmark::ClobberMemory();
  }
  countAllocations(state, before);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// Readers in other processes while the owner writes every cycle.
struct ReaderStats {
  std::atomic<int> ready;
  double minNs;
  double medianNs;
  uint64_t reads;
  uint64_t failed;  // reads that did not begin: not in the figures
};
struct Control {
  std::atomic<int> stop;
  ReaderStats readers[8];
};

constexpr size_t kReaderArea = 4096;
std::map<int, std::pair<double, double>> g_readerTimes;  // readers -> (min, median) of the last run

// A reader process that never reports ready (it died on its way) must not
// hold the run: false after 10 s.
bool waitReady(const std::atomic<int>& ready) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ready.load() == 0) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::yield();
  }
  return true;
}

void readerProcess(const std::string& id, Control* control, int index) {
  BufferInput reader(id, kReaderArea);
  bench::PageBuffer target(kReaderArea);
  std::vector<double> samples(200000);
  size_t count = 0;
  control->readers[index].ready = 1;
  while (control->stop.load(std::memory_order_acquire) == 0) {
    const auto start = std::chrono::steady_clock::now();
    uint8_t* image = nullptr;
    if (reader.beginRead(image, 1) != DL_OK) {
      ++control->readers[index].failed;
      continue;
    }
    std::memcpy(target.data(), image, kReaderArea);
    reader.endRead();
    const auto end = std::chrono::steady_clock::now();
    samples[count % samples.size()] = std::chrono::duration<double, std::nano>(end - start).count();
    ++count;
  }
  const size_t n = std::min(count, samples.size());
  std::sort(samples.begin(), samples.begin() + static_cast<long>(n));
  control->readers[index].minNs = n > 0 ? samples[0] : 0;
  control->readers[index].medianNs = n > 0 ? samples[n / 2] : 0;
  control->readers[index].reads = count;
}

void BM_WriteWithReaders(benchmark::State& state) {
  const int readers = static_cast<int>(state.range(0));
  MemoryT memory = description(kReaderArea);
  BufferInputTripple owner(memory, nullptr);
  BufferInput& buffer = *TripleBufferTestAccess::buffer(owner);
  uint8_t* data = nullptr;
  bool written = buffer.beginWrite(data, 1) == DL_OK && buffer.endWrite() == DL_OK;
  auto* control = static_cast<Control*>(
      ::mmap(nullptr, sizeof(Control), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  new (control) Control{};
  std::vector<pid_t> children;
  for (int r = 0; r < readers; ++r) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      readerProcess(memory.id, control, r);
      ::_exit(0);
    }
    children.push_back(pid);
  }
  bool allReady = true;
  for (int r = 0; r < readers; ++r) allReady = waitReady(control->readers[r].ready) && allReady;
  if (!allReady) state.SkipWithError("a reader process did not start within 10 s");
  if (allReady && !written) state.SkipWithError("the owner's first write failed");
  bench::PageBuffer source(kReaderArea, 0x5A);
  for (auto _ : state) {
    written = buffer.beginWrite(data, 1) == DL_OK;
    if (written) std::memcpy(data, source.data(), kReaderArea);
    if (!written || buffer.endWrite() != DL_OK) {
      state.SkipWithError("a write failed");
      break;
    }
    benchmark::ClobberMemory();
  }
  control->stop = 1;
  double minNs = 0;
  double medianNs = 0;
  bool readersOk = true;
  for (int r = 0; r < readers; ++r) {
    int status = 0;
    ::waitpid(children[r], &status, 0);
    readersOk = readersOk && WIFEXITED(status) && WEXITSTATUS(status) == 0 && control->readers[r].failed == 0 &&
                control->readers[r].reads > 0;
    minNs = r == 0 ? control->readers[r].minNs : std::min(minNs, control->readers[r].minNs);
    medianNs = std::max(medianNs, control->readers[r].medianNs);
  }
  if (!readersOk && allReady && written) state.SkipWithError("a reader failed reads or did not end cleanly");
  if (readers > 0 && readersOk) {
    state.counters["reader_min_ns"] = minNs;
    state.counters["reader_median_ns"] = medianNs;
    g_readerTimes[readers] = {minNs, medianNs};
  }
  ::munmap(control, sizeof(Control));
}

// ------------------------------------------------ readers that meet
// 1, 4 and 8 reader processes read 4 KiB each while the owner writes one
// image every 100 us: readers back to back, then readers woken together by
// a 1 kHz tick. Two kinds of read run in this program, one after the
// other, on the same pattern:
//   floor   a plain memcpy of 4 KiB from a shared page that the writer
//           rewrites every 100 us (no protocol at all): what this machine
//           gives N readers under its present load;
//   user    a user's read as it is made (the slot pinned under the area's
//           mutex): measured against the floor.
// Every image is checked after its read: all words of one write (else torn)
// and no older than the one before (else older). Each reader reads once
// before the run, untimed: that first read after opening takes the faults of
// a fresh mapping (tens of us), a set-up cost a cyclic reader pays once; its
// time is printed apart. 3000 ticks, so that p99.9 of one ticked reader is
// not its slowest read alone.

constexpr int kMaxReaders = 8;
constexpr size_t kWordsPerImage = kReaderArea / sizeof(uint32_t);
constexpr size_t kSamplesPerReader = 1 << 19;
constexpr double kBackToBackSeconds = 0.4;
constexpr int kTicks = 3000;
constexpr int64_t kWritePeriodNs = 100000;

enum class ReadKind { Floor, User };
const char* nameOf(ReadKind kind) { return kind == ReadKind::Floor ? "floor" : "user"; }

struct MeetReader {
  std::atomic<int> ready;
  std::atomic<uint64_t> reads;
  std::atomic<uint64_t> torn;
  std::atomic<uint64_t> older;
  std::atomic<uint64_t> failed;
  std::atomic<int64_t> firstNs;  // the untimed first read
};
struct MeetControl {
  std::atomic<int> go;
  std::atomic<int> stop;
  int64_t firstTickNs;  // readers woken at firstTickNs + k ms
  MeetReader readers[kMaxReaders];
  alignas(4096) uint8_t floorImage[kReaderArea];  // the floor readers' source
  float samples[kMaxReaders][kSamplesPerReader];  // ns per read
};

int64_t monotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void sleepUntilNs(int64_t ns) {
  const timespec t{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
  }
}

void meetReader(const std::string& id, MeetControl* control, int index, bool ticked, ReadKind kind) {
  BufferInput reader(id, kReaderArea);
  bench::PageBuffer target(kReaderArea);
  MeetReader& me = control->readers[index];
  float* samples = control->samples[index];
  uint32_t last = 0;
  uint64_t count = 0;
  const auto readOnce = [&]() {
    if (kind == ReadKind::Floor) {
      std::memcpy(target.data(), control->floorImage, kReaderArea);
      return true;
    }
    uint8_t* image = nullptr;
    const bool ok = reader.beginRead(image, 1) == DL_OK;
    if (ok) std::memcpy(target.data(), image, kReaderArea);
    reader.endRead();
    return ok;
  };
  const int64_t firstStart = monotonicNs();
  readOnce();
  me.firstNs = monotonicNs() - firstStart;
  me.ready = 1;
  while (control->go.load(std::memory_order_acquire) == 0) {
  }
  for (int tick = 1; control->stop.load(std::memory_order_acquire) == 0; ++tick) {
    if (ticked) {
      if (tick > kTicks) break;
      sleepUntilNs(control->firstTickNs + int64_t{tick} * 1000000);
    }
    const int64_t start = monotonicNs();
    const bool ok = readOnce();
    const int64_t end = monotonicNs();
    if (!ok) {
      me.failed.fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    if (count < kSamplesPerReader) samples[count] = static_cast<float>(end - start);
    ++count;
    if (kind == ReadKind::Floor) continue;  // no protocol: it may tear
    const auto* words = reinterpret_cast<const uint32_t*>(target.data());
    const uint32_t first = words[0];
    for (size_t w = 1; w < kWordsPerImage; ++w) {
      if (words[w] != first) {
        me.torn.fetch_add(1, std::memory_order_relaxed);
        break;
      }
    }
    if (first < last) me.older.fetch_add(1, std::memory_order_relaxed);
    last = first;
  }
  me.reads = count;
}

struct Quantiles {
  double median = 0, p999 = 0, max = 0;
};
Quantiles quantilesOf(std::vector<float>& v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 999 / 1000)], v.back()};
}

struct MeetResult {
  ReadKind kind;
  bool ticked;
  int readers;
  Quantiles read;
  Quantiles write;
  double readsPerSecond;
  uint64_t writes, torn, older, failed;
  double firstMax = 0;  // slowest untimed first read
};

MeetResult meet(int readers, bool ticked, ReadKind kind) {
  ::prctl(PR_SET_TIMERSLACK, 1UL);  // wake-ups on time (the readers inherit it)
  MemoryT memory = description(kReaderArea);
  BufferInputTripple owner(memory, nullptr);
  BufferInput& buffer = *TripleBufferTestAccess::buffer(owner);
  bench::PageBuffer source(kReaderArea);
  uint32_t value = 1;
  std::fill_n(reinterpret_cast<uint32_t*>(source.data()), kWordsPerImage, value);
  uint8_t* data = nullptr;
  uint64_t writeFailed = 0;
  if (buffer.beginWrite(data, 1) == DL_OK) {
    std::memcpy(data, source.data(), kReaderArea);
    if (buffer.endWrite() != DL_OK) ++writeFailed;
  } else {
    ++writeFailed;
  }
  auto* control = static_cast<MeetControl*>(
      ::mmap(nullptr, sizeof(MeetControl), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  new (control) MeetControl{};
  std::vector<pid_t> children;
  for (int r = 0; r < readers; ++r) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      meetReader(memory.id, control, r, ticked, kind);
      ::_exit(0);
    }
    children.push_back(pid);
  }
  bool allReady = true;
  for (int r = 0; r < readers; ++r) allReady = waitReady(control->readers[r].ready) && allReady;
  std::vector<float> writes;
  writes.reserve(1 << 16);
  control->firstTickNs = monotonicNs() + 2000000;
  const int64_t begin = monotonicNs();
  const int64_t end =
      ticked ? control->firstTickNs + (int64_t{kTicks} + 2) * 1000000 : begin + static_cast<int64_t>(kBackToBackSeconds * 1e9);
  control->go.store(1, std::memory_order_release);
  uint64_t written = 0;
  for (int64_t next = begin + kWritePeriodNs; next < end; next += kWritePeriodNs) {
    sleepUntilNs(next);
    ++value;
    std::fill_n(reinterpret_cast<uint32_t*>(source.data()), kWordsPerImage, value);  // untimed
    const int64_t t0 = monotonicNs();
    if (kind == ReadKind::Floor) {
      std::memcpy(control->floorImage, source.data(), kReaderArea);
    } else if (buffer.beginWrite(data, 1) == DL_OK) {
      std::memcpy(data, source.data(), kReaderArea);
      if (buffer.endWrite() != DL_OK) ++writeFailed;
    } else {
      ++writeFailed;
    }
    const int64_t t1 = monotonicNs();
    ++written;
    if (writes.size() < writes.capacity()) writes.push_back(static_cast<float>(t1 - t0));
  }
  control->stop.store(1, std::memory_order_release);
  const double seconds = static_cast<double>(monotonicNs() - begin) / 1e9;
  // A reader that did not start or end cleanly, or a failed write, counts
  // as a failure: the figures are then not of the pattern described.
  MeetResult result{kind, ticked, readers, {}, {}, 0, written, 0, 0, (allReady ? 0U : 1U) + writeFailed};
  std::vector<float> reads;
  uint64_t total = 0;
  for (int r = 0; r < readers; ++r) {
    int status = 0;
    ::waitpid(children[static_cast<size_t>(r)], &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++result.failed;
    const MeetReader& m = control->readers[r];
    const uint64_t kept = std::min<uint64_t>(m.reads.load(), kSamplesPerReader);
    reads.insert(reads.end(), control->samples[r], control->samples[r] + kept);
    total += m.reads.load();
    result.torn += m.torn.load();
    result.older += m.older.load();
    result.failed += m.failed.load();
    result.firstMax = std::max(result.firstMax, static_cast<double>(m.firstNs.load()));
  }
  if (readers > 0 && reads.empty()) ++result.failed;
  result.read = quantilesOf(reads);
  result.write = quantilesOf(writes);
  result.readsPerSecond = static_cast<double>(total) / seconds;
  ::munmap(control, sizeof(MeetControl));
  return result;
}

std::string loadAverage() {
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) != 3) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f on %ld CPUs", load[0], load[1], load[2],
                sysconf(_SC_NPROCESSORS_ONLN));
  return text;
}

double ratio(double value, double base) { return base > 0 ? value / base : 0; }

// The goals hold for the user's read; its baseline is the floor of the same
// pattern, measured just before it.
int meetStudy() {
  constexpr double kMedianGoalNs = 2000;
  constexpr double kP999GoalNs = 10000;
  // Per-call page-aligned memcpy of the image, timed as the writer is.
  bench::PageBuffer from(kReaderArea, 1), to(kReaderArea);
  std::vector<float> copies;
  for (int i = 0; i < 200000; ++i) {
    const int64_t t0 = monotonicNs();
    std::memcpy(to.data(), from.data(), kReaderArea);
    benchmark::ClobberMemory();
    copies.push_back(static_cast<float>(monotonicNs() - t0));
  }
  const Quantiles copy = quantilesOf(copies);
  const std::string loadBefore = loadAverage();
  // The writer alone at the same period: its caches and CPU as they are
  // after 100 us asleep.
  const MeetResult alone = meet(0, false, ReadKind::User);
  const MeetResult aloneFloor = meet(0, false, ReadKind::Floor);
  std::vector<MeetResult> results;
  for (bool ticked : {false, true}) {
    for (int readers : {1, 4, 8}) {
      for (ReadKind kind : {ReadKind::Floor, ReadKind::User}) results.push_back(meet(readers, ticked, kind));
    }
  }
  std::printf("\nReaders of 4 KiB, one image written every 100 us (ns; page-aligned memcpy of 4 KiB alone: median %.0f; "
              "load average before %s, after %s):\n",
              copy.median, loadBefore.c_str(), loadAverage().c_str());
  std::printf("  %-13s %-7s %7s %9s %9s %9s %10s %9s %5s %5s %5s %9s  goals for user (median <= %.0f, p99.9 <= %.0f)\n",
              "pattern", "read", "readers", "median", "p99.9", "max", "reads/s", "writer", "torn", "older", "fail",
              "1st read", kMedianGoalNs, kP999GoalNs);
  std::printf("  (floor: plain memcpy from a page the writer rewrites, same pattern and readers, no protocol; the\n"
              "   writer fills the staging slot and copies it to a free slot, touching more lines than one memcpy\n"
              "   after each 100 us asleep: its baseline is the same writer with no reader, and the goal that\n"
              "   readers at most double it; 1st read: the slowest reader's untimed first read after opening,\n"
              "   not in the other figures)\n");
  std::printf("  writer with no reader: median %.0f ns (one memcpy alone at the same period: %.0f ns)%s\n",
              alone.write.median, aloneFloor.write.median,
              alone.failed == 0 ? "" : "; ITS WRITES FAILED: no baseline for the writer");
  int missed = 0;
  const MeetResult* floor = nullptr;
  for (const auto& r : results) {
    const bool clean = r.torn == 0 && r.older == 0 && r.failed == 0;
    std::printf("  %-13s %-7s %7d %9.0f %9.0f %9.0f %10.0f %9.0f %5llu %5llu %5llu %9.0f  ",
                r.ticked ? "1 kHz tick" : "back to back", nameOf(r.kind), r.readers, r.read.median, r.read.p999,
                r.read.max, r.readsPerSecond, r.write.median, static_cast<unsigned long long>(r.torn),
                static_cast<unsigned long long>(r.older), static_cast<unsigned long long>(r.failed), r.firstMax);
    if (r.kind == ReadKind::Floor) {
      // A floor with failed readers is no floor: its rows get no ratio.
      floor = clean ? &r : nullptr;
      std::printf(clean ? "(baseline)\n" : "(baseline) FAILED: no floor for this pattern\n");
      continue;
    }
    char vsFloor[64] = "no floor";
    if (floor != nullptr) {
      std::snprintf(vsFloor, sizeof vsFloor, "x floor: median %.2f, p99.9 %.2f", ratio(r.read.median, floor->read.median),
                    ratio(r.read.p999, floor->read.p999));
    }
    const bool medianMet = r.read.median <= kMedianGoalNs;
    const bool tailMet = r.read.p999 <= kP999GoalNs;
    const bool writerMet = alone.failed == 0 && r.write.median <= 2.0 * alone.write.median;
    std::printf("%s; median %s, p99.9 %s, writer %.2fx alone %s%s\n", vsFloor, medianMet ? "met" : "missed",
                tailMet ? "met" : "missed", ratio(r.write.median, alone.write.median), writerMet ? "met" : "missed",
                clean ? "" : ", IMAGES WRONG OR READS FAILED: missed");
    if (!medianMet || !tailMet || !writerMet || !clean) ++missed;
    if (!medianMet && floor != nullptr && floor->read.median > kMedianGoalNs) {
      std::printf("    the floor of this pattern, measured in this run, has a median of %.0f ns: above the goal on this "
                  "machine's present load\n",
                  floor->read.median);
    }
    if (!tailMet && floor != nullptr && floor->read.p999 > kP999GoalNs) {
      std::printf("    the floor of this pattern, measured in this run, has p99.9 %.0f ns: above the goal on this "
                  "machine's present load\n",
                  floor->read.p999);
    }
  }
  return missed;
}

// The loop of BM_HandleChannelsNone without the call: the list's address
// is hidden from the compiler at every pass in both.
void BM_EmptyLoop(benchmark::State& state) {
  const std::vector<TDebugValue> channels;
  const std::vector<TDebugValue>* list = &channels;
  uint8_t area[64] = {};
  uint8_t* data = area;
  for (auto _ : state) {
    benchmark::DoNotOptimize(list);
    benchmark::DoNotOptimize(data);
  }
}

void BM_HandleChannelsNone(benchmark::State& state) {
  // No channel: the trace files are never opened.
  RTDebug debug(nullptr);
  const std::vector<TDebugValue> channels;
  // Otherwise the compiler knows the list is empty and drops the test.
  const std::vector<TDebugValue>* list = &channels;
  uint8_t area[64] = {};
  uint8_t* data = area;
  const uint64_t before = testing_support::threadAllocationCount();
  for (auto _ : state) {
    benchmark::DoNotOptimize(list);
    debug.handleChannels(data, *list, "OWNER Input");
    benchmark::DoNotOptimize(data);
  }
  countAllocations(state, before);
}

BENCHMARK(BM_MemcpyPageAligned)->Arg(64)->Arg(4096)->Arg(65536)->Arg(2 << 20)->Repetitions(kRepetitions);
BENCHMARK(BM_OwnerWrite)->Arg(64)->Arg(4096)->Arg(65536)->Arg(2 << 20)->Repetitions(kRepetitions);
BENCHMARK(BM_UserRead)->Arg(64)->Arg(4096)->Arg(65536)->Arg(2 << 20)->Repetitions(kRepetitions);
BENCHMARK(BM_WriteWithReaders)->Arg(0)->Arg(1)->Arg(4)->Arg(8)->Repetitions(kRepetitions);
BENCHMARK(BM_EmptyLoop)->Repetitions(kRepetitions);
BENCHMARK(BM_HandleChannelsNone)->Repetitions(kRepetitions);

// Keeps the time per iteration of every repetition and the allocation
// counter, by benchmark and argument.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
      times[name].push_back(run.GetAdjustedRealTime());
      const auto allocs = run.counters.find("allocs");
      if (allocs != run.counters.end() && allocs->second.value > 0) allocating.push_back(name);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, std::vector<double>> times;
  std::vector<std::string> allocating;
};

double minOf(std::vector<double> v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
double medianOf(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int compare(Collector& c, const std::string& name, const std::string& base, double goal) {
  const auto& t = c.times[name];
  const auto& b = c.times[base];
  if (t.empty() || b.empty()) {
    std::printf("%-28s no result (not run or failed)\n", name.c_str());
    return 0;
  }
  const double ratioMin = minOf(t) / minOf(b);
  const double ratioMedian = medianOf(t) / medianOf(b);
  std::printf("%-28s min %12.1f ns  median %12.1f ns | %-22s min %12.1f ns  median %12.1f ns | ratio min %.2f median %.2f (goal %.2f)%s\n",
              name.c_str(), minOf(t), medianOf(t), base.c_str(), minOf(b), medianOf(b), ratioMin, ratioMedian,
              goal, ratioMedian > goal ? "  GOAL MISSED" : "");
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
  for (const char* size : {"64", "4096", "65536", "2097152"}) {
    const std::string memcpyName = std::string("BM_MemcpyPageAligned/") + size;
    missed += compare(collector, std::string("BM_OwnerWrite/") + size, memcpyName, 2.5);
    missed += compare(collector, std::string("BM_UserRead/") + size, memcpyName, 1.5);
  }
  for (const char* readers : {"1", "4", "8"}) {
    missed += compare(collector, std::string("BM_WriteWithReaders/") + readers, "BM_WriteWithReaders/0", 1.2);
    const auto times = g_readerTimes.find(std::atoi(readers));
    if (times != g_readerTimes.end()) {
      std::printf("  %s reader process(es): read of 4 KiB min %.1f ns, median (the slowest reader's) %.1f ns\n", readers,
                  times->second.first, times->second.second);
    }
  }
  missed += compare(collector, "BM_HandleChannelsNone", "BM_EmptyLoop", 1.5);
  missed += meetStudy();
  for (const auto& name : collector.allocating) {
    std::printf("GOAL MISSED: %s allocates on its measured path\n", name.c_str());
    ++missed;
  }
  std::printf("%d goal(s) missed\n", missed);
  benchmark::Shutdown();
  return 0;
}
