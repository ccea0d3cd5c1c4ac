#pragma once
// Real kernel axes for the objects a test hands the system, each on a simulated
// drive the test reaches by axis name; built in their own unit because the
// axis' headers and the system functions' headers do not share one.

#include "motion/core/i_obj.h"
#include "motion/core/i_system.h"

#include <memory>
#include <string>

namespace sim {
class SimDrive;
}
namespace comm::axisprofile {
struct IAxisProfileC;
}

namespace drvtest {

motion::core::IObj* makeAxis(motion::core::ISystem* system, const char* name);
// The drive of an axis made here; null for unknown names or simulated axes.
sim::SimDrive* driveOf(const char* name);
// Axes whose names start with "Sim" get no axis profile; those whose names
// start with "Enc" are encoder axes.
void releaseAll();
// The table of the profile an axis made here is connected to: each such
// axis names a profile of its own name, which the profile service stand-in
// hands out; false for any other name.
bool driveTable(const std::string& profile, std::shared_ptr<const comm::axisprofile::IAxisProfileC>& out);
// An axis of this name made later takes this axis profile's table instead
// of a simulated drive (a profile on the EtherCAT stand-in); null forgets it.
void useProfileTable(const char* name, std::shared_ptr<const comm::axisprofile::IAxisProfileC> table);
bool homed(motion::core::IObj* axis);
double ipoPos(motion::core::IObj* axis);
// Runs the axis' command preparation as the kernel's preparation worker would.
void prepare(motion::core::IObj* axis);
std::uint32_t cmdState(motion::core::IObj* axis, std::uint64_t id);
double cycleTime(motion::core::IObj* axis);

}  // namespace drvtest
