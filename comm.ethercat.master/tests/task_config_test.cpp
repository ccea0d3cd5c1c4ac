// The task default configuration of an instance and its file.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cem_results.h"
#include "cem_test_support.h"
#include "ethercat_master/ethercat_master.h"
#include "comm/datalayer/persistence_helper.h"
#include "features/master_config/task_config/task_config_inst.h"
#include "testing/build_path.h"
#include "testing/persistence_folder.h"

namespace cem_test {
namespace {

// Persistence that keeps the value's bytes as they are.
DLR_RESULT saveRaw(PST_HANDLE, const comm::datalayer::Variant* value, const comm::datalayer::Variant* schema,
                   const std::string* typeName, const std::string* path) {
  // Refuses before anything reaches the disk when the schema is absent or empty, or the type name
  // is another one, so a missing file in a test can also mean a refused save. The type name is
  // dereferenced without a null check.
  if (schema == nullptr || schema->getSize() == 0 || *typeName != "task_default_config") return DL_FAILED;
  // The explicit size matters: the value is binary and may hold zero bytes, where a plain C string
  // would end early.
  writeText(*path, std::string(static_cast<const char*>(value->getData()), value->getSize()));
  return DL_OK;
}
// Answers DL_OK whatever the file holds and ignores the schema, so rejecting unusable bytes is
// left to the code under test.
DLR_RESULT loadRaw(PST_HANDLE, const std::string* path, comm::datalayer::Variant* value, comm::datalayer::Variant*) {
  const std::string bytes = readText(*path);
  value->setFlatbuffers(bytes.data(), bytes.size());
  return DL_OK;
}

// Runs the manager on a persistence table whose save and load of data types are replaced by the
// raw versions above. The files therefore hold the value's bytes, although their name ends in
// .json.
class CemTaskConfig : public MasterFixture {
 protected:
  void SetUp() override {
    MasterFixture::SetUp();
    fs::create_directories(m_dir.path() / "bundle" / "bfbs");
    fs::copy_file(testing_support::buildPath(CEM_TASK_BFBS), m_dir.path() / "bundle" / "bfbs" / "task_default_config.bfbs");
    // A copy by value, so replacing two entries leaves the base fixture's table untouched and the
    // remaining entries keep working. It is a member because its address is handed out below and
    // has to stay valid after SetUp returns.
    m_table = *m_persistence->table();
    m_table.PST_saveDataType = &saveRaw;
    m_table.PST_loadDataType = &loadRaw;
    provideServices(true);
    u32CEM_SetPersistenceHelper(&m_table);
    ASSERT_EQ(u32CEM_Init(), CEM_S_OK);
    ASSERT_EQ(u32CEM_Start(), CEM_S_OK);
  }
  // Uses find, as operator[] would insert a null entry into the manager's live map for an unknown
  // name. Callers have to check for nullptr.
  EthercatMaster* instance(const std::string& name) {
    auto& map = CemManagerAccess::data(poCEM_EthercatManager.load())->m_instances;
    auto it = map.find(name);
    return it == map.end() ? nullptr : it->second;
  }
  fs::path taskFile(const std::string& name) { return bundleConfig() / name / "tasks" / "default_config.json"; }
  PersistenceHelperItf m_table;
};

TEST_F(CemTaskConfig, TheDefaultDependsOnTheNameAndIsNeverWritten) {
  rCEM_TASK_DEFAULT_CONFIG c;
  // Called without an instance: the name alone decides the last entry of each list, so "ecm" gives
  // "fieldbuses-ethercat-master-instances-ecm-exit".
  ASSERT_EQ(TaskConfigInst::u32GetInitialTaskDefaultConfig("ecm", &c), CEM_S_OK);
  EXPECT_EQ(c.before, (std::vector<std::string>{"fieldbuses-exit", "fieldbuses-ethercat-master-exit",
                                                "fieldbuses-ethercat-master-instances-ecm-exit"}));
  EXPECT_EQ(c.after, (std::vector<std::string>{"fieldbuses-entry", "fieldbuses-ethercat-master-entry",
                                               "fieldbuses-ethercat-master-instances-ecm-entry"}));
  rCEM_LINK_LAYER_CONFIG_INFO link{};
  // The zeroed struct and the size less one together keep the port name terminated.
  std::strncpy(link.acPort, "lnkdwn", sizeof link.acPort - 1);
  std::string address;
  rCEM_TASK_DEFAULT_CONFIG initial = c;
  ASSERT_EQ(u32CEM_CreateInstanceFromDataLayer("ecm", &link, address, &initial), CEM_S_OK);
  EXPECT_FALSE(fs::exists(taskFile("ecm")));
  // Only the order of the lists differs: modified, so written.
  EthercatMaster* m = instance("ecm");
  ASSERT_NE(m, nullptr);
  // The list now starts with "fieldbuses-ethercat-master-exit", then "fieldbuses-exit". The
  // strings are the same, so the file appears only if the comparison with the default respects
  // order.
  std::swap(c.before[0], c.before[1]);
  ASSERT_EQ(m->u32SetTaskDefaultConfig(&c), CEM_S_OK);
  EXPECT_TRUE(fs::exists(taskFile("ecm")));
}

TEST_F(CemTaskConfig, AModifiedConfigurationSurvivesARestartOfTheInstance) {
  ASSERT_EQ(create("m1", "lnkdwn"), CEM_S_OK);
  EthercatMaster* m = instance("m1");
  ASSERT_NE(m, nullptr);
  rCEM_TASK_DEFAULT_CONFIG c;
  ASSERT_EQ(m->u32GetInitialTaskDefaultConfig("m1", &c), CEM_S_OK);
  std::strcpy(c.acName, "Fieldbus");
  std::strcpy(c.acPriority, "high+2");
  c.after.push_back("motion-exit");
  ASSERT_EQ(m->u32SetTaskDefaultConfig(&c), CEM_S_OK);
  ASSERT_TRUE(fs::exists(taskFile("m1")));
  // Another configuration in memory, then the start reads the file again.
  rCEM_TASK_DEFAULT_CONFIG other;
  ASSERT_EQ(m->u32GetInitialTaskDefaultConfig("m1", &other), CEM_S_OK);
  // Goes straight to the instance data, because the master's own setter used above also writes the
  // file. "Fieldbus" thus remains on disk only, and finding it after the restart proves that it
  // was read from there.
  EthercatMasterParts::instanceData(m)->u32SetTaskDefaultConfig(&other);
  ASSERT_EQ(m->u32Stop(true), CEM_S_OK);
  ASSERT_EQ(m->u32Start(), CEM_S_OK);
  rCEM_TASK_DEFAULT_CONFIG read;
  ASSERT_EQ(m->u32GetTaskDefaultConfig(&read), CEM_S_OK);
  EXPECT_STREQ(read.acName, "Fieldbus");
  EXPECT_STREQ(read.acPriority, "high+2");
  EXPECT_EQ(read.after, c.after);
  EXPECT_EQ(read.before, c.before);
}

TEST_F(CemTaskConfig, AFileWithoutTheConfigurationLeavesItAsItWas) {
  ASSERT_EQ(create("m1", "lnkdwn"), CEM_S_OK);
  EthercatMaster* m = instance("m1");
  ASSERT_NE(m, nullptr);
  writeText(taskFile("m1"), "not a table");
  ManagerData* manager = CemManagerAccess::data(poCEM_EthercatManager.load());
  InstanceData* data = EthercatMasterParts::instanceData(m);
  // The constructor takes the addresses of both pointers, so they are named locals declared ahead
  // of the object and outlive it.
  TaskConfigInst bound(&manager, &data);
  const std::string schema = (m_dir.path() / "bundle" / "bfbs" / "task_default_config.bfbs").string();
  rCEM_TASK_DEFAULT_CONFIG before;
  m->u32GetTaskDefaultConfig(&before);
  // The schema is valid here and the content is not; the next call has no schema either. Both must
  // give the same result and leave the configuration in memory alone.
  EXPECT_EQ(bound.u32ParseTaskConfigJson(schema.c_str(), taskFile("m1").c_str()), CEM_E_NOT_AVAILABLE);
  EXPECT_EQ(bound.u32ParseTaskConfigJson("/no/such/schema.bfbs", taskFile("m1").c_str()), CEM_E_NOT_AVAILABLE);
  rCEM_TASK_DEFAULT_CONFIG after;
  m->u32GetTaskDefaultConfig(&after);
  EXPECT_STREQ(after.acName, before.acName);
  EXPECT_EQ(after.before, before.before);
  // Generating with a missing schema writes nothing and answers success.
  rCEM_TASK_DEFAULT_CONFIG changed = before;
  // Makes the value differ from the current one, so that an unchanged configuration cannot be the
  // reason why no file appears.
  std::strcpy(changed.acCore, "rt/3");
  // Without this the text written earlier would still be there and the last check would fail.
  fs::remove(taskFile("m1"));
  EXPECT_EQ(bound.u32SetTaskDefaultConfig(&changed, "/no/such/schema.bfbs", taskFile("m1").c_str()), CEM_S_OK);
  EXPECT_FALSE(fs::exists(taskFile("m1")));
}

}  // namespace
}  // namespace cem_test

namespace cem_test {
namespace {

// The same round trip through the data layer's own persistence: the file is
// the JSON text of the schema, and the start reads it back.
class CemTaskConfigPersisted : public MasterFixture {
 protected:
  void SetUp() override {
    MasterFixture::SetUp();
    // The configurations below this test's own folder, not the working folder
    // that parallel tests share.
    m_memory.reset();
    // The old system is stopped before its replacement is built, since the assignment below
    // constructs the new object first and destroys the old one afterwards.
    m_system->stop(false);
    auto options = fastOptions();
    // Has to come before the new system is created and started; the check of the root path further
    // down confirms that the folder took effect.
    testing_support::setPersistenceFolder((m_dir.path() / "dl").string(), (m_dir.path() / "shared").string());
    m_system = std::make_unique<comm::datalayer::DatalayerSystem>((m_dir.path() / "dl").string(), options);
    m_system->start(true);
    m_memory = std::make_unique<MemoryFactory>(m_system->factory());
    fs::create_directories(m_dir.path() / "bundle" / "bfbs");
    fs::copy_file(testing_support::buildPath(CEM_TASK_BFBS), m_dir.path() / "bundle" / "bfbs" / "task_default_config.bfbs");
    provideServices(true);
    m_table = m_system->persistenceHelper()->getCInterface();
    ASSERT_NE(m_table, nullptr);
    std::string root;
    // The root must begin with the test folder: rfind from position 0 can match only at the start,
    // and the added slash keeps a sibling such as "/tmp/a1" from passing for "/tmp/a". A failure
    // ends SetUp before Init, and the test body is not run.
    ASSERT_EQ(m_table->PST_getRootPath(m_table->handle, &root), DL_OK);
    // Never the working folder, which may be the checkout.
    ASSERT_EQ(root.rfind(m_dir.path().string() + "/", 0), 0u) << root;
    m_activeRoot = root;
    u32CEM_SetPersistenceHelper(m_table);
    ASSERT_EQ(u32CEM_Init(), CEM_S_OK);
    ASSERT_EQ(u32CEM_Start(), CEM_S_OK);
  }
  // Built on the root the helper reported, so it is meaningful only once SetUp has stored that.
  fs::path taskFile(const std::string& name) const {
    return fs::path(m_activeRoot) / "comm.ethercat.master" / "config" / name / "tasks" / "default_config.json";
  }
  PersistenceHelperItf* m_table = nullptr;
  std::string m_activeRoot;
};

TEST_F(CemTaskConfigPersisted, AModifiedConfigurationIsWrittenAsJsonAndReadBackAtStart) {
  ASSERT_EQ(create("m1", "lnkdwn"), CEM_S_OK);
  auto& map = CemManagerAccess::data(poCEM_EthercatManager.load())->m_instances;
  // Checked first because operator[] on the next line would insert a null pointer for a missing
  // name.
  ASSERT_EQ(map.count("m1"), 1u);
  EthercatMaster* m = map["m1"];
  rCEM_TASK_DEFAULT_CONFIG c;
  ASSERT_EQ(m->u32GetInitialTaskDefaultConfig("m1", &c), CEM_S_OK);
  std::strcpy(c.acName, "Fieldbus");
  std::strcpy(c.acPriority, "high+2");
  c.after.push_back("motion-exit");
  ASSERT_EQ(m->u32SetTaskDefaultConfig(&c), CEM_S_OK);
  ASSERT_TRUE(fs::exists(taskFile("m1"))) << taskFile("m1");
  const std::string text = readText(taskFile("m1"));
  // The quotes are part of the search: they show that the name was stored as a JSON string, which
  // raw bytes would not contain.
  EXPECT_NE(text.find("\"Fieldbus\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"motion-exit\""), std::string::npos) << text;
  rCEM_TASK_DEFAULT_CONFIG other;
  ASSERT_EQ(m->u32GetInitialTaskDefaultConfig("m1", &other), CEM_S_OK);
  // Replaces the values in memory only, so the ones compared below must come from the JSON file.
  EthercatMasterParts::instanceData(m)->u32SetTaskDefaultConfig(&other);
  ASSERT_EQ(m->u32Stop(true), CEM_S_OK);
  ASSERT_EQ(m->u32Start(), CEM_S_OK);
  rCEM_TASK_DEFAULT_CONFIG read;
  ASSERT_EQ(m->u32GetTaskDefaultConfig(&read), CEM_S_OK);
  EXPECT_STREQ(read.acName, "Fieldbus");
  EXPECT_STREQ(read.acPriority, "high+2");
  EXPECT_EQ(read.after, c.after);
  EXPECT_EQ(read.before, c.before);
}

}  // namespace
}  // namespace cem_test
