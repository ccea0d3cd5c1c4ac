#include "provider/nodes/cfg/kin/node_cfg_kin_jnttrafo_axs_assign.h"

namespace motion::core::provider_new {

using namespace jnt_trafo_cfg;

namespace dl = comm::datalayer;
namespace fbt = motion::core::fbtypes;

void answerJntTrafoMetadata(NodeCfgKinJntTrafoBase& node, const MetaDataInfo& info, const std::string& address,
                            const NodeBase::ResponseCallback& callback) {
  std::string pattern;
  if (!node.prepareTypeString(address, callback, pattern)) return;
  std::string type;
  if (!node.createTypeString(pattern, type, callback, true)) return;
  ProviderHelper::createMetaData3(address, type, info, callback, "", true);
}

NodeCfgKinJntTrafoAxsAssign::NodeCfgKinJntTrafoAxsAssign(IProviderMgr* providerMgr)
    : NodeCfgKinJntTrafoBase(providerMgr) {
  m_metaDataInfo.bfbsPath = "kinCfgJntTrafoAxisAssignment.bfbs";
  m_metaDataInfo.description = "configuration of the axis assignment of a joint transformation set";
  m_metaDataInfo.nodeClass = 3;
  m_metaDataInfo.flags = 3;
}

bool NodeCfgKinJntTrafoAxsAssign::createFB(flatbuffers::FlatBufferBuilder& builder, const cfg::MCSSet& set,
                                           flatbuffers::Offset<Table>& out) {
  std::vector<flatbuffers::Offset<fbt::KinCfgJntTrafoSingleAxisAssignment>> entries;
  entries.reserve(set.axisAssignment.size());
  for (const auto& [name, index] : set.axisAssignment) {
    const auto nameOffset = builder.CreateString(name);
    entries.push_back(fbt::CreateKinCfgJntTrafoSingleAxisAssignment(builder, nameOffset,
                                                                    static_cast<std::uint8_t>(index & 0xFFu)));
  }
  out = fbt::CreateKinCfgJntTrafoAxisAssignment(builder, builder.CreateVector(entries));
  return true;
}

NodeBase::DlResult NodeCfgKinJntTrafoAxsAssign::writeFBToCfg(cfg::IMcs* mcs, const std::string& setName,
                                                             const ResponseCallback& callback, const Table* table) {
  cfg::MCSSet set;
  if (isMotionFailure(mcs->getJntTrafoSet(setName, set))) {
    answer(callback, dl::DL_INVALID_ADDRESS, "Unknown set: %s", setName.c_str());
    return dl::DL_INVALID_ADDRESS;
  }
  set.axisAssignment.clear();
  std::vector<std::string> required;
  getAssignAxesNames(set.jntTrafo, required);
  if (table->assignments() != nullptr) {
    std::uint32_t position = 0;
    for (const auto* entry : *table->assignments()) {
      if (entry->axisName() == nullptr || entry->axisName()->size() == 0) {
        answer(callback, dl::DL_INVALID_VALUE, "Axis name missing in assignment %u", position);
        return dl::DL_INVALID_VALUE;
      }
      const std::string name = entry->axisName()->str();
      if (findAssignAxisFailed(required, name)) {
        answer(callback, dl::DL_INVALID_VALUE, "Unknown axis name in assignment %u: %s", position, name.c_str());
        return dl::DL_INVALID_VALUE;
      }
      // Stored as given; the set validation refuses indices beyond the
      // kinematics' axes, and the transformations never use them.
      set.axisAssignment[name] = entry->acsIndex();
      ++position;
    }
  }
  if (isMotionFailure(mcs->setJntTrafoSet(setName, set))) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_SUBMODULE_FAILURE, MAIN_DIAG_KIN_CFG,
                                        DETAIL_DIAG_CONFIG_STATE, "%s",
                                        "Axis assignment for trafo can be changed only in state CONFIG");
    return dl::DL_SUBMODULE_FAILURE;
  }
  return dl::DL_OK;
}

void NodeCfgKinJntTrafoAxsAssign::onRead(const std::string& address, const Variant*,
                                         const ResponseCallback& callback) {
  std::string setName;
  if (!splitAddress(address, false, &setName, nullptr, nullptr)) {
    answer(callback, dl::DL_INVALID_ADDRESS, "Invalid address: %s", address.c_str());
    return;
  }
  IObjFactory* factory = nullptr;
  cfg::IMcs* mcs = nullptr;
  if (!fillLocalPointers(address, callback, factory, mcs)) return;
  cfg::MCSSet set;
  if (isMotionFailure(mcs->getJntTrafoSet(setName, set))) {
    answer(callback, dl::DL_INVALID_ADDRESS, "Unknown set: %s", setName.c_str());
    return;
  }
  flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
  flatbuffers::Offset<Table> table;
  createFB(builder, set, table);
  builder.Finish(table);
  Variant value;
  setFlatbuffersValue(value, builder);
  callback(dl::DL_OK, &value);
}

void NodeCfgKinJntTrafoAxsAssign::onWrite(const std::string& address, const Variant* data,
                                          const ResponseCallback& callback) {
  const Table* table = verifiedTable<Table>(data);
  if (table == nullptr) {
    answer(callback, dl::DL_TYPE_MISMATCH, "Invalid data");
    return;
  }
  std::string setName;
  if (!splitAddress(address, false, &setName, nullptr, nullptr)) {
    answer(callback, dl::DL_INVALID_ADDRESS, "Invalid address: %s", address.c_str());
    return;
  }
  IObjFactory* factory = nullptr;
  cfg::IMcs* mcs = nullptr;
  if (!fillLocalPointers(address, callback, factory, mcs)) return;
  if (writeFBToCfg(mcs, setName, callback, table) == dl::DL_OK) callback(dl::DL_OK, nullptr);
}

void NodeCfgKinJntTrafoAxsAssign::onMetadata(const std::string& address, const ResponseCallback& callback) {
  answerJntTrafoMetadata(*this, m_metaDataInfo, address, callback);
}

}  // namespace motion::core::provider_new
