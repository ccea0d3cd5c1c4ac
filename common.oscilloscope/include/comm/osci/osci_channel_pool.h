#pragma once
// The channel pool: every sampled signal of the oscilloscope once, keyed by
// its source address, with its ring buffer; the real-time device manager
// that opens the memories real-time channels read; and the sampling tick.
//
// Command threads add and remove channels under the pool's guard. The tick
// never takes that guard: it walks an entry list that the command threads
// publish and retire only after the tick has left it. What the tick asks a
// channel for (configuration, ring buffer) is read without a lock.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "comm/datalayer/iclient.h"
#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/memory_itf.h"
#include "comm/osci/circular_buffer.h"
#include "comm/osci/osci_elements.h"

namespace comm::datalayer {
struct MemoryMap;
}

namespace comm::osci {

class IOsciComponent;

// A shared pointer that readers copy without a lock or an allocation (the
// sampling tick is one of them). Writers are rare, serialised by their
// caller, and free the old pointer only after every reader that may have
// loaded it has left.
template <typename T>
class ReaderShare {
 public:
  ReaderShare() = default;
  explicit ReaderShare(std::shared_ptr<T> value) : m_ref(value ? new std::shared_ptr<T>(std::move(value)) : nullptr) {}
  ReaderShare(const ReaderShare&) = delete;
  ReaderShare& operator=(const ReaderShare&) = delete;
  ~ReaderShare() { delete m_ref.load(); }

  std::shared_ptr<T> load() const noexcept {
    m_readers.fetch_add(1);
    const std::shared_ptr<T>* ref = m_ref.load();
    std::shared_ptr<T> copy = ref != nullptr ? *ref : std::shared_ptr<T>();
    m_readers.fetch_sub(1, std::memory_order_release);
    return copy;
  }

  void store(std::shared_ptr<T> value) {
    const std::shared_ptr<T>* fresh = value ? new std::shared_ptr<T>(std::move(value)) : nullptr;
    const std::shared_ptr<T>* old = m_ref.exchange(fresh);
    if (old == nullptr) return;
    while (m_readers.load(std::memory_order_acquire) != 0) std::this_thread::yield();
    delete old;
  }

 private:
  mutable std::atomic<uint32_t> m_readers{0};
  std::atomic<const std::shared_ptr<T>*> m_ref{nullptr};
};

inline constexpr uint32_t OSCI_MAX_INST_CNT = 256;
inline constexpr size_t OSCI_TYPE_FIELD_SIZE = 128;

class IOsciChannel {
 public:
  virtual ~IOsciChannel() = default;
  virtual std::string getChanName() = 0;
  virtual void setChanCfg(std::shared_ptr<IOsciChannelCfg> cfg) = 0;
  virtual std::shared_ptr<IOsciChannelCfg> getChanCfg() = 0;
  virtual uint32_t incInstCnt() = 0;
  virtual uint32_t decInstCnt() = 0;
  virtual uint32_t getInstCnt() = 0;
  virtual void startRun() = 0;
  virtual void stopRun() = 0;
  virtual bool getRunState() = 0;
  virtual void createRingBuffer() = 0;
  virtual void deleteRingBuffer() = 0;
  // A share of the ring buffer; empty when there is none.
  virtual std::shared_ptr<OsciRingBuffer> getRingBuffer() = 0;
  virtual void setRTchanInfo(uint32_t bitSize, uint32_t bitOffset, const std::string& type) = 0;
  virtual void setNRTchanInfo(comm::datalayer::IClient* client, uint64_t size, comm::datalayer::VariantType type) = 0;
  virtual OsciResult subNRTsignalData() = 0;
  virtual OsciResult unSubNRTsignalData() = 0;
  virtual uint32_t getRTbitsize() = 0;
  virtual uint32_t getRTbitoffset() = 0;
  virtual std::string getRTsignaltype() = 0;
  virtual void delNRTchanInfo() = 0;
};

class OsciChannel : public IOsciChannel {
 public:
  explicit OsciChannel(std::shared_ptr<IOsciChannelCfg> cfg);
  // Deletes a client still set first, so no notification reaches a channel
  // that is gone.
  ~OsciChannel() override;
  std::string getChanName() override { return m_chanName; }
  void setChanCfg(std::shared_ptr<IOsciChannelCfg> cfg) override;
  std::shared_ptr<IOsciChannelCfg> getChanCfg() override;
  uint32_t incInstCnt() override;
  uint32_t decInstCnt() override;
  uint32_t getInstCnt() override { return m_instCnt.load(); }
  void startRun() override;
  void stopRun() override;
  bool getRunState() override { return m_runCnt.load() != 0; }
  void createRingBuffer() override;
  void deleteRingBuffer() override;
  std::shared_ptr<OsciRingBuffer> getRingBuffer() override;
  void setRTchanInfo(uint32_t bitSize, uint32_t bitOffset, const std::string& type) override;
  void setNRTchanInfo(comm::datalayer::IClient* client, uint64_t size, comm::datalayer::VariantType type) override;
  OsciResult subNRTsignalData() override;
  OsciResult unSubNRTsignalData() override;
  uint32_t getRTbitsize() override { return m_rtBitSize; }
  uint32_t getRTbitoffset() override { return m_rtBitOffset; }
  std::string getRTsignaltype() override { return std::string(m_rtType); }
  void delNRTchanInfo() override;
  // The subscription's notification callback.
  comm::datalayer::IClient::NotifyCallback NRTSubCallback();

 private:
  ChannelTypeEnum channelType();

  // Real-time description, set once before the channel enters the pool.
  uint32_t m_rtBitSize = 0;
  uint32_t m_rtBitOffset = 0;
  char m_rtType[OSCI_TYPE_FIELD_SIZE] = {};
  // Non-real-time description.
  uint64_t m_nrtSize = 0;
  comm::datalayer::VariantType m_nrtType = comm::datalayer::VariantType::UNKNOWN;
  comm::datalayer::IClient* m_client = nullptr;

  std::mutex m_mutex;      // client; orders the writers of configuration and ring share
  std::mutex m_runMutex;   // orders subscribe and unsubscribe
  ReaderShare<IOsciChannelCfg> m_chanCfg;
  const std::string m_chanName;
  std::atomic<uint32_t> m_instCnt{0};
  std::atomic<uint32_t> m_runCnt{0};
  ReaderShare<OsciRingBuffer> m_ringBuffer;
};

// Plain copy of one opened memory's record.
struct OsciRTDevice {
  std::shared_ptr<comm::datalayer::Variant> memMapData;
  const comm::datalayer::MemoryMap* memMap = nullptr;
  uint32_t mapVer = 0;
  uint32_t consCnt = 0;
  bool openState = false;
  std::shared_ptr<comm::datalayer::IMemoryUser> memInput;
  uint8_t* dataPtr = nullptr;
};

// What the manager and the tick share of one opened memory. Made once per
// address and kept until the manager goes.
struct OsciRTDeviceEntry {
  std::string address;
  std::shared_ptr<comm::datalayer::Variant> memMapData;
  const comm::datalayer::MemoryMap* memMap = nullptr;
  uint32_t mapVer = 0;
  std::shared_ptr<comm::datalayer::IMemoryUser> memInput;
  std::atomic<uint32_t> consCnt{0};
  std::atomic<bool> openState{false};
  // Written by the tick only: the buffer of the last begin of access, or
  // null when that begin failed.
  std::atomic<uint8_t*> dataPtr{nullptr};
};

class OsciRTDeviceMng {
 public:
  explicit OsciRTDeviceMng(IOsciComponent* component);
  virtual ~OsciRTDeviceMng();
  virtual bool isExistedDev(const std::string& address);
  virtual OsciResult addDev(const std::string& address);
  virtual OsciResult delDev(const std::string& address);
  virtual OsciResult getRTDev(const std::string& address, OsciRTDevice& out);
  virtual bool getDevOpenState(const std::string& address);
  virtual uint32_t incDevConsCnt(const std::string& address);
  virtual uint32_t decDevConsCnt(const std::string& address);
  virtual OsciResult getRTDevMemMap(const std::string& address, const comm::datalayer::MemoryMap*& out);
  // In the tick (between begin and end, on the tick's thread) it looks the
  // address up in the published list, without a lock.
  virtual OsciResult getRTDevDataPtr(const std::string& address, uint8_t*& out);
  virtual OsciResult getRTDevMapVer(const std::string& address, uint32_t& out);
  virtual OsciResult getRTDevMemInput(const std::string& address, std::shared_ptr<comm::datalayer::IMemoryUser>& out);
  virtual void setDataLayer(comm::datalayer::IDataLayerFactory2* factory);
  // Tick only: begins the access to every open memory; a memory whose
  // begin fails keeps an empty data pointer for this tick.
  virtual OsciResult beginRTDevAccess();
  virtual OsciResult endRTDevAccess();
  virtual OsciResult getRTDevMemInput(const std::string& address, uint32_t& mapVer,
                                      std::shared_ptr<comm::datalayer::IMemoryUser>& out);

  // The waits of addDev: 300 ms before the first map read and 100 ms
  // between the four reads; tests shorten them through a probe.
  friend struct RTDeviceMngProbe;

 private:
  [[gnu::visibility("hidden")]] std::shared_ptr<OsciRTDeviceEntry> getRTDevEntry(const std::string& address);
  struct DeviceList {
    std::vector<std::shared_ptr<OsciRTDeviceEntry>> devices;
    std::unordered_map<std::string, OsciRTDeviceEntry*> byAddress;
  };
  [[gnu::visibility("hidden")]] void publish();

  std::mutex m_mutex;
  comm::datalayer::IDataLayerFactory2* m_dataLayer = nullptr;
  std::unordered_map<std::string, std::shared_ptr<OsciRTDeviceEntry>> m_rtDevices;
  std::vector<std::string> m_order;
  std::chrono::milliseconds m_afterOpen{300};
  std::chrono::milliseconds m_betweenReads{100};

  std::atomic<const DeviceList*> m_tickList{nullptr};
  std::atomic<uint64_t> m_tickEpoch{0};
  const DeviceList* m_inTick = nullptr;  // tick thread only
  std::atomic<std::thread::id> m_tickThread{};
};

class OsciChannelPool {
  friend struct ChanPoolProbe;

 public:
  explicit OsciChannelPool(IOsciComponent* component);
  virtual ~OsciChannelPool();

  void setDataLayer(comm::datalayer::IDataLayerFactory2* factory);
  void setCmpIf(IOsciComponent* component);
  IOsciComponent* getOsciCmpIf();
  void setEntityInfoIf(std::shared_ptr<IOsciEntityInfo> info);
  OsciResult addChan(const std::string& source, std::shared_ptr<IOsciChannelCfg> cfg);
  OsciResult delChan(const std::string& source);
  OsciResult getChannel(const std::string& source, std::shared_ptr<IOsciChannel>& out);
  bool isExistedChan(const std::string& source);
  void clearChanPool();
  OsciResult readDataFromchanRingbuffer(const std::string& source, std::vector<OsciRecValue>& out, uint64_t lastTime,
                                        bool fallback);
  // One sampling tick; no lock, no allocation.
  OsciResult writeRTdataTochanRingbuffer();
  void setRTdiagnosis(uint32_t mainCode, uint32_t detailCode, const std::string& text);
  void sendRTdiagnosis();
  void clearRTdiagnosis();

  // One copy rule per value type: T's bits from the memory, bit for bit.
  template <typename T>
  void copyRTdata2RingBuffer(uint8_t* data, std::shared_ptr<IOsciChannel> channel);
  using CopyRule = void (OsciChannelPool::*)(uint8_t* data, std::shared_ptr<IOsciChannel> channel);
  static const std::unordered_map<std::string, CopyRule> copyRTdataMap;
  void copyBits(uint8_t* dst, const uint32_t& dstBit, const uint8_t* src, const uint32_t& srcBit,
                const uint32_t& count) const;

 private:
  // One pool entry as the tick walks it. The memory address, the type
  // address and the channel type are taken when the entry is published:
  // their getters hand out text of their own (an allocation) under the
  // configuration's guard, neither of which the tick may wait for.
  struct TickEntry {
    std::shared_ptr<IOsciChannel> channel;
    std::string address;
    std::string type;
    bool realTime = false;
  };
  using TickList = std::vector<TickEntry>;
  OsciResult addNRTChan(const std::string& source, std::shared_ptr<OsciChannel> channel);
  OsciResult addRTChan(const std::string& source, std::shared_ptr<OsciChannel> channel);
  // Files the channel, or counts one more user of a channel filed
  // meanwhile; then republishes the tick's list.
  [[gnu::visibility("hidden")]] OsciResult insert(const std::string& source,
                                                  const std::shared_ptr<OsciChannel>& channel, bool realTime);
  [[gnu::visibility("hidden")]] void publishTickList();
  [[gnu::visibility("hidden")]] std::shared_ptr<IOsciEntityInfo> entity();
  // Tick only: keeps the memory address of a running channel whose memory
  // gave no buffer, unless one is kept already.
  [[gnu::visibility("hidden")]] void noteFailedAccess(const std::string& address);

  std::mutex m_mutex;
  std::unordered_map<std::string, std::shared_ptr<IOsciChannel>> m_chanPool;
  std::shared_ptr<OsciRTDeviceMng> m_rtDeviceMng;
  comm::datalayer::IDataLayerFactory2* m_dataLayer = nullptr;
  IOsciComponent* m_osciCmpIf = nullptr;

  std::mutex m_diagMutex;
  OsciDiagnosis m_rtDiagnosis;
  bool m_rtDiagPending = false;
  // Handed from the tick to the manager thread without a lock: the tick
  // writes the address only while the state is free, the sender reads it
  // only after it has claimed it.
  enum : uint8_t { ACCESS_FAILED_FREE, ACCESS_FAILED_KEPT, ACCESS_FAILED_READING };
  static constexpr size_t FAILED_ADDRESS_SIZE = 1024;
  std::atomic<uint8_t> m_rtAccessFailed{ACCESS_FAILED_FREE};
  char m_rtAccessFailedAddress[FAILED_ADDRESS_SIZE] = {};

  OsciTimeCfg m_tickTime;
  std::shared_ptr<IOsciEntityInfo> m_entityInfoIf;
  // Tests set the tick's clock; without one it is the wall clock.
  std::function<uint64_t()> m_tickClock;
  std::atomic<const TickList*> m_tickList{nullptr};
  std::atomic<uint64_t> m_tickEpoch{0};
};

}  // namespace comm::osci
