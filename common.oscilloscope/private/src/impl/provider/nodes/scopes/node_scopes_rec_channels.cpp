/*
 * Lists the recorded signals of a scope instance and serves all slices of one signal as a
 * flatbuffer. Browse needs only the instance name from the address, while read needs the signal
 * name too. The slices are encoded by NodeScopesRecSlice, and metadata tells the signals folder
 * from a single signal by comparing the address in wildcard form.
 */
#include "provider/nodes/scopes/node_common.h"

#include "comm/osci/osci_node_tree.h"

namespace comm::osci {

NodeScopesRecChannels::NodeScopesRecChannels(ProviderMgr* mgr) : NodeScopesBase(mgr) {
  m_metaDataInfo = {"oscilloscope instance record channels", "url", "rec_channel.bfbs",
                    dl::NodeClass_Variable, ProviderHelper::READ};
}

flatbuffers::Offset<fbtypes::RecChannel> NodeScopesRecChannels::generateFlatbufferData(
    flatbuffers::FlatBufferBuilder& builder, const fbtypes::osciRecChannelFb& record) {
  // Gathers the offsets of finished slice tables, in the order of the record, because a
  // FlatBuffers vector can only refer to tables that already exist.
  std::vector<flatbuffers::Offset<fbtypes::RecSlice>> slices;
  slices.reserve(record.slices.size());
  for (const auto& slice : record.slices) slices.push_back(NodeScopesRecSlice::generateFlatbufferData(builder, slice));
  const auto name = builder.CreateString(record.name);
  // The vector is an argument and so is complete before the function opens its table.
  return fbtypes::CreateRecChannel(builder, name, builder.CreateVector(slices));
}

void NodeScopesRecChannels::onBrowse(const std::string& address, const ResponseCallback& callback) {
  if (!getOsciInstMngIf())
    return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_MANAGER,
                     "The oscilloscope provider/instance manager handle is NULL");
  std::string name;
  if (!ProviderHelper::getScopeNameFromAddress(address, name))
    return sendError(callback, dl::DL_INVALID_ADDRESS, DIAG_NO_INSTANCE, "instance not found in address");
  auto instance = getOsciInstanceIf(name);
  if (!instance) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_INSTANCE, nameText(name, ": not found "));
  Variant value;
  value.setValue(instance->getRecAllChannels());
  callback(dl::DL_OK, &value);
}

void NodeScopesRecChannels::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  if (!getOsciInstMngIf())
    return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_MANAGER,
                     "The oscilloscope provider/instance manager handle is NULL");
  std::string name, signal;
  if (!ProviderHelper::getScopeNameFromAddress(address, name))
    return sendError(callback, dl::DL_INVALID_ADDRESS, DIAG_NO_INSTANCE, "instance not found in address");
  // Takes the instance name as input, so it has to follow the instance lookup, and a missing
  // instance is reported before a missing signal.
  if (!ProviderHelper::getSignalNameFromAddress(address, name, signal))
    return sendError(callback, dl::DL_INVALID_ADDRESS, DIAG_FAILED, "signal name not found in address");
  auto instance = getOsciInstanceIf(name);
  if (!instance) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_INSTANCE, nameText(name, ": not found "));
  fbtypes::osciRecChannelFb record;
  // The signal is not checked beforehand; an error from the instance is answered with both names
  // in the text.
  if (instance->getOsciRecChannelFb(signal, record) != OSCI_OK)
    return sendError(callback, dl::DL_FAILED, DIAG_FAILED,
                     std::string(name).append("/signal/").append(signal).append(": get slices failed!"));
  answerTable(callback, [&](flatbuffers::FlatBufferBuilder& b) { return generateFlatbufferData(b, record); });
}

void NodeScopesRecChannels::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type = address;
  std::string name;
  if (ProviderHelper::getScopeNameFromAddress(address, name) && name != "*") {
    const size_t at = type.find(NodeTree.instancesAddr + "/" + name);
    if (at != std::string::npos) type.replace(at + NodeTree.instancesAddr.size() + 1, name.size(), 1, '*');
  }
  if (type == NodeTree.instSignals) {
    // The folder of the recorded signals: no operations, no type.
    MetaDataInfo folder = m_metaDataInfo;
    // Changes go to the copy, so the member keeps the variable class and read operation that the
    // answer for a single signal relies on.
    folder.nodeClass = dl::NodeClass_Collection;
    folder.operations = 0;
    ProviderHelper::createMetaData("", folder, callback, "");
    return;
  }
  ProviderHelper::createMetaData("types/oscilloscope/instances/rec-values/signals", m_metaDataInfo, callback, "");
}

}  // namespace comm::osci
