#pragma once
// One scalar or text value of a configuration interface (NodeCfgSimple),
// and an enumeration shown as its name (NodeCfgSimpleString).

#include <functional>
#include <string>
#include <type_traits>

#include "provider/nodes/cfg/templates/node_cfg_common.h"

namespace motion::core::provider_new {

template <typename T>
struct SimpleValueTraits;
template <>
struct SimpleValueTraits<bool> {
  static constexpr auto type = comm::datalayer::VariantType::BOOL8;
  static bool take(const comm::datalayer::Variant& v) { return v.getBool8(); }
};
template <>
struct SimpleValueTraits<unsigned char> {
  static constexpr auto type = comm::datalayer::VariantType::UINT8;
  static unsigned char take(const comm::datalayer::Variant& v) { return v.getUint8(); }
};
template <>
struct SimpleValueTraits<unsigned int> {
  static constexpr auto type = comm::datalayer::VariantType::UINT32;
  static unsigned int take(const comm::datalayer::Variant& v) { return v.getUint32(); }
};
template <>
struct SimpleValueTraits<double> {
  static constexpr auto type = comm::datalayer::VariantType::FLOAT64;
  static double take(const comm::datalayer::Variant& v) {
    double out = 0.0;
    v.convertToFloat(out);
    return out;
  }
};
template <>
struct SimpleValueTraits<std::string> {
  static constexpr auto type = comm::datalayer::VariantType::STRING;
  static std::string take(const comm::datalayer::Variant& v) { return variantText(v); }
};

// The interface I of the addressed object; failures answered with
// "Object not found" and the lookup's result.
template <typename I>
[[gnu::visibility("hidden")]] bool resolveCfg(NodeBase& node, const std::string& address, I*& cfg, const NodeBase::ResponseCallback& callback,
                const char* text = "Object not found") {
  NodeBase::DlResult result = node.getObjectCfg(address, cfg);
  if (static_cast<int32_t>(result) < 0 || cfg == nullptr) {
    if (static_cast<int32_t>(result) >= 0) result = comm::datalayer::DL_INVALID_HANDLE;
    ProviderHelper::sendDlErrorResponse(callback, result, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT, text,
                                        address.c_str());
    return false;
  }
  return true;
}

template <typename T, typename I>
class NodeCfgSimple : public NodeCfgBase {
 public:
  using Getter = std::function<T(const I&)>;
  using Setter = std::function<bool(I&, T)>;
  using AfterWrite = std::function<bool(const std::string&, T, const ResponseCallback&)>;

  NodeCfgSimple(IProviderMgr* providerMgr, Getter getter, Setter setter, const MetaDataInfo& info,
                AfterWrite afterWrite = {})
      : NodeCfgBase(providerMgr),
        m_getter(std::move(getter)),
        m_setter(std::move(setter)),
        m_afterWrite(std::move(afterWrite)) {
    m_metaDataInfo = variableInfo(info);
  }

  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    I* cfg = nullptr;
    if (!resolveCfg(*this, address, cfg, callback)) return;
    Variant out;
    out.setValue(m_getter(*cfg));
    callback(comm::datalayer::DL_OK, &out);
  }

  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override {
    namespace dl = comm::datalayer;
    if (data == nullptr) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_HANDLE, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT,
                                          "Can not write address: %s", address.c_str());
      return;
    }
    if (data->getType() != SimpleValueTraits<T>::type) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT,
                                          "Wrong type of data");
      return;
    }
    I* cfg = nullptr;
    if (!resolveCfg(*this, address, cfg, callback)) return;
    const T value = SimpleValueTraits<T>::take(*data);
    if (!m_setter(*cfg, value)) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_SUBMODULE_FAILURE, MAIN_DIAG_SYS_CFG,
                                          DETAIL_DIAG_WRITE_FAILED, "Write failed");
      return;
    }
    if (m_afterWrite && !m_afterWrite(address, value, callback)) return;
    callback(dl::DL_OK, nullptr);
  }

  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    std::string type;
    if (!createBasicTypeString(address, SimpleValueTraits<T>::type, type, callback, false)) return;
    ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, "", true);
  }

 private:
  Getter m_getter;
  Setter m_setter;
  AfterWrite m_afterWrite;
};

template <typename E, typename I>
class NodeCfgSimpleString : public NodeCfgBase {
 public:
  using Getter = std::function<E(const I&)>;
  using Setter = std::function<bool(I&, E)>;
  using FromString = std::function<E(const char*)>;
  using ToString = std::function<const char*(E)>;

  NodeCfgSimpleString(IProviderMgr* providerMgr, Getter getter, Setter setter, FromString fromString,
                      ToString toString, E invalidValue, const MetaDataInfo& info)
      : NodeCfgBase(providerMgr),
        m_getter(std::move(getter)),
        m_setter(std::move(setter)),
        m_fromString(std::move(fromString)),
        m_toString(std::move(toString)),
        m_invalidValue(invalidValue) {
    m_metaDataInfo = variableInfo(info);
  }

  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    I* cfg = nullptr;
    if (!resolveCfg(*this, address, cfg, callback)) return;
    const char* text = m_toString(m_getter(*cfg));
    Variant out;
    out.setValue(text != nullptr ? text : "");
    callback(comm::datalayer::DL_OK, &out);
  }

  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override {
    namespace dl = comm::datalayer;
    if (data == nullptr) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_HANDLE, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT,
                                          "Can not write address: %s", address.c_str());
      return;
    }
    if (data->getType() != dl::VariantType::STRING) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT,
                                          "Wrong type of data, expected string");
      return;
    }
    I* cfg = nullptr;
    if (!resolveCfg(*this, address, cfg, callback)) return;
    const std::string text = variantText(*data);
    const E value = m_fromString(text.c_str());
    if (value == m_invalidValue) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_SUBMODULE_FAILURE, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT,
                                          "Unknown string '%s' received", text.c_str());
      return;
    }
    if (!m_setter(*cfg, value)) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_SUBMODULE_FAILURE, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_RUNNING,
                                          "Cannot %s write in RUNNING", address.c_str());
      return;
    }
    callback(dl::DL_OK, nullptr);
  }

  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    std::string type;
    if (!createBasicTypeString(address, comm::datalayer::VariantType::STRING, type, callback, false)) return;
    ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, "", true);
  }

 private:
  Getter m_getter;
  Setter m_setter;
  FromString m_fromString;
  ToString m_toString;
  E m_invalidValue;
};

}  // namespace motion::core::provider_new
