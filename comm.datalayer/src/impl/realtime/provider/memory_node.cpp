/*
 * Publishes one real-time memory on a provider and answers the node requests from the
 * non-real-time buffer interface and the stored map. The constructor builds the handlers as
 * members and registers their addresses; the destructor takes the same registrations back before
 * the members go. A new map is copied, its names are normalised and the elements sorted if a name
 * changed; then the data handler takes the revision from it and the variable handler takes the map
 * itself. Writes to the data node carry that revision to the buffer.
 */
#include "memory_node.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "memory_map_generated.h"
#include "provider.h"
#include "provider_sysnodes.h"
#include "shared_memory.h"
#include "triple_buffer.h"

namespace comm::datalayer {

// Null is tested first, so a node without a provider can ask too. Constructor and destructor both
// decide by this test, which keeps registerNodeRT and unregisterNodeRT paired.
bool providerHasMarker(const IProvider* provider) { return provider != nullptr && isLibraryProvider(provider); }


// ------------------------------------------------------------------ info

void MemoryNodeInfo::onRead(const std::string&, const Variant*, const ResponseCallback& callback) {
  flatbuffers::FlatBufferBuilder builder(1024);
  // The owner may have made its area anew (another process shrank the old
  // object): users are sent to the new one.
  const std::string current = currentAreaId(m_buffer);
  // An empty current id counts as no newer area: the description goes out as it stands.
  if (current.empty() || current == m_memory.id) {
    builder.Finish(Memory::Pack(builder, &m_memory));
  } else {
    // m_memory is a reference to the owner's description, so the new id goes into a copy and the
    // owner's stays as it was.
    MemoryT memory = m_memory;
    memory.id = current;
    builder.Finish(Memory::Pack(builder, &memory));
  }
  Variant value;
  // The value only points into the builder's buffer, so builder must live until the callback has
  // returned.
  value.setNotOwned(VariantType::FLATBUFFERS, builder.GetBufferPointer(), builder.GetSize());
  callback(DL_OK, &value);
}

void MemoryNodeInfo::onMetadata(const std::string&, const ResponseCallback& callback) {
  Variant metadata;
  MetadataHelper::createMetadata(metadata, NodeClass::NodeClass_Variable, true, false, false, false, false,
                                 {{"readType", "types/datalayer/memory"}}, "Information about realtime buffer", {});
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
                                 {{"readType", "types/datalayer/memory_map"}}, "Memory map of realtime buffer", {});
  callback(DL_OK, &metadata);
}

// ------------------------------------------------------------------ data

void MemoryNodeData::onRead(const std::string&, const Variant*, const ResponseCallback& callback) {
  // Stays 0 if getSize sets nothing; the answer is then an empty byte array with DL_OK.
  uint64_t size = 0;
  m_buffer->getSize(size);
  Variant value;
  value.setType(VariantType::ARRAY_UINT8, static_cast<size_t>(size));
  // A read that got no image (readers hold every chunk) says so instead of
  // answering zeros.
  if (size > 0) {
    const DlResult result = m_buffer->readNRT(static_cast<uint8_t*>(value.getData()), 0, size);
    // Failure codes have the top bit set, so they are negative as a signed number; other non-zero
    // codes still deliver the data.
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
  // A length mismatch is no error. With a memory of 100 bytes, a value of 150 writes its first
  // 100, and a value of 40 writes bytes 0 to 39.
  const uint64_t length = std::min<uint64_t>(size, data->getSize());
  const DlResult result =
      m_buffer->writeNRT(static_cast<const uint8_t*>(data->getData()), revision(), 0, length);
  callback(result, nullptr);
}

void MemoryNodeData::onMetadata(const std::string&, const ResponseCallback& callback) {
  Variant metadata;
  // The write flag comes from the same m_writable that onWrite checks, so metadata and behaviour
  // agree.
  MetadataHelper::createMetadata(metadata, NodeClass::NodeClass_Variable, true, m_writable, false, false, true, {},
                                 "Data of the memory node as byte array", {});
  callback(DL_OK, &metadata);
}

// An invalid map leaves the last revision in place; before the first valid one it is 0.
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
      m_access(buffer, m_name, memory.type != MemoryType::Input, provider) {
  // Without a provider the handlers exist but are not registered. The info handler keeps a
  // reference to memory, so the caller's object must outlive this node.
  if (m_provider == nullptr) return;
  m_provider->registerNode(m_name + "/data", &m_data);
  m_provider->registerNode(m_name + "/info", &m_info);
  m_provider->registerNode(m_name + "/map", &m_map);
  // The 6 added to the name length for m_variables is the length of "/data/": for the name "a/b"
  // the prefix "a/b/data/" has 9 characters.
  m_provider->registerSubscriptionNode(m_name + "/data/**", &m_variables);
  if (providerHasMarker(m_provider)) m_provider->registerNodeRT(m_name);
}

// The provider holds plain pointers to members. Unregistering in the body comes before the members
// are destroyed.
MemoryNode::~MemoryNode() {
  if (m_provider == nullptr) return;
  m_provider->unregisterNode(m_name + "/data");
  m_provider->unregisterNode(m_name + "/info");
  m_provider->unregisterNode(m_name + "/map");
  m_provider->unregisterSubscriptionNode(m_name + "/data/**");
  if (providerHasMarker(m_provider)) m_provider->unregisterNodeRT(m_name);
}

DlResult MemoryNode::setMemoryMap(const Variant& map) {
  // Edited in an owned copy: the caller's value may view memory it may only
  // read.
  Variant own;
  try {
    own = map;
  } catch (const std::bad_alloc&) {
    // Nothing has been handed on yet, so the previous map and revision stay in use.
    return DL_OUT_OF_MEMORY;
  }
  fixMemMapVariables(own);
  m_data.setMemoryMap(own);
  return m_variables.setMemoryMap(own);
}

// Writes through the const reference, so the map must own writable bytes. Names only get shorter,
// so no other part of the buffer has to move.
void MemoryNode::fixMemMapVariables(const Variant& map) {
  if (!isValidMemoryMap(map)) return;
  auto* bytes = static_cast<uint8_t*>(const_cast<void*>(map.getData()));
  const MemoryMap* table = flatbuffers::GetRoot<MemoryMap>(bytes);
  const auto* variables = table->variables();
  if (variables == nullptr || variables->size() == 0) return;
  // A string that several variables share loses its slashes only once.
  std::vector<const flatbuffers::String*> edited;
  bool changed = false;
  for (flatbuffers::uoffset_t i = 0; i < variables->size(); ++i) {
    const flatbuffers::String* name = variables->Get(i)->name();
    if (name == nullptr || std::find(edited.begin(), edited.end(), name) != edited.end()) continue;
    edited.push_back(name);
    // A flatbuffers string starts with its length field, so the string's address is also where the
    // new length is written.
    auto* length = reinterpret_cast<uint8_t*>(const_cast<flatbuffers::String*>(name));
    char* text = const_cast<char*>(name->c_str());
    uint32_t size = name->size();
    if (size > 0 && text[0] == '/') {
      // For "/a/b/" the size is 5: five bytes move down, giving "a/b/" and its zero, and the size
      // becomes 4. The trailing step then leaves "a/b" with size 3.
      std::memmove(text, text + 1, size);  // with the terminating zero
      --size;
      flatbuffers::WriteScalar<flatbuffers::uoffset_t>(length, size);
      changed = true;
      if (size == 0) continue;
    }
    if (size > 0 && text[size - 1] == '/') {
      text[size - 1] = '\0';
      --size;
      flatbuffers::WriteScalar<flatbuffers::uoffset_t>(length, size);
      changed = true;
    }
  }
  if (!changed) return;
  // Lookups search by name: rewrite the element offsets in name order; the
  // tables stay where they are.
  struct Element {
    // The table's address is kept because the slots are overwritten later; the name views the
    // string in the buffer, which stays put.
    const uint8_t* table;
    std::string_view name;
  };
  std::vector<Element> elements;
  elements.reserve(variables->size());
  const uint8_t* slots = variables->Data();
  const uint8_t* slotsEnd = slots + variables->size() * sizeof(flatbuffers::uoffset_t);
  for (flatbuffers::uoffset_t i = 0; i < variables->size(); ++i) {
    const Variable* variable = variables->Get(i);
    const auto* where = reinterpret_cast<const uint8_t*>(variable);
    // Offsets only point forward: a table inside the vector cannot move.
    if (where < slotsEnd) return;
    const flatbuffers::String* name = variable->name();
    elements.push_back({where, name != nullptr ? name->string_view() : std::string_view()});
  }
  // Stripping can break the order: "/b" sorts before "a", but "b" belongs after it. Equal names
  // keep their relative order.
  std::stable_sort(elements.begin(), elements.end(),
                   [](const Element& a, const Element& b) { return a.name < b.name; });
  auto* slot = const_cast<uint8_t*>(slots);
  for (const Element& element : elements) {
    // An offset counts from its own slot, so it changes with the slot. A table at byte 100 has
    // offset 80 from the slot at byte 20, but 76 from the one at byte 24.
    flatbuffers::WriteScalar<flatbuffers::uoffset_t>(slot, static_cast<flatbuffers::uoffset_t>(element.table - slot));
    slot += sizeof(flatbuffers::uoffset_t);
  }
}

DlResult MemoryNode::getMemoryMap(Variant& out) { return m_variables.getMemoryMap(out); }

}  // namespace comm::datalayer
