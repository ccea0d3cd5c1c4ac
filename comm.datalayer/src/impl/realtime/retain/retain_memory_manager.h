#pragma once

// The layout of one retain area: a header and a linked list of named
// chunks, newest first. The free list is derived from the chunk list.

#include <cstdint>
#include <atomic>
#include <list>
#include <map>
#include <mutex>
#include <string>

#include "inherit_recursive_mutex.h"
#include "retain_memory_chunk.h"

namespace comm::datalayer {

class RetainMemoryManager {
 public:
  // directory: where defrag places its work file. An area that fails
  // validation is re-initialised.
  RetainMemoryManager(uint8_t* memory, uint32_t size, const std::string& directory);
  virtual ~RetainMemoryManager() = default;
  RetainMemoryManager(const RetainMemoryManager&) = delete;
  RetainMemoryManager& operator=(const RetainMemoryManager&) = delete;

  DlResult validate();
  DlResult validateRetainHeader() const;
  void initRetain();
  void initFree();
  std::map<uint32_t, uint32_t> getUsedMem() const;

  DlResult allocChunk(const std::string& name, uint32_t size, RetainMemoryChunk& chunk);
  ChunkHeader* allocChunk(const char* name, uint32_t size);
  DlResult freeChunk(const std::string& name);
  void freeChunk(ChunkHeader* chunk);
  DlResult findChunk(const std::string& name, RetainMemoryChunk& chunk);
  ChunkHeader* findChunk(const char* name) const;
  ChunkHeader* getChunk(uint32_t offset) const { return reinterpret_cast<ChunkHeader*>(m_memory + offset); }
  uint32_t getOffset(const ChunkHeader* chunk) const {
    return static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(chunk) - m_memory);
  }
  bool checkOffset(uint32_t offset) const { return offset < m_size; }
  // 0 on overflow of 32 bits.
  static uint32_t align(uint32_t value, uint32_t alignment);
  std::list<std::string> getChunkNames();

  uint8_t* getMemory() const { return m_memory; }
  uint32_t getSize() const { return m_size; }
  uint32_t getUsed() const { return m_used.load(); }
  uint32_t getFree() const { return m_size - m_used.load(); }
  uint32_t getBiggestFree() const { return m_biggestFree.load(); }
  uint32_t getBiggestOffset() const { return m_biggestOffset.load(); }
  void updateBiggestFreeChunk();

  DlResult exportFile(const std::string& path);
  DlResult importFile(const std::string& path);
  DlResult defrag();

 private:
  // The tests' view of the free list.
  friend struct RetainManagerTestAccess;
  std::string workFile() const { return m_directory + "/.dl_retain_defrag"; }
  std::map<uint32_t, uint32_t> getFreeBlocks() {
    std::lock_guard<InheritRecursiveMutex> lock(m_mutex);
    return m_freeBlocks;
  }
  RetainHeader* header() const { return reinterpret_cast<RetainHeader*>(m_memory); }
  // The used regions reached through the list; broken is set when the walk
  // met an offset outside, a loop or a damaged chunk.
  [[gnu::visibility("hidden")]] std::map<uint32_t, uint32_t> walkChunks(bool& broken) const;
  // Rebuilds this area from a valid image (another size allowed): chunks
  // that fit are kept; false when the image is not a valid area.
  [[gnu::visibility("hidden")]] bool rebuildFrom(uint8_t* image, uint32_t imageSize);

  uint8_t* m_memory;
  uint32_t m_size;
  std::atomic<uint32_t> m_used{0};
  std::atomic<uint32_t> m_biggestFree{0};
  std::atomic<uint32_t> m_biggestOffset{0};
  InheritRecursiveMutex m_mutex;
  std::map<uint32_t, uint32_t> m_freeBlocks;
  bool m_freeListBuilt = false;
  std::string m_directory;
};

}  // namespace comm::datalayer
