#pragma once
// Insertion of a command directly behind the command whose job asks for it
// (the polynomial transition at a corner), and the split of a kinematics
// command at a path parameter. Every command publishes a pointer to the
// shared, stateless helper as the job datum IInsertCmdHelperPtr___t (and
// ISplitCmdHelperPtr___t) of its section CMD_DATA.

#include <cstdint>

#include "motion/core/cmd/axs/axs_cmd_type.h"
#include "motion/core/cmd/cmd_result.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/cmd/kin/kin_cmd_type.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/named_type.h"

namespace motion::core {
class IObj;
namespace job {
class IJobObject;
class IGeometryReadWrite;
}  // namespace job
}  // namespace motion::core

namespace motion::core::cmd {

using GeometryRWDatum = job::JobNamedType<job::IGeometryReadWrite*, IGeometryReadWritePtr___t>;
inline constexpr unsigned INSERT_START_FROM_PARENT = 0xFFFFFFFFu;

class IInsertCmdHelper {
 public:
  virtual ~IInsertCmdHelper() = default;
  virtual CmdResult insertNewKinCmd(const ICmd* parent, kin::KinCmdType type, const IContainer& values,
                                    const kin::IKinCmd** newCmd, const GeometryRWDatum** newGeometry,
                                    unsigned startSection, bool otherParent) = 0;
  virtual CmdResult getNextKinCmd(const ICmd* cmd, kin::KinCmdType& type, const kin::IKinCmd*& next,
                                  const GeometryRWDatum** geometry) = 0;
  virtual CmdResult insertNewAxsCmd(const ICmd* parent, axs::AxsCmdType type, const IContainer& values,
                                    const axs::IAxsCmd** newCmd, const GeometryRWDatum** newGeometry,
                                    unsigned startSection, bool otherParent) = 0;
  virtual CmdResult getNextAxsCmd(const ICmd* cmd, axs::AxsCmdType& type, const axs::IAxsCmd*& next,
                                  const GeometryRWDatum** geometry) = 0;
  virtual CmdResult createInsertKinCmd(kin::IKinCmd*& cmd, kin::KinCmdType type) = 0;
};

class InsertCmdHelper : public IInsertCmdHelper {
 public:
  ~InsertCmdHelper() override = default;
  CmdResult insertNewKinCmd(const ICmd* parent, kin::KinCmdType type, const IContainer& values,
                            const kin::IKinCmd** newCmd, const GeometryRWDatum** newGeometry, unsigned startSection,
                            bool otherParent) override;
  CmdResult getNextKinCmd(const ICmd* cmd, kin::KinCmdType& type, const kin::IKinCmd*& next,
                          const GeometryRWDatum** geometry) override;
  CmdResult insertNewAxsCmd(const ICmd* parent, axs::AxsCmdType type, const IContainer& values,
                            const axs::IAxsCmd** newCmd, const GeometryRWDatum** newGeometry, unsigned startSection,
                            bool otherParent) override;
  CmdResult getNextAxsCmd(const ICmd* cmd, axs::AxsCmdType& type, const axs::IAxsCmd*& next,
                          const GeometryRWDatum** geometry) override;
  CmdResult createInsertKinCmd(kin::IKinCmd*& cmd, kin::KinCmdType type) override;

  static IObj* getObjOfParentCmd(const ICmd& cmd);
  static CmdResult copyJobObjToInsertCmd(const ICmd& parent, ICmd* cmd);
  static CmdResult copyJobObjOutputsToInsertCmd(const ICmd& parent, ICmd* cmd);
  static CmdResult setOtherParentIDInInsertedCmd(const ICmd& parent, ICmd* cmd);
  static CmdResult setStartSectionToInsertCmd(const ICmd& parent, ICmd* cmd, unsigned startSection);
  static MotionResult setChildJobObjectMetaInfo(job::IJobObject& copy, job::IJobObject& parent);
  static CmdResult createAndSetSubCmdId(ICmdFrame* parent, ICmdFrame* frame);
  static bool getLSBVal(unsigned long value, unsigned long& lsb);
  static CmdResult createInsertAxsCmd(axs::IAxsCmd*& cmd, axs::AxsCmdType type);
  // Steps from the job-object copy to both geometry data. A failure before
  // the link-in deletes the new command; after it the command belongs to the
  // buffer and stays there, and the failure reaches the inserting job, whose
  // preparation then fails and holds everything behind the parent.
  static CmdResult commonKinCmdInsertSteps(IObj& obj, const ICmd& parent, kin::IKinCmd* cmd,
                                           const dia::CmdSourceInfo& source, unsigned startSection, bool otherParent,
                                           const GeometryRWDatum*& newGeometry, const GeometryRWDatum*& parentGeometry);
  static CmdResult initChildCmdStartAndEndPosition(kin::IKinCmd* cmd, const GeometryRWDatum* newGeometry,
                                                   const GeometryRWDatum* parentGeometry, dia::IDia* dia);
};

class ISplitCmdHelper {
 public:
  virtual ~ISplitCmdHelper() = default;
  virtual CmdResult splitKinCmd(kin::IKinCmd& cmd, double splitParameter, kin::IKinCmd** newCmd,
                                const GeometryRWDatum** newGeometry, unsigned startSection, bool otherParent) = 0;
};

class SplitCmdHelper : public ISplitCmdHelper, public InsertCmdHelper {
 public:
  CmdResult splitKinCmd(kin::IKinCmd& cmd, double splitParameter, kin::IKinCmd** newCmd,
                        const GeometryRWDatum** newGeometry, unsigned startSection, bool otherParent) override;
};

}  // namespace motion::core::cmd
