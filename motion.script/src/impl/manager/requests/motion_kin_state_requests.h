#pragma once

#include "manager/requests/family_base.h"

namespace motion::script {

class MotionKinStateRequests : public FamilyBase {
 public:
  using FamilyBase::FamilyBase;
  ::script::manager::ScriptManagerResult handleRequest(const std::string& instance, std::uint32_t requestId,
                                                     const Variant* request, std::uint32_t& responseId,
                                                     Variant* response) override;
};

}  // namespace motion::script
