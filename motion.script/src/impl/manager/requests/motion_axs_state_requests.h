#pragma once

#include "manager/requests/family_base.h"

namespace motion::script {

class MotionAxsStateRequests : public FamilyBase {
 public:
  using FamilyBase::FamilyBase;
  ::script::manager::ScriptManagerResult handleRequest(const std::string& instance, std::uint32_t requestId,
                                                     const Variant* request, std::uint32_t& responseId,
                                                     Variant* response) override;
  static const char* plcOpenText(std::int32_t state);
  static const char* syncMotionText(std::int32_t state);

 private:
  void plcopenstate(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  void ipovalues(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  void actvalues(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  void getBrakingDistance(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  void getBrakingDistanceEx(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  void getSyncMotionState(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  void probeValues(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  void axsRunCalculationPipeline(const std::string& instance, const Variant* in, std::uint32_t& responseId,
                                 Variant* out);
  void flexProfileExecutionState(const std::string& instance, const Variant* in, std::uint32_t& responseId,
                                 Variant* out);
  void extrapolatedvalues(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
};

}  // namespace motion::script
