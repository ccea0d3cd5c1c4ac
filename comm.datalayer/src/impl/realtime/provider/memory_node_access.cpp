#include "memory_node_access.h"

#include <cstring>

#include "diagnosis_generated.h"
#include "shared_memory.h"
#include "provider_sysnodes.h"
#include "rt_data_generated.h"

namespace comm::datalayer {

namespace {

uint64_t bytesFor(uint32_t bits) { return (uint64_t{bits} + 7) / 8; }

bool aligned(const RtDataAreaT& area) { return area.bitoffset % 8 == 0 && area.bitsize % 8 == 0; }

}  // namespace

MemoryNodeAccess::MemoryNodeAccess(IMemoryNRT* buffer, const std::string& name, bool writable, IProvider* provider)
    : m_buffer(buffer),
      m_provider(provider),
      m_name(name),
      m_writable(writable),
      m_maxReadBytes(SharedMemoryCreationScope::current().maxAccessReadBytes) {
  if (m_provider == nullptr) return;
  m_provider->registerNode(m_name + "/access", this);
  m_provider->registerNode(m_name + "/access/read", this);
  if (m_writable) m_provider->registerNode(m_name + "/access/write", this);
}

MemoryNodeAccess::~MemoryNodeAccess() {
  if (m_provider == nullptr) return;
  m_provider->unregisterNode(m_name + "/access");
  m_provider->unregisterNode(m_name + "/access/read");
  m_provider->unregisterNode(m_name + "/access/write");
}

bool MemoryNodeAccess::endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

Variant MemoryNodeAccess::getError(const std::string& text) {
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(CreateDiagnosisDirect(builder, 0x080F0600U, 0, text.c_str()));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

void MemoryNodeAccess::sendResult(const RtDataT* data, const ResponseCallback& callback) {
  flatbuffers::FlatBufferBuilder builder(1024);
  std::vector<flatbuffers::Offset<RtDataArea>> areas;
  areas.reserve(data->areas.size());
  for (const auto& area : data->areas) {
    const auto bytes = area->data.empty() ? 0 : builder.CreateVector(area->data);
    areas.push_back(CreateRtDataArea(builder, area->bitoffset, area->bitsize, bytes));
  }
  const auto list = areas.empty() ? 0 : builder.CreateVector(areas);
  builder.Finish(CreateRtData(builder, data->revisionNumber, list));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  callback(DL_OK, &value);
}

void MemoryNodeAccess::copyBits(uint8_t* destination, uint32_t destinationBit, const uint8_t* source,
                                uint32_t sourceBit, uint32_t count) {
  uint64_t dst = destinationBit;
  uint64_t src = sourceBit;
  uint64_t left = count;
  while (left > 0) {
    const uint32_t shift = static_cast<uint32_t>(dst % 8);
    const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(left, 8 - shift));
    // take bits from the source at src (they may straddle two bytes).
    const uint64_t srcByte = src / 8;
    const uint32_t srcShift = static_cast<uint32_t>(src % 8);
    uint32_t bits = static_cast<uint32_t>(source[srcByte]) >> srcShift;
    if (srcShift + take > 8) bits |= static_cast<uint32_t>(source[srcByte + 1]) << (8 - srcShift);
    const uint32_t mask = ((1u << take) - 1u) << shift;
    uint8_t& out = destination[dst / 8];
    out = static_cast<uint8_t>((out & ~mask) | ((bits << shift) & mask));
    dst += take;
    src += take;
    left -= take;
  }
}

DlResult MemoryNodeAccess::checkAccess(const std::string& address, const Variant* value, const std::string& suffix,
                                       std::string& error) {
  error.clear();
  if (!endsWith(address, suffix)) return DL_UNSUPPORTED;
  if (value == nullptr || value->getType() != VariantType::FLATBUFFERS || value->getSize() < 12 ||
      value->verifyFlatbuffers([](flatbuffers::Verifier& v) { return v.VerifyBuffer<RtData>(nullptr); }) != DL_OK) {
    return DL_TYPE_MISMATCH;
  }
  uint64_t size = 0;
  m_buffer->getSize(size);
  const RtData* table = flatbuffers::GetRoot<RtData>(value->getData());
  if (table->areas() == nullptr) return DL_OK;
  uint32_t n = 0;
  for (const RtDataArea* area : *table->areas()) {
    ++n;
    if (area->bitsize() == 0) {
      error = "bitsize of 0 is not allowed, area " + std::to_string(n);
      return DL_INVALID_VALUE;
    }
    if (uint64_t{area->bitoffset()} + uint64_t{area->bitsize()} > 8 * size) {
      error = "access behind end of memory area, area " + std::to_string(n);
      return DL_INVALID_VALUE;
    }
  }
  return DL_OK;
}

namespace {

void answerFailure(DlResult result, const std::string& error, const IProviderNode::ResponseCallback& callback) {
  if (!error.empty()) {
    const Variant value = MemoryNodeAccess::getError(error);
    callback(result, &value);
  } else {
    Variant empty;
    callback(result, &empty);
  }
}

}  // namespace

void MemoryNodeAccess::onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  std::string error;
  const DlResult checked = checkAccess(address, data, "/read", error);
  if (checked != DL_OK) {
    answerFailure(checked, error, callback);
    return;
  }
  RtDataT request;
  flatbuffers::GetRoot<RtData>(data->getData())->UnPackTo(&request);
  // One request must not make the provider allocate without bound: the
  // answer may not be larger than the largest message.
  uint64_t total = 0;
  for (const auto& area : request.areas) total += bytesFor(area->bitsize);
  if (total > m_maxReadBytes) {
    callback(DL_TOO_MANY_OPERATIONS, nullptr);
    return;
  }
  for (auto& area : request.areas) area->data.resize(static_cast<size_t>(bytesFor(area->bitsize)), 0);
  uint8_t* memory = nullptr;
  const DlResult begun = m_buffer->beginUserAccess(memory, request.revisionNumber);
  if (begun != DL_OK || memory == nullptr) {
    m_buffer->endUserAccess();
    callback(begun != DL_OK ? begun : DlResult(DL_FAILED), nullptr);
    return;
  }
  for (auto& area : request.areas) {
    if (aligned(*area)) {
      std::memcpy(area->data.data(), memory + area->bitoffset / 8, area->bitsize / 8);
    } else {
      copyBits(area->data.data(), 0, memory, area->bitoffset, area->bitsize);
    }
  }
  m_buffer->endUserAccess();
  sendResult(&request, callback);
}

void MemoryNodeAccess::onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  std::string error;
  const DlResult checked = checkAccess(address, data, "/write", error);
  if (checked != DL_OK) {
    answerFailure(checked, error, callback);
    return;
  }
  RtDataT request;
  flatbuffers::GetRoot<RtData>(data->getData())->UnPackTo(&request);
  uint32_t n = 0;
  for (const auto& area : request.areas) {
    ++n;
    if (area->data.size() < bytesFor(area->bitsize)) {
      answerFailure(DL_INVALID_VALUE, "to less data for area " + std::to_string(n), callback);
      return;
    }
  }
  uint8_t* memory = nullptr;
  const DlResult begun = m_buffer->beginUserAccess(memory, request.revisionNumber);
  if (begun != DL_OK || memory == nullptr) {
    m_buffer->endUserAccess();
    callback(begun != DL_OK ? begun : DlResult(DL_FAILED), nullptr);
    return;
  }
  for (const auto& area : request.areas) {
    if (aligned(*area)) {
      std::memcpy(memory + area->bitoffset / 8, area->data.data(), area->bitsize / 8);
    } else {
      copyBits(memory, area->bitoffset, area->data.data(), 0, area->bitsize);
    }
  }
  const DlResult ended = m_buffer->endUserAccess();
  if (ended != DL_OK) {
    callback(ended, nullptr);
    return;
  }
  sendResult(&request, callback);
}

void MemoryNodeAccess::onMetadata(const std::string& address, const ResponseCallback& callback) {
  Variant metadata;
  if (endsWith(address, "/read")) {
    MetadataHelper::createMetadata(metadata, NodeClass::NodeClass_Method, true, false, false, false, false,
                                   {{"readType", "types/datalayer/rt-data"}},
                                   "Read multiple memory areas in a consistent way", {});
  } else if (endsWith(address, "/write")) {
    MetadataHelper::createMetadata(metadata, NodeClass::NodeClass_Method, false, true, false, false, false,
                                   {{"writeType", "types/datalayer/rt-data"}},
                                   "Write multiple memory areas in a consistent way", {});
  } else if (endsWith(address, "/access")) {
    MetadataHelper::createMetadata(metadata, NodeClass::NodeClass_Folder, false, false, false, false, true, {},
                                   "Access to multiple memory areas in a consistent way", {});
  } else {
    callback(DL_UNSUPPORTED, nullptr);
    return;
  }
  callback(DL_OK, &metadata);
}

}  // namespace comm::datalayer
