// The earlier revision of the library, as the data layer is built with it.
#include "common/log/trace/log_buffered3.h"

#include <gtest/gtest.h>

#include <string>

#include "common/log/constants.h"
#include "recording_sink.h"

static_assert(COMMON_LOG_EARLIER_REVISION, "built as the earlier revision");

namespace {

using common::log::testing::RecordingSink;
using namespace common::log;
using namespace common::log::trace;

constexpr uint32_t MESSAGE_CODE = 0x080A0600;
// Bits 16 to 19 hold the class: the 5 here is one the logger refuses, the A above is a message.
constexpr uint32_t BAD_CLASS_CODE = 0x08050600;
constexpr const char* UNIT = "comm.datalayer.client";

LogParametersExtended record(const char* format) {
  return LogParametersExtended("datalayer", "controller-app", "client.cpp", "connect", 42, format);
}

// Neighbouring characters differ and each block of 26 starts one letter later (index 0 is 'a',
// index 26 is 'b'), so a cut or shift in the wrong place shows.
std::string patterned(size_t length) {
  std::string text(length, ' ');
  for (size_t i = 0; i < length; ++i) {
    text[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
  }
  return text;
}

// The three calls share one sink, so the entries add up and each check looks at the newest. 300
// characters give one entry here, not numbered parts, and the loss of the last 45 is told by the
// result and on stderr.
TEST(LogBuffered3Earlier, WritesOneEntryCutAt255Characters) {
  RecordingSink sink;
  LogBuffered3 sut(UNIT, true);
  const auto parameters = record("%s");
  const std::string text = patterned(300);

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(COMMON_RESULT_TRUNCATED, sut.logRealTime(MESSAGE_CODE, &parameters, text.c_str()));
  const std::string err = ::testing::internal::GetCapturedStderr();
  auto entries = sink.entries();
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ(text.substr(0, 255), entries[0].description());
  EXPECT_EQ("\nERR: logRealTime (line 127): Source string size of parameter 'dynamic description' exceeded and is "
            "truncated after 255 characters (or before, depending on variable arguments).\n\n",
            err);

  // A ready text beyond 255 characters is cut by logFinal itself.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(COMMON_RESULT_TRUNCATED, sut.logFinal(MESSAGE_CODE, &parameters, text.c_str()));
  EXPECT_NE(std::string::npos, ::testing::internal::GetCapturedStderr().find("checkAndSetString (line 61)"));
  entries = sink.entries();
  ASSERT_EQ(2u, entries.size());
  EXPECT_EQ(text.substr(0, 255), entries[1].description());

  // Without a description the entry is written all the same.
  const auto noFormat = record(nullptr);
  EXPECT_EQ(COMMON_RESULT_OK, sut.logRealTime(MESSAGE_CODE, &noFormat));
  entries = sink.entries();
  ASSERT_EQ(3u, entries.size());
  EXPECT_EQ("", entries[2].description());
}

// The reports about itself carry the earlier entity name and their lines.
TEST(LogBuffered3Earlier, ReportsCarryTheEarlierLinesAndRootPath) {
  RecordingSink sink;
  LogBuffered3 sut(UNIT, true);
  const auto parameters = record("x");
  // One call gives two entries: the report about the bad code, then the record itself, its code
  // 08050600 replaced by 080F0112.
  EXPECT_EQ(COMMON_RESULT_INVALID_ARGUMENT, sut.logRealTime(BAD_CLASS_CODE, &parameters));
  const auto entries = sink.entries();
  ASSERT_EQ(2u, entries.size());
  EXPECT_EQ("241", entries[0].field("CODE_LINE"));
  EXPECT_EQ(std::string(ROOT_PATH), entries[0].field("R_ENTITY"));
  EXPECT_EQ("080F0112", entries[1].field("R_DIAG_MAIN"));
}

}  // namespace
