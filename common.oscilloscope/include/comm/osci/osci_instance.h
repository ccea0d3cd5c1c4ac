/*
 * Brings together what one oscilloscope needs to run: its configuration, state record, command
 * objects, channel pool and recorded values, plus the export of these values on separate threads.
 * Node threads replace and read the shared parts, while a manager thread drives the recording. The
 * data is therefore split by its guard: one mutex for the shared pointers, an instance lock for
 * the recorded maps, another mutex for the export threads, and atomics for single times, counters
 * and flags. The component is held as a plain pointer and is not owned.
 */
#pragma once
// One oscilloscope instance: configuration, state record, command objects,
// the shared channel pool and the data recorded so far.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "comm/osci/app_mgr.h"
#include "comm/osci/osci_channel_pool.h"
#include "comm/osci/osci_config.h"
#include "comm/osci/osci_recorder.h"
#include "comm/osci/osci_storage.h"

namespace comm::osci {

// Forward declarations are enough, as the commands appear here in shared pointers and the
// component as a plain pointer. Code that calls them needs their full definitions.
class IOsciCmd;
class IOsciDriveCmd;
class IOsciComponent;


using OsciRecChannelMap = std::unordered_map<std::string, OsciRecChannel>;

class IOsciInstance {
 public:
  virtual ~IOsciInstance() = default;
  virtual std::string getInstName() = 0;
  virtual OsciResult getInstCfgIf(std::shared_ptr<IOsciConfig>& out) = 0;
  virtual OsciResult getStateMachineIf(std::shared_ptr<IOsciStateMachine>& out) = 0;
  virtual OsciResult getInstPersistentIf(std::shared_ptr<IOsciPersistentMng>& out) = 0;
  virtual OsciResult getInstCmdIf(std::shared_ptr<IOsciCmd>& out) = 0;
  virtual OsciResult getInstDriveCmdIf(std::shared_ptr<IOsciDriveCmd>& out) = 0;
  virtual OsciResult getInstChanPoolIf(std::shared_ptr<OsciChannelPool>& out) = 0;
  virtual OsciResult getTriggerIf(std::shared_ptr<IOsciTriggerCfg>& out) = 0;
  // A plain pointer without ownership: the caller must not delete it. It is null until
  // setOsciCmpIf has been called, so test it before use.
  virtual IOsciComponent* getOsciCmpIf() const = 0;
  // This setter and the ones below take a non-const reference to a pointer of the interface type.
  // A shared_ptr<OsciConfig> does not bind to it; convert it to a named shared_ptr<IOsciConfig>
  // first.
  virtual void setInstCfgIf(std::shared_ptr<IOsciConfig>& cfg) = 0;
  virtual void setStateMachineIf(std::shared_ptr<IOsciStateMachine>& state) = 0;
  virtual void setInstPersistentIf(std::shared_ptr<IOsciPersistentMng>& persistence) = 0;
  virtual void setInstCmdIf(std::shared_ptr<IOsciCmd>& cmd) = 0;
  virtual void setInstDriveCmdIf(std::shared_ptr<IOsciDriveCmd>& cmd) = 0;
  virtual void setInstChanPoolIf(std::shared_ptr<OsciChannelPool>& pool) = 0;
  virtual void setOsciCmpIf(IOsciComponent* component) = 0;
  virtual OsciResult getInstOpstate(OsciStateEnum& out) = 0;
  virtual OsciResult setInstOpstate(OsciStateEnum state) = 0;
  virtual OsciResult getInstOpBuffLev(float& out) = 0;
  virtual OsciResult setInstOpBuffLev(float level) = 0;
  virtual OsciResult getInstOpDiagnosis(fbtypes::osciDiagnosisFb& out) = 0;
  // The record comes by value, so the caller's own record is not affected by the call.
  virtual OsciResult setInstOpDiagnosis(fbtypes::osciDiagnosisFb record) = 0;
  virtual OsciResult getInstStateProp(fbtypes::osciStateFsmFb& out) = 0;
  virtual OsciResult getInstProps(fbtypes::osciInstanceFb& out) = 0;
  virtual OsciResult setInstCfgProp(fbtypes::osciConfigFb& record) = 0;
  virtual OsciResult getInstCfgProp(fbtypes::osciConfigFb& out) = 0;
  virtual std::vector<std::string> getCmds() = 0;
  virtual OsciResult cmdStart() = 0;
  virtual OsciResult cmdStop() = 0;
  virtual OsciResult cmdTrigger() = 0;
  virtual OsciResult cmdReset() = 0;
  virtual OsciResult cmdDisable() = 0;
  virtual OsciResult cmdRecovery() = 0;
  virtual void setTriggerTime(uint64_t time) = 0;
  virtual uint64_t getTriggerTime() = 0;
  virtual void setTriggerStop(bool stop) = 0;
  virtual bool getTriggerStop() = 0;
  virtual uint64_t getCurTime() = 0;
  virtual void addRecChannel(std::string name) = 0;
  virtual void rmvRecChannel(std::string name) = 0;
  virtual void rmvRecChannelsAll() = 0;
  virtual void rmvRecChannelMap() = 0;
  virtual void rmvRecChannelTwinsMap() = 0;
  virtual void cpRecMap2RecTwinsMap() = 0;
  virtual std::vector<std::string> getRecAllChannels() = 0;
  virtual OsciResult isAutoTriggered() = 0;
  virtual OsciResult isRecordComplete() = 0;
  virtual void recordDataFromChanpool() = 0;
  virtual void startChannelPool() = 0;
  virtual void stopChannelPool() = 0;
  virtual bool isChannelRun(const std::string& source) = 0;
  virtual void saveChanSlice() = 0;
  virtual void saveRingBuff() = 0;
  virtual void continueModeGetRecData(const std::string& source, std::vector<OsciRecValue>& out) = 0;
  // Times are given as text here, and getChanSlicebyTime takes its time as text too, so a caller
  // does not have to convert between number and text to pass one on.
  virtual OsciResult getChanTimesIf(std::string name, std::vector<std::string>& times) = 0;
  virtual OsciResult getOsciRecChannelFb(std::string name, fbtypes::osciRecChannelFb& out) = 0;
  virtual OsciResult getChanSlicebyTime(std::string name, std::string time, fbtypes::osciRecSliceFb& out) = 0;
  virtual void setStartTime(uint64_t time) = 0;
  virtual uint64_t getStartTime() = 0;
  virtual bool updateRecordTime(uint64_t end) = 0;
  virtual uint64_t getRecordTime() = 0;
  virtual void incRecordCounter() = 0;
  virtual uint32_t getRecordCounter() = 0;
  virtual bool isValidNOEventStaMchCheck(const BufferTypeEnum& buffer, const OsciStateEnum& state) = 0;
  virtual OsciResult executeCmdEventStaMch(const OsciCmdTypeEnum& cmd) = 0;
  // Returns the whole map by value, so the caller can go through it without the instance lock, but
  // changes to it do not reach the instance. The cost grows with the amount of recorded data, so
  // avoid calling it for each channel.
  virtual OsciRecChannelMap getRecordChannel() = 0;
  virtual OsciResult sendInfluxDBdata() = 0;
  virtual OsciResult getEntityInfoIf(std::shared_ptr<IOsciEntityInfo>& out) = 0;
  virtual void setEntityInfoIf(std::shared_ptr<IOsciEntityInfo> info) = 0;
  virtual void appendDataToRecChannelMap(const std::string& source, OsciRecChannel& channel) = 0;
  virtual OsciResult getInfluxDBProp(fbtypes::osciInfluxDBFb& out) = 0;
};

// With its mutexes and atomics an instance can be neither copied nor moved, so it keeps one
// address for life, which its export threads can rely on.
class OsciInstance : public IOsciInstance {
 public:
  OsciInstance(const std::string& name, const std::shared_ptr<OsciChannelPool>& pool);
  ~OsciInstance() override;

  std::string getInstName() override { return m_instName; }
  OsciResult getInstCfgIf(std::shared_ptr<IOsciConfig>& out) override;
  OsciResult getStateMachineIf(std::shared_ptr<IOsciStateMachine>& out) override;
  OsciResult getInstPersistentIf(std::shared_ptr<IOsciPersistentMng>& out) override;
  OsciResult getInstCmdIf(std::shared_ptr<IOsciCmd>& out) override;
  OsciResult getInstDriveCmdIf(std::shared_ptr<IOsciDriveCmd>& out) override;
  OsciResult getInstChanPoolIf(std::shared_ptr<OsciChannelPool>& out) override;
  OsciResult getTriggerIf(std::shared_ptr<IOsciTriggerCfg>& out) override;
  // The atomic makes reading the pointer itself safe between threads. It does not keep the
  // component alive; that is up to whoever owns it.
  IOsciComponent* getOsciCmpIf() const override { return m_osciCmpIf.load(); }
  void setInstCfgIf(std::shared_ptr<IOsciConfig>& cfg) override;
  void setStateMachineIf(std::shared_ptr<IOsciStateMachine>& state) override;
  void setInstPersistentIf(std::shared_ptr<IOsciPersistentMng>& persistence) override;
  void setInstCmdIf(std::shared_ptr<IOsciCmd>& cmd) override;
  void setInstDriveCmdIf(std::shared_ptr<IOsciDriveCmd>& cmd) override;
  void setInstChanPoolIf(std::shared_ptr<OsciChannelPool>& pool) override;
  void setOsciCmpIf(IOsciComponent* component) override;
  OsciResult getInstOpstate(OsciStateEnum& out) override;
  OsciResult setInstOpstate(OsciStateEnum state) override;
  OsciResult getInstOpBuffLev(float& out) override;
  OsciResult setInstOpBuffLev(float level) override;
  OsciResult getInstOpDiagnosis(fbtypes::osciDiagnosisFb& out) override;
  OsciResult setInstOpDiagnosis(fbtypes::osciDiagnosisFb record) override;
  OsciResult getInstStateProp(fbtypes::osciStateFsmFb& out) override;
  OsciResult getInstProps(fbtypes::osciInstanceFb& out) override;
  OsciResult setInstCfgProp(fbtypes::osciConfigFb& record) override;
  OsciResult getInstCfgProp(fbtypes::osciConfigFb& out) override;
  std::vector<std::string> getCmds() override;
  OsciResult cmdStart() override;
  OsciResult cmdStop() override;
  OsciResult cmdTrigger() override;
  OsciResult cmdReset() override;
  OsciResult cmdDisable() override;
  OsciResult cmdRecovery() override;
  void setTriggerTime(uint64_t time) override;
  uint64_t getTriggerTime() override;
  // The store and the load in getTriggerStop use the default sequentially consistent order. A
  // thread that sees the flag set therefore also sees what the setting thread wrote before it.
  void setTriggerStop(bool stop) override { m_triggerStop.store(stop); }
  bool getTriggerStop() override { return m_triggerStop.load(); }
  uint64_t getCurTime() override;
  void addRecChannel(std::string name) override;
  void rmvRecChannel(std::string name) override;
  void rmvRecChannelsAll() override;
  void rmvRecChannelMap() override;
  void rmvRecChannelTwinsMap() override;
  void cpRecMap2RecTwinsMap() override;
  std::vector<std::string> getRecAllChannels() override;
  OsciResult isAutoTriggered() override;
  OsciResult isRecordComplete() override;
  void recordDataFromChanpool() override;
  void startChannelPool() override;
  void stopChannelPool() override;
  bool isChannelRun(const std::string& source) override;
  // The interface declares this method and the next as pure virtual, so both need a body for the
  // class to be created. A call has no effect.
  void saveChanSlice() override {}
  void saveRingBuff() override {}
  void continueModeGetRecData(const std::string& source, std::vector<OsciRecValue>& out) override;
  OsciResult getChanTimesIf(std::string name, std::vector<std::string>& times) override;
  OsciResult getOsciRecChannelFb(std::string name, fbtypes::osciRecChannelFb& out) override;
  OsciResult getChanSlicebyTime(std::string name, std::string time, fbtypes::osciRecSliceFb& out) override;
  void setStartTime(uint64_t time) override { m_startTime.store(time); }
  uint64_t getStartTime() override { return m_startTime.load(); }
  // Not part of IOsciInstance; holders of the interface have updateRecordTime, which takes the end
  // time as an argument.
  void setRecordTime();
  bool updateRecordTime(uint64_t end) override;
  uint64_t getRecordTime() override { return m_recordTime.load(); }
  // fetch_add is one indivisible step, so increments from two threads are both counted. The
  // counter has 32 bits and goes from 4294967295 back to 0, so compare values for difference and
  // not for size.
  void incRecordCounter() override { m_recordCounter.fetch_add(1); }
  uint32_t getRecordCounter() override { return m_recordCounter.load(); }
  bool isValidNOEventStaMchCheck(const BufferTypeEnum& buffer, const OsciStateEnum& state) override;
  OsciResult executeCmdEventStaMch(const OsciCmdTypeEnum& cmd) override;
  OsciRecChannelMap getRecordChannel() override;
  OsciResult sendInfluxDBdata() override;
  // Starts the export on a thread of its own, whether or not an earlier
  // one still runs: each carries the slices of its own step.
  [[gnu::visibility("hidden")]] void startExport();
  // Returns once every export started so far has ended; the component's
  // stop and the instance's end wait here, so no export outlives them.
  [[gnu::visibility("hidden")]] void waitExports();
  OsciResult getEntityInfoIf(std::shared_ptr<IOsciEntityInfo>& out) override;
  void setEntityInfoIf(std::shared_ptr<IOsciEntityInfo> info) override;
  void appendDataToRecChannelMap(const std::string& source, OsciRecChannel& channel) override;
  // Export settings come with the storage configuration; without it the
  // export stays off.
  OsciResult getInfluxDBProp(fbtypes::osciInfluxDBFb& out) override;
  OsciResult getCfgAllChansIf(std::vector<std::shared_ptr<IOsciChannelCfg>>& out);
  OsciResult copyOsciRecSliceToOsciRecSliceFb(OsciRecSlice& slice, fbtypes::osciRecSliceFb& record);
  OsciResult copyOsciRecChanneToOsciRecChannelFb(OsciRecChannel& channel, fbtypes::osciRecChannelFb& record);

  // Static, so the verdict rests on the arguments and not on recorded state. With the previous and
  // the current value at hand, a crossing can be told from a value that stays on one side: at
  // level 5, the pair 4 and 6 crosses it, the pair 6 and 7 does not. Values come as double, so
  // 64-bit integers above 2^53 may arrive rounded.
  static bool isTriggeredWithTrigMode(const TriggerTypeEnum& type, const comm::datalayer::VariantType& variantType,
                                      const double& prev, const double& cur, const double& level);

 private:
  // Test programs set the clock and look at the twins map through this.
  friend struct OsciInstanceProbe;
  void init();

  const std::string m_instName;
  // Kept as an atomic apart from the shared members below, so it is read without m_membersMutex.
  std::atomic<IOsciComponent*> m_osciCmpIf{nullptr};
  // The shared members: set by the set...If operations from node threads,
  // copied out by every thread.
  mutable std::mutex m_membersMutex;
  // Copy the pointer out under m_membersMutex and call the copy after unlocking. The copy keeps
  // the object alive if a setter replaces it, and a slow call does not hold up the other threads.
  std::shared_ptr<IOsciStateMachine> m_stateMachineIf;
  std::shared_ptr<IOsciPersistentMng> m_persistentMngIf;
  std::shared_ptr<IOsciConfig> m_instCfgIf;
  std::shared_ptr<IOsciCmd> m_instCmdIf;
  std::shared_ptr<IOsciDriveCmd> m_instDriveCmdIf;
  std::shared_ptr<OsciChannelPool> m_instChanPoolIf;
  std::shared_ptr<IOsciEntityInfo> m_entityInfoIf;
  // Recorded data: changed and read under the instance lock only.
  OsciRecChannelMap m_recChannelMap;
  // A second map of the same type, filled through cpRecMap2RecTwinsMap and with a removal method
  // of its own, so the two maps can be cleared at different moments.
  OsciRecChannelMap m_recChannelTwinsMap;
  // Zero until setStartTime is called. Start and record time are separate atomics, so reading both
  // does not give a pair from one moment.
  std::atomic<uint64_t> m_startTime{0};
  std::atomic<uint64_t> m_recordTime{0};
  std::atomic<uint32_t> m_recordCounter{0};
  std::atomic<bool> m_triggerStop{false};
  OsciRecInfo m_osciRecInfo;
  // The trigger time of m_osciRecInfo as node threads read it while the
  // manager's thread sets it.
  std::atomic<uint64_t> m_triggerTime{0};
  // This is the instance lock that guards the recorded maps. It inherits priority: a low-priority
  // thread that holds it is raised while a more urgent one waits, so recording is not held up by
  // threads of medium priority. It has lock and unlock, so std::lock_guard works with it, and it
  // must not be locked twice by the same thread.
  MutexHelper m_instMutex;
  std::atomic<uint32_t> m_schCycleTime{0};
  std::atomic<uint64_t> m_recInterval{0};
  std::shared_ptr<IOsciInfluxDBcfg> m_influxDBcfgIf;  // under m_membersMutex
  std::unordered_map<std::string, uint64_t> m_exportTimeMap;
  OsciRecChannelMap m_exportChannelMap;
  // The clock of getCurTime; the wall clock unless a test program sets it.
  std::function<uint64_t()> m_clock;
  // A count and not a flag, because exports may overlap: with two running, the end of the first
  // must not look like the end of both.
  std::atomic<uint32_t> m_exportsRunning{0};
  // Pairs a thread with a flag for its end, so a finished thread can be found and joined without
  // waiting for the ones still at work. The flag lives on the heap because an atomic cannot be
  // moved: when the vector grows and moves its tasks, the flag keeps its address and the thread
  // can go on using it.
  struct ExportTask {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  // Separate from the other locks, so keeping track of the exports does not block recording or
  // access to the shared members.
  std::mutex m_exportsMutex;
  // Join each thread before its task is erased or the vector is destroyed: destroying a
  // std::thread that is still joinable ends the whole process through std::terminate. This holds
  // for finished threads too, as they stay joinable until joined.
  std::vector<ExportTask> m_exports;  // under m_exportsMutex
};

}  // namespace comm::osci
