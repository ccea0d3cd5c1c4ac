#include "job_doubles.h"

#include <cstring>

#include "motion/jobs/ext_dep_mgr.h"

namespace motion::core::job {
class ISection {
 public:
  std::string name;
  std::uint32_t seq;
};
}  // namespace motion::core::job

namespace cmdtest {

using namespace motion::core;

namespace {

const std::vector<std::string>& sectionNames() {
  static const std::vector<std::string> names = {"OBJ_DATA", "CMD_DATA",       "TARGETPOS_READY",
                                                 "PREEXEC",  "PREEXEC_OPMODE", "EXEC_FINAL"};
  return names;
}

class SectionMgrDouble : public job::ISectionMgr, public job::ISectionLookup {
 public:
  SectionMgrDouble() {
    for (std::uint32_t i = 0; i < sectionNames().size(); ++i) {
      m_sections.push_back(job::ISection{sectionNames()[i], i});
    }
  }
  MotionResult getSeqNr(const job::ISection* section, std::uint32_t& seqNr) const override {
    if (section == nullptr) return 0xF0000004u;
    seqNr = section->seq;
    return 0;
  }
  const job::ISection* findSection(const char* name) const override {
    for (const auto& s : m_sections)
      if (name != nullptr && s.name == name) return &s;
    return nullptr;
  }
  MotionResult readSectionSequence(const char*) override { return 0; }
  MotionResult getSectId(std::uint32_t level, std::uint32_t& id) const override {
    if (level >= m_sections.size()) return 0xF0000004u;
    id = level;
    return 0;
  }
  const char* findNameBySeq(std::uint32_t seq) const override {
    return seq < m_sections.size() ? m_sections[seq].name.c_str() : nullptr;
  }

 private:
  std::vector<job::ISection> m_sections;
};

SectionMgrDouble g_sectionMgr;

}  // namespace

}  // namespace cmdtest

namespace motion::core::job {
ISectionMgr* getSectionMgr() { return &cmdtest::g_sectionMgr; }
}  // namespace motion::core::job

namespace cmdtest {

JobResult JobListDouble::addJob(std::function<JobResult()> job, const char* name, std::uint32_t section) {
  // Jobs run in section order, in the order added within a section.
  auto at = m_jobs.begin();
  while (at != m_jobs.end() && at->section <= section) ++at;
  m_jobs.insert(at, Job{std::move(job), name != nullptr ? name : "", section});
  return 0;
}

JobResult JobListDouble::runJobsBySecSeq(std::uint32_t level) {
  ++runs;
  while (m_next < m_jobs.size()) {
    const Job& job = m_jobs[m_next];
    if (level != job::ALL_SECTIONS && job.section > level) {
      return 0;
    }
    const JobResult result = job.fn();
    if (job::isJobFailure(result)) {
      m_errJob = job.name;
      return result;
    }
    if (result != 0 && result != job::JOB_INSERT_CMD) {
      return result;  // the job waits; it runs again next time
    }
    ++m_next;
    const bool sectionDone = m_next >= m_jobs.size() || m_jobs[m_next].section != job.section;
    if (sectionDone) {
      m_lastFinished = m_next >= m_jobs.size() ? job::ALL_SECTIONS_FINISHED : static_cast<std::int32_t>(job.section);
    }
    if (result == job::JOB_INSERT_CMD) {
      return result;
    }
  }
  return 0;
}

void JobListDouble::resetJobListExecution() {
  m_next = 0;
  m_lastFinished = -1;
  while (m_next < m_jobs.size() && m_jobs[m_next].section < m_startSection) ++m_next;
}

JobResult JobListDouble::setStartSection(std::uint32_t section) {
  for (std::size_t i = 0; i < m_jobs.size(); ++i) {
    if (m_jobs[i].section >= section) {
      m_startSection = section;
      m_next = i;
      return 0;
    }
  }
  return job::JOB_ERR_NO_JOB_AFTER_START;
}

MotionResult JobDataHandlerDouble::registerPublish(std::uint64_t dataId, const job::ISection* section,
                                                   const char* publisher, cmd::IContainer* container) {
  if (container == nullptr || m_data.count(dataId) != 0) return 0xF0000004u;
  m_data[dataId] = Entry{section, publisher != nullptr ? publisher : "", container};
  return 0;
}

MotionResult JobDataHandlerDouble::registerRead(std::uint64_t dataId, const job::ISection*, const char* reader) {
  readers.push_back(reader != nullptr ? reader : "");
  return m_data.count(dataId) != 0 ? 0 : job::JOB_ERR_NOT_PUBLISHED;
}

MotionResult JobDataHandlerDouble::readWhenAvailable(std::uint64_t dataId, const job::ISection*,
                                                     job::SectionMatchMode, const cmd::IContainer*& datum) {
  const auto it = m_data.find(dataId);
  if (it == m_data.end()) return job::JOB_ERR_NOT_PUBLISHED;
  datum = it->second.container;
  return 0;
}

JobEnv::JobEnv(bool withJobList, bool withDataHandler) : m_factory(::getObjFactory()) {
  if (withJobList) {
    std::unique_ptr<IAmCreatable> list = std::make_unique<JobListDouble>();
    m_factory->registerObj(list, ObjFactoryType::JOB_LIST);
  }
  if (withDataHandler) {
    std::unique_ptr<IAmCreatable> handler = std::make_unique<JobDataHandlerDouble>();
    m_factory->registerObj(handler, ObjFactoryType::JOB_DATA_HANDLER);
  }
  motion::jobs::ExtDepMgr::getInstance().setObjFactory(m_factory.get());
}

JobEnv::~JobEnv() { motion::jobs::ExtDepMgr::getInstance().setObjFactory(nullptr); }

std::uint32_t JobEnv::sectionSeq(const char* name) {
  std::uint32_t seq = 0;
  g_sectionMgr.getSeqNr(g_sectionMgr.findSection(name), seq);
  return seq;
}

void publishObj(job::IJobDataHandler* handler, job::IObjDatum& datum) {
  handler->registerPublish(job::IObjDatum::dataId(), job::getSectionMgr()->findSection("OBJ_DATA"), "kernel",
                           &datum);
}

}  // namespace cmdtest
