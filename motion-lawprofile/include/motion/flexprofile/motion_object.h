#pragma once
// Common root of the objects the library hands out through handles: its
// only slot is the virtual destructor, so a handle can be released without
// knowing its kind.
namespace motion::flexprofile {

class IMotionObject {
public:
  virtual ~IMotionObject() = default;
};

}  // namespace motion::flexprofile
