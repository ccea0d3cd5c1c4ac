#pragma once
// N doubles of the system configuration as an array of float64
// (NodeCfgSimpleArray) and the N unit names that go with them as an array
// of strings (NodeCfgSysUnits). A shorter array of doubles is filled up
// with zeros, a longer one gives its first N; unit names take exactly N.

#include <algorithm>
#include <array>
#include <vector>

#include "provider/nodes/cfg/templates/node_cfg_simple.h"

namespace motion::core::provider_new {

namespace array_nodes {
inline bool resolve(NodeBase& node, const std::string& address, cfg::ISysCfg*& cfg,
                    const NodeBase::ResponseCallback& callback) {
  return resolveCfg(node, address, cfg, callback, "Object at address %s not found");
}
inline void countMismatch(const NodeBase::ResponseCallback& callback, std::size_t required, std::size_t found) {
  ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_VALUE, MAIN_DIAG_SYS_CFG,
                                      DETAIL_DIAG_DEFAULT, "Unexpected number of elements (required %u, found %u)",
                                      static_cast<unsigned>(required), static_cast<unsigned>(found));
}
}  // namespace array_nodes

template <typename T, typename I, std::size_t N>
class NodeCfgSimpleArray;

template <std::size_t N>
class NodeCfgSimpleArray<double, cfg::ISysCfg, N> : public NodeCfgBase {
 public:
  using Getter = std::function<DlResult(cfg::ISysCfg&, const std::string&, double*, std::uint8_t)>;
  using Setter = std::function<DlResult(cfg::ISysCfg&, const std::string&, const double*&)>;

  NodeCfgSimpleArray(IProviderMgr* providerMgr, Getter getter, Setter setter, const MetaDataInfo& info)
      : NodeCfgBase(providerMgr), m_getter(std::move(getter)), m_setter(std::move(setter)) {
    m_metaDataInfo = variableInfo(info);
  }

  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    std::array<double, N> values{};
    if (!readValues(address, values, callback)) return;
    Variant out;
    out.setArray(comm::datalayer::VariantType::ARRAY_FLOAT64, values.data(), N);
    callback(comm::datalayer::DL_OK, &out);
  }

  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override {
    namespace dl = comm::datalayer;
    if (data == nullptr || data->getType() != dl::VariantType::ARRAY_FLOAT64) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT,
                                          "Invalid data");
      return;
    }
    cfg::ISysCfg* cfg = nullptr;
    if (!array_nodes::resolve(*this, address, cfg, callback)) return;
    const std::size_t count = std::min<std::size_t>(data->getCount(), N);
    std::array<double, N> values{};
    if (count > 0 && data->getData() != nullptr) std::memcpy(values.data(), data->getData(), count * sizeof(double));
    const double* pointer = values.data();
    const DlResult result = m_setter(*cfg, address, pointer);
    if (static_cast<int32_t>(result) < 0) {
      ProviderHelper::sendDlErrorResponse(callback, result, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT,
                                          "write to address %s failed", address.c_str());
      return;
    }
    callback(dl::DL_OK, data);
  }

  // For a concrete address the set must exist; a set the getter does not
  // find is an object not found.
  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    if (address.find('*') == std::string::npos) {
      std::array<double, N> values{};
      if (!readValues(address, values, callback, "Object at address %s not found")) return;
    }
    std::string type;
    if (!createBasicTypeString(address, comm::datalayer::VariantType::ARRAY_FLOAT64, type, callback, false)) return;
    ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, "", true);
  }

 private:
  bool readValues(const std::string& address, std::array<double, N>& values, const ResponseCallback& callback,
                  const char* failed = "read from address %s failed") {
    cfg::ISysCfg* cfg = nullptr;
    if (!array_nodes::resolve(*this, address, cfg, callback)) return false;
    const DlResult result = m_getter(*cfg, address, values.data(), static_cast<std::uint8_t>(N));
    if (static_cast<int32_t>(result) < 0) {
      ProviderHelper::sendDlErrorResponse(callback, result, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT, failed,
                                          address.c_str());
      return false;
    }
    return true;
  }

  Getter m_getter;
  Setter m_setter;
};

template <std::size_t N>
class NodeCfgSysUnits : public NodeCfgBase {
 public:
  using Getter = std::function<DlResult(cfg::ISysCfg&, const std::string&, std::vector<std::string>&)>;
  using Setter = std::function<DlResult(cfg::ISysCfg&, const std::string&, const std::vector<std::string>&)>;

  NodeCfgSysUnits(IProviderMgr* providerMgr, Getter getter, Setter setter, const MetaDataInfo& info)
      : NodeCfgBase(providerMgr), m_getter(std::move(getter)), m_setter(std::move(setter)) {
    m_metaDataInfo = variableInfo(info);
  }

  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    std::vector<std::string> names;
    if (!readNames(address, names, callback)) return;
    Variant out;
    out.setValue(names);
    callback(comm::datalayer::DL_OK, &out);
  }

  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override {
    namespace dl = comm::datalayer;
    if (data == nullptr || data->getType() != dl::VariantType::ARRAY_STRING) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT,
                                          "Invalid data");
      return;
    }
    cfg::ISysCfg* cfg = nullptr;
    if (!array_nodes::resolve(*this, address, cfg, callback)) return;
    const std::size_t count = data->getCount();
    const char* const* texts = data->getStringTable();
    if (count != N || texts == nullptr) {
      array_nodes::countMismatch(callback, N, count);
      return;
    }
    std::vector<std::string> names(texts, texts + count);
    const DlResult result = m_setter(*cfg, address, names);
    if (static_cast<int32_t>(result) < 0) {
      ProviderHelper::sendDlErrorResponse(callback, result, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT,
                                          "write to address %s failed", address.c_str());
      return;
    }
    callback(dl::DL_OK, data);
  }

  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    if (address.find('*') == std::string::npos) {
      std::vector<std::string> names;
      if (!readNames(address, names, callback, "Object at address %s not found")) return;
    }
    std::string type;
    if (!createBasicTypeString(address, comm::datalayer::VariantType::ARRAY_STRING, type, callback, false)) return;
    ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, "", true);
  }

 private:
  bool readNames(const std::string& address, std::vector<std::string>& names, const ResponseCallback& callback,
                 const char* failed = "read from address %s failed") {
    cfg::ISysCfg* cfg = nullptr;
    if (!array_nodes::resolve(*this, address, cfg, callback)) return false;
    const DlResult result = m_getter(*cfg, address, names);
    if (static_cast<int32_t>(result) < 0) {
      ProviderHelper::sendDlErrorResponse(callback, result, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT, failed,
                                          address.c_str());
      return false;
    }
    return true;
  }

  Getter m_getter;
  Setter m_setter;
};

}  // namespace motion::core::provider_new
