// The master's node tree: the node framework on its own, and the instance
// nodes through a data-layer client against an instance on a simulated bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cem_results.h"
#include "cem_test_support.h"
#include "comm/datalayer/iclient.h"
#include "generic_node.h"
#include "master_state_generated.h"
#include "master_status_generated.h"
#include "node_builder_instance.h"
#include "node_builder_root.h"
#include "num_configured_slaves_generated.h"
#include "num_connected_slaves_generated.h"
#include "instances_create_generated.h"
#include "task_default_info_generated.h"
#include "topology_status_generated.h"
#include "testing/build_path.h"

namespace cem_test {
namespace {

using comm::datalayer::DlResult;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;
using namespace comm::ethercat::master;

// What one callback delivered. result starts as DL_OK, so called is needed to tell a good answer
// from none at all, and hasValue tells a value without data from no value.
struct Answer {
  DlResult result{DL_OK};
  bool called = false;
  bool hasValue = false;
  std::vector<uint8_t> bytes;
};

// Holds a by reference, so the Answer must outlive the callback. The bytes are copied out during
// the call, and the tests can inspect them after the callback's variant is gone. An answer without
// data leaves bytes as they were, which is why each operation gets a fresh Answer.
NodeCallback recorder(Answer& a) {
  return [&a](DlResult r, const Variant* v) {
    a.called = true;
    a.result = r;
    a.hasValue = v != nullptr;
    if (v != nullptr && v->getData() != nullptr) {
      const auto* p = static_cast<const uint8_t*>(v->getData());
      a.bytes.assign(p, p + v->getSize());
    }
  };
}

TEST(CemGenericNode, EveryOperationIsUnsupportedWithoutValue) {
  GenericInstanceNode node(nullptr);
  Variant in;
  using Op = std::function<void(const NodeCallback&)>;
  // Wrapping the six operations in one signature lets a single loop check them all; the index in a
  // failure message is the position in this list.
  const std::vector<Op> ops = {
      [&](const NodeCallback& cb) { node.onCreate("a", &in, cb); },
      [&](const NodeCallback& cb) { node.onRead("a", &in, cb); },
      [&](const NodeCallback& cb) { node.onWrite("a", &in, cb); },
      [&](const NodeCallback& cb) { node.onRemove("a", cb); },
      [&](const NodeCallback& cb) { node.onBrowse("a", cb); },
      [&](const NodeCallback& cb) { node.onMetadata("a", cb); },
  };
  for (size_t i = 0; i < ops.size(); ++i) {
    Answer a;
    ops[i](recorder(a));
    EXPECT_TRUE(a.called) << i;
    EXPECT_EQ(a.result, DlResult(DL_UNSUPPORTED)) << i;
    EXPECT_FALSE(a.hasValue) << i;
  }
  // These two return their result directly and take no callback, so they are checked outside the
  // loop.
  EXPECT_EQ(node.onSubscription(nullptr, "a"), DlResult(DL_UNSUPPORTED));
  EXPECT_EQ(node.onUnsubscription(nullptr, "a"), DlResult(DL_UNSUPPORTED));
}

TEST(CemGenericNode, DiagnosisResponseIsTheFixedTwentyFourByteTable) {
  struct Case {
    uint32_t result;
    uint32_t main;
    uint32_t detailed;
  };
  // The first code maps to zero in both fields. The other two share the main code 0x0C0F0000 but
  // differ in the detailed one: 0xF0200005 gives 0x0C880001, while 0xF0EC0007 gives 0x0C880007.
  for (const Case& c : {Case{0x00EC0000u, 0, 0}, Case{0xF0200005u, 0x0C0F0000u, 0x0C880001u},
                        Case{0xF0EC0007u, 0x0C0F0000u, 0x0C880007u}}) {
    Variant v;
    createDiagnosisResponse(&v, c.result);
    ASSERT_EQ(v.getType(), VariantType::FLATBUFFERS);
    // The size must be 24 for the all-zero case as well. FlatBuffers normally leaves out fields
    // that equal their default, so this and the hasField checks below require both fields to be
    // written even when they are 0.
    ASSERT_EQ(v.getSize(), 24u) << std::hex << c.result;
    const auto* p = static_cast<const uint8_t*>(v.getData());
    flatbuffers::Verifier verifier(p, v.getSize());
    ASSERT_TRUE(verifier.VerifyBuffer<fbs::DiagnosisResponse>(nullptr));
    const auto* t = flatbuffers::GetRoot<fbs::DiagnosisResponse>(p);
    EXPECT_TRUE(hasField(t, fbs::DiagnosisResponse::VT_MAINDIAGNOSISCODE));
    EXPECT_TRUE(hasField(t, fbs::DiagnosisResponse::VT_DETAILEDDIAGNOSISCODE));
    EXPECT_EQ(t->mainDiagnosisCode(), c.main);
    EXPECT_EQ(t->detailedDiagnosisCode(), c.detailed);
    // Starting at 1 shows that the zeros of the first case are really written. This overload must
    // give the same two codes as the table.
    uint32_t mainCode = 1;
    uint32_t detailed = 1;
    createDiagnosisResponse(c.result, &mainCode, &detailed);
    EXPECT_EQ(mainCode, c.main);
    EXPECT_EQ(detailed, c.detailed);
  }
}

// The mapping functions return true for a refusal and false for success. They differ on unknown
// input, so a caller cannot treat them alike.
TEST(CemGenericNode, EnumerationMappings) {
  // Preset to a value that neither mapping yields, so each expected result must have been written
  // by the call.
  eECM_AddressType ecm = static_cast<eECM_AddressType>(7);
  EXPECT_FALSE(mapFbsAddresstypeToEcm(fbs::Addresstype_autoinc, &ecm));
  EXPECT_EQ(ecm, 0);
  EXPECT_FALSE(mapFbsAddresstypeToEcm(fbs::Addresstype_fixed, &ecm));
  EXPECT_EQ(ecm, 1);
  // An unknown address type is not refused here: the call reports success and writes 0, the same
  // value as for autoinc. Only a null output makes this mapping return true.
  EXPECT_FALSE(mapFbsAddresstypeToEcm(static_cast<fbs::Addresstype>(0), &ecm));
  EXPECT_EQ(ecm, 0);
  EXPECT_TRUE(mapFbsAddresstypeToEcm(fbs::Addresstype_fixed, nullptr));

  // Unlike the mapping above, this one refuses the unknown values 0 and 3 and leaves the output
  // alone, which is why cem starts at a value that the last call then changes.
  eCEM_AddressType cem = eCEM_AddressType_STATION;
  EXPECT_TRUE(mapFbsAddresstypeToCem(static_cast<fbs::Addresstype>(0), &cem));
  EXPECT_TRUE(mapFbsAddresstypeToCem(static_cast<fbs::Addresstype>(3), &cem));
  EXPECT_EQ(cem, eCEM_AddressType_STATION);
  EXPECT_FALSE(mapFbsAddresstypeToCem(fbs::Addresstype_autoinc, &cem));
  EXPECT_EQ(cem, eCEM_AddressType_POSITION);

  fbs::EthercatState s = fbs::EthercatState_unknown;
  // The number is passed on as it is: 5 goes in and 5 comes out. A null output is refused, as the
  // next line shows.
  EXPECT_FALSE(mapEcmEthercatState(5, &s));
  EXPECT_EQ(static_cast<uint16_t>(s), 5);
  EXPECT_TRUE(mapEcmEthercatState(1, nullptr));
  eECM_State e = static_cast<eECM_State>(0);
  EXPECT_FALSE(mapFbsEthercatState(fbs::EthercatState_op, &e));
  EXPECT_EQ(static_cast<uint32_t>(e), 8u);
}

TEST(CemGenericNode, FinalizeWithoutResponseAnswersAnEmptyEnvelope) {
  flatbuffers::FlatBufferBuilder builder;
  Answer a;
  // A default-constructed Offset is 0, which FlatBuffers treats as an absent field. The callback
  // must still get DL_OK and a valid table, with request and response both null, rather than no
  // value.
  finalizeFb<fbs::MasterStateBuilder>(recorder(a), builder, flatbuffers::Offset<fbs::MasterStateResponse>());
  ASSERT_TRUE(a.called);
  EXPECT_EQ(a.result, DlResult(DL_OK));
  ASSERT_TRUE(a.hasValue);
  flatbuffers::Verifier verifier(a.bytes.data(), a.bytes.size());
  ASSERT_TRUE(verifier.VerifyBuffer<fbs::MasterState>(nullptr));
  const auto* t = flatbuffers::GetRoot<fbs::MasterState>(a.bytes.data());
  EXPECT_EQ(t->request(), nullptr);
  EXPECT_EQ(t->response(), nullptr);
}

// Records what a builder registers, in order; every call succeeds.
class RecordingProvider : public comm::datalayer::IProvider {
 public:
  // One line of text per call: a kind, the address and, for a type registered from a file, its
  // path. The tests compare these strings literally, so changing the format here means changing
  // the expectations too.
  std::vector<std::string> calls;
  // Nodes are kept by pointer and not owned; a test uses them to see whether two addresses share
  // one node.
  std::vector<std::pair<std::string, comm::datalayer::IProviderNode*>> nodes;

  DlResult registerType(const std::string& address, const std::string& path) override {
    calls.push_back("type " + address + " " + path);
    return DL_OK;
  }
  // This overload has no path to record, so its line ends after the address.
  DlResult registerType(const std::string& address, const Variant&) override {
    calls.push_back("type " + address);
    return DL_OK;
  }
  // Types are recorded only as text, so there is no value to hand back and the lookup answers
  // DL_FAILED.
  DlResult getRegisteredType(const std::string&, Variant&) override { return DL_FAILED; }
  DlResult unregisterType(const std::string& address) override {
    calls.push_back("untype " + address);
    return DL_OK;
  }
  DlResult registerNode(const std::string& address, comm::datalayer::IProviderNode* node) override {
    calls.push_back("node " + address);
    nodes.emplace_back(address, node);
    return DL_OK;
  }
  // Forwards to the string overload, so a node is recorded the same way whichever form a builder
  // calls.
  DlResult registerNode(const char* address, comm::datalayer::IProviderNode* node) override {
    return registerNode(std::string(address), node);
  }
  DlResult unregisterNode(const std::string& address) override {
    calls.push_back("unnode " + address);
    return DL_OK;
  }
  DlResult unregisterNode(const char* address) override { return unregisterNode(std::string(address)); }
  // From here down calls are answered but not recorded, so they do not show up in the exact call
  // lists that the tests compare.
  DlResult setTimeoutNode(comm::datalayer::IProviderNode*, uint32_t) override { return DL_OK; }
  DlResult start() override { return DL_OK; }
  DlResult stop() override { return DL_OK; }
  bool isConnected() const override { return true; }
  const Variant* getToken() override { return nullptr; }
  DlResult registerSubscriptionNode(const std::string&, comm::datalayer::ISubscriptionNode*) override { return DL_OK; }
  DlResult unregisterSubscriptionNode(const std::string&) override { return DL_OK; }
  DlResult getRegisteredNodePaths(Variant&) override { return DL_OK; }
  DlResult publishEvent(const Variant&, const Variant&) override { return DL_OK; }
  DlResult registerNodeRT(const std::string&) override { return DL_OK; }
  DlResult unregisterNodeRT(const std::string&) override { return DL_OK; }
  DlResult getRejectedNodePaths(Variant&) override { return DL_OK; }

  // Returns what follows the prefix, in call order: with "untype " the line "untype ecat_mddb"
  // gives "ecat_mddb". The match is at the start only, so "type " does not pick up "untype" lines.
  std::vector<std::string> starting(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& c : calls)
      if (c.rfind(prefix, 0) == 0) out.push_back(c.substr(prefix.size()));
    return out;
  }
};

// The root builder registers the database first, then every schema in key
// order, then the five root nodes; the bundle path is used as given.
TEST(CemNodeBuilders, RootRegistersDatabaseSchemasThenNodesAndUnregistersTheTypes) {
  RecordingProvider provider;
  // Created with new because the destructor is part of the test: it has to run at a chosen point,
  // after the recorded calls were checked and cleared.
  INodeBuilderRoot* builder = new NodeBuilderRoot(provider, "/b/", "fieldbuses/ethercat/master");
  const size_t count = cem_test::kSchemaNames.size();
  ASSERT_EQ(count, 56u);
  const auto& names = cem_test::kSchemaNames;
  // With 56 schemas this is 1 + 56 + 5 = 62 calls: index 0 is the database, 1 to 56 are the
  // schemas and 57 to 61 the nodes. It is asserted because the indexing below relies on it.
  ASSERT_EQ(provider.calls.size(), 1 + count + 5);
  EXPECT_EQ(provider.calls[0], "type ecat_mddb /b//mddb/ethercat_dl_mddb.mddb");
  EXPECT_EQ(provider.calls[1], "type types/ethercat/master/aoe_config_info /b//bfbs/aoe_config_info.bfbs");
  for (size_t i = 0; i < count; ++i)
    EXPECT_EQ(provider.calls[1 + i],
              std::string("type types/ethercat/master/") + names[i] + " /b//bfbs/" + names[i] + ".bfbs");
  // The first and last schema are also spelled out literally, so these two checks do not depend on
  // the shared name list.
  EXPECT_EQ(provider.calls[count], "type types/ethercat/master/voe_data /b//bfbs/voe_data.bfbs");
  const std::vector<std::string> nodes(provider.calls.begin() + 1 + count, provider.calls.end());
  const std::string root = "node fieldbuses/ethercat/master";
  EXPECT_EQ(nodes, (std::vector<std::string>{root + "/capable_interfaces", root + "/instances", root + "/instances/*",
                                             root + "/admin/cfg/load", root + "/admin/cfg/save"}));
  EXPECT_EQ(provider.nodes[1].second, provider.nodes[2].second) << "one Instances node at both addresses";
  // Drops the registrations, so that what is recorded from here on comes from the destructor.
  provider.calls.clear();
  delete builder;
  const auto untyped = provider.starting("untype ");
  // Counts only the type lines, 57 in all: the database first, then the schemas in the order of
  // their registration.
  ASSERT_EQ(untyped.size(), 1 + count);
  EXPECT_EQ(untyped.front(), "ecat_mddb");
  for (size_t i = 0; i < count; ++i) EXPECT_EQ(untyped[1 + i], std::string("types/ethercat/master/") + names[i]);
}

// An instance's builder: the database once more, the node rows in order,
// then the two file-transfer nodes, each with its own type.
TEST(CemNodeBuilders, InstanceRegistersDatabaseRowsThenFileTransfer) {
  RecordingProvider provider;
  // The master may be null here because the test only registers and unregisters nodes and runs no
  // operation on them.
  INodeBuilderInstance* builder =
      new NodeBuilderInstance(nullptr, provider, "fieldbuses/ethercat/master/instances", "N", "/b");
  const std::string base = "fieldbuses/ethercat/master/instances/N";
  EXPECT_EQ(builder->getInstanceAddress(), base);
  const auto& rows = cem_test::kInstanceRows;
  ASSERT_EQ(rows.size(), 58u);
  // At least this many, since the file-transfer entries follow the rows. It keeps the loop's index
  // and the start iterator of rest within the recorded calls.
  ASSERT_GE(provider.calls.size(), 1 + rows.size());
  EXPECT_EQ(provider.calls[0], "type ecat_mddb /b/mddb/ethercat_dl_mddb.mddb");
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(provider.calls[1 + i], "node " + base + "/" + rows[i]) << i;
  const std::vector<std::string> rest(provider.calls.begin() + 1 + rows.size(), provider.calls.end());
  const std::string dl = base + "/device_access/foe/download";
  const std::string ul = base + "/device_access/foe/upload";
  // Compared as a whole, so nothing may be registered after these eight calls. Each direction has
  // its node at three addresses, followed by a program type of its own; both types use the same
  // foe.bfbs.
  EXPECT_EQ(rest, (std::vector<std::string>{"node " + dl, "node " + dl + "/*", "node " + dl + "/*/parameters",
                                            "type types/program/" + dl + " /b/bfbs/foe.bfbs", "node " + ul,
                                            "node " + ul + "/*", "node " + ul + "/*/parameters",
                                            "type types/program/" + ul + " /b/bfbs/foe.bfbs"}));
  provider.calls.clear();
  delete builder;
  // Each base address must be withdrawn exactly once; a second unregistration would fail the test
  // just as a forgotten one would.
  for (const char* foe : {"/device_access/foe/download", "/device_access/foe/upload"})
    EXPECT_EQ(std::count(provider.calls.begin(), provider.calls.end(), "unnode " + base + foe), 1) << foe;
  // The root builder registers the same database address and unregisters it itself. An instance
  // that goes away must leave it in place for the nodes that remain.
  EXPECT_EQ(std::count(provider.calls.begin(), provider.calls.end(), "untype ecat_mddb"), 0);
}

TEST(CemUserData, TextIsKeptRefusedWritesChangeNothing) {
  UserDataStringNode node(nullptr);
  auto read = [&node] {
    Answer a;
    node.onRead("a", nullptr, recorder(a));
    EXPECT_EQ(a.result, DlResult(DL_OK));
    return a.bytes.empty() ? std::string("<none>") : std::string(reinterpret_cast<const char*>(a.bytes.data()));
  };
  EXPECT_EQ(read(), "");
  // The cases run in order against one node, so after depends on the writes before it: a refused
  // write repeats the text of the last accepted one.
  struct Case {
    const char* name;
    std::function<void(Variant&)> set;
    bool present;
    DlResult result;
    std::string after;
  };
  ASSERT_EQ(userDataMaxTextBytes().load(), size_t{1} << 20) << "the default";
  // One character above the limit of 1048576. substr(1) is then exactly at the limit and substr(2)
  // one below it.
  const std::string large((size_t{1} << 20) + 1, 'x');
  // Only the text before the first zero counts, for storing and for the limit. "de\0fg" is kept as
  // "de". 1048577 characters before a zero are refused, while 1048575 are accepted although the
  // whole value, with its tail, is 2097153 long.
  const std::vector<Case> cases = {
      {"text", [](Variant& v) { v.setValue(std::string("abc")); }, true, DL_OK, "abc"},
      {"number", [](Variant& v) { v.setValue(uint32_t{7}); }, true, DL_TYPE_MISMATCH, "abc"},
      {"no value", [](Variant&) {}, false, DL_TYPE_MISMATCH, "abc"},
      {"inner zero", [](Variant& v) { v.setValue(std::string("de\0fg", 5)); }, true, DL_OK, "de"},
      {"above 1 MiB", [&large](Variant& v) { v.setValue(large); }, true, DL_RESOURCE_UNAVAILABLE, "de"},
      {"at 1 MiB", [&large](Variant& v) { v.setValue(large.substr(1)); }, true, DL_OK, large.substr(1)},
      {"above 1 MiB before a zero", [&large](Variant& v) { v.setValue(large + std::string(1, '\0') + "y"); }, true,
       DL_RESOURCE_UNAVAILABLE, large.substr(1)},
      {"1 MiB before a zero", [&large](Variant& v) { v.setValue(large.substr(2) + std::string(1, '\0') + large); },
       true, DL_OK, large.substr(2)},
  };
  for (const Case& c : cases) {
    Variant v;
    c.set(v);
    Answer a;
    // The "no value" case passes a null pointer and not an empty variant.
    node.onWrite("a", c.present ? &v : nullptr, recorder(a));
    EXPECT_EQ(a.result, c.result) << c.name;
    // A write answers with its result alone, also when it is refused.
    EXPECT_FALSE(a.hasValue) << c.name;
    EXPECT_EQ(read(), c.after) << c.name;
  }
  // The node serves read and write only.
  Variant in;
  const std::vector<std::function<void(const NodeCallback&)>> others = {
      [&](const NodeCallback& cb) { node.onBrowse("a", cb); },
      [&](const NodeCallback& cb) { node.onCreate("a", &in, cb); },
      [&](const NodeCallback& cb) { node.onRemove("a", cb); },
  };
  for (size_t i = 0; i < others.size(); ++i) {
    Answer a;
    others[i](recorder(a));
    EXPECT_EQ(a.result, DlResult(DL_UNSUPPORTED)) << i;
    EXPECT_FALSE(a.hasValue) << i;
  }
  // The unsupported operations must not have touched the text, which is still that of the last
  // accepted write.
  EXPECT_EQ(read(), large.substr(2));
}

// An instance "m1" on the port "lo" with the master's own node builders.
class CemNodes : public MasterFixture {
 protected:
  void SetUp() override {
    MasterFixture::SetUp();
    node_builder_seam::vSetCreators(
        [](comm::datalayer::IProvider& p, const std::string& b, const std::string& r) -> INodeBuilderRoot* {
          return new NodeBuilderRoot(p, b, r);
        },
        [](IEthercatMaster* m, comm::datalayer::IProvider& p, const std::string& path, const std::string& name,
           const std::string& b) -> INodeBuilderInstance* { return new NodeBuilderInstance(m, p, path, name, b); });
    // A default description is enough here: the status test compares the nodes with what the stack
    // itself reports, not with fixed numbers.
    attachSegment(ecat_segment::SegmentDescription{});
    provideServices(true);
    u32CEM_SetBundlePath(testing_support::buildPath(CEM_BUNDLE_ROOT));  // the built schemas and database
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can rely on "m1" and
    // the client being there.
    ASSERT_EQ(u32CEM_Init(), CEM_S_OK);
    ASSERT_EQ(u32CEM_Start(), CEM_S_OK);
    ASSERT_EQ(create("m1", "lo"), CEM_S_OK);
    m_client.reset(m_system->factory()->createClient("ipc://"));
    ASSERT_NE(m_client, nullptr);
  }
  void TearDown() override {
    // gtest also calls this after a failed SetUp, when m_client may still be null; reset accepts
    // that.
    m_client.reset();
    MasterFixture::TearDown();
  }

  std::string at(const std::string& suffix) const { return "fieldbuses/ethercat/master/instances/m1/" + suffix; }

  // Reads a node and returns its verified root table. The pointer refers to memory held by v, so v
  // must outlive it and must not be reused meanwhile; this is why the tests declare a variant per
  // read. A wrong type or a failed verification shows only as null, so callers have to assert on
  // the result.
  template <typename T>
  const T* readTable(const std::string& suffix, Variant& v) {
    const DlResult r = m_client->readSync(at(suffix), &v, "");
    EXPECT_EQ(r, DlResult(DL_OK)) << suffix;
    if (r != DlResult(DL_OK) || v.getType() != VariantType::FLATBUFFERS) return nullptr;
    flatbuffers::Verifier verifier(static_cast<const uint8_t*>(v.getData()), v.getSize());
    if (!verifier.VerifyBuffer<T>(nullptr)) return nullptr;
    return flatbuffers::GetRoot<T>(v.getData());
  }

  std::unique_ptr<comm::datalayer::IClient> m_client;
};

TEST_F(CemNodes, MasterStateReadsBothStatesAndWritesARequestedState) {
  Variant v;
  const auto* state = readTable<fbs::MasterState>("admin/fieldbus_status/master_state", v);
  ASSERT_NE(state, nullptr);
  // A read fills only the response half of the envelope; the request half is for writes.
  EXPECT_EQ(state->request(), nullptr);
  ASSERT_NE(state->response(), nullptr);
  EXPECT_TRUE(hasField(state->response(), fbs::MasterStateResponse::VT_CURRENTSTATE));
  EXPECT_TRUE(hasField(state->response(), fbs::MasterStateResponse::VT_REQUESTEDSTATE));

  flatbuffers::FlatBufferBuilder b;
  // Makes the builder write fields even when they equal their default. A request whose state field
  // is absent is refused, as the next test shows.
  b.ForceDefaults(true);
  b.Finish(fbs::CreateMasterState(b, fbs::CreateMasterStateRequest(b, fbs::EthercatState_init)));
  Variant w;
  w.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  EXPECT_EQ(m_client->writeSync(at("admin/fieldbus_status/master_state"), &w, ""), DlResult(DL_OK));
  Variant after;
  const auto* again = readTable<fbs::MasterState>("admin/fieldbus_status/master_state", after);
  ASSERT_NE(again, nullptr);
  ASSERT_NE(again->response(), nullptr);
  // Only the requested state is compared. The DL_OK of the write is not taken to mean that the
  // current state has changed already.
  EXPECT_EQ(again->response()->requestedState(), fbs::EthercatState_init);
}

TEST_F(CemNodes, MasterStateWriteRefusesUnusableRequests) {
  // Each entry fails at a different stage: no value, wrong variant type, broken buffer, state
  // field absent, request absent. All of them must give the same DL_TYPE_MISMATCH.
  std::vector<std::pair<std::string, Variant>> cases;
  cases.emplace_back("missing value", Variant());
  {
    Variant v;
    v.setValue(uint32_t{8});
    cases.emplace_back("not flatbuffers", v);
  }
  {
    const uint8_t junk[] = {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4};
    Variant v;
    // The variant's type is right, so a look at the type alone would let it through; the content
    // has to be verified as well.
    v.setFlatbuffers(junk, sizeof junk);
    cases.emplace_back("fails the verifier", v);
  }
  {
    flatbuffers::FlatBufferBuilder b;  // defaults left out: state 0 is absent
    b.Finish(fbs::CreateMasterState(b, fbs::CreateMasterStateRequest(b, fbs::EthercatState_unknown)));
    Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    cases.emplace_back("request without state", v);
  }
  {
    flatbuffers::FlatBufferBuilder b;
    b.ForceDefaults(true);
    // The 0 stands for an absent request. The buffer is valid and even carries a state, but in the
    // response, where a write must not look for it.
    b.Finish(fbs::CreateMasterState(b, 0, fbs::CreateMasterStateResponse(b, fbs::EthercatState_op)));
    Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    cases.emplace_back("response only", v);
  }
  for (auto& [name, value] : cases) {
    // writeSync takes a pointer to a non-const variant, so the call works on a copy and the table
    // of cases stays as built.
    Variant v = value;
    EXPECT_EQ(m_client->writeSync(at("admin/fieldbus_status/master_state"), &v, ""), DlResult(DL_TYPE_MISMATCH))
        << name;
  }
}

TEST_F(CemNodes, StatusCountsAndTopologyFollowTheStack) {
  Variant v1;
  const auto* status = readTable<fbs::MasterStatus>("admin/fieldbus_status/master_status", v1);
  ASSERT_NE(status, nullptr);
  ASSERT_NE(status->response(), nullptr);
  uint32_t word = 0;
  ASSERT_EQ(u32ECM_GetMasterStatus(0, &word), ECM_S_OK);
  // Bits 28 and 29, mask 0x30000000, are cleared on both sides, so the comparison holds whatever
  // the node or the stack has there. All other bits must match.
  EXPECT_EQ(status->response()->status() & ~(3u << 28), word & ~(3u << 28));

  Variant v2;
  const auto* configured = readTable<fbs::NumConfiguredSlaves>("admin/fieldbus_status/num_configured_slaves", v2);
  ASSERT_NE(configured, nullptr);
  ASSERT_NE(configured->response(), nullptr);
  // The field must be present even when the count is 0; a reader can then tell zero slaves from a
  // missing number.
  EXPECT_TRUE(hasField(configured->response(), fbs::NumConfiguredSlavesResponse::VT_COUNT));
  ECM_UINT32 count = 0;
  ASSERT_EQ(u32ECM_GetNumConfiguredSlaves(0, &count), ECM_S_OK);
  EXPECT_EQ(configured->response()->count(), count);

  Variant v3;
  const auto* connected = readTable<fbs::NumConnectedSlaves>("admin/fieldbus_status/num_connected_slaves", v3);
  ASSERT_NE(connected, nullptr);
  ASSERT_NE(connected->response(), nullptr);
  // Reuses count, so the stack is asked again before the comparison; otherwise the configured
  // number would be compared here.
  ASSERT_EQ(u32ECM_GetNumConnectedSlaves(0, &count), ECM_S_OK);
  EXPECT_EQ(connected->response()->count(), count);

  Variant v4;
  const auto* topology = readTable<fbs::TopologyStatus>("admin/fieldbus_status/topology_status", v4);
  ASSERT_NE(topology, nullptr);
  ASSERT_NE(topology->response(), nullptr);
  // Only the presence of both fields is required; their values are not compared.
  EXPECT_TRUE(hasField(topology->response(), fbs::TopologyStatusResponse::VT_TOPOLOGYSTATE));
  EXPECT_TRUE(hasField(topology->response(), fbs::TopologyStatusResponse::VT_TOPOLOGYDETAIL));

  Variant w;
  w.setValue(uint32_t{1});
  // The plain number is no table either, yet the answer is DL_UNSUPPORTED and not
  // DL_TYPE_MISMATCH: the node refuses the operation, whatever the value.
  EXPECT_EQ(m_client->writeSync(at("admin/fieldbus_status/num_connected_slaves"), &w, ""), DlResult(DL_UNSUPPORTED));
}

TEST_F(CemNodes, InstancesAreListedAndRemovedAsTheManagerAnswers) {
  const std::string root = "fieldbuses/ethercat/master/instances";
  Variant list;
  ASSERT_EQ(m_client->browseSync(root, &list, ""), DlResult(DL_OK));
  std::vector<std::string> names;
  for (size_t i = 0; i < list.getCount() && list.getStringTable() != nullptr; ++i)
    names.emplace_back(list.getStringTable()[i]);
  EXPECT_NE(std::find(names.begin(), names.end(), "m1"), names.end());

  // Three outcomes of a remove: the list itself cannot be removed, an unknown name is an invalid
  // address, and an existing instance goes away.
  EXPECT_EQ(m_client->removeSync(root, ""), DlResult(DL_UNSUPPORTED));
  EXPECT_EQ(m_client->removeSync(root + "/nothere", ""), DlResult(DL_INVALID_ADDRESS));
  // Asserted first, so that its absence after the remove shows that the remove deleted it.
  ASSERT_TRUE(fs::exists(bundleConfig() / "m1"));
  EXPECT_EQ(m_client->removeSync(root + "/m1", ""), DlResult(DL_OK));
  EXPECT_FALSE(fs::exists(bundleConfig() / "m1"));
  std::vector<std::string> left;
  EXPECT_EQ(u32CEM_GetInstanceNames(left), CEM_S_OK);
  EXPECT_TRUE(left.empty());
}

// Builds a create request in which a null argument leaves its field out, so a caller can test for
// a missing name or port. An offset of 0 means absent in FlatBuffers.
Variant createRequest(const char* name, const char* port, const char* priority = nullptr) {
  flatbuffers::FlatBufferBuilder b;
  // Strings have to be finished before the table that refers to them is started, since FlatBuffers
  // does not allow nested building. The inner tables below are complete for the same reason:
  // arguments are evaluated before the outer create function runs.
  const auto n = name != nullptr ? b.CreateString(name) : 0;
  const auto p = port != nullptr ? b.CreateString(port) : 0;
  flatbuffers::Offset<fbs::TaskConfiguration> task = 0;
  if (priority != nullptr) task = fbs::CreateTaskConfiguration(b, 0, 0, b.CreateString(priority));
  b.Finish(fbs::CreateInstancesCreate(b, fbs::CreateInstancesCreateRequest(b, n, p, 0, 0, task)));
  Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return v;
}

TEST_F(CemNodes, CreateStartsAnInstanceAndRefusesBadRequests) {
  const std::string root = "fieldbuses/ethercat/master/instances";
  // SetUp created "m1" on the same port "lo" that these requests use. With it gone, the name list
  // must still be empty after the refusals.
  ASSERT_EQ(m_client->removeSync(root + "/m1", ""), DlResult(DL_OK));
  struct Case {
    const char* name;
    Variant value;
    DlResult result;
  };
  std::vector<Case> refused;
  // A missing name or port is a malformed request and gives DL_TYPE_MISMATCH. The name "1m" is
  // present but begins with a digit; that gives DL_SUBMODULE_FAILURE together with a diagnosis.
  refused.push_back({"no name", createRequest(nullptr, "lo"), DL_TYPE_MISMATCH});
  refused.push_back({"no port", createRequest("m2", nullptr), DL_TYPE_MISMATCH});
  refused.push_back({"not an identifier", createRequest("1m", "lo"), DL_SUBMODULE_FAILURE});
  for (Case& c : refused) {
    Variant v = c.value;
    EXPECT_EQ(m_client->createSync(root, &v, ""), c.result) << c.name;
    // createSync uses the same variant for request and answer, so v now holds the diagnosis table
    // in place of the request.
    if (c.result == DlResult(DL_SUBMODULE_FAILURE)) {
      ASSERT_EQ(v.getType(), VariantType::FLATBUFFERS) << c.name;
      const auto* d = flatbuffers::GetRoot<fbs::DiagnosisResponse>(v.getData());
      uint32_t mainCode = 0;
      uint32_t detailed = 0;
      // The expected codes are derived from 0xF0EC0009 with the function whose mapping the generic
      // node test checks, so they are not repeated here as literals.
      createDiagnosisResponse(0xF0EC0009u, &mainCode, &detailed);
      EXPECT_EQ(d->mainDiagnosisCode(), mainCode) << c.name;
      EXPECT_EQ(d->detailedDiagnosisCode(), detailed) << c.name;
    }
  }
  std::vector<std::string> names;
  u32CEM_GetInstanceNames(names);
  // None of the refused requests may leave an instance behind.
  EXPECT_TRUE(names.empty());

  Variant v = createRequest("m2", "lo", "low");
  ASSERT_EQ(m_client->createSync(root, &v, ""), DlResult(DL_OK));
  // On success the request in v is replaced by a string, the address of the new instance.
  ASSERT_NE(v.getString(), nullptr);
  EXPECT_STREQ(v.getString(), "fieldbuses/ethercat/master/instances/m2");
  // The same name a second time. The request is complete, so the refusal is DL_SUBMODULE_FAILURE
  // and not DL_TYPE_MISMATCH.
  Variant again = createRequest("m2", "lo");
  EXPECT_EQ(m_client->createSync(root, &again, ""), DlResult(DL_SUBMODULE_FAILURE));

  Variant info;
  ASSERT_EQ(m_client->readSync(root + "/m2/admin/task_config/task_default_info", &info, ""), DlResult(DL_OK));
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(info.getData()), info.getSize());
  ASSERT_TRUE(verifier.VerifyBuffer<fbs::TaskDefaultInfo>(nullptr));
  const auto* task = flatbuffers::GetRoot<fbs::TaskDefaultInfo>(info.getData())->taskConfiguration();
  ASSERT_NE(task, nullptr);
  ASSERT_NE(task->priority(), nullptr);
  // The priority given to createRequest must come back here, which shows that the task settings of
  // the request reach the instance.
  EXPECT_EQ(task->priority()->str(), "low");
  ASSERT_NE(task->name(), nullptr);
  // The request set nothing but the priority, so the name and the sync points checked here were
  // filled in on the master's side.
  EXPECT_EQ(task->name()->str(), "OrdixAutomation");
  ASSERT_NE(task->beforeSyncPoints(), nullptr);
  EXPECT_GT(task->beforeSyncPoints()->size(), 0u);
}

TEST_F(CemNodes, MetadataComesFromTheDatabaseAndNamesTheType) {
  // One address with a fixed path and one below a link layer, where the name "main" is part of the
  // path.
  for (const char* suffix : {"admin/fieldbus_status/master_state", "admin/link_layer/main/config_info"}) {
    Variant meta;
    EXPECT_EQ(m_client->metadataSync(at(suffix), &meta, ""), DlResult(DL_OK)) << suffix;
    EXPECT_EQ(meta.getType(), VariantType::FLATBUFFERS) << suffix;
  }
  Variant type;
  EXPECT_EQ(m_client->readSync("types/ethercat/master/master_state", &type, ""), DlResult(DL_OK));
  EXPECT_GT(type.getSize(), 0u);
}

TEST_F(CemNodes, BothLinkLayerBranchesBrowseTheSameNames) {
  for (const char* suffix : {"admin/link_layer", "admin/fieldbus_statistic/link_layer"}) {
    Variant list;
    ASSERT_EQ(m_client->browseSync(at(suffix), &list, ""), DlResult(DL_OK)) << suffix;
    ASSERT_EQ(list.getType(), VariantType::ARRAY_STRING) << suffix;
    // At least one entry is asserted before element 0 of the string table is read.
    ASSERT_GE(list.getCount(), 1u) << suffix;
    EXPECT_STREQ(list.getStringTable()[0], "main") << suffix;
  }
}

TEST_F(CemNodes, OperationsANodeDoesNotServeAnswerUnsupported) {
  struct Case {
    const char* suffix;
    bool write;
  };
  // The flag chooses the operation: three nodes are written to, and the reset node is read.
  for (const Case& c : {Case{"admin/link_layer/main/config_info", true}, Case{"admin/fieldbus_config/checksum", true},
                        Case{"admin/fieldbus_statistic/frame/reset", false},
                        Case{"admin/distributed_clocks/online_info", true}}) {
    Variant v;
    // Needed for the writes. A uint32 would hardly suit these nodes, but the expected answer is
    // DL_UNSUPPORTED, so it is the operation that is refused and not the type of the value.
    v.setValue(uint32_t{1});
    const DlResult r = c.write ? m_client->writeSync(at(c.suffix), &v, "") : m_client->readSync(at(c.suffix), &v, "");
    EXPECT_EQ(r, DlResult(DL_UNSUPPORTED)) << c.suffix;
  }
}

}  // namespace
}  // namespace cem_test
