#pragma once
// The kinematics commands that move nothing: the group enable and disable
// commands, and the dummy command each kinematics holds for its standstill.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "motion/core/cmd/kin/kin_cmd.h"

namespace motion::core::cmd::kin {

class KinCmdGroup : public KinCmd {
 public:
  // type GROUP_ENA or GROUP_DIS.
  KinCmdGroup(KinCmdType type, obj_manager::IObjectManager* objectManager);
  ~KinCmdGroup() override = default;

  CmdResult execute() override;
  CmdResult preExecute() override;
  statemachine::PlcOpenCmdGroup getPlcOpenCmdType() const override;
  CmdResult registerCmdSpecificJobData() override;

 private:
  // SEVERE and ERR_OBJECT when an assigned axis has no power or is unknown.
  [[gnu::visibility("hidden")]] CmdResult checkAxesPowered();

  obj_manager::IObjectManager* m_objectManager;
  PathGeometryDummy m_geometry;
  job::GeometryReadDatum m_geometryDatum;
};

class IKinDummyCmd {
 public:
  virtual ~IKinDummyCmd() = default;
  // The caller must pass a dummy command; null stays null.
  static IKinDummyCmd* from(IKinCmd* cmd);
  virtual CmdResult init(IObjKin& kin) = 0;
};

inline constexpr const char* JOB_OBJ_MCS = "motion::core::job::JobObjMCS";

class KinCmdDummy : public KinCmd, public IKinDummyCmd {
 public:
  KinCmdDummy();
  ~KinCmdDummy() override;

  using KinCmd::init;
  CmdResult execute() override;
  CmdResult mayBeDeleted() const override { return ERR_NOK; }
  CmdResult preExecute() override { return STS_OK; }
  statemachine::PlcOpenCmdGroup getPlcOpenCmdType() const override;
  CmdResult init(IObjKin& kin) override;

 private:
  friend struct KinCmdDummyTestAccess;  // the tests read what the dummy keeps
  [[gnu::visibility("hidden")]] void deleteJobObjects();

  IObjKin* m_kin = nullptr;
  std::uint64_t m_prevTick = 0;
  std::vector<job::IJobObjMCS*> m_mcsJobs;
  job::JointTrafoCapabilitiesDatum m_jointTrafoCaps;
  job::KinCapabilitiesDatum m_kinCaps;
};

}  // namespace motion::core::cmd::kin
