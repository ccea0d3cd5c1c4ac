#pragma once
// Compares what the robotics trace front end wrote with where log readers
// find each line: kind, file, function and text (the line number only
// where a test gives one).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "trace_recorder.h"

namespace robotest {

struct TraceLine {
  std::uint32_t code;
  const char* file;
  const char* function;
  std::int32_t line;
  std::string text;
  bool whole = true;  // false: the text only begins so (a result code follows)
};

inline void expectTraceLines(const movtest::TraceRecorder& rec, const std::vector<TraceLine>& expected) {
  const auto lines = rec.lines();
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i].text);
    EXPECT_EQ(lines[i].code, expected[i].code);
    EXPECT_EQ(lines[i].file, expected[i].file);
    EXPECT_EQ(lines[i].function, expected[i].function);
    if (expected[i].line > 0) {
      EXPECT_EQ(lines[i].line, expected[i].line);
    }
    if (expected[i].whole) {
      EXPECT_EQ(lines[i].text, expected[i].text);
    } else {
      EXPECT_EQ(lines[i].text.rfind(expected[i].text, 0), 0u);
    }
  }
}

}  // namespace robotest
