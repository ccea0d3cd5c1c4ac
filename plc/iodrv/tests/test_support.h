// A PLC runtime stand-in per test in step mode with libplc_iodrv_nodes
// loaded through the component manager, a data-layer system with a
// provider, and helpers for memories and hand-made I/O configurations.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/memory_itf.h"
#include "plc/cmp/datalayer/plc_iodrv_nodes.h"
#include "iodrv_probe.h"
#include "plc/runtime/plc_iomgr.h"
#include "plcrt/sim.h"

namespace plc::cmp::datalayer::test {

struct MapVariable {
  std::string name;
  uint32_t bitoffset;
  uint32_t bitsize;
  std::string type = "types/datalayer/uint8";
};
comm::datalayer::Variant makeMap(uint32_t revision, const std::vector<MapVariable>& variables);
struct ReadMap {
  uint32_t revision = 0;
  std::vector<MapVariable> variables;  // in stored order
};
bool readMap(const comm::datalayer::Variant& map, ReadMap& out);

// One parameter of a hand-made connector.
struct Param {
  RTS_UI32 id = 0;
  RTS_UI16 type = 2;
  RTS_UI16 bits = 8;
  RTS_UI32 flags = 0;
  std::string text;  // string value when isString
  bool isString = false;
  int64_t value = 0;
  bool nullValue = false;
  static Param str(RTS_UI32 id, const std::string& s, RTS_UI32 flags = 0) {
    Param p;
    p.id = id;
    p.type = 16;
    p.bits = 0;
    p.flags = flags;
    p.text = s;
    p.isString = true;
    return p;
  }
  static Param count(RTS_UI32 id, int16_t n) {
    Param p;
    p.id = id;
    p.type = 7;
    p.bits = 16;
    p.flags = 2;
    p.value = n;
    return p;
  }
  static Param channel(RTS_UI32 id, RTS_UI16 typeClass, RTS_UI16 bits) {
    Param p;
    p.id = id;
    p.type = typeClass;
    p.bits = bits;
    return p;
  }
};
struct Conn {
  RTS_UI16 type;
  int parent;
  std::vector<Param> params;
};
// A connector list with parameters, as the runtime's I/O manager hands it.
class HandConfig {
 public:
  explicit HandConfig(const std::vector<Conn>& connectors);
  IoConfigConnector* list() { return m_connectors.data(); }
  int count() const { return static_cast<int>(m_connectors.size()); }
  IoConfigConnector& at(size_t i) { return m_connectors[i]; }
  IoConfigParameter* param(size_t connector, RTS_UI32 id);

 private:
  std::vector<IoConfigConnector> m_connectors;
  std::vector<std::vector<IoConfigParameter>> m_params;
  std::deque<std::vector<uint8_t>> m_values;
};

// Task maps onto a hand-made configuration: one connector map per node.
class HandMapping {
 public:
  struct Channel {
    size_t connector;
    RTS_UI32 parameter;
    RTS_UI8* iec;
    RTS_UI16 iecBit = 0;
    RTS_UI16 parameterBit = 0;
    RTS_UI16 bits = 8;
  };
  // type 1 inputs, 2 outputs
  void addTask(RTS_UI16 type, HandConfig& config, const std::vector<Channel>& channels);
  IoConfigTaskMap* list() { return m_taskMaps.data(); }
  int count() const { return static_cast<int>(m_taskMaps.size()); }
  IoConfigConnectorMap* connectorMaps(size_t task) { return m_connectorMaps[task].data(); }
  int connectorMapCount(size_t task) const { return static_cast<int>(m_connectorMaps[task].size()); }

 private:
  std::deque<std::vector<IoConfigChannelMap>> m_channelMaps;
  std::deque<std::vector<IoConfigConnectorMap>> m_connectorMaps;
  std::vector<IoConfigTaskMap> m_taskMaps;
};

class IoDrvTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The driver interface, as the runtime's I/O manager calls it.
  PlcIoDrvItf* itf();
  RTS_HANDLE handle();
  IoDrvDataLayerProbe driver() { return IoDrvDataLayerProbe{*IoDrvDataLayer::instance()}; }

  // Log texts of the component since the last clear.
  std::vector<std::string> logTexts() const;
  bool logged(const std::string& part) const;
  size_t loggedCount(const std::string& part) const;
  plcrt::LogRecord logEntry(const std::string& part) const;

  // A memory this test owns, with a map.
  std::shared_ptr<comm::datalayer::IMemoryOwner> ownMemory(const std::string& address, uint64_t size,
                                                           comm::datalayer::MemoryType type,
                                                           const comm::datalayer::Variant& map);
  // Opens a memory and waits until its map can be read.
  std::shared_ptr<comm::datalayer::IMemoryUser> useMemory(const std::string& address, ReadMap* map = nullptr);
  // Runs fn with the memory's data between begin and end of access.
  template <typename M>
  bool access(M& memory, uint32_t revision, const std::function<void(uint8_t*)>& fn) {
    uint8_t* data = nullptr;
    const bool ok = memory.beginAccess(data, revision) == comm::datalayer::DL_OK && data != nullptr;
    if (ok) fn(data);
    memory.endAccess();
    return ok;
  }
  // Polls until pred holds or the timeout passes.
  static bool eventually(const std::function<bool()>& pred,
                         std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

  std::string base;
  std::unique_ptr<comm::datalayer::DatalayerSystem> system;
  comm::datalayer::IProvider* provider = nullptr;
  std::vector<std::shared_ptr<comm::datalayer::IMemoryOwner>> owners;
  std::vector<std::shared_ptr<comm::datalayer::IMemoryUser>> users;
  RTS_HANDLE component = RTS_INVALID_HANDLE;
};

}  // namespace plc::cmp::datalayer::test
