#pragma once
// The probe configuration nodes under motion/axs/*/cfg/functions/probe:
// both probes, one probe, the six parameter groups of a probe as tables,
// and the eighteen single parameters as plain values.

#include <functional>
#include <string>
#include <vector>

#include "provider/nodes/node_base.h"

namespace motion::drivecmd::provider {

namespace cfg {
inline const std::string AXS_CFG_BASE = "motion/axs/*/cfg/functions";
inline const std::string ALL_CFG_PROBE = AXS_CFG_BASE + "/probe";
inline const std::string SINGLE_CFG_PROBE = ALL_CFG_PROBE + "/*";
inline const std::string DRIVE_CMD_CFG_ALL_PROBE_GENERIC_TYPE_EXTENSION = "/all";
}  // namespace cfg

class NodeCfgAxsProbeBase : public NodeCfgBase {
 public:
  using NodeCfgBase::NodeCfgBase;
  void onRead(const std::string& address, const Variant* data, const Callback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const Callback& callback) override;
  void onMetadata(const std::string& address, const Callback& callback) override;
  virtual DlResult readCfg(const std::string& probeName, std::shared_ptr<probe::IProbe>& probe, Variant& value,
                           const Callback& callback) = 0;
  virtual DlResult writeCfg(const std::string& probeName, std::shared_ptr<probe::IProbe>& probe,
                            const std::int32_t& status, const Variant* value, const Callback& callback) = 0;

 protected:
  std::string m_typePattern;
};

// The whole record of one probe.
class NodeCfgAxsProbe final : public NodeCfgAxsProbeBase {
 public:
  explicit NodeCfgAxsProbe(core::provider_new::IProviderMgr& mgr);
  void onBrowse(const std::string& address, const Callback& callback) override;
  core::provider_new::TypeInformation getTypeInformation() const override;
  DlResult readCfg(const std::string& probeName, std::shared_ptr<probe::IProbe>& probe, Variant& value,
                   const Callback& callback) override;
  DlResult writeCfg(const std::string& probeName, std::shared_ptr<probe::IProbe>& probe, const std::int32_t& status,
                    const Variant* value, const Callback& callback) override;
};

// Both probes of an axis.
class NodeCfgAxsProbeAll final : public NodeCfgBase {
 public:
  explicit NodeCfgAxsProbeAll(core::provider_new::IProviderMgr& mgr);
  void onRead(const std::string& address, const Variant* data, const Callback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const Callback& callback) override;
  void onMetadata(const std::string& address, const Callback& callback) override;
  core::provider_new::TypeInformation getTypeInformation() const override;
};

// One parameter group of a probe as its table.
struct ProbeGroup;
class NodeCfgAxsProbeGroup final : public NodeCfgAxsProbeBase {
 public:
  NodeCfgAxsProbeGroup(core::provider_new::IProviderMgr& mgr, const ProbeGroup& group);
  core::provider_new::TypeInformation getTypeInformation() const override;
  DlResult readCfg(const std::string& probeName, std::shared_ptr<probe::IProbe>& probe, Variant& value,
                   const Callback& callback) override;
  DlResult writeCfg(const std::string& probeName, std::shared_ptr<probe::IProbe>& probe, const std::int32_t& status,
                    const Variant* value, const Callback& callback) override;

 private:
  const ProbeGroup& m_group;
};

struct TypeInfor {
  bool own;
  comm::datalayer::VariantType variantType;
  std::string valueTypeName;
  std::string dlTypeName;
};

template <typename T>
class NodeCfgAxsProbeSimple final : public NodeCfgBase {
 public:
  using Getter = std::function<void(const probe::ProbeCfgData&, T&)>;
  using Setter = std::function<void(probe::ProbeCfgData&, const T&, bool&)>;
  NodeCfgAxsProbeSimple(core::provider_new::IProviderMgr& mgr, const MetaDataInfo& info, Getter getter,
                        Setter setter, const std::string& name);
  void onRead(const std::string& address, const Variant* data, const Callback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const Callback& callback) override;
  void onMetadata(const std::string& address, const Callback& callback) override;

 private:
  const TypeInfor* own() const;
  std::vector<TypeInfor> m_types;
  std::string m_name;
  Getter m_getter;
  Setter m_setter;
};

class NodeCfgAxsProbeSimpleString final : public NodeCfgBase {
 public:
  using Getter = std::function<void(const probe::ProbeCfgData&, std::string&)>;
  using Setter = std::function<void(probe::ProbeCfgData&, const std::string&, bool&)>;
  NodeCfgAxsProbeSimpleString(core::provider_new::IProviderMgr& mgr, const MetaDataInfo& info, Getter getter,
                              Setter setter, const std::string& name);
  void onRead(const std::string& address, const Variant* data, const Callback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const Callback& callback) override;
  void onMetadata(const std::string& address, const Callback& callback) override;

 private:
  std::string m_name;
  Getter m_getter;
  Setter m_setter;
};

}  // namespace motion::drivecmd::provider
