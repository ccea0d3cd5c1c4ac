#pragma once

// Trigger memories: a bounded queue of events between one side and the
// other's processes. TriggerInput: the owner produces, users consume;
// TriggerOutput: users produce, the owner consumes.

#include <memory>
#include <string>

#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/memory_itf.h"
#include "comm/datalayer/variant.h"
#include "imemory_nrt.h"
#include "memory_owner.h"
#include "memory_user.h"
#include "trigger_buffer.h"

namespace comm::datalayer {

// N from the creation variant: field 0 (16 bits) of a small FlatBuffers
// table, 1 when the variant is no such table or lacks the field. 0 stays 0
// (the creation refuses it).
[[gnu::visibility("hidden")]] uint16_t triggerEntriesFromVariant(const Variant& creation);

class MemoryOwnerTrigger;

class MemoryBufferTrigger : public IMemoryNRT {
 public:
  enum Direction : int { Input = 0, Output = 1 };

  // Throws std::runtime_error when the area cannot be made; rewrites the
  // description's id to "<object>|N".
  MemoryBufferTrigger(MemoryT& memory, Direction direction, const Variant& creation);
  ~MemoryBufferTrigger() override;
  // The queue's entries are no data to read or write from outside.
  DlResult readNRT(uint8_t* destination, uint64_t offset, uint64_t length) override;
  DlResult writeNRT(const uint8_t* source, uint32_t revision, uint64_t offset, uint64_t length) override;
  DlResult beginUserAccess(uint8_t*& data, uint32_t revision) override;
  DlResult endUserAccess() override;
  DlResult getSize(uint64_t& size) override;
  void destroy() override;

 private:
  // The owner's accesses go to its side of the queue; it sets the area's
  // revision.
  friend class MemoryOwnerTrigger;

  // The owner's copy, which outlives this buffer.
  MemoryT& m_memory;
  std::unique_ptr<trigger::BufferTrigger> m_buffer;
  Direction m_direction;
};

class MemoryOwnerTrigger : public IMemoryOwner {
 public:
  MemoryOwnerTrigger(const std::string& address, IProvider* provider, const MemoryT& memory,
                     MemoryBufferTrigger::Direction direction, const Variant& creation);
  ~MemoryOwnerTrigger() override;
  DlResult beginAccess(uint8_t*& data, uint32_t revision) override;
  DlResult endAccess() override;
  DlResult getSize(uint64_t& size) override;
  DlResult getType(MemoryType& type) override;
  DlResult getMemoryMap(Variant& map) override;
  DlResult setMemoryMap(const Variant& map) override;
  // The destructor invalidates the area.
  void destroy() override {}

 private:
  MemoryT m_memory;
  std::unique_ptr<MemoryBufferTrigger> m_trigger;
  std::unique_ptr<MemoryOwner> m_owner;
};

class MemoryUserTrigger : public MemoryUserBase {
 public:
  enum Direction : int { Input = 0, Output = 1 };

  MemoryUserTrigger(const MemoryT& memory, Direction direction);
  DlResult beginAccess(uint8_t*& data, uint32_t revision) override;
  DlResult endAccess() override;
 private:
  friend struct TriggerUserTestAccess;
  // "<object>|N" with 1 <= N <= 65535 and an object name of ours.
  [[gnu::visibility("hidden")]] static bool parseId(const std::string& id, std::string& object, uint16_t& n);
  // The area named by the description's id, or null.
  [[gnu::visibility("hidden")]] static std::unique_ptr<trigger::TriggerMemory> openArea(const MemoryT& memory, std::string& object, uint16_t& n);

  uint16_t m_n = 0;
  // The shared-memory object, the text before the id's "|".
  std::string m_object;
  // On the opened area; without one every access that needs it is refused.
  trigger::BufferTrigger m_buffer;
  Direction m_direction;
};

}  // namespace comm::datalayer
