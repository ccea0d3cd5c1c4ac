#include "motion/core/cmd/opt/cmd_opt_builtin.h"

#include <cmath>
#include <memory>

#include <Eigen/Geometry>

#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/cfg/coord_systems.h"
#include "motion/core/cmd/generic_cmd_option_factory.h"
#include "motion/core/cmd/kin/kin_cmd_group.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/data/kin_joint_trafo_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/obj_factory.h"
#include "motion/core/orientation/euler_angle.h"
#include "motion/core/orientation/orientation.h"

namespace motion::core::cmd {

namespace {

constexpr MotionResult KERNEL_OK = 0x100000u;
constexpr MotionResult KERNEL_ERR_SET = 0xF010000Cu;

void traceErr(const char* function, std::uint32_t line, const char* text) {
  DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, function, line, "%s", text);
}

job::IJobObject* createJob(IObjFactory* factory, const char* type) {
  if (factory == nullptr) {
    return nullptr;
  }
  IAmCreatable* created = nullptr;
  if (factory->createObj(type, ObjFactoryType::JOB_OBJECT, created) != result::OBJ_FACTORY_OK || created == nullptr) {
    return nullptr;
  }
  auto* job = dynamic_cast<job::IJobObject*>(created);
  if (job == nullptr) {
    delete created;
  }
  return job;
}

// A job of the type carrying the container; none when it cannot be made
// or refuses the data.
job::IJobObject* createJobObj(IObjFactory* factory, const char* type, const IContainer* data,
                              const BuiltinOptionTraits* traits) {
  job::IJobObject* job = createJob(factory, type);
  if (job == nullptr) {
    if (traits != nullptr && traits->failTraceCreate != nullptr) traceErr(__func__, __LINE__, traits->failTraceCreate);
    return nullptr;
  }
  if (data != nullptr && isMotionFailure(job->setJobData(data))) {
    if (traits != nullptr && traits->failTraceData != nullptr) traceErr(__func__, __LINE__, traits->failTraceData);
    delete job;
    return nullptr;
  }
  return job;
}

// Test job and parameter check; ERR_NOK without a job, ERR_INVALID_PARAMS when refused.
CmdResult checkWithTestJob(IObjFactory* factory, const char* type, const IContainer* data, dia::IDia* dia,
                           const BuiltinOptionTraits* traits) {
  std::unique_ptr<job::IJobObject> job(createJobObj(factory, type, data, traits));
  if (!job) {
    return ERR_NOK;
  }
  if (isMotionFailure(job->checkParameter(data, dia))) {
    return ERR_INVALID_PARAMS;
  }
  return STS_OK;
}

bool allFinite(std::initializer_list<double> values) {
  for (double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// Values from the system configuration: NaN or infinite offsets and
// rotations of a coordinate-system or tool set are refused.
// Element by element: Eigen's allFinite subtracts infinity from itself,
// which raises the invalid flag.
bool allFinite(const Eigen::Quaterniond& q) { return allFinite({q.x(), q.y(), q.z(), q.w()}); }
bool allFinite(const Eigen::Vector3d& v) { return allFinite({v.x(), v.y(), v.z()}); }
bool recordFinite(const OptionPCST& r) {
  if (!allFinite(r.orientation) || !allFinite(r.position)) return false;
  for (double v : r.addAxesOffsets) if (!std::isfinite(v)) return false;
  return true;
}
bool recordFinite(const OptionTLCT& r) { return allFinite(r.orientation) && allFinite(r.lengths); }
template <typename T>
bool recordFinite(const T&) {
  return true;
}

// The records of the system configuration as a translation and a unit quaternion.
template <typename Set>
void convertSetToQuaternions(const Set& set, Eigen::Vector3d& translation, Eigen::Quaterniond& rotation) {
  translation = Eigen::Vector3d(set.offsetXyz[0].value, set.offsetXyz[1].value, set.offsetXyz[2].value);
  orientation::EulerAngles angles;
  rotation = Eigen::Quaterniond::Identity();
  if (angles.initFromEulerAngles(orientation::EulerConvention::ZYZ_I, set.rotationZyz[0].value,
                                 set.rotationZyz[1].value, set.rotationZyz[2].value) == 0x00170000u) {
    rotation = angles.toOrientation().getQuaternion();
  }
}

OriCap determineRotCapabilities(const Eigen::Quaterniond& q) {
  if (q.w() == 1.0) {
    return OriCap::NO_ORI;
  }
  const bool x = std::fabs(q.x()) > 1e-6;
  const bool y = std::fabs(q.y()) > 1e-6;
  const bool z = std::fabs(q.z()) > 1e-6;
  const int count = int(x) + int(y) + int(z);
  if (count == 3) return OriCap::ORI_3D;
  if (count == 2) return OriCap::ORI_2D;
  if (z) return OriCap::ORI_1D_Z;
  if (y) return OriCap::ORI_1D_Y;
  if (x) return OriCap::ORI_1D_X;
  return OriCap::ORI_2D;
}

dia::IDia* kinDia(IObjKin* kin) {
  IObj* obj = kin != nullptr ? kin->toIObj() : nullptr;
  return obj != nullptr ? obj->getDiagnosis() : nullptr;
}

MotionResult refuseSet(dia::IDia* dia, const char* text, const char* name) {
  if (dia != nullptr) {
    dia->setNewDiag(0x090F2032u, 0x0C5502E0u, __FILE__, __func__, __LINE__, text, name);
    dia->sendDiagnosis(__FILE__, __func__, __LINE__);
  }
  return KERNEL_ERR_SET;
}

// Reads a set or a group of sets and chains them: each set in the frame
// of the previous one. A set of a group that is not configured counts as
// zero (no offset, no rotation).
template <typename Set, typename GetSet, typename GetGroup, typename AddAux>
MotionResult calcChain(const dia::CmdSourceInfo& source, const char* name, IObjKin* kin, GetSet getSet,
                       GetGroup getGroup, AddAux addAux, Eigen::Vector3d& t, Eigen::Quaterniond& p) {
  dia::IDia* dia = kinDia(kin);
  if (dia != nullptr) {
    dia->setCmdSourceInfo(source.type, source.name, source.number);
  }
  const std::string text = name != nullptr ? name : "";
  std::vector<std::string> sets;
  t = Eigen::Vector3d::Zero();
  p = Eigen::Quaterniond::Identity();
  if (!text.empty() && getGroup(text, sets)) {
    if (sets.empty()) {
      return refuseSet(dia, "%sGroup is empty. No set available.", "");
    }
    bool first = true;
    for (const std::string& setName : sets) {
      Set set;
      if (!getSet(setName, set)) {
        set = Set{};
      }
      Eigen::Vector3d s;
      Eigen::Quaterniond q;
      convertSetToQuaternions(set, s, q);
      if (first) {
        t = s;
        p = q;
        first = false;
      } else {
        t = t + p * s;
        p = p * q;
      }
      addAux(set, false);
    }
    return KERNEL_OK;
  }
  Set set;
  if (text.empty() || !getSet(text, set)) {
    return refuseSet(dia, "Set or group not configured: %s", text.c_str());
  }
  convertSetToQuaternions(set, t, p);
  addAux(set, true);
  return KERNEL_OK;
}

const BuiltinOptionTraits kPCS{"motion::core::job::JobObjPCS", CmdOptDuration::NO_CMD, false, nullptr, nullptr,
                               nullptr, nullptr, false};
const BuiltinOptionTraits kTLC{"motion::core::job::JobObjToolLengths", CmdOptDuration::NO_CMD, false, nullptr,
                               nullptr, nullptr, nullptr, false};
const BuiltinOptionTraits kMCS{kin::JOB_OBJ_MCS, CmdOptDuration::NO_CMD, true, nullptr, nullptr, nullptr, nullptr,
                               false};

}  // namespace

// ---- RecordCmdOption ---------------------------------------------------------

template <typename Datum>
CmdResult RecordCmdOption<Datum>::getDuration(CmdOptPermType perm, CmdOptDuration& duration) const {
  if (perm == CmdOptPermType::Once) {
    if (m_traits.onceDuration == CmdOptDuration::NO_CMD) {
      return ERR_OPTION;
    }
    duration = m_traits.onceDuration;
    return STS_OK;
  }
  return GenericCmdOption::getDuration(perm, duration);
}

template <typename Datum>
CmdResult RecordCmdOption<Datum>::setParameter(const IContainer* data, IObjFactory& factory, const IObj& obj,
                                               dia::IDia& dia) {
  if (data == nullptr || data->getID() != Datum::getMyID()) {
    traceErr(__func__, __LINE__, "Wrong command data(IContainer) ID");
    return ERR_WRONG_DATA_ID;
  }
  const auto& record = static_cast<const Datum*>(data)->get();
  if (!recordFinite(record)) {
    traceErr(__func__, __LINE__, "Command option parameter is not a finite number");
    return ERR_INVALID_PARAMS;
  }
  if (m_traits.testJob) {
    const CmdResult r = checkWithTestJob(&factory, m_traits.jobType, data, &dia, &m_traits);
    if (isCmdFailure(r)) {
      return r;
    }
  }
  // Taken before the exclusion check: whoever activates a refused option drops it whole.
  m_active.set(record);
  if (m_traits.excludes != nullptr) {
    ICmdOptHandler* handler = obj.getCmdOptHandler();
    if (handler == nullptr) {
      // Whether the excluded option is active cannot be known.
      traceErr(__func__, __LINE__, "Command option handler of the object not available");
      return ERR_NOK;
    }
    const IContainer* other = nullptr;
    if (!isCmdFailure(handler->getDataOfOption(m_traits.excludes, other))) {
      dia.setNewDiag(0x090F2035u, 0x0C570107u, __FILE__, __func__, __LINE__, "%s", m_traits.excludeText);
      return ERR_INVALID_PARAMS;
    }
  }
  return STS_OK;
}

template <typename Datum>
std::vector<job::IJobObject*> RecordCmdOption<Datum>::createJobs(IObjFactory* factory) const {
  std::vector<job::IJobObject*> jobs;
  if (job::IJobObject* job = createJobObj(factory, m_traits.jobType, &m_active, &m_traits)) {
    jobs.push_back(job);
  }
  return jobs;
}

template <typename Datum>
const IContainer* RecordCmdOption<Datum>::getEternalContainer(IObj*) {
  return nullptr;
}

template class RecordCmdOption<OptMCSDatum>;
template class RecordCmdOption<OptPCSDatum>;
template class RecordCmdOption<OptTLCDatum>;

// ---- MCS ----------------------------------------------------------------------

CmdOptionMCS::CmdOptionMCS(std::uint32_t jntTrafoType) : RecordCmdOption(kMCS), m_jntTrafoType(jntTrafoType) {
  m_active.getRef().jntTrafoType = jntTrafoType;
  m_eternal.getRef().jntTrafoType = jntTrafoType;
  m_eternal.getRef().isFallback = true;
}

CmdResult CmdOptionMCS::setParameter(const IContainer* data, IObjFactory& factory, const IObj&, dia::IDia& dia) {
  if (data == nullptr || data->getID() != OptMCSDatum::getMyID()) {
    traceErr(__func__, __LINE__, "Wrong command data(IContainer) ID");
    return ERR_WRONG_DATA_ID;
  }
  OptMCSDatum temp(static_cast<const OptMCSDatum*>(data)->get());
  temp.getRef().jntTrafoType = m_jntTrafoType;
  for (const auto& [name, value] : temp.get().axisOffsets) {
    if (!std::isfinite(value)) {
      traceErr(__func__, __LINE__, "Command option parameter is not a finite number");
      return ERR_INVALID_PARAMS;
    }
  }
  const CmdResult r = checkWithTestJob(&factory, m_traits.jobType, &temp, &dia, nullptr);
  if (isCmdFailure(r)) {
    return r;
  }
  m_active.set(temp.get());
  return STS_OK;
}

std::vector<job::IJobObject*> CmdOptionMCS::createJobs(IObjFactory* factory) const {
  OptMCSDatum copy(m_active.get());
  copy.getRef().jntTrafoType = m_jntTrafoType;
  std::vector<job::IJobObject*> jobs;
  if (job::IJobObject* job = createJobObj(factory, m_traits.jobType, &copy, nullptr)) {
    jobs.push_back(job);
  }
  return jobs;
}

const IContainer* CmdOptionMCS::getEternalContainer(IObj* obj) {
  IObjKin* kin = obj != nullptr ? obj->toIObjKin() : nullptr;
  data::IKinData* data = kin != nullptr ? kin->getData() : nullptr;
  // Called through the table of virtual operations: this library does not
  // link the kernel that implements the data.
  const data::KinJointTrafoData* names = data != nullptr ? data->getJointTrafoData() : nullptr;
  if (names == nullptr || m_jntTrafoType > 1) {
    return nullptr;
  }
  const std::string set = m_jntTrafoType == 0 ? names->getBaseTrafoMCSsetName() : names->getOriTrafoMCSsetName();
  if (m_jntTrafoType == 1 && set.empty()) {
    return nullptr;
  }
  m_eternal.getRef().mcsSetName = set;
  return &m_eternal;
}

// ---- PCS and tool lengths -----------------------------------------------------------

CmdOptionPCS::CmdOptionPCS(bool tool) : RecordCmdOption(kPCS), m_tool(tool) { m_active.getRef().isToolFrame = tool; }

MotionResult CmdOptionPCS::calcPcsData(const dia::CmdSourceInfo& source, const char* name, IObjKin* kin,
                                       OptPCSDatum& record, bool tool) {
  cfg::IPcs* pcs = motion::commands::ExtDepMgr::getInstance().getPcs();
  OptionPCST& out = record.getRef();
  out.isToolFrame = tool;
  if (pcs == nullptr) {
    return refuseSet(kinDia(kin), "Set or group not configured: %s", name != nullptr ? name : "");
  }
  Eigen::Vector3d t;
  Eigen::Quaterniond p;
  const MotionResult r = calcChain<cfg::PCSSet>(
      source, name, kin, [pcs](const std::string& n, cfg::PCSSet& s) { return pcs->getPCSSet(n, s); },
      [pcs](const std::string& n, std::vector<std::string>& sets) { return pcs->getPCSGroup(n, sets); },
      // A group adds to the offsets the caller gave; a single set gives its own.
      [&out](const cfg::PCSSet& s, bool single) {
        for (int i = 0; i < 10; ++i) {
          out.addAxesOffsets[i] = (single ? 0.0 : out.addAxesOffsets[i]) + s.addOffset[i].value;
        }
      },
      t, p);
  if (r != KERNEL_OK) {
    return r;
  }
  out.position = t;
  out.orientation = p;
  out.oriCap = determineRotCapabilities(p);
  return KERNEL_OK;
}

CmdOptionToolLengths::CmdOptionToolLengths() : RecordCmdOption(kTLC) {}

MotionResult CmdOptionToolLengths::calcToolLengthsData(const dia::CmdSourceInfo& source, const char* name,
                                                       IObjKin* kin, OptTLCDatum& record) {
  cfg::IToolData* tools = motion::commands::ExtDepMgr::getInstance().getToolData();
  OptionTLCT& out = record.getRef();
  if (tools == nullptr) {
    return refuseSet(kinDia(kin), "Set or group not configured: %s", name != nullptr ? name : "");
  }
  Eigen::Vector3d t;
  Eigen::Quaterniond p;
  const MotionResult r = calcChain<cfg::ToolDataSet>(
      source, name, kin, [tools](const std::string& n, cfg::ToolDataSet& s) { return tools->getToolDataSet(n, s); },
      [tools](const std::string& n, std::vector<std::string>& sets) { return tools->getToolDataGroup(n, sets); },
      [](const cfg::ToolDataSet&, bool) {}, t, p);
  if (r != KERNEL_OK) {
    return r;
  }
  out.lengths = t;
  out.orientation = p;
  out.oriCap = determineRotCapabilities(p);
  return KERNEL_OK;
}

// ---- the table -------------------------------------------------------------------

namespace {
// The create callback of a built-in option class without arguments.
template <typename Option>
CreateCmdOptionFn creatorOf() {
  return [](GenericCmdOption*& option, std::string&) -> CmdResult {
    option = new (std::nothrow) Option();
    return option != nullptr ? STS_OK : ERR_OUT_OF_MEMORY;
  };
}
}  // namespace

CmdResult GenericCmdOptionFactory::registerCoreCmdOpt() {
  static const std::string PCS = "KinMotionPCSCommandsGroup";
  static const std::string Coords = "KinMotionCoordsCommandsGroup";
  static const std::string Async = "KinMotionCoordsAsyncCommandsGroup";
  static const std::string Jog = "KinMotionJogCommandsGroup";
  static const std::string MCS = "AllKinMCSCommandsGroup";
  using P = CmdOptPermType;
  const std::vector<P> all = {P::Once, P::PermOn, P::PermOff};
  const std::vector<P> perm = {P::PermOn, P::PermOff};
  auto mcs = [](std::uint32_t type) -> CreateCmdOptionFn {
    return [type](GenericCmdOption*& option, std::string&) -> CmdResult {
      option = new (std::nothrow) CmdOptionMCS(type);
      return option != nullptr ? STS_OK : ERR_OUT_OF_MEMORY;
    };
  };
  auto pcs = [](bool tool) -> CreateCmdOptionFn {
    return [tool](GenericCmdOption*& option, std::string&) -> CmdResult {
      option = new (std::nothrow) CmdOptionPCS(tool);
      return option != nullptr ? STS_OK : ERR_OUT_OF_MEMORY;
    };
  };
  auto id = [](const char* name) { return CmdTypeID{ObjectType::Kinematics, name}; };
  (void)registerLocalCmdOption(id("Blend"), creatorOf<CmdOptionBlend>(), {PCS, Coords, Async}, all);
  (void)registerLocalCmdOption(id("MCSBase"), mcs(0), {MCS}, perm);
  (void)registerLocalCmdOption(id("MCSOri"), mcs(1), {MCS}, perm);
  (void)registerLocalCmdOption(id("MCSAdd"), mcs(2), {PCS, Coords, Async, Jog}, perm);
  (void)registerLocalCmdOption(id("PCS"), pcs(false), {PCS, Coords, Async, Jog}, perm);
  (void)registerLocalCmdOption(id("PCSTool"), pcs(true), {PCS, Coords, Async, Jog}, perm);
  (void)registerLocalCmdOption(id("ToolLengths"), creatorOf<CmdOptionToolLengths>(), {PCS, Coords, Async, Jog}, perm);
  (void)registerLocalCmdOption(id("SafeZones"), creatorOf<CmdOptionSafeZones>(), {PCS, Coords, Async, Jog}, perm);
  (void)registerLocalCmdOption(id("ContMotion"), creatorOf<CmdOptionContMotion>(), {PCS, Coords}, perm);
  (void)registerLocalCmdOption(id("KinAxsDynLim"), creatorOf<CmdOptionKinAxsDynLim>(), {PCS, Coords, Async, Jog}, perm);
  (void)registerLocalCmdOption(id("PolyTrans"), creatorOf<CmdOptionPoly>(), {PCS}, perm);
  (void)registerLocalCmdOption(id("FeedGroup"), creatorOf<CmdOptionFeedGroup>(), {PCS}, all);
  (void)registerLocalCmdOption(id("ActivePlane"), creatorOf<CmdOptionActivePlane>(), {PCS}, perm);
  return STS_OK;
}

}  // namespace motion::core::cmd

namespace motion::core::cmd::kin {

CmdTypeID buildCmdType(KinCmdOptType type) {
  return CmdTypeID{ObjectType::Kinematics, getKinCmdOptTypeName(static_cast<std::uint32_t>(type))};
}

}  // namespace motion::core::cmd::kin

extern "C" {
motion::core::MotionResult generatePcsData(const motion::core::dia::CmdSourceInfo& source, const char* name,
                                           motion::core::IObjKin* kin, motion::core::cmd::OptPCSDatum& record,
                                           bool tool) {
  return motion::core::cmd::CmdOptionPCS::calcPcsData(source, name, kin, record, tool);
}

motion::core::MotionResult generateTlcData(const motion::core::dia::CmdSourceInfo& source, const char* name,
                                           motion::core::IObjKin* kin, motion::core::cmd::OptTLCDatum& record) {
  return motion::core::cmd::CmdOptionToolLengths::calcToolLengthsData(source, name, kin, record);
}
}
