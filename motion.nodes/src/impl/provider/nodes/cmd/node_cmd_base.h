#pragma once
// The base of the command nodes: the first and last step of every create
// request, the checks of a request value and the registry that creates
// every command node.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <flatbuffers/flatbuffers.h>

#include "motion/core/cmd/cmd_types.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/motion_result.h"
#include "motion/core/object_type.h"
#include "motion/core/provider_new/nodes/node_base.h"

namespace motion::core::bundle_if {
class MotionCmdBase;
}

namespace motion::core::fbtypes {
struct DynamicLimits;
}

namespace motion::core::provider_new {

inline constexpr std::uint32_t MAIN_DIAG_CMD_AXS = 0x090F2002;
inline constexpr std::uint32_t DETAIL_DIAG_CMD_AXS = 0x0C560000;
inline constexpr std::uint32_t MAIN_DIAG_CMD_KIN = 0x090F2011;
inline constexpr std::uint32_t DETAIL_DIAG_CMD_KIN = 0x0C560050;
inline constexpr std::uint32_t DETAIL_DIAG_CMD_OTHER = 0x0C570002;
inline constexpr std::uint32_t DETAIL_DIAG_CMD_OBJ_KNOWN = 0x0C570103;
inline constexpr std::uint32_t DETAIL_DIAG_INTERFACE_MISSING = 0x0C560270;
inline constexpr std::uint32_t NODE_CLASS_PROGRAM = 6;
inline constexpr std::uint32_t ALLOWED_CREATE = 4;

class NodeCmdBase : public NodeBase {
 public:
  using NameCheck = std::function<bool(const std::string&, std::string&)>;
  using ErrorAnswer = std::function<void(const ResponseCallback&, DlResult, std::uint32_t&, std::uint32_t&,
                                         const std::string&, IObj*, dia::IDia*)>;

  explicit NodeCmdBase(IProviderMgr* providerMgr);
  ~NodeCmdBase() override;

  static void addNodes(IProviderMgr* providerMgr);

  bool init(const NameCheck& nameCheck, const std::string& address, const ResponseCallback& callback);
  // A refusal answers the object's diagnosis only when the kernel set it
  // during this request (counted from `setSource` on); else the defaults.
  void finish(MotionResult result, const ResponseCallback& callback, std::uint64_t id, const std::string& name,
              ObjectType type, const ErrorAnswer& errorAnswer);

  // Helpers of the command node classes, not exported.
  // The parameter errors of the command nodes: DL_TYPE_MISMATCH unless the
  // node names another result (a value out of range, a missing name).
  __attribute__((visibility("hidden"))) static void sendParamError(const ResponseCallback& callback, const char* text,
                             DlResult result = comm::datalayer::DL_TYPE_MISMATCH);
  // No value, not FlatBuffers, or not verifiable as `T`: answered, null.
  template <typename T>
  static const T* readTable(const Variant* data, const ResponseCallback& callback) {
    const std::uint8_t* bytes = checkFlatbuffer(data, callback);
    if (bytes == nullptr) return nullptr;
    flatbuffers::Verifier verifier(bytes, data->getSize());
    if (!verifier.VerifyBuffer<T>(nullptr)) {
      sendParamError(callback, "check flatbuffer failed");
      return nullptr;
    }
    return flatbuffers::GetRoot<T>(bytes);
  }
  // Zeroes all seven words, then the five of the table (its defaults for
  // absent fields).
  __attribute__((visibility("hidden"))) static void readDynLim(const fbtypes::DynamicLimits* table, cmd::DynamicLimitsT& out);

 protected:
  // The handle of the kernel's command table that `init` fetched.
  __attribute__((visibility("hidden"))) const bundle_if::MotionCmdBase* motionCmd() const;

  // The request's address text, just before the kernel call; the kernel
  // copies what it keeps of it. Notes the object's count of diagnoses.
  __attribute__((visibility("hidden"))) void setSource(const std::string& address);

  __attribute__((visibility("hidden"))) void answerMetadata(const std::string& address, const std::string& type,
                                                             const ResponseCallback& callback);

  dia::CmdSourceInfo m_cmdSource;

 private:
  __attribute__((visibility("hidden"))) static const std::uint8_t* checkFlatbuffer(const Variant* data,
                                                                           const ResponseCallback& callback);
  // The count of diagnoses the object has set so far; 0 without an object.
  __attribute__((visibility("hidden"))) std::uint64_t diagnosesOf(const std::string& name) const;

  // Set by setSource and cleared by finish, within one request.
  std::optional<std::uint64_t> m_diagnosesBefore;
};

// True when the request carries no value at all.
inline bool noValue(const comm::datalayer::Variant* data) {
  return data == nullptr || data->getType() == comm::datalayer::VariantType::UNKNOWN;
}

}  // namespace motion::core::provider_new
