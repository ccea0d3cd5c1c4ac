/*
 * Turns trace and diagnosis calls into journal entries and in-memory records, keeps the list of
 * pending diagnoses and delivers raised events to callbacks. A log call is checked, its text is
 * formatted, and the result goes to journal() and then into the shared Record; a diagnosis call
 * also looks up registered texts and sets or resets a pending entry on the way. The trace and
 * distributor services each run one worker thread that takes items from a queue and releases the
 * service's mutex while a callback runs. Their m_busy flag and m_idle condition let flush and
 * unregistration wait for that thread.
 */
#include "platform/logsvc/log_services.h"

#include <sys/stat.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/log/clock.h"
#include "common/log/constants.h"
#include "common/log/send_log.h"
#include "registration_file_generated.h"

extern "C" {
// Schema handed to the converter with the JSON text of a registration file.
extern const unsigned char registration_file_bfbs[];
extern const unsigned int registration_file_bfbs_len;
}

namespace platform::logsvc {

namespace trace = common::log::trace;
namespace diag = common::log::diagnosis;
namespace dist = common::log::diagnosis::distributor;
using comm::datalayer::Variant;

namespace {
constexpr int32_t RESULT_OK = 0;
// A file whose texts were taken; callers that test for a negative failure and
// callers that wait for "registered" both read it right.
constexpr int32_t RESULT_REGISTERED = 1;
constexpr int32_t RESULT_INVALID = -1;
constexpr int32_t RESULT_NOT_FOUND = -2;
constexpr int32_t RESULT_FILE = -3;
constexpr int32_t RESULT_FULL = -4;
// Counts the terminating zero, so a formatted text keeps at most 1023 characters.
constexpr size_t TEXT_BOUND = 1024;

// A std::string must not be built from a null pointer, and the optional fields of the log
// parameters may be null.
std::string text(const char* value) { return value != nullptr ? value : ""; }

// The caller's format filled into a bounded buffer; a null format is empty text.
__attribute__((format(printf, 1, 0))) std::string format(const char* fmt, va_list args) {
  if (fmt == nullptr) return {};
  char buffer[TEXT_BOUND];
  va_list copy;
  // vsnprintf uses up the list it is given; the copy leaves the caller's list as it was.
  va_copy(copy, args);
  const int n = std::vsnprintf(buffer, sizeof(buffer), fmt, copy);
  va_end(copy);
  // Negative means the format could not be converted. A result of 1024 or more is no failure: the
  // buffer then holds the cut, terminated text.
  if (n < 0) return {};
  return buffer;
}

// Fixed width, so codes line up and compare as text: 0xF1234 becomes "0x000F1234", ten characters
// and the zero, which fits the buffer.
std::string hex(uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), "0x%08" PRIX32, value);
  return buffer;
}

// Accepts one to eight hex digits with or without the prefix and writes out on success alone.
// "0x0A1F" goes through 0, 10, 161 and 2591. A bare "0x" keeps its prefix, because the size must
// exceed 2, and then fails at the "x".
bool parseHex(const char* value, uint32_t& out) {
  if (value == nullptr) return false;
  std::string s = value;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s = s.substr(2);
  // Eight digits fill 32 bits exactly, so the multiplication below cannot overflow.
  if (s.empty() || s.size() > 8) return false;
  uint32_t v = 0;
  for (char c : s) {
    uint32_t d;
    if (c >= '0' && c <= '9')
      d = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      d = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      d = static_cast<uint32_t>(c - 'A' + 10);
    else
      return false;
    v = v * 16u + d;
  }
  out = v;
  return true;
}

void journal(const char* type, int level, uint32_t mainCode, uint32_t detailedCode, const std::string& mainText,
             const std::string& detailedText, const std::string& entity, const std::string& origin,
             const std::string& unit, const std::string& file, const std::string& function, int32_t line,
             const std::string& description) {
  // Levels follow levelOf: 2 is an error, 1 a warning, and the rest goes out as information.
  const common::log::PriorityType priority = level == 2   ? common::log::PRIORITY_ERROR
                                             : level == 1 ? common::log::PRIORITY_WARNING
                                                          : common::log::PRIORITY_INFO;
  const common::log::Timestamp now = common::log::Clock(common::log::CLOCK_ID_REALTIME).getTimestamp();
  const std::string lineText = std::to_string(line);
  // The strings made by hex() live until this call returns, so the pointers into them hold for its
  // duration.
  common::log::sendLogNoVaList(type, priority, now, "", hex(mainCode).c_str(), mainText.c_str(),
                               hex(detailedCode).c_str(), detailedText.c_str(), entity.c_str(), origin.c_str(),
                               unit.c_str(), file.c_str(), function.c_str(), lineText.c_str(), description.c_str());
}
}  // namespace

int levelOf(uint32_t code) {
  // Bits above 19 are ignored: 0x080F0001 shifts to 0x080F, the mask leaves 0xF, and the level is
  // 2. Callers treat -1 as an invalid code.
  switch ((code >> 16) & 0xFu) {
    case 0xAu: return 0;
    case 0xEu: return 1;
    case 0xFu: return 2;
    default: return -1;
  }
}

// ---- record ----

void Record::add(Entry entry) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Capacity 0 keeps nothing and counts nothing. Without this line the test below would hold for
  // an empty deque, and pop_front on that is undefined.
  if (m_capacity == 0) return;
  if (m_entries.size() >= m_capacity) {
    m_entries.pop_front();
    ++m_dropped;
  }
  m_entries.push_back(std::move(entry));
}

std::vector<Entry> Record::entries() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A copy, so the caller can walk through it while other threads go on adding.
  return {m_entries.begin(), m_entries.end()};
}

uint64_t Record::dropped() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_dropped;
}

void Record::clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The count of dropped entries stays as it was.
  m_entries.clear();
}

// ---- trace ----

class TraceService::Logger : public trace::ILogRealTime3 {
 public:
  Logger(Record& record, std::string unit, trace::EnablingStateCallback callback, const trace::EnablingState& state)
      : m_record(record), m_unit(std::move(unit)), m_callback(std::move(callback)), m_state(state) {}

  trace::CommonResult logRealTime(uint32_t code, const trace::LogParameters* parameters, ...) override {
    va_list args;
    va_start(args, parameters);
    const trace::CommonResult result = logRealTimeVaList(code, parameters, args);
    va_end(args);
    return result;
  }

  trace::CommonResult logRealTimeVaList(uint32_t code, const trace::LogParameters* parameters,
                                        va_list args) override {
    // Unregistration waits for calls counted here.
    struct InFlight {
      // The count goes up in the constructor and down in the destructor, so each return path below
      // leaves it balanced.
      std::atomic<int>& count;
      explicit InFlight(std::atomic<int>& c) : count(c) { count.fetch_add(1); }
      ~InFlight() { count.fetch_sub(1); }
    } inFlight(m_inFlight);
    // Read after the call was counted, while unregisterUnit clears the flag before it looks at the
    // count. So either this call sees the flag cleared, or unregistration sees the call and waits
    // for it.
    if (!m_active.load()) return common::log::COMMON_RESULT_SWITCHED_OFF;
    const int level = levelOf(code);
    // The class type must be checked before the cast below, which is valid for the extended
    // parameters alone.
    if (level < 0 || parameters == nullptr || parameters->classType != trace::LogParametersExtended::CLASS_TYPE)
      return common::log::COMMON_RESULT_INVALID_ARGUMENT;
    // The levels are atomic and read without the service's mutex, so logging does not wait for a
    // configuration change.
    const bool on = level == 0 ? m_state.message.load() : level == 1 ? m_state.warning.load() : m_state.error.load();
    // Leaving here spares a switched-off level the formatting and copying.
    if (!on) return common::log::COMMON_RESULT_SWITCHED_OFF;
    const auto& p = static_cast<const trace::LogParametersExtended&>(*parameters);
    Entry entry;
    entry.kind = Entry::trace;
    entry.unit = m_unit;
    entry.mainCode = code;
    entry.entity = text(p.entity);
    entry.origin = text(p.origin);
    entry.fileName = text(p.fileName);
    entry.functionName = text(p.functionName);
    entry.line = p.line;
    entry.text = format(p.format, args);
    journal(common::log::ENTRY_TYPE_TRACE, level, code, 0, "", "", entry.entity, entry.origin, m_unit,
            entry.fileName, entry.functionName, entry.line, entry.text);
    // Comes last because the move empties entry, which journal still reads.
    m_record.add(std::move(entry));
    return common::log::COMMON_RESULT_OK;
  }

  Record& m_record;
  const std::string m_unit;
  // May be empty; reports are queued only for a logger that has one, since the worker calls it
  // untested.
  trace::EnablingStateCallback m_callback;
  trace::EnablingState m_state;
  std::atomic<bool> m_active{true};
  std::atomic<int> m_inFlight{0};
};

// m_thread is the last member declared, so the mutex, the conditions and the queue exist before
// the worker touches them.
TraceService::TraceService(Record& record, trace::EnablingState defaults)
    : m_record(record), m_defaults(defaults), m_thread([this] { worker(); }) {}

TraceService::~TraceService() {
  {
    // The flag is set under the mutex so that the worker cannot miss the wake-up between testing
    // its condition and falling asleep.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

int32_t TraceService::registerUnit(trace::ILogRealTime3** log, const char* unitName,
                                   trace::EnablingStateCallback callback) {
  // Without a state to fill in, the caller learns the unit's first state through the callback.
  return registerUnitWithState(log, unitName, nullptr, std::move(callback));
}

int32_t TraceService::registerUnitWithState(trace::ILogRealTime3** log, const char* unitName,
                                            trace::EnablingState* state, trace::EnablingStateCallback callback) {
  if (log == nullptr || unitName == nullptr || unitName[0] == '\0') return RESULT_INVALID;
  std::lock_guard<std::mutex> lock(m_mutex);
  // A name belongs to one registered logger at a time; a second registration is refused, not
  // shared. Unregistering frees the name.
  for (auto& unit : m_units)
    if (unit->m_unit == unitName) return RESULT_INVALID;
  auto it = m_configured.find(unitName);
  // A state set by name earlier, for example from the configuration file, wins over the defaults.
  const trace::EnablingState initial = it != m_configured.end() ? it->second : m_defaults;
  auto logger = std::make_shared<Logger>(m_record, unitName, std::move(callback), initial);
  if (state != nullptr) *state = initial;
  m_units.push_back(logger);
  // A caller that passed state already has the initial value, so no report is queued for it.
  if (state == nullptr && logger->m_callback) m_queue.emplace_back(logger, initial);
  m_wake.notify_all();
  *log = logger.get();
  return RESULT_OK;
}

int32_t TraceService::unregisterUnit(trace::ILogRealTime3** log) {
  if (log == nullptr || *log == nullptr) return RESULT_INVALID;
  std::unique_lock<std::mutex> lock(m_mutex);
  // Compares addresses and does not dereference *log, so an unknown pointer ends as "not found".
  auto it = std::find_if(m_units.begin(), m_units.end(),
                         [&](const std::shared_ptr<Logger>& l) { return l.get() == *log; });
  if (it == m_units.end()) return RESULT_NOT_FOUND;
  // Keeps the logger alive after the erase until it is put among the retired ones.
  std::shared_ptr<Logger> logger = *it;
  m_units.erase(it);
  // Must come before the wait for running calls; otherwise new calls could keep the count above
  // zero.
  logger->m_active = false;
  // Queued reports for it are dropped; one that runs now is waited for.
  m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(), [&](const auto& q) { return q.first == logger; }),
                m_queue.end());
  // m_busy does not say whose report is running, so this waits for whichever one is. The wait
  // gives up the mutex, which the worker needs to clear the flag.
  m_idle.wait(lock, [&] { return !m_busy; });
  // Running log calls do not need this mutex, and other users of the service should not be held up
  // while they finish.
  lock.unlock();
  while (logger->m_inFlight.load() != 0) std::this_thread::yield();
  lock.lock();
  // The callback's code belongs to the caller, whose library may be unloaded
  // before this service goes: release it now, while it still exists.
  logger->m_callback = nullptr;
  // A caller that logs after unregistering still meets a live object.
  m_retired.push_back(logger);
  *log = nullptr;
  return RESULT_OK;
}

int32_t TraceService::setEnablingState(trace::ILogRealTime3* log, const trace::EnablingState& state) {
  if (log == nullptr) return RESULT_INVALID;
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto& logger : m_units)
    if (logger.get() == log) {
      // The levels change at once; the callback hears of it later on the worker's thread.
      logger->m_state = state;
      // The queue holds its own copy of the state, so two quick changes arrive as two reports, in
      // order.
      if (logger->m_callback) m_queue.emplace_back(logger, state);
      m_wake.notify_all();
      return RESULT_OK;
    }
  return RESULT_NOT_FOUND;
}

void TraceService::setEnabling(const std::string& unit, const trace::EnablingState& state) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Remembered even when no such unit is registered yet; registerUnitWithState looks it up.
  m_configured[unit] = state;
  for (auto& logger : m_units)
    if (logger->m_unit == unit) {
      logger->m_state = state;
      if (logger->m_callback) m_queue.emplace_back(logger, state);
    }
  m_wake.notify_all();
}

void TraceService::flush() {
  std::unique_lock<std::mutex> lock(m_mutex);
  // Both parts are needed: while the last report is in its callback, the queue is already empty
  // but m_busy is still true.
  m_idle.wait(lock, [&] { return m_queue.empty() && !m_busy; });
}

std::vector<std::string> TraceService::units() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<std::string> names;
  for (auto& logger : m_units) names.push_back(logger->m_unit);
  return names;
}

void TraceService::worker() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
    // Stopping goes before the queue: reports still waiting at destruction are not delivered.
    if (m_stop) return;
    auto item = std::move(m_queue.front());
    m_queue.pop_front();
    // Set before the mutex is released, so there is no moment in which a taken item is neither
    // queued nor marked as running.
    m_busy = true;
    // The callback runs without the mutex, so it may call setEnabling or units on this service
    // without locking up.
    lock.unlock();
    // An exception that left the thread's function would end the process.
    try {
      item.first->m_callback(item.second);
    } catch (...) {
    }
    lock.lock();
    m_busy = false;
    // Wakes flush and unregisterUnit alike; each tests its own condition again.
    m_idle.notify_all();
  }
}

// ---- pending ----

namespace {
// Orders codes by class first, then by bits 12 to 15. 0x000F2000 gives 3 * 16 + 2 = 50 and
// 0x000E9000 gives 2 * 16 + 9 = 41. The lower part is at most 15, so it cannot lift a code into
// the next class.
int rank(uint32_t code) {
  const uint32_t nibble = (code >> 16) & 0xFu;
  const int cls = nibble == 0xFu ? 3 : nibble == 0xEu ? 2 : nibble == 0xAu ? 1 : 0;
  return cls * 16 + static_cast<int>((code >> 12) & 0xFu);
}
}  // namespace

PendingService::PendingService() {
  // The table's functions are static and get the object back through this handle, so the table
  // must not be used after the service is gone.
  m_table.handle = this;
  m_table.listPending = &PendingService::listPending;
  m_table.getHighestPending = &PendingService::getHighestPending;
  m_table.countPending = &PendingService::countPending;
  // Reserved slots get a function that refuses, so a call through them does not meet an unset
  // pointer.
  m_table.reserved4 = &PendingService::unsupported;
  m_table.reserved5 = &PendingService::unsupported;
  m_table.reserved6 = &PendingService::unsupported;
  m_table.resetAllPending = &PendingService::resetAllPending;
  m_table.clearSpecificPending = &PendingService::clearSpecificPending;
  m_table.clearAllPending = &PendingService::clearAllPending;
  m_table.resetPendingOfEntity = &PendingService::resetPendingOfEntity;
}

// Main code, detailed code and entity together identify an entry. Setting one that is already
// pending changes nothing, and it keeps its place in the list.
void PendingService::set(const diag::DiagnosticIdentification& id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto& known : m_pending)
    if (known.mainDiagnosisCode == id.mainDiagnosisCode && known.detailedDiagnosisCode == id.detailedDiagnosisCode &&
        std::strncmp(known.entity, id.entity, sizeof(id.entity)) == 0)
      return;
  m_pending.push_back(id);
  // Stored entities are terminated here, which lets reset compare them as ordinary strings.
  m_pending.back().entity[sizeof(id.entity) - 1] = '\0';
}

void PendingService::reset(uint32_t mainCode, uint32_t detailedCode, const std::string& entity) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // All three parts must match exactly; an empty entity is no wildcard. Resetting something that
  // is not pending does nothing.
  m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                 [&](const diag::DiagnosticIdentification& d) {
                                   return d.mainDiagnosisCode == mainCode && d.detailedDiagnosisCode == detailedCode &&
                                          entity == d.entity;
                                 }),
                  m_pending.end());
}

std::vector<diag::DiagnosticIdentification> PendingService::pending() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_pending;
}

int32_t PendingService::listPending(void* handle, std::list<diag::DiagnosticIdentification>* out) {
  if (handle == nullptr || out == nullptr) return RESULT_INVALID;
  auto* self = static_cast<PendingService*>(handle);
  std::lock_guard<std::mutex> lock(self->m_mutex);
  // Replaces whatever the caller's list held before.
  out->assign(self->m_pending.begin(), self->m_pending.end());
  return RESULT_OK;
}

int32_t PendingService::getHighestPending(void* handle, diag::DiagnosticIdentification* record) {
  if (handle == nullptr || record == nullptr) return RESULT_INVALID;
  auto* self = static_cast<PendingService*>(handle);
  std::lock_guard<std::mutex> lock(self->m_mutex);
  *record = diag::DiagnosticIdentification();
  // With nothing pending the caller gets a default record and still RESULT_OK, so success does not
  // prove that a diagnosis exists.
  const diag::DiagnosticIdentification* best = nullptr;
  // The comparison is strict, so among equal ranks the one set first wins.
  for (auto& d : self->m_pending)
    if (best == nullptr || rank(d.mainDiagnosisCode) > rank(best->mainDiagnosisCode)) best = &d;
  if (best != nullptr) *record = *best;
  return RESULT_OK;
}

int32_t PendingService::countPending(void* handle, uint32_t* count) {
  if (handle == nullptr || count == nullptr) return RESULT_INVALID;
  auto* self = static_cast<PendingService*>(handle);
  std::lock_guard<std::mutex> lock(self->m_mutex);
  *count = static_cast<uint32_t>(self->m_pending.size());
  return RESULT_OK;
}

int32_t PendingService::unsupported(void*) { return RESULT_INVALID; }

// Does the same as clearing all; the null handle is answered there.
int32_t PendingService::resetAllPending(void* handle) { return clearAllPending(handle); }

int32_t PendingService::clearSpecificPending(void* handle, const diag::DiagnosticIdentification* id) {
  if (handle == nullptr || id == nullptr) return RESULT_INVALID;
  // One byte longer than the field and zeroed, so the text ends even when the caller filled the
  // field completely.
  char entity[sizeof(id->entity) + 1] = {};
  std::memcpy(entity, id->entity, sizeof(id->entity));
  static_cast<PendingService*>(handle)->reset(id->mainDiagnosisCode, id->detailedDiagnosisCode, entity);
  // Also the answer when no entry matched.
  return RESULT_OK;
}

int32_t PendingService::clearAllPending(void* handle) {
  if (handle == nullptr) return RESULT_INVALID;
  auto* self = static_cast<PendingService*>(handle);
  std::lock_guard<std::mutex> lock(self->m_mutex);
  self->m_pending.clear();
  return RESULT_OK;
}

namespace {
// Whole-text match of an entity against a pattern in which "*" stands for
// any text (also none).
bool entityMatches(const char* pattern, const char* text) {
  // The pattern is used up: a match requires that the text is too.
  if (*pattern == '\0') return *text == '\0';
  if (*pattern == '*') {
    // Tries each rest of the text, from the whole down to the empty one. For "a*c" and "abc" the
    // star first tries "bc", which fails, then "c", which matches.
    for (const char* t = text;; ++t) {
      if (entityMatches(pattern + 1, t)) return true;
      // Tested after the attempt, so a star at the end of the pattern can still match the empty
      // rest.
      if (*t == '\0') return false;
    }
  }
  // The end of the text is tested first, so the recursion does not step past its zero.
  return *text != '\0' && *pattern == *text && entityMatches(pattern + 1, text + 1);
}
}  // namespace

int32_t PendingService::resetPendingOfEntity(void* handle, const char* entityPattern) {
  if (handle == nullptr || entityPattern == nullptr) return RESULT_INVALID;
  auto* self = static_cast<PendingService*>(handle);
  std::lock_guard<std::mutex> lock(self->m_mutex);
  self->m_pending.erase(std::remove_if(self->m_pending.begin(), self->m_pending.end(),
                                       [&](const diag::DiagnosticIdentification& d) {
                                         // A terminated copy, since entityMatches reads up to the
                                         // zero.
                                         char entity[sizeof(d.entity) + 1] = {};
                                         std::memcpy(entity, d.entity, sizeof(d.entity));
                                         return entityMatches(entityPattern, entity);
                                       }),
                        self->m_pending.end());
  return RESULT_OK;
}

// ---- diagnosis ----

class DiagnosisService::Log : public diag::ILog4 {
 public:
  explicit Log(DiagnosisService& service) : m_service(service) {}
  int32_t logParameters(const diag::LogType& type, uint32_t mainCode, const diag::LogParametersExtended* parameters,
                        ...) override {
    if (parameters == nullptr) return RESULT_INVALID;
    va_list args;
    va_start(args, parameters);
    const int32_t result = logVaList(type, mainCode, *parameters, args);
    va_end(args);
    return result;
  }
  int32_t logVaList(const diag::LogType& type, uint32_t mainCode, const diag::LogParametersExtended& parameters,
                    va_list args) override {
    // A client may hold the shared log longer than the file is registered; its calls are then
    // refused.
    if (!m_active.load()) return RESULT_NOT_FOUND;
    // A code without a valid class is refused before anything is formatted or written.
    if (levelOf(mainCode) < 0) return RESULT_INVALID;
    const std::string description = format(parameters.format, args);
    m_service.logged(type, mainCode, parameters, description.c_str());
    return RESULT_OK;
  }
  std::atomic<bool> m_active{true};

 private:
  DiagnosisService& m_service;
};

DiagnosisService::DiagnosisService(Record& record, comm::datalayer::IFlatbufferJson& converter,
                                   PendingService* pending)
    : m_record(record), m_converter(converter), m_pending(pending) {}

DiagnosisService::~DiagnosisService() = default;

int32_t DiagnosisService::registerDefaultDiagnoses(const std::string& path, std::shared_ptr<diag::ILog4>& log) {
  // Everything is checked before one field is read.
  struct stat info {};
  // Directories, pipes and devices are refused here; opening a pipe could block.
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return RESULT_FILE;
  // Tested before reading, so an oversized file is not loaded into memory.
  if (static_cast<uint64_t>(info.st_size) > MAX_FILE_SIZE) return RESULT_FILE;
  std::ifstream in(path, std::ios::binary);
  if (!in) return RESULT_FILE;
  std::ostringstream content;
  content << in.rdbuf();
  // Tested again on what was read, because the file may have grown since stat.
  if (content.str().size() > MAX_FILE_SIZE) return RESULT_FILE;
  Variant type;
  type.setFlatbuffers(registration_file_bfbs, registration_file_bfbs_len);
  Variant data;
  if (m_converter.parseJson(content.str(), type, &data) != comm::datalayer::DL_OK ||
      data.getType() != comm::datalayer::VariantType::FLATBUFFERS)
    return RESULT_FILE;
  // GetRoot and the accessors below follow offsets in the buffer without checking them, so the
  // buffer is verified first.
  if (data.verifyFlatbuffers([](flatbuffers::Verifier& verifier) {
        return verifier.VerifyBuffer<diag::fbs::RegistrationFile>(nullptr);
      }) != comm::datalayer::DL_OK)
    return RESULT_FILE;
  // Filled as a local, so a bad number halfway through leaves the earlier registration of this
  // path untouched.
  File file;
  const auto* root = flatbuffers::GetRoot<diag::fbs::RegistrationFile>(data.getData());
  for (const auto* main : *root->mainDiagnostics()) {
    uint32_t mainCode = 0;
    if (main == nullptr || !parseHex(main->number()->c_str(), mainCode)) return RESULT_FILE;
    // emplace keeps the first text when a number occurs twice. Spelling does not matter:
    // "0x000F0001" and "F0001" are the same code.
    file.mainTexts.emplace(mainCode, main->text()->str());
    if (main->detailedDiagnostics() == nullptr) continue;
    for (const auto* detailed : *main->detailedDiagnostics()) {
      uint32_t detailedCode = 0;
      if (detailed == nullptr || !parseHex(detailed->number()->c_str(), detailedCode)) return RESULT_FILE;
      // Keyed by both codes, because the same detailed number may stand under several main ones.
      file.detailedTexts.emplace(std::make_pair(mainCode, detailedCode), detailed->text()->str());
    }
  }
  // Taken this late because reading and parsing work on locals; log calls are not held up by them.
  std::lock_guard<std::mutex> lock(m_mutex);
  auto existing = m_files.find(path);
  if (existing != m_files.end()) {
    // Registered again: new texts, the same log.
    file.log = existing->second.log;
    existing->second = std::move(file);
  } else {
    // The log is created once per path and handed out again until the path is unregistered.
    file.log = std::make_shared<Log>(*this);
    existing = m_files.emplace(path, std::move(file)).first;
  }
  log = existing->second.log;
  return RESULT_REGISTERED;
}

int32_t DiagnosisService::unregisterDefaultDiagnoses(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_files.find(path);
  if (it == m_files.end()) return RESULT_NOT_FOUND;
  // Must precede the erase: clients may still share the log, and this flag is what makes it refuse
  // them.
  it->second.log->m_active = false;
  m_files.erase(it);
  return RESULT_OK;
}

int32_t DiagnosisService::getDetailedDiagnosisText(uint32_t mainCode, uint32_t detailedCode, std::string& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Cleared first, so the caller does not see an old text when nothing is found.
  text.clear();
  // Files are searched in the order of their paths; the first with this pair of codes answers.
  for (auto& [path, file] : m_files) {
    auto it = file.detailedTexts.find({mainCode, detailedCode});
    if (it != file.detailedTexts.end()) {
      text = it->second;
      return RESULT_OK;
    }
  }
  return RESULT_NOT_FOUND;
}

void DiagnosisService::logged(const diag::LogType& type, uint32_t mainCode,
                              const diag::LogParametersExtended& p, const char* description) {
  std::string mainText;
  std::string detailedText;
  {
    // Held for the lookup alone; the journal, the pending list and the record are used without it.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [path, file] : m_files) {
      auto m = file.mainTexts.find(mainCode);
      // The first non-empty text wins, and the main and the detailed text may come from different
      // files.
      if (m != file.mainTexts.end() && mainText.empty()) mainText = m->second;
      auto d = file.detailedTexts.find({mainCode, p.detailedDiagnosisCode});
      if (d != file.detailedTexts.end() && detailedText.empty()) detailedText = d->second;
    }
  }
  Entry entry;
  entry.kind = type == LOG_TYPE_RESET ? Entry::diagnosisReset : Entry::diagnosisSet;
  entry.unit = text(p.unitName);
  entry.mainCode = mainCode;
  entry.detailedCode = p.detailedDiagnosisCode;
  entry.entity = text(p.entity);
  entry.origin = text(p.origin);
  entry.fileName = text(p.fileName);
  entry.functionName = text(p.functionName);
  entry.line = p.line;
  entry.text = text(description);
  journal(common::log::ENTRY_TYPE_DIAGNOSIS, levelOf(mainCode), mainCode, p.detailedDiagnosisCode, mainText,
          detailedText, entry.entity, entry.origin, entry.unit, entry.fileName, entry.functionName, entry.line,
          entry.text);
  // The pending list is optional; without it diagnoses are still journalled and recorded.
  if (m_pending != nullptr) {
    if (entry.kind == Entry::diagnosisReset) {
      m_pending->reset(mainCode, p.detailedDiagnosisCode, entry.entity);
    } else if (levelOf(mainCode) >= 1) {
      // Reached by warnings and errors. A message is written and recorded but does not become
      // pending.
      diag::DiagnosticIdentification id;
      id.mainDiagnosisCode = mainCode;
      id.detailedDiagnosisCode = p.detailedDiagnosisCode;
      std::snprintf(id.entity, sizeof(id.entity), "%s", entry.entity.c_str());
      m_pending->set(id);
    }
  }
  // Last, since the steps above still read entry.
  m_record.add(std::move(entry));
}

// ---- distributor ----

DistributorService::DistributorService() : m_thread([this] { worker(); }) {}

DistributorService::~DistributorService() {
  {
    // As in the trace service, a running callback is finished before the join returns, and events
    // still queued are dropped.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

int32_t DistributorService::registerCallbacks(const std::vector<dist::RegistrationInfo>& list) {
  // The whole list is checked before the first entry is added, so a refused list registers
  // nothing.
  for (auto& info : list)
    if (!info.callback || (info.parameterKind != 0 && info.parameterKind != 2 && info.parameterKind != 3))
      return RESULT_INVALID;
  std::lock_guard<std::mutex> lock(m_mutex);
  // Numbers rise from 1, which leaves 0 free to mean "none" and keeps the list sorted by number,
  // as the worker expects.
  for (auto& info : list) m_registrations.push_back({m_nextId++, info});
  return RESULT_OK;
}

int32_t DistributorService::unregisterCallbacks(const std::vector<dist::RegistrationInfo>& list) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // A missing entry does not stop the loop: the others are still removed, and the result tells
  // that at least one was not found.
  int32_t result = RESULT_OK;
  for (auto& info : list) {
    // Callbacks cannot be compared: the registration of the same event,
    // numbers and callback type is taken, oldest first.
    auto it = std::find_if(m_registrations.begin(), m_registrations.end(), [&](const Registration& r) {
      return r.info.eventNumber == info.eventNumber && r.info.second == info.second &&
             r.info.parameterKind == info.parameterKind && r.info.callback.target_type() == info.callback.target_type();
    });
    if (it == m_registrations.end()) {
      result = RESULT_NOT_FOUND;
      continue;
    }
    // Copied because the erase makes the iterator invalid.
    const uint64_t id = it->id;
    m_registrations.erase(it);
    // After this the removed callback is no longer running. A callback that unregisters itself is
    // on the worker's own thread and must not wait, since it would wait for its own end.
    if (m_thread.get_id() != std::this_thread::get_id()) m_idle.wait(lock, [&] { return m_running != id; });
  }
  return result;
}

int32_t DistributorService::raise(uint32_t number, uint32_t mainCode, uint32_t detailedCode, const char* entity,
                                  std::vector<std::string> entities) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Refuses new events when 1024 are waiting, so slow callbacks cannot make the queue grow without
  // bound.
  if (m_queue.size() >= MAX_QUEUED_EVENTS) return RESULT_FULL;
  // Whether an entity was given is kept apart, because text() turns null into an empty string. The
  // texts are copied, so the caller's pointer need not outlive the call.
  m_queue.push_back({number, mainCode, detailedCode, entity != nullptr, text(entity), std::move(entities)});
  m_wake.notify_all();
  return RESULT_OK;
}

void DistributorService::flush() {
  std::unique_lock<std::mutex> lock(m_mutex);
  // m_busy stays true until the last callback of an event has returned, so the wait covers whole
  // events.
  m_idle.wait(lock, [&] { return m_queue.empty() && !m_busy; });
}

void DistributorService::worker() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
    if (m_stop) return;
    Event event = std::move(m_queue.front());
    m_queue.pop_front();
    m_busy = true;
    // One registration at a time, looked up again after each call so an
    // unregistration in between is honoured.
    uint64_t after = 0;
    for (;;) {
      // Finds the lowest number above the last one called. With registrations 1, 2 and 4, if 2 is
      // removed while 1 runs, 4 comes next. One added meanwhile has a higher number and is called
      // for this event too.
      auto it = std::find_if(m_registrations.begin(), m_registrations.end(), [&](const Registration& r) {
        return r.id > after && r.info.eventNumber == event.number;
      });
      if (it == m_registrations.end()) break;
      after = it->id;
      // Set under the mutex before it is released, so unregisterCallbacks can see which callback
      // to wait for.
      m_running = it->id;
      // A copy, because the registration may be erased while the mutex is free.
      dist::Callback callback = it->info.callback;
      const uint32_t kind = it->info.parameterKind;
      lock.unlock();
      try {
        if (kind == 2) {
          dist::CallbackParametersCommonEntity p;
          p.eventNumber = event.number;
          p.parameterKind = 2;
          p.mainDiagnosisCode = event.mainCode;
          p.detailedDiagnosisCode = event.detailedCode;
          // Restores the difference between no entity and an empty one. The pointer leads into the
          // local event and holds while the callback runs.
          p.entity = event.hasEntity ? event.entity.c_str() : nullptr;
          callback(p);
        } else if (kind == 3) {
          dist::CallbackParametersEntities p;
          p.eventNumber = event.number;
          p.parameterKind = 3;
          // Taken by reference, so the pointers lead into the event's own strings and not into a
          // copy that ends with the loop step.
          for (auto& e : event.entities) p.entries.push_back({e.c_str()});
          callback(p);
        } else {
          dist::CallbackParameters p;
          p.eventNumber = event.number;
          p.parameterKind = 0;
          callback(p);
        }
      } catch (...) {
      }
      lock.lock();
      // Cleared under the mutex and then announced, which releases an unregistration waiting for
      // this number.
      m_running = 0;
      m_idle.notify_all();
    }
    m_busy = false;
    m_idle.notify_all();
  }
}

}  // namespace platform::logsvc
