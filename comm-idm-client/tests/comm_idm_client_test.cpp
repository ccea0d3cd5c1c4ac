// The identity-manager client against the stand-in: password checks, the
// database read with its numbering, malformed answers, scope queries, ids
// in paths and a client without session.

#include "comm/idm/client/comm_idm_client.h"

#include <gtest/gtest.h>

#include "idm_fixture.h"
#include "rest_session.h"

namespace comm::idm::client {
namespace {

using ClientTest = test::IdmTest;

std::vector<std::string> paths(platform::idm::IdentityManager& idm) {
  std::vector<std::string> out;
  for (const auto& request : idm.directoryRequests()) out.push_back(request.method + " " + request.target);
  return out;
}

TEST_F(ClientTest, PasswordCheckAcceptsOnly204) {
  m_idm->addUser("operator", {"secret", {}});
  CommIdmClient client;
  EXPECT_EQ(client.checkPassword("operator", "secret"), IDM_OK);
  EXPECT_EQ(client.checkPassword("operator", "wrong"), IDM_ERROR);
  EXPECT_EQ(client.checkPassword("", ""), IDM_ERROR);
  // The credentials stay right in this loop, so the forced status alone decides. 200 and 201 count
  // as success in HTTP, yet the client must refuse them: a password is confirmed by 204 and by
  // nothing else.
  for (const int status : {200, 201, 401, 403, 500}) {
    m_idm->setRouteAnswer("POST /identity-manager/api/v2/auth/token", status);
    EXPECT_EQ(client.checkPassword("operator", "secret"), IDM_ERROR) << status;
  }
  m_idm->setRouteAnswer("POST /identity-manager/api/v2/auth/token", 0);
  EXPECT_EQ(client.checkPassword("operator", "secret"), IDM_OK);
  // The dry run mints no token: the v1.0 login saw nothing.
  EXPECT_EQ(m_idm->logins(), 0u);
}

TEST_F(ClientTest, NamesWithQuotesAndNonAsciiGoOutUnchanged) {
  const std::string name = "J\xc3\xbcrgen \"the\" Operator";
  m_idm->addUser(name, {"p\xc3\xa4ss", {}});
  CommIdmClient client;
  EXPECT_EQ(client.checkPassword(name, "p\xc3\xa4ss"), IDM_OK);
  const auto requests = m_idm->directoryRequests();
  ASSERT_EQ(requests.size(), 1u);
  // Parsing the recorded body undoes the JSON escapes, so the comparison holds however the quotes
  // were escaped on the wire.
  const json sent = json::parse(requests[0].body);
  EXPECT_EQ(sent["name"], name);
}

TEST_F(ClientTest, CFunctionRefusesNullArgumentsWithoutSending) {
  m_idm->addUser("operator", {"secret", {}});
  CommIdmClient client;
  testing::internal::CaptureStdout();
  EXPECT_EQ(::checkPassword(nullptr, "operator", "secret"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Invalid handle (nullptr).\n");
  ICommIdmClientCm* handle = &client;
  EXPECT_EQ(::checkPassword(handle, nullptr, "secret"), -1);
  EXPECT_EQ(::checkPassword(handle, "operator", nullptr), -1);
  // Password checks are recorded among the directory requests, so an empty list proves that the
  // null arguments were refused before anything was sent.
  EXPECT_TRUE(m_idm->directoryRequests().empty());
  EXPECT_EQ(::checkPassword(handle, "operator", "secret"), 0);
  EXPECT_EQ(::checkPassword(handle, "operator", "other"), -1);
}

TEST_F(ClientTest, DatabaseReadInFiveRequestsWithFirstMetNumbering) {
  fillDirectory();
  CommIdmClient client;
  IdmDataBase db;
  ASSERT_EQ(client.getIdmDataBase(db), IDM_OK);
  // One request for the users, one membership request per user, one for the groups and one members
  // request per group: 1 + 2 + 1 + 1 = 5. The order is part of the check, because the numbers
  // below follow from it.
  const std::vector<std::string> expected{"GET /identity-manager/api/v1/users",
                                          "GET /identity-manager/api/v1/users/u-a/membership",
                                          "GET /identity-manager/api/v1/users/u-b/membership",
                                          "GET /identity-manager/api/v1/groups",
                                          "GET /identity-manager/api/v1/groups/g-1/members"};
  EXPECT_EQ(paths(*m_idm), expected);
  ASSERT_EQ(db.users.size(), 2u);
  ASSERT_EQ(db.groups.size(), 1u);
  EXPECT_EQ(db.users[0].name, "alice");
  // The numbers run over users and groups together. u-a is met first and gets 1, her membership
  // brings g-1 with 2, and u-b gets 3 although the users' answer had already named him: a user is
  // numbered only after the memberships of the one before.
  EXPECT_EQ(db.users[0].id, 1u);
  ASSERT_EQ(db.users[0].members.size(), 1u);
  EXPECT_EQ(db.users[0].members[0].name, "ops");
  EXPECT_EQ(db.users[0].members[0].id, 2u);
  EXPECT_EQ(db.users[1].name, "bob");
  EXPECT_EQ(db.users[1].id, 3u);
  EXPECT_EQ(db.users[1].members[0].id, 2u);
  EXPECT_EQ(db.groups[0].name, "ops");
  EXPECT_EQ(db.groups[0].id, 2u);
  ASSERT_EQ(db.groups[0].members.size(), 2u);
  EXPECT_EQ(db.groups[0].members[0].id, 1u);
  EXPECT_EQ(db.groups[0].members[1].id, 3u);

  // A second read keeps the numbers; a new user gets the next one.
  m_idm->addDirectoryUser("u-c", "carol");
  // A fresh database is filled here, so numbers that stay the same must come from the client and
  // not from what the caller passes in.
  IdmDataBase again;
  ASSERT_EQ(client.getIdmDataBase(again), IDM_OK);
  ASSERT_EQ(again.users.size(), 3u);
  EXPECT_EQ(again.users[0].id, 1u);
  EXPECT_EQ(again.users[1].id, 3u);
  EXPECT_EQ(again.users[2].id, 4u);
  EXPECT_EQ(again.groups[0].id, 2u);
}

struct Malformed {
  const char* route;
  int status;
  const char* body;
};

// The parameter comes in through WithParamInterface because IdmTest already derives from
// ::testing::Test; TestWithParam would bring in a second Test base.
class MalformedAnswer : public test::IdmTest, public ::testing::WithParamInterface<Malformed> {};

TEST_P(MalformedAnswer, FailsWithEmptyDatabase) {
  fillDirectory();
  const Malformed& c = GetParam();
  m_idm->setRouteAnswer(c.route, c.status, c.body);
  CommIdmClient client;
  IdmDataBase db;
  // These entries stand for an earlier result. A read that fails must remove them, or a caller
  // could go on with old users and groups.
  db.users.push_back({"stale", 9, {}});
  db.groups.push_back({"stale", 8, {}});
  EXPECT_EQ(client.getIdmDataBase(db), IDM_ERROR);
  EXPECT_TRUE(db.users.empty());
  EXPECT_TRUE(db.groups.empty());
}

// The first nine rows give the user list status 200 with a body that must be refused: an object in
// place of the array, a missing or non-string id or name, an element that is no object, and text
// that is no strict JSON. The 204 row has a valid body, so there the status alone fails the read.
// The rows after the 401 fail later, when the users have already come in, and show that a partly
// read database is not handed out either.
INSTANTIATE_TEST_SUITE_P(
    Answers, MalformedAnswer,
    ::testing::Values(Malformed{"GET /identity-manager/api/v1/users", 200, R"({"name":"alice","id":"u-a"})"},
                      Malformed{"GET /identity-manager/api/v1/users", 200, R"([{"name":"alice"}])"},
                      Malformed{"GET /identity-manager/api/v1/users", 200, R"([{"name":"alice","id":5}])"},
                      Malformed{"GET /identity-manager/api/v1/users", 200, R"([{"id":"u-a"}])"},
                      Malformed{"GET /identity-manager/api/v1/users", 200, R"([{"name":1,"id":"u-a"}])"},
                      Malformed{"GET /identity-manager/api/v1/users", 200, R"(["alice"])"},
                      Malformed{"GET /identity-manager/api/v1/users", 200, R"([{"name":"alice","id":"u-a"})"},
                      Malformed{"GET /identity-manager/api/v1/users", 200, "not json"},
                      Malformed{"GET /identity-manager/api/v1/users", 200, R"([{"name":"a","id":"u"}] // x)"},
                      Malformed{"GET /identity-manager/api/v1/users", 204, "[]"},
                      Malformed{"GET /identity-manager/api/v1/users", 401, ""},
                      Malformed{"GET /identity-manager/api/v1/users/u-b/membership", 200, R"({"id":"g-1"})"},
                      Malformed{"GET /identity-manager/api/v1/users/u-b/membership", 500, ""},
                      Malformed{"GET /identity-manager/api/v1/groups", 403, ""},
                      Malformed{"GET /identity-manager/api/v1/groups/g-1/members", 200, R"([{"name":"bob","id":null}])"}));

TEST_F(ClientTest, ScopeQueriesAppendToTheList) {
  fillDirectory();
  m_idm->setScopeUsers("plc.all.rwx", {"u-b"});
  m_idm->setScopeGroups("plc.all.rwx", {"g-1"});
  m_idm->setScopeUsers("kelvane-device.all.rwx", {"u-a", "u-b"});
  CommIdmClient client;
  std::vector<IdmUser> users{{"first", 100, {}}, {"second", 101, {}}};
  ASSERT_EQ(client.getScopePlcAdminUsers(users), IDM_OK);
  ASSERT_EQ(users.size(), 3u);
  EXPECT_EQ(users[0].name, "first");
  EXPECT_EQ(users[1].name, "second");
  EXPECT_EQ(users[2].name, "bob");
  // The client is new, so u-b is the first id it meets and gets 1; the 100 and 101 already in the
  // list do not count. g-1 then gets 2, and in the device scope u-a is new and gets 3 while u-b
  // keeps 1.
  EXPECT_EQ(users[2].id, 1u);
  // Bob belongs to "ops", but a scope query does not fill in memberships.
  EXPECT_TRUE(users[2].members.empty());
  std::vector<IdmGroup> groups;
  ASSERT_EQ(client.getScopePlcAdminGroups(groups), IDM_OK);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].id, 2u);
  std::vector<IdmUser> admins;
  ASSERT_EQ(client.getScopeDevAdminUsers(admins), IDM_OK);
  ASSERT_EQ(admins.size(), 2u);
  EXPECT_EQ(admins[0].id, 3u);
  EXPECT_EQ(admins[1].id, 1u);

  // A failed query leaves the list as it was.
  m_idm->setRouteAnswer("GET /identity-manager/api/v1/scopes/plc.all.rwx/users", 200, R"([{"name":"x"}])");
  // The entry has a name but no id. Where a failed database read empties what it was given, a
  // failed scope query adds nothing and removes nothing.
  EXPECT_EQ(client.getScopePlcAdminUsers(users), IDM_ERROR);
  EXPECT_EQ(users.size(), 3u);
  m_idm->setRouteAnswer("GET /identity-manager/api/v1/scopes/plc.all.rwx/groups", 500);
  EXPECT_EQ(client.getScopePlcAdminGroups(groups), IDM_ERROR);
  EXPECT_EQ(groups.size(), 1u);
}

TEST_F(ClientTest, IdsAreOnePathSegment) {
  m_idm->addDirectoryUser("a/../b?x#%", "odd");
  m_idm->addDirectoryUser("..", "dots");
  m_idm->addDirectoryUser("7d1c-4e_9.x~", "plain");
  // Characters a segment holds go in as the identity manager gave them.
  m_idm->addDirectoryUser("u:1@x+y=z;(a)!$&'*,", "delims");
  m_idm->addDirectoryUser("sp ace\xC3\xA4", "spaced");
  CommIdmClient client;
  IdmDataBase db;
  ASSERT_EQ(client.getIdmDataBase(db), IDM_OK);
  const auto sent = paths(*m_idm);
  ASSERT_GE(sent.size(), 6u);
  // A raw '/', '?', '#' or '%' in an id would split the path, end it or start an escape, so each
  // is sent as its percent code. The dots stay, since between encoded slashes they are no segment
  // of their own.
  EXPECT_EQ(sent[1], "GET /identity-manager/api/v1/users/a%2F..%2Fb%3Fx%23%25/membership");
  // A segment that is just ".." means one level up in a path, so this id goes out with its dots
  // encoded although a dot needs no encoding elsewhere.
  EXPECT_EQ(sent[2], "GET /identity-manager/api/v1/users/%2E%2E/membership");
  EXPECT_EQ(sent[3], "GET /identity-manager/api/v1/users/7d1c-4e_9.x~/membership");
  EXPECT_EQ(sent[4], "GET /identity-manager/api/v1/users/u:1@x+y=z;(a)!$&'*,/membership");
  EXPECT_EQ(sent[5], "GET /identity-manager/api/v1/users/sp%20ace%C3%A4/membership");
  EXPECT_EQ(db.users.size(), 5u);
}

TEST_F(ClientTest, RenewedServiceTokenIsPickedUpAfter401) {
  fillDirectory();
  writeToken("expired");
  CommIdmClient client;
  IdmDataBase db;
  EXPECT_EQ(client.getIdmDataBase(db), IDM_ERROR);
  writeToken(kServiceToken);
  EXPECT_EQ(client.getIdmDataBase(db), IDM_OK);
  EXPECT_EQ(db.users.size(), 2u);
}

TEST_F(ClientTest, WithoutSessionEverythingFailsAtOnce) {
  // This replaces the address set by the fixture. The scheme is not supported, so the client is
  // built without a session, and its methods can still be called.
  setenv("COMM_IDM_CLIENT_ADDRESS", "ftp://127.0.0.1", 1);
  testing::internal::CaptureStdout();
  CommIdmClient client;
  EXPECT_NE(testing::internal::GetCapturedStdout().find("\ncomm::idm::client: Create REST session failed\n"),
            std::string::npos);
  IdmDataBase db;
  std::vector<IdmUser> users;
  std::vector<IdmGroup> groups;
  EXPECT_EQ(client.checkPassword("a", "b"), IDM_ERROR);
  EXPECT_EQ(client.getIdmDataBase(db), IDM_ERROR);
  EXPECT_EQ(client.getScopePlcAdminUsers(users), IDM_ERROR);
  EXPECT_EQ(client.getScopePlcAdminGroups(groups), IDM_ERROR);
  EXPECT_EQ(client.getScopeDevAdminUsers(users), IDM_ERROR);
  testing::internal::CaptureStdout();
  EXPECT_EQ(client.mountNetworkShareNfs({"u", "p", "nas", "/x", 2049, false}), IDM_ERROR);
  EXPECT_EQ(client.mountNetworkShareSmb({"u", "p", "nas", "x", "d", "su", "sp", false}), IDM_ERROR);
  // A mount normally prints its token request, so silence shows that it stopped before the login.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(m_idm->directoryRequests().empty());
  EXPECT_EQ(m_idm->logins(), 0u);
}

// Without the test programs' address the client reaches the device's
// identity manager at its fixed address; where none listens there, every
// question fails, none is answered as if it had been.
TEST(ClientAddress, FixedAddressWhereNoIdentityManagerListens) {
  unsetenv("COMM_IDM_CLIENT_ADDRESS");
  testing::internal::CaptureStdout();
  CommIdmClient client;
  const std::string lines = testing::internal::GetCapturedStdout();
  // Creating a session does not need a server that answers; the failure appears only with the
  // first request.
  EXPECT_NE(lines.find("create rest session 'https://127.0.0.1'"), std::string::npos) << lines;
  EXPECT_NE(lines.find("\ncomm::idm::client: Create REST session succeeded\n"), std::string::npos) << lines;
  IdmDataBase db;
  std::vector<IdmUser> users;
  EXPECT_EQ(client.checkPassword("a", "b"), IDM_ERROR);
  EXPECT_EQ(client.getIdmDataBase(db), IDM_ERROR);
  EXPECT_TRUE(db.users.empty());
  EXPECT_EQ(client.getScopeDevAdminUsers(users), IDM_ERROR);
  EXPECT_TRUE(users.empty());
}

TEST(ClientConvert, IdsNumberedInOrderOfFirstMeeting) {
  setenv("COMM_IDM_CLIENT_ADDRESS", "ftp://nowhere", 1);
  CommIdmClient client;
  // The variable belongs to the whole process and no fixture clears it here; left set, it would
  // reach later tests.
  unsetenv("COMM_IDM_CLIENT_ADDRESS");
  uint32_t number = 0;
  // The return value is 0 for success and the number comes back through the argument. "x" gets 1,
  // "y" gets 2, and "x" asked again gets 1 without using up a number.
  EXPECT_EQ(client.convertId("x", number), 0);
  EXPECT_EQ(number, 1u);
  EXPECT_EQ(client.convertId("y", number), 0);
  EXPECT_EQ(number, 2u);
  EXPECT_EQ(client.convertId("x", number), 0);
  EXPECT_EQ(number, 1u);
  std::vector<CommIdmClient::IdmMemberRaw> members;
  EXPECT_EQ(client.convertJsonToMembers(R"([{"name":"a","id":"1","extra":[1,2]},{"name":"b","id":"2"}])", members), 0);
  EXPECT_EQ(members.size(), 2u);
  EXPECT_EQ(client.convertJsonToMembers("[]", members), 0);
  // Strict parsing: no comments.
  EXPECT_EQ(client.convertJsonToMembers("/* c */ []", members), -1);
}

}  // namespace
}  // namespace comm::idm::client
