#include "motion/core/cmd/generic_cmd_option_factory.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "impl/cmd/new_or_null.h"
#include "motion/core/cmd/cmd_opt_relations.h"
#include "motion/core/debug_trace.h"

namespace motion::core::cmd {

namespace {
std::uint32_t permMask(const std::vector<CmdOptPermType>& permTypes) {
  std::uint32_t mask = 0;
  for (CmdOptPermType perm : permTypes) {
    const auto bit = static_cast<std::int32_t>(perm);
    if (bit >= 0 && bit < 32) {
      mask |= 1u << bit;
    }
  }
  return mask;
}

bool hasEmptyGroup(const std::vector<std::string>& groups) {
  for (const std::string& group : groups) {
    if (group.empty()) {
      return true;
    }
  }
  return false;
}

void traceError(const char* function, std::uint32_t line, const char* format, const char* a = "",
                const char* b = "", const char* c = "") {
  DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, function, line, format, a, b, c);
}
}  // namespace

GenericCmdOptionFactory::GenericCmdOptionFactory(IObjFactory& objFactory, CmdOptionRegisterCb registerCb)
    : m_objFactory(objFactory), m_registerCb(std::move(registerCb)) {}

CmdResult GenericCmdOptionFactory::create(IObjFactory* objFactory, CmdOptionRegisterCb registerCb,
                                          IGenericCmdOptionFactory*& factory) {
  if (objFactory == nullptr || !registerCb) {
    return ERR_INVALID_PARAMS;
  }
  GenericCmdOptionFactory* created = nullptr;
  try {  // the callback's copy may allocate
    created = new (std::nothrow) GenericCmdOptionFactory(*objFactory, std::move(registerCb));
  } catch (const std::bad_alloc&) {
    created = nullptr;
  }
  if (created == nullptr) {
    return ERR_OUT_OF_MEMORY;
  }
  factory = created;
  return STS_OK;
}

std::string GenericCmdOptionFactory::getCmdOptionName(const CmdTypeID& type) {
  const char* word = "";
  switch (type.kind) {
    case ObjectType::Undefined: word = "Undefined"; break;
    case ObjectType::Axis: word = "Axis"; break;
    case ObjectType::Kinematics: word = "Kinematics"; break;
    default: break;
  }
  return std::string(word) + "::" + type.name;
}

bool GenericCmdOptionFactory::find(const CmdTypeID& type, RegisteredCmdOption& out) const {
  {
    std::shared_lock lock(m_mutex);
    const auto it = m_registry.find(type);
    if (it != m_registry.end()) {
      out = it->second;
      return true;
    }
  }
  traceError(__func__, __LINE__, "Command option %s not found (not registered)", getCmdOptionName(type).c_str());
  return false;
}

CmdResult GenericCmdOptionFactory::registerCmdOption(const CmdTypeID& type, CreateCmdOptionFn create,
                                                     CmdOptionMarshallingFn marshalling,
                                                     const std::vector<std::string>& groups,
                                                     const std::string& schemaPath, const std::string& description,
                                                     const std::string& descriptionUrl) {
  return registerCmdOption2(type, std::move(create), std::move(marshalling), groups, schemaPath, description,
                            descriptionUrl, {CmdOptPermType::Once, CmdOptPermType::PermOn, CmdOptPermType::PermOff});
}

CmdResult GenericCmdOptionFactory::registerCmdOption2(const CmdTypeID& type, CreateCmdOptionFn create,
                                                      CmdOptionMarshallingFn marshalling,
                                                      const std::vector<std::string>& groups,
                                                      const std::string& schemaPath, const std::string& description,
                                                      const std::string& descriptionUrl,
                                                      const std::vector<CmdOptPermType>& permTypes) {
  const std::string name = getCmdOptionName(type);
  if (type.name.empty()) {
    traceError(__func__, __LINE__, "%s", "Command option name is empty");
    return ERR_INVALID_PARAMS;
  }
  if (type.kind != ObjectType::Axis && type.kind != ObjectType::Kinematics) {
    traceError(__func__, __LINE__, "Command option with name '%s' has an invalid object type", type.name.c_str());
    return ERR_INVALID_PARAMS;
  }
  if (schemaPath.empty()) {
    traceError(__func__, __LINE__, "No filename specified for the flatbuffer binary file for command option %s",
               name.c_str());
    return ERR_INVALID_PARAMS;
  }
  {
    std::shared_lock lock(m_mutex);
    if (m_registry.count(type) != 0) {
      traceError(__func__, __LINE__,
                 "Command option %s already registered (use case: updating a motion extension bundle); old one will "
                 "be overwritten",
                 name.c_str());
    }
  }
  if (hasEmptyGroup(groups)) {
    traceError(__func__, __LINE__, "%s", "An empty group name was specified");
    return ERR_PARAM_ERR_ID;
  }
  if (!m_registerCb) {
    traceError(__func__, __LINE__, "m_registerCb is null while registering command option %s", name.c_str());
    return ERR_NOK;
  }
  // The resolved path is bounded by the buffer; the given one may be longer.
  char resolved[PATH_MAX + 1] = {};
  if (realpath(schemaPath.c_str(), resolved) == nullptr) {
    const int error = errno;
    traceError(__func__, __LINE__, "The path '%s' cannot be resolved to an absolute path for command option %s. errno: %s",
               schemaPath.c_str(), name.c_str(), std::strerror(error));
    return ERR_PARAM_ERR_ID;
  }
  const std::uint32_t mask = permMask(permTypes);
  if (mask == 0) {
    traceError(__func__, __LINE__, "%s",
               "The command option does not support any of the permType and is therefore useless by the system");
    return ERR_PARAM_ERR_ID;
  }
  RegisteredCmdOption record;
  record.create = std::move(create);
  record.marshalling = std::move(marshalling);
  record.schemaPath = resolved;
  record.description = description;
  record.descriptionUrl = descriptionUrl;
  record.relationId = CmdOptRelations::getInstance().addCmdOption(type, groups);
  record.permTypes = mask;
  {
    std::unique_lock lock(m_mutex);
    m_registry[type] = record;
  }
  // Outside the lock: the kernel's node registration may look options up.
  const CmdResult r = m_registerCb(type, record.schemaPath, false);
  if (isCmdFailure(r)) {
    traceError(__func__, __LINE__, "The register callback function failed while registering command option %s",
               name.c_str());
    std::unique_lock lock(m_mutex);
    m_registry.erase(type);
    return r;
  }
  return STS_OK;
}

CmdResult GenericCmdOptionFactory::registerLocalCmdOption(const CmdTypeID& type, CreateCmdOptionFn create,
                                                          const std::vector<std::string>& groups,
                                                          const std::vector<CmdOptPermType>& permTypes) {
  if (hasEmptyGroup(groups)) {
    traceError(__func__, __LINE__, "%s", "An empty group name was specified");
    return ERR_PARAM_ERR_ID;
  }
  RegisteredCmdOption record;
  record.create = std::move(create);
  record.relationId = CmdOptRelations::getInstance().addCmdOption(type, groups);
  record.permTypes = permMask(permTypes);
  std::unique_lock lock(m_mutex);
  m_registry[type] = std::move(record);
  return STS_OK;
}

CmdResult GenericCmdOptionFactory::unregisterCmdOption(const CmdTypeID& type) {
  RegisteredCmdOption record;
  if (!find(type, record)) {
    return ERR_INVALID_PARAMS;
  }
  const CmdResult r = m_registerCb ? m_registerCb(type, record.schemaPath, true) : ERR_NOK;
  if (isCmdFailure(r)) {
    return r;
  }
  std::unique_lock lock(m_mutex);
  m_registry.erase(type);
  return STS_OK;
}

CmdResult GenericCmdOptionFactory::createCmdOption(const CmdTypeID& type, ICmdOption*& option,
                                                   std::string& error) const {
  // The record's copy, the option and its wrapper allocate: a failed
  // allocation answers out of memory and hands no option out.
  const char* const function = __func__;  // the traces name the operation, not the lambda
  auto build = [&]() -> CmdResult {
    RegisteredCmdOption record;
    if (!find(type, record)) {
      return ERR_INVALID_PARAMS;
    }
    if (!record.create) {
      traceError(function, __LINE__, "Create callback of %s did not return a valid ICmdOption pointer",
                 getCmdOptionName(type).c_str());
      return ERR_INVALID_POINTER;
    }
    GenericCmdOption* generic = nullptr;
    const CmdResult r = record.create(generic, error);
    std::unique_ptr<GenericCmdOption> owned(generic);
    if (isCmdFailure(r)) {
      return r;
    }
    if (!owned) {
      traceError(function, __LINE__, "Create callback of %s did not return a valid ICmdOption pointer",
                 getCmdOptionName(type).c_str());
      return ERR_INVALID_POINTER;
    }
    auto* created = new (std::nothrow) CmdOption(owned, type, m_objFactory, record.permTypes);
    if (created == nullptr) {
      return ERR_OUT_OF_MEMORY;
    }
    option = created;
    return r;
  };
  try {
    return build();
  } catch (const std::bad_alloc&) {
    return ERR_OUT_OF_MEMORY;
  }
}

CmdResult GenericCmdOptionFactory::getMarshalling(const CmdTypeID& type, CmdOptionMarshallingFn& marshalling) const {
  RegisteredCmdOption record;
  if (!find(type, record)) {
    return ERR_INVALID_PARAMS;
  }
  marshalling = record.marshalling;
  return STS_OK;
}

CmdResult GenericCmdOptionFactory::getBfbs(const CmdTypeID& type, std::string& path) const {
  RegisteredCmdOption record;
  if (!find(type, record)) {
    return ERR_INVALID_PARAMS;
  }
  path = record.schemaPath;
  return STS_OK;
}

CmdResult GenericCmdOptionFactory::getDescription(const CmdTypeID& type, std::string& text) const {
  RegisteredCmdOption record;
  if (!find(type, record)) {
    return ERR_INVALID_PARAMS;
  }
  text = record.description;
  return STS_OK;
}

CmdResult GenericCmdOptionFactory::getDescriptionUrl(const CmdTypeID& type, std::string& text) const {
  RegisteredCmdOption record;
  if (!find(type, record)) {
    return ERR_INVALID_PARAMS;
  }
  text = record.descriptionUrl;
  return STS_OK;
}

std::vector<std::string> GenericCmdOptionFactory::getAllCmdOptionNames(ObjectType type) const {
  std::vector<std::string> names;
  std::shared_lock lock(m_mutex);
  for (const auto& [id, record] : m_registry) {
    if (id.kind == type) {
      names.push_back(id.name);
    }
  }
  return names;
}

std::vector<std::string> GenericCmdOptionFactory::getAllCmdOptionNames(ObjectType type, CmdOptPermType perm) const {
  std::vector<std::string> names;
  const auto bit = static_cast<std::int32_t>(perm);
  if (bit < 0 || bit > 31) {
    return names;
  }
  std::shared_lock lock(m_mutex);
  for (const auto& [id, record] : m_registry) {
    if (id.kind == type && (record.permTypes & (1u << bit)) != 0) {
      names.push_back(id.name);
    }
  }
  return names;
}

}  // namespace motion::core::cmd
