#pragma once

// The data-layer nodes of one real-time memory <name>, served on the
// owner's provider: <name>/info (the Memory table), <name>/map (the
// MemoryMap table), <name>/data (the whole memory as bytes). The variable
// handler keeps the one stored copy of the map.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/memory_itf.h"
#include "comm/datalayer/node_base.h"
#include "comm/datalayer/variant.h"
#include "imemory_nrt.h"
#include "inherit_recursive_mutex.h"
#include "memory_node_access.h"
#include "memory_node_variable.h"

namespace comm::datalayer {

// True when the provider object is one of this library's (marker word
// after its table of virtual operations).
[[gnu::visibility("hidden")]] bool providerHasMarker(const IProvider* provider);

class MemoryNodeInfo : public NodeBase {
 public:
  MemoryNodeInfo(const MemoryT& memory, IMemoryNRT* buffer) : m_memory(memory), m_buffer(buffer) {}
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

 private:
  const MemoryT& m_memory;
  IMemoryNRT* m_buffer;
};

class MemoryNodeMemoryMap : public NodeBase {
 public:
  explicit MemoryNodeMemoryMap(MemoryNodeVariable* variables) : m_variables(variables) {}
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

 private:
  MemoryNodeVariable* m_variables;
};

class MemoryNodeData : public NodeBase {
 public:
  MemoryNodeData(IMemoryNRT* buffer, bool writable) : m_buffer(buffer), m_writable(writable) {}
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  void setMemoryMap(const Variant& map);

 private:
  uint32_t revision() const { return m_revision.load(std::memory_order_acquire); }

  IMemoryNRT* m_buffer;
  std::atomic<uint32_t> m_revision{0};
  bool m_writable;
};

class MemoryNode {
 public:
  MemoryNode(std::string name, IProvider* provider, MemoryT& memory, IMemoryNRT* buffer);
  virtual ~MemoryNode();
  MemoryNode(const MemoryNode&) = delete;
  MemoryNode& operator=(const MemoryNode&) = delete;

  // Normalises the names of a copy of the map (the caller's bytes may be
  // read-only), then hands it to the data and variable handlers.
  DlResult setMemoryMap(const Variant& map);
  DlResult getMemoryMap(Variant& out);
  void update(uint8_t* data, uint32_t revision) { m_variables.update(data, revision); }
  // One leading and one trailing "/" off every variable name, in the
  // value's own bytes; the vector is sorted again when a name changed.
  void fixMemMapVariables(const Variant& map);

 private:
  IProvider* m_provider;
  std::string m_name;
  MemoryNodeInfo m_info;
  MemoryNodeData m_data;
  MemoryNodeVariable m_variables;
  MemoryNodeMemoryMap m_map;
  MemoryNodeAccess m_access;
};

}  // namespace comm::datalayer
