#pragma once

#include "manager/requests/family_base.h"

namespace motion::script {

class MotionKinStateRequests : public FamilyBase {
 public:
  using FamilyBase::FamilyBase;
  ::script::manager::ScriptManagerResult handleRequest(const std::string& instance, std::uint32_t requestId,
                                                     const Variant* request, std::uint32_t& responseId,
                                                     Variant* response) override;
  static std::int32_t coordSys(const flatbuffers::String* text);
  static const char* groupStateText(std::int32_t state);

 private:
  void plcopenstate(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  void ipovalues(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  void ipoadddata(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  void ipopos(std::uint32_t requestId, const Variant* in, std::uint32_t& responseId, Variant* out);
  void coordtransform(const Variant* in, std::uint32_t& responseId, Variant* out);
  void finishPosition(std::uint32_t result, const char* name, const double* pos, std::uint32_t successId,
                      const char* function, std::uint32_t& responseId, Variant* out);
};

}  // namespace motion::script
