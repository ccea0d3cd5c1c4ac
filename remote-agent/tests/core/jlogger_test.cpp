/*
 * Checks the logger from NewJLogger() in two situations: a journal that accepts entries and one
 * that refuses them. In the first, the captured MESSAGE is split at its bars to compare the titles
 * that belong to the codes. In the second, each call must leave a stamped line on standard error
 * and return normally. The JournalCapture is created before the logger in both tests, so nothing
 * reaches a real journal.
 */
#include "orvanet/jlogger/jlogger.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <regex>
#include <string>

#include "journal_capture.h"

namespace jl = orvanet::jlogger;

namespace {

// The entry's fields as the journal logger lays them out in MESSAGE.
std::vector<std::string> split(const std::string& message) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t at = message.find('|'); at != std::string::npos; at = message.find('|', from)) {
    out.push_back(message.substr(from, at - from));
    from = at + 1;
  }
  // The rest after the last bar counts as a field even when it is empty, so n bars give n + 1
  // fields. As MESSAGE starts with a bar, field 0 is empty, 3 is the main title and 5 the detailed
  // title.
  out.push_back(message.substr(from));
  return out;
}

}  // namespace

// Each level logs under its main code with the texts of both codes; the
// trace text is formatted.
TEST(JLogger, LevelsLogUnderTheIdentityManagerCodes) {
  orvanet_test::JournalCapture journal;
  auto logger = jl::NewJLogger();
  ASSERT_NE(logger, nullptr);
  // Creating a logger also makes it the current one, and it is the same object, not a copy.
  EXPECT_EQ(jl::Current(), logger);
  logger->Info("admin", "0C7A0004", "login from 10.0.0.1");
  logger->Warning("admin", "0C7A0050", "third attempt");
  logger->Error("admin", "0C7A000E", "renewal failed");
  logger->TraceError("User %s tried to access resource %s without proper permission", "bob", "/x");
  const auto entries = journal.entries();
  ASSERT_EQ(entries.size(), 4u);
  struct Expect {
    const char* main;
    const char* mainTitle;
    const char* detailedTitle;
    const char* priority;
  };
  const Expect expected[] = {
      {"080A0300", "Security: Change in identity management", "User login", "6"},
      {"080E0300", "Security: Warning regarding identity management", "Failed login attempt", "4"},
      // Registration trims the trailing blank of this text.
      {"080F0301", "Security: Error in identity management", "Refreshed proxy certificate", "3"},
  };
  // Covers the three diagnoses. The fourth entry is a trace, which is checked below by its text.
  for (size_t i = 0; i < 3; ++i) {
    const auto fields = split(entries[i].at("MESSAGE"));
    EXPECT_EQ(entries[i].at("R_DIAG_MAIN"), expected[i].main);
    EXPECT_EQ(entries[i].at("R_UNIT"), "web.identitymanager");
    EXPECT_EQ(entries[i].at("R_USER_ID"), "admin");
    EXPECT_EQ(entries[i].at("PRIORITY"), expected[i].priority);
    // Must stop the test here, as the next lines index up to field 5.
    ASSERT_GE(fields.size(), 6u);
    EXPECT_EQ(fields[3], expected[i].mainTitle);
    EXPECT_EQ(fields[5], expected[i].detailedTitle);
  }
  EXPECT_NE(entries[3].at("MESSAGE").find("User bob tried to access resource /x without proper permission"),
            std::string::npos);
}

// A refused entry is named on the standard log (date and time first) and
// stops nobody.
TEST(JLogger, RefusedEntriesGoToTheStandardLog) {
  orvanet_test::JournalCapture journal;
  auto logger = jl::NewJLogger();
  ASSERT_NE(logger, nullptr);
  // Set after the logger was created, so the refusal affects just the calls under test.
  journal.answer(-EAGAIN);
  struct Case {
    std::function<void()> call;
    std::string line;
  };
  // The calls are stored and not made here, because each has to run while its own standard error
  // capture is active.
  const Case cases[] = {
      {[&] { logger->Info("admin", "0C7A0004", "login"); }, "Failed to log diagnosis entry 0C7A0004: "},
      {[&] { logger->TraceInfo("%s", "x"); }, "Failed to trace info: "},
      {[&] { logger->TraceWarning("%s", "x"); }, "Failed to trace warning: "},
      {[&] { logger->TraceError("%s", "x"); }, "Failed to trace error: "},
  };
  const std::regex stamped(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    testing::internal::CaptureStderr();
    c.call();
    const std::string logged = testing::internal::GetCapturedStderr();
    const auto at = logged.find(c.line);
    ASSERT_NE(at, std::string::npos) << logged;
    // Other lines may come before the one looked for, so its start is searched backwards. No line
    // break before it means that it is the first line, which starts at 0.
    const auto lineStart = logged.rfind('\n', at);
    EXPECT_TRUE(std::regex_search(logged.substr(lineStart == std::string::npos ? 0 : lineStart + 1), stamped)) << logged;
  }
}
