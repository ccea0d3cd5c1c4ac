#pragma once
// Trace records of threads that must not wait (a real-time cycle), kept out
// of their cycle: each call takes a slot of a bounded queue allocated
// beforehand, copies its texts and its arguments as they are into it, and
// returns; a thread of the queue's own formats the records and hands them
// to the logger. The caller pays neither the formatting nor the journal,
// takes no lock, allocates nothing and makes no system call. A full queue
// drops the record and counts it; each run of drops is said once, with its
// count, when the queue has room again.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "common/log/trace/log_parameters.h"

namespace common::log::trace {

class DeferredTrace {
 public:
  // Called on the draining thread with the record and its formatted text.
  using Deliver = void (*)(void* context, uint32_t code, const LogParametersExtended& parameters,
                           const char* text);

  static constexpr std::size_t DEFAULT_CAPACITY = 1024;  // rounded up to a power of two
  // As the journal writer formats: a longer text is cut to 767 characters.
  static constexpr std::size_t TEXT_SIZE = 768;
  // Longest entity, and longest origin, file and function kept: one
  // character more than the journal writer keeps, so that it still sees a
  // longer text and says that it cut it.
  static constexpr std::size_t ENTITY_MAX_CHARS = 128;
  static constexpr std::size_t NAME_MAX_CHARS = 64;
  // Room of one record for its texts, its format and its arguments; a call
  // that needs more is formatted in place instead (the names and the text
  // always fit).
  static constexpr std::size_t DATA_SIZE = 1096;
  static_assert(DATA_SIZE >= (ENTITY_MAX_CHARS + 1) + 3 * (NAME_MAX_CHARS + 1) + TEXT_SIZE);
  [[gnu::visibility("hidden")]] static constexpr std::chrono::milliseconds DEFAULT_INTERVAL{2};

  // `reportCode` and `reportOrigin` (kept, not copied) mark the report of
  // dropped records.
  DeferredTrace(Deliver deliver, void* context, uint32_t reportCode, const char* reportOrigin,
                std::size_t capacity = DEFAULT_CAPACITY,
                std::chrono::milliseconds interval = DEFAULT_INTERVAL);
  ~DeferredTrace();
  DeferredTrace(const DeferredTrace&) = delete;
  DeferredTrace& operator=(const DeferredTrace&) = delete;

  // Allocates and touches the slots and starts the draining thread; not
  // from a real-time thread. True when running (also when it already was).
  bool start();
  // Delivers what is queued, ends the thread and says a run of drops not
  // yet said. Records pushed afterwards are refused.
  void stop();
  bool running() const noexcept { return m_running.load(std::memory_order_acquire); }

  // From any thread. False when the queue is not running (nothing taken,
  // nothing counted) or full (the record is dropped and counted).
  bool push(uint32_t code, const LogParametersExtended& parameters, va_list args) noexcept;

  // Delivers on the caller's thread what is queued now (tests, shutdown);
  // answers the number of records delivered.
  std::size_t drain();

  // Records dropped since construction.
  uint64_t dropped() const noexcept { return m_dropped.load(std::memory_order_relaxed); }
  std::size_t capacity() const noexcept { return m_mask + 1; }

  // One record's texts, format and arguments; public for the formatting helpers.
  struct Record {
    uint32_t code;
    int32_t line;
    uint16_t entity, origin, file, function, format;  // offsets into data, NO_TEXT when null
    uint16_t args;                                     // offset of the captured arguments
    uint16_t used;
    bool formatted;  // data at `format` is the ready text
    unsigned char data[DATA_SIZE];
  };
  static constexpr uint16_t NO_TEXT = 0xFFFF;

  // Captures the call into `r`; false when the record's room does not do.
  static bool capture(Record& r, uint32_t code, const LogParametersExtended& parameters,
                      va_list args) noexcept;
  // Writes the text of a captured record into `out` (TEXT_SIZE bytes).
  static void format(const Record& r, char* out) noexcept;

 private:
  struct Cell {
    std::atomic<std::size_t> sequence;
    Record record;
  };

  void run();
  [[gnu::visibility("hidden")]] std::size_t drainLocked();
  void deliver(const Record& r);
  [[gnu::visibility("hidden")]] void reportDrops(uint64_t count);

  const Deliver m_deliver;
  void* const m_context;
  const uint32_t m_reportCode;
  const char* const m_reportOrigin;
  const std::size_t m_mask;
  const std::chrono::milliseconds m_interval;

  std::unique_ptr<Cell[]> m_cells;
  alignas(64) std::atomic<std::size_t> m_enqueue{0};
  alignas(64) std::atomic<uint64_t> m_dropped{0};
  alignas(64) std::size_t m_dequeue = 0;  // under m_drainMutex
  uint64_t m_dropsSaid = 0;               // under m_drainMutex
  uint64_t m_dropsSeen = 0;               // under m_drainMutex

  std::atomic<bool> m_running{false};
  std::mutex m_drainMutex;
  std::mutex m_stateMutex;
  std::condition_variable m_wake;
  bool m_stopRequested = false;  // under m_stateMutex
  std::thread m_thread;
};

}  // namespace common::log::trace
