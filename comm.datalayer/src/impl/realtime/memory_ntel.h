#pragma once

// Input memories over the N-element buffer: the owner publishes an image
// per cycle, users in any process hold the newest image they took.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/memory_itf.h"
#include "imemory_nrt.h"
#include "memory_owner.h"
#include "memory_user.h"
#include "ntel_buffer.h"
#include "debug_value.h"

namespace comm::datalayer {

class RTDebug;

class BufferInputNtel : public IMemoryNRT {
 public:
  // Throws std::runtime_error when the area cannot be made; rewrites the
  // description's id to "<object>|N".
  BufferInputNtel(MemoryT& memory, uint16_t n, RTDebug* debug = nullptr);
  // Invalidates the area: users that still map it see it gone.
  ~BufferInputNtel() override;
  DlResult readNRT(uint8_t* destination, uint64_t offset, uint64_t length) override;
  DlResult writeNRT(const uint8_t* source, uint32_t revision, uint64_t offset, uint64_t length) override;
  DlResult beginUserAccess(uint8_t*& data, uint32_t revision) override;
  DlResult endUserAccess() override;
  DlResult getSize(uint64_t& size) override;
  void destroy() override;

 private:
  // The owner's side: its accesses and its memory map.
  friend class MemoryOwnerInputNTelBuf;
  friend struct NTelBufferTestAccess;

  DlResult beginWrite(uint8_t*& data, uint32_t revision);
  void endWrite();
  void setInputImage(bool used) { m_inputImageUsed.store(used); }
  // The channels of a new map; read by the owner's cycle, so under a lock.
  [[gnu::visibility("hidden")]] void setChannels(const Variant& map);

  // The owner's copy of the description.
  const MemoryT& m_memory;
  std::unique_ptr<ntelbuffer::NTelBufferAlgo> m_algo;
  ntelbuffer::NTelBufferAlgo::ChunkInfo m_writer;
  // The non-real-time reader; its callers (the provider's thread) serialise it.
  ntelbuffer::NTelBufferAlgo::ChunkInfo m_reader;
  uint8_t* m_writing = nullptr;
  uint32_t m_revision = 0;
  std::atomic<bool> m_inputImageUsed{true};
  std::vector<uint8_t> m_inputImage;
  RTDebug* m_debug;
  std::mutex m_channelLock;
  std::vector<TDebugValue> m_channels;
};

class MemoryOwnerInputNTelBuf : public IMemoryOwner {
 public:
  MemoryOwnerInputNTelBuf(const std::string& address, IProvider* provider, const MemoryT& memory, RTDebug* debug,
                          uint16_t n);
  ~MemoryOwnerInputNTelBuf() override;
  DlResult beginAccess(uint8_t*& data, uint32_t revision) override;
  DlResult endAccess() override;
  DlResult getSize(uint64_t& size) override;
  DlResult getType(MemoryType& type) override;
  DlResult getMemoryMap(Variant& map) override;
  DlResult setMemoryMap(const Variant& map) override;
  void destroy() override;

 private:
  MemoryT m_memory;
  std::unique_ptr<BufferInputNtel> m_buffer;
  std::unique_ptr<MemoryOwner> m_owner;
};

class MemoryUserInputNTelBuf : public MemoryUserBase {
 public:
  MemoryUserInputNTelBuf(const MemoryT& memory, RTDebug* debug = nullptr);
  DlResult beginAccess(uint8_t*& data, uint32_t revision) override;
  DlResult endAccess() override;
  DlResult getMemoryMap(Variant& map) override;

 private:
  friend struct NTelBufferTestAccess;
  // "<object>|N" with 3 <= N <= 65535; false otherwise.
  [[gnu::visibility("hidden")]] static bool parseId(const std::string& id, std::string& object, uint16_t& n);

  uint16_t m_n = 0;
  std::string m_object;
  // Bound of a reader's wait for a chunk; tests shorten it.
  uint32_t m_waitMs = ntelbuffer::kReaderWaitMs;
  std::unique_ptr<ntelbuffer::NTelBufferAlgo> m_algo;
  ntelbuffer::NTelBufferAlgo::ChunkInfo m_reader;
  std::mutex m_mutex;
  RTDebug* m_debug;
  std::vector<TDebugValue> m_channels;
};

}  // namespace comm::datalayer
