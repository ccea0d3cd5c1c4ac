#pragma once
// Dynamic limits that the cycle changes while another thread reads them:
// a running command takes over new limits in the cycle while a state node
// builds the text of its jobs. Every field goes through as one atomic
// word, so a reader never sees a torn value; the cycle reads its own
// writes plainly. A reader gets each field as it was before or after a
// change, which a text for display can take; the cycle never reads
// through here.

#include <atomic>

#include "motion/core/cmd/cmd_types.h"
#include "motion/core/job/named_type.h"

namespace motion::core::job {

namespace detail {
[[gnu::visibility("hidden")]] inline constexpr double cmd::DynamicLimitsT::*LIMIT_FIELDS[] = {
    &cmd::DynamicLimitsT::vel,     &cmd::DynamicLimitsT::acc,      &cmd::DynamicLimitsT::dec,
    &cmd::DynamicLimitsT::jerkAcc, &cmd::DynamicLimitsT::jerkDec,  &cmd::DynamicLimitsT::jerkAcc2,
    &cmd::DynamicLimitsT::jerkDec2};
static_assert(sizeof(cmd::DynamicLimitsT) == sizeof(LIMIT_FIELDS) / sizeof(LIMIT_FIELDS[0]) * sizeof(double),
              "every field of the limits is listed");
}  // namespace detail

// In the writing thread (the cycle) only.
template <typename SEMANTIC>
[[gnu::visibility("hidden")]] void storeShared(NamedType<cmd::DynamicLimitsT, SEMANTIC>& into, const cmd::DynamicLimitsT& value) {
  cmd::DynamicLimitsT& to = into.getRef();
  for (const auto field : detail::LIMIT_FIELDS) {
    std::atomic_ref<double>(to.*field).store(value.*field, std::memory_order_relaxed);
  }
}

// From any thread.
template <typename SEMANTIC>
[[gnu::visibility("hidden")]] cmd::DynamicLimitsT loadShared(const NamedType<cmd::DynamicLimitsT, SEMANTIC>& from) {
  // The record itself is never const: only this reader's view of it.
  auto& shared = const_cast<cmd::DynamicLimitsT&>(from.get());
  cmd::DynamicLimitsT out;
  for (const auto field : detail::LIMIT_FIELDS) {
    out.*field = std::atomic_ref<double>(shared.*field).load(std::memory_order_relaxed);
  }
  return out;
}

}  // namespace motion::core::job
