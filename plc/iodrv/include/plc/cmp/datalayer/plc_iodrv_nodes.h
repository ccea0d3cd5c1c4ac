// The I/O driver "plc_iodrv_nodes": maps the I/O configuration of PLC
// applications onto data-layer real-time memories and copies the channels
// between the PLC tasks' images and those memories.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/memory_itf.h"
#include "comm/datalayer/variant.h"
#include "plc/runtime/plc_iomgr.h"
#include "plc/runtime/plc_types.h"

namespace plc::cmp::datalayer {

inline constexpr RTS_UI32 CMPID_PLC_IODRV_NODES = 0x10012009u;

class IoDrvDataLayer {
 public:
  enum IoType : int32_t { IO_INPUT = 0, IO_OUTPUT = 1 };
  enum DlMemRtState : int32_t {
    DLMEM_REGISTERED = 0,
    DLMEM_TO_OPEN = 1,
    DLMEM_OPENED = 3,
    DLMEM_READY = 4,
    DLMEM_FAILED = 5,
  };

  struct DlMemRtDesc;

  struct IoChannel {
    std::string channelName;
    DlMemRtDesc* desc = nullptr;
    IoConfigConnector* connector = nullptr;
    IoConfigParameter* parameter = nullptr;
    uint32_t bitOffset = 0;
    uint32_t bitSize = 0;
    bool matched = false;
  };

  struct DlMemRtDesc {
    std::atomic<int32_t> state{DLMEM_REGISTERED};
    std::string address;
    RTS_I32 isUser = 0;  // 32-bit boolean
    comm::datalayer::MemoryType memoryType = comm::datalayer::MemoryType::Unknown;
    uint32_t index = 0;
    RTS_HANDLE semaphore = RTS_INVALID_HANDLE;
    std::shared_ptr<comm::datalayer::IMemoryUser> memoryUser;
    std::shared_ptr<comm::datalayer::IMemoryOwner> memoryOwner;
    comm::datalayer::Variant memoryMap;
    // The runtime's parameters learn their channel's address only once all
    // channels are registered (updateIoConfig), when none is appended any more.
    std::vector<IoChannel> channels;
    uint32_t mapRevision = 0;
    // Size of the memory in bytes as read with the map; no copy goes
    // beyond it.
    uint64_t memorySize = 0;
    bool accessOpen = false;
  };

  struct DlIoCopyEntry {
    IoConfigChannelMap* channelMap = nullptr;
    uint8_t* iecByte = nullptr;
    uint32_t iecBit = 0;
    uint32_t memBit = 0;
    uint32_t bitSize = 0;
    bool enabled = false;
  };

  struct DlIoCopyListSingleMemUser {
    DlMemRtDesc* desc = nullptr;
    std::vector<DlIoCopyEntry> entries;
  };

  struct DlIoCopyList {
    IoConfigTaskMap* taskMap = nullptr;
    IoType ioType = IO_INPUT;
    std::vector<DlIoCopyListSingleMemUser> singles;
  };

  virtual ~IoDrvDataLayer();

  static IoDrvDataLayer* instance();

  void setDataLayerFactory(comm::datalayer::IDataLayerFactory4* factory);
  RTS_RESULT resetIoConfig();

  // Driver entries.
  [[gnu::visibility("hidden")]] RTS_RESULT updateConfiguration(RTS_HANDLE driverHandle, RTS_HANDLE ownHandle,
                                                               IoConfigConnector* list, int count);
  RTS_RESULT updateMapping(IoConfigTaskMap* taskMaps, int count);
  RTS_RESULT readInputs(IoConfigConnectorMap* maps, int count);
  RTS_RESULT writeOutputs(IoConfigConnectorMap* maps, int count);

 private:
  class IoDrvDataLayerGuard {
   public:
    ~IoDrvDataLayerGuard();
  };
  friend class IoDrvDataLayerGuard;
  // The tests' window on the waits and the descriptors; defined by them
  // alone, so that nothing of it is part of the library.
  friend struct IoDrvDataLayerProbe;

  IoDrvDataLayer() = default;

  // Configuration (runtime thread).
  RTS_RESULT getIoConDlNodeParameter(IoConfigConnector* node);
  RTS_RESULT getIoConDlNodeChannels(IoConfigConnector* node, IoType type);
  RTS_RESULT getIoParChannelNumber(IoConfigConnector* connector, IoType type, uint16_t& count);
  RTS_RESULT getDlInstanceName(IoConfigConnector* instance, std::string& name);
  IoConfigConnector* findConDlInstance(IoConfigConnector* connector);
  IoConfigConnector* findConDlClientOfDlNode(IoConfigConnector* connector);
  RTS_RESULT registerIoConDlClient(IoConfigConnector* connector);
  RTS_RESULT registerIoConChannel(IoConfigConnector* node, IoConfigParameter* parameter, IoType type,
                                  const std::string& memoryName, const std::string& channelName);
  RTS_RESULT updateIoConfig();
  void createDlProvider();
  void deleteDlProvider();
  void closeDlMemRtDesc(DlMemRtDesc& desc);
  [[gnu::visibility("hidden")]] RTS_RESULT resetIoConfigLocked();

  // Scan thread.
  void threadScanDatalayer();
  void handleStateOfDlMemUser(DlMemRtDesc& desc);
  [[gnu::visibility("hidden")]] void readMemoryMap(DlMemRtDesc& desc, comm::datalayer::IDataLayerFactory4* factory);
  comm::datalayer::DlResult createDlMemOwner(DlMemRtDesc& desc);
  // Type class of a channel parameter -> type address in the memory map.
  [[gnu::visibility("hidden")]] static const std::map<uint16_t, std::string> IEC_TYPE_TO_STRING_MAP;
  static void convertIecTypeToString(uint16_t typeClass, std::string& type);
  void mapIoChannels(DlMemRtDesc& desc);
  void updateDiag();

  // Cyclic exchange.
  RTS_RESULT registerChannelMap(DlIoCopyList& list, IoConfigChannelMap* channelMap);
  DlIoCopyList* getIoCopyList(IoConfigConnectorMap* maps, int count);
  RTS_RESULT copyIoList(DlIoCopyList* list);
  RTS_RESULT copyIoListSingleMemUser(DlIoCopyListSingleMemUser& single, IoType type);
  RTS_RESULT beginAccess(DlMemRtDesc& desc, uint8_t*& data);
  RTS_RESULT endAccess(DlMemRtDesc& desc);
  static void copyIoItem(const DlIoCopyEntry& entry, IoType type, uint8_t* data, uint64_t memorySize);
  static void copyIoItemInput(const DlIoCopyEntry& entry, const uint8_t* data, uint64_t memorySize);
  static void copyIoItemOutput(const DlIoCopyEntry& entry, uint8_t* data, uint64_t memorySize);
  RTS_RESULT resetOutputs();
  void updateIoCopyLists(DlMemRtDesc& desc);
  void updateIoCopyListSingle(DlIoCopyListSingleMemUser& single);
  RTS_RESULT setErrorOnIoUpdate(uint32_t index, RTS_RESULT code, const char* message);
  void resetErrorOnIoUpdate(uint32_t index);

  static IoDrvDataLayer* m_instance;

  std::atomic<comm::datalayer::IDataLayerFactory4*> m_factory{nullptr};
  std::unique_ptr<comm::datalayer::IProvider> m_provider;
  std::vector<std::unique_ptr<DlMemRtDesc>> m_dlMemRtDescs;
  std::vector<std::unique_ptr<DlIoCopyList>> m_inputCopyLists;
  std::vector<std::unique_ptr<DlIoCopyList>> m_outputCopyLists;
  std::atomic<uint32_t> m_errorCount{0};
  std::atomic<uint32_t> m_mapRetryCount{0};
  std::unique_ptr<std::thread> m_scanThread;
  std::atomic<bool> m_stopScan{false};
  std::atomic<int64_t> m_waitTimeMs{200};
  std::atomic<int64_t> m_scanPeriodMs{100};
  // Configuration, mapping and reset come from the runtime's and the
  // bundle's threads: one at a time.
  mutable std::recursive_mutex m_configMutex;
  // The copy-list vectors: appended by the mapping, walked by the scan
  // thread's refresh.
  std::mutex m_listsMutex;
};

}  // namespace plc::cmp::datalayer
