// The kernel's parameter helper for the point tests, in a file of its own:
// its header and the points schema declare the meaning enum on different
// byte types.
#include "motion/core/provider_new/nodes/cmd/parameter_helper.h"

const motion::core::IAmCreatable* kernelParameterHelper() {
  static const motion::core::provider_new::ParameterHelperT helper;
  return &helper;
}
