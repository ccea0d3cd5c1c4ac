#pragma once
// Joint-space move of a kinematics in which every moving axis runs its own
// profile within its own limits scaled by the command's factors; the move
// ends with the slowest axis. Towards its job it looks like one path
// interpolator: the way is the joint-space distance from the start.
// Coordinates without an axis configuration follow the slowest axis.

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cmd/cmd_types.h"
#include "motion/core/cmd/kin_pose.h"
#include "motion/core/data/axs_data_types.h"
#include "motion/core/ipo/ipo.h"

namespace motion::core::dia {
class IDia;
}

namespace motion::core::ipo {

using AsyncPositions = std::array<double, cmd::KIN_POSE_ADD_AXES>;

class IIpoKinAsync : public Ipo {
 public:
  virtual MotionResult init(const AsyncPositions& start, const AsyncPositions& target,
                            const std::array<const cfg::IAxsCfg*, cmd::KIN_POSE_ADD_AXES>& axes,
                            const cmd::DynamicLimitsT& factors, dia::IDia* dia, double cycleTime) = 0;
  virtual MotionResult replan(const AsyncPositions& pos, double velFactor, double accFactor,
                              const std::array<double, cmd::KIN_POSE_ADD_AXES>& slsVel,
                              const std::array<bool, cmd::KIN_POSE_ADD_AXES>& slsAdapt,
                              data::DriveSafetyOperationMode mode) = 0;
  virtual MotionResult setPathStartVel(double v) = 0;
  virtual void updatePos(AsyncPositions& out) const = 0;
  virtual std::vector<double> getAxsFinishTimes() const = 0;
  virtual std::vector<cmd::KinPose> getAxsFinishPositionsConstVel() const = 0;
};

class IpoKinAsync : public IIpoKinAsync {
 public:
  struct SingleAxisData {
    std::size_t index{0};
    std::unique_ptr<IIpo> ipo;
    double accLimit{0.0};
    double startPos{0.0};
    double vel{0.0};
    double acc{0.0};
    double direction{1.0};
    double velMin{0.0};
    double velMax{0.0};
    bool active{true};
  };

  IpoKinAsync* createNew() const override { return new (std::nothrow) IpoKinAsync(); }
  MotionResult prepare() override { return IPO_OK; }
  MotionResult execute(double time, double* way, double* vel, double* acc, double* jrk) override;
  double getTotalTime() const override { return m_totalTime; }

  MotionResult init(const AsyncPositions& start, const AsyncPositions& target,
                    const std::array<const cfg::IAxsCfg*, cmd::KIN_POSE_ADD_AXES>& axes,
                    const cmd::DynamicLimitsT& factors, dia::IDia* dia, double cycleTime) override;
  MotionResult replan(const AsyncPositions& pos, double velFactor, double accFactor,
                      const std::array<double, cmd::KIN_POSE_ADD_AXES>& slsVel,
                      const std::array<bool, cmd::KIN_POSE_ADD_AXES>& slsAdapt,
                      data::DriveSafetyOperationMode mode) override;
  MotionResult setPathStartVel(double v) override;
  void updatePos(AsyncPositions& out) const override { out = m_current; }
  std::vector<double> getAxsFinishTimes() const override;
  std::vector<cmd::KinPose> getAxsFinishPositionsConstVel() const override;

  static double getVelAxsIpoEff(double vel, double slsVel, bool adapt, data::DriveSafetyOperationMode mode);

 private:
  // The unit tests look at the moving axes.
  friend struct IpoKinAsyncInspect;
  double determineTotalTime();
  // The axes that travel in the current plan, from their active flags.
  [[gnu::visibility("hidden")]] void settleLive();

  AsyncPositions m_start{};
  AsyncPositions m_target{};
  AsyncPositions m_current{};
  dia::IDia* m_dia{nullptr};
  std::vector<SingleAxisData> m_axes;
  bool m_leaderFixed{false};
  std::size_t m_leader{static_cast<std::size_t>(-1)};
  std::vector<std::size_t> m_followers;
  // The coordinates whose distance from the start may be other than zero,
  // in order: the way sums only these (adding an exact zero changes no sum).
  std::array<std::uint8_t, cmd::KIN_POSE_ADD_AXES> m_wayCoords{};
  std::size_t m_wayCoordCount{0};
  // The moving axes still active in the current plan (into m_axes, which
  // init alone fills, in order), so that a cycle visits only these; and
  // whether the way's coordinates are exactly theirs, when the way is summed
  // in the same pass.
  std::array<SingleAxisData*, cmd::KIN_POSE_ADD_AXES> m_live{};
  std::size_t m_liveCount{0};
  bool m_wayOfLive{false};
  double m_totalTime{0.0};
};

class IpoKinAsyncHelper {
 public:
  // Fills factors that are not set from the one before them.
  static void prepareDynamicFactors(cmd::DynamicLimitsT& factors);
};

}  // namespace motion::core::ipo
