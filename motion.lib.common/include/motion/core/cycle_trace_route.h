#pragma once
// The extensions' trace front ends keep to the kernel's rule: a thread in
// a DebugTrace::CycleScope, while the cycle's queue runs, writes its
// records only into that queue. The queue is the kernel's; its thread hands
// each record to the route of the record's origin (the extension's unit),
// which writes it to that extension's logger.

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "common/log/trace/log_parameters.h"

namespace motion::core {

class CycleTraceRoute {
 public:
  // Called on the queue's thread with the record and its formatted text.
  using Deliver = void (*)(uint32_t code, const ::common::log::trace::LogParametersExtended& parameters,
                           const char* text);
  static constexpr int MAX_ROUTES = 16;
  static constexpr std::size_t ORIGIN_SIZE = 64;  // the copy of the origin, its end included

  // Build it while the queue runs and after what `deliver` writes to, so
  // that at exit it goes first. `origin` is copied (shorter than ORIGIN_SIZE);
  // "Motion" (the kernel's own) and null take no route. A route of the
  // same origin takes the slot over. Allocates nothing, takes no lock.
  CycleTraceRoute(const char* origin, Deliver deliver) noexcept;
  // Hands over what is queued; records of the origin queued later are dropped.
  ~CycleTraceRoute();
  CycleTraceRoute(const CycleTraceRoute&) = delete;
  CycleTraceRoute& operator=(const CycleTraceRoute&) = delete;

  // False when no slot was free or the origin takes none.
  bool added() const noexcept { return m_slot >= 0; }

  // In a thread of the cycle while the queue runs: queues the record (or,
  // the queue being full, counts it as dropped) and answers true; the
  // caller then writes nothing itself. Elsewhere false, nothing taken.
  static bool push(uint32_t code, const ::common::log::trace::LogParametersExtended& parameters,
                   va_list args) noexcept;
  // True in a thread of the cycle while the queue runs.
  static bool active() noexcept;

 private:
  int m_slot;
};

}  // namespace motion::core
