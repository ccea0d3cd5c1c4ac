#pragma once
// Trace, diagnosis, the priority-inheriting mutex and the entity text of the
// oscilloscope library.

#include <pthread.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "comm/datalayer/variant.h"
#include "comm/osci/osci_result.h"
#include "common/log/diagnosis/i_registration4.h"
#include "common/log/trace/enabling_state.h"
#include "common/log/trace/i_log_real_time3.h"
#include "common/log/trace/i_registration_real_time3.h"
#include "common/log/trace/log_buffered3.h"
#include "common/log/trace/log_parameters.h"

namespace comm::osci {

inline constexpr const char* OSCI_UNIT = "common.oscilloscope";
inline constexpr const char* OSCI_ORIGIN = "kelvane-oscilloscope";
inline constexpr const char* OSCI_ORIGIN_DIAGNOSIS = "kelvane-tessarine";
inline constexpr const char* OSCI_ENTITY = "Oscilloscope";

inline constexpr uint32_t TRACE_CODE_MESSAGE = 0x100A003F;
inline constexpr uint32_t TRACE_CODE_WARNING = 0x100E003F;
inline constexpr uint32_t TRACE_CODE_ERROR = 0x100F003F;

// The trace access of the unit "common.oscilloscope"; all state is static.
class DebugTrace {
 public:
  static common::log::trace::ILogRealTime3* getTrace();
  static void setTrace(common::log::trace::ILogRealTime3* trace);
  static common::log::trace::LogBuffered3* getBufferedTrace();
  static common::log::trace::EnablingState& getEnableStates();
  static void addTrace(common::log::trace::IRegistrationRealTime3* registration);
  static void removeTrace(common::log::trace::IRegistrationRealTime3* registration);
};

// One trace line, written by each module that includes this header into its
// own code: only while the level of its code is on and a target exists.
[[gnu::visibility("hidden")]] inline void writeTrace(uint32_t code, const char* file, const char* function, int line,
                                                     const char* format, ...) __attribute__((format(printf, 5, 6)));
inline void writeTrace(uint32_t code, const char* file, const char* function, int line, const char* format, ...) {
  const common::log::trace::EnablingState& on = DebugTrace::getEnableStates();
  const bool enabled = code == TRACE_CODE_MESSAGE   ? on.message.load(std::memory_order_relaxed)
                       : code == TRACE_CODE_WARNING ? on.warning.load(std::memory_order_relaxed)
                                                    : on.error.load(std::memory_order_relaxed);
  common::log::trace::ILogRealTime3* trace = DebugTrace::getTrace();
  if (!enabled || trace == nullptr) return;
  const common::log::trace::LogParametersExtended parameters(nullptr, OSCI_UNIT, file, function, line, format);
  va_list args;
  va_start(args, format);
  (void)trace->logRealTimeVaList(code, &parameters, args);
  va_end(args);
}

// A trace names the writing code by its file's name, without the folders of
// the build.
#define OSCI_TRACE_MSG(...) \
  ::comm::osci::writeTrace(::comm::osci::TRACE_CODE_MESSAGE, __FILE_NAME__, __func__, __LINE__, __VA_ARGS__)
#define OSCI_TRACE_WARN(...) \
  ::comm::osci::writeTrace(::comm::osci::TRACE_CODE_WARNING, __FILE_NAME__, __func__, __LINE__, __VA_ARGS__)
#define OSCI_TRACE_ERR(...) \
  ::comm::osci::writeTrace(::comm::osci::TRACE_CODE_ERROR, __FILE_NAME__, __func__, __LINE__, __VA_ARGS__)

// Sender of diagnoses to the outside diagnosis service.
class Dia {
 public:
  Dia() = default;
  ~Dia();

  void setBundleRootPath(const std::string& path);
  void setDiagnosisHandler(common::log::diagnosis::IRegistration4* registration);
  void removeDiagnosisHandler(common::log::diagnosis::IRegistration4* registration);

  static std::shared_ptr<common::log::diagnosis::ILog4> getDiagnosisLog();

  static OsciResult sendNewDiag(uint32_t mainCode, uint32_t detailCode, const std::string& entity, const char* file,
                                const char* function, uint32_t line, const char* format, ...)
      __attribute__((format(printf, 7, 8)));
  static OsciResult sendNewDiagnosis(uint32_t userId, uint32_t mainCode, uint32_t detailCode, const char* entity,
                                     const char* file, const char* function, uint32_t line, const char* format, ...)
      __attribute__((format(printf, 8, 9)));
  static OsciResult sendDiagnosis(const comm::datalayer::Variant* value, const char* entity, const char* file,
                                  const char* function, uint32_t line);
  static OsciResult sendDiagnosis(const comm::datalayer::Variant* value, const char* file, const char* function,
                                  uint32_t line);

 private:
  [[gnu::visibility("hidden")]] static OsciResult sendVa(uint32_t userId, uint32_t mainCode, uint32_t detailCode, const char* entity, const char* file,
                           const char* function, uint32_t line, const char* format, va_list args)
      __attribute__((format(printf, 8, 0)));
  std::string m_bundleRootPath;
  std::string m_resourceFile;
};

#define OSCI_DIAG(mainCode, detailCode, entity, ...) \
  ::comm::osci::Dia::sendNewDiag((mainCode), (detailCode), (entity), __FILE__, __func__, __LINE__, __VA_ARGS__)

// A standard mutex whose native mutex uses the priority-inheritance
// protocol; a failed lock throws the native error as a system error.
class InheritMutex : public std::mutex {
 public:
  InheritMutex();
  virtual ~InheritMutex();
};

class MutexHelper {
 public:
  MutexHelper() = default;
  virtual ~MutexHelper() = default;
  void lock() { m_mutex.lock(); }
  void unlock() { m_mutex.unlock(); }

 private:
  InheritMutex m_mutex;
};

class IOsciEntityInfo {
 public:
  virtual ~IOsciEntityInfo() = default;
  virtual void setEntityInfo(const std::string& text) = 0;
  virtual std::string getEntityInfo() = 0;
};

// The entity text of an instance's objects; read by workers while node
// threads may change it.
class OsciEntityInfo : public IOsciEntityInfo {
 public:
  void setEntityInfo(const std::string& text) override;
  std::string getEntityInfo() override;

 private:
  std::mutex m_mutex;
  std::string m_text;
};

// The entity text of a record, or "Oscilloscope" when it has none.
[[gnu::visibility("hidden")]] std::string entityText(const std::shared_ptr<IOsciEntityInfo>& info);

}  // namespace comm::osci
