/*
 * Checks the exact text that the logging calls produce, by three routes: copied into a
 * RecordingSink, printed to standard error, or written to a temporary stream. A RecordingSink
 * makes itself the current sink when built and restores the previous one when destroyed, so it has
 * to outlive the calls it observes. Tests of the default sink run their calls in a child process
 * that ends with std::exit, and are skipped where a journal is reachable. The rest covers helpers
 * for time, result mapping, hooks and environment, which partly work on process-wide state that
 * later tests see too.
 */
#include "common/log/send_log.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/log/clock.h"
#include "common/log/constants.h"
#include "common/log/testing/journal_sink_seam.h"
#include "common/log/map_results.h"
#include "common/log/outputs_lib.h"
#include "common/log/snap_name.h"
#include "common/log/trace/log_buffered3.h"
#include "recording_sink.h"
#include "testing/temp_folder.h"

namespace {

using common::log::testing::RecordingSink;
using namespace common::log;

// Converts to 1500000 microseconds and to the text 1970-01-01T00:00:01.500000Z, the values the
// tests below expect.
const Timestamp ONE_AND_A_HALF_SECONDS{1, 500000000};

// sendLog takes a va_list, so this wrapper turns variadic arguments into one. It fills the first
// eleven texts with fixed values; the formatted description becomes the twelfth. The priority is
// fixed at 5.
CommonResult callSendLog(const char* entryType, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const CommonResult result = sendLog(entryType, 5, ONE_AND_A_HALF_SECONDS, "u", "m", "mt", "d",
                                      "dt", "e", "o", "un", "f", "fn", "9", format, args);
  va_end(args);
  return result;
}

// The last text contains the separator itself, which shows that MESSAGE joins the texts without
// escaping: t|12 comes out unchanged.
TEST(LogSendLog, EntryCarriesTheTwelveTextsInTheirFields) {
  RecordingSink sink;
  EXPECT_EQ(COMMON_RESULT_OK,
            sendLogNoVaList(ENTRY_TYPE_DIAGNOSIS, 2, ONE_AND_A_HALF_SECONDS, "t1", "t2", "t3", "t4",
                            "t5", "t6", "t7", "t8", "t9", "t10", "t11", "t|12"));
  const auto entries = sink.entries();
  ASSERT_EQ(1u, entries.size());
  // In the order of the sink's fields. t3, t5 and t|12 have no field of their own and can be found
  // only in MESSAGE. A field added to the journal record needs a row here as well, because this
  // array takes its size from its rows while the loop runs to JOURNAL_FIELD_COUNT.
  const std::string expected[] = {
      "MESSAGE=1970-01-01T00:00:01.500000Z|t1|t2|t3|t4|t5|t6|t7|t8|t9|t10|t11|t|12",
      "R_ENTRY_TYPE=kelvane_diag",
      "PRIORITY=2",
      "R_TIMESTAMP=1500000",
      "R_USER_ID=t1",
      "R_DIAG_MAIN=t2",
      "R_DIAG_DETAILED=t4",
      "R_ENTITY=t6",
      "R_ORIGIN=t7",
      "R_UNIT=t8",
      "CODE_FILE=t9",
      "CODE_FUNC=t10",
      "CODE_LINE=t11",
  };
  for (int i = 0; i < JOURNAL_FIELD_COUNT; ++i) {
    EXPECT_EQ(expected[i], entries[0].fields[i]) << i;
  }
}

TEST(LogSendLog, NullTextsAreWrittenEmpty) {
  RecordingSink sink;
  EXPECT_EQ(COMMON_RESULT_OK, sendLogNoVaList(nullptr, 6, Timestamp{}, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr));
  const auto entries = sink.entries();
  ASSERT_EQ(1u, entries.size());
  // The time text and the twelve texts make thirteen parts with twelve bars between them. A zero
  // timestamp gives an empty time text, so nothing stands before the first bar.
  EXPECT_EQ("MESSAGE=||||||||||||", entries[0].fields[0]);
  EXPECT_EQ("R_ENTRY_TYPE=", entries[0].fields[1]);
  EXPECT_EQ("R_TIMESTAMP=0", entries[0].fields[3]);
}

TEST(LogSendLog, FormatsTheDescription) {
  RecordingSink sink;
  EXPECT_EQ(COMMON_RESULT_OK, callSendLog(ENTRY_TYPE_DIAGNOSIS, "%s=%d", "axis", 3));
  const auto entries = sink.entries();
  ASSERT_EQ(1u, entries.size());
  // The formatted result travels as the twelfth text, index 11, which is what description()
  // returns.
  EXPECT_EQ("axis=3", entries[0].description());
  EXPECT_EQ("PRIORITY=5", entries[0].fields[2]);
}

// Truncation is a result of its own but not a refusal: of the 300 characters the first 255 are
// still written as an entry, and the caller learns of the cut from the result and from standard
// error.
TEST(LogSendLog, DescriptionBeyond255CharactersIsCutAndReported) {
  RecordingSink sink;
  const std::string text(300, 'k');
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(COMMON_RESULT_TRUNCATED, callSendLog(ENTRY_TYPE_DIAGNOSIS, "%s", text.c_str()));
  // The line number is part of the compared text, so a change to sendLog that alters the number it
  // reports fails here.
  EXPECT_EQ("\nERR: sendLog (line 71): Message size of output string exceeded. String is truncated "
            "after 255 characters (or before, depending on implementation).\n\n",
            ::testing::internal::GetCapturedStderr());
  const auto entries = sink.entries();
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ(text.substr(0, 255), entries[0].description());
}

TEST(LogSendLog, FormattingFailureWritesNoEntry) {
  RecordingSink sink;
  // The "C" locale cannot convert a wide character beyond ASCII, so vsnprintf answers a negative
  // value for %ls. Setting another locale earlier in this process could make the conversion
  // succeed.
  const wchar_t wide[] = {static_cast<wchar_t>(0x20AC), 0};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(COMMON_RESULT_FORMAT_FAILED, callSendLog(ENTRY_TYPE_DIAGNOSIS, "%ls", wide));
  EXPECT_EQ("\nERR: sendLog (line 66): Calling 'vsnprintf' failed. Output string could not be built.\n\n",
            ::testing::internal::GetCapturedStderr());
  // The counter also rises for refused entries, so zero means that the sink was not even asked.
  EXPECT_EQ(0, sink.calls.load());
}

// Both entry points return the failure to the caller for either entry type. Only the diagnosis is
// also reported on standard error, and each entry point names itself in that report.
TEST(LogSendLog, RefusedDiagnosisIsReportedAndRefusedTraceIsNot) {
  struct Case {
    const char* entryType;
    bool viaFormat;
    const char* report;
  };
  const Case cases[] = {
      {ENTRY_TYPE_DIAGNOSIS, false,
       "\nERR: sendLogNoVaList (line 161): Calling 'sd_journal_send' failed with error code 11.\n\n"},
      {ENTRY_TYPE_DIAGNOSIS, true,
       "\nERR: sendLog (line 101): Calling 'sd_journal_send' failed with error code 11.\n\n"},
      {ENTRY_TYPE_TRACE, false, ""},
      {ENTRY_TYPE_TRACE, true, ""},
  };
  for (const Case& c : cases) {
    // A new sink for each case; the one before has already restored its predecessor at the end of
    // the loop body.
    RecordingSink sink;
    // Any non-zero answer makes the sink count the call and store nothing. The report shows the
    // code without its sign: -11 is printed as 11.
    sink.answer = -11;
    ::testing::internal::CaptureStderr();
    const CommonResult result =
        c.viaFormat ? callSendLog(c.entryType, "%d", 1)
                    : sendLogNoVaList(c.entryType, 6, ONE_AND_A_HALF_SECONDS, "", "", "", "", "",
                                      "", "", "", "", "", "", "x");
    EXPECT_EQ(COMMON_RESULT_JOURNAL_FAILED, result);
    EXPECT_EQ(c.report, ::testing::internal::GetCapturedStderr());
  }
}

// Where no journal listens, the default sink writes each entry as one line
// to standard error.
TEST(LogNoJournal, EntriesGoToStandardErrorOnce) {
  if (journalReachable()) GTEST_SKIP() << "a journal listens here";
  // EXPECT_EXIT runs the block in a child process and matches the child's standard error, so the
  // sink of the test process stays as it is. A trace line ends with file, line and function. A
  // diagnosis line ends with a bracket holding the second, fourth, third, fifth and sixth text, in
  // that order. The closing $ rules out a repeated entry after the last one.
  EXPECT_EXIT(
      {
        setJournalSink(nullptr);
        sendLogNoVaList(ENTRY_TYPE_TRACE, PRIORITY_WARNING, ONE_AND_A_HALF_SECONDS, "", "0x0C0E00FF", "", "", "",
                        "", "", "comm.ethercat.master", "m.cpp", "f", "12", "first\nline");
        sendLogNoVaList(ENTRY_TYPE_DIAGNOSIS, PRIORITY_ERROR, ONE_AND_A_HALF_SECONDS, "", "0x0C0F0000", "Master error",
                        "0x0C884085", "Invalid cycle time", "fieldbuses/ethercat/master/instances/m1", "", "unit2",
                        "", "", "", "at 3 ms");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      "WRN comm\\.ethercat\\.master: first line \\(m\\.cpp:12 f\\)\n"
      ".*ERR unit2: at 3 ms \\[0x0C0F0000 0x0C884085 Master error Invalid cycle time "
      "fieldbuses/ethercat/master/instances/m1\\]\n$");
}

// The stand-in takes the entry as the journal would, also when standard
// error cannot be written: the call's result is that of a taken entry.
TEST(LogNoJournal, StandInAnswersAsATakenEntryWhenStandardErrorFails) {
  if (journalReachable()) GTEST_SKIP() << "a journal listens here";
  // Descriptor 2 is replaced by one opened only for reading, so each write to it fails. The child
  // therefore hands back its verdict through the exit status: 0 only if both calls returned
  // COMMON_RESULT_OK.
  EXPECT_EXIT(
      {
        setJournalSink(nullptr);
        const int readOnly = ::open("/dev/null", O_RDONLY);
        ::dup2(readOnly, STDERR_FILENO);
        const CommonResult trace = sendLogNoVaList(ENTRY_TYPE_TRACE, PRIORITY_INFO, ONE_AND_A_HALF_SECONDS, "", "", "",
                                                   "", "", "", "", "unit", "", "", "", "lost line");
        const CommonResult diagnosis = sendLogNoVaList(ENTRY_TYPE_DIAGNOSIS, PRIORITY_ERROR, ONE_AND_A_HALF_SECONDS, "",
                                                       "0x0C0F0000", "", "", "", "", "", "unit", "", "", "", "lost");
        std::exit(trace == COMMON_RESULT_OK && diagnosis == COMMON_RESULT_OK ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Logs from its destructor. The body of a destructor runs before the members are destroyed, so the
// logger can still be used there.
struct TracesAtExit {
  trace::LogBuffered3 logger{"exit.unit", true};
  ~TracesAtExit() {
    const trace::LogParametersExtended parameters(nullptr, "o", "exit.cpp", "atExit", 7, "%s");
    logger.logRealTime(0x080A0600, &parameters, "said at exit");
  }
};

// A static object built before the first entry traces from its destructor
// while the process ends: the standard-error sink, first used after that
// object was built, is still there for it.
TEST(LogNoJournal, EntriesWrittenWhileTheProcessEndsStillReachStandardError) {
  if (journalReachable()) GTEST_SKIP() << "a journal listens here";
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child starts with fresh statics
  // The order inside the block is the point of the test. Statics are destroyed in reverse order of
  // construction, so a sink built as an ordinary static at the first entry would be gone before
  // tracesAtExit logs. Sending the first entry before the static object is built would no longer
  // exercise this.
  EXPECT_EXIT(
      {
        setJournalSink(nullptr);
        static TracesAtExit tracesAtExit;
        sendLogNoVaList(ENTRY_TYPE_TRACE, PRIORITY_INFO, ONE_AND_A_HALF_SECONDS, "", "", "", "", "", "", "",
                        "exit.first", "", "", "", "first entry");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "INF exit\\.first: first entry\n.*INF exit\\.unit: said at exit \\(exit\\.cpp:7 atExit\\)\n$");
}

TEST(LogNoJournal, JournalIsReachableOnlyThroughASocket) {
  std::string folder = testing_support::tempPattern("log_journal_XXXXXX");
  // mkdtemp replaces the X characters inside the string itself, so the paths below can only be put
  // together after this call.
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const std::string socketPath = std::string(folder) + "/socket";
  const std::string filePath = std::string(folder) + "/file";
  EXPECT_FALSE(journalReachable(socketPath.c_str()));
  EXPECT_FALSE(journalReachable(nullptr));
  { std::FILE* f = std::fopen(filePath.c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
  // Existence is not enough: a regular file at the path does not count as a journal.
  EXPECT_FALSE(journalReachable(filePath.c_str()));
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  // bind creates the socket file. A datagram socket needs no listen call, so the path counts as
  // reachable from here on.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_TRUE(journalReachable(socketPath.c_str()));
  ::close(fd);
  // Closing a bound socket leaves its file behind, and rmdir removes only an empty folder, so both
  // files have to go first.
  std::remove(socketPath.c_str());
  std::remove(filePath.c_str());
  ::rmdir(folder.c_str());
}

TEST(LogNoJournal, StreamSinkWritesOneLinePerEntry) {
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  StreamJournalSink sink(stream);
  JournalRecord record{};
  record.entryType = ENTRY_TYPE_TRACE;
  record.priority = PRIORITY_INFO;
  record.timeText = "";
  for (auto& t : record.texts) t = "";
  // Carriage return and line feed each become one space, which is why two spaces stand between the
  // words in the expected lines.
  record.texts[11] = "hello\r\nthere";
  ASSERT_EQ(sink.send(record), 0);
  // Index 7 is the unit and index 8 the file name. Without a unit the line shows "-"; with a file
  // but no line number or function, the parentheses hold the file name alone.
  record.texts[7] = "unit";
  record.texts[8] = "file.cpp";
  ASSERT_EQ(sink.send(record), 0);
  // A stream that was written to has to be repositioned before it is read.
  std::rewind(stream);
  char buffer[256] = {};
  const size_t n = std::fread(buffer, 1, sizeof buffer - 1, stream);
  std::fclose(stream);
  EXPECT_EQ(std::string(buffer, n), "INF -: hello  there\nINF unit: hello  there (file.cpp)\n");
}

TEST(LogNoJournal, StreamSinkWritesAnEntryGivenFieldByFieldAsOneLine) {
  struct Case {
    std::vector<JournalField> fields;
    const char* line;
  };
  // The first case has every part. In the second the file is empty, so the line number 9 is
  // dropped with it. The third has no PRIORITY and comes out as INF; its text is given with an
  // explicit length of 8, since a plain literal would end at the zero byte, and that byte turns
  // into a space.
  const Case cases[] = {
      {{{"PRIORITY", "3"}, {"MESSAGE", "a|b"}, {"R_UNIT", "web.x"}, {"CODE_FILE", "f.cpp"}, {"CODE_LINE", "9"},
        {"CODE_FUNC", "fn"}},
       "ERR web.x: a|b (f.cpp:9 fn)\n"},
      {{{"PRIORITY", "4"}, {"MESSAGE", "two\nlines"}, {"R_UNIT", ""}, {"CODE_FILE", ""}, {"CODE_LINE", "9"}},
       "WRN -: two lines\n"},
      {{{"MESSAGE", std::string_view("nul\0byte", 8)}, {"R_UNIT", "u"}, {"CODE_FILE", "f.cpp"}},
       "INF u: nul byte (f.cpp)\n"},
  };
  for (const Case& c : cases) {
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    StreamJournalSink sink(stream);
    ASSERT_EQ(sink.sendFields(c.fields), 0);
    std::rewind(stream);
    char buffer[256] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, stream);
    std::fclose(stream);
    EXPECT_EQ(std::string(buffer, n), c.line);
  }
  // A sink that takes only records refuses such an entry instead of losing it.
  struct RecordsOnly final : IJournalSink {
    int send(const JournalRecord&) override { return 0; }
  } recordsOnly;
  // RecordsOnly overrides send alone, so this call lands in the interface's own sendFields, which
  // answers -ENOSYS.
  const JournalField field{"MESSAGE", "x"};
  EXPECT_EQ(recordsOnly.sendFields({&field, 1}), -ENOSYS);
}

TEST(LogConvertTimestamp, GivesMicrosecondsAndUtcText) {
  struct Case {
    Timestamp timestamp;
    long long microseconds;
    const char* text;
  };
  // Nanoseconds are cut, not rounded: 999999999 gives 999999 microseconds and 1999 gives 1. The
  // text stays empty when the seconds are 0 or the nanoseconds lie outside 0 to 999999999, yet the
  // microseconds are still computed: {1, 1000000000} gives 2000000.
  const Case cases[] = {
      {{0, 0}, 0, ""},
      {{0, 999999999}, 999999, ""},
      {{1, 500000000}, 1500000, "1970-01-01T00:00:01.500000Z"},
      {{1714979289, 12345678}, 1714979289012345LL, "2024-05-06T07:08:09.012345Z"},
      {{1, 1999}, 1000001, "1970-01-01T00:00:01.000001Z"},
      {{1, -5}, 1000000, ""},
      {{1, 1000000000}, 2000000, ""},
  };
  for (const Case& c : cases) {
    long long microseconds = -1;
    char text[TIMESTAMP_TEXT_SIZE];
    // Both outputs start with values no case expects, so an output left unwritten is noticed.
    memset(text, 'z', sizeof(text));
    convertTimestamp(c.timestamp, &microseconds, text, sizeof(text));
    EXPECT_EQ(c.microseconds, microseconds);
    EXPECT_STREQ(c.text, text);
  }
}

TEST(LogConvertTimestamp, SmallBufferIsFilledAndTerminated) {
  char text[10];
  memset(text, 'z', sizeof(text));
  // Ten bytes hold nine characters and the terminator. The null pointer for the microseconds means
  // that this output is not wanted.
  convertTimestamp(ONE_AND_A_HALF_SECONDS, nullptr, text, sizeof(text));
  EXPECT_STREQ("1970-01-0", text);
  char one = 'z';
  convertTimestamp(ONE_AND_A_HALF_SECONDS, nullptr, &one, 1);
  // With room for one byte only the terminator is written.
  EXPECT_EQ('\0', one);
  convertTimestamp(ONE_AND_A_HALF_SECONDS, nullptr, nullptr, 28);  // no output at all
}

TEST(LogClock, IdSelectsTheSystemClock) {
  // Another thread spins first, so that the process has used more CPU time
  // than this thread and the two CPU-time clocks tell apart.
  std::atomic<bool> spin{true};
  std::thread busy([&spin] {
    while (spin.load()) {
    }
  });
  // This thread sleeps while the other one spins, which leaves a gap between process and thread
  // CPU time.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  spin.store(false);
  busy.join();
  // Seconds are widened to 64 bits before the multiplication; present-day values, around 1.7e18,
  // fit.
  const auto ns = [](const Timestamp& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
  const auto read = [&](clockid_t id) {
    timespec t{};
    clock_gettime(id, &t);
    return ns(t);
  };
  struct Case {
    int32_t id;
    clockid_t expected;
  };
  // Ids 0 to 3 each select their own clock; 4 and -1 stand for values out of range, which fall
  // back to the monotonic clock.
  const Case cases[] = {{0, CLOCK_REALTIME},          {1, CLOCK_MONOTONIC}, {2, CLOCK_PROCESS_CPUTIME_ID},
                        {3, CLOCK_THREAD_CPUTIME_ID}, {4, CLOCK_MONOTONIC}, {-1, CLOCK_MONOTONIC}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // None of these clocks is expected to run backwards during the test, so a reading of the same
    // clock must lie between two direct readings. A different clock would fall outside.
    const int64_t before = read(c.expected);
    const int64_t got = ns(Clock(static_cast<ClockId>(c.id)).getTimestamp());
    const int64_t after = read(c.expected);
    EXPECT_LE(before, got);
    EXPECT_LE(got, after);
  }
  EXPECT_GT(Clock(CLOCK_ID_REALTIME).getTimestamp().tv_sec, 1600000000);
}

TEST(LogMapResults, PassesKnownResultsAndReportsOthers) {
  for (CommonResult known : {0x1u, 0xF0000001u, 0xF0000002u, 0xF0000005u, 0xF0000006u}) {
    EXPECT_EQ(known, mapCommonResultToTraceResult(known));
  }
  // Zero is not a known result. 0xF0000000 and 0xF0000007 lie directly below and above the range
  // the known codes span.
  for (CommonResult unknown : {0x0u, 0x2u, 0xF0000000u, 0xF0000007u, 0xF0000009u}) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(COMMON_RESULT_UNMAPPED, mapCommonResultToTraceResult(unknown));
    EXPECT_EQ("\nERR: mapCommonResultToTraceResult (line 55): Invalid Argument: commonResult\n\n",
              ::testing::internal::GetCapturedStderr());
  }
}

TEST(LogOutputFunction, WritesPrefixFunctionLineAndMessage) {
  ::testing::internal::CaptureStderr();
  outputFunction("ERR", 12, "fn", "value %d", 4);
  outputFunction("ERR", 0, "fn", "no line");
  // Each message starts with one line feed and ends with two, so three stand between the messages.
  EXPECT_EQ("\nERR: fn (line 12): value 4\n\n\nERR: no line\n\n",
            ::testing::internal::GetCapturedStderr());
}

TEST(LogOutputFunction, MessageIsCutAt199Characters) {
  const std::string text(500, 'm');
  ::testing::internal::CaptureStderr();
  outputFunction("ERR", 0, nullptr, "%s", text.c_str());
  EXPECT_EQ("\nERR: " + text.substr(0, 199) + "\n\n", ::testing::internal::GetCapturedStderr());
}

// Filled by recordHook through the user pointer, so the test needs no globals of its own.
struct HookCall {
  void* user = nullptr;
  trace::OutputType type = trace::OUTPUT_TYPE_MESSAGE;
  std::string text;
  int calls = 0;
};

// The arguments are valid only during the call, so the text is formatted here and kept as a
// string. Texts beyond 63 characters are cut.
void recordHook(void* user, trace::OutputType type, const char* format, va_list args) {
  auto* call = static_cast<HookCall*>(user);
  char text[64];
  vsnprintf(text, sizeof(text), format, args);
  call->user = user;
  call->type = type;
  call->text = text;
  ++call->calls;
}

TEST(LogOutputHook, MessageLogCallsHookOnlyWhenSet) {
  HookCall call;
  trace::outputMessageLog(trace::OUTPUT_TYPE_ERROR, "nothing %d", 1);  // no hook: nothing
  trace::setOutputHook(&recordHook, &call);
  EXPECT_EQ(&recordHook, trace::g_logHookFunc);
  EXPECT_EQ(&call, trace::g_logUserData);
  trace::outputMessageLog(trace::OUTPUT_TYPE_WARNING, "n=%d", 5);
  // The hook is global while call is local: it has to be cleared before the test returns, or later
  // output would write to a dead object.
  trace::setOutputHook(nullptr, nullptr);
  EXPECT_EQ(nullptr, trace::g_logHookFunc);
  trace::outputMessageLog(trace::OUTPUT_TYPE_ERROR, "again");
  // Of the three messages only the one sent while the hook was set arrives.
  EXPECT_EQ(1, call.calls);
  EXPECT_EQ(&call, call.user);
  EXPECT_EQ(trace::OUTPUT_TYPE_WARNING, call.type);
  EXPECT_EQ("n=5", call.text);
}

TEST(LogInternalTrace, PointerIsStoredAndRemoved) {
  trace::InternalTrace internal;
  EXPECT_EQ(nullptr, trace::g_internalTrace);
  trace::setInternalTracePointer(&internal);
  EXPECT_EQ(&internal, trace::g_internalTrace);
  // The global holds the address of a local object, so it is cleared before that object ends.
  trace::removeInternalTracePointer();
  EXPECT_EQ(nullptr, trace::g_internalTrace);
}

TEST(LogSnapName, TakesEnvironmentValueWhenPresentEvenIfEmpty) {
  unsetenv("SNAP_NAME");
  EXPECT_STREQ("unknownSnap", SnapName().getSnapName());
  setenv("SNAP_NAME", "", 1);
  // An empty value counts as present; only an absent variable gives unknownSnap.
  EXPECT_STREQ("", SnapName().getSnapName());
  setenv("SNAP_NAME", "controller", 1);
  SnapName sut;
  // The name was read when the object was built, so removing the variable does not change it.
  unsetenv("SNAP_NAME");
  EXPECT_STREQ("controller", sut.getSnapName());
  sut.setSnapName();  // variable absent now: the value stays
  EXPECT_STREQ("controller", sut.getSnapName());
}

}  // namespace
