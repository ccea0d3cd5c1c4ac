#pragma once
// A bounded writer in its own thread against a reader on the calling thread:
// the writer starts once the reader runs, and the reader repeats until the
// writer is done (or a fatal failure stops it), so the two overlap.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace kernel_test {

inline void overlap(const std::function<void()>& writer, const std::function<void()>& readOnce) {
  std::atomic<bool> reading{false};
  std::atomic<bool> done{false};
  std::thread other([&] {
    while (!reading.load()) std::this_thread::yield();
    writer();
    done = true;
  });
  do {
    reading = true;
    readOnce();
  } while (!done.load() && !::testing::Test::HasFatalFailure());
  other.join();
}

}  // namespace kernel_test
