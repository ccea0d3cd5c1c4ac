// The component over a real data layer: life cycle and states, the manager
// operations, the nodes with their error answers, backup and restore
// through the persistence service, and a suspend cycle.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "comm/axisprofile/canopen_profile.h"
#include "component_fixture.h"
#include "node_metadata_check.h"
#include "trace_capture.h"
#include "common/systemhandler/i_system_state2.h"
#include "metadata_generated.h"
#include "aprBootState_generated.h"
#include "persistence_param_generated.h"
#include "axisprofile_manager_test_access.h"

using namespace comm::axisprofile;
using comm::datalayer::DlResult;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;

namespace axprof_test {

namespace {

// Builds the text a node's diagnosis is expected to carry: the node's own message followed by the
// result. The suffix is there even if the message is empty, which several tests below rely on.
std::string withSuffix(const std::string& text, DlResult result) {
  return text + " ,DLResult: " + result.toString();
}

// A file that cannot be opened yields an empty text, as nothing is read from the stream. The tests
// use this to check that a file is gone, so a missing file and an empty one look the same here.
std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Without a persistence helper init fails before managers or the state machine exist. The getters
// must then answer null, and the operations an error, instead of reaching for objects that were
// not built.
TEST(ComponentLifeCycle, InitWithoutPersistenceBuildsNothing) {
  AxisProfileCmp cmp;
  EXPECT_EQ(cmp.init(), AXPROF_FRAMEWORK_ERROR);
  EXPECT_EQ(cmp.getAxisProfileManager(), nullptr);
  EXPECT_EQ(cmp.getStateMachine(), nullptr);
  EXPECT_EQ(cmp.getAxisProfileState(), nullptr);
  std::vector<std::string> names;
  EXPECT_EQ(cmp.getAxisProfileStateNames(names), APR_FAILED);
  EXPECT_EQ(cmp.requestAxisProfileState("Running"), APR_FAILED);
  EXPECT_EQ(cmp.wakeupBkThread(), APR_NULL_POINTER);
  // Without a running component the manager operations are refused.
  std::shared_ptr<const IAxisProfileC> c;
  EXPECT_EQ(cmp.createAxisProfile(APR_TYPE_COE, "X1"), APR_NOT_ALLOWED);
  EXPECT_EQ(cmp.connectAxisProfile("X1", c), APR_NOT_ALLOWED);
}

namespace {
// A system handler that keeps the record it was given and hands out one
// component handle.
class RecordingSystemState : public common::systemhandler::ISystemState2 {
 public:
  class Handle : public common::systemhandler::IComponent {
   public:
    std::string getName() const override { return "axis.profile"; }
    int32_t setState(const common::systemhandler::ComponentState& state) override {
      m_state = state.getState();
      return 0;
    }
    common::systemhandler::ComponentState getState() override {
      return common::systemhandler::ComponentState(m_state);
    }
    int32_t unregister() override {
      ++unregistered;
      return 0;
    }
    int unregistered = 0;

   private:
    uint32_t m_state = 0;
  };
  std::shared_ptr<common::systemhandler::IComponent> registerComponent(const Variant& description) override {
    type = description.getType();
    // Copies the bytes during the call, because the description belongs to the caller and need not
    // outlive the registration. The test looks into the record afterwards.
    const auto* bytes = static_cast<const uint8_t*>(description.getData());
    record.assign(bytes, bytes + description.getSize());
    return handle;
  }
  VariantType type = VariantType::UNKNOWN;
  std::vector<uint8_t> record;
  std::shared_ptr<Handle> handle = std::make_shared<Handle>();
};
}  // namespace

TEST(ComponentLifeCycle, RegistrationRecordForTheSystemHandler) {
  AxisProfileCmp cmp;
  TraceCapture traces;
  // A null interface is reported in the trace and leaves the component unregistered; removing a
  // null interface must be harmless as well.
  cmp.addSystemState(nullptr);
  EXPECT_TRUE(traces.contains("Interface 'ISystemState2' not available."));
  EXPECT_EQ(cmp.getSystemStateComponent(), nullptr);
  cmp.removeSystemState(nullptr);

  RecordingSystemState system;
  cmp.addSystemState(&system);
  EXPECT_EQ(cmp.getSystemStateComponent(), system.handle);
  ASSERT_EQ(system.type, VariantType::FLATBUFFERS);
  ASSERT_FALSE(system.record.empty());
  // Reads the record without its generated type, by offsets into the table's field index.
  // Flatbuffers numbers these from 4 in steps of 2, so 4 is the first field, 6 the second and 8
  // the third.
  const auto* root = flatbuffers::GetRoot<flatbuffers::Table>(system.record.data());
  ASSERT_NE(root->GetPointer<const flatbuffers::String*>(4), nullptr);
  EXPECT_EQ(root->GetPointer<const flatbuffers::String*>(4)->str(), "axis.profile");
  const auto* kind = root->GetPointer<const flatbuffers::Table*>(6);
  ASSERT_NE(kind, nullptr);
  // The default of 0 is returned for an absent field, so the comparison with 7 also proves that
  // the field was written.
  EXPECT_EQ(kind->GetField<uint8_t>(4, 0), 7);
  const auto* meta = root->GetPointer<const comm::datalayer::Metadata*>(8);
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(meta->nodeClass(), comm::datalayer::NodeClass_Variable);
  EXPECT_TRUE(meta->operations()->read());
  EXPECT_FALSE(meta->operations()->browse());
  // Reading false does not tell a written false from a field left out. The flag must be in the
  // buffer, so its presence is checked apart from its value.
  EXPECT_TRUE(flatbuffers::IsFieldPresent(meta->operations(), comm::datalayer::AllowedOperations::VT_BROWSE));
  EXPECT_EQ(meta->description()->str(), "provides axis profile configuration for Ordix CORE systems");
  EXPECT_EQ(meta->descriptionUrl()->str(), "");
  EXPECT_EQ(meta->displayName()->str(), "Motion-Axisprofile");
  ASSERT_EQ(meta->references()->size(), 1u);
  EXPECT_EQ(meta->references()->Get(0)->type()->str(), "readType");
  EXPECT_EQ(meta->references()->Get(0)->targetAddress()->str(), "types/systemhandler/state");

  cmp.removeSystemState(&system);
  // Removing the system handler must unregister the component once and drop the handle; a second
  // call would leave the counter at 2.
  EXPECT_EQ(system.handle->unregistered, 1);
  EXPECT_EQ(cmp.getSystemStateComponent(), nullptr);
}

TEST(ProviderManager, SystemNodesFirstThenTheProfileSubtreeAndStopWithoutRun) {
  AxisProfileCmp cmp;
  provider::ProviderMgr& mgr = AxisProfileCmpTestAccess::providerMgr(cmp);
  // run refuses to work until init has given the manager its component.
  EXPECT_FALSE(mgr.run());  // no component yet
  mgr.init(&cmp);
  const auto& nodes = provider::ProviderMgrTestAccess::nodes(mgr);
  // Ten system nodes take the places 0 to 9 and the 23 profile nodes follow as 10 to 32. The
  // literal indexes below depend on this split, so a node added to the first group shifts those of
  // the profile subtree.
  ASSERT_EQ(nodes.size(), 10u + 23u);
  EXPECT_EQ(nodes[0].address, "axisprofile/system/config/load");
  EXPECT_EQ(nodes[3].address, "axisprofile/system/opstate/cmd/*");
  EXPECT_EQ(nodes[9].address, "axisprofile/admin/cfg/make-persistent/*");
  EXPECT_EQ(nodes[10].address, "axisprofile/profiles");
  EXPECT_EQ(nodes[11].address, "axisprofile/profiles/*");
  // The list and the single profile are separate registrations with a handler each, although the
  // second address only adds a wildcard to the first.
  EXPECT_NE(nodes[10].node, nodes[11].node);
  EXPECT_EQ(nodes[32].address, "axisprofile/profiles/*/state/device-pos-offset");
  EXPECT_STREQ(nodes[12].node->getBfbsName(), "profileConfig.bfbs");
  EXPECT_EQ(nodes[32].node->getBfbsName(), nullptr);
  const std::vector<std::string> system = {
      "axisprofile/system/config/load",    "axisprofile/system/config/save",
      "axisprofile/system/opstate/cmd",    "axisprofile/system/opstate/cmd/*",
      "axisprofile/system/opstate/actual", "axisprofile/system/boot-state",
      "axisprofile/system/boot-timeout",   "axisprofile/admin/cfg/save",
      "axisprofile/admin/cfg/load",        "axisprofile/admin/cfg/make-persistent/*"};
  for (size_t i = 0; i < system.size(); ++i) EXPECT_EQ(nodes[i].address, system[i]) << i;
  // The profile subtree, in the registry's order.
  const std::string c = "axisprofile/profiles/*/cfg";
  const std::vector<std::string> subtree = {
      "axisprofile/profiles", "axisprofile/profiles/*", c, c + "/load", c + "/save", c + "/input-buffer",
      c + "/output-buffer", c + "/input-mapping", c + "/input-mapping/*", c + "/output-mapping",
      c + "/output-mapping/*", c + "/device-address", c + "/device-name", c + "/profileBasicData",
      c + "/drive-number", c + "/profile-category", c + "/scaling-information",
      c + "/scaling-information/scaling-strategy", c + "/scaling-information/device-scaling-type",
      c + "/scaling-information/scaling-numerator", c + "/scaling-information/scaling-denominator",
      c + "/scaling-information/resolution", "axisprofile/profiles/*/state/device-pos-offset"};
  // The subtree begins after the ten system nodes, hence the offset of 10.
  for (size_t i = 0; i < subtree.size(); ++i) EXPECT_EQ(nodes[10 + i].address, subtree[i]) << i;
  // Without a data-layer factory there is nothing to run or stop.
  EXPECT_TRUE(mgr.run());
  EXPECT_TRUE(mgr.stop());
  // Stopping twice must succeed, and so must stopping when nothing was registered.
  EXPECT_TRUE(mgr.stop());
}

TEST_F(ComponentTest, StatesAndManagerOperationsOutsideThem) {
  startComponent();
  std::vector<std::string> names;
  ASSERT_EQ(cmp.getAxisProfileStateNames(names), APR_OK);
  EXPECT_EQ(names, (std::vector<std::string>{"Error", "Booting", "Running", "Configuration"}));
  // A name that is no state is an invalid argument, while a known state that cannot be reached
  // from here fails. The two codes let a caller tell a typing error from a bad moment.
  EXPECT_EQ(cmp.requestAxisProfileState("Idle"), APR_INVALID_ARGUMENT);
  EXPECT_EQ(cmp.requestAxisProfileState("Configuration"), APR_FAILED);  // the current state
  EXPECT_EQ(cmp.requestAxisProfileState("Running"), APR_FAILED);        // no edge from Configuration
  // Creates and connects a profile while this is allowed, so that the refusals in the error state
  // below are due to the state and not to a missing profile.
  ASSERT_EQ(cmp.createAxisProfile(APR_TYPE_COE, "X1"), APR_OK);
  std::shared_ptr<const IAxisProfileC> table;
  EXPECT_EQ(cmp.connectAxisProfile("X1", table), APR_OK);

  ASSERT_EQ(cmp.requestAxisProfileState("Error"), APR_OK);
  ASSERT_TRUE(waitState("Error"));
  // In the error state the create, delete and connect calls are refused. Lookups still work, and
  // the profile made before is kept.
  EXPECT_EQ(cmp.createAxisProfile(APR_TYPE_COE, "X2"), APR_NOT_ALLOWED);
  EXPECT_EQ(cmp.deleteAxisProfile("X1"), APR_NOT_ALLOWED);
  std::shared_ptr<const IAxisProfileC> other;
  EXPECT_EQ(cmp.connectAxisProfile("X1", other), APR_NOT_ALLOWED);
  EXPECT_TRUE(cmp.profileExists("X1"));
  EXPECT_EQ(cmp.getConfiguredProfileNumber(), 1u);
  // The node's create goes through the same rule.
  const NodeAnswer answer = create("axisprofile/profiles", profileTable("X3", 2));
  EXPECT_EQ(answer.result, comm::datalayer::DL_CREATION_FAILED);
  EXPECT_EQ(answer.text(), withSuffix("create profile failed", comm::datalayer::DL_CREATION_FAILED));
}

TEST_F(ComponentTest, HundredTwentyEightProfilesAndNoMore) {
  startComponent();
  // The names P0 to P127 fill the limit of 128. One more is refused and the count stays as it was.
  for (int i = 0; i < 128; ++i) ASSERT_EQ(cmp.createAxisProfile(APR_TYPE_COE, "P" + std::to_string(i)), APR_OK) << i;
  EXPECT_EQ(cmp.createAxisProfile(APR_TYPE_COE, "P128"), APR_MAX_PROFILES);
  EXPECT_EQ(cmp.getConfiguredProfileNumber(), 128u);
}

// The manager's map of profiles has no lock of its own: the lookup takes the
// component's lock, so a create or delete made at the same time never
// changes the map under it (a data race, and a crash when a lookup walks a
// node the delete frees); the count is an atomic kept beside the map.
TEST_F(ComponentTest, LookupsDuringCreateAndDeleteSeeAWholeMap) {
  startComponent();
  ASSERT_EQ(cmp.createAxisProfile(APR_TYPE_COE, "X1"), APR_OK);
  std::atomic<bool> done{false};
  std::thread changer([&] {
    for (int i = 0; i < 100; ++i) {
      // The names run through X2 to X5, as i % 4 lies between 0 and 3. X1 is not touched by this
      // thread, so the lookup on the other side can expect it at every moment.
      const std::string name = "X" + std::to_string(2 + i % 4);
      cmp.createAxisProfile(APR_TYPE_COE, name);
      cmp.deleteAxisProfile(name);
    }
    done.store(true);
  });
  bool whole = true;
  while (!done.load()) {
    whole = whole && cmp.profileExists("X1");
    const uint32_t count = cmp.getConfiguredProfileNumber();
    // The changer holds at most one profile at a time besides X1, so the count may be 1 or 2. The
    // findings are collected in one flag and checked after the join, since a fatal assertion here
    // would leave the thread running.
    whole = whole && count >= 1u && count <= 2u;
  }
  changer.join();
  EXPECT_TRUE(whole);
  EXPECT_EQ(cmp.getConfiguredProfileNumber(), 1u);
}

TEST_F(ComponentTest, SystemNodes) {
  startComponent();
  NodeAnswer actual = read("axisprofile/system/opstate/actual");
  ASSERT_EQ(actual.result, comm::datalayer::DL_OK);
  EXPECT_STREQ(actual.value.getString(), "Configuration");

  NodeAnswer names = browse("axisprofile/system/opstate/cmd");
  ASSERT_EQ(names.result, comm::datalayer::DL_OK);
  std::set<std::string> listed;
  // Collected into a set because the names matter here and not the order in which the browse lists
  // them.
  for (size_t i = 0; i < names.value.getCount(); ++i) listed.insert(names.value.getStringTable()[i]);
  EXPECT_EQ(listed, (std::set<std::string>{"Error", "Booting", "Running", "Configuration"}));

  Variant number;
  number.setValue(int32_t{3});
  // Sends a number where a state name is expected. The type is checked first, and the diagnosis
  // names the reason.
  NodeAnswer wrong = create("axisprofile/system/opstate/cmd", number);
  EXPECT_EQ(wrong.result, comm::datalayer::DL_TYPE_MISMATCH);
  EXPECT_EQ(wrong.text(), withSuffix("Data is not a string", comm::datalayer::DL_TYPE_MISMATCH));
  EXPECT_EQ(wrong.detailCode(), 0x0C580001u);

  // A create without a value asks for no state.
  NodeAnswer noValue = create("axisprofile/system/opstate/cmd", Variant());
  EXPECT_EQ(noValue.result, comm::datalayer::DL_INVALID_VALUE);
  EXPECT_EQ(noValue.detailCode(), 0x0C580001u);
  EXPECT_EQ(noValue.text(), withSuffix("", comm::datalayer::DL_INVALID_VALUE));
  EXPECT_TRUE(waitState("Configuration"));

  // The value is a string but names no state. This is refused by the state machine and not by the
  // check of the value, which is why the code differs from the two before.
  NodeAnswer idle = create("axisprofile/system/opstate/cmd", text("Idle"));
  EXPECT_EQ(idle.result, comm::datalayer::DL_SUBMODULE_FAILURE);
  EXPECT_EQ(idle.detailCode(), 0x0C580050u);
  EXPECT_EQ(idle.mainCode(), 0x090F0003u);

  // A request below the command node is the same request.
  NodeAnswer error = create("axisprofile/system/opstate/cmd/x", text("Error"));
  EXPECT_EQ(error.result, comm::datalayer::DL_OK);
  EXPECT_TRUE(waitState("Error"));

  NodeAnswer timeout = read("axisprofile/system/boot-timeout");
  ASSERT_EQ(timeout.result, comm::datalayer::DL_OK);
  EXPECT_EQ(timeout.value.getType(), VariantType::FLOAT64);
  // Compared with the component's own value and not with a literal, so the test stays valid if the
  // time-out changes.
  EXPECT_DOUBLE_EQ(timeout.value.getFloat64(), cmp.getMaxBootingTimeout());

  // No stored files: the initial booting failed and says so.
  NodeAnswer boot = read("axisprofile/system/boot-state");
  ASSERT_EQ(boot.result, comm::datalayer::DL_OK);
  const auto* state = flatbuffers::GetRoot<comm::axisprofile::fbtypes::aprBootState>(boot.value.getData());
  EXPECT_EQ(state->text()->str(), "Booting failed");
  EXPECT_EQ(state->currentStep(), 0u);
  EXPECT_EQ(state->numberOfSteps(), 11u);
  // A filter with only the text field answers only the text.
  flatbuffers::FlatBufferBuilder b;
  // The text is created before the table is begun, as flatbuffers requires. What counts in the
  // filter is that the field is present; its content plays no part in what the test expects.
  const auto t = b.CreateString("");
  comm::axisprofile::fbtypes::aprBootStateBuilder filter(b);
  filter.add_text(t);
  b.Finish(filter.Finish());
  Variant request;
  request.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  NodeAnswer filtered = read("axisprofile/system/boot-state", &request);
  ASSERT_EQ(filtered.result, comm::datalayer::DL_OK);
  const auto* only = flatbuffers::GetRoot<comm::axisprofile::fbtypes::aprBootState>(filtered.value.getData());
  // The answer must hold the text field and lack the step count. Reading the count would give its
  // default in both cases, so presence is tested and not the value.
  EXPECT_TRUE(flatbuffers::IsFieldPresent(only, comm::axisprofile::fbtypes::aprBootState::VT_TEXT));
  EXPECT_FALSE(flatbuffers::IsFieldPresent(only, comm::axisprofile::fbtypes::aprBootState::VT_NUMBEROFSTEPS));
}

TEST_F(ComponentTest, ProfileNameRulesAtTheListNode) {
  startComponent();
  struct Case {
    std::string name;
    bool accepted;
    std::string error;
  };
  const std::string n32(32, 'a');
  const std::string n33(33, 'b');
  // Names of 32 bytes pass and names of 33 do not. The other cases cover a leading digit, a
  // character that is neither alphanumeric nor an underscore, and letters outside ASCII in two
  // positions. One literal is split because a hexadecimal escape would otherwise take the digit
  // that follows as part of itself.
  const std::vector<Case> cases = {
      {n32, true, ""},
      {n33, false, "profile " + n33 + ", name should less than 32characters"},
      {"1abc", false, "profile1abc, name should begins with alphabetic character or Unicode character"},
      {"a-b", false, "profile a-b, name should be alphanumerics or _"},
      {"axe_\xC3\xBC" "1", true, ""},
      {"\xC3\xBCx", true, ""},
  };
  // Each name is checked twice, by the answer and by whether the profile exists, so a refusal that
  // still created something would be noticed.
  for (const auto& c : cases) {
    const NodeAnswer answer = create("axisprofile/profiles", profileTable(c.name, 2));
    if (c.accepted) {
      EXPECT_EQ(answer.result, comm::datalayer::DL_OK) << c.name << answer.text();
      EXPECT_TRUE(cmp.profileExists(c.name)) << c.name;
    } else {
      EXPECT_EQ(answer.result, comm::datalayer::DL_INVALID_VALUE) << c.name;
      EXPECT_EQ(answer.detailCode(), 0x0C580004u) << c.name;
      EXPECT_EQ(answer.text(), withSuffix(c.error, comm::datalayer::DL_INVALID_VALUE)) << c.name;
      EXPECT_FALSE(cmp.profileExists(c.name)) << c.name;
    }
  }
}

TEST_F(ComponentTest, ListNodeRefusals) {
  startComponent();
  Variant number;
  number.setValue(int32_t{1});
  NodeAnswer notFb = create("axisprofile/profiles", number);
  EXPECT_EQ(notFb.result, comm::datalayer::DL_TYPE_MISMATCH);
  // For a value that is no flatbuffer the answer is a bare number in place of a diagnosis, so the
  // value is read directly and not through detailCode.
  EXPECT_EQ(notFb.value.getType(), VariantType::UINT32);
  EXPECT_EQ(notFb.value.getUint32(), 0xF0000503u);

  const uint8_t junk[16] = {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  Variant broken;
  broken.setFlatbuffers(junk, sizeof(junk));
  // The value is marked as a flatbuffer, but its bytes do not verify as one. The check must stop
  // it before a field is read.
  NodeAnswer bad = create("axisprofile/profiles", broken);
  EXPECT_EQ(bad.result, comm::datalayer::DL_TYPE_MISMATCH);
  EXPECT_EQ(bad.detailCode(), 0x0C580200u);
  EXPECT_EQ(bad.text(), withSuffix("check flatbuffer failed", comm::datalayer::DL_TYPE_MISMATCH));

  // Here the buffer is well formed but lacks the profile type. It passes the check and fails when
  // the fields are taken out, which shows in the other text.
  NodeAnswer noType = create("axisprofile/profiles", profileTable("X1", 0, false));
  EXPECT_EQ(noType.text(), withSuffix("extract flatbuffer failed", comm::datalayer::DL_TYPE_MISMATCH));

  NodeAnswer type5 = create("axisprofile/profiles/abc", profileTable("X1", 5));
  EXPECT_EQ(type5.result, comm::datalayer::DL_CREATION_FAILED);
  EXPECT_EQ(type5.detailCode(), 0x0C580060u);
  // Covers the refusals above together: none of them may have left a profile behind.
  EXPECT_EQ(cmp.getConfiguredProfileNumber(), 0u);

  // The list comes sorted by byte value and not alphabetically. Capital letters lie before small
  // ones in ASCII (B is 66, C is 67, a is 97), so the expected order is B, C, a, whatever the
  // order of creation.
  for (const char* name : {"B", "a", "C"}) createProfile(name);
  NodeAnswer list = browse("axisprofile/profiles");
  ASSERT_EQ(list.result, comm::datalayer::DL_OK);
  ASSERT_EQ(list.value.getCount(), 3u);
  EXPECT_STREQ(list.value.getStringTable()[0], "B");
  EXPECT_STREQ(list.value.getStringTable()[1], "C");
  EXPECT_STREQ(list.value.getStringTable()[2], "a");

  EXPECT_EQ(client->removeSync("axisprofile/profiles/B", ""), comm::datalayer::DL_OK);
  EXPECT_FALSE(cmp.profileExists("B"));
  // A remove needs the name of a profile; on the list node itself it fails and is not taken as a
  // request to remove them all.
  EXPECT_EQ(client->removeSync("axisprofile/profiles", ""), comm::datalayer::DL_FAILED);
  // A profile connected to an axis stays.
  std::shared_ptr<const IAxisProfileC> axis;
  ASSERT_EQ(cmp.connectAxisProfile("C", axis), APR_OK);
  EXPECT_EQ(client->removeSync("axisprofile/profiles/C", ""), comm::datalayer::DL_FAILED);
  EXPECT_TRUE(cmp.profileExists("C"));

  // Metadata of a single profile depends on that profile, so a name that does not exist is refused
  // with a text of its own.
  NodeAnswer ghost = metadata("axisprofile/profiles/ghost");
  EXPECT_EQ(ghost.result, comm::datalayer::DL_INVALID_HANDLE);
  EXPECT_EQ(ghost.text(), withSuffix("profile ghost not found", comm::datalayer::DL_INVALID_HANDLE));
}

// What the metadata of the system nodes and of the profile list tells a
// client: the class, the operations, no browse flag, and the node's type for
// all three ways whatever it serves.
TEST_F(ComponentTest, SystemNodeMetadataNamesTheTypeForEveryWay) {
  startComponent();
  createProfile("X1");
  namespace dl = comm::datalayer;
  // The addresses include both sides of a wildcard, such as the command node with a state below it
  // and the list with a profile below it. Both sides must describe themselves alike. X1 is created
  // first, since metadata of a missing profile is refused.
  const std::vector<MetadataCase> cases = {
      {"axisprofile/system/opstate/cmd", dl::NodeClass_Program, false, false, true, false, "types/datalayer/string"},
      {"axisprofile/system/opstate/cmd/Running", dl::NodeClass_Program, false, false, true, false,
       "types/datalayer/string"},
      {"axisprofile/system/opstate/actual", dl::NodeClass_Variable, true, false, false, false,
       "types/datalayer/string"},
      {"axisprofile/system/boot-timeout", dl::NodeClass_Variable, true, false, false, false,
       "types/datalayer/double"},
      {"axisprofile/system/config/load", dl::NodeClass_Program, false, false, true, false, "types/datalayer/string"},
      {"axisprofile/admin/cfg/save", dl::NodeClass_Program, false, false, true, false,
       "types/datalayer/persistence_param"},
      {"axisprofile/profiles", dl::NodeClass_Resource, false, false, true, true, "types/axisprofile/profiles"},
      {"axisprofile/profiles/X1", dl::NodeClass_Resource, false, false, true, true, "types/axisprofile/profiles"},
  };
  for (const MetadataCase& c : cases) {
    NodeAnswer meta = metadata(c.address);
    ASSERT_EQ(meta.result, dl::DL_OK) << c.address;
    expectMetadata(meta.value.getData(), c);
  }
}

TEST_F(ComponentTest, ConfigurationNodeRoundTripAndConsistency) {
  startComponent();
  createProfile("X1");
  createProfile("X2");
  Variant address;
  address.setValue(uint32_t{1003});
  ASSERT_EQ(write("axisprofile/profiles/X1/cfg/device-address", address).result, comm::datalayer::DL_OK);
  ASSERT_EQ(write("axisprofile/profiles/X1/cfg/device-name", text("drive1")).result, comm::datalayer::DL_OK);
  ASSERT_EQ(write("axisprofile/profiles/X1/cfg/input-buffer", text("fieldbuses/ethercat/master/instances/m/realtime_data/input")).result,
            comm::datalayer::DL_OK);

  NodeAnswer cfg = read("axisprofile/profiles/X1/cfg");
  ASSERT_EQ(cfg.result, comm::datalayer::DL_OK);
  const auto* table = flatbuffers::GetRoot<comm::axisprofile::fbtypes::profileConfig>(cfg.value.getData());
  EXPECT_EQ(table->deviceAddress(), 1003u);
  EXPECT_EQ(table->deviceName()->str(), "drive1");
  EXPECT_EQ(table->profile()->name()->str(), "X1");
  // Every field is written, defaults included.
  EXPECT_TRUE(flatbuffers::IsFieldPresent(table, comm::axisprofile::fbtypes::profileConfig::VT_DRIVENUMBER));
  ASSERT_NE(table->category(), nullptr);
  EXPECT_TRUE(flatbuffers::IsFieldPresent(table->category(), comm::axisprofile::fbtypes::ProfileCategory::VT_CATEGORY));

  // What a read delivers must be accepted unchanged by a write to the same node. This depends on
  // the read writing all the fields that the write checks for.
  EXPECT_EQ(write("axisprofile/profiles/X1/cfg", cfg.value).result, comm::datalayer::DL_OK);
  EXPECT_EQ(read("axisprofile/profiles/X1/cfg/device-address").value.getUint32(), 1003u);

  // X1's configuration written to X2 names another profile.
  NodeAnswer other = write("axisprofile/profiles/X2/cfg", cfg.value);
  // The name inside the configuration is compared with the profile in the address. X2 still has
  // device address 0 afterwards, so the refusal came before a value was taken over.
  EXPECT_EQ(other.result, comm::datalayer::DL_INVALID_VALUE);
  EXPECT_EQ(other.text(), withSuffix("extract data not consistent", comm::datalayer::DL_INVALID_VALUE));
  EXPECT_EQ(read("axisprofile/profiles/X2/cfg/device-address").value.getUint32(), 0u);

  NodeAnswer ghost = write("axisprofile/profiles/ghost/cfg", cfg.value);
  // The two ways differ for a missing profile: writing its configuration answers an invalid
  // address, reading it an invalid handle.
  EXPECT_EQ(ghost.result, comm::datalayer::DL_INVALID_ADDRESS);
  EXPECT_EQ(read("axisprofile/profiles/ghost/cfg").result, comm::datalayer::DL_INVALID_HANDLE);

  NodeAnswer meta = metadata("axisprofile/profiles/X1/cfg");
  ASSERT_EQ(meta.result, comm::datalayer::DL_OK);
  const auto* m = flatbuffers::GetRoot<comm::datalayer::Metadata>(meta.value.getData());
  // The type for every way, whatever the node serves.
  ASSERT_EQ(m->references()->size(), 3u);
  // LookupByKey is a binary search, so these checks also need the references to be stored sorted
  // by their type.
  EXPECT_NE(m->references()->LookupByKey("createType"), nullptr);
  EXPECT_NE(m->references()->LookupByKey("readType"), nullptr);
  EXPECT_NE(m->references()->LookupByKey("writeType"), nullptr);
  for (const auto* ref : *m->references()) EXPECT_EQ(ref->targetAddress()->str(), "types/axisprofile/profiles/cfg");
  EXPECT_EQ(m->description()->str(), "Profile configuration node");
  // The schema is served under that type address.
  Variant schema;
  EXPECT_EQ(client->readSync("types/axisprofile/profiles/cfg", &schema, ""), comm::datalayer::DL_OK);
}

// A configuration whose scaling lacks a field is refused whole: neither the
// scaling nor anything else of it is taken.
TEST_F(ComponentTest, ConfigurationWithAPartialScalingIsRefusedWhole) {
  namespace fb = comm::axisprofile::fbtypes;
  startComponent();
  createProfile("X1");
  Variant address;
  address.setValue(uint32_t{1003});
  ASSERT_EQ(write("axisprofile/profiles/X1/cfg/device-address", address).result, comm::datalayer::DL_OK);
  NodeAnswer cfg = read("axisprofile/profiles/X1/cfg");
  ASSERT_EQ(cfg.result, comm::datalayer::DL_OK);
  // Turns the answer into a changeable object, alters it and packs it again. Starting from a
  // configuration the node delivered keeps the rest valid, so the refusal can be traced to the
  // scaling.
  std::unique_ptr<fb::profileConfigT> changed(flatbuffers::GetRoot<fb::profileConfig>(cfg.value.getData())->UnPack());
  // Serves as a marker. The stored address is 1003, so finding 2000 later would show that part of
  // the refused configuration was applied.
  changed->deviceAddress = 2000;
  // Empty texts would be left out of the table.
  changed->inputBuffer = "fieldbuses/ethercat/master/instances/m/realtime_data/input";
  changed->outputBuffer = "fieldbuses/ethercat/master/instances/m/realtime_data/output";
  changed->scalingCfg = std::make_unique<fb::profileScalingCfgT>();
  changed->scalingCfg->numerator = 3;
  changed->scalingCfg->denominator = 4;  // no strategy, device scaling and resolution
  // A builder without forced defaults leaves out number fields that hold their default. The
  // resolution was not set and is therefore absent from the buffer, which is what the test needs.
  flatbuffers::FlatBufferBuilder b;
  b.Finish(fb::profileConfig::Pack(b, changed.get()));
  Variant partial;
  partial.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  const NodeAnswer refused = write("axisprofile/profiles/X1/cfg", partial);
  EXPECT_EQ(refused.result, comm::datalayer::DL_TYPE_MISMATCH) << refused.text();
  EXPECT_EQ(read("axisprofile/profiles/X1/cfg/device-address").value.getUint32(), 1003u);
  NodeAnswer scaling = read("axisprofile/profiles/X1/cfg/scaling-information");
  ASSERT_EQ(scaling.result, comm::datalayer::DL_OK);
  // The same proof for the scaling: 3 is the numerator of the refused table and must not have
  // arrived in the profile.
  EXPECT_NE(flatbuffers::GetRoot<fb::profileScalingCfg>(scaling.value.getData())->numerator(), 3u);
}

// Applied as cleared and then entry by entry, a mapping entry the mapping
// handler refuses would leave the profile without its earlier mapping while
// the answer said it was taken: such a configuration is refused whole.
TEST_F(ComponentTest, ConfigurationWithARefusedMappingEntryKeepsTheMapping) {
  namespace fb = comm::axisprofile::fbtypes;
  startComponent();
  createProfile("X1");
  Variant address;
  address.setValue(uint32_t{1003});
  ASSERT_EQ(write("axisprofile/profiles/X1/cfg/device-address", address).result, comm::datalayer::DL_OK);
  // Stores a mapping beforehand that the refused writes below must leave intact.
  ASSERT_EQ(write("axisprofile/profiles/X1/cfg/input-mapping/statusword", text("Axis1.Statusword")).result,
            comm::datalayer::DL_OK);
  NodeAnswer cfg = read("axisprofile/profiles/X1/cfg");
  ASSERT_EQ(cfg.result, comm::datalayer::DL_OK);
  struct Case {
    const char* id;
    fb::variableType type;
  };
  // Two ways for an entry to be refused: an id the profile does not know with a usable type, and a
  // known id with an unknown type.
  for (const Case& c : {Case{"foo", fb::variableType_BASE}, Case{"position", fb::variableType_UNKNOWN}}) {
    // Unpacked afresh for each case, so that the bad entry of the first does not carry over into
    // the second.
    std::unique_ptr<fb::profileConfigT> changed(flatbuffers::GetRoot<fb::profileConfig>(cfg.value.getData())->UnPack());
    changed->deviceAddress = 2000;
    changed->inputBuffer = "fieldbuses/ethercat/master/instances/m/realtime_data/input";
    changed->outputBuffer = "fieldbuses/ethercat/master/instances/m/realtime_data/output";
    ASSERT_NE(changed->inputMapping, nullptr);
    auto bad = std::make_unique<fb::mappingEntryT>();
    bad->valueId = c.id;
    bad->valueUri = "Axis1.Bad";
    bad->mappingType = c.type;
    // First in the list: the entries after it are the ones that would be lost.
    changed->inputMapping->entries.insert(changed->inputMapping->entries.begin(), std::move(bad));
    flatbuffers::FlatBufferBuilder b;
    // Keeps fields that hold their default in the buffer. Without this the write could be refused
    // for a missing field, and the test would pass for the wrong reason.
    b.ForceDefaults(true);
    b.Finish(fb::profileConfig::Pack(b, changed.get()));
    Variant value;
    value.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    const NodeAnswer refused = write("axisprofile/profiles/X1/cfg", value);
    EXPECT_EQ(refused.result, comm::datalayer::DL_TYPE_MISMATCH) << c.id;
    EXPECT_EQ(refused.detailCode(), 0x0C580200u) << c.id;
    // Both the earlier mapping and the device address must survive; the address would read 2000 if
    // the configuration had been applied in part.
    EXPECT_STREQ(read("axisprofile/profiles/X1/cfg/input-mapping/statusword").value.getString(), "Axis1.Statusword")
        << c.id;
    EXPECT_EQ(read("axisprofile/profiles/X1/cfg/device-address").value.getUint32(), 1003u) << c.id;
  }
}

TEST_F(ComponentTest, ConfigurationItemNodes) {
  startComponent();
  createProfile("X1");
  // One write to a node below the profile, with the result and the detailed code expected. In the
  // first list a code of 0 means that the diagnosis is not looked at.
  struct Case {
    const char* node;
    Variant value;
    DlResult expected;
    uint32_t detail;
  };
  Variant u32;
  u32.setValue(uint32_t{5});
  Variant zero;
  zero.setValue(uint32_t{0});
  Variant i32;
  i32.setValue(int32_t{5});
  Variant u8;
  u8.setValue(uint8_t{2});
  const std::vector<Case> cases = {
      {"cfg/device-address", u32, comm::datalayer::DL_OK, 0},
      {"cfg/device-address", i32, comm::datalayer::DL_TYPE_MISMATCH, 0},
      {"cfg/drive-number", u8, comm::datalayer::DL_OK, 0},
      {"cfg/scaling-information/scaling-numerator", zero, comm::datalayer::DL_INVALID_VALUE, 0x0C580001},
      {"cfg/scaling-information/resolution", zero, comm::datalayer::DL_INVALID_VALUE, 0x0C580001},
      {"cfg/output-buffer", text(""), comm::datalayer::DL_INVALID_VALUE, 0x0C580096},
      {"cfg/input-mapping/statusword", text("Axis1.Statusword"), comm::datalayer::DL_OK, 0},
      {"cfg/input-mapping/foo", text("x"), comm::datalayer::DL_INVALID_VALUE, 0x0C580092},
      {"cfg/profileBasicData", text("x"), comm::datalayer::DL_INVALID_VALUE, 0x0C580000},
      {"state/device-pos-offset", text("x"), comm::datalayer::DL_INVALID_VALUE, 0x0C580000},
  };
  // The writes run in the order of the list on the same profile. The device address is first set
  // to 5 and then offered a signed 5, which is refused for its type although the number would fit.
  for (const auto& c : cases) {
    const NodeAnswer answer = write(std::string("axisprofile/profiles/X1/") + c.node, c.value);
    EXPECT_EQ(answer.result, c.expected) << c.node;
    if (c.detail != 0) {
      EXPECT_EQ(answer.detailCode(), c.detail) << c.node;
    }
  }
  EXPECT_EQ(read("axisprofile/profiles/X1/cfg/device-address").value.getUint32(), 5u);
  EXPECT_EQ(read("axisprofile/profiles/X1/cfg/drive-number").value.getUint8(), 2u);
  EXPECT_STREQ(read("axisprofile/profiles/X1/cfg/input-mapping/statusword").value.getString(), "Axis1.Statusword");
  // Reading an id the profile does not know gives an empty text, while writing the same id is
  // refused in the list above.
  EXPECT_STREQ(read("axisprofile/profiles/X1/cfg/input-mapping/foo").value.getString(), "");
  EXPECT_EQ(read("axisprofile/profiles/X1/state/device-pos-offset").value.getType(), VariantType::FLOAT64);
  NodeAnswer basic = read("axisprofile/profiles/X1/cfg/profileBasicData");
  ASSERT_EQ(basic.result, comm::datalayer::DL_OK);
  const auto* profile = flatbuffers::GetRoot<comm::axisprofile::fbtypes::Profile>(basic.value.getData());
  EXPECT_EQ(profile->name()->str(), "X1");
  // Confirms that the 2 passed by createProfile arrives as the CANopen type.
  EXPECT_EQ(profile->type(), comm::axisprofile::fbtypes::ProfileType_CANopen_over_Ethercat);
  NodeAnswer ghost = read("axisprofile/profiles/ghost/cfg/device-name");
  EXPECT_EQ(ghost.result, comm::datalayer::DL_INVALID_HANDLE);
  EXPECT_EQ(ghost.detailCode(), 0x0C580006u);
  // Basic values are checked before the profile is looked up; the name, the
  // buffers and the tables look up the profile first.
  const std::vector<Case> missing = {
      {"cfg/device-address", i32, comm::datalayer::DL_TYPE_MISMATCH, 0},
      {"cfg/drive-number", u32, comm::datalayer::DL_TYPE_MISMATCH, 0},
      {"cfg/scaling-information/scaling-numerator", zero, comm::datalayer::DL_INVALID_VALUE, 0x0C580001},
      {"cfg/scaling-information/resolution", zero, comm::datalayer::DL_INVALID_VALUE, 0x0C580001},
      {"cfg/device-address", u32, comm::datalayer::DL_INVALID_HANDLE, 0x0C580006},
      {"cfg/device-name", i32, comm::datalayer::DL_INVALID_HANDLE, 0x0C580006},
      {"cfg/scaling-information", u32, comm::datalayer::DL_INVALID_HANDLE, 0x0C580006},
  };
  for (const auto& c : missing) {
    const NodeAnswer answer = write(std::string("axisprofile/profiles/ghost/") + c.node, c.value);
    EXPECT_EQ(answer.result, c.expected) << c.node;
    // Compared without exception here, unlike in the first loop. A 0 now states that the answer
    // carries no diagnosis, because detailCode returns 0 in that case. The codes show which check
    // came first: a wrong type or value is reported even though the profile is missing.
    EXPECT_EQ(answer.detailCode(), c.detail) << c.node;
  }
  NodeAnswer meta = metadata("axisprofile/profiles/X1/cfg/drive-number");
  ASSERT_EQ(meta.result, comm::datalayer::DL_OK);
  const auto* m = flatbuffers::GetRoot<comm::datalayer::Metadata>(meta.value.getData());
  EXPECT_EQ(m->references()->Get(0)->targetAddress()->str(), "types/datalayer/uint8");
  // A single mapping entry is a plain string: its type is one a client can
  // read (the address built from the node's own names no registered type).
  for (const char* entry : {"input-mapping/statusword", "output-mapping/controlword", "input-mapping/foo"}) {
    NodeAnswer single = metadata(std::string("axisprofile/profiles/X1/cfg/") + entry);
    ASSERT_EQ(single.result, comm::datalayer::DL_OK) << entry;
    const auto* sm = flatbuffers::GetRoot<comm::datalayer::Metadata>(single.value.getData());
    ASSERT_NE(sm->references(), nullptr);
    // The references are checked one by one, as a single one with another address would send a
    // client to a type it cannot read. The unknown id foo must be described in the same way.
    for (const auto* reference : *sm->references()) {
      EXPECT_EQ(reference->targetAddress()->str(), "types/datalayer/string") << entry;
    }
  }
}

// The single-value mapping nodes through the broker: a browse of one value's
// address lists the texts the profile's type and category can be given, in
// id order.
TEST_F(ComponentTest, SingleValueMappingBrowseListsTheTypesTextsInIdOrder) {
  startComponent();
  createProfile("C1");
  ASSERT_EQ(create("axisprofile/profiles", profileTable("S1", 1)).result, comm::datalayer::DL_OK);
  createProfile("E1");
  {
    flatbuffers::FlatBufferBuilder b;
    // Keeps the category in the table even if it equals the default, as the node refuses a
    // category table without its field.
    b.ForceDefaults(true);
    b.Finish(comm::axisprofile::fbtypes::CreateProfileCategory(b, comm::axisprofile::fbtypes::CategoryOfProfile_CATEGORY_ENCODER));
    Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    ASSERT_EQ(write("axisprofile/profiles/E1/cfg/profile-category", v).result, comm::datalayer::DL_OK);
  }
  struct Case {
    const char* address;
    size_t count;
    const char* first;
  };
  // The number of texts depends on the profile's type and category and not on the id in the
  // address. The two encoder rows show this: they ask for statusword and controlword, yet get two
  // texts beginning with position, and none at all.
  const std::vector<Case> cases = {
      {"axisprofile/profiles/C1/cfg/input-mapping/statusword", 26, "statusword"},
      {"axisprofile/profiles/S1/cfg/input-mapping/statusword", 31, "statusword"},
      {"axisprofile/profiles/E1/cfg/input-mapping/statusword", 2, "position"},
      {"axisprofile/profiles/C1/cfg/output-mapping/controlword", 13, "controlword"},
      {"axisprofile/profiles/S1/cfg/output-mapping/controlword", 12, "controlword"},
      {"axisprofile/profiles/E1/cfg/output-mapping/controlword", 0, nullptr},
  };
  // The node answers the type's texts in id order wherever it is asked.
  const auto direct = [&](const std::string& address) {
    // Calls the node's own browse handler, because the broker answers such a browse itself, as the
    // last part of this test shows. The callback writes into this local answer, so the helper
    // relies on being called back before onBrowse returns.
    NodeAnswer answer;
    const provider::ProviderMgr& mgr = AxisProfileCmpTestAccess::providerMgr(cmp);
    for (const auto& entry : provider::ProviderMgrTestAccess::nodes(mgr)) {
      const bool input = address.find("/input-mapping/") != std::string::npos;
      // Finds the handler by its registered wildcard address, since a concrete address does not
      // appear in the list of nodes.
      if (entry.address != (input ? "axisprofile/profiles/*/cfg/input-mapping/*"
                                  : "axisprofile/profiles/*/cfg/output-mapping/*"))
        continue;
      entry.node->onBrowse(address, [&](DlResult result, const Variant* value) {
        answer.result = result;
        if (value != nullptr) answer.value = *value;
      });
    }
    return answer;
  };
  for (const auto& c : cases) {
    const NodeAnswer answer = direct(c.address);
    EXPECT_EQ(answer.result, comm::datalayer::DL_OK) << c.address;
    EXPECT_EQ(answer.value.getType(), VariantType::ARRAY_STRING) << c.address;
    EXPECT_EQ(answer.value.getCount(), c.count) << c.address;
    // Skips the case if type or count is wrong. The failure is already recorded, and the loop
    // below would otherwise read past the table.
    if (answer.value.getType() != VariantType::ARRAY_STRING || answer.value.getCount() != c.count) continue;
    const char* const* texts = answer.value.getStringTable();
    const bool input = std::string(c.address).find("/input-mapping/") != std::string::npos;
    uint32_t last = 0;
    for (size_t i = 0; i < c.count; ++i) {
      const uint32_t id = input ? static_cast<uint32_t>(stringToInputMappingValueID(texts[i]))
                              : static_cast<uint32_t>(stringToOutputMappingValueID(texts[i]));
      // Converts each text back into its id and asks for strictly rising ids. Starting from 0 this
      // rules out duplicates and also a text that converts to 0, the id reported for the unknown
      // foo elsewhere in these tests.
      EXPECT_GT(id, last) << c.address << ": " << texts[i];
      last = id;
      if (std::string(c.address).find("/S1/") != std::string::npos) {
        // Profiles of the type S1 was created with must not be offered the operation mode texts,
        // in either direction.
        EXPECT_STRNE(texts[i], input ? "opmode-display" : "opmode") << c.address;
      }
    }
    if (c.first != nullptr) {
      EXPECT_STREQ(texts[0], c.first) << c.address;
    }
  }
  // The last segment does not have to be a known id: an encoder profile answers its two texts for
  // x as well.
  EXPECT_EQ(direct("axisprofile/profiles/E1/cfg/input-mapping/x").value.getCount(), 2u);
  // A profile that does not exist: the refusal of read, write and metadata.
  const NodeAnswer ghost = direct("axisprofile/profiles/ghost/cfg/input-mapping/statusword");
  EXPECT_EQ(ghost.result, comm::datalayer::DL_INVALID_HANDLE);
  EXPECT_EQ(ghost.detailCode(), 0x0C580006u);

  // Through the broker a single value is an item of its wildcard
  // registration: the broker asks the node whether it exists and lists what
  // is registered below it, which is nothing.
  for (const auto& c : cases) {
    const NodeAnswer answer = browse(c.address);
    EXPECT_EQ(answer.result, comm::datalayer::DL_OK) << c.address;
    EXPECT_EQ(answer.value.getType(), VariantType::ARRAY_STRING) << c.address;
    EXPECT_EQ(answer.value.getCount(), 0u) << c.address;
  }
  // Shows that the broker does ask the node: an existing profile gives an empty list above, a
  // missing one an invalid address.
  EXPECT_EQ(browse("axisprofile/profiles/ghost/cfg/input-mapping/statusword").result,
            comm::datalayer::DL_INVALID_ADDRESS);
}

// Read, write and metadata of the single-value mapping nodes; a missing
// profile answers the same refusal for every operation.
TEST_F(ComponentTest, SingleValueMappingNodesDescribeByIdAndRefuseAMissingProfile) {
  startComponent();
  createProfile("C1");
  // Descriptions by the id of the last segment.
  for (const auto& [address, description] : std::vector<std::pair<std::string, std::string>>{
           {"axisprofile/profiles/C1/cfg/output-mapping/torque-low-velocity-limit",
            AprOutputMappingValueIDDescriptions.at(6)},
           {"axisprofile/profiles/C1/cfg/input-mapping/foo", "Optional, unknown profile variable."}}) {
    const NodeAnswer meta = metadata(address);
    ASSERT_EQ(meta.result, comm::datalayer::DL_OK) << address;
    const auto* m = flatbuffers::GetRoot<comm::datalayer::Metadata>(meta.value.getData());
    ASSERT_NE(m->description(), nullptr) << address;
    // The segment is turned into an id, and the id selects the description;
    // torque-low-velocity-limit has the output id 6. An id that is not known gets a general
    // description instead of an error.
    EXPECT_EQ(m->description()->str(), description) << address;
  }

  // A profile that does not exist: the same refusal for every operation.
  const std::string ghost = "axisprofile/profiles/ghost/cfg/input-mapping/statusword";
  // The list calls read, write and metadata in turn before the loop compares them. Code, detail
  // and text must agree, so a client can treat a missing profile alike whichever way it asked.
  for (const NodeAnswer& answer : {read(ghost), write(ghost, text("x")), metadata(ghost)}) {
    EXPECT_EQ(answer.result, comm::datalayer::DL_INVALID_HANDLE);
    EXPECT_EQ(answer.detailCode(), 0x0C580006u);
    EXPECT_EQ(answer.text(), withSuffix("profile ghost not found", comm::datalayer::DL_INVALID_HANDLE));
  }

  // An empty URI is stored; a string value is required.
  EXPECT_EQ(write("axisprofile/profiles/C1/cfg/input-mapping/statusword", text("")).result, comm::datalayer::DL_OK);
  Variant number;
  number.setValue(uint32_t{1});
  const NodeAnswer typed = write("axisprofile/profiles/C1/cfg/input-mapping/statusword", number);
  EXPECT_EQ(typed.result, comm::datalayer::DL_TYPE_MISMATCH);
  // A wrong type is answered by the result alone, without a diagnosis.
  EXPECT_EQ(typed.diag(), nullptr);
}

TEST_F(ComponentTest, MappingCategoryAndScalingTables) {
  startComponent();
  createProfile("X1");
  namespace fb = comm::axisprofile::fbtypes;
  // An unconfigured profile lists what it can be given, with empty URIs.
  NodeAnswer available = read("axisprofile/profiles/X1/cfg/input-mapping");
  ASSERT_EQ(available.result, comm::datalayer::DL_OK);
  const auto* list = flatbuffers::GetRoot<fb::valueMapping>(available.value.getData());
  ASSERT_NE(list->entries(), nullptr);
  // Nothing has been mapped yet, so entries in the list can come only from what the profile
  // offers.
  EXPECT_GT(list->entries()->size(), 4u);
  ASSERT_NE(list->entries()->LookupByKey("statusword"), nullptr);
  EXPECT_EQ(list->entries()->LookupByKey("statusword")->valueUri()->str(), "");

  // Builds a mapping table from pairs of id and URI. With withEntries set to false the field is
  // left out altogether, which is not the same as an empty list.
  auto mapping = [](std::vector<std::pair<const char*, const char*>> entries, bool withEntries = true) {
    flatbuffers::FlatBufferBuilder b;
    std::vector<flatbuffers::Offset<fb::mappingEntry>> list;
    for (const auto& [id, uri] : entries) list.push_back(fb::CreatemappingEntryDirect(b, id, uri));
    // The vector has to be finished before the table builder starts, even in the case where it is
    // not added.
    const auto vector = b.CreateVector(list);  // in the order given: a write may hold any order
    fb::valueMappingBuilder table(b);
    if (withEntries) table.add_entries(vector);
    b.Finish(table.Finish());
    Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    return v;
  };
  EXPECT_EQ(write("axisprofile/profiles/X1/cfg/input-mapping", mapping({{"statusword", "D/sw"}, {"position", "D/pos"}})).result,
            comm::datalayer::DL_OK);
  // The entries are applied one after the other: velocity is taken, then foo is refused and ends
  // the write. The text gives 0 as the id because foo has none. This differs from the node of the
  // whole configuration, which refuses without applying a part.
  NodeAnswer refused = write("axisprofile/profiles/X1/cfg/input-mapping", mapping({{"velocity", "D/v"}, {"foo", "x"}}));
  EXPECT_EQ(refused.result, comm::datalayer::DL_INVALID_VALUE);
  EXPECT_EQ(refused.detailCode(), 0x0C580092u);
  EXPECT_EQ(refused.text(), withSuffix("configure InputValue ID:0, URI:x failed", comm::datalayer::DL_INVALID_VALUE));
  NodeAnswer empty = write("axisprofile/profiles/X1/cfg/output-mapping", mapping({}, false));
  EXPECT_EQ(empty.text(), withSuffix("extract flatbuffer failed", comm::datalayer::DL_TYPE_MISMATCH));
  // The entries before the refused one stay applied.
  EXPECT_STREQ(read("axisprofile/profiles/X1/cfg/input-mapping/velocity").value.getString(), "D/v");
  NodeAnswer configured = read("axisprofile/profiles/X1/cfg/input-mapping");
  const auto* now = flatbuffers::GetRoot<fb::valueMapping>(configured.value.getData());
  ASSERT_NE(now->entries()->LookupByKey("position"), nullptr);
  // The position comes from the first write. The second did not name it and failed halfway, yet it
  // is still mapped, so a write to this node adds to the mapping and does not replace it.
  EXPECT_EQ(now->entries()->LookupByKey("position")->valueUri()->str(), "D/pos");

  // Category: a table without its field (a writer leaving out defaults) is refused.
  auto category = [](int32_t value, bool force) {
    flatbuffers::FlatBufferBuilder b;
    // Decides whether a value equal to the default is written. The value 1 is such a default, so
    // category(1, false) produces a table without the field and category(1, true) one with it.
    b.ForceDefaults(force);
    fb::ProfileCategoryBuilder t(b);
    t.add_category(static_cast<fb::CategoryOfProfile>(value));
    b.Finish(t.Finish());
    Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    return v;
  };
  NodeAnswer absent = write("axisprofile/profiles/X1/cfg/profile-category", category(1, false));
  EXPECT_EQ(absent.text(), withSuffix("check Field Present failed", comm::datalayer::DL_TYPE_MISMATCH));
  EXPECT_EQ(write("axisprofile/profiles/X1/cfg/profile-category", category(1, true)).result, comm::datalayer::DL_OK);
  NodeAnswer cat = read("axisprofile/profiles/X1/cfg/profile-category");
  ASSERT_EQ(cat.result, comm::datalayer::DL_OK);
  EXPECT_EQ(flatbuffers::GetRoot<fb::ProfileCategory>(cat.value.getData())->category(), fb::CategoryOfProfile_CATEGORY_DRIVE);

  // Scaling information: every slot must be present, a zero resolution is refused.
  auto scaling = [](uint32_t resolution, bool all) {
    flatbuffers::FlatBufferBuilder b;
    b.ForceDefaults(true);
    const auto strategy = fb::CreateprofileScalingStrategy(b, fb::ScalingStrategy_COE_CALC_CONTROL);
    const auto type = fb::CreateprofileDeviceScalingType(b, fb::deviceScalingType_LINEAR);
    fb::profileScalingCfgBuilder t(b);
    t.add_scalingStrategy(strategy);
    t.add_deviceScaling(type);
    t.add_numerator(3);
    t.add_denominator(4);
    // Leaves the resolution out by not adding it. Forced defaults do not bring it back, as they
    // affect only fields that are added.
    if (all) t.add_resolution(resolution);
    b.Finish(t.Finish());
    Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    return v;
  };
  const std::string node = "axisprofile/profiles/X1/cfg/scaling-information";
  // The three writes differ in the resolution alone: absent, zero and 1000. The first two are
  // refused at different steps, the check for presence and the setter, as the texts show.
  EXPECT_EQ(write(node, scaling(0, false)).text(), withSuffix("check Field Present failed", comm::datalayer::DL_TYPE_MISMATCH));
  EXPECT_EQ(write(node, scaling(0, true)).text(), withSuffix("set m_resolution 0 failed", comm::datalayer::DL_INVALID_VALUE));
  ASSERT_EQ(write(node, scaling(1000, true)).result, comm::datalayer::DL_OK);
  NodeAnswer info = read(node);
  ASSERT_EQ(info.result, comm::datalayer::DL_OK);
  const auto* cfg = flatbuffers::GetRoot<fb::profileScalingCfg>(info.value.getData());
  EXPECT_EQ(cfg->numerator(), 3u);
  EXPECT_EQ(cfg->denominator(), 4u);
  EXPECT_EQ(cfg->resolution(), 1000u);
  EXPECT_EQ(cfg->scalingStrategy()->strategy(), fb::ScalingStrategy_COE_CALC_CONTROL);
  // The detail node reads the same stored scaling, so the numerator written with the whole table
  // must appear there too.
  EXPECT_EQ(read(node + "/scaling-numerator").value.getUint32(), 3u);
}

// The scaling detail nodes, the buffers, the device name and a single
// mapping value through the broker: what each write answers and what the
// following read gives.
TEST_F(ComponentTest, DetailNodesAnswerAndReadBack) {
  startComponent();
  createProfile("X1");
  namespace fb = comm::axisprofile::fbtypes;
  const std::string base = "axisprofile/profiles/X1/cfg/";
  auto strategyTable = [](int32_t value, bool present) {
    flatbuffers::FlatBufferBuilder b;
    fb::profileScalingStrategyBuilder t(b);
    // The last argument is the default that AddElement compares with. With -1000 the values used
    // here are stored even if they equal the default of the schema, so a missing field happens
    // only when present is false.
    if (present) b.AddElement<int32_t>(fb::profileScalingStrategy::VT_STRATEGY, value, -1000);
    b.Finish(t.Finish());
    Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    return v;
  };
  auto typeTable = [](int32_t value) {
    flatbuffers::FlatBufferBuilder b;
    fb::profileDeviceScalingTypeBuilder t(b);
    // Uses the same unusual default, so that a scaling type is written whatever its number.
    b.AddElement<int32_t>(fb::profileDeviceScalingType::VT_SCALINGTYPE, value, -1000);
    b.Finish(t.Finish());
    Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    return v;
  };
  // Reads the strategy back through its node, so that the checks below see what a client would
  // see.
  auto strategyOf = [&] {
    NodeAnswer answer = read(base + "scaling-information/scaling-strategy");
    EXPECT_EQ(answer.result, comm::datalayer::DL_OK);
    return static_cast<int32_t>(flatbuffers::GetRoot<fb::profileScalingStrategy>(answer.value.getData())->strategy());
  };
  Variant seven;
  seven.setValue(uint32_t{7});
  struct Case {
    std::string node;
    Variant value;
    DlResult expected;
    std::string text;  // empty: no diagnosis looked at
  };
  const std::vector<Case> cases = {
      {"scaling-information/scaling-strategy", strategyTable(3, true), comm::datalayer::DL_OK, ""},
      {"scaling-information/scaling-strategy", strategyTable(0, false), comm::datalayer::DL_TYPE_MISMATCH,
       withSuffix("check Field Present failed", comm::datalayer::DL_TYPE_MISMATCH)},
      {"scaling-information/device-scaling-type", typeTable(2), comm::datalayer::DL_OK, ""},
      {"scaling-information/scaling-denominator", seven, comm::datalayer::DL_OK, ""},
      {"device-name", text(""), comm::datalayer::DL_OK, ""},
      {"input-mapping/foo", text("x"), comm::datalayer::DL_INVALID_VALUE,
       withSuffix("configure single InputValue failed", comm::datalayer::DL_INVALID_VALUE)},
      {"output-mapping/foo", text("x"), comm::datalayer::DL_INVALID_VALUE,
       withSuffix("configure single OutputValue failed", comm::datalayer::DL_INVALID_VALUE)},
  };
  // The order of the cases matters: the first stores strategy 3 and the second offers a table
  // without the field. The check after the loop still expects 3, so the refused write changed
  // nothing.
  for (const auto& c : cases) {
    const NodeAnswer answer = write(base + c.node, c.value);
    EXPECT_EQ(answer.result, c.expected) << c.node << ": " << answer.text();
    if (!c.text.empty()) {
      EXPECT_EQ(answer.text(), c.text) << c.node;
    }
  }
  EXPECT_EQ(strategyOf(), 3);
  EXPECT_EQ(read(base + "scaling-information/scaling-denominator").value.getUint32(), 7u);
  EXPECT_STREQ(read(base + "device-name").value.getString(), "");
  // A strategy value outside the enumeration is no strategy, which a
  // CANopen profile refuses; its number is in the answer.
  const NodeAnswer unknown = write(base + "scaling-information/scaling-strategy", strategyTable(7, true));
  EXPECT_EQ(unknown.result, comm::datalayer::DL_INVALID_VALUE);
  EXPECT_EQ(unknown.detailCode(), 0x0C580005u);
  // The answer names 0 and not the 7 that was sent, because a number outside the enumeration is
  // first turned into the value for no strategy. The stored strategy stays at 3.
  EXPECT_EQ(unknown.text(), withSuffix("set profie scaling strategy 0 failed", comm::datalayer::DL_INVALID_VALUE));
  EXPECT_EQ(strategyOf(), 3);
  // The buffers of a profile that does not exist.
  const NodeAnswer ghost = read("axisprofile/profiles/ghost/cfg/input-buffer");
  // The buffer nodes report a missing profile in their own way, as an invalid value with a code of
  // their own, and not as the invalid handle seen at other nodes.
  EXPECT_EQ(ghost.result, comm::datalayer::DL_INVALID_VALUE);
  EXPECT_EQ(ghost.detailCode(), 0x0C580095u);
  EXPECT_EQ(ghost.text(), withSuffix("set ProfileInput/Outputbuffer from profile ghost failed",
                                     comm::datalayer::DL_INVALID_VALUE));
  // A buffer that has not been set is no error when read; it gives an empty text.
  const NodeAnswer none = read(base + "output-buffer");
  EXPECT_EQ(none.result, comm::datalayer::DL_OK);
  EXPECT_STREQ(none.value.getString(), "");
}

// A profile whose setter refuses a name it has nevertheless stored: the
// node goes by the refusal, puts the kept name back and answers the failure.
class NameRefusingProfile : public canopen::CanopenProfile {
 public:
  using canopen::CanopenProfile::CanopenProfile;
  AxisProfileResult setDeviceName(const char* name) override {
    // Stores the name before it is judged, so a refused name is already in place when the call
    // returns. The node has to undo this itself.
    CanopenProfile::setDeviceName(name);
    return name != nullptr && std::string(name) == "refused" ? APR_INVALID_ARGUMENT : APR_OK;
  }
};

TEST_F(ComponentTest, DeviceNameRefusedByTheProfileKeepsTheOldName) {
  startComponent();
  createProfile("X1");
  auto* manager = dynamic_cast<AxisProfileManager*>(cmp.getAxisProfileManager());
  ASSERT_NE(manager, nullptr);
  // A reference into the manager's map, so that the profile behind X1 can be exchanged without the
  // manager noticing.
  ProfileInfo& entry = AxisProfileManagerTestAccess::profiles(*manager).at("X1");
  NameRefusingProfile refusing("X1", NETWORK_ETHERCAT);
  IAxisProfileInternal* const original = entry.profile;
  // Puts a local object in the place of the manager's profile. The checks that follow do not abort
  // the test on failure, so the line that restores the pointer is reached; a fatal one would
  // return early and leave the entry pointing to a destroyed object.
  entry.profile = &refusing;
  const std::string node = "axisprofile/profiles/X1/cfg/device-name";
  EXPECT_EQ(write(node, text("D1")).result, comm::datalayer::DL_OK);
  const NodeAnswer refused = write(node, text("refused"));
  EXPECT_EQ(refused.result, comm::datalayer::DL_INVALID_VALUE);
  EXPECT_EQ(refused.detailCode(), 0x0C580030u);
  EXPECT_EQ(refused.text(), withSuffix("Set device name failed!", comm::datalayer::DL_INVALID_VALUE));
  // D1 was accepted before, so reading it again shows that the node restored the previous name
  // after the refusal.
  EXPECT_STREQ(read(node).value.getString(), "D1");
  // Has to happen before refusing goes out of scope, and gives the manager back the profile it
  // created.
  entry.profile = original;
}

TEST_F(ComponentTest, SaveAndLoadOneProfileAndAll) {
  startComponent();
  createProfile("X1");
  Variant address;
  address.setValue(uint32_t{1001});
  ASSERT_EQ(write("axisprofile/profiles/X1/cfg/device-address", address).result, comm::datalayer::DL_OK);
  // An empty request saves under the default name, which is the profile's own name in the
  // axisprofile folder.
  NodeAnswer saved = create("axisprofile/profiles/X1/cfg/save", Variant());
  ASSERT_EQ(saved.result, comm::datalayer::DL_OK) << saved.text();
  EXPECT_STREQ(saved.value.getString(), "Saving finished.");
  const std::string file = persistenceRoot() + "/axisprofile/X1.json";
  const std::string json = fileText(file);
  EXPECT_NE(json.find("$persistence_header"), std::string::npos) << file;
  EXPECT_NE(json.find("1001"), std::string::npos);

  // The profile is removed first, so that afterwards it can only have come from the file, and with
  // it the address 1001.
  ASSERT_EQ(client->removeSync("axisprofile/profiles/X1", ""), comm::datalayer::DL_OK);
  NodeAnswer loaded = create("axisprofile/system/config/load", Variant());
  ASSERT_EQ(loaded.result, comm::datalayer::DL_OK) << loaded.text();
  EXPECT_STREQ(loaded.value.getString(), "Loading finished.");
  ASSERT_TRUE(cmp.profileExists("X1"));
  EXPECT_EQ(read("axisprofile/profiles/X1/cfg/device-address").value.getUint32(), 1001u);

  // Save all removes the files of profiles that are gone.
  createProfile("X2");
  ASSERT_EQ(client->removeSync("axisprofile/profiles/X1", ""), comm::datalayer::DL_OK);
  ASSERT_EQ(create("axisprofile/system/config/save", Variant()).result, comm::datalayer::DL_OK);
  // X1 was removed after its file had been written. The save of the whole system must clear that
  // file, as the next load would bring the profile back.
  EXPECT_TRUE(fileText(file).empty());
  EXPECT_FALSE(fileText(persistenceRoot() + "/axisprofile/X2.json").empty());

  // A single load of a profile without file fails.
  NodeAnswer missing = create("axisprofile/profiles/X9/cfg/load", Variant());
  EXPECT_EQ(missing.result, comm::datalayer::DL_SUBMODULE_FAILURE);
  EXPECT_EQ(missing.mainCode(), 0x080F0E00u);
  EXPECT_EQ(missing.detailCode(), 0x0C580040u);
  // A failed load must not leave an empty profile under the name that was asked for.
  EXPECT_FALSE(cmp.profileExists("X9"));
}

TEST_F(ComponentTest, FailedLoadKeepsAnExistingProfile) {
  startComponent();
  createProfile("X1");
  createProfile("X2");
  Variant address;
  address.setValue(uint32_t{7});
  ASSERT_EQ(write("axisprofile/profiles/X1/cfg/device-address", address).result, comm::datalayer::DL_OK);
  // X2's configuration stored as X1's file: loading it into X1 is refused.
  ASSERT_EQ(create("axisprofile/profiles/X2/cfg/save", text("axisprofile/X1.json")).result, comm::datalayer::DL_OK);
  IBackupRestoreMgr* backup = cmp.getBackupRestoreManager();
  EXPECT_EQ(backup->load("X1", "axisprofile/profiles/X1/cfg", ""), APR_DL_WRITE);
  ASSERT_TRUE(cmp.profileExists("X1"));
  // The profile existed before the load, so the failure must neither delete it nor change its
  // address.
  EXPECT_EQ(read("axisprofile/profiles/X1/cfg/device-address").value.getUint32(), 7u);
  // A profile the load created goes again.
  EXPECT_EQ(backup->load("X5", "axisprofile/profiles/X5/cfg", "axisprofile/X1.json"), APR_DL_WRITE);
  EXPECT_FALSE(cmp.profileExists("X5"));
}

// A create without a persistence parameter is answered with its refusal,
// not left to the client's time-out.
TEST_F(ComponentTest, PersistenceNodesRefuseARequestWithoutItsParameter) {
  startComponent();
  createProfile("X1");
  Variant number;
  number.setValue(int32_t{1});
  for (const char* node :
       {"axisprofile/admin/cfg/save", "axisprofile/admin/cfg/load", "axisprofile/admin/cfg/make-persistent/X1"}) {
    // Tries a request without a value and one with a value of the wrong type; both must lead to
    // the same answer.
    for (const Variant& request : {Variant(), number}) {
      const NodeAnswer answer = create(node, request);
      EXPECT_EQ(answer.result, comm::datalayer::DL_TYPE_MISMATCH) << node;
      EXPECT_EQ(answer.text(), withSuffix("no valid persistence parameter given", comm::datalayer::DL_TYPE_MISMATCH))
          << node;
    }
  }
}

// A failed transaction load or save (here a folder outside the persistence
// root that the manager refuses) answers a submodule failure with no text.
TEST_F(ComponentTest, RefusedTransactionFolderIsASubmoduleFailure) {
  startComponent();
  createProfile("X1");
  // The path climbs out of the persistence root and is therefore refused. Both operations answer
  // the same main code and differ in the detailed one, which tells a failed save from a failed
  // load.
  const struct {
    const char* node;
    const char* phase;
    uint32_t detail;
  } cases[] = {{"axisprofile/admin/cfg/save", "SAVE", 0x0C580041u}, {"axisprofile/admin/cfg/load", "LOAD", 0x0C580040u}};
  for (const auto& c : cases) {
    const NodeAnswer answer = create(c.node, persistenceParam("../../../../outside", c.phase));
    EXPECT_EQ(answer.result, comm::datalayer::DL_SUBMODULE_FAILURE) << c.node;
    EXPECT_EQ(answer.mainCode(), 0x090F0003u) << c.node;
    EXPECT_EQ(answer.detailCode(), c.detail) << c.node;
    EXPECT_EQ(answer.text(), withSuffix("", comm::datalayer::DL_SUBMODULE_FAILURE)) << c.node;
  }
  EXPECT_TRUE(cmp.profileExists("X1"));
  // The phases that neither read nor clear a folder answer done whatever it is.
  for (const char* phase : {"PREPARE", "validate", "Activate", "ABORT"}) {
    // Two of the phases are given in other case, so the test also shows that upper and lower case
    // make no difference. These phases do not use the folder, and the path is not held against
    // them.
    EXPECT_EQ(cmp.getBackupRestoreManager()->loadSystemCfg(persistenceParam("../../../../outside", phase)), APR_OK)
        << phase;
  }
  // A single profile made persistent into such a folder is refused alike.
  EXPECT_EQ(cmp.getBackupRestoreManager()->makePersistent(persistenceParam("../../../../outside", "SAVE"), "X1"),
            APR_INVALID_ARGUMENT);
  // Nothing may have been written under the root instead of the refused folder.
  EXPECT_TRUE(fileText(persistenceRoot() + "/X1.json").empty());
}

// A load deletes every profile before it creates them again from the
// files; a save that ran in between would clear its folder and find only
// part of the profiles, so the other files of that configuration are lost.
// The manager runs one load or save at a time.
TEST_F(ComponentTest, SaveBesideALoadFindsEveryProfile) {
  startComponent();
  for (const char* name : {"X1", "X2", "X3"}) createProfile(name);
  IBackupRestoreMgr* backup = cmp.getBackupRestoreManager();
  // The loader needs files to work with; without this save its first load would find no profiles
  // to create.
  ASSERT_EQ(backup->saveSystemCfg(""), APR_OK);
  std::atomic<bool> done{false};
  std::thread loader([&] {
    for (int i = 0; i < 15; ++i) backup->loadSystemCfg("");
    done.store(true);
  });
  int saves = 0;
  // The second condition makes sure that at least one save is checked, even if the loader has
  // finished before the loop starts.
  while (!done.load() || saves == 0) {
    // Saves into a folder of its own and so leaves the files the loader reads alone. A save that
    // met a half-finished load would find fewer than three profiles, and the count below would
    // show it.
    ASSERT_EQ(backup->saveSystemCfg("saved"), APR_OK);
    ++saves;
    size_t files = 0;
    for (const char* name : {"X1", "X2", "X3"})
      files += fileText(persistenceRoot() + "/saved/" + name + ".json").empty() ? 0 : 1;
    EXPECT_EQ(files, 3u) << "save " << saves;
  }
  loader.join();
  for (const char* name : {"X1", "X2", "X3"}) EXPECT_TRUE(cmp.profileExists(name)) << name;
}

// The file of a profile that no longer exists is removed below the
// persistence root only, whatever the name asks for.
TEST_F(ComponentTest, MakePersistentOfAGoneProfileRemovesNothingOutsideTheRoot) {
  startComponent();
  // With the folder of the profile files present, root/axisprofile/../../victim.json
  // names a file beside the root.
  std::filesystem::create_directories(persistenceRoot() + "/axisprofile");
  const std::string outside = persistenceRoot() + "/../victim.json";
  { std::ofstream(outside) << "{}"; }
  ASSERT_FALSE(fileText(outside).empty()) << persistenceRoot();
  EXPECT_EQ(cmp.getBackupRestoreManager()->makePersistent(persistenceParam("", "SAVE"), "../../victim"), APR_OK);
  // The call answers APR_OK although nothing was removed, so the file itself has to be checked.
  EXPECT_FALSE(fileText(outside).empty());
  std::remove(outside.c_str());
}

TEST_F(ComponentTest, PersistencePhasesAndMakePersistent) {
  startComponent();
  createProfile("X1");
  IBackupRestoreMgr* backup = cmp.getBackupRestoreManager();
  struct Case {
    Variant request;
    AxisProfileResult expected;
  };
  Variant number;
  number.setValue(int32_t{1});
  // The first request is no persistence parameter at all, the second is one without a path. Load,
  // save and make-persistent must treat them alike.
  const std::vector<Case> invalid = {
      {number, APR_INVALID_ARGUMENT},
      {persistenceParam(nullptr, "LOAD"), APR_INVALID_ARGUMENT},
  };
  for (const auto& c : invalid) {
    EXPECT_EQ(backup->loadSystemCfg(c.request), c.expected);
    EXPECT_EQ(backup->saveSystemCfg(c.request), c.expected);
    EXPECT_EQ(backup->makePersistent(c.request, "X1"), c.expected);
  }
  // Making a profile persistent is a kind of saving, so the load phase is refused here. The
  // lower-case phase in the next call is accepted.
  EXPECT_EQ(backup->makePersistent(persistenceParam("", "LOAD"), "X1"), APR_INVALID_ARGUMENT);
  ASSERT_EQ(backup->makePersistent(persistenceParam("", "save"), "X1"), APR_OK);
  // No profile of that name (none has an empty one): only its file goes.
  EXPECT_EQ(backup->makePersistent(persistenceParam("", "SAVE"), ""), APR_OK);
  // Below "axisprofile/" of the active configuration.
  const std::string file = persistenceRoot() + "axisprofile/X1.json";
  EXPECT_NE(fileText(file).find("$persistence_header"), std::string::npos) << file;

  // In "Configuration" the query admits any load.
  EXPECT_GE(backup->loadSystemCfg(persistenceParam("", "QUERY")), 0);
  EXPECT_EQ(backup->loadSystemCfg(persistenceParam("", "PREPARE")), APR_OK);

  // Outside it, a load that would create or delete profiles is refused.
  ASSERT_EQ(cmp.deleteAxisProfile("X1"), APR_OK);
  ASSERT_EQ(cmp.requestAxisProfileState("Error"), APR_OK);
  ASSERT_TRUE(waitState("Error"));
  EXPECT_EQ(backup->loadSystemCfg(persistenceParam("", "QUERY")), APR_NEEDS_CONFIGURATION);
  // A phase that is not known is not passed over: it gets the same refusal as a query here.
  EXPECT_EQ(backup->loadSystemCfg(persistenceParam("", "unknown phase")), APR_NEEDS_CONFIGURATION);
  // The load itself creates profiles only under the component's rule.
  EXPECT_EQ(backup->loadSystemCfg(persistenceParam("", "LOAD")), APR_NEEDS_CONFIGURATION);
  EXPECT_FALSE(cmp.profileExists("X1"));

  // Through the node: the same request and an answer of its own.
  NodeAnswer node = create("axisprofile/admin/cfg/load", persistenceParam("", "QUERY"));
  EXPECT_EQ(node.result, comm::datalayer::DL_SUBMODULE_FAILURE);
  EXPECT_EQ(node.detailCode(), 0x0C580040u);
}

// Outside "Configuration" a query over the same set of profiles passes only
// when the files hold what the profiles hold now.
TEST_F(ComponentTest, QueryOutsideConfigurationWithTheSameProfilesComparesTheirData) {
  DiagnosisScope diagnoses;
  startComponent();
  createProfile("X1");
  createProfile("X2");
  Variant saved;
  saved.setValue(uint32_t{1003});
  ASSERT_EQ(write("axisprofile/profiles/X1/cfg/device-address", saved).result, comm::datalayer::DL_OK);
  ASSERT_EQ(write("axisprofile/profiles/X1/cfg/device-name", text("drive1")).result, comm::datalayer::DL_OK);
  IBackupRestoreMgr* backup = cmp.getBackupRestoreManager();
  const std::string in = "fieldbuses/ethercat/master/instances/m/realtime_data/input";
  struct Case {
    const char* what;
    const char* node;  // nullptr: nothing changed since the save
    Variant now;
    // Tells whether a query should pass with this change in place.
    bool passes;
  };
  Variant moved;
  moved.setValue(uint32_t{1004});
  const Case cases[] = {
      {"unchanged", nullptr, {}, true},
      {"device address", "axisprofile/profiles/X1/cfg/device-address", moved, false},
      {"device name", "axisprofile/profiles/X1/cfg/device-name", text("drive2"), false},
      {"input buffer", "axisprofile/profiles/X2/cfg/input-buffer", text(in), false},
  };
  for (const Case& c : cases) {
    // Each case begins with a fresh save, so the files hold the changes of the cases before it and
    // exactly one difference remains. Without this the second change would add to the first, and a
    // query that missed it would still be refused.
    ASSERT_EQ(backup->saveSystemCfg(persistenceParam("", "SAVE")), APR_OK) << c.what;
    if (c.node != nullptr) {
      ASSERT_EQ(write(c.node, c.now).result, comm::datalayer::DL_OK) << c.what;
    }
    // The comparison applies outside the configuration state, so the state is left after the
    // change is made. The writes need no such step, as the component is back in configuration at
    // the end of each pass.
    ASSERT_EQ(cmp.requestAxisProfileState("Error"), APR_OK) << c.what;
    ASSERT_TRUE(waitState("Error")) << c.what;

    // Counts the diagnoses with this code and text. The code alone would not do, since it is also
    // used for other failed loads.
    auto refusals = [&] {
      size_t n = 0;
      for (const auto& r : diagnoses.log->records()) {
        if (r.detailedCode == 0x0C580040u &&
            r.text.find("Requires configuration data changes during query config load process.") != std::string::npos)
          ++n;
      }
      return n;
    };
    // The log keeps growing over the cases, so the difference is checked and not the total. A
    // refused query must report once, an accepted one not at all.
    const size_t before = refusals();
    const AxisProfileResult result = backup->loadSystemCfg(persistenceParam("", "QUERY"));
    if (c.passes) {
      EXPECT_GE(result, 0) << c.what;
      EXPECT_EQ(refusals(), before) << c.what;
    } else {
      EXPECT_EQ(result, APR_NEEDS_CONFIGURATION) << c.what;
      EXPECT_EQ(refusals(), before + 1) << c.what;
    }
    // Neither answer creates or deletes a profile.
    EXPECT_EQ(cmp.getConfiguredProfileNumber(), 2u) << c.what;

    // Returns to the configuration state for the next case, which saves and writes again.
    ASSERT_EQ(cmp.requestAxisProfileState("Configuration"), APR_OK) << c.what;
    ASSERT_TRUE(waitState("Configuration")) << c.what;
  }
  // The node answers a refused query with the same diagnosis.
  ASSERT_EQ(write("axisprofile/profiles/X1/cfg/device-address", saved).result, comm::datalayer::DL_OK);
  ASSERT_EQ(cmp.requestAxisProfileState("Error"), APR_OK);
  ASSERT_TRUE(waitState("Error"));
  NodeAnswer node = create("axisprofile/admin/cfg/load", persistenceParam("", "QUERY"));
  EXPECT_EQ(node.result, comm::datalayer::DL_SUBMODULE_FAILURE);
  EXPECT_EQ(node.detailCode(), 0x0C580040u);
}

TEST_F(ComponentTest, RequestsAtOnceEachGetTheirOwnAnswer) {
  startComponent();
  createProfile("X1");
  createProfile("X2");
  constexpr int REQUESTS = 6;
  std::vector<std::thread> threads;
  // Sized before the threads start. Each thread writes to the elements of its own index, so no
  // lock is needed.
  std::vector<std::string> answers(REQUESTS);
  // Starts out as failed, so a thread whose client does not connect is noticed when the results
  // are checked.
  std::vector<DlResult> results(REQUESTS, DlResult(comm::datalayer::DL_FAILED));
  for (int i = 0; i < REQUESTS; ++i) {
    threads.emplace_back([&, i] {
      comm::datalayer::IClient* own = system->factory()->createClient("ipc://");
      if (!eventually([&] { return own->isConnected(); })) return;
      Variant value;
      // Spreads six requests over three nodes: 0 and 3 save X1, 1 and 4 save everything, 2 and 5
      // save X2. So the same node is asked twice, and a save of everything runs beside those of
      // single profiles.
      const std::string node = i % 3 == 0   ? "axisprofile/profiles/X1/cfg/save"
                               : i % 3 == 1 ? "axisprofile/system/config/save"
                                            : "axisprofile/profiles/X2/cfg/save";
      results[i] = own->createSync(node, &value, "");
      if (value.getString() != nullptr) answers[i] = value.getString();
      delete own;
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < REQUESTS; ++i) {
    EXPECT_EQ(results[i], comm::datalayer::DL_OK) << i;
    // An answer that went to the wrong request would leave another one without its text.
    EXPECT_EQ(answers[i], "Saving finished.") << i;
  }
  EXPECT_FALSE(fileText(persistenceRoot() + "axisprofile/X1.json").empty());
  EXPECT_FALSE(fileText(persistenceRoot() + "axisprofile/X2.json").empty());
}

// Boot failures: each run ends in "Configuration" with its diagnosis.
TEST_F(ComponentTest, BootFailuresEndInConfigurationWithTheirDiagnosis) {
  DiagnosisScope diagnoses;
  startComponent();
  auto* manager = dynamic_cast<AxisProfileManager*>(cmp.getAxisProfileManager());
  ASSERT_NE(manager, nullptr);
  // Shortens the pause between browse attempts, since the first case looks for a master that does
  // not exist.
  AxisProfileManagerTestAccess::setBrowseRetryMs(*manager, 1);
  const std::string master = "fieldbuses/ethercat/master/instances/ethercatmaster/realtime_data/";
  // Settings of one profile. An address of 0 is not written, which leaves the device to be found
  // by its name.
  struct Profile {
    const char* name;
    const char* device;
    uint32_t address;
    const char* output;
  };
  struct Case {
    const char* what;
    bool withMaster;
    uint32_t protocols;
    std::vector<Profile> profiles;
    uint32_t diagnosis;
  };
  const uint32_t COE = 1u << 2, SOE = 1u << 4;
  // The case without a master has to come first, because the fake master is created once and stays
  // for the others. The rest change one condition each: the output memory, the device name, the
  // protocols of the slave or the address.
  const std::vector<Case> cases = {
      {"no master instance", false, COE, {{"X1", "D1", 0, "output"}}, 0x0C580502},
      {"output memory of another master", true, COE, {{"X1", "D1", 0, "fieldbuses/other/output"}}, 0x0C580502},
      {"device name not on the bus", true, COE, {{"X1", "Nope", 0, "output"}}, 0x0C580030},
      {"protocol mismatch", true, SOE, {{"X1", "D1", 0, "output"}}, 0x0C580500},
      {"address conflict", true, COE, {{"X1", "", 1001, "output"}, {"X2", "", 1001, "output"}}, 0x0C580005},
  };
  comm::datalayer::IProvider* provider = nullptr;
  std::unique_ptr<FakeMaster> fake;
  for (const auto& c : cases) {
    if (c.withMaster && !fake) {
      provider = system->factory()->createProvider("ipc://");
      fake = std::make_unique<FakeMaster>(provider, "ethercatmaster");
      provider->start();
      // Booting looks for the master by browsing, so the test waits until the broker lists it.
      // Otherwise the following case could fail for the reason of the first.
      ASSERT_TRUE(eventually([&] {
        Variant list;
        return client->browseSync("fieldbuses/ethercat/master/instances", &list, "") == comm::datalayer::DL_OK &&
               list.getCount() == 1;
      }));
    }
    if (fake) {
      fake->slaves[1001].name = "D1";
      fake->slaves[1001].protocols = c.protocols;
    }
    std::vector<std::string> names;
    cmp.getAxisProfileManager()->getProfileNames(names);
    // Removes the profiles of the case before, so that their errors do not mix with those of this
    // one.
    for (const auto& n : names) ASSERT_EQ(cmp.deleteAxisProfile(n), APR_OK);
    for (const auto& p : c.profiles) {
      ASSERT_EQ(cmp.createAxisProfile(APR_TYPE_COE, p.name), APR_OK);
      IAxisProfileInternal* profile = cmp.getAxisProfileManager()->getProfileByName(p.name);
      profile->setDeviceName(p.device);
      if (p.address != 0) profile->setDeviceAddress(p.address);
      // The word output stands for the output memory of the fake master; other texts are used as
      // they are, which is how one case points to another master.
      const std::string output = std::string(p.output) == "output" ? master + "output" : p.output;
      cmp.getAxisProfileManager()->setProfileInputBuffer(p.name, (master + "input").c_str());
      cmp.getAxisProfileManager()->setProfileOutputBuffer(p.name, output.c_str());
    }
    // Two of the cases expect the same code, so the count from before the boot is needed to show
    // that this run added one.
    const size_t before = diagnoses.log->count(c.diagnosis);
    ASSERT_EQ(create("axisprofile/system/opstate/cmd", text("Booting")).result, comm::datalayer::DL_OK) << c.what;
    ASSERT_TRUE(eventually([&] {
      const char* state = cmp.getAxisProfileState();
      return state != nullptr && std::string(state) == "Configuration";
    })) << c.what;
    EXPECT_GT(diagnoses.log->count(c.diagnosis), before) << c.what;
    NodeAnswer boot = read("axisprofile/system/boot-state");
    ASSERT_EQ(boot.result, comm::datalayer::DL_OK);
    const auto* state = flatbuffers::GetRoot<comm::axisprofile::fbtypes::aprBootState>(boot.value.getData());
    EXPECT_EQ(state->text()->str(), "Booting failed") << c.what;
  }
  // The fake master was given the provider, so it goes first; then the provider is stopped and
  // deleted.
  fake.reset();
  if (provider != nullptr) {
    provider->stop();
    delete provider;
  }
}

TEST_F(ComponentTest, SuspendCycleRebuildsManagersAndNodes) {
  startComponent();
  createProfile("X1");
  // Stores X1, so that the restart has something to load. The profile itself is lost with the
  // managers.
  ASSERT_EQ(create("axisprofile/profiles/X1/cfg/save", Variant()).result, comm::datalayer::DL_OK);
  // What the suspend strategy does when the data-layer factory changes.
  ASSERT_EQ(cmp.stop(), 0);
  // Stopping tears the managers down, and requests for background work must then be refused, since
  // a worker would have no managers to work with.
  EXPECT_EQ(cmp.getAxisProfileManager(), nullptr);
  EXPECT_EQ(cmp.getBootManager(), nullptr);
  EXPECT_FALSE(AxisProfileCmpTestAccess::providerMgr(cmp).startWorker("axsprof.save", [] {}));
  cmp.removeDatalayer(system->factory());
  cmp.addDataLayer(system->factory());
  ASSERT_EQ(cmp.start(), 0);
  ASSERT_TRUE(waitState("Configuration"));
  // The initial booting of the rebuilt managers loaded the stored profile.
  EXPECT_TRUE(eventually([&] { return cmp.profileExists("X1"); }));
  // Creating another profile and reading a node shows that the rebuilt nodes are registered again
  // and lead to the new managers.
  createProfile("X2");
  EXPECT_EQ(read("axisprofile/system/opstate/actual").result, comm::datalayer::DL_OK);
  EXPECT_NE(cmp.getCallableFactory(), nullptr);
  // The rebuilt factory is registered: the name is taken.
  EXPECT_EQ(scheduler.registerCallableFactory(std::make_shared<AxisprofileCallableFactory>(&cmp), "axisprofile"),
            common::scheduler::SCHED_E_ALREADY_EXISTS);
}

}  // namespace
}  // namespace axprof_test
