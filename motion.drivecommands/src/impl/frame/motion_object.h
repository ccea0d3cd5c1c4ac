#pragma once
// A motion object by name through the kernel's system table; null while the
// table is not there or the name is unknown.

namespace motion::core {
class IObj;
}

namespace motion::drivecmd {

class Frame;
__attribute__((visibility("hidden"))) core::IObj* findMotionObject(const Frame& frame, const char* name);

}  // namespace motion::drivecmd
