// The symbol handler against the stand-in and a real data layer: symbol
// information and descriptions, login, type registration and references,
// the built schemas against flatc's, and the value access round trips.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/genericfb/fb_encoder.h"
#include "comm/datalayer/schema_compare.h"
#include "plc/cmp/datalayer/plc_nodes_fb.h"
#include "plc/cmp/datalayer/plc_symbol_handler.h"
#include "plc/cmp/datalayer/runtime_settings_provider.h"
#include "plc_nodes_imports.h"
#include "test_support.h"
#include "testing/build_path.h"

namespace plc::cmp::datalayer::test {
namespace {

using comm::datalayer::Variant;
using comm::datalayer::VariantType;
using nlohmann::json;
using plcrt::Sim;

// Gives each test the application "Line", downloaded and with its types registered. The
// registration belongs here because the helpers fetch schemas by type address, which answers only
// registered types.
class SymbolsTest : public NodesTest {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    startRuntime();
    startDatalayer();
    ASSERT_EQ(download(fixtureText("line.app")), ERR_OK);
    handler->registerIecTypes("Line");
  }
  // Takes the type name as it stands below the application's type address, for example "ST_A" or
  // "M_MOVE_In". A missing type is reported here by name, which is easier to read than the
  // conversion error that would follow from the empty schema.
  Variant schemaOf(const std::string& type) {
    Variant schema;
    EXPECT_EQ(handler->getRegisteredDatalayerType("types/plc/app/Line/" + type, schema), ERR_OK) << type;
    return schema;
  }
  // Converts JSON to a FlatBuffer of the named type, so tests can state values in readable form.
  // Members left out of the JSON are left to the converter and the schema.
  Variant value(const std::string& type, const json& j) {
    Variant data;
    std::string error;
    EXPECT_EQ(converter.parseJson(j.dump(), schemaOf(type), &data, &error), comm::datalayer::DL_OK) << error;
    return data;
  }
  // The reverse of `value`. An empty text is taken as an empty object, because json::parse would
  // throw on it.
  json jsonOf(const std::string& type, const Variant& data) {
    std::string text;
    EXPECT_EQ(converter.generateJson(data, schemaOf(type), text, -1), comm::datalayer::DL_OK);
    return json::parse(text.empty() ? "{}" : text);
  }
  // Reads a variable's bytes straight from the simulated runtime, past the handler and its codec,
  // so an error made equally in writing and reading cannot hide. The variable must fit into the
  // 512-byte image and `offset` plus the size of T must stay inside it. The memcpy allows offsets
  // that are not aligned for T.
  template <typename T>
  T raw(const std::string& path, size_t offset = 0) {
    uint8_t image[512] = {};
    void* address = nullptr;
    size_t size = 0;
    EXPECT_EQ(Sim::variableAddress(path, &address, &size), ERR_OK);
    EXPECT_EQ(Sim::readVariable(path, image, size), ERR_OK);
    T v{};
    std::memcpy(&v, image + offset, sizeof v);
    return v;
  }
  PlcSymbolHandler* handler = PlcSymbolHandler::instance();
  comm::datalayer::FlatbufferJson converter;
};

TEST_F(SymbolsTest, SymbolInformationOfEveryKind) {
  struct Case {
    const char* path;
    AppSymbolType type;
    const char* typeName;
    uint64_t elementCount;
    uint64_t size;
    uint32_t dimensions;
    AppSymbolType elementType;
  };
  // Sizes follow from count and element: i4 runs from -2 to 1, so four INT of 2 bytes are 8, and
  // arrB is four ST_B of 8 bytes, 32. Enumeration values are printed as unsigned 64-bit numbers,
  // so the -5 of E_NEG reads 18446744073709551611, although the variable itself has 2 bytes. For a
  // structure elementCount is the number of its members.
  const Case cases[] = {
      {"Line.GVL.count", APP_SYMBOL_TYPE_DINT, "DINT", 1, 4, 0, APP_SYMBOL_TYPE_NONE},
      {"Line.GVL.text", APP_SYMBOL_TYPE_STRING, "STRING", 1, 11, 0, APP_SYMBOL_TYPE_NONE},
      {"Line.GVL.wtext", APP_SYMBOL_TYPE_WSTRING, "WSTRING", 1, 10, 0, APP_SYMBOL_TYPE_NONE},
      {"Line.GVL.mode", APP_SYMBOL_TYPE_ENUM, "E_MODE : (OFF:=0,ON:=1)", 1, 4, 0, APP_SYMBOL_TYPE_NONE},
      {"Line.GVL.neg", APP_SYMBOL_TYPE_ENUM, "E_NEG : (NEG:=18446744073709551611,POS:=5)", 1, 2, 0, APP_SYMBOL_TYPE_NONE},
      {"Line.GVL.i4", APP_SYMBOL_TYPE_ARRAY, "ARRAY OF INT", 4, 8, 1, APP_SYMBOL_TYPE_INT},
      {"Line.GVL.cube", APP_SYMBOL_TYPE_ARRAY, "ARRAY OF SINT", 24, 24, 3, APP_SYMBOL_TYPE_SINT},
      {"Line.GVL.arrB", APP_SYMBOL_TYPE_ARRAY, "ARRAY OF ST_B", 4, 32, 1, APP_SYMBOL_TYPE_USERDEF},
      {"Line.GVL.arrE", APP_SYMBOL_TYPE_ARRAY, "ARRAY OF E_MODE : (OFF:=0,ON:=1)", 3, 12, 1, APP_SYMBOL_TYPE_ENUM},
      {"Line.GVL.a", APP_SYMBOL_TYPE_USERDEF, "ST_A", 4, 44, 0, APP_SYMBOL_TYPE_NONE},
      {"Line.GVL.all", APP_SYMBOL_TYPE_USERDEF, "ST_ALL", 26, 134, 0, APP_SYMBOL_TYPE_NONE},
  };
  for (const Case& c : cases) {
    AppSymbolInfo info;
    ASSERT_EQ(handler->getSymbolInformation(c.path, 0, info), ERR_OK) << c.path;
    EXPECT_EQ(info.name, c.path);
    EXPECT_EQ(info.type, c.type) << c.path;
    EXPECT_EQ(info.typeName, c.typeName) << c.path;
    EXPECT_EQ(info.elementCount, c.elementCount) << c.path;
    EXPECT_EQ(info.size, c.size) << c.path;
    EXPECT_EQ(info.dimensionCount, c.dimensions) << c.path;
    EXPECT_EQ(info.elementType, c.elementType) << c.path;
    EXPECT_EQ(info.accessRights, 3u) << c.path;
  }
  AppSymbolInfo info;
  ASSERT_EQ(handler->getSymbolInformation("Line.GVL.i4", 0, info), ERR_OK);
  EXPECT_EQ(info.ranges[0].lower, -2);
  EXPECT_EQ(info.ranges[0].upper, 1);
  ASSERT_EQ(handler->getSymbolInformation("Line.GVL.count", 0, info), ERR_OK);
  EXPECT_EQ(info.comment, "Set-point of the heater");
  ASSERT_EQ(handler->getSymbolInformation("Line.GVL.mode", 0, info), ERR_OK);
  EXPECT_EQ(info.enumBaseType, APP_SYMBOL_TYPE_DINT);
  EXPECT_EQ(info.enumTypeName, "E_MODE");
  ASSERT_EQ(handler->getSymbolInformation("Line.GVL.a", 0, info), ERR_OK);
  // The names appear twice by design: first the members taken from the type, then the child nodes
  // found by browsing. Code that counts children has to expect this for structures.
  EXPECT_EQ(info.children, (std::vector<std::string>{"x", "e", "list", "t", "x", "e", "list", "t"}));
  ASSERT_EQ(handler->getSymbolInformation("Line.Prg.Move", 0, info), ERR_OK);
  EXPECT_EQ(info.accessRights, 7u);
  // A folder has no type; its children are listed.
  ASSERT_EQ(handler->getSymbolInformation("Line.Prg", 0, info), ERR_OK);
  EXPECT_EQ(info.type, APP_SYMBOL_TYPE_NONE);
  EXPECT_EQ(info.children, (std::vector<std::string>{"Move", "Stop"}));
  IecSymbolNodeType nodeType = IEC_SYMBOL_NODE_TYPE_VALUE;
  ASSERT_EQ(handler->getIecSymbolNodeType("Line.GVL", 0, nodeType), ERR_OK);
  EXPECT_EQ(nodeType, IEC_SYMBOL_NODE_TYPE_FOLDER);
  // A description needs a type: a folder's missing type handle fails with its trace.
  attachTrace();
  IecSymbolDesc folder;
  EXPECT_NE(handler->getIecSymbolDesc("Line.GVL", 0, folder, false), ERR_OK);
  EXPECT_TRUE(traced("Failed to get type handle of symbol 'Line.GVL'"));
  // An empty path is a caller's error and an unknown one a missing object; the two codes must stay
  // distinct.
  EXPECT_EQ(handler->getSymbolInformation("", 0, info), ERR_PARAMETER);
  EXPECT_EQ(handler->getSymbolInformation("Line.GVL.nothing", 0, info), ERR_NO_OBJECT);
}

// Member names of a structure with more members than the 64 kept in place,
// alone and as the element of an array, followed by the child nodes.
// The record is reset before the runtime is asked: a path it does not know
// leaves the reset values.
TEST_F(SymbolsTest, ASymbolTheRuntimeDoesNotKnowLeavesTheResetRecord) {
  AppSymbolInfo info;
  // A record may be reused by the caller. The stale child shows whether the reset really happens,
  // since the failing lookup adds nothing that would overwrite it.
  info.children = {"stale"};
  EXPECT_NE(handler->getSymbolInformation("Line.GVL.nothing", 0, info), ERR_OK);
  EXPECT_EQ(info.name, "Line.GVL.nothing");
  EXPECT_EQ(info.type, APP_SYMBOL_TYPE_NONE);
  EXPECT_EQ(info.elementType, APP_SYMBOL_TYPE_NONE);
  EXPECT_EQ(info.elementCount, 1u);
  EXPECT_TRUE(info.children.empty());
}

// One member more than fits in place forces the second way of fetching the list. The members m0 to
// m64 lie 4 bytes apart, so the structure takes 260 bytes, and the offsets 1024 and 1536 keep it
// and the array of two apart.
TEST_F(SymbolsTest, AStructureOfSixtyFiveMembersListsThemAll) {
  json app = json::parse(appJson("Wide", ""));
  json members = json::array();
  std::vector<std::string> names;
  for (int i = 0; i < 65; ++i) {
    names.push_back("m" + std::to_string(i));
    members.push_back({{"name", names.back()}, {"type", "DINT"}, {"offset", 4 * i}, {"flags", 1}});
  }
  app["types"].push_back({{"name", "ST_WIDE"}, {"class", "struct"}, {"members", members}});
  app["types"].push_back({{"name", "ARR_WIDE"}, {"class", "array"}, {"element", "ST_WIDE"}, {"ranges", {{0, 1}}}});
  app["symbols"].push_back({{"path", "GVL.wide"}, {"type", "ST_WIDE"}, {"offset", 1024}, {"access", "rw"}});
  app["symbols"].push_back({{"path", "GVL.wides"}, {"type", "ARR_WIDE"}, {"offset", 1536}, {"access", "rw"}});
  ASSERT_EQ(download(app.dump()), ERR_OK);
  AppSymbolInfo info;
  ASSERT_EQ(handler->getSymbolInformation("Wide.GVL.wide", 0, info), ERR_OK);
  EXPECT_EQ(info.elementCount, 65u);
  EXPECT_EQ(info.typeName, "ST_WIDE");
  std::vector<std::string> twice = names;
  twice.insert(twice.end(), names.begin(), names.end());
  EXPECT_EQ(info.children, twice) << "the members, then the child nodes";
  ASSERT_EQ(handler->getSymbolInformation("Wide.GVL.wides", 0, info), ERR_OK);
  EXPECT_EQ(info.typeName, "ARRAY OF ST_WIDE");
  EXPECT_EQ(info.elementCount, 2u);
  // For the array the first 65 names are compared, the members of the element type; what the child
  // walk appends after them is not fixed here.
  ASSERT_GE(info.children.size(), 65u);
  EXPECT_EQ(std::vector<std::string>(info.children.begin(), info.children.begin() + 65), names);
}

// A child whose name query succeeds without a name: the symbol
// information fails rather than answering a child list cut short as
// complete.
std::atomic<int> g_nameQueries{0};
// The replacement has to be a plain function pointer and cannot capture anything, so the real
// function and the call count live in globals. A test must save the pointer and reset the count
// before it installs the replacement.
decltype(&::IecVarAccGetNodeName) g_realNodeName = nullptr;
char* secondNameMissing(RTS_HANDLE itf, RTS_HANDLE node, RTS_RESULT* result) {
  // fetch_add returns the count before the increment, so 1 means the second call. The first name
  // passes through to the runtime, the second reports ERR_OK with a null pointer, and later ones
  // are real again.
  if (g_nameQueries.fetch_add(1) == 1) {
    if (result != nullptr) *result = ERR_OK;
    return nullptr;
  }
  return g_realNodeName(itf, node, result);
}

// The undisturbed call first proves that the folder has at least two children; with fewer, the
// second name query would never come and the test would show nothing.
TEST_F(SymbolsTest, AChildWithoutANameFailsTheSymbolInformation) {
  attachTrace();
  AppSymbolInfo info;
  ASSERT_EQ(handler->getSymbolInformation("Line.GVL", 0, info), ERR_OK);
  ASSERT_GE(info.children.size(), 2u);
  auto& pointer = imports::pfIecVarAccGetNodeName;
  g_realNodeName = pointer.load();
  g_nameQueries = 0;
  pointer.store(&secondNameMissing);
  const uint32_t r = handler->getSymbolInformation("Line.GVL", 0, info);
  // The real function is put back before the first check, so a failing expectation cannot leave
  // the replacement installed for later tests. The other tests that swap an import keep to the
  // same order.
  pointer.store(g_realNodeName);
  EXPECT_EQ(r, ERR_NO_OBJECT);
  EXPECT_TRUE(traced("Could not get node name ('ERR_NO_OBJECT')"));
}

// A member name query that succeeds without a name fails the symbol
// information with its sub-element trace; nothing is read through the null.
TEST_F(SymbolsTest, AMemberWithoutANameFailsTheSymbolInformation) {
  // On a structure the member names are asked for first, so the null hits member index 1, counted
  // from zero, and "x" stays in the list as the one read before it. No child node follows, because
  // the failure ends the call.
  attachTrace();
  auto& pointer = imports::pfIecVarAccGetNodeName;
  g_realNodeName = pointer.load();
  g_nameQueries = 0;
  pointer.store(&secondNameMissing);
  AppSymbolInfo info;
  const uint32_t r = handler->getSymbolInformation("Line.GVL.a", 0, info);
  pointer.store(g_realNodeName);
  EXPECT_EQ(r, ERR_NO_OBJECT);
  EXPECT_EQ(info.children, (std::vector<std::string>{"x"}));
  EXPECT_TRUE(traced("Could not get name of sub element '1' of symbol 'Line.GVL.a' ('ERR_NO_OBJECT')"));
  // The trace names the operation whose step failed: the type information
  // of a structure, the array interpretation of an array of structures.
  const std::pair<const char*, const char*> operations[] = {{"Line.GVL.a", "getSymbolInformationTypeInformation"},
                                                            {"Line.GVL.arrB", "interpretArraySymbolInformation"}};
  for (const auto& [path, operation] : operations) {
    // The log is emptied and the count reset for each path, so the comparison below sees the
    // traces of one call only.
    record.clear();
    g_nameQueries = 0;
    pointer.store(&secondNameMissing);
    AppSymbolInfo each;
    const uint32_t failed = handler->getSymbolInformation(path, 0, each);
    pointer.store(g_realNodeName);
    EXPECT_EQ(failed, ERR_NO_OBJECT) << path;
    (void)traceTexts();  // flushes
    std::vector<std::string> errors;
    for (const auto& e : record.entries())
      if (platform::logsvc::levelOf(e.mainCode) == 2) errors.push_back(e.functionName + ": " + e.text);
    // Comparing the whole list, not just searching it, also fails when the same error is traced
    // twice on its way up.
    EXPECT_EQ(errors, (std::vector<std::string>{std::string(operation) + ": Could not get name of sub element '1' of symbol '" +
                                                path + "' ('ERR_NO_OBJECT')"}));
  }
}

// The child walk by the handle and result the runtime answers: only its
// invalid handle (all bits set) ends the walk or marks "no children"; a
// null handle is a handle like any other, whose name query then fails.
enum class Handle { Real, Invalid, Null };
// One scripted answer: the handle to return and the result to report with it. Both are set
// independently, so contradictory pairs such as an invalid handle with ERR_OK can be played.
struct Scripted {
  Handle handle;
  RTS_RESULT result;
};
Scripted g_down{Handle::Real, ERR_OK};
Scripted g_next{Handle::Real, ERR_OK};
decltype(&::IecVarAccBrowseDown3) g_realDown = nullptr;
decltype(&::IecVarAccBrowseGetNext3) g_realNext = nullptr;
// The result is written in all cases; `real` is handed on only for Handle::Real. Invalid and Null
// are kept apart because the walk under test has to treat them differently.
RTS_HANDLE scriptedHandle(const Scripted& s, RTS_HANDLE real, RTS_RESULT* result) {
  if (result != nullptr) *result = s.result;
  if (s.handle == Handle::Invalid) return RTS_INVALID_HANDLE;
  if (s.handle == Handle::Null) return nullptr;
  return real;
}
// The real function still runs, so `info` is filled as the walk expects. Its result goes to a
// local, since the caller shall see the scripted one.
RTS_HANDLE scriptedDown(RTS_HANDLE itf, RTS_HANDLE node, PlcVarInfo* info, int flags, RTS_RESULT* result) {
  RTS_RESULT real = ERR_OK;
  return scriptedHandle(g_down, g_realDown(itf, node, info, flags, &real), result);
}
RTS_HANDLE scriptedNext(RTS_HANDLE itf, RTS_HANDLE node, PlcVarInfo* info, int flags, RTS_RESULT* result) {
  RTS_RESULT real = ERR_OK;
  return scriptedHandle(g_next, g_realNext(itf, node, info, flags, &real), result);
}

// The first step and the following steps obey different rules. Going down, an invalid handle means
// "no children" only together with ERR_FAILED; other failures are traced and returned. Going on, a
// failure with a handle that is not the invalid one ends the walk quietly, while the invalid
// handle ends it as success only with ERR_FAILED and otherwise yields an error. Success with an
// unusable handle surfaces at the name query.
TEST_F(SymbolsTest, TheChildWalkFollowsTheHandleAndResultTheRuntimeAnswers) {
  AppSymbolInfo whole;
  ASSERT_EQ(handler->getSymbolInformation("Line.GVL", 0, whole), ERR_OK);
  ASSERT_GE(whole.children.size(), 2u);
  const std::vector<std::string> none;
  const std::vector<std::string> first{whole.children[0]};
  const std::string notFound = "Could not find symbol 'Line.GVL' ";
  const std::string noName = "Could not get node name ('ERR_INVALID_HANDLE')";
  struct Case {
    const char* what;
    Scripted down;
    Scripted next;
    uint32_t expected;
    // A reference to `none` or `first` above, which therefore have to outlive the table.
    const std::vector<std::string>& children;
    std::string trace;  // the one error trace, empty for none
  };
  const Case cases[] = {
      {"no children", {Handle::Invalid, ERR_FAILED}, {Handle::Real, ERR_OK}, ERR_OK, none, ""},
      {"invalid child with success", {Handle::Invalid, ERR_OK}, {Handle::Real, ERR_OK}, ERR_OK, none,
       notFound + "('ERR_OK')"},
      {"invalid child with a failure", {Handle::Invalid, ERR_PARAMETER}, {Handle::Real, ERR_OK}, ERR_PARAMETER, none,
       notFound + "('ERR_PARAMETER')"},
      {"a child with a failure", {Handle::Real, ERR_FAILED}, {Handle::Real, ERR_OK}, ERR_FAILED, none,
       notFound + "('ERR_FAILED')"},
      {"a null child with ERR_FAILED", {Handle::Null, ERR_FAILED}, {Handle::Real, ERR_OK}, ERR_FAILED, none,
       notFound + "('ERR_FAILED')"},
      {"a null child with success", {Handle::Null, ERR_OK}, {Handle::Real, ERR_OK}, ERR_INVALID_HANDLE, none, noName},
      {"end of the walk", {Handle::Real, ERR_OK}, {Handle::Invalid, ERR_FAILED}, ERR_OK, first, ""},
      {"a next child with a failure", {Handle::Real, ERR_OK}, {Handle::Real, ERR_NO_OBJECT}, ERR_OK, first, ""},
      {"a null next child with a failure", {Handle::Real, ERR_OK}, {Handle::Null, ERR_FAILED}, ERR_OK, first, ""},
      {"invalid next child with a failure", {Handle::Real, ERR_OK}, {Handle::Invalid, ERR_NO_OBJECT}, ERR_NO_OBJECT,
       first, ""},
      {"invalid next child with success", {Handle::Real, ERR_OK}, {Handle::Invalid, ERR_OK}, ERR_INVALID_HANDLE, first,
       noName},
      {"a null next child with success", {Handle::Real, ERR_OK}, {Handle::Null, ERR_OK}, ERR_INVALID_HANDLE, first,
       noName},
  };
  auto& down = imports::pfIecVarAccBrowseDown3;
  auto& next = imports::pfIecVarAccBrowseGetNext3;
  g_realDown = down.load();
  g_realNext = next.load();
  attachTrace();
  for (const Case& c : cases) {
    g_down = c.down;
    g_next = c.next;
    record.clear();
    // The replacements are active for this single call. The reference list above was read through
    // the real functions, and the checks below run after these are back.
    down.store(&scriptedDown);
    next.store(&scriptedNext);
    AppSymbolInfo info;
    const uint32_t r = handler->getSymbolInformation("Line.GVL", 0, info);
    down.store(g_realDown);
    next.store(g_realNext);
    EXPECT_EQ(r, c.expected) << c.what;
    EXPECT_EQ(info.children, c.children) << c.what;
    std::vector<std::string> errors;
    (void)traceTexts();  // flushes
    for (const auto& e : record.entries())
      if (platform::logsvc::levelOf(e.mainCode) == 2) errors.push_back(e.text);
    EXPECT_EQ(errors, c.trace.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.trace}) << c.what;
  }
}

// A type handle query that succeeds with the invalid handle: the runtime's
// type description refuses that handle, so the symbol information goes on
// without a type and the description fails as its type description does.
decltype(&::IecVarAccGetTypeNode3) g_realTypeNode = nullptr;
// Claims success but returns the invalid handle and fills nothing in. The callers are thus tested
// on what they do with the handle, not on the result code.
RTS_HANDLE invalidTypeNode(RTS_HANDLE, RTS_HANDLE, PlcVarInfo*, RTS_RESULT* result) {
  if (result != nullptr) *result = ERR_OK;
  return RTS_INVALID_HANDLE;
}

// The two operations part ways here. The symbol information treats the type as optional and still
// delivers the comment, whereas a description without a type is useless and fails. The missing
// "type handle" trace shows that the failure came from the type description step and not from the
// handle query.
TEST_F(SymbolsTest, ATypeHandleAnsweredInvalidWithSuccessIsLeftToTheRuntime) {
  attachTrace();
  auto& pointer = imports::pfIecVarAccGetTypeNode3;
  g_realTypeNode = pointer.load();
  pointer.store(&invalidTypeNode);
  AppSymbolInfo info;
  const uint32_t infoResult = handler->getSymbolInformation("Line.GVL.count", 0, info);
  IecSymbolDesc desc;
  const uint32_t descResult = handler->getIecSymbolDesc("Line.GVL.count", 0, desc, false);
  pointer.store(g_realTypeNode);
  EXPECT_EQ(infoResult, ERR_OK);
  EXPECT_EQ(info.type, APP_SYMBOL_TYPE_NONE);
  EXPECT_EQ(info.typeName, "");
  EXPECT_EQ(info.comment, "Set-point of the heater");
  EXPECT_EQ(descResult, ERR_FAILED);
  EXPECT_FALSE(traced("Failed to get type handle of symbol"));
  EXPECT_TRUE(traced("Failed to get type description (ERR_INVALID_HANDLE)"));
}

// Re-resolving a described symbol for a value access: the schema of its
// type address first, then the path, whose node must be the described one.
TEST_F(SymbolsTest, ADescribedSymbolIsResolvedAgainWithTheSchemaOfItsType) {
  IecSymbolDesc structure;
  ASSERT_EQ(handler->getIecSymbolDesc("Line.GVL.a", 0, structure, true), ERR_OK);
  IecSymbolDesc scalar;
  ASSERT_EQ(handler->getIecSymbolDesc("Line.GVL.count", 0, scalar, true), ERR_OK);
  struct Case {
    const char* path;
    IecSymbolDesc* desc;
    uint32_t expected;
    std::vector<std::string> errors;  // in their order
  };
  // The cases follow the order of the steps. The schema comes first, so the scalar fails there
  // before its path is looked at. With ST_A's description the schema is found, and then
  // "Line.GVL.count" resolves to a different node than the described one and is refused; an
  // unknown path fails at its lookup.
  const Case cases[] = {
      {"Line.GVL.a", &structure, ERR_OK, {}},
      // A basic type has no registered schema: the registry's refusal, then this one's.
      {"Line.GVL.count", &scalar, ERR_FAILED,
       {"Failed to get registered datalayer type '' (", "Failed to get flatbuffer schema of type reference ''"}},
      {"Line.GVL.count", &structure, ERR_PARAMETER, {"Mismatch of handle of symbol 'Line.GVL.count'"}},
      {"Line.GVL.nothing", &structure, ERR_NO_OBJECT, {"Could not get access node of symbol 'Line.GVL.nothing'"}},
  };
  attachTrace();
  for (const Case& c : cases) {
    record.clear();
    RTS_HANDLE itf = nullptr;
    RTS_HANDLE node = nullptr;
    tagVariableInformationStruct3 varInfo{};
    Variant schema;
    EXPECT_EQ(handler->getVarNodeInfosFromSymbolInterface(c.path, 0, itf, node, varInfo, schema, *c.desc), c.expected)
        << c.path;
    (void)traceTexts();  // flushes
    // The errors of the handler's own steps (the settings read on first use write their own).
    std::vector<std::string> errors;
    for (const auto& e : record.entries())
      if (platform::logsvc::levelOf(e.mainCode) == 2 && e.fileName.rfind("plc_symbol_handler", 0) == 0)
        errors.push_back(e.text);
    ASSERT_EQ(errors.size(), c.errors.size()) << c.path;
    // The expected texts are compared as beginnings, since the full message may go on, as the
    // first one does after its opening bracket.
    for (size_t i = 0; i < errors.size(); ++i) EXPECT_EQ(errors[i].rfind(c.errors[i], 0), 0u) << errors[i];
    if (c.expected == ERR_OK) {
      EXPECT_EQ(itf, c.desc->id.itfHandle);
      EXPECT_EQ(node, c.desc->id.nodeHandle);
      EXPECT_EQ(schema.getType(), VariantType::FLATBUFFERS);
      // The caller owns the variable information.
      imports::pfIecVarAccExitVarInfo.load()(&varInfo);
    }
  }
  RTS_HANDLE itf = nullptr;
  RTS_HANDLE node = nullptr;
  tagVariableInformationStruct3 varInfo{};
  Variant schema;
  EXPECT_EQ(handler->getVarNodeInfosFromSymbolInterface("", 0, itf, node, varInfo, schema, structure), ERR_PARAMETER);
  EXPECT_TRUE(traced("Invalid argument. 'symbol' is empty"));
}

// Lists the runtime hands back are read only as far as it filled them: a
// member count grown past the handles it wrote, an enumeration list that is
// missing or has a value without a name.
decltype(&::IecVarAccGetTypeDesc) g_realTypeDesc = nullptr;
// The same runtime call serves to ask for the member count and to fetch the handles. Whether the
// caller supplied a handle array is noted before the call, and only then is the count raised by 3,
// which imitates a type that grew between the two calls.
RTS_RESULT moreMembersThanFilled(RTS_HANDLE itf, RTS_HANDLE type, PlcTypeDesc* desc) {
  const bool memberList = desc != nullptr && desc->u.userdef.phMembers != nullptr;
  const RTS_RESULT r = g_realTypeDesc(itf, type, desc);
  if (r == ERR_OK && memberList) desc->u.userdef.numMembers += 3;
  return r;
}
PlcEnumValue g_enumValues[2] = {{nullptr, 1}, {"B", 2}};
bool g_enumListMissing = false;
// The count is reported as 2 even when no list is returned, so a reader that trusts the count
// alone would go through a null pointer.
PlcEnumValue* scriptedEnumValues(RTS_HANDLE, RTS_HANDLE, RTS_I16* count, RTS_RESULT* result) {
  if (count != nullptr) *count = 2;
  if (result != nullptr) *result = ERR_OK;
  return g_enumListMissing ? nullptr : g_enumValues;
}

// With the inflated count the children must equal those of the undisturbed call: the three extra
// entries were never filled. A nameless enumeration value prints as an empty name, giving
// "(:=1,B:=2)", and a missing list prints as "()".
TEST_F(SymbolsTest, ListsAreReadOnlyAsFarAsTheRuntimeFilledThem) {
  AppSymbolInfo whole;
  ASSERT_EQ(handler->getSymbolInformation("Line.GVL.a", 0, whole), ERR_OK);
  auto& typeDesc = imports::pfIecVarAccGetTypeDesc;
  g_realTypeDesc = typeDesc.load();
  typeDesc.store(&moreMembersThanFilled);
  AppSymbolInfo info;
  const uint32_t r = handler->getSymbolInformation("Line.GVL.a", 0, info);
  typeDesc.store(g_realTypeDesc);
  EXPECT_EQ(r, ERR_OK);
  EXPECT_EQ(info.children, whole.children);

  auto& enumValues = imports::pfIecVarAccGetEnumValues;
  auto* const realEnumValues = enumValues.load();
  const std::pair<bool, const char*> cases[] = {{false, "E_MODE : (:=1,B:=2)"}, {true, "E_MODE : ()"}};
  for (const auto& [missing, text] : cases) {
    g_enumListMissing = missing;
    enumValues.store(&scriptedEnumValues);
    const uint32_t enumResult = handler->getSymbolInformation("Line.GVL.mode", 0, info);
    enumValues.store(realEnumValues);
    EXPECT_EQ(enumResult, ERR_OK) << text;
    EXPECT_EQ(info.typeName, text);
  }
}

// The type name the runtime answers for a structure, an enumeration and
// arrays of both: ERR_NOT_SUPPORTED stands for the type code's generic name
// and the rest of the type information follows; another failure is traced
// and returned; a name missing with success is traced, ends the type
// information with the generic name and the child walk goes on. The
// variable information is released once on every way.
RTS_RESULT g_typeNameResult = ERR_OK;
bool g_typeNameMissing = false;
std::atomic<int> g_exits{0};
decltype(&::IecVarAccGetTypeName) g_realTypeName = nullptr;
decltype(&::IecVarAccExitVarInfo) g_realExit = nullptr;
// The real function is called as well, and its name passed on only when the script asks for
// success with a name. With a failure code the name is withheld too, as a caller may not rely on
// it then.
char* scriptedTypeName(RTS_HANDLE itf, RTS_HANDLE type, RTS_RESULT* result) {
  RTS_RESULT real = ERR_OK;
  char* name = g_realTypeName(itf, type, &real);
  if (result != nullptr) *result = g_typeNameResult;
  return g_typeNameMissing || g_typeNameResult != ERR_OK ? nullptr : name;
}
// Counts and still releases, so the test can check for exactly one release without leaking.
RTS_RESULT countedExit(PlcVarInfo* info) {
  ++g_exits;
  return g_realExit(info);
}

TEST_F(SymbolsTest, TheTypeNameTheRuntimeAnswersDecidesTheTypeText) {
  enum class Answer { NotSupported, Failed, Missing };
  struct Case {
    const char* path;
    Answer answer;
    uint32_t expected;
    const char* typeName;
    bool members;  // the member names come before the child nodes
    const char* trace;
  };
  // Three answers for four kinds of symbol. For GVL.a, "not supported" gives "USERDEF" with all
  // members, a failure gives an error code, and a missing name gives the same "USERDEF" but
  // without the member names. For an enumeration the missing name also drops the value list, so
  // "ENUM" stands alone.
  const Case cases[] = {
      {"Line.GVL.a", Answer::NotSupported, ERR_OK, "USERDEF", true, ""},
      {"Line.GVL.mode", Answer::NotSupported, ERR_OK, "ENUM : (OFF:=0,ON:=1)", false, ""},
      {"Line.GVL.arrE", Answer::NotSupported, ERR_OK, "ARRAY OF ENUM : (OFF:=0,ON:=1)", false, ""},
      {"Line.GVL.arrB", Answer::NotSupported, ERR_OK, "ARRAY OF USERDEF", true, ""},
      {"Line.GVL.a", Answer::Failed, ERR_NO_OBJECT, "", true, "Could not get type name of symbol 'Line.GVL.a' ('ERR_NO_OBJECT')"},
      {"Line.GVL.mode", Answer::Failed, ERR_NO_OBJECT, "", false,
       "Could not get type name of symbol 'Line.GVL.mode' ('ERR_NO_OBJECT')"},
      {"Line.GVL.arrE", Answer::Failed, ERR_NO_OBJECT, "", false,
       "Could not get type name of symbol 'Line.GVL.arrE' ('ERR_NO_OBJECT')"},
      {"Line.GVL.arrB", Answer::Failed, ERR_NO_OBJECT, "", true,
       "Could not get type name of symbol 'Line.GVL.arrB' ('ERR_NO_OBJECT')"},
      {"Line.GVL.a", Answer::Missing, ERR_OK, "USERDEF", false, "Invalid type name of symbol 'Line.GVL.a' ('nullptr')"},
      {"Line.GVL.mode", Answer::Missing, ERR_OK, "ENUM", false, "Invalid type name of symbol 'Line.GVL.mode' ('nullptr')"},
      {"Line.GVL.arrE", Answer::Missing, ERR_OK, "ARRAY OF ENUM", false,
       "Invalid type name of symbol 'Line.GVL.arrE' ('nullptr')"},
      {"Line.GVL.arrB", Answer::Missing, ERR_OK, "ARRAY OF USERDEF", false,
       "Invalid type name of symbol 'Line.GVL.arrB' ('nullptr')"},
  };
  attachTrace();
  auto& typeName = imports::pfIecVarAccGetTypeName;
  auto& exitInfo = imports::pfIecVarAccExitVarInfo;
  g_realTypeName = typeName.load();
  g_realExit = exitInfo.load();
  for (const Case& c : cases) {
    const std::string what = std::string(c.path) + " " + std::to_string(static_cast<int>(c.answer));
    // Taken with the real functions, as the measure for type and children in the scripted call
    // that follows.
    AppSymbolInfo whole;
    ASSERT_EQ(handler->getSymbolInformation(c.path, 0, whole), ERR_OK) << what;
    g_typeNameResult = c.answer == Answer::NotSupported ? ERR_NOT_SUPPORTED
                       : c.answer == Answer::Failed     ? ERR_NO_OBJECT
                                                        : ERR_OK;
    g_typeNameMissing = c.answer == Answer::Missing;
    g_exits = 0;
    record.clear();
    AppSymbolInfo info;
    // The preset shows whether enumTypeName is written: with no name from the runtime the handler
    // has to leave it as the caller had it.
    info.enumTypeName = "kept";
    typeName.store(&scriptedTypeName);
    exitInfo.store(&countedExit);
    const uint32_t r = handler->getSymbolInformation(c.path, 0, info);
    typeName.store(g_realTypeName);
    exitInfo.store(g_realExit);
    EXPECT_EQ(r, c.expected) << what;
    // Zero would be a leak and two a double release; the count has to be one on the failing ways
    // as well.
    EXPECT_EQ(g_exits.load(), 1) << what;
    if (c.expected == ERR_OK) {
      EXPECT_EQ(info.typeName, c.typeName) << what;
      EXPECT_EQ(info.type, whole.type) << what;
      // Without a name the enumeration keeps the name it had.
      EXPECT_EQ(info.enumTypeName, "kept") << what;
      if (c.members) {
        EXPECT_EQ(info.children, whole.children) << what;
      } else if (c.answer == Answer::Missing && !whole.children.empty()) {
        // The member names are left out; the child nodes follow as ever.
        ASSERT_LE(info.children.size(), whole.children.size()) << what;
        // Comparing from the back checks that the result is the tail of the full list: for GVL.a
        // the full list is x, e, list, t twice, and the remaining four are the child nodes. This
        // form of std::equal reads as many elements from the second range as the first one has,
        // which the size assertion above makes valid.
        EXPECT_TRUE(std::equal(info.children.rbegin(), info.children.rend(), whole.children.rbegin())) << what;
      }
    }
    // The trace names the operation: the type information, or the array
    // interpretation for an array.
    const std::string operation = std::string(c.path).rfind("Line.GVL.arr", 0) == 0
                                      ? "interpretArraySymbolInformation: "
                                      : "getSymbolInformationTypeInformation: ";
    std::vector<std::string> errors;
    (void)traceTexts();  // flushes
    for (const auto& e : record.entries())
      if (platform::logsvc::levelOf(e.mainCode) == 2) errors.push_back(e.functionName + ": " + e.text);
    // The list must hold exactly the one expected text, or nothing when the case names no trace.
    EXPECT_EQ(errors, *c.trace == 0 ? std::vector<std::string>{} : std::vector<std::string>{operation + c.trace})
        << what;
  }
}

// A component the runtime gives no name ends the type description: the
// components read before it stay, and nothing is read through the null name.
TEST_F(SymbolsTest, AComponentWithoutANameEndsTheTypeDescription) {
  // The motor is described once undisturbed to get its type id and the true first component name.
  // It needs at least two components, as the replacement withholds the second name.
  attachTrace();
  IecSymbolDesc motor;
  ASSERT_EQ(handler->getIecSymbolDesc("Line.GVL.motor", 0, motor, false), ERR_OK);
  ASSERT_GE(motor.typeDesc.components.size(), 2u);
  auto& pointer = imports::pfIecVarAccGetNodeName;
  g_realNodeName = pointer.load();
  g_nameQueries = 0;
  pointer.store(&secondNameMissing);
  IecTypeDesc type;
  const uint32_t r = handler->getIecTypeDesc(motor.typeDesc.id, type, false);
  pointer.store(g_realNodeName);
  EXPECT_EQ(r, ERR_PARAMETER);
  // The caller gets the part read so far together with the error code, so it has to look at the
  // code before it uses the components.
  ASSERT_EQ(type.components.size(), 1u);
  EXPECT_EQ(type.components[0].name, motor.typeDesc.components[0].name);
  EXPECT_TRUE(traced("Failed to get node name (16), symItfHandle = "));
}

// Methods are listed as components after the variables and are told apart by their category alone.
// Offsets and sizes are filled in only when the last argument asks for details.
TEST_F(SymbolsTest, DescriptionsCarryComponentsCategoriesAndDetails) {
  IecSymbolDesc desc;
  ASSERT_EQ(handler->getIecSymbolDesc("Line.GVL.motor", 0, desc, true), ERR_OK);
  EXPECT_EQ(desc.typeDesc.name, "FB_MOTOR");
  EXPECT_EQ(desc.typeDesc.pouClass, 512u);
  ASSERT_EQ(desc.typeDesc.components.size(), 5u);
  const std::pair<const char*, IecSymbolCategory> expected[] = {
      {"enable", 2}, {"speed", 2}, {"state", 3}, {"Move", 5}, {"Stop", 5}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(desc.typeDesc.components[i].name, expected[i].first);
    EXPECT_EQ(desc.typeDesc.components[i].category, expected[i].second) << i;
  }
  EXPECT_EQ(desc.typeDesc.components[2].offset, 8u);
  EXPECT_EQ(desc.typeDesc.components[2].size, 4u);
  IecSymbolDesc plain;
  ASSERT_EQ(handler->getIecSymbolDesc("Line.GVL.a", 0, plain, false), ERR_OK);
  // The three numbers are added up so that one comparison shows all of them are zero when no
  // details were requested.
  for (const auto& c : plain.typeDesc.components) EXPECT_EQ(c.offset + c.size + c.nativeSize, 0u) << c.name;
  IecSymbolDesc alarm;
  ASSERT_EQ(handler->getIecSymbolDesc("Line.GVL.alarm", 0, alarm, false), ERR_OK);
  EXPECT_TRUE(alarm.typeDesc.components[2].nodeFlagBit16);
  EXPECT_EQ(alarm.typeDesc.components[2].category, 2u);
  IecSymbolDesc arr;
  ASSERT_EQ(handler->getIecSymbolDesc("Line.GVL.arrB", 0, arr, false), ERR_OK);
  EXPECT_EQ(arr.typeDesc.name, "ArrayOfST_B");
  EXPECT_EQ(arr.typeDesc.ranges.size(), 1u);
  bool in = false;
  bool out = false;
  IecSymbolDesc method;
  ASSERT_EQ(handler->getIecSymbolDesc("Line.Prg.Move", 0, method, false), ERR_OK);
  EXPECT_EQ(method.category, IEC_SYMBOL_CATEGORY_METHOD);
  // For a method the parameters decide which of its two type addresses exist; Move has inputs and
  // outputs, so both flags must be raised from their false start.
  PlcSymbolHandler::instance()->checkParameters(method.typeDesc, in, out);
  EXPECT_TRUE(in && out);
}

TEST_F(SymbolsTest, LoginAppliesTheUsersRightsAndNeverTracesThePassword) {
  attachTrace();
  uint64_t admin = 0;
  uint64_t guest = 0;
  ASSERT_EQ(handler->loginSymbolAccess("admin", "secret", admin), ERR_OK);
  ASSERT_EQ(handler->loginSymbolAccess("guest", "guest", guest), ERR_OK);
  // Starts at 99, so the zero afterwards proves that a failed login clears the session instead of
  // leaving an old value usable.
  uint64_t wrong = 99;
  EXPECT_NE(handler->loginSymbolAccess("admin", "Pa55-word!", wrong), ERR_OK);
  EXPECT_EQ(wrong, 0u);
  int32_t v = 5;
  uint64_t size = sizeof v;
  // The same symbol is refused to the guest and open to the administrator, so the session id and
  // not the symbol decides. The variable is set to 0 between writing and reading, otherwise the 5
  // could simply be the value left from the write.
  EXPECT_EQ(handler->getOrSetValueOfSymbol("Line.GVL.secret", guest, &v, size, false), ERR_NO_ACCESS_RIGHTS);
  EXPECT_EQ(handler->getOrSetValueOfSymbol("Line.GVL.secret", admin, &v, size, true), ERR_OK);
  v = 0;
  EXPECT_EQ(handler->getOrSetValueOfSymbol("Line.GVL.secret", admin, &v, size, false), ERR_OK);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(handler->getOrSetValueOfSymbol("Line.GVL.flag", guest, &v, size, true), ERR_NO_ACCESS_RIGHTS);
  EXPECT_EQ(handler->logoutSymbolAccess(guest), ERR_OK);
  EXPECT_TRUE(traced("Could not login user 'admin'"));
  for (const std::string& text : traceTexts()) {
    EXPECT_EQ(text.find("Pa55-word!"), std::string::npos) << text;
    // The first password was accepted and the second refused, so both ways through the login are
    // covered by the search.
    EXPECT_EQ(text.find("secret'"), std::string::npos) << text;
  }
  // Argument checks come in order: only the path is reported.
  EXPECT_EQ(handler->getOrSetValueOfSymbol("", 0, nullptr, size, false), ERR_PARAMETER);
  EXPECT_TRUE(traced("Invalid argument. 'symbol' is empty"));
  EXPECT_FALSE(traced("Invalid argument. 'value' is nullptr"));
}

// The event types of an application the provider holds.
std::vector<std::string> eventTypesOf(PlcSymbolHandler* handler, const std::string& application) {
  std::vector<std::string> out;
  Variant paths;
  if (handler->m_provider.load()->getRegisteredNodePaths(paths) != comm::datalayer::DL_OK) return out;
  // The slash at the end matters: without it the types of "Line2" would count as those of "Line".
  const std::string begin = std::string(DL_TYPE_PREFIX_EVENTS) + application + "/";
  const char* const* table = paths.getStringTable();
  for (size_t i = 0; table != nullptr && i < paths.getCount(); ++i)
    if (std::string(table[i]).rfind(begin, 0) == 0) out.emplace_back(table[i]);
  return out;
}

// An application's symbol interface is found by its whole name only, case
// and all.
TEST_F(SymbolsTest, ASymbolInterfaceIsFoundByTheWholeNameOnly) {
  // The variations differ from "Line" in case, length or a trailing blank, and the empty name must
  // not match either. A comparison by prefix in one direction or the other would accept "Lin" or
  // "Line2".
  const RTS_HANDLE line = handler->getIecSymItfHandleOfApp("Line");
  ASSERT_NE(line, RTS_INVALID_HANDLE);
  std::string name;
  EXPECT_EQ(handler->getAppName(line, name), ERR_OK);
  EXPECT_EQ(name, "Line");
  for (const char* other : {"line", "LINE", "Lin", "Line2", "", "Line "})
    EXPECT_EQ(handler->getIecSymItfHandleOfApp(other), RTS_INVALID_HANDLE) << other;
}

TEST_F(SymbolsTest, TypesAreRegisteredReadableByClientsAndRemovedWithTheirApplication) {
  std::vector<std::string> app;
  ASSERT_EQ(handler->getRegisteredDatalayerTypesOfApp("Line", app), ERR_OK);
  const std::string p = "types/plc/app/Line/";
  // Besides structures, the list holds enumerations, arrays of user types and, for a method, its
  // input and output types.
  for (const char* expected : {"ST_B", "ST_A", "E_MODE", "E_SMALL", "E_NEG", "ST_ALL", "ST_NEST", "ArrayOfST_B",
                               "ArrayOfE_MODE", "M_MOVE_In", "M_MOVE_Out", "EV_ALARM", "M_MOVE"})
    EXPECT_NE(std::find(app.begin(), app.end(), p + expected), app.end()) << expected;
  // ST_AM has a two-dimensional member; arrays of basic types, function
  // blocks that are no events and methods without parameters have none.
  for (const char* absent : {"ST_AM", "FB_MOTOR", "M_STOP_In", "M_STOP_Out", "MyBaseEventType"})
    EXPECT_EQ(std::find(app.begin(), app.end(), p + absent), app.end()) << absent;
  EXPECT_EQ(eventTypesOf(handler, "Line"), std::vector<std::string>{"types/events/plc/Line/EV_ALARM"});

  // The client may still be connecting: a bounded number of tries.
  Variant read;
  comm::datalayer::DlResult result = comm::datalayer::DL_FAILED;
  // Up to a hundred tries with 20 ms between them, so about two seconds of waiting at most besides
  // the reads themselves.
  for (int i = 0; i < 100 && result != comm::datalayer::DL_OK; ++i) {
    result = client->readSync("types/plc/app/Line/ST_A", &read, "");
    if (result != comm::datalayer::DL_OK) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(result, comm::datalayer::DL_OK);
  EXPECT_EQ(read.getType(), VariantType::FLATBUFFERS);

  // A second application of the same types; removing the first keeps it.
  std::string other = fixtureText("line.app");
  // The search includes the quotation marks, so the name stands alone and other texts containing
  // Line are not hit; 6 is the length of the name with both marks. The first match is the one
  // replaced.
  other.replace(other.find("\"Line\""), 6, "\"Line2\"");
  ASSERT_EQ(download(other), ERR_OK);
  handler->registerIecTypes("Line2");
  // Both applications hold types of the same names. Removal has to go by the application's part of
  // the address, or Line2 would lose its types along with Line.
  handler->unregisterIecTypes("Line");
  ASSERT_EQ(handler->getRegisteredDatalayerTypesOfApp("Line", app), ERR_OK);
  EXPECT_TRUE(app.empty());
  EXPECT_TRUE(eventTypesOf(handler, "Line").empty());
  ASSERT_EQ(handler->getRegisteredDatalayerTypesOfApp("Line2", app), ERR_OK);
  EXPECT_FALSE(app.empty());
  // Registering again after the removal works: nothing stale is left.
  handler->registerIecTypes("Line");
  EXPECT_EQ(eventTypesOf(handler, "Line").size(), 1u);
}

TEST_F(SymbolsTest, NoCInterfaceMeansNoRegistration) {
  attachTrace();
  handler->m_datalayerCItf.store(nullptr);
  Variant schema;
  // ERR_PENDING tells the caller that the service is absent for now. It is returned even for ST_A,
  // which was registered in SetUp, as the registry cannot be asked without the interface.
  EXPECT_EQ(handler->registerDatalayerType("types/plc/app/Line/X", schema), ERR_PENDING);
  EXPECT_EQ(handler->getRegisteredDatalayerType("types/plc/app/Line/ST_A", schema), ERR_PENDING);
  EXPECT_TRUE(traced("Datalayer C interface is not available"));
}

TEST_F(SymbolsTest, BuiltSchemasMatchFlatcsSchemaOfTheEquivalentFbs) {
  for (const char* name : {"ST_A", "ST_NEST"}) {
    const Variant built = schemaOf(name);
    const std::string file = std::string(testing_support::buildPath(PLC_NODES_TEST_BFBS)) + "/" + (std::string(name) == "ST_A" ? "st_a" : "st_nest") + ".bfbs";
    const std::string bytes = readFile(file);
    ASSERT_FALSE(bytes.empty()) << file;
    auto ours = comm::datalayer::unpackSchema(built.getData(), built.getSize());
    auto theirs = comm::datalayer::unpackSchema(bytes.data(), bytes.size());
    ASSERT_TRUE(ours && theirs) << name;
    comm::datalayer::SchemaCompare::Options options;
    options.compareNames = true;
    // Compared in both directions, because a member present only in one of the schemas might be
    // noticed in one order and not in the other. Names are included, since clients address the
    // fields by them.
    EXPECT_EQ(comm::datalayer::SchemaCompare::compareSchema(theirs, ours, options), "") << name;
    EXPECT_EQ(comm::datalayer::SchemaCompare::compareSchema(ours, theirs, options), "") << name;
  }
}

// Describing the symbol works, as the runtime knows its layout. The conversion fails as a whole
// and leaves the output variant untouched, so no half-built schema without the two-dimensional
// member can be taken for the type's schema.
TEST_F(SymbolsTest, WorkedExampleWithATwoDimensionalMemberFails) {
  attachTrace();
  IecSymbolDesc desc;
  ASSERT_EQ(handler->getIecSymbolDesc("Line.GVL.am", 0, desc, false), ERR_OK);
  Variant schema;
  EXPECT_EQ(convertIecTypeToFlatbufferSchema(desc.typeDesc.id, IEC_PARAM_SELECTION_ALL, schema), 7u);
  EXPECT_TRUE(traced("Failed to generate struct element for 'ST_AM'"));
  EXPECT_EQ(schema.getType(), VariantType::UNKNOWN);
}

// Converts types directly and does not register them in SetUp, so the tests see the result code
// and the traces of a single conversion.
class SchemaConversionTest : public NodesTest {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    startRuntime();
    startDatalayer();
    attachTrace();
    ASSERT_EQ(download(fixtureText("schemas.app")), ERR_OK);
  }
  // Describes the symbol, converts its type and unpacks the schema for inspection. On failure it
  // checks that the variant stayed empty and leaves `out` as it was, so callers have to assert on
  // the code before they use the schema.
  uint32_t convert(const std::string& path, std::unique_ptr<reflection::SchemaT>& out) {
    IecSymbolDesc desc;
    EXPECT_EQ(handler->getIecSymbolDesc("Schemas." + path, 0, desc, false), ERR_OK) << path;
    Variant schema;
    const uint32_t r = convertIecTypeToFlatbufferSchema(desc.typeDesc.id, IEC_PARAM_SELECTION_ALL, schema);
    if (r == ERR_OK) out = comm::datalayer::unpackSchema(schema.getData(), schema.getSize());
    else EXPECT_EQ(schema.getType(), VariantType::UNKNOWN) << path;
    return r;
  }
  // The pointer refers into the given table and is valid only as long as the schema that owns it.
  static const reflection::FieldT* field(const reflection::ObjectT& table, const std::string& name) {
    for (const auto& f : table.fields)
      if (f->name == name) return f.get();
    return nullptr;
  }
  static std::string attribute(const reflection::FieldT& f, const std::string& key) {
    for (const auto& a : f.attributes)
      if (a->key == key) return a->value;
    return "";
  }
  static size_t tablesNamed(const reflection::SchemaT& schema, const std::string& name) {
    size_t n = 0;
    for (const auto& o : schema.objects) n += o->name == name;
    return n;
  }
  PlcSymbolHandler* handler = PlcSymbolHandler::instance();
};

TEST_F(SchemaConversionTest, TypesOutsideTheMappingFail) {
  struct Case {
    const char* path;
    const char* trace;
  };
  // The conversion of an array type names the array, whose name is empty.
  auto unnamedFailures = [this] {
    size_t n = 0;
    for (const std::string& text : traceTexts()) n += text.find("Failed to generate struct element for ''") != std::string::npos;
    return n;
  };
  // A pointer element is refused before the builder would get a table field
  // without a table; an array of pointers fails as its conversion's step.
  const Case cases[] = {{"GVL.ptr", "Failed to convert symType = 22"},
                        {"GVL.ptrs", "Failed to generate struct element for ''"}};
  for (const Case& c : cases) {
    std::unique_ptr<reflection::SchemaT> schema;
    EXPECT_EQ(convert(c.path, schema), 7u) << c.path;
    EXPECT_TRUE(traced(c.trace)) << c.path;
  }
  // The array of pointers has already written one trace with an empty name, and the array of
  // arrays writes the same text. Searching would find the old one, so the count before is
  // remembered and must have grown by exactly one.
  const size_t unnamed = unnamedFailures();
  EXPECT_TRUE(traced("Failed to generate struct element for 'ST_PTR'"));
  // A nested type that cannot be defined fails the whole conversion, even
  // when a later member's type is defined well.
  std::unique_ptr<reflection::SchemaT> schema;
  // The failing member comes before a good one. The error must be kept until the end and not be
  // overwritten by the later success.
  EXPECT_EQ(convert("GVL.holds", schema), 7u);
  EXPECT_TRUE(traced("Failed to generate struct element for 'ST_HOLDS'"));
  // An array of arrays has no field form: a vector of vectors is no schema
  // a client or the codec could read, at the root or as a member.
  EXPECT_EQ(convert("GVL.rows", schema), 7u);
  EXPECT_EQ(unnamedFailures(), unnamed + 1);
  EXPECT_FALSE(traced("Failed to convert symType = 26"));
  EXPECT_EQ(convert("GVL.arrs", schema), 7u);
  EXPECT_TRUE(traced("Failed to generate struct element for 'ST_ARRS'"));
}

TEST_F(SchemaConversionTest, ShapesOfEnumerationArrayAndNestedTables) {
  std::unique_ptr<reflection::SchemaT> schema;
  ASSERT_EQ(convert("GVL.small", schema), ERR_OK);
  ASSERT_TRUE(schema && schema->root_table);
  // A FlatBuffers root has to be a table, so an enumeration is wrapped in one: the table gets the
  // suffix "Table", and its single field carries the enumeration's own name.
  EXPECT_EQ(schema->root_table->name, "E_SMALLTable");
  ASSERT_EQ(schema->root_table->fields.size(), 1u);
  EXPECT_EQ(schema->root_table->fields[0]->name, "E_SMALL");
  ASSERT_EQ(schema->enums.size(), 1u);
  EXPECT_EQ(schema->enums[0]->name, "E_SMALL");
  // The one-byte base type of the PLC enumeration has to carry over, because value and memory
  // image are copied by that width.
  EXPECT_EQ(schema->enums[0]->underlying_type->base_type, reflection::UByte);

  ASSERT_EQ(convert("GVL.twice", schema), ERR_OK);
  // ST_B is used by two members and must be defined once; a second definition of the same name
  // would be ambiguous for a reader.
  EXPECT_EQ(tablesNamed(*schema, "ST_B"), 1u);

  ASSERT_EQ(convert("GVL.times", schema), ERR_OK);
  const reflection::FieldT* times = field(*schema->root_table, "times");
  ASSERT_NE(times, nullptr);
  EXPECT_EQ(times->type->base_type, reflection::Vector);
  EXPECT_EQ(times->type->element, reflection::UInt);
  // The plain integer does not say what it counts, so the unit travels as an attribute of the
  // field. For an array of durations it sits on the vector field.
  EXPECT_EQ(attribute(*times, "dl_duration"), "ms");
  const reflection::FieldT* stamp = field(*schema->root_table, "stamp");
  ASSERT_NE(stamp, nullptr);
  EXPECT_EQ(stamp->type->base_type, reflection::ULong);
  EXPECT_EQ(attribute(*stamp, "dl_timestamp"), "filetime");

  // This conversion replaces `schema`, which frees the tables `times` and `stamp` point into; they
  // must not be used from here on.
  ASSERT_EQ(convert("GVL.dints", schema), ERR_OK);
  // The runtime names no array of a basic type: the root keeps that empty name.
  EXPECT_EQ(schema->root_table->name, "");
  const reflection::FieldT* value = field(*schema->root_table, "value");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->type->element, reflection::Int);
  ASSERT_EQ(tablesNamed(*schema, "DINT"), 1u);
  for (const auto& o : schema->objects) {
    if (o->name == "DINT") {
      EXPECT_TRUE(o->fields.empty());
    }
  }
}

// The same mistake, two strings for an array of three, gets different codes depending on depth. At
// the top level the size mismatch itself comes back; inside a nested structure the outer level
// reports that its member failed. The last write with three strings succeeds, so the count alone
// was the cause.
TEST_F(SchemaConversionTest, AFailedNestedStructureDecodeAnswersEncodeFailed) {
  handler->registerIecTypes("Schemas");
  comm::datalayer::FlatbufferJson converter;
  auto write = [&](const std::string& path, const std::string& type, const json& j) {
    Variant schema;
    EXPECT_EQ(handler->getRegisteredDatalayerType("types/plc/app/Schemas/" + type, schema), ERR_OK) << type;
    Variant data;
    std::string error;
    EXPECT_EQ(converter.parseJson(j.dump(), schema, &data, &error), comm::datalayer::DL_OK) << error;
    return handler->executeWrite("Schemas." + path, 0, data);
  };
  // The same two strings for three: the code of the array at the top, a failed nested structure below it.
  EXPECT_EQ(write("GVL.strs", "ST_STRS", {{"arrS", {"a", "b"}}}), ERR_SYMACC_SIZE_MISMATCH);
  EXPECT_EQ(write("GVL.outer", "ST_OUTER", {{"x", 1}, {"strs", {{"arrS", {"a", "b"}}}}}), ERR_SYMACC_ENCODE_FAILED);
  EXPECT_TRUE(traced("Failed to get type description"));
  EXPECT_EQ(write("GVL.outer", "ST_OUTER", {{"x", 1}, {"strs", {{"arrS", {"a", "b", "c"}}}}}), ERR_OK);
}

// A downloaded application whose structures nest deeper than the codec
// follows is refused at its bound, not followed down the thread's stack.
TEST_F(SchemaConversionTest, StructuresNestedBeyondTheBoundAreRefused) {
  // Builds an application whose single symbol S0 contains S1 and so on down to a DINT. Depth 60
  // means the types S0 to S60. All members lie at offset 0, so the data stays 4 bytes however deep
  // the chain is and fits the small memory area.
  auto chain = [](const std::string& app, int depth) {
    // The innermost first: a type is declared before its use.
    json types = json::array();
    types.push_back({{"name", "S" + std::to_string(depth)}, {"class", "struct"},
                     {"members", {{{"name", "x"}, {"type", "DINT"}, {"offset", 0}, {"flags", 1}}}}});
    for (int i = depth - 1; i >= 0; --i)
      types.push_back({{"name", "S" + std::to_string(i)}, {"class", "struct"},
                       {"members", {{{"name", "next"}, {"type", "S" + std::to_string(i + 1)}, {"offset", 0}, {"flags", 1}}}}});
    const json app_ = {{"name", app}, {"parent", ""}, {"options", 0},
                       {"areas", {{{"name", "memory"}, {"segment", 16}, {"size", 64}}}},
                       {"types", types},
                       {"symbols", {{{"path", "GVL.top"}, {"type", "S0"}, {"offset", 0}, {"access", "rw"}}}},
                       {"tasks", json::array()}};
    return app_.dump();
  };
  struct Case {
    std::string app;
    int depth;
    uint32_t expected;
  };
  // Followed without a bound, a chain of twenty thousand would run the
  // converting thread out of its stack.
  for (const Case& c : {Case{"Deep", 60, ERR_OK}, Case{"Deeper", 70, ERR_SCHEMA_CONVERSION},
                        Case{"Deepest", 20000, ERR_SCHEMA_CONVERSION}}) {
    ASSERT_EQ(download(chain(c.app, c.depth)), ERR_OK) << c.app;
    IecSymbolDesc desc;
    ASSERT_EQ(handler->getIecSymbolDesc(c.app + ".GVL.top", 0, desc, false), ERR_OK) << c.app;
    Variant schema;
    EXPECT_EQ(convertIecTypeToFlatbufferSchema(desc.typeDesc.id, IEC_PARAM_SELECTION_ALL, schema), c.expected) << c.app;
  }
  // The refusal shows as the ordinary failure of the outermost structure; the bound is not traced
  // with a text of its own.
  EXPECT_TRUE(traced("Failed to generate struct element for 'S0'"));
  EXPECT_FALSE(traced("nesting deeper"));
}

TEST_F(SymbolsTest, EveryScalarTypeRoundTripsThroughTheCodec) {
  // Several values lie beyond the signed range of their width, such as 4000000000 for a 32-bit
  // word and 1 shifted by 63 for a 64-bit one, so a conversion through a signed type of the same
  // or a smaller width would show.
  const json in = {{"bo", true},         {"bit", true},      {"by", 200},         {"si", -100},
                   {"us", 250},          {"w", 65000},       {"i", -30000},       {"ui", 60000},
                   {"dw", 4000000000u},  {"di", -2000000000}, {"ud", 3000000000u}, {"r", 1.5},
                   {"t", 1500},          {"d", 1700000000},  {"dt", 1700000001},  {"tod", 3600000},
                   {"lw", 1ull << 40},   {"li", -(1ll << 40)}, {"ul", 1ull << 63}, {"lr", -2.25},
                   {"lt", 5000000000ull}, {"ld", 1700000000000000000ull}, {"ldt", 1700000000000000001ull},
                   {"ltod", 3600000000000ull}, {"s", "Grüße, ÄÖÜ!"}, {"ws", "a€b"}};
  ASSERT_EQ(handler->executeWrite("Line.GVL.all", 0, value("ST_ALL", in)), ERR_OK);
  // The memory image: ISO 8859-1 and UTF-16, each with its terminator.
  EXPECT_EQ(raw<int16_t>("Line.GVL.all", 8), -30000);
  // The STRING starts at offset 112 and ü is its third character, so one byte per character puts
  // it at 114. In UTF-8 the byte there would be another.
  EXPECT_EQ(raw<uint8_t>("Line.GVL.all", 112 + 2), 0xFC);  // ü
  EXPECT_EQ(raw<uint8_t>("Line.GVL.all", 112 + 10), 0);     // cut to 10 characters
  // The WSTRING starts at 124 with 2 bytes per character, so the euro sign, second in "a€b", is at
  // 126.
  EXPECT_EQ(raw<uint16_t>("Line.GVL.all", 124 + 2), 0x20AC);
  Variant out;
  ASSERT_EQ(handler->executeRead("Line.GVL.all", 0, out), ERR_OK);
  json back = jsonOf("ST_ALL", out);
  json expected = in;
  // The text has 11 characters and the variable holds 10, so the exclamation mark is lost. A
  // scalar STRING is cut silently, unlike a string in an array, which a later test expects to be
  // refused.
  expected["s"] = "Grüße, ÄÖÜ";
  for (auto it = expected.begin(); it != expected.end(); ++it) EXPECT_EQ(back[it.key()], it.value()) << it.key();
}

TEST_F(SymbolsTest, NestedStructuresArraysAndEnumerationsRoundTrip) {
  const json in = {{"inner", {{"a", 7}, {"b", 0.5}}},
                   {"arrE", json::array({{{"E_MODE", "ON"}}, {{"E_MODE", "OFF"}}, {{"E_MODE", "ON"}}})},
                   {"arrS", {"ab", "cdefg", ""}},
                   {"arrB", {true, false, true, true}},
                   {"arrDI", {1, -2, 3}}};
  ASSERT_EQ(handler->executeWrite("Line.GVL.nest", 0, value("ST_NEST", in)), ERR_OK);
  Variant out;
  ASSERT_EQ(handler->executeRead("Line.GVL.nest", 0, out), ERR_OK);
  // The whole object is compared, so an additional or a missing member fails as well. The empty
  // string in the middle of the data must come back as an empty string and not disappear.
  EXPECT_EQ(jsonOf("ST_NEST", out), in);

  // An array as the root also needs a table around it; its elements are in the field "value".
  const json list = {{"value", json::array({{{"a", 1}, {"b", 1.5}}, {{"a", 2}, {"b", 2.5}},
                                            {{"a", 3}, {"b", 3.5}}, {{"a", 4}, {"b", 4.5}}})}};
  ASSERT_EQ(handler->executeWrite("Line.GVL.arrB", 0, value("ArrayOfST_B", list)), ERR_OK);
  ASSERT_EQ(handler->executeRead("Line.GVL.arrB", 0, out), ERR_OK);
  EXPECT_EQ(jsonOf("ArrayOfST_B", out), list);

  ASSERT_EQ(handler->executeWrite("Line.GVL.mode", 0, value("E_MODE", {{"E_MODE", "ON"}})), ERR_OK);
  // The name "ON" must arrive in memory as the number 1 of the enumeration.
  EXPECT_EQ(raw<int32_t>("Line.GVL.mode"), 1);
  ASSERT_EQ(handler->executeRead("Line.GVL.mode", 0, out), ERR_OK);
  EXPECT_EQ(jsonOf("E_MODE", out), (json{{"E_MODE", "ON"}}));
}

TEST_F(SymbolsTest, BadWritesNeverReachThePlc) {
  ASSERT_EQ(handler->executeWrite("Line.GVL.nest", 0, value("ST_NEST", {{"arrDI", {1, 2, 3}}, {"arrS", {"a", "b", "c"}}, {"arrB", {true, true, true, true}}, {"arrE", json::array({{{"E_MODE", "ON"}}, {{"E_MODE", "ON"}}, {{"E_MODE", "ON"}}})}, {"inner", {{"a", 1}}}})), ERR_OK);
  // The witness for all the refusals: a number inside the structure, read from memory after the
  // good write. A decoder that copied members directly into the PLC until it met the bad one could
  // change it; the value has to be decoded completely before it is written.
  const int32_t before = raw<int32_t>("Line.GVL.nest", 44);
  struct Case {
    const char* what;
    json value;
    uint32_t expected;
  };
  const Case cases[] = {
      {"two strings for three", {{"arrS", {"a", "b"}}, {"arrDI", {1, 2, 3}}}, ERR_SYMACC_SIZE_MISMATCH},
      {"a string too long for its element", {{"arrS", {"a", "toolong", "c"}}, {"arrDI", {9, 9, 9}}}, ERR_SYMACC_SIZE_MISMATCH},
      {"a shorter scalar vector", {{"arrS", {"a", "b", "c"}}, {"arrDI", {9}}}, ERR_SYMACC_SIZE_MISMATCH},
      {"a character above U+00FF in a STRING", {{"arrS", {"€", "b", "c"}}, {"arrDI", {9, 9, 9}}}, ERR_TYPE_MISMATCH},
  };
  for (const Case& c : cases) {
    // The cases state just the members that matter. The others are added here with valid content,
    // so that the expected code can come only from the arrays under test.
    json full = c.value;
    full["inner"] = {{"a", 1}};
    full["arrB"] = {true, true, true, true};
    full["arrE"] = json::array({{{"E_MODE", "ON"}}, {{"E_MODE", "ON"}}, {{"E_MODE", "ON"}}});
    EXPECT_EQ(handler->executeWrite("Line.GVL.nest", 0, value("ST_NEST", full)), c.expected) << c.what;
    EXPECT_EQ(raw<int32_t>("Line.GVL.nest", 44), before) << c.what;
  }
  // Garbage does not verify against the schema.
  Variant garbage;
  const uint8_t bytes[] = {0x10, 0, 0, 0, 0xFF, 0xFF, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  garbage.setFlatbuffers(bytes, sizeof bytes);
  EXPECT_EQ(handler->executeWrite("Line.GVL.nest", 0, garbage), ERR_SYMACC_INVALID_INPUT);
  EXPECT_EQ(raw<int32_t>("Line.GVL.nest", 44), before);
  // A member left out of a write gets the schema's default.
  ASSERT_EQ(handler->executeWrite("Line.GVL.all", 0, value("ST_ALL", {{"i", 5}, {"s", ""}, {"ws", ""}})), ERR_OK);
  EXPECT_EQ(raw<int16_t>("Line.GVL.all", 8), 5);
  // The member had been set to 5 by the write before. Leaving it out now writes 0, so a partial
  // value does not preserve the other members in the PLC.
  ASSERT_EQ(handler->executeWrite("Line.GVL.all", 0, value("ST_ALL", {{"s", ""}, {"ws", ""}})), ERR_OK);
  EXPECT_EQ(raw<int16_t>("Line.GVL.all", 8), 0);
}

// The registered schemas require their strings and tables; a schema that
// leaves them optional lets a value without them reach the codec. An absent
// string has no value to decode, an absent table is entered and its members
// find nothing to read.
TEST_F(SymbolsTest, AbsentStringsAndTablesOfAnOptionalSchemaFailTheDecode) {
  // Makes a copy of a registered schema with all fields optional. It is unpacked to objects,
  // changed and packed again, as the serialized form is not meant for editing.
  auto relaxed = [&](const std::string& type) {
    Variant schema = schemaOf(type);
    auto unpacked = comm::datalayer::unpackSchema(schema.getData(), schema.getSize());
    EXPECT_TRUE(unpacked);
    for (auto& object : unpacked->objects)
      for (auto& field : object->fields) field->required = false;
    EXPECT_TRUE(unpacked->root_table) << type;
    // The unpacked schema owns its root table as an object of its own, separate from the list
    // above, so it has to be relaxed too.
    if (unpacked->root_table)
      for (auto& field : unpacked->root_table->fields) field->required = false;
    flatbuffers::FlatBufferBuilder builder;
    comm::datalayer::reflection_object::FinishSchemaBuffer(
        builder, comm::datalayer::reflection_object::Schema::Pack(builder, unpacked.get()));
    Variant out;
    out.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    return out;
  };
  // A root table holding only the given strings.
  auto valueWith = [](const Variant& schema, std::vector<std::pair<const char*, std::string>> strings) {
    comm::datalayer::genericfb::FbEncoder encoder(schema);
    EXPECT_EQ(encoder.initEncoder(), comm::datalayer::DL_OK);
    reflection::ObjectT* root = nullptr;
    EXPECT_EQ(encoder.encodeFieldStructureStart("", &root), comm::datalayer::DL_OK);
    for (auto& [name, text] : strings) EXPECT_EQ(encoder.encodeField(name, text), comm::datalayer::DL_OK) << name;
    EXPECT_EQ(encoder.encodeFieldStructureEnd(root), comm::datalayer::DL_OK);
    Variant data;
    EXPECT_EQ(encoder.finishEncode(data), comm::datalayer::DL_OK);
    return data;
  };
  struct Case {
    const char* what;
    const char* path;
    const char* type;
    std::vector<std::pair<const char*, std::string>> strings;
    uint32_t expected;
  };
  const Case cases[] = {
      {"both strings", "Line.GVL.all", "ST_ALL", {{"s", "ab"}, {"ws", "c"}}, ERR_OK},
      {"no STRING", "Line.GVL.all", "ST_ALL", {{"ws", "c"}}, ERR_TYPE_MISMATCH},
      {"no WSTRING", "Line.GVL.all", "ST_ALL", {{"s", "ab"}}, ERR_TYPE_MISMATCH},
      {"no inner table", "Line.GVL.nest", "ST_NEST", {}, ERR_SYMACC_ENCODE_FAILED},
  };
  for (const Case& c : cases) {
    const Variant schema = relaxed(c.type);
    const Variant data = valueWith(schema, c.strings);
    IecSymbolDesc desc;
    ASSERT_EQ(handler->getIecSymbolDesc(c.path, 0, desc, true), ERR_OK) << c.what;
    // The decoder writes into this local image, sized by the described type, and not into the PLC.
    // The details have to be requested in the description above, because size and offsets are zero
    // without them.
    std::vector<uint8_t> image(desc.typeDesc.size);
    EXPECT_EQ(handler->getInputParameters(desc, schema, &data, image.data(), image.size()), c.expected) << c.what;
  }
}

TEST_F(SymbolsTest, MethodsAreCalledWithTheirParameterImages) {
  Variant out;
  // speedM goes in as 2.0 and comes back as 4.0, so the test sees a parameter that is both input
  // and output, and that the call really computed on the image.
  const Variant in = value("M_MOVE_In", {{"target", 1.5}, {"speedM", 2.0}});
  ASSERT_EQ(handler->executeCall("Line.Prg.Move", 0, &in, out), ERR_OK);
  EXPECT_EQ(jsonOf("M_MOVE_Out", out), (json{{"speedM", 4.0}, {"done", true}}));
  EXPECT_EQ(recorder().moveCalls.load(), 1);
  // No parameters: called on a zero image, output untouched.
  Variant untouched;
  // The 9 shows that a method without outputs leaves the caller's variant alone.
  untouched.setValue(int32_t{9});
  ASSERT_EQ(handler->executeCall("Line.Prg.Stop", 0, nullptr, untouched), ERR_OK);
  EXPECT_EQ(untouched.getInt32(), 9);
  EXPECT_EQ(handler->executeCall("Line.GVL.count", 0, &in, out), ERR_TYPE_MISMATCH);
  EXPECT_EQ(handler->executeCall("Line.Prg.Move", 0, nullptr, out), ERR_SYMACC_NO_INPUT);
  // A table that does not verify against the input schema: cut short.
  Variant alien;
  // Half of a valid table keeps a believable beginning, so only a verification over the full size
  // can detect it.
  alien.setFlatbuffers(in.getData(), in.getSize() / 2);
  EXPECT_EQ(handler->executeCall("Line.Prg.Move", 0, &alien, out), ERR_SYMACC_INVALID_INPUT);
  EXPECT_EQ(recorder().moveCalls.load(), 1);
  // A prepared buffer for another symbol's id is refused.
  IecSymbolDesc stop;
  ASSERT_EQ(handler->getIecSymbolDesc("Line.Prg.Stop", 0, stop, false), ERR_OK);
  uint8_t buffer[16] = {};
  // The buffer was laid out for the method its id belongs to. Calling Move with Stop's id would
  // interpret it by the wrong layout, so path and id must agree.
  EXPECT_EQ(handler->executeCall("Line.Prg.Move", 0, stop.id, buffer, sizeof buffer), ERR_PARAMETER);
  // No parameter buffer: refused before the runtime would write through it.
  IecSymbolDesc move;
  ASSERT_EQ(handler->getIecSymbolDesc("Line.Prg.Move", 0, move, false), ERR_OK);
  EXPECT_EQ(handler->executeCall("Line.Prg.Move", 0, move.id, nullptr, 16), ERR_PARAMETER);
  // Still one call: none of the refused attempts reached the method.
  EXPECT_EQ(recorder().moveCalls.load(), 1);
}

TEST_F(SymbolsTest, EventReadPacksTheChosenInputs) {
  IecSymbolDesc alarm;
  ASSERT_EQ(handler->getIecSymbolDesc("Line.GVL.alarm", 0, alarm, true), ERR_OK);
  // The packed description starts as a copy of the original and gets its own component list, since
  // the buffer will hold a selection of the members at other offsets.
  IecTypeDesc packed = alarm.typeDesc;
  packed.components.clear();
  uint8_t buffer[32] = {};
  uint64_t offset = 0;
  for (const IecStructComponent& c : alarm.typeDesc.components) {
    if (c.category != IEC_SYMBOL_CATEGORY_INPUT || c.nodeFlagBit16) continue;
    IecStructComponent member = c;
    // The category is changed to an ordinary member so that the reader takes it as part of the
    // value. The offset is the place in the packed buffer, where the values follow each other
    // without gaps.
    member.category = IEC_SYMBOL_CATEGORY_MEMBER;
    member.offset = offset;
    // The size is passed by reference and may be changed by the call, so a copy is used and the
    // component keeps its own.
    uint64_t size = c.size;
    ASSERT_EQ(handler->getOrSetValueOfSymbol("Line.GVL.alarm." + c.name, 0, buffer + offset, size, false), ERR_OK);
    offset += c.size;
    packed.components.push_back(member);
  }
  const int16_t level = 3;
  // Known values replace what was read: level takes the bytes 0 and 1, the text starts at 2 and
  // its 4 bytes include the terminator.
  std::memcpy(buffer, &level, 2);
  std::memcpy(buffer + 2, "hot", 4);
  Variant out;
  ASSERT_EQ(handler->executeEventRead("types/events/plc/Line/EV_ALARM", packed, buffer, offset, out), ERR_OK);
  std::string text;
  ASSERT_EQ(converter.generateJson(out, schemaOf("EV_ALARM"), text, -1), comm::datalayer::DL_OK);
  EXPECT_EQ(json::parse(text), (json{{"level", 3}, {"text", "hot"}}));
  // The buffer is the same good one; here it is the type address that has no schema, and the event
  // read cannot go on without it.
  EXPECT_EQ(handler->executeEventRead("types/events/plc/Line/NONE", packed, buffer, offset, out), ERR_FAILED);
  // Components at offsets into no image are refused, not read.
  EXPECT_EQ(handler->executeEventRead("types/events/plc/Line/EV_ALARM", packed, nullptr, offset, out), ERR_PARAMETER);
}

TEST_F(SymbolsTest, TypeReferencesOfTheUsualSymbols) {
  struct Case {
    const char* path;
    std::vector<std::pair<std::string, std::string>> references;
  };
  const std::string a = "types/plc/app/Line/";
  // A scalar and an array of scalars refer to predefined types, user types to the application's
  // own. A method has an input and an output type, and an event type a single reference. The
  // function block and the structure with the two-dimensional member have no registered type, so
  // they get none and still produce no error.
  const Case cases[] = {
      {"Line.GVL.count", {{"readType", "types/datalayer/int32"}, {"writeType", "types/datalayer/int32"}}},
      {"Line.GVL.a", {{"readType", a + "ST_A"}, {"writeType", a + "ST_A"}}},
      {"Line.GVL.mode", {{"readType", a + "E_MODE"}, {"writeType", a + "E_MODE"}}},
      {"Line.GVL.arrB", {{"readType", a + "ArrayOfST_B"}, {"writeType", a + "ArrayOfST_B"}}},
      {"Line.GVL.i4", {{"readType", "types/datalayer/array-of-int16"}, {"writeType", "types/datalayer/array-of-int16"}}},
      {"Line.Prg.Move", {{"readInType", a + "M_MOVE_In"}, {"readOutType", a + "M_MOVE_Out"}}},
      {"Line.GVL.alarm", {{"eventType", "types/events/plc/Line/EV_ALARM"}}},
      {"Line.GVL.motor", {}},
      {"Line.GVL.am", {}},
  };
  for (const Case& c : cases) {
    IecSymbolDesc desc;
    ASSERT_EQ(handler->getIecSymbolDesc(c.path, 0, desc, false), ERR_OK) << c.path;
    std::vector<IecSymbolMetadataTypeReference> refs;
    handler->getDlTypeReferences(desc, refs);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& r : refs) got.emplace_back(r.type, r.address);
    EXPECT_EQ(got, c.references) << c.path;
  }
}

TEST_F(SymbolsTest, ServicesComeAndGoWhileOtherThreadsReadSymbols) {
  // The bundle's callbacks change the handler's services while provider
  // and PLC task threads read: every read answers, none crashes.
  const comm::datalayer::DatalayerCItf* itf = system->datalayerCInterface();
  // The readers may find the interface missing in the middle of a read, which is an ordinary
  // failure. A reader that loads the pointer twice, once to check and once to use, could meet null
  // the second time.
  std::atomic<bool> stop{false};
  std::atomic<int> answered{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t)
    readers.emplace_back([&] {
      while (!stop.load()) {
        Variant out;
        const uint32_t r = handler->executeRead("Line.GVL.a", 0, out);
        EXPECT_TRUE(r == ERR_OK || r == ERR_FAILED) << r;
        ++answered;
      }
    });
  for (int i = 0; i < 200; ++i) {
    // Even passes remove the interface and odd ones put it back, each for at least 200
    // microseconds.
    handler->m_datalayerCItf.store(i % 2 == 0 ? nullptr : itf);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  handler->m_datalayerCItf.store(itf);
  while (answered.load() < 10) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Set only after the readers have answered ten times in total, so the test cannot pass without
  // any overlap having been possible.
  stop = true;
  for (auto& r : readers) r.join();
  Variant out;
  EXPECT_EQ(handler->executeRead("Line.GVL.a", 0, out), ERR_OK);
}

TEST_F(SymbolsTest, AFaultWhileReadingAnOffsetFailsTheDescription) {
  attachTrace();
  // The fault is raised once and hits the address query for the first component, x. It has to be
  // caught and turned into an error for the whole description, since an offset computed after it
  // would be meaningless.
  Sim::raiseExceptionInFrame(0x51);
  IecSymbolDesc desc;
  EXPECT_EQ(handler->getIecSymbolDesc("Line.GVL.a", 0, desc, true), ERR_FAILED);
  EXPECT_TRUE(traced("Exception on get address of 'x' [ST_A]"));
  // The next description is whole again.
  EXPECT_EQ(handler->getIecSymbolDesc("Line.GVL.a", 0, desc, true), ERR_OK);
}

// A fixture whose runtime reports layouts, rights, flags and attributes
// that do not fit.
class FaultsTest : public NodesTest {
 protected:
  // The types are registered although their layouts do not fit, so that a read gets as far as the
  // layout checks and does not stop at a missing schema.
  void SetUp() override {
    NodesTest::SetUp();
    startRuntime();
    startDatalayer();
    ASSERT_EQ(download(fixtureText("faults.app")), ERR_OK);
    handler->registerIecTypes("Faults");
  }
  PlcSymbolHandler* handler = PlcSymbolHandler::instance();
};

TEST_F(FaultsTest, ReportedLayoutsOutsideTheImageAreRefused) {
  struct Case {
    const char* path;
    uint32_t expected;
  };
  // Offset and size come from the runtime and are checked against the image before they are used.
  // The check has to hold even when the sum of the two wraps around, where a plain comparison of
  // the sum would accept it.
  const Case cases[] = {
      {"Faults.GVL.farOffset", ERR_SYMACC_SIZE_MISMATCH},
      {"Faults.GVL.hugeSize", ERR_SYMACC_SIZE_MISMATCH},
      {"Faults.GVL.wrapping", ERR_SYMACC_SIZE_MISMATCH},
      // A component reported before the first one lies, relative to it, far outside.
      {"Faults.GVL.back", ERR_SYMACC_SIZE_MISMATCH},
  };
  for (const Case& c : cases) {
    Variant out;
    EXPECT_EQ(handler->executeRead(c.path, 0, out), c.expected) << c.path;
  }
}

TEST_F(FaultsTest, ArrayLayoutsThreeRangesCannotDescribeAreRefused) {
  struct Case {
    const char* path;
    uint32_t expected;
    uint32_t described;
  };
  // The symbol information has to compute a count from the bounds and refuses what it cannot hold:
  // 65536 times 32768 is 2147483648, one more than a signed 32-bit number can take. The type
  // description only passes the bounds on and therefore succeeds.
  const Case cases[] = {
      {"Faults.GVL.fourDims", ERR_PARAMETER, ERR_OK},
      // The type description keeps the runtime's bounds; the value codec refuses them.
      {"Faults.GVL.upsideDown", ERR_PARAMETER, ERR_OK},
      // 65536 x 32768 elements: beyond a signed 32-bit count, refused rather than wrapped.
      {"Faults.GVL.bigCount", ERR_PARAMETER, ERR_OK},
  };
  for (const Case& c : cases) {
    AppSymbolInfo info;
    EXPECT_EQ(handler->getSymbolInformation(c.path, 0, info), c.expected) << c.path;
    IecSymbolDesc desc;
    EXPECT_EQ(handler->getIecSymbolDesc(c.path, 0, desc, false), c.described) << c.path;
  }
  Variant out;
  EXPECT_NE(handler->executeRead("Faults.GVL.upsideDown", 0, out), ERR_OK);
}

TEST_F(FaultsTest, AFourDimensionalTypeKeepsThreeRanges) {
  IecSymbolDesc desc;
  ASSERT_EQ(handler->getIecSymbolDesc("Faults.GVL.fourDims", 0, desc, false), ERR_OK);
  IecTypeDesc type;
  ASSERT_EQ(handler->getIecTypeDesc(desc.typeDesc.id, type, false), ERR_OK);
  EXPECT_EQ(type.type, APP_SYMBOL_TYPE_ARRAY);
  // The dimension count is the true one and may be larger than the number of stored ranges. A loop
  // over the ranges has to be bounded by their size and not by this count.
  EXPECT_EQ(type.dimensionCount, 4u);
  EXPECT_EQ(type.ranges.size(), 3u);
}

TEST_F(FaultsTest, RawAccessRightsOutsideTheTableAreRefused) {
  attachTrace();
  struct Case {
    const char* path;
    uint32_t expected;
    uint32_t rights;
  };
  // The runtime's raw rights are translated by a table: 9 becomes 5 and 10 becomes 6. The values 4
  // and 12 have no entry and are refused with rights 0, so an unknown combination never grants
  // access.
  const Case cases[] = {
      {"Faults.GVL.rights9", ERR_OK, 5},
      {"Faults.GVL.rights10", ERR_OK, 6},
      {"Faults.GVL.rights4", ERR_NO_OBJECT, 0},
      {"Faults.GVL.rights12", ERR_NO_OBJECT, 0},
  };
  for (const Case& c : cases) {
    const std::string path = c.path;
    AppSymbolInfo info;
    EXPECT_EQ(handler->getSymbolInformation(path, 0, info), c.expected) << path;
    EXPECT_EQ(info.accessRights, c.rights) << path;
    IecSymbolDesc desc;
    EXPECT_EQ(handler->getIecSymbolDesc(path, 0, desc, false), c.expected) << path;
    EXPECT_EQ(desc.accessRights, c.rights) << path;
    // The raw number is the ending of the path, so "Faults.GVL.rights12" yields "12" for the
    // expected text.
    const std::string raw = path.substr(path.rfind("rights") + 6);
    // The two operations trace the refusal with different texts, one with the raw number and one
    // without. Both must appear for the refused paths and neither for the accepted ones.
    EXPECT_EQ(traced("Invalid access right '" + raw + "' of symbol '" + path + "'"), c.expected != ERR_OK) << path;
    EXPECT_EQ(traced("Invalid access right of symbol '" + path + "'"), c.expected != ERR_OK) << path;
  }
}

TEST_F(FaultsTest, NodeFlagsOutsideTheTableFailTheDescription) {
  attachTrace();
  IecSymbolDesc desc;
  EXPECT_EQ(handler->getIecSymbolDesc("Faults.GVL.flags3", 0, desc, false), ERR_FAILED);
  EXPECT_TRUE(traced("unknown node flags: 0x0003"));
  // The flags value 3 is given to the conversion directly, to check its own code, which differs
  // from the ERR_FAILED the description makes of it.
  IecSymbolCategory category = 9;
  EXPECT_EQ(PlcSymbolHandler::convertNodeFlagsToSymbolCategory(3, category), 4u);
  ASSERT_EQ(handler->getIecSymbolDesc("Faults.GVL.flagsInput16", 0, desc, false), ERR_OK);
  // The additional flag bit must not disturb the category; it is reported separately.
  EXPECT_EQ(desc.category, IEC_SYMBOL_CATEGORY_INPUT);
  EXPECT_TRUE(desc.nodeFlagBit16);
  // The symbol information does not look at the flags.
  AppSymbolInfo info;
  EXPECT_EQ(handler->getSymbolInformation("Faults.GVL.flags3", 0, info), ERR_OK);
}

TEST_F(FaultsTest, AttributeTextsAreSearchedForNameAndAssignment) {
  attachTrace();
  struct Case {
    const char* path;
    uint32_t expected;
    const char* value;
  };
  // Three outcomes: an attribute text that cannot be used empties the value, a good one fills it,
  // and a symbol without any attribute leaves it untouched with a code of its own. An assignment
  // sign inside the value belongs to it, so "a:=b" comes back whole.
  const Case cases[] = {
      {"Faults.GVL.bareComment", ERR_NO_OBJECT, ""},
      {"Faults.GVL.innerComment", ERR_OK, "a:=b"},
      {"Faults.GVL.rights9", ERR_NOTHING_TO_DO, "untouched"},
  };
  for (const Case& c : cases) {
    IecSymbolDesc desc;
    ASSERT_EQ(handler->getIecSymbolDesc(c.path, 0, desc, false), ERR_OK) << c.path;
    std::string value = "untouched";
    EXPECT_EQ(handler->read3SAttribute(std::string("''NORMAL__COMMENT"), desc.id.itfHandle, desc.id.nodeHandle, value),
              c.expected)
        << c.path;
    EXPECT_EQ(value, c.value) << c.path;
    AppSymbolInfo info;
    ASSERT_EQ(handler->getSymbolInformation(c.path, 0, info), ERR_OK) << c.path;
    // The symbol information treats the comment as optional: where reading the attribute fails it
    // still succeeds, with an empty comment.
    EXPECT_EQ(info.comment, c.expected == ERR_OK ? c.value : "") << c.path;
  }
  EXPECT_TRUE(traced("Invalid attribute value '''NORMAL__COMMENT'"));
  IecSymbolDesc desc;
  ASSERT_EQ(handler->getIecSymbolDesc("Faults.GVL.innerComment", 0, desc, false), ERR_OK);
  std::string value = "untouched";
  EXPECT_EQ(handler->read3SAttribute("other", desc.id.itfHandle, desc.id.nodeHandle, value), ERR_NO_OBJECT);
  EXPECT_EQ(value, "");
  EXPECT_TRUE(traced("Could not find attribute 'other'"));
}

TEST_F(FaultsTest, BaseEventTypesByPouClassAndBaseName) {
  struct Case {
    const char* path;
    uint32_t pouClass;
    bool expected;
  };
  // The class is passed in by the test and not taken from the description, so the same type can be
  // asked with 512 and with 0. The base name has to match as a whole: the type with a similar,
  // longer name is refused, and so is the base type itself.
  const Case cases[] = {
      {"Faults.GVL.evMy", 512, true},     {"Faults.GVL.evMy", 0, false},
      {"Faults.GVL.evExact", 512, true},  {"Faults.GVL.evPlural", 512, false},
      {"Faults.GVL.evBase", 512, false},
  };
  for (const Case& c : cases) {
    IecSymbolDesc desc;
    ASSERT_EQ(handler->getIecSymbolDesc(c.path, 0, desc, false), ERR_OK) << c.path;
    EXPECT_EQ(handler->isBaseEventType(c.pouClass, desc.typeDesc.id.itfHandle, desc.typeDesc.id.typeHandle), c.expected)
        << c.path << " " << c.pouClass;
  }
}

}  // namespace
}  // namespace plc::cmp::datalayer::test
