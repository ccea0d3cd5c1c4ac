/*
 * Gives an owner and its users direct pointers into one chunk of the retain area. The owner's
 * buffer creates the chunk through the client, resolves the returned Memory table to an address
 * and throws if any step fails; MemoryOwnerSharedRetain then hands that buffer to a MemoryOwner. A
 * user asks for the same table asynchronously, and its accesses return an error status until the
 * answer has been turned into a chunk. The revision in the chunk ties the sides together: the
 * owner's beginAccess sets it, and users get a pointer only if theirs matches.
 */
#include "memory_shared_retain.h"

#include <cstring>
#include <stdexcept>

#include "memory_map_generated.h"
#include "retain.h"
#include "retain_chunk_provider.h"

namespace comm::datalayer {

namespace {

// GetRoot does no checking of its own, so a value from the client has to pass here before its
// table is read.
bool isMemoryTable(const Variant* value) {
  return value != nullptr && value->getType() == VariantType::FLATBUFFERS &&
         value->verifyFlatbuffers([](flatbuffers::Verifier& v) { return v.VerifyBuffer<Memory>(nullptr); }) == DL_OK;
}

// destroy and the user's read both build the node address here, so they reach the same chunk only
// while their ids agree.
std::string chunkNode(const std::string& id) { return std::string(kRetainChunkFolder) + "/" + id; }

}  // namespace

// ------------------------------------------------------------ owner buffer

MemorOwnerSharedRetainBuffer::MemorOwnerSharedRetainBuffer(IClient* client, RetainMemory* retain,
                                                           const MemoryT& memory)
    : m_client(client), m_retain(retain), m_memory(memory) {
  MemoryT request;
  request.type = m_memory.type;
  request.id = m_memory.id;
  request.sizeBytes = m_memory.sizeBytes;
  request.accessType = m_memory.accessType;
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(Memory::Pack(builder, &request));
  // Carries the request in and the answer out: createSync replaces it with the table that
  // describes the created chunk, which getChunk needs below.
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  const DlResult created = m_client != nullptr ? m_client->createSync(kRetainChunkFolder, &value, "")
                                               : DlResult(DL_INVALID_HANDLE);
  if (static_cast<int32_t>(created) < 0) {
    m_status = created;
    throw std::runtime_error("can't create chunk");
  }
  if (!isMemoryTable(&value)) {
    m_status = DL_TYPE_MISMATCH;
    throw std::runtime_error("return value of create has wrong type");
  }
  if (m_retain == nullptr) {
    m_status = DL_INVALID_HANDLE;
    throw std::runtime_error("invalid retain handle");
  }
  const DlResult found = m_retain->getChunk(flatbuffers::GetRoot<Memory>(value.getData()), m_chunk);
  if (found != DL_OK) {
    m_status = found;
    throw std::runtime_error("invalid chunk");
  }
  // A chunk smaller than the memory would let callers write past it.
  if (m_chunk.getSize() < m_memory.sizeBytes) {
    m_status = DL_SIZE_MISMATCH;
    throw std::runtime_error("invalid chunk");
  }
  m_status = DL_OK;
}

// The map's variables are the owner's word: one beyond the memory must not
// reach into the chunks behind it.
bool MemorOwnerSharedRetainBuffer::inRange(uint64_t offset, uint64_t length) const {
  // Comparing with the remainder avoids the sum offset + length, which could wrap. For 100 bytes,
  // offset 90 with length 20 fails as 20 > 10, while offset 100 with length 0 is accepted.
  return offset <= m_memory.sizeBytes && length <= m_memory.sizeBytes - offset;
}

DlResult MemorOwnerSharedRetainBuffer::readNRT(uint8_t* destination, uint64_t offset, uint64_t length) {
  if (static_cast<int32_t>(m_status) < 0) return m_status;
  if (!inRange(offset, length) || (destination == nullptr && length > 0)) return DL_SIZE_MISMATCH;
  // A null pointer is accepted with length 0, and memcpy must not be given one even then.
  if (length == 0) return DL_OK;
  std::memcpy(destination, m_chunk.getData() + offset, length);
  return DL_OK;
}

DlResult MemorOwnerSharedRetainBuffer::writeNRT(const uint8_t* source, uint32_t, uint64_t offset, uint64_t length) {
  if (static_cast<int32_t>(m_status) < 0) return m_status;
  if (!inRange(offset, length) || (source == nullptr && length > 0)) return DL_SIZE_MISMATCH;
  if (length == 0) return DL_OK;
  std::memcpy(m_chunk.getData() + offset, source, length);
  return DL_OK;
}

DlResult MemorOwnerSharedRetainBuffer::beginUserAccess(uint8_t*& data, uint32_t revision) {
  if (static_cast<int32_t>(m_status) < 0) return m_status;
  // A user with another revision would apply the wrong layout to the bytes, so it gets no pointer
  // and data stays untouched.
  if (revision != m_chunk.getRevision()) return DL_RT_WRONGREVISON;
  data = m_chunk.getData();
  return DL_OK;
}

DlResult MemorOwnerSharedRetainBuffer::endUserAccess() { return DL_OK; }

DlResult MemorOwnerSharedRetainBuffer::getSize(uint64_t& size) {
  // The size asked for, not that of the chunk, which may be larger.
  size = m_memory.sizeBytes;
  return DL_OK;
}

void MemorOwnerSharedRetainBuffer::destroy() {
  if (m_client != nullptr) m_client->removeSync(chunkNode(m_memory.id), "");
}

// ------------------------------------------------------------------ owner

MemoryT MemoryOwnerSharedRetain::modifyInfo(const std::string& id, const MemoryT& memory) {
  MemoryT copy(memory);
  // The memory's address becomes the chunk's id, whatever id the caller's description held.
  copy.id = id;
  return copy;
}

MemoryOwnerSharedRetain::MemoryOwnerSharedRetain(const std::string& address, IProvider* provider, IClient* client,
                                                 RetainMemory* retain, const MemoryT& memory)
    : m_memory(modifyInfo(address, memory)) {
  // Must exist before the MemoryOwner, which is given a plain pointer to it. If the chunk cannot
  // be obtained, the exception leaves this constructor and no owner is made.
  m_buffer = std::make_unique<MemorOwnerSharedRetainBuffer>(client, retain, m_memory);
  m_owner = std::make_unique<MemoryOwner>(address, provider, m_memory, m_buffer.get());
  // The first map has no variables, only the revision found in the chunk, so that map and chunk
  // agree from the start.
  MemoryMapT map;
  map.revision = m_buffer->m_chunk.getRevision();
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(MemoryMap::Pack(builder, &map));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  m_owner->setMemoryMap(value);
}

MemoryOwnerSharedRetain::~MemoryOwnerSharedRetain() {
  // The owner goes first because it was given the buffer's raw pointer.
  m_owner.reset();
  m_buffer.reset();
}

DlResult MemoryOwnerSharedRetain::beginAccess(uint8_t*& data, uint32_t revision) {
  if (static_cast<int32_t>(m_buffer->m_status) < 0) return m_buffer->m_status;
  RetainMemoryChunk& chunk = m_buffer->m_chunk;
  // Unlike a user, the owner is not refused for a different revision but sets it. If the chunk
  // holds 7 and the owner comes with 8, the chunk changes to 8 and users still passing 7 get
  // DL_RT_WRONGREVISON from then on.
  if (chunk.getRevision() != revision) chunk.setRevision(revision);
  data = chunk.getData();
  return DL_OK;
}

DlResult MemoryOwnerSharedRetain::endAccess() { return DL_OK; }

DlResult MemoryOwnerSharedRetain::getSize(uint64_t& size) {
  size = m_memory.sizeBytes;
  return DL_OK;
}

DlResult MemoryOwnerSharedRetain::getType(MemoryType& type) {
  type = m_memory.type;
  return DL_OK;
}

DlResult MemoryOwnerSharedRetain::getMemoryMap(Variant& map) { return m_owner->getMemoryMap(map); }

DlResult MemoryOwnerSharedRetain::setMemoryMap(const Variant& map) { return m_owner->setMemoryMap(map); }

void MemoryOwnerSharedRetain::destroy() {
  if (m_buffer) m_buffer->destroy();
}

// ------------------------------------------------------------------- user

// Written once by the client's thread; the callback keeps it alive when
// the user goes first.
struct MemoryUserRetainShared::State {
  // Valid only after status has been read as DL_OK with acquire order.
  RetainMemoryChunk chunk;
  std::atomic<uint32_t> status{static_cast<uint32_t>(DlResult(DL_RT_NOTOPEN))};
  // Read when the answer arrives, not at construction, so the Retain may be set in between. The
  // holder itself must outlive the callback.
  const std::atomic<Retain*>* retainHolder = nullptr;
  uint32_t sizeBytes = 0;
};

MemoryUserRetainShared::MemoryUserRetainShared(const MemoryT& memory, IClient* client, const std::atomic<Retain*>* retainHolder)
    : MemoryUserBase(memory), m_client(client), m_retainHolder(retainHolder), m_state(std::make_shared<State>()) {
  // Both fields have to be set before readAsync, as the callback may run on another thread before
  // the call returns.
  m_state->retainHolder = retainHolder;
  m_state->sizeBytes = memory.sizeBytes;
  // If the request cannot even be sent, no answer will set the status, so it is set here.
  if (m_client == nullptr ||
      static_cast<int32_t>(m_client->readAsync(chunkNode(memory.id), Variant(), onReadMemInfo(), "")) < 0) {
    m_state->status.store(static_cast<uint32_t>(DlResult(DL_RT_INVALIDOBJECT)));
  }
}

MemoryUserRetainShared::~MemoryUserRetainShared() = default;

IClient::ResponseCallback MemoryUserRetainShared::onReadMemInfo() {
  // The callback captures the shared state instead of this, which may be gone by the time the
  // answer comes.
  std::shared_ptr<State> state = m_state;
  return [state](DlResult result, const Variant* value) {
    DlResult status = DL_RT_INVALIDOBJECT;
    Retain* retain = state->retainHolder != nullptr ? state->retainHolder->load() : nullptr;
    RetainMemory* memory = retain != nullptr ? retain->getRetainMemory() : nullptr;
    if (static_cast<int32_t>(result) >= 0 && isMemoryTable(value) && memory != nullptr) {
      RetainMemoryChunk chunk;
      if (memory->getChunk(flatbuffers::GetRoot<Memory>(value->getData()), chunk) == DL_OK &&
          chunk.getSize() >= state->sizeBytes) {
        state->chunk = chunk;
        status = DL_OK;
      }
    }
    // Stored last and with release order: whoever loads DL_OK with acquire also sees the finished
    // chunk.
    state->status.store(static_cast<uint32_t>(status), std::memory_order_release);
  };
}

DlResult MemoryUserRetainShared::beginAccess(uint8_t*& data, uint32_t revision) {
  const DlResult status(m_state->status.load(std::memory_order_acquire));
  if (static_cast<int32_t>(status) < 0) return status;
  if (revision != m_state->chunk.getRevision()) return DL_RT_WRONGREVISON;
  data = m_state->chunk.getData();
  return DL_OK;
}

DlResult MemoryUserRetainShared::endAccess() {
  // There is no lock or copy to give back; the call only reports whether the memory was usable.
  const DlResult status(m_state->status.load(std::memory_order_acquire));
  return static_cast<int32_t>(status) < 0 ? status : DlResult(DL_OK);
}

}  // namespace comm::datalayer
