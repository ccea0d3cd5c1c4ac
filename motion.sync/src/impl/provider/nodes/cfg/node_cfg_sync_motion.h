/*
 * Splits an axis' sync settings into nodes that nest: a node for a larger table owns the nodes of
 * its parts as members, and their buildFB methods take a builder and hand back an offset, so a
 * parent can place a part's table inside its own. Nodes derived from NodeCfgFb get the
 * configuration looked up for them and implement readCfg and writeCfg, while those derived from
 * NodeCfgBase receive the raw request and callback. An offset is valid only in the builder that
 * made it, and FlatBuffers needs a part finished before its parent table is started.
 */
#pragma once
// Configuration nodes of an axis' synchronised motion: dynamic
// synchronisation (limits, sync window, method), the error reaction for a
// slave that cannot follow, and the sync-motion table over both.

#include <string>

#include "impl/provider/nodes/cfg/node_cfg_values.h"
#include "motion/sync/sync_axs_cfg.h"

namespace motion::core::cfg {
// A declaration is enough because the class is used here only through pointers and references; a
// source file that calls its methods needs the full definition.
class IAxsCfg;
}
namespace motion::sync::fbtypes {
struct AxsCfgDynSynchronisation;
struct AxsCfgDynSynchronisationLim;
struct AxsCfgDynSynchronisationSyncWinMod;
struct AxsCfgErrReaction;
struct AxsCfgErrReactionSlaveLimExceeded;
struct AxsCfgSyncMotion;
// An enum can be declared ahead of its enumerators only with its underlying type stated, and that
// type must match the definition, or the two declarations conflict. It also gives the enum a known
// size, so methods can take it by value.
enum DynSynchronisationMethod : std::int8_t;
}  // namespace motion::sync::fbtypes

namespace motion::sync::provider {

// Limits part of the dynamic synchronisation. The base class resolves the address first, so
// readCfg and writeCfg start with a configuration that was found.
class NodeAxsCfgDynSynchronisationLim : public NodeCfgFb<ISyncAxsCfg> {
 public:
  explicit NodeAxsCfgDynSynchronisationLim(IProviderMgr& mgr);
  ~NodeAxsCfgDynSynchronisationLim() override = default;
  DlResult readCfg(const std::string& address, Variant& answer, const Variant* data, ISyncAxsCfg* cfg,
                   const ResponseCallback& callback) override;
  DlResult writeCfg(const std::string& address, const Variant* data, ISyncAxsCfg* cfg,
                    const ResponseCallback& callback) override;
  DlResult buildFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, const ISyncAxsCfg& cfg,
                   const fbtypes::AxsCfgDynSynchronisationLim* request,
                   flatbuffers::Offset<fbtypes::AxsCfgDynSynchronisationLim>& out, const ResponseCallback& callback);
  // Takes the table by reference. FlatBuffers returns a null pointer for a sub-table that is
  // absent, so a caller that reads the limits out of a larger table has to test the pointer before
  // it calls.
  DlResult extractFB(const std::string& address, const fbtypes::AxsCfgDynSynchronisationLim& table, ISyncAxsCfg& cfg,
                     const ResponseCallback& callback);
  // Between SI and the axis' configured units; the load and save of the
  // axis' sync configuration use it.
  static bool translateLimitValues(const motion::core::cfg::IAxsCfg* axsCfg, chasing::AxisDynamicLimits& limits,
                                   chasing::DynamicSyncUnits& units, bool toSI);
};

// Sync window part. The value type comes from the creator of the node, so the class itself is not
// tied to one kind of quantity.
class NodeAxsCfgDynSynchronisationSyncWinModulo : public NodeCfgFb<ISyncAxsCfg> {
 public:
  NodeAxsCfgDynSynchronisationSyncWinModulo(IProviderMgr& mgr, const std::string& description,
                                            motion::core::UnitValueType valueType);
  ~NodeAxsCfgDynSynchronisationSyncWinModulo() override = default;
  DlResult readCfg(const std::string& address, Variant& answer, const Variant* data, ISyncAxsCfg* cfg,
                   const ResponseCallback& callback) override;
  DlResult writeCfg(const std::string& address, const Variant* data, ISyncAxsCfg* cfg,
                    const ResponseCallback& callback) override;
  // Hands the number back through value as well as the finished table through out, so a caller
  // that wants only the number need not parse the table again.
  DlResult buildFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, const ISyncAxsCfg& cfg,
                   const fbtypes::AxsCfgDynSynchronisationSyncWinMod* request, double& value,
                   flatbuffers::Offset<fbtypes::AxsCfgDynSynchronisationSyncWinMod>& out,
                   const ResponseCallback& callback);
  // Takes the number and the unit text separately instead of a table. The text is a FlatBuffers
  // string pointer, which is null when the field was left out of the buffer.
  DlResult extractFB(const std::string& address, double value, const flatbuffers::String* unit, ISyncAxsCfg& cfg,
                     const ResponseCallback& callback);
  // Both unit and value are non-const references and can change in place, so a caller that still
  // needs the original pair has to pass copies. As a static method it needs no node, only the axis
  // configuration.
  static bool translateSyncWinModuloValue(const motion::core::cfg::IAxsCfg& axsCfg, Unit& unit, double& value,
                                          bool toSI);

 private:
  motion::core::UnitValueType m_valueType;
};

// Not a table node: with NodeCfgBase as its direct base, it gets no configuration lookup or reply
// handling from NodeCfgFb, so its handlers do both themselves.
class NodeAxsCfgDynSynchronisationMethod : public NodeCfgBase {
 public:
  explicit NodeAxsCfgDynSynchronisationMethod(IProviderMgr& mgr);
  ~NodeAxsCfgDynSynchronisationMethod() override = default;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  DlResult readData(const ISyncAxsCfg& cfg, DynSynchronisationMethod& method);
  DlResult writeData(ISyncAxsCfg& cfg, fbtypes::DynSynchronisationMethod method);
};

// Table over the limits, the sync window and the method. Since it derives from NodeCfgFb, its
// writeCfg gets a collecting callback: several parts may answer, and the first answer is the one
// that reaches the client.
class NodeAxsCfgDynSynchronisation : public NodeCfgFb<ISyncAxsCfg> {
 public:
  explicit NodeAxsCfgDynSynchronisation(IProviderMgr& mgr);
  ~NodeAxsCfgDynSynchronisation() override = default;
  DlResult readCfg(const std::string& address, Variant& answer, const Variant* data, ISyncAxsCfg* cfg,
                   const ResponseCallback& callback) override;
  DlResult writeCfg(const std::string& address, const Variant* data, ISyncAxsCfg* cfg,
                    const ResponseCallback& callback) override;
  DlResult buildFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, const ISyncAxsCfg& cfg,
                   const fbtypes::AxsCfgDynSynchronisation* request,
                   flatbuffers::Offset<fbtypes::AxsCfgDynSynchronisation>& out, const ResponseCallback& callback);
  DlResult extractFB(const std::string& address, ISyncAxsCfg& cfg, const fbtypes::AxsCfgDynSynchronisation& table,
                     const ResponseCallback& callback);

 private:
  // Hidden visibility keeps this symbol out of the shared library's exports, so it can be called
  // only from code linked into the same library.
  [[gnu::visibility("hidden")]] DlResult applyParts(const std::string& address, ISyncAxsCfg& cfg, const fbtypes::AxsCfgDynSynchronisation& table,
                      bool methodAlways, const ResponseCallback& callback);
  // Members are constructed in the order written here, whatever order the constructor's
  // initialiser list uses.
  NodeAxsCfgDynSynchronisationLim m_lim;
  NodeAxsCfgDynSynchronisationSyncWinModulo m_syncWinModulo;
  NodeAxsCfgDynSynchronisationMethod m_method;
};

class NodeAxsCfgErrorReactionSlaveLimitsExceeded : public NodeCfgBase {
 public:
  explicit NodeAxsCfgErrorReactionSlaveLimitsExceeded(IProviderMgr& mgr);
  ~NodeAxsCfgErrorReactionSlaveLimitsExceeded() override = default;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  DlResult buildFB(flatbuffers::FlatBufferBuilder& builder, const ISyncAxsCfg* cfg,
                   flatbuffers::Offset<fbtypes::AxsCfgErrReactionSlaveLimExceeded>& out);
  DlResult buildVariant(Variant& answer, const ISyncAxsCfg* cfg);
  // On success root points into the buffer held by value and copies nothing, so value must outlive
  // each use of root.
  bool unpackVariant(const Variant& value, const fbtypes::AxsCfgErrReactionSlaveLimExceeded*& root);
  // Returns nothing, so it cannot report a bad table; the checks belong before the call.
  void writeData(ISyncAxsCfg* cfg, const fbtypes::AxsCfgErrReactionSlaveLimExceeded* table);
};

class NodeAxsCfgErrorReaction : public NodeCfgBase {
 public:
  explicit NodeAxsCfgErrorReaction(IProviderMgr& mgr);
  ~NodeAxsCfgErrorReaction() override = default;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  DlResult buildFB(flatbuffers::FlatBufferBuilder& builder, const ISyncAxsCfg* cfg,
                   flatbuffers::Offset<fbtypes::AxsCfgErrReaction>& out);
  DlResult buildVariant(Variant& answer, const ISyncAxsCfg* cfg);
  bool unpackVariant(const Variant& value, const fbtypes::AxsCfgErrReaction*& root);
  // A table without its slave-limits table changes nothing; the callers
  // refuse it first.
  void writeData(ISyncAxsCfg* cfg, const fbtypes::AxsCfgErrReaction* table);

 private:
  // Supplies the nested slave-limits table, so its layout is handled in one class for both nodes.
  NodeAxsCfgErrorReactionSlaveLimitsExceeded m_slaveLimitsExceeded;
};

// Declares request handlers but no table functions, so a parent cannot build or unpack through it.
class NodeAxsCfgErrorReactionSlaveLimitsExceededType : public NodeCfgBase {
 public:
  explicit NodeAxsCfgErrorReactionSlaveLimitsExceededType(IProviderMgr& mgr);
  ~NodeAxsCfgErrorReactionSlaveLimitsExceededType() override = default;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
};

class NodeAxsCfgErrorReactionSlaveLimitsExceededDiagnosis : public NodeCfgBase {
 public:
  explicit NodeAxsCfgErrorReactionSlaveLimitsExceededDiagnosis(IProviderMgr& mgr);
  ~NodeAxsCfgErrorReactionSlaveLimitsExceededDiagnosis() override = default;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
};

// Outermost table, joining the dynamic synchronisation and the error reaction. The two members use
// different bases, so their results differ too: the first one's buildFB takes an address and a
// callback and can answer by itself, while the second one's reports only through its DlResult.
class NodeAxsCfgSyncMotion : public NodeCfgFb<ISyncAxsCfg> {
 public:
  explicit NodeAxsCfgSyncMotion(IProviderMgr& mgr);
  ~NodeAxsCfgSyncMotion() override = default;
  DlResult readCfg(const std::string& address, Variant& answer, const Variant* data, ISyncAxsCfg* cfg,
                   const ResponseCallback& callback) override;
  DlResult writeCfg(const std::string& address, const Variant* data, ISyncAxsCfg* cfg,
                    const ResponseCallback& callback) override;
  DlResult buildFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, const ISyncAxsCfg& cfg,
                   const fbtypes::AxsCfgSyncMotion* request, flatbuffers::Offset<fbtypes::AxsCfgSyncMotion>& out,
                   const ResponseCallback& callback);

 private:
  NodeAxsCfgDynSynchronisation m_dynSynchronisation;
  NodeAxsCfgErrorReaction m_errorReaction;
};

}  // namespace motion::sync::provider
