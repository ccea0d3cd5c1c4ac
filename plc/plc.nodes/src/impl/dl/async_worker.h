#pragma once
// Runs the component's long requests (load and delete of applications,
// configuration load and save, user logins) on a thread of its own and
// answers them through the request's callback.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <functional>
#include <string>
#include <thread>
#include <unordered_map>

#include "admin.h"
#include "concentrator.h"

namespace plc::cmp::datalayer {

struct AsyncWorkerMessage {
  AsyncWorkerMsgType type = AsyncWorkerMsgType::None;
  comm::datalayer::v2_9_11::Address address;
  uint32_t ownSegments = 0;
  const comm::datalayer::Variant* data = nullptr;
  ResponseCallback callback;
  const comm::datalayer::IProviderNode* node = nullptr;
  // The queued copy of the request value that `data` points to: the
  // provider frees its own at the request's time-out, which can come while
  // the request still waits behind a long one.
  std::shared_ptr<comm::datalayer::Variant> held;
};

class AsyncWorker : public Admin {
 public:
  explicit AsyncWorker(Concentrator& concentrator);
  ~AsyncWorker() override;

  // Queues a copy; requests wait in order up to the bound of
  // plcTreeLimits(), beyond it one is answered DL_TOO_MANY_OPERATIONS at once.
  void setMessage(const AsyncWorkerMessage& message);
  // Requests of that node still queued go on without it; a running error
  // response on it is waited for.
  [[gnu::visibility("hidden")]] void forgetNode(const comm::datalayer::IProviderNode* node);
  uint32_t m_status = 0;

 private:
  friend struct AsyncWorkerTestAccess;

  // The body of the worker thread.
  static void workerThread(AsyncWorker& worker);
  [[gnu::visibility("hidden")]] void dispatch(AsyncWorkerMessage& message);
  [[gnu::visibility("hidden")]] void commonRequest(AsyncWorkerMessage& message);
  void commonRead(AsyncWorkerMessage& message) { commonRequest(message); }
  void commonWrite(AsyncWorkerMessage& message) { commonRequest(message); }
  void commonCreate(AsyncWorkerMessage& message) { commonRequest(message); }
  void commonRemove(AsyncWorkerMessage& message) { commonRequest(message); }
  void deleteApplicationAppRemove(AsyncWorkerMessage& message);
  void loadApplicationAppCreate(AsyncWorkerMessage& message);
  void saveConfigurationProgramsWrite(AsyncWorkerMessage& message);
  void loadConfigurationProgramsWrite(AsyncWorkerMessage& message);
  void idmCreateUserHandle(AsyncWorkerMessage& message);

  // Started in the constructor's body, once every member below exists.
  std::thread m_thread;
  bool m_stop = false;  // under m_queueMutex
  Concentrator& m_concentrator;
  mutable InheritMutex m_queueMutex;
  std::condition_variable_any m_queueCondition;
  std::deque<AsyncWorkerMessage> m_queue;
  using Handler = std::function<void(AsyncWorkerMessage&)>;
  // Keyed by the normalised full address.
  std::unordered_map<std::string, Handler> m_readHandlers;
  std::unordered_map<std::string, Handler> m_writeHandlers;
  std::unordered_map<std::string, Handler> m_createHandlers;
  std::unordered_map<std::string, Handler> m_removeHandlers;
  // The node of the request taken and the node of a running error response.
  const comm::datalayer::IProviderNode* m_current = nullptr;  // under m_queueMutex
  const comm::datalayer::IProviderNode* m_running = nullptr;  // under m_queueMutex
};

}  // namespace plc::cmp::datalayer
