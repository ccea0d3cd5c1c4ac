#include "provider/nodes/scopes/node_common.h"

namespace comm::osci {

NodeScopesTrigger::NodeScopesTrigger(ProviderMgr* mgr) : NodeScopesBase(mgr) {
  m_metaDataInfo = {"trigger configurations", "url", "trigger_cfg.bfbs", dl::NodeClass_Variable,
                    ProviderHelper::READ | ProviderHelper::WRITE};
}

flatbuffers::Offset<fbtypes::TriggerCfg> NodeScopesTrigger::generateFlatbufferData(
    flatbuffers::FlatBufferBuilder& builder, const fbtypes::osciTriggerFb& record) {
  const auto name = builder.CreateString(record.triggerName);
  const auto level = builder.CreateString(record.triggerLevel);
  return fbtypes::CreateTriggerCfg(builder, static_cast<int8_t>(record.triggerType), name, level, record.preTrigger);
}

OsciResult NodeScopesTrigger::extractFlatbufferData(const fbtypes::TriggerCfg* table, fbtypes::osciTriggerFb& record) {
  if (table == nullptr || !hasField(table, fbtypes::TriggerCfg::VT_TYPE) || table->name() == nullptr ||
      table->level() == nullptr || !hasField(table, fbtypes::TriggerCfg::VT_PRETRIGGER))
    return ERR_OSCI_EXTRACT;
  record.triggerType = static_cast<TriggerTypeEnum>(table->type());
  record.triggerName = table->name()->str();
  record.triggerLevel = table->level()->str();
  record.preTrigger = table->preTrigger();
  return cfgTextsClean({&record.triggerName, &record.triggerLevel});
}

void NodeScopesTrigger::onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  if (!ProviderHelper::checkVariantType(data, dl::VariantType::FLATBUFFERS, callback)) return;
  if (!verifyTable<fbtypes::TriggerCfg>(data))
    return sendError(callback, dl::DL_TYPE_MISMATCH, DIAG_INVALID_TABLE, "check flatbuffer failed");
  fbtypes::osciTriggerFb record;
  const OsciResult taken = extractFlatbufferData(flatbuffers::GetRoot<fbtypes::TriggerCfg>(data->getData()), record);
  if (taken != OSCI_OK && taken != ERR_OSCI_TEXT_REFUSED)
    return sendError(callback, dl::DL_TYPE_MISMATCH, DIAG_INVALID_TABLE, "extract flatbuffer failed");
  std::string name;
  if (!ProviderHelper::getScopeNameFromAddress(address, name))
    return sendError(callback, dl::DL_INVALID_ADDRESS, DIAG_FAILED, "instance not found:" + name);
  auto cfg = getOsciInstCfgIf(name);
  if (!cfg) return sendError(callback, dl::DL_INVALID_ADDRESS, DIAG_FAILED, "config interface nullptr");
  setEntity(getOsciInstanceIf(name), address);
  // A text that is no UTF-8 would break every later save of the instance:
  // refused where the configuration refuses a trigger, and answered alike.
  if (taken == ERR_OSCI_TEXT_REFUSED || cfg->setTriggerProp(record) != OSCI_OK)
    return sendError(callback, dl::DL_INVALID_ADDRESS, DIAG_FAILED, "set trigger failed");
  callback(dl::DL_OK, nullptr);
}

void NodeScopesTrigger::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  std::string name;
  if (!ProviderHelper::getScopeNameFromAddress(address, name))
    return sendError(callback, dl::DL_INVALID_ADDRESS, DIAG_NO_INSTANCE, "find oscilloscop instance failed");
  auto cfg = getOsciInstCfgIf(name);
  if (!cfg) return sendError(callback, dl::DL_INVALID_ADDRESS, DIAG_NO_INSTANCE, "find oscilloscop config failed");
  fbtypes::osciTriggerFb record;
  cfg->getTriggerProp(record);
  answerTable(callback, [&](flatbuffers::FlatBufferBuilder& b) { return generateFlatbufferData(b, record); });
}

void NodeScopesTrigger::onMetadata(const std::string&, const ResponseCallback& callback) {
  ProviderHelper::createMetaData("types/oscilloscope/instances/cfg/trigger", m_metaDataInfo, callback, "");
}

}  // namespace comm::osci
