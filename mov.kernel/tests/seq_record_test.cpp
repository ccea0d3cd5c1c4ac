#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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

}  // namespace
