/*
 * Declares the request family behind the miscellaneous motion requests: overrides, error level,
 * command state and data, object attachment, command lookup and generic commands. handleRequest is
 * the public way in for a request, while the private handlers take the same arguments without the
 * request id, so the id has to be resolved before one of them runs. An answer leaves through the
 * returned result, responseId and the response value together. The attach mutex is the one piece
 * of state the class adds to its base.
 */
#pragma once

#include <mutex>

#include "manager/requests/family_base.h"
#include "motion/core/cmd/cmd_types.h"

namespace motion::script {

// Built with the constructors of FamilyBase; the std::mutex member makes an instance neither
// copyable nor movable.
class MotionMiscRequests : public FamilyBase {
 public:
  using FamilyBase::FamilyBase;
  ::script::manager::ScriptManagerResult handleRequest(const std::string& instance, std::uint32_t requestId,
                                                       const Variant* request, std::uint32_t& responseId,
                                                       Variant* response) override;
  // Static, so it works from the type number alone and needs no family instance.
  static const char* getSrcTypeString(std::uint32_t type);

 private:
  using Result = ::script::manager::ScriptManagerResult;
  Result setErrLevel(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result setOverride(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result setAccOverride(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result waitPrepare(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result forceOverride100(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result forceAccOverride100(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result cmdState(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result getOverride(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result getActCmdId(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result getActCmdData(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result getAccOverride(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result isObjectIdle(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  // Without m_attachMutex two attaches could both finish their conflict search before either has
  // attached. The mutex is not recursive, so attachObj and detachObj must not call each other
  // while holding it.
  Result attachObj(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result detachObj(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result getObjType(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result listRegisteredCmds(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result getCmdInfo(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result genericCmd(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result genericCmdOption(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);

  // Serialises attach and detach: the conflict search and the attaching
  // are one step for other attach and detach requests.
  std::mutex m_attachMutex;
};

}  // namespace motion::script
