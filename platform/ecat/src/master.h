#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "ecat_frame.h"
#include "eni.h"
#include "masterstack/ecm_api.h"
#include "transport.h"

namespace ecm {

using Clock = std::chrono::steady_clock;

void trace(eECM_TraceType type, const char* format, ...) __attribute__((format(printf, 2, 3)));

struct Event {
  eECM_MasterEventType type;
  std::vector<uint8_t> data;
};

// One acyclic datagram and what to do with its answer (null answer: lost).
struct AcyclicRequest {
  uint8_t cmd = 0;
  uint32_t address = 0;
  std::vector<uint8_t> data;
  std::function<void(const ecat::DatagramView*)> done;
};

enum class MbxKind { CoeUpload, CoeDownload, SoeRead, SoeWrite, VoeWrite, FoeWrite, FoeRead, CoeInfo, Aoe };

struct MbxTransfer {
  MbxKind kind = MbxKind::CoeUpload;
  size_t slave = 0;
  uint16_t index = 0;
  uint8_t subIndex = 0;
  bool completeAccess = false;
  uint8_t driveNo = 0;
  uint8_t elements = 0;  // SoE element flags, rewritten by the answer
  uint16_t idn = 0;
  std::vector<uint8_t> infoRequest;  // SDO information: opcode and data
  std::string fileName;  // FoE
  // AoE: the ADS command with its body in data; the answer's AMS error (in
  // abortCode), ADS result and data.
  uint16_t aoeCommand = 0;
  uint8_t aoeNetId[6] = {};
  uint16_t aoePort = 0;
  uint32_t aoeResult = 0;
  uint32_t aoeLength = 0;  // the length the answer gave for its data
  uint32_t password = 0;
  uint32_t packet = 0;
  bool finishOnWrite = false;  // the last request needs no answer
  std::vector<uint8_t> data;  // download: what to send; upload: what arrived
  uint32_t bufferSize = 0;     // upload: the caller's buffer bound
  Clock::time_point deadline;
  bool started = false;
  bool done = false;
  bool cancelled = false;
  uint32_t result = ECM_E_PENDING;
  uint32_t abortCode = 0;
  eECM_MasterEventType event{};
  bool raiseEvent = false;
  // progress
  enum class Step { SendRequest, WaitResponse } step = Step::SendRequest;
  bool inFlight = false;
  std::vector<uint8_t> request;  // the mailbox message being sent
  uint8_t counter = 0;
  bool toggle = false;
  bool segmented = false;
  size_t offset = 0;
  uint32_t total = 0;
};

struct SlaveRt {
  uint16_t alStatus = 0;
  uint16_t alStatusCode = 0;
  bool present = false;
  uint8_t requested = 1;
  uint8_t target = 0;               // a state asked of this slave alone; 0: none
  uint32_t stateResult = 0x00EC0000u;  // how the last such request ended
  uint8_t errorRegisters[20] = {};  // 0x0300..0x0313 as last collected
  uint16_t collections = 0;         // since the last reset, stops at 0xFFFF
  // DC registers as last read: system time 0x0910, offset 0x0920, delay
  // 0x0928, activation 0x0981; dcSeen once the slave answered them.
  bool dcSeen = false;
  uint32_t dcSystemTime = 0, dcOffset = 0, dcDelay = 0;
  uint8_t dcActivation = 0;
  uint8_t mbxCounter = 0;
  std::deque<std::shared_ptr<MbxTransfer>> mailbox;
  bool voePollInFlight = false;
};

struct VoeMessage {
  uint16_t station;
  std::vector<uint8_t> data;
};

class Master {
 public:
  Master(uint32_t number, std::unique_ptr<Transport> transport);
  ~Master();

  uint32_t number() const { return number_; }
  std::mutex mu;
  std::condition_variable cv;

  // all below: caller holds mu
  uint32_t configure(const uECM_MASTER_CONFIG_PARAMS* params, const char* path, uint32_t length);
  uint32_t setState(eECM_State state);
  eECM_State current() const { return current_; }
  eECM_State requested() const { return requested_; }
  bool transitionFailed() const { return failed_; }
  uint32_t status();
  bool configured() const { return configured_; }
  const EniConfig& config() const { return cfg_; }
  const std::vector<SlaveRt>& slaves() const { return rt_; }
  int findSlave(eECM_AddressType type, uint16_t address) const;  // -1 unknown
  uint32_t connectedSlaves() const { return connected_; }

  // cyclic calls; they take mu themselves for short sections only
  uint32_t processAllRxFrames(ECM_BOOL* allReceived);
  uint32_t sendAllCyclicFrames(uint32_t* frames);
  uint32_t sendAllAcyclicFrames(uint32_t* frames);
  uint32_t processAdministration();

  // One slave to `state` over the next cycles, one transition at a time
  // with that slave's init commands; the master's own steps come first.
  uint32_t requestSlaveState(size_t slave, uint8_t state);

  // process data
  // Both return only once no call of the old callbacks is under way (unless
  // called from inside one), so the caller may free their context then.
  uint32_t registerProvider(std::unique_lock<std::mutex>& lock, void* context,
                            const rECM_PROCESS_DATA_MEMORY_PROVIDER_EX1* rec);
  std::vector<uint8_t> diagnosis;

  // hooks
  uint32_t addEventHook(pfECM_MasterEventHook hook, void* context, ECM_HANDLE* handle);
  uint32_t removeEventHook(std::unique_lock<std::mutex>& lock, ECM_HANDLE handle);
  void queueEvent(eECM_MasterEventType type, const void* data, size_t size);
  void fireEvents(std::unique_lock<std::mutex>& lock);

  // mailbox (caller holds mu)
  uint32_t startTransfer(const std::shared_ptr<MbxTransfer>& t);
  uint32_t queueAcyclic(AcyclicRequest r) {
    if (acyclic_.size() >= 1024) return ECM_E_QUEUE_FULL;
    acyclic_.push_back(std::move(r));
    return ECM_S_OK;
  }
  std::map<ECM_HANDLE, std::shared_ptr<MbxTransfer>> handles;
  ECM_HANDLE nextHandle = 1;
  std::map<uint32_t, std::vector<uint8_t>> masterOd;  // index << 8 | subindex
  uint32_t mbxTimeoutMs = 5000;
  // What a datagram with a wrong working counter leaves in the inputs:
  // 0 the last inputs, 1 what it carries, 2 zeros.
  uint32_t wkcErrorMode = 0;

  // statistics and settings
  rECM_FRAME_STATISTICS frameStats{};
  rECM_MAILBOX_STATISTICS mbxStats{};
  rECM_BUS_LOAD_STATISTICS busLoad{};
  uint32_t checksum[3] = {0, 0, 0};
  uint32_t s2sCopyMode = 0;
  uint32_t slaveStatsPeriodMs = 0;  // 0: collected only when forced
  // Reads every slave's error counters with the next cycles.
  void collectSlaveStatistics();
  // Clears the slaves' error counters and what was collected.
  void resetSlaveStatistics();
  uint32_t voeQueueSize = 10;
  std::deque<VoeMessage> voeQueue;
  void voeReceived(size_t slave, const uint8_t* payload, size_t size);
  uint64_t syncStartOffsetNs = 0;
  uint32_t stateTimeoutMs = 10000;
  bool linkUp();
  Transport& transport() { return *transport_; }

 private:
  struct PendingFrame {
    bool cyclic = false;
    size_t frameIndex = 0;  // cyclic: index in cfg_.frames
    std::vector<const EniCyclicCmd*> cmds;
    std::vector<size_t> cmdNumbers;  // global cyclic command numbers (diagnosis bits)
    std::vector<AcyclicRequest> requests;
    int age = 0;  // acyclic: cycles without an answer
  };
  struct Step {
    uint8_t from = 1, to = 1;
    std::vector<EniInitCmd> cmds;
    size_t next = 0;
    uint32_t retries = 0;
    enum class Phase { InitCmds, AlControl, AlPoll } phase = Phase::InitCmds;
    bool waiting = false;
    Clock::time_point deadline;
  };

  struct SlaveStep {
    uint64_t id = 0;
    size_t slave = 0;
    uint8_t to = 1;
    std::vector<EniInitCmd> cmds;
    size_t next = 0;
    uint32_t retries = 0;
    enum class Phase { InitCmds, AlControl, AlPoll } phase = Phase::InitCmds;
    bool waiting = false;
    Clock::time_point deadline;
  };
  std::unique_ptr<SlaveStep> slaveStep_;
  uint64_t slaveSteps_ = 0;
  uint32_t aoeInvokeId_ = 0;
  void runSlaveState();
  void runSlaveStatistics();
  void runDcMonitor();
  Clock::time_point dcDue_{};
  bool statsForced_ = false;
  Clock::time_point statsDue_{};
  void slaveStateEnded(size_t slave, uint32_t result);

  void buildStep(uint8_t from, uint8_t to);
  void stateReached(uint8_t state);
  void stepFailed(const char* why);
  void runStateMachine();
  void monitor();
  void runMailboxes();
  void mailboxStep(size_t slave, const std::shared_ptr<MbxTransfer>& t);
  void mailboxAnswer(size_t slave, const std::shared_ptr<MbxTransfer>& t, const uint8_t* msg, size_t size);
  void finishTransfer(const std::shared_ptr<MbxTransfer>& t, uint32_t result);
  bool matchFrame(uint8_t* frame, size_t size, std::vector<uint8_t>& inputStage, bool& inputTouched);
  void frameLost(PendingFrame& f);
  void setWkcBit(size_t cmdNumber, bool error);

  uint32_t number_;
  std::unique_ptr<Transport> transport_;
  EniConfig cfg_;
  bool configured_ = false;
  std::vector<SlaveRt> rt_;
  eECM_State current_ = eECM_State_INIT;
  eECM_State requested_ = eECM_State_INIT;
  bool failed_ = false;
  bool stepActive_ = false;
  Step step_;
  bool wkcError_ = false;
  bool slaveMissing_ = false;
  uint32_t connected_ = 0;
  bool monitorBusy_ = false;
  uint8_t frameIdx_ = 0;
  std::map<uint8_t, PendingFrame> pending_;
  std::deque<AcyclicRequest> acyclic_;
  std::vector<Event> events_;
  struct Hook {
    pfECM_MasterEventHook hook;
    void* context;
  };
  std::map<ECM_HANDLE, Hook> hooks_;
  ECM_HANDLE nextHook_ = 1;
  // process data
  // Calls of the caller's callbacks made without the lock: counted, so that
  // an unregistration can wait for them.
  void beginCallout();
  void endCallout();
  void awaitCallouts(std::unique_lock<std::mutex>& lock);
  std::vector<std::thread::id> callouts_;
  std::condition_variable calloutDone_;
  bool providerSet_ = false;
  void* providerContext_ = nullptr;
  rECM_PROCESS_DATA_MEMORY_PROVIDER_EX1 provider_{};
  std::vector<uint8_t> outImage_, inImage_;
  uint32_t txBytesThisCycle_ = 0;
};

// Masters by interface number; a shared pointer keeps one alive during a call.
std::shared_ptr<Master> findMaster(uint32_t number);

}  // namespace ecm
