// Symbol access on a downloaded application and user management through a
// registered user database.
#include <cstring>

#include "plc/runtime/plc_varacc.h"
#include "test_support.h"
#include "toy_components.h"

namespace plcrt::testing {
namespace {

// A user database as a component registers it: two users, one group.
RTS_RESULT authenticate(RTS_HANDLE, const char* user, PlcUserCredentials* c, RTS_UI32* word) {
  // The type and the password pointer are checked before strcmp reads the password, so a malformed
  // credential gets ERR_PARAMETER, distinct from the ERR_FAILED of a wrong password.
  if (c == nullptr || c->ulType != 1 || c->pszPassword == nullptr) return ERR_PARAMETER;
  bool ok = (std::strcmp(user, "admin") == 0 && std::strcmp(c->pszPassword, "secret") == 0) ||
            (std::strcmp(user, "guest") == 0 && std::strcmp(c->pszPassword, "guest") == 0);
  if (!ok) return ERR_FAILED;
  *word = 0;
  return ERR_OK;
}
// The handle is the bare number 7 and is never dereferenced here. groupName recognises the same
// number, so the two must change together.
RTS_HANDLE getGroup(RTS_HANDLE, const char* name, RTS_RESULT* r) {
  *r = std::strcmp(name, "Operators") == 0 ? ERR_OK : ERR_NO_OBJECT;
  return *r == ERR_OK ? reinterpret_cast<RTS_HANDLE>(7) : RTS_INVALID_HANDLE;
}
char* groupName(RTS_HANDLE, RTS_HANDLE h, RTS_RESULT* r) {
  // Static storage keeps the returned pointer valid after the call, and an array, unlike a
  // literal, can be returned as a plain char*.
  static char name[] = "Operators";
  *r = h == reinterpret_cast<RTS_HANDLE>(7) ? ERR_OK : ERR_NO_OBJECT;
  return *r == ERR_OK ? name : nullptr;
}
// Both tables are registered and unregistered by address, so they live at namespace scope and
// outlast each test.
PlcUserDbItf g_userDb{nullptr, authenticate, nullptr, nullptr};
PlcUserGroupsDbItf g_groupDb{nullptr, getGroup, nullptr, nullptr, groupName, nullptr, nullptr, nullptr, nullptr};

// Each test starts with the toy application downloaded in step mode and both databases registered.
// The tests share one info record and one interface handle, which node() overwrites on each call.
class VarAccTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // A failing ASSERT leaves SetUp at once and the test body is then skipped, so no test runs on
    // a half-prepared runtime. TearDown still runs.
    ASSERT_EQ(PlcRegisterStaticComponent("toy_static", toy_static__Entry), ERR_OK);
    Sim::setMode(Mode::Step);
    ASSERT_EQ(Sim::start(writeConfig("")), ERR_OK);
    std::string why;
    ASSERT_EQ(Sim::download(fixture("toy_app.app"), &why), ERR_OK) << why;
    ASSERT_EQ(UserMgrRegisterUserDB(&g_userDb, 1), ERR_OK);
    ASSERT_EQ(UserMgrRegisterUserGroupsDB(&g_groupDb), ERR_OK);
  }
  void TearDown() override {
    // The results are ignored because a database may already be gone: the last test unregisters
    // g_userDb itself, and SetUp may have stopped before registering either.
    UserMgrUnregisterUserDB(&g_userDb);
    UserMgrUnregisterUserGroupsDB(&g_groupDb);
    RuntimeTest::TearDown();
  }
  // Resolves a path for a user; the variable information stays initialised.
  RTS_HANDLE node(const char* path, RTS_UINTPTR user = 0) {
    // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
    // function that returns a handle. A failed lookup is recorded, and the caller still gets the
    // handle.
    EXPECT_EQ(IecVarAccInitVarInfo2(&info, PLC_VARINFO_SIZE, user), ERR_OK);
    // Starting from an error code means a lookup that left the result unwritten would fail the
    // check below.
    RTS_RESULT r = ERR_FAILED;
    RTS_HANDLE n = IecVarAccGetNode3(path, &itf, &info, &r);
    EXPECT_EQ(r, ERR_OK) << path;
    return n;
  }
  // Holds the user and state of the latest node() call. When a test resolves a second path, the
  // record no longer belongs to the first one.
  PlcVarInfo info{};
  RTS_HANDLE itf = RTS_INVALID_HANDLE;
};

TEST_F(VarAccTest, SymbolInterfacesNodesAndChildrenFollowTheFixture) {
  RTS_RESULT r;
  RTS_HANDLE first = IecVarAccGetFirstInterface(&r);
  // The buffer is one byte longer than the length passed and starts zeroed, so the text stays
  // terminated even if all 128 bytes are filled.
  char name[129] = {};
  ASSERT_EQ(IecVarAccGetApplicationName(first, name, 128), ERR_OK);
  EXPECT_STREQ(name, "ToyApp");
  // Only one application is loaded, so the interface walk ends after its first entry.
  EXPECT_EQ(IecVarAccGetNextInterface(first, &r), RTS_INVALID_HANDLE);
  RTS_HANDLE gvl = node("ToyApp.GVL");
  EXPECT_EQ(itf, first);
  EXPECT_EQ(IecVarAccGetNodeType(itf, gvl, &r), PLC_NODE_TYPE_FOLDER);
  std::vector<std::string> children;
  // GetNodeName in the body writes r too, but the browse step runs after it. After the loop, r is
  // therefore the answer of the browse call that found no further sibling.
  for (RTS_HANDLE c = IecVarAccBrowseDown3(itf, gvl, &info, 0, &r); c != RTS_INVALID_HANDLE;
       c = IecVarAccBrowseGetNext3(itf, c, &info, 0, &r))
    children.push_back(IecVarAccGetNodeName(itf, c, &r));
  EXPECT_EQ(r, ERR_FAILED);  // the end of the walk
  EXPECT_EQ(children, (std::vector<std::string>{"cyclicCount", "eventCount", "add", "mode", "text", "kept", "adder"}));
  RTS_HANDLE leaf = node("ToyApp.GVL.cyclicCount");
  // A node without children answers like the end of a walk, ERR_FAILED, whereas an unknown path
  // answers ERR_NO_OBJECT.
  EXPECT_EQ(IecVarAccBrowseDown3(itf, leaf, &info, 0, &r), RTS_INVALID_HANDLE);
  EXPECT_EQ(r, ERR_FAILED);
  EXPECT_EQ(IecVarAccGetNode3("ToyApp.GVL.none", &itf, &info, &r), RTS_INVALID_HANDLE);
  EXPECT_EQ(r, ERR_NO_OBJECT);
  EXPECT_EQ(IecVarAccExitVarInfo(&info), ERR_OK);
  // The first exit ends the record, so a second one is refused instead of being accepted silently.
  EXPECT_EQ(IecVarAccExitVarInfo(&info), ERR_PARAMETER);
}

TEST_F(VarAccTest, StructureTypeDescribesItsMembersWithOffsetsAndFlags) {
  RTS_RESULT r;
  RTS_HANDLE add = node("ToyApp.GVL.add");
  RTS_HANDLE type = IecVarAccGetTypeNode3(itf, add, &info, &r);
  ASSERT_EQ(r, ERR_OK);
  PlcTypeDesc desc{};
  // The description is read in two passes. With phMembers still null this call delivers the member
  // count; the second call fills the array the test supplies.
  ASSERT_EQ(IecVarAccGetTypeDesc(itf, type, &desc), ERR_OK);
  EXPECT_EQ(desc.typeClass, 28);
  EXPECT_EQ(desc.size, 16u);
  EXPECT_EQ(desc.pouClass, 512u);
  EXPECT_STREQ(IecVarAccGetTypeName(itf, type, &r), "ST_ADD");
  // This has to be an ASSERT, since the second pass writes into an array of exactly four handles.
  ASSERT_EQ(desc.u.userdef.numMembers, 4u);
  RTS_HANDLE members[4] = {};
  desc.u.userdef.phMembers = members;
  ASSERT_EQ(IecVarAccGetTypeDesc(itf, type, &desc), ERR_OK);
  struct Expected {
    const char* name;
    RTS_SIZE offset;
    RTS_UI32 flags;
  };
  // Four members of 4 bytes at 0, 4, 8 and 12 fill the 16 bytes reported as the structure's size.
  // The offsets count from the start of the structure, not of the memory area.
  const Expected expected[] = {{"a", 0, 2}, {"b", 4, 2}, {"sum", 8, 4}, {"calls", 12, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(IecVarAccGetNodeName(itf, members[i], &r), expected[i].name);
    EXPECT_EQ(IecVarAccGetClientOffset(itf, members[i], &r), expected[i].offset);
    EXPECT_EQ(IecVarAccGetNodeFlags(itf, members[i], &r), expected[i].flags);
    EXPECT_EQ(IecVarAccGetSize(itf, members[i], &r), 4u);
    RTS_HANDLE mt = IecVarAccGetTypeNode(itf, members[i], &r);
    EXPECT_STREQ(IecVarAccGetTypeName(itf, mt, &r), "DINT");
  }
  EXPECT_EQ(IecVarAccGetNumOfTypes(itf, &r), 5u);
  // Type indexes start at 0, so 4 is the last of the five types counted above.
  RTS_HANDLE derived = IecVarAccGetTypeNodeByIndex(itf, 4, &r);
  EXPECT_EQ(IecVarAccIsDerivedType(itf, derived, &r), 1);
  EXPECT_STREQ(IecVarAccGetTypeName(itf, IecVarAccGetDerivedBaseType(itf, derived, &r), &r), "ST_BASE");
  EXPECT_STREQ(IecVarAccGetTypeAttributeByIndex(itf, derived, 0, &r), "pack_mode:=4");
  IecVarAccExitVarInfo(&info);
}

TEST_F(VarAccTest, EnumerationsArraysAndCommentsAreDescribed) {
  RTS_RESULT r;
  RTS_HANDLE mode = node("ToyApp.GVL.mode");
  RTS_HANDLE type = IecVarAccGetTypeNode(itf, mode, &r);
  // The two queries answer differently for the same type: this one gives the enumeration's own
  // class, 25, while the type description below gives the class of its base.
  EXPECT_EQ(IecVarAccGetTypeClassFromType(itf, type, 4, &r), 25);
  PlcTypeDesc desc{};
  ASSERT_EQ(IecVarAccGetTypeDesc(itf, type, &desc), ERR_OK);
  EXPECT_EQ(desc.typeClass, 7);  // INT, the enumeration's base
  RTS_I16 count = 0;
  PlcEnumValue* values = IecVarAccGetEnumValues(itf, type, &count, &r);
  // Stops the test before values[1] is read from a shorter list.
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(values[1].pszName, "ON");
  EXPECT_EQ(values[1].value, 1);
  RTS_HANDLE add = node("ToyApp.GVL.add");
  ASSERT_EQ(IecVarAccGetNumOfAttributes(itf, add, &r), 1);
  // The two leading single quotes are part of the attribute's text and are returned unchanged.
  EXPECT_STREQ(IecVarAccGetAttributeByIndex(itf, add, 0, &r), "''NORMAL__COMMENT:=sum of a and b");
  IecVarAccExitVarInfo(&info);
}

TEST_F(VarAccTest, ValuesMoveWholeAndAccessRightsApplyPerUser) {
  RTS_RESULT r;
  RTS_UINTPTR admin = UserMgrLogin("admin", "secret", &r);
  ASSERT_EQ(r, ERR_OK);
  RTS_UINTPTR guest = UserMgrLogin("guest", "guest", &r);
  ASSERT_EQ(r, ERR_OK);
  // A refused login returns session 0 and passes on the ERR_FAILED of authenticate. The loop below
  // uses the same 0 as a caller without a login.
  EXPECT_EQ(UserMgrLogin("admin", "wrong", &r), 0u);
  EXPECT_EQ(r, ERR_FAILED);
  RTS_I32 value = 42;
  struct Case {
    RTS_UINTPTR user;
    RTS_RESULT write;
  };
  // The administrator comes first because its write puts 42 in place. The two rounds after it are
  // refused the write but may still read that 42.
  for (const Case& c : {Case{admin, ERR_OK}, Case{guest, ERR_NO_ACCESS_RIGHTS}, Case{0, ERR_NO_ACCESS_RIGHTS}}) {
    RTS_HANDLE kept = node("ToyApp.GVL.kept", c.user);
    EXPECT_EQ(IecVarAccSetValue3(itf, kept, &info, &value, sizeof value, &r), c.write);
    EXPECT_EQ(r, c.write);
    RTS_I32 read = 0;
    EXPECT_EQ(IecVarAccGetValue3(itf, kept, &info, &read, sizeof read, &r), ERR_OK);
    EXPECT_EQ(read, 42);
    // The rights are a bit mask: 1 goes with the read that succeeds for everybody, and the
    // additional 2 with the write only the administrator may do, so 1 + 2 = 3.
    EXPECT_EQ(IecVarAccGetAccessRights2(itf, kept, &info, 1, &r), c.user == admin ? 3u : 1u);
    IecVarAccExitVarInfo(&info);
  }
  // A member moves inside its structure's image.
  RTS_HANDLE sum = node("ToyApp.GVL.add.b", admin);
  RTS_I32 b = 9;
  EXPECT_EQ(IecVarAccSetValue3(itf, sum, &info, &b, sizeof b, &r), ERR_OK);
  // Reading the whole structure back shows that the write through the member's node landed on
  // field b of the shared image, not in a copy.
  ToyAddRecord whole{};
  ASSERT_EQ(Sim::readVariable("ToyApp.GVL.add", &whole, sizeof whole), ERR_OK);
  EXPECT_EQ(whole.b, 9);
  // A wrong length has two answers: writing 2 bytes to a 4-byte member is a size mismatch, while
  // reading into 2 bytes reports a buffer that is too small.
  EXPECT_EQ(IecVarAccSetValue3(itf, sum, &info, &b, 2, &r), ERR_SIZE_MISMATCH);
  EXPECT_EQ(IecVarAccGetValue3(itf, sum, &info, &b, 2, &r), ERR_BUFFERSIZE);
  IecVarAccExitVarInfo(&info);
  EXPECT_EQ(UserMgrLogout(guest), ERR_OK);
  EXPECT_EQ(UserMgrLogout(guest), ERR_INVALID_HANDLE);
  PlcVarInfo stale;
  // A session that has been logged out can no longer start a variable information record.
  EXPECT_EQ(IecVarAccInitVarInfo2(&stale, PLC_VARINFO_SIZE, guest), ERR_INVALID_HANDLE);
  UserMgrLogout(admin);
}

TEST_F(VarAccTest, MethodSymbolRunsItsExternalOnTheParameterBuffer) {
  RTS_RESULT r;
  RTS_HANDLE adder = node("ToyApp.GVL.adder");
  EXPECT_EQ(IecVarAccGetNodeFlags(itf, adder, &r), 0x10u);
  // The buffer carries inputs and outputs together: a = 20 and b = 22 go in, and the call writes
  // sum = 42 into the same record.
  ToyAddRecord params{20, 22, 0, 0};
  EXPECT_EQ(IecVarAccExecuteCall(itf, adder, &info, &params, sizeof params), ERR_OK);
  EXPECT_EQ(params.sum, 42);
  // Four bytes cannot hold the 16-byte parameter record, so the call is refused for its size.
  EXPECT_EQ(IecVarAccExecuteCall(itf, adder, &info, &params, 4), ERR_BUFFERSIZE);
  RTS_HANDLE plain = node("ToyApp.GVL.add");
  // A plain variable has nothing to run, even though its structure has the layout of the
  // parameters.
  EXPECT_EQ(IecVarAccExecuteCall(itf, plain, &info, &params, sizeof params), ERR_NOT_SUPPORTED);
  IecVarAccExitVarInfo(&info);
}

// Fault fixtures give a symbol raw rights, node flags and an attribute
// without value, exactly as written.
TEST_F(VarAccTest, RawRightsFlagsAndBareAttributesAreReportedAsGiven) {
  std::string why;
  ASSERT_EQ(Sim::downloadText(R"({"name": "Raw", "parent": "", "options": 0,
    "areas": [{"name": "memory", "segment": 16, "size": 64}],
    "symbols": [
      {"path": "GVL.odd", "type": "DINT", "offset": 0, "access": 4, "flags": 3,
       "attributes": {"bare": null, "key": "value"}},
      {"path": "GVL.plain", "type": "DINT", "offset": 4}],
    "tasks": []})",
                              "raw.app", &why),
            ERR_OK)
      << why;
  RTS_RESULT r;
  RTS_HANDLE odd = node("Raw.GVL.odd");
  EXPECT_EQ(IecVarAccGetAccessRights2(itf, odd, &info, 1, &r), 4u);
  EXPECT_EQ(IecVarAccGetNodeFlags(itf, odd, &r), 3u);
  ASSERT_EQ(IecVarAccGetNumOfAttributes(itf, odd, &r), 2);
  // An attribute whose value is null is listed by its name alone; one with a value is joined to it
  // by ":=".
  EXPECT_STREQ(IecVarAccGetAttributeByIndex(itf, odd, 0, &r), "bare");
  EXPECT_STREQ(IecVarAccGetAttributeByIndex(itf, odd, 1, &r), "key:=value");
  // Rights 4 hold no read bit.
  RTS_I32 value = 0;
  EXPECT_EQ(IecVarAccGetValue3(itf, odd, &info, &value, sizeof value, &r), ERR_NO_ACCESS_RIGHTS);
  IecVarAccExitVarInfo(&info);
  RTS_HANDLE plain = node("Raw.GVL.plain");
  // A symbol that names neither access nor flags gets rights 3 and flags 0.
  EXPECT_EQ(IecVarAccGetAccessRights2(itf, plain, &info, 1, &r), 3u);
  EXPECT_EQ(IecVarAccGetNodeFlags(itf, plain, &r), 0u);
  IecVarAccExitVarInfo(&info);
  // Each fragment breaks one rule: a negative number, 4294967296 (one more than 32 bits hold), a
  // number given as text, and an attribute value that is neither text nor null.
  for (const char* bad : {R"("access": -1)", R"("access": 4294967296)", R"("flags": "3")", R"("attributes": {"k": 1})"}) {
    // The fragment is spliced in behind the comma after the offset, so it must be one complete key
    // and value.
    const std::string text = std::string(R"({"name": "Bad", "parent": "", "options": 0,
      "areas": [{"name": "memory", "segment": 16, "size": 64}],
      "symbols": [{"path": "GVL.x", "type": "DINT", "offset": 0, )") + bad + "}], \"tasks\": []}";
    EXPECT_EQ(Sim::downloadText(text, "bad.app", &why), ERR_PARAMETER) << bad;
  }
}

// Array elements by path: one bracket per array level, one index per
// dimension; the element is a node with its own bytes, rights and type.
TEST_F(VarAccTest, ArrayElementsAreNodesOfTheirOwn) {
  std::string why;
  ASSERT_EQ(Sim::downloadText(R"({"name": "Arr", "parent": "", "options": 0,
    "areas": [{"name": "memory", "segment": 16, "size": 256}],
    "types": [
      {"name": "ST_P", "class": "struct", "members": [
        {"name": "x", "type": "INT", "offset": 0, "flags": 1}, {"name": "y", "type": "DINT", "offset": 4, "flags": 1}]},
      {"name": "ROW", "class": "array", "element": "ST_P", "ranges": [[-1, 1]]},
      {"name": "ROWS", "class": "array", "element": "ROW", "ranges": [[1, 2]]},
      {"name": "M", "class": "array", "element": "INT", "ranges": [[0, 2], [-2, -1]]}],
    "symbols": [
      {"path": "GVL.rows", "type": "ROWS", "offset": 0, "access": "rw"},
      {"path": "GVL.m", "type": "M", "offset": 64, "access": "r"}],
    "tasks": []})",
                             "arr.app", &why),
            ERR_OK)
      << why;
  struct Case {
    const char* path;
    // For any result but ERR_OK the remaining fields are not looked at.
    RTS_RESULT result;
    size_t offset;  // in the area
    size_t size;
    // Null leaves the type name unchecked, as for rows[1], whose type is itself an array.
    const char* type;
  };
  // ST_P takes 8 bytes and a ROW of three takes 24. For rows[2][1].y the second row starts at 24,
  // index 1 is the third element (2 * 8 = 16) and y sits at 4, giving 44. In m the last index runs
  // fastest: [2,-1] is element 2 * 2 + 1 = 5 of 2 bytes each, 10 bytes past 64.
  const Case cases[] = {
      {"Arr.GVL.rows[1]", ERR_OK, 0, 24, nullptr},
      {"Arr.GVL.rows[2][-1]", ERR_OK, 24, 8, "ST_P"},
      {"Arr.GVL.rows[2][1].y", ERR_OK, 40 + 4, 4, "DINT"},
      {"Arr.GVL.rows[1][ 0 ].x", ERR_OK, 8, 2, "INT"},
      {"Arr.GVL.m[0,-2]", ERR_OK, 64, 2, "INT"},
      {"Arr.GVL.m[2,-1]", ERR_OK, 64 + 10, 2, "INT"},
      {"Arr.GVL.rows[0]", ERR_NO_OBJECT, 0, 0, nullptr},
      {"Arr.GVL.rows[3]", ERR_NO_OBJECT, 0, 0, nullptr},
      {"Arr.GVL.rows[1][2]", ERR_NO_OBJECT, 0, 0, nullptr},
      {"Arr.GVL.rows[1,1]", ERR_NO_OBJECT, 0, 0, nullptr},
      {"Arr.GVL.rows[1][0][0]", ERR_NO_OBJECT, 0, 0, nullptr},
      {"Arr.GVL.rows[1][0].z", ERR_NO_OBJECT, 0, 0, nullptr},
      {"Arr.GVL.m[1]", ERR_NO_OBJECT, 0, 0, nullptr},
      {"Arr.GVL.m[1,-1", ERR_NO_OBJECT, 0, 0, nullptr},
      {"Arr.GVL.m[1,]", ERR_NO_OBJECT, 0, 0, nullptr},
      {"Arr.GVL.m[x,-1]", ERR_NO_OBJECT, 0, 0, nullptr},
      {"Arr.GVL.m[4294967296,-1]", ERR_NO_OBJECT, 0, 0, nullptr},
      {"Arr.GVL.m[1,-1]x", ERR_NO_OBJECT, 0, 0, nullptr},
      {"Arr.GVL.rows.x[1]", ERR_NO_OBJECT, 0, 0, nullptr},
  };
  // The symbol rows lies at offset 0, so its address is the start of the area and offsets in m can
  // be measured from it too.
  void* area = nullptr;
  size_t areaSize = 0;
  ASSERT_EQ(Sim::variableAddress("Arr.GVL.rows", &area, &areaSize), ERR_OK);
  for (const Case& c : cases) {
    // node() is not used here because it expects success, and most of these paths must fail.
    ASSERT_EQ(IecVarAccInitVarInfo2(&info, PLC_VARINFO_SIZE, 0), ERR_OK);
    RTS_RESULT r = ERR_FAILED;
    RTS_HANDLE n = IecVarAccGetNode3(c.path, &itf, &info, &r);
    EXPECT_EQ(r, c.result) << c.path;
    if (c.result != ERR_OK) {
      EXPECT_EQ(n, RTS_INVALID_HANDLE) << c.path;
      continue;
    }
    EXPECT_EQ(IecVarAccGetSize(itf, n, &r), c.size) << c.path;
    auto* address = static_cast<uint8_t*>(IecVarAccGetAddress3(itf, n, &info, &r));
    EXPECT_EQ(address - static_cast<uint8_t*>(area), static_cast<ptrdiff_t>(c.offset)) << c.path;
    RTS_HANDLE type = IecVarAccGetTypeNode(itf, n, &r);
    if (c.type != nullptr) {
      EXPECT_STREQ(IecVarAccGetTypeName(itf, type, &r), c.type) << c.path;
    }
    // The same path names the same node; a node handle initialises a record.
    PlcVarInfo again{};
    ASSERT_EQ(IecVarAccInitVarInfo2(&again, PLC_VARINFO_SIZE, 0), ERR_OK);
    EXPECT_EQ(IecVarAccGetNode3(c.path, &itf, &again, &r), n) << c.path;
    PlcVarInfo byNode{};
    // The argument that carries a login session elsewhere also accepts a node handle.
    EXPECT_EQ(IecVarAccInitVarInfo2(&byNode, PLC_VARINFO_SIZE, reinterpret_cast<RTS_UINTPTR>(n)), ERR_OK) << c.path;
    IecVarAccExitVarInfo(&again);
    IecVarAccExitVarInfo(&byNode);
  }

  // Values move at the element's own bytes; the array's rights hold.
  RTS_RESULT r;
  RTS_HANDLE y = node("Arr.GVL.rows[2][1].y");
  RTS_I32 value = -77;
  ASSERT_EQ(IecVarAccSetValue3(itf, y, &info, &value, sizeof value, &r), ERR_OK);
  // Two rows of three 8-byte elements make 48 bytes, the whole of rows.
  uint8_t image[48] = {};
  ASSERT_EQ(Sim::readVariable("Arr.GVL.rows", image, sizeof image), ERR_OK);
  RTS_I32 stored = 0;
  // The value is copied out because a byte array need not be aligned for a 32-bit read.
  std::memcpy(&stored, image + 40 + 4, 4);
  EXPECT_EQ(stored, -77);
  EXPECT_EQ(IecVarAccSetValue3(itf, y, &info, &value, 2, &r), ERR_SIZE_MISMATCH);
  IecVarAccExitVarInfo(&info);
  RTS_HANDLE m = node("Arr.GVL.m[1,-1]");
  RTS_I16 small = 5;
  // The symbol m is declared with access "r", and its elements inherit that: writing is refused,
  // reading works.
  EXPECT_EQ(IecVarAccSetValue3(itf, m, &info, &small, sizeof small, &r), ERR_NO_ACCESS_RIGHTS);
  EXPECT_EQ(IecVarAccGetValue3(itf, m, &info, &small, sizeof small, &r), ERR_OK);
  IecVarAccExitVarInfo(&info);

  // Element handles die with their application.
  RTS_HANDLE oldItf = itf;
  ASSERT_EQ(AppDeleteApplications(0), ERR_OK);
  PlcVarInfo stale{};
  // The handle y was valid until the deletion, so this shows that it is looked up anew and not
  // trusted from earlier use.
  EXPECT_EQ(IecVarAccInitVarInfo2(&stale, PLC_VARINFO_SIZE, reinterpret_cast<RTS_UINTPTR>(y)), ERR_INVALID_HANDLE);
  EXPECT_EQ(IecVarAccGetNodeName(oldItf, y, &r), nullptr);
}

TEST_F(VarAccTest, BadHandlesAndRecordsAreRefusedAndHandlesDieWithTheApplication) {
  RTS_RESULT r;
  PlcVarInfo v;
  EXPECT_EQ(IecVarAccInitVarInfo2(&v, 87, 0), ERR_PARAMETER);
  EXPECT_EQ(IecVarAccInitVarInfo2(nullptr, PLC_VARINFO_SIZE, 0), ERR_PARAMETER);
  RTS_HANDLE count = node("ToyApp.GVL.cyclicCount");
  // The address of a local variable is neither null nor RTS_INVALID_HANDLE, so it is refused only
  // if handles are checked against those the runtime issued.
  int foreign = 0;
  RTS_UI32 value;
  EXPECT_EQ(IecVarAccGetValue3(itf, &foreign, &info, &value, 4, &r), ERR_INVALID_HANDLE);
  EXPECT_EQ(IecVarAccGetValue3(&foreign, count, &info, &value, 4, &r), ERR_INVALID_HANDLE);
  EXPECT_EQ(IecVarAccGetValue3(RTS_INVALID_HANDLE, count, &info, &value, 4, &r), ERR_INVALID_HANDLE);
  // A zeroed record that never went through IecVarAccInitVarInfo2 is a parameter error, although
  // both handles are good.
  PlcVarInfo uninitialised{};
  EXPECT_EQ(IecVarAccGetValue3(itf, count, &uninitialised, &value, 4, &r), ERR_PARAMETER);
  EXPECT_EQ(IecVarAccGetTypeDesc(itf, count, nullptr), ERR_INVALID_HANDLE);  // a node is no type
  EXPECT_EQ(IecVarAccGetNode3(nullptr, &itf, &info, &r), RTS_INVALID_HANDLE);
  EXPECT_EQ(r, ERR_PARAMETER);
  RTS_HANDLE oldItf = itf;
  ASSERT_EQ(AppDeleteApplications(0), ERR_OK);
  // The record was initialised before the deletion, so the refusal comes from the dead handles and
  // not from the record.
  EXPECT_EQ(IecVarAccGetValue3(oldItf, count, &info, &value, 4, &r), ERR_INVALID_HANDLE);
  EXPECT_EQ(IecVarAccGetNodeName(oldItf, count, &r), nullptr);
  IecVarAccExitVarInfo(&info);
}

TEST_F(VarAccTest, ObjectRightsAreKeptPerGroupAndStoredToTheRightsFile) {
  RTS_RESULT r;
  RTS_HANDLE group = g_groupDb.pfUserGroupsDBGetGroup(nullptr, "Operators", &r);
  RTS_HANDLE obj = UserMgrObjectOpen("Device.Application", &r);
  ASSERT_EQ(r, ERR_OK);
  RTS_UI32 rights = 0, denied = 0;
  // Rights can be read only after the group has been added to the object; until then the pair is
  // unknown.
  EXPECT_EQ(UserMgrObjectGetGroupRights(obj, group, &rights, &denied), ERR_NO_OBJECT);
  ASSERT_EQ(UserMgrObjectAddGroup(obj, group), ERR_OK);
  EXPECT_EQ(UserMgrObjectSetGroupRights(obj, group, 0xFFFFFFFF), ERR_OK);
  EXPECT_EQ(UserMgrObjectSetGroupDeniedRights(obj, group, 2), ERR_OK);
  ASSERT_EQ(UserMgrRightsStore(), ERR_OK);
  // One line holds object, group, granted and denied rights in decimal. The group is stored by
  // name, not by its handle 7.
  EXPECT_EQ(readFile("usermgr.rights"), "Device.Application;Operators;4294967295;2\n");
  // Changing the value in memory after the store makes the load prove itself: the 2 expected below
  // can only come from the file.
  EXPECT_EQ(UserMgrObjectSetGroupDeniedRights(obj, group, 0), ERR_OK);
  ASSERT_EQ(UserMgrRightsLoad(), ERR_OK);
  EXPECT_EQ(UserMgrObjectGetGroupRights(obj, group, &rights, &denied), ERR_OK);
  EXPECT_EQ(rights, 0xFFFFFFFFu);
  EXPECT_EQ(denied, 2u);
  // groupName knows no handle 99, so the group cannot be added.
  EXPECT_EQ(UserMgrObjectAddGroup(obj, reinterpret_cast<RTS_HANDLE>(99)), ERR_NO_OBJECT);
  // A semicolon separates the fields of the rights file, so a name containing one is refused on
  // opening.
  EXPECT_EQ(UserMgrObjectOpen("bad;name", &r), RTS_INVALID_HANDLE);
  EXPECT_EQ(r, ERR_PARAMETER);
  // Three fields instead of the four that a stored line has make the load fail.
  writeFile("usermgr.rights", "only;three;fields\n");
  EXPECT_EQ(UserMgrRightsLoad(), ERR_FILE_ERROR);
  int foreign;
  EXPECT_EQ(UserMgrObjectAddGroup(&foreign, group), ERR_INVALID_HANDLE);
}

TEST_F(VarAccTest, LoginWithoutRegisteredUserDatabaseAnswersNotInitialised) {
  ASSERT_EQ(UserMgrUnregisterUserDB(&g_userDb), ERR_OK);
  RTS_RESULT r;
  // The credentials are ones authenticate would accept, so the refusal is due to the missing
  // database alone.
  EXPECT_EQ(UserMgrLogin("admin", "secret", &r), 0u);
  EXPECT_EQ(r, ERR_NOTINITIALIZED);
  // A null user name is reported as a parameter error even with no database registered, so the
  // arguments are checked first.
  EXPECT_EQ(UserMgrLogin(nullptr, "x", &r), 0u);
  EXPECT_EQ(r, ERR_PARAMETER);
  EXPECT_EQ(UserMgrUnregisterUserDB(&g_userDb), ERR_INVALID_HANDLE);
}

}  // namespace
}  // namespace plcrt::testing
