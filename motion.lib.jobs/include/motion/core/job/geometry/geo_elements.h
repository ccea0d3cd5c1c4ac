/*
 * Each class here holds one segment of a path for position, orientation or additional axes, and is
 * at once a job object and a geometry that is evaluated at a path parameter. As a job object it
 * adds its jobs to a list and registers its data; as a geometry it takes start, end and capability
 * through setters and answers positions, derivatives and lengths. Others reach it through a datum
 * typed as a pointer to the geometry interface, so they need not know the concrete class. The
 * fifth-order and curve elements also need boundary derivatives and a parameter range from
 * outside. Setters have to come before evaluation, because an evaluation can refresh derived
 * members that later calls only read.
 */
#pragma once
// Path elements of kinematics commands: straight line, slerp orientation,
// 2D circle or helix in the active plane, fifth-order polynomial piece.
//
// The line and the additional-axes move compute their derived data at the
// first evaluation after a change, the other elements in the setter that
// changes them; the geometry handler makes that first evaluation in the
// preparation thread, so that later evaluations only read. The consistency
// counter is the atomic signal of a change.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "motion/core/job/geometry/i_geo_elements.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/job_records.h"
#include "motion/core/orientation/i_orientation_curve.h"
#include "motion/core/orientation/slerp_interpolation.h"
#include "motion/core/spline/polynomial.h"

namespace motion::core::job {

// The path type getters hand these codes out as plain integers, so the numbers are part of what
// callers compare against. The circular elements in geo_circular.h start with the code 2.
inline constexpr std::uint32_t PATH_TYPE_LINEAR = 1;
inline constexpr std::uint32_t PATH_TYPE_CIRCULAR = 2;
inline constexpr std::uint32_t PATH_TYPE_POLY = 3;

// Reaches the elements' settings that their jobs take from the kinematics;
// defined by the tests.
struct GeoElementsTestAccess;

// Keeps the coordinates the capability enables (bit 0 X, 1 Y, 2 Z), the others 0.
[[gnu::visibility("hidden")]] Eigen::Vector3d maskPosByCap(const Eigen::Vector3d& p, cmd::PosCap cap);
// "X=1.000000,Y=2.000000" for the coordinates the capability enables.
[[gnu::visibility("hidden")]] std::string posCapText(const Eigen::Vector3d& p, cmd::PosCap cap);

// Straight segment whose direction and length follow from m_start and m_end. The start and end
// getters are const because they return stored input; the evaluating getters are not, since the
// first call after a change may rewrite the derived members. That first call must therefore not
// run at the same time as another evaluation.
class JobObjGeoLinearPos : public JobObjectBase, public IGeoPos {
 public:
  static constexpr const char* ID = "motion::core::job::JobObjGeoLinearPos";

  JobObjGeoLinearPos* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(IJobList* list, JobListTypes type) override;
  MotionResult registerOutputs(IJobDataHandler* handler) override;
  MotionResult registerInputs(IJobDataHandler* handler) override;
  std::string getJobString() const override;
  bool copyToInsertCmd() const override { return false; }

  JobResult getGeoPos(double par, Eigen::Vector3d& pos, PathReference ref) override;
  JobResult getGeoPosStart(Eigen::Vector3d& pos) const override;
  JobResult getGeoPosEnd(Eigen::Vector3d& pos) const override;
  JobResult getGeoPosDeriv(double par, Eigen::Vector3d& value, DerivOrder order, PathReference ref) override;
  std::uint32_t getGeoPosPathType() const override { return m_pathType; }
  cmd::PosCap getPosCapInfo() const override { return m_posCap; }
  // Acquire order keeps a reader's following accesses to the geometry from moving ahead of this
  // load; it pairs with a writer that changes the counter with release order. Compare the count
  // for inequality rather than for greater: as a 32-bit value it goes from 4294967295 back to 0.
  std::uint32_t getConsistencyCounter() const override { return m_consistencyCounter.load(std::memory_order_acquire); }
  JobResult getGeoParamMax(double& parMax) override;
  JobResult getGeoPosPathLength(double& length) override;
  JobResult getFlagPosMove(bool& moves) override;
  JobResult setGeoPosStart(const Eigen::Vector3d& pos) override;
  JobResult setGeoPosEnd(const Eigen::Vector3d& pos) override;
  JobResult setPosCapInfo(cmd::PosCap cap) override;
  JobResult setDirty() override;

 private:
  // Returns no result, unlike the refresh of the curve and polynomial elements, so the getters
  // that rely on it have no failure from it to pass on.
  void checkValidGeoData();

  // The datum carries the interface pointer, not the class, so a line and a polynomial piece can
  // be read under the same tag. Such a pointer refers to the element itself and must not be used
  // after the job object is gone.
  JobNamedType<IGeoPos*, IGeoPosPtr___t> m_geoPosPtr;
  GroupParamGeometry m_groupParGeometry{GROUP_PAR_COMBINED};
  // Starts true so that the first evaluation derives direction and length instead of using their
  // zero defaults. While it is true, the derived members may not match m_start and m_end.
  bool m_dirty{true};
  // Starting at 1 lets a reader whose remembered count begins at 0 take a fresh element as
  // changed. The atomic also makes the class non-copyable, so another element has to come from
  // createNew().
  std::atomic<std::uint32_t> m_consistencyCounter{1};
  Eigen::Vector3d m_start{Eigen::Vector3d::Zero()};
  Eigen::Vector3d m_end{Eigen::Vector3d::Zero()};
  Eigen::Vector3d m_direction{Eigen::Vector3d::Zero()};
  double m_length{0.0};
  std::uint32_t m_pathType{PATH_TYPE_LINEAR};
  // Until setPosCapInfo() is called the element reports that it has no position coordinates,
  // whatever start and end were set.
  cmd::PosCap m_posCap{cmd::PosCap::NO_POS};
  bool m_flagMove{false};
};

// Orientation segment between two quaternions. The class has no start, end or dirty member of its
// own: these values live in the interpolation behind m_slerp, which the setters have to keep
// current.
class JobObjGeoSlerpOri : public JobObjectBase, public IGeoOri {
 public:
  static constexpr const char* ID = "motion::core::job::JobObjGeoSlerpOri";

  JobObjGeoSlerpOri();
  ~JobObjGeoSlerpOri() override;
  // Copying is deleted because a member-wise copy would leave two elements holding the same
  // m_slerp pointer.
  JobObjGeoSlerpOri(const JobObjGeoSlerpOri&) = delete;
  JobObjGeoSlerpOri& operator=(const JobObjGeoSlerpOri&) = delete;

  JobObjGeoSlerpOri* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(IJobList* list, JobListTypes type) override;
  MotionResult registerOutputs(IJobDataHandler* handler) override;
  MotionResult registerInputs(IJobDataHandler* handler) override;
  std::string getJobString() const override { return "geoSlerpOri()"; }
  bool copyToInsertCmd() const override { return false; }

  JobResult getGeoOri(double par, Eigen::Quaterniond& ori, PathReference ref) override;
  JobResult getGeoOriStart(Eigen::Quaterniond& ori) const override;
  JobResult getGeoOriEnd(Eigen::Quaterniond& ori) const override;
  JobResult getGeoOriDeriv(double par, Eigen::Quaterniond& value, DerivOrder order, PathReference ref) override;
  std::uint32_t getGeoOriPathType() const override { return m_pathType; }
  cmd::OriCap getOriCapInfo() const override { return m_oriCap; }
  std::uint32_t getConsistencyCounter() const override { return m_consistencyCounter.load(std::memory_order_acquire); }
  JobResult getGeoParamMax(double& parMax) override;
  JobResult getGeoOriPathLength(double& length) override;
  JobResult getFlagOriMove(bool& moves) override;
  JobResult setGeoOriStart(const Eigen::Quaterniond& ori) override;
  JobResult setGeoOriEnd(const Eigen::Quaterniond& ori) override;
  // Has to come before setOriDir(): whether a programmed direction can be applied depends on the
  // capability, and applyOriDir1D() answers false when the capability has no such direction.
  JobResult setOriCapInfo(cmd::OriCap cap) override;
  // There is no dirty flag to set here, so the request succeeds without any effect.
  JobResult setDirty() override { return JOB_OK; }

  // Preparation: the direction programmed with the target; a direction the
  // orientation cannot take is diagnosed and the command goes on.
  JobResult setOriDir();

 private:
  friend struct GeoElementsTestAccess;
  // The kinematics' rotation-to-linear factor (the object's configuration).
  void setRotToLinFactor(double f);
  // Orientation direction of a one-dimensional orientation: 4 positive,
  // 5 negative sense; other values leave the interpolation unchanged.
  // False when a direction was given for a capability that has none.
  [[gnu::visibility("hidden")]] bool applyOriDir1D(std::uint32_t oriDir);
  [[gnu::visibility("hidden")]] double deltaAngle() const;

  JobNamedType<IGeoOri*, IGeoOriPtr___t> m_geoOriPtr;
  // This and the next two are read-only links to data that other jobs provide. They are null in a
  // new object and become usable through registerInputs(), so the preparation that reads them has
  // to run after it.
  const NamedType<IObj*, IObjPtr___t>* m_objData{nullptr};
  const NamedType<cmd::ICmd*, ICmdPtr___t>* m_cmdItfData{nullptr};
  const NamedType<AddAttributesValue, OriDir1D___t>* m_oriDir1DData{nullptr};
  std::atomic<std::uint32_t> m_consistencyCounter{1};
  std::uint32_t m_pathType{PATH_TYPE_LINEAR};
  cmd::OriCap m_oriCap{cmd::OriCap::NO_ORI};
  double m_rotToLinFactor{1.0};
  orientation::SlerpInterpolation* m_slerp{nullptr};
};

// Orientation piece that joins two boundary states, each made of an orientation and its first and
// second derivative. The curve itself is exchangeable: it comes in through setIpoSpline(), while
// the element keeps the boundary conditions and the parameter range.
class JobObjGeoBSplinePolytransOri : public JobObjectBase, public IGeoOriPoly {
 public:
  static constexpr const char* ID = "motion::core::job::JobObjGeoBSplinePolytransOri";

  JobObjGeoBSplinePolytransOri();
  ~JobObjGeoBSplinePolytransOri() override;
  JobObjGeoBSplinePolytransOri(const JobObjGeoBSplinePolytransOri&) = delete;
  JobObjGeoBSplinePolytransOri& operator=(const JobObjGeoBSplinePolytransOri&) = delete;

  JobObjGeoBSplinePolytransOri* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(IJobList* list, JobListTypes type) override;
  // registerInputs() is not overridden in this class: boundary values, range and curve arrive
  // through the setters instead of through job data.
  MotionResult registerOutputs(IJobDataHandler* handler) override;
  std::string getJobString() const override { return "geoBSplineOri()"; }
  bool copyToInsertCmd() const override { return false; }

  JobResult getGeoOri(double par, Eigen::Quaterniond& ori, PathReference ref) override;
  JobResult getGeoOriStart(Eigen::Quaterniond& ori) const override;
  JobResult getGeoOriEnd(Eigen::Quaterniond& ori) const override;
  JobResult getGeoOriDeriv(double par, Eigen::Quaterniond& value, DerivOrder order, PathReference ref) override;
  std::uint32_t getGeoOriPathType() const override { return m_pathType; }
  cmd::OriCap getOriCapInfo() const override { return m_oriCap; }
  std::uint32_t getConsistencyCounter() const override { return m_consistencyCounter.load(std::memory_order_acquire); }
  JobResult getGeoParamMax(double& parMax) override;
  JobResult getGeoOriPathLength(double& length) override;
  JobResult getFlagOriMove(bool& moves) override;
  JobResult setGeoOriStart(const Eigen::Quaterniond& ori) override;
  JobResult setGeoOriEnd(const Eigen::Quaterniond& ori) override;
  JobResult setOriCapInfo(cmd::OriCap cap) override;
  // Just reports success: m_dirty and the counter stay as they are, so this call does not bring
  // about a recalculation.
  JobResult setDirty() override { return JOB_OK; }
  JobResult getGeoOriDerivAll(double par, cmd::OriAndOriDerivs& derivs, PathReference ref) override;
  JobResult setGeoStartDeriv(DerivOrder order, const Eigen::Quaterniond& value) override;
  JobResult setGeoEndDeriv(DerivOrder order, const Eigen::Quaterniond& value) override;
  JobResult setGeoParamMax(double parMax) override;

  // Replaces the curve; the previous one is destroyed.
  void setIpoSpline(orientation::IOrientationCurve* curve);

 private:
  // Unlike the line's refresh this one can fail, so a caller has to look at the result before it
  // uses the curve.
  JobResult checkValidGeoData();
  [[gnu::visibility("hidden")]] JobResult prepareIfDirty();
  [[gnu::visibility("hidden")]] void changed();

  JobNamedType<IGeoOri*, IGeoOriPtr___t> m_geoOriPtr;
  double m_paramMax{0.0};
  // Index 0 is the orientation, 1 and 2 its first and second derivative. The orientation defaults
  // to the identity, a valid rotation, but the derivatives default to the zero quaternion: they
  // are rates of change, and an identity there would mean a change in w. Untouched derivatives
  // thus describe an end at rest.
  Eigen::Quaterniond m_startCond[3]{Eigen::Quaterniond::Identity(), Eigen::Quaterniond(0, 0, 0, 0),
                                    Eigen::Quaterniond(0, 0, 0, 0)};
  Eigen::Quaterniond m_endCond[3]{Eigen::Quaterniond::Identity(), Eigen::Quaterniond(0, 0, 0, 0),
                                  Eigen::Quaterniond(0, 0, 0, 0)};
  bool m_dirty{true};
  std::atomic<std::uint32_t> m_consistencyCounter{1};
  std::uint32_t m_pathType{PATH_TYPE_POLY};
  cmd::OriCap m_oriCap{cmd::OriCap::NO_ORI};
  bool m_flagMove{false};
  // Owned by the element. Since setIpoSpline() destroys the previous curve, a curve handed over
  // must not be deleted by the giver or given to a second element. It is null until a curve is
  // set.
  orientation::IOrientationCurve* m_curve{nullptr};
};

// Moves the additional axes together as one straight line in the space of their values: a single
// m_length and one parameter cover the whole group, so the axes start and end together. Rotary
// axes are weighted by scaleOf() to be comparable with linear ones.
class JobObjGeoLinearAddAxes : public JobObjectBase, public IGeoAddAxes {
 public:
  static constexpr const char* ID = "motion::core::job::JobObjGeoLinearAddAxes";

  JobObjGeoLinearAddAxes* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(IJobList* list, JobListTypes type) override;
  MotionResult registerOutputs(IJobDataHandler* handler) override;
  MotionResult registerInputs(IJobDataHandler* handler) override;
  std::string getJobString() const override;
  bool copyToInsertCmd() const override { return false; }

  JobResult getGeoAddAxes(double par, AddAxesValues& values, PathReference ref) override;
  JobResult getGeoAddAxesStart(AddAxesValues& values) const override;
  JobResult getGeoAddAxesEnd(AddAxesValues& values) const override;
  JobResult getGeoAddAxesDeriv(double par, AddAxesValues& value, DerivOrder order, PathReference ref) override;
  std::uint32_t getGeoAddAxesPathType() const override { return m_pathType; }
  // Points into the element's own array of KIN_POSE_ADD_AXES entries. The pointer is valid as long
  // as the element lives, and a later setAddAxesTypeInfo() can change what it shows.
  const cmd::AxisInfo* getAddAxesTypeInfo() const override { return m_axisInfo.data(); }
  std::uint32_t getConsistencyCounter() const override { return m_consistencyCounter.load(std::memory_order_acquire); }
  JobResult getGeoParamMax(double& parMax) override;
  JobResult getGeoAddAxesPathLength(double& length) override;
  JobResult getFlagAddAxesMove(bool& moves) override;
  JobResult setGeoAddAxesStart(const AddAxesValues& values) override;
  JobResult setGeoAddAxesEnd(const AddAxesValues& values) override;
  // The pointer carries no count. As with the array that getAddAxesTypeInfo() returns, one entry
  // per additional-axis slot is expected, not one per axis in use.
  JobResult setAddAxesTypeInfo(const cmd::AxisInfo* info) override;
  JobResult setDirty() override;

 private:
  friend struct GeoElementsTestAccess;
  // The kinematics' rotation-to-linear factor (read in registerInputs).
  void setRotToLinFactor(double f);
  void checkValidGeoData();
  [[gnu::visibility("hidden")]] void changed();
  // Defined here so that the per-cycle evaluation inlines it (a call
  // through the library's export table per axis, and the wait for its result).
  double scaleOf(std::size_t slot) const {
    // With a factor of 0.5 a slot marked ROT_AXIS gives 0.5 and a slot of another kind gives 1.0.
    // The slot is the index into the axis arrays, not a position in m_axisList, and it is not
    // range-checked: it must be below KIN_POSE_ADD_AXES.
    return m_axisInfo[slot] == cmd::AxisInfo::ROT_AXIS ? m_rotToLinFactor : 1.0;
  }

  JobNamedType<IGeoAddAxes*, IGeoAddAxesPtr___t> m_geoAddAxesPtr;
  const NamedType<IObj*, IObjPtr___t>* m_objData{nullptr};
  bool m_dirty{true};
  std::atomic<std::uint32_t> m_consistencyCounter{1};
  AddAxesValues m_start{};
  AddAxesValues m_end{};
  AddAxesValues m_direction{};
  double m_length{0.0};
  std::uint32_t m_pathType{PATH_TYPE_LINEAR};
  std::array<cmd::AxisInfo, cmd::KIN_POSE_ADD_AXES> m_axisInfo{};
  // Slot numbers of the axes that take part, so that loops can pass over unused slots. It has to
  // be kept in step with m_axisInfo.
  std::vector<std::uint8_t> m_axisList;
  double m_rotToLinFactor{1.0};
  bool m_flagMove{false};
};

// Takes its whole evaluation from the linear element and differs in identity and reported path
// type. Through the interface it answers 3 where the base would answer 1, so callers that choose
// by path type can treat it differently although the values are computed alike.
class JobObjGeoAsyncAddAxes : public JobObjGeoLinearAddAxes {
 public:
  static constexpr const char* ID = "motion::core::job::JobObjGeoAsyncAddAxes";
  // Needed in addition to the base's version: without it a new object made from this one would be
  // a plain linear element, with that element's ID and path type.
  JobObjGeoAsyncAddAxes* createNew() const override;
  const char* getID() const override { return ID; }
  std::uint32_t getGeoAddAxesPathType() const override { return m_asyncPathType; }

 private:
  // A member of its own, because the base's m_pathType is private and keeps the linear code.
  std::uint32_t m_asyncPathType{PATH_TYPE_POLY};
};

// Position piece with one fifth-order polynomial per coordinate. Six coefficients match six
// conditions: position, first and second derivative at the start and at the end. This lets the
// piece join its neighbours without a jump in these quantities.
class JobObjGeoPoly5Pos : public JobObjectBase, public IGeoPosPoly {
 public:
  static constexpr const char* ID = "motion::core::job::JobObjGeoPoly5Pos";

  JobObjGeoPoly5Pos* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(IJobList* list, JobListTypes type) override;
  MotionResult registerOutputs(IJobDataHandler* handler) override;
  MotionResult registerInputs(IJobDataHandler* handler) override;
  std::string getJobString() const override;
  bool copyToInsertCmd() const override { return false; }

  JobResult setGeoStartDeriv(DerivOrder order, const Eigen::Vector3d& value) override;
  JobResult setGeoEndDeriv(DerivOrder order, const Eigen::Vector3d& value) override;
  JobResult getGeoParamMax(double& parMax) override;
  JobResult getGeoPosPathLength(double& length) override;
  JobResult getGeoPos(double par, Eigen::Vector3d& pos, PathReference ref) override;
  JobResult getGeoPosStart(Eigen::Vector3d& pos) const override;
  JobResult getGeoPosEnd(Eigen::Vector3d& pos) const override;
  JobResult getGeoPosDeriv(double par, Eigen::Vector3d& value, DerivOrder order, PathReference ref) override;
  std::uint32_t getGeoPosPathType() const override { return m_pathType; }
  cmd::PosCap getPosCapInfo() const override { return m_posCap; }
  std::uint32_t getConsistencyCounter() const override { return m_consistencyCounter.load(std::memory_order_acquire); }
  JobResult getFlagPosMove(bool& moves) override;
  // The range comes from the caller, since boundary values alone do not fix it. The parameter need
  // not equal the distance travelled, which is why getGeoPosPathLength() is a separate query.
  JobResult setGeoParamMax(double parMax) override;
  JobResult setGeoPosStart(const Eigen::Vector3d& pos) override;
  JobResult setGeoPosEnd(const Eigen::Vector3d& pos) override;
  JobResult setPosCapInfo(cmd::PosCap cap) override;
  JobResult setDirty() override;

 private:
  // Computes the polynomials from the boundary conditions and can fail, so the result has to reach
  // whoever asked for the evaluation.
  [[gnu::visibility("hidden")]] JobResult update();
  [[gnu::visibility("hidden")]] JobResult updateIfDirty();
  [[gnu::visibility("hidden")]] void changed();

  // Published as plain IGeoPos although the class implements IGeoPosPoly; a reader of this datum
  // that wants to set boundary derivatives has to get to the wider interface first.
  JobNamedType<IGeoPos*, IGeoPosPtr___t> m_geoPosPtr;
  GroupParamGeometry m_groupParGeometry{GROUP_PAR_POS_LEADS};
  bool m_dirty{true};
  std::atomic<std::uint32_t> m_consistencyCounter{1};
  Eigen::Vector3d m_start{Eigen::Vector3d::Zero()};
  Eigen::Vector3d m_end{Eigen::Vector3d::Zero()};
  std::uint32_t m_pathType{PATH_TYPE_POLY};
  cmd::PosCap m_posCap{cmd::PosCap::NO_POS};
  // Zero is an empty range over which no polynomial can join two different end points, so a
  // positive range has to be set before the piece is usable.
  double m_paramMax{0.0};
  // The four derivatives default to zero, which means a start and an end without slope or
  // curvature in the parameter.
  Eigen::Vector3d m_startDeriv1{Eigen::Vector3d::Zero()};
  Eigen::Vector3d m_startDeriv2{Eigen::Vector3d::Zero()};
  Eigen::Vector3d m_endDeriv1{Eigen::Vector3d::Zero()};
  Eigen::Vector3d m_endDeriv2{Eigen::Vector3d::Zero()};
  // Not const, unlike the end pose below it: the element may rewrite the safe-zone lines in place,
  // so the order of the jobs that use them matters.
  NamedType<cmd::SafeZoneAllLinesT, SafeZoneLines___t>* m_safeZoneLinesData{nullptr};
  const NamedType<cmd::KinPose, KinPoseEndOrig___t>* m_kinPoseEndOrigData{nullptr};
  // One each for X, Y and Z. For a coordinate from 0 to 1 over a range of 1 with zero derivatives
  // the conditions give 10u^3 - 15u^4 + 6u^5; at u = 0.5 that is 1.25 - 0.9375 + 0.1875 = 0.5.
  spline::PolynomialD5 m_poly[3];
  bool m_flagMove{false};


  JobResult calcLinesForSafeZones();
};

// Counterpart of the polynomial position piece for additional axes: one polynomial per slot, with
// a common parameter range so that the axes reach their end values at the same parameter.
class JobObjGeoPoly5AddAxes : public JobObjectBase, public IGeoAddAxesPoly {
 public:
  static constexpr const char* ID = "motion::core::job::JobObjGeoPoly5AddAxes";

  JobObjGeoPoly5AddAxes* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(IJobList* list, JobListTypes type) override;
  MotionResult registerOutputs(IJobDataHandler* handler) override;
  std::string getJobString() const override;
  bool copyToInsertCmd() const override { return false; }

  JobResult setGeoStartDeriv(DerivOrder order, const AddAxesValues& value) override;
  JobResult setGeoEndDeriv(DerivOrder order, const AddAxesValues& value) override;
  JobResult getGeoParamMax(double& parMax) override;
  JobResult getGeoAddAxes(double par, AddAxesValues& values, PathReference ref) override;
  JobResult getGeoAddAxesStart(AddAxesValues& values) const override;
  JobResult getGeoAddAxesEnd(AddAxesValues& values) const override;
  JobResult getGeoAddAxesDeriv(double par, AddAxesValues& value, DerivOrder order, PathReference ref) override;
  std::uint32_t getGeoAddAxesPathType() const override { return PATH_TYPE_CIRCULAR; }
  const cmd::AxisInfo* getAddAxesTypeInfo() const override { return m_axisInfo.data(); }
  JobResult getFlagAddAxesMove(bool& moves) override;
  JobResult setGeoParamMax(double parMax) override;
  JobResult getGeoAddAxesPathLength(double& length) override;
  JobResult setGeoAddAxesStart(const AddAxesValues& values) override;
  JobResult setGeoAddAxesEnd(const AddAxesValues& values) override;
  JobResult setAddAxesTypeInfo(const cmd::AxisInfo* info) override;
  std::uint32_t getConsistencyCounter() const override { return m_consistencyCounter.load(std::memory_order_acquire); }
  JobResult setDirty() override;

 private:
  [[gnu::visibility("hidden")]] JobResult update();
  [[gnu::visibility("hidden")]] JobResult updateIfDirty();
  [[gnu::visibility("hidden")]] void copyListed(const AddAxesValues& from, AddAxesValues& to) const;

  JobNamedType<IGeoAddAxes*, IGeoAddAxesPtr___t> m_geoAddAxesPtr;
  bool m_dirty{true};
  std::atomic<std::uint32_t> m_consistencyCounter{1};
  // Complete boundary state, six values per slot, zero by default. A change to any of them leaves
  // the polynomials out of date until the next update().
  AddAxesValues m_start{}, m_end{}, m_startDeriv1{}, m_startDeriv2{}, m_endDeriv1{}, m_endDeriv2{};
  double m_paramMax{0.0};
  std::array<cmd::AxisInfo, cmd::KIN_POSE_ADD_AXES> m_axisInfo{};
  std::array<std::uint8_t, cmd::KIN_POSE_ADD_AXES> m_axisList{};
  // Number of valid entries at the front of m_axisList. With slots 1 and 3 in use the list begins
  // 1, 3 and the count is 2; entries behind that mean nothing. The fixed array avoids the
  // allocation a vector would need.
  std::size_t m_axisCount{0};
  spline::PolynomialD5 m_poly[cmd::KIN_POSE_ADD_AXES];
  bool m_flagMove{false};
};

}  // namespace motion::core::job

// The datum of the grouping is written by its command-library name, so the
// data id matches the publication of the geometry job base.
template <>
struct motion::core::TypeName<motion::core::job::GroupParamGeometry> {
  // This specialisation has to be seen before anything instantiates TypeName for the enum, so it
  // stands ahead of the alias that follows. If the text is changed, the id no longer matches and
  // the datum is not found under it.
  static std::string text() { return "motion::core::cmd::GroupParamGeometry"; }
};

namespace motion::core::job {
using GroupParGeometryJD = NamedType<GroupParamGeometry, GroupParGeometry___t>;
}  // namespace motion::core::job
