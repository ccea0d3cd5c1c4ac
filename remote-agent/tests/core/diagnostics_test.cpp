/*
 * Checks what the diagnostics object from dx::New() puts into the journal for info, warning, error
 * and debug calls. A JournalCapture in the fixture takes the place of the journal, and the tests
 * read the fields of the captured entries. The object is shared by the whole process, so state
 * that a test changes, here the LOGLEVEL variable, is reset after each test.
 */
#include "orvanet/diagnostics/diagnostics.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>
#include <thread>

#include "journal_capture.h"

namespace dx = orvanet::diagnostics;

namespace {

// Takes the text after the last bar, which is the description as long as that has no bar itself.
// Without a bar rfind gives npos, npos + 1 wraps to 0 and the whole message is returned.
std::string lastValue(const std::string& message) { return message.substr(message.rfind('|') + 1); }

struct Diagnostics : ::testing::Test {
  orvanet_test::JournalCapture journal;
  void TearDown() override { ::unsetenv("LOGLEVEL"); }
};

}  // namespace

TEST_F(Diagnostics, InfoLogsUserDetailedCodeAndDescription) {
  dx::New().DiagnosticsInfo("admin", "0B0A0105", "0C6F0027", "device 12 added");
  const auto entries = journal.entries();
  ASSERT_EQ(entries.size(), 1u);
  const auto& e = entries[0];
  EXPECT_EQ(e.at("PRIORITY"), "6");
  EXPECT_EQ(e.at("R_UNIT"), "web.orvanet");
  EXPECT_EQ(e.at("R_USER_ID"), "admin");
  EXPECT_EQ(e.at("R_DIAG_DETAILED"), "0C6F0027");
  EXPECT_EQ(e.at("R_ORIGIN"), "");
  EXPECT_EQ(e.at("MESSAGE"),
            "|admin|0B0A0105|Device added successfully|0C6F0027|Device not found|||web.orvanet||||device 12 added");
}

// This phrase in place of a detailed code is not logged as a code. It leaves that field empty and
// fills in the origin instead.
TEST_F(Diagnostics, InternalUseOnlyGivesOriginAndUnitWithoutDetailedCode) {
  dx::New().DiagnosticsInfo("u", "0B0A0105", "Internal use only", "text");
  const auto entries = journal.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].at("R_DIAG_DETAILED"), "");
  EXPECT_EQ(entries[0].at("R_ORIGIN"), "Orvanet");
  EXPECT_EQ(entries[0].at("R_UNIT"), "web.orvanet");
  EXPECT_EQ(lastValue(entries[0].at("MESSAGE")), "text");
}

// The fourth character decides: 0B0F0101 gives 3 although logged as a warning, and 0B0A0105 gives
// 6 although logged as an error.
TEST_F(Diagnostics, PriorityFollowsTheMainCodeNotTheOperation) {
  dx::New().DiagnosticsWarning("u", "0B0F0101", "0C64106E", "w");
  dx::New().DiagnosticsError("u", "0B0A0105", "0C64106E", "e");
  const auto entries = journal.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].at("PRIORITY"), "3");
  EXPECT_EQ(entries[1].at("PRIORITY"), "6");
}

TEST_F(Diagnostics, DebugLogsOnlyWithLogLevelDebugInAnyCase) {
  dx::New().DiagnosticsDebug("u", "0B0A0105", "0C64106E", "d");
  EXPECT_TRUE(journal.entries().empty());
  ::setenv("LOGLEVEL", "info", 1);
  // The variable changes between calls on the same object, so it has to be read at each call and
  // not once at creation.
  dx::New().DiagnosticsDebug("u", "0B0A0105", "0C64106E", "d");
  EXPECT_TRUE(journal.entries().empty());
  ::setenv("LOGLEVEL", "DEBUG", 1);
  dx::New().DiagnosticsDebug("u", "0B0A0105", "0C64106E", "d");
  EXPECT_EQ(journal.entries().size(), 1u);
}

TEST_F(Diagnostics, UnknownCodeIsReportedInTheJournalNotToTheCaller) {
  dx::New().DiagnosticsInfo("u", "0B0A0FFF", "", "x");
  const auto entries = journal.entries();
  // The first entry reports the unknown code under 081F0103, the second is the entry asked for.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].at("R_DIAG_MAIN"), "081F0103");
}

TEST(DiagnosticsNew, ConcurrentFirstCallsShareOneInstance) {
  std::vector<dx::Diagnostics*> seen(8);
  std::vector<std::thread> threads;
  // Each thread writes its own element of a vector that already has its final size, so no lock is
  // needed. i is captured by value because the loop moves on.
  for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = &dx::New(); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::set<dx::Diagnostics*>(seen.begin(), seen.end()).size(), 1u);
}
