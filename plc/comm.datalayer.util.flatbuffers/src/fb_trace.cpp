/*
 * Holds the log unit that a trace writes to, together with its entity text, and turns printf-style
 * calls into records for that unit. Attaching and detaching swap in a whole new object, or null,
 * under a mutex, while writers take a shared copy and log with the lock released. A swap during a
 * write therefore leaves the writer with a unit and an entity that belong together. Without a
 * unit, records are dropped silently.
 */
#include "comm/datalayer/genericfb/fb_trace.h"

#include "common/log/trace/log_parameters.h"

namespace comm::datalayer::genericfb {

namespace {
constexpr const char* kFile = "fb_trace";
}

Trace::Trace() : m_unitName("comm.datalayer.util.flatbuffers") {}

Trace::~Trace() = default;

std::shared_ptr<const Trace::Attached> Trace::current() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_current;
}

void Trace::publish(std::shared_ptr<const Attached> attached) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_current = std::move(attached);
  // The flag is set inside the lock, so two racing publishes cannot leave it at odds with the
  // pointer. An object with a null unit counts as not attached.
  m_attached.store(m_current != nullptr && m_current->unit != nullptr, std::memory_order_release);
}

void Trace::attachTrace(common::log::trace::IRegistrationRealTime3* registration, const std::string& entity) {
  if (registration == nullptr) {
    return;
  }
  common::log::trace::ILogRealTime3* slot = nullptr;
  int32_t result = -1;
  try {
    result = registration->registerUnit(&slot, m_unitName.c_str(), common::log::trace::EnablingStateCallback());
  } catch (...) {
    // A throwing service is treated like a refusal; the -1 then appears in the record as
    // 0xffffffff.
    result = -1;
  }
  if (result < 0) {
    // A refused registration leaves the unit held so far, which hears of it.
    write(true, kFile, __func__, __LINE__, "registerUnit failed with error code 0x%08x",
          static_cast<unsigned>(result));
    return;
  }
  // A unit attached before is replaced, not unregistered: its owner keeps it.
  auto attached = std::make_shared<Attached>();
  attached->unit = slot;
  attached->entity = entity;
  // Publishing comes before the success record, so that the record goes to the new unit and
  // carries the new entity.
  publish(attached);
  write(false, kFile, __func__, __LINE__, "registerUnit succeeded %p", static_cast<void*>(slot));
}

void Trace::detachTrace(common::log::trace::IRegistrationRealTime3* registration) {
  if (registration == nullptr) {
    return;
  }
  auto previous = current();
  common::log::trace::ILogRealTime3* slot = previous ? previous->unit : nullptr;
  const int32_t result = registration->unregisterUnit(&slot);
  // The handle, not the result, decides whether the trace is detached; a null one leaves no unit
  // to log to.
  if (slot == nullptr) {
    publish(nullptr);
    return;
  }
  // The service left the handle: the unit stays attached and gets the record.
  Attached still{slot, previous ? previous->entity : std::string()};
  if (result < 0) {
    writeWith(still, true, kFile, __func__, __LINE__, "unregisterUnit failed with error code 0x%08x",
              static_cast<unsigned>(result));
  } else {
    writeWith(still, false, kFile, __func__, __LINE__, "unregisterUnit succeeded");
  }
}

void Trace::writeWith(const Attached& attached, bool error, const char* file, const char* function, int32_t line,
                      const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Overload resolution prefers the va_list version to the ellipsis, so this does not call itself.
  writeWith(attached, error, file, function, line, format, args);
  va_end(args);
}

void Trace::writeWith(const Attached& attached, bool error, const char* file, const char* function, int32_t line,
                      const char* format, va_list args) {
  if (attached.unit == nullptr) {
    return;
  }
  // The unit text stays empty; the unit is told by the registration.
  common::log::trace::LogParametersExtended record(attached.entity.c_str(), "", file, function, line, format);
  attached.unit->logRealTimeVaList(error ? MAIN_CODE_ERROR : MAIN_CODE_MESSAGE, &record, args);
}

void Trace::write(bool error, const char* file, const char* function, int32_t line, const char* format, ...) {
  const auto attached = current();
  if (!attached) {
    return;
  }
  va_list args;
  va_start(args, format);
  // The call uses up args, so nothing but va_end may follow.
  writeWith(*attached, error, file, function, line, format, args);
  va_end(args);
}

void Trace::writeEntry(const char* file, const char* function, int32_t line) {
  const auto attached = current();
  if (!attached || attached->unit == nullptr) {
    return;
  }
  common::log::trace::LogParametersExtended record(attached->entity.c_str(), "", file, function, line, "");
  attached->unit->logRealTime(MAIN_CODE_MESSAGE, &record);
}

}  // namespace comm::datalayer::genericfb
