#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "motion/core/cfg/axs_cfg_types.h"
#include "motion/core/seq_record.h"

namespace {

using motion::core::SeqRecord;
using motion::core::cfg::AxsLimT;

AxsLimT uniform(double v) {
  AxsLimT l;
  double* f = &l.posMin;
  for (int i = 0; i < 14; ++i) f[i] = v;
  return l;
}

bool isUniform(const AxsLimT& l) {
  const double* f = &l.posMin;
  for (int i = 1; i < 14; ++i) {
    if (f[i] != f[0]) return false;
  }
  return true;
}

// The cycle reads the whole limit record while a configuration thread
// replaces it: it never sees half of an old and half of a new record.
TEST(SeqRecord, ReaderNeverSeesAMixedRecord) {
  SeqRecord<AxsLimT> record(uniform(0.0));
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 1; !stop.load(std::memory_order_relaxed); ++i) {
      record.store(uniform(i));
    }
  });
  std::thread updater([&] {
    for (int i = 1; !stop.load(std::memory_order_relaxed); ++i) {
      record.update([i](AxsLimT& l) { l = uniform(-i); });
    }
  });
  for (int n = 0; n < 200000; ++n) {
    ASSERT_TRUE(isUniform(record.load()));
  }
  stop = true;
  writer.join();
  updater.join();
}

TEST(SeqRecord, ConcurrentFieldUpdatesLoseNothing) {
  struct Counters {
    double a = 0;
    double b = 0;
  };
  SeqRecord<Counters> record;
  std::thread ta([&] {
    for (int i = 0; i < 20000; ++i) record.update([](Counters& c) { c.a += 1; });
  });
  std::thread tb([&] {
    for (int i = 0; i < 20000; ++i) record.update([](Counters& c) { c.b += 1; });
  });
  ta.join();
  tb.join();
  EXPECT_EQ(record.load().a, 20000.0);
  EXPECT_EQ(record.load().b, 20000.0);
}

// Writers that find the flag taken sleep until the holder lets go: with
// many of them, each writing a long record, and some holding the flag
// while others wait, every one finishes and no write is lost (a wake-up
// missed between a waiter's announcement and its sleep would hang here).
TEST(SeqRecord, ManyWaitingWritersAreAllWoken) {
  struct Big {
    double count = 0;
    double pad[63] = {};
  };
  SeqRecord<Big> record;
  constexpr int kThreads = 6;
  constexpr int kWrites = 5000;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&] {
      for (int i = 0; i < kWrites; ++i) {
        record.update([](Big& b) {
          b.count += 1;
          for (double& p : b.pad) p = b.count;
        });
        if (i % 64 == 0) std::this_thread::yield();
      }
    });
  }
  for (auto& w : writers) w.join();
  EXPECT_EQ(record.load().count, static_cast<double>(kThreads * kWrites));
}

// Writers of single members and of a run of members publish only the words
// those members lie in: members of odd sizes and offsets (a byte before a
// double, a three-byte tail) keep every other member's value, concurrent
// writers of different members lose nothing, and a reader never sees a run
// written by one call half old and half new.
TEST(SeqRecord, MemberUpdatesKeepTheOtherMembers) {
  struct Mixed {
    std::uint8_t flag = 0;
    double x = 0;
    double run[3] = {};
    std::uint8_t tail[3] = {};
  };
  SeqRecord<Mixed> record;
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      const Mixed m = record.load();
      ASSERT_TRUE(m.run[0] == m.run[1] && m.run[1] == m.run[2]) << "a run of members written by one call";
    }
  });
  std::thread flags([&] {
    for (int i = 0; i < 20000; ++i) record.updateMember(&Mixed::flag, [](std::uint8_t& f) { ++f; });
  });
  std::thread xs([&] {
    for (int i = 0; i < 20000; ++i) record.updateMember(&Mixed::x, [](double& x) { x += 1; });
  });
  std::thread tails([&] {
    for (int i = 0; i < 20000; ++i) {
      record.updateMember(&Mixed::tail, [](std::uint8_t (&t)[3]) { ++t[2]; });
    }
  });
  for (int i = 1; i <= 20000; ++i) {
    record.updateMembers(&Mixed::run, &Mixed::run, [i](Mixed& m) {
      for (double& r : m.run) r = i;
    });
  }
  flags.join();
  xs.join();
  tails.join();
  stop = true;
  reader.join();
  const Mixed m = record.load();
  EXPECT_EQ(m.flag, static_cast<std::uint8_t>(20000 % 256));
  EXPECT_EQ(m.x, 20000.0);
  EXPECT_EQ(m.run[2], 20000.0);
  EXPECT_EQ(m.tail[2], static_cast<std::uint8_t>(20000 % 256));
  EXPECT_EQ(m.tail[0], 0);
}

}  // namespace
