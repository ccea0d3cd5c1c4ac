/*
 * Supplies the table from which registerAllObj creates its prototypes. A row pairs a creating
 * function with the kind under which the factory files the object. Building the table creates no
 * prototype, because the rows hold function pointers; the objects come into being when the caller
 * runs make. Two templates produce these functions, one for plain construction and one that goes
 * through a job's own createNew.
 */
#include "prototypes.h"

#include <new>

#include "motion/core/job/job_data_handler.h"
#include "motion/core/job/job_list.h"
#include "motion/core/ipo/job_obj_ipo_axs.h"
#include "motion/core/ipo/job_obj_ipo_kin.h"
#include "motion/core/ipo/job_obj_ipo_kin_async.h"
#include "motion/core/ipo/job_obj_kin_chasing.h"
#include "motion/core/ipo/cont_motion/job_obj_cont_motion.h"
#include "motion/core/ipo/ivaj/job_obj_kin_ivaj.h"
#include "motion/core/ipo/job_obj_ipo_axs_trq.h"
#include "motion/core/ipo/job_obj_ipo_axs_vel.h"
#include "motion/core/job/geometry/geo_circular.h"
#include "motion/core/job/geometry/geo_elements.h"
#include "motion/core/job/geometry/job_obj_active_plane.h"
#include "motion/core/job/geometry/job_obj_blending.h"
#include "motion/core/job/geometry/job_obj_cos_pos.h"
#include "motion/core/job/geometry/job_obj_kin_singularity.h"
#include "motion/core/job/geometry/job_obj_mcs.h"
#include "motion/core/job/geometry/job_obj_kin_jog.h"
#include "motion/core/job/geometry/job_obj_pcs.h"
#include "motion/core/job/geometry/job_obj_safe_zones.h"
#include "motion/core/job/geometry/job_obj_geo_base.h"
#include "motion/core/job/job_obj_pre_wait.h"
#include "motion/core/job/misc/job_obj_feedgroup.h"
#include "motion/core/job/misc/job_obj_kin_axs_dyn_lim.h"
#include "motion/core/job/misc/job_obj_kin_common.h"
#include "motion/core/job/misc/job_obj_kin_start.h"
#include "motion/core/opmode/job_obj_op_mode.h"
#include "motion/core/raw_ipo/job_obj_raw_ipo.h"
#include "motion/core/transition/job_obj_poly_trans.h"

namespace motion::jobs {

namespace {
template <typename T>
core::IAmCreatable* make() {
  // The nothrow form turns failed memory allocation into a null pointer, which registerAllObj
  // reports as a code. An exception from the constructor of T would still get through.
  return new (std::nothrow) T();
}
// Job objects own objects of other libraries: made through createNew,
// which answers null when one of them could not be made.
template <typename T>
core::IAmCreatable* makeJob() {
  // A temporary on the stack, there just to reach the const member createNew, and destroyed on
  // return. Being const without an initialiser, it compiles only if T has its own default
  // constructor or default values for its members. A new job member without a default value can
  // therefore break the build here.
  const T seed;
  return seed.createNew();
}
using core::ObjFactoryType;
}  // namespace

// Rows in the order of the full table.
const std::vector<PrototypeRow>& prototypeTable() {
  // Built on the first call and shared afterwards; the language makes this initialisation
  // thread-safe. Since make returns the common base pointer, the compiler cannot check that the
  // kind fits the type, so both must be kept in step by hand. The order has an effect when a
  // prototype is null: if the job-data handler in row 25 could not be made, the 24 rows above it
  // would have been offered to the factory and the 16 below it would not.
  static const std::vector<PrototypeRow> table = {
      {&makeJob<core::job::JobObjBlending>, ObjFactoryType::JOB_OBJECT},
      {&makeJob<core::job::JobObjPCS>, ObjFactoryType::JOB_OBJECT},
      {&makeJob<core::job::JobObjMCS>, ObjFactoryType::JOB_OBJECT},
      {&makeJob<core::job::JobObjToolLengths>, ObjFactoryType::JOB_OBJECT},
      {&makeJob<core::ipo::JobObjIpoKin>, ObjFactoryType::JOB_OBJECT},
      {&makeJob<core::ipo::JobObjIpoKinAsync>, ObjFactoryType::JOB_OBJECT},
      {&makeJob<core::ipo::JobObjIpoAxs>, ObjFactoryType::JOB_OBJECT},
      {&makeJob<core::ipo::JobObjIpoAxsVel>, ObjFactoryType::JOB_OBJECT},
      {&makeJob<core::ipo::JobObjIpoAxsTrq>, ObjFactoryType::JOB_OBJECT},
      {&makeJob<core::job::JobObjKinCommon>, ObjFactoryType::JOB_OBJECT},
      {&makeJob<core::job::JobObjKinJog>, ObjFactoryType::JOB_OBJECT},
      {&makeJob<core::job::JobObjCosPos>, ObjFactoryType::JOB_OBJECT},
      {&makeJob<core::job::JobObjSafeZones>, ObjFactoryType::JOB_OBJECT},
      {&makeJob<core::job::JobObjKinAxsDynLim>, ObjFactoryType::JOB_OBJECT},
      {&makeJob<core::job::JobObjPreWait>, ObjFactoryType::JOB_OBJECT},
      {&makeJob<core::ipo::JobObjKinChasing>, ObjFactoryType::JOB_OBJECT},
      {&makeJob<core::job::JobObjKinNonbuffered>, ObjFactoryType::JOB_OBJECT},
      {&makeJob<core::job::JobObjFeedGroup>, ObjFactoryType::JOB_OBJECT},
      {&makeJob<core::job::JobObjActivePlane>, ObjFactoryType::JOB_OBJECT},
      {&makeJob<core::job::JobObjKinSingularity>, ObjFactoryType::JOB_OBJECT},
      {&makeJob<core::job::JobObjSLSMoveDirect>, ObjFactoryType::JOB_OBJECT},
      {&makeJob<core::opmode::JobObjOpMode>, ObjFactoryType::JOB_OBJECT},
      {&make<core::job::JobList>, ObjFactoryType::JOB_LIST},
      {&make<core::job::JobListReentrant>, ObjFactoryType::JOB_LIST},
      {&make<core::job::JobDataHandler>, ObjFactoryType::JOB_DATA_HANDLER},
      {&makeJob<core::raw_ipo::JobObjRawIpo>, ObjFactoryType::JOB_OBJECT},
      {&makeJob<core::ipo::JobObjKinIVAJ>, ObjFactoryType::JOB_OBJECT},
      {&makeJob<core::ipo::JobObjContMotion>, ObjFactoryType::JOB_OBJECT},
      {&makeJob<core::transition::JobObjPolyTrans>, ObjFactoryType::JOB_OBJECT},
      {&makeJob<core::job::JobObjGeoBaseACS>, ObjFactoryType::JOB_OBJECT},
      {&makeJob<core::job::JobObjGeoBasePCS>, ObjFactoryType::JOB_OBJECT},
      {&makeJob<core::job::JobObjGeoBaseAsync>, ObjFactoryType::JOB_OBJECT},
      {&makeJob<core::job::JobObjGeoLinearPos>, ObjFactoryType::JOB_OBJECT},
      {&makeJob<core::job::JobObjGeoSlerpOri>, ObjFactoryType::JOB_OBJECT},
      {&makeJob<core::job::JobObjGeoLinearAddAxes>, ObjFactoryType::JOB_OBJECT},
      {&makeJob<core::job::JobObjGeoAsyncAddAxes>, ObjFactoryType::JOB_OBJECT},
      {&makeJob<core::job::JobObjGeoPoly5Pos>, ObjFactoryType::JOB_OBJECT},
      {&makeJob<core::job::JobObjGeoPoly5AddAxes>, ObjFactoryType::JOB_OBJECT},
      {&makeJob<core::job::JobObjGeoBSplinePolytransOri>, ObjFactoryType::JOB_OBJECT},
      {&makeJob<core::job::JobObjGeo3dCircularPos>, ObjFactoryType::JOB_OBJECT},
      {&makeJob<core::job::JobObjGeo2dCircularPos>, ObjFactoryType::JOB_OBJECT},
  };
  // The reference stays valid until static objects are destroyed at process end, so callers need
  // no copy.
  return table;
}

}  // namespace motion::jobs
