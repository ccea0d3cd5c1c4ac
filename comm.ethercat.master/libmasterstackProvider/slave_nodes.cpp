#include "slave_nodes.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "dc_slave_config_info_generated.h"
#include "ethercat_master/cem_timings.h"
#include "dc_slave_online_info_generated.h"
#include "eoe_config_info_generated.h"
#include "slave_address_mapping_generated.h"
#include "slave_config_info_generated.h"
#include "slave_eeprom_generated.h"
#include "slave_online_info_generated.h"
#include "slave_register_generated.h"
#include "slave_state_generated.h"
#include "slave_status_generated.h"
#include "slave_variables_config_info_generated.h"
#include "slave_to_slave_config_info_generated.h"
#include "slave_to_slave_online_info_generated.h"

namespace comm::ethercat::master {

using comm::datalayer::DlResult;
using comm::datalayer::Variant;

namespace {

constexpr uint32_t kNameNotFound = 0xF0ED000Cu;

bool failed(uint32_t result) { return result >= 0x10000000u; }

void answerDiagnosis(const NodeCallback& callback, uint32_t result, DlResult code = DL_SUBMODULE_FAILURE) {
  Variant value;
  createDiagnosisResponse(&value, result);
  callback(code, &value);
}

uint32_t interfaceNumber(IEthercatMaster* master) {
  uint32_t number = 0;
  master->u32GetInterfaceNumber(&number);
  return number;
}

eECM_AddressType stackAddressType(fbs::Addresstype type) {
  eECM_AddressType out = static_cast<eECM_AddressType>(0);
  mapFbsAddresstypeToEcm(type, &out);
  return out;
}

// The request of an outer table whose request begins with addressType and
// address, both stored; null when the value or the request is not sound.
template <typename TOuter, typename TRequest>
const TRequest* addressedRequest(const Variant* data) {
  const auto* outer = verifiedRoot<TOuter>(data);
  if (outer == nullptr) return nullptr;
  const TRequest* request = outer->request();
  if (request == nullptr || !hasField(request, 4) || !hasField(request, 6)) return nullptr;
  return request;
}

// A text of a fixed-size record: up to its first zero byte, never past the record.
std::string_view recordText(const char* text, size_t size) { return std::string_view(text, strnlen(text, size)); }

flatbuffers::Offset<fbs::AddressMappingEntry> mappingEntry(flatbuffers::FlatBufferBuilder& builder,
                                                           const rECM_SLAVE_CONFIG_INFO& record) {
  const auto name = builder.CreateString(recordText(record.szName, sizeof record.szName));
  const auto slave = fbs::CreateAddressedRequest(builder, fbs::Addresstype_fixed, record.u16StationAddress);
  return fbs::CreateAddressMappingEntry(builder, slave, name);
}

template <typename T, size_t N>
std::vector<T> arrayOf(const T (&array)[N]) {
  return std::vector<T>(array, array + N);
}

}  // namespace

void SlaveAddressMapping::onRead(const std::string&, const Variant* data, const NodeCallback& callback) {
  enum class Mode { all, byAddress, byName } mode = Mode::all;
  const fbs::AddressMappingEntry* request = nullptr;
  if (data != nullptr && data->getType() != comm::datalayer::VariantType::UNKNOWN) {
    const auto* outer = verifiedRoot<fbs::SlaveAddressMapping>(data);
    if (outer == nullptr || outer->request() == nullptr) return callback(DL_TYPE_MISMATCH, nullptr);
    request = outer->request();
    const bool bySlave = request->slave() != nullptr;
    const bool byName = request->name() != nullptr;
    if (bySlave && byName) return callback(DL_TYPE_MISMATCH, nullptr);
    if (bySlave) {
      if (!hasField(request->slave(), fbs::AddressedRequest::VT_ADDRESSTYPE) ||
          !hasField(request->slave(), fbs::AddressedRequest::VT_ADDRESS))
        return callback(DL_TYPE_MISMATCH, nullptr);
      mode = Mode::byAddress;
    } else if (byName) {
      mode = Mode::byName;
    }
  }
  const uint32_t number = interfaceNumber(m_poMaster);
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  std::vector<flatbuffers::Offset<fbs::AddressMappingEntry>> entries;
  if (mode == Mode::byAddress) {
    rECM_SLAVE_CONFIG_INFO record{};
    const uint32_t result = u32ECM_GetSlaveConfigInfo(number, stackAddressType(request->slave()->addressType()),
                                                      request->slave()->address(), &record);
    if (failed(result)) return answerDiagnosis(callback, result);
    entries.push_back(mappingEntry(builder, record));
  } else {
    ECM_UINT32 count = 0;
    const uint32_t result = u32ECM_GetNumConfiguredSlaves(number, &count);
    if (failed(result)) return answerDiagnosis(callback, result);
    const std::string_view wanted =
        mode == Mode::byName ? std::string_view(request->name()->c_str(), request->name()->size()) : "";
    bool found = false;
    for (uint32_t n = 0; n < count && n <= 0xFFFF && !found; ++n) {
      rECM_SLAVE_CONFIG_INFO record{};
      const uint32_t r = u32ECM_GetSlaveConfigInfo(number, static_cast<eECM_AddressType>(0),
                                                   static_cast<uint16_t>(0x10000u - n), &record);
      if (failed(r)) return answerDiagnosis(callback, r);
      if (mode == Mode::byName) {
        if (recordText(record.szName, sizeof record.szName) != wanted) continue;
        found = true;
      }
      entries.push_back(mappingEntry(builder, record));
    }
    if (mode == Mode::byName && !found) return answerDiagnosis(callback, kNameNotFound);
  }
  const auto vector = builder.CreateVector(entries);
  const auto response = fbs::CreateSlaveAddressMappingResponse(builder, vector);
  finalizeFb<fbs::SlaveAddressMappingBuilder>(callback, builder, response);
}

void SlaveConfigInfo::onRead(const std::string&, const Variant* data, const NodeCallback& callback) {
  const auto* request = addressedRequest<fbs::SlaveConfigInfo, fbs::AddressedRequest>(data);
  if (request == nullptr) return callback(DL_TYPE_MISMATCH, nullptr);
  rECM_SLAVE_CONFIG_INFO r{};
  const uint32_t result = u32ECM_GetSlaveConfigInfo(interfaceNumber(m_poMaster),
                                                    stackAddressType(request->addressType()), request->address(), &r);
  if (failed(result)) return answerDiagnosis(callback, result);
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  const fbs::EthercatIdentityInfo identity(r.rIdentity.u32VendorId, r.rIdentity.u32ProductCode,
                                           r.rIdentity.u32RevisionNo, r.rIdentity.u32SerialNo);
  const fbs::EthercatMailboxInfo mailboxOut(r.rMbxOut.u16Start | uint32_t{r.rMbxOut.u16Reserved} << 16,
                                            r.rMbxOut.u32Size);
  const fbs::EthercatMailboxInfo mailboxIn(r.rMbxIn.u16Start | uint32_t{r.rMbxIn.u16Reserved} << 16,
                                           r.rMbxIn.u32Size);
  std::vector<fbs::EthercatMemoryInfo> outputs;
  std::vector<fbs::EthercatMemoryInfo> inputs;
  for (const auto& m : r.arOutputs) outputs.emplace_back(m.u32Offset, m.u32Size);
  for (const auto& m : r.arInputs) inputs.emplace_back(m.u32Offset, m.u32Size);
  const auto name = builder.CreateString(recordText(r.szName, sizeof r.szName));
  const auto outputsVector = builder.CreateVectorOfStructs(outputs);
  const auto inputsVector = builder.CreateVectorOfStructs(inputs);
  const auto reserved253 = builder.CreateVector(arrayOf(r.abyReserved253));
  const auto reserved256 = builder.CreateVector(arrayOf(r.au16Reserved256));
  const auto reserved264 = builder.CreateVector(arrayOf(r.au16Reserved264));
  const auto zeros = builder.CreateVector(std::vector<uint32_t>(3, 0));
  const auto reserved292 = builder.CreateVector(arrayOf(r.au16Reserved292));
  const auto reserved300 = builder.CreateVector(arrayOf(r.au16Reserved300));
  const auto* f = r.abyFlags272;
  const auto response = fbs::CreateSlaveConfigInfoResponse(
      builder, r.u16AutoIncAddress, r.u16StationAddress, r.u16AliasAddress, r.u16PhysicsFlags, r.u32SlaveIndex,
      r.u32Flags, r.u16Reserved16, r.u16Reserved18, &identity, name, r.u32MailboxProtocols, &mailboxOut, &mailboxIn,
      outputsVector, inputsVector, r.u16Reserved248, r.u16Reserved250, r.u8Reserved252, reserved253, reserved256,
      reserved264, zeros, f[0] != 0, f[1] != 0, f[2] != 0, f[3] != 0, f[4] != 0, f[5] != 0, f[6] != 0, f[7] != 0,
      r.u32DcCycleTime0, r.u32DcCycleTime1, r.u32DcSync0ShiftTime, reserved292, reserved300);
  finalizeFb<fbs::SlaveConfigInfoBuilder>(callback, builder, response);
}

void SlaveOnlineInfo::onRead(const std::string&, const Variant* data, const NodeCallback& callback) {
  const auto* request = addressedRequest<fbs::SlaveOnlineInfo, fbs::AddressedRequest>(data);
  if (request == nullptr) return callback(DL_TYPE_MISMATCH, nullptr);
  rECM_SLAVE_ONLINE_INFO r{};
  const uint32_t result = u32ECM_GetSlaveOnlineInfo(interfaceNumber(m_poMaster),
                                                    stackAddressType(request->addressType()), request->address(), &r);
  if (failed(result)) return answerDiagnosis(callback, result);
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  const fbs::EthercatIdentityInfo identity(r.rIdentity.u32VendorId, r.rIdentity.u32ProductCode,
                                           r.rIdentity.u32RevisionNo, r.rIdentity.u32SerialNo);
  const auto reserved12 = builder.CreateVector(arrayOf(r.au32Reserved12));
  const auto zeros = builder.CreateVector(std::vector<uint32_t>(4, 0));
  const auto* w = r.au16Reserved52;
  const auto* f = r.abyFlags76;
  const auto response = fbs::CreateSlaveOnlineInfoResponse(
      builder, r.u16AutoIncAddress, r.u16StationAddress, r.u16AliasAddress, r.u16AlStatusCode, r.u32SlaveIndex,
      reserved12, &identity, r.u8State, r.u8RequestedState, r.u16DlStatus, r.u16PortDescriptor, r.u8Present,
      r.u8Reserved51, w[0], w[1], w[2], w[3], w[4], w[5], r.u32DcValue0, r.u32DcValue1, r.u32DcValue2, zeros,
      f[0] != 0, f[1] != 0, f[2] != 0, f[3] != 0);
  finalizeFb<fbs::SlaveOnlineInfoBuilder>(callback, builder, response);
}

void SlaveState::onRead(const std::string&, const Variant* data, const NodeCallback& callback) {
  const auto* request = addressedRequest<fbs::SlaveState, fbs::SlaveStateRequest>(data);
  if (request == nullptr) return callback(DL_TYPE_MISMATCH, nullptr);
  ECM_UINT16 current = 0;
  ECM_UINT16 requested = 0;
  const uint32_t result = u32ECM_GetSlaveState(interfaceNumber(m_poMaster), stackAddressType(request->addressType()),
                                               request->address(), &current, &requested);
  if (failed(result)) return answerDiagnosis(callback, result);
  fbs::EthercatState currentFbs = fbs::EthercatState_unknown;
  fbs::EthercatState requestedFbs = fbs::EthercatState_unknown;
  mapEcmEthercatState(current, &currentFbs);
  mapEcmEthercatState(requested, &requestedFbs);
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  const auto response = fbs::CreateSlaveStateResponse(builder, currentFbs, requestedFbs);
  finalizeFb<fbs::SlaveStateBuilder>(callback, builder, response);
}

void SlaveState::onWrite(const std::string&, const Variant* data, const NodeCallback& callback) {
  const auto* request = addressedRequest<fbs::SlaveState, fbs::SlaveStateRequest>(data);
  if (request == nullptr || !hasField(request, fbs::SlaveStateRequest::VT_STATE))
    return callback(DL_TYPE_MISMATCH, nullptr);
  eECM_State state = static_cast<eECM_State>(0);
  mapFbsEthercatState(request->state(), &state);
  const uint32_t result = u32ECM_SetSlaveState(interfaceNumber(m_poMaster), stackAddressType(request->addressType()),
                                               request->address(), state, 0);
  if (failed(result)) return answerDiagnosis(callback, result);
  callback(DL_OK, nullptr);
}

void SlaveStatus::onRead(const std::string&, const Variant* data, const NodeCallback& callback) {
  const auto* request = addressedRequest<fbs::SlaveStatus, fbs::AddressedRequest>(data);
  if (request == nullptr) return callback(DL_TYPE_MISMATCH, nullptr);
  ECM_UINT32 status = 0;
  const uint32_t result = u32ECM_GetSlaveStatus(interfaceNumber(m_poMaster), stackAddressType(request->addressType()),
                                                request->address(), &status);
  if (failed(result)) return answerDiagnosis(callback, result);
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  const auto response = fbs::CreateSlaveStatusResponse(builder, status);
  finalizeFb<fbs::SlaveStatusBuilder>(callback, builder, response);
}

void SlaveEeprom::onRead(const std::string&, const Variant* data, const NodeCallback& callback) {
  const auto* request = addressedRequest<fbs::SlaveEeprom, fbs::SlaveEepromRequest>(data);
  if (request == nullptr || !hasField(request, fbs::SlaveEepromRequest::VT_OFFSET))
    return callback(DL_TYPE_MISMATCH, nullptr);
  uint32_t count = 64;
  if (hasField(request, fbs::SlaveEepromRequest::VT_COUNT)) {
    count = request->count();
  } else if (request->offset() != 0) {
    return callback(DL_SIZE_MISMATCH, nullptr);
  }
  if (count == 0) return callback(DL_SIZE_MISMATCH, nullptr);
  // The client must not make the provider thread allocate any amount it names.
  if (uint64_t{count} * sizeof(uint16_t) > cemLimits().slaveReadMaxBytes.load())
    return callback(DL_RESOURCE_UNAVAILABLE, nullptr);
  std::vector<uint16_t> buffer(count, 0);
  ECM_UINT32 wordsRead = 0;
  const uint32_t result =
      u32ECM_ReadSlaveEeprom(interfaceNumber(m_poMaster), stackAddressType(request->addressType()),
                             request->address(), request->offset(), buffer.data(), count, &wordsRead, m_u32TimeoutMs);
  if (failed(result)) return answerDiagnosis(callback, result);
  // Never more than the buffer holds, whatever the stack reports.
  buffer.resize(std::min<size_t>(wordsRead, buffer.size()));
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  const auto words = builder.CreateVector(buffer);
  const auto response = fbs::CreateSlaveEepromResponse(builder, words);
  finalizeFb<fbs::SlaveEepromBuilder>(callback, builder, response);
}

void SlaveEeprom::onWrite(const std::string&, const Variant* data, const NodeCallback& callback) {
  const auto* request = addressedRequest<fbs::SlaveEeprom, fbs::SlaveEepromRequest>(data);
  if (request == nullptr || !hasField(request, fbs::SlaveEepromRequest::VT_OFFSET) || request->data() == nullptr)
    return callback(DL_TYPE_MISMATCH, nullptr);
  // The verifier checked the words' alignment: they go to the stack as they lie in the request.
  const auto* words = request->data();
  const uint32_t result = u32ECM_WriteSlaveEeprom(interfaceNumber(m_poMaster), stackAddressType(request->addressType()),
                                                  request->address(), request->offset(), words->data(),
                                                  words->size(), m_u32TimeoutMs);
  if (failed(result)) return answerDiagnosis(callback, result);
  callback(DL_OK, nullptr);
}

void SlaveRegister::onRead(const std::string&, const Variant* data, const NodeCallback& callback) {
  const auto* request = addressedRequest<fbs::SlaveRegister, fbs::SlaveRegisterRequest>(data);
  if (request == nullptr || !hasField(request, fbs::SlaveRegisterRequest::VT_OFFSET))
    return callback(DL_TYPE_MISMATCH, nullptr);
  const uint32_t size = hasField(request, fbs::SlaveRegisterRequest::VT_SIZE) ? request->size() : 1;
  if (size == 0) return callback(DL_SIZE_MISMATCH, nullptr);
  if (size > cemLimits().slaveReadMaxBytes.load()) return callback(DL_RESOURCE_UNAVAILABLE, nullptr);
  std::vector<uint8_t> buffer(size, 0);
  ECM_UINT32 bytesRead = 0;
  const uint32_t result =
      u32ECM_ReadSlaveRegister(interfaceNumber(m_poMaster), stackAddressType(request->addressType()),
                               request->address(), request->offset(), buffer.data(), size, &bytesRead, m_u32TimeoutMs);
  if (failed(result)) return answerDiagnosis(callback, result);
  buffer.resize(std::min<size_t>(bytesRead, buffer.size()));
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  const auto bytes = builder.CreateVector(buffer);
  const auto response = fbs::CreateSlaveRegisterResponse(builder, bytes);
  finalizeFb<fbs::SlaveRegisterBuilder>(callback, builder, response);
}

void SlaveRegister::onWrite(const std::string&, const Variant* data, const NodeCallback& callback) {
  const auto* request = addressedRequest<fbs::SlaveRegister, fbs::SlaveRegisterRequest>(data);
  if (request == nullptr || !hasField(request, fbs::SlaveRegisterRequest::VT_OFFSET) || request->data() == nullptr)
    return callback(DL_TYPE_MISMATCH, nullptr);
  const auto* bytes = request->data();
  const uint32_t result = u32ECM_WriteSlaveRegister(interfaceNumber(m_poMaster),
                                                    stackAddressType(request->addressType()), request->address(),
                                                    request->offset(), bytes->data(), bytes->size(), m_u32TimeoutMs);
  if (failed(result)) return answerDiagnosis(callback, result);
  callback(DL_OK, nullptr);
}

void DcSlaveConfigInfo::onRead(const std::string&, const Variant* data, const NodeCallback& callback) {
  const auto* request = addressedRequest<fbs::DcSlaveConfigInfo, fbs::AddressedRequest>(data);
  if (request == nullptr) return callback(DL_TYPE_MISMATCH, nullptr);
  rECM_SLAVE_CONFIG_INFO r{};
  const uint32_t result = u32ECM_GetSlaveConfigInfo(interfaceNumber(m_poMaster),
                                                    stackAddressType(request->addressType()), request->address(), &r);
  if (failed(result)) return answerDiagnosis(callback, result);
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  const auto response = fbs::CreateDcSlaveConfigInfoResponse(builder, r.abyFlags272[2] != 0, r.abyFlags272[6] != 0,
                                                             r.u32DcCycleTime0, r.u32DcCycleTime1,
                                                             r.u32DcSync0ShiftTime);
  finalizeFb<fbs::DcSlaveConfigInfoBuilder>(callback, builder, response);
}

void DcSlaveOnlineInfo::onRead(const std::string&, const Variant* data, const NodeCallback& callback) {
  const auto* request = addressedRequest<fbs::DcSlaveOnlineInfo, fbs::AddressedRequest>(data);
  if (request == nullptr) return callback(DL_TYPE_MISMATCH, nullptr);
  const uint32_t number = interfaceNumber(m_poMaster);
  const eECM_AddressType type = stackAddressType(request->addressType());
  rECM_SLAVE_ONLINE_INFO online{};
  uint32_t result = u32ECM_GetSlaveOnlineInfo(number, type, request->address(), &online);
  if (failed(result)) return answerDiagnosis(callback, result);
  rECM_SLAVE_CONFIG_INFO config{};
  result = u32ECM_GetSlaveConfigInfo(number, type, request->address(), &config);
  if (failed(result)) return answerDiagnosis(callback, result);
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  const auto response = fbs::CreateDcSlaveOnlineInfoResponse(
      builder, online.abyFlags76[0] != 0, online.abyFlags76[1] != 0, online.abyFlags76[2] != 0,
      config.u32DcCycleTime0, config.u32DcCycleTime1, config.u32DcSync0ShiftTime, online.u32DcValue0,
      online.u32DcValue1, online.u32DcValue2);
  finalizeFb<fbs::DcSlaveOnlineInfoBuilder>(callback, builder, response);
}

void EoeConfigInfo::onRead(const std::string&, const Variant* data, const NodeCallback& callback) {
  const auto* request = addressedRequest<fbs::EoeConfigInfo, fbs::AddressedRequest>(data);
  if (request == nullptr) return callback(DL_TYPE_MISMATCH, nullptr);
  rECM_EOE_CONFIG_INFO r{};
  const uint32_t result = m_poMaster->u32EoeGetConfigInfo(stackAddressType(request->addressType()),
                                                          request->address(), &r);
  if (failed(result)) return answerDiagnosis(callback, result);
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  const uint8_t valid = r.u8ValidFlags;
  auto bytes = [&](uint8_t bit, const uint8_t* p, size_t n) {
    return (valid & bit) != 0 ? builder.CreateVector(p, n) : flatbuffers::Offset<flatbuffers::Vector<uint8_t>>();
  };
  const auto mac = bytes(0x01, r.abyMac, sizeof r.abyMac);
  const auto ip = bytes(0x02, r.abyIpAddress, sizeof r.abyIpAddress);
  const auto mask = bytes(0x04, r.abySubnetMask, sizeof r.abySubnetMask);
  const auto gateway = bytes(0x08, r.abyGateway, sizeof r.abyGateway);
  const auto dns = bytes(0x10, r.abyDnsServer, sizeof r.abyDnsServer);
  const auto name = (valid & 0x20) != 0 ? builder.CreateString(recordText(r.szDnsName, sizeof r.szDnsName))
                                        : flatbuffers::Offset<flatbuffers::String>();
  const auto response = fbs::CreateEoeConfigInfoResponse(builder, mac, ip, mask, gateway, dns, name);
  finalizeFb<fbs::EoeConfigInfoBuilder>(callback, builder, response);
}

// The request is not looked at; the answer's root has the response as field 0.
void SlaveToSlaveConfigInfo::onRead(const std::string&, const Variant*, const NodeCallback& callback) {
  ECM_BOOL configured = 0;
  const uint32_t result = u32ECM_GetSlaveToSlaveConfigured(interfaceNumber(m_poMaster), &configured);
  if (failed(result)) return answerDiagnosis(callback, result);
  flatbuffers::FlatBufferBuilder builder;
  const auto response = fbs::CreateSlaveToSlaveConfigInfoResponse(builder, configured != 0);
  builder.Finish(fbs::CreateSlaveToSlaveConfigInfo(builder, response));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  callback(DL_OK, &value);
}

void SlaveToSlaveOnlineInfo::onRead(const std::string&, const Variant*, const NodeCallback& callback) {
  const uint32_t number = interfaceNumber(m_poMaster);
  ECM_BOOL configured = 0;
  uint32_t result = u32ECM_GetSlaveToSlaveConfigured(number, &configured);
  if (failed(result)) return answerDiagnosis(callback, result);
  ECM_UINT32 mode = 1;
  result = u32ECM_GetSlaveToSlaveCopyMode(number, &mode);
  if (failed(result)) return answerDiagnosis(callback, result);
  const int32_t copyMode = mode == 0 ? 1 : mode == 1 ? 2 : -1;
  flatbuffers::FlatBufferBuilder builder;
  fbs::SlaveToSlaveOnlineInfoResponseBuilder table(builder);
  table.add_configured(configured != 0);
  table.add_copyMode(copyMode);  // never the default 0, so always stored
  const auto response = table.Finish();
  builder.Finish(fbs::CreateSlaveToSlaveOnlineInfo(builder, response));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  callback(DL_OK, &value);
}

void ConfigInfo::onRead(const std::string&, const Variant* data, const NodeCallback& callback) {
  execute(data, callback);
}

void ConfigInfo::onWrite(const std::string&, const Variant* data, const NodeCallback& callback) {
  execute(data, callback);
}

void ConfigInfo::execute(const Variant* data, const NodeCallback& callback) {
  const auto* outer = verifiedRoot<fbs::SlaveVariablesConfigInfo>(data);
  const auto* request = outer != nullptr ? outer->request() : nullptr;
  if (request == nullptr || request->slave() == nullptr || request->direction() == nullptr ||
      !hasField(request->slave(), fbs::AddressedRequest::VT_ADDRESSTYPE) ||
      !hasField(request->slave(), fbs::AddressedRequest::VT_ADDRESS))
    return callback(DL_TYPE_MISMATCH, nullptr);
  constexpr uint32_t kInvalidArgument = 0xF0EC0007u;
  const uint32_t number = interfaceNumber(m_poMaster);
  const uint16_t address = request->slave()->address();
  eCEM_AddressType cemType = eCEM_AddressType_POSITION;
  if (mapFbsAddresstypeToCem(request->slave()->addressType(), &cemType))
    return answerDiagnosis(callback, kInvalidArgument, DL_INVALID_VALUE);
  const std::string_view direction(request->direction()->c_str(), request->direction()->size());
  eCEM_ProcessDataType pd = eCEM_ProcessDataType_INPUT;
  if (direction == "output") {
    pd = eCEM_ProcessDataType_OUTPUT;
  } else if (direction != "input") {
    return answerDiagnosis(callback, kInvalidArgument, DL_INVALID_VALUE);
  }
  uint32_t count = 0;
  uint32_t result = m_poMaster->u32GetNumVariables(cemType, address, pd, &count);
  if (failed(result)) return answerDiagnosis(callback, result, DL_INVALID_VALUE);
  std::vector<rCEM_VARIABLE_INFO> infos(count);
  std::memset(infos.data(), 0, infos.size() * sizeof(rCEM_VARIABLE_INFO));
  uint32_t returned = 0;
  result = m_poMaster->u32GetVariableInfos(cemType, address, pd, infos.data(), count, &returned);
  if (failed(result)) return answerDiagnosis(callback, result, DL_INVALID_VALUE);
  rECM_SLAVE_CONFIG_INFO config{};
  result = u32ECM_GetSlaveConfigInfo(number, stackAddressType(request->slave()->addressType()), address, &config);
  if (failed(result)) return answerDiagnosis(callback, result, DL_INVALID_VALUE);
  const bool soe = (config.u32MailboxProtocols & 0x10u) != 0;
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  std::vector<flatbuffers::Offset<fbs::SlaveVariablesConfigInfoEntry>> entries;
  for (uint32_t i = 0; i < std::min<uint32_t>(returned, count); ++i) {
    const auto& v = infos[i];
    const auto name = builder.CreateString(recordText(v.acName, sizeof v.acName));
    const auto typeName = builder.CreateString(recordText(v.acTypeAddress, sizeof v.acTypeAddress));
    comm::datalayer::VariableBuilder variable(builder);
    variable.add_name(name);
    variable.add_bitoffset(v.u32BitOffset);
    variable.add_bitsize(v.u32BitSize);
    variable.add_type(typeName);
    const auto variableOffset = variable.Finish();
    const auto protocol =
        soe ? fbs::CreateVariableProtocolInfo(builder, 0, fbs::CreateSoeVariableInfo(builder, v.u16PdoIndex, v.u16Index))
            : fbs::CreateVariableProtocolInfo(
                  builder, fbs::CreateCoeVariableInfo(builder, v.u16PdoIndex, v.u16Index, v.u8SubIndex));
    entries.push_back(fbs::CreateSlaveVariablesConfigInfoEntry(builder, variableOffset, v.u16DataType, protocol));
  }
  const auto vector = builder.CreateVector(entries);
  const auto response = fbs::CreateSlaveVariablesConfigInfoResponseList(builder, vector);
  finalizeFb<fbs::SlaveVariablesConfigInfoBuilder>(callback, builder, response);
}

}  // namespace comm::ethercat::master
