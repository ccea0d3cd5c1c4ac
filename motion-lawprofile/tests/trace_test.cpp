#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <thread>

#include "motion/flexprofile/fml_types.h"

namespace {

struct Recorder {
  int calls = 0;
  FML_TraceType type = 99;
  uint32_t code = 0;
  std::string message;
};

void recordHook(volatile void* user, FML_TraceType type, uint32_t code, const char* format, va_list args) {
  auto* r = const_cast<Recorder*>(static_cast<volatile Recorder*>(user));
  char buffer[512];
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  ++r->calls;
  r->type = type;
  r->code = code;
  r->message = buffer;
}

// Every test leaves the process-wide hook as it found it (the default).
class TraceHook : public ::testing::Test {
protected:
  void TearDown() override { FML_setTraceHook(&FML_traceToNUL, nullptr); }
};

TEST_F(TraceHook, InstalledHookReceivesTypeCodeAndFormattedText) {
  Recorder r;
  FML_setTraceHook(&recordHook, &r);
  FML_traceToHook(K_FML_TRACE_WARNING, 42u, "value %d of %s", 7, "x");
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(r.type, K_FML_TRACE_WARNING);
  EXPECT_EQ(r.code, 42u);
  EXPECT_EQ(r.message, "value 7 of x");
}

TEST_F(TraceHook, NullHookStopsAllTraces) {
  Recorder r;
  FML_setTraceHook(&recordHook, &r);
  FML_setTraceHook(nullptr, &r);
  FML_traceToHook(K_FML_TRACE_INFO, 1u, "dropped");
  EXPECT_EQ(r.calls, 0);
}

TEST_F(TraceHook, StdPrinterWritesInfoAndWarningLines) {
  FML_setTraceHook(&FML_traceToStd, nullptr);
  ::testing::internal::CaptureStdout();
  FML_traceToHook(K_FML_TRACE_INFO, 7u, "\nFML: too much loops");
  FML_traceToHook(K_FML_TRACE_WARNING, 3u, "careful");
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "\nINFO : \nFML: too much loops (7)\nWARN : careful (3)");
}

TEST_F(TraceHook, StdPrinterWritesErrorToBothStreams) {
  FML_setTraceHook(&FML_traceToStd, nullptr);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  FML_traceToHook(K_FML_TRACE_ERROR, 5u, "broken");
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "\nERROR: broken (5)");
  EXPECT_EQ(err.rfind("broken", 0), 0u);
}

TEST_F(TraceHook, StdPrinterCutsLongMessagesTo255Characters) {
  FML_setTraceHook(&FML_traceToStd, nullptr);
  const std::string longText(400, 'a');
  ::testing::internal::CaptureStdout();
  FML_traceToHook(K_FML_TRACE_INFO, 1u, "%s", longText.c_str());
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "\nINFO : " + std::string(255, 'a') + " (1)");
}

// A hook always runs with the user data it was installed with, also while
// another thread swaps hooks.
struct Tagged {
  std::atomic<int> mismatches{0};
  std::atomic<int> calls{0};
};
Tagged gTagA;
Tagged gTagB;

void hookA(volatile void* user, FML_TraceType, uint32_t, const char*, va_list) {
  auto* t = const_cast<Tagged*>(static_cast<volatile Tagged*>(user));
  gTagA.calls.fetch_add(1);
  if (t != &gTagA) {
    gTagA.mismatches.fetch_add(1);
  }
}

void hookB(volatile void* user, FML_TraceType, uint32_t, const char*, va_list) {
  auto* t = const_cast<Tagged*>(static_cast<volatile Tagged*>(user));
  gTagB.calls.fetch_add(1);
  if (t != &gTagB) {
    gTagB.mismatches.fetch_add(1);
  }
}

TEST_F(TraceHook, ConcurrentSettersNeverPairAHookWithAnotherUserPointer) {
  constexpr int kRounds = 20000;
  std::atomic<bool> stop{false};
  std::thread setter([&] {
    for (int i = 0; i < kRounds; ++i) {
      if ((i & 1) == 0) {
        FML_setTraceHook(&hookA, &gTagA);
      } else {
        FML_setTraceHook(&hookB, &gTagB);
      }
    }
    stop.store(true);
  });
  std::thread tracer([&] {
    while (!stop.load()) {
      FML_traceToHook(K_FML_TRACE_INFO, 0u, "x");
    }
  });
  setter.join();
  tracer.join();
  EXPECT_EQ(gTagA.mismatches.load(), 0);
  EXPECT_EQ(gTagB.mismatches.load(), 0);
}

}  // namespace
