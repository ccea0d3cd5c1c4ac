/*
 * Provides a command that carries no values and only puts its axis into positioning mode for the
 * set-point job. The marshalling function merely checks that the client asked for unbuffered
 * execution, and the C entry point starts the command without a data container. Registration ties
 * creator, marshalling function and schema file to the command name, which the unregister function
 * and the C call use as well.
 */
#include "cmd_impl/axs/axs_ex_cmd_cyclic_set_point.h"

#include "cmdBufferType_generated.h"
#include "comm/datalayer/variant.h"
#include "motion/core/bundle_if/motion_cmd_if_c.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/drivecmd/debug_trace.h"
#include "motion/drivecmd/frame.h"

namespace motion::drivecmd::cmd::axs {

using namespace core::cmd;

// Built on the first call and shared by all instances, so the returned reference stays valid after
// the command is gone.
const std::vector<std::string>& AxsExCmdCyclicSetPoint::getJobNames() const {
  static const std::vector<std::string> jobs{"motion::drivecmd::job::JobObjCyclicSetPoint",
                                             "motion::core::opmode::JobObjOpMode"};
  return jobs;
}

CmdResult AxsExCmdCyclicSetPoint::onRegisterJobListsInputs(core::job::IJobDataHandler& handler) {
  // The handler keeps the name as given, so it lives as long as the program.
  static constexpr const char* REGISTRATION_NAME = "CyclicSetPoint::onRegisterJobListsInputs()";
  // The section is tested before it is dereferenced; a missing one ends in the same registration
  // error as a failed publish.
  const core::job::IJobSection* opMode = Frame::getInstance().getSection(PREEXEC_OPMODE);
  if (opMode == nullptr ||
      core::isMotionFailure(core::job::publishJobData(handler, *opMode, REGISTRATION_NAME, m_opModeOut))) {
    DRVCMD_TRACE_ERR("%s onRegisterJobListsInputs failed", CYCLIC_SET_POINT_CMD_NAME);
    return ERR_JOB_REGISTER;
  }
  // Set only after publishing succeeded; until then the mode keeps the zero from its initializer.
  m_opModeOut.set(core::MOTION_AXS_OPMODE_POSITIONING);
  return STS_OK;
}

// The container argument is unnamed and stays as the caller left it, since there are no values to
// hand over. `buffered` is written only on success.
CmdResult marshalCyclicSetPoint(const comm::datalayer::Variant* value, core::IContainer*&, bool& buffered) {
  if (value == nullptr || value->getType() != comm::datalayer::VariantType::FLATBUFFERS) return ERR_PARAM_ERR_ID;
  const auto* bytes = static_cast<const std::uint8_t*>(value->getData());
  flatbuffers::Verifier verifier(bytes, value->getSize());
  if (bytes == nullptr || value->getSize() < 12 || !fbs::VerifyCmdBufferTypeBuffer(verifier)) {
    DRVCMD_TRACE_ERR("%s", "Could not verify flatbuffer structure.");
    return ERR_PARAM_ERR_ID;
  }
  // The command is registered for unbuffered use only, so a request with buffered=true is refused
  // here instead of being silently run unbuffered.
  if (fbs::GetCmdBufferType(bytes)->buffered()) {
    DRVCMD_TRACE_ERR("%s", "None buffered command, buffered=false.");
    return ERR_PARAM_ERR_ID;
  }
  buffered = false;
  return STS_OK;
}

std::uint32_t registerCmdCyclicSetPoint(const std::string& bfbsPath, core::IMotionExt* ext) {
  IGenericCmdFactory* factory = ext != nullptr ? ext->getGenericCmdFactory() : nullptr;
  if (factory == nullptr) return ERR_INVALID_POINTER;
  // CmdRegNonBuffered must agree with the marshalling check above. A refusal by the factory is
  // traced and its code returned unchanged.
  const CmdResult r = factory->registerCmd(
      CmdTypeID{core::ObjectType::Axis, CYCLIC_SET_POINT_CMD_NAME},
      AxsCmdCreatorFn([](core::IObjFactory& objFactory, bool buffered, CmdGeneric<core::ObjectType::Axis>*& out,
                         std::string& error) {
        out = new (std::nothrow) AxsExCmdCyclicSetPoint(buffered, objFactory);
        error.clear();
        return out != nullptr ? STS_OK : ERR_OUT_OF_MEMORY;
      }),
      CmdMarshallingFn(&marshalCyclicSetPoint), IGenericCmdFactory::CmdRegNonBuffered, {},
      bfbsPath + "cmdBufferType.bfbs", "cmd to send axis external set point to drive directly", "");
  if (isCmdFailure(r)) {
    DRVCMD_TRACE_ERR("Register command %s failed! CmdResult 0x%04X.", CYCLIC_SET_POINT_CMD_NAME, r);
    return r;
  }
  DRVCMD_TRACE_MSG("Command %s was registered.", CYCLIC_SET_POINT_CMD_NAME);
  return STS_OK;
}

// Finds the command by the same type and name it was registered with. A missing extension or
// factory gives ERR_INVALID_POINTER.
std::uint32_t unregisterCmdCyclicSetPoint(core::IMotionExt* ext) {
  IGenericCmdFactory* factory = ext != nullptr ? ext->getGenericCmdFactory() : nullptr;
  if (factory == nullptr) return ERR_INVALID_POINTER;
  const CmdResult r = factory->unregisterCmd(CmdTypeID{core::ObjectType::Axis, CYCLIC_SET_POINT_CMD_NAME});
  if (isCmdFailure(r)) {
    DRVCMD_TRACE_ERR("Unregister command %s failed! CmdResult 0x%04X.", CYCLIC_SET_POINT_CMD_NAME, r);
    return r;
  }
  DRVCMD_TRACE_MSG("Command %s was unregistered.", CYCLIC_SET_POINT_CMD_NAME);
  return STS_OK;
}

}  // namespace motion::drivecmd::cmd::axs

// Passes no container and a buffered flag of 0, as the registration requires; axis and info go to
// the kernel unchecked by this function.
extern "C" MovResult MOV_KERNEL_CyclicSetPointCmd(void* h, const MovCmdSourceInfo* info, const char* axis,
                                                  uint64_t* id) {
  if (h == nullptr) return 0xF0100001u;
  using motion::drivecmd::cmd::axs::CYCLIC_SET_POINT_CMD_NAME;
  DRVCMD_TRACE_MSG("new command %s will be create on %s.", CYCLIC_SET_POINT_CMD_NAME,
                   motion::drivecmd::traceText(axis));
  const motion::core::cmd::CmdTypeID type{motion::core::ObjectType::Axis, CYCLIC_SET_POINT_CMD_NAME};
  return MOV_KERNEL_GenericCmd(h, info, axis, &type, nullptr, 0, id);
}
