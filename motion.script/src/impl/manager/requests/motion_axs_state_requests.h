/*
 * Declares the request handler for axis state queries: one public entry takes an instance name, a
 * numeric request id and an input Variant, and ten private methods with a common parameter list
 * stand behind it. An answer has three parts: the returned ScriptManagerResult, the response id
 * written through a reference and the output Variant reached by pointer. The class adds no data
 * members, so whatever a request needs beyond its arguments comes from the FamilyBase part of the
 * object.
 */
#pragma once

#include "manager/requests/family_base.h"

namespace motion::script {

// Construction is left to FamilyBase through the inherited constructors, so a data member added
// here would need its own default initialiser. The private methods do not receive the request id;
// one that is to serve two ids would need it as a further parameter.
class MotionAxsStateRequests : public FamilyBase {
 public:
  using FamilyBase::FamilyBase;
  ::script::manager::ScriptManagerResult handleRequest(const std::string& instance, std::uint32_t requestId,
                                                       const Variant* request, std::uint32_t& responseId,
                                                       Variant* response) override;

 private:
  ::script::manager::ScriptManagerResult plcopenstate(const std::string& instance, const Variant* in,
                                                      std::uint32_t& responseId, Variant* out);
  ::script::manager::ScriptManagerResult ipovalues(const std::string& instance, const Variant* in,
                                                   std::uint32_t& responseId, Variant* out);
  ::script::manager::ScriptManagerResult actvalues(const std::string& instance, const Variant* in,
                                                   std::uint32_t& responseId, Variant* out);
  ::script::manager::ScriptManagerResult getBrakingDistance(const std::string& instance, const Variant* in,
                                                            std::uint32_t& responseId, Variant* out);
  ::script::manager::ScriptManagerResult getBrakingDistanceEx(const std::string& instance, const Variant* in,
                                                              std::uint32_t& responseId, Variant* out);
  ::script::manager::ScriptManagerResult getSyncMotionState(const std::string& instance, const Variant* in,
                                                            std::uint32_t& responseId, Variant* out);
  ::script::manager::ScriptManagerResult probeValues(const std::string& instance, const Variant* in,
                                                     std::uint32_t& responseId, Variant* out);
  ::script::manager::ScriptManagerResult axsRunCalculationPipeline(const std::string& instance, const Variant* in,
                                                                   std::uint32_t& responseId, Variant* out);
  ::script::manager::ScriptManagerResult flexProfileExecutionState(const std::string& instance, const Variant* in,
                                                                   std::uint32_t& responseId, Variant* out);
  ::script::manager::ScriptManagerResult extrapolatedvalues(const std::string& instance, const Variant* in,
                                                            std::uint32_t& responseId, Variant* out);
};

}  // namespace motion::script
