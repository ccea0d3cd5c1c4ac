/*
 * Sets up a full kinematics command around a single job, so that the job can run without the rest
 * of the chain. The constructor fills the containers, publishes them in the command's own handler
 * and lets the job register against it; ok tells whether all of that worked. prepare() then runs
 * the three preparation steps in order and hands back the first result other than JOB_OK.
 */
#pragma once
// A command with the path-dynamics job alone, for the tests of that job.

#include "motion/core/ipo/ivaj/job_obj_kin_ivaj.h"
#include "path_dyn_fixture.h"

namespace jobs_test {

// One command with the path-dynamics job and the data it reads, published
// as the other job objects of a kinematics command would.
struct IvajCmd {
  IvajCmd(AxisPath path, const std::vector<AxisLimits>& axisLimits, const cmd::DynamicLimitsT& limits)
      : cmd(std::move(path)), axes(axisLimits), lowered(axisLimits), dyn(limits) {
    // These containers take addresses of members of this same object, so it has to stay in place
    // while the job uses them.
    cmdPtr.set(&cmd);
    objPtr.set(&kin);
    kinData.set(&kin.data);
    cfgPrep.set(axes.record);
    cfgMod.set(lowered.record);
    job::IJobDataHandler& h = cmd.handler;
    // The chain stops at the first refused publication. cfgPrep and cfgMod share one type, so
    // their section tells them apart.
    ok = publishJobData(h, job::SectionNameList::g_cmdData, "test", cmd.geoPtr) == 0u &&
         publishJobData(h, job::SectionNameList::g_cmdData, "test", cmdPtr) == 0u &&
         publishJobData(h, job::SectionNameList::g_cmdData, "test", dyn) == 0u &&
         publishJobData(h, job::SectionNameList::g_cmdData, "test", sls) == 0u &&
         publishJobData(h, job::SectionNameList::g_objData, "test", objPtr) == 0u &&
         publishJobData(h, job::SectionNameList::g_objData, "test", kinData) == 0u &&
         publishJobData(h, job::SectionNameList::g_initPrep, "test", cfgPrep) == 0u &&
         publishJobData(h, job::SectionNameList::g_modPrep, "test", cfgMod) == 0u &&
         publishJobData(h, job::SectionNameList::g_geometryPathACS, "test", cmd.kinPos) == 0u;
    // Runs only when the data is published, because the inputs are looked up in the same handler.
    ok = ok && job.registerOutputs(&h) == 0u && job.registerInputs(&h) == 0u;
  }
  job::JobResult prepare() {
    job::JobResult r = job.rawIpoJob();
    if (r != job::JOB_OK) return r;
    r = job.ivajPrepareJob();
    if (r != job::JOB_OK) return r;
    return job.ivajPhaseEndCondJob();
  }
  // Declared first and so destroyed last: the job goes before the command and its handler.
  PathCmd cmd;
  jobs_test::KinDouble kin;
  AxisCfgs axes;
  AxisCfgs lowered;
  job::DynamicLimitsJD dyn;
  job::VelDriveSLSKinJD sls{1e9};
  NamedType<cmd::ICmd*, ICmdPtr___t> cmdPtr{nullptr};
  NamedType<IObj*, IObjPtr___t> objPtr{nullptr};
  NamedType<data::IKinData*, ObjKinData___t> kinData{nullptr};
  job::KinAxsCfgJD cfgPrep;
  job::KinAxsCfgJD cfgMod;
  ipo::JobObjKinIVAJ job;
  bool ok = false;
};

}  // namespace jobs_test
