#pragma once
// The kernel's own axes and kinematics behind the system's object seams, so
// that objects can be created (through the command interface or the
// data-layer node motion/axs) and booted in the host. Only seams nobody set
// are filled, so a caller that plugged in its own objects keeps them; the
// removal takes back only the entries that are still the kernel's.

#include <functional>
#include <memory>
#include <string>

#include "motion/core/motion_result.h"

namespace motion::core {
class IObj;
class ISystem;
}  // namespace motion::core
namespace motion::core::cmd::axs {
class IAxsCmdFactory;
}
namespace comm::axisprofile {
struct IAxisProfileC;
}

namespace motion::core::system {

// The command library's axis factory as the axis object asks for it; one
// for the process, valid while the library is loaded.
cmd::axs::IAxsCmdFactory* kernelAxsCmdFactory();

// How an axis finds the table of the axis profile of a name (the profile
// service, reached by the bundle); false when there is none. Unset while the
// service is gone: connecting is then refused.
using AxisProfileConnector =
    std::function<bool(const std::string& name, std::shared_ptr<const comm::axisprofile::IAxisProfileC>& out)>;
void setKernelAxisProfileConnector(AxisProfileConnector connector);

// The non-buffered commands the extensions registered for axes, held ready
// for an axis that has none yet (an axis some other creation seam built);
// 0x140000 also for objects that are no kernel axis or without a factory.
MotionResult giveExternalNonBuffCmds(ISystem* sys, IObj* obj);

void installKernelObjSeams();
void removeKernelObjSeams();

}  // namespace motion::core::system
