/*
 * Builds SDO requests as FlatBuffers, sends them through the data layer client and unpacks the
 * replies into a caller's buffer. Each of the four transfer methods checks its pointers, checks
 * the request kind, downcasts, builds the request with buildSdo and hands it to an execute method
 * inherited from the base class. The synchronous read then decodes the reply itself, while the
 * asynchronous methods return once the request has been passed on with its record. All four send
 * to m_parameterAddress, so setFieldbusMasterAddress has to run before the first transfer.
 */
#include <cstring>

#include "comm/axisprofile/axisprofile_constants.h"
#include "comm/axisprofile/debug_trace.h"
#include "comm/axisprofile/fieldbus_adapter.h"
#include "comm/axisprofile/profile_trace.h"
#include "fieldbuses/fbs_tables.h"

namespace comm::axisprofile {

using comm::datalayer::Variant;

namespace {
constexpr uint32_t SDO_MAX_LENGTH = 64;
constexpr uint32_t SDO_FLAGS_SINGLE_ENTRY = 1;

// Fills value with a root table wrapping one request table. Reads and writes share the layout;
// only a write carries the byte vector in slot 5, so a read leaves that slot absent rather than
// empty.
void buildSdo(Variant* value, uint16_t address, uint16_t index, uint8_t sub, const uint8_t* data, uint64_t size,
              bool write) {
  flatbuffers::FlatBufferBuilder b(1024);
  // FlatBuffers drops a scalar equal to its default, here 0. Forcing defaults keeps such fields in
  // the buffer, so a request for sub-index 0 still states it explicitly.
  b.ForceDefaults(true);
  flatbuffers::Offset<flatbuffers::Vector<uint8_t>> bytes;
  // The vector has to be finished before StartTable, because FlatBuffers does not allow building
  // one object inside another. Null data gives an empty vector whatever size says.
  if (write) bytes = b.CreateVector(data, data != nullptr ? static_cast<size_t>(size) : 0);
  const auto start = b.StartTable();
  b.AddElement<uint32_t>(fbs::vt(6), SDO_MAX_LENGTH, 0);
  if (write) b.AddOffset(fbs::vt(5), bytes);
  b.AddElement<uint32_t>(fbs::vt(4), SDO_FLAGS_SINGLE_ENTRY, 0);
  b.AddElement<uint8_t>(fbs::vt(3), sub, 0);
  b.AddElement<uint16_t>(fbs::vt(2), index, 0);
  b.AddElement<uint16_t>(fbs::vt(1), address, 0);
  b.AddElement<uint8_t>(fbs::vt(0), 2, 0);
  const auto request = b.EndTable(start);
  fbs::finishInto(b, fbs::rootWithRequest(b, request), *value);
}
}  // namespace

// Registers the reply checks that getParamResponseData runs through runValidators. Their order
// matters: the second check dereferences the root without a null test and relies on the first
// having rejected a reply that has no verified SDO root.
FieldbusAdapterCoE::FieldbusAdapterCoE(ProfileTrace* trace) : FieldbusAdapter(trace) {
  // A predicate returns true for the bad case, here a reply that does not verify as an SDO buffer.
  m_responseValidators.push_back(ResponseValidator{ERROR_FB_VERIFICATION, APR_DL_WRONG_TYPE, [](const Variant* a) {
                                                     return fbs::verifiedRoot(a, fbs::SDO) == nullptr;
                                                   }});
  // Root slot 0 being present at all marks the reply as an error; its content is not looked at
  // here.
  m_responseValidators.push_back(ResponseValidator{ERROR_FB_RESPONSE, APR_FIELDBUS, [](const Variant* a) {
                                                     return fbs::verifiedRoot(a, fbs::SDO)->CheckField(fbs::vt(0));
                                                   }});
}

// Derives the request path from the master's address by appending a fixed suffix, so "a/b" becomes
// "a/b/device_access/coe/sdo". The address should come without a trailing slash, as none is
// stripped.
void FieldbusAdapterCoE::setFieldbusMasterAddress(const std::string& address) {
  FieldbusAdapter::setFieldbusMasterAddress(address);
  m_parameterAddress = address + "/device_access/coe/sdo";
}

AxisProfileResult FieldbusAdapterCoE::generateParamReadRequestFlatbuffer(Variant* value,
                                                                         const ReadParameterRequestDataCanopen& r) {
  if (value == nullptr) return APR_NULL_POINTER;
  buildSdo(value, r.address, r.objectIndex, r.subIndex, nullptr, 0, false);
  return APR_OK;
}

AxisProfileResult FieldbusAdapterCoE::generateParamWriteRequestFlatbuffer(Variant* value,
                                                                          const WriteParameterRequestDataCanopen& r) {
  if (value == nullptr) return APR_NULL_POINTER;
  buildSdo(value, r.address, r.objectIndex, r.subIndex, r.data, r.size, true);
  return APR_OK;
}

// Validates the reply, then copies the bytes found in slot 0 of the root's sub-table 1. A reply
// without that table or vector counts as success and leaves buffer untouched. The number of bytes
// copied is not reported.
AxisProfileResult FieldbusAdapterCoE::getParamResponseData(const Variant* answer, size_t length, uint8_t* buffer) {
  const AxisProfileResult checked = runValidators(answer, __func__);
  if (checked != APR_OK) return checked;
  const auto* response = fbs::subTable(fbs::verifiedRoot(answer, fbs::SDO), 1);
  if (response == nullptr) return APR_OK;
  const auto* data = response->GetPointer<const flatbuffers::Vector<uint8_t>*>(fbs::vt(0));
  if (data == nullptr) return APR_OK;
  const size_t n = data->size();
  // Checked before the copy so that a long reply cannot overrun buffer. A shorter one is accepted:
  // with length 8 and 4 bytes received, bytes 0 to 3 are written and 4 to 7 keep their old
  // content.
  if (n > length) {
    APR_TRACE_ERR("%s; Received FB has wrong data size! Act: %d Exp: %d", traceText(APR_FIELDBUS, nullptr),
                  static_cast<int>(n), static_cast<int>(length));
    return APR_FIELDBUS;
  }
  // An empty vector needs no destination, so this comes before the null test on buffer.
  if (n == 0) return APR_OK;
  if (buffer == nullptr) {
    APR_TRACE_ERR("%s", traceText(APR_NULL_POINTER, nullptr));
    return APR_NULL_POINTER;
  }
  std::memcpy(buffer, data->data(), n);
  return APR_OK;
}

AxisProfileResult FieldbusAdapterCoE::readSingleParamSync(const ReadParameterRequestData& request, size_t length,
                                                          uint8_t* buffer) {
  if (m_client == nullptr || buffer == nullptr) {
    APR_TRACE_ERR("%s", traceText(APR_NULL_POINTER, nullptr));
    return APR_NULL_POINTER;
  }
  // The kind tag is what makes the static_cast below valid; a request of another kind must not get
  // past this line.
  if (request.kind != ParameterRequestKind::Canopen) return APR_INVALID_ARGUMENT;
  const auto& r = static_cast<const ReadParameterRequestDataCanopen&>(request);
  Variant value;
  // The result can be ignored because the only failure is a null value pointer, and this one is
  // the address of a local.
  generateParamReadRequestFlatbuffer(&value, r);
  APR_TRACE_MSG("%s; CoE-Read (SYNC): Object Index=%04xh, SubIndex = %04xh, Address: %s", prefix(), r.objectIndex,
                r.subIndex, m_parameterAddress.c_str());
  // The same variant carries the request out and the reply back, so the request content should not
  // be relied on after this call.
  const AxisProfileResult read = executeDatalayerReadSync(&value, m_parameterAddress);
  if (read != APR_OK) return read;
  return getParamResponseData(&value, length, buffer);
}

// Returns the result of the data layer write directly; unlike the read, it does not run the reply
// through the validators here.
AxisProfileResult FieldbusAdapterCoE::writeSingleParamSync(const WriteParameterRequestData& request) {
  if (m_client == nullptr) {
    APR_TRACE_ERR("%s", traceText(APR_NULL_POINTER, "Datalayer Client"));
    return APR_NULL_POINTER;
  }
  if (request.kind != ParameterRequestKind::Canopen) return APR_INVALID_ARGUMENT;
  const auto& r = static_cast<const WriteParameterRequestDataCanopen&>(request);
  Variant value;
  generateParamWriteRequestFlatbuffer(&value, r);
  APR_TRACE_MSG("%s; CoE-Write (SYNC): Object Index=%04xdh, SubIndex = %04xdh, Address: %s", prefix(),
                r.objectIndex, r.subIndex, m_parameterAddress.c_str());
  return executeDatalayerWriteSync(&value, m_parameterAddress);
}

// Starts a read whose outcome belongs to record. The return value covers only the argument checks
// and the handover, and the reply is not decoded in this method.
AxisProfileResult FieldbusAdapterCoE::readSingleParamAsync(ParameterResponseCallbackData* record,
                                                           const ReadParameterRequestData& request) {
  if (record == nullptr || m_client == nullptr) {
    APR_TRACE_ERR("%s", traceText(APR_NULL_POINTER, nullptr));
    return APR_NULL_POINTER;
  }
  if (request.kind != ParameterRequestKind::Canopen) return APR_INVALID_ARGUMENT;
  const auto& r = static_cast<const ReadParameterRequestDataCanopen&>(request);
  // The lambda holds r by reference, so it may only be run while the caller's request is still
  // alive.
  startRequest(record, [&r](Variant* value) { generateParamReadRequestFlatbuffer(value, r); });
  APR_TRACE_MSG("%s; CoE-Read (ASYNC): Object Index=%04xdh, SubIndex = %04xdh, Address: %s", prefix(),
                r.objectIndex, r.subIndex, m_parameterAddress.c_str());
  return executeDatalayerReadAsync(record, m_parameterAddress);
}

AxisProfileResult FieldbusAdapterCoE::writeSingleParamAsync(ParameterResponseCallbackData* record,
                                                            const WriteParameterRequestData& request) {
  if (record == nullptr || m_client == nullptr) {
    APR_TRACE_ERR("%s", traceText(APR_NULL_POINTER, nullptr));
    return APR_NULL_POINTER;
  }
  if (request.kind != ParameterRequestKind::Canopen) return APR_INVALID_ARGUMENT;
  const auto& r = static_cast<const WriteParameterRequestDataCanopen&>(request);
  // The write request is serialised into the variant the lambda receives, which copies r.data into
  // the FlatBuffer. As above, the captured reference must not outlive this call.
  startRequest(record, [&r](Variant* value) { generateParamWriteRequestFlatbuffer(value, r); });
  APR_TRACE_MSG("%s; CoE-Write (ASYNC): Object Index=%04xdh, SubIndex = %04xdh, Address: %s", prefix(),
                r.objectIndex, r.subIndex, m_parameterAddress.c_str());
  return executeDatalayerWriteAsync(record, m_parameterAddress);
}

}  // namespace comm::axisprofile
