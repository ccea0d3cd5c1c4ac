#include "features/background_worker/background_worker_inst.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "ethercat_master/cem_timings.h"
#include "features/trace_mgmt/cem_trace.h"
#include "masterstack/ecm_api.h"
#include "misc/cem_tools.h"

namespace comm::ethercat::master {

namespace {
// The request's name field holds 63 characters and the terminating zero.
constexpr size_t kMaxFileName = 63;
constexpr uint64_t kNoHandle = UINT64_MAX;

void vFinal(CEM_FUNC_SET_STATE_HOOK hook, void* context, uint32_t result, uint32_t progress, const uint8_t* data,
            uint32_t size) {
  if (hook == nullptr) return;
  if (cemFailed(result))
    hook(context, eCEM_TaskState_FAILED, progress, result, nullptr, 0);
  else
    hook(context, eCEM_TaskState_DONE, 100, result, data, size);
}
}  // namespace

BackgroundWorkerInst::BackgroundWorkerInst(ManagerData** managerData, InstanceData** instanceData)
    : FeatureInstBase(managerData, instanceData) {
  m_thread = std::thread([this] { backgroundWorkerThread(); });
  m_u32ObjectStatus.store(CEM_STATUS_ALIVE);
}

BackgroundWorkerInst::~BackgroundWorkerInst() {
  m_boStop.store(true);
  u32SetMessage(CEM_WORKER_STOP);
  if (m_thread.joinable()) m_thread.join();
  // What is still queued goes without its callback.
  {
    std::lock_guard<InheritMutex> lock(m_queueMutex);
    m_queue.clear();
  }
  m_u32ObjectStatus.store(CEM_STATUS_DESTROYED);
  m_u32Status = CEM_STATUS_DESTROYED;
}

uint32_t BackgroundWorkerInst::u32SetMessage(const eWorkType& type) {
  uint32_t result = CEM_S_OK;
  {
    std::lock_guard<InheritMutex> lock(m_busyMutex);
    if (m_busy <= 1)
      ++m_busy;
    else
      result = CEM_E_FAILED;
  }
  AsyncMessage m;
  m.type = type;
  {
    std::lock_guard<InheritMutex> lock(m_queueMutex);
    m_queue.push_back(std::move(m));
  }
  m_queueCondition.notify_one();
  return result;
}

bool BackgroundWorkerInst::busy() {
  std::lock_guard<InheritMutex> lock(m_busyMutex);
  return m_busy != 0;
}

uint32_t BackgroundWorkerInst::u32Queue(AsyncMessage message) {
  {
    std::lock_guard<InheritMutex> lock(m_busyMutex);
    if (m_busy != 0) return CEM_E_FAILED;
    m_busy = 1;
  }
  uint32_t number = 0;
  if (const uint32_t r = id() != nullptr ? id()->u32GetInterfaceNumber(&number) : CEM_E_NOT_AVAILABLE; cemFailed(r)) {
    std::lock_guard<InheritMutex> lock(m_busyMutex);
    m_busy = 0;
    return r;
  }
  message.number = number;
  {
    std::lock_guard<InheritMutex> lock(m_queueMutex);
    m_queue.push_back(std::move(message));
  }
  m_queueCondition.notify_one();
  return CEM_S_OK;
}

uint32_t BackgroundWorkerInst::u32StartFoeDownload(eECM_AddressType type, uint16_t address,
                                                   const std::vector<uint8_t>& data, const std::string& fileName,
                                                   uint32_t password, uint32_t timeoutMs, CEM_FUNC_SET_STATE_HOOK hook,
                                                   void* context) {
  CEM_INST_MSG(m_u32TraceIndex, "u32StartFoeDownload(%u, %u)...", static_cast<unsigned>(type), address);
  AsyncMessage m;
  m.type = CEM_WORKER_FOE_DOWNLOAD;
  m.addressType = type;
  m.address = address;
  m.data = data;
  m.fileName = fileName;
  m.password = password;
  m.timeoutMs = timeoutMs;
  m.hook = hook;
  m.context = context;
  const uint32_t r = u32Queue(std::move(m));
  CEM_INST_MSG(m_u32TraceIndex, "u32StartFoeDownload(): 0x%08x", r);
  return r;
}

uint32_t BackgroundWorkerInst::u32StartFoeUpload(eECM_AddressType type, uint16_t address, const std::string& fileName,
                                                 uint32_t maxSize, uint32_t password, uint32_t timeoutMs,
                                                 CEM_FUNC_SET_STATE_HOOK hook, void* context) {
  CEM_INST_MSG(m_u32TraceIndex, "u32StartFoeUpload(%u, %u)...", static_cast<unsigned>(type), address);
  AsyncMessage m;
  m.type = CEM_WORKER_FOE_UPLOAD;
  m.addressType = type;
  m.address = address;
  m.maxSize = maxSize;
  m.fileName = fileName;
  m.password = password;
  m.timeoutMs = timeoutMs;
  m.hook = hook;
  m.context = context;
  const uint32_t r = u32Queue(std::move(m));
  CEM_INST_MSG(m_u32TraceIndex, "u32StartFoeUpload(): 0x%08x", r);
  return r;
}

void BackgroundWorkerInst::backgroundWorkerThread() {
  while (m_u32ObjectStatus.load() != CEM_STATUS_ALIVE) {
    vCemSleepMs(cemTimings().foeStartPauseMs.load());
    if (m_boStop.load()) return;
  }
  for (;;) {
    AsyncMessage m;
    {
      std::unique_lock<InheritMutex> lock(m_queueMutex);
      m_queueCondition.wait(lock, [this] { return !m_queue.empty(); });
      m = std::move(m_queue.front());
      m_queue.pop_front();
    }
    // Taken but not run: it ends without its callback, as the queued ones do.
    if (m_boStop.load()) return;
    {
      switch (m.type) {
        case CEM_WORKER_FOE_DOWNLOAD:
          CEM_INST_MSG(m_u32TraceIndex, "\nCEM_WORKER_FOE_DOWNLOAD");
          u32FoeDownload(m.number, m.addressType, m.address, m.data, m.fileName, m.password, m.timeoutMs, m.hook,
                         m.context, this);
          break;
        case CEM_WORKER_FOE_UPLOAD:
          CEM_INST_MSG(m_u32TraceIndex, "\nCEM_WORKER_FOE_UPLOAD");
          u32FoeUpload(m.number, m.addressType, m.address, m.fileName, m.maxSize, m.password, m.timeoutMs, m.hook,
                       m.context, this);
          break;
        default: CEM_BUNDLE_ERR("Message type '%u' not supported", static_cast<unsigned>(m.type)); break;
      }
    }
    // Only now, after the final hook has returned: a request made from
    // within the hook is refused as busy.
    std::lock_guard<InheritMutex> lock(m_busyMutex);
    if (m_busy > 0) --m_busy;
  }
}

// One poll's progress block, field by field at its offsets 0 to 48; written
// in the transfer's own operation, so the traces carry its name.
#define CEM_FOE_TRACE_PROGRESS(index, block)                                                      \
  do {                                                                                            \
    CEM_INST_MSG(index, "\nu32TransferredBytes: %u", (block).u32TransferredBytes);                 \
    CEM_INST_MSG(index, "\nu32RequestedBytes:   %u", (block).u32RequestedBytes);                   \
    CEM_INST_MSG(index, "\nu32BusyDone:         %u", (block).u32BusyDone);                         \
    CEM_INST_MSG(index, "\nu32BusyEntire:       %u", (block).u32BusyEntire);                       \
    CEM_INST_MSG(index, "\nacBusyComment:       %s",                                             \
                 std::string((block).acBusyComment, strnlen((block).acBusyComment, sizeof (block).acBusyComment)).c_str()); \
    CEM_INST_MSG(index, "\nu32FileSizeBytes:    %u", (block).u32FileSizeBytes);                    \
  } while (0)

// The mailbox of a transfer is deleted at its end; a failed delete fails it.
#define CEM_FOE_DELETE_MAILBOX(index, number, handle, result)              \
  do {                                                                    \
    CEM_INST_MSG(index, "\nu32ECM_MbxDelete():");                         \
    const uint32_t cemDeleted = u32ECM_MbxDelete(number, handle);         \
    if (cemFailed(EcmTools::u32EcmErrorsToCem(cemDeleted))) {             \
      CEM_INST_ERR(index, "\nError: 0x%08x", cemDeleted);                 \
      (result) = CEM_E_FAILED;                                            \
    } else {                                                              \
      CEM_INST_MSG(index, " Done.");                                       \
    }                                                                     \
  } while (0)

uint32_t BackgroundWorkerInst::u32FoeDownload(uint32_t number, uint32_t addressType, uint16_t address,
                                              const std::vector<uint8_t>& data, const std::string& fileName,
                                              uint32_t password, uint32_t timeoutMs, CEM_FUNC_SET_STATE_HOOK hook,
                                              void* context, BackgroundWorkerInst* worker) {
  const uint32_t trace = worker->m_u32TraceIndex;
  CEM_INST_MSG(trace, "u32FoeDownload(%u, %u, %u)...", number, addressType, address);
  CEM_INST_MSG(trace, "File: %s, time-out: %u ms", fileName.c_str(), timeoutMs);
  uint32_t result = CEM_S_OK, progress = 0;
  uint64_t handle = kNoHandle;
  do {
    if (number > 9) {
      result = CEM_E_NO_MASTER;
      break;
    }
    if (fileName.size() > kMaxFileName || data.empty() || data.size() > 0xFFFFFFFFull) {
      result = CEM_E_INVALID_ARG;
      break;
    }
    CEM_INST_MSG(trace, "\nu32ECM_MbxCreate()...");
    ECM_HANDLE h = ECM_INVALID_HANDLE;
    if (cemFailed(result = EcmTools::u32EcmErrorsToCem(u32ECM_MbxCreate(number, &h)))) {
      CEM_INST_ERR(trace, "\nError: 0x%08x", result);
      break;
    }
    CEM_INST_MSG(trace, " Done.");
    handle = h;
    rECM_MBX_FOE_REQ request{};
    request.u32AddressType = addressType;
    request.u16Address = address;
    vCemCopyCut(request.szFileName, sizeof request.szFileName, fileName.c_str());
    request.u32Password = password;
    request.u32TimeoutMs = timeoutMs;
    rECM_MBX_DESCRIPTOR d{ECM_MBX_FOE_WRITE_REQ, &request, sizeof request};
    CEM_INST_MSG(trace, "\nu32ECM_MbxSendRequest()...");
    result = EcmTools::u32EcmErrorsToCem(u32ECM_MbxSendRequest(number, handle, &d, data.data(),
                                                               static_cast<ECM_UINT32>(data.size())));
    if (cemFailed(result)) {
      CEM_INST_MSG(trace, "\nError: 0x%08x", result);
      break;
    }
    CEM_INST_MSG(trace, " Done.");
    result = ECM_E_PENDING;
    rECM_MBX_FOE_PROGRESS block{};
    rECM_MBX_DESCRIPTOR rsp{ECM_MBX_FOE_WRITE_PROGRESS, &block, sizeof block};
    while (!worker->boStopPolling()) {
      CEM_INST_MSG(trace, "\nu32ECM_MbxReceiveResponse():");
      result = EcmTools::u32EcmErrorsToCem(u32ECM_MbxReceiveResponse(number, handle, &rsp, nullptr, 0, nullptr));
      CEM_INST_MSG(trace, " 0x%08x", result);
      CEM_FOE_TRACE_PROGRESS(trace, block);
      if (block.u32FileSizeBytes != 0)
        progress =
            static_cast<uint32_t>(static_cast<uint64_t>(block.u32TransferredBytes) * 100u / block.u32FileSizeBytes);
      CEM_INST_MSG(trace, "\nProgress:            %u %%", progress);
      if (hook != nullptr) hook(context, eCEM_TaskState_RUNNING, progress, 0, nullptr, 0);
      if (result != ECM_E_PENDING) {
        CEM_INST_MSG(trace, "\n>>> !!! STOP POLLING !!! <<<");
        break;
      }
      vCemSleepMs(cemTimings().foePollMs.load());
    }
  } while (false);
  if (handle != kNoHandle) CEM_FOE_DELETE_MAILBOX(trace, number, handle, result);
  vFinal(hook, context, result, progress, nullptr, 0);
  CEM_INST_MSG(trace, "u32FoeDownload(): 0x%08x", result);
  return result;
}

uint32_t BackgroundWorkerInst::u32FoeUpload(uint32_t number, uint32_t addressType, uint16_t address,
                                            const std::string& fileName, uint32_t maxSize, uint32_t password,
                                            uint32_t timeoutMs, CEM_FUNC_SET_STATE_HOOK hook, void* context,
                                            BackgroundWorkerInst* worker) {
  const uint32_t trace = worker->m_u32TraceIndex;
  CEM_INST_MSG(trace, "u32FoeUpload(%u, %u, %u)...", number, addressType, address);
  CEM_INST_MSG(trace, "File: %s, time-out: %u ms", fileName.c_str(), timeoutMs);
  std::vector<uint8_t> buffer;
  uint32_t result = CEM_S_OK, progress = 0;
  ECM_UINT32 received = 0;
  uint64_t handle = kNoHandle;
  do {
    // A buffer the process cannot have fails the transfer, not the host.
    try {
      buffer.assign(maxSize, 0);
    } catch (const std::bad_alloc&) {
      result = CEM_E_NO_MEMORY;
      break;
    }
    if (number > 9) {
      result = CEM_E_NO_MASTER;
      break;
    }
    if (fileName.size() > kMaxFileName) {
      result = CEM_E_INVALID_ARG;
      break;
    }
    CEM_INST_MSG(trace, "\nu32ECM_MbxCreate()...");
    ECM_HANDLE h = ECM_INVALID_HANDLE;
    if (const uint32_t r = u32ECM_MbxCreate(number, &h); cemFailed(r)) {
      CEM_INST_ERR(trace, "\nError: 0x%08x", r);
      result = CEM_E_FAILED;
      break;
    }
    CEM_INST_MSG(trace, " Done.");
    handle = h;
    rECM_MBX_FOE_UPLOAD_REQ request{};
    request.u32AddressType = addressType;
    request.u16Address = address;
    vCemCopyCut(request.szFileName, sizeof request.szFileName, fileName.c_str());
    request.u32Password = password;
    request.u32MaxSize = maxSize;
    request.u32TimeoutMs = timeoutMs;
    rECM_MBX_DESCRIPTOR d{ECM_MBX_FOE_READ_REQ, &request, sizeof request};
    CEM_INST_MSG(trace, "\nu32ECM_MbxSendRequest()...");
    if (const uint32_t r = u32ECM_MbxSendRequest(number, handle, &d, nullptr, 0); cemFailed(r)) {
      CEM_INST_MSG(trace, "\nError: 0x%08x", r);
      result = CEM_E_FAILED;
      break;
    }
    CEM_INST_MSG(trace, " Done.");
    result = ECM_E_PENDING;
    rECM_MBX_FOE_PROGRESS block{};
    rECM_MBX_DESCRIPTOR rsp{ECM_MBX_FOE_READ_PROGRESS, &block, sizeof block};
    while (!worker->boStopPolling()) {
      CEM_INST_MSG(trace, "\nu32ECM_MbxReceiveResponse():");
      result = EcmTools::u32EcmErrorsToCem(u32ECM_MbxReceiveResponse(
          number, handle, &rsp, buffer.empty() ? nullptr : buffer.data(), maxSize, &received));
      CEM_INST_MSG(trace, " 0x%08x", result);
      CEM_FOE_TRACE_PROGRESS(trace, block);
      if (block.u32FileSizeBytes != 0)
        progress =
            static_cast<uint32_t>(static_cast<uint64_t>(block.u32TransferredBytes) * 100u / block.u32FileSizeBytes);
      CEM_INST_MSG(trace, "\nProgress:            %u %%", progress);
      if (hook != nullptr) hook(context, eCEM_TaskState_RUNNING, progress, 0, nullptr, 0);
      if (result != ECM_E_PENDING) {
        CEM_INST_MSG(trace, "\n>>> !!! STOP POLLING !!! <<<");
        break;
      }
      vCemSleepMs(cemTimings().foePollMs.load());
    }
  } while (false);
  if (handle != kNoHandle) CEM_FOE_DELETE_MAILBOX(trace, number, handle, result);
  vFinal(hook, context, result, progress, buffer.data(), std::min<uint32_t>(received, maxSize));
  CEM_INST_MSG(trace, "u32FoeUpload(): 0x%08x", result);
  return result;
}

}  // namespace comm::ethercat::master
