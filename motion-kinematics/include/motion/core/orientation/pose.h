#pragma once
// An orientation and a position, held by value.

#include "motion/core/orientation/orientation.h"
#include "motion/core/orientation/position.h"

namespace motion::core::orientation {

class Pose {
 public:
  Pose() = default;
  explicit Pose(Position const& p) : m_position(p) {}
  explicit Pose(Orientation const& o) : m_orientation(o) {}
  Pose(Position const& p, Orientation const& o) : m_orientation(o), m_position(p) {}
  virtual ~Pose() = default;
  Pose(Pose const&) = default;
  Pose& operator=(Pose const&) = default;

 private:
  // The tests read the stored values.
  friend struct PoseTestAccess;
  Orientation const& getOrientation() const { return m_orientation; }
  Position const& getPosition() const { return m_position; }

  Orientation m_orientation;
  Position m_position;
};

}  // namespace motion::core::orientation
