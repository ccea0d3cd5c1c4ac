#include "memory_node.h"

#include <algorithm>
#include <cstring>

#include "memory_map_generated.h"
#include "provider.h"
#include "provider_sysnodes.h"
#include "shared_memory.h"
#include "triple_buffer.h"

namespace comm::datalayer {

bool providerHasMarker(const IProvider* provider) { return provider != nullptr && isLibraryProvider(provider); }


// ------------------------------------------------------------------ info

void MemoryNodeInfo::onRead(const std::string&, const Variant*, const ResponseCallback& callback) {
  flatbuffers::FlatBufferBuilder builder(1024);
  // The owner may have made its area anew (another process shrank the old
  // object): users are sent to the new one.
  const std::string current = currentAreaId(m_buffer);
  if (current.empty() || current == m_memory.id) {
    builder.Finish(Memory::Pack(builder, &m_memory));
  } else {
    MemoryT memory = m_memory;
    memory.id = current;
    builder.Finish(Memory::Pack(builder, &memory));
  }
  Variant value;
  value.setNotOwned(VariantType::FLATBUFFERS, builder.GetBufferPointer(), builder.GetSize());
  callback(DL_OK, &value);
}

void MemoryNodeInfo::onMetadata(const std::string&, const ResponseCallback& callback) {
  Variant metadata;
  MetadataHelper::createMetadata(metadata, NodeClass::NodeClass_Variable, true, false, false, false, false,
                                 {{"readType", "types/datalayer/memory"}}, "Information about realtime buffer");
  callback(DL_OK, &metadata);
}

// ------------------------------------------------------------------- map

void MemoryNodeMemoryMap::onRead(const std::string&, const Variant*, const ResponseCallback& callback) {
  Variant map;
  const DlResult result = m_variables->getMemoryMap(map);
  callback(result, &map);
}

void MemoryNodeMemoryMap::onMetadata(const std::string&, const ResponseCallback& callback) {
  Variant metadata;
  MetadataHelper::createMetadata(metadata, NodeClass::NodeClass_Variable, true, false, false, false, false,
                                 {{"readType", "types/datalayer/memory_map"}}, "Memory map of realtime buffer");
  callback(DL_OK, &metadata);
}

// ------------------------------------------------------------------ data

void MemoryNodeData::onRead(const std::string&, const Variant*, const ResponseCallback& callback) {
  uint64_t size = 0;
  m_buffer->getSize(size);
  Variant value;
  value.setType(VariantType::ARRAY_UINT8, static_cast<size_t>(size));
  // A read that got no image (readers hold every chunk) says so instead of
  // answering zeros.
  if (size > 0) {
    const DlResult result = m_buffer->readNRT(static_cast<uint8_t*>(value.getData()), 0, size);
    if (static_cast<int32_t>(result) < 0) {
      callback(result, nullptr);
      return;
    }
  }
  callback(DL_OK, &value);
}

void MemoryNodeData::onWrite(const std::string&, const Variant* data, const ResponseCallback& callback) {
  if (data == nullptr || data->getType() != VariantType::ARRAY_UINT8) {
    callback(DL_TYPE_MISMATCH, nullptr);
    return;
  }
  // Only the real-time owner writes an input memory (its metadata says
  // write false): refuse instead of a silent drop.
  if (!m_writable) {
    callback(DL_UNSUPPORTED, nullptr);
    return;
  }
  uint64_t size = 0;
  m_buffer->getSize(size);
  const uint64_t length = std::min<uint64_t>(size, data->getSize());
  const DlResult result =
      m_buffer->writeNRT(static_cast<const uint8_t*>(data->getData()), revision(), 0, length);
  callback(result, nullptr);
}

void MemoryNodeData::onMetadata(const std::string&, const ResponseCallback& callback) {
  Variant metadata;
  MetadataHelper::createMetadata(metadata, NodeClass::NodeClass_Variable, true, m_writable, false, false, true, {},
                                 "Data of the memory node as byte array");
  callback(DL_OK, &metadata);
}

void MemoryNodeData::setMemoryMap(const Variant& map) {
  if (!isValidMemoryMap(map)) return;
  const MemoryMap* table = flatbuffers::GetRoot<MemoryMap>(map.getData());
  m_revision.store(table->revision(), std::memory_order_release);
}

// ------------------------------------------------------------------ tree

MemoryNode::MemoryNode(std::string name, IProvider* provider, MemoryT& memory, IMemoryNRT* buffer)
    : m_provider(provider),
      m_name(std::move(name)),
      m_info(memory, buffer),
      m_data(buffer, memory.type != MemoryType::Input),
      m_variables(buffer, m_name.size() + 6, memory.type != MemoryType::Input, provider),
      m_map(&m_variables),
      m_access(buffer, m_name, memory.type != MemoryType::Input, provider,
               SharedMemoryCreationScope::current().maxAccessReadBytes),
      m_marker(providerHasMarker(provider)) {
  if (m_provider == nullptr) return;
  m_provider->registerNode(m_name + "/data", &m_data);
  m_provider->registerNode(m_name + "/info", &m_info);
  m_provider->registerNode(m_name + "/map", &m_map);
  m_provider->registerSubscriptionNode(m_name + "/data/**", &m_variables);
  if (m_marker) m_provider->registerNodeRT(m_name);
}

MemoryNode::~MemoryNode() {
  if (m_provider == nullptr) return;
  m_provider->unregisterNode(m_name + "/data");
  m_provider->unregisterNode(m_name + "/info");
  m_provider->unregisterNode(m_name + "/map");
  m_provider->unregisterSubscriptionNode(m_name + "/data/**");
  if (m_marker) m_provider->unregisterNodeRT(m_name);
}

DlResult MemoryNode::setMemoryMap(const Variant& map) {
  const DlResult result = m_variables.setMemoryMap(map);
  if (result == DL_OK) m_data.setMemoryMap(map);
  return result;
}

DlResult MemoryNode::getMemoryMap(Variant& out) { return m_variables.getMemoryMap(out); }

}  // namespace comm::datalayer
