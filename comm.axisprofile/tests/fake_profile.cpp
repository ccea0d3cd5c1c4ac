/*
 * Plays a fieldbus in memory: asynchronous reads and writes are queued and reach the caller's
 * record through tick(), while synchronous reads copy straight from the same per-address
 * dictionaries. A fault-free write changes the dictionary at the time of the call, not when its
 * answer arrives, so a read made before the next tick() already finds the new bytes. An
 * asynchronous request with a record takes one entry from the fault queue, which decides whether
 * it is refused, answered with an error or left unanswered. Nothing here locks, so requests and
 * tick() must not run at the same time.
 */
#include "fake_profile.h"

#include <flatbuffers/flatbuffers.h>

#include <cstdio>
#include <algorithm>
#include <cstring>

#include "fake_master.h"

namespace axprof_test {

using namespace comm::axisprofile;
using comm::datalayer::DlResult;
using comm::datalayer::Variant;

namespace {
// Puts the response into field 1 of the root, where the unpacking expects it. The vector is
// created first because FlatBuffers forbids building another object while a table is open. The
// callers here pass false for SoE entries too, which fits getParamResponseData() unpacking both
// protocols in the CoE form.
Variant answerValue(const std::vector<uint8_t>& bytes, bool sercos) {
  flatbuffers::FlatBufferBuilder b;
  const auto vec = b.CreateVector(bytes);
  const auto start = b.StartTable();
  if (sercos) b.AddElement<uint8_t>(vt(0), 0x40, 0);
  b.AddOffset(vt(sercos ? 1 : 0), vec);
  const auto response = b.EndTable(start);
  const auto root = b.StartTable();
  b.AddOffset(vt(1), flatbuffers::Offset<void>(response));
  return flatbufferValue(b, b.EndTable(root));
}

// Pads to four upper-case digits, so 0x6061 gives "6061" and 0x0A gives "000A".
std::string hex(uint16_t v) {
  char text[8];
  std::snprintf(text, sizeof(text), "%04X", v);
  return text;
}
}  // namespace

FakeFieldbusAdapter::FakeFieldbusAdapter() { m_trace.setConstantProfileData("fake", APR_TYPE_COE); }

Fault FakeFieldbusAdapter::nextFault() {
  if (faults.empty()) return Fault::None;
  const Fault f = faults.front();
  faults.pop_front();
  return f;
}

AxisProfileResult FakeFieldbusAdapter::getParamResponseData(const Variant* answer, size_t length, uint8_t* buffer) {
  // An answer of either protocol: the SoE form carries its data in field 1.
  const AxisProfileResult coeResult = m_unpackCoe.getParamResponseData(answer, length, buffer);
  return coeResult;
}

// APR_OK only means that the request was accepted. A key missing from the dictionary is reported
// later, as the result in the record.
AxisProfileResult FakeFieldbusAdapter::readSingleParamAsync(ParameterResponseCallbackData* record,
                                                            const ReadParameterRequestData& request) {
  ++requests;
  if (record == nullptr) return APR_NULL_POINTER;
  // Cleared first, so that a reused record cannot pass off its previous answer as the new one.
  record->received.store(false);
  record->result = DL_OK;
  // Taken after the null check: a call without a record is counted but uses up no fault.
  const Fault fault = nextFault();
  if (fault == Fault::Refusal) return APR_DL_ERROR;
  Pending pending{record, delayTicks, DlResult(DL_OK), std::nullopt};
  if (request.kind == ParameterRequestKind::Canopen) {
    const auto& r = static_cast<const ReadParameterRequestDataCanopen&>(request);
    log.push_back("R" + hex(r.objectIndex));
    auto& dictionary = coe[r.address];
    const auto it = dictionary.find({r.objectIndex, r.subIndex});
    if (it == dictionary.end()) {
      pending.result = DL_SUBMODULE_FAILURE;
    } else {
      pending.value = answerValue(it->second, false);
    }
  } else {
    const auto& r = static_cast<const ReadParameterRequestDataSercos&>(request);
    log.push_back("R" + std::to_string(r.idn));
    auto& dictionary = soe[r.address];
    // The drive sits above the 16-bit IDN: drive 1 with IDN 47 gives 0x1002F.
    const auto it = dictionary.find({(static_cast<uint32_t>(r.driveNumber) << 16) | r.idn, r.elements});
    if (it == dictionary.end()) {
      pending.result = DL_SUBMODULE_FAILURE;
    } else {
      pending.value = answerValue(it->second, false);
    }
  }
  // Overrides the result only; a value found above stays, so the record then gets both the bytes
  // and the error.
  if (fault == Fault::SdoAbort) pending.result = DL_SUBMODULE_FAILURE;
  if (fault == Fault::NegativeDl) pending.result = DL_TIMEOUT;
  // Already logged but not queued, so no number of ticks will set the received flag.
  if (fault == Fault::NoAnswer) return APR_OK;
  m_pending.push_back(std::move(pending));
  return APR_OK;
}

AxisProfileResult FakeFieldbusAdapter::writeSingleParamAsync(ParameterResponseCallbackData* record,
                                                             const WriteParameterRequestData& request) {
  ++requests;
  if (record == nullptr) return APR_NULL_POINTER;
  record->received.store(false);
  record->result = DL_OK;
  const Fault fault = nextFault();
  if (fault == Fault::Refusal) return APR_DL_ERROR;
  Pending pending{record, delayTicks, DlResult(DL_OK), std::nullopt};
  if (request.kind == ParameterRequestKind::Canopen) {
    const auto& r = static_cast<const WriteParameterRequestDataCanopen&>(request);
    std::vector<uint8_t> bytes(r.data, r.data + r.size);
    std::string entry = "W" + hex(r.objectIndex) + ":";
    // Bytes are appended in decimal without a separator: {9} gives "W6060:9", {1, 2} gives
    // "W6060:12".
    for (uint8_t byte : bytes) entry += std::to_string(byte);
    log.push_back(entry);
    if (fault == Fault::None) coe[r.address][{r.objectIndex, r.subIndex}] = bytes;
  } else {
    const auto& r = static_cast<const WriteParameterRequestDataSercos&>(request);
    log.push_back("W" + std::to_string(r.idn));
    uint32_t written = 0;
    // Little endian over at most four bytes: {3, 0} gives 3 and {0, 1} gives 256.
    for (size_t i = 0; i < r.size && i < 4; ++i) written |= static_cast<uint32_t>(r.data[i]) << (8 * i);
    soeWrites.push_back(std::to_string(r.idn) + "=" + std::to_string(written));
    if (fault == Fault::None) {
      soe[r.address][{(static_cast<uint32_t>(r.driveNumber) << 16) | r.idn, 0x40}] =
          std::vector<uint8_t>(r.data, r.data + r.size);
    }
  }
  if (fault == Fault::SdoAbort) pending.result = DL_SUBMODULE_FAILURE;
  if (fault == Fault::NegativeDl) pending.result = DL_TIMEOUT;
  if (fault == Fault::NoAnswer) return APR_OK;
  m_pending.push_back(std::move(pending));
  return APR_OK;
}

void FakeFieldbusAdapter::tick() {
  for (auto it = m_pending.begin(); it != m_pending.end();) {
    // The test looks at the count before lowering it: a delay of 0 is delivered by the first tick,
    // a delay of 2 by the third.
    if (it->remaining-- > 0) {
      ++it;
      continue;
    }
    if (it->value) it->record->value = *it->value;
    it->record->result = it->result;
    // Stored last with release order, so a reader that loads the flag with acquire also sees the
    // value and result written above.
    it->record->received.store(true, std::memory_order_release);
    it = m_pending.erase(it);
  }
}

AxisProfileResult FakeFieldbusAdapter::readSingleParamSync(const ReadParameterRequestData& request, size_t length,
                                                           uint8_t* buffer) {
  const std::vector<uint8_t>* bytes = nullptr;
  if (request.kind == ParameterRequestKind::Canopen) {
    const auto& r = static_cast<const ReadParameterRequestDataCanopen&>(request);
    syncLog.push_back(hex(r.objectIndex) + ":" + std::to_string(r.subIndex));
    if (failingCoe.count({r.objectIndex, r.subIndex}) != 0) return APR_DL_READ;
    auto& dictionary = coe[r.address];
    const auto it = dictionary.find({r.objectIndex, r.subIndex});
    if (it != dictionary.end()) bytes = &it->second;
  } else {
    const auto& r = static_cast<const ReadParameterRequestDataSercos&>(request);
    syncLog.push_back("S" + std::to_string(r.idn));
    if (failingSoe.count(r.idn) != 0) return APR_DL_READ;
    auto& dictionary = soe[r.address];
    const auto it = dictionary.find({(static_cast<uint32_t>(r.driveNumber) << 16) | r.idn, r.elements});
    if (it != dictionary.end()) bytes = &it->second;
  }
  if (bytes == nullptr) return APR_DL_READ;
  if (buffer == nullptr) return APR_NULL_POINTER;
  // Copies the shorter of both lengths: a 2-byte entry read with length 4 leaves the last two
  // buffer bytes as they were, and a longer entry is cut without an error.
  std::memcpy(buffer, bytes->data(), std::min(length, bytes->size()));
  return APR_OK;
}
AxisProfileResult FakeFieldbusAdapter::writeSingleParamSync(const WriteParameterRequestData&) { return APR_NOT_SUPPORTED; }
AxisProfileResult FakeFieldbusAdapter::readSlaveStateSync(const ReadSlaveStateDataBase&, std::string* text) {
  *text = "op";
  return APR_OK;
}
AxisProfileResult FakeFieldbusAdapter::readFieldbusMasterStateSync(std::string* text) {
  *text = "op";
  return APR_OK;
}
AxisProfileResult FakeFieldbusAdapter::readSlaveStatusSync(const ReadSlaveStateDataBase&, uint32_t& status) {
  status = slaveStatus;
  return APR_OK;
}
AxisProfileResult FakeFieldbusAdapter::readFieldbusMasterStatusSync(uint32_t& status) {
  status = masterStatus;
  return APR_OK;
}
AxisProfileResult FakeFieldbusAdapter::readSlaveDcConfigInfoSync(uint16_t, DcConfigInfo& info) {
  if (dcResult == APR_OK) info = dc;
  return dcResult;
}

}  // namespace axprof_test
