// The flex-profile execution and event-condition state nodes through a real
// data layer: the writable control word and its refusals, the status word,
// the execution values of an idle profile, and the collection node.

#include "cfg_nodes_fixture.h"
#include "axsStateCamInObj_generated.h"
#include "axsStateFlexProfileObj_generated.h"
#include "impl/provider/nodes/state/node_state_cam_in.h"
#include "axsStateSingleFlexProfile_generated.h"
#include "impl/provider/nodes/state/node_state_flex_exec.h"
#include "impl/provider/nodes/state/node_state_flexprofile.h"
#include "metadata_generated.h"
#include "motion/core/data/ext_data_mgr.h"
#include "motion/sync/sync_sys_c_if.h"
#include "testing/build_path.h"

namespace nodes_test {
namespace {

// Mounts a flex data part on axis X1, starts a second provider manager for the state nodes, and
// checks what clients get back under the flexprofile and cam-in addresses. Values travel both
// ways: a test sets a word on the flex data and reads it through the data layer, or writes through
// the data layer and looks at the flex data. Expected texts and names mostly come from the flex
// profile manager or a sibling node. Where the broker would answer by itself, or a null value is
// wanted, the test builds the node and calls its handler with a counting callback.
const std::string FLEX_STATE = "motion/axs/X1/state/functions/coupling/sync-motion/flexprofile";

// Adds flex data and a state provider to the configuration fixture. The base set-up has to come
// first, because axis, dlSystem and the profile configuration used here are inherited from it.
class StateFlexTest : public CfgNodesTest {
 protected:
  void SetUp() override {
    CfgNodesTest::SetUp();
    // A failed ASSERT in the base set-up only returns from that function, so without this check
    // the code below would go on with a half-built fixture.
    if (HasFatalFailure()) return;
    std::vector<std::unique_ptr<motion::core::data::IExtDataPart>> parts;
    parts.push_back(std::make_unique<motion::sync::data::AxsFlexData>());
    // Taken before the vector is moved away. Moving the unique_ptr leaves the object where it is,
    // so the address still holds afterwards.
    flexData = static_cast<motion::sync::data::AxsFlexData*>(parts[0].get());
    std::unique_ptr<motion::core::data::IExtData> ext =
        std::make_unique<motion::core::data::ExtData>(std::move(parts));
    axis.data.setExtData(ext);
    // The flex part is the only entry in parts, at index 0, and the handle is set to the same
    // number.
    motion::sync::Frame::getInstance().setExtDataHandleFlex(0);
    stateMgr = std::make_unique<TestProviderMgr>(dlSystem->factory(), testing_support::buildPath(SYNC_NODE_BFBS_DIR));
    motion::sync::provider::NodeStateBase::addStateFlexprofilesNodes(*stateMgr);
    motion::sync::provider::NodeStateBase::addStateCamInNodes(*stateMgr);
    ASSERT_TRUE(stateMgr->run());
    // Polls for at most 400 rounds with 5 ms of sleep, about two seconds, until the control node
    // answers. Running out of rounds is no failure here; it shows up in the first check of the
    // test itself.
    for (int i = 0; i < 400 && read(FLEX_STATE + "/event-condition/control").result != dl::DL_OK; ++i) {
      std::this_thread::sleep_for(5ms);
    }
  }
  // The state provider was built on the factory of the inherited dlSystem, so it goes before the
  // base fixture is torn down.
  void TearDown() override {
    stateMgr.reset();
    CfgNodesTest::TearDown();
  }
  // The parameter type fixes the variant to UINT64, the type the control word takes; a plain
  // literal could select another setValue overload.
  dl::Variant u64(std::uint64_t v) {
    dl::Variant x;
    x.setValue(v);
    return x;
  }
  // Not owned: the unique_ptr for this object went into the ExtData handed to the axis.
  motion::sync::data::AxsFlexData* flexData = nullptr;
  std::unique_ptr<TestProviderMgr> stateMgr;
};

TEST_F(StateFlexTest, ControlWordRoundTripsAndRefusesOtherTypes) {
  const std::string control = FLEX_STATE + "/event-condition/control";
  // With all 64 bits set, a narrowing to 32 bits anywhere on the way would change the value read
  // back.
  ASSERT_EQ(write(control, u64(0xFFFFFFFFFFFFFFFFull)).result, dl::DL_OK);
  Answer back = read(control);
  ASSERT_EQ(back.result, dl::DL_OK);
  EXPECT_EQ(back.value.getType(), dl::VariantType::UINT64);
  EXPECT_EQ(back.value.getUint64(), 0xFFFFFFFFFFFFFFFFull);
  EXPECT_EQ(flexData->getFlexConditionControl(), 0xFFFFFFFFFFFFFFFFul) << "the flex step reads this word";

  // The C entry point writes the same word.
  MOV_KERNEL_SetFlexProfileEventConditionControl(nullptr, "X1", 0x5A);
  // From here on the word is 0x5A, which differs from the 7 and the 1 tried below, so a refused
  // write that still got through would be noticed.
  EXPECT_EQ(read(control).value.getUint64(), 0x5Au);

  struct Case {
    const char* what;
    dl::Variant value;
  };
  dl::Variant i64;
  i64.setValue(std::int64_t{7});
  dl::Variant u32;
  u32.setValue(std::uint32_t{7});
  // The value 7 would fit the word in both integer cases, so the refusal can only come from the
  // type: nothing is converted, not even a wider or narrower integer.
  const Case cases[] = {{"int64", i64}, {"uint32", u32}, {"string", text("7")}};
  for (const auto& c : cases) {
    const Answer refused = write(control, c.value);
    EXPECT_EQ(refused.result, dl::DL_TYPE_MISMATCH) << c.what;
    EXPECT_EQ(refused.mainCode(), 0x090F0053u) << c.what;
    EXPECT_EQ(refused.detailCode(), 0x0C570101u) << c.what;
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with this phrase; whatever follows it is left open.
    EXPECT_EQ(refused.text().rfind("Wrong type of data", 0), 0u) << refused.text();
    EXPECT_EQ(read(control).value.getUint64(), 0x5Au) << c.what << ": word unchanged";
  }

  // No value at all: answered directly, as the provider would hand it on.
  motion::sync::provider::NodeAxsStateFlexEventControl node(*mgr);
  int answers = 0;
  Answer none;
  // The callback copies the variant, so the checks below do not depend on how long the node keeps
  // its answer. A null pointer leaves none.value empty.
  node.onWrite(control, nullptr, [&](dl::DlResult r, const dl::Variant* v) {
    ++answers;
    none.result = r;
    if (v != nullptr) none.value = *v;
  });
  // Exactly one answer is required: zero would leave a caller waiting, and two would complete the
  // same request twice.
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(none.result, dl::DL_INVALID_HANDLE);
  EXPECT_EQ(none.text().rfind("Can not write address: " + control, 0), 0u) << none.text();
  // The same through the broker: a write that carries no value.
  const Answer empty = write(control, dl::Variant());
  EXPECT_EQ(empty.result, dl::DL_INVALID_HANDLE);
  EXPECT_EQ(empty.text().rfind("Can not write address: " + control, 0), 0u) << empty.text();
  EXPECT_EQ(read(control).value.getUint64(), 0x5Au);

  const Answer unknown = write("motion/axs/NOPE/state/functions/coupling/sync-motion/flexprofile/event-condition/control",
                               u64(1));
  // An unknown axis gives an address error although the value has the right type, and the word of
  // X1 stays at 0x5A.
  EXPECT_EQ(unknown.result, dl::DL_INVALID_ADDRESS);
  EXPECT_EQ(flexData->getFlexConditionControl(), 0x5Aul);
}

TEST_F(StateFlexTest, StatusExecutionValuesAndMetadata) {
  // Highest and lowest bit together: losing the upper half would leave 1, and losing the lowest
  // bit would leave 0x8000000000000000.
  flexData->setFlexConditionStatus(0x8000000000000001ul);
  const Answer status = read(FLEX_STATE + "/event-condition/state");
  ASSERT_EQ(status.result, dl::DL_OK);
  EXPECT_EQ(status.value.getUint64(), 0x8000000000000001ull);
  // The value has the type that the control node accepts, so the refusal comes from the node being
  // read-only.
  EXPECT_EQ(write(FLEX_STATE + "/event-condition/state", u64(1)).result, dl::DL_UNSUPPORTED);

  // An idle basic profile: nothing active.
  struct Exec {
    const char* leaf;
    dl::VariantType type;
    const char* typeAddress;
  };
  const Exec execs[] = {
      {"/execution-info/active-profile", dl::VariantType::STRING, "types/datalayer/string"},
      {"/execution-info/active-segment", dl::VariantType::UINT32, "types/datalayer/uint32"},
      {"/execution-info/wait-for-switch", dl::VariantType::BOOL8, "types/datalayer/bool8"},
      {"/execution-info/single-execution-done", dl::VariantType::BOOL8, "types/datalayer/bool8"},
  };
  for (const auto& e : execs) {
    const Answer a = read(FLEX_STATE + e.leaf);
    ASSERT_EQ(a.result, dl::DL_OK) << e.leaf << " " << a.text();
    EXPECT_EQ(a.value.getType(), e.type) << e.leaf;
    // One zero is expected for the string, the number and both flags alike, so the table needs no
    // column for values.
    EXPECT_EQ(a.value.getValueWord(), 0u) << e.leaf;
    const Answer m = metadata(FLEX_STATE + e.leaf);
    ASSERT_EQ(m.result, dl::DL_OK) << e.leaf;
    const auto* meta = m.table<dl::Metadata>();
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->nodeClass(), dl::NodeClass_Variable);
    EXPECT_TRUE(meta->descriptionUrl()->str().empty());
    ASSERT_NE(meta->references(), nullptr);
    EXPECT_EQ(meta->references()->Get(0)->targetAddress()->str(), e.typeAddress) << e.leaf;
  }

  // Metadata is refused for an axis that does not exist, and the text repeats the full requested
  // address.
  const std::string bad = "motion/axs/NOPE/state/functions/coupling/sync-motion/flexprofile/event-condition/state";
  const Answer badMeta = metadata(bad);
  EXPECT_EQ(badMeta.result, dl::DL_INVALID_ADDRESS);
  EXPECT_EQ(badMeta.mainCode(), 0x090F2001u);
  EXPECT_EQ(badMeta.text().rfind("object not found at address " + bad, 0), 0u) << badMeta.text();

  const Answer profiles = metadata(FLEX_STATE + "/profiles");
  ASSERT_EQ(profiles.result, dl::DL_OK);
  const auto* pm = profiles.table<dl::Metadata>();
  ASSERT_NE(pm, nullptr);
  EXPECT_EQ(pm->nodeClass(), dl::NodeClass_Collection);
  EXPECT_TRUE(pm->operations()->browse());
  EXPECT_FALSE(pm->operations()->read());
  // The read is refused in line with the metadata, which offers browse but not read.
  EXPECT_EQ(read(FLEX_STATE + "/profiles").result, dl::DL_UNSUPPORTED);
}

TEST_F(StateFlexTest, CamInObjectAndExecutionValues) {
  const std::string camIn = "motion/axs/X1/state/functions/coupling/sync-motion/cam-in";
  // Results go out through references because ASSERT macros need a function returning void. A
  // failed ASSERT leaves only this lambda, and the caller carries on with whatever its variables
  // held.
  auto readTable = [&](bool& gain, std::string& table) {
    const Answer a = read(camIn);
    ASSERT_EQ(a.result, dl::DL_OK) << a.text();
    const auto* t = a.table<motion::sync::fbtypes::AxsStateCamInObj>();
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->activePointTable(), nullptr) << "the name is always written";
    table = t->activePointTable()->str();
    EXPECT_FALSE(t->waitForSwitch());
    EXPECT_FALSE(t->singleExecutionDone());
    gain = t->waitForSwitchGain();
  };
  // Both variables start with values the first read must replace, so a lambda that returned early
  // cannot pass the two checks after it.
  bool gain = true;
  std::string table = "x";
  readTable(gain, table);
  EXPECT_EQ(table, "") << "no line shaft running";
  EXPECT_FALSE(gain);
  // The gain wait follows the axis' flex data, not the CamIn object.
  flexData->setWaitForSwitchPosGain(true);
  readTable(gain, table);
  EXPECT_TRUE(gain);
  // The single leaf has to agree with the field inside the object table.
  EXPECT_TRUE(read(camIn + "/execution-info/wait-for-switch-gain").value.getBool8());
  EXPECT_EQ(read(camIn + "/execution-info/active-point-table").value.getString(), std::string());

  struct Meta {
    std::string address;
    dl::NodeClass nodeClass;
    const char* type;
  };
  const Meta metas[] = {
      {camIn, dl::NodeClass_Resource, "types/motion/axs/state/functions/coupling/sync-motion/cam-in"},
      {camIn + "/execution-info/active-point-table", dl::NodeClass_Variable, "types/datalayer/string"},
      {camIn + "/execution-info/wait-for-switch", dl::NodeClass_Variable, "types/datalayer/bool8"},
      {camIn + "/execution-info/wait-for-switch-gain", dl::NodeClass_Variable, "types/datalayer/bool8"},
      {camIn + "/execution-info/single-execution-done", dl::NodeClass_Variable, "types/datalayer/bool8"},
  };
  for (const auto& m : metas) {
    const Answer a = metadata(m.address);
    ASSERT_EQ(a.result, dl::DL_OK) << m.address;
    const auto* meta = a.table<dl::Metadata>();
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->nodeClass(), m.nodeClass) << m.address;
    ASSERT_NE(meta->references(), nullptr);
    EXPECT_EQ(meta->references()->Get(0)->targetAddress()->str(), m.type) << m.address;
  }
  // The schema is registered under the type the metadata names.
  dl::Variant type;
  EXPECT_EQ(client->readSync("types/motion/axs/state/functions/coupling/sync-motion/cam-in", &type, ""), dl::DL_OK);

  // The empty leaf addresses the cam-in object itself, so object and leaf are checked for the same
  // refusal.
  for (const char* leaf : {"", "/execution-info/wait-for-switch"}) {
    const std::string bad = std::string("motion/axs/NOPE/state/functions/coupling/sync-motion/cam-in") + leaf;
    const Answer a = read(bad);
    EXPECT_EQ(a.result, dl::DL_INVALID_ADDRESS) << bad;
    EXPECT_EQ(a.text().rfind("object not found at address " + bad, 0), 0u) << a.text();
  }
  EXPECT_EQ(write(camIn, text("x")).result, dl::DL_UNSUPPORTED);
}

TEST_F(StateFlexTest, SingleProfileStateBrowseAndRefusals) {
  const std::string profiles = FLEX_STATE + "/profiles";
  auto basic = flexCfg->getFlexprofileMgr()->findProfile("flexprofileBasic");
  ASSERT_NE(basic, nullptr);
  // Browse asked of the node itself: the broker answers a browse of a
  // registered pattern's parent on its own.
  motion::sync::provider::NodeAxsStateSingleFlexprofile node(*mgr);
  // Calls the handler directly, insists on a single answer and returns it in the form that read()
  // gives.
  auto browseNode = [&](const std::string& address) {
    Answer a;
    int answers = 0;
    node.onBrowse(address, [&](dl::DlResult r, const dl::Variant* v) {
      ++answers;
      a.result = r;
      if (v != nullptr) a.value = *v;
    });
    EXPECT_EQ(answers, 1);
    return a;
  };
  motion::sync::DiagDataRT diag{};
  const std::vector<std::string> all{"0", "1", "2", "3"};
  std::string expectedState;
  basic->getAccessState("3", expectedState, "test", diag);
  // An empty expectation would let the later comparisons succeed with an empty access state.
  ASSERT_FALSE(expectedState.empty());

  const Answer one = read(profiles + "/3");
  ASSERT_EQ(one.result, dl::DL_OK) << one.text();
  const auto* t = one.table<motion::sync::fbtypes::AxsStateSingleFlexProfile>();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->name()->str(), "3");
  EXPECT_EQ(t->accessState()->str(), expectedState);
  // Profile 0 exists and 9 does not, yet both give the full list: the last part of the address
  // does not narrow a browse.
  for (const char* any : {"/0", "/9"}) {
    EXPECT_EQ(browseNode(profiles + any).strings(), all) << any;
  }

  // One name is a number beyond the last profile, 3, and the other is no number at all; both take
  // the same refusal path.
  for (const char* missing : {"7", "x"}) {
    const std::string address = profiles + "/" + missing;
    const Answer r = read(address);
    const Answer md = metadata(address);
    // Pointers, because an initializer list of Answer objects would copy them.
    for (const Answer* ap : {&r, &md}) {
      const Answer& a = *ap;
      EXPECT_EQ(a.result, dl::DL_INVALID_ADDRESS) << address;
      EXPECT_EQ(a.mainCode(), 0x090F0051u) << address;
      EXPECT_EQ(a.detailCode(), 0x0C570101u) << address;
      EXPECT_EQ(a.text().rfind(std::string("Could not find single flexprofile ") + missing, 0), 0u) << a.text();
    }
  }
  const Answer m = metadata(profiles + "/0");
  ASSERT_EQ(m.result, dl::DL_OK);
  const auto* meta = m.table<dl::Metadata>();
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(meta->references()->Get(0)->targetAddress()->str(),
            "types/motion/axs/state/functions/coupling/sync-motion/flexprofile/profiles/singleprof");
  dl::Variant type;
  EXPECT_EQ(client->readSync("types/motion/axs/state/functions/coupling/sync-motion/flexprofile/profiles/singleprof",
                             &type, ""),
            dl::DL_OK);

  // The vector of every profile, as the object node takes it.
  flatbuffers::FlatBufferBuilder b;
  using Vec = flatbuffers::Vector<flatbuffers::Offset<motion::sync::fbtypes::AxsStateSingleFlexProfile>>;
  flatbuffers::Offset<Vec> offset;
  EXPECT_TRUE(node.createAllSingleProfilesFB(profiles, b, basic, offset));
  // A bare table with the vector as its first field, to read it back.
  const auto start = b.StartTable();
  // A vtable starts with two 16-bit sizes, so the entry of the first field sits at byte 4 and a
  // second would sit at 6. The vector has to be complete before StartTable, since FlatBuffers does
  // not allow building one inside an open table.
  b.AddOffset(4, offset);
  b.Finish(flatbuffers::Offset<flatbuffers::Table>(b.EndTable(start)));
  const auto* vec = flatbuffers::GetRoot<flatbuffers::Table>(b.GetBufferPointer())->GetPointer<const Vec*>(4);
  ASSERT_NE(vec, nullptr);
  // Must stop the test on a mismatch, as the loop below indexes both lists up to 3.
  ASSERT_EQ(vec->size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(vec->Get(i)->name()->str(), all[i]);
  EXPECT_EQ(vec->Get(3)->accessState()->str(), expectedState);
}

// The whole object in one table: the profiles in index order with their
// access states, both event words as stored, the execution values.
TEST_F(StateFlexTest, FlexprofileObjectNodeAnswersTheWholeState) {
  // Differs from the control word written next, so swapped state and control fields would be
  // caught.
  flexData->setFlexConditionStatus(0x11ul);
  ASSERT_EQ(write(FLEX_STATE + "/event-condition/control", u64(0xFFFFFFFFFFFFFFFFull)).result, dl::DL_OK);
  const Answer a = read(FLEX_STATE);
  ASSERT_EQ(a.result, dl::DL_OK) << a.text();
  const auto* t = a.table<motion::sync::fbtypes::AxsStateFlexProfileObj>();
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->profiles(), nullptr);
  std::vector<std::string> names;
  flexCfg->getFlexprofileMgr()->findProfile("flexprofileBasic")->getAllGroupNames(names);
  // Equal sizes are a precondition for names[i] in the loop, hence ASSERT.
  ASSERT_EQ(t->profiles()->size(), names.size());
  for (flatbuffers::uoffset_t i = 0; i < t->profiles()->size(); ++i) {
    EXPECT_EQ(t->profiles()->Get(i)->name()->str(), names[i]);
    EXPECT_FALSE(t->profiles()->Get(i)->accessState()->str().empty());
  }
  ASSERT_NE(t->eventCondition(), nullptr);
  EXPECT_EQ(t->eventCondition()->state(), 0x11u);
  EXPECT_EQ(t->eventCondition()->control(), 0xFFFFFFFFFFFFFFFFull);
  ASSERT_NE(t->executionInfo(), nullptr);
  ASSERT_NE(t->executionInfo()->activeProfile(), nullptr);
  const Answer active = read(FLEX_STATE + "/execution-info/active-profile");
  ASSERT_EQ(active.result, dl::DL_OK);
  // Compared with the execution node instead of a literal, so the test demands agreement between
  // the two, whatever the idle name is.
  EXPECT_EQ(t->executionInfo()->activeProfile()->str(), std::string(active.value.getString()))
      << "the same value as the execution node";
  EXPECT_EQ(t->executionInfo()->activeSegment(), 0u);
  EXPECT_FALSE(t->executionInfo()->waitForSwitch());

  const Answer m = metadata(FLEX_STATE);
  ASSERT_EQ(m.result, dl::DL_OK);
  const auto* meta = m.table<dl::Metadata>();
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(meta->nodeClass(), dl::NodeClass_Resource);
  EXPECT_EQ(meta->references()->Get(0)->targetAddress()->str(),
            "types/motion/axs/state/functions/coupling/sync-motion/flexprofile");
  const std::string bad = "motion/axs/NOPE/state/functions/coupling/sync-motion/flexprofile";
  EXPECT_EQ(read(bad).result, dl::DL_INVALID_ADDRESS);
  EXPECT_EQ(metadata(bad).result, dl::DL_INVALID_ADDRESS);

  // The browse names the axis' flex-profile objects (asked of the node: the
  // broker answers a browse of a node with registered children itself).
  motion::sync::provider::NodeAxsStateFlexprofileObj node(*mgr);
  Answer listed;
  int answers = 0;
  node.onBrowse(FLEX_STATE, [&](dl::DlResult r, const dl::Variant* v) {
    ++answers;
    listed.result = r;
    if (v != nullptr) listed.value = *v;
  });
  EXPECT_EQ(answers, 1);
  ASSERT_EQ(listed.result, dl::DL_OK);
  EXPECT_EQ(listed.strings(), (std::vector<std::string>{"flexprofileBasic", "flexprofileCamIn"}));
  // The schema name is a C string, so its characters are compared, not the pointers; at(0) throws
  // if the node lists no type.
  EXPECT_STREQ(node.getTypeInformation().at(0).second, "axsStateFlexProfileObj.bfbs");
}

}  // namespace
}  // namespace nodes_test
