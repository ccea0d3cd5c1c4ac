#pragma once
// Kinds of motion objects, error levels and component states as the kernel
// and the libraries around it pass them across their C functions. Header
// only: the kernel and the common library take them from here.

#include <cstdint>

namespace motion::core {

// 0 selects objects of every kind where a kind is a filter.
enum class ObjectType : int32_t {
  Undefined = 0,
  Axis = 1,
  Kinematics = 2,
};

enum class ErrLevel : int32_t {
  NONE = 0,
  UNDEFINED = NONE,  // the older name of level 0, kept for existing callers
  LIGHT = 1,
  SEVERE = 2,
  CRITICAL = 3,
};

// What the kernel reports to the system handler for its component.
enum class MotionComponentState : int32_t {
  UNDEFINED = 0,
  SERVICE = 1,
  SETUP = 2,
  OPERATING = 3,
};

}  // namespace motion::core
