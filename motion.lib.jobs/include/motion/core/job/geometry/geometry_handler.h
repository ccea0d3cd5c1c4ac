/*
 * Evaluates start, end, intermediate poses and derivatives of a path by asking the position,
 * orientation and additional-axes elements and combining their answers into one KinPose. Three
 * scales are in play: the interpolation length, the common path parameter, and one parameter per
 * element that is the path parameter times that element's factor. The elements are wired in
 * through the setters first; lengths and factors are then derived from them, and evaluation relies
 * on both. PoseFunction exposes calcKinPose to the reparametrization code, which needs poses by
 * path parameter.
 */
#pragma once
// The path geometry of one kinematics command: up to three elements joined
// on one path parameter, mapped to the interpolation length.
//
// Derived data (lengths, factors, reparametrization) are brought up to date
// by the thread that prepares the command (checkAndRecalcGeoData, or the
// first query there); afterwards, while no element changes, every evaluation only
// reads, so the cycle and other commands' preparation may evaluate it.

#include <cstdint>

#include "motion/core/geo/reparametrization.h"
#include "motion/core/job/geometry/i_geo_elements.h"

namespace motion::core::job {

class GeometryHandler : public IGeometryReadWrite {
 public:
  GeometryHandler() = default;
  ~GeometryHandler() override = default;
  // Not copyable, which also makes each class that holds a handler by value non-copyable.
  // Interface pointers taken from one handler therefore never end up in a duplicate.
  GeometryHandler(const GeometryHandler&) = delete;
  GeometryHandler& operator=(const GeometryHandler&) = delete;

  // IGeometryRead
  JobResult getGeoKinPoseFromIpoParam(double ipoPar, cmd::KinPose& pose, PathReference ref) override;
  // Start and end are const and no member here is mutable, so these two cannot refresh the
  // handler's lengths or factors. The length and interpolation queries are non-const because the
  // first of them may have to.
  JobResult getGeoKinPoseStart(cmd::KinPose& pose) const override;
  JobResult getGeoKinPoseEnd(cmd::KinPose& pose) const override;
  JobResult getGeoDerivFromIpoParam(double ipoPar, cmd::KinPose& pose, DerivOrder order,
                                    PathReference ref) override;
  JobResult getGeoKinPoseDerivsAllFromIpoParam(double ipoPar, KinPoseAndDerivs& out, DerivOrder order,
                                               PathReference ref) override;
  JobResult getGeoPathLength(double& length) override;
  JobResult getGeoIpoLength(double& length) override;
  JobResult getGeoPosPathLength(double& length) override;
  JobResult getGeoOriPathLength(double& length) override;
  JobResult getGeoAddAxesPathLength(double& length) override;
  std::uint32_t getGeoPosPathType() const override;
  std::uint32_t getGeoOriPathType() const override;
  std::uint32_t getGeoAddAxesPathType() const override;
  cmd::KinPoseInfo getKinPoseInfo() const override;
  double getRotToLinFactor() const override { return m_rotToLinFactor; }
  JobResult getFlagPosMove(bool& moves) override;
  JobResult getFlagOriMove(bool& moves) override;
  JobResult getFlagAddAxesMove(bool& moves) override;

  // IGeometryReadWrite
  JobResult setGeoKinPoseStart(const cmd::KinPose& pose) override;
  JobResult setGeoKinPoseEnd(const cmd::KinPose& pose) override;
  IGeoPos* getGeoPosItf() const override { return m_geoPosItf; }
  IGeoOri* getGeoOriItf() const override { return m_geoOriItf; }
  IGeoAddAxes* getGeoAddAxesItf() const override { return m_geoAddAxesItf; }
  // Linear scaling from the common parameter to the element's own one: with a factor of 0.6, a
  // path parameter of 50 becomes 30. The factors start at 0.0, so before they are derived each
  // finite parameter maps to 0, the element's reference point.
  double getParSubPosByPar(double par) override { return par * m_factorPos; }
  double getParSubOriByPar(double par) override { return par * m_factorOri; }
  double getParSubAddAxesByPar(double par) override { return par * m_factorAddAxes; }

  // The setters store the bare pointer and nothing else: they neither recalculate nor take
  // ownership, and the defaulted destructor deletes no element. An element must outlive the
  // handler's use of it.
  void setGeoPosItf(IGeoPos* itf) { m_geoPosItf = itf; }
  void setGeoOriItf(IGeoOri* itf) { m_geoOriItf = itf; }
  void setGeoAddAxesItf(IGeoAddAxes* itf) { m_geoAddAxesItf = itf; }
  void setFeedgroupItf(IJobObjFeedGroup* itf) { m_feedgroupItf = itf; }
  void setGroupParGeometry(GroupParamGeometry g) { m_groupParGeometry = g; }
  void setRotToLinFactor(double f) { m_rotToLinFactor = f; }
  void setKinPoseInfo(const cmd::KinPoseInfo& info);

  JobResult getKinPoseOrDerivAccordSubParam(double par, cmd::KinPose& pose, DerivOrder order, PathReference ref);
  JobResult getKinPoseDerivsAllAccordSubParam(double par, KinPoseDerivs& derivs, DerivOrder order,
                                              PathReference ref);
  JobResult getKinPoseDerivsAllAccordParam(double par, KinPoseDerivs& derivs, DerivOrder order, PathReference ref);
  JobResult getKinPoseDerivsAllAccordIpoParam(double ipoPar, KinPoseDerivs& derivs, DerivOrder order,
                                              PathReference ref);
  // Undoes the element scaling by the chain rule. Since the element parameter is the path
  // parameter times a factor f, the first derivative gains f, the second f squared and the third f
  // cubed: with f = 0.5 a second derivative of 8 becomes 2. It is const, so the factors must be
  // current beforehand.
  void convDerivsParSubToDerivsPar(const KinPoseDerivs& in, KinPoseDerivs& out) const;
  // Static, so it can judge only the requested order against which of d1 to d3 hold a value, not
  // the state of a handler.
  static JobResult checkOptionalDerivsConsistency(DerivOrder order, const KinPoseDerivs& derivs);

  bool isRecalcNecessary();
  JobResult checkAndRecalcGeoData();
  JobResult calcKinPose(double par, DerivOrder order, cmd::KinPose& pose);


 private:
  // Adapter that keeps a reference to its handler, so it must not outlive it. Errors of
  // calcKinPose pass through unchanged as the JobResult.
  class PoseFunction : public geo::IReparaPoseFunction {
   public:
    explicit PoseFunction(GeometryHandler& h) : m_h(h) {}
    [[gnu::visibility("hidden")]] ~PoseFunction() override = default;
    [[gnu::visibility("hidden")]] JobResult evalPose(double par1, DerivOrder order, cmd::KinPose& out) override {
      return m_h.calcKinPose(par1, order, out);
    }

   private:
    GeometryHandler& m_h;
  };

  // Null until set; a command may lack one or more of the elements.
  IGeoPos* m_geoPosItf{nullptr};
  IGeoOri* m_geoOriItf{nullptr};
  IGeoAddAxes* m_geoAddAxesItf{nullptr};
  IJobObjFeedGroup* m_feedgroupItf{nullptr};
  GroupParamGeometry m_groupParGeometry{GROUP_PAR_COMBINED};
  geo::Reparametrization m_reparametrization;
  double m_rotToLinFactor{1.0};
  double m_ipoLength{0.0};
  double m_pathLength{0.0};
  double m_factorPos{0.0};
  double m_factorOri{0.0};
  double m_factorAddAxes{0.0};
  cmd::CoordSys m_kinPoseCOS{cmd::CoordSys::UNDEF};
  // One count per element, in the type the elements' getConsistencyCounter() returns, so that a
  // change in one can be told from a change in another.
  std::uint32_t m_counterPos{0};
  std::uint32_t m_counterOri{0};
  std::uint32_t m_counterAddAxes{0};
};

}  // namespace motion::core::job
