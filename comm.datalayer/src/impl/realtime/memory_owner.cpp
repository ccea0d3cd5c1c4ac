/*
 * Ties the buffer of a real-time area to the memory's node tree and, for inputs and outputs, to
 * the timing of the owner's accesses. An owner builds its buffer first and then a MemoryOwner on
 * it, which installs a callback that hands images to the nodes. Input owners report the image in
 * endAccess before publishing it, output owners as soon as a read has begun, and shared owners in
 * beginAccess. Teardown runs the other way round: the MemoryOwner part clears the callback, then
 * the buffer goes.
 */
#include "memory_owner.h"

#include <stdexcept>

#include "memory_map_generated.h"
#include "rt_debug.h"

namespace comm::datalayer {

// ------------------------------------------------------------ owner part

MemoryOwner::MemoryOwner(const std::string& address, IProvider* provider, MemoryT& memory, IMemoryNRT* buffer)
    : m_node(address, provider, memory, buffer), m_timing(provider, address), m_buffer(buffer) {
  // The callback captures the address of m_node, so it must not outlive this object. The
  // destructor clears it, which needs the buffer to be still alive then.
  if (m_buffer != nullptr) m_buffer->m_writeCallback = updateSubscriptions();
}

MemoryOwner::~MemoryOwner() {
  if (m_buffer != nullptr) m_buffer->m_writeCallback = nullptr;
}

IMemoryNRT::WriteCallback MemoryOwner::updateSubscriptions() {
  MemoryNode* node = &m_node;
  // The nodes only read the image they are handed.
  return [node](const uint8_t* data, uint32_t revision) { node->update(const_cast<uint8_t*>(data), revision); };
}

DlResult MemoryOwner::getMemoryMap(Variant& map) { return m_node.getMemoryMap(map); }

DlResult MemoryOwner::setMemoryMap(const Variant& map) { return m_node.setMemoryMap(map); }

namespace {

void callWriteCallback(IMemoryNRT& buffer, const uint8_t* data, uint32_t revision) {
  if (buffer.m_writeCallback) buffer.m_writeCallback(data, revision);
}

// Without a debug object the list stays as it is; with one it is replaced as a whole, even when
// nothing is found.
void updateChannels(RTDebug* debug, std::vector<TDebugValue>& channels, const Variant& map, uint64_t size) {
  if (debug != nullptr) channels = channelsInside(debug->findChannels(map), size);
}

}  // namespace

// ----------------------------------------------------------------- input

MemoryOwnerInput::MemoryOwnerInput(const std::string& address, IProvider* provider, const MemoryT& memory,
                                   RTDebug* debug)
    : m_memory(memory) {
  // Both parts take this object's own copy of the description, not the caller's. The MemoryOwner
  // keeps a raw pointer to the buffer, so the buffer has to exist first.
  m_buffer = std::make_unique<BufferInputTripple>(m_memory, debug);
  m_owner = std::make_unique<MemoryOwner>(address, provider, m_memory, m_buffer.get());
}

MemoryOwnerInput::~MemoryOwnerInput() {
  // The MemoryOwner's destructor still writes to the buffer's callback, so it has to run before
  // the buffer is freed. The area is given up in between, once no node is left to feed.
  m_owner.reset();
  if (m_buffer) m_buffer->destroy();
  m_buffer.reset();
}

DlResult MemoryOwnerInput::beginAccess(uint8_t*& data, uint32_t revision) {
  m_owner->startTiming();
  if (!m_buffer) return DL_FAILED;
  // Revision and pointer are kept for endAccess, which reports the finished image with them. After
  // a failed beginWrite m_data stays null and endAccess reports nothing.
  m_buffer->m_revision = revision;
  m_buffer->m_data = nullptr;
  const DlResult result = m_buffer->m_buffer->beginWrite(data, revision);
  if (result == DL_OK) m_buffer->m_data = data;
  return result;
}

DlResult MemoryOwnerInput::endAccess() {
  if (!m_buffer) {
    m_owner->stopTiming();
    return DL_FAILED;
  }
  if (m_buffer->m_data != nullptr) {
    // Debug channels and nodes read the image before endWrite gives it up, while the pointer still
    // belongs to this access.
    if (RTDebug* debug = m_buffer->m_debug) debug->handleChannels(m_buffer->m_data, m_buffer->m_channels, "OWNER Input");
    callWriteCallback(*m_buffer, m_buffer->m_data, m_buffer->m_revision);
    m_buffer->m_data = nullptr;
  }
  const DlResult result = m_buffer->m_buffer->endWrite();
  m_owner->stopTiming();
  return result;
}

DlResult MemoryOwnerInput::getSize(uint64_t& size) {
  size = m_memory.sizeBytes;
  return DL_OK;
}

DlResult MemoryOwnerInput::getType(MemoryType& type) {
  type = m_memory.type;
  return DL_OK;
}

DlResult MemoryOwnerInput::getMemoryMap(Variant& map) { return m_owner->getMemoryMap(map); }

DlResult MemoryOwnerInput::setMemoryMap(const Variant& map) {
  if (m_buffer) updateChannels(m_buffer->m_debug, m_buffer->m_channels, map, m_memory.sizeBytes);
  return m_owner->setMemoryMap(map);
}

void MemoryOwnerInput::destroy() {
  if (m_buffer) m_buffer->destroy();
}

// ---------------------------------------------------------------- output

MemoryOwnerOutput::MemoryOwnerOutput(const std::string& address, IProvider* provider, const MemoryT& memory,
                                     RTDebug* debug)
    : m_memory(memory) {
  m_buffer = std::make_unique<BufferOutputTripple>(m_memory, debug);
  m_owner = std::make_unique<MemoryOwner>(address, provider, m_memory, m_buffer.get());
}

MemoryOwnerOutput::~MemoryOwnerOutput() {
  m_owner.reset();
  if (m_buffer) m_buffer->destroy();
  m_buffer.reset();
}

DlResult MemoryOwnerOutput::beginAccess(uint8_t*& data, uint32_t revision) {
  m_owner->startTiming();
  if (!m_buffer) return DL_FAILED;
  const DlResult result = m_buffer->m_buffer->beginRead(data, revision);
  if (result == DL_OK) {
    // The owner is the reader here: the image was finished by a user, so it can be reported at the
    // begin and endAccess has just the read to close.
    callWriteCallback(*m_buffer, data, revision);
    if (RTDebug* debug = m_buffer->m_debug) debug->handleChannels(data, m_buffer->m_channels, "OWNER Output");
  }
  return result;
}

DlResult MemoryOwnerOutput::endAccess() {
  if (!m_buffer) {
    m_owner->stopTiming();
    return DL_FAILED;
  }
  const DlResult result = m_buffer->m_buffer->endRead();
  m_owner->stopTiming();
  return result;
}

DlResult MemoryOwnerOutput::getSize(uint64_t& size) {
  size = m_memory.sizeBytes;
  return DL_OK;
}

DlResult MemoryOwnerOutput::getType(MemoryType& type) {
  type = m_memory.type;
  return DL_OK;
}

DlResult MemoryOwnerOutput::getMemoryMap(Variant& map) { return m_owner->getMemoryMap(map); }

DlResult MemoryOwnerOutput::setMemoryMap(const Variant& map) {
  if (!m_buffer) return DL_FAILED;
  // The channels are replaced before the read below, so that it already reports with those of the
  // new map.
  updateChannels(m_buffer->m_debug, m_buffer->m_channels, map, m_memory.sizeBytes);
  // An invalid map leaves the area alone.
  if (!isValidMemoryMap(map)) return m_owner->setMemoryMap(map);
  // GetRoot checks nothing itself, so the map has to have passed isValidMemoryMap before its
  // revision is read.
  const uint32_t revision = flatbuffers::GetRoot<MemoryMap>(map.getData())->revision();
  // One read with the new revision restamps the staging slot, so that
  // users with the old map learn of the change.
  uint8_t* data = nullptr;
  if (m_buffer->m_buffer->beginRead(data, revision) == DL_OK) {
    callWriteCallback(*m_buffer, data, revision);
    if (RTDebug* debug = m_buffer->m_debug) debug->handleChannels(data, m_buffer->m_channels, "OWNER Output");
  }
  m_buffer->m_buffer->endRead();
  return m_owner->setMemoryMap(map);
}

void MemoryOwnerOutput::destroy() {
  if (m_buffer) m_buffer->destroy();
}

// ---------------------------------------------------------------- shared

MemoryOwnerShared::MemoryOwnerShared(const std::string& address, IProvider* provider, const MemoryT& memory)
    : m_memory(memory) {
  m_buffer = std::make_unique<MemoryOwnerSharedBuffer>(uint64_t{m_memory.sizeBytes});
  if (!m_buffer->isValid()) throw std::runtime_error("no shared memory available");
  // The created object's name has to be in the description before the MemoryOwner takes it.
  m_memory.id = m_buffer->getID();
  // data() points behind the header, so stepping back by the header's size gives the start of the
  // area.
  m_area = m_buffer->data() - kSharedAreaHeaderSize;
  m_buffer->setRevision(0);
  m_owner = std::make_unique<MemoryOwner>(address, provider, m_memory, m_buffer.get());
}

MemoryOwnerShared::~MemoryOwnerShared() {
  m_owner.reset();
  m_buffer.reset();
}

DlResult MemoryOwnerShared::beginAccess(uint8_t*& data, uint32_t revision) {
  if (!m_buffer || !m_buffer->isValid()) return DL_RT_INVALIDOBJECT;
  m_buffer->setRevision(revision);
  data = m_area + kSharedAreaHeaderSize;
  // There is one image and no publish step: the nodes get the bytes as they stand before the owner
  // changes them in this access.
  callWriteCallback(*m_buffer, data, revision);
  return DL_OK;
}

DlResult MemoryOwnerShared::endAccess() { return DL_OK; }

DlResult MemoryOwnerShared::getSize(uint64_t& size) {
  size = m_memory.sizeBytes;
  return DL_OK;
}

DlResult MemoryOwnerShared::getType(MemoryType& type) {
  type = m_memory.type;
  return DL_OK;
}

DlResult MemoryOwnerShared::getMemoryMap(Variant& map) { return m_owner->getMemoryMap(map); }

DlResult MemoryOwnerShared::setMemoryMap(const Variant& map) { return m_owner->setMemoryMap(map); }

void MemoryOwnerShared::destroy() {
  if (m_buffer) m_buffer->destroy();
}

}  // namespace comm::datalayer
