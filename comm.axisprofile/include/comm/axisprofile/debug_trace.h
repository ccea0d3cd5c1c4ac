#pragma once
// Trace and diagnosis of the whole library (static targets shared by every
// object), and the priority-inheriting mutex the library's locks build on.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "comm/axisprofile/axisprofile_types.h"
#include "common/log/diagnosis/i_log4.h"
#include "common/log/diagnosis/i_registration4.h"
#include "common/log/trace/i_log_real_time3.h"
#include "common/log/trace/i_registration_real_time3.h"
#include "common/log/trace/log_buffered3.h"

namespace comm::datalayer {
class Variant;
}

namespace comm::axisprofile {

inline constexpr const char* AXISPROFILE_UNIT = "comm.axisprofile";
inline constexpr const char* AXISPROFILE_ORIGIN = "kelvane-automation";
inline constexpr uint32_t TRACE_MAIN_MESSAGE = 0x090A02FF;
inline constexpr uint32_t TRACE_MAIN_WARNING = 0x090E02FF;
inline constexpr uint32_t TRACE_MAIN_ERROR = 0x090F02FF;

enum TraceLevel : int { TRACE_MESSAGE = 0, TRACE_WARNING = 1, TRACE_ERROR = 2 };

// The text after the last '/' or '\'; the whole text when there is none or
// the only one is the first character.
[[gnu::visibility("hidden")]] const char* sourceBaseName(const char* path);

class DebugTrace {
 public:
  virtual ~DebugTrace() = default;

  static common::log::trace::ILogRealTime3* getTrace();
  static void setTrace(common::log::trace::ILogRealTime3* trace);
  static common::log::trace::LogBuffered3* getBufferedTrace();
  // Message, warning, error; written by the trace service's thread.
  static std::atomic<bool>* getEnableStates();

  static void addTrace(common::log::trace::IRegistrationRealTime3* registration);
  static void removeTrace(common::log::trace::IRegistrationRealTime3* registration);
};

// Whether traces of the level are on.
bool traceEnabled(int level);
// One trace record of the level, when the level is on and a target is set.
void traceWrite(int level, const char* file, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// The library's mutex: a standard mutex whose native mutex uses priority
// inheritance, so a real-time waiter lends its priority to the holder.
class InheritMutex : public std::mutex {
 public:
  InheritMutex();
  virtual ~InheritMutex() = default;
  InheritMutex(const InheritMutex&) = delete;
  InheritMutex& operator=(const InheritMutex&) = delete;
};

// The same for a mutex its holder may take again.
class RecursiveInheritMutex : public std::recursive_mutex {
 public:
  [[gnu::visibility("hidden")]] RecursiveInheritMutex();
  RecursiveInheritMutex(const RecursiveInheritMutex&) = delete;
  RecursiveInheritMutex& operator=(const RecursiveInheritMutex&) = delete;
};

class MutexHelper {
 public:
  MutexHelper() : m_mutex(std::make_unique<InheritMutex>()) {}
  virtual ~MutexHelper() = default;
  bool lock() {
    m_mutex->lock();
    return true;
  }
  bool unlock() {
    m_mutex->unlock();
    return true;
  }

 private:
  std::unique_ptr<InheritMutex> m_mutex;
};

namespace diagnosis_detail {
[[gnu::visibility("hidden")]] std::shared_ptr<common::log::diagnosis::ILog4> takeLog();

// A diagnosis once the service was found attached: the log is taken again
// for the call, and one gone meanwhile counts as a refusal.
template <typename... Args>
AxisProfileResult sendToLog(uint32_t mainCode, uint32_t detailedCode, const char* entity, const char* file,
                            const char* function, uint32_t line, const char* format, const Args&... args) {
  std::shared_ptr<common::log::diagnosis::ILog4> log = takeLog();
  int32_t result = static_cast<int32_t>(APR_NOT_FOUND);
  if (log) {
    common::log::diagnosis::LogParametersExtended parameters;
    parameters.detailedDiagnosisCode = detailedCode;
    parameters.entity = entity;
    parameters.format = format;
    parameters.origin = AXISPROFILE_ORIGIN;
    parameters.unitName = AXISPROFILE_UNIT;
    parameters.fileName = sourceBaseName(file);
    parameters.functionName = function;
    parameters.line = static_cast<int32_t>(line);
    const common::log::diagnosis::LogType kind = 2;
    result = log->logExtended(kind, mainCode, parameters, args...);
    if (result >= 0) return APR_OK;
  }
  // The trace names where it is written; the diagnosis names its sender.
  if (traceEnabled(TRACE_ERROR))
    traceWrite(TRACE_ERROR, __FILE__, "sendDiagnosis", __LINE__, "Failed to send diagnosis! logExtended() returned 0x%08X",
               static_cast<unsigned>(result));
  return APR_DIAGNOSIS_FAILED;
}
// Lets the compiler check a diagnosis's format against its arguments;
// never called.
inline void checkFormat(const char*, ...) __attribute__((format(printf, 1, 2)));
inline void checkFormat(const char*, ...) {}
}  // namespace diagnosis_detail

class Dia {
 public:
  static constexpr const char* LIBRARY_DIAGNOSTICS_FILE_NAME = "axprof_diagnostics_en-US.json";

  virtual ~Dia();

  void setDiagnosisHandler(common::log::diagnosis::IRegistration4* registration, const std::string& bundlePath);
  void removeDiagnosisHandler(common::log::diagnosis::IRegistration4* registration);

  static std::shared_ptr<common::log::diagnosis::ILog4> getDiagnosisLog();

  template <typename... Args>
  static AxisProfileResult sendDiagnosis(uint32_t mainCode, uint32_t detailedCode, const char* entity,
                                         const char* file, const char* function, uint32_t line, const char* format,
                                         const Args&... args) {
    if (!getDiagnosisLog()) {
      if (traceEnabled(TRACE_ERROR)) traceWrite(TRACE_ERROR, __FILE__, __func__, __LINE__, "Diagnosis bundle is not loaded");
      return APR_OK;
    }
    return diagnosis_detail::sendToLog(mainCode, detailedCode, entity, file, function, line, format, args...);
  }

  static AxisProfileResult sendDiagnosis(const comm::datalayer::Variant* diagnosis, const char* entity,
                                         const char* file, const char* function, uint32_t line);
  static AxisProfileResult sendDiagnosis(const comm::datalayer::Variant* diagnosis, const char* file,
                                         const char* function, uint32_t line) {
    return sendDiagnosis(diagnosis, nullptr, file, function, line);
  }

 private:
  friend struct DiaTestAccess;

  std::string m_path;
};

}  // namespace comm::axisprofile

#define APR_TRACE(level, ...)                                                                     \
  do {                                                                                            \
    if (::comm::axisprofile::traceEnabled(level))                                        \
      ::comm::axisprofile::traceWrite(level, __FILE__, __func__, __LINE__, __VA_ARGS__);   \
  } while (0)
#define APR_TRACE_MSG(...) APR_TRACE(::comm::axisprofile::TRACE_MESSAGE, __VA_ARGS__)
#define APR_TRACE_WARN(...) APR_TRACE(::comm::axisprofile::TRACE_WARNING, __VA_ARGS__)
#define APR_TRACE_ERR(...) APR_TRACE(::comm::axisprofile::TRACE_ERROR, __VA_ARGS__)
#define APR_DIAGNOSIS(main, detailed, entity, ...)                                                 \
  ((void)(false && (::comm::axisprofile::diagnosis_detail::checkFormat(__VA_ARGS__), true)), \
   ::comm::axisprofile::Dia::sendDiagnosis(main, detailed, entity, __FILE__, __func__, __LINE__, __VA_ARGS__))
// For code whose traces name a source other than the file it lives in.
#define APR_TRACE_FROM(source, level, ...)                                                     \
  do {                                                                                          \
    if (::comm::axisprofile::traceEnabled(level))                                      \
      ::comm::axisprofile::traceWrite(level, source, __func__, __LINE__, __VA_ARGS__);   \
  } while (0)
#define APR_DIAGNOSIS_FROM(source, main, detailed, entity, ...)                                    \
  ((void)(false && (::comm::axisprofile::diagnosis_detail::checkFormat(__VA_ARGS__), true)), \
   ::comm::axisprofile::Dia::sendDiagnosis(main, detailed, entity, source, __func__, __LINE__, __VA_ARGS__))
// For a helper that traces or sends a diagnosis on behalf of the operation
// that called it: the record names that operation.
#define APR_TRACE_AS(function, level, ...)                                                       \
  do {                                                                                           \
    if (::comm::axisprofile::traceEnabled(level))                                       \
      ::comm::axisprofile::traceWrite(level, __FILE__, function, __LINE__, __VA_ARGS__);  \
  } while (0)
#define APR_DIAGNOSIS_AS(function, main, detailed, entity, ...)                                    \
  ((void)(false && (::comm::axisprofile::diagnosis_detail::checkFormat(__VA_ARGS__), true)), \
   ::comm::axisprofile::Dia::sendDiagnosis(main, detailed, entity, __FILE__, function, __LINE__, __VA_ARGS__))
