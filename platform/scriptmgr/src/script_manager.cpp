/*
 * Delivers script requests to callbacks registered per family id. send(), sendToFamily() and
 * failInstance() queue a Job with a promise; pool threads in worker() take it, pass it through
 * deliver() and fulfil the promise. deliverTo() finds the family, counts the delivery as running
 * and calls the callback without holding a lock; requestInline() enters there directly. Two
 * mutexes split the state: m_queueMutex guards the queue and the stop flag, m_mutex the
 * registrations, instances and their records. No method here holds both at once.
 */
#include "platform/scriptmgr/script_manager.h"

#include <algorithm>
#include <utility>

namespace platform::scriptmgr {

namespace {

// Both bounds are inclusive, and a family id lies outside its own range: 0x20216 goes to 0x20200,
// while 0x20217 and 0x20200 itself go nowhere. Ranges must not overlap, as familyOfRequest() takes
// the first match.
struct Route {
  std::uint32_t first;
  std::uint32_t last;
  std::uint32_t family;
};

// Which request ids each family id receives.
constexpr Route ROUTES[] = {
    {0x20201, 0x20216, 0x20200}, {0x20001, 0x2001A, 0x20000}, {0x20101, 0x2010B, 0x20100},
    {0x21001, 0x21006, 0x21000}, {0x21101, 0x2110A, 0x21100}, {0x20A01, 0x20A06, 0x20A00},
    {0x20B01, 0x20B04, 0x20B00}, {0x21201, 0x21206, 0x21200}, {0x22001, 0x22003, 0x22000},
};

// The family whose callback this thread is running, null outside a callback. Family is a private
// type of ScriptManager, so the pointer is untyped; it is only compared, never dereferenced.
thread_local const void* t_currentFamily = nullptr;

}  // namespace

std::optional<std::uint32_t> familyOfRequest(std::uint32_t requestId) {
  for (const Route& route : ROUTES) {
    if (requestId >= route.first && requestId <= route.last) return route.family;
  }
  return std::nullopt;
}

// One registration of a family id: the callback and the number of its
// deliveries in progress. Unregistering removes it from the map (no new
// delivery finds it) and then waits until running reaches zero.
struct ScriptManager::Family {
  RequestCallback callback;
  // Guarded by the manager's m_mutex.
  std::size_t running = 0;
};

ScriptManager::ScriptManager(const Options& options) : m_queueLimit(options.queueLimit) {
  // The table entries capture nothing; each gets the manager back from the handle passed as first
  // argument.
  m_table.handle = this;
  m_table.registerRequestCallback = [](void* h, std::uint32_t id, const RequestCallback& cb) {
    return static_cast<ScriptManager*>(h)->registerRequestCallback(id, cb);
  };
  m_table.unregisterRequestCallback = [](void* h, std::uint32_t id) {
    return static_cast<ScriptManager*>(h)->unregisterRequestCallback(id);
  };
  m_table.registerErrorHandler = [](void* h, std::uint32_t id, const ErrorHandler& handler) {
    return static_cast<ScriptManager*>(h)->registerErrorHandler(id, handler);
  };
  m_table.setCurrentCodePosition = [](void* h, const std::string& instance, const std::string& source,
                                      const std::uint64_t& line) {
    return static_cast<ScriptManager*>(h)->setCurrentCodePosition(instance, source, line);
  };
  m_table.getAttachedObjects = [](void* h, const std::string& instance, std::set<std::string>& objects) {
    return static_cast<ScriptManager*>(h)->getAttachedObjects(instance, objects);
  };
  m_table.attachObject = [](void* h, const std::string& instance, const std::string& object) {
    return static_cast<ScriptManager*>(h)->attachObject(instance, object);
  };
  m_table.detachObject = [](void* h, const std::string& instance, const std::string& object) {
    return static_cast<ScriptManager*>(h)->detachObject(instance, object);
  };
  m_table.getInstances = [](void* h, std::vector<std::string>& instances) {
    return static_cast<ScriptManager*>(h)->getInstances(instances);
  };
  // At least one thread even when 0 is asked for, or queued requests would wait forever.
  const unsigned count = std::max(1u, options.threads);
  for (unsigned i = 0; i < count; ++i) m_threads.emplace_back([this] { worker(); });
}

ScriptManager::~ScriptManager() {
  {
    // Set under the mutex, so a worker that has just checked its wait condition but does not sleep
    // yet cannot miss the notification.
    std::lock_guard lock(m_queueMutex);
    m_stopping = true;
  }
  m_queueCv.notify_all();
  // Waits for callbacks still running. Only after the joins can no worker pop from the queue, so
  // the leftovers are then read without the lock.
  for (auto& thread : m_threads) thread.join();
  // Requests never delivered are answered, not dropped.
  for (auto& job : m_queue) job->promise.set_value(Answer{SCRIPTMGR_STOPPED, {}});
}

ScriptManagerResult ScriptManager::registerRequestCallback(std::uint32_t familyId, const RequestCallback& callback) {
  // Checked before the refusal mark, so an empty callback does not use up a pending
  // refuseRegistration().
  if (!callback) return SCRIPTMGR_BAD_ARGUMENT;
  std::lock_guard lock(m_mutex);
  // erase() removes the mark as it tests it, so one mark fails one registration.
  if (m_refuse.erase(familyId) != 0) return script::manager::SCRIPT_MGR_FAILED;
  // A new Family each time: deliveries in progress keep the old object with its own callback and
  // count.
  auto family = std::make_shared<Family>();
  family->callback = callback;
  // A second registration replaces the first for new deliveries.
  m_families[familyId] = std::move(family);
  // Counts successful registrations; unregistering does not lower it.
  ++m_registrations[familyId];
  return script::manager::SCRIPT_MGR_OK;
}

ScriptManagerResult ScriptManager::unregisterRequestCallback(std::uint32_t familyId) {
  std::unique_lock lock(m_mutex);
  auto it = m_families.find(familyId);
  if (it == m_families.end()) return script::manager::SCRIPT_MGR_OK;
  // This reference keeps the Family alive after the erase, since the wait below reads its count.
  std::shared_ptr<Family> family = it->second;
  m_families.erase(it);
  // A callback that unregisters its own family does not wait for itself.
  const std::size_t self = t_currentFamily == family.get() ? 1 : 0;
  // The wait releases m_mutex, which deliverTo() needs to lower the count. With three deliveries
  // on other threads it lasts until 0; a callback that unregisters its own family sees running 1
  // and self 1 and goes on at once.
  m_familyIdle.wait(lock, [&] { return family->running <= self; });
  return script::manager::SCRIPT_MGR_OK;
}

ScriptManagerResult ScriptManager::registerErrorHandler(std::uint32_t id, const ErrorHandler& handler) {
  std::lock_guard lock(m_mutex);
  // Shared, so deliver() can take a reference under the lock and call it unlocked, even if another
  // handler is registered meanwhile. An empty handler clears the entry, but the id is stored
  // either way.
  m_errorHandler = handler ? std::make_shared<ErrorHandler>(handler) : nullptr;
  m_errorHandlerId = id;
  return script::manager::SCRIPT_MGR_OK;
}

ScriptManagerResult ScriptManager::setCurrentCodePosition(const std::string& instance, const std::string& source,
                                                          std::uint64_t line) {
  std::lock_guard lock(m_mutex);
  // Not checked against m_instances: a position is kept for any name, and the latest replaces the
  // one before.
  m_positions[instance] = CodePosition{source, line};
  return script::manager::SCRIPT_MGR_OK;
}

ScriptManagerResult ScriptManager::getAttachedObjects(const std::string& instance,
                                                      std::set<std::string>& objects) const {
  std::lock_guard lock(m_mutex);
  // An unknown instance leaves objects as it was; a known one with nothing attached gives an empty
  // set.
  if (std::find(m_instances.begin(), m_instances.end(), instance) == m_instances.end()) return SCRIPTMGR_BAD_ARGUMENT;
  auto it = m_attached.find(instance);
  if (it == m_attached.end()) {
    objects.clear();
  } else {
    objects = it->second;
  }
  return script::manager::SCRIPT_MGR_OK;
}

ScriptManagerResult ScriptManager::attachObject(const std::string& instance, const std::string& object) {
  std::lock_guard lock(m_mutex);
  if (std::find(m_instances.begin(), m_instances.end(), instance) == m_instances.end()) return SCRIPTMGR_BAD_ARGUMENT;
  m_attached[instance].insert(object);
  return script::manager::SCRIPT_MGR_OK;
}

ScriptManagerResult ScriptManager::detachObject(const std::string& instance, const std::string& object) {
  std::lock_guard lock(m_mutex);
  if (std::find(m_instances.begin(), m_instances.end(), instance) == m_instances.end()) return SCRIPTMGR_BAD_ARGUMENT;
  // Detaching an object that was never attached changes nothing and still answers OK.
  m_attached[instance].erase(object);
  return script::manager::SCRIPT_MGR_OK;
}

ScriptManagerResult ScriptManager::getInstances(std::vector<std::string>& instances) const {
  std::lock_guard lock(m_mutex);
  instances = m_instances;
  return script::manager::SCRIPT_MGR_OK;
}

void ScriptManager::addInstance(const std::string& instance) {
  std::lock_guard lock(m_mutex);
  // Adding a name twice keeps one entry, and getInstances() reports names in the order they were
  // added.
  if (std::find(m_instances.begin(), m_instances.end(), instance) == m_instances.end()) m_instances.push_back(instance);
}

std::future<Answer> ScriptManager::queue(std::unique_ptr<Job> job) {
  // Taken first, because the job is moved away below and may be finished by a worker before this
  // method returns.
  std::future<Answer> future = job->promise.get_future();
  {
    std::lock_guard lock(m_queueMutex);
    // A refusal arrives as an answer in the future. The bound covers waiting jobs only, not those
    // a worker has taken: with a limit of 2, a third waiting request is refused.
    if (m_stopping || m_queue.size() >= m_queueLimit) {
      job->promise.set_value(Answer{SCRIPTMGR_STOPPED, {}});
      return future;
    }
    m_queue.push_back(std::move(job));
  }
  m_queueCv.notify_one();
  return future;
}

std::future<Answer> ScriptManager::send(const std::string& instance, std::uint32_t requestId,
                                        const comm::datalayer::Variant& request) {
  auto job = std::make_unique<Job>();
  job->instance = instance;
  job->requestId = requestId;
  job->request = request;
  return queue(std::move(job));
}

std::future<Answer> ScriptManager::sendToFamily(const std::string& instance, std::uint32_t familyId,
                                                std::uint32_t requestId, const comm::datalayer::Variant& request) {
  auto job = std::make_unique<Job>();
  job->instance = instance;
  job->requestId = requestId;
  job->request = request;
  job->familyId = familyId;
  return queue(std::move(job));
}

Answer ScriptManager::request(const std::string& instance, std::uint32_t requestId,
                              const comm::datalayer::Variant& request) {
  // Blocks the caller. Inside a callback on the pool it holds one thread while waiting for
  // another, so a pool of one would never finish.
  return send(instance, requestId, request).get();
}

ScriptManagerResult ScriptManager::failInstance(const std::string& instance) {
  auto job = std::make_unique<Job>();
  job->instance = instance;
  job->isFailure = true;
  std::future<Answer> future = job->promise.get_future();
  {
    std::lock_guard lock(m_queueMutex);
    // Only the stop flag is checked, so a failure is queued even when the queue is at its limit.
    if (m_stopping) return SCRIPTMGR_STOPPED;
    m_queue.push_back(std::move(job));
  }
  m_queueCv.notify_one();
  return future.get().result;
}

void ScriptManager::worker() {
  for (;;) {
    std::unique_ptr<Job> job;
    {
      std::unique_lock lock(m_queueMutex);
      m_queueCv.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
      // Stopping wins over waiting jobs; the destructor answers those.
      if (m_stopping) return;
      job = std::move(m_queue.front());
      m_queue.pop_front();
    }
    // Runs without the queue lock, so other workers can take jobs and a callback may itself call
    // send().
    Answer answer = deliver(*job);
    job->promise.set_value(std::move(answer));
  }
}

Answer ScriptManager::deliver(Job& job) {
  Answer answer;
  if (job.isFailure) {
    std::shared_ptr<ErrorHandler> handler;
    {
      std::lock_guard lock(m_mutex);
      handler = m_errorHandler;
    }
    answer.result = handler ? (*handler)(job.instance) : SCRIPTMGR_NO_HANDLER;
    return answer;
  }
  deliverTo(job.instance, job.requestId, job.familyId, job.request, answer);
  return answer;
}

void ScriptManager::requestInline(const std::string& instance, std::uint32_t requestId,
                                  const comm::datalayer::Variant& request, Answer& answer) {
  deliverTo(instance, requestId, std::nullopt, request, answer);
}

void ScriptManager::deliverTo(const std::string& instance, std::uint32_t requestId,
                              std::optional<std::uint32_t> routed, const comm::datalayer::Variant& request,
                              Answer& answer) {
  // An explicit family bypasses the route table but must still be registered.
  const auto familyId = routed ? routed : familyOfRequest(requestId);
  if (!familyId) {
    answer.result = SCRIPTMGR_NO_ROUTE;
    return;
  }
  std::shared_ptr<Family> family;
  {
    std::lock_guard lock(m_mutex);
    auto it = m_families.find(*familyId);
    if (it == m_families.end()) {
      answer.result = SCRIPTMGR_NO_CALLBACK;
      return;
    }
    family = it->second;
    // Raised under the same lock as the lookup. Otherwise unregisterRequestCallback() could erase
    // the family in between, read 0 and return while this callback is about to start.
    ++family->running;
  }
  // Saved and restored because a callback may call requestInline() and so run another family's
  // callback on the same thread.
  const void* previous = t_currentFamily;
  t_currentFamily = family.get();
  answer.result = family->callback(requestId, &request, &answer.response, instance);
  t_currentFamily = previous;
  {
    std::lock_guard lock(m_mutex);
    --family->running;
  }
  // One condition variable serves all families, so every waiter is woken and checks its own count.
  m_familyIdle.notify_all();
}

std::set<std::uint32_t> ScriptManager::registeredFamilies() const {
  std::lock_guard lock(m_mutex);
  std::set<std::uint32_t> ids;
  for (const auto& [id, family] : m_families) ids.insert(id);
  return ids;
}

std::optional<CodePosition> ScriptManager::codePosition(const std::string& instance) const {
  std::lock_guard lock(m_mutex);
  auto it = m_positions.find(instance);
  if (it == m_positions.end()) return std::nullopt;
  return it->second;
}

std::size_t ScriptManager::registrationCount(std::uint32_t familyId) const {
  std::lock_guard lock(m_mutex);
  auto it = m_registrations.find(familyId);
  return it == m_registrations.end() ? 0 : it->second;
}

std::uint32_t ScriptManager::errorHandlerId() const {
  std::lock_guard lock(m_mutex);
  return m_errorHandlerId;
}

std::size_t ScriptManager::callbacksRunning() const {
  std::lock_guard lock(m_mutex);
  std::size_t count = 0;
  for (const auto& [id, family] : m_families) count += family->running;
  return count;
}

void ScriptManager::refuseRegistration(std::uint32_t familyId) {
  std::lock_guard lock(m_mutex);
  // Being a set, it refuses only one registration even if the id is marked twice.
  m_refuse.insert(familyId);
}

}  // namespace platform::scriptmgr
