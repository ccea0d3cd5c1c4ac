// The instance manager: the instance list, creates and deletes on request,
// the lifecycle and its refusals.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cem_results.h"
#include "cem_test_support.h"
#include "ethercat_master/ethercat_master.h"
#include "features/persistence/persistence_man.h"
#include "features/trace_mgmt/cem_trace.h"
#include "persistence_param_generated.h"
#include "platform/logsvc/log_services.h"

namespace cem_test {
namespace {

// The tests drive the manager through its free u32CEM functions and then compare three views of
// the outcome: the instance map inside the manager, the stack's answer for an interface number,
// and the files below bundleConfig(). The fixture stops short of creating the manager, because a
// test first writes instances.ini or swaps a service, and both have to be in place before
// u32CEM_Init and u32CEM_Start. The persistence tests without this fixture work on a
// PersistenceMan over local data instead and need no manager.
class CemManager : public MasterFixture {
 protected:
  // The segment is attached once the base fixture stands. A default-constructed description is
  // enough here, since these tests look at instances, numbers and files and not at bus traffic.
  void SetUp() override {
    MasterFixture::SetUp();
    attachSegment(ecat_segment::SegmentDescription{});
  }
  // Creates the manager but does not start it, so that a test can still change things between the
  // two steps. The ASSERT leaves only this helper when it fails: the calling test runs on with the
  // failure recorded.
  void init(bool fakeMemory = true) {
    provideServices(fakeMemory);
    ASSERT_EQ(u32CEM_Init(), CEM_S_OK);
  }
  // Reads the map inside the manager directly, past the public functions, and fetches the manager
  // pointer anew at each call, so it stays usable after a DeInit and Init. A manager must exist,
  // as the pointer is used unchecked. The result is ordered by name, which lets a test compare it
  // with a literal map.
  std::map<std::string, uint32_t> numbers() {
    std::map<std::string, uint32_t> out;
    for (auto& [name, master] : CemManagerAccess::data(poCEM_EthercatManager.load())->m_instances) {
      // Preset to a number no test expects: if the getter failed without writing, 0 would pass for
      // a real interface number, while 99 shows up in the comparison.
      uint32_t n = 99;
      master->u32GetInterfaceNumber(&n);
      out[name] = n;
    }
    return out;
  }
};

// Two orders are at work. Interface numbers follow the list in the file, so "c a" gives c the 0
// and a the 1, while the names and child addresses come back sorted, a before c. Both must be the
// same after a restart of the old manager and after a new one has been made.
TEST_F(CemManager, StopAndStartRecreateTheInstancesInFileOrder) {
  // The two instances describe their link layer in different ways: c by a port alone, a by
  // LinkLayer.Type and LinkLayer.Args. The second form is read back after the restart to show that
  // both texts survive it.
  writeInstancesIni("[EtherCAT.Master]\nInstances=c a\n"
                    "[EtherCAT.Master.Instances.c]\nFolderName=c\nPort=lnkdwn\n"
                    "[EtherCAT.Master.Instances.a]\nFolderName=a\nLinkLayer.Type=LinkDown\nLinkLayer.Args=x\n");
  init();
  ASSERT_EQ(u32CEM_Start(), CEM_S_OK);
  const std::map<std::string, uint32_t> expected{{"a", 1}, {"c", 0}};
  EXPECT_EQ(numbers(), expected);
  std::vector<std::string> names;
  ASSERT_EQ(u32CEM_GetInstanceNames(names), CEM_S_OK);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "c"}));
  std::vector<std::string> addresses;
  ASSERT_EQ(u32CEM_GetChildNodeAddresses(addresses), CEM_S_OK);
  EXPECT_EQ(addresses[0], "fieldbuses/ethercat/master/instances/a");
  // Taken after the start and not from the literal above, so that the comparison after the stop
  // judges the stop alone, whatever the start may have written.
  const std::string file = readText(bundleConfig() / "instances.ini");
  ASSERT_EQ(u32CEM_Stop(), CEM_S_OK);
  eECM_State state;
  // Interface number 0 belonged to c. ECM_E_NO_MASTER shows that the stop removed the master from
  // the stack too, which frees the number for the next start.
  EXPECT_EQ(u32ECM_GetMasterState(0, &state), ECM_E_NO_MASTER);
  EXPECT_EQ(readText(bundleConfig() / "instances.ini"), file);  // stop leaves the list alone
  ASSERT_EQ(u32CEM_Start(), CEM_S_OK);
  EXPECT_EQ(numbers(), expected);
  rCEM_LINK_LAYER_CONFIG_INFO link{};
  auto& map = CemManagerAccess::data(poCEM_EthercatManager.load())->m_instances;
  ASSERT_EQ(map["a"]->u32GetLinkLayerConfigInfo(eCEM_LinkLayerType_MAIN, &link), CEM_S_OK);
  EXPECT_STREQ(link.acLinkLayerType, "LinkDown");
  EXPECT_STREQ(link.acLinkLayerArgs, "x");
  // init, start, stop, deinit, init, start: a fresh manager with the same instances
  ASSERT_EQ(u32CEM_Stop(), CEM_S_OK);
  ASSERT_EQ(u32CEM_DeInit(), CEM_S_OK);
  ASSERT_EQ(u32CEM_Init(), CEM_S_OK);
  ASSERT_EQ(u32CEM_Start(), CEM_S_OK);
  // By now the manager of the first half is gone. The instances can only come from instances.ini,
  // so equal numbers show that the file alone is enough to rebuild them.
  EXPECT_EQ(numbers(), expected);
}

// The steps that start and stop run under the manager's lock trace in the
// name of the operation they belong to.
TEST_F(CemManager, StartAndStopStepsTraceInTheirOperationsName) {
  writeInstancesIni("[EtherCAT.Master]\nInstances=a\n[EtherCAT.Master.Instances.a]\nFolderName=a\nPort=lnkdwn\n");
  init();
  platform::logsvc::Record record;
  // The record is declared before the service that writes into it, and so outlives it: locals are
  // destroyed in reverse order.
  platform::logsvc::TraceService service(record, common::log::trace::EnablingState(true, true, true));
  rtTrace().attachTrace(&service);
  // Detaches on every way out of the test, also when an ASSERT below leaves it early. It is
  // declared after the service, so its destructor runs first; otherwise the trace would be left
  // with a pointer to a destroyed service.
  struct Detach {
    platform::logsvc::TraceService* service;
    ~Detach() { rtTrace().detachTrace(service); }
  } detach{&service};
  ASSERT_EQ(u32CEM_Start(), CEM_S_OK);
  ASSERT_EQ(u32CEM_Stop(), CEM_S_OK);
  // Flushed before the record is read, so that entries the service may still hold are counted in
  // the loop below.
  service.flush();
  // Each case pairs the beginning of a trace text with the function name its entries must carry.
  // The last one shows the point best: lines that begin with u32ShutdownAllInstances are filed
  // under u32StopAllInstances, the operation that called for the shutdown.
  const struct {
    std::string prefix;
    std::string operation;
  } cases[] = {
      {"virtual uint32_t comm::ethercat::master::xEthercatManager::u32CreateInstancesFromFlash()",
       "u32CreateInstancesFromFlash"},
      {"u32CreateInstancesFromFlash(): u32GetInstancesIniPathFileName: ", "u32CreateInstancesFromFlash"},
      {"Loading master instances from file: ", "u32CreateInstancesFromFlash"},
      {"u32ShutdownAllInstances(", "u32StopAllInstances"},
  };
  for (const auto& c : cases) {
    int seen = 0;
    for (const auto& e : record.entries()) {
      // rfind with position 0 can match only at the very start, so this is a starts-with test.
      // Entries that merely contain the text further on are skipped.
      if (e.text.rfind(c.prefix, 0) != 0) continue;
      ++seen;
      EXPECT_EQ(e.functionName, c.operation) << e.text;
    }
    // Without this count a text that is no longer traced would pass unnoticed, because the loop
    // above would have had nothing to compare.
    EXPECT_GE(seen, 1) << c.prefix;
  }
}

// An instance whose working directory cannot be named (its list entry has
// no folder) is stopped all the same before it goes: deleted unstopped, its
// master would stay in the stack and hold its interface number, so that the
// next start could not give that number out again.
TEST_F(CemManager, AnInstanceWithoutAFolderIsStoppedBeforeItIsDeleted) {
  writeInstancesIni("[EtherCAT.Master]\nInstances=a\n[EtherCAT.Master.Instances.a]\nFolderName=\nPort=lnkdwn\n");
  init();
  ASSERT_EQ(u32CEM_Start(), CEM_S_OK);
  ASSERT_EQ(numbers(), (std::map<std::string, uint32_t>{{"a", 0}}));
  char work[512] = {};
  // Confirms the precondition of the test: the instance exists and runs, yet cannot name its
  // working directory. If this call succeeded, the rest would only repeat an ordinary stop.
  ASSERT_TRUE(cemFailed(CemManagerAccess::data(poCEM_EthercatManager.load())->m_instances["a"]->u32GetWorkingDir(
      work, sizeof work)));
  eECM_State state;
  // Needed to give the check after the stop a meaning. Had the start never reached the stack,
  // ECM_E_NO_MASTER would be the answer there in any case.
  ASSERT_NE(u32ECM_GetMasterState(0, &state), ECM_E_NO_MASTER);  // the start reached the stack
  ASSERT_EQ(u32CEM_Stop(), CEM_S_OK);
  EXPECT_EQ(u32ECM_GetMasterState(0, &state), ECM_E_NO_MASTER);
  ASSERT_EQ(u32CEM_Start(), CEM_S_OK);
  EXPECT_EQ(numbers(), (std::map<std::string, uint32_t>{{"a", 0}}));
}

// Loaded in file order, c holds number 0 and a number 1, so the new b gets 2 although it sorts
// between them. The rewritten list is sorted by name all the same, which means that the numbers
// may be dealt out differently at the next start. The search text includes the line feed, so a
// further name after c would be noticed.
TEST_F(CemManager, CreateWritesTheListInNameOrder) {
  writeInstancesIni("[EtherCAT.Master]\nInstances=c a\n"
                    "[EtherCAT.Master.Instances.c]\nFolderName=c\nPort=lnkdwn\n"
                    "[EtherCAT.Master.Instances.a]\nFolderName=a\nPort=lnkdwn\n");
  init();
  ASSERT_EQ(u32CEM_Start(), CEM_S_OK);
  ASSERT_EQ(create("b", "lnkdwn"), CEM_S_OK);
  const std::string file = readText(bundleConfig() / "instances.ini");
  EXPECT_NE(file.find("Instances=a b c\n"), std::string::npos) << file;
  EXPECT_EQ(numbers()["b"], 2u);
}

// m0 to m9 fill the manager and m10 is one too many. The refusal has to leave no trace in three
// places: no folder on disk, no entry in the map, and no name in instances.ini, where a leftover
// would come back at the next start.
TEST_F(CemManager, EleventhCreateIsRefusedWithoutLeavingAFolder) {
  init();
  ASSERT_EQ(u32CEM_Start(), CEM_S_OK);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(create("m" + std::to_string(i), "lnkdwn"), CEM_S_OK) << i;
  EXPECT_EQ(create("m10", "lnkdwn"), CEM_E_NOT_AVAILABLE);
  EXPECT_FALSE(fs::exists(bundleConfig() / "m10"));
  EXPECT_EQ(numbers().size(), 10u);
  EXPECT_EQ(readText(bundleConfig() / "instances.ini").find("m10"), std::string::npos);
}

TEST_F(CemManager, NamesAreIecAndCaseInsensitiveUniqueAndDeleteTakesTheNodeAddress) {
  init();
  ASSERT_EQ(u32CEM_Start(), CEM_S_OK);
  // A folder of the wanted name that belongs to no instance. The create has to step aside to
  // Ecm_000, and the later delete may remove only that one; Ecm itself must still be there at the
  // end.
  fs::create_directories(bundleConfig() / "Ecm");
  std::string address;
  ASSERT_EQ(create("Ecm", "lnkdwn", &address), CEM_S_OK);
  EXPECT_TRUE(fs::exists(bundleConfig() / "Ecm_000"));
  // The cases in turn: two clashes with Ecm that differ only in letter case, a leading digit, a
  // double underscore, an empty name and a hyphen. All are refused with the same code, whether the
  // name is malformed or already taken.
  for (const char* bad : {"ecm", "ECM", "1abc", "a__b", "", "a-b"}) EXPECT_EQ(create(bad, "lnkdwn"), CEM_E_INVALID_NAME) << bad;
  // The delete is stricter than the create: there ECM counts as the same name as Ecm, here it
  // finds no instance and is an invalid argument.
  EXPECT_EQ(u32CEM_DeleteInstance("ECM", false), CEM_E_INVALID_ARG);
  // A valid name too long for a folder fails where the folder is made, and leaves nothing behind.
  EXPECT_EQ(create(std::string(600, 'L').c_str(), "lnkdwn"), CEM_E_INVALID_ARG);
  EXPECT_EQ(numbers().size(), 1u);
  // The address that the create returned is accepted in place of the plain name. The folder is
  // expected to go although the second argument is false.
  ASSERT_EQ(u32CEM_DeleteInstance(address.c_str(), false), CEM_S_OK);
  EXPECT_TRUE(numbers().empty());
  EXPECT_FALSE(fs::exists(bundleConfig() / "Ecm_000"));
  EXPECT_TRUE(fs::exists(bundleConfig() / "Ecm"));
  // With the last instance gone the key stays in the file with nothing after it, which is a valid
  // empty list.
  EXPECT_NE(readText(bundleConfig() / "instances.ini").find("Instances=\n"), std::string::npos);
  rCEM_LINK_LAYER_CONFIG_INFO link{};
  std::string out;
  // A valid name and a link-layer record do not suffice: without a task configuration the create
  // is refused as an invalid argument.
  EXPECT_EQ(u32CEM_CreateInstanceFromDataLayer("x", &link, out, nullptr), CEM_E_INVALID_ARG);
}

// Instance a has a folder name that climbs three levels up to a folder outside the bundle, and b
// has no folder name at all. Both are deleted with their files requested to go, and neither delete
// may touch anything beyond the instance's own folder.
TEST_F(CemManager, DeleteWithRemoveFilesNeverLeavesTheBundleFolder) {
  const fs::path victim = m_dir.path() / "victim";
  writeText(victim / "keep.txt", "keep");
  writeInstancesIni("[EtherCAT.Master]\nInstances=a b\n[EtherCAT.Master.Instances.a]\nFolderName=../../../victim\n"
                    "Port=lnkdwn\n[EtherCAT.Master.Instances.b]\nPort=lnkdwn\n");
  init();
  ASSERT_EQ(u32CEM_Start(), CEM_S_OK);
  // Preset to a text, so that the empty string found below is known to have been written by the
  // getter. It shows that the climbing name was dropped when the list was read.
  char folder[512] = "x";
  auto& map = CemManagerAccess::data(poCEM_EthercatManager.load())->m_instances;
  ASSERT_EQ(map.size(), 2u);
  ASSERT_EQ(map["a"]->u32GetFolderName(folder, sizeof folder), CEM_S_OK);
  EXPECT_STREQ(folder, "");
  // The delete succeeds although there is no folder to remove. An empty folder name joined to the
  // config path would give the config folder itself, so after the two deletes both the victim's
  // file and instances.ini are checked.
  EXPECT_EQ(u32CEM_DeleteInstance("a", true), CEM_S_OK);
  EXPECT_EQ(u32CEM_DeleteInstance("b", true), CEM_S_OK);
  EXPECT_EQ(readText(victim / "keep.txt"), "keep");
  EXPECT_TRUE(fs::exists(bundleConfig() / "instances.ini"));
  eECM_State state;
  EXPECT_EQ(u32ECM_GetMasterState(0, &state), ECM_E_NO_MASTER);  // both were stopped
  EXPECT_EQ(u32ECM_GetMasterState(1, &state), ECM_E_NO_MASTER);
}

// An empty instances.ini has not even the section header. The start treats it as a list without
// instances and still reports success, so that instances can be created afterwards.
TEST_F(CemManager, BrokenListStillStartsTheManager) {
  writeInstancesIni("");
  init();
  EXPECT_EQ(u32CEM_Start(), CEM_S_OK);
  EXPECT_TRUE(numbers().empty());
}

TEST_F(CemManager, LifecycleRefusals) {
  // Taking SNAP_DATA away makes u32CEM_Init fail. It is an environment variable of the whole
  // process and is put back below before the next Init.
  unsetenv("SNAP_DATA");
  provideServices(true);
  EXPECT_EQ(u32CEM_Init(), CEM_E_FAILED);
  // The DeInit succeeds, whereas without a manager it answers CEM_E_NOT_AVAILABLE. A failed Init
  // thus leaves a manager behind that has to be taken down before Init can be tried again.
  EXPECT_EQ(u32CEM_DeInit(), CEM_S_OK);
  setenv("SNAP_DATA", m_snap.c_str(), 1);
  ASSERT_EQ(u32CEM_Init(), CEM_S_OK);
  // One manager at a time: a second Init is refused, and the first manager stays in use for the
  // checks that follow.
  EXPECT_EQ(u32CEM_Init(), CEM_E_NOT_AVAILABLE);
  m_diagnosis.setAnswer(0);
  EXPECT_EQ(u32CEM_Start(), CEM_E_NOT_AVAILABLE);
  ManagerData* data = CemManagerAccess::data(poCEM_EthercatManager.load());
  // A pointer value that is neither null nor real. It is never followed; it only lets the test see
  // that the getter wrote the null itself.
  comm::datalayer::IProvider* provider = reinterpret_cast<comm::datalayer::IProvider*>(1);
  data->u32GetRootProvider(&provider);
  EXPECT_EQ(provider, nullptr);  // no provider before the diagnosis texts
  m_diagnosis.setAnswer(1);
  // The root creator now yields no builder, which makes the start fail at a later step than the
  // diagnosis answer did. The stop below still succeeds after that unfinished start.
  node_builder_seam::vSetCreators(
      [](comm::datalayer::IProvider&, const std::string&, const std::string&) -> INodeBuilderRoot* { return nullptr; },
      nullptr);
  EXPECT_EQ(u32CEM_Start(), CEM_E_NOT_AVAILABLE);  // no root node builder
  EXPECT_EQ(u32CEM_Stop(), CEM_S_OK);
  u32CEM_SetDiagnosisRegistration4(nullptr);
  EXPECT_EQ(u32CEM_Start(), CEM_E_NOT_AVAILABLE);
  // With a manager the setters refuse what the record would cut.
  const std::string tooLong(600, 'p');
  // With a manager the path of 600 characters is refused. The same call without a manager cuts the
  // text and succeeds, as the entry point test at the end of these tests shows.
  EXPECT_EQ(u32CEM_SetBundlePath(tooLong.c_str()), CEM_E_INVALID_ARG);
  // Preset to 5 so that the zero is known to come from the call. A null record array is accepted
  // here together with a capacity of 0.
  unsigned count = 5;
  EXPECT_EQ(u32CEM_GetCapableInterfaces(nullptr, 0, &count), CEM_S_OK);
  EXPECT_EQ(count, 0u);
}

TEST_F(CemManager, InstanceStartWithoutFactoryCreatesNoProvider) {
  init();
  ASSERT_EQ(u32CEM_Start(), CEM_S_OK);
  ManagerData* data = CemManagerAccess::data(poCEM_EthercatManager.load());
  // Built by hand with interface number 3 and not entered in the manager's map, so that u32Start
  // can be called on it alone after the factory has been taken away.
  EthercatMaster master(data, 3);
  master.u32SetInstanceName("lonely");
  data->u32SetDataLayerFactory(nullptr);
  EXPECT_EQ(master.u32Start(), CEM_E_FAILED);
  comm::datalayer::IProvider* provider = reinterpret_cast<comm::datalayer::IProvider*>(1);
  // The failed start must not leave a provider in the instance data. As above, the preset of 1
  // tells a written null from an untouched variable.
  EthercatMasterParts::instanceData(&master)->u32GetNrtProvider(&provider);
  EXPECT_EQ(provider, nullptr);
  char uri[64];
  EXPECT_EQ(master.u32GetDataLayerUri(uri, sizeof uri), CEM_E_FAILED);
  // Put back before the fixture tears the manager down, which is then as the start had left it.
  data->u32SetDataLayerFactory(m_memory.get());
}

// Builds a persistence request with the fixed id "id"; the tests vary only the phase and the path.
// An empty path is still a stored field, unlike a null one, and the load treats the two
// differently.
comm::datalayer::Variant archiveRequest(const std::string& phase, const std::string& path) {
  flatbuffers::FlatBufferBuilder fbb;
  fbb.Finish(comm::datalayer::CreatePersistenceParamDirect(fbb, path.c_str(), "id", phase.c_str()));
  comm::datalayer::Variant v;
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return v;
}

// A request is read as the persistence service hands it over: the phase
// text exactly, the path and the id only from a verified request; without
// a persistence service no directory operation does anything.
TEST(CemPersistence, RequestsAreReadExactlyAndNoServiceDoesNothing) {
  rCEM_BUNDLE_DATA bundle{};
  ManagerData data(&bundle);
  // PersistenceMan takes the address of a pointer to the data, so the holder has to be a variable
  // of its own that lives as long as persistence does.
  ManagerData* holder = &data;
  PersistenceMan persistence(&holder);
  // A phase text is compared letter by letter, so "LOAD" is not "load". A text that is present but
  // unknown, the empty one included, gives OTHER; NONE is kept for values from which no phase can
  // be read, as the cases further down show.
  const std::pair<const char*, ePersistencePhase> phases[] = {
      {"query", ePersistencePhase_QUERY},       {"prepare", ePersistencePhase_PREPARE},
      {"load", ePersistencePhase_LOAD},         {"validate", ePersistencePhase_VALIDATE},
      {"activate", ePersistencePhase_ACTIVATE}, {"abort", ePersistencePhase_ABORT},
      {"save", ePersistencePhase_SAVE},         {"LOAD", ePersistencePhase_OTHER},
      {"", ePersistencePhase_OTHER}};
  for (const auto& [text, phase] : phases)
    EXPECT_EQ(persistence.eGetPersistencePhase(archiveRequest(text, "/archive")), phase) << text;
  std::string path, id;
  EXPECT_EQ(persistence.u32GetPersistencePath(archiveRequest("load", "/archive"), path), CEM_S_OK);
  EXPECT_EQ(path, "/archive");
  EXPECT_EQ(persistence.u32GetPersistenceId(archiveRequest("load", "/archive"), id), CEM_S_OK);
  EXPECT_EQ(id, "id");
  // The right word in the wrong wrapping: a plain string is no request, so there is neither phase,
  // path nor id to read from it.
  comm::datalayer::Variant text;
  text.setValue(std::string("load"));
  EXPECT_EQ(persistence.eGetPersistencePhase(text), ePersistencePhase_NONE);
  EXPECT_EQ(persistence.u32GetPersistencePath(text, path), CEM_E_FAILED);
  EXPECT_EQ(persistence.u32GetPersistenceId(text, id), CEM_E_FAILED);
  flatbuffers::FlatBufferBuilder fbb;
  // A well-formed request whose three texts are all absent. It passes verification, and yet every
  // reader has to notice that its field is missing.
  fbb.Finish(comm::datalayer::CreatePersistenceParamDirect(fbb, nullptr, nullptr, nullptr));
  comm::datalayer::Variant bare;
  bare.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  EXPECT_EQ(persistence.eGetPersistencePhase(bare), ePersistencePhase_NONE);
  EXPECT_EQ(persistence.u32GetPersistencePath(bare, path), CEM_E_FAILED);
  EXPECT_EQ(persistence.u32GetPersistenceId(bare, id), CEM_E_FAILED);
  TempDir dir;
  writeText(dir.path() / "local" / "f", "kept");
  const auto request = archiveRequest("save", (dir.path() / "archive").string());
  const std::string local = (dir.path() / "local").string();
  // No service has been set in data, so the four operations report success and do nothing. The
  // reset and the load would otherwise have touched the local file, and the save would have
  // created the archive folder; both are checked below.
  EXPECT_EQ(persistence.u32ResetDirectoryInActiveConfiguration(local), CEM_S_OK);
  EXPECT_EQ(persistence.u32DeleteDirectoryInConfigurationArchive(request, "d"), CEM_S_OK);
  EXPECT_EQ(persistence.u32SaveDirectoryToConfigurationArchive(request, "d", local), CEM_S_OK);
  EXPECT_EQ(persistence.u32LoadDirectoryFromConfigurationArchive(request, local, "d"), CEM_S_OK);
  EXPECT_EQ(readText(dir.path() / "local" / "f"), "kept");
  EXPECT_FALSE(fs::exists(dir.path() / "archive"));
}

TEST_F(CemManager, ArchiveRequestsOutsideTheLoadPhasesChangeNothing) {
  writeInstancesIni("[EtherCAT.Master]\nInstances=a\n[EtherCAT.Master.Instances.a]\nFolderName=a\nPort=lnkdwn\n");
  init();
  ASSERT_EQ(u32CEM_Start(), CEM_S_OK);
  // The known phases here ask nothing of the load, and the two spellings in other letter case
  // count as unknown. All succeed, and the instance keeps running.
  for (const char* phase : {"validate", "activate", "abort", "LOAD", "Query"})
    EXPECT_EQ(u32CEM_LoadFromConfigurationArchive(archiveRequest(phase, "/archive")), CEM_S_OK) << phase;
  EXPECT_EQ(numbers().size(), 1u);
  // Every answer is traced, also where nothing is done.
  for (const char* phase : {"validate", "query"}) {
    // The capture is opened and read within each pass, so the line traced for one phase cannot
    // satisfy the check for the other.
    testing::internal::CaptureStderr();
    u32CEM_LoadFromConfigurationArchive(archiveRequest(phase, "/archive"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("u32LoadFromConfigurationArchive() return 0x00ec0000"),
              std::string::npos)
        << phase;
  }
  // A value that is no request has no phase the load acts on.
  comm::datalayer::Variant notARequest;
  notARequest.setValue(std::string("load"));
  // The same value gets two answers. The load acts only on certain phases, finds none and
  // succeeds; the save needs the path in any case and fails when it cannot read one.
  EXPECT_EQ(u32CEM_LoadFromConfigurationArchive(notARequest), CEM_S_OK);
  EXPECT_EQ(u32CEM_SaveMasterInstancesToSolution(notARequest), CEM_E_FAILED);
  flatbuffers::FlatBufferBuilder noPath;
  noPath.Finish(comm::datalayer::CreatePersistenceParamDirect(noPath, nullptr, "id", "save"));
  comm::datalayer::Variant withoutPath;
  withoutPath.setFlatbuffers(noPath.GetBufferPointer(), noPath.GetSize());
  EXPECT_EQ(u32CEM_SaveMasterInstancesToSolution(withoutPath), CEM_E_FAILED);
  EXPECT_EQ(u32CEM_SaveMasterInstancesToSolution(archiveRequest("save", "/archive")), CEM_S_OK);
  EXPECT_EQ(numbers().size(), 1u);
  // The query, prepare and load phases answer the reading of the path: a
  // request without one is refused, and a load without one stops nothing.
  for (const char* phase : {"query", "prepare", "load"}) {
    flatbuffers::FlatBufferBuilder b;
    b.Finish(comm::datalayer::CreatePersistenceParamDirect(b, nullptr, "id", phase));
    comm::datalayer::Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    EXPECT_EQ(u32CEM_LoadFromConfigurationArchive(v), CEM_E_FAILED) << phase;
  }
  for (const char* phase : {"query", "prepare"})
    EXPECT_EQ(u32CEM_LoadFromConfigurationArchive(archiveRequest(phase, "/archive")), CEM_S_OK) << phase;
  // The check counts for the loads above as well: had the load without a path stopped the
  // instances before it looked for the path, the map would be empty here.
  EXPECT_EQ(numbers().size(), 1u);
}

// The archive side of the persistence service over real folders: a path
// names a folder below the request's configuration path, or itself when it
// is absolute.
fs::path inArchive(const comm::datalayer::Variant* request, const std::string& path) {
  const auto* p = comm::datalayer::GetPersistenceParam(request->getData());
  return fs::path(p->configurationPath()->str()) / path;
}
// A plain file of that name counts as absent, as does a path that does not exist.
bool archiveHas(PST_HANDLE, const comm::datalayer::Variant* request, const std::string* dir) {
  return fs::is_directory(inArchive(request, *dir));
}
// Deleting a folder that is not there is a success, since remove_all reports no error for it. The
// overload with an error code keeps exceptions from passing through the function table.
DLR_RESULT archiveDelete(PST_HANDLE, const comm::datalayer::Variant* request, const std::string* dir) {
  std::error_code error;
  fs::remove_all(inArchive(request, *dir), error);
  return error ? DL_FAILED : DL_OK;
}
// The destination comes before the source. The copy overwrites files of the same name but removes
// nothing, so an exact replacement depends on the caller deleting the destination first. It
// creates the destination folder itself, not the folders above it.
DLR_RESULT copyArchive(PST_HANDLE, const comm::datalayer::Variant* request, const std::string* destination,
                       const std::string* source) {
  const fs::path from = inArchive(request, *source);
  if (!fs::is_directory(from)) return DL_FAILED;
  fs::copy(from, inArchive(request, *destination), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  return DL_OK;
}
// Stand in for a service that refuses to delete or to copy. Neither touches the disk, so what a
// test finds afterwards is the work of the other steps.
DLR_RESULT refuse(PST_HANDLE, const comm::datalayer::Variant*, const std::string*) { return DL_FAILED; }
DLR_RESULT refuseCopy(PST_HANDLE, const comm::datalayer::Variant*, const std::string*, const std::string*) {
  return DL_FAILED;
}
// Counts how often the last error was asked for, so that a test can tell whether a failure was
// followed up. It is shared by the tests of this file and set to 0 before each use.
std::atomic<int> lastErrorFetches{0};
DLR_RESULT fetchLastError(PST_HANDLE, PersistenceDetailDiag*) {
  ++lastErrorFetches;
  return DL_OK;
}
// Fills only the operations that a load needs; the other entries stay null, as do the handle and
// the root path. Tests that start a manager take those two from the fixture's own table.
PersistenceHelperItf archiveService() {
  PersistenceHelperItf table{};
  table.PST_directoryExists2 = &archiveHas;
  table.PST_deleteDirectory2 = &archiveDelete;
  table.PST_loadDirectory2 = &copyArchive;
  table.PST_getLastError = &fetchLastError;
  return table;
}

// Paths are given relative to the root, so sets from different temporary folders can be compared.
// A missing root gives the same empty set as a root without files.
std::set<std::string> filesBelow(const fs::path& root) {
  std::set<std::string> out;
  if (!fs::is_directory(root)) return out;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) out.insert(fs::relative(entry.path(), root).string());
  return out;
}

// A load replaces the local directory: what the archive lacks is gone after
// it, and a service that fails leaves the failure code.
TEST(CemPersistence, ALoadLeavesExactlyTheArchivesFiles) {
  struct Case {
    const char* name;
    bool service;
    bool archiveHasDirectory;
    DLR_RESULT (*remove)(PST_HANDLE, const comm::datalayer::Variant*, const std::string*);
    DLR_RESULT (*load)(PST_HANDLE, const comm::datalayer::Variant*, const std::string*, const std::string*);
    uint32_t result;
    std::set<std::string> files;  // below the local directory afterwards
    bool lastErrorFetched;
  };
  // instances.ini is in both sets, stale.ini and b/ethercat.ini only in the old one,
  // a/ethercat.ini only in the archive. This way a merge, an untouched folder and a true
  // replacement leave three different sets.
  const std::set<std::string> old{"instances.ini", "stale.ini", "b/ethercat.ini"};
  const std::set<std::string> archived{"instances.ini", "a/ethercat.ini"};
  // The two failures differ in what they leave behind. A refused delete ends the load with the old
  // files intact, whereas a failed copy comes after the delete and leaves nothing. PersistenceMan
  // alone thus does not protect the active files; that the manager keeps them is shown by
  // AFailedArchiveCopyKeepsTheActiveConfiguration.
  const std::vector<Case> cases = {
      {"replaced", true, true, &archiveDelete, &copyArchive, CEM_S_OK, archived, false},
      {"archive without the directory", true, false, &archiveDelete, &copyArchive, CEM_S_OK, {}, false},
      {"local directory not deleted", true, true, &refuse, &copyArchive, CEM_E_NOT_AVAILABLE, old, true},
      {"copy failed", true, true, &archiveDelete, &refuseCopy, CEM_E_NOT_AVAILABLE, {}, true},
      {"no service", false, true, &archiveDelete, &copyArchive, CEM_S_OK, old, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path archive = dir.path() / "archive";
    const fs::path local = dir.path() / "active" / "comm.ethercat.master" / "config";
    for (const std::string& file : old) writeText(local / file, "old");
    if (c.archiveHasDirectory)
      for (const std::string& file : archived) writeText(archive / "comm.ethercat.master/config" / file, "new");
    // Matters for the case without the bundle's directory: the archive itself still exists and
    // just has nothing for this bundle.
    fs::create_directories(archive);
    rCEM_BUNDLE_DATA bundle{};
    ManagerData data(&bundle);
    ManagerData* holder = &data;
    PersistenceMan persistence(&holder);
    PersistenceHelperItf table = archiveService();
    table.PST_deleteDirectory2 = c.remove;
    table.PST_loadDirectory2 = c.load;
    // In the case without a service the table is filled but not handed over, so the request alone
    // must not cause any work.
    if (c.service) data.u32SetPersistenceHelperItf(&table);
    lastErrorFetches = 0;
    EXPECT_EQ(persistence.u32LoadDirectoryFromConfigurationArchive(archiveRequest("load", archive.string()),
                                                                   local.string(), "comm.ethercat.master/config"),
              c.result);
    EXPECT_EQ(filesBelow(local), c.files);
    // instances.ini exists before and after, so the file names cannot show that it was exchanged.
    // Its content can.
    if (c.files == archived) {
      EXPECT_EQ(readText(local / "instances.ini"), "new");
    }
    EXPECT_EQ(lastErrorFetches.load() > 0, c.lastErrorFetched);
  }
}

// A service table that lacks an operation is answered as a failing service,
// never by calling through the empty entry.
TEST(CemPersistence, AServiceWithoutAnOperationFailsInsteadOfCallingIt) {
  TempDir dir;
  const std::string local = (dir.path() / "local").string();
  writeText(dir.path() / "local" / "f", "kept");
  const auto request = archiveRequest("load", (dir.path() / "archive").string());
  rCEM_BUNDLE_DATA bundle{};
  ManagerData data(&bundle);
  ManagerData* holder = &data;
  PersistenceMan persistence(&holder);
  PersistenceHelperItf table{};  // every operation missing
  data.u32SetPersistenceHelperItf(&table);
  // With the whole table empty each of the four operations fails before it changes anything. This
  // differs from having no service at all, where the same calls succeed and do nothing.
  EXPECT_EQ(persistence.u32ResetDirectoryInActiveConfiguration(local), CEM_E_NOT_AVAILABLE);
  EXPECT_EQ(persistence.u32DeleteDirectoryInConfigurationArchive(request, "d"), CEM_E_NOT_AVAILABLE);
  EXPECT_EQ(persistence.u32SaveDirectoryToConfigurationArchive(request, "d", local), CEM_E_NOT_AVAILABLE);
  EXPECT_EQ(persistence.u32LoadDirectoryFromConfigurationArchive(request, local, "d"), CEM_E_NOT_AVAILABLE);
  table.PST_directoryExists2 = &archiveHas;
  table.PST_deleteDirectory2 = &archiveDelete;  // loading itself is missing
  // Gives the existence check something to find, so that the load gets as far as the missing copy
  // entry and is not ended earlier by an absent archive folder.
  fs::create_directories(dir.path() / "archive" / "d");
  EXPECT_EQ(persistence.u32LoadDirectoryFromConfigurationArchive(request, "l", "d"), CEM_E_NOT_AVAILABLE);
  EXPECT_EQ(readText(dir.path() / "local" / "f"), "kept");
}

TEST_F(CemManager, LoadFromAnArchiveReplacesTheInstances) {
  writeInstancesIni("[EtherCAT.Master]\nInstances=a\n[EtherCAT.Master.Instances.a]\nFolderName=a\nPort=lnkdwn\n");
  const fs::path archive = m_dir.path() / "archive";
  writeText(archive / "comm.ethercat.master" / "config" / "instances.ini",
            "[EtherCAT.Master]\nInstances=b\n[EtherCAT.Master.Instances.b]\nFolderName=b\nPort=lnkdwn\n");
  // The archive functions of this file are joined with the handle and the root path function of
  // the fixture's table, so that the manager still finds its folders while the archive lies in the
  // test's own directory.
  PersistenceHelperItf table = archiveService();
  table.handle = m_persistence->table()->handle;
  table.PST_getRootPath = m_persistence->table()->PST_getRootPath;
  provideServices(true);
  // Set after provideServices, so that this table and not the fixture's is in place when the
  // manager is created.
  u32CEM_SetPersistenceHelper(&table);
  ASSERT_EQ(u32CEM_Init(), CEM_S_OK);
  ASSERT_EQ(u32CEM_Start(), CEM_S_OK);
  ASSERT_TRUE(fs::exists(bundleConfig() / "a"));
  ASSERT_EQ(u32CEM_LoadFromConfigurationArchive(archiveRequest("load", archive.string())), CEM_S_OK);
  // b gets number 0, which a held before. That is possible only because a was stopped and released
  // before the new list was started.
  EXPECT_EQ(numbers(), (std::map<std::string, uint32_t>{{"b", 0}}));
  EXPECT_FALSE(fs::exists(bundleConfig() / "a"));
  EXPECT_TRUE(fs::exists(bundleConfig() / "b" / "ethercat.ini"));
  // An empty path is a readable path, so the load goes ahead, stops the instances and fails at the
  // archive. A request without any path is refused earlier and stops nothing.
  EXPECT_EQ(u32CEM_LoadFromConfigurationArchive(archiveRequest("load", "")), CEM_E_NOT_AVAILABLE);
  EXPECT_TRUE(numbers().empty());  // stopped before the empty path was seen
}

// Copies one file, then fails as a full disk would.
DLR_RESULT copyHalf(PST_HANDLE, const comm::datalayer::Variant*, const std::string* destination, const std::string*) {
  writeText(fs::path(*destination) / "instances.ini", "[EtherCAT.Master]\nInstances=\n");
  return DL_FAILED;
}

TEST_F(CemManager, AFailedArchiveCopyKeepsTheActiveConfiguration) {
  writeInstancesIni("[EtherCAT.Master]\nInstances=a\n[EtherCAT.Master.Instances.a]\nFolderName=a\nPort=lnkdwn\n");
  const fs::path archive = m_dir.path() / "archive";
  fs::create_directories(archive / "comm.ethercat.master" / "config");
  PersistenceHelperItf table = archiveService();
  table.handle = m_persistence->table()->handle;
  table.PST_getRootPath = m_persistence->table()->PST_getRootPath;
  table.PST_loadDirectory2 = &copyHalf;
  provideServices(true);
  u32CEM_SetPersistenceHelper(&table);
  ASSERT_EQ(u32CEM_Init(), CEM_S_OK);
  ASSERT_EQ(u32CEM_Start(), CEM_S_OK);
  // Read after the start, so that it holds the text the failed load has to leave in place.
  const std::string before = readText(bundleConfig() / "instances.ini");
  EXPECT_EQ(u32CEM_LoadFromConfigurationArchive(archiveRequest("load", archive.string())), CEM_E_NOT_AVAILABLE);
  EXPECT_EQ(readText(bundleConfig() / "instances.ini"), before);
  EXPECT_TRUE(fs::exists(bundleConfig() / "a" / "ethercat.ini"));
  // An archive without the bundle's folder means no masters.
  const fs::path empty = m_dir.path() / "empty";
  fs::create_directories(empty);
  EXPECT_EQ(u32CEM_LoadFromConfigurationArchive(archiveRequest("load", empty.string())), CEM_S_OK);
  EXPECT_TRUE(numbers().empty());
  // The config folder itself stays although nothing is left to configure; only the folder of the
  // former instance goes.
  EXPECT_TRUE(fs::is_directory(bundleConfig()));
  EXPECT_FALSE(fs::exists(bundleConfig() / "a"));
}

// An instance created between a stop and the next start is in the instance
// list that start reads: starting it again must leave what its own start
// built, neither replacing nor losing its node builder or its providers.
TEST_F(CemManager, AStartedInstanceKeepsItsNodesAndProvidersWhenStartedAgain) {
  init();
  ASSERT_EQ(u32CEM_Start(), CEM_S_OK);
  ASSERT_EQ(u32CEM_Stop(), CEM_S_OK);
  // A create is possible while the manager is stopped, and the new instance is started at once, as
  // the builder and provider found below show. The following u32CEM_Start therefore meets an
  // instance that already runs.
  ASSERT_EQ(create("late", "lnkdwn"), CEM_S_OK);
  auto& map = CemManagerAccess::data(poCEM_EthercatManager.load())->m_instances;
  ASSERT_EQ(map.count("late"), 1u);
  EthercatMaster* master = map["late"];
  // Three pointers compared by identity: equality means that the very same objects are still in
  // place, not merely equal ones. A default Built stands for an instance that has none of them.
  struct Built {
    INodeBuilderInstance* builder = nullptr;
    comm::datalayer::IProvider* nrt = nullptr;
    comm::datalayer::IProvider* rt = nullptr;
    bool operator==(const Built&) const = default;
  };
  auto built = [](EthercatMaster* m) {
    Built b;
    EthercatMasterParts::instanceData(m)->u32GetNodeBuilderInstance(&b.builder);
    EthercatMasterParts::instanceData(m)->u32GetNrtProvider(&b.nrt);
    EthercatMasterParts::instanceData(m)->u32GetRtProvider(&b.rt);
    return b;
  };
  const Built first = built(master);
  ASSERT_NE(first.builder, nullptr);
  ASSERT_NE(first.nrt, nullptr);

  // Asked directly, the running instance refuses with CEM_E_INVALID_STATE. The start of the whole
  // manager below meets the same instance and still reports success.
  EXPECT_EQ(master->u32Start(), CEM_E_INVALID_STATE);
  EXPECT_TRUE(built(master) == first);
  ASSERT_EQ(u32CEM_Start(), CEM_S_OK);
  ASSERT_EQ(map.size(), 1u);
  // The map must hold the same object, not a new one under the old name; otherwise the pointer
  // used by the checks below would refer to an instance that is gone.
  ASSERT_EQ(map["late"], master);
  EXPECT_TRUE(built(master) == first);
  // Stopped, it starts again with everything new.
  ASSERT_EQ(master->u32Stop(true), CEM_S_OK);
  EXPECT_TRUE(built(master) == Built{});
  EXPECT_EQ(master->u32Start(), CEM_S_OK);
  EXPECT_NE(built(master).builder, nullptr);
}

// Creates and deletes arrive on provider threads while the component stops.
TEST_F(CemManager, RequestsDuringStopAreRefusedOrServedWhole) {
  init();
  ASSERT_EQ(u32CEM_Start(), CEM_S_OK);
  ASSERT_EQ(create("base", "lnkdwn"), CEM_S_OK);
  // The request thread only counts surprises, and the main thread judges the sum after the join.
  // The flag and the counter are atomic because both threads use them.
  std::atomic<bool> stop{false};
  std::atomic<int> unexpected{0};
  // Only three names are used, t0 to t2, so refusals follow from one another. If a delete was
  // refused during a stop, the next create of that name finds it taken and gets
  // CEM_E_INVALID_NAME; if a create was refused, the delete finds nothing and gets
  // CEM_E_INVALID_ARG. Both are therefore allowed beside CEM_E_NOT_AVAILABLE.
  std::thread requests([&] {
    for (int i = 0; !stop.load(); ++i) {
      const std::string name = "t" + std::to_string(i % 3);
      const uint32_t c = create(name, "lnkdwn");
      if (c != CEM_S_OK && c != CEM_E_NOT_AVAILABLE && c != CEM_E_INVALID_NAME) ++unexpected;
      const uint32_t d = u32CEM_DeleteInstance(name.c_str(), true);
      if (d != CEM_S_OK && d != CEM_E_NOT_AVAILABLE && d != CEM_E_INVALID_ARG) ++unexpected;
      // The answer is left unchecked; the call is there to read the instance list while it
      // changes.
      std::vector<std::string> names;
      u32CEM_GetInstanceNames(names);
    }
  });
  for (int round = 0; round < 3; ++round) {
    // Lets requests run for a while, so that the stop meets them in progress. Three rounds give it
    // several chances to fall at different points.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(u32CEM_Stop(), CEM_S_OK);
    EXPECT_EQ(u32CEM_Start(), CEM_S_OK);
  }
  // The flag ends the loop and the join waits for the request in hand. Only after that is the
  // counter final.
  stop = true;
  requests.join();
  EXPECT_EQ(unexpected.load(), 0);
}

// Without a manager the setters keep what they get in the bundle data
// record (texts cut to 511 characters) and every other entry is refused.
TEST(CemEntryPoints, WithoutAManagerOnlyInitAndTheSettersDoAnything) {
  // An earlier test in the same process may have left a manager; this test is about having none.
  if (poCEM_EthercatManager.load() != nullptr) u32CEM_DeInit();
  // The bundle data record is global and the setters below change it. The copy is written back at
  // the end so that later tests find it as it was.
  const rCEM_BUNDLE_DATA saved = rCEM_BundleData;
  // 600 characters into a text of at most 511 plus the closing zero: the call succeeds and stores
  // the cut text. A null name is stored as an empty one.
  const std::string path(600, 'p');
  EXPECT_EQ(u32CEM_SetBundlePath(path.c_str()), CEM_S_OK);
  EXPECT_EQ(std::string(rCEM_BundleData.acBundlePath), std::string(511, 'p'));
  EXPECT_EQ(u32CEM_SetBundleName(nullptr), CEM_S_OK);
  EXPECT_EQ(std::string(rCEM_BundleData.acBundleName), "");
  int context = 0;
  EXPECT_EQ(u32CEM_SetBundleContext(&context), CEM_S_OK);
  EXPECT_EQ(rCEM_BundleData.pvBundleContext, &context);
  EXPECT_EQ(u32CEM_Start(), CEM_E_NOT_AVAILABLE);
  EXPECT_EQ(u32CEM_Stop(), CEM_E_NOT_AVAILABLE);
  EXPECT_EQ(u32CEM_DeInit(), CEM_E_NOT_AVAILABLE);
  EXPECT_EQ(u32CEM_SetActiveConfigPath("/x"), CEM_E_NOT_AVAILABLE);
  rCEM_CAPABLE_INTERFACE_INFO records[2]{};
  unsigned count = 0;
  EXPECT_EQ(u32CEM_GetCapableInterfaces(records, 2, &count), CEM_E_NOT_AVAILABLE);
  std::vector<std::string> names;
  EXPECT_EQ(u32CEM_GetInstanceNames(names), CEM_E_NOT_AVAILABLE);
  EXPECT_EQ(u32CEM_GetChildNodeAddresses(names), CEM_E_NOT_AVAILABLE);
  EXPECT_EQ(u32CEM_DeleteInstance("m1", false), CEM_E_NOT_AVAILABLE);
  rCEM_TASK_DEFAULT_CONFIG task{};
  EXPECT_EQ(u32CEM_GetInitialTaskDefaultConfig("m1", &task), CEM_E_NOT_AVAILABLE);
  std::string address;
  EXPECT_EQ(u32CEM_CreateInstanceFromDataLayer("m1", nullptr, address, &task), CEM_E_NOT_AVAILABLE);
  comm::datalayer::Variant param;
  EXPECT_EQ(u32CEM_SaveMasterInstancesToSolution(param), CEM_E_NOT_AVAILABLE);
  EXPECT_EQ(u32CEM_LoadFromConfigurationArchive(param), CEM_E_NOT_AVAILABLE);
  rCEM_BundleData = saved;
}

}  // namespace
}  // namespace cem_test
