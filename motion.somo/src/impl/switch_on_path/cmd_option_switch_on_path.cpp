/*
 * Takes the option from a FlatBuffer to a job. registerCmdOption publishes the unit helper, the
 * job type and the callbacks; onMarshall turns the received bytes into a list with one point.
 * prepareStackableCmdOption converts that point to SI units and appends the waiting points of the
 * active option, setParameter checks a list and stores it in m_pars, and createJobs hands m_pars
 * to a new job. Points are held by shared pointers, so lists that carry the same point also share
 * its triggered flag.
 */
#include "switch_on_path/cmd_option_switch_on_path.h"

#include <cmath>
#include <new>

#include "cmd/flatbuffer_bytes.h"
#include "cmd/signal_cmds.h"
#include "cmdOptionSwitchOnPath_generated.h"
#include "comm/datalayer/variant.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/diag_collector.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/job/i_job_list.h"
#include "motion/core/job/job_env.h"
#include "motion/core/job/job_data_id_mgr.h"
#include "motion/somo/debug_trace.h"
#include "motion/somo/ext_dep_mgr.h"

#undef SOMO_TRACE_FILE
#define SOMO_TRACE_FILE "impl/switch_on_path/cmd_option_switch_on_path"

namespace motion::somo {

using namespace core::cmd;
namespace cmd {

// Shared by all instances and null until registerCmdOption has run. The release store there pairs
// with the acquire load in prepareStackableCmdOption.
std::atomic<const core::UnitHelperT*> CmdOptionSwitchOnPath::m_unitHelper{nullptr};

namespace {
constexpr std::uint32_t DIAG_PREP_MAIN = 0x090F2030u;
// Must stay equal to the name in getCmdId, since the active option's data is requested by this
// text.
constexpr const char* kOptName = "SwitchOnPath";

// The text is a format string: it must take the option name first as %s and may then take the
// result as %d. Without an object or its diagnosis the message goes to the trace instead.
void sendDiag(core::IObj* obj, std::uint32_t detail, const core::dia::CmdSourceInfo& source, const char* text,
              int result) {
  core::dia::IDia* dia = obj != nullptr ? obj->getDiagnosis() : nullptr;
  if (dia == nullptr) {
    SOMO_TRACE_ERR(text, kOptName, result);
    return;
  }
  dia->setNewDiag(DIAG_PREP_MAIN, detail, source, SOMO_TRACE_FILE, __func__, __LINE__, text, kOptName, result);
  dia->sendDiagnosis(SOMO_TRACE_FILE, __func__, __LINE__);
}

// The caller owns the returned job. On failure the created object is deleted here and null is
// returned. An object of the wrong type gives null even though r reports success, so callers must
// test the pointer and use r just for the message.
core::job::IJobObject* createJob(core::IObjFactory* factory, core::MotionResult& r) {
  core::IAmCreatable* made = nullptr;
  r = factory != nullptr ? factory->createObj("JobObjSwitchOnPath", core::ObjFactoryType::JOB_OBJECT, made)
                         : ERR_INVALID_POINTER;
  auto* job = dynamic_cast<core::job::IJobObject*>(made);
  if (core::isMotionFailure(r) || job == nullptr) {
    delete made;
    return nullptr;
  }
  return job;
}
}  // namespace

// The option is registered last, so the unit helper and the job type are already in place when its
// callbacks become reachable. The job type must be known to the factory because createJob asks for
// it by name.
CmdResult CmdOptionSwitchOnPath::registerCmdOption(const core::IMotionExt& ext, const std::string& bfbsPath) {
  core::IObjFactory* objFactory = ext.getObjFactory();
  IGenericCmdOptionFactory* optFactory = ext.getGenericCmdOptionFactory();
  if (objFactory == nullptr || optFactory == nullptr) {
    SOMO_TRACE_ERR("%s", "extIf.getObjFactory() or extIf.getGenericCmdOptionFactory() failed");
    return ERR_NOK;
  }
  const core::IAmCreatable* helper = nullptr;
  if (core::isMotionFailure(objFactory->getConstObj("motion::core::UnitHelperT", core::ObjFactoryType::HELPER, helper)) ||
      dynamic_cast<const core::UnitHelperT*>(helper) == nullptr) {
    SOMO_TRACE_ERR("%s", "Failed to get UNITHELPER_T_ID from objFactory");
    return ERR_NOK;
  }
  m_unitHelper.store(dynamic_cast<const core::UnitHelperT*>(helper), std::memory_order_release);
  const core::MotionResult r = registerPrototype(*objFactory, new (std::nothrow) job::JobObjSwitchOnPath());
  if (r != 0) {
    SOMO_TRACE_ERR("objFactory->registerObj() failed: %d", static_cast<int>(r));
    return ERR_JOB_REGISTER;
  }
  return optFactory->registerCmdOption(getCmdId(core::ObjectType::Kinematics), &CmdOptionSwitchOnPath::onCreate,
                                       &CmdOptionSwitchOnPath::onMarshall, {"KinMotionCommandsGroup"},
                                       bfbsPath + "cmdOptionSwitchOnPath.bfbs",
                                       "Trigger a signal when the target position is reached.", "");
}

// The result of removing the job type is dropped, so a failure there does not keep the option
// registered. The id must match the one used in registerCmdOption.
CmdResult CmdOptionSwitchOnPath::unregisterCmdOption(const core::IMotionExt& ext) {
  core::IObjFactory* objFactory = ext.getObjFactory();
  IGenericCmdOptionFactory* optFactory = ext.getGenericCmdOptionFactory();
  if (objFactory == nullptr || optFactory == nullptr) {
    SOMO_TRACE_ERR("%s", "extIf.getObjFactory() or extIf.getGenericCmdOptionFactory() failed");
    return ERR_NOK;
  }
  (void)objFactory->unregisterObj("JobObjSwitchOnPath", core::ObjFactoryType::JOB_OBJECT);
  return optFactory->unregisterCmdOption(getCmdId(core::ObjectType::Kinematics));
}

// The caller takes ownership of the new option. The non-throwing new turns a lack of memory into a
// result code, with out set to null.
CmdResult CmdOptionSwitchOnPath::onCreate(GenericCmdOption*& out, std::string& error) {
  out = new (std::nothrow) CmdOptionSwitchOnPath();
  if (out == nullptr) return ERR_OUT_OF_MEMORY;
  error.clear();
  return STS_OK;
}

CmdResult CmdOptionSwitchOnPath::onMarshall(const comm::datalayer::Variant* value, core::IContainer*& out,
                                            CmdOptPermType& perm, core::IDiagCollector& diag) {
  CmdResult r = STS_OK;
  const std::uint8_t* bytes = flatbufferBytes(value, r, SOMO_TRACE_FILE);
  if (bytes == nullptr) return r;
  // The generated accessors follow offsets in the buffer without checking them, so the verifier
  // has to accept the bytes before any field is read.
  flatbuffers::Verifier verifier(bytes, value->getSize());
  if (!fbtypes::VerifyCmdOptionSwitchOnPathBuffer(verifier)) {
    SOMO_TRACE_ERR("%s", "Invalid FlatBuffer structure");
    return ERR_PARAM_ERR_ID;
  }
  const auto* t = fbtypes::GetCmdOptionSwitchOnPath(bytes);
  if (t->permType() == nullptr) {
    SOMO_TRACE_ERR("%s", "cmdDataIn->permType==nullptr");
    return ERR_PARAM_ERR_ID;
  }
  const std::string text = t->permType()->str();
  // The comparison is case-sensitive, and an unknown text first falls through to PermOff. The
  // check below tells it from a real "PermOff": "once" gives PermOff here and is then refused with
  // ERR_PARAM_ERR_ID.
  const CmdOptPermType p = text == "Once"     ? CmdOptPermType::Once
                           : text == "PermOn" ? CmdOptPermType::PermOn
                                              : CmdOptPermType::PermOff;
  perm = p;
  if (p == CmdOptPermType::PermOff && text != "PermOff") {
    SOMO_TRACE_ERR("Invalid permType(%s)", text.c_str());
    return ERR_PARAM_ERR_ID;
  }
  auto point = std::make_shared<SwitchOnPathPars>();
  point->mode = static_cast<SwitchOnPathMode>(static_cast<std::uint8_t>(t->mode()));
  point->signalId = t->signalId();
  point->action = static_cast<SwitchOnPathAction>(static_cast<std::uint8_t>(t->action()));
  point->radius = t->radius();
  point->preTriggerTime = t->preTriggerTime();
  // PermOff needs no target, so a missing position is accepted there and targetPos keeps its
  // initial values. The other types need exactly three values, which also keeps the copy loop
  // within both arrays.
  if (p != CmdOptPermType::PermOff) {
    if (t->targetPosition() == nullptr) {
      SOMO_TRACE_ERR("%s", "cmdDataIn->targetPosition==nullptr");
      return ERR_INVALID_POINTER;
    }
    if (t->targetPosition()->size() != point->targetPos.size()) {
      diag.addDiagnosis(0x090F2001u, 0x0C570101u, "",
                        "require %u double values for the \"targetPosition\" field, but found %u", 3u,
                        static_cast<unsigned>(t->targetPosition()->size()));
      SOMO_TRACE_ERR("%s", "cmdDataIn->targetPosition()->size() != sizeof(::motion::somo::SwitchOnPathPars::targetPos) / "
                           "sizeof(double)");
      return ERR_PARAM_ERR_ID;
    }
    for (std::size_t k = 0; k < 3; ++k) point->targetPos[k] = t->targetPosition()->Get(static_cast<unsigned>(k));
  }
  auto* list = new (std::nothrow) SwitchOnPathParsList();
  if (list == nullptr) return ERR_OUT_OF_MEMORY;
  SwitchOnPathParsListT record;
  record.points.push_back(std::move(point));
  list->set(std::move(record));
  // Ownership of the list passes to the caller. out is assigned just on success, so the error
  // returns above leave it as it was.
  out = list;
  return STS_OK;
}

CmdResult CmdOptionSwitchOnPath::setParameter(const core::IContainer* data, core::IObjFactory& factory,
                                              const core::IObj&, core::dia::IDia& dia) {
  const auto* c = core::containerCast<SwitchOnPathParsList>(data);
  if (c == nullptr) {
    SOMO_TRACE_ERR("%s", "CmdOptionSwitchOnPathPars::safeCast(cmdOptValues) failed");
    return ERR_WRONG_DATA_ID;
  }
  core::MotionResult r = 0;
  // This job exists just to run its checkParameter on the list; the unique_ptr destroys it on
  // return. createJobs makes the one that gets the data.
  std::unique_ptr<core::job::IJobObject> job(createJob(&factory, r));
  if (job == nullptr) {
    SOMO_TRACE_ERR("jobObjFactory.createObj() failed: %d", static_cast<int>(r));
    return ERR_NOK;
  }
  const core::MotionResult check = job->checkParameter(c, &dia);
  if (static_cast<std::int32_t>(check) < 0) {
    SOMO_TRACE_ERR("jobObj->checkParameter() failed: %d", static_cast<int>(check));
    return ERR_INVALID_PARAMS;
  }
  // Stored after the check, so a refused list leaves the earlier parameters in place. The points
  // themselves are not duplicated.
  m_pars.set(c->get());
  return STS_OK;
}

CmdResult CmdOptionSwitchOnPath::prepareStackableCmdOption(core::IObj* obj, const ICmdOptHandler* handler,
                                                           core::IContainer*& data, CmdOptPermType& perm,
                                                           const core::dia::CmdSourceInfo& source) const {
  auto* fresh = core::containerCastMutable<SwitchOnPathParsList>(data);
  if (fresh == nullptr) {
    SOMO_TRACE_ERR("%s", "Invalid cmdOptValues");
    return ERR_INVALID_PARAMS;
  }
  const char* invalidData = "failed to prepare stackable settings for cmd option %s. getDataOfOption returned invalid data";
  // This copies the pointers, not the points. The unit conversion below therefore reaches the
  // point in data even on the returns that skip fresh->set.
  SwitchOnPathParsListT list = fresh->get();
  if (list.points.empty() || list.points.front() == nullptr) {
    sendDiag(obj, 0x0C5701B0u, source, invalidData, 0);
    return ERR_NOK;
  }
  // The new point in SI units, from the kinematics' units.
  const core::UnitHelperT* units = m_unitHelper.load(std::memory_order_acquire);
  core::IObjKin* kin = obj != nullptr ? obj->toIObjKin() : nullptr;
  const core::cfg::IObjUnitCfg* unitCfg =
      kin != nullptr && kin->getKinCfg() != nullptr ? kin->getKinCfg()->getUnitCfg() : nullptr;
  if (units != nullptr && unitCfg != nullptr) {
    // The front entry is the new point, and it is the one converted; points taken over further
    // down are appended as they are. Converting a point twice would corrupt it: with millimetres,
    // a radius of 100 becomes 0.1, and a second pass would make it 0.0001.
    SwitchOnPathPars& p = *list.points.front();
    const core::Unit pos = unitCfg->getUnit(core::UnitValueType::POSITION);
    const core::Unit time = unitCfg->getUnit(core::UnitValueType::TIME);
    auto toSI = [units](core::UnitObjType o, core::UnitValueType v, core::Unit u, double& x) {
      double r = x;
      // The result goes to a separate variable, so x changes only when the conversion reports
      // success.
      if (units->convertToSI1(o, v, x, u, r)) x = r;
    };
    toSI(core::UNIT_OBJ_LINEAR, core::UnitValueType::POSITION, pos, p.radius);
    for (double& x : p.targetPos) toSI(core::UNIT_OBJ_LINEAR, core::UnitValueType::POSITION, pos, x);
    toSI(core::UNIT_OBJ_ANY, core::UnitValueType::TIME, time, p.preTriggerTime);
  }
  const IContainer* active = nullptr;
  const CmdResult got = handler != nullptr
                            ? const_cast<ICmdOptHandler*>(handler)->getDataOfOption(kOptName, active, perm)
                            : ERR_OPTION_NOT_ACTIVE;
  // Also reached without a handler. There is nothing to take over, and data already holds the new
  // point.
  if (got == ERR_OPTION_NOT_ACTIVE) return STS_OK;
  if (isCmdFailure(got)) {
    sendDiag(obj, 0x0C5701B2u, source,
             "failed to prepare stackable settings for cmd option %s. getDataOfOption returned %d",
             static_cast<int>(got));
    return got;
  }
  const auto* old = core::containerCast<SwitchOnPathParsList>(active);
  if (old == nullptr) {
    sendDiag(obj, 0x0C5701B0u, source, invalidData, 0);
    return ERR_NOK;
  }
  // perm was passed to getDataOfOption, so this tests the value after that call. With PermOff the
  // waiting points are not taken over.
  if (perm == CmdOptPermType::PermOff) return STS_OK;
  for (const auto& point : old->get().points) {
    // If the active list holds A, which has fired, and B, which has not, a new point N gives the
    // list N, B. B remains the same object in both lists, so if its flag is set after this check,
    // the new list sees that too.
    if (point != nullptr && !point->triggered.load(std::memory_order_acquire)) list.points.push_back(point);
  }
  fresh->set(std::move(list));
  return STS_OK;
}

// An empty vector signals failure. On success the caller receives the job as a raw pointer and has
// to take care of its lifetime.
std::vector<core::job::IJobObject*> CmdOptionSwitchOnPath::createJobs(core::IObjFactory* factory) const {
  core::MotionResult r = 0;
  core::job::IJobObject* job = createJob(factory, r);
  if (job == nullptr) {
    SOMO_TRACE_ERR("jobObjFactory.createObj() failed: %d", static_cast<int>(r));
    return {};
  }
  const core::MotionResult set = job->setJobData(&m_pars);
  // Any result other than zero counts as a refusal here, and the job is deleted because no one
  // else holds it yet.
  if (set != 0) {
    delete job;
    SOMO_TRACE_ERR("jobObj->setJobData() failed: %d", static_cast<int>(set));
    return {};
  }
  return {job};
}

}  // namespace cmd

}  // namespace motion::somo
