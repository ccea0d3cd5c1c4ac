#include <gtest/gtest.h>

#include <string>

#include "comm/axisprofile/debug_trace.h"
#include "comm/datalayer/flatbufferjson.h"
#include "platform/logsvc/log_services.h"

using namespace comm::axisprofile;

// Every (main, detailed) pair this library sends, with the stand-in log service.
TEST(DiagnosticsFile, EveryCodeSentHasItsTextAndDiagnosesReachTheService) {
  platform::logsvc::Record record;
  comm::datalayer::FlatbufferJson converter;
  platform::logsvc::DiagnosisService service(record, converter);
  Dia dia;
  dia.setDiagnosisHandler(&service, AXPROF_BUNDLE_DIR);
  EXPECT_EQ(dia.getPath(), std::string(AXPROF_BUNDLE_DIR) + "/resources/diagnostics/axprof_diagnostics_en-US.json");
  ASSERT_NE(Dia::getDiagnosisLog(), nullptr);
  const std::pair<uint32_t, uint32_t> sent[] = {
      {0x090F0000, 0x0C580035}, {0x090F0001, 0x0C580097}, {0x090F0001, 0x0C580200}, {0x090F0001, 0x0C580704},
      {0x090F0002, 0x0C580101}, {0x090F0005, 0x0C580300}, {0x090F0009, 0x0C580102}, {0x090E0201, 0x0C580500},
      {0x090E0201, 0x0C580704},
  };
  for (const auto& [main, detailed] : sent) {
    std::string text;
    EXPECT_EQ(service.getDetailedDiagnosisText(main, detailed, text), 0) << std::hex << main << "/" << detailed;
    EXPECT_FALSE(text.empty());
  }
  EXPECT_EQ(APR_DIAGNOSIS(0x090F0009, 0x0C580102, "ax1", "device disabled"), APR_OK);
  const auto entries = record.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].mainCode, 0x090F0009u);
  EXPECT_EQ(entries[0].detailedCode, 0x0C580102u);
  EXPECT_EQ(entries[0].origin, "kelvane-automation");
  EXPECT_EQ(entries[0].entity, "ax1");
  dia.removeDiagnosisHandler(&service);
  EXPECT_EQ(Dia::getDiagnosisLog(), nullptr);
}
