/*
 * Declares the nodes through which the probe settings of an axis are read, written and described,
 * and the address patterns that belong to them. The whole-probe node and the group nodes share a
 * base that takes the read, write and metadata calls and leaves two hooks, readCfg and writeCfg,
 * to the derived class. The single-value nodes have no such hooks: they are given a getter and a
 * setter that work on one field of a ProbeCfgData record. The node for both probes stands apart,
 * because its address names no probe. The patterns are concatenated during static initialisation,
 * so their order of definition matters.
 */
#pragma once
// The probe configuration nodes under motion/axs/*/cfg/functions/probe:
// both probes, one probe, the six parameter groups of a probe as tables,
// and the eighteen single parameters as plain values.

#include <functional>
#include <string>
#include <vector>

#include "provider/nodes/node_base.h"

namespace motion::drivecmd::provider {

namespace uri_parts {
// The pieces start with a slash and do not end with one, so they can be joined without a
// separator. NodeBase::getUriPartName counts on the same form: it rejects an element that ends in
// a slash. This piece is the wildcard that typeAddressOf removes from a pattern.
inline constexpr const char* ANY = "/*";
inline constexpr const char* SIGNAL = "/signal";
inline constexpr const char* SELECT = "/select";
inline constexpr const char* SHOT_TYPE = "/shot-type";
inline constexpr const char* SOURCE = "/source";
inline constexpr const char* SOURCE_INFO = "/source-info";
inline constexpr const char* SELECT_INFO = "/select-info";
inline constexpr const char* EXPT_WINDOW = "/expt-window";
inline constexpr const char* ENABLE = "/enable";
inline constexpr const char* START = "/start";
inline constexpr const char* END = "/end";
inline constexpr const char* MARKER_FAILURE = "/marker-failure";
inline constexpr const char* MAX_NUM = "/max-num";
inline constexpr const char* EDGE = "/edge";
inline constexpr const char* POS_EDGE = "/pos-edge";
inline constexpr const char* NEG_EDGE = "/neg-edge";
inline constexpr const char* DIFF_TYPE = "/diff-type";
inline constexpr const char* INTERP_TYPE = "/interp-type";
// Also the beginning of DEAD_TIME_EX. A plain text search for this piece finds the longer one too,
// so code that matches on it has to look at the character that follows.
inline constexpr const char* DEAD_TIME = "/dead-time";
inline constexpr const char* POS = "/pos";
inline constexpr const char* NEG = "/neg";
inline constexpr const char* DEAD_TIME_EX = "/dead-time-ex";
}  // namespace uri_parts

namespace cfg {
// The strings below are built from the ones above them. Inline variables in one header are
// initialised in the order of their definition, so moving one above its prefix would read a
// std::string that is not constructed yet.
inline const std::string AXS_CFG_BASE = "motion/axs/*/cfg/functions";
inline const std::string ALL_CFG_PROBE = AXS_CFG_BASE + uri_parts::PROBE;
// The wildcard stands where an address carries the probe name, the segment that
// getAxisProbeCfgByAddress cuts out and hands to findProbe.
inline const std::string SINGLE_CFG_PROBE = ALL_CFG_PROBE + uri_parts::ANY;
inline const std::string PROBE_DEAD_TIME = SINGLE_CFG_PROBE + uri_parts::DEAD_TIME;
inline const std::string PROBE_EDGE = SINGLE_CFG_PROBE + uri_parts::EDGE;
inline const std::string PROBE_EXPT_WINDOW = SINGLE_CFG_PROBE + uri_parts::EXPT_WINDOW;
inline const std::string PROBE_MARKER_FAILURE = SINGLE_CFG_PROBE + uri_parts::MARKER_FAILURE;
inline const std::string PROBE_SIGNAL = SINGLE_CFG_PROBE + uri_parts::SIGNAL;
inline const std::string PROBE_DEAD_TIME_EX = SINGLE_CFG_PROBE + uri_parts::DEAD_TIME_EX;
inline const std::string PROBE_DEAD_TIME_POS = PROBE_DEAD_TIME + uri_parts::POS;
inline const std::string PROBE_DEAD_TIME_NEG = PROBE_DEAD_TIME + uri_parts::NEG;
// The three EVALUATE patterns lie below /edge, although their names do not say so.
inline const std::string PROBE_EVALUATE_POS_EDGE = PROBE_EDGE + uri_parts::POS_EDGE;
inline const std::string PROBE_EVALUATE_NEG_EDGE = PROBE_EDGE + uri_parts::NEG_EDGE;
inline const std::string PROBE_EVALUATE_DIFF_TYPE = PROBE_EDGE + uri_parts::DIFF_TYPE;
inline const std::string PROBE_EXPT_WINDOW_ENABLE = PROBE_EXPT_WINDOW + uri_parts::ENABLE;
inline const std::string PROBE_EXPT_WINDOW_START = PROBE_EXPT_WINDOW + uri_parts::START;
inline const std::string PROBE_EXPT_WINDOW_END = PROBE_EXPT_WINDOW + uri_parts::END;
inline const std::string PROBE_MARKER_FAILURE_ENABLE = PROBE_MARKER_FAILURE + uri_parts::ENABLE;
inline const std::string PROBE_MARKER_FAILURE_MAX = PROBE_MARKER_FAILURE + uri_parts::MAX_NUM;
inline const std::string PROBE_SIGNAL_SELECT = PROBE_SIGNAL + uri_parts::SELECT;
inline const std::string PROBE_SIGNAL_SHOT_TYPE = PROBE_SIGNAL + uri_parts::SHOT_TYPE;
inline const std::string PROBE_SIGNAL_SOURCE = PROBE_SIGNAL + uri_parts::SOURCE;
inline const std::string PROBE_SIGNAL_SOURCE_INFO = PROBE_SIGNAL + uri_parts::SOURCE_INFO;
inline const std::string PROBE_SIGNAL_SELECT_INFO = PROBE_SIGNAL + uri_parts::SELECT_INFO;
// Hangs directly below the probe, not below a group, just as interpType is a direct field of
// ProbeCfgData.
inline const std::string PROBE_INTERP_TYPE = SINGLE_CFG_PROBE + uri_parts::INTERP_TYPE;
inline const std::string PROBE_DEAD_TIME_POS_EX = PROBE_DEAD_TIME_EX + uri_parts::POS;
inline const std::string PROBE_DEAD_TIME_NEG_EX = PROBE_DEAD_TIME_EX + uri_parts::NEG;
// A suffix, not a full pattern. Without their wildcards ALL_CFG_PROBE and SINGLE_CFG_PROBE give
// the same type address, types/motion/axs/cfg/functions/probe; a suffix on one of them keeps the
// two types apart.
inline const std::string DRIVE_CMD_CFG_ALL_PROBE_GENERIC_TYPE_EXTENSION = "/all";
}  // namespace cfg

// Common ground of the nodes whose address names a single probe. A derived class supplies the two
// hooks and its type information; the constructor is inherited from NodeCfgBase.
class NodeCfgAxsProbeBase : public NodeCfgBase {
 public:
  using NodeCfgBase::NodeCfgBase;
  void onRead(const std::string& address, const Variant* data, const Callback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const Callback& callback) override;
  void onMetadata(const std::string& address, const Callback& callback) override;
  // The hook receives the probe name and the probe as arguments, so a derived class need not take
  // the address apart. The result goes into value, and the callback is passed along for answers
  // the hook has to send itself.
  virtual DlResult readCfg(const std::string& probeName, std::shared_ptr<probe::IProbe>& probe, Variant& value,
                           const Callback& callback) = 0;
  // Unlike readCfg this also gets the probe status, which is what
  // ProbeFlatBufferHelper::compareProbeCfg needs to decide whether a change is acceptable while
  // the probe is active.
  virtual DlResult writeCfg(const std::string& probeName, std::shared_ptr<probe::IProbe>& probe,
                            const core::cmd::probe::ProbeStatus& status, const Variant* value,
                            const Callback& callback) = 0;

 protected:
  // The inherited constructor has no argument for it, so it starts empty and a derived class has
  // to fill it after the base is constructed.
  std::string m_typePattern;
};

// The whole record of one probe.
class NodeCfgAxsProbe final : public NodeCfgAxsProbeBase {
 public:
  explicit NodeCfgAxsProbe(core::provider_new::IProviderMgr& mgr);
  // The one class here that brings its own onBrowse; the other nodes keep what they inherit.
  void onBrowse(const std::string& address, const Callback& callback) override;
  core::provider_new::TypeInformation getTypeInformation() const override;
  DlResult readCfg(const std::string& probeName, std::shared_ptr<probe::IProbe>& probe, Variant& value,
                   const Callback& callback) override;
  DlResult writeCfg(const std::string& probeName, std::shared_ptr<probe::IProbe>& probe, const core::cmd::probe::ProbeStatus& status, const Variant* value,
                    const Callback& callback) override;
};

// Both probes of an axis.
class NodeCfgAxsProbeAll final : public NodeCfgBase {
 public:
  // Not derived from NodeCfgAxsProbeBase: an address ending in /probe has no segment after it, so
  // getAxisProbeCfgByAddress would answer it with DL_INVALID_ADDRESS. Work on both probes starts
  // from the probe manager instead, as buildProbeAllFB does.
  explicit NodeCfgAxsProbeAll(core::provider_new::IProviderMgr& mgr);
  void onRead(const std::string& address, const Variant* data, const Callback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const Callback& callback) override;
  void onMetadata(const std::string& address, const Callback& callback) override;
  core::provider_new::TypeInformation getTypeInformation() const override;
};

// The six parameter groups of a probe, each as its table.
class NodeCfgAxsProbeDeadTime final : public NodeCfgAxsProbeBase {
 public:
  explicit NodeCfgAxsProbeDeadTime(core::provider_new::IProviderMgr& mgr);
  core::provider_new::TypeInformation getTypeInformation() const override;
  DlResult readCfg(const std::string& probeName, std::shared_ptr<probe::IProbe>& probe, Variant& value,
                   const Callback& callback) override;
  DlResult writeCfg(const std::string& probeName, std::shared_ptr<probe::IProbe>& probe,
                    const core::cmd::probe::ProbeStatus& status, const Variant* value,
                    const Callback& callback) override;
};

// The two edge flags and the difference type. compareProbeCfg compares these three, so a new value
// counts as a forbidden change while the probe is active.
class NodeCfgAxsProbeEdge final : public NodeCfgAxsProbeBase {
 public:
  explicit NodeCfgAxsProbeEdge(core::provider_new::IProviderMgr& mgr);
  core::provider_new::TypeInformation getTypeInformation() const override;
  DlResult readCfg(const std::string& probeName, std::shared_ptr<probe::IProbe>& probe, Variant& value,
                   const Callback& callback) override;
  DlResult writeCfg(const std::string& probeName, std::shared_ptr<probe::IProbe>& probe,
                    const core::cmd::probe::ProbeStatus& status, const Variant* value,
                    const Callback& callback) override;
};

// Enable flag, start and end of the window. compareProbeCfg leaves this group out, so it does not
// stand in the way of a change while the probe is active.
class NodeCfgAxsProbeExpectWindow final : public NodeCfgAxsProbeBase {
 public:
  explicit NodeCfgAxsProbeExpectWindow(core::provider_new::IProviderMgr& mgr);
  core::provider_new::TypeInformation getTypeInformation() const override;
  DlResult readCfg(const std::string& probeName, std::shared_ptr<probe::IProbe>& probe, Variant& value,
                   const Callback& callback) override;
  DlResult writeCfg(const std::string& probeName, std::shared_ptr<probe::IProbe>& probe,
                    const core::cmd::probe::ProbeStatus& status, const Variant* value,
                    const Callback& callback) override;
};

// Enable flag and maximum number, both held fixed by compareProbeCfg while the probe is active.
class NodeCfgAxsProbeMarkerFailure final : public NodeCfgAxsProbeBase {
 public:
  explicit NodeCfgAxsProbeMarkerFailure(core::provider_new::IProviderMgr& mgr);
  core::provider_new::TypeInformation getTypeInformation() const override;
  DlResult readCfg(const std::string& probeName, std::shared_ptr<probe::IProbe>& probe, Variant& value,
                   const Callback& callback) override;
  DlResult writeCfg(const std::string& probeName, std::shared_ptr<probe::IProbe>& probe,
                    const core::cmd::probe::ProbeStatus& status, const Variant* value,
                    const Callback& callback) override;
};

// The group with the three strings of the record, source, sourceInfo and selectInfo, next to the
// two enums select and shotType. compareProbeCfg compares all five.
class NodeCfgAxsProbeSignal final : public NodeCfgAxsProbeBase {
 public:
  explicit NodeCfgAxsProbeSignal(core::provider_new::IProviderMgr& mgr);
  core::provider_new::TypeInformation getTypeInformation() const override;
  DlResult readCfg(const std::string& probeName, std::shared_ptr<probe::IProbe>& probe, Variant& value,
                   const Callback& callback) override;
  DlResult writeCfg(const std::string& probeName, std::shared_ptr<probe::IProbe>& probe,
                    const core::cmd::probe::ProbeStatus& status, const Variant* value,
                    const Callback& callback) override;
};

// Uses the same ProbeDeadTime struct as the plain dead time, but another field of the record,
// deadTimeEx, and another table type. The two tables are not interchangeable, although both hold
// pos and neg.
class NodeCfgAxsProbeDeadTimeEx final : public NodeCfgAxsProbeBase {
 public:
  explicit NodeCfgAxsProbeDeadTimeEx(core::provider_new::IProviderMgr& mgr);
  core::provider_new::TypeInformation getTypeInformation() const override;
  DlResult readCfg(const std::string& probeName, std::shared_ptr<probe::IProbe>& probe, Variant& value,
                   const Callback& callback) override;
  DlResult writeCfg(const std::string& probeName, std::shared_ptr<probe::IProbe>& probe,
                    const core::cmd::probe::ProbeStatus& status, const Variant* value,
                    const Callback& callback) override;
};

// Describes one type under which a simple node can present its value, as a variant type together
// with type names.
struct TypeInfor {
  bool own;
  comm::datalayer::VariantType variantType;
  std::string valueTypeName;
  std::string dlTypeName;
};

// A node for one plain value of type T. The member bodies are not in this header, so a new T also
// needs an instantiation where they are visible; otherwise linking fails.
template <typename T>
class NodeCfgAxsProbeSimple final : public NodeCfgBase {
 public:
  using Getter = std::function<void(const probe::ProbeCfgData&, T&)>;
  using Setter = std::function<void(probe::ProbeCfgData&, const T&, bool&)>;
  // The getter copies one field out of a const record into a T. The setter gets the record as a
  // mutable reference and can hand a bool back through its last parameter. Calling an empty
  // std::function throws std::bad_function_call, so both need a target before they are used.
  NodeCfgAxsProbeSimple(core::provider_new::IProviderMgr& mgr, const MetaDataInfo& info, Getter getter,
                        Setter setter, const std::string& name);
  void onRead(const std::string& address, const Variant* data, const Callback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const Callback& callback) override;
  void onMetadata(const std::string& address, const Callback& callback) override;

 private:
  // A list, so that one T can go with more than one type entry.
  std::vector<TypeInfor> m_types;
  std::string m_name;
  Getter m_getter;
  Setter m_setter;
};

// The same getter and setter scheme for text. It is no template and keeps no list of types, since
// its value is a std::string throughout.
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
