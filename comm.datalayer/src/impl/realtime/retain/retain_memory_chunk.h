#pragma once

// A view of one chunk of the retain area: its header address and offset.
// Owns nothing.

#include <cstdint>
#include <string>

#include "comm/datalayer/dl_result.h"

namespace comm::datalayer {

struct ChunkHeader {
  uint32_t magic;
  uint32_t revision;
  uint32_t size;
  uint32_t headerSize;
  uint32_t next;
  char name[4];  // NUL-terminated, runs to headerSize
};

struct RetainHeader {
  uint32_t magic;
  uint32_t version;
  uint32_t size;
  uint32_t firstChunk;
  uint32_t reserved[4];
};

constexpr uint32_t kRetainMagic = 0xDEADC0FE;
constexpr uint32_t kChunkMagic = 0xDEADBABE;
constexpr uint32_t kChunkFixedHeader = 20;

class RetainMemoryChunk {
 public:
  RetainMemoryChunk() = default;
  RetainMemoryChunk(ChunkHeader* header, uint32_t offset) : m_header(header), m_offset(offset) {}
  virtual ~RetainMemoryChunk() = default;
  RetainMemoryChunk(const RetainMemoryChunk&) = default;
  RetainMemoryChunk& operator=(const RetainMemoryChunk&) = default;

  // Beyond its fields, the chunk must lie wholly inside the area, start on
  // a multiple of 8 and carry its NUL-terminated name inside its header.
  DlResult validate(uint32_t areaSize) const;
  uint32_t getRevision() const { return m_header ? m_header->revision : 0; }
  void setRevision(uint32_t revision) {
    if (m_header) m_header->revision = revision;
  }
  uint32_t getSize() const { return m_header ? m_header->size : 0; }
  uint32_t getChunkSize() const { return m_header ? m_header->headerSize + m_header->size : 0; }
  uint32_t getOffset() const { return m_offset; }
  uint32_t getOffsetNext() const { return m_header ? m_header->next : 0; }
  uint8_t* getData() const { return m_header ? reinterpret_cast<uint8_t*>(m_header) + m_header->headerSize : nullptr; }
  std::string getAddress() const { return m_header ? std::string(m_header->name) : std::string(); }

 private:
  ChunkHeader* m_header = nullptr;
  uint32_t m_offset = 0;
};

}  // namespace comm::datalayer
