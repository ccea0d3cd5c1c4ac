/*
 * Reads fetch a double from a source object through the getter given at construction, convert it
 * from SI in place and answer the callback with the result. The two templates take the same
 * constructor arguments and differ in where the target unit comes from, and so in the conversion
 * they ask for. A convert or getUnit function, when set, replaces the routine of the base class.
 * Control stops at the first step that fails, and a step that was handed the callback has then
 * answered the request itself.
 */
#pragma once
// A double value of the kernel (kept in SI) published in units:
// NodeStateDouble in the unit configured for the object and the value's
// kind, NodeStateDoubleSub one element further down in the unit that
// element names; browsing the latter lists the units on offer.

#include <functional>
#include <string>

#include "motion/core/provider_new/nodes/state/node_state_base.h"
#include "motion/core/unit_helper.h"

namespace motion::core::provider_new {

namespace state_double {
// Convert receives the SI value and changes it in place. Its bool picks the target: false for the
// configured unit, true for the unit named by the last address element. It also gets the callback,
// because a converter that returns false must have answered already. GetUnit gets no callback, so
// its caller deals with a failure.
template <typename Src>
using Getter = std::function<double(const Src&)>;
using Convert = std::function<bool(const std::string&, UnitValueType, double&, bool, const NodeBase::ResponseCallback&)>;
using GetUnit = std::function<bool(const std::string&, UnitValueType, Unit&, UnitObjType&)>;
}  // namespace state_double

// The value in the unit configured for the object and the value's kind.
template <typename Src>
class NodeStateDouble : public NodeStateBase {
 public:
  using Getter = state_double::Getter<Src>;
  using Convert = state_double::Convert;
  using GetUnit = state_double::GetUnit;

  // An empty convert or getUnit selects the base class routine. The getter has no such fallback,
  // and calling an empty std::function throws std::bad_function_call.
  NodeStateDouble(IProviderMgr* mgr, const Getter& getter, const MetaDataInfo& info, UnitValueType type,
                  const Convert& convert, const GetUnit& getUnit)
      : NodeStateBase(mgr), m_getter(getter), m_unitValueType(type), m_convert(convert), m_getUnit(getUnit) {
    m_metaDataInfo = stateInfo(info);
  }

  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    Src* source = nullptr;
    DlResult found = findSource(address, source);
    // Both conditions are needed: a negative result is a failure, and the getter below
    // dereferences the pointer without a further test.
    if (static_cast<int32_t>(found) < 0 || source == nullptr) {
      answerNoSource(callback, found, address);
      return;
    }
    double value = m_getter(*source);
    const bool converted = m_convert ? m_convert(address, m_unitValueType, value, false, callback)
                                     : convertFromSIToDefault(address, m_unitValueType, value, callback);
    // The converter was given the callback and has answered the failure, so a second answer here
    // would complete the request twice.
    if (!converted) return;
    Variant out;
    out.setValue(value);
    callback(comm::datalayer::DL_OK, &out);
  }

  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    std::string typeAddress;
    if (!createBasicTypeString(address, comm::datalayer::VariantType::FLOAT64, typeAddress, callback, false)) return;
    std::string unitText;
    if (m_getUnit) {
      Unit unit{};
      UnitObjType objType{};
      // A failed lookup does not fail the request: unitText stays empty and the metadata goes out
      // without a unit.
      if (m_getUnit(address, m_unitValueType, unit, objType)) {
        const char* text = UnitHelper::unitToString(unit);
        if (text != nullptr) unitText = text;
      }
    } else {
      getStandardUnit(address, m_unitValueType, unitText, false);
    }
    ProviderHelper::createMetaData3(address, typeAddress, m_metaDataInfo, callback, unitText, true);
  }

 private:
  Getter m_getter;
  UnitValueType m_unitValueType;
  Convert m_convert;
  GetUnit m_getUnit;
};

// The value one element further down, in the unit that element names;
// browsing lists the units on offer.
template <typename Src>
class NodeStateDoubleSub : public NodeStateBase {
 public:
  using Getter = state_double::Getter<Src>;
  using Convert = state_double::Convert;
  using GetUnit = state_double::GetUnit;

  NodeStateDoubleSub(IProviderMgr* mgr, const Getter& getter, const MetaDataInfo& info, UnitValueType type,
                     const Convert& convert, const GetUnit& getUnit)
      : NodeStateBase(mgr), m_getter(getter), m_unitValueType(type), m_convert(convert), m_getUnit(getUnit) {
    m_metaDataInfo = stateInfo(info);
  }

  void onBrowse(const std::string& address, const ResponseCallback& callback) override {
    Unit unit{};
    // The object type found here, together with the value kind, decides which units are listed;
    // the unit itself is looked up but not used.
    UnitObjType objType{};
    if (!m_getUnit) {
      if (!getStandardUnit(address, m_unitValueType, unit, objType, callback)) return;
    } else if (!m_getUnit(address, m_unitValueType, unit, objType)) {
      // m_getUnit has no callback, so its failure is answered here. getStandardUnit above was
      // given the callback, which is why that branch returns without an answer.
      ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_ADDRESS,
                                          ProviderHelper::getConfigMainDiag(address), DETAIL_DIAG_DEFAULT,
                                          "Invalid address: %s", address.c_str());
      return;
    }
    Variant out;
    out.setValue(UnitHelper::getAvailableUnitsURI(objType, m_unitValueType));
    callback(comm::datalayer::DL_OK, &out);
  }

  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    Src* source = nullptr;
    DlResult found = findSource(address, source);
    if (static_cast<int32_t>(found) < 0 || source == nullptr) {
      answerNoSource(callback, found, address);
      return;
    }
    double value = m_getter(*source);
    // The true asks a custom converter for the unit in the address, matching
    // convertFromSIToAddress in the other branch; NodeStateDouble passes false at the same place.
    const bool converted = m_convert ? m_convert(address, m_unitValueType, value, true, callback)
                                     : convertFromSIToAddress(address, m_unitValueType, value, callback);
    if (!converted) return;
    Variant out;
    out.setValue(value);
    callback(comm::datalayer::DL_OK, &out);
  }

  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    std::string typeAddress;
    if (!createBasicTypeString(address, comm::datalayer::VariantType::FLOAT64, typeAddress, callback, false)) return;
    std::string last;
    ProviderHelper::getLastSubNodeOfAddress(address, last);
    Unit unit{};
    // The last address element is parsed as a unit name and turned into its display text. If it is
    // no known unit, or the unit has no text, the element itself is published as the unit.
    const char* text = UnitHelper::uriStringToEnum(last.c_str(), unit) ? UnitHelper::unitToString(unit) : nullptr;
    const std::string unitText = text != nullptr ? text : last;
    ProviderHelper::createMetaData3(address, typeAddress, m_metaDataInfo, callback, unitText, true);
  }

 private:
  Getter m_getter;
  UnitValueType m_unitValueType;
  Convert m_convert;
  GetUnit m_getUnit;
};

}  // namespace motion::core::provider_new
