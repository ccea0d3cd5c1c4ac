/*
 * Pauses and resumes the motion of an axis through an interrupt flag in the axis data: one command
 * sets it and is done at standstill, another clears it and retires itself, and a third just
 * finishes at once.
 */
#include "motion/core/cmd/axs/axs_cmd_small.h"

#include "motion/core/axis_profile/axis_profile_adapter.h"
#include "motion/core/cmd/axs/axs_cmd_position.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/i_obj.h"

namespace motion::core::cmd::axs {

namespace {
bool hasError(const IObj* obj) { return obj != nullptr && obj->getErrLevel()->load() != ErrLevel::UNDEFINED; }
}  // namespace

CmdResult AxsCmdDummy::execute() { return setCmdStateDone(); }

CmdResult AxsCmdInterrupt::onCmdActivate() {
  (void)setCmdStateActive();
  if (m_axsData != nullptr) {
    m_axsData->setInterruptActive(true);
  }
  return STS_OK;
}

CmdResult AxsCmdInterrupt::additionalExecute() {
  if (hasError(getObj()) || getState() == CmdState::DONE || m_axsData == nullptr) {
    return STS_OK;
  }
  IObjAxs* axis = getObj() != nullptr ? getObj()->toIObjAxs() : nullptr;
  IAxisProfileAdapter* drive = axis != nullptr ? axis->getAxisProfileAdapter() : nullptr;
  // In torque mode the set-point velocity does not tell whether the axis stands, so the actual
  // velocity is tested there.
  const bool torque = drive != nullptr && drive->getMotionOperationMode() == ::motion::core::MOTION_AXS_OPMODE_TORQUE;
  if (torque) {
    if (m_axsData->getActualVel() < 1e-6) {
      (void)setCmdStateDone();
    }
  } else if (m_axsData->getIpoVel() < 1e-10) {
    (void)setCmdStateDone();
    // Clears the tiny remainder, so the set-point is exactly zero.
    m_axsData->setIpoVel(0.0);
  }
  return STS_OK;
}

// Being DONE does not clear the flag; leaving the command does, which is also how a stop ends an
// interrupt.
CmdResult AxsCmdInterrupt::onCmdExit() {
  if (m_axsData != nullptr) {
    m_axsData->setInterruptActive(false);
  }
  return STS_OK;
}

CmdResult AxsCmdContinue::onCmdActivate() {
  (void)setCmdStateActive();
  if (m_axsData != nullptr) {
    m_axsData->setInterruptActive(false);
  }
  return STS_OK;
}

CmdResult AxsCmdContinue::additionalExecute() {
  if (hasError(getObj())) {
    return STS_OK;
  }
  (void)setCmdStateDone();
  if (getObj() != nullptr) {
    (void)getObj()->pushAdditionalCmdToGarbageList(getFrame(), getObj());
  }
  return STS_OK;
}

}  // namespace motion::core::cmd::axs
