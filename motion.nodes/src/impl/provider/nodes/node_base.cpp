/*
 * Gives provider nodes their common ground: default replies for operations, access to the motion
 * interfaces, lookup of objects by address and the building of type addresses. A lookup takes the
 * object name out of the address, asks the object manager for the object, narrows it to an axis or
 * kinematics and then picks the data or configuration part that the overload's out parameter asks
 * for. The lookups report through their result code alone. fillPointers and the type address
 * builders instead answer the callback on failure and return false, so their caller must not
 * answer it again. m_motionCmd and m_motionSys are set in fillPointers, which has to succeed
 * before code relies on them.
 */
#include "motion/core/provider_new/nodes/node_base.h"

#include <cinttypes>
#include <cstdint>

#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/sys_cfg.h"
#include "motion/core/debug_trace.h"
#include "motion/core/i_obj.h"
#include "motion/core/i_system.h"
#include "motion/core/motion_constants.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "motion/core/system/boot_mgr.h"
#include "motion/core/system/execute.h"
#include "motion/core/i_system.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/state/state_machine.h"
#include "motion/core/system/boot_mgr.h"
#include "motion/core/timing.h"

namespace motion::core::provider_new {

namespace dl = comm::datalayer;
namespace nt = node_tree;

namespace {
constexpr std::uint32_t DETAIL_NOT_IMPLEMENTED = 0x0C57010B;
constexpr std::uint32_t DETAIL_INTERFACE_MISSING = 0x0C560270;

// Answers the callback right away, so an operation without an implementation still ends in a
// reply.
void notImplemented(const NodeBase::ResponseCallback& callback) {
  ProviderHelper::sendDlErrorResponse(callback, dl::DL_UNSUPPORTED, MAIN_DIAG_NODE, DETAIL_NOT_IMPLEMENTED,
                                      "not implemented");
}

// contains matches anywhere in the text, while beginsWith matches at position 0 only, because
// rfind with start 0 cannot look further right. For the text "abc" and the piece "bc" the first is
// true and the second false.
bool contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }
bool beginsWith(const std::string& text, const char* piece) { return text.rfind(piece, 0) == 0; }

// The handle is the first word of every kernel C table.
template <typename T>
T* handleOf(const void* table) {
  // table must not be null, and its first word must have been stored as a T*, since the cast from
  // void* cannot check the type. fillPointers tests for null before each call.
  return static_cast<T*>(*static_cast<void* const*>(table));
}

void eraseAllWildcards(std::string& text) {
  for (auto at = text.find("/*"); at != std::string::npos; at = text.find("/*")) {
    text.erase(at, 2);
  }
}

// Indexed by the numeric value of the variant type, so the order is fixed: 1 is "bool8", 12 is
// "string", 25 is "raw". Slot 0 holds no name. The range check in createBasicTypeString has to
// follow any change in the length of this table.
const char* const BASIC_TYPE_NAMES[] = {
    nullptr, "bool8", "int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64", "float32",
    "float64", "string", "array-of-bool8", "array-of-int8", "array-of-uint8", "array-of-int16", "array-of-uint16",
    "array-of-int32", "array-of-uint32", "array-of-int64", "array-of-uint64", "array-of-float32",
    "array-of-float64", "array-of-string", "raw"};
}  // namespace

// Only the provider manager is stored here; the motion interfaces are fetched later by
// fillPointers.
NodeBase::NodeBase(IProviderMgr* providerMgr) : m_providerMgr(providerMgr) {}

// The address and the data are ignored and the reply is DL_UNSUPPORTED. The other handlers below
// do the same.
void NodeBase::onCreate(const std::string&, const Variant*, const ResponseCallback& callback) {
  notImplemented(callback);
}
void NodeBase::onRemove(const std::string&, const ResponseCallback& callback) { notImplemented(callback); }
void NodeBase::onBrowse(const std::string&, const ResponseCallback& callback) { notImplemented(callback); }
void NodeBase::onRead(const std::string&, const Variant*, const ResponseCallback& callback) {
  notImplemented(callback);
}
void NodeBase::onWrite(const std::string&, const Variant*, const ResponseCallback& callback) {
  notImplemented(callback);
}
void NodeBase::onMetadata(const std::string&, const ResponseCallback& callback) { notImplemented(callback); }

// With requireAll the command interface, the system interface and the object manager must all be
// present; without it the object manager is enough. When false is returned the callback has
// already been answered, so the caller just leaves.
bool NodeBase::fillPointers(const ResponseCallback& callback, bool requireAll) {
  auto* deps = ExtDepMgr::getInstance();
  const MotionCmdIfT* cmdIf = deps->getMotionCmdIF();
  const MotionSysIfT* sysIf = deps->getMotionSysIF();
  // These two members are written before the check and so change even when the call fails. The
  // backup and restore manager is not part of the check and may be null after a success.
  m_backupRestoreMgr = deps->getBackupRestoreMgr();
  m_objectManager = deps->getObjectManager();
  const bool missing =
      requireAll ? (cmdIf == nullptr || sysIf == nullptr || m_objectManager == nullptr) : m_objectManager == nullptr;
  if (missing) {
    // The whole address in hexadecimal; a missing interface shows as 0x0.
    MOV_TRACE_ERR("Req-Interface missing: cmdIF=0x%" PRIxPTR ", sysIF=0x%" PRIxPTR ", objManager=0x%" PRIxPTR,
                  reinterpret_cast<std::uintptr_t>(cmdIf), reinterpret_cast<std::uintptr_t>(sysIf),
                  reinterpret_cast<std::uintptr_t>(m_objectManager));
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_HANDLE, MAIN_DIAG_INTERFACE,
                                        DETAIL_INTERFACE_MISSING, "%s", "");
    return false;
  }
  // Without requireAll either interface may be missing here. If cmdIf is null and the object
  // manager is present, the call succeeds and m_motionCmd keeps its former value, so a caller that
  // passed false cannot take it as freshly set.
  if (cmdIf != nullptr) {
    m_motionCmd = handleOf<IMotionCmd>(cmdIf);
  }
  if (sysIf != nullptr) {
    m_motionSys = handleOf<IMotionSys>(sysIf);
  }
  return true;
}

// DL_INVALID_ADDRESS means that the address holds no object name or that the object is unknown;
// DL_INVALID_HANDLE means that there is no object manager. The name is handed out as soon as it is
// parsed, so it is filled even if the object is then not found. A success code always comes with a
// non-null obj.
NodeBase::DlResult NodeBase::getObjectFromAddress(const std::string& address, IObj*& obj, std::string* name,
                                                  ObjectType* type) {
  obj = nullptr;
  std::string objectName;
  if (!ProviderHelper::getObjectName(address, objectName)) {
    return dl::DL_INVALID_ADDRESS;
  }
  if (name != nullptr) {
    *name = objectName;
  }
  auto* manager = ExtDepMgr::getInstance()->getObjectManager();
  if (manager == nullptr) {
    return dl::DL_INVALID_HANDLE;
  }
  // The search passes ObjectType::Undefined; the axis and kinematics lookups compare the type of
  // the found object themselves.
  obj = manager->findObject(objectName.c_str(), ObjectType::Undefined);
  if (obj == nullptr) {
    return dl::DL_INVALID_ADDRESS;
  }
  if (type != nullptr) {
    *type = obj->getObjectType();
  }
  return dl::DL_OK;
}

// An object of another type is not an error here: the result stays DL_OK and axs is not written.
// Callers therefore start with a null pointer and test it as well as the result.
NodeBase::DlResult NodeBase::getAxisFromAddress(const std::string& address, IObjAxs*& axs, std::string* name) {
  IObj* obj = nullptr;
  ObjectType type = ObjectType::Undefined;
  const DlResult result = getObjectFromAddress(address, obj, name, &type);
  if (static_cast<int32_t>(result) < 0) {
    return result;
  }
  if (obj != nullptr && type == ObjectType::Axis) {
    axs = obj->toIObjAxs();
  }
  return result;
}

// Follows the same rule as the axis lookup: for an object that is not a kinematics, kin keeps the
// value the caller gave it.
NodeBase::DlResult NodeBase::getKinematicsFromAddress(const std::string& address, IObjKin*& kin, std::string* name) {
  IObj* obj = nullptr;
  ObjectType type = ObjectType::Undefined;
  const DlResult result = getObjectFromAddress(address, obj, name, &type);
  if (static_cast<int32_t>(result) < 0) {
    return result;
  }
  if (obj != nullptr && type == ObjectType::Kinematics) {
    kin = obj->toIObjKin();
  }
  return result;
}

// Refreshes m_objectManager on the way. The lookup itself does not read that member but asks
// ExtDepMgr again.
NodeBase::DlResult NodeBase::getObject(const std::string& address, IObj*& obj, std::string* name, ObjectType* type) {
  m_objectManager = ExtDepMgr::getInstance()->getObjectManager();
  return getObjectFromAddress(address, obj, name, type);
}

NodeBase::DlResult NodeBase::getAxisObject(const std::string& address, IObjAxs*& axs, std::string* name) {
  m_objectManager = ExtDepMgr::getInstance()->getObjectManager();
  return getAxisFromAddress(address, axs, name);
}

NodeBase::DlResult NodeBase::getKinObject(const std::string& address, IObjKin*& kin, std::string* name) {
  m_objectManager = ExtDepMgr::getInstance()->getObjectManager();
  return getKinematicsFromAddress(address, kin, name);
}

// The overload is chosen by the type of out. The address plays no part, as the interface is not
// tied to an object.
NodeBase::DlResult NodeBase::getObjectData(const std::string&, const MotionSysIfT*& out) {
  out = ExtDepMgr::getInstance()->getMotionSysIF();
  return out != nullptr ? dl::DL_OK : dl::DL_INVALID_HANDLE;
}

NodeBase::DlResult NodeBase::getObjectData(const std::string&, const MotionDataIfT*& out) {
  out = ExtDepMgr::getInstance()->getMotionDataIF();
  return out != nullptr ? dl::DL_OK : dl::DL_INVALID_HANDLE;
}

NodeBase::DlResult NodeBase::getObjectData(const std::string&, const ISystem*& out) {
  out = ExtDepMgr::getInstance()->getMotionSystem();
  return out != nullptr ? dl::DL_OK : dl::DL_INVALID_HANDLE;
}

// Hands out the same system object as the overload before it, but without const, for callers that
// change the configuration.
NodeBase::DlResult NodeBase::getObjectCfg(const std::string&, ISystem*& out) {
  out = ExtDepMgr::getInstance()->getMotionSystem();
  return out != nullptr ? dl::DL_OK : dl::DL_INVALID_HANDLE;
}

NodeBase::DlResult NodeBase::getObjectCfg(const std::string& address, cfg::ISysCfg*& out) {
  ISystem* system = ExtDepMgr::getInstance()->getMotionSystem();
  if (system == nullptr) {
    return dl::DL_INVALID_HANDLE;
  }
  // The address must begin with the configuration or the state branch; finding either further
  // inside the address is not enough. A missing system is reported before the address is judged.
  if (!beginsWith(address, nt::MOTION_CFG) && !beginsWith(address, nt::MOTION_STATE)) {
    return dl::DL_INVALID_ADDRESS;
  }
  out = system->getCfg();
  return dl::DL_OK;
}

NodeBase::DlResult NodeBase::getObjectCfg(const std::string& address, cfg::SysCfgFlatItems*& out) {
  if (!beginsWith(address, nt::MOTION_CFG)) {
    return dl::DL_INVALID_ADDRESS;
  }
  ISystem* system = ExtDepMgr::getInstance()->getMotionSystem();
  // getCfg is tested too, because its result is dereferenced below to reach the flat items.
  if (system == nullptr || system->getCfg() == nullptr) {
    return dl::DL_INVALID_HANDLE;
  }
  out = system->getCfg()->getFlatItems();
  return dl::DL_OK;
}

NodeBase::DlResult NodeBase::getObjectData(const std::string& address, const dia::IDia*& out) {
  // The diagnosis info address belongs to the system and not to an object, so it has to be
  // recognised before the object lookup, which would look for an object name in it.
  if (contains(address, nt::MOTION_STATE_DIAG_INFO)) {
    ISystem* system = ExtDepMgr::getInstance()->getMotionSystem();
    if (system == nullptr) {
      return dl::DL_INVALID_HANDLE;
    }
    out = system->getDiagnosis();
    return out != nullptr ? dl::DL_OK : dl::DL_INVALID_HANDLE;
  }
  IObj* obj = nullptr;
  const DlResult result = getObject(address, obj);
  if (static_cast<int32_t>(result) < 0) {
    return result;
  }
  // obj needs no null test here, since getObject returns a failure code when no object is found.
  out = obj->getDiagnosis();
  return out != nullptr ? dl::DL_OK : dl::DL_INVALID_HANDLE;
}

namespace {

// A part an object hands out: the object is looked up first; a missing part
// is an invalid handle.
template <typename Obj, typename Part, typename Find, typename Get>
NodeBase::DlResult partOf(Find find, Get get, Part*& out) {
  Obj* obj = nullptr;
  const NodeBase::DlResult result = find(obj);
  // On this early return out is not written. Once an object is found out is written in any case,
  // with null if the part is missing.
  if (static_cast<int32_t>(result) < 0 || obj == nullptr) {
    return result;
  }
  out = get(*obj);
  return out != nullptr ? NodeBase::DlResult(dl::DL_OK) : NodeBase::DlResult(dl::DL_INVALID_HANDLE);
}

// The axis and kinematics configurations return their flat items by reference, so the address is
// taken. A null configuration gives a null pointer, which partOf then reports as
// DL_INVALID_HANDLE.
template <typename Cfg>
auto flatItemsOf(Cfg* cfg) -> decltype(&cfg->getFlatItems()) {
  return cfg != nullptr ? &cfg->getFlatItems() : nullptr;
}

}  // namespace

NodeBase::DlResult NodeBase::getObjectData(const std::string& address, IObj*& out) {
  IObj* obj = nullptr;
  const DlResult result = getObject(address, obj);
  if (static_cast<int32_t>(result) < 0) {
    return result;
  }
  out = obj;
  return out != nullptr ? dl::DL_OK : dl::DL_INVALID_HANDLE;
}

// Turns the "found, but not an axis" case of the lookup into DL_INVALID_HANDLE, so a success here
// guarantees a usable pointer. On failure out keeps its old value.
NodeBase::DlResult NodeBase::getObjectData(const std::string& address, IObjAxs*& out) {
  IObjAxs* axs = nullptr;
  const DlResult result = getAxisObject(address, axs);
  if (static_cast<int32_t>(result) < 0) {
    return result;
  }
  if (axs == nullptr) {
    return dl::DL_INVALID_HANDLE;
  }
  out = axs;
  return dl::DL_OK;
}

// A reference to a non-const pointer cannot bind to out, hence the local variable. It starts as
// null and is copied in any case, so unlike the overload above this one sets out to null on
// failure.
NodeBase::DlResult NodeBase::getObjectData(const std::string& address, const IObjAxs*& out) {
  IObjAxs* axs = nullptr;
  const DlResult result = getObjectData(address, axs);
  out = axs;
  return result;
}

// The lookup and the choice of the part are passed to partOf as two functions. The object type is
// named explicitly because it cannot be deduced from them.
NodeBase::DlResult NodeBase::getObjectData(const std::string& address, data::IAxsData*& out) {
  return partOf<IObjAxs>([&](IObjAxs*& axs) { return getAxisObject(address, axs); },
                         [](IObjAxs& axs) { return axs.getData(); }, out);
}

NodeBase::DlResult NodeBase::getObjectCfg(const std::string& address, cfg::IAxsCfg*& out) {
  return partOf<IObjAxs>([&](IObjAxs*& axs) { return getAxisObject(address, axs); },
                         [](IObjAxs& axs) { return axs.getAxsCfg(); }, out);
}

NodeBase::DlResult NodeBase::getObjectCfg(const std::string& address, cfg::AxsCfgFlatItems*& out) {
  return partOf<IObjAxs>([&](IObjAxs*& axs) { return getAxisObject(address, axs); },
                         [](IObjAxs& axs) { return flatItemsOf(axs.getAxsCfg()); }, out);
}

NodeBase::DlResult NodeBase::getObjectData(const std::string& address, IObjKin*& out) {
  IObjKin* kin = nullptr;
  const DlResult result = getKinObject(address, kin);
  out = kin;  // written also when the lookup failed
  if (static_cast<int32_t>(result) < 0) {
    return result;
  }
  // A success code with a null kin means that the address names an object of another type, which
  // is reported as DL_INVALID_HANDLE.
  return kin != nullptr ? dl::DL_OK : dl::DL_INVALID_HANDLE;
}

NodeBase::DlResult NodeBase::getObjectData(const std::string& address, const IObjKin*& out) {
  IObjKin* kin = nullptr;
  const DlResult result = getObjectData(address, kin);
  out = kin;
  return result;
}

NodeBase::DlResult NodeBase::getObjectData(const std::string& address, data::IKinData*& out) {
  return partOf<IObjKin>([&](IObjKin*& kin) { return getKinObject(address, kin); },
                         [](IObjKin& kin) { return kin.getData(); }, out);
}

NodeBase::DlResult NodeBase::getObjectCfg(const std::string& address, cfg::IKinCfg*& out) {
  return partOf<IObjKin>([&](IObjKin*& kin) { return getKinObject(address, kin); },
                         [](IObjKin& kin) { return kin.getKinCfg(); }, out);
}

NodeBase::DlResult NodeBase::getObjectCfg(const std::string& address, cfg::KinCfgFlatItems*& out) {
  return partOf<IObjKin>([&](IObjKin*& kin) { return getKinObject(address, kin); },
                         [](IObjKin& kin) { return flatItemsOf(kin.getKinCfg()); }, out);
}

namespace {
ISystem* motionSystem() { return ExtDepMgr::getInstance()->getMotionSystem(); }
}  // namespace

// Two kinds of system address are served by the execute object, and every other address is taken
// as that of an object. If an address contained both patterns, the execution time would win,
// because exec is evaluated first and selects the timing.
NodeBase::DlResult NodeBase::getObjectData(const std::string& address, const ITiming*& out) {
  const bool exec = contains(address, nt::MOTION_STATE_DIAG_EXEC_TIME);
  if (exec || contains(address, nt::MOTION_STATE_DIAG_DETERMINE_STATE_TIME)) {
    ISystem* core = motionSystem();
    IExecute* execute = core != nullptr ? core->getExecute() : nullptr;
    // A missing system and a missing execute object end in the same answer.
    if (execute == nullptr) {
      return dl::DL_INVALID_HANDLE;
    }
    const ITiming* timing = exec ? execute->getTiming() : execute->getTimingDetermineState();
    if (timing == nullptr) {
      return dl::DL_INVALID_HANDLE;
    }
    out = timing;
    return dl::DL_OK;
  }
  // Uses the general object lookup, so the type of the object does not matter.
  return partOf<IObj>([&](IObj*& obj) { return getObject(address, obj); },
                      [](IObj& obj) -> const ITiming* { return obj.getTiming(); }, out);
}

NodeBase::DlResult NodeBase::getObjectData(const std::string&, const cfg::IBootMgr*& out) {
  ISystem* core = motionSystem();
  const cfg::IBootMgr* boot = core != nullptr ? core->getBootMgr() : nullptr;
  if (boot == nullptr) {
    return dl::DL_INVALID_HANDLE;
  }
  out = boot;
  return dl::DL_OK;
}

// On success typeAddress is left empty; the return value only tells whether the address is valid.
// The last parameter is ignored and the motion interfaces are not fetched.
bool NodeBase::createNoDataTypeString(const std::string& address, std::string& typeAddress,
                                      const ResponseCallback& callback, bool) {
  typeAddress.clear();
  std::string name;
  if (ProviderHelper::getObjectName(address, name)) {
    // The name "*" stands for no particular object, so there is nothing to look up.
    if (name != "*") {
      IObj* obj = nullptr;
      const DlResult result = getObject(address, obj);
      if (static_cast<int32_t>(result) < 0 || obj == nullptr) {
        // The error reply must not carry a success code, so DL_INVALID_ADDRESS is put in if the
        // lookup reported success without an object.
        ProviderHelper::sendDlErrorResponse(callback, static_cast<int32_t>(result) < 0 ? result : DlResult(dl::DL_INVALID_ADDRESS),
                                            MAIN_DIAG_NODE, DETAIL_DIAG_DEFAULT, "getObject of address %s failed",
                                            address.c_str());
        return false;
      }
    }
    return true;
  }
  // An address without an object name is accepted if it contains the state, configuration or
  // command branch at any position.
  if (contains(address, nt::MOTION_STATE) || contains(address, nt::MOTION_CFG) || contains(address, nt::MOTION_CMD)) {
    return true;
  }
  ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_ADDRESS, MAIN_DIAG_NODE, DETAIL_DIAG_DEFAULT,
                                      "address %s not found", address.c_str());
  return false;
}

// Checks the address first and the variant type second. typeAddress is written only when both are
// valid: type code 12 gives "types/datalayer/string".
bool NodeBase::createBasicTypeString(const std::string& address, dl::VariantType type, std::string& typeAddress,
                                     const ResponseCallback& callback, bool) {
  std::string name;
  if (ProviderHelper::getObjectName(address, name)) {
    if (name != "*") {
      IObj* obj = nullptr;
      const DlResult result = getObject(address, obj);
      if (static_cast<int32_t>(result) < 0 || obj == nullptr) {
        ProviderHelper::sendDlErrorResponse(callback, static_cast<int32_t>(result) < 0 ? result : DlResult(dl::DL_INVALID_ADDRESS),
                                            MAIN_DIAG_NODE, DETAIL_DIAG_DEFAULT, "object %s does not exist",
                                            name.c_str());
        return false;
      }
    }
  } else if (!contains(address, nt::MOTION_STATE) && !contains(address, nt::MOTION_CFG) &&
             !contains(address, nt::MOTION_CMD) && address != std::string(nt::MOTION) + nt::AXS &&
             address != std::string(nt::MOTION) + nt::KIN) {
    ProviderHelper::sendDlErrorResponse(
        callback, dl::DL_INVALID_ADDRESS, MAIN_DIAG_NODE, DETAIL_DIAG_DEFAULT,
        "motion/cfg or motion/cmd or motion/state not found in address %s and it is not motion/axs or motion/kin",
        address.c_str());
    return false;
  }
  const auto code = static_cast<int>(type);
  // Keeps the index inside BASIC_TYPE_NAMES and off slot 0, whose null pointer must not be
  // appended to a string.
  if (code < 1 || code > 25) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_DIAG_NODE, DETAIL_DIAG_DEFAULT,
                                        "no variant type");
    return false;
  }
  typeAddress = std::string("types/datalayer/") + BASIC_TYPE_NAMES[code];
  return true;
}

// Derives the type address by dropping the object name, so that objects of one kind share their
// types: "motion/axs/X/cfg/a" becomes "types/motion/axs/cfg/a". typeAddress is used as the work
// buffer from the start, so its content means nothing when false is returned.
bool NodeBase::createTypeString(const std::string& address, std::string& typeAddress,
                                const ResponseCallback& callback, bool flag) {
  typeAddress = address;
  std::string name;
  if (ProviderHelper::getObjectName(address, name)) {
    if (name != "*") {
      IObj* obj = nullptr;
      const DlResult result = getObject(address, obj);
      if (static_cast<int32_t>(result) < 0 || obj == nullptr) {
        ProviderHelper::sendDlErrorResponse(callback, static_cast<int32_t>(result) < 0 ? result : DlResult(dl::DL_INVALID_ADDRESS),
                                            MAIN_DIAG_NODE, DETAIL_DIAG_DEFAULT, "address %s not found",
                                            address.c_str());
        return false;
      }
    }
    // Only the whole element: a name may begin the element after it
    // ("c" and "cfg").
    for (const char* kind : {nt::AXS, nt::KIN}) {
      const std::string prefix = std::string(nt::MOTION) + kind + "/";
      const std::string key = prefix + name;
      // The search goes on at at + 1 so that the same place is not examined twice. With an object
      // named "cfg", "motion/axs/cfg/cfg/a" loses its first "cfg/"; starting again at the same
      // position would match what is left and remove the second one as well.
      for (auto at = typeAddress.find(key); at != std::string::npos; at = typeAddress.find(key, at + 1)) {
        const std::size_t end = at + key.size();
        // The extra character in the count is the slash after the name. If the name ends the
        // address, erase stops at the end of the string: "motion/axs/X" becomes "motion/axs/", and
        // the remaining slash is removed further down.
        if (end == typeAddress.size() || typeAddress[end] == '/') typeAddress.erase(at + prefix.size(), name.size() + 1);
      }
    }
  } else if (!contains(address, nt::MOTION_STATE) && !contains(address, nt::MOTION_CFG) &&
             !contains(address, nt::MOTION_CMD) && !contains(address, std::string(nt::MOTION_ADMIN) + nt::CFG)) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_ADDRESS, MAIN_DIAG_NODE, DETAIL_DIAG_DEFAULT,
                                        "no motion/cmd or motion/cfg or motion/state in address %s", address.c_str());
    return false;
  }
  // Stars in the place of the object name are already gone after the loop above; this removes
  // those in later elements.
  eraseAllWildcards(typeAddress);
  typeAddress.insert(0, "types/");
  if (!typeAddress.empty() && typeAddress.back() == '/') {
    typeAddress.pop_back();
  }
  // The type address is complete at this point, but the call can still fail on a missing
  // interface, in which case fillPointers sends the reply. flag decides whether all interfaces are
  // required.
  return fillPointers(callback, flag);
}

}  // namespace motion::core::provider_new
