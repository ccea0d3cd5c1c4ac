/*
 * Declares the request family that serves kinematics state queries. handleRequest is the single
 * public entry and forwards to one private method per kind of query, all of which share the in,
 * responseId and out convention.
 */
#pragma once

#include "manager/requests/family_base.h"

namespace motion::script {

// The class adds no data of its own and takes over the constructors of FamilyBase. A new request
// needs its method here and its id in the switch of handleRequest, since ids missing there are
// answered as unknown.
class MotionKinStateRequests : public FamilyBase {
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
  ::script::manager::ScriptManagerResult ipoadddata(const std::string& instance, const Variant* in,
                                                    std::uint32_t& responseId, Variant* out);
  ::script::manager::ScriptManagerResult ipopos(std::uint32_t requestId, const Variant* in, std::uint32_t& responseId,
                                                Variant* out);
  ::script::manager::ScriptManagerResult coordtransform(const Variant* in, std::uint32_t& responseId, Variant* out);
};

}  // namespace motion::script
