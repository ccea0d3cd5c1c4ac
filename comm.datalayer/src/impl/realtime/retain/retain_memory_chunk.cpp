#include "retain_memory_chunk.h"

#include <cstring>

namespace comm::datalayer {

DlResult RetainMemoryChunk::validate(uint32_t areaSize) const {
  if (m_header == nullptr) return DL_RT_INVALID_RETAIN;
  // Its words are read in place: a chunk starts on a multiple of 8.
  if (m_offset % 8 != 0) return DL_RT_INVALID_RETAIN;
  if (uint64_t{m_offset} + kChunkFixedHeader + 1 > areaSize) return DL_RT_INVALID_RETAIN;
  if (m_header->magic != kChunkMagic) return DL_RT_INVALID_RETAIN;
  const uint64_t headerSize = m_header->headerSize;
  if (headerSize > areaSize || m_header->next > areaSize) return DL_RT_INVALID_RETAIN;
  // Name and data must lie inside the area, the name ending in it.
  if (headerSize <= kChunkFixedHeader) return DL_RT_INVALID_RETAIN;
  if (uint64_t{m_offset} + headerSize + m_header->size > areaSize) return DL_RT_INVALID_RETAIN;
  if (std::memchr(m_header->name, 0, headerSize - kChunkFixedHeader) == nullptr) return DL_RT_INVALID_RETAIN;
  return DL_OK;
}

}  // namespace comm::datalayer
