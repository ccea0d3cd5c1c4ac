/*
 * Answers reads and metadata requests for the CamIn state of an axis, either as one FlatBuffers
 * table or as a single plain value. Both read paths first resolve the address to the profile
 * object and then to the axis' flex data, because the gain wait flag comes from the latter and the
 * other values from the former. Nothing read is kept between requests, so each read fetches the
 * values again. A failed lookup ends the request at once.
 */
#include "impl/provider/nodes/state/node_state_cam_in.h"

#include <cstring>

#include <flatbuffers/flatbuffers.h>

#include "axsStateCamInObj_generated.h"
#include "motion/sync/axs_flex_data.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/node_addresses.h"

namespace motion::sync::provider {

NodeAxsStateCamInObj::NodeAxsStateCamInObj(IProviderMgr& providerMgr) : NodeStateBase(providerMgr) {
  m_metaData.description = "state of the CamIn object of the axis (containing single CamIn)";
  m_metaData.descriptionUrl.clear();
  m_metaData.bfbsPath = BFBS;
  m_metaData.nodeClass = NODE_CLASS_RESOURCE;
  m_metaData.flags = OP_READ;
}

// Cuts the leading "types/", six characters, off the type address and pairs the rest with the
// schema file. The address must therefore begin with that prefix; substr throws if it is shorter
// than six characters.
TypeInformation NodeAxsStateCamInObj::getTypeInformation() const {
  return {{typeAddressOf(axs_state::AXS_CAM_IN).substr(std::strlen("types/")), BFBS}};
}

bool NodeAxsStateCamInObj::createFB(const std::string&, flatbuffers::FlatBufferBuilder& builder,
                                    const std::shared_ptr<IFlexprofile>& profile, const data::IAxsFlexData& flexData,
                                    flatbuffers::Offset<fbtypes::AxsStateCamInObj>& offset) {
  std::string table;
  profile->getActivePointTable(table);
  const bool waiting = profile->isWaitForSwitchPos();
  const bool waitingGain = flexData.getWaitForSwitchPosGain();
  const bool done = profile->isDoneInSingleMode();
  // The string has to be finished in the builder before the table is started, since FlatBuffers
  // does not allow nested construction.
  const auto name = builder.CreateString(table);
  offset = fbtypes::CreateAxsStateCamInObj(builder, name, waiting, waitingGain, done);
  return true;
}

void NodeAxsStateCamInObj::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  std::shared_ptr<IFlexprofile> profile;
  // This method sends nothing itself on failure; the lookup holds the callback for that. Both
  // lookups must succeed before createFB, which dereferences the profile and the flex data without
  // a check.
  if (getCamInObjByAddress(address, profile, callback) != DL_OK) return;
  data::IAxsFlexData* flex = nullptr;
  if (getAxisFlexprofileDataByAddress(address, flex, callback) != DL_OK) return;
  // 1024 is only the initial size in bytes; the builder grows if a long table name needs more.
  flatbuffers::FlatBufferBuilder builder(1024);
  flatbuffers::Offset<fbtypes::AxsStateCamInObj> offset;
  createFB(address, builder, profile, *flex, offset);
  builder.Finish(offset);
  answerFlatbuffer(callback, builder);
}

void NodeAxsStateCamInObj::onMetadata(const std::string& address, const ResponseCallback& callback) {
  // The profile is looked up only to prove that the object exists; metadata is not sent for an
  // address where this fails.
  std::shared_ptr<IFlexprofile> profile;
  if (getCamInObjByAddress(address, profile, callback) != DL_OK) return;
  sendMetaData(typeAddressOf(axs_state::AXS_CAM_IN), m_metaData, callback, std::string(), true);
}

NodeAxsStateCamInExecution::NodeAxsStateCamInExecution(IProviderMgr& providerMgr, const MetaDataInfo& info,
                                                       CamInExecutionInfoType type)
    : NodeStateBase(providerMgr), m_type(type) {
  m_metaData.description = info.description;
  m_metaData.bfbsPath = info.bfbsPath;
  m_metaData.descriptionUrl.clear();
  m_metaData.nodeClass = NODE_CLASS_VARIABLE;
  m_metaData.flags = OP_READ;
}

void NodeAxsStateCamInExecution::onRead(const std::string& address, const Variant*,
                                        const ResponseCallback& callback) {
  std::shared_ptr<IFlexprofile> profile;
  if (getCamInObjByAddress(address, profile, callback) != DL_OK) return;
  data::IAxsFlexData* flex = nullptr;
  if (getAxisFlexprofileDataByAddress(address, flex, callback) != DL_OK) return;
  // All four values are fetched whatever m_type is, and the switch then puts just one into the
  // answer. The type stored here must agree with the one onMetadata announces.
  std::string table;
  profile->getActivePointTable(table);
  const bool waiting = profile->isWaitForSwitchPos();
  const bool waitingGain = flex->getWaitForSwitchPosGain();
  const bool done = profile->isDoneInSingleMode();
  Variant value;
  switch (m_type) {
    case CamInExecutionInfoType::ACTIVE_POINT_TABLE:
      value.setValue(table);
      break;
    case CamInExecutionInfoType::WAIT_FOR_SWITCH:
      value.setValue(waiting);
      break;
    case CamInExecutionInfoType::WAIT_FOR_SWITCH_GAIN:
      value.setValue(waitingGain);
      break;
    case CamInExecutionInfoType::SINGLE_EXECUTION_DONE:
      value.setValue(done);
      break;
    default:
      SYNC_TRACE_MSG("Wrong type of execution information is requested!");
      break;
  }
  callback(DL_OK, &value);
}

void NodeAxsStateCamInExecution::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::shared_ptr<IFlexprofile> profile;
  if (getCamInObjByAddress(address, profile, callback) != DL_OK) return;
  // Relies on the numeric order of the enum: 0 gives string, 1 to 3 give bool8, and anything above
  // gives uint32. WAIT_FOR_SWITCH_GAIN, for example, is 2, which is not 0 but is at most 3, so it
  // is bool8. A new enumerator placed between these would be announced as bool8 too.
  const char* type = m_type == CamInExecutionInfoType::ACTIVE_POINT_TABLE ? "types/datalayer/string"
                     : m_type <= CamInExecutionInfoType::SINGLE_EXECUTION_DONE ? "types/datalayer/bool8"
                                                              : "types/datalayer/uint32";
  sendMetaData(type, m_metaData, callback, std::string(), false);
}

}  // namespace motion::sync::provider
