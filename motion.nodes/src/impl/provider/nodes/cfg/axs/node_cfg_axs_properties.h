/*
 * Maps an axis's type, modulo flag, modulo value and category to one table and back. The first
 * three come from the configuration passed in, whereas the category is derived from the axis
 * object found by address and translated by the embedded category node. A read without a request
 * goes through buildFB and returns everything; a read with one returns just the fields it carries.
 * A write runs through extractFB, which fetches the configuration again after handling a category,
 * before it touches the other fields.
 */
#pragma once
// motion/axs/*/cfg/properties: axis type, modulo flag and value, and the
// category, whose switch replaces the axis's configuration interface.

#include "axsCfgProperties_generated.h"
#include "provider/nodes/cfg/axs/node_cfg_axs_category.h"
#include "provider/nodes/cfg/axs/node_cfg_axs_helpers.h"

namespace motion::core::provider_new {

class NodeCfgAxsProperties : public NodeCfgFb<cfg::IAxsCfg> {
 public:
  using Table = motion::core::fbtypes::AxsCfgProperties;

  explicit NodeCfgAxsProperties(IProviderMgr* providerMgr)
      : NodeCfgFb<cfg::IAxsCfg>(providerMgr), m_category(providerMgr) {
    m_metaDataInfo = variableInfo(describedInfo());
  }

  DlResult readCfg(const std::string& address, Variant& value, const Variant* request, cfg::IAxsCfg* cfg,
                   const ResponseCallback& callback) override {
    flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
    // Makes the builder store scalars that equal their schema default. Without it such a modulo
    // flag or value would be left out, and a presence check on the answer would take it for
    // missing.
    builder.ForceDefaults(true);
    if (request == nullptr) {
      flatbuffers::Offset<Table> table;
      const DlResult built = buildFB(address, builder, cfg, nullptr, table, callback);
      // buildFB has sent the error answer by now and left the table offset null, so the buffer
      // must not be finished.
      if (static_cast<int32_t>(built) < 0) return built;
      builder.Finish(table);
      setFlatbuffersValue(value, builder);
      return comm::datalayer::DL_OK;
    }
    const Table* requested = verifiedCfgTable<Table>(request);
    if (requested == nullptr) {
      return axsFail(callback, comm::datalayer::DL_TYPE_MISMATCH, "%s",
                     "Invalid axis properties configuration request data.");
    }
    // The axis object is needed for the category alone, yet it is looked up for every request: an
    // unknown address fails even if just the modulo flag is asked for. A lookup that succeeds but
    // yields null is reported as an invalid address.
    IObjAxs* axis = nullptr;
    const DlResult found = getObjectData(address, axis);
    if (static_cast<int32_t>(found) < 0 || axis == nullptr) {
      ProviderHelper::sendDlErrorResponse(callback, static_cast<int32_t>(found) < 0 ? found : DlResult(comm::datalayer::DL_INVALID_ADDRESS),
                                          MAIN_DIAG_AXS_CFG, DETAIL_AXS_ADDRESS, "%s", "Address invalid");
      return comm::datalayer::DL_FAILED;
    }
    // Strings and the nested category table are created first, because FlatBuffers does not allow
    // them while the outer table is open. The offset stays null if the type was not requested.
    flatbuffers::Offset<flatbuffers::String> type;
    if (hasField(requested, Table::VT_AXSTYPE)) type = builder.CreateString(axsTypeToString(cfg->getAxisType()));
    std::vector<FBWriteData> entries = {
        {UnitValueType::POSITION, cfg->getAxisModuloValue(), requested->moduloValueUnit(), 0.0, {}}};
    // The value's own field decides, not its unit. A request carrying moduloValue and a unit gets
    // both back; one carrying moduloValueUnit alone gets neither.
    const bool withValue = hasField(requested, Table::VT_MODULOVALUE);
    if (withValue && !prepareFlatbufferWrite(address, entries, builder, callback)) return comm::datalayer::DL_FAILED;
    flatbuffers::Offset<NodeCfgAxsCategory::Table> category;
    const bool withCategory = hasField(requested, Table::VT_CATEGORY);
    if (withCategory) {
      NodeCfgAxsCategory::CategoryOfAxis c{};
      if (!m_category.categoryInternalToFlatbuffer(axsCategoryOf(axis), c)) {
        ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_CONFIGURATION, MAIN_DIAG_AXS_CFG,
                                            DETAIL_AXS_CATEGORY, "%s", "The given category is invalid");
        return comm::datalayer::DL_FAILED;
      }
      category = m_category.buildFB(builder, c);
    }
    // From here to Finish only ready values and offsets may be added. The conditions repeat the
    // ones above, so each added offset was created for this request.
    motion::core::fbtypes::AxsCfgPropertiesBuilder table(builder);
    if (hasField(requested, Table::VT_AXSTYPE)) table.add_axsType(type);
    if (withValue) {
      table.add_moduloValue(entries[0].value);
      table.add_moduloValueUnit(entries[0].unitOffset);
    }
    if (withCategory) table.add_category(category);
    if (hasField(requested, Table::VT_MODULO)) table.add_modulo(cfg->getAxisModulo());
    builder.Finish(table.Finish());
    setFlatbuffersValue(value, builder);
    return comm::datalayer::DL_OK;
  }

  DlResult writeCfg(const std::string& address, const Variant* data, cfg::IAxsCfg* cfg,
                    const ResponseCallback& callback) override {
    const Table* table = verifiedCfgTable<Table>(data);
    if (table == nullptr) {
      return axsFail(callback, comm::datalayer::DL_TYPE_MISMATCH, "%s", "Invalid axis properties configuration data.");
    }
    // extractFB takes the pointer by reference and may redirect this local copy to another
    // configuration, or to null. The caller of writeCfg keeps its own pointer unchanged.
    return extractFB(address, table, cfg, callback);
  }

  DlResult buildFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, cfg::IAxsCfg* cfg,
                   const Table* request, flatbuffers::Offset<Table>& out, const ResponseCallback& callback) {
    // One copy supplies type, modulo flag and modulo value, so the three belong to the same
    // getProperties call.
    const cfg::AxsPropertiesT properties = cfg->getProperties();
    const auto type = builder.CreateString(axsTypeToString(properties.type));
    IObjAxs* axis = nullptr;
    const DlResult found = getObjectData(address, axis);
    if (static_cast<int32_t>(found) < 0 || axis == nullptr) {
      ProviderHelper::sendDlErrorResponse(callback, static_cast<int32_t>(found) < 0 ? found : DlResult(comm::datalayer::DL_INVALID_ADDRESS),
                                          MAIN_DIAG_SYS_CFG, DETAIL_AXS_ADDRESS, "%s", "Axis object not found");
      return comm::datalayer::DL_FAILED;
    }
    // Without a request no unit is named for the modulo value; readCfg calls this method in just
    // that way.
    std::vector<FBWriteData> entries = {{UnitValueType::POSITION, properties.moduloValue,
                                         request != nullptr ? request->moduloValueUnit() : nullptr, 0.0, {}}};
    if (!prepareFlatbufferWrite(address, entries, builder, callback)) return comm::datalayer::DL_FAILED;
    NodeCfgAxsCategory::CategoryOfAxis c{};
    if (!m_category.categoryInternalToFlatbuffer(axsCategoryOf(axis), c)) {
      ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_CONFIGURATION, MAIN_DIAG_AXS_CFG,
                                          DETAIL_AXS_REFUSED, "%s", "The given category is invalid");
      return comm::datalayer::DL_FAILED;
    }
    // The nested table has to be complete before the outer builder starts on the next line.
    const auto category = m_category.buildFB(builder, c);
    motion::core::fbtypes::AxsCfgPropertiesBuilder table(builder);
    table.add_moduloValue(entries[0].value);
    table.add_category(category);
    table.add_moduloValueUnit(entries[0].unitOffset);
    table.add_axsType(type);
    table.add_modulo(properties.modulo);
    out = table.Finish();
    return comm::datalayer::DL_OK;
  }

  // Category first; a switch replaces the configuration, which the caller
  // then uses for everything after.
  DlResult extractFB(const std::string& address, const Table* table, cfg::IAxsCfg*& cfg,
                     const ResponseCallback& callback) {
    // Collects refusals so that later fields are still tried. The early returns below are the
    // exceptions: they leave the remaining fields unapplied.
    bool ok = true;
    if (table->category() != nullptr) {
      const cfg::AxsCategory category =
          m_category.categoryFlatbufferToInternal(table->category()->category(), callback);
      // An invalid value has been answered; the switch refuses UNDEFINED itself.
      if (static_cast<int32_t>(m_category.processAxsCategory(category, address, callback)) < 0) ok = false;
      // Fetched again even if the switch was refused, since the old pointer may not be used after
      // processAxsCategory. If the lookup fails, cfg becomes null so that nobody continues with
      // the replaced object.
      cfg::IAxsCfg* again = nullptr;
      if (static_cast<int32_t>(getObjectCfg(address, again)) < 0 || again == nullptr) {
        cfg = nullptr;
        return comm::datalayer::DL_FAILED;
      }
      cfg = again;
    }
    // An absent type is skipped, but an unknown one ends the write before the modulo fields. For
    // the bytes LINEAR, NUL, X a plain strcmp would stop at the NUL and match LINEAR; the search
    // finds the NUL at index 6 and yields AXS_TYPE_UNDEFINED instead.
    if (table->axsType() != nullptr) {
      const std::string text = table->axsType()->str();
      // The whole text counts: one with a NUL inside names no type.
      const cfg::AxsType type =
          text.find('\0') == std::string::npos ? stringToAxsType(text.c_str()) : AXS_TYPE_UNDEFINED;
      if (type == AXS_TYPE_UNDEFINED) {
        return axsFail(callback, comm::datalayer::DL_INVALID_VALUE, "%s", "Axis type missing.");
      }
      if (!cfg->setAxisType(type)) {
        ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_VALUE, MAIN_DIAG_AXS_CFG,
                                            DETAIL_AXS_CATEGORY, "%s",
                                            "Axis type can be changed only in configuration mode.");
        ok = false;
      }
    }
    // The presence test keeps an absent flag from being written as its default. The setter runs
    // only if the field is there, and its refusal does not stop the modulo value below.
    if (hasField(table, Table::VT_MODULO) && !cfg->setAxisModulo(table->modulo())) ok = false;
    if (hasField(table, Table::VT_MODULOVALUE)) {
      // The lambda copies cfg at this point, so after a category change it holds the newly fetched
      // configuration and not the one passed in.
      std::vector<FBReadData> entries = {{"moduloValue", UnitValueType::POSITION, table->moduloValue(),
                                          table->moduloValueUnit(),
                                          [cfg](double v) { return cfg->setAxisModuloValue(v); }}};
      if (!readFromFlatbuffer(address, entries, callback)) ok = false;
    }
    return ok ? DlResult(comm::datalayer::DL_OK) : DlResult(comm::datalayer::DL_FAILED);
  }

 private:
  static MetaDataInfo describedInfo() {
    MetaDataInfo info;
    info.description = "axis configuration properties";
    info.bfbsPath = "axsCfgProperties.bfbs";
    return info;
  }

  // A private instance, separate from the node registered at the category's own address. It lends
  // this class the category conversions, the nested table and the switch itself.
  NodeCfgAxsCategory m_category;
};

}  // namespace motion::core::provider_new
