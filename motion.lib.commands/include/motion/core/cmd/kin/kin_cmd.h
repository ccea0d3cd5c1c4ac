#pragma once
// The base of every kinematics command: type and name, the geometry,
// transformation and insert-initialisation job lists, the kinematics'
// interfaces read from the job data, the state-machine checks at
// acceptance and start, and the start pose fixed before preparation.

#include <cstdint>
#include <mutex>
#include <string>

#include "motion/core/cmd/cmd.h"
#include "motion/core/cmd/cmd_helper.h"
#include "motion/core/cmd/kin/kin_cmd_type.h"
#include "motion/core/cmd_buffer/cmd_opt_handler.h"
#include "motion/core/job/geometry/i_geo_elements.h"
#include "motion/core/job/job_env.h"
#include "motion/core/i_obj.h"

namespace motion::core {
namespace cfg {
class IKinCfg;
}
namespace data {
class IKinData;
}
namespace obj_manager {
class IObjectManager;
}
// The kinematics state machine; its header and the kinematics data's
// share a name and are not included together.
namespace statemachine {
enum class PlcOpenCmdGroup : std::int32_t;
namespace kin {
class IStateKin;
}
}  // namespace statemachine
}  // namespace motion::core

namespace motion::core::job {
using ObjKinDataDatum = JobNamedType<data::IKinData*, ObjKinData___t>;
using ObjKinCfgDatum = JobNamedType<const cfg::IKinCfg*, ObjKinCfg___t>;
using ObjKinStmDatum = JobNamedType<statemachine::kin::IStateKin*, ObjKinStm___t>;
using CmdKinPositionDatum = JobNamedType<cmd::KinPose, cmd::CmdKinPosition___t>;
using GeometryInputLengthDatum = JobNamedType<double, GeometryInputLength___t>;
using KinStartPosDatum = JobNamedType<cmd::KinPose, KinStartPos___t>;
using KinematicsPosDatum = JobNamedType<cmd::KinPose, KinematicsPos___t>;
using JointTrafoCapabilitiesDatum = JobNamedType<cmd::CapabilitiesAllT, JointTrafoCapabilities___t>;
using KinCapabilitiesDatum = JobNamedType<cmd::KinCapabilitiesT, KinCapabilities___t>;
using GeometryReadDatum = JobNamedType<IGeometryRead*, sdk::containers::sdk_jobdata>;
}  // namespace motion::core::job

namespace motion::core::cmd::kin {

inline constexpr std::uint32_t KIN_AXIS_PLACES = 16;

// A transformation job list that knows the section numbers of its jobs.
class TrafoJobList;

class KinCmd : public Cmd, public IKinCmd {
 public:
  KinCmd(KinCmdType type, bool buffered);
  // An extension command: type GENERIC_PROXY with its own name.
  KinCmd(const std::string& name, bool buffered);
  ~KinCmd() override;

  // ICmd
  CmdResult init(const dia::CmdSourceInfo& source) override;
  CmdResult prepare(std::uint32_t level) override;
  CmdResult isAllowed() override;
  CmdResult registerObjInterfaces() override;
  axs::IAxsCmd* toIAxsCmd() override { return nullptr; }
  const axs::IAxsCmd* toIAxsCmd() const override { return nullptr; }
  IKinCmd* toIKinCmd() override { return this; }
  const IKinCmd* toIKinCmd() const override { return this; }
  const char* getCmdName() const override { return m_name.c_str(); }
  std::uint64_t getUniqueTypeId() const override { return m_uniqueTypeId; }
  CmdResult preExecute() override;

  // IKinCmd, then the appended slots.
  KinCmdType getCmdType() const override { return m_type; }
  std::uint32_t runGeometryJobList(double length) override;
  std::uint32_t runGeometryJobListReentrant(double length, KinPose& pose, CoordSys cos) override;
  ICmd* toICmd() override { return this; }
  const ICmd* toICmd() const override { return this; }
  std::uint32_t runBwdTrafoJobList(const KinPose& in, KinPose& out, CoordSys from, CoordSys to) override;
  std::uint32_t runFwdTrafoJobList(const KinPose& in, KinPose& out, CoordSys from, CoordSys to) override;
  unsigned int getGeometryJobListStart() const override;
  COSChangeCounter getCOSChangeCounter() const override { return m_cosChangeCounter; }
  void setCOSChangeCounter(const COSChangeCounter& counter) override { m_cosChangeCounter = counter; }
  std::uint32_t runInsertCmdInitJobList() override;
  CmdResult createCopyWithCmdData(IKinCmd*& copy) override;
  void setCmdFlag(CmdFlag flag, bool value) override;
  bool getCmdFlag(CmdFlag flag) const override;
  virtual statemachine::PlcOpenCmdGroup getPlcOpenCmdType() const = 0;
  virtual CmdResult registerCmdSpecificJobData();

 protected:
  // The next command's start is copied from the position under its guard
  // (the preparation thread, while the cycle may rewrite it).
  friend class cmd::CmdHelper;
  const job::CmdKinPositionDatum& getCmdPositionDatum() const { return m_cmdPosition; }
  [[gnu::visibility("hidden")]] KinPose copyCmdPosition() const;
  // Tells the kinematics state machine the command is done and sets DONE;
  // ERR_NOK before the interfaces are read, ERR_INVALID_KIN_STATE when refused.
  [[gnu::visibility("hidden")]] CmdResult finishKinCmd();
  // The lists a generic extension command hands its job objects.
  [[gnu::visibility("hidden")]] std::vector<CmdHelper::JobListPair> getProxyJobLists(job::IJobList* preExec) const;
  [[gnu::visibility("hidden")]] const char* kinStateName() const;
  // The state machine's new-command and command-done events for a group;
  // a refusal answers ERR_INVALID_KIN_STATE (ERR_INVALID_POINTER without a
  // state machine) and is traced with the state's name unless untraced.
  [[gnu::visibility("hidden")]] CmdResult stmNewCmd(std::int32_t group, bool traced = true);
  [[gnu::visibility("hidden")]] CmdResult stmCmdDoneCmd(std::int32_t group);
  [[gnu::visibility("hidden")]] CmdResult stmCmdDone(bool traced = true);
  // A job list of the named class from the object factory, replacing 'list'.
  [[gnu::visibility("hidden")]] static CmdResult createNamedJobList(const char* className, job::IJobList*& list);
  // The cycle takes the interpolated additional axes into its position; it
  // only tries the guard and never waits: false while the preparation
  // copies the position, the cycle then tries again next time.
  [[gnu::visibility("hidden")]] bool tryTakeIpoAddAxes();

  KinCmdType m_type;
  job::IJobList* m_geoList = nullptr;
  job::IJobList* m_geoReentrantList = nullptr;
  TrafoJobList* m_bwdTrafoList = nullptr;
  TrafoJobList* m_fwdTrafoList = nullptr;
  TrafoJobList* m_bwdTrafo2List = nullptr;
  TrafoJobList* m_fwdTrafo2List = nullptr;
  job::IJobList* m_insertInitList = nullptr;
  data::IKinData* m_kinData = nullptr;
  const cfg::IKinCfg* m_kinCfg = nullptr;
  statemachine::kin::IStateKin* m_kinStm = nullptr;
  job::CmdKinPositionDatum m_cmdPosition;
  // Guards m_cmdPosition between the cycle's update and another thread's copy.
  mutable std::mutex m_positionMutex;
  job::GeometryInputLengthDatum m_geometryInputLength{0.0};
  job::KinStartPosDatum* m_startPosDatum = nullptr;
  KinPose m_startPose;
  std::string m_name;
  std::uint64_t m_uniqueTypeId = 0;
  COSChangeCounter m_cosChangeCounter;
  bool m_cmdFlag = false;

 private:
  [[gnu::visibility("hidden")]]
  std::uint32_t runTrafo(bool backward, const KinPose& in, KinPose& out, CoordSys from, CoordSys to);
  // One run of a transformation list over the sections from 'first' to
  // 'last', with the context of the poses.
  std::uint32_t runTrafoJobList(job::IJobList* list, const job::JobListContext& context,
                                const job::IJobSection* first, const job::IJobSection* last);
  [[gnu::visibility("hidden")]] static CmdResult createTrafoJobList(TrafoJobList*& list);
  [[gnu::visibility("hidden")]] static void deleteTrafoJobList(TrafoJobList*& list);
};

// A path geometry that stands still at one pose.
class PathGeometryDummy : public job::IGeometryReadWrite {
 public:
  PathGeometryDummy() = default;
  job::JobResult getGeoKinPoseFromIpoParam(double, KinPose& pose, job::PathReference) override;
  job::JobResult getGeoKinPoseStart(KinPose& pose) const override;
  job::JobResult getGeoKinPoseEnd(KinPose& pose) const override;
  job::JobResult getGeoDerivFromIpoParam(double, KinPose& pose, job::DerivOrder order, job::PathReference) override;
  job::JobResult getGeoKinPoseDerivsAllFromIpoParam(double, job::KinPoseAndDerivs& out, job::DerivOrder order,
                                                    job::PathReference) override;
  job::JobResult getGeoPathLength(double& length) override;
  job::JobResult getGeoIpoLength(double& length) override;
  job::JobResult getGeoPosPathLength(double& length) override;
  job::JobResult getGeoOriPathLength(double& length) override;
  job::JobResult getGeoAddAxesPathLength(double& length) override;
  std::uint32_t getGeoPosPathType() const override { return 1; }
  std::uint32_t getGeoOriPathType() const override { return 2; }
  std::uint32_t getGeoAddAxesPathType() const override { return 1; }
  KinPoseInfo getKinPoseInfo() const override { return KinPoseInfo{}; }
  double getRotToLinFactor() const override { return 1.0; }
  job::JobResult getFlagPosMove(bool& moves) override;
  job::JobResult getFlagOriMove(bool& moves) override;
  job::JobResult getFlagAddAxesMove(bool& moves) override;
  job::JobResult setGeoKinPoseStart(const KinPose& pose) override;
  job::JobResult setGeoKinPoseEnd(const KinPose& pose) override;
  job::IGeoPos* getGeoPosItf() const override { return nullptr; }
  job::IGeoOri* getGeoOriItf() const override { return nullptr; }
  job::IGeoAddAxes* getGeoAddAxesItf() const override { return nullptr; }
  double getParSubPosByPar(double par) override { return par; }
  double getParSubOriByPar(double par) override { return par; }
  double getParSubAddAxesByPar(double par) override { return par; }

 private:
  // All zero, the orientation too, until its owner places it.
  KinPose m_pose{Eigen::Vector3d::Zero(), Eigen::Quaterniond(0.0, 0.0, 0.0, 0.0), {}};
};

// Builds the built-in kinematics commands by type.
class KinCmdFactory : public IKinCmdFactory {
 public:
  ~KinCmdFactory() override = default;
  IKinCmd* createCommand(KinCmdType type, bool buffered) override;
  void deleteCommand(IKinCmd* cmd) override;
};

}  // namespace motion::core::cmd::kin
