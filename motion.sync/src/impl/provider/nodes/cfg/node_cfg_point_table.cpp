#include "impl/provider/nodes/cfg/node_cfg_point_table.h"

#include <cmath>
#include <memory>

#include <flatbuffers/flatbuffers.h>

#include "motion/sync/frame.h"
#include "motion/sync/i_cam_table_mgr.h"
#include "motion/sync/node_addresses.h"
#include "sysCfgSinglePointTable_generated.h"

namespace motion::sync::provider {

using namespace comm::datalayer;
namespace dc = diag_codes;
namespace fb = motion::sync::fbtypes;

namespace {

constexpr std::uint32_t MAIN_KIN = 0x090F0052;
constexpr std::uint32_t MAIN_SYS = 0x090F0053;
constexpr std::uint32_t DETAIL_IN_USE = 0x0C550632;

bool failed(std::uint32_t r) { return static_cast<std::int32_t>(r) < 0; }

std::shared_ptr<ICamTableMgr> managerOrRefuse(const ResponseCallback& callback, const char* text) {
  std::shared_ptr<ICamTableMgr> mgr = Frame::getInstance().getCamTableMgr();
  if (mgr == nullptr) {
    sendError(callback, DL_INVALID_HANDLE, dc::MAIN_NOT_IMPLEMENTED, dc::DETAIL_INTERFACE, "%s", text);
  }
  return mgr;
}

bool checkName(const std::string& name) {
  const auto* h = providerHelper();
  return h != nullptr && h->checkName != nullptr && h->checkName(name);
}

}  // namespace

NodeSysCfgPointTableSingle::NodeSysCfgPointTableSingle(IProviderMgr& mgr) : NodeCfgBase(mgr) {
  m_metaData.description = "Configuration of a single point table";
  m_metaData.bfbsPath = "sysCfgSinglePointTable.bfbs";
  m_metaData.nodeClass = NODE_CLASS_RESOURCE;
  m_metaData.flags = OP_READ | OP_WRITE | OP_DELETE;
}

void NodeSysCfgPointTableSingle::onCreate(const std::string&, const Variant* data, const ResponseCallback& callback) {
  const std::shared_ptr<ICamTableMgr> mgr = managerOrRefuse(callback, "Point table manager not set");
  if (mgr == nullptr) return;
  if (data == nullptr || data->getType() != VariantType::STRING) {
    sendError(callback, DL_TYPE_MISMATCH, MAIN_KIN, dc::DETAIL_DEFAULT, "%s", "Wrong type of data");
    return;
  }
  const std::string name = data->getString() != nullptr ? data->getString() : "";
  if (!checkName(name)) {
    sendError(callback, DL_INVALID_VALUE, MAIN_KIN, dc::DETAIL_DEFAULT, "Value does not fit to naming conventions: %s",
              name.c_str());
    return;
  }
  if (failed(mgr->addCamTable(name))) {
    sendError(callback, DL_INVALID_VALUE, MAIN_SYS, dc::DETAIL_DEFAULT, "Point table name %s already exists",
              name.c_str());
    return;
  }
  mgr->setDirtyFlag();
  callback(DL_OK, nullptr);
}

void NodeSysCfgPointTableSingle::onRemove(const std::string& address, const ResponseCallback& callback) {
  const std::shared_ptr<ICamTableMgr> mgr = managerOrRefuse(callback, "Point table manager not set");
  if (mgr == nullptr) return;
  std::string name;
  if (!getCamTableName(address, name)) {
    sendError(callback, DL_INVALID_ADDRESS, MAIN_KIN, dc::DETAIL_DEFAULT, "Address %s don't exists", address.c_str());
    return;
  }
  if (failed(mgr->removeCamTable(name))) {
    sendError(callback, DL_INVALID_ADDRESS, MAIN_SYS, dc::DETAIL_DEFAULT, "Point table %s can't be removed",
              name.c_str());
    return;
  }
  mgr->setDirtyFlag();
  callback(DL_OK, nullptr);
}

void NodeSysCfgPointTableSingle::onBrowse(const std::string&, const ResponseCallback& callback) {
  const std::shared_ptr<ICamTableMgr> mgr = managerOrRefuse(callback, "Point table manager not set");
  if (mgr == nullptr) return;
  answerStrings(callback, mgr->getCamTableNames());
}

bool NodeSysCfgPointTableSingle::getPointsFromFBS(std::vector<std::int32_t>& points,
                                                  const flatbuffers::Vector<double>* values,
                                                  const ResponseCallback& callback) {
  points.clear();
  if (values == nullptr) return true;
  for (flatbuffers::uoffset_t index = 0; index < values->size(); ++index) {
    const double v = values->Get(index);
    const char* reason = nullptr;
    if (std::isnan(v)) {
      reason = "is not a number";
    } else if (std::isinf(v)) {
      reason = "is infinite";
    } else if (v < -1.0e15) {
      reason = "less than default numerical limit";
    } else if (v > 1.0e15) {
      reason = "greater than default numerical limit";
    }
    if (reason != nullptr) {
      sendError(callback, DL_INVALID_VALUE, MAIN_SYS, dc::DETAIL_DEFAULT, "Invalid point table point %u: %s", index,
                reason);
      return false;
    }
    if (v < -1000.0 || v > 1000.0) {
      const bool low = v < -1000.0;
      sendError(callback, DL_INVALID_VALUE, MAIN_SYS, dc::DETAIL_DEFAULT,
                "Invalid point table point %u: value too %s (limit is %0.1f)", index, low ? "low" : "high",
                low ? -1000.0 : 1000.0);
      return false;
    }
    points.push_back(static_cast<std::int32_t>(std::llround(v * 1000000.0)));
  }
  return true;
}

bool NodeSysCfgPointTableSingle::extractFlatbufferToCamStruct(CamTableUserData& data,
                                                              const fb::SysCfgSinglePointTable& table,
                                                              const ResponseCallback& callback) {
  if (!getPointsFromFBS(data.points, table.points(), callback)) return false;
  const std::int8_t type = table.interpolationType();
  if (type > 2) {
    sendError(callback, DL_INVALID_VALUE, MAIN_SYS, dc::DETAIL_DEFAULT, "Invalid interpolation type %u",
              static_cast<unsigned>(type));
    return false;
  }
  data.interpolationType = static_cast<std::uint32_t>(static_cast<std::int32_t>(type));
  if (table.comment() != nullptr) data.text = table.comment()->str();
  return true;
}

DlResult NodeSysCfgPointTableSingle::createFBSfromCamStruct(Variant& answer, const CamTableCfg& cfg) {
  const CamTableUserData& data = cfg.userData;
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  const auto n = builder.CreateString(cfg.name);
  flatbuffers::Offset<flatbuffers::Vector<double>> points;
  if (!data.points.empty()) {
    std::vector<double> values;
    values.reserve(data.points.size());
    for (std::int32_t p : data.points) values.push_back(p / 1000000.0);
    points = builder.CreateVector(values);
  }
  const auto comment = builder.CreateString(data.text);
  fb::SysCfgSinglePointTableBuilder b(builder);
  b.add_name(n);
  if (!data.points.empty()) b.add_points(points);
  b.add_interpolationType(static_cast<std::int8_t>(data.interpolationType & 0xFFu));
  b.add_comment(comment);
  builder.Finish(b.Finish());
  answer.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return DL_OK;
}

void NodeSysCfgPointTableSingle::onRead(const std::string& address, const Variant*,
                                        const ResponseCallback& callback) {
  const std::shared_ptr<ICamTableMgr> mgr = managerOrRefuse(callback, "Point table manager not set");
  if (mgr == nullptr) return;
  std::string name;
  if (!getCamTableName(address, name)) {
    sendError(callback, DL_INVALID_ADDRESS, MAIN_KIN, dc::DETAIL_DEFAULT, "Address %s doesn't exists",
              address.c_str());
    return;
  }
  CamTableCfg cfg;
  cfg.name = name;
  if (failed(mgr->getCamTable(name, cfg.userData))) {
    sendError(callback, DL_INVALID_ADDRESS, MAIN_SYS, dc::DETAIL_DEFAULT, "Point table %s can't be read", name.c_str());
    return;
  }
  Variant answer;
  createFBSfromCamStruct(answer, cfg);
  callback(DL_OK, &answer);
}

void NodeSysCfgPointTableSingle::onWrite(const std::string& address, const Variant* data,
                                         const ResponseCallback& callback) {
  const std::shared_ptr<ICamTableMgr> mgr = managerOrRefuse(callback, "Point table manager not set");
  if (mgr == nullptr) return;
  std::string name;
  if (!getCamTableName(address, name)) {
    sendError(callback, DL_INVALID_ADDRESS, MAIN_KIN, dc::DETAIL_DEFAULT, "Address %s don't exists", address.c_str());
    return;
  }
  const fb::SysCfgSinglePointTable* table = nullptr;
  if (data != nullptr && data->getType() == VariantType::FLATBUFFERS && data->getData() != nullptr &&
      data->getSize() >= 12) {
    const auto* bytes = static_cast<const std::uint8_t*>(data->getData());
    flatbuffers::Verifier verifier(bytes, data->getSize(), 64, 1000000);
    if (verifier.VerifyBuffer<fb::SysCfgSinglePointTable>(nullptr)) {
      table = flatbuffers::GetRoot<fb::SysCfgSinglePointTable>(bytes);
    }
  }
  if (table == nullptr) {
    sendError(callback, DL_TYPE_MISMATCH, MAIN_SYS, dc::DETAIL_DEFAULT, "%s", "Invalid point table configuration data");
    return;
  }
  // A cam table has room for 1024 points; more would be cut or overrun.
  if (table->points() != nullptr && table->points()->size() > MAX_POINT_TABLE_POINTS) {
    sendError(callback, DL_INVALID_VALUE, MAIN_SYS, dc::DETAIL_DEFAULT,
              "Invalid point table: %u points given (limit is %u)", table->points()->size(),
              static_cast<unsigned>(MAX_POINT_TABLE_POINTS));
    return;
  }
  CamTableUserData content;
  if (!extractFlatbufferToCamStruct(content, *table, callback)) return;
  if (failed(mgr->setCamTable(name, content))) {
    sendError(callback, DL_INVALID_ADDRESS, MAIN_SYS, DETAIL_IN_USE, "Point table: %s", name.c_str());
    return;
  }
  mgr->setDirtyFlag();
  callback(DL_OK, nullptr);
}

void NodeSysCfgPointTableSingle::onMetadata(const std::string& address, const ResponseCallback& callback) {
  if (address != cfg::SINGLE_CAM_TABLE) {
    const std::shared_ptr<ICamTableMgr> mgr = managerOrRefuse(callback, "Point table manager not set");
    if (mgr == nullptr) return;
    std::string name;
    if (!getCamTableName(address, name)) {
      sendError(callback, DL_INVALID_ADDRESS, MAIN_KIN, dc::DETAIL_DEFAULT, "Address %s don't exists",
                address.c_str());
      return;
    }
    bool known = false;
    for (const auto& n : mgr->getCamTableNames()) known = known || n == name;
    if (!known) {
      sendError(callback, DL_INVALID_ADDRESS, MAIN_KIN, dc::DETAIL_DEFAULT, "Address %s doesn't exists",
                address.c_str());
      return;
    }
  }
  std::string type;
  if (!createBasicTypeString(address, VariantType::STRING, type, callback)) return;
  sendMetaData2(typeAddressOf(cfg::ALL_CAM_TABLES), type, m_metaData, callback, std::string(), true, std::string());
}

NodeSysCfgPointTablesAll::NodeSysCfgPointTablesAll(IProviderMgr& mgr) : NodeCfgBase(mgr) {
  m_metaData.description = "Configuration of all point tables";
  m_metaData.bfbsPath = "sysCfgAllPointTables.bfbs";
  m_metaData.nodeClass = NODE_CLASS_COLLECTION;
  m_metaData.flags = OP_CREATE;
}

void NodeSysCfgPointTablesAll::onBrowse(const std::string&, const ResponseCallback& callback) {
  const std::shared_ptr<ICamTableMgr> mgr = managerOrRefuse(callback, "Cam table manager not set");
  if (mgr == nullptr) return;
  answerStrings(callback, mgr->getCamTableNames());
}

void NodeSysCfgPointTablesAll::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  if (!createBasicTypeString(address, VariantType::STRING, type, callback)) return;
  sendMetaData(type, m_metaData, callback, std::string(), true);
}

}  // namespace motion::sync::provider
