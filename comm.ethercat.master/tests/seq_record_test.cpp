// The record shared between the cycle, the provider threads and the
// stack's hooks, with a real-time thread that preempts a writer of lower
// priority on the same core while the writer holds the record: the
// real-time thread must give the core back so that the writer can finish,
// not spin on it for ever.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "features/data_holders/seq_record.h"

namespace {

using comm::ethercat::master::SeqRecord;

// Large, so that a write takes a while (tens of microseconds): the
// real-time thread, waking at any moment, often finds the record held.
constexpr size_t kBytes = 64 * 1024;
using BigRecord = SeqRecord<kBytes>;
// Operations that began with the writer inside its write, before the test ends.
constexpr int kContendedOperations = 20;
// A real-time thread that gives the core back uses a few milliseconds of
// processor time; one that spins on it uses all of it.
constexpr auto kSpinCpu = std::chrono::seconds(2);
// On a loaded machine other processes' real-time threads may hold the core
// for a while; only a wait this long without spinning is given up.
constexpr auto kWallCap = std::chrono::seconds(120);

std::chrono::nanoseconds cpuTimeOf(clockid_t clock) {
  timespec ts{};
  if (clock_gettime(clock, &ts) != 0) return {};
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

bool pinTo(pthread_t thread, const cpu_set_t& cpus) {
  return pthread_setaffinity_np(thread, sizeof cpus, &cpus) == 0;
}

cpu_set_t onlyCpu(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return set;
}

// The calling thread's allowed processors with `cpu` taken out, for the
// thread that watches for the hang; restored when it goes.
class ElsewhereThan {
 public:
  explicit ElsewhereThan(int cpu) {
    m_saved = pthread_getaffinity_np(pthread_self(), sizeof m_before, &m_before) == 0;
    cpu_set_t others = m_before;
    CPU_CLR(cpu, &others);
    if (m_saved && CPU_COUNT(&others) > 0) pinTo(pthread_self(), others);
  }
  ~ElsewhereThan() {
    if (m_saved) pinTo(pthread_self(), m_before);
  }

 private:
  cpu_set_t m_before{};
  bool m_saved = false;
};

// Pins the calling thread to `core` and gives it SCHED_FIFO at `priority`;
// empty when done, else why not.
std::string enterCore(const cpu_set_t& core, int priority) {
  const int pinned = pthread_setaffinity_np(pthread_self(), sizeof core, &core);
  if (pinned != 0) return "cannot pin a thread: " + std::string(std::strerror(pinned));
  sched_param fifo{};
  fifo.sched_priority = priority;
  const int scheduled = pthread_setschedparam(pthread_self(), SCHED_FIFO, &fifo);
  if (scheduled != 0) return "cannot set SCHED_FIFO: " + std::string(std::strerror(scheduled));
  return {};
}

// Opened or closed once by the test; the threads wait for it.
class Gate {
 public:
  void set(bool open) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_state = open ? 1 : -1;
    }
    m_changed.notify_all();
  }
  bool wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_state != 0; });
    return m_state > 0;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_state = 0;
};

struct Case {
  const char* what;
  bool writes;  // the real-time thread writes a part instead of reading
  int core;     // counted from the last processor allowed, so that cases run at once meet less
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class SeqRecordOnOneCore : public ::testing::TestWithParam<Case> {};

// The writer runs just below the other thread, so that nothing but that
// thread's giving back the core lets it finish; the other thread wakes at
// any moment of the writer's loop, preempts it there and reads or writes
// the record. Both sit at the top of the real-time priorities, above the
// cycles of hosts that other tests boot at the same time, and sleep most of
// the time. A hang is judged by the processor time the real-time thread
// takes, not by the clock, which a loaded machine stretches.
TEST_P(SeqRecordOnOneCore, AHigherPriorityThreadLetsAPreemptedWriterFinish) {
  const Case& c = GetParam();
  cpu_set_t allowed;
  ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof allowed, &allowed), 0);
  if (CPU_COUNT(&allowed) < 2) GTEST_SKIP() << "needs a second processor to watch from";
  int cpu = -1;
  for (int i = CPU_SETSIZE - 1, skip = c.core % CPU_COUNT(&allowed); i >= 0 && cpu < 0; --i)
    if (CPU_ISSET(i, &allowed) && skip-- == 0) cpu = i;
  const cpu_set_t core = onlyCpu(cpu);
  const ElsewhereThan watcher(cpu);

  auto record = std::make_unique<BigRecord>();
  // Two full records the writer alternates between: a read sees one or the
  // other whole.
  std::vector<uint32_t> ones(kBytes / 4, 0x11111111u);
  std::vector<uint32_t> twos(kBytes / 4, 0x22222222u);
  Gate gate;
  std::atomic<bool> stop{false};
  std::atomic<bool> giveUp{false};
  std::atomic<bool> writerInside{false};
  std::atomic<uint64_t> writes{0};
  std::promise<std::string> writerSetup;
  std::thread writer([&] {
    writerSetup.set_value(enterCore(core, sched_get_priority_max(SCHED_FIFO) - 1));
    if (!gate.wait()) return;
    while (!stop.load()) {
      writerInside = true;
      record->writeAll((writes.load() & 1u) != 0u ? ones.data() : twos.data());
      writerInside = false;
      writes.fetch_add(1);
      // Leaves the core to others for a while.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });

  std::mutex mutex;
  std::condition_variable changed;
  bool finished = false;
  int contended = 0;
  int torn = 0;
  std::promise<std::string> realTimeSetup;
  std::thread realTime([&] {
    realTimeSetup.set_value(enterCore(core, sched_get_priority_max(SCHED_FIFO)));
    if (!gate.wait()) return;
    std::vector<uint32_t> out(kBytes / 4);
    int seenInside = 0;
    int seenTorn = 0;
    while (seenInside < kContendedOperations && !giveUp.load()) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      if (writerInside.load()) ++seenInside;
      if (c.writes) {
        record->set<uint32_t>(0, 0x33333333u);
      } else {
        record->read(out.data());
        for (const uint32_t w : out)
          if (w != out[0]) {
            ++seenTorn;
            break;
          }
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      contended = seenInside;
      torn = seenTorn;
      finished = true;
    }
    changed.notify_all();
  });

  std::string refusal = writerSetup.get_future().get();
  const std::string realTimeRefusal = realTimeSetup.get_future().get();
  if (refusal.empty()) refusal = realTimeRefusal;
  gate.set(refusal.empty());
  if (!refusal.empty()) {
    realTime.join();
    writer.join();
    GTEST_SKIP() << refusal;
  }
  clockid_t realTimeClock{};
  const bool clocked = pthread_getcpuclockid(realTime.native_handle(), &realTimeClock) == 0;
  const auto started = std::chrono::steady_clock::now();
  bool spun = false;
  bool inTime = false;
  std::chrono::nanoseconds used{};
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (!(inTime = changed.wait_for(lock, std::chrono::milliseconds(50), [&] { return finished; }))) {
      if (clocked) used = cpuTimeOf(realTimeClock);
      spun = used >= kSpinCpu;
      if (spun || std::chrono::steady_clock::now() - started >= kWallCap) break;
    }
  }
  if (!inTime) {
    // It spins on the core: back to the ordinary policy, so the writer
    // gets its turn and the test can end.
    giveUp = true;
    sched_param other{};
    pthread_setschedparam(realTime.native_handle(), SCHED_OTHER, &other);
  }
  realTime.join();
  stop = true;
  writer.join();

  EXPECT_FALSE(spun) << "the real-time thread spun on a record its core's writer held (" << contended
                     << " operations met the writer in its write, " << writes.load() << " writes)";
  EXPECT_TRUE(inTime || spun) << "the core was held by others: " << writes.load() << " writes in "
                              << std::chrono::duration_cast<std::chrono::seconds>(kWallCap).count() << " s, "
                              << std::chrono::duration_cast<std::chrono::milliseconds>(used).count()
                              << " ms of the real-time thread";
  EXPECT_EQ(torn, 0);
}

INSTANTIATE_TEST_SUITE_P(Holders, SeqRecordOnOneCore,
                         ::testing::Values(Case{"Reader", false, 0}, Case{"Writer", true, 1}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.what); });

}  // namespace
