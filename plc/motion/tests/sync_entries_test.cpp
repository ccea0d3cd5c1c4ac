// The sync extension's own entries in the kernel's axis data table, called
// through the motion library: the signatures agree, and the extension's
// refusal for an axis it cannot reach comes back as the axis' last
// diagnosis with the record's text outputs ended.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../src/impl/motion/ml_functions.h"
#include "fake_kernel.h"
#include "motion/sync/calc_pipeline_helper.h"
#include "motion/sync/sync_sys_c_if.h"
#include "plc/cmp/motion/cmd_helper.h"

namespace plc::cmp::motion::test {
namespace {

// The real extension functions are put into the fake kernel's axis table and called through the
// ml_ functions with a record naming an axis that does not exist. The slots are untyped, so the
// compiler cannot compare the two signatures, and a completed call with the expected refusal
// stands in for that check. Each row gives just the offset of the error output; the diagnosis is
// read 8 bytes after it.
TEST(SyncEntriesTest, EveryReaderAndSettingReachesTheExtensionAndReportsItsRefusal) {
  FakeKernel kernel;
  kernel.install();
  MotionDataIfAxsT& axs = kernel.dataAxs;
  axs.getCamInActivePointTable = reinterpret_cast<void*>(&MOV_KERNEL_GetCamInActivePointTable);
  axs.getCamInState = reinterpret_cast<void*>(&MOV_KERNEL_GetCamInState);
  axs.getFlexProfileAccessState = reinterpret_cast<void*>(&MOV_KERNEL_GetFlexProfileAccessState);
  axs.getFlexProfileActiveProfileName = reinterpret_cast<void*>(&MOV_KERNEL_GetFlexProfileActiveProfileName);
  axs.getFlexProfileActiveSegment = reinterpret_cast<void*>(&MOV_KERNEL_GetFlexProfileActiveSegment);
  axs.getFlexProfileEventConditionControl = reinterpret_cast<void*>(&MOV_KERNEL_GetFlexProfileEventConditionControl);
  axs.getFlexProfileEventConditionStatus = reinterpret_cast<void*>(&MOV_KERNEL_GetFlexProfileEventConditionStatus);
  axs.getFlexProfileState = reinterpret_cast<void*>(&MOV_KERNEL_GetFlexProfileState);
  axs.setFlexProfileEventConditionControl = reinterpret_cast<void*>(&MOV_KERNEL_SetFlexProfileEventConditionControl);
  axs.axsFlexprofileConfig = reinterpret_cast<void*>(&MOV_KERNEL_AxsFlexprofileConfig);
  axs.axsFlexprofileValidate = reinterpret_cast<void*>(&MOV_KERNEL_AxsFlexprofileValidate);
  axs.axsRunCalculationPipeline = reinterpret_cast<void*>(&MOV_KERNEL_AxsRunCalculationPipeline);
  struct Case {
    const char* what;
    void (*fn)(void*);
    size_t error;
  };
  const Case cases[] = {
      {"cam-in point table", &ml_axsgetcaminactivepointtable, 16},
      {"cam-in state", &ml_axsgetcaminstate, 24},
      {"flex access state", &ml_axsgetflexprofileaccessstate, 48},
      {"flex profile name", &ml_axsgetflexprofileactiveprofilename, 16},
      {"flex segment", &ml_axsgetflexprofileactivesegment, 16},
      {"event condition control", &ml_axsgetflexprofileeventconditioncontrol, 16},
      {"event condition status", &ml_axsgetflexprofileeventconditionstatus, 16},
      {"flex state", &ml_axsgetflexprofilestate, 24},
      {"set event condition control", &ml_axssetflexprofileeventconditioncontrol, 24},
      {"flex configuration", &ml_axssetflexprofileconfiguration, 12952},
      {"calculation pipeline", &ml_axsruncalculationpipeline, 208},
  };
  for (const Case& c : cases) {
    // 2048 words are 16384 bytes, enough for the largest record, whose error output lies at 12952
    // and its diagnosis at 12960. Using 64-bit words also aligns the record to 8 bytes.
    std::vector<uint64_t> words(2048, 0);
    auto* rec = reinterpret_cast<uint8_t*>(words.data());
    std::strcpy(reinterpret_cast<char*>(rec), "Nobody");
    // Serves the functions that take a second name at 16. Where the error output lies at 16
    // instead, the letter P stands there first, so the expected 1 must have been written by the
    // call.
    std::strcpy(reinterpret_cast<char*>(rec + 16), "Prof");
    alignas(8) uint8_t call[16] = {};
    std::memcpy(call, &rec, 8);
    // Differs from 0 and 1, so the result checked below has to come from the function.
    call[8] = 0xEE;
    c.fn(call);
    EXPECT_EQ(call[8], 0) << c.what;
    EXPECT_EQ(rec[c.error], 1) << c.what;
    uint64_t diag = 0;
    std::memcpy(&diag, rec + c.error + 8, 8);
    // The fallback code for an axis without a diagnosis. A slot that was not found would give the
    // null pointer code instead, so this value also shows that the extension was reached.
    EXPECT_EQ(diag, DIAG_NO_DIAG_AXIS) << c.what << " " << std::hex << diag;
  }
}

}  // namespace
}  // namespace plc::cmp::motion::test
