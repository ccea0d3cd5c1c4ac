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
  void simple(const std::string& instance, std::uint32_t requestId, const Variant* in, std::uint32_t& responseId,
              Variant* out);
  void power(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  void abort(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  void stop(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  void addTo(const std::string& instance, bool kin, const Variant* in, std::uint32_t& responseId, Variant* out);
  void pos(const std::string& instance, const char* traceName, std::uint32_t type, const Variant* in,
           std::uint32_t& responseId, std::uint32_t successId, Variant* out);
  void posEx(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  void jog(const std::string& instance, const char* traceName, std::uint32_t type, const Variant* in,
           std::uint32_t& responseId, std::uint32_t successId, Variant* out);
  void axsVelocity(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  void axsTorque(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  void probeStart(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  void probeAbort(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  void probe(const std::string& instance, std::uint32_t requestId, const Variant* in, std::uint32_t& responseId,
             Variant* out);
};

}  // namespace motion::script
