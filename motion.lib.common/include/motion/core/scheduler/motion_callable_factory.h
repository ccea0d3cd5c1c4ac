/*
 * Declares two scheduler factories that give out callables as shared pointers and hold shared
 * pointers of their own to them. The first covers the two callables of the motion cycle and can
 * also end their threads; the second covers the preparation callable alone. Their counters are
 * static, so all instances of a factory class share them, while the limit and the pointers belong
 * to each instance.
 */
#pragma once
// The callable factories "motion" (determine-state, value-generation) and
// "motion-high-prio-prep". Each creates its callables once and hands each
// out once at a time.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "common/scheduler/i_callable_factory.h"
#include "motion/core/scheduler/determine_state_callable.h"
#include "motion/core/scheduler/value_generation_callable.h"

namespace motion::common {
// Must be declared before the friend line below can name it. As motion::common exists, code in
// motion::core has to write ::common with the leading colons to reach the scheduler's namespace.
class ExtDepMgr;

inline constexpr const char* DETERMINE_STATE_CALLABLE_NAME = "determine-state";
inline constexpr const char* VALUE_GENERATTION_CALLABLE_NAME = "value-generation";
inline constexpr const char* MOTION_HIGH_PRIO_PREP_CALLABLE_NAME = "motion-high-prio-prep";
inline constexpr const char* MOTION_CALLABLE_FACTORY_NAME = "motion";
inline constexpr const char* MOTION_PREP_CALLABLE_FACTORY_NAME = "motion-high-prio-prep";
}  // namespace motion::common

namespace motion::core {

// Defined in a source file and filled at run time, so the initialiser of a static object elsewhere
// must not rely on it.
extern const std::vector<std::string> MOTION_CALLABLE_DESCRIPTION;
extern const std::vector<std::string> MOTION_HIGH_PRIO_PREP_CALLABLE_DESCRIPTION;

class MotionCallableFactory : public ::common::scheduler::ICallableFactory2 {
 public:
  MotionCallableFactory();
  ~MotionCallableFactory() override;

  std::shared_ptr<::common::scheduler::ICallable> createCallable(const comm::datalayer::Variant& arguments) override;
  ::common::scheduler::SchedStatus destroyCallable(
      const std::shared_ptr<::common::scheduler::ICallable>& callable) override;
  ::common::scheduler::SchedStatus getCallableArguments(std::vector<std::string>& arguments) override;
  void getFactoryDescription(std::vector<std::string>& description) const override;
  void getCallableConfigurations(comm::datalayer::Variant& configurations) const override;

  SchedState getCallableState(const std::string& name) const;

  // Unsigned and 8 bits wide: taking one from 0 gives 255, so each decrement needs an earlier
  // increment.
  static std::atomic<uint8_t> s_determineStateCallableCount;
  static std::atomic<uint8_t> s_valueGenerationCallableCount;

 private:
  // Gives ExtDepMgr access to the private stopWorkers; DetermineStateCallable befriends this
  // factory in the same way, which opens its private stopThread.
  friend class motion::common::ExtDepMgr;

  // Ends the callables' own threads; called once the factory is withdrawn.
  __attribute__((visibility("hidden"))) void stopWorkers();

  const uint8_t m_maxCallables = 1;
  // Keeps the concrete type, through which stopThread can be reached; the callable lives until the
  // last shared pointer to it is gone, here or with the scheduler.
  std::shared_ptr<DetermineStateCallable> m_determineState;
  std::shared_ptr<ValueGenerationCallable> m_valueGeneration;
};

class MotionPrepCallableFactory : public ::common::scheduler::ICallableFactory2 {
 public:
  MotionPrepCallableFactory();
  ~MotionPrepCallableFactory() override;

  std::shared_ptr<::common::scheduler::ICallable> createCallable(const comm::datalayer::Variant& arguments) override;
  ::common::scheduler::SchedStatus destroyCallable(
      const std::shared_ptr<::common::scheduler::ICallable>& callable) override;
  ::common::scheduler::SchedStatus getCallableArguments(std::vector<std::string>& arguments) override;
  void getFactoryDescription(std::vector<std::string>& description) const override;
  void getCallableConfigurations(comm::datalayer::Variant& configurations) const override;

  SchedState getCallableState(const std::string& name) const;

  static std::atomic<uint16_t> s_motionPrepCallableCount;

 private:
  const uint16_t m_maxCallables = 1;
  std::shared_ptr<MotionPrepCallable> m_motionPrep;
};

}  // namespace motion::core
