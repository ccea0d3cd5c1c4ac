#pragma once
// Cyclic status data of the motion system: a 46-byte status record per
// axis in the real-time memory "motion/realtime/cyclicStatusData". The boot
// registers the axes and creates the memory; each axis that produced its
// record in a cycle is listed, and after all objects ran the cycle copies
// the listed records. Without a memory nothing is written.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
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
}  // namespace cfg
namespace cfg::rt {
using cfg::RTDataMgr;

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

  bool hasMemory() const { return m_hasMemory.load(std::memory_order_acquire); }
  // The boot found the memory could not be set up: copy nothing.
  void setNoMemory();
  std::uint64_t getCopyCount() const { return m_copies.load(std::memory_order_relaxed); }
  std::uint64_t getCallCount() const { return m_calls.load(std::memory_order_relaxed); }
  std::uint32_t getRevision() const { return m_revision; }
  void setBeginAccessErrMax(std::uint32_t max) { m_beginAccessErrMax = max; }
  std::uint32_t getBeginAccessErrCnt() const { return m_beginAccessErrCnt.load(); }

 private:
  RTDataMgr* m_rtDataMgr = nullptr;
  std::atomic<bool> m_dirtyFlag{false};
  std::atomic<std::uint32_t> m_beginAccessErrCnt{0};
  std::uint32_t m_beginAccessErrMax = 5;
  // Set and released by the boot while the cycle does not run ("Booting").
  std::shared_ptr<comm::datalayer::IMemoryOwner> m_memoryRTCSD;
  std::atomic<bool> m_hasMemory{false};
  std::uint32_t m_revision = 0;
  std::uint32_t m_totalBits = 0;
  MemoryMapHelper m_memMapHelper;
  std::atomic<std::uint64_t> m_copies{0};
  std::atomic<std::uint64_t> m_calls{0};
};

}  // namespace cfg::rt
}  // namespace motion::core
