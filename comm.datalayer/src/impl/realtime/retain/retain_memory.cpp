#include "retain_memory.h"

namespace comm::datalayer {

DlResult RetainMemory::getChunk(const Memory* memory, RetainMemoryChunk& chunk) const {
  if (memory == nullptr || memory->id() == nullptr) return DL_INVALID_ADDRESS;
  return getChunk(memory->id()->str(), chunk);
}

DlResult RetainMemory::getChunk(const std::string& id, RetainMemoryChunk& chunk) const {
  // Split at the first colon: a name holding one is not found again.
  const size_t colon = id.find(':');
  if (colon == std::string::npos) return DL_INVALID_ADDRESS;
  const std::string name = id.substr(0, colon);
  const std::string digits = id.substr(colon + 1);
  if (digits.empty() || digits.size() > 10) return DL_INVALID_ADDRESS;
  uint64_t offset = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return DL_INVALID_ADDRESS;
    offset = offset * 10 + static_cast<uint64_t>(c - '0');
  }
  if (offset >= m_size || m_memory == nullptr) return DL_RT_INVALID_RETAIN;
  // The view points at the chunk there; whether it may be used is the result.
  chunk = RetainMemoryChunk(reinterpret_cast<ChunkHeader*>(m_memory + offset), static_cast<uint32_t>(offset));
  const DlResult valid = chunk.validate(m_size);
  if (valid != DL_OK) return valid;
  return chunk.getAddress() == name ? DlResult(DL_OK) : DlResult(DL_INVALID_ADDRESS);
}

}  // namespace comm::datalayer
