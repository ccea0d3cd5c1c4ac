#pragma once

// Shared retain memories: owner and users get a pointer straight into a
// chunk of the retain area; the map revision lives in the chunk's header.

#include <atomic>
#include <memory>
#include <string>

#include "comm/datalayer/iclient.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/memory_itf.h"
#include "imemory_nrt.h"
#include "memory_owner.h"
#include "memory_user.h"
#include "retain_memory.h"

namespace comm::datalayer {

class Retain;
class MemoryOwnerSharedRetain;

class MemorOwnerSharedRetainBuffer : public IMemoryNRT {
 public:
  // Throws std::runtime_error when the chunk cannot be obtained.
  MemorOwnerSharedRetainBuffer(IClient* client, RetainMemory* retain, const MemoryT& memory);
  ~MemorOwnerSharedRetainBuffer() override = default;
  DlResult readNRT(uint8_t* destination, uint64_t offset, uint64_t length) override;
  DlResult writeNRT(const uint8_t* source, uint32_t revision, uint64_t offset, uint64_t length) override;
  DlResult beginUserAccess(uint8_t*& data, uint32_t revision) override;
  DlResult endUserAccess() override;
  DlResult getSize(uint64_t& size) override;
  void destroy() override;

 private:
  // The owner's accesses work on the chunk and its status.
  friend class MemoryOwnerSharedRetain;
  [[gnu::visibility("hidden")]] bool inRange(uint64_t offset, uint64_t length) const;

  IClient* m_client;
  RetainMemory* m_retain;
  RetainMemoryChunk m_chunk;
  DlResult m_status = DL_RT_NOTOPEN;
  MemoryT m_memory;
};

class MemoryOwnerSharedRetain : public IMemoryOwner {
 public:
  static MemoryT modifyInfo(const std::string& id, const MemoryT& memory);
  MemoryOwnerSharedRetain(const std::string& address, IProvider* provider, IClient* client, RetainMemory* retain,
                          const MemoryT& memory);
  ~MemoryOwnerSharedRetain() override;

  DlResult beginAccess(uint8_t*& data, uint32_t revision) override;
  DlResult endAccess() override;
  DlResult getSize(uint64_t& size) override;
  DlResult getType(MemoryType& type) override;
  DlResult getMemoryMap(Variant& map) override;
  DlResult setMemoryMap(const Variant& map) override;
  void destroy() override;

 private:
  MemoryT m_memory;
  std::unique_ptr<MemorOwnerSharedRetainBuffer> m_buffer;
  std::unique_ptr<MemoryOwner> m_owner;
};

class MemoryUserRetainShared : public MemoryUserBase {
 public:
  // retainHolder: the place that holds the system's Retain pointer.
  MemoryUserRetainShared(const MemoryT& memory, IClient* client, const std::atomic<Retain*>* retainHolder);
  ~MemoryUserRetainShared() override;
  DlResult beginAccess(uint8_t*& data, uint32_t revision) override;
  DlResult endAccess() override;
  IClient::ResponseCallback onReadMemInfo();

 private:
  struct State;
  IClient* m_client;
  const std::atomic<Retain*>* m_retainHolder;
  std::shared_ptr<State> m_state;
};

}  // namespace comm::datalayer
