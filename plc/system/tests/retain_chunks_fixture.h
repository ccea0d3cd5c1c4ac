/*
 * Backs shared-retain memory with byte vectors held in one mutex-guarded map, keyed by chunk name.
 * A create call finds or makes the vector and wraps it in an owner object; reads and removals
 * arrive under the provider address, whose prefix is cut off to get the same key. The map and each
 * owner share the vector, so dropping an owner keeps the contents for the next create, and
 * removing a chunk leaves existing owners with valid bytes. Clients and providers come from the
 * wrapped factory, which has to outlive this object.
 */
#pragma once
// A small retain memory for the retain component's tests: chunks that keep
// their contents while the fixture lives, shown as Memory tables under
// "datalayer/retain/chunks/<name>" by a provider of a real data layer, and
// a factory that makes shared-retain memories from them and hands
// everything else to the data layer's own factory.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/iprovider_node.h"
#include "flatbuffers/flatbuffers.h"

namespace plc::system::test {

class RetainChunks : public comm::datalayer::IProviderNode, public comm::datalayer::IDataLayerFactory {
 public:
  using DlResult = comm::datalayer::DlResult;
  using Variant = comm::datalayer::Variant;
  using MemoryType = comm::datalayer::MemoryType;

  explicit RetainChunks(comm::datalayer::IDataLayerFactory* real) : m_real(real) {}

  // Hands out a non-owning pointer, or null for an unknown name. The lock covers only the lookup:
  // the pointer stays valid while the map or an owner still holds that vector, so look it up again
  // after a removal or a larger create.
  std::vector<uint8_t>* chunk(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_chunks.find(name);
    return found == m_chunks.end() ? nullptr : found->second.get();
  }

  // Provider side of "datalayer/retain/chunks/<name>".
  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    const std::string name = nameOf(address);
    uint32_t size = 0;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      auto found = m_chunks.find(name);
      if (name.empty() || found == m_chunks.end()) return callback(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
      // The size is copied under the lock, so the table can be built and the success callback run
      // without holding the mutex.
      size = static_cast<uint32_t>(found->second->size());
    }
    flatbuffers::FlatBufferBuilder builder;
    // The string has to be finished before StartTable, because FlatBuffers does not allow another
    // object to be built inside an open table.
    const auto id = builder.CreateString(name);
    const auto start = builder.StartTable();
    // The table is written by raw vtable offsets: 4, 6, 8 and 10 are its first four fields. The
    // last argument is the default, and a value equal to it would be left out of the buffer.
    builder.AddElement<int8_t>(4, 3, 0);
    builder.AddOffset(6, id);
    builder.AddElement<uint32_t>(8, size, 0);
    builder.AddElement<int8_t>(10, 1, 0);
    builder.Finish(flatbuffers::Offset<void>(builder.EndTable(start)));
    Variant value;
    value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    // Builder and variant are locals, so the callback may use the pointer it gets only until it
    // returns.
    callback(comm::datalayer::DL_OK, &value);
  }
  void onRemove(const std::string& address, const ResponseCallback& callback) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Erasing drops only the map's reference; an owner made earlier keeps its vector alive.
    const bool removed = m_chunks.erase(nameOf(address)) > 0;
    callback(removed ? comm::datalayer::DL_OK : comm::datalayer::DL_INVALID_ADDRESS, nullptr);
  }
  void onCreate(const std::string&, const Variant*, const ResponseCallback& callback) override {
    callback(comm::datalayer::DL_UNSUPPORTED, nullptr);
  }
  void onBrowse(const std::string&, const ResponseCallback& callback) override {
    callback(comm::datalayer::DL_UNSUPPORTED, nullptr);
  }
  void onWrite(const std::string&, const Variant*, const ResponseCallback& callback) override {
    callback(comm::datalayer::DL_UNSUPPORTED, nullptr);
  }
  void onMetadata(const std::string&, const ResponseCallback& callback) override {
    callback(comm::datalayer::DL_UNSUPPORTED, nullptr);
  }

  // Factory side.
  comm::datalayer::IClient* createClient(const std::string& connection) override {
    return m_real->createClient(connection);
  }
  comm::datalayer::IProvider* createProvider(const std::string& connection) override {
    return m_real->createProvider(connection);
  }
  // The address is used as the key unchanged, so memory created as "x" is read at
  // "datalayer/retain/chunks/x".
  DlResult createMemorySync(std::shared_ptr<comm::datalayer::IMemoryOwner>& owner, const std::string& address,
                            comm::datalayer::IProvider*, uint64_t sizeBytes, MemoryType type) override {
    if (type != MemoryType::SharedRetain || sizeBytes == 0) return comm::datalayer::DL_UNSUPPORTED;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& chunk = m_chunks[address];
    // A chunk that is large enough is reused with its contents; a missing or smaller one is
    // replaced by zeroed bytes, without copying the old ones. Sizes round up to a multiple of 8:
    // 10 gives 17 / 8 * 8 = 16, while 8 stays 8.
    if (!chunk || chunk->size() < sizeBytes) chunk = std::make_shared<std::vector<uint8_t>>((sizeBytes + 7) / 8 * 8);
    owner = std::make_shared<Owner>(chunk);
    return comm::datalayer::DL_OK;
  }
  DlResult createMemorySync(std::shared_ptr<comm::datalayer::IMemoryOwner>& owner, const std::string& address,
                            comm::datalayer::IProvider* provider, uint64_t sizeBytes, MemoryType type,
                            Variant&) override {
    // The memory map argument is ignored.
    return createMemorySync(owner, address, provider, sizeBytes, type);
  }
  DlResult createMemoryAsync(const std::string&, comm::datalayer::IProvider*, uint64_t, MemoryType, Variant&,
                             const MemoryOwnerCallback&) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  DlResult createMemoryAsync(const std::string&, comm::datalayer::IProvider*, uint64_t, MemoryType,
                             const MemoryOwnerCallback&) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  DlResult deleteMemoryAsync(std::shared_ptr<comm::datalayer::IMemoryOwner>&, const MemoryCallback&) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  DlResult deleteMemorySync(std::shared_ptr<comm::datalayer::IMemoryOwner>& owner) override {
    // Only the caller's handle goes; the chunk stays in the map, as retained contents must.
    owner.reset();
    return comm::datalayer::DL_OK;
  }
  DlResult openMemory(std::shared_ptr<comm::datalayer::IMemoryUser>&, const std::string&) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  DlResult closeMemory(std::shared_ptr<comm::datalayer::IMemoryUser>&) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }

 private:
  class Owner : public comm::datalayer::IMemoryOwner {
   public:
    explicit Owner(std::shared_ptr<std::vector<uint8_t>> chunk) : m_chunk(std::move(chunk)) {}
    DlResult beginAccess(uint8_t*& data, uint32_t) override {
      // Gives direct access to the vector without a lock, so endAccess has nothing to release.
      data = m_chunk->data();
      return comm::datalayer::DL_OK;
    }
    DlResult endAccess() override { return comm::datalayer::DL_OK; }
    DlResult getSize(uint64_t& size) override {
      // Reports the rounded size of the chunk, which can exceed the size asked for.
      size = m_chunk->size();
      return comm::datalayer::DL_OK;
    }
    DlResult getType(MemoryType& type) override {
      type = MemoryType::SharedRetain;
      return comm::datalayer::DL_OK;
    }
    DlResult getMemoryMap(Variant&) override { return comm::datalayer::DL_UNSUPPORTED; }
    DlResult setMemoryMap(const Variant&) override { return comm::datalayer::DL_UNSUPPORTED; }
    void destroy() override {}

   private:
    std::shared_ptr<std::vector<uint8_t>> m_chunk;  // the chunk outlives a removal while mapped
  };

  static std::string nameOf(const std::string& address) {
    const std::string base = "datalayer/retain/chunks/";
    // rfind with position 0 is a prefix test. A foreign address and the bare prefix both give an
    // empty name.
    return address.rfind(base, 0) == 0 ? address.substr(base.size()) : std::string();
  }

  comm::datalayer::IDataLayerFactory* m_real;
  // Guards the map, not the bytes inside the chunks.
  std::mutex m_mutex;
  std::map<std::string, std::shared_ptr<std::vector<uint8_t>>> m_chunks;
};

}  // namespace plc::system::test
