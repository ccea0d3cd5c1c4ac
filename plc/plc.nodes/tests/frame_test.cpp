// The component frame against the runtime stand-in: entry record,
// imports by name, exports, version, hooks and the central object.
#include <thread>

#include "plc/cmp/datalayer/cmp_datalayer.h"
#include "plc/cmp/datalayer/plc_nodes.h"
#include "plc_nodes_imports.h"
#include "test_support.h"

namespace plc::cmp::datalayer::test {
namespace {

using plcrt::Sim;
using namespace ::plc::cmp::datalayer::imports;

TEST_F(NodesTest, LoadedComponentIsEnteredImportsEverythingAndFollowsTheHooks) {
  startRuntime();
  bool found = false;
  for (const auto& c : Sim::components())
    if (c.name == "plc_nodes") {
      found = true;
      EXPECT_EQ(c.cmpId, CMPID_PLC_NODES);
      EXPECT_TRUE(c.initialised);
    }
  EXPECT_TRUE(found);
  EXPECT_TRUE(importsComplete());
  EXPECT_EQ(CmpGetVersion(), 0x03050E00u);
  // Every pointer of the table, including the PLC system library's
  // scheduler check under the name its component exports.
  EXPECT_NE(pfCmpCxSchedStateCheckSchedState.load(), nullptr);
  EXPECT_NE(pfAppDeleteApplications.load(), nullptr);
  EXPECT_NE(pfLogAdd.load(), nullptr);
  // The init hooks reached the component; the externals it registers are
  // those of the IEC client library, every one as an external: the blocks
  // and the two method-argument functions.
  bool init3 = false;
  for (const auto& h : Sim::hookRecord()) init3 = init3 || (h.component == "plc_nodes" && h.hook == CH_INIT3);
  EXPECT_TRUE(init3);
  for (const auto& api : Sim::apis())
    if (api.cmpId == CMPID_PLC_NODES) {
      EXPECT_EQ(api.flag, 1) << api.name;
      EXPECT_TRUE(api.name.rfind("dl_", 0) == 0 || api.name == "encodeinputstoflatbuffer" ||
                  api.name == "decodeflatbuffertooutputs")
          << api.name;
    }
}

TEST_F(NodesTest, MissingMandatoryImportFailsTheLoadAndKeepsEarlierPointers) {
  recorder().skip = "CmpCxSchedStateCheckSchedState";
  startRuntime(false);
  EXPECT_EQ(loadComponent(), ERR_NO_OBJECT);
  EXPECT_FALSE(importsComplete());
  EXPECT_NE(pfCMUtlCWToStr.load(), nullptr);  // resolved before the failure
  EXPECT_EQ(pfAsyncAdd3.load(), nullptr);     // after it: untouched
  // The object refuses instead of calling a missing function.
  uint32_t count = 0;
  EXPECT_EQ(CmpDataLayer::instance().getNumberOfApplications(count), ERR_NOTINITIALIZED);
  bool logged = false;
  for (const auto& entry : Sim::logRecord()) logged = logged || entry.text.find("ImportFunctions") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(NodesTest, ExportBeforeTheRuntimeServicesAnswersNotInitialised) {
  // Nothing entered the component in this process yet.
  EXPECT_EQ(ExportFunctions(), ERR_NOTINITIALIZED);
  EXPECT_EQ(ImportFunctions(), ERR_NOTINITIALIZED);
}

TEST_F(NodesTest, EveryHookAnswersZeroAndUnknownHooksAreTracedByNumber) {
  startRuntime();
  attachTrace();
  for (RTS_UI32 hook : {1u, 2u, 9u, 18u, 20u, 3000u, 1000u, 2200u}) EXPECT_EQ(HookFunction(hook, 0, 0), ERR_OK) << hook;
  EXPECT_TRUE(traced("HookFunction (9)"));
  EXPECT_TRUE(traced("HookFunction (3000)"));
  EXPECT_TRUE(traced("CH_EXIT_SYSTEM_TASKS"));
  // CH_INIT3 answers 0; the runtime events and the client manager are
  // wired in by the component's entry.
  EXPECT_EQ(HookFunction(CH_INIT3, 0, 0), ERR_OK);
  EXPECT_FALSE(traced("Runtime events not available"));
  EXPECT_FALSE(traced("Data-layer client manager not available"));
}

TEST_F(NodesTest, HookSeamsRunTheirWork) {
  startRuntime();
  static std::atomic<int> calls{0};
  calls = 0;
  CmpDataLayer::HookSeams seams;
  seams.registerEvents = [] { return static_cast<uint32_t>(++calls); };
  seams.clientManagerInit = [] { return static_cast<uint32_t>(++calls); };
  seams.clientManagerCommCycle = [] { return static_cast<uint32_t>(++calls); };
  CmpDataLayer::instance().setHookSeams(seams);
  HookFunction(CH_INIT3, 0, 0);
  EXPECT_EQ(calls.load(), 2);
  ASSERT_EQ(Sim::step(3), ERR_OK);
  EXPECT_GE(calls.load(), 5);
  CmpDataLayer::instance().setHookSeams({});
}

TEST(CmpDataLayerInstance, ConcurrentFirstCallsMakeOneObject) {
  std::vector<CmpDataLayer*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = &CmpDataLayer::instance(); });
  for (auto& t : threads) t.join();
  for (CmpDataLayer* p : seen) EXPECT_EQ(p, seen.front());
  uint32_t maximum = 0;
  EXPECT_EQ(seen.front()->getMaximumNumberOfApplications(maximum), ERR_OK);
  EXPECT_EQ(maximum, 10u);
}

TEST(PlcStatusDlResult, TableAndUnknownValues) {
  using namespace plc::system;
  const std::pair<int32_t, comm::datalayer::DlResult> cases[] = {
      {PLC_S_OK, DL_OK},
      {PLC_E_SUBSYSTEM, DL_SUBMODULE_FAILURE},
      {PLC_E_INVALID_ADDRESS, DL_INVALID_ADDRESS},
      {PLC_E_INVALID_ARGUMENTS, DL_INVALID_VALUE},
      {PLC_E_ALREADY_EXISTS, DL_ALREADY_EXISTS},
      {PLC_E_INVALID_OP_MODE, DL_INVALID_OPERATION_MODE},
      {PLC_E_TYPE_MISMATCH, DL_TYPE_MISMATCH},
      {PLC_E_LOCK_TIMEOUT, DL_TIMEOUT},
      {PLC_E_CREATE_INSTANCE, DL_CREATION_FAILED},
      {PLC_E_NOT_INITIALIZED, DL_NOT_INITIALIZED},
      {PLC_E_NAME_TOO_LONG, DL_FAILED},
      {15, DL_FAILED},
      {-1, DL_FAILED},
  };
  for (const auto& [status, expected] : cases)
    EXPECT_EQ(convertPlcStatusDlResult(static_cast<PlcStatus>(status)), expected) << status;
}

TEST(DateAndTimeOf, EpochAndALeapDay) {
  const DateAndTime epoch = toDateAndTime(0);
  EXPECT_EQ(epoch.year, 1970u);
  EXPECT_EQ(epoch.month, 1u);
  EXPECT_EQ(epoch.day, 1u);
  EXPECT_EQ(epoch.hour, 0u);
  EXPECT_EQ(epoch.dayOfWeek, 4u);
  EXPECT_EQ(epoch.dayOfYear, 1u);
  const DateAndTime leap = toDateAndTime(1709208000);  // 2024-02-29 12:00:00, a Thursday
  EXPECT_EQ(leap.year, 2024u);
  EXPECT_EQ(leap.month, 2u);
  EXPECT_EQ(leap.day, 29u);
  EXPECT_EQ(leap.hour, 12u);
  EXPECT_EQ(leap.dayOfWeek, 4u);
  EXPECT_EQ(leap.dayOfYear, 60u);
  EXPECT_EQ(toDateAndTime(1710028800).dayOfWeek, 7u);  // 2024-03-10, a Sunday
}

}  // namespace
}  // namespace plc::cmp::datalayer::test
