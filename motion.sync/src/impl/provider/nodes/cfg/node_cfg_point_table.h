#pragma once
// Configuration nodes of the system's point tables (cam tables): the
// collection and one table by name.

#include <cstdint>
#include <string>
#include <vector>

#include "impl/provider/nodes/cfg/node_cfg_base.h"
#include "motion/sync/cam_table.h"

namespace flatbuffers {
template <typename T>
class Vector;
}
namespace motion::sync::fbtypes {
struct SysCfgSinglePointTable;
}

namespace motion::sync::provider {

// A cam table holds at most this many points.
inline constexpr std::size_t MAX_POINT_TABLE_POINTS = 1024;

class NodeSysCfgPointTableSingle : public NodeCfgBase {
 public:
  explicit NodeSysCfgPointTableSingle(IProviderMgr& mgr);
  ~NodeSysCfgPointTableSingle() override = default;
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

  bool getPointsFromFBS(std::vector<std::int32_t>& points, const flatbuffers::Vector<double>* values,
                        const ResponseCallback& callback);
  bool extractFlatbufferToCamStruct(CamTableUserData& data, const fbtypes::SysCfgSinglePointTable& table,
                                    const ResponseCallback& callback);
  DlResult createFBSfromCamStruct(Variant& answer, const CamTableCfg& cfg);
};

class NodeSysCfgPointTablesAll : public NodeCfgBase {
 public:
  explicit NodeSysCfgPointTablesAll(IProviderMgr& mgr);
  ~NodeSysCfgPointTablesAll() override = default;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
};

}  // namespace motion::sync::provider
