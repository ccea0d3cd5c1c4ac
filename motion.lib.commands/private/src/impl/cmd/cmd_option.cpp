/*
 * Wraps a specific option object behind the common option interface and supplies defaults for what
 * such an object need not implement. The wrapper checks the requested duration, asks the relations
 * table whether a command is suitable, and turns the option into jobs which it hands to the
 * command. Duration and parameters have to be set before the activation text is created, since
 * that text comes from the jobs.
 */
#include "motion/core/cmd/cmd_option.h"

#include "motion/core/cmd/cmd_opt_relations.h"
#include "motion/core/job/i_job_object.h"

namespace motion::core::cmd {

// PermOff maps to NO_CMD, which insertOption refuses, so switching off has to go through removal.
// An unknown value leaves the output untouched.
CmdResult GenericCmdOption::getDuration(CmdOptPermType perm, CmdOptDuration& duration) const {
  switch (perm) {
    case CmdOptPermType::Once:
      duration = CmdOptDuration::NEXT_CMD;
      return STS_OK;
    case CmdOptPermType::PermOn:
      duration = CmdOptDuration::PERMANENT;
      return STS_OK;
    case CmdOptPermType::PermOff:
      duration = CmdOptDuration::NO_CMD;
      return STS_OK;
  }
  return ERR_OPTION;
}

// By default there is nothing to stack: data and perm stay as the caller passed them, and the call
// succeeds.
CmdResult GenericCmdOption::prepareStackableCmdOption(IObj*, const ICmdOptHandler*, IContainer*&, CmdOptPermType&,
                                                      const dia::CmdSourceInfo&) const {
  return STS_OK;
}

CmdResult GenericCmdOption::getParameter(const IContainer*&) { return ERR_OPTION; }

// Null means no eternal default, so the handler keeps no prototype of such an option.
IContainer* GenericCmdOption::getEternalContainer(IObj*) { return nullptr; }

CmdOption::CmdOption(std::unique_ptr<GenericCmdOption>& option, const CmdTypeID& type, IObjFactory& factory,
                     std::uint32_t permittedPermTypes)
    : m_option(std::move(option)),
      m_permitted(permittedPermTypes),
      m_uniqueId(UniqueIdMap::getIdForCommandOption(type)),
      m_type(type),
      m_factory(factory) {}

CmdResult CmdOption::setDuration(CmdOptPermType perm) {
  const auto bit = static_cast<std::int32_t>(perm);
  // The permitted values form a bit mask: mask 6 accepts the values 1 and 2 and refuses 0. The
  // range test comes first because a shift by a negative or too large count is undefined.
  if (bit < 0 || bit > 31 || (m_permitted & (1u << bit)) == 0) {
    return ERR_INVALID_PARAMS;
  }
  // Works on a copy, so a refused request keeps the previous duration.
  CmdOptDuration duration = m_duration;
  const CmdResult r = m_option->getDuration(perm, duration);
  if (!isCmdFailure(r)) {
    m_duration = duration;
  }
  return r;
}

bool CmdOption::isRelevant(CmdUniqueTypeId type) const {
  return CmdOptRelations::getInstance().isRelated(type, m_uniqueId);
}

CmdResult CmdOption::addToCommand(ICmd* cmd, job::OptMetaInfo metaInfo) const {
  if (cmd == nullptr) {
    return ERR_INVALID_POINTER;
  }
  std::vector<job::IJobObject*> jobs = m_option->createJobs(&m_factory);
  if (jobs.empty()) {
    return ERR_JOB_ADD;
  }
  CmdResult answer = STS_OK;
  // A refused job does not stop the loop: later jobs are still offered, and those already taken
  // stay with the command.
  for (job::IJobObject* job : jobs) {
    (void)job->setCmdOptMetaInfo(metaInfo);
    const CmdResult r = cmd->addJob(job);
    if (isCmdFailure(r)) {
      // Not taken: still ours to free, and the caller learns of the first refusal.
      delete job;
      if (!isCmdFailure(answer)) {
        answer = r;
      }
    }
  }
  return answer;
}

CmdResult CmdOption::setParameter(const IContainer* data, const IObj* obj, dia::IDia* dia) {
  // The option takes the object and its diagnosis by reference.
  if (obj == nullptr || dia == nullptr) {
    return ERR_INVALID_POINTER;
  }
  return m_option->setParameter(data, m_factory, *obj, *dia);
}

CmdResult CmdOption::getParameter(const IContainer*& data) { return m_option->getParameter(data); }

// The jobs are created only for their text and deleted at once. The text is stored, so it has to
// be created again after the parameters change.
void CmdOption::createActivationString() {
  m_activation.clear();
  for (job::IJobObject* job : m_option->createJobs(&m_factory)) {
    if (!m_activation.empty()) {
      m_activation += ";";
    }
    m_activation += job->getJobString();
    delete job;
  }
}

IContainer* CmdOption::getEternalContainer(IObj* obj) { return m_option->getEternalContainer(obj); }

CmdResult CmdOption::prepareStackableCmdOption(IObj* obj, const ICmdOptHandler* handler, IContainer*& data,
                                               CmdOptPermType& perm, const dia::CmdSourceInfo& source) const {
  return m_option->prepareStackableCmdOption(obj, handler, data, perm, source);
}

std::uint32_t CmdOption::getCmdOptExitStrategy() { return m_option->getCmdOptExitStrategy(); }

}  // namespace motion::core::cmd
