// Offers belt synchronisation as an option of kinematic motion commands, from registration to the
// job objects that carry it. The values arrive through kinBeltSync or, as a FlatBuffer, through
// onMarshall, and both put belt name and value into an OptBeltSync container. setParameter copies
// that container into m_data, checks it, converts the value to SI units and adds the belt and
// camera coordinate systems from the configuration. createJobs hands m_data to a new job object,
// so setParameter has to have succeeded before. Configuration and helpers are reached through the
// Frame singleton, whose interfaces may be null and are tested before use.
#define ROBOTICS_TRACE_FILE "cmd_opt_belt_sync"
#include "motion/robotics/belt_sync/cmd_opt_belt_sync.h"

#include <cmath>
#include <memory>

#include <flatbuffers/flatbuffers.h>

#include "cmdOptionBeltSync_generated.h"
#include "comm/datalayer/variant.h"
#include "motion/core/bundle_if/motion_cmd.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/system/bundle_if_helper.h"
#include "motion/core/cfg/axs_cfg_parts.h"
#include "motion/core/cfg/coord_sets.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/kin_belt_sync_cfg.h"
#include "motion/core/cmd/cmd_opt_relations.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/cmd/opt/cmd_opt_builtin.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/job_data_id_mgr.h"
#include "motion/core/obj_factory.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/orientation/euler_angle.h"
#include "motion/core/unit_helper.h"
#include "motion/robotics/debug_trace.h"
#include "motion/robotics/belt_sync/job_obj_belt_sync.h"
#include "motion/robotics/frame.h"
#include "motion/robotics/frame_system.h"
#include "motion/core/system/i_motion_sys.h"
#include "motion/core/i_system.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/state/state_machine.h"
#include "motion/core/system/boot_mgr.h"
#include "motion/core/system/motion_sys.h"
#include "motion/core/cfg/coord_systems.h"
#include "motion/core/cfg/sys_cfg.h"

namespace motion::robotics {

namespace core = motion::core;
using core::cmd::CmdOptPermType;
using core::cmd::CmdResult;

namespace {

constexpr core::MotionResult E_OBJ_ALREADY = 0xF0150003u;
// Applies to quaternion components, which hold the sine of half the angle: for a turn about one
// axis 1e-6 stands for about 2e-6 rad.
constexpr double ROT_THRESHOLD = 1e-6;

// "" and "Once" give Once, "PermOn" PermOn, every other text PermOff.
CmdOptPermType permTypeFromText(const std::string& text) {
  // The comparison is case sensitive, so "permon" ends as PermOff.
  if (text.empty() || text == "Once") return CmdOptPermType::Once;
  if (text == "PermOn") return CmdOptPermType::PermOn;
  return CmdOptPermType::PermOff;
}

// The text by which traces name a perm type; empty for other values.
const char* permTypeText(CmdOptPermType perm) {
  switch (perm) {
    case CmdOptPermType::Once: return "Once";
    case CmdOptPermType::PermOn: return "PermOn";
    case CmdOptPermType::PermOff: return "PermOff";
  }
  return "";
}

// Moves the origin by dist along the system's own x axis.
void moveToStartPlane(double dist, OptionBeltSyncCS& cs) {
  // The quaternion is stored as x, y, z, w and has to be of unit length. For a quarter turn about
  // z, (0, 0, 0.7071, 0.7071), and dist = 2, t is (0, 2.828, 0) and c is (-2, 0, 0), so the origin
  // moves by (0, 2, 0).
  const double ux = cs.orientation[0], uy = cs.orientation[1], uz = cs.orientation[2], w = cs.orientation[3];
  const double v[3] = {dist, 0.0, 0.0};
  // t = 2 (u x v); v' = v + w t + u x t
  const double t[3] = {2.0 * (uy * v[2] - uz * v[1]), 2.0 * (uz * v[0] - ux * v[2]), 2.0 * (ux * v[1] - uy * v[0])};
  const double c[3] = {uy * t[2] - uz * t[1], uz * t[0] - ux * t[2], ux * t[1] - uy * t[0]};
  for (int i = 0; i < 3; ++i) cs.translation[i] += v[i] + w * t[i] + c[i];
}

// A set's record: translation, quaternion, rotation capability, offsets.
OptionBeltSyncCS csFromSet(const core::cfg::AffCrdTrafoSet& set) {
  OptionBeltSyncCS cs;
  CmdOptionBeltSync::convertSetToQuaternions(set, cs.translation, cs.orientation);
  // The record's array sets the count, so addOffset needs at least as many entries.
  for (std::size_t k = 0; k < cs.auxOffsets.size(); ++k) cs.auxOffsets[k] = set.addOffset[k].value;
  // Derived from the quaternion, so it has to follow the conversion above.
  cs.rotCapability = static_cast<std::uint8_t>(CmdOptionBeltSync::determineRotCapabilities(cs.orientation));
  return cs;
}
}  // namespace

core::cmd::CmdTypeID CmdOptionBeltSync::getCmdId() { return core::cmd::CmdTypeID{core::ObjectType::Kinematics, NAME}; }

CmdResult CmdOptionBeltSync::registerCmdOption(const core::IMotionExt& ext, const std::string& schemaFolder) {
  core::IObjFactory* objects = ext.getObjFactory();
  core::cmd::IGenericCmdOptionFactory* options = ext.getGenericCmdOptionFactory();
  // The cast is not checked at run time: the manager returned here has to be an IJobDataIDMgr.
  auto* ids = static_cast<core::job::IJobDataIDMgr*>(ext.getJobDataMgr());
  if (objects == nullptr || options == nullptr || ids == nullptr) {
    ROBOTICS_TRACE_ERR("%s",
                       "extIf.getObjFactory() or extIf.getGenericCmdOptionFactory() or extIf.getJobDataMgr() failed");
    return E_NOK;
  }
  // The job object that carries the option into each command.
  std::unique_ptr<core::IAmCreatable> prototype(new (std::nothrow) JobObjBeltSync());
  const core::MotionResult r = prototype != nullptr
                                   ? objects->registerObj(prototype, core::ObjFactoryType::JOB_OBJECT)
                                   : core::MotionResult{E_NOK};
  // A job object that is already registered does not stop the registration; other failures end it
  // before the option becomes known.
  if (core::isMotionFailure(r) && r != E_OBJ_ALREADY) {
    ROBOTICS_TRACE_ERR("objFactory->registerObj() failed: %d", static_cast<int>(r));
    return E_JOB_REGISTER;
  }
  motion::robotics::registerBeltSyncJobData(*ids);
  // Comes last, so that the job object and its data entries are in place when the first command
  // uses the option.
  return options->registerCmdOption2(getCmdId(), &CmdOptionBeltSync::onCreate, &CmdOptionBeltSync::onMarshall,
                                     {core::cmd::KIN_MOTION_COMMANDS_GROUP}, schemaFolder + SCHEMA,
                                     "Belt synchronization for a kinematic.", "",
                                     {CmdOptPermType::PermOn, CmdOptPermType::PermOff});
}

CmdResult CmdOptionBeltSync::unregisterCmdOption(const core::IMotionExt& ext) {
  core::IObjFactory* objects = ext.getObjFactory();
  core::cmd::IGenericCmdOptionFactory* options = ext.getGenericCmdOptionFactory();
  if (objects == nullptr || options == nullptr) {
    ROBOTICS_TRACE_ERR("%s", "extIf.getObjFactory() or extIf.getGenericCmdOptionFactory() failed");
    return E_NOK;
  }
  (void)objects->unregisterObj(JOB_ID, core::ObjFactoryType::JOB_OBJECT);
  // The result for the job object is dropped; the caller learns just whether the option itself was
  // removed.
  return options->unregisterCmdOption(getCmdId());
}

CmdResult CmdOptionBeltSync::onCreate(core::cmd::GenericCmdOption*& option, std::string& error) {
  // Without memory, option becomes null and the caller gets E_NOK instead of an exception.
  option = new (std::nothrow) CmdOptionBeltSync();
  error.clear();
  return option == nullptr ? E_NOK : OK;
}

std::uint32_t CmdOptionBeltSync::kinBeltSync(void* handle, const core::dia::CmdSourceInfo& source, CmdOptPermType perm,
                                             const char* kinName, const char* beltName, double beltValue) {
  ROBOTICS_TRACE_MSG("command option BeltSync for %s (%s, beltName=%s) received", kinName != nullptr ? kinName : "",
                     permTypeText(perm), beltName != nullptr ? beltName : "nullptr");
  Frame& frame = Frame::getInstance();
  const core::IMotionExt* ext = frame.getMotionExtIF();
  const auto* checks = dynamic_cast<const core::BundleIFHelperT*>(frame.getBundleIfHelper());
  core::obj_manager::IObjectManager* objs = ext != nullptr ? ext->getObjManager() : nullptr;
  // The helper's functions are pointers that may be unset, so the one needed is tested along with
  // the interfaces.
  if (objs == nullptr || checks == nullptr || checks->checkForValidMotionObjectName == nullptr) {
    return E_NOK;
  }
  const core::MotionResult named =
      checks->checkForValidMotionObjectName(source, kinName, objs, core::ObjectType::Kinematics, "kinName", nullptr);
  if (core::isMotionFailure(named)) return named;
  core::IObj* kin = objs->findObject(kinName, core::ObjectType::Kinematics);
  if (kin == nullptr) return E_NOK;
  // Tested after the kinematic has been found, because the diagnosis and the error level are set
  // on that object.
  if (handle == nullptr) {
    if (core::dia::IDia* dia = kin->getDiagnosis()) {
      dia->setNewDiag(DIAG_MAIN, DETAIL_VALUE, source, ROBOTICS_TRACE_FILE, __func__, __LINE__, "%s",
                      "invalid handle (null) is not allowed");
      dia->sendDiagnosis(ROBOTICS_TRACE_FILE, __func__, __LINE__);
    }
    kin->setErrLevel(core::ErrLevel::LIGHT, false);
    return E_NULL_HANDLE;
  }
  OptBeltSync data;
  // A null name keeps the container's default and is no error at this point; checkBeltCmdOptValues
  // judges name and value later.
  if (beltName != nullptr) data.getRef().beltName = beltName;
  data.getRef().beltValue = beltValue;
  // The handle of the command table is the kernel's command interface.
  const auto* commands = static_cast<const core::bundle_if::MotionCmdBase*>(handle);
  // data lives on this stack frame, so the pointer handed over is valid until this call returns.
  return commands->genericCmdOption(source, kinName, getCmdId(), perm, &data);
}

CmdResult CmdOptionBeltSync::onMarshall(const comm::datalayer::Variant* value, core::IContainer*& data,
                                        CmdOptPermType& perm, core::IDiagCollector&) {
  // Set first, so that each failure path leaves the caller with a null container. perm is written
  // just on success.
  data = nullptr;
  if (value == nullptr) {
    ROBOTICS_TRACE_ERR("%s", "Invalid flatBufferData");
    return E_INVALID_POINTER;
  }
  if (value->getType() != comm::datalayer::VariantType::FLATBUFFERS) {
    ROBOTICS_TRACE_ERR("flatBufferData type(%d) != FLATBUFFERS", static_cast<int>(value->getType()));
    return E_PARAM_ERR_ID;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(value->getData());
  const std::size_t size = value->getSize();
  // The size test comes before the read of the root offset, whose four bytes then lie inside the
  // buffer.
  bool valid = bytes != nullptr && size > 11;
  if (valid) {
    const std::uint32_t root = flatbuffers::ReadScalar<std::uint32_t>(bytes);
    // The offset has to point into the buffer: with 64 bytes an offset of 64 is refused, while 63
    // goes on to the verifier.
    valid = root > 0 && root < size;
  }
  if (valid) {
    // Limits nesting to 64 levels and the buffer to 1000000 tables, and also refuses misaligned
    // data. The accessors used below do no bounds checks of their own, so nothing may be read from
    // the table before this has passed.
    flatbuffers::Verifier verifier(bytes, size, 64, 1000000, true);
    valid = fbtypes::VerifyCmdOptionBeltSyncBuffer(verifier);
  }
  if (!valid) {
    ROBOTICS_TRACE_ERR("%s", "Invalid FlatBuffer structure");
    return E_PARAM_ERR_ID;
  }
  const fbtypes::CmdOptionBeltSync* table = fbtypes::GetCmdOptionBeltSync(bytes);
  auto* out = new (std::nothrow) OptBeltSync();
  if (out == nullptr) return E_NOK;
  perm = permTypeFromText(table->permType()->str());
  // A missing belt name is not refused here; the container's default stays and is checked when the
  // parameters are set.
  if (table->beltName() != nullptr) out->getRef().beltName = table->beltName()->str();
  out->getRef().beltValue = table->beltValue();
  // Ownership of the new container goes to the caller with this raw pointer.
  data = out;
  return OK;
}

CmdResult CmdOptionBeltSync::checkBeltCmdOptValues(OptionBeltSyncT& data, const core::IObj*, core::dia::IDia* dia) {
  const core::IMotionExt* ext = Frame::getInstance().getMotionExtIF();
  core::obj_manager::IObjectManager* objs = ext != nullptr ? ext->getObjManager() : nullptr;
  if (objs == nullptr) return E_NOK;
  core::IObj* obj = objs->findObject(data.beltName.c_str(), core::ObjectType::Axis);
  core::IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  core::cfg::IAxsCfg* cfg = axis != nullptr ? axis->getAxsCfg() : nullptr;
  const core::cfg::AxsBeltCfg* belt = cfg != nullptr ? cfg->getAxsBeltCfg() : nullptr;
  // Three cases share this branch. An unknown name is reported as DETAIL_NO_AXIS; an axis without
  // belt configuration or not marked as a belt gives DETAIL_NOT_BELT.
  if (obj == nullptr || belt == nullptr || !belt->getIsBeltAxis()) {
    if (dia != nullptr) {
      dia->setNewDiag(DIAG_MAIN, obj == nullptr ? DETAIL_NO_AXIS : DETAIL_NOT_BELT, ROBOTICS_TRACE_FILE, __func__, __LINE__,
                      "can't find axis object (belt) with name: \"%s\" ", data.beltName.c_str());
    }
    return E_INVALID_PARAMS;
  }
  // Finite, within +-1e15 and not below -1e-6, with the kernel helper's texts.
  const auto* checks = dynamic_cast<const core::BundleIFHelperT*>(Frame::getInstance().getBundleIfHelper());
  if (checks == nullptr || checks->checkPositiveDouble == nullptr) return E_NOK;
  // Done before the conversion, so the limits apply to the number as commanded, in the belt's own
  // unit.
  if (core::isMotionFailure(checks->checkPositiveDouble(data.beltValue, dia, DIAG_MAIN, DETAIL_VALUE))) {
    return E_INVALID_PARAMS;
  }
  const auto* units = dynamic_cast<const core::UnitHelperT*>(Frame::getInstance().getUnitHelper());
  if (units == nullptr) {
    ROBOTICS_TRACE_ERR("%s not available.", "UnitHelper");
    return E_NOK;
  }
  if (units->convertToSI4 == nullptr) {
    ROBOTICS_TRACE_ERR("%s not available.", "unitHlp->convertToSI4");
    return E_NOK;
  }
  const core::Unit unit = belt->getLinUnitPartOfBeltConversionFactor();
  // Converts in place, so data leaves with the SI value: 500 given in millimetres becomes 0.5. The
  // unit comes from the belt axis, which is why the axis has to be resolved first.
  if (!units->convertToSI4(unit, data.beltValue)) {
    const char* text = units->unitToString != nullptr ? units->unitToString(unit) : nullptr;
    ROBOTICS_TRACE_ERR("Can't scale belt value by unit %s.", text != nullptr ? text : "");
    return E_NOK;
  }
  return OK;
}

void CmdOptionBeltSync::convertSetToQuaternions(const core::cfg::AffCrdTrafoSet& set, std::array<double, 3>& translation,
                                                std::array<double, 4>& quaternion) {
  for (int i = 0; i < 3; ++i) translation[i] = set.offsetXyz[i].value;
  core::orientation::EulerAngles angles;
  // Angles it refuses leave the identity.
  (void)angles.initFromEulerAngles(core::orientation::EulerConvention::ZYZ_I, set.rotationZyz[0].value,
                                   set.rotationZyz[1].value, set.rotationZyz[2].value);
  const Eigen::Quaterniond q = angles.toOrientation().getQuaternion();
  // Component order is x, y, z, w, with w at index 3. moveToStartPlane and
  // determineRotCapabilities rely on it, while Eigen's own constructor takes w first.
  quaternion = {q.x(), q.y(), q.z(), q.w()};
}

core::cmd::OriCap CmdOptionBeltSync::determineRotCapabilities(const std::array<double, 4>& q) {
  using core::cmd::OriCap;
  // An exact comparison, so just a w of precisely 1 counts as no rotation.
  if (q[3] == 1.0) return OriCap::NO_ORI;
  const bool x = std::fabs(q[0]) > ROT_THRESHOLD;
  const bool y = std::fabs(q[1]) > ROT_THRESHOLD;
  const bool z = std::fabs(q[2]) > ROT_THRESHOLD;
  const int n = int(x) + int(y) + int(z);
  if (n == 3) return OriCap::ORI_3D;
  // Signs do not matter, only which components exceed the threshold: (0, 0, 0.7071, 0.7071) gives
  // ORI_1D_Z, and (0.5, 0.5, 0.5, 0.5) has already returned ORI_3D.
  if (n == 1) return z ? OriCap::ORI_1D_Z : (y ? OriCap::ORI_1D_Y : OriCap::ORI_1D_X);
  return OriCap::ORI_2D;  // two axes, or none with w not exactly 1
}

CmdResult CmdOptionBeltSync::setParameter(const core::IContainer* data, core::IObjFactory&, const core::IObj& obj,
                                          core::dia::IDia& dia) {
  const OptBeltSync* in = core::containerCast<OptBeltSync>(data);
  if (in == nullptr) {
    ROBOTICS_TRACE_ERR("%s", "Wrong command data(IContainer) ID");
    return E_WRONG_DATA_ID;
  }
  // Belt synchronisation and the PCS option exclude each other.
  core::cmd::ICmdOptHandler* handler = obj.getCmdOptHandler();
  if (handler != nullptr) {
    const core::IContainer* pcs = nullptr;
    // Any answer except E_OPTION_NOT_ACTIVE refuses the command, so a failed query counts as an
    // active PCS too. Without a handler the check is skipped.
    if (handler->getDataOfOption("PCS", pcs) != E_OPTION_NOT_ACTIVE) {
      dia.setNewDiag(DIAG_MAIN, DETAIL_PCS_ACTIVE, ROBOTICS_TRACE_FILE, __func__, __LINE__, "%s", "");
      ROBOTICS_TRACE_ERR("%s", "Command option PCS already active");
      return E_INVALID_PARAMS;
    }
  }
  if (in != &m_data) m_data.getRef() = in->get();
  // The belt is validated first because the coordinate steps look it up again by the name in
  // m_data. The first failure returns its own code, and m_data has then already been overwritten
  // and may lack its coordinate systems.
  const CmdResult r = checkBeltCmdOptValues(m_data.getRef(), &obj, &dia);
  if (core::cmd::isCmdFailure(r)) return r;
  const CmdResult belt = setParaBeltCoord(&obj, &dia);
  if (core::cmd::isCmdFailure(belt)) return belt;
  const CmdResult cam = setParaCamCoord(&obj, &dia);
  if (core::cmd::isCmdFailure(cam)) return cam;
  return OK;
}

namespace {
const core::cfg::KinBeltSyncCfg* beltSyncCfgOf(const core::IObj* kin) {
  // toIObjKin is called through a non-const pointer, hence the cast; the configuration is handed
  // back as const. A null anywhere on the way gives null, which callers take as no belt settings.
  core::IObjKin* k = kin != nullptr ? const_cast<core::IObj*>(kin)->toIObjKin() : nullptr;
  core::cfg::IKinCfg* cfg = k != nullptr ? k->getKinCfg() : nullptr;
  return cfg != nullptr ? cfg->getKinBeltSyncCfg() : nullptr;
}

CmdResult setNotConfigured(core::dia::IDia* dia, const char* text, const std::string& name) {
  if (dia != nullptr) {
    // text is used as a format string and has to contain exactly one %s, for the name.
    dia->setNewDiag(CmdOptionBeltSync::DIAG_MAIN, CmdOptionBeltSync::DETAIL_CS_SET, ROBOTICS_TRACE_FILE, __func__, __LINE__, text,
                    name.c_str());
    dia->sendDiagnosis(ROBOTICS_TRACE_FILE, __func__, __LINE__);
  }
  return CmdOptionBeltSync::E_INVALID_PARAMS;
}
}  // namespace

CmdResult CmdOptionBeltSync::setParaBeltCoord(const core::IObj* kin, core::dia::IDia* dia) {
  const core::IMotionExt* ext = Frame::getInstance().getMotionExtIF();
  core::obj_manager::IObjectManager* objs = ext != nullptr ? ext->getObjManager() : nullptr;
  core::IObj* obj = objs != nullptr ? objs->findObject(m_data.get().beltName.c_str(), core::ObjectType::Axis) : nullptr;
  core::IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  core::cfg::IAxsCfg* axsCfg = axis != nullptr ? axis->getAxsCfg() : nullptr;
  const core::cfg::AxsBeltCfg* belt = axsCfg != nullptr ? axsCfg->getAxsBeltCfg() : nullptr;
  core::cfg::ISysCfg* sys = frameSystemCfg();
  // A missing interface gives E_NOK without a diagnosis, whereas a set that is not configured is
  // reported to the user and gives E_INVALID_PARAMS.
  if (belt == nullptr || sys == nullptr || sys->getBeltCsInterface() == nullptr) {
    return E_NOK;
  }
  const std::string name = belt->getCoordSysNameBeltDefault();
  core::cfg::AffCrdTrafoSet set;
  if (!sys->getBeltCsInterface()->getTrafoSet(name, set)) {
    return setNotConfigured(dia, "Belt coordinate system set %s for belt not configured", name);
  }
  OptionBeltSyncCS cs = csFromSet(set);
  // Shifts the origin to the start plane before the record is stored, so beltCs in m_data differs
  // from the configured set by that distance.
  calcBeltCoordSys(kin, cs);
  m_data.getRef().beltCs = cs;
  return OK;
}

CmdResult CmdOptionBeltSync::setParaCamCoord(const core::IObj* kin, core::dia::IDia* dia) {
  core::cfg::ISysCfg* sys = frameSystemCfg();
  if (sys == nullptr || sys->getCcsInterface() == nullptr) {
    return E_NOK;
  }
  std::string name;
  // The camera set is chosen per belt, from the settings of the kinematic. Without settings the
  // name stays empty and getTrafoSet decides the outcome.
  if (const core::cfg::KinBeltSyncCfg* cfg = beltSyncCfgOf(kin)) {
    (void)cfg->getCoordSysNameCameraDefault(m_data.get().beltName, name);
  }
  core::cfg::AffCrdTrafoSet set;
  if (!sys->getCcsInterface()->getTrafoSet(name, set)) {
    return setNotConfigured(dia, "Camera coordinate system set %s for camera not configured", name);
  }
  // Stored as configured; unlike the belt system it is not shifted to the start plane.
  m_data.getRef().cameraCs = csFromSet(set);
  return OK;
}

void CmdOptionBeltSync::calcBeltCoordSys(const core::IObj* kin, OptionBeltSyncCS& cs) const {
  // Stays 0 when the kinematic has no belt settings, and the shift then leaves the origin where it
  // was.
  double d = 0.0;
  if (const core::cfg::KinBeltSyncCfg* cfg = beltSyncCfgOf(kin)) {
    (void)cfg->getDistToStartPlane(m_data.get().beltName, d);
  }
  moveToStartPlane(d, cs);
}

CmdResult CmdOptionBeltSync::getParameter(const core::IContainer*& data) {
  // Hands out the option's own container, not a copy, so the pointer is valid as long as the
  // option lives and shows later changes.
  data = &m_data;
  return OK;
}

core::job::IJobObject* CmdOptionBeltSync::createJobObj(core::IObjFactory* factory, const core::IContainer* data) const {
  if (factory == nullptr) return nullptr;
  core::IAmCreatable* made = nullptr;
  const core::MotionResult r = factory->createObj(JOB_ID, core::ObjFactoryType::JOB_OBJECT, made);
  auto* jobObj = dynamic_cast<core::job::IJobObject*>(made);
  if (core::isMotionFailure(r) || jobObj == nullptr) {
    // made is still owned here when the cast or the creation failed, so it is released before
    // returning.
    delete made;
    return nullptr;
  }
  // A job object that refuses the data is deleted, so callers get either a filled object, which
  // they then own, or null.
  if (core::isMotionFailure(jobObj->setJobData(data))) {
    delete jobObj;
    return nullptr;
  }
  return jobObj;
}

std::vector<core::job::IJobObject*> CmdOptionBeltSync::createJobs(core::IObjFactory* factory) const {
  std::vector<core::job::IJobObject*> jobs;
  // When no job object could be made the list is empty; the caller gets no error code and has to
  // look at the size.
  if (core::job::IJobObject* j = createJobObj(factory, &m_data)) jobs.push_back(j);
  return jobs;
}

}  // namespace motion::robotics
