#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "motion/flexprofile/fml_types.h"
#include "motion/flexprofile/profile.h"
#include "profile_fixture.h"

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

std::vector<std::string> gSkips;

void skipHook(volatile void*, FML_TraceType type, uint32_t, const char* format, va_list args) {
  char buffer[512];
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  const std::string text = buffer;
  if (type == K_FML_TRACE_INFO && text.find("skipping a positive segment") != std::string::npos) {
    gSkips.push_back(text);
  }
}

// Each step the master passes whole in one cycle is traced once, numbered
// in order: leaving a step and passing one more gives the trace with 1.
TEST_F(TraceHook, EachStepPassedWholeInACycleIsTracedOnceInOrder) {
  struct Case {
    double to;
    std::vector<std::string> traces;
  };
  const Case cases[] = {
      {1.5, {}},
      {2.5, {"\nFML: info:skipping a positive segment for the 1. time"}},
      {3.5,
       {"\nFML: info:skipping a positive segment for the 1. time",
        "\nFML: info:skipping a positive segment for the 2. time"}},
  };
  for (const Case& c : cases) {
    motion::flexprofile::Profile p;
    std::vector<FML_SegmentDescriptor> d;
    for (int i = 0; i < 6; ++i) d.push_back(motion::flexprofile::testing::linear(p, 1.0, 1.0));
    p.setCheckLevel(1);
    ASSERT_EQ(p.changeSegmentGroup(6, 0, d.data()), K_FML_S_OK);
    unsigned err = 0;
    ASSERT_EQ(p.checkProfileGroup(0, &err), K_FML_S_OK);
    const double pos[2] = {0.5, 0.0};
    ASSERT_EQ(p.setStart(FML_SegmentID{0, 0}, 0, false, 1, pos, 0.0, nullptr, 0.0, 0.0), K_FML_S_OK);
    p.updateMasterPosition(0, 0.5);
    double out = 0.0;
    ASSERT_EQ(p.calculate(&out, nullptr), K_FML_S_OK);
    gSkips.clear();
    FML_setTraceHook(&skipHook, nullptr);
    p.updateMasterPosition(0, c.to);
    EXPECT_EQ(p.calculate(&out, nullptr), K_FML_S_OK) << c.to;
    FML_setTraceHook(&FML_traceToNUL, nullptr);
    EXPECT_EQ(gSkips, c.traces) << c.to;
  }
}

}  // namespace
