/*
 * Pins down what LogBuffered3 writes, answers and reports. A test sets up a RecordingSink, a
 * logger for a unit and a parameter record, logs through logRealTime, logRealTimeVaList or
 * logFinal, then compares the recorded entries, the result and in places stderr. Bad input and
 * failed formatting are reported as journal entries, texts that are cut as messages on stderr.
 * Entries add up as long as a sink lives, so loops create a new one per pass. The line numbers in
 * the expected reports are literal texts that the logger has to keep.
 */
#include "common/log/trace/log_buffered3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "common/log/constants.h"
#include "recording_sink.h"

namespace {

using common::log::testing::RecordedEntry;
using common::log::testing::RecordingSink;
using namespace common::log;
using namespace common::log::trace;

// Bits 16 to 19 select the class: A is a message, E a warning, F an error.
constexpr uint32_t MESSAGE_CODE = 0x080A0600;
constexpr uint32_t WARNING_CODE = 0x080E0600;
constexpr uint32_t ERROR_CODE = 0x080F0600;
constexpr const char* UNIT = "comm.datalayer.client";

LogParametersExtended record(const char* format) {
  return LogParametersExtended("datalayer", "controller-app", "client.cpp", "connect", 42, format);
}

TEST(LogBuffered3, MessageTraceWritesAllJournalFieldsInOrder) {
  RecordingSink sink;
  LogBuffered3 sut(UNIT, true);
  const auto parameters = record("connect to %s");

  EXPECT_EQ(COMMON_RESULT_OK, sut.logRealTime(MESSAGE_CODE, &parameters, "inproc://x"));

  const auto entries = sink.entries();
  ASSERT_EQ(1u, entries.size());
  const RecordedEntry& e = entries[0];
  // The expected MESSAGE is built from the recorded time, so an empty time would match itself; it
  // is ruled out first.
  ASSERT_FALSE(e.timeText.empty());
  // MESSAGE joins the time and twelve texts with bars, and an empty text keeps its place: the user
  // id gives the "||" after the time, the detailed diagnosis and the text after it the "|||"
  // before datalayer. The rows must number JOURNAL_FIELD_COUNT, as the loop reads that many.
  const std::string expected[] = {
      "MESSAGE=" + e.timeText +
          "||080A0600|Trace message comm.datalayer.client|||datalayer|controller-app|"
          "comm.datalayer.client|client.cpp|connect|42|connect to inproc://x",
      "R_ENTRY_TYPE=kelvane_trace",
      "PRIORITY=6",
      "R_TIMESTAMP=" + std::to_string(e.timestampUs),
      "R_USER_ID=",
      "R_DIAG_MAIN=080A0600",
      "R_DIAG_DETAILED=",
      "R_ENTITY=datalayer",
      "R_ORIGIN=controller-app",
      "R_UNIT=comm.datalayer.client",
      "CODE_FILE=client.cpp",
      "CODE_FUNC=connect",
      "CODE_LINE=42",
  };
  for (int i = 0; i < JOURNAL_FIELD_COUNT; ++i) {
    EXPECT_EQ(expected[i], e.fields[i]) << "field " << i;
  }
  // 1.6e9 seconds in microseconds: a present-day time given in seconds or milliseconds would stay
  // far below.
  EXPECT_GT(e.timestampUs, 1600000000LL * 1000000LL);
}

struct LevelCase {
  uint32_t code;
  int priority;
  const char* mainText;
  const char* diagMain;
};

class LogBuffered3Level : public ::testing::TestWithParam<LevelCase> {};

TEST_P(LogBuffered3Level, ClassNibbleSelectsPriorityAndMainText) {
  RecordingSink sink;
  LogBuffered3 sut("unit.a", true);
  const auto parameters = record("x");

  EXPECT_EQ(COMMON_RESULT_OK, sut.logRealTime(GetParam().code, &parameters));

  const auto entries = sink.entries();
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ(GetParam().priority, entries[0].priority);
  EXPECT_EQ(GetParam().mainText, entries[0].texts[2]);
  EXPECT_EQ(GetParam().diagMain, entries[0].field("R_DIAG_MAIN"));
}

// The last two rows show that the other bits have no say: 0x000A0000 is a message and 0xFFFFFFFF
// an error, and the code is written as it came, padded to eight digits. These digits also make
// each test name unique.
INSTANTIATE_TEST_SUITE_P(
    LogLevels, LogBuffered3Level,
    ::testing::Values(LevelCase{MESSAGE_CODE, 6, "Trace message unit.a", "080A0600"},
                      LevelCase{WARNING_CODE, 4, "Trace warning unit.a", "080E0600"},
                      LevelCase{ERROR_CODE, 3, "Trace error unit.a", "080F0600"},
                      LevelCase{0x000A0000, 6, "Trace message unit.a", "000A0000"},
                      LevelCase{0xFFFFFFFF, 3, "Trace error unit.a", "FFFFFFFF"}),
    [](const auto& info) { return std::string("Code") + info.param.diagMain; });

// The payload is not lost: the report comes first, then the entry under the replacement code with
// error priority 3. The code that was passed in survives only in the report's text.
TEST(LogBuffered3, InvalidClassNibbleWritesReportThenEntryAsErrorWithReplacementCode) {
  RecordingSink sink;
  LogBuffered3 sut(UNIT, true);
  const auto parameters = record("payload");

  EXPECT_EQ(COMMON_RESULT_INVALID_ARGUMENT, sut.logRealTime(0x08050600, &parameters));

  const auto entries = sink.entries();
  ASSERT_EQ(2u, entries.size());
  const RecordedEntry& report = entries[0];
  EXPECT_EQ("080F0112", report.field("R_DIAG_MAIN"));
  EXPECT_EQ("trace", report.field("R_ENTITY"));
  EXPECT_EQ("log_buffered3", report.field("CODE_FILE"));
  EXPECT_EQ("logFinal", report.field("CODE_FUNC"));
  EXPECT_EQ("220", report.field("CODE_LINE"));
  EXPECT_EQ(UNIT, report.field("R_UNIT"));
  EXPECT_EQ("Invalid main diagnosis code 0x08050600: treat as trace error, using 0x080F0112 instead.",
            report.description());
  const RecordedEntry& entry = entries[1];
  EXPECT_EQ("080F0112", entry.field("R_DIAG_MAIN"));
  EXPECT_EQ("3", entry.field("PRIORITY"));
  EXPECT_EQ("Trace error comm.datalayer.client", entry.texts[2]);
  EXPECT_EQ("payload", entry.description());
}

TEST(LogBuffered3, WrongClassTypeWritesOnlyTheReport) {
  struct Case {
    const char* function;
    const char* line;
  };
  RecordingSink sink;
  LogBuffered3 sut(UNIT, true);
  // The leading 2 is the class type; the constructor without it, as used by record(), sets one the
  // logger accepts.
  LogParametersExtended parameters(2, "e", "o", "f", "fn", 1, "text");

  EXPECT_EQ(COMMON_RESULT_INVALID_ARGUMENT, sut.logRealTime(MESSAGE_CODE, &parameters));
  // An empty list will do: the call is refused for its class type, and the format has no
  // conversions.
  va_list none{};
  EXPECT_EQ(COMMON_RESULT_INVALID_ARGUMENT, sut.logRealTimeVaList(MESSAGE_CODE, &parameters, none));
  EXPECT_EQ(COMMON_RESULT_INVALID_ARGUMENT, sut.logFinal(MESSAGE_CODE, &parameters, "text"));
  EXPECT_EQ(COMMON_RESULT_INVALID_ARGUMENT, sut.logRealTime(MESSAGE_CODE, nullptr));

  // Rows follow the order of the calls. Null parameters are reported from the same line as a wrong
  // class, as class type 0.
  const Case expected[] = {{"logRealTime", "124"},
                           {"logRealTimeVaList", "173"},
                           {"logFinal", "250"},
                           {"logRealTime", "124"}};
  const auto entries = sink.entries();
  ASSERT_EQ(4u, entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(expected[i].function, entries[i].field("CODE_FUNC"));
    EXPECT_EQ(expected[i].line, entries[i].field("CODE_LINE"));
    EXPECT_EQ("080F0112", entries[i].field("R_DIAG_MAIN"));
  }
  EXPECT_EQ("Incorrect class type was sent. Class type: 2. Unit name: comm.datalayer.client.",
            entries[0].description());
  EXPECT_EQ("Incorrect class type was sent. Class type: 0. Unit name: comm.datalayer.client.",
            entries[3].description());
}

// Being switched off goes before the class type check: the wrong class also answers SWITCHED_OFF
// and leaves no report.
TEST(LogBuffered3, SwitchedOffLoggerAnswersTwoAndWritesNothing) {
  RecordingSink sink;
  LogBuffered3 sut(UNIT, false);
  const auto parameters = record("x %d");
  LogParametersExtended wrongClass(2, nullptr, nullptr, nullptr, nullptr, 0, "x");

  EXPECT_EQ(COMMON_RESULT_SWITCHED_OFF, sut.logRealTime(ERROR_CODE, &parameters, 1));
  EXPECT_EQ(COMMON_RESULT_SWITCHED_OFF, sut.logRealTime(ERROR_CODE, &wrongClass));
  EXPECT_EQ(0, sink.calls.load());
}

TEST(LogBuffered3, MissingOrEmptyUnitNameBecomesUnknownBufferedUnit) {
  // The cast gives both list elements one type, without which the loop would not compile.
  for (const char* name : {static_cast<const char*>(nullptr), ""}) {
    RecordingSink sink;
    LogBuffered3 sut(name, true);
    const auto parameters = record("x");
    sut.logRealTime(MESSAGE_CODE, &parameters);
    const auto entries = sink.entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("unknown buffered3 trace", entries[0].field("R_UNIT"));
    EXPECT_EQ("Trace message unknown buffered3 trace", entries[0].texts[2]);
  }
}

// The room for a unit name is 63 characters, so the last 7 of the 70 are lost.
TEST(LogBuffered3, UnitNameOfSeventyCharactersIsCutToSixtyThree) {
  const std::string longName(70, 'u');
  RecordingSink sink;
  LogBuffered3 sut(longName.c_str(), true);
  const auto parameters = record("x");
  sut.logRealTime(MESSAGE_CODE, &parameters);
  const auto entries = sink.entries();
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ(longName.substr(0, 63), entries[0].field("R_UNIT"));
}

// Zero stands for no line: the field is still written, but empty and not as "0". texts[10] is the
// value before formatting, fields[12] the finished field.
TEST(LogBuffered3, LineZeroGivesEmptyLineField) {
  RecordingSink sink;
  LogBuffered3 sut(UNIT, true);
  LogParametersExtended parameters("e", "o", "f", "fn", 0, "x");
  sut.logRealTime(MESSAGE_CODE, &parameters);
  const auto entries = sink.entries();
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ("CODE_LINE=", entries[0].fields[12]);
  EXPECT_EQ("", entries[0].texts[10]);
}

// Null names are no error: the answer stays OK and the fields are present but empty.
TEST(LogBuffered3, NullTextsOfTheRecordAreWrittenEmpty) {
  RecordingSink sink;
  LogBuffered3 sut(UNIT, true);
  LogParametersExtended parameters(nullptr, nullptr, nullptr, nullptr, 7, "x");
  EXPECT_EQ(COMMON_RESULT_OK, sut.logRealTime(MESSAGE_CODE, &parameters));
  const auto entries = sink.entries();
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ("", entries[0].field("R_ENTITY"));
  EXPECT_EQ("", entries[0].field("R_ORIGIN"));
  EXPECT_EQ("", entries[0].field("CODE_FILE"));
  EXPECT_EQ("", entries[0].field("CODE_FUNC"));
}

// qualifier is the name used in the stderr report, fieldName the journal field, limit the number
// of characters kept.
struct CutCase {
  const char* qualifier;
  const char* fieldName;
  size_t limit;
};

class LogBuffered3Cut : public ::testing::TestWithParam<CutCase> {};

// Lengths around each field's room: up to the limit nothing is cut.
TEST_P(LogBuffered3Cut, TextLongerThanItsRoomIsCutAndReported) {
  const CutCase& c = GetParam();
  // For entity with limit 127 these are 0, 126, 127, 128, 200 and 5000: both sides of the edge,
  // and lengths beyond each of the limits tested.
  for (size_t length : {size_t{0}, c.limit - 1, c.limit, c.limit + 1, size_t{200}, size_t{5000}}) {
    RecordingSink sink;
    LogBuffered3 sut(UNIT, true);
    const std::string text(length, 'x');
    LogParametersExtended parameters("e", "o", "f", "fn", 1, "d");
    const std::string q = c.qualifier;
    // The record keeps only the pointer, so text has to live until the log call is done.
    if (q == "entity") parameters.entity = text.c_str();
    if (q == "origin") parameters.origin = text.c_str();
    if (q == "file name") parameters.fileName = text.c_str();
    if (q == "function name") parameters.functionName = text.c_str();

    ::testing::internal::CaptureStderr();
    const CommonResult result = sut.logRealTime(MESSAGE_CODE, &parameters);
    const std::string err = ::testing::internal::GetCapturedStderr();

    const auto entries = sink.entries();
    ASSERT_EQ(1u, entries.size()) << length;
    EXPECT_EQ(text.substr(0, c.limit), entries[0].field(c.fieldName)) << length;
    // At 128 characters and limit 127 one is lost; the report names the full length 128, not what
    // was kept.
    if (length > c.limit) {
      EXPECT_EQ(COMMON_RESULT_TRUNCATED, result);
      EXPECT_EQ("\nERR: checkAndSetString (line 75): Source string size (" + std::to_string(length) +
                    ") of parameter '" + q + "' exceeded and is truncated after " +
                    std::to_string(c.limit) + " characters.\n\n",
                err);
    } else {
      EXPECT_EQ(COMMON_RESULT_OK, result) << length;
      EXPECT_EQ("", err);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(LogFields, LogBuffered3Cut,
                         ::testing::Values(CutCase{"entity", "R_ENTITY", 127},
                                           CutCase{"origin", "R_ORIGIN", 63},
                                           CutCase{"file name", "CODE_FILE", 63},
                                           CutCase{"function name", "CODE_FUNC", 63}),
                         [](const auto& info) {
                           // Test names should not hold underscores: R_ENTITY becomes RENTITY.
                           std::string name = info.param.fieldName;
                           name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
                           return name;
                         });

// Expected parts of a description of `length` characters: nothing may be
// lost below the 750 characters that three parts hold.
std::vector<std::string> expectedParts(const std::string& text) {
  if (text.empty()) return {};
  // Up to 255 characters go out whole, without a prefix; a part holds only 250, since "1/2: "
  // takes 5 of the 255.
  if (text.size() <= 255) return {text};
  // Rounds up: 256 gives 505 / 250 = 2, 500 still gives 2, 501 gives 750 / 250 = 3. Beyond 750 it
  // stays at 3 and the rest is lost.
  size_t n = (text.size() + 249) / 250;
  if (n > 3) n = 3;
  std::vector<std::string> parts;
  for (size_t k = 0; k < n; ++k) {
    parts.push_back(std::to_string(k + 1) + "/" + std::to_string(n) + ": " +
                    text.substr(k * 250, 250));
  }
  return parts;
}

// Neighbours differ, so parts that are swapped, shifted or joined with a gap do not match; a row
// of equal letters would hide that. Index 1 is 'h', index 26 is 'b'.
std::string patterned(size_t length) {
  std::string text(length, ' ');
  for (size_t i = 0; i < length; ++i) {
    text[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
  }
  return text;
}

// Going through all lengths to 1100 covers the edges 255/256, 500/501 and 750/751. One logger
// serves all passes, so a leftover of one pass would show in the next.
TEST(LogBuffered3, EveryDescriptionLengthUpToThreePartsIsWrittenCompletely) {
  LogBuffered3 sut(UNIT, true);
  const auto parameters = record("unused");
  for (size_t length = 0; length <= 1100; ++length) {
    RecordingSink sink;
    const std::string text = patterned(length);

    ::testing::internal::CaptureStderr();
    const CommonResult result = sut.logFinal(WARNING_CODE, &parameters, text.c_str());
    const std::string err = ::testing::internal::GetCapturedStderr();

    const auto entries = sink.entries();
    const auto expected = expectedParts(text);
    // ASSERT, because expected[k] below is indexed by the number of recorded entries and must not
    // run past its end.
    ASSERT_EQ(expected.size(), entries.size()) << "length " << length;
    std::string joined;
    for (size_t k = 0; k < entries.size(); ++k) {
      ASSERT_EQ(expected[k], entries[k].description()) << "length " << length << " part " << k;
      ASSERT_LE(entries[k].description().size(), 255u);
      // The parts come from one call and have to share its timestamp.
      ASSERT_EQ(entries[0].timestampUs, entries[k].timestampUs);
      // Only split texts carry the five-character prefix, such as "2/3: ", which is taken off
      // before joining.
      joined += entries[k].description().substr(entries.size() > 1 ? 5 : 0);
    }
    ASSERT_EQ(text.substr(0, 750), joined) << "length " << length;
    if (length > 750) {
      ASSERT_EQ(COMMON_RESULT_TRUNCATED, result) << length;
      ASSERT_EQ("\nERR: checkAndSplitDynamicDescription (line 118): Source string size (" +
                    std::to_string(length) +
                    ") of parameter 'dynamic description' exceeded and is truncated after 750 "
                    "characters.\n\n",
                err);
    } else {
      ASSERT_EQ(COMMON_RESULT_OK, result) << length;
      ASSERT_EQ("", err) << length;
    }
  }
}

TEST(LogBuffered3, DescriptionOfThreeHundredCharactersGivesTwoParts) {
  RecordingSink sink;
  LogBuffered3 sut(UNIT, true);
  const auto parameters = record("%s");
  const std::string text = patterned(300);

  EXPECT_EQ(COMMON_RESULT_OK, sut.logRealTime(MESSAGE_CODE, &parameters, text.c_str()));

  const auto entries = sink.entries();
  ASSERT_EQ(2u, entries.size());
  EXPECT_EQ("1/2: " + text.substr(0, 250), entries[0].description());
  EXPECT_EQ("2/2: " + text.substr(250), entries[1].description());
}

// Two cuts follow each other: 2000 characters are formatted into 767, and the split keeps 750 of
// them, so part three is full and starts at 500.
TEST(LogBuffered3, FormattedTextBeyondBufferIsCutToThreeFullParts) {
  RecordingSink sink;
  LogBuffered3 sut(UNIT, true);
  const auto parameters = record("%s");
  const std::string text = patterned(2000);

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(COMMON_RESULT_TRUNCATED, sut.logRealTime(MESSAGE_CODE, &parameters, text.c_str()));
  const std::string err = ::testing::internal::GetCapturedStderr();

  const auto entries = sink.entries();
  ASSERT_EQ(3u, entries.size());
  EXPECT_EQ("3/3: " + text.substr(500, 250), entries[2].description());
  // The formatting buffer holds 767 characters; the split reports that length.
  EXPECT_NE(std::string::npos, err.find("Source string size (767)"));
}

// A null format, an empty one and a null ready text count as nothing to log, not as an error.
TEST(LogBuffered3, MissingOrEmptyFormatWritesNothingAndAnswersDone) {
  RecordingSink sink;
  LogBuffered3 sut(UNIT, true);
  const auto noFormat = record(nullptr);
  const auto emptyFormat = record("");
  EXPECT_EQ(COMMON_RESULT_OK, sut.logRealTime(MESSAGE_CODE, &noFormat));
  EXPECT_EQ(COMMON_RESULT_OK, sut.logRealTime(MESSAGE_CODE, &emptyFormat));
  EXPECT_EQ(COMMON_RESULT_OK, sut.logFinal(MESSAGE_CODE, &noFormat, nullptr));
  EXPECT_EQ(0, sink.calls.load());
}

TEST(LogBuffered3, FormattingFailureWritesReportAndAnswersFormatFailed) {
  RecordingSink sink;
  LogBuffered3 sut(UNIT, true);
  // A wide character the "C" locale cannot convert makes vsnprintf fail.
  const wchar_t wide[] = {static_cast<wchar_t>(0x20AC), 0};
  const auto parameters = record("%ls");

  // The report is the only entry: a record that could not be formatted is not written itself.
  EXPECT_EQ(COMMON_RESULT_FORMAT_FAILED, sut.logRealTime(MESSAGE_CODE, &parameters, wide));

  const auto entries = sink.entries();
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ("Calling 'vsnprintf' failed. Output string could not be built.", entries[0].description());
  EXPECT_EQ("112", entries[0].field("CODE_LINE"));
  EXPECT_EQ("logRealTime", entries[0].field("CODE_FUNC"));
}

TEST(LogBuffered3, RefusedJournalEntryEndsTheCallSilently) {
  RecordingSink sink;
  // The sink's answer to a write. 600 characters would make three parts, yet the first refusal
  // ends the call.
  sink.answer = -5;
  LogBuffered3 sut(UNIT, true);
  const auto parameters = record("unused");
  const std::string text = patterned(600);

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(COMMON_RESULT_JOURNAL_FAILED, sut.logFinal(MESSAGE_CODE, &parameters, text.c_str()));
  EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
  EXPECT_EQ(1, sink.calls.load());  // the remaining parts are not written
}

// A derived logger receives the reports about itself through the virtual slot.
TEST(LogBuffered3, ReportsGoThroughTheVirtualLogCall) {
  // Notes what arrives at the variadic call instead of writing it. The using line keeps the base's
  // other logRealTime forms visible beside the override.
  struct Spy : LogBuffered3 {
    Spy() : LogBuffered3(UNIT, true) {}
    using LogBuffered3::logRealTime;
    CommonResult logRealTime(uint32_t code, const LogParameters* parameters, ...) override {
      codes.push_back(code);
      const auto* p = dynamic_cast<const LogParametersExtended*>(parameters);
      functions.push_back(p != nullptr && p->functionName != nullptr ? p->functionName : "");
      return COMMON_RESULT_OK;
    }
    std::vector<uint32_t> codes;
    std::vector<std::string> functions;
  };
  RecordingSink sink;
  Spy sut;
  const auto parameters = record("x");
  // Class 0 is invalid. A single call reaches the Spy, the report; the entry itself does not go
  // through logRealTime.
  sut.logFinal(0x08000000, &parameters, "x");
  ASSERT_EQ(1u, sut.codes.size());
  EXPECT_EQ(0x080F0112u, sut.codes[0]);
  EXPECT_EQ("logFinal", sut.functions[0]);
}

TEST(LogBuffered3, ReferenceFormOfTheLogCallFormatsArguments) {
  RecordingSink sink;
  LogBuffered3 sut(UNIT, true);
  // Through the interface the form that takes the parameters by reference is reached, and it has
  // to pass the arguments on.
  ILogRealTime3& log = sut;
  const auto parameters = record("%d-%s");
  EXPECT_EQ(COMMON_RESULT_OK, log.logRealTime(MESSAGE_CODE, parameters, 7, "seven"));
  const auto entries = sink.entries();
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ("7-seven", entries[0].description());
}

TEST(LogBuffered3, OriginOfReportsIsTheApplicationName) {
  // Set before the logger is built and removed before the checks, so a failed ASSERT, which leaves
  // the test, cannot hand the name on to later tests. The record has no origin of its own: the one
  // in the report comes from the environment.
  setenv("SNAP_NAME", "my-app", 1);
  RecordingSink sink;
  LogBuffered3 sut(UNIT, true);
  LogParametersExtended wrongClass(9, nullptr, nullptr, nullptr, nullptr, 0, "x");
  sut.logRealTime(MESSAGE_CODE, &wrongClass);
  unsetenv("SNAP_NAME");
  const auto entries = sink.entries();
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ("my-app", entries[0].field("R_ORIGIN"));
}

}  // namespace
