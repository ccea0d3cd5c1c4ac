/*
 * Runs a real EtherCAT master stack against a simulated segment inside the test process and boots
 * a Sercos and a CiA 402 axis profile on top of it. The profiles ask for parameters through an
 * adapter that runs each request as a blocking mailbox transfer on its own thread. Such a transfer
 * ends only while the bus is cycled, so whoever waits for one has to keep cycling. In a running
 * test, cycleIn exchanges frames, delivers finished answers and lets the profiles read the input
 * image; cycleOut then fills the output image for the next exchange. The profiles have to go
 * before the bus, since their adapters still use it while they wind up.
 */
#include "ecat_axis_join.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ecm_sim.h"
#include "ecatlink/link_contract.h"
#include "masterstack/ecm_api.h"
#include "memory_map_generated.h"
#include "comm/axisprofile/canopen_profile.h"
#include "comm/axisprofile/sercos_profile.h"

namespace ecatjoin {

using namespace comm::axisprofile;
using comm::datalayer::DlResult;
using comm::datalayer::Variant;

namespace {

// The context is the segment that the bus passed to ecmSimAttach, so the bus must detach its port
// before that segment is destroyed.
bool simProcess(void* ctx, uint8_t* frame, size_t size) {
  return static_cast<ecat_segment::Segment*>(ctx)->processFrame(frame, size);
}

// The master is given a pointer straight into the bus's vectors, and the two numbers it passes are
// ignored. Once the provider is registered the vectors must not be resized, or the master would
// keep a pointer to freed memory.
ECM_UINT32 imageRequest(void* c, ECM_UINT32, ECM_UINT32, ECM_UINT8** p, bool output) {
  auto* bus = static_cast<StandInBus*>(c);
  *p = output ? bus->out.data() : bus->in.data();
  return ECM_S_OK;
}
ECM_UINT32 outRequest(void* c, ECM_UINT32 a, ECM_UINT32 b, ECM_UINT8** p) { return imageRequest(c, a, b, p, true); }
ECM_UINT32 inRequest(void* c, ECM_UINT32 a, ECM_UINT32 b, ECM_UINT8** p) { return imageRequest(c, a, b, p, false); }
// There is nothing to give back, as the bus owns both images for its whole life.
ECM_UINT32 release(void*, ECM_UINT32, ECM_UINT32) { return ECM_S_OK; }

// A vtable starts with two 16-bit sizes, and each field's entry takes two bytes after them: field
// 0 is at 4, field 1 at 6.
constexpr flatbuffers::voffset_t vt(int field) { return static_cast<flatbuffers::voffset_t>(4 + 2 * field); }

// The answer as the master's parameter node gives it: a response table
// whose field 0 holds the bytes, in field 1 of the root.
Variant answerValue(const std::vector<uint8_t>& bytes) {
  // The parts are built from the inside out, because FlatBuffers cannot create a vector or a table
  // while another table is open.
  flatbuffers::FlatBufferBuilder b;
  const auto vec = b.CreateVector(bytes);
  const auto start = b.StartTable();
  b.AddOffset(vt(0), vec);
  const auto response = b.EndTable(start);
  const auto root = b.StartTable();
  b.AddOffset(vt(1), flatbuffers::Offset<void>(response));
  b.Finish(flatbuffers::Offset<void>(b.EndTable(root)));
  Variant value;
  value.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return value;
}

constexpr uint32_t kTimeoutMs = 2000;

}  // namespace

StandInBus::StandInBus(uint32_t number, const ecat_segment::SegmentDescription& desc)
    : m_number(number), m_segment(desc) {
  // The process id keeps test programs that run at the same time apart, and the counter does so
  // for buses within one program. Port name and folder both carry the pair, so no two of them
  // meet.
  static std::atomic<int> serial{0};
  const std::string id = std::to_string(::getpid()) + "_" + std::to_string(serial++);
  m_port = "drvjoin" + id;
  m_dir = (std::filesystem::temp_directory_path() / ("drvjoin_" + id)).string();
  std::filesystem::create_directories(m_dir);
  m_eni = m_dir + "/ethercat.xml";
  // The temporary stream is closed at the end of this statement, so the file is complete on disk
  // before up() passes its path to the master.
  std::ofstream(m_eni) << ecat_segment::generateEni(desc);
  // The segment is attached under the port name before the master is created, because the link
  // parameters below name this same port.
  ecmSimAttach(m_port.c_str(), &simProcess, &m_segment);
  rECM_MASTER_INIT_PARAMS_TYPE02 init{};
  init.u32Type = 2;
  rEMLL_LINK_PARAMS_SOCKET_API link{};
  link.linkParms.dwSignature = EMLL_PARAMS_SIGNATURE_SOCKET_API;
  link.linkParms.dwSize = sizeof link;
  // The structure is zeroed and one byte less than the field is copied, so the text stays
  // terminated even if it is cut.
  std::strncpy(link.linkParms.szDriverIdent, "SocketApi", sizeof link.linkParms.szDriverIdent - 1);
  std::strncpy(link.szAdapterName, m_port.c_str(), sizeof link.szAdapterName - 1);
  // A constructor has no result to return, so the code is kept: up() gives up on it, and the
  // destructor deletes the master only if there is one.
  m_created = u32ECM_CreateMaster(m_number, &init, sizeof init, &link, sizeof link);
}

// The master goes first, while the port it is linked to still has a segment behind it. The error
// code overload keeps a folder that cannot be removed from throwing out of the destructor.
StandInBus::~StandInBus() {
  if (m_created == ECM_S_OK) u32ECM_DeleteMaster(m_number);
  ecmSimDetach(m_port.c_str());
  std::error_code ec;
  std::filesystem::remove_all(m_dir, ec);
}

bool StandInBus::up() {
  if (m_created != ECM_S_OK) return false;
  uECM_MASTER_CONFIG_PARAMS c{};
  c.rType03.u32Type = 3;
  c.rType03.u32CycleTimeUs = 1000;
  c.rType03.rTimeouts.u32MasterStateChangeTimeoutMs = 2000;
  c.rType03.rTimeouts.u32MailboxCommandTimeoutMs = 2000;
  // The length passed includes the terminating zero of the path.
  if (u32ECM_Configure(m_number, &c, m_eni.c_str(), static_cast<uint32_t>(m_eni.size() + 1)) != ECM_S_OK) return false;
  ECM_UINT32 outSize = 0, inSize = 0;
  if (u32ECM_GetProcessDataSize(m_number, &outSize, &inSize) != ECM_S_OK) return false;
  // The images get their final size before the provider is registered, since from then on the
  // master may ask for their addresses.
  out.assign(outSize, 0);
  in.assign(inSize, 0);
  rECM_PROCESS_DATA_MEMORY_PROVIDER_EX1 rec{outSize, inSize, &outRequest, &release, &outRequest,
                                            &release,  &inRequest, &release};
  if (u32ECM_RegisterProcessDataMemoryProviderEx1(m_number, this, &rec) != ECM_S_OK) return false;
  if (u32ECM_SetMasterState(m_number, eECM_State_OP, 0) != ECM_S_OK) return false;
  // The state change needs frames to be exchanged, and nobody else cycles the bus here. The loop
  // therefore cycles and asks in turn, and gives up after 2000 rounds so that a segment that never
  // reaches OP fails the test and does not hang it.
  for (int i = 0; i < 2000; ++i) {
    eECM_State s = eECM_State_UNKNOWN;
    u32ECM_GetMasterState(m_number, &s);
    if (s == eECM_State_OP) return true;
    cycle();
  }
  return false;
}

void StandInBus::cycle() {
  ECM_UINT32 frames = 0;
  // Received frames are taken in before new ones are sent, so the answers to what this call sends
  // are processed by the next call at the latest from here.
  u32ECM_ProcessAllRxFrames(m_number, nullptr);
  u32ECM_SendAllCyclicFrames(m_number, &frames);
  u32ECM_SendAllAcyclicFrames(m_number, &frames);
  u32ECM_ProcessAdministration(m_number, nullptr);
}

uint32_t StandInBus::whileCycling(const std::function<uint32_t()>& call) {
  // The async policy is needed. A deferred call would run only inside get(), so its future would
  // never report ready and the loop would cycle for ever.
  auto f = std::async(std::launch::async, call);
  while (f.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) cycle();
  return f.get();
}

// ---- adapter -----------------------------------------------------------------

StandInAdapter::StandInAdapter(StandInBus& bus) : m_bus(bus) { m_trace.setConstantProfileData("standin", APR_TYPE_COE); }

StandInAdapter::~StandInAdapter() {
  // Transfers still running end within their time-out; the bus must cycle meanwhile.
  std::list<Pending> left;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The list is moved out under the lock and waited for without it. The answers are then dropped
    // and the callers' records are not touched, as these may no longer exist.
    left.swap(m_pending);
  }
  for (auto& p : left) {
    while (p.answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) m_bus.cycle();
  }
}

AxisProfileResult StandInAdapter::getParamResponseData(const Variant* answer, size_t length, uint8_t* buffer) {
  return m_unpack.getParamResponseData(answer, length, buffer);
}

StandInAdapter::Transfer StandInAdapter::read(const ReadParameterRequestData& request) {
  Transfer t;
  // The buffer takes up to 256 bytes; after the call it is cut to the length the drive answered,
  // or to nothing on a failure.
  t.data.assign(256, 0);
  ECM_UINT32 len = 0;
  const uint32_t number = m_bus.number();
  // The kind decides which type the request is cast to, without a further check. Whatever is not
  // Canopen is taken as a Sercos request, so kind and real type have to agree.
  if (request.kind == ParameterRequestKind::Canopen) {
    const auto& r = static_cast<const ReadParameterRequestDataCanopen&>(request);
    t.result = u32ECM_CoeSdoUpload(number, eECM_AddressType_STATION, r.address, r.objectIndex, r.subIndex, 0,
                                   t.data.data(), static_cast<ECM_UINT32>(t.data.size()), &len, kTimeoutMs);
  } else {
    const auto& r = static_cast<const ReadParameterRequestDataSercos&>(request);
    rECM_SOE_ELEMENT_FLAGS flags{r.elements};
    t.result = u32ECM_SoeRead(number, eECM_AddressType_STATION, r.address, r.driveNumber, &flags, r.idn,
                              t.data.data(), static_cast<ECM_UINT32>(t.data.size()), &len, kTimeoutMs);
  }
  t.data.resize(t.result == ECM_S_OK ? len : 0);
  return t;
}

StandInAdapter::Transfer StandInAdapter::write(const WriteParameterRequestData& request) {
  Transfer t;
  const uint32_t number = m_bus.number();
  if (request.kind == ParameterRequestKind::Canopen) {
    const auto& r = static_cast<const WriteParameterRequestDataCanopen&>(request);
    // The bytes are copied into the transfer to have a buffer of its own for the call. They are
    // cleared at the end, so that a finished write delivers an empty answer and not its own data.
    t.data.assign(r.data, r.data + r.size);
    t.result = u32ECM_CoeSdoDownload(number, eECM_AddressType_STATION, r.address, r.objectIndex, r.subIndex, 0,
                                     t.data.data(), static_cast<ECM_UINT32>(t.data.size()), kTimeoutMs);
  } else {
    const auto& r = static_cast<const WriteParameterRequestDataSercos&>(request);
    t.data.assign(r.data, r.data + r.size);
    rECM_SOE_ELEMENT_FLAGS flags{0x40};
    t.result = u32ECM_SoeWrite(number, eECM_AddressType_STATION, r.address, r.driveNumber, &flags, r.idn,
                               t.data.data(), static_cast<ECM_UINT32>(t.data.size()), kTimeoutMs);
  }
  t.data.clear();
  return t;
}

AxisProfileResult StandInAdapter::send(ParameterResponseCallbackData* record, std::function<Transfer()> transfer) {
  if (record == nullptr) return APR_NULL_POINTER;
  uint64_t sequence = 0;
  {
    // This lock is released before the adapter's own is taken. tick() holds the adapter's lock
    // while it takes the record's, so nesting the two the other way round here could deadlock.
    std::lock_guard<std::mutex> lock(record->mutex);
    // The new number makes an answer still under way for an earlier request on this record fail
    // the comparison in tick(). It has to be raised before the new transfer starts.
    sequence = ++record->sequence;
    record->received.store(false, std::memory_order_release);
    record->result = DL_OK;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_requests;
  m_pending.push_back(Pending{record, sequence, std::async(std::launch::async, std::move(transfer))});
  return APR_OK;
}

AxisProfileResult StandInAdapter::readSingleParamAsync(ParameterResponseCallbackData* record,
                                                       const ReadParameterRequestData& request) {
  if (request.kind == ParameterRequestKind::Canopen) {
    // The transfer runs on another thread after this call has returned, so it works on a copy and
    // not on the caller's reference.
    const ReadParameterRequestDataCanopen copy = static_cast<const ReadParameterRequestDataCanopen&>(request);
    return send(record, [this, copy] { return read(copy); });
  }
  const ReadParameterRequestDataSercos copy = static_cast<const ReadParameterRequestDataSercos&>(request);
  return send(record, [this, copy] { return read(copy); });
}

AxisProfileResult StandInAdapter::writeSingleParamAsync(ParameterResponseCallbackData* record,
                                                        const WriteParameterRequestData& request) {
  // The request's data is the caller's: copied before the transfer starts.
  if (request.kind == ParameterRequestKind::Canopen) {
    const auto& r = static_cast<const WriteParameterRequestDataCanopen&>(request);
    // The shared pointer keeps the bytes alive for as long as the transfer needs them, and it
    // keeps the lambda copyable, which std::function demands.
    auto bytes = std::make_shared<std::vector<uint8_t>>(r.data, r.data + r.size);
    const uint16_t address = r.address, index = r.objectIndex;
    const uint8_t sub = r.subIndex;
    char text[16];
    // A CANopen write is noted with four hexadecimal digits, so index 0x6040 becomes W6040. A
    // Sercos write below is noted in decimal, so number 134 becomes W134. The note is made when
    // the write is asked for, so writes that fail later are listed too.
    std::snprintf(text, sizeof text, "W%04X", index);
    logWrite(text);
    return send(record, [this, bytes, address, index, sub] {
      return write(WriteParameterRequestDataCanopen(bytes->data(), bytes->size(), address, index, sub));
    });
  }
  const auto& r = static_cast<const WriteParameterRequestDataSercos&>(request);
  auto bytes = std::make_shared<std::vector<uint8_t>>(r.data, r.data + r.size);
  const uint16_t address = r.address, idn = r.idn;
  const uint8_t drive = r.driveNumber;
  logWrite("W" + std::to_string(idn));
  return send(record, [this, bytes, address, drive, idn] {
    return write(WriteParameterRequestDataSercos(bytes->data(), bytes->size(), address, drive, idn));
  });
}

// This takes the lock itself, and the mutex is not recursive. It must therefore be called without
// the lock held, as the write path does before it goes on to send().
void StandInAdapter::logWrite(const std::string& entry) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_writes.push_back(entry);
}

std::vector<std::string> StandInAdapter::writes() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_writes;
}

void StandInAdapter::clearWrites() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_writes.clear();
}

// Counts what went through send(), that is the asynchronous requests; the synchronous calls do not
// pass there.
int StandInAdapter::requests() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

bool StandInAdapter::pending() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return !m_pending.empty();
}

// Delivers finished transfers to their records on the caller's thread. Transfers still running are
// merely polled and stay in the list, so a tick never waits for the bus.
void StandInAdapter::tick() {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto it = m_pending.begin(); it != m_pending.end();) {
    if (it->answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      ++it;
      continue;
    }
    Transfer t = it->answer.get();
    ParameterResponseCallbackData* record = it->record;
    {
      std::lock_guard<std::mutex> recordLock(record->mutex);
      if (record->sequence == it->sequence) {  // an answer for a request given up on is dropped
        // A failed transfer sets the result but leaves the record's value as it was, so the result
        // must be looked at before the value.
        if (t.result == ECM_S_OK) record->value = answerValue(t.data);
        record->result = t.result == ECM_S_OK ? DlResult(DL_OK) : DlResult(DL_SUBMODULE_FAILURE);
        // The flag is set last and with release order, so a reader that sees it with acquire order
        // also sees the value and the result.
        record->received.store(true, std::memory_order_release);
      }
    }
    it = m_pending.erase(it);
  }
}

AxisProfileResult StandInAdapter::readSingleParamSync(const ReadParameterRequestData& request, size_t length,
                                                      uint8_t* buffer) {
  if (buffer == nullptr) return APR_NULL_POINTER;
  Transfer t;
  // The lambda writes to t by reference from another thread. This is valid because whileCycling
  // returns only after that call has ended.
  m_bus.whileCycling([&] {
    t = read(request);
    return t.result;
  });
  if (t.result != ECM_S_OK) return APR_DL_READ;
  // At most length bytes are written, and fewer if the drive sent fewer: an answer of 2 bytes for
  // a length of 4 leaves the last two bytes of the buffer as they were.
  std::memcpy(buffer, t.data.data(), std::min(length, t.data.size()));
  return APR_OK;
}

// Waits for the transfer while cycling the bus on the calling thread. Writes made this way do not
// appear in writes().
AxisProfileResult StandInAdapter::writeSingleParamSync(const WriteParameterRequestData& request) {
  return m_bus.whileCycling([&] { return write(request).result; }) == ECM_S_OK ? APR_OK : APR_DL_ERROR;
}

AxisProfileResult StandInAdapter::readSlaveStateSync(const ReadSlaveStateDataBase&, std::string* text) {
  // The master's state is reported for whichever slave is asked about, and any state other than OP
  // reads as preop.
  eECM_State s = eECM_State_UNKNOWN;
  u32ECM_GetMasterState(m_bus.number(), &s);
  if (text != nullptr) *text = s == eECM_State_OP ? "op" : "preop";
  return APR_OK;
}
AxisProfileResult StandInAdapter::readFieldbusMasterStateSync(std::string* text) {
  return readSlaveStateSync(ReadSlaveStateDataBase{}, text);
}
AxisProfileResult StandInAdapter::readSlaveStatusSync(const ReadSlaveStateDataBase&, uint32_t& status) {
  status = 0;
  return APR_OK;
}
AxisProfileResult StandInAdapter::readFieldbusMasterStatusSync(uint32_t& status) {
  status = 0;
  return APR_OK;
}
AxisProfileResult StandInAdapter::readSlaveDcConfigInfoSync(uint16_t, DcConfigInfo& info) {
  info = DcConfigInfo{};  // the stand-in's drives run without distributed clocks
  return APR_OK;
}

// ---- profiles ------------------------------------------------------------------

uint32_t bootProfile(AxisProfile& profile, StandInBus& bus, uint16_t address, const std::vector<MapVariable>& inputs,
                     const std::vector<MapVariable>& outputs, const StateMachineState* state) {
  // Each step needs the ones before it: address, names of the mapped values, layout of the two
  // images, state, then init and its methods. The first failure ends the boot and its code is
  // returned.
  if (AxisProfileResult r = profile.setDeviceAddress(address); r != APR_OK) return r;
  auto build = [](std::vector<MapVariable> vars, flatbuffers::FlatBufferBuilder& b) {
    // The list goes into the table in the order it has here, so this sort is what puts the
    // variables in order of name. A FlatBuffers lookup by key is a binary search and would miss
    // entries in an unsorted list. The vector is a copy, so the caller's order is kept.
    std::sort(vars.begin(), vars.end(), [](const MapVariable& x, const MapVariable& y) { return x.name < y.name; });
    std::vector<flatbuffers::Offset<comm::datalayer::Variable>> list;
    for (const auto& v : vars) list.push_back(comm::datalayer::CreateVariableDirect(b, v.name.c_str(), v.bitOffset, v.bitSize));
    b.Finish(comm::datalayer::CreateMemoryMapDirect(b, &list, 1));
    return flatbuffers::GetRoot<comm::datalayer::MemoryMap>(b.GetBufferPointer());
  };
  for (const auto& v : inputs)
    profile.getMappingHandler()->configureInputValue(static_cast<InputMappingValueID>(v.id), v.name.c_str());
  for (const auto& v : outputs)
    profile.getMappingHandler()->configureOutputValue(static_cast<OutputMappingValueID>(v.id), v.name.c_str());
  // The memory maps passed on below lie in the buffers of these builders, so the builders are
  // declared out here and outlive both calls.
  flatbuffers::FlatBufferBuilder inB, outB;
  if (AxisProfileResult r = profile.getMappingHandler()->initRealTimeMappingInput(
          build(inputs, inB), static_cast<uint32_t>(bus.in.size()));
      r != APR_OK) {
    return r;
  }
  if (AxisProfileResult r = profile.getMappingHandler()->initRealTimeMappingOutput(
          build(outputs, outB), static_cast<uint32_t>(bus.out.size()));
      r != APR_OK) {
    return r;
  }
  if (AxisProfileResult r = profile.setStateMachineStatus(state); r != APR_OK) return r;
  if (AxisProfileResult r = profile.init(); r != APR_OK) return r;
  int step = 0;
  for (auto& method : profile.getInitMethods()) {
    if (AxisProfileResult r = method(); r != APR_OK) {
      ADD_FAILURE() << profile.getProfileName() << ": init step " << step << " answered 0x" << std::hex << r;
      return r;
    }
    ++step;
  }
  return 0;
}

ecat_segment::SegmentDescription twoDriveSegment(bool userPdo) {
  ecat_segment::SegmentDescription d;
  std::string error;
  EXPECT_TRUE(ecat_segment::parseDescription(
      R"({"cycleTimeUs":1000,"slaves":[
          {"name":"Servo1","vendorId":1638,"productCode":77,"model":"sercos"},
          {"name":"Axis2","vendorId":1638,"productCode":1026,"model":"cia402"}]})",
      d, error))
      << error;
  // The size is checked because a failed parse is only reported, not fatal, and the second slave
  // might then not exist.
  if (userPdo && d.slaves.size() == 2) {
    // The added fields go to the end of the drive's lists, so the offsets of its standard fields
    // stay the same. The longer output list is also how start() recognises this variant.
    d.slaves[1].outputs.push_back({0x2000, 1, 32, 7, "Parameter 1"});
    d.slaves[1].inputs.push_back({0x2000, 2, 32, 7, "Parameter 2"});
  }
  return d;
}

bool StandInDrives::start(const ecat_segment::SegmentDescription& desc, uint32_t masterNumber) {
  bus = std::make_unique<StandInBus>(masterNumber, desc);
  if (!bus->up()) {
    ADD_FAILURE() << "the stand-in's bus did not reach OP";
    return false;
  }
  auto soe = std::make_unique<OnStandIn<sercos::SercosProfile>>("soe", *bus);
  // The adapter is reached through the concrete type, so its address is taken before the pointer
  // is moved into the member of the profile's type. The move passes on ownership but not a new
  // object, so the address stays valid.
  sercosAdapter = &soe->adapter();
  sercos = std::move(soe);
  // The Sercos drive's place in the images: control word and position
  // command out, status word and position feedback in.
  const std::vector<MapVariable> in = {{"S/sw", IN_STATUSWORD, 0, 16}, {"S/pos", IN_POSITION, 16, 32}};
  const std::vector<MapVariable> out = {{"S/cw", OUT_CONTROLWORD, 0, 16}, {"S/tpos", OUT_POSITION, 16, 32}};
  if (uint32_t r = bootProfile(*sercos, *bus, kSercosAddress, in, out, &state); r != 0) {
    ADD_FAILURE() << "Sercos profile boot: 0x" << std::hex << r;
    return false;
  }
  // The CiA 402 drive follows at byte 6: control word, target position,
  // target velocity, mode out; status word, position, velocity, mode display in.
  auto coe = std::make_unique<OnStandIn<canopen::CanopenProfile>>("coe", *bus);
  canopenAdapter = &coe->adapter();
  canopen = std::move(coe);
  std::vector<MapVariable> cin = {{"C/sw", IN_STATUSWORD, 48, 16},
                                  {"C/pos", IN_POSITION, 64, 32},
                                  {"C/vel", IN_VELOCITY, 96, 32},
                                  {"C/opd", IN_OPMODE_DISPLAY, 128, 8}};
  std::vector<MapVariable> cout = {{"C/cw", OUT_CONTROLWORD, 48, 16},
                                   {"C/tpos", OUT_POSITION, 64, 32},
                                   {"C/tvel", OUT_VELOCITY, 96, 32},
                                   {"C/opmode", OUT_OPMODE, 128, 8}};
  // The standard drive has four outputs, so a fifth one means that the user fields were added. Its
  // output starts at bit 136, after 6 + 11 = 17 bytes, and its input at bit 168, after 6 + 15 = 21
  // bytes.
  if (desc.slaves.size() == 2 && desc.slaves[1].outputs.size() > 4) {
    cout.push_back({"C/user1", OUT_USER_PDO_OUTPUT1, 136, 32});  // after the drive's 11 bytes
    cin.push_back({"C/user2", IN_USER_PDO_INPUT1 + 1, 168, 32});  // after its 15 bytes
  }
  if (uint32_t r = bootProfile(*canopen, *bus, kCiaAddress, cin, cout, &state); r != 0) {
    ADD_FAILURE() << "CANopen profile boot: 0x" << std::hex << r;
    return false;
  }
  return true;
}

StandInDrives::~StandInDrives() {
  // the profiles' adapters wait for their transfers while the bus cycles
  sercos.reset();
  // Resetting an empty pointer does nothing, so drives whose start failed halfway are taken down
  // the same way.
  canopen.reset();
  bus.reset();
}

void StandInDrives::cycleIn() {
  // A transfer's thread needs the processor now and then to see the cycles
  // go by; without this pause a loaded machine lets hundreds of cycles pass
  // per mailbox answer and the profiles' cycle-counted time-outs run out.
  if (sercosAdapter->pending() || canopenAdapter->pending()) std::this_thread::sleep_for(std::chrono::microseconds(100));
  // The order lets one call carry data all the way: the exchange brings in new inputs and mailbox
  // answers, tick() hands the answers to their records, and the profiles then work on both. It
  // needs a start() that succeeded, as none of the pointers is checked.
  bus->cycle();
  sercosAdapter->tick();
  canopenAdapter->tick();
  sercos->processDataAt(bus->in.data());
  canopen->processDataAt(bus->in.data());
  sercos->runAllAuxJobs();
  canopen->runAllAuxJobs();
}

// What the profiles write here leaves with the exchange at the start of the next cycleIn, so a
// command takes effect one cycle later.
void StandInDrives::cycleOut() {
  sercos->processDataMdt(bus->out.data());
  canopen->processDataMdt(bus->out.data());
}

namespace {
// The table is released with std::free and not with delete, and the const is cast away for that
// alone. The shared pointer owns the table but not the profile it was made from.
std::shared_ptr<const IAxisProfileC> tableOf(AxisProfile& profile) {
  return std::shared_ptr<const IAxisProfileC>(profile.createCInterface(),
                                              [](const IAxisProfileC* t) { std::free(const_cast<IAxisProfileC*>(t)); });
}
}  // namespace

std::shared_ptr<const IAxisProfileC> StandInDrives::sercosTable() { return tableOf(*sercos); }
std::shared_ptr<const IAxisProfileC> StandInDrives::canopenTable() { return tableOf(*canopen); }

}  // namespace ecatjoin
