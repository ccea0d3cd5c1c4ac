/*
 * Implements homing of a gantry master together with its coupled slaves. A data-layer value is
 * verified and unpacked into a record of master parameters and slave list, while the C entry point
 * builds the same record from typed arguments. onSetCmdValues stores both halves,
 * onRegisterJobListsInputs publishes them to the jobs, and onValidate resolves every listed slave
 * and converts its position to SI before the base class validates the master. The slaves found
 * there stay in m_slaveAxes, because onCmdStateChanged needs them when the command leaves the
 * active state.
 */
#include "cmd_impl/axs/axs_ex_cmd_ctrl_homing_gantry.h"
#include "frame/motion_object.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "axsCmdCtrlBasedHomingGantry_generated.h"
#include "comm/axisprofile/axisprofile_c.h"
#include "comm/datalayer/variant.h"
#include "motion/core/axis_profile/axis_profile_adapter.h"
#include "motion/core/bundle_if/motion_cmd_if_c.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/bundle_if/unit_helper_cmd.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/obj_axs.h"
#include "motion/core/system/motion_sys.h"
#include "motion/core/unit_helper.h"
#include "motion/drivecmd/debug_trace.h"
#include "motion/drivecmd/frame.h"

namespace motion::drivecmd::cmd::axs {

using namespace core::cmd;

namespace {
// Slack for the position limit comparison, in SI units, so that rounding in the unit conversion
// does not refuse a value lying on the limit. With posMax at 1.0, 1.0000005 still passes and
// 1.000002 is refused.
constexpr double POS_TOL = 1e-6;
// The slave's object through the kernel's system table; null when the table
// or the object is missing.
core::IObj* lookUpObject(const char* name) { return findMotionObject(Frame::getInstance(), name); }

// The name comes from the object's diagnosis. Without an object or a diagnosis it is empty, so the
// message texts can still be built.
std::string objName(core::IObj* obj) {
  core::dia::IDia* d = obj != nullptr ? obj->getDiagnosis() : nullptr;
  return d != nullptr ? d->getObjName() : std::string();
}
}  // namespace

// Everything is unpacked into a local record and moved to the output at the very end, so a refused
// value leaves `out` as it was. The two flags are written earlier and may have changed even on
// failure.
std::uint32_t unpackCtrlHomingGantryValue(const std::uint8_t* bytes, std::size_t size,
                                          AxsCmdCtrlBasedHomingGantryDataT& out, bool& directionDefaulted,
                                          bool* unverified) {
  directionDefaulted = false;
  // Assumed unverified until the verifier has accepted the buffer, so the early return on a null
  // or short buffer counts as unverified too. The caller uses the flag to decide whether a refusal
  // is traced.
  if (unverified != nullptr) *unverified = true;
  // A FlatBuffers value starts with a four-byte root offset, so anything shorter, such as three
  // bytes, cannot be a value at all.
  if (bytes == nullptr || size < sizeof(flatbuffers::uoffset_t)) return CTRL_HOMING_ERR_PARAM;
  // The last two arguments bound the nesting depth and the number of tables visited, which keeps
  // the cost of a malformed value limited. No accessor may be used before the verification has
  // succeeded.
  flatbuffers::Verifier verifier(bytes, size, 64, 1000000);
  if (!fbtypes::VerifyAxsCmdCtrlBasedHomingGantryBuffer(verifier)) return CTRL_HOMING_ERR_PARAM;
  if (unverified != nullptr) *unverified = false;
  const fbtypes::AxsCmdCtrlBasedHomingGantry* root = fbtypes::GetAxsCmdCtrlBasedHomingGantry(bytes);
  const fbtypes::HomingParam* param = root->param();
  // As for the single axis: no search without direction and both limits.
  if (param == nullptr || param->direction() == nullptr || param->forwardLimits() == nullptr ||
      param->backwardLimits() == nullptr) {
    // A missing sub-table is formally valid FlatBuffers data and passes the verifier, so it has to
    // be refused separately.
    return CTRL_HOMING_ERR_PARAM;
  }
  AxsCmdCtrlBasedHomingGantryDataT record{};
  record.master.homingBehavior = HomingBehavior::HomeSwitch;
  unpackHomingTable(record.master, *param, directionDefaulted);
  // The slave table and its vector are part of the value; a command
  // without slaves sends an empty vector.
  const fbtypes::HomingSlaveParamList* list = root->slaveParams();
  if (list == nullptr || list->slaves() == nullptr) return CTRL_HOMING_ERR_PARAM;
  // The length comes from a verified vector and therefore cannot exceed what the buffer holds. An
  // empty list is accepted and yields a record without slaves.
  record.slaves.reserve(list->slaves()->size());
  for (const fbtypes::HomingSlaveParam* s : *list->slaves()) {
    if (s == nullptr) return CTRL_HOMING_ERR_PARAM;
    HomingSlaveParam p{};
    p.slaveId = s->slaveId();
    p.newRefPos = s->newRefPos();
    p.refSwitchMode = static_cast<std::int32_t>(s->refSwitchMode());
    record.slaves.push_back(p);
  }
  out = std::move(record);
  return CTRL_HOMING_OK;
}

AxsExCmdCtrlBasedHomingGantry::AxsExCmdCtrlBasedHomingGantry(bool buffered, core::IObjFactory& objFactory)
    : AxsExCmdCtrlBasedHoming(CTRL_HOMING_GANTRY_CMD_NAME, buffered, objFactory) {}

// Splits the record: the master's half goes to the inherited m_values, the slaves' half to the
// published m_slaveOut. Positions are still in the units of the sender until onValidate converts
// them. A container of another type is refused before anything is stored.
CmdResult AxsExCmdCtrlBasedHomingGantry::onSetCmdValues(const core::IContainer* data, const core::dia::CmdSourceInfo&,
                                                        core::IObj*, bool) {
  const auto* c = core::containerCast<AxsCmdCtrlBasedHomingGantryData>(data);
  if (c == nullptr) {
    DRVCMD_TRACE_ERR("%s", "Controller based gantry homing onSetCmdValues input an invalid cmdValues pointer.");
    return ERR_WRONG_DATA_ID;
  }
  m_values.set(c->get().master);
  m_slaveOut.set(c->get().slaves);
  // Held in a member because registration passes its character pointer on, and a temporary string
  // would be gone after the call. The text here is
  // "CtrlBasedHomingGantry::onRegisterJobListsInputs()".
  m_registrationName = cmdName() + "::onRegisterJobListsInputs()";
  return STS_OK;
}

// Adds the slave list to the registrations shared with the single axis. The list is published only
// when the shared part succeeded, since the second operand is not evaluated after a failure.
CmdResult AxsExCmdCtrlBasedHomingGantry::onRegisterJobListsInputs(core::job::IJobDataHandler& handler) {
  // Covers a registration without a preceding onSetCmdValues. A name already set is left alone, so
  // a pointer handed out earlier is not invalidated by a new assignment.
  if (m_registrationName.empty()) m_registrationName = cmdName() + "::onRegisterJobListsInputs()";
  // A failure of the first part has written the same trace already.
  if (isCmdFailure(registerHomingInputs(handler, cmdName(), m_registrationName, m_homingOut, m_distanceOut,
                                        m_opModeOut, m_axsData, m_obj, m_axsCfg)) ||
      core::isMotionFailure(core::job::publishJobData(handler, *Frame::getInstance().getSection(CMD_DATA),
                                                      m_registrationName.c_str(), m_slaveOut))) {
    DRVCMD_TRACE_ERR("%s onRegisterJobListsInputs failed", cmdName().c_str());
    return ERR_JOB_REGISTER;
  }
  return STS_OK;
}

// Replaces the single-axis check with the opposite demand: the commanded axis must have at least
// one coupled slave.
CmdResult AxsExCmdCtrlBasedHomingGantry::isAllowed(const core::dia::CmdSourceInfo& source, core::dia::IDia* dia) {
  if (m_axsCfg == nullptr || m_obj == nullptr || m_axsCfg->get() == nullptr || m_obj->get() == nullptr) {
    DRVCMD_TRACE_ERR("%s onRegisterJobListsInputs failed, axis configuration or object could not be found",
                     cmdName().c_str());
    return ERR_INVALID_POINTER;
  }
  core::IObjAxs* axis = m_obj->get()->toIObjAxs();
  core::data::IAxsData* data = axis != nullptr ? axis->getData() : nullptr;
  // An object that is no axis, or an axis without data, is treated like an axis with no slaves and
  // gets the same refusal.
  if (data == nullptr || data->getSyncSlavesCnt() == 0) {
    if (dia != nullptr) {
      dia->setNewDiag(0x090F2008, 0x0C550151, source, __FILE__, __func__, __LINE__, "%s must have slave axis",
                      cmdName().c_str());
      dia->sendDiagnosis(__FILE__, __func__, __LINE__);
    }
    return ERR_CREATE_COMMAND;
  }
  return STS_OK;
}

// Checks the slaves in list order and stops at the first one refused; the master's own validation
// runs only after all of them passed. With an empty list the base class does all the work.
CmdResult AxsExCmdCtrlBasedHomingGantry::onValidate(const core::dia::CmdSourceInfo& source, core::dia::IDia* dia) {
  // Starts each validation with no slaves, so that axes from an earlier run are not reset along
  // with the current ones.
  m_slaveAxes.clear();
  std::vector<HomingSlaveParam> slaves = m_slaveOut.get();
  if (!slaves.empty()) {
    // Without configuration or object no slave can be checked, so the base class's validation
    // gives the answer.
    if (m_axsCfg == nullptr || m_obj == nullptr || m_axsCfg->get() == nullptr || m_obj->get() == nullptr) {
      return AxsExCmdCtrlBasedHoming::onValidate(source, dia);
    }
    core::IObj* master = m_obj->get();
    core::IObjAxs* masterAxs = master->toIObjAxs();
    core::data::IAxsData* masterData = masterAxs != nullptr ? masterAxs->getData() : nullptr;
    const std::string masterName = objName(master);
    const core::cfg::AxsLimT lim = m_axsCfg->get()->getLim();
    // The gantry elements supply the slaves' names by position. Without axis data the list is
    // empty, and every slaveId is then refused below.
    const std::vector<core::data::RestoreGantryElementT> gantry =
        masterData != nullptr ? masterData->getRestoreGantrySlaveCallbacks()
                              : std::vector<core::data::RestoreGantryElementT>{};
    for (HomingSlaveParam& s : slaves) {
      core::IObjAxs* slave = nullptr;
      // slaveId counts from one. With three elements, ids 1 to 3 select gantry[0] to gantry[2],
      // while 0 and 4 leave `slave` null and end in the refusal below.
      if (s.slaveId != 0 && s.slaveId <= gantry.size()) {
        const core::data::RestoreGantryElementT& e = gantry[s.slaveId - 1];
        // The stored name need not end in NUL when it fills the field.
        const std::string name(e.name, strnlen(e.name, sizeof e.name));
        // The element holds only a name, so the object is looked up by it; an unknown name or an
        // object that is no axis also leaves `slave` null.
        core::IObj* obj = lookUpObject(name.c_str());
        slave = obj != nullptr ? obj->toIObjAxs() : nullptr;
      }
      if (slave == nullptr || slave->getAxsCfg() == nullptr) {
        if (dia != nullptr) {
          dia->setNewDiag(0x090F2063, 0x0C570101, core::dia::CmdSourceInfo{}, __FILE__, __func__, __LINE__,
                          "slaveId: %d is not available of %s.", static_cast<int>(s.slaveId), masterName.c_str());
          dia->sendDiagnosis(__FILE__, __func__, __LINE__);
        }
        m_slaveOut.set(slaves);
        return ERR_INVALID_PARAMS;
      }
      // The position is converted with the slave's own units, not the master's, as the two may be
      // configured differently. For a slave set to millimetres, 250 becomes 0.25.
      const core::bundle_if::UnitCtx units = cmd::unitsOf(*slave->getAxsCfg());
      if (!core::bundle_if::convertSingleToSI(units, core::UnitValueType::POSITION, s.newRefPos, dia, 0x090F2002,
                                              source)) {
        // The error level is raised on the commanded master, although the value belongs to a
        // slave.
        master->setErrLevel(core::ErrLevel::LIGHT, false);
        m_slaveOut.set(slaves);
        return ERR_INVALID_PARAMS;
      }
      // The commanded axis' limits bound every slave's reference; a value
      // that is no number fails both comparisons and is refused too.
      if (!(s.newRefPos <= lim.posMax + POS_TOL && s.newRefPos >= lim.posMin - POS_TOL)) {
        if (dia != nullptr) {
          dia->setNewDiag(0x090F2001, 0x0C570005, source, __FILE__, __func__, __LINE__, "Position limit exceeded on %s.",
                          masterName.c_str());
          dia->sendDiagnosis(__FILE__, __func__, __LINE__);
        }
        m_slaveOut.set(slaves);
        return ERR_CREATE_COMMAND;
      }
      // Reached only by a slave that passed all checks, so the axes are in the same order as the
      // list entries.
      m_slaveAxes.push_back(slave);
    }
    // From here on the published list holds SI positions, which is what the jobs read.
    m_slaveOut.set(slaves);
  }
  return AxsExCmdCtrlBasedHoming::onValidate(source, dia);
}

// The base class handles the transition first, then the slaves' busy referencing is reset as well.
void AxsExCmdCtrlBasedHomingGantry::onCmdStateChanged(const ICmdFrame& frame, CmdState oldState) {
  AxsExCmdCtrlBasedHoming::onCmdStateChanged(frame, oldState);
  // Goes on only when the command has just left ACTIVE for a state numbered above 4. Any other
  // transition leaves the slaves untouched.
  if (static_cast<std::uint32_t>(frame.getCmdState()) <= 4 || oldState != CmdState::ACTIVE) return;
  for (core::IObjAxs* slave : m_slaveAxes) {
    if (slave == nullptr) continue;
    // Needed for the trace only, so a slave without configuration is still reset, under an empty
    // profile name.
    const std::string profileName = slave->getAxsCfg() != nullptr ? slave->getAxsCfg()->getAxisProfileName() : "";
    (void)resetBusyReferencing(slave->toIObj(), profileName);
  }
}

// On success the new container is handed over through `data`; on every failure `data` is null.
CmdResult AxsExCmdCtrlBasedHomingGantry::myMarshalling(const comm::datalayer::Variant* value, core::IContainer*& data) {
  data = nullptr;
  const std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
  if (!homingValueBytes(value, bytes, size)) return ERR_PARAM_ERR_ID;
  AxsCmdCtrlBasedHomingGantryDataT param{};
  bool defaulted = false;
  bool unverified = false;
  if (unpackCtrlHomingGantryValue(bytes, size, param, defaulted, &unverified) != CTRL_HOMING_OK) {
    // A buffer the verifier refused is answered without a trace.
    if (!unverified) DRVCMD_TRACE_ERR("Invalid Command parameter of %s.", CTRL_HOMING_GANTRY_CMD_NAME);
    return ERR_PARAM_ERR_ID;
  }
  // A direction that was not set is traced but not refused; the command goes ahead with the
  // default.
  if (defaulted) {
    DRVCMD_TRACE_MSG(
        "The homing direction has not been set, give the default direction as %s, please set %s as positive, %s as "
        "negative",
        "+", "+", "-");
  }
  // The non-throwing form turns a failed allocation of the container into a result code.
  data = new (std::nothrow) AxsCmdCtrlBasedHomingGantryData(std::move(param));
  return data != nullptr ? STS_OK : ERR_OUT_OF_MEMORY;
}

// The lambda fits the two-argument marshalling function to the factory's signature and leaves the
// buffered flag untouched.
std::uint32_t registerCmdCtrlBasedGantryHoming(const std::string& bfbsPath, core::IMotionExt* ext) {
  return registerHomingCmd(ext, CTRL_HOMING_GANTRY_CMD_NAME, homingCreator<AxsExCmdCtrlBasedHomingGantry>(),
                           CmdMarshallingFn([](const comm::datalayer::Variant* value, core::IContainer*& data, bool&) {
                             return AxsExCmdCtrlBasedHomingGantry::myMarshalling(value, data);
                           }),
                           bfbsPath + "axsCmdCtrlBasedHomingGantry.bfbs", "cmd control based gantry homing");
}

std::uint32_t unregisterCmdCtrlBasedGantryHoming(core::IMotionExt* ext) {
  return unregisterHomingCmd(ext, CTRL_HOMING_GANTRY_CMD_NAME);
}

}  // namespace motion::drivecmd::cmd::axs

// Typed counterpart of the data-layer path: it fills the same record without a FlatBuffers value,
// so the checks in unpackCtrlHomingGantryValue do not run here and the values are first examined
// in onValidate.
extern "C" MovResult MOV_KERNEL_AxsCtrlBasedHomingGantryCmd(void* h, const MovCmdSourceInfo* info, const char* axis,
                                                            const motion::core::cmd::HomingParam* param,
                                                            const std::vector<motion::core::cmd::HomingSlaveParam>* slaves,
                                                            uint64_t* id) {
  if (h == nullptr) return 0xF0100001u;
  using namespace motion::drivecmd::cmd::axs;
  DRVCMD_TRACE_MSG("new command %s will be create on %s.", CTRL_HOMING_GANTRY_CMD_NAME,
                   motion::drivecmd::traceText(axis));
  // Both records are copied here; the kernel checks the other pointers.
  if (param == nullptr || slaves == nullptr) return 0xF010000Cu;
  AxsCmdCtrlBasedHomingGantryDataT record{};
  record.master = *param;
  record.slaves = *slaves;
  const motion::drivecmd::AxsCmdCtrlBasedHomingGantryData data(std::move(record));
  const motion::core::cmd::CmdTypeID type{motion::core::ObjectType::Axis, CTRL_HOMING_GANTRY_CMD_NAME};
  // The buffered flag is fixed to 1, matching the registration as a buffered command.
  return MOV_KERNEL_GenericCmd(h, info, axis, &type, &data, 1, id);
}
