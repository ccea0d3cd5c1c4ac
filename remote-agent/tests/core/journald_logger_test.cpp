/*
 * Checks the journal logger from the code rules up to the finished entry. The Diagnosis tests call
 * the plain functions that analyse codes and cut texts. The JournaldLogger tests put a
 * RecordingSender behind the logger, with a fixed clock and a fixed code location, so whole
 * entries can be compared exactly. The SystemSender tests take the real sender and capture what it
 * gives to the journal layer below. One call can produce several entries: complaints about its
 * data come first and the entry itself comes last.
 */
#include "orvanet/logger/journald_logger.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <regex>
#include <thread>
#include <tuple>

#include "journal_capture.h"

namespace lg = orvanet::logger;
namespace dg = orvanet::diagnosis;
using orvanet_test::Fields;

namespace {

// Microseconds since the epoch, the unit in which R_TIMESTAMP is written. The digits below a
// second show that they are not lost.
constexpr long long kFixedUs = 1700000000123456LL;
const lg::TimePoint kFixedTime{std::chrono::microseconds(kFixedUs)};

// The message begins with a bar, so value 0 is empty. The tests below use 3 for the main title, 5
// for the detailed title and 12 for the description. A bar inside the description is not escaped
// and would split it further.
std::vector<std::string> split(const std::string& message) {
  std::vector<std::string> values;
  size_t start = 0;
  for (;;) {
    const size_t bar = message.find('|', start);
    values.push_back(message.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) return values;
    start = bar + 1;
  }
}

// What the logger handed to its sender, one per entry.
struct Sent {
  std::string message;
  dg::Priority priority = 0;
  lg::Fields fields;
  // Throws when the field is missing, so a test fails instead of comparing with an empty text.
  const std::string& at(const std::string& name) const { return fields.at(name); }
};

// Stands in for the sender, so the logger's output can be checked before the journal layer changes
// it. Locked, because the concurrency test logs from several threads at once.
class RecordingSender final : public lg::journaldLoggerImpl {
 public:
  orvanet::errors::Error Send(const std::string& message, dg::Priority priority, const lg::Fields& fields) override {
    std::lock_guard lock(mutex_);
    sent_.push_back({message, priority, fields});
    // The entry was recorded before this answer is given, so refused entries show up in entries()
    // too. The default value means success.
    return answer_;
  }
  std::vector<Sent> entries() const {
    // Returns a copy made under the lock, so a caller can go through it while others still log.
    std::lock_guard lock(mutex_);
    return sent_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    sent_.clear();
  }
  void answer(orvanet::errors::Error error) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(error);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Sent> sent_;
  orvanet::errors::Error answer_;
};

lg::CodeLocation fixedLocation(const std::source_location&, unsigned skip) {
  // Puts the number of skipped call levels into the line: no skip gives "10", a skip of 2 gives
  // "12".
  return lg::CodeLocation{"caller.cpp", "fn", std::to_string(10 + skip)};
}

struct JournaldLogger : ::testing::Test {
  std::shared_ptr<RecordingSender> sender = std::make_shared<RecordingSender>();
  // Relies on sender being declared above it, since members are initialised in that order.
  RecordingSender& journal = *sender;
  std::unique_ptr<lg::JournaldLogger> sut;

  void SetUp() override {
    orvanet::errors::Error error;
    // The blanks around the name are part of the test: entries are expected under "web.test".
    std::tie(sut, error) = lg::newJournaldLogger("  web.test  ", sender, [] { return kFixedTime; }, fixedLocation);
    ASSERT_TRUE(sut) << error.message();
    // Codes have to be registered before use, otherwise each Log call would add a complaint entry
    // and the counts below would be wrong.
    sut->RegisterMainDiagnosisCodes({{"0B0A010B", "Command status updated successfully"},
                                     {"0B0E0102", "Updating command status failed"},
                                     {"0B0F0101", "Getting client certificates failed"}});
    sut->RegisterDetailedDiagnosisCodes({{"0C6F0027", "Device not found"}});
  }
};

}  // namespace

TEST(Diagnosis, MainCodeAnalysis) {
  struct Case {
    const char* code;
    int priority;
    const char* error;
  };
  // Characters 1 and 2 are the source type, 4 and 5 the severity, in either case of letters. A0
  // gives 6, E0 gives 4 and F0 gives 3, and an invalid code gives 3 along with its error. In
  // 0B0B0101 characters 4 and 5 are "B0", which is no known severity.
  const Case cases[] = {
      {"0B0A010B", 6, ""},
      {"0B0E0102", 4, ""},
      {"0B0F0101", 3, ""},
      {"0b0f0101", 3, ""},
      {"0b0e0102", 4, ""},
      {"100A0000", 6, ""},
      {"090a0000", 6, ""},
      {"0B0B0101", 3, "invalid severity B0 in main diagnosis code 0B0B0101"},
      {"0B0F010", 3, "main diagnosis code must have 8 chars, but got 7 chars: <0B0F010>"},
      {"", 3, "main diagnosis code must have 8 chars, but got 0 chars: <>"},
      {"070F0101", 3, "invalid source type 07 in main diagnosis code 070F0101"},
      {"110F0101", 3, "invalid source type 11 in main diagnosis code 110F0101"},
      {"0B0F1101", 3, "invalid severity F1 in main diagnosis code 0B0F1101"},
      // Positions count characters: a two-byte third character is not checked.
      {"08\xC3\xA9" "A0123", 6, ""},
      {"0B0\xC3\xA9" "0101", 3, "invalid severity \xC3\xA9" "0 in main diagnosis code 0B0\xC3\xA9" "0101"},
  };
  for (const auto& c : cases) {
    const auto [priority, error] = dg::AnalyzeMainDiagnosisCode(c.code);
    EXPECT_EQ(priority, c.priority) << c.code;
    EXPECT_EQ(error.message(), c.error) << c.code;
  }
  EXPECT_EQ(dg::AnalyzeDetailedDiagnosisCode("abc").message(),
            "detailed diagnosis code must have 8 chars, but got 3 chars: <abc>");
  // For a detailed code just the length counts: "anything" has 8 characters and passes.
  EXPECT_FALSE(dg::AnalyzeDetailedDiagnosisCode("anything"));
  EXPECT_EQ(dg::ValidateMainDiagnosisText("").message(), "main title must have 1 to 60 chars, but got 0 chars");
  EXPECT_EQ(dg::ValidateDetailedDiagnosisText(std::string(251, 'x')).message(),
            "detailed title must have 1 to 250 chars, but got 251 chars");
  // Characters, not bytes: 60 umlauts are a valid title.
  std::string umlauts;
  // Each umlaut takes two bytes, so the title has 120 bytes but 60 characters, which is exactly
  // the limit.
  for (int i = 0; i < 60; ++i) umlauts += "\xC3\xA4";
  EXPECT_FALSE(dg::ValidateMainDiagnosisText(umlauts));
}

// Cut trims first, then counts characters. It reports through its last two arguments whether it
// had to cut and how long the trimmed text was.
TEST(Diagnosis, CutKeepsCodePointsAndReplacesBrokenBytes) {
  bool cut = false;
  size_t length = 0;
  // Trimming leaves three umlauts. Two are kept, and length still tells the full 3.
  EXPECT_EQ(dg::Cut("  \xC3\xA4\xC3\xB6\xC3\xBC  ", 2, cut, length), "\xC3\xA4\xC3\xB6");
  EXPECT_TRUE(cut);
  EXPECT_EQ(length, 3u);
  // A stray continuation byte and a truncated sequence count one each.
  EXPECT_EQ(dg::Cut("a\x80\xE2\x82z", 3, cut, length), "a\xEF\xBF\xBD\xEF\xBF\xBD");
  // One for the a, one for each of the three broken bytes and one for the z.
  EXPECT_EQ(length, 5u);
  // White space at both ends is Unicode white space, not only ASCII.
  EXPECT_EQ(dg::Trim("\xC2\xA0\xE3\x80\x80 x\xC2\xA0y \xE2\x80\x83\xC2\xA0"), "x\xC2\xA0y");
  EXPECT_EQ(dg::Trim("\xC3\xA4\xA0"), "\xC3\xA4\xA0");  // a stray byte is no space
  EXPECT_EQ(dg::Trim("\t\xE2\x80\xA8"), "");
  // Not cut: the text stays as it is.
  EXPECT_EQ(dg::Cut("a\x80", 5, cut, length), "a\x80");
  // Broken bytes are replaced just when a cut happens, so the text above came back with its \x80
  // unchanged.
  EXPECT_FALSE(cut);
}

TEST_F(JournaldLogger, DiagnosisWritesEveryField) {
  lg::DiagnosisData data;
  data.UserID = "user1";
  data.DetailedDiagnosisCode = "0C6F0027";
  data.Entity = "ent";
  data.Origin = "orig";
  data.FileName = "f.cpp";
  data.FunctionName = "func";
  data.LineNumber = "42";
  // The bar in the description has to come through unchanged. It is the last value of the message,
  // so the values before it keep their places.
  data.DynamicDescription = "device 7 | gone";
  EXPECT_FALSE(sut->Log("0B0A010B", {data}));
  const auto entries = journal.entries();
  ASSERT_EQ(entries.size(), 1u);
  // The joined message and the fields are two forms of the same data: the titles appear in the
  // joined message alone, and the MESSAGE field holds just the description.
  EXPECT_EQ(entries[0].message,
            "|user1|0B0A010B|Command status updated successfully|0C6F0027|Device not found|ent|orig|web.test|f.cpp|"
            "func|42|device 7 | gone");
  EXPECT_EQ(entries[0].priority, 6);
  const lg::Fields expected{
      {"MESSAGE", "device 7 | gone"},
      {"R_ENTRY_TYPE", "kelvane_diag"},
      {"R_TIMESTAMP", std::to_string(kFixedUs)},
      {"R_USER_ID", "user1"},
      {"R_DIAG_MAIN", "0B0A010B"},
      {"R_DIAG_DETAILED", "0C6F0027"},
      {"R_ENTITY", "ent"},
      {"R_ORIGIN", "orig"},
      {"R_UNIT", "web.test"},
      {"CODE_FILE", "f.cpp"},
      {"CODE_FUNC", "func"},
      {"CODE_LINE", "42"},
  };
  EXPECT_EQ(entries[0].fields, expected);
}

// A missing record must not make fields disappear, so that a reader of the journal can rely on
// each name being there. Without a record a diagnosis has no code location, unlike a trace, which
// asks the location source.
TEST_F(JournaldLogger, EveryFieldIsSentAlsoWhenEmpty) {
  EXPECT_FALSE(sut->Log("0B0A010B"));
  const auto entries = journal.entries();
  ASSERT_EQ(entries.size(), 1u);
  const lg::Fields expected{
      {"MESSAGE", ""},       {"R_ENTRY_TYPE", "kelvane_diag"}, {"R_TIMESTAMP", std::to_string(kFixedUs)},
      {"R_USER_ID", ""},     {"R_DIAG_MAIN", "0B0A010B"},      {"R_DIAG_DETAILED", ""},
      {"R_ENTITY", ""},      {"R_ORIGIN", ""},                 {"R_UNIT", "web.test"},
      {"CODE_FILE", ""},     {"CODE_FUNC", ""},                {"CODE_LINE", ""},
  };
  EXPECT_EQ(entries[0].fields, expected);
  EXPECT_EQ(entries[0].message, "||0B0A010B|Command status updated successfully|||||web.test||||");
}

TEST_F(JournaldLogger, PriorityFollowsTheMainCodeClass) {
  const std::pair<const char*, int> cases[] = {
      {"0B0A010B", 6}, {"0B0E0102", 4}, {"0B0F0101", 3}, {"0b0f0101", 3}};
  // The lower-case spelling is registered as well, since the loop expects one entry per code and
  // an unregistered code would add another.
  sut->RegisterMainDiagnosisCodes({{"0b0f0101", "Getting client certificates failed"}});
  for (const auto& [code, priority] : cases) {
    // Each round starts with an empty record, so the single entry belongs to the code under test.
    journal.clear();
    sut->Log(code);
    ASSERT_EQ(journal.entries().size(), 1u) << code;
    EXPECT_EQ(journal.entries()[0].priority, priority) << code;
  }
}

TEST_F(JournaldLogger, DataTimeAndUnitNameReplaceTheDefaults) {
  lg::DiagnosisData data;
  // Five microseconds after the epoch, so the timestamp is simply "5" and cannot be mistaken for
  // the fixed clock.
  data.Time = lg::TimePoint{std::chrono::microseconds(5)};
  data.UnitName = "  web.other ";
  sut->Log("0B0A010B", {data});
  const auto e = journal.entries().at(0);
  EXPECT_EQ(e.at("R_TIMESTAMP"), "5");
  EXPECT_EQ(e.at("R_UNIT"), "web.other");
}

// A code that cannot be analysed is not used as main code. The first entry names the rejected
// codes, the second saves the description under 081F0102, and the caller gets the error from the
// analysis.
TEST_F(JournaldLogger, InvalidClassSendsErrorEntryThenTheEntryUnderOwnCodes) {
  lg::DiagnosisData data;
  data.DetailedDiagnosisCode = "0C6F0027";
  data.DynamicDescription = "what happened";
  const auto error = sut->Log("0B0B0101", {data});
  EXPECT_EQ(error.message(), "invalid severity B0 in main diagnosis code 0B0B0101");
  const auto entries = journal.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].message,
            "||081F0102|Invalid diagnostic data transmitted|0C666004|"
            "Structure of the transmitted main diagnostic number is invalid|||web.test|||"
            "|Invalid main diagnosis code 0x0B0B0101 used with detailed diagnosis code 0x0C6F0027.");
  // Comes from the replacement code: 081F0102 has severity F0 and so priority 3.
  EXPECT_EQ(entries[0].priority, 3);
  EXPECT_EQ(entries[1].at("R_DIAG_MAIN"), "081F0102");
  EXPECT_EQ(entries[1].at("R_DIAG_DETAILED"), "0C666005");
  EXPECT_EQ(entries[1].priority, 3);
  // The caller's text is not lost with its invalid code.
  EXPECT_EQ(split(entries[1].message)[12], "what happened");
}

// A wrong length is handled like a wrong severity, with two entries under the replacement code,
// but returns its own error text.
TEST_F(JournaldLogger, SevenCharacterMainCodeIsInvalidWithTheLengthError) {
  EXPECT_EQ(sut->Log("0B0F010").message(), "main diagnosis code must have 8 chars, but got 7 chars: <0B0F010>");
  ASSERT_EQ(journal.entries().size(), 2u);
  EXPECT_EQ(journal.entries()[1].at("R_DIAG_MAIN"), "081F0102");
}

// A well-formed code that nobody registered is still used. The entry keeps it, has no title for
// it, and comes after a complaint for each unknown code.
TEST_F(JournaldLogger, UnregisteredCodesGiveExtraEntriesAndJoinedError) {
  lg::DiagnosisData data;
  data.DetailedDiagnosisCode = "0C000001";
  EXPECT_EQ(sut->Log("0B0F0101", {data}).message(), "unregistered detailedDiagnosisCode: 0C000001");
  auto entries = journal.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].at("R_DIAG_MAIN"), "081F0103");
  EXPECT_EQ(entries[0].at("R_DIAG_DETAILED"), "0C666007");
  EXPECT_EQ(split(entries[0].message)[12], "Unregistered detailed diagnosis code 0x0C000001.");
  EXPECT_EQ(split(entries[1].message)[5], "");  // no detailed title
  EXPECT_EQ(entries[1].at("R_DIAG_DETAILED"), "0C000001");

  journal.clear();
  // Both codes are unknown now, so both errors are joined with a colon, main code first, and two
  // complaints precede the entry in the same order.
  EXPECT_EQ(sut->Log("0B0F0999", {data}).message(),
            "unregistered mainDiagnosisCode: 0B0F0999: unregistered detailedDiagnosisCode: 0C000001");
  entries = journal.entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].at("R_DIAG_DETAILED"), "0C666006");
  EXPECT_EQ(entries[1].at("R_DIAG_DETAILED"), "0C666007");
  EXPECT_EQ(entries[2].at("R_DIAG_MAIN"), "0B0F0999");
  // The priority is derived from the code itself, so it needs no registration.
  EXPECT_EQ(entries[2].priority, 3);
}

// Registration reports the title as too long but stores it anyway, so the code counts as known and
// Log returns no error.
TEST_F(JournaldLogger, OverLongTitleIsRegisteredAndCutWithOneTraceEachTime) {
  const std::string title(61, 't');
  const auto errors = sut->RegisterMainDiagnosisCodes({{"0B0A0200", title}});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].message(), "main title must have 1 to 60 chars, but got 61 chars");
  // The second round shows that the trace is written at each use and not just the first time.
  for (int round = 0; round < 2; ++round) {
    journal.clear();
    EXPECT_FALSE(sut->Log("0B0A0200"));
    const auto entries = journal.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].at("R_ENTRY_TYPE"), "kelvane_trace");
    // The brackets are empty because no detailed code was given.
    EXPECT_EQ(split(entries[0].message)[12],
              "Erroneous diagnosis 0B0A0200 (): MainTitle too long. Expected: max. 60 chars, actual: 61 chars.");
    EXPECT_EQ(split(entries[1].message)[3], std::string(60, 't'));
  }
}

// The limits are 128 characters for Entity and 64 for FunctionName and Origin. Two fields are over
// their limit, so two traces come before the diagnosis, in the order entity, then function name.
TEST_F(JournaldLogger, LongFieldsAreCutEachWithOneTrace) {
  lg::DiagnosisData data;
  data.DetailedDiagnosisCode = "0C6F0027";
  data.Entity = std::string(200, 'e');
  data.FunctionName = std::string(70, 'f');
  data.Origin = std::string(64, 'o');  // at the limit: not cut
  sut->Log("0B0A010B", {data});
  const auto entries = journal.entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(split(entries[0].message)[12],
            "Erroneous diagnosis 0B0A010B (0C6F0027): Entity too long. Expected: max. 128 chars, actual: 200 chars.");
  EXPECT_EQ(split(entries[1].message)[12],
            "Erroneous diagnosis 0B0A010B (0C6F0027): FunctionName too long. Expected: max. 64 chars, actual: 70 "
            "chars.");
  EXPECT_EQ(entries[2].at("R_ENTITY"), std::string(128, 'e'));
  EXPECT_EQ(entries[2].at("CODE_FUNC"), std::string(64, 'f'));
  EXPECT_EQ(entries[2].at("R_ORIGIN"), std::string(64, 'o'));
}

TEST_F(JournaldLogger, BrokenUtf8InACutFieldBecomesReplacementCharacters) {
  lg::DiagnosisData data;
  // Both broken bytes count as one character each, which makes 129. The cut to 128 keeps the first
  // of them, written as U+FFFD.
  data.Entity = std::string(127, 'e') + "\xFF\xFE";
  sut->Log("0B0A010B", {data});
  const auto entries = journal.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].at("R_ENTITY"), std::string(127, 'e') + "\xEF\xBF\xBD");
}

// A trace has a fixed main code for its level and no detailed code. Its location comes from the
// location source, here fixedLocation.
TEST_F(JournaldLogger, TraceMessageLayout) {
  EXPECT_FALSE(sut->TraceWarning("something odd"));
  const auto e = journal.entries().at(0);
  EXPECT_EQ(e.message, "||080E0410|Trace warning|||||web.test|caller.cpp|fn|10|something odd");
  EXPECT_EQ(e.priority, 4);
  EXPECT_EQ(e.at("R_ENTRY_TYPE"), "kelvane_trace");
  EXPECT_EQ(e.at("R_DIAG_DETAILED"), "");
  EXPECT_EQ(e.at("R_DIAG_MAIN"), "080E0410");
  EXPECT_EQ(e.at("MESSAGE"), "something odd");

  journal.clear();
  // Stays in force for the traces that follow and is handed to the location source: 10 + 2 gives
  // line "12".
  sut->SkipCallLevels(2);
  sut->TraceInfo("x");
  sut->TraceError("y");
  EXPECT_EQ(journal.entries().at(0).at("CODE_LINE"), "12");
  EXPECT_EQ(journal.entries().at(0).priority, 6);
  EXPECT_EQ(journal.entries().at(1).priority, 3);
}

TEST_F(JournaldLogger, TraceDataReplacesLocationWhenAnyPartIsGiven) {
  lg::TraceData data;
  // One given part is enough to switch the location source off. The file is then empty and not
  // "caller.cpp", so given and found parts are not mixed.
  data.LineNumber = "7";
  data.Entity = std::string(130, 'e');  // cut without a trace of its own
  sut->TraceInfo("t", {data});
  const auto entries = journal.entries();
  // One entry, although the entity was cut from 130 to 128 characters. A diagnosis would have
  // added a trace about it.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].at("CODE_FILE"), "");
  EXPECT_EQ(entries[0].at("CODE_LINE"), "7");
  EXPECT_EQ(entries[0].at("R_ENTITY"), std::string(128, 'e'));
}

TEST_F(JournaldLogger, RegisteredTextIsStoredTrimmed) {
  sut->RegisterMainDiagnosisCodes({{"0B0A0300", "  padded text \t"}});
  // Without the trimming the title would keep its blanks and its tab.
  sut->Log("0B0A0300");
  EXPECT_EQ(split(journal.entries().at(0).message)[3], "padded text");
}

TEST_F(JournaldLogger, RefusedSendIsReturned) {
  // The sender still records the entry and then answers with this error.
  journal.answer(orvanet::errors::Error(orvanet::errors::Code::Journal, "refused", EAGAIN));
  const auto error = sut->Log("0B0A010B");
  EXPECT_EQ(error.code(), orvanet::errors::Code::Journal);
  EXPECT_EQ(error.sysErrno(), EAGAIN);
  // An invalid code stops at the first refused entry.
  journal.clear();
  EXPECT_EQ(sut->Log("0B0B0101").code(), orvanet::errors::Code::Journal);
  // The complaint was refused, so the second entry was not tried and the journal's error replaced
  // the one about the code.
  EXPECT_EQ(journal.entries().size(), 1u);
}

// The product's sender, read back from what the journal layer was given.
struct SystemSender : ::testing::Test {
  // Declared before sut, so the capture is installed before the sender is fetched.
  orvanet_test::JournalCapture journal;
  std::shared_ptr<lg::journaldLoggerImpl> sut = lg::SystemJournalSender();
};

TEST_F(SystemSender, WritesOneEntryWithPriorityTheMessageTextAndTheOtherFields) {
  const lg::Fields fields{{"MESSAGE", "the description"}, {"R_UNIT", "web.test"}, {"R_ENTITY", ""},
                          {"CODE_LINE", "42"}};
  // The first argument becomes the journal's MESSAGE. The MESSAGE among the fields holds the bare
  // description and has to give way to it.
  EXPECT_FALSE(sut->Send("|u|0B0A010B|t||||||||42|the description", 6, fields));
  ASSERT_EQ(journal.entries().size(), 1u);
  const Fields expected{{"PRIORITY", "6"},
                        {"MESSAGE", "|u|0B0A010B|t||||||||42|the description"},
                        {"R_UNIT", "web.test"},
                        {"R_ENTITY", ""},
                        {"CODE_LINE", "42"}};
  EXPECT_EQ(journal.entries()[0], expected);
  // The description's field is dropped, not written twice.
  const auto names = journal.fieldNames().at(0);
  // The captured fields are a map, which would hide a name written twice, so the list of written
  // names is checked as well.
  EXPECT_EQ(std::count(names.begin(), names.end(), "MESSAGE"), 1);
  // Four fields were passed in. MESSAGE is replaced by the joined text and PRIORITY is added,
  // which makes five.
  EXPECT_EQ(names.size(), 5u);
}

// The logger and the real sender together, with nothing replaced between them except the clock,
// the location and the journal itself.
TEST_F(SystemSender, LoggerEntryReachesTheJournalWithEveryField) {
  auto [logger, error] = lg::newJournaldLogger("web.test", sut, [] { return kFixedTime; }, fixedLocation);
  ASSERT_TRUE(logger) << error.message();
  EXPECT_FALSE(logger->TraceInfo("hello"));
  ASSERT_EQ(journal.entries().size(), 1u);
  const Fields expected{
      {"PRIORITY", "6"},
      {"MESSAGE", "||080A0410|Trace message|||||web.test|caller.cpp|fn|10|hello"},
      {"CODE_FILE", "caller.cpp"},
      {"CODE_FUNC", "fn"},
      {"CODE_LINE", "10"},
      {"R_DIAG_MAIN", "080A0410"},
      {"R_DIAG_DETAILED", ""},
      {"R_ENTITY", ""},
      {"R_ORIGIN", ""},
      {"R_UNIT", "web.test"},
      {"R_USER_ID", ""},
      {"R_ENTRY_TYPE", "kelvane_trace"},
      {"R_TIMESTAMP", std::to_string(kFixedUs)},
  };
  EXPECT_EQ(journal.entries()[0], expected);
  // The twelve fields of the logger plus PRIORITY.
  EXPECT_EQ(journal.fieldNames().at(0).size(), 13u);
}

TEST_F(SystemSender, RefusedEntryIsLoggedWithTheUnitAndReturned) {
  // The journal layer answers with a negative errno. The returned error carries it as a positive
  // number.
  journal.answer(-EAGAIN);
  testing::internal::CaptureStderr();
  const auto error = sut->Send("m", 3, {{"R_UNIT", "web.test"}, {"MESSAGE", "d"}});
  // Fetched before the checks, so a failing check cannot leave standard error captured.
  const std::string logged = testing::internal::GetCapturedStderr();
  // One line on the standard log: local date and time, then unit and cause.
  EXPECT_TRUE(std::regex_search(logged, std::regex(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d web\.test: journald send failed: )"
                                                   + std::string(std::strerror(EAGAIN)) + "\n$")))
      << logged;
  EXPECT_EQ(error.code(), orvanet::errors::Code::Journal);
  EXPECT_EQ(error.sysErrno(), EAGAIN);
}

TEST(SystemSenderWithoutJournal, EntryBecomesALineOnStandardError) {
  // No capture is installed here, so the entry would go to a real journal if there were one.
  if (common::log::journalReachable()) GTEST_SKIP() << "a journal listens here";
  testing::internal::CaptureStderr();
  const auto error = lg::SystemJournalSender()->Send(
      "||080E0410|Trace warning|||||web.test|f.cpp|fn|7|odd", 4,
      {{"MESSAGE", "odd"}, {"R_UNIT", "web.test"}, {"CODE_FILE", "f.cpp"}, {"CODE_FUNC", "fn"}, {"CODE_LINE", "7"}});
  const std::string written = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(error);
  // The priority becomes a word, WRN for 4, and the location follows in brackets as file, line and
  // function.
  EXPECT_EQ(written, "WRN web.test: ||080E0410|Trace warning|||||web.test|f.cpp|fn|7|odd (f.cpp:7 fn)\n");
}

TEST(JournaldLoggerCreation, MissingPartsAreRefused) {
  auto now = [] { return kFixedTime; };
  auto here = lg::CallerCodeLocation;
  auto sender = std::make_shared<RecordingSender>();
  struct Case {
    std::string name;
    std::shared_ptr<lg::journaldLoggerImpl> sender;
    lg::TimeSource time;
    lg::CodeLocationSource location;
    const char* error;
  };
  // Each row lacks exactly one part, so the error can have no other cause. A name made of blanks
  // counts as missing, because it is trimmed before it is checked.
  const Case cases[] = {
      {"   ", sender, now, here, "missing logger name"},
      {"n", nullptr, now, here, "missing logger implementation"},
      {"n", sender, nullptr, here, "missing time provider"},
      {"n", sender, now, nullptr, "missing code location provider"},
  };
  for (const auto& c : cases) {
    const auto [logger, error] = lg::newJournaldLogger(c.name, c.sender, c.time, c.location);
    EXPECT_FALSE(logger);
    EXPECT_EQ(error.message(), c.error);
  }
  // Trimmed first and then cut: the blank goes, and 64 of the 70 letters remain. Unlike an empty
  // name, one that is too long is no error.
  auto [sut, error] = lg::newJournaldLogger(" " + std::string(70, 'n'), sender, now, here);
  EXPECT_FALSE(error);
  ASSERT_TRUE(sut);
  EXPECT_FALSE(sut->TraceInfo("x"));
  EXPECT_EQ(sender->entries().at(0).at("R_UNIT"), std::string(64, 'n'));
}

// Log and the traces take a list, but the records after the first have no effect and cause neither
// an entry nor an error.
TEST_F(JournaldLogger, OnlyTheFirstRecordGivenIsUsed) {
  lg::DiagnosisData first, second;
  first.UserID = "first";
  second.UserID = "second";
  EXPECT_FALSE(sut->Log("0B0A010B", {first, second}));
  lg::TraceData firstTrace, secondTrace;
  firstTrace.Entity = "first";
  secondTrace.Entity = "second";
  EXPECT_FALSE(sut->TraceInfo("t", {firstTrace, secondTrace}));
  const auto entries = journal.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].at("R_USER_ID"), "first");
  EXPECT_EQ(entries[1].at("R_ENTITY"), "first");
}

TEST(CallerCodeLocation, BaseNameOfTheDirectCallerElseUnavailable) {
  const auto here = std::source_location::current();
  // With no levels to skip, the given location is used as it is. The expected line is therefore
  // the one where here was taken, and the file is reduced to its base name.
  const auto loc = lg::CallerCodeLocation(here, 0);
  EXPECT_EQ(loc.file, "journald_logger_test.cpp");
  EXPECT_EQ(loc.line, std::to_string(here.line()));
  // A source_location knows just one place in the code, so a caller further up cannot be named.
  EXPECT_EQ(lg::CallerCodeLocation(here, 1).function, "<unavailable>");
}

// The overflow trace is a trace the logger itself writes: its location is
// the logger's, where the diagnosis that it reports on names its caller.
TEST(JournaldLoggerLocation, AnOverflowTraceNamesTheLoggerAsItsCaller) {
  auto sender = std::make_shared<RecordingSender>();
  // Uses the real location source instead of fixedLocation, as this test is about the file names
  // it finds.
  auto [sut, error] = lg::newJournaldLogger("web.test", sender, [] { return kFixedTime; }, lg::CallerCodeLocation);
  ASSERT_TRUE(sut) << error.message();
  sut->RegisterMainDiagnosisCodes({{"0B0A010B", "Command status updated successfully"}});
  lg::DiagnosisData data;
  data.Entity = std::string(200, 'e');
  sut->Log("0B0A010B", {data});
  sut->TraceInfo("direct");
  const auto entries = sender->entries();
  // The overflow trace, the diagnosis with the cut entity and the direct trace, in that order.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].at("R_ENTRY_TYPE"), "kelvane_trace");
  EXPECT_EQ(entries[0].at("CODE_FILE"), "journald_logger.cpp");
  EXPECT_NE(entries[0].at("CODE_FUNC").find("Log"), std::string::npos) << entries[0].at("CODE_FUNC");
  // The direct trace was called from this file, in contrast to the first entry, which was written
  // inside the logger.
  EXPECT_EQ(entries[2].at("CODE_FILE"), "journald_logger_test.cpp");
}

// Logs and traces while another thread registers codes, so a missing lock can show up as a crash
// or a wrong count.
TEST_F(JournaldLogger, ConcurrentLogsAndRegistrations) {
  constexpr int kRounds = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([this] {
      for (int i = 0; i < kRounds; ++i) sut->Log("0B0A010B");
    });
  }
  threads.emplace_back([this] {
    // Registers the same valid code again and again, which sends nothing to the journal.
    for (int i = 0; i < kRounds; ++i) sut->RegisterDetailedDiagnosisCodes({{"0C000002", "x"}});
  });
  threads.emplace_back([this] {
    for (int i = 0; i < kRounds; ++i) sut->TraceInfo("t");
  });
  for (auto& t : threads) t.join();
  // Three threads with 200 diagnoses each and one with 200 traces make 800 entries. The
  // registering thread adds none.
  EXPECT_EQ(journal.entries().size(), 4u * kRounds);
}
