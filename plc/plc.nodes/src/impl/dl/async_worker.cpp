#include "async_worker.h"

#include <flatbuffers/flatbuffers.h>

#include <functional>

#include "app_idm_user_login_generated.h"
#include "app_load_applications_generated.h"
#include "plc/cmp/datalayer/plc_symbol_handler.h"
#include "plc/cmp/datalayer/cmp_datalayer.h"
#include "plc/cmp/datalayer/rt_trace.h"
#include "plc/persistence/plc_persistence.h"

namespace plc::cmp::datalayer {

using comm::datalayer::Variant;

AsyncWorker::AsyncWorker(Concentrator& concentrator) : m_concentrator(concentrator) {
  const std::string admin = DL_ADMIN_PATH;
  m_createHandlers[admin + m_names.cfg.paths[0]] = [this](AsyncWorkerMessage& m) { saveConfigurationProgramsWrite(m); };
  m_createHandlers[admin + m_names.cfg.paths[1]] = [this](AsyncWorkerMessage& m) { loadConfigurationProgramsWrite(m); };
  m_createHandlers[admin + m_names.identityManagement.paths[0]] = [this](AsyncWorkerMessage& m) {
    idmCreateUserHandle(m);
  };
  m_thread = std::thread(&AsyncWorker::workerThread, std::ref(*this));
}

AsyncWorker::~AsyncWorker() {
  {
    std::lock_guard<InheritMutex> lock(m_queueMutex);
    m_stop = true;
  }
  m_queueCondition.notify_all();
  if (m_thread.joinable()) m_thread.join();
  // Requests still queued are dropped unanswered: their requesters see the
  // request time-out.
}

void AsyncWorker::setMessage(const AsyncWorkerMessage& message) {
  AsyncWorkerMessage queued = message;
  try {
    if (message.data != nullptr) {
      queued.held = std::make_shared<Variant>(*message.data);
      queued.data = queued.held.get();
    }
    std::unique_lock<InheritMutex> lock(m_queueMutex);
    if (m_queue.size() >= plcTreeLimits().maxQueuedRequests.load()) {
      lock.unlock();
      if (message.callback) message.callback(comm::datalayer::DL_TOO_MANY_OPERATIONS, nullptr);
      return;
    }
    m_queue.push_back(std::move(queued));
  } catch (const std::bad_alloc&) {
    if (message.callback) message.callback(comm::datalayer::DL_OUT_OF_MEMORY, nullptr);
    return;
  }
  // forgetNode waits on the same condition: wake every waiter.
  m_queueCondition.notify_all();
}

void AsyncWorker::forgetNode(const comm::datalayer::IProviderNode* node) {
  std::unique_lock<InheritMutex> lock(m_queueMutex);
  for (auto& m : m_queue)
    if (m.node == node) m.node = nullptr;
  if (m_current == node) m_current = nullptr;
  // The worker uses a node only for an error response, which never calls
  // into the runtime; waiting for it cannot close a cycle.
  if (std::this_thread::get_id() != m_thread.get_id())
    m_queueCondition.wait(lock, [&] { return m_running != node; });
}

void AsyncWorker::workerThread(AsyncWorker& worker) {
  for (;;) {
    AsyncWorkerMessage message;
    {
      std::unique_lock<InheritMutex> lock(worker.m_queueMutex);
      worker.m_queueCondition.wait(lock, [&worker] { return worker.m_stop || !worker.m_queue.empty(); });
      if (worker.m_stop) break;
      message = std::move(worker.m_queue.front());
      worker.m_queue.pop_front();
      worker.m_current = message.node;
    }
    worker.dispatch(message);
    std::lock_guard<InheritMutex> lock(worker.m_queueMutex);
    worker.m_current = nullptr;
  }
}

void AsyncWorker::dispatch(AsyncWorkerMessage& message) {
  auto lookUp = [&message](const std::unordered_map<std::string, Handler>& table, void (AsyncWorker::*common)(
                                                                                   AsyncWorkerMessage&),
                           AsyncWorker* self) {
    const auto it = table.find(message.address.m_normalized);
    if (it != table.end()) {
      it->second(message);
    } else {
      (self->*common)(message);
    }
  };
  switch (message.type) {
    case AsyncWorkerMsgType::Read:
      lookUp(m_readHandlers, &AsyncWorker::commonRead, this);
      break;
    case AsyncWorkerMsgType::Write:
      lookUp(m_writeHandlers, &AsyncWorker::commonWrite, this);
      break;
    case AsyncWorkerMsgType::Create:
      lookUp(m_createHandlers, &AsyncWorker::commonCreate, this);
      break;
    case AsyncWorkerMsgType::Remove:
      lookUp(m_removeHandlers, &AsyncWorker::commonRemove, this);
      break;
    case AsyncWorkerMsgType::DeleteApplication:
      deleteApplicationAppRemove(message);
      break;
    case AsyncWorkerMsgType::LoadApplication:
      loadApplicationAppCreate(message);
      break;
    default:
      PLC_NODES_TRACE_ERROR("Unsupported messages type '%d' of asynchronous worker", static_cast<int>(message.type));
      if (message.callback) message.callback(comm::datalayer::DL_UNSUPPORTED, nullptr);
      break;
  }
}

void AsyncWorker::commonRequest(AsyncWorkerMessage& message) {
  const comm::datalayer::IProviderNode* node = nullptr;
  {
    // The node may have gone since the message was taken.
    std::lock_guard<InheritMutex> lock(m_queueMutex);
    node = m_current;
    m_running = node;
  }
  if (node == nullptr) {
    if (message.callback) message.callback(comm::datalayer::DL_UNSUPPORTED, nullptr);
    return;
  }
  std::string text;
  bool isError = false;
  const comm::datalayer::DlResult r =
      m_concentrator.generateErrorResponse(message.address.m_normalized, text, isError, *node);
  {
    std::lock_guard<InheritMutex> lock(m_queueMutex);
    m_running = nullptr;
  }
  m_queueCondition.notify_all();
  if (message.callback) message.callback(r, nullptr);
  if (isError) {
    PLC_NODES_TRACE_ERROR("%s", text.c_str());
  } else {
    PLC_NODES_TRACE_WARNING("%s", text.c_str());
  }
}

void AsyncWorker::deleteApplicationAppRemove(AsyncWorkerMessage& message) {
  const auto& segments = message.address.m_segments;
  const std::string name = segments.empty() ? std::string() : segments.back();
  const uint32_t r = CmpDataLayer::instance().resetApplication(name, AppReset{2});
  if (r != 0) {
    PLC_NODES_TRACE_ERROR("Reset application failed with status '%s'", plc::system::rtsResultToString(r));
    message.callback(comm::datalayer::DL_SUBMODULE_FAILURE, nullptr);
    return;
  }
  message.callback(comm::datalayer::DL_OK, nullptr);
}

// The persistence runs the phase and answers the request itself, once.
void AsyncWorker::saveConfigurationProgramsWrite(AsyncWorkerMessage& message) {
  plc::persistence::PlcPersistence::getInstance()->saveConfiguration(message.data, message.callback);
}

void AsyncWorker::loadConfigurationProgramsWrite(AsyncWorkerMessage& message) {
  plc::persistence::PlcPersistence::getInstance()->loadConfiguration(message.data, message.callback);
}

void AsyncWorker::idmCreateUserHandle(AsyncWorkerMessage& message) {
  namespace fbs = plc::cmp::datalayer::fbs;
  const Variant* data = message.data;
  bool valid = data != nullptr && data->getType() == comm::datalayer::VariantType::FLATBUFFERS &&
               data->getData() != nullptr;
  if (valid) {
    flatbuffers::Verifier verifier(static_cast<const uint8_t*>(data->getData()), data->getSize());
    valid = verifier.VerifyBuffer<fbs::AppIdmUserLogin>(nullptr);
  }
  if (!valid) {
    PLC_NODES_TRACE_WARNING("Wrong data type");
    message.callback(comm::datalayer::DL_TYPE_MISMATCH, nullptr);
    return;
  }
  const auto* login = flatbuffers::GetRoot<fbs::AppIdmUserLogin>(data->getData());
  const std::string user = login->username()->str();
  // The password goes to the login only; the copy is wiped right after.
  std::string password = login->password()->str();
  uint64_t handle = 0;
  const uint32_t r = PlcSymbolHandler::instance()->loginSymbolAccess(user, password, handle);
  volatile char* wipe = password.data();
  for (size_t i = 0; i < password.size(); ++i) wipe[i] = 0;
  // So is the queued copy of the request.
  if (message.held != nullptr && message.held->getData() != nullptr) {
    volatile auto* bytes = static_cast<volatile uint8_t*>(message.held->getData());
    for (size_t i = 0; i < message.held->getSize(); ++i) bytes[i] = 0;
  }
  if (r != 0) {
    message.callback(comm::datalayer::DL_PERMISSION_DENIED, nullptr);
    return;
  }
  if (handle != 0 && m_concentrator.addIdmUserHandle(user, handle) != 0) {
    PLC_NODES_TRACE_ERROR("Error inserting user handle '%d' in map", static_cast<int>(handle));
    (void)PlcSymbolHandler::instance()->logoutSymbolAccess(handle);
    message.callback(comm::datalayer::DL_ALREADY_EXISTS, nullptr);
    return;
  }
  Variant v;
  v.setValue(handle);
  message.callback(comm::datalayer::DL_OK, &v);
}

void AsyncWorker::loadApplicationAppCreate(AsyncWorkerMessage& message) {
  namespace fbs = plc::cmp::datalayer::fbs;
  const Variant* data = message.data;
  bool valid = data != nullptr && data->getType() == comm::datalayer::VariantType::FLATBUFFERS &&
               data->getData() != nullptr && data->getSize() >= 12;
  if (valid) {
    flatbuffers::Verifier verifier(static_cast<const uint8_t*>(data->getData()), data->getSize());
    valid = verifier.VerifyBuffer<fbs::AppLoadApplications>(nullptr);
  }
  if (!valid) {
    PLC_NODES_TRACE_WARNING("Type mismatch");
    message.callback(comm::datalayer::DL_TYPE_MISMATCH, nullptr);
    return;
  }
  const auto* table = flatbuffers::GetRoot<fbs::AppLoadApplications>(data->getData());
  const std::string path = table->path()->str();
  std::vector<std::string> applications;
  for (const auto* name : *table->applications())
    applications.push_back(name != nullptr ? name->str() : std::string());
  const uint32_t r = CmpDataLayer::instance().loadApplications(path, applications);
  if (r != 0) {
    PLC_NODES_TRACE_ERROR("Load application failed with status '%s'", plc::system::rtsResultToString(r));
    message.callback(comm::datalayer::DL_SUBMODULE_FAILURE, nullptr);
    return;
  }
  PLC_NODES_TRACE_MESSAGE("Load application successfully finished");
  message.callback(comm::datalayer::DL_OK, nullptr);
}

}  // namespace plc::cmp::datalayer
