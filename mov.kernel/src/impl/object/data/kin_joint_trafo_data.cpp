/*
 * Decides whether the axes and joint transformations of a kinematics can be derived from its
 * configuration without ambiguity, and if so sets them up as a fallback. The axis check produces a
 * table of axis names by joint index, which the transformation check then uses to verify axis
 * assignments. Findings go into two collectors, one for axes and one for transformations, which
 * are emptied at the start of their check. The set-up attaches the unambiguous axes to the master,
 * builds new transformation instances on local copies and publishes them under the mutex.
 */
#include "motion/core/data/kin_joint_trafo_data.h"

#include <cstdint>
#include <variant>

#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/coupling/obj_master_slave.h"
#include "motion/core/i_obj.h"
#include "motion/core/joint_trafo/capability_helper.h"
#include "motion/core/obj_axs.h"
#include "motion/core/obj_factory.h"
#include "motion/core/obj_manager/i_object_manager.h"

namespace motion::core::data {

namespace {

// First of the two codes passed with each finding here; the second one tells the findings apart.
constexpr std::uint32_t kMain = 0x090F0052;
constexpr std::uint32_t kMaxIndex = KIN_JNT_TRAFO_INDICES - 1;

const char* trafoTypeName(std::uint32_t type) {
  switch (type) {
    case joint_trafo::BASE:
      return "BASE";
    case joint_trafo::ORIENTATION:
      return "ORIENTATION";
    case joint_trafo::ADDITIONAL:
      return "ADDITIONAL";
    default:
      return "INVALID";
  }
}

// Only used to word a finding. An unknown value gives an empty string, so the message can still be
// formatted.
const char* axisTypeName(std::uint32_t type) {
  switch (type) {
    case cfg::AXS_TYPE_LINEAR:
      return "LINEAR";
    case cfg::AXS_TYPE_ROTATIONAL:
      return "ROTATIONAL";
    case 2:
      return "UNDEFINED";
    default:
      return "";
  }
}

const char* requiredTypeName(std::uint32_t type) {
  switch (type) {
    case joint_trafo::AXIS_TYPE_ANY:
      return "ANY";
    case joint_trafo::AXIS_TYPE_LINEAR:
      return "LINEAR";
    case joint_trafo::AXIS_TYPE_ROTATIONAL:
      return "ROTATIONAL";
    default:
      return "INVALID";
  }
}

std::string kinPath(const std::string& kinName, const char* rest) { return "motion/kin/" + kinName + rest; }

// The interface offers the MCS sets only through its non-const accessor;
// the check only reads them.
cfg::IMcs* mcsOf(const cfg::IKinCfg& cfg) { return const_cast<cfg::IKinCfg&>(cfg).getMcsInterface(); }

}  // namespace

KinJointTrafoData::KinJointTrafoData()
    : m_axesDiag(createDiagCollectorObject()), m_trafoDiag(createDiagCollectorObject()) {}

KinJointTrafoData::~KinJointTrafoData() = default;

bool KinJointTrafoData::useAxisTrafoFallback(const cfg::IKinCfg& cfg) {
  return cfg.getFlatItems().getItem<std::uint32_t>(cfg::KinCfgFlatItemsEnum::AUTO_TRAFO_SELECTION) != 0;
}

bool KinJointTrafoData::useKinAxesFallback(const cfg::IKinCfg& cfg) {
  return cfg.getFlatItems().getItem<std::uint32_t>(cfg::KinCfgFlatItemsEnum::AUTO_AXS_ACTUAL_VALUES) != 0;
}

// Check without set-up: no axis is attached and no transformation is built. The result is dropped,
// as the findings stay in the two collectors for getCheckErrorsAxes and getCheckErrorsJointTrafo.
void KinJointTrafoData::checkForUnambiguousCfg(const cfg::IKinCfg& cfg, const std::string& kinName) {
  (void)checkForUnambiguousCfgInternal(cfg, kinName, false);
}

void KinJointTrafoData::checkForUnambiguousCfgAndSetupFallback(const cfg::IKinCfg& cfg, IObjMaster& master,
                                                              const std::string& kinName) {
  const Check check = checkForUnambiguousCfgInternal(cfg, kinName, true);
  // The axes are attached even if the axis check failed, because the table holds only names that
  // passed on their own. With axes at indices 0, 1 and 1, the one at 0 is attached and the two at
  // 1 are not.
  setupFallbackForUnambiguousAxes(cfg, master, check.names);
  cfg::IMcs* mcs = mcsOf(cfg);
  // Built on copies outside the lock (the transformation's init runs
  // here), then handed over under it, where the readers take them.
  JntTrafoData base;
  JntTrafoData ori;
  {
    // A cleared transformation loses its name and instance; the record of
    // its set stays as the last set-up read it.
    std::lock_guard<InheritMutex> lock(m_mutex);
    // These names were written by the check just above, so the copy has to come after it. An empty
    // name means that no set was accepted for that role.
    base.mcsSetName = m_base.mcsSetName;
    base.mcsSet = m_base.mcsSet;
    ori.mcsSetName = m_ori.mcsSetName;
    ori.mcsSet = m_ori.mcsSet;
  }
  if (check.trafosOk && mcs != nullptr) {
    setupJointTrafoDataForFallback(*mcs, base);
    // With a single base set the orientation name is empty, and this call then leaves ori without
    // a transformation.
    setupJointTrafoDataForFallback(*mcs, ori);
  } else {
    clearJointTrafoData(base);
    clearJointTrafoData(ori);
  }
  std::lock_guard<InheritMutex> lock(m_mutex);
  // Both records are replaced under one lock. A reader that fetched a transformation earlier
  // shares its ownership and can finish with the old instance.
  m_base = std::move(base);
  m_ori = std::move(ori);
}

KinJointTrafoData::Check KinJointTrafoData::checkForUnambiguousCfgInternal(const cfg::IKinCfg& cfg, const std::string& kinName,
                                                          bool setup) {
  {
    std::lock_guard<InheritMutex> lock(m_mutex);
    // Restores the regular base paths on each run, since a disabled fallback redirects them to its
    // setting. The block releases the mutex before the two checks, which lock it themselves.
    m_axesDiag->setUriBasePath(kinPath(kinName, "/cfg/kin-axs"));
    m_trafoDiag->setUriBasePath(kinPath(kinName, "/cfg/coord-systems/mcs"));
  }
  Check check;
  check.axesOk = areAxesUnambiguous(cfg, kinName, check.names);
  // Must run after the axis check, which fills the names that the axis assignments are compared
  // with.
  check.trafosOk = areJointTrafosUnambiguous(cfg, kinName, check.names, setup);
  return check;
}

// Fills names with the axis for each joint index and leaves an index empty if it has no axis or no
// unambiguous one. A faulty axis is reported and skipped, so one run collects the findings of the
// others too. The return value is false if the fallback is disabled or an axis entry is faulty.
bool KinJointTrafoData::areAxesUnambiguous(const cfg::IKinCfg& cfg, const std::string& kinName, Names& names) {
  std::lock_guard<InheritMutex> lock(m_mutex);
  m_axesDiag->clear();
  names = {};
  if (!useKinAxesFallback(cfg)) {
    // The finding concerns the switch and not an axis, so the path is pointed at the setting.
    // names is already empty here, so no axis gets attached.
    m_axesDiag->setUriBasePath(kinPath(kinName, "/cfg/coord-systems/settings/use-kin-axes-fallback"));
    m_axesDiag->addDiagnosis(kMain, 0x0C5602BE, "", "Fallback for kinematics axes disabled");
    return false;
  }
  bool ok = true;
  std::array<std::uint32_t, KIN_JNT_TRAFO_INDICES> claims{};
  for (const std::string& axis : cfg.getKinAxsNames()) {
    const auto meaning = cfg.getKinAxsMeaning(axis);
    if (!meaning) {
      m_axesDiag->addDiagnosis(kMain, 0x0C5602B1, "/" + axis, "Can't read configuration of axis %s", axis.c_str());
      ok = false;
      continue;
    }
    if (*meaning > kMaxIndex) {
      m_axesDiag->addDiagnosis(kMain, 0x0C5602B5, "/" + axis + "/meaning",
                               "Axis %s is configured to invalid index %u (must be less than %u)", axis.c_str(),
                               static_cast<unsigned>(*meaning), static_cast<unsigned>(KIN_JNT_TRAFO_INDICES));
      ok = false;
      continue;
    }
    const auto dir = cfg.getKinAxsDir(axis);
    // A direction that cannot be read becomes 0 and is then caught by the same test as a wrong
    // value, since only 1 and -1 pass.
    const std::int32_t d = dir ? static_cast<std::int32_t>(*dir) : 0;
    if (d != 1 && d != -1) {
      m_axesDiag->addDiagnosis(kMain, 0x0C5602B4, "/" + axis + "/dir", "Axis %s is configured to invalid direction",
                               axis.c_str());
      ok = false;
      continue;
    }
    const std::uint32_t index = *meaning;
    // Counted only after the entry has passed the tests above, so a faulty axis cannot block the
    // index for a good one. If A and B are both at index 2, B raises the count to 2 and is
    // reported against A, whose name is still in the table.
    if (++claims[index] > 1) {
      m_axesDiag->addDiagnosis(kMain, 0x0C5602B6, "", "Axes %s and %s are both at index %u", axis.c_str(),
                               names[index].c_str(), static_cast<unsigned>(index));
      ok = false;
      continue;
    }
    names[index] = axis;
  }
  for (std::uint32_t index = 0; index < KIN_JNT_TRAFO_INDICES; ++index) {
    // Clears the first claimant of a contested index as well. In the example of A and B the count
    // is 2, so A is dropped too and neither of them is chosen by its order.
    if (claims[index] != 1) {
      names[index].clear();
      continue;
    }
    // Without an object for this axis the search in other kinematics is skipped, and the name
    // stays in the table.
    if (m_objects == nullptr || m_objects->findObject(names[index].c_str(), ObjectType::Axis) == nullptr) {
      continue;
    }
    std::vector<std::string> kinematics;
    m_objects->getMotionObjectNames(kinematics, ObjectType::Kinematics);
    for (const std::string& otherName : kinematics) {
      // The kinematics under check is skipped, as it would otherwise find its own axis and report
      // a conflict with itself.
      IObj* other = otherName == kinName ? nullptr : m_objects->findObject(otherName.c_str(), ObjectType::Kinematics);
      if (other == nullptr || other->toIObjKin() == nullptr ||
          other->toIObjKin()->getKinCfg() == nullptr) {
        continue;
      }
      if (other->toIObjKin()->getKinCfg()->getKinAxsMeaning(names[index]) != nullptr) {
        // A finding only: the axis is not given to this kinematics.
        m_axesDiag->addDiagnosis(kMain, 0x0C5602BB, "", "Axis %s is configured in kinematics %s and kinematics %s",
                                 names[index].c_str(), otherName.c_str(), kinName.c_str());
        names[index].clear();
      }
    }
  }
  // An axis shared with another kinematics does not make this false. It shows up as a finding and
  // as an empty name, which then fails a transformation that is assigned to that index.
  return ok;
}

// Accepts two layouts: a single base set, or one base and one orientation set in either order. Any
// other number or mix is reported and refused. The mutex is held throughout, so the helpers called
// from here must not lock it again.
bool KinJointTrafoData::areJointTrafosUnambiguous(const cfg::IKinCfg& cfg, const std::string& kinName,
                                                  const Names& names, bool setup) {
  std::lock_guard<InheritMutex> lock(m_mutex);
  m_trafoDiag->clear();
  // A set-up builds only from this check's names: a stale one (a set that
  // since became the only, base set) would be set up as orientation. A
  // check alone keeps the names the running transformations were set up on.
  if (setup) {
    m_base.mcsSetName.clear();
    m_ori.mcsSetName.clear();
  }
  if (!useAxisTrafoFallback(cfg)) {
    m_trafoDiag->setUriBasePath(kinPath(kinName, "/cfg/coord-systems/settings/use-axis-trafo-fallback"));
    m_trafoDiag->addDiagnosis(kMain, 0x0C5602BD, "", "Axis transformation fallback disabled");
    return false;
  }
  cfg::IMcs* mcs = mcsOf(cfg);
  // A missing MCS interface is treated like an empty list and ends in the finding with a count of
  // 0.
  const std::vector<std::string> sets = mcs != nullptr ? mcs->getJntTrafoSetNames() : std::vector<std::string>{};
  if (sets.size() == 1) {
    return isBaseTrafoUnambiguous(*mcs, sets[0], true, names, setup);
  }
  if (sets.size() == 2) {
    std::string first = sets[0];
    std::string second = sets[1];
    joint_trafo::JntTrafoType firstType{}, secondType{};
    if (!getTrafoType(*mcs, first, firstType) || !getTrafoType(*mcs, second, secondType)) {
      return false;
    }
    // Puts the base set first, so one test covers both orders: orientation and base become base
    // and orientation. Two base sets are still two base sets after the swap and fall through to
    // the finding below.
    if (secondType == joint_trafo::BASE) {
      std::swap(first, second);
      std::swap(firstType, secondType);
    }
    if (firstType == joint_trafo::BASE && secondType == joint_trafo::ORIENTATION) {
      const bool base = isBaseTrafoUnambiguous(*mcs, first, false, names, setup);
      // Evaluated before the results are combined, so the findings of the orientation set are
      // recorded even if the base set has already failed.
      const bool ori = isOriTrafoUnambiguous(*mcs, second, names, setup);
      return base && ori;
    }
    m_trafoDiag->addDiagnosis(kMain, 0x0C5602BA, "", "You have %s - %s and %s - %s", first.c_str(),
                              trafoTypeName(firstType), second.c_str(), trafoTypeName(secondType));
    return false;
  }
  m_trafoDiag->addDiagnosis(kMain, 0x0C5602B3, "", "You have %u", static_cast<unsigned>(sets.size()));
  return false;
}

// Returns the factory's shared prototype, which serves only for reading type, parameters and
// capabilities. Null means that there is no factory, no such name, or an object that is not a
// joint transformation.
const joint_trafo::IJointTrafo* KinJointTrafoData::getJointTrafo(const std::string& trafoName) const {
  if (m_factory == nullptr) {
    return nullptr;
  }
  const IAmCreatable* proto = nullptr;
  if (m_factory->getConstObj(trafoName.c_str(), ObjFactoryType::JOINT_TRANSFORMATION, proto) !=
          result::OBJ_FACTORY_OK ||
      proto == nullptr) {
    return nullptr;
  }
  return dynamic_cast<const joint_trafo::IJointTrafo*>(proto);
}

bool KinJointTrafoData::getTrafoType(const std::string& trafoName, const std::string& set,
                                     joint_trafo::JntTrafoType& type) {
  const joint_trafo::IJointTrafo* proto = getJointTrafo(trafoName);
  if (proto == nullptr) {
    m_trafoDiag->addDiagnosis(kMain, 0x0C550311, "/" + set + "/jnt-trafo", "Can't find joint trafo %s",
                              trafoName.c_str());
    return false;
  }
  type = proto->getJointTrafoType();
  return true;
}

bool KinJointTrafoData::getTrafoType(const cfg::IMcs& mcs, const std::string& set, joint_trafo::JntTrafoType& type) {
  cfg::MCSSet data;
  (void)mcs.getJntTrafoSet(set, data);
  return getTrafoType(data.jntTrafo, set, type);
}

// Runs the tests that base and orientation sets have in common, from cheap to specific: readable
// and valid set, known transformation, expected type, axis assignment. The first failing stage
// ends the check, as the later ones rely on what it established.
bool KinJointTrafoData::checkCommonTrafoStuff(const cfg::IMcs& mcs, const std::string& set,
                                              joint_trafo::JntTrafoType expected, const Names& names, bool setup,
                                              const joint_trafo::IJointTrafo*& proto) {
  cfg::MCSSet data;
  const bool readable = mcs.getJntTrafoSet(set, data) == cfg::MCS_OK;
  bool valid = readable;
  if (valid) {
    if (setup) {
      // The set-up goes by the valid flag stored in the set, while a check alone goes by the
      // findings of the last validation. If there is no such record, the set counts as valid.
      valid = data.valid;
    } else {
      const auto findings = mcs.getDiagnosesFromLastValidation(set);
      valid = findings == nullptr || findings->getAllDiag().empty();
    }
  }
  if (!valid) {
    m_trafoDiag->addDiagnosis(kMain, 0x0C550316, "/" + set, "MCS set %s is invalid", set.c_str());
    return false;
  }
  joint_trafo::JntTrafoType type{};
  if (!getTrafoType(data.jntTrafo, set, type)) {
    return false;
  }
  if (type != expected) {
    m_trafoDiag->addDiagnosis(kMain, 0x0C5602B9, "/" + set + "/jnt-trafo",
                              "MCS set %s; Trafo %s; Expected type %s; Found %s", set.c_str(), data.jntTrafo.c_str(),
                              trafoTypeName(expected), trafoTypeName(type));
    return false;
  }
  proto = getJointTrafo(data.jntTrafo);
  // On success proto is not null, and the callers dereference it only after a true result.
  return proto != nullptr && checkJointTrafoAxes(set, data, *proto, names);
}

// Compares the axes a transformation asks for with the assignment in the set and the axis table.
// It goes on after a fault, so all faulty assignments of the set are reported in one run.
bool KinJointTrafoData::checkJointTrafoAxes(const std::string& set, const cfg::MCSSet& data,
                                            const joint_trafo::IJointTrafo& proto, const Names& names) {
  const std::string path = "/" + set + "/param/axis-assignment";
  const char* trafo = data.jntTrafo.c_str();
  bool ok = true;
  for (const joint_trafo::RequiredAxis& required : proto.getParameterDescription().requiredAxes) {
    const auto it = data.axisAssignment.find(required.name);
    if (it == data.axisAssignment.end()) {
      // An optional axis may be left out. If it is assigned, it has to pass the same tests as a
      // mandatory one.
      if (required.mandatory) {
        m_trafoDiag->addDiagnosis(kMain, 0x0C550313, path, "MCS set %s; Trafo %s; Trafo requires axis %s, but not configured",
                                  set.c_str(), trafo, required.name.c_str());
        ok = false;
      }
      continue;
    }
    const std::uint32_t index = it->second;
    if (index > kMaxIndex) {
      m_trafoDiag->addDiagnosis(kMain, 0x0C5602B8, path,
                                "MCS set %s; Trafo %s; Required trafo axis %s is set to index %u (0..%u is allowed)",
                                set.c_str(), trafo, required.name.c_str(), static_cast<unsigned>(index),
                                static_cast<unsigned>(kMaxIndex));
      ok = false;
      continue;
    }
    const std::string& axisName = names[index];
    // The index is in range but the axis check left it empty, either because no axis is there or
    // because the choice was ambiguous.
    if (axisName.empty()) {
      m_trafoDiag->addDiagnosis(
          kMain, 0x0C5602B7, path,
          "MCS set %s; Trafo %s; Required trafo axis %s is set to index %u, but no axis is unambiguous assigned to "
          "this index",
          set.c_str(), trafo, required.name.c_str(), static_cast<unsigned>(index));
      ok = false;
      continue;
    }
    IObj* object = m_objects != nullptr ? m_objects->findObject(axisName.c_str(), ObjectType::Axis) : nullptr;
    IObjAxs* axis = object != nullptr ? object->toIObjAxs() : nullptr;
    // The type can only be compared if the axis object and its configuration are available. If
    // they are not, the assignment is accepted without a type test.
    if (required.axisType == joint_trafo::AXIS_TYPE_ANY || axis == nullptr || axis->getAxsCfg() == nullptr) {
      continue;
    }
    const std::uint32_t axisType = axis->getAxsCfg()->getAxisType();
    // The two enumerations are compared by meaning and not by number. An axis of undefined type
    // matches neither side, so it is refused wherever a definite type is required.
    const bool matches = (required.axisType == joint_trafo::AXIS_TYPE_LINEAR && axisType == cfg::AXS_TYPE_LINEAR) ||
                         (required.axisType == joint_trafo::AXIS_TYPE_ROTATIONAL &&
                          axisType == cfg::AXS_TYPE_ROTATIONAL);
    if (!matches) {
      m_trafoDiag->addDiagnosis(kMain, 0x0C550314, path,
                                "MCS set %s; Trafo %s; Required trafo axis %s (index %u) of type %s, but at index %u "
                                "is configured axis %s, which has type %s",
                                set.c_str(), trafo, required.name.c_str(), static_cast<unsigned>(index),
                                requiredTypeName(required.axisType), static_cast<unsigned>(index), axisName.c_str(),
                                axisTypeName(axisType));
      ok = false;
    }
  }
  return ok;
}

// Checks the set for the base role. If it is the only set, the transformation may also handle
// orientation; next to an orientation set it must declare that it does not.
bool KinJointTrafoData::isBaseTrafoUnambiguous(const cfg::IMcs& mcs, const std::string& set, bool only,
                                               const Names& names, bool setup) {
  const joint_trafo::IJointTrafo* proto = nullptr;
  if (!checkCommonTrafoStuff(mcs, set, joint_trafo::BASE, names, setup, proto)) {
    return false;
  }
  if (!only) {
    // Beside an orientation transformation the base one must not orient.
    cfg::MCSSet data;
    (void)mcs.getJntTrafoSet(set, data);
    joint_trafo::CapabilityValue value;
    // A capability that is missing or holds another type gives ori as null and is refused with its
    // own finding. Not stating the capability is therefore not the same as stating NO_ORI.
    const bool found = joint_trafo::CapabilityHelper::findCapability(proto->getCapabilities(), joint_trafo::ORI_CAP_FWD,
                                                                     value) == joint_trafo::JNT_TRAFO_OK;
    const auto* ori = found ? std::get_if<cmd::OriCap>(&value) : nullptr;
    if (ori == nullptr) {
      m_trafoDiag->addDiagnosis(kMain, 0x0C5602B2, "/" + set + "/param/axis-assignment", "MCS set %s; Trafo %s",
                                set.c_str(), data.jntTrafo.c_str());
      return false;
    }
    if (*ori != cmd::OriCap::NO_ORI) {
      m_trafoDiag->addDiagnosis(kMain, 0x0C5602B0, "/" + set + "/param/axis-assignment", "MCS set %s; Trafo %s",
                                set.c_str(), data.jntTrafo.c_str());
      return false;
    }
  }
  // Leaves the accepted name for the set-up, which reads the set again by this name.
  m_base.mcsSetName = set;
  return true;
}

bool KinJointTrafoData::isOriTrafoUnambiguous(const cfg::IMcs& mcs, const std::string& set, const Names& names,
                                              bool setup) {
  const joint_trafo::IJointTrafo* proto = nullptr;
  if (!checkCommonTrafoStuff(mcs, set, joint_trafo::ORIENTATION, names, setup, proto)) {
    return false;
  }
  m_ori.mcsSetName = set;
  return true;
}

// Attaches the axes in the table to the master as fallback slaves, each with its joint index,
// direction and type. Without an object manager nothing is attached.
void KinJointTrafoData::setupFallbackForUnambiguousAxes(const cfg::IKinCfg& cfg, IObjMaster& master,
                                                        const Names& names) {
  if (m_objects == nullptr) {
    return;
  }
  for (std::uint32_t index = 0; index < KIN_JNT_TRAFO_INDICES; ++index) {
    if (names[index].empty()) {
      continue;
    }
    IObj* axis = m_objects->findObject(names[index].c_str(), ObjectType::Axis);
    IObjSlave* slave = axis != nullptr ? axis->getSlave() : nullptr;
    IObjAxs* axs = axis != nullptr ? axis->toIObjAxs() : nullptr;
    const auto dir = cfg.getKinAxsDir(names[index]);
    // Skips axes that cannot be driven as a slave here: those without a slave interface, encoder
    // axes, and those whose direction is not readable. The remaining indices are still handled.
    if (slave == nullptr || axs == nullptr || axs->getAxsCategory() == cfg::AxsCategory::ENCODERAXS || !dir) {
      continue;
    }
    const cfg::IAxsCfg* axsCfg = axs->getAxsCfg();
    const cfg::AxsType type = axsCfg != nullptr ? axsCfg->getAxisType() : AXS_TYPE_UNDEFINED;
    (void)slave->attachToKinMasterFallback(&master, names[index], index, static_cast<std::int32_t>(*dir), type);
  }
}

// Builds a fresh, initialised transformation for the set named in data. On failure data ends up
// without name and instance, so a caller never sees one that is only half set up. It works on the
// caller's local copy and takes no lock.
void KinJointTrafoData::setupJointTrafoDataForFallback(const cfg::IMcs& mcs, JntTrafoData& data) {
  if (data.mcsSetName.empty() || mcs.getJntTrafoSet(data.mcsSetName, data.mcsSet) != cfg::MCS_OK) {
    clearJointTrafoData(data);
    return;
  }
  const joint_trafo::IJointTrafo* proto = getJointTrafo(data.mcsSet.jntTrafo);
  IAmCreatable* made = proto != nullptr ? proto->createNew() : nullptr;
  // The factory type is more general than what is needed here. If the cast fails, the new object
  // has no other owner and is deleted through made; deleting null does nothing.
  auto* trafo = dynamic_cast<joint_trafo::IJointTrafo*>(made);
  if (trafo == nullptr) {
    delete made;
    clearJointTrafoData(data);
    return;
  }
  // Ownership is taken before init, so the instance is freed on the error path below without
  // further code.
  std::shared_ptr<joint_trafo::IJointTrafo> instance(trafo);
  joint_trafo::ParamValues params;
  params.params = data.mcsSet.paramGroups;
  params.axisAssignment = data.mcsSet.axisAssignment;
  if (instance->init(params) != joint_trafo::JNT_TRAFO_OK) {
    clearJointTrafoData(data);
    return;
  }
  // Stored only after init has succeeded, so a transformation in data is always initialised.
  data.trafo = std::move(instance);
}

void KinJointTrafoData::clearJointTrafoData(JntTrafoData& data) {
  data.mcsSetName.clear();
  data.trafo.reset();
}

// Hands out a collector made from the current findings instead of the internal one, which the next
// check empties. The lock keeps a running check from changing the findings meanwhile.
IDiagCollector* KinJointTrafoData::getCheckErrorsAxes() const {
  std::lock_guard<InheritMutex> lock(m_mutex);
  return createDiagCollectorObjectFrom(m_axesDiag.get());
}

IDiagCollector* KinJointTrafoData::getCheckErrorsJointTrafo() const {
  std::lock_guard<InheritMutex> lock(m_mutex);
  return createDiagCollectorObjectFrom(m_trafoDiag.get());
}

// The names and transformations are written under the lock by the checks
// while the nodes and jobs read them from their own threads.
std::string KinJointTrafoData::getBaseTrafoMCSsetName() const {
  std::lock_guard<InheritMutex> lock(m_mutex);
  return m_base.mcsSetName;
}
const cfg::MCSSet& KinJointTrafoData::getBaseTrafoMCSsetRef() const { return m_base.mcsSet; }
// The returned pointer shares ownership, so the transformation outlives a set-up that replaces it
// while the caller is still using it. It is null if no base transformation has been set up.
std::shared_ptr<joint_trafo::IJointTrafo> KinJointTrafoData::getBaseTrafo() const {
  std::lock_guard<InheritMutex> lock(m_mutex);
  return m_base.trafo;
}
std::string KinJointTrafoData::getOriTrafoMCSsetName() const {
  std::lock_guard<InheritMutex> lock(m_mutex);
  return m_ori.mcsSetName;
}
const cfg::MCSSet& KinJointTrafoData::getOriTrafoMCSsetRef() const { return m_ori.mcsSet; }
// Null is a normal result here: a kinematics with a single base set has no orientation
// transformation.
std::shared_ptr<joint_trafo::IJointTrafo> KinJointTrafoData::getOriTrafo() const {
  std::lock_guard<InheritMutex> lock(m_mutex);
  return m_ori.trafo;
}

}  // namespace motion::core::data
