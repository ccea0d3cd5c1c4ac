/*
 * Translates two kinematics settings, the feed group and the command buffer size, between the
 * configuration object and FlatBuffers tables. A node's readCfg or writeCfg hands a lambda to
 * readKinTable or writeKinTable, and the lambda does the conversion with the address and cfg it
 * captured. The dynamics node holds a feed group node and delegates to its buildFB and extractFB,
 * so the nested table passes the same range check as the feed group on its own. The values live in
 * the IKinCfg passed in, not in the nodes.
 */
#pragma once
// motion/kin/*/cfg/dynamics with its default feed group, and
// motion/kin/*/cfg/prep-limits: the command buffer size, raised to at
// least 30 rather than refused.

#include "feedGroup_generated.h"
#include "kinCfgDynamics_generated.h"
#include "kinCfgPrepLimits_generated.h"
#include "provider/nodes/cfg/kin/node_cfg_kin_section.h"

namespace motion::core::provider_new {

// The highest feed group the kernel knows.
inline constexpr std::uint32_t KIN_FEED_GROUP_MAX = 3;

// buildFB and extractFB are public because NodeCfgKinDynamics calls them on its own member,
// bypassing readCfg and writeCfg. A change to their checks or defaults therefore also changes the
// dynamics table.
class NodeCfgKinFeedGroup : public NodeCfgFb<cfg::IKinCfg> {
 public:
  using Table = motion::core::fbtypes::FeedGroupSettings;

  explicit NodeCfgKinFeedGroup(IProviderMgr* providerMgr) : NodeCfgFb<cfg::IKinCfg>(providerMgr) {
    m_metaDataInfo = variableInfo(kinSectionInfo("configuration of the feedgroup for a kinematics", "feedGroup.bfbs"));
  }

  // The feed group is answered whole, with defaults left out; request data
  // is not looked at.
  DlResult readCfg(const std::string& address, Variant& value, const Variant* request, cfg::IKinCfg* cfg,
                   const ResponseCallback& callback) override {
    return readKinTable<Table>(value, request, callback, false, false, "",
                               [&](flatbuffers::FlatBufferBuilder& builder, const Table*, flatbuffers::Offset<Table>& out) {
                                 return buildFB(address, builder, cfg, nullptr, out, callback);
                               });
  }
  DlResult writeCfg(const std::string& address, const Variant* data, cfg::IKinCfg* cfg,
                    const ResponseCallback& callback) override {
    return writeKinTable<Table>(data, callback, "Invalid kinematics configuration feedgroup write data",
                                comm::datalayer::DL_FAILED,
                                [&](const Table* table) { return extractFB(address, table, cfg, callback); });
  }

  DlResult buildFB(const std::string&, flatbuffers::FlatBufferBuilder& builder, const cfg::IKinCfg* cfg, const Table*,
                   flatbuffers::Offset<Table>& out, const ResponseCallback& callback) {
    // The stored value is checked on the way out too: group 3 is answered, a stored 4 ends in
    // DL_INVALID_VALUE. The check stands before the table builder is created, because that builder
    // opens a table in its constructor and an early return after it would leave the table open.
    const cfg::FeedGroup group = cfg->getFeedGroup();
    if (group < cfg::FG_XYZ || static_cast<std::uint32_t>(group) > KIN_FEED_GROUP_MAX) {
      return kinFail(callback, comm::datalayer::DL_INVALID_VALUE, "Invalid kinematics configuration request data");
    }
    motion::core::fbtypes::FeedGroupSettingsBuilder table(builder);
    table.add_feedGroup(static_cast<motion::core::fbtypes::FeedGroup>(group));
    out = table.Finish();
    return comm::datalayer::DL_OK;
  }
  DlResult extractFB(const std::string&, const Table* table, cfg::IKinCfg* cfg, const ResponseCallback& callback) {
    // A table without the feedGroup field is not a "no change": the group falls back to FG_XYZ and
    // is stored. To keep the present group through the dynamics node, the whole nested table has
    // to be left out.
    cfg::FeedGroup group = cfg::FG_XYZ;
    if (hasField(table, Table::VT_FEEDGROUP)) {
      const auto value = static_cast<std::uint8_t>(table->feedGroup());
      // The raw number is compared before it becomes a cfg::FeedGroup, so 3 passes and 4 is
      // refused. The refusal returns ahead of setFeedGroup, which leaves the configured group as
      // it was.
      if (value > KIN_FEED_GROUP_MAX) {
        return kinFail(callback, comm::datalayer::DL_INVALID_VALUE, "Invalid kinematics configuration request data");
      }
      group = static_cast<cfg::FeedGroup>(value);
    }
    cfg->setFeedGroup(group);
    return comm::datalayer::DL_OK;
  }
};

// Wraps the feed group as a nested table. A read request selects by the presence of
// defaultFeedgroup, not by its content; a write changes the group only when that nested table is
// there.
class NodeCfgKinDynamics : public NodeCfgFb<cfg::IKinCfg> {
 public:
  using Table = motion::core::fbtypes::KinCfgDynamics;

  explicit NodeCfgKinDynamics(IProviderMgr* providerMgr)
      : NodeCfgFb<cfg::IKinCfg>(providerMgr), m_feedGroup(providerMgr) {
    m_metaDataInfo =
        variableInfo(kinSectionInfo("configuration of the dynamics for a kinematics", "kinCfgDynamics.bfbs"));
  }

  DlResult readCfg(const std::string& address, Variant& value, const Variant* request, cfg::IKinCfg* cfg,
                   const ResponseCallback& callback) override {
    return readKinTable<Table>(
        value, request, callback, true, true,
        "Invalid configuration request data for dynamics node of kinematics " + kinNameOf(address) + ".",
        [&](flatbuffers::FlatBufferBuilder& builder, const Table* requested, flatbuffers::Offset<Table>& out) {
          return buildFB(address, builder, cfg, requested, out, callback);
        });
  }
  DlResult writeCfg(const std::string& address, const Variant* data, cfg::IKinCfg* cfg,
                    const ResponseCallback& callback) override {
    return writeKinTable<Table>(data, callback,
                                "Invalid configuration data for dynamics node of kinematics " + kinNameOf(address) + ".",
                                comm::datalayer::DL_FAILED,
                                [&](const Table* table) { return extractFB(address, table, cfg, callback); });
  }

  DlResult buildFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, const cfg::IKinCfg* cfg,
                   const Table* request, flatbuffers::Offset<Table>& out, const ResponseCallback& callback) {
    // Starts as a null offset and stays null when the request does not ask for the group; that is
    // how the code below knows to leave the field out. The nested table has to be finished before
    // KinCfgDynamicsBuilder is created, since FlatBuffers does not allow one table to be built
    // inside another open one.
    flatbuffers::Offset<NodeCfgKinFeedGroup::Table> group;
    if (request == nullptr || request->defaultFeedgroup() != nullptr) {
      // The request is passed as nullptr because the feed group has nothing to select: its buildFB
      // ignores that parameter and answers whole.
      const DlResult built = m_feedGroup.buildFB(address, builder, cfg, nullptr, group, callback);
      // Only a result that is negative as int32_t ends the read here. The callback went along with
      // the call, so the nested buildFB has already reported its own range error.
      if (static_cast<int32_t>(built) < 0) return built;
    }
    motion::core::fbtypes::KinCfgDynamicsBuilder table(builder);
    // With a request that lacks defaultFeedgroup, nothing is added and the answer is a valid but
    // empty table, still with DL_OK.
    if (!group.IsNull()) table.add_defaultFeedgroup(group);
    out = table.Finish();
    return comm::datalayer::DL_OK;
  }
  DlResult extractFB(const std::string& address, const Table* table, cfg::IKinCfg* cfg,
                     const ResponseCallback& callback) {
    // An absent nested table leaves the configured group alone and counts as success. A nested
    // table that is present but empty goes on to extractFB and sets FG_XYZ.
    if (table->defaultFeedgroup() == nullptr) return comm::datalayer::DL_OK;
    return m_feedGroup.extractFB(address, table->defaultFeedgroup(), cfg, callback);
  }
 private:
  NodeCfgKinFeedGroup m_feedGroup;
};

// Reading has two entries with different rules: readCfg honours the request's selection, buildFB
// ignores it. Both end in buildTable, which differs only by its withValue flag.
class NodeCfgKinPrepLimits : public NodeCfgFb<cfg::IKinCfg> {
 public:
  using Table = motion::core::fbtypes::KinCfgPrepLimits;

  explicit NodeCfgKinPrepLimits(IProviderMgr* providerMgr) : NodeCfgFb<cfg::IKinCfg>(providerMgr) {
    m_metaDataInfo =
        variableInfo(kinSectionInfo("configuration of preparation limits for a kinematics", "kinCfgPrepLimits.bfbs"));
  }

  // A read of this node alone: a request selects, without its field the
  // answer is empty.
  DlResult readCfg(const std::string& address, Variant& value, const Variant* request, cfg::IKinCfg* cfg,
                   const ResponseCallback& callback) override {
    return readKinTable<Table>(
        value, request, callback, true, true,
        "Invalid configuration request data for preparation limits of kinematics " + kinNameOf(address) + ".",
        [&](flatbuffers::FlatBufferBuilder& builder, const Table* requested, flatbuffers::Offset<Table>& out) {
          // Presence of the field in the request is what counts, not the number in it. No request
          // gives the value, a request carrying maxCmdsInBuffer gives the value, and a request
          // without it gives an empty table.
          out = buildTable(builder, cfg, requested == nullptr || hasField(requested, Table::VT_MAXCMDSINBUFFER));
          return DlResult(comm::datalayer::DL_OK);
        });
  }
  DlResult writeCfg(const std::string& address, const Variant* data, cfg::IKinCfg* cfg,
                    const ResponseCallback& callback) override {
    return writeKinTable<Table>(
        data, callback, "Invalid configuration data for preparation limits of kinematics " + kinNameOf(address) + ".",
        comm::datalayer::DL_FAILED, [&](const Table* table) { return extractFB(address, table, cfg, callback); });
  }

  // The composite configuration always carries the value, whatever it was asked.
  DlResult buildFB(const std::string&, flatbuffers::FlatBufferBuilder& builder, cfg::IKinCfg* cfg, const Table*,
                   flatbuffers::Offset<Table>& out, const ResponseCallback&) {
    out = buildTable(builder, cfg, true);
    return comm::datalayer::DL_OK;
  }
  DlResult extractFB(const std::string&, const Table* table, cfg::IKinCfg* cfg, const ResponseCallback&) {
    // A missing field keeps the configured size. Without this test the accessor would return the
    // schema default, and that would be stored as if it had been written.
    if (!hasField(table, Table::VT_MAXCMDSINBUFFER)) return comm::datalayer::DL_OK;
    // The item table raises values below its minimum itself and marks
    // the change.
    cfg->getFlatItems().setItem(cfg::KinCfgFlatItemsEnum::CMD_BUFFER_SIZE, std::uint64_t{table->maxCmdsInBuffer()});
    // The answer is DL_OK whatever the item table made of the number, so a value that was raised
    // still counts as a successful write.
    return comm::datalayer::DL_OK;
  }
 private:
  // Opens and finishes its table in one go, so the caller must not have another table open on the
  // same builder. The item is read as std::uint64_t, the same type extractFB stores it with.
  static flatbuffers::Offset<Table> buildTable(flatbuffers::FlatBufferBuilder& builder, cfg::IKinCfg* cfg,
                                               bool withValue) {
    motion::core::fbtypes::KinCfgPrepLimitsBuilder table(builder);
    if (withValue) {
      table.add_maxCmdsInBuffer(cfg->getFlatItems().getItem<std::uint64_t>(cfg::KinCfgFlatItemsEnum::CMD_BUFFER_SIZE));
    }
    return table.Finish();
  }
};

}  // namespace motion::core::provider_new
