#pragma once
// Cyclic status data of the motion system: a 46-byte status record per
// axis in the real-time memory "motion/realtime/cyclicStatusData". The boot
// registers the axes and creates the memory; each axis that produced its
// record in a cycle is listed, and after all objects ran the cycle copies
// the listed records. Without a memory nothing is written.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "motion/core/cfg/rt/memory_map_helper.h"

namespace comm::datalayer {
class IMemoryOwner;
}

namespace motion::core {
class ISystem;
class IObjAxs;
namespace cfg {
class RTDataMgr;

inline constexpr const char* CYCLIC_STATUS_MEMORY_NAME = "motion/realtime/cyclicStatusData";
inline constexpr std::uint32_t CYCLIC_STATUS_RECORD_SIZE = 46;

class RTCSData {
 public:
  RTCSData() = default;
  virtual ~RTCSData();
  RTCSData(const RTCSData&) = delete;
  RTCSData& operator=(const RTCSData&) = delete;

  virtual bool getDirtyFlag() const { return m_dirtyFlag.load(); }
  virtual void clearDirtyFlag() { m_dirtyFlag.store(false); }
  virtual bool init(ISystem* system, RTDataMgr* mgr);
  virtual bool setRTCyclicStatusDataVariable(const std::string& axisName, IObjAxs* axis);
  virtual bool createMemoryRTForCyclicStatusData();
  virtual bool clearRTCSDData();
  // Real-time, after all objects ran: copies the listed records.
  virtual bool copyRTCSData();
  // An axis produced its record in this cycle.
  static void addAxsObjToRTCSDataCopyVector(IObjAxs* axis);


 private:
  RTDataMgr* m_rtDataMgr = nullptr;
  std::atomic<bool> m_dirtyFlag{false};
  std::uint32_t m_beginAccessErrCnt = 0;
  std::uint32_t m_beginAccessErrMax = 5;
  // Set and released by the boot while the cycle does not run ("Booting").
  std::shared_ptr<comm::datalayer::IMemoryOwner> m_memoryRTCSD;
  std::uint32_t m_revision = 0;
  std::uint32_t m_totalBits = 0;
  MemoryMapHelper m_memMapHelper;

  // The axes whose records are copied in this cycle: filled by the axes in
  // the cycle's thread and emptied by every copy, keeping its capacity.
  static std::vector<IObjAxs*> s_enabledRTCSDataObj;
};

}  // namespace cfg

namespace cfg::rt {
using cfg::CYCLIC_STATUS_MEMORY_NAME;
using cfg::CYCLIC_STATUS_RECORD_SIZE;
using cfg::RTCSData;
}  // namespace cfg::rt
}  // namespace motion::core
