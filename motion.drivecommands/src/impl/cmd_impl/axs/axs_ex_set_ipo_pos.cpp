/*
 * Implements the command that sets the interpolated position from the actual one, together with
 * its marshalling and registration. The work itself is left to the listed jobs; the command only
 * connects them to their data. During job registration it publishes its operation mode and fetches
 * the axis object's datum. That datum is used again when the command leaves the active state, to
 * reset a command state in the axis profile.
 */
#include "cmd_impl/axs/axs_ex_set_ipo_pos.h"

#include <new>

#include "cmdBufferType_generated.h"
#include "comm/datalayer/variant.h"
#include "motion/core/axis_profile/axis_profile_adapter.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/obj_axs.h"
#include "motion/drivecmd/debug_trace.h"
#include "motion/drivecmd/frame.h"

namespace motion::drivecmd::cmd::axs {

using namespace core::cmd;

// Names the jobs as strings, which must match the job names exactly; the list is built once and
// shared by all instances.
const std::vector<std::string>& AxsExSetIpoPosFromActPos::getJobNames() const {
  static const std::vector<std::string> jobs{"motion::core::job::JobObjPreWait",
                                             "motion::drivecmd::job::JobObjSetIpoPosFromActPos",
                                             "motion::core::opmode::JobObjOpMode"};
  return jobs;
}

CmdResult AxsExSetIpoPosFromActPos::onRegisterJobListsInputs(core::job::IJobDataHandler& handler) {
  // Kept in a member so that the pointer from c_str() stays valid after this call, until the name
  // is assigned again or the command is destroyed.
  m_registrationName = std::string(SET_IPO_POS_CMD_NAME) + "::onRegisterJobListsInputs()";
  const Frame& f = Frame::getInstance();
  const core::job::IJobSection* objData = f.getSection(OBJ_DATA);
  const core::job::IJobSection* opMode = f.getSection(PREEXEC_OPMODE);
  // Without both sections neither the output nor the input is registered.
  bool failed = objData == nullptr || opMode == nullptr;
  if (!failed) {
    // A failed publish does not skip the read below; both are tried and the flag collects either
    // failure.
    failed |= core::isMotionFailure(core::job::publishJobData(handler, *opMode, m_registrationName.c_str(), m_opModeOut));
    const ObjPtrDatum* obj = nullptr;
    // Success is 0 here. The local pointer makes sure m_obj changes only after a successful read.
    if (core::job::readJobData(handler, *objData, core::job::SECTION_MATCH_EXACT, m_registrationName.c_str(), obj) == 0) {
      m_obj = obj;
    } else {
      failed = true;
    }
  }
  if (failed) {
    DRVCMD_TRACE_ERR("%s onRegisterJobListsInputs failed", SET_IPO_POS_CMD_NAME);
    return ERR_JOB_REGISTER;
  }
  // Set after publishing, and only when both registrations succeeded; until then the datum holds
  // the mode with value 0.
  m_opModeOut.set(core::MOTION_AXS_OPMODE_POSITIONING);
  return STS_OK;
}

void AxsExSetIpoPosFromActPos::onCmdStateChanged(const ICmdFrame& frame, CmdState oldState) {
  // Goes on only when the command leaves ACTIVE for a state numbered above 4: ACTIVE to 4 returns,
  // ACTIVE to 5 resets. Reordering the state enumeration would change this test.
  if (static_cast<std::uint32_t>(frame.getCmdState()) <= 4 || oldState != CmdState::ACTIVE) return;
  // Each step passes null on to the next, so the one test of profile covers a missing datum,
  // object, axis or adapter.
  core::IObj* obj = m_obj != nullptr ? m_obj->get() : nullptr;
  core::IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  core::IAxisProfileAdapter* adapter = axis != nullptr ? axis->getAxisProfileAdapter() : nullptr;
  const core::AxisProfileC* profile = adapter != nullptr ? adapter->getProfile() : nullptr;
  if (profile == nullptr || profile->getCommandInterfaceC == nullptr) return;
  const comm::axisprofile::IAxisProfileCommandC* c = profile->getCommandInterfaceC(profile->handle);
  // The profile is a C interface of function pointers, so the function itself is tested as well as
  // the interface, and the handle is passed explicitly.
  if (c == nullptr || c->resetAxisProfileCommandState == nullptr) return;
  (void)c->resetAxisProfileCommandState(c->handle, 4);
  DRVCMD_TRACE_MSG("Reset axisprofile commands %s.", "CheckStandStill");
}

// Unlike marshalWait, a null value is an error, because the caller has to choose between buffered
// and not. On each refusal the flag stays untouched.
CmdResult marshalBufferType(const comm::datalayer::Variant* value, core::IContainer*&, bool& buffered) {
  if (value == nullptr || value->getType() != comm::datalayer::VariantType::FLATBUFFERS || value->getSize() < 12 ||
      value->getData() == nullptr) {
    return ERR_PARAM_ERR_ID;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(value->getData());
  flatbuffers::Verifier verifier(bytes, value->getSize());
  if (!fbs::VerifyCmdBufferTypeBuffer(verifier)) return ERR_PARAM_ERR_ID;
  // The accessor does no bounds checks, so it may run only after the verifier. A field absent from
  // the table reads as its schema default.
  buffered = fbs::GetCmdBufferType(bytes)->buffered();
  return STS_OK;
}

std::uint32_t registerCmdSetIpoPosFromActPos(const std::string& bfbsPath, core::IMotionExt* ext) {
  IGenericCmdFactory* factory = ext != nullptr ? ext->getGenericCmdFactory() : nullptr;
  if (factory == nullptr) return ERR_INVALID_POINTER;
  // Both modes are registered, since the marshaller passes on whichever flag the table carries.
  const CmdResult r = factory->registerCmd(
      CmdTypeID{core::ObjectType::Axis, SET_IPO_POS_CMD_NAME},
      AxsCmdCreatorFn([](core::IObjFactory& objFactory, bool buffered, CmdGeneric<core::ObjectType::Axis>*& out,
                         std::string& error) {
        out = new (std::nothrow) AxsExSetIpoPosFromActPos(buffered, objFactory);
        // Cleared before the null test, so the error text is empty on success and on lack of
        // memory alike; the return code tells them apart.
        error.clear();
        if (out == nullptr) return ERR_OUT_OF_MEMORY;
        DRVCMD_TRACE_MSG("%s", "registerCmdSetIpoPosFromActPos create callback success");
        return STS_OK;
      }),
      CmdMarshallingFn(&marshalBufferType), IGenericCmdFactory::CmdRegBufferedAndNonBuffered, {},
      bfbsPath + "cmdBufferType.bfbs", "cmd to set ipo pos from act pos", "");
  if (isCmdFailure(r)) {
    DRVCMD_TRACE_ERR("Register command %s failed! CmdResult 0x%04X.", SET_IPO_POS_CMD_NAME, r);
    return r;
  }
  DRVCMD_TRACE_MSG("Command %s was registered.", SET_IPO_POS_CMD_NAME);
  return STS_OK;
}

std::uint32_t unregisterCmdSetIpoPosFromActPos(core::IMotionExt* ext) {
  IGenericCmdFactory* factory = ext != nullptr ? ext->getGenericCmdFactory() : nullptr;
  if (factory == nullptr) return ERR_INVALID_POINTER;
  // Type and name must equal the pair used to register, or the factory has no matching entry.
  const CmdResult r = factory->unregisterCmd(CmdTypeID{core::ObjectType::Axis, SET_IPO_POS_CMD_NAME});
  if (isCmdFailure(r)) {
    DRVCMD_TRACE_ERR("Unregister command %s failed! CmdResult 0x%04X.", SET_IPO_POS_CMD_NAME, r);
    return r;
  }
  DRVCMD_TRACE_MSG("Command %s was unregistered.", SET_IPO_POS_CMD_NAME);
  return STS_OK;
}

}  // namespace motion::drivecmd::cmd::axs
