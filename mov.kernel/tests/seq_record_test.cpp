#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "motion/core/cfg/axs_cfg_types.h"
#include "motion/core/seq_record.h"

// The record's partial reads and writes, which only its own members use.
namespace motion::core {
struct SeqRecordTestAccess {
  template <typename T, typename M>
  static void loadMembers(const SeqRecord<T>& r, M T::*first, M T::*last, T& into) {
    r.loadMembers(first, last, into);
  }
  template <typename T, typename M, typename F>
  static void updateMembers(SeqRecord<T>& r, M T::*first, M T::*last, F&& change) {
    r.updateMembers(first, last, std::forward<F>(change));
  }
  template <typename T, typename M1, typename M2, typename F>
  static void updateMemberRuns(SeqRecord<T>& r, M1 T::*first1, M1 T::*last1, M2 T::*first2, M2 T::*last2,
                               F&& change) {
    r.updateMemberRuns(first1, last1, first2, last2, std::forward<F>(change));
  }
  template <typename T, typename M, std::size_t N>
  static void storeMembers(SeqRecord<T>& r, M T::* const (&members)[N], const void* const (&sources)[N]) {
    r.storeMembers(members, sources);
  }
};
}  // namespace motion::core

namespace {

using motion::core::SeqRecord;
using motion::core::SeqRecordTestAccess;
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

// Writers that find the record taken wait until the holder lets go: with
// many of them, each writing a long record, and some holding it while
// others wait (spinning, then napping), every one finishes and no write is
// lost.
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
    SeqRecordTestAccess::updateMembers(record, &Mixed::run, &Mixed::run, [i](Mixed& m) {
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

// Reads of a run of members and of single members go word by word from
// where the members lie: under writers of the whole record and of a run of
// its members, a run read is never half old and half new, and the members
// read leave every other member of the target as it was.
TEST(SeqRecord, MemberReadsNeverSeeAMixedRun) {
  SeqRecord<AxsLimT> record(uniform(0.0));
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 1; !stop.load(std::memory_order_relaxed); ++i) record.store(uniform(i));
  });
  std::thread runWriter([&] {
    for (int i = 1; !stop.load(std::memory_order_relaxed); ++i) {
      SeqRecordTestAccess::updateMembers(record, &AxsLimT::velPos, &AxsLimT::jerkDec, [i](AxsLimT& l) {
        l.velPos = l.velNeg = l.acc = l.dec = l.jerkAcc = l.jerkDec = -i;
      });
    }
  });
  for (int n = 0; n < 200000; ++n) {
    AxsLimT into = uniform(0.5);
    SeqRecordTestAccess::loadMembers(record, &AxsLimT::velPos, &AxsLimT::jerkDec, into);
    ASSERT_TRUE(into.velPos == into.velNeg && into.velNeg == into.acc && into.acc == into.dec &&
                into.dec == into.jerkAcc && into.jerkAcc == into.jerkDec)
        << "a run of members read half old and half new";
    ASSERT_EQ(into.posMin, 0.5);
    ASSERT_EQ(into.posMax, 0.5);
    ASSERT_EQ(into.jerkAccCfg, 0.5);
    ASSERT_EQ(into.reserved2, 0.5);
    const double single = record.loadMember(&AxsLimT::acc);
    ASSERT_TRUE(single == single);  // a whole double, never torn (NaN would be unequal)
  }
  stop = true;
  writer.join();
  runWriter.join();
}

// Members of odd sizes and offsets, a record whose size is no multiple of a
// word: each member read alone, each run and the whole record give the
// values written, and nothing past the record is touched.
TEST(SeqRecord, MemberReadsOfOddLayouts) {
  struct Mixed {
    std::uint8_t flag = 0;
    double x = 0;
    double run[3] = {};
    std::uint8_t tail[3] = {};
  };
  struct Bytes {
    std::uint8_t a = 0, b = 0, c = 0;
  };
  static_assert(sizeof(Bytes) == 3);
  SeqRecord<Mixed> record;
  for (int i = 1; i <= 300; ++i) {
    record.update([i](Mixed& m) {
      m.flag = static_cast<std::uint8_t>(i);
      m.x = i * 0.25;
      for (int k = 0; k < 3; ++k) m.run[k] = i + k;
      for (int k = 0; k < 3; ++k) m.tail[k] = static_cast<std::uint8_t>(i * 3 + k);
    });
    const Mixed whole = record.load();
    ASSERT_EQ(record.loadMember(&Mixed::flag), whole.flag);
    ASSERT_EQ(record.loadMember(&Mixed::x), whole.x);
    ASSERT_EQ(whole.x, i * 0.25);
    ASSERT_EQ(whole.tail[2], static_cast<std::uint8_t>(i * 3 + 2));
    Mixed into;
    into.flag = 0xEE;
    into.x = -1.0;
    std::memset(into.tail, 0xEE, sizeof into.tail);
    SeqRecordTestAccess::loadMembers(record, &Mixed::run, &Mixed::run, into);
    for (int k = 0; k < 3; ++k) ASSERT_EQ(into.run[k], whole.run[k]);
    ASSERT_EQ(into.flag, 0xEE);
    ASSERT_EQ(into.x, -1.0);
    ASSERT_EQ(into.tail[0], 0xEE);
    Mixed tailOnly;
    SeqRecordTestAccess::loadMembers(record, &Mixed::tail, &Mixed::tail, tailOnly);
    ASSERT_EQ(std::memcmp(tailOnly.tail, whole.tail, sizeof whole.tail), 0);
  }
  struct Guarded {
    Bytes value;
    std::uint8_t guard[5];
  };
  SeqRecord<Bytes> small(Bytes{1, 2, 3});
  Guarded g{};
  std::memset(g.guard, 0x5A, sizeof g.guard);
  SeqRecordTestAccess::loadMembers(small, &Bytes::b, &Bytes::c, g.value);
  EXPECT_EQ(g.value.a, 1);  // shares the word read
  EXPECT_EQ(g.value.b, 2);
  EXPECT_EQ(g.value.c, 3);
  for (std::uint8_t b : g.guard) EXPECT_EQ(b, 0x5A);
  EXPECT_EQ(small.loadMember(&Bytes::c), 3);
  const Bytes all = small.load();
  EXPECT_EQ(all.a + all.b + all.c, 6);
}

// Two runs of members written by one call (with a member between them that
// another writer changes): a reader sees both runs of the same call, the
// member between them loses no change, and whole-record reads and writes
// of other threads interleave freely.
TEST(SeqRecord, TwoRunsOfMembersWrittenTogether) {
  struct Split {
    double head[4] = {};
    std::uint8_t between = 0;
    double gap[9] = {};
    double tail[3] = {};
  };
  SeqRecord<Split> record;
  std::atomic<bool> stop{false};
  std::atomic<int> mixed{0};
  std::thread reader([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      const Split s = record.load();
      if (s.head[0] != s.head[3] || s.head[3] != s.tail[0] || s.tail[0] != s.tail[2]) {
        mixed.fetch_add(1, std::memory_order_relaxed);
      }
      Split into;
      SeqRecordTestAccess::loadMembers(record, &Split::tail, &Split::tail, into);
      if (into.tail[0] != into.tail[2]) mixed.fetch_add(1, std::memory_order_relaxed);
    }
  });
  std::thread between([&] {
    for (int i = 0; i < 20000; ++i) record.updateMember(&Split::between, [](std::uint8_t& b) { ++b; });
  });
  std::thread gaps([&] {
    for (int i = 0; i < 20000; ++i) record.updateMember(&Split::gap, [](double (&g)[9]) { g[8] += 1; });
  });
  for (int i = 1; i <= 20000; ++i) {
    SeqRecordTestAccess::updateMemberRuns(record, &Split::head, &Split::head, &Split::tail, &Split::tail, [i](Split& s) {
      for (double& h : s.head) h = i;
      for (double& t : s.tail) t = i;
    });
  }
  between.join();
  gaps.join();
  stop = true;
  reader.join();
  EXPECT_EQ(mixed.load(), 0);
  const Split s = record.load();
  EXPECT_EQ(s.head[1], 20000.0);
  EXPECT_EQ(s.tail[1], 20000.0);
  EXPECT_EQ(s.between, static_cast<std::uint8_t>(20000 % 256));
  EXPECT_EQ(s.gap[8], 20000.0);
  EXPECT_EQ(s.gap[0], 0.0);
}

// Whole-word members written from their sources in one pass: the record
// then holds, byte for byte, what a member update writing the same values
// holds; the other members keep theirs (also one changed meanwhile by
// another writer), and a reader never sees the members of two writes.
TEST(SeqRecord, MembersStoredFromSourcesInOnePass) {
  struct Coords {
    std::uint8_t flag = 7;
    double a[16] = {};
    double b[16] = {};
    double gap = 0.0;
    double c[16] = {};
    double after = 0.5;
  };
  using Run = double[16];
  static constexpr Run Coords::*kMembers[] = {&Coords::a, &Coords::b, &Coords::c};
  double src[3][16];
  for (int m = 0; m < 3; ++m) {
    for (int i = 0; i < 16; ++i) src[m][i] = (m + 1) * 100.0 + i;
  }
  src[1][3] = -0.0;
  src[2][5] = std::numeric_limits<double>::quiet_NaN();
  SeqRecord<Coords> stored;
  SeqRecord<Coords> updated;
  const void* const sources[] = {src[0], src[1], src[2]};
  SeqRecordTestAccess::storeMembers(stored, kMembers, sources);
  SeqRecordTestAccess::updateMembers(updated, &Coords::a, &Coords::c, [&](Coords& r) {
    std::memcpy(r.a, src[0], sizeof r.a);
    std::memcpy(r.b, src[1], sizeof r.b);
    std::memcpy(r.c, src[2], sizeof r.c);
  });
  const Coords x = stored.load();
  const Coords y = updated.load();
  EXPECT_EQ(std::memcmp(x.a, y.a, sizeof x.a), 0);
  EXPECT_EQ(std::memcmp(x.b, y.b, sizeof x.b), 0);
  EXPECT_EQ(std::memcmp(x.c, y.c, sizeof x.c), 0);
  EXPECT_EQ(x.flag, 7);
  EXPECT_EQ(x.gap, 0.0);
  EXPECT_EQ(x.after, 0.5);

  double runs[3][16] = {};
  const void* const zeros[] = {runs[0], runs[1], runs[2]};
  SeqRecordTestAccess::storeMembers(stored, kMembers, zeros);
  std::atomic<bool> stop{false};
  std::atomic<int> mixed{0};
  std::thread reader([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      const Coords r = stored.load();
      if (r.a[0] != r.a[15] || r.a[15] != r.b[0] || r.b[7] != r.c[0] || r.c[0] != r.c[15] || r.flag != 7) {
        mixed.fetch_add(1, std::memory_order_relaxed);
      }
    }
  });
  std::thread other([&] {
    for (int i = 0; i < 20000; ++i) stored.updateMember(&Coords::after, [](double& v) { v += 1.0; });
  });
  for (int i = 1; i <= 20000; ++i) {
    for (auto& run : runs) {
      for (double& v : run) v = i;
    }
    const void* const now[] = {runs[0], runs[1], runs[2]};
    SeqRecordTestAccess::storeMembers(stored, kMembers, now);
  }
  other.join();
  stop = true;
  reader.join();
  EXPECT_EQ(mixed.load(), 0);
  const Coords last = stored.load();
  EXPECT_EQ(last.a[1], 20000.0);
  EXPECT_EQ(last.c[14], 20000.0);
  EXPECT_EQ(last.after, 20000.5);
  EXPECT_EQ(last.gap, 0.0);
}

// A writer that holds the record for a long time (preempted, or slow in its
// change) keeps the others waiting, not failing: they get their turn once it
// lets go and no write is lost; readers meanwhile see only whole records.
TEST(SeqRecord, WritersWaitOutAHolderThatSleeps) {
  struct Pair {
    double a = 0;
    double b = 0;
  };
  SeqRecord<Pair> record;
  std::atomic<bool> holding{false};
  std::thread holder([&] {
    record.update([&](Pair& p) {
      holding.store(true, std::memory_order_release);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      p.a += 1;
      p.b += 1;
    });
  });
  while (!holding.load(std::memory_order_acquire)) std::this_thread::yield();
  std::vector<std::thread> waiters;
  for (int t = 0; t < 3; ++t) {
    waiters.emplace_back([&] {
      for (int i = 0; i < 100; ++i) record.update([](Pair& p) { p.a += 1; p.b += 1; });
    });
  }
  for (int n = 0; n < 1000; ++n) {
    const Pair p = record.load();
    ASSERT_EQ(p.a, p.b);
  }
  holder.join();
  for (auto& w : waiters) w.join();
  EXPECT_EQ(record.load().a, 301.0);
  EXPECT_EQ(record.load().b, 301.0);
}

}  // namespace
