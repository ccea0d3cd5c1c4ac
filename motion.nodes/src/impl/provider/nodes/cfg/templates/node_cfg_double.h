/*
 * Reads and writes one double through accessor functions given at construction. Both node classes
 * pass their requests to the read and write templates in cfg_double and differ there only in the
 * conversion lambda. Those templates look up the configuration interface, then reach the value
 * either through a plain accessor or through one that also takes a name cut from the address. The
 * lookup, named access and conversion steps return false once they have answered the request, so
 * the caller then just returns.
 */
#pragma once
// One double value of a configuration interface: NodeCfgDouble in the
// object's standard unit at the value's address, NodeCfgDoubleSub at the
// address plus "/*" in the unit the last segment names. The kernel keeps
// the value in SI.

#include <functional>

#include "motion/core/motion_result.h"
#include "provider/nodes/cfg/templates/node_cfg_common.h"

namespace motion::core::provider_new {

// What the value node and its unit sibling share; they differ in the unit
// they convert from and into.
namespace cfg_double {

// Returns the value itself and so has no way to report a failure; values that may be missing need
// a NamedGetter.
template <typename I>
using Getter = std::function<double(const I&)>;
// Receives the value in SI; false is answered as "Invalid value".
template <typename I>
using Setter = std::function<bool(I&, double)>;
using Validator = std::function<bool(const NodeBase::ResponseCallback&, const IObj*, double)>;
// The string is the element name taken from the address. The value comes back by reference because
// the return carries the error code, which namedAccess turns into an answer.
template <typename I>
using NamedGetter = std::function<MotionResult(const I&, const std::string&, double&)>;
template <typename I>
using NamedSetter = std::function<MotionResult(I&, const std::string&, double)>;

// On true, cfg is not null. On false, the error has been sent and the caller must not answer
// again.
template <typename I>
bool resolve(NodeBase& node, const std::string& address, I*& cfg, const NodeBase::ResponseCallback& callback) {
  NodeBase::DlResult result = node.getObjectCfg(address, cfg);
  if (static_cast<int32_t>(result) < 0 || cfg == nullptr) {
    // A lookup that succeeds but yields no interface would otherwise send an error answer carrying
    // a success code.
    if (static_cast<int32_t>(result) >= 0) result = comm::datalayer::DL_INVALID_HANDLE;
    ProviderHelper::sendDlErrorResponse(callback, result, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT, "Object not found");
    return false;
  }
  return true;
}

// Cuts the element name out of the address, runs access with it and translates a failing
// MotionResult into an error answer. It sends nothing on success, since the caller still has to
// convert or confirm the value.
template <typename Access>
[[gnu::visibility("hidden")]] bool namedAccess(const std::string& address, const std::string& searchNode, const NodeBase::ResponseCallback& callback,
                 bool writing, Access access) {
  namespace dl = comm::datalayer;
  std::string name;
  if (!ProviderHelper::extractWildcardContentFromAddress(address, searchNode, name)) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_ADDRESS, MAIN_DIAG_KIN_CFG, DETAIL_DIAG_SEARCH_NODE,
                                        "Could not find search node: %s in address: %s", searchNode.c_str(),
                                        address.c_str());
    return false;
  }
  const MotionResult result = access(name);
  // The top bit marks a failure: 0xF0100004 & 0x80000000 gives 0x80000000, so it goes on to the
  // branches below, while a code such as 0x00000001 gives 0 and counts as success.
  if ((result & 0x80000000u) == 0) return true;
  // Two codes get a text of their own. The second, 0xF010000B, is matched only when writing; on a
  // read it ends in the general "Invalid parameter." branch.
  if (result == 0xF0100004u) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_FAILED, MAIN_DIAG_KIN_CFG, DETAIL_DIAG_ELEMENT_NOT_FOUND,
                                        "%s not found", name.c_str());
  } else if (writing && result == 0xF010000Bu) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_OPERATION_MODE, MAIN_DIAG_KIN_CFG, DETAIL_DIAG_STATE,
                                        "Setting value for %s is only allowed in state SETUP and SERVICE.",
                                        name.c_str());
  } else {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_FAILED, MAIN_DIAG_KIN_CFG, DETAIL_DIAG_DEFAULT,
                                        "Invalid parameter.");
  }
  return false;
}

// fromSI converts the SI value in place into the node's unit; false: it
// has answered.
template <typename I, typename FromSI>
void read(NodeBase& node, const std::string& address, const NodeBase::ResponseCallback& callback,
          const Getter<I>& getter, const NamedGetter<I>& namedGetter, const std::string& searchNode, FromSI fromSI) {
  I* cfg = nullptr;
  if (!resolve(node, address, cfg, callback)) return;
  double value = 0.0;
  // The plain getter has priority and an empty one selects the named access. One of the two must
  // be set, because calling an empty std::function throws std::bad_function_call.
  if (getter) {
    value = getter(*cfg);
  } else if (!namedAccess(address, searchNode, callback, false,
                          [&](const std::string& name) { return namedGetter(*cfg, name, value); })) {
    return;
  }
  // The conversion needs the address and may fail, so it runs before the success answer is built.
  if (!fromSI(value)) return;
  comm::datalayer::Variant out;
  out.setValue(value);
  callback(comm::datalayer::DL_OK, &out);
}

// The order is type check, lookup, validation, conversion, store. Everything that can refuse the
// value comes before the setter, so a refused write leaves the configuration untouched.
template <typename I, typename ToSI>
void write(NodeBase& node, const std::string& address, const comm::datalayer::Variant* data,
           const NodeBase::ResponseCallback& callback, const Setter<I>& setter, const Validator& validator,
           const NamedSetter<I>& namedSetter, const std::string& searchNode, ToSI toSI) {
  namespace dl = comm::datalayer;
  if (data == nullptr) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_HANDLE, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT,
                                        "Can not write address: %s", address.c_str());
    return;
  }
  // Only FLOAT64 is accepted. An integer or a 32-bit float is refused, not widened, so the
  // conversion below always starts from a double.
  if (data->getType() != dl::VariantType::FLOAT64) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT,
                                        "Wrong type of data (double expected)");
    return;
  }
  I* cfg = nullptr;
  if (!resolve(node, address, cfg, callback)) return;
  double value = 0.0;
  data->convertToFloat(value);
  // The validator sees the value as the client sent it, before toSI. With a millimetre unit a
  // write of 500 is checked as 500, while the setter later gets 0.5, so limits in a validator must
  // be meant for the client's unit.
  if (validator) {
    IObj* object = nullptr;
    // The validator needs the object itself, not its configuration interface, hence a second
    // lookup. If it succeeds with a null object, DL_INVALID_ADDRESS replaces the success code in
    // the answer.
    const NodeBase::DlResult found = node.getObject(address, object);
    if (static_cast<int32_t>(found) < 0 || object == nullptr) {
      std::string name;
      ProviderHelper::getObjectName(address, name);
      ProviderHelper::sendDlErrorResponse(callback, static_cast<int32_t>(found) < 0 ? found : NodeBase::DlResult(dl::DL_INVALID_ADDRESS),
                                          MAIN_DIAG_SYS_CFG, DETAIL_DIAG_OBJ_NOT_FOUND, "Object %s not found",
                                          name.c_str());
      return;
    }
    // A validator that answers itself is the only answer; the value is
    // refused either way.
    AnswerTracker tracker(callback);
    // The validator has to use the callback before it returns: the answered flag is read right
    // afterwards, and the wrapped callback holds only a reference to the caller's.
    if (!validator(tracker.callback(), object, value)) {
      if (!tracker.answered()) {
        ProviderHelper::sendDlErrorResponse(callback, dl::DL_SUBMODULE_FAILURE, MAIN_DIAG_SYS_CFG,
                                            DETAIL_DIAG_DEFAULT, "Invalid value");
      }
      return;
    }
    // Covers a validator that returned true but used the callback. Going on would store the value
    // and send a second answer.
    if (tracker.answered()) return;
  }
  // From here on value is in SI, as both kinds of setter expect it.
  if (!toSI(value)) return;
  // Chosen by the setter alone, independently of the getter, so the accessors of a node should be
  // given as a matching pair.
  if (setter) {
    if (!setter(*cfg, value)) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_SUBMODULE_FAILURE, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT,
                                          "Invalid value");
      return;
    }
  } else if (!namedAccess(address, searchNode, callback, true,
                          [&](const std::string& name) { return namedSetter(*cfg, name, value); })) {
    return;
  }
  // The only success answer of a write; it carries no value.
  callback(dl::DL_OK, nullptr);
}

}  // namespace cfg_double

// The value at its own address, in the object's standard unit.
template <typename I>
class NodeCfgDouble : public NodeCfgBase {
 public:
  using Getter = cfg_double::Getter<I>;
  using Setter = cfg_double::Setter<I>;
  using Validator = cfg_double::Validator;
  using NamedGetter = cfg_double::NamedGetter<I>;
  using NamedSetter = cfg_double::NamedSetter<I>;

  // Plain access: the named accessors stay empty and the search node is not used.
  NodeCfgDouble(IProviderMgr* providerMgr, Getter getter, Setter setter, const MetaDataInfo& info,
                UnitValueType valueType, bool kinPosUnit = false)
      : NodeCfgBase(providerMgr),
        m_getter(std::move(getter)),
        m_setter(std::move(setter)),
        m_unitValueType(valueType),
        m_kinPosUnit(kinPosUnit) {
    m_metaDataInfo = variableInfo(info);
  }
  // Delegates to the constructor above and adds the check that write runs before converting.
  NodeCfgDouble(IProviderMgr* providerMgr, Getter getter, Setter setter, Validator validator,
                const MetaDataInfo& info, UnitValueType valueType, bool kinPosUnit = false)
      : NodeCfgDouble(providerMgr, std::move(getter), std::move(setter), info, valueType, kinPosUnit) {
    m_validator = std::move(validator);
  }
  // Named access: the plain accessors stay empty, which is what sends read and write through
  // namedAccess. There is no validator in this form.
  NodeCfgDouble(IProviderMgr* providerMgr, NamedGetter getter, NamedSetter setter, const MetaDataInfo& info,
                UnitValueType valueType, std::string searchNode, bool kinPosUnit = false)
      : NodeCfgBase(providerMgr),
        m_namedGetter(std::move(getter)),
        m_namedSetter(std::move(setter)),
        m_unitValueType(valueType),
        m_searchNode(std::move(searchNode)),
        m_kinPosUnit(kinPosUnit) {
    m_metaDataInfo = variableInfo(info);
  }

  // The lambda captures by reference, which holds because read runs it before returning. The
  // request's own data is ignored.
  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    cfg_double::read<I>(*this, address, callback, m_getter, m_namedGetter, m_searchNode, [&](double& value) {
      return convertFromSIToDefault(address, m_unitValueType, value, callback);
    });
  }

  // Uses the inverse of the read conversion with the same value kind, so a value read here can be
  // written back unchanged in meaning.
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override {
    cfg_double::write<I>(*this, address, data, callback, m_setter, m_validator, m_namedSetter, m_searchNode,
                         [&](double& value) { return convertFromDefaultToSI(address, m_unitValueType, value, callback); });
  }

  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    std::string type;
    if (!createBasicTypeString(address, comm::datalayer::VariantType::FLOAT64, type, callback, false)) return;
    // Gives an empty unit text for NO_UNIT_VALUE_TYPE; otherwise the object's standard unit is
    // looked up.
    const std::string unit = cfgUnitText(*this, address, m_unitValueType, false, m_kinPosUnit);
    ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, unit, true);
  }

 private:
  Getter m_getter;
  Setter m_setter;
  // May be empty; write then skips both the object lookup and the check.
  Validator m_validator;
  NamedGetter m_namedGetter;
  NamedSetter m_namedSetter;
  UnitValueType m_unitValueType;
  std::string m_searchNode;
  // Affects only the unit text in the metadata; the read and write conversions do not receive it.
  bool m_kinPosUnit = false;
};

// The value at its address plus "/*", in the unit the last segment names.
template <typename I>
class NodeCfgDoubleSub : public NodeCfgBase {
 public:
  using Getter = cfg_double::Getter<I>;
  using Setter = cfg_double::Setter<I>;
  using Validator = cfg_double::Validator;
  using NamedGetter = cfg_double::NamedGetter<I>;
  using NamedSetter = cfg_double::NamedSetter<I>;

  // Takes no kinPosUnit, since cfgUnitText returns before looking at it when the unit comes from
  // the address.
  NodeCfgDoubleSub(IProviderMgr* providerMgr, Getter getter, Setter setter, const MetaDataInfo& info,
                   UnitValueType valueType)
      : NodeCfgBase(providerMgr), m_getter(std::move(getter)), m_setter(std::move(setter)), m_unitValueType(valueType) {
    m_metaDataInfo = variableInfo(info);
  }
  NodeCfgDoubleSub(IProviderMgr* providerMgr, Getter getter, Setter setter, Validator validator,
                   const MetaDataInfo& info, UnitValueType valueType)
      : NodeCfgDoubleSub(providerMgr, std::move(getter), std::move(setter), info, valueType) {
    m_validator = std::move(validator);
  }
  NodeCfgDoubleSub(IProviderMgr* providerMgr, NamedGetter getter, NamedSetter setter, const MetaDataInfo& info,
                   UnitValueType valueType, std::string searchNode)
      : NodeCfgBase(providerMgr),
        m_namedGetter(std::move(getter)),
        m_namedSetter(std::move(setter)),
        m_unitValueType(valueType),
        m_searchNode(std::move(searchNode)) {
    m_metaDataInfo = variableInfo(info);
  }

  // The same stored value reads differently per address: 0.5 metre is answered as 500 under a
  // millimetre segment.
  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    cfg_double::read<I>(*this, address, callback, m_getter, m_namedGetter, m_searchNode, [&](double& value) {
      return convertFromSIToAddress(address, m_unitValueType, value, callback);
    });
  }

  // The last segment decides how the number is understood, so 500 under a millimetre segment is
  // stored as 0.5.
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override {
    cfg_double::write<I>(*this, address, data, callback, m_setter, m_validator, m_namedSetter, m_searchNode,
                         [&](double& value) { return convertFromAddressToSI(address, m_unitValueType, value, callback); });
  }

  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    std::string type;
    if (!createBasicTypeString(address, comm::datalayer::VariantType::FLOAT64, type, callback, true)) return;
    // With the unit taken from the address, a segment that names no known unit appears in the
    // metadata as it stands.
    const std::string unit = cfgUnitText(*this, address, m_unitValueType, true, false);
    ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, unit, true);
  }

  // Lets a client find the segments that can replace the wildcard. The helper sends the list
  // itself, and its unit lookup gets the callback for failures, so nothing may be answered here.
  void onBrowse(const std::string& address, const ResponseCallback& callback) override {
    browseUnitNames(*this, address, m_unitValueType, callback);
  }

 private:
  Getter m_getter;
  Setter m_setter;
  Validator m_validator;
  NamedGetter m_namedGetter;
  NamedSetter m_namedSetter;
  UnitValueType m_unitValueType;
  std::string m_searchNode;
};

}  // namespace motion::core::provider_new
