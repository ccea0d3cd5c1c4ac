/*
 * Serves commands and command options that are registered at run time instead of having a node
 * class each. The register call files a name under its kebab-case form in m_registered, and a
 * request finds its entry by the last element of the address. That entry yields a CmdTypeID, with
 * which the kernel's factory supplies the marshalling function for a create request or the
 * description for a metadata request. A created container goes to the kernel's generic call, and
 * finish sends the answer. One m_mutex guards the registry and is held through a whole create
 * request.
 */
#include "provider/nodes/cmd/node_cmd_generic.h"

#include <memory>

#include "metadata_generated.h"
#include "motion/core/bundle_if/motion_cmd.h"
#include "motion/core/case_style.h"
#include "motion/core/debug_trace.h"
#include "motion/core/diag_collector.h"
#include "motion/core/motion_constants.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "motion/core/system/motion_sys.h"

namespace motion::core::provider_new {

namespace dl = comm::datalayer;
namespace nt = node_tree;

// The kernel system's factories (their own unit: the system's header and
// the node address constants do not share one).
[[gnu::visibility("hidden")]] cmd::IGenericCmdFactory* kernelCommands();
[[gnu::visibility("hidden")]] cmd::IGenericCmdOptionFactory* kernelOptions();

namespace {

constexpr std::uint32_t MAIN_DIAG_CMD_OPTION = 0x090F2030;


// What a factory kind is called in the answers and where it is taken from.
template <typename Factory>
struct FactoryKind;
// The primary template is only declared, so using getFactory with another factory type fails to
// compile.
template <>
struct FactoryKind<cmd::IGenericCmdFactory> {
  static constexpr NodeCmdGeneric::NodeType node = NodeCmdGeneric::Command;
  // Used as a format string by getFactory, so it must contain exactly one %s, for the address.
  static constexpr const char* missing = "no command factory found while processing %s";
  static cmd::IGenericCmdFactory* get() { return kernelCommands(); }
};
template <>
struct FactoryKind<cmd::IGenericCmdOptionFactory> {
  static constexpr NodeCmdGeneric::NodeType node = NodeCmdGeneric::CommandOption;
  static constexpr const char* missing = "no command option factory found while processing %s";
  static cmd::IGenericCmdOptionFactory* get() { return kernelOptions(); }
};

// Cuts the folder and the slash after it: "a/cmd/foo" with folder "a/cmd" gives "foo". A text that
// does not start with the folder comes back unchanged. The address must be longer than the folder,
// since substr throws when the start lies past the end.
std::string withoutLeadingSlash(const char* address, const char* folder) {
  // The last element of a fixed command address.
  std::string text = address;
  const std::string head = folder;
  return text.rfind(head, 0) == 0 ? text.substr(head.size() + 1) : text;
}

// An empty path passes, so a command may go without a schema file. "a.bfbs" passes, and so does a
// bare "bfbs" without a dot; "a.json" does not. The comparison is case-sensitive.
bool pathIsBfbs(const std::string& path) {
  if (path.empty()) return true;
  const auto dot = path.rfind('.');
  return (dot == std::string::npos ? path : path.substr(dot + 1)) == "bfbs";
}

}  // namespace

// Answers the request itself when there is no factory, so a caller that gets null must just
// return.
template <typename Factory>
Factory* NodeCmdGeneric::getFactory(const std::string& address, const ResponseCallback& callback) const {
  Factory* factory = FactoryKind<Factory>::get();
  if (factory == nullptr) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_SUBMODULE_FAILURE, MAIN_DIAG_INTERFACE,
                                        DETAIL_DIAG_INTERFACE_MISSING, FactoryKind<Factory>::missing,
                                        address.c_str());
  }
  return factory;
}

NodeCmdGeneric::NodeCmdGeneric(IProviderMgr* providerMgr, ObjectType type) : NodeCmdBase(providerMgr), m_type(type) {
  m_metaDataInfo.description = "per registered command";
}

// Every type other than Axis gets the kinematics address, Undefined included.
std::string NodeCmdGeneric::getNodeAddress(ObjectType type) {
  return type == ObjectType::Axis ? nt::AXS_CMD_GENERIC : nt::KIN_CMD_GENERIC;
}

// The prefix keeps a command and an option of the same name apart in the registry: one becomes
// "foo", the other "opt-foo".
std::string NodeCmdGeneric::getDlName(const std::string& name, bool option) {
  return (option ? "opt-" : "") + CaseStyle::toKebabCase(name);
}

// The folder constants contain a '*' in place of the object name, so the result is a pattern for
// all objects of the type, not the address of a single one. An unsupported type is traced and
// gives an empty text.
std::string NodeCmdGeneric::getDlAddress(const std::string& dlName) const {
  if (m_type == ObjectType::Axis) return std::string(nt::AXS_CMD) + "/" + dlName;
  if (m_type == ObjectType::Kinematics) return std::string(nt::KIN_CMD) + "/" + dlName;
  MOV_TRACE_MSG("ObjectType: %d is not supported", static_cast<int>(m_type));
  return "";
}

// A None node falls through to the interface code, which is what verifyAddress reports for an
// address that matches no entry.
std::uint32_t NodeCmdGeneric::getMainDiagCode(NodeType node, ObjectType type) {
  if (node == Command) {
    return type == ObjectType::Axis         ? MAIN_DIAG_CMD_AXS
           : type == ObjectType::Kinematics ? MAIN_DIAG_CMD_KIN
                                            : MAIN_DIAG_INTERFACE;
  }
  return node == CommandOption ? MAIN_DIAG_CMD_OPTION : MAIN_DIAG_INTERFACE;
}

// Registering the same name again replaces the entry. The original spelling is stored beside the
// key because the factories are asked by that name and not by its kebab-case form.
std::string NodeCmdGeneric::registerCmdOrCmdOption(const std::string& name, bool option) {
  const std::string dlName = getDlName(name, option);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_registered[dlName] = RegisteredCmd{name, option};
  return getDlAddress(dlName);
}

// The option flag must be the one used at registration, or the key differs and the entry stays.
// Erasing an unknown name does nothing, and the address is returned all the same.
std::string NodeCmdGeneric::unregisterCmdOrCmdOption(const std::string& name, bool option) {
  const std::string dlName = getDlName(name, option);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_registered.erase(dlName);
  return getDlAddress(dlName);
}

// Reads m_registered without locking, so the caller must hold m_mutex; locking here would block,
// as the mutex is not recursive. The id is written only when an entry is found.
NodeCmdGeneric::NodeType NodeCmdGeneric::getCmdTypeID(const std::string& address, cmd::CmdTypeID& id) const {
  const auto slash = address.rfind('/');
  if (slash == std::string::npos) return None;
  const std::string head = address.substr(0, slash);
  const std::string last = address.substr(slash + 1);
  // For "a/b/cmd/foo" the head is "a/b/cmd" and the last element "foo". The head must be longer
  // than "/cmd" itself, so something has to stand before it.
  if (head.size() <= 4 || head.compare(head.size() - 4, 4, "/cmd") != 0) return None;
  const auto found = m_registered.find(last);
  if (found == m_registered.end()) return None;
  id.kind = m_type;
  id.name = found->second.name;
  return found->second.isOption ? CommandOption : Command;
}

// Sends the error itself and returns None, so callers only return. If the entry exists but the
// object name is missing, the error carries the main code of the command or option instead of the
// interface code.
NodeCmdGeneric::NodeType NodeCmdGeneric::verifyAddress(const std::string& address, cmd::CmdTypeID& id,
                                                       std::string& name, const ResponseCallback& callback) const {
  const NodeType node = getCmdTypeID(address, id);
  if (node != None && m_type != ObjectType::Undefined && ProviderHelper::getObjectName(address, name) &&
      !name.empty()) {
    return node;
  }
  ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_ADDRESS, getMainDiagCode(node, m_type),
                                      DETAIL_DIAG_DEFAULT, "invalid address: %s", address.c_str());
  return None;
}

void NodeCmdGeneric::onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  if (!fillPointers(callback, true)) return;
  // Held until the kernel has answered. This keeps the entry from being unregistered halfway and
  // stops two requests from mixing the source and diagnosis count kept in the base. A marshalling
  // function must therefore not register or unregister on this same node, as it would wait for its
  // own lock.
  std::lock_guard<std::mutex> lock(m_mutex);
  cmd::CmdTypeID id;
  std::string name;
  const NodeType node = verifyAddress(address, id, name, callback);
  if (node == None) return;
  IObj* obj = nullptr;
  // The object is looked up only to prove that it exists; the kernel call gets its name. A
  // negative result is passed on, and a success without an object becomes an invalid address.
  const DlResult found = getObject(address, obj);
  if (static_cast<int32_t>(found) < 0 || obj == nullptr) {
    ProviderHelper::sendDlErrorResponse(callback, static_cast<int32_t>(found) < 0 ? found : DlResult(dl::DL_INVALID_ADDRESS),
                                        getMainDiagCode(node, m_type), DETAIL_DIAG_DEFAULT, "address %s not found",
                                        address.c_str());
    return;
  }
  if (node == Command) {
    createCmd(name, id, data, address, callback);
  } else {
    createCmdOption(name, id, data, address, callback);
  }
}

void NodeCmdGeneric::createCmd(const std::string& name, const cmd::CmdTypeID& id, const Variant* data,
                               const std::string& address, const ResponseCallback& callback) {
  cmd::IGenericCmdFactory* factory = getFactory<cmd::IGenericCmdFactory>(address, callback);
  if (factory == nullptr) return;
  cmd::CmdMarshallingFn marshalling;
  // A lookup that fails and one that succeeds but yields no function are refused alike, before
  // anything is called.
  if (isMotionFailure(factory->getMarshalling(id, marshalling)) || !marshalling) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_DIAG_NODE, DETAIL_DIAG_DEFAULT,
                                        "no marshall callback defined for command %s", id.name.c_str());
    return;
  }
  IContainer* raw = nullptr;
  // Buffered is the default that stands unless the marshalling function changes it.
  bool buffered = true;
  const MotionResult marshalled = marshalling(data, raw, buffered);
  // Takes ownership before the result is tested, so a container made by a failing marshalling
  // function is freed too.
  std::unique_ptr<IContainer> container(raw);
  if (isMotionFailure(marshalled)) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_DIAG_NODE, DETAIL_DIAG_DEFAULT,
                                        "marshalling failed for command %s", id.name.c_str());
    return;
  }
  // Stays directly before the kernel call and after the last early return, because only finish
  // clears the source pointer it sets.
  setSource(address);
  std::uint64_t cmdId = 0;
  const MotionResult result = motionCmd()->genericCmd(m_cmdSource, name.c_str(), id, container.get(), buffered, cmdId);
  // The kernel got a plain pointer that is valid only during the call; the container is gone
  // before the answer goes out.
  container.reset();
  finish(result, callback, cmdId, name, id.kind, {});
}

// Follows the steps of createCmd, with two differences: marshalling yields a permission type in
// place of the buffered flag, and it can report its own diagnoses through the collector.
void NodeCmdGeneric::createCmdOption(const std::string& name, const cmd::CmdTypeID& id, const Variant* data,
                                     const std::string& address, const ResponseCallback& callback) {
  DiagCollector collector;
  cmd::IGenericCmdOptionFactory* factory = getFactory<cmd::IGenericCmdOptionFactory>(address, callback);
  if (factory == nullptr) return;
  cmd::CmdOptionMarshallingFn marshalling;
  if (isMotionFailure(factory->getMarshalling(id, marshalling)) || !marshalling) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_DIAG_CMD_OPTION, DETAIL_DIAG_DEFAULT,
                                        "no marshall callback defined for command option %s", id.name.c_str());
    return;
  }
  IContainer* raw = nullptr;
  cmd::CmdOptPermType perm = cmd::CmdOptPermType::Once;
  const MotionResult marshalled = marshalling(data, raw, perm, collector);
  std::unique_ptr<IContainer> container(raw);
  if (isMotionFailure(marshalled)) {
    // Without a collected diagnosis a general text is sent. Otherwise the first one supplies both
    // codes and the text, and later ones are not sent. Its text goes through "%s" so that percent
    // signs in it are harmless.
    if (collector.getAllDiag().empty()) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_DIAG_CMD_OPTION, DETAIL_DIAG_DEFAULT,
                                          "marshalling failed for command option %s", id.name.c_str());
    } else {
      const auto& first = collector.getAllDiag().front();
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, first.mainCode, first.detailedCode, "%s",
                                          first.text.c_str());
    }
    return;
  }
  setSource(address);
  const MotionResult result = motionCmd()->genericCmdOption(m_cmdSource, name.c_str(), id, perm, container.get());
  container.reset();
  // The option call returns no command id, so a success is answered with the value 0.
  finish(result, callback, 0, name, id.kind, {});
}

// The command folder itself is answered first, without the lock, since that needs nothing from the
// registry. Other addresses must name a registered command or option.
void NodeCmdGeneric::onMetadata(const std::string& address, const ResponseCallback& callback) {
  if (!fillPointers(callback, true)) return;
  std::string name;
  ProviderHelper::getObjectName(address, name);
  std::string axsFolder = nt::AXS_CMD;
  std::string kinFolder = nt::KIN_CMD;
  axsFolder.replace(axsFolder.find('*'), 1, name);
  kinFolder.replace(kinFolder.find('*'), 1, name);
  if (!name.empty() && (address == axsFolder || address == kinFolder)) {
    // The wildcard name stands for no single object, so its folder is described without a lookup.
    if (name != "*") {
      IObj* obj = nullptr;
      const DlResult found = getObject(address, obj);
      if (static_cast<int32_t>(found) < 0 || obj == nullptr) {
        ProviderHelper::sendDlErrorResponse(callback, static_cast<int32_t>(found) < 0 ? found : DlResult(dl::DL_INVALID_ADDRESS),
                                            MAIN_DIAG_NODE, DETAIL_DIAG_DEFAULT, "address %s not found",
                                            address.c_str());
        return;
      }
    }
    MetaDataInfo folder;
    folder.description = "folder of all commands";
    folder.nodeClass = static_cast<std::int8_t>(dl::NodeClass_Folder);
    folder.flags = 0;
    ProviderHelper::createMetaData3(address, "", "", folder, callback, "", true, "");
    return;
  }
  // Needed from here on because verifyAddress reads the registry. It also fills name anew.
  std::lock_guard<std::mutex> lock(m_mutex);
  cmd::CmdTypeID id;
  const NodeType node = verifyAddress(address, id, name, callback);
  if (node == None) return;
  if (node == Command) {
    createMetaDataHelper<cmd::IGenericCmdFactory>(address, id, callback);
  } else {
    createMetaDataHelper<cmd::IGenericCmdOptionFactory>(address, id, callback);
  }
}

// Collects the texts from the factory first and sorts out the errors afterwards, in a fixed order:
// failed schema lookup, wrong file extension, failed description, failed URL. The main code
// follows from the factory type, not from the address.
template <typename Factory>
void NodeCmdGeneric::createMetaDataHelper(const std::string& address, const cmd::CmdTypeID& id,
                                          const ResponseCallback& callback) {
  const std::uint32_t mainCode = getMainDiagCode(FactoryKind<Factory>::node, m_type);
  Factory* factory = getFactory<Factory>(address, callback);
  if (factory == nullptr) return;
  std::string bfbs;
  std::string description;
  std::string url;
  MotionResult r = factory->getBfbs(id, bfbs);
  if (!isMotionFailure(r) && pathIsBfbs(bfbs)) {
    // The values 1 and 2 mark which text lookup failed. They work only because isMotionFailure
    // does not count them as failures; otherwise the next check would answer with the schema file
    // error.
    if (isMotionFailure(factory->getDescription(id, description))) r = 1;
    else if (isMotionFailure(factory->getDescriptionUrl(id, url))) r = 2;
  }
  if (isMotionFailure(r)) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_ADDRESS, mainCode, DETAIL_DIAG_DEFAULT,
                                        "invalid bfbsfile %s", bfbs.c_str());
    return;
  }
  if (!pathIsBfbs(bfbs)) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, mainCode, DETAIL_DIAG_DEFAULT,
                                        "type mismatch: %s", bfbs.c_str());
    return;
  }
  if (r == 1 || r == 2) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_ADDRESS, mainCode, DETAIL_DIAG_DEFAULT, "%s",
                                        r == 1 ? "getDescription of cmdTypID failed"
                                               : "getDescriptionUrl of cmdTypID failed");
    return;
  }
  std::string type;
  if (!createTypeString(address, type, callback, true)) return;
  // A local info is used because the texts belong to this one command, while m_metaDataInfo is
  // shared by all addresses of the node.
  MetaDataInfo info;
  info.description = description;
  info.descriptionUrl = url;
  info.bfbsPath = bfbs;
  info.nodeClass = static_cast<std::int8_t>(NODE_CLASS_PROGRAM);
  info.flags = ALLOWED_CREATE;
  ProviderHelper::createMetaData3(address, "", type, info, callback, "", true, "types/datalayer/uint64");
}

// These names serve onBrowse only. The list is fixed here, so a new built-in command shows up in a
// browse only after it is added to it.
const std::vector<std::string>& NodeCmdGeneric::builtInNames() const {
  // Built once, under m_mutex.
  static const std::vector<std::string> axes = [] {
    std::vector<std::string> names;
    for (const char* a : {nt::CMD_POS_ABS, nt::CMD_POS_REL, nt::CMD_POS_ADD, nt::CMD_POWER, nt::CMD_ADDTOKIN,
                          nt::CMD_REMOVEFROMKIN, nt::CMD_ABORT, nt::CMD_RESET, nt::CMD_AXS_JOG_ABS, nt::CMD_AXS_JOG_REL,
                          nt::CMD_ADDTOGANTRY, nt::CMD_REMOVEFROMGANTRY, nt::CMD_AXS_OVERRIDE, nt::CMD_AXS_ERR_LEVEL,
                          nt::CMD_AXS_INTERRUPT, nt::CMD_AXS_CONTINUE}) {
      // The axis constants are full addresses and are cut to their last element; the kinematics
      // names below are already written in that form.
      names.push_back(withoutLeadingSlash(a, nt::AXS_CMD));
    }
    return names;
  }();
  static const std::vector<std::string> kins = {"move-abs", "move-rel", "group-ena", "group-dis",
                                                "abort",    "jog-cont", "jog-incr",  "reset",
                                                "override", "err-level", "interrupt", "continue"};
  return m_type == ObjectType::Axis ? axes : kins;
}

// Checks the form of the name through init before looking up the object, as init also fetches the
// m_motionSys used for the lookup.
void NodeCmdGeneric::onBrowse(const std::string& address, const ResponseCallback& callback) {
  const NameCheck check = m_type == ObjectType::Axis ? NameCheck(&ProviderHelper::getAxisName)
                                                     : NameCheck(&ProviderHelper::getKinName);
  if (!init(check, address, callback)) return;
  std::string name;
  ProviderHelper::getObjectName(address, name);
  if (m_motionSys == nullptr || m_motionSys->getMotionObject(name.c_str()) == nullptr) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_ADDRESS, MAIN_DIAG_NODE, DETAIL_DIAG_DEFAULT,
                                        "invalid address %s", address.c_str());
    return;
  }
  std::vector<std::string> list;
  {
    // The lock covers only the copying into list, so the callback below runs without it and may
    // take its time or register commands itself. Registered names come first, then the built-in
    // ones.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& [dlName, entry] : m_registered) list.push_back(dlName);
    const auto& builtIn = builtInNames();
    list.insert(list.end(), builtIn.begin(), builtIn.end());
  }
  Variant answer;
  answer.setValue(list);
  callback(DlResult(dl::DL_OK), &answer);
}

}  // namespace motion::core::provider_new
