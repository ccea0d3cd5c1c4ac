/*
 * Answers the calls that the arrays and their manager make, with results the test chooses, and
 * counts them. The factory double is the entry point: it copies its result fields into each
 * provider and memory at creation, so a test sets them beforehand and later changes go to the
 * object itself. It also keeps a shared reference to each memory, so a test can still inspect one
 * that the code has deleted. Access counting is atomic only where overlapping threads have to be
 * detected.
 */
#pragma once
// Doubles of the data layer's factory, provider and real-time memory owner
// for the real-time input arrays: a memory is a plain byte vector that the
// test writes as its user would.

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/memory_itf.h"
#include "memory_map_generated.h"

namespace movtest {

namespace dl = comm::datalayer;

class MemoryDouble : public dl::IMemoryOwner {
 public:
  // Filled with a nonzero pattern, so that a missing zero fill is visible.
  explicit MemoryDouble(uint64_t size) : bytes(size, 0xAB) {}
  // The counters move before any check, so a refused access also counts as open until endAccess is
  // called. fetch_add returns the old value: the first opener gets 0, while a second one before
  // the end gets 1 and is recorded as an overlap.
  dl::DlResult beginAccess(uint8_t*& data, uint32_t revision) override {
    // The owner side takes one access at a time.
    if (open.fetch_add(1) != 0) overlaps.fetch_add(1);
    ++begins;
    // A writer's newest publication is what an access starts on.
    if (onBegin) onBegin(*this);
    // Failure codes have the top bit set, as in 0x80000001 for DL_FAILED, so they are negative as
    // a signed number. On failure data is left untouched.
    if (static_cast<int32_t>(accessResult) < 0) return accessResult;
    // The caller must name the revision of the map set last, so a reader with an outdated layout
    // gets no pointer.
    if (revision != mapRevision) return dl::DL_RT_WRONGREVISON;
    data = bytes.data();
    return dl::DL_OK;
  }
  // Does not check for an open access: an end without a begin takes open to -1, and the next begin
  // is then counted as an overlap.
  dl::DlResult endAccess() override {
    open.fetch_sub(1);
    ++ends;
    return dl::DL_OK;
  }
  dl::DlResult getSize(uint64_t& size) override {
    size = bytes.size();
    return dl::DL_OK;
  }
  dl::DlResult getType(dl::MemoryType& type) override {
    type = dl::MemoryType::Output;
    return dl::DL_OK;
  }
  dl::DlResult getMemoryMap(dl::Variant& out) override {
    out = map;
    return dl::DL_OK;
  }
  // Refused calls are counted too. The buffer is verified before its root is read, because reading
  // an invalid one could leave its bounds; mapRevision changes only for a map that passed.
  dl::DlResult setMemoryMap(const dl::Variant& in) override {
    ++maps;
    if (static_cast<int32_t>(mapResult) < 0) return mapResult;
    map = in;
    flatbuffers::Verifier verifier(static_cast<const uint8_t*>(in.getData()), in.getSize());
    if (!verifier.VerifyBuffer<dl::MemoryMap>(nullptr)) return dl::DL_RT_INVALIDMEMORYMAP;
    mapRevision = flatbuffers::GetRoot<dl::MemoryMap>(in.getData())->revision();
    return dl::DL_OK;
  }
  // Just sets a flag; the bytes and the map stay readable for the test.
  void destroy() override { destroyed = true; }

  // Needs a map to have been set. The pointer refers to the stored map, so it must not be used
  // after the next setMemoryMap.
  const dl::MemoryMap* memoryMap() const { return flatbuffers::GetRoot<dl::MemoryMap>(map.getData()); }
  // Copies 8 bytes, the size of both element types, without opening an access, so the counters
  // stay unchanged. The index is not checked: index 1 covers bytes 8 to 15.
  void write(size_t index, const void* value) { std::memcpy(bytes.data() + 8 * index, value, 8); }

  std::vector<uint8_t> bytes;
  dl::Variant map;
  // Stays 0 until a map is accepted; the array's first sizing publishes revision 1.
  uint32_t mapRevision = 0;
  dl::DlResult accessResult = dl::DL_OK;
  dl::DlResult mapResult = dl::DL_OK;
  int begins = 0, ends = 0, maps = 0;
  std::atomic<int> open{0};
  std::atomic<int> overlaps{0};
  bool destroyed = false;
  // Runs inside beginAccess before the result and the revision are checked, so it can change the
  // bytes or the outcome of that very access.
  std::function<void(MemoryDouble&)> onBegin;
};

class ProviderDouble : public dl::IProvider {
 public:
  dl::DlResult registerType(const std::string&, const std::string&) override { return dl::DL_UNSUPPORTED; }
  dl::DlResult registerType(const std::string&, const dl::Variant&) override { return dl::DL_UNSUPPORTED; }
  dl::DlResult getRegisteredType(const std::string&, dl::Variant&) override { return dl::DL_UNSUPPORTED; }
  dl::DlResult unregisterType(const std::string&) override { return dl::DL_UNSUPPORTED; }
  dl::DlResult registerNode(const std::string&, dl::IProviderNode*) override { return dl::DL_UNSUPPORTED; }
  dl::DlResult registerNode(const char*, dl::IProviderNode*) override { return dl::DL_UNSUPPORTED; }
  dl::DlResult unregisterNode(const std::string&) override { return dl::DL_UNSUPPORTED; }
  dl::DlResult unregisterNode(const char*) override { return dl::DL_UNSUPPORTED; }
  dl::DlResult setTimeoutNode(dl::IProviderNode*, uint32_t) override { return dl::DL_UNSUPPORTED; }
  dl::DlResult start() override { return startResult; }
  dl::DlResult stop() override { return stopResult; }
  bool isConnected() const override { return true; }
  const dl::Variant* getToken() override { return nullptr; }
  dl::DlResult registerSubscriptionNode(const std::string&, dl::ISubscriptionNode*) override { return dl::DL_UNSUPPORTED; }
  dl::DlResult unregisterSubscriptionNode(const std::string&) override { return dl::DL_UNSUPPORTED; }
  dl::DlResult getRegisteredNodePaths(dl::Variant&) override { return dl::DL_UNSUPPORTED; }
  dl::DlResult publishEvent(const dl::Variant&, const dl::Variant&) override { return dl::DL_UNSUPPORTED; }
  dl::DlResult registerNodeRT(const std::string&) override { return dl::DL_UNSUPPORTED; }
  dl::DlResult unregisterNodeRT(const std::string&) override { return dl::DL_UNSUPPORTED; }
  dl::DlResult getRejectedNodePaths(dl::Variant&) override { return dl::DL_UNSUPPORTED; }

  dl::DlResult startResult = dl::DL_OK;
  dl::DlResult stopResult = dl::DL_OK;
};

class FactoryDouble : public dl::IDataLayerFactory {
 public:
  dl::IClient* createClient(const std::string&) override { return nullptr; }
  // The caller owns the provider returned. The connection is recorded even if none is made.
  dl::IProvider* createProvider(const std::string& connection) override {
    providerConnection = connection;
    if (!makeProvider) return nullptr;
    ++providersMade;
    auto* provider = new ProviderDouble();
    provider->startResult = providerStart;
    provider->stopResult = providerStop;
    return provider;
  }
  dl::DlResult createMemoryAsync(const std::string&, dl::IProvider*, uint64_t, dl::MemoryType, dl::Variant&,
                                 const MemoryOwnerCallback&) override {
    return dl::DL_UNSUPPORTED;
  }
  // Forwards to the overload below, so such a call is counted once.
  dl::DlResult createMemorySync(std::shared_ptr<dl::IMemoryOwner>& owner, const std::string& address,
                                dl::IProvider* provider, uint64_t size, dl::MemoryType type, dl::Variant&) override {
    return createMemorySync(owner, address, provider, size, type);
  }
  dl::DlResult createMemoryAsync(const std::string&, dl::IProvider*, uint64_t, dl::MemoryType,
                                 const MemoryOwnerCallback&) override {
    return dl::DL_UNSUPPORTED;
  }
  // The request is recorded before anything can refuse it, so a test can check the size of a
  // failed creation. On a refusal owner is left as it was and last still names the earlier memory.
  dl::DlResult createMemorySync(std::shared_ptr<dl::IMemoryOwner>& owner, const std::string& address,
                                dl::IProvider* provider, uint64_t size, dl::MemoryType type) override {
    ++creates;
    lastAddress = address;
    lastSize = size;
    lastType = type;
    if (provider == nullptr) return dl::DL_INVALID_VALUE;
    if (createResult != dl::DlResult(dl::DL_OK)) return createResult;
    last = std::make_shared<MemoryDouble>(size);
    last->mapResult = mapResult;
    last->accessResult = accessResult;
    memories.push_back(last);
    owner = last;
    return dl::DL_OK;
  }
  dl::DlResult deleteMemoryAsync(std::shared_ptr<dl::IMemoryOwner>&, const MemoryCallback&) override {
    return dl::DL_UNSUPPORTED;
  }
  // The reset drops only the caller's reference; memories and last keep the double alive. An empty
  // owner is counted and answered with DL_OK as well.
  dl::DlResult deleteMemorySync(std::shared_ptr<dl::IMemoryOwner>& owner) override {
    ++deletes;
    if (owner) owner->destroy();
    owner.reset();
    return dl::DL_OK;
  }
  dl::DlResult openMemory(std::shared_ptr<dl::IMemoryUser>&, const std::string&) override { return dl::DL_UNSUPPORTED; }
  dl::DlResult closeMemory(std::shared_ptr<dl::IMemoryUser>&) override { return dl::DL_UNSUPPORTED; }

  bool makeProvider = true;
  int providersMade = 0;
  dl::DlResult providerStart = dl::DL_OK;
  dl::DlResult providerStop = dl::DL_OK;
  dl::DlResult createResult = dl::DL_OK;
  dl::DlResult mapResult = dl::DL_OK;     // of the memories created from now on
  dl::DlResult accessResult = dl::DL_OK;  // likewise
  // In order of creation; deleting a memory does not remove its entry.
  std::vector<std::shared_ptr<MemoryDouble>> memories;
  std::string providerConnection;
  std::shared_ptr<MemoryDouble> last;
  std::string lastAddress;
  uint64_t lastSize = 0;
  dl::MemoryType lastType = dl::MemoryType::Unknown;
  int creates = 0, deletes = 0;
};

}  // namespace movtest
