/*
 * Declares the request family for kinematic motion commands: one public entry point receives a
 * numeric request id with a Variant argument, and private handlers cover moves, jogging, abort and
 * continue, blending, coordinate systems and kinematic settings. The handlers share one shape:
 * they read from a const input, report through a response id passed by reference and an output
 * Variant, and return the script manager's result type. The class adds no data members, so
 * whatever one handler passes to another must travel through parameters or the base class.
 */
#pragma once

#include <vector>

#include "manager/requests/family_base.h"

namespace motion::script {

// Constructors are inherited from the base, so a data member added here would need its own default
// initializer, because no inherited constructor would set it.
class MotionKinCmdRequests : public FamilyBase {
 public:
  using FamilyBase::FamilyBase;
  ::script::manager::ScriptManagerResult handleRequest(const std::string& instance, std::uint32_t requestId,
                                                       const Variant* request, std::uint32_t& responseId,
                                                       Variant* response) override;

 private:
  using Result = ::script::manager::ScriptManagerResult;
  // Handlers that take requestId can tell apart several ids routed to them; those without it
  // behave the same whichever id led there, so serving a second variant means adding the
  // parameter.
  Result groupCmd(const std::string& instance, std::uint32_t requestId, const Variant* in, std::uint32_t& responseId,
                  Variant* out);
  Result moveLinCmd(const std::string& instance, std::uint32_t requestId, const Variant* in, std::uint32_t& responseId,
                    Variant* out);
  // Receives no requestId, so the caller must supply everything that differs between jog variants:
  // the trace name, the command type and the response id for success.
  Result jog(const std::string& instance, const char* traceName, std::uint32_t type, const Variant* in,
             std::uint32_t& responseId, std::uint32_t successId, Variant* out);
  Result resetCmd(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result abortCmd(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result interruptCmd(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result continueCmd(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result moveDirectCmd(const std::string& instance, std::uint32_t requestId, const Variant* in,
                       std::uint32_t& responseId, Variant* out);
  Result moveDirectAsyncCmd(const std::string& instance, std::uint32_t requestId, const Variant* in,
                            std::uint32_t& responseId, Variant* out);
  Result contourCmd(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  // Takes both the request id and a trace name, unlike abortCmd, so the caller picks the trace
  // label separately from the id.
  Result abortCmdEx(const std::string& instance, std::uint32_t requestId, const char* traceName, const Variant* in,
                    std::uint32_t& responseId, Variant* out);
  Result move3DCircleCmd(const std::string& instance, std::uint32_t requestId, const Variant* in,
                         std::uint32_t& responseId, Variant* out);
  Result move2DCircleCmd(const std::string& instance, std::uint32_t requestId, const Variant* in,
                         std::uint32_t& responseId, Variant* out);
  Result moveCmdEx(const std::string& instance, std::uint32_t requestId, const Variant* in, std::uint32_t& responseId,
                   Variant* out);
  Result moveDirectCmdEx(const std::string& instance, std::uint32_t requestId, const Variant* in,
                         std::uint32_t& responseId, Variant* out);
  Result moveDirectAsyncCmdEx(const std::string& instance, std::uint32_t requestId, const Variant* in,
                              std::uint32_t& responseId, Variant* out);
  // Returns a plain numeric code, not a Result, and has no responseId parameter, so the calling
  // handler must turn the code into its own reply. The parsed values come back through the
  // reference parameters. object and table are non-owning raw pointers, so what they point to must
  // outlive the caller's use of them.
  std::uint32_t extractMoveExCmdParameters(const std::string& instance, const Variant* in, Variant* out,
                                           const char*& object, const MotionCmdIf2T*& table, CmdSourceInfo& source,
                                           std::vector<MovCmdKinPosePair>& pairs, std::int32_t& cos,
                                           motion::core::cmd::DynamicLimitsT& limits, bool& buffered);
  Result moveToPointCmd(const std::string& instance, std::uint32_t requestId, const Variant* in,
                        std::uint32_t& responseId, Variant* out);
  Result pathSmoothCmd(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result blend(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  // Takes the request id, while kinMCS does not, so the two are not interchangeable in a dispatch.
  Result kinPCS(const std::string& instance, std::uint32_t requestId, const Variant* in, std::uint32_t& responseId,
                Variant* out);
  Result kinMCS(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result kinSafeArea(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result kinContMotion(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result kinAxsDynLim(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result polyTrans(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result feedGroup(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result kinActivePlane(const std::string& instance, std::uint32_t requestId, const Variant* in,
                        std::uint32_t& responseId, Variant* out);
  Result kinToolLengths(const std::string& instance, std::uint32_t requestId, const Variant* in,
                        std::uint32_t& responseId, Variant* out);
};

}  // namespace motion::script
