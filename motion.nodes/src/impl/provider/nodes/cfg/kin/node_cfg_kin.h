/*
 * Reads and writes a kinematics configuration by handing each section to the node that owns it and
 * joining the results. On a read, readCfg lets the section nodes build their tables into one
 * shared flatbuffer builder, then links the offsets into the root table. On a write, writeCfg
 * verifies the table, checks the object type if it is given, and passes each section present to
 * its node. Both directions go on after a failing section and return the first failure.
 */
#pragma once
// motion/kin/*/cfg: the whole configuration of one kinematics as one
// KinCfg table, composed of its sections' tables. Backup and restore save
// and load a kinematics through it.

#include "kinCfg_generated.h"
#include "provider/nodes/cfg/kin/node_cfg_kin_axs.h"
#include "provider/nodes/cfg/kin/node_cfg_kin_dynamics.h"
#include "provider/nodes/cfg/kin/node_cfg_kin_functions.h"
#include "provider/nodes/cfg/kin/node_cfg_kin_geo.h"
#include "provider/nodes/cfg/kin/node_cfg_kin_jnttrafo_allsets.h"
#include "provider/nodes/cfg/kin/node_cfg_kin_limits.h"
#include "provider/nodes/cfg/kin/node_cfg_kin_rt_inputs.h"
#include "provider/nodes/cfg/node_cfg_obj_units.h"

namespace motion::core::provider_new {

// A new section needs a member here, a build step and an add call in readCfg, and an extract step
// in writeCfg. If the extract step is left out, the section appears in reads but is ignored on
// writes.
class NodeCfgKin : public NodeCfgFb<cfg::IKinCfg> {
 public:
  using Table = motion::core::fbtypes::KinCfg;
  using RTInputs = NodeCfgRTInputs<cfg::IKinCfg, cfg::KinCfgFlatItemsEnum>;
  using Units = NodeCfgObjUnits<cfg::IKinCfg>;

  explicit NodeCfgKin(IProviderMgr* providerMgr)
      : NodeCfgFb<cfg::IKinCfg>(providerMgr),
        m_limits(providerMgr, NodeCfgKinPathLimits::PATH_LIMITS),
        m_axes(providerMgr),
        m_mcs(providerMgr),
        m_units(providerMgr, ""),
        m_prepLimits(providerMgr),
        m_rtInputs(providerMgr),
        m_dynamics(providerMgr),
        m_geometry(providerMgr),
        m_functions(providerMgr) {
    m_metaDataInfo = variableInfo(kinSectionInfo("kinematics configuration", "kinCfg.bfbs"));
  }

  // The request acts as a filter as well as a source of section requests: without one all sections
  // are built, with one only those whose field is set. A request holding just lim and units, for
  // example, returns a table with these two and nothing else, not even objType.
  DlResult readCfg(const std::string& address, Variant& value, const Variant* request, cfg::IKinCfg* cfg,
                   const ResponseCallback& callback) override {
    namespace dl = comm::datalayer;
    const Table* req = nullptr;
    if (request != nullptr) {
      req = verifiedCfgTable<Table>(request);
      if (req == nullptr) return kinFail(callback, dl::DL_TYPE_MISMATCH, "Invalid kinematics configuration request data");
    }
    flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
    // Holds for the section tables too, as they share this builder: a number equal to its schema
    // default is still stored instead of being left out.
    builder.ForceDefaults(true);
    auto wanted = [req](const void* field) { return req == nullptr || field != nullptr; };
    DlResult first = dl::DL_OK;
    // Negative as int32 means failure. Only the first one is kept: with results OK, failure A, OK,
    // failure B, the read returns A.
    auto keep = [&first](DlResult r) {
      if (static_cast<int32_t>(r) < 0 && static_cast<int32_t>(first) >= 0) first = r;
    };
    // An offset left at its initial null marks a section that was not asked for or not built; the
    // add calls below test for it.
    flatbuffers::Offset<flatbuffers::String> objType;
    flatbuffers::Offset<motion::core::fbtypes::KinCfgLimits> lim;
    flatbuffers::Offset<NodeCfgKinAxs::AxsVector> axes;
    flatbuffers::Offset<motion::core::fbtypes::KinCfgJntTrafoAllSets> mcs;
    flatbuffers::Offset<motion::core::fbtypes::UnitCfgKin> units;
    flatbuffers::Offset<motion::core::fbtypes::KinCfgPrepLimits> prep;
    flatbuffers::Offset<motion::core::fbtypes::RTInputsCfg> rt;
    flatbuffers::Offset<motion::core::fbtypes::KinCfgDynamics> dyn;
    flatbuffers::Offset<motion::core::fbtypes::KinGeoCfg> geo;
    flatbuffers::Offset<motion::core::fbtypes::KinCfgFunctions> fn;
    if (wanted(req != nullptr ? req->objType() : nullptr)) objType = builder.CreateString("Kinematics");
    if (wanted(req != nullptr ? req->lim() : nullptr)) {
      keep(m_limits.buildFB(address, builder, cfg, req != nullptr ? req->lim() : nullptr, lim, callback));
    }
    // This step and the units step return an offset rather than a result, so neither can set
    // first; a null offset simply leaves the field out.
    if (wanted(req != nullptr ? req->kinAxs() : nullptr)) axes = m_axes.buildFB(builder, cfg);
    if (wanted(req != nullptr ? req->mcs() : nullptr)) {
      cfg::IMcs* sets = cfg->getMcsInterface();
      keep(sets != nullptr ? m_mcs.buildFB(address, builder, sets, req != nullptr ? req->mcs() : nullptr, callback, mcs)
                           : noMcs(address, callback));
    }
    if (wanted(req != nullptr ? req->units() : nullptr)) units = Units::buildKinFB(builder, *cfg);
    if (wanted(req != nullptr ? req->prepLimits() : nullptr)) {
      keep(m_prepLimits.buildFB(address, builder, cfg, req != nullptr ? req->prepLimits() : nullptr, prep, callback));
    }
    if (wanted(req != nullptr ? req->rtInputs() : nullptr)) {
      keep(m_rtInputs.buildFB(address, builder, cfg, req != nullptr ? req->rtInputs() : nullptr, rt, callback));
    }
    if (wanted(req != nullptr ? req->dynamics() : nullptr)) {
      keep(m_dynamics.buildFB(address, builder, cfg, req != nullptr ? req->dynamics() : nullptr, dyn, callback));
    }
    if (wanted(req != nullptr ? req->geometry() : nullptr)) {
      // Geometry and functions get the address with their own suffix, in writeCfg as well; the
      // other sections get the plain address.
      keep(m_geometry.buildFB(address + "/geometry", builder, cfg, req != nullptr ? req->geometry() : nullptr, geo,
                              callback));
    }
    if (wanted(req != nullptr ? req->functions() : nullptr)) {
      keep(m_functions.buildFB(address + "/functions", builder, req != nullptr ? req->functions() : nullptr, cfg, fn,
                               callback));
    }
    // One failed section drops the whole read: value is not touched, even if the other sections
    // were built.
    if (static_cast<int32_t>(first) < 0) return first;
    // From here to Finish nothing else may be created in the builder, because flatbuffers forbids
    // nesting; so all strings and section tables come before this line.
    motion::core::fbtypes::KinCfgBuilder table(builder);
    if (!fn.IsNull()) table.add_functions(fn);
    if (!geo.IsNull()) table.add_geometry(geo);
    if (!dyn.IsNull()) table.add_dynamics(dyn);
    if (!rt.IsNull()) table.add_rtInputs(rt);
    if (!prep.IsNull()) table.add_prepLimits(prep);
    if (!units.IsNull()) table.add_units(units);
    if (!mcs.IsNull()) table.add_mcs(mcs);
    if (!axes.IsNull()) table.add_kinAxs(axes);
    if (!lim.IsNull()) table.add_lim(lim);
    if (!objType.IsNull()) table.add_objType(objType);
    builder.Finish(table.Finish());
    setFlatbuffersValue(value, builder);
    return dl::DL_OK;
  }

  // Units first, so that the other parts are taken in the units the same
  // table sets; a failing part leaves the others applied.
  DlResult writeCfg(const std::string& address, const Variant* data, cfg::IKinCfg* cfg,
                    const ResponseCallback& callback) override {
    namespace dl = comm::datalayer;
    const Table* table = verifiedCfgTable<Table>(data);
    if (table == nullptr) return kinFail(callback, dl::DL_TYPE_MISMATCH, "Invalid kinematics configuration data");
    // The type is optional, but if given, both the address and the exact, case-sensitive text must
    // say kinematics. The check stands before the first extract step, so a mismatch changes
    // nothing in the configuration.
    if (table->objType() != nullptr) {
      ObjectType type = ObjectType::Undefined;
      if (!ProviderHelper::getObjectType(address, type) || type != ObjectType::Kinematics) {
        return kinFail(callback, dl::DL_INVALID_VALUE, "Invalid kinematics configuration object address");
      }
      if (table->objType()->str() != "Kinematics") {
        return kinFail(callback, dl::DL_TYPE_MISMATCH, "Invalid kinematics configuration object type");
      }
    }
    DlResult first = dl::DL_OK;
    // Same rule as in readCfg: if kinAxs and mcs both fail while lim succeeds, the result of
    // kinAxs is returned and lim stays applied.
    auto keep = [&first](DlResult r) {
      if (static_cast<int32_t>(r) < 0 && static_cast<int32_t>(first) >= 0) first = r;
    };
    // A section missing from the table is skipped and keeps its present settings, so a caller can
    // write a single section by sending only that one.
    if (table->units() != nullptr) keep(m_units.extractKinFB(table->units(), *cfg, address, callback));
    if (table->kinAxs() != nullptr) keep(m_axes.extractFB(table->kinAxs(), cfg, callback));
    if (table->lim() != nullptr) keep(m_limits.extractFB(address, table->lim(), cfg, callback));
    if (table->mcs() != nullptr) {
      cfg::IMcs* sets = cfg->getMcsInterface();
      keep(sets != nullptr ? m_mcs.extractFB(address, table->mcs(), sets, callback) : noMcs(address, callback));
    }
    if (table->prepLimits() != nullptr) keep(m_prepLimits.extractFB(address, table->prepLimits(), cfg, callback));
    if (table->rtInputs() != nullptr) keep(m_rtInputs.extractFB(address, table->rtInputs(), cfg, callback));
    if (table->dynamics() != nullptr) keep(m_dynamics.extractFB(address, table->dynamics(), cfg, callback));
    if (table->geometry() != nullptr) {
      keep(m_geometry.extractFB(address + "/geometry", table->geometry(), cfg, callback));
    }
    if (table->functions() != nullptr) {
      keep(m_functions.extractFB(address + "/functions", table->functions(), cfg, callback));
    }
    return first;
  }

 private:
  // A kinematics without joint-transformation sets would be dereferenced.
  static DlResult noMcs(const std::string& address, const ResponseCallback& callback) {
    // Sends the error text and also returns the code, so that both callers can pass it to keep
    // like the result of a section node.
    ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_HANDLE, MAIN_DIAG_KIN_CFG,
                                        DETAIL_DIAG_DEFAULT, "Can't find kinematics with address %s", address.c_str());
    return comm::datalayer::DL_INVALID_HANDLE;
  }

  // These nodes are used here as builders and extractors, not through their own readCfg or
  // writeCfg, so the root table is verified once and finished once.
  NodeCfgKinPathLimits m_limits;
  NodeCfgKinAxs m_axes;
  NodeCfgKinJntTrafoAllSets m_mcs;
  Units m_units;
  NodeCfgKinPrepLimits m_prepLimits;
  RTInputs m_rtInputs;
  NodeCfgKinDynamics m_dynamics;
  NodeCfgKinGeo m_geometry;
  NodeCfgKinFunctions m_functions;
};

}  // namespace motion::core::provider_new
