#pragma once
// Registry of named value providers. Readers look a name up once and read
// through the handle in every cycle without a lock; a provider can be
// withdrawn or replaced while a reader may be calling it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "motion/core/motion_result.h"
#include "motion/core/unit.h"

namespace motion::core::data_mgr {

inline constexpr MotionResult DPM_OK = 0x00100000u;
inline constexpr MotionResult DPM_LAST_VALUE = 0x00100001u;
inline constexpr MotionResult DPM_STILL_ACTIVE = 0xF0100002u;
inline constexpr MotionResult DPM_NAME_TAKEN = 0xF0100005u;
inline constexpr MotionResult DPM_DISABLED = 0xF010000Bu;
inline constexpr MotionResult DPM_INVALID = 0xF010000Cu;
inline constexpr MotionResult DPM_WRONG_KIND = 0xF010000Du;

enum DataType : std::uint32_t {
  DATA_TYPE_DOUBLE = 0,
  DATA_TYPE_UINT64 = 1,
};

using ProviderFctDoubleUnit = std::function<MotionResult(double&, Unit&)>;
using ProviderFctDouble = std::function<MotionResult(double&)>;
using ProviderFctUint64 = std::function<MotionResult(std::uint64_t&)>;

// An empty function is refused with 0xF010000C.
class IDataProviderMgr {
 public:
  virtual ~IDataProviderMgr() = default;
  virtual MotionResult registerProviderFct(const std::string& name, const ProviderFctDoubleUnit& fct,
                                           bool convert) = 0;
  virtual MotionResult registerProviderFct(const std::string& name, const ProviderFctDouble& fct, Unit unit,
                                           bool convert) = 0;
  virtual MotionResult unregisterProviderFct(const std::string& name) = 0;
  // A malformed pattern answers 0xF010000C and changes nothing.
  virtual MotionResult unregisterProviderFctRegEx(const std::string& pattern) = 0;
  virtual MotionResult getReadHandle(const std::string& name, const void*& handle) = 0;
  virtual MotionResult read(const void* handle, double& value, Unit* unit) = 0;
  // A malformed pattern lists nothing.
  virtual std::vector<std::string> browse(const std::string& pattern) = 0;
  virtual MotionResult readNRT(const void* handle, double& value, Unit* unit) = 0;
  virtual MotionResult renameMotionObject(const std::string& oldName, const std::string& newName) = 0;
  virtual MotionResult registerProviderFct(const std::string& name, const ProviderFctUint64& fct) = 0;
  virtual MotionResult read(const void* handle, std::uint64_t& value) = 0;
  virtual MotionResult readNRT(const void* handle, std::uint64_t& value) = 0;
  virtual DataType getType(const void* handle) = 0;
  virtual std::uint64_t getProviderFctToken(const void* handle) = 0;
  virtual MotionResult unregisterProviderFctWithToken(const std::string& name, std::uint64_t token) = 0;
};

}  // namespace motion::core::data_mgr
