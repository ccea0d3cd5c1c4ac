/*
 * Lets a command's other jobs work in coordinates of the selected plane without knowing which
 * Cartesian axes these are. JobObjActivePlane holds the command option that selects the plane and
 * answers the queries of IActivePlane. Users reach it through the interface pointer kept as job
 * data. Because an axis can be absent, availability is a separate query from the mapping itself.
 */
#pragma once
// The active plane of a kinematics command: which two Cartesian axes span
// the working plane, and how positions map to plane coordinates.

#include <array>
#include <cstdint>
#include <string>

#include <Eigen/Core>

#include "motion/core/job/geometry/i_geo_elements.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/job_records.h"

namespace motion::core::job {

enum ActivePlane : std::uint32_t { PLANE_XY = 0, PLANE_YZ = 1, PLANE_ZX = 2 };
// Names a role within the plane, not a Cartesian axis. Which of X, Y and Z fills the role depends
// on the active plane, so this value must not index a position vector directly.
enum ActivePlaneCoordIdx : std::uint32_t { PLANE_COORD_FIRST = 0, PLANE_COORD_SECOND = 1, PLANE_COORD_NORMAL = 2 };

class IActivePlane {
 public:
  virtual ~IActivePlane() = default;
  virtual Eigen::Vector3d getPlaneCoordFromPos3(const Eigen::Vector3d& pos) const = 0;
  virtual Eigen::Vector2d getPlaneCoordFromPos2(const Eigen::Vector3d& pos) const = 0;
  // Returns a plain double with no room for an error. Ask isPlaneCoordAvailable first when the
  // coordinate may be missing, since the number alone does not reveal it.
  virtual double getPlaneCoordFromPos(const Eigen::Vector3d& pos, ActivePlaneCoordIdx idx) const = 0;
  virtual std::array<std::uint8_t, 3> getPlaneCoordIdx() const = 0;
  // 255 when the coordinate is not available, also for an index above 2.
  virtual std::uint8_t getPlaneCoordIdx(ActivePlaneCoordIdx idx) const = 0;
  virtual bool isPlaneCoordAvailable(ActivePlaneCoordIdx idx) const = 0;
  // Writes into the caller's vector instead of returning a new one, so initialise pos beforehand.
  virtual void setPosFromPlaneCoord3(const Eigen::Vector3d& plane, Eigen::Vector3d& pos) const = 0;
  // Two plane coordinates carry no value for the normal direction, so this call has no new one to
  // offer for it.
  virtual void setPosFromPlaneCoord2(const Eigen::Vector2d& plane, Eigen::Vector3d& pos) const = 0;
};

}  // namespace motion::core::job

namespace motion::core::job {

// The command option's own record and container type.
using OptActivePlaneJD = JobNamedType<cmd::OptionActivePlaneT, cmd::OptActivePlaneData___t>;

class JobObjActivePlane : public JobObjectBase, public IActivePlane {
 public:
  static constexpr const char* ID = "motion::core::job::JobObjActivePlane";

  JobObjActivePlane* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(IJobList* list, JobListTypes type) override;
  MotionResult registerOutputs(IJobDataHandler* handler) override;
  MotionResult registerInputs(IJobDataHandler* handler) override;
  MotionResult setJobData(const IContainer* data) override;
  // Hands out the address of a member, so the pointer is valid only as long as this job object
  // lives.
  const IContainer* getJobData() const override { return &m_optActivePlane; }
  std::string getJobString() const override;

  Eigen::Vector3d getPlaneCoordFromPos3(const Eigen::Vector3d& pos) const override;
  Eigen::Vector2d getPlaneCoordFromPos2(const Eigen::Vector3d& pos) const override;
  double getPlaneCoordFromPos(const Eigen::Vector3d& pos, ActivePlaneCoordIdx idx) const override;
  std::array<std::uint8_t, 3> getPlaneCoordIdx() const override;
  std::uint8_t getPlaneCoordIdx(ActivePlaneCoordIdx idx) const override;
  bool isPlaneCoordAvailable(ActivePlaneCoordIdx idx) const override;
  void setPosFromPlaneCoord3(const Eigen::Vector3d& plane, Eigen::Vector3d& pos) const override;
  void setPosFromPlaneCoord2(const Eigen::Vector2d& plane, Eigen::Vector3d& pos) const override;


 private:
  // Both overloads are const and non-virtual, so the mapping they deliver follows from the
  // object's state and cannot be altered by a derived class.
  std::array<std::uint8_t, 3> getCoordIdxInternal() const;
  std::uint8_t getCoordIdxInternal(ActivePlaneCoordIdx idx) const;
  [[gnu::visibility("hidden")]] bool coordAvailable(std::uint8_t c) const;

  // Null at construction and borrowed: the geometry belongs to another object and is only read
  // through this pointer.
  IGeometryRead* m_geometryRead{nullptr};
  JobNamedType<IActivePlane*, IActivePlanePtr___t> m_activePlanePtr;
  OptActivePlaneJD m_optActivePlane;
};

}  // namespace motion::core::job
