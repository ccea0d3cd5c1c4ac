#pragma once
// The units of an axis or a kinematics per value type, of a kinematics
// also per position coordinate and for its orientation, as one table node;
// and the single-unit accessors of the unit nodes below it.
//
// An entry without its unit text is answered as an invalid unit; the
// entries after it are still applied, as after any failing entry.

#include <type_traits>

#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/cfg/obj_unit_cfg.h"
#include "provider/nodes/cfg/templates/node_cfg_fb.h"
#include "unitCfgKin_generated.h"
#include "unitCfgObj_generated.h"

namespace motion::core::provider_new {

inline constexpr std::uint32_t DETAIL_DIAG_INVALID_UNIT = 0x0C560236;
inline constexpr std::uint32_t DETAIL_DIAG_INVALID_VALUE_TYPE = 0x0C560235;

template <typename I>
class NodeCfgObjUnits : public NodeCfgFb<I> {
  static constexpr bool IS_KIN = std::is_same_v<I, cfg::IKinCfg>;
  using Base = NodeCfgFb<I>;
  using Entries = flatbuffers::Vector<flatbuffers::Offset<motion::core::fbtypes::UnitCfgObjSingle>>;
  using Strings = flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>;

 public:
  using typename Base::DlResult;
  using typename Base::ResponseCallback;
  using typename Base::Variant;

  NodeCfgObjUnits(IProviderMgr* providerMgr, const char* bfbs) : Base(providerMgr) {
    this->m_metaDataInfo = variableInfo(info(bfbs));
  }

  DlResult readCfg(const std::string& address, Variant& value, const Variant*, I* cfg,
                   const ResponseCallback&) override {
    flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
    if constexpr (IS_KIN) {
      if (ProviderHelper::isAddressForOrientationUnit(address)) {
        builder.Finish(buildKinFBOri(builder, cfg));
      } else {
        builder.Finish(buildKinFB(builder, *cfg));
      }
    } else {
      builder.Finish(buildAxsFB(builder, *cfg));
    }
    setFlatbuffersValue(value, builder);
    return comm::datalayer::DL_OK;
  }

  DlResult writeCfg(const std::string& address, const Variant* data, I* cfg,
                    const ResponseCallback& callback) override {
    if constexpr (IS_KIN) {
      const auto* table = verifiedCfgTable<motion::core::fbtypes::UnitCfgKin>(data);
      if (table == nullptr) return comm::datalayer::DL_TYPE_MISMATCH;
      if (ProviderHelper::isAddressForOrientationUnit(address)) {
        return extractFBOri(table->objUnits(), *cfg, address, callback);
      }
      return extractKinFB(table, *cfg, address, callback);
    } else {
      const auto* table = verifiedCfgTable<motion::core::fbtypes::UnitCfgObj>(data);
      if (table == nullptr) return comm::datalayer::DL_TYPE_MISMATCH;
      return extractFB(table->units(), *cfg, address, callback);
    }
  }

  static flatbuffers::Offset<Entries> buildFB(flatbuffers::FlatBufferBuilder& builder, const I& cfg) {
    const cfg::IObjUnitCfg* units = cfg.getUnitCfg();
    return buildEntries(builder, units, UNIT_VALUE_TYPE_COUNT);
  }
  static flatbuffers::Offset<motion::core::fbtypes::UnitCfgObj> buildAxsFB(flatbuffers::FlatBufferBuilder& builder,
                                                                           const I& cfg) {
    const auto units = buildFB(builder, cfg);
    return motion::core::fbtypes::CreateUnitCfgObj(builder, units);
  }
  static flatbuffers::Offset<motion::core::fbtypes::UnitCfgKin> buildKinFB(flatbuffers::FlatBufferBuilder& builder,
                                                                           const I& cfg)
    requires IS_KIN
  {
    const auto units = buildFB(builder, cfg);
    const auto pos = buildPosFB(builder, cfg);
    return motion::core::fbtypes::CreateUnitCfgKin(builder, units, pos);
  }
  // None when one of the 16 units has no text.
  static flatbuffers::Offset<Strings> buildPosFB(flatbuffers::FlatBufferBuilder& builder, const I& cfg)
    requires IS_KIN
  {
    const auto* kinUnits = cfg.getKinUnitCfg();
    if (kinUnits == nullptr) return 0;
    std::vector<std::string> texts;
    for (unsigned i = 0; i < KIN_UNIT_CONFIG_SIZE; ++i) {
      const char* text = UnitHelper::unitToString(kinUnits->getPosUnit(i));
      if (text == nullptr || *text == '\0') return 0;
      texts.emplace_back(text);
    }
    return builder.CreateVectorOfStrings(texts);
  }
  static flatbuffers::Offset<Entries> buildFBOri(flatbuffers::FlatBufferBuilder& builder, const I& cfg)
    requires IS_KIN
  {
    const auto* kinUnits = cfg.getKinUnitCfg();
    return buildEntries(builder, kinUnits != nullptr ? kinUnits->getKinOriCfg() : nullptr, 4);
  }
  // Without a configuration the table holds no entry.
  static flatbuffers::Offset<motion::core::fbtypes::UnitCfgObj> buildKinFBOri(flatbuffers::FlatBufferBuilder& builder,
                                                                              I* cfg)
    requires IS_KIN
  {
    const auto units = cfg != nullptr ? buildFBOri(builder, *cfg) : buildEntries(builder, nullptr, 0);
    return motion::core::fbtypes::CreateUnitCfgObj(builder, units);
  }

  DlResult extractFB(const Entries* entries, I& cfg, const std::string& address, const ResponseCallback& callback) {
    return extractEntries(entries, cfg.getUnitCfg(), false, address, callback);
  }
  DlResult extractFBOri(const Entries* entries, I& cfg, const std::string& address, const ResponseCallback& callback)
    requires IS_KIN
  {
    auto* kinUnits = cfg.getKinUnitCfg();
    return extractEntries(entries, kinUnits != nullptr ? kinUnits->getKinOriCfg() : nullptr, true, address, callback);
  }
  DlResult extractKinFBOri(const motion::core::fbtypes::UnitCfgObj* table, I* cfg, const std::string& address,
                           const ResponseCallback& callback)
    requires IS_KIN
  {
    if (table == nullptr || table->units() == nullptr) return comm::datalayer::DL_OK;
    if (cfg == nullptr) return comm::datalayer::DL_INVALID_HANDLE;
    return extractFBOri(table->units(), *cfg, address, callback);
  }
  DlResult extractFB(const Strings* texts, I& cfg, const std::string& address, const ResponseCallback& callback)
    requires IS_KIN
  {
    namespace dl = comm::datalayer;
    if (texts == nullptr) return dl::DL_OK;
    if (texts->size() != KIN_UNIT_CONFIG_SIZE) return dl::DL_INVALID_VALUE;
    auto* kinUnits = cfg.getKinUnitCfg();
    if (kinUnits == nullptr) return dl::DL_INVALID_HANDLE;
    for (unsigned i = 0; i < KIN_UNIT_CONFIG_SIZE; ++i) {
      const auto* text = texts->Get(i);
      Unit unit{};
      if (text == nullptr || !UnitHelper::stringToEnum(text->c_str(), unit)) {
        ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_VALUE, ProviderHelper::getConfigMainDiag(address),
                                            DETAIL_DIAG_INVALID_UNIT, "Invalid unit %s",
                                            text != nullptr ? text->c_str() : "");
        return dl::DL_INVALID_VALUE;
      }
      if (!kinUnits->setPosUnit(i, unit)) return sendMotionDiagnosis(address, callback);
    }
    return dl::DL_OK;
  }
  DlResult extractKinFB(const motion::core::fbtypes::UnitCfgKin* table, I& cfg, const std::string& address,
                        const ResponseCallback& callback)
    requires IS_KIN
  {
    const DlResult result = extractFB(table->objUnits(), cfg, address, callback);
    if (static_cast<int32_t>(result) < 0) return result;
    return extractFB(table->posUnits(), cfg, address, callback);
  }
  DlResult extractAxsFB(const motion::core::fbtypes::UnitCfgObj* table, I& cfg, const std::string& address,
                        const ResponseCallback& callback) {
    return extractFB(table->units(), cfg, address, callback);
  }

  DlResult sendMotionDiagnosis(const std::string& address, const ResponseCallback& callback) {
    if (!this->fillPointers(callback, true)) return comm::datalayer::DL_INVALID_HANDLE;
    std::uint32_t mainCode = 0;
    std::uint32_t detailCode = 0;
    std::string text;
    if (ProviderHelper::getLastMotionDiag(this->m_motionSys, address.c_str(), mainCode, detailCode, text)) {
      ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_VALUE, mainCode, detailCode, "%s",
                                          text.c_str());
    }
    return comm::datalayer::DL_INVALID_VALUE;
  }

  static DlResult getUnit(const I& cfg, const std::string& address, std::string& text) {
    const auto* units = cfg.getUnitCfg();
    if (units == nullptr) return comm::datalayer::DL_INVALID_HANDLE;
    return NodeBaseUnits::getUnitCfgInternal(*units, address, text);
  }
  static DlResult setUnit(I& cfg, const std::string& address, const std::string& text) {
    auto* units = cfg.getUnitCfg();
    if (units == nullptr) return comm::datalayer::DL_INVALID_HANDLE;
    return NodeBaseUnits::setUnitCfgInternal(*units, address, text);
  }
  static DlResult getUnitOri(const I& cfg, const std::string& address, std::string& text)
    requires IS_KIN
  {
    const auto* kinUnits = cfg.getKinUnitCfg();
    if (kinUnits == nullptr || kinUnits->getKinOriCfg() == nullptr) return comm::datalayer::DL_INVALID_HANDLE;
    return NodeBaseUnits::getUnitCfgInternal(*kinUnits->getKinOriCfg(), address, text);
  }
  static DlResult setUnitOri(I& cfg, const std::string& address, const std::string& text)
    requires IS_KIN
  {
    auto* kinUnits = cfg.getKinUnitCfg();
    if (kinUnits == nullptr || kinUnits->getKinOriCfg() == nullptr) return comm::datalayer::DL_INVALID_HANDLE;
    return NodeBaseUnits::setUnitCfgInternal(*kinUnits->getKinOriCfg(), address, text);
  }

 private:
  static MetaDataInfo info(const char* bfbs) {
    MetaDataInfo i;
    i.description = "standard units configuration";
    i.bfbsPath = bfbs;
    return i;
  }

  [[gnu::visibility("hidden")]] static flatbuffers::Offset<Entries> buildEntries(flatbuffers::FlatBufferBuilder& builder,
                                                   const cfg::IObjUnitCfg* units, std::uint32_t count) {
    std::vector<flatbuffers::Offset<motion::core::fbtypes::UnitCfgObjSingle>> list;
    if (units != nullptr) {
      const ObjUnitConfig config = units->getCfg();
      for (std::uint32_t t = 0; t < count; ++t) {
        const char* text = UnitHelper::unitToString(config[t]);
        if (text == nullptr || *text == '\0') continue;
        const auto type = builder.CreateString(UNIT_VALUE_TYPE_STR[t]);
        const auto unit = builder.CreateString(text);
        list.push_back(motion::core::fbtypes::CreateUnitCfgObjSingle(builder, type, unit));
      }
    }
    return builder.CreateVector(list);
  }

  [[gnu::visibility("hidden")]] DlResult extractEntries(const Entries* entries, cfg::IObjUnitCfg* units, bool orientation,
                          const std::string& address, const ResponseCallback& callback) {
    namespace dl = comm::datalayer;
    if (entries == nullptr || entries->size() == 0) return dl::DL_OK;
    if (units == nullptr) return dl::DL_INVALID_HANDLE;
    const std::uint32_t mainCode = ProviderHelper::getConfigMainDiag(address);
    bool failed = false;
    for (const auto* entry : *entries) {
      Unit unit{};
      const auto* unitText = entry->unit();
      const bool known = unitText != nullptr && (UnitHelper::stringToEnum(unitText->c_str(), unit) ||
                                                 (orientation && UnitHelper::uriStringToEnum(unitText->c_str(), unit)));
      if (!known) {
        ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_VALUE, mainCode, DETAIL_DIAG_INVALID_UNIT,
                                            "Invalid unit %s", unitText != nullptr ? unitText->c_str() : "");
        failed = true;
        continue;
      }
      const std::string typeText = entry->valueType()->str();
      std::uint32_t type = 0;
      while (type < UNIT_VALUE_TYPE_COUNT && typeText != UNIT_VALUE_TYPE_STR[type]) ++type;
      if (type == UNIT_VALUE_TYPE_COUNT) {
        ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_VALUE, mainCode, DETAIL_DIAG_INVALID_VALUE_TYPE,
                                            orientation ? "Unknown unit value type %s" : "Unkown unit value type %s",
                                            typeText.c_str());
        failed = true;
        continue;
      }
      if (!units->setUnit(static_cast<UnitValueType>(type), unit)) {
        sendMotionDiagnosis(address, callback);
        failed = true;
      }
    }
    return failed ? DlResult(dl::DL_INVALID_VALUE) : DlResult(dl::DL_OK);
  }
};

}  // namespace motion::core::provider_new
