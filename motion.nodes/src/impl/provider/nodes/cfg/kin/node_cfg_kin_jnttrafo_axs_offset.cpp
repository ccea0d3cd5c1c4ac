#include "provider/nodes/cfg/kin/node_cfg_kin_jnttrafo_axs_offset.h"

#include "motion/core/motion_constants.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "provider/nodes/cfg/kin/node_cfg_kin_jnttrafo_axs_assign.h"

namespace motion::core::provider_new {

using namespace jnt_trafo_cfg;

namespace dl = comm::datalayer;
namespace fbt = motion::core::fbtypes;
namespace nt = node_tree;

namespace {

std::string axisCfgAddress(const std::string& name) {
  std::string address = nt::AXS_CFG;
  address.replace(address.find('*'), 1, name);
  return address;
}

// An object of that name that is not an axis counts as missing.
bool axisExists(obj_manager::IObjectManager* objects, const std::string& name) {
  return objects != nullptr && objects->findObject(name.c_str(), ObjectType::Axis) != nullptr;
}

}  // namespace

NodeCfgKinJntTrafoAxsOffset::NodeCfgKinJntTrafoAxsOffset(IProviderMgr* providerMgr)
    : NodeCfgKinJntTrafoBase(providerMgr) {
  m_metaDataInfo.bfbsPath = "kinCfgJntTrafoAxisOffsets.bfbs";
  m_metaDataInfo.description = "configuration of the axis offsets of a joint transformation set";
  m_metaDataInfo.nodeClass = 3;
  m_metaDataInfo.flags = 3;
}

bool NodeCfgKinJntTrafoAxsOffset::createFB(flatbuffers::FlatBufferBuilder& builder, const cfg::MCSSet& set,
                                           const Table* request, const ResponseCallback& callback,
                                           flatbuffers::Offset<Table>& out, bool always) {
  if (!fillPointers(callback, false)) return false;
  if (set.axisOffsets.empty() && !always) {
    out = 0;
    return true;
  }
  std::vector<flatbuffers::Offset<fbt::KinCfgJntTrafoSingleAxisOffset>> entries;
  for (const auto& [name, siValue] : set.axisOffsets) {
    const bool exists = axisExists(m_objectManager, name);
    const auto nameOffset = builder.CreateString(name);
    const flatbuffers::String* requested = nullptr;
    if (request != nullptr && request->offsets() != nullptr) {
      for (const auto* entry : *request->offsets()) {
        if (entry->axisName() != nullptr && entry->axisName()->str() == name) {
          requested = entry->unit();
          break;
        }
      }
    }
    double value = siValue;
    flatbuffers::Offset<flatbuffers::String> unitOffset;
    if (exists) {
      std::vector<FBWriteData> write{{UnitValueType::POSITION, siValue, requested, 0.0, {}}};
      if (!prepareFlatbufferWrite(axisCfgAddress(name), write, builder, callback)) return false;
      value = write[0].value;
      unitOffset = write[0].unitOffset;
    }
    fbt::KinCfgJntTrafoSingleAxisOffsetBuilder b(builder);
    b.add_zeroOffset(value);
    if (!unitOffset.IsNull()) b.add_unit(unitOffset);
    b.add_axisName(nameOffset);
    b.add_axisExists(exists);
    entries.push_back(b.Finish());
  }
  out = fbt::CreateKinCfgJntTrafoAxisOffsets(builder, builder.CreateVector(entries));
  return true;
}

NodeBase::DlResult NodeCfgKinJntTrafoAxsOffset::writeFBToCfg(cfg::IMcs* mcs, const std::string& setName,
                                                             const ResponseCallback& callback, const Table* table) {
  if (!fillPointers(callback, false)) return dl::DL_NOT_INITIALIZED;
  cfg::MCSSet set;
  if (isMotionFailure(mcs->getJntTrafoSet(setName, set))) {
    answer(callback, dl::DL_INVALID_ADDRESS, "Unknown set: %s", setName.c_str());
    return dl::DL_INVALID_ADDRESS;
  }
  set.axisOffsets.clear();
  if (table->offsets() != nullptr) {
    std::uint32_t position = 0;
    for (const auto* entry : *table->offsets()) {
      if (entry->axisName() == nullptr || entry->axisName()->size() == 0) {
        answer(callback, dl::DL_INVALID_VALUE, "Axis name missing in axis offset %u", position);
        return dl::DL_INVALID_VALUE;
      }
      const std::string name = entry->axisName()->str();
      if (!axisExists(m_objectManager, name)) {
        answer(callback, dl::DL_INVALID_VALUE, "Axis %s in axis offset %u does not exists", name.c_str(), position);
        return dl::DL_INVALID_VALUE;
      }
      double si = 0.0;
      const std::vector<FBReadData> read{{"zeroOffset", UnitValueType::POSITION, entry->zeroOffset(), entry->unit(),
                                          [&si](double v) {
                                            si = v;
                                            return true;
                                          }}};
      if (!readFromFlatbuffer(axisCfgAddress(name), read, callback)) return dl::DL_FAILED;
      set.axisOffsets[name] = si;
      ++position;
    }
  }
  if (isMotionFailure(mcs->setJntTrafoSet(setName, set))) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_SUBMODULE_FAILURE, MAIN_DIAG_KIN_CFG,
                                        DETAIL_DIAG_CONFIG_STATE, "%s",
                                        "Axis offsets for trafo can be changed only in state CONFIG");
    return dl::DL_SUBMODULE_FAILURE;
  }
  return dl::DL_OK;
}

void NodeCfgKinJntTrafoAxsOffset::onRead(const std::string& address, const Variant* data,
                                         const ResponseCallback& callback) {
  const Table* request = nullptr;
  if (!optionalRequest(data, request)) {
    answer(callback, dl::DL_TYPE_MISMATCH, "Invalid kinematics joint trafo axis offset request");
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
  cfg::MCSSet set;
  if (isMotionFailure(mcs->getJntTrafoSet(setName, set))) {
    answer(callback, dl::DL_INVALID_ADDRESS, "Unknown set: %s", setName.c_str());
    return;
  }
  flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
  flatbuffers::Offset<Table> table;
  if (!createFB(builder, set, request, callback, table, true)) return;
  builder.Finish(table);
  Variant value;
  setFlatbuffersValue(value, builder);
  callback(dl::DL_OK, &value);
}

void NodeCfgKinJntTrafoAxsOffset::onWrite(const std::string& address, const Variant* data,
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

void NodeCfgKinJntTrafoAxsOffset::onMetadata(const std::string& address, const ResponseCallback& callback) {
  answerJntTrafoMetadata(*this, m_metaDataInfo, address, callback);
}

}  // namespace motion::core::provider_new
