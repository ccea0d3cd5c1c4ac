#pragma once
// The owner of every axis profile: creates, deletes and connects them, binds
// them to their EtherCAT master instance and runs their process data each
// cycle over the master's real-time memories.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "comm/axisprofile/axis_profile.h"
#include "comm/axisprofile/axisprofile_c.h"
#include "comm/axisprofile/axisprofile_types.h"
#include "comm/axisprofile/background_thread.h"
#include "comm/axisprofile/client_internal.h"
#include "comm/axisprofile/fieldbus_master.h"
#include "comm/axisprofile/state_machine.h"

namespace comm::axisprofile {

inline constexpr uint32_t MAX_AXIS_PROFILES = 128;

struct ProfileInfo {
  IAxisProfileInternal* profile = nullptr;
  std::shared_ptr<const IAxisProfileC> cInterface;
  std::string inputBuffer;
  std::string outputBuffer;
};
using ProfileMap = std::map<std::string, ProfileInfo>;

struct DeviceProtocolInfo {
  uint32_t address = 0;
  uint32_t protocols = 0;  // bit 2 CoE, bit 4 SoE
};

// The master instances the profiles are bound to and the devices read from
// them.
class DeviceInfoManager {
 public:
  DeviceInfoManager() = default;
  virtual ~DeviceInfoManager();
  DeviceInfoManager(const DeviceInfoManager&) = delete;
  DeviceInfoManager& operator=(const DeviceInfoManager&) = delete;

  void setDataLayer(comm::datalayer::IClient* client) { m_client = client; }
  void setDataLayerFactory(comm::datalayer::IDataLayerFactory* factory) { m_factory = factory; }
  void setProfiles(ProfileMap* profiles) { m_profiles = profiles; }
  IFieldbusMaster* findAndCreateFieldbusMaster(const std::string& instance);
  bool addFieldbusInstance(const std::string& instance, IAxisProfileInternal* profile);
  // Reads the devices of every linked master instance into the available devices.
  AxisProfileResult initAvailableDeviceInfo();
  // The devices of one instance: the count answer lands in count.
  AxisProfileResult fillDeviceInfo(const std::string& instance, comm::datalayer::Variant& count);
  // One device: value carries the request and receives the answer.
  AxisProfileResult fillSingleDeviceInfo(const std::string& node, comm::datalayer::Variant& value, uint32_t address);
  AxisProfileResult updateProfileAddress();
  AxisProfileResult checkForDeviceAddressAndName(const std::vector<std::pair<std::string, uint32_t>>& list);
  AxisProfileResult validateProtocolInfo();

 private:
  // The manager empties and reads both maps itself.
  friend class AxisProfileManager;
  // Deletes every master object (each closes its memory) and forgets the devices.
  [[gnu::visibility("hidden")]] void clear();
  const std::map<std::string, IFieldbusMaster*>& masters() const { return m_masters; }
  const std::map<std::string, DeviceProtocolInfo>& devices() const { return m_devices; }

  std::map<std::string, IFieldbusMaster*> m_masters;
  std::map<std::string, DeviceProtocolInfo> m_devices;
  ProfileMap* m_profiles = nullptr;
  comm::datalayer::IClient* m_client = nullptr;
  comm::datalayer::IDataLayerFactory* m_factory = nullptr;
};

class IAxisProfileManagerInternal {
 public:
  virtual ~IAxisProfileManagerInternal() = default;
  virtual AxisProfileResult createAxisProfile(AxisProfileType type, const std::string& name) = 0;
  virtual AxisProfileResult deleteAxisProfile(const std::string& name) = 0;
  virtual AxisProfileResult connectAxisProfile(const std::string& name,
                                               std::shared_ptr<const IAxisProfileC>& out) = 0;
  virtual bool profileExists(const std::string& name) = 0;
  virtual uint32_t getConfiguredProfileNumber() = 0;
  virtual AxisProfileResult processDataAt() = 0;
  virtual AxisProfileResult processDataMdt() = 0;
  virtual void setDataLayer(comm::datalayer::IDataLayerFactory* factory, IBackgroundThread* thread) = 0;
  virtual AxisProfileResult initManager(const std::atomic<bool>& abort, double cycleTime) = 0;
  virtual AxisProfileResult browseFieldbusMasterInstance(const std::atomic<bool>& abort) = 0;
  virtual IAxisProfileInternal* getProfileByName(const char* name) = 0;
  virtual void getProfileNames(std::vector<std::string>& names) = 0;
  virtual AxisProfileResult setProfileInputBuffer(const char* name, const char* address) = 0;
  virtual const char* getProfileInputBuffer(const char* name) = 0;
  virtual AxisProfileResult setProfileOutputBuffer(const char* name, const char* address) = 0;
  virtual const char* getProfileOutputBuffer(const char* name) = 0;
  virtual const StateMachineState** getStateMachineStatusIF() = 0;
  virtual AxisProfileResult processAuxJobs() = 0;
  virtual AxisProfileResult initDeviceInfoMgr() = 0;
  virtual void getDeviceTopoInfo(std::map<std::string, DeviceProtocolInfo>& out) = 0;
  virtual void getFieldbusInstances(std::map<std::string, IFieldbusMaster*>& out) = 0;
  virtual AxisProfileResult updateProfileAddress() = 0;
  virtual AxisProfileResult validateMappingCfg() = 0;
  virtual AxisProfileResult resetAllFPUFlag() = 0;
  virtual AxisProfileResult validateProtocolInfo() = 0;
};

class AxisProfileManager : public IAxisProfileManagerInternal {
 public:
  struct MemoryInfo : RtMemInfoBase {
    std::vector<IAxisProfileInternal*> profiles;
  };

  AxisProfileManager() = default;
  ~AxisProfileManager() override;
  AxisProfileManager(const AxisProfileManager&) = delete;
  AxisProfileManager& operator=(const AxisProfileManager&) = delete;

  AxisProfileResult createAxisProfile(AxisProfileType type, const std::string& name) override;
  AxisProfileResult deleteAxisProfile(const std::string& name) override;
  AxisProfileResult connectAxisProfile(const std::string& name, std::shared_ptr<const IAxisProfileC>& out) override;
  bool profileExists(const std::string& name) override { return m_profiles.count(name) != 0; }
  // Asked by the boot time-out's node while the component makes and removes profiles.
  uint32_t getConfiguredProfileNumber() override { return m_profileCount.load(); }
  AxisProfileResult processDataAt() override;
  AxisProfileResult processDataMdt() override;
  void setDataLayer(comm::datalayer::IDataLayerFactory* factory, IBackgroundThread* thread) override;
  AxisProfileResult initManager(const std::atomic<bool>& abort, double cycleTime) override;
  AxisProfileResult browseFieldbusMasterInstance(const std::atomic<bool>& abort) override;
  IAxisProfileInternal* getProfileByName(const char* name) override;
  void getProfileNames(std::vector<std::string>& names) override;
  AxisProfileResult setProfileInputBuffer(const char* name, const char* address) override;
  const char* getProfileInputBuffer(const char* name) override;
  AxisProfileResult setProfileOutputBuffer(const char* name, const char* address) override;
  const char* getProfileOutputBuffer(const char* name) override;
  const StateMachineState** getStateMachineStatusIF() override { return &m_stateMachineStatus; }
  AxisProfileResult processAuxJobs() override;
  AxisProfileResult initDeviceInfoMgr() override;
  void getDeviceTopoInfo(std::map<std::string, DeviceProtocolInfo>& out) override { out = m_deviceInfo.devices(); }
  void getFieldbusInstances(std::map<std::string, IFieldbusMaster*>& out) override { out = m_deviceInfo.masters(); }
  AxisProfileResult updateProfileAddress() override { return m_deviceInfo.updateProfileAddress(); }
  AxisProfileResult validateMappingCfg() override;
  AxisProfileResult resetAllFPUFlag() override;
  AxisProfileResult validateProtocolInfo() override { return m_deviceInfo.validateProtocolInfo(); }

  ProfileInfo* getProfileInfoByName(const char* name);
  AxisProfileResult initMemory();
  AxisProfileResult initMapping(const std::atomic<bool>& abort);
  AxisProfileResult closeAllMemories();
  void resetRtInputData();

 private:
  // The tests shorten the retry waits below.
  friend struct AxisProfileManagerTestAccess;
  [[gnu::visibility("hidden")]] void destroyEntry(ProfileMap::iterator it);
  // The cycle uses the memories and the fieldbus masters only while they are
  // set up; before they are closed or rebuilt, the cycle is shut out and the
  // caller waits until a running cycle has left (the cycle never waits).
  [[gnu::visibility("hidden")]] void shutOutCycle();
  [[gnu::visibility("hidden")]] bool enterCycle();
  [[gnu::visibility("hidden")]] AxisProfileResult processInputsAndMasters();
  [[gnu::visibility("hidden")]] AxisProfileResult processOutputs();
  void leaveCycle() { m_cycleUsers.fetch_sub(1, std::memory_order_seq_cst); }

  ProfileMap m_profiles;
  std::atomic<uint32_t> m_profileCount{0};  // m_profiles.size(), for other threads
  DeviceInfoManager m_deviceInfo;
  const StateMachineState* m_stateMachineStatus = nullptr;
  std::vector<MemoryInfo> m_inputMemories;
  std::vector<MemoryInfo> m_outputMemories;
  comm::datalayer::IDataLayerFactory* m_factory = nullptr;
  std::unique_ptr<comm::datalayer::ClientInternal> m_client;
  std::atomic<bool> m_cycleAllowed{false};
  std::atomic<int> m_cycleUsers{0};
  bool m_inputAccessErrorReported = false;
  bool m_outputAccessErrorReported = false;
  // The wait between browse attempts and between memory map reads.
  uint32_t m_browseRetryMs = 100;
  uint32_t m_memoryMapRetryMs = 250;
};

}  // namespace comm::axisprofile
