// The slave device-access nodes of one instance through a data-layer client:
// address mapping, configuration and online records, state and status,
// EEPROM and registers, against an instance on a simulated drive segment.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cem_results.h"
#include "cem_test_support.h"
#include "comm/datalayer/iclient.h"
#include "aoe_config_info_generated.h"
#include "ethercat_master/cem_timings.h"
#include "aoe_control_generated.h"
#include "aoe_data_generated.h"
#include "dc_slave_config_info_generated.h"
#include "dc_slave_online_info_generated.h"
#include "eoe_config_info_generated.h"
#include "fieldbus_config_generated.h"
#include "generic_node.h"
#include "node_builder_instance.h"
#include "node_builder_root.h"
#include "slave_address_mapping_generated.h"
#include "slave_config_info_generated.h"
#include "slave_eeprom_generated.h"
#include "slave_nodes.h"
#include "slave_online_info_generated.h"
#include "slave_register_generated.h"
#include "slave_state_generated.h"
#include "slave_status_generated.h"
#include "slave_to_slave_config_info_generated.h"
#include "slave_variables_config_info_generated.h"
#include "slave_to_slave_online_info_generated.h"
#include "testing/build_path.h"

namespace cem_test {
namespace {

using comm::datalayer::DlResult;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;
using namespace comm::ethercat::master;

// Returns the root table only after the type, the pointer and the whole buffer have been checked,
// and null otherwise, so callers test for null before they read a field. The table lies inside the
// data of v: it is usable only as long as v lives and has not been given another value.
template <typename T>
const T* tableOf(const Variant& v) {
  if (v.getType() != VariantType::FLATBUFFERS || v.getData() == nullptr) return nullptr;
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(v.getData()), v.getSize());
  // With nullptr no file identifier is compared. The check covers structure, not the name of the
  // schema, so a buffer of another table with a compatible layout passes as well.
  if (!verifier.VerifyBuffer<T>(nullptr)) return nullptr;
  return flatbuffers::GetRoot<T>(v.getData());
}

// The builder must be finished before this call, because GetBufferPointer asserts it.
Variant finished(flatbuffers::FlatBufferBuilder& b) {
  Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return v;
}

// Tells a stored zero from a field that was left out, which an accessor would both answer as the
// default. The last argument is the generated VT_ constant of the last field in the table.
template <typename T>
void expectAllFields(const T* table, flatbuffers::voffset_t last, const char* what) {
  ASSERT_NE(table, nullptr) << what;
  // Field slots in a vtable start at 4, after the two 16-bit sizes of vtable and table, and are
  // two bytes apart: the fields of a three-field table are 4, 6 and 8.
  for (flatbuffers::voffset_t f = 4; f <= last; f += 2) EXPECT_TRUE(hasField(table, f)) << what << " field " << f;
}

// Takes the result code and lets createDiagnosisResponse derive the expected pair, so what is
// checked here is that the node stored the pair for this very result. The derivation itself is
// pinned by CemDiagnosisValue at the end.
void expectDiagnosis(const Variant& v, uint32_t result) {
  const auto* d = tableOf<fbs::DiagnosisResponse>(v);
  ASSERT_NE(d, nullptr);
  uint32_t mainCode = 0;
  uint32_t detailed = 0;
  createDiagnosisResponse(result, &mainCode, &detailed);
  // The main code is also compared with a literal. Results that map to no diagnosis, such as
  // 0x0FFFFFFF, give 0 here and cannot be passed to this helper.
  EXPECT_EQ(mainCode, 0x0C0F0000u);
  EXPECT_EQ(d->mainDiagnosisCode(), mainCode);
  EXPECT_EQ(d->detailedDiagnosisCode(), detailed);
}

// How a request names its slave; a field left out is absent from the buffer.
struct Slave {
  // Type 1 addresses by position, counting down from 0: the first slave is 0, the second 0xFFFF,
  // the third 0xFFFE. Type 2 addresses by station address. The defaults therefore name the first
  // slave on the bus.
  std::optional<uint8_t> type = 1;
  std::optional<uint16_t> address = 0;
};

// Writes addressType and address as the first two fields of the request table.
void addSlave(flatbuffers::FlatBufferBuilder& b, const Slave& s) {
  // To be called between StartTable and EndTable. AddElement without a default argument stores its
  // value unconditionally, so address 0 is present in the buffer; only an empty optional leaves a
  // slot out.
  if (s.type) b.AddElement<uint8_t>(4, *s.type);
  if (s.address) b.AddElement<uint16_t>(6, *s.address);
}

// Wraps a request table into the outer table of a node and finishes the buffer. The request comes
// as a raw offset because the helpers build it slot by slot; it must already be ended, since
// FlatBuffers does not allow one table to be started inside another.
template <typename TOuterBuilder>
Variant outerWith(flatbuffers::FlatBufferBuilder& b, flatbuffers::uoffset_t request) {
  TOuterBuilder outer(b);
  // Offset 0 stands for no request: the outer table is then valid but empty, which the nodes have
  // to refuse.
  if (request != 0) outer.add_request(request);
  b.Finish(outer.Finish());
  return finished(b);
}

// A request with nothing but the slave. The buffer carries no type name, so the SlaveConfigInfo
// form is also sent to slave_online_info by ConfigAndOnlineInfoCopyTheStackRecords.
Variant addressed(const Slave& s, bool statusNode = false) {
  flatbuffers::FlatBufferBuilder b;
  b.ForceDefaults(true);
  const auto start = b.StartTable();
  addSlave(b, s);
  const auto request = b.EndTable(start);
  if (statusNode) return outerWith<fbs::SlaveStatusBuilder>(b, request);
  return outerWith<fbs::SlaveConfigInfoBuilder>(b, request);
}

// The same request with the outer table chosen by the caller, for the distributed clock, EoE and
// AoE nodes.
template <typename TOuterBuilder>
Variant addressedAs(const Slave& s) {
  flatbuffers::FlatBufferBuilder b;
  b.ForceDefaults(true);
  const auto start = b.StartTable();
  addSlave(b, s);
  return outerWith<TOuterBuilder>(b, b.EndTable(start));
}

// The state takes the third slot, right after the two that addSlave writes. Without it the value
// serves as a read request, or as a write that has to be refused.
Variant stateValue(const Slave& s, std::optional<uint16_t> state) {
  flatbuffers::FlatBufferBuilder b;
  b.ForceDefaults(true);
  const auto start = b.StartTable();
  addSlave(b, s);
  if (state) b.AddElement<uint16_t>(8, *state);
  return outerWith<fbs::SlaveStateBuilder>(b, b.EndTable(start));
}

// EEPROM (words) and register (bytes) requests share their layout.
template <typename TElement, typename TOuterBuilder>
Variant memoryValue(const Slave& s, std::optional<uint16_t> offset, std::optional<uint32_t> amount,
                    const std::vector<TElement>* data) {
  flatbuffers::FlatBufferBuilder b;
  b.ForceDefaults(true);
  // Vectors have to be created before StartTable, because nothing else may be built while a table
  // is open. A null pointer means no data field, whereas an empty vector still gets a non-zero
  // offset and is stored with length 0; the write tests rely on that difference.
  const auto vector = data != nullptr ? b.CreateVector(*data).o : 0;
  const auto start = b.StartTable();
  addSlave(b, s);
  // Slot order is offset 8, data 10, amount 12, behind the slave's 4 and 6. Each part that is
  // missing stays out of the vtable, so a test can drop exactly one of them.
  if (offset) b.AddElement<uint16_t>(8, *offset);
  if (vector != 0) b.AddOffset(10, flatbuffers::Offset<void>(vector));
  if (amount) b.AddElement<uint32_t>(12, *amount);
  return outerWith<TOuterBuilder>(b, b.EndTable(start));
}
// Offset and count are in 16-bit words. Writes leave the count out, as the length of data decides
// how much is written.
Variant eepromValue(const Slave& s, std::optional<uint16_t> offset, std::optional<uint32_t> count,
                    const std::vector<uint16_t>* data = nullptr) {
  return memoryValue<uint16_t, fbs::SlaveEepromBuilder>(s, offset, count, data);
}
// Offset and size are in bytes; otherwise used like eepromValue.
Variant registerValue(const Slave& s, std::optional<uint16_t> offset, std::optional<uint32_t> size,
                      const std::vector<uint8_t>* data = nullptr) {
  return memoryValue<uint8_t, fbs::SlaveRegisterBuilder>(s, offset, size, data);
}

// Three levels can be missing separately: the request itself (withRequest false), the slave (null)
// and the name (null). A request that is present but holds neither slave nor name is a valid one
// and asks for the whole list.
Variant mappingValue(const Slave* slave, const char* name, bool withRequest = true) {
  flatbuffers::FlatBufferBuilder b;
  b.ForceDefaults(true);
  flatbuffers::uoffset_t request = 0;
  if (withRequest) {
    flatbuffers::uoffset_t slaveOffset = 0;
    if (slave != nullptr) {
      // Built from the inside out: the slave table is closed first, then the name string is
      // created, and only then is the request table opened that refers to both.
      const auto start = b.StartTable();
      addSlave(b, *slave);
      slaveOffset = b.EndTable(start);
    }
    const auto nameOffset = name != nullptr ? b.CreateString(name).o : 0;
    const auto start = b.StartTable();
    if (slaveOffset != 0) b.AddOffset(4, flatbuffers::Offset<void>(slaveOffset));
    if (nameOffset != 0) b.AddOffset(6, flatbuffers::Offset<void>(nameOffset));
    request = b.EndTable(start);
  }
  return outerWith<fbs::SlaveAddressMappingBuilder>(b, request);
}

// An instance "m1" on the port "lo" with four drives in PREOP; a stepping
// thread keeps cycles running while a client waits for a bus access.
class CemSlaveNodes : public MasterFixture {
 protected:
  // Leaves instance m1 configured from the segment and in PREOP. An ASSERT that fails in here
  // makes gtest skip the test body but still run TearDown, which therefore has to cope with a
  // missing client and a thread that was not started.
  void SetUp() override {
    MasterFixture::SetUp();
    // Puts the real NodeBuilderRoot and NodeBuilderInstance behind the seam, so that the requests
    // of these tests are answered by their nodes.
    node_builder_seam::vSetCreators(
        [](comm::datalayer::IProvider& p, const std::string& b, const std::string& r) -> INodeBuilderRoot* {
          return new NodeBuilderRoot(p, b, r);
        },
        [](IEthercatMaster* m, comm::datalayer::IProvider& p, const std::string& path, const std::string& name,
           const std::string& b) -> INodeBuilderInstance* { return new NodeBuilderInstance(m, p, path, name, b); });
    // The tests count on the station addresses running from 1001 to 1004 for indexes 0 to 3;
    // several of them use these numbers as literals.
    m_desc = ecat_segment::makeCia402Segment(4);
    m_desc.slaves[3].protocols |= ECM_MBX_PROTOCOL_AOE;  // 1004 is also an ADS device
    m_desc.slaves[2].protocols |= ECM_MBX_PROTOCOL_EOE;  // 1003 has EoE IP parameters
    m_desc.slaves[2].dc = true;                          // and distributed clocks
    // Comes back as sync0ShiftTime 125000 in DistributedClockRecordsOfADrive.
    m_desc.slaves[2].dcShiftNs = 125000;
    // All traits are set before the segment is attached, and the same description later yields the
    // network configuration, so the simulated bus and the configuration agree. The tests take
    // their expected values from it too.
    attachSegment(m_desc);
    provideServices(true);
    u32CEM_SetBundlePath(testing_support::buildPath(CEM_BUNDLE_ROOT));
    ASSERT_EQ(u32CEM_Init(), CEM_S_OK);
    ASSERT_EQ(u32CEM_Start(), CEM_S_OK);
    ASSERT_EQ(create("m1", "lo"), CEM_S_OK);
    m_client.reset(m_system->factory()->createClient("ipc://"));
    ASSERT_NE(m_client, nullptr);
    // The segment's own network configuration, then the bus to PREOP.
    Variant config;
    // The write below carries the ini together with the network configuration, so the current ini
    // is fetched first and handed back unchanged.
    ASSERT_EQ(m_client->readSync("fieldbuses/ethercat/master/instances/m1/admin/fieldbus_config", &config, ""),
              DlResult(DL_OK));
    const auto* current = tableOf<fbs::FieldbusConfig>(config);
    ASSERT_TRUE(current != nullptr && current->response() != nullptr && current->response()->ini() != nullptr);
    const std::string eni = ecat_segment::generateEni(m_desc);
    flatbuffers::FlatBufferBuilder b;
    // current points into config, which has to stay untouched until CreateVector has copied the
    // bytes into the builder.
    const auto ini = b.CreateVector(current->response()->ini()->data(), current->response()->ini()->size());
    const auto eniBytes = b.CreateVector(reinterpret_cast<const uint8_t*>(eni.data()), eni.size());
    b.Finish(fbs::CreateFieldbusConfig(b, fbs::CreateFieldbusConfigRequest(b, ini, eniBytes)));
    Variant w = finished(b);
    ASSERT_EQ(m_client->writeSync("fieldbuses/ethercat/master/instances/m1/admin/fieldbus_config", &w, ""),
              DlResult(DL_OK));
    // The tests start from this state: the online record and slave_state are both expected to
    // report PREOP before anything is changed.
    ASSERT_TRUE(reach(0, eECM_State_PREOP));
  }
  void TearDown() override {
    // The stepping thread calls cycle on this fixture, so it has to end before the client and the
    // base fixture are taken down.
    stopStepping();
    m_client.reset();
    MasterFixture::TearDown();
  }

  // Call it once per test at most: assigning a new thread to one that is still joinable ends the
  // process. Tests that only read records or check refusals do without it.
  void startStepping() {
    // Set before the thread starts, as the loop would otherwise find the flag false and end at
    // once.
    m_stepping = true;
    m_stepper = std::thread([this] {
      while (m_stepping) {
        cycle(0);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    });
  }
  void stopStepping() {
    // The flag has to fall before the join, or the loop would run on and the join would not
    // return. Without a started thread the call does nothing more, so TearDown can make it in
    // every case.
    m_stepping = false;
    if (m_stepper.joinable()) m_stepper.join();
  }

  // Covers the nodes below device_access only. The slave-to-slave nodes lie below admin, which is
  // why their test spells out the full path.
  std::string at(const std::string& suffix) const {
    return "fieldbuses/ethercat/master/instances/m1/device_access/" + suffix;
  }
  // The Variant goes in as the request and comes back as the answer, as a diagnosis or empty,
  // depending on the result. It cannot be sent a second time as the same request.
  DlResult read(const std::string& suffix, Variant& v) { return m_client->readSync(at(suffix), &v, ""); }
  DlResult write(const std::string& suffix, Variant& v) { return m_client->writeSync(at(suffix), &v, ""); }

  // Turns the answer into pairs of station address and name. Any unexpected shape, a request left
  // in the answer included, gives one entry that matches no expected list, so the comparison fails
  // instead of a null pointer being followed.
  std::vector<std::pair<uint16_t, std::string>> mapping(Variant& v) {
    std::vector<std::pair<uint16_t, std::string>> out;
    const auto* t = tableOf<fbs::SlaveAddressMapping>(v);
    if (t == nullptr || t->request() != nullptr || t->response() == nullptr || t->response()->entries() == nullptr)
      return {{0xDEAD, "malformed"}};
    for (const auto* e : *t->response()->entries()) {
      EXPECT_EQ(e->slave()->addressType(), fbs::Addresstype_fixed);
      out.emplace_back(e->slave()->address(), e->name()->str());
    }
    return out;
  }

  // In the order of the segment description. The comparison with mapping() is by position, so the
  // node has to list the slaves in this order too.
  std::vector<std::pair<uint16_t, std::string>> allSlaves() const {
    std::vector<std::pair<uint16_t, std::string>> out;
    for (const auto& s : m_desc.slaves) out.emplace_back(s.station, s.name);
    return out;
  }

  ecat_segment::SegmentDescription m_desc;
  std::unique_ptr<comm::datalayer::IClient> m_client;
  std::atomic<bool> m_stepping{false};
  std::thread m_stepper;
};

TEST_F(CemSlaveNodes, AddressMappingListsAndTranslatesSlaves) {
  const auto all = allSlaves();
  ASSERT_EQ(all.size(), 4u);
  // The three forms used below: position 0 is the first slave, position 0xFFFF the second, and
  // type 2 takes the station address of the third.
  const Slave first{1, 0};
  const Slave second{1, 0xFFFF};
  const Slave third{2, all[2].first};
  struct Case {
    const char* what;
    std::function<Variant()> value;
    std::vector<std::pair<uint16_t, std::string>> expected;
  } cases[] = {
      {"no value", [] { return Variant(); }, all},
      {"neither slave nor name", [] { return mappingValue(nullptr, nullptr); }, all},
      {"first by position", [&] { return mappingValue(&first, nullptr); }, {all[0]}},
      {"second by position", [&] { return mappingValue(&second, nullptr); }, {all[1]}},
      {"third by station address", [&] { return mappingValue(&third, nullptr); }, {all[2]}},
      {"last by name", [&] { return mappingValue(nullptr, all[3].second.c_str()); }, {all[3]}},
  };
  // An empty Variant and a request without any selector both list all four slaves; a single
  // selector narrows the list to one entry, still with address and name.
  for (auto& c : cases) {
    Variant v = c.value();
    ASSERT_EQ(read("slave_address_mapping", v), DlResult(DL_OK)) << c.what;
    EXPECT_EQ(mapping(v), c.expected) << c.what;
  }

  // Names match byte for byte with their length.
  const std::string upper = "DRIVE1";
  const std::string trailing = all[0].second + " ";
  // The first differs from the drive's name only in case, the second only by one blank at the end,
  // and the third belongs to no slave.
  for (const std::string& name : {upper, trailing, std::string("nobody")}) {
    Variant v = mappingValue(nullptr, name.c_str());
    EXPECT_EQ(read("slave_address_mapping", v), DlResult(DL_SUBMODULE_FAILURE)) << name;
    // An unknown name has a code of its own, while the unknown station below is answered with
    // ECM_E_UNKNOWN_SLAVE.
    expectDiagnosis(v, 0xF0ED000Cu);
  }
  const Slave nobody{2, 4242};
  Variant unknown = mappingValue(&nobody, nullptr);
  EXPECT_EQ(read("slave_address_mapping", unknown), DlResult(DL_SUBMODULE_FAILURE));
  expectDiagnosis(unknown, ECM_E_UNKNOWN_SLAVE);

  const Slave noAddress{1, std::nullopt};
  // These fail on the form of the request, not on the lookup: the result is DL_TYPE_MISMATCH and
  // the value comes back empty, without a diagnosis. A slave and a name exclude each other, as
  // either alone selects the entry.
  struct Refused {
    const char* what;
    Variant value;
  } refused[] = {
      {"request absent", mappingValue(nullptr, nullptr, false)},
      {"slave and name", mappingValue(&first, "Drive1")},
      {"slave without address", mappingValue(&noAddress, nullptr)},
  };
  for (auto& r : refused) {
    EXPECT_EQ(read("slave_address_mapping", r.value), DlResult(DL_TYPE_MISMATCH)) << r.what;
    EXPECT_EQ(r.value.getType(), VariantType::UNKNOWN) << r.what;
  }
  // No value at all is accepted by this node, but a value of the wrong type is not taken for a
  // missing one.
  Variant scalar;
  scalar.setValue(int32_t(7));
  EXPECT_EQ(read("slave_address_mapping", scalar), DlResult(DL_TYPE_MISMATCH));
}

// Asks for the configuration by station address and for the online state by position, so both ways
// of addressing are covered for each drive. No stepping thread runs here: both records are
// answered without a bus cycle.
TEST_F(CemSlaveNodes, ConfigAndOnlineInfoCopyTheStackRecords) {
  for (size_t i = 0; i < m_desc.slaves.size(); ++i) {
    const auto& d = m_desc.slaves[i];
    Variant c = addressed(Slave{2, d.station});
    ASSERT_EQ(read("slave_config_info", c), DlResult(DL_OK)) << i;
    const auto* config = tableOf<fbs::SlaveConfigInfo>(c);
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->request(), nullptr);
    const auto* r = config->response();
    expectAllFields(r, fbs::SlaveConfigInfoResponse::VT_RESERVED300, "config");
    rECM_SLAVE_CONFIG_INFO record{};
    // The stack numbers its address types differently: station addressing is 2 in a request of the
    // data layer but 1 in this call. The direct call gives the record the node's answer is
    // compared with.
    ASSERT_EQ(u32ECM_GetSlaveConfigInfo(0, eECM_AddressType(1), d.station, &record), ECM_S_OK);
    EXPECT_EQ(r->stationAddress(), d.station);
    // Positions count down from 0x10000 in 16 bits: index 0 wraps to 0, index 1 gives 0xFFFF and
    // index 3 gives 0xFFFD.
    EXPECT_EQ(r->autoIncAddress(), uint16_t(0x10000 - i));
    EXPECT_EQ(r->name()->str(), d.name);
    EXPECT_EQ(r->identity()->vendorId(), d.vendorId);
    EXPECT_EQ(r->identity()->productCode(), d.productCode);
    EXPECT_EQ(r->mailboxProtocols(), record.u32MailboxProtocols);
    EXPECT_EQ(r->mailboxOut()->size(), record.rMbxOut.u32Size);
    // Four output entries are expected for each drive, so the answer has a fixed number of them;
    // the first is then compared with the stack's record.
    ASSERT_EQ(r->outputs()->size(), 4u);
    EXPECT_EQ(r->outputs()->Get(0)->offset(), record.arOutputs[0].u32Offset);
    EXPECT_EQ(r->inputs()->Get(0)->size(), record.arInputs[0].u32Size);
    // The stack holds this flag as a byte, the answer as a bool, so any non-zero byte counts as
    // true. In this segment only the third drive was given distributed clocks by SetUp.
    EXPECT_EQ(r->dcActive(), record.abyFlags272[2] != 0);
    ASSERT_EQ(r->reservedZero()->size(), 3u);
    for (uint32_t z : *r->reservedZero()) EXPECT_EQ(z, 0u);

    // The same drive by position, with the same wrap-around as in the check of autoIncAddress
    // above.
    Variant o = addressed(Slave{1, uint16_t(0x10000 - i)});
    ASSERT_EQ(read("slave_online_info", o), DlResult(DL_OK)) << i;
    const auto* online = tableOf<fbs::SlaveOnlineInfo>(o);
    ASSERT_NE(online, nullptr);
    const auto* ro = online->response();
    expectAllFields(ro, fbs::SlaveOnlineInfoResponse::VT_FLAG79, "online");
    EXPECT_EQ(ro->stationAddress(), d.station);
    EXPECT_EQ(ro->state(), uint8_t(eECM_State_PREOP));
    ASSERT_EQ(ro->reservedZero()->size(), 4u);
  }
  Variant missing = addressed(Slave{2, 7});
  EXPECT_EQ(read("slave_online_info", missing), DlResult(DL_SUBMODULE_FAILURE));
  expectDiagnosis(missing, ECM_E_UNKNOWN_SLAVE);
}

// The stand-in's drives run without distributed clocks: every field is
// answered, false and zero included, and both nodes agree on the configured times.
TEST_F(CemSlaveNodes, DistributedClockRecordsOfADrive) {
  // One drive in two notations: 0xFFFE is 0x10000 - 2 and so the third slave, just like the
  // station address of index 2. Both rounds have to give the same answers.
  for (const Slave& s : {Slave{2, m_desc.slaves[2].station}, Slave{1, 0xFFFE}}) {
    Variant c = addressedAs<fbs::DcSlaveConfigInfoBuilder>(s);
    ASSERT_EQ(read("distributed_clock/config_info", c), DlResult(DL_OK));
    const auto* config = tableOf<fbs::DcSlaveConfigInfo>(c);
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->request(), nullptr);
    expectAllFields(config->response(), fbs::DcSlaveConfigInfoResponse::VT_SYNC0SHIFTTIME, "dc config");
    rECM_SLAVE_CONFIG_INFO record{};
    // The record is fetched by station in both rounds, whichever way the request named the drive.
    ASSERT_EQ(u32ECM_GetSlaveConfigInfo(0, eECM_AddressType(1), m_desc.slaves[2].station, &record), ECM_S_OK);
    EXPECT_EQ(config->response()->dcActive(), record.abyFlags272[2] != 0);
    EXPECT_EQ(config->response()->sync0ShiftTime(), record.u32DcSync0ShiftTime);

    Variant o = addressedAs<fbs::DcSlaveOnlineInfoBuilder>(s);
    ASSERT_EQ(read("distributed_clock/online_info", o), DlResult(DL_OK));
    const auto* online = tableOf<fbs::DcSlaveOnlineInfo>(o);
    ASSERT_NE(online, nullptr);
    expectAllFields(online->response(), fbs::DcSlaveOnlineInfoResponse::VT_ONLINEVALUE2, "dc online");
    EXPECT_EQ(online->response()->dcTime0(), config->response()->dcTime0());
    EXPECT_EQ(online->response()->dcTime1(), config->response()->dcTime1());
    EXPECT_EQ(online->response()->sync0ShiftTime(), config->response()->sync0ShiftTime());
    // SetUp switched distributed clocks on for this drive and set the shift time, so these two
    // come from the network configuration and are fixed.
    EXPECT_TRUE(config->response()->dcActive());
    EXPECT_EQ(config->response()->sync0ShiftTime(), 125000u);
  }
  // Online: the drive's DC registers as the cycles read them.
  startStepping();
  bool seen = false;
  // Polls up to 400 times with 5 ms in between, so about two seconds plus the time of the reads.
  // Flag and value must both be set in the same answer, as a zero value with the flag alone would
  // not show that a register was read.
  for (int i = 0; i < 400 && !seen; ++i) {
    Variant o = addressedAs<fbs::DcSlaveOnlineInfoBuilder>(Slave{2, m_desc.slaves[2].station});
    ASSERT_EQ(read("distributed_clock/online_info", o), DlResult(DL_OK));
    const auto* online = tableOf<fbs::DcSlaveOnlineInfo>(o);
    ASSERT_NE(online, nullptr);
    seen = online->response()->onlineFlag0() && online->response()->onlineValue0() != 0;
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(seen);
  for (const char* node : {"distributed_clock/config_info", "distributed_clock/online_info"}) {
    // One kind of request serves both nodes, since their request tables start with the same two
    // slave fields.
    Variant missing = addressedAs<fbs::DcSlaveOnlineInfoBuilder>(Slave{2, 4242});
    EXPECT_EQ(read(node, missing), DlResult(DL_SUBMODULE_FAILURE)) << node;
    expectDiagnosis(missing, ECM_E_UNKNOWN_SLAVE);
    // The slave is valid here, so the refusal is due to the write itself: both nodes are
    // read-only.
    Variant w = addressedAs<fbs::DcSlaveOnlineInfoBuilder>(Slave{1, 0});
    EXPECT_EQ(write(node, w), DlResult(DL_UNSUPPORTED)) << node;
    Variant noAddress = addressedAs<fbs::DcSlaveOnlineInfoBuilder>(Slave{1, std::nullopt});
    EXPECT_EQ(read(node, noAddress), DlResult(DL_TYPE_MISMATCH)) << node;
  }
}

// Loading a configuration sets the stack's copy mode 1, answered as 2.
TEST_F(CemSlaveNodes, SlaveToSlaveFlagsAndCopyMode) {
  Variant anything;
  anything.setValue(int32_t(3));  // the value is not looked at
  ASSERT_EQ(m_client->readSync("fieldbuses/ethercat/master/instances/m1/admin/slave_to_slave/online_info", &anything, ""),
            DlResult(DL_OK));
  // online points into anything and is used again in the last line of the test, so anything must
  // keep its value until then. This is why the later reads have Variants of their own.
  const auto* online = tableOf<fbs::SlaveToSlaveOnlineInfo>(anything);
  ASSERT_NE(online, nullptr);
  ASSERT_NE(online->response(), nullptr);
  EXPECT_FALSE(online->response()->configured());
  // Checked apart from the value: the mode has to be stored in the answer and not merely read as a
  // default.
  EXPECT_TRUE(hasField(online->response(), fbs::SlaveToSlaveOnlineInfoResponse::VT_COPYMODE));
  EXPECT_EQ(online->response()->copyMode(), 2);
  // Stack modes 0 and 1 map to 1 and 2 (the stand-in takes no other).
  for (const auto& [mode, expected] : {std::pair<uint32_t, int32_t>{0, 1}, {1, 2}}) {
    ASSERT_EQ(u32ECM_SetSlaveToSlaveCopyMode(0, mode), ECM_S_OK) << mode;
    Variant v;
    ASSERT_EQ(m_client->readSync("fieldbuses/ethercat/master/instances/m1/admin/slave_to_slave/online_info", &v, ""),
              DlResult(DL_OK));
    ASSERT_NE(tableOf<fbs::SlaveToSlaveOnlineInfo>(v), nullptr);
    EXPECT_EQ(tableOf<fbs::SlaveToSlaveOnlineInfo>(v)->response()->copyMode(), expected) << mode;
  }
  Variant config;
  ASSERT_EQ(m_client->readSync("fieldbuses/ethercat/master/instances/m1/admin/slave_to_slave/config_info", &config, ""),
            DlResult(DL_OK));
  const auto* c = tableOf<fbs::SlaveToSlaveConfigInfo>(config);
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->response(), nullptr);
  EXPECT_FALSE(c->response()->configured());
  // Built without forced defaults: a false flag is not stored.
  EXPECT_FALSE(hasField(c->response(), fbs::SlaveToSlaveConfigInfoResponse::VT_CONFIGURED));
  EXPECT_FALSE(hasField(online->response(), fbs::SlaveToSlaveOnlineInfoResponse::VT_CONFIGURED));
}

// A slave without EoE and the instance without an endpoint: the stack's or
// the master's failure as a diagnosis.
TEST_F(CemSlaveNodes, EoeConfigurationFailuresAndRequestChecks) {
  // The first drive was not given EoE by SetUp, and station address 0 stands for the instance
  // itself. Only the main diagnosis code is compared; the detailed one is left open.
  for (const Slave& s : {Slave{2, m_desc.slaves[0].station}, Slave{2, 0}}) {
    Variant v = addressedAs<fbs::EoeConfigInfoBuilder>(s);
    EXPECT_EQ(read("eoe/config_info", v), DlResult(DL_SUBMODULE_FAILURE)) << *s.address;
    const auto* d = tableOf<fbs::DiagnosisResponse>(v);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->mainDiagnosisCode(), 0x0C0F0000u);
  }
  // Either half of the address may be the missing one, and both cases are refused as a malformed
  // request before any lookup, with an empty value instead of a diagnosis.
  for (const Slave& s : {Slave{std::nullopt, 1001}, Slave{2, std::nullopt}}) {
    Variant v = addressedAs<fbs::EoeConfigInfoBuilder>(s);
    EXPECT_EQ(read("eoe/config_info", v), DlResult(DL_TYPE_MISMATCH));
    EXPECT_EQ(v.getType(), VariantType::UNKNOWN);
  }
  // A slave with EoE: the parameters of the network information file.
  Variant v = addressedAs<fbs::EoeConfigInfoBuilder>(Slave{2, 1003});
  ASSERT_EQ(read("eoe/config_info", v), DlResult(DL_OK));
  const auto* t = tableOf<fbs::EoeConfigInfo>(v);
  ASSERT_TRUE(t != nullptr && t->response() != nullptr);
  // A missing vector becomes an empty one, so the comparisons below report a difference instead of
  // following a null pointer.
  auto bytes = [](const flatbuffers::Vector<uint8_t>* b) {
    return b == nullptr ? std::vector<uint8_t>{} : std::vector<uint8_t>(b->begin(), b->end());
  };
  // The last two bytes are the station address: 1003 is 0x03EB. The IP address below ends in the
  // same two bytes, written as 3 and 235.
  EXPECT_EQ(bytes(t->response()->macAddress()), (std::vector<uint8_t>{2, 0, 0, 0, 0x03, 0xEB}));
  EXPECT_EQ(bytes(t->response()->ipAddress()), (std::vector<uint8_t>{169, 254, 3, 235}));
  EXPECT_EQ(bytes(t->response()->subnetMask()), (std::vector<uint8_t>{255, 255, 0, 0}));
  ASSERT_NE(t->response()->dnsName(), nullptr);
  EXPECT_EQ(t->response()->dnsName()->str(), m_desc.slaves[2].name);
}

// An AoE request: every field stored except those named in `leave`.
Variant aoeValue(bool control, std::vector<flatbuffers::voffset_t> leave, uint32_t readLength = 16,
                 std::vector<uint8_t> data = {1, 2, 3, 4}) {
  flatbuffers::FlatBufferBuilder b;
  b.ForceDefaults(true);
  // Takes slot numbers, so a case such as {14} reads as everything but the field at slot 14.
  // Skipped slots are absent from the vtable, not zero.
  auto keep = [&](flatbuffers::voffset_t f) { return std::find(leave.begin(), leave.end(), f) == leave.end(); };
  const std::vector<uint8_t> netId = {5, 1, 2, 3, 1, 1};
  const auto id = b.CreateVector(netId).o;
  const auto bytes = b.CreateVector(data).o;
  const auto start = b.StartTable();
  if (keep(4)) b.AddElement<uint8_t>(4, 2);
  // The first drive. SetUp gives AoE to 1004 only, so a request that passes all checks still ends
  // in the stack's failure, and the result tells how far it came.
  if (keep(6)) b.AddElement<uint16_t>(6, 1001);
  if (keep(8)) b.AddOffset(8, flatbuffers::Offset<void>(id));
  if (keep(10)) b.AddElement<uint16_t>(10, 851);
  // Control and data requests share slots 4 to 16, but 12 and 14 change their meaning: index group
  // and index offset for data, AoE state and device state for control.
  if (keep(12)) b.AddElement<uint32_t>(12, 0x4020);  // control: AoE state
  if (keep(14)) b.AddElement<uint32_t>(14, 0);       // control: device state
  if (keep(16)) b.AddOffset(16, flatbuffers::Offset<void>(bytes));
  // The read length exists only in data requests.
  if (!control && keep(18)) b.AddElement<uint32_t>(18, readLength);
  const auto request = b.EndTable(start);
  if (control) return outerWith<fbs::AoeControlBuilder>(b, request);
  return outerWith<fbs::AoeDataBuilder>(b, request);
}

// No slave of the stand-in speaks AoE: exchanges end in the stack's failure,
// answered as a diagnosis, after the request checks and bounds.
TEST_F(CemSlaveNodes, AoeRequestChecksBoundsAndStackFailures) {
  // The expected codes separate the stages. A missing field is DL_TYPE_MISMATCH, a length out of
  // bounds DL_SIZE_MISMATCH, a read-write buffer above the host's limit DL_RESOURCE_UNAVAILABLE,
  // and DL_SUBMODULE_FAILURE shows that the request reached the stack. The same read length of
  // 1048577 bytes is refused by aoe/data but passed on by aoe/data/readwrite, and a missing read
  // length has a default only in a plain read.
  struct Case {
    const char* what;
    const char* node;
    bool write;
    Variant value;
    DlResult expected;
  } cases[] = {
      {"control", "aoe/control", true, aoeValue(true, {}), DL_SUBMODULE_FAILURE},
      {"control without device state", "aoe/control", true, aoeValue(true, {14}), DL_TYPE_MISMATCH},
      {"control without data", "aoe/control", true, aoeValue(true, {16}), DL_TYPE_MISMATCH},
      {"data read", "aoe/data", false, aoeValue(false, {}), DL_SUBMODULE_FAILURE},
      {"data read without net id", "aoe/data", false, aoeValue(false, {8}), DL_TYPE_MISMATCH},
      {"data read without index offset", "aoe/data", false, aoeValue(false, {14}), DL_TYPE_MISMATCH},
      {"data read length 0", "aoe/data", false, aoeValue(false, {}, 0), DL_SIZE_MISMATCH},
      {"data read 1 MiB + 1", "aoe/data", false, aoeValue(false, {}, 1048577), DL_SIZE_MISMATCH},
      {"data read of the default length", "aoe/data", false, aoeValue(false, {18}), DL_SUBMODULE_FAILURE},
      {"data write", "aoe/data", true, aoeValue(false, {}), DL_SUBMODULE_FAILURE},
      {"data write without data", "aoe/data", true, aoeValue(false, {16}), DL_TYPE_MISMATCH},
      {"read-write", "aoe/data/readwrite", true, aoeValue(false, {}), DL_SUBMODULE_FAILURE},
      {"read-write without read length", "aoe/data/readwrite", true, aoeValue(false, {18}), DL_TYPE_MISMATCH},
      {"read-write both lengths 0", "aoe/data/readwrite", true, aoeValue(false, {}, 0, {}), DL_SIZE_MISMATCH},
      {"read-write read length 0x40000000", "aoe/data/readwrite", true, aoeValue(false, {}, 0x40000000u),
       DL_RESOURCE_UNAVAILABLE},
      {"read-write 1 MiB + 1 to read", "aoe/data/readwrite", true, aoeValue(false, {}, 1048577),
       DL_SUBMODULE_FAILURE},
      {"read-write 1 MiB + 1 to write", "aoe/data/readwrite", true,
       aoeValue(false, {}, 4, std::vector<uint8_t>(1048577, 7)), DL_SUBMODULE_FAILURE},
  };
  for (auto& c : cases) {
    EXPECT_EQ(c.write ? write(c.node, c.value) : read(c.node, c.value), c.expected) << c.what;
    // Only a failure of the stack brings a diagnosis back; a refused request leaves the value
    // empty.
    if (c.expected == DlResult(DL_SUBMODULE_FAILURE)) {
      const auto* d = tableOf<fbs::DiagnosisResponse>(c.value);
      ASSERT_NE(d, nullptr) << c.what;
      EXPECT_EQ(d->mainDiagnosisCode(), 0x0C0F0000u) << c.what;
    } else {
      EXPECT_EQ(c.value.getType(), VariantType::UNKNOWN) << c.what;
    }
  }
  // The read-write bound is a setting: lowered, a buffer above it is refused
  // as a full resource; bytes to write that the request brings are not.
  cemLimits().aoeReadWriteMaxBytes.store(8);
  // 16 bytes to read against a limit of 8, with only 4 bytes to write: the read length decides.
  Variant tooLarge = aoeValue(false, {}, 16);
  EXPECT_EQ(write("aoe/data/readwrite", tooLarge), DlResult(DL_RESOURCE_UNAVAILABLE));
  // The other way round: 4 bytes to read are within the limit, and the 16 bytes to write came with
  // the request, so they do not count against it.
  Variant broughtAlong = aoeValue(false, {}, 4, std::vector<uint8_t>(16, 7));
  EXPECT_EQ(write("aoe/data/readwrite", broughtAlong), DlResult(DL_SUBMODULE_FAILURE));
  // The setting is reached through a function, not through the fixture, so it is put back to the
  // default of a fresh CemLimits; otherwise the value 8 would stay in force for tests that run
  // later. Only EXPECTs stand in between, so a failed check does not skip this line.
  cemLimits().aoeReadWriteMaxBytes.store(CemLimits{}.aoeReadWriteMaxBytes.load());
  // Only the operations of each class are served.
  Variant readControl = aoeValue(true, {});
  // Control and read-write requests carry their input in the value and are served as writes only,
  // even though they return data or codes.
  EXPECT_EQ(read("aoe/control", readControl), DlResult(DL_UNSUPPORTED));
  Variant readReadWrite = aoeValue(false, {});
  EXPECT_EQ(read("aoe/data/readwrite", readReadWrite), DlResult(DL_UNSUPPORTED));
  // The NetId of a slave, and of the master that has none configured.
  for (const Slave& s : {Slave{2, 1001}, Slave{2, 0}}) {
    Variant v = addressedAs<fbs::AoeConfigInfoBuilder>(s);
    EXPECT_EQ(read("aoe/config_info", v), DlResult(DL_SUBMODULE_FAILURE)) << *s.address;
    ASSERT_NE(tableOf<fbs::DiagnosisResponse>(v), nullptr);
  }
  Variant noAddress = addressedAs<fbs::AoeConfigInfoBuilder>(Slave{2, std::nullopt});
  EXPECT_EQ(read("aoe/config_info", noAddress), DlResult(DL_TYPE_MISMATCH));
}

// An AoE request to drive 1004 at its NetId.
Variant aoeRequest(bool control, uint32_t group, uint32_t offset, std::vector<uint8_t> data, uint32_t readLength,
                   uint16_t port = 851) {
  flatbuffers::FlatBufferBuilder b;
  b.ForceDefaults(true);
  // Bytes three and four are the station address of the drive: 1004 is 0x03EC.
  // AoeAgainstAnAdsDevice expects the same NetId from aoe/config_info.
  const std::vector<uint8_t> netId = {5, 0, 0x03, 0xEC, 1, 1};
  const auto id = b.CreateVector(netId).o;
  // An empty list is stored as a vector of length 0, so plain reads pass an empty list and the
  // field is still present.
  const auto bytes = b.CreateVector(data).o;
  const auto start = b.StartTable();
  b.AddElement<uint8_t>(4, 2);
  b.AddElement<uint16_t>(6, 1004);
  b.AddOffset(8, flatbuffers::Offset<void>(id));
  // The default port is one the simulated device answers on; port 0 is used to provoke an
  // addressing error.
  b.AddElement<uint16_t>(10, port);
  b.AddElement<uint32_t>(12, group);   // control: AoE state
  b.AddElement<uint32_t>(14, offset);  // control: device state
  b.AddOffset(16, flatbuffers::Offset<void>(bytes));
  if (!control) b.AddElement<uint32_t>(18, readLength);
  const auto request = b.EndTable(start);
  if (control) return outerWith<fbs::AoeControlBuilder>(b, request);
  return outerWith<fbs::AoeDataBuilder>(b, request);
}

// The steps build on each other through the memory of the simulated device, so their order
// matters: later reads expect the bytes that earlier writes left behind.
TEST_F(CemSlaveNodes, AoeAgainstAnAdsDevice) {
  startStepping();
  Variant config = addressedAs<fbs::AoeConfigInfoBuilder>(Slave{2, 1004});
  ASSERT_EQ(read("aoe/config_info", config), DlResult(DL_OK));
  const auto* c = tableOf<fbs::AoeConfigInfo>(config);
  ASSERT_TRUE(c != nullptr && c->response() != nullptr && c->response()->netId() != nullptr);
  EXPECT_EQ(std::vector<uint8_t>(c->response()->netId()->begin(), c->response()->netId()->end()),
            (std::vector<uint8_t>{5, 0, 0x03, 0xEC, 1, 1}));

  // Returns the bytes and hands out the two codes separately. A malformed answer gives bytes that
  // no case expects and leaves the codes as they were.
  auto dataOf = [](const Variant& v, uint32_t* error, uint32_t* result) {
    const auto* t = tableOf<fbs::AoeData>(v);
    EXPECT_TRUE(t != nullptr && t->response() != nullptr);
    if (t == nullptr || t->response() == nullptr) return std::vector<uint8_t>{0xDE, 0xAD};
    *error = t->response()->errorCode();
    *result = t->response()->cmdResult();
    return t->response()->data() == nullptr ? std::vector<uint8_t>{}
                                            : std::vector<uint8_t>(t->response()->data()->begin(),
                                                                   t->response()->data()->end());
  };
  // Start at 1, so a sum of 0 after the first write shows that both codes were really taken from
  // the answer.
  uint32_t error = 1, result = 1;
  // Puts 7, 8, 9, 10 at offsets 16 to 19. The answer to a write carries codes but no bytes.
  Variant w = aoeRequest(false, 0x4020, 16, {7, 8, 9, 10}, 0);
  ASSERT_EQ(write("aoe/data", w), DlResult(DL_OK));
  EXPECT_TRUE(dataOf(w, &error, &result).empty());
  EXPECT_EQ(error + result, 0u);
  // Two bytes from offset 17 are the second and third of those written, 8 and 9.
  Variant r = aoeRequest(false, 0x4020, 17, {}, 2);
  ASSERT_EQ(read("aoe/data", r), DlResult(DL_OK));
  EXPECT_EQ(dataOf(r, &error, &result), (std::vector<uint8_t>{8, 9}));
  // Writes 1 at offset 15 and reads three bytes from the same place. The answer 1, 7, 8 shows that
  // the write takes effect before the read and that the read runs on into the earlier bytes.
  Variant rw = aoeRequest(false, 0x4020, 15, {1}, 3);
  ASSERT_EQ(write("aoe/data/readwrite", rw), DlResult(DL_OK));
  EXPECT_EQ(dataOf(rw, &error, &result), (std::vector<uint8_t>{1, 7, 8}));
  Variant control = aoeRequest(true, 6, 0, {}, 0);
  ASSERT_EQ(write("aoe/control", control), DlResult(DL_OK));
  const auto* ctl = tableOf<fbs::AoeControl>(control);
  ASSERT_TRUE(ctl != nullptr && ctl->response() != nullptr);
  EXPECT_EQ(ctl->response()->errorCode() + ctl->response()->cmdResult(), 0u);

  // The device's codes come inside a DL_OK answer, without bytes.
  Variant unknown = aoeRequest(false, 0x1234, 0, {}, 4);
  ASSERT_EQ(read("aoe/data", unknown), DlResult(DL_OK));
  EXPECT_TRUE(dataOf(unknown, &error, &result).empty());
  EXPECT_EQ(error, 0u);
  EXPECT_EQ(result, 0x0702u);
  // Port 0 fails one level earlier, when the target is looked up, and is therefore reported in
  // errorCode.
  Variant noPort = aoeRequest(false, 0x4020, 0, {}, 4, 0);
  ASSERT_EQ(read("aoe/data", noPort), DlResult(DL_OK));
  EXPECT_TRUE(dataOf(noPort, &error, &result).empty());
  EXPECT_EQ(error, 0x0006u);

  // Read-write: one buffer of the larger length; all bytes to write are
  // sent, the answer holds the bytes read.
  struct ReadWriteCase {
    const char* what;
    std::vector<uint8_t> toWrite;
    uint32_t readLength;
    std::vector<uint8_t> answer;
  } readWrites[] = {
      {"10 bytes written, 4 read", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 4, {1, 2, 3, 4}},
      {"nothing written, 4 read", {}, 4, {1, 2, 3, 4}},
  };
  for (const auto& c : readWrites) {
    Variant v = aoeRequest(false, 0x4020, 100, c.toWrite, c.readLength);
    ASSERT_EQ(write("aoe/data/readwrite", v), DlResult(DL_OK)) << c.what;
    EXPECT_EQ(dataOf(v, &error, &result), c.answer) << c.what;
    EXPECT_EQ(error + result, 0u) << c.what;
  }
  // The first case asked for only 4 bytes back, so its answer could not show whether the other six
  // were sent. Reading all ten does, and it also shows that the empty write changed nothing.
  Variant written = aoeRequest(false, 0x4020, 100, {}, 10);
  ASSERT_EQ(read("aoe/data", written), DlResult(DL_OK));
  EXPECT_EQ(dataOf(written, &error, &result), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}))
      << "all ten bytes reached the device";
}

Variant variablesValue(const Slave& s, const char* direction) {
  // Here the slave is a table of its own inside the request, next to the direction, so it is ended
  // before the string is created and before the request is built.
  flatbuffers::FlatBufferBuilder b;
  b.ForceDefaults(true);
  const auto start = b.StartTable();
  addSlave(b, s);
  const flatbuffers::Offset<fbs::AddressedRequest> slave(b.EndTable(start));
  // A null direction becomes a null offset, which leaves the field out of the request.
  const auto text = direction != nullptr ? b.CreateString(direction) : flatbuffers::Offset<flatbuffers::String>();
  const auto request = fbs::CreateSlaveVariablesConfigInfoRequest(b, slave, text);
  b.Finish(fbs::CreateSlaveVariablesConfigInfo(b, request));
  return finished(b);
}

// The variables of a drive follow its process data in order, with their
// CoE mapping; a write answers as a read.
TEST_F(CemSlaveNodes, SlaveVariablesOfADrive) {
  const auto& d = m_desc.slaves[1];
  for (const auto& [direction, pdos] : {std::pair<const char*, const std::vector<ecat_segment::PdoEntry>*>{
                                            "input", &d.inputs},
                                        {"output", &d.outputs}}) {
    // Each direction is asked for once by read and once by write, with the same expectations for
    // both.
    for (bool asWrite : {false, true}) {
      Variant v = variablesValue(Slave{2, d.station}, direction);
      ASSERT_EQ(asWrite ? write("slave_variables/config_info", v) : read("slave_variables/config_info", v),
                DlResult(DL_OK))
          << direction;
      const auto* t = tableOf<fbs::SlaveVariablesConfigInfo>(v);
      ASSERT_NE(t, nullptr);
      ASSERT_NE(t->response()->entries(), nullptr);
      const auto* entries = t->response()->entries();
      ASSERT_EQ(entries->size(), pdos->size()) << direction;
      // The end of the entry before, in bits. Each entry has to start at or after it: after 16
      // bits at offset 0 the next may begin at 16 or later. Gaps are allowed, overlaps and a
      // changed order are not.
      uint32_t previousEnd = 0;
      for (size_t i = 0; i < pdos->size(); ++i) {
        const auto* e = entries->Get(static_cast<flatbuffers::uoffset_t>(i));
        const auto& pdo = (*pdos)[i];
        EXPECT_EQ(e->variable()->bitsize(), pdo.bits) << pdo.name;
        EXPECT_GE(e->variable()->bitoffset(), previousEnd) << pdo.name;
        // The CoE type of the entry, not a raw value.
        const char* type = pdo.dataType == 6 ? "types/plc/uint" : pdo.dataType == 4 ? "types/plc/dint"
                           : pdo.dataType == 2 ? "types/plc/sint" : "types/datalayer/raw";
        ASSERT_NE(e->variable()->type(), nullptr) << pdo.name;
        EXPECT_EQ(e->variable()->type()->str(), type) << pdo.name;
        previousEnd = e->variable()->bitoffset() + e->variable()->bitsize();
        ASSERT_NE(e->protocolInfo(), nullptr);
        // A drive mapped over CoE has no SoE part, and exactly one of the two is filled in.
        EXPECT_EQ(e->protocolInfo()->soe(), nullptr);
        ASSERT_NE(e->protocolInfo()->coe(), nullptr);
        // Subindex 0 is a valid one, so it has to be stored and not left out as a default.
        EXPECT_TRUE(hasField(e->protocolInfo()->coe(), fbs::CoeVariableInfo::VT_SUBINDEX));
        EXPECT_EQ(e->protocolInfo()->coe()->index(), pdo.index) << pdo.name;
        EXPECT_EQ(e->protocolInfo()->coe()->subIndex(), pdo.subIndex) << pdo.name;
      }
    }
  }
  // Directions compare byte for byte; address types outside 1 and 2 are refused.
  struct Case {
    Slave slave;
    const char* direction;
  } invalid[] = {{Slave{2, d.station}, "Input"}, {Slave{2, d.station}, "in"}, {Slave{2, d.station}, ""},
                 {Slave{0, d.station}, "input"}, {Slave{3, d.station}, "output"}};
  // This node judges the values itself and answers DL_INVALID_VALUE with a diagnosis. The nodes in
  // MalformedRequestsAreRefusedByEveryNode hand address type 3 to the stack instead.
  for (const auto& c : invalid) {
    Variant v = variablesValue(c.slave, c.direction);
    EXPECT_EQ(read("slave_variables/config_info", v), DlResult(DL_INVALID_VALUE)) << c.direction;
    expectDiagnosis(v, 0xF0EC0007u);
  }
  // An unknown station also gives DL_INVALID_VALUE here, where other nodes answer
  // DL_SUBMODULE_FAILURE; only the presence of a diagnosis is checked.
  Variant nobody = variablesValue(Slave{2, 4242}, "input");
  EXPECT_EQ(read("slave_variables/config_info", nobody), DlResult(DL_INVALID_VALUE));
  ASSERT_NE(tableOf<fbs::DiagnosisResponse>(nobody), nullptr);
  // Taken by value, because the elements of the list are const and read() replaces the Variant it
  // is given.
  for (Variant v : {variablesValue(Slave{2, d.station}, nullptr), variablesValue(Slave{2, std::nullopt}, "input")}) {
    EXPECT_EQ(read("slave_variables/config_info", v), DlResult(DL_TYPE_MISMATCH));
    EXPECT_EQ(v.getType(), VariantType::UNKNOWN);
  }
}

TEST_F(CemSlaveNodes, StateAndStatusOfADrive) {
  const uint16_t station = m_desc.slaves[1].station;
  // State 8 would be OP. The requested state is still PREOP in the answer, so the read did not
  // pass it on.
  Variant s = stateValue(Slave{2, station}, uint16_t(8));  // a state in a read is not looked at
  ASSERT_EQ(read("slave_state", s), DlResult(DL_OK));
  const auto* state = tableOf<fbs::SlaveState>(s);
  ASSERT_NE(state, nullptr);
  expectAllFields(state->response(), fbs::SlaveStateResponse::VT_REQUESTEDSTATE, "state");
  EXPECT_EQ(state->response()->currentState(), fbs::EthercatState_preop);
  EXPECT_EQ(state->response()->requestedState(), fbs::EthercatState_preop);

  // Position 0xFFFF is the second slave, the same drive as station above.
  Variant st = addressed(Slave{1, 0xFFFF}, true);
  ASSERT_EQ(read("slave_status", st), DlResult(DL_OK));
  const auto* status = tableOf<fbs::SlaveStatus>(st);
  ASSERT_NE(status, nullptr);
  // Starts with all bits set, so the comparison cannot succeed on a value that the stack left
  // untouched.
  ECM_UINT32 word = 0xFFFFFFFF;
  ASSERT_EQ(u32ECM_GetSlaveStatus(0, eECM_AddressType(1), station, &word), ECM_S_OK);
  EXPECT_EQ(status->response()->status(), word);
  Variant w = addressed(Slave{1, 0}, true);
  EXPECT_EQ(write("slave_status", w), DlResult(DL_UNSUPPORTED));

  // A write without a state is refused before the stack sees it.
  Variant noState = stateValue(Slave{2, station}, std::nullopt);
  EXPECT_EQ(write("slave_state", noState), DlResult(DL_TYPE_MISMATCH));

  // The drive alone to SAFEOP and back; the cycles carry the change.
  startStepping();
  // A malformed answer counts as the unknown state, so the loop below goes on polling and in the
  // end reports the target as not reached.
  auto current = [&] {
    Variant v = stateValue(Slave{2, station}, std::nullopt);
    EXPECT_EQ(read("slave_state", v), DlResult(DL_OK));
    const auto* t = tableOf<fbs::SlaveState>(v);
    return t != nullptr && t->response() != nullptr ? t->response()->currentState() : fbs::EthercatState_unknown;
  };
  // 4 is SAFEOP and 2 is PREOP. The write is answered before the drive has changed, so the state
  // is polled, up to 400 times with 5 ms in between, and the way back starts only after this wait.
  for (uint16_t target : {uint16_t(4), uint16_t(2)}) {
    Variant w = stateValue(Slave{2, station}, target);
    ASSERT_EQ(write("slave_state", w), DlResult(DL_OK)) << target;
    bool reached = false;
    for (int i = 0; i < 400 && !reached; ++i) {
      reached = current() == static_cast<fbs::EthercatState>(target);
      if (!reached) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(reached) << target;
  }
  // The first drive was not addressed and still reports PREOP: the request moved one slave, not
  // the whole segment.
  Variant other = stateValue(Slave{2, m_desc.slaves[0].station}, std::nullopt);
  ASSERT_EQ(read("slave_state", other), DlResult(DL_OK));
  EXPECT_EQ(tableOf<fbs::SlaveState>(other)->response()->currentState(), fbs::EthercatState_preop);
}

TEST_F(CemSlaveNodes, RegistersAreReadAndWrittenOverTheBus) {
  startStepping();
  const uint16_t station = m_desc.slaves[0].station;
  // 0x0130 is the AL status register of an EtherCAT slave, two bytes wide. The low four bits of
  // the first byte hold the state, hence the mask below.
  Variant al = registerValue(Slave{2, station}, uint16_t(0x0130), uint32_t(2));
  ASSERT_EQ(read("slave_register", al), DlResult(DL_OK));
  const auto* t = tableOf<fbs::SlaveRegister>(al);
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->response()->data(), nullptr);
  ASSERT_EQ(t->response()->data()->size(), 2u);
  EXPECT_EQ(t->response()->data()->Get(0) & 0x0F, uint8_t(eECM_State_PREOP));

  // Without a size one byte is read, at any offset.
  Variant one = registerValue(Slave{1, 0}, uint16_t(0x0131), std::nullopt);
  ASSERT_EQ(read("slave_register", one), DlResult(DL_OK));
  ASSERT_NE(tableOf<fbs::SlaveRegister>(one), nullptr);
  EXPECT_EQ(tableOf<fbs::SlaveRegister>(one)->response()->data()->size(), 1u);

  // A user register written and read back.
  const std::vector<uint8_t> bytes = {0x12, 0x34, 0x56};
  // No size is given: the length of the data decides, here three bytes. A successful write leaves
  // the value empty.
  Variant w = registerValue(Slave{2, station}, uint16_t(0x0F80), std::nullopt, &bytes);
  ASSERT_EQ(write("slave_register", w), DlResult(DL_OK));
  EXPECT_EQ(w.getType(), VariantType::UNKNOWN);
  Variant back = registerValue(Slave{2, station}, uint16_t(0x0F80), uint32_t(3));
  ASSERT_EQ(read("slave_register", back), DlResult(DL_OK));
  const auto* b = tableOf<fbs::SlaveRegister>(back);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(b->response()->data()->begin(), b->response()->data()->end()), bytes);
}

TEST_F(CemSlaveNodes, EepromWordsAreReadAndWritten) {
  startStepping();  // the EEPROM is read and written over the bus
  const auto& d = m_desc.slaves[1];
  // A malformed answer becomes a single word, which matches neither the expected contents nor the
  // expected sizes.
  auto words = [this](Variant& v) {
    const auto* t = tableOf<fbs::SlaveEeprom>(v);
    if (t == nullptr || t->request() != nullptr || t->response() == nullptr || t->response()->data() == nullptr)
      return std::vector<uint16_t>{0xDEAD};
    return std::vector<uint16_t>(t->response()->data()->begin(), t->response()->data()->end());
  };
  // 64 words at 0 without a count; the identity lies in words 8 to 15.
  Variant all = eepromValue(Slave{2, d.station}, uint16_t(0), std::nullopt);
  ASSERT_EQ(read("slave_eeprom", all), DlResult(DL_OK));
  const auto first = words(all);
  ASSERT_EQ(first.size(), 64u);
  // The identity is stored low word first: words 0x5678 and 0x1234 make 0x12345678. The shift
  // binds tighter than the or, so only the second word moves up.
  EXPECT_EQ(first[8] | uint32_t(first[9]) << 16, d.vendorId);
  EXPECT_EQ(first[10] | uint32_t(first[11]) << 16, d.productCode);

  // The same drive by position, and the two words of the product code alone, compared with the
  // full read above.
  Variant range = eepromValue(Slave{1, 0xFFFF}, uint16_t(10), uint32_t(2));
  ASSERT_EQ(read("slave_eeprom", range), DlResult(DL_OK));
  EXPECT_EQ(words(range), (std::vector<uint16_t>{first[10], first[11]}));

  const std::vector<uint16_t> written = {0x1234, 0xABCD, 0x0F0F};
  Variant w = eepromValue(Slave{2, d.station}, uint16_t(0x100), std::nullopt, &written);
  ASSERT_EQ(write("slave_eeprom", w), DlResult(DL_OK));
  EXPECT_EQ(w.getType(), VariantType::UNKNOWN);
  Variant back = eepromValue(Slave{2, d.station}, uint16_t(0x100), uint32_t(3));
  ASSERT_EQ(read("slave_eeprom", back), DlResult(DL_OK));
  EXPECT_EQ(words(back), written);
  // Another slave's EEPROM is untouched.
  Variant other = eepromValue(Slave{2, m_desc.slaves[0].station}, uint16_t(0x100), uint32_t(3));
  ASSERT_EQ(read("slave_eeprom", other), DlResult(DL_OK));
  EXPECT_EQ(words(other), (std::vector<uint16_t>{0, 0, 0}));
  // The stack reports fewer words at the end of the EEPROM: exactly those are answered.
  Variant tail = eepromValue(Slave{2, d.station}, uint16_t(1022), uint32_t(8));
  ASSERT_EQ(read("slave_eeprom", tail), DlResult(DL_OK));
  EXPECT_EQ(words(tail).size(), 2u);
  // An empty write reaches the stack with a count of 0.
  const std::vector<uint16_t> none;
  // The data field is present with length 0 and the write succeeds. Without the field the write is
  // refused, as ReadAmountsOutsideTheirBoundsAreRefused checks.
  Variant empty = eepromValue(Slave{2, d.station}, uint16_t(0x100), std::nullopt, &none);
  EXPECT_EQ(write("slave_eeprom", empty), DlResult(DL_OK));
}

// Amounts are checked before anything is allocated or sent.
TEST_F(CemSlaveNodes, ReadAmountsOutsideTheirBoundsAreRefused) {
  // No stepping thread is started: the requests are refused before they would need the bus.
  const Slave s{2, m_desc.slaves[0].station};
  // A read larger than the host lets one request allocate is a full resource.
  const uint32_t kReadBound = CemLimits{}.slaveReadMaxBytes.load();
  // Zero is a wrong size, too much is a lack of resources and a missing offset is a malformed
  // request. An EEPROM read without a count is refused at offset 8, although it is answered with
  // 64 words at offset 0.
  struct Case {
    const char* what;
    const char* node;
    Variant value;
    DlResult expected;
  } cases[] = {
      {"eeprom count 0", "slave_eeprom", eepromValue(s, uint16_t(0), uint32_t(0)), DL_SIZE_MISMATCH},
      {"eeprom offset 8 without count", "slave_eeprom", eepromValue(s, uint16_t(8), std::nullopt), DL_SIZE_MISMATCH},
      {"eeprom 0x40000000 words", "slave_eeprom", eepromValue(s, uint16_t(0), 0x40000000u), DL_RESOURCE_UNAVAILABLE},
      {"eeprom 1 MiB + 1 word", "slave_eeprom", eepromValue(s, uint16_t(0), kReadBound / 2 + 1),
       DL_RESOURCE_UNAVAILABLE},
      {"eeprom without offset", "slave_eeprom", eepromValue(s, std::nullopt, uint32_t(4)), DL_TYPE_MISMATCH},
      {"register size 0", "slave_register", registerValue(s, uint16_t(0x130), uint32_t(0)), DL_SIZE_MISMATCH},
      {"register 1 MiB + 1", "slave_register", registerValue(s, uint16_t(0), kReadBound + 1),
       DL_RESOURCE_UNAVAILABLE},
      {"register 0xFFFFFFFF", "slave_register", registerValue(s, uint16_t(0), 0xFFFFFFFFu), DL_RESOURCE_UNAVAILABLE},
      {"register without offset", "slave_register", registerValue(s, std::nullopt, uint32_t(2)), DL_TYPE_MISMATCH},
  };
  for (auto& c : cases) {
    EXPECT_EQ(read(c.node, c.value), c.expected) << c.what;
    EXPECT_EQ(c.value.getType(), VariantType::UNKNOWN) << c.what;
  }
  // For a write the data field is mandatory; neither node falls back to writing nothing.
  struct WriteCase {
    const char* what;
    const char* node;
    Variant value;
  } writes[] = {
      {"eeprom without data", "slave_eeprom", eepromValue(s, uint16_t(0), std::nullopt)},
      {"register without data", "slave_register", registerValue(s, uint16_t(0xF80), std::nullopt)},
  };
  for (auto& w : writes) EXPECT_EQ(write(w.node, w.value), DlResult(DL_TYPE_MISMATCH)) << w.what;
}

// The read bound is a setting: at it the read reaches the slave, one word or
// byte beyond it is refused before anything is allocated or sent.
TEST_F(CemSlaveNodes, ReadBoundIsTheSettingInBytes) {
  startStepping();
  const Slave s{2, m_desc.slaves[0].station};
  // One limit for both nodes, in bytes: 4 words are exactly 8 bytes and pass, 5 words are 10 and
  // do not, while registers pass with 8 and fail with 9.
  cemLimits().slaveReadMaxBytes.store(8);
  struct Case {
    const char* node;
    Variant value;
    DlResult expected;
  } cases[] = {
      {"slave_eeprom", eepromValue(s, uint16_t(0), uint32_t(4)), DL_OK},
      {"slave_eeprom", eepromValue(s, uint16_t(0), uint32_t(5)), DL_RESOURCE_UNAVAILABLE},
      {"slave_register", registerValue(s, uint16_t(0x130), uint32_t(8)), DL_OK},
      {"slave_register", registerValue(s, uint16_t(0x130), uint32_t(9)), DL_RESOURCE_UNAVAILABLE},
  };
  for (auto& c : cases) EXPECT_EQ(read(c.node, c.value), c.expected) << c.node;
  // Back to the default, as the setting outlives the test. The checks above are EXPECTs, so this
  // line is reached even when one of them fails.
  cemLimits().slaveReadMaxBytes.store(CemLimits{}.slaveReadMaxBytes.load());
}

// The common request checks, one table over the nodes: each answers its code
// and no value, and nothing reaches the stack.
TEST_F(CemSlaveNodes, MalformedRequestsAreRefusedByEveryNode) {
  // value builds a request that is complete except for the slave it is given, so a refusal can
  // only come from the slave part. The offsets, amounts and data filled in are ones the node
  // accepts.
  struct Node {
    const char* address;
    bool write;
    std::function<Variant(const Slave&)> value;
  };
  // Captured by reference in the table below, so both vectors have to live as long as the nodes
  // array.
  const std::vector<uint16_t> words = {1};
  const std::vector<uint8_t> bytes = {1};
  const Node nodes[] = {
      {"slave_config_info", false, [](const Slave& s) { return addressed(s); }},
      {"slave_online_info", false,
       [](const Slave& s) {
         // Works without forced defaults, because addSlave stores address 0 in any case.
         flatbuffers::FlatBufferBuilder b;
         const auto start = b.StartTable();
         addSlave(b, s);
         return outerWith<fbs::SlaveOnlineInfoBuilder>(b, b.EndTable(start));
       }},
      {"slave_status", false, [](const Slave& s) { return addressed(s, true); }},
      {"slave_state", false, [](const Slave& s) { return stateValue(s, std::nullopt); }},
      {"slave_state", true, [](const Slave& s) { return stateValue(s, uint16_t(2)); }},
      {"slave_eeprom", false, [](const Slave& s) { return eepromValue(s, uint16_t(0), uint32_t(2)); }},
      {"slave_eeprom", true, [&](const Slave& s) { return eepromValue(s, uint16_t(0), std::nullopt, &words); }},
      {"slave_register", false, [](const Slave& s) { return registerValue(s, uint16_t(0x130), uint32_t(2)); }},
      {"slave_register", true, [&](const Slave& s) { return registerValue(s, uint16_t(0xF80), std::nullopt, &bytes); }},
  };
  for (const auto& node : nodes) {
    const std::string what = std::string(node.address) + (node.write ? " write" : " read");
    auto ask = [&](Variant& v) { return node.write ? write(node.address, v) : read(node.address, v); };
    std::vector<std::pair<const char*, Variant>> refused;
    // Refused by these nodes, whereas slave_address_mapping takes an empty value as a request for
    // the whole list.
    refused.emplace_back("no value", Variant());
    Variant scalar;
    scalar.setValue(uint16_t(1));
    refused.emplace_back("scalar", scalar);
    Variant shortBuffer;
    // The root offset says 12 but the buffer ends after 11 bytes, so the table would start beyond
    // it.
    const uint8_t eleven[11] = {12, 0, 0, 0};
    shortBuffer.setFlatbuffers(eleven, sizeof eleven);
    refused.emplace_back("11 bytes", shortBuffer);
    Variant pastEnd;
    // Long enough for a small table, but the root offset of 0xF0 points to byte 240 of 16.
    const uint8_t past[16] = {0xF0, 0, 0, 0};
    pastEnd.setFlatbuffers(past, sizeof past);
    refused.emplace_back("root past the end", pastEnd);
    {
      flatbuffers::FlatBufferBuilder b;
      // One outer type is enough for all nodes, since an empty table looks the same whatever its
      // type.
      refused.emplace_back("request absent", outerWith<fbs::SlaveConfigInfoBuilder>(b, 0));
    }
    refused.emplace_back("address type absent", node.value(Slave{std::nullopt, 0}));
    refused.emplace_back("address absent", node.value(Slave{1, std::nullopt}));
    // The answer overwrites the entry, so each malformed value is used once and the list is built
    // anew for every node.
    for (auto& [name, v] : refused) {
      EXPECT_EQ(ask(v), DlResult(DL_TYPE_MISMATCH)) << what << ": " << name;
      EXPECT_EQ(v.getType(), VariantType::UNKNOWN) << what << ": " << name;
    }
    // Address types beyond 1 and 2 reach the stack, which names its failure.
    Variant three = node.value(Slave{3, 0});
    EXPECT_EQ(ask(three), DlResult(DL_SUBMODULE_FAILURE)) << what;
    expectDiagnosis(three, ECM_E_INVALID_PARAMETER);
    // No slave at this station.
    Variant nobody = node.value(Slave{2, 4242});
    EXPECT_EQ(ask(nobody), DlResult(DL_SUBMODULE_FAILURE)) << what;
    expectDiagnosis(nobody, ECM_E_UNKNOWN_SLAVE);
  }
}

// The diagnosis value is one fixed 24-byte table: root, vtable, table, the
// detailed code before the main code, both stored also when zero.
TEST(CemDiagnosisValue, IsTheFixedTwentyFourByteTable) {
  struct Case {
    uint32_t result;
    uint32_t main;
    uint32_t detailed;
  };
  // The first two rows give no diagnosis at all and 0x10000000 is the first that does, with a
  // fixed detailed code. In the others the low 16 bits are kept and the part above selects the
  // group: 0xF0ED000C becomes 0x0C85000C and 0xF0EE0102 becomes 0x0C870102.
  for (const Case& c : {Case{0x00EC0000u, 0, 0}, Case{0x0FFFFFFFu, 0, 0}, Case{0x10000000u, 0x0C0F0000u, 0x0C880001u},
                        Case{0xF0ED000Cu, 0x0C0F0000u, 0x0C85000Cu}, Case{0xF0EC0007u, 0x0C0F0000u, 0x0C880007u},
                        Case{0xF0EE0102u, 0x0C0F0000u, 0x0C870102u}, Case{0xF0EF0003u, 0x0C0F0000u, 0x0C860003u}}) {
    Variant v;
    // An old value of another type, to show that the call replaces it.
    v.setValue(int32_t(5));
    createDiagnosisResponse(&v, c.result);
    ASSERT_EQ(v.getType(), VariantType::FLATBUFFERS);
    ASSERT_EQ(v.getSize(), 24u) << std::hex << c.result;
    // The root offset 12 leads to the table, whose first word 8 leads back to the vtable at byte
    // 4. The vtable gives its own size 8, the table size 12 and the two fields at 8 and 4 within
    // the table, so the main code lies at byte 12 + 8 = 20 and the detailed code at 12 + 4 = 16.
    uint8_t expected[24] = {12, 0, 0, 0, 8, 0, 12, 0, 8, 0, 4, 0, 8, 0, 0, 0};
    // Copies in the byte order of the host, which matches the little-endian order of FlatBuffers
    // on a little-endian machine.
    std::memcpy(expected + 16, &c.detailed, 4);
    std::memcpy(expected + 20, &c.main, 4);
    EXPECT_EQ(std::memcmp(v.getData(), expected, 24), 0) << std::hex << c.result;
  }
}

}  // namespace
}  // namespace cem_test
