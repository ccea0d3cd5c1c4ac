#pragma once
// The real-time data of one EtherCAT master instance (task start and cycle
// time, distributed-clock output shift and send offset, read every cycle
// from the master's input memory), and the real-time memory utilities:
// waiting for a valid memory map and copying bit fields.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "comm/axisprofile/axisprofile_types.h"
#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/memory_itf.h"

namespace comm::datalayer {
struct MemoryMap;
}

namespace comm::axisprofile {

class IAxisProfileInternal;

// One opened real-time memory; the owner of the record closes the memory.
struct RtMemInfoBase {
  std::string address;
  std::shared_ptr<comm::datalayer::IMemoryUser> memory;
  uint32_t revision = 0;
};

enum MasterRtDataID : uint32_t {
  MASTER_RT_START_TIME = 0,
  MASTER_RT_CYCLE_TIME = 1,
  MASTER_RT_OUTPUT_SHIFT_TIME = 2,
  MASTER_RT_SEND_OFFSET = 3,
};
[[gnu::visibility("hidden")]] const char* masterRtDataIdToString(uint32_t id);

struct MasterRtDataMap {
  MasterRtDataID id;
  const char* key;  // the name held by FieldbusMaster::MASTER_RT_DATA
  uint32_t bitOffset = 0;
  uint32_t bitSize = 0;
};

struct MasterRtDataInfo : RtMemInfoBase {
  std::vector<MasterRtDataMap> entries;
};

class DatalayerHelper {
 public:
  using MemoryMapCallback = std::function<AxisProfileResult(RtMemInfoBase*, const comm::datalayer::MemoryMap*)>;

  // Waits (retrying every waitMs) until the memory has published a map,
  // validates it, stores its revision and hands it to the callback. The
  // abort flag is set from another thread and ends the wait.
  static AxisProfileResult getMemoryMap(RtMemInfoBase& record, const MemoryMapCallback& callback,
                                        const std::atomic<bool>& abort, uint32_t waitMs);
  // Copies bitCount bits from src (starting at srcBitOffset) to dst
  // (starting at dstBitOffset); bits are numbered from bit 0 of byte 0. Reads
  // only the source bytes the field lies in.
  static void copyBits(uint8_t* dst, uint32_t dstBitOffset, const uint8_t* src, uint32_t srcBitOffset,
                       uint32_t bitCount);
};

class IFieldbusMaster {
 public:
  virtual ~IFieldbusMaster() = default;
  virtual const char* getMasterName() const = 0;
  virtual const std::set<IAxisProfileInternal*>* getLinkedProfiles() const = 0;
  virtual void addLinkedProfile(IAxisProfileInternal* profile) = 0;
  virtual AxisProfileResult initRtData(const std::atomic<bool>& abort) = 0;
  virtual AxisProfileResult ProcessRtData() = 0;
  virtual double getActDcBaseTime() const = 0;
  virtual double getFieldbusCycleTime() const = 0;
};

class FieldbusMaster : public IFieldbusMaster {
 public:
  static const std::map<MasterRtDataID, std::string> MASTER_RT_DATA;
  static constexpr uint32_t MEMORY_MAP_RETRY_MS = 250;

  FieldbusMaster(const char* name, comm::datalayer::IDataLayerFactory* factory);
  ~FieldbusMaster() override;
  FieldbusMaster(const FieldbusMaster&) = delete;
  FieldbusMaster& operator=(const FieldbusMaster&) = delete;

  const char* getMasterName() const override { return m_name.c_str(); }
  const std::set<IAxisProfileInternal*>* getLinkedProfiles() const override { return &m_linkedProfiles; }
  void addLinkedProfile(IAxisProfileInternal* profile) override { m_linkedProfiles.insert(profile); }
  AxisProfileResult initRtData(const std::atomic<bool>& abort) override;
  AxisProfileResult ProcessRtData() override;
  double getActDcBaseTime() const override { return m_dcBaseTime; }
  double getFieldbusCycleTime() const override { return m_cycleTime; }

  void copyValueFromRtMemroy(const uint8_t* data, const MasterRtDataMap& entry);
  void covertRtDataRawToScaled();

 private:
  friend struct FieldbusMasterTestAccess;
  [[gnu::visibility("hidden")]] AxisProfileResult lookup(RtMemInfoBase* record, const comm::datalayer::MemoryMap* map);

  std::string m_name;
  uint64_t m_rawStartTime = 0;
  uint32_t m_rawCycleTime = 0;
  uint32_t m_rawOutputShiftTime = 0;
  uint32_t m_rawSendOffset = 0;
  double m_startTime = 0.0;        // s
  double m_cycleTime = 0.0;        // s
  double m_outputShiftTime = 0.0;  // s
  double m_sendOffset = 0.0;       // s
  MasterRtDataInfo m_rtData;
  std::set<IAxisProfileInternal*> m_linkedProfiles;
  comm::datalayer::IDataLayerFactory* m_factory;
  bool m_accessErrorReported = false;
  double m_dcBaseTime = 0.0;  // s
  uint32_t m_retryMs = MEMORY_MAP_RETRY_MS;  // the wait between map reads; a test shortens it
};

}  // namespace comm::axisprofile
