/*
 * Declares the handler type for one family of numbered script requests, the axis commands. A
 * request enters through the single public method, and the private methods each carry one kind of
 * command with the same flow of data: instance name and input Variant go in, response id and
 * output Variant come back through the arguments. The returned Result is a separate channel beside
 * that response id. The type adds no data member of its own and takes its constructors from
 * FamilyBase.
 */
#pragma once

#include "manager/requests/family_base.h"

namespace motion::script {

class MotionAxsCmdRequests : public FamilyBase {
 public:
  using FamilyBase::FamilyBase;
  ::script::manager::ScriptManagerResult handleRequest(const std::string& instance, std::uint32_t requestId,
                                                       const Variant* request, std::uint32_t& responseId,
                                                       Variant* response) override;

 private:
  using Result = ::script::manager::ScriptManagerResult;
  // The trace name, type and success id are arguments here, so the request id that selects them
  // stays with the caller; jog and posEx have the same shape.
  Result pos(const std::string& instance, const char* traceName, std::uint32_t type, const Variant* in,
             std::uint32_t& responseId, std::uint32_t successId, Variant* out);
  Result jog(const std::string& instance, const char* traceName, std::uint32_t type, const Variant* in,
             std::uint32_t& responseId, std::uint32_t successId, Variant* out);
  // No success id is passed in this shorter form, so the method itself has to know which id
  // answers its command.
  Result power(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result abort(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result reset(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result addToKin(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result removeFromKin(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result addToGantry(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result removeFromGantry(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result interrupt(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result axsContinue(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result axsVelocity(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result probe(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result probeAbort(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result posEx(const std::string& instance, const char* traceName, std::uint32_t type, const Variant* in,
               std::uint32_t& responseId, std::uint32_t successId, Variant* out);
  // Takes the request id where pos, jog and posEx take a type.
  Result probeEx(const std::string& instance, const char* traceName, std::uint32_t requestId, const Variant* in,
                 std::uint32_t& responseId, std::uint32_t successId, Variant* out);
  Result stop(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  Result axsTorque(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
};

}  // namespace motion::script
