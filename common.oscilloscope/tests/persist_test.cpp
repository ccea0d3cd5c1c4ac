// The persistence manager through a real data-layer system and its
// persistence service on a temporary configuration root: files written from
// the oscilloscope's nodes and read back into instances.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <filesystem>
#include <mutex>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <thread>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/iclient.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/persistence_helper.h"
#include "comm/datalayer/persistence_helper_itf.h"
#include "comm/osci/app_mgr.h"
#include "comm/osci/osci_callable.h"
#include "comm/osci/osci_component.h"
#include "comm/osci/osci_diag.h"
#include "comm/osci/osci_instance.h"
#include "comm/osci/osci_instances_mng.h"
#include "comm/osci/osci_persistent_mng.h"
#include "comm/osci/provider_mgr.h"
#include "diagnosis_generated.h"
#include "oscilloscope_cfg_generated.h"
#include "provider/nodes/scopes/node_scopes.h"
#include "provider/nodes/scopes/node_scopes_storage.h"
#include "comm/osci/osci_storage.h"
#include "oscilloscope_storage_generated.h"
#include "persistence_param_generated.h"
#include "sched_tables_generated.h"
#include "support/osci_test_support.h"
#include "oscilloscope/persistent/persistence_phase.h"
#include "support/system_fixture.h"

namespace {

using namespace comm::osci;
using namespace osci_test;
namespace dl = comm::datalayer;

TEST(PersistPaths, WorkPathsAndFileNames) {
  EXPECT_EQ(OsciPersistentMng::determineWorkPath("", ""), "oscilloscope/");
  EXPECT_EQ(OsciPersistentMng::determineWorkPath("", "s1"), "oscilloscope/s1.json");
  EXPECT_EQ(OsciPersistentMng::determineWorkPath("x/y.json", "s1"), "x/y.json");
  EXPECT_EQ(OsciPersistentMng::determineWorkPath("backup", ""), "backup/");
  EXPECT_EQ(OsciPersistentMng::determineWorkPath("backup\\", ""), "backup\\");
  const std::pair<std::string, std::string> names[] = {
      {"oscilloscope/my-scope.json", "my-scope"}, {"a\\b\\c.json", "c"}, {"x/a.b.json", "a.b"}, {"plain", "plain"}};
  for (const auto& [path, name] : names) EXPECT_EQ(OsciPersistentMng::getFileNameFromPath(path), name) << path;
  OsciPersistentMng::FileInformation info;
  EXPECT_EQ(OsciPersistentMng::getFileInfoFromPath("", info), ERR_OSCI_FAILED);
  ASSERT_EQ(OsciPersistentMng::getFileInfoFromPath("oscilloscope/s1.json", info), OSCI_OK);
  EXPECT_EQ(info.uri, "oscilloscope/instances/s1/cfg");
  const std::pair<std::string, int> phases[] = {{"QUERY", 0}, {"prepare", 1}, {"load", 2}, {"Validate", 3},
                                                {"ACTIVATE", 4}, {"ABORT", 5}, {"SAVE", 0}, {"", 0}};
  for (const auto& [phase, number] : phases) EXPECT_EQ(persistencePhaseNumber(phase), number) << phase;
}

class PersistMngTest : public SystemFixture {
 protected:
  void SetUp() override {
    SystemFixture::SetUp();
    ASSERT_EQ(start(), 0u);
    pst = system->persistenceHelper()->getCInterface();
    ASSERT_NE(pst, nullptr);
    ASSERT_EQ(pst->PST_getRootPath(pst->handle, &root), dl::DL_OK);
    instMng = cmp.getAppManager()->getInstMngIf();
    storage = std::make_shared<OsciStorage>(instMng);
    persist = std::make_unique<OsciPersistentMng>(instMng, system->factory()->createClient("inproc:///tmp/datalayer/frontend"), pst, storage);
    persist->setOsciCmpIf(&cmp);
  }
  void TearDown() override {
    persist.reset();
    SystemFixture::TearDown();
  }
  void makeInstance(const std::string& name, uint64_t recordTime) {
    ASSERT_EQ(instMng->createInstance(name), OSCI_OK);
    std::shared_ptr<IOsciInstance> instance;
    ASSERT_EQ(instMng->getInstanceIf(name, instance), OSCI_OK);
    fbtypes::osciConfigFb record;
    ASSERT_EQ(instance->getInstCfgProp(record), OSCI_OK);
    record.buffer.recordingTime.value = recordTime;
    ASSERT_EQ(instance->setInstCfgProp(record), OSCI_OK);
  }
  uint64_t recordTimeOf(const std::string& name) {
    std::shared_ptr<IOsciInstance> instance;
    if (instMng->getInstanceIf(name, instance) != OSCI_OK) return 0;
    fbtypes::osciConfigFb record;
    instance->getInstCfgProp(record);
    return record.buffer.recordingTime.value;
  }
  static Variant request(const std::string& path, const std::string& phase) {
    flatbuffers::FlatBufferBuilder b;
    b.Finish(dl::CreatePersistenceParamDirect(b, path.c_str(), "id", phase.c_str()));
    Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    return v;
  }

  PersistenceHelperItf* pst = nullptr;
  std::string root;
  std::shared_ptr<IOsciInstancesMng> instMng;
  std::shared_ptr<OsciStorage> storage;
  std::unique_ptr<OsciPersistentMng> persist;
};

// An instance's stored file holds its name: a name that is no UTF-8 is
// refused at create because no file could ever hold it.
TEST_F(PersistMngTest, AConfigurationNamedInNoUtf8CannotBeStored) {
  ASSERT_EQ(start(), 0u);
  const std::string type = "types/oscilloscope/instances/cfg";
  const std::pair<std::string, bool> names[] = {
      {"scope1", true}, {"scope\xC3\xA4", true}, {"scope\xC3", false}, {"sc\xBFope", false}};
  int index = 0;
  for (const auto& [name, stored] : names) {
    fbtypes::osciConfigFb config;
    config.name = name;
    config.signalType = "Ordix CORE";
    flatbuffers::FlatBufferBuilder b(1024);
    b.ForceDefaults(true);
    b.Finish(NodeScopesConfig::generateFlatbufferData(b, config));
    Variant table;
    table.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    const std::string path = "oscilloscope/utf8-" + std::to_string(index++) + ".json";
    const dl::DlResult result = pst->PST_saveDataTypeaddress(pst->handle, &table, &type, &path);
    EXPECT_EQ(static_cast<int32_t>(result) >= 0, stored) << path;
    EXPECT_EQ(std::filesystem::exists(root + "/" + path), stored) << path;
  }
}

// The schemas ship with the bundle, outside the persistence root: the
// persistence service, which answers for files below its root only, never
// finds them, so the provider looks them up itself.
TEST_F(PersistMngTest, TheBundleSchemasLieOutsideThePersistenceRoot) {
  ASSERT_EQ(start(), 0u);
  const std::string schema = dir.path() + "/bundle/bfbs/time.bfbs";
  ASSERT_TRUE(std::filesystem::is_regular_file(schema));
  EXPECT_FALSE(pst->PST_fileExists(pst->handle, &schema));
  Variant type;
  EXPECT_EQ(client->readSync("types/oscilloscope/instances/rec-values/trigger-time", &type, ""), dl::DL_OK);
  EXPECT_GT(type.getSize(), 0u);
}

TEST_F(PersistMngTest, SaveAndLoadOneInstance) {
  makeInstance("scope1", 300000000);
  ASSERT_EQ(persist->saveCfg("scope1", "oscilloscope/instances/scope1/cfg", ""), OSCI_OK);
  const std::string file = root + "/oscilloscope/scope1.json";
  ASSERT_TRUE(std::filesystem::exists(file));
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("300000000"), std::string::npos);
  makeInstance("other", 200000000);
  ASSERT_EQ(instMng->deleteInstance("scope1"), OSCI_OK);
  ASSERT_EQ(persist->loadCfg("scope1", "oscilloscope/instances/scope1/cfg", ""), OSCI_OK);
  EXPECT_EQ(recordTimeOf("scope1"), 300000000u);
  EXPECT_EQ(persist->saveCfg("nobody", "oscilloscope/instances/nobody/cfg", ""), ERR_OSCI_DIAG_VANISHED);
  EXPECT_EQ(persist->loadCfg("nobody", "oscilloscope/instances/nobody/cfg", ""), ERR_PERSIST_501);
  EXPECT_EQ(persist->saveCfg("", "x", ""), ERR_OSCI_PERSIST_0B);
}

TEST_F(PersistMngTest, BadFileLeavesTheWorkingInstance) {
  makeInstance("scope1", 300000000);
  std::filesystem::create_directories(root + "/oscilloscope");
  for (const std::string body : {"not json", "{\"unknownMember\": [1, 2"}) {
    { std::ofstream(root + "/oscilloscope/scope1.json") << body; }
    EXPECT_EQ(persist->loadCfg("scope1", "oscilloscope/instances/scope1/cfg", ""), ERR_PERSIST_501) << body;
    EXPECT_EQ(recordTimeOf("scope1"), 300000000u) << body;
  }
  // A file that reads well but holds a record the configuration refuses.
  ASSERT_EQ(persist->saveCfg("scope1", "oscilloscope/instances/scope1/cfg", ""), OSCI_OK);
  std::string text;
  {
    std::ifstream in(root + "/oscilloscope/scope1.json");
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const size_t at = text.find("300000000");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 9, "1");
  { std::ofstream(root + "/oscilloscope/scope1.json") << text; }
  const OsciResult refused = persist->loadCfg("scope1", "oscilloscope/instances/scope1/cfg", "");
  EXPECT_NE(refused, OSCI_OK);
  EXPECT_EQ(recordTimeOf("scope1"), 300000000u);
}

// The persistence service, but the write of the instance "bad" fails.
PersistenceHelperItf s_failing{};
const PersistenceHelperItf* s_real = nullptr;
DLR_RESULT saveFailingForBad(PST_HANDLE handle, const std::string* address, const std::string* path) {
  if (address->find("/instances/bad/") != std::string::npos) return dl::DL_FAILED;
  return s_real->PST_saveDataaddress(handle, address, path);
}

// Clearing the folder first and reporting the storage file's result would
// leave a folder without the instance that failed (and, at a crash in
// between, without any) under an answer of success.
TEST_F(PersistMngTest, ASaveThatCannotWriteAnInstanceFailsAndKeepsTheLastSavedFiles) {
  makeInstance("good", 400000000);
  makeInstance("bad", 300000000);
  ASSERT_EQ(persist->saveSystemCfg("lib"), OSCI_OK);
  const std::string folder = root + "/lib";
  ASSERT_TRUE(std::filesystem::exists(folder + "/bad.json"));
  s_real = pst;
  s_failing = *pst;
  s_failing.PST_saveDataaddress = &saveFailingForBad;
  OsciPersistentMng failing(instMng, system->factory()->createClient("inproc:///tmp/datalayer/frontend"), &s_failing,
                            storage);
  failing.setOsciCmpIf(&cmp);
  ASSERT_EQ(instMng->deleteInstance("good"), OSCI_OK);
  makeInstance("good", 500000000);
  EXPECT_EQ(failing.saveSystemCfg("lib"), ERR_PERSIST_501);
  EXPECT_TRUE(std::filesystem::exists(folder + "/bad.json")) << "the last saved file of the failed instance stays";
  std::ifstream in(folder + "/good.json");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("500000000"), std::string::npos) << "the instance that could be written is new";
}

DLR_RESULT deleteFailingForStale(PST_HANDLE handle, const std::string* path) {
  if (path->find("stale.json") != std::string::npos) return dl::DL_FAILED;
  return s_real->PST_deleteFile(handle, path);
}

DLR_RESULT browseFailing(PST_HANDLE, const std::string*, bool, const std::string*, std::vector<std::string>*) {
  return dl::DL_INVALID_VALUE;
}

DLR_RESULT deleteDirectoryFailing(PST_HANDLE, const std::string*) { return dl::DL_INVALID_VALUE; }

// A file of an instance that is gone and cannot be removed would come back
// with the next load: the folder was not cleared, and the save says so.
TEST_F(PersistMngTest, ASaveThatCannotClearTheFolderFails) {
  makeInstance("good", 400000000);
  makeInstance("stale", 300000000);
  ASSERT_EQ(persist->saveSystemCfg("lib"), OSCI_OK);
  const std::string folder = root + "/lib";
  ASSERT_TRUE(std::filesystem::exists(folder + "/stale.json"));
  ASSERT_EQ(instMng->deleteInstance("stale"), OSCI_OK);
  s_real = pst;
  s_failing = *pst;
  s_failing.PST_deleteFile = &deleteFailingForStale;
  OsciPersistentMng failing(instMng, system->factory()->createClient("inproc:///tmp/datalayer/frontend"), &s_failing,
                            storage);
  failing.setOsciCmpIf(&cmp);
  ASSERT_EQ(instMng->deleteInstance("good"), OSCI_OK);
  makeInstance("good", 450000000);
  EXPECT_EQ(failing.saveSystemCfg("lib"), ERR_PERSIST_501);
  EXPECT_TRUE(std::filesystem::exists(folder + "/stale.json"));
  {
    std::ifstream in(folder + "/good.json");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("400000000"), std::string::npos) << "nothing is written into a folder that was not cleared";
  }

  // A folder that cannot be listed is cleared by the service first; one it
  // will not clear fails the save before anything is written.
  ASSERT_EQ(instMng->deleteInstance("good"), OSCI_OK);
  makeInstance("good", 600000000);
  s_failing = *pst;
  s_failing.PST_browseDirectoryRegex = &browseFailing;
  s_failing.PST_deleteDirectory = &deleteDirectoryFailing;
  OsciPersistentMng unlisted(instMng, system->factory()->createClient("inproc:///tmp/datalayer/frontend"), &s_failing,
                             storage);
  unlisted.setOsciCmpIf(&cmp);
  EXPECT_EQ(unlisted.saveSystemCfg("lib"), ERR_PERSIST_501);
  {
    std::ifstream in(folder + "/good.json");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("600000000"), std::string::npos) << "nothing is written into a folder that was not cleared";
  }
  s_failing.PST_deleteDirectory = pst->PST_deleteDirectory;
  OsciPersistentMng clearing(instMng, system->factory()->createClient("inproc:///tmp/datalayer/frontend"), &s_failing,
                             storage);
  clearing.setOsciCmpIf(&cmp);
  EXPECT_EQ(clearing.saveSystemCfg("lib"), OSCI_OK);
  EXPECT_FALSE(std::filesystem::exists(folder + "/stale.json"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/good.json"));
  { std::ofstream(folder + "/stale.json") << "{}"; }

  // Once the file can go, the same save clears it and succeeds; a folder
  // that is not there yet has nothing to clear.
  EXPECT_EQ(persist->saveSystemCfg("lib"), OSCI_OK);
  EXPECT_FALSE(std::filesystem::exists(folder + "/stale.json"));
  ASSERT_EQ(instMng->deleteInstance("good"), OSCI_OK);
  EXPECT_EQ(persist->saveSystemCfg("fresh"), OSCI_OK);
}

// A save clears its folder: afterwards the folder holds what the save wrote
// (each file with the schema folders the service writes beside it) and
// nothing else, no storage file of an earlier save and no folder; only the
// storage file below the root, which the save writes, stays.
TEST_F(PersistMngTest, ASavedFolderHoldsOnlyWhatTheSaveWrote) {
  makeInstance("s1", 500000000);
  const std::string storageFile = root + "/oscilloscope/osci-storageConfiguration.json";
  auto plant = [](const std::string& folder) {
    std::filesystem::create_directories(folder + "/old/deeper");
    { std::ofstream(folder + "/old/deeper/x.json") << "{}"; }
    { std::ofstream(folder + "/notes.txt") << "x"; }
    { std::ofstream(folder + "/osci-storageConfiguration.json") << "{}"; }
  };
  auto entries = [](const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  // A solution elsewhere: its own folder keeps nothing of before.
  const std::string solution = root + "/sol/oscilloscope";
  plant(solution);
  ASSERT_EQ(persist->saveSystemCfg(request(root + "/sol", "SAVE")), OSCI_OK);
  const std::vector<std::string> written{"bfbs", "s1.json", "types"};
  EXPECT_EQ(entries(solution), written);
  EXPECT_TRUE(std::filesystem::exists(storageFile));
  // A folder of the client's choice, the same.
  plant(root + "/backup");
  ASSERT_EQ(persist->saveSystemCfg("backup"), OSCI_OK);
  EXPECT_EQ(entries(root + "/backup"), written);
  // The default folder and the active configuration's solution: the storage
  // file just written stays, the rest goes.
  std::filesystem::create_directories(root + "/oscilloscope/old");
  { std::ofstream(root + "/oscilloscope/gone.json") << "{}"; }
  ASSERT_EQ(persist->saveSystemCfg(""), OSCI_OK);
  const std::vector<std::string> defaultFolder{"bfbs", "osci-storageConfiguration.json", "s1.json", "types"};
  EXPECT_EQ(entries(root + "/oscilloscope"), defaultFolder);
  std::filesystem::create_directories(root + "/oscilloscope/old");
  ASSERT_EQ(persist->saveSystemCfg(request(root, "SAVE")), OSCI_OK);
  EXPECT_EQ(entries(root + "/oscilloscope"), defaultFolder);
  // The root itself: what holds the storage file is cleared around it.
  ASSERT_EQ(persist->saveSystemCfg(root), OSCI_OK);
  EXPECT_EQ(entries(root), (std::vector<std::string>{"bfbs", "oscilloscope", "s1.json", "types"}));
  EXPECT_EQ(entries(root + "/oscilloscope"), (std::vector<std::string>{"bfbs", "osci-storageConfiguration.json", "types"}));
}

// The storage is saved with the typed save: a table without it is no
// table, and nothing calls through the empty slot.
TEST_F(PersistMngTest, ATableWithoutTheTypedSaveCountsAsNone) {
  PersistenceHelperItf lacking = *pst;
  lacking.PST_saveDataTypeaddress = nullptr;
  OsciPersistentMng partial(instMng, system->factory()->createClient("inproc:///tmp/datalayer/frontend"), &lacking,
                            storage);
  EXPECT_EQ(partial.saveStorage(), ERR_OSCI_NULLPTR);
  EXPECT_EQ(partial.saveSystemCfg("lib"), ERR_OSCI_NULLPTR);
  // Without the service a file path is not looked at: the missing service
  // is the answer, wherever the path leads.
  EXPECT_EQ(partial.saveCfg("s1", "oscilloscope/instances/s1/cfg", "../outside/s1.json"), ERR_OSCI_NULLPTR);
  EXPECT_EQ(partial.loadCfg("s1", "oscilloscope/instances/s1/cfg", "../outside/s1.json"), ERR_OSCI_NULLPTR);
}

// A missing member is answered with 0xF0000001 and nothing is called
// through it: the request operations use the instances manager and the
// storage operations the storage configuration as well.
TEST_F(PersistMngTest, MissingMembersAreAnsweredNotCalled) {
  makeInstance("s1", 500000000);
  const Variant save = request(root, "SAVE");
  const Variant query = request(root, "QUERY");
  const Variant load = request(root, "LOAD");
  const std::string address = "oscilloscope/instances/s1/cfg";
  auto newClient = [this] { return system->factory()->createClient("inproc:///tmp/datalayer/frontend"); };
  OsciPersistentMng noInstances(nullptr, newClient(), pst, storage);
  noInstances.setOsciCmpIf(&cmp);
  OsciPersistentMng noStorage(instMng, newClient(), pst, nullptr);
  noStorage.setOsciCmpIf(&cmp);
  OsciPersistentMng noClient(instMng, nullptr, pst, storage);
  noClient.setOsciCmpIf(&cmp);
  OsciPersistentMng noComponent(instMng, newClient(), pst, storage);
  const std::pair<const char*, OsciResult> cases[] = {
      {"request save without instances", noInstances.saveSystemCfg(save)},
      {"request load without instances", noInstances.loadSystemCfg(load)},
      {"request query without instances", noInstances.loadSystemCfg(query)},
      {"folder save without instances", noInstances.saveSystemCfg("lib")},
      {"folder load without instances", noInstances.loadSystemCfg("")},
      {"query without instances", noInstances.queryCfgLoad("")},
      {"instance save without instances", noInstances.saveCfg("s1", address, "")},
      {"instance load without instances", noInstances.loadCfg("s1", address, "")},
      {"storage save without storage", noStorage.saveStorage()},
      {"storage load without storage", noStorage.loadStorage()},
      {"storage load without client", noClient.loadStorage()},
      {"instance load without client", noClient.loadCfg("s1", address, "")},
      {"folder save without client", noClient.saveSystemCfg("lib")},
      {"query without component", noComponent.queryCfgLoad("")},
      {"request query without component", noComponent.loadSystemCfg(query)},
  };
  for (const auto& [what, result] : cases) EXPECT_EQ(result, ERR_OSCI_NULLPTR) << what;
  EXPECT_EQ(instMng->getInstances(), std::vector<std::string>{"s1"});
  EXPECT_FALSE(std::filesystem::exists(root + "/lib"));
}

TEST_F(PersistMngTest, SystemLoadSkipsBadNamesAndCountsFiles) {
  makeInstance("good", 400000000);
  ASSERT_EQ(persist->saveCfg("good", "oscilloscope/instances/good/cfg", "lib/good.json"), OSCI_OK);
  const std::string dirPath = root + "/lib";
  std::filesystem::copy_file(dirPath + "/good.json", dirPath + "/1bad.json");
  std::filesystem::copy_file(dirPath + "/good.json", dirPath + "/second.json");
  makeInstance("stale", 200000000);
  EXPECT_EQ(persist->loadSystemCfg("lib"), ERR_INSTANCE_NAME_INVALID);
  auto names = instMng->getInstances();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"good", "second"}));
  EXPECT_EQ(recordTimeOf("second"), 400000000u);
  for (int i = 0; i < 9; ++i) std::filesystem::copy_file(dirPath + "/good.json", dirPath + "/n" + std::to_string(i) + ".json");
  EXPECT_EQ(persist->queryCfgLoad("lib"), ERR_INSTANCE_LIMIT);
  EXPECT_EQ(persist->loadSystemCfg("lib"), ERR_INSTANCE_LIMIT);
  EXPECT_EQ(persist->loadSystemCfg("empty-and-missing"), OSCI_OK_NO_FILE);
  EXPECT_TRUE(instMng->getInstances().empty());
}

TEST_F(PersistMngTest, FoldersOutsideTheRootAreRefusedUntouched) {
  const std::string outside = dir.path() + "/outside";
  std::filesystem::create_directories(outside);
  { std::ofstream(outside + "/keep.json") << "{}"; }
  std::filesystem::create_directories(root);
  std::filesystem::create_symlink(outside, root + "/link");
  // The service refuses such a folder as it answers one that is not there:
  // a load that took it for an empty folder would delete every instance.
  makeInstance("kept", 300000000);
  for (const std::string& folder : {outside, dir.path() + "/nowhere", std::string("../outside"),
                                   std::string("a/../../outside"), std::string("link"), std::string("~/x"),
                                   std::string("./x")}) {
    EXPECT_EQ(persist->saveSystemCfg(folder), ERR_PERSIST_501) << folder;
    EXPECT_EQ(persist->loadSystemCfg(folder), ERR_OSCI_PERSIST_0B) << folder;
    EXPECT_EQ(recordTimeOf("kept"), 300000000u) << folder;
  }
  EXPECT_TRUE(std::filesystem::exists(outside + "/keep.json"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/nowhere"));
  ASSERT_EQ(instMng->deleteInstance("kept"), OSCI_OK);
  // One instance's file path goes to the persistence service as given: the
  // service refuses one outside its root, and nothing is written or read.
  makeInstance("s1", 400000000);
  const std::string address = "oscilloscope/instances/s1/cfg";
  for (const std::string& file : {outside + "/s1.json", std::string("../outside/s1.json"), std::string("link/s1.json")}) {
    EXPECT_EQ(persist->saveCfg("s1", address, file), ERR_PERSIST_501) << file;
    EXPECT_FALSE(std::filesystem::exists(outside + "/s1.json")) << file;
    EXPECT_EQ(persist->loadCfg("s1", address, file), ERR_PERSIST_501) << file;
  }
  EXPECT_EQ(recordTimeOf("s1"), 400000000u);
  // An absolute folder or file below the root, also through "..", is served.
  const std::string inside = root + "/abs/../abs2";
  EXPECT_EQ(persist->saveSystemCfg(inside), OSCI_OK);
  EXPECT_TRUE(std::filesystem::exists(root + "/abs2/s1.json"));
  EXPECT_EQ(persist->saveCfg("s1", address, root + "/abs3/one.json"), OSCI_OK);
  EXPECT_TRUE(std::filesystem::exists(root + "/abs3/one.json"));
  ASSERT_EQ(instMng->deleteInstance("s1"), OSCI_OK);
  EXPECT_EQ(persist->loadSystemCfg(inside), OSCI_OK);
  EXPECT_EQ(recordTimeOf("s1"), 400000000u);
}

TEST_F(PersistMngTest, SolutionRequests) {
  makeInstance("s1", 500000000);
  Variant bad;
  bad.setValue(std::string("no table"));
  EXPECT_EQ(persist->loadSystemCfg(bad), ERR_OSCI_PERSIST_0B);
  EXPECT_EQ(persist->saveSystemCfg(bad), ERR_OSCI_PERSIST_0B);
  const std::string cfgPath = root;
  std::filesystem::create_directories(cfgPath + "/oscilloscope");
  { std::ofstream(cfgPath + "/oscilloscope/gone.json") << "{}"; }
  EXPECT_EQ(persist->saveSystemCfg(request(cfgPath, "SAVE")), OSCI_OK);
  EXPECT_TRUE(std::filesystem::exists(cfgPath + "/oscilloscope/s1.json"));
  EXPECT_FALSE(std::filesystem::exists(cfgPath + "/oscilloscope/gone.json"));
  EXPECT_EQ(persist->loadSystemCfg(request(cfgPath, "PREPARE")), OSCI_OK);
  EXPECT_EQ(persist->loadSystemCfg(request(cfgPath, "QUERY")), OSCI_OK);
  ASSERT_EQ(instMng->deleteInstance("s1"), OSCI_OK);
  EXPECT_EQ(persist->loadSystemCfg(request(cfgPath, "load")), OSCI_OK);
  EXPECT_EQ(recordTimeOf("s1"), 500000000u);
  // Every phase forms its folder first: one outside the controller's
  // configurations fails also the phases that do no work.
  const std::string outside = dir.path() + "/../elsewhere";
  for (const char* phase : {"PREPARE", "VALIDATE", "ACTIVATE", "ABORT", "QUERY", "LOAD"}) {
    EXPECT_EQ(persist->loadSystemCfg(request(outside, phase)), ERR_OSCI_PERSIST_0B) << phase;
  }
  EXPECT_EQ(instMng->getInstances(), std::vector<std::string>{"s1"});
}

// A solution whose folder holds a link: the files behind it would be passed
// over while every instance is deleted, so one of them would be lost.
TEST_F(PersistMngTest, ASolutionLoadOverALinkFailsAndKeepsTheInstances) {
  makeInstance("s1", 500000000);
  makeInstance("s2", 600000000);
  const std::string cfgPath = root + "/linked";
  ASSERT_EQ(persist->saveSystemCfg(request(cfgPath, "SAVE")), OSCI_OK);
  const std::string outside = dir.path() + "/outside-s2.json";
  std::filesystem::rename(cfgPath + "/oscilloscope/s2.json", outside);
  std::filesystem::create_symlink(outside, cfgPath + "/oscilloscope/s2.json");
  for (const char* phase : {"QUERY", "LOAD"}) {
    EXPECT_EQ(persist->loadSystemCfg(request(cfgPath, phase)), ERR_OSCI_PERSIST_0B) << phase;
  }
  auto names = instMng->getInstances();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"s1", "s2"}));
  EXPECT_EQ(recordTimeOf("s2"), 600000000u);
}

TEST_F(PersistMngTest, StorageNodesAndStorageFile) {
  auto influx = [](const std::string& bucket) {
    flatbuffers::FlatBufferBuilder b;
    b.ForceDefaults(true);
    b.Finish(fbtypes::CreateinfluxDBDirect(b, true, "127.0.0.1", "org", "tok", bucket.c_str()));
    Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    return v;
  };
  Variant value = influx("b1");
  ASSERT_EQ(client->writeSync("oscilloscope/storage/influxDB", &value, ""), dl::DL_OK);
  Variant on;
  on.setValue(true);
  ASSERT_EQ(client->writeSync("oscilloscope/storage/local", &on, ""), dl::DL_OK);
  // The texts go into the export's request: the storage object refuses a
  // line break, and the node answers as for any refused setting.
  Variant bad = influx("b\r\nX: y");
  EXPECT_EQ(client->writeSync("oscilloscope/storage/influxDB", &bad, ""), dl::DL_FAILED);
  // The whole storage table only reads.
  Variant whole = value;
  EXPECT_EQ(client->writeSync("oscilloscope/storage", &whole, ""), dl::DL_INVALID_VALUE);
  Variant read;
  ASSERT_EQ(client->readSync("oscilloscope/storage/local", &read, ""), dl::DL_OK);
  EXPECT_TRUE(read.getBool8());
  ASSERT_EQ(client->readSync("oscilloscope/storage/influxDB", &read, ""), dl::DL_OK);
  EXPECT_EQ(flatbuffers::GetRoot<fbtypes::influxDB>(read.getData())->bucket()->str(), "b1");
  // The token reads masked, alone and in the whole table.
  EXPECT_EQ(flatbuffers::GetRoot<fbtypes::influxDB>(read.getData())->token()->str(), "***");
  Variant all;
  ASSERT_EQ(client->readSync("oscilloscope/storage", &all, ""), dl::DL_OK);
  EXPECT_EQ(flatbuffers::GetRoot<fbtypes::storage>(all.getData())->influxDB()->token()->str(), "***");
  auto appStorage = cmp.getAppManager()->getStorageIf();
  ASSERT_NE(appStorage, nullptr);
  auto own = std::make_unique<OsciPersistentMng>(instMng, system->factory()->createClient("inproc:///tmp/datalayer/frontend"),
                                                 pst, appStorage);
  own->setOsciCmpIf(&cmp);
  const std::string file = root + "/oscilloscope/osci-storageConfiguration.json";
  // Saved twice: a file there already is replaced with the same mode.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(own->saveStorage(), OSCI_OK);
    ASSERT_TRUE(std::filesystem::exists(file));
    // Only its owner reads the file that holds the token.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  // The file names the InfluxDB table by its field, as the storage node's
  // JSON form does, in the service's form with its header.
  {
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"influxDB\""), std::string::npos) << text;
    EXPECT_EQ(text.find("\"influx\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"token\": \"tok\""), std::string::npos) << text;
    EXPECT_NE(text.find("$persistence_header"), std::string::npos) << text;
  }
  // The masked form written back for the same server keeps the token;
  // with another bucket it clears it.
  auto shownWith = [&read](const std::string& bucket) {
    fbtypes::osciInfluxDBFb shown;
    EXPECT_EQ(NodeScopesInfluxDB::extractFlatbufferData(flatbuffers::GetRoot<fbtypes::influxDB>(read.getData()), shown),
              OSCI_OK);
    shown.bucket = bucket;
    shown.enable = false;
    flatbuffers::FlatBufferBuilder b;
    b.ForceDefaults(true);
    b.Finish(NodeScopesInfluxDB::generateFlatbufferData(b, shown));
    Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    return v;
  };
  Variant masked = shownWith("b1");
  ASSERT_EQ(client->writeSync("oscilloscope/storage/influxDB", &masked, ""), dl::DL_OK);
  fbtypes::osciInfluxDBFb kept;
  ASSERT_EQ(appStorage->getInfluxDBProp(kept), OSCI_OK);
  EXPECT_FALSE(kept.enable);
  EXPECT_EQ(kept.token, "tok");
  Variant moved = shownWith("b3");
  ASSERT_EQ(client->writeSync("oscilloscope/storage/influxDB", &moved, ""), dl::DL_OK);
  ASSERT_EQ(appStorage->getInfluxDBProp(kept), OSCI_OK);
  EXPECT_EQ(kept.bucket, "b3");
  EXPECT_EQ(kept.token, "");
  // A token that is no UTF-8 is refused when written: the file could not
  // hold it, and every later save would fail.
  fbtypes::osciInfluxDBFb unwritable = kept;
  unwritable.token = "t\xff";
  EXPECT_EQ(appStorage->setInfluxDBProp(unwritable), ERR_FLATBUFFER_INVALID);
  Variant other = influx("b2");
  ASSERT_EQ(client->writeSync("oscilloscope/storage/influxDB", &other, ""), dl::DL_OK);
  // A load restores the settings with the export and local storage off.
  ASSERT_EQ(own->loadStorage(), OSCI_OK);
  fbtypes::osciStorageFb record;
  ASSERT_EQ(appStorage->getStorageProps(record), OSCI_OK);
  EXPECT_FALSE(record.localStatus);
  EXPECT_FALSE(record.influxDB.enable);
  EXPECT_EQ(record.influxDB.bucket, "b1");
  EXPECT_EQ(record.influxDB.token, "tok");
}


// The storage node shows the token masked: a save that let the service
// read the node, as a plain node save does, would store the mask and lose
// the token. The storage save writes the token itself, in the file the
// service writes for the same settings, and only its owner reads it.
TEST_F(PersistMngTest, TheStorageSaveKeepsTheTokenTheNodeShowsMasked) {
  flatbuffers::FlatBufferBuilder b;
  b.ForceDefaults(true);
  b.Finish(fbtypes::CreateinfluxDBDirect(b, false, "10.0.0.7", "plant", "s3cret", "line1"));
  Variant settings;
  settings.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  ASSERT_EQ(client->writeSync("oscilloscope/storage/influxDB", &settings, ""), dl::DL_OK);
  auto appStorage = cmp.getAppManager()->getStorageIf();
  auto own = std::make_unique<OsciPersistentMng>(instMng, system->factory()->createClient("inproc:///tmp/datalayer/frontend"),
                                                 pst, appStorage);
  own->setOsciCmpIf(&cmp);
  auto text = [](const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  // The node's own value, saved by the service: the mask, not the token.
  const std::string address = "oscilloscope/storage";
  const std::string nodeForm = "oscilloscope/node-form.json";
  ASSERT_EQ(pst->PST_saveDataaddress(pst->handle, &address, &nodeForm), dl::DL_OK);
  EXPECT_NE(text(root + "/" + nodeForm).find("\"token\": \"***\""), std::string::npos);
  EXPECT_EQ(text(root + "/" + nodeForm).find("s3cret"), std::string::npos);

  ASSERT_EQ(own->saveStorage(), OSCI_OK);
  const std::string file = root + "/oscilloscope/osci-storageConfiguration.json";
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const std::string saved = text(file);
  EXPECT_NE(saved.find("\"token\": \"s3cret\""), std::string::npos) << saved;
  // The service's own file of the same settings, token included, at the
  // same place: byte for byte what the save wrote.
  fbtypes::osciStorageFb record;
  ASSERT_EQ(appStorage->getStorageProps(record), OSCI_OK);
  flatbuffers::FlatBufferBuilder whole(1024);
  whole.ForceDefaults(true);
  whole.Finish(NodeScopesStorage::generateFlatbufferData(whole, record));
  Variant value;
  value.setFlatbuffers(whole.GetBufferPointer(), whole.GetSize());
  const std::string type = "types/oscilloscope/storage";
  const std::string relative = "oscilloscope/osci-storageConfiguration.json";
  ASSERT_EQ(pst->PST_saveDataTypeaddress(pst->handle, &value, &type, &relative), dl::DL_OK);
  EXPECT_EQ(text(file), saved);
  // And it loads back with the token.
  fbtypes::osciInfluxDBFb cleared;
  ASSERT_EQ(appStorage->setInfluxDBProp(cleared), OSCI_OK);
  ASSERT_EQ(own->loadStorage(), OSCI_OK);
  fbtypes::osciInfluxDBFb loaded;
  ASSERT_EQ(appStorage->getInfluxDBProp(loaded), OSCI_OK);
  EXPECT_EQ(loaded.token, "s3cret");
}

// A first load of an instance asks for the instance by its name, and the
// instances manager says it has none.
TEST_F(PersistMngTest, TheFirstLoadOfAnInstanceAsksForItByName) {
  makeInstance("first", 300000000);
  ASSERT_EQ(persist->saveCfg("first", "oscilloscope/instances/first/cfg", ""), OSCI_OK);
  ASSERT_EQ(instMng->deleteInstance("first"), OSCI_OK);
  TraceCapture trace;
  ASSERT_EQ(persist->loadCfg("first", "oscilloscope/instances/first/cfg", ""), OSCI_OK);
  EXPECT_TRUE(trace.contains("get instance FAILED with name: first")) << trace.all();
  EXPECT_EQ(recordTimeOf("first"), 300000000u);
}

// Storage files written with the earlier field names are no storage file
// of the present schema: refused with the load diagnosis, nothing changed.
// The service reads past members it does not know, so the record it gives
// lacks the settings and the conversion refuses it.
TEST_F(PersistMngTest, StorageFileOfTheEarlierFieldNamesIsRefused) {
  DiagnosisCapture diag;
  auto appStorage = cmp.getAppManager()->getStorageIf();
  ASSERT_NE(appStorage, nullptr);
  auto own = std::make_unique<OsciPersistentMng>(instMng, system->factory()->createClient("inproc:///tmp/datalayer/frontend"),
                                                 pst, appStorage);
  own->setOsciCmpIf(&cmp);
  std::filesystem::create_directories(root + "/oscilloscope");
  const char* const files[] = {
      R"({"influx": {"enable": true, "ipAddress": "10.0.0.7", "organization": "plant", "token": "t0k", "bucket": "b9"},)"
      R"( "localStatus": true})",
      R"({"influx": {"enable": true, "host": "10.0.0.7", "org": "plant", "token": "t0k", "bucket": "b9"}, "local": true})",
      R"({"influxDB": {"enable": true, "ipAddress": "10.0.0.7", "organization": "plant", "token": "t0k"}})",
      R"({"influx": {"enable": true, "address": "10.0.0.7"}, "localStatus": true})",
  };
  for (const char* file : files) {
    SCOPED_TRACE(file);
    fbtypes::osciInfluxDBFb present;
    present.ipAddress = "10.9.9.9";
    present.token = "keep";
    ASSERT_EQ(appStorage->setInfluxDBProp(present), OSCI_OK);
    { std::ofstream(root + "/oscilloscope/osci-storageConfiguration.json") << file; }
    diag.log().clear();
    EXPECT_EQ(own->loadStorage(), ERR_PERSIST_501);
    const auto sent = diag.log().find(0x0C310396);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->mainCode, 0x100F0009u);
    EXPECT_EQ(sent->entity, "Oscilloscope/Load");
    EXPECT_EQ(sent->text, "Invalid flatbuffer data of storage");
    fbtypes::osciStorageFb record;
    ASSERT_EQ(appStorage->getStorageProps(record), OSCI_OK);
    EXPECT_EQ(record.influxDB.ipAddress, "10.9.9.9");
    EXPECT_EQ(record.influxDB.token, "keep");
  }
}

// The six load and save nodes, each create answered from its worker.
class SaveLoadNodeTest : public PersistMngTest {
 protected:
  Answer create(const std::string& address, const Variant* value) {
    Answer a;
    Variant v;
    if (value != nullptr) v = *value;
    a.result = client->createSync(address, &v, "");
    a.value = v;
    return a;
  }
  static Variant text(const std::string& t) {
    Variant v;
    v.setValue(t);
    return v;
  }
  static std::string answerText(const Answer& a) {
    return a.value.getType() == dl::VariantType::STRING && a.value.getString() != nullptr ? a.value.getString() : "";
  }
  static std::string fileText(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

TEST_F(SaveLoadNodeTest, InstanceSaveAndLoadThroughTheNodes) {
  makeInstance("scope1", 300000000);
  Answer saved = create("oscilloscope/instances/scope1/cfg/save", nullptr);
  ASSERT_EQ(saved.result, dl::DL_OK);
  EXPECT_EQ(answerText(saved), "Saving finished.");
  const std::string file = root + "/oscilloscope/scope1.json";
  const std::string body = fileText(file);
  EXPECT_NE(body.find("$persistence_header"), std::string::npos) << body;
  EXPECT_NE(body.find("300000000"), std::string::npos);

  // A folder of the client's choice, and a non-string value as no folder.
  const Variant folder = text("backup/scope1.json");
  ASSERT_EQ(create("oscilloscope/instances/scope1/cfg/save", &folder).result, dl::DL_OK);
  EXPECT_TRUE(std::filesystem::exists(root + "/backup/scope1.json"));
  Variant number;
  number.setValue(int32_t{5});
  ASSERT_EQ(create("oscilloscope/instances/scope1/cfg/save", &number).result, dl::DL_OK);

  makeInstance("scope1b", 200000000);
  ASSERT_EQ(instMng->deleteInstance("scope1"), OSCI_OK);
  Answer loaded = create("oscilloscope/instances/scope1/cfg/load", nullptr);
  ASSERT_EQ(loaded.result, dl::DL_OK);
  EXPECT_EQ(answerText(loaded), "Loading finished.");
  EXPECT_EQ(recordTimeOf("scope1"), 300000000u);
  EXPECT_EQ(recordTimeOf("scope1b"), 200000000u);
}

TEST_F(SaveLoadNodeTest, SystemSaveAndLoadReplaceTheInstances) {
  makeInstance("a1", 100000000);
  makeInstance("b2", 200000000);
  const Variant folder = text("set1");
  Answer saved = create("oscilloscope/system/cfg/save", &folder);
  ASSERT_EQ(saved.result, dl::DL_OK) << answerText(saved);
  EXPECT_TRUE(std::filesystem::exists(root + "/set1/a1.json"));
  EXPECT_TRUE(std::filesystem::exists(root + "/set1/b2.json"));
  ASSERT_EQ(instMng->deleteInstance("a1"), OSCI_OK);
  makeInstance("stale", 200000000);
  Answer loaded = create("oscilloscope/system/cfg/load", &folder);
  ASSERT_EQ(loaded.result, dl::DL_OK);
  EXPECT_EQ(answerText(loaded), "Loading finished.");
  auto names = instMng->getInstances();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a1", "b2"}));
  EXPECT_EQ(recordTimeOf("a1"), 100000000u);
}

// The instance and system nodes read their folder from a string only:
// a persistence request (the type their metadata names) names none, and
// the persistence manager's own folder is saved and loaded.
TEST_F(SaveLoadNodeTest, APersistenceRequestNamesNoFolder) {
  makeInstance("p2", 100000000);
  const Variant set2 = request("set2/p2.json", "save");
  Answer saved = create("oscilloscope/instances/p2/cfg/save", &set2);
  ASSERT_EQ(saved.result, dl::DL_OK);
  EXPECT_EQ(answerText(saved), "Saving finished.");
  EXPECT_TRUE(std::filesystem::exists(root + "/oscilloscope/p2.json"));
  EXPECT_FALSE(std::filesystem::exists(root + "/set2/p2.json"));
  ASSERT_EQ(instMng->deleteInstance("p2"), OSCI_OK);
  makeInstance("p2", 300000000);
  const Variant param = request("set2/p2.json", "load");
  Answer loaded = create("oscilloscope/instances/p2/cfg/load", &param);
  ASSERT_EQ(loaded.result, dl::DL_OK);
  EXPECT_EQ(answerText(loaded), "Loading finished.");
  EXPECT_EQ(recordTimeOf("p2"), 100000000u);
  // The same for the whole system, a folder outside the root included.
  const std::string outside = dir.path() + "/outside";
  const Variant away = request(outside, "save");
  saved = create("oscilloscope/system/cfg/save", &away);
  ASSERT_EQ(saved.result, dl::DL_OK);
  EXPECT_EQ(answerText(saved), "Saving finished.");
  EXPECT_FALSE(std::filesystem::exists(outside));
}

TEST_F(SaveLoadNodeTest, RefusedRequestsTouchNothing) {
  const std::string outside = dir.path() + "/outside";
  std::filesystem::create_directories(outside);
  { std::ofstream(outside + "/keep.json") << "{}"; }
  makeInstance("s1", 400000000);
  struct Case {
    std::string address;
    std::string folder;
    dl::DlResult expected;
    const char* phase = nullptr;  // the folder in a persistence request with this phase
  };
  const std::string tooLong(5000, 'n');
  const Case cases[] = {
      // A name no file can have.
      {"oscilloscope/system/cfg/save", tooLong, dl::DL_SUBMODULE_FAILURE},
      {"oscilloscope/admin/cfg/save", tooLong, dl::DL_SUBMODULE_FAILURE, "save"},
      {"oscilloscope/admin/cfg/load", tooLong, dl::DL_SUBMODULE_FAILURE, "load"},
      {"oscilloscope/instances/nobody/cfg/save", "", dl::DL_SUBMODULE_FAILURE},
      {"oscilloscope/instances/nobody/cfg/load", "", dl::DL_SUBMODULE_FAILURE},
      {"oscilloscope/system/cfg/save", outside, dl::DL_SUBMODULE_FAILURE},
      {"oscilloscope/system/cfg/load", outside, dl::DL_SUBMODULE_FAILURE},
      {"oscilloscope/system/cfg/save", "../outside", dl::DL_SUBMODULE_FAILURE},
      {"oscilloscope/system/cfg/load", "a/../../outside", dl::DL_SUBMODULE_FAILURE},
      {"oscilloscope/instances/s1/cfg/save", outside + "/s1.json", dl::DL_SUBMODULE_FAILURE},
  };
  for (const Case& c : cases) {
    const Variant folder = c.phase != nullptr ? request(c.folder, c.phase) : text(c.folder);
    const Answer a = create(c.address, c.folder.empty() ? nullptr : &folder);
    EXPECT_EQ(a.result, c.expected) << c.address << " " << c.folder.substr(0, 64);
    if (c.folder == tooLong) continue;
    ASSERT_EQ(a.value.getType(), dl::VariantType::FLATBUFFERS) << c.address;
    const auto* diagnosis = flatbuffers::GetRoot<dl::Diagnosis>(a.value.getData());
    ASSERT_NE(diagnosis->dynamicDescription(), nullptr);
    EXPECT_EQ(diagnosis->dynamicDescription()->str(), "backup or restore failed ,DLResult: DL_SUBMODULE_FAILURE")
        << c.address << " " << c.folder;
    EXPECT_EQ(diagnosis->mainDiagnosisCode(), 0x100F0009u);
  }
  EXPECT_TRUE(std::filesystem::exists(outside + "/keep.json"));
  EXPECT_FALSE(std::filesystem::exists(outside + "/s1.json"));
  EXPECT_EQ(recordTimeOf("s1"), 400000000u);

  // Admin requests that are no persistence request get an answer too.
  Variant garbage;
  const uint8_t bytes[16] = {0xFF, 0xFF, 0xFF, 0x7F};
  garbage.setFlatbuffers(bytes, sizeof bytes);
  const Variant plain = text("x");
  for (const std::string address : {"oscilloscope/admin/cfg/load", "oscilloscope/admin/cfg/save"}) {
    EXPECT_EQ(create(address, &garbage).result, dl::DL_INVALID_VALUE) << address;
    EXPECT_EQ(create(address, &plain).result, dl::DL_INVALID_VALUE) << address;
    EXPECT_EQ(create(address, nullptr).result, dl::DL_INVALID_VALUE) << address;
  }
}

// A failed save or load of the instance and system nodes is reported as a
// diagnosis naming the operation, the manager's result, the instance and
// the folder; the admin nodes answer their failure without one.
TEST_F(SaveLoadNodeTest, AFailedSaveOrLoadReportsWhatFailed) {
  DiagnosisCapture diag;
  makeInstance("s1", 400000000);
  // A name no file can have.
  const std::string tooLong(5000, 'n');
  struct Case {
    std::string address;
    std::string folder;
    const char* phase;       // a persistence request with this phase, else a string
    std::string operation;   // "" for no diagnosis
    std::string instance;
  };
  const Case cases[] = {
      {"oscilloscope/instances/nobody/cfg/save", "", nullptr, "0", "nobody"},
      {"oscilloscope/instances/nobody/cfg/load", "", nullptr, "1", "nobody"},
      {"oscilloscope/system/cfg/save", "../outside", nullptr, "2", ""},
      {"oscilloscope/admin/cfg/save", tooLong, "save", "", ""},
  };
  for (const Case& c : cases) {
    diag.log().clear();
    const Variant value = c.phase != nullptr ? request(c.folder, c.phase) : text(c.folder);
    const Answer a = create(c.address, c.folder.empty() ? nullptr : &value);
    EXPECT_EQ(a.result, dl::DL_SUBMODULE_FAILURE) << c.address;
    const auto reported = diag.log().find(0x0C310394);
    if (c.operation.empty()) {
      EXPECT_EQ(reported, nullptr) << c.address;
      continue;
    }
    ASSERT_NE(reported, nullptr) << c.address;
    EXPECT_EQ(reported->mainCode, 0x100F0009u);
    EXPECT_EQ(reported->entity, "Oscilloscope");
    const std::string head = "backup_restore op:" + c.operation + " failed with: '0x";
    const std::string tail = "' inst_name:" + c.instance + " workpath:" + c.folder + " ";
    ASSERT_GT(reported->text.size(), head.size() + tail.size()) << reported->text;
    EXPECT_EQ(reported->text.substr(0, head.size()), head) << reported->text;
    EXPECT_EQ(reported->text.substr(reported->text.size() - tail.size()), tail) << reported->text;
    // The manager's result, negative, in hexadecimal.
    const std::string code = reported->text.substr(head.size(), reported->text.size() - head.size() - tail.size());
    EXPECT_GE(std::stoul(code, nullptr, 16), 0x80000000ul) << reported->text;
  }
}

TEST_F(SaveLoadNodeTest, ASystemSaveOverAPlantedLinkFailsWithItsReason) {
  makeInstance("a1", 100000000);
  const std::string outside = dir.path() + "/outside";
  std::filesystem::create_directories(outside);
  std::filesystem::create_directories(root + "/set2");
  { std::ofstream(outside + "/a1.json") << "keep"; }
  ASSERT_EQ(::symlink((outside + "/a1.json").c_str(), (root + "/set2/a1.json").c_str()), 0);
  const Variant folder = text("set2");
  const Answer saved = create("oscilloscope/system/cfg/save", &folder);
  EXPECT_NE(saved.result, dl::DL_OK);
  ASSERT_EQ(saved.value.getType(), dl::VariantType::FLATBUFFERS);
  const auto* diagnosis = flatbuffers::GetRoot<dl::Diagnosis>(saved.value.getData());
  ASSERT_NE(diagnosis->dynamicDescription(), nullptr);
  EXPECT_NE(diagnosis->dynamicDescription()->str().find("backup or restore failed"), std::string::npos);
  EXPECT_EQ(fileText(outside + "/a1.json"), "keep");
  EXPECT_TRUE(std::filesystem::is_symlink(root + "/set2/a1.json"));
}

TEST_F(SaveLoadNodeTest, SolutionPhasesThroughTheAdminNodes) {
  makeInstance("s1", 500000000);
  const Variant save = request(root, "SAVE");
  Answer saved = create("oscilloscope/admin/cfg/save", &save);
  ASSERT_EQ(saved.result, dl::DL_OK);
  EXPECT_EQ(answerText(saved), "Saving finished.");
  ASSERT_TRUE(std::filesystem::exists(root + "/oscilloscope/s1.json"));
  makeInstance("other", 200000000);
  for (const std::string phase : {"QUERY", "PREPARE", "VALIDATE", "ACTIVATE", "ABORT"}) {
    const Variant param = request(root, phase);
    Answer a = create("oscilloscope/admin/cfg/load", &param);
    EXPECT_EQ(a.result, dl::DL_OK) << phase;
    EXPECT_EQ(answerText(a), "Loading finished.") << phase;
  }
  // Only the load phase replaces the instances.
  EXPECT_EQ(recordTimeOf("other"), 200000000u);
  const Variant load = request(root, "LOAD");
  ASSERT_EQ(create("oscilloscope/admin/cfg/load", &load).result, dl::DL_OK);
  EXPECT_EQ(instMng->getInstances(), std::vector<std::string>{"s1"});
  for (const std::string phase : {"LOAD", "PREPARE", "ABORT"}) {
    const Variant away = request(dir.path() + "/../elsewhere", phase);
    EXPECT_NE(create("oscilloscope/admin/cfg/load", &away).result, dl::DL_OK) << phase;
  }
}

TEST_F(SaveLoadNodeTest, StopWaitsForTheWorkersAndEveryCreateIsAnswered) {
  makeInstance("s1", 300000000);
  constexpr int kRequests = 8;
  std::mutex mutex;
  std::condition_variable done;
  std::vector<dl::DlResult> results;
  for (int i = 0; i < kRequests; ++i) {
    const Variant folder = text("par" + std::to_string(i % 2));
    ASSERT_EQ(client->createAsync(i % 2 == 0 ? "oscilloscope/system/cfg/save" : "oscilloscope/instances/s1/cfg/save",
                                  folder,
                                  [&](dl::DlResult result, const Variant*) {
                                    std::lock_guard<std::mutex> lock(mutex);
                                    results.push_back(result);
                                    done.notify_all();
                                  }, ""),
              dl::DL_OK);
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(10), [&] { return results.size() == kRequests; }));
  }
  for (dl::DlResult r : results) EXPECT_EQ(r, dl::DL_OK);
  AppMgr* app = cmp.getAppManager();
  // A create that races the stop either ran to its answer or was refused.
  std::thread late([&] {
    Variant v;
    client->createSync("oscilloscope/system/cfg/save", &v, "");
  });
  app->stop();
  EXPECT_EQ(AppMgrProbe::runningWorkers(*app), 0u);
  EXPECT_FALSE(AppMgrProbe::workersOpen(*app));
  late.join();
}


TEST_F(SaveLoadNodeTest, TheComponentsStartRestoresTheSavedInstances) {
  makeInstance("boot1", 400000000);
  ASSERT_EQ(create("oscilloscope/instances/boot1/cfg/save", nullptr).result, dl::DL_OK);
  persist.reset();
  cmp.stop();
  cmp.deinit();
  ASSERT_EQ(cmp.init(), 0);
  mgr = AppMgrProbe::providerMgr(*cmp.getAppManager());
  ASSERT_EQ(start(), 0u);
  auto restored = cmp.getAppManager()->getInstMngIf();
  EXPECT_EQ(restored->getInstances(), std::vector<std::string>{"boot1"});
  std::shared_ptr<IOsciInstance> instance;
  ASSERT_EQ(restored->getInstanceIf("boot1", instance), OSCI_OK);
  fbtypes::osciConfigFb record;
  instance->getInstCfgProp(record);
  EXPECT_EQ(record.buffer.recordingTime.value, 400000000u);
}


// A saved file the restore cannot read is reported after boot; start still
// succeeds. No saved file at all (2) reports nothing.
TEST_F(SaveLoadNodeTest, AFailedRestoreAfterBootIsReportedAndStartGoesOn) {
  makeInstance("boot1", 400000000);
  ASSERT_EQ(create("oscilloscope/instances/boot1/cfg/save", nullptr).result, dl::DL_OK);
  { std::ofstream(root + "/oscilloscope/boot1.json") << "no json"; }
  persist.reset();
  cmp.stop();
  cmp.deinit();
  DiagnosisCapture diag;
  for (const bool saved : {true, false}) {
    SCOPED_TRACE(saved);
    if (!saved) std::filesystem::remove_all(root + "/oscilloscope");
    diag.log().clear();
    ASSERT_EQ(cmp.init(), 0);
    mgr = AppMgrProbe::providerMgr(*cmp.getAppManager());
    EXPECT_EQ(start(), 0u);
    const auto reported = diag.log().find(0x0C310394);
    if (saved) {
      ASSERT_NE(reported, nullptr);
      EXPECT_EQ(reported->mainCode, 0x100F0009u);
      EXPECT_EQ(reported->entity, "Oscilloscope");
      EXPECT_EQ(reported->text.rfind("Restore error with:0x", 0), 0u) << reported->text;
      EXPECT_EQ(reported->text.substr(reported->text.size() - 12), " after boot ") << reported->text;
      EXPECT_NE(reported->text, "Restore error with:0x0 after boot ");
    } else {
      EXPECT_EQ(reported, nullptr);
    }
    cmp.stop();
    cmp.deinit();
  }
}

// Creates the callable when the factory is registered, as the scheduler
// does, and tells it its task only when the test says so.
class LateTaskScheduler : public common::scheduler::IScheduler2 {
 public:
  common::scheduler::SchedStatus registerCallableFactory(const std::shared_ptr<common::scheduler::ICallableFactory>& factory,
                                                         const std::string&) override {
    callable = factory->createCallable(Variant());
    return common::scheduler::SCHED_S_OK;
  }
  common::scheduler::SchedStatus unregisterCallableFactory(const std::shared_ptr<common::scheduler::ICallableFactory>&,
                                                           bool) override {
    return common::scheduler::SCHED_S_OK;
  }
  void tellCycle(uint32_t microseconds) {
    flatbuffers::FlatBufferBuilder builder;
    const auto name = builder.CreateString("OrdixAutomation");
    common::scheduler::fbs::TaskBuilder task(builder);
    task.add_name(name);
    task.add_cycleTime(microseconds);
    builder.Finish(task.Finish());
    Variant data;
    data.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    ASSERT_EQ(callable->execute(common::scheduler::SCHED_EVENT_TASK_PROPERTIES_CHANGE,
                                common::scheduler::SCHED_EVENT_PHASE_EXECUTE, data),
              common::scheduler::SCHED_EVENT_RESPONSE_OKAY);
  }
  std::shared_ptr<common::scheduler::ICallable> callable;
};

// A configuration saved with a 2 ms interval on a 2 ms cycle comes back
// after boot although the callable starts out with a 20 ms cycle.
TEST_F(SaveLoadNodeTest, TheRestoreAfterBootWaitsForTheCycleTheSchedulerTells) {
  makeInstance("fast", 400000000);
  {
    std::shared_ptr<IOsciInstance> instance;
    ASSERT_EQ(instMng->getInstanceIf("fast", instance), OSCI_OK);
    fbtypes::osciConfigFb record;
    ASSERT_EQ(instance->getInstCfgProp(record), OSCI_OK);
    record.buffer.recordingInterval.value = 20000;
    ASSERT_EQ(instance->setInstCfgProp(record), OSCI_OK);
  }
  ASSERT_EQ(create("oscilloscope/instances/fast/cfg/save", nullptr).result, dl::DL_OK);
  persist.reset();
  cmp.stop();
  cmp.deinit();
  LateTaskScheduler scheduler;
  cmp.addScheduler(&scheduler);
  ASSERT_EQ(cmp.init(), 0);
  AppMgr* app = cmp.getAppManager();
  AppMgrProbe::setCycleWait(*app, std::chrono::seconds(30));
  ASSERT_EQ(cmp.start(), 0);
  ASSERT_TRUE(scheduler.callable);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The restore's worker still waits for the cycle, and nothing is restored.
  EXPECT_EQ(AppMgrProbe::runningWorkers(*app), 1u);
  EXPECT_TRUE(app->getInstMngIf()->getInstances().empty());
  scheduler.tellCycle(2000);
  for (int i = 0; i < 500 && AppMgrProbe::runningWorkers(*app) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(AppMgrProbe::runningWorkers(*app), 0u);
  auto restored = app->getInstMngIf();
  EXPECT_EQ(restored->getInstances(), std::vector<std::string>{"fast"});
  std::shared_ptr<IOsciInstance> instance;
  if (restored->getInstanceIf("fast", instance) == OSCI_OK && instance) {
    fbtypes::osciConfigFb record;
    instance->getInstCfgProp(record);
    EXPECT_EQ(record.buffer.recordingInterval.value, 20000u);
  }
  cmp.stop();
  cmp.removeScheduler(&scheduler);
}

// Clients are served before the scheduler tells the cycle: the instances
// they make meanwhile are newer than the saved files and stay, a saved file
// of the same name included; the other saved instances come back.
TEST_F(SaveLoadNodeTest, TheRestoreAfterBootKeepsTheInstancesClientsMadeBeforeIt) {
  makeInstance("saved", 400000000);
  makeInstance("mine", 400000000);
  ASSERT_EQ(create("oscilloscope/system/cfg/save", nullptr).result, dl::DL_OK);
  persist.reset();
  cmp.stop();
  cmp.deinit();
  LateTaskScheduler scheduler;
  cmp.addScheduler(&scheduler);
  ASSERT_EQ(cmp.init(), 0);
  AppMgr* app = cmp.getAppManager();
  AppMgrProbe::setCycleWait(*app, std::chrono::seconds(30));
  ASSERT_EQ(cmp.start(), 0);
  ASSERT_TRUE(scheduler.callable);
  ASSERT_EQ(AppMgrProbe::runningWorkers(*app), 1u);
  instMng = app->getInstMngIf();
  for (const char* name : {"mine", "other"}) {
    const Variant value = text(name);
    ASSERT_EQ(create("oscilloscope/instances", &value).result, dl::DL_OK) << name;
  }
  Variant buffer;
  ASSERT_EQ(client->readSync("oscilloscope/instances/mine/cfg/buffer", &buffer, ""), dl::DL_OK);
  const uint64_t made = recordTimeOf("mine");
  ASSERT_NE(made, 400000000u);
  scheduler.tellCycle(2000);
  for (int i = 0; i < 3000 && AppMgrProbe::runningWorkers(*app) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(AppMgrProbe::runningWorkers(*app), 0u);
  std::vector<std::string> names = instMng->getInstances();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"mine", "other", "saved"}));
  EXPECT_EQ(recordTimeOf("mine"), made);
  EXPECT_EQ(recordTimeOf("saved"), 400000000u);
  EXPECT_EQ(client->readSync("oscilloscope/instances/mine/cfg/buffer", &buffer, ""), dl::DL_OK);
  cmp.stop();
  cmp.removeScheduler(&scheduler);
}

TEST_F(SaveLoadNodeTest, QueriesAndFolderLoadsAreRefusedWhileAnInstanceIsActive) {
  makeInstance("s1", 400000000);
  ASSERT_EQ(create("oscilloscope/system/cfg/save", nullptr).result, dl::DL_OK);
  makeInstance("extra", 200000000);
  auto system = cmp.getSystemStateComponent();
  ASSERT_NE(system, nullptr);
  // The instance manager reports an active instance as state 3.
  system->setState(common::systemhandler::ComponentState(3));
  const Variant query = request(root, "QUERY");
  EXPECT_EQ(create("oscilloscope/admin/cfg/load", &query).result, dl::DL_SUBMODULE_FAILURE);
  EXPECT_EQ(create("oscilloscope/system/cfg/load", nullptr).result, dl::DL_SUBMODULE_FAILURE);
  auto names = instMng->getInstances();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"extra", "s1"}));
  // Saving goes on.
  EXPECT_EQ(create("oscilloscope/system/cfg/save", nullptr).result, dl::DL_OK);
  // The load phase follows the query's answer and does not ask again: it
  // replaces every instance that may be deleted in its state.
  makeInstance("late", 200000000);
  const Variant load = request(root, "LOAD");
  EXPECT_EQ(create("oscilloscope/admin/cfg/load", &load).result, dl::DL_OK);
  names = instMng->getInstances();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"extra", "s1"})) << "the saved set, without the later one";
}

}  // namespace
