/*
 * Builds an object factory from the requested prototypes and lends its raw pointer to the global
 * dependency manager for the life of a JobEnv. Free-standing helpers look up a section's sequence
 * number and publish a datum in a handler.
 */
#include "job_doubles.h"

#include "motion/core/job/section_manager.h"
#include "motion/jobs/ext_dep_mgr.h"

namespace cmdtest {

using namespace motion::core;

JobEnv::JobEnv(bool withJobList, bool withDataHandler) : m_factory(::getObjFactory()) {
  if (withJobList) {
    std::unique_ptr<IAmCreatable> list = std::make_unique<JobListDouble>();
    m_factory->registerObj(list, ObjFactoryType::JOB_LIST);
  }
  if (withDataHandler) {
    std::unique_ptr<IAmCreatable> handler = std::make_unique<job::JobDataHandler>();
    m_factory->registerObj(handler, ObjFactoryType::JOB_DATA_HANDLER);
  }
  motion::jobs::ExtDepMgr::getInstance().setObjFactory(m_factory.get());
}

// Runs before m_factory is destroyed, so the manager is not left pointing at a freed factory.
JobEnv::~JobEnv() { motion::jobs::ExtDepMgr::getInstance().setObjFactory(nullptr); }

std::uint32_t JobEnv::sectionSeq(const char* name) {
  const job::IJobSection* section = job::SectionManager::getMgr()->findSection(name);
  // Returned as it stands when no section has that name.
  unsigned int seq = job::SectionManager::SEQ_NONE;
  if (section != nullptr) {
    job::SectionManager::getMgr()->getSeqNr(section->id, seq);
  }
  return seq;
}

void publishObj(job::IJobDataHandler* handler, job::IObjDatum& datum) {
  handler->registerPublish(job::IObjDatum::getMyID(), &job::SectionNameList::g_objData, "kernel", &datum);
}

}  // namespace cmdtest
