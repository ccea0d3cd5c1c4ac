/*
 * Runs event queues in shared memory behind the owner and user access interfaces. The owner's side
 * creates the area and writes its object name and entry count into the description's id; a user
 * parses that id to open the same area. Begin and end of an access then become a read or a write
 * of the queue, with the two sides choosing oppositely for the same direction. An accepted memory
 * map puts its revision into the area.
 */
#include "memory_trigger.h"

#include <cstring>
#include <stdexcept>

#include "memory_map_generated.h"

namespace comm::datalayer {

// ----------------------------------------------------------------- buffer

MemoryBufferTrigger::MemoryBufferTrigger(MemoryT& memory, Direction direction, const Variant& creation)
    : m_memory(memory), m_direction(direction) {
  const uint16_t n = triggerEntriesFromVariant(creation);
  m_buffer = std::make_unique<trigger::BufferTrigger>(trigger::TriggerMemory::create(n, m_memory.sizeBytes));
  // With 8 entries the id ends in "|8". Users need the count as well as the name, since openArea
  // passes both on to open the area.
  m_memory.id = m_buffer->area()->getID() + "|" + std::to_string(n);
}

MemoryBufferTrigger::~MemoryBufferTrigger() = default;

DlResult MemoryBufferTrigger::readNRT(uint8_t*, uint64_t, uint64_t) { return DL_UNSUPPORTED; }
DlResult MemoryBufferTrigger::writeNRT(const uint8_t*, uint32_t, uint64_t, uint64_t) { return DL_UNSUPPORTED; }
DlResult MemoryBufferTrigger::beginUserAccess(uint8_t*&, uint32_t) { return DL_UNSUPPORTED; }
DlResult MemoryBufferTrigger::endUserAccess() { return DL_UNSUPPORTED; }

DlResult MemoryBufferTrigger::getSize(uint64_t& size) {
  size = m_memory.sizeBytes;
  return DL_OK;
}

void MemoryBufferTrigger::destroy() {
  // This marks the area and frees nothing; m_buffer stays until the destructor.
  if (m_buffer && m_buffer->area() != nullptr) m_buffer->area()->invalidate();
}

// ------------------------------------------------------------------ owner

MemoryOwnerTrigger::MemoryOwnerTrigger(const std::string& address, IProvider* provider, const MemoryT& memory,
                                       MemoryBufferTrigger::Direction direction, const Variant& creation)
    : m_memory(memory) {
  // The caller's access type is dropped before the two parts below take the description by
  // reference.
  m_memory.accessType = AccessType::Unknown;
  // The buffer's constructor rewrites m_memory.id, so it has to run before the MemoryOwner gets
  // the description.
  m_trigger = std::make_unique<MemoryBufferTrigger>(m_memory, direction, creation);
  m_owner = std::make_unique<MemoryOwner>(address, provider, m_memory, m_trigger.get());
}

MemoryOwnerTrigger::~MemoryOwnerTrigger() {
  m_owner.reset();
  m_trigger.reset();
}

DlResult MemoryOwnerTrigger::beginAccess(uint8_t*& data, uint32_t revision) {
  if (m_trigger->m_direction == MemoryBufferTrigger::Output) return m_trigger->m_buffer->beginRead(data, revision);
  return m_trigger->m_buffer->beginWrite(data, revision);
}

DlResult MemoryOwnerTrigger::endAccess() {
  if (m_trigger->m_direction == MemoryBufferTrigger::Output) return m_trigger->m_buffer->endRead();
  return m_trigger->m_buffer->endWrite();
}

DlResult MemoryOwnerTrigger::getSize(uint64_t& size) {
  size = m_memory.sizeBytes;
  return DL_OK;
}

DlResult MemoryOwnerTrigger::getType(MemoryType& type) {
  type = m_memory.type;
  return DL_OK;
}

DlResult MemoryOwnerTrigger::getMemoryMap(Variant& map) { return m_owner->getMemoryMap(map); }

DlResult MemoryOwnerTrigger::setMemoryMap(const Variant& map) {
  const DlResult result = m_owner->setMemoryMap(map);
  // Codes with the top bit set turn negative in the cast and count as failures; a refused map
  // leaves the area's revision as it was.
  if (static_cast<int32_t>(result) < 0) return result;
  uint32_t revision = 0;
  // The base accepted the map, so it is a verified MemoryMap.
  if (map.getType() == VariantType::FLATBUFFERS &&
      map.verifyFlatbuffers([](flatbuffers::Verifier& v) { return v.VerifyBuffer<MemoryMap>(nullptr); }) == DL_OK) {
    revision = flatbuffers::GetRoot<MemoryMap>(map.getData())->revision();
  }
  m_trigger->m_buffer->area()->revision()->exchange(revision);
  return result;
}

// ------------------------------------------------------------------- user

std::unique_ptr<trigger::TriggerMemory> MemoryUserTrigger::openArea(const MemoryT& memory, std::string& object,
                                                                   uint16_t& n) {
  if (!parseId(memory.id, object, n)) return nullptr;
  return trigger::TriggerMemory::open(object, n, memory.sizeBytes);
}

// openArea fills m_object and m_n while m_buffer is being initialised. Both must stay declared
// before m_buffer, or their own initialisers would run later and wipe the parsed values.
MemoryUserTrigger::MemoryUserTrigger(const MemoryT& memory, Direction direction)
    : MemoryUserBase(memory), m_buffer(openArea(memory, m_object, m_n)), m_direction(direction) {}

DlResult MemoryUserTrigger::beginAccess(uint8_t*& data, uint32_t revision) {
  if (m_direction == Output) return m_buffer.beginWrite(data, revision);
  return m_buffer.beginRead(data, revision);
}

DlResult MemoryUserTrigger::endAccess() {
  if (m_direction == Output) return m_buffer.endWrite();
  // For a consuming user the end does not touch the queue.
  return DL_OK;
}

}  // namespace comm::datalayer
