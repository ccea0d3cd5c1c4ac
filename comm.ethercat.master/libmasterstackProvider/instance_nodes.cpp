/*
 * Answers data-layer reads and writes for one master instance. The usual path is to check the
 * request, query the master object or the stack under the master's interface number, and fill a
 * FlatBuffers table that is answered with DL_OK; a failed status becomes DL_SUBMODULE_FAILURE with
 * a diagnosis record. FlatBuffers requests pass verifiedRoot before a field is read. Strings,
 * vectors and nested tables have to be complete before the table that refers to them is opened,
 * which dictates the order of steps in the handlers. Apart from the user text and its size limit,
 * nothing is kept here between requests.
 */
#include "instance_nodes.h"

#include "comm/datalayer/address.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "bus_load_statistic_counters_generated.h"
#include "checksum_generated.h"
#include "frame_statistic_counters_generated.h"
#include "frame_statistic_reset_generated.h"
#include "link_layer_statistic_counters_generated.h"
#include "mailbox_statistic_counters_generated.h"
#include "mailbox_statistic_reset_generated.h"
#include "dc_config_info_generated.h"
#include "dc_online_info_generated.h"
#include "ecat_utils/iECAT_DateTime.h"
#include "fieldbus_config_generated.h"
#include "link_layer_config_info_generated.h"
#include "link_layer_online_info_generated.h"
#include "master_info_generated.h"
#include "msu_config_info_generated.h"
#include "msu_id_list_generated.h"
#include "msu_id_to_name_generated.h"
#include "msu_name_to_id_generated.h"
#include "msu_online_info_generated.h"
#include "inhibit_time_generated.h"
#include "slave_statistic_counters_generated.h"
#include "slave_statistic_mode_auto_generated.h"
#include "slave_statistic_mode_single_shot_trigger_generated.h"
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

// Success is a range, not just zero: 0x0FFFFFFF still passes and 0x10000000 is the first failure.
bool failed(uint32_t result) { return result >= 0x10000000u; }

// The diagnosis record travels as the payload of the failure, so the client learns the stack's
// reason along with the result code. The value is a local and ends with this call, so a receiver
// can't keep the pointer beyond the callback.
void answerDiagnosis(const NodeCallback& callback, uint32_t result) {
  Variant value;
  createDiagnosisResponse(&value, result);
  callback(DL_SUBMODULE_FAILURE, &value);
}

// Finishes a table-only envelope (response in slot 0) and answers it.
void answerBuffer(const NodeCallback& callback, flatbuffers::FlatBufferBuilder& builder) {
  // Finish must already have run on the builder: its pointer and size describe a complete buffer
  // only after that.
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  callback(DL_OK, &value);
}

// The number starts at 0, which is also what the following stack call gets when the getter leaves
// the target untouched.
uint32_t interfaceNumber(IEthercatMaster* master) {
  uint32_t number = 0;
  master->u32GetInterfaceNumber(&number);
  return number;
}

// A builder can't have two tables open at once, so the response is finished before the envelope is
// started. The template fits schema pairs whose response has a count field and whose envelope has
// a response field.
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

// One limit for the whole process, created at first use and shared by the user text nodes. It is
// handed out by reference, so a store through it counts from the next write on; a text already
// held isn't shortened.
std::atomic<size_t>& userDataMaxTextBytes() {
  static std::atomic<size_t> bytes{kDefaultUserDataMaxTextBytes};
  return bytes;
}

// Answers from memory without asking the master. The text is whatever the last accepted write
// left.
void UserDataStringNode::onRead(const std::string&, const Variant*, const NodeCallback& callback) {
  Variant value;
  value.setValue(m_sText);
  callback(DL_OK, &value);
}

// m_sText is assigned after both checks, so a refused write leaves the earlier text in place.
void UserDataStringNode::onWrite(const std::string&, const Variant* data, const NodeCallback& callback) {
  if (data == nullptr || data->getType() != comm::datalayer::VariantType::STRING)
    return callback(DL_TYPE_MISMATCH, nullptr);
  // The text ends at its first zero byte or at the buffer's end.
  const auto* p = static_cast<const char*>(data->getData());
  // A null buffer counts as size 0, which keeps the scan below from touching it; the write then
  // stores an empty text.
  const size_t size = p != nullptr ? data->getSize() : 0;
  size_t length = 0;
  while (length < size && p[length] != '\0') ++length;
  // The limit applies to the text, not to the buffer: with a limit of 10, an 11-byte buffer
  // holding ten characters and a zero byte is accepted, while eleven characters are refused. A
  // length equal to the limit passes.
  if (length > userDataMaxTextBytes().load()) return callback(DL_RESOURCE_UNAVAILABLE, nullptr);
  m_sText.assign(p != nullptr ? p : "", length);
  callback(DL_OK, nullptr);
}

// Answers the default task settings as one nested table: the strings and vectors first, then the
// task, then the envelope around it.
void TaskDefaultInfo::onRead(const std::string&, const Variant*, const NodeCallback& callback) {
  rCEM_TASK_DEFAULT_CONFIG config;
  const uint32_t result = m_poMaster->u32GetTaskDefaultConfig(&config);
  if (failed(result)) return answerDiagnosis(callback, result);
  // The arrays may be filled to the last byte without a terminator. strnlen stops at 255, so a
  // full array gives a string of 255 characters instead of reading past its end.
  auto text = [](const char (&array)[255]) { return std::string(array, strnlen(array, sizeof array)); };
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  const auto name = builder.CreateString(text(config.acName));
  const auto priority = builder.CreateString(text(config.acPriority));
  const auto core = builder.CreateString(text(config.acCore));
  const auto before = builder.CreateVectorOfStrings(config.before);
  const auto after = builder.CreateVectorOfStrings(config.after);
  // Core comes before priority here, the reverse of the order in which the strings were built. All
  // three offsets have the same type, so swapping them would still compile and mix up the answer.
  const auto task = fbs::CreateTaskConfiguration(builder, name, core, priority, before, after);
  builder.Finish(fbs::CreateTaskDefaultInfo(builder, task));
  answerBuffer(callback, builder);
}

// Lists the link layers as child nodes: main without a condition, red depending on the
// configuration.
void LinkLayerNode::onBrowse(const std::string&, const NodeCallback& callback) {
  rCEM_LINK_LAYER_CONFIG_INFO record{};
  // The record's content isn't used. A successful query is taken as the sign that a redundancy
  // layer is configured.
  const bool red = !failed(m_poMaster->u32GetLinkLayerConfigInfo(eCEM_LinkLayerType_REDUNDANCY, &record));
  const char* const names[] = {"main", "red"};
  Variant value;
  // The names array has two entries, and the count decides how much of it is shown: 1 stops after
  // main.
  value.setStrings(names, red ? 2 : 1);
  callback(DL_OK, &value);
}

// Reports the current state and the requested one side by side, so a client can see a state change
// that is still under way.
void MasterState::onRead(const std::string&, const Variant*, const NodeCallback& callback) {
  eECM_State current = static_cast<eECM_State>(0);
  eECM_State requested = static_cast<eECM_State>(0);
  const uint32_t result = m_poMaster->u32GetMasterStateEx1(&current, &requested);
  if (failed(result)) return answerDiagnosis(callback, result);
  // The mapping fails on a null target alone, which can't occur here, so its results are dropped
  // and both start values are overwritten.
  fbs::EthercatState currentFbs = fbs::EthercatState_unknown;
  fbs::EthercatState requestedFbs = fbs::EthercatState_unknown;
  mapEcmEthercatState(static_cast<uint16_t>(current), &currentFbs);
  mapEcmEthercatState(static_cast<uint16_t>(requested), &requestedFbs);
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  const auto response = fbs::CreateMasterStateResponse(builder, currentFbs, requestedFbs);
  // finalizeFb opens and finishes the envelope itself, so it needs a builder that isn't finished
  // yet, unlike answerBuffer. It serves the envelopes that have a request member as well as a
  // response.
  finalizeFb<fbs::MasterStateBuilder>(callback, builder, response);
}

// Requests a new master state. A client that wants the schema's default state has to force the
// field into its buffer, or the write is refused as a type mismatch.
void MasterState::onWrite(const std::string&, const Variant* data, const NodeCallback& callback) {
  // Null for a missing value, another variant type or a buffer that doesn't verify; the three
  // cases end in the same answer below.
  const auto* envelope = verifiedRoot<fbs::MasterState>(data);
  // Read strictly: a state left out because it equals the default is absent.
  if (envelope == nullptr || envelope->request() == nullptr ||
      !hasField(envelope->request(), fbs::MasterStateRequest::VT_STATE))
    return callback(DL_TYPE_MISMATCH, nullptr);
  eECM_State state = static_cast<eECM_State>(0);
  mapFbsEthercatState(envelope->request()->state(), &state);
  // DL_OK tells that the master took the request. Whether the state was reached has to be read
  // back through onRead.
  const uint32_t result = m_poMaster->u32SetMasterState(state, false, 0);
  if (failed(result)) return answerDiagnosis(callback, result);
  callback(DL_OK, nullptr);
}

// The status word is passed on as the master gave it, without interpreting bits.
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

namespace {
// One frame for the four counts: the interface number, the stack's word, the envelope.
template <typename TEnvelopeBuilder, typename TResponseBuilder>
void answerCount(IEthercatMaster* master, uint32_t (*stackFn)(ECM_UINT32, ECM_UINT32*), const NodeCallback& callback) {
  // The stack writes through a pointer to its own integer type, so the count is held as ECM_UINT32
  // and not as uint32_t.
  ECM_UINT32 count = 0;
  const uint32_t result = stackFn(interfaceNumber(master), &count);
  if (failed(result)) return answerDiagnosis(callback, result);
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  buildCount<TEnvelopeBuilder, TResponseBuilder>(builder, count);
  answerBuffer(callback, builder);
}
}  // namespace

// The name has to match in three places: the node class, the envelope and the response.
// NumConnectedSlaves, for instance, makes the macro use fbs::NumConnectedSlavesBuilder and
// fbs::NumConnectedSlavesResponseBuilder. The second argument must have exactly the signature
// answerCount expects of stackFn.
#define CEM_COUNT_NODE(name, stackFn)                                                        \
  void name::onRead(const std::string&, const Variant*, const NodeCallback& callback) {      \
    answerCount<fbs::name##Builder, fbs::name##ResponseBuilder>(m_poMaster, stackFn, callback); \
  }
CEM_COUNT_NODE(NumConfiguredSlaves, u32ECM_GetNumConfiguredSlaves)
CEM_COUNT_NODE(NumConfiguredMailboxSlaves, u32ECM_GetNumConfiguredMailboxSlaves)
CEM_COUNT_NODE(NumConnectedSlaves, u32ECM_GetNumConnectedSlaves)
CEM_COUNT_NODE(NumConnectedDcSlaves, u32ECM_GetNumConnectedDcSlaves)
#undef CEM_COUNT_NODE

void TopologyStatus::onRead(const std::string&, const Variant*, const NodeCallback& callback) {
  // Both words go to the client as the stack reports them; MasterInfo::onRead embeds the same
  // response table in its own answer.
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

// ---- configuration files and their checksums ------------------------------


namespace comm::ethercat::master {

using comm::datalayer::Variant;

namespace {

// Same threshold as failed() above. The two have to stay equal, or one status would count as
// success in one handler and as failure in another.
bool stackFailed(uint32_t result) { return result >= 0x10000000u; }

// Same answer as answerDiagnosis, for the handlers from here on; a change to one belongs in the
// other too.
void answerFailure(const NodeCallback& callback, uint32_t result) {
  Variant value;
  createDiagnosisResponse(&value, result);
  callback(DL_SUBMODULE_FAILURE, &value);
}

// As with answerBuffer, the builder has to be finished by the caller.
void answerFinished(const NodeCallback& callback, flatbuffers::FlatBufferBuilder& builder) {
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  callback(DL_OK, &value);
}

// Reads checksum kind 2 (ini) and kind 1 (network information) and builds
// the two elements, sorted by key.
uint32_t buildChecksums(flatbuffers::FlatBufferBuilder& builder, uint32_t number,
                        flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fbs::ChecksumElement>>>* out) {
  // Both values are read before anything is added to the builder, so after a failed read the
  // builder and the caller's offset are unchanged.
  uint32_t ini = 0;
  uint32_t eni = 0;
  ECM_UINT32 length = 0;
  uint32_t result = u32ECM_GetMasterChecksum(number, 2, &ini, sizeof ini, &length);
  if (stackFailed(result)) return result;
  result = u32ECM_GetMasterChecksum(number, 1, &eni, sizeof eni, &length);
  if (stackFailed(result)) return result;
  auto element = [&builder](const char* key, uint32_t value) {
    uint8_t bytes[4];
    // Lowest byte first, whatever the byte order of the host: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    const auto k = builder.CreateString(key);
    const auto v = builder.CreateVector(bytes, 4);
    return fbs::CreateChecksumElement(builder, k, v);
  };
  // The order in this list doesn't matter to the client: the call below sorts by key, which puts
  // eniCrc32 ahead of iniCrc32. A key lookup in the answer is a binary search and relies on that
  // sorting.
  std::vector<flatbuffers::Offset<fbs::ChecksumElement>> elements = {element("iniCrc32", ini),
                                                                      element("eniCrc32", eni)};
  *out = builder.CreateVectorOfSortedTables(&elements);
  // This is the status of the second read. It can be non-zero and still a success, so callers test
  // it with stackFailed and not against 0.
  return result;
}

// Stops at the first zero byte or at the given size, so a record's array that is full and has no
// terminator is read to its end and no further.
std::string textOf(const char* array, size_t size) { return std::string(array, strnlen(array, size)); }

}  // namespace

// Returns both configuration files as raw bytes in one answer. In the trace, three dots mark the
// start of the call and a single dot its end; a failed query leaves the start line alone.
void FieldbusConfig::onRead(const std::string&, const Variant*, const NodeCallback& callback) {
  m_poMaster->u32SetTrace(eCEM_TraceLogType_MSG, "FieldbusConfig::onRead()...");
  std::vector<unsigned char> ini;
  std::vector<unsigned char> eni;
  const uint32_t result = m_poMaster->u32GetConfig(ini, eni);
  if (stackFailed(result)) return answerFailure(callback, result);
  // Sized for both files up front, plus room for the tables, so that the buffer needn't be moved
  // and copied while large files are added.
  flatbuffers::FlatBufferBuilder builder(1024 + ini.size() + eni.size());
  builder.ForceDefaults(true);
  const auto iniOffset = builder.CreateVector(ini.data(), ini.size());
  const auto eniOffset = builder.CreateVector(eni.data(), eni.size());
  const auto response = fbs::CreateFieldbusConfigResponse(builder, iniOffset, eniOffset);
  finalizeFb<fbs::FieldbusConfigBuilder>(callback, builder, response);
  m_poMaster->u32SetTrace(eCEM_TraceLogType_MSG, "FieldbusConfig::onRead().");
}

// Replaces both configuration files in one call. Every path answers the callback once, and the
// refusals also leave an error line in the trace.
void FieldbusConfig::onWrite(const std::string&, const Variant* data, const NodeCallback& callback) {
  m_poMaster->u32SetTrace(eCEM_TraceLogType_MSG, "FieldbusConfig::onWrite()...");
  const auto* envelope = verifiedRoot<fbs::FieldbusConfig>(data);
  if (envelope == nullptr || envelope->request() == nullptr) {
    callback(DL_TYPE_MISMATCH, nullptr);
    m_poMaster->u32SetTrace(eCEM_TraceLogType_ERROR, "FieldbusConfig::onWrite(): false != checkAndGetFb()");
    return;
  }
  const auto* request = envelope->request();
  // Both files have to be present in the request, as one can't be replaced alone. A vector that is
  // present but empty passes this test and reaches the master as zero bytes.
  if (request->ini() == nullptr || request->eni() == nullptr) {
    m_poMaster->u32SetTrace(eCEM_TraceLogType_ERROR, "FieldbusConfig::onWrite(): DlResult::DL_TYPE_MISMATCH");
    return callback(DL_TYPE_MISMATCH, nullptr);
  }
  // The request's bytes lie inside the client's buffer, while u32SetConfig takes vectors, so both
  // files are copied out first.
  std::vector<unsigned char> ini(request->ini()->begin(), request->ini()->end());
  std::vector<unsigned char> eni(request->eni()->begin(), request->eni()->end());
  const uint32_t result = m_poMaster->u32SetConfig(ini, eni);
  if (stackFailed(result)) {
    // Does what answerFailure does, but with the error trace written before the client is
    // answered.
    Variant value;
    createDiagnosisResponse(&value, result);
    m_poMaster->u32SetTrace(eCEM_TraceLogType_ERROR, "FieldbusConfig::onWrite(): DlResult::DL_SUBMODULE_FAILURE");
    callback(DL_SUBMODULE_FAILURE, &value);
  } else {
    callback(DL_OK, nullptr);
  }
  m_poMaster->u32SetTrace(eCEM_TraceLogType_MSG, "FieldbusConfig::onWrite().");
}

// Answers the same checksum elements that MasterInfo::onRead embeds; both get them from
// buildChecksums.
void Checksum::onRead(const std::string&, const Variant*, const NodeCallback& callback) {
  uint32_t number = 0;
  m_poMaster->u32GetInterfaceNumber(&number);
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  // The offset is a position in this one builder and means nothing in another, so the builder
  // handed to buildChecksums must also be the one that makes the response.
  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fbs::ChecksumElement>>> elements;
  const uint32_t result = buildChecksums(builder, number, &elements);
  if (stackFailed(result)) return answerFailure(callback, result);
  const auto response = fbs::CreateChecksumResponse(builder, elements);
  builder.Finish(fbs::CreateChecksum(builder, response));
  answerFinished(callback, builder);
}

// A component state without a counterpart in the schema, NONE among them, is shown as UNDEFINED.
// The result is a plain int8_t, which onRead casts back to fbs::SystemState.
int8_t MasterInfo::getSystemStateFbsByStateEnum(eCEM_SystemComponentState state) {
  switch (state) {
    case eCEM_SystemComponentState_SERVICE: return fbs::SystemState_SERVICE;
    case eCEM_SystemComponentState_SETUP: return fbs::SystemState_SETUP;
    case eCEM_SystemComponentState_OPERATING: return fbs::SystemState_OPERATING;
    default: return fbs::SystemState_UNDEFINED;
  }
}

// Collects the states, tasks, checksums, topology and system time into a single answer. It is all
// or nothing: the first failed query ends the request with its own diagnosis, and whatever the
// builder holds by then is dropped.
void MasterInfo::onRead(const std::string&, const Variant*, const NodeCallback& callback) {
  constexpr uint32_t kMaxCallables = 128;
  uint32_t number = 0;
  m_poMaster->u32GetInterfaceNumber(&number);
  uint32_t status = 0;
  uint32_t result = m_poMaster->u32GetMasterStatus(&status);
  if (stackFailed(result)) return answerFailure(callback, result);
  eECM_State current = static_cast<eECM_State>(0);
  eECM_State requested = static_cast<eECM_State>(0);
  result = m_poMaster->u32GetMasterStateEx1(&current, &requested);
  if (stackFailed(result)) return answerFailure(callback, result);
  flatbuffers::FlatBufferBuilder builder(4096);
  builder.ForceDefaults(true);
  fbs::EthercatState currentFbs = fbs::EthercatState_unknown;
  fbs::EthercatState requestedFbs = fbs::EthercatState_unknown;
  mapEcmEthercatState(static_cast<uint16_t>(current), &currentFbs);
  mapEcmEthercatState(static_cast<uint16_t>(requested), &requestedFbs);
  // Finished at once as a table of its own. Just its offset is kept, so the queries and strings
  // that follow don't meet an open table.
  const auto state = fbs::CreateMasterStateResponse(builder, currentFbs, requestedFbs);

  // Room for a fixed number of records, kept on the heap because the whole array would be a large
  // local.
  std::vector<rCEM_CALLABLE_ONLINE_INFO> records(kMaxCallables);
  uint32_t count = 0;
  result = m_poMaster->u32GetCyclicCallableOnlineInfos(records.data(), kMaxCallables, &count);
  if (stackFailed(result)) return answerFailure(callback, result);
  std::vector<flatbuffers::Offset<fbs::taskInfo>> tasks;
  // The reported count may be larger than the capacity. With 200 callables reported, min() ends
  // the loop after the 128 records that fit; further ones don't appear in the answer.
  for (uint32_t i = 0; i < std::min(count, kMaxCallables); ++i) {
    const rCEM_TASK_CONFIG_INFO& task = records[i].rTaskConfigInfo;
    const uint64_t lifeSign = records[i].u64LifeSignCounter;
    const auto name = builder.CreateString(textOf(task.acName, sizeof task.acName));
    const auto type = builder.CreateString(textOf(task.acType, sizeof task.acType));
    const auto t = fbs::CreateTask(builder, name, task.u32Priority, task.u32Core, task.u32StackSize, type,
                                   task.u32CycleTimeUs);
    // The life sign sits beside the task table rather than inside it, so each record yields two
    // tables, the inner one first.
    tasks.push_back(fbs::CreatetaskInfo(builder, t, lifeSign));
  }
  // With no callables this is a vector of length 0, which the client can tell from an absent one.
  const auto taskVector = builder.CreateVector(tasks);

  eCEM_SystemComponentState component = eCEM_SystemComponentState_NONE;
  result = m_poMaster->u32GetComponentState(&component);
  if (stackFailed(result)) return answerFailure(callback, result);
  const auto componentState = fbs::CreateMasterComponentState(
      builder, static_cast<fbs::SystemState>(getSystemStateFbsByStateEnum(component)));

  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fbs::ChecksumElement>>> checksums;
  // Reuses the interface number fetched at the start, as do the two stack calls after it.
  result = buildChecksums(builder, number, &checksums);
  if (stackFailed(result)) return answerFailure(callback, result);

  ECM_UINT32 topologyState = 0;
  ECM_UINT32 topologyDetail = 0;
  result = u32ECM_GetTopologyStatus(number, &topologyState, &topologyDetail);
  if (stackFailed(result)) return answerFailure(callback, result);
  const auto topology = fbs::CreateTopologyStatusResponse(builder, topologyState, topologyDetail);

  ECM_UINT64 systemTime = 0;
  result = u32ECM_GetSystemTime(number, &systemTime);
  if (stackFailed(result)) return answerFailure(callback, result);

  // By now the child tables and vectors exist, and this call merely stores their offsets. The
  // order of the arguments follows the schema, not the order of the queries above.
  const auto response = fbs::CreateMasterInfoResponse(builder, state, status, checksums, topology, systemTime,
                                                      taskVector, componentState);
  builder.Finish(fbs::CreateMasterInfo(builder, response));
  answerFinished(callback, builder);
}

// ---- link layers -----------------------------------------------------------

bool linkLayerTypeOfAddress(const std::string& address, eCEM_LinkLayerType* type) {
  // Finds the link layer by the fixed position of its name. The target is written on success
  // alone, so a caller's start value survives a refusal.
  comm::datalayer::Address parsed("");
  parsed.parse(address);
  const std::vector<std::string>& segments = parsed.m_segments;
  // The name is the eighth segment, at index 7. An address of exactly eight segments is enough,
  // with the last one being the name; seven or fewer are refused before the index is used.
  if (segments.size() < 8) return false;
  if (segments[7] == "main") {
    *type = eCEM_LinkLayerType_MAIN;
    return true;
  }
  if (segments[7] == "red") {
    *type = eCEM_LinkLayerType_REDUNDANCY;
    return true;
  }
  return false;
}

namespace {
// Leaves an empty text out of the answer: a null offset makes the table skip the field, even with
// forced defaults. The string itself must be made by the caller beforehand, since none can be
// created while the table is open. The parameter type accepts arrays of exactly 256 characters.
flatbuffers::Offset<flatbuffers::String> textIfSet(const char (&text)[256],
                                                   flatbuffers::Offset<flatbuffers::String> created) {
  return text[0] != '\0' ? created : flatbuffers::Offset<flatbuffers::String>();
}
}  // namespace

// The address picks the layer, so one handler serves main and red. Any other name is refused
// before the master is asked.
void LinkLayerConfigInfo::onRead(const std::string& address, const Variant*, const NodeCallback& callback) {
  eCEM_LinkLayerType type = eCEM_LinkLayerType_MAIN;
  if (!linkLayerTypeOfAddress(address, &type)) return callback(DL_INVALID_ADDRESS, nullptr);
  rCEM_LINK_LAYER_CONFIG_INFO record{};
  const uint32_t result = m_poMaster->u32GetLinkLayerConfigInfo(type, &record);
  if (stackFailed(result)) return answerFailure(callback, result);
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  const auto port = builder.CreateString(textOf(record.acPort, sizeof record.acPort));
  const auto kind = builder.CreateString(textOf(record.acLinkLayerType, sizeof record.acLinkLayerType));
  const auto args = builder.CreateString(textOf(record.acLinkLayerArgs, sizeof record.acLinkLayerArgs));
  // The three texts are absent from the answer when empty, so a client has to expect missing
  // fields and not empty strings.
  const auto response = fbs::CreateLinkLayerConfigInfoResponse(builder, textIfSet(record.acPort, port),
                                                               textIfSet(record.acLinkLayerType, kind),
                                                               textIfSet(record.acLinkLayerArgs, args));
  builder.Finish(fbs::CreateLinkLayerConfigInfo(builder, response));
  answerFinished(callback, builder);
}

// Works like the configuration variant, with the live values of the link added. Codes outside the
// ranges known here are reduced to 0 before they are answered.
void LinkLayerOnlineInfo::onRead(const std::string& address, const Variant*, const NodeCallback& callback) {
  eCEM_LinkLayerType type = eCEM_LinkLayerType_MAIN;
  if (!linkLayerTypeOfAddress(address, &type)) return callback(DL_INVALID_ADDRESS, nullptr);
  rCEM_LINK_LAYER_ONLINE_INFO record{};
  const uint32_t result = m_poMaster->u32GetLinkLayerOnlineInfo(type, &record);
  if (stackFailed(result)) return answerFailure(callback, result);
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  const auto port = builder.CreateString(textOf(record.acPort, sizeof record.acPort));
  const auto kind = builder.CreateString(textOf(record.acLinkLayerType, sizeof record.acLinkLayerType));
  const auto args = builder.CreateString(textOf(record.acLinkLayerArgs, sizeof record.acLinkLayerArgs));
  // These bytes are read as text up to their first zero. The string is written even when it is
  // empty, unlike the three texts above it.
  const auto reserved =
      builder.CreateString(textOf(reinterpret_cast<const char*>(record.abyZero), sizeof record.abyZero));
  const auto mac = builder.CreateVector(record.au8SrcMac, sizeof record.au8SrcMac);
  // 1 and 2 pass, anything else becomes 0, so a record value of 3 is answered as mode 0.
  const uint32_t mode = (record.u32Zero == 1 || record.u32Zero == 2) ? record.u32Zero : 0;
  // 1 to 3 pass. A link state of 4 is answered as 0, so the cast to a client's enum stays within 0
  // to 3.
  const uint32_t status = (record.u32LinkState >= 1 && record.u32LinkState <= 3) ? record.u32LinkState : 0;
  const auto response = fbs::CreateLinkLayerOnlineInfoResponse(
      builder, textIfSet(record.acPort, port), textIfSet(record.acLinkLayerType, kind),
      textIfSet(record.acLinkLayerArgs, args), reserved, mac, record.u8Flag != 0, record.u32LinkSpeed, mode,
      status, record.u32SystemTimeLength, record.u64SystemTime, record.au32ErrorCounters[0],
      record.au32ErrorCounters[1]);
  builder.Finish(fbs::CreateLinkLayerOnlineInfo(builder, response));
  answerFinished(callback, builder);
}

// ---- distributed clocks ------------------------------------------------------

int32_t dcSyncModeOfName(const char* name) {
  // Maps a configured mode name to its code. Codes are written out because they aren't
  // consecutive: the last name has 5, and 4 has no name here.
  struct Entry {
    const char* name;
    int32_t code;
  };
  static const Entry kNames[] = {{"FREERUN", 0},       {"DCM_AUTO", 1},
                                 {"DC_ENABLE", 2},     {"DCM_BUS_SHIFT", 3},
                                 {"DCM_LINK_LAYER_REF_CLOCK", 5}};
  // The comparison is exact, letter case included. A name that isn't in the table ends in -1.
  for (const Entry& e : kNames)
    if (std::strcmp(name, e.name) == 0) return e.code;
  return -1;
}

// Accepts a narrower or wider set than the names do, depending on the value: 1 becomes -1 although
// DCM_AUTO has that code, and 4 passes although no name leads to it. The configured and the online
// answer can therefore show different codes for a mode.
int32_t dcSyncModeOfValue(int32_t value) {
  switch (value) {
    case 0: case 2: case 3: case 4: case 5: return value;
    default: return -1;
  }
}

namespace {
// The values both DC answers share; each keeps its start value when its query fails.
struct DcCommon {
  // Value-initialized, so that the cycle time reads as 0 when the parameters can't be fetched.
  uECM_MASTER_CONFIG_PARAMS params{};
  int32_t inputShift = 0;
  uint32_t outputShift = 0;
  uint32_t sendOffset = 0;
  uint32_t syncOffset = 0;
  bool windowMonitoring = false;
  uint32_t window = 0;
  bool delayCompensation = false;
};
}  // namespace

// Shows the configured clock settings. Results of the single queries aren't tested, so the answer
// is DL_OK throughout, and a value that couldn't be read appears with its start value from
// DcCommon.
void DcMasterConfigInfo::onRead(const std::string&, const Variant*, const NodeCallback& callback) {
  DcCommon dc;
  char mode[64] = {};
  m_poMaster->u32GetMasterConfigParams(&dc.params);
  m_poMaster->u32GetConfigSyncMode(mode, sizeof mode);
  // The name is compared with strcmp afterwards, which needs a terminator even when the master
  // fills all 64 bytes.
  mode[sizeof mode - 1] = '\0';
  m_poMaster->u32GetDcInputShiftTimeNs(&dc.inputShift);
  m_poMaster->u32GetDcOutputShiftTimeNs(&dc.outputShift);
  m_poMaster->u32GetDcSendOffsetConfigInfoNs(&dc.sendOffset);
  m_poMaster->u32GetDcSyncOffsetConfigInfoNs(&dc.syncOffset);
  m_poMaster->u32GetDcSyncWindowMonitoring(&dc.windowMonitoring);
  m_poMaster->u32GetDcSyncWindowNs(&dc.window);
  m_poMaster->u32GetDcContiniousDelayCompensation(&dc.delayCompensation);
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  // The output shift goes into two fields of the answer, once after the cycle time and once before
  // the input shift. A change to its source has to reach both places.
  const auto response = fbs::CreateDcConfigInfoResponse(
      builder, dcSyncModeOfName(mode), dc.params.rType03.u32CycleTimeUs, dc.outputShift, dc.windowMonitoring,
      dc.window, dc.delayCompensation, dc.sendOffset, dc.syncOffset, dc.outputShift, dc.inputShift);
  builder.Finish(fbs::CreateDcConfigInfo(builder, response));
  answerFinished(callback, builder);
}

// Shows the clock settings in effect along with the system time and the host's local time. As in
// the configuration variant, a failed query doesn't fail the request; its value falls back
// instead.
void DcMasterOnlineInfo::onRead(const std::string&, const Variant*, const NodeCallback& callback) {
  uint32_t number = 0;
  m_poMaster->u32GetInterfaceNumber(&number);
  DcCommon dc;
  // This status is kept, because the mode further down may be read from the parameters just when
  // they were delivered.
  const bool haveParams = !stackFailed(m_poMaster->u32GetMasterConfigParams(&dc.params));
  m_poMaster->u32GetDcInputShiftTimeNs(&dc.inputShift);
  m_poMaster->u32GetDcOutputShiftTimeNs(&dc.outputShift);
  // The two offsets come from the online getters. The shifts, the window and the delay
  // compensation use the same getters as the configuration answer.
  m_poMaster->u32GetDcSendOffsetOnlineInfoNs(&dc.sendOffset);
  m_poMaster->u32GetDcSyncOffsetOnlineInfoNs(&dc.syncOffset);
  m_poMaster->u32GetDcSyncWindowMonitoring(&dc.windowMonitoring);
  m_poMaster->u32GetDcSyncWindowNs(&dc.window);
  m_poMaster->u32GetDcContiniousDelayCompensation(&dc.delayCompensation);
  ECM_UINT64 systemTime = 0;
  // Set back to 0 on failure, so that a value the call may have half written isn't answered.
  if (stackFailed(u32ECM_GetSystemTime(number, &systemTime))) systemTime = 0;

  uint64_t unixTime = 0;
  int64_t standardOffset = 0;
  int64_t currentOffset = 0;
  // Stays -1 when the host's time can't be read, which sets it apart from a reported 0.
  int32_t daylight = -1;
  {
    // Read into separate locals first, so the four values are taken over together or not at all.
    uint64_t t = 0;
    int64_t s = 0;
    int64_t c = 0;
    uint32_t d = 0;
    if (u32ECAT_DateTimeUtils_GetUnixTimeUtcEx1(&t, &s, &c, &d) == ECAT_RESULT_OK) {
      // The integer division drops the fraction: 1700000000999999999 becomes 1700000000000000000.
      unixTime = t / 1000000000ull * 1000000000ull;  // whole seconds, as the offsets
      standardOffset = s;
      currentOffset = c;
      daylight = static_cast<int32_t>(d);
    }
  }
  char abbreviation[128] = {};
  char zone[128] = {};
  u32ECAT_DateTimeUtils_GetLocalTimeZoneAbbr(abbreviation, sizeof abbreviation);
  u32ECAT_DateTimeUtils_GetLocalTimeZoneName(zone, sizeof zone);
  // Terminators are forced, since CreateString measures both arrays as zero-terminated texts.
  abbreviation[sizeof abbreviation - 1] = '\0';
  zone[sizeof zone - 1] = '\0';

  // Unreadable parameters give mode 0, while parameters with a value that isn't accepted give -1.
  // The difference matters below, where mode 0 selects another time source.
  const int32_t mode = haveParams ? dcSyncModeOfValue(dc.params.rType03.eSyncMode) : 0;
  // In mode 0 the host's clock replaces the stack's system time, converted to the EtherCAT epoch.
  // It was cut to whole seconds above, so this system time has no fraction either. If the
  // conversion fails, the stack's value stays.
  if (mode == 0) {
    uint64_t ethercatTime = 0;
    if (u32ECAT_DateTimeConverter_UnixToEthercatEpoche(&unixTime, &ethercatTime) == ECAT_RESULT_OK)
      systemTime = ethercatTime;
  }
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  const auto abbr = builder.CreateString(abbreviation);
  const auto name = builder.CreateString(zone);
  // Innermost table first: the time zone goes into the local time, and that goes into the
  // response.
  const auto timeZone = fbs::CreateTimeZoneInfo(builder, standardOffset, abbr, name);
  const auto local = fbs::CreateLocalTimeInfo(builder, unixTime, currentOffset, daylight, timeZone);
  const auto response = fbs::CreateDcOnlineInfoResponse(
      builder, mode, dc.params.rType03.u32CycleTimeUs, dc.outputShift, dc.windowMonitoring, dc.window,
      dc.delayCompensation, systemTime, dc.sendOffset, dc.syncOffset, dc.outputShift, dc.inputShift, local);
  builder.Finish(fbs::CreateDcOnlineInfo(builder, response));
  answerFinished(callback, builder);
}

// ---- statistics --------------------------------------------------------------

namespace {
// The link layer named by the segment before the last: "main" or "red".
bool linkLayerTypeOfStatisticAddress(const std::string& address, eCEM_LinkLayerType* type) {
  comm::datalayer::Address parsed("");
  parsed.parse(address);
  const std::vector<std::string>& segments = parsed.m_segments;
  // Without this test the unsigned subtraction below would wrap round on a short address and index
  // far outside the vector.
  if (segments.size() < 2) return false;
  // Counted from the end, so the depth of the node doesn't matter: an address ending in
  // red/counters gives red. linkLayerTypeOfAddress counts from the front instead, so the two can't
  // stand in for each other.
  const std::string& name = segments[segments.size() - 2];
  if (name == "main") {
    *type = eCEM_LinkLayerType_MAIN;
    return true;
  }
  if (name == "red") {
    *type = eCEM_LinkLayerType_REDUNDANCY;
    return true;
  }
  return false;
}

// Yields a FlatBuffers struct, which has no offset of its own: a table takes it by pointer and
// copies its three values inline.
fbs::MinActMaxValues minActMax(const rCEM_MIN_ACT_MAX_UNSIGNED& v) { return fbs::MinActMaxValues(v.u32Min, v.u32Act, v.u32Max); }
}  // namespace

void LinkLayerStatisticNode::onBrowse(const std::string& address, const NodeCallback& callback) {
  // A temporary node does the work, so both branches of the tree list main and red by the same
  // rule.
  LinkLayerNode(m_poMaster).onBrowse(address, callback);
}

// Answers the error counts and six timing entries of the layer named in the address.
void LinkLayerStatisticCounters::onRead(const std::string& address, const Variant*, const NodeCallback& callback) {
  eCEM_LinkLayerType type = eCEM_LinkLayerType_MAIN;
  if (!linkLayerTypeOfStatisticAddress(address, &type)) return callback(DL_INVALID_ADDRESS, nullptr);
  rCEM_LINK_LAYER_STATISTIC_COUNTERS record{};
  const uint32_t result = m_poMaster->u32GetLinkLayerStatisticCounters(type, &record);
  if (stackFailed(result)) return answerFailure(callback, result);
  fbs::MinActMaxValues timing[6];
  bool valid[6];
  // An entry that isn't valid is copied like the others. Its values go out along with a false
  // flag, so a client has to look at the flag before it uses the numbers.
  for (int i = 0; i < 6; ++i) {
    valid[i] = record.arEntries[i].boValid;
    timing[i] = minActMax(record.arEntries[i].rValues);
  }
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  fbs::LinkLayerStatisticCountersResponseBuilder table(builder);
  table.add_physicalErrorCount(record.u32PhysicalErrorCount);
  table.add_telegramErrorCount(record.u32TelegramErrorCount);
  table.add_timing0Valid(valid[0]);
  table.add_timing1Valid(valid[1]);
  table.add_timing2Valid(valid[2]);
  table.add_timing3Valid(valid[3]);
  table.add_timing4Valid(valid[4]);
  table.add_timing5Valid(valid[5]);
  // The structs are copied into the open table here, so the local array needs to live no longer
  // than these calls.
  table.add_timing0(&timing[0]);
  table.add_timing1(&timing[1]);
  table.add_timing2(&timing[2]);
  table.add_timing3(&timing[3]);
  table.add_timing4(&timing[4]);
  table.add_timing5(&timing[5]);
  const auto response = table.Finish();
  builder.Finish(fbs::CreateLinkLayerStatisticCounters(builder, response));
  answerFinished(callback, builder);
}

// The address alone says what is reset; a request value is ignored, whatever its type.
void LinkLayerStatisticReset::onWrite(const std::string& address, const Variant*, const NodeCallback& callback) {
  eCEM_LinkLayerType type = eCEM_LinkLayerType_MAIN;
  if (!linkLayerTypeOfStatisticAddress(address, &type)) return callback(DL_INVALID_ADDRESS, nullptr);
  const uint32_t result = m_poMaster->u32ResetLinkLayerStatisticCounters(type);
  if (stackFailed(result)) return answerFailure(callback, result);
  callback(DL_OK, nullptr);
}

// Combines the master's own per-cycle figures with the stack's frame counters. Just the stack's
// query can fail the request.
void FrameStatisticCounters::onRead(const std::string&, const Variant*, const NodeCallback& callback) {
  rCEM_MIN_ACT_MAX_UNSIGNED cyclic{};
  rCEM_MIN_ACT_MAX_UNSIGNED acyclic{};
  rCEM_MIN_ACT_MAX_UNSIGNED eoe{};
  // A failed per-cycle read shows as zeros.
  if (stackFailed(m_poMaster->u32GetNumCyclicFramesPerCycle(&cyclic))) cyclic = {};
  if (stackFailed(m_poMaster->u32GetNumAcyclicFramesPerCycle(&acyclic))) acyclic = {};
  if (stackFailed(m_poMaster->u32GetNumEoeFramesPerCycle(&eoe))) eoe = {};
  uint32_t number = 0;
  m_poMaster->u32GetInterfaceNumber(&number);
  rECM_FRAME_STATISTICS record{};
  // 13 words of 4 bytes make 52. The check stops the build if the record changes size, as the copy
  // into w below takes its layout for granted.
  static_assert(sizeof record == 52);
  const uint32_t result = u32ECM_GetFrameStatistics(number, &record);
  if (stackFailed(result)) return answerFailure(callback, result);
  uint32_t w[13];
  std::memcpy(w, &record, sizeof w);
  // Named locals are needed because the table builder takes the structs by address.
  const auto c = minActMax(cyclic);
  const auto a = minActMax(acyclic);
  const auto e = minActMax(eoe);
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  fbs::FrameStatisticCountersResponseBuilder table(builder);
  // The first nine of the 13 words are answered. Words 9 to 12 are copied but not passed on.
  table.add_counter0(w[0]);
  table.add_counter1(w[1]);
  table.add_counter2(w[2]);
  table.add_counter3(w[3]);
  table.add_counter4(w[4]);
  table.add_counter5(w[5]);
  table.add_counter6(w[6]);
  table.add_counter7(w[7]);
  table.add_counter8(w[8]);
  table.add_cyclicFramesPerCycle(&c);
  table.add_acyclicFramesPerCycle(&a);
  table.add_eoeFramesPerCycle(&e);
  const auto response = table.Finish();
  builder.Finish(fbs::CreateFrameStatisticCounters(builder, response));
  answerFinished(callback, builder);
}

// Packs the request's switches into one word with two groups: bits 1 to 9 are meant for the stack,
// bits 29 to 31 for the master's per-cycle counters. With resetBit1 and resetEoeFramesPerCycle
// set, the result is 0x80000002. Bit 0 isn't reachable from a request; onWrite uses it when there
// is none.
uint32_t FrameStatisticReset::u32ConvertResetRequestToResetFlags(const fbs::FrameStatisticResetRequest* r) {
  if (r == nullptr) return 0;
  uint32_t flags = 0;
  const std::pair<bool, uint32_t> bits[] = {
      {r->resetBit1(), 1u << 1}, {r->resetBit2(), 1u << 2}, {r->resetBit3(), 1u << 3},
      {r->resetBit4(), 1u << 4}, {r->resetBit5(), 1u << 5}, {r->resetBit6(), 1u << 6},
      {r->resetBit7(), 1u << 7}, {r->resetBit8(), 1u << 8}, {r->resetBit9(), 1u << 9},
      {r->resetCyclicFramesPerCycle(), 1u << 29}, {r->resetAcyclicFramesPerCycle(), 1u << 30},
      {r->resetEoeFramesPerCycle(), 1u << 31}};
  for (const auto& [set, bit] : bits)
    if (set) flags |= bit;
  return flags;
}

void FrameStatisticReset::onWrite(const std::string&, const Variant* data, const NodeCallback& callback) {
  uint32_t flags = 1;  // no request: the stack's general reset
  // A null value and an empty variant both count as no request, and so does an envelope without
  // one: flags stays 1. A request with no switch set is different, as it gives 0.
  if (data != nullptr && data->getType() != comm::datalayer::VariantType::UNKNOWN) {
    const auto* root = verifiedRoot<fbs::FrameStatisticReset>(data);
    if (root == nullptr) return callback(DL_TYPE_MISMATCH, nullptr);
    if (root->request() != nullptr) flags = u32ConvertResetRequestToResetFlags(root->request());
  }
  uint32_t number = 0;
  m_poMaster->u32GetInterfaceNumber(&number);
  // The mask takes off bits 29 to 31, which aren't meant for the stack: 0x80000002 goes out as
  // 0x00000002.
  const uint32_t result = u32ECM_ResetFrameStatistics(number, flags & 0x1FFFFFFFu);
  if (stackFailed(result)) return answerFailure(callback, result);
  // The answer reflects the stack's reset. The per-cycle resets below follow after it, so their
  // results don't reach the client, and they are skipped when the stack refuses.
  callback(DL_OK, nullptr);
  if ((flags & (1u << 29)) != 0) m_poMaster->u32ResetNumCyclicFramesPerCycle();
  if ((flags & (1u << 30)) != 0) m_poMaster->u32ResetNumAcyclicFramesPerCycle();
  if ((flags & (1u << 31)) != 0) m_poMaster->u32ResetNumEoeFramesPerCycle();
}

void MailboxStatisticCounters::onRead(const std::string&, const Variant*, const NodeCallback& callback) {
  uint32_t number = 0;
  m_poMaster->u32GetInterfaceNumber(&number);
  rECM_MAILBOX_STATISTICS record{};
  // Eight blocks of eight 4-byte words make 256, the layout the copy into w relies on.
  static_assert(sizeof record == 256);
  const uint32_t result = u32ECM_GetMailboxStatistics(number, &record);
  if (stackFailed(result)) return answerFailure(callback, result);
  uint32_t w[8][8];
  std::memcpy(w, &record, sizeof w);
  fbs::ProtocolStatistic p[7];
  // Seven of the eight blocks are answered, one for each protocol field of the response. Within a
  // block, words 1 and 2 change places, and so do words 5 and 6, because the schema orders them
  // differently from the record. Simplifying this to a straight copy would swap counters.
  for (int b = 0; b < 7; ++b)
    p[b] = fbs::ProtocolStatistic(w[b][0], w[b][2], w[b][1], w[b][3], w[b][4], w[b][6], w[b][5], w[b][7]);
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  const auto response =
      fbs::CreateMailboxStatisticCountersResponse(builder, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6]);
  builder.Finish(fbs::CreateMailboxStatisticCounters(builder, response));
  answerFinished(callback, builder);
}

// Gives each protocol one byte of the result, with one bit for each of its eight switches. reset3
// of protocol2 is bit 8 * 2 + 3 = 19, or 0x80000. The top byte stays 0, as there are seven
// protocols.
uint64_t MailboxStatisticReset::ConvertResetRequestToResetFlags(const fbs::MailboxStatisticResetRequest* r) {
  if (r == nullptr) return 0;
  const fbs::ProtocolStatisticReset* blocks[7] = {r->protocol0(), r->protocol1(), r->protocol2(), r->protocol3(),
                                                  r->protocol4(), r->protocol5(), r->protocol6()};
  uint64_t flags = 0;
  for (int b = 0; b < 7; ++b) {
    const auto* p = blocks[b];
    // A protocol left out of the request adds no bits, so its counters aren't selected.
    if (p == nullptr) continue;
    const bool bits[8] = {p->reset0(), p->reset1(), p->reset2(), p->reset3(),
                          p->reset4(), p->reset5(), p->reset6(), p->reset7()};
    // 64 bits wide although it holds just eight, because it is shifted by up to 48 places below.
    uint64_t byte = 0;
    for (int k = 0; k < 8; ++k)
      if (bits[k]) byte |= uint64_t{1} << k;
    flags |= byte << (8 * b);
  }
  return flags;
}

// The request is mandatory here, in contrast to the frame statistics, where a write without one
// asks for a general reset.
void MailboxStatisticReset::onWrite(const std::string&, const Variant* data, const NodeCallback& callback) {
  const auto* root = verifiedRoot<fbs::MailboxStatisticReset>(data);
  if (root == nullptr || root->request() == nullptr) return callback(DL_TYPE_MISMATCH, nullptr);
  const uint64_t flags = ConvertResetRequestToResetFlags(root->request());
  uint32_t number = 0;
  m_poMaster->u32GetInterfaceNumber(&number);
  const uint32_t result = u32ECM_ResetMailboxStatistics(number, flags);
  if (stackFailed(result)) return answerFailure(callback, result);
  callback(DL_OK, nullptr);
}

void BusLoadStatisticCounters::onRead(const std::string& address, const Variant*, const NodeCallback& callback) {
  // The node answers at this one path. For any other address the failure carries no diagnosis
  // record, since no stack status exists to build it from.
  if (address.find("/admin/fieldbus_statistic/bus_load/counters") == std::string::npos)
    return callback(DL_SUBMODULE_FAILURE, nullptr);
  uint32_t number = 0;
  m_poMaster->u32GetInterfaceNumber(&number);
  rECM_BUS_LOAD_STATISTICS record{};
  const uint32_t result = u32ECM_GetBusLoadStatistics(number, &record);
  if (stackFailed(result)) return answerFailure(callback, result);
  // The constructor takes minimum, actual and maximum in that order; load0 is counted per cycle
  // and load1 per second.
  const fbs::MinActMaxValues load0(record.u32TxBytesPerCycleMin, record.u32TxBytesPerCycleAct,
                                   record.u32TxBytesPerCycleMax);
  const fbs::MinActMaxValues load1(record.u32TxBytesPerSecondMin, record.u32TxBytesPerSecondAct,
                                   record.u32TxBytesPerSecondMax);
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  const auto response = fbs::CreateBusLoadStatisticCountersResponse(builder, &load0, &load1);
  builder.Finish(fbs::CreateBusLoadStatisticCounters(builder, response));
  answerFinished(callback, builder);
}

// ---- master sync units -------------------------------------------------------

namespace {
// Lies in the failure range, so it can go through answerFailure like a status from the stack.
// MsuNameToId uses it when no unit bears the wanted name.
constexpr uint32_t kMsuNotFound = 0xF0EC0001u;

std::string msuName(const rCEM_MASTER_SYNC_UNIT_CONFIG_INFO& record) {
  return textOf(record.acName, sizeof record.acName);
}

// The id of a keyed request, stored in the buffer also when it is 0.
template <typename TRoot, typename TRequest>
bool requestedId(const Variant* data, uint16_t* id) {
  const auto* root = verifiedRoot<TRoot>(data);
  // Without the presence test, an id left out would read as the schema's default and select a unit
  // the client didn't name. The target is written on success alone.
  if (root == nullptr || root->request() == nullptr || !hasField(root->request(), TRequest::VT_ID)) return false;
  *id = root->request()->id();
  return true;
}

// Every id the master gives, sized by its count; false with the status on failure.
uint32_t msuIds(IEthercatMaster* master, std::vector<uint16_t>& ids) {
  // Replaces whatever the caller's vector held. What comes back is the stack's status, to be
  // tested with stackFailed, and on failure the list is empty.
  ids.clear();
  uint32_t count = 0;
  uint32_t result = master->u32GetNumMasterSyncUnits(&count);
  if (stackFailed(result)) return result;
  // One element at least: an empty list is still a buffer, not a null pointer.
  ids.assign(std::max<uint32_t>(count, 1), 0);
  uint32_t delivered = 0;
  // The capacity passed is the true count, so with no units it is 0 although the buffer has one
  // spare element.
  result = master->u32GetMasterSyncUnitIdList(ids.data(), count, &delivered);
  if (stackFailed(result)) {
    ids.clear();
    return result;
  }
  // The number of units may differ between the two calls. With a count of 5, three delivered ids
  // leave three, and a reported 8 is held to five. With a count of 0 the spare element goes.
  ids.resize(std::min(delivered, count));
  return result;
}
}  // namespace

// An empty list has two meanings for a client, no units or a failed query, as both are answered
// with DL_OK.
void MsuIdList::onRead(const std::string&, const Variant*, const NodeCallback& callback) {
  std::vector<uint16_t> ids;
  msuIds(m_poMaster, ids);  // a failure answers an empty list
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  const auto vector = builder.CreateVector(ids);
  const auto response = fbs::CreateMsuIdListResponse(builder, vector);
  builder.Finish(fbs::CreateMsuIdList(builder, response));
  answerFinished(callback, builder);
}

// Looks up one unit by the id in the request. This is a read that needs request data; without it
// the answer is a type mismatch.
void MsuIdToName::onRead(const std::string&, const Variant* data, const NodeCallback& callback) {
  uint16_t id = 0;
  if (!requestedId<fbs::MsuIdToName, fbs::MsuIdToNameRequest>(data, &id)) return callback(DL_TYPE_MISMATCH, nullptr);
  rCEM_MASTER_SYNC_UNIT_CONFIG_INFO record{};
  const uint32_t result = m_poMaster->u32GetMasterSyncUnitConfigInfo(id, &record);
  if (stackFailed(result)) return answerFailure(callback, result);
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  const auto name = builder.CreateString(msuName(record));
  // The id comes from the record the master filled, not from the request.
  const auto response = fbs::CreateMsuIdToNameResponse(builder, record.u16Id, name);
  finalizeFb<fbs::MsuIdToNameBuilder>(callback, builder, response);
}

// The master offers no lookup by name to this handler, so it walks through the ids and reads the
// configuration of each until a name fits. Cost grows with the number of units.
void MsuNameToId::onRead(const std::string&, const Variant* data, const NodeCallback& callback) {
  const auto* root = verifiedRoot<fbs::MsuNameToId>(data);
  if (root == nullptr || root->request() == nullptr || root->request()->name() == nullptr)
    return callback(DL_TYPE_MISMATCH, nullptr);
  const std::string wanted = root->request()->name()->str();
  std::vector<uint16_t> ids;
  const uint32_t result = msuIds(m_poMaster, ids);
  if (stackFailed(result)) return answerFailure(callback, result);
  // Declared outside the loop because the answer is built from it: after the break it still holds
  // the matching unit.
  rCEM_MASTER_SYNC_UNIT_CONFIG_INFO record{};
  bool found = false;
  for (const uint16_t id : ids) {
    // A unit whose configuration can't be read is passed over, so that it doesn't hide a match
    // further on. When names occur twice, the first id in the list wins.
    if (stackFailed(m_poMaster->u32GetMasterSyncUnitConfigInfo(id, &record))) continue;
    // Compared as zero-terminated texts, letter case counted.
    if (std::strcmp(msuName(record).c_str(), wanted.c_str()) == 0) {
      found = true;
      break;
    }
  }
  if (!found) return answerFailure(callback, kMsuNotFound);
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  const auto name = builder.CreateString(msuName(record));
  const auto response = fbs::CreateMsuNameToIdResponse(builder, record.u16Id, name);
  finalizeFb<fbs::MsuNameToIdBuilder>(callback, builder, response);
}

// Answers a unit's name, its input and output areas and the bit positions that belong to its
// working counters.
void MsuConfigInfo::onRead(const std::string&, const Variant* data, const NodeCallback& callback) {
  uint16_t id = 0;
  if (!requestedId<fbs::MsuConfigInfo, fbs::MsuConfigInfoRequest>(data, &id))
    return callback(DL_TYPE_MISMATCH, nullptr);
  rCEM_MASTER_SYNC_UNIT_CONFIG_INFO record{};
  const uint32_t result = m_poMaster->u32GetMasterSyncUnitConfigInfo(id, &record);
  if (stackFailed(result)) return answerFailure(callback, result);
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  const auto name = builder.CreateString(msuName(record));
  // Each area is an offset followed by a size. Both numbers have the same type, so a swap wouldn't
  // be noticed at build time.
  const fbs::MsuDataArea inputs(record.u32InputOffset, record.u32InputSize);
  const fbs::MsuDataArea outputs(record.u32OutputOffset, record.u32OutputSize);
  // The two valid bits are signed in the record and unsigned in the answer, so a record value of
  // -1 arrives as 4294967295.
  const auto response = fbs::CreateMsuConfigInfoResponse(
      builder, record.u16Id, name, &inputs, &outputs, record.u16InWkcStateBit, record.u16OutWkcStateBit,
      static_cast<uint32_t>(record.i32InWkcValidBit), static_cast<uint32_t>(record.i32OutWkcValidBit));
  finalizeFb<fbs::MsuConfigInfoBuilder>(callback, builder, response);
}

// Same request and layout as the configuration variant, without the name but with the current
// validity of both directions.
void MsuOnlineInfo::onRead(const std::string&, const Variant* data, const NodeCallback& callback) {
  uint16_t id = 0;
  if (!requestedId<fbs::MsuOnlineInfo, fbs::MsuOnlineInfoRequest>(data, &id))
    return callback(DL_TYPE_MISMATCH, nullptr);
  rCEM_MASTER_SYNC_UNIT_ONLINE_INFO record{};
  const uint32_t result = m_poMaster->u32GetMasterSyncUnitOnlineInfo(id, &record);
  if (stackFailed(result)) return answerFailure(callback, result);
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  const fbs::MsuDataArea inputs(record.u32InputOffset, record.u32InputSize);
  const fbs::MsuDataArea outputs(record.u32OutputOffset, record.u32OutputSize);
  // The record's validity flags are numbers; the comparison with 0 makes any other value true. The
  // valid bits are cast as in MsuConfigInfo::onRead.
  const auto response = fbs::CreateMsuOnlineInfoResponse(
      builder, record.u16Id, &inputs, &outputs, record.u16InWkcStateBit, record.u16OutWkcStateBit,
      static_cast<uint32_t>(record.i32InWkcValidBit), static_cast<uint32_t>(record.i32OutWkcValidBit),
      record.boInWkcValid != 0, record.boOutWkcValid != 0);
  finalizeFb<fbs::MsuOnlineInfoBuilder>(callback, builder, response);
}

// ---- slave statistics --------------------------------------------------------

void SlaveStatisticCounters::onRead(const std::string&, const Variant* data, const NodeCallback& callback) {
  const auto* root = verifiedRoot<fbs::SlaveStatisticCounters>(data);
  const auto* request = root != nullptr ? root->request() : nullptr;
  // Address type and address both have to be stored in the buffer, even when they equal the
  // schema's defaults. Otherwise a forgotten field would silently select some slave.
  if (request == nullptr || !hasField(request, fbs::SlaveStatisticCountersRequest::VT_ADDRESSTYPE) ||
      !hasField(request, fbs::SlaveStatisticCountersRequest::VT_ADDRESS))
    return callback(DL_TYPE_MISMATCH, nullptr);
  eECM_AddressType type = static_cast<eECM_AddressType>(0);
  // The result needs no test: the target isn't null, and a type without a mapping goes on by its
  // low byte, which leaves it to the stack to refuse it.
  mapFbsAddresstypeToEcm(request->addressType(), &type);
  uint32_t number = 0;
  uint32_t result = m_poMaster->u32GetInterfaceNumber(&number);
  if (stackFailed(result)) return answerFailure(callback, result);
  rECM_SLAVE_STATISTICS record;
  // The 20 bytes are read as a 16-bit word, two single bytes and four port blocks of four bytes: 2
  // + 2 + 4 * 4.
  static_assert(sizeof record == 20);
  std::memset(&record, 0, sizeof record);
  result = u32ECM_GetSlaveStatisticsEx1(number, type, request->address(), &record);
  if (stackFailed(result)) return answerFailure(callback, result);
  uint8_t raw[20];
  std::memcpy(raw, &record, sizeof raw);
  uint16_t word = 0;
  // memcpy reads the word in the host's byte order and makes no demand on the alignment of raw.
  std::memcpy(&word, raw, 2);
  fbs::PortErrorCounters ports[4];
  for (int p = 0; p < 4; ++p) {
    // The port blocks start after the first four bytes, so port 2 begins at byte 4 + 4 * 2 = 12.
    const uint8_t* e = raw + 4 + 4 * p;
    ports[p] = fbs::PortErrorCounters(e[0], e[1], e[2], e[3]);
  }
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  const auto vector = builder.CreateVectorOfStructs(ports, 4);
  const auto response = fbs::CreateSlaveStatisticCountersResponse(builder, word, raw[2], raw[3], vector);
  finalizeFb<fbs::SlaveStatisticCountersBuilder>(callback, builder, response);
}

// The reset takes just the interface number. No slave can be picked, and a request value is
// ignored.
void SlaveStatisticReset::onWrite(const std::string&, const Variant*, const NodeCallback& callback) {
  uint32_t number = 0;
  uint32_t result = m_poMaster->u32GetInterfaceNumber(&number);
  if (stackFailed(result)) return answerFailure(callback, result);
  result = u32ECM_ResetSlaveStatistics(number);
  if (stackFailed(result)) return answerFailure(callback, result);
  callback(DL_OK, nullptr);
}

// Returns the pair of settings that onWrite can change, together or one at a time.
void SlaveStatisticModeAuto::onRead(const std::string&, const Variant*, const NodeCallback& callback) {
  bool enable = false;
  uint32_t idle = 0;
  const uint32_t result = m_poMaster->u32GetSlaveStatisticsAutoConfig(&enable, &idle);
  if (stackFailed(result)) return answerFailure(callback, result);
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  const auto response = fbs::CreateSlaveStatisticModeAutoResponse(builder, enable, idle);
  finalizeFb<fbs::SlaveStatisticModeAutoBuilder>(callback, builder, response);
}

void SlaveStatisticModeAuto::onWrite(const std::string&, const Variant* data, const NodeCallback& callback) {
  const auto* root = verifiedRoot<fbs::SlaveStatisticModeAuto>(data);
  const auto* request = root != nullptr ? root->request() : nullptr;
  // hasField gives false for a null table, so both tests may run before the request is known to
  // exist.
  const bool hasEnable = hasField(request, fbs::SlaveStatisticModeAutoRequest::VT_ENABLE);
  const bool hasIdle = hasField(request, fbs::SlaveStatisticModeAutoRequest::VT_IDLETIMEMS);
  // One of the two fields is enough, but a request with neither would change nothing and is
  // refused.
  if (request == nullptr || (!hasEnable && !hasIdle)) return callback(DL_TYPE_MISMATCH, nullptr);
  bool enable = false;
  uint32_t idle = 0;
  // The master takes both settings in one call. If a request holds just an idle time of 500, the
  // current enable is fetched here and written back along with 500. With both fields present the
  // query is saved, and its failure can't block the write.
  if (!hasEnable || !hasIdle) {
    // A field left out keeps its current value.
    const uint32_t result = m_poMaster->u32GetSlaveStatisticsAutoConfig(&enable, &idle);
    if (stackFailed(result)) return answerFailure(callback, result);
  }
  if (hasEnable) enable = request->enable();
  if (hasIdle) idle = request->idleTimeMs();
  const uint32_t result = m_poMaster->u32SetSlaveStatisticsAutoConfig(enable, idle);
  if (stackFailed(result)) return answerFailure(callback, result);
  callback(DL_OK, nullptr);
}

// The envelope of this node holds a setting table and no response, so it is finished here and not
// by finalizeFb.
void InhibitTime::onRead(const std::string&, const Variant*, const NodeCallback& callback) {
  uint32_t timeMs = 0;
  const uint32_t result = m_poMaster->u32GetSlaveStatisticsSingleShotInhibitTimeMs(&timeMs);
  if (stackFailed(result)) return answerFailure(callback, result);
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  const auto setting = fbs::CreateInhibitTimeSetting(builder, timeMs);
  builder.Finish(fbs::CreateInhibitTime(builder, setting));
  answerFinished(callback, builder);
}

void SlaveStatisticModeSingleShotTrigger::onWrite(const std::string&, const Variant* data,
                                                  const NodeCallback& callback) {
  const auto* root = verifiedRoot<fbs::SlaveStatisticModeSingleShotTrigger>(data);
  if (root == nullptr || root->request() == nullptr) return callback(DL_TYPE_MISMATCH, nullptr);
  // Presence isn't tested, so a force flag left out of the request is read as the schema's
  // default.
  const bool force = root->request()->force();
  bool discarded = false;
  // A trigger can be accepted as a call and still be discarded. The write then ends with DL_OK,
  // and the client has to look at the discarded flag in the answer to find out.
  const uint32_t result = m_poMaster->u32SetSlaveStatisticsSingleShotTrigger(force, &discarded);
  if (stackFailed(result)) return answerFailure(callback, result);
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  // Unlike the other writes here, this one returns data when it succeeds: the force flag as it was
  // understood, and the outcome.
  const auto response = fbs::CreateSlaveStatisticModeSingleShotTriggerResponse(builder, force, discarded);
  finalizeFb<fbs::SlaveStatisticModeSingleShotTriggerBuilder>(callback, builder, response);
}

}  // namespace comm::ethercat::master
