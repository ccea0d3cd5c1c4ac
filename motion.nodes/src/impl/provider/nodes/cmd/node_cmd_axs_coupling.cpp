#include "provider/nodes/cmd/node_cmd_axs_coupling.h"

#include "axsCmdAddToGantryData_generated.h"
#include "axsCmdAddToKinData_generated.h"
#include "motion/core/bundle_if/motion_cmd.h"

namespace motion::core::provider_new {

namespace fbt = fbtypes;

namespace {

void setMeta(MetaDataInfo& info, const char* description, const char* bfbs) {
  info.description = description;
  info.descriptionUrl.clear();
  info.bfbsPath = bfbs;
}

// Name check and interfaces, the parameters, the kernel call, the answer.
template <typename Unpack, typename Call>
void axisCreate(NodeCmdBase& node, const std::string& address, const NodeBase::ResponseCallback& callback,
                Unpack&& unpack, Call&& call) {
  if (!node.init(&ProviderHelper::getAxisName, address, callback)) return;
  if (!unpack()) return;
  std::string name;
  ProviderHelper::getObjectName(address, name);
  std::uint64_t id = 0;
  const MotionResult result = call(name, id);
  node.finish(result, callback, id, name, ObjectType::Axis, {});
}

}  // namespace

NodeCmdAxsAddToKin::NodeCmdAxsAddToKin(IProviderMgr* providerMgr) : NodeCmdBase(providerMgr) {
  setMeta(m_metaDataInfo, "cmd axis add to kin", "axsCmdAddToKinData.bfbs");
}

bool NodeCmdAxsAddToKin::unpackData(const Variant* data, const ResponseCallback& callback, const char*& kin,
                                    bool& buffered) {
  const auto* table = readTable<fbt::AxsCmdAddToKinData>(data, callback);
  if (table == nullptr) return false;
  // Verified: the text ends inside the request's buffer.
  kin = table->kinName() != nullptr ? table->kinName()->c_str() : nullptr;
  buffered = table->buffered();
  return true;
}

void NodeCmdAxsAddToKin::onCreate(const std::string& address, const Variant* data,
                                  const ResponseCallback& callback) {
  const char* kin = nullptr;
  bool buffered = false;
  axisCreate(
      *this, address, callback, [&] { return unpackData(data, callback, kin, buffered); },
      [&](const std::string& name, std::uint64_t& id) {
        setSource(address);
        return motionCmd()->axsAddToKinCmd(m_cmdSource, name.c_str(), kin, buffered, id);
      });
}

void NodeCmdAxsAddToKin::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  if (!createTypeString(address, type, callback, false)) return;
  answerMetadata(address, type, callback);
}

NodeCmdAxsRemoveFromKin::NodeCmdAxsRemoveFromKin(IProviderMgr* providerMgr) : NodeCmdBase(providerMgr) {
  setMeta(m_metaDataInfo, "remove axis from kinematic", "");
}

void NodeCmdAxsRemoveFromKin::onCreate(const std::string& address, const Variant*,
                                       const ResponseCallback& callback) {
  axisCreate(
      *this, address, callback, [] { return true; },
      [&](const std::string& name, std::uint64_t& id) {
        setSource(address);
        return motionCmd()->axsRemoveFromKinCmd(m_cmdSource, name.c_str(), id);
      });
}

void NodeCmdAxsRemoveFromKin::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  if (!createNoDataTypeString(address, type, callback, false)) return;
  answerMetadata(address, type, callback);
}

NodeCmdAxsAddToGantry::NodeCmdAxsAddToGantry(IProviderMgr* providerMgr) : NodeCmdBase(providerMgr) {
  setMeta(m_metaDataInfo, "cmd axis add to gantry", "axsCmdAddToGantryData.bfbs");
}

bool NodeCmdAxsAddToGantry::unpackData(const Variant* data, const ResponseCallback& callback, const char*& master,
                                       bool& buffered) {
  const auto* table = readTable<fbt::AxsCmdAddToGantryData>(data, callback);
  if (table == nullptr) return false;
  master = table->masterName() != nullptr ? table->masterName()->c_str() : nullptr;
  buffered = table->buffered();
  return true;
}

void NodeCmdAxsAddToGantry::onCreate(const std::string& address, const Variant* data,
                                     const ResponseCallback& callback) {
  const char* master = nullptr;
  bool buffered = false;
  axisCreate(
      *this, address, callback, [&] { return unpackData(data, callback, master, buffered); },
      [&](const std::string& name, std::uint64_t& id) {
        setSource(address);
        return motionCmd()->axsAddToGantryCmd(m_cmdSource, name.c_str(), master, buffered, id);
      });
}

void NodeCmdAxsAddToGantry::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  if (!createTypeString(address, type, callback, false)) return;
  answerMetadata(address, type, callback);
}

NodeCmdAxsRemoveFromGantry::NodeCmdAxsRemoveFromGantry(IProviderMgr* providerMgr) : NodeCmdBase(providerMgr) {
  setMeta(m_metaDataInfo, "remove axis from gantry", "");
}

void NodeCmdAxsRemoveFromGantry::onCreate(const std::string& address, const Variant*,
                                          const ResponseCallback& callback) {
  axisCreate(
      *this, address, callback, [] { return true; },
      [&](const std::string& name, std::uint64_t& id) {
        setSource(address);
        return motionCmd()->axsRemoveFromGantryCmd(m_cmdSource, name.c_str(), id);
      });
}

void NodeCmdAxsRemoveFromGantry::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  if (!createNoDataTypeString(address, type, callback, false)) return;
  answerMetadata(address, type, callback);
}

}  // namespace motion::core::provider_new
