// The bundle in the controller host, a child process with its own base
// directory and ports, next to the platform bundles: the component starts
// once its services are there, its nodes reach the broker's list, the
// scheduler's switches reach its callables, and without the scheduler it
// waits.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "comm/axisprofile/provider_mgr.h"
#include "provider_mgr_test_access.h"
#include "comm/axisprofile/axisprofile_cmp.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/iclient.h"
#include "fake_master.h"
#include "node_metadata_check.h"
#include "diagnosis_generated.h"
#include "persistence_param_generated.h"
#include "profileCategory_generated.h"
#include "profileConfig_generated.h"
#include "profile_generated.h"
#include "valueMapping_generated.h"
#include "testing/free_port.h"
#include "testing/host_child.h"
#include "testing/build_path.h"

namespace axprof_test {
using testing_support::HostChild;
namespace {

using comm::datalayer::DlResult;
using comm::datalayer::Variant;

constexpr const char* COMPONENT = "component com.velorkelvane.comm.axisprofile/comm.axisprofile ";

using testing_support::freeTcpPort;

class HostBundleTest : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv("SNAP_DATA"); }
  void TearDown() override {
    delete client;
    client = nullptr;
    if (system) system->stop(false);
    system.reset();
  }
  // The configuration with the bundles named, in this order.
  std::string config(const std::vector<std::string>& bundles) {
    std::string list;
    for (const std::string& b : bundles) list += (list.empty() ? "\"" : ", \"") + b + "\"";
    const std::string path = dir.path() + "/host.json";
    std::ofstream(path) << R"({"properties": {}, "bundles": [)" << list << "]}";
    return path;
  }
  bool startHost(const std::vector<std::string>& bundles) {
    const std::vector<std::string> args = {"--config",        config(bundles),
                                           "--base-dir",      dir.path(),
                                           "--frontend-port", std::to_string(freeTcpPort()),
                                           "--backend-port",  std::to_string(freeTcpPort()),
                                           "--no-token-check"};
    return host.start(testing_support::buildPath(HOST_PROGRAM), args) && host.readUntil("ready");
  }
  void connect() {
    system = std::make_unique<comm::datalayer::DatalayerSystem>(dir.path(), fastOptions());
    system->start(false);
    client = system->factory()->createClient("ipc://");
    ASSERT_TRUE(eventually([&] { return client->isConnected(); }));
  }
  std::set<std::string> listedNodes() {
    Variant list;
    std::set<std::string> out;
    if (static_cast<int32_t>(client->readSync("datalayer/nodes", &list, "")) < 0) return out;
    const char* const* table = list.getStringTable();
    for (size_t i = 0; table != nullptr && i < list.getCount(); ++i) out.insert(table[i]);
    return out;
  }
  // The axis profile's state as a client reads it; empty while unreadable.
  std::string opstate() {
    Variant v;
    return static_cast<int32_t>(client->readSync("axisprofile/system/opstate/actual", &v, "")) >= 0 && v.getString() != nullptr
               ? std::string(v.getString())
               : std::string();
  }

  TempDir dir;
  HostChild host;
  std::unique_ptr<comm::datalayer::DatalayerSystem> system;
  comm::datalayer::IClient* client = nullptr;
};

const std::vector<std::string> PLATFORM = {testing_support::buildPath(DLSERVICE_BUNDLE), testing_support::buildPath(LOGSVC_BUNDLE), testing_support::buildPath(SCHED_BUNDLE), testing_support::buildPath(SYSHANDLER_BUNDLE)};

TEST_F(HostBundleTest, StartsWithThePlatformBundlesListsItsNodesAndFollowsTheSchedulerSwitches) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(AXPROF_BUNDLE));
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  EXPECT_GE(host.position(std::string(COMPONENT) + "started"), 0) << host.errors();
  connect();

  // Every node of the provider is in the broker's list.
  comm::axisprofile::AxisProfileCmp reference;
  comm::axisprofile::provider::ProviderMgr nodes;
  nodes.init(&reference);
  std::set<std::string> listed;
  ASSERT_TRUE(eventually([&] {
    listed = listedNodes();
    return listed.count("axisprofile/profiles") != 0;
  }));
  for (const auto& entry : comm::axisprofile::provider::ProviderMgrTestAccess::nodes(nodes)) EXPECT_EQ(listed.count(entry.address), 1u) << entry.address;

  Variant browse;
  EXPECT_EQ(client->browseSync("axisprofile/profiles", &browse, ""), comm::datalayer::DL_OK);
  EXPECT_EQ(browse.getCount(), 0u);
  // The schema came from the bundle's bfbs/ folder.
  Variant schema;
  EXPECT_EQ(client->readSync("types/axisprofile/profiles/cfg", &schema, ""), comm::datalayer::DL_OK);
  // A read of the boot state without a value answers the table; a given
  // value that is no table, an empty one too, is refused.
  Variant bootState;
  EXPECT_EQ(client->readSync("axisprofile/system/boot-state", &bootState, ""), comm::datalayer::DL_OK);
  EXPECT_EQ(bootState.getType(), comm::datalayer::VariantType::FLATBUFFERS);
  for (const auto type : {comm::datalayer::VariantType::EMPTY, comm::datalayer::VariantType::INT32}) {
    Variant request;
    request.setType(type);
    EXPECT_EQ(client->readSync("axisprofile/system/boot-state", &request, ""), comm::datalayer::DL_TYPE_MISMATCH)
        << static_cast<int>(type);
  }

  // The scheduler calls the component's callables: after the start-up the
  // system handler takes the scheduler through SERVICE to OPERATING, whose
  // switch runs through the adaption callable and boots the axis profile
  // (no profiles: nothing to bind) to "Running"; SETUP takes it back to
  // "Configuration", OPERATING again to "Running".
  EXPECT_TRUE(eventually([&] { return opstate() == "Running"; }, 8000)) << opstate();
  for (const auto& [request, expected] : std::vector<std::pair<std::string, std::string>>{
           {"SETUP", "Configuration"}, {"OPERATING", "Running"}}) {
    Variant value;
    value.setValue(request);
    ASSERT_TRUE(eventually([&] { return client->writeSync("system/state", &value, "") == comm::datalayer::DL_OK; }))
        << request;
    EXPECT_TRUE(eventually([&] { return opstate() == expected; }, 8000)) << request << ": " << opstate();
  }

  // Stopped with the host, last bundle first.
  delete client;
  client = nullptr;
  system->stop(false);
  system.reset();
  EXPECT_EQ(host.finish(true), 0) << host.errors();
  const long own = host.position("bundle stopped com.velorkelvane.comm.axisprofile");
  EXPECT_GE(own, 0);
  EXPECT_LT(own, host.position("bundle stopped com.velorkelvane.common.scheduler"));
}

// The metadata a client reads through the broker: every node names its type
// for all three ways whatever it serves, that type answers a read, and no
// node sets the browse flag.
TEST_F(HostBundleTest, EveryNodeNamesItsTypeForCreateReadAndWrite) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(AXPROF_BUNDLE));
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  connect();
  namespace dl = comm::datalayer;
  ASSERT_TRUE(eventually([&] { return listedNodes().count("axisprofile/profiles") != 0; }));
  Variant setup;
  setup.setValue(std::string("SETUP"));
  ASSERT_TRUE(eventually([&] { return client->writeSync("system/state", &setup, "") == dl::DL_OK; }));
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(comm::axisprofile::fbtypes::CreateProfileDirect(
      builder, "X1", comm::axisprofile::fbtypes::ProfileType_CANopen_over_Ethercat));
  Variant profile;
  profile.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  ASSERT_TRUE(eventually([&] {
    Variant value = profile;
    return client->createSync("axisprofile/profiles", &value, "") == dl::DL_OK;
  }));

  const std::vector<MetadataCase> cases = {
      {"axisprofile/profiles", dl::NodeClass_Resource, false, false, true, true, "types/axisprofile/profiles"},
      {"axisprofile/profiles/X1", dl::NodeClass_Resource, false, false, true, true, "types/axisprofile/profiles"},
      {"axisprofile/profiles/X1/cfg", dl::NodeClass_Variable, true, true, false, false,
       "types/axisprofile/profiles/cfg"},
      {"axisprofile/profiles/X1/cfg/profileBasicData", dl::NodeClass_Variable, true, false, false, false,
       "types/axisprofile/profiles/cfg/profileBasicData"},
      {"axisprofile/profiles/X1/cfg/device-address", dl::NodeClass_Variable, true, true, false, false,
       "types/datalayer/uint32"},
      {"axisprofile/profiles/X1/cfg/input-mapping", dl::NodeClass_Variable, true, true, false, false,
       "types/axisprofile/profiles/cfg/input-mapping"},
      {"axisprofile/profiles/X1/cfg/output-mapping", dl::NodeClass_Variable, true, true, false, false,
       "types/axisprofile/profiles/cfg/output-mapping"},
      {"axisprofile/profiles/X1/cfg/input-mapping/statusword", dl::NodeClass_Variable, true, true, false, false,
       "types/datalayer/string"},
      {"axisprofile/system/opstate/cmd", dl::NodeClass_Program, false, false, true, false, "types/datalayer/string"},
      {"axisprofile/system/opstate/cmd/Running", dl::NodeClass_Program, false, false, true, false,
       "types/datalayer/string"},
      {"axisprofile/system/boot-timeout", dl::NodeClass_Variable, true, false, false, false,
       "types/datalayer/double"},
      {"axisprofile/system/opstate/actual", dl::NodeClass_Variable, true, false, false, false,
       "types/datalayer/string"},
      {"axisprofile/system/boot-state", dl::NodeClass_Variable, true, false, false, false,
       "types/axisprofile/system/boot-state"},
      {"axisprofile/system/config/save", dl::NodeClass_Program, false, false, true, false, "types/datalayer/string"},
  };
  for (const MetadataCase& c : cases) {
    Variant meta;
    ASSERT_EQ(client->metadataSync(c.address, &meta, ""), dl::DL_OK) << c.address;
    ASSERT_EQ(meta.getType(), comm::datalayer::VariantType::FLATBUFFERS) << c.address;
    expectMetadata(meta.getData(), c);
    // The type named is one the broker serves: a client can read it.
    Variant type;
    EXPECT_EQ(client->readSync(c.type, &type, ""), dl::DL_OK) << c.address << " names " << c.type;
  }
  // The address built from a single mapping value's own would name nothing.
  Variant unserved;
  EXPECT_NE(client->readSync("types/axisprofile/profiles/cfg/input-mapping/statusword", &unserved, ""), dl::DL_OK);

  // The whole mapping of one direction: an unconfigured CANopen profile
  // answers what it can be given, sorted by text; a write applies the entries
  // in order and names the first the handler refuses.
  namespace fb = comm::axisprofile::fbtypes;
  Variant inputs;
  ASSERT_EQ(client->readSync("axisprofile/profiles/X1/cfg/input-mapping", &inputs, ""), dl::DL_OK);
  ASSERT_EQ(inputs.getType(), comm::datalayer::VariantType::FLATBUFFERS);
  const auto* entries = flatbuffers::GetRoot<fb::valueMapping>(inputs.getData())->entries();
  ASSERT_NE(entries, nullptr);
  ASSERT_EQ(entries->size(), 26u);
  EXPECT_EQ(entries->Get(0)->valueId()->str(), "diagcode");
  EXPECT_EQ(entries->Get(1)->valueId()->str(), "opmode-display");
  EXPECT_EQ(entries->Get(25)->valueId()->str(), "velocity");
  auto mapping = [](const std::vector<std::pair<const char*, const char*>>& items, bool withEntries) {
    flatbuffers::FlatBufferBuilder b;
    std::vector<flatbuffers::Offset<fb::mappingEntry>> list;
    for (const auto& [id, uri] : items) list.push_back(fb::CreatemappingEntryDirect(b, id, uri));
    b.Finish(withEntries ? fb::CreatevalueMapping(b, b.CreateVectorOfSortedTables(&list)) : fb::CreatevalueMapping(b));
    Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    return v;
  };
  const struct {
    const char* node;
    Variant value;
    DlResult result;
    uint32_t detail;  // 0: no Diagnosis table
    const char* text;
  } writes[] = {
      {"axisprofile/profiles/X1/cfg/input-mapping", mapping({{"foo", "in/x"}}, true), dl::DL_INVALID_VALUE,
       0x0C580092u, "configure InputValue ID:0, URI:in/x failed ,DLResult: DL_INVALID_VALUE"},
      {"axisprofile/profiles/X1/cfg/output-mapping", mapping({}, false), dl::DL_TYPE_MISMATCH, 0x0C580200u,
       "extract flatbuffer failed ,DLResult: DL_TYPE_MISMATCH"},
      {"axisprofile/profiles/X9/cfg/input-mapping", mapping({{"statusword", "in/sw"}}, true), dl::DL_INVALID_HANDLE,
       0x0C580006u, "profile X9 not found ,DLResult: DL_INVALID_HANDLE"},
  };
  for (const auto& w : writes) {
    Variant value = w.value;
    EXPECT_EQ(client->writeSync(w.node, &value, ""), w.result) << w.node;
    ASSERT_EQ(value.getType(), comm::datalayer::VariantType::FLATBUFFERS) << w.node;
    const auto* diagnosis = flatbuffers::GetRoot<dl::Diagnosis>(value.getData());
    EXPECT_EQ(diagnosis->mainDiagnosisCode(), 0x090F0003u) << w.node;
    EXPECT_EQ(diagnosis->detailedDiagnosisCode(), w.detail) << w.node;
    ASSERT_NE(diagnosis->dynamicDescription(), nullptr) << w.node;
    EXPECT_EQ(diagnosis->dynamicDescription()->str(), w.text) << w.node;
  }

  // A transaction load or save the manager refuses (a folder outside the
  // persistence root) answers a submodule failure with the operation's detail.
  const struct {
    const char* node;
    const char* phase;
    uint32_t detail;
  } refused[] = {{"axisprofile/admin/cfg/save", "SAVE", 0x0C580041u}, {"axisprofile/admin/cfg/load", "LOAD", 0x0C580040u}};
  for (const auto& c : refused) {
    flatbuffers::FlatBufferBuilder param;
    param.Finish(dl::CreatePersistenceParamDirect(param, "../../../../outside", "t1", c.phase));
    Variant value;
    value.setFlatbuffers(param.GetBufferPointer(), param.GetSize());
    EXPECT_EQ(client->createSync(c.node, &value, ""), dl::DL_SUBMODULE_FAILURE) << c.node;
    ASSERT_EQ(value.getType(), comm::datalayer::VariantType::FLATBUFFERS) << c.node;
    const auto* diagnosis = flatbuffers::GetRoot<dl::Diagnosis>(value.getData());
    EXPECT_EQ(diagnosis->mainDiagnosisCode(), 0x090F0003u) << c.node;
    EXPECT_EQ(diagnosis->detailedDiagnosisCode(), c.detail) << c.node;
  }
  delete client;
  client = nullptr;
  system->stop(false);
  system.reset();
  EXPECT_EQ(host.finish(true), 0) << host.errors();
}

// What a client sees of the profile objects on a booted host: each profile
// type gets its class with its own scaling strategy, an unknown type creates
// nothing, and a CANopen profile takes a control-calculated strategy with its
// numbers but refuses the Sercos one.
TEST_F(HostBundleTest, ProfileTypesAndTheirScalingStrategiesThroughTheBroker) {
  namespace fb = comm::axisprofile::fbtypes;
  namespace dl = comm::datalayer;
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(AXPROF_BUNDLE));
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  connect();
  ASSERT_TRUE(eventually([&] { return listedNodes().count("axisprofile/profiles") != 0; }));
  // The start-up's own switch to OPERATING ends first; a create made in the
  // "Configuration" before it would be followed by a boot to "Running".
  ASSERT_TRUE(eventually([&] { return opstate() == "Running"; }, 8000)) << opstate();
  Variant setup;
  setup.setValue(std::string("SETUP"));
  ASSERT_TRUE(eventually([&] { return client->writeSync("system/state", &setup, "") == dl::DL_OK; }));
  ASSERT_TRUE(eventually([&] { return opstate() == "Configuration"; }, 8000)) << opstate();
  auto createProfile = [&](const std::string& name, int32_t type) {
    flatbuffers::FlatBufferBuilder builder;
    const auto text = builder.CreateString(name);
    fb::ProfileBuilder table(builder);
    table.add_name(text);
    builder.AddElement<int32_t>(fb::Profile::VT_TYPE, type);
    builder.Finish(table.Finish());
    Variant value;
    value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    return client->createSync("axisprofile/profiles", &value, "");
  };
  ASSERT_EQ(createProfile("coe", 2), dl::DL_OK);
  ASSERT_EQ(createProfile("soe", 1), dl::DL_OK);
  EXPECT_TRUE(static_cast<int32_t>(createProfile("other", 3)) < 0);
  Variant names;
  ASSERT_EQ(client->browseSync("axisprofile/profiles", &names, ""), dl::DL_OK);
  std::set<std::string> listed;
  for (size_t i = 0; i < names.getCount(); ++i) listed.insert(names.getStringTable()[i]);
  EXPECT_EQ(listed, (std::set<std::string>{"coe", "soe"}));

  struct Scaling {
    fb::ScalingStrategy strategy;
    fb::deviceScalingType type;
    uint32_t numerator, denominator, resolution;
  };
  auto readScaling = [&](const std::string& name, Scaling& out) {
    Variant value;
    const DlResult r = client->readSync("axisprofile/profiles/" + name + "/cfg/scaling-information", &value, "");
    if (static_cast<int32_t>(r) < 0 || value.getData() == nullptr) return false;
    const auto* cfg = flatbuffers::GetRoot<fb::profileScalingCfg>(value.getData());
    out.strategy = cfg->scalingStrategy() != nullptr ? cfg->scalingStrategy()->strategy() : fb::ScalingStrategy_UNKNOWN;
    out.type = cfg->deviceScaling() != nullptr ? cfg->deviceScaling()->scalingType() : fb::deviceScalingType_ROTARY;
    out.numerator = cfg->numerator();
    out.denominator = cfg->denominator();
    out.resolution = cfg->resolution();
    return true;
  };
  auto writeScaling = [&](const std::string& name, const Scaling& in) {
    flatbuffers::FlatBufferBuilder b;
    b.ForceDefaults(true);
    const auto strategy = fb::CreateprofileScalingStrategy(b, in.strategy);
    const auto type = fb::CreateprofileDeviceScalingType(b, in.type);
    fb::profileScalingCfgBuilder t(b);
    t.add_scalingStrategy(strategy);
    t.add_deviceScaling(type);
    t.add_numerator(in.numerator);
    t.add_denominator(in.denominator);
    t.add_resolution(in.resolution);
    b.Finish(t.Finish());
    Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    return client->writeSync("axisprofile/profiles/" + name + "/cfg/scaling-information", &v, "");
  };
  const Scaling control{fb::ScalingStrategy_COE_CALC_CONTROL, fb::deviceScalingType_LINEAR, 3, 4, 1000};
  const Scaling sercos{fb::ScalingStrategy_SOE_STANDARD, fb::deviceScalingType_UNDEFINED, 1, 1, 1};
  struct Step {
    const char* name;
    const char* profile;
    const Scaling* write;
    bool accepted;
    Scaling expected;
  };
  const Step steps[] = {
      {"a new CANopen profile", "coe", nullptr, true,
       {fb::ScalingStrategy_COE_CALC_DRIVE, fb::deviceScalingType_UNDEFINED, 1, 1, 1}},
      {"a new Sercos profile", "soe", nullptr, true,
       {fb::ScalingStrategy_SOE_STANDARD, fb::deviceScalingType_UNDEFINED, 1, 1, 1}},
      {"control-calculated with its numbers", "coe", &control, true, control},
      // Refused, and still the four numbers are handed to the strategy in use.
      {"the Sercos strategy on a CANopen profile", "coe", &sercos, false,
       {fb::ScalingStrategy_COE_CALC_CONTROL, fb::deviceScalingType_UNDEFINED, 1, 1, 1}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.write != nullptr) {
      EXPECT_EQ(static_cast<int32_t>(writeScaling(step.profile, *step.write)) >= 0, step.accepted);
    }
    Scaling read{};
    ASSERT_TRUE(readScaling(step.profile, read));
    EXPECT_EQ(read.strategy, step.expected.strategy);
    EXPECT_EQ(read.type, step.expected.type);
    EXPECT_EQ(read.numerator, step.expected.numerator);
    EXPECT_EQ(read.denominator, step.expected.denominator);
    EXPECT_EQ(read.resolution, step.expected.resolution);
  }

  // Out of Configuration (here the boot, which waits for its master) the
  // strategy in use stays: a record that would exchange it is refused and
  // changes nothing, while the values of the strategy in use apply at once.
  Variant operating;
  operating.setValue(std::string("OPERATING"));
  ASSERT_TRUE(eventually([&] { return client->writeSync("system/state", &operating, "") == dl::DL_OK; }));
  ASSERT_TRUE(eventually([&] { return opstate() != "Configuration"; }, 8000)) << opstate();
  const Scaling drive{fb::ScalingStrategy_COE_CALC_DRIVE, fb::deviceScalingType_UNDEFINED, 1, 1, 1};
  EXPECT_EQ(writeScaling("coe", drive), dl::DL_INVALID_VALUE) << opstate();
  Scaling kept{};
  ASSERT_TRUE(readScaling("coe", kept));
  EXPECT_EQ(kept.strategy, fb::ScalingStrategy_COE_CALC_CONTROL) << opstate();
  const Scaling other{fb::ScalingStrategy_COE_CALC_CONTROL, fb::deviceScalingType_ROTARY, 5, 7, 4096};
  EXPECT_EQ(writeScaling("coe", other), dl::DL_OK);
  ASSERT_TRUE(readScaling("coe", kept));
  EXPECT_EQ(kept.type, other.type);
  EXPECT_EQ(kept.numerator, other.numerator);
  EXPECT_EQ(kept.denominator, other.denominator);
  EXPECT_EQ(kept.resolution, other.resolution);
  // The category adapter, which the cycle calls through, is kept as well; the
  // category in use is still accepted.
  auto writeCategory = [&](fb::CategoryOfProfile category) {
    flatbuffers::FlatBufferBuilder b;
    b.ForceDefaults(true);
    b.Finish(fb::CreateProfileCategory(b, category));
    Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    return client->writeSync("axisprofile/profiles/coe/cfg/profile-category", &v, "");
  };
  EXPECT_EQ(writeCategory(fb::CategoryOfProfile_CATEGORY_ENCODER), dl::DL_INVALID_VALUE) << opstate();
  EXPECT_EQ(writeCategory(fb::CategoryOfProfile_CATEGORY_DRIVE), dl::DL_OK) << opstate();
  Variant category;
  ASSERT_EQ(client->readSync("axisprofile/profiles/coe/cfg/profile-category", &category, ""), dl::DL_OK);
  EXPECT_EQ(flatbuffers::GetRoot<fb::ProfileCategory>(category.getData())->category(),
            fb::CategoryOfProfile_CATEGORY_DRIVE);
  delete client;
  client = nullptr;
  system->stop(false);
  system.reset();
  EXPECT_EQ(host.finish(true), 0) << host.errors();
}

TEST_F(HostBundleTest, WithoutTheSchedulerTheComponentWaitsAndOffersNoNodes) {
  const std::vector<std::string> bundles = {testing_support::buildPath(DLSERVICE_BUNDLE), testing_support::buildPath(LOGSVC_BUNDLE), testing_support::buildPath(AXPROF_BUNDLE)};
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  bool waiting = false;
  for (const std::string& line : host.lines()) {
    if (line.rfind(COMPONENT, 0) == 0 && line.find("waiting for required services") != std::string::npos &&
        line.find("com.velorkelvane.common.scheduler") != std::string::npos)
      waiting = true;
  }
  EXPECT_TRUE(waiting) << host.errors();
  connect();
  const std::set<std::string> listed = listedNodes();
  EXPECT_EQ(listed.count("axisprofile/profiles"), 0u);
  EXPECT_EQ(host.finish(true), 0) << host.errors();
}

}  // namespace
}  // namespace axprof_test
