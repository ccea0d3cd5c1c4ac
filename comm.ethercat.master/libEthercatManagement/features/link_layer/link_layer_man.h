#pragma once
// Loading of the link-layer libraries, their capable interfaces and the link
// parameter records with which a master is created.

#include <cstdint>
#include <string>
#include <vector>

#include "ecatlink/link_contract.h"
#include "features/feature_base.h"

namespace comm::ethercat::master {

class LinkLayerMan : public FeatureManBase {
 public:
  explicit LinkLayerMan(ManagerData** managerData) : FeatureManBase(managerData) {}
  ~LinkLayerMan() override { m_u32Status = CEM_STATUS_DESTROYED; }

  virtual uint32_t u32Init();
  virtual uint32_t u32DeInit();
  virtual uint32_t u32LoadLinkLayerLibs();
  virtual uint32_t u32UnloadLinkLayerLibs();
  virtual uint32_t u32GetLinkLayerHandle(const char* ident, void** handle);
  virtual uint32_t u32GetFunctionItf(const char* ident, rEMLL_ECM_IP_CORE_FUNCTION_ITF* table);
  virtual uint32_t u32GetCapableEcmIpCoreInterfaces(rCEM_CAPABLE_INTERFACE_INFO* array, uint32_t capacity,
                                                    uint32_t* count);
  virtual uint32_t u32GetCapableSocketApiInterfaces(rCEM_CAPABLE_INTERFACE_INFO* array, uint32_t capacity,
                                                    uint32_t* count);
  virtual uint32_t u32GetCapableLinkDownInterfaces(rCEM_CAPABLE_INTERFACE_INFO* array, uint32_t capacity,
                                                   uint32_t* count);
  virtual uint32_t u32CreateEcmIpCoreParams(const char* interfaceName, void** params, uint32_t* size);
  virtual uint32_t u32CreateSocketApiParams(const char* interfaceName, void** params, uint32_t* size);
  virtual uint32_t u32CreateLinkDownParams(const char* interfaceName, void** params, uint32_t* size);
  virtual uint32_t u32CreateLinkDownParams(void** params, uint32_t* size);
  virtual uint32_t u32DeleteParams(void* params);
  virtual uint32_t u32ScanEcmIpCoreInterfaces();

  // By the bare file name, on the library search path only.
  [[gnu::visibility("hidden")]] static uint32_t u32LoadLib(const char* ident, void** handle);
  [[gnu::visibility("hidden")]] static uint32_t u32GetRegisterFunction(void* handle, const char* ident, void** function);
  [[gnu::visibility("hidden")]] static uint32_t u32UnloadLib(void* handle);

  static constexpr const char* m_apcEcmIpCoreDriverIdents[3] = {"IpCoreUio", "IpCoreXdpVirtual", "IpCoreXdp"};
  static constexpr const char* m_apcStandardDriverIdents[2] = {"LinkDown", "SocketApi"};
  static constexpr const char* m_pcLinkDownPortName = "lnkdwn";

 protected:
  struct IpCoreRecord {
    std::string ident;
    bool hasTable = false;
    rEMLL_ECM_IP_CORE_FUNCTION_ITF table{};
    std::vector<std::vector<uint8_t>> interfaces;  // 528-byte descriptions
  };
  // Shared by the manager and the instances' copies; filled at init.
  [[gnu::visibility("hidden")]] static std::vector<IpCoreRecord>& ipCoreRecords();
};

class LinkLayerInst : public LinkLayerMan {
 public:
  LinkLayerInst(ManagerData** managerData, InstanceData** instanceData)
      : LinkLayerMan(managerData), m_ppoInstanceData(instanceData) {
    if (instanceData != nullptr && *instanceData != nullptr) (*instanceData)->u32GetTraceIndex(&m_u32TraceIndex);
  }
  uint32_t u32Init() override { return CEM_S_OK; }
  virtual uint32_t u32WaitForLinkDeadline(int64_t deadline);
  virtual uint32_t u32WaitForLinkTimeoutSec(uint32_t seconds);
  virtual uint32_t u32ProcessStartupLinkDelay();
  virtual uint32_t u32GetConfigInfo(eCEM_LinkLayerType type, rCEM_LINK_LAYER_CONFIG_INFO* info);
  virtual uint32_t u32GetOnlineInfo(eCEM_LinkLayerType type, rCEM_LINK_LAYER_ONLINE_INFO* info);
  virtual uint32_t u32GetStatisticCounters(eCEM_LinkLayerType type, rCEM_LINK_LAYER_STATISTIC_COUNTERS* counters);
  virtual uint32_t u32ResetStatisticCounters(eCEM_LinkLayerType type);
  virtual uint32_t u32GetForceLinkDownState(eCEM_LinkLayerType type, bool* state);
  virtual uint32_t u32SetForceLinkDownState(eCEM_LinkLayerType type, bool state);
  virtual uint32_t u32Startup();
  virtual uint32_t u32GetThreadedIrqInfosFromLinkLayer(eCEM_LinkLayerType type);

 private:
  InstanceData* id() const { return m_ppoInstanceData != nullptr ? *m_ppoInstanceData : nullptr; }
  // The handle and one entry of the type's function table; 0xF0EC0001 when either is missing.
  [[gnu::visibility("hidden")]] uint32_t u32FunctionTable(eCEM_LinkLayerType type, void** handle, rEMLL_ECM_IP_CORE_FUNCTION_ITF* table) const;
  InstanceData** m_ppoInstanceData;
  uint32_t m_u32TraceIndex = 0;
};

}  // namespace comm::ethercat::master
