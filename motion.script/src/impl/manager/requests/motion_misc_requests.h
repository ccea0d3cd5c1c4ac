#pragma once

#include <mutex>

#include "manager/requests/family_base.h"
#include "motion/core/cmd/cmd_types.h"

namespace motion::core {
class IMotionExt;
}

namespace motion::script {

class MotionMiscRequests : public FamilyBase {
 public:
  using FamilyBase::FamilyBase;
  ::script::manager::ScriptManagerResult handleRequest(const std::string& instance, std::uint32_t requestId,
                                                     const Variant* request, std::uint32_t& responseId,
                                                     Variant* response) override;
  static std::int32_t errLevel(const flatbuffers::String* text);
  static const char* cmdStateText(std::uint32_t state);
  static const char* getSrcTypeString(std::uint32_t type);
  static const char* objTypeText(std::int32_t type);

 private:
  void objCmd(const std::string& instance, std::uint32_t requestId, const Variant* in, std::uint32_t& responseId,
              Variant* out);
  void waitPrepare(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  void cmdState(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  void objState(const std::string& instance, std::uint32_t requestId, const Variant* in, std::uint32_t& responseId,
                Variant* out);
  void attachObj(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  void detachObj(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  void getObjType(const std::string& instance, const Variant* in, std::uint32_t& responseId, Variant* out);
  void generic(const std::string& instance, std::uint32_t requestId, const Variant* in, std::uint32_t& responseId,
               Variant* out);

  void genericOption(motion::core::IMotionExt* ext, const MotionCmdIf2T* t, const CmdSourceInfo& source,
                     const char* name, const motion::core::cmd::CmdTypeID& id, const fb::Cmd_GenCmdOption* req,
                     std::uint32_t& responseId, Variant* out);

  // Serialises attach and detach: the conflict search and the attaching
  // are one step for other attach and detach requests.
  std::mutex m_attachMutex;
  // Set by a generic request on this thread that found no factory.
  static thread_local bool m_missingFactory;
};

}  // namespace motion::script
