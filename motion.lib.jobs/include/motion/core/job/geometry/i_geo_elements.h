/*
 * Defines the contracts between path elements, feed group and the geometry that combines them. The
 * three element interfaces follow one pattern: evaluate by parameter and reference end, report
 * lengths and movement, accept new end points, and expose a consistency counter with which a user
 * of the element can detect changes. Polynomial and circular variants extend the pattern with
 * their own shape data. Readers of a finished geometry use IGeometryRead, while IGeometryReadWrite
 * adds access to the elements and to the end poses. Results come back through reference arguments,
 * with success or failure in the JobResult.
 */
#pragma once
// Geometry elements of a kinematics command (position, orientation,
// additional axes), the feed group they are measured by, and the records of
// pose derivatives the geometry hands out. Slot orders are fixed: later job
// objects and extensions implement and call these interfaces.

#include <array>
#include <cstdint>
#include <optional>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "motion/core/cfg/feed_group.h"
#include "motion/core/cmd/kin_pose.h"
#include "motion/core/job/i_job_list.h"
#include "motion/core/math/math_basic.h"

namespace motion::core::job {

using math::DerivOrder;

// Where an element parameter is measured from: 0 the start, 1 back from the end.
enum PathReference : std::int32_t { PATH_REF_START = 0, PATH_REF_END = 1 };

// How element parameters are joined: 0 combined (Euclidean norm of the
// element lengths), 1 position leads.
enum GroupParamGeometry : std::uint32_t { GROUP_PAR_COMBINED = 0, GROUP_PAR_POS_LEADS = 1 };

// Consecutive numbers, not bits: SUBSET_POS is 0, so subsets cannot be combined with a bitwise or.
// Calls that take a subset handle one at a time.
enum KinPoseSubset : std::uint32_t { SUBSET_POS = 0, SUBSET_ORI = 1, SUBSET_ADD_AXES = 2 };

// The kernel's feed group.
using cfg::FeedGroup;
using cfg::FG_XYZ;
using cfg::FG_XYZ_O;
using cfg::FG_XYZ_A;
using cfg::FG_XYZ_O_A;

// One byte wide, and zero means no direction, so a zero-initialised value does not read as
// clockwise.
enum RotationDirection : std::uint8_t { ROT_DIR_NONE = 0, ROT_DIR_CW = 1, ROT_DIR_CCW = 2 };

// Up to three derivatives of a pose; each one is optional.
struct KinPoseDerivs {
  // An empty optional means the derivative is not supplied, which differs from a supplied
  // derivative of zero. Test for a value before dereferencing; reading an empty optional through
  // the arrow or star operator is undefined behaviour.
  std::optional<cmd::KinPose> d1;
  std::optional<cmd::KinPose> d2;
  std::optional<cmd::KinPose> d3;
};

// The pose itself is not optional, so a default-constructed record already contains one. Only the
// JobResult of the call that fills it tells whether it is meaningful.
struct KinPoseAndDerivs {
  cmd::KinPose pose;
  KinPoseDerivs derivs;
};

using AddAxesValues = std::array<double, cmd::KIN_POSE_ADD_AXES>;

// Position element. Its parameter runs on the element's own scale up to getGeoParamMax, which need
// not equal the common path parameter, so callers convert first.
class IGeoPos {
 public:
  virtual ~IGeoPos() = default;
  // The reference decides where par counts from: on an element with a maximum of 10, par 2 means 2
  // from PATH_REF_START but 8 from PATH_REF_END.
  virtual JobResult getGeoPos(double par, Eigen::Vector3d& pos, PathReference ref) = 0;
  virtual JobResult getGeoPosStart(Eigen::Vector3d& pos) const = 0;
  virtual JobResult getGeoPosEnd(Eigen::Vector3d& pos) const = 0;
  // Derivatives are with respect to the element's own parameter. They must be rescaled before they
  // are joined with those of other elements, whose parameters may run at different rates.
  virtual JobResult getGeoPosDeriv(double par, Eigen::Vector3d& value, DerivOrder order, PathReference ref) = 0;
  virtual std::uint32_t getGeoPosPathType() const = 0;
  virtual cmd::PosCap getPosCapInfo() const = 0;
  // Const, so a reader can poll it without triggering a calculation. Compare for inequality rather
  // than for greater: an unsigned 32-bit count wraps to 0 after 4294967295.
  virtual std::uint32_t getConsistencyCounter() const = 0;
  // Non-const like the length and movement queries, which leaves an implementation free to compute
  // the value on demand. Do not assume such a call is a pure read.
  virtual JobResult getGeoParamMax(double& parMax) = 0;
  virtual JobResult getGeoPosPathLength(double& length) = 0;
  virtual JobResult getFlagPosMove(bool& moves) = 0;
  virtual JobResult setGeoPosStart(const Eigen::Vector3d& pos) = 0;
  virtual JobResult setGeoPosEnd(const Eigen::Vector3d& pos) = 0;
  virtual JobResult setPosCapInfo(cmd::PosCap cap) = 0;
  virtual JobResult setDirty() = 0;
};

// Orientation element, the quaternion counterpart of IGeoPos with the same parameter and reference
// rules.
class IGeoOri {
 public:
  virtual ~IGeoOri() = default;
  virtual JobResult getGeoOri(double par, Eigen::Quaterniond& ori, PathReference ref) = 0;
  virtual JobResult getGeoOriStart(Eigen::Quaterniond& ori) const = 0;
  virtual JobResult getGeoOriEnd(Eigen::Quaterniond& ori) const = 0;
  // The Quaterniond here is only a carrier for four coefficients. The derivative of a unit
  // quaternion is in general not of unit length, and is zero where the orientation rests, so it
  // must not be normalised or applied as a rotation.
  virtual JobResult getGeoOriDeriv(double par, Eigen::Quaterniond& value, DerivOrder order, PathReference ref) = 0;
  virtual std::uint32_t getGeoOriPathType() const = 0;
  virtual cmd::OriCap getOriCapInfo() const = 0;
  virtual std::uint32_t getConsistencyCounter() const = 0;
  virtual JobResult getGeoParamMax(double& parMax) = 0;
  virtual JobResult getGeoOriPathLength(double& length) = 0;
  virtual JobResult getFlagOriMove(bool& moves) = 0;
  virtual JobResult setGeoOriStart(const Eigen::Quaterniond& ori) = 0;
  virtual JobResult setGeoOriEnd(const Eigen::Quaterniond& ori) = 0;
  virtual JobResult setOriCapInfo(cmd::OriCap cap) = 0;
  virtual JobResult setDirty() = 0;
};

// Additional-axes element. Values travel as a fixed-size array with one slot per possible axis, so
// the axis infos are needed to tell which slots carry a real axis.
class IGeoAddAxes {
 public:
  virtual ~IGeoAddAxes() = default;
  virtual JobResult getGeoAddAxes(double par, AddAxesValues& values, PathReference ref) = 0;
  virtual JobResult getGeoAddAxesStart(AddAxesValues& values) const = 0;
  virtual JobResult getGeoAddAxesEnd(AddAxesValues& values) const = 0;
  virtual JobResult getGeoAddAxesDeriv(double par, AddAxesValues& value, DerivOrder order, PathReference ref) = 0;
  virtual std::uint32_t getGeoAddAxesPathType() const = 0;
  // The 16 axis infos of the element.
  virtual const cmd::AxisInfo* getAddAxesTypeInfo() const = 0;
  virtual std::uint32_t getConsistencyCounter() const = 0;
  virtual JobResult getGeoParamMax(double& parMax) = 0;
  virtual JobResult getGeoAddAxesPathLength(double& length) = 0;
  virtual JobResult getFlagAddAxesMove(bool& moves) = 0;
  virtual JobResult setGeoAddAxesStart(const AddAxesValues& values) = 0;
  virtual JobResult setGeoAddAxesEnd(const AddAxesValues& values) = 0;
  // A bare pointer carries no length: the caller has to supply as many entries as
  // getAddAxesTypeInfo hands out.
  virtual JobResult setAddAxesTypeInfo(const cmd::AxisInfo* info) = 0;
  virtual JobResult setDirty() = 0;
};

// A circle or helix in the active plane.
class IGeoPosCircular : public IGeoPos {
 public:
  // Direction and angles are queried through non-const calls, whereas centre and radius are const.
  // Code that holds only a const reference can therefore read the latter two alone.
  virtual JobResult getRotationDir(RotationDirection& dir) = 0;
  virtual JobResult getCenterPoint(Eigen::Vector3d& centre) const = 0;
  virtual JobResult getRadius(double& radius) const = 0;
  virtual JobResult getStartAngle(double& angle) = 0;
  virtual JobResult getEndAngle(double& angle) = 0;
  virtual JobResult getRotationAxis(Eigen::Vector3d& axis) = 0;
  virtual JobResult setCenterPoint(const Eigen::Vector3d& centre) = 0;
  virtual JobResult setRadius(const double& radius) = 0;
};

// A fifth-order polynomial piece over u in [0, T].
class IGeoPosPoly : public IGeoPos {
 public:
  // Boundary derivatives are set one order at a time and refer to the parameter u. If T changes,
  // the same geometric boundary condition needs other numbers: doubling T halves the first
  // derivative and quarters the second.
  virtual JobResult setGeoStartDeriv(DerivOrder order, const Eigen::Vector3d& value) = 0;
  virtual JobResult setGeoEndDeriv(DerivOrder order, const Eigen::Vector3d& value) = 0;
  virtual JobResult setGeoParamMax(double parMax) = 0;
};

// An orientation curve over u in [0, T] with boundary conditions on
// orientation and its first and second derivative at both ends.
class IGeoOriPoly : public IGeoOri {
 public:
  virtual JobResult getGeoOriDerivAll(double par, cmd::OriAndOriDerivs& derivs, PathReference ref) = 0;
  virtual JobResult setGeoStartDeriv(DerivOrder order, const Eigen::Quaterniond& value) = 0;
  virtual JobResult setGeoEndDeriv(DerivOrder order, const Eigen::Quaterniond& value) = 0;
  virtual JobResult setGeoParamMax(double parMax) = 0;
};

// Additional-axes counterpart of the polynomial elements above: boundary derivatives at both ends
// plus an explicitly set parameter range. Unlike IGeoOriPoly it has no call that fetches all
// derivatives at once.
class IGeoAddAxesPoly : public IGeoAddAxes {
 public:
  virtual JobResult setGeoStartDeriv(DerivOrder order, const AddAxesValues& value) = 0;
  virtual JobResult setGeoEndDeriv(DerivOrder order, const AddAxesValues& value) = 0;
  virtual JobResult setGeoParamMax(double parMax) = 0;
};

// Decides which parts of a pose count for the feed. It works on poses and pose infos owned by the
// caller, changing them in place.
class IJobObjFeedGroup {
 public:
  virtual ~IJobObjFeedGroup() = default;
  virtual JobResult stripKinPose(cmd::KinPose& pose) = 0;
  // Two separate answers: the JobResult says whether the question could be answered, the flag says
  // what the answer is. Evaluate the flag only after a successful result.
  virtual JobResult checkPartOfFeedGroup(bool& part, KinPoseSubset subset) const = 0;
  // Replaces the group as a whole, whereas addToFeedGroup extends the existing one by a single
  // subset. Calling this after an addition therefore discards the addition.
  virtual JobResult overwriteFeedGroup(FeedGroup fg) = 0;
  virtual JobResult addToFeedGroup(KinPoseSubset subset) = 0;
  virtual JobResult mergeFeedGroupToKinPoseInfo(cmd::KinPoseInfo& info) const = 0;
  virtual void setFlagExtendedFG(bool extended) = 0;
  virtual bool getFlagExtendedFG() const = 0;
  virtual void setFactorExtendedFG(double factor) = 0;
  virtual double getFactorExtendedFG() const = 0;
};

// The view for consumers that follow the path. It offers no setter, but several queries are
// non-const because they may bring derived data up to date, so it is not a promise of an
// unchanging object.
class IGeometryRead {
 public:
  virtual ~IGeometryRead() = default;
  virtual JobResult getGeoKinPoseFromIpoParam(double ipoPar, cmd::KinPose& pose, PathReference ref) = 0;
  virtual JobResult getGeoKinPoseStart(cmd::KinPose& pose) const = 0;
  virtual JobResult getGeoKinPoseEnd(cmd::KinPose& pose) const = 0;
  virtual JobResult getGeoDerivFromIpoParam(double ipoPar, cmd::KinPose& pose, DerivOrder order,
                                            PathReference ref) = 0;
  virtual JobResult getGeoKinPoseDerivsAllFromIpoParam(double ipoPar, KinPoseAndDerivs& out, DerivOrder order,
                                                       PathReference ref) = 0;
  virtual JobResult getGeoPathLength(double& length) = 0;
  virtual JobResult getGeoIpoLength(double& length) = 0;
  virtual JobResult getGeoPosPathLength(double& length) = 0;
  virtual JobResult getGeoOriPathLength(double& length) = 0;
  virtual JobResult getGeoAddAxesPathLength(double& length) = 0;
  virtual std::uint32_t getGeoPosPathType() const = 0;
  virtual std::uint32_t getGeoOriPathType() const = 0;
  virtual std::uint32_t getGeoAddAxesPathType() const = 0;
  virtual cmd::KinPoseInfo getKinPoseInfo() const = 0;
  virtual double getRotToLinFactor() const = 0;
  virtual JobResult getFlagPosMove(bool& moves) = 0;
  virtual JobResult getFlagOriMove(bool& moves) = 0;
  virtual JobResult getFlagAddAxesMove(bool& moves) = 0;
};

// Adds what is needed to build the geometry. The returned element pointers may be null and are
// lent, not handed over.
class IGeometryReadWrite : public IGeometryRead {
 public:
  virtual JobResult setGeoKinPoseStart(const cmd::KinPose& pose) = 0;
  virtual JobResult setGeoKinPoseEnd(const cmd::KinPose& pose) = 0;
  virtual IGeoPos* getGeoPosItf() const = 0;
  virtual IGeoOri* getGeoOriItf() const = 0;
  virtual IGeoAddAxes* getGeoAddAxesItf() const = 0;
  // Converts a common path parameter to the scale of one element; the result is what the element's
  // own evaluation calls expect as par.
  virtual double getParSubPosByPar(double par) = 0;
  virtual double getParSubOriByPar(double par) = 0;
  virtual double getParSubAddAxesByPar(double par) = 0;
};

}  // namespace motion::core::job
