#pragma once

// Owners of real-time memories as the factory hands them out: each holds
// its description, its area's buffer and a MemoryOwner part with the
// memory's node tree and the timing of the owner's accesses.

#include <memory>
#include <string>

#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/memory_itf.h"
#include "comm/datalayer/variant.h"
#include "imemory_nrt.h"
#include "memory_node.h"
#include "memory_shared_buffer.h"
#include "timing_node.h"
#include "triple_buffer.h"

namespace comm::datalayer {

class RTDebug;
class MemoryOwnerInput;
class MemoryOwnerOutput;
class MemoryOwnerInputNTelBuf;
class RetainMemoryEmu;

class MemoryOwner {
 public:
  MemoryOwner(const std::string& address, IProvider* provider, MemoryT& memory, IMemoryNRT* buffer);
  virtual ~MemoryOwner();
  MemoryOwner(const MemoryOwner&) = delete;
  MemoryOwner& operator=(const MemoryOwner&) = delete;

  virtual DlResult getMemoryMap(Variant& map);
  virtual DlResult setMemoryMap(const Variant& map);

  // The write-completion callback: feeds the node tree's subscriptions.
  IMemoryNRT::WriteCallback updateSubscriptions();

 private:
  // The owners whose accesses are timed.
  friend class MemoryOwnerInput;
  friend class MemoryOwnerOutput;
  friend class MemoryOwnerInputNTelBuf;
  void startTiming() { m_timing.start(); }
  void stopTiming() { m_timing.stop(); }

  MemoryNode m_node;
  TimingNode m_timing;
  IMemoryNRT* m_buffer;
};

class MemoryOwnerInput : public IMemoryOwner {
 public:
  // Throws std::runtime_error when the area cannot be created.
  MemoryOwnerInput(const std::string& address, IProvider* provider, const MemoryT& memory, RTDebug* debug);
  ~MemoryOwnerInput() override;

  DlResult beginAccess(uint8_t*& data, uint32_t revision) override;
  DlResult endAccess() override;
  DlResult getSize(uint64_t& size) override;
  DlResult getType(MemoryType& type) override;
  DlResult getMemoryMap(Variant& map) override;
  DlResult setMemoryMap(const Variant& map) override;
  void destroy() override;

 private:
  MemoryT m_memory;
  std::unique_ptr<BufferInputTripple> m_buffer;
  std::unique_ptr<MemoryOwner> m_owner;
};

class MemoryOwnerOutput : public IMemoryOwner {
 public:
  MemoryOwnerOutput(const std::string& address, IProvider* provider, const MemoryT& memory, RTDebug* debug);
  ~MemoryOwnerOutput() override;

  DlResult beginAccess(uint8_t*& data, uint32_t revision) override;
  DlResult endAccess() override;
  DlResult getSize(uint64_t& size) override;
  DlResult getType(MemoryType& type) override;
  DlResult getMemoryMap(Variant& map) override;
  DlResult setMemoryMap(const Variant& map) override;
  void destroy() override;

 private:
  MemoryT m_memory;
  std::unique_ptr<BufferOutputTripple> m_buffer;
  std::unique_ptr<MemoryOwner> m_owner;
};

class MemoryOwnerShared : public IMemoryOwner {
 public:
  MemoryOwnerShared(const std::string& address, IProvider* provider, const MemoryT& memory);
  ~MemoryOwnerShared() override;

  DlResult beginAccess(uint8_t*& data, uint32_t revision) override;
  DlResult endAccess() override;
  DlResult getSize(uint64_t& size) override;
  DlResult getType(MemoryType& type) override;
  DlResult getMemoryMap(Variant& map) override;
  DlResult setMemoryMap(const Variant& map) override;
  void destroy() override;

 private:
  // The emulated retain memory saves the area to its file only while no
  // other process has shrunk it (asks the system for its size; not for the
  // cycle).
  friend class RetainMemoryEmu;
  bool isIntact() const { return m_buffer && m_buffer->checkSize(); }

  MemoryT m_memory;
  std::unique_ptr<MemoryOwnerSharedBuffer> m_buffer;
  // Revision word, status word, then the data.
  uint8_t* m_area = nullptr;
  std::unique_ptr<MemoryOwner> m_owner;
};

}  // namespace comm::datalayer
