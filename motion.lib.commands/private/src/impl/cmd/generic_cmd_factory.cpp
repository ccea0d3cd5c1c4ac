#include "motion/core/cmd/generic_cmd_factory.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/cmd/cmd_opt_relations.h"
#include "motion/core/cmd/proxy_gen_cmd.h"
#include "motion/core/debug_trace.h"
#include "motion/core/obj_manager/i_object_manager.h"

namespace motion::core::cmd {

namespace {
constexpr const char* TRACE_FILE = "motion.lib.commands/private/src/impl/cmd/generic_cmd_factory";

template <typename... Args>
void traceError(const char* function, std::uint32_t line, const char* format, Args... args) {
  DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, function, line, format, args...);
}
template <typename... Args>
void traceMessage(const char* function, std::uint32_t line, const char* format, Args... args) {
  DebugTrace::doTrace(TraceType::TRACE_MESSAGE, TRACE_FILE, function, line, format, args...);
}
}  // namespace

CmdResult IGenericCmdFactory::create(IObjFactory* objFactory, const CmdRegisterCb& callback,
                                     IGenericCmdFactory*& factory) {
  if (objFactory == nullptr) {
    traceError(__func__, __LINE__, "%s", "Invalid objFactory parameter");
    return ERR_INVALID_PARAMS;
  }
  if (!callback) {
    traceError(__func__, __LINE__, "%s", "Invalid cbFunction parameter");
    return ERR_INVALID_PARAMS;
  }
  GenericCmdFactory* created = nullptr;
  try {  // the callback's copy may allocate
    created = new (std::nothrow) GenericCmdFactory(*objFactory, callback);
  } catch (const std::bad_alloc&) {
    created = nullptr;
  }
  if (created == nullptr) {
    return ERR_OUT_OF_MEMORY;
  }
  factory = created;
  return STS_OK;
}

GenericCmdFactory::GenericCmdFactory(IObjFactory& objFactory, CmdRegisterCb callback)
    : m_objFactory(objFactory), m_registerCallback(std::move(callback)) {}

CmdResult GenericCmdFactory::registerCmd(const CmdTypeID& type, AxsCmdCreatorFn creator,
                                         CmdMarshallingFn marshalling, CmdRegBuffType bufferedType,
                                         const std::vector<std::string>& groups, const std::string& schemaPath,
                                         const std::string& description, const std::string& descriptionUrl) {
  RegisteredCmd record;
  record.m_axsCreator = std::move(creator);
  record.m_marshalling = std::move(marshalling);
  record.m_bufferedType = bufferedType;
  record.m_description = description;
  record.m_descriptionUrl = descriptionUrl;
  return registerRecord(type, std::move(record), ObjectType::Axis, groups, schemaPath);
}

CmdResult GenericCmdFactory::registerCmd(const CmdTypeID& type, KinCmdCreatorFn creator,
                                         CmdMarshallingFn marshalling, CmdRegBuffType bufferedType,
                                         const std::vector<std::string>& groups, const std::string& schemaPath,
                                         const std::string& description, const std::string& descriptionUrl) {
  RegisteredCmd record;
  record.m_kinCreator = std::move(creator);
  record.m_marshalling = std::move(marshalling);
  record.m_bufferedType = bufferedType;
  record.m_description = description;
  record.m_descriptionUrl = descriptionUrl;
  return registerRecord(type, std::move(record), ObjectType::Kinematics, groups, schemaPath);
}

CmdResult GenericCmdFactory::registerRecord(const CmdTypeID& type, RegisteredCmd record, ObjectType expected,
                                            const std::vector<std::string>& groups, const std::string& schemaPath) {
  if (type.name.empty()) {
    traceError(__func__, __LINE__, "%s", "Empty command name cmdTypeId parameter");
    return ERR_PARAM_ERR_ID;
  }
  if (type.kind != expected) {
    traceError(__func__, __LINE__, "Invalid cmdTypeId=%d parameter", static_cast<int>(type.kind));
    return ERR_PARAM_ERR_ID;
  }
  if (record.m_bufferedType < 1 || record.m_bufferedType > 3) {
    traceError(__func__, __LINE__, "%s", "Invalid bufferedType parameter");
    return ERR_PARAM_ERR_ID;
  }
  if (expected == ObjectType::Kinematics && record.m_bufferedType != CmdRegBuffered) {
    traceError(__func__, __LINE__, "%s", "non-buffered commands on Kinematics are unsupported");
    return ERR_NOT_IMPLEMENTED;
  }
  for (const std::string& group : groups) {
    if (group.empty()) {
      traceError(__func__, __LINE__, "%s", "An empty group name was specified");
      return ERR_PARAM_ERR_ID;
    }
  }
  obj_manager::IObjectManager* manager = motion::commands::ExtDepMgr::getInstance().getObjectManager();
  if (manager == nullptr) {
    traceError(__func__, __LINE__, "%s", "Could not get the object manager");
    return ERR_NOK;
  }
  std::vector<std::string> axes;
  manager->getMotionObjectNames(axes, ObjectType::Axis);
  if (!axes.empty()) {
    traceMessage(__func__, __LINE__, "%s",
                 "There are axes present when registering new commands; ensure, that the system is deleted and "
                 "reloaded later");
  }
  if (schemaPath.empty()) {
    traceError(__func__, __LINE__, "No filename specified for the flatbuffer binary file for command '%s'",
               type.name.c_str());
    return ERR_INVALID_PARAMS;
  }
  {
    std::shared_lock lock(m_mutex);
    if (m_registeredCmds.count(type) != 0) {
      traceMessage(__func__, __LINE__,
                   "The given command '%s' has already been registered (use case: updating a motion extension "
                   "bundle); old one will be overwritten",
                   type.name.c_str());
    }
  }
  // The resolved path is bounded by the buffer; the given one may be longer.
  char resolved[PATH_MAX + 1] = {};
  if (realpath(schemaPath.c_str(), resolved) == nullptr) {
    const int error = errno;
    traceError(__func__, __LINE__, "The path '%s' cannot be resolved to an absolute path for command %s. errno: %s",
               schemaPath.c_str(), type.name.c_str(), std::strerror(error));
    return ERR_PARAM_ERR_ID;
  }
  record.m_bfbsFile = resolved;
  record.m_relationId = CmdOptRelations::getInstance().addCommand(type, groups);
  const std::string path = record.m_bfbsFile;
  {
    std::unique_lock lock(m_mutex);
    m_registeredCmds[type] = std::move(record);
  }
  // Outside the lock: the kernel registers the command's node from here.
  if (m_registerCallback && !m_registerCallback(path, type, false)) {
    {
      std::unique_lock lock(m_mutex);
      m_registeredCmds.erase(type);
    }
    traceError(__func__, __LINE__, "%s", "The register callback function failed");
    return ERR_PARAM_ERR_ID;
  }
  return STS_OK;
}

CmdResult GenericCmdFactory::unregisterCmd(const CmdTypeID& type) {
  std::string path;
  {
    std::shared_lock lock(m_mutex);
    const auto it = m_registeredCmds.find(type);
    if (it == m_registeredCmds.end()) {
      traceError(__func__, __LINE__, "No registered command '%s' found - maybe already unregistered",
                 type.name.c_str());
      return ERR_PARAM_ERR_ID;
    }
    path = it->second.m_bfbsFile;
  }
  traceMessage(__func__, __LINE__, "Unregister command '%s'", type.name.c_str());
  if (m_registerCallback && !m_registerCallback(path, type, true)) {
    return ERR_NOK;
  }
  std::unique_lock lock(m_mutex);
  m_registeredCmds.erase(type);
  return STS_OK;
}

bool GenericCmdFactory::find(const CmdTypeID& type, RegisteredCmd& out) const {
  std::shared_lock lock(m_mutex);
  const auto it = m_registeredCmds.find(type);
  if (it == m_registeredCmds.end()) {
    return false;
  }
  out = it->second;
  return true;
}

CmdResult GenericCmdFactory::createCmd(const CmdTypeID& type, IObj* obj, bool buffered, ICmd*& cmd,
                                       std::string& error) const {
  // Names, the record's copy and the proxy allocate: a failed allocation
  // answers out of memory, with the output command unchanged.
  const char* const function = __func__;  // the traces name the operation, not the lambda
  auto build = [&]() -> CmdResult {
    // A copy of the record: an extension may unregister while this runs.
    RegisteredCmd record;
    if (!find(type, record)) {
      error = "No command '" + type.name + "' has been registered";
      traceError(function, __LINE__, "%s", error.c_str());
      return ERR_PARAM_ERR_ID;
    }
    if (!buffered) {
      if (record.m_bufferedType != CmdRegNonBuffered && record.m_bufferedType != CmdRegBufferedAndNonBuffered) {
        error = "Command '" + type.name + "' has not been registered as non-buffered";
        traceError(function, __LINE__, "%s", error.c_str());
        return ERR_PARAM_ERR_ID;
      }
      if (obj == nullptr || obj->getObjectType() != ObjectType::Axis || obj->toIObjAxs() == nullptr) {
        error = "Motion object parameter is not an Axis";
        traceError(function, __LINE__, "%s", error.c_str());
        return ERR_PARAM_ERR_ID;
      }
      ICmd* allocated = getAllocatedNonBuffCmd(type, *obj->toIObjAxs());
      if (allocated == nullptr) {
        error = "Command '" + type.name + "' could not be allocated";
        traceError(function, __LINE__, "%s", error.c_str());
        return ERR_CREATE_COMMAND;
      }
      cmd = allocated;
      return STS_OK;
    }
    if (record.m_bufferedType != CmdRegBuffered && record.m_bufferedType != CmdRegBufferedAndNonBuffered) {
      error = "Command '" + type.name + "' has not been registered as buffered";
      traceError(function, __LINE__, "%s", error.c_str());
      return ERR_PARAM_ERR_ID;
    }
    // A creator that is missing, or that reports success without an
    // instance, is never wrapped into a proxy.
    auto noInstance = [&]() {
      error = "Command '" + type.name + "' could not be created";
      traceError(function, __LINE__, "%s", error.c_str());
      return ERR_CREATE_COMMAND;
    };
    if (type.kind == ObjectType::Axis) {
      if (!record.m_axsCreator) return noInstance();
      CmdGeneric<ObjectType::Axis>* behaviour = nullptr;
      const CmdResult r = record.m_axsCreator(m_objFactory, true, behaviour, error);
      std::unique_ptr<CmdGeneric<ObjectType::Axis>> owned(behaviour);
      if (isCmdFailure(r)) return r;
      if (!owned) return noInstance();
      const std::string name = owned->m_cmdName;
      auto* proxy = new (std::nothrow) ProxyGenCmd<ObjectType::Axis>(name, true, &m_objFactory, owned.get());
      if (proxy == nullptr) return ERR_OUT_OF_MEMORY;
      owned.release()->setProxyCmd(proxy);
      cmd = proxy;
      return r;
    }
    if (type.kind == ObjectType::Kinematics) {
      if (!record.m_kinCreator) return noInstance();
      CmdGeneric<ObjectType::Kinematics>* behaviour = nullptr;
      const CmdResult r = record.m_kinCreator(m_objFactory, true, behaviour, error);
      std::unique_ptr<CmdGeneric<ObjectType::Kinematics>> owned(behaviour);
      if (isCmdFailure(r)) return r;
      if (!owned) return noInstance();
      const std::string name = owned->m_cmdName;
      auto* proxy = new (std::nothrow) ProxyGenCmd<ObjectType::Kinematics>(name, true, &m_objFactory, owned.get());
      if (proxy == nullptr) return ERR_OUT_OF_MEMORY;
      owned.release()->setProxyCmd(proxy);
      cmd = proxy;
      return r;
    }
    error = "Command '" + type.name + "' contains an unsupported type " + std::to_string(static_cast<int>(type.kind));
    traceError(function, __LINE__, "%s", error.c_str());
    return ERR_PARAM_ERR_ID;
  };
  try {
    return build();
  } catch (const std::bad_alloc&) {
    return ERR_OUT_OF_MEMORY;
  }
}

void GenericCmdFactory::deleteCmd(ICmd* cmd) const {
  if (cmd != nullptr && cmd->mayBeDeleted() == STS_OK) {
    delete cmd;
  }
}

CmdResult GenericCmdFactory::getMarshalling(const CmdTypeID& type, CmdMarshallingFn& marshalling) const {
  marshalling = nullptr;
  RegisteredCmd record;
  if (!find(type, record)) {
    traceError(__func__, __LINE__, "No registered command '%s' found", type.name.c_str());
    return ERR_PARAM_ERR_ID;
  }
  marshalling = record.m_marshalling;
  return STS_OK;
}

CmdResult GenericCmdFactory::getBfbs(const CmdTypeID& type, std::string& path) const {
  path.clear();
  RegisteredCmd record;
  if (!find(type, record)) {
    traceError(__func__, __LINE__, "No registered command '%s' found", type.name.c_str());
    return ERR_PARAM_ERR_ID;
  }
  path = record.m_bfbsFile;
  return STS_OK;
}

CmdResult GenericCmdFactory::getDescription(const CmdTypeID& type, std::string& text) const {
  text.clear();
  RegisteredCmd record;
  if (!find(type, record)) {
    traceError(__func__, __LINE__, "No registered command '%s' found", type.name.c_str());
    return ERR_PARAM_ERR_ID;
  }
  text = record.m_description;
  return STS_OK;
}

CmdResult GenericCmdFactory::getDescriptionUrl(const CmdTypeID& type, std::string& text) const {
  text.clear();
  RegisteredCmd record;
  if (!find(type, record)) {
    traceError(__func__, __LINE__, "No registered command '%s' found", type.name.c_str());
    return ERR_PARAM_ERR_ID;
  }
  text = record.m_descriptionUrl;
  return STS_OK;
}

std::vector<std::string> GenericCmdFactory::getAllCmdNames(ObjectType type) const {
  std::vector<std::string> names;
  std::shared_lock lock(m_mutex);
  for (const auto& [id, record] : m_registeredCmds) {
    if (id.kind == type) names.push_back(id.name);
  }
  return names;
}

std::vector<CmdTypeID> GenericCmdFactory::getAllCmdsByBufferedType(CmdRegBuffType kind) const {
  std::vector<CmdTypeID> ids;
  std::shared_lock lock(m_mutex);
  for (const auto& [id, record] : m_registeredCmds) {
    if (record.m_bufferedType == kind) ids.push_back(id);
  }
  return ids;
}

ICmd* GenericCmdFactory::getAllocatedNonBuffCmd(const CmdTypeID& type, const IObjAxs& axis) const {
  std::shared_lock lock(m_mutex);
  const auto it = m_nonBuffCmds.find({&axis, type});
  return it != m_nonBuffCmds.end() ? it->second : nullptr;
}

ICmd* GenericCmdFactory::allocateNonBuffCmd(const CmdTypeID& type, const IObjAxs& axis) {
  const char* const function = __func__;  // the traces name the operation, not the lambda
  auto build = [&]() -> ICmd* {
    if (type.kind != ObjectType::Axis) {
      traceError(function, __LINE__, "Command '%s' contains an unsupported type '%d' for an axis", type.name.c_str(),
                 static_cast<int>(type.kind));
      return nullptr;
    }
    RegisteredCmd record;
    if (!find(type, record)) {
      traceError(function, __LINE__, "No registered command '%s' found", type.name.c_str());
      return nullptr;
    }
    if (record.m_bufferedType != CmdRegNonBuffered && record.m_bufferedType != CmdRegBufferedAndNonBuffered) {
      return nullptr;
    }
    if (getAllocatedNonBuffCmd(type, axis) != nullptr) {
      traceError(function, __LINE__, "Non-buffered command '%s' already allocated", type.name.c_str());
      return nullptr;
    }
    CmdGeneric<ObjectType::Axis>* behaviour = nullptr;
    std::string error;
    const CmdResult r = record.m_axsCreator ? record.m_axsCreator(m_objFactory, false, behaviour, error) : ERR_NOK;
    std::unique_ptr<CmdGeneric<ObjectType::Axis>> owned(behaviour);
    if (isCmdFailure(r) || !owned) {
      traceError(function, __LINE__, "Callback to create command failed for non-buffered command '%s'",
                 type.name.c_str());
      return nullptr;
    }
    const std::string name = owned->m_cmdName;
    auto* proxy = new (std::nothrow) ProxyGenCmd<ObjectType::Axis>(name, false, &m_objFactory, owned.get());
    if (proxy == nullptr) {
      return nullptr;
    }
    owned.release()->setProxyCmd(proxy);
    std::unique_lock lock(m_mutex);
    try {
      auto [it, inserted] = m_nonBuffCmds.emplace(std::make_pair(&axis, type), proxy);
      if (!inserted) {  // another thread allocated it meanwhile
        delete proxy;
        return nullptr;
      }
      return it->second;
    } catch (const std::bad_alloc&) {
      // Not recorded: the proxy and its behaviour object go with it.
      delete proxy;
      return nullptr;
    }
  };
  try {
    return build();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void GenericCmdFactory::deAllocateNonBuffCmd(const CmdTypeID& type, const IObjAxs& axis) {
  ICmd* cmd = nullptr;
  {
    std::unique_lock lock(m_mutex);
    const auto it = m_nonBuffCmds.find({&axis, type});
    if (it == m_nonBuffCmds.end()) {
      return;
    }
    cmd = it->second;
    m_nonBuffCmds.erase(it);
  }
  delete cmd;
}

}  // namespace motion::core::cmd
