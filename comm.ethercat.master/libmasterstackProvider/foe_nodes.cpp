#include "foe_nodes.h"

#include <map>
#include <memory>
#include <utility>

#include "cem_results.h"
#include "foe_generated.h"

namespace comm::ethercat::master {

using comm::datalayer::DlResult;
using comm::datalayer::Variant;

namespace {

bool failed(uint32_t result) { return result >= 0x10000000u; }

// The request part of a task's parameters: what was stored, never the
// file's bytes or the password.
flatbuffers::Offset<fbs::FoeRequest> copyRequest(flatbuffers::FlatBufferBuilder& b, const fbs::FoeRequest* r,
                                                 bool upload, bool withDefaults) {
  const auto name = r->filename() != nullptr ? b.CreateString(r->filename()->c_str(), r->filename()->size())
                                             : flatbuffers::Offset<flatbuffers::String>();
  fbs::FoeRequestBuilder rb(b);
  if (withDefaults || hasField(r, fbs::FoeRequest::VT_ADDRESSTYPE)) b.AddElement<uint8_t>(fbs::FoeRequest::VT_ADDRESSTYPE, static_cast<uint8_t>(r->addressType()));
  if (withDefaults || hasField(r, fbs::FoeRequest::VT_ADDRESS)) b.AddElement<uint16_t>(fbs::FoeRequest::VT_ADDRESS, r->address());
  if (!name.IsNull()) rb.add_filename(name);
  const uint32_t timeout = r->timeout() == 0 ? 1000000u : r->timeout();
  if (withDefaults || hasField(r, fbs::FoeRequest::VT_TIMEOUT)) b.AddElement<uint32_t>(fbs::FoeRequest::VT_TIMEOUT, timeout);
  if (upload && (withDefaults || hasField(r, fbs::FoeRequest::VT_MAXLENGTH)))
    b.AddElement<uint32_t>(fbs::FoeRequest::VT_MAXLENGTH, r->maxLength());
  return rb.Finish();
}

Variant finished(flatbuffers::FlatBufferBuilder& b) {
  Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return v;
}

}  // namespace

FoeLimits& foeLimits() {
  static FoeLimits limits;
  return limits;
}

DownloadTask::DownloadTask(const std::string& id, const Variant* parameters) : Task(id, parameters) {
  m_u64Marker = kMarker;
}

DownloadTask::~DownloadTask() { m_u64Marker = 0; }

Variant DownloadTask::getParameters() {
  std::lock_guard<std::mutex> lock(m_parametersLock);
  return m_parameters;
}

void DownloadTask::setParameters(const Variant& parameters) {
  std::lock_guard<std::mutex> lock(m_parametersLock);
  m_parameters = parameters;
}

namespace {

using Tasks = std::map<std::string, std::unique_ptr<comm::datalayer::Task>>;

constexpr uint32_t kMaxFileName = 64;
constexpr uint32_t kMaxFileSize = 33554432;

// Finished tasks stay in the map and go with it; the others are let go.
void keepUnfinishedAlive(Tasks& tasks) {
  for (auto it = tasks.begin(); it != tasks.end();) {
    const auto state = it->second->getTaskState();
    if (state == comm::datalayer::ProgramTaskState_failed || state == comm::datalayer::ProgramTaskState_done) {
      ++it;
      continue;
    }
    (void)it->second.release();  // the worker still reports to it
    it = tasks.erase(it);
  }
}

DlResult createTask(bool upload, IEthercatMaster* master, Tasks& tasks, std::atomic<uint64_t>& refusedCount,
                    const std::string& taskId, const Variant* data, comm::datalayer::Task** task) {
  const char* const node = upload ? "FoeUploadNode" : "FoeDownloadNode";
  if (task == nullptr) return DL_FAILED;
  *task = nullptr;
  if (data == nullptr || data->getSize() < 12) return DL_TYPE_MISMATCH;
  const auto* foe = verifiedRoot<fbs::Foe>(data);
  if (foe == nullptr) return DL_TYPE_MISMATCH;
  const auto* r = foe->request();
  if (r == nullptr || !hasField(r, fbs::FoeRequest::VT_ADDRESSTYPE) || !hasField(r, fbs::FoeRequest::VT_ADDRESS) ||
      r->filename() == nullptr || (!upload && r->data() == nullptr))
    return DL_TYPE_MISMATCH;
  eECM_AddressType type = static_cast<eECM_AddressType>(0);
  mapFbsAddresstypeToEcm(r->addressType(), &type);
  const uint32_t nameLength = r->filename()->size();
  if (nameLength > kMaxFileName) {
    if (master != nullptr)
      master->u32SetTrace(eCEM_TraceLogType_ERROR, "\n%s::onCreate: filename too long: %d", node,
                              static_cast<int>(nameLength));
    return DL_INVALID_VALUE;
  }
  const uint32_t maxLength = r->maxLength();
  if (!upload && r->data()->size() > kMaxFileSize) {
    if (master != nullptr)
      master->u32SetTrace(eCEM_TraceLogType_ERROR, "\nFoeDownloadNode::onCreate: file too big: %d",
                              static_cast<int>(r->data()->size()));
    return DL_INVALID_VALUE;
  }
  if (upload && maxLength > kMaxFileSize) {
    if (master != nullptr)
      master->u32SetTrace(eCEM_TraceLogType_ERROR,
                              "\nFoeUploadNode::onCreate: maxLength %u above the allowed %u", maxLength, kMaxFileSize);
    return DL_INVALID_VALUE;
  }

  // A client that never removes its tasks must not make the host keep
  // files without end.
  uint64_t keptBytes = upload ? 0 : r->data()->size();
  for (const auto& [id, kept] : tasks) {
    if (const auto* held = dynamic_cast<const DownloadTask*>(kept.get())) keptBytes += held->m_keptBytes.load();
  }
  // An upload needs room for the bytes it will bring.
  const uint64_t maxBytes = foeLimits().maxKeptBytes.load();
  if (tasks.size() >= foeLimits().maxKeptTasks.load() || keptBytes > maxBytes ||
      (upload && keptBytes >= maxBytes)) {
    const uint64_t refused = ++refusedCount;
    // One line for the first refusal and then at every power of two.
    if (master != nullptr && (refused & (refused - 1)) == 0)
      master->u32SetTrace(eCEM_TraceLogType_ERROR,
                              "\n%s::onCreate: %zu tasks kept with %llu bytes, remove finished ones (%llu refused)",
                              node, tasks.size(), static_cast<unsigned long long>(keptBytes),
                              static_cast<unsigned long long>(refused));
    return DL_TOO_MANY_OPERATIONS;
  }

  flatbuffers::FlatBufferBuilder b(1024);
  const auto request = copyRequest(b, r, upload, true);
  fbs::FoeBuilder fb(b);
  fb.add_request(request);
  b.Finish(fb.Finish());
  const Variant parameters = finished(b);

  auto* made = new DownloadTask(taskId, &parameters);
  made->m_poMaster = master;
  if (!upload) made->m_data.assign(r->data()->begin(), r->data()->end());
  made->m_keptBytes = made->m_data.size();
  std::string fileName(r->filename()->c_str(), nameLength);
  const uint32_t timeout = r->timeout() == 0 ? 1000000u : r->timeout();
  uint32_t result = CEM_E_NOT_AVAILABLE;
  if (master != nullptr) {
    const uint16_t address = r->address();
    const uint32_t password = r->password();
    // The master is handed a copy: the task keeps its own bytes whatever the master does with them.
    std::vector<uint8_t> bytes = upload ? std::vector<uint8_t>() : made->m_data;
    result = upload ? master->u32FoeUploadRequest(type, address, fileName, maxLength, password, timeout,
                                                          &FoeUploadNode::CallbackTaskState, made)
                        : master->u32FoeDownloadRequest(type, address, bytes, fileName, password, timeout,
                                                            &FoeDownloadNode::CallbackTaskState, made);
  }
  if (failed(result)) {
    if (master != nullptr)
      master->u32SetTrace(eCEM_TraceLogType_ERROR, upload ? "\nu32CEM_FoeUpload %x" : "\nu32CEM_FoeDownload %x",
                              result);
    delete made;
    return DL_LIMIT_MAX;
  }
  *task = made;
  return DL_OK;
}

void taskState(volatile void* context, eCEM_TaskState state, uint32_t progress, uint32_t result, const uint8_t* data,
               uint32_t size, bool upload) {
  auto* task = static_cast<DownloadTask*>(const_cast<void*>(context));
  if (task == nullptr || task->m_u64Marker.load() != DownloadTask::kMarker) return;
  IEthercatMaster* master = task->m_poMaster.load();
  if (master != nullptr) {
    master->u32SetTrace(eCEM_TraceLogType_MSG, "\nCallbackTaskState");
    master->u32SetTrace(eCEM_TraceLogType_MSG, "\nState: %d, Progress: %d", static_cast<int>(state),
                        static_cast<int>(progress));
  }
  if (state != eCEM_TaskState_PENDING && state != eCEM_TaskState_FAILED && state != eCEM_TaskState_DONE &&
      state != eCEM_TaskState_RUNNING) {
    if (master != nullptr)
      master->u32SetTrace(eCEM_TraceLogType_ERROR, "\nNot supported Task state: %x", static_cast<unsigned>(state));
    state = eCEM_TaskState_FAILED;
  }
  if (state == eCEM_TaskState_FAILED) {
    uint32_t main = 0;
    uint32_t detailed = 0;
    createDiagnosisResponse(result, &main, &detailed);
    task->setError(main, detailed, "");  // the task may be removed from here on
    return;
  }
  if (upload && state == eCEM_TaskState_DONE && data != nullptr) {
    const Variant old = task->getParameters();
    flatbuffers::FlatBufferBuilder b(1024 + size);
    const auto* stored = verifiedRoot<fbs::Foe>(&old);
    flatbuffers::Offset<fbs::FoeRequest> request;
    if (stored != nullptr && stored->request() != nullptr) request = copyRequest(b, stored->request(), true, false);
    const auto bytes = b.CreateVector(data, size);
    const auto response = fbs::CreateFoeResponse(b, bytes);
    fbs::FoeBuilder fb(b);
    if (!request.IsNull()) fb.add_request(request);
    fb.add_response(response);
    b.Finish(fb.Finish());
    task->setParameters(finished(b));
    task->m_keptBytes.store(size);
  }
  task->setState(static_cast<comm::datalayer::ProgramTaskState>(state), progress > 100 ? 100 : progress, "");
}

}  // namespace

#define CEM_FOE_NODE_IMPL(name, upload, description)                                                             \
  name::name(IEthercatMaster* master, comm::datalayer::IProvider* provider, const std::string& address,           \
             std::string schemaPath)                                                                             \
      : Program(provider, address, schemaPath), GenericInstanceNode(master) {                                   \
    m_description = description;                                                                                 \
  }                                                                                                              \
  name::~name() {                                                                                                \
    std::lock_guard<comm::datalayer::InheritRecursiveMutex> lock(m_mutex);                                       \
    keepUnfinishedAlive(m_tasks);                                                                                \
  }                                                                                                              \
  DlResult name::onRemove(const std::string&) { return DL_OK; }                                                 \
  DlResult name::preOnBrowse() { return DL_OK; }                                                                 \
  DlResult name::onCreate(const std::string& taskId, const Variant* data, comm::datalayer::Task** task) {        \
    return createTask(upload, m_poMaster, m_tasks, m_refused, taskId, data, task);                              \
  }                                                                                                              \
  void name::CallbackTaskState(volatile void* context, eCEM_TaskState state, uint32_t progress,                 \
                               uint32_t errorCode, const uint8_t* data, uint32_t size) {                        \
    taskState(context, state, progress, errorCode, data, size, upload);                                          \
  }
CEM_FOE_NODE_IMPL(FoeDownloadNode, false, "This node download files to EtherCAT slaves.")
CEM_FOE_NODE_IMPL(FoeUploadNode, true, "This node upload files from EtherCAT slaves.")
#undef CEM_FOE_NODE_IMPL

}  // namespace comm::ethercat::master
