#include "instance_nodes.h"

#include <cstring>

#include "master_state_generated.h"
#include "master_status_generated.h"
#include "num_configured_mailbox_slaves_generated.h"
#include "num_configured_slaves_generated.h"
#include "num_connected_dc_slaves_generated.h"
#include "num_connected_slaves_generated.h"
#include "task_default_info_generated.h"
#include "topology_status_generated.h"

namespace comm::ethercat::master {

using comm::datalayer::Variant;

namespace {

bool failed(uint32_t result) { return result >= 0x10000000u; }

void answerDiagnosis(const NodeCallback& callback, uint32_t result) {
  Variant value;
  createDiagnosisResponse(&value, result);
  callback(DL_SUBMODULE_FAILURE, &value);
}

// Finishes a table-only envelope (response in slot 0) and answers it.
void answerBuffer(const NodeCallback& callback, flatbuffers::FlatBufferBuilder& builder) {
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  callback(DL_OK, &value);
}

uint32_t interfaceNumber(IEthercatMaster* master) {
  uint32_t number = 0;
  master->u32GetInterfaceNumber(&number);
  return number;
}

template <typename TEnvelopeBuilder, typename TResponseBuilder>
void buildCount(flatbuffers::FlatBufferBuilder& builder, uint32_t count) {
  TResponseBuilder response(builder);
  response.add_count(count);
  const auto responseOffset = response.Finish();
  TEnvelopeBuilder envelope(builder);
  envelope.add_response(responseOffset);
  builder.Finish(envelope.Finish());
}

}  // namespace

void UserDataStringNode::onRead(const std::string&, const Variant*, const NodeCallback& callback) {
  Variant value;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    value.setValue(m_sText);
  }
  callback(DL_OK, &value);
}

void UserDataStringNode::onWrite(const std::string&, const Variant* data, const NodeCallback& callback) {
  if (data == nullptr || data->getType() != comm::datalayer::VariantType::STRING)
    return callback(DL_TYPE_MISMATCH, nullptr);
  // The text ends at its first zero byte or at the buffer's end.
  const auto* p = static_cast<const char*>(data->getData());
  const size_t size = p != nullptr ? data->getSize() : 0;
  size_t length = 0;
  while (length < size && p[length] != '\0') ++length;
  if (length > kMaxTextBytes) return callback(DL_LIMIT_MAX, nullptr);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sText.assign(p != nullptr ? p : "", length);
  }
  callback(DL_OK, nullptr);
}

void TaskDefaultInfo::onRead(const std::string&, const Variant*, const NodeCallback& callback) {
  rCEM_TASK_DEFAULT_CONFIG config;
  const uint32_t result = m_poMaster->u32GetTaskDefaultConfig(&config);
  if (failed(result)) return answerDiagnosis(callback, result);
  auto text = [](const char (&array)[255]) { return std::string(array, strnlen(array, sizeof array)); };
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  const auto name = builder.CreateString(text(config.acName));
  const auto priority = builder.CreateString(text(config.acPriority));
  const auto core = builder.CreateString(text(config.acCore));
  const auto before = builder.CreateVectorOfStrings(config.before);
  const auto after = builder.CreateVectorOfStrings(config.after);
  const auto task = fbs::CreateTaskConfiguration(builder, name, core, priority, before, after);
  builder.Finish(fbs::CreateTaskDefaultInfo(builder, task));
  answerBuffer(callback, builder);
}

void LinkLayerNode::onBrowse(const std::string&, const NodeCallback& callback) {
  rCEM_LINK_LAYER_CONFIG_INFO record{};
  const bool red = !failed(m_poMaster->u32GetLinkLayerConfigInfo(eCEM_LinkLayerType_REDUNDANCY, &record));
  const char* const names[] = {"main", "red"};
  Variant value;
  value.setStrings(names, red ? 2 : 1);
  callback(DL_OK, &value);
}

void MasterState::onRead(const std::string&, const Variant*, const NodeCallback& callback) {
  eECM_State current = static_cast<eECM_State>(0);
  eECM_State requested = static_cast<eECM_State>(0);
  const uint32_t result = m_poMaster->u32GetMasterStateEx1(&current, &requested);
  if (failed(result)) return answerDiagnosis(callback, result);
  fbs::EthercatState currentFbs = fbs::EthercatState_unknown;
  fbs::EthercatState requestedFbs = fbs::EthercatState_unknown;
  mapEcmEthercatState(static_cast<uint16_t>(current), &currentFbs);
  mapEcmEthercatState(static_cast<uint16_t>(requested), &requestedFbs);
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  const auto response = fbs::CreateMasterStateResponse(builder, currentFbs, requestedFbs);
  finalizeFb<fbs::MasterStateBuilder>(callback, builder, response);
}

void MasterState::onWrite(const std::string&, const Variant* data, const NodeCallback& callback) {
  const auto* envelope = verifiedRoot<fbs::MasterState>(data);
  // Read strictly: a state left out because it equals the default is absent.
  if (envelope == nullptr || envelope->request() == nullptr ||
      !hasField(envelope->request(), fbs::MasterStateRequest::VT_STATE))
    return callback(DL_TYPE_MISMATCH, nullptr);
  eECM_State state = static_cast<eECM_State>(0);
  mapFbsEthercatState(envelope->request()->state(), &state);
  const uint32_t result = m_poMaster->u32SetMasterState(state, false, 0);
  if (failed(result)) return answerDiagnosis(callback, result);
  callback(DL_OK, nullptr);
}

void MasterStatus::onRead(const std::string&, const Variant*, const NodeCallback& callback) {
  uint32_t status = 0;
  const uint32_t result = m_poMaster->u32GetMasterStatus(&status);
  if (failed(result)) return answerDiagnosis(callback, result);
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  const auto response = fbs::CreateMasterStatusResponse(builder, status);
  builder.Finish(fbs::CreateMasterStatus(builder, response));
  answerBuffer(callback, builder);
}

void SlaveCountNode::onRead(const std::string&, const Variant*, const NodeCallback& callback) {
  uint32_t count = 0;
  const uint32_t result = u32Count(interfaceNumber(m_poMaster), &count);
  if (failed(result)) return answerDiagnosis(callback, result);
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  vBuild(builder, count);
  answerBuffer(callback, builder);
}

#define CEM_COUNT_NODE(name, stackFn)                                                                  \
  uint32_t name::u32Count(uint32_t number, uint32_t* count) {                                         \
    ECM_UINT32 value = 0;                                                                              \
    const uint32_t result = stackFn(number, &value);                                                   \
    *count = value;                                                                                    \
    return result;                                                                                     \
  }                                                                                                    \
  void name::vBuild(flatbuffers::FlatBufferBuilder& builder, uint32_t count) {                         \
    buildCount<fbs::name##Builder, fbs::name##ResponseBuilder>(builder, count);                        \
  }
CEM_COUNT_NODE(NumConfiguredSlaves, u32ECM_GetNumConfiguredSlaves)
CEM_COUNT_NODE(NumConfiguredMailboxSlaves, u32ECM_GetNumConfiguredMailboxSlaves)
CEM_COUNT_NODE(NumConnectedSlaves, u32ECM_GetNumConnectedSlaves)
CEM_COUNT_NODE(NumConnectedDcSlaves, u32ECM_GetNumConnectedDcSlaves)
#undef CEM_COUNT_NODE

void TopologyStatus::onRead(const std::string&, const Variant*, const NodeCallback& callback) {
  ECM_UINT32 state = 0;
  ECM_UINT32 detail = 0;
  const uint32_t result = u32ECM_GetTopologyStatus(interfaceNumber(m_poMaster), &state, &detail);
  if (failed(result)) return answerDiagnosis(callback, result);
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  const auto response = fbs::CreateTopologyStatusResponse(builder, state, detail);
  builder.Finish(fbs::CreateTopologyStatus(builder, response));
  answerBuffer(callback, builder);
}

}  // namespace comm::ethercat::master
