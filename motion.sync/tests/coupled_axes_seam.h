#pragma once
// A master and a sync slave as the kernel's own axes, the slave coupled to
// the master through its slave part; in a unit of its own: the axis'
// headers and the sync library's headers do not share one.

#include <memory>

#include "motion/core/i_obj.h"

namespace synctest {

class CoupledAxes {
 public:
  CoupledAxes();
  ~CoupledAxes();
  CoupledAxes(const CoupledAxes&) = delete;
  CoupledAxes& operator=(const CoupledAxes&) = delete;

  // The slave, attached to the master named "M"; null when the kernel refused.
  motion::core::IObj* slave();
  motion::core::IObj* master();
  // The master's set-point, published to its slaves by one cycle of the master.
  void setMaster(double pos, double vel, double acc);

 private:
  struct Parts;
  std::unique_ptr<Parts> m_parts;
};

}  // namespace synctest
