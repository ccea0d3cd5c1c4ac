/*
 * Floods one recorder from several threads through a shared callback, then checks the bound, the
 * drop count and the user count.
 */
#include "platform/exception/exception_recorder.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace platform::exception {
namespace {

// Four threads with 300 reports each make 1200; 1024 are kept and 176 dropped, whatever the
// interleaving.
TEST(ExceptionRecorder, KeepsReportsUpToTheBoundFromManyThreads) {
  ExceptionRecorder recorder;
  auto report = recorder.getExceptionCallback();
  EXPECT_EQ(recorder.users(), 1);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&report, t] {
      for (int i = 0; i < 300; ++i) {
        app::automationframework::ICommonException::Context context(static_cast<uintptr_t>(t), 2, 3);
        report(reinterpret_cast<void*>(static_cast<uintptr_t>(t + 1)), 0x10008u, context);
      }
    });
  for (auto& thread : threads) thread.join();
  const auto reports = recorder.reports();
  EXPECT_EQ(reports.size(), ExceptionRecorder::MAX_REPORTS);
  EXPECT_EQ(recorder.dropped(), 1200u - ExceptionRecorder::MAX_REPORTS);
  // Code and third context word are the same in all threads, so the check holds whichever report
  // came last.
  EXPECT_EQ(reports.back().code, 0x10008u);
  EXPECT_EQ(reports.back().context[2], 3u);
  recorder.release();
  // A release without a matching user leaves the count at 0 instead of making it negative.
  recorder.release();
  EXPECT_EQ(recorder.users(), 0);
}

}  // namespace
}  // namespace platform::exception
