/*
 * Handles the channels of an instance: listing, creating, reading, changing and removing them
 * through the instance's configuration interface. Create and write share takeChannel, which
 * unpacks the table, and sourceReadable, which asks whether the client may read the channel's
 * source; both answer the request themselves when they return false. Only after these checks is
 * the configuration changed, so a refused request leaves it as it was. On create the channel's
 * name comes from the table, on the other requests for one channel from the address.
 */
#include "provider/nodes/scopes/node_common.h"

#include "comm/osci/osci_elements.h"
#include "comm/osci/osci_node_tree.h"

namespace comm::osci {

namespace {
// Local to this source through the unnamed namespace; the diagram source has a constant of the
// same name, and the two would clash otherwise.
const char* const kManagerNull = "The oscilloscope provider/instances manager handle is NULL";
}

NodeScopesChannels::NodeScopesChannels(ProviderMgr* mgr) : NodeScopesBase(mgr) {
  // The class and the operations mask are only start values, as onMetadata replaces both before
  // each answer.
  m_metaDataInfo = {"oscilloscope instance channels", "url", "channel_cfg.bfbs", dl::NodeClass_Resource, 15};
}

flatbuffers::Offset<fbtypes::ChannelCfg> NodeScopesChannels::generateFlatbufferData(
    flatbuffers::FlatBufferBuilder& builder, const fbtypes::osciChannelFb& record) {
  // Strings are separate objects in the buffer and must be written before CreateChannelCfg opens
  // the table. An empty text is still written as a string of length zero, so a reader finds the
  // field present.
  const auto name = builder.CreateString(record.name);
  const auto alias = builder.CreateString(record.alias);
  const auto source = builder.CreateString(record.source);
  const auto dataType = builder.CreateString(record.dataType);
  const auto unit = builder.CreateString(record.unit);
  return fbtypes::CreateChannelCfg(builder, name, alias, source, dataType, static_cast<int8_t>(record.channelType),
                                   unit);
}

OsciResult NodeScopesChannels::extractFlatbufferData(const fbtypes::ChannelCfg* table, fbtypes::osciChannelFb& record) {
  // Name, source and type are required; alias, data type and unit may be missing.
  if (table == nullptr || table->name() == nullptr || table->source() == nullptr ||
      !hasField(table, fbtypes::ChannelCfg::VT_TYPE))
    return ERR_OSCI_EXTRACT;
  record.name = table->name()->str();
  // A missing optional text becomes empty, as a std::string cannot be made from null. The record
  // then holds no trace of the omission: a write that leaves out the unit hands on an empty unit,
  // not the previous one.
  record.alias = table->alias() != nullptr ? table->alias()->str() : "";
  record.source = table->source()->str();
  record.dataType = table->dataType() != nullptr ? table->dataType()->str() : "";
  record.channelType = static_cast<ChannelTypeEnum>(table->type());
  record.unit = table->unit() != nullptr ? table->unit()->str() : "";
  // Comes last, so that missing fields take precedence: a table without a source and with an
  // ill-formed name yields ERR_OSCI_EXTRACT, not ERR_OSCI_TEXT_REFUSED.
  return cfgTextsClean({&record.name, &record.alias, &record.source, &record.dataType, &record.unit});
}

namespace {

// The node's own answer when the configuration refuses the channel.
struct Refusal {
  // Chosen by the caller: onCreate passes 0x0C310700, onWrite passes DIAG_FAILED, each the same
  // code its own handler sends when the configuration refuses the channel.
  uint32_t detail;
  // Owns its text, because onWrite composes it from the channel name of the request.
  std::string text;
};

// The checks of a written channel table; false when it has answered. A
// text that is no UTF-8 is refused as the configuration refuses a channel.
bool takeChannel(const Variant* data, const ResponseCallback& callback, fbtypes::osciChannelFb& record,
                 uint32_t extractDetail, const char* extractText, const Refusal& refused) {
  // When this is false the answer has already gone out through the callback, so the caller must
  // simply return.
  if (!ProviderHelper::checkVariantType(data, dl::VariantType::FLATBUFFERS, callback)) return false;
  if (!verifyTable<fbtypes::ChannelCfg>(data)) {
    sendError(callback, dl::DL_TYPE_MISMATCH, DIAG_INVALID_TABLE, "check flatbuffer failed");
    return false;
  }
  const OsciResult taken =
      NodeScopesChannels::extractFlatbufferData(flatbuffers::GetRoot<fbtypes::ChannelCfg>(data->getData()), record);
  // Has to be tested before the general comparison with OSCI_OK below, which would otherwise
  // report a bad text as a type mismatch.
  if (taken == ERR_OSCI_TEXT_REFUSED) {
    sendError(callback, dl::DL_FAILED, refused.detail, refused.text);
    return false;
  }
  if (taken != OSCI_OK) {
    sendError(callback, dl::DL_TYPE_MISMATCH, extractDetail, extractText);
    return false;
  }
  return true;
}

// The channel reads its source with the oscilloscope's own rights: the
// client that names the source must be allowed to read it itself (the
// memory of a real-time channel, the node of any other). False when it
// has answered.
bool sourceReadable(ProviderMgr* mgr, const fbtypes::osciChannelFb& record, const ResponseCallback& callback) {
  // A temporary channel, built only to have the address of its source worked out from the record;
  // nothing is stored in the instance by this.
  OsciChannelCfg channel(record.name, record.alias, record.source, record.dataType, record.channelType, record.unit);
  const std::string address = channel.getChanRTDevPath();
  // The result of mayRead is judged by its sign, as in verifyTable: a negative code means refusal.
  if (mgr == nullptr || address.empty() || static_cast<int32_t>(mgr->mayRead(address)) >= 0) return true;
  sendError(callback, dl::DL_SEC_UNAUTHORIZED, DIAG_FAILED, nameText(address, ": no read access to the source "));
  return false;
}

}  // namespace

void NodeScopesChannels::onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  fbtypes::osciChannelFb record;
  // These two checks run again in takeChannel. Running them here first means that a value of the
  // wrong type or a broken buffer is reported before a missing manager or an unknown instance,
  // while a missing field is reported only once the instance has been found.
  if (!ProviderHelper::checkVariantType(data, dl::VariantType::FLATBUFFERS, callback)) return;
  if (!verifyTable<fbtypes::ChannelCfg>(data))
    return sendError(callback, dl::DL_TYPE_MISMATCH, DIAG_INVALID_TABLE, "check flatbuffer failed");
  if (!getOsciInstMngIf())
    return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_MANAGER,
                     "The oscillosocpe provider or instance manager handle is NULL");
  std::string name;
  ProviderHelper::getScopeNameFromAddress(address, name);
  auto cfg = getOsciInstCfgIf(name);
  if (!cfg) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_INSTANCE, nameText(name, ": not found "));
  if (!takeChannel(data, callback, record, DIAG_EXTRACT_FAILED,
                   "extract flatbuffer failed, invalid channel configuration value",
                   {0x0C310700, "create channel failed"}))
    return;
  // The last check before the instance is touched; moved below createChannel, it would come too
  // late to keep a forbidden source out of the configuration.
  if (!sourceReadable(m_providerMgr, record, callback)) return;
  setEntity(getOsciInstanceIf(name), address);
  // The new channel is named by the table, not by the address, which only selects the instance.
  const OsciResult result = cfg->createChannel(record.name, record);
  if (result != OSCI_OK) {
    OSCI_TRACE_ERR("FAILED with ret: 0x%08X", static_cast<uint32_t>(result));
    return sendError(callback, dl::DL_FAILED, 0x0C310700, "create channel failed");
  }
  OSCI_TRACE_MSG("OK with ret: 0x%08X", 0u);
  callback(dl::DL_OK, nullptr);
}

void NodeScopesChannels::onRemove(const std::string& address, const ResponseCallback& callback) {
  if (!getOsciInstMngIf()) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_MANAGER, kManagerNull);
  std::string name, channel;
  ProviderHelper::getScopeNameFromAddress(address, name);
  // The instance name is passed in along with the address, so it has to be extracted first.
  if (!ProviderHelper::getChannelNameFromAddress(address, name, channel))
    return sendError(callback, dl::DL_INVALID_VALUE, 0x0C310714, "channel name is empty");
  auto cfg = getOsciInstCfgIf(name);
  if (!cfg) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_INSTANCE, nameText(name, ": not found "));
  setEntity(getOsciInstanceIf(name), address);
  const OsciResult result = cfg->deleteChannel(channel);
  if (result != OSCI_OK) {
    OSCI_TRACE_ERR("error with ret: 0x%08X", static_cast<uint32_t>(result));
    return sendError(callback, dl::DL_FAILED, 0x0C310710,
                     std::string(name).append("/").append(channel).append(": remove failed! "));
  }
  OSCI_TRACE_MSG("osci provider channels onRemove OK with name: %s", channel.c_str());
  callback(dl::DL_OK, nullptr);
}

void NodeScopesChannels::onBrowse(const std::string& address, const ResponseCallback& callback) {
  if (m_providerMgr == nullptr)
    return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_MANAGER,
                     "The oscillosocpe provider manager handle is NULL");
  if (!getOsciInstMngIf())
    return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_MANAGER, "The oscilloscope instance manager handle is NULL");
  std::string name;
  ProviderHelper::getScopeNameFromAddress(address, name);
  auto cfg = getOsciInstCfgIf(name);
  if (!cfg) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_INSTANCE, nameText(name, ": not found "));
  std::vector<std::string> names;
  cfg->getAllChannels(names);
  Variant value;
  // An instance without channels is answered with an empty list and DL_OK, not with an error.
  value.setValue(names);
  callback(dl::DL_OK, &value);
}

void NodeScopesChannels::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  if (!getOsciInstMngIf()) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_MANAGER, kManagerNull);
  std::string name, channel;
  ProviderHelper::getScopeNameFromAddress(address, name);
  if (!ProviderHelper::getChannelNameFromAddress(address, name, channel))
    return sendError(callback, dl::DL_INVALID_VALUE, 0x0C310714, "channel name is empty");
  auto cfg = getOsciInstCfgIf(name);
  if (!cfg) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_INSTANCE, nameText(name, ": not found "));
  fbtypes::osciChannelFb record;
  // A channel that does not exist gets an error answer, not an empty table.
  if (cfg->getChannelProp(channel, record) != OSCI_OK)
    return sendError(callback, dl::DL_INVALID_ADDRESS, DIAG_FAILED, nameText(channel, ": channel not found "));
  // The lambda borrows the record by reference, which is fine because answerTable runs it and
  // sends the answer before it returns.
  answerTable(callback, [&](flatbuffers::FlatBufferBuilder& b) { return generateFlatbufferData(b, record); });
}

void NodeScopesChannels::onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  fbtypes::osciChannelFb record;
  std::string name, channel;
  ProviderHelper::getScopeNameFromAddress(address, name);
  // Worked out early because the refusal text given to takeChannel contains the channel name, but
  // judged only later: faults of the table and a missing manager are reported before an empty
  // channel name.
  const bool named = ProviderHelper::getChannelNameFromAddress(address, name, channel);
  if (!takeChannel(data, callback, record, DIAG_INVALID_TABLE, "extract flatbuffer failed",
                   {DIAG_FAILED, nameText(channel, ": set channel failed ")}))
    return;
  if (!getOsciInstMngIf()) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_MANAGER, kManagerNull);
  if (!named)
    return sendError(callback, dl::DL_INVALID_VALUE, 0x0C310714, "channel name is empty");
  auto cfg = getOsciInstCfgIf(name);
  if (!cfg) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_INSTANCE, nameText(name, ": not found "));
  if (!sourceReadable(m_providerMgr, record, callback)) return;
  setEntity(getOsciInstanceIf(name), address);
  // The channel to change is the one in the address; the name inside the table travels along as
  // part of the record.
  const OsciResult result = cfg->setChannelProp(channel, record);
  // An unknown channel gets the same kind of answer as in onRead, so a client can tell it from
  // settings that were refused.
  if (result == ERR_CHANNEL_NONE_EXIST)
    return sendError(callback, dl::DL_INVALID_ADDRESS, DIAG_FAILED, nameText(channel, ": channel not found "));
  if (result != OSCI_OK) return sendError(callback, dl::DL_FAILED, DIAG_FAILED, nameText(channel, ": set channel failed "));
  callback(dl::DL_OK, nullptr);
}

void NodeScopesChannels::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type = address;
  std::string name;
  // An address that already has "*" in place of the instance needs no rewriting and is compared as
  // it is.
  if (ProviderHelper::getScopeNameFromAddress(address, name) && name != "*") {
    const std::string key = NodeTree.instancesAddr + "/" + name;
    const size_t at = type.find(key);
    if (at != std::string::npos) type.replace(at + NodeTree.instancesAddr.size() + 1, name.size(), 1, '*');
  }
  // The collection offers create only, a single channel the rest. Both fields are set in both
  // branches because the member keeps its values between requests.
  if (type == NodeTree.instChannels) {
    m_metaDataInfo.nodeClass = dl::NodeClass_Collection;
    m_metaDataInfo.operations = ProviderHelper::CREATE;
  } else {
    m_metaDataInfo.nodeClass = dl::NodeClass_Resource;
    m_metaDataInfo.operations = ProviderHelper::READ | ProviderHelper::WRITE | ProviderHelper::DELETE;
  }
  ProviderHelper::createMetaData("types/oscilloscope/instances/cfg/channels", m_metaDataInfo, callback, "");
}

}  // namespace comm::osci
