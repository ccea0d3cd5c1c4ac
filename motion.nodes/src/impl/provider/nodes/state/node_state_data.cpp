// Constant catalogue nodes: the filters an axis may use.

#include <algorithm>

#include "axsStateFilterData_generated.h"
#include "motion/core/filter/low_pass_filter.h"
#include "motion/core/debug_trace.h"
#include "provider/nodes/state/node_state_nodes.h"

namespace motion::core::provider_new {

namespace dl = comm::datalayer;
namespace fbt = motion::core::fbtypes;

inline constexpr std::uint32_t DETAIL_DIAG_INTERFACE_MISSING = 0x0C560270;
inline constexpr std::uint32_t DETAIL_DIAG_NOT_IMPLEMENTED = 0x0C57010B;

namespace {

constexpr char FILTER_BASE[] = "motion/state/filter";

bool beginsWith(const std::string& text, const char* base) { return text.rfind(base, 0) == 0; }

flatbuffers::FlatBufferBuilder catalogueBuilder() {
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  builder.DedupVtables(true);
  return builder;
}

flatbuffers::Offset<fbt::AxsStateSingleFilterParam> createSingleFilterParamFB(flatbuffers::FlatBufferBuilder& b,
                                                                             const filter::ParamDescription& p) {
  const auto name = b.CreateString(p.name);
  const auto description = b.CreateString(p.description);
  const auto type = b.CreateString(p.valueType);
  const auto unit = b.CreateString(p.unit);
  return fbt::CreateAxsStateSingleFilterParam(b, name, description, p.flag, type, unit);
}

flatbuffers::Offset<fbt::AxsStateSingleFilterData> createSingleFilterDataFB(flatbuffers::FlatBufferBuilder& b,
                                                                           const std::string& filterName) {
  const std::uint32_t type = NodeStateFilterData::getFilterType(filterName.c_str());
  const filter::FilterDescription& record = filter::ALL_FILTER_DESCRIPTIONS[type];
  const auto name = b.CreateString(record.name);
  const auto description = b.CreateString(record.description);
  std::vector<flatbuffers::Offset<fbt::AxsCategory>> categories;
  for (const char* category : {"DRIVEAXS", "ENCODERAXS"}) {
    for (auto value : fbt::EnumValuesCategoryOfAxis()) {
      if (std::string(fbt::EnumNameCategoryOfAxis(value)) == category) {
        categories.push_back(fbt::CreateAxsCategory(b, value));
      }
    }
  }
  const auto categoryVector = b.CreateVector(categories);
  const auto param = createSingleFilterParamFB(b, record.param);
  return fbt::CreateAxsStateSingleFilterData(b, name, static_cast<fbt::FilterType>(type), categoryVector, param,
                                             description);
}

void invalidPath(const std::string& address, const NodeBase::ResponseCallback& callback) {
  MOV_TRACE_ERR("Invalid path %s given.", address.c_str());
  ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_ADDRESS, MAIN_DIAG_STATE, DETAIL_DIAG_INTERFACE_MISSING,
                                      "Invalid path %s given.", address.c_str());
}

}  // namespace

NodeStateFilterData::NodeStateFilterData(IProviderMgr* mgr, bool all) : NodeBase(mgr) {
  m_metaDataInfo.description = all ? "data of the supported filters" : "data of a single supported filter";
  m_metaDataInfo.nodeClass = 3;
  m_metaDataInfo.flags = 1;
}

TypeInformation NodeStateFilterData::getTypeInformation() const {
  return {{"motion/state/filter", "axsStateFilterData.bfbs"},
          {"motion/state/filter/filter", "axsStateSingleFilterData.bfbs"}};
}

std::vector<std::string> NodeStateFilterData::getAllFilterNames() {
  std::vector<std::string> names;
  for (const auto& record : filter::ALL_FILTER_DESCRIPTIONS) names.push_back(record.name);
  return names;
}

std::uint32_t NodeStateFilterData::getFilterType(const char* name) {
  if (name == nullptr) return 0;
  const auto names = getAllFilterNames();
  const auto at = std::find(names.begin(), names.end(), name);
  return at == names.end() ? 0 : static_cast<std::uint32_t>(at - names.begin());
}

void NodeStateFilterData::readAllData(Variant& out) {
  auto b = catalogueBuilder();
  std::vector<flatbuffers::Offset<fbt::AxsStateSingleFilterData>> filters;
  for (const std::string& name : getAllFilterNames()) filters.push_back(createSingleFilterDataFB(b, name));
  const auto vector = b.CreateVector(filters);
  b.Finish(fbt::CreateAxsStateFilterData(b, vector));
  out.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
}

bool NodeStateFilterData::readSingleData(const std::string& name, Variant& out, const ResponseCallback& callback) {
  const auto names = getAllFilterNames();
  if (std::find(names.begin(), names.end(), name) == names.end()) {
    MOV_TRACE_ERR("Invalid filter name %s", name.c_str());
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_HANDLE, MAIN_DIAG_STATE,
                                        DETAIL_DIAG_INTERFACE_MISSING, "Invalid filter name %s", name.c_str());
    return false;
  }
  auto b = catalogueBuilder();
  b.Finish(createSingleFilterDataFB(b, name));
  out.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return true;
}

void NodeStateFilterData::onBrowse(const std::string& address, const ResponseCallback& callback) {
  if (!beginsWith(address, FILTER_BASE)) {
    invalidPath(address, callback);
    return;
  }
  if (address == FILTER_BASE || address == std::string(FILTER_BASE) + "/*") {
    Variant out;
    out.setValue(getAllFilterNames());
    callback(dl::DL_OK, &out);
    return;
  }
  ProviderHelper::sendDlErrorResponse(callback, dl::DL_UNSUPPORTED, MAIN_DIAG_NODE, DETAIL_DIAG_NOT_IMPLEMENTED,
                                      "not implemented");
}

void NodeStateFilterData::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  if (!beginsWith(address, FILTER_BASE)) {
    invalidPath(address, callback);
    return;
  }
  const std::string rest = address.substr(sizeof FILTER_BASE - 1);
  Variant out;
  if (rest.empty()) {
    readAllData(out);
  } else if (!readSingleData(rest.substr(1), out, callback)) {
    return;
  }
  callback(dl::DL_OK, &out);
}

void NodeStateFilterData::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type = std::string("types/") + FILTER_BASE;
  if (address != FILTER_BASE) {
    type += "/filter";
    const std::string name = address.size() > sizeof FILTER_BASE ? address.substr(sizeof FILTER_BASE) : "";
    const auto names = getAllFilterNames();
    if (!name.empty() && name != "*" && std::find(names.begin(), names.end(), name) == names.end()) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_ADDRESS, MAIN_DIAG_STATE,
                                          DETAIL_DIAG_INTERFACE_MISSING, "Invalid address %s", address.c_str());
      return;
    }
  }
  ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, "", true);
}

}  // namespace motion::core::provider_new
