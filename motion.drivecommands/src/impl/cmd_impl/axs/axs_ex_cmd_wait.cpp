/*
 * Marshals, registers and unregisters the wait command for axes and for kinematics. Both kinds
 * share one job list, one marshalling function and one pair of helpers; they differ in the object
 * type, the creator lambda and the description. Registration hands the marshaller and the creator
 * to the kernel's command factory, and unregistration finds the entry again by the same type and
 * name.
 */
#include "cmd_impl/axs/axs_ex_cmd_wait.h"

#include <new>

#include "cmdBufferType_generated.h"
#include "comm/datalayer/variant.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/drivecmd/debug_trace.h"

namespace motion::drivecmd::cmd {

using namespace core::cmd;

// The list is built on the first call and lives until the program ends, so the reference handed
// out by both command classes stays valid.
const std::vector<std::string>& waitJobNames() {
  static const std::vector<std::string> jobs{"motion::core::job::JobObjPreWait",
                                             "motion::drivecmd::job::JobObjFinishCmd"};
  return jobs;
}

CmdResult marshalWait(const comm::datalayer::Variant* value, core::IContainer*&, bool& buffered) {
  // A call without a value is legal here and means buffered; marshalBufferType of the
  // interpolated-position command refuses it.
  if (value == nullptr) {
    buffered = true;
    return STS_OK;
  }
  // The checks short-circuit before the verifier is built: a value of 11 bytes or one without data
  // goes straight to the error, and buffered keeps what the caller had in it.
  if (value->getType() == comm::datalayer::VariantType::FLATBUFFERS && value->getSize() >= 12 &&
      value->getData() != nullptr) {
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value->getData()), value->getSize());
    if (fbs::VerifyCmdBufferTypeBuffer(verifier)) {
      buffered = true;
      return STS_OK;
    }
  }
  DRVCMD_TRACE_ERR("%s", "Only fbs Parameter buffered=true accepted.");
  return ERR_PARAM_ERR_ID;
}

namespace {
// T cannot be deduced from the arguments, so callers spell it out; Creator is deduced and must
// suit that object type.
template <core::ObjectType T, typename Creator>
std::uint32_t registerWait(const std::string& bfbsPath, core::IMotionExt* ext, Creator creator,
                           const char* description) {
  // A null extension and an extension without a factory end in the same error.
  IGenericCmdFactory* factory = ext != nullptr ? ext->getGenericCmdFactory() : nullptr;
  if (factory == nullptr) return ERR_INVALID_POINTER;
  // The schema path is a plain concatenation, so bfbsPath must end with its separator: "a/" gives
  // "a/cmdBufferType.bfbs". CmdRegBuffered fits the marshaller, which sets no other value than
  // true.
  const CmdResult r = factory->registerCmd(CmdTypeID{T, WAIT_CMD_NAME}, creator, CmdMarshallingFn(&marshalWait),
                                           IGenericCmdFactory::CmdRegBuffered, {}, bfbsPath + "cmdBufferType.bfbs",
                                           description, "");
  // A failure code goes back unchanged; any other result becomes STS_OK.
  if (isCmdFailure(r)) {
    DRVCMD_TRACE_ERR("Register command %s failed! CmdResult 0x%04X.", WAIT_CMD_NAME, r);
    return r;
  }
  DRVCMD_TRACE_MSG("Command %s was registered.", WAIT_CMD_NAME);
  return STS_OK;
}

std::uint32_t unregisterWait(core::IMotionExt* ext, core::ObjectType type) {
  IGenericCmdFactory* factory = ext != nullptr ? ext->getGenericCmdFactory() : nullptr;
  if (factory == nullptr) return ERR_INVALID_POINTER;
  const CmdResult r = factory->unregisterCmd(CmdTypeID{type, WAIT_CMD_NAME});
  if (isCmdFailure(r)) {
    DRVCMD_TRACE_ERR("Unregister command %s failed! CmdResult 0x%04X.", WAIT_CMD_NAME, r);
    return r;
  }
  DRVCMD_TRACE_MSG("Command %s was unregistered.", WAIT_CMD_NAME);
  return STS_OK;
}
}  // namespace

namespace axs {
std::uint32_t registerCmdAxsWait(const std::string& bfbsPath, core::IMotionExt* ext) {
  return registerWait<core::ObjectType::Axis>(
      bfbsPath, ext,
      AxsCmdCreatorFn([](core::IObjFactory& objFactory, bool buffered, CmdGeneric<core::ObjectType::Axis>*& out,
                          std::string&) {
        // The nothrow form yields null instead of an exception passing through the kernel's
        // callback. The raw pointer is handed out and not deleted here.
        out = new (std::nothrow) AxsExCmdWait(buffered, objFactory);
        return out != nullptr ? STS_OK : ERR_OUT_OF_MEMORY;
      }),
      "cmd axis wait");
}
std::uint32_t unregisterCmdAxsWait(core::IMotionExt* ext) { return unregisterWait(ext, core::ObjectType::Axis); }
}  // namespace axs

namespace kin {
std::uint32_t registerCmdKinWait(const std::string& bfbsPath, core::IMotionExt* ext) {
  return registerWait<core::ObjectType::Kinematics>(
      bfbsPath, ext,
      KinCmdCreatorFn([](core::IObjFactory& objFactory, bool buffered, CmdGeneric<core::ObjectType::Kinematics>*& out,
                          std::string&) {
        // The name is the same as for the axis, but the object type in the key keeps the two
        // registrations apart.
        out = new (std::nothrow) KinExCmdWait(buffered, objFactory);
        return out != nullptr ? STS_OK : ERR_OUT_OF_MEMORY;
      }),
      "cmd kinematics wait");
}
std::uint32_t unregisterCmdKinWait(core::IMotionExt* ext) { return unregisterWait(ext, core::ObjectType::Kinematics); }
}  // namespace kin

}  // namespace motion::drivecmd::cmd
