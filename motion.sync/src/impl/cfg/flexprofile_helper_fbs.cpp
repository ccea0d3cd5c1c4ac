// Reading a single flex profile from its configuration table, as the
// configuration node unpacks it.

#include <memory>
#include <new>

#include "motion/sync/diag_collector.h"
#include "motion/sync/flexprofile_mgr.h"
#include "provider/nodes/cfg/sync_motion/flexprofile/node_cfg_flexprofile.h"
#include "provider/provider_mgr.h"

namespace motion::sync::FlexprofileHelper {

namespace {
constexpr std::uint32_t DETAIL_FLEX_FBS = 0x0C550501u;
}

// Unpacks the table into a record, writes it to the profile and validates it there. True means
// that all of these steps succeeded; after a failed validation the group still exists in the
// profile with the new content.
bool readFlexprofileFromFBS(const fbtypes::AxsCfgSingleFlexProfile* table, IFlexprofile& profile,
                            IDiagCollector& collector, const std::string& basePath) {
  if (table == nullptr) {
    collector.addDiagnosis(DETAIL_FLEX_FBS, basePath + "/", "%s", "No FlexProfile flatbuffer specified");
    return false;
  }
  // Declared before node so that it is destroyed after it, as node is built on a reference to it.
  std::unique_ptr<provider::ProviderMgr> mgr;
  std::unique_ptr<provider::NodeAxsCfgSingleFlexprofile> node;
  try {
    mgr = std::make_unique<provider::ProviderMgr>();
    node = std::make_unique<provider::NodeAxsCfgSingleFlexprofile>(*mgr);
  } catch (const std::exception&) {
    collector.addDiagnosis(DETAIL_FLEX_FBS, basePath + "/", "%s", "Could not unpack FlexProfile flatbuffer data");
    return false;
  }
  provider::SingleFlexprofileCfgData record;
  const bool unpacked = node->unpackFlatBuffer(table, record, {});
  // An unnamed profile goes to group "0", while source keeps the empty name and ends in a slash.
  const std::string name = record.name.empty() ? std::string("0") : record.name;
  const std::string source = basePath + "/" + record.name;
  if (!unpacked) {
    collector.addDiagnosis(DETAIL_FLEX_FBS, source, "%s", "Could not unpack FlexProfile flatbuffer data");
    return false;
  }
  // The node's write without the manager's dirty mark: the profile here
  // need not belong to an axis the node can resolve.
  DiagDataRT diag;
  // Findings of the write stay local; the caller gets one summary entry instead.
  DiagCollector writeFindings;
  // createGroup has to come first, since setGroup refuses a group that is not present.
  if (flex_result::failed(profile.createGroup(name, source, diag)) ||
      flex_result::failed(profile.setGroup(name, record.group, source, writeFindings))) {
    collector.addDiagnosis(DETAIL_FLEX_FBS, source, "%s", "Could not write FlexProfile data into FlexProfile object");
    return false;
  }
  DiagCollector validation;
  if (flex_result::failed(profile.validate(name, source, validation))) {
    for (const auto& e : validation.getAllDiag()) {
      // The text goes through "%s" so that a percent sign in it is not read as a format.
      collector.addDiagnosis(e.m_detailDiag, e.m_objName, "%s", e.m_text.c_str());
    }
    return false;
  }
  return true;
}

}  // namespace motion::sync::FlexprofileHelper
