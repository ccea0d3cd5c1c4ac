// The folders below the base path, the lock and the ipc endpoint files:
// whose they must be, and who else can reach or change them.

#include <atomic>
#include "support/broker_access.h"
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "broker_fixture.h"
#include "support/other_user.h"

namespace {
// This test's hook, run on the broker's thread while it binds.
std::function<void(const std::string&)> g_afterIpcBind;
}  // namespace

extern "C" void nodebusBrokerIpcBound(const char* file) {
  if (g_afterIpcBind) g_afterIpcBind(file);
}

namespace comm::datalayer::test {
namespace {

uint32_t modeOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return 0xFFFFFFFF;
  return st.st_mode & 07777;
}

// 0 when a stream connection to the ipc socket is taken, else the errno.
int connectError(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  const int rc = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int error = rc == 0 ? 0 : errno;
  close(fd);
  return error;
}

class BrokerFoldersTest : public BrokerTest {
 protected:
  void SetUp() override {
    BrokerTest::SetUp();
    // The base folder itself is open to all, as the shared temporary
    // folder was: only the folders below it keep others out.
    chmod(m_baseDir.c_str(), 0755);
  }
  std::string dl() const { return m_baseDir + "/.datalayer"; }
  DlResult startOnly() {
    m_broker = BrokerTestAccess::make(m_context, m_config);
    return m_broker->start();
  }
};

TEST_F(BrokerFoldersTest, FoldersOfAnotherUserOrLinksInTheirPlaceStopTheStart) {
  if (const std::string why = otherUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
  const std::string elsewhere = m_baseDir + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0777), 0);
  struct Case {
    const char* what;
    std::function<void()> squat;
    DlResult expected;
  };
  const std::vector<Case> cases = {
      {".datalayer of another user",
       [&] {
         mkdir(dl().c_str(), 0777);
         chown(dl().c_str(), kOtherUser, kOtherGroup);
       },
       DL_PERMISSION_DENIED},
      {".datalayer a link to another's folder", [&] { symlink(elsewhere.c_str(), dl().c_str()); },
       DL_PERMISSION_DENIED},
      {"frontend folder of another user",
       [&] {
         mkdir(dl().c_str(), 0750);
         mkdir((dl() + "/frontend").c_str(), 0777);
         chown((dl() + "/frontend").c_str(), kOtherUser, kOtherGroup);
       },
       DL_PERMISSION_DENIED},
      {"broker.lock a link",
       [&] {
         mkdir(dl().c_str(), 0750);
         symlink((elsewhere + "/created-by-the-host").c_str(), (dl() + "/broker.lock").c_str());
       },
       DL_CREATION_FAILED},
  };
  for (const Case& c : cases) {
    std::error_code ignored;
    std::filesystem::remove_all(dl(), ignored);
    c.squat();
    EXPECT_EQ(startOnly(), c.expected) << c.what;
    EXPECT_FALSE(BrokerTestAccess::isRunning(*m_broker)) << c.what;
    m_broker.reset();
    EXPECT_FALSE(std::filesystem::exists(elsewhere + "/created-by-the-host")) << c.what;
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere)) << c.what;
  }
}

// Whoever can write into a folder above the base can rename the base away
// and put his own in its place: the broker refuses to make its folders
// there, and makes nothing.
TEST_F(BrokerFoldersTest, ABaseBelowAFolderOthersCanWriteStopsTheStart) {
  const std::string open = m_baseDir + "/open";
  ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  ASSERT_EQ(mkdir((open + "/base").c_str(), 0700), 0);
  m_config.basePath = open + "/base";
  EXPECT_EQ(startOnly(), DlResult(DL_PERMISSION_DENIED));
  EXPECT_FALSE(BrokerTestAccess::isRunning(*m_broker));
  m_broker.reset();
  EXPECT_FALSE(std::filesystem::exists(open + "/base/.datalayer"));
  // With the sticky bit others keep to their own entries, as in /tmp.
  ASSERT_EQ(chmod(open.c_str(), 01777), 0);
  EXPECT_EQ(startOnly(), DlResult(DL_OK));
  EXPECT_EQ(modeOf(open + "/base/.datalayer"), 0750u);
  m_broker->stop();
}

// The base folder and its missing parents are made for the broker alone to
// write, whatever the umask: a folder others could write would let them
// replace the endpoint folders below it.
TEST_F(BrokerFoldersTest, BaseFoldersAreMadeWritableByTheBrokerAloneWhateverTheUmask) {
  const std::string base = m_baseDir + "/made/base";
  const mode_t previous = umask(0);
  const DlResult made = Broker::createDirTreeRecursive(base.c_str());
  umask(previous);
  ASSERT_EQ(made, DlResult(DL_OK));
  EXPECT_EQ(modeOf(m_baseDir + "/made"), 0755u);
  EXPECT_EQ(modeOf(base), 0755u);
  EXPECT_EQ(Broker::createDirTreeRecursive(base.c_str()), DlResult(DL_OK)) << "an existing folder is taken";
  const std::string file = m_baseDir + "/plain";
  std::ofstream(file) << "x";
  EXPECT_EQ(Broker::createDirTreeRecursive((file + "/below").c_str()), DlResult(DL_CREATION_FAILED));
}

TEST_F(BrokerFoldersTest, OwnFolderLeftOpenByAnEarlierRunIsClosedAgain) {
  ASSERT_EQ(mkdir(dl().c_str(), 0777), 0);
  ASSERT_EQ(chmod(dl().c_str(), 0777), 0);
  startBroker();
  EXPECT_EQ(modeOf(dl()), 0750u);
  EXPECT_EQ(modeOf(dl() + "/broker.lock"), 0600u);
}

TEST_F(BrokerFoldersTest, StaleLinkInPlaceOfTheEndpointLeavesItsTargetAlone) {
  const std::string victim = m_baseDir + "/private";
  std::ofstream(victim) << "secret";
  ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(dl().c_str(), 0750), 0);
  ASSERT_EQ(mkdir((dl() + "/frontend").c_str(), 0750), 0);
  ASSERT_EQ(symlink(victim.c_str(), (dl() + "/frontend/2069").c_str()), 0);
  startBroker();
  EXPECT_EQ(modeOf(victim), 0600u);
  EXPECT_EQ(modeOf(dl() + "/frontend/2069") & 0777, 0660u);
}

TEST_F(BrokerFoldersTest, EndpointModeSettingDecidesWhoElseCanConnect) {
  const std::string why = otherUserUnavailable();
  struct Case {
    uint32_t endpointMode;
    uint32_t endpointFile;
    uint32_t folders;
    bool otherConnects;
  };
  const std::vector<Case> cases = {
      {0660, 0660, 0750, false},  // the default: the host's user and group
      {0600, 0600, 0750, false},
      {0777, 0777, 0755, true},   // every local user
  };
  for (const Case& c : cases) {
    m_config.options.ipcEndpointMode = c.endpointMode;
    startBroker();
    const std::string front = dl() + "/frontend/2069";
    const std::string back = dl() + "/backend/2070";
    EXPECT_EQ(m_broker->getBindNode(BindNode::IPC_FRONTEND), "ipc://" + front);
    for (const std::string& endpoint : {front, back}) {
      EXPECT_EQ(modeOf(endpoint) & 0777, c.endpointFile) << endpoint;
      struct stat st {};
      ASSERT_EQ(stat(endpoint.c_str(), &st), 0);
      EXPECT_EQ(st.st_gid, getegid());
    }
    for (const std::string& folder : {dl(), dl() + "/frontend", dl() + "/backend"}) {
      EXPECT_EQ(modeOf(folder), c.folders) << folder << " for mode " << std::oct << c.endpointMode;
    }
    EXPECT_EQ(connectError(front), 0);
    if (why.empty()) {
      const int connected = runAsOtherUser([&] { return connectError(front) == 0 ? 0 : 1; });
      EXPECT_EQ(connected, c.otherConnects ? 0 : 1) << "mode " << std::oct << c.endpointMode;
      // Whatever the mode, nobody else removes the running broker's endpoints.
      const int removed = runAsOtherUser([&] { return unlink(front.c_str()) == 0 ? 0 : 1; });
      EXPECT_EQ(removed, 1);
      EXPECT_TRUE(std::filesystem::exists(front));
    }
    m_broker->stop();
    m_broker.reset();
  }
  if (!why.empty()) GTEST_SKIP() << "own-user part done; " << why;
}

TEST_F(BrokerFoldersTest, EndpointGroupSettingIsApplied) {
  if (const std::string why = otherUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
  m_config.options.ipcEndpointGroup = kOtherGroup;
  startBroker();
  struct stat st {};
  ASSERT_EQ(stat((dl() + "/frontend/2069").c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, kOtherGroup);
  ASSERT_EQ(stat((dl() + "/frontend").c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, kOtherGroup);
  EXPECT_EQ(modeOf(dl() + "/frontend"), 0750u);
  // A member of the group gets through the folders to the endpoint.
  const std::string front = dl() + "/frontend/2069";
  EXPECT_EQ(runAsOtherUser([&] { return connectError(front) == 0 ? 0 : 1; }), 0);
}

// Whoever can move the endpoint's folder while the broker binds must not
// get the endpoint's rights onto a file of theirs choosing: they are set on
// the socket bound, not on whatever its path names a moment later.
TEST_F(BrokerFoldersTest, RightsGoToTheBoundSocketEvenWhenItsFolderIsSwappedMeanwhile) {
  const std::string victims = m_baseDir + "/victims";
  ASSERT_EQ(mkdir(victims.c_str(), 0700), 0);
  for (const char* name : {"2069", "2070"}) {
    std::ofstream(victims + "/" + name) << "not the broker's";
    ASSERT_EQ(chmod((victims + "/" + name).c_str(), 0600), 0);
  }
  m_config.options.ipcEndpointMode = 0777;
  std::atomic<int> swaps{0};  // counted on the broker's thread
  g_afterIpcBind = [&](const std::string& file) {
    // Put a link to the victims' folder where the endpoint's folder was.
    const std::string folder = file.substr(0, file.rfind('/'));
    if (rename(folder.c_str(), (folder + ".moved").c_str()) == 0 && symlink(victims.c_str(), folder.c_str()) == 0) {
      ++swaps;
    }
  };
  const mode_t previous = umask(0);
  startBroker();
  umask(previous);
  g_afterIpcBind = nullptr;  // binding is over once the start returned
  EXPECT_EQ(swaps.load(), 2);
  EXPECT_EQ(modeOf(victims + "/2069"), 0600u);
  EXPECT_EQ(modeOf(victims + "/2070"), 0600u);
  // The endpoints that were moved away are not handed out as bound.
  EXPECT_EQ(m_broker->getBindNode(BindNode::IPC_FRONTEND), "");
  EXPECT_EQ(m_broker->getBindNode(BindNode::IPC_BACKEND), "");
}

TEST_F(BrokerFoldersTest, EndpointHasItsModeWhateverTheUmaskAndNothingElseIsLeftBeside) {
  const struct {
    mode_t umask;
    uint32_t endpointMode;
  } cases[] = {{0, 0660}, {0, 0777}, {077, 0660}, {022, 0600}};
  for (const auto& c : cases) {
    m_config.options.ipcEndpointMode = c.endpointMode;
    const mode_t previous = umask(c.umask);
    startBroker();
    umask(previous);
    for (const char* folder : {"/frontend", "/backend"}) {
      const std::string path = dl() + folder;
      const std::string endpoint = path + (std::string(folder) == "/frontend" ? "/2069" : "/2070");
      struct stat st {};
      ASSERT_EQ(lstat(endpoint.c_str(), &st), 0) << endpoint;
      EXPECT_TRUE(S_ISSOCK(st.st_mode)) << endpoint;
      EXPECT_EQ(st.st_mode & 07777, c.endpointMode) << endpoint << " umask " << std::oct << c.umask;
      size_t entries = 0;
      for (const auto& entry : std::filesystem::directory_iterator(path)) {
        (void)entry;
        ++entries;
      }
      EXPECT_EQ(entries, 1u) << path;
    }
    // No private folder of the binding is left.
    for (const auto& entry : std::filesystem::directory_iterator(dl())) {
      EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
    EXPECT_EQ(connectError(dl() + "/frontend/2069"), 0);
    m_broker->stop();
    m_broker.reset();
  }
}

}  // namespace
}  // namespace comm::datalayer::test
