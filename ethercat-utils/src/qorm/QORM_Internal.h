#pragma once

#include "../common/FrameHelpers.h"

namespace qorm_internal {
ecatutils_internal::HandleRegistry& roRegistry();
}
