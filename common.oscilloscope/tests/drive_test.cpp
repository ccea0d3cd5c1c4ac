// The drive oscilloscope's access to the drives' parameter nodes, against
// the drives stand-in on a real data-layer system: reads, writes with
// read-back, the drives of the channels, the drive family and the signal
// list, with refusing, late and malformed drives.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/osci/app_mgr.h"
#include "comm/osci/osci_cmd.h"
#include "comm/osci/osci_component.h"
#include "comm/osci/osci_instance.h"
#include "comm/osci/osci_instances_mng.h"
#include "platform/drives/drive_sim.h"
#include "support/osci_test_support.h"
#include "support/node_tree_support.h"
#include "support/system_fixture.h"

#include "testing/persistence_folder.h"

namespace comm::osci {
// The waits of the drive command object, shortened for the tests.
struct OsciDriveCmdTestAccess {
  // make() lowers this to 300 ms, well below the 800 ms by which a late drive answers in the
  // tests, so the time-out is reached quickly and surely.
  static void setResponseTimeout(OsciDriveCmd& cmd, uint32_t ms) { cmd.m_timeoutMs = ms; }
  // The end-to-end tests set it to zero, so that a manager pass they run by hand does not wait
  // during an upload.
  static void setUploadPause(OsciDriveCmd& cmd, std::chrono::milliseconds pause) { cmd.m_uploadPause = pause; }
  // The lists hold the leading letters of controller types, such as "ODC", by which
  // findControllerType picks the family.
  static void setDriveFamilies(OsciDriveCmd& cmd, std::vector<std::string> ordix, std::vector<std::string> tovri) {
    cmd.m_typeOrdixDrive = std::move(ordix);
    cmd.m_typeTovriDrive = std::move(tovri);
  }
};
}  // namespace comm::osci

namespace {

using namespace comm::osci;
using namespace osci_test;
namespace dl = comm::datalayer;
using platform::drives::DriveSim;

// The system's factory, except that it can be made to give no client.
class NoClientFactory final : public dl::IDataLayerFactory2 {
 public:
  explicit NoClientFactory(dl::IDataLayerFactory2* real) : real(real) {}
  // Looked at on each client creation, so a test can flip it between two hand-overs of a
  // component. Clients made earlier keep working, and providers and memories are passed on
  // regardless.
  bool refuse = false;
  dl::IClient* createClient(const std::string& c) override { return refuse ? nullptr : real->createClient(c); }
  dl::IClient* createClient2(const std::string& c) override { return refuse ? nullptr : real->createClient2(c); }
  dl::IProvider* createProvider(const std::string& c) override { return real->createProvider(c); }
  dl::IProvider* createProvider2(const std::string& c) override { return real->createProvider2(c); }
  dl::DlResult createMemoryAsync(const std::string& a, dl::IProvider* p, uint64_t n, dl::MemoryType t, dl::Variant& d,
                                 const MemoryOwnerCallback& cb) override {
    return real->createMemoryAsync(a, p, n, t, d, cb);
  }
  dl::DlResult createMemorySync(std::shared_ptr<dl::IMemoryOwner>& o, const std::string& a, dl::IProvider* p,
                                uint64_t n, dl::MemoryType t, dl::Variant& d) override {
    return real->createMemorySync(o, a, p, n, t, d);
  }
  dl::DlResult createMemoryAsync(const std::string& a, dl::IProvider* p, uint64_t n, dl::MemoryType t,
                                 const MemoryOwnerCallback& cb) override {
    return real->createMemoryAsync(a, p, n, t, cb);
  }
  dl::DlResult createMemorySync(std::shared_ptr<dl::IMemoryOwner>& o, const std::string& a, dl::IProvider* p,
                                uint64_t n, dl::MemoryType t) override {
    return real->createMemorySync(o, a, p, n, t);
  }
  dl::DlResult deleteMemoryAsync(std::shared_ptr<dl::IMemoryOwner>& o, const MemoryCallback& cb) override {
    return real->deleteMemoryAsync(o, cb);
  }
  dl::DlResult deleteMemorySync(std::shared_ptr<dl::IMemoryOwner>& o) override { return real->deleteMemorySync(o); }
  dl::DlResult openMemory(std::shared_ptr<dl::IMemoryUser>& u, const std::string& a) override {
    return real->openMemory(u, a);
  }
  dl::DlResult closeMemory(std::shared_ptr<dl::IMemoryUser>& u) override { return real->closeMemory(u); }

 private:
  // Not owned: the system that supplied the factory must outlive this wrapper.
  dl::IDataLayerFactory2* real;
};

// Runs a real data-layer system in a temporary folder with two simulated drives of different
// families, d1 and d2. The component is only given the factory and is neither initialised nor
// started, so no manager thread interferes: the tests call the drive command object directly and
// play the instance's part themselves.
class DriveAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dl::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.brokerStartDelayMs = 20;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    // Set before the system is constructed, so that its files go to the temporary folder from the
    // beginning.
    testing_support::setPersistenceFolder(dir.path(), dir.path());
    system = std::make_unique<dl::DatalayerSystem>(dir.path(), options);
    system->start(true);
    drives = std::make_unique<DriveSim>(system->factory(), "inproc:///tmp/datalayer/backend");
    drives->addDrive("d1", "ODC03.1");
    drives->addDrive("d2", "TVM01");
    ASSERT_TRUE(drives->start());
    cmp.addDataLayer(system->factory());
  }
  void TearDown() override {
    // The command object goes first because its client came from the system's factory; then the
    // drives, and the system they are connected to last.
    cmd.reset();
    drives->stop();
    drives.reset();
    system->stop(false);
  }
  // A drive command object whose instance has the channels' sources given.
  void make(const std::vector<std::string>& sources) {
    pool = std::make_shared<OsciChannelPool>(nullptr);
    instance = std::make_shared<OsciInstance>("drv", pool);
    fbtypes::osciConfigFb record;
    ASSERT_EQ(instance->getInstCfgProp(record), OSCI_OK);
    record.signalType = "Drive";
    record.channels.clear();
    // The channels are named by position, c0, c1 and so on; a test that needs a trigger channel
    // names "c0".
    for (size_t i = 0; i < sources.size(); ++i)
      record.channels.push_back(fbtypes::osciChannelFb{"c" + std::to_string(i), "", sources[i], "", CHANNEL_NRT, ""});
    std::shared_ptr<IOsciConfig> cfg;
    ASSERT_EQ(instance->getInstCfgIf(cfg), OSCI_OK);
    for (const auto& channel : record.channels) {
      auto c = channel;
      ASSERT_EQ(cfg->createChannel(c.name, c), OSCI_OK) << c.source;
    }
    // The command object gets a plain pointer, so the instance is kept in a member declared before
    // cmd and thus destroyed after it.
    cmd = std::make_unique<OsciDriveCmd>(instance.get());
    cmd->setEntityInfoIf(std::make_shared<OsciEntityInfo>());
    OsciDriveCmdTestAccess::setResponseTimeout(*cmd, 300);
    // This hand-over creates the data-layer client. The entity information has to be set before
    // it, since no client can be made without it.
    ASSERT_EQ(cmd->setOsciCmpIf(&cmp), OSCI_OK);
  }
  // A start finds the drives of the channels; the configuration uses them.
  void start() {
    // Calls the table entry directly, without the instance. Functions that work on the drives
    // found, such as getStatusWord and getAllAvailableSignalList, answer ERR_DRIVE_102 until this
    // has run once.
    ASSERT_EQ(cmd->executeCmdEventStaMchHandleMap(SINGLE_SHOT, OSCI_STATE_CONFIGURED, OSCI_CMD_START), OSCI_OK);
  }

  TempDir dir;
  std::unique_ptr<dl::DatalayerSystem> system;
  std::unique_ptr<DriveSim> drives;
  OsciCmp cmp;
  std::shared_ptr<OsciChannelPool> pool;
  std::shared_ptr<OsciInstance> instance;
  std::unique_ptr<OsciDriveCmd> cmd;
};

TEST_F(DriveAccessTest, ReadWriteWithReadBackAndItsFailures) {
  make({"devices/drives/d1/S-0-0051.0.0"});
  std::string address = std::string("devices/drives/d1") + OPERATION_MODE + "/data";
  std::string value = "0000.0000.0000.0001";
  // A different value beforehand, so that the equality below can only come from the write.
  drives->setParameter("d1", "P-0-0020.0.0", "0");
  ASSERT_EQ(cmd->writeDataAndCheckResult(address, value), OSCI_OK);
  EXPECT_EQ(drives->parameter("d1", "P-0-0020.0.0"), value);
  std::string read;
  ASSERT_EQ(cmd->readDataFromDatalayer(address, read), OSCI_OK);
  EXPECT_EQ(read, value);

  // What a write with read-back and a plain read answer under one fault. The write result tells
  // which half failed: ERR_DRIVE_107 the write itself, ERR_DRIVE_108 the read that follows it, and
  // ERR_DRIVE_103 a read that worked but returned another text than was written.
  struct Case {
    DriveSim::Fault fault;
    OsciResult write;
    OsciResult read;
  };
  const Case cases[] = {
      {DriveSim::Fault::KeepOtherForm, ERR_DRIVE_103, OSCI_OK},
      {DriveSim::Fault::Refuse, ERR_DRIVE_107, ERR_DRIVE_108},
      {DriveSim::Fault::NotText, ERR_DRIVE_108, ERR_DRIVE_108},
  };
  // Longer than the 300 ms time-out from make(). It matters for the Late fault set after the loop,
  // not for the faults of the table.
  drives->setLateness(std::chrono::milliseconds(800));
  for (const Case& c : cases) {
    drives->setFault("d1", "P-0-0020.0.0", c.fault);
    std::string v = "0042";
    EXPECT_EQ(cmd->writeDataAndCheckResult(address, v), c.write) << static_cast<int>(c.fault);
    std::string r = "unchanged";
    EXPECT_EQ(cmd->readDataFromDatalayer(address, r), c.read) << static_cast<int>(c.fault);
    if (c.read != OSCI_OK) {
      // A failed read leaves the caller's string as it was, so the result code has to be checked
      // before the text is used.
      EXPECT_EQ(r, "unchanged");
    }
  }
  // An answer after the client's response time-out is a failed read.
  drives->setFault("d1", "P-0-0020.0.0", DriveSim::Fault::Late);
  std::string late = "unchanged";
  EXPECT_EQ(cmd->readDataFromDatalayer(address, late), ERR_DRIVE_108);
  EXPECT_EQ(late, "unchanged");
  // A write goes to the node it names; one that no drive serves is a
  // failed write, refused by the data layer.
  DiagnosisCapture capture;
  // None of these is a parameter below a drive. "devices/drivesX" merely begins like the drives'
  // node, and the path with ".." is not resolved into another node that would accept the write.
  for (std::string other : {"oscilloscope/storage", "devices/drives", "devices/drives/../x/data",
                            "devices/drivesX/d1/P-0-0020.0.0/data"}) {
    std::string v = "1";
    // Cleared in each round, so that the count of one below belongs to this write alone.
    capture.log().clear();
    // The plain write without read-back, so the single diagnosis comes from the write and not from
    // a later read.
    EXPECT_EQ(cmd->writeDataToDatalayer(other, v), ERR_DRIVE_107) << other;
    const auto sent = capture.log().sent();
    ASSERT_EQ(sent.size(), 1u) << other;
    EXPECT_EQ(sent[0].detailCode, 0x0C310925u) << other;
    EXPECT_EQ(sent[0].text, "Write '1' to '" + other + "' failed or TIME_OUT, please check drive status");
  }
}

// Both drive tables have an entry for each of the seven opstates and four
// commands and none for the other commands, opstates or buffer types; the
// entries without drive work refuse and leave the opstate.
TEST_F(DriveAccessTest, DriveTablesHoldTheirEntriesAndRefuseTheRest) {
  // An ASSERT inside make() would leave only make(); the macro ends the test as well. No channels
  // are needed, because the entries run here do no drive work.
  ASSERT_NO_FATAL_FAILURE(make({}));
  const OsciStateEnum states[] = {OSCI_STATE_UNCONFIGURED, OSCI_STATE_CONFIGURED, OSCI_STATE_STARTING,
                                  OSCI_STATE_WAIT_TRIGGER, OSCI_STATE_TRIGGERED,  OSCI_STATE_COMPLETE,
                                  OSCI_STATE_UPLOADING};
  const OsciCmdTypeEnum cmds[] = {OSCI_CMD_START, OSCI_CMD_STOP, OSCI_CMD_TRIGGER, OSCI_CMD_NO_EVENT};
  struct Acting {
    OsciStateEnum state;
    OsciCmdTypeEnum cmd;
  };
  // The state and command pairs that do drive work in both buffer types. Each table has 7 times 4,
  // that is 28 entries; with these nine taken out, 19 refusing ones remain for REPEAT and, with
  // the extra pair below, 18 for SINGLE_SHOT.
  const std::vector<Acting> common{{OSCI_STATE_CONFIGURED, OSCI_CMD_START},   {OSCI_STATE_STARTING, OSCI_CMD_STOP},
                                   {OSCI_STATE_STARTING, OSCI_CMD_NO_EVENT},  {OSCI_STATE_WAIT_TRIGGER, OSCI_CMD_STOP},
                                   {OSCI_STATE_WAIT_TRIGGER, OSCI_CMD_NO_EVENT}, {OSCI_STATE_TRIGGERED, OSCI_CMD_STOP},
                                   {OSCI_STATE_TRIGGERED, OSCI_CMD_NO_EVENT}, {OSCI_STATE_UPLOADING, OSCI_CMD_NO_EVENT},
                                   {OSCI_STATE_COMPLETE, OSCI_CMD_START}};
  std::vector<Acting> single = common;
  // A manual trigger exists in single shot only; in repeat mode the same pair is an entry that
  // refuses.
  single.push_back({OSCI_STATE_WAIT_TRIGGER, OSCI_CMD_TRIGGER});
  const std::pair<BufferTypeEnum, std::vector<Acting>> tables[] = {{SINGLE_SHOT, single}, {REPEAT, common}};
  for (const auto& [buffer, acting] : tables) {
    for (const OsciStateEnum state : states) {
      for (const OsciCmdTypeEnum command : cmds) {
        const std::string what = std::to_string(buffer) + "/" + std::to_string(state) + "/" + std::to_string(command);
        // Checked before the acting pairs are skipped, so the presence of all 28 entries is
        // covered.
        ASSERT_TRUE(cmd->isValidCmdEventStaMchCheck(buffer, state, command)) << what;
        const bool acts = std::any_of(acting.begin(), acting.end(),
                                      [&](const Acting& a) { return a.state == state && a.cmd == command; });
        // Acting entries would talk to drives and change the opstate; the tests of the
        // configuration, the cycles and the end-to-end runs cover those.
        if (acts) continue;
        // The instance is put into the state the entry belongs to, so that an unchanged opstate
        // afterwards says something.
        ASSERT_EQ(instance->setInstOpstate(state), OSCI_OK);
        EXPECT_EQ(cmd->executeCmdEventStaMchHandleMap(buffer, state, command), ERR_OSCI_FAILED) << what;
        // Starts with a value that is not among the tested states, so a getter that wrote nothing
        // would be noticed.
        OsciStateEnum after = OSCI_STATE_RESERVED;
        ASSERT_EQ(instance->getInstOpstate(after), OSCI_OK);
        EXPECT_EQ(after, state) << what;
      }
      for (const OsciCmdTypeEnum none : {OSCI_CMD_RESET, OSCI_CMD_DISABLE, OSCI_CMD_RECOVERY})
        EXPECT_FALSE(cmd->isValidCmdEventStaMchCheck(buffer, state, none)) << buffer << "/" << state << "/" << none;
    }
    for (const OsciStateEnum none : {OSCI_STATE_CONTINUOUS, OSCI_STATE_RESERVED})
      for (const OsciCmdTypeEnum c : cmds) EXPECT_FALSE(cmd->isValidCmdEventStaMchCheck(buffer, none, c));
  }
  // These two buffer types have no table at all, so the answer is the same for each state and
  // command.
  for (const BufferTypeEnum none : {CONTINUE, BULK_READ})
    for (const OsciStateEnum state : states)
      for (const OsciCmdTypeEnum c : cmds) EXPECT_FALSE(cmd->isValidCmdEventStaMchCheck(none, state, c));
}

// A combination without an entry, which the instance never hands over, is
// answered as the instance answers it, runs nothing and adds no entry.
TEST_F(DriveAccessTest, ACombinationWithoutAnEntryRunsNothing) {
  ASSERT_NO_FATAL_FAILURE(make({}));
  struct Key {
    BufferTypeEnum buffer;
    OsciStateEnum state;
    OsciCmdTypeEnum cmd;
  };
  // One key for each way to miss: an unknown buffer type, an unknown command and an unknown state,
  // with the other two parts valid.
  const Key keys[] = {{CONTINUE, OSCI_STATE_CONFIGURED, OSCI_CMD_START},
                      {SINGLE_SHOT, OSCI_STATE_CONFIGURED, OSCI_CMD_RESET},
                      {REPEAT, OSCI_STATE_CONTINUOUS, OSCI_CMD_NO_EVENT}};
  for (const Key& k : keys) {
    ASSERT_EQ(instance->setInstOpstate(OSCI_STATE_CONFIGURED), OSCI_OK);
    // A missing entry answers ERR_CMD_NOT_ACCEPTED, while an entry that exists but refuses answers
    // ERR_OSCI_FAILED.
    EXPECT_EQ(cmd->executeCmdEventStaMchHandleMap(k.buffer, k.state, k.cmd), ERR_CMD_NOT_ACCEPTED) << k.buffer;
    // Asked after the execution on purpose: a look-up with the map's index operator would have
    // inserted an empty entry, and the combination would then count as valid.
    EXPECT_FALSE(cmd->isValidCmdEventStaMchCheck(k.buffer, k.state, k.cmd)) << k.buffer;
    OsciStateEnum after = OSCI_STATE_RESERVED;
    ASSERT_EQ(instance->getInstOpstate(after), OSCI_OK);
    EXPECT_EQ(after, OSCI_STATE_CONFIGURED) << k.buffer;
  }
}

TEST_F(DriveAccessTest, DrivesOfTheChannelsFamilyAndSignalList) {
  make({"devices/drives/d1/S-0-0051.0.0", "devices/drives/d1/S-0-0040.0.0", "devices/drives/d2/P-0-0049.0.0"});
  std::unordered_map<std::string, unsigned char> paths;
  ASSERT_EQ(cmd->getDriveDevicePath(paths), OSCI_OK);
  EXPECT_EQ(paths.size(), 2u);
  // The value counts the channels that lie on the drive: two of the three sources are below d1,
  // one is below d2.
  EXPECT_EQ(paths["devices/drives/d1"], 2);
  EXPECT_EQ(paths["devices/drives/d2"], 1);
  EXPECT_EQ(cmd->checkDriveNodeAvailable(), OSCI_OK);

  // An unknown controller type is not an error of the look-up: "XYZ77" is read successfully and
  // named WRONG_TYPE, so callers have to look at the type as well as at the result.
  const std::pair<std::string, std::string> families[] = {{"ODC03.1", "Ordix_Drive"}, {"TVM01", "Tovri_Drive"},
                                                          {"XYZ77", "WRONG_TYPE"}};
  for (const auto& [controller, family] : families) {
    drives->setParameter("d1", "S-0-0140.0.0", controller);
    std::string path = "devices/drives/d1";
    std::string type;
    EXPECT_EQ(cmd->findControllerType(path, type), OSCI_OK);
    EXPECT_EQ(type, family) << controller;
  }
  // Other prefixes for the families.
  OsciDriveCmdTestAccess::setDriveFamilies(*cmd, {"XYZ"}, {"ODC"});
  // The same controller names now give other families, which shows that the lists decide and not
  // fixed names: "ODC03.1" was an Ordix_Drive above and becomes a Tovri_Drive here.
  for (const auto& [controller, family] : {std::pair<const char*, const char*>{"XYZ77", "Ordix_Drive"},
                                           {"ODC03.1", "Tovri_Drive"}, {"TVM01", "WRONG_TYPE"}}) {
    drives->setParameter("d1", "S-0-0140.0.0", controller);
    std::string path = "devices/drives/d1";
    std::string type;
    EXPECT_EQ(cmd->findControllerType(path, type), OSCI_OK);
    EXPECT_EQ(type, family) << controller;
  }
  // Back to the default lists, so that the short name below fails for its length and not for the
  // exchanged prefixes.
  OsciDriveCmdTestAccess::setDriveFamilies(*cmd, TYPE_ORDIX_DRIVE, TYPE_TOVRI_DRIVE);
  // Two characters are fewer than the three of a prefix. This is a failed look-up with the type
  // left alone, unlike a name of full length that matches no family.
  drives->setParameter("d1", "S-0-0140.0.0", "OD");
  std::string path = "devices/drives/d1";
  std::string type = "kept";
  EXPECT_EQ(cmd->findControllerType(path, type), ERR_DRIVE_108);
  EXPECT_EQ(type, "kept");

  // The blanks are uneven on purpose: a double one in the middle and one at the end must not yield
  // empty signals. The list of d2 is shorter, so the result shows which drive it was read from.
  drives->setParameter("d1", "P-0-0149.0.0", "S-0-0051.0.0  S-0-0040.0.0 P-0-0049.0.0 ");
  drives->setParameter("d2", "P-0-0149.0.0", "S-0-0051.0.0 P-0-0049.0.0");
  std::vector<std::string> list;
  // The device paths are those found by the last start: none before it.
  EXPECT_EQ(cmd->getAllAvailableSignalList(list), ERR_DRIVE_102);
  ASSERT_EQ(cmd->executeCmdEventStaMchHandleMap(SINGLE_SHOT, OSCI_STATE_CONFIGURED, OSCI_CMD_START), OSCI_OK);
  // The list is the first drive's, the one that also takes the buffer and
  // trigger settings: the first in the iteration order of the map of the
  // drives, which the start fills as getDriveDevicePath filled `paths`.
  ASSERT_EQ(cmd->getAllAvailableSignalList(list), OSCI_OK);
  // The iteration order of an unordered map is not specified, so the expected drive is taken from
  // a map with the same keys instead of being assumed.
  const bool d1First = paths.begin()->first == "devices/drives/d1";
  EXPECT_EQ(list, d1First ? (std::vector<std::string>{"S-0-0051.0.0", "S-0-0040.0.0", "P-0-0049.0.0"})
                          : (std::vector<std::string>{"S-0-0051.0.0", "P-0-0049.0.0"}));
}

// A second hand-over of the component makes a new client in place of the
// first; when none can be made, the object is left without one.
TEST_F(DriveAccessTest, ANewComponentReplacesTheClientAlsoWhenNoneCanBeMade) {
  make({"devices/drives/d1/S-0-0051.0.0"});
  // Wraps the running system's factory, so the client made through it reaches the same drives as
  // before.
  NoClientFactory factory(system->factory());
  OsciCmp other;
  other.addDataLayer(&factory);
  std::string address = "devices/drives/d1/S-0-0140.0.0/data";
  std::string value;
  ASSERT_EQ(cmd->setOsciCmpIf(&other), OSCI_OK);
  EXPECT_EQ(cmd->readDataFromDatalayer(address, value), OSCI_OK);
  EXPECT_EQ(value, "ODC03.1");
  factory.refuse = true;
  // The former client is dropped although no new one could be made; the read below then answers
  // ERR_OSCI_NULLPTR instead of going on through the client of the earlier component.
  EXPECT_EQ(cmd->setOsciCmpIf(&other), ERR_OSCI_NULLPTR);
  value = "kept";
  EXPECT_EQ(cmd->readDataFromDatalayer(address, value), ERR_OSCI_NULLPTR);
  EXPECT_EQ(value, "kept");
  factory.refuse = false;
  // Shows that the object recovers with a later hand-over, and also takes it off `other` and
  // `factory`, which are local and gone before TearDown resets cmd.
  EXPECT_EQ(cmd->setOsciCmpIf(&cmp), OSCI_OK);
  EXPECT_EQ(cmd->readDataFromDatalayer(address, value), OSCI_OK);
  EXPECT_EQ(value, "ODC03.1");
}

TEST_F(DriveAccessTest, SourcesOutsideTheDrivesAndNoDrives) {
  DiagnosisCapture capture;
  // Each source misses the required beginning "devices/drives/": one has no slash, one lies in
  // another tree, one only shares the first letters of the node name, and one is a level too high.
  for (const std::string bad : {"noslash", "oscilloscope/storage/x", "devices/drivesX/d1/S-0-0051.0.0",
                                "devices/S-0-0051.0.0"}) {
    make({bad});
    capture.log().clear();
    std::unordered_map<std::string, unsigned char> paths;
    // One source outside the drives fails the whole look-up, with a single diagnosis that quotes
    // the source.
    EXPECT_EQ(cmd->getDriveDevicePath(paths), ERR_OSCI_FAILED) << bad;
    const auto sent = capture.log().sent();
    ASSERT_EQ(sent.size(), 1u) << bad;
    EXPECT_EQ(sent[0].mainCode, 0x100F0012u);
    EXPECT_EQ(sent[0].detailCode, 0x0C310932u);
    EXPECT_EQ(sent[0].text, "The wrong channel source is :" + bad);
  }
  // Below the drives' node the device path is what precedes the last "/",
  // whatever its segments: the drives' provider answers for them.
  const std::pair<std::string, std::string> good[] = {{"devices/drives/../../storage/x", "devices/drives/../../storage"},
                                                      {"devices/drives//d1/S-0-0051.0.0", "devices/drives//d1"},
                                                      {"devices/drives/S-0-0051.0.0", "devices/drives"},
                                                      {"devices/drives/d1/", "devices/drives/d1"}};
  for (const auto& [source, device] : good) {
    make({source});
    std::unordered_map<std::string, unsigned char> paths;
    EXPECT_EQ(cmd->getDriveDevicePath(paths), OSCI_OK) << source;
    // The path is cut at the last slash without being normalised, so ".." and empty segments stay
    // in it: "devices/drives//d1/S-0-0051.0.0" gives "devices/drives//d1", and a source that ends
    // in a slash loses just that slash.
    EXPECT_EQ(paths, (std::unordered_map<std::string, unsigned char>{{device, 1}})) << source;
  }
  // A stand-in without drives answers an empty list.
  drives->stop();
  drives = std::make_unique<DriveSim>(system->factory(), "inproc:///tmp/datalayer/backend");
  ASSERT_TRUE(drives->start());
  make({"devices/drives/d1/S-0-0051.0.0"});
  // The drives' node answers here, but with no drive below it; that is ERR_DRIVE_100 and not a
  // failed read.
  EXPECT_EQ(cmd->checkDriveNodeAvailable(), ERR_DRIVE_100);
  // Without the component's factory nothing is read or written.
  OsciCmp empty;
  auto lonely = std::make_unique<OsciDriveCmd>(instance.get());
  lonely->setEntityInfoIf(std::make_shared<OsciEntityInfo>());
  // The component exists but was given no data layer, so there is no factory to make a client
  // with. The calls after it answer with the same code instead of using a null client.
  EXPECT_EQ(lonely->setOsciCmpIf(&empty), ERR_OSCI_NULLPTR);
  std::string address = "devices/drives/d1/P-0-0020.0.0/data";
  std::string value;
  EXPECT_EQ(lonely->readDataFromDatalayer(address, value), ERR_OSCI_NULLPTR);
  EXPECT_EQ(lonely->checkDriveNodeAvailable(), ERR_OSCI_NULLPTR);
  // Without entity information nothing at all.
  OsciDriveCmd bare(instance.get());
  EXPECT_EQ(bare.createDatalayerClient(), ERR_OSCI_NULLPTR);
}

// Nodes outside the drives that would take the writes of a drive's
// oscilloscope: texts read back as written, every write recorded.
class ForeignParameters final : public dl::IProviderNode {
 public:
  void onCreate(const std::string&, const dl::Variant*, const ResponseCallback& cb) override {
    cb(dl::DL_UNSUPPORTED, nullptr);
  }
  void onRemove(const std::string&, const ResponseCallback& cb) override { cb(dl::DL_UNSUPPORTED, nullptr); }
  void onBrowse(const std::string&, const ResponseCallback& cb) override { cb(dl::DL_OK, nullptr); }
  void onRead(const std::string& address, const dl::Variant*, const ResponseCallback& cb) override {
    dl::Variant value;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_values.find(address);
    // An address not written yet reads "0", so a test can tell a reachable node from a missing one
    // without writing to it first.
    value.setValue(it != m_values.end() ? it->second : std::string("0"));
    cb(dl::DL_OK, &value);
  }
  void onWrite(const std::string& address, const dl::Variant* data, const ResponseCallback& cb) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Recorded before the data is looked at, so a write without data or with another type than
    // text still counts as a write.
    m_writes.push_back(address);
    if (data != nullptr && data->getType() == dl::VariantType::STRING) m_values[address] = data->getString();
    cb(dl::DL_OK, nullptr);
  }
  void onMetadata(const std::string&, const ResponseCallback& cb) override { cb(dl::DL_UNSUPPORTED, nullptr); }
  std::vector<std::string> writes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy made under the lock, which the caller can examine while further writes
    // arrive.
    return m_writes;
  }

 private:
  // Guards the values and the record of writes, since the provider's calls can arrive on another
  // thread than the one the test runs on.
  std::mutex m_mutex;
  std::map<std::string, std::string> m_values;
  std::vector<std::string> m_writes;
};

// The object's own client writes with the host's rights: a source outside
// the drives' node would have a start write the drive's parameters into
// whatever node its text names. Such a source is refused, nothing written.
// An object made without an instance has no configuration to walk: the
// look-up of the drives answers no handle instead of reading through none.
TEST(DriveCmdWithoutInstance, FindsNoDrivesAndKeepsRunning) {
  OsciDriveCmd cmd(nullptr);
  cmd.setEntityInfoIf(std::make_shared<OsciEntityInfo>());
  // Filled beforehand to show that the map is emptied even when the look-up fails, so a caller
  // cannot go on with drives from an earlier call.
  std::unordered_map<std::string, unsigned char> paths{{"devices/drives/old", 1}};
  EXPECT_EQ(cmd.getDriveDevicePath(paths), ERR_OSCI_NULLPTR);
  EXPECT_TRUE(paths.empty());
}

TEST_F(DriveAccessTest, ASourceOutsideTheDrivesLeadsNoWriteThere) {
  ForeignParameters foreign;
  // The caller owns the provider: it is stopped and deleted at the end of the test, while
  // `foreign`, which it refers to, still exists.
  dl::IProvider* other = system->factory()->createProvider("inproc:///tmp/datalayer/backend");
  ASSERT_EQ(other->registerNode("plant/**", &foreign), dl::DL_OK);
  ASSERT_EQ(other->start(), dl::DL_OK);
  make({"plant/x/S-0-0051.0.0"});
  // The client reaches those nodes; the start does not touch them.
  std::string address = std::string("plant/x") + CONTROL_WORD + "/data";
  std::string value;
  // A newly registered node may take a moment to become reachable, so the read is repeated for up
  // to 200 times 10 ms. Without this proof of reach, an empty record of writes could simply mean
  // that the node was not there.
  for (int i = 0; i < 200 && cmd->readDataFromDatalayer(address, value) != OSCI_OK; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(value, "0");
  DiagnosisCapture capture;
  EXPECT_EQ(cmd->executeCmdEventStaMchHandleMap(SINGLE_SHOT, OSCI_STATE_CONFIGURED, OSCI_CMD_START), ERR_OSCI_FAILED);
  EXPECT_TRUE(capture.log().has(0x100F0012, 0x0C310932));
  EXPECT_TRUE(foreign.writes().empty());
  OsciStateEnum state = OSCI_STATE_RESERVED;
  ASSERT_EQ(instance->getInstOpstate(state), OSCI_OK);
  // The refused start must not leave the instance in STARTING, where the next cycle would begin to
  // configure.
  EXPECT_NE(state, OSCI_STATE_STARTING);
  // The same start on a drive writes its parameters.
  make({"devices/drives/d1/S-0-0051.0.0"});
  // The counter-check: a start with a valid source does write, so the empty record above comes
  // from the refusal and not from a start that writes nothing.
  const size_t before = drives->writes().size();
  EXPECT_EQ(cmd->executeCmdEventStaMchHandleMap(SINGLE_SHOT, OSCI_STATE_CONFIGURED, OSCI_CMD_START), OSCI_OK);
  EXPECT_GT(drives->writes().size(), before);
  // Stopped before `foreign` goes out of scope, so that no further call reaches the node.
  other->stop();
  delete other;
}


// Adds what a configuration needs from both drives: the list of signals they offer and the upper
// limit of their memory size. A step that checks a signal or a size would fail without them.
class DriveConfigTest : public DriveAccessTest {
 protected:
  void SetUp() override {
    DriveAccessTest::SetUp();
    for (const char* d : {"d1", "d2"}) {
      // P-0-0136.0.0 is in the list because a configuration without a trigger type uses it as the
      // trigger signal.
      drives->setParameter(d, "P-0-0149.0.0", "S-0-0051.0.0 S-0-0040.0.0 P-0-0049.0.0 P-0-0136.0.0");
      drives->setMax(d, "P-0-0032.0.0", "5000");
    }
  }
  std::shared_ptr<IOsciConfig> cfg() {
    std::shared_ptr<IOsciConfig> c;
    instance->getInstCfgIf(c);
    return c;
  }
  std::string p(const std::string& drive, const std::string& parameter) { return drives->parameter(drive, parameter); }
};

TEST_F(DriveConfigTest, OneDriveSingleShotWithManualTrigger) {
  make({"devices/drives/d1/S-0-0051.0.0", "devices/drives/d1/S-0-0040.0.0"});
  start();
  ASSERT_EQ(cmd->setConfig(), OSCI_OK);
  // Compared as a set, because which of the two signals goes into which selection parameter is
  // left open here.
  std::set<std::string> selected{p("d1", "P-0-0023.0.0"), p("d1", "P-0-0024.0.0")};
  EXPECT_EQ(selected, (std::set<std::string>{"S-0-0051.0.0", "S-0-0040.0.0"}));
  EXPECT_EQ(p("d1", "P-0-0020.0.0"), "0000.0000.0000.0000");
  // The resolution is in microseconds, as the timestamps of the upload tests show. With 5000
  // values of 2 ms each, the drive records for 10 s.
  EXPECT_EQ(p("d1", "P-0-0031.0.0"), "2000");
  EXPECT_EQ(p("d1", "P-0-0032.0.0"), "5000");
  // With no trigger type, the drive watches the lowest bit of P-0-0136.0.0, the parameter that a
  // manual trigger sets.
  EXPECT_EQ(p("d1", "P-0-0026.0.0"), "P-0-0136.0.0");
  EXPECT_EQ(p("d1", "P-0-0027.0.0"), "0000.0000.0000.0000.0000.0000.0000.0001");
  EXPECT_EQ(p("d1", "P-0-0030.0.0"), "4");
  // The number of values after the trigger equals the memory size, 5000, so the recording keeps
  // none from before it.
  EXPECT_EQ(p("d1", "P-0-0033.0.0"), "5000");
  EXPECT_EQ(p("d1", "P-0-0028.0.0"), "0000.0000.0000.0001");
  EXPECT_EQ(p("d1", "P-0-0269.0.0"), "");  // not of the family with a channel count
  std::string word;
  EXPECT_EQ(cmd->getControlWord(word), OSCI_OK);
  // The control word comes back in the full form it was written in, unlike the status word, which
  // is shortened.
  EXPECT_EQ(word, "0000.0000.0000.0001");
  ASSERT_EQ(cmd->deActiveOscilloscope(), OSCI_OK);
  EXPECT_EQ(p("d1", "P-0-0028.0.0"), "0000.0000.0000.0000");
  // Switching off also clears the manual trigger bit; if it stayed set, the next recording could
  // find its trigger condition already met.
  EXPECT_EQ(p("d1", "P-0-0136.0.0"), "0000.0000.0000.0000");

  // One value more than the drive holds.
  drives->setMax("d1", "P-0-0032.0.0", "4999");
  // The configuration needs 5000 values and the drive allows 4999. It is refused and not cut to
  // fit, and a limit that is not a number gives the same result.
  EXPECT_EQ(cmd->setConfig(), ERR_DRIVE_110);
  drives->setMax("d1", "P-0-0032.0.0", "lots");
  EXPECT_EQ(cmd->setConfig(), ERR_DRIVE_110);
  // The limit is put back, so that the next failure has the resolution as its one cause.
  drives->setMax("d1", "P-0-0032.0.0", "5000");
  // A drive that keeps the resolution in another form fails the step.
  drives->setFault("d1", "P-0-0031.0.0", DriveSim::Fault::KeepOtherForm);
  // The write is accepted but reads back in another form, which the configuration treats as a
  // value the drive did not take over.
  EXPECT_EQ(cmd->setConfig(), ERR_DRIVE_103);
}

TEST_F(DriveConfigTest, ChannelCountFillingAndSignalChecks) {
  drives->setParameter("d2", "S-0-0140.0.0", "TVM01");
  make({"devices/drives/d2/S-0-0051.0.0", "devices/drives/d2/S-0-0040.0.0"});
  start();
  std::unordered_map<std::string, unsigned char> paths;
  ASSERT_EQ(cmd->getDriveDevicePath(paths), OSCI_OK);
  // Called alone with the paths of the drives, so that the selection of the channels is tested
  // without the timing and trigger settings.
  ASSERT_EQ(cmd->configChannel(paths), OSCI_OK);
  // This family is told a channel count. Two channels are configured, but the count is four, so
  // the two free places have to hold the empty signal S-0-0000.0.0, as checked below.
  EXPECT_EQ(p("d2", "P-0-0269.0.0"), "4");
  EXPECT_EQ(p("d2", "P-0-0147.0.0"), "S-0-0000.0.0");
  EXPECT_EQ(p("d2", "P-0-0148.0.0"), "S-0-0000.0.0");

  // A signal the drive does not offer.
  make({"devices/drives/d1/S-0-9999.0.0"});
  start();
  // S-0-9999.0.0 is missing from the list in P-0-0149.0.0. Channel sources are not checked against
  // that list when they are created or at the start, only in the configuration.
  EXPECT_EQ(cmd->setConfig(), ERR_DRIVE_109);
  EXPECT_TRUE(drives->writes().size() > 0);
  // A drive selects eight channels: nine are refused before anything of the
  // drive's configuration is written.
  std::vector<std::string> nine;
  // The same signal nine times is enough, since the limit concerns the number of channels and not
  // different signals.
  for (int i = 0; i < 9; ++i) nine.push_back("devices/drives/d1/S-0-0051.0.0");
  make(nine);
  start();
  // Taken after the start, which writes parameters of its own; otherwise those would be counted as
  // writes of the configuration.
  const size_t before = drives->writes().size();
  EXPECT_EQ(cmd->setConfig(), ERR_DRIVE_109);
  EXPECT_EQ(drives->writes().size(), before);
}

// Each drive cycle and the trigger command move on only for the status and
// control words of their table; a second configure cycle of one start does
// nothing.
TEST_F(DriveConfigTest, TheCyclesMoveOnOnlyForTheirWords) {
  make({"devices/drives/d1/S-0-0051.0.0"});
  start();
  // The first cycle in STARTING runs the configuration and moves on by itself. It is the same call
  // as the second one below, and only the first has an effect.
  ASSERT_EQ(cmd->executeCmdEventStaMchHandleMap(SINGLE_SHOT, OSCI_STATE_STARTING, OSCI_CMD_NO_EVENT), OSCI_OK);
  OsciStateEnum after = OSCI_STATE_RESERVED;
  ASSERT_EQ(instance->getInstOpstate(after), OSCI_OK);
  ASSERT_EQ(after, OSCI_STATE_WAIT_TRIGGER);
  // Set back by hand, without a new start. The command object remembers that it has configured, so
  // this cycle writes nothing and leaves the state; a real start is needed to configure again.
  ASSERT_EQ(instance->setInstOpstate(OSCI_STATE_STARTING), OSCI_OK);
  size_t before = drives->writes().size();
  EXPECT_EQ(cmd->executeCmdEventStaMchHandleMap(SINGLE_SHOT, OSCI_STATE_STARTING, OSCI_CMD_NO_EVENT), OSCI_OK);
  EXPECT_EQ(drives->writes().size(), before) << "the configuration ran once";
  ASSERT_EQ(instance->getInstOpstate(after), OSCI_OK);
  EXPECT_EQ(after, OSCI_STATE_STARTING);

  // One cycle or command: the words the drive shows and the opstate that must follow. Where the
  // expected state equals the initial one, the word was not the one being waited for.
  struct Case {
    const char* what;
    BufferTypeEnum buffer;
    TriggerTypeEnum trigger;
    OsciStateEnum state;
    OsciCmdTypeEnum command;
    const char* status;
    const char* control;
    OsciStateEnum expected;
  };
  const char* off = "0000.0000.0000.0000";
  // The words are compared in short form: the last digit of the third group and the whole fourth.
  // "0000.0000.0001.0011" becomes 1.0011, which counts as a trigger in repeat mode but not in
  // single shot. For the end of a recording, 1.1100 is not enough: the control word must be off
  // too.
  const Case cases[] = {
      {"single shot, the drive triggered", SINGLE_SHOT, TRIG_RISING_EDGE, OSCI_STATE_WAIT_TRIGGER, OSCI_CMD_NO_EVENT,
       "0000.0000.0000.1101", off, OSCI_STATE_TRIGGERED},
      {"single shot, 1.0011 is no trigger", SINGLE_SHOT, TRIG_RISING_EDGE, OSCI_STATE_WAIT_TRIGGER, OSCI_CMD_NO_EVENT,
       "0000.0000.0001.0011", off, OSCI_STATE_WAIT_TRIGGER},
      {"repeat, 1.0011 is a trigger", REPEAT, TRIG_RISING_EDGE, OSCI_STATE_WAIT_TRIGGER, OSCI_CMD_NO_EVENT,
       "0000.0000.0001.0011", off, OSCI_STATE_TRIGGERED},
      {"single shot without trigger type waits for the command", SINGLE_SHOT, TRIG_NONE, OSCI_STATE_WAIT_TRIGGER,
       OSCI_CMD_NO_EVENT, "0000.0000.0000.1101", off, OSCI_STATE_WAIT_TRIGGER},
      {"finished", SINGLE_SHOT, TRIG_RISING_EDGE, OSCI_STATE_TRIGGERED, OSCI_CMD_NO_EVENT, "0000.0000.0001.1100", off,
       OSCI_STATE_UPLOADING},
      {"finished, the control word still on", REPEAT, TRIG_RISING_EDGE, OSCI_STATE_TRIGGERED, OSCI_CMD_NO_EVENT,
       "0000.0000.0001.1100", "0000.0000.0000.0001", OSCI_STATE_TRIGGERED},
      {"trigger command with a trigger type", SINGLE_SHOT, TRIG_RISING_EDGE, OSCI_STATE_WAIT_TRIGGER, OSCI_CMD_TRIGGER,
       "0000.0000.0000.0011", off, OSCI_STATE_WAIT_TRIGGER},
      {"trigger command before the drive is ready", SINGLE_SHOT, TRIG_NONE, OSCI_STATE_WAIT_TRIGGER, OSCI_CMD_TRIGGER,
       "0000.0000.0000.0001", off, OSCI_STATE_WAIT_TRIGGER},
  };
  for (const Case& c : cases) {
    // The trigger is changed while the instance is CONFIGURED, and the state of the case is set
    // after that. The drive itself stays known from the start above, which is not repeated.
    ASSERT_EQ(instance->setInstOpstate(OSCI_STATE_CONFIGURED), OSCI_OK) << c.what;
    fbtypes::osciTriggerFb trigger;
    trigger.triggerType = c.trigger;
    trigger.triggerName = "c0";
    ASSERT_EQ(cfg()->setTriggerProp(trigger), OSCI_OK) << c.what;
    ASSERT_EQ(instance->setInstOpstate(c.state), OSCI_OK) << c.what;
    drives->setParameter("d1", "P-0-0029.0.0", c.status);
    drives->setParameter("d1", "P-0-0028.0.0", c.control);
    // Reset for each case, so that a bit set by a manual trigger could not be left over from an
    // earlier one.
    drives->setParameter("d1", "P-0-0136.0.0", off);
    // A word that does not fit is not an error: the call answers OSCI_OK and leaves the state, and
    // the next cycle looks again.
    EXPECT_EQ(cmd->executeCmdEventStaMchHandleMap(c.buffer, c.state, c.command), OSCI_OK) << c.what;
    ASSERT_EQ(instance->getInstOpstate(after), OSCI_OK);
    EXPECT_EQ(after, c.expected) << c.what;
    // Holds for the two trigger commands as well: one is ignored because the drive has a trigger
    // type of its own, the other because 0.0001 is not the ready word.
    EXPECT_EQ(p("d1", "P-0-0136.0.0"), off) << c.what << ": no manual trigger";
  }
}

TEST_F(DriveConfigTest, StatusWordShortForm) {
  make({"devices/drives/d1/S-0-0051.0.0"});
  std::string word;
  EXPECT_EQ(cmd->getStatusWord(word), ERR_DRIVE_102);  // no drive known yet
  EXPECT_EQ(word, "0.0000");
  start();
  ASSERT_EQ(cmd->setConfig(), OSCI_OK);
  // The short form is the last six characters: "1111.0000.0001.1101" gives "1.1101", and the
  // leading 1111 plays no part. An answer with fewer characters, such as "1.01", is no failure but
  // reads as "0.0000", a word on which a cycle does not move on.
  const std::tuple<std::string, OsciResult, std::string> cases[] = {
      {"1111.0000.0001.1101", OSCI_OK, "1.1101"},
      {"0000.0000.0000.0011", OSCI_OK, "0.0011"},
      {"", OSCI_OK, "0.0000"},
      {"1.01", OSCI_OK, "0.0000"},
  };
  for (const auto& [answer, result, expected] : cases) {
    drives->setParameter("d1", "P-0-0029.0.0", answer);
    EXPECT_EQ(cmd->getStatusWord(word), result) << answer;
    EXPECT_EQ(word, expected) << answer;
  }
  // A refused read reports an error, whereas a text that is too short does not. The word is
  // "0.0000" in both, so only the result tells them apart.
  drives->setFault("d1", "P-0-0029.0.0", DriveSim::Fault::Refuse);
  EXPECT_EQ(cmd->getStatusWord(word), ERR_DRIVE_108);
  EXPECT_EQ(word, "0.0000");
}


// Puts a finished recording straight into the drive's parameters and then calls the upload, so
// that texts which a simulated recording would not produce can be tested as well.
class DriveUploadTest : public DriveConfigTest {
 protected:
  // Parameters as a drive leaves them after a recording.
  void recorded(const std::string& drive, const std::string& trigger, const std::string& resolution,
                const std::string& after) {
    // The trigger time is one text with the nanoseconds first and the seconds after the blank.
    drives->setParameter(drive, "P-0-0035.0.1", trigger);
    drives->setParameter(drive, "P-0-0031.0.0", resolution);
    // The number of values after the trigger. With the length of the list it gives the position of
    // the trigger, from which the timestamps are counted.
    drives->setParameter(drive, "P-0-0033.0.0", after);
    drives->setParameter(drive, "P-0-0032.0.0", "5000");
  }
  std::vector<OsciRecValue> values(const std::string& source) {
    auto map = instance->getRecordChannel();
    auto found = map.find(source);
    // A missing channel and one without slices look the same to the tests: no values. Channels are
    // found by their source, not by their name.
    if (found == map.end() || found->second.getChnnSlices().empty()) return {};
    return found->second.getChnnSlices().front().getSliceVal();
  }
};

TEST_F(DriveUploadTest, TriggerTimeTimestampsAndNotations) {
  make({"devices/drives/d1/S-0-0051.0.0", "devices/drives/d1/S-0-0040.0.0"});
  start();
  ASSERT_EQ(cmd->setConfig(), OSCI_OK);
  // 1704067200 s and 123456789 ns: the last nanosecond digit is dropped.
  recorded("d1", "123456789 1704067200", "2000", "2");
  // Fixes which signal each memory holds: P-0-0021.0.0 has the values of the signal in
  // P-0-0023.0.0, and P-0-0022.0.0 those of P-0-0024.0.0. The order chosen by setConfig is not
  // relied on.
  drives->setParameter("d1", "P-0-0023.0.0", "S-0-0051.0.0");
  drives->setParameter("d1", "P-0-0024.0.0", "S-0-0040.0.0");
  drives->setParameter("d1", "P-0-0021.0.0", "0000.0000.0000.0001 0000.0000.0000.0010 0000.0000.0000.0011");
  drives->setParameter("d1", "P-0-0022.0.0", "1.5 -2.25 3");
  ASSERT_EQ(cmd->saveDataToRecChannel(), OSCI_OK);
  // Counted in units of 10 ns: 1704067200 s and 12345678 units give 170406720012345678. The second
  // number is the 11644473600 s between 1601 and 1970 in the same unit. The sum,
  // 1334854080012345678, divided by ten gives 133485408001234567 ticks of 100 ns, and the division
  // drops one more digit.
  const uint64_t trigger = (170406720012345678ULL + 1164447360000000000ULL) / 10;
  EXPECT_EQ(instance->getTriggerTime(), trigger);
  const auto ints = values("devices/drives/d1/S-0-0051.0.0");
  ASSERT_EQ(ints.size(), 3u);
  // Binary groups in a list of several values are read as integers, so "0000.0000.0000.0010" is 2.
  EXPECT_EQ(ints[0].getRecVal().getType(), dl::VariantType::INT64);
  EXPECT_EQ(ints[1].getRecVal().getInt64(), 2);
  // Three values, two after the trigger: the first lies one step before it.
  EXPECT_EQ(ints[0].getTimeCfg().getTimeVal(), trigger - 20000);
  // Of three values two lie after the trigger, so index 1 is the trigger itself. The resolution of
  // 2000 microseconds is 20000 ticks, which puts index 2 that far behind it.
  EXPECT_EQ(ints[2].getTimeCfg().getTimeVal(), trigger + 20000);
  const auto floats = values("devices/drives/d1/S-0-0040.0.0");
  ASSERT_EQ(floats.size(), 3u);
  // Decimal numbers become floating-point values. The notation is found for each channel by
  // itself, as the first one holds integers in the same upload.
  EXPECT_EQ(floats[0].getRecVal().getType(), dl::VariantType::FLOAT64);
  EXPECT_EQ(floats[1].getRecVal().getFloat64(), -2.25);

  drives->setParameter("d1", "P-0-0021.0.0", "0x1F 0x20");
  ASSERT_EQ(cmd->saveDataToRecChannel(), OSCI_OK);
  // 0x1F is 31. The second upload takes the place of the first, since the front slice now holds
  // the new value.
  EXPECT_EQ(values("devices/drives/d1/S-0-0051.0.0").at(0).getRecVal().getInt64(), 31);
  // A lone binary-group value is read as a decimal number.
  drives->setParameter("d1", "P-0-0021.0.0", "0001.0000.0000.0001");
  ASSERT_EQ(cmd->saveDataToRecChannel(), OSCI_OK);
  // As a decimal number the text ends at its second dot, so 0001.0000 gives 1.0; read as binary
  // groups it would have been 4097.
  EXPECT_EQ(values("devices/drives/d1/S-0-0051.0.0").at(0).getRecVal().getFloat64(), 1.0);
}

TEST_F(DriveUploadTest, MalformedRecordingsAreFailures) {
  make({"devices/drives/d1/S-0-0051.0.0"});
  start();
  ASSERT_EQ(cmd->setConfig(), OSCI_OK);
  drives->setParameter("d1", "P-0-0021.0.0", "1 2 3");
  // A trigger time is refused when the seconds are missing or when the nanoseconds have too few
  // digits. In these cases the upload fails although the list of values is good.
  const std::pair<std::string, OsciResult> triggers[] = {
      {"123456789", ERR_DRIVE_110}, {"1234567 1704067200", ERR_DRIVE_110}, {"12x 1704067200", ERR_DRIVE_110}};
  for (const auto& [trigger, result] : triggers) {
    recorded("d1", trigger, "2000", "2");
    EXPECT_EQ(cmd->saveDataToRecChannel(), result) << trigger;
  }
  recorded("d1", "123456789 1704067200", "", "2");
  // Without a resolution the distance between two values is unknown, so no timestamps can be made;
  // this is a failure, unlike the unreadable count below.
  EXPECT_EQ(cmd->saveDataToRecChannel(), ERR_DRIVE_110);
  // Numbers are read as far as they go: a text without one is 0.
  recorded("d1", "123456789 1704067200", "2000", "many");
  EXPECT_EQ(cmd->saveDataToRecChannel(), OSCI_OK);
  recorded("d1", "123456789 1704067200", "2000", "2");
  // Words that are not numbers do not fail the upload, an empty list does. The empty one has to
  // stay last, because the check after the loop looks at what it leaves behind.
  const std::pair<std::string, OsciResult> lists[] = {
      {"1 two 3", OSCI_OK}, {"0x1 0xZZ", OSCI_OK}, {"", ERR_OSCI_FAILED}};
  for (const auto& [list, result] : lists) {
    drives->setParameter("d1", "P-0-0021.0.0", list);
    EXPECT_EQ(cmd->saveDataToRecChannel(), result) << list;
  }
  // No values at all: nothing is handed to the instance.
  EXPECT_TRUE(values("devices/drives/d1/S-0-0051.0.0").empty());
  // A list is taken whole, whatever the drive's memory size says.
  drives->setParameter("d1", "P-0-0032.0.0", "2");
  drives->setParameter("d1", "P-0-0021.0.0", "1 2 3");
  EXPECT_EQ(cmd->saveDataToRecChannel(), OSCI_OK);
  // Three values arrive although the memory size now says 2.
  EXPECT_EQ(values("devices/drives/d1/S-0-0051.0.0").size(), 3u);
  // The repeat upload publishes to the twins map.
  drives->setParameter("d1", "P-0-0032.0.0", "5000");
  ASSERT_EQ(cmd->saveRepeatDatatoRecChannel(), OSCI_OK);
  // In repeat mode the finished recording goes into a separate map, where it can be looked up by
  // source as in the record of a single shot.
  EXPECT_EQ(OsciInstanceProbe::twins(*instance).count("devices/drives/d1/S-0-0051.0.0"), 1u);
}


// A drive instance through the component, its nodes and manager passes.
class DriveEndToEndTest : public SystemFixture {
 protected:
  void SetUp() override {
    // The base fixture comes first, since it supplies the system for the drives and the component
    // that is started below.
    SystemFixture::SetUp();
    drives = std::make_unique<DriveSim>(system->factory(), "inproc:///tmp/datalayer/backend");
    drives->addDrive("d1", "ODC03.1");
    drives->setParameter("d1", "P-0-0149.0.0", "S-0-0051.0.0 S-0-0040.0.0 P-0-0136.0.0");
    ASSERT_TRUE(drives->start());
    std::vector<std::string> addresses = osci_test::nodeAddresses();
    // The drives' node is added to the addresses the component is told of, along with its own
    // nodes, before the component starts.
    addresses.push_back("devices/drives");
    listNode.set(addresses);
    app = cmp.getAppManager();
    // Has to precede start(), so that the manager thread is held after its first pass and
    // runPass() decides when a cycle happens.
    AppMgrProbe::setPassPause(*app, passGate.pause());
    ASSERT_EQ(start(), 0u);
  }
  void TearDown() override {
    // Released before anything is stopped, so that the manager thread is not left waiting while
    // the base class takes the component down.
    passGate.release();
    drives->stop();
    drives.reset();
    SystemFixture::TearDown();
  }
  std::shared_ptr<OsciInstance> driveInstance(BufferTypeEnum type) {
    auto instMng = app->getInstMngIf();
    EXPECT_EQ(instMng->createInstance("drv"), OSCI_OK);
    std::shared_ptr<IOsciInstance> any;
    instMng->getInstanceIf("drv", any);
    auto instance = std::dynamic_pointer_cast<OsciInstance>(any);
    fbtypes::osciConfigFb record;
    instance->getInstCfgProp(record);
    record.signalType = "Drive";
    record.buffer.bufferType = type;
    record.buffer.recordingTime.value = 2000000;  // 200 ms at 2 ms: 100 values
    record.buffer.recordingInterval.value = 20000;
    record.channels = {fbtypes::osciChannelFb{"a", "", "devices/drives/d1/S-0-0051.0.0", "", CHANNEL_NRT, ""},
                       fbtypes::osciChannelFb{"b", "", "devices/drives/d1/S-0-0040.0.0", "", CHANNEL_NRT, ""}};
    // Without this the trigger type stays as the record had it, and a single shot waits for the
    // trigger command.
    if (type == REPEAT) {
      // The drive triggers on a signal it offers, named as the channel is.
      record.channels[0].name = "S-0-0051.0.0";
      record.trigger.triggerType = TRIG_RISING_EDGE;
      record.trigger.triggerName = "S-0-0051.0.0";
      record.trigger.triggerLevel = "0";
    }
    // Handing over the whole record also moves the instance to CONFIGURED, from which the start
    // command is accepted.
    EXPECT_EQ(instance->setInstCfgProp(record), OSCI_OK);
    std::shared_ptr<IOsciDriveCmd> drive;
    instance->getInstDriveCmdIf(drive);
    // The instance makes its own command object, so it is fetched and cast to reach the pause.
    // This has to happen after the configuration and before the first pass.
    OsciDriveCmdTestAccess::setUploadPause(*std::dynamic_pointer_cast<OsciDriveCmd>(drive), std::chrono::milliseconds(0));
    return instance;
  }
  OsciStateEnum state(const std::shared_ptr<OsciInstance>& instance) {
    OsciStateEnum s = OSCI_STATE_UNCONFIGURED;
    instance->getInstOpstate(s);
    return s;
  }
  std::unique_ptr<DriveSim> drives;
  osci_test::PassGate passGate;
  AppMgr* app = nullptr;
};

TEST_F(DriveEndToEndTest, SingleShotWithManualTriggerUploadsIntoTheRecord) {
  auto instance = driveInstance(SINGLE_SHOT);
  ASSERT_EQ(state(instance), OSCI_STATE_CONFIGURED);
  Variant none;
  ASSERT_EQ(create("oscilloscope/instances/drv/cmd/start", none).result, dl::DL_OK);
  // The command itself only finds the drives and changes the state. The parameters are written in
  // the next manager pass.
  EXPECT_EQ(state(instance), OSCI_STATE_STARTING);
  AppMgrProbe::runPass(*app);
  ASSERT_EQ(state(instance), OSCI_STATE_WAIT_TRIGGER);
  // A recording time of 2000000 ticks divided by an interval of 20000 gives 100 values.
  EXPECT_EQ(drives->parameter("d1", "P-0-0032.0.0"), "100");
  EXPECT_EQ(drives->parameter("d1", "P-0-0028.0.0"), "0000.0000.0000.0001");
  // Manual trigger: the cycle alone never leaves the waiting state.
  AppMgrProbe::runPass(*app);
  EXPECT_EQ(state(instance), OSCI_STATE_WAIT_TRIGGER);
  ASSERT_EQ(create("oscilloscope/instances/drv/cmd/trigger", none).result, dl::DL_OK);
  EXPECT_EQ(state(instance), OSCI_STATE_TRIGGERED);
  EXPECT_EQ(drives->recordings(), 1u);
  AppMgrProbe::runPass(*app);
  // One pass makes one step: this one notices the end of the recording, and the next one fetches
  // the values and completes.
  ASSERT_EQ(state(instance), OSCI_STATE_UPLOADING);
  AppMgrProbe::runPass(*app);
  ASSERT_EQ(state(instance), OSCI_STATE_COMPLETE);
  auto map = instance->getRecordChannel();
  ASSERT_EQ(map.count("devices/drives/d1/S-0-0051.0.0"), 1u);
  // The size set in the configuration returns as the number of values: the 100 from above.
  EXPECT_EQ(map.at("devices/drives/d1/S-0-0051.0.0").getChnnSlices().at(0).getSliceVal().size(), 100u);
  // Read as any recording is: through the recorded-value nodes.
  Answer channel = read("oscilloscope/instances/drv/rec-values/signals/a");
  ASSERT_EQ(channel.result, dl::DL_OK);
  EXPECT_EQ(channel.value.getType(), dl::VariantType::FLATBUFFERS);
}

TEST_F(DriveEndToEndTest, RepeatRecordsAgainAndAMismatchFailsTheStart) {
  auto instance = driveInstance(REPEAT);
  Variant none;
  ASSERT_EQ(create("oscilloscope/instances/drv/cmd/start", none).result, dl::DL_OK);
  AppMgrProbe::runPass(*app);
  ASSERT_EQ(state(instance), OSCI_STATE_WAIT_TRIGGER);
  // A trigger command is refused in repeat mode.
  EXPECT_NE(create("oscilloscope/instances/drv/cmd/trigger", none).result, dl::DL_OK);
  // Two rounds, because the first alone would not show that the drive is armed again after an
  // upload.
  for (uint64_t round = 1; round <= 2; ++round) {
    AppMgrProbe::runPass(*app);  // re-arm and watch
    // The trigger comes from the drive here, and the end of the recording is a separate step, so
    // TRIGGERED can be observed between the two passes.
    drives->fireTrigger("d1");
    AppMgrProbe::runPass(*app);
    ASSERT_EQ(state(instance), OSCI_STATE_TRIGGERED) << round;
    drives->completeRecording("d1");
    AppMgrProbe::runPass(*app);
    ASSERT_EQ(state(instance), OSCI_STATE_UPLOADING) << round;
    AppMgrProbe::runPass(*app);
    // After an upload, repeat mode returns to waiting and does not reach COMPLETE, so it goes on
    // until a stop command.
    ASSERT_EQ(state(instance), OSCI_STATE_WAIT_TRIGGER) << round;
    EXPECT_EQ(OsciInstanceProbe::twins(*instance).count("devices/drives/d1/S-0-0040.0.0"), 1u);
    // One more recording in each round: arming again neither loses a recording nor starts an
    // additional one.
    EXPECT_EQ(drives->recordings(), round);
  }
  ASSERT_EQ(create("oscilloscope/instances/drv/cmd/stop", none).result, dl::DL_OK);
  EXPECT_EQ(state(instance), OSCI_STATE_CONFIGURED);
  // A drive that keeps a value in another form fails the configuration.
  drives->setFault("d1", "P-0-0031.0.0", DriveSim::Fault::KeepOtherForm);
  // The start is still accepted, since the drive's values are written in the pass after it. The
  // failure shows only there, as a return to CONFIGURED instead of WAIT_TRIGGER.
  ASSERT_EQ(create("oscilloscope/instances/drv/cmd/start", none).result, dl::DL_OK);
  AppMgrProbe::runPass(*app);
  EXPECT_EQ(state(instance), OSCI_STATE_CONFIGURED);
}

}  // namespace
