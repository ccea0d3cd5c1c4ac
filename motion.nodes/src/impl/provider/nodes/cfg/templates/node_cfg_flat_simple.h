#pragma once
// One item of a flat configuration item table as one data-layer value,
// optionally converted between SI and a unit; an optional action runs after
// an accepted write.

#include <functional>
#include <type_traits>

#include "provider/nodes/cfg/templates/node_cfg_common.h"

namespace motion::core::provider_new {

template <typename T>
struct FlatValueTraits;
template <>
struct FlatValueTraits<bool> {
  static constexpr auto type = comm::datalayer::VariantType::BOOL8;
  static constexpr const char* name = "bool8";
  static bool take(const comm::datalayer::Variant& v) { return v.getBool8(); }
};
template <>
struct FlatValueTraits<unsigned int> {
  static constexpr auto type = comm::datalayer::VariantType::UINT32;
  static constexpr const char* name = "uint32";
  static unsigned int take(const comm::datalayer::Variant& v) {
    std::uint32_t out = 0;
    v.convertInteger(out, 0xFFFFFFFFu, 0);
    return out;
  }
};
template <>
struct FlatValueTraits<unsigned long> {
  static constexpr auto type = comm::datalayer::VariantType::UINT64;
  static constexpr const char* name = "uint64";
  static unsigned long take(const comm::datalayer::Variant& v) { return v.getUint64(); }
};
template <>
struct FlatValueTraits<double> {
  static constexpr auto type = comm::datalayer::VariantType::FLOAT64;
  static constexpr const char* name = "double";
  static double take(const comm::datalayer::Variant& v) { return v.getFloat64(); }
};

template <typename T, typename Items, typename Enum>
class NodeCfgFlatSimple : public NodeCfgBase {
 public:
  using Getter = std::function<T(const Items&, Enum)>;
  using Setter = std::function<bool(Items&, Enum, T)>;
  using Converter =
      std::function<bool(NodeBaseUnits&, const std::string&, UnitValueType, T&, const ResponseCallback&)>;
  using AfterWrite = std::function<bool(const std::string&, T, const ResponseCallback&)>;

  NodeCfgFlatSimple(IProviderMgr* providerMgr, Getter getter, Setter setter, Enum item, const MetaDataInfo& info,
                    AfterWrite afterWrite = {})
      : NodeCfgBase(providerMgr),
        m_getter(std::move(getter)),
        m_setter(std::move(setter)),
        m_item(item),
        m_afterWrite(std::move(afterWrite)) {
    m_metaDataInfo = variableInfo(info);
  }

  NodeCfgFlatSimple(IProviderMgr* providerMgr, Getter getter, Setter setter, Enum item, const MetaDataInfo& info,
                    UnitValueType valueType, Converter fromSI, Converter toSI, bool unitFromAddress)
    requires std::is_same_v<T, double>
      : NodeCfgBase(providerMgr),
        m_getter(std::move(getter)),
        m_setter(std::move(setter)),
        m_item(item),
        m_unitValueType(valueType),
        m_fromSI(std::move(fromSI)),
        m_toSI(std::move(toSI)),
        m_unitFromAddress(unitFromAddress) {
    m_metaDataInfo = variableInfo(info);
  }

  // The unit form with the node base's conversions: standard unit at the
  // address, or the unit of the last segment at the address plus "/*".
  [[gnu::visibility("hidden")]] static NodeCfgFlatSimple* withUnits(IProviderMgr* providerMgr, Getter getter, Setter setter, Enum item,
                                      const MetaDataInfo& info, UnitValueType valueType, bool unitFromAddress)
    requires std::is_same_v<T, double>
  {
    Converter from = unitFromAddress ? Converter(&NodeBaseUnits::convertFromSIToAddress)
                                     : Converter(&NodeBaseUnits::convertFromSIToDefault);
    Converter to = unitFromAddress ? Converter(&NodeBaseUnits::convertFromAddressToSI)
                                   : Converter(&NodeBaseUnits::convertFromDefaultToSI);
    return new NodeCfgFlatSimple(providerMgr, std::move(getter), std::move(setter), item, info, valueType,
                                 std::move(from), std::move(to), unitFromAddress);
  }

  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    Items* table = nullptr;
    if (!resolve(address, table, callback)) return;
    T value = m_getter(*table, m_item);
    if (!convert(m_fromSI, address, value, callback)) return;
    Variant out;
    out.setValue(static_cast<std::conditional_t<std::is_same_v<T, unsigned long>, std::uint64_t, T>>(value));
    callback(comm::datalayer::DL_OK, &out);
  }

  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override {
    if (data == nullptr) {
      ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_HANDLE, MAIN_DIAG_SYS_CFG,
                                          DETAIL_DIAG_DEFAULT, "Can not write address: %s", address.c_str());
      return;
    }
    if (data->getType() != FlatValueTraits<T>::type) {
      ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_TYPE_MISMATCH, MAIN_DIAG_SYS_CFG,
                                          DETAIL_DIAG_DEFAULT, "Wrong type of data; expected %s, found %s",
                                          FlatValueTraits<T>::name, cfgTypeName(data->getType()));
      return;
    }
    Items* table = nullptr;
    if (!resolve(address, table, callback)) return;
    T value = FlatValueTraits<T>::take(*data);
    if (!convert(m_toSI, address, value, callback)) return;
    if (!m_setter(*table, m_item, value)) {
      ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_SUBMODULE_FAILURE, MAIN_DIAG_SYS_CFG,
                                          DETAIL_DIAG_DEFAULT, "Invalid value (selector %u)",
                                          static_cast<unsigned>(m_item));
      return;
    }
    if (m_afterWrite && !m_afterWrite(address, value, callback)) return;
    callback(comm::datalayer::DL_OK, nullptr);
  }

  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    std::string type;
    if (!createBasicTypeString(address, FlatValueTraits<T>::type, type, callback, true)) return;
    const std::string unit = cfgUnitText(*this, address, m_unitValueType, m_unitFromAddress, true);
    ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, unit, true);
  }

  void onBrowse(const std::string& address, const ResponseCallback& callback) override {
    if (!m_unitFromAddress || m_unitValueType == NO_UNIT_VALUE_TYPE) {
      NodeBase::onBrowse(address, callback);
      return;
    }
    browseUnitNames(*this, address, m_unitValueType, callback);
  }

 private:
  // Applies a conversion when the node has a unit; false: it has answered.
  [[gnu::visibility("hidden")]] bool convert(const Converter& conversion, const std::string& address, T& value,
                                             const ResponseCallback& callback) {
    if (m_unitValueType == NO_UNIT_VALUE_TYPE || !conversion) return true;
    return conversion(*this, address, m_unitValueType, value, callback);
  }

  bool resolve(const std::string& address, Items*& table, const ResponseCallback& callback) {
    DlResult result = getObjectCfg(address, table);
    if (static_cast<int32_t>(result) < 0 || table == nullptr) {
      if (static_cast<int32_t>(result) >= 0) result = comm::datalayer::DL_INVALID_HANDLE;
      ProviderHelper::sendDlErrorResponse(callback, result, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT,
                                          "Object not found");
      return false;
    }
    return true;
  }

  Getter m_getter;
  Setter m_setter;
  Enum m_item;
  UnitValueType m_unitValueType = NO_UNIT_VALUE_TYPE;
  Converter m_fromSI;
  Converter m_toSI;
  bool m_unitFromAddress = false;
  AfterWrite m_afterWrite;
};

}  // namespace motion::core::provider_new
