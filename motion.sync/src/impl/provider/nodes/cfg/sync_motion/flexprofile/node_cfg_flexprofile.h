#pragma once
// Configuration nodes of the flex profiles of an axis: one profile as a
// table, the whole basic object, its profile collection, the validation on
// request, and the cam-in object with its profiles.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "impl/provider/nodes/cfg/node_cfg_base.h"
#include "motion/sync/flexprofile_types.h"

namespace flatbuffers {
class FlatBufferBuilder;
template <typename T>
struct Offset;
template <typename T>
class Vector;
}  // namespace flatbuffers

namespace motion::sync::fbtypes {
struct AxsCfgSingleFlexProfile;
struct AxsCfgFlexProfileObj;
struct CfgFlexProfileUnits;
struct CfgFlexProfileSegment;
struct CfgFlexProfileEvent;
}  // namespace motion::sync::fbtypes

namespace motion::sync::provider {

struct SingleFlexprofileCfgData {
  std::string name;
  FlexprofileGroupData group;
};

using SingleProfileTables = flatbuffers::Vector<flatbuffers::Offset<fbtypes::AxsCfgSingleFlexProfile>>;

class NodeAxsCfgSingleFlexprofile : public NodeCfgBase {
 public:
  explicit NodeAxsCfgSingleFlexprofile(IProviderMgr& mgr);
  ~NodeAxsCfgSingleFlexprofile() override = default;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  TypeInformation getTypeInformation() const override;

  // Table and record (an empty callback drops the error answers).
  bool unpackFlatBuffer(const fbtypes::AxsCfgSingleFlexProfile* table, SingleFlexprofileCfgData& data,
                        const ResponseCallback& callback);
  bool unpackAllSingleProfilesFB(const SingleProfileTables& tables, std::vector<SingleFlexprofileCfgData>& list,
                                 const ResponseCallback& callback);
  static bool checkAndApplyFbDoubleValues(double value, double& target, const std::string& name,
                                          const ResponseCallback& callback, std::optional<double> lower = std::nullopt,
                                          std::optional<double> upper = std::nullopt);
  static bool extractUnitsFromFbs(const fbtypes::CfgFlexProfileUnits* units, FlexprofileGroupUnitsData& out,
                                  const ResponseCallback& callback);
  void createFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, const std::string& name,
                const std::shared_ptr<IFlexprofile>& object, flatbuffers::Offset<fbtypes::AxsCfgSingleFlexProfile>& out);
  void createSegmentsFB(
      const std::string& address, flatbuffers::FlatBufferBuilder& builder, const std::string& name,
      const std::shared_ptr<IFlexprofile>& object,
      flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fbtypes::CfgFlexProfileSegment>>>& out);
  void createEventsFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, const std::string& name,
                      const std::shared_ptr<IFlexprofile>& object,
                      flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fbtypes::CfgFlexProfileEvent>>>& out);
  void createUnitsFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, const std::string& name,
                     const std::shared_ptr<IFlexprofile>& object, flatbuffers::Offset<fbtypes::CfgFlexProfileUnits>& out);
  void createAllSingleProfilesFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder,
                                 const std::shared_ptr<IFlexprofile>& object,
                                 flatbuffers::Offset<SingleProfileTables>& out);

  // Writing into a flex profile object; the persisted-profile load calls
  // the first one.
  bool writeSingleProfileToCfg(const std::string& address, const std::shared_ptr<IFlexprofile>& object,
                               const std::string& name, const SingleFlexprofileCfgData& data,
                               const ResponseCallback& callback);
  bool writeAllSingleProfilesToCfg(const std::string& address, const std::shared_ptr<IFlexprofile>& object,
                                   const std::vector<SingleFlexprofileCfgData>& list, const ResponseCallback& callback);
  bool unpackVariant(const Variant* value, SingleFlexprofileCfgData& data, const ResponseCallback& callback);
};

class NodeAxsCfgFlexprofileObj : public NodeCfgBase {
 public:
  explicit NodeAxsCfgFlexprofileObj(IProviderMgr& mgr);
  ~NodeAxsCfgFlexprofileObj() override = default;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  TypeInformation getTypeInformation() const override;

  bool createFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder,
                const std::shared_ptr<IFlexprofile>& object, flatbuffers::Offset<fbtypes::AxsCfgFlexProfileObj>& out);
  bool unpackVariant(const Variant* value, std::vector<SingleFlexprofileCfgData>& list,
                     const ResponseCallback& callback);
  bool unpackFlatBuffer(const fbtypes::AxsCfgFlexProfileObj* table, std::vector<SingleFlexprofileCfgData>& list,
                        const ResponseCallback& callback);

 protected:
  NodeAxsCfgSingleFlexprofile m_single;
};

class NodeAxsCfgFlexprofileAllProfiles : public NodeCfgBase {
 public:
  explicit NodeAxsCfgFlexprofileAllProfiles(IProviderMgr& mgr);
  ~NodeAxsCfgFlexprofileAllProfiles() override = default;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
};

class NodeAxsCfgFlexprofileValidate : public NodeCfgBase {
 public:
  explicit NodeAxsCfgFlexprofileValidate(IProviderMgr& mgr);
  ~NodeAxsCfgFlexprofileValidate() override = default;
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
};

class NodeAxsCfgCamInObj : public NodeCfgBase {
 public:
  explicit NodeAxsCfgCamInObj(IProviderMgr& mgr);
  ~NodeAxsCfgCamInObj() override = default;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  TypeInformation getTypeInformation() const override;
  bool createFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder,
                const std::shared_ptr<IFlexprofile>& object, flatbuffers::Offset<fbtypes::AxsCfgFlexProfileObj>& out);

 private:
  NodeAxsCfgSingleFlexprofile m_single;
};

class NodeAxsCfgCamInAllProfiles : public NodeCfgBase {
 public:
  explicit NodeAxsCfgCamInAllProfiles(IProviderMgr& mgr);
  ~NodeAxsCfgCamInAllProfiles() override = default;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
};

class NodeAxsCfgCamInSingleFlexprofile : public NodeCfgBase {
 public:
  explicit NodeAxsCfgCamInSingleFlexprofile(IProviderMgr& mgr);
  ~NodeAxsCfgCamInSingleFlexprofile() override = default;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  TypeInformation getTypeInformation() const override;

 private:
  NodeAxsCfgSingleFlexprofile m_single;
};

}  // namespace motion::sync::provider
