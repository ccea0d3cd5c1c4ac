#pragma once
// Real-time data record of one object: the values it copies into its
// real-time memory each cycle. A client names the values (setRTData); the
// record lays them back to back in one memory with a memory map and the
// real-time side writes them every cycle (copy).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "motion/core/cfg/rt/memory_map_helper.h"
#include "motion/core/cfg/rt/rt_data_container.h"
#include "motion/core/critical_section_helper.h"
#include "motion/core/object_type.h"

namespace comm::datalayer {
class IMemoryOwner;
}

namespace motion::core {
class IObj;
class ISystem;
namespace cfg {
class RTDataMgr;

class IRTData {
 public:
  virtual ~IRTData() = default;
  virtual bool getDirtyFlag() const = 0;
  virtual void clearDirtyFlag() = 0;
  virtual bool init(IObj* object, RTDataMgr* mgr) {
    (void)object;
    (void)mgr;
    return false;
  }
  virtual bool init(ISystem* system, RTDataMgr* mgr) {
    (void)system;
    (void)mgr;
    return false;
  }
  virtual bool setRTData(const std::vector<std::string>& names) = 0;
  virtual bool clearRTData() = 0;
  virtual bool copy() = 0;
  virtual std::vector<std::string> getAllowedRTData() = 0;
  virtual std::vector<std::string> getActiveRTData() = 0;
  virtual bool renameObject(const char* newName) = 0;
};

template <typename Owner>
class RTData : public IRTData {
 public:
  struct ActiveRTDataEntry {
    std::string name;
    IRTDataContainer* container = nullptr;
    std::uint32_t offset = 0;
  };

  RTData() = default;
  RTData(const RTData&) = delete;
  RTData& operator=(const RTData&) = delete;
  ~RTData() override;

  bool getDirtyFlag() const override { return m_dirtyFlag.load(); }
  void clearDirtyFlag() override { m_dirtyFlag.store(false); }
  bool init(Owner* owner, RTDataMgr* mgr) override;
  using IRTData::init;
  bool setRTData(const std::vector<std::string>& names) override;
  bool clearRTData() override;
  bool copy() override;
  std::vector<std::string> getAllowedRTData() override;
  std::vector<std::string> getActiveRTData() override;
  bool renameObject(const char* newName) override;

 private:
  [[gnu::visibility("hidden")]] bool clearLocked();
  static void deleteTempContainer(std::vector<ActiveRTDataEntry>& entries);
  [[gnu::visibility("hidden")]] std::string addressOf(const std::string& name) const;

  // Serialises the non-real-time callers; copy never takes it.
  mutable std::mutex m_nrtMutex;
  RTDataMgr* m_rtDataMgr = nullptr;
  std::vector<ActiveRTDataEntry> m_activeRTData;
  Owner* m_obj = nullptr;
  std::string m_objName;
  ObjectType m_objType = ObjectType::Undefined;
  std::string m_memoryAddress;
  std::shared_ptr<comm::datalayer::IMemoryOwner> m_memoryRT;
  std::uint32_t m_revision = 0;
  std::atomic<bool> m_dirtyFlag{false};
  std::atomic<std::uint32_t> m_accessFailCount{0};
  const std::uint32_t m_accessFailMax = 5;
  CriticalSectionHelper m_criticalSection{0x10, 0x1, 0x10};
  // Number of 1-ms polls a disable request waits for the real-time side.
  std::atomic<std::uint64_t> m_disableTimeout{1000};
};

extern template class RTData<IObj>;
extern template class RTData<ISystem>;

}  // namespace cfg

namespace cfg::rt {
using cfg::IRTData;
using cfg::RTData;
}  // namespace cfg::rt
}  // namespace motion::core
