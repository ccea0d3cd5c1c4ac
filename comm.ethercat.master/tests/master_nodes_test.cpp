// The master-level nodes of one instance through a data-layer client: the
// configuration files, master info, link layers, distributed clocks and the
// statistics, against an instance on a simulated 16-drive segment.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "datetime_seam.h"
#include "bus_load_statistic_counters_generated.h"
#include "capable_interfaces_generated.h"
#include "cem_results.h"
#include "cem_test_support.h"
#include "checksum_generated.h"
#include "comm/datalayer/iclient.h"
#include "dc_config_info_generated.h"
#include "dc_online_info_generated.h"
#include "ecat_utils/iECAT_Crc.h"
#include "ecat_utils/iECAT_DateTime.h"
#include "fieldbus_config_generated.h"
#include "frame_statistic_counters_generated.h"
#include "frame_statistic_reset_generated.h"
#include "ethercat_master/ethercat_master.h"
#include "features/link_layer/link_layer_man.h"
#include "hwfake/fake_tree.h"
#include "hwfake/fake_uio.h"
#include "features/data_holders/instance_data.h"
#include "features/scheduler_mgmt/commands/cmd.h"
#include "generic_node.h"
#include "instance_nodes.h"
#include "link_layer_config_info_generated.h"
#include "link_layer_online_info_generated.h"
#include "link_layer_statistic_counters_generated.h"
#include "mailbox_statistic_counters_generated.h"
#include "mailbox_statistic_reset_generated.h"
#include "msu_config_info_generated.h"
#include "msu_id_list_generated.h"
#include "msu_id_to_name_generated.h"
#include "msu_name_to_id_generated.h"
#include "msu_online_info_generated.h"
#include "persistence_param_generated.h"
#include "inhibit_time_generated.h"
#include "instances_create_generated.h"
#include "task_default_info_generated.h"
#include "slave_statistic_counters_generated.h"
#include "slave_statistic_mode_auto_generated.h"
#include "slave_statistic_mode_single_shot_trigger_generated.h"
#include "master_info_generated.h"
#include "master_state_generated.h"
#include "master_status_generated.h"
#include "num_connected_slaves_generated.h"
#include "node_builder_instance.h"
#include "node_builder_root.h"
#include "testing/build_path.h"

namespace cem_test {
namespace {

using comm::datalayer::DlResult;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;
using namespace comm::ethercat::master;

// Gives the table inside a value, or null when the value is of another type, has no data or fails
// verification, so a test needs only one check before it reads fields. The table lies in the
// value's own buffer: it can be used only as long as v exists and is not filled anew.
template <typename T>
const T* tableOf(const Variant& v) {
  if (v.getType() != VariantType::FLATBUFFERS || v.getData() == nullptr) return nullptr;
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(v.getData()), v.getSize());
  if (!verifier.VerifyBuffer<T>(nullptr)) return nullptr;
  return flatbuffers::GetRoot<T>(v.getData());
}

// The builder must have been finished before. It is usually a local of the caller and gone soon
// after, so the tests rely on the value keeping the bytes for itself.
Variant finished(flatbuffers::FlatBufferBuilder& b) {
  Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return v;
}

// Every field of the table is in the buffer (defaults written).
template <typename T>
void expectAllFields(const T* table, flatbuffers::voffset_t last, const char* what) {
  // Field slots begin at 4 and go up in steps of 2, so a last slot of 8 checks the first three
  // fields. A builder normally leaves out a field that equals its default; this check passes only
  // if the node writes those as well, so that a client can tell a zero from a missing entry.
  ASSERT_NE(table, nullptr) << what;
  for (flatbuffers::voffset_t f = 4; f <= last; f += 2) EXPECT_TRUE(hasField(table, f)) << what << " field " << f;
}

// The expected codes come from the same function the product uses, so this checks which result was
// reported, not how a result is turned into codes. Two load tests further down compare with
// literal codes instead.
void expectDiagnosis(const Variant& v, uint32_t result) {
  const auto* d = tableOf<fbs::DiagnosisResponse>(v);
  ASSERT_NE(d, nullptr);
  uint32_t mainCode = 0;
  uint32_t detailed = 0;
  createDiagnosisResponse(result, &mainCode, &detailed);
  EXPECT_EQ(d->mainDiagnosisCode(), mainCode);
  EXPECT_EQ(d->detailedDiagnosisCode(), detailed);
}

std::vector<uint8_t> bytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Computed from the file on disk, independently of what a node reports about it.
uint32_t fileCrc(const fs::path& p) {
  uint32_t crc = 0;
  EXPECT_EQ(u32ECAT_CalculateCrc32File(p.c_str(), &crc), 0x00EC0000u);
  return crc;
}

// Puts the four bytes together with the lowest first: 78 56 34 12 gives 0x12345678. A missing
// vector or one of another length gives a conspicuous value, so the comparison fails instead of
// reading past the end.
uint32_t le32(const flatbuffers::Vector<uint8_t>* v) {
  if (v == nullptr || v->size() != 4) return 0xDEADBEEFu;
  return uint32_t(v->Get(0)) | uint32_t(v->Get(1)) << 8 | uint32_t(v->Get(2)) << 16 | uint32_t(v->Get(3)) << 24;
}

// A null pointer leaves the field out, while an empty vector is written as a field with no bytes.
// The node treats them differently: a missing field is a type mismatch, an empty ini is refused
// with a diagnosis, and an empty eni removes the file. The vectors are created before the tables,
// as a FlatBuffer cannot nest the two.
Variant fieldbusConfigWrite(const std::vector<uint8_t>* ini, const std::vector<uint8_t>* eni) {
  flatbuffers::FlatBufferBuilder b;
  const auto i = ini != nullptr ? b.CreateVector(*ini) : 0;
  const auto e = eni != nullptr ? b.CreateVector(*eni) : 0;
  b.Finish(fbs::CreateFieldbusConfig(b, fbs::CreateFieldbusConfigRequest(b, i, e)));
  return finished(b);
}

// An instance "m1" on the port "lo" with a 16-drive segment.
class CemMasterNodes : public MasterFixture {
 protected:
  // The order counts. The creators for the real node builders are set before the start, which
  // needs a root builder, and the bundle path before the manager is created. The client comes
  // last, when m1 and its nodes exist. A failing ASSERT leaves only this function, so a derived
  // SetUp has to ask whether it went through.
  void SetUp() override {
    MasterFixture::SetUp();
    node_builder_seam::vSetCreators(
        [](comm::datalayer::IProvider& p, const std::string& b, const std::string& r) -> INodeBuilderRoot* {
          return new NodeBuilderRoot(p, b, r);
        },
        [](IEthercatMaster* m, comm::datalayer::IProvider& p, const std::string& path, const std::string& name,
           const std::string& b) -> INodeBuilderInstance* { return new NodeBuilderInstance(m, p, path, name, b); });
    m_desc = ecat_segment::makeCia402Segment(16);
    attachSegment(m_desc);
    provideServices(true);
    u32CEM_SetBundlePath(testing_support::buildPath(CEM_BUNDLE_ROOT));
    ASSERT_EQ(u32CEM_Init(), CEM_S_OK);
    ASSERT_EQ(u32CEM_Start(), CEM_S_OK);
    ASSERT_EQ(create("m1", "lo"), CEM_S_OK);
    m_client.reset(m_system->factory()->createClient("ipc://"));
    ASSERT_NE(m_client, nullptr);
  }
  // The client goes first, while the system it belongs to still exists. The time zone file is a
  // setting of the whole process and would otherwise point into a deleted folder for the next
  // test.
  void TearDown() override {
    m_client.reset();
    vECAT_DateTimeUtils_SetTimeZoneFile(nullptr);
    MasterFixture::TearDown();
  }

  std::string at(const std::string& suffix) const { return "fieldbuses/ethercat/master/instances/m1/" + suffix; }
  // The value works in both directions: a keyed read takes the request from it and puts the
  // answer, or the diagnosis, in its place. A value that is to be used twice has to be copied
  // first.
  DlResult read(const std::string& suffix, Variant& v) { return m_client->readSync(at(suffix), &v, ""); }
  DlResult write(const std::string& suffix, Variant& v) { return m_client->writeSync(at(suffix), &v, ""); }

  // The configuration as the node gives it.
  bool readConfig(std::vector<uint8_t>& ini, std::vector<uint8_t>& eni) {
    Variant v;
    if (read("admin/fieldbus_config", v) != DlResult(DL_OK)) return false;
    const auto* t = tableOf<fbs::FieldbusConfig>(v);
    // A read answers with the response part only. Both files must be present as fields; either may
    // be empty, which is how an instance without network information shows itself.
    if (t == nullptr || t->request() != nullptr || t->response() == nullptr || t->response()->ini() == nullptr ||
        t->response()->eni() == nullptr)
      return false;
    ini.assign(t->response()->ini()->begin(), t->response()->ini()->end());
    eni.assign(t->response()->eni()->begin(), t->response()->eni()->end());
    return true;
  }

  fs::path folder() const { return bundleConfig() / "m1"; }
  // Looked up anew at each call, since a stop, a load or a delete replaces or removes the object.
  // The result is null when there is no manager or no m1.
  EthercatMaster* master() {
    auto* manager = poCEM_EthercatManager.load();
    if (manager == nullptr) return nullptr;
    auto& map = CemManagerAccess::data(manager)->m_instances;
    auto it = map.find("m1");
    return it == map.end() ? nullptr : it->second;
  }

  // Kept because the tests generate the network information file from it, so that the file and the
  // simulated bus describe the same 16 drives.
  ecat_segment::SegmentDescription m_desc;
  std::unique_ptr<comm::datalayer::IClient> m_client;
};

// Clients that keep reading nodes of the instance while it stops: the
// builder goes while its provider still serves, so each read is answered
// by a node that still exists or refused as an unknown address.
TEST_F(CemMasterNodes, StopWhileClientsReadTheInstanceNodes) {
  EthercatMaster* m = master();
  ASSERT_NE(m, nullptr);
  // Nodes from different parts of the tree, so that the stop removes them at different moments
  // while the readers go round.
  const std::vector<std::string> nodes{"admin/task_config/task_default_info", "admin/user_data/volatile/string",
                                       "admin/master_sync_units/online_info", "device_access/slave_online_info"};
  std::atomic<bool> done{false};
  std::atomic<int> answered{0};
  std::atomic<int> unexpected{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r) {
    // Each thread has a client of its own. The loop variable r is captured by value, since it
    // changes while the threads start up, and it offsets the node each reader begins with.
    readers.emplace_back([&, r] {
      std::unique_ptr<comm::datalayer::IClient> client(m_system->factory()->createClient("ipc://"));
      if (!client) {
        ++unexpected;
        return;
      }
      for (size_t i = r; !done.load(); ++i) {
        comm::datalayer::Variant v;
        const comm::datalayer::DlResult rc =
            client->readSync(at(nodes[i % nodes.size()]), &v, "");
        // After the stop every read should end here: the address is unknown and the read does not
        // count as answered. Before the stop this would only mean that the 40 answers take longer
        // to gather.
        if (rc == comm::datalayer::DlResult(DL_INVALID_ADDRESS)) continue;
        ++answered;  // by the node, whatever it says of an idle bus
      }
    });
  }
  // Waits until reads are truly under way, for at most 500 times 5 ms, that is 2.5 s. A stop
  // before the first answer would not test anything.
  for (int i = 0; i < 500 && answered.load() < 40; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(answered.load(), 40);
  EXPECT_EQ(m->u32Stop(true), CEM_S_OK);
  const int atStop = answered.load();
  // Keeps the readers running for a while after the stop, so that any node still answering would
  // raise the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  done.store(true);
  for (auto& t : readers) t.join();
  EXPECT_EQ(unexpected.load(), 0);
  // Four readers with one synchronous read each, so no more than four answers can still arrive
  // from before the stop. A larger number would mean that nodes outlived it.
  EXPECT_LE(answered.load() - atStop, 4);  // at most the reads in flight at the stop
  // The instance object is still there after its stop, but it must no longer point to the builder.
  INodeBuilderInstance* builder = nullptr;
  EthercatMasterParts::instanceData(m)->u32GetNodeBuilderInstance(&builder);
  EXPECT_EQ(builder, nullptr);
}

TEST_F(CemMasterNodes, FieldbusConfigIsWrittenAndReadBackWithItsChecksums) {
  std::vector<uint8_t> ini;
  std::vector<uint8_t> eni;
  ASSERT_TRUE(readConfig(ini, eni));
  ASSERT_FALSE(ini.empty());
  // Bytes pass unchanged: carriage returns and no final line feed.
  std::vector<uint8_t> newIni = ini;
  const std::string tail = "\r\n; written through the node";
  newIni.insert(newIni.end(), tail.begin(), tail.end());
  const std::vector<uint8_t> newEni = bytesOf(ecat_segment::generateEni(m_desc));
  Variant w = fieldbusConfigWrite(&newIni, &newEni);
  ASSERT_EQ(write("admin/fieldbus_config", w), DlResult(DL_OK));
  // A successful write leaves the value empty. Anything left in it would be a diagnosis.
  EXPECT_EQ(w.getType(), VariantType::UNKNOWN);

  std::vector<uint8_t> backIni;
  std::vector<uint8_t> backEni;
  ASSERT_TRUE(readConfig(backIni, backEni));
  EXPECT_EQ(backIni, newIni);
  EXPECT_EQ(backEni, newEni);

  Variant c;
  ASSERT_EQ(read("admin/fieldbus_config/checksum", c), DlResult(DL_OK));
  const auto* sums = tableOf<fbs::Checksum>(c);
  ASSERT_NE(sums, nullptr);
  ASSERT_NE(sums->response(), nullptr);
  const auto* elements = sums->response()->elements();
  ASSERT_NE(elements, nullptr);
  // The entries are sorted by key, eniCrc32 before iniCrc32. This is more than a matter of looks:
  // LookupByKey, used below, searches by halving and finds keys only in a sorted vector.
  ASSERT_EQ(elements->size(), 2u);
  EXPECT_EQ(elements->Get(0)->key()->str(), "eniCrc32");
  EXPECT_EQ(elements->Get(1)->key()->str(), "iniCrc32");
  // The network information checksum is the one the stack computed for it.
  uint32_t eniCrc = 0;
  ECM_UINT32 received = 0;
  // Read from the stack's own object by an SDO upload and not computed from the file. The ini
  // checksum, in contrast, is compared with one taken over the file in the instance's folder.
  ASSERT_EQ(u32ECM_CoeSdoUpload(0, eECM_AddressType_STATION, 0, 0x2002, 2, 0, &eniCrc, 4, &received, 1), ECM_S_OK);
  EXPECT_EQ(le32(elements->Get(0)->value()), eniCrc);
  EXPECT_EQ(le32(elements->Get(1)->value()), fileCrc(folder() / "ethercat.ini"));
  ASSERT_NE(elements->LookupByKey("iniCrc32"), nullptr);

  // master_info carries the same two checksums in the same order.
  Variant i;
  ASSERT_EQ(read("admin/fieldbus_status/master_info", i), DlResult(DL_OK));
  const auto* info = tableOf<fbs::MasterInfo>(i);
  ASSERT_NE(info, nullptr);
  ASSERT_NE(info->response(), nullptr);
  const auto* infoSums = info->response()->checksums();
  ASSERT_NE(infoSums, nullptr);
  ASSERT_EQ(infoSums->size(), 2u);
  for (unsigned k = 0; k < 2; ++k) {
    // Index by index, so that a different order would fail as well as a different value.
    EXPECT_EQ(infoSums->Get(k)->key()->str(), elements->Get(k)->key()->str());
    EXPECT_EQ(le32(infoSums->Get(k)->value()), le32(elements->Get(k)->value()));
  }

  // An empty network information file leaves the instance without one.
  const std::vector<uint8_t> none;
  // The answer to this write is not judged, only what it leads to: the xml file is gone, and the
  // node still gives a complete response whose eni part is empty.
  Variant withoutEni = fieldbusConfigWrite(&newIni, &none);
  write("admin/fieldbus_config", withoutEni);  // the stack's answer to a configuration without file
  EXPECT_FALSE(fs::exists(folder() / "ethercat.xml"));
  ASSERT_TRUE(readConfig(backIni, backEni));
  EXPECT_TRUE(backEni.empty());
}

TEST_F(CemMasterNodes, FieldbusConfigRefusesBadWritesAndLeavesTheFilesAlone) {
  std::vector<uint8_t> ini;
  std::vector<uint8_t> eni;
  ASSERT_TRUE(readConfig(ini, eni));
  const std::string iniBefore = readText(folder() / "ethercat.ini");
  const std::vector<uint8_t> empty;
  // Two kinds of refusal are expected. A value of the wrong shape gives DL_TYPE_MISMATCH and comes
  // back empty; a well-formed one with unusable content gives DL_SUBMODULE_FAILURE and carries a
  // diagnosis.
  struct Case {
    const char* name;
    Variant value;
    DlResult result;
    uint32_t diagnosis;  // 0: no value expected
  };
  std::vector<Case> cases;
  cases.push_back({"no value", Variant(), DL_TYPE_MISMATCH, 0});
  {
    Variant v;
    v.setValue(std::string("ini"));
    cases.push_back({"a string", v, DL_TYPE_MISMATCH, 0});
  }
  {
    // Declared as a FlatBuffer, so the type check passes, but not a valid table. It has to be
    // caught by the verifier before any field is read.
    const uint8_t junk[] = {0xF0, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0};
    Variant v;
    v.setFlatbuffers(junk, sizeof junk);
    cases.push_back({"fails the verifier", v, DL_TYPE_MISMATCH, 0});
  }
  {
    flatbuffers::FlatBufferBuilder b;
    // The table is the right one and even carries an ini, but on the answering side. The node must
    // look at the request alone.
    b.Finish(fbs::CreateFieldbusConfig(b, 0, fbs::CreateFieldbusConfigResponse(b, b.CreateVector(ini))));
    cases.push_back({"response only", finished(b), DL_TYPE_MISMATCH, 0});
  }
  cases.push_back({"no eni field", fieldbusConfigWrite(&ini, nullptr), DL_TYPE_MISMATCH, 0});
  cases.push_back({"no ini field", fieldbusConfigWrite(nullptr, &eni), DL_TYPE_MISMATCH, 0});
  cases.push_back({"empty ini", fieldbusConfigWrite(&empty, &eni), DL_SUBMODULE_FAILURE, CEM_E_INVALID_ARG});
  for (Case& c : cases) {
    // Written from a copy, as the write puts its answer into the value it was given.
    Variant v = c.value;
    EXPECT_EQ(write("admin/fieldbus_config", v), c.result) << c.name;
    if (c.diagnosis != 0) {
      expectDiagnosis(v, c.diagnosis);
    } else {
      EXPECT_EQ(v.getType(), VariantType::UNKNOWN) << c.name;
    }
    // Checked after each case and not once at the end, so that the case that changed the file is
    // named.
    EXPECT_EQ(readText(folder() / "ethercat.ini"), iniBefore) << c.name;
  }

  // Above INIT the master refuses a new configuration.
  std::vector<uint8_t> newEni = bytesOf(ecat_segment::generateEni(m_desc));
  // This write goes through in the lower state and brings the network information the master needs
  // to reach PREOP. Its ini is the one read at the beginning, so the text kept in iniBefore still
  // holds afterwards.
  Variant first = fieldbusConfigWrite(&ini, &newEni);
  ASSERT_EQ(write("admin/fieldbus_config", first), DlResult(DL_OK));
  ASSERT_TRUE(reach(0, eECM_State_PREOP));
  std::vector<uint8_t> changed = ini;
  // One more line feed is harmless content but makes the file differ. If the refused write had
  // reached the disk, the comparison at the end would show it.
  changed.push_back('\n');
  Variant refused = fieldbusConfigWrite(&changed, &newEni);
  EXPECT_EQ(write("admin/fieldbus_config", refused), DlResult(DL_SUBMODULE_FAILURE));
  expectDiagnosis(refused, CEM_E_STATE_REFUSED);
  EXPECT_EQ(readText(folder() / "ethercat.ini"), iniBefore);
}

TEST_F(CemMasterNodes, MasterInfoGathersStateStatusTopologyAndTime) {
  Variant v;
  ASSERT_EQ(read("admin/fieldbus_status/master_info", v), DlResult(DL_OK));
  const auto* info = tableOf<fbs::MasterInfo>(v);
  ASSERT_NE(info, nullptr);
  const auto* r = info->response();
  // Checks that each field up to the component state is written; the values that can be known are
  // then compared with what the stack says itself.
  expectAllFields(r, fbs::MasterInfoResponse::VT_COMPONENTSTATE, "master_info");
  ASSERT_NE(r->masterState(), nullptr);
  EXPECT_TRUE(hasField(r->masterState(), fbs::MasterStateResponse::VT_CURRENTSTATE));
  eECM_State current = eECM_State_UNKNOWN;
  ASSERT_EQ(u32ECM_GetMasterState(0, &current), ECM_S_OK);
  EXPECT_EQ(static_cast<uint32_t>(r->masterState()->currentState()), static_cast<uint32_t>(current));
  uint32_t word = 0;
  ASSERT_EQ(u32ECM_GetMasterStatus(0, &word), ECM_S_OK);
  // 3u << 28 is 0x30000000, so bits 28 and 29 are left out of the comparison on both sides and the
  // other 30 must agree. Bit 28 is the one an invalid cycle time sets, as the last test of this
  // file shows.
  EXPECT_EQ(r->masterStatus() & ~(3u << 28), word & ~(3u << 28));
  ECM_UINT32 topologyState = 0;
  ECM_UINT32 topologyDetail = 0;
  ASSERT_EQ(u32ECM_GetTopologyStatus(0, &topologyState, &topologyDetail), ECM_S_OK);
  ASSERT_NE(r->topologyStatus(), nullptr);
  EXPECT_EQ(r->topologyStatus()->topologyState(), topologyState);
  ASSERT_NE(r->tasks(), nullptr);  // present also without callables
  ASSERT_NE(r->componentState(), nullptr);
  EXPECT_TRUE(hasField(r->componentState(), fbs::MasterComponentState::VT_SYSTEMSTATE));

  // The node is for reading; a write is answered as unsupported, whatever the value is.
  Variant w;
  w.setValue(uint32_t{1});
  EXPECT_EQ(write("admin/fieldbus_status/master_info", w), DlResult(DL_UNSUPPORTED));
}

// Three inputs have a state of their own. Everything else, 0 as well as the values just outside
// the range, 4 and -1, maps to UNDEFINED and not to a neighbour.
TEST(CemMasterInfo, ComponentStatesMapToSystemStates) {
  const std::pair<int32_t, int8_t> cases[] = {{0, fbs::SystemState_UNDEFINED}, {1, fbs::SystemState_SERVICE},
                                              {2, fbs::SystemState_SETUP},     {3, fbs::SystemState_OPERATING},
                                              {4, fbs::SystemState_UNDEFINED}, {-1, fbs::SystemState_UNDEFINED}};
  for (const auto& [in, out] : cases)
    EXPECT_EQ(MasterInfo::getSystemStateFbsByStateEnum(static_cast<eCEM_SystemComponentState>(in)), out) << in;
}

TEST_F(CemMasterNodes, LinkLayerInformationOfTheMainLinkLayer) {
  Variant c;
  ASSERT_EQ(read("admin/link_layer/main/config_info", c), DlResult(DL_OK));
  const auto* config = tableOf<fbs::LinkLayerConfigInfo>(c);
  ASSERT_NE(config, nullptr);
  ASSERT_NE(config->response(), nullptr);
  ASSERT_NE(config->response()->port(), nullptr);
  EXPECT_EQ(config->response()->port()->str(), "lo");
  // An empty text is left out, never an empty string.
  for (const auto* text : {config->response()->linkLayerType(), config->response()->linkLayerArgs()})
    if (text != nullptr) {
      EXPECT_GT(text->size(), 0u);
    }

  Variant o;
  ASSERT_EQ(read("admin/link_layer/main/online_info", o), DlResult(DL_OK));
  const auto* online = tableOf<fbs::LinkLayerOnlineInfo>(o);
  ASSERT_NE(online, nullptr);
  const auto* r = online->response();
  ASSERT_NE(r, nullptr);
  // Starts at the reserved text and runs up to the telegram error count in steps of one slot, so
  // that fields at their default value must be written too.
  for (flatbuffers::voffset_t f = fbs::LinkLayerOnlineInfoResponse::VT_RESERVEDTEXT;
       f <= fbs::LinkLayerOnlineInfoResponse::VT_TELEGRAMERRORCOUNT; f += 2)
    EXPECT_TRUE(hasField(r, f)) << f;
  ASSERT_NE(r->macAddress(), nullptr);
  EXPECT_EQ(r->macAddress()->size(), 6u);
  EXPECT_EQ(r->reservedText()->str(), "");
  // The link belongs to the machine the test runs on, so a certain speed cannot be expected. The
  // test accepts the steps a link can have, with 0 for none reported.
  const std::vector<uint32_t> speeds = {0, 10, 100, 1000, 10000, 100000};
  EXPECT_NE(std::find(speeds.begin(), speeds.end(), r->linkSpeed()), speeds.end()) << r->linkSpeed();
  EXPECT_LE(r->linkStatus(), 3u);
  EXPECT_LE(r->linkMode(), 2u);
}

TEST_F(CemMasterNodes, LinkLayerNamesSelectTheLinkLayerOrAreRefused) {
  // The master has no redundant link layer; the node passes its refusal on.
  rCEM_LINK_LAYER_CONFIG_INFO record{};
  // The expected refusal is taken from the master itself, so the node is tested for passing it on
  // unchanged. The check after it makes sure that it is a failure at all; results from 0x10000000
  // upwards are treated as such in these tests.
  const uint32_t kNoRedundantLinkLayer = master()->u32GetLinkLayerConfigInfo(eCEM_LinkLayerType_REDUNDANCY, &record);
  ASSERT_GE(kNoRedundantLinkLayer, 0x10000000u);
  // the redundancy link layer's counters are refused as a bad argument
  const uint32_t kNoRedundantCounters = CEM_E_INVALID_ARG;
  struct Case {
    std::string suffix;
    bool write;
    DlResult result;
    uint32_t diagnosis;
  };
  // The name in the address has to match exactly. "Main" differs in letter case, "mai" is too
  // short and "mainx" too long, and all are unknown addresses without a diagnosis. "red" is a
  // known name for a link layer this master does not have, so it gives a failure with one.
  const std::vector<Case> cases = {
      {"admin/link_layer/red/config_info", false, DL_SUBMODULE_FAILURE, kNoRedundantLinkLayer},
      {"admin/link_layer/red/online_info", false, DL_SUBMODULE_FAILURE, kNoRedundantLinkLayer},
      {"admin/link_layer/Main/config_info", false, DL_INVALID_ADDRESS, 0},
      {"admin/link_layer/mai/config_info", false, DL_INVALID_ADDRESS, 0},
      {"admin/link_layer/mainx/online_info", false, DL_INVALID_ADDRESS, 0},
      {"admin/fieldbus_statistic/link_layer/red/counters", false, DL_SUBMODULE_FAILURE, kNoRedundantCounters},
      {"admin/fieldbus_statistic/link_layer/Main/counters", false, DL_INVALID_ADDRESS, 0},
      {"admin/fieldbus_statistic/link_layer/mai/reset", true, DL_INVALID_ADDRESS, 0},
      {"admin/fieldbus_statistic/link_layer/main/reset", true, DL_OK, 0},
  };
  for (const Case& c : cases) {
    Variant v;
    const DlResult r = c.write ? write(c.suffix, v) : read(c.suffix, v);
    EXPECT_EQ(r, c.result) << c.suffix;
    if (c.diagnosis != 0) {
      expectDiagnosis(v, c.diagnosis);
    } else {
      EXPECT_EQ(v.getType(), VariantType::UNKNOWN) << c.suffix;
    }
  }
}

TEST_F(CemMasterNodes, LinkLayerStatisticsAnswerEveryFieldAndResetTakesAnyValue) {
  Variant v;
  ASSERT_EQ(read("admin/fieldbus_statistic/link_layer/main/counters", v), DlResult(DL_OK));
  const auto* t = tableOf<fbs::LinkLayerStatisticCounters>(v);
  ASSERT_NE(t, nullptr);
  expectAllFields(t->response(), fbs::LinkLayerStatisticCountersResponse::VT_TIMING5, "link layer counters");
  Variant text;
  // The content of a reset is not looked at: the write itself is the command, so even a text is
  // accepted.
  text.setValue(std::string("please"));
  EXPECT_EQ(write("admin/fieldbus_statistic/link_layer/main/reset", text), DlResult(DL_OK));
}

// The link layer's sample as the fake IP-core table delivers it (80 bytes:
// frame count, first and last receive time, count, receive time and
// carried reference time of the first frame with the time datagram).
struct FakeLinkSample {
  uint8_t bytes[80] = {};
  int resets = 0;
  // Places the values at fixed offsets: the frame count at 0, T1 at 4, T2 at 12, the count of
  // frames with the time datagram at 20, T3 at 24 and T4 at 50. The bytes between stay 0. Several
  // offsets are not aligned for their type, hence memcpy and no assignment through a pointer.
  void set(uint64_t t1, uint64_t t2, uint64_t t3, uint64_t t4) {
    std::memset(bytes, 0, sizeof bytes);
    const uint32_t frames = 3, timeFrames = 1;
    std::memcpy(bytes + 0, &frames, 4);
    std::memcpy(bytes + 4, &t1, 8);
    std::memcpy(bytes + 12, &t2, 8);
    std::memcpy(bytes + 20, &timeFrames, 4);
    std::memcpy(bytes + 24, &t3, 8);
    std::memcpy(bytes + 50, &t4, 8);
  }
};
// Global because the functions in the table are plain pointers and get nothing of the test but a
// handle, which the fakes ignore.
FakeLinkSample g_linkSample;
uint32_t fakeGetLinkStatistics(void*, EC_T_ECM_IP_CORE_LINK_LAYER_STATISTICS* out) {
  // The sample is copied as a block, so the structure has to be exactly as long as the 80 bytes
  // above. If it ever changes, the build stops here.
  static_assert(sizeof *out == sizeof g_linkSample.bytes);
  std::memcpy(out, g_linkSample.bytes, sizeof g_linkSample.bytes);
  return 0;
}
// Counts only and leaves the sample in place, so the test decides when new values arrive.
uint32_t fakeResetLinkStatistics(void*) {
  ++g_linkSample.resets;
  return 0;
}
// The link layer's own error counters: physical 7, telegram 9 until reset.
uint32_t g_linkErrors[2] = {7, 9};
// Only the indexes 0 and 1 exist. A higher one reads as 0 here and is ignored by the setter below,
// so neither function leaves the array.
uint32_t fakeGetErrorCounter(void*, uint32_t counter, uint32_t* value) {
  *value = counter < 2 ? g_linkErrors[counter] : 0;
  return 0;
}
uint32_t fakeSetErrorCounter(void*, uint32_t counter, uint32_t value) {
  if (counter < 2) g_linkErrors[counter] = value;
  return 0;
}

// Each cycle's sample feeds the six timing entries, relative to the start of
// the previous cycle; the node answers them as minimum, actual and maximum.
TEST_F(CemMasterNodes, LinkLayerTimingValuesAreTheSamplesRelativeToThePreviousCycle) {
  InstanceData* data = EthercatMasterParts::instanceData(master());
  rEMLL_ECM_IP_CORE_FUNCTION_ITF saved{};
  // The real table is kept for later. The copy made from it gets four fake entries, and the rest
  // still point to the real link layer.
  ASSERT_EQ(data->u32GetLinkLayerFunctionItf(eCEM_LinkLayerType_MAIN, &saved), CEM_S_OK);
  rEMLL_ECM_IP_CORE_FUNCTION_ITF table = saved;
  table.GetLinkLayerStatistics = &fakeGetLinkStatistics;
  table.ResetLinkLayerStatistics = &fakeResetLinkStatistics;
  table.GetErrorCnt = &fakeGetErrorCounter;
  table.SetErrorCnt = &fakeSetErrorCounter;
  ASSERT_EQ(data->u32SetLinkLayerFunctionItf(eCEM_LinkLayerType_MAIN, &table), CEM_S_OK);
  // Puts the real table back also when an ASSERT ends the test early. The instance goes on living
  // until TearDown and must not call the fakes then.
  struct Restore {
    InstanceData* data;
    rEMLL_ECM_IP_CORE_FUNCTION_ITF table;
    ~Restore() { data->u32SetLinkLayerFunctionItf(eCEM_LinkLayerType_MAIN, &table); }
  } restore{data, saved};
  uint32_t cycleNs = 0;
  ASSERT_EQ(data->u32GetBaseCycleTimeNs(&cycleNs), CEM_S_OK);
  // The largest offset used below is 52000 ns. A base cycle above 100000 ns makes sure that each
  // sample lies within the previous cycle.
  ASSERT_GT(cycleNs, 100000u);
  // A start beyond 32 bits: the arithmetic is on the low words.
  const uint64_t start = 5000000000ull + 123;
  ASSERT_EQ(data->u32SetBaseCycleStartTimeCalculatedNs(start), CEM_S_OK);
  const uint64_t previous = start - cycleNs;
  CmdProcessAllRxFrames cmd(CemManagerAccess::data(poCEM_EthercatManager.load()), data);
  // A reset is requested through the state, and the next execution carries it out. That cycle
  // takes no sample, so the minimum and maximum start with the first of the samples below.
  ASSERT_EQ(data->u32SetLinkLayerStatisticsState(eCEM_LinkLayerStatisticsState_RESET), CEM_S_OK);
  g_linkSample = FakeLinkSample{};
  ASSERT_EQ(cmd.u32ExecuteLinkLayerStatistics(), CEM_S_OK);  // the reset cycle takes no sample
  EXPECT_EQ(g_linkSample.resets, 1);
  // Samples (T1, T2, T3, T4) after the previous start and the six entries
  // they give: T4, T3 - T4, T1 and T2 moved onto the reference clock, T1, T2.
  struct Sample {
    uint32_t t1, t2, t3, t4;
  };
  const Sample samples[] = {{20000, 45000, 30000, 29000}, {18000, 52000, 26000, 27500}, {25000, 40000, 31000, 30000}};
  uint32_t lo[6], act[6], hi[6];
  for (std::size_t k = 0; k < std::size(samples); ++k) {
    const Sample& x = samples[k];
    g_linkSample.set(previous + x.t1, previous + x.t2, previous + x.t3, previous + x.t4);
    ASSERT_EQ(cmd.u32ExecuteLinkLayerStatistics(), CEM_S_OK);
    // The first sample gives 29000, 1000, 19000, 44000, 20000 and 45000. In the second, T3 lies
    // before T4, so the second entry is 26000 - 27500, which wraps to 4294965796 as an unsigned
    // number. The comparisons below are unsigned too: that value becomes the maximum, and the
    // minimum stays 1000.
    const uint32_t v[6] = {x.t4,
                           x.t3 - x.t4,
                           x.t1 + x.t4 - x.t3,
                           x.t2 + x.t4 - x.t3,
                           x.t1,
                           x.t2};
    for (int e = 0; e < 6; ++e) {
      act[e] = v[e];
      // The first sample sets both limits, as the arrays have no start value. From then on they
      // only widen.
      lo[e] = k == 0 ? v[e] : std::min(lo[e], v[e]);
      hi[e] = k == 0 ? v[e] : std::max(hi[e], v[e]);
    }
  }
  // One reset for the reset cycle and one after each of the three samples, so that each sample
  // covers its own cycle alone.
  EXPECT_EQ(g_linkSample.resets, 4);
  Variant v;
  ASSERT_EQ(read("admin/fieldbus_statistic/link_layer/main/counters", v), DlResult(DL_OK));
  const auto* t = tableOf<fbs::LinkLayerStatisticCounters>(v);
  ASSERT_NE(t, nullptr);
  const auto* r = t->response();
  ASSERT_NE(r, nullptr);
  // the error counters are the link layer's, read at each request
  EXPECT_EQ(r->physicalErrorCount(), 7u);
  EXPECT_EQ(r->telegramErrorCount(), 9u);
  const fbs::MinActMaxValues* timing[6] = {r->timing0(), r->timing1(), r->timing2(),
                                           r->timing3(), r->timing4(), r->timing5()};
  const bool valid[6] = {r->timing0Valid(), r->timing1Valid(), r->timing2Valid(),
                         r->timing3Valid(), r->timing4Valid(), r->timing5Valid()};
  for (int e = 0; e < 6; ++e) {
    ASSERT_NE(timing[e], nullptr) << "entry " << e + 1;
    EXPECT_TRUE(valid[e]) << "entry " << e + 1;
    EXPECT_EQ(timing[e]->min(), lo[e]) << "entry " << e + 1;
    EXPECT_EQ(timing[e]->act(), act[e]) << "entry " << e + 1;
    EXPECT_EQ(timing[e]->max(), hi[e]) << "entry " << e + 1;
  }
  // A cycle without a sample keeps the values and clears the flags; frames
  // without the system-time datagram are no sample either.
  g_linkSample = FakeLinkSample{};
  const uint32_t framesOnly = 3;
  // Sets only the count of all frames, while the count of frames with the time datagram stays 0.
  // Frames did arrive, and still the times are not to be used.
  std::memcpy(g_linkSample.bytes, &framesOnly, 4);
  ASSERT_EQ(cmd.u32ExecuteLinkLayerStatistics(), CEM_S_OK);
  ASSERT_EQ(read("admin/fieldbus_statistic/link_layer/main/counters", v), DlResult(DL_OK));
  // Fetched anew, because the second read filled v again and the earlier pointer referred to its
  // former content.
  r = tableOf<fbs::LinkLayerStatisticCounters>(v)->response();
  EXPECT_FALSE(r->timing0Valid());
  EXPECT_FALSE(r->timing5Valid());
  // The last values stay readable after the flags are cleared. A client has to look at the flag to
  // know whether they belong to the current cycle.
  EXPECT_EQ(r->timing5()->act(), act[5]);
  EXPECT_EQ(r->timing0()->max(), hi[0]);

  // a reset clears the link layer's error counters and restarts the timing entries
  rCEM_LINK_LAYER_STATISTIC_COUNTERS counters{};
  ASSERT_EQ(EthercatMasterParts::linkLayer(master())->u32ResetStatisticCounters(eCEM_LinkLayerType_MAIN), CEM_S_OK);
  EXPECT_EQ(g_linkErrors[0], 0u);
  EXPECT_EQ(g_linkErrors[1], 0u);
  // Preset to a value that is none of the expected ones, so that RESET is seen to come from the
  // getter. The state is only requested here and takes effect with the next cycle's execution.
  auto state = static_cast<eCEM_LinkLayerStatisticsState>(9);
  ASSERT_EQ(data->u32GetLinkLayerStatisticsState(&state), CEM_S_OK);
  EXPECT_EQ(state, eCEM_LinkLayerStatisticsState_RESET);
  // The redundancy link layer and a null result are both refused as invalid arguments, the first
  // being the code the node test above expects.
  EXPECT_EQ(EthercatMasterParts::linkLayer(master())->u32GetStatisticCounters(eCEM_LinkLayerType_REDUNDANCY, &counters), CEM_E_INVALID_ARG);
  EXPECT_EQ(EthercatMasterParts::linkLayer(master())->u32GetStatisticCounters(eCEM_LinkLayerType_MAIN, nullptr), CEM_E_INVALID_ARG);
  // The counters are global and the reset above set them to 0. They get their start values back
  // for whatever runs next.
  g_linkErrors[0] = 7;
  g_linkErrors[1] = 9;
}

// Set by the test to choose how many interrupt threads the fake link layer claims to have.
uint32_t g_irqCount = 0;  // reported for kind 2 only
uint32_t fakeNumIrqInfos(void*, uint32_t kind, uint32_t* count) {
  *count = kind == 2 ? g_irqCount : 0;
  return 0;
}
// Writes no more entries than there is room for and reports how many were written. The names count
// up, irq0, irq1 and so on.
uint32_t fakeIrqInfos(void*, uint32_t kind, EC_T_ECM_IP_CORE_THREADED_IRQ_INFO* out, uint32_t capacity,
                      uint32_t* count) {
  *count = 0;
  if (kind != 2) return 0;
  for (uint32_t i = 0; i < g_irqCount && i < capacity; ++i) {
    out[i].dwClass = 2;
    std::snprintf(out[i].szName, sizeof out[i].szName, "irq%u", i);
    ++*count;
  }
  return 0;
}

// The interrupt threads are stored as the link layer reports them; more than
// the store keeps are refused whole.
TEST_F(CemMasterNodes, InterruptThreadsOfTheLinkLayerAreStoredWholeOrNotAtAll) {
  InstanceData* data = EthercatMasterParts::instanceData(master());
  rEMLL_ECM_IP_CORE_FUNCTION_ITF saved{};
  ASSERT_EQ(data->u32GetLinkLayerFunctionItf(eCEM_LinkLayerType_MAIN, &saved), CEM_S_OK);
  void* savedHandle = nullptr;
  ASSERT_EQ(data->u32GetLinkLayerHandle(eCEM_LinkLayerType_MAIN, &savedHandle), CEM_S_OK);
  rEMLL_ECM_IP_CORE_FUNCTION_ITF table = saved;
  table.GetNumThreadedIrqInfos = &fakeNumIrqInfos;
  table.GetThreadedIrqInfos = &fakeIrqInfos;
  // Its address serves as a handle that is not null. The fakes never look at it.
  int dummy = 0;
  ASSERT_EQ(data->u32SetLinkLayerFunctionItf(eCEM_LinkLayerType_MAIN, &table), CEM_S_OK);
  ASSERT_EQ(data->u32SetLinkLayerHandle(eCEM_LinkLayerType_MAIN, &dummy), CEM_S_OK);
  // Both the table and the handle are put back, on each way out of the test. One without the other
  // would pair the real functions with the dummy handle, or the fakes with the real one.
  struct Restore {
    InstanceData* data;
    rEMLL_ECM_IP_CORE_FUNCTION_ITF table;
    void* handle;
    ~Restore() {
      data->u32SetLinkLayerFunctionItf(eCEM_LinkLayerType_MAIN, &table);
      data->u32SetLinkLayerHandle(eCEM_LinkLayerType_MAIN, handle);
    }
  } restore{data, saved, savedHandle};
  unsigned int stored = 99;
  g_irqCount = 3;
  ASSERT_EQ(EthercatMasterParts::linkLayer(master())->u32GetThreadedIrqInfosFromLinkLayer(eCEM_LinkLayerType_MAIN), CEM_S_OK);
  ASSERT_EQ(data->u32GetNumThreadedIrqInfos(eCEM_LinkLayerType_MAIN, &stored), CEM_S_OK);
  EXPECT_EQ(stored, 3u);
  // One more than the store keeps. The stored count must then be 0: neither the first 16 nor the
  // three from the call before may remain, since a partial or outdated list would look like a
  // complete one.
  g_irqCount = 17;
  EXPECT_EQ(EthercatMasterParts::linkLayer(master())->u32GetThreadedIrqInfosFromLinkLayer(eCEM_LinkLayerType_MAIN), CEM_E_NO_MEMORY);
  ASSERT_EQ(data->u32GetNumThreadedIrqInfos(eCEM_LinkLayerType_MAIN, &stored), CEM_S_OK);
  EXPECT_EQ(stored, 0u);
}

TEST_F(CemMasterNodes, FrameStatisticsFollowTheStackAndResetTheSelectedWords) {
  ASSERT_TRUE(reach(0, eECM_State_PREOP));
  for (int i = 0; i < 10; ++i) cycle(0);
  // Views the stack's statistics as 13 words of 32 bits, 52 bytes in all, so that they can be
  // compared by index. The copy avoids reading the structure through a pointer of another type.
  auto stackWords = [] {
    rECM_FRAME_STATISTICS s{};
    EXPECT_EQ(u32ECM_GetFrameStatistics(0, &s), ECM_S_OK);
    std::vector<uint32_t> w(13);
    std::memcpy(w.data(), &s, 52);
    return w;
  };
  Variant v;
  ASSERT_EQ(read("admin/fieldbus_statistic/frame/counters", v), DlResult(DL_OK));
  const auto* t = tableOf<fbs::FrameStatisticCounters>(v);
  ASSERT_NE(t, nullptr);
  const auto* r = t->response();
  expectAllFields(r, fbs::FrameStatisticCountersResponse::VT_EOEFRAMESPERCYCLE, "frame counters");
  const auto w = stackWords();
  // The first nine words must match exactly. That is possible because the test drives the cycles
  // itself and runs none between the two reads.
  const uint32_t got[9] = {r->counter0(), r->counter1(), r->counter2(), r->counter3(), r->counter4(),
                           r->counter5(), r->counter6(), r->counter7(), r->counter8()};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(got[k], w[k]) << "word " << k;
  // Words 0 and 1 are the ones the resets below are judged by. If they were 0 already, a reset
  // could not be told from doing nothing.
  ASSERT_GT(w[0], 0u);
  ASSERT_GT(w[1], 0u);

  struct Case {
    const char* name;
    std::function<Variant()> value;
    DlResult result;
    std::vector<int> cleared;  // stack words that read 0 afterwards
  };
  // A request with all fields false and no value at all are not the same: the first resets
  // nothing, the second is the general reset and clears word 0. A number is neither and is
  // refused. Each result is checked on both words, so a reset that clears too much fails as well.
  const std::vector<Case> cases = {
      {"an int32", [] { Variant x; x.setValue(int32_t{3}); return x; }, DL_TYPE_MISMATCH, {}},
      {"all fields false",
       [] {
         flatbuffers::FlatBufferBuilder b;
         b.ForceDefaults(true);
         b.Finish(fbs::CreateFrameStatisticReset(b, fbs::CreateFrameStatisticResetRequest(b)));
         return finished(b);
       },
       DL_OK, {}},
      {"resetBit1",
       [] {
         flatbuffers::FlatBufferBuilder b;
         b.Finish(fbs::CreateFrameStatisticReset(b, fbs::CreateFrameStatisticResetRequest(b, true)));
         return finished(b);
       },
       DL_OK, {1}},
      {"no value: the general reset, word 0", [] { return Variant(); }, DL_OK, {0}},
  };
  for (const Case& c : cases) {
    // Some cycles let the counters move on after the previous case, and the state before the write
    // is taken only then.
    for (int i = 0; i < 3; ++i) cycle(0);
    const auto before = stackWords();
    Variant x = c.value();
    EXPECT_EQ(write("admin/fieldbus_statistic/frame/reset", x), c.result) << c.name;
    const auto after = stackWords();
    for (int k = 0; k < 2; ++k) {
      const bool cleared = std::find(c.cleared.begin(), c.cleared.end(), k) != c.cleared.end();
      if (cleared) {
        EXPECT_EQ(after[k], 0u) << c.name << " word " << k;
      } else {
        EXPECT_EQ(after[k], before[k]) << c.name << " word " << k;
      }
    }
  }
}

TEST(CemFrameStatisticReset, RequestFieldsSetTheirFlagBits) {
  struct Case {
    const char* name;
    std::function<flatbuffers::Offset<fbs::FrameStatisticResetRequest>(flatbuffers::FlatBufferBuilder&)> build;
    uint32_t flags;
  };
  // The bit follows the number in the field's name and not its place in the table: resetBit3 sits
  // in slot 6 and gives 1 << 3, resetBit4 in slot 2 and gives 1 << 4. All twelve fields together
  // give 0xE00003FE, that is bits 1 to 9 and 29 to 31. Bit 0 has no field.
  const std::vector<Case> cases = {
      {"none", [](flatbuffers::FlatBufferBuilder& b) { return fbs::CreateFrameStatisticResetRequest(b); }, 0},
      {"resetBit3 in slot 6",
       [](flatbuffers::FlatBufferBuilder& b) {
         fbs::FrameStatisticResetRequestBuilder r(b);
         r.add_resetBit3(true);
         return r.Finish();
       },
       0x8},
      {"resetBit4 in slot 2",
       [](flatbuffers::FlatBufferBuilder& b) {
         fbs::FrameStatisticResetRequestBuilder r(b);
         r.add_resetBit4(true);
         return r.Finish();
       },
       0x10},
      {"eoe per cycle",
       [](flatbuffers::FlatBufferBuilder& b) {
         fbs::FrameStatisticResetRequestBuilder r(b);
         r.add_resetEoeFramesPerCycle(true);
         return r.Finish();
       },
       0x80000000u},
      {"all",
       [](flatbuffers::FlatBufferBuilder& b) {
         return fbs::CreateFrameStatisticResetRequest(b, true, true, true, true, true, true, true, true, true, true,
                                                      true, true);
       },
       0xE00003FEu},
  };
  // The conversion works on the request alone, so the node needs no master for it. The request
  // here is the root of the buffer, without the outer table a client would send.
  FrameStatisticReset node(nullptr);
  for (const Case& c : cases) {
    flatbuffers::FlatBufferBuilder b;
    b.Finish(c.build(b));
    EXPECT_EQ(node.u32ConvertResetRequestToResetFlags(
                  flatbuffers::GetRoot<fbs::FrameStatisticResetRequest>(b.GetBufferPointer())),
              c.flags)
        << c.name;
  }
  EXPECT_EQ(node.u32ConvertResetRequestToResetFlags(nullptr), 0u);
}

TEST(CemMailboxStatisticReset, ProtocolFieldsDriveTheirBlocksBytes) {
  const fbs::ProtocolStatisticReset reset0(true, false, false, false, false, false, false, false);
  const fbs::ProtocolStatisticReset member1(false, true, false, false, false, false, false, false);
  struct Case {
    const char* name;
    int slot;
    const fbs::ProtocolStatisticReset* value;
    uint64_t flags;
  };
  // Each protocol owns one byte of the 64-bit flags, so reset0 of protocol n is bit 8 * n: bit 24
  // for protocol3, 16 for protocol2 and 48 for protocol6. Within the byte the order of the members
  // is not that of the bits, as the second member of protocol0 gives bit 2 and not bit 1.
  const std::vector<Case> cases = {
      {"reset0 in slot 2 drives block 3", 2, &reset0, 0x1000000ull},
      {"reset0 in slot 3 drives block 2", 3, &reset0, 0x10000ull},
      {"member 1 of protocol0 is reset2", 0, &member1, 0x4ull},
      {"reset0 of protocol6", 6, &reset0, 1ull << 48},
  };
  MailboxStatisticReset node(nullptr);
  for (const Case& c : cases) {
    flatbuffers::FlatBufferBuilder b;
    fbs::MailboxStatisticResetRequestBuilder r(b);
    // Translates a table slot into the field that occupies it. Slots 2 and 3 are crossed: slot 2
    // holds protocol3 and slot 3 holds protocol2, which is the very mix-up the first two cases
    // guard against.
    switch (c.slot) {
      case 0: r.add_protocol0(c.value); break;
      case 2: r.add_protocol3(c.value); break;
      case 3: r.add_protocol2(c.value); break;
      case 6: r.add_protocol6(c.value); break;
    }
    b.Finish(r.Finish());
    EXPECT_EQ(node.ConvertResetRequestToResetFlags(
                  flatbuffers::GetRoot<fbs::MailboxStatisticResetRequest>(b.GetBufferPointer())),
              c.flags)
        << c.name;
  }
  EXPECT_EQ(node.ConvertResetRequestToResetFlags(nullptr), 0u);
}

TEST_F(CemMasterNodes, MailboxStatisticsShowTheStackBlocksAndResetRefusesBadValues) {
  // A CoE upload to a drive gives the mailbox counters something to count.
  std::vector<uint8_t> ini;
  std::vector<uint8_t> eni;
  ASSERT_TRUE(readConfig(ini, eni));
  eni = bytesOf(ecat_segment::generateEni(m_desc));
  Variant config = fieldbusConfigWrite(&ini, &eni);
  ASSERT_EQ(write("admin/fieldbus_config", config), DlResult(DL_OK));
  ASSERT_TRUE(reach(0, eECM_State_PREOP));
  std::atomic<bool> done{false};
  // The upload waits for its answer, and the answer needs bus cycles, so it runs on a thread of
  // its own while this one drives the cycle. Its result is not judged; the counters only need some
  // traffic.
  std::thread upload([&done] {
    uint8_t data[4] = {};
    ECM_UINT32 length = 0;
    u32ECM_CoeSdoUpload(0, eECM_AddressType_STATION, 1001, 0x1000, 0, 0, data, 4, &length, 2000);
    done = true;
  });
  while (!done) cycle(0);
  // Joined before the statistics are taken. With no cycle running from here on, the stack's
  // figures and those of the node can be compared exactly.
  upload.join();
  rECM_MAILBOX_STATISTICS s{};
  ASSERT_EQ(u32ECM_GetMailboxStatistics(0, &s), ECM_S_OK);
  Variant v;
  ASSERT_EQ(read("admin/fieldbus_statistic/mailbox/counters", v), DlResult(DL_OK));
  const auto* t = tableOf<fbs::MailboxStatisticCounters>(v);
  ASSERT_NE(t, nullptr);
  expectAllFields(t->response(), fbs::MailboxStatisticCountersResponse::VT_PROTOCOL6, "mailbox counters");
  const fbs::ProtocolStatistic* got[7] = {t->response()->protocol0(), t->response()->protocol1(),
                                          t->response()->protocol2(), t->response()->protocol3(),
                                          t->response()->protocol4(), t->response()->protocol5(),
                                          t->response()->protocol6()};
  bool counted = false;
  for (int b = 0; b < 7; ++b) {
    uint32_t w[8];
    std::memcpy(w, &s.arProtocol[b], sizeof w);
    const auto* p = got[b];
    const uint32_t members[8] = {p->counter0(), p->counter1(), p->counter2(), p->counter3(),
                                 p->counter4(), p->counter5(), p->counter6(), p->counter7()};
    // Block by block and word by word, so a pair of exchanged protocols or members would show.
    for (int k = 0; k < 8; ++k) {
      EXPECT_EQ(members[k], w[k]) << "block " << b << " word " << k;
      counted = counted || w[k] != 0;
    }
  }
  // Guards the comparison above: if all words were 0, a node that reports nothing but zeros would
  // pass.
  EXPECT_TRUE(counted);

  std::vector<std::pair<const char*, Variant>> refused;
  // Unlike the frame statistics, the mailbox reset has no general form, so a write without a value
  // is refused here.
  refused.emplace_back("no value", Variant());
  {
    Variant x;
    x.setValue(uint64_t{1});
    refused.emplace_back("a number", x);
  }
  {
    flatbuffers::FlatBufferBuilder b;
    b.Finish(fbs::CreateMailboxStatisticReset(b, 0, fbs::CreateMailboxStatisticResetResponse(b)));
    refused.emplace_back("no request", finished(b));
  }
  for (auto& [name, value] : refused) {
    Variant x = value;
    EXPECT_EQ(write("admin/fieldbus_statistic/mailbox/reset", x), DlResult(DL_TYPE_MISMATCH)) << name;
  }
  rECM_MAILBOX_STATISTICS unchanged{};
  ASSERT_EQ(u32ECM_GetMailboxStatistics(0, &unchanged), ECM_S_OK);
  // The whole structure is compared, so none of the refused writes may have reset even a single
  // counter.
  EXPECT_EQ(std::memcmp(&unchanged, &s, sizeof s), 0);

  // Every member of every protocol set: all counted words go.
  const fbs::ProtocolStatisticReset all(true, true, true, true, true, true, true, true);
  flatbuffers::FlatBufferBuilder b;
  b.Finish(fbs::CreateMailboxStatisticReset(
      b, fbs::CreateMailboxStatisticResetRequest(b, &all, &all, &all, &all, &all, &all, &all)));
  Variant x = finished(b);
  EXPECT_EQ(write("admin/fieldbus_statistic/mailbox/reset", x), DlResult(DL_OK));
  rECM_MAILBOX_STATISTICS cleared{};
  ASSERT_EQ(u32ECM_GetMailboxStatistics(0, &cleared), ECM_S_OK);
  // Checked on the stack's own words, which must all be 0 once every member of every protocol was
  // requested.
  for (int p = 0; p < 7; ++p) {
    uint32_t w[8];
    std::memcpy(w, &cleared.arProtocol[p], sizeof w);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(w[k], 0u) << "block " << p << " word " << k;
  }
}

TEST(CemBusLoad, AnswersOnlyForItsOwnAddress) {
  BusLoadStatisticCounters node(nullptr);
  bool called = false;
  // The address ends at bus_load and is not the one this node answers for. The refusal comes
  // without a value and without any use of the master, which is null here.
  node.onRead("fieldbuses/ethercat/master/instances/m1/admin/fieldbus_statistic/bus_load", nullptr,
              [&called](DlResult r, const Variant* v) {
                called = true;
                EXPECT_EQ(r, DlResult(DL_SUBMODULE_FAILURE));
                EXPECT_EQ(v, nullptr);
              });
  // The expectations inside the callback are worth nothing if it is never called. This check also
  // shows that the answer comes before onRead returns.
  EXPECT_TRUE(called);
}

TEST_F(CemMasterNodes, DistributedClockValuesAndTheLocalTimeZone) {
  Variant c;
  ASSERT_EQ(read("admin/distributed_clocks/config_info", c), DlResult(DL_OK));
  const auto* config = tableOf<fbs::DcConfigInfo>(c);
  ASSERT_NE(config, nullptr);
  expectAllFields(config->response(), fbs::DcConfigInfoResponse::VT_INPUTSHIFTTIMENS, "dc config");
  EXPECT_EQ(config->response()->shiftTimeNs(), config->response()->outputShiftTimeNs());

  struct Zone {
    const char* name;
    std::string content;  // nullopt-like: "<none>" means no file
    std::string expected;
  };
  // The name ends at the first line feed, at the first zero byte or after 127 characters,
  // whichever comes first. A missing file gives an empty name and not an error. The case with the
  // zero byte passes the length explicitly, as the literal would otherwise end at that byte.
  const std::vector<Zone> zones = {
      {"one line", "Europe/Berlin\n", "Europe/Berlin"},
      {"no line feed", "Asia/Tokyo", "Asia/Tokyo"},
      {"second line ignored", "UTC\nAmerica/Chicago\n", "UTC"},
      {"zero byte inside", std::string("Ab\0cd\n", 6), "Ab"},
      {"longer than the buffer", std::string(300, 'z') + "\n", std::string(127, 'z')},
      {"no file", "<none>", ""},
  };
  for (const Zone& z : zones) {
    const fs::path file = m_dir.path() / "timezone";
    // Removes the file of the previous zone; without this the last case would still find one.
    fs::remove(file);
    if (z.content != "<none>") writeText(file, z.content);
    vECAT_DateTimeUtils_SetTimeZoneFile(file.c_str());
    Variant o;
    ASSERT_EQ(read("admin/distributed_clocks/online_info", o), DlResult(DL_OK)) << z.name;
    const auto* online = tableOf<fbs::DcOnlineInfo>(o);
    ASSERT_NE(online, nullptr) << z.name;
    const auto* r = online->response();
    expectAllFields(r, fbs::DcOnlineInfoResponse::VT_LOCALTIME, z.name);
    EXPECT_EQ(r->shiftTimeNs(), r->outputShiftTimeNs());
    const auto* local = r->localTime();
    expectAllFields(local, fbs::LocalTimeInfo::VT_TIMEZONE, z.name);
    // The remainder must be 0, so the local time is given in nanoseconds but only to the full
    // second.
    EXPECT_EQ(local->unixTimeNs() % 1000000000ull, 0u) << z.name;
    ASSERT_NE(local->timeZone(), nullptr);
    ASSERT_NE(local->timeZone()->name(), nullptr);
    EXPECT_EQ(local->timeZone()->name()->str(), z.expected) << z.name;
    // Only in sync mode 0 are both times expected to be tied to each other, at a fixed distance of
    // 946684800 seconds. In the other modes nothing is claimed.
    if (r->syncMode() == 0) {
      EXPECT_EQ(r->systemTimeNs(), local->unixTimeNs() - 946684800ull * 1000000000ull) << z.name;
    }
  }
}

// Sync units named in ethercat.ini: "Axes" id 1, "Io" and "Same" both id 7,
// "Spare" id 99, which the network information file does not know.
class CemSyncUnits : public CemMasterNodes {
 protected:
  void SetUp() override {
    CemMasterNodes::SetUp();
    // An ASSERT that failed in the base SetUp returned only from there. Without this question the
    // code below would go on with an instance or a client that may not exist.
    if (HasFatalFailure()) return;
    std::vector<uint8_t> ini;
    std::vector<uint8_t> eni;
    ASSERT_TRUE(readConfig(ini, eni));
    std::string text(ini.begin(), ini.end());
    // The section name is taken from the first header of the file instead of being written down
    // here, so the setup follows whatever name the product uses. With a header [X] the units get
    // sections of the form [X.MasterSyncUnits.Axes].
    const size_t open = text.find('[');
    const size_t close = text.find(']', open);
    ASSERT_NE(close, std::string::npos);
    const std::string root = text.substr(open + 1, close - open - 1);
    // The list of units has to stand in the root section itself, so it goes right below the header
    // line. The sections of the units can follow at the end of the file.
    text.insert(text.find('\n', close) + 1, "MasterSyncUnits=Axes Io Same Spare\n");
    text += "\n[" + root + ".MasterSyncUnits.Axes]\nMsuId=1\n[" + root + ".MasterSyncUnits.Io]\nMsuId=7\n[" + root +
            ".MasterSyncUnits.Same]\nMsuId=7\n[" + root + ".MasterSyncUnits.Spare]\nMsuId=99\n";
    ini = bytesOf(text);
    eni = bytesOf(ecat_segment::generateEni(m_desc));
    Variant w = fieldbusConfigWrite(&ini, &eni);
    ASSERT_EQ(write("admin/fieldbus_config", w), DlResult(DL_OK));
  }

  // Builds a request for any of the nodes that are asked by id. Since the outer table is a
  // template parameter, it is written by hand, with the request in slot 4, its first field. With
  // store false the id is left out altogether; with store true even an id of 0 would be written.
  template <typename TRoot, typename TRequestBuilder>
  static Variant idRequest(bool store, uint16_t id) {
    flatbuffers::FlatBufferBuilder b;
    b.ForceDefaults(store);
    TRequestBuilder r(b);
    if (store) r.add_id(id);
    const auto request = r.Finish();
    const auto start = b.StartTable();
    b.AddOffset(4, request);
    b.Finish(flatbuffers::Offset<TRoot>(b.EndTable(start)));
    return finished(b);
  }
  static Variant nameRequest(const char* name) {
    flatbuffers::FlatBufferBuilder b;
    b.Finish(fbs::CreateMsuNameToId(b, fbs::CreateMsuNameToIdRequest(b, b.CreateString(name))));
    return finished(b);
  }
};

TEST_F(CemSyncUnits, IdsNamesAndConfigurationsAreLookedUp) {
  Variant list;
  ASSERT_EQ(read("admin/master_sync_units/id_mapping/id_list", list), DlResult(DL_OK));
  const auto* ids = tableOf<fbs::MsuIdList>(list);
  ASSERT_NE(ids, nullptr);
  ASSERT_NE(ids->response(), nullptr);
  ASSERT_NE(ids->response()->ids(), nullptr);
  std::vector<uint16_t> got(ids->response()->ids()->begin(), ids->response()->ids()->end());
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
  EXPECT_EQ(std::count(got.begin(), got.end(), 1), 1);
  // Two units share the id 7 but the list names it once, as it is a list of ids and not of units.
  EXPECT_EQ(std::count(got.begin(), got.end(), 7), 1);

  struct Name {
    uint16_t id;
    DlResult result;
    const char* name;
  };
  // For the shared id the first unit of the file is given, Io and not Same. An id that neither
  // source knows is a failure with a diagnosis.
  for (const Name& n : {Name{1, DL_OK, "Axes"}, Name{7, DL_OK, "Io"}, Name{4711, DL_SUBMODULE_FAILURE, nullptr}}) {
    Variant v = idRequest<fbs::MsuIdToName, fbs::MsuIdToNameRequestBuilder>(true, n.id);
    ASSERT_EQ(read("admin/master_sync_units/id_mapping/id_to_name", v), n.result) << n.id;
    if (n.name == nullptr) {
      expectDiagnosis(v, 0xF0EC0001u);
      continue;
    }
    const auto* t = tableOf<fbs::MsuIdToName>(v);
    ASSERT_NE(t, nullptr);
    // The answer takes the place of the request in the value, so the request part must be gone.
    EXPECT_EQ(t->request(), nullptr);
    ASSERT_NE(t->response(), nullptr);
    EXPECT_EQ(t->response()->id(), n.id);
    EXPECT_EQ(t->response()->name()->str(), n.name);
  }

  struct Id {
    const char* name;
    DlResult result;
    uint16_t id;
  };
  // The search by name respects letter case, so axes is not found. Same is refused although the
  // file names it: its id already belongs to Io, and only the first name of an id can be looked
  // up. Going from a name to its id and back thus gives the same name.
  for (const Id& n : {Id{"Io", DL_OK, 7}, Id{"Axes", DL_OK, 1}, Id{"axes", DL_SUBMODULE_FAILURE, 0},
                      Id{"Same", DL_SUBMODULE_FAILURE, 0}, Id{"", DL_SUBMODULE_FAILURE, 0}}) {
    Variant v = nameRequest(n.name);
    ASSERT_EQ(read("admin/master_sync_units/id_mapping/name_to_id", v), n.result) << n.name;
    if (n.result != DlResult(DL_OK)) {
      expectDiagnosis(v, 0xF0EC0001u);
      continue;
    }
    const auto* t = tableOf<fbs::MsuNameToId>(v);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->response(), nullptr);
    EXPECT_EQ(t->response()->id(), n.id) << n.name;
    EXPECT_EQ(t->response()->name()->str(), n.name);
  }

  Variant c = idRequest<fbs::MsuConfigInfo, fbs::MsuConfigInfoRequestBuilder>(true, 7);
  ASSERT_EQ(read("admin/master_sync_units/config_info", c), DlResult(DL_OK));
  const auto* config = tableOf<fbs::MsuConfigInfo>(c);
  ASSERT_NE(config, nullptr);
  expectAllFields(config->response(), fbs::MsuConfigInfoResponse::VT_OUTPUTWKCRTBITOFFSET, "msu config");
  EXPECT_EQ(config->response()->name()->str(), "Io");

  Variant o = idRequest<fbs::MsuOnlineInfo, fbs::MsuOnlineInfoRequestBuilder>(true, 7);
  ASSERT_EQ(read("admin/master_sync_units/online_info", o), DlResult(DL_OK));
  const auto* online = tableOf<fbs::MsuOnlineInfo>(o);
  ASSERT_NE(online, nullptr);
  const auto* r = online->response();
  expectAllFields(r, fbs::MsuOnlineInfoResponse::VT_OUTPUTWKCVALID, "msu online");
  rCEM_MASTER_SYNC_UNIT_ONLINE_INFO record{};
  // Asked directly from the master, so that the node is compared with what it should have passed
  // on.
  ASSERT_EQ(master()->u32GetMasterSyncUnitOnlineInfo(7, &record), CEM_S_OK);
  EXPECT_EQ(r->inputs()->offset(), record.u32InputOffset);
  EXPECT_EQ(r->outputs()->size(), record.u32OutputSize);
  // The record has a signed bit offset and the table an unsigned one. A record value of -1 is
  // therefore expected as 4294967295.
  EXPECT_EQ(r->inputWkcRtBitOffset(), static_cast<uint32_t>(record.i32InWkcValidBit));
  EXPECT_EQ(r->inputWkcValid(), record.boInWkcValid);

  Variant unknown = idRequest<fbs::MsuOnlineInfo, fbs::MsuOnlineInfoRequestBuilder>(true, 4711);
  EXPECT_EQ(read("admin/master_sync_units/online_info", unknown), DlResult(DL_SUBMODULE_FAILURE));
  // The master is asked for the same unknown id, and its refusal is the one that has to appear in
  // the node's diagnosis.
  expectDiagnosis(unknown, master()->u32GetMasterSyncUnitOnlineInfo(4711, &record));
}

// The count is the larger of the two sources, the list their union; a unit
// only the file names has no process data, one only the stack knows has no
// configuration.
TEST_F(CemSyncUnits, CountListAndUnitsOfOnlyOneSource) {
  uint32_t number = 0;
  ASSERT_EQ(master()->u32GetInterfaceNumber(&number), CEM_S_OK);
  ECM_UINT32 stackCount = 0;
  ASSERT_EQ(u32ECM_GetNumMasterSyncUnits(number, &stackCount), ECM_S_OK);
  std::vector<rECM_MSU_INFO> stack(stackCount);
  ECM_UINT32 got = 0;
  // Skipped for an empty answer, where the vector has no memory to offer.
  if (stackCount != 0) {
    ASSERT_EQ(u32ECM_GetMasterSyncUnitInfos(number, stack.data(), stackCount, &got), ECM_S_OK);
  }
  // The union is put together by hand: the three ids of the file, then those of the stack that are
  // not among them, then sorted. The list of the master must give exactly this.
  std::vector<uint16_t> expected = {1, 7, 99};
  for (ECM_UINT32 i = 0; i < got; ++i)
    if (std::find(expected.begin(), expected.end(), stack[i].u16Id) == expected.end()) expected.push_back(stack[i].u16Id);
  std::sort(expected.begin(), expected.end());
  uint32_t count = 0;
  ASSERT_EQ(master()->u32GetNumMasterSyncUnits(&count), CEM_S_OK);
  // The count and the list do not have to be of the same length. The file alone has four records
  // but only three ids, so the count is an upper bound and not the number of ids to expect.
  EXPECT_EQ(count, std::max<uint32_t>(stackCount, 4u));  // four file records, two of them id 7
  // One place more than needed, so that a list with an entry too many is seen and not cut.
  std::vector<uint16_t> ids(expected.size() + 1);
  uint32_t n = 0;
  ASSERT_EQ(master()->u32GetMasterSyncUnitIdList(ids.data(), static_cast<uint32_t>(ids.size()), &n), CEM_S_OK);
  EXPECT_EQ(std::vector<uint16_t>(ids.begin(), ids.begin() + n), expected);
  // One place too few is refused as a whole; no shortened list is presented as a success.
  EXPECT_EQ(master()->u32GetMasterSyncUnitIdList(ids.data(), static_cast<uint32_t>(expected.size() - 1), &n),
            CEM_E_INVALID_ARG);

  rCEM_MASTER_SYNC_UNIT_ONLINE_INFO online{};
  // Fills the record with a pattern first, so that each value checked below must have been written
  // by the call. A field it forgot would still hold the pattern.
  std::memset(&online, 0x5A, sizeof online);
  ASSERT_EQ(master()->u32GetMasterSyncUnitOnlineInfo(99, &online), CEM_S_OK);
  EXPECT_EQ(online.u16Id, 99);
  // Unit 99 stands in the file only. The call succeeds and marks what it does not have: offsets
  // and state bits with all bits set, as 0 would be a valid position, and sizes with 0.
  EXPECT_EQ(online.u32InputOffset, 0xFFFFFFFFu);
  EXPECT_EQ(online.u32InputSize, 0u);
  EXPECT_EQ(online.u32OutputOffset, 0xFFFFFFFFu);
  EXPECT_EQ(online.u32OutputSize, 0u);
  EXPECT_EQ(online.u16InWkcStateBit, 0xFFFF);
  EXPECT_EQ(online.u16OutWkcStateBit, 0xFFFF);
  EXPECT_FALSE(online.boInWkcValid);
  EXPECT_FALSE(online.boOutWkcValid);
  rCEM_MASTER_SYNC_UNIT_CONFIG_INFO config{};
  EXPECT_EQ(master()->u32GetMasterSyncUnitConfigInfo(99, &config), CEM_S_OK);
  EXPECT_EQ(config.u16Id, 99);
  EXPECT_EQ(config.u32InputOffset, 0xFFFFFFFFu);
  // The reverse case: a unit that only the stack knows has online data but no configuration. Ids
  // that are in the file too are left out here.
  for (ECM_UINT32 i = 0; i < got; ++i) {
    const uint16_t id = stack[i].u16Id;
    if (id == 1 || id == 7 || id == 99) continue;
    EXPECT_EQ(master()->u32GetMasterSyncUnitOnlineInfo(id, &online), CEM_S_OK) << id;
    EXPECT_EQ(master()->u32GetMasterSyncUnitConfigInfo(id, &config), CEM_E_FAILED) << id;
  }
  EXPECT_EQ(master()->u32GetMasterSyncUnitConfigInfo(4711, &config), CEM_E_FAILED);
}

// An instance whose network information file the stack refused at its
// start has no sync units, neither named in ethercat.ini nor known to the
// stack: the list is empty and no name is found.
TEST_F(CemMasterNodes, AnInstanceWithoutSyncUnits) {
  // The file tree is rebuilt while nothing runs. m2 gets the valid ini of m1 but an xml that the
  // stack cannot read, and the new list names m2 alone, so m1 does not come back.
  ASSERT_EQ(u32CEM_Stop(), CEM_S_OK);
  writeText(bundleConfig() / "m2" / "ethercat.ini", readText(folder() / "ethercat.ini"));
  writeText(bundleConfig() / "m2" / "ethercat.xml", "not a network information file");
  writeInstancesIni("[EtherCAT.Master]\nInstances=m2\n[EtherCAT.Master.Instances.m2]\nFolderName=m2\nPort=lo\n");
  // The manager's start succeeds although its only instance could not take its configuration. The
  // instance remains in the map and can be asked.
  ASSERT_EQ(u32CEM_Start(), CEM_S_OK);
  auto& map = CemManagerAccess::data(poCEM_EthercatManager.load())->m_instances;
  ASSERT_NE(map.find("m2"), map.end());
  uint32_t count = 99;
  ASSERT_EQ(map.at("m2")->u32GetNumMasterSyncUnits(&count), CEM_S_OK);
  ASSERT_EQ(count, 0u);
  // The start stopped at the configuration, before the node tree: the nodes
  // are asked directly, on the instance as it is.
  auto ask = [&](GenericInstanceNode& node, Variant& v) {
    // Stays at DL_FAILED unless the callback runs. The value is passed in as the request and then
    // replaced by the answer, as a client would see it, so the helper depends on the answer
    // arriving before onRead returns.
    DlResult answer = DL_FAILED;
    node.onRead("", &v, [&](DlResult r, const Variant* value) {
      answer = r;
      v = value != nullptr ? *value : Variant();
    });
    return answer;
  };
  MsuIdList idList(map.at("m2"));
  Variant list;
  ASSERT_EQ(ask(idList, list), DlResult(DL_OK));
  const auto* ids = tableOf<fbs::MsuIdList>(list);
  ASSERT_NE(ids, nullptr);
  ASSERT_NE(ids->response(), nullptr);
  // The vector has to exist even though it is empty, so a client can go through it without a
  // special case.
  ASSERT_NE(ids->response()->ids(), nullptr);
  EXPECT_EQ(ids->response()->ids()->size(), 0u);
  flatbuffers::FlatBufferBuilder b;
  b.Finish(fbs::CreateMsuNameToId(b, fbs::CreateMsuNameToIdRequest(b, b.CreateString("Axes"))));
  Variant v = finished(b);
  MsuNameToId nameToId(map.at("m2"));
  ASSERT_EQ(ask(nameToId, v), DlResult(DL_SUBMODULE_FAILURE));
  expectDiagnosis(v, 0xF0EC0001u);
}

TEST_F(CemSyncUnits, KeyedReadsRefuseUnusableRequests) {
  struct Case {
    const char* name;
    std::function<Variant()> value;
  };
  // Each of these must be refused before anything is looked up, and without a diagnosis. The case
  // with the id left out has a consequence for clients: a builder that drops defaults also drops
  // an id of 0, and the node then takes it for missing instead of reading it as 0.
  const std::vector<Case> cases = {
      {"no value", [] { return Variant(); }},
      {"a number", [] { Variant v; v.setValue(uint16_t{1}); return v; }},
      {"fails the verifier",
       [] {
         const uint8_t junk[] = {0x10, 0, 0, 0, 0xFF, 0xFF, 0, 0};
         Variant v;
         v.setFlatbuffers(junk, sizeof junk);
         return v;
       }},
      {"id left out as default", [] { return idRequest<fbs::MsuConfigInfo, fbs::MsuConfigInfoRequestBuilder>(false, 0); }},
      {"no request",
       [] {
         flatbuffers::FlatBufferBuilder b;
         b.ForceDefaults(true);
         // Here the default values are written, so the only thing wrong is the missing request.
         // The filled response must not be taken for one.
         b.Finish(fbs::CreateMsuConfigInfo(b, 0, fbs::CreateMsuConfigInfoResponse(b, 1)));
         return finished(b);
       }},
  };
  for (const char* node : {"admin/master_sync_units/config_info", "admin/master_sync_units/online_info",
                           "admin/master_sync_units/id_mapping/id_to_name",
                           "admin/master_sync_units/id_mapping/name_to_id"}) {
    for (const Case& c : cases) {
      // A fresh value for each node, as the answer to the previous read has replaced the last one.
      Variant v = c.value();
      EXPECT_EQ(read(node, v), DlResult(DL_TYPE_MISMATCH)) << node << ": " << c.name;
      EXPECT_EQ(v.getType(), VariantType::UNKNOWN) << node << ": " << c.name;
    }
  }
  Variant w;
  w.setValue(uint16_t{1});
  EXPECT_EQ(write("admin/master_sync_units/config_info", w), DlResult(DL_UNSUPPORTED));
}

// Both fields can be left out independently. The builder writes defaults, so an address of 0 is
// really in the buffer, and only a field that is never added is missing. The node can tell the two
// apart.
Variant slaveCountersRequest(bool withType, uint8_t type, bool withAddress, uint16_t address) {
  flatbuffers::FlatBufferBuilder b;
  b.ForceDefaults(true);
  fbs::SlaveStatisticCountersRequestBuilder r(b);
  if (withType) r.add_addressType(static_cast<fbs::Addresstype>(type));
  if (withAddress) r.add_address(address);
  const auto request = r.Finish();
  b.Finish(fbs::CreateSlaveStatisticCounters(b, request));
  return finished(b);
}

TEST_F(CemMasterNodes, SlaveStatisticCountersOfOneSlaveAndTheReset) {
  std::vector<uint8_t> ini;
  std::vector<uint8_t> eni;
  ASSERT_TRUE(readConfig(ini, eni));
  eni = bytesOf(ecat_segment::generateEni(m_desc));
  Variant config = fieldbusConfigWrite(&ini, &eni);
  ASSERT_EQ(write("admin/fieldbus_config", config), DlResult(DL_OK));
  ASSERT_TRUE(reach(0, eECM_State_PREOP));

  struct Case {
    const char* name;
    uint8_t type;
    uint16_t address;
    eECM_AddressType stackType;
  };
  // One slave by its configured station address and one by its position, where address 0 is a
  // legitimate value and must not be taken for a missing one. The type in the request and that of
  // the stack are numbered differently: request type 1 goes with the stack's type 0.
  for (const Case& c : {Case{"fixed 1003", 2, 1003, eECM_AddressType_STATION},
                        Case{"auto-increment 0", 1, 0, static_cast<eECM_AddressType>(0)}}) {
    Variant v = slaveCountersRequest(true, c.type, true, c.address);
    rECM_SLAVE_STATISTICS expected{};
    const uint32_t stack = u32ECM_GetSlaveStatisticsEx1(0, c.stackType, c.address, &expected);
    const DlResult r = read("admin/fieldbus_statistic/slave/counters", v);
    // The stack's answer to the same question decides which result is expected. If it refuses, the
    // node has to report that very refusal; otherwise the counters must agree.
    if (stack >= 0x10000000u) {
      EXPECT_EQ(r, DlResult(DL_SUBMODULE_FAILURE)) << c.name;
      expectDiagnosis(v, stack);
      continue;
    }
    ASSERT_EQ(r, DlResult(DL_OK)) << c.name;
    const auto* t = tableOf<fbs::SlaveStatisticCounters>(v);
    ASSERT_NE(t, nullptr) << c.name;
    EXPECT_EQ(t->request(), nullptr);
    expectAllFields(t->response(), fbs::SlaveStatisticCountersResponse::VT_PORTERRORCOUNTERS, c.name);
    EXPECT_EQ(t->response()->counterWord(), expected.u16CounterWord);
    EXPECT_EQ(t->response()->counterByte1(), expected.u8CounterByte1);
    ASSERT_EQ(t->response()->portErrorCounters()->size(), 4u);
    for (unsigned p = 0; p < 4; ++p)
      EXPECT_EQ(std::memcmp(t->response()->portErrorCounters()->Get(p), &expected.au32PortEntries[p], 4), 0) << p;
  }
  // No drive of the segment has this station address, so the well-formed request fails with a
  // submodule failure and not as a type mismatch.
  Variant unknownSlave = slaveCountersRequest(true, 2, true, 4711);
  EXPECT_EQ(read("admin/fieldbus_statistic/slave/counters", unknownSlave), DlResult(DL_SUBMODULE_FAILURE));

  struct Refused {
    const char* name;
    Variant value;
  };
  std::vector<Refused> refused;
  refused.push_back({"no value", Variant()});
  {
    Variant x;
    x.setValue(uint16_t{1003});
    refused.push_back({"a number", x});
  }
  refused.push_back({"address left out", slaveCountersRequest(true, 2, false, 0)});
  refused.push_back({"address type left out", slaveCountersRequest(false, 0, true, 1003)});
  {
    flatbuffers::FlatBufferBuilder b;
    b.Finish(fbs::CreateSlaveStatisticCounters(b));
    refused.push_back({"no request", finished(b)});
  }
  // By reference, since the read replaces the value and the check after it looks at what has
  // become of it.
  for (Refused& c : refused) {
    EXPECT_EQ(read("admin/fieldbus_statistic/slave/counters", c.value), DlResult(DL_TYPE_MISMATCH)) << c.name;
    EXPECT_EQ(c.value.getType(), VariantType::UNKNOWN) << c.name;
  }

  // Once without a value and once with a text: the content of the reset is not looked at.
  for (int kind = 0; kind < 2; ++kind) {
    Variant x;
    if (kind == 1) x.setValue(std::string("any"));
    EXPECT_EQ(write("admin/fieldbus_statistic/slave/reset", x), DlResult(DL_OK)) << kind;
  }
  Variant readReset;
  EXPECT_EQ(read("admin/fieldbus_statistic/slave/reset", readReset), DlResult(DL_UNSUPPORTED));
}

// An optional without a value leaves its field out. Without forced defaults the builder also drops
// an enable of false, which makes the written request the same as one that never mentioned it.
Variant autoMode(bool forceDefaults, std::optional<bool> enable, std::optional<uint32_t> idle) {
  flatbuffers::FlatBufferBuilder b;
  b.ForceDefaults(forceDefaults);
  fbs::SlaveStatisticModeAutoRequestBuilder r(b);
  if (enable) r.add_enable(*enable);
  if (idle) r.add_idleTimeMs(*idle);
  const auto request = r.Finish();
  b.Finish(fbs::CreateSlaveStatisticModeAuto(b, request));
  return finished(b);
}

TEST_F(CemMasterNodes, SlaveStatisticModesAutoAndSingleShot) {
  // Returns its results through references, because the ASSERT macros can only be used in a
  // function that returns nothing.
  auto readAuto = [this](bool& enable, uint32_t& idle) {
    Variant v;
    ASSERT_EQ(read("admin/fieldbus_statistic/slave/mode/auto", v), DlResult(DL_OK));
    const auto* t = tableOf<fbs::SlaveStatisticModeAuto>(v);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->request(), nullptr);
    expectAllFields(t->response(), fbs::SlaveStatisticModeAutoResponse::VT_IDLETIMEMS, "auto");
    enable = t->response()->enable();
    idle = t->response()->idleTimeMs();
  };
  // Preset to the opposite of the expected default, so that the false read below is known to come
  // from the node.
  bool enable = true;
  uint32_t idle = 0;
  readAuto(enable, idle);
  EXPECT_FALSE(enable);
  EXPECT_EQ(idle, 5000u);

  struct Case {
    const char* name;
    Variant value;
    DlResult result;
    bool enableAfter;
    uint32_t idleAfter;
  };
  // The cases build on one another and must stay in this order. A refused idle time of 0 leaves
  // enable true and 200 ms; enable alone then keeps the 200, and idle alone keeps the enable. In
  // the last two no field arrives, so the write is a type mismatch and true with 300 ms remains.
  std::vector<Case> cases;
  cases.push_back({"both", autoMode(true, true, 200), DL_OK, true, 200});
  cases.push_back({"idle 0 refused", autoMode(true, true, 0), DL_SUBMODULE_FAILURE, true, 200});
  cases.push_back({"enable false written", autoMode(true, false, std::nullopt), DL_OK, false, 200});
  cases.push_back({"idle only keeps enable", autoMode(false, false, 300), DL_OK, false, 300});
  cases.push_back({"enable true only", autoMode(true, true, std::nullopt), DL_OK, true, 300});
  cases.push_back({"default false left out", autoMode(false, false, std::nullopt), DL_TYPE_MISMATCH, true, 300});
  cases.push_back({"no value", Variant(), DL_TYPE_MISMATCH, true, 300});
  for (Case& c : cases) {
    EXPECT_EQ(write("admin/fieldbus_statistic/slave/mode/auto", c.value), c.result) << c.name;
    if (c.result == DlResult(DL_SUBMODULE_FAILURE)) expectDiagnosis(c.value, CEM_E_INVALID_ARG);
    readAuto(enable, idle);
    EXPECT_EQ(enable, c.enableAfter) << c.name;
    EXPECT_EQ(idle, c.idleAfter) << c.name;
  }

  Variant inhibit;
  ASSERT_EQ(read("admin/fieldbus_statistic/slave/mode/single_shot/inhibit_time", inhibit), DlResult(DL_OK));
  const auto* it = tableOf<fbs::InhibitTime>(inhibit);
  ASSERT_NE(it, nullptr);
  ASSERT_NE(it->inhibitTime(), nullptr);
  EXPECT_EQ(it->inhibitTime()->inhibitTimeMs(), 5000u);
  Variant writeInhibit;
  writeInhibit.setValue(uint32_t{1});
  EXPECT_EQ(write("admin/fieldbus_statistic/slave/mode/single_shot/inhibit_time", writeInhibit),
            DlResult(DL_UNSUPPORTED));

  // Builds a trigger whose force field is absent, false or true. With defaults written, absent and
  // false are different requests; the answer must treat both as not forced.
  auto trigger = [](std::optional<bool> force) {
    flatbuffers::FlatBufferBuilder b;
    b.ForceDefaults(true);
    fbs::SlaveStatisticModeSingleShotTriggerRequestBuilder r(b);
    if (force) r.add_force(*force);
    const auto request = r.Finish();
    b.Finish(fbs::CreateSlaveStatisticModeSingleShotTrigger(b, request));
    return finished(b);
  };
  struct Shot {
    const char* name;
    std::optional<bool> force;
    bool discarded;
  };
  // Within the inhibit time of 5 s only a forced trigger collects.
  for (const Shot& s : {Shot{"first", false, false}, Shot{"again within", false, true},
                        Shot{"force absent", std::nullopt, true}, Shot{"forced", true, false}}) {
    Variant v = trigger(s.force);
    ASSERT_EQ(write("admin/fieldbus_statistic/slave/mode/single_shot/trigger", v), DlResult(DL_OK)) << s.name;
    const auto* t = tableOf<fbs::SlaveStatisticModeSingleShotTrigger>(v);
    ASSERT_NE(t, nullptr) << s.name;
    expectAllFields(t->response(), fbs::SlaveStatisticModeSingleShotTriggerResponse::VT_DISCARDED, s.name);
    EXPECT_EQ(t->response()->force(), s.force.value_or(false)) << s.name;
    EXPECT_EQ(t->response()->discarded(), s.discarded) << s.name;
  }
  Variant none;
  EXPECT_EQ(write("admin/fieldbus_statistic/slave/mode/single_shot/trigger", none), DlResult(DL_TYPE_MISMATCH));
  // The right table but without a request in it, which is refused like a write without a value.
  flatbuffers::FlatBufferBuilder b;
  b.Finish(fbs::CreateSlaveStatisticModeSingleShotTrigger(b));
  Variant noRequest = finished(b);
  EXPECT_EQ(write("admin/fieldbus_statistic/slave/mode/single_shot/trigger", noRequest), DlResult(DL_TYPE_MISMATCH));
}

// A null pointer leaves the text out of the request, as opposed to an empty text, which is stored.
Variant persistenceParam(const char* path, const char* id, const char* phase) {
  flatbuffers::FlatBufferBuilder b;
  b.Finish(comm::datalayer::CreatePersistenceParamDirect(b, path, id, phase));
  return finished(b);
}

TEST_F(CemMasterNodes, ConfigurationLoadFollowsThePhasesAndSaveIsAcknowledged) {
  const std::string root = "fieldbuses/ethercat/master/admin/cfg/";
  eCEM_SystemComponentState state = eCEM_SystemComponentState_NONE;
  ASSERT_EQ(master()->u32GetComponentState(&state), CEM_S_OK);
  // Without a scheduler the instance stays in SERVICE, where loading is allowed.
  ASSERT_EQ(state, eCEM_SystemComponentState_SERVICE);
  // The folder is never created here. The phases tried below must therefore do without it, and a
  // phase that did try to load would be noticed.
  const std::string archive = (m_dir.path() / "archive").string();
  // Phases other than "load" change nothing; names in other letter case are no phases.
  for (const char* phase : {"query", "prepare", "validate", "activate", "abort", "QUERY", "Load", "LOAD"}) {
    Variant v = persistenceParam(archive.c_str(), "4711", phase);
    // The node acts on a create and not on a write. The answer carries no value when it succeeds.
    EXPECT_EQ(m_client->createSync(root + "load", &v, ""), DlResult(DL_OK)) << phase;
    EXPECT_EQ(v.getType(), VariantType::UNKNOWN) << phase;
  }
  std::vector<std::string> names;
  ASSERT_EQ(u32CEM_GetInstanceNames(names), CEM_S_OK);
  EXPECT_EQ(names, std::vector<std::string>{"m1"});
  EXPECT_TRUE(fs::exists(folder() / "ethercat.ini"));

  // The save is acknowledged in each phase tried, not only in its own, and none of them fails for
  // lack of an archive folder.
  for (const char* phase : {"query", "save", "abort"}) {
    Variant v = persistenceParam(archive.c_str(), "4711", phase);
    EXPECT_EQ(m_client->createSync(root + "save", &v, ""), DlResult(DL_OK)) << phase;
  }

  struct Refused {
    const char* name;
    std::function<Variant()> value;
  };
  // The nodes insist on a complete request: path, id and phase must all be there, even for
  // validate, which does nothing. The function behind the load node is more lenient, as it only
  // asks for the path in the phases that need it.
  const std::vector<Refused> refused = {
      {"no value", [] { return Variant(); }},
      {"a string", [] { Variant v; v.setValue(std::string("load")); return v; }},
      {"fails the verifier",
       [] {
         const uint8_t junk[] = {4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
         Variant v;
         v.setFlatbuffers(junk, sizeof junk);
         return v;
       }},
      {"no id", [&archive] { return persistenceParam(archive.c_str(), nullptr, "validate"); }},
      {"no phase", [&archive] { return persistenceParam(archive.c_str(), "1", nullptr); }},
      {"no path", [] { return persistenceParam(nullptr, "1", "validate"); }},
  };
  for (const char* node : {"load", "save"}) {
    for (const Refused& c : refused) {
      Variant v = c.value();
      EXPECT_EQ(m_client->createSync(root + node, &v, ""), DlResult(DL_TYPE_MISMATCH)) << node << ": " << c.name;
      EXPECT_EQ(v.getType(), VariantType::UNKNOWN) << node << ": " << c.name;
    }
  }
  Variant readLoad;
  EXPECT_EQ(m_client->readSync(root + "load", &readLoad, ""), DlResult(DL_UNSUPPORTED));
}

TEST_F(CemMasterNodes, CapableInterfacesListTheManagersRecords) {
  std::vector<rCEM_CAPABLE_INTERFACE_INFO> records(16);
  unsigned count = 0;
  u32CEM_GetCapableInterfaces(records.data(), 16, &count);
  Variant v;
  ASSERT_EQ(m_client->readSync("fieldbuses/ethercat/master/capable_interfaces", &v, ""), DlResult(DL_OK));
  const auto* t = tableOf<fbs::CapableInterfaces>(v);
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->interfaces(), nullptr);  // also when empty
  // The records come from the function behind the node, so their number may differ from machine to
  // machine while the comparison holds. It may also be 0.
  ASSERT_EQ(t->interfaces()->size(), count);
  for (unsigned i = 0; i < count; ++i) {
    const auto* e = t->interfaces()->Get(i);
    // Slot numbers are 4 plus twice the index, so 4, 8 and 12 are the first, third and fifth
    // field, which must be written even when empty. The second and fourth, slots 6 and 10, must be
    // left out.
    for (flatbuffers::voffset_t f : {4, 8, 12}) EXPECT_TRUE(hasField(e, f)) << i << " slot " << f;
    for (flatbuffers::voffset_t f : {6, 10}) EXPECT_FALSE(hasField(e, f)) << i << " slot " << f;
    EXPECT_EQ(e->name()->str(), records[i].acInterfaceName);
    EXPECT_EQ(e->linkLayerType()->str(), records[i].acLinkLayerType);
    EXPECT_EQ(e->instanceUri()->str(), records[i].acDataLayerUri);
  }
}

// The IP-core UIO driver finds its interfaces in a fake sysfs tree: one
// device per label, with the driver's platform root set to the tree.
struct CapableCase {
  const char* what;
  std::vector<std::string> labels;
};

// Lets the test framework name a case in its messages; otherwise it would print the bytes of the
// structure.
void PrintTo(const CapableCase& c, std::ostream* os) { *os << c.what; }

// Runs the whole instance setup once for each set of device labels. The fake devices must exist
// before the manager starts, so this SetUp does its own work first and calls that of the base at
// the end.
class CemCapableInterfaces : public CemMasterNodes, public ::testing::WithParamInterface<CapableCase> {
 protected:
  void SetUp() override {
    const CapableCase& c = GetParam();
    for (std::size_t i = 0; i < c.labels.size(); ++i) {
      hwfake::FakeUioConfig config;
      config.device = "uio" + std::to_string(i);
      char map[32];
      // Gives each device a region of its own, 0x10000 apart: device 0 becomes ecm@a0000000 and
      // device 1 ecm@a0010000.
      std::snprintf(map, sizeof map, "ecm@a%07zx", i * 0x10000);
      config.mapName = map;
      config.label = c.labels[i];
      m_devices.push_back(std::make_unique<hwfake::FakeUioDevice>(m_tree, config));
      ASSERT_TRUE(m_devices.back()->ok());
    }
    // The tests' build of the driver, which can be pointed at the tree; the
    // master opens this same object by its file name.
    m_library = dlopen(testing_support::buildPath(IPCORE_UIO_LAYER), RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(m_library, nullptr) << dlerror();
    m_setRoot = reinterpret_cast<void (*)(const char*)>(dlsym(m_library, "LinkOsSetPlatformRoot"));
    ASSERT_NE(m_setRoot, nullptr);
    // Set before the base SetUp creates and starts the manager, so that the driver sees the fake
    // tree from its first look.
    m_setRoot(m_tree.root().c_str());
    CemMasterNodes::SetUp();
  }
  // Undone in the opposite order: the manager goes first while the driver is still loaded, then
  // the root is reset, then the library is closed. The reset function lies in that library and
  // cannot be called afterwards. The null checks cover a SetUp that ended halfway.
  void TearDown() override {
    CemMasterNodes::TearDown();
    if (m_setRoot != nullptr) m_setRoot(nullptr);
    if (m_library != nullptr) dlclose(m_library);
  }
  struct Entry {
    std::string name, type, uri;
    bool operator==(const Entry& o) const { return name == o.name && type == o.type && uri == o.uri; }
  };
  // Since the function returns a value, it cannot use the ASSERT macros. It records a failure and
  // returns what it has, so the comparison in the test fails as well.
  std::vector<Entry> listed() {
    Variant v;
    EXPECT_EQ(m_client->readSync("fieldbuses/ethercat/master/capable_interfaces", &v, ""), DlResult(DL_OK));
    const auto* t = tableOf<fbs::CapableInterfaces>(v);
    std::vector<Entry> out;
    if (t == nullptr || t->interfaces() == nullptr) {
      ADD_FAILURE() << "no interfaces vector";
      return out;
    }
    for (const auto* e : *t->interfaces()) {
      for (flatbuffers::voffset_t f : {4, 8, 12}) EXPECT_TRUE(hasField(e, f)) << "slot " << f;
      for (flatbuffers::voffset_t f : {6, 10}) EXPECT_FALSE(hasField(e, f)) << "slot " << f;
      out.push_back({e->name()->str(), e->linkLayerType()->str(), e->instanceUri()->str()});
    }
    return out;
  }

  // Declared before the devices that are built on it, so the tree is destroyed after them.
  hwfake::FakeTree m_tree;
  std::vector<std::unique_ptr<hwfake::FakeUioDevice>> m_devices;
  void* m_library = nullptr;
  void (*m_setRoot)(const char*) = nullptr;
};

TEST_P(CemCapableInterfaces, TheDriversInterfacesWithTheInstanceOnEach) {
  const CapableCase& c = GetParam();
  const std::vector<Entry> got = listed();
  // Seventeen devices do not fit the 16 records, and then the list is empty instead of cut. A
  // client thus cannot take a shortened list for a complete one.
  if (c.labels.size() > 16) {
    EXPECT_TRUE(got.empty()) << "more than the 16 records hold: none, not the first 16";
    return;
  }
  // In the driver's order, that of the device names ("uio10" before
  // "uio2"); instance m1 runs on "lo".
  std::vector<std::pair<std::string, std::string>> devices;
  for (std::size_t i = 0; i < c.labels.size(); ++i) devices.emplace_back("uio" + std::to_string(i), c.labels[i]);
  // Sorted as text by device name and carrying the label along. A label that occurs twice is kept
  // twice, since the devices behind it differ.
  std::sort(devices.begin(), devices.end());
  std::vector<Entry> want;
  for (const auto& [device, label] : devices) {
    // Only the interface called lo has an instance on it, so only its entry carries an address.
    // The others have an empty text, not a missing field.
    want.push_back({label, "IpCoreUio", label == "lo" ? "fieldbuses/ethercat/master/instances/m1" : ""});
  }
  EXPECT_EQ(got.size(), want.size());
  // Limited to the shorter list, because the size check above records a failure but does not end
  // the test.
  for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
    EXPECT_EQ(got[i].name, want[i].name) << i;
    EXPECT_EQ(got[i].type, want[i].type) << i;
    EXPECT_EQ(got[i].uri, want[i].uri) << i;
  }
}

// Labels count up from XF50, so 16 of them end at XF65. None is lo, so no entry of these cases has
// an instance.
std::vector<std::string> manyLabels(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back("XF" + std::to_string(50 + i));
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    FakeSysfs, CemCapableInterfaces,
    ::testing::Values(CapableCase{"two", {"XF50", "lo"}},
                      CapableCase{"a name twice", {"XF51", "XF52", "XF51"}},
                      CapableCase{"sixteen", manyLabels(16)},
                      CapableCase{"seventeen", manyLabels(17)}),
    [](const ::testing::TestParamInfo<CapableCase>& info) {
      // Test names may contain letters and digits only, so "a name twice" becomes anametwice. The
      // cast is needed because isalnum is undefined for negative character values.
      std::string name;
      for (const char* p = info.param.what; *p != '\0'; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      }
      return name;
    });

TEST(CemConfigurationLoad, RefusalDiagnosisCarriesTheLoadMainCode) {
  struct Case {
    uint32_t result;
    uint32_t detailed;
  };
  // The main code is the same for both results, while the detailed code keeps the low 16 bits:
  // 0xF0EC4081 becomes 0x0C884081 and 0xF0EC0007 becomes 0x0C880007. Here the codes are literals
  // and do not depend on the function under test.
  for (const Case& c : {Case{0xF0EC4081u, 0x0C884081u}, Case{0xF0EC0007u, 0x0C880007u}}) {
    Variant v;
    Load load;
    load.createLoadDiagnosisResponse(&v, c.result);
    // The answer is exactly 24 bytes long, so a field more or less in the response would be
    // noticed too.
    ASSERT_EQ(v.getSize(), 24u);
    const auto* d = tableOf<fbs::DiagnosisResponse>(v);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->mainDiagnosisCode(), 0x080F0E00u);
    EXPECT_EQ(d->detailedDiagnosisCode(), c.detailed);
  }
}

TEST_F(CemMasterNodes, RequestedStatesAreReachedByTheCycleAndARemovedSlaveIsCounted) {
  std::vector<uint8_t> ini;
  std::vector<uint8_t> eni;
  ASSERT_TRUE(readConfig(ini, eni));
  eni = bytesOf(ecat_segment::generateEni(m_desc));
  Variant config = fieldbusConfigWrite(&ini, &eni);
  ASSERT_EQ(write("admin/fieldbus_config", config), DlResult(DL_OK));

  // The defaults are written, so a state that happens to be the default of its field still reaches
  // the node as an explicit wish.
  auto request = [this](fbs::EthercatState state) {
    flatbuffers::FlatBufferBuilder b;
    b.ForceDefaults(true);
    b.Finish(fbs::CreateMasterState(b, fbs::CreateMasterStateRequest(b, state)));
    Variant v = finished(b);
    return write("admin/fieldbus_status/master_state", v);
  };
  auto states = [this](fbs::EthercatState& current, fbs::EthercatState& requested) {
    Variant v;
    ASSERT_EQ(read("admin/fieldbus_status/master_state", v), DlResult(DL_OK));
    const auto* t = tableOf<fbs::MasterState>(v);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->response(), nullptr);
    current = t->response()->currentState();
    requested = t->response()->requestedState();
  };
  // Up to op and back down to init, so both directions are covered and the second request starts
  // from a running bus.
  for (const fbs::EthercatState target : {fbs::EthercatState_op, fbs::EthercatState_init}) {
    ASSERT_EQ(request(target), DlResult(DL_OK)) << target;
    fbs::EthercatState current = fbs::EthercatState_unknown;
    fbs::EthercatState requested = fbs::EthercatState_unknown;
    states(current, requested);
    EXPECT_EQ(requested, target);  // at once; the bus follows with the cycle
    // The write only records the wish, and the bus moves when cycles run. The state is asked for
    // in every twentieth cycle to keep the number of client reads small, with 3000 cycles as the
    // limit for a target that is never reached.
    for (int i = 0; i < 3000 && current != target; ++i) {
      cycle(0);
      if (i % 20 == 0) states(current, requested);
    }
    // Read once more after the loop, since the last reading may be up to 19 cycles old when the
    // limit ends it.
    states(current, requested);
    EXPECT_EQ(current, target);
  }

  auto connected = [this] {
    Variant v;
    EXPECT_EQ(read("admin/fieldbus_status/num_connected_slaves", v), DlResult(DL_OK));
    const auto* t = tableOf<fbs::NumConnectedSlaves>(v);
    // A number no segment can have stands for an unreadable answer and makes the comparison fail.
    return t != nullptr && t->response() != nullptr ? t->response()->count() : 0xFFFFFFFFu;
  };
  for (int i = 0; i < 20; ++i) cycle(0);
  EXPECT_EQ(connected(), 16u);
  // Drives are counted from 0, so 15 is the last of the 16. With it gone the rest of the line is
  // still whole and 15 remain; the cycles after it give the master time to notice.
  m_segment->setPresent(15, false);
  for (int i = 0; i < 20; ++i) cycle(0);
  EXPECT_EQ(connected(), 15u);
}

TEST(CemDcSyncMode, NamesAndValuesMapToCodes) {
  // Names must match to the letter: another letter case or a trailing blank gives -1, as does an
  // unknown name. DCM_MASTER_SHIFT looks like the others but has no code.
  const std::pair<const char*, int32_t> names[] = {
      {"FREERUN", 0}, {"DCM_AUTO", 1}, {"DC_ENABLE", 2}, {"DCM_BUS_SHIFT", 3}, {"DCM_LINK_LAYER_REF_CLOCK", 5},
      {"DCM_MASTER_SHIFT", -1}, {"freerun", -1}, {"unknown", -1}, {"", -1}, {"DC_ENABLE ", -1}};
  for (const auto& [name, code] : names) EXPECT_EQ(dcSyncModeOfName(name), code) << name;
  // Names and values do not cover the same set. Code 1 is reached by the name DCM_AUTO but refused
  // as a value, and 4 is accepted as a value although no name above leads to it.
  const std::pair<int32_t, int32_t> values[] = {{0, 0}, {1, -1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {-1, -1}, {6, -1}};
  for (const auto& [value, code] : values) EXPECT_EQ(dcSyncModeOfValue(value), code) << value;
}

}  // namespace
}  // namespace cem_test

namespace cem_test {
namespace {

// A create names the instance by its request only; the task configuration
// changes what it gives and keeps the defaults of the rest.
TEST_F(CemMasterNodes, CreateTakesTheRequestsTaskFieldsOverTheDefaults) {
  const std::string root = "fieldbuses/ethercat/master/instances";
  flatbuffers::FlatBufferBuilder b;
  // Strings and vectors are created before the tables that refer to them, as a FlatBuffer does not
  // allow them to be built while a table is open.
  const auto name = b.CreateString("m2");
  const auto port = b.CreateString("lo");
  const auto taskName = b.CreateString(std::string(300, 'T'));
  // An empty list and no list mean different things. The points before are given as an empty
  // vector and replace the default with nothing; the points after are left out and keep the
  // default. The checks below rest on this.
  const auto before = b.CreateVectorOfStrings(std::vector<std::string>{});
  const auto task = fbs::CreateTaskConfiguration(b, taskName, 0, 0, before, 0);
  b.Finish(fbs::CreateInstancesCreate(b, fbs::CreateInstancesCreateRequest(b, name, port, 0, 0, task)));
  Variant v = finished(b);
  // The last part of the address is not the name: the request says m2 and the instance is created
  // under that, with nothing called other. The answer replaces the request in the value with the
  // address of the new instance.
  ASSERT_EQ(m_client->createSync(root + "/other", &v, ""), DlResult(DL_OK));
  ASSERT_EQ(v.getType(), VariantType::STRING);
  EXPECT_STREQ(v.getString(), "fieldbuses/ethercat/master/instances/m2");

  Variant info;
  ASSERT_EQ(m_client->readSync(root + "/m2/admin/task_config/task_default_info", &info, ""), DlResult(DL_OK));
  const auto* t = tableOf<fbs::TaskDefaultInfo>(info);
  ASSERT_NE(t, nullptr);
  const auto* c = t->taskConfiguration();
  ASSERT_NE(c, nullptr);
  // The task name of 300 characters is accepted and cut to 254, not refused.
  EXPECT_EQ(c->name()->str(), std::string(254, 'T'));
  // Core and priority were left out of the request, so these are the defaults. The default points
  // after contain the name of the instance and are therefore made for each one.
  EXPECT_EQ(c->core()->str(), "rt/1");
  EXPECT_EQ(c->priority()->str(), "high");
  EXPECT_EQ(c->beforeSyncPoints()->size(), 0u);
  std::vector<std::string> after;
  for (const auto* s : *c->afterSyncPoints()) after.push_back(s->str());
  EXPECT_EQ(after, (std::vector<std::string>{"fieldbuses-entry", "fieldbuses-ethercat-master-entry",
                                             "fieldbuses-ethercat-master-instances-m2-entry"}));

  // Neither link-layer type nor arguments came with the request.
  Variant config;
  ASSERT_EQ(m_client->readSync(root + "/m2/admin/link_layer/main/config_info", &config, ""), DlResult(DL_OK));
  const auto* link = tableOf<fbs::LinkLayerConfigInfo>(config);
  ASSERT_NE(link, nullptr);
  ASSERT_NE(link->response(), nullptr);
  EXPECT_EQ(link->response()->port()->str(), "lo");
  // Texts that were not given are absent from the answer and not empty, which lets a client see
  // that none was configured.
  EXPECT_EQ(link->response()->linkLayerType(), nullptr);
  EXPECT_EQ(link->response()->linkLayerArgs(), nullptr);
}

// The volatile text of each instance, as a client meets it.
TEST_F(CemMasterNodes, UserDataTextBelongsToItsInstanceTree) {
  const std::string root = "fieldbuses/ethercat/master/instances";
  ASSERT_EQ(create("m2", "lo"), CEM_S_OK);
  const std::string m1 = at("admin/user_data/volatile/string");
  const std::string m2 = root + "/m2/admin/user_data/volatile/string";
  // A missing text is shown as a marker of its own, so it cannot be confused with the empty text
  // that a fresh instance is expected to have.
  auto text = [this](const std::string& address) {
    Variant v;
    EXPECT_EQ(m_client->readSync(address, &v, ""), DlResult(DL_OK)) << address;
    EXPECT_EQ(v.getType(), VariantType::STRING) << address;
    return std::string(v.getString() != nullptr ? v.getString() : "<none>");
  };
  EXPECT_EQ(text(m2), "");
  struct Case {
    const char* name;
    std::function<Variant()> value;
    DlResult result;
    const char* after;
  };
  // The cases run in order. The two refused writes must leave the abc of the first in place, and
  // an empty text is a proper value that clears it.
  const std::vector<Case> cases = {
      {"a string", [] { Variant v; v.setValue(std::string("abc")); return v; }, DL_OK, "abc"},
      {"a number", [] { Variant v; v.setValue(uint32_t{5}); return v; }, DL_TYPE_MISMATCH, "abc"},
      {"no value", [] { return Variant(); }, DL_TYPE_MISMATCH, "abc"},
      {"an empty string", [] { Variant v; v.setValue(std::string()); return v; }, DL_OK, ""},
  };
  for (const Case& c : cases) {
    Variant v = c.value();
    EXPECT_EQ(m_client->writeSync(m2, &v, ""), c.result) << c.name;
    EXPECT_EQ(v.getType(), VariantType::UNKNOWN) << c.name;
    EXPECT_EQ(text(m2), c.after) << c.name;
  }
  Variant w;
  w.setValue(std::string("kept"));
  ASSERT_EQ(m_client->writeSync(m2, &w, ""), DlResult(DL_OK));
  EXPECT_EQ(text(m1), "") << "each instance has its own text";
  Variant created;
  // The text node belongs to its instance: it can be written but neither created nor removed by a
  // client. Removing the instance itself works, as the step below does.
  EXPECT_EQ(m_client->createSync(m2, &created, ""), DlResult(DL_UNSUPPORTED));
  EXPECT_EQ(m_client->removeSync(m2, ""), DlResult(DL_UNSUPPORTED));

  ASSERT_EQ(m_client->removeSync(root + "/m2", ""), DlResult(DL_OK));
  // Created again under the same name, so a text kept by address or by name outside the instance
  // would turn up here.
  ASSERT_EQ(create("m2", "lo"), CEM_S_OK);
  EXPECT_EQ(text(m2), "") << "a new tree starts empty";
}

// A client that writes texts beyond the bound, again and again, as an
// attack: each is refused with DL_RESOURCE_UNAVAILABLE, the kept texts of
// both instances stay, and the host keeps serving.
TEST_F(CemMasterNodes, UserDataTextIsBoundedAndARefusedWriteKeepsTheText) {
  // The bound is one setting for the whole process, reached through a reference. The destructor
  // puts the default back even if an ASSERT ends the test, as later tests would otherwise run with
  // the small bound.
  struct Restore {
    ~Restore() { userDataMaxTextBytes() = kDefaultUserDataMaxTextBytes; }
  } restore;
  userDataMaxTextBytes() = 4096;
  const std::string root = "fieldbuses/ethercat/master/instances";
  ASSERT_EQ(create("m2", "lo"), CEM_S_OK);
  const std::string m1 = at("admin/user_data/volatile/string");
  const std::string m2 = root + "/m2/admin/user_data/volatile/string";
  auto text = [this](const std::string& address) {
    Variant v;
    EXPECT_EQ(m_client->readSync(address, &v, ""), DlResult(DL_OK)) << address;
    return std::string(v.getString() != nullptr ? v.getString() : "<none>");
  };
  // Hides the fixture's write on purpose: that one puts the address of m1 in front, and this test
  // also needs m2.
  auto write = [this](const std::string& address, const std::string& value) {
    Variant v;
    v.setValue(value);
    return m_client->writeSync(address, &v, "");
  };
  // Exactly at the bound of 4096 bytes is still accepted, and 4097 is refused, so the limit
  // belongs to the allowed range.
  const std::string atBound(4096, 'a');
  ASSERT_EQ(write(m1, atBound), DlResult(DL_OK));
  ASSERT_EQ(write(m2, "kept"), DlResult(DL_OK));
  const std::string beyond(4097, 'b');
  // Repeated so that anything a refused write left behind would add up. One text is a single byte
  // too long, the other is 1 MiB.
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(write(m1, beyond), DlResult(DL_RESOURCE_UNAVAILABLE)) << i;
    ASSERT_EQ(write(m2, std::string(1u << 20, 'c')), DlResult(DL_RESOURCE_UNAVAILABLE)) << i;
  }
  EXPECT_EQ(text(m1), atBound);
  EXPECT_EQ(text(m2), "kept");
  Variant state;
  EXPECT_EQ(m_client->browseSync(root, &state, ""), DlResult(DL_OK)) << "the host still serves";
  // A refused write must not block the node: the next one within the bound goes through.
  ASSERT_EQ(write(m2, "after"), DlResult(DL_OK));
  EXPECT_EQ(text(m2), "after");
}

// While an instance is OPERATING the phases that prepare a load are
// refused with the load's own diagnosis, and the instance stays.
TEST_F(CemMasterNodes, LoadIsRefusedWhileAnInstanceIsOperating) {
  auto component = m_systemHandler.component("fieldbuses-ethercat-master-instances-m1");
  ASSERT_TRUE(component);
  // Puts the instance into OPERATING from the side of the system handler, without a scheduler or a
  // real change of phase.
  component->setState(common::systemhandler::ComponentState(eCEM_SystemComponentState_OPERATING));
  const std::string archive = (m_dir.path() / "archive").string();
  struct Case {
    const char* phase;
    DlResult result;
  };
  // The three phases that lead to a load are refused. The others pass as they do in SERVICE, since
  // they change nothing, and Load with a capital letter is not a phase at all.
  for (const Case& c : {Case{"query", DL_ALREADY_EXISTS}, Case{"prepare", DL_ALREADY_EXISTS},
                        Case{"load", DL_ALREADY_EXISTS}, Case{"validate", DL_OK}, Case{"Load", DL_OK}}) {
    Variant v = persistenceParam(archive.c_str(), "4711", c.phase);
    EXPECT_EQ(m_client->createSync("fieldbuses/ethercat/master/admin/cfg/load", &v, ""), c.result) << c.phase;
    if (c.result == DlResult(DL_OK)) {
      EXPECT_EQ(v.getType(), VariantType::UNKNOWN) << c.phase;
      continue;
    }
    const auto* d = tableOf<fbs::DiagnosisResponse>(v);
    ASSERT_NE(d, nullptr) << c.phase;
    // The pair of codes is the one that 0xF0EC4081 gives in the diagnosis test above. It is
    // written out here, so the whole way through the node is checked and not only the conversion.
    EXPECT_EQ(d->mainDiagnosisCode(), 0x080F0E00u) << c.phase;
    EXPECT_EQ(d->detailedDiagnosisCode(), 0x0C884081u) << c.phase;
  }
  std::vector<std::string> names;
  ASSERT_EQ(u32CEM_GetInstanceNames(names), CEM_S_OK);
  EXPECT_EQ(names, std::vector<std::string>{"m1"});
  Variant state;
  EXPECT_EQ(read("admin/fieldbus_status/master_state", state), DlResult(DL_OK));
}

}  // namespace
}  // namespace cem_test
namespace cem_test {
namespace {
// A cycle time that is no multiple of 125 us sets bit 28 of the status word;
// from then on no state above PREOP may be requested.
TEST_F(CemMasterNodes, AnInvalidCycleTimeRefusesStatesAbovePreop) {
  std::vector<uint8_t> ini;
  std::vector<uint8_t> eni;
  ASSERT_TRUE(readConfig(ini, eni));
  std::string text(ini.begin(), ini.end());
  const size_t at = text.find("CycleTimeUs=");
  ASSERT_NE(at, std::string::npos);
  // Replaces everything from the key to the end of the line, whatever number stood there. 1010
  // divided by 125 is 8.08, so it is no multiple, whereas 1000 would be one.
  text.replace(at, text.find('\n', at) - at, "CycleTimeUs=1010");
  ini = bytesOf(text);
  Variant config = fieldbusConfigWrite(&ini, &eni);
  // The configuration is accepted although the cycle time is unusable. The problem shows only in
  // the status word and in the refused states, so an instance can still be reached and corrected.
  ASSERT_EQ(write("admin/fieldbus_config", config), DlResult(DL_OK));
  struct Case {
    fbs::EthercatState state;
    DlResult result;
  };
  // Refused and accepted states alternate, so an accepted init or preop in between must not lift
  // the restriction for safeop.
  for (const Case& c : {Case{fbs::EthercatState_op, DL_SUBMODULE_FAILURE}, Case{fbs::EthercatState_init, DL_OK},
                        Case{fbs::EthercatState_preop, DL_OK}, Case{fbs::EthercatState_safeop, DL_SUBMODULE_FAILURE}}) {
    flatbuffers::FlatBufferBuilder b;
    b.ForceDefaults(true);
    b.Finish(fbs::CreateMasterState(b, fbs::CreateMasterStateRequest(b, c.state)));
    Variant v = finished(b);
    EXPECT_EQ(write("admin/fieldbus_status/master_state", v), c.result) << c.state;
    if (c.result == DlResult(DL_OK)) {
      EXPECT_EQ(v.getType(), VariantType::UNKNOWN) << c.state;
    } else {
      expectDiagnosis(v, 0xF0EC0001u);
    }
    Variant status;
    ASSERT_EQ(read("admin/fieldbus_status/master_status", status), DlResult(DL_OK));
    const auto* t = tableOf<fbs::MasterStatus>(status);
    ASSERT_NE(t, nullptr);
    // Read after each request: neither an accepted change of state nor a refused one clears the
    // bit.
    EXPECT_NE(t->response()->status() & (1u << 28), 0u) << c.state;
  }
}
}  // namespace
}  // namespace cem_test
