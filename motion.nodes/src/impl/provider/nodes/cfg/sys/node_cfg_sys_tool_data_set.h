/*
 * Declares the node that exchanges a tool data set as a FlatBuffers table. Reads and writes enter
 * through the inherited NodeCfgFb frame, which looks up the ISysCfg of the addressed object and
 * then calls readCfg or writeCfg here. Create, remove, browse and metadata requests go to the
 * overrides directly. The static accessors need only the interface and the address, no node
 * instance, so other nodes can be given them as plain functions.
 */
#pragma once
// motion/cfg/functions/tool-data/sets/*: the tool data sets (offset,
// orientation, radius, each with its units, and the edge orientation), the
// converters between the kernel's record and the table, and the per-field
// accessors.

#include <functional>
#include <memory>

#include "provider/nodes/cfg/sys/node_cfg_sys_common.h"
#include "sysCfgToolDataSet_generated.h"

namespace motion::core::provider_new {

namespace sys_cfg {

// Values 0, offsets and radius in metre, angles in degree, edge 0.
template <>
cfg::ToolDataSet defaultRecord<cfg::ToolDataSet>();

}  // namespace sys_cfg

class NodeCfgSysToolDataSet : public NodeCfgFb<cfg::ISysCfg> {
 public:
  using Table = motion::core::fbtypes::SysCfgToolDataSet;
  using Record = cfg::ToolDataSet;

  explicit NodeCfgSysToolDataSet(IProviderMgr* providerMgr);

  // Returns an offset inside the caller's builder, so no other table may be under construction
  // there during the call, and the caller has to finish the buffer before setFlatbuffersValue can
  // read it.
  static flatbuffers::Offset<Table> generateFlatbufferData(flatbuffers::FlatBufferBuilder& builder,
                                                           const std::string& name, const cfg::ToolDataSet& record);
  static DlResult extractFlatbufferData(const Table* table, std::string& name, cfg::ToolDataSet& record,
                                        const ResponseCallback& callback);

  // The frame does not wrap create, remove and browse: each override has to find its own interface
  // and see that the callback is answered.
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  // A result of zero or above makes the frame send out. DL_FAILED tells it that callback was
  // already used, so returning it without an answer leaves the client waiting; after any other
  // failure code the frame sends its own error, so the callback must still be unused.
  DlResult readCfg(const std::string& address, Variant& out, const Variant* in, cfg::ISysCfg* config,
                   const ResponseCallback& callback) override;
  // The callback is the frame's collector. Its first report becomes the answer even if the
  // returned result says otherwise; the result counts only when nothing was reported.
  DlResult writeCfg(const std::string& address, const Variant* data, cfg::ISysCfg* config,
                    const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

  static DlResult getOffsetXyz(cfg::ISysCfg& c, const std::string& a, double* out, std::uint8_t count);
  // Unlike the getter, which is told the size of its buffer, the setter gets a bare pointer
  // without a count. The caller must make sure that enough values lie behind it.
  static DlResult setOffsetXyz(cfg::ISysCfg& c, const std::string& a, const double*& values);
  static DlResult getOffsetXyzUnits(cfg::ISysCfg& c, const std::string& a, std::vector<std::string>& out);
  static DlResult setOffsetXyzUnits(cfg::ISysCfg& c, const std::string& a, const std::vector<std::string>& units);
  static DlResult getRotationZyz(cfg::ISysCfg& c, const std::string& a, double* out, std::uint8_t count);
  static DlResult setRotationZyz(cfg::ISysCfg& c, const std::string& a, const double*& values);
  static DlResult getRotationZyzUnits(cfg::ISysCfg& c, const std::string& a, std::vector<std::string>& out);
  static DlResult setRotationZyzUnits(cfg::ISysCfg& c, const std::string& a, const std::vector<std::string>& units);
  static DlResult getRadius(cfg::ISysCfg& c, const std::string& a, double* out, std::uint8_t count);
  static DlResult setRadius(cfg::ISysCfg& c, const std::string& a, const double*& values);
  static DlResult getRadiusUnit(cfg::ISysCfg& c, const std::string& a, std::vector<std::string>& out);
  static DlResult setRadiusUnit(cfg::ISysCfg& c, const std::string& a, const std::vector<std::string>& units);
  static DlResult getToolDataEdgeOri(const cfg::ISysCfg& c, const std::string& a, unsigned int& out);
  static DlResult setToolDataEdgeOri(cfg::ISysCfg& c, const std::string& a, const unsigned int& value);

 private:
  using Units = flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>;
  using Entries = std::shared_ptr<const cfg::ToolDataEntry>;
  using Setter = std::function<bool(const std::string&, const cfg::ToolDataEntry*)>;

  static bool readUnits(bool present, const Units* units, std::size_t count, UnitObjType kind,
                        cfg::ToolDataEntry* entries);
  static bool readUnit(bool present, const flatbuffers::String* unit, UnitObjType kind, cfg::ToolDataEntry& entry);
  static bool copyToVector(const cfg::ToolDataEntry* entries, std::size_t count, UnitObjType kind,
                           std::vector<double>& values, std::vector<std::string>& units);
  static DlResult getValues(const Entries& entries, const std::string& name, UnitObjType kind, const char* field,
                            double* out, std::size_t count);
  // The entries are shared as const, so they cannot be changed in place: altered values have to go
  // into a copy that is handed to the setter under the set's name. Holding the shared pointer
  // keeps the old entries alive meanwhile.
  static DlResult setValues(const Entries& entries, const double* values, const std::string& name, UnitObjType kind,
                            const char* field, std::size_t count, const Setter& setter);
  static DlResult getUnits(const Entries& entries, const std::string& name, const char* field,
                           std::vector<std::string>& out, std::size_t count);
  static DlResult setUnits(const Entries& entries, const std::vector<std::string>& units, const std::string& name,
                           UnitObjType kind, const char* field, std::size_t count, const Setter& setter);
};

}  // namespace motion::core::provider_new
