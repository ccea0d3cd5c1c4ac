/*
 * Connects the script manager's requests to the classes that carry them out. ReqHandler creates
 * one object for each request family and wraps it in a callback, and MotionRequestManager
 * registers those callbacks and owns the data layer client. init builds the handler, start
 * connects and registers, stop unregisters and then deletes the client, and deinit deletes the
 * handler. The callbacks point into the handler, so stop has to come before deinit.
 */
#include "manager/motion_request_manager.h"

#include "comm/datalayer/iclient.h"
#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/variant.h"
#include "manager/requests/motion_axs_cmd_requests.h"
#include "manager/requests/motion_axs_state_requests.h"
#include "manager/requests/motion_kin_cmd_requests.h"
#include "manager/requests/motion_kin_state_requests.h"
#include "manager/requests/motion_misc_requests.h"
#include "motion/script/debug_trace.h"

namespace motion::script {

using ::script::manager::ScriptManagerResult;

template <class Family>
void ReqHandler::addReqHandler(std::uint32_t familyId, IScriptCmp* cmp) {
  auto family = std::make_unique<Family>(cmp);
  ::script::manager::IRequests* object = family.get();
  // The callback keeps the raw pointer. That works because the vector moves only the unique_ptr
  // when it grows; the family object itself stays where it is.
  m_families.push_back(std::move(family));
  // emplace keeps the first entry, so registering a second family under the same id would not
  // replace the callback.
  m_callbacks.emplace(familyId, [object](std::uint32_t requestId, const comm::datalayer::Variant* request,
                                         comm::datalayer::Variant* response,
                                         const std::string& instance) -> ScriptManagerResult {
    // The id of a successful answer is the request id with the top bit set: request 0x20201 gives
    // 0x80020201. The family gets it by reference and may overwrite it.
    std::uint32_t responseId = requestId | RESPONSE_SUCCESS_FLAG;
    const ScriptManagerResult result = object->handleRequest(instance, requestId, request, responseId, response);
    // The response id decides before the result does: ReqHelper::cmdFinish returns 0 even for a
    // failed command and signals the failure only through this id.
    if (responseId == RESPONSE_FAILED) return ::script::manager::SCRIPT_MGR_FAILED;
    if (responseId == RESPONSE_PREP_LIMIT) return ::script::manager::SCRIPT_MGR_PREPARATION_LIMIT;
    return result;
  });
}

ReqHandler::ReqHandler(IScriptCmp* cmp) : m_cmp(cmp) {
  addReqHandler<MotionAxsCmdRequests>(0x20200, cmp);
  // A class that serves several families gets a separate object for each id, so members of one are
  // not shared with the other.
  addReqHandler<MotionKinCmdRequests>(0x20000, cmp);
  addReqHandler<MotionKinCmdRequests>(0x20100, cmp);
  addReqHandler<MotionKinStateRequests>(0x21000, cmp);
  addReqHandler<MotionAxsStateRequests>(0x21100, cmp);
  addReqHandler<MotionMiscRequests>(0x20A00, cmp);
  addReqHandler<MotionMiscRequests>(0x20B00, cmp);
  addReqHandler<MotionMiscRequests>(0x21200, cmp);
  addReqHandler<MotionMiscRequests>(0x22000, cmp);
}

ReqHandler::~ReqHandler() {
  // The callbacks refer to the families: drop them first.
  m_callbacks.clear();
  m_families.clear();
}

// Frees neither the client nor the handler: stop and deinit do that and have to run before the
// object is deleted.
MotionRequestManager::~MotionRequestManager() = default;

std::uint32_t MotionRequestManager::init(IScriptCmp* cmp) {
  m_cmp = cmp;
  delete m_handler;
  // A repeated init deletes the old handler and its callbacks, so they must not be registered any
  // more at that point.
  m_handler = new ReqHandler(cmp);
  return 0;
}

std::uint32_t MotionRequestManager::connectToDatalayer() {
  // An existing client is kept, so a second start does not open another connection.
  if (m_client.load() != nullptr) return 0;
  comm::datalayer::IDataLayerFactory* factory = m_cmp != nullptr ? m_cmp->getDataLayer() : nullptr;
  if (factory == nullptr) {
    SCRIPT_TRACE_ERR("%s", "No datalayer available!");
    return ::script::manager::SCRIPT_MGR_FAILED;
  }
  comm::datalayer::IClient* client = factory->createClient(DATALAYER_ADDRESS);
  // A client that was created but is not connected is deleted here; m_client only ever receives a
  // connected one.
  if (client == nullptr || !client->isConnected()) {
    delete client;
    SCRIPT_TRACE_ERR("%s", "Datalayer client is not connected!");
    return ::script::manager::SCRIPT_MGR_FAILED;
  }
  m_client.store(client, std::memory_order_release);
  return 0;
}

// Connects first, so that a client exists by the time the first request can arrive. If the
// registration fails afterwards, the client stays until stop.
std::uint32_t MotionRequestManager::start() {
  const std::uint32_t connected = connectToDatalayer();
  if (::script::manager::isFailure(connected)) return connected;
  const std::uint32_t registered = registerRequestCallbacks();
  // Failures pass through unchanged and any other result becomes 0.
  return ::script::manager::isFailure(registered) || registered == 0 ? registered : 0;
}

std::uint32_t MotionRequestManager::stop() {
  // Unregister before deleting the client, because a running request may still use it. Without a
  // script manager or handler there is nothing to unregister and only the client goes.
  if (m_cmp != nullptr && m_cmp->getScriptMgrIf() != nullptr && m_handler != nullptr) unregisterRequestCallbacks();
  delete m_client.exchange(nullptr);
  return 0;
}

std::uint32_t MotionRequestManager::deinit() {
  delete m_handler;
  m_handler = nullptr;
  return 0;
}

std::uint32_t MotionRequestManager::registerRequestCallbacks() {
  const ScriptMgrIfT* mgr = m_cmp != nullptr ? m_cmp->getScriptMgrIf() : nullptr;
  if (mgr == nullptr) return ::script::manager::SCRIPT_MGR_NO_SCRIPT_MANAGER;
  if (m_handler == nullptr) return ::script::manager::SCRIPT_MGR_FAILED;
  // The script manager's answers are not evaluated: a refused family only
  // goes without requests.
  if (mgr->registerRequestCallback != nullptr) {
    // The map is sorted by family id, so the families are registered in ascending order.
    for (const auto& [familyId, callback] : m_handler->getCallbacks()) {
      mgr->registerRequestCallback(mgr->handle, familyId, callback);
    }
  }
  m_cmp->registerScriptMgrErrorHandler();
  return 0;
}

std::uint32_t MotionRequestManager::unregisterRequestCallbacks() {
  const ScriptMgrIfT* mgr = m_cmp != nullptr ? m_cmp->getScriptMgrIf() : nullptr;
  if (mgr == nullptr) return ::script::manager::SCRIPT_MGR_NO_SCRIPT_MANAGER;
  if (m_handler == nullptr || mgr->unregisterRequestCallback == nullptr) return 0;
  for (const auto& entry : m_handler->getCallbacks()) mgr->unregisterRequestCallback(mgr->handle, entry.first);
  // The error handler refers to the component, which may go after stop:
  // the script manager keeps an empty handler instead (it has no word to
  // unregister one).
  if (mgr->registerErrorHandler != nullptr) {
    mgr->registerErrorHandler(mgr->handle, 0x2DE00, ::script::manager::ErrorHandler());
  }
  return 0;
}

}  // namespace motion::script
