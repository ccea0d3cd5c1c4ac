#pragma once
// One scalar or text value of an element of a configuration interface
// (a kinematic axis, a set, a belt), found either by functions that take
// the whole address or by the element name after the node's search node.
// No unit conversion.

#include "motion/core/motion_result.h"
#include "provider/nodes/cfg/templates/node_cfg_simple.h"

namespace motion::core::provider_new {

template <typename T, typename U, typename I>
class NodeCfgNamedSimple : public NodeCfgBase {
 public:
  using Getter = std::function<DlResult(const I&, const std::string&, T&)>;
  using Setter = std::function<DlResult(I&, const std::string&, const T&)>;
  using NamedGetter = std::function<MotionResult(const I&, const std::string&, T&)>;
  using NamedSetter = std::function<MotionResult(I&, const std::string&, const T&)>;

  NodeCfgNamedSimple(IProviderMgr* providerMgr, Getter getter, Setter setter, const MetaDataInfo& info)
      : NodeCfgBase(providerMgr), m_getter(std::move(getter)), m_setter(std::move(setter)) {
    m_metaDataInfo = variableInfo(info);
  }
  NodeCfgNamedSimple(IProviderMgr* providerMgr, NamedGetter getter, NamedSetter setter, const MetaDataInfo& info,
                     std::string searchNode)
      : NodeCfgBase(providerMgr),
        m_namedGetter(std::move(getter)),
        m_namedSetter(std::move(setter)),
        m_searchNode(std::move(searchNode)) {
    m_metaDataInfo = variableInfo(info);
  }

  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    T value{};
    if (!readValue(address, value, callback)) return;
    Variant out;
    out.setValue(value);
    callback(comm::datalayer::DL_OK, &out);
  }

  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override {
    namespace dl = comm::datalayer;
    if (data == nullptr || data->getType() != SimpleValueTraits<T>::type) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT,
                                          "Wrong type of data");
      return;
    }
    I* cfg = nullptr;
    if (!resolveCfg(*this, address, cfg, callback)) return;
    const T value = SimpleValueTraits<T>::take(*data);
    if (m_setter) {
      const DlResult result = m_setter(*cfg, address, value);
      if (static_cast<int32_t>(result) < 0) {
        ProviderHelper::sendDlErrorResponse(callback, result, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT, "Write failed");
        return;
      }
    } else if (!namedAccess(address, callback, true,
                            [&](const std::string& name) { return m_namedSetter(*cfg, name, value); })) {
      return;
    }
    callback(dl::DL_OK, data);
  }

  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    if (address.find('*') == std::string::npos) {
      T value{};
      if (!readValue(address, value, callback)) return;
    }
    std::string type;
    if (!createBasicTypeString(address, SimpleValueTraits<T>::type, type, callback, false)) return;
    ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, "", true);
  }

 private:
  bool readValue(const std::string& address, T& value, const ResponseCallback& callback) {
    I* cfg = nullptr;
    if (!resolveCfg(*this, address, cfg, callback)) return false;
    if (m_getter) {
      const DlResult result = m_getter(*cfg, address, value);
      if (static_cast<int32_t>(result) < 0) {
        ProviderHelper::sendDlErrorResponse(callback, result, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT, "Read failed");
        return false;
      }
      return true;
    }
    return namedAccess(address, callback, false, [&](const std::string& name) { return m_namedGetter(*cfg, name, value); });
  }

  template <typename Access>
  bool namedAccess(const std::string& address, const ResponseCallback& callback, bool writing, Access access) {
    namespace dl = comm::datalayer;
    std::string name;
    if (!ProviderHelper::extractWildcardContentFromAddress(address, m_searchNode, name)) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_ADDRESS, MAIN_DIAG_KIN_CFG,
                                          DETAIL_DIAG_SEARCH_NODE, "Could not find search node: %s in address: %s",
                                          m_searchNode.c_str(), address.c_str());
      return false;
    }
    const MotionResult result = access(name);
    if ((result & 0x80000000u) == 0) return true;
    if (result == 0xF0100004u) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_FAILED, MAIN_DIAG_KIN_CFG, DETAIL_DIAG_ELEMENT_NOT_FOUND,
                                          "%s not found", name.c_str());
    } else if (writing && result == 0xF010000Bu) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_OPERATION_MODE, MAIN_DIAG_KIN_CFG,
                                          DETAIL_DIAG_STATE,
                                          "Setting value for %s is only allowed in state SETUP and SERVICES.",
                                          name.c_str());
    } else {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_FAILED, MAIN_DIAG_KIN_CFG, DETAIL_DIAG_DEFAULT,
                                          "Invalid parameter.");
    }
    return false;
  }

  Getter m_getter;
  Setter m_setter;
  NamedGetter m_namedGetter;
  NamedSetter m_namedSetter;
  std::string m_searchNode;
};

}  // namespace motion::core::provider_new
