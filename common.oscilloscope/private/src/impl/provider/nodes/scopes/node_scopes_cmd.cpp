/*
 * Turns a create request on a command node into one operation on a scope instance. The six node
 * classes come from one macro and share runCommand, which checks the handles, finds the instance,
 * updates its entity record for some commands and then calls the operation. What differs in the
 * answers is kept in a table indexed by the command, which the constructors also use for their
 * descriptions.
 */
#include "provider/nodes/scopes/node_common.h"

#include "comm/osci/app_mgr.h"
#include "comm/osci/osci_component.h"

namespace comm::osci {

namespace {

// The values index the table in answersOf, so the order here and the order of its rows must be
// changed together.
enum class Command { Start, Trigger, Stop, Reset, Disable, Recovery };

// What one command reports: its metadata description, the result, detail code and text for a
// failed operation, and the text for a missing handle.
struct CommandAnswers {
  const char* description;
  dl::DlResult failure;
  uint32_t detail;
  const char* failureText;
  const char* noManagerText;
};

const CommandAnswers& answersOf(Command command) {
  static const CommandAnswers table[] = {
      {"osci start cmds", dl::DL_SUBMODULE_FAILURE, 0x0C310480, "start osci instance failed", "invalid pointer"},
      {"oscilloscope cmds", dl::DL_FAILED, 0x0C310500, "trigger osci instance failed",
       "The oscilloscope provider/instance manager handle is NULL"},
      {"oscilloscope cmds", dl::DL_FAILED, 0x0C310490, "stop osci instance failed",
       "The oscilloscope provider/instance manager handle is NULL"},
      {"oscilloscope cmds", dl::DL_FAILED, 0x0C310530, "reset osci instance failed",
       "The oscilloscope provider/instance manager handle is NULL"},
      {"oscilloscope cmds", dl::DL_FAILED, 0x0C310510, "Disable osci instance failed",
       "The oscilloscope provider/instance manager hanlde is NULL"},
      {"oscilloscope cmds", dl::DL_FAILED, 0x0C310520, "Recovery osci instance failed",
       "The oscillosocpe provider/instance manager handle is NULL"},
  };
  // No bounds check is made, so a new enumerator needs its own row. Stop has the value 2 and picks
  // the third row, with detail code 0x0C310490.
  return table[static_cast<int>(command)];
}

// The steps every command node takes; they differ in the engine operation,
// the entity step and their answers.
void runCommand(NodeScopesBase& node, ProviderMgr* mgr, Command command, const std::string& address,
                const ResponseCallback& callback) {
  const CommandAnswers& s = answersOf(command);
  bool handles = node.getOsciInstMngIf() != nullptr;
  // Start also requires the component and its application manager. They are tested here but not
  // used further in this function. The && order matters, since the component must be known to
  // exist before it is asked for the manager.
  if (command == Command::Start)
    handles = handles && mgr->getOsciCmp() != nullptr && mgr->getOsciCmp()->getAppManager() != nullptr;
  if (!handles) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_MANAGER, s.noManagerText);
  std::string name;
  if (!ProviderHelper::getScopeNameFromAddress(address, name))
    return sendError(callback, dl::DL_INVALID_ADDRESS, DIAG_NO_INSTANCE, "instance not found in address");
  auto instance = node.getOsciInstanceIf(name);
  // A missing instance has the same result and detail code for every command; only the text
  // differs for start.
  if (!instance)
    return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_INSTANCE,
                     nameText(name, command == Command::Start ? ": no find osci instance " : ": not found "));
  // Reset, disable and recovery leave the entity record as it is.
  if (command == Command::Start || command == Command::Trigger || command == Command::Stop) {
    // Runs before the operation, so the address is handed to the entity even if the command then
    // fails. A missing entity is no error and does not stop the command.
    std::shared_ptr<IOsciEntityInfo> entity;
    if (instance->getEntityInfoIf(entity) == OSCI_OK && entity) entity->setEntityInfo(address);
  }
  OsciResult result = OSCI_OK;
  // There is no default branch, which lets compilers that check enum switches warn about a command
  // without a case; such a command would otherwise keep OSCI_OK and report success.
  switch (command) {
    case Command::Start: result = instance->cmdStart(); break;
    case Command::Trigger: result = instance->cmdTrigger(); break;
    case Command::Stop: result = instance->cmdStop(); break;
    case Command::Reset: result = instance->cmdReset(); break;
    case Command::Disable: result = instance->cmdDisable(); break;
    case Command::Recovery: result = instance->cmdRecovery(); break;
  }
  if (result != OSCI_OK) return sendError(callback, s.failure, s.detail, s.failureText);
  callback(dl::DL_OK, nullptr);
}

}  // namespace

// The create itself is the command; its value is not looked at.
#define OSCI_CMD_NODE(Name, Which)                                                                             \
  Name::Name(ProviderMgr* mgr) : NodeScopesBase(mgr) {                                                         \
    m_metaDataInfo = {answersOf(Command::Which).description, "url", nullptr, dl::NodeClass_Program,            \
                      ProviderHelper::CREATE};                                                                 \
  }                                                                                                            \
  void Name::onCreate(const std::string& address, const Variant*, const ResponseCallback& callback) {          \
    runCommand(*this, m_providerMgr, Command::Which, address, callback);                                       \
  }                                                                                                            \
  void Name::onMetadata(const std::string&, const ResponseCallback& callback) {                                \
    ProviderHelper::createMetaData("", m_metaDataInfo, callback, "");                                          \
  }
// The second argument must be an enumerator of Command, as the macro puts it behind Command::.
// Each use defines the constructor, onCreate and onMetadata, so the class has to declare exactly
// these signatures.
OSCI_CMD_NODE(NodeScopesCmdStart, Start)
OSCI_CMD_NODE(NodeScopesCmdTrigger, Trigger)
OSCI_CMD_NODE(NodeScopesCmdStop, Stop)
OSCI_CMD_NODE(NodeScopesCmdReset, Reset)
OSCI_CMD_NODE(NodeScopesCmdDisable, Disable)
OSCI_CMD_NODE(NodeScopesCmdRecovery, Recovery)
#undef OSCI_CMD_NODE

}  // namespace comm::osci
