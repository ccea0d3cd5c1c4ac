#pragma once
// The kernel's own axes and kinematics as the system functions build them
// (through the command interface or the data-layer node motion/axs), and the
// connection of such an axis to its axis profile.

#include <functional>
#include <memory>
#include <string>

#include "motion/core/motion_result.h"
#include "motion/core/system/motion_obj_creator.h"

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

// Drive, encoder and mover axes and kinematics of the kernel, each with the
// system's managers, extension parts and real-time inputs.
class KernelObjCreator : public IMotionObjCreator {
 public:
  IObj* createAxis(ISystem* system, const char* name, std::uint32_t category) override;
  IObj* createKinematic(ISystem* system, const char* name) override;
  // The object's init, then its lookups, real-time inputs, extension parts
  // and the extensions' non-buffered commands.
  MotionResult initObject(ISystem* system, IObj* object) override;
};

// How an axis finds the table of the axis profile of a name (the profile
// service); false when there is none.
using AxisProfileLookup =
    std::function<bool(const std::string& name, std::shared_ptr<const comm::axisprofile::IAxisProfileC>& out)>;

// A kernel axis (drive or encoder; a mover has its adapter from the track)
// takes the table the lookup finds. Without a lookup connecting is refused.
class KernelAxisProfileConnector : public IAxisProfileConnector {
 public:
  explicit KernelAxisProfileConnector(AxisProfileLookup lookup = {});
  MotionResult connect(IObj* axis, const std::string& profile) override;
  MotionResult disconnect(IObj* axis) override;

 private:
  const AxisProfileLookup m_lookup;
};

// The command library's axis factory as the axis object asks for it; one
// for the process, valid while the library is loaded.
cmd::axs::IAxsCmdFactory* kernelAxsCmdFactory();


}  // namespace motion::core::system
