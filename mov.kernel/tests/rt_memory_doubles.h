/*
 * Backs real-time memories with plain heap bytes so that a test can see what the memory's owner
 * did to them. The synchronous create builds a memory, keeps a shared reference to it and gives
 * the same object to the caller, so buffer, map and access counts stay open to inspection. Flags
 * set before a call choose how it fails, while counters and last-argument fields record what was
 * asked. Providers made here count into the factory's own member, so the factory must outlive
 * them.
 */
#pragma once
// A real-time memory and a data-layer factory that hands it out, for the
// owners of real-time memories.

#include <memory>
#include <string>
#include <vector>

#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/memory_itf.h"
#include "rt_provider_double.h"

namespace rtdouble {
namespace dl = comm::datalayer;

class MemoryDouble : public dl::IMemoryOwner {
 public:
  // The 0xAA fill lets a test tell a byte nobody wrote from one written as zero.
  explicit MemoryDouble(std::uint64_t size) : bytes(size, 0xAA) {}
  // Counts the call and notes the revision before any failure is played, so refused accesses show
  // up too. The revision is not compared with the map, and failBegin wins over nullBuffer.
  dl::DlResult beginAccess(uint8_t*& data, uint32_t revision) override {
    ++begins;
    lastRevision = revision;
    if (failBegin) {
      data = nullptr;
      return DL_RT_NOTOPEN;
    }
    if (nullBuffer) {
      data = nullptr;
      return DL_OK;
    }
    data = bytes.data();
    return DL_OK;
  }
  dl::DlResult endAccess() override {
    ++ends;
    return DL_OK;
  }
  dl::DlResult getSize(uint64_t& size) override {
    size = bytes.size();
    return DL_OK;
  }
  dl::DlResult getType(dl::MemoryType& type) override {
    type = dl::MemoryType::Input;
    return DL_OK;
  }
  dl::DlResult getMemoryMap(dl::Variant& out) override {
    out = map;
    return DL_OK;
  }
  dl::DlResult setMemoryMap(const dl::Variant& in) override {
    map = in;
    return DL_OK;
  }
  void destroy() override {}

  std::vector<uint8_t> bytes;
  dl::Variant map;
  int begins = 0;
  int ends = 0;
  uint32_t lastRevision = 0;
  bool failBegin = false;
  bool nullBuffer = false;  // begin access answers success without a buffer
};

class FactoryDouble : public dl::IDataLayerFactory {
 public:
  dl::IClient* createClient(const std::string&) override { return nullptr; }
  dl::IProvider* createProvider(const std::string& connection) override {
    providerConnection = connection;
    // The caller owns the raw pointer.
    return refuseProvider ? nullptr : new ProviderDouble(providers);
  }
  dl::DlResult createMemoryAsync(const std::string&, dl::IProvider*, uint64_t, dl::MemoryType, dl::Variant&,
                                 const MemoryOwnerCallback&) override {
    return DL_UNSUPPORTED;
  }
  dl::DlResult createMemorySync(std::shared_ptr<dl::IMemoryOwner>& owner, const std::string& address,
                                dl::IProvider* provider, uint64_t size, dl::MemoryType type, dl::Variant&) override {
    // Drops the map argument and forwards, so one create counts once whichever overload is used.
    return createMemorySync(owner, address, provider, size, type);
  }
  dl::DlResult createMemoryAsync(const std::string&, dl::IProvider*, uint64_t, dl::MemoryType,
                                 const MemoryOwnerCallback&) override {
    return DL_UNSUPPORTED;
  }
  dl::DlResult createMemorySync(std::shared_ptr<dl::IMemoryOwner>& owner, const std::string& address,
                                dl::IProvider*, uint64_t size, dl::MemoryType type) override {
    // Counted before the refusal; a refused call leaves lastAddress and lastType as they were.
    ++creates;
    if (refuse) {
      return DL_UNSUPPORTED;
    }
    lastAddress = address;
    lastType = type;
    if (noOwner) {
      return DL_OK;
    }
    memory = std::make_shared<MemoryDouble>(size);
    owner = memory;
    return DL_OK;
  }
  dl::DlResult deleteMemoryAsync(std::shared_ptr<dl::IMemoryOwner>&, const MemoryCallback&) override {
    return DL_UNSUPPORTED;
  }
  dl::DlResult deleteMemorySync(std::shared_ptr<dl::IMemoryOwner>& owner) override {
    ++deletes;
    // Releases only the caller's reference: the memory member still holds the object, so its bytes
    // and counts can be checked after the deletion.
    owner.reset();
    return DL_OK;
  }
  dl::DlResult openMemory(std::shared_ptr<dl::IMemoryUser>&, const std::string&) override { return DL_UNSUPPORTED; }
  dl::DlResult closeMemory(std::shared_ptr<dl::IMemoryUser>&) override { return DL_UNSUPPORTED; }

  std::shared_ptr<MemoryDouble> memory;
  std::string lastAddress;
  dl::MemoryType lastType = dl::MemoryType::Unknown;
  int creates = 0;
  int deletes = 0;
  bool refuse = false;
  bool noOwner = false;  // creation answers success without a memory
  std::string providerConnection;
  bool refuseProvider = false;
  ProviderDouble::Counts providers;
};

}  // namespace rtdouble
