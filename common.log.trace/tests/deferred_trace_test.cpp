// The queue of trace records that real-time threads hand on: the text it
// formats later equals the one formatted at the call, records arrive once
// and in order, a full queue drops, counts and says so once per run.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/log/trace/deferred_trace.h"

using common::log::trace::DeferredTrace;
using common::log::trace::LogParametersExtended;

namespace {

struct Delivered {
  uint32_t code;
  std::string origin, file, function, format, text;
  int32_t line;
};

class Collector {
 public:
  // The Collector comes back as the context pointer. The lock is needed because the queue's thread
  // or a draining thread may deliver while the test reads.
  static void deliver(void* context, uint32_t code, const LogParametersExtended& p, const char* text) {
    auto* self = static_cast<Collector*>(context);
    std::lock_guard<std::mutex> lock(self->m_mutex);
    // A std::string must not be built from null, so a missing name becomes "<null>", which also
    // keeps it apart from an empty one. text must not be null.
    self->m_items.push_back({code, p.origin ? p.origin : "<null>", p.fileName ? p.fileName : "<null>",
                             p.functionName ? p.functionName : "<null>", p.format ? p.format : "<null>", text,
                             p.line});
  }
  std::vector<Delivered> items() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_items;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<Delivered> m_items;
};

// The text the queue makes of a call, next to what vsnprintf makes of it.
struct Texts {
  std::string queued, direct;
  bool formattedAtCall = false;
};

// Sends one call down both ways with buffers of equal size, so a text that is too long is cut at
// the same place in both.
Texts viaQueue(const char* format, ...) {
  Texts t;
  // Shared by all calls and overwritten by the next one, so viaQueue must stay on one thread.
  static DeferredTrace::Record record;
  const LogParametersExtended p(nullptr, "origin", "file.cpp", "fn", 1, format);
  va_list args;
  va_start(args, format);
  // vsnprintf reads the same args next, so the comparison holds only if capture leaves the
  // caller's list unread.
  EXPECT_TRUE(DeferredTrace::capture(record, 1, p, args));
  char direct[DeferredTrace::TEXT_SIZE];
  std::vsnprintf(direct, sizeof direct, format, args);
  va_end(args);
  char out[DeferredTrace::TEXT_SIZE];
  DeferredTrace::format(record, out);
  t.queued = out;
  t.direct = direct;
  t.formattedAtCall = record.formatted;
  return t;
}

TEST(DeferredTrace, FormatsAsTheCallWould) {
  const std::string longText(900, 'x');
  const char* none = nullptr;
  struct Case {
    const char* what;
    Texts t;
    bool formattedAtCall;
  };
  // The flag marks formats that have to become text at the call: positional arguments, wide
  // strings and a format longer than the text room. Narrow lengths check conversion too: 300 as
  // %hhd prints 44, 70000 as %hd prints 4464.
  const Case cases[] = {
      {"integers", viaQueue("%d %i %u %x %X %o %5d|%-5d|%05d", -3, 4, 5u, 255u, 255u, 8u, 42, 42, 42), false},
      {"lengths", viaQueue("%hhd %hd %ld %lld %lu %llu %zu %zd %jd %td %lx", 300, 70000, -1L, -2LL, 3UL, 4ULL,
                           std::size_t{5}, static_cast<ssize_t>(-6), intmax_t{7}, ptrdiff_t{-8}, 0xABCUL),
       false},
      {"floating", viaQueue("%.16e %f %g %a %E %G %10.3f %Lf", 1.0 / 3.0, -2.5, 1e-20, 0.75, 12345.678, 1e300, 3.14159,
                            2.5L),
       false},
      {"strings", viaQueue("[%s] [%.3s] [%8s] [%-8s] [%s] %c%c", "abc", "abcdef", "ab", "ab", none, 'o', 'k'), false},
      {"stars", viaQueue("%*d|%-*d|%.*f|%*.*f", 6, 1, 6, 2, 2, 3.14159, 9, 3, 2.71828), false},
      {"percent and pointer", viaQueue("100%% %p %#x %+d % d", reinterpret_cast<void*>(0x1234), 15u, 3, 4), false},
      {"no arguments", viaQueue("plain text"), false},
      {"cut at 767", viaQueue("%s tail %d", longText.c_str(), 1), false},
      {"positional", viaQueue("%2$d %1$d", 1, 2), true},
      {"wide", viaQueue("%ls", L"wide"), true},
      {"format longer than the text", viaQueue(longText.c_str()), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.t.queued, c.t.direct) << c.what;
    EXPECT_EQ(c.t.formattedAtCall, c.formattedAtCall) << c.what;
  }
  // Index 7 is the "cut at 767" row, so a row put in before it shifts this check. Its 900 + 7
  // characters are cut to TEXT_SIZE less the terminator.
  EXPECT_EQ(cases[7].t.queued.size(), 767u);
}

// The parameters and the argument list end with this call, so the queue must have taken what it
// needs when push returns. The drop notice has another code, by which the tests tell the two
// apart.
bool push(DeferredTrace& q, const char* format, ...) {
  const LogParametersExtended p(nullptr, "Motion", "cycle.cpp", "step", 7, format);
  va_list args;
  va_start(args, format);
  const bool taken = q.push(0x090A0FFFu, p, args);
  va_end(args);
  return taken;
}

// A record keeps the entity, origin, file and function one character longer
// than the journal writer does (so the writer still sees that they were too
// long and says so); with every name at its longest a call that must be
// formatted in place still fits whole.
TEST(DeferredTrace, NamesAreKeptAsLongAsTheWriterNeedsThemAndAlwaysFit) {
  const std::string entity(200, 'e'), origin(100, 'o'), file(100, 'f'), function(100, 'g');
  const std::string longText(900, 'x');
  auto text = [](const DeferredTrace::Record& r, uint16_t offset) {
    return std::string(reinterpret_cast<const char*>(r.data + offset));
  };
  auto capture = [&](DeferredTrace::Record& r, const char* format, ...) {
    const LogParametersExtended p(entity.c_str(), origin.c_str(), file.c_str(), function.c_str(), 3, format);
    va_list args;
    va_start(args, format);
    const bool captured = DeferredTrace::capture(r, 1, p, args);
    va_end(args);
    return captured;
  };
  static DeferredTrace::Record plain, inPlace;
  ASSERT_TRUE(capture(plain, "%d", 5));
  // Positional arguments force formatting at the call, and the 900 characters overfill the text
  // room, so text and names are both at their limits.
  ASSERT_TRUE(capture(inPlace, "%2$s %1$d", 1, longText.c_str()));
  for (const DeferredTrace::Record* r : {&plain, &inPlace}) {
    EXPECT_EQ(text(*r, r->entity), entity.substr(0, 128));
    EXPECT_EQ(text(*r, r->origin), origin.substr(0, 64));
    EXPECT_EQ(text(*r, r->file), file.substr(0, 64));
    EXPECT_EQ(text(*r, r->function), function.substr(0, 64));
  }
  EXPECT_TRUE(inPlace.formatted);
  char out[DeferredTrace::TEXT_SIZE];
  DeferredTrace::format(inPlace, out);
  EXPECT_EQ(std::string(out), (longText + " 1").substr(0, 767));
}

TEST(DeferredTrace, RefusesWhileNotRunningAndDeliversEachRecordOnceInOrder) {
  Collector c;
  // 64 is the capacity. An hour as the interval leaves delivery to the drain() calls here and to
  // stop().
  DeferredTrace q(&Collector::deliver, &c, 0x090E0FFFu, "Motion", 64, std::chrono::hours(1));
  EXPECT_FALSE(push(q, "before start %d", 1));
  // A push refused because the queue is not running does not count as a drop.
  EXPECT_EQ(q.dropped(), 0u);
  EXPECT_EQ(q.drain(), 0u);
  ASSERT_TRUE(q.start());
  EXPECT_TRUE(q.start());
  constexpr int kThreads = 4, kEach = 500;
  std::vector<std::thread> threads;
  std::atomic<bool> done{false};
  std::thread drainer([&] {
    while (!done.load()) q.drain();
  });
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&q, t] {
      // A push refused at i = 5 steps back to 4 and the loop's ++i returns to 5, so no number is
      // skipped.
      for (int i = 0; i < kEach; ++i) {
        // A full queue drops; retried here, as the test counts every record.
        if (!push(q, "thread %d record %d", t, i)) --i;
      }
    });
  }
  for (auto& th : threads) th.join();
  // Only after the producers are joined: they retry on a full queue and would spin on if nobody
  // drained it. stop() then delivers what the drainer left.
  done = true;
  drainer.join();
  q.stop();
  const auto items = c.items();
  std::vector<int> next(kThreads, 0);
  int records = 0;
  for (const Delivered& d : items) {
    // Retries on a full queue can add drop notices, which carry the other code and are not
    // counted.
    if (d.code != 0x090A0FFFu) continue;
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(d.text.c_str(), "thread %d record %d", &t, &i), 2) << d.text;
    // Order is checked per thread, not between threads, so each thread has its own counter; a lost
    // or doubled record breaks the sequence at once.
    EXPECT_EQ(i, next[static_cast<std::size_t>(t)]++);
    EXPECT_EQ(d.origin, "Motion");
    EXPECT_EQ(d.file, "cycle.cpp");
    EXPECT_EQ(d.function, "step");
    EXPECT_EQ(d.line, 7);
    EXPECT_EQ(d.format, "%s");
    ++records;
  }
  EXPECT_EQ(records, kThreads * kEach);
  EXPECT_FALSE(push(q, "after stop"));
  EXPECT_EQ(q.drain(), 0u);
}

TEST(DeferredTrace, AFullQueueDropsCountsAndSaysSoOncePerRun) {
  Collector c;
  DeferredTrace q(&Collector::deliver, &c, 0x090E0FFFu, "Motion", 4, std::chrono::hours(1));
  ASSERT_TRUE(q.start());
  EXPECT_EQ(q.capacity(), 4u);
  // Nobody drains meanwhile, so records 0 to 3 are taken and 4 to 9 are the six drops.
  for (int i = 0; i < 10; ++i) push(q, "record %d", i);
  EXPECT_EQ(q.dropped(), 6u);
  EXPECT_EQ(q.drain(), 4u);  // the run of drops may go on: not said yet
  EXPECT_EQ(c.items().size(), 4u);
  EXPECT_EQ(q.drain(), 0u);  // a pass without new drops ends the run
  auto items = c.items();
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[3].text, "record 3");
  EXPECT_EQ(items[4].code, 0x090E0FFFu);
  EXPECT_EQ(items[4].text, "6 trace records of a real-time thread were dropped: the trace queue of 4 records was full.");
  EXPECT_EQ(q.drain(), 0u);
  EXPECT_EQ(c.items().size(), 5u);  // once
  // A second run, said when the queue stops.
  for (int i = 0; i < 6; ++i) push(q, "again %d", i);
  // Four of the six are taken and two dropped; stop() delivers the four and then the notice: 5 + 4
  // + 1 = 10 items. The notice counts its own run, while dropped() goes on over both: 6 + 2 = 8.
  q.stop();
  items = c.items();
  ASSERT_EQ(items.size(), 10u);
  EXPECT_EQ(items[9].text, "2 trace records of a real-time thread were dropped: the trace queue of 4 records was full.");
  EXPECT_EQ(q.dropped(), 8u);
}

TEST(DeferredTrace, ItsThreadDeliversAndARestartGoesOn) {
  Collector c;
  DeferredTrace q(&Collector::deliver, &c, 0x090E0FFFu, "Motion", 16, std::chrono::milliseconds(1));
  ASSERT_TRUE(q.start());
  push(q, "one");
  // Polls for up to about five seconds instead of sleeping a fixed time, so the test ends early
  // when the record arrives early.
  for (int wait = 0; wait < 5000 && c.items().empty(); ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(c.items().size(), 1u);
  q.stop();
  ASSERT_TRUE(q.start());
  push(q, "two");
  // No wait here: stop() has to deliver "two" before it returns.
  q.stop();
  const auto items = c.items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].text, "two");
}

}  // namespace
