/*
 * Wraps the interpolator of an emergency stop in a forwarding counter and reads the results of its
 * planning from the command's members. A test calls countPlanning() first, lets the stop plan, and
 * then asks the static readers. The counter and the start velocity exist only in the wrapper,
 * while deceleration, jerk, end position and the failure flag can be read without it.
 */
#pragma once
// What the tests read of an emergency stop's planning: the interpolator
// preparations it used and the start velocity it planned from (counted by
// a wrapper around its own interpolator, installed before the planning),
// the dynamics and end position it chose, and whether it could plan at all.

#include <cstdint>
#include <memory>
#include <utility>

#include "motion/core/cmd/axs/axs_cmd_estop.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/ipo/i_ipo.h"

namespace motion::core::cmd::axs {

struct AxsCmdEmergencyStopTestAccess {
  // Passes every call on to the command's interpolator and counts the
  // preparations since it was installed.
  class CountingIpo final : public ipo::IIpo {
   public:
    explicit CountingIpo(std::unique_ptr<ipo::IIpo> inner) : m_inner(std::move(inner)) {}
    // The new object comes from the wrapped interpolator and is not itself counted.
    ipo::IIpo* createNew() const override { return m_inner->createNew(); }
    MotionResult prepare() override {
      // Counted before the call is passed on, so a preparation that fails counts too.
      ++prepares;
      return m_inner->prepare();
    }
    MotionResult execute(double t, double* p, double* v, double* a, double* j) override {
      return m_inner->execute(t, p, v, a, j);
    }
    void setCmdMaxVelocity(double v) override { m_inner->setCmdMaxVelocity(v); }
    double getCmdMaxVelocity() const override { return m_inner->getCmdMaxVelocity(); }
    void setCmdMaxAcceleration(double a) override { m_inner->setCmdMaxAcceleration(a); }
    double getCmdMaxAcceleration() const override { return m_inner->getCmdMaxAcceleration(); }
    void setCmdMaxDeceleration(double d) override { m_inner->setCmdMaxDeceleration(d); }
    double getCmdMaxDeceleration() const override { return m_inner->getCmdMaxDeceleration(); }
    void setCmdMaxJerkAcc(double j) override { m_inner->setCmdMaxJerkAcc(j); }
    double getCmdMaxJerkAcc() const override { return m_inner->getCmdMaxJerkAcc(); }
    void setCmdMaxJerkDec(double j) override { m_inner->setCmdMaxJerkDec(j); }
    double getCmdMaxJerkDec() const override { return m_inner->getCmdMaxJerkDec(); }
    void setTargetIpoDistance(double s) override { m_inner->setTargetIpoDistance(s); }
    void setStartVelocity(double v) override {
      // Keeps only the latest value; the interface has no getter for the start velocity, which is
      // why it is recorded here.
      startVelocity = v;
      m_inner->setStartVelocity(v);
    }
    void setEndVelocity(double v) override { m_inner->setEndVelocity(v); }
    void setStartAcceleration(double a) override { m_inner->setStartAcceleration(a); }
    void setEndAcceleration(double a) override { m_inner->setEndAcceleration(a); }
    void setActCmdVelocity(double v) override { m_inner->setActCmdVelocity(v); }
    double getActCmdVelocity() const override { return m_inner->getActCmdVelocity(); }
    void activateRecalculation() override { m_inner->activateRecalculation(); }
    double getTotalTime() const override { return m_inner->getTotalTime(); }
    double getTotalWay() const override { return m_inner->getTotalWay(); }
    double getTotalWaySigned() const override { return m_inner->getTotalWaySigned(); }
    // Hands out the inner object's own view, so calls made through it bypass this wrapper.
    ipo::IIpoIVAJ* toIVAJ() override { return m_inner->toIVAJ(); }

    std::uint32_t prepares = 0;
    double startVelocity = 0.0;

   private:
    std::unique_ptr<ipo::IIpo> m_inner;
  };

  // Before the stop plans: counting starts afresh.
  static void countPlanning(AxsCmdEmergencyStop& c) {
    // An interpolator that is already wrapped is reused, as a second wrapper would only add
    // another layer of forwarding. Only the count returns to zero; startVelocity keeps its last
    // value until the next setStartVelocity().
    if (auto* counting = dynamic_cast<CountingIpo*>(c.m_ipo.get())) {
      counting->prepares = 0;
      return;
    }
    // Without an interpolator there is nothing to wrap, and the readers below then answer 0.
    // Otherwise ownership moves into the wrapper, which takes the old one's place in the command.
    if (c.m_ipo) {
      c.m_ipo = std::make_unique<CountingIpo>(std::move(c.m_ipo));
    }
  }
  static std::uint32_t evaluations(const AxsCmdEmergencyStop& c) {
    // The answer 0 can mean that no preparation ran or that countPlanning() never installed the
    // wrapper, so a test expecting 0 has to install it first.
    const auto* counting = dynamic_cast<const CountingIpo*>(c.m_ipo.get());
    return counting != nullptr ? counting->prepares : 0;
  }
  static double plannedStartVel(const AxsCmdEmergencyStop& c) {
    const auto* counting = dynamic_cast<const CountingIpo*>(c.m_ipo.get());
    return counting != nullptr ? counting->startVelocity : 0.0;
  }
  // Asks through the interface, so the value is the same with or without the wrapper; 0.0 also
  // stands for a missing interpolator.
  static double plannedDec(const AxsCmdEmergencyStop& c) { return c.m_ipo ? c.m_ipo->getCmdMaxDeceleration() : 0.0; }
  static double plannedJerk(const AxsCmdEmergencyStop& c) { return c.m_ipo ? c.m_ipo->getCmdMaxJerkDec() : 0.0; }
  // Comes from the axis' active command data, not from the interpolator. It needs m_axsData to be
  // set, and it shows whatever position is stored there at the time of the call.
  static double plannedEndPos(const AxsCmdEmergencyStop& c) { return c.m_axsData->getActiveCmdData().pos; }
  static bool planningFailed(const AxsCmdEmergencyStop& c) { return c.m_planFailed; }
};

}  // namespace motion::core::cmd::axs
