/*
 * Reduces the limits along a path to one record. JobObjRawIpo brings together the command, the
 * geometry and the limits and owns a RawIpo, which in turn owns a PathLimitation. PathLimitation
 * answers for one path position s, either with a whole record or with one value, which is enough
 * when a search narrows down a single minimum. Both classes need init first, since their pointers
 * are null until then.
 */
#pragma once
// One set of dynamic limits for a whole kinematics command: the minimum
// over the path of the path limits that the axis limits allow, found by
// sampling the path at 5, then 13 points and bisecting around the minimum.

#include <array>
#include <memory>
#include <string>

#include "motion/core/cfg/axs_cfg_types.h"
#include "motion/core/cmd/cmd_types.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/misc/job_obj_kin_common.h"
#include "motion/core/unit_helper.h"

namespace motion::core::dia {
class IDia;
}

namespace motion::core::raw_ipo {

inline constexpr MotionResult RAW_IPO_OK = 0x130000u;
// An answer and not an error: it lacks the leading 0xF that the E codes carry.
inline constexpr MotionResult RAW_IPO_NOT_EQUAL = 0x130001u;
inline constexpr MotionResult RAW_IPO_E_NOT_INIT = 0xF0130002u;
inline constexpr MotionResult RAW_IPO_E_END_BEFORE_START = 0xF0130003u;
inline constexpr MotionResult RAW_IPO_E_NO_CONVERGENCE = 0xF0130004u;
inline constexpr MotionResult RAW_IPO_E_GEOMETRY = 0xF0130005u;

// Five kinds for a record of seven fields: jerkAcc2 and jerkDec2 have no kind of their own.
enum DynamicLimitType : std::uint32_t { LIM_VEL = 0, LIM_ACC = 1, LIM_DEC = 2, LIM_JRK_ACC = 3, LIM_JRK_DEC = 4 };

using AxsLimits = std::array<const cfg::AxsLimT*, cmd::KIN_POSE_ADD_AXES>;

class PathLimitation {
 public:
  virtual ~PathLimitation() = default;
  virtual MotionResult init(const AxsLimits& limits, cmd::ICmd* command, job::IJobDataHandler* handler);
  virtual MotionResult calculateLimits(double s, cmd::DynamicLimitsT& out);
  virtual MotionResult calculateSingleLimit(double s, DynamicLimitType type, double& value);

 private:
  [[gnu::visibility("hidden")]] bool axisValues(double s, std::array<double, cmd::KIN_POSE_ADD_AXES>& q);

  cmd::ICmd* m_cmd{nullptr};
  job::IJobDataHandler* m_handler{nullptr};
  // Pointers alone, so the limit records must outlive the calculations made after init.
  AxsLimits m_limits{};
  const NamedType<cmd::KinPose, KinematicsPos___t>* m_pose{nullptr};
};

class RawIpo {
 public:
  struct EvaluationData {
    // While this is false, pos and limits hold no result yet and must not enter a comparison.
    bool evaluated = false;
    double pos = 0.0;
    cmd::DynamicLimitsT limits;
  };

  virtual ~RawIpo() = default;
  // unit: the position unit of the messages.
  virtual MotionResult init(const AxsLimits& limits, cmd::ICmd* command, job::IJobDataHandler* handler, dia::IDia* dia,
                            Unit unit);
  virtual MotionResult determineDynamicLimits(cmd::DynamicLimitsT& out, double start, double end,
                                              const cmd::DynamicLimitsT* startLimits,
                                              const cmd::DynamicLimitsT* endLimits);

 private:
  // One value of a limit record (velocity, acceleration, ...).
  using ValueGetter = double (*)(const cmd::DynamicLimitsT&);

  [[gnu::visibility("hidden")]] MotionResult evaluate(EvaluationData& d);
  MotionResult initPathDataSet(double start, double end);
  MotionResult isEqual(EvaluationData& a, EvaluationData& b);
  MotionResult checkLinearCase(cmd::DynamicLimitsT& out);
  MotionResult calculateNonLinearCase(cmd::DynamicLimitsT& out);
  // Getter and type must mean the same quantity: the getter reads it from a stored record, the
  // type requests it at a new position.
  MotionResult findLimit(cmd::DynamicLimitsT& out, ValueGetter getter, DynamicLimitType type);
  MotionResult findLimitRange(double& out, std::size_t i, std::size_t j, ValueGetter getter, DynamicLimitType type);
  // The format attribute counts the hidden this pointer as argument 1, which makes fmt number 5
  // and the variable arguments number 6.
  [[gnu::visibility("hidden")]] void diag(std::uint32_t detail, const char* func, int line, const char* fmt, ...)
      __attribute__((format(printf, 5, 6)));
  [[gnu::visibility("hidden")]] double inUnit(double si) const;

  // Sole ownership makes RawIpo, and with it JobObjRawIpo, impossible to copy, so createNew has to
  // build a fresh job.
  std::unique_ptr<PathLimitation> m_path;
  std::array<EvaluationData, 5> m_coarse{};
  std::array<EvaluationData, 13> m_fine{};
  dia::IDia* m_dia{nullptr};
  Unit m_unit{UNIT_NONE};
  const char* m_unitText{""};
};

class JobObjRawIpo : public job::JobObjectBase {
 public:
  static constexpr const char* ID = "motion::core::raw_ipo::JobObjRawIpo";

  JobObjRawIpo* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(job::IJobList* list, job::JobListTypes type) override;
  MotionResult registerOutputs(job::IJobDataHandler* handler) override;
  MotionResult registerInputs(job::IJobDataHandler* handler) override;
  bool copyToInsertCmd() const override { return false; }

  job::JobResult determineDynLimits();

 private:
  RawIpo m_rawIpo;
  const NamedType<cmd::ICmd*, ICmdPtr___t>* m_cmd{nullptr};
  const NamedType<job::IGeometryRead*, motion::sdk::containers::sdk_jobdata>* m_geometry{nullptr};
  const NamedType<IObj*, IObjPtr___t>* m_obj{nullptr};
  const NamedType<cmd::DynamicLimitsT, cmd::DynamicLimits___t>* m_limitsIn{nullptr};
  const job::KinAxsCfgJD* m_axsCfg{nullptr};
  job::JobNamedType<cmd::DynamicLimitsT, cmd::DynamicLimits___t> m_out;
  std::array<cfg::AxsLimT, cmd::KIN_POSE_ADD_AXES> m_axisLimits{};
};

}  // namespace motion::core::raw_ipo
