// The axis' command preparation as the kernel's preparation worker runs it;
// in its own unit because the axis' headers and the system's do not share one.

#include "motion/core/obj_axs.h"
#include "real_axis_seam.h"

namespace catest {

void prepareAxis(motion::core::IObj* axis) {
  for (int i = 0; i < 10 && realaxis::prepareByHand(axis) == motion::core::OBJ_STS_MORE_PENDING; ++i) {
  }
}

}  // namespace catest
