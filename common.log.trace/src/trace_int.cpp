/*
 * Connects trace targets to a registration that can supply their logger at run time. A target
 * enters itself in its entity's list, and the entity attaches or detaches its listed targets under
 * one mutex. Until an attach succeeds, and again after a detach, a target logs through its own
 * fallback logger, so it has a logger at all times. Calls in progress are counted so that a logger
 * is given back only when nobody uses it.
 */
#include "common/trace/trace_int.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "common/log/constants.h"

namespace common::trace {

using log::trace::EnablingState;
using log::trace::ILogRealTime3;
using log::trace::IRegistrationRealTime3;
using log::trace::LogBuffered3;
using log::trace::LogParametersExtended;

namespace {

std::string readOrigin() {
  const char* value = std::getenv("SNAP_NAME");
  return value != nullptr ? std::string(value) : std::string(log::SNAP_NAME_DEFAULT);
}

constexpr size_t INDEXED_NAME_SIZE = 100;  // 99 characters and the zero

}  // namespace

// ---- TraceEntity ----

TraceEntity::TraceEntity(std::string name, uint32_t errorCode, uint32_t warningCode,
                         uint32_t messageCode)
    : m_errorCode(errorCode),
      m_warningCode(warningCode),
      m_messageCode(messageCode),
      m_name(std::move(name)),
      m_origin(readOrigin()) {}

TraceEntity::~TraceEntity() = default;

uint32_t TraceEntity::getCode(TraceLevel level) const {
  switch (level) {
    case TraceLevel::Message:
      return m_messageCode;
    case TraceLevel::Warning:
      return m_warningCode;
    case TraceLevel::Error:
      break;
  }
  // Error is the answer for a value outside the enumeration as well.
  return m_errorCode;
}

void TraceEntity::registerTrace(TraceTarget* target) {
  if (target == nullptr) {
    return;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  // Only the pointer is kept. A target added after an attach stays on its fallback until the next
  // one.
  m_targets.push_back(target);
}

void TraceEntity::attach(IRegistrationRealTime3* registration) {
  if (registration == nullptr) {
    return;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  for (TraceTarget* target : m_targets) {
    // The slot carries the logger the target had before any detach below.
    ILogRealTime3* previous = target->getCurrentLogger();
    if (target->isAttached()) {
      detachLocked(registration);
    }
    target->attachTo(registration, previous);
  }
}

void TraceEntity::detach(IRegistrationRealTime3* registration) {
  if (registration == nullptr) {
    return;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  detachLocked(registration);
}

// The caller must hold m_mutex. attach() calls this with the lock taken, and locking a std::mutex
// twice in one thread is not allowed.
void TraceEntity::detachLocked(IRegistrationRealTime3* registration) {
  for (TraceTarget* target : m_targets) {
    if (target->isAttached()) {
      target->detachFrom(registration);
    }
  }
}

// ---- TraceTarget ----

TraceTarget::TraceTarget(std::string unitName, TraceEntity& entity)
    : m_unitName(std::move(unitName)),
      m_entity(entity),
      m_fallback(std::make_unique<LogBuffered3>(m_unitName.c_str(), true)),
      m_current(m_fallback.get()) {
  // Comes last, since from here on an attach may reach this target, which then needs its fallback
  // and current logger in place.
  m_entity.registerTrace(this);
}

// The target stays on its entity's list: it must be detached before it goes
// and outlive every later attach and detach of its entity.
TraceTarget::~TraceTarget() = default;

std::function<void(const EnablingState&)> TraceTarget::enableStateCallback() {
  // Captures the bare object pointer, so the registration must not call this once the target is
  // gone.
  return [this](const EnablingState& state) { m_enablingState = state; };
}

void TraceTarget::attachTo(IRegistrationRealTime3* registration, ILogRealTime3* previous) {
  ILogRealTime3* slot = previous;
  const int32_t result = registration->registerUnitWithState(&slot, m_unitName.c_str(),
                                                             &m_enablingState, enableStateCallback());
  // The registration may replace the logger in the slot; on failure the current logger is left as
  // it is.
  if (result >= 0) {
    m_current.store(slot);
  }
}

void TraceTarget::detachFrom(IRegistrationRealTime3* registration) {
  // The order matters: new calls are first switched to the fallback, then the running ones are
  // awaited, and only then is the old logger given back.
  ILogRealTime3* previous = m_current.exchange(m_fallback.get());
  waitForCallsInFlight();
  registration->unregisterUnit(&previous);
}

void TraceTarget::waitForCallsInFlight() {
  // A call that loaded the previous logger was counted before the switch.
  // Only the entity's owner detaches.
  m_calls.waitForPrevious();
}

// ---- TraceTargetIndexed ----

TraceTargetIndexed::TraceTargetIndexed(const std::string& nameFormat, TraceEntity& entity,
                                       uint64_t count) {
  m_targets.reserve(count);
  for (uint64_t i = 1; i <= count; ++i) {
    char name[INDEXED_NAME_SIZE];
    // The format must take one unsigned long: "axis%lu" with a count of 3 names axis1, axis2 and
    // axis3. Longer names are cut to 99 characters.
    if (snprintf(name, sizeof(name), nameFormat.c_str(), static_cast<unsigned long>(i)) < 0) {
      name[0] = '\0';
    }
    // Held by pointer because the entity keeps each target's address, which must not change.
    m_targets.push_back(std::make_unique<TraceTarget>(name, entity));
  }
}

TraceTargetIndexed::~TraceTargetIndexed() = default;

}  // namespace common::trace
