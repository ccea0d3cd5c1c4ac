/*
 * Reads and writes the whole parameter block of one joint transformation set as a single
 * flatbuffer, leaving its three parts to the member nodes. A read takes the set name from the
 * address, loads the set, its group names and its parameter descriptions, and passes them to
 * createFB. A write verifies the table first, loads the descriptions and passes both to
 * writeFBToCfg. The set node calls createFB and writeFBToCfg directly, so both get the loaded data
 * as arguments.
 */
#include "provider/nodes/cfg/kin/node_cfg_kin_jnttrafo_param.h"

#include "provider/nodes/cfg/kin/node_cfg_kin_jnttrafo_paramgrp.h"

namespace motion::core::provider_new {

using namespace jnt_trafo_cfg;

namespace dl = comm::datalayer;
namespace fbt = motion::core::fbtypes;

NodeCfgKinJntTrafoParam::NodeCfgKinJntTrafoParam(IProviderMgr* providerMgr)
    : NodeCfgKinJntTrafoBase(providerMgr),
      m_allParamGrpsNode(providerMgr),
      m_axsAssignNode(providerMgr),
      m_axsOffsetNode(providerMgr) {
  m_metaDataInfo.bfbsPath = "kinCfgJntTrafoAllParam.bfbs";
  m_metaDataInfo.description = "configuration of all parameters of an joint transformation set";
  m_metaDataInfo.nodeClass = 3;
  m_metaDataInfo.flags = 3;
}

// A null request is passed on as null for offsets and groups. This method sends no answer of its
// own when a part fails, so the caller has to cover a false result.
bool NodeCfgKinJntTrafoParam::createFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder,
                                       const std::vector<std::string>& groupNames, const Descriptions& descriptions,
                                       const cfg::MCSSet& set, flatbuffers::Offset<Table>& out, const Table* request,
                                       const ResponseCallback& callback) {
  flatbuffers::Offset<NodeCfgKinJntTrafoAxsAssign::Table> assignment;
  m_axsAssignNode.createFB(builder, set, assignment);
  flatbuffers::Offset<NodeCfgKinJntTrafoAxsOffset::Table> offsets;
  if (!m_axsOffsetNode.createFB(builder, set, request != nullptr ? request->axisOffsets() : nullptr, callback,
                                offsets, false)) {
    return false;
  }
  flatbuffers::Offset<NodeCfgKinJntTrafoAllParamGrps::Groups> groups;
  if (!m_allParamGrpsNode.createFB(address, builder, groupNames, descriptions, set, groups,
                                   request != nullptr ? request->groups() : nullptr, callback)) {
    return false;
  }
  // The parts have to be finished before this point: the table builder opens a table in the same
  // FlatBufferBuilder, and FlatBuffers does not allow another table, vector or string to be built
  // while one is open.
  fbt::KinCfgJntTrafoAllParamBuilder b(builder);
  // A null offset means the node gave nothing for this part. The field then stays absent, and a
  // reader gets a null pointer for it.
  if (!offsets.IsNull()) b.add_axisOffsets(offsets);
  if (!groups.IsNull()) b.add_groups(groups);
  b.add_axisAssignment(assignment);
  out = b.Finish();
  return true;
}

// Applies just the parts present in the table. If a client sends axis offsets alone, the other two
// fields are null and m_axsOffsetNode is the one node called. The first result other than DL_OK
// ends the write, and parts applied before it are not undone here.
NodeBase::DlResult NodeCfgKinJntTrafoParam::writeFBToCfg(const std::string& address, cfg::IMcs* mcs,
                                                         const std::string& setName, const Descriptions& descriptions,
                                                         const ResponseCallback& callback, const Table* table) {
  if (table->axisAssignment() != nullptr) {
    const DlResult r = m_axsAssignNode.writeFBToCfg(mcs, setName, callback, table->axisAssignment());
    if (r != dl::DL_OK) return r;
  }
  if (table->axisOffsets() != nullptr) {
    const DlResult r = m_axsOffsetNode.writeFBToCfg(mcs, setName, callback, table->axisOffsets());
    if (r != dl::DL_OK) return r;
  }
  if (table->groups() != nullptr) {
    const DlResult r = m_allParamGrpsNode.writeFBToCfg(address, mcs, setName, descriptions, callback, table->groups());
    if (r != dl::DL_OK) return r;
  }
  return dl::DL_OK;
}

void NodeCfgKinJntTrafoParam::onRead(const std::string& address, const Variant* data,
                                     const ResponseCallback& callback) {
  std::string setName;
  if (!splitAddress(address, false, &setName, nullptr, nullptr)) {
    answer(callback, dl::DL_INVALID_ADDRESS, "Invalid address: %s", address.c_str());
    return;
  }
  IObjFactory* factory = nullptr;
  cfg::IMcs* mcs = nullptr;
  // The helpers that take the callback are left to answer their own failures, so the method simply
  // returns.
  if (!fillLocalPointers(address, callback, factory, mcs)) return;
  cfg::MCSSet set;
  if (isMotionFailure(mcs->getJntTrafoSet(setName, set))) {
    answer(callback, dl::DL_INVALID_ADDRESS, "Unknown set: %s", setName.c_str());
    return;
  }
  std::vector<std::string> groups;
  Descriptions descriptions;
  if (!getAllGroups(factory, mcs, setName, callback, groups)) return;
  if (!getAllParameter(factory, mcs, setName, callback, descriptions)) return;
  const Table* request = nullptr;
  if (!optionalRequest(data, request)) {
    answer(callback, dl::DL_TYPE_MISMATCH, "Invalid data");
    return;
  }
  // The part nodes get a callback and may answer a failure themselves, but an unknown group key
  // comes back as a bare false. The nested calls and the fallback answer therefore share this
  // tracker.
  AnswerTracker once(callback);
  flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
  flatbuffers::Offset<Table> table;
  if (!createFB(address, builder, groups, descriptions, set, table, request, once.callback())) {
    answer(once.callback(), dl::DL_INVALID_HANDLE, "Unknown parameters in data");
    return;
  }
  // Finish writes the root offset a reader starts from, so it must precede the handover to the
  // Variant.
  builder.Finish(table);
  Variant value;
  setFlatbuffersValue(value, builder);
  callback(dl::DL_OK, &value);
}

void NodeCfgKinJntTrafoParam::onWrite(const std::string& address, const Variant* data,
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
  Descriptions descriptions;
  if (!getAllParameter(factory, mcs, setName, callback, descriptions)) return;
  // Failures are left to the part nodes, which hold the same callback, so only success is answered
  // here.
  if (writeFBToCfg(address, mcs, setName, descriptions, callback, table) == dl::DL_OK) {
    callback(dl::DL_OK, nullptr);
  }
}

void NodeCfgKinJntTrafoParam::onMetadata(const std::string& address, const ResponseCallback& callback) {
  answerJntTrafoMetadata(*this, m_metaDataInfo, address, callback);
}

}  // namespace motion::core::provider_new
