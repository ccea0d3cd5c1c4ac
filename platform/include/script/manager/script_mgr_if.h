#pragma once
// The outside script manager's service "com.velorkelvane.script.manager"
// (5.x): a table whose word 0 is a handle and whose other words are
// functions taking that handle first. Words 3, 5, 6 and 7 are not used by
// the motion script library and stay null here.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace comm::datalayer {
class Variant;
}

namespace script::manager {

// 32-bit result of a request or a table call; negative when read signed
// means failure.
using ScriptManagerResult = std::uint32_t;

inline constexpr ScriptManagerResult SCRIPT_MGR_OK = 0;
inline constexpr ScriptManagerResult SCRIPT_MGR_UNKNOWN_REQUEST = 1;
inline constexpr ScriptManagerResult SCRIPT_MGR_FAILED = 0xF0000002u;
inline constexpr ScriptManagerResult SCRIPT_MGR_NO_SCRIPT_MANAGER = 0xF0000003u;
inline constexpr ScriptManagerResult SCRIPT_MGR_INTERFACE_MISSING = 0xF0000008u;
inline constexpr ScriptManagerResult SCRIPT_MGR_PREPARATION_LIMIT = 0xF0000013u;

inline bool isFailure(ScriptManagerResult result) { return static_cast<std::int32_t>(result) < 0; }

inline constexpr const char* SCRIPT_MGR_SERVICE_NAME = "com.velorkelvane.script.manager";
inline constexpr const char* SCRIPT_MGR_SERVICE_VERSION = "5.0.0";
inline constexpr const char* SCRIPT_MGR_SERVICE_RANGE = "[5.0.0,6.0.0)";

// Request id, request value, response value (empty on entry), instance.
using RequestCallback = std::function<ScriptManagerResult(std::uint32_t, const comm::datalayer::Variant*,
                                                          comm::datalayer::Variant*, const std::string&)>;
// Called with the name of a script instance that failed.
using ErrorHandler = std::function<ScriptManagerResult(const std::string&)>;

}  // namespace script::manager

struct ScriptMgrIfT {
  void* handle;                                                                                   // 0
  script::manager::ScriptManagerResult (*registerRequestCallback)(void* h, std::uint32_t familyId,
                                                                  const script::manager::RequestCallback& cb);  // 1
  // Returns once no callback of the family runs; none starts afterwards.
  script::manager::ScriptManagerResult (*unregisterRequestCallback)(void* h, std::uint32_t familyId);  // 2
  void* reserved3;                                                                                // 3
  script::manager::ScriptManagerResult (*registerErrorHandler)(void* h, std::uint32_t id,
                                                               const script::manager::ErrorHandler& handler);  // 4
  void* reserved5;                                                                                // 5
  void* reserved6;                                                                                // 6
  void* reserved7;                                                                                // 7
  script::manager::ScriptManagerResult (*setCurrentCodePosition)(void* h, const std::string& instance,
                                                                 const std::string& source,
                                                                 const std::uint64_t& line);  // 8
  script::manager::ScriptManagerResult (*getAttachedObjects)(void* h, const std::string& instance,
                                                             std::set<std::string>& objects);  // 9
  script::manager::ScriptManagerResult (*attachObject)(void* h, const std::string& instance,
                                                       const std::string& object);  // 10
  script::manager::ScriptManagerResult (*detachObject)(void* h, const std::string& instance,
                                                       const std::string& object);  // 11
  script::manager::ScriptManagerResult (*getInstances)(void* h, std::vector<std::string>& instances);  // 12
};
