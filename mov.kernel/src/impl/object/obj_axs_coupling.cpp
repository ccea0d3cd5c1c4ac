// Gantry and sync couplings of an axis to master axes. A slave reads its
// master's values through pointers into the master's published block,
// which only the cycle thread writes.

#include "motion/core/cmd/axs/axs_cmd_slave.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/cmd_buffer/cmd_buffer.h"
#include "motion/core/debug_trace.h"
#include "motion/core/obj_axs.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/jobs/ext_dep_mgr.h"

namespace motion::core {

namespace {
// Success is not 0, so results must be compared with OK and never tested as true or false.
constexpr MotionResult OK = 0x140000;
constexpr MotionResult FAIL = 0xF0140002;
constexpr std::uint32_t kAddToGantryCode = 263;

// A master axis by name, in the object manager the kernel hands the libraries.
ObjAxs* findMasterAxis(const char* name) {
  // Null covers a missing object manager, a null or empty name, an unknown object and one that is
  // not an ObjAxs. Callers treat them alike.
  obj_manager::IObjectManager* objects = motion::jobs::ExtDepMgr::getInstance().getObjectManager();
  if (objects == nullptr || name == nullptr || *name == '\0') return nullptr;
  return dynamic_cast<ObjAxs*>(objects->findObject(name, ObjectType::Axis));
}
}  // namespace

// The order of the nine values is a contract with the attach calls below, which hand out pointers
// by index: 0 to 2 interpolated, 3 to 5 actual, 6 to 8 extrapolated, each as position, velocity,
// acceleration. Moving one would silently feed the slaves the wrong value.
void ObjAxs::publishMasterValues() {
  // One read of each record (the extrapolated values of one write, too).
  const data::IpoAxsDataT ipo = m_data.getIpoData();
  const data::ActualAxsDataT act = m_data.getActualData();
  const data::ExtrapolatedActualAxsDataT ext = m_data.getExtrapolatedActualData();
  m_masterValues[0] = ipo.pos;
  m_masterValues[1] = ipo.vel;
  m_masterValues[2] = ipo.acc;
  m_masterValues[3] = act.pos;
  m_masterValues[4] = act.vel;
  m_masterValues[5] = act.acc;
  m_masterValues[6] = ext.pos;
  m_masterValues[7] = ext.vel;
  m_masterValues[8] = ext.acc;
  m_masterErrLevel = getErrLevel()->load();
}

// Queues the axis' ready-made gantry-slave command, so the master must be attached first. With
// null data the command keeps the values it already holds. Refused values end the call before
// anything is queued.
MotionResult ObjAxs::addGantrySlaveCommand(const cmd::IContainer* data) {
  if (!m_slave.hasMaster()) {
    return AXS_ERR_NO_MASTER;
  }
  cmd::axs::IAxsCmd* gantryCmd = m_nonBuffCmds[AXS_CMD_GANTRY_SLAVE];
  if (gantryCmd == nullptr) return missingCommand(AXS_CMD_GANTRY_SLAVE);
  if (data != nullptr) {
    const cmd::CmdResult r = gantryCmd->toICmd()->setCmdValues(data, m_internalSource, this, false);
    if (r != cmd::CMD_STS_OK) return AXS_ERR_NOT_ADDITIONAL;
  }
  std::uint64_t id = 0;
  const MotionResult r = addCommand(m_internalSource, gantryCmd->toICmd(), id);
  if (r != OK) {
    m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
    return FAIL;
  }
  return OK;
}

// With add false only the attach call runs, as a trial, and nothing is counted or registered. With
// add true the order is attach, queue the command, count the slave at the master, register the
// restore callback, so each step can rely on the one before.
MotionResult ObjAxs::addToGantryMaster(ObjAxs& master, const std::string& masterName, const cmd::IContainer* data,
                                       bool add) {
  MOV_TRACE_MSG("Axis: %s; %s axis to gantry-master %s. Sync-Slaves before add %u.", m_name.c_str(),
                add ? "Add" : "Test add", masterName.c_str(), master.getData()->getSyncSlavesCnt());
  // The slave gets addresses and not copies, so the master must stay in place until the slave is
  // detached.
  const double* v = master.m_masterValues.data();
  const MotionResult r = m_slave.attachToGantryMaster(&v[0], &v[1], &v[2], &master.m_masterErrLevel, masterName, add);
  if (r != OK) {
    MOV_TRACE_ERR("Could not add axis to gantry-master '%s'! Received internal error 0x%08X", masterName.c_str(),
                  static_cast<unsigned>(r));
    return r;
  }
  if (!add) return OK;
  const MotionResult c = addGantrySlaveCommand(data);
  // Undoes the attachment, so that a failed command leaves no half-made coupling. The master's
  // count has not been raised yet and needs no correction.
  if (c != OK) {
    (void)m_slave.removeGantryMaster();
    return c;
  }
  // This count is what getGantryState looks at to call the master connected.
  master.getData()->addSyncSlave();
  {
    const std::lock_guard<std::mutex> lock(m_restoreNameMutex);
    // Remembers the name used as the callback's key, so that removal finds the entry even if the
    // axis has another name by then.
    m_restoreName = m_name;
  }
  master.getData()->addRestoreGantrySlaveCallback(
      m_name.c_str(), [this](IObjAxs* m, const char* name) {
        return restoreGantrySlave(m, name != nullptr ? name : "");
      });
  return OK;
}

MotionResult ObjAxs::addToGantryMaster(IObjAxs* master, const std::string& masterName, const IContainer* data,
                                       bool add) {
  auto* axis = dynamic_cast<ObjAxs*>(master);
  if (axis == nullptr) {
    return AXS_ERR_NO_MASTER;
  }
  return addToGantryMaster(*axis, masterName, data, add);
}

// Unlike the gantry coupling this passes all nine values and neither queues a command nor
// registers a restore callback.
MotionResult ObjAxs::addToSyncMaster(ObjAxs& master, const std::string& masterName, bool add) {
  MOV_TRACE_MSG("Axis: %s; %s axis to sync-master %s. Sync-Slaves before add %u.", m_name.c_str(),
                add ? "Add" : "Test add", masterName.c_str(), master.getData()->getSyncSlavesCnt());
  const double* v = master.m_masterValues.data();
  std::uint32_t index = 0;
  const MotionResult r = m_slave.attachToSyncMaster3(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8],
                                                     &master.m_masterErrLevel, masterName, index, add);
  if (r != OK) {
    MOV_TRACE_ERR("Could not add axis to sync-master '%s'! Received internal error 0x%08X", masterName.c_str(),
                  static_cast<unsigned>(r));
    return r;
  }
  if (add) master.getData()->addSyncSlave();
  return OK;
}

MotionResult ObjAxs::addToSyncMaster(IObjAxs* master, const std::string& masterName, bool add) {
  auto* axis = dynamic_cast<ObjAxs*>(master);
  if (axis == nullptr) {
    return AXS_ERR_NO_MASTER;
  }
  return addToSyncMaster(*axis, masterName, add);
}

// The master is looked up before the detachment, while its name can still be read from the slave.
// If it is not found, the axis is detached all the same and only the master's count and callback
// are left alone.
MotionResult ObjAxs::removeFromGantryMaster() {
  const char* name = m_slave.getMasterName(0);
  const std::string masterName = name != nullptr ? name : "";
  ObjAxs* master = findMasterAxis(name);
  MOV_TRACE_MSG("Axis: %s; Remove axis from gantry-master %s. Sync-Slaves before remove %u.", m_name.c_str(),
                master != nullptr ? masterName.c_str() : "NULLPTR",
                master != nullptr ? master->getData()->getSyncSlavesCnt() : 0u);
  const MotionResult r = m_slave.removeGantryMaster();
  if (r != OK) {
    MOV_TRACE_ERR("Could not remove axis from gantry-master! Received internal error 0x%08X",
                  static_cast<unsigned>(r));
    return r;
  }
  m_data.resetIpoPosAtDerivatives();
  if (master != nullptr) {
    master->getData()->removeSyncSlave();
    std::string registered;
    {
      const std::lock_guard<std::mutex> lock(m_restoreNameMutex);
      // The swap fetches the stored name and empties the member in one step under the lock; the
      // master is called after the lock is released. An empty name falls back to the current one.
      registered.swap(m_restoreName);
    }
    master->getData()->removeRestoreGantrySlaveCallback(registered.empty() ? m_name.c_str() : registered.c_str());
  }
  return OK;
}

MotionResult ObjAxs::removeFromSyncMaster(IObjAxs* master) {
  IObj* masterObj = master != nullptr ? master->toIObj() : nullptr;
  MOV_TRACE_MSG("Axis: %s; Remove axis from sync-master %s. Sync-Slaves before remove %u.", m_name.c_str(),
                masterObj != nullptr && masterObj->getDiagnosis() != nullptr ? masterObj->getDiagnosis()->getObjNameRef().c_str() : "NULLPTR",
                master != nullptr ? master->getData()->getSyncSlavesCnt() : 0u);
  // The slave detaches from the master it holds; the argument serves only the trace and the count.
  // With null the coupling ends but no count is lowered.
  const MotionResult r = m_slave.removeSyncMaster();
  if (r != OK) {
    MOV_TRACE_ERR("Could not remove axis from sync-master! Received internal error 0x%08X", static_cast<unsigned>(r));
    return r;
  }
  if (master != nullptr) master->getData()->removeSyncSlave();
  m_data.resetIpoPosAtDerivatives();
  return OK;
}

MotionResult ObjAxs::removeFromAllSyncMasters() {
  const char* name = m_slave.getMasterName(0);
  ObjAxs* master = findMasterAxis(name);
  return removeFromSyncMaster(master);
}

// Runs through the callback stored at the master. A failed reset does not stop the coupling
// attempt, so false can also mean that the axis is coupled but was not reset. A null master makes
// the coupling fail.
bool ObjAxs::restoreGantrySlave(IObjAxs* master, const std::string& masterName) {
  MOV_TRACE_MSG("Axis: %s; restore gantry slave with master %s. Sync-Slaves before restore %u.", m_name.c_str(),
                masterName.c_str(), master != nullptr ? master->getData()->getSyncSlavesCnt() : 0u);
  const bool resetOk = reset() == OK;
  // The gantry-slave command follows the master it is given again.
  const cmd::axs::AxsCmdSyncSlaveDatum data(
      cmd::axs::AxsCmdSyncSlaveDataT{master != nullptr ? master->toIObj() : nullptr});
  const bool addOk = addToGantryMaster(master, masterName, &data, true) == OK;
  // An axis that could not be coupled again is no gantry slave.
  if (addOk) (void)m_stm.iNewCmd(static_cast<statemachine::PlcOpenCmdAxis>(kAddToGantryCode));
  return resetOk && addOk;
}

}  // namespace motion::core
