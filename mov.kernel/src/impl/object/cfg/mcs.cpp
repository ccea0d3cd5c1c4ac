/*
 * Keeps named sets that each pair a joint transformation with its parameters and axis assignment.
 * Adding a set, or changing its transformation, rebuilds the parameters from the transformation's
 * description; adding or replacing one also validates it and stores the diagnoses by name. Sets
 * are held by shared pointer and replaced rather than edited once readers can see them, so a
 * reader keeps a consistent snapshot. m_mutex guards the maps, and adding, replacing or removing
 * sets is refused while the state machine is running.
 */
#include "motion/core/cfg/mcs.h"

#include <mutex>

#include "motion/core/debug_trace.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/motion_constants.h"
#include "motion/core/obj_factory.h"
#include "motion/core/obj_helper.h"
#include "motion/core/state/i_state_machine.h"
#include "motion/jobs/ext_dep_mgr.h"

namespace motion::core::cfg {

namespace {

// Looks up the transformation's prototype in the object factory. Null covers a missing factory, an
// unknown name and an object that is not an IJointTrafo, so callers need a single check.
const joint_trafo::IJointTrafo* findTrafo(const std::string& trafoName) {
  IObjFactory* factory = motion::jobs::ExtDepMgr::getInstance().getObjFactory();
  if (factory == nullptr) {
    return nullptr;
  }
  const IAmCreatable* proto = nullptr;
  if (isMotionFailure(factory->getConstObj(trafoName.c_str(), ObjFactoryType::JOINT_TRANSFORMATION, proto))) {
    return nullptr;
  }
  return dynamic_cast<const joint_trafo::IJointTrafo*>(proto);
}

// "motion/kin/*/cfg/coord-systems/mcs/*/param" with the kinematics and the set.
std::string paramPath(const std::string& kinName, const std::string& setName) {
  std::string path = provider_new::node_tree::KIN_MCS_PARAM;
  // Each pass fills the first star still left, so the order of the parts matters: with "robot" and
  // "base" the path becomes "motion/kin/robot/cfg/coord-systems/mcs/base/param".
  for (const std::string* part : {&kinName, &setName}) {
    const auto star = path.find('*');
    if (star != std::string::npos) {
      path.replace(star, 1, *part);
    }
  }
  return path;
}

}  // namespace

MCS::MCS(dia::IDia* dia, state::IStateMachine* stateMachine) : m_dia(dia), m_stateMachine(stateMachine) {}

MCS::~MCS() = default;

// Without a state machine this is false for every state, so none of the state restrictions apply.
bool MCS::inState(std::uint32_t state) const {
  return m_stateMachine != nullptr && m_stateMachine->getState() == state;
}

MotionResult MCS::addJntTrafoSet(const std::string& name, const MCSSet& set) {
  std::lock_guard<InheritMutex> lock(m_mutex);
  if (m_sets.count(name) != 0) {
    return MCS_NO_SUCH_SET;
  }
  if (inState(state::STATE_RUNNING)) {
    return MCS_NOT_ALLOWED_IN_STATE;
  }
  m_sets.emplace(name, std::make_shared<MCSSet>(set));
  // Parameters are completed first so that the validation sees the set as it will be used. The
  // validation result does not affect the return value; it is read through
  // getDiagnosesFromLastValidation().
  initParamData(name);
  validateNewParameters(name);
  m_dirty.store(true, std::memory_order_release);
  return MCS_OK;
}

// Copies the whole set and works in every state, unlike the overload that shares the stored
// object.
MotionResult MCS::getJntTrafoSet(const std::string& name, MCSSet& set) const {
  std::lock_guard<InheritMutex> lock(m_mutex);
  const auto it = m_sets.find(name);
  if (it == m_sets.end()) {
    return MCS_NO_SUCH_SET;
  }
  set = *it->second;
  return MCS_OK;
}

// Hands out the stored set without copying it. The caller's snapshot stays alive and unchanged
// when the set is later replaced or removed. Refused during configuration.
MotionResult MCS::getJntTrafoSet(const std::string& name, std::shared_ptr<const MCSSet>& set) {
  if (inState(state::STATE_CONFIGURATION)) {
    return MCS_NOT_ALLOWED_IN_STATE;
  }
  std::lock_guard<InheritMutex> lock(m_mutex);
  const auto it = m_sets.find(name);
  if (it == m_sets.end()) {
    return MCS_NO_SUCH_SET;
  }
  set = it->second;
  return MCS_OK;
}

MotionResult MCS::setJntTrafoSet(const std::string& name, const MCSSet& set) {
  std::lock_guard<InheritMutex> lock(m_mutex);
  const auto it = m_sets.find(name);
  if (it == m_sets.end()) {
    return MCS_NO_SUCH_SET;
  }
  if (inState(state::STATE_RUNNING)) {
    return MCS_NOT_ALLOWED_IN_STATE;
  }
  // Must be compared before the stored set is replaced below. With the same transformation the
  // caller's parameters are kept as given; only a different one makes initParamData() rebuild
  // them.
  const bool sameTrafo = it->second->jntTrafo == set.jntTrafo;
  it->second = std::make_shared<MCSSet>(set);
  if (!sameTrafo) {
    initParamData(name);
  }
  validateNewParameters(name);
  m_dirty.store(true, std::memory_order_release);
  return MCS_OK;
}

MotionResult MCS::removeJntTrafoSet(const std::string& name) {
  std::lock_guard<InheritMutex> lock(m_mutex);
  const auto it = m_sets.find(name);
  if (it == m_sets.end()) {
    return MCS_NO_SUCH_SET;
  }
  if (inState(state::STATE_RUNNING)) {
    return MCS_NOT_ALLOWED_IN_STATE;
  }
  m_sets.erase(it);
  m_dirty.store(true, std::memory_order_release);
  return MCS_OK;
}

MotionResult MCS::remAllJntTrafoData() {
  if (inState(state::STATE_RUNNING)) {
    return MCS_NOT_ALLOWED_IN_STATE;
  }
  std::lock_guard<InheritMutex> lock(m_mutex);
  m_sets.clear();
  m_dirty.store(true, std::memory_order_release);
  return MCS_OK;
}

std::vector<std::string> MCS::getJntTrafoSetNames() const {
  std::lock_guard<InheritMutex> lock(m_mutex);
  std::vector<std::string> names;
  names.reserve(m_sets.size());
  for (const auto& [name, set] : m_sets) {
    names.push_back(name);
  }
  return names;
}

// Swaps in a changed copy, because readers may still hold the old set. The mark does not count as
// a configuration change, so m_dirty stays as it is, and an unknown name is ignored.
void MCS::setJntTrafoSetValid(const std::string& name, bool valid) {
  std::lock_guard<InheritMutex> lock(m_mutex);
  const auto it = m_sets.find(name);
  if (it == m_sets.end()) {
    return;
  }
  auto changed = std::make_shared<MCSSet>(*it->second);
  changed->valid = valid;
  it->second = std::move(changed);
}

// Empty if no validation has stored a result under this name, for instance because there was no
// object factory at the time.
std::shared_ptr<IDiagCollector> MCS::getDiagnosesFromLastValidation(const std::string& name) const {
  std::lock_guard<InheritMutex> lock(m_mutex);
  const auto it = m_lastDiagnoses.find(name);
  // A stored collector is never written again (a new validation replaces
  // it), so readers share it.
  if (it == m_lastDiagnoses.end()) {
    return {};
  }
  return it->second;
}

MotionResult MCS::getJntTrafoUIData(const std::string& name, std::string& data) const {
  std::lock_guard<InheritMutex> lock(m_mutex);
  const auto it = m_sets.find(name);
  if (it == m_sets.end()) {
    return MCS_NO_SUCH_SET;
  }
  data = it->second->uiData;
  return MCS_OK;
}

MotionResult MCS::setJntTrafoUIData(const std::string& name, const std::string& data) {
  std::lock_guard<InheritMutex> lock(m_mutex);
  const auto it = m_sets.find(name);
  if (it == m_sets.end()) {
    return MCS_NO_SUCH_SET;
  }
  // Copy, change, swap: the old object may be shared with readers and must not be written.
  auto changed = std::make_shared<MCSSet>(*it->second);
  changed->uiData = data;
  it->second = std::move(changed);
  m_dirty.store(true, std::memory_order_release);
  return MCS_OK;
}

// Returns a raw pointer that stays usable after the set is changed or removed, because the values
// live in m_allHandedParams, to which this method only appends. Repeated calls give the same
// pointer while parameters and axis assignment are equal. After a change a new object is handed
// out, and holders of the old pointer go on reading the old values.
const joint_trafo::ParamValues* MCS::getJntTrafoParamValues(const std::string& name) {
  std::lock_guard<InheritMutex> lock(m_mutex);
  const auto it = m_sets.find(name);
  if (it == m_sets.end()) {
    return nullptr;
  }
  HandedParams& handed = m_handedParams[name];
  const MCSSet& set = *it->second;
  // A mark of validity alone makes a new stored set with the same values.
  const bool same = handed.from != nullptr && handed.values != nullptr &&
                    handed.from->paramGroups == set.paramGroups && handed.from->axisAssignment == set.axisAssignment;
  if (!same) {
    auto values = std::make_unique<joint_trafo::ParamValues>();
    values->params = set.paramGroups;
    values->axisAssignment = set.axisAssignment;
    handed.values = values.get();
    m_allHandedParams.push_back(std::move(values));
  }
  // Remembers the set just compared. Holding it by shared pointer keeps it available for the next
  // comparison even if it is replaced meanwhile.
  handed.from = it->second;
  return handed.values;
}

// Rebuilds the parameters so that they match the transformation's description exactly: described
// ones are created, others are dropped. It writes into the stored set directly, so it may run only
// under m_mutex and on a set just created, before a reader can have it. Without a factory the set
// stays untouched; with an unknown transformation it ends up with no parameters.
void MCS::initParamData(const std::string& name) {
  const auto stored = m_sets.find(name);
  if (motion::jobs::ExtDepMgr::getInstance().getObjFactory() == nullptr || stored == m_sets.end()) {
    return;
  }
  MCSSet& set = *stored->second;
  const McsParamGroups kept = std::move(set.paramGroups);
  set.paramGroups.clear();
  const joint_trafo::IJointTrafo* trafo = findTrafo(set.jntTrafo);
  if (trafo == nullptr) {
    return;
  }
  for (const joint_trafo::CfgParamDescription& p : trafo->getParameterDescription().parameters) {
    joint_trafo::ParamValue fresh;
    switch (p.varType) {
      case joint_trafo::CFG_VAR_DOUBLE: fresh = 0.0; break;
      case joint_trafo::CFG_VAR_INT64: fresh = std::int64_t{0}; break;
      case joint_trafo::CFG_VAR_STRING: fresh = std::string(); break;
      default:
        MOV_TRACE_ERR("Unsupported type %u in joint transformation '%s'", static_cast<unsigned>(p.varType),
                      set.jntTrafo.c_str());
        continue;
    }
    const auto group = kept.find(p.group);
    if (group != kept.end()) {
      const auto value = group->second.find(p.name);
      // The old value survives only if its type still fits. A "len" stored as the double 2.5
      // becomes 0 when the new transformation describes it as an integer. The comparison requires
      // the CFG_VAR_ values to equal the positions of the alternatives in ParamValue.
      if (value != group->second.end() && value->second.index() == static_cast<std::size_t>(p.varType)) {
        fresh = value->second;
      }
    }
    set.paramGroups[p.group][p.name] = std::move(fresh);
  }
}

// Runs under the caller's lock, so a transformation's validateCfg() executes with m_mutex held. An
// unknown transformation is recorded as a diagnosis and not treated as a failure of the call.
void MCS::validateNewParameters(const std::string& name) {
  std::shared_ptr<IDiagCollector> collector(createDiagCollectorObject());
  const auto stored = m_sets.find(name);
  if (!collector || motion::jobs::ExtDepMgr::getInstance().getObjFactory() == nullptr || stored == m_sets.end()) {
    return;
  }
  const MCSSet& set = *stored->second;
  const std::string kinName = m_dia != nullptr ? m_dia->getObjNameRef() : std::string();
  const std::string path = paramPath(kinName, name);
  if (const joint_trafo::IJointTrafo* trafo = findTrafo(set.jntTrafo)) {
    collector->setUriBasePath(path);
    joint_trafo::ParamValues values;
    values.params = set.paramGroups;
    values.axisAssignment = set.axisAssignment;
    trafo->validateCfg(values, *collector);
  } else {
    collector->addDiagnosis(DIA_MAIN_CFG_OTHER, 0x0C560258, path, "transformation: %s", set.jntTrafo.c_str());
  }
  // Published only after it is completely filled, since readers share the collector from here on.
  m_lastDiagnoses[name] = std::move(collector);
}

}  // namespace motion::core::cfg
