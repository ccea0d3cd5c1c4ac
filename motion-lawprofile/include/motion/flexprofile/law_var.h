#pragma once
// Bases of the laws that compute their own range: LawVarX sizes the master
// range (gain X) in initNF, LawVarY the slave stroke (gain Y). Their range
// getters prepare a dirty law first, so they report the computed range.
#include "motion/flexprofile/law.h"

namespace motion::flexprofile {

class LawVarX : public Law {
public:
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  FML_Result setGainX(double gainX) override;
  FML_Result getGainX(double* gainX) override;
};

class LawVarY : public Law {
public:
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  FML_Result setGainY(double gainY) override;
  FML_Result getGainY(double* gainY) override;
};

}  // namespace motion::flexprofile
