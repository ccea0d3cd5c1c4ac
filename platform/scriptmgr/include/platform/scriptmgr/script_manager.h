#pragma once
// Stand-in of the outside script manager: the ScriptMgrIfT table, family
// callbacks keyed by family id with request ids routed to them, a pool of
// its own threads that delivers requests, attached objects and code
// positions per script instance, and a test driver that sends requests,
// waits for their answers and fails instances.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "comm/datalayer/variant.h"
#include "script/manager/script_mgr_if.h"

namespace platform::scriptmgr {

using script::manager::ErrorHandler;
using script::manager::RequestCallback;
using script::manager::ScriptManagerResult;

// The stand-in's own answers (not produced by any family).
inline constexpr ScriptManagerResult SCRIPTMGR_NO_ROUTE = 0xF0000101u;      // request id of no family
inline constexpr ScriptManagerResult SCRIPTMGR_NO_CALLBACK = 0xF0000102u;   // family not registered
inline constexpr ScriptManagerResult SCRIPTMGR_STOPPED = 0xF0000103u;       // pool stopped, queue full
inline constexpr ScriptManagerResult SCRIPTMGR_NO_HANDLER = 0xF0000104u;    // no error handler
inline constexpr ScriptManagerResult SCRIPTMGR_BAD_ARGUMENT = 0xF0000105u;  // empty instance name

// The family id that a request id is delivered under; nullopt for none.
std::optional<std::uint32_t> familyOfRequest(std::uint32_t requestId);

struct Answer {
  ScriptManagerResult result = 0;
  comm::datalayer::Variant response;
};

struct CodePosition {
  std::string source;
  std::uint64_t line = 0;
};

struct Options {
  unsigned threads = 4;
  // Requests waiting for a thread; at the bound send() refuses.
  std::size_t queueLimit = 1024;
};

class ScriptManager {
 public:
  explicit ScriptManager(const Options& options = Options());
  ~ScriptManager();
  ScriptManager(const ScriptManager&) = delete;
  ScriptManager& operator=(const ScriptManager&) = delete;

  // The table handed to the library; valid while this object lives.
  const ScriptMgrIfT* table() const { return &m_table; }

  // Table words, also callable directly.
  ScriptManagerResult registerRequestCallback(std::uint32_t familyId, const RequestCallback& callback);
  ScriptManagerResult unregisterRequestCallback(std::uint32_t familyId);
  ScriptManagerResult registerErrorHandler(std::uint32_t id, const ErrorHandler& handler);
  ScriptManagerResult setCurrentCodePosition(const std::string& instance, const std::string& source,
                                             std::uint64_t line);
  ScriptManagerResult getAttachedObjects(const std::string& instance, std::set<std::string>& objects) const;
  ScriptManagerResult attachObject(const std::string& instance, const std::string& object);
  ScriptManagerResult detachObject(const std::string& instance, const std::string& object);
  ScriptManagerResult getInstances(std::vector<std::string>& instances) const;

  // Test driver.
  // A known script instance; requests may name only these.
  void addInstance(const std::string& instance);
  // Queues the request for a pool thread; the future gives result and response.
  std::future<Answer> send(const std::string& instance, std::uint32_t requestId,
                           const comm::datalayer::Variant& request);
  // As send(), delivered to the callback of the given family id whatever
  // the routing says (a request id a family does not know).
  std::future<Answer> sendToFamily(const std::string& instance, std::uint32_t familyId, std::uint32_t requestId,
                                   const comm::datalayer::Variant& request);
  // The delivery path of one request run on the calling thread, without
  // the pool (benchmarks); the response is written into `answer`.
  void requestInline(const std::string& instance, std::uint32_t requestId, const comm::datalayer::Variant& request,
                     Answer& answer);
  // send() and wait.
  Answer request(const std::string& instance, std::uint32_t requestId, const comm::datalayer::Variant& request);
  // Calls the error handler for the instance on a pool thread and waits.
  ScriptManagerResult failInstance(const std::string& instance);

  std::set<std::uint32_t> registeredFamilies() const;
  std::optional<CodePosition> codePosition(const std::string& instance) const;
  std::size_t registrationCount(std::uint32_t familyId) const;
  std::uint32_t errorHandlerId() const;
  // Requests whose callback is running now.
  std::size_t callbacksRunning() const;

  // Refuse the next registration of this family id (test of the library's
  // evaluation of registration results).
  void refuseRegistration(std::uint32_t familyId);

 private:
  struct Family;
  struct Job {
    std::string instance;
    std::uint32_t requestId = 0;
    comm::datalayer::Variant request;
    std::promise<Answer> promise;
    bool isFailure = false;
    std::optional<std::uint32_t> familyId;
  };
  std::future<Answer> queue(std::unique_ptr<Job> job);
  void worker();
  Answer deliver(Job& job);
  void deliverTo(const std::string& instance, std::uint32_t requestId, std::optional<std::uint32_t> familyId,
                 const comm::datalayer::Variant& request, Answer& answer);

  ScriptMgrIfT m_table{};
  mutable std::mutex m_mutex;
  std::condition_variable m_familyIdle;
  std::map<std::uint32_t, std::shared_ptr<Family>> m_families;
  std::map<std::uint32_t, std::size_t> m_registrations;
  std::set<std::uint32_t> m_refuse;
  std::shared_ptr<ErrorHandler> m_errorHandler;
  std::uint32_t m_errorHandlerId = 0;
  std::map<std::string, std::set<std::string>> m_attached;
  std::map<std::string, CodePosition> m_positions;
  std::vector<std::string> m_instances;

  std::mutex m_queueMutex;
  std::condition_variable m_queueCv;
  std::deque<std::unique_ptr<Job>> m_queue;
  bool m_stopping = false;
  std::size_t m_queueLimit;
  std::vector<std::thread> m_threads;
};

}  // namespace platform::scriptmgr
