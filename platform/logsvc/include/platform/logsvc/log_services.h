#pragma once
// Stand-ins of the trace, diagnosis, pending-diagnosis and distributor
// services. Each writes what it is given to the journal through the logging
// library's sink and into an in-memory record tests can query.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm/datalayer/flatbufferjson.h"
#include "common/log/diagnosis/distributor/i_registration.h"
#include "common/log/diagnosis/i_registration4.h"
#include "common/log/diagnosis/pending_diagnostics_itf.h"
#include "common/log/trace/i_registration_real_time3.h"

namespace platform::logsvc {

struct Entry {
  enum Kind { trace, diagnosisSet, diagnosisReset } kind = trace;
  std::string unit;  // trace unit; for diagnoses the record's unit name
  uint32_t mainCode = 0;
  uint32_t detailedCode = 0;
  std::string entity;
  std::string origin;
  std::string fileName;
  std::string functionName;
  int32_t line = 0;
  std::string text;
};

// Bounded: the oldest entries go first and are counted.
class Record {
 public:
  explicit Record(size_t capacity = 10000) : m_capacity(capacity) {}
  void add(Entry entry);
  std::vector<Entry> entries() const;
  uint64_t dropped() const;
  void clear();

 private:
  mutable std::mutex m_mutex;
  size_t m_capacity;
  std::deque<Entry> m_entries;
  uint64_t m_dropped = 0;
};

// Message, warning or error from bits 16 to 19 of a code; -1 otherwise.
int levelOf(uint32_t code);

// "com.velorkelvane.common.log.trace.realtime3".
class TraceService : public common::log::trace::IRegistrationRealTime3 {
 public:
  explicit TraceService(Record& record,
                        common::log::trace::EnablingState defaults = common::log::trace::EnablingState(false, true, true));
  ~TraceService() override;

  int32_t registerUnit(common::log::trace::ILogRealTime3** log, const char* unitName,
                       common::log::trace::EnablingStateCallback callback) override;
  int32_t registerUnitWithState(common::log::trace::ILogRealTime3** log, const char* unitName,
                                common::log::trace::EnablingState* state,
                                common::log::trace::EnablingStateCallback callback) override;
  int32_t unregisterUnit(common::log::trace::ILogRealTime3** log) override;
  // As setEnabling, for the one unit of that logger; the configuration of
  // units registered later stays.
  int32_t setEnablingState(common::log::trace::ILogRealTime3* log,
                           const common::log::trace::EnablingState& state) override;
  using IRegistrationRealTime3::registerUnit;
  using IRegistrationRealTime3::unregisterUnit;

  // Configuration and API: the unit's levels; the unit hears of it through
  // its callback on the service's thread. Units registered later start so.
  void setEnabling(const std::string& unit, const common::log::trace::EnablingState& state);
  // Waits until every change so far has been reported.
  void flush();
  std::vector<std::string> units() const;

  class Logger;

 private:
  void worker();

  Record& m_record;
  const common::log::trace::EnablingState m_defaults;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::map<std::string, common::log::trace::EnablingState> m_configured;
  std::vector<std::shared_ptr<Logger>> m_units;
  std::vector<std::shared_ptr<Logger>> m_retired;  // outlive their unregistration
  std::deque<std::pair<std::shared_ptr<Logger>, common::log::trace::EnablingState>> m_queue;
  bool m_busy = false;
  bool m_stop = false;
  std::thread m_thread;
};

class PendingService;

// "com.velorkelvane.common.log.diagnosis4".
class DiagnosisService : public common::log::diagnosis::IRegistration4 {
 public:
  // Files above this size are refused.
  static constexpr size_t MAX_FILE_SIZE = 4u * 1024u * 1024u;
  // Log type 0 resets a diagnosis; every other type sets it.
  static constexpr common::log::diagnosis::LogType LOG_TYPE_RESET = 0;

  DiagnosisService(Record& record, comm::datalayer::IFlatbufferJson& converter, PendingService* pending = nullptr);
  ~DiagnosisService() override;

  // 1 when the file's texts were registered; negative when the file is refused.
  int32_t registerDefaultDiagnoses(const std::string& path,
                                   std::shared_ptr<common::log::diagnosis::ILog4>& log) override;
  int32_t unregisterDefaultDiagnoses(const std::string& path) override;
  int32_t getDetailedDiagnosisText(uint32_t mainDiagnosisCode, uint32_t detailedDiagnosisCode,
                                   std::string& text) override;

  class Log;

 private:
  friend class Log;
  void logged(const common::log::diagnosis::LogType& type, uint32_t mainCode,
              const common::log::diagnosis::LogParametersExtended& parameters, const char* text);

  Record& m_record;
  comm::datalayer::IFlatbufferJson& m_converter;
  PendingService* m_pending;
  std::mutex m_mutex;
  // path -> (main -> (detailed -> text)), main texts under detailed code UINT32_MAX+1 kept apart
  struct File {
    std::map<uint32_t, std::string> mainTexts;
    std::map<std::pair<uint32_t, uint32_t>, std::string> detailedTexts;
    std::shared_ptr<Log> log;
  };
  std::map<std::string, File> m_files;
};

// "com.velorkelvane.common.log.diagnosis.pending".
class PendingService {
 public:
  PendingService();
  const PendingDiagnosticsItf* table() const { return &m_table; }

  void set(const common::log::diagnosis::DiagnosticIdentification& id);
  void reset(uint32_t mainCode, uint32_t detailedCode, const std::string& entity);
  std::vector<common::log::diagnosis::DiagnosticIdentification> pending() const;

 private:
  static int32_t listPending(void* handle, std::list<common::log::diagnosis::DiagnosticIdentification>* out);
  static int32_t getHighestPending(void* handle, common::log::diagnosis::DiagnosticIdentification* record);
  static int32_t countPending(void* handle, uint32_t* count);
  static int32_t unsupported(void* handle);
  static int32_t resetAllPending(void* handle);
  static int32_t clearSpecificPending(void* handle, const common::log::diagnosis::DiagnosticIdentification* id);
  static int32_t clearAllPending(void* handle);
  static int32_t resetPendingOfEntity(void* handle, const char* entityPattern);

  mutable std::mutex m_mutex;
  std::vector<common::log::diagnosis::DiagnosticIdentification> m_pending;
  PendingDiagnosticsItf m_table;
};

// "com.velorkelvane.common.log.diagnosis.distributor".
class DistributorService : public common::log::diagnosis::distributor::IRegistration {
 public:
  DistributorService();
  ~DistributorService() override;
  int32_t registerCallbacks(const std::vector<common::log::diagnosis::distributor::RegistrationInfo>& list) override;
  int32_t unregisterCallbacks(const std::vector<common::log::diagnosis::distributor::RegistrationInfo>& list) override;

  // Raises an event: the callbacks registered for its number run on the
  // distributor's thread with the record of the kind each expects.
  int32_t raise(uint32_t eventNumber, uint32_t mainCode = 0, uint32_t detailedCode = 0, const char* entity = nullptr,
                std::vector<std::string> entities = {});
  void flush();

 private:
  struct Registration {
    uint64_t id;
    common::log::diagnosis::distributor::RegistrationInfo info;
  };
  struct Event {
    uint32_t number;
    uint32_t mainCode;
    uint32_t detailedCode;
    bool hasEntity;
    std::string entity;
    std::vector<std::string> entities;
  };
  static constexpr size_t MAX_QUEUED_EVENTS = 1024;
  void worker();

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::vector<Registration> m_registrations;
  std::deque<Event> m_queue;
  uint64_t m_nextId = 1;
  uint64_t m_running = 0;  // registration whose callback runs now, 0 none
  bool m_busy = false;
  bool m_stop = false;
  std::thread m_thread;
};

}  // namespace platform::logsvc
