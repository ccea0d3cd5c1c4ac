/*
 * Keeps the options set for one axis or kinematics object in up to three slots per name: a once
 * slot, a permanent slot and an eternal default. insertOption fills a slot, and addToCommand picks
 * one option per name for each new command, hands it over with a meta value derived from the slot
 * states, and then moves those states on. A text of the options in force is cached and rebuilt
 * when slots change. init must come before the eternal options are prepared. Options dropped by a
 * reset wait in a garbage list until gcTrigger destroys them.
 */
#include "motion/core/cmd_buffer/cmd_opt_handler.h"

#include <pthread.h>

#include <new>
#include <utility>
#include <vector>

#include "impl/cmd/new_or_null.h"
#include "motion/core/cmd/cmd_result.h"
#include "motion/core/debug_trace.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/i_job_object.h"

namespace motion::core::cmd {

namespace {

// A lock the system refuses is a failure of the operation, never an
// exception: the handler's callers are behind the kernel's C interface.
class Lock {
 public:
  explicit Lock(InheritMutex& m) : m_m(m), m_error(pthread_mutex_lock(m_m.native())) {}
  ~Lock() {
    // A mutex that was never acquired must not be unlocked, so the destructor acts only on a
    // successful lock. Users have to test the object before touching shared state.
    if (m_error == 0) {
      m_m.unlock();
    }
  }
  explicit operator bool() const { return m_error == 0; }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  InheritMutex& m_m;
  int m_error;
};

}  // namespace

// Ownership moves to the handler only on success; on each error return the caller's pointer still
// holds the option. The activation text is created before the slot is filled because
// updateCmdOptString reads it straight afterwards.
CmdResult CmdOptHandler::insertOption(const std::string& name, std::unique_ptr<ICmdOption>& option) {
  if (!option) {
    return ERR_INVALID_POINTER;
  }
  Lock lock(m_mutex);
  if (!lock) {
    return ERR_NOK;
  }
  const auto d = static_cast<std::uint32_t>(option->getDuration());
  if (d == 0) {
    MOV_TRACE_ERR("CmdOptDuration::NO_CMD for %s is not valid", name.c_str());
    return ERR_OPTION;
  }
  option->createActivationString();
  addCmdOptionToMap(name, option, d);
  updateCmdOptString();
  return STS_OK;
}

// Duration 1 or 2 goes to the once slot, 4 to the eternal slot and the rest to the permanent slot.
// The caller holds the lock and has already refused 0.
void CmdOptHandler::addCmdOptionToMap(const std::string& name, std::unique_ptr<ICmdOption>& option,
                                      std::uint32_t duration) {
  OptionData& data = m_options[name];
  // Taken over only once its slot is certain; the option it replaces goes at once.
  if (duration == 1 || duration == 2) {
    // The once state counts the commands left: 0 is dropped after the next application, 1 survives
    // it as state 2 and is dropped after the second. A replacement inherits the progress of its
    // predecessor, so an option replacing one in state 2 starts at 3 and is reported as replaced.
    // State -1 marks a slot emptied by a reset, which passes nothing on.
    std::int32_t state = duration == 1 ? 0 : 1;
    if (data.once.has_value() && data.once->state != -1) {
      state = data.once->state == 2 ? 3 : data.once->state;
    }
    data.once = Slot{std::move(option), state};
  } else if (duration == 4) {
    data.eternal = Slot{std::move(option), 0};
  } else {
    // State 2 tells the next command that an applied option was replaced. This also covers state
    // 3, so inserting the option again cancels a pending removal.
    const bool applied = data.perm.has_value() && data.perm->state >= 1;
    data.perm = Slot{std::move(option), applied ? 2 : 0};
  }
}

CmdResult CmdOptHandler::removeOption(const std::string& name) { return removeOptLogic(name, false); }

CmdResult CmdOptHandler::removeOptionWithoutExit(const std::string& name) { return removeOptLogic(name, true); }

// Only the permanent slot can be removed: an unknown name gives ERR_UNKNOWNTYPE, a name without
// that slot ERR_OPTION.
CmdResult CmdOptHandler::removeOptLogic(const std::string& name, bool withoutExit) {
  Lock lock(m_mutex);
  if (!lock) {
    return ERR_NOK;
  }
  auto it = m_options.find(name);
  if (it == m_options.end()) {
    return ERR_UNKNOWNTYPE;
  }
  OptionData& data = it->second;
  if (!data.perm.has_value()) {
    return ERR_OPTION;
  }
  // An option with exit strategy 1 has to reach one more command. State 3 keeps it until
  // addToCommand has applied it as OPT_META_PERM_LAST_BEFORE_REMOVAL, after which switchPermState
  // drops the slot.
  if (!withoutExit && data.perm->option && data.perm->option->getCmdOptExitStrategy() == 1) {
    data.perm->state = 3;
    return STS_OK;
  }
  data.perm.reset();
  if (!data.once.has_value() && !data.eternal.has_value()) {
    m_options.erase(it);
  }
  updateCmdOptString();
  return STS_OK;
}

// Reads the states without changing them, so it must run before the switch methods. A once slot
// takes precedence, and in state 2 the answer depends on whether a permanent or eternal option can
// take over again.
job::OptMetaInfo CmdOptHandler::getMetaInfo(const OptionData& d) {
  using namespace job;
  if (d.once.has_value()) {
    const bool other = d.perm.has_value() || d.eternal.has_value();
    if (d.once->state == 2) {
      return other ? OPT_META_PERM_AFTER_ONCE : OPT_META_ONCE_SECOND_CMD;
    }
    if (d.once->state == 3) {
      return other ? OPT_META_ONCE_REPLACED_LAST_OVER_PERM : OPT_META_ONCE_REPLACED_LAST;
    }
    if (d.perm.has_value()) {
      return d.perm->state != 0 ? OPT_META_ONCE_OVER_APPLIED_PERM : OPT_META_ONCE_OVER_NEW_PERM;
    }
    if (d.eternal.has_value()) {
      return d.eternal->state != 0 ? OPT_META_ONCE_OVER_APPLIED_PERM : OPT_META_ONCE_OVER_NEW_PERM;
    }
    return OPT_META_ONCE;
  }
  if (d.perm.has_value()) {
    switch (d.perm->state) {
      case 0:
        return OPT_META_PERM_FIRST_CMD;
      case 1:
        return OPT_META_PERM_APPLIED_BEFORE;
      case 3:
        return OPT_META_PERM_LAST_BEFORE_REMOVAL;
      default:
        return OPT_META_PERM_REPLACED;
    }
  }
  return d.eternal.has_value() && d.eternal->state != 0 ? OPT_META_PERM_APPLIED_BEFORE : OPT_META_PERM_FIRST_CMD;
}

CmdResult CmdOptHandler::addToCommand(ICmd* cmd) {
  if (cmd == nullptr) {
    return ERR_INVALID_POINTER;
  }
  Lock lock(m_mutex);
  if (!lock) {
    return ERR_NOK;
  }
  // Copied before any slot moves on, so that the command's text still names the once options which
  // this very command uses up.
  const std::string before = m_optString;
  bool changed = false;
  for (auto it = m_options.begin(); it != m_options.end();) {
    OptionData& d = it->second;
    const job::OptMetaInfo meta = getMetaInfo(d);
    ICmdOption* chosen = nullptr;
    // After a once option in state 2, a permanent or eternal option of the same name is applied
    // again, and the once option only lives on to mark this transition.
    if (d.once.has_value() && meta != job::OPT_META_PERM_AFTER_ONCE) {
      chosen = d.once->option.get();
    } else if (d.perm.has_value()) {
      chosen = d.perm->option.get();
    } else if (d.eternal.has_value()) {
      chosen = d.eternal->option.get();
    }
    // States advance only when the option is relevant to the command. A once option for motion
    // commands therefore stays waiting while unrelated commands pass.
    if (tryToApplyCmdOption(chosen, cmd, meta)) {
      changed = switchOnceState(d) || changed;
      changed = switchPermState(d) || changed;
      switchEternalState(d);
    }
    if (!d.once.has_value() && !d.perm.has_value() && !d.eternal.has_value()) {
      it = m_options.erase(it);
      changed = true;
    } else {
      ++it;
    }
  }
  cmd->setCmdOptString(before);
  if (changed) {
    updateCmdOptString();
  }
  // A kinematics command keeps the coordinate-system versions it was made
  // under; a transition is only blended between commands of equal versions.
  if (kin::IKinCmd* kin = cmd->toIKinCmd()) {
    kin->setCOSChangeCounter(m_cosCounter);
  }
  return STS_OK;
}

// True means that the option was relevant, not that the command took its jobs, since the status of
// the option is dropped.
bool CmdOptHandler::tryToApplyCmdOption(const ICmdOption* option, ICmd* cmd, job::OptMetaInfo metaInfo) {
  if (option == nullptr || !option->isRelevant(cmd->getUniqueTypeId())) {
    return false;
  }
  (void)option->addToCommand(cmd, metaInfo);
  return true;
}

// Returns true only when the slot is dropped. An option of duration 2 goes from state 1 to 2 at
// the first command and leaves at the second.
bool CmdOptHandler::switchOnceState(OptionData& d) {
  if (!d.once.has_value()) {
    return false;
  }
  const std::int32_t s = d.once->state;
  if (s == 1 || s == 3) {
    d.once->state = 2;
    return false;
  }
  d.once.reset();
  return true;
}

// State 3 has now reached its last command, so the slot goes; the other live states all settle at
// 1, applied before.
bool CmdOptHandler::switchPermState(OptionData& d) {
  if (!d.perm.has_value()) {
    return false;
  }
  const std::int32_t s = d.perm->state;
  if (s == 3 || s == -1) {
    d.perm.reset();
    return true;
  }
  d.perm->state = 1;
  return false;
}

void CmdOptHandler::switchEternalState(OptionData& d) {
  if (d.eternal.has_value()) {
    d.eternal->state = 1;
  }
}

// Once and permanent options move to the garbage list rather than being destroyed under the lock.
// Eternal options stay and return to state 0, so the next relevant command receives them as new.
CmdResult CmdOptHandler::resetAllCmdOptions() {
  {
    Lock lock(m_mutex);
    if (!lock) {
      return ERR_NOK;
    }
    for (auto& [name, d] : m_options) {
      (void)name;
      for (auto* slot : {&d.once, &d.perm}) {
        if (slot->has_value()) {
          m_garbage.push_back(std::move((*slot)->option));
          (*slot)->state = -1;
        }
      }
      if (d.eternal.has_value()) {
        d.eternal->state = 0;
      }
    }
    // Only the eternal options remain in force, so the text saved by insertEternalOpt replaces a
    // rebuild.
    m_optString = m_eternalOptString;
    // Under the same lock, so a reset never answers STS_OK without it.
    countCOSChange(kin::CmdTargetCOS::UNDEF);
  }
  return STS_OK;
}

CmdResult CmdOptHandler::getDataOfOption(const std::string& name, const IContainer*& data) {
  Lock lock(m_mutex);
  if (!lock) {
    return ERR_NOK;
  }
  ICmdOption* opt = inForce(name);
  return opt == nullptr ? ERR_OPTION_NOT_ACTIVE : opt->getParameter(data);
}

// Looks only in the slot asked for, without falling back to another one. Eternal options are not
// reachable here, and PermOff gives ERR_OPTION_NOT_ACTIVE.
CmdResult CmdOptHandler::getDataOfOption(const std::string& name, const IContainer*& data, CmdOptPermType type) {
  Lock lock(m_mutex);
  if (!lock) {
    return ERR_NOK;
  }
  auto it = m_options.find(name);
  if (it == m_options.end()) {
    return ERR_OPTION_NOT_ACTIVE;
  }
  const OptionData& d = it->second;
  ICmdOption* opt = nullptr;
  if (type == CmdOptPermType::Once && holds(d.once)) {
    opt = d.once->option.get();
  } else if (type == CmdOptPermType::PermOn && holds(d.perm)) {
    opt = d.perm->option.get();
  }
  return opt == nullptr ? ERR_OPTION_NOT_ACTIVE : opt->getParameter(data);
}

// Returns a copy because the cached text may change once the lock is released. A refused lock
// gives the same empty text as no options.
std::string CmdOptHandler::getCmdOptString() const {
  Lock lock(m_mutex);
  if (!lock) {
    return {};
  }
  return m_optString;
}

void CmdOptHandler::increaseCOSVersion(kin::CmdTargetCOS cos) {
  Lock lock(m_mutex);
  if (!lock) {
    return;
  }
  countCOSChange(cos);
}

// The caller must hold the lock. UNDEF counts as a change of both systems: from all 5, pcs 2, mcs
// 3 it leads to 6, 3, 4, while PCS alone gives 6, 3, 3.
void CmdOptHandler::countCOSChange(kin::CmdTargetCOS cos) {
  ++m_cosCounter.all;
  if (cos == kin::CmdTargetCOS::UNDEF) {
    ++m_cosCounter.pcs;
    ++m_cosCounter.mcs;
  } else if (cos == kin::CmdTargetCOS::PCS) {
    ++m_cosCounter.pcs;
  } else if (cos == kin::CmdTargetCOS::MCS) {
    ++m_cosCounter.mcs;
  }
}

CmdResult CmdOptHandler::init(IGenericCmdOptionFactory* factory, IObj* obj) {
  if (factory == nullptr || obj == nullptr) {
    return ERR_INVALID_POINTER;
  }
  Lock lock(m_mutex);
  if (!lock) {
    return ERR_NOK;
  }
  m_factory = factory;
  m_obj = obj;
  // Room reserved ahead lets resetAllCmdOptions queue up to 200 options without allocating while
  // it holds the lock.
  if (m_garbage.capacity() < 200) {
    m_garbage.reserve(200);
  }
  return STS_OK;
}

CmdResult CmdOptHandler::gcTrigger() {
  std::vector<std::unique_ptr<ICmdOption>> doomed;
  {
    Lock lock(m_mutex);
    if (!lock) {
      return ERR_NOK;
    }
    if (m_garbage.empty()) {
      return STS_OK;
    }
    // Reserving the same capacity before the swap is what leaves the handler's list with its room.
    doomed.reserve(m_garbage.capacity());
    doomed.swap(m_garbage);
  }
  // Destroyed outside the lock; the emptied list keeps its room.
  doomed.clear();
  return STS_OK;
}

CmdResult CmdOptHandler::prepareAllEternalCmdOptBeforeRunning() {
  IGenericCmdOptionFactory* factory = nullptr;
  IObj* obj = nullptr;
  {
    Lock lock(m_mutex);
    if (!lock) {
      return ERR_NOK;
    }
    factory = m_factory;
    obj = m_obj;
  }
  if (obj == nullptr) {
    MOV_TRACE_ERR("No object available in the command option handler; init() not called!");
    return STS_OK;
  }
  // The options are built without the lock: an option may ask this handler
  // for the options in force while it takes its parameters.
  const ObjectType type = obj->toIObjKin() != nullptr ? ObjectType::Kinematics : ObjectType::Axis;
  if (factory != nullptr) {
    for (const std::string& name : factory->getAllCmdOptionNames(type)) {
      std::unique_ptr<ICmdOption> owned = createOption(*factory, type, name);
      // Only options that supply an eternal container become prototypes; the others are destroyed
      // at the end of the iteration.
      if (owned && owned->getEternalContainer(obj) != nullptr) {
        m_eternalPrototypes[name] = std::move(owned);
      }
    }
  }
  return insertEternalOpt(factory, obj, type);
}

std::unique_ptr<ICmdOption> CmdOptHandler::createOption(IGenericCmdOptionFactory& factory, ObjectType type,
                                                        const std::string& name) {
  ICmdOption* raw = nullptr;
  std::string error;
  const CmdResult r = factory.createCmdOption(CmdTypeID{type, name}, raw, error);
  // Whatever the factory hands out is ours; a status other than STS_OK is
  // no failure.
  std::unique_ptr<ICmdOption> owned(raw);
  if (isCmdFailure(r)) {
    owned.reset();
  }
  return owned;
}

// Builds a fresh option per prototype, with the prototype's container as its parameters. One that
// cannot be created or set up is skipped, so a single failure does not block the rest.
CmdResult CmdOptHandler::insertEternalOpt(IGenericCmdOptionFactory* factory, IObj* obj, ObjectType type) {
  if (factory == nullptr) {
    return STS_OK;
  }
  for (auto& [name, proto] : m_eternalPrototypes) {
    std::unique_ptr<ICmdOption> owned = createOption(*factory, type, name);
    if (!owned || isCmdFailure(owned->setDuration(CmdOptPermType::PermOn)) ||
        isCmdFailure(owned->setParameter(proto->getEternalContainer(obj), obj, obj->getDiagnosis()))) {
      continue;
    }
    owned->createActivationString();
    // In its slot before the next one is set up, which may ask for it.
    Lock lock(m_mutex);
    if (!lock) {
      return ERR_NOK;
    }
    m_options[name].eternal = Slot{std::move(owned), 0};
  }
  Lock lock(m_mutex);
  if (!lock) {
    return ERR_NOK;
  }
  updateCmdOptString();
  // The saved text covers eternal options alone only while no once or permanent slot is filled, so
  // this has to run before such options are inserted.
  m_eternalOptString = m_optString;
  return STS_OK;
}

// Takes one option per name in the order once, permanent, eternal, and joins the texts with
// semicolons. The caller holds the lock.
void CmdOptHandler::updateCmdOptString() {
  m_optString.clear();
  for (const auto& [name, d] : m_options) {
    (void)name;
    const ICmdOption* opt = nullptr;
    if (holds(d.once)) {
      opt = d.once->option.get();
    } else if (holds(d.perm)) {
      opt = d.perm->option.get();
    } else if (d.eternal.has_value()) {
      opt = d.eternal->option.get();
    }
    if (opt == nullptr) {
      continue;
    }
    if (!m_optString.empty()) {
      m_optString += ";";
    }
    m_optString += opt->getActivationString();
  }
}

ICmdOptHandler* createCmdOptHandler() { return newOrNull<CmdOptHandler>(); }

}  // namespace motion::core::cmd
