#pragma once

// The address and size of a retain area and the lookup of a chunk from its
// "<name>:<offset>" id. No lock, no manager: runs in processes that only
// map the area.

#include <cstdint>
#include <string>

#include "memory_generated.h"
#include "retain_memory_chunk.h"

namespace comm::datalayer {

class RetainMemory {
 public:
  RetainMemory(uint8_t* memory, uint32_t size) : m_memory(memory), m_size(size) {}
  virtual ~RetainMemory() = default;

  DlResult getChunk(const Memory* memory, RetainMemoryChunk& chunk) const;

 private:
  DlResult getChunk(const std::string& id, RetainMemoryChunk& chunk) const;

  uint8_t* m_memory;
  uint32_t m_size;
};

}  // namespace comm::datalayer
