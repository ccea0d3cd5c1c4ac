// Load and save of cam tables through the data layer's persistence service:
// real files in a temporary configuration folder, real point-table nodes.

#include <filesystem>
#include <fstream>

#include "cfg/sync_cam_cfg.h"
#include "cfg_nodes_fixture.h"
#include "comm/datalayer/persistence_helper.h"
#include "motion/core/cfg/ext_cfg_mgr.h"
#include "motion/core/i_system.h"
#include "motion/sync/cam_table_mgr.h"
#include "motion/sync/debug_trace.h"
#include "journal_double.h"
#include "null_system.h"
#include "sysCfgSinglePointTable_generated.h"

namespace nodes_test {
namespace {

namespace fs = std::filesystem;
using motion::sync::SyncCamCfg;
using motion::sync::SyncCfgHelper;

class NoSystem : public kernel_test::NullSystem {};

dl::Variant points(const std::vector<double>& p) {
  flatbuffers::FlatBufferBuilder b;
  const auto n = b.CreateString("ignored");
  const auto v = b.CreateVector(p);
  motion::sync::fbtypes::SysCfgSinglePointTableBuilder t(b);
  t.add_name(n);
  t.add_points(v);
  b.Finish(t.Finish());
  return fbValue(b);
}

class CamCfgPersistenceTest : public CfgNodesTest {
 protected:
  void SetUp() override {
    CfgNodesTest::SetUp();
    motion::sync::Frame::getInstance().setPersistenceHelper(dlSystem->persistenceHelper()->getCInterface());
    sync_test::Kernel::get().ext.extCfgMgr = &extCfgMgr;
    cfg = std::make_unique<SyncCamCfg>();
    cfgDir = fs::path(dir.path()) / "cfgA";
    fs::create_directories(cfgDir);
  }
  void TearDown() override {
    cfg.reset();
    sync_test::Kernel::get().ext.extCfgMgr = nullptr;
    motion::sync::Frame::getInstance().setPersistenceHelper(nullptr);
    CfgNodesTest::TearDown();
  }
  dl::Variant param(const char* phase) {
    return motion::core::cfg::ExtCfgMgr::createPersistenceDataS(cfgDir.c_str(), "req7", phase);
  }
  std::uint32_t load(const char* phase) { return SyncCamCfg::loadCam(*cfg, system, axis.dia, param(phase)); }
  std::uint32_t save() { return SyncCamCfg::saveCam(*cfg, system, axis.dia, param("SAVE")); }
  // A save refused because a load is still marked active.
  bool camLoadActive() {
    return SyncCamCfg::executeCamCfgSave(param("SAVE"), "req7", *cfg, axis.dia) == 0xF0600018u;
  }
  bool flexLoadActive() {
    return motion::sync::SyncFlexCfg::executeFlexCfgSave(param("SAVE"), "req7", *flexCfg, axis, axis.dia) ==
           0xF0600018u;
  }
  fs::path tables() const { return cfgDir / "motion/System/Pointtables"; }
  std::vector<std::string> names() const { return cfg->getCamTableMgr()->getCamTableNames(); }

  NoSystem system;
  motion::core::cfg::ExtCfgMgr extCfgMgr;
  std::unique_ptr<SyncCamCfg> cfg;
  fs::path cfgDir;
};

TEST(SyncCfgHelperTest, FileNamesAndObjectsToModify) {
  const std::vector<std::pair<std::string, std::string>> paths = {
      {"motion/System/Pointtables/Cam1.json", "Cam1"}, {"a.b.json", "a.b"}, {"dir\\x.json", "x"},
      {"noext", "noext"}, {"motion/", ""}};
  for (const auto& [path, want] : paths) {
    std::string n = "old";
    EXPECT_TRUE(SyncCfgHelper::getFileNameFromPath(path, n));
    EXPECT_EQ(n, want) << path;
  }
  std::vector<std::string> files = {"C", "A", "N"}, existing = {"Z", "C", "B", "A"}, result;
  SyncCfgHelper::determineObjectsToBeModified(files, existing, result);
  EXPECT_EQ(result, (std::vector<std::string>{"A", "C", "B", "Z"}));
}

const std::string TABLES = "motion/cfg/functions/sync-motion/point-table/tables";

std::vector<double> readPoints(const Answer& a) {
  const auto* v = a.table<motion::sync::fbtypes::SysCfgSinglePointTable>();
  std::vector<double> out;
  if (v != nullptr && v->points() != nullptr) out.assign(v->points()->begin(), v->points()->end());
  return out;
}

TEST_F(CamCfgPersistenceTest, SaveThenLoadRestoresAddsAndRemovesTables) {
  ASSERT_EQ(create(TABLES, text("T1")).result, dl::DL_OK);
  ASSERT_EQ(write(TABLES + "/T1", points({0, 1, 2})).result, dl::DL_OK);
  ASSERT_EQ(create(TABLES, text("T2")).result, dl::DL_OK);
  ASSERT_EQ(save(), 0x600000u);
  EXPECT_FALSE(cfg->getDirtyFlag());
  ASSERT_TRUE(fs::exists(tables() / "T1.json"));
  ASSERT_TRUE(fs::exists(tables() / "T2.json"));
  std::ifstream in(tables() / "T1.json");
  const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(json.find("$persistence_header"), std::string::npos);
  // The folder as another device left it: T2 gone, T3 new, files the
  // configuration does not own beside them.
  fs::remove(tables() / "T2.json");
  fs::copy_file(tables() / "T1.json", tables() / "T3.json");
  fs::copy_file(tables() / "T1.json", tables() / "Cam1.JSON");
  fs::create_directories(tables() / "sub");
  fs::copy_file(tables() / "T1.json", tables() / "sub" / "T4.json");
  ASSERT_EQ(write(TABLES + "/T1", points({5, 6})).result, dl::DL_OK);

  EXPECT_EQ(load("QUERY"), 0x600000u);
  EXPECT_EQ(names().size(), 2u) << "QUERY changes nothing";
  ASSERT_EQ(load("LOAD"), 0x600000u);
  std::vector<std::string> n = names();
  std::sort(n.begin(), n.end());
  EXPECT_EQ(n, (std::vector<std::string>{"T1", "T3"}));
  EXPECT_EQ(readPoints(read(TABLES + "/T1")), (std::vector<double>{0, 1, 2}));
  EXPECT_EQ(readPoints(read(TABLES + "/T3")), (std::vector<double>{0, 1, 2}));
  EXPECT_FALSE(cfg->getDirtyFlag());
  EXPECT_FALSE(camLoadActive());
}

TEST_F(CamCfgPersistenceTest, FolderStatesAndBadFiles) {
  ASSERT_EQ(create(TABLES, text("Keep")).result, dl::DL_OK);
  // No folder at all: success, the tables stay, and so does the mark of
  // the change that no save has written yet.
  ASSERT_TRUE(cfg->getDirtyFlag());
  EXPECT_EQ(load("QUERY"), 0x600000u);
  EXPECT_EQ(load("LOAD"), 0x600000u);
  EXPECT_EQ(names(), (std::vector<std::string>{"Keep"}));
  EXPECT_TRUE(cfg->getDirtyFlag());
  // Other phases do nothing.
  for (const char* phase : {"PREPARE", "ACTIVATE", "", "nonsense"}) EXPECT_EQ(load(phase), 0x600000u) << phase;
  // A file whose name no table can carry, or that is no table value, ends
  // the load with its diagnosis.
  fs::create_directories(tables());
  std::ofstream(tables() / ".json") << "{}";
  std::ofstream(tables() / "Broken.json") << "not json";
  EXPECT_EQ(load("LOAD"), 0xF0600013u);
  EXPECT_EQ(axis.dia.last().main, 0x090F0054u);
  EXPECT_EQ(axis.dia.last().detail, 0x0C560222u);
  EXPECT_NE(axis.dia.last().text.find("[req7]"), std::string::npos);
  for (const auto& name : names()) EXPECT_FALSE(name.empty());
  EXPECT_FALSE(camLoadActive());
}

// A file whose name no table node can carry is not dropped quietly: the
// load fails there with its diagnosis, as for a file the node refuses;
// files before it are loaded, files after it are not.
TEST_F(CamCfgPersistenceTest, FileWithUnusableNameFailsTheLoadWhereItComes) {
  ASSERT_EQ(create(TABLES, text("A")).result, dl::DL_OK);
  ASSERT_EQ(write(TABLES + "/A", points({0, 1, 2})).result, dl::DL_OK);
  ASSERT_EQ(save(), 0x600000u);
  fs::copy_file(tables() / "A.json", tables() / ".json");
  fs::copy_file(tables() / "A.json", tables() / "C.json");
  ASSERT_EQ(write(TABLES + "/A", points({7})).result, dl::DL_OK);
  EXPECT_EQ(load("LOAD"), 0xF0600013u);
  EXPECT_EQ(axis.dia.last().main, 0x090F0054u);
  EXPECT_EQ(axis.dia.last().detail, 0x0C560222u);
  EXPECT_NE(axis.dia.last().text.find("no valid cam table name"), std::string::npos);
  EXPECT_NE(axis.dia.last().text.find("[req7]"), std::string::npos);
  EXPECT_EQ(readPoints(read(TABLES + "/A")), (std::vector<double>{7})) << "sorted after the nameless file";
  EXPECT_EQ(names(), (std::vector<std::string>{"A"}));
  EXPECT_TRUE(cfg->getDirtyFlag());
  EXPECT_FALSE(camLoadActive());
}

// A file named ".json" gives an empty name: taken as a table, no node would
// serve it, and every later save would fail on it. The load refuses it and
// the configuration stays saveable.
TEST_F(CamCfgPersistenceTest, AFileNoTableNodeCanServeLeavesTheConfigurationSaveable) {
  ASSERT_EQ(create(TABLES, text("A")).result, dl::DL_OK);
  ASSERT_EQ(write(TABLES + "/A", points({0, 1, 2})).result, dl::DL_OK);
  ASSERT_EQ(save(), 0x600000u);
  fs::copy_file(tables() / "A.json", tables() / ".json");
  EXPECT_EQ(load("LOAD"), 0xF0600013u);
  EXPECT_EQ(axis.dia.last().detail, 0x0C560222u);
  EXPECT_EQ(names(), (std::vector<std::string>{"A"}));
  EXPECT_EQ(save(), 0x600000u) << "no table without a node was made";
}

// A file's name is the table's name: names the node's write takes, also
// ones a create through the node would refuse, are loaded as they are.
TEST_F(CamCfgPersistenceTest, FileNamesBecomeTableNames) {
  ASSERT_EQ(create(TABLES, text("A")).result, dl::DL_OK);
  ASSERT_EQ(write(TABLES + "/A", points({0, 1, 2})).result, dl::DL_OK);
  ASSERT_EQ(save(), 0x600000u);
  for (const char* file : {"a.b.json", "B bad.json", "B*bad.json", "*.json"}) {
    fs::copy_file(tables() / "A.json", tables() / file);
  }
  fs::remove(tables() / "A.json");
  EXPECT_EQ(load("QUERY"), 0x600000u);
  ASSERT_EQ(load("LOAD"), 0x600000u);
  std::vector<std::string> n = names();
  std::sort(n.begin(), n.end());
  EXPECT_EQ(n, (std::vector<std::string>{"*", "B bad", "B*bad", "a.b"}));
  for (const char* table : {"a.b", "B bad", "B*bad"}) {
    EXPECT_EQ(readPoints(read(TABLES + "/" + table)), (std::vector<double>{0, 1, 2})) << table;
  }
  EXPECT_FALSE(cfg->getDirtyFlag());
  fs::remove_all(tables());
  EXPECT_EQ(save(), 0x600000u);
  EXPECT_TRUE(fs::exists(tables() / "B*bad.json"));
}

TEST_F(CamCfgPersistenceTest, RefusalsWithoutServiceOrParameters) {
  EXPECT_EQ(SyncCamCfg::loadCam(*cfg, system, axis.dia, dl::Variant()), 0xF060000Du);
  EXPECT_EQ(SyncCamCfg::saveCam(*cfg, system, axis.dia, dl::Variant()), 0xF060000Du);
  motion::sync::Frame::getInstance().setPersistenceHelper(nullptr);
  EXPECT_EQ(load("LOAD"), 0xF0600003u);
  EXPECT_EQ(save(), 0xF0600003u);
  EXPECT_FALSE(camLoadActive());
}

// Files A.json and B.json with the tables A and C, C in use: QUERY checks
// A, then C, and reports C; LOAD cannot remove C, traces it and loads no
// file; once C is free the load removes it, overwrites A and adds B.
TEST_F(CamCfgPersistenceTest, ATableInUseStopsQueryAndLoad) {
  motion::sync::test::JournalDouble journal;
  motion::sync::DebugTrace::setTrace(motion::sync::DebugTrace::getBufferedTrace());
  motion::sync::DebugTrace::setTraceEnablingState(common::log::trace::EnablingState(true, true, true));
  ASSERT_EQ(create(TABLES, text("A")).result, dl::DL_OK);
  ASSERT_EQ(write(TABLES + "/A", points({0, 1, 2})).result, dl::DL_OK);
  ASSERT_EQ(create(TABLES, text("B")).result, dl::DL_OK);
  ASSERT_EQ(write(TABLES + "/B", points({5})).result, dl::DL_OK);
  ASSERT_EQ(save(), 0x600000u);
  auto mgr = std::dynamic_pointer_cast<motion::sync::CamTableMgr>(cfg->getCamTableMgr());
  ASSERT_NE(mgr, nullptr);
  ASSERT_EQ(mgr->removeCamTable("B"), motion::sync::CAM_TABLE_OK);
  ASSERT_EQ(create(TABLES, text("C")).result, dl::DL_OK);
  ASSERT_EQ(write(TABLES + "/A", points({7})).result, dl::DL_OK);
  unsigned index = 0;
  ASSERT_TRUE(mgr->getCamIndexByName("C", index));
  ASSERT_TRUE(mgr->bIncrementUsageCounter(index));

  EXPECT_EQ(load("QUERY"), 0xF0600016u);
  EXPECT_EQ(axis.dia.last().main, 0x080F0E00u);
  EXPECT_EQ(axis.dia.last().detail, 0x0C56022Cu);
  EXPECT_EQ(axis.dia.last().text, "Cam table C is currently in use and cannot be changed [req7]");
  EXPECT_EQ(load("LOAD"), 0xF0600016u);
  EXPECT_EQ(journal.count("Could not delete cam table with name: C [req7]"), 1u);
  std::vector<std::string> n = names();
  std::sort(n.begin(), n.end());
  EXPECT_EQ(n, (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(readPoints(read(TABLES + "/A")), (std::vector<double>{7})) << "no file loaded";
  EXPECT_TRUE(cfg->getDirtyFlag());

  ASSERT_TRUE(mgr->bDecrementUsageCounter(index));
  EXPECT_EQ(load("QUERY"), 0x600000u);
  ASSERT_EQ(load("LOAD"), 0x600000u);
  n = names();
  std::sort(n.begin(), n.end());
  EXPECT_EQ(n, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(readPoints(read(TABLES + "/A")), (std::vector<double>{0, 1, 2}));
  EXPECT_EQ(readPoints(read(TABLES + "/B")), (std::vector<double>{5}));
  EXPECT_FALSE(cfg->getDirtyFlag());
  EXPECT_FALSE(camLoadActive());
}

// A service table with an entry missing is not called through it: the phase
// that needs the entry answers with the missing-service code and changes no
// table; a load without a handle or the absolute-path entry stops at its start.
TEST_F(CamCfgPersistenceTest, AServiceTableWithAMissingEntryIsNotCalledThroughIt) {
  ASSERT_EQ(create(TABLES, text("A")).result, dl::DL_OK);
  ASSERT_EQ(write(TABLES + "/A", points({0, 1, 2})).result, dl::DL_OK);
  ASSERT_EQ(save(), 0x600000u);
  const PersistenceHelperItf* full = dlSystem->persistenceHelper()->getCInterface();
  ASSERT_NE(full, nullptr);
  struct Case {
    const char* what;
    void (*strip)(PersistenceHelperItf&);
    const char* phase;
  };
  const Case cases[] = {
      {"no handle", [](PersistenceHelperItf& t) { t.handle = nullptr; }, "LOAD"},
      {"no absolute path", [](PersistenceHelperItf& t) { t.PST_getAbsolutePath = nullptr; }, "QUERY"},
      {"no folder browse (query)", [](PersistenceHelperItf& t) { t.PST_browseDirectoryRegex2 = nullptr; }, "QUERY"},
      {"no folder browse (load)", [](PersistenceHelperItf& t) { t.PST_browseDirectoryRegex2 = nullptr; }, "LOAD"},
      {"no file load", [](PersistenceHelperItf& t) { t.PST_loadDataaddress2 = nullptr; }, "LOAD"},
      {"no file save", [](PersistenceHelperItf& t) { t.PST_saveDataaddress2 = nullptr; }, "SAVE"},
  };
  for (const Case& c : cases) {
    PersistenceHelperItf table = *full;
    c.strip(table);
    motion::sync::Frame::getInstance().setPersistenceHelper(&table);
    const std::uint32_t r = std::string(c.phase) == "SAVE" ? save() : load(c.phase);
    motion::sync::Frame::getInstance().setPersistenceHelper(full);
    EXPECT_EQ(r, 0xF0600003u) << c.what;
    EXPECT_EQ(names(), (std::vector<std::string>{"A"})) << c.what;
    EXPECT_EQ(readPoints(read(TABLES + "/A")), (std::vector<double>{0, 1, 2})) << c.what;
    EXPECT_FALSE(camLoadActive()) << c.what;
  }
  // Without the last-error entry a file the node refuses still ends the
  // load with its diagnosis, without the service's detail.
  std::ofstream(tables() / "Broken.json") << "not json";
  PersistenceHelperItf table = *full;
  table.PST_getLastError = nullptr;
  motion::sync::Frame::getInstance().setPersistenceHelper(&table);
  const std::uint32_t r = load("LOAD");
  motion::sync::Frame::getInstance().setPersistenceHelper(full);
  EXPECT_EQ(r, 0xF0600013u);
  EXPECT_EQ(axis.dia.last().detail, 0x0C560222u);
  EXPECT_NE(axis.dia.last().text.find("Detail:  [req7]"), std::string::npos) << axis.dia.last().text;
}

TEST_F(CamCfgPersistenceTest, FlexGroupsSaveLoadAndNameRule) {
  using motion::sync::SyncFlexCfg;
  const fs::path folder = cfgDir / "motion/Axis" / axis.dia.getObjName() / "Flexprofiles";
  // No folder: success, nothing changed.
  EXPECT_EQ(SyncFlexCfg::loadFlex(*flexCfg, axis, axis.dia, param("QUERY")), 0x600000u);
  EXPECT_EQ(SyncFlexCfg::loadFlex(*flexCfg, axis, axis.dia, param("LOAD")), 0x600000u);
  ASSERT_EQ(SyncFlexCfg::saveFlex(*flexCfg, axis, axis.dia, param("SAVE")), 0x600000u);
  std::vector<std::string> groups;
  flexCfg->getFlexprofileMgr()->findProfile("flexprofileBasic")->getAllGroupNames(groups);
  for (const auto& g : groups) EXPECT_TRUE(fs::exists(folder / (g + ".json"))) << g;
  if (!groups.empty()) {
    EXPECT_EQ(SyncFlexCfg::loadFlex(*flexCfg, axis, axis.dia, param("LOAD")), 0x600000u);
  }
  // A group the nodes cannot address ends the load before anything changes.
  fs::create_directories(folder);
  std::ofstream(folder / "4.json") << "{}";
  EXPECT_EQ(SyncFlexCfg::loadFlex(*flexCfg, axis, axis.dia, param("LOAD")), 0xF060000Du);
  EXPECT_EQ(axis.dia.last().detail, 0x0C550606u);
  EXPECT_EQ(axis.dia.last().text, "Only '0', '1', '2', '3' are allowed as flexprofile name [req7]");
  EXPECT_FALSE(flexLoadActive());
  // The folder is named after the axis' own diagnosis object, whatever the
  // request's is called; the request's object gets the diagnoses.
  fs::remove_all(folder);
  kernel_test::RecordingDia request("Request");
  ASSERT_EQ(SyncFlexCfg::saveFlex(*flexCfg, axis, request, param("SAVE")), 0x600000u);
  for (const auto& g : groups) EXPECT_TRUE(fs::exists(folder / (g + ".json"))) << g;
  EXPECT_FALSE(fs::exists(cfgDir / "motion/Axis/Request"));
  fs::create_directories(folder);
  std::ofstream(folder / "5.json") << "{}";
  EXPECT_EQ(SyncFlexCfg::loadFlex(*flexCfg, axis, request, param("LOAD")), 0xF060000Du);
  EXPECT_EQ(request.last().detail, 0x0C550606u);
}

// An axis object without its own diagnosis object names its folder by the
// request's: the save goes where the request's axis keeps its groups.
TEST_F(CamCfgPersistenceTest, FlexFolderOfAnAxisWithoutItsOwnDiagnosisObject) {
  struct AxisWithoutDiagnosis : sync_test::TestAxis {
    using sync_test::TestAxis::TestAxis;
    motion::core::dia::IDia* getDiagnosis() override { return nullptr; }
  } bare("Bare");
  ASSERT_EQ(motion::sync::SyncFlexCfg::saveFlex(*flexCfg, bare, axis.dia, param("SAVE")), 0x600000u);
  const fs::path folder = cfgDir / "motion/Axis" / axis.dia.getObjName() / "Flexprofiles";
  std::vector<std::string> groups;
  flexCfg->getFlexprofileMgr()->findProfile("flexprofileBasic")->getAllGroupNames(groups);
  ASSERT_FALSE(groups.empty());
  for (const auto& g : groups) EXPECT_TRUE(fs::exists(folder / (g + ".json"))) << g;
}

// The validator reports each collected entry of an invalid group with
// segments once and still accepts the configuration; valid and empty
// groups give nothing.
TEST_F(CamCfgPersistenceTest, FlexValidatorReportsInvalidGroupsAndAccepts) {
  using namespace motion::sync;
  std::shared_ptr<IFlexprofile> basic = flexCfg->getFlexprofileMgr()->findProfile(FLEXPROFILE_BASIC);
  ASSERT_NE(basic, nullptr);
  ::FML_SegmentDescriptor seg{};
  seg.dGain = 90.0;
  seg.dRange = 180.0;
  seg.dLambda = 0.5;
  seg.uMaster = 1;
  FlexprofileSegmentAddData poly5;
  poly5.law = 1;
  FlexprofileGroupData good;
  good.segments = {seg};
  good.segmentAddData = {poly5};
  FlexprofileGroupData bad = good;
  bad.segmentAddData[0].law = FLEX_LAW_POINT_TABLE;
  bad.segmentAddData[0].pointTableName = "nowhere";
  DiagCollector collector;
  ASSERT_EQ(basic->setGroup("0", good, "t", collector), flex_result::OK);
  ASSERT_EQ(basic->setGroup("1", bad, "t", collector), flex_result::OK);
  ASSERT_EQ(basic->setGroup("2", FlexprofileGroupData{}, "t", collector), flex_result::OK);
  axis.dia.sent.clear();
  EXPECT_TRUE(SyncFlexCfg::validateFlexCfg(&axis, flexCfg, &axis.dia));
  // The profile's own validation reports too; the validator adds one
  // diagnosis per collected entry.
  std::vector<kernel_test::SentDiag> reported;
  for (const auto& d : axis.dia.sent) {
    if (d.text.rfind("Validation failed! ", 0) == 0) reported.push_back(d);
  }
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].main, 0x090F0510u);
  EXPECT_EQ(reported[0].detail, 0x0C550629u);
  EXPECT_EQ(reported[0].text, "Validation failed! Profile: 1, PointTable: nowhere");
  // Not a flex configuration, or no diagnosis object: accepted, nothing sent.
  axis.dia.sent.clear();
  EXPECT_TRUE(SyncFlexCfg::validateFlexCfg(&axis, cfg.get(), &axis.dia));
  EXPECT_TRUE(SyncFlexCfg::validateFlexCfg(&axis, flexCfg, nullptr));
  EXPECT_TRUE(axis.dia.sent.empty());
}

}  // namespace
}  // namespace nodes_test
