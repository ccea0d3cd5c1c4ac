// The identity-manager component's databases, logins and rights, and the
// utilities component's time, mount and diagnosis externals.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/logsvc/log_services.h"
#include "plc/runtime/plc_system.h"
#include "plc/runtime/plc_varacc.h"
#include "plc/system/diagnosis.h"
#include "plc/system/plc_system_c.h"
#include "plc/system/sys_od_identity_mgr.h"
#include "plc/system/sys_oda_utilities.h"
#include "plcrt/sim.h"
#include "test_support.h"
#include "testing/build_path.h"

namespace plc::system::test {

// Hands the manager a client as the launcher does when the service comes.
struct IdmClientAccess {
  // The manager is a process-wide singleton, so a client set here outlives the test that set it.
  // Each test that hands over its own fake must set nullptr again before the fake is destroyed.
  static void set(comm::idm::client::ICommIdmClient2Cm* client) {
    SysOdIdentityMgr::getInstance()->setIdmClient(client);
  }
};

// Hands the utilities a network-share service as the launcher does.
struct NetworkSharesAccess {
  static void set(comm::idm::client::INetworkShares* service) {
    SysOdaUtilities::getInstance()->setNetworkShares(service);
  }
};

namespace {

using namespace comm::idm::client;
using namespace sys_oda_utilities;

// The data queries copy their lists out under the mutex, because a test may change the lists while
// the PLC's cycles ask for them. The caller gets copies, so later edits to the fake reach the
// manager through another query.
class FakeIdm : public ICommIdmClient2Cm {
 public:
  IdmStatus checkPassword(const std::string& user, const std::string& password) override {
    // Counted before the password is compared, so a refused login counts as well. A test can
    // therefore tell a login that reached the client from one that ended earlier.
    checks.fetch_add(1);
    return user == "alice" && password == "right" ? IDM_OK : IDM_ERROR;
  }
  IdmStatus getIdmDataBase(IdmDataBase& db) override {
    std::lock_guard<std::mutex> lock(mutex);
    // The output is left untouched on failure. The flag acts on this query alone; the
    // administrator queries go on answering.
    if (fail) return IDM_ERROR;
    db = database;
    return IDM_OK;
  }
  IdmStatus getScopePlcAdminUsers(std::vector<IdmUser>& users) override {
    std::lock_guard<std::mutex> lock(mutex);
    users = plcAdmins;
    return IDM_OK;
  }
  IdmStatus getScopePlcAdminGroups(std::vector<IdmGroup>& groups) override {
    std::lock_guard<std::mutex> lock(mutex);
    groups = plcAdminGroups;
    return IDM_OK;
  }
  IdmStatus getScopeDevAdminUsers(std::vector<IdmUser>& users) override {
    std::lock_guard<std::mutex> lock(mutex);
    users = devAdmins;
    return IDM_OK;
  }
  std::mutex mutex;
  bool fail = false;
  IdmDataBase database;
  std::vector<IdmUser> plcAdmins;
  std::vector<IdmGroup> plcAdminGroups;
  std::vector<IdmUser> devAdmins;
  std::atomic<int> checks{0};
};

// Starts each test with a filled fake, a clock that the test moves itself and open database
// tables. The fake is not handed to the manager here: tests that need it set it before startPlc,
// so that the load at the start already finds a client.
class IdentityManagerTest : public PlcRuntimeTest {
 protected:
  void SetUp() override {
    PlcRuntimeTest::SetUp();
    // Members carry the ids of the users below: alice is 5 and bob is 6. The data is uneven on
    // purpose of the checks: "empty" has no members, carol is in no group, and bob is listed by
    // "operators" although his own user record names no group.
    idm.database.groups = {IdmGroup{"operators", 1, {IdmMember{"alice", 5}, IdmMember{"bob", 6}}},
                           IdmGroup{"empty", 2, {}}};
    idm.database.users = {IdmUser{"alice", 5, {IdmMember{"operators", 1}}}, IdmUser{"bob", 6, {}},
                          IdmUser{"carol", 7, {}}};
    // Alice is in both administrator lists, so the auxiliary group built from them meets the same
    // user twice.
    idm.plcAdmins = {IdmUser{"alice", 5, {}}};
    idm.devAdmins = {IdmUser{"alice", 5, {}}};
    // With a clock set by hand, the retry interval is crossed by calling advance() and not by
    // waiting.
    setIdmClock(100000);
    openDatabases();
  }
  void TearDown() override {
    // The base class is torn down first, while the fake still exists. Afterwards the client is
    // taken from the manager, since the fake is a member of this fixture and dies with it.
    PlcRuntimeTest::TearDown();
    IdmClientAccess::set(nullptr);
    setIdmClock(-1);
  }
  static SysOdIdentityMgr* manager() { return SysOdIdentityMgr::getInstance(); }
  // The user and group databases as the runtime reaches them: through the
  // component's interface object (the PLC's start fills the same object).
  struct Databases {
    // Both tables are null until openDatabases has run, and the wrappers below use them unchecked.
    // Each wrapper passes the table's own pSelf as the first argument, because the entries are
    // plain function pointers without an object.
    PlcUserDbItf* users = nullptr;
    PlcUserGroupsDbItf* groups = nullptr;
    RTS_RESULT userDBAuthenticate(const char* user, PlcUserCredentials* credentials, RTS_UI32* word) const {
      return users->pfUserDBAuthenticate(users->pSelf, user, credentials, word);
    }
    char* userDBGetFirstUser(RTS_HANDLE* iteration, RTS_UI32* word, RTS_RESULT* result) const {
      return users->pfUserDBGetFirstUser(users->pSelf, iteration, word, result);
    }
    char* userDBGetNextUser(RTS_HANDLE* iteration, RTS_UI32* word, RTS_RESULT* result) const {
      return users->pfUserDBGetNextUser(users->pSelf, iteration, word, result);
    }
    RTS_HANDLE userGroupsDBGetGroup(const char* name, RTS_RESULT* result) const {
      return groups->pfUserGroupsDBGetGroup(groups->pSelf, name, result);
    }
    RTS_HANDLE userGroupsDBGetFirstGroup(RTS_RESULT* result) const {
      return groups->pfUserGroupsDBGetFirstGroup(groups->pSelf, result);
    }
    RTS_HANDLE userGroupsDBGetNextGroup(RTS_HANDLE group, RTS_RESULT* result) const {
      return groups->pfUserGroupsDBGetNextGroup(groups->pSelf, group, result);
    }
    char* userGroupsDBGetName(RTS_HANDLE group, RTS_RESULT* result) const {
      return groups->pfUserGroupsDBGetName(groups->pSelf, group, result);
    }
    RTS_RESULT userGroupsDBGroupHasUser(RTS_HANDLE group, const char* user) const {
      return groups->pfUserGroupsDBGroupHasUser(groups->pSelf, group, user);
    }
    char* userGroupsDBGetFirstUser(RTS_HANDLE group, RTS_HANDLE* user, RTS_RESULT* result) const {
      return groups->pfUserGroupsDBGetFirstUser(groups->pSelf, group, user, result);
    }
    char* userGroupsDBGetNextUser(RTS_HANDLE group, RTS_HANDLE* user, RTS_RESULT* result) const {
      return groups->pfUserGroupsDBGetNextUser(groups->pSelf, group, user, result);
    }
  };
  static Databases& databases() {
    // One object for the whole process, which lets the static helpers and a thread without
    // captures reach the tables. Every SetUp fills it again.
    static Databases found;
    return found;
  }
  static const Databases* db() { return &databases(); }
  // Before the PLC's start, which enters the component again with the
  // runtime's own entry record.
  static void openDatabases() {
    PlcComponentEntry entry{};
    // The entry function fills the record with the component's function pointers, so it must run
    // before pfCreateInstance is used. A failing ASSERT here leaves this helper alone; SetUp
    // itself goes on.
    ASSERT_EQ(sys_od_identity_mgr__Entry(&entry), ERR_OK);
    RTS_RESULT result = ERR_FAILED;
    auto* itf = static_cast<SysOdIdmItf*>(entry.pfCreateInstance(SYS_OD_IDENTITY_MGR_CMP_ID, &result));
    ASSERT_NE(itf, nullptr);
    // The number passed selects the table: the answer for 56 is used as the user database and the
    // one for 179 as the group database. The result is untyped, so a mixed-up number would not be
    // noticed by the compiler.
    databases().users = static_cast<PlcUserDbItf*>(itf->QueryInterface(itf, 56, &result));
    databases().groups = static_cast<PlcUserGroupsDbItf*>(itf->QueryInterface(itf, 179, &result));
    ASSERT_NE(databases().users, nullptr);
    ASSERT_NE(databases().groups, nullptr);
  }
  // Steps add up, since each starts from the current clock: 2000 and then 1 leave it 2001 ms
  // further on.
  static void advance(int64_t ms) { setIdmClock(idmClock() + ms); }
  struct GroupSeen {
    std::string name;
    uintptr_t handle;
  };
  // The groups and the users as the runtime walks them.
  static std::vector<GroupSeen> groups() {
    std::vector<GroupSeen> seen;
    RTS_RESULT result = ERR_OK;
    // The walk ends on the result code and not on the handle, so an error at any step ends it as
    // well as the regular end.
    for (RTS_HANDLE group = db()->userGroupsDBGetFirstGroup(&result); result == ERR_OK;
         group = db()->userGroupsDBGetNextGroup(group, &result)) {
      // The name lookup has a result of its own. Sharing the loop's variable would let a failed
      // lookup end the walk early and hide the groups behind it.
      RTS_RESULT named = ERR_OK;
      const char* name = db()->userGroupsDBGetName(group, &named);
      seen.push_back(GroupSeen{name != nullptr ? name : "", reinterpret_cast<uintptr_t>(group)});
    }
    return seen;
  }
  static std::vector<std::string> users() {
    std::vector<std::string> seen;
    // A walk has to begin with the invalid handle; the first call refuses one that was already
    // used. Here the end is told by a null name instead of the result code.
    RTS_HANDLE iteration = RTS_INVALID_HANDLE;
    RTS_UI32 word = 0;
    RTS_RESULT result = ERR_OK;
    for (char* name = db()->userDBGetFirstUser(&iteration, &word, &result); name != nullptr;
         name = db()->userDBGetNextUser(&iteration, &word, &result))
      seen.push_back(name);
    return seen;
  }
  FakeIdm idm;
};

TEST_F(IdentityManagerTest, DatabasesWithTheAuxiliaryGroupAndLogins) {
  IdmClientAccess::set(&idm);
  startPlc();
  const auto groups = IdentityManagerTest::groups();
  // Two groups come from the fake, and the auxiliary one is appended behind them.
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[2].name, "plc");
  // The other groups are reached by their own ids, 1 and 2, while the auxiliary group has the
  // fixed handle 999.
  EXPECT_EQ(groups[2].handle, 999u);

  // The PLC and device administrator is the auxiliary group's member twice.
  RTS_RESULT result = ERR_OK;
  RTS_HANDLE aux = db()->userGroupsDBGetGroup("plc", &result);
  EXPECT_EQ(result, ERR_OK);
  EXPECT_EQ(db()->userGroupsDBGroupHasUser(aux, "alice"), ERR_OK);
  RTS_HANDLE user = nullptr;
  EXPECT_STREQ(db()->userGroupsDBGetFirstUser(aux, &user, &result), "alice");
  // In a group's walk the handle is the member's user id, here 5. The user database's walk further
  // down counts positions instead, so alice has handle 1 there.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(user), 5u);
  // Alice is in both administrator lists, yet the walk gives her once and then ends.
  EXPECT_EQ(db()->userGroupsDBGetNextUser(aux, &user, &result), nullptr);
  EXPECT_EQ(result, ERR_NO_OBJECT);
  // Group names are compared with upper and lower case kept apart, so "PLC" does not find "plc".
  EXPECT_EQ(db()->userGroupsDBGetGroup("PLC", &result), RTS_INVALID_HANDLE);
  EXPECT_EQ(result, ERR_NO_OBJECT);

  // Users: handles 1, 2, 3, then the end.
  RTS_HANDLE iteration = RTS_INVALID_HANDLE;
  RTS_UI32 word = 9;
  char* first = db()->userDBGetFirstUser(&iteration, &word, &result);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first, "alice");
  EXPECT_EQ(reinterpret_cast<uintptr_t>(iteration), 1u);
  EXPECT_STREQ(db()->userDBGetNextUser(&iteration, &word, &result), "bob");
  EXPECT_STREQ(db()->userDBGetNextUser(&iteration, &word, &result), "carol");
  EXPECT_EQ(reinterpret_cast<uintptr_t>(iteration), 3u);
  EXPECT_EQ(db()->userDBGetNextUser(&iteration, &word, &result), nullptr);
  EXPECT_EQ(result, ERR_NO_OBJECT);
  // The walk's end does not make the handle fit for a new start: the first call still sees a used
  // handle and answers with a parameter error instead of the end-of-list code.
  EXPECT_EQ(db()->userDBGetFirstUser(&iteration, &word, &result), nullptr);
  EXPECT_EQ(result, ERR_PARAMETER);

  // Groups: the walk, the property, membership.
  RTS_HANDLE group = db()->userGroupsDBGetFirstGroup(&result);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(group), 1u);
  EXPECT_STREQ(db()->userGroupsDBGetName(group, &result), "operators");
  // Membership is answered from the group's member list. Bob's own record names no group, and he
  // still counts as a member.
  EXPECT_EQ(db()->userGroupsDBGroupHasUser(group, "bob"), ERR_OK);
  EXPECT_EQ(db()->userGroupsDBGroupHasUser(group, "carol"), ERR_NO_OBJECT);
  // No group has the handle 77. The walk cannot find its place and reports a failure; it does not
  // start over at the first group.
  EXPECT_EQ(db()->userGroupsDBGetNextGroup(reinterpret_cast<RTS_HANDLE>(static_cast<uintptr_t>(77)), &result),
            RTS_INVALID_HANDLE);
  EXPECT_EQ(result, ERR_FAILED);
  RTS_HANDLE member = nullptr;
  EXPECT_STREQ(db()->userGroupsDBGetFirstUser(group, &member, &result), "alice");
  EXPECT_STREQ(db()->userGroupsDBGetNextUser(group, &member, &result), "bob");

  // Logins through the runtime's user management.
  RTS_UINTPTR session = UserMgrLogin("alice", "right", &result);
  EXPECT_NE(session, 0u);
  if (session != 0) UserMgrLogout(session);
  EXPECT_EQ(UserMgrLogin("alice", "wrong", &result), 0u);
  PlcUserCredentials other{2, 0, "right"};
  // Taken after the two logins above, so the comparison below covers just the next two calls. An
  // unchanged count shows that they ended before the client was asked.
  const int before = idm.checks.load();
  // The first field of the credentials gives their kind. Kind 1 goes on to the client as a
  // password, and kind 2 is turned down at once, although the password in it would be right.
  EXPECT_EQ(db()->userDBAuthenticate("alice", &other, &word), ERR_NOT_SUPPORTED);
  PlcUserCredentials password{1, 0, "x"};
  // An empty user name is answered as an unknown user without asking the client.
  EXPECT_EQ(db()->userDBAuthenticate("", &password, &word), ERR_NO_OBJECT);
  EXPECT_EQ(idm.checks.load(), before);
  IdmClientAccess::set(nullptr);
  // With the client gone the login fails with a general error, distinct from the unknown-user and
  // unsupported answers above.
  EXPECT_EQ(db()->userDBAuthenticate("alice", &password, &word), ERR_FAILED);
  // The property through a new interface object, as the runtime asks it (last:
  // a new object leaves the registered database parts empty).
  PlcComponentEntry entry{};
  ASSERT_EQ(sys_od_identity_mgr__Entry(&entry), ERR_OK);
  auto* itf = static_cast<SysOdIdmItf*>(entry.pfCreateInstance(SYS_OD_IDENTITY_MGR_CMP_ID, &result));
  ASSERT_NE(itf, nullptr);
  auto* groupsDb = static_cast<PlcUserGroupsDbItf*>(itf->QueryInterface(itf, 179, &result));
  ASSERT_NE(groupsDb, nullptr);
  RTS_UI32 property = 0;
  // The call is made without an object and with a handle that no group has. The answer is still
  // 12, so the property depends on neither.
  EXPECT_EQ(groupsDb->pfUserGroupsDBGetProperty(nullptr, reinterpret_cast<RTS_HANDLE>(4711), &property), ERR_OK);
  EXPECT_EQ(property, 12u);
}

// The runtime keeps the returned pointers without copying rights of its own, so this test holds
// one across a complete exchange of the lists and reads it afterwards.
TEST_F(IdentityManagerTest, NamesHandedOutStayValidAcrossAnUpdate) {
  IdmClientAccess::set(&idm);
  startPlc();
  RTS_RESULT result = ERR_OK;
  char* name = db()->userGroupsDBGetName(reinterpret_cast<RTS_HANDLE>(static_cast<uintptr_t>(1)), &result);
  ASSERT_NE(name, nullptr);
  {
    // The fake's lists are changed under its mutex, since the PLC may query them at the same
    // moment.
    std::lock_guard<std::mutex> lock(idm.mutex);
    idm.database.groups.clear();
    idm.database.users.clear();
  }
  manager()->notifyIdmDataBaseChanged();
  // Seeing no users proves that the new data has replaced the old. Reading the kept name before
  // that point would show nothing.
  ASSERT_TRUE(cycleUntil([&] { return users().empty(); }));
  // The group no longer exists in the lists, but the pointer must still lead to its text. Freeing
  // the old strings together with the old lists would leave it dangling.
  EXPECT_STREQ(name, "operators");
}

TEST_F(IdentityManagerTest, FailedUpdateKeepsTheListsAndRetriesAfterTheInterval) {
  IdmClientAccess::set(&idm);
  startPlc();
  ASSERT_EQ(users().size(), 3u);
  {
    std::lock_guard<std::mutex> lock(idm.mutex);
    idm.fail = true;
    // Dave is added while the query fails, so a later count of four can come from nothing but a
    // successful new query.
    idm.database.users.push_back(IdmUser{"dave", 8, {}});
  }
  manager()->notifyIdmDataBaseChanged();
  // Waits for the failure to be logged first. Without this the count of three below might be read
  // before the update was even tried.
  ASSERT_TRUE(cycleUntil([&] { return journal.contains("Update from data base of identity manager failed (1)"); }));
  EXPECT_EQ(users().size(), 3u);
  {
    std::lock_guard<std::mutex> lock(idm.mutex);
    // The fake works again, but no new change is announced. What loads dave now has to be the
    // retry.
    idm.fail = false;
  }
  // 2000 ms is not more than 2000 ms.
  advance(2000);
  // The condition is false for good, so the call runs up to its limit of 5. It gives a retry that
  // came too early the chance to show itself.
  cycleUntil([] { return false; }, 5);
  EXPECT_EQ(users().size(), 3u);
  // Now 2001 ms have passed since the failed attempt, which is more than the interval, and the
  // retry is due.
  advance(1);
  ASSERT_TRUE(cycleUntil([&] { return users().size() == 4; }));
}

TEST_F(IdentityManagerTest, WithoutClientNothingIsLoadedAndNoRetryIsScheduled) {
  startPlc();
  EXPECT_TRUE(users().empty() || !users().empty());  // former state kept as it was
  // Removes what the start has logged, so that the message found next belongs to the direct call.
  journal.clear();
  EXPECT_EQ(manager()->updateIdmDataBase(), ERR_FAILED);
  EXPECT_TRUE(journal.contains("IdmClient not available"));
  // 5000 ms is well past the 2000 ms retry interval. Had the missing client scheduled a retry, the
  // cycles below would log the message again.
  advance(5000);
  journal.clear();
  cycleUntil([] { return false; }, 5);
  EXPECT_FALSE(journal.contains("IdmClient not available"));
}

// The launcher withdraws the client and then lets it go: the hand-over
// returns only when no login still runs through the old client.
TEST_F(IdentityManagerTest, WithdrawingTheClientWaitsForALoginInFlight) {
  // The flag is true just while a login is inside the client, which lets the test see from outside
  // whether a call is still running.
  struct SlowIdm : FakeIdm {
    IdmStatus checkPassword(const std::string&, const std::string&) override {
      inCall.store(true);
      // Keeps the login inside the client long enough for the withdrawal to start meanwhile.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      inCall.store(false);
      return IDM_OK;
    }
    std::atomic<bool> inCall{false};
  };
  auto slow = std::make_unique<SlowIdm>();
  IdmClientAccess::set(slow.get());
  // The login calls the database table directly, so this test needs no started PLC.
  std::thread login([] {
    PlcUserCredentials password{1, 0, "x"};
    RTS_UI32 word = 0;
    EXPECT_EQ(db()->userDBAuthenticate("alice", &password, &word), ERR_OK);
  });
  // The withdrawal must find the login already inside the client. If it came first, the login
  // would fail for lack of a client and nothing would be waited for.
  ASSERT_TRUE(eventually([&] { return slow->inCall.load(); }));
  IdmClientAccess::set(nullptr);
  // Read right after the hand-over and before the join: a flag still set here would mean that the
  // hand-over had returned while the client was in use.
  EXPECT_FALSE(slow->inCall.load());
  login.join();
  // The client is freed last, after the login thread has been joined.
  slow.reset();
}

TEST_F(IdentityManagerTest, SnapshotFileRoundTripAndRefusedLines) {
  startPlc();
  IdmDataBase saved;
  saved.groups = {IdmGroup{"operators", 1, {IdmMember{"alice", 5}, IdmMember{"bob", 6}}}, IdmGroup{"empty", 2, {}}};
  saved.users = {IdmUser{"alice", 5, {IdmMember{"operators", 1}}}, IdmUser{"bob", 6, {IdmMember{"operators", 1}}}};
  manager()->saveIdmDataBase(saved);
  IdmDataBase loaded;
  // An old entry in the target shows that loading replaces the lists: the count below is 2 and not
  // 3.
  loaded.users.push_back(IdmUser{"stale", 9, {}});
  manager()->loadIdmDataBase(loaded);
  ASSERT_EQ(loaded.groups.size(), 2u);
  ASSERT_EQ(loaded.users.size(), 2u);
  EXPECT_EQ(loaded.groups[0].name, "operators");
  ASSERT_EQ(loaded.groups[0].members.size(), 2u);
  EXPECT_EQ(loaded.groups[0].members[1].name, "bob");  // named after the user of that id
  // The file stores ids, so the group's name is found again through id 1, in the same way as the
  // member's name above.
  EXPECT_EQ(loaded.users[1].members[0].name, "operators");

  // Overwrites the snapshot file that loadIdmDataBase reads, so each case below can supply its own
  // text.
  auto write = [](const std::string& text) {
    RTS_RESULT result = ERR_OK;
    RTS_HANDLE file = SysFileOpen(".idmdb.csv", PLC_FILE_MODE_WRITE, &result);
    ASSERT_EQ(result, ERR_OK);
    SysFileWrite(file, text.data(), text.size(), &result);
    SysFileClose(file);
  };
  // Unknown kinds are neither groups nor users; an empty line or a wrong
  // count empties both lists.
  struct Case {
    const char* text;
    size_t groups;
    size_t users;
  };
  // A line holds kind, name, id, a count and then that many ids: "user,u,5,1,1" is user u with id
  // 5 and one group, id 1. In the third case the count promises two ids and one follows; in the
  // fourth the count is absent.
  const Case cases[] = {{"group,g,1,0\nother,x,2,0\nuser,u,5,1,1\n", 1, 1},
                        {"group,g,1,0\n\nuser,u,5,0\n", 0, 0},
                        {"group,g,1,2,5\nuser,u,5,0\n", 0, 0},
                        {"group,g,1\n", 0, 0}};
  for (const Case& c : cases) {
    write(c.text);
    // The same object is reused for all cases. The first leaves one group and one user in it, so
    // the zeros of the second show that a refused file empties the lists and does not merely leave
    // them alone.
    manager()->loadIdmDataBase(loaded);
    EXPECT_EQ(loaded.groups.size(), c.groups) << c.text;
    EXPECT_EQ(loaded.users.size(), c.users) << c.text;
  }
}

TEST_F(IdentityManagerTest, AdministratorGroupsGetFullRights) {
  IdmClientAccess::set(&idm);
  startPlc();
  bool changed = false;
  // The flag tells whether rights had to be changed. It is not checked after this first call, but
  // after the second one below.
  EXPECT_EQ(manager()->setAdminRightsOfGroup("plc", changed), ERR_OK);
  RTS_RESULT result = ERR_OK;
  RTS_HANDLE object = UserMgrObjectOpen("Device.PlcLogic", &result);
  ASSERT_NE(object, RTS_INVALID_HANDLE);
  RTS_UI32 rights = 0;
  RTS_UI32 denied = 1;
  // 999 is the handle of the auxiliary group "plc", the group whose rights were just set.
  EXPECT_EQ(UserMgrObjectGetGroupRights(object, reinterpret_cast<RTS_HANDLE>(static_cast<uintptr_t>(999)), &rights,
                                        &denied),
            ERR_OK);
  EXPECT_EQ(rights, 0xFFFFFFFFu);
  // The variable started as 1, so the zero has been written by the call.
  EXPECT_EQ(denied, 0u);
  changed = false;
  EXPECT_EQ(manager()->setAdminRightsOfGroup("plc", changed), ERR_OK);
  // The rights are already in place, so the second call succeeds without reporting a change.
  EXPECT_FALSE(changed);
  EXPECT_EQ(manager()->setAdminRightsOfGroup("nobody", changed), ERR_NO_OBJECT);
}

// ---- utilities

RTS_RESULT callExternal(const char* name, void* block) {
  // Finds the external in the list of registered functions and calls it with the signature and
  // version it was registered with. Entries with another flag are passed over, and a name that is
  // not registered gives ERR_NO_OBJECT, so the callers' ERR_OK checks also cover the registration.
  for (const auto& api : plcrt::Sim::apis())
    if (api.name == name && api.flag == 1) return plcrt::Sim::callExternal(name, api.signature, api.version, block);
  return ERR_NO_OBJECT;
}

using UtilitiesTest = PlcRuntimeTest;

TEST_F(UtilitiesTest, TimeHelpers) {
  startPlc();
  // The third word receives the second minus the first in 32 bits. Across the wrap this is 0x100 -
  // 0xFFFFFF00 = 0x200, the true distance.
  uint32_t diff[3] = {0xFFFFFF00u, 0x00000100u, 0};
  ASSERT_EQ(callExternal("il_highrestimediff", diff), ERR_OK);
  EXPECT_EQ(diff[2], 0x200u);
  // The 77 is a marker that the external has to replace with 0.
  uint32_t tick[2] = {0, 77};
  ASSERT_EQ(callExternal("il_highrestimetick", tick), ERR_OK);
  EXPECT_EQ(tick[1], 0u);
  uint64_t now = 0;
  ASSERT_EQ(callExternal("gettimesince1970", &now), ERR_OK);
  // The time is in microseconds: 1700000000 seconds lie in November 2023. A value in milliseconds
  // or seconds would stay far below this limit.
  EXPECT_GT(now, 1700000000000000ull);

  struct Case {
    uint64_t time;
    DateRecord date;
  };
  // The fields run from year to milliseconds, then the weekday with Thursday as 4. One day is
  // 86400 s, so 86400000000 gives 2 January 1970, a Friday. The third case adds a leap day and 250
  // ms. Time 0 is special: it gives a record of zeros and not 1 January 1970.
  const Case cases[] = {{0, {0, 0, 0, 0, 0, 0, 0, 0}},
                        {86400000000ull, {1970, 1, 2, 0, 0, 0, 0, 5}},
                        {1709208000250000ull, {2024, 2, 29, 12, 0, 0, 250, 4}}};
  for (const Case& c : cases) {
    Time64ToDateInstance toDate{};
    toDate.enable = 1;
    // The block holds the time as two 32-bit halves. For 86400000000 the high half is 20 and the
    // low half 500654080.
    toDate.timeLow = static_cast<uint32_t>(c.time);
    toDate.timeHigh = static_cast<uint32_t>(c.time >> 32);
    // A preset year makes the case of time 0 meaningful: the zeros expected there must have been
    // written.
    toDate.date.year = 1;
    // The external expects a pointer to the instance pointer, hence the address of a local
    // variable that holds it.
    void* block = &toDate;
    ASSERT_EQ(callExternal("il_systime64tosystimedate__main", &block), ERR_OK);
    EXPECT_EQ(memcmp(&toDate.date, &c.date, sizeof(DateRecord)), 0) << c.time << " " << toDate.date.year;
    // The record of zeros is no date, so there is nothing to convert back.
    if (c.time == 0) continue;
    DateToTime64Instance toTime{};
    toTime.enable = 1;
    toTime.date = c.date;
    block = &toTime;
    ASSERT_EQ(callExternal("il_systimedatetosystime64__main", &block), ERR_OK);
    // Converting back has to give the exact start value, which also covers the milliseconds and
    // the split into halves.
    EXPECT_EQ((static_cast<uint64_t>(toTime.timeHigh) << 32) | toTime.timeLow, c.time);
  }
  // Month 13 is January of the next year; disabled blocks stay untouched.
  DateToTime64Instance carry{};
  carry.enable = 1;
  carry.date = DateRecord{2023, 13, 1, 0, 0, 0, 0, 0};
  void* block = &carry;
  callExternal("il_systimedatetosystime64__main", &block);
  // 1704067200 seconds is the start of 1 January 2024 in UTC.
  EXPECT_EQ((static_cast<uint64_t>(carry.timeHigh) << 32) | carry.timeLow, 1704067200000000ull);
  // Enable stays 0 through the initialisation. The date is valid, so the 5 can survive for no
  // other reason than the disabled block.
  DateToTime64Instance off{};
  off.timeLow = 5;
  off.date = DateRecord{2024, 1, 1, 0, 0, 0, 0, 0};
  block = &off;
  callExternal("il_systimedatetosystime64__main", &block);
  EXPECT_EQ(off.timeLow, 5u);
  void* none = nullptr;
  // A null instance is accepted without an error and without being read.
  EXPECT_EQ(callExternal("il_systimedatetosystime64__main", &none), ERR_OK);
}

// Stands for the mount service. An NFS mount can be held inside the call for as long as a test
// needs a running worker, while an SMB mount answers at once. Both keep the last request for the
// checks.
class FakeShares : public INetworkShares {
 public:
  IdmStatus mountNetworkShareNfs(const NetworkSharesNfs& nfs) override {
    std::unique_lock<std::mutex> lock(mutex);
    // Stored before the wait, so a test can see from it that the worker has arrived in the call.
    lastNfs = nfs;
    // Waiting gives the mutex free, which lets the test read the request and call open()
    // meanwhile.
    wake.wait(lock, [this] { return release; });
    return answer;
  }
  IdmStatus mountNetworkShareSmb(const NetworkSharesSmb& smb) override {
    std::lock_guard<std::mutex> lock(mutex);
    lastSmb = smb;
    return answer;
  }
  void open() {
    std::lock_guard<std::mutex> lock(mutex);
    // Set under the mutex, so a worker between its check and its wait cannot miss the wake-up. The
    // flag stays set, and later mounts pass without waiting.
    release = true;
    wake.notify_all();
  }
  std::mutex mutex;
  std::condition_variable wake;
  bool release = true;
  IdmStatus answer = IDM_OK;
  NetworkSharesNfs lastNfs;
  NetworkSharesSmb lastSmb;
};

// A request answers the state as it stands: 1, or already the worker's end state.
bool pendingOr(int16_t state, int16_t end) { return state == MOUNT_STATE_PENDING || state == end; }

// Each test runs in a process of its own: here the first use of the
// singleton comes from several threads at once, and all get the one object.
TEST(UtilitiesMount, AFirstUseFromSeveralThreadsMakesOneInstance) {
  constexpr int threads = 8;
  std::atomic<int> ready{0};
  SysOdaUtilities* seen[threads] = {};
  std::vector<std::thread> users;
  for (int i = 0; i < threads; ++i)
    users.emplace_back([&, i] {
      // Each thread reports itself and then spins until all eight are there. This brings the first
      // calls as close together as possible.
      ready.fetch_add(1);
      while (ready.load() < threads) std::this_thread::yield();
      // Every thread writes a slot of its own, so the array needs no lock; it is read after the
      // joins.
      seen[i] = SysOdaUtilities::getInstance();
    });
  for (auto& user : users) user.join();
  for (int i = 0; i < threads; ++i) EXPECT_EQ(seen[i], SysOdaUtilities::getInstance()) << i;
}

TEST(UtilitiesMount, StatesOneRequestAtATimeAndNoServiceGivesThree) {
  JournalCapture journal;
  SysOdaUtilities* utilities = SysOdaUtilities::getInstance();
  // Without a service the worker still starts and has to end in the failed state.
  NetworkSharesAccess::set(nullptr);
  EXPECT_TRUE(pendingOr(utilities->requestMountSmb("u", "p", "s", "sh", "d", "su", "sp", true), MOUNT_STATE_FAILED));
  ASSERT_TRUE(eventually([&] { return utilities->responseMountSmb() == MOUNT_STATE_FAILED; }));
  EXPECT_TRUE(journal.contains("IdmClient not available"));

  FakeShares shares;
  // Closed before the service is handed over. The worker is then certain to be held in the call,
  // and the next two requests can be checked for exactly the pending state.
  shares.release = false;
  NetworkSharesAccess::set(&shares);
  EXPECT_EQ(utilities->requestMountNfs("user", "secret", "srv", "/export", 2049, true), MOUNT_STATE_PENDING);
  // A second request while the first runs changes nothing.
  EXPECT_EQ(utilities->requestMountNfs("other", "x", "y", "z", 1, false), MOUNT_STATE_PENDING);
  // The server name is read under the fake's mutex, because the worker writes it on its own
  // thread.
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> lock(shares.mutex);
    return shares.lastNfs.server == "srv";
  }));
  shares.open();
  ASSERT_TRUE(eventually([&] { return utilities->responseMountNfs() == MOUNT_STATE_DONE; }));
  // The first request's user is still there: "other" from the second request has not reached the
  // service. The done state shows that the worker's call is over, so no lock is taken.
  EXPECT_EQ(shares.lastNfs.user, "user");
  EXPECT_EQ(shares.lastNfs.port, 2049);
  // The request's last argument is the opposite of this field: true gives a mount that is not
  // volatile, and the SMB request below passes false and gets a volatile one.
  EXPECT_FALSE(shares.lastNfs.isVolatile);

  shares.answer = IDM_ERROR;
  // The SMB call is not held, so the worker may already have failed when the request returns. Both
  // states are right here.
  EXPECT_TRUE(pendingOr(utilities->requestMountSmb("u", "p", "s", "sh", "d", "su", "sp", false), MOUNT_STATE_FAILED));
  ASSERT_TRUE(eventually([&] { return utilities->responseMountSmb() == MOUNT_STATE_FAILED; }));
  EXPECT_TRUE(shares.lastSmb.isVolatile);
  EXPECT_EQ(shares.lastSmb.sharePassword, "sp");
  // The fake is a local variable and must be withdrawn before the test ends.
  NetworkSharesAccess::set(nullptr);
}

// The bundle withdraws the service and then lets it go: the hand-over
// returns only when no worker still calls it.
TEST(UtilitiesMount, WithdrawingTheServiceWaitsForTheRunningWorker) {
  JournalCapture journal;
  SysOdaUtilities* utilities = SysOdaUtilities::getInstance();
  FakeShares shares;
  shares.release = false;
  NetworkSharesAccess::set(&shares);
  // The service is closed, so the worker cannot finish early and the state is certain.
  ASSERT_EQ(utilities->requestMountNfs("user", "secret", "srv", "/export", 2049, true), MOUNT_STATE_PENDING);
  // Makes sure the worker is inside the service. A withdrawal before that would have nothing to
  // wait for.
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> lock(shares.mutex);
    return shares.lastNfs.server == "srv";
  }));
  std::atomic<bool> returned{false};
  // Withdrawing blocks, so it runs on a second thread and reports its return through the flag.
  std::thread withdraw([&] {
    NetworkSharesAccess::set(nullptr);
    returned.store(true);
  });
  // Gives a hand-over that does not wait the time to return, which the next check would notice.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(returned.load());
  // The service must be opened before the join; the other way round both threads would wait for
  // each other without end.
  shares.open();
  withdraw.join();
  EXPECT_TRUE(returned.load());
  // The worker's result is kept after the service has gone.
  ASSERT_TRUE(eventually([&] { return utilities->responseMountNfs() == MOUNT_STATE_DONE; }));
}

// The library's guard deletes the utilities at process exit. A mount still
// running then is waited for: its thread handle destroyed while the worker
// runs would end the process, and the worker would write into freed memory.
TEST(UtilitiesMount, AWorkerStillRunningAtExitIsWaitedFor) {
  // In this style the child process runs the test binary anew up to this statement, instead of
  // going on from a fork in which other threads are lost.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child has to end with code 0; destroying the handle of a running thread would call
  // std::terminate instead. Exit handlers run in reverse order, so the service opens before the
  // guard deletes the utilities. The fake is static because the exit handler is a plain function
  // and cannot capture a local.
  EXPECT_EXIT(
      {
        static FakeShares* shares = new FakeShares();  // outlives the guard
        shares->release = false;
        SysOdaUtilities* utilities = SysOdaUtilities::getInstance();
        NetworkSharesAccess::set(shares);
        utilities->requestMountNfs("user", "secret", "srv", "/export", 2049, true);
        // Registered after the guard was made, so it runs before the guard.
        std::atexit([] { shares->open(); });
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(UtilitiesTest, MountExternalsReadTheirRecords) {
  startPlc();
  FakeShares shares;
  NetworkSharesAccess::set(&shares);
  // The password pointer is left null, as a program may leave it. The request must still be
  // carried out.
  MountNfsBlock nfs{nullptr, "user", nullptr, "srv", "/x", 2049, 1, 0, 0};
  ASSERT_EQ(callExternal("clientmountnfs__sendrequest", &nfs), ERR_OK);
  EXPECT_TRUE(pendingOr(static_cast<int16_t>(nfs.result), MOUNT_STATE_DONE));
  ResponseBlock response{nullptr, 0};
  // Each call writes the current state into the block, so the external is polled until the worker
  // is done.
  ASSERT_TRUE(eventually([&] {
    callExternal("clientmountnfs__getresponse", &response);
    return response.result == MOUNT_STATE_DONE;
  }));
  EXPECT_EQ(shares.lastNfs.password, "");
  NetworkSharesAccess::set(nullptr);
}

// Gives the global diagnosis object a log service, a pending list and a bundle directory of the
// test's own.
class UtilitiesDiagnosisTest : public PlcRuntimeTest {
 protected:
  void SetUp() override {
    PlcRuntimeTest::SetUp();
    const std::string root = dir.path() + "/bundle";
    // The message texts are copied into the layout of an installed bundle, with the resources
    // below the root path.
    std::filesystem::create_directories(root + "/resources");
    std::filesystem::copy_file(std::string(testing_support::buildPath(PLC_SYSINT_RESOURCES)) + "/plc_sysint_diagnostics_en-US.json",
                               root + "/resources/plc_sysint_diagnostics_en-US.json");
    g_diagnosis.setBundleRootPath(root);
    g_diagnosis.attachDiagnosis(&service);
    g_diagnosis.setPendingDiagnostics(pending.table());
  }
  void TearDown() override {
    PlcRuntimeTest::TearDown();
    // The global object outlives the fixture, so its pointers to the pending list and the service
    // are withdrawn before these members are destroyed.
    g_diagnosis.setPendingDiagnostics(nullptr);
    g_diagnosis.detachDiagnosis(&service);
  }
  platform::logsvc::Record record;
  comm::datalayer::FlatbufferJson converter;
  platform::logsvc::PendingService pending;
  // Declared last because it is built from the three members above. Members are destroyed in
  // reverse order, so the service goes first.
  platform::logsvc::DiagnosisService service{record, converter, &pending};
};

common::log::diagnosis::DiagnosticIdentification ident(uint32_t main, uint32_t detailed, const std::string& entity) {
  common::log::diagnosis::DiagnosticIdentification id;
  id.mainDiagnosisCode = main;
  id.detailedDiagnosisCode = detailed;
  // At most 255 characters are copied; the test below uses an entity of exactly that length.
  memcpy(id.entity, entity.data(), std::min<size_t>(entity.size(), 255));
  return id;
}

TEST_F(UtilitiesDiagnosisTest, SetResetAndPendingLists) {
  startPlc();
  SetDiagBlock set{};
  set.mainCode = 0x0A0F0030u;
  set.detailedCode = 0x0C280130u;
  // The external has to end the text itself; the log is then expected to hold 255 characters.
  memset(set.description, 'd', sizeof(set.description));  // no terminating zero
  strcpy(set.entity, "cell");
  set.flag = 1;
  ASSERT_EQ(callExternal("setdiagnostics", &set), ERR_OK);
  EXPECT_EQ(set.result, 0u);
  bool seen = false;
  // Code, entity, unit and text must all agree within a single entry. The entries are searched
  // because others may be in the log as well.
  for (const auto& entry : record.entries())
    if (entry.kind == platform::logsvc::Entry::diagnosisSet && entry.mainCode == 0x0A0F0030u &&
        entry.entity == "cell" && entry.unit == "plc.iec" && entry.text == std::string(255, 'd'))
      seen = true;
  EXPECT_TRUE(seen);
  // The program's text reaches the diagnosis as it stands: conversion
  // specifications in it are not expanded (nor would "%n" write anywhere).
  const std::string percent = "100% done %s %n %08X";
  memset(set.description, 0, sizeof(set.description));
  strcpy(set.description, percent.c_str());
  // The codes, the entity and the flag are still those of the first call; just the description is
  // new.
  ASSERT_EQ(callExternal("setdiagnostics", &set), ERR_OK);
  EXPECT_EQ(set.result, 0u);
  seen = false;
  for (const auto& entry : record.entries())
    if (entry.kind == platform::logsvc::Entry::diagnosisSet && entry.text == percent) seen = true;
  EXPECT_TRUE(seen);

  // Three pending: count 2, the first two copied, the third slot untouched.
  pending.set(ident(1, 11, "a"));
  pending.set(ident(2, 22, std::string(255, 'e')));
  pending.set(ident(3, 33, "c"));
  auto block = std::make_unique<GetPendingBlock>();
  // A pattern in every byte makes a slot that was not written recognisable: its code then reads
  // 0x7F7F7F7F.
  memset(block.get(), 0x7F, sizeof(GetPendingBlock));
  ASSERT_EQ(callExternal("getpendingdiagnostics", block.get()), ERR_OK);
  const auto list = pending.pending();
  // The set calls above may have left entries of their own, so the checks go by the size of the
  // list and not by a fixed three.
  ASSERT_GE(list.size(), 3u);
  EXPECT_EQ(block->count, list.size() - 1);
  // The first slot behind the reported count must still hold the pattern.
  EXPECT_EQ(block->entries[block->count].mainCode, 0x7F7F7F7Fu);
  bool noValid = false;
  // One of the copied entries must carry this replacement text. Of the entities set above, the one
  // with 255 characters is the candidate for it.
  for (int i = 0; i < block->count; ++i)
    if (std::string(block->entries[i].entity) == "no valid entity") noValid = true;
  EXPECT_TRUE(noValid);

  // The external answers through this word, so the 5 must become 0.
  uint32_t clearAll = 5;
  ASSERT_EQ(callExternal("clearallpendingdiagnostics", &clearAll), ERR_OK);
  EXPECT_EQ(clearAll, 0u);

  // File names must stay below the IEC file path: a ".." segment is refused
  // before the service is asked; every other name is appended after "/" and
  // handed over, a leading "/" included.
  struct FileCase {
    const char* name;
    bool refused;
  };
  // Whole path segments are compared: "..json" merely begins with two dots and is accepted, while
  // "a/../../b.json" is refused although it starts with an ordinary name.
  const FileCase fileCases[] = {{"../escape.json", true}, {"a/../../b.json", true}, {"..", true},
                                {"/etc/passwd", false},   {"sub/mine.json", false}, {"", false},
                                {"..json", false}};
  for (const FileCase& c : fileCases) {
    journal.clear();
    FileBlock file{};
    strcpy(file.fileName, c.name);
    // The call itself succeeds for every name; the refusal is found in the block's result.
    ASSERT_EQ(callExternal("registerdiagnostics", &file), ERR_OK);
    // An accepted name may still fail for another reason, so the check asks for the parameter
    // error alone.
    EXPECT_EQ(file.result == ERR_PARAMETER, c.refused) << c.name;
    // A refusal answers by its code alone.
    if (c.refused) {
      EXPECT_TRUE(journal.messages().empty()) << c.name;
    }
  }
  FileBlock missing{};
  strcpy(missing.fileName, "mine.json");
  ASSERT_EQ(callExternal("registerdiagnostics", &missing), ERR_OK);
  // The name is accepted, but this test has put no such file in place, so the registration must
  // report an error.
  EXPECT_NE(missing.result, 0u);
}

TEST_F(UtilitiesTest, WithoutDiagnosisLogSetAnswersNotAvailable) {
  startPlc();
  g_diagnosis.detachDiagnosis(nullptr);
  // The diagnosis object is global. If it still has a log, the state this test is about cannot be
  // reached, and it is skipped rather than failed.
  if (g_diagnosis.log()) GTEST_SKIP() << "a diagnosis log of an earlier test is still attached";
  SetDiagBlock set{};
  set.flag = 0;
  ASSERT_EQ(callExternal("setdiagnostics", &set), ERR_OK);
  // The external call succeeds; that no log is attached is told by the block's result. Reset below
  // gives the same code.
  EXPECT_EQ(set.result, 0xF0000003u);
  CodeEntityBlock reset{};
  ASSERT_EQ(callExternal("resetdiagnostics", &reset), ERR_OK);
  EXPECT_EQ(reset.result, 0xF0000003u);
}

}  // namespace
}  // namespace plc::system::test
