/*
 * Reads and writes fieldbus master and slave data through a datalayer client, either synchronously
 * or with a callback. In a synchronous read one Variant carries the request out and the answer
 * back, and the answer's type and layout are checked before a field is copied out. Asynchronous
 * calls share a ParameterResponseCallbackData record: startRequest() has to run first, because the
 * callback is tied to the sequence number it sets. Failed client calls are traced with text from
 * an optional ProfileTrace. The factory at the end picks the adapter by profile type.
 */
#include "comm/axisprofile/fieldbus_adapter.h"

#include <cerrno>
#include <ctime>

#include "comm/axisprofile/axisprofile_constants.h"
#include "comm/axisprofile/debug_trace.h"
#include "comm/axisprofile/profile_records.h"
#include "comm/axisprofile/profile_trace.h"
#include "fieldbuses/fbs_tables.h"

namespace comm::axisprofile {

using comm::datalayer::DlResult;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;

namespace {
// A node not (yet) registered is asked for about 10 s.
constexpr uint32_t SYNC_READ_ATTEMPTS = 51;

void sleepMs(uint32_t ms) {
  // Splits into whole seconds and nanoseconds, as tv_nsec must stay below one second: 1500 ms
  // becomes 1 s and 500000000 ns.
  timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000L)};
  // When a signal interrupts the sleep, nanosleep() stores the time left in wait, so the next
  // round sleeps only the rest.
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

// Text of an EtherCAT state number; the empty text above 8.
const char* ethercatStateName(uint32_t state) {
  // Indexed by state number: 4 gives "safeop" and 8 gives "op", while 5 to 7 have no name.
  static constexpr const char* NAMES[9] = {"unknown", "init", "preop", "bootstrap", "safeop", "", "", "", "op"};
  return state < 9 ? NAMES[state] : "";
}
}  // namespace

// The trace pointer may be null, in which case prefix() and traceText() return empty texts. The
// validator added here refuses a missing answer or one that is not a FlatBuffers value.
FieldbusAdapter::FieldbusAdapter(ProfileTrace* trace) : m_trace(trace) {
  m_responseValidators.reserve(3);
  m_responseValidators.push_back(ResponseValidator{ERROR_FB, APR_INVALID_DATA, [](const Variant* answer) {
                                                     return answer == nullptr ||
                                                            answer->getType() != VariantType::FLATBUFFERS;
                                                   }});
}

const char* FieldbusAdapter::prefix() const { return m_trace != nullptr ? m_trace->createTraceMsg(APR_OK) : ""; }

const char* FieldbusAdapter::traceText(AxisProfileResult result, const char* text) const {
  return m_trace != nullptr ? m_trace->createTraceMsg(result, text) : "";
}

// A check that returns true means the answer is bad. Validators run in the order they were added
// and the first hit decides the result, so put a null test ahead of checks that dereference the
// answer. The trace carries the caller's function name.
AxisProfileResult FieldbusAdapter::runValidators(const Variant* answer, const char* function) const {
  for (const ResponseValidator& validator : m_responseValidators) {
    if (validator.check && validator.check(answer)) {
      APR_TRACE_AS(function, TRACE_ERROR, "%s", traceText(APR_FIELDBUS, validator.text));
      return validator.result;
    }
  }
  return APR_OK;
}

// On entry value holds the request, on success the answer. The callers shown here test m_client
// for null beforehand; this method does not.
AxisProfileResult FieldbusAdapter::executeDatalayerReadSync(Variant* value, const std::string& address) const {
  DlResult result = DL_OK;
  // A failed read leaves the variant unusable: every retry sends the request again.
  const Variant request = *value;
  // 51 attempts have at most 50 waits between them, so a wait of 200 ms would add up to 10 s.
  for (uint32_t attempt = 1; attempt <= SYNC_READ_ATTEMPTS; ++attempt) {
    if (attempt > 1) *value = request;
    result = m_client->readSync(address, value, "");
    // Any result that is not negative counts as success.
    if (static_cast<int32_t>(result) >= 0) return APR_OK;
    // Leaves before the wait, as no further attempt would follow it.
    if (attempt == SYNC_READ_ATTEMPTS) break;
    sleepMs(m_retryWaitMs);
    // Only an unknown address is worth another try, since the node may still be registered; other
    // errors end the loop.
    if (!(result == DlResult(DL_INVALID_ADDRESS))) break;
  }
  APR_TRACE_ERR("%s", traceText(APR_DL_ERROR, result.toString()));
  return APR_DL_ERROR;
}

// Writes once, without the retries of the read.
AxisProfileResult FieldbusAdapter::executeDatalayerWriteSync(Variant* value, const std::string& address) const {
  const DlResult result = m_client->writeSync(address, value, "");
  if (static_cast<int32_t>(result) < 0) {
    APR_TRACE_ERR("%s", traceText(APR_DL_ERROR, result.toString()));
    return APR_DL_ERROR;
  }
  return APR_OK;
}

// Builds the callback that stores an answer in the record. It holds a bare pointer, so the record
// must outlive any callback the client may still run.
comm::datalayer::IClient::ResponseCallback FieldbusAdapter::parameterRequestCallback(
    ParameterResponseCallbackData* record) const {
  uint64_t sequence = 0;
  {
    // The lock covers only the copy of the number. It is free again when the callback is returned,
    // so the callback can take it itself.
    std::lock_guard<std::mutex> lock(record->mutex);
    sequence = record->sequence;
  }
  return [record, sequence](DlResult result, const Variant* answer) {
    std::lock_guard<std::mutex> lock(record->mutex);
    // For example, a callback made for sequence 4 finds 5 in the record once startRequest() has
    // run again, and leaves the newer request untouched.
    if (record->sequence != sequence) return;  // a late answer to an earlier request
    if (answer != nullptr && answer != &record->value) record->value = *answer;
    record->result = result;
    // Set last and with release order, so that a thread which sees true through an acquire load
    // also sees the value and result stored before it.
    record->received.store(true, std::memory_order_release);
  };
}

// Prepares the record for a new request and makes callbacks of earlier ones void. The build
// function runs with the mutex held, so it must not lock the record itself.
void FieldbusAdapter::startRequest(ParameterResponseCallbackData* record,
                                   const std::function<void(Variant*)>& build) {
  std::lock_guard<std::mutex> lock(record->mutex);
  ++record->sequence;
  build(&record->value);
  record->received.store(false, std::memory_order_release);
  record->result = DL_OK;
}

// APR_OK only says that the client took the request. The answer and its own result arrive later in
// the record, with received turning true.
AxisProfileResult FieldbusAdapter::executeDatalayerReadAsync(ParameterResponseCallbackData* record,
                                                             const std::string& address) const {
  const DlResult result = m_client->readAsync(address, record->value, parameterRequestCallback(record), "");
  if (static_cast<int32_t>(result) < 0) {
    APR_TRACE_ERR("%s", traceText(APR_DL_ERROR, result.toString()));
    return APR_DL_ERROR;
  }
  return APR_OK;
}

// Follows the same pattern as the asynchronous read, so startRequest() must have filled the record
// here too.
AxisProfileResult FieldbusAdapter::executeDatalayerWriteAsync(ParameterResponseCallbackData* record,
                                                              const std::string& address) const {
  const DlResult result = m_client->writeAsync(address, record->value, parameterRequestCallback(record), "");
  if (static_cast<int32_t>(result) < 0) {
    APR_TRACE_ERR("%s", traceText(APR_DL_ERROR, result.toString()));
    return APR_DL_ERROR;
  }
  return APR_OK;
}

// An error trace of the answer checks, under the name of the operation that
// reads the answer (not the lambda's own).
#define OPERATION_ERROR_TRACE                                                                           \
  [this, function = __func__](const char* text, AxisProfileResult r) {                                  \
    if (traceEnabled(TRACE_ERROR))                                                             \
      traceWrite(TRACE_ERROR, __FILE__, function, __LINE__, "%s", traceText(r, text));           \
  }

namespace {
// The checks every state and status answer goes through before a field is read.
AxisProfileResult checkAnswer(const Variant* answer, const fbs::Shape& shape, const flatbuffers::Table*& root,
                              const std::function<void(const char*, AxisProfileResult)>& trace) {
  // A wrong type and a failed verification give different result codes, APR_INVALID_DATA and
  // APR_DL_WRONG_TYPE, though both are traced as APR_FIELDBUS.
  if (answer == nullptr || answer->getType() != VariantType::FLATBUFFERS) {
    trace(FieldbusAdapter::ERROR_FB, APR_FIELDBUS);
    return APR_INVALID_DATA;
  }
  // From here on root points into the answer's data, so the answer has to stay unchanged while
  // fields are read.
  root = fbs::verifiedRoot(answer, shape);
  if (root == nullptr) {
    trace(FieldbusAdapter::ERROR_FB_VERIFICATION, APR_FIELDBUS);
    return APR_DL_WRONG_TYPE;
  }
  return APR_OK;
}
}  // namespace

AxisProfileResult FieldbusAdapter::getReadMasterStatusResponseData(const Variant* answer, uint32_t& status) const {
  const flatbuffers::Table* root = nullptr;
  auto trace = OPERATION_ERROR_TRACE;
  const AxisProfileResult checked = checkAnswer(answer, fbs::MASTER_STATUS, root, trace);
  if (checked != APR_OK) return checked;
  const auto* table = fbs::subTable(root, 0);
  // An absent status is an error and not a 0, so the field's presence is tested before the read.
  // The output keeps its old value in that case.
  if (!fbs::hasAnyField(root) || table == nullptr || !table->CheckField(fbs::vt(0))) {
    trace(ERROR_FB_DATA_NOT_PRESENTED, APR_FIELDBUS);
    return APR_FIELDBUS;
  }
  status = table->GetField<uint32_t>(fbs::vt(0), 0);
  return APR_OK;
}

AxisProfileResult FieldbusAdapter::getReadSlaveStatusResponseData(const Variant* answer, uint32_t& status) const {
  const flatbuffers::Table* root = nullptr;
  auto trace = OPERATION_ERROR_TRACE;
  const AxisProfileResult checked = checkAnswer(answer, fbs::SLAVE_STATUS, root, trace);
  if (checked != APR_OK) return checked;
  // The slave's answer is in field 1; field 0 is where the request sits.
  const auto* response = fbs::subTable(root, 1);
  if (!fbs::hasAnyField(root) || response == nullptr || !response->CheckField(fbs::vt(0))) {
    trace(ERROR_FB_DATA_NOT_PRESENTED, APR_FIELDBUS);
    return APR_FIELDBUS;
  }
  status = response->GetField<uint32_t>(fbs::vt(0), 0);
  return APR_OK;
}

namespace {
// Reads the state name from a verified root. APR_OK does not promise a new text: if the answer
// holds no state, the text stays as it was.
AxisProfileResult stateFromAnswer(const flatbuffers::Table* root, std::string* text,
                                  const std::function<void(const char*, AxisProfileResult)>& trace) {
  if (!fbs::hasAnyField(root)) return APR_OK;
  // A state answer that has field 0 set is treated as a failure, even if field 1 is there as well.
  if (root->CheckField(fbs::vt(0))) {
    trace(FieldbusAdapter::ERROR_FB_RESPONSE, APR_FIELDBUS);
    return APR_FIELDBUS;
  }
  const auto* response = fbs::subTable(root, 1);
  if (response == nullptr || !response->CheckField(fbs::vt(0))) return APR_OK;
  *text = ethercatStateName(response->GetField<uint16_t>(fbs::vt(0), 0));
  return APR_OK;
}
}  // namespace

AxisProfileResult FieldbusAdapter::getReadMasterStateResponseData(const Variant* answer, std::string* text) const {
  const flatbuffers::Table* root = nullptr;
  auto trace = OPERATION_ERROR_TRACE;
  // MASTER_STATE and SLAVE_STATE differ only in what field 0 may hold, so both share
  // stateFromAnswer().
  const AxisProfileResult checked = checkAnswer(answer, fbs::MASTER_STATE, root, trace);
  return checked != APR_OK ? checked : stateFromAnswer(root, text, trace);
}

AxisProfileResult FieldbusAdapter::getReadSlaveStateResponseData(const Variant* answer, std::string* text) const {
  const flatbuffers::Table* root = nullptr;
  auto trace = OPERATION_ERROR_TRACE;
  const AxisProfileResult checked = checkAnswer(answer, fbs::SLAVE_STATE, root, trace);
  return checked != APR_OK ? checked : stateFromAnswer(root, text, trace);
}

AxisProfileResult FieldbusAdapter::readSlaveStatusSync(const ReadSlaveStateDataBase& slave, uint32_t& status) {
  if (m_client == nullptr) {
    APR_TRACE_ERR("%s", traceText(APR_NULL_POINTER, nullptr));
    return APR_NULL_POINTER;
  }
  Variant value;
  // The result can be ignored, as this generator fails only for a null variant.
  DeviceFbsDataHelper::generateReadSlaveStatusFlatbuffer(&value, slave.data);
  const std::string address = m_masterAddress + DL_SUB_ADDRESS_SLAVE_STATUS;
  APR_TRACE_MSG("%s; ReadSlaveStatus (SYNC): Address: %s", prefix(), address.c_str());
  const AxisProfileResult read = executeDatalayerReadSync(&value, address);
  if (read != APR_OK) return read;
  // By now value holds the answer in place of the request.
  return getReadSlaveStatusResponseData(&value, status);
}

AxisProfileResult FieldbusAdapter::readFieldbusMasterStatusSync(uint32_t& status) {
  if (m_client == nullptr) {
    APR_TRACE_ERR("%s", traceText(APR_NULL_POINTER, nullptr));
    return APR_NULL_POINTER;
  }
  // The master status needs no request data, so the variant goes out empty.
  Variant value;
  const std::string address = m_masterAddress + DL_SUB_ADDRESS_MASTER_STATUS;
  APR_TRACE_MSG("ReadMasterStatus (SYNC): Address: %s", address.c_str());
  const AxisProfileResult read = executeDatalayerReadSync(&value, address);
  if (read != APR_OK) return read;
  return getReadMasterStatusResponseData(&value, status);
}

// Common part of the two state reads; slave selects the shape the answer is checked against. The
// request is copied because the read overwrites its variant.
AxisProfileResult FieldbusAdapter::readState(const Variant& request, const std::string& address, bool slave,
                                             std::string* text) const {
  Variant value = request;
  const AxisProfileResult read = executeDatalayerReadSync(&value, address);
  if (read != APR_OK) return read;
  // Starts from the caller's text, so an answer without a state leaves that text as it is. The
  // caller's string is written only after success.
  std::string result = *text;
  const AxisProfileResult extracted =
      slave ? getReadSlaveStateResponseData(&value, &result) : getReadMasterStateResponseData(&value, &result);
  if (extracted == APR_OK) *text = result;
  return extracted;
}

AxisProfileResult FieldbusAdapter::readSlaveStateSync(const ReadSlaveStateDataBase& slave, std::string* text) {
  // Both pointers are tested up front, because readState() dereferences text and the read uses the
  // client without a check.
  if (m_client == nullptr || text == nullptr) {
    APR_TRACE_ERR("%s", traceText(APR_NULL_POINTER, nullptr));
    return APR_NULL_POINTER;
  }
  Variant request;
  DeviceFbsDataHelper::generateReadSlaveStateFlatbuffer(&request, slave.data);
  const std::string address = m_masterAddress + DL_SUB_ADDRESS_SLAVE_STATE;
  APR_TRACE_MSG("%s; ReadSlaveState (SYNC): Address: %s", prefix(), address.c_str());
  return readState(request, address, true, text);
}

AxisProfileResult FieldbusAdapter::readFieldbusMasterStateSync(std::string* text) {
  if (m_client == nullptr || text == nullptr) {
    APR_TRACE_ERR("%s", traceText(APR_NULL_POINTER, nullptr));
    return APR_NULL_POINTER;
  }
  const std::string address = m_masterAddress + DL_SUB_ADDRESS_MASTER_STATE;
  APR_TRACE_MSG("%s; ReadMasterState (SYNC): Address: %s", prefix(), address.c_str());
  // An empty variant stands for a request without data.
  return readState(Variant(), address, false, text);
}

AxisProfileResult FieldbusAdapter::readSlaveDcConfigInfoSync(uint16_t slaveAddress, DcConfigInfo& info) {
  if (m_client == nullptr) {
    APR_TRACE_ERR("%s", traceText(APR_NULL_POINTER, nullptr));
    return APR_NULL_POINTER;
  }
  Variant value;
  // The address is already 16 bits wide here, so the request field takes it without loss.
  DeviceFbsDataHelper::generateReadSlaveDcCfgInfoFlatbuffer(&value, slaveAddress);
  const std::string address = m_masterAddress + DL_SUB_ADDRESS_DC_CFG_INFO;
  APR_TRACE_MSG("%s; Read DC Info(SYNC): Address: %s", prefix(), address.c_str());
  const AxisProfileResult read = executeDatalayerReadSync(&value, address);
  if (read != APR_OK) return read;
  // Fills info only if the answer verifies; otherwise it returns APR_DL_WRONG_TYPE.
  return DeviceFbsDataHelper::extractSlaveDcCfgInfo(value, info);
}

// The profile type is tested first, so an unsupported type gives APR_NOT_SUPPORTED even with a
// null adapter. When refused, the caller's pointer is not written.
AxisProfileResult FieldbusAdapterFactory::createFieldbusAdapter(ProfileBasicInfo& info, IFieldbusAdapter** adapter) {
  if (info.profileType != APR_TYPE_SOE && info.profileType != APR_TYPE_COE) return APR_NOT_SUPPORTED;
  // Nowhere to put the adapter: none is made.
  if (adapter == nullptr) return APR_NULL_POINTER;
  // The caller receives a bare pointer from new and has to see to its release. The adapter is
  // given the address of info.trace, so info must stay in place for as long as the adapter uses
  // it.
  if (info.profileType == APR_TYPE_SOE)
    *adapter = new FieldbusAdapterSoE(&info.trace);
  else
    *adapter = new FieldbusAdapterCoE(&info.trace);
  return APR_OK;
}

}  // namespace comm::axisprofile
