#pragma once
// Relation between a path's own parameter (parameter 1) and its length in
// the pose metric of the kinematics (parameter 2): linear when the speed
// over parameter 1 is constant, else a table sampled along the path.

#include <cstdint>
#include <vector>

#include "motion/core/cmd/kin_pose.h"
#include "motion/core/job/geometry/i_geo_elements.h"

namespace motion::core::geo {

using job::DerivOrder;
using job::JobResult;
using job::KinPoseDerivs;

// The path pose (order 0) or its derivative (orders 1 to 3) by parameter 1.
class IReparaPoseFunction {
 public:
  virtual ~IReparaPoseFunction() = default;
  virtual JobResult evalPose(double par1, DerivOrder order, cmd::KinPose& out) = 0;
};

class Reparametrization {
 public:
  struct TupelPar1Par2 {
    double par1;
    double par2;
  };
  struct CalcData {
    double d1{0.0};
    bool d1Valid{false};
    double d2{0.0};
    bool d2Valid{false};
  };

  Reparametrization();
  virtual ~Reparametrization() = default;
  Reparametrization(const Reparametrization&) = default;
  Reparametrization& operator=(const Reparametrization&) = default;

  virtual JobResult init(double par1Max, const cmd::KinPoseInfo& poseInfo, double rotToLinFactor,
                         IReparaPoseFunction& poseFunction);
  virtual double getPar1Max() const { return m_par1Max; }
  virtual double getPar2Max() const { return m_par2Max; }
  virtual double getPar2ByPar1(double p1) const;
  virtual double getPar1ByPar2(double p2) const;
  virtual JobResult convDerivsPar1ToDerivsPar2(const KinPoseDerivs& in, KinPoseDerivs& out) const;
  virtual bool getFlagIsLinearReparametrization() const { return m_linear; }

  void initLinearRepametrizationManually(double par1Max, double par2Max, const cmd::KinPoseInfo& poseInfo,
                                         double rotToLinFactor);
  JobResult calcDerivPar2AccordPar1(std::int32_t order, double& out, const KinPoseDerivs& d, CalcData& cache) const;
  JobResult calcDerivPar1AccordPar2(std::int32_t order, double& out, const KinPoseDerivs& d, CalcData& cache) const;

 private:
  JobResult checkLinRepara(IReparaPoseFunction& f);

  std::vector<TupelPar1Par2> m_table;
  double m_par1Max{0.0};
  double m_par2Max{0.0};
  std::uint64_t m_lastIdx{0};
  cmd::KinPoseInfo m_poseInfo{};
  double m_rotToLinFactor{1.0};
  bool m_linear{false};
};

double getPar1Max_wrap(const Reparametrization& r);

}  // namespace motion::core::geo
