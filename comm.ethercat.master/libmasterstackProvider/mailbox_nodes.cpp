/*
 * Turns client reads and writes into mailbox calls of the EtherCAT stack: SDO, SoE parameters,
 * VoE, AoE and the CoE information services. A handler checks the FlatBuffers request, maps the
 * address type, settles the buffer size where one is needed, calls the stack and answers through
 * the callback. Stack failures go out as a diagnosis value, while AoE commands can also return
 * device codes inside a normal answer. SDOasync and ParameterAsync start jobs whose response
 * functions answer later and release the read buffer. SDO and Parameter call the stack directly,
 * then share the answering code with those two.
 */
#include "mailbox_nodes.h"

#include "ethercat_master/cem_timings.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "aoe_config_info_generated.h"
#include "aoe_control_generated.h"
#include "aoe_data_generated.h"
#include "entry_description_generated.h"
#include "object_description_generated.h"
#include "object_dictionary_list_generated.h"
#include "parameter_generated.h"
#include "profile_channel_info_generated.h"
#include "sdo_generated.h"
#include "voe_data_generated.h"

namespace comm::ethercat::master {

using comm::datalayer::Variant;

namespace {

// The receive buffer of an SDO upload: its size when a read names none, and
// the most a read may name.
constexpr uint32_t kSdoDefaultMaxLength = 65584;
// The limit itself is allowed: a read naming 1048576 bytes passes, and one naming 1048577 is
// answered with DL_SIZE_MISMATCH.
constexpr uint32_t kSdoMaxLength = 1048576;
// The receive buffer of an SoE parameter read: its size when a read names
// none, which is also the most a read may name.
constexpr uint32_t kSoeMaxLength = 66560;
// The most bytes one AoE data read may name.
constexpr uint32_t kAoeMaxLength = 1048576;

// Results below 0x10000000 count as success even when they are not 0: 0x0FFFFFFF passes and
// 0x10000000 fails. Comparing a result with 0 instead would turn such non-zero successes into
// errors.
bool failed(uint32_t result) { return result >= 0x10000000u; }

// The value lives on this stack frame, so the pointer given to the callback is valid only until
// the callback returns. A caller must leave its handler after this, since the request has now had
// its answer.
void answerDiagnosis(const NodeCallback& callback, uint32_t result) {
  Variant value;
  createDiagnosisResponse(&value, result);
  callback(DL_SUBMODULE_FAILURE, &value);
}

// The number starts at 0, so that is what the caller gets if the master writes nothing.
// VoeData::onRead asks the master itself because it also needs the result code.
uint32_t interfaceNumber(IEthercatMaster* master) {
  uint32_t number = 0;
  master->u32GetInterfaceNumber(&number);
  return number;
}

// The answer of an upload: the first receivedLength bytes of the buffer.
void answerUpload(uint32_t result, uint64_t receivedLength, const uint8_t* buffer, const NodeCallback& callback) {
  // Copies from the buffer but does not release it, so ownership stays with the caller. That lets
  // the same function serve a vector in the direct reads and a new[] buffer in
  // SDOasync::onReadResponse.
  if (failed(result)) return answerDiagnosis(callback, result);
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  // A null buffer becomes an empty vector whatever the length says. The vector has to be finished
  // before the response table is started, because FlatBuffers does not allow one object to be
  // built inside another.
  const auto bytes = builder.CreateVector(buffer, buffer != nullptr ? receivedLength : 0);
  const auto response = fbs::CreateSDOResponse(builder, bytes);
  finalizeFb<fbs::SDOBuilder>(callback, builder, response);
}

// The SDO request with its required fields stored; null otherwise.
const fbs::SDORequest* sdoRequest(const Variant* data, bool write) {
  // The result points into the bytes of data and is valid only as long as they are, so it must not
  // be stored for a job that runs later.
  const auto* outer = verifiedRoot<fbs::SDO>(data);
  if (outer == nullptr) return nullptr;
  const auto* r = outer->request();
  // Presence is tested, not the value, because an absent scalar reads as its default. A client
  // that leaves out subindex 0 would otherwise look the same as one that forgot the field; it must
  // store the 0 to be accepted.
  if (r == nullptr || !hasField(r, fbs::SDORequest::VT_ADDRESSTYPE) || !hasField(r, fbs::SDORequest::VT_ADDRESS) ||
      !hasField(r, fbs::SDORequest::VT_OBJECTINDEX) || !hasField(r, fbs::SDORequest::VT_SUBINDEX))
    return nullptr;
  // Data is demanded for writes only. An empty vector is not null and passes, so a write of zero
  // bytes is a valid request.
  if (write && r->data() == nullptr) return nullptr;
  return r;
}

// Complete access only when exactly CompleteAccess is asked: SingleAccess wins.
bool completeAccess(const fbs::SDORequest* r) { return (static_cast<uint32_t>(r->flags()) & 3u) == 2u; }

// The same check for SoE parameters, used by ParameterAsync and Parameter. The drive number is not
// among the required fields: when it is absent, driveNo() gives the schema's default.
const fbs::ParameterRequest* parameterRequest(const Variant* data, bool write) {
  const auto* outer = verifiedRoot<fbs::Parameter>(data);
  if (outer == nullptr) return nullptr;
  const auto* r = outer->request();
  if (r == nullptr || !hasField(r, fbs::ParameterRequest::VT_ADDRESSTYPE) ||
      !hasField(r, fbs::ParameterRequest::VT_ADDRESS) || !hasField(r, fbs::ParameterRequest::VT_ELEMENTFLAGS) ||
      !hasField(r, fbs::ParameterRequest::VT_IDN))
    return nullptr;
  if (write && r->data() == nullptr) return nullptr;
  return r;
}

// The stack's address type of a request.
template <typename TRequest>
eECM_AddressType stackAddressType(const TRequest* r) {
  // Preset to 0, so an address type the mapping does not write arrives at the stack as 0 and not
  // as an indeterminate value.
  eECM_AddressType type = static_cast<eECM_AddressType>(0);
  mapFbsAddresstypeToEcm(r->addressType(), &type);
  return type;
}

// The receive size of a read: maxLength when stored, else the default; 0
// when a stored maxLength is 0 or above the limit.
template <typename TRequest>
uint32_t receiveSize(const TRequest* r, flatbuffers::voffset_t maxLengthField, uint32_t byDefault, uint32_t limit) {
  // Returns 0 as the sign for a refusal, which callers must turn into DL_SIZE_MISMATCH before
  // allocating. For an SDO read, no maxLength gives 65584, a stored 4096 gives 4096, and a stored
  // 0 or 1048577 gives 0.
  if (!hasField(r, maxLengthField)) return byDefault;
  const uint32_t length = r->maxLength();
  return length > limit ? 0 : length;
}

// Returns a copy that the caller can pass by pointer, since the SoE calls take the flags by
// address.
rECM_SOE_ELEMENT_FLAGS requestFlags(const fbs::ParameterRequest* r) {
  rECM_SOE_ELEMENT_FLAGS flags{};
  transcriptElementFlagsEcmToFbs(&flags, static_cast<uint8_t>(r->elementFlags()));
  return flags;
}

// The request of a CoE information node with addressType and address stored.
template <typename TOuter>
auto coeInfoRequest(const Variant* data) -> decltype(verifiedRoot<TOuter>(data)->request()) {
  // The return type is spelled out with decltype because the nullptr returns and the request
  // pointer would not agree under plain auto deduction.
  const auto* outer = verifiedRoot<TOuter>(data);
  if (outer == nullptr) return nullptr;
  const auto* r = outer->request();
  // FlatBuffers numbers its vtable slots from 4 in steps of 2, so 4 and 6 are the first two fields
  // of the table. A request type used with this template must keep addressType and address in
  // these places, or the wrong fields are checked.
  if (r == nullptr || !hasField(r, 4) || !hasField(r, 6)) return nullptr;
  return r;
}

// Copies no more than the id can hold. A null vector gives an id of zeros, a vector of 2 bytes
// fills the first 2 and leaves the rest 0, and surplus bytes of a longer one are ignored.
rECM_AOE_NET_ID netIdOf(const flatbuffers::Vector<uint8_t>* bytes) {
  rECM_AOE_NET_ID id{};
  if (bytes != nullptr) std::memcpy(id.abyNetId, bytes->data(), std::min<size_t>(bytes->size(), sizeof id.abyNetId));
  return id;
}

// A failure the device gave no code for is the stack's; any code of the
// device reaches the client inside the answer.
bool aoeFailedWithoutCodes(uint32_t result, uint32_t errorCode, uint32_t cmdResult) {
  // With a failed result and codes 0 and 0 this is true, and the client gets a diagnosis. With a
  // failed result and cmdResult 5 it is false, and the 5 travels in the regular response.
  return failed(result) && errorCode == 0 && cmdResult == 0;
}

// The caller lists the vtable slots its operation needs, so reads, writes and combined requests
// share one check on the same request table.
template <typename TOuter, typename... Fields>
const fbs::AoeDataRequest* aoeDataRequest(const Variant* data, Fields... fields) {
  const auto* outer = verifiedRoot<TOuter>(data);
  if (outer == nullptr || outer->request() == nullptr) return nullptr;
  // The list type is deduced from the pack, so a call must name at least one slot and all slots
  // must have the same type, or it does not compile.
  for (flatbuffers::voffset_t f : {fields...})
    if (!hasField(outer->request(), f)) return nullptr;
  return outer->request();
}

// Null bytes mean an answer without a data field, as for a write. A read that received nothing
// passes an empty vector instead, and the client then finds the field present with length 0.
void answerAoeData(const NodeCallback& callback, const std::vector<uint8_t>* bytes, uint32_t errorCode,
                   uint32_t cmdResult) {
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  const auto data = bytes != nullptr ? builder.CreateVector(*bytes) : flatbuffers::Offset<flatbuffers::Vector<uint8_t>>();
  const auto response = fbs::CreateAoeDataResponse(builder, data, errorCode, cmdResult);
  finalizeFb<fbs::AoeDataBuilder>(callback, builder, response);
}

}  // namespace

// The first argument is the target: the whole flag byte is stored into the stack's structure and
// replaces what was there.
void transcriptElementFlagsEcmToFbs(rECM_SOE_ELEMENT_FLAGS* ecm, uint8_t flags) {
  if (ecm != nullptr) ecm->u8Flags = flags;
}

// Fills the byte from the stack's structure, bit by bit. Bits are only added, never cleared, so
// the caller has to start with 0: 0x05 onto 0x00 gives 0x05, but onto 0x02 it gives 0x07.
void transcriptElementFlagsFbsToEcm(uint8_t* flags, const rECM_SOE_ELEMENT_FLAGS* ecm) {
  if (flags == nullptr || ecm == nullptr) return;
  for (int bit = 0; bit < 8; ++bit)
    if ((ecm->u8Flags & (1u << bit)) != 0) *flags = static_cast<uint8_t>(*flags | (1u << bit));
}

// Finds the receive size for a VoE read that names none. On failure the stack's code is returned
// and *size is left as it was.
uint32_t VoeData::getMailboxOutSize(uint32_t number, eECM_AddressType type, uint16_t address, uint32_t* size) {
  // A request with address type 0 is first resolved to a station address through the online info,
  // and the configuration is then looked up with type 1. If the slave reports station address
  // 1001, the second call asks for type 1 and address 1001.
  if (static_cast<uint32_t>(type) == 0) {
    rECM_SLAVE_ONLINE_INFO online{};
    const uint32_t result = u32ECM_GetSlaveOnlineInfo(number, type, address, &online);
    if (failed(result)) return result;
    type = static_cast<eECM_AddressType>(1);
    address = online.u16StationAddress;
  }
  rECM_SLAVE_CONFIG_INFO config{};
  const uint32_t result = u32ECM_GetSlaveConfigInfo(number, type, address, &config);
  if (failed(result)) return result;
  *size = config.rMbxOut.u32Size;
  return result;
}

// Sends the bytes to the slave and waits with m_u32TimeoutMs. Success is reported with DL_OK and
// no value, so nothing the slave may send back is seen here; a client fetches that with a read.
void VoeData::onWrite(const std::string&, const Variant* data, const NodeCallback& callback) {
  const auto* r = coeInfoRequest<fbs::VoeData>(data);
  if (r == nullptr || r->data() == nullptr) return callback(DL_TYPE_MISMATCH, nullptr);
  eECM_AddressType type = static_cast<eECM_AddressType>(0);
  mapFbsAddresstypeToEcm(r->addressType(), &type);
  // Gives the stack a readable address to go with length 0 when the vector is empty. The other
  // direct writes in this file do the same.
  static const uint8_t kNone = 0;
  const auto* bytes = r->data();
  const uint32_t result = u32ECM_VoeWrite(interfaceNumber(m_poMaster), type, r->address(),
                                          bytes->size() != 0 ? bytes->data() : &kNone, bytes->size(), m_u32TimeoutMs);
  if (failed(result)) return answerDiagnosis(callback, result);
  callback(DL_OK, nullptr);
}

// Fetches a VoE message into a buffer sized either by the client or by the slave's configured
// output mailbox. Both sizes face the same limit before anything is allocated.
void VoeData::onRead(const std::string&, const Variant* data, const NodeCallback& callback) {
  const auto* r = coeInfoRequest<fbs::VoeData>(data);
  if (r == nullptr) return callback(DL_TYPE_MISMATCH, nullptr);
  eECM_AddressType type = static_cast<eECM_AddressType>(0);
  mapFbsAddresstypeToEcm(r->addressType(), &type);
  uint32_t number = 0;
  const uint32_t numberResult = m_poMaster->u32GetInterfaceNumber(&number);
  uint32_t size = 0;
  // One client must not make the provider thread allocate any amount.
  const uint32_t limit = cemLimits().voeReadMaxBytes.load();
  // A maxLength of 0 is accepted here, unlike in the SDO reads: it leads to an empty buffer and a
  // null pointer for the stack. With a limit of 2000, a size of 2000 is served and 2001 is
  // refused.
  if (hasField(r, fbs::VoeDataRequest::VT_MAXLENGTH)) {
    size = r->maxLength();
    if (failed(numberResult)) return answerDiagnosis(callback, numberResult);
  } else {
    const uint32_t result = getMailboxOutSize(number, type, r->address(), &size);
    if (failed(result)) return answerDiagnosis(callback, result);
  }
  // The mailbox size comes from a configuration a client loads: bounded alike.
  if (size > limit) return callback(DL_RESOURCE_UNAVAILABLE, nullptr);
  std::vector<uint8_t> buffer(size, 0);
  ECM_UINT32 received = 0;
  // The last argument is 0, where the write passes m_u32TimeoutMs, so this read does not apply the
  // node's own timeout.
  const uint32_t result =
      u32ECM_VoeRead(number, type, r->address(), size != 0 ? buffer.data() : nullptr, size, &received, 0);
  if (failed(result)) return answerDiagnosis(callback, result);
  // Never more than the buffer: a count beyond it would be bytes the slave
  // did not send, and a count near 4 GiB an allocation of that size.
  buffer.resize(std::min<size_t>(received, buffer.size()));
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  const auto bytes = builder.CreateVector(buffer);
  const auto response = fbs::CreateVoeDataResponse(builder, bytes);
  finalizeFb<fbs::VoeDataBuilder>(callback, builder, response);
}

// Asks the master object and not the stack function, so no interface number is needed. The answer
// has the full length of the id in any case, with zeros where the master wrote nothing.
void AoeConfigInfo::onRead(const std::string&, const Variant* data, const NodeCallback& callback) {
  const auto* r = coeInfoRequest<fbs::AoeConfigInfo>(data);
  if (r == nullptr) return callback(DL_TYPE_MISMATCH, nullptr);
  eECM_AddressType type = static_cast<eECM_AddressType>(0);
  mapFbsAddresstypeToEcm(r->addressType(), &type);
  rECM_AOE_NET_ID id{};
  const uint32_t result = m_poMaster->u32AoeGetNetId(type, r->address(), &id);
  if (failed(result)) return answerDiagnosis(callback, result);
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  const auto netId = builder.CreateVector(id.abyNetId, sizeof id.abyNetId);
  const auto response = fbs::CreateAoeConfigInfoResponse(builder, netId);
  finalizeFb<fbs::AoeConfigInfoBuilder>(callback, builder, response);
}

// A write that answers with a value: the client receives the error code and the command result of
// the device, not just a status.
void AoeControl::onWrite(const std::string&, const Variant* data, const NodeCallback& callback) {
  const auto* outer = verifiedRoot<fbs::AoeControl>(data);
  const auto* r = outer != nullptr ? outer->request() : nullptr;
  if (r == nullptr) return callback(DL_TYPE_MISMATCH, nullptr);
  // Slots 4 to 16 are the first seven fields of the table, and each must be stored. The data
  // pointer is used further down without a null check, so this loop must stay ahead of it.
  for (flatbuffers::voffset_t f : {4, 6, 8, 10, 12, 14, 16})
    if (!hasField(r, f)) return callback(DL_TYPE_MISMATCH, nullptr);
  eECM_AddressType type = static_cast<eECM_AddressType>(0);
  mapFbsAddresstypeToEcm(r->addressType(), &type);
  const rECM_AOE_NET_ID id = netIdOf(r->netId());
  static const uint8_t kNone = 0;
  // Both codes have to start at 0. If the stack fails before it reaches the device and writes
  // neither, the zeros are what marks the failure as the stack's own.
  ECM_UINT32 errorCode = 0;
  ECM_UINT32 cmdResult = 0;
  const uint32_t result = u32ECM_AoeWriteControl(interfaceNumber(m_poMaster), type, r->address(), &id, r->port(),
                                                 r->aoeState(), r->deviceState(),
                                                 r->data()->size() != 0 ? r->data()->data() : &kNone,
                                                 r->data()->size(), &errorCode, &cmdResult, m_u32TimeoutMs);
  // Tests the codes together with the result. Checking the result alone would hide the device's
  // codes behind a general diagnosis.
  if (aoeFailedWithoutCodes(result, errorCode, cmdResult)) return answerDiagnosis(callback, result);
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  const auto response = fbs::CreateAoeControlResponse(builder, errorCode, cmdResult);
  finalizeFb<fbs::AoeControlBuilder>(callback, builder, response);
}

void AoeData::onRead(const std::string&, const Variant* data, const NodeCallback& callback) {
  // Six slots are required, 4 to 14. A read brings no data, so slot 16, which onWrite asks for, is
  // left out, and the read length in slot 18 may be absent.
  const auto* r = aoeDataRequest<fbs::AoeData>(data, 4, 6, 8, 10, 12, 14);
  if (r == nullptr) return callback(DL_TYPE_MISMATCH, nullptr);
  eECM_AddressType type = static_cast<eECM_AddressType>(0);
  mapFbsAddresstypeToEcm(r->addressType(), &type);
  const rECM_AOE_NET_ID id = netIdOf(r->netId());
  uint32_t length = 0;
  // A length stored by the client wins, even when it is 0. Otherwise the master's default for this
  // slave is used, and a failure to get one is folded into length 0.
  if (hasField(r, fbs::AoeDataRequest::VT_READLENGTH)) {
    length = r->readLength();
  } else if (failed(m_poMaster->u32AoeGetDefaultLength(type, r->address(), &length))) {
    length = 0;
  }
  // Covers three cases with one answer: a stored 0, no default available, and more than 1048576
  // bytes. It must come before the buffer is created, as the length decides the allocation.
  if (length == 0 || length > kAoeMaxLength) return callback(DL_SIZE_MISMATCH, nullptr);
  std::vector<uint8_t> buffer(length, 0);
  ECM_UINT32 received = 0;
  ECM_UINT32 errorCode = 0;
  ECM_UINT32 cmdResult = 0;
  const uint32_t result =
      u32ECM_AoeRead(interfaceNumber(m_poMaster), type, r->address(), &id, r->port(), r->indexGroup(),
                     r->indexOffset(), buffer.data(), length, &received, &errorCode, &cmdResult, m_u32TimeoutMs);
  if (aoeFailedWithoutCodes(result, errorCode, cmdResult)) return answerDiagnosis(callback, result);
  // Never more than the buffer: a count beyond it would be bytes the slave
  // did not send, and a count near 4 GiB an allocation of that size.
  buffer.resize(std::min<size_t>(received, buffer.size()));
  // Also reached when the device reported an error code. The buffer has then been cut to the bytes
  // that arrived, often none, and the codes tell the client why.
  answerAoeData(callback, &buffer, errorCode, cmdResult);
}

void AoeData::onWrite(const std::string&, const Variant* data, const NodeCallback& callback) {
  // Slot 16 joins the list of the read because the data vector is used below without a null check.
  const auto* r = aoeDataRequest<fbs::AoeData>(data, 4, 6, 8, 10, 12, 14, 16);
  if (r == nullptr) return callback(DL_TYPE_MISMATCH, nullptr);
  eECM_AddressType type = static_cast<eECM_AddressType>(0);
  mapFbsAddresstypeToEcm(r->addressType(), &type);
  const rECM_AOE_NET_ID id = netIdOf(r->netId());
  static const uint8_t kNone = 0;
  ECM_UINT32 errorCode = 0;
  ECM_UINT32 cmdResult = 0;
  const uint32_t result = u32ECM_AoeWrite(interfaceNumber(m_poMaster), type, r->address(), &id, r->port(),
                                          r->indexGroup(), r->indexOffset(),
                                          r->data()->size() != 0 ? r->data()->data() : &kNone, r->data()->size(),
                                          &errorCode, &cmdResult, m_u32TimeoutMs);
  if (aoeFailedWithoutCodes(result, errorCode, cmdResult)) return answerDiagnosis(callback, result);
  // Null instead of a buffer leaves the data field out, so the client gets the two codes alone.
  answerAoeData(callback, nullptr, errorCode, cmdResult);
}

// One AoE command that writes and then reads, offered as a write since the client has to bring
// data. The bytes read come back in the answer.
void ReadWrite::onWrite(const std::string&, const Variant* data, const NodeCallback& callback) {
  const auto* r = aoeDataRequest<fbs::AoeData>(data, 4, 6, 8, 10, 12, 14, 16, 18);
  if (r == nullptr) return callback(DL_TYPE_MISMATCH, nullptr);
  eECM_AddressType type = static_cast<eECM_AddressType>(0);
  mapFbsAddresstypeToEcm(r->addressType(), &type);
  const rECM_AOE_NET_ID id = netIdOf(r->netId());
  const uint32_t writeLength = r->data()->size();
  const uint32_t readLength = r->readLength();
  // One buffer serves both directions, so it must fit the longer one. Writing 4 bytes and reading
  // 10 takes 10 bytes: the first 4 hold the request and the other 6 start as 0. Writing 10 and
  // reading 4 also takes 10, and is not measured against the limit because the client has sent
  // that much itself.
  const uint32_t size = std::max(writeLength, readLength);
  // Refused only when both lengths are 0. A command with just one direction is let through.
  if (size == 0) return callback(DL_SIZE_MISMATCH, nullptr);
  // The read length is the client's word: a buffer larger than the bytes the
  // request brings along is bounded.
  if (readLength > writeLength && readLength > cemLimits().aoeReadWriteMaxBytes.load())
    return callback(DL_RESOURCE_UNAVAILABLE, nullptr);
  std::vector<uint8_t> buffer(size, 0);
  std::copy(r->data()->begin(), r->data()->end(), buffer.begin());
  ECM_UINT32 received = 0;
  ECM_UINT32 errorCode = 0;
  ECM_UINT32 cmdResult = 0;
  // The read length comes before the write length. Both are uint32_t, so swapping them would
  // compile and send the wrong number of bytes.
  const uint32_t result = u32ECM_AoeReadWrite(interfaceNumber(m_poMaster), type, r->address(), &id, r->port(),
                                              r->indexGroup(), r->indexOffset(), buffer.data(), readLength,
                                              writeLength, &received, &errorCode, &cmdResult, m_u32TimeoutMs);
  if (aoeFailedWithoutCodes(result, errorCode, cmdResult)) return answerDiagnosis(callback, result);
  // Never more than the buffer: a count beyond it would be bytes the slave
  // did not send, and a count near 4 GiB an allocation of that size.
  buffer.resize(std::min<size_t>(received, buffer.size()));
  answerAoeData(callback, &buffer, errorCode, cmdResult);
}

// Lists object indices as 16-bit entries. List types 0 to 5 are accepted, and a missing one is
// refused like a value of 6 or more.
void ObjectDictionaryList::onRead(const std::string&, const Variant* data, const NodeCallback& callback) {
  const auto* r = coeInfoRequest<fbs::ObjectDictionaryList>(data);
  if (r == nullptr || !hasField(r, fbs::ObjectDictionaryListRequest::VT_LISTTYPE) || r->listType() > 5)
    return callback(DL_TYPE_MISMATCH, nullptr);
  eECM_AddressType type = static_cast<eECM_AddressType>(0);
  mapFbsAddresstypeToEcm(r->addressType(), &type);
  // Counts entries, not bytes: the default of 8000 takes 16000 bytes. The default is not compared
  // with the byte limit; only a count named by the client is.
  uint32_t count = 8000;
  if (hasField(r, fbs::ObjectDictionaryListRequest::VT_MAXCOUNT)) {
    count = r->maxCount();
    // The limit is kept in bytes and halved for the comparison. With a limit of 16000 bytes, 8000
    // entries pass and 8001 are refused.
    if (count == 0) return callback(DL_SIZE_MISMATCH, nullptr);
    // One client must not make the provider thread allocate any amount.
    if (count > cemLimits().coeInfoMaxBytes.load() / sizeof(uint16_t))
      return callback(DL_RESOURCE_UNAVAILABLE, nullptr);
  }
  // A buffer the host cannot give is refused, not a reason to end the process.
  std::vector<uint16_t> entries;
  // The vector is declared outside the try block so that it outlives it. Only the allocation is
  // guarded, and nothing has been asked of the slave when it fails.
  try {
    entries.assign(count, 0);
  } catch (const std::bad_alloc&) {
    return callback(DL_RESOURCE_UNAVAILABLE, nullptr);
  }
  ECM_UINT32 received = 0;
  const uint32_t result = u32ECM_CoeGetOdList(interfaceNumber(m_poMaster), type, r->address(), r->listType(),
                                              entries.data(), count, &received, m_u32TimeoutMs);
  if (failed(result)) return answerDiagnosis(callback, result);
  // The received number is in entries too, matching the count passed in. Cutting the vector keeps
  // the unused zeros out of the answer, where they would look like index 0.
  entries.resize(std::min<size_t>(received, entries.size()));
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  const auto indices = builder.CreateVector(entries);
  const auto response = fbs::CreateObjectDictionaryListResponse(builder, indices);
  finalizeFb<fbs::ObjectDictionaryListBuilder>(callback, builder, response);
}

// Returns the description bytes as the stack delivers them, without taking them apart; reading
// them is up to the client.
void ObjectDescription::onRead(const std::string&, const Variant* data, const NodeCallback& callback) {
  const auto* r = coeInfoRequest<fbs::ObjectDescription>(data);
  if (r == nullptr || !hasField(r, fbs::ObjectDescriptionRequest::VT_OBJECTINDEX))
    return callback(DL_TYPE_MISMATCH, nullptr);
  eECM_AddressType type = static_cast<eECM_AddressType>(0);
  mapFbsAddresstypeToEcm(r->addressType(), &type);
  uint32_t length = 65584;
  // Unlike receiveSize, this tells the two refusals apart: 0 is DL_SIZE_MISMATCH, while a length
  // above the configured limit is DL_RESOURCE_UNAVAILABLE. A client can react to the second by
  // asking for less.
  if (hasField(r, fbs::ObjectDescriptionRequest::VT_MAXLENGTH)) {
    length = r->maxLength();
    if (length == 0) return callback(DL_SIZE_MISMATCH, nullptr);
    if (length > cemLimits().coeInfoMaxBytes.load()) return callback(DL_RESOURCE_UNAVAILABLE, nullptr);
  }
  // A buffer the host cannot give is refused, not a reason to end the process.
  std::vector<uint8_t> buffer;
  try {
    buffer.assign(length, 0);
  } catch (const std::bad_alloc&) {
    return callback(DL_RESOURCE_UNAVAILABLE, nullptr);
  }
  ECM_UINT32 received = 0;
  const uint32_t result = u32ECM_CoeGetObjectDescription(interfaceNumber(m_poMaster), type, r->address(),
                                                         r->objectIndex(), buffer.data(), length, &received,
                                                         m_u32TimeoutMs);
  if (failed(result)) return answerDiagnosis(callback, result);
  // Never more than the buffer: a count beyond it would be bytes the slave
  // did not send, and a count near 4 GiB an allocation of that size.
  buffer.resize(std::min<size_t>(received, buffer.size()));
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  const auto bytes = builder.CreateVector(buffer);
  const auto response = fbs::CreateObjectDescriptionResponse(builder, bytes);
  finalizeFb<fbs::ObjectDescriptionBuilder>(callback, builder, response);
}

// Like ObjectDescription, but for one entry of an object.
void EntryDescription::onRead(const std::string&, const Variant* data, const NodeCallback& callback) {
  const auto* r = coeInfoRequest<fbs::EntryDescription>(data);
  // Subindex and value info must be stored even when they are 0, since a missing field could not
  // be told from a wanted 0.
  if (r == nullptr || !hasField(r, fbs::EntryDescriptionRequest::VT_OBJECTINDEX) ||
      !hasField(r, fbs::EntryDescriptionRequest::VT_SUBINDEX) ||
      !hasField(r, fbs::EntryDescriptionRequest::VT_VALUEINFO))
    return callback(DL_TYPE_MISMATCH, nullptr);
  eECM_AddressType type = static_cast<eECM_AddressType>(0);
  mapFbsAddresstypeToEcm(r->addressType(), &type);
  uint32_t length = 65584;
  if (hasField(r, fbs::EntryDescriptionRequest::VT_MAXLENGTH)) {
    length = r->maxLength();
    if (length == 0) return callback(DL_SIZE_MISMATCH, nullptr);
    if (length > cemLimits().coeInfoMaxBytes.load()) return callback(DL_RESOURCE_UNAVAILABLE, nullptr);
  }
  // A buffer the host cannot give is refused, not a reason to end the process.
  std::vector<uint8_t> buffer;
  try {
    buffer.assign(length, 0);
  } catch (const std::bad_alloc&) {
    return callback(DL_RESOURCE_UNAVAILABLE, nullptr);
  }
  ECM_UINT32 received = 0;
  const uint32_t result = u32ECM_CoeGetEntryDescription(interfaceNumber(m_poMaster), type, r->address(),
                                                        r->objectIndex(), r->subIndex(), r->valueInfo(),
                                                        buffer.data(), length, &received, m_u32TimeoutMs);
  if (failed(result)) return answerDiagnosis(callback, result);
  // Never more than the buffer: a count beyond it would be bytes the slave
  // did not send, and a count near 4 GiB an allocation of that size.
  buffer.resize(std::min<size_t>(received, buffer.size()));
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  const auto bytes = builder.CreateVector(buffer);
  const auto response = fbs::CreateEntryDescriptionResponse(builder, bytes);
  finalizeFb<fbs::EntryDescriptionBuilder>(callback, builder, response);
}

// The record has a fixed size, so there is no client length to check and no buffer to allocate, in
// contrast to the description reads above.
void ProfileChannelInfo::onRead(const std::string&, const Variant* data, const NodeCallback& callback) {
  const auto* r = coeInfoRequest<fbs::ProfileChannelInfo>(data);
  if (r == nullptr || !hasField(r, fbs::ProfileChannelInfoRequest::VT_CHANNEL))
    return callback(DL_TYPE_MISMATCH, nullptr);
  eECM_AddressType type = static_cast<eECM_AddressType>(0);
  mapFbsAddresstypeToEcm(r->addressType(), &type);
  rECM_PROFILE_CHANNEL_INFO record{};
  const uint32_t result =
      u32ECM_CoeGetProfileChannelInfo(interfaceNumber(m_poMaster), type, r->address(), r->channel(), &record);
  if (failed(result)) return answerDiagnosis(callback, result);
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  // The name may fill its array without a terminating zero; strnlen stops at the array's end where
  // strlen would run past it. The string is built before the response table, as FlatBuffers
  // demands.
  const auto name = builder.CreateString(record.szDisplayName, strnlen(record.szDisplayName, sizeof record.szDisplayName));
  const auto response =
      fbs::CreateProfileChannelInfoResponse(builder, record.u16ProfileNumber, record.u16AdditionalInfo, name);
  finalizeFb<fbs::ProfileChannelInfoBuilder>(callback, builder, response);
}

// Serves a slave's object through a job, so the provider thread does not wait for the mailbox. The
// answer then comes from onReadResponse after this function has returned.
void SDOasync::onRead(const std::string&, const Variant* data, const NodeCallback& callback) {
  const auto* r = sdoRequest(data, false);
  if (r == nullptr) return callback(DL_TYPE_MISMATCH, nullptr);
  // The two lowest flag bits decide: 1 gives false, 2 gives true, 3 gives false again. Higher bits
  // are ignored.
  const bool complete = completeAccess(r);
  const eECM_AddressType type = stackAddressType(r);
  const uint32_t length = receiveSize(r, fbs::SDORequest::VT_MAXLENGTH, kSdoDefaultMaxLength, kSdoMaxLength);
  if (length == 0) return callback(DL_SIZE_MISMATCH, nullptr);
  const uint32_t number = interfaceNumber(m_poMaster);
  // Both conditions are needed. Address 0 with another address type is not the master and takes
  // the job path.
  if (r->address() == 0 && static_cast<uint32_t>(type) == 1) {
    // The master's own object dictionary: answered at once.
    std::vector<uint8_t> buffer(length, 0);
    ECM_UINT32 received = 0;
    const uint32_t result = u32ECM_CoeSdoUpload(number, type, 0, r->objectIndex(), r->subIndex(), complete ? 1 : 0,
                                                buffer.data(), length, &received, m_u32TimeoutMs);
    return answerUpload(result, std::min<uint64_t>(received, buffer.size()), buffer.data(), callback);
  }
  // The buffer goes with the job; onReadResponse releases it.
  auto* buffer = new uint8_t[length]();
  uint32_t received = 0;
  // From here on the client gets exactly one answer: from onReadResponse if the job was created,
  // or from the branch below if it was not.
  const uint32_t result = m_poMaster->u32CreateAsyncJobCoeSdoUpload(
      number, type, r->address(), r->objectIndex(), r->subIndex(), complete ? 1 : 0, buffer, length, &received,
      m_u32TimeoutMs, &SDOasync::onReadResponse, callback);
  // With no job there will be no onReadResponse to release the buffer, so it is released here.
  // Doing this after a successful start would free memory the job still writes to.
  if (failed(result)) {
    delete[] buffer;
    answerDiagnosis(callback, result);
  }
}

void SDOasync::onWrite(const std::string&, const Variant* data, const NodeCallback& callback) {
  const auto* r = sdoRequest(data, true);
  if (r == nullptr) return callback(DL_TYPE_MISMATCH, nullptr);
  const bool complete = completeAccess(r);
  const eECM_AddressType type = stackAddressType(r);
  const uint32_t number = interfaceNumber(m_poMaster);
  const auto* bytes = r->data();
  // The same split as in onRead. The direct download ends in onWriteResponse, so a client sees the
  // same answers whether the master or a slave was addressed.
  if (r->address() == 0 && static_cast<uint32_t>(type) == 1) {
    static const uint8_t kNone = 0;
    const uint32_t result =
        u32ECM_CoeSdoDownload(number, type, 0, r->objectIndex(), r->subIndex(), complete ? 1 : 0,
                              bytes->size() != 0 ? bytes->data() : &kNone, bytes->size(), m_u32TimeoutMs);
    return onWriteResponse(result, callback);
  }
  // The stack takes the bytes before the call returns and only reads them.
  const uint32_t result = m_poMaster->u32CreateAsyncJobCoeSdoDownload(
      number, type, r->address(), r->objectIndex(), r->subIndex(), complete ? 1 : 0,
      const_cast<uint8_t*>(bytes->data()), bytes->size(),
      m_u32TimeoutMs, &SDOasync::onWriteResponse, callback);
  // A successful start is left unanswered here. Calling the callback now would report success
  // before the slave has taken the data, and onWriteResponse would then answer a second time.
  if (failed(result)) answerDiagnosis(callback, result);
}

// Runs when the job is done. The bytes are copied into the answer first and the buffer is released
// after that; the order cannot be turned round. The buffer must come from new[], to match the
// delete[].
void SDOasync::onReadResponse(uint32_t result, unsigned long receivedLength, uint8_t* buffer, NodeCallback callback) {
  answerUpload(result, receivedLength, buffer, callback);
  delete[] buffer;
}

// Used as the job's response and also called directly, by SDO::onWrite and by the master's own
// download, so it relies on nothing but its arguments.
void SDOasync::onWriteResponse(uint32_t result, NodeCallback callback) {
  if (failed(result)) return answerDiagnosis(callback, result);
  callback(DL_OK, nullptr);
}

// Reads an SoE parameter through a job. There is no shortcut for the master as in SDOasync, so
// every address goes the same way.
void ParameterAsync::onRead(const std::string&, const Variant* data, const NodeCallback& callback) {
  const auto* r = parameterRequest(data, false);
  if (r == nullptr) return callback(DL_TYPE_MISMATCH, nullptr);
  const eECM_AddressType type = stackAddressType(r);
  rECM_SOE_ELEMENT_FLAGS flags = requestFlags(r);
  // Default and limit are the same number, so a client can only ask for less: 66560 is accepted
  // and 66561 is refused.
  const uint32_t length = receiveSize(r, fbs::ParameterRequest::VT_MAXLENGTH, kSoeMaxLength, kSoeMaxLength);
  if (length == 0) return callback(DL_SIZE_MISMATCH, nullptr);
  // The buffer goes with the job; onReadResponse releases it.
  auto* buffer = new uint8_t[length]();
  uint32_t received = 0;
  const uint32_t result = m_poMaster->u32CreateAsyncJobSoeParamRead(
      interfaceNumber(m_poMaster), type, r->address(), r->driveNo(), &flags, r->idn(), buffer, length, &received,
      m_u32TimeoutMs, &ParameterAsync::onReadResponse, callback);
  // The buffer still belongs to this function when the start fails, and is released before the
  // diagnosis goes out.
  if (failed(result)) {
    delete[] buffer;
    answerDiagnosis(callback, result);
  }
}

void ParameterAsync::onWrite(const std::string&, const Variant* data, const NodeCallback& callback) {
  const auto* r = parameterRequest(data, true);
  if (r == nullptr) return callback(DL_TYPE_MISMATCH, nullptr);
  const eECM_AddressType type = stackAddressType(r);
  rECM_SOE_ELEMENT_FLAGS flags = requestFlags(r);
  // The stack takes the bytes before the call returns and only reads them.
  const uint32_t result = m_poMaster->u32CreateAsyncJobSoeParamWrite(
      interfaceNumber(m_poMaster), type, r->address(), r->driveNo(), &flags, r->idn(),
      const_cast<uint8_t*>(r->data()->data()),
      r->data()->size(), m_u32TimeoutMs, &ParameterAsync::onWriteResponse, callback);
  if (failed(result)) answerDiagnosis(callback, result);
}

// Takes over the buffer and releases it on both paths. Parameter::onRead calls it directly as
// well, so a caller must pass memory from new[] and not touch it afterwards.
void ParameterAsync::onReadResponse(uint32_t result, unsigned long receivedLength, uint8_t* buffer,
                                    rECM_SOE_ELEMENT_FLAGS elementFlags, NodeCallback callback) {
  if (failed(result)) {
    delete[] buffer;
    return answerDiagnosis(callback, result);
  }
  // Has to be 0, because the conversion only adds bits.
  uint8_t flags = 0;
  transcriptElementFlagsFbsToEcm(&flags, &elementFlags);
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  const auto bytes = builder.CreateVector(buffer, buffer != nullptr ? receivedLength : 0);
  // CreateVector has copied the bytes into the builder, so the buffer can go before the response
  // is finished. Moving this line up would copy from freed memory.
  delete[] buffer;
  const auto response = fbs::CreateParameterResponse(builder, static_cast<fbs::ElementFlags>(flags), bytes);
  finalizeFb<fbs::ParameterBuilder>(callback, builder, response);
}

// Answers with the element flags, whereas an SDO write answers with no value. The data argument is
// left at its default, so the response carries no bytes.
void ParameterAsync::onWriteResponse(uint32_t result, rECM_SOE_ELEMENT_FLAGS elementFlags, NodeCallback callback) {
  if (failed(result)) return answerDiagnosis(callback, result);
  uint8_t flags = 0;
  transcriptElementFlagsFbsToEcm(&flags, &elementFlags);
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  const auto response = fbs::CreateParameterResponse(builder, static_cast<fbs::ElementFlags>(flags));
  finalizeFb<fbs::ParameterBuilder>(callback, builder, response);
}

// The direct form of SDOasync::onRead: the stack is called for slaves too, and the client has its
// answer before this function returns. The provider thread is busy until then.
void SDO::onRead(const std::string&, const Variant* data, const NodeCallback& callback) {
  const auto* r = sdoRequest(data, false);
  if (r == nullptr) return callback(DL_TYPE_MISMATCH, nullptr);
  const uint32_t length =
      receiveSize(r, fbs::SDORequest::VT_MAXLENGTH, kSdoDefaultMaxLength, kSdoMaxLength);
  if (length == 0) return callback(DL_SIZE_MISMATCH, nullptr);
  std::vector<uint8_t> buffer(length, 0);
  ECM_UINT32 received = 0;
  const uint32_t result = u32ECM_CoeSdoUpload(interfaceNumber(m_poMaster), stackAddressType(r), r->address(),
                                              r->objectIndex(), r->subIndex(), completeAccess(r) ? 1 : 0,
                                              buffer.data(), length, &received, m_u32TimeoutMs);
  // The count is held to the buffer size because answerUpload copies as many bytes as it is told.
  // If the stack reports 100 for a buffer of 64, 64 are sent.
  answerUpload(result, std::min<uint64_t>(received, buffer.size()), buffer.data(), callback);
}

// Shares the request check and the answer with SDOasync::onWrite; what differs is that the
// download runs to its end here.
void SDO::onWrite(const std::string&, const Variant* data, const NodeCallback& callback) {
  const auto* r = sdoRequest(data, true);
  if (r == nullptr) return callback(DL_TYPE_MISMATCH, nullptr);
  static const uint8_t kNone = 0;
  const auto* bytes = r->data();
  const uint32_t result = u32ECM_CoeSdoDownload(interfaceNumber(m_poMaster), stackAddressType(r), r->address(),
                                                r->objectIndex(), r->subIndex(), completeAccess(r) ? 1 : 0,
                                                bytes->size() != 0 ? bytes->data() : &kNone, bytes->size(),
                                                m_u32TimeoutMs);
  SDOasync::onWriteResponse(result, callback);
}

// The qualifier is needed. Without it the name would find this member first, and the function
// would call itself without end.
void Parameter::transcriptElementFlagsEcmToFbs(rECM_SOE_ELEMENT_FLAGS* ecm, uint8_t flags) {
  master::transcriptElementFlagsEcmToFbs(ecm, flags);
}

// Forwards with the same qualifier for the same reason. As in the function behind it, bits are
// added to *flags, so it must start at 0.
void Parameter::transcriptElementFlagsFbsToEcm(uint8_t* flags, const rECM_SOE_ELEMENT_FLAGS* ecm) {
  master::transcriptElementFlagsFbsToEcm(flags, ecm);
}

// The direct form of ParameterAsync::onRead. It hands a new[] buffer to the shared response
// function, which releases it; a vector here would be freed twice.
void Parameter::onRead(const std::string&, const Variant* data, const NodeCallback& callback) {
  const auto* r = parameterRequest(data, false);
  if (r == nullptr) return callback(DL_TYPE_MISMATCH, nullptr);
  rECM_SOE_ELEMENT_FLAGS flags{};
  transcriptElementFlagsEcmToFbs(&flags, static_cast<uint8_t>(r->elementFlags()));
  const uint32_t length =
      receiveSize(r, fbs::ParameterRequest::VT_MAXLENGTH, kSoeMaxLength, kSoeMaxLength);
  if (length == 0) return callback(DL_SIZE_MISMATCH, nullptr);
  // Released by the answer, as a job's buffer is.
  auto* buffer = new uint8_t[length]();
  ECM_UINT32 received = 0;
  const uint32_t result = u32ECM_SoeRead(interfaceNumber(m_poMaster), stackAddressType(r), r->address(),
                                         r->driveNo(), &flags, r->idn(), buffer, length, &received, m_u32TimeoutMs);
  // The flags were passed to the stack by address, so the answer shows what they hold after the
  // call. The length is capped before it is handed on, and the buffer must not be used after this
  // line.
  ParameterAsync::onReadResponse(result, std::min<uint32_t>(received, length), buffer, flags, callback);
}

void Parameter::onWrite(const std::string&, const Variant* data, const NodeCallback& callback) {
  const auto* r = parameterRequest(data, true);
  if (r == nullptr) return callback(DL_TYPE_MISMATCH, nullptr);
  rECM_SOE_ELEMENT_FLAGS flags{};
  transcriptElementFlagsEcmToFbs(&flags, static_cast<uint8_t>(r->elementFlags()));
  static const uint8_t kNone = 0;
  const auto* bytes = r->data();
  const uint32_t result = u32ECM_SoeWrite(interfaceNumber(m_poMaster), stackAddressType(r), r->address(),
                                          r->driveNo(), &flags, r->idn(), bytes->size() != 0 ? bytes->data() : &kNone,
                                          bytes->size(), m_u32TimeoutMs);
  // Success and failure both end here, so the client receives the same form of answer as from a
  // write through a job, with the flags as they stand after the call.
  ParameterAsync::onWriteResponse(result, flags, callback);
}

}  // namespace comm::ethercat::master
