#include "motion/core/bundle_if/motion_sdk_if.h"
#include "motion/core/job/i_job_section.h"
#include "motion/core/i_obj.h"

namespace motion::sdk::v1 {

core::IObjKin* ObjImpl::toIObjKin(core::IObj& obj) const { return obj.toIObjKin(); }
core::cmd::ICmdFrame* ObjImpl::getActiveCommand(core::IObj& obj) const { return obj.getActiveCommand(); }
const core::IObjKin* ObjImpl::toIObjKin(const core::IObj& obj) const { return obj.toIObjKin(); }
const core::cmd::ICmdFrame* ObjImpl::getActiveCommand(const core::IObj& obj) const { return obj.getActiveCommand(); }
core::dia::IDia* ObjImpl::getDiagnosis(core::IObj& obj) const { return obj.getDiagnosis(); }

core::MotionResult SDKDiagnosisImpl::sendDiagnosis(core::dia::IDia& dia, const char* file, const char* function,
                                                   std::uint32_t line) const {
  return dia.sendDiagnosis(file, function, line);
}

core::MotionResult SDKDiagnosisImpl::setNewDiag(core::dia::IDia& dia, std::uint32_t mainCode,
                                                std::uint32_t detailedCode, const core::dia::CmdSourceInfo& source,
                                                const char* file, const char* function, std::uint32_t line,
                                                const char* text) const {
  if (text == nullptr) {
    return dia.setNewDiag(mainCode, detailedCode, source, file, function, line, nullptr);
  }
  return dia.setNewDiag(mainCode, detailedCode, source, file, function, line, "%s", text);
}

core::MotionResult SDKDiagnosisImpl::setNewDiag(core::dia::IDia& dia, std::uint32_t mainCode,
                                                std::uint32_t detailedCode, const char* objectAddress,
                                                const char* file, const char* function, std::uint32_t line,
                                                const char* text) const {
  if (text == nullptr) {
    return dia.setNewDiag(mainCode, detailedCode, objectAddress, file, function, line, nullptr);
  }
  return dia.setNewDiag(mainCode, detailedCode, objectAddress, file, function, line, "%s", text);
}

core::MotionResult SDKJobListImpl::addJob(core::job::IJobList& list, std::function<core::job::JobResult()> job,
                                          const char* name, unsigned int sectionId) const {
  return list.addJob(std::move(job), name, sectionId);
}

core::job::OptMetaInfo SDKJobObjImpl::getCmdOptMetaInfo(const core::job::IJobObject& job) const {
  return job.getCmdOptMetaInfo();
}
core::MotionResult SDKJobObjImpl::setJobData(core::job::IJobObject& job, const core::cmd::IContainer* data) const {
  return job.setJobData(data);
}
void SDKJobObjImpl::deleteJobObject(core::job::IJobObject*& job) const {
  delete job;
  job = nullptr;
}

core::MotionResult SDKObjFactoryImpl::createJobObject(const core::IObjFactory& factory, const char* className,
                                                      core::job::IJobObject*& out) const {
  out = nullptr;
  core::IAmCreatable* created = nullptr;
  const core::MotionResult r = factory.createObj(className, core::ObjFactoryType::JOB_OBJECT, created);
  if (static_cast<std::int32_t>(r) < 0 || created == nullptr) {
    delete created;
    return r;
  }
  out = dynamic_cast<core::job::IJobObject*>(created);
  if (out == nullptr) {
    delete created;
    return core::SDK_OBJ_FACTORY_FAILED;
  }
  return r;
}

const core::job::IJobSection* SDKJobSectionImpl::getJobSection(JobSection section) const {
  switch (section) {
    case JobSection::POS_ACS_READY: return &core::job::SectionNameList::g_posACSReady;
    case JobSection::EXEC_FINAL: return &core::job::SectionNameList::g_execFinal;
    case JobSection::SAFE_ZONE_CHECK: return &core::job::SectionNameList::g_safeZoneCheck;
  }
  return nullptr;
}
std::uint32_t SDKJobSectionImpl::getId(const core::job::IJobSection& section) const { return section.id; }

core::MotionResult SDKJobDataHandlerImpl::registerPublish(core::job::IJobDataHandler& h, unsigned long dataId,
                                                          const core::job::IJobSection* section,
                                                          const char* publisher,
                                                          const core::cmd::IContainer* container) const {
  return h.registerPublish(dataId, section, publisher, container);
}
core::MotionResult SDKJobDataHandlerImpl::registerRead(core::job::IJobDataHandler& h, unsigned long dataId,
                                                       const core::job::IJobSection* section,
                                                       core::job::SectionMatchMode mode, const char* reader,
                                                       const core::cmd::IContainer*& container) const {
  return h.registerRead(dataId, section, mode, reader, container);
}
core::MotionResult SDKJobDataHandlerImpl::readWhenAvailable(core::job::IJobDataHandler& h, unsigned long dataId,
                                                            const core::job::IJobSection* section,
                                                            core::job::SectionMatchMode mode,
                                                            const core::cmd::IContainer*& container) const {
  return h.readWhenAvailable(dataId, section, mode, container);
}
core::MotionResult SDKJobDataHandlerImpl::registerPublishMutable(core::job::IJobDataHandler& h, unsigned long dataId,
                                                                 const core::job::IJobSection* section,
                                                                 const char* publisher,
                                                                 core::cmd::IContainer& container) const {
  return h.registerPublishMutable(dataId, section, publisher, container);
}
core::MotionResult SDKJobDataHandlerImpl::registerReadMutable(core::job::IJobDataHandler& h, unsigned long dataId,
                                                              const core::job::IJobSection* section,
                                                              core::job::SectionMatchMode mode, const char* reader,
                                                              core::cmd::IContainer*& container) const {
  return h.registerReadMutable(dataId, section, mode, reader, container);
}

}  // namespace motion::sdk::v1
