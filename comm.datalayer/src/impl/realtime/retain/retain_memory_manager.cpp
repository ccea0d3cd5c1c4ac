/*
 * Manages named chunks inside a retain area whose header and singly linked chunk list live in the
 * area itself, while the map of free blocks lives in the object and is derived from that list.
 * Construction validates the area, resets it if needed and then builds the free map; allocating
 * and freeing keep list, map and counters in step. Defragmentation writes the area to a work file
 * and allocates its chunks again from the image, which packs them. The named operations take
 * m_mutex, and the helpers working on raw chunk pointers rely on their callers for it.
 */
#include "retain_memory_manager.h"

#include <unistd.h>

#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "comm/datalayer/filesystem_helper.h"
#include "retain_file.h"

namespace comm::datalayer {

RetainMemoryManager::RetainMemoryManager(uint8_t* memory, uint32_t size, const std::string& directory)
    : m_memory(memory), m_size(size), m_directory(directory) {
  // An area that is not valid (never made, another size, damaged) starts
  // anew: its chunks are lost.
  if (validate() != DL_OK) initRetain();
  // Comes after validation, since the free map is computed from the chunk list. On a null or too
  // small area both init steps return at once.
  initFree();
}

uint32_t RetainMemoryManager::align(uint32_t value, uint32_t alignment) {
  // Computed in 64 bits so that the addition cannot wrap. With alignment 8, 13 gives 16, while
  // 4294967293 would give 4294967296 and returns 0. As 0 itself also gives 0, callers compare with
  // the input to tell the two apart.
  const uint64_t rounded = ((uint64_t{value} + alignment - 1) / alignment) * alignment;
  return rounded > UINT32_MAX ? 0 : static_cast<uint32_t>(rounded);
}

DlResult RetainMemoryManager::validateRetainHeader() const {
  if (m_memory == nullptr || m_size < sizeof(RetainHeader)) return DL_RT_INVALID_RETAIN;
  const RetainHeader* h = header();
  if (h->magic != kRetainMagic || (h->version != 1 && h->version != 2) || h->size != m_size ||
      !checkOffset(h->firstChunk)) {
    return DL_RT_INVALID_RETAIN;
  }
  return DL_OK;
}

std::map<uint32_t, uint32_t> RetainMemoryManager::getUsedMem() const {
  bool broken = false;
  // The broken flag is dropped here: after a damaged link the map holds just the chunks reached
  // before it.
  return walkChunks(broken);
}

std::map<uint32_t, uint32_t> RetainMemoryManager::walkChunks(bool& broken) const {
  // Keyed by offset, so the result is in memory order whatever the order of the list. The area
  // header counts as a used region of 32 bytes at 0.
  std::map<uint32_t, uint32_t> used{{0, static_cast<uint32_t>(sizeof(RetainHeader))}};
  broken = false;
  uint32_t offset = header()->firstChunk;
  std::set<uint32_t> seen;
  while (offset != 0) {
    RetainMemoryChunk chunk(getChunk(offset), offset);
    if (!checkOffset(offset) || !seen.insert(offset).second || chunk.validate(m_size) != DL_OK) {
      // An offset outside, a loop or a damaged chunk ends the walk.
      broken = true;
      break;
    }
    used[offset] = chunk.getChunkSize();
    offset = chunk.getOffsetNext();
  }
  return used;
}

DlResult RetainMemoryManager::validate() {
  std::lock_guard<InheritRecursiveMutex> lock(m_mutex);
  const DlResult headerValid = validateRetainHeader();
  if (headerValid != DL_OK) return headerValid;
  bool broken = false;
  const auto used = walkChunks(broken);
  if (broken) return DL_RT_INVALID_RETAIN;
  // Each region must end at or before the start of the next. A chunk at 32 with 40 bytes ends at
  // 72: a next region at 64 is an overlap, and one at 120 needs a free block starting at 72. That
  // second check waits until the free map exists, as the constructor validates before building it.
  for (auto it = used.begin(); it != used.end(); ++it) {
    const uint64_t end = uint64_t{it->first} + it->second;
    auto next = std::next(it);
    const uint64_t limit = next == used.end() ? m_size : next->first;
    if (end > limit) return DL_SIZE_MISMATCH;
    if (m_freeListBuilt && end < limit && m_freeBlocks.find(static_cast<uint32_t>(end)) == m_freeBlocks.end()) {
      return DL_SIZE_MISMATCH;
    }
  }
  return DL_OK;
}

void RetainMemoryManager::initRetain() {
  if (m_memory == nullptr || m_size < sizeof(RetainHeader)) return;
  // Clearing the header is enough: with firstChunk 0 no old chunk can be reached, and allocChunk
  // zeroes the bytes it hands out.
  std::memset(m_memory, 0, sizeof(RetainHeader));
  RetainHeader* h = header();
  h->magic = kRetainMagic;
  h->version = 1;
  h->size = m_size;
  h->firstChunk = 0;
}

void RetainMemoryManager::initFree() {
  if (m_memory == nullptr || m_size < sizeof(RetainHeader)) return;
  const auto used = getUsedMem();
  uint64_t limit = m_size;
  // Adds to the counter and to the free map, so both must be empty before a rebuild.
  uint32_t total = m_used.load();
  // Runs from the top down, with limit as the start of the region above. In an area of 1024 bytes
  // with one 40-byte chunk at 32, the chunk ends at 72 and leaves a free block of 952; the header
  // ends at 32 and leaves none.
  for (auto it = used.rbegin(); it != used.rend(); ++it) {
    total += it->second;
    const uint64_t end = uint64_t{it->first} + it->second;
    if (end < limit) m_freeBlocks[static_cast<uint32_t>(end)] = static_cast<uint32_t>(limit - end);
    limit = it->first;
  }
  m_used.store(total);
  m_freeListBuilt = true;
  updateBiggestFreeChunk();
}

void RetainMemoryManager::updateBiggestFreeChunk() {
  uint32_t biggest = 0;
  uint32_t highest = 0;
  for (const auto& [offset, length] : m_freeBlocks) {
    if (length > biggest) biggest = length;
    // The map is ordered by offset, so this ends as the start of the last free block, whatever its
    // length, or 0 without one.
    highest = offset;
  }
  m_biggestFree.store(biggest);
  m_biggestOffset.store(highest);
}

ChunkHeader* RetainMemoryManager::allocChunk(const char* name, uint32_t size) {
  const uint32_t dataSize = align(size, 8);
  const size_t nameLength = std::strlen(name);
  if (nameLength > UINT32_MAX - 32) return nullptr;
  // 20 fixed bytes and the name, with at least 5 more that stay zero and end the name. "abc" gives
  // 28, rounded to 32; with 10 data bytes, rounded to 16, the chunk takes 48. Lengths in multiples
  // of 8 keep later offsets on multiples of 8, as chunk validation demands.
  const uint32_t headerSize = align(static_cast<uint32_t>(nameLength) + 25, 8);
  // A size so near 4 GiB that it rounds past 32 bits has no room.
  if ((dataSize == 0 && size != 0) || headerSize == 0 || dataSize > UINT32_MAX - headerSize) return nullptr;
  const uint32_t length = align(dataSize + headerSize, 8);
  if (length == 0) return nullptr;
  auto block = m_freeBlocks.begin();
  while (block != m_freeBlocks.end() && block->second < length) ++block;
  if (block == m_freeBlocks.end()) return nullptr;
  // Offset and length are copied out because erasing the block invalidates the iterator. The block
  // is the first that fits in offset order, not the tightest.
  const uint32_t offset = block->first;
  const uint32_t blockLength = block->second;
  m_freeBlocks.erase(block);
  // Also supplies the NUL after the name, which is copied without one.
  std::memset(m_memory + offset, 0, length);
  ChunkHeader* chunk = getChunk(offset);
  chunk->magic = kChunkMagic;
  chunk->revision = 0;
  chunk->size = dataSize;
  chunk->headerSize = headerSize;
  std::memcpy(chunk->name, name, std::strlen(name));
  // The new chunk becomes the head of the list; its own link is set first, or the rest of the list
  // would be lost.
  chunk->next = header()->firstChunk;
  header()->firstChunk = offset;
  if (blockLength > length) m_freeBlocks[offset + length] = blockLength - length;
  m_used.fetch_add(length);
  updateBiggestFreeChunk();
  return chunk;
}

DlResult RetainMemoryManager::allocChunk(const std::string& name, uint32_t size, RetainMemoryChunk& chunk) {
  std::lock_guard<InheritRecursiveMutex> lock(m_mutex);
  // The stored name ends at its first NUL, so such a name would match a different, shorter one.
  if (name.find('\0') != std::string::npos) return DL_INVALID_VALUE;
  if (align(size, 8) == 0 && size != 0) return DL_OUT_OF_MEMORY;
  ChunkHeader* existing = findChunk(name.c_str());
  // A chunk that is large enough is returned as it is, with its data, revision and possibly larger
  // size.
  if (existing != nullptr && existing->size >= size) {
    chunk = RetainMemoryChunk(existing, getOffset(existing));
    return DL_OK;
  }
  if (existing == nullptr) {
    ChunkHeader* created = allocChunk(name.c_str(), size);
    if (created == nullptr) return DL_OUT_OF_MEMORY;
    chunk = RetainMemoryChunk(created, getOffset(created));
    return DL_OK;
  }
  // Growing: a new, zeroed chunk; without room the old chunk stays.
  const auto freeBefore = m_freeBlocks;
  const uint32_t usedBefore = m_used.load();
  const uint32_t oldOffset = getOffset(existing);
  const uint32_t oldLength = existing->headerSize + existing->size;
  std::vector<uint8_t> oldBytes(m_memory + oldOffset, m_memory + oldOffset + oldLength);
  const uint32_t firstBefore = header()->firstChunk;
  // The link that led to the old chunk, to restore it.
  uint32_t* link = &header()->firstChunk;
  while (*link != 0 && *link != oldOffset) link = &getChunk(*link)->next;
  // Freed before the new allocation so that the old space counts: a 48-byte chunk followed by 16
  // free bytes can become one of 64.
  freeChunk(existing);
  ChunkHeader* created = allocChunk(name.c_str(), size);
  if (created == nullptr) {
    std::memcpy(m_memory + oldOffset, oldBytes.data(), oldLength);
    header()->firstChunk = firstBefore;
    *link = oldOffset;
    // The whole map is put back, because freeing may have merged the old chunk with its
    // neighbours.
    m_freeBlocks = freeBefore;
    m_used.store(usedBefore);
    updateBiggestFreeChunk();
    return DL_OUT_OF_MEMORY;
  }
  chunk = RetainMemoryChunk(created, getOffset(created));
  return DL_OK;
}

void RetainMemoryManager::freeChunk(ChunkHeader* chunk) {
  if (chunk == nullptr) return;
  const uint32_t offset = getOffset(chunk);
  uint32_t* link = &header()->firstChunk;
  while (*link != 0 && *link != offset) link = &getChunk(*link)->next;
  // A chunk that is not in the list is ignored, and the counters and the free map stay unchanged.
  if (*link == 0) return;
  const uint32_t length = chunk->headerSize + chunk->size;
  m_used.fetch_sub(length);
  *link = chunk->next;
  // Merges with both neighbours, so free blocks never stay adjacent. Freeing 48 bytes at 72
  // between free blocks at 32 (40 bytes) and 120 (80 bytes) first gives 88 bytes at 32, then 168.
  auto inserted = m_freeBlocks.emplace(offset, length).first;
  if (inserted != m_freeBlocks.begin()) {
    auto before = std::prev(inserted);
    if (before->first + before->second == offset) {
      before->second += length;
      m_freeBlocks.erase(inserted);
      // Lets the check of the following block extend the merged block instead of the erased entry.
      inserted = before;
    }
  }
  auto after = std::next(inserted);
  if (after != m_freeBlocks.end() && inserted->first + inserted->second == after->first) {
    inserted->second += after->second;
    m_freeBlocks.erase(after);
  }
  updateBiggestFreeChunk();
}

DlResult RetainMemoryManager::freeChunk(const std::string& name) {
  std::lock_guard<InheritRecursiveMutex> lock(m_mutex);
  ChunkHeader* chunk = findChunk(name.c_str());
  if (chunk == nullptr) return DL_INVALID_ADDRESS;
  freeChunk(chunk);
  return DL_OK;
}

ChunkHeader* RetainMemoryManager::findChunk(const char* name) const {
  uint32_t offset = header()->firstChunk;
  uint32_t steps = 0;
  // Chunks start on multiples of 8, so an area holds fewer than m_size / 8 of them; the bound ends
  // the search in a looped list.
  while (offset != 0 && checkOffset(offset) && steps++ < m_size / 8) {
    ChunkHeader* chunk = getChunk(offset);
    if (std::strcmp(chunk->name, name) == 0) return chunk;
    offset = chunk->next;
  }
  return nullptr;
}

DlResult RetainMemoryManager::findChunk(const std::string& name, RetainMemoryChunk& chunk) {
  std::lock_guard<InheritRecursiveMutex> lock(m_mutex);
  ChunkHeader* found = findChunk(name.c_str());
  if (found == nullptr) return DL_INVALID_ADDRESS;
  // The view points into the area. It no longer stands for this chunk once the chunk is freed,
  // grown or moved by a defragmentation.
  chunk = RetainMemoryChunk(found, getOffset(found));
  return DL_OK;
}

std::list<std::string> RetainMemoryManager::getChunkNames() {
  std::lock_guard<InheritRecursiveMutex> lock(m_mutex);
  std::list<std::string> names;
  uint32_t offset = header()->firstChunk;
  uint32_t steps = 0;
  while (offset != 0 && checkOffset(offset) && steps++ < m_size / 8) {
    ChunkHeader* chunk = getChunk(offset);
    // Names come in list order, the most recently allocated chunk first.
    names.emplace_back(chunk->name);
    offset = chunk->next;
  }
  return names;
}

DlResult RetainMemoryManager::exportFile(const std::string& path) {
  return FileSystemHelper::createAndWriteFileBinary(path, m_memory, m_size) ? DlResult(DL_OK) : DlResult(DL_FAILED);
}

bool RetainMemoryManager::rebuildFrom(uint8_t* image, uint32_t imageSize) {
  // The copy is checked without touching it: a temporary manager would
  // re-initialise an invalid copy.
  if (imageSize < sizeof(RetainHeader)) return false;
  RetainHeader before;
  std::memcpy(&before, image, sizeof(before));
  // The image may differ in size from this area: its header is checked against imageSize.
  RetainMemoryManager copy(image, imageSize, m_directory);
  // A construction that wrote a fresh header found the copy invalid.
  if (std::memcmp(&before, image, sizeof(before)) != 0 || copy.validate() != DL_OK) return false;
  const auto regions = copy.getUsedMem();
  initRetain();
  // Emptied before initFree, which adds to what it finds. The area then has one free block behind
  // the header, and the chunks, taken in offset order, fill it without gaps.
  m_freeBlocks.clear();
  m_used.store(0);
  initFree();
  for (const auto& [offset, length] : regions) {
    // The entry at 0 is the area header, not a chunk.
    if (offset == 0) continue;
    RetainMemoryChunk source(copy.getChunk(offset), offset);
    RetainMemoryChunk target;
    // A chunk for which no room is found is left out.
    if (allocChunk(source.getAddress(), source.getSize(), target) != DL_OK) continue;
    std::memcpy(target.getData(), source.getData(), source.getSize());
    // A new chunk starts at revision 0, so the old revision is carried over along with the data.
    target.setRevision(source.getRevision());
  }
  return true;
}

DlResult RetainMemoryManager::importFile(const std::string& path) {
  std::vector<uint8_t> image;
  // A file that cannot be read stays in place. One that was read is removed whether or not it is
  // accepted, but after the rebuild, so an interrupted run leaves it for the next defrag.
  if (!retain_file::readRegular(path, UINT32_MAX, image)) return DL_RT_NOVALIDDATA;
  // An image that is not a valid area leaves this area as it is.
  if (image.size() > UINT32_MAX || !rebuildFrom(image.data(), static_cast<uint32_t>(image.size()))) {
    ::unlink(path.c_str());
    return DL_RT_NOVALIDDATA;
  }
  ::unlink(path.c_str());
  return DL_OK;
}

DlResult RetainMemoryManager::defrag() {
  // Held over export and import, so no named operation changes the area in between. The import
  // locks again through allocChunk in the same thread, which needs a recursive mutex.
  std::lock_guard<InheritRecursiveMutex> lock(m_mutex);
  const std::string work = workFile();
  // A work file is written atomically, so one left by an interrupted run is
  // complete; the area may hold part of its import, so it is taken over.
  if (::access(work.c_str(), F_OK) == 0 && importFile(work) == DL_OK) return DL_OK;
  // With at most one free block the free space is already in one piece, and moving chunks would
  // gain nothing.
  if (m_freeBlocks.size() < 2) return DL_OK;
  // A failed export leaves no work file, so the import answers for it.
  exportFile(work);
  return importFile(work);
}

}  // namespace comm::datalayer
