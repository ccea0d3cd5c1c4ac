/*
 * Reads and writes the geometry part of a kinematics configuration as nested flatbuffer tables.
 * The geometry node hands the orientation to an orientation node, which passes the conversion
 * factor, the limits and the units on to nodes of their own; the singularity epsilon is handled at
 * the geometry level. A read finishes the inner tables first and then collects their offsets in
 * the outer one, while a write passes the inner tables down to setters on the shared IKinCfg. The
 * returned code tells the outer level whether a part worked.
 */
#pragma once
// The geometry of a kinematics: the rotation-to-linear conversion factor,
// the orientation (its limits, units and conversion) and the singularity
// epsilon.

#include "kinGeoCfg_generated.h"
#include "motion/core/cfg/obj_unit_cfg.h"
#include "motion/core/unit_helper.h"
#include "provider/nodes/cfg/kin/node_cfg_kin_limits.h"
#include "provider/nodes/cfg/node_cfg_obj_units.h"

namespace motion::core::provider_new {

// Converts between the stored factor, in metres per radian, and the units a client names or the
// configuration holds. NodeCfgKinOri calls buildFB and extractFB directly, so neither may rely on
// readCfg or writeCfg having run before.
class NodeCfgKinRotToLinConversion : public NodeCfgFb<cfg::IKinCfg> {
 public:
  using Table = motion::core::fbtypes::KinCfgRotToLinConversion;

  explicit NodeCfgKinRotToLinConversion(IProviderMgr* providerMgr) : NodeCfgFb<cfg::IKinCfg>(providerMgr) {
    m_metaDataInfo =
        variableInfo(kinSectionInfo("kinematic rotation to linear conversion factor", "kinCfgRotToLinConversion.bfbs"));
  }

  DlResult readCfg(const std::string& address, Variant& value, const Variant* request, cfg::IKinCfg* cfg,
                   const ResponseCallback& callback) override {
    // The request serves to choose units: buildFB takes the unit names from it and falls back on
    // the configured units where a name is absent.
    return readKinTable<Table>(value, request, callback, true, true,
                               "Invalid flatbuffer for rotation to linear conversion factor request.",
                               [&](flatbuffers::FlatBufferBuilder& builder, const Table* requested,
                                   flatbuffers::Offset<Table>& out) {
                                 return buildFB(address, builder, cfg, requested, out, callback);
                               });
  }
  // A written value that is no such table is refused with DL_INVALID_VALUE.
  DlResult writeCfg(const std::string& address, const Variant* data, cfg::IKinCfg* cfg,
                    const ResponseCallback& callback) override {
    return writeKinTable<Table>(data, callback, "Invalid flatbuffer for rotation to linear conversion factor.",
                                comm::datalayer::DL_INVALID_VALUE,
                                [&](const Table* table) { return extractFB(address, table, cfg, callback); });
  }

  // Units per metre or per radian of the given position unit, or of the
  // configured one: the kernel keeps the factor in metres per radian, while
  // the unit library counts angles in degrees.
  static bool getUnitAndFactor(Unit& unit, const flatbuffers::String* name, UnitObjType objType, double& factor,
                               const char* kind, const ResponseCallback& callback) {
    namespace dl = comm::datalayer;
    // unit is input and output: without a name it keeps the configured unit the caller put in,
    // with a name it is overwritten by the parsed one.
    if (name != nullptr && !UnitHelper::stringToEnum(name->c_str(), unit)) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_VALUE, MAIN_DIAG_KIN_CFG, DETAIL_DIAG_DEFAULT,
                                          "%s unit %s unknown", kind, name->c_str());
      return false;
    }
    // Start from one metre or one radian in the base of the unit library. 1.0 already is one
    // metre, but one radian has to be turned into degrees first, about 57.2958.
    factor = 1.0;
    if (objType == UNIT_OBJ_ROTATIONAL) UnitHelper::convertToSI(objType, UnitValueType::POSITION, 1.0, "rad", factor);
    double converted = 0.0;
    // Converting the base amount gives the units per metre or radian: mm gives 1000, deg about
    // 57.2958 and rad 1. A name that is known but of the other kind, such as mm for the rotational
    // unit, passes stringToEnum and is refused here.
    if (!UnitHelper::convertFromSI(objType, UnitValueType::POSITION, factor, unit, converted)) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_VALUE, MAIN_DIAG_KIN_CFG, DETAIL_DIAG_DEFAULT,
                                          "%s unit %s is not a unit for %s positions", kind,
                                          UnitHelper::unitToString(unit), kind);
      return false;
    }
    factor = converted;
    return true;
  }

  DlResult buildFB(const std::string&, flatbuffers::FlatBufferBuilder& builder, cfg::IKinCfg* cfg,
                   const Table* request, flatbuffers::Offset<Table>& out, const ResponseCallback& callback) {
    Unit rot{}, lin{};
    // configuredUnits has sent its answer when it returns false, so only the code is left to
    // return.
    if (!configuredUnits(*cfg, rot, lin, callback)) return comm::datalayer::DL_FAILED;
    double rotFactor = 1.0, linFactor = 1.0;
    // Without a request, or without a unit name in it, the configured unit stays in place. The ||
    // stops at the first bad unit, so two bad names lead to one refusal, the rotational one.
    if (!getUnitAndFactor(rot, request != nullptr ? request->unitRot() : nullptr, UNIT_OBJ_ROTATIONAL, rotFactor,
                          "Rotational", callback) ||
        !getUnitAndFactor(lin, request != nullptr ? request->unitLin() : nullptr, UNIT_OBJ_LINEAR, linFactor,
                          "Linear", callback)) {
      return comm::datalayer::DL_FAILED;
    }
    // FlatBuffers cannot create a string while a table is open, so both texts are made before the
    // table builder starts.
    const auto linText = builder.CreateString(UnitHelper::unitToString(lin));
    const auto rotText = builder.CreateString(UnitHelper::unitToString(rot));
    // From metres per radian to the chosen units: 0.01 m/rad in mm and deg is 0.01 * 1000 /
    // 57.2958, about 0.1745 mm per degree.
    const double factor = cfg->getRot2LinConversionFactor() * linFactor / rotFactor;
    motion::core::fbtypes::KinCfgRotToLinConversionBuilder table(builder);
    table.add_factor(factor);
    table.add_unitLin(linText);
    table.add_unitRot(rotText);
    out = table.Finish();
    return comm::datalayer::DL_OK;
  }

  DlResult extractFB(const std::string& address, const Table* table, cfg::IKinCfg* cfg,
                     const ResponseCallback& callback) {
    // The configured units are fetched first because a written table may leave out one or both
    // unit names; its factor then counts in these units.
    Unit rot{}, lin{};
    if (!configuredUnits(*cfg, rot, lin, callback)) return comm::datalayer::DL_FAILED;
    double rotFactor = 1.0, linFactor = 1.0;
    if (!getUnitAndFactor(rot, table->unitRot(), UNIT_OBJ_ROTATIONAL, rotFactor, "Rotational", callback) ||
        !getUnitAndFactor(lin, table->unitLin(), UNIT_OBJ_LINEAR, linFactor, "Linear", callback)) {
      return comm::datalayer::DL_FAILED;
    }
    // The inverse of the formula in buildFB: 0.1745 mm per degree gives 57.2958 / 1000 * 0.1745,
    // about 0.01 m/rad.
    const double si = rotFactor / linFactor * table->factor();
    if (cfg->setRot2LinConversionFactor(si)) return comm::datalayer::DL_OK;
    // The object is looked up just for the refusal. The message quotes the number as it was sent,
    // not the converted one, so that the client recognises it.
    IObj* object = nullptr;
    getObject(address, object);
    ProviderHelper::sendDlErrorResponse(object, callback, comm::datalayer::DL_INVALID_VALUE, MAIN_DIAG_KIN_CFG,
                                        DETAIL_DIAG_DEFAULT, "Invalid value %f", table->factor());
    return comm::datalayer::DL_INVALID_CONFIGURATION;
  }

 private:
  // The linear unit comes from the general unit configuration, the rotational one from the
  // orientation units of the kinematics. Both sources have to exist; otherwise the failure is
  // answered here and rot and lin stay unchanged.
  static bool configuredUnits(cfg::IKinCfg& cfg, Unit& rot, Unit& lin, const ResponseCallback& callback) {
    const auto* units = cfg.getUnitCfg();
    const auto* kinUnits = cfg.getKinUnitCfg();
    const auto* ori = kinUnits != nullptr ? kinUnits->getKinOriCfg() : nullptr;
    if (units == nullptr || ori == nullptr) {
      kinFail(callback, comm::datalayer::DL_INVALID_HANDLE, "No unit configuration");
      return false;
    }
    lin = units->getUnit(UnitValueType::POSITION);
    rot = ori->getUnit(UnitValueType::POSITION);
    return true;
  }
};

// Joins conversion factor, limits and units into one orientation table. It owns a node for each
// part and calls their build and extract methods directly with the same cfg, so no part goes
// through a read or write of its own.
class NodeCfgKinOri : public NodeCfgKinSection<NodeCfgKinOri, motion::core::fbtypes::KinOriCfg> {
 public:
  using Units = NodeCfgObjUnits<cfg::IKinCfg>;

  explicit NodeCfgKinOri(IProviderMgr* providerMgr)
      : NodeCfgKinSection(providerMgr), m_rotToLin(providerMgr), m_limits(providerMgr), m_units(providerMgr, "") {
    m_metaDataInfo =
        variableInfo(kinSectionInfo("kinematics configuration of orientation functions", "kinOriCfg.bfbs"));
  }

  // A request selects parts; every part comes in configured units.
  DlResult buildFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, cfg::IKinCfg* cfg,
                   const Table* request, flatbuffers::Offset<Table>& out, const ResponseCallback& callback) {
    // An offset that stays null marks a part that was not requested, and its field is then left
    // out of the table.
    flatbuffers::Offset<NodeCfgKinRotToLinConversion::Table> rotToLin;
    flatbuffers::Offset<motion::core::fbtypes::KinCfgLimits> lim;
    flatbuffers::Offset<motion::core::fbtypes::UnitCfgObj> units;
    DlResult first = comm::datalayer::DL_OK;
    // Keeps the first negative result: a later failure does not replace it and a later success
    // does not clear it.
    auto keep = [&first](DlResult r) {
      if (static_cast<int32_t>(r) < 0 && static_cast<int32_t>(first) >= 0) first = r;
    };
    if (request == nullptr || request->rotToLinConversion() != nullptr) {
      keep(m_rotToLin.buildFB(address, builder, cfg, nullptr, rotToLin, callback));
    }
    if (request == nullptr || request->lim() != nullptr) {
      keep(m_limits.buildFB(address, builder, cfg, nullptr, lim, callback));
    }
    // A failed part means no table at all instead of one with a gap, and out stays unset.
    if (static_cast<int32_t>(first) < 0) return first;
    if (request == nullptr || request->units() != nullptr) units = Units::buildKinFBOri(builder, cfg);
    // The outer table is opened only now because FlatBuffers does not allow another table to be
    // built while one is open.
    motion::core::fbtypes::KinOriCfgBuilder table(builder);
    if (!rotToLin.IsNull()) table.add_rotToLinConversion(rotToLin);
    if (!units.IsNull()) table.add_units(units);
    if (!lim.IsNull()) table.add_lim(lim);
    out = table.Finish();
    return comm::datalayer::DL_OK;
  }

  // Units last: limits without unit names take the units configured before.
  DlResult extractFB(const std::string& address, const Table* table, cfg::IKinCfg* cfg,
                     const ResponseCallback& callback) {
    DlResult first = comm::datalayer::DL_OK;
    auto keep = [&first](DlResult r) {
      if (static_cast<int32_t>(r) < 0 && static_cast<int32_t>(first) >= 0) first = r;
    };
    // A part missing from the table leaves its configuration as it is, and a refused part does not
    // keep the later ones from being applied. The factor also falls back on configured units, so
    // it too has to be read ahead of the units: with deg configured, a factor sent without unit
    // names counts per degree even if the same table switches to rad.
    if (table->rotToLinConversion() != nullptr) {
      keep(m_rotToLin.extractFB(address, table->rotToLinConversion(), cfg, callback));
    }
    if (table->lim() != nullptr) keep(m_limits.extractFB(address, table->lim(), cfg, callback));
    if (table->units() != nullptr) keep(m_units.extractKinFBOri(table->units(), cfg, address, callback));
    return first;
  }

  std::string requestError(const std::string&) const {
    return "Invalid kinematics orientation configuration request data";
  }
  std::string dataError(const std::string&) const { return "Invalid kinematics orientation configuration data"; }

 private:
  NodeCfgKinRotToLinConversion m_rotToLin;
  NodeCfgKinOriLimits m_limits;
  Units m_units;
};

// Outermost level of the geometry tables. It delegates the orientation to m_ori and converts the
// singularity epsilon with the shared flatbuffer helpers.
class NodeCfgKinGeo : public NodeCfgKinSection<NodeCfgKinGeo, motion::core::fbtypes::KinGeoCfg> {
 public:
  using Singularity = motion::core::fbtypes::KinCfgSingularity;

  explicit NodeCfgKinGeo(IProviderMgr* providerMgr) : NodeCfgKinSection(providerMgr), m_ori(providerMgr) {
    m_metaDataInfo = variableInfo(kinSectionInfo("kinematics configuration of geometry functions", "kinGeoCfg.bfbs"));
  }

  DlResult buildSingularityFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, cfg::IKinCfg* cfg,
                              const Singularity* request, flatbuffers::Offset<Singularity>& out,
                              const ResponseCallback& callback) {
    // One entry carries the stored epsilon, the requested unit name or null, and room for the
    // results. The value and unitOffset used for the table are read back from it after
    // prepareFlatbufferWrite has succeeded.
    std::vector<FBWriteData> entries = {
        {UnitValueType::POSITION, cfg->getFlatItems().getItem<double>(cfg::KinCfgFlatItemsEnum::SINGULARITY_EPSILON),
         request != nullptr ? request->unit() : nullptr, 0.0, {}}};
    if (!prepareFlatbufferWrite(address, entries, builder, callback)) return comm::datalayer::DL_FAILED;
    out = motion::core::fbtypes::CreateKinCfgSingularity(builder, entries[0].value, entries[0].unitOffset);
    return comm::datalayer::DL_OK;
  }

  DlResult buildFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, cfg::IKinCfg* cfg,
                   const Table* request, flatbuffers::Offset<Table>& out, const ResponseCallback& callback) {
    flatbuffers::Offset<NodeCfgKinOri::Table> ori;
    flatbuffers::Offset<Singularity> singularity;
    DlResult first = comm::datalayer::DL_OK;
    auto keep = [&first](DlResult r) {
      if (static_cast<int32_t>(r) < 0 && static_cast<int32_t>(first) >= 0) first = r;
    };
    // Only the presence of the orientation in the request counts: null is passed down, so it comes
    // complete and in configured units. The singularity does get its request, because its unit
    // name selects the unit of the epsilon.
    if (request == nullptr || request->orientation() != nullptr) {
      keep(m_ori.buildFB(address + "/orientation", builder, cfg, nullptr, ori, callback));
    }
    if (request == nullptr || request->singularity() != nullptr) {
      keep(buildSingularityFB(address + "/singularity", builder, cfg,
                              request != nullptr ? request->singularity() : nullptr, singularity, callback));
    }
    // Both parts are tried before the result is checked, and the code of the first failure is
    // returned.
    if (static_cast<int32_t>(first) < 0) return first;
    motion::core::fbtypes::KinGeoCfgBuilder table(builder);
    if (!singularity.IsNull()) table.add_singularity(singularity);
    if (!ori.IsNull()) table.add_orientation(ori);
    out = table.Finish();
    return comm::datalayer::DL_OK;
  }

  // The singularity epsilon is applied too: a restored configuration would
  // otherwise lose it.
  DlResult extractFB(const std::string& address, const Table* table, cfg::IKinCfg* cfg,
                     const ResponseCallback& callback) {
    DlResult first = comm::datalayer::DL_OK;
    if (table->orientation() != nullptr) {
      // The address may end at the geometry node or at a level above it. Both lead to the same
      // sub-address: x/geometry and x each give x/geometry/orientation. The singularity below
      // follows the same rule.
      std::string last;
      ProviderHelper::getLastSubNodeOfAddress(address, last);
      const std::string oriAddress = last == "geometry" ? address + "/orientation" : address + "/geometry/orientation";
      first = m_ori.extractFB(oriAddress, table->orientation(), cfg, callback);
    }
    if (table->singularity() != nullptr) {
      std::string last;
      ProviderHelper::getLastSubNodeOfAddress(address, last);
      const std::string singAddress = last == "geometry" ? address + "/singularity" : address + "/geometry/singularity";
      auto* items = &cfg->getFlatItems();
      // The entry ties the epsilon and its unit name to the setter that stores the value. items
      // points at the flat items held by cfg, so setItem changes the configuration itself and not
      // a copy.
      std::vector<FBReadData> entries = {
          {"epsilon", UnitValueType::POSITION, table->singularity()->epsilon(), table->singularity()->unit(),
           [items](double v) { return items->setItem(cfg::KinCfgFlatItemsEnum::SINGULARITY_EPSILON, v); }}};
      // The epsilon is tried even after a refused orientation, but its failure sets the result
      // only if nothing failed before. A part that was accepted stays applied when the other one
      // is refused.
      if (!readFromFlatbuffer(singAddress, entries, callback) && static_cast<int32_t>(first) >= 0) first = comm::datalayer::DL_FAILED;
    }
    return first;
  }

  std::string requestError(const std::string&) const { return "Invalid kinematics configuration geometry request data"; }
  std::string dataError(const std::string&) const { return "Invalid kinematics configuration geometry write data"; }

 private:
  NodeCfgKinOri m_ori;
};

}  // namespace motion::core::provider_new
