#pragma once
// One double value of a configuration interface: NodeCfgDouble in the
// object's standard unit at the value's address, NodeCfgDoubleSub at the
// address plus "/*" in the unit the last segment names. The kernel keeps
// the value in SI.

#include <functional>

#include "motion/core/motion_result.h"
#include "provider/nodes/cfg/templates/node_cfg_common.h"

namespace motion::core::provider_new {

template <typename I, bool UnitFromAddress>
class NodeCfgDoubleT : public NodeCfgBase {
 public:
  using Getter = std::function<double(const I&)>;
  using Setter = std::function<bool(I&, double)>;
  using Validator = std::function<bool(const ResponseCallback&, const IObj*, double)>;
  using NamedGetter = std::function<MotionResult(const I&, const std::string&, double&)>;
  using NamedSetter = std::function<MotionResult(I&, const std::string&, double)>;

  NodeCfgDoubleT(IProviderMgr* providerMgr, Getter getter, Setter setter, const MetaDataInfo& info,
                 UnitValueType valueType, bool kinPosUnit = false)
      : NodeCfgBase(providerMgr),
        m_getter(std::move(getter)),
        m_setter(std::move(setter)),
        m_unitValueType(valueType),
        m_kinPosUnit(kinPosUnit) {
    m_metaDataInfo = variableInfo(info);
  }
  NodeCfgDoubleT(IProviderMgr* providerMgr, Getter getter, Setter setter, Validator validator,
                 const MetaDataInfo& info, UnitValueType valueType, bool kinPosUnit = false)
      : NodeCfgDoubleT(providerMgr, std::move(getter), std::move(setter), info, valueType, kinPosUnit) {
    m_validator = std::move(validator);
  }
  NodeCfgDoubleT(IProviderMgr* providerMgr, NamedGetter getter, NamedSetter setter, std::string searchNode,
                 const MetaDataInfo& info, UnitValueType valueType, bool kinPosUnit = false)
      : NodeCfgBase(providerMgr),
        m_namedGetter(std::move(getter)),
        m_namedSetter(std::move(setter)),
        m_unitValueType(valueType),
        m_searchNode(std::move(searchNode)),
        m_kinPosUnit(kinPosUnit) {
    m_metaDataInfo = variableInfo(info);
  }

  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    I* cfg = nullptr;
    if (!resolve(address, cfg, callback)) return;
    double value = 0.0;
    if (m_getter) {
      value = m_getter(*cfg);
    } else if (!namedAccess(address, callback, false, [&](const std::string& name) {
                 return m_namedGetter(*cfg, name, value);
               })) {
      return;
    }
    const bool converted = UnitFromAddress ? convertFromSIToAddress(address, m_unitValueType, value, callback)
                                           : convertFromSIToDefault(address, m_unitValueType, value, callback);
    if (!converted) return;
    Variant out;
    out.setValue(value);
    callback(comm::datalayer::DL_OK, &out);
  }

  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override {
    namespace dl = comm::datalayer;
    if (data == nullptr) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_HANDLE, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT,
                                          "Can not write address: %s", address.c_str());
      return;
    }
    if (data->getType() != dl::VariantType::FLOAT64) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT,
                                          "Wrong type of data (double expected)");
      return;
    }
    I* cfg = nullptr;
    if (!resolve(address, cfg, callback)) return;
    double value = 0.0;
    data->convertToFloat(value);
    if (m_validator) {
      IObj* object = nullptr;
      const DlResult found = getObject(address, object);
      if (found.isFailed() || object == nullptr) {
        std::string name;
        ProviderHelper::getObjectName(address, name);
        ProviderHelper::sendDlErrorResponse(callback, found.isFailed() ? found : DlResult(dl::DL_INVALID_ADDRESS),
                                            MAIN_DIAG_SYS_CFG, DETAIL_DIAG_OBJ_NOT_FOUND, "Object %s not found",
                                            name.c_str());
        return;
      }
      // A validator that answers itself is the only answer; the value is
      // refused either way.
      AnswerTracker tracker(callback);
      if (!m_validator(tracker.callback(), object, value)) {
        if (!tracker.answered()) {
          ProviderHelper::sendDlErrorResponse(callback, dl::DL_SUBMODULE_FAILURE, MAIN_DIAG_SYS_CFG,
                                              DETAIL_DIAG_DEFAULT, "Invalid value");
        }
        return;
      }
      if (tracker.answered()) return;
    }
    const bool converted = UnitFromAddress ? convertFromAddressToSI(address, m_unitValueType, value, callback)
                                           : convertFromDefaultToSI(address, m_unitValueType, value, callback);
    if (!converted) return;
    if (m_setter) {
      if (!m_setter(*cfg, value)) {
        ProviderHelper::sendDlErrorResponse(callback, dl::DL_SUBMODULE_FAILURE, MAIN_DIAG_SYS_CFG,
                                            DETAIL_DIAG_DEFAULT, "Invalid value");
        return;
      }
    } else if (!namedAccess(address, callback, true,
                            [&](const std::string& name) { return m_namedSetter(*cfg, name, value); })) {
      return;
    }
    callback(dl::DL_OK, nullptr);
  }

  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    std::string type;
    if (!createBasicTypeString(address, comm::datalayer::VariantType::FLOAT64, type, callback, false)) return;
    const std::string unit = cfgUnitText(*this, address, m_unitValueType, UnitFromAddress, m_kinPosUnit);
    ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, unit, true);
  }

  void onBrowse(const std::string& address, const ResponseCallback& callback) override {
    if (!UnitFromAddress) {
      NodeBase::onBrowse(address, callback);
      return;
    }
    browseUnitNames(*this, address, m_unitValueType, callback);
  }

 private:
  bool resolve(const std::string& address, I*& cfg, const ResponseCallback& callback) {
    DlResult result = getObjectCfg(address, cfg);
    if (result.isFailed() || cfg == nullptr) {
      if (!result.isFailed()) result = comm::datalayer::DL_INVALID_HANDLE;
      ProviderHelper::sendDlErrorResponse(callback, result, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT,
                                          "Object not found");
      return false;
    }
    return true;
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
                                          "Setting value for %s is only allowed in state SETUP and SERVICE.",
                                          name.c_str());
    } else {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_FAILED, MAIN_DIAG_KIN_CFG, DETAIL_DIAG_DEFAULT,
                                          "Invalid parameter.");
    }
    return false;
  }

  Getter m_getter;
  Setter m_setter;
  Validator m_validator;
  NamedGetter m_namedGetter;
  NamedSetter m_namedSetter;
  UnitValueType m_unitValueType;
  std::string m_searchNode;
  bool m_kinPosUnit = false;
};

template <typename I>
using NodeCfgDouble = NodeCfgDoubleT<I, false>;
template <typename I>
using NodeCfgDoubleSub = NodeCfgDoubleT<I, true>;

}  // namespace motion::core::provider_new
