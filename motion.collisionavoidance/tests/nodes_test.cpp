// The two method nodes: answers to every kind of malformed write, the state
// texts, the reaction's failure, the metadata, and a write through a
// running data layer to the registered node.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>

#include "collisionAvoidance_generated.h"
#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/iclient.h"
#include "diagnosis_generated.h"
#include "getCollisionGuardStateParams_generated.h"
#include "metadata_generated.h"
#include "motion/collision_avoidance/debug_trace.h"
#include "motion/collision_avoidance/ext_dep_mgr.h"
#include "motion/collision_avoidance/motion_collision_avoidance_cmp.h"
#include "motion/collision_avoidance/nodes.h"
#include "motion/collision_avoidance/provider_mgr.h"
#include "testing/build_path.h"

namespace {

namespace dl = comm::datalayer;
namespace fb = motion::collision_avoidance::fbtypes;
using namespace motion::collision_avoidance;
using namespace std::chrono_literals;

// Both node addresses are built once, from the same URI parts the component's headers define. The
// char pointers below point into these strings, so the strings must be defined first, stay const
// and live as long as the tests run.
const std::string NODE_COLLISION_AVOIDANCE_ADDRESS = COLLISION_AVOIDANCE_BASE_NODE_URI + COLLISION_AVOIDANCE;
const std::string NODE_COLLISION_GUARD_STATE_ADDRESS = COLLISION_AVOIDANCE_BASE_NODE_URI + COLLISION_GUARD_STATE;
const char* const NODE_COLLISION_AVOIDANCE = NODE_COLLISION_AVOIDANCE_ADDRESS.c_str();
const char* const NODE_COLLISION_GUARD_STATE = NODE_COLLISION_GUARD_STATE_ADDRESS.c_str();

// Holds what a response callback delivered, copied out so that it can be checked after the request
// has returned. The codes stay 0 when the answer carries no diagnosis, which is how a plain state
// text shows itself.
struct Answer {
  dl::DlResult result;
  std::string text;  // the state text, or the diagnosis text
  std::uint32_t mainCode = 0;
  std::uint32_t detailedCode = 0;
  int calls = 0;
};

// Runs one request and turns its callback into a value to compare. The callback writes into a
// local by reference, so this works only for requests that answer before they return, as the
// nodes' handlers and a completed sync call do.
Answer call(const std::function<void(const dl::IProviderNode::ResponseCallback&)>& request) {
  Answer a;
  request([&a](dl::DlResult r, const dl::Variant* v) {
    ++a.calls;
    a.result = r;
    // The result is already stored here, so an answer without a value still reports its code, with
    // an empty text.
    if (v == nullptr) return;
    if (v->getType() == dl::VariantType::STRING) {
      a.text = v->getString();
    } else if (v->getType() == dl::VariantType::FLATBUFFERS) {
      // The bytes are verified before they are read. A flatbuffer that is no diagnosis leaves text
      // and codes at their defaults, and the text comparison in the test then fails instead of
      // reading bad memory.
      flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(v->getData()), v->getSize());
      if (verifier.VerifyBuffer<dl::Diagnosis>(nullptr)) {
        const auto* d = flatbuffers::GetRoot<dl::Diagnosis>(v->getData());
        // The description is an optional field and reads as null when it was left out.
        a.text = d->dynamicDescription() != nullptr ? d->dynamicDescription()->str() : "";
        a.mainCode = d->mainDiagnosisCode();
        a.detailedCode = d->detailedDiagnosisCode();
      }
    }
  });
  return a;
}

// Builds the guard's input with fixed limits: emergency stop at 0.5 and stop at 2. The tests
// choose the state through the gap and the braking distance alone: 0.25 lies under both limits,
// while 2.5 lies above both and is a stop only because a braking distance of 1 brings it down to
// 1.5.
dl::Variant guardParams(double gap, double ownBraking, std::int8_t prev = 0) {
  flatbuffers::FlatBufferBuilder fbb;
  fb::GetCollisionGuardStateParamsBuilder b(fbb);
  b.add_emergencyStopDist(0.5);
  b.add_stopDist(2);
  b.add_otherPos(gap);
  b.add_ownBrakingDist(ownBraking);
  // The cast checks nothing, so a test can put values such as 7 or -1 into the table that the enum
  // does not name.
  b.add_prevState(static_cast<fb::CollisionGuardState>(prev));
  fbb.Finish(b.Finish());
  dl::Variant v;
  // The builder and its buffer end with this function, so callers rely on the variant holding the
  // bytes itself.
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return v;
}

// Builds the input of the other node, with the same limits as guardParams and a braking distance
// fixed at 1. A null name or withGuard set to false leaves the field out of the table altogether,
// which is not the same as an empty name or an empty table.
dl::Variant avoidanceParams(const char* name, bool react, double gap, bool withGuard = true) {
  flatbuffers::FlatBufferBuilder fbb;
  flatbuffers::Offset<flatbuffers::String> n;
  // FlatBuffers cannot nest objects under construction: the string and the inner table must both
  // be finished before the outer table's builder is created below. Moving either one down trips an
  // assertion in the library.
  if (name != nullptr) n = fbb.CreateString(name);
  flatbuffers::Offset<fb::GetCollisionGuardStateParams> g;
  if (withGuard) {
    fb::GetCollisionGuardStateParamsBuilder gb(fbb);
    gb.add_emergencyStopDist(0.5);
    gb.add_stopDist(2);
    gb.add_otherPos(gap);
    gb.add_ownBrakingDist(1);
    g = gb.Finish();
  }
  fb::CollisionAvoidanceParamsBuilder b(fbb);
  if (name != nullptr) b.add_objectName(n);
  b.add_react(react);
  if (withGuard) b.add_guardParams(g);
  fbb.Finish(b.Finish());
  dl::Variant v;
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return v;
}

// Calls the node handlers directly, without a data layer. The component's init() puts the
// interface table into the ExtDepMgr singleton, and the nodes take it from there when they grade a
// write.
class NodesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(cmp.init(), 0);
  }
  void TearDown() override {
    cmp.deinit();
    // The singleton outlives the test. Clearing it here also covers tests that installed a table
    // of their own on the stack and left early through a failed ASSERT.
    ExtDepMgr::getInstance().setIF(nullptr);
  }
  // A null pointer is passed on as it is, because a write without data is one of the tested cases.
  Answer writeGuard(const dl::Variant* v) {
    return call([&](const auto& cb) { guardNode.onWrite(NODE_COLLISION_GUARD_STATE, v, cb); });
  }
  Answer writeAvoidance(const dl::Variant* v) {
    return call([&](const auto& cb) { avoidanceNode.onWrite(NODE_COLLISION_AVOIDANCE, v, cb); });
  }
  MotionCollisionAvoidanceCmp cmp;
  // Both nodes are built with a null argument, which is enough as long as the handlers are called
  // directly.
  NodeCollisionGuardState guardNode{nullptr};
  NodeCollisionAvoidance avoidanceNode{nullptr};
};

// Sends each kind of unusable input and expects one fixed pair of diagnosis codes throughout, so
// that only the text tells the causes apart.
TEST_F(NodesTest, MalformedWritesAreAnsweredWithTheirDiagnosis) {
  dl::Variant text;
  text.setValue("stop");
  std::uint8_t tiny[11] = {};
  dl::Variant short11;
  short11.setFlatbuffers(tiny, sizeof(tiny));
  // 7 and -1 lie outside the known states on either side. Both tables are well formed, so they
  // pass the buffer check and are refused for the state alone.
  const dl::Variant prev7 = guardParams(1, 1, 7);
  const dl::Variant prevNegative = guardParams(1, 1, -1);
  struct Case {
    const dl::Variant* value;
    const char* text;
  };
  // The rows point at the local variants above, which must therefore outlive the loop.
  const Case cases[] = {
      {nullptr, "no data provided, expected flatbuffer ,DLResult: DL_TYPE_MISMATCH"},
      {&text, "type of data not flatbuffer ,DLResult: DL_TYPE_MISMATCH"},
      {&short11, "check flatbuffer failed ,DLResult: DL_TYPE_MISMATCH"},
      {&prev7, "incorrect fbState ,DLResult: DL_TYPE_MISMATCH"},
      {&prevNegative, "incorrect fbState ,DLResult: DL_TYPE_MISMATCH"},
  };
  for (const auto& c : cases) {
    const Answer a = writeGuard(c.value);
    // Exactly one answer is due per write. A handler that forgets the callback gives 0, and one
    // that goes on after refusing gives 2.
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(a.result, dl::DlResult(dl::DL_TYPE_MISMATCH)) << c.text;
    EXPECT_EQ(a.text, c.text);
    EXPECT_EQ(a.mainCode, 0x090F2001u);
    EXPECT_EQ(a.detailedCode, 0x0C570101u);
  }
  // A guard-parameter table is not a collision-avoidance table; missing parts are refused unread.
  const dl::Variant noName = avoidanceParams(nullptr, false, 1);
  // Each of the two tables lacks one part only, so a refusal can be put down to that part. With
  // react false, no reaction could be the cause.
  const dl::Variant noGuard = avoidanceParams("A", false, 1, false);
  for (const dl::Variant* v : {&noName, &noGuard}) {
    const Answer a = writeAvoidance(v);
    EXPECT_EQ(a.result, dl::DlResult(dl::DL_TYPE_MISMATCH));
    EXPECT_EQ(a.text, "check flatbuffer failed ,DLResult: DL_TYPE_MISMATCH");
  }
}

TEST_F(NodesTest, WritesAnswerTheStateText) {
  // A table with no fields is still a valid flatbuffer. Every field then reads as its schema
  // default, and the defaults grade as monitoring.
  flatbuffers::FlatBufferBuilder fbb;
  fb::GetCollisionGuardStateParamsBuilder b(fbb);
  fbb.Finish(b.Finish());
  dl::Variant empty;
  empty.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  Answer a = writeGuard(&empty);
  EXPECT_EQ(a.result, dl::DlResult(dl::DL_OK));
  EXPECT_EQ(a.text, "monitoring");

  const dl::Variant close = guardParams(0.25, 1);
  a = writeGuard(&close);
  EXPECT_EQ(a.text, "emergency stop");
  const dl::Variant stop = guardParams(2.5, 1);
  EXPECT_EQ(writeGuard(&stop).text, "stop");

  // Without a reaction the other node answers the same and calls nothing.
  const dl::Variant noReact = avoidanceParams("nobody", false, 2.5);
  a = writeAvoidance(&noReact);
  EXPECT_EQ(a.result, dl::DlResult(dl::DL_OK));
  EXPECT_EQ(a.text, "stop");
  // A reaction that fails (no kernel tables here) is not answered with the state.
  const dl::Variant react = avoidanceParams("nobody", true, 2.5);
  a = writeAvoidance(&react);
  EXPECT_EQ(a.result, dl::DlResult(dl::DL_FAILED));
  EXPECT_EQ(a.text, "Collision avoidance returned ,DLResult: DL_FAILED");
  EXPECT_EQ(a.mainCode, 0x090F2001u);
  EXPECT_EQ(a.detailedCode, 0x0C570002u);

}

// A state beyond the seven from the table is answered "unknown error".
std::uint32_t answersState(void* handle, const CollisionGuardParams*, CollisionGuardState* state) {
  *state = static_cast<CollisionGuardState>(reinterpret_cast<std::uintptr_t>(handle));
  return 0;
}

TEST_F(NodesTest, TheStateFromTheTableIsAnsweredAsItsText) {
  const struct {
    std::uintptr_t state;
    const char* text;
  } rows[] = {{4, "stop"}, {6, "unknown"}, {7, "unknown error"}, {200, "unknown error"}};
  for (const auto& row : rows) {
    // The other entries stay null, because a write to this node needs only the grading function.
    // The table lives for one pass of the loop, and the next pass installs its own before anything
    // is written.
    MotionCollisionAvoidanceIfT table{};
    table.handle = reinterpret_cast<void*>(row.state);
    table.MOTION_COLLISION_AVOIDANCE_GetCollisionGuardState = answersState;
    ExtDepMgr::getInstance().setIF(&table);
    const dl::Variant v = guardParams(1, 1);
    dl::Variant answer;
    // The handler is called without the call() helper because the size of the answer is checked
    // too, and Answer does not keep it. The value is copied, since the callback's pointer is not
    // to be used after it returns.
    guardNode.onWrite(NODE_COLLISION_GUARD_STATE, &v, [&](dl::DlResult r, const dl::Variant* value) {
      EXPECT_EQ(r, dl::DlResult(dl::DL_OK));
      answer = *value;
    });
    ASSERT_EQ(answer.getType(), dl::VariantType::STRING);
    EXPECT_STREQ(answer.getString(), row.text);
    // For "stop" the size is 4 characters plus the terminator, 5 in all.
    EXPECT_EQ(answer.getSize(), std::strlen(row.text) + 1) << "with its NUL";
  }
  ExtDepMgr::getInstance().setIF(nullptr);
}

TEST_F(NodesTest, WithoutTheTableAndForOtherRequests) {
  // Takes away the table that init() installed in SetUp. A valid write then fails with its own
  // pair of codes, so a client can tell this from bad input.
  ExtDepMgr::getInstance().setIF(nullptr);
  const dl::Variant v = guardParams(1, 1);
  Answer a = writeGuard(&v);
  EXPECT_EQ(a.result, dl::DlResult(dl::DL_INVALID_HANDLE));
  EXPECT_EQ(a.text, "Internal error ,DLResult: DL_INVALID_HANDLE");
  EXPECT_EQ(a.mainCode, 0x090F2040u);
  EXPECT_EQ(a.detailedCode, 0x0C560270u);

  // Requests that a method node does not offer are still answered, with a diagnosis, and not left
  // open.
  a = call([&](const auto& cb) { guardNode.onRead(NODE_COLLISION_GUARD_STATE, nullptr, cb); });
  EXPECT_EQ(a.result, dl::DlResult(dl::DL_UNSUPPORTED));
  EXPECT_EQ(a.text, "not implemented ,DLResult: DL_UNSUPPORTED");
  EXPECT_EQ(a.mainCode, 0x090F2001u);
  EXPECT_EQ(a.detailedCode, 0x0C57010Bu);
  a = call([&](const auto& cb) { avoidanceNode.onBrowse(NODE_COLLISION_AVOIDANCE, cb); });
  EXPECT_EQ(a.result, dl::DlResult(dl::DL_UNSUPPORTED));

  dl::Variant meta;
  guardNode.onMetadata(NODE_COLLISION_GUARD_STATE, [&](dl::DlResult r, const dl::Variant* m) {
    EXPECT_EQ(r, dl::DlResult(dl::DL_OK));
    meta = *m;
  });
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(meta.getData()), meta.getSize());
  // ASSERT and not EXPECT: the lines below read straight from the buffer and would follow bad
  // offsets if it did not verify. The size check further down guards Get(0) in the same way.
  ASSERT_TRUE(verifier.VerifyBuffer<dl::Metadata>(nullptr));
  const auto* m = flatbuffers::GetRoot<dl::Metadata>(meta.getData());
  EXPECT_EQ(m->nodeClass(), dl::NodeClass_Method);
  EXPECT_TRUE(m->operations()->write());
  EXPECT_FALSE(m->operations()->read());
  EXPECT_FALSE(m->operations()->browse());
  EXPECT_EQ(m->description()->str(), "Get Collision Guard State");
  ASSERT_EQ(m->references()->size(), 1u);
  EXPECT_EQ(m->references()->Get(0)->type()->str(), "writeType");
  EXPECT_EQ(m->references()->Get(0)->targetAddress()->str(), "types/motion/collision-avoidance/collision-guard-state");
}

TEST(NodesTypeString, WildcardsAndATrailingSlashGo) {
  NodeCollisionAvoidance node(nullptr);
  std::string type;
  EXPECT_TRUE(node.createTypeString("motion/collision-avoidance/*/x/", type, {}));
  EXPECT_EQ(type, "types/motion/collision-avoidance/x");
  EXPECT_TRUE(node.createTypeString(NODE_COLLISION_AVOIDANCE, type, {}));
  EXPECT_EQ(type, std::string("types/") + NODE_COLLISION_AVOIDANCE);
}

// The operations are a bit set: 1 read, 2 write, 4 create, 8 delete. Read, write and create each
// bring a reference to the type address; delete brings none, and an empty address brings none at
// all. For 0x7 the order is by name, with createType first, and not by bit.
TEST(NodesMetadata, ReferencesFollowTheOperationBitsSortedByType) {
  const struct {
    std::uint32_t operations;
    std::string typeAddress;
    std::vector<std::string> references;
  } rows[] = {
      {0x7, "types/x", {"createType", "readType", "writeType"}},
      {0x2, "types/x", {"writeType"}},
      {0x4, "", {}},
      {0x8, "types/x", {}},
  };
  for (const auto& row : rows) {
    MetaDataInfo info;
    info.description = "d";
    info.nodeClass = dl::NodeClass_Variable;
    info.operations = row.operations;
    std::unique_ptr<dl::MetadataT> m;
    ProviderHelper::createMetaData(row.typeAddress, info, [&](dl::DlResult r, const dl::Variant* v) {
      // An ASSERT inside the lambda leaves only the lambda. The test itself stops at the null
      // check on m after the call, which also catches a callback that never ran.
      ASSERT_EQ(r, dl::DlResult(dl::DL_OK));
      flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(v->getData()), v->getSize());
      ASSERT_TRUE(verifier.VerifyBuffer<dl::Metadata>(nullptr));
      // UnPack makes an owning copy, so the metadata can be checked after the callback's buffer is
      // gone.
      m.reset(flatbuffers::GetRoot<dl::Metadata>(v->getData())->UnPack());
    });
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->nodeClass, dl::NodeClass_Variable);
    EXPECT_EQ(m->operations->read, (row.operations & 1) != 0);
    EXPECT_EQ(m->operations->delete_, (row.operations & 8) != 0);
    EXPECT_FALSE(m->operations->browse);
    std::vector<std::string> types;
    for (const auto& ref : m->references) {
      types.push_back(ref->type);
      EXPECT_EQ(ref->targetAddress, row.typeAddress);
    }
    EXPECT_EQ(types, row.references) << row.operations;
  }
  // Without a description no metadata is built: the answer is an error with a null value. The
  // calls are counted because the checks inside the lambda would pass unnoticed if it never ran.
  MetaDataInfo noDescription;
  noDescription.operations = 2;
  int calls = 0;
  ProviderHelper::createMetaData("types/x", noDescription, [&](dl::DlResult r, const dl::Variant* v) {
    ++calls;
    EXPECT_EQ(r, dl::DlResult(dl::DL_INVALID_HANDLE));
    EXPECT_EQ(v, nullptr);
  });
  EXPECT_EQ(calls, 1);
}

// The result's name is appended to the formatted text, and the whole is limited to 255 characters.
// With 300 characters nothing of the suffix is left, and the helper still returns true.
TEST(NodesErrorAnswer, TheTextIsCutAt255AndZeroCodesAreLeftOut) {
  const std::string longText(300, 'a');
  Answer a = call([&](const auto& cb) {
    EXPECT_TRUE(ProviderHelper::sendDlErrorResponse(cb, dl::DL_FAILED, 0, 0, "%s", longText.c_str()));
  });
  EXPECT_EQ(a.text, std::string(255, 'a'));
  // A code that was left out of the table reads as 0, the default.
  EXPECT_EQ(a.mainCode, 0u);
  const std::string nearlyFull(250, 'b');
  a = call([&](const auto& cb) { ProviderHelper::sendDlErrorResponse(cb, dl::DL_FAILED, 1, 2, "%s", nearlyFull.c_str()); });
  // 250 characters leave room for 5 more, so the suffix is cut after " ,DLR".
  EXPECT_EQ(a.text, nearlyFull + " ,DLR");
  a = call([&](const auto& cb) { ProviderHelper::sendDlErrorResponse(cb, dl::DL_FAILED, 0, 0, "n=%d", 7); });
  EXPECT_EQ(a.text, "n=7 ,DLResult: DL_FAILED");
}

TEST(NodesOnADataLayer, AClientWritesTheRegisteredNode) {
  // The process id and the clock make the directory unique, so that test runs in parallel do not
  // share one.
  const auto base = std::filesystem::path(::testing::TempDir()) /
                    ("canodes_" + std::to_string(::getpid()) + "_" +
                     std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::filesystem::create_directories(base);
  dl::DatalayerSystemOptions options;
  options.startPauseMs = 0;
  options.tcpPortFrontend = 0;
  options.tcpPortBackend = 0;
  options.brokerStartDelayMs = 0;
  auto system = std::make_unique<dl::DatalayerSystem>(base.string(), options);
  system->start(true);
  {
    // The inner block makes the component, the client and their variants end before the data layer
    // they use is stopped below.
    MotionCollisionAvoidanceCmp cmp;
    cmp.setBundlePath(testing_support::buildPath(SCHEMA_ROOT));
    // The factory has to be set before init() and start(), and it belongs to the system, so it
    // must not be used once the system is gone.
    cmp.setDataLayer(system->factory());
    ASSERT_EQ(cmp.init(), 0);
    ASSERT_EQ(cmp.start(), 0);
    std::unique_ptr<dl::IClient> client(system->factory()->createClient("inproc:///tmp/datalayer/frontend"));
    ASSERT_NE(client, nullptr);
    dl::Variant value = guardParams(0.25, 1);
    dl::DlResult r = dl::DL_FAILED;
    // The nodes may not be reachable yet when start() returns, so the write is tried again every 5
    // ms for up to 3 s. At least one attempt is made.
    const auto end = std::chrono::steady_clock::now() + 3s;
    do {
      // writeSync puts the answer into the variant it was given, so the input must be built anew
      // for every attempt.
      value = guardParams(0.25, 1);
      r = client->writeSync(NODE_COLLISION_GUARD_STATE, &value, "");
      if (r == dl::DlResult(dl::DL_OK)) break;
      std::this_thread::sleep_for(5ms);
    } while (std::chrono::steady_clock::now() < end);
    ASSERT_EQ(r, dl::DlResult(dl::DL_OK));
    ASSERT_EQ(value.getType(), dl::VariantType::STRING);
    EXPECT_STREQ(value.getString(), "emergency stop");
    // Values that are no finite numbers cannot be graded: "unknown", not
    // the "monitoring" the rules would give a NaN gap.
    struct Row {
      double gap, ownBraking;
      const char* text;
    };
    // The last two rows are finite and are graded. 1e300 less 1.7e308 is far below zero and does
    // not overflow, so it is an emergency stop; a braking distance of -1 widens the gap of 2.5 to
    // 3.5, beyond the stop limit of 2.
    const Row rows[] = {{std::nan(""), 1, "unknown"},
                        {0.25, std::nan(""), "unknown"},
                        {std::numeric_limits<double>::infinity(), 1, "unknown"},
                        {1e300, 1.7e308, "emergency stop"},
                        {2.5, -1, "monitoring"}};
    for (const Row& row : rows) {
      dl::Variant v = guardParams(row.gap, row.ownBraking);
      ASSERT_EQ(client->writeSync(NODE_COLLISION_GUARD_STATE, &v, ""), dl::DlResult(dl::DL_OK)) << row.text;
      ASSERT_EQ(v.getType(), dl::VariantType::STRING);
      EXPECT_STREQ(v.getString(), row.text) << row.gap << " " << row.ownBraking;
    }
    dl::Variant type;
    EXPECT_EQ(client->readSync("types/motion/collision-avoidance/collision-guard-state", &type, ""),
              dl::DlResult(dl::DL_OK));
    {
      // Below one interval no check is made; from one interval on the nodes are found.
      ProviderMgr waiter;
      EXPECT_FALSE(waiter.waitForAllNodes(49));
      EXPECT_TRUE(waiter.waitForAllNodes(50));
      EXPECT_TRUE(waiter.stop()) << "without a provider";
    }

    // What a client sees of the refusals, through the broker.
    dl::Variant text;
    text.setValue(std::string("x"));
    // Ten digits and the terminator make up the 11 bytes passed on below, so the length matches
    // the array exactly.
    const char eleven[] = "0123456789";
    dl::Variant shortBuffer;
    shortBuffer.setFlatbuffers(eleven, 11);
    enum Op { READ, WRITE, CREATE };
    // One row is one request with its expected answer. The last row is a write that succeeds; its
    // detail is 0 because a state text carries no codes.
    const struct {
      Op op;
      const char* address;
      dl::Variant data;
      dl::DlResult result;
      std::string text;
      std::uint32_t detail;
    } refusals[] = {
        {READ, NODE_COLLISION_GUARD_STATE, dl::Variant(), dl::DL_UNSUPPORTED,
         "not implemented ,DLResult: DL_UNSUPPORTED", 0x0C57010Bu},
        {CREATE, NODE_COLLISION_AVOIDANCE, text, dl::DL_UNSUPPORTED, "not implemented ,DLResult: DL_UNSUPPORTED",
         0x0C57010Bu},
        {WRITE, NODE_COLLISION_GUARD_STATE, text, dl::DL_TYPE_MISMATCH,
         "type of data not flatbuffer ,DLResult: DL_TYPE_MISMATCH", 0x0C570101u},
        {WRITE, NODE_COLLISION_GUARD_STATE, shortBuffer, dl::DL_TYPE_MISMATCH,
         "check flatbuffer failed ,DLResult: DL_TYPE_MISMATCH", 0x0C570101u},
        {WRITE, NODE_COLLISION_GUARD_STATE, guardParams(1, 1, 7), dl::DL_TYPE_MISMATCH,
         "incorrect fbState ,DLResult: DL_TYPE_MISMATCH", 0x0C570101u},
        {WRITE, NODE_COLLISION_AVOIDANCE, avoidanceParams("X", false, 0.25), dl::DL_OK, "emergency stop", 0},
    };
    for (const auto& row : refusals) {
      SCOPED_TRACE(std::string(row.address) + " op " + std::to_string(row.op));
      // A copy is used because the call overwrites it: a refused request brings its diagnosis back
      // in the same variant that held the input.
      dl::Variant data = row.data;
      dl::DlResult got = dl::DL_FAILED;
      switch (row.op) {
        case READ: got = client->readSync(row.address, &data, ""); break;
        case WRITE: got = client->writeSync(row.address, &data, ""); break;
        case CREATE: got = client->createSync(row.address, &data, ""); break;
      }
      // Feeds the outcome through the same decoding as the direct handler calls, so texts and
      // codes can be compared in one way.
      const Answer a = call([&](const auto& cb) { cb(got, &data); });
      EXPECT_EQ(a.result, row.result);
      EXPECT_EQ(a.text, row.text);
      EXPECT_EQ(a.detailedCode, row.detail);
    }
    for (const char* node : {NODE_COLLISION_AVOIDANCE, NODE_COLLISION_GUARD_STATE}) {
      dl::Variant meta;
      ASSERT_EQ(client->metadataSync(node, &meta, ""), dl::DlResult(dl::DL_OK)) << node;
      flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(meta.getData()), meta.getSize());
      ASSERT_TRUE(verifier.VerifyBuffer<dl::Metadata>(nullptr)) << node;
      std::unique_ptr<dl::MetadataT> m(flatbuffers::GetRoot<dl::Metadata>(meta.getData())->UnPack());
      EXPECT_EQ(m->nodeClass, dl::NodeClass_Method) << node;
      // Sub-tables may be missing after unpacking, so the pointer is checked before it is
      // followed, and the number of references before the first is read.
      ASSERT_NE(m->operations, nullptr);
      EXPECT_TRUE(m->operations->write && !m->operations->read && !m->operations->create &&
                  !m->operations->delete_ && !m->operations->browse)
          << node;
      ASSERT_EQ(m->references.size(), 1u) << node;
      EXPECT_EQ(m->references[0]->type, "writeType");
      EXPECT_EQ(m->references[0]->targetAddress, std::string("types/") + node);
    }
    // The component is stopped while the data layer still runs. The factory pointer is then
    // cleared from the singleton, which would otherwise keep it after the system is destroyed.
    cmp.stop();
    cmp.deinit();
    ExtDepMgr::getInstance().setDatalayerFactory(nullptr);
  }
  // The directory is removed last, when the system that was given it no longer exists.
  system->stop(false);
  system.reset();
  std::filesystem::remove_all(base);
}

}  // namespace
