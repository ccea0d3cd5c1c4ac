/*
 * Switches a kinematics group on or off and reports the outcome to its state machine. An enable
 * first demands that each assigned axis has power; a disable skips that check. preExecute does the
 * checks and moves the command to ACTIVE, and execute then sends the done event and sets the
 * enable flag of the kinematics. m_preExecFinished links the two: execute calls preExecute itself
 * until that flag is set.
 */
#include "motion/core/cmd/kin/kin_cmd_group.h"

#include "motion/core/axis_profile/axis_profile_adapter.h"
#include "motion/core/coupling/obj_master_slave.h"
#include "motion/core/cmd/opt/cmd_opt_records.h"
#include "motion/core/state/obj_stm_kin.h"
#include "motion/core/debug_trace.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/obj_factory.h"
#include "motion/core/obj_manager/i_object_manager.h"

namespace motion::core::cmd::kin {

// ---- KinCmdGroup ------------------------------------------------------------

KinCmdGroup::KinCmdGroup(KinCmdType type, obj_manager::IObjectManager* objectManager)
    : KinCmd(type, true), m_objectManager(objectManager), m_geometryDatum(&m_geometry) {
  // The group stands at position zero with the identity orientation.
  (void)m_geometry.setGeoKinPoseStart(KinPose{});
}

// Any type other than GROUP_ENA counts as a disable.
statemachine::PlcOpenCmdGroup KinCmdGroup::getPlcOpenCmdType() const {
  return m_type == KinCmdType::GROUP_ENA ? statemachine::PlcOpenCmdGroup::ENABLE
                                         : statemachine::PlcOpenCmdGroup::DISABLE;
}

// The group's own geometry is published before the base registers its data; a failed publish ends
// the registration there.
CmdResult KinCmdGroup::registerCmdSpecificJobData() {
  if (m_jobDataHandler == nullptr) {
    return ERR_OBJ_FACTORY;
  }
  const MotionResult r = m_jobDataHandler->registerPublish(job::GeometryReadDatum::getMyID(),
                                                           &job::SectionNameList::g_cmdData,
                                                           "KinCmdGroup::registerCmdSpecificJobData()", &m_geometryDatum);
  if (isCmdFailure(r)) {
    return r;
  }
  return KinCmd::registerCmdSpecificJobData();
}

// Walks the axis places in order and stops at the first axis without power. With places 0 to 3
// assigned and place 1 off, the diagnosis names the axis of place 1, and places 2 and 3 are not
// looked at.
CmdResult KinCmdGroup::checkAxesPowered() {
  IObjMaster* master = getObj() != nullptr ? getObj()->getMaster() : nullptr;
  ICmdFrame* frame = getFrame();
  const dia::CmdSourceInfoInternal source = frame != nullptr ? frame->getSourceInfo() : dia::CmdSourceInfoInternal{};
  const char* kinName = m_dia != nullptr ? m_dia->getObjNameRef().c_str() : "";
  auto refuse = [&](const char* axis) {
    if (m_dia != nullptr) {
      m_dia->setNewDiag(0x090F2018u, 0x0C550200u, source, __FILE__, "preExecute", __LINE__,
                        "kin name: %s, axis with no power: %s", kinName, axis);
    }
    // The error level is raised even when there is no diagnosis object to report to.
    if (getObj() != nullptr) {
      getObj()->setErrLevel(ErrLevel::SEVERE, false);
    }
    return ERR_OBJECT;
  };
  // Without the axis places or the object manager the power of the axes
  // cannot be known: never enable on a guess.
  if (master == nullptr || m_objectManager == nullptr) {
    return refuse("(axes unknown)");
  }
  for (std::uint32_t i = 0; i < KIN_AXIS_PLACES; ++i) {
    const std::string name = master->getSlaveName(i);
    // Places without a name or an assigned axis are skipped, so a group with fewer axes than
    // KIN_AXIS_PLACES is not refused for its empty places.
    if (name.empty() || !master->isSlaveAssigned(i)) {
      continue;
    }
    IObj* axis = m_objectManager->findObject(name.c_str(), ObjectType::Axis);
    // Each failed lookup passes a null on, so an unknown name, an object that is no axis and a
    // missing adapter are all refused like an axis without power.
    IObjAxs* axs = axis != nullptr ? axis->toIObjAxs() : nullptr;
    IAxisProfileAdapter* adapter = axs != nullptr ? axs->getAxisProfileAdapter() : nullptr;
    if (adapter == nullptr || adapter->getPowerMode() != APR_POWER_ON) {
      return refuse(name.c_str());
    }
  }
  return STS_OK;
}

CmdResult KinCmdGroup::preExecute() {
  const CmdState state = getState();
  // A command already ACTIVE or DONE skips the base step and the power check, so a repeated call
  // does not run them again.
  if (state != CmdState::ACTIVE && state != CmdState::DONE) {
    const CmdResult r = KinCmd::preExecute();
    if (isCmdFailure(r)) {
      return r;
    }
    obj_manager::IObjectManager* registry = m_objectManager;
    if (registry != nullptr && getObj() != nullptr && registry->getObjectName(getObj()) != nullptr) {
      m_trace->setKinName(registry->getObjectName(getObj()));
    }
    if (m_type == KinCmdType::GROUP_ENA) {
      const CmdResult power = checkAxesPowered();
      if (isCmdFailure(power)) {
        return power;
      }
    }
  }
  const CmdResult active = setCmdStateActive();
  if (!isCmdFailure(active)) {
    m_preExecFinished = true;
  }
  return active;
}

CmdResult KinCmdGroup::execute() {
  if (!m_preExecFinished) {
    const CmdResult r = preExecute();
    if (isCmdFailure(r) || !m_preExecFinished) {
      return r;
    }
  }
  if (getState() == CmdState::DONE) {
    return STS_OK;
  }
  // The enable flag changes only after the state machine has accepted the done event, which keeps
  // both in step.
  if (m_kinStm != nullptr && !isCmdFailure(m_kinStm->iCmdDone())) {
    if (IObjKin* kin = getObj() != nullptr ? getObj()->toIObjKin() : nullptr) {
      kin->setEnable(m_type == KinCmdType::GROUP_ENA);
    }
    return setCmdStateDone();
  }
  // A missing state machine and a refused event both end here. The command is not set to DONE, so
  // a later execute tries the event again.
  traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_KIN_STATE, kinStateName());
  return ERR_INVALID_KIN_STATE;
}

}  // namespace motion::core::cmd::kin

namespace motion::core::cmd::kin {
// The dummy's group: no start and no end event of the state machine.
statemachine::PlcOpenCmdGroup KinCmdDummy::getPlcOpenCmdType() const { return statemachine::PlcOpenCmdGroup::NONE; }
}  // namespace motion::core::cmd::kin
