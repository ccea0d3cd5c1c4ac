#pragma once
// The tool lengths and orientation from a tool-data set or group.

#include <vector>

#include "motion/core/cmd/cmd_option.h"
#include "motion/core/cmd/opt/cmd_opt_records.h"
#include "motion/core/motion_result.h"

#include <Eigen/Geometry>

namespace motion::core {
class IObjKin;
}
namespace motion::core::cfg {
struct ToolDataSet;
}

namespace motion::core::cmd {

class CmdOptionToolLengths : public GenericCmdOption {
 public:
  CmdOptionToolLengths() = default;
  ~CmdOptionToolLengths() override = default;
  CmdResult getDuration(CmdOptPermType perm, CmdOptDuration& duration) const override;
  CmdResult setParameter(const IContainer* data, IObjFactory& factory, const IObj& obj, dia::IDia& dia) override;
  std::vector<job::IJobObject*> createJobs(IObjFactory* factory) const override;
  static MotionResult calcToolLengthsData(const dia::CmdSourceInfo& source, const char* name, IObjKin* kin,
                                          OptTLCDatum& record);

 private:
  friend struct CmdOptionTestAccess;  // the tests read the record in force
  // The set's offsets and its Z-Y-Z angles as a quaternion; the units are
  // the kernel's to check.
  static void convertSetToQuaternions(const cfg::ToolDataSet& set, Eigen::Vector3d& translation,
                                      Eigen::Quaterniond& rotation);
  static OriCap determineRotCapabilities(const Eigen::Quaterniond& rotation);

  OptTLCDatum m_active;
};

}  // namespace motion::core::cmd

extern "C" {
motion::core::MotionResult generateTlcData(const motion::core::dia::CmdSourceInfo& source, const char* name,
                                           motion::core::IObjKin* kin, motion::core::cmd::OptTLCDatum& record);
}
