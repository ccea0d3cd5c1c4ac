#pragma once
// Rules the transformations of this library share when they describe their
// parameters and axes and when they read their parameter sets.

#include <string>

#include "motion/core/joint_trafo/i_joint_trafo.h"

namespace motion::robotics::joint_trafo::trafo_rules {

namespace jt = motion::core::joint_trafo;

// Keeps the first failing result of a row of steps.
void record(jt::JntTrafoResult& first, jt::JntTrafoResult r);

// Reads a double parameter into member. Absent (0xF0170021) or of another
// type (0xF0170012): member stays as it is and the failure is recorded.
[[gnu::visibility("hidden")]] void readDouble(jt::ParamValues const& params, std::string const& group, char const* name,
                                              double& member, jt::JntTrafoResult& first);

// A position parameter pointing into the drawing picture ("#id_<name>") and
// the geometry page of the help reference docu.
[[gnu::visibility("hidden")]] jt::CfgParamDescription geometryParameter(std::string const& picture,
                                                                        std::string const& docu,
                                                                        std::string const& group, char const* name,
                                                                        char const* description, char const* subGroup,
                                                                        bool rotational, bool mandatory);

// A mandatory axis pointing into the drawing picture ("#id_<name>") and the
// joints page of the help reference docu.
[[gnu::visibility("hidden")]] jt::RequiredAxis requiredAxis(std::string const& picture, std::string const& docu,
                                                            char const* name, char const* description,
                                                            jt::AxisType axisType);

}  // namespace motion::robotics::joint_trafo::trafo_rules
