#pragma once
// Read access to a law's stored state for the tests (the laws themselves
// offer no getters beyond their interface).
#include "motion/flexprofile/law.h"
#include "motion/flexprofile/poly_solve.h"

namespace motion::flexprofile::testing_probe {

template <typename L>
class Probe : public L {
public:
  using L::L;
  unsigned pointCount() const { return this->m_pointCount; }
  double point(unsigned i) const { return this->m_pointTable[i]; }
  bool isDirty() const { return this->m_dirty; }
};

class SolverProbe : public PolySolve {
public:
  unsigned degree() const { return m_degree; }
};

}  // namespace motion::flexprofile::testing_probe
