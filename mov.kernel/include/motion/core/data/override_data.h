/*
 * Computes the factor for velocity or acceleration from a user value, a switch that forces 100
 * percent and, for velocity, reasons to stop. OverrideDataAcc knows the first two; OverrideDataVel
 * derives from it and checks error level, interrupt flag and stop bits first, so a stop beats the
 * forced 100 percent, which in turn beats the user value. The result is worked out anew on each
 * call, so the user value survives a stop and counts again once the last reason is gone.
 */
#pragma once
// Velocity and acceleration overrides of an axis or kinematics. Commands
// write them while the cycle reads them: every member is an atomic.

#include <atomic>
#include <cstdint>

#include "motion/core/object_type.h"

namespace motion::core::data {

// Values are single bits because they are ORed into one word: abort and belt wait together give 3,
// and clearing KIN_ABORT leaves 2, which still stops. A new condition needs the next free bit, 4.
enum KinVelStopCondition : std::uint64_t {
  // Set by the abort command while it is active.
  KIN_ABORT = 1,
  // Set by the belt synchronisation while the kinematics waits for its start.
  BELT_SYNC_WAIT_FOR_START = 2,
};
// No axis condition has a name of its own yet.
enum AxsVelStopCondition : std::uint64_t {};

class IOverrideData {
 public:
  virtual ~IOverrideData() = default;
  virtual double getActiveOverrideValue() const = 0;
  virtual double getOverrideValueUser() const = 0;
  virtual void setOverrideValueUser(double value) = 0;
  virtual void force100PercentUserOverride(bool force) = 0;
  virtual void setInternalStopCondition(KinVelStopCondition condition, bool set) = 0;
  virtual void setInternalStopCondition(AxsVelStopCondition condition, bool set) = 0;
  virtual void reset() = 0;
  virtual bool getForce100PercentUserOverride() const = 0;
  virtual bool getInternalStopCondition(KinVelStopCondition condition) const = 0;
  virtual bool getInternalStopCondition(AxsVelStopCondition condition) const = 0;
};

class OverrideDataAcc : public IOverrideData {
 public:
  double getActiveOverrideValue() const override {
    return getForce100PercentUserOverride() ? 1.0 : getOverrideValueUser();
  }
  double getOverrideValueUser() const override { return m_user.load(std::memory_order_relaxed); }
  // Stored as passed, without limiting; 1.0 means 100 percent.
  void setOverrideValueUser(double value) override { m_user.store(value, std::memory_order_relaxed); }
  void force100PercentUserOverride(bool force) override { m_force.store(force, std::memory_order_relaxed); }
  void setInternalStopCondition(KinVelStopCondition, bool) override {}
  void setInternalStopCondition(AxsVelStopCondition, bool) override {}
  // Ends the forcing but keeps the user value: 0.5 set before is 0.5 after.
  void reset() override { m_force.store(false, std::memory_order_relaxed); }
  bool getForce100PercentUserOverride() const override { return m_force.load(std::memory_order_relaxed); }
  bool getInternalStopCondition(KinVelStopCondition) const override { return false; }
  bool getInternalStopCondition(AxsVelStopCondition) const override { return false; }

 private:
  std::atomic<bool> m_force{false};
  std::atomic<double> m_user{1.0};
};

class OverrideDataVel : public OverrideDataAcc {
 public:
  // The flag and the level belong to the owning data and object and
  // outlive the override.
  OverrideDataVel(const std::atomic<bool>& interruptActive, const std::atomic<ErrLevel>& errLevel)
      : m_interruptActive(interruptActive), m_errLevel(errLevel) {}

  double getActiveOverrideValue() const override {
    if (m_errLevel.load(std::memory_order_relaxed) != static_cast<ErrLevel>(0) ||
        m_interruptActive.load(std::memory_order_relaxed) || m_stopConditions.load(std::memory_order_acquire) != 0) {
      return 0.0;
    }
    return OverrideDataAcc::getActiveOverrideValue();
  }
  void setInternalStopCondition(KinVelStopCondition condition, bool set) override {
    // The cast selects the mask overload; passing the enum on unchanged would call this same
    // method again without end.
    setInternalStopCondition(static_cast<std::uint64_t>(condition), set);
  }
  void setInternalStopCondition(AxsVelStopCondition condition, bool set) override {
    setInternalStopCondition(static_cast<std::uint64_t>(condition), set);
  }
  void setInternalStopCondition(std::uint64_t mask, bool set) {
    if (set) {
      // An atomic OR, so two threads setting different conditions at once do not lose each other's
      // bit. Setting is not counted: one clear undoes several sets.
      m_stopConditions.fetch_or(mask, std::memory_order_acq_rel);
    } else {
      m_stopConditions.fetch_and(~mask, std::memory_order_acq_rel);
    }
  }
  // Leaves the error level and the interrupt flag alone, as they belong to others, so the active
  // value can still be 0.0 afterwards.
  void reset() override {
    m_stopConditions.store(0, std::memory_order_release);
    OverrideDataAcc::reset();
  }
  bool getInternalStopCondition(KinVelStopCondition condition) const override {
    return (m_stopConditions.load(std::memory_order_acquire) & static_cast<std::uint64_t>(condition)) != 0;
  }
  bool getInternalStopCondition(AxsVelStopCondition condition) const override {
    return (m_stopConditions.load(std::memory_order_acquire) & static_cast<std::uint64_t>(condition)) != 0;
  }

 private:
  const std::atomic<bool>& m_interruptActive;
  const std::atomic<ErrLevel>& m_errLevel;
  std::atomic<std::uint64_t> m_stopConditions{0};
};

}  // namespace motion::core::data
