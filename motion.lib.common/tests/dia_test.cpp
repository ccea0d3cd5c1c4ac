// The motion diagnosis object: records, first error, address form, texts
// cut at their bounds, and the send to the diagnosis log.

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "diagnosis_log_double.h"
#include "motion/common/ext_dep_mgr.h"
#include "motion/core/dia/dia.h"
#include "trace_recorder.h"

using motion::common::ExtDepMgr;
using motion::core::ObjectType;
using namespace motion::core::dia;

namespace {

// Googletest builds a new fixture for each test, so m_dia starts with no codes and a diagnosis
// count of 0. No log is registered at first: a test that wants to see sent records calls
// withLog(), and one that does not runs the path that only traces.
class DiaTest : public movtest::TracedTest<::testing::Test> {
 protected:
  // The registration lives in this fixture but its address is held by the process-wide ExtDepMgr.
  // It has to be taken out here, before the members are destroyed, or the next test's send would
  // reach a dead object. Removing it does no harm in tests that did not call withLog().
  void TearDown() override {
    ExtDepMgr::getInstance().removeDiagnosisHandler(nullptr);
    movtest::TracedTest<::testing::Test>::TearDown();
  }
  // From here on a send ends in m_registration.log, whose sent() gives the records back.
  void withLog() { ExtDepMgr::getInstance().registerDiagnosisHandler(&m_registration); }

  movtest::DiagnosisRegistrationDouble m_registration;
  Dia m_dia;
};

TEST_F(DiaTest, InitBuildsTheUriFromTheObjectKind) {
  struct Case {
    ObjectType type;
    const char* uri;
  };
  // One object is initialised three times, so each init must replace the URI of the one before.
  // The kind decides the middle part: an axis gives "axs", kinematics give "kin", and Undefined
  // leaves the part out, which yields "motion/X" and not "motion//X".
  for (const Case& c : {Case{ObjectType::Axis, "motion/axs/X"}, Case{ObjectType::Kinematics, "motion/kin/X"},
                        Case{ObjectType::Undefined, "motion/X"}}) {
    EXPECT_EQ(m_dia.init("X", c.type), DIA_OK);
    EXPECT_EQ(m_dia.getObjUri(), c.uri);
    EXPECT_EQ(m_dia.getObjNameRef(), "X");
  }
}

// Two records are told apart here: the current one, replaced by each setNewDiag, and the first
// error, which is held until clear(). The sequence is error, warning, error, so the first error
// must survive both a lesser and an equal successor.
TEST_F(DiaTest, FirstErrorIsKeptAfterALaterWarningUntilClear) {
  withLog();
  m_dia.setNewDiag(0x090F1001u, 0x0C560001u, "a.cpp", "f", 10, "first %d", 1);
  m_dia.sendDiagnosis();
  m_dia.setNewDiag(0x090E1002u, 0x0C560002u, "b.cpp", "g", 20, "warning");
  m_dia.sendDiagnosis();
  m_dia.setNewDiag(0x090F1003u, 0x0C560003u, "c.cpp", "h", 30, "second error");
  m_dia.sendDiagnosis();
  // The current record has moved on to the third diagnosis while the first error still holds
  // codes, formatted text, file and line of the first.
  EXPECT_EQ(m_dia.getMainDiagCode(), 0x090F1003u);
  EXPECT_EQ(m_dia.getFirstErrorMainDiagCode(), 0x090F1001u);
  EXPECT_EQ(m_dia.getFirstErrorDetailedDiagCode(), 0x0C560001u);
  EXPECT_EQ(m_dia.getFirstErrorDescription(), "first 1");
  const char* file = nullptr;
  uint32_t line = 0;
  m_dia.getFirstErrorFileSrc(file, line);
  EXPECT_STREQ(file, "a.cpp");
  EXPECT_EQ(line, 10u);

  // clear() empties both records. Without the reset of the first error the diagnosis set next
  // could not take its place.
  m_dia.clear();
  EXPECT_EQ(m_dia.getFirstErrorMainDiagCode(), 0u);
  EXPECT_EQ(m_dia.getMainDiagCode(), 0u);
  EXPECT_EQ(m_dia.getFirstErrorDescription(), "");
  m_dia.setNewDiag(0x090F1004u, 0x0C560004u, "d.cpp", "k", 40, "after clear");
  m_dia.sendDiagnosis();
  EXPECT_EQ(m_dia.getFirstErrorMainDiagCode(), 0x090F1004u);
}

TEST_F(DiaTest, OnlyErrorsAndTheOneMessageCodeBecomeFirstError) {
  struct Case {
    uint32_t mainCode;
    bool recorded;
  };
  // The rows differ in the hex digit at bits 16 to 19. Both codes with F there would count, E does
  // not, and with A only the exact code 0x090A0003 does: its neighbour 0x090A0004 leaves the first
  // error at 0.
  for (const Case& c : {Case{0x090A0003u, true}, Case{0x090A0004u, false}, Case{0x090E0003u, false},
                        Case{0x090F0001u, true}}) {
    // Needed for each row, since a first error is held until cleared: otherwise 0x090A0003 from
    // the first row would still be reported in the rows that expect 0.
    m_dia.clear();
    m_dia.setNewDiag(c.mainCode, 0x0C560001u, "f.cpp", "f", 1, "x");
    m_dia.sendDiagnosis();
    EXPECT_EQ(m_dia.getFirstErrorMainDiagCode(), c.recorded ? c.mainCode : 0u) << std::hex << c.mainCode;
  }
}

TEST_F(DiaTest, AddressFormReplacesTheStarByTheObjectName) {
  m_dia.init("A", ObjectType::Axis);
  // This overload takes an address between the codes and the file. It sets the object URI and also
  // makes the address the command source, of data layer type and with number 0, as the
  // "type|name|number" text below shows.
  m_dia.setNewDiag(0x090F1001u, 0x0C560001u, "motion/axs/*/cmd/x", "f.cpp", "f", 1, "%s", "t");
  EXPECT_EQ(m_dia.getObjUri(), "motion/axs/A/cmd/x");
  EXPECT_EQ(m_dia.getCmdSrcString(), "key.datalayer|motion/axs/A/cmd/x|0");

  // An address without a star is taken as it stands, even though it names B and the object was
  // initialised as A.
  m_dia.setNewDiag(0x090F1001u, 0x0C560001u, "motion/axs/B/cfg", "f.cpp", "f", 1, "t");
  EXPECT_EQ(m_dia.getObjUri(), "motion/axs/B/cfg");

  // A null address leaves URI and source alone.
  m_dia.setNewDiag(0x090F1001u, 0x0C560001u, static_cast<const char*>(nullptr), "f.cpp", "f", 1, "t");
  EXPECT_EQ(m_dia.getObjUri(), "motion/axs/B/cfg");
}

TEST_F(DiaTest, AddressAndNamesAreCutAt127Characters) {
  const std::string longName(200, 'n');
  m_dia.init(longName, ObjectType::Axis);
  // Written out in full the address would have 11 + 200 + 4 = 215 characters. The result stops at
  // 127 and still begins with the fixed part, so it is cut at the end and not rejected.
  m_dia.setNewDiag(0x090F1001u, 0x0C560001u, "motion/axs/*/cmd", "f.cpp", "f", 1, "t");
  EXPECT_EQ(m_dia.getObjUri().size(), 127u);
  EXPECT_EQ(m_dia.getObjUri().substr(0, 11), "motion/axs/");

  m_dia.setCmdSourceInfo(CmdSourceType::PLC, std::string(300, 'p').c_str(), 1);
  // The bound applies to the whole source text, not to the name alone. "key.plc|" takes 8
  // characters, which leaves 127 - 8 = 119 for the name, and the separator and number that would
  // follow are lost.
  EXPECT_EQ(m_dia.getCmdSrcString(), "key.plc|" + std::string(127 - 8, 'p'));
}

TEST_F(DiaTest, SourceTextsFollowTheKeyTable) {
  struct Case {
    // Held as a plain number, so that a row can also carry a value for which the key table has no
    // text.
    uint32_t type;
    const char* name;
    uint32_t number;
    const char* text;
  };
  // The edge rows: type 9 is outside the table and gives "ERROR", a null name becomes an empty
  // middle part while both separators stay, and the number is printed as signed, so 0xFFFFFFFF
  // reads -1.
  for (const Case& c : {Case{2, "main", 12, "key.plc|main|12"}, Case{9, "x", 1, "ERROR|x|1"},
                        Case{0, nullptr, 0, "NOT_INIT||0"}, Case{6, "k", 3, "mov.kernel|k|3"},
                        Case{5, "f", 0xFFFFFFFFu, "key.file|f|-1"}}) {
    m_dia.setCmdSourceInfo(static_cast<CmdSourceType>(c.type), c.name, c.number);
    EXPECT_EQ(m_dia.getCmdSrcString(), c.text);
  }
}

TEST_F(DiaTest, DescriptionsAreCutAt255Characters) {
  const std::string text(300, 'd');
  m_dia.setDescription(text.c_str());
  EXPECT_EQ(m_dia.getDescription(), text.substr(0, 255));
  // The formatted text would be 301 characters long. The cut falls inside the d's, so the "!" is
  // gone and the result equals that of the plain copy.
  m_dia.setDescriptionFmt("%s!", text.c_str());
  EXPECT_EQ(m_dia.getDescription(), text.substr(0, 255));
  m_dia.setNewDiag(1, 2, "f", "g", 3, "%s", text.c_str());
  EXPECT_EQ(m_dia.getDescription(), text.substr(0, 255));
  // setDescription copies: a format in the text stays as it is.
  m_dia.setDescription("%s %n");
  EXPECT_EQ(m_dia.getDescription(), "%s %n");
  m_dia.setDescription(nullptr);
  EXPECT_EQ(m_dia.getDescription(), "");
  // A null format gives an empty description; it is not handed on to the formatting.
  m_dia.setNewDiag(1, 2, "f", "g", 3, nullptr);
  EXPECT_EQ(m_dia.getDescription(), "");
}

// The getter adds 0x0C000000 to a code that is set: 0x123 becomes 0x0C000123. A code of 0 stays 0,
// so "no detailed code" can still be recognised after masking.
TEST_F(DiaTest, MaskedDetailedCode) {
  m_dia.setDiagCode(1, 0, "f", "g", 1);
  EXPECT_EQ(m_dia.getDetailedDiagCodeWithMask(), 0u);
  m_dia.setDiagCode(1, 0x123u, "f", "g", 1);
  EXPECT_EQ(m_dia.getDetailedDiagCodeWithMask(), 0x0C000123u);
}

TEST_F(DiaTest, SendWithSourceReportsTheSourceAsUnitFileAndLine) {
  withLog();
  m_dia.init("X", ObjectType::Axis);
  // The number stands before the name in this struct, while setCmdSourceInfo takes the name first.
  CmdSourceInfo source{CmdSourceType::PLC, 12, "main"};
  // The file, function and line given here lose against the source: the log receives "main" and 12
  // in place of "/src/axis.cpp" and 99, and the function is left empty.
  m_dia.setNewDiag(0x090F1001u, 0x0C560001u, source, "/src/axis.cpp", "move", 99, "value %d", 5);
  EXPECT_EQ(m_dia.sendDiagnosis(), DIA_OK);
  const auto sent = m_registration.log->sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].logType, 2);
  EXPECT_EQ(sent[0].mainCode, 0x090F1001u);
  EXPECT_EQ(sent[0].classType, 3u);
  EXPECT_EQ(sent[0].detailedCode, 0x0C560001u);
  EXPECT_EQ(sent[0].entity, "motion/axs/X");
  // The format sent is a fixed one and the finished description travels as its argument, so a
  // percent sign in a description is not read as a format again by the log.
  EXPECT_EQ(sent[0].format, "AddInfo: %s");
  EXPECT_EQ(sent[0].text, "AddInfo: value 5");
  EXPECT_EQ(sent[0].origin, "Motion");
  EXPECT_EQ(sent[0].unit, "key.plc");
  EXPECT_EQ(sent[0].file, "main");
  EXPECT_EQ(sent[0].function, "");
  EXPECT_EQ(sent[0].line, 12);
  const char* file = nullptr;
  uint32_t line = 0;
  // A read of the file position follows the same choice as the send: name and number of the
  // source.
  m_dia.getFileSrc(file, line);
  EXPECT_STREQ(file, "main");
  EXPECT_EQ(line, 12u);
}

TEST_F(DiaTest, SendWithoutSourceReportsTheKernelUnitAndTheReducedFile) {
  withLog();
  // The path mixes both separators on purpose. Cutting at the last slash alone would leave
  // "dir\axis.cpp"; the expected "axis.cpp" needs the backslash to count too. With no command
  // source the unit is "mov.kernel", and function and line come from the call.
  m_dia.setNewDiag(0x090E1001u, 0x0C560001u, "/src/dir\\axis.cpp", "move", 99, "w");
  EXPECT_EQ(m_dia.sendDiagnosis(), DIA_OK);
  const auto sent = m_registration.log->sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].unit, "mov.kernel");
  EXPECT_EQ(sent[0].file, "axis.cpp");
  EXPECT_EQ(sent[0].function, "move");
  EXPECT_EQ(sent[0].line, 99);
}

// The first error needs a source of its own. If it shared the one of the current record, the
// second setNewDiag would turn its file into "later.txt" while its codes still belonged to the
// first.
TEST_F(DiaTest, FirstErrorFileNamesItsOwnSourceNotALaterOne) {
  withLog();
  CmdSourceInfo first{CmdSourceType::SCRIPT, 7, "first.py"};
  m_dia.setNewDiag(0x090F1001u, 0x0C560001u, first, "f.cpp", "f", 1, "e1");
  m_dia.sendDiagnosis();
  CmdSourceInfo later{CmdSourceType::FILE, 8, "later.txt"};
  m_dia.setNewDiag(0x090F1002u, 0x0C560002u, later, "g.cpp", "g", 2, "e2");
  m_dia.sendDiagnosis();
  const char* file = nullptr;
  uint32_t line = 0;
  m_dia.getFirstErrorFileSrc(file, line);
  EXPECT_STREQ(file, "first.py");
  EXPECT_EQ(line, 7u);
  EXPECT_EQ(m_dia.getFirstErrorCmdSrcString(), "key.script|first.py|7");
}

TEST_F(DiaTest, SendWithoutCodesSendsTheFixedPair) {
  withLog();
  // A description alone does not make a record that can be sent. With the codes missing, the fixed
  // pair and its own text go out, and this text does not appear; the location arguments tell where
  // the send was called.
  m_dia.setDescription("ignored");
  EXPECT_EQ(m_dia.sendDiagnosis("/x/where.cpp", "fn", 5), DIA_OK);
  const auto sent = m_registration.log->sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].mainCode, 0x090F2040u);
  EXPECT_EQ(sent[0].detailedCode, 0x0C560270u);
  EXPECT_EQ(sent[0].text, "AddInfo: Diagnosis codes have not been set");
  EXPECT_EQ(sent[0].file, "where.cpp");
  EXPECT_EQ(sent[0].line, 5);
  // With both codes set the location arguments are ignored.
  m_dia.setNewDiag(0x090F1001u, 0x0C560001u, "mine.cpp", "mine", 1, "x");
  m_dia.sendDiagnosis("other.cpp", "other", 2);
  EXPECT_EQ(m_registration.log->sent().back().file, "mine.cpp");
}

// A caller without a location hands null texts: the record keeps empty
// texts, so the send, the trace and a read never meet a null pointer.
TEST_F(DiaTest, NullFileAndFunctionAreSentAsEmptyTexts) {
  struct Case {
    const char* name;
    bool codesSet;
    bool log;
  };
  // The rows cover the ways a null location can take: stored by setDiagCode and sent to a log,
  // passed straight to the send, and written to the trace when there is no log.
  for (const Case& c : {Case{"codes set, log", true, true}, Case{"codes unset, log", false, true},
                        Case{"codes set, no log", true, false}}) {
    SCOPED_TRACE(c.name);
    // Each row starts without a handler, so the last one really runs without the log that the rows
    // before it registered.
    ExtDepMgr::getInstance().removeDiagnosisHandler(nullptr);
    if (c.log) withLog();
    // The trace and the record are emptied as well, so no row can pass on what an earlier one left
    // behind.
    m_trace.clear();
    m_dia.clear();
    motion::core::MotionResult sent = DIA_FAILED;
    if (c.codesSet) {
      EXPECT_EQ(m_dia.setDiagCode(0x090F1001u, 0x0C560001u, nullptr, nullptr, 7), DIA_OK);
      sent = m_dia.sendDiagnosis();
    } else {
      sent = m_dia.sendDiagnosis(nullptr, nullptr, 7);
    }
    EXPECT_EQ(sent, DIA_OK);
    const char* file = nullptr;
    uint32_t line = 0;
    m_dia.getFileSrc(file, line);
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file, "");
    EXPECT_EQ(line, 7u);
    if (c.log) {
      const auto records = m_registration.log->sent();
      ASSERT_FALSE(records.empty());
      EXPECT_EQ(records.back().file, "");
      EXPECT_EQ(records.back().function, "");
      EXPECT_EQ(records.back().line, 7);
    } else {
      // With no log to ask, the trace line is the evidence: the file shows as nothing between
      // "file=" and the comma.
      EXPECT_TRUE(m_trace.contains("unit=mov.kernel, file=, line=7", movtest::MSG));
    }
  }
}

TEST_F(DiaTest, SourceTextIntoNoBufferFails) {
  // A default source has type NOT_INIT, no name and number 0, which in full reads "NOT_INIT||0".
  const CmdSourceInfoInternal source;
  char buffer[8] = {'x'};
  // The null pointer and the size of 0 are refused independently: the second call has a usable
  // size, the third a usable buffer.
  EXPECT_EQ(Dia::sourceToString(nullptr, 0, source), DIA_FAILED);
  EXPECT_EQ(Dia::sourceToString(nullptr, sizeof buffer, source), DIA_FAILED);
  EXPECT_EQ(Dia::sourceToString(buffer, 0, source), DIA_FAILED);
  EXPECT_EQ(buffer[0], 'x');  // a size of 0 leaves the buffer alone
  // Eight bytes hold seven characters and the terminator. A cut text still counts as success, so
  // callers cannot learn from the result that something is missing.
  EXPECT_EQ(Dia::sourceToString(buffer, sizeof buffer, source), DIA_OK);
  EXPECT_STREQ(buffer, "NOT_INI");  // cut to the buffer, terminated
}

TEST_F(DiaTest, WithoutDiagnosisLogTheSendTracesAndSucceeds) {
  m_dia.init("X", ObjectType::Axis);
  m_dia.setNewDiag(0x090F1001u, 0x0C560001u, "f.cpp", "f", 1, "txt");
  // A missing log is reported as an error in the trace, but the send itself succeeds and the whole
  // record is traced in its place.
  EXPECT_EQ(m_dia.sendDiagnosis(), DIA_OK);
  EXPECT_TRUE(m_trace.contains("Diagnosis bundle is not loaded", movtest::ERR));
  EXPECT_TRUE(m_trace.contains(
      "Diagnosis sent: main=0x90F1001, detail=0xC560001, uri=motion/axs/X, addInfo=txt, unit=mov.kernel, file=f.cpp, "
      "line=1",
      movtest::MSG));
}

TEST_F(DiaTest, ARefusingLogGivesFailure) {
  withLog();
  // The double returns this value from each log call; the test shows that a negative one becomes
  // DIA_FAILED.
  m_registration.log->result = -5;
  m_dia.setNewDiag(0x090F1001u, 0x0C560001u, "f.cpp", "f", 1, "txt");
  EXPECT_EQ(m_dia.sendDiagnosis(), DIA_FAILED);
  // A refused send does not discard the record, so the diagnosis can still be read.
  EXPECT_EQ(m_dia.getMainDiagCode(), 0x090F1001u);
}

TEST_F(DiaTest, GetDiagInfoReturnsTheCurrentRecord) {
  m_dia.init("K", ObjectType::Kinematics);
  m_dia.setNewDiag(0x090F1001u, 0x0C560001u, CmdSourceInfo{CmdSourceType::BUNDLE, 3, "b"}, "f", "g", 1, "d");
  uint32_t mainCode = 0, detailed = 0;
  std::string name, uri, description;
  CmdSourceInfoInternal source;
  // All values come back through the reference arguments in one call, which makes it a single
  // consistent reading; separate getters could straddle a write by another thread.
  EXPECT_EQ(m_dia.getDiagInfo(mainCode, detailed, name, uri, source, description), DIA_OK);
  EXPECT_EQ(mainCode, 0x090F1001u);
  EXPECT_EQ(detailed, 0x0C560001u);
  EXPECT_EQ(name, "K");
  EXPECT_EQ(uri, "motion/kin/K");
  EXPECT_EQ(source.type, CmdSourceType::BUNDLE);
  EXPECT_STREQ(source.name, "b");
  EXPECT_EQ(description, "d");
}

// Every diagnosis set counts, the same text again included; a clear, a
// description or a source alone does not, and the count is never set back.
TEST_F(DiaTest, EveryDiagnosisSetCountsOnceAndAClearDoesNotCountBack) {
  m_dia.init("X", ObjectType::Axis);
  EXPECT_EQ(m_dia.getDiagCount(), 0u);
  m_dia.setNewDiag(0x090F2002u, 0x0C570100u, "f", "g", 1, "%s", "refused");
  EXPECT_EQ(m_dia.getDiagCount(), 1u);
  m_dia.setNewDiag(0x090F2002u, 0x0C570100u, "f", "g", 1, "%s", "refused");
  EXPECT_EQ(m_dia.getDiagCount(), 2u) << "the same refusal again is a new diagnosis";
  // The remaining overloads, with a source, with an address and with an internal source, add one
  // each: 2 + 3 = 5.
  m_dia.setNewDiag(0x090F2002u, 0x0C570100u, CmdSourceInfo{CmdSourceType::PLC, 1, "p"}, "f", "g", 1, "x");
  m_dia.setNewDiag(0x090F2002u, 0x0C570100u, "motion/axs/*/cmd/a", "f", "g", 1, "x");
  m_dia.setNewDiag(0x090F2002u, 0x0C570100u, CmdSourceInfoInternal{}, "f", "g", 1, "x");
  EXPECT_EQ(m_dia.getDiagCount(), 5u);
  m_dia.setDescription("only a text");
  m_dia.setCmdSourceInfo(CmdSourceType::BUNDLE, "b", 2);
  m_dia.clear();
  EXPECT_EQ(m_dia.getDiagCount(), 5u);
  EXPECT_EQ(m_dia.getMainDiagCode(), 0u);
  // setDiagCode counts too, and the count goes on from 5 to 6 although clear() came in between.
  m_dia.setDiagCode(1u, 2u, "f", "g", 3);
  EXPECT_EQ(m_dia.getDiagCount(), 6u);
}

// A caller's thread writes the diagnosis while the preparation thread sends
// and reads it: each send and each read sees one whole record, never the
// main code of one write beside the detail or text of another.
TEST_F(DiaTest, WritesAndSendsFromTwoThreadsKeepEachRecordWhole) {
  withLog();
  m_dia.init("K", ObjectType::Kinematics);
  constexpr uint32_t ROUNDS = 2000;
  // The detail is derived from the main code, so a reader can check a pair without knowing which
  // round wrote it: 0x090F1001 belongs with 0x0C561001. The text carries the round as well, here
  // "w1".
  auto detailOf = [](uint32_t mainCode) { return 0x0C560000u | (mainCode & 0xFFFFu); };
  std::atomic<bool> writing{true};
  std::thread writer([&] {
    for (uint32_t i = 1; i <= ROUNDS; ++i) {
      const uint32_t mainCode = 0x090F1000u + i;
      // Alternates between the overload with a source and the one without, so both write paths run
      // against the reader.
      if (i % 2 == 0) {
        m_dia.setNewDiag(mainCode, detailOf(mainCode), CmdSourceInfo{CmdSourceType::SCRIPT, i, "s"}, "f", "g", i,
                         "w%u", i);
      } else {
        m_dia.setNewDiag(mainCode, detailOf(mainCode), "f", "g", i, "w%u", i);
      }
    }
    writing.store(false);
  });
  uint32_t torn = 0;
  uint32_t reads = 0;
  // The body runs at least once even if the writer has already finished, so there is a send to
  // check afterwards.
  do {
    m_dia.sendDiagnosis();
    uint32_t mainCode = 0, detailed = 0;
    std::string name, uri, description;
    CmdSourceInfoInternal source;
    m_dia.getDiagInfo(mainCode, detailed, name, uri, source, description);
    ++reads;
    // In a do-while loop, continue goes to the condition, so the end of the writer is still
    // noticed.
    if (mainCode == 0) continue;  // nothing written yet
    char expected[16];
    std::snprintf(expected, sizeof expected, "w%u", mainCode - 0x090F1000u);
    if (detailed != detailOf(mainCode) || description != expected) ++torn;
  } while (writing.load());
  // The writer uses m_dia and locals of this test by reference and must have ended before they go.
  writer.join();
  EXPECT_EQ(torn, 0u) << "of " << reads << " reads";

  const auto sent = m_registration.log->sent();
  ASSERT_FALSE(sent.empty());
  uint32_t tornSent = 0;
  // The same check on what reached the log, since a send could mix two writes even where
  // getDiagInfo does not.
  for (const auto& record : sent) {
    if (record.mainCode == 0) continue;
    const std::string expected = "AddInfo: w" + std::to_string(record.mainCode - 0x090F1000u);
    if (record.detailedCode != detailOf(record.mainCode) || record.text != expected) ++tornSent;
  }
  EXPECT_EQ(tornSent, 0u) << "of " << sent.size() << " sends";
}

}  // namespace
