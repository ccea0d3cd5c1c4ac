#include "provider/nodes/scopes/node_common.h"

#include "comm/osci/app_mgr.h"
#include "comm/osci/osci_component.h"

namespace comm::osci {

namespace {

struct CommandAnswers {
  const char* description;
  dl::DlResult failure;
  uint32_t detail;
  const char* failureText;
  const char* noManagerText;
};

const CommandAnswers& answersOf(OsciCommand command) {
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
  return table[static_cast<int>(command)];
}

}  // namespace

NodeScopesCmd::NodeScopesCmd(ProviderMgr* mgr, OsciCommand command) : NodeScopesBase(mgr), m_command(command) {
  m_metaDataInfo = {answersOf(command).description, "url", nullptr, dl::NodeClass_Program, ProviderHelper::CREATE};
}

// The create itself is the command; its value is not looked at.
void NodeScopesCmd::onCreate(const std::string& address, const Variant*, const ResponseCallback& callback) {
  run(address, callback);
}

void NodeScopesCmd::run(const std::string& address, const ResponseCallback& callback) {
  const CommandAnswers& s = answersOf(m_command);
  bool handles = getOsciInstMngIf() != nullptr;
  if (m_command == OsciCommand::Start)
    handles = handles && m_providerMgr->getOsciCmp() != nullptr && m_providerMgr->getOsciCmp()->getAppManager() != nullptr;
  if (!handles) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_MANAGER, s.noManagerText);
  std::string name;
  if (!ProviderHelper::getScopeNameFromAddress(address, name))
    return sendError(callback, dl::DL_INVALID_ADDRESS, DIAG_NO_INSTANCE, "instance not found in address");
  auto instance = getOsciInstanceIf(name);
  if (!instance)
    return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_INSTANCE,
                     nameText(name, m_command == OsciCommand::Start ? ": no find osci instance " : ": not found "));
  // Reset, disable and recovery leave the entity record as it is.
  if (m_command == OsciCommand::Start || m_command == OsciCommand::Trigger || m_command == OsciCommand::Stop)
    setEntity(instance, address);
  OsciResult result = OSCI_OK;
  switch (m_command) {
    case OsciCommand::Start: result = instance->cmdStart(); break;
    case OsciCommand::Trigger: result = instance->cmdTrigger(); break;
    case OsciCommand::Stop: result = instance->cmdStop(); break;
    case OsciCommand::Reset: result = instance->cmdReset(); break;
    case OsciCommand::Disable: result = instance->cmdDisable(); break;
    case OsciCommand::Recovery: result = instance->cmdRecovery(); break;
  }
  if (result != OSCI_OK) return sendError(callback, s.failure, s.detail, s.failureText);
  callback(dl::DL_OK, nullptr);
}

void NodeScopesCmd::onMetadata(const std::string&, const ResponseCallback& callback) {
  ProviderHelper::createMetaData("", m_metaDataInfo, callback, "");
}

}  // namespace comm::osci
