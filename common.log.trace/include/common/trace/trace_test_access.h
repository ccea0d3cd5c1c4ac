/*
 * Static forwarders to the private members of TraceEntity, TraceTarget and TraceTargetIndexed,
 * which each name this struct a friend. Nothing is stored here, so each call reads the object
 * passed in at that moment.
 */
#pragma once
// For tests only: what they look at inside trace entities and targets, and
// the library offers no caller.

#include <cstdint>
#include <string>
#include <vector>

#include "common/trace/trace_int.h"

namespace common::trace {
COMMON_LOG_REVISION_BEGIN

struct TraceTestAccess {
  static const char* name(const TraceEntity& entity) { return entity.getName(); }
  static const char* origin(const TraceEntity& entity) { return entity.getOrigin(); }
  static uint32_t errorCode(const TraceEntity& entity) { return entity.getErrorCode(); }
  static uint32_t warningCode(const TraceEntity& entity) { return entity.getWarningCode(); }
  static uint32_t messageCode(const TraceEntity& entity) { return entity.getMessageCode(); }
  // A copy taken under the entity's mutex; the pointers in it are not owned and a target
  // registered later is absent.
  static std::vector<TraceTarget*> targets(const TraceEntity& entity) { return entity.getTargets(); }

  static const std::string& unitName(const TraceTarget& target) { return target.getUnitName(); }
  static bool isAttached(const TraceTarget& target) { return target.isAttached(); }
  static log::trace::ILogRealTime3* currentLogger(const TraceTarget& target) { return target.getCurrentLogger(); }
  static log::trace::LogBuffered3* fallbackLogger(const TraceTarget& target) { return target.getFallbackLogger(); }

  static bool isEnabled(const TraceTarget& target, TraceLevel level) { return levelOn(target, level); }
  // Refers to the target's live flags, so a store here changes what levelOn and trace see next.
  static log::trace::EnablingState& enablingState(TraceTarget& target) { return target.m_enablingState; }

  static uint64_t size(const TraceTargetIndexed& indexed) { return indexed.size(); }
  // Numbers start at 1: with three targets, 3 gives the last one, 0 and 4 give null.
  static TraceTarget* target(const TraceTargetIndexed& indexed, uint64_t number) { return indexed.getTarget(number); }
};

COMMON_LOG_REVISION_END
}  // namespace common::trace
