// PLC persistence against stored configurations below the test's own
// shared data folder, with the data layer's persistence helper and the
// PLC runtime stand-in.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm/datalayer/persistence_helper.h"
#include "concentrator.h"
#include "diagnosis_generated.h"
#include "persistence_param_generated.h"
#include "plc/cmp/datalayer/cmp_datalayer.h"
#include "plc/persistence/plc_persistence.h"
#include "test_support.h"

namespace plc::cmp::datalayer::test {
namespace {

using comm::datalayer::DlResult;
using comm::datalayer::Variant;
using plc::persistence::PlcPersistence;
namespace fs = std::filesystem;

// Collects what the callback was given so that a test can check it after the entry has returned.
// The codes stay 0 and the description empty when the answer carries no value. The result starts
// as DL_OK, so by itself it does not prove that an answer came; calls does.
struct Reply {
  int calls = 0;
  DlResult result = comm::datalayer::DL_OK;
  bool hasValue = false;
  uint32_t mainCode = 0;
  uint32_t detailedCode = 0;
  std::string description;
};

class PersistenceTest : public NodesTest {
 protected:
  // The base set-up and both starts come first, because the later lines build paths from base and
  // take the helper from system.
  void SetUp() override {
    NodesTest::SetUp();
    startDatalayer();
    startRuntime();
    work = base + "/work";
    fs::create_directories(work + "/data");
    // The runtime's boot projects live in the working directory's data.
    plcrt::Sim::setFileRoot(work + "/data");
    // The same helper pointer goes to both singletons, which outlive a single test. TearDown has
    // to take it back from both.
    helper = system->persistenceHelper()->getCInterface();
    PlcPersistence::getInstance()->m_persistenceHelper.store(helper);
    CmpDataLayer::instance().m_persistence.store(helper);
    ASSERT_EQ(CmpDataLayer::instance().setPlcSettgStringValue("cmp_od_util", "Plc.Path.Root", work), ERR_OK);
    cfg = base + "/shared/solutions/cfg1";
    storage = cfg + "/plc/run/linux-gcc-aarch64";
    // 65536 is 0x10000, the size the first load test asks for. A configuration with that size
    // changes nothing and needs no restart; another size, such as 131072, does.
    recorder().nvram = 65536;
    recorder().rebootCalls = 0;
    attachTrace();
  }
  // The pointers are cleared before the base tear-down, so neither singleton still holds this
  // test's helper while the data layer goes down or when the next test starts.
  void TearDown() override {
    PlcPersistence::getInstance()->m_persistenceHelper.store(nullptr);
    CmpDataLayer::instance().m_persistence.store(nullptr);
    NodesTest::TearDown();
  }

  // The arguments are path, phase, id, while the generated builder call takes path, id, phase; all
  // are strings, so a swap would compile. The id comes back in brackets at the end of the expected
  // descriptions, hence the many " [abc]"; an empty id leaves the bracket out.
  static Variant request(const std::string& path, const std::string& phase, const std::string& id = "abc") {
    flatbuffers::FlatBufferBuilder b;
    b.Finish(comm::datalayer::CreatePersistenceParamDirect(b, path.c_str(), id.c_str(), phase.c_str()));
    Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    return v;
  }
  // Sends the value to the save or the load entry and returns the recorded answer. The callback
  // writes into a local by reference, so the entry has to answer before it returns.
  Reply run(const Variant* value, bool save = false) {
    Reply reply;
    auto callback = [&reply](DlResult result, const Variant* v) {
      ++reply.calls;
      reply.result = result;
      reply.hasValue = v != nullptr;
      // A plain result without a diagnosis is a valid answer, the usual one on success. There is
      // no buffer to read then.
      if (v == nullptr) return;
      flatbuffers::Verifier verifier(static_cast<const uint8_t*>(v->getData()), v->getSize());
      EXPECT_TRUE(verifier.VerifyBuffer<comm::datalayer::Diagnosis>(nullptr));
      const auto* d = flatbuffers::GetRoot<comm::datalayer::Diagnosis>(v->getData());
      reply.mainCode = d->mainDiagnosisCode();
      reply.detailedCode = d->detailedDiagnosisCode();
      // The description is an optional flatbuffer string; an absent one is recorded as empty text.
      reply.description = d->dynamicDescription() != nullptr ? d->dynamicDescription()->str() : "";
    };
    if (save)
      PlcPersistence::getInstance()->saveConfiguration(value, callback);
    else
      PlcPersistence::getInstance()->loadConfiguration(value, callback);
    // With no call the default DL_OK would pass for success, and with two the second answer would
    // hide the first.
    EXPECT_EQ(reply.calls, 1);
    return reply;
  }
  // Every phase given here goes to the load entry, also "query", "prepare" or "abort"; the path is
  // that of cfg, not of its PLC part.
  Reply load(const std::string& phase = "load") {
    const Variant v = request(cfg, phase);
    return run(&v);
  }
  // Writes below the PLC part: "misc/plc_sysint.cfg" lands in cfg/plc/run/linux-gcc-aarch64/misc.
  // An existing file is replaced, which lets a test change the ini between two loads. The
  // temporary stream closes at the end of its statement, so the file is complete before a load
  // reads it.
  void store(const std::string& relative, const std::string& text) {
    const std::string path = storage + "/" + relative;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // The .app holds the same kind of text that download() takes, while .crc and .ret are mere fixed
  // texts. By default there is no .ret, which a load accepts with a trace; a missing .app or .crc
  // makes it fail.
  void storeApp(const std::string& name, bool retain = false) {
    store("data/" + name + ".app", appJson(name, ""));
    store("data/" + name + ".crc", "crc");
    if (retain) store("data/" + name + ".ret", "ret");
  }
  // Asks the runtime for the names it holds right now. Callers compare the whole list including
  // its order, so an application left over from before is noticed as well.
  std::vector<std::string> applications() {
    std::vector<std::string> names;
    EXPECT_EQ(CmpDataLayer::instance().getNamesOfApplications(names), ERR_OK);
    return names;
  }

  // Borrowed from system, not owned. Some tests also call it directly, passing its handle as the
  // first argument.
  PersistenceHelperItf* helper = nullptr;
  // Root directory given to the runtime; boot projects are expected in its data folder.
  std::string work;
  // Directory that a request names. Removing it removes storage too.
  std::string cfg;
  // The PLC part of cfg. Descriptions and traces name its files relative to cfg, starting with
  // "plc/run/".
  std::string storage;
};

TEST_F(PersistenceTest, LoadBringsTheBootApplicationsIntoTheRuntime) {
  // Retain data of A as the runtime writes it.
  ASSERT_EQ(download(appJson("A", "")), ERR_OK);
  // A is stopped here, so the check further down that it is not in APP_STATE_STOP shows that the
  // load set it running.
  ASSERT_EQ(CmpDataLayer::instance().stopApplication("A"), ERR_OK);
  int32_t kept = 4711;
  ASSERT_EQ(plcrt::Sim::writeVariable("A.GVL.kept", &kept, sizeof kept), ERR_OK);
  ASSERT_EQ(CmpDataLayer::instance().saveRetainMemory(), ERR_OK);
  fs::create_directories(storage + "/data");
  // The retain file is moved, not copied. Its presence in work/data after the load therefore
  // proves that the load brought it back.
  fs::rename(work + "/data/A.ret", storage + "/data/A.ret");
  // The live variable is overwritten with 0 after the save, so reading 4711 later can come only
  // from the restored file.
  kept = 0;
  ASSERT_EQ(plcrt::Sim::writeVariable("A.GVL.kept", &kept, sizeof kept), ERR_OK);

  // The size equals the 65536 from SetUp, so both applications are loaded at once and the reboot
  // count stays 0.
  store("misc/plc_sysint.cfg", "[CmpApp]\nApplication.1=A\nApplication.2=B\n[SYS_OD_RETAIN_MGR]\nplc.nvram.size=0x10000\n");
  storeApp("A");
  storeApp("B");
  store("data/.UserMgmtRightsDB.csv", "rights");
  const Reply reply = load();
  EXPECT_EQ(reply.result, comm::datalayer::DL_OK) << reply.description;
  EXPECT_FALSE(reply.hasValue);
  for (const char* file : {"A.app", "A.crc", "A.ret", "B.app", "B.crc", ".UserMgmtRightsDB.csv"})
    EXPECT_TRUE(fs::exists(work + "/data/" + file)) << file;
  // B was stored without retain data: the load succeeds all the same, creates no file for it and
  // leaves a trace.
  EXPECT_FALSE(fs::exists(work + "/data/B.ret"));
  EXPECT_TRUE(traced("No retain file 'plc/run/linux-gcc-aarch64/data/B.ret' available"));
  EXPECT_EQ(applications(), (std::vector<std::string>{"A", "B"}));
  ASSERT_EQ(plcrt::Sim::readVariable("A.GVL.kept", &kept, sizeof kept), ERR_OK);
  EXPECT_EQ(kept, 4711) << "retain data restored";
  plc::cmp::datalayer::AppState state = 0;
  ASSERT_EQ(CmpDataLayer::instance().getStateOfApplication("A", state), ERR_OK);
  EXPECT_NE(state, APP_STATE_STOP) << "running again after the restore";
  EXPECT_EQ(recorder().rebootCalls.load(), 0);
  // The phases around the load do nothing; abort keeps what was loaded.
  for (const char* phase : {"prepare", "validate", "activate", "abort"}) {
    const Reply r = load(phase);
    EXPECT_EQ(r.result, comm::datalayer::DL_OK) << phase;
    EXPECT_FALSE(r.hasValue) << phase;
  }
  EXPECT_EQ(applications(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(PersistenceTest, SingleApplicationWinsAndNumberingStopsAtTheFirstGap) {
  struct Case {
    const char* ini;
    std::vector<std::string> loaded;
  };
  // In the first row the unnumbered key beats Application.1. In the second, number 2 is missing,
  // so the search ends after A and C is not reached. The third shows that section and key names
  // are matched without regard to case.
  const std::vector<Case> cases = {
      {"[CmpApp]\nApplication=Main\nApplication.1=Other\n", {"Main"}},
      {"[CmpApp]\nApplication.1=A\nApplication.3=C\n", {"A"}},
      {"[cmpapp]\nAPPLICATION.1=A\n", {"A"}},
  };
  for (const Case& c : cases) {
    fs::remove_all(cfg);
    store("misc/plc_sysint.cfg", c.ini);
    // All four applications are stored in each round, so one that is not loaded was left out
    // because of the ini and not for want of its files. The rounds also show that a load replaces
    // what the previous one brought: Main is gone once A is loaded.
    for (const char* name : {"Main", "Other", "A", "C"}) storeApp(name);
    const Reply reply = load();
    EXPECT_EQ(reply.result, comm::datalayer::DL_OK) << c.ini << reply.description;
    EXPECT_EQ(applications(), c.loaded) << c.ini;
  }
}

TEST_F(PersistenceTest, AnotherRetainSizeIsConfiguredAndTheApplicationsWaitForTheRestart) {
  store("misc/plc_sysint.cfg", "[CmpApp]\nApplication=A\n[sys_od_retain_mgr]\nPLC.NVRAM.Size=131072\n");
  storeApp("A");
  // Something must be loaded beforehand, or the empty list after the load would not show a reset.
  ASSERT_EQ(download(appJson("Old", "")), ERR_OK);
  const Reply reply = load();
  EXPECT_EQ(reply.result, comm::datalayer::DL_OK) << reply.description;
  EXPECT_EQ(recorder().nvram.load(), 131072u);
  EXPECT_TRUE(applications().empty()) << "reset, and nothing loaded now";
  EXPECT_EQ(recorder().rebootCalls.load(), 1);
  {
    // The name list is a plain vector shared with the recorder, so it is read under the recorder's
    // mutex; the counters are read with load().
    std::lock_guard<std::mutex> lock(recorder().mutex);
    EXPECT_EQ(recorder().rebootNames, std::vector<std::string>{"A"});
  }
  // The files are already in place although nothing is loaded yet, ready for the runtime to pick
  // up after the restart.
  EXPECT_TRUE(fs::exists(work + "/data/A.app"));

  // A size the runtime refuses.
  store("misc/plc_sysint.cfg", "[CmpApp]\nApplication=A\n[sys_od_retain_mgr]\nPLC.NVRAM.Size=100\n");
  // Only the ini was replaced; A and its crc are still stored, so the size of 100 is what makes
  // this load fail.
  const Reply refused = load();
  EXPECT_EQ(refused.result, comm::datalayer::DL_INVALID_VALUE);
  EXPECT_EQ(refused.description, "Failed to set configured size of NVRAM [abc]");
  EXPECT_EQ(refused.mainCode, 0x0A0F0020u);
}

// A size that is no number, or that 32 bits cannot hold, is the default: cut
// to 32 bits, 0x100020000 would configure 131072 and hold the applications
// back for a restart.
TEST_F(PersistenceTest, ARetainSizeThatIsNoThirtyTwoBitNumberIsTheDefault) {
  struct Case {
    const char* size;
    bool loadedNow;
    uint32_t nvram;
  };
  // 0x100020000 and 4295098368 are the same number, 4294967296 + 131072, once in hexadecimal and
  // once in decimal. Its low 32 bits are 0x20000, the value of the last row, which fits and does
  // lead to a restart. The first three rows must end at 65536 and load at once.
  const Case cases[] = {
      {"0x100020000", true, 65536},
      {"4295098368", true, 65536},
      {"size", true, 65536},
      {"0x20000", false, 131072},
  };
  for (const Case& c : cases) {
    // Each round starts from the default size and a zero count, so a row's expectation does not
    // depend on the rows before it.
    recorder().nvram = 65536;
    recorder().rebootCalls = 0;
    fs::remove_all(cfg);
    store("misc/plc_sysint.cfg", std::string("[CmpApp]\nApplication=A\n[sys_od_retain_mgr]\nPLC.NVRAM.Size=") +
                                     c.size + "\n");
    storeApp("A");
    const Reply reply = load();
    EXPECT_EQ(reply.result, comm::datalayer::DL_OK) << c.size << " " << reply.description;
    EXPECT_EQ(recorder().nvram.load(), c.nvram) << c.size;
    EXPECT_EQ(recorder().rebootCalls.load(), c.loadedNow ? 0 : 1) << c.size;
    EXPECT_EQ(applications(), c.loadedNow ? std::vector<std::string>{"A"} : std::vector<std::string>{}) << c.size;
  }
}

// A configuration file that cannot be found or read fails before the
// running PLC is touched; from the file checks on, the applications are
// reset already and stay so.
TEST_F(PersistenceTest, BadConfigurationsFailAndResetOnlyOnceTheFileIsRead) {
  struct Case {
    const char* what;
    const char* ini;
    std::vector<std::string> apps;  // stored with .app and .crc
    const char* missing;            // removed from the storage again
    DlResult result;
    std::string description;
    bool reset;               // the running application is gone
  };
  // The reset column marks how far each load gets. A name with path separators and a broken
  // section header are refused while the ini is parsed, with Running untouched. The missing files
  // and the name listed twice come to light only when the copy list is built, after the reset.
  const std::vector<Case> cases = {
      {"missing crc", "[CmpApp]\nApplication=A\n", {"A"}, "data/A.crc", comm::datalayer::DL_SUBMODULE_FAILURE,
       "Could not find plc application file 'plc/run/linux-gcc-aarch64/data/A.crc' [abc]", true},
      {"missing app", "[CmpApp]\nApplication.1=A\nApplication.2=B\n", {"A", "B"}, "data/B.app",
       comm::datalayer::DL_SUBMODULE_FAILURE,
       "Could not find plc application file 'plc/run/linux-gcc-aarch64/data/B.app' [abc]", true},
      {"path name", "[CmpApp]\nApplication=../../etc/x\n", {}, nullptr, comm::datalayer::DL_SUBMODULE_FAILURE,
       "Failed to parse plc configuration file [abc]", false},
      {"malformed", "[CmpApp\nApplication=A\n", {"A"}, nullptr, comm::datalayer::DL_SUBMODULE_FAILURE,
       "Failed to parse plc configuration file [abc]", false},
      {"twice", "[CmpApp]\nApplication.1=A\nApplication.2=A\n", {"A"}, nullptr,
       comm::datalayer::DL_SUBMODULE_FAILURE, "Could not insert element 'A' to file copy list [abc]", true},
      {"no cfg file", nullptr, {"A"}, nullptr, comm::datalayer::DL_SUBMODULE_FAILURE,
       "Failed to discover plc configuration file 'plc/run/linux-gcc-aarch64/misc/plc_sysint.cfg' [abc]", false},
  };
  for (const Case& c : cases) {
    // Only a row that resets empties the runtime. Rows one and two each do, so the next row
    // downloads Running again; "path name" does not, so "malformed" finds it still there.
    if (applications().empty()) {
      ASSERT_EQ(download(appJson("Running", "")), ERR_OK) << c.what;
    }
    fs::remove_all(cfg);
    // The PLC part has to exist in each row. A configuration without it counts as one without a
    // PLC and loads with DL_OK.
    fs::create_directories(storage + "/data");
    if (c.ini != nullptr) store("misc/plc_sysint.cfg", c.ini);
    for (const auto& app : c.apps) storeApp(app);
    // Removed after storeApp has written the pair, so exactly one file is missing.
    if (c.missing != nullptr) fs::remove(storage + "/" + c.missing);
    const Reply reply = load();
    EXPECT_EQ(reply.result, c.result) << c.what;
    // Each refusal names its cause.
    ASSERT_TRUE(reply.hasValue) << c.what;
    EXPECT_EQ(reply.mainCode, 0x0A0F0020u) << c.what;
    EXPECT_EQ(reply.description, c.description) << c.what;
    EXPECT_EQ(applications(), c.reset ? std::vector<std::string>{} : std::vector<std::string>{"Running"}) << c.what;
    // Nothing is copied before all files are checked: in "missing app" A is complete, yet its file
    // does not arrive because B.app is absent.
    EXPECT_FALSE(fs::exists(work + "/data/A.app")) << c.what;
  }
}

TEST_F(PersistenceTest, AConfigurationWithoutPlcPartEmptiesThePlc) {
  ASSERT_EQ(download(appJson("Running", "")), ERR_OK);
  // The configuration directory exists but has no plc folder, which is different from a PLC part
  // that lacks its ini.
  fs::create_directories(cfg + "/other");
  const std::string rights = work + "/data/.UserMgmtRightsDB.csv";
  std::ofstream(rights) << "rights";
  const Reply reply = load();
  EXPECT_EQ(reply.result, comm::datalayer::DL_OK) << reply.description;
  EXPECT_TRUE(applications().empty());
  EXPECT_FALSE(fs::exists(rights));
  EXPECT_EQ(load().result, comm::datalayer::DL_OK) << "a missing data base is no error";
}

TEST_F(PersistenceTest, QueryRefusesWhileAnApplicationRuns) {
  EXPECT_EQ(load("query").result, comm::datalayer::DL_OK) << "no application loaded";
  ASSERT_EQ(download(appJson("A", "")), ERR_OK);
  ASSERT_EQ(download(appJson("B", "")), ERR_OK);
  // A stopped and B running: one running application is enough to refuse, whichever place it has
  // in the list.
  ASSERT_EQ(CmpDataLayer::instance().stopApplication("A"), ERR_OK);
  ASSERT_EQ(CmpDataLayer::instance().startApplication("B"), ERR_OK);
  const Reply reply = load("query");
  EXPECT_EQ(reply.result, comm::datalayer::DL_ALREADY_EXISTS);
  EXPECT_EQ(reply.mainCode, 0x080F0E00u);
  EXPECT_EQ(reply.detailedCode, 0x0C280100u);
  // The text before the id is empty here, so only the separating space and the bracket remain.
  EXPECT_EQ(reply.description, " [abc]");
  // Both applications are still loaded but stopped, and the query agrees: what counts is running,
  // not being loaded.
  ASSERT_EQ(CmpDataLayer::instance().stopApplication("B"), ERR_OK);
  EXPECT_EQ(load("query").result, comm::datalayer::DL_OK);
}

TEST_F(PersistenceTest, RequestsThatAreNoPersistenceParamAreInvalid) {
  EXPECT_EQ(run(nullptr).description, "Invalid parameter");
  Variant text;
  // The text is a valid phase name, but the value has the wrong type; the type decides.
  text.setValue(std::string("load"));
  const Reply r = run(&text);
  EXPECT_EQ(r.result, comm::datalayer::DL_INVALID_VALUE);
  EXPECT_EQ(r.description, "Invalid parameter");
  // This has to stand before the junk request below, which does leave that trace.
  EXPECT_FALSE(traced("Wrong data type"));
  Variant junk;
  // Marked as flatbuffers, so it passes the type check and fails on its content. The length is
  // given explicitly, 4 + 8 bytes, because the zero bytes would end a C string early.
  junk.setFlatbuffers("\x04\x00\x00\x00garbage!", 12);
  EXPECT_EQ(run(&junk).result, comm::datalayer::DL_INVALID_VALUE);
  EXPECT_TRUE(traced("Wrong data type"));
  // A verified request without its phase.
  flatbuffers::FlatBufferBuilder b;
  b.Finish(comm::datalayer::CreatePersistenceParamDirect(b, "x", "id", nullptr));
  Variant noPhase;
  noPhase.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  EXPECT_EQ(run(&noPhase).description, "Invalid parameter");
  // Unknown phases and phases of the other entry are answered, not run.
  for (const char* phase : {"QUERY", "Load", "save"}) {
    const Variant v = request(cfg, phase);
    const Reply reply = run(&v);
    EXPECT_EQ(reply.result, comm::datalayer::DL_OK) << phase;
    EXPECT_FALSE(reply.hasValue) << phase;
    EXPECT_TRUE(traced(std::string("Unsupported persistence phase '") + phase + "'")) << phase;
  }
  // The same the other way round: the save entry answers "load" with DL_OK and does not run it.
  const Variant loadPhase = request(cfg, "load");
  EXPECT_EQ(run(&loadPhase, true).result, comm::datalayer::DL_OK);
}

TEST_F(PersistenceTest, SaveCopiesTheDeviceConfigurationIntoTheStorage) {
  const std::string device = base + "/device";
  // The setting names device/misc/data, while the ini is expected one level up, in device/misc.
  ASSERT_EQ(CmpDataLayer::instance().setPlcSettgStringValue("SysFile", "FilePath.1", device + "/misc/data"), ERR_OK);
  const Variant v = request("", "save", "");
  const Reply missing = run(&v, true);
  EXPECT_EQ(missing.result, comm::datalayer::DL_FAILED);
  EXPECT_EQ(missing.description, "Failed to discover plc device cfg file") << "no id, no bracket";

  fs::create_directories(device + "/misc");
  std::ofstream(device + "/misc/plc_sysint.cfg") << "[CmpApp]\nApplication=A\n";
  // The helper's existence query sees only its storage: for the device
  // file it answers "missing" although the file is there.
  const std::string deviceFile = device + "/misc/plc_sysint.cfg";
  EXPECT_FALSE(helper->PST_fileExists(helper->handle, &deviceFile));
  const Reply saved = run(&v, true);
  EXPECT_EQ(saved.result, comm::datalayer::DL_OK) << saved.description;
  std::string root;
  // The request has an empty path, so the copy is looked up below the helper's own root path.
  ASSERT_EQ(helper->PST_getRootPath(helper->handle, &root), comm::datalayer::DL_OK);
  EXPECT_EQ(readFile(root + "/plc/run/linux-gcc-aarch64/misc/plc_sysint.cfg"), "[CmpApp]\nApplication=A\n");

  // Taken from the persistence only; the fixture's pointer stays set. The missing helper is
  // reported although the device file is there.
  PlcPersistence::getInstance()->m_persistenceHelper.store(nullptr);
  const Reply none = run(&v, true);
  EXPECT_EQ(none.result, comm::datalayer::DL_FAILED);
  EXPECT_EQ(none.description, "Interface of persistence helper is not available");
}


// The administration's cfg nodes hand their requests through the worker to
// the persistence, which answers them with its reply.
TEST_F(PersistenceTest, CfgNodesLoadAndSaveThroughTheWorker) {
  Concentrator concentrator(system->factory(), provider);
  ASSERT_EQ(concentrator.m_status.load(), 0u);
  ASSERT_EQ(concentrator.createRootNodes(), comm::datalayer::DL_OK);
  bool served = false;
  // The nodes are not assumed to be ready when createRootNodes returns. Polling waits up to 300
  // times 10 ms, about 3 seconds, and ends at the first successful browse.
  for (int i = 0; i < 300 && !served; ++i) {
    Variant v;
    served = client->browseSync("plc/admin/cfg", &v, "") == comm::datalayer::DL_OK;
    if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(served);

  // A configuration that names an application without its files: the
  // client's answer names the file.
  store("misc/plc_sysint.cfg", "[CmpApp]\nApplication=Ghost\n");
  // Not const: createSync puts the answer into the same variant, so afterwards it holds the
  // diagnosis instead of the request.
  Variant missing = request(cfg, "load");
  EXPECT_EQ(client->createSync("plc/admin/cfg/load", &missing, ""), comm::datalayer::DL_SUBMODULE_FAILURE);
  ASSERT_EQ(missing.getType(), comm::datalayer::VariantType::FLATBUFFERS);
  ASSERT_TRUE(static_cast<int32_t>(missing.verifyFlatbuffers([](flatbuffers::Verifier& v) {
                       return v.VerifyBuffer<comm::datalayer::Diagnosis>(nullptr);
                     })) >= 0);
  EXPECT_EQ(flatbuffers::GetRoot<comm::datalayer::Diagnosis>(missing.getData())->dynamicDescription()->str(),
            "Could not find plc application file 'plc/run/linux-gcc-aarch64/data/Ghost.app' [abc]");

  store("misc/plc_sysint.cfg", "[CmpApp]\nApplication=A\n");
  storeApp("A");
  // The failed load of Ghost left nothing running, so the query agrees.
  Variant query = request(cfg, "query");
  EXPECT_EQ(client->createSync("plc/admin/cfg/load", &query, ""), comm::datalayer::DL_OK);
  // Empty segments reach the same entry.
  Variant loadRequest = request(cfg, "load");
  EXPECT_EQ(client->createSync("plc/admin//cfg///load", &loadRequest, ""), comm::datalayer::DL_OK);
  EXPECT_EQ(applications(), std::vector<std::string>{"A"});
  EXPECT_TRUE(fs::exists(work + "/data/A.app"));

  // With A running the query refuses, with the persistence's diagnosis.
  plc::cmp::datalayer::AppState state = 0;
  ASSERT_EQ(CmpDataLayer::instance().getStateOfApplication("A", state), ERR_OK);
  // The refusal needs a running application, so A is started if the load left it stopped.
  if (state == APP_STATE_STOP) {
    ASSERT_EQ(CmpDataLayer::instance().startApplication("A"), ERR_OK);
  }
  // Built anew, since the variant was handed to createSync before and may carry an answer.
  query = request(cfg, "query");
  EXPECT_EQ(client->createSync("plc/admin/cfg/load", &query, ""), comm::datalayer::DL_ALREADY_EXISTS);
  ASSERT_EQ(query.getType(), comm::datalayer::VariantType::FLATBUFFERS);
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(query.getData()), query.getSize());
  ASSERT_TRUE(verifier.VerifyBuffer<comm::datalayer::Diagnosis>(nullptr));
  EXPECT_EQ(flatbuffers::GetRoot<comm::datalayer::Diagnosis>(query.getData())->mainDiagnosisCode(), 0x080F0E00u);

  // A save copies the device configuration into the storage.
  const std::string device = base + "/device";
  ASSERT_EQ(CmpDataLayer::instance().setPlcSettgStringValue("SysFile", "FilePath.1", device + "/misc/data"), ERR_OK);
  fs::create_directories(device + "/misc");
  std::ofstream(device + "/misc/plc_sysint.cfg") << "[CmpApp]\nApplication=Saved\n";
  Variant save = request("", "save", "");
  EXPECT_EQ(client->createSync("plc/admin/cfg/save", &save, ""), comm::datalayer::DL_OK);
  std::string root;
  ASSERT_EQ(helper->PST_getRootPath(helper->handle, &root), comm::datalayer::DL_OK);
  EXPECT_EQ(readFile(root + "/plc/run/linux-gcc-aarch64/misc/plc_sysint.cfg"), "[CmpApp]\nApplication=Saved\n");

  // A value that is no persistence request is refused by the persistence;
  // the load of the other entry is answered without running.
  Variant number;
  // An integer is neither a flatbuffer nor a request; the refusal has to travel back through the
  // worker to the client.
  number.setValue(int32_t{0});
  EXPECT_EQ(client->createSync("plc/admin/cfg/save", &number, ""), comm::datalayer::DL_INVALID_VALUE);
  Variant loadOnSave = request(cfg, "load");
  EXPECT_EQ(client->createSync("plc/admin/cfg/save", &loadOnSave, ""), comm::datalayer::DL_OK);
  EXPECT_TRUE(traced("Unsupported persistence phase 'load'"));
  // Neither of the last two requests touched the runtime; A from the earlier load is still the one
  // application.
  EXPECT_EQ(applications(), std::vector<std::string>{"A"});
}

// The existence queries record no error of their own: a reply that took the
// thread's last error would describe whatever failed before in this thread.
TEST_F(PersistenceTest, AMissingFileIsNamedNotAnEarlierFailureOfTheThread) {
  struct Case {
    const char* what;
    const char* ini;          // null: no configuration file
    const char* missing;      // removed from the storage again
    std::string description;
  };
  const std::vector<Case> cases = {
      {"no cfg file", nullptr, nullptr,
       "Failed to discover plc configuration file 'plc/run/linux-gcc-aarch64/misc/plc_sysint.cfg' [abc]"},
      {"missing crc", "[CmpApp]\nApplication=A\n", "data/A.crc",
       "Could not find plc application file 'plc/run/linux-gcc-aarch64/data/A.crc' [abc]"},
  };
  for (const Case& c : cases) {
    fs::remove_all(cfg);
    fs::create_directories(storage + "/data");
    if (c.ini != nullptr) store("misc/plc_sysint.cfg", c.ini);
    storeApp("A");
    if (c.missing != nullptr) fs::remove(storage + "/" + c.missing);
    // An unrelated failure leaves its last error in this thread.
    const Variant seed = request(cfg, "load");
    // Pairs a target below work with a path in the storage. No Elsewhere.app is stored there, so
    // the load of this list has to fail.
    const PST_FILE_MAP files = {{work + "/data/Elsewhere.app", "plc/run/linux-gcc-aarch64/data/Elsewhere.app"}};
    ASSERT_NE(helper->PST_loadFiles2(helper->handle, &seed, &files), 0) << c.what;
    PersistenceDetailDiag earlier;
    helper->PST_getLastError(helper->handle, &earlier);
    // An empty detail would spoil the last check of the round: searching for an empty string finds
    // it at position 0, not npos.
    ASSERT_FALSE(earlier.detail.empty()) << c.what;
    // Runs in the same thread as the seeded failure, which is what makes that earlier error
    // reachable for the reply.
    const Reply reply = load();
    EXPECT_EQ(reply.result, comm::datalayer::DL_SUBMODULE_FAILURE) << c.what;
    EXPECT_EQ(reply.description, c.description) << c.what;
    EXPECT_EQ(reply.description.find(earlier.detail), std::string::npos) << c.what;
  }
}

}  // namespace
}  // namespace plc::cmp::datalayer::test
