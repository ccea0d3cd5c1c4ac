#pragma once
// The built-in kinematics command options: each keeps its parameter
// record and, applied to a command, creates the one job object of the job
// library that carries it. The coordinate-system options share one base
// over their record.

#include <cstdint>
#include <string>
#include <vector>

#include "motion/core/cmd/cmd_option.h"
#include "motion/core/cmd/opt/cmd_opt_active_plane.h"
#include "motion/core/cmd/opt/cmd_opt_blend.h"
#include "motion/core/cmd/opt/cmd_opt_cont_motion.h"
#include "motion/core/cmd/opt/cmd_opt_feedgroup.h"
#include "motion/core/cmd/opt/cmd_opt_kin_axs_dyn_lim.h"
#include "motion/core/cmd/opt/cmd_opt_poly.h"
#include "motion/core/cmd/opt/cmd_opt_safe_zones.h"
#include "motion/core/cmd/opt/cmd_opt_records.h"
#include "motion/core/motion_result.h"

namespace motion::core {
class IObjKin;
}

namespace motion::core::cmd {

// How an option of the table behaves.
struct BuiltinOptionTraits {
  const char* jobType;          // job object class created for a command
  CmdOptDuration onceDuration;  // NO_CMD: "Once" refused with ERR_OPTION
  bool testJob;                 // setParameter checks the record with a test job
  const char* excludes;         // option that may not be active at the same time, or null
  const char* excludeText;      // diagnosis text when it is
  const char* failTraceCreate;  // error traces of the job creation, or null
  const char* failTraceData;
  bool readable;                // getParameter hands the record out; else ERR_OPTION
};

// A built-in option over one record type.
template <typename Datum>
class RecordCmdOption : public GenericCmdOption {
 public:
  [[gnu::visibility("hidden")]] explicit RecordCmdOption(const BuiltinOptionTraits& traits) : m_traits(traits) {}
  [[gnu::visibility("hidden")]] ~RecordCmdOption() override = default;
  CmdResult getDuration(CmdOptPermType perm, CmdOptDuration& duration) const override;
  CmdResult setParameter(const IContainer* data, IObjFactory& factory, const IObj& obj, dia::IDia& dia) override;
  CmdResult getParameter(const IContainer*& data) override {
    if (!m_traits.readable) {
      return GenericCmdOption::getParameter(data);
    }
    data = &m_active;
    return STS_OK;
  }
  std::vector<job::IJobObject*> createJobs(IObjFactory* factory) const override;
  const IContainer* getEternalContainer(IObj* obj) override;

 protected:
  friend struct CmdOptionTestAccess;  // the tests read the record in force
  Datum m_eternal;
  BuiltinOptionTraits m_traits;
  Datum m_active;
};

class CmdOptionMCS : public RecordCmdOption<OptMCSDatum> {
 public:
  explicit CmdOptionMCS(std::uint32_t jntTrafoType);
  CmdResult setParameter(const IContainer* data, IObjFactory& factory, const IObj& obj, dia::IDia& dia) override;
  std::vector<job::IJobObject*> createJobs(IObjFactory* factory) const override;
  // Base set always, orientation set when configured, never for MCSAdd.
  const IContainer* getEternalContainer(IObj* obj) override;

 private:
  std::uint32_t m_jntTrafoType;
};

// PCS and tool-length data of a set or group of the system configuration.
class CmdOptionPCS : public RecordCmdOption<OptPCSDatum> {
 public:
  explicit CmdOptionPCS(bool tool);
  static MotionResult calcPcsData(const dia::CmdSourceInfo& source, const char* name, IObjKin* kin,
                                  OptPCSDatum& record, bool tool);

 private:
  bool m_tool;
};

class CmdOptionToolLengths : public RecordCmdOption<OptTLCDatum> {
 public:
  CmdOptionToolLengths();
  static MotionResult calcToolLengthsData(const dia::CmdSourceInfo& source, const char* name, IObjKin* kin,
                                          OptTLCDatum& record);
};

}  // namespace motion::core::cmd

extern "C" {
motion::core::MotionResult generatePcsData(const motion::core::dia::CmdSourceInfo& source, const char* name,
                                           motion::core::IObjKin* kin, motion::core::cmd::OptPCSDatum& record,
                                           bool tool);
motion::core::MotionResult generateTlcData(const motion::core::dia::CmdSourceInfo& source, const char* name,
                                           motion::core::IObjKin* kin, motion::core::cmd::OptTLCDatum& record);
}
