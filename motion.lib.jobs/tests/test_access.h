/*
 * Gives tests static functions that read, set or call non-public members of the job objects, each
 * taking the object as its first argument where there is one. No state is kept here: a call goes
 * straight through to the object. Scalars come back as copies, while records, poses and
 * sub-objects come back as references to the live member, which change with the next run and end
 * with the object. Calls that need an order, such as setting inputs before running a job, are left
 * to the test.
 */
#pragma once
// What the tests look at inside the job objects beyond their interfaces;
// the classes name this struct as a friend, nothing of it is in the library.

#include <utility>

#include "motion/core/ipo/cont_motion/job_obj_cont_motion.h"
#include "motion/core/ipo/ivaj/job_obj_kin_ivaj.h"
#include "motion/core/ipo/ivaj/path_constrains.h"
#include "motion/core/ipo/ivaj/zone_manager.h"
#include "motion/core/job/geometry/job_obj_blending.h"
#include "motion/core/job/geometry/job_obj_kin_jog.h"
#include "motion/core/job/geometry/job_obj_kin_singularity.h"
#include "motion/core/job/misc/job_obj_kin_common.h"
#include "motion/core/job/misc/job_obj_kin_start.h"
#include "motion/core/job/misc/job_obj_sls_move_direct.h"
#include "motion/core/transition/job_obj_poly_trans.h"

namespace motion::core::job {

struct TestAccess {
  // Runs this one step by itself and passes its result on unchanged.
  static JobResult cmdTransitionJob(CmdTransition& t) { return t.cmdTransitionJob(); }
  // An end velocity left from an earlier run.
  static void setLimitEnd(CmdTransition& t, double v) { t.m_limit.getRef().end = v; }
  static const cmd::KinPose& getOutput(const JobObjKinJog& o) { return o.m_output.get(); }
  static double switchLength(const JobObjBlending& b) { return b.getSwitchLength(); }
  static bool isRecursive(const JobObjBlending& b) { return b.isRecursive(); }
  // The pattern of the forwarding templates here: arguments keep their value category, so an
  // output parameter taken by reference is filled in the caller's variable, and decltype(auto)
  // keeps a returned reference a reference. T is deduced, so the call works for a class that has
  // such a method and grants the friendship.
  template <class T, class... A>
  static decltype(auto) checkTransition(T& o, A&&... a) {
    return o.checkTransition(std::forward<A>(a)...);
  }
  static bool getTransitionFlag(const transition::JobObjPolyTrans& o) { return o.m_transition; }
  static double getUncutLength(const transition::JobObjPolyTrans& o) { return o.m_uncutLength; }
  // Goes through the object's own method instead of writing m_uncutLength, so whatever else that
  // method does happens too.
  template <class T, class... A>
  static decltype(auto) setUncutLength(T& o, A&&... a) {
    return o.setUncutLength(std::forward<A>(a)...);
  }
  static double getEffL1(const transition::JobObjPolyTrans& o) { return o.m_effL1; }
  static double getEffL2(const transition::JobObjPolyTrans& o) { return o.m_effL2; }
  template <class T, class... A>
  static decltype(auto) insertCommand(T& o, A&&... a) {
    return o.insertCommand(std::forward<A>(a)...);
  }
  template <class T, class... A>
  static decltype(auto) parameterizeInsertCommand(T& o, A&&... a) {
    return o.parameterizeInsertCommand(std::forward<A>(a)...);
  }
  template <class T, class... A>
  static decltype(auto) pathFitsEpsParameter(T& o, A&&... a) {
    return o.pathFitsEpsParameter(std::forward<A>(a)...);
  }
  static const cmd::KinPose& getStartPos(const JobObjKinNonbuffered& o) { return o.m_startPos.get(); }
  static const FirstKinSingularityT& getSingularity(const JobObjKinSingularity& o) { return o.m_first.get(); }
  static double getRequestedPathVelStart(const JobObjKinNonbuffered& o) { return o.m_velStart.get(); }
  static double getVelDriveSLS(const JobObjSLSMoveDirect& o) { return o.m_vel.get(); }
  static const CmdTransitionLimitT& getLimit(const CmdTransition& o) { return o.m_limit.get(); }
  template <class T, class... A>
  static decltype(auto) determineTransitionVel(T& o, A&&... a) {
    return o.determineTransitionVel(std::forward<A>(a)...);
  }
  // Refers to the live ramp data. To change a single field, copy the record, edit the copy and
  // hand it to setRamp, which replaces the whole record.
  static const PrepareZones::BreakRampData& ramp(const PrepareZones& o) { return o.m_ramp; }
  template <class T, class... A>
  static decltype(auto) breakRampCheckSingleCmd(T& o, A&&... a) {
    return o.breakRampCheckSingleCmd(std::forward<A>(a)...);
  }
  template <class T, class... A>
  static decltype(auto) breakRampCheckSomeCmds(T& o, A&&... a) {
    return o.breakRampCheckSomeCmds(std::forward<A>(a)...);
  }
  static void setRamp(PrepareZones& o, const PrepareZones::BreakRampData& r) { o.m_ramp = r; }
  // Returned non-const so that the other functions here can be applied to the part inside the job,
  // for example getLimit(transition(o)) or ramp(prepareZones(o)).
  static CmdTransition& transition(ipo::JobObjContMotion& o) { return o.m_transition; }
  static PrepareZones& prepareZones(ipo::JobObjContMotion& o) { return o.m_prepareZones; }
  // The kinematics common job: its inputs as the registered reads deliver
  // them, the axis slots as initKinAxsCfg resolves them, its published data.
  static void setInputs(JobObjKinCommon& o, const NamedType<cmd::ICmd*, ICmdPtr___t>* cmd,
                        const GeometryReadJD* geometry, const NamedType<double, InterpolatedLength___t>* length,
                        const NamedType<cmd::KinPose, KinematicsPos___t>* geoOutput,
                        const NamedType<cmd::KinPose, KinStartPos___t>* startPos) {
    // Only the pointers are stored, so the data must outlive the job's use of them. All five
    // inputs are replaced by one call; a null argument overwrites an input set earlier.
    o.m_cmdData = cmd;
    o.m_geometryData = geometry;
    o.m_ipoLength = length;
    o.m_geoOutput = geoOutput;
    o.m_startPos = startPos;
  }
  static void setObjInputs(JobObjKinCommon& o, const NamedType<IObj*, IObjPtr___t>* obj, const cfg::IKinCfg* kinCfg) {
    o.m_objData = obj;
    o.m_kinCfg = kinCfg;
  }
  // The zones a manager holds, the manager a cluster works on.
  static std::size_t size(const ZoneManager& m) { return m.m_zones.size(); }
  // findClusters() takes no manager as an argument, so a test that calls it directly sets one here
  // first.
  static void setManager(ZoneCluster& c, ipo::IZoneManager* m) { c.m_manager = m; }
  // The parts of a reference profile.
  static double getAccPart(const TrajectoryHelper& t) { return t.m_accPart; }
  static double getConstPart(const TrajectoryHelper& t) { return t.m_constPart; }
  static double getDecPart(const TrajectoryHelper& t) { return t.m_decPart; }
  // A slot at or beyond KIN_POSE_ADD_AXES is ignored without a report, which keeps the write
  // inside the array. The configuration is stored as a pointer and must stay alive while the job
  // uses it.
  static void setKinAxsCfg(JobObjKinCommon& o, std::size_t slot, const cfg::IAxsCfg* cfg) {
    if (slot < cmd::KIN_POSE_ADD_AXES) o.m_kinAxsCfg.getRef().cfg[slot] = cfg;
  }
  static const KinAxsCfgRecord& getKinAxsCfg(const JobObjKinCommon& o) { return o.m_kinAxsCfg.get(); }
  static double getVelDriveSLS(const JobObjKinCommon& o) { return o.m_velDriveSLS.get(); }
  static const cmd::KinPose& getIpoKinPos(const JobObjKinCommon& o) { return o.m_ipoKinPos.get(); }
  static const cmd::KinPose& getCmdKinPosition(const JobObjKinCommon& o) { return o.m_cmdKinPosition.get(); }
  static const ZoneLimits& cmdLimits(const ipo::JobObjKinIVAJ& j) { return j.m_cmdLimits; }
  // The path-dynamics job's own state and published values.
  static ZoneManager& zoneManager(ipo::JobObjKinIVAJ& j) { return j.m_zoneMgr; }
  static RawIpoIVAJ& rawIpo(ipo::JobObjKinIVAJ& j) { return j.m_rawIpo; }
  // Hands out the pointer itself, so a test can compare it with an interpolator it knows.
  static ipo::IIpo* ipo(const ipo::JobObjKinIVAJ& j) { return j.m_ipo; }
  static bool noMotion(const ipo::JobObjKinIVAJ& j) { return j.m_noMotion; }
  // This and the following reads return what the job last published and compute nothing, so run
  // the job first.
  static double getInterpolatedLength(const ipo::JobObjKinIVAJ& j) { return j.m_length.get(); }
  static double getInterpolatedTime(const ipo::JobObjKinIVAJ& j) { return j.m_time.get(); }
  static double getIpoKinVel(const ipo::JobObjKinIVAJ& j) { return j.m_vel.get(); }
  static double getIpoKinAcc(const ipo::JobObjKinIVAJ& j) { return j.m_acc.get(); }
  static double getIpoKinJrk(const ipo::JobObjKinIVAJ& j) { return j.m_jrk.get(); }
  // Reads with a plain get(), not with loadShared(), so call it on the thread that runs the job or
  // when the job is not running.
  static const cmd::DynamicLimitsT& getPublishedLimits(const ipo::JobObjKinIVAJ& j) { return j.m_dynLimits.get(); }
  static const AdditionalLimitsT& getPublishedAdditionalLimits(const ipo::JobObjKinIVAJ& j) { return j.m_addLimits.get(); }
  static double getTotalTimeMin(const ipo::JobObjKinIVAJ& j) { return j.m_totalTimeMin.get(); }
  // Static helpers.
  static PathConstrains::Stencil stencilFor(double length) { return PathConstrains::stencilFor(length); }
};

}  // namespace motion::core::job
