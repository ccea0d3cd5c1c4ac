// Runtime settings provider: the three groups, their files in the active
// configuration through the persistence service, and refused values.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "comm/datalayer/persistence_helper.h"
#include "async_timeout_settings_generated.h"
#include "persistence_param_generated.h"
#include "plc/cmp/datalayer/cmp_datalayer.h"
#include "plc/cmp/datalayer/runtime_settings_provider.h"
#include "symbol_settings_generated.h"
#include "sys_cpu_multicore_generated.h"
#include "test_support.h"
#include "testing/build_path.h"

namespace plc::cmp::datalayer::test {
namespace {

using comm::datalayer::DlResult;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;

// The multicore table as a reader of its node gets it.
fbs::SysCpuMultiCoreT multicoreOf(RuntimeSettingsProvider& provider) {
  // The table starts with null task groups and an empty core list. If the answer holds no
  // FlatBuffers value it is returned like that, which is why callers check a group for null before
  // they use it.
  fbs::SysCpuMultiCoreT table;
  // The callback writes into a local by reference, so this works only because the provider answers
  // before the call returns.
  provider.onReadSysCpuMulticore("", nullptr, [&table](DlResult result, const Variant* value) {
    EXPECT_EQ(result, comm::datalayer::DL_OK);
    if (value != nullptr && value->getType() == VariantType::FLATBUFFERS)
      flatbuffers::GetRoot<fbs::SysCpuMultiCore>(value->getData())->UnPackTo(&table);
  });
  return table;
}

// The one provider of the process reads its schemas from the bundle when it
// is made: the bundle's folder is set before the first call.
RuntimeSettingsProvider& providerOfTheBundle() {
  BundleRootAccess::set(testing_support::buildPath(PLC_NODES_BUNDLE_ROOT));
  return RuntimeSettingsProvider::instance();
}

struct Answer {
  // Starting from DL_FAILED, an answer that never arrives fails a comparison with DL_OK instead of
  // passing unnoticed.
  DlResult result = comm::datalayer::DL_FAILED;
  Variant value;
  bool called = false;
};

// The callback keeps a reference to the answer, which must therefore outlive it. Tests read the
// answer directly after the call, so they too count on being answered within it.
RuntimeSettingsProvider::ResponseCallback into(Answer& answer) {
  return [&answer](DlResult result, const Variant* value) {
    answer.called = true;
    answer.result = result;
    // A null value leaves the earlier one in place. When an Answer is used for several calls, a
    // refused call can still show the value of the call before.
    if (value != nullptr) answer.value = *value;
  };
}

// The build function gets the empty builder by reference and must call Finish on it, because the
// buffer pointer and size may only be asked for once the buffer is finished. The builder ends with
// this function, while the Variant goes on to the caller.
template <typename Build>
Variant table(Build build) {
  flatbuffers::FlatBufferBuilder builder;
  build(builder);
  Variant v;
  v.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return v;
}

class SettingsTest : public NodesTest {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    startRuntime();
    startDatalayer();
    // The persistence helper belongs to the system, so its interface can be handed over only after
    // the runtime and the data layer have been started. The loads below look for their files
    // through it.
    CmpDataLayer::instance().m_persistence.store(system->persistenceHelper()->getCInterface());
    // Tests join this folder with the provider's file names to check, overwrite or miss a stored
    // file on disk.
    system->persistenceHelper()->getRootPath(root);
    // The provider was made before this test's runtime and persistence:
    // each group is read again from its source.
    settings.loadCpuMulticoreConfig();
    settings.loadSymbolSetting();
    settings.loadAsyncTimeoutSettingsConfig();
  }
  void TearDown() override {
    // The provider is one for the process: its symbol settings in memory go
    // back to those of a configuration without a file (a write and a read
    // are the only way in).
    if (system) {
      // A test may have set the interface to null. Without putting it back, the write below would
      // be answered with DL_RESOURCE_UNAVAILABLE and the next test would start with this test's
      // symbol settings.
      CmpDataLayer::instance().m_persistence.store(system->persistenceHelper()->getCInterface());
      Answer written;
      const Variant defaults = symbolSettings(0, 0);
      settings.onWriteSymbolSettings("", &defaults, into(written));
      Answer read;
      // The write changes the stored file but not the values in memory. It is this read that loads
      // 0, 0 into the provider.
      settings.onReadSymbolSettings("", nullptr, into(read));
      EXPECT_EQ(read.result, comm::datalayer::DL_OK);
    }
    // The provider and CmpDataLayer outlive the test, the helper may not. The pointer is cleared
    // before the base class takes the system down.
    CmpDataLayer::instance().m_persistence.store(nullptr);
    NodesTest::TearDown();
  }
  // The first number governs the enum representation, the second the array display name. The tests
  // show (0, 0) giving FLATBUFFERS and true, (1, 2) giving UNKNOWN and true, and (3, 1) giving
  // UNKNOWN and false.
  Variant symbolSettings(int32_t e, int32_t a) {
    return table([&](auto& b) { b.Finish(fbs::CreateSymbolSettings(b, e, a)); });
  }
  // This initializer runs when the fixture is constructed, thus before SetUp. The first fixture
  // makes the provider while no runtime is there yet, hence the explicit loads in SetUp.
  RuntimeSettingsProvider& settings = providerOfTheBundle();
  std::string root;
};

TEST_F(SettingsTest, DefaultsWithoutFiles) {
  attachTrace();
  EXPECT_EQ(settings.getSymbolSettingsEnumRepresentation(), VariantType::FLATBUFFERS);
  EXPECT_TRUE(settings.getArrayDisplayNameSetting());
  // SetUp loaded the time-out before the trace was attached. This get looks for the file again and
  // so brings the messages checked below.
  EXPECT_EQ(settings.getAsyncTimeoutSettings(), 30000u);
  // The missing time-out file: a message naming it, and the default taken
  // as an error.
  traceService->flush();
  // Text and code are kept as a pair, so that a right text with a wrong code is not found.
  std::vector<std::pair<std::string, uint32_t>> traces;
  for (const auto& e : record.entries()) traces.emplace_back(e.text, e.mainCode);
  const std::pair<std::string, uint32_t> expected[] = {
      {"File to async timeout settings not found: " + settings.m_timeoutFile + "...", 0x0A0A0FF0u},
      {"Load defined default value", 0x0A0F0FF0u}};
  for (const auto& e : expected)
    EXPECT_NE(std::find(traces.begin(), traces.end(), e), traces.end()) << e.first;
  // The runtime has no multicore settings: the default task groups.
  const fbs::SysCpuMultiCoreT mc = multicoreOf(settings);
  ASSERT_NE(mc.taskgroup2, nullptr);
  EXPECT_EQ(mc.taskgroup2->name, "IEC-Tasks");
  EXPECT_EQ(mc.taskgroup2->option, 514);
  EXPECT_EQ(mc.ieccoreset, (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST_F(SettingsTest, SymbolSettingsAreWrittenAndTakeEffectAfterTheNextRead) {
  Answer written;
  const Variant value = symbolSettings(1, 2);
  settings.onWriteSymbolSettings("", &value, into(written));
  ASSERT_EQ(written.result, comm::datalayer::DL_OK);
  // The answer to an accepted write carries the written value back.
  EXPECT_EQ(written.value, value);
  EXPECT_TRUE(std::filesystem::exists(root + "/" + settings.m_symbolSettingsFile)) << root;
  // The file is there, but the getter still gives the old representation: a write alone does not
  // touch memory.
  EXPECT_EQ(settings.getSymbolSettingsEnumRepresentation(), VariantType::FLATBUFFERS);
  Answer read;
  settings.onReadSymbolSettings("", nullptr, into(read));
  ASSERT_EQ(read.result, comm::datalayer::DL_OK);
  EXPECT_EQ(settings.getSymbolSettingsEnumRepresentation(), VariantType::UNKNOWN);
  EXPECT_TRUE(settings.getArrayDisplayNameSetting());
}

TEST_F(SettingsTest, ValuesThatDoNotVerifyAreRefusedAndNothingIsStored) {
  attachTrace();
  Variant garbage;
  // A FlatBuffers buffer begins with the little-endian offset of its root table. FF FF 00 00 is
  // 65535, far behind the end of these 12 bytes, so verification fails at the first step.
  const uint8_t bytes[] = {0xFF, 0xFF, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  garbage.setFlatbuffers(bytes, sizeof bytes);
  Variant scalar;
  scalar.setValue(int32_t{1});
  // The three refusals differ in kind: no value at all, the right type with broken content, and a
  // well-formed value of another type.
  for (const Variant* bad : std::vector<const Variant*>{nullptr, &garbage, &scalar}) {
    Answer a;
    settings.onWriteSymbolSettings("", bad, into(a));
    EXPECT_EQ(a.result, comm::datalayer::DL_INVALID_VALUE);
    Answer b;
    settings.onWriteAsyncTimeoutSettings("", bad, into(b));
    EXPECT_EQ(b.result, comm::datalayer::DL_INVALID_VALUE);
    // The symbol settings and the time-out answer by their code alone.
    EXPECT_FALSE(traced("Settings tried to write invalid value"));
    Answer c;
    settings.onWriteSysCpuMulticore("", bad, into(c));
    EXPECT_EQ(c.result, comm::datalayer::DL_INVALID_VALUE);
    EXPECT_TRUE(traced("Settings tried to write invalid value"));
    // The multicore write has just left its message. Unless the record is emptied, the
    // EXPECT_FALSE on the same text would fail in the next round.
    record.clear();
  }
  // All writes of this test were refused, so neither file may have been created.
  EXPECT_FALSE(std::filesystem::exists(root + "/" + settings.m_symbolSettingsFile));
  EXPECT_FALSE(std::filesystem::exists(root + "/" + settings.m_timeoutFile));
}

TEST_F(SettingsTest, CorruptStoredFilesAreRefusedAndTheValuesInMemoryStay) {
  Answer a;
  // Both numbers lead away from the defaults, to UNKNOWN and false. A fall back to the defaults
  // after the corrupt load would therefore show in both getters.
  const Variant value = symbolSettings(3, 1);
  settings.onWriteSymbolSettings("", &value, into(a));
  ASSERT_EQ(a.result, comm::datalayer::DL_OK);
  settings.loadSymbolSetting();
  ASSERT_EQ(settings.getSymbolSettingsEnumRepresentation(), VariantType::UNKNOWN);
  ASSERT_FALSE(settings.getArrayDisplayNameSetting());
  // The stream is a temporary and closes at the end of this statement, so the text is on disk
  // before the next load reads it.
  std::ofstream(root + "/" + settings.m_symbolSettingsFile, std::ios::trunc) << "{ this is no settings file";
  settings.loadSymbolSetting();
  EXPECT_EQ(settings.getSymbolSettingsEnumRepresentation(), VariantType::UNKNOWN);
  EXPECT_FALSE(settings.getArrayDisplayNameSetting());
}

TEST_F(SettingsTest, TimeoutIsReloadedAtEveryGet) {
  Answer a;
  const Variant value = table([](auto& b) { b.Finish(fbs::CreateAsyncTimeoutSettings(b, int64_t{60000})); });
  settings.onWriteAsyncTimeoutSettings("", &value, into(a));
  ASSERT_EQ(a.result, comm::datalayer::DL_OK);
  EXPECT_EQ(a.value, value);
  EXPECT_EQ(settings.getAsyncTimeoutSettings(), 60000u);
  // An empty table stored: the time-out is 0.
  const Variant empty = table([](auto& b) { b.Finish(fbs::CreateAsyncTimeoutSettings(b, int64_t{0})); });
  settings.onWriteAsyncTimeoutSettings("", &empty, into(a));
  // A stored 0 is a value of its own and must not be mistaken for a missing file, which would give
  // 30000.
  EXPECT_EQ(settings.getAsyncTimeoutSettings(), 0u);
  // A negative time-out would come back as an endless wait: refused, and
  // the stored one stays.
  const Variant negative = table([](auto& b) { b.Finish(fbs::CreateAsyncTimeoutSettings(b, int64_t{-1})); });
  Answer refused;
  settings.onWriteAsyncTimeoutSettings("", &negative, into(refused));
  EXPECT_EQ(refused.result, comm::datalayer::DL_INVALID_VALUE);
  // The stored time-out is 0 at this point. A value that differs from both 0 and the default goes
  // in first, so that the get below proves the refused write left the file alone.
  settings.onWriteAsyncTimeoutSettings("", &value, into(a));
  ASSERT_EQ(a.result, comm::datalayer::DL_OK);
  settings.onWriteAsyncTimeoutSettings("", &negative, into(refused));
  EXPECT_EQ(settings.getAsyncTimeoutSettings(), 60000u);
}

TEST_F(SettingsTest, ANegativeTimeoutInTheStoredFileIsNotTakenAndTheTimeoutStays) {
  Answer a;
  const Variant value = table([](auto& b) { b.Finish(fbs::CreateAsyncTimeoutSettings(b, int64_t{60000})); });
  settings.onWriteAsyncTimeoutSettings("", &value, into(a));
  ASSERT_EQ(a.result, comm::datalayer::DL_OK);
  ASSERT_EQ(settings.getAsyncTimeoutSettings(), 60000u);
  // A file written by hand: taken as it stands, -1 would be an endless wait.
  const std::string file = root + "/" + settings.m_timeoutFile;
  {
    // The file must hold the number as plain text, otherwise the hand-written JSON below would
    // prove nothing about the stored form. The block closes the file before it is overwritten.
    std::ifstream in(file);
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_NE(stored.find("60000"), std::string::npos) << stored;
  }
  // The same form by hand is taken.
  std::ofstream(file, std::ios::trunc) << "{\"timeout\": 45000}";
  ASSERT_EQ(settings.getAsyncTimeoutSettings(), 45000u);
  std::ofstream(file, std::ios::trunc) << "{\"timeout\": -1}";
  // 45000 is neither the default 30000 nor the 60000 written first, so it can only be the last
  // value that was taken from the file.
  EXPECT_EQ(settings.getAsyncTimeoutSettings(), 45000u);
  Answer read;
  // The node must agree with the getter: a reader also gets the 45000 in memory, not the -1 that
  // is still in the file.
  settings.onReadAsyncTimeoutSettings("", nullptr, into(read));
  ASSERT_EQ(read.result, comm::datalayer::DL_OK);
  EXPECT_EQ(flatbuffers::GetRoot<fbs::AsyncTimeoutSettings>(read.value.getData())->timeout(), 45000);
}

TEST_F(SettingsTest, WithoutThePersistenceServiceWritesAreUnavailableAndReadsGiveMemory) {
  CmpDataLayer::instance().m_persistence.store(nullptr);
  Answer a;
  const Variant value = symbolSettings(1, 1);
  settings.onWriteSymbolSettings("", &value, into(a));
  EXPECT_EQ(a.result, comm::datalayer::DL_RESOURCE_UNAVAILABLE);
  Answer read;
  settings.onReadSymbolSettings("", nullptr, into(read));
  EXPECT_EQ(read.result, comm::datalayer::DL_OK);
  // The refused write asked for 1, which would have given UNKNOWN after the read. FLATBUFFERS
  // shows that nothing of it was kept.
  EXPECT_EQ(settings.getSymbolSettingsEnumRepresentation(), VariantType::FLATBUFFERS);
  EXPECT_EQ(settings.saveSysCpuMulticoreConfig(), comm::datalayer::DL_RESOURCE_UNAVAILABLE);
}

// Without the service the time-out file is missing: the default again,
// whatever was read before.
TEST_F(SettingsTest, WithoutThePersistenceServiceTheTimeoutIsTheDefault) {
  Answer a;
  const Variant value = table([](auto& b) { b.Finish(fbs::CreateAsyncTimeoutSettings(b, int64_t{60000})); });
  settings.onWriteAsyncTimeoutSettings("", &value, into(a));
  // This get brings 60000 into memory. Only then does the default further down show that the
  // remembered value is dropped, unlike with a negative number in the file, where it stays.
  ASSERT_EQ(settings.getAsyncTimeoutSettings(), 60000u);
  CmpDataLayer::instance().m_persistence.store(nullptr);
  EXPECT_EQ(settings.getAsyncTimeoutSettings(), 30000u);
  Answer read;
  settings.onReadAsyncTimeoutSettings("", nullptr, into(read));
  ASSERT_EQ(read.result, comm::datalayer::DL_OK);
  const auto* table = flatbuffers::GetRoot<fbs::AsyncTimeoutSettings>(read.value.getData());
  EXPECT_EQ(table->timeout(), 30000);
}

// The runtime's own settings are the source of the table: all fifteen
// task-group values are taken, or the default groups as a whole.
TEST_F(SettingsTest, MulticoreTableIsReadFromTheRuntimeSettings) {
  auto& cmp = CmpDataLayer::instance();
  const char* component = "syscpumulticore";
  // Builds the names of the runtime settings: key(4, "coreset") gives "taskgroup.4.coreset". The
  // string is a temporary, so its c_str() may be used only within the call it is passed to.
  auto key = [](int n, const char* word) { return "taskgroup." + std::to_string(n) + "." + word; };
  const char* names[] = {"Sys", "Iec", "Com", "Vis", "Async"};
  for (int n = 1; n <= 5; ++n) {
    ASSERT_EQ(cmp.setPlcSettgStringValue(component, key(n, "name").c_str(), names[n - 1]), ERR_OK);
    // Group 1 is put on core 3 because its default is core 2: the core alone then tells whether
    // the settings or the defaults were taken.
    ASSERT_EQ(cmp.setPlcSettgStringValue(component, key(n, "coreset").c_str(), n == 1 ? "{3}" : "{1}"), ERR_OK);
    // Group 3 gets no option, which leaves 14 of the 15 values. The first row of the cases needs
    // this gap.
    if (n != 3) {
      // The options become 11, 12, 14 and 15, so group 1 reads 11 instead of its default 2.
      ASSERT_EQ(cmp.setPlcSettgIntValue(component, key(n, "option").c_str(), 10 + n), ERR_OK);
    }
  }
  struct Case {
    const char* what;
    const char* option3;  // written before the row, when given
    const char* cores;    // "ieccoreset"
    const char* name1;
    int32_t option1;
    int32_t core1;
    std::vector<int32_t> list;
  };
  // The rows build on each other and must keep their order. The option of group 3 written in the
  // second row stays for the later ones, while the first needs it missing and then gets the
  // default core list too, although "0,1" is set. In the third row "x10" gives cores 1 and 0, one
  // per digit.
  const Case cases[] = {
      {"without the option of group 3", nullptr, "0,1", "System", 2, 2, {0, 1, 2, 3}},
      {"every value read", "7", "0,1", "Sys", 11, 3, {0, 1}},
      {"every digit from the first on", nullptr, "x10", "Sys", 11, 3, {1, 0}},
      {"a text without a digit", nullptr, "{}", "Sys", 11, 3, {}},
  };
  for (const Case& c : cases) {
    if (c.option3 != nullptr) {
      ASSERT_EQ(cmp.setPlcSettgIntValue(component, key(3, "option").c_str(), std::atoi(c.option3)), ERR_OK);
    }
    ASSERT_EQ(cmp.setPlcSettgStringValue(component, "ieccoreset", c.cores), ERR_OK);
    // Changing a runtime setting does not change the table in memory, so it has to be loaded again
    // for each row.
    settings.loadCpuMulticoreConfig();
    const fbs::SysCpuMultiCoreT table = multicoreOf(settings);
    ASSERT_TRUE(table.taskgroup1 && table.taskgroup2 && table.taskgroup3 && table.taskgroup4 && table.taskgroup5) << c.what;
    EXPECT_EQ(table.taskgroup1->name, c.name1) << c.what;
    EXPECT_EQ(table.taskgroup1->option, c.option1) << c.what;
    EXPECT_EQ(table.taskgroup1->coreset, c.core1) << c.what;
    EXPECT_EQ(table.ieccoreset, c.list) << c.what;
  }
  // Writing the cores the table holds writes no runtime setting; a core
  // beyond the list is refused for its group, and the write is answered.
  ASSERT_EQ(cmp.setPlcSettgStringValue(component, "ieccoreset", "0,1,2,3"), ERR_OK);
  settings.loadCpuMulticoreConfig();
  // The setting is changed behind the table's back, without a load: the setting now says 0, the
  // table still 3. This difference makes an unneeded write visible.
  ASSERT_EQ(cmp.setPlcSettgStringValue(component, key(1, "coreset").c_str(), "{0}"), ERR_OK);
  fbs::SysCpuMultiCoreT wanted = multicoreOf(settings);  // group 1 still on core 3 in the table
  // The table holds cores 0 to 3, so 4 is the first one beyond the list.
  wanted.taskgroup4->coreset = 4;
  Answer a;
  const Variant value = table([&](auto& b) { b.Finish(fbs::SysCpuMultiCore::Pack(b, &wanted)); });
  settings.onWriteSysCpuMulticore("", &value, into(a));
  EXPECT_EQ(a.result, comm::datalayer::DL_OK);
  std::string text;
  ASSERT_EQ(cmp.getPlcSettgStringValue(component, key(1, "coreset").c_str(), text), ERR_OK);
  // Had group 1 been written although its core equals the one in the table, the text would now be
  // "{3}".
  EXPECT_EQ(text, "{0}");
  ASSERT_EQ(cmp.getPlcSettgStringValue(component, key(4, "coreset").c_str(), text), ERR_OK);
  EXPECT_EQ(text, "{1}");
  // The refused group keeps core 1 in the table as in the setting, even though the write as a
  // whole was answered with DL_OK.
  EXPECT_EQ(multicoreOf(settings).taskgroup4->coreset, 1);
}

TEST_F(SettingsTest, MulticoreWritesMoveCoresAndAStoredConfigurationIsRestored) {
  auto request = [](fbs::SysCpuMultiCoreT& t) {
    return table([&](auto& b) { b.Finish(fbs::SysCpuMultiCore::Pack(b, &t)); });
  };
  // Groups 4 and 5 stay null in this request. The write must cope with that, and a result line is
  // still expected for them.
  fbs::SysCpuMultiCoreT wanted;
  wanted.taskgroup1 = std::make_unique<fbs::TaskGroupT>();
  wanted.taskgroup1->coreset = 3;
  wanted.taskgroup2 = std::make_unique<fbs::TaskGroupT>();
  wanted.taskgroup2->coreset = 1;  // group 2 is never taken over
  wanted.taskgroup3 = std::make_unique<fbs::TaskGroupT>();
  wanted.taskgroup3->coreset = 9;  // no such core
  attachTrace();
  Answer a;
  const Variant value = request(wanted);
  settings.onWriteSysCpuMulticore("", &value, into(a));
  ASSERT_EQ(a.result, comm::datalayer::DL_OK);
  // One result line per group that a write may move, group 2 not among them.
  for (const char* line : {"Taskgroup1 result: ", "Taskgroup3 result: ", "Taskgroup4 result: ", "Taskgroup5 result: "})
    EXPECT_TRUE(traced(line)) << line;
  EXPECT_FALSE(traced("Taskgroup2 result"));
  EXPECT_TRUE(traced("Core not available. Last core: 4, tried to assign to core: 9"));
  std::string text;
  ASSERT_EQ(CmpDataLayer::instance().getPlcSettgStringValue("syscpumulticore", "taskgroup.1.coreset", text), ERR_OK);
  EXPECT_EQ(text, "{3}");
  fbs::SysCpuMultiCoreT now = multicoreOf(settings);
  ASSERT_TRUE(now.taskgroup1 && now.taskgroup2 && now.taskgroup3);
  EXPECT_EQ(now.taskgroup1->coreset, 3);
  // Groups 2 and 3 asked for cores 1 and 9. Both stay on 2, the one because its group is not
  // moved, the other because the core does not exist.
  EXPECT_EQ(now.taskgroup2->coreset, 2);
  EXPECT_EQ(now.taskgroup3->coreset, 2);
  EXPECT_TRUE(std::filesystem::exists(root + "/" + settings.m_multicoreFile));

  // A stored configuration with other groups replaces them.
  const std::string stored = base + "/shared/stored";
  std::filesystem::create_directories(stored);
  const Variant param = table([&](auto& b) {
    b.Finish(comm::datalayer::CreatePersistenceParam(b, b.CreateString(stored), b.CreateString("1"), b.CreateString("load")));
  });
  // This table has no group 1, 2, 3 or 5. If the restore merged instead of replacing, the old
  // group 1 would still be there afterwards.
  fbs::SysCpuMultiCoreT other;
  other.taskgroup4 = std::make_unique<fbs::TaskGroupT>();
  other.taskgroup4->name = "Visualization";
  other.taskgroup4->coreset = 1;
  other.ieccoreset = {0, 1};
  Variant schema;
  schema.setFlatbuffers(readFile(std::string(testing_support::buildPath(PLC_NODES_BUNDLE_ROOT)) + "/bfbs/plc/cmp/datalayer/sys_cpu_multicore.bfbs").data(),
                        readFile(std::string(testing_support::buildPath(PLC_NODES_BUNDLE_ROOT)) + "/bfbs/plc/cmp/datalayer/sys_cpu_multicore.bfbs").size());
  // The file is written through the helper directly, past the provider, so its table changes only
  // with the restore that follows.
  ASSERT_EQ(system->persistenceHelper()->save2(param, request(other), schema, "types/plc/sys-cpu-multicore",
                                               settings.m_multicoreFile),
            comm::datalayer::DL_OK);
  ASSERT_EQ(settings.loadAndSaveSysCpuMulticoreConfigFromJson(param), comm::datalayer::DL_OK);
  now = multicoreOf(settings);
  ASSERT_NE(now.taskgroup4, nullptr);
  EXPECT_EQ(now.taskgroup4->coreset, 1);
  EXPECT_EQ(now.taskgroup1, nullptr);
  EXPECT_EQ(now.ieccoreset, (std::vector<int32_t>{0, 1}));

  // A corrupt stored file keeps what is in memory.
  std::string absolute;
  // The path is resolved with the same param that the restore uses, so the file made corrupt is
  // the one it will read.
  ASSERT_EQ(system->persistenceHelper()->getAbsolutePath(param, settings.m_multicoreFile, absolute), comm::datalayer::DL_OK);
  std::ofstream(absolute, std::ios::trunc) << "garbage";
  EXPECT_EQ(settings.loadAndSaveSysCpuMulticoreConfigFromJson(param), comm::datalayer::DL_OK);
  // The list {0, 1} came from the earlier restore. The runtime's default would be {0, 1, 2, 3}, so
  // a fall back to it would be noticed.
  EXPECT_EQ(multicoreOf(settings).ieccoreset, (std::vector<int32_t>{0, 1}));
}

// Restores come from the persistence's request thread while the provider's
// thread answers reads: every read sees one whole table, never a mix.
TEST_F(SettingsTest, ReadsWhileRestoresReplaceTheTableSeeWholeTables) {
  const std::string stored = base + "/shared/stored";
  const std::string empty = base + "/shared/empty";
  std::filesystem::create_directories(stored);
  std::filesystem::create_directories(empty);
  auto param = [](const std::string& dir) {
    return table([&](auto& b) {
      b.Finish(comm::datalayer::CreatePersistenceParam(b, b.CreateString(dir), b.CreateString("1"), b.CreateString("load")));
    });
  };
  const Variant withFile = param(stored);
  // This folder gets no file. A restore from it brings back the runtime's default table with four
  // cores, whereas the other folder gives two.
  const Variant withoutFile = param(empty);
  fbs::SysCpuMultiCoreT other;
  other.taskgroup4 = std::make_unique<fbs::TaskGroupT>();
  other.taskgroup4->name = "Visualization";
  other.ieccoreset = {0, 1};
  const std::string bfbs = readFile(std::string(testing_support::buildPath(PLC_NODES_BUNDLE_ROOT)) +
                                    "/bfbs/plc/cmp/datalayer/sys_cpu_multicore.bfbs");
  Variant schema;
  schema.setFlatbuffers(bfbs.data(), bfbs.size());
  ASSERT_EQ(system->persistenceHelper()->save2(withFile, table([&](auto& b) { b.Finish(fbs::SysCpuMultiCore::Pack(b, &other)); }),
                                               schema, "types/plc/sys-cpu-multicore", settings.m_multicoreFile),
            comm::datalayer::DL_OK);
  // Written by the restoring thread and read by this one, hence atomic.
  std::atomic<bool> done{false};
  std::thread restorer([&] {
    // Each round swaps the table twice, from four cores to two and back, which makes 200
    // replacements for the reads to meet.
    for (int i = 0; i < 100; ++i) {
      settings.loadAndSaveSysCpuMulticoreConfigFromJson(withFile);
      settings.loadAndSaveSysCpuMulticoreConfigFromJson(withoutFile);
    }
    done = true;
  });
  // Failures are counted and checked after the join. A fatal assertion inside the loop would leave
  // the function with the thread still joinable, and its destructor would end the process.
  int bad = 0;
  while (!done) {
    // A fresh answer per round: a read that is not answered stays at DL_FAILED and counts as bad
    // instead of repeating the last good result.
    Answer a;
    settings.onReadSysCpuMulticore("", nullptr, into(a));
    // The pointer looks into the buffer of this round's answer and must not be used beyond it.
    const auto* t = a.value.getType() == VariantType::FLATBUFFERS
                        ? flatbuffers::GetRoot<fbs::SysCpuMultiCore>(a.value.getData())
                        : nullptr;
    // A missing table or core list counts as 0 cores and so as a bad read, because the two valid
    // tables have 2 and 4.
    const size_t cores = t != nullptr && t->ieccoreset() != nullptr ? t->ieccoreset()->size() : 0;
    if (a.result != comm::datalayer::DL_OK || (cores != 2 && cores != 4)) ++bad;
  }
  // The thread uses the Variants and the flag of this function by reference, so it must have ended
  // before they do.
  restorer.join();
  EXPECT_EQ(bad, 0);
}

}  // namespace
}  // namespace plc::cmp::datalayer::test
