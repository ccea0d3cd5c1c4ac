// The CoE SDO and SoE parameter nodes through a data-layer client: requests
// become mailbox jobs of the instance, answered from its job thread while the
// scheduler stand-in (step mode) keeps the instance's cycle running.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cem_results.h"
#include "cem_test_access.h"
#include "cem_test_support.h"
#include "comm/datalayer/iclient.h"
#include "entry_description_generated.h"
#include "foe_generated.h"
#include "program_task_generated.h"
#include "ethercat_master/ethercat_master.h"
#include "features/async_job_mgmt/async_job_mgmt.h"
#include "features/background_worker/background_worker_inst.h"
#include "foe_nodes.h"
#include "generic_node.h"
#include "mailbox_nodes.h"
#include "metadata_generated.h"
#include "node_builder_instance.h"
#include "node_builder_root.h"
#include "object_description_generated.h"
#include "object_dictionary_list_generated.h"
#include "profile_channel_info_generated.h"
#include "parameter_generated.h"
#include "platform/sched/scheduler.h"
#include "sdo_generated.h"
#include "voe_data_generated.h"
#include "ethercat_master/cem_timings.h"
#include "slave_state_generated.h"
#include "testing/build_path.h"

namespace cem_test {
namespace {

namespace cs = common::scheduler;
using comm::datalayer::DlResult;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;
using namespace comm::ethercat::master;

// Station address of the last slave that mixedSegment builds (i = 3, so 1001 + 3). It is the
// default target of Soe, so reordering or adding slaves in that segment means changing this number
// too.
constexpr uint16_t kSercosStation = 1004;

// Gives a typed view of a client answer, or nullptr when the variant is no flatbuffer, is empty or
// fails verification. The nullptr passed as identifier means that the layout alone is checked: a
// buffer of another table type with a compatible layout can pass, which is why the tests compare
// the result code as well. The returned pointer leads into v's own memory and dies as soon as v is
// overwritten, for instance by the next read into it.
template <typename T>
const T* tableOf(const Variant& v) {
  if (v.getType() != VariantType::FLATBUFFERS || v.getData() == nullptr) return nullptr;
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(v.getData()), v.getSize());
  if (!verifier.VerifyBuffer<T>(nullptr)) return nullptr;
  return flatbuffers::GetRoot<T>(v.getData());
}

// The builder must already have run Finish, because GetBufferPointer asserts on an unfinished one.
// The request makers below end here.
Variant finished(flatbuffers::FlatBufferBuilder& b) {
  Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return v;
}

// An SDO request; a field left out is absent from the buffer.
struct Sdo {
  // Type 2 goes with station addresses such as 1001. Type 1 goes with positions, counted downwards
  // from 0 in 16 bits: 0xFFFF is -1, the second slave, and 0xFFFE is -2, the third.
  std::optional<uint8_t> type = 2;
  std::optional<uint16_t> address = 1001;
  std::optional<uint16_t> index = 0x6041;
  std::optional<uint8_t> sub = 0;
  std::optional<uint32_t> flags;
  // An absent vector and an empty one are different requests: nullopt leaves the field out, while
  // an empty vector is written as a field of length 0.
  std::optional<std::vector<uint8_t>> data;
  // Size of the receive buffer the client asks for. The coe/sdo tests use 1048576 as an accepted
  // value, while 0 and 1048577 are refused.
  std::optional<uint32_t> maxLength;
};

// A default request changed by `change`.
template <typename T>
T with(const std::function<void(T&)>& change) {
  // T appears in the parameter just inside a std::function, so it cannot be deduced from a lambda
  // and the callers spell it out, as in with<Sdo>(...). Starting from the defaults keeps each case
  // down to the one field it is about.
  T t;
  change(t);
  return t;
}

// Writes the request table field by field rather than with the generated create function.
// AddElement without a default argument stores the value even if it equals the schema's default,
// so subindex 0 or maxLength 0 really is in the buffer, and a field that is nullopt really is
// missing. The refusal tests depend on that difference.
Variant sdoValue(const Sdo& s) {
  flatbuffers::FlatBufferBuilder b;
  // FlatBuffers does not allow a vector to be created while a table is open, so the data comes
  // before StartTable. Offset 0 can mark "no data" because a created vector never has offset 0.
  const auto data = s.data ? b.CreateVector(*s.data).o : 0;
  const auto start = b.StartTable();
  if (s.type) b.AddElement<uint8_t>(fbs::SDORequest::VT_ADDRESSTYPE, *s.type);
  if (s.address) b.AddElement<uint16_t>(fbs::SDORequest::VT_ADDRESS, *s.address);
  if (s.index) b.AddElement<uint16_t>(fbs::SDORequest::VT_OBJECTINDEX, *s.index);
  if (s.sub) b.AddElement<uint8_t>(fbs::SDORequest::VT_SUBINDEX, *s.sub);
  if (s.flags) b.AddElement<uint32_t>(fbs::SDORequest::VT_FLAGS, *s.flags);
  if (data != 0) b.AddOffset(fbs::SDORequest::VT_DATA, flatbuffers::Offset<void>(data));
  if (s.maxLength) b.AddElement<uint32_t>(fbs::SDORequest::VT_MAXLENGTH, *s.maxLength);
  const flatbuffers::Offset<fbs::SDORequest> request(b.EndTable(start));
  b.Finish(fbs::CreateSDO(b, request));
  return finished(b);
}

// The SoE counterpart of Sdo. Unchanged, it reads element 0x40, the value, of IDN 47 from the
// Sercos drive; with no data in it, the same default serves as the "write without data" case.
struct Soe {
  std::optional<uint8_t> type = 2;
  std::optional<uint16_t> address = kSercosStation;
  std::optional<uint8_t> driveNo;
  std::optional<uint8_t> flags = 0x40;
  std::optional<uint16_t> idn = 47;
  std::optional<std::vector<uint8_t>> data;
  std::optional<uint32_t> maxLength;
};

// Follows the same scheme as sdoValue: the vector first, then just the fields that are set, then
// the outer Parameter table around the request.
Variant soeValue(const Soe& s) {
  flatbuffers::FlatBufferBuilder b;
  const auto data = s.data ? b.CreateVector(*s.data).o : 0;
  const auto start = b.StartTable();
  if (s.type) b.AddElement<uint8_t>(fbs::ParameterRequest::VT_ADDRESSTYPE, *s.type);
  if (s.address) b.AddElement<uint16_t>(fbs::ParameterRequest::VT_ADDRESS, *s.address);
  if (s.driveNo) b.AddElement<uint8_t>(fbs::ParameterRequest::VT_DRIVENO, *s.driveNo);
  if (s.flags) b.AddElement<uint8_t>(fbs::ParameterRequest::VT_ELEMENTFLAGS, *s.flags);
  if (s.idn) b.AddElement<uint16_t>(fbs::ParameterRequest::VT_IDN, *s.idn);
  if (data != 0) b.AddOffset(fbs::ParameterRequest::VT_DATA, flatbuffers::Offset<void>(data));
  if (s.maxLength) b.AddElement<uint32_t>(fbs::ParameterRequest::VT_MAXLENGTH, *s.maxLength);
  const flatbuffers::Offset<fbs::ParameterRequest> request(b.EndTable(start));
  b.Finish(fbs::CreateParameter(b, request));
  return finished(b);
}

// An absent vector becomes the marker DE AD instead of an empty result, so a comparison tells "no
// data field" from "data field of length 0". Bytes expected by a test must therefore not be DE AD
// themselves.
std::vector<uint8_t> bytesOf(const flatbuffers::Vector<uint8_t>* v) {
  return v == nullptr ? std::vector<uint8_t>{0xDE, 0xAD} : std::vector<uint8_t>(v->begin(), v->end());
}

// The TargetModes section decides where switchTo leads: SERVICE ends in INIT and SETUP in PREOP.
// SetUp asserts PREOP, so another Setup value here would fail the whole fixture.
std::string iniText() {
  return "[EtherCAT.Master]\nConfigMode=ENI_FILE\nSyncMode=FREERUN\nCycleTimeUs=2000\n"
         "[EtherCAT.Master.Ordix.ComponentState.Mapping.TargetModes]\nService=INIT\nSetup=PREOP\nOperating=OP\n";
}

// Three CiA 402 drives (1001..1003, the last with VoE), then a Sercos drive
// (1004); with `foe` the second drive keeps files and has a larger mailbox.
ecat_segment::SegmentDescription mixedSegment(bool foe = false) {
  std::string json = "{\"cycleTimeUs\": 1000, \"slaves\": [";
  // Index i becomes station 1001 + i. The tests rely on these places: i = 1 is the file-keeping
  // drive at 1002, i = 2 the VoE drive at 1003, i = 3 the Sercos drive at 1004.
  for (int i = 0; i < 4; ++i) {
    if (i != 0) json += ",";
    json += std::string("{\"vendorId\": 1, \"productCode\": 2, \"model\": ") + (i < 3 ? "\"cia402\"" : "\"sercos\"") +
            (i == 2 ? ", \"voe\": true" : "") + (foe && i == 1 ? ", \"foe\": true, \"mailboxSize\": 1024" : "") +
            "}";
  }
  json += "]}";
  ecat_segment::SegmentDescription d;
  std::string error;
  // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and so cannot stand in a
  // function that returns one. After a parse error the caller still gets d.
  EXPECT_TRUE(ecat_segment::parseDescription(json, d, error)) << error;
  return d;
}

// The instance "m1" in PREOP under the scheduler stand-in; a stepping
// thread keeps its cycles running while clients wait.
class CemMailboxNodes : public MasterFixture {
 protected:
  // The order matters. Timings, node creators, the segment and the configuration files have to be
  // in place before u32CEM_Init and u32CEM_Start; the state switches need the started instance;
  // and the stepping thread comes last, since switchTo steps the same scheduler from the test's
  // own thread.
  void SetUp() override {
    MasterFixture::SetUp();
    // These timings are shared by the whole process, not owned by the fixture, so TearDown has to
    // write back the values that the next test expects.
    cemTimings().switchSettleMs = 600000;
    cemTimings().switchTimeoutMs = 600000;
    cemTimings().startupLinkDelaySec = 0;
    // Installs creators that return the real root and instance builders, so that the client
    // reaches the production nodes and not substitutes. They are set before u32CEM_Init.
    node_builder_seam::vSetCreators(
        [](comm::datalayer::IProvider& p, const std::string& b, const std::string& r) -> INodeBuilderRoot* {
          return new NodeBuilderRoot(p, b, r);
        },
        [](IEthercatMaster* m, comm::datalayer::IProvider& p, const std::string& path, const std::string& name,
           const std::string& b) -> INodeBuilderInstance* { return new NodeBuilderInstance(m, p, path, name, b); });
    platform::sched::Options o;
    // In step mode cycles advance when someone calls step: switchTo during the setup, then the
    // stepping thread. This is what lets a test freeze the bus by stopping that thread.
    o.mode = platform::sched::Mode::step;
    o.baseCycleUs = 1000;
    o.trace = [](platform::sched::TraceKind, const std::string&) {};
    m_sched = std::make_unique<platform::sched::Scheduler>(o);
    // withFoe is virtual and is called here rather than in a constructor, so a derived fixture's
    // override takes effect. The same description feeds both the simulated segment and the ENI
    // file below, which keeps configuration and bus in agreement.
    m_desc = mixedSegment(withFoe());
    attachSegment(m_desc);
    const fs::path folder = bundleConfig() / "m1";
    writeText(folder / "ethercat.ini", iniText());
    writeText(folder / "ethercat.xml", ecat_segment::generateEni(m_desc));
    writeInstancesIni("[EtherCAT.Master]\nInstances=m1\n[EtherCAT.Master.Instances.m1]\nFolderName=m1\nPort=lo\n");
    provideServices(true);
    u32CEM_SetBundlePath(testing_support::buildPath(CEM_BUNDLE_ROOT));
    u32CEM_SetScheduler3(m_sched.get());
    ASSERT_EQ(u32CEM_Init(), CEM_S_OK);
    ASSERT_EQ(u32CEM_Start(), CEM_S_OK);
    // The count is checked before the subscript, because operator[] would insert an empty entry
    // for a missing "m1" and hide the failed start behind a null pointer.
    auto& map = CemManagerAccess::data(poCEM_EthercatManager.load())->m_instances;
    ASSERT_EQ(map.count("m1"), 1u);
    m_master = map["m1"];
    // The instance is led through INIT to PREOP one step at a time. Mailbox traffic needs at least
    // PREOP, since an EtherCAT slave has no mailbox communication in INIT.
    ASSERT_TRUE(switchTo(cs::SCHED_STATE_SERVICE));
    ASSERT_TRUE(switchTo(cs::SCHED_STATE_SETUP));
    // Starting from UNKNOWN means that a call which fails without writing the state cannot pass
    // the check for PREOP.
    eECM_State s = eECM_State_UNKNOWN;
    u32ECM_GetMasterState(0, &s);
    ASSERT_EQ(s, eECM_State_PREOP);
    m_client.reset(m_system->factory()->createClient("ipc://"));
    ASSERT_NE(m_client, nullptr);
    // A 100 000-byte object crosses the simulated mailbox in many steps; on
    // a loaded machine that takes longer than the default answer time.
    ASSERT_EQ(m_client->setTimeout(comm::datalayer::RESPONSE, 60000), DlResult(DL_OK));
    // Set before the thread is created; the other way round the loop could see false on its first
    // test and end at once.
    m_stepping = true;
    // From here on this thread drives the scheduler, one 1000 µs cycle per pass with a 200 µs
    // pause in between. The test thread is then free to block in synchronous client calls, whose
    // answers need running cycles.
    m_stepper = std::thread([this] {
      while (m_stepping) {
        m_sched->step(1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
  // The stepping thread uses m_sched and the running instance, so it is joined before anything is
  // taken down. The joinable check covers tests that have already joined it and a SetUp that
  // failed before starting it; gtest runs TearDown in that case too. The client goes before the
  // base fixture ends the master.
  void TearDown() override {
    m_stepping = false;
    if (m_stepper.joinable()) m_stepper.join();
    m_client.reset();
    MasterFixture::TearDown();
    cemTimings().switchSettleMs = 500;
    cemTimings().switchTimeoutMs = 120000;
    cemTimings().startupLinkDelaySec = 3;
  }
  // Hook for derived fixtures; SetUp passes the answer on to mixedSegment.
  virtual bool withFoe() const { return false; }
  // Runs ten cycles, requests the state and steps up to 20000 cycles until the switch has settled;
  // false means it did not. SetUp uses it before the stepping thread exists, so a single thread
  // steps the scheduler at a time.
  bool switchTo(cs::SchedState state) {
    m_sched->step(10);
    m_sched->requestState(state);
    return m_sched->stepUntilSettled(20000);
  }

  // Nodes are addressed relative to device_access of instance m1. Task addresses returned by a
  // create are already complete and must not go through this function again.
  std::string at(const std::string& suffix) const {
    return "fieldbuses/ethercat/master/instances/m1/device_access/" + suffix;
  }
  // The variant is request and answer in one: on return it holds the response, a diagnosis, or
  // nothing (UNKNOWN) after a refusal. A request therefore has to be built anew for each call.
  DlResult read(const std::string& suffix, Variant& v) { return m_client->readSync(at(suffix), &v, ""); }
  // Writes overwrite the variant as well. A successful coe/sdo write leaves it UNKNOWN, whereas a
  // soe/parameter write puts a Parameter table with the element flags into it.
  DlResult write(const std::string& suffix, Variant& v) { return m_client->writeSync(at(suffix), &v, ""); }

  // Reads an SDO and returns the bytes of the response. A failed read gives an empty vector, so a
  // caller that must tell failure from an empty object passes result. A good answer has to carry a
  // response and must not echo the request.
  std::vector<uint8_t> upload(const Sdo& s, DlResult* result = nullptr) {
    Variant v = sdoValue(s);
    const DlResult r = read("coe/sdo", v);
    if (result != nullptr) *result = r;
    if (r != DlResult(DL_OK)) return {};
    const auto* t = tableOf<fbs::SDO>(v);
    EXPECT_TRUE(t != nullptr && t->request() == nullptr && t->response() != nullptr);
    return t != nullptr && t->response() != nullptr ? bytesOf(t->response()->data()) : std::vector<uint8_t>{};
  }

  ecat_segment::SegmentDescription m_desc;
  // The master gets this scheduler as a raw pointer in SetUp, so the fixture keeps ownership and
  // the object has to live until the base TearDown is through.
  std::unique_ptr<platform::sched::Scheduler> m_sched;
  // Borrowed from the manager's instance map. u32CEM_Stop empties that map, so the pointer must
  // not be used after a stop.
  EthercatMaster* m_master = nullptr;
  std::unique_ptr<comm::datalayer::IClient> m_client;
  // Atomic because the test thread clears it while the stepping thread reads it in its loop
  // condition.
  std::atomic<bool> m_stepping{false};
  std::thread m_stepper;
};

TEST_F(CemMailboxNodes, SdoUploadDownloadAndCompleteAccess) {
  EXPECT_EQ(upload(Sdo{}), (std::vector<uint8_t>{0x50, 0x02}));  // status word 0x0250

  // A download read back, by position and by station address.
  Sdo down;
  // 0xFFFF is position -1, the second slave, so the same drive must show the value when it is read
  // through station 1002 below. The data is little-endian: 10 27 00 00 is 0x2710, or 10000.
  down.address = 0xFFFF;
  down.type = 1;
  down.index = 0x6065;
  down.data = std::vector<uint8_t>{0x10, 0x27, 0, 0};
  Variant w = sdoValue(down);
  ASSERT_EQ(write("coe/sdo", w), DlResult(DL_OK));
  // A finished download has nothing to report, so the request must be gone from the variant and no
  // table may take its place.
  EXPECT_EQ(w.getType(), VariantType::UNKNOWN);
  Sdo back;
  back.address = 1002;
  back.index = 0x6065;
  EXPECT_EQ(upload(back), (std::vector<uint8_t>{0x10, 0x27, 0, 0}));

  // Complete access only for flags 2; 1 and 3 mean single access.
  struct Case {
    std::optional<uint32_t> flags;
    size_t bytes;
  } cases[] = {{std::nullopt, 1}, {0u, 1}, {1u, 1}, {3u, 1}, {2u, 12}};  // subindex 0 padded to 16 bits, then 4 + 4 + 2
  for (const auto& c : cases) {
    Sdo s;
    s.index = 0x2000;
    s.flags = c.flags;
    // 99 is a label in the failure message for the case whose flags are absent.
    EXPECT_EQ(upload(s).size(), c.bytes) << (c.flags ? *c.flags : 99);
  }

  // A 100 000-byte object through the mailbox, then read back whole.
  std::vector<uint8_t> big(100000);
  // The pattern runs 3, 10, 17 and so on, modulo 256. Since 7 is odd it repeats after 256 bytes,
  // so a lost or doubled byte at a segment border shifts the rest and shows up in the comparison.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7 + 3);
  Sdo blob;
  blob.index = 0x2100;
  blob.data = big;
  Variant bw = sdoValue(blob);
  ASSERT_EQ(write("coe/sdo", bw), DlResult(DL_OK));
  Sdo blobRead;
  blobRead.index = 0x2100;
  // Asks for the largest buffer the node admits; the object's 100000 bytes fit well within it.
  blobRead.maxLength = 1048576;
  EXPECT_EQ(upload(blobRead), big);
  // Received bytes are cut to the buffer the client asked for.
  blobRead.maxLength = 100;
  DlResult r = DL_OK;
  const auto cut = upload(blobRead, &r);
  // Two outcomes are accepted here: an error from the transfer, or a success with at most 100
  // bytes. Just the bound is checked, not which of the two occurs.
  if (r == DlResult(DL_OK)) {
    EXPECT_LE(cut.size(), 100u);
  }
}

// Separates two kinds of failure. A well-formed request that the stack or the drive rejects ends
// in DL_SUBMODULE_FAILURE with a DiagnosisResponse in the variant. A request with a missing field
// or a bad length gets a data-layer error code and an empty variant.
TEST_F(CemMailboxNodes, SdoFailuresAndRefusedRequests) {
  // Abort codes of the drive come back as a diagnosis.
  struct Failing {
    const char* what;
    Sdo sdo;
    bool write;
  } failing[] = {
      {"object that does not exist", with<Sdo>([](Sdo& s) { s.index = 0x5FFF; }), false},
      {"read-only object written", with<Sdo>([](Sdo& s) { s.data = std::vector<uint8_t>{1, 0}; }), true},
      {"no slave at the station", with<Sdo>([](Sdo& s) { s.address = 4242; }), false},
      {"address type 3", with<Sdo>([](Sdo& s) { s.type = 3; s.address = 0xFFFF; }), false},
  };
  for (auto& f : failing) {
    Variant v = sdoValue(f.sdo);
    // The address type 3 case belongs to this group: the node passes the unfamiliar type on
    // instead of refusing it, and the failure comes back as a diagnosis.
    EXPECT_EQ(f.write ? write("coe/sdo", v) : read("coe/sdo", v), DlResult(DL_SUBMODULE_FAILURE)) << f.what;
    const auto* d = tableOf<fbs::DiagnosisResponse>(v);
    ASSERT_NE(d, nullptr) << f.what;
    EXPECT_EQ(d->mainDiagnosisCode(), 0x0C0F0000u) << f.what;
  }

  struct Refused {
    const char* what;
    Sdo sdo;
    bool write;
    DlResult expected;
  } refused[] = {
      {"address type absent", with<Sdo>([](Sdo& s) { s.type.reset(); }), false, DL_TYPE_MISMATCH},
      {"address absent", with<Sdo>([](Sdo& s) { s.address.reset(); }), false, DL_TYPE_MISMATCH},
      {"index absent", with<Sdo>([](Sdo& s) { s.index.reset(); }), false, DL_TYPE_MISMATCH},
      {"subindex absent", with<Sdo>([](Sdo& s) { s.sub.reset(); }), false, DL_TYPE_MISMATCH},
      {"write without data", with<Sdo>([](Sdo& s) { s.index = 0x6065; }), true, DL_TYPE_MISMATCH},
      {"maxLength 0", with<Sdo>([](Sdo& s) { s.maxLength = 0; }), false, DL_SIZE_MISMATCH},
      {"maxLength 1 MiB + 1", with<Sdo>([](Sdo& s) { s.maxLength = 1048577; }), false, DL_SIZE_MISMATCH},
  };
  // A missing mandatory field, or a write without data, is a type mismatch, whereas a maxLength
  // outside 1 to 1048576 is a size mismatch. The read-only object 0x6041 is replaced by 0x6065 in
  // the write case, so that the missing data is the sole reason for the refusal.
  for (auto& c : refused) {
    Variant v = sdoValue(c.sdo);
    EXPECT_EQ(c.write ? write("coe/sdo", v) : read("coe/sdo", v), c.expected) << c.what;
    EXPECT_EQ(v.getType(), VariantType::UNKNOWN) << c.what;
  }
  // Three malformed inputs for both nodes: no value at all, a plain integer, and a valid
  // flatbuffer whose request is missing.
  for (const char* node : {"coe/sdo", "soe/parameter"}) {
    Variant none;
    EXPECT_EQ(read(node, none), DlResult(DL_TYPE_MISMATCH)) << node;
    Variant scalar;
    scalar.setValue(uint32_t(5));
    EXPECT_EQ(write(node, scalar), DlResult(DL_TYPE_MISMATCH)) << node;
    flatbuffers::FlatBufferBuilder b;
    // CreateSDO without arguments writes an outer table with no fields. Such a table also verifies
    // as a Parameter, so the same buffer tests the missing request on soe/parameter.
    b.Finish(fbs::CreateSDO(b));
    Variant empty = finished(b);
    EXPECT_EQ(read(node, empty), DlResult(DL_TYPE_MISMATCH)) << node;
  }
  // Neither a failed nor a refused request may leave a job open in the instance.
  EXPECT_EQ(CemTestAccess::pending(*EthercatMasterParts::asyncJobs(m_master)), 0u);
}

// Many SDOs from several clients at once: each answered once, and a plain
// node of the same instance answers while they are open.
TEST_F(CemMailboxNodes, ConcurrentSdosNeverBlockTheProvider) {
  // The 40 requests go round the 4 clients, ten each, and round the stations 1001 to 1003, so
  // several jobs for the same drive are open together.
  constexpr int kClients = 4;
  constexpr int kRequests = 40;
  std::vector<std::unique_ptr<comm::datalayer::IClient>> clients;
  for (int c = 0; c < kClients; ++c) clients.emplace_back(m_system->factory()->createClient("ipc://"));
  // Guards both counters, because the answers arrive on threads of the clients and not on the test
  // thread.
  std::mutex mutex;
  std::condition_variable cv;
  int answered = 0;
  int ok = 0;
  for (int i = 0; i < kRequests; ++i) {
    Sdo s;
    s.address = static_cast<uint16_t>(1001 + i % 3);
    s.index = 0x1000;
    Variant v = sdoValue(s);
    const DlResult sent = clients[i % kClients]->readAsync(at("coe/sdo"), v, [&](DlResult r, const Variant* value) {
      std::lock_guard<std::mutex> lock(mutex);
      ++answered;
      const auto* t = value != nullptr ? tableOf<fbs::SDO>(*value) : nullptr;
      // The bytes are 0x00020192 in little-endian order; the low half 0x0192 is 402, the profile
      // that the profile_channel_info test also expects. Comparing the content detects an answer
      // that was mixed up with another request.
      if (r == DlResult(DL_OK) && t != nullptr && t->response() != nullptr &&
          bytesOf(t->response()->data()) == std::vector<uint8_t>{0x92, 0x01, 0x02, 0x00})
        ++ok;
      cv.notify_all();
    }, "");
    ASSERT_EQ(sent, DlResult(DL_OK));
  }
  // The state node of the same provider answers at once meanwhile.
  flatbuffers::FlatBufferBuilder b;
  // Without ForceDefaults a field that equals its schema default is left out of the buffer, and
  // the node would see it as absent.
  b.ForceDefaults(true);
  const auto request = fbs::CreateSlaveStateRequest(b, fbs::Addresstype_fixed, 1001);
  b.Finish(fbs::CreateSlaveState(b, request));
  Variant state = finished(b);
  // This read must happen before the lock is taken below: the callbacks need the mutex, and
  // holding it here would hold up the answers being counted.
  EXPECT_EQ(read("slave_state", state), DlResult(DL_OK));
  std::unique_lock<std::mutex> lock(mutex);
  // The condition is "at least" so that a duplicate answer ends the wait and is then reported by
  // the exact comparison, instead of letting the wait run into its 20 seconds.
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return answered >= kRequests; }));
  EXPECT_EQ(ok, kRequests);
  lock.unlock();
  // The mutex is released during the pause so that a late second answer can get in and be counted
  // before the comparison.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  lock.lock();
  EXPECT_EQ(answered, kRequests);  // once each
  EXPECT_EQ(CemTestAccess::pending(*EthercatMasterParts::asyncJobs(m_master)), 0u);
}

// Reads still open when the instance stops end with it: their jobs are
// answered and their receive buffers released (the sanitizer build sees a
// buffer that stayed behind).
TEST_F(CemMailboxNodes, OpenReadsEndWithTheStop) {
  // Without cycles no answer reaches the jobs.
  m_stepping = false;
  // Joined by hand, which makes sure no cycle is still under way when the reads are sent. TearDown
  // copes with it through its joinable check.
  m_stepper.join();
  // Shared ownership, because the answers may arrive during or after the stop, when a local
  // variable of the test could already be gone.
  auto answered = std::make_shared<std::atomic<int>>(0);
  Sdo sdo;
  sdo.address = 1001;
  sdo.index = 0x1000;
  Variant v = sdoValue(sdo);
  ASSERT_EQ(m_client->readAsync(at("coe/sdo"), v, [answered](DlResult, const Variant*) { ++*answered; }, ""),
            DlResult(DL_OK));
  Variant p = soeValue(Soe{});
  ASSERT_EQ(m_client->readAsync(at("soe/parameter"), p, [answered](DlResult, const Variant*) { ++*answered; }, ""),
            DlResult(DL_OK));
  // Waits up to 4000 x 5 ms, about 20 seconds, until both jobs are registered. Stopping earlier
  // would test an instance without open reads.
  for (int i = 0; i < 4000 && CemTestAccess::pending(*EthercatMasterParts::asyncJobs(m_master)) < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(CemTestAccess::pending(*EthercatMasterParts::asyncJobs(m_master)), 2u);
  // Nothing may have been answered yet; otherwise the stop would have no open job to end.
  EXPECT_EQ(answered->load(), 0);
  // From this call on m_master is no longer valid, which is why the check afterwards goes through
  // the manager's map.
  ASSERT_EQ(u32CEM_Stop(), CEM_S_OK);
  EXPECT_TRUE(CemManagerAccess::data(poCEM_EthercatManager.load())->m_instances.empty());
}

TEST_F(CemMailboxNodes, SoeElementsOfASercosDrive) {
  // Reads one element and copies flags and data out of the answer. Both outputs are written just
  // when the answer holds a response; on a failure they keep the values of the previous call, so
  // the callers assert the result first.
  auto readElement = [this](uint8_t flags, uint16_t idn, std::vector<uint8_t>& data, uint8_t& answeredFlags) {
    Soe s;
    s.flags = flags;
    s.idn = idn;
    Variant v = soeValue(s);
    const DlResult r = read("soe/parameter", v);
    const auto* t = tableOf<fbs::Parameter>(v);
    if (r != DlResult(DL_OK) || t == nullptr || t->response() == nullptr) return r;
    EXPECT_EQ(t->request(), nullptr);
    // An absent field would read as its schema default without any sign, so its presence in the
    // buffer is checked separately from its value.
    EXPECT_TRUE(hasField(t->response(), fbs::ParameterResponse::VT_ELEMENTFLAGS));
    answeredFlags = static_cast<uint8_t>(t->response()->elementFlags());
    data = bytesOf(t->response()->data());
    return r;
  };
  std::vector<uint8_t> data;
  uint8_t flags = 0;
  // One element flag is set per read. 0x02 answers the text with the parameter's name and 0x08 the
  // one containing "Incr"; both are searched rather than compared, so other text around the word
  // does no harm.
  ASSERT_EQ(readElement(0x02, 159, data, flags), DlResult(DL_OK));
  EXPECT_EQ(flags, 0x02);
  EXPECT_NE(std::string(data.begin(), data.end()).find("Monitoring window"), std::string::npos);
  ASSERT_EQ(readElement(0x08, 159, data, flags), DlResult(DL_OK));
  EXPECT_NE(std::string(data.begin(), data.end()).find("Incr"), std::string::npos);
  for (uint8_t element : {uint8_t(0x04), uint8_t(0x10), uint8_t(0x20)}) {
    ASSERT_EQ(readElement(element, 159, data, flags), DlResult(DL_OK)) << int(element);
    EXPECT_EQ(data.size(), 4u) << int(element);
  }
  ASSERT_EQ(readElement(0x20, 159, data, flags), DlResult(DL_OK));
  EXPECT_EQ(data, (std::vector<uint8_t>{0x80, 0x96, 0x98, 0x00}));  // max 10 000 000
  ASSERT_EQ(readElement(0x40, 159, data, flags), DlResult(DL_OK));
  EXPECT_EQ(data, (std::vector<uint8_t>{0xA0, 0x86, 0x01, 0x00}));  // 100 000

  // The value written and read back; the answer carries the flags, no data.
  Soe w;
  w.idn = 159;
  // 40 42 0F 00 is 0x000F4240, or 1 000 000 in little-endian order. It differs from the 100 000
  // read before and stays below the maximum of 10 000 000.
  w.data = std::vector<uint8_t>{0x40, 0x42, 0x0F, 0x00};
  Variant wv = soeValue(w);
  ASSERT_EQ(write("soe/parameter", wv), DlResult(DL_OK));
  const auto* wt = tableOf<fbs::Parameter>(wv);
  ASSERT_NE(wt, nullptr);
  ASSERT_NE(wt->response(), nullptr);
  EXPECT_EQ(static_cast<uint8_t>(wt->response()->elementFlags()), 0x40);
  EXPECT_EQ(wt->response()->data(), nullptr);
  ASSERT_EQ(readElement(0x40, 159, data, flags), DlResult(DL_OK));
  EXPECT_EQ(data, (std::vector<uint8_t>{0x40, 0x42, 0x0F, 0x00}));

  // Errors of the drive and refused requests.
  Variant unknownIdn = soeValue(with<Soe>([](Soe& s) { s.idn = 4000; }));
  // An IDN the drive does not know is a well-formed request, so it reaches the drive and comes
  // back as a diagnosis, unlike the refused requests that follow.
  EXPECT_EQ(read("soe/parameter", unknownIdn), DlResult(DL_SUBMODULE_FAILURE));
  ASSERT_NE(tableOf<fbs::DiagnosisResponse>(unknownIdn), nullptr);
  EXPECT_EQ(tableOf<fbs::DiagnosisResponse>(unknownIdn)->mainDiagnosisCode(), 0x0C0F0000u);
  struct Refused {
    const char* what;
    Soe soe;
    bool write;
    DlResult expected;
  } refused[] = {
      {"address absent", with<Soe>([](Soe& s) { s.address.reset(); }), false, DL_TYPE_MISMATCH},
      {"element flags absent", with<Soe>([](Soe& s) { s.flags.reset(); }), false, DL_TYPE_MISMATCH},
      {"idn absent", with<Soe>([](Soe& s) { s.idn.reset(); }), false, DL_TYPE_MISMATCH},
      {"write without data", Soe{}, true, DL_TYPE_MISMATCH},
      {"maxLength 0", with<Soe>([](Soe& s) { s.maxLength = 0; }), false, DL_SIZE_MISMATCH},
      {"maxLength 66561", with<Soe>([](Soe& s) { s.maxLength = 66561; }), false, DL_SIZE_MISMATCH},
  };
  // The limit here is 66560 bytes (65 x 1024), far below the 1 MiB of coe/sdo, and going beyond it
  // is a size mismatch. As with SDOs, a refusal leaves the variant empty.
  for (auto& c : refused) {
    Variant v = soeValue(c.soe);
    EXPECT_EQ(c.write ? write("soe/parameter", v) : read("soe/parameter", v), c.expected) << c.what;
    EXPECT_EQ(v.getType(), VariantType::UNKNOWN) << c.what;
  }
  Variant largest = soeValue(with<Soe>([](Soe& s) { s.maxLength = 66560; }));
  // The boundary from the other side: exactly 66560 must still be accepted.
  EXPECT_EQ(read("soe/parameter", largest), DlResult(DL_OK));
}

// The synchronous forms of coe/sdo and soe/parameter, which no builder
// registers, answer every request as the registered nodes do.
TEST_F(CemMailboxNodes, SynchronousFormsAnswerAsTheRegisteredNodes) {
  // The nodes are built directly on the running instance and called without the provider, so they
  // share bus and drives with the registered ones.
  SDO sdo(m_master);
  Parameter parameter(m_master);
  struct Answer {
    // Starts as a failure, so an answer whose callback never ran cannot be taken for a success.
    DlResult result = DL_FAILED;
    std::vector<uint8_t> bytes;
    VariantType type = VariantType::UNKNOWN;
  };
  // Calls a node as the provider would and collects its answer. The callback writes to locals of
  // this lambda and the call count is checked straight after the call, so the node has to answer
  // exactly once and before onRead or onWrite returns.
  const auto direct = [](GenericInstanceNode& node, bool isWrite, const Variant& value) {
    Answer a;
    int calls = 0;
    const NodeCallback callback = [&](DlResult r, const Variant* v) {
      ++calls;
      a.result = r;
      if (v != nullptr) {
        a.type = v->getType();
        const auto* p = static_cast<const uint8_t*>(v->getData());
        if (p != nullptr) a.bytes.assign(p, p + v->getSize());
      }
    };
    if (isWrite) node.onWrite("", &value, callback);
    else node.onRead("", &value, callback);
    EXPECT_EQ(calls, 1);
    return a;
  };
  // Takes the request by value on purpose: the client overwrites its variant with the answer, and
  // the same request is needed unchanged for the direct call afterwards.
  const auto viaClient = [this](const std::string& suffix, bool isWrite, Variant value) {
    Answer a;
    a.result = isWrite ? write(suffix, value) : read(suffix, value);
    a.type = value.getType();
    const auto* p = static_cast<const uint8_t*>(value.getData());
    if (p != nullptr && a.type != VariantType::UNKNOWN) a.bytes.assign(p, p + value.getSize());
    return a;
  };
  struct Case {
    const char* what;
    bool soe;
    bool isWrite;
    Variant value;
    DlResult expected;
  };
  const std::vector<Case> cases = {
      {"sdo upload", false, false, sdoValue(Sdo{}), DL_OK},
      {"sdo download", false, true, sdoValue(with<Sdo>([](Sdo& s) {
         s.index = 0x6065;
         s.data = std::vector<uint8_t>{0x10, 0x27, 0, 0};
       })), DL_OK},
      {"sdo read back", false, false, sdoValue(with<Sdo>([](Sdo& s) { s.index = 0x6065; })), DL_OK},
      {"sdo complete access", false, false, sdoValue(with<Sdo>([](Sdo& s) {
         s.index = 0x2000;
         s.flags = 2;
       })), DL_OK},
      {"sdo unknown object", false, false, sdoValue(with<Sdo>([](Sdo& s) { s.index = 0x5FFF; })), DL_SUBMODULE_FAILURE},
      {"sdo maxLength 0", false, false, sdoValue(with<Sdo>([](Sdo& s) { s.maxLength = 0; })), DL_SIZE_MISMATCH},
      {"sdo address absent", false, false, sdoValue(with<Sdo>([](Sdo& s) { s.address.reset(); })), DL_TYPE_MISMATCH},
      {"sdo write without data", false, true, sdoValue(Sdo{}), DL_TYPE_MISMATCH},
      {"soe value", true, false, soeValue(with<Soe>([](Soe& s) { s.idn = 159; })), DL_OK},
      {"soe name", true, false, soeValue(with<Soe>([](Soe& s) {
         s.idn = 159;
         s.flags = 0x02;
       })), DL_OK},
      {"soe write", true, true, soeValue(with<Soe>([](Soe& s) {
         s.idn = 159;
         s.data = std::vector<uint8_t>{0x40, 0x42, 0x0F, 0x00};
       })), DL_OK},
      {"soe unknown idn", true, false, soeValue(with<Soe>([](Soe& s) { s.idn = 4000; })), DL_SUBMODULE_FAILURE},
      {"soe maxLength 66561", true, false, soeValue(with<Soe>([](Soe& s) { s.maxLength = 66561; })), DL_SIZE_MISMATCH},
      {"soe flags absent", true, false, soeValue(with<Soe>([](Soe& s) { s.flags.reset(); })), DL_TYPE_MISMATCH},
  };
  // Each request runs twice against the same drive, first registered and then synchronous. That
  // works because repeating a write stores the same value again. The order of the cases matters as
  // well: the read back of 0x6065 follows its download.
  for (const auto& c : cases) {
    const Answer registered = viaClient(c.soe ? "soe/parameter" : "coe/sdo", c.isWrite, c.value);
    // The conditional operator needs one common type for both branches, hence the casts to the
    // shared base class.
    const Answer synchronous =
        direct(c.soe ? static_cast<GenericInstanceNode&>(parameter) : static_cast<GenericInstanceNode&>(sdo),
               c.isWrite, c.value);
    EXPECT_EQ(registered.result, c.expected) << c.what;
    EXPECT_EQ(synchronous.result, registered.result) << c.what;
    EXPECT_EQ(synchronous.type, registered.type) << c.what;
    EXPECT_EQ(synchronous.bytes, registered.bytes) << c.what;
  }
}

// A request table of a CoE information node: (field slot, width, value) in order.
struct Field {
  // Position of the field in the FlatBuffers vtable: 4 for a table's first field, then two more
  // for each next one. {8, 2, 0x6041} is thus the third field, 16 bits wide.
  flatbuffers::voffset_t slot;
  // Must be 1, 2 or 4 and must match the field's width in the schema. Another number makes
  // infoValue leave the field out without a message.
  int bytes;
  uint32_t value;
};
// Builds a request for any of the four CoE information nodes from raw slots, so a test can leave
// out a field or give it a value the schema's helpers would drop. The template parameter is the
// generated builder of the outer table.
template <typename TOuterBuilder>
Variant infoValue(const std::vector<Field>& fields) {
  flatbuffers::FlatBufferBuilder b;
  const auto start = b.StartTable();
  for (const auto& f : fields) {
    if (f.bytes == 1) b.AddElement<uint8_t>(f.slot, static_cast<uint8_t>(f.value));
    if (f.bytes == 2) b.AddElement<uint16_t>(f.slot, static_cast<uint16_t>(f.value));
    if (f.bytes == 4) b.AddElement<uint32_t>(f.slot, f.value);
  }
  // Kept as a plain offset, which add_request turns into the request type its own table expects.
  // The request has to be closed before the outer builder is made, since that constructor opens
  // the next table and tables cannot be nested.
  const auto request = b.EndTable(start);
  TOuterBuilder outer(b);
  outer.add_request(request);
  b.Finish(outer.Finish());
  return finished(b);
}

TEST_F(CemMailboxNodes, CoeObjectDictionaryOfADrive) {
  // Slots 4 and 6 hold address type and address in these requests, so nearly all of them start
  // with this pair.
  const Field type{4, 1, 2};
  const Field station{6, 2, 1001};
  // All objects (list type 1), without maxCount: the drive's indices.
  Variant list = infoValue<fbs::ObjectDictionaryListBuilder>({type, station, {8, 1, 1}});
  ASSERT_EQ(read("coe/object_dictionary_list", list), DlResult(DL_OK));
  const auto* l = tableOf<fbs::ObjectDictionaryList>(list);
  ASSERT_NE(l, nullptr);
  ASSERT_NE(l->response()->indices(), nullptr);
  // Copied out of the flatbuffer so that the search below works on an ordinary vector.
  const std::vector<uint16_t> indices(l->response()->indices()->begin(), l->response()->indices()->end());
  for (uint16_t index : {0x1000, 0x6041, 0x2100})
    EXPECT_NE(std::find(indices.begin(), indices.end(), index), indices.end()) << std::hex << index;
  // A list bounded by maxCount answers exactly that many.
  Variant two = infoValue<fbs::ObjectDictionaryListBuilder>({type, station, {8, 1, 1}, {10, 4, 2}});
  ASSERT_EQ(read("coe/object_dictionary_list", two), DlResult(DL_OK));
  ASSERT_NE(tableOf<fbs::ObjectDictionaryList>(two), nullptr);
  EXPECT_EQ(tableOf<fbs::ObjectDictionaryList>(two)->response()->indices()->size(), 2u);

  // In a description request slot 8 is the object index and slot 10 the maxLength.
  Variant object = infoValue<fbs::ObjectDescriptionBuilder>({type, station, {8, 2, 0x6041}});
  ASSERT_EQ(read("coe/object_description", object), DlResult(DL_OK));
  const auto* o = tableOf<fbs::ObjectDescription>(object);
  ASSERT_NE(o, nullptr);
  const auto text = bytesOf(o->response()->data());
  EXPECT_NE(std::string(text.begin(), text.end()).find("Statusword"), std::string::npos);

  // Slot 8 is the index, 10 the subindex, 12 the value info and 14 the maxLength, so this asks for
  // subindex 2 of object 0x2000.
  Variant entry = infoValue<fbs::EntryDescriptionBuilder>({type, station, {8, 2, 0x2000}, {10, 1, 2}, {12, 1, 0x7F}});
  ASSERT_EQ(read("coe/entry_description", entry), DlResult(DL_OK));
  const auto* e = tableOf<fbs::EntryDescription>(entry);
  ASSERT_NE(e, nullptr);
  const auto entryText = bytesOf(e->response()->data());
  EXPECT_NE(std::string(entryText.begin(), entryText.end()).find("Parameter 2"), std::string::npos);

  // Channel 0 is the device: profile 402 with its device name; the drive
  // has no module list, so channel 1 fails with the abort as a diagnosis.
  Variant profile = infoValue<fbs::ProfileChannelInfoBuilder>({type, station, {8, 4, 0}});
  ASSERT_EQ(read("coe/profile_channel_info", profile), DlResult(DL_OK));
  const auto* p = tableOf<fbs::ProfileChannelInfo>(profile);
  ASSERT_TRUE(p != nullptr && p->response() != nullptr);
  // Profile number and additional information match the two halves of the value 0x00020192 that
  // the concurrency test reads from object 0x1000: 0x0192 is 402 and the upper half is 2.
  EXPECT_EQ(p->response()->profileNumber(), 402);
  EXPECT_EQ(p->response()->additionalInfo(), 2);
  ASSERT_NE(p->response()->displayName(), nullptr);
  EXPECT_EQ(p->response()->displayName()->str(), "CiA 402 drive");
  Variant module = infoValue<fbs::ProfileChannelInfoBuilder>({type, station, {8, 4, 1}});
  EXPECT_EQ(read("coe/profile_channel_info", module), DlResult(DL_SUBMODULE_FAILURE));
  ASSERT_NE(tableOf<fbs::DiagnosisResponse>(module), nullptr);

  struct Refused {
    const char* what;
    const char* node;
    Variant value;
    DlResult expected;
  } refused[] = {
      {"list type 6", "coe/object_dictionary_list",
       infoValue<fbs::ObjectDictionaryListBuilder>({{4, 1, 9}, station, {8, 1, 6}}), DL_TYPE_MISMATCH},
      {"list type absent", "coe/object_dictionary_list", infoValue<fbs::ObjectDictionaryListBuilder>({type, station}),
       DL_TYPE_MISMATCH},
      {"maxCount 0", "coe/object_dictionary_list",
       infoValue<fbs::ObjectDictionaryListBuilder>({type, station, {8, 1, 1}, {10, 4, 0}}), DL_SIZE_MISMATCH},
      {"maxCount beyond 1 MiB", "coe/object_dictionary_list",
       infoValue<fbs::ObjectDictionaryListBuilder>({type, station, {8, 1, 1}, {10, 4, 524289}}),
       DL_RESOURCE_UNAVAILABLE},
      {"object index absent", "coe/object_description", infoValue<fbs::ObjectDescriptionBuilder>({type, station}),
       DL_TYPE_MISMATCH},
      {"description maxLength 0", "coe/object_description",
       infoValue<fbs::ObjectDescriptionBuilder>({type, station, {8, 2, 0x6041}, {10, 4, 0}}), DL_SIZE_MISMATCH},
      {"description maxLength 2^32-1", "coe/object_description",
       infoValue<fbs::ObjectDescriptionBuilder>({type, station, {8, 2, 0x6041}, {10, 4, 0xFFFFFFFF}}),
       DL_RESOURCE_UNAVAILABLE},
      {"entry maxLength beyond 1 MiB", "coe/entry_description",
       infoValue<fbs::EntryDescriptionBuilder>({type, station, {8, 2, 0x2000}, {10, 1, 2}, {12, 1, 0x7F},
                                               {14, 4, 1048577}}),
       DL_RESOURCE_UNAVAILABLE},
      {"value info absent", "coe/entry_description",
       infoValue<fbs::EntryDescriptionBuilder>({type, station, {8, 2, 0x2000}, {10, 1, 2}}), DL_TYPE_MISMATCH},
      {"subindex absent", "coe/entry_description",
       infoValue<fbs::EntryDescriptionBuilder>({type, station, {8, 2, 0x2000}, {12, 1, 0x7F}}), DL_TYPE_MISMATCH},
      {"channel absent", "coe/profile_channel_info", infoValue<fbs::ProfileChannelInfoBuilder>({type, station}),
       DL_TYPE_MISMATCH},
      {"address absent", "coe/object_description", infoValue<fbs::ObjectDescriptionBuilder>({type, {8, 2, 0x6041}}),
       DL_TYPE_MISMATCH},
  };
  // These nodes split bad lengths in two: 0 is a size mismatch, too much is
  // DL_RESOURCE_UNAVAILABLE, while coe/sdo calls both a size mismatch. maxCount counts indices of
  // two bytes, so 524289 asks for 1048578 bytes, two more than 1 MiB.
  for (auto& c : refused) {
    EXPECT_EQ(read(c.node, c.value), c.expected) << c.what;
    EXPECT_EQ(c.value.getType(), VariantType::UNKNOWN) << c.what;
  }
  Variant missing = infoValue<fbs::ObjectDescriptionBuilder>({type, station, {8, 2, 0x5FFF}});
  EXPECT_EQ(read("coe/object_description", missing), DlResult(DL_SUBMODULE_FAILURE));
  ASSERT_NE(tableOf<fbs::DiagnosisResponse>(missing), nullptr);
}

// Makes a request for voe/data. A null data pointer or an empty optional leaves the field out, and
// without maxLength the node takes the buffer size from the mailbox of the addressed slave.
Variant voeValue(std::optional<uint8_t> type, std::optional<uint16_t> address,
                 const std::vector<uint8_t>* data, std::optional<uint32_t> maxLength) {
  flatbuffers::FlatBufferBuilder b;
  const auto bytes = data != nullptr ? b.CreateVector(*data).o : 0;
  const auto start = b.StartTable();
  if (type) b.AddElement<uint8_t>(fbs::VoeDataRequest::VT_ADDRESSTYPE, *type);
  if (address) b.AddElement<uint16_t>(fbs::VoeDataRequest::VT_ADDRESS, *address);
  if (bytes != 0) b.AddOffset(fbs::VoeDataRequest::VT_DATA, flatbuffers::Offset<void>(bytes));
  if (maxLength) b.AddElement<uint32_t>(fbs::VoeDataRequest::VT_MAXLENGTH, *maxLength);
  const flatbuffers::Offset<fbs::VoeDataRequest> request(b.EndTable(start));
  b.Finish(fbs::CreateVoeData(b, request));
  return finished(b);
}

// The VoE slave answers every message with the same bytes; its answer waits
// in the stack's read queue until a read takes it.
TEST_F(CemMailboxNodes, VoeWriteAndQueuedRead) {
  // Nothing queued yet: the stack's verdict.
  Variant empty = voeValue(2, 1003, nullptr, std::nullopt);
  EXPECT_EQ(read("voe/data", empty), DlResult(DL_SUBMODULE_FAILURE));
  ASSERT_NE(tableOf<fbs::DiagnosisResponse>(empty), nullptr);

  const std::vector<uint8_t> message = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  // 0xFFFE is position -2, the third slave, the one mixedSegment gives VoE. The other requests
  // reach the same drive as station 1003.
  Variant w = voeValue(1, 0xFFFE, &message, std::nullopt);
  ASSERT_EQ(write("voe/data", w), DlResult(DL_OK));
  EXPECT_EQ(w.getType(), VariantType::UNKNOWN);
  std::vector<uint8_t> received;
  // The answer needs some cycles to arrive, and until then a read fails because the queue is
  // empty. The loop therefore retries up to 200 times, 5 ms apart, with a new request each time,
  // because the failed read has replaced the old one by its diagnosis.
  for (int i = 0; i < 200 && received.empty(); ++i) {
    Variant r = voeValue(1, 0xFFFE, nullptr, std::nullopt);  // by position: the mailbox size of its station
    if (read("voe/data", r) == DlResult(DL_OK)) {
      const auto* t = tableOf<fbs::VoeData>(r);
      ASSERT_NE(t, nullptr);
      received = bytesOf(t->response()->data());
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  EXPECT_EQ(received, message);

  struct Refused {
    const char* what;
    Variant value;
    bool write;
    DlResult expected;
  } refused[] = {
      {"write without data", voeValue(2, 1003, nullptr, std::nullopt), true, DL_TYPE_MISMATCH},
      {"address absent", voeValue(2, std::nullopt, nullptr, std::nullopt), false, DL_TYPE_MISMATCH},
      {"address type absent", voeValue(std::nullopt, 1003, nullptr, std::nullopt), false, DL_TYPE_MISMATCH},
      // The receive buffer is bounded by a setting (1 MiB by default).
      {"maxLength 1 MiB + 1", voeValue(2, 1003, nullptr, 1048577u), false, DL_RESOURCE_UNAVAILABLE},
      {"maxLength 2^32-1", voeValue(2, 1003, nullptr, 0xFFFFFFFFu), false, DL_RESOURCE_UNAVAILABLE},
  };
  for (auto& c : refused) {
    EXPECT_EQ(c.write ? write("voe/data", c.value) : read("voe/data", c.value), c.expected) << c.what;
    EXPECT_EQ(c.value.getType(), VariantType::UNKNOWN) << c.what;
  }
  // A lowered bound refuses what the default admits.
  cemLimits().voeReadMaxBytes.store(16);
  Variant overBound = voeValue(2, 1003, nullptr, 17u);
  EXPECT_EQ(read("voe/data", overBound), DlResult(DL_RESOURCE_UNAVAILABLE));
  // A mailbox larger than the bound is refused too, not read into a shorter buffer.
  Variant byMailbox = voeValue(2, 1003, nullptr, std::nullopt);
  // Without maxLength the size comes from the slave's mailbox, which is larger than the 16 bytes
  // now allowed.
  EXPECT_EQ(read("voe/data", byMailbox), DlResult(DL_RESOURCE_UNAVAILABLE));
  EXPECT_EQ(byMailbox.getType(), VariantType::UNKNOWN);
  // Takes the default from a freshly made CemLimits, so the number is not repeated here. The reads
  // after it need the normal limit: 64 bytes would not pass a limit of 16.
  cemLimits().voeReadMaxBytes.store(CemLimits{}.voeReadMaxBytes.load());
  // A slave without VoE, and one that does not exist.
  Variant noVoe = voeValue(2, 1001, nullptr, 64u);
  EXPECT_EQ(read("voe/data", noVoe), DlResult(DL_SUBMODULE_FAILURE));
  Variant nobody = voeValue(1, 0xFF00, nullptr, std::nullopt);
  // 0xFF00 is position -256, far beyond the four slaves of the segment.
  EXPECT_EQ(read("voe/data", nobody), DlResult(DL_SUBMODULE_FAILURE));
}

}  // namespace
}  // namespace cem_test

// The stack's VoE read as this program sees it: the platform's, unless a
// test makes it report more bytes than the buffer holds.
namespace {
// Added to the byte count that the stack reports; 0 leaves the count as it is. Atomic because the
// test thread sets it and the call may run on another thread.
std::atomic<uint32_t> g_voeExtraCount{0};
}
// This definition in the test program takes precedence over the library's function of the same
// name, so the nodes' reads pass through here. Name, C linkage and parameters must match the
// stack's declaration exactly, or the nodes would call the library directly.
extern "C" ECM_UINT32 u32ECM_VoeRead(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address, void* buffer,
                                     ECM_UINT32 size, ECM_UINT32* receivedLength, ECM_UINT32 timeoutMs) {
  using Read = ECM_UINT32 (*)(ECM_UINT32, eECM_AddressType, ECM_UINT16, void*, ECM_UINT32, ECM_UINT32*, ECM_UINT32);
  // RTLD_NEXT finds the next definition after this one, the platform's; a plain call by name would
  // end up here again without end. The static is resolved once, at the first call.
  static const auto platform = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "u32ECM_VoeRead"));
  const ECM_UINT32 result = platform(number, addressType, address, buffer, size, receivedLength, timeoutMs);
  // Just results below 0x10000000 get the extra count; errors pass unchanged. With 8 bytes
  // received, an extra of 8 reports 16, and 0xFFFFFF00 reports 0xFFFFFF08.
  if (result < 0x10000000u && receivedLength != nullptr) *receivedLength += g_voeExtraCount.load();
  return result;
}

namespace cem_test {
namespace {

// A stack that counts more bytes than the buffer holds: the answer carries
// the buffer's bytes only, never bytes the slave did not send nor a buffer
// as large as the count.
TEST_F(CemMailboxNodes, VoeReadNeverAnswersMoreThanItsBuffer) {
  const std::vector<uint8_t> message = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  struct Case {
    const char* what;
    uint32_t extra;
  };
  for (const Case& c : {Case{"eight more", 8u}, Case{"a count near 4 GiB", 0xFFFFFF00u}}) {
    Variant w = voeValue(1, 0xFFFE, &message, std::nullopt);
    ASSERT_EQ(write("voe/data", w), DlResult(DL_OK)) << c.what;
    std::vector<uint8_t> received;
    for (int i = 0; i < 200 && received.empty(); ++i) {
      // The buffer is exactly as long as the message, so each counted byte beyond 8 lies outside
      // it.
      Variant r = voeValue(1, 0xFFFE, nullptr, 8u);
      // Switched on for this one read and reset before any check, since a failing ASSERT leaves
      // the test at once and the wrong count would follow into the next tests.
      g_voeExtraCount = c.extra;
      const DlResult result = read("voe/data", r);
      g_voeExtraCount = 0;
      if (result == DlResult(DL_OK)) {
        const auto* t = tableOf<fbs::VoeData>(r);
        ASSERT_NE(t, nullptr) << c.what;
        received = bytesOf(t->response()->data());
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    // Without the cut to the buffer size the answer would have 16 bytes in the first case and
    // would need almost 4 GiB in the second.
    EXPECT_EQ(received, message) << c.what;
  }
}

// A master that cannot name its interface number: a read that gives its own
// buffer size answers that failure, not a read on interface 0.
class NoInterfaceNumberMaster : public EthercatMaster {
 public:
  using EthercatMaster::EthercatMaster;
  // Reports a failure and leaves the output untouched, so a node that ignores the return value
  // would go on with whatever number it started from.
  uint32_t u32GetInterfaceNumber(uint32_t*) override { return 0xF0EC0007; }
};

TEST_F(CemMailboxNodes, VoeReadWithItsOwnLengthAnswersAFailedInterfaceNumber) {
  // A second master beside the running instance, used just by the node below. Nothing of it is
  // registered, so the node is called directly and not through the client.
  NoInterfaceNumberMaster master(CemManagerAccess::data(poCEM_EthercatManager.load()), 7);
  VoeData node(&master);
  DlResult result = DL_OK;
  Variant answer;
  // The own length of 8 matters: it takes the path on which the node does not have to ask for the
  // mailbox size.
  Variant request = voeValue(2, 1003, nullptr, 8u);
  node.onRead("", &request, [&](DlResult r, const Variant* v) {
    result = r;
    if (v != nullptr) answer = *v;
  });
  EXPECT_EQ(result, DlResult(DL_SUBMODULE_FAILURE));
  Variant expected;
  // The expected buffer is made by the same helper from the same code, so the byte comparison
  // covers the whole diagnosis. The sizes are asserted first, because memcmp would otherwise read
  // past the shorter buffer.
  createDiagnosisResponse(&expected, 0xF0EC0007);
  ASSERT_EQ(answer.getSize(), expected.getSize());
  EXPECT_EQ(std::memcmp(answer.getData(), expected.getData(), expected.getSize()), 0);
}

// Sends each of the 256 flag bytes into the bit structure and back. In both helpers the first
// argument is the destination: the one called EcmToFbs fills the ECM structure from the byte, and
// FbsToEcm goes the other way.
TEST(CemElementFlags, CopiedBitForBit) {
  // The counter is wider than the byte it produces; a uint8_t would wrap from 255 to 0 and the
  // loop would not end.
  for (unsigned value = 0; value < 256; ++value) {
    rECM_SOE_ELEMENT_FLAGS ecm{};
    transcriptElementFlagsEcmToFbs(&ecm, static_cast<uint8_t>(value));
    uint8_t back = 0;
    transcriptElementFlagsFbsToEcm(&back, &ecm);
    EXPECT_EQ(back, value);
  }
}

// ---- file transfer program nodes ---------------------------------------------

struct Foe {
  std::optional<uint8_t> type = 2;
  // The second drive, which mixedSegment gives file access when the fixture's withFoe returns
  // true.
  std::optional<uint16_t> address = 1002;
  std::optional<std::vector<uint8_t>> data;
  std::optional<uint32_t> maxLength;
  std::optional<std::string> filename = std::string("firmware.bin");
  std::optional<uint32_t> password;
  // In microseconds or not, the unit is not visible here; what the tests show is that a request
  // without it is stored with the value 1000000.
  std::optional<uint32_t> timeout;
  // Sends the outer table without its request, which the node has to refuse.
  bool noRequest = false;
};

// Both the data and the file name have to be written before the table is opened. With noRequest
// the request table is still built but nothing refers to it, so a reader finds the request
// missing.
Variant foeValue(const Foe& f) {
  flatbuffers::FlatBufferBuilder b;
  const auto data = f.data ? b.CreateVector(*f.data).o : 0;
  const auto name = f.filename ? b.CreateString(*f.filename).o : 0;
  const auto start = b.StartTable();
  if (f.type) b.AddElement<uint8_t>(fbs::FoeRequest::VT_ADDRESSTYPE, *f.type);
  if (f.address) b.AddElement<uint16_t>(fbs::FoeRequest::VT_ADDRESS, *f.address);
  if (data != 0) b.AddOffset(fbs::FoeRequest::VT_DATA, flatbuffers::Offset<void>(data));
  if (f.maxLength) b.AddElement<uint32_t>(fbs::FoeRequest::VT_MAXLENGTH, *f.maxLength);
  if (name != 0) b.AddOffset(fbs::FoeRequest::VT_FILENAME, flatbuffers::Offset<void>(name));
  if (f.password) b.AddElement<uint32_t>(fbs::FoeRequest::VT_PASSWORD, *f.password);
  if (f.timeout) b.AddElement<uint32_t>(fbs::FoeRequest::VT_TIMEOUT, *f.timeout);
  const flatbuffers::Offset<fbs::FoeRequest> request(b.EndTable(start));
  b.Finish(fbs::CreateFoe(b, f.noRequest ? flatbuffers::Offset<fbs::FoeRequest>() : request));
  return finished(b);
}

class CemFoeNodes : public CemMailboxNodes {
 protected:
  void SetUp() override {
    // Set before the base SetUp starts the instance and put back after the base TearDown has ended
    // it. Short polling keeps the transfers quick and makes intermediate progress visible.
    cemTimings().foePollMs = 1;
    CemMailboxNodes::SetUp();
  }
  void TearDown() override {
    CemMailboxNodes::TearDown();
    cemTimings().foePollMs = 1000;
  }
  bool withFoe() const override { return true; }

  // Creates a task; its address on success.
  DlResult create(const std::string& node, const Foe& f, std::string* task = nullptr) {
    // On success the node replaces the request in the variant by a string, the full address of the
    // new task. After a refusal there is no string, and *task keeps its former value.
    Variant v = foeValue(f);
    const DlResult r = m_client->createSync(at(node), &v, "");
    if (task != nullptr && v.getType() == VariantType::STRING) *task = v.getString();
    return r;
  }
  struct State {
    comm::datalayer::ProgramTaskState state = comm::datalayer::ProgramTaskState_pending;
    uint32_t progress = 0;
    uint32_t main = 0;
    uint32_t detail = 0;
    std::string entity;
  };
  // Reads a task and flattens it into plain values. The diagnosis members stay 0 and empty as long
  // as the task has no result.
  State state(const std::string& task) {
    Variant v;
    State s;
    EXPECT_EQ(m_client->readSync(task, &v, ""), DlResult(DL_OK)) << task;
    if (const auto* t = tableOf<comm::datalayer::ProgramTask>(v)) {
      s.state = t->state();
      s.progress = t->progress();
      if (t->result() != nullptr) {
        s.main = t->result()->mainDiagnosisCode();
        s.detail = t->result()->detailedDiagnosisCode();
        s.entity = t->result()->entity() != nullptr ? t->result()->entity()->str() : "";
      }
    }
    return s;
  }
  // Follows a task until it has finished; the progress seen on the way.
  // The worker takes the next transfer only once the final hook has
  // returned, so this also waits for it to be idle.
  State finish(const std::string& task, std::vector<uint32_t>* progress = nullptr) {
    // Polls up to 2000 times, 5 ms apart. If the task still runs after that, its last state is
    // returned without an error, so callers check the state themselves.
    State s;
    for (int i = 0; i < 2000; ++i) {
      s = state(task);
      if (progress != nullptr) progress->push_back(s.progress);
      if (s.state == comm::datalayer::ProgramTaskState_done || s.state == comm::datalayer::ProgramTaskState_failed)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A task can show its end shortly before the worker is free. Without this wait a create right
    // afterwards could be refused with DL_LIMIT_MAX.
    for (int i = 0; i < 2000 && CemTestAccess::busy(*EthercatMasterParts::fileTransfers(m_master)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return s;
  }
  // Lists the ids below a node, not full addresses; callers put the node's address in front of an
  // id to read or remove the task.
  std::vector<std::string> tasks(const std::string& node) {
    Variant v;
    EXPECT_EQ(m_client->browseSync(at(node), &v, ""), DlResult(DL_OK));
    std::vector<std::string> ids;
    for (size_t i = 0; i < v.getCount() && v.getStringTable() != nullptr; ++i) ids.push_back(v.getStringTable()[i]);
    return ids;
  }
  // When this returns, the stepping thread has ended and no transfer makes progress until
  // resumeCycles.
  void pauseCycles() {
    m_stepping = false;
    if (m_stepper.joinable()) m_stepper.join();
  }
  // Call it just after pauseCycles: assigning to a std::thread that is still joinable terminates
  // the program.
  void resumeCycles() {
    m_stepping = true;
    m_stepper = std::thread([this] {
      while (m_stepping) {
        m_sched->step(1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
};

TEST_F(CemFoeNodes, DownloadOfOneMebibyteReadsBackThroughAnUpload) {
  std::vector<uint8_t> file(1 << 20);
  // i * 7 alone repeats every 256 bytes. Adding i >> 12 gives each of the 256 blocks of 4096 bytes
  // its own offset (byte 0 is 0, byte 4096 is 1), so swapped or repeated blocks are noticed.
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
  Foe down;
  down.data = file;
  down.password = 0x1234;
  std::string task;
  ASSERT_EQ(create("foe/download", down, &task), DlResult(DL_OK_NO_CONTENT));
  ASSERT_EQ(task.rfind(at("foe/download/"), 0), 0u) << task;
  std::vector<uint32_t> progress;
  const State done = finish(task, &progress);
  ASSERT_EQ(done.state, comm::datalayer::ProgramTaskState_done);
  EXPECT_EQ(done.progress, 100u);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  // Progress has to be reported during the transfer and not jump from 0 to 100. This relies on the
  // file being large enough for the polling to catch a value in between.
  EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](uint32_t p) { return p > 0 && p < 100; }));

  // The parameters keep the request with its defaults, neither bytes nor password.
  Variant parameters;
  ASSERT_EQ(m_client->readSync(task + "/parameters", &parameters, ""), DlResult(DL_OK));
  const auto* stored = tableOf<fbs::Foe>(parameters);
  ASSERT_TRUE(stored != nullptr && stored->request() != nullptr);
  EXPECT_EQ(stored->request()->data(), nullptr);
  // Checked by presence, because password() would give the same default for an absent field as for
  // a stored default.
  EXPECT_FALSE(hasField(stored->request(), fbs::FoeRequest::VT_PASSWORD));
  EXPECT_EQ(stored->request()->timeout(), 1000000u);
  EXPECT_EQ(stored->request()->address(), 1002);
  EXPECT_EQ(stored->request()->filename()->str(), "firmware.bin");
  EXPECT_EQ(stored->response(), nullptr);

  // Upload without maxLength: 32 MiB allowed; the bytes arrive in the parameters.
  std::string up;
  ASSERT_EQ(create("foe/upload", Foe{}, &up), DlResult(DL_OK_NO_CONTENT));
  ASSERT_EQ(finish(up).state, comm::datalayer::ProgramTaskState_done);
  ASSERT_EQ(m_client->readSync(up + "/parameters", &parameters, ""), DlResult(DL_OK));
  // The read above has replaced the buffer, so the earlier pointer is no longer valid and has to
  // be fetched again.
  stored = tableOf<fbs::Foe>(parameters);
  ASSERT_TRUE(stored != nullptr && stored->request() != nullptr && stored->response() != nullptr);
  EXPECT_EQ(stored->request()->maxLength(), 33554432u);
  ASSERT_NE(stored->response()->data(), nullptr);
  // The form with both end iterators also compares the lengths, so a shortened upload fails.
  EXPECT_TRUE(std::equal(file.begin(), file.end(), stored->response()->data()->begin(),
                         stored->response()->data()->end()));

  // Finished tasks are removed on request and leave the browse.
  const std::string id = up.substr(up.rfind('/') + 1);
  EXPECT_EQ(tasks("foe/upload"), std::vector<std::string>{id});
  EXPECT_EQ(m_client->removeSync(up, ""), DlResult(DL_OK));
  EXPECT_TRUE(tasks("foe/upload").empty());
  // A removed task leaves no address behind: reading it fails just like a path that never existed.
  EXPECT_EQ(m_client->readSync(up, &parameters, ""), DlResult(DL_INVALID_ADDRESS));
  EXPECT_EQ(m_client->removeSync(task, ""), DlResult(DL_OK));

  Variant meta;
  ASSERT_EQ(m_client->metadataSync(at("foe/download"), &meta, ""), DlResult(DL_OK));
  const auto* m = tableOf<comm::datalayer::Metadata>(meta);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->nodeClass(), comm::datalayer::NodeClass_Program);
  EXPECT_EQ(m->description()->str(), "This node download files to EtherCAT slaves.");
}

TEST_F(CemFoeNodes, RefusedCreatesLeaveNoTask) {
  struct Case {
    const char* name;
    const char* node;
    std::optional<Foe> foe;  // absent: a plain integer
    DlResult expected;
  };
  // Starts from a request that would be accepted as a download, with three bytes of data, so each
  // case differs in the one thing it is named after.
  auto mod = [](std::function<void(Foe&)> change) {
    Foe f;
    f.data = std::vector<uint8_t>{1, 2, 3};
    change(f);
    return f;
  };
  const std::vector<Case> cases = {
      {"not a buffer", "foe/download", std::nullopt, DL_TYPE_MISMATCH},
      {"request absent", "foe/download", mod([](Foe& f) { f.noRequest = true; }), DL_TYPE_MISMATCH},
      {"address type absent", "foe/download", mod([](Foe& f) { f.type.reset(); }), DL_TYPE_MISMATCH},
      {"address left at 0", "foe/download", mod([](Foe& f) { f.address.reset(); }), DL_TYPE_MISMATCH},
      {"file name absent", "foe/upload", mod([](Foe& f) { f.filename.reset(); }), DL_TYPE_MISMATCH},
      {"download without data", "foe/download", mod([](Foe& f) { f.data.reset(); }), DL_TYPE_MISMATCH},
      {"name of 65 bytes", "foe/download", mod([](Foe& f) { f.filename = std::string(65, 'n'); }), DL_INVALID_VALUE},
      {"name of 65 bytes (upload)", "foe/upload", mod([](Foe& f) { f.filename = std::string(65, 'n'); }),
       DL_INVALID_VALUE},
      {"download of 32 MiB + 1", "foe/download", mod([](Foe& f) { f.data = std::vector<uint8_t>(33554433, 1); }),
       DL_INVALID_VALUE},
      {"upload above 32 MiB", "foe/upload", mod([](Foe& f) { f.maxLength = 33554433; }), DL_INVALID_VALUE},
  };
  for (const auto& c : cases) {
    Variant v;
    if (c.foe) v = foeValue(*c.foe);
    else v.setValue(int32_t(7));
    // All these errors are answered by the create itself. Failures that need the bus, such as a
    // missing slave, appear later in the task's state instead.
    EXPECT_EQ(m_client->createSync(at(c.node), &v, ""), c.expected) << c.name;
  }
  EXPECT_TRUE(tasks("foe/download").empty());
  EXPECT_TRUE(tasks("foe/upload").empty());
  Variant nothing;
  EXPECT_EQ(m_client->createSync(at("foe/download"), &nothing, ""), DlResult(DL_TYPE_MISMATCH));
  Variant any = foeValue(mod([](Foe&) {}));
  // The node accepts creates for new tasks; a plain write with the same valid request is not
  // supported.
  EXPECT_EQ(m_client->writeSync(at("foe/download"), &any, ""), DlResult(DL_UNSUPPORTED));
}

TEST_F(CemFoeNodes, OneTransferAtATimeAndFailuresCarryTheirDiagnosis) {
  // Without cycles the first transfer cannot end: the second is refused on
  // either node and a running task cannot be removed.
  pauseCycles();
  Foe down;
  down.data = std::vector<uint8_t>(4000, 0x5A);
  std::string first;
  ASSERT_EQ(create("foe/download", down, &first), DlResult(DL_OK_NO_CONTENT));
  EXPECT_EQ(create("foe/download", down), DlResult(DL_LIMIT_MAX));
  EXPECT_EQ(create("foe/upload", Foe{}), DlResult(DL_LIMIT_MAX));
  EXPECT_EQ(tasks("foe/download").size(), 1u);
  EXPECT_TRUE(tasks("foe/upload").empty());
  // The refusal concerns the running state: finished tasks are removed without trouble in the
  // other tests.
  EXPECT_EQ(m_client->removeSync(first, ""), DlResult(DL_INVALID_OPERATION_MODE));
  resumeCycles();
  EXPECT_EQ(finish(first).state, comm::datalayer::ProgramTaskState_done);

  struct Case {
    const char* name;
    const char* node;
    Foe foe;
  };
  Foe empty;
  // Present but of length 0. Such a download is accepted and fails as a task, whereas a download
  // without the field is refused at creation.
  empty.data = std::vector<uint8_t>{};
  Foe missing;
  missing.filename = "no-such-file";
  Foe noSlave;
  noSlave.address = 4711;
  noSlave.data = std::vector<uint8_t>{1};
  for (const Case& c : {Case{"empty download", "foe/download", empty}, Case{"file the slave lacks", "foe/upload", missing},
                        Case{"no such slave", "foe/download", noSlave}}) {
    std::string task;
    ASSERT_EQ(create(c.node, c.foe, &task), DlResult(DL_OK_NO_CONTENT)) << c.name;
    const State s = finish(task);
    EXPECT_EQ(s.state, comm::datalayer::ProgramTaskState_failed) << c.name;
    // A failed task also ends at 100, so progress tells that a transfer is over and not that it
    // succeeded; state and diagnosis tell that.
    EXPECT_EQ(s.progress, 100u) << c.name;
    EXPECT_NE(s.main, 0u) << c.name;
    EXPECT_EQ(s.entity, "datalayer") << c.name;
    Variant parameters;
    ASSERT_EQ(m_client->readSync(task + "/parameters", &parameters, ""), DlResult(DL_OK));
    const auto* stored = tableOf<fbs::Foe>(parameters);
    EXPECT_TRUE(stored != nullptr && stored->response() == nullptr) << c.name;
    EXPECT_EQ(m_client->removeSync(task, ""), DlResult(DL_OK)) << c.name;
  }
}

// Failed downloads one after the other, as a client that never removes
// its tasks: every finished task stays listed until it is removed.
TEST_F(CemFoeNodes, FinishedTasksStayUntilRemoved) {
  Foe noSlave;
  noSlave.address = 4711;
  noSlave.data = std::vector<uint8_t>(1 << 10, 0xA5);
  // Stays below the usual bound of 64 kept tasks, so no create is refused here.
  constexpr size_t kCreated = 24;
  std::vector<std::string> ids;
  for (size_t i = 0; i < kCreated; ++i) {
    std::string task;
    ASSERT_EQ(create("foe/download", noSlave, &task), DlResult(DL_OK_NO_CONTENT)) << i;
    ASSERT_EQ(finish(task).state, comm::datalayer::ProgramTaskState_failed) << i;
    ids.push_back(task.substr(task.rfind('/') + 1));
  }
  std::vector<std::string> kept = tasks("foe/download");
  // Both lists are sorted because the order in which a browse returns tasks is not part of what is
  // tested.
  std::sort(kept.begin(), kept.end());
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(kept, ids);
  for (const auto& id : ids) {
    EXPECT_EQ(state(at("foe/download/") + id).state, comm::datalayer::ProgramTaskState_failed) << id;
    EXPECT_EQ(m_client->removeSync(at("foe/download/") + id, ""), DlResult(DL_OK)) << id;
  }
  EXPECT_TRUE(tasks("foe/download").empty());
}

}  // namespace
// A client that creates transfers and never removes them, as an attack:
// the node keeps tasks and their files up to its bounds, refuses more with
// DL_TOO_MANY_OPERATIONS, loses none of the kept ones, and serves again
// once tasks are removed.
TEST_F(CemFoeNodes, KeptTasksAndTheirFilesAreBoundedAndRemovingMakesRoom) {
  struct Restore {
    // A destructor restores the limits, so they also come back when an ASSERT leaves the test
    // early. Later tests in the process share them.
    ~Restore() {
      foeLimits().maxKeptTasks = 64;
      foeLimits().maxKeptBytes = uint64_t{128} << 20;
    }
  } restore;
  // With both bounds this low each case hits just one of them: three files of 1 MiB fill the 3
  // MiB, while six files of 1024 bytes use up the task count at 6 KiB.
  foeLimits().maxKeptTasks = 6;
  foeLimits().maxKeptBytes = 3u << 20;
  const auto inUse = [] {
    // mallinfo2 reports heap blocks in use and memory-mapped blocks separately. Files of 1 MiB may
    // be allocated by mapping, so both numbers are added.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
  };
  const auto removeAll = [this](const std::string& node) {
    for (const auto& id : tasks(node)) EXPECT_EQ(m_client->removeSync(at(node + "/") + id, ""), DlResult(DL_OK)) << id;
  };

  struct Case {
    const char* name;
    size_t bytes;
    size_t kept;
  };
  for (const Case& c : {Case{"files of 1 MiB: the byte bound", 1u << 20, 3}, Case{"small files: the task bound", 1024, 6}}) {
    Foe noSlave;
    noSlave.address = 4711;
    noSlave.data = std::vector<uint8_t>(c.bytes, 0xA5);
    std::vector<std::string> ids;
    const size_t before = inUse();
    int refused = 0;
    for (int i = 0; i < 40; ++i) {
      std::string task;
      const DlResult result = create("foe/download", noSlave, &task);
      if (result == DlResult(DL_TOO_MANY_OPERATIONS)) {
        ++refused;
        continue;
      }
      ASSERT_EQ(result, DlResult(DL_OK_NO_CONTENT)) << c.name << " " << i;
      // Each task is followed to its end before the next create; otherwise the refusal could be
      // DL_LIMIT_MAX from a running transfer instead of the bound under test.
      ASSERT_EQ(finish(task).state, comm::datalayer::ProgramTaskState_failed) << c.name;
      ids.push_back(task.substr(task.rfind('/') + 1));
    }
    EXPECT_EQ(ids.size(), c.kept) << c.name;
    // Of 40 attempts, 37 are refused for the large files and 34 for the small ones.
    EXPECT_EQ(refused, 40 - static_cast<int>(c.kept)) << c.name;
    // For the large files growth may reach 3 MiB of kept data plus 4 MiB of slack. Holding the
    // data of refused creates as well would come to about 40 MiB and fail.
    EXPECT_LT(inUse(), before + (c.kept * c.bytes) + (4u << 20)) << c.name;
    std::vector<std::string> kept = tasks("foe/download");
    std::sort(kept.begin(), kept.end());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(kept, ids) << c.name;
    // One removed makes room for one more.
    ASSERT_EQ(m_client->removeSync(at("foe/download/") + ids.front(), ""), DlResult(DL_OK));
    std::string task;
    ASSERT_EQ(create("foe/download", noSlave, &task), DlResult(DL_OK_NO_CONTENT)) << c.name;
    finish(task);
    // The task just created has used up the freed room, so the node is full again at once.
    EXPECT_EQ(create("foe/download", noSlave), DlResult(DL_TOO_MANY_OPERATIONS)) << c.name;
    removeAll("foe/download");
  }

  // Uploads count the bytes they brought back; the download node's tasks
  // are bounded apart.
  Foe down;
  down.data = std::vector<uint8_t>(1u << 20, 0x3C);
  std::string task;
  ASSERT_EQ(create("foe/download", down, &task), DlResult(DL_OK_NO_CONTENT));
  ASSERT_EQ(finish(task).state, comm::datalayer::ProgramTaskState_done);
  for (int i = 0; i < 3; ++i) {
    std::string up;
    ASSERT_EQ(create("foe/upload", Foe{}, &up), DlResult(DL_OK_NO_CONTENT)) << i;
    ASSERT_EQ(finish(up).state, comm::datalayer::ProgramTaskState_done) << i;
  }
  // Three uploads of 1 MiB reach the 3 MiB bound although just three of six task places are taken,
  // so the refusal comes from the received bytes.
  EXPECT_EQ(create("foe/upload", Foe{}), DlResult(DL_TOO_MANY_OPERATIONS));
  for (const auto& id : tasks("foe/upload")) {
    Variant parameters;
    ASSERT_EQ(m_client->readSync(at("foe/upload/") + id + "/parameters", &parameters, ""), DlResult(DL_OK));
    const auto* stored = tableOf<fbs::Foe>(parameters);
    ASSERT_TRUE(stored != nullptr && stored->response() != nullptr && stored->response()->data() != nullptr);
    EXPECT_EQ(stored->response()->data()->size(), 1u << 20) << id;
  }
  removeAll("foe/upload");
  removeAll("foe/download");
  EXPECT_EQ(create("foe/upload", Foe{}, &task), DlResult(DL_OK_NO_CONTENT));
  // Waits for the last transfer so that the fixture is not taken down while the worker is still
  // busy with it.
  finish(task);
}

// The worker's report of a finished upload replaces the task's parameters
// while the provider's thread copies them for a read: without the task's own
// lock around both, the copy reads a buffer that is being freed.
TEST(CemFoeTask, AFinishedUploadReplacesItsParametersWhileReadsCopyThem) {
  flatbuffers::FlatBufferBuilder b;
  const auto request = fbs::CreateFoeRequestDirect(b, fbs::Addresstype_fixed, 1001, nullptr, 4096, "firmware.bin");
  b.Finish(fbs::CreateFoe(b, request));
  const Variant initial = finished(b);
  // The task is used without node, provider or bus; the two sides that can collide are called
  // directly.
  DownloadTask task("abcdefgh", &initial);
  const std::vector<uint8_t> bytes(4096, 0x5A);
  // Both are atomic because the reader thread and the test thread share them.
  std::atomic<bool> done{false};
  std::atomic<int> unreadable{0};
  std::thread reader([&] {
    while (!done.load()) {
      const Variant copy = task.getParameters();
      // Verification is the detector: a copy taken from a half-replaced buffer is unlikely to pass
      // it. The reader just counts, and the test thread judges the sum after the join.
      if (tableOf<fbs::Foe>(copy) == nullptr) ++unreadable;
    }
  });
  // 2000 replacements give the reader many chances to copy in the middle of one. Each report
  // carries the same 4096 bytes, so the final content is known.
  for (int i = 0; i < 2000; ++i)
    FoeUploadNode::CallbackTaskState(&task, eCEM_TaskState_DONE, 100, 0, bytes.data(),
                                     static_cast<uint32_t>(bytes.size()));
  done = true;
  // After the join no other thread touches the task, and the counter is final.
  reader.join();
  EXPECT_EQ(unreadable.load(), 0);
  // Held in a named variant because stored points into it. The last report must have added the
  // response and kept the original request, file name included.
  const Variant last = task.getParameters();
  const auto* stored = tableOf<fbs::Foe>(last);
  ASSERT_TRUE(stored != nullptr && stored->response() != nullptr && stored->response()->data() != nullptr);
  EXPECT_EQ(stored->response()->data()->size(), bytes.size());
  ASSERT_NE(stored->request(), nullptr);
  EXPECT_EQ(stored->request()->filename()->str(), "firmware.bin");
}

}  // namespace cem_test
