#pragma once
// The flex profiles of one axis by name: "flexprofileBasic" for flex-profile
// commands and the flex-profile step, "flexprofileCamIn" for cam-in.
// Changed on the configuration side while C callers and nodes look profiles
// up, so the map is guarded; a holder of a found profile keeps it alive
// after its removal.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "motion/sync/flexprofile.h"

namespace motion::sync {

inline constexpr const char* FLEXPROFILE_BASIC = "flexprofileBasic";
inline constexpr const char* FLEXPROFILE_CAM_IN = "flexprofileCamIn";
inline constexpr std::uint32_t FLEX_PROFILE_EXISTS = 0xF0990008u;
inline constexpr std::uint32_t FLEX_PROFILE_UNKNOWN = 0xF0990009u;

class IFlexprofileMgr {
 public:
  virtual ~IFlexprofileMgr() = default;
  virtual std::shared_ptr<IFlexprofile> findProfile(const std::string& name) const = 0;
  virtual std::uint32_t addProfile(const std::string& name) = 0;
  virtual std::uint32_t removeProfile(const std::string& name) = 0;
  virtual std::uint32_t renameProfile(const std::string& oldName, const std::string& newName) = 0;
  virtual void getProfileNames(std::vector<std::string>& names) const = 0;
  virtual bool getDirtyFlag() const = 0;
  virtual void clearDirtyFlag() = 0;
  virtual void setDirtyFlag() = 0;
  virtual void copyAllFlexprofilesFrom(const IFlexprofileMgr& other) = 0;
};

class FlexprofileMgr : public IFlexprofileMgr {
 public:
  explicit FlexprofileMgr(motion::core::dia::IDia* dia);
  ~FlexprofileMgr() override = default;
  FlexprofileMgr(const FlexprofileMgr&) = delete;
  FlexprofileMgr& operator=(const FlexprofileMgr&) = delete;

  std::shared_ptr<IFlexprofile> findProfile(const std::string& name) const override;
  std::uint32_t addProfile(const std::string& name) override;
  std::uint32_t removeProfile(const std::string& name) override;
  std::uint32_t renameProfile(const std::string& oldName, const std::string& newName) override;
  void getProfileNames(std::vector<std::string>& names) const override;
  bool getDirtyFlag() const override { return m_dirty.load(std::memory_order_relaxed); }
  void clearDirtyFlag() override { m_dirty.store(false, std::memory_order_relaxed); }
  void setDirtyFlag() override { m_dirty.store(true, std::memory_order_relaxed); }
  void copyAllFlexprofilesFrom(const IFlexprofileMgr& other) override;

  // State address of a profile, "*" for the axis name.
  static std::string createFlexprofileURI(const std::string& name);

 private:
  mutable std::mutex m_mutex;  // guards m_profiles; never held across a profile's own calls
  std::map<std::string, std::shared_ptr<IFlexprofile>> m_profiles;
  motion::core::dia::IDia* m_dia;
  std::atomic<bool> m_dirty{false};
};

namespace fbtypes {
struct AxsCfgSingleFlexProfile;
}
class IDiagCollector;

// Builders of group data for users of the library.
namespace FlexprofileHelper {

struct SegmentData {
  std::uint32_t law = 0;
  std::uint32_t master = 0;
  double gain = 0, range = 0, v0 = 0, v1 = 0;
  std::uint8_t limitSet = 0;  // nonzero: set A
};

struct SegmentDataAll {
  std::uint32_t law = 0;
  std::uint32_t master = 0;
  double gain = 0, range = 0, v0 = 0, v1 = 0, a0 = 0, a1 = 0, j0 = 0, j1 = 0, limV = 0, limA = 0, limJ = 0,
         lambda = 0;
};

// Copied in order into an event's segment, trigger, value and master.
struct EventData {
  std::uint64_t segment = 0;
  std::uint64_t trigger = 0;
  double value = 0;
  std::uint32_t master = 0;
};

FlexprofileGroupData createPointTableGroupData(const std::string& pointTableName);
FlexprofileGroupData createGroupAll(const std::vector<SegmentDataAll>& segments);
FlexprofileGroupData createGroup(const std::vector<SegmentData>& segments);
FlexprofileGroupData createGroup(const std::vector<SegmentData>& segments, const std::vector<EventData>& events);
// Reads one single-flex-profile table into its group of `profile` and
// validates it; every finding goes to the collector.
bool readFlexprofileFromFBS(const fbtypes::AxsCfgSingleFlexProfile* table, IFlexprofile& profile,
                            IDiagCollector& collector, const std::string& basePath);

}  // namespace FlexprofileHelper

}  // namespace motion::sync
