#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "common/log/trace/i_log_real_time3.h"
#include "common/log/trace/i_registration_real_time3.h"

namespace comm::datalayer::genericfb {

// The codec's own trace unit. Records are built and written only while a
// unit is attached; detached, a codec call costs one atomic load.
class Trace {
 public:
  static constexpr uint32_t MAIN_CODE_MESSAGE = 0x0D0A0400u;
  static constexpr uint32_t MAIN_CODE_ERROR = 0x0D0F0400u;

  // Inline, so that a detached trace costs no call.
  static Trace* instance() {
    static Trace s_instance;
    return &s_instance;
  }

  virtual ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  // A second attach replaces the unit held so far without unregistering it.
  void attachTrace(common::log::trace::IRegistrationRealTime3* registration, const std::string& entity);
  void detachTrace(common::log::trace::IRegistrationRealTime3* registration);

  bool isAttached() const noexcept { return m_attached.load(std::memory_order_acquire); }

  // Writes one record when a unit is attached; `file` is the codec's source
  // unit ("fb_decoder", ...).
  void write(bool error, const char* file, const char* function, int32_t line, const char* format, ...)
      __attribute__((format(printf, 6, 7)));
  // The entry record of an operation: a message with empty text.
  [[gnu::visibility("hidden")]] void writeEntry(const char* file, const char* function, int32_t line);

 private:
  Trace();

  // Unit and entity change together: a record sees the old pair or the new.
  struct Attached {
    common::log::trace::ILogRealTime3* unit = nullptr;
    std::string entity;
  };
  [[gnu::visibility("hidden")]] std::shared_ptr<const Attached> current() const;
  [[gnu::visibility("hidden")]] void publish(std::shared_ptr<const Attached> attached);
  [[gnu::visibility("hidden")]]
  void writeWith(const Attached& attached, bool error, const char* file, const char* function, int32_t line,
                 const char* format, va_list args) __attribute__((format(printf, 7, 0)));
  [[gnu::visibility("hidden")]]
  void writeWith(const Attached& attached, bool error, const char* file, const char* function, int32_t line,
                 const char* format, ...) __attribute__((format(printf, 7, 8)));

  const std::string m_unitName;
  std::atomic<bool> m_attached{false};
  mutable std::mutex m_mutex;  // guards m_current
  std::shared_ptr<const Attached> m_current;
};

}  // namespace comm::datalayer::genericfb

// Records of the codec's operations; arguments are formatted only when a
// unit is attached.
#define GENERICFB_TRACE_ENTRY(file)                                                          \
  do {                                                                                       \
    auto* genericfbTrace_ = ::comm::datalayer::genericfb::Trace::instance();                 \
    if (genericfbTrace_->isAttached()) genericfbTrace_->writeEntry(file, __func__, __LINE__);        \
  } while (0)
#define GENERICFB_TRACE_ERROR(file, ...)                                                          \
  do {                                                                                            \
    auto* genericfbTrace_ = ::comm::datalayer::genericfb::Trace::instance();                      \
    if (genericfbTrace_->isAttached()) genericfbTrace_->write(true, file, __func__, __LINE__, __VA_ARGS__); \
  } while (0)
