#pragma once

#include "manager/requests/family_base.h"

namespace motion::script {

class MotionKinCmdRequests : public FamilyBase {
 public:
  using FamilyBase::FamilyBase;
  ::script::manager::ScriptManagerResult handleRequest(const std::string& instance, std::uint32_t requestId,
                                                       const Variant* request, std::uint32_t& responseId,
                                                       Variant* response) override;
  static std::uint32_t brakeLimit(const flatbuffers::String* text);

 private:
  void simple(const std::string& instance, std::uint32_t requestId, const Variant* in, std::uint32_t& responseId,
              Variant* out);
  void abortCmdEx(const std::string& instance, std::uint32_t requestId, const Variant* in, std::uint32_t& responseId,
                  Variant* out);
  void move(const std::string& instance, std::uint32_t requestId, const Variant* in, std::uint32_t& responseId,
            Variant* out);
  void contourCmd(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  void pathSmoothCmd(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  void moveToPointCmd(const std::string& instance, std::uint32_t requestId, const Variant* in,
                      std::uint32_t& responseId, Variant* out);
  void option(const std::string& instance, std::uint32_t requestId, const Variant* in, std::uint32_t& responseId,
              Variant* out);
  void moveEx(const std::string& instance, std::uint32_t requestId, const Variant* in, std::uint32_t& responseId,
              Variant* out);
  void circle(const std::string& instance, std::uint32_t requestId, const Variant* in, std::uint32_t& responseId,
              Variant* out);
};

}  // namespace motion::script
