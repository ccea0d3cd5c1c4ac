/*
 * Moves trace units between their buffered writer and the writer of the outside service.
 * TraceConnect knows the service and the instances, a TraceInstance knows its units, and attach
 * and detach walk down this chain to registerWith and unregisterFrom. A state number steers the
 * walk: 0 is unnamed and left out, 1 waits for registration, 2 is registered, 3 is to be
 * unregistered. TraceUnitIndexed sets name and state of a single unit and then starts the same
 * walk. Destructors call upwards, so the connect has to outlive its instances and these their
 * units.
 */
#include "features/trace_mgmt/trace_itf_wrapper.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace common::log::trace {

namespace {
std::string bufferedIndexedName(uint32_t index) {
  return "unknown buffered3 trace with index " + std::to_string(index);
}
}  // namespace

TraceUnit::TraceUnit(TraceInstance& instance, const char* name, const EnablingState& state)
    : m_instance(instance), m_buffered(std::make_unique<LogBuffered3>(name, true)), m_inForce(m_buffered.get()),
      m_registeredFlags(state), m_state(1), m_name(name != nullptr ? name : "") {
  // Comes last, since from here on an attach in another thread can find the unit and call
  // registerWith on it.
  m_instance.add(this);
}

// State 0 makes registerTraceUnits pass over the unit until registerTraceUnitIndexed has given it
// a name.
TraceUnit::TraceUnit(TraceInstance& instance, uint32_t index, const EnablingState& state)
    : m_instance(instance), m_buffered(std::make_unique<LogBuffered3>(bufferedIndexedName(index).c_str(), true)),
      m_inForce(m_buffered.get()), m_registeredFlags(state), m_state(0), m_name("unknown trace") {
  m_instance.add(this);
}

TraceUnit::~TraceUnit() {
  // Has to happen while the object is still whole: the registration was given a callback that
  // captures this and the address of m_registeredFlags.
  if (!bufferedInForce()) unregisterFrom(m_instance.connect().service());
  m_instance.remove(this);
}

bool TraceUnit::enabled(TraceLevel level) const {
  const EnablingState& flags = bufferedInForce() ? m_bufferedFlags : m_registeredFlags;
  switch (level) {
    case TraceLevel::message: return flags.message.load(std::memory_order_relaxed);
    case TraceLevel::warning: return flags.warning.load(std::memory_order_relaxed);
    default: return flags.error.load(std::memory_order_relaxed);
  }
}

void TraceUnit::write(TraceLevel level, const char* file, const char* function, int line, const char* format,
                      va_list args) {
  // Repeats the check of the trace macros, because vCemInstanceTraceWrite and its va_list form can
  // also be called directly.
  if (!enabled(level)) return;
  ILogRealTime3* writer = m_inForce.load();
  if (writer == nullptr) return;
  LogParametersExtended parameters(1, m_instance.entity(), m_instance.origin(), file, function, line, format);
  writer->logRealTimeVaList(m_instance.code(level), &parameters, args);
}

std::string TraceUnit::name() const {
  std::lock_guard<std::mutex> lock(m_nameMutex);
  return m_name;
}

void TraceUnit::setName(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_nameMutex);
  m_name = name;
}

void TraceUnit::setBufferedFlags(bool message, bool warning, bool error) {
  m_bufferedFlags.message.store(message);
  m_bufferedFlags.warning.store(warning);
  m_bufferedFlags.error.store(error);
}

void TraceUnit::clearBufferedMessagesAndWarnings() {
  m_bufferedFlags.message.store(false);
  m_bufferedFlags.warning.store(false);
}

void TraceUnit::enablingStateCallback(const EnablingState& state) { m_registeredFlags = state; }

int32_t TraceUnit::registerWith(IRegistrationRealTime3* service) {
  if (service == nullptr) return TRACE_RESULT_NOT_AVAILABLE;
  ILogRealTime3* writer = m_buffered.get();
  const std::string unitName = name();
  const int32_t r = service->registerUnitWithState(&writer, unitName.c_str(), &m_registeredFlags,
                                                   [this](const EnablingState& s) { enablingStateCallback(s); });
  // A good result alone is not enough: the service must also have replaced the buffered writer
  // with one of its own.
  if (r >= 0 && writer != nullptr && writer != m_buffered.get()) {
    m_serviceWriter = writer;
    // m_serviceWriter is set before this store, because unregisterFrom takes it as the writer to
    // give back once the buffered one is no longer in force.
    m_inForce.store(writer);
    m_state.store(2);
    return r;
  }
  // Callers test for r < 0. A result of 1 with an unchanged writer is therefore turned into
  // TRACE_RESULT_NOT_AVAILABLE, which is negative as an int32_t.
  const int32_t failure = r >= 0 ? TRACE_RESULT_NOT_AVAILABLE : r;
  LogParametersExtended p(1, m_instance.entity(), m_instance.origin(), __FILE_NAME__, __func__, __LINE__,
                          "Failed to register trace unit '%s' with error code 0x%08X");
  // Written straight to the buffered writer, past the unit's flags, so the failure is logged even
  // if buffered traces are switched off. The state stays as it was.
  m_buffered->logRealTime(TRACE_CODE_ERROR, &p, unitName.c_str(), static_cast<uint32_t>(failure));
  return failure;
}

int32_t TraceUnit::unregisterFrom(IRegistrationRealTime3* service) {
  // Nothing is registered, which counts as success.
  if (bufferedInForce()) return TRACE_RESULT_OK;
  ILogRealTime3* old = m_serviceWriter;
  // Traces return to the buffered writer before the service is called, and they do so even if
  // there is no service or it reports a failure.
  m_inForce.store(m_buffered.get());
  m_serviceWriter = nullptr;
  if (service == nullptr) return TRACE_RESULT_NOT_AVAILABLE;
  const int32_t r = service->unregisterUnit(&old);
  if (r >= 0) {
    // Back to waiting, so a named unit survives repeated cycles: attach takes it from 1 to 2,
    // detach over 3 back to 1, and the next attach to 2 again.
    m_state.store(1);
    return r;
  }
  const std::string unitName = name();
  LogParametersExtended p(1, m_instance.entity(), m_instance.origin(), __FILE_NAME__, __func__, __LINE__,
                          "Failed to unregister trace unit '%s' with error code 0x%08X");
  m_buffered->logRealTime(TRACE_CODE_ERROR, &p, unitName.c_str(), static_cast<uint32_t>(r));
  return r;
}

TraceInstance::TraceInstance(uint32_t messageCode, uint32_t warningCode, uint32_t errorCode, const char* entity,
                             const char* origin, TraceConnect& connect)
    : m_codes{messageCode, warningCode, errorCode}, m_entity(entity != nullptr ? entity : ""), m_connect(connect) {
  // Only the constructor falls back on the snap's name.
  const char* snap = std::getenv("SNAP_NAME");
  // The first that applies wins: a non-empty argument, the snap's name, the fixed text.
  setOrigin(origin != nullptr && origin[0] != '\0' ? origin : (snap != nullptr ? snap : "unknownOrigin"));
  m_connect.add(this);
}

TraceInstance::~TraceInstance() { m_connect.remove(this); }

void TraceInstance::setOrigin(const char* origin) {
  std::lock_guard<std::mutex> lock(m_originMutex);
  // The old texts are kept, and each text is held by its own pointer so that its address stays the
  // same when the vector grows. The new text is stored before its address is published below.
  m_origins.push_back(std::make_unique<std::string>(origin != nullptr ? origin : ""));
  m_origin.store(m_origins.back()->c_str());
}

uint32_t TraceInstance::code(TraceLevel level) const { return m_codes[static_cast<int>(level)]; }

void TraceInstance::add(TraceUnit* unit) {
  std::lock_guard<std::mutex> lock(m_unitsMutex);
  m_units.push_back(unit);
}

void TraceInstance::remove(TraceUnit* unit) {
  std::lock_guard<std::mutex> lock(m_unitsMutex);
  m_units.erase(std::remove(m_units.begin(), m_units.end(), unit), m_units.end());
}

// Registers the units that wait in state 1. A failing unit does not stop the others, and the last
// failure is returned. The lock is held during the service calls, so a call that creates or
// destroys a unit of this instance on the same thread would deadlock.
int32_t TraceInstance::registerTraceUnits() {
  IRegistrationRealTime3* service = m_connect.service();
  if (service == nullptr) return TRACE_RESULT_NOT_AVAILABLE;
  std::lock_guard<std::mutex> lock(m_unitsMutex);
  int32_t result = TRACE_RESULT_OK;
  for (TraceUnit* unit : m_units) {
    if (unit->state() != 1 || !unit->bufferedInForce()) continue;
    const int32_t r = unit->registerWith(service);
    if (r < 0) result = r;
  }
  return result;
}

int32_t TraceInstance::unregisterTraceUnits(bool all) {
  IRegistrationRealTime3* service = m_connect.service();
  if (service == nullptr) return TRACE_RESULT_NOT_AVAILABLE;
  std::lock_guard<std::mutex> lock(m_unitsMutex);
  int32_t result = TRACE_RESULT_OK;
  for (TraceUnit* unit : m_units) {
    // With all set, registered units are marked first, so the whole instance is detached. Without
    // it, only units that unregisterTraceUnitIndexed has already put in state 3 are taken.
    if (all && unit->state() == 2) unit->setState(3);
    if (unit->state() != 3 || unit->bufferedInForce()) continue;
    const int32_t r = unit->unregisterFrom(service);
    if (r < 0) result = r;
  }
  return result;
}

void TraceInstance::disableAllBufferedTraceUnits() {
  std::lock_guard<std::mutex> lock(m_unitsMutex);
  // Registered units are left out, so after a detach they return to the buffered flags they had
  // before.
  for (TraceUnit* unit : m_units)
    if (unit->state() != 2) unit->clearBufferedMessagesAndWarnings();
}

TraceConnect& TraceConnect::singleton() {
  static TraceConnect connect;
  return connect;
}

void TraceConnect::add(TraceInstance* instance) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_instances.push_back(instance);
}

void TraceConnect::remove(TraceInstance* instance) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_instances.erase(std::remove(m_instances.begin(), m_instances.end(), instance), m_instances.end());
}

int32_t TraceConnect::attachTrace(IRegistrationRealTime3* service) {
  if (service == nullptr) return TRACE_RESULT_INVALID;
  // Stored before the walk, because registerTraceUnits fetches the service from here. It also
  // stays available for indexed units that get their name later.
  m_service.store(service);
  std::vector<TraceInstance*> instances;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Works on a copy so that m_mutex is not held while the service is called.
    instances = m_instances;
  }
  int32_t result = TRACE_RESULT_OK;
  for (TraceInstance* instance : instances) {
    const int32_t r = instance->registerTraceUnits();
    if (r < 0) result = r;
  }
  return result;
}

int32_t TraceConnect::detachTrace() {
  if (m_service.load() == nullptr) return TRACE_RESULT_NOT_AVAILABLE;
  std::vector<TraceInstance*> instances;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    instances = m_instances;
  }
  int32_t result = TRACE_RESULT_OK;
  for (TraceInstance* instance : instances) {
    const int32_t r = instance->unregisterTraceUnits(true);
    if (r < 0) result = r;
  }
  // Cleared only after the walk, which still needs the service to unregister the units. It is
  // dropped even if a unit reported a failure.
  m_service.store(nullptr);
  return result;
}

// Reaches the instances that exist now; one created later starts with the origin from its own
// constructor.
void TraceConnect::setOrigin(const char* origin) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (TraceInstance* instance : m_instances) instance->setOrigin(origin);
}

// Locks m_mutex first and then the unit list of one instance after the other. Code that holds a
// unit list's lock must not ask for m_mutex, or the two can deadlock.
void TraceConnect::disableAllBufferedTraceUnits() {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (TraceInstance* instance : m_instances) instance->disableAllBufferedTraceUnits();
}

TraceUnitIndexed::TraceUnitIndexed(TraceInstance& instance, uint32_t count, const EnablingState& state)
    : m_instance(instance) {
  // Indices start at 1. The vector is not changed after construction, so unit() can read it
  // without a lock.
  for (uint32_t i = 1; i <= count; ++i) m_units.push_back(std::make_unique<TraceUnit>(instance, i, state));
}

TraceUnitIndexed::~TraceUnitIndexed() = default;

TraceUnit* TraceUnitIndexed::unit(uint32_t index) const {
  // With ten units, index 1 is element 0 and index 10 is element 9, while 0 and 11 give null.
  if (index == 0 || index > m_units.size()) return nullptr;
  return m_units[index - 1].get();
}

int32_t TraceUnitIndexed::registerTraceUnitIndexed(uint32_t index, const char* name) {
  TraceUnit* u = unit(index);
  if (u == nullptr || name == nullptr) return TRACE_RESULT_INVALID;
  const std::string oldName = u->name();
  const int oldState = u->state();
  // The name comes before state 1, because from that state on an attach in another thread may
  // register the unit under the name it finds.
  u->setName(name);
  u->setState(1);
  const int32_t r = m_instance.registerTraceUnits();
  // Without an attached service the result is TRACE_RESULT_NOT_AVAILABLE. The unit then gets its
  // old name and state 0 again, and a later attach does not pick it up, so the call has to be
  // repeated after attaching.
  if (r < 0) {
    u->setState(0);
    u->setName(oldName);
    (void)oldState;
  }
  return r;
}

int32_t TraceUnitIndexed::unregisterTraceUnitIndexed(uint32_t index) {
  TraceUnit* u = unit(index);
  if (u == nullptr) return TRACE_RESULT_INVALID;
  u->setState(3);
  // Passing false leaves the other registered units in state 2 untouched.
  const int32_t r = m_instance.unregisterTraceUnits(false);
  if (r >= 0) {
    // unregisterFrom leaves the unit in state 1. Setting 0 keeps the next attach from registering
    // it again before it has a new name.
    u->setState(0);
    u->setName("unknown trace");
  }
  return r;
}

void TraceUnitIndexed::disableAllBufferedTraceUnitsIndexed() {
  for (auto& u : m_units)
    if (u->state() != 2) u->clearBufferedMessagesAndWarnings();
}

void TraceUnitIndexed::enableBuffered(uint32_t index, bool on) {
  // Switches all three levels, errors included, unlike clearBufferedMessagesAndWarnings. While the
  // unit is registered this has no visible effect, since the registered flags count then.
  if (TraceUnit* u = unit(index); u != nullptr) u->setBufferedFlags(on, on, on);
}

}  // namespace common::log::trace
