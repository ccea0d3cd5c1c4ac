/*
 * Exchanges drive parameters, addressed by idn, drive number and element mask, as FlatBuffers over
 * the data layer. Requests are built by buildParameter and sent to m_parameterAddress, which
 * setFieldbusMasterAddress must have set beforehand. A synchronous read goes on to
 * getParamResponseData, which validates the reply and tells fixed-size values from variable-length
 * lists by comparing the received size with the requested one. The asynchronous methods only
 * prepare the record and pass it on.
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
constexpr uint32_t SOE_READ_MAX_LENGTH = 64;
constexpr uint32_t SOE_WRITE_MAX_LENGTH = 8;
constexpr uint8_t SOE_ELEMENT_VALUE = 0x40;
// Bytes in front of the list elements. Only the first two are evaluated, as the current length;
// the other two are skipped.
constexpr size_t SOE_LIST_HEADER = 4;

// Fills value with a root table wrapping one parameter request. The write flag decides two things:
// whether the data vector is present and which maximum length is announced, 8 for a write and 64
// for a read.
void buildParameter(Variant* value, uint16_t address, uint8_t drive, uint8_t elements, uint16_t idn,
                    const uint8_t* data, uint64_t size, bool write) {
  flatbuffers::FlatBufferBuilder b(1024);
  // Without this, fields equal to the default 0 would be left out, for example drive number 0 or
  // idn 0.
  b.ForceDefaults(true);
  flatbuffers::Offset<flatbuffers::Vector<uint8_t>> bytes;
  // Built ahead of StartTable since FlatBuffers forbids nested construction. A null data pointer
  // is turned into an empty vector, ignoring size.
  if (write) bytes = b.CreateVector(data, data != nullptr ? static_cast<size_t>(size) : 0);
  const auto start = b.StartTable();
  b.AddElement<uint32_t>(fbs::vt(6), write ? SOE_WRITE_MAX_LENGTH : SOE_READ_MAX_LENGTH, 0);
  if (write) b.AddOffset(fbs::vt(5), bytes);
  b.AddElement<uint16_t>(fbs::vt(4), idn, 0);
  b.AddElement<uint8_t>(fbs::vt(3), elements, 0);
  b.AddElement<uint8_t>(fbs::vt(2), drive, 0);
  b.AddElement<uint16_t>(fbs::vt(1), address, 0);
  b.AddElement<uint8_t>(fbs::vt(0), 2, 0);
  const auto request = b.EndTable(start);
  fbs::finishInto(b, fbs::rootWithRequest(b, request), *value);
}
}  // namespace

// Sets up the checks run on each reply by getParamResponseData. The structural check must stay
// first, because the error check reads through the root pointer without testing it.
FieldbusAdapterSoE::FieldbusAdapterSoE(ProfileTrace* trace) : FieldbusAdapter(trace) {
  m_responseValidators.push_back(ResponseValidator{ERROR_FB_VERIFICATION, APR_DL_WRONG_TYPE, [](const Variant* a) {
                                                     return fbs::verifiedRoot(a, fbs::PARAMETER) == nullptr;
                                                   }});
  // Reports a failure when slot 0 of the root is present; absence is the good case.
  m_responseValidators.push_back(ResponseValidator{ERROR_FB_RESPONSE, APR_FIELDBUS, [](const Variant* a) {
                                                     return fbs::verifiedRoot(a, fbs::PARAMETER)->CheckField(fbs::vt(0));
                                                   }});
}

// Keeps the base class address and the derived parameter path in step; changing one without the
// other would send requests to the previous master.
void FieldbusAdapterSoE::setFieldbusMasterAddress(const std::string& address) {
  FieldbusAdapter::setFieldbusMasterAddress(address);
  m_parameterAddress = address + "/device_access/soe/parameter";
}

AxisProfileResult FieldbusAdapterSoE::generateParamReadRequestFlatbuffer(Variant* value,
                                                                         const ReadParameterRequestDataSercos& r) {
  if (value == nullptr) return APR_NULL_POINTER;
  buildParameter(value, r.address, r.driveNumber, r.elements, r.idn, nullptr, 0, false);
  return APR_OK;
}

// Takes no element mask from the request: a write is always issued with SOE_ELEMENT_VALUE, whereas
// a read passes on the mask chosen by the caller.
AxisProfileResult FieldbusAdapterSoE::generateParamWriteRequestFlatbuffer(Variant* value,
                                                                          const WriteParameterRequestDataSercos& r) {
  if (value == nullptr) return APR_NULL_POINTER;
  buildParameter(value, r.address, r.driveNumber, SOE_ELEMENT_VALUE, r.idn, r.data, r.size, true);
  return APR_OK;
}

// Copies the payload of a validated reply, found in slot 1 of the root's sub-table 1. A missing
// table or vector is treated as success without touching buffer. For the rest, the size decides:
// larger than length is an error, equal is copied unchanged, smaller is parsed as a list. Callers
// therefore have to pass the exact size of a fixed-size value, or its first bytes would be taken
// for a list header.
AxisProfileResult FieldbusAdapterSoE::getParamResponseData(const Variant* answer, size_t length, uint8_t* buffer) {
  const AxisProfileResult checked = runValidators(answer, __func__);
  if (checked != APR_OK) return checked;
  const auto* response = fbs::subTable(fbs::verifiedRoot(answer, fbs::PARAMETER), 1);
  if (response == nullptr) return APR_OK;
  const auto* data = response->GetPointer<const flatbuffers::Vector<uint8_t>*>(fbs::vt(1));
  if (data == nullptr) return APR_OK;
  const size_t n = data->size();
  if (n > length) {
    APR_TRACE_ERR("%s; Received FB has wrong data size! Act: %d Exp: %d", traceText(APR_FIELDBUS, nullptr),
                  static_cast<int>(n), static_cast<int>(length));
    return APR_FIELDBUS;
  }
  const uint8_t* from = data->data();
  size_t copied = n;
  if (n < length) {
    // Shorter than asked for: a variable-length list, current length first.
    if (n < SOE_LIST_HEADER) return APR_LIST_MISMATCH;
    // The length is little-endian and counts bytes after the header: 0x2C 0x01 gives 0x2C + 256 =
    // 300.
    copied = static_cast<size_t>(data->Get(0)) | (static_cast<size_t>(data->Get(1)) << 8);
    // Stops a header that claims more than arrived from causing a read past the vector. With 10
    // bytes received, a length of 6 passes (6 + 4 = 10) and 7 is refused. Bytes beyond the stated
    // length are ignored.
    if (copied + SOE_LIST_HEADER > n) return APR_LIST_MISMATCH;
    from += SOE_LIST_HEADER;
  }
  // Reached by an empty list, and by an empty reply when length is 0 too. Neither needs a buffer.
  if (copied == 0) return APR_OK;
  if (buffer == nullptr) {
    APR_TRACE_ERR("%s", traceText(APR_NULL_POINTER, nullptr));
    return APR_NULL_POINTER;
  }
  std::memcpy(buffer, from, copied);
  return APR_OK;
}

// Performs the whole round trip in one call: build, send, wait for the reply, decode. A length
// larger than a list's total size lets the decoder strip the header, so buffer receives only the
// elements.
AxisProfileResult FieldbusAdapterSoE::readSingleParamSync(const ReadParameterRequestData& request, size_t length,
                                                          uint8_t* buffer) {
  if (m_client == nullptr || buffer == nullptr) {
    APR_TRACE_ERR("%s", traceText(APR_NULL_POINTER, nullptr));
    return APR_NULL_POINTER;
  }
  // Guards the downcast that follows; the cast itself does no checking.
  if (request.kind != ParameterRequestKind::Sercos) return APR_INVALID_ARGUMENT;
  const auto& r = static_cast<const ReadParameterRequestDataSercos&>(request);
  Variant value;
  generateParamReadRequestFlatbuffer(&value, r);
  APR_TRACE_MSG("%s; SoE-Read (SYNC): ID=S%d, Address: %s", prefix(), r.idn, m_parameterAddress.c_str());
  // On success value no longer holds the request but the reply, which is why it is what gets
  // decoded next.
  const AxisProfileResult read = executeDatalayerReadSync(&value, m_parameterAddress);
  if (read != APR_OK) return read;
  return getParamResponseData(&value, length, buffer);
}

AxisProfileResult FieldbusAdapterSoE::writeSingleParamSync(const WriteParameterRequestData& request) {
  if (m_client == nullptr) {
    APR_TRACE_ERR("%s", traceText(APR_NULL_POINTER, "Datalayer Client"));
    return APR_NULL_POINTER;
  }
  if (request.kind != ParameterRequestKind::Sercos) return APR_INVALID_ARGUMENT;
  const auto& r = static_cast<const WriteParameterRequestDataSercos&>(request);
  // The variant lives on the stack, which is enough because the synchronous write is finished with
  // it when it returns.
  Variant value;
  generateParamWriteRequestFlatbuffer(&value, r);
  APR_TRACE_MSG("%s; SoE-Write (SYNC): ID=S%d, Address: %s", prefix(), r.idn, m_parameterAddress.c_str());
  return executeDatalayerWriteSync(&value, m_parameterAddress);
}

AxisProfileResult FieldbusAdapterSoE::readSingleParamAsync(ParameterResponseCallbackData* record,
                                                           const ReadParameterRequestData& request) {
  if (record == nullptr || m_client == nullptr) {
    APR_TRACE_ERR("%s", traceText(APR_NULL_POINTER, nullptr));
    return APR_NULL_POINTER;
  }
  if (request.kind != ParameterRequestKind::Sercos) return APR_INVALID_ARGUMENT;
  const auto& r = static_cast<const ReadParameterRequestDataSercos&>(request);
  // The request is written into the variant supplied by startRequest rather than a local one,
  // since an asynchronous transfer can outlast this function. The captured reference to r cannot,
  // so the lambda must not be stored.
  startRequest(record, [&r](Variant* value) { generateParamReadRequestFlatbuffer(value, r); });
  APR_TRACE_MSG("%s; SoE-Read (ASYNC): ID=S%d, Address: %s", prefix(), r.idn, m_parameterAddress.c_str());
  return executeDatalayerReadAsync(record, m_parameterAddress);
}

AxisProfileResult FieldbusAdapterSoE::writeSingleParamAsync(ParameterResponseCallbackData* record,
                                                            const WriteParameterRequestData& request) {
  if (record == nullptr || m_client == nullptr) {
    APR_TRACE_ERR("%s", traceText(APR_NULL_POINTER, nullptr));
    return APR_NULL_POINTER;
  }
  // Tested before startRequest, so a request of the wrong kind leaves record unchanged.
  if (request.kind != ParameterRequestKind::Sercos) return APR_INVALID_ARGUMENT;
  const auto& r = static_cast<const WriteParameterRequestDataSercos&>(request);
  startRequest(record, [&r](Variant* value) { generateParamWriteRequestFlatbuffer(value, r); });
  APR_TRACE_MSG("%s; SoE-Write (ASYNC): ID=S%d, Address: %s", prefix(), r.idn, m_parameterAddress.c_str());
  return executeDatalayerWriteAsync(record, m_parameterAddress);
}

}  // namespace comm::axisprofile
