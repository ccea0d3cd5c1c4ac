/*
 * Checks that the code pairs listed in the test resolve to non-empty text, and that a diagnosis
 * raised through APR_DIAGNOSIS arrives in the service's record. A Dia object is given the service
 * and a bundle directory, and the path it registers must be that directory plus the fixed location
 * of the en-US JSON file. The handler has to be set before the lookups and the macro call;
 * removing it at the end must leave the static log pointer null again.
 */
#include <gtest/gtest.h>

#include <string>

#include "comm/axisprofile/debug_trace.h"
#include "comm/datalayer/flatbufferjson.h"
#include "platform/logsvc/log_services.h"
#include "testing/build_path.h"

namespace comm::axisprofile {
// The path the diagnostics file was registered under.
struct DiaTestAccess {
  static const std::string& path(const Dia& dia) { return dia.m_path; }
};
}  // namespace comm::axisprofile

using namespace comm::axisprofile;

// Every (main, detailed) pair this library sends, with the stand-in log service.
TEST(DiagnosticsFile, EveryCodeSentHasItsTextAndDiagnosesReachTheService) {
  // The service is built on record and converter, so both are declared before it and destroyed
  // after it; dia, declared last, is destroyed before all three.
  platform::logsvc::Record record;
  comm::datalayer::FlatbufferJson converter;
  platform::logsvc::DiagnosisService service(record, converter);
  Dia dia;
  dia.setDiagnosisHandler(&service, testing_support::buildPath(AXPROF_BUNDLE_DIR));
  EXPECT_EQ(DiaTestAccess::path(dia), std::string(testing_support::buildPath(AXPROF_BUNDLE_DIR)) + "/resources/diagnostics/axprof_diagnostics_en-US.json");
  ASSERT_NE(Dia::getDiagnosisLog(), nullptr);
  // Main codes recur with different detailed codes, so a text is looked up by the pair, not by
  // either half.
  const std::pair<uint32_t, uint32_t> sent[] = {
      {0x090F0000, 0x0C580035}, {0x090F0001, 0x0C580097}, {0x090F0001, 0x0C580200}, {0x090F0001, 0x0C580704},
      {0x090F0002, 0x0C580101}, {0x090F0005, 0x0C580300}, {0x090F0009, 0x0C580102}, {0x090E0201, 0x0C580500},
      {0x090E0201, 0x0C580704},
      // the drive profiles and scaling
      {0x090A0201, 0x0C580600},
      {0x090E0200, 0x0C580000},
      {0x090E0200, 0x0C580035},
      {0x090E0201, 0x0C580000},
      {0x090E0201, 0x0C580600},
      {0x090F0000, 0x0C580001},
      {0x090F0000, 0x0C580102},
      {0x090F0000, 0x0C580402},
      {0x090F0000, 0x0C580403},
      {0x090F0001, 0x0C580005},
      {0x090F0001, 0x0C580090},
      {0x090F0001, 0x0C580091},
      {0x090F0001, 0x0C580707},
      {0x090F0002, 0x0C580098},
      {0x090F0006, 0x0C580350},
      {0x090F0006, 0x0C580351},
      {0x090F0006, 0x0C580352},
      {0x090F0007, 0x0C580400},
      {0x090F0007, 0x0C580401},
      {0x090F0007, 0x0C580404},
      {0x090F0008, 0x0C580033},
      {0x090F0008, 0x0C580034},
      {0x090F0009, 0x0C580302},
      {0x090F0010, 0x0C580302},
      {0x090F0010, 0x0C580600},
      // manager, boot, backup and restore, node answers
      {0x090F0001, 0x0C580065}, {0x090F0001, 0x0C580042}, {0x090F0001, 0x0C580043}, {0x090F0001, 0x0C580044},
      {0x090F0001, 0x0C580040}, {0x090A0200, 0x0C580006}, {0x090E0201, 0x0C580502}, {0x090A0201, 0x0C580702},
      {0x090F0003, 0x0C580000}, {0x090F0003, 0x0C580004}, {0x090F0003, 0x0C580006}, {0x090F0003, 0x0C580094},
      {0x080F0E00, 0x0C580040}, {0x080F0E00, 0x0C580041},
  };
  // EXPECT keeps the loop going after a miss, so one run reports each pair without a text, printed
  // in hex as in the table.
  for (const auto& [main, detailed] : sent) {
    std::string text;
    EXPECT_EQ(service.getDetailedDiagnosisText(main, detailed, text), 0) << std::hex << main << "/" << detailed;
    EXPECT_FALSE(text.empty());
  }
  EXPECT_EQ(APR_DIAGNOSIS(0x090F0009, 0x0C580102, "ax1", "device disabled"), APR_OK);
  const auto entries = record.entries();
  // The lookups above must leave no entry, so the macro call accounts for the single one. ASSERT
  // stops the test before entries[0] is read from an empty list.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].mainCode, 0x090F0009u);
  EXPECT_EQ(entries[0].detailedCode, 0x0C580102u);
  EXPECT_EQ(entries[0].origin, "kelvane-automation");
  EXPECT_EQ(entries[0].entity, "ax1");
  dia.removeDiagnosisHandler(&service);
  EXPECT_EQ(Dia::getDiagnosisLog(), nullptr);
}
