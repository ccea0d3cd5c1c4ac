// Makes execution-time monitoring of safe zones and work areas available as a command option on
// kinematics. A request arrives either through the C-style call, which packs one area name into a
// list, or as a FlatBuffer that onMarshall unpacks into the same list type.
// prepareStackableCmdOption checks the names against the configuration and merges them with the
// list already active, rewriting the caller's container in place. setParameter then keeps a copy
// of a list in m_data, and createJobs hands that copy to a new job object, which does the
// monitoring. Job objects can be created only while the prototype added by registerCmdOption is
// known to the object factory.
#define ROBOTICS_TRACE_FILE "impl/safe_area_exec/cmd_opt_safe_area_exec"
#include "motion/robotics/safe_area_exec/cmd_opt_safe_area_exec.h"

#include <cstring>
#include <memory>

#include "comm/datalayer/variant.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/cfg/coord_systems.h"
#include "motion/core/cmd/cmd_opt_relations.h"
#include "motion/core/diag_collector.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/job_data_id_mgr.h"
#include "motion/core/obj_factory.h"
#include "motion/robotics/debug_trace.h"
#include "motion/core/bundle_if/motion_cmd_if_c.h"
#include "motion/robotics/frame.h"
#include "motion/robotics/frame_system.h"
#include "motion/core/cfg/sys_cfg.h"
#include "motion/core/system/i_motion_sys.h"
#include "motion/core/i_system.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/state/state_machine.h"
#include "motion/core/system/boot_mgr.h"
#include "motion/core/system/motion_sys.h"

namespace motion::robotics {

namespace core = motion::core;
using core::cmd::CmdOptPermType;
using core::cmd::CmdResult;

namespace {

// The one failure of registerObj that registerCmdOption accepts: the job prototype is already
// there, so the option can still be registered.
constexpr core::MotionResult E_OBJ_ALREADY = 0xF0150003u;
constexpr const char* DIAG_FILE = ROBOTICS_TRACE_FILE;

// One string field of a table: its text, or false when absent. `ok` drops
// to false on a structure that does not hold together.
bool readStringField(const std::uint8_t* buf, std::size_t size, std::size_t table, std::size_t vtable,
                     std::uint16_t vtSize, unsigned field, std::string& out, bool& ok) {
  // A vtable starts with two 16-bit sizes, so field 0 has its entry at byte 4 and field 1 at byte
  // 6. Field 1 therefore needs a vtable of at least 8 bytes; with a shorter one, or with an entry
  // of 0, the field counts as absent and `ok` stays untouched.
  const std::size_t entry = 4 + 2 * static_cast<std::size_t>(field);
  if (entry + 2 > vtSize) return false;
  std::uint16_t off = 0;
  std::memcpy(&off, buf + vtable + entry, 2);
  if (off == 0) return false;
  const std::size_t at = table + off;
  // The position comes from the received bytes, so range and 4-byte alignment are tested before
  // anything is read there. Unlike an absent field, a bad position clears `ok` and so rejects the
  // whole table.
  if (at + 4 > size || at % 4 != 0) {
    ok = false;
    return false;
  }
  std::uint32_t rel = 0;
  std::memcpy(&rel, buf + at, 4);
  // The stored offset counts from its own position, not from the table: 12 stored at byte 20 puts
  // the string's length word at byte 32.
  const std::size_t str = at + rel;
  if (str % 4 != 0 || str + 4 > size) {
    ok = false;
    return false;
  }
  std::uint32_t len = 0;
  std::memcpy(&len, buf + str, 4);
  // The text must fit together with its closing zero byte. A string at byte 24 with length 3 has
  // its text in bytes 28 to 30 and the zero in byte 31, so the buffer needs at least 32 bytes. The
  // size test stands before the read of the last byte and keeps that read inside the buffer.
  if (len > 0x7FFFFFFEu || str + 4 + static_cast<std::size_t>(len) + 1 > size || buf[str + 4 + len] != 0) {
    ok = false;
    return false;
  }
  out.assign(reinterpret_cast<const char*>(buf + str + 4), len);
  return true;
}

// Checks the table and reads its two fields; false on a broken structure.
bool readTable(const std::uint8_t* buf, std::size_t size, bool& hasPerm, std::string& perm, bool& hasName,
               std::string& name) {
  // Both flags are reset first, so a return on a broken header leaves them false.
  hasPerm = hasName = false;
  if (buf == nullptr || size < 12) return false;
  std::uint32_t root = 0;
  std::memcpy(&root, buf, 4);
  if (root == 0 || root % 4 != 0 || static_cast<std::size_t>(root) + 4 > size) return false;
  std::int32_t vtRel = 0;
  std::memcpy(&vtRel, buf + root, 4);
  // The table stores the distance back to its vtable, and it is signed: a root of 16 with a
  // distance of 8 gives a vtable at 8, while a distance of -8 gives 24. The 64-bit subtraction
  // cannot wrap, so a result before the buffer shows up as negative and is refused on the next
  // line.
  const std::int64_t vtable = static_cast<std::int64_t>(root) - vtRel;
  if (vtable < 0 || vtable % 2 != 0 || static_cast<std::size_t>(vtable) + 2 > size) return false;
  std::uint16_t vtSize = 0;
  std::memcpy(&vtSize, buf + vtable, 2);
  // A vtable too short for a field holds none.
  if (vtSize % 2 != 0 || static_cast<std::size_t>(vtable) + vtSize > size) return false;
  // Shared by both field reads. A field that returns false may be absent or broken; only this flag
  // tells the two apart, so it is the result of the whole read.
  bool ok = true;
  hasPerm = readStringField(buf, size, root, static_cast<std::size_t>(vtable), vtSize, 0, perm, ok);
  hasName = readStringField(buf, size, root, static_cast<std::size_t>(vtable), vtSize, 1, name, ok);
  return ok;
}
}  // namespace

// Sends the request through the kernel's generic option call instead of applying it here. The list
// and the type are locals passed by address, so they exist only as long as that call runs. Without
// an area name the list goes out empty.
std::uint32_t CmdOptSafeAreaExec::kinSafeAreaExecCmdOpt(void* handle, const core::dia::CmdSourceInfo& source,
                                                         CmdOptPermType perm, const char* kinName,
                                                         const char* safeArea) {
  ROBOTICS_TRACE_MSG("new kin cmdOpt SafeArea exec for %s (%s safeArea=%s) received", kinName != nullptr ? kinName : "",
                     perm == CmdOptPermType::PermOn ? "activate" : "deactivate",
                     safeArea != nullptr ? safeArea : "EMPTY");
  const MotionCmdIf2T* table = Frame::getInstance().getMotionCmdIF();
  if (table == nullptr || table->general == nullptr || table->general->genericCmdOption == nullptr) {
    return E_MISSING;
  }
  SafeAreaExecList data;
  if (safeArea != nullptr) data.getRef().safeAreas.emplace_back(safeArea);
  const core::cmd::CmdTypeID type = getCmdId();
  return table->general->genericCmdOption(handle, &source, kinName, &type, static_cast<std::int32_t>(perm), &data);
}

core::cmd::CmdTypeID CmdOptSafeAreaExec::getCmdId() { return core::cmd::CmdTypeID{core::ObjectType::Kinematics, NAME}; }

CmdResult CmdOptSafeAreaExec::registerCmdOption(const core::IMotionExt& ext, const std::string& schemaFolder) {
  core::IObjFactory* objects = ext.getObjFactory();
  core::cmd::IGenericCmdOptionFactory* options = ext.getGenericCmdOptionFactory();
  auto* ids = static_cast<core::job::IJobDataIDMgr*>(ext.getJobDataMgr());
  if (objects == nullptr || options == nullptr || ids == nullptr) {
    ROBOTICS_TRACE_ERR("%s",
                       "extIf.getObjFactory() or extIf.getGenericCmdOptionFactory() or extIf.getJobDataMgr() failed");
    return E_MISSING;
  }
  // The unique_ptr still frees the prototype at the end of the method if registerObj leaves it in
  // place.
  std::unique_ptr<core::IAmCreatable> prototype(new (std::nothrow) job::JobObjSafeAreaExec());
  if (prototype == nullptr) return E_REGISTER_JOB;
  const core::MotionResult r = objects->registerObj(prototype, core::ObjFactoryType::JOB_OBJECT);
  // An already registered prototype is no error, which lets the method run again after a pass that
  // got no further than this step.
  if (core::isMotionFailure(r) && r != E_OBJ_ALREADY) {
    ROBOTICS_TRACE_ERR("objFactory->registerObj() failed: %d", static_cast<int>(r));
    return E_REGISTER_JOB;
  }
  // The container type gets its ID before the option is registered, so the type is known by the
  // time the option can be used.
  registerSafeAreaExecDataTypes(*ids);
  return options->registerCmdOption2(getCmdId(), &CmdOptSafeAreaExec::onCreate, &CmdOptSafeAreaExec::onMarshall,
                                     {core::cmd::KIN_MOTION_COMMANDS_GROUP}, schemaFolder + SCHEMA,
                                     "Safe zone and work area monitoring in the execution.", "",
                                     {CmdOptPermType::PermOn, CmdOptPermType::PermOff});
}

CmdResult CmdOptSafeAreaExec::unregisterCmdOption(const core::IMotionExt& ext) {
  core::IObjFactory* objects = ext.getObjFactory();
  core::cmd::IGenericCmdOptionFactory* options = ext.getGenericCmdOptionFactory();
  if (objects == nullptr || options == nullptr) {
    ROBOTICS_TRACE_ERR("%s", "extIf.getObjFactory() or extIf.getGenericCmdOptionFactory() failed");
    return E_MISSING;
  }
  (void)objects->unregisterObj(job::JobObjSafeAreaExec::ID, core::ObjFactoryType::JOB_OBJECT);
  return options->unregisterCmdOption(getCmdId());
}

CmdResult CmdOptSafeAreaExec::onCreate(core::cmd::GenericCmdOption*& option, std::string& error) {
  option = new (std::nothrow) CmdOptSafeAreaExec();
  error.clear();
  return option == nullptr ? E_MISSING : OK;
}

// Turns the received FlatBuffer into a newly allocated list, which passes to the caller through
// `data`. On each failure `data` is null and `perm` keeps its old value. A payload without a name
// still succeeds with an empty list; checkCmdOptValues is the place that refuses it.
CmdResult CmdOptSafeAreaExec::onMarshall(const comm::datalayer::Variant* value, core::IContainer*& data,
                                         CmdOptPermType& perm, core::IDiagCollector& diag) {
  data = nullptr;
  if (value == nullptr) {
    diag.addDiagnosis(DIAG_MAIN, DETAIL_FLATBUFFER, "", "%s", "Invalid flatBufferData");
    return E_NO_VALUE;
  }
  if (value->getType() != comm::datalayer::VariantType::FLATBUFFERS) {
    diag.addDiagnosis(DIAG_MAIN, DETAIL_FLATBUFFER, "", "flatBufferData type(%d) != FLATBUFFERS",
                      static_cast<int>(value->getType()));
    return E_VALUE_TYPE;
  }
  bool hasPerm = false;
  bool hasName = false;
  std::string permText;
  std::string name;
  if (!readTable(static_cast<const std::uint8_t*>(value->getData()), value->getSize(), hasPerm, permText, hasName,
                 name)) {
    diag.addDiagnosis(DIAG_MAIN, DETAIL_FLATBUFFER, "", "%s", "Invalid FlatBuffer structure");
    return E_VALUE_TYPE;
  }
  // A missing permanence field means permanent activation, but a field that is present and empty
  // means Once. Any text other than "PermOn" and "Once" ends up as PermOff.
  if (!hasPerm || permText == "PermOn") {
    perm = CmdOptPermType::PermOn;
  } else if (permText == "Once" || permText.empty()) {
    perm = CmdOptPermType::Once;
  } else {
    perm = CmdOptPermType::PermOff;
  }
  auto* list = new (std::nothrow) SafeAreaExecList();
  if (list == nullptr) return E_MISSING;
  if (hasName) list->getRef().safeAreas.push_back(name);
  data = list;
  return OK;
}

// Applies one request to a list of names in place. With {A, B} active, PermOn or Once with {B, C}
// gives {A, B, C}: B is not added twice and the order stays. PermOff with {B, C} gives {A}, and
// the unknown C is ignored. Removal takes the first match only.
void CmdOptSafeAreaExec::getResultingSafeAreas(CmdOptPermType perm, const std::vector<std::string>& add,
                                               std::vector<std::string>& list) {
  for (const std::string& name : add) {
    auto it = list.begin();
    while (it != list.end() && *it != name) ++it;
    if (perm != CmdOptPermType::PermOff) {
      if (it == list.end()) list.push_back(name);
    } else if (it != list.end()) {
      list.erase(it);
    }
  }
}

// Accepts a list only if it has at least one name and the configuration knows each of them. The
// permanence is not looked at, so a request to deactivate has to meet the same conditions. The
// first unknown name ends the check with a diagnosis.
CmdResult CmdOptSafeAreaExec::checkCmdOptValues(const SafeAreaExecList* data, core::IObj& obj,
                                                const core::dia::CmdSourceInfo& source) {
  core::dia::IDia* dia = obj.getDiagnosis();
  if (data == nullptr || data->get().safeAreas.empty()) {
    if (dia != nullptr) {
      dia->setNewDiag(DIAG_MAIN, DETAIL_EMPTY, source, DIAG_FILE, __func__, __LINE__,
                      "failed to prepare stackable settings for cmd option %s. Data container is empty", NAME);
      dia->sendDiagnosis(DIAG_FILE, __func__, __LINE__);
    }
    return E_MISSING;
  }
  const core::cfg::ISysCfg* sysCfg = frameSystemCfg();
  const core::cfg::ISafeZones* zones = sysCfg != nullptr ? sysCfg->getSafeZones() : nullptr;
  if (zones == nullptr) {
    return E_MISSING;
  }
  for (const std::string& name : data->get().safeAreas) {
    // Serves only as a target for the lookup; the zone's content is not used here. The job looks
    // the zones up again when it prepares.
    core::cfg::SafeZone zone;
    if (!zones->getSafeZone(name, zone)) {
      if (dia != nullptr) {
        dia->setNewDiag(DIAG_MAIN, DETAIL_NOT_CONFIGURED, source, DIAG_FILE, __func__, __LINE__,
                        "Safe zone/work area: '%s'", name.c_str());
        dia->sendDiagnosis(DIAG_FILE, __func__, __LINE__);
      }
      return E_INVALID_VALUES;
    }
  }
  return OK;
}

// Replaces the incoming names by the complete list that shall hold afterwards. `incoming` points
// into `data`, so the caller sees the merged result without a new container. With no handler, or
// when the option is not active yet, the incoming list and `perm` stay as they are.
CmdResult CmdOptSafeAreaExec::prepareStackableCmdOption(core::IObj* obj, const core::cmd::ICmdOptHandler* handler,
                                                        core::IContainer*& data, CmdOptPermType& perm,
                                                        const core::dia::CmdSourceInfo& source) const {
  SafeAreaExecList* incoming = core::containerCastMutable<SafeAreaExecList>(data);
  if (incoming == nullptr || obj == nullptr) {
    ROBOTICS_TRACE_ERR("%s", "Invalid cmdOptValues");
    return E_INVALID_VALUES;
  }
  const CmdResult checked = checkCmdOptValues(incoming, *obj, source);
  if (core::cmd::isCmdFailure(checked)) return checked;
  if (handler == nullptr) return OK;
  const core::IContainer* active = nullptr;
  // The handler's lookup does not change the handler.
  const CmdResult r = const_cast<core::cmd::ICmdOptHandler*>(handler)->getDataOfOption(NAME, active);
  // Has to come before the general failure test: an option that is not active has nothing to merge
  // with and is the normal case for a first request, not an error.
  if (r == E_NOT_ACTIVE) return OK;
  core::dia::IDia* dia = obj->getDiagnosis();
  if (core::cmd::isCmdFailure(r)) {
    if (dia != nullptr) {
      dia->setNewDiag(DIAG_MAIN, DETAIL_GET_DATA, source, DIAG_FILE, __func__, __LINE__,
                      "failed to prepare stackable settings for cmd option %s. getDataOfOption returned %d", NAME,
                      static_cast<int>(r));
      dia->sendDiagnosis(DIAG_FILE, __func__, __LINE__);
    }
    return r;
  }
  const SafeAreaExecList* current = core::containerCast<SafeAreaExecList>(active);
  if (current == nullptr) {
    if (dia != nullptr) {
      dia->setNewDiag(DIAG_MAIN, DETAIL_ACTIVE_INVALID, source, DIAG_FILE, __func__, __LINE__,
                      "failed to prepare stackable settings for cmd option %s. getDataOfOption returned invalid data",
                      NAME);
      dia->sendDiagnosis(DIAG_FILE, __func__, __LINE__);
    }
    return E_MISSING;
  }
  // The merge works on a copy because the active container is read through a const pointer and
  // belongs to the handler.
  std::vector<std::string> merged = current->get().safeAreas;
  getResultingSafeAreas(perm, incoming->get().safeAreas, merged);
  incoming->getRef().safeAreas = std::move(merged);
  // Names that remain stay monitored.
  if (perm == CmdOptPermType::PermOff && !incoming->get().safeAreas.empty()) perm = CmdOptPermType::PermOn;
  return OK;
}

// Creates a job object through the factory and fills it with the names; null on any failure. The
// caller owns the result.
core::job::IJobObject* CmdOptSafeAreaExec::createJobObj(core::IObjFactory* factory, const core::IContainer* data) {
  if (factory == nullptr) return nullptr;
  core::IAmCreatable* made = nullptr;
  const core::MotionResult r = factory->createObj(job::JobObjSafeAreaExec::ID, core::ObjFactoryType::JOB_OBJECT, made);
  // `made` and `jobObj` refer to the same object, so each failure path deletes through just one of
  // them. If the cast fails, `made` is the only way left to free the object, and deleting it is
  // harmless when it is null.
  auto* jobObj = dynamic_cast<core::job::IJobObject*>(made);
  if (core::isMotionFailure(r) || jobObj == nullptr) {
    ROBOTICS_TRACE_ERR("jobObjFactory.createObj() failed: %d", static_cast<int>(r));
    delete made;
    return nullptr;
  }
  const core::MotionResult s = jobObj->setJobData(data);
  if (core::isMotionFailure(s)) {
    delete jobObj;
    ROBOTICS_TRACE_ERR("jobObj->setJobData() failed: %d", static_cast<int>(s));
    return nullptr;
  }
  return jobObj;
}

// Builds a job from the data as a trial before accepting it; the unique_ptr deletes that job on
// return. m_data is written last, so a refused call leaves the earlier parameters in force.
CmdResult CmdOptSafeAreaExec::setParameter(const core::IContainer* data, core::IObjFactory& factory,
                                           const core::IObj&, core::dia::IDia& dia) {
  const SafeAreaExecList* list = core::containerCast<SafeAreaExecList>(data);
  if (list == nullptr) {
    ROBOTICS_TRACE_ERR("%s", "Wrong command data(IContainer) ID");
    return E_CONTAINER;
  }
  std::unique_ptr<core::job::IJobObject> jobObj(createJobObj(&factory, data));
  if (jobObj == nullptr) return E_MISSING;
  if (core::isMotionFailure(jobObj->checkParameter(data, &dia))) return E_INVALID_VALUES;
  m_data.getRef().safeAreas = list->get().safeAreas;
  return OK;
}

CmdResult CmdOptSafeAreaExec::getParameter(const core::IContainer*& data) {
  // Hands out the member itself, not a copy: the pointer is good as long as this option lives, and
  // a later setParameter changes what it shows.
  data = &m_data;
  return OK;
}

// Returns one job, or an empty vector when creation fails, so no null entry reaches the caller.
// The job copies the names out of m_data and does not depend on this option afterwards.
std::vector<core::job::IJobObject*> CmdOptSafeAreaExec::createJobs(core::IObjFactory* factory) const {
  std::vector<core::job::IJobObject*> jobs;
  if (core::job::IJobObject* j = createJobObj(factory, &m_data)) jobs.push_back(j);
  return jobs;
}

}  // namespace motion::robotics
