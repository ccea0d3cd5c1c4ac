// The kernel trace switch and markers, on ordinary files in place of the
// tracer's control files.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "motion/core/kerneltrace/kernel_trace.h"
#include "testing/temp_folder.h"

using motion::core::kerneltrace::KernelTrace;

namespace {

// The plain results: done, opening failed, not on, write incomplete.
constexpr int KT_OK = 0;
constexpr int KT_OPEN_FAILED = 1;
constexpr int KT_NOT_ON = 2;
constexpr int KT_WRITE_INCOMPLETE = 3;

std::string content(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class KernelTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing_support::tempPattern("kerneltrace_XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
    m_enable = m_dir + "/tracing_on";
    m_marker = m_dir + "/trace_marker";
    std::ofstream(m_enable).flush();
    std::ofstream(m_marker).flush();
    trace().setTestPath(m_enable.c_str(), m_marker.c_str());
  }
  void TearDown() override {
    trace().off();
    std::filesystem::remove_all(m_dir);
  }
  static KernelTrace& trace() { return KernelTrace::getInstance(); }

  std::string m_dir, m_enable, m_marker;
};

TEST_F(KernelTraceTest, OnRecordOff) {
  EXPECT_EQ(trace().record("early"), KT_NOT_ON);
  EXPECT_EQ(trace().record("early", 1), KT_NOT_ON);
  trace().setTime(42);
  ASSERT_EQ(trace().on(), KT_OK);
  EXPECT_EQ(trace().getTime(), 0u);
  EXPECT_EQ(content(m_enable), "1");
  EXPECT_EQ(trace().record(""), KT_OK);
  EXPECT_EQ(trace().record("loop", 7), KT_OK);
  EXPECT_EQ(trace().record("end"), KT_OK);
  EXPECT_EQ(content(m_marker), "loop_7end");
  EXPECT_EQ(trace().off(), KT_OK);
  EXPECT_EQ(content(m_enable), "10");
  EXPECT_EQ(trace().record("after"), KT_NOT_ON);
  EXPECT_EQ(trace().off(), KT_OK);
}

// The process ends with tracing on: the tracer stays on, only the files close.
TEST_F(KernelTraceTest, TheEndOfTheProcessLeavesTheTracerAsItWas) {
  // Forked: the child writes the files this test made.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        if (trace().on() != KT_OK) std::_Exit(1);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(content(m_enable), "1");
}

TEST_F(KernelTraceTest, ALongTextWithANumberIsWrittenWhole) {
  const std::string text(600, 'm');
  ASSERT_EQ(trace().on(), KT_OK);
  EXPECT_EQ(trace().record(text.c_str(), 4294967295u), KT_OK);
  EXPECT_EQ(content(m_marker), text + "_4294967295");
}

TEST_F(KernelTraceTest, MissingFilesFailToOpen) {
  std::filesystem::remove(m_marker);
  EXPECT_EQ(trace().on(), KT_OPEN_FAILED);
  // Both handles closed: nothing is recorded, and off finds no enable file
  // to write its "0" to.
  EXPECT_EQ(trace().record("x"), KT_NOT_ON);
  EXPECT_EQ(trace().off(), KT_OK);
  EXPECT_EQ(content(m_enable), "");
  std::filesystem::remove(m_enable);
  EXPECT_EQ(trace().on(), KT_OPEN_FAILED);
}

// A null text would end the process in strlen; it is taken as the empty one.
TEST_F(KernelTraceTest, ANullTextIsTheEmptyText) {
  EXPECT_EQ(trace().record(nullptr), KT_NOT_ON);
  EXPECT_EQ(trace().record(nullptr, 7), KT_NOT_ON);
  ASSERT_EQ(trace().on(), KT_OK);
  EXPECT_EQ(trace().record(nullptr), KT_OK);
  EXPECT_EQ(content(m_marker), "");
  EXPECT_EQ(trace().record(nullptr, 7), KT_OK);
  EXPECT_EQ(content(m_marker), "_7");
}

TEST_F(KernelTraceTest, AFullDeviceIsAnIncompleteWrite) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  trace().setTestPath("/dev/full", m_marker.c_str());
  EXPECT_EQ(trace().on(), KT_WRITE_INCOMPLETE);
  trace().off();
  trace().setTestPath(m_enable.c_str(), "/dev/full");
  ASSERT_EQ(trace().on(), KT_OK);
  EXPECT_EQ(trace().record("marker"), KT_WRITE_INCOMPLETE);
}

}  // namespace
