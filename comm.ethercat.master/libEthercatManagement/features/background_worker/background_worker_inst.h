#pragma once
// The file-transfer worker of one instance: one FoE download or upload at a
// time, handed to the stack as one mailbox request and polled for its
// progress; progress and outcome go to the caller's state hook.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "ethercat_master/i_ethercat_master.h"
#include "features/feature_base.h"
#include "filesystem_helper/inherit_mutex.h"

namespace comm::ethercat::master {

enum eWorkType : uint32_t { CEM_WORKER_FOE_DOWNLOAD = 0, CEM_WORKER_FOE_UPLOAD = 1, CEM_WORKER_STOP = 3 };

struct AsyncMessage {
  eWorkType type = CEM_WORKER_FOE_DOWNLOAD;
  uint32_t number = 0;
  uint32_t addressType = 0;
  uint16_t address = 0;
  std::vector<uint8_t> data;
  uint32_t maxSize = 0;
  std::string fileName;
  uint32_t password = 0;
  uint32_t timeoutMs = 0;
  CEM_FUNC_SET_STATE_HOOK hook = nullptr;
  void* context = nullptr;
};

class BackgroundWorkerInst : public FeatureInstBase {
 public:
  BackgroundWorkerInst(ManagerData** managerData, InstanceData** instanceData);
  ~BackgroundWorkerInst() override;
  virtual uint32_t u32GetObjectStatus() { return m_u32ObjectStatus.load(); }
  virtual uint32_t u32SetMessage(const eWorkType& type);
  virtual uint32_t u32StartFoeDownload(eECM_AddressType type, uint16_t address, const std::vector<uint8_t>& data,
                                       const std::string& fileName, uint32_t password, uint32_t timeoutMs,
                                       CEM_FUNC_SET_STATE_HOOK hook, void* context);
  virtual uint32_t u32StartFoeUpload(eECM_AddressType type, uint16_t address, const std::string& fileName,
                                     uint32_t maxSize, uint32_t password, uint32_t timeoutMs,
                                     CEM_FUNC_SET_STATE_HOOK hook, void* context);

 private:
  friend struct CemTestAccess;
  [[gnu::visibility("hidden")]] bool busy();
  [[gnu::visibility("hidden")]] uint32_t u32Queue(AsyncMessage message);
  void backgroundWorkerThread();
  // The transfers, run by the thread with the message's fields; the worker
  // comes last (its stop flag is read while polling).
  static uint32_t u32FoeDownload(uint32_t number, uint32_t addressType, uint16_t address,
                                 const std::vector<uint8_t>& data, const std::string& fileName, uint32_t password,
                                 uint32_t timeoutMs, CEM_FUNC_SET_STATE_HOOK hook, void* context,
                                 BackgroundWorkerInst* worker);
  static uint32_t u32FoeUpload(uint32_t number, uint32_t addressType, uint16_t address, const std::string& fileName,
                               uint32_t maxSize, uint32_t password, uint32_t timeoutMs, CEM_FUNC_SET_STATE_HOOK hook,
                               void* context, BackgroundWorkerInst* worker);
  bool boStopPolling() const { return m_boStop.load(); }

  std::atomic<uint32_t> m_u32ObjectStatus{CEM_STATUS_DESTROYED};
  std::atomic<bool> m_boStop{false};
  InheritMutex m_queueMutex;
  std::condition_variable_any m_queueCondition;
  std::deque<AsyncMessage> m_queue;  // under m_queueMutex
  InheritMutex m_busyMutex;
  int m_busy = 0;  // under m_busyMutex
  std::thread m_thread;
};

}  // namespace comm::ethercat::master
