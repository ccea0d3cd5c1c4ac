// Checks of a kinematics: its configuration before the system runs and
// whether it is at rest with nothing pending.

#include <algorithm>
#include <cmath>
#include <string>

#include "motion/core/cfg/i_ext_cfg.h"
#include "motion/core/cfg/kin_cfg.h"
#include "motion/core/data/kin_data.h"
#include "motion/core/data/kin_joint_trafo_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/obj_factory.h"
#include "motion/core/obj_axs.h"
#include "motion/core/obj_helper.h"
#include "motion/core/obj_kin.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/provider_new/provider_helper.h"
#include "motion/core/unit_helper.h"
#include "motion/core/unit_helper_obj.h"

namespace motion::core {

namespace {
// Main code for the configuration findings reported through setNewDiag in this file. The detailed
// code passed beside it tells the cases apart.
constexpr std::uint32_t kMainKinCfg = 0x090F0052;
// Main code that kinStopped reports when the kinematics is not at rest, and that it hands on to
// prepBufferEmptyForStop.
constexpr std::uint32_t kMainStopped = 0x090F2040;
// Group states as the state machine numbers them.

std::vector<CollectedDiagnosis> collected(IDiagCollector* raw) {
  // Takes ownership of the raw collector, so it is deleted on return. The findings are therefore
  // copied out field by field, and a null collector simply gives an empty list.
  std::unique_ptr<IDiagCollector> collector(raw);
  std::vector<CollectedDiagnosis> out;
  if (collector) {
    for (const auto& d : collector->getAllDiag()) {
      out.push_back({d.mainCode, d.detailedCode, d.text, d.uri});
    }
  }
  return out;
}

// What the capability rules read of a kinematics.
class KinCapabilitySource final : public IKinCapabilitySource {
 public:
  // Both arguments are kept as references, so the source must not outlive the kinematics or its
  // transformation data. KinCapabilityMgr::init meets this by using it as a local.
  KinCapabilitySource(ObjKin& kin, const data::KinJointTrafoData& trafos) : m_kin(kin), m_trafos(trafos) {}
  std::string getName() const override { return m_kin.getDiagnosis()->getObjName(); }
  IObjKin* getKin() override { return &m_kin; }
  std::vector<CollectedDiagnosis> getCheckErrorsAxes() const override {
    return collected(m_trafos.getCheckErrorsAxes());
  }
  std::vector<CollectedDiagnosis> getCheckErrorsJointTrafo() const override {
    return collected(m_trafos.getCheckErrorsJointTrafo());
  }
  // Any nonzero value of the configuration item turns the fallback on. A kinematics without a
  // configuration counts as having it off.
  bool jointTrafoFallbackEnabled() const override {
    const cfg::IKinCfg* cfg = m_kin.getKinCfg();
    return cfg != nullptr &&
           cfg->getFlatItems().getItem<std::uint32_t>(cfg::KinCfgFlatItemsEnum::AUTO_TRAFO_SELECTION) != 0;
  }
  std::string axisCfgAddressPattern() const override { return "motion/kin/*/cfg/kin-axs"; }
  std::string mcsAddressPattern() const override { return "motion/kin/*/cfg/coord-systems/mcs"; }
  std::string fallbackSettingAddressPattern() const override {
    return "motion/kin/*/cfg/coord-systems/settings/use-axis-trafo-fallback";
  }

 private:
  ObjKin& m_kin;
  const data::KinJointTrafoData& m_trafos;
};

// The table is indexed by the state number, so its order must match the numbers tested in
// kinStopped: 3 gives STOPPING, while -1 or 6 gives UNKNOWN instead of reading past the table.
const char* groupStateName(std::int32_t s) {
  static const char* const kNames[] = {"DISABLED", "STANDBY", "MOVING", "STOPPING", "ERRORSTOP", "OUTDATED"};
  return s >= 0 && s < 6 ? kNames[s] : "UNKNOWN";
}
}  // namespace

// Returns false before any rule is evaluated if the object is null, is not an ObjKin, or has no
// data or joint transformation data. The cast of a null pointer gives null, so one test covers all
// these cases. The source is destroyed on return, so evaluate must be finished with it by then.
bool KinCapabilityMgr::init(IObjKin* kin) {
  auto* own = dynamic_cast<ObjKin*>(kin);
  const data::KinJointTrafoData* trafos =
      own != nullptr && own->getData() != nullptr ? own->getData()->getJointTrafoData() : nullptr;
  if (trafos == nullptr) return false;
  KinCapabilitySource source(*own, *trafos);
  return evaluate(source);
}

// Returns true when something is inconsistent and false when all checks passed, so callers must
// read the result as "has errors". The checks do not stop at the first failure, so one run reports
// as many findings as possible. The order matters towards the end: the joint transformation data
// gets its lookups and the sets get their valid marks before the fallback setup, and the
// capability rules read that data last.
bool ObjKin::checkConsistency() {
  const std::string base = getObjectURI() + "/cfg";
  const std::string kinAxs = base + "/kin-axs";
  cfg::IObjUnitCfg* units = m_cfg.getUnitCfg();
  // Limits are checked against 0 to 1e9. The key brings its own slash, so "/vel" is reported under
  // the object's "/cfg/lim/vel".
  const auto range = [&](const char* key, double v, UnitValueType kind) {
    return isParamRange((base + "/lim" + key).c_str(), v, 0.0, 1e9, kind, units);
  };
  bool consistent = true;
  // The call stands left of && on purpose: with the operands swapped, the first failure would
  // short-circuit the remaining checks and their diagnoses would be lost.
  consistent = range("/vel", m_cfg.getPathLimVel(), UnitValueType::VELOCITY) && consistent;
  consistent = range("/acc", m_cfg.getPathLimAcc(), UnitValueType::ACCELERATION) && consistent;
  consistent = range("/dec", m_cfg.getPathLimDec(), UnitValueType::ACCELERATION) && consistent;
  consistent = range("/jrk-acc", m_cfg.getPathLimJerkAccCfg(), UnitValueType::JERK) && consistent;
  consistent = range("/jrk-dec", m_cfg.getPathLimJerkDecCfg(), UnitValueType::JERK) && consistent;

  const double jAcc = m_cfg.getPathLimJerkAccCfg();
  const double jDec = m_cfg.getPathLimJerkDecCfg();
  // True when exactly one of the two jerk limits is practically zero. For example, 0 and 50 are
  // reported at "/jrk-acc", because that is the one below 1e-6, while 0 and 0 or 50 and 50 pass.
  if ((jAcc >= 1e-6) != (jDec >= 1e-6)) {
    const ObjUnitConfig u = units->getCfg();
    const char* unitText = "";
    // Copies are converted for the message text, so the comparison with 1e-6 that picks the path
    // still works on the configured values.
    double a = jAcc, d = jDec;
    (void)UnitHelper::convertFromSI(UnitValueType::JERK, u, unitText, a, d);
    m_dia.setNewDiag(0x090A0013, 0x0C560262, (base + "/lim" + (jAcc < 1e-6 ? "/jrk-acc" : "/jrk-dec")).c_str(),
                     __FILE__, __func__, __LINE__, "jerk acc: %f %s, jerk dec: %f %s", a, unitText, d, unitText);
    m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
  }

  const std::vector<std::string> axes = m_cfg.getKinAxsNames();
  // An empty axis list is an error, but the checks go on so that the remaining findings are
  // reported too.
  if (axes.empty()) {
    m_dia.setNewDiag(kMainKinCfg, 0x0C560250, kinAxs.c_str(), __FILE__, __func__, __LINE__, "%s", "");
    m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
    consistent = false;
  }
  // Position units: the joints' from their axes, the kinematics' own of the
  // right kind at each coordinate.
  std::array<Unit, 16> axisUnits{};
  std::string unitMessage;
  // On failure unitMessage holds the reason and axisUnits is not usable, which is why the unit
  // comparisons below run only in the else branch.
  if (!collectAxisPosUnits(axisUnits, unitMessage)) {
    m_dia.setNewDiag(kMainKinCfg, 0x0C560257, kinAxs.c_str(), __FILE__, __func__, __LINE__, "%s",
                     unitMessage.c_str());
    m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
    consistent = false;
  } else {
    const cfg::KinUnitCfg* kinUnits = m_cfg.getKinUnitCfg();
    if (kinUnits != nullptr) {
      std::array<Unit, 16> own{};
      for (unsigned i = 0; i < own.size(); ++i) own[i] = kinUnits->getPosUnit(i);
      // Coordinates 0 to 2 must have a linear unit and 3 to 5 a rotational one, both taken from
      // the kinematics' own units.
      consistent = checkUnitConsistency(0, 3, UNIT_OBJ_LINEAR, own) && consistent;
      consistent = checkUnitConsistency(3, 3, UNIT_OBJ_ROTATIONAL, own) && consistent;
      // Coordinates 6 to 15 have no fixed kind. There the unit coming from the axes must be of the
      // same kind as the kinematics' own unit at that index.
      consistent = checkUnitConsistency(6, 10, own, axisUnits) && consistent;
    }
  }
  // Must come before checkForUnambiguousCfgAndSetupFallback below, which is handed the same
  // m_master; clearing afterwards would undo its work.
  m_master.clearAllFallbacks();
  const IObjFactory* factory = objFactory();
  obj_manager::IObjectManager* objects = objectManager();
  m_data->getJointTrafoData()->setLookups(factory, objects);
  // Every joint-transformation set whose transformation exists is checked;
  // an invalid set is marked, not inconsistent.
  cfg::IMcs* mcs = m_cfg.getMcsInterface();
  for (const std::string& set : mcs->getJntTrafoSetNames()) {
    cfg::MCSSet data;
    (void)mcs->getJntTrafoSet(set, data);
    const IAmCreatable* proto = nullptr;
    // A missing factory, an unknown name and an object that is not a joint transformation all end
    // as null here, and so share the one diagnosis below. proto is read only after the lookup
    // reported success.
    const auto* trafo =
        factory != nullptr &&
                factory->getConstObj(data.jntTrafo.c_str(), ObjFactoryType::JOINT_TRANSFORMATION, proto) ==
                    result::OBJ_FACTORY_OK
            ? dynamic_cast<const joint_trafo::IJointTrafo*>(proto)
            : nullptr;
    if (trafo == nullptr) {
      m_dia.setNewDiag(kMainKinCfg, 0x0C560258, (base + "/coord-systems/mcs/" + set + "/jnt-trafo").c_str(), __FILE__,
                       __func__, __LINE__, "transformation: %s", data.jntTrafo.c_str());
      m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
      consistent = false;
      continue;
    }
    mcs->setJntTrafoSetValid(set, checkJointTrafoSet(set, data, *trafo));
  }
  // The extended configuration is optional: without one there is nothing to validate. Its validate
  // gets m_dia to report into.
  if (cfg::IExtCfg* ext = m_cfg.getExtCfg(); ext != nullptr && !ext->validate(this, &m_dia)) {
    consistent = false;
  }
  for (const std::string& name : axes) {
    // An axis that cannot be found is passed over without a message here, because
    // collectAxisPosUnits has already refused it above.
    IObj* object = objects != nullptr ? objects->findObject(name.c_str(), ObjectType::Axis) : nullptr;
    const IObjAxs* axis = object != nullptr ? object->toIObjAxs() : nullptr;
    if (axis != nullptr && axis->getAxsCategory() == cfg::AxsCategory::ENCODERAXS) {
      m_dia.setNewDiag(kMainKinCfg, 0x0C550272, kinAxs.c_str(), __FILE__, __func__, __LINE__,
                       "The %s with the encoder category must be removed from kinematic, because it is not allowed",
                       name.c_str());
      m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
      consistent = false;
    }
  }
  data::KinJointTrafoData* trafos = m_data->getJointTrafoData();
  trafos->checkForUnambiguousCfgAndSetupFallback(m_cfg, m_master, m_name);
  if (!m_capabilities.init(this)) {
    consistent = false;
  }
  // Values are published only for a configuration that passed every check counted in consistent.
  if (consistent) {
    initDataProvidersAfterCfgValidation();
  }
  // Inverted on purpose of the return convention: true means at least one check failed.
  return !consistent;
}

namespace {
// The kind of a position unit; -1 for a unit that is none.
std::int32_t posUnitKind(Unit unit) {
  // These start values only give the output arguments a defined content; they never decide the
  // result, since a failed lookup returns -1. A known unit of another value type, such as a
  // velocity, gives -1 as well.
  UnitObjType kind = UNIT_OBJ_LINEAR;
  UnitValueType value = UnitValueType::POSITION;
  return UnitHelper::getUnitData(unit, kind, value) && value == UnitValueType::POSITION ? static_cast<std::int32_t>(kind)
                                                                                          : -1;
}

const char* posUnitKindText(std::int32_t kind) {
  switch (kind) {
    case UNIT_OBJ_LINEAR:
      return "linear";
    case UNIT_OBJ_ROTATIONAL:
      return "rotational";
    case UNIT_OBJ_ANY:
      return "linear+rotational";
    // Also reached for -1, the result of posUnitKind for something that is no position unit.
    default:
      return "invalid";
  }
}
}  // namespace

// The test for required >= 0 matters when the required kind comes from an invalid unit: both kinds
// would then be -1 and compare equal, and two invalid units would pass as matching.
bool ObjKin::checkPosUnit(std::uint32_t index, std::int32_t required, Unit unit) {
  if (required >= 0 && posUnitKind(unit) == required) {
    return true;
  }
  // Either text may be null for a unit without a name, and a null must not reach %s, hence the
  // empty strings below.
  const char* name = UnitHelper::unitToNameString(unit);
  const char* text = UnitHelper::unitToString(unit);
  m_dia.setNewDiag(kMainKinCfg, 0x0C560257, (getObjectURI() + "/cfg/kin-axs").c_str(), __FILE__, __func__, __LINE__,
                   "Position unit of kinematics axis with index %u must be %s; unit is %s (%s)", index,
                   posUnitKindText(required), name != nullptr ? name : "", text != nullptr ? text : "");
  m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
  return false;
}

bool ObjKin::checkUnitConsistency(std::uint32_t first, std::uint32_t count, UnitObjType kind,
                                  const std::array<Unit, 16>& units) {
  bool consistent = true;
  // The second bound keeps the index inside the array, whatever range is asked for. With first 6
  // and count 10 the loop covers 6 to 15.
  for (std::uint32_t i = first; i < first + count && i < units.size(); ++i) {
    consistent = checkPosUnit(i, static_cast<std::int32_t>(kind), units[i]) && consistent;
  }
  return consistent;
}

// Unlike the overload above, the required kind is not fixed but derived for each index from the
// kinematics' unit there.
bool ObjKin::checkUnitConsistency(std::uint32_t first, std::uint32_t count, const std::array<Unit, 16>& kinUnits,
                                  const std::array<Unit, 16>& units) {
  bool consistent = true;
  for (std::uint32_t i = first; i < first + count && i < units.size(); ++i) {
    consistent = checkPosUnit(i, posUnitKind(kinUnits[i]), units[i]) && consistent;
  }
  return consistent;
}

// Works in two stages. Parameter names declared by the transformation are checked first, and the
// first bad one ends the check with a single diagnosis. Only then does the transformation validate
// the configured values, where every finding is passed on. False makes checkConsistency mark the
// set invalid.
bool ObjKin::checkJointTrafoSet(const std::string& set, const cfg::MCSSet& data,
                                const joint_trafo::IJointTrafo& proto) {
  const std::string path = getObjectURI() + "/cfg/coord-systems/mcs/" + set;
  const std::string trafoPath = path + "/jnt-trafo";
  const char* trafo = data.jntTrafo.c_str();
  for (const joint_trafo::CfgParamDescription& param : proto.getParameterDescription().parameters) {
    // A parameter without a group is allowed, so only a group name that is present is checked.
    if (!param.group.empty() && !provider_new::ProviderHelper::checkName(param.group)) {
      m_dia.setNewDiag(kMainKinCfg, 0x0C560263, trafoPath.c_str(), __FILE__, __func__, __LINE__,
                       "transformation: %s, parameter group: %s", trafo, param.group.c_str());
      m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
      return false;
    }
    if (!provider_new::ProviderHelper::checkName(param.name)) {
      if (param.group.empty()) {
        m_dia.setNewDiag(kMainKinCfg, 0x0C560264, trafoPath.c_str(), __FILE__, __func__, __LINE__,
                         "transformation: %s,%s parameter: %s", trafo, "", param.name.c_str());
      } else {
        m_dia.setNewDiag(kMainKinCfg, 0x0C560264, trafoPath.c_str(), __FILE__, __func__, __LINE__,
                         "transformation: %s, parameter group: %s, parameter: %s", trafo, param.group.c_str(),
                         param.name.c_str());
      }
      m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
      return false;
    }
  }
  std::unique_ptr<IDiagCollector> findings(createDiagCollectorObject());
  joint_trafo::ParamValues values;
  values.params = data.paramGroups;
  values.axisAssignment = data.axisAssignment;
  // Without a collector the values are not validated at all, and the set is then treated as failed
  // rather than accepted.
  if (findings && !isMotionFailure(proto.validateCfg(values, *findings))) {
    return true;
  }
  const std::string paramPath = path + "/param";
  // A failure that left no finding still needs a diagnosis, otherwise the set would become invalid
  // without any message.
  if (!findings || findings->getAllDiag().empty()) {
    m_dia.setNewDiag(kMainKinCfg, 0x0C560264, paramPath.c_str(), __FILE__, __func__, __LINE__, "transformation: %s",
                     trafo);
    m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
    return false;
  }
  for (const auto& d : findings->getAllDiag()) {
    // A finding keeps its own main code and gets the general one only if it has none, that is 0.
    // Its uri is appended directly, with no separator added.
    m_dia.setNewDiag(d.mainCode != 0 ? d.mainCode : kMainKinCfg, d.detailedCode, (paramPath + d.uri).c_str(),
                     __FILE__, __func__, __LINE__, "%s", d.text.c_str());
    m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
  }
  return false;
}

// On success the units are filled and true is returned. On failure message tells why and units is
// left untouched, because the result is built in a local array first.
bool ObjKin::collectAxisPosUnits(std::array<Unit, 16>& units, std::string& message) const {
  // The unit helper passes over a joint that has no axis object; here such a
  // joint is refused, or the kinematics would run and report its moves done
  // with no axis following that coordinate.
  obj_manager::IObjectManager* objects = objectManager();
  for (const std::string& name : m_cfg.getKinAxsNames()) {
    IObj* object = objects != nullptr ? objects->findObject(name.c_str(), ObjectType::Axis) : nullptr;
    IObjAxs* axis = object != nullptr ? object->toIObjAxs() : nullptr;
    if (axis == nullptr || axis->getAxsCfg() == nullptr || axis->getAxsCfg()->getUnitCfg() == nullptr) {
      message = "Axis " + name + " of kinematics " + m_name + " not found";
      return false;
    }
  }
  Unit collected[KIN_POS_COORDS]{};
  if (!UnitHelperObject::getKinPosUnits(m_cfg, objects, collected, true, message)) {
    return false;
  }
  // Copies KIN_POS_COORDS entries into an array of 16, so that constant must not exceed 16.
  std::copy(std::begin(collected), std::end(collected), units.begin());
  return true;
}

void ObjKin::initDataProvidersAfterCfgValidation() {
  data_mgr::IDataProviderMgr* providers = getDataProviderMgr();
  if (providers == nullptr) {
    return;
  }
  // Old providers under this prefix are removed first, so that a repeated configuration check
  // registers the names afresh instead of on top of earlier ones.
  const std::string prefix = getObjectURI() + "/state/values/ipo/pos/";
  (void)providers->unregisterProviderFctRegEx(prefix + ".*");
  using Getter = std::array<double, 16> (data::IKinData::*)() const;
  // Registers one provider for each of the 16 coordinates. For "acs" and index 3 the name ends in
  // "ipo/pos/acs[3]".
  const auto publish = [&](const char* array, Getter getter, const std::array<Unit, 16>& units) {
    for (std::uint32_t i = 0; i < 16; ++i) {
      // The provider captures this raw pointer and not ownership, so the data object must stay
      // alive for as long as the providers can be called. The getter is called at each read, so
      // the value is current and not the one at registration.
      const data::IKinData* kinData = m_data.get();
      (void)providers->registerProviderFct(prefix + array + "[" + std::to_string(i) + "]",
                                           data_mgr::ProviderFctDouble([kinData, getter, i](double& v) {
                                             v = (kinData->*getter)()[i];
                                             return data_mgr::DPM_OK;
                                           }),
                                           units[i], true);
    }
  };
  std::array<Unit, 16> units{};
  std::string message;
  // If the axis units cannot be had, only the "acs" values are left out; the other three arrays
  // are still published.
  if (collectAxisPosUnits(units, message)) {
    publish("acs", &data::IKinData::getIpoPos, units);
  } else {
    MOV_TRACE_WARN("%s", message.c_str());
  }
  const cfg::KinUnitCfg* kinUnits = m_cfg.getKinUnitCfg();
  // The array is reused: the axis units in it are overwritten by the kinematics' own units, which
  // apply to all three arrays published below.
  for (unsigned i = 0; i < units.size(); ++i) {
    units[i] = kinUnits != nullptr ? kinUnits->getPosUnit(i) : UNIT_M;
  }
  publish("mcs", &data::IKinData::getIpoMcsPos, units);
  publish("wcs", &data::IKinData::getIpoWcsPos, units);
  publish("pcs", &data::IKinData::getIpoPcsPos, units);
}

// Runs from the cheapest condition to the preparation buffer and stops at the first one not met.
// Each refusal made here leaves its reason in m_dia but does not send it.
bool ObjKin::kinStopped() {
  // Read once, so that the velocity tested is also the one shown in the message.
  const double vel = getIpoVel();
  // Always returns false, so that a refusal can be written as a single return. The velocity is
  // converted to the configured unit for the text only.
  const auto velText = [&](std::uint32_t code) {
    const ObjUnitConfig u = m_cfg.getUnitCfg()->getCfg();
    const char* unitText = "";
    double v = vel;
    (void)UnitHelper::convertFromSI(UnitValueType::VELOCITY, u, unitText, v);
    m_dia.setNewDiag(kMainStopped, code, __FILE__, __func__, __LINE__, "vel: %0.3f %s", v, unitText);
    return false;
  };
  // With an error level set, standstill alone decides: the group state, the active command and the
  // preparation buffer are not looked at.
  if (getErrLevel()->load() != ErrLevel::UNDEFINED) {
    return velAtRest(vel) ? true : velText(0x0C560271);
  }
  if (!velAtRest(vel)) return velText(0x0C560272);
  const std::int32_t state = getGroupState();
  if (state == 2 || state == 3 || state == 5) {  // MOVING, STOPPING, OUTDATED
    m_dia.setNewDiag(kMainStopped, 0x0C560273, __FILE__, __func__, __LINE__,
                     "act state: %s; required: DISABLED/STANDBY/ERRORSTOP", groupStateName(state));
    return false;
  }
  cmd::ICmdFrame* active = getActiveCommand();
  // No active command, or one that is already DONE, does not stand in the way; any other command
  // state does.
  if (active != nullptr && active->getCmdState() != cmd::CmdState::DONE) {
    m_dia.setNewDiag(kMainStopped, 0x0C560274, __FILE__, __func__, __LINE__, "cmd ID: %lu",
                     static_cast<unsigned long>(active->getId()));
    return false;
  }
  return prepBufferEmptyForStop(kMainStopped);
}

}  // namespace motion::core
