#pragma once
// Lookups and checks over configured parameter sets shared by all joint
// transformations. Every problem becomes one diagnosis (main code
// 0x090F0052) in the caller's collector and one result code.
//
// Result parameter rules: success never writes it; the "keep rule" lets a
// failure overwrite it unless it already holds 0xF0170010, 0xF0170011 or
// 0xF0170012. The functions keep no state and may run in any thread.

#include <cstdint>
#include <string>
#include <vector>

#include "motion/core/joint_trafo/i_joint_trafo.h"

namespace motion::core::joint_trafo::parameter_helper {


inline constexpr std::uint32_t DIAG_MAIN_CFG = 0x090F0052u;
inline constexpr std::uint32_t DIAG_BELOW_RANGE = 0x0C560230u;
inline constexpr std::uint32_t DIAG_ABOVE_RANGE = 0x0C560231u;
inline constexpr std::uint32_t DIAG_PARAM = 0x0C560232u;
inline constexpr std::uint32_t DIAG_AXIS_ASSIGNMENT = 0x0C560253u;

// "/groups/<group>/<name>".
std::string parameterAddress(std::string const& group, std::string const& name);

// Applies the keep rule.
[[gnu::visibility("hidden")]] void keepResult(JntTrafoResult& result, JntTrafoResult failure);

JntTrafoResult findParameter(ParamValues const& params, std::string const& group, std::string const& name,
                             ParamValue& value);
JntTrafoResult findAxisIndex(ParamValues const& params, std::string const& axisName, std::uint32_t& index);
char const* getParameterTypeAsString(ParamValue const& value);

// findAxisIndex for a transformation's own use: an index beyond the 16
// kinematics axes is refused with 0xF0170010 and the index stays unchanged,
// so that no transformation writes outside a pose.
JntTrafoResult resolveAxisIndex(ParamValues const& params, std::string const& axisName, std::uint32_t& index);

// T is double ("double") or std::int64_t ("integer").
template <typename T>
JntTrafoResult findParameterWithDiag(ParamValues const& params, std::string const& group, std::string const& name,
                                     T& value, JntTrafoResult& result, IDiagCollector& diag);
template <typename T>
JntTrafoResult findOptionalParameterWithDiag(ParamValues const& params, std::string const& group,
                                             std::string const& name, T& value, T const& defaultValue,
                                             JntTrafoResult& result, IDiagCollector& diag);

// A value that is not a number is reported as below the range.
bool checkRange(std::string const& group, std::string const& name, double value, JntTrafoResult& result,
                IDiagCollector& diag, double minimum, double maximum);
int findAndCheckRangedParameter(ParamValues const& params, std::string const& group, std::string const& name,
                                double& value, JntTrafoResult& result, IDiagCollector& diag, double minimum,
                                double maximum);
void findAndCheckOptionalRangedParameter(ParamValues const& params, std::string const& group,
                                         std::string const& name, double& value, double defaultValue,
                                         JntTrafoResult& result, IDiagCollector& diag, double minimum,
                                         double maximum);
int findAndCheckPositiveParameter(ParamValues const& params, std::string const& group, std::string const& name,
                                  double& value, JntTrafoResult& result, IDiagCollector& diag, bool zeroAllowed);

JntTrafoResult checkForUnknownParameters(ParamValues const& params,
                                         std::vector<CfgParamDescription> const& descriptions,
                                         IDiagCollector& diag);
JntTrafoResult checkAxisAssignment(ParamValues const& params, std::vector<RequiredAxis> const& axes,
                                   IDiagCollector& diag);

}  // namespace motion::core::joint_trafo::parameter_helper
