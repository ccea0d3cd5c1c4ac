/*
 * Carries input images from one owner to its users through chunks that NTelBufferAlgo manages. The
 * owner's beginAccess reserves a chunk and endAccess publishes it; a user's beginAccess acquires a
 * chunk and keeps it until endAccess. The two sides meet through the id, which the buffer writes
 * when it is created and the user parses. Begin and end calls have to come in pairs, as the chunk
 * between them is kept in a member.
 */
#include "memory_ntel.h"

#include <cstring>
#include <stdexcept>

#include "memory_map_generated.h"
#include "rt_debug.h"

namespace comm::datalayer {

using ntelbuffer::NTelBufferAlgo;

// ---------------------------------------------------------------- buffer

BufferInputNtel::BufferInputNtel(MemoryT& memory, uint16_t n, RTDebug* debug)
    : m_memory(memory), m_debug(debug) {
  m_algo = NTelBufferAlgo::create(n, memory.sizeBytes);
  // Written to the caller's struct, so that MemoryOwner, built after the buffer, gets the finished
  // id. With n = 4 it ends in "|4"; parseId refuses an n below 3.
  memory.id = m_algo->getID() + "|" + std::to_string(n);
  m_inputImage.assign(memory.sizeBytes, 0);
}

BufferInputNtel::~BufferInputNtel() {
  if (m_algo) m_algo->invalidate();
}

DlResult BufferInputNtel::beginWrite(uint8_t*& data, uint32_t revision) {
  data = nullptr;
  const DlResult result = m_algo->acquireWrite(revision, m_writer);
  if (result != DL_OK) return result;
  m_writing = m_algo->chunkData(m_writer.index);
  m_revision = revision;
  // The image keeps its bytes between cycles, so a writer may change only some of them. With the
  // image off the writer gets the chunk itself, into which nothing here carries the last cycle's
  // bytes.
  data = m_inputImageUsed.load() ? m_inputImage.data() : m_writing;
  return DL_OK;
}

void BufferInputNtel::endWrite() {
  if (m_writer.word == nullptr) return;
  const uint64_t size = m_memory.sizeBytes;
  // Has to precede publish(), after which readers can acquire the chunk. The size test keeps
  // memcpy from the null pointer an empty vector may give.
  if (m_inputImageUsed.load() && size != 0) std::memcpy(m_writing, m_inputImage.data(), size);
  uint8_t* published = m_writing;
  m_algo->publish(m_writer);
  if (m_debug != nullptr) {
    std::lock_guard<std::mutex> lock(m_channelLock);
    m_debug->handleChannels(published, m_channels, "OWNER Input");
  }
  if (m_writeCallback) m_writeCallback(published, m_revision);
  m_writing = nullptr;
}

DlResult BufferInputNtel::readNRT(uint8_t* destination, uint64_t offset, uint64_t length) {
  const uint64_t size = m_memory.sizeBytes;
  // Subtracting avoids the wrap that offset + length could suffer: with size 100 and offset 90,
  // length 20 exceeds the 10 left and is refused.
  if (offset > size || length > size - offset) return DL_INVALID_VALUE;
  if (!m_algo->isValid()) return DL_RT_INVALIDOBJECT;
  // Local, because m_reader may hold a user's chunk at the same time.
  NTelBufferAlgo::ChunkInfo info;
  // No revision check on the non-real-time side.
  const DlResult result = m_algo->acquireRead(0, info, ntelbuffer::kReaderWaitMs, false);
  // Nothing published yet: nothing is copied.
  if (result == static_cast<uint32_t>(DL_RT_NOVALIDDATA)) return DL_OK;
  if (result != DL_OK) return result;
  std::memcpy(destination, m_algo->chunkData(info.index) + offset, length);
  m_algo->release(info);
  return DL_OK;
}

DlResult BufferInputNtel::writeNRT(const uint8_t*, uint32_t, uint64_t, uint64_t) { return DL_UNSUPPORTED; }

DlResult BufferInputNtel::beginUserAccess(uint8_t*& data, uint32_t revision) {
  data = nullptr;
  // A second begin would lose the chunk held: it stays pinned for ever.
  if (m_reader.word != nullptr) return DL_RT_MEMORYLOCKED;
  const DlResult result = m_algo->acquireRead(revision, m_reader, ntelbuffer::kReaderWaitMs);
  if (result == DL_OK) data = m_algo->chunkData(m_reader.index);
  return result;
}

DlResult BufferInputNtel::endUserAccess() {
  m_algo->release(m_reader);
  return DL_OK;
}

DlResult BufferInputNtel::getSize(uint64_t& size) {
  size = m_memory.sizeBytes;
  return DL_OK;
}

void BufferInputNtel::destroy() { m_algo->invalidate(); }

// ----------------------------------------------------------------- owner

MemoryOwnerInputNTelBuf::MemoryOwnerInputNTelBuf(const std::string& address, IProvider* provider,
                                                 const MemoryT& memory, RTDebug* debug, uint16_t n)
    : m_memory(memory) {
  m_memory.accessType = AccessType::NTelBuf;
  m_buffer = std::make_unique<BufferInputNtel>(m_memory, n, debug);
  m_owner = std::make_unique<MemoryOwner>(address, provider, m_memory, m_buffer.get());
}

MemoryOwnerInputNTelBuf::~MemoryOwnerInputNTelBuf() {
  // The owner was given a raw pointer to the buffer, so it goes first.
  m_owner.reset();
  m_buffer.reset();
}

DlResult MemoryOwnerInputNTelBuf::beginAccess(uint8_t*& data, uint32_t revision) {
  m_owner->startTiming();
  return m_buffer->beginWrite(data, revision);
}

DlResult MemoryOwnerInputNTelBuf::endAccess() {
  m_buffer->endWrite();
  m_owner->stopTiming();
  return DL_OK;
}

DlResult MemoryOwnerInputNTelBuf::getSize(uint64_t& size) {
  size = m_memory.sizeBytes;
  return DL_OK;
}

DlResult MemoryOwnerInputNTelBuf::getType(MemoryType& type) {
  type = m_memory.type;
  return DL_OK;
}

DlResult MemoryOwnerInputNTelBuf::getMemoryMap(Variant& map) { return m_owner->getMemoryMap(map); }

DlResult MemoryOwnerInputNTelBuf::setMemoryMap(const Variant& map) {
  const DlResult result = m_owner->setMemoryMap(map);
  // Codes with the top bit set are negative here and leave the buffer's settings alone; any other
  // code counts as accepted, and the caller gets DL_OK.
  if (static_cast<int32_t>(result) < 0) return result;
  // The image stays on unless a verified map turns it off; GetRoot on unverified data could follow
  // offsets outside it.
  bool disable = false;
  if (map.getType() == VariantType::FLATBUFFERS &&
      map.verifyFlatbuffers([](flatbuffers::Verifier& v) { return v.VerifyBuffer<MemoryMap>(nullptr); }) == DL_OK) {
    disable = flatbuffers::GetRoot<MemoryMap>(map.getData())->disableInputImage();
  }
  m_buffer->setInputImage(!disable);
  m_buffer->setChannels(map);
  return DL_OK;
}

void MemoryOwnerInputNTelBuf::destroy() { m_buffer->destroy(); }

// ------------------------------------------------------------------ user

MemoryUserInputNTelBuf::MemoryUserInputNTelBuf(const MemoryT& memory, RTDebug* debug)
    : MemoryUserBase(memory), m_debug(debug) {
  // An id that does not parse opens nothing, and beginAccess then answers DL_RT_INVALIDOBJECT.
  if (parseId(memory.id, m_object, m_n)) m_algo = NTelBufferAlgo::open(m_object, m_n, memory.sizeBytes);
}

DlResult MemoryUserInputNTelBuf::beginAccess(uint8_t*& data, uint32_t revision) {
  // After success the mutex stays locked until endAccess; each failure below unlocks it, or later
  // calls would find it locked. A refused try leaves data unchanged.
  if (!m_mutex.try_lock()) return DL_RT_MEMORYLOCKED;
  data = nullptr;
  if (!m_algo || !m_algo->isValid()) {
    m_mutex.unlock();
    return DL_RT_INVALIDOBJECT;
  }
  const DlResult result = m_algo->acquireRead(revision, m_reader, m_waitMs);
  if (result != DL_OK) {
    m_mutex.unlock();
    return result;
  }
  data = m_algo->chunkData(m_reader.index);
  if (m_debug != nullptr) m_debug->handleChannels(data, m_channels, "USER Input");
  return DL_OK;
}

DlResult MemoryUserInputNTelBuf::getMemoryMap(Variant& map) {
  // The accessing thread hands the map on, as for the other users.
  if (m_debug != nullptr) m_channels = channelsInside(m_debug->findChannels(map), m_sizeBytes);
  return MemoryUserBase::getMemoryMap(map);
}

DlResult MemoryUserInputNTelBuf::endAccess() {
  if (m_reader.word == nullptr) return DL_OK;
  // Released before the unlock, because the next beginAccess passes the same m_reader to
  // acquireRead.
  m_algo->release(m_reader);
  m_mutex.unlock();
  return DL_OK;
}

}  // namespace comm::datalayer
