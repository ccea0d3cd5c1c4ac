#pragma once
// Named joint-transformation sets of one kinematics.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "motion/core/diag_collector.h"
#include "motion/core/joint_trafo/i_joint_trafo.h"
#include "motion/core/motion_result.h"

namespace motion::core::cfg {

inline constexpr MotionResult MCS_OK = 0x00140000u;
inline constexpr MotionResult MCS_NOT_ALLOWED_IN_STATE = 0xF014000Au;
inline constexpr MotionResult MCS_NO_SUCH_SET = 0xF014000Cu;

using McsParamGroups = std::map<std::string, std::map<std::string, joint_trafo::ParamValue>>;

struct MCSSet {
  std::string jntTrafo;
  McsParamGroups paramGroups;
  std::map<std::string, std::uint32_t> axisAssignment;
  bool valid = false;
  std::map<std::string, double> axisOffsets;
  std::string uiData;
};

class IMcs {
 public:
  virtual ~IMcs() = default;
  virtual bool getDirtyFlag() const = 0;
  virtual void clearDirtyFlag() = 0;
  virtual MotionResult addJntTrafoSet(const std::string& name, const MCSSet& set) = 0;
  virtual MotionResult getJntTrafoSet(const std::string& name, MCSSet& set) const = 0;
  // A shared, immutable set: a later write or removal replaces the stored
  // set without freeing the one a reader holds.
  virtual MotionResult getJntTrafoSet(const std::string& name, std::shared_ptr<const MCSSet>& set) = 0;
  virtual MotionResult setJntTrafoSet(const std::string& name, const MCSSet& set) = 0;
  virtual MotionResult removeJntTrafoSet(const std::string& name) = 0;
  virtual MotionResult remAllJntTrafoData() = 0;
  virtual std::vector<std::string> getJntTrafoSetNames() const = 0;
  virtual void setJntTrafoSetValid(const std::string& name, bool valid) = 0;
  // The findings stored for the set (taken under the lock: a validation
  // may replace them meanwhile); empty when none.
  virtual std::shared_ptr<IDiagCollector> getDiagnosesFromLastValidation(const std::string& name) const = 0;
  virtual MotionResult getJntTrafoUIData(const std::string& name, std::string& data) const = 0;
  virtual MotionResult setJntTrafoUIData(const std::string& name, const std::string& data) = 0;
  // The set's parameters and axis assignment as its transformation's init
  // takes them; null for an unknown set. The values stay where they are
  // for the configuration's lifetime: a programmed MCS option points to
  // them, and a later write of the set gives new values at a new place.
  virtual const joint_trafo::ParamValues* getJntTrafoParamValues(const std::string& name) = 0;
};

}  // namespace motion::core::cfg
