/*
 * Declares the handle registry accessor, with symbols hidden outside the shared library.
 */
#pragma once

#include "../common/FrameHelpers.h"

namespace [[gnu::visibility("hidden")]] qorm_internal {
ecatutils_internal::HandleRegistry& roRegistry();
}
