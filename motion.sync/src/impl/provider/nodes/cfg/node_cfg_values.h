/*
 * Carries the request handling that configuration nodes share, leaving subclasses to supply only
 * accessors or table functions. A handler resolves the address to a configuration, checks the
 * data, converts or delegates, and answers through the callback. In the double nodes the getter
 * and setter work in SI, and conversion happens at the edge, to the configured unit or to the one
 * named by the address. When a lookup or conversion that was given the callback fails, the handler
 * just returns, so that the client does not get a second answer.
 */
#pragma once
// Value nodes over an object's configuration: one double in the object's
// configured unit, the same double in a unit that the address names, and
// the base of the nodes that read and write a part of the configuration as
// one table.

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "impl/provider/nodes/cfg/node_cfg_base.h"

namespace motion::sync::provider {

// The templates below call these hidden functions, so they can be linked only inside the library
// that contains them.
[[gnu::visibility("hidden")]] void answerDouble(const ResponseCallback& callback, double value);
// Units of the helper valid for the object type and value type.
[[gnu::visibility("hidden")]] std::vector<std::string> availableUnits(motion::core::UnitObjType objType, motion::core::UnitValueType valueType);
// Abbreviation of the unit whose URI text is given; the text itself when none.
[[gnu::visibility("hidden")]] std::string abbreviationOfUri(const std::string& uri);
// Answers a metadata request that finds no builder in the provider helper.
[[gnu::visibility("hidden")]] void noMetaDataBuilder(const std::string& type, const ResponseCallback& callback);

// One number of the configuration, reached through two function objects, so a new value needs no
// new class. The setter returns false to refuse a value.
template <typename Cfg>
class NodeCfgDouble : public NodeCfgBase {
 public:
  using Getter = std::function<double(const Cfg&)>;
  using Setter = std::function<bool(Cfg&, double)>;

  NodeCfgDouble(IProviderMgr& mgr, Getter getter, Setter setter, const MetaDataInfo& info,
                motion::core::UnitValueType valueType)
      : NodeCfgBase(mgr), m_getter(std::move(getter)), m_setter(std::move(setter)), m_valueType(valueType) {
    // The node class and flags in info are overwritten: whatever the creator passes, the node is a
    // readable and writable variable.
    m_metaData = info;
    m_metaData.nodeClass = NODE_CLASS_VARIABLE;
    m_metaData.flags = OP_READ | OP_WRITE;
  }
  ~NodeCfgDouble() override = default;

  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    ISyncAxsCfg* cfg = nullptr;
    if (getSyncAxsConfigByAddress(address, cfg, callback) != comm::datalayer::DL_OK) return;
    double value = m_getter(*cfg);
    // The getter delivers SI. With m_unitView set, the address decides the target unit; otherwise
    // the object's configured unit does.
    const bool ok = m_unitView ? convertFromSIToAddress(address, m_valueType, value, callback)
                               : convertFromSIToDefault(address, m_valueType, value, callback);
    if (!ok) return;
    answerDouble(callback, value);
  }

  // Data is checked before the address is resolved, and the type must be exactly FLOAT64: an
  // integer variant is refused with a type mismatch, not converted. The setter runs last, so a
  // failed check or conversion leaves the configuration unchanged.
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override {
    if (!hasValue(data)) {
      sendError(callback, comm::datalayer::DL_INVALID_HANDLE, diag_codes::MAIN_AXS_CFG, diag_codes::DETAIL_DEFAULT,
                "Can not write address: %s", address.c_str());
      return;
    }
    if (data->getType() != comm::datalayer::VariantType::FLOAT64) {
      sendError(callback, comm::datalayer::DL_TYPE_MISMATCH, diag_codes::MAIN_AXS_CFG, diag_codes::DETAIL_DEFAULT,
                "%s", "Wrong type of data (double expected)");
      return;
    }
    ISyncAxsCfg* cfg = nullptr;
    if (getSyncAxsConfigByAddress(address, cfg, callback) != comm::datalayer::DL_OK) return;
    // The flush to zero below comes before the conversion and the setter, so -1e-310 arrives as
    // 0.0 and a setter that refuses negative numbers does not see a sign. Infinities and NaN skip
    // the flush and go on to the conversion.
    double value = data->getFloat64();
    // Zero of either sign and subnormal numbers are stored as +0.0.
    if (std::isfinite(value) && std::fabs(value) < std::numeric_limits<double>::min()) value = 0.0;
    const bool ok = m_unitView ? convertFromAddressToSI(address, m_valueType, value, callback)
                               : convertFromDefaultToSI(address, m_valueType, value, callback);
    if (!ok) return;
    if (!m_setter(*cfg, value)) {
      sendError(callback, comm::datalayer::DL_SUBMODULE_FAILURE, diag_codes::MAIN_AXS_CFG, diag_codes::DETAIL_DEFAULT,
                "%s", "Negative values are not allowed");
      return;
    }
    callback(comm::datalayer::DL_OK, nullptr);
  }

  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    std::string type;
    if (!createBasicTypeString(address, comm::datalayer::VariantType::FLOAT64, type, callback)) return;
    std::string unit;
    if (m_unitView) {
      // The unit is the last address segment: for "a/b/deg" the text looked up is "deg". An
      // address without a slash gives an empty text.
      const std::size_t slash = address.rfind('/');
      unit = abbreviationOfUri(slash == std::string::npos ? std::string() : address.substr(slash + 1));
    } else {
      getStandardUnit(address, m_valueType, unit);
    }
    const auto* h = providerHelper();
    if (h == nullptr || h->createMetaData3Impl == nullptr) {
      // Without the builder there is no metadata to give, as for every node.
      noMetaDataBuilder(type, callback);
      return;
    }
    h->createMetaData3Impl(address, type, m_metaData, callback, unit, true);
  }

 protected:
  Getter m_getter;
  Setter m_setter;
  motion::core::UnitValueType m_valueType;
  // False here; NodeCfgDoubleSub switches it on, which changes the conversion in both directions
  // and the unit shown in the metadata.
  bool m_unitView = false;
};

// The same value seen through a unit chosen by the client: the unit is the last part of the
// address, and browsing lists the ones on offer.
template <typename Cfg>
class NodeCfgDoubleSub : public NodeCfgDouble<Cfg> {
 public:
  NodeCfgDoubleSub(IProviderMgr& mgr, typename NodeCfgDouble<Cfg>::Getter getter,
                   typename NodeCfgDouble<Cfg>::Setter setter, const MetaDataInfo& info,
                   motion::core::UnitValueType valueType)
      : NodeCfgDouble<Cfg>(mgr, std::move(getter), std::move(setter), info, valueType) {
    // Set in the body because a derived class cannot initialise a base member in its initialiser
    // list; "this->" is needed because the base depends on the template parameter.
    this->m_unitView = true;
  }
  ~NodeCfgDoubleSub() override = default;

  void onBrowse(const std::string& address, const ResponseCallback& callback) override {
    Unit unit = NO_UNIT;
    motion::core::UnitObjType objType{};
    if (!this->getStandardUnit(address, this->m_valueType, unit, objType, callback)) return;
    answerStrings(callback, availableUnits(objType, this->m_valueType));
  }
};

// Reads and writes a part of the configuration as one table; the derived
// node supplies the table functions. DL_FAILED from them: already answered.
template <typename Cfg>
class NodeCfgFb : public NodeCfgBase {
 public:
  explicit NodeCfgFb(IProviderMgr& mgr) : NodeCfgBase(mgr) {}
  ~NodeCfgFb() override = default;

  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override {
    Cfg* cfg = nullptr;
    if (getSyncAxsConfigByAddress(address, cfg, callback) != comm::datalayer::DL_OK) return;
    Variant answer;
    const DlResult r = readCfg(address, answer, data, cfg, callback);
    if (r == static_cast<uint32_t>(comm::datalayer::DL_FAILED)) return;
    if (static_cast<int32_t>(r) >= 0) {
      // The code is passed on as it is, so a success code other than DL_OK from readCfg reaches
      // the client.
      callback(r, &answer);
      return;
    }
    sendError(callback, r, diag_codes::MAIN_AXS_CFG, diag_codes::DETAIL_DEFAULT, "%s", "Can not read configuration");
  }

  // Sends one answer however many the table functions give. If writeCfg answers with an error and
  // then returns another code, the collected answer wins and the return value is ignored; the
  // return value counts only when nothing was collected.
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override {
    if (!hasValue(data)) {
      sendError(callback, comm::datalayer::DL_INVALID_HANDLE, diag_codes::MAIN_AXS_CFG, diag_codes::DETAIL_DEFAULT,
                "Can not write address: %s", address.c_str());
      return;
    }
    Cfg* cfg = nullptr;
    if (getSyncAxsConfigByAddress(address, cfg, callback) != comm::datalayer::DL_OK) return;
    // The table functions may answer more than once; the first answer goes.
    std::vector<std::pair<DlResult, Variant>> answers;
    // Variants are copied because the pointer may be gone after the call, and null is stored as an
    // empty variant, which is turned back into null below. The lambda refers to a local vector, so
    // writeCfg must not keep it for later.
    const ResponseCallback collect = [&answers](DlResult r, const Variant* v) {
      answers.emplace_back(r, v != nullptr ? *v : Variant());
    };
    const DlResult r = writeCfg(address, data, cfg, collect);
    if (!answers.empty()) {
      const Variant& v = answers.front().second;
      callback(answers.front().first, v.getType() == comm::datalayer::VariantType::UNKNOWN ? nullptr : &v);
      return;
    }
    if (static_cast<int32_t>(r) >= 0) {
      callback(r, nullptr);
      return;
    }
    sendError(callback, r, diag_codes::MAIN_AXS_CFG, diag_codes::DETAIL_DEFAULT, "%s", "Can not write configuration");
  }

  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    motion::core::IObj* object = nullptr;
    std::string name;
    const DlResult r = getObject(address, object, &name);
    if (r != comm::datalayer::DL_OK || object == nullptr) {
      sendError(callback, r, diag_codes::MAIN_AXS_CFG, diag_codes::DETAIL_DEFAULT, "object %s does not exist",
                name.c_str());
      return;
    }
    // The type comes from the node's own m_address, not from the requested address, so requests
    // for different axes get the same type.
    sendMetaData(typeAddressOf(m_address), m_metaData, callback, std::string(), true);
  }

  // Called with a resolved configuration. A result of zero or above sends answer to the client, so
  // it must be filled by then; an error other than DL_FAILED is answered by onRead.
  virtual DlResult readCfg(const std::string& address, Variant& answer, const Variant* data, Cfg* cfg,
                           const ResponseCallback& callback) = 0;
  virtual DlResult writeCfg(const std::string& address, const Variant* data, Cfg* cfg,
                            const ResponseCallback& callback) = 0;
};

}  // namespace motion::sync::provider
